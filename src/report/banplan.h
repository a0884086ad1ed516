// The ban plan of a run: what the ban file bans, worked out once after the
// store phase from the cheater list, the unban list, the ban store's part
// and live mode's kept bans. The ban file's text, its "done!" lines, the ban
// list page and the check run's comparison all read it, so that none of
// them decides again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct cheater;
struct netzban;

// What the ban file makes of a record. Only an ID the server can ban goes in:
// never an empty one, BOT, STEAM_ID_PENDING or 0, which would ban every player
// the server could not identify; and none that the operator has exempted.
// The ban store's unbans lift it on every server, and a ban for a time that
// the store set after its violation is the network's to write: for its
// minutes, and not at all once it has ended.
enum class urteil {
  gebannt,        // its entry is written
  ungueltig,      // left out: no ID the server can ban
  entbannt,       // left out: the unban list exempts it
  netz_entbannt,  // left out: the ban store has lifted it
  netz_zeit,      // left out: the network's ban for a time decides for it
};

struct planrecord {
  const cheater* c = nullptr;
  urteil u = urteil::gebannt;
};

// A ban of live mode kept from the previous ban file (banfile_live_behalten).
struct liveeintrag {
  std::string id, datum, nick;
};

// The ban file of a run, in file order: the own records' entries, live
// mode's kept bans, the network's bans, then the removeid lines of the
// store's unbans and of the unban list. Its pointers lead into the cheater
// list, the store's part (store/netz.h) and the kept live bans, which stay
// as they are while the plan is read.
struct banplan {
  std::vector<planrecord> records;           // every record, in list order, with its verdict
  std::vector<const liveeintrag*> live;      // one per account that nothing else decides
  std::vector<const netzban*> netz;          // within the server's limit, in the store's order
  size_t ueber_grenze = 0;                   // the oldest network bans the limit keeps out
  std::vector<std::string> netz_removeids;   // the store's unbans of valid IDs
  std::vector<std::string> unban_removeids;  // the unban list's valid IDs
};

// The plan for the lists and the store's part as they stand now.
banplan banplan_machen();

// The plan's records with verdict `u`, in list order.
std::vector<const cheater*> plan_records(const banplan& p, urteil u);
