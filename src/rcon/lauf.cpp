// The push after a run: which commands the new ban file asks for, and their
// sending through the outbox to every configured server with one console
// line each.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "io/eingabe.h"
#include "io/fehlergrund.h"
#include "io/meldung.h"
#include "io/replace_file.h"
#include "io/text.h"
#include "rcon/rcon.h"
#include "registry/playerid.h"
#include "registry/unbanlist.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "store/netz.h"

// Compares the two ban files by ID and returns first the bans to send, in the new file's order,
// then the liftings, in the old file's order. A ban goes out when its ID is new or its end
// differs; an ID that merely vanished gives no command unless its lifting is confirmed. Invalid
// IDs are passed over, and no ID gets more than one command.
std::vector<std::string> rcon_befehle(std::string_view alt, std::string_view neu,
                                      bool (*aufgehoben)(std::string_view id)) {
  // These vectors own the text that the maps and sets below refer to by string_view, so they must
  // stay unchanged until the return.
  const std::vector<bandatei_ban> alte_bans = banfile_bans(alt);
  const std::vector<bandatei_ban> neue_bans = banfile_bans(neu);
  std::vector<std::string> alte, neue;
  for (const bandatei_ban& b : alte_bans) alte.push_back(b.id);
  for (const bandatei_ban& b : neue_bans) neue.push_back(b.id);
  const std::vector<std::string> hebt_auf = banfile_removeids(neu);
  // Each ID's end in the old file: a ban whose end changed is sent again.
  std::unordered_map<std::string_view, int64_t> alt_bis;
  // try_emplace keeps the first end when the old file names an ID twice.
  for (const bandatei_ban& b : alte_bans) alt_bis.try_emplace(b.id, b.bis);
  const std::unordered_set<std::string_view> in_neue(neue.begin(), neue.end());
  const std::unordered_set<std::string_view> aufgehoben_neu(hebt_auf.begin(), hebt_auf.end());
  std::vector<std::string> out;
  std::unordered_set<std::string_view> gesehen;
  for (const bandatei_ban& b : neue_bans) {
    const auto a = alt_bis.find(b.id);
    // The insert stands last, so only an ID that is really sent counts as seen. With an old end of
    // 0, a new end of 0 is skipped, while a new end of 1700000000 sends the ban again.
    if (!gueltige_id(b.id) || (a != alt_bis.end() && a->second == b.bis) ||
        !gesehen.insert(b.id).second)
      continue;
    out.push_back(rcon_bannbefehl(b.minuten, b.id));
  }
  // Absence from the new file is not enough: either that file carries a removeid for the ID, or
  // `aufgehoben` confirms the lifting. A ban lost from the file for another reason therefore stays
  // on the servers.
  for (const std::string& id : alte)
    if (gueltige_id(id) && !in_neue.contains(id) &&
        (aufgehoben_neu.contains(id) || aufgehoben(id)) && gesehen.insert(id).second)
      out.push_back(rcon_entbannbefehl(id));
  return out;
}

bool rcon_aufgehoben(std::string_view id) { return entbannt(id); }

std::string rconpasswort_fehler(const std::string& grund) {
  if (pcfg->rconpasswortdatei.empty())
    return std::string("keine RCON-Passwortdatei (rconpasswortdatei fehlt in ") + pfad_config + ")";
  return "RCON-Passwortdatei " + shown(pcfg->rconpasswortdatei) + " unbrauchbar (" + grund + ")";
}

// Fingerprint of the password file, built from device, inode, size and modification time. It is
// only compared for equality with the one stored at a refusal, so replacing or rewriting the file
// lifts the block. It holds no blank, because the outbox file splits its lines at blanks.
std::string passwort_kennung() {
  struct stat st {};
  // stat follows links, so the fingerprint is that of the target. A file that cannot be examined
  // gets a fixed word, which compares like any other fingerprint.
  if (::stat(pcfg->rconpasswortdatei.c_str(), &st) != 0) return "fehlt";
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
         std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
         std::to_string(st.st_mtim.tv_nsec);
}

// Names the password file for messages, shortened to "../name" when its directory is the parent of
// the working directory. Both directories are resolved first, so an absolute path to the same
// place is shortened too.
std::string passwort_name() {
  const std::string& p = pcfg->rconpasswortdatei;
  const size_t slash = p.rfind('/');
  // A path without a slash lies in the working directory, and one whose only slash leads lies in
  // the root, where substr(0, 0) would give an empty name.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  char* a = ::realpath(dir.c_str(), nullptr);
  char* b = ::realpath("..", nullptr);
  // realpath returns null on failure; then the path is shown as configured.
  const bool dort = a != nullptr && b != nullptr && std::string_view(a) == b;
  std::free(a);
  std::free(b);
  return shown(dort ? "../" + p.substr(slash + 1) : p);
}

namespace {

std::vector<std::string> ziel_namen() {
  std::vector<std::string> n;
  for (const rconziel& z : pcfg->rcon) n.push_back(rconziel_name(z));
  return n;
}

bool konfiguriert(const std::vector<std::string>& namen, const std::string& server) {
  return std::find(namen.begin(), namen.end(), server) != namen.end();
}

}  // namespace

// Fills the outbox from the store first and lays the file over it, so the file wins where both
// know the same server and ID. Entries for servers no longer configured are left out. Afterwards a
// null `store` means that saving goes to the file.
void ausgang_laden(ausgangsort* o, bool store_versuchen) {
  const std::vector<std::string> namen = ziel_namen();
  if (store_versuchen && !pcfg->datenbank.empty()) {
    std::string grund;
    o->store = store_open(pcfg->datenbank, true, &grund);
    // Read into local lists, so that a read failing halfway leaves nothing in the outbox.
    std::vector<rconauftrag> offen;
    std::vector<rconablehnung> abgelehnt;
    if (o->store != nullptr && store_ausgang(o->store, &offen, &abgelehnt, &grund)) {
      for (rconauftrag& x : offen)
        if (konfiguriert(namen, x.server)) o->a.offen.push_back(std::move(x));
      for (rconablehnung& x : abgelehnt)
        if (konfiguriert(namen, x.server)) o->a.abgelehnt.push_back(std::move(x));
    } else {
      store_close(o->store);
      o->store = nullptr;
    }
  }
  std::string bytes, grund;
  if (datei_lesen(pfad_rcon_offen, &bytes, &grund) != eingabe::gelesen) return;
  rconausgang f;
  int unlesbar = 0;
  // A wrong first line stops the reading before any entry is taken; it is reported as one unread
  // line.
  if (!rconausgang_lesen(bytes, &f, &unlesbar)) unlesbar = 1;
  if (unlesbar > 0)
    meldung(" -> ", "WARNUNG: " + std::to_string(unlesbar) + " Zeilen in " + pfad_rcon_offen +
                        " nicht gelesen");
  o->datei_da = true;
  // File entries carry number 0. If the store holds a banid as row 7 and the file a removeid for
  // the same server and ID, only the removeid stays and 7 goes to `weg`, to be deleted at the next
  // save.
  for (rconauftrag& x : f.offen)
    if (konfiguriert(namen, x.server)) rconausgang_dazu(&o->a, std::move(x), &o->weg);
  for (rconablehnung& x : f.abgelehnt) {
    if (!konfiguriert(namen, x.server)) continue;
    // Keeps one refusal per server, the file's replacing the store's.
    std::erase_if(o->a.abgelehnt, [&](const rconablehnung& y) { return y.server == x.server; });
    o->a.abgelehnt.push_back(std::move(x));
  }
}

// Writes the whole outbox, or removes the file when nothing is left to keep; a file already absent
// counts as success. A failure is reported and also left in `fehler`, from which senden() makes
// its status 2.
bool ausgang_datei_schreiben(ausgangsort* o) {
  std::string grund;
  bool ok = true;
  if (o->a.offen.empty() && o->a.abgelehnt.empty()) {
    if (::unlink(pfad_rcon_offen) != 0 && errno != ENOENT) {
      grund = fehlergrund(errno, true);
      ok = false;
    }
  } else {
    ok = replace_file(pfad_rcon_offen, rconausgang_text(o->a), &grund);
  }
  if (!ok) {
    meldung(" -> ", std::string("FEHLER: ") + pfad_rcon_offen +
                        " konnte nicht geschrieben werden (" + grund + ")");
    o->fehler = true;
  }
  return ok;
}

namespace {

// Saves the outbox: in the store, with the numbers of the rows it queues, or
// in the file when there is no store or it fails now. `quittiert` are the
// store rows the servers took.
void ausgang_speichern(ausgangsort* o, const std::vector<int64_t>& quittiert) {
  if (o->store != nullptr) {
    // Number 0 marks a command that has no store row yet; the others are already there.
    std::vector<rconauftrag> neu;
    for (const rconauftrag& x : o->a.offen)
      if (x.nr == 0) neu.push_back(x);
    std::string grund;
    std::vector<rconauftrag> offen;
    std::vector<rconablehnung> abgelehnt;
    // Writing is followed by reading back, since the new rows get their numbers in the store.
    // Without them a later acknowledgement could not name its row. Only when both succeed is `weg`
    // cleared.
    if (store_ausgang_schreiben(o->store, o->weg, quittiert, neu, ziel_namen(), o->a.abgelehnt,
                                static_cast<int64_t>(time(nullptr)), &grund) &&
        store_ausgang(o->store, &offen, &abgelehnt, &grund)) {
      o->weg.clear();
      // The numbers of the rows just queued, by their place among the pending ones.
      const std::vector<std::string> namen = ziel_namen();
      // This replaces the entries, so pointers into `offen` taken before a save are no longer
      // valid after it.
      o->a.offen.clear();
      for (rconauftrag& x : offen)
        if (konfiguriert(namen, x.server)) o->a.offen.push_back(std::move(x));
      // The file goes only once the store holds its entries; if the unlink fails, `datei_da` stays
      // set and the next save tries again.
      if (o->datei_da && ::unlink(pfad_rcon_offen) == 0) o->datei_da = false;
      return;
    }
    meldung(" -> ", "FEHLER: Datenbank nicht erreichbar (" + shown(grund) + "), RCON-Befehle in " +
                        pfad_rcon_offen);
    // With the store given up here, later saves of the same run go straight to the file.
    store_close(o->store);
    o->store = nullptr;
  }
  ausgang_datei_schreiben(o);
}

// Drops the waiting commands of kind `befehl` for the account of `id`.
bool verwerfen(ausgangsort* o, std::string_view id, std::string_view befehl) {
  // Compares accounts, not the ID text, so a command waiting under another spelling of the same
  // account is found too. An ID that yields no account drops nothing.
  const std::string k = account_text(account_of(id));
  if (k.empty()) return false;
  const size_t vorher = o->a.offen.size();
  std::erase_if(o->a.offen, [&](const rconauftrag& x) {
    if (x.befehl != befehl || account_text(account_of(x.id)) != k) return false;
    if (x.nr != 0) o->weg.push_back(x.nr);
    return true;
  });
  return o->a.offen.size() != vorher;
}

// Sends the outbox with `neu` queued last, and keeps what no server took;
// first drops the waiting commands of kind `alt_befehl` for `alt_id`. A
// temporary ban takes its end from `enden` (the new ban file's, by ID); one
// whose end has passed before it was sent is dropped, as the server has
// ended it itself.
int senden(const std::vector<std::string>& neu, bool store_versuchen, std::string_view alt_id = {},
           std::string_view alt_befehl = {},
           const std::unordered_map<std::string, int64_t>& enden = {}) {
  // The order matters: load, drop the opposite commands, queue the new ones, drop expired bans,
  // save, send, then save again without what was taken.
  ausgangsort o;
  ausgang_laden(&o, store_versuchen);
  const bool verworfen = verwerfen(&o, alt_id, alt_befehl);
  const int64_t jetzt = static_cast<int64_t>(time(nullptr));
  for (const rconziel& z : pcfg->rcon)
    for (const std::string& b : neu) {
      rconauftrag x;
      if (!rconauftrag_aus(b, &x, jetzt)) continue;
      // The end computed from whole minutes is replaced by the file's exact one. At 1000, two
      // minutes give 1120; if the file says 1090, 1090 is kept, and the minutes are worked out
      // from it again when sending.
      if (const auto e = enden.find(x.id); x.bis != 0 && e != enden.end() && e->second > 0)
        x.bis = e->second;
      x.server = rconziel_name(z);
      x.zeit = jetzt;
      // Replaces whatever still waits for this server and ID, so a server gets only the latest
      // command for it.
      rconausgang_dazu(&o.a, std::move(x), &o.weg);
    }
  // An end of 0 means no end and is kept. An end equal to `jetzt` already counts as passed.
  std::erase_if(o.a.offen, [&](const rconauftrag& x) {
    if (x.bis == 0 || x.bis > jetzt) return false;
    if (x.nr != 0) o.weg.push_back(x.nr);
    return true;
  });
  // `je`, `befehle`, `gesperrt` and `erg` all share the index of pcfg->rcon.
  const size_t n = pcfg->rcon.size();
  std::vector<std::vector<rconauftrag*>> je(n);
  std::vector<std::vector<std::string>> befehle(n);
  // What waits is saved before it is sent: an interrupted push loses nothing.
  if (!neu.empty() || verworfen || !o.weg.empty() || (o.store != nullptr && o.datei_da))
    ausgang_speichern(&o, {});
  // The pointers are taken only after the save above, which may rebuild `offen`. They hold until
  // the entries are erased near the end; nothing in between may add to or remove from `offen`.
  for (size_t i = 0; i < n; ++i)
    for (rconauftrag& x : o.a.offen)
      if (x.server == rconziel_name(pcfg->rcon[i])) je[i].push_back(&x);

  int status = o.fehler ? 2 : 0;
  std::string pw, grund;
  // Without a password nothing is sent, but the commands stay in the saved outbox for the next
  // push.
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund)) {
    meldung(" -> ", "FEHLER: " + rconpasswort_fehler(grund) + ", nichts gesendet");
    for (size_t i = 0; i < n; ++i)
      if (!je[i].empty())
        std::cout << " -> RCON " << rconziel_name(pcfg->rcon[i]) << ": 0 gesendet, " << je[i].size()
                  << " offen" << std::endl;
    store_close(o.store);
    return 2;
  }
  if (pcfg->debug) std::cout << " -DEBUG- RCON-Passwort : <verborgen>" << std::endl;

  // A server that refused the password gets nothing until the file changes.
  const std::string kennung = passwort_kennung();
  std::vector<bool> gesperrt(n, false);
  bool sperren_geaendert = false;
  for (size_t i = 0; i < n; ++i) {
    const std::string name = rconziel_name(pcfg->rcon[i]);
    for (auto it = o.a.abgelehnt.begin(); it != o.a.abgelehnt.end(); ++it) {
      if (it->server != name) continue;
      // Same fingerprint: the server stays blocked. A different one means the file has changed, so
      // the refusal is dropped and the server is tried again.
      if (it->kennung == kennung) {
        gesperrt[i] = true;
      } else {
        o.a.abgelehnt.erase(it);
        sperren_geaendert = true;
      }
      break;
    }
    // A blocked server keeps an empty command list. For the others the minutes are counted from
    // now: a ban with 90 seconds left is sent as (90 + 59) / 60 = 2 minutes.
    if (!gesperrt[i])
      for (const rconauftrag* x : je[i]) befehle[i].push_back(rconauftrag_befehl(*x, jetzt));
  }
  if (pcfg->debug)
    for (size_t i = 0; i < n; ++i)
      for (const std::string& b : befehle[i])
        std::cout << " -DEBUG- RCON " << rconziel_name(pcfg->rcon[i]) << " : " << b << std::endl;
  const std::vector<rconergebnis> erg =
      rcon_senden_je(pcfg->rcon, pw, befehle, rcon_laufoptionen());

  std::vector<int64_t> quittiert;
  std::vector<const rconauftrag*> genommen;
  for (size_t i = 0; i < n; ++i) {
    const std::string name = rconziel_name(pcfg->rcon[i]);
    // `gesendet` is held between 0 and the number waiting, and counts from the front of the list.
    // With five waiting and three sent, the first three are taken and two stay open.
    const size_t k = std::min(je[i].size(), static_cast<size_t>(std::max(erg[i].gesendet, 0)));
    if (!gesperrt[i])
      for (size_t j = 0; j < k; ++j) genommen.push_back(je[i][j]);
    const size_t offen = je[i].size() - (gesperrt[i] ? 0 : k);
    if (gesperrt[i] || erg[i].passwort_abgelehnt) {
      // Only a fresh refusal is recorded; a server blocked from before has its entry already. Both
      // are reported and give status 2.
      if (erg[i].passwort_abgelehnt) {
        o.a.abgelehnt.push_back({name, kennung});
        sperren_geaendert = true;
      }
      meldung(" -> ", "FEHLER: RCON " + name + " Passwort abgelehnt, keine weiteren Versuche bis " +
                          passwort_name() + " geaendert");
      status = 2;
    } else if (!befehle[i].empty() && !erg[i].ok) {
      meldung(" -> ", "FEHLER: RCON " + name + " (" + erg[i].grund + ")");
      status = 2;
    }
    std::cout << " -> RCON " << name << ": " << (gesperrt[i] ? 0 : k) << " gesendet";
    if (offen > 0) std::cout << ", " << offen << " offen";
    std::cout << std::endl;
  }
  if (!genommen.empty() || sperren_geaendert) {
    // The row numbers are collected before the erase, which shifts the entries and leaves the
    // pointers in `genommen` unusable.
    for (const rconauftrag* x : genommen)
      if (x->nr != 0) quittiert.push_back(x->nr);
    std::erase_if(o.a.offen, [&](const rconauftrag& x) {
      return std::find(genommen.begin(), genommen.end(), &x) != genommen.end();
    });
    // Reset so that the check below sees only this save; a failure of the earlier one is already
    // in `status`.
    o.fehler = false;
    ausgang_speichern(&o, quittiert);
    if (o.fehler) status = 2;
  }
  store_close(o.store);
  return status;
}

// The push of the ban file's changes from `alt` (null: it could not be
// read) to `neu`, the bytes the outputs left, first dropping the waiting
// commands of kind `alt_befehl` for `alt_id`.
int nach_banfile(const std::string* alt, std::string_view neu, std::string_view alt_id,
                 std::string_view alt_befehl) {
  if (pcfg->rcon.empty()) return 0;
  // Without the old file every ban would look new, so nothing is compared or sent, and each server
  // is reported.
  if (!alt) {
    for (const rconziel& z : pcfg->rcon)
      meldung(" -> ", "FEHLER: RCON " + rconziel_name(z) + " (" + pfad_banfile +
                          " war nicht lesbar, kein Vergleich)");
    return 2;
  }
  const std::vector<std::string> befehle = rcon_befehle(*alt, neu, rcon_aufgehoben);
  if (pcfg->debug)
    for (const std::string& b : befehle) std::cout << " -DEBUG- RCON : " << b << std::endl;
  // Owns its IDs, because the list it is filled from lives only as long as the loop. Bans without
  // an end are left out, and the first end wins for an ID named twice.
  std::unordered_map<std::string, int64_t> enden;
  for (bandatei_ban& b : banfile_bans(neu))
    if (b.bis != 0) enden.try_emplace(std::move(b.id), b.bis);
  return senden(befehle, netz.erreicht, alt_id, alt_befehl, enden);
}

}  // namespace

int rcon_nach_lauf(const std::optional<std::string>& alt, std::string_view neu) {
  return nach_banfile(alt ? &*alt : nullptr, neu, {}, {});
}

// After a ban the waiting removeid commands of the account are dropped, after a lifting the
// waiting banid ones. Queuing replaces only the identical ID, so without this an opposite command
// under another spelling could still go out.
int rcon_nach_befehl(const std::string& alt, std::string_view neu, std::string_view id,
                     bool gebannt) {
  return nach_banfile(&alt, neu, id,
                      id.empty() ? std::string_view()
                      : gebannt  ? "removeid"
                                 : "banid");
}

// Sends what is waiting without comparing ban files. The opposite commands for `id` are dropped
// first, as in rcon_nach_befehl().
int rcon_ausgang_senden(bool store, std::string_view id, bool gebannt) {
  if (pcfg->rcon.empty()) return 0;
  return senden({}, store, id, gebannt ? "removeid" : "banid");
}

// Merges store and file as ausgang_laden() does, but passes false to store_open() and saves
// nothing back.
void rcon_ausgang_zeigen() {
  if (pcfg->rcon.empty()) return;
  ausgangsort o;
  rconausgang a;
  // Read only: the check run writes nothing, in the store neither.
  if (!pcfg->datenbank.empty()) {
    std::string grund;
    banstore* s = store_open(pcfg->datenbank, false, &grund);
    if (s != nullptr) store_ausgang(s, &o.a.offen, &o.a.abgelehnt, &grund);
    store_close(s);
  }
  std::string bytes, grund;
  if (datei_lesen(pfad_rcon_offen, &bytes, &grund) == eingabe::gelesen) {
    int unlesbar = 0;
    rconausgang_lesen(bytes, &a, &unlesbar);
    // No list of replaced rows is kept, as nothing will be deleted.
    for (rconauftrag& x : a.offen) rconausgang_dazu(&o.a, std::move(x), nullptr);
    for (rconablehnung& x : a.abgelehnt) o.a.abgelehnt.push_back(std::move(x));
  }
  const std::vector<std::string> namen = ziel_namen();
  std::erase_if(o.a.offen, [&](const rconauftrag& x) { return !konfiguriert(namen, x.server); });
  std::cout << " -> RCON-Ausgang: " << o.a.offen.size() << " offen" << std::endl;
  // Store and file may both hold a refusal for one server; going by configured name prints it
  // once.
  for (const std::string& name : namen)
    if (std::any_of(o.a.abgelehnt.begin(), o.a.abgelehnt.end(),
                    [&](const rconablehnung& x) { return x.server == name; }))
      std::cout << " --> " << name << ": Passwort abgelehnt, keine weiteren Versuche bis "
                << passwort_name() << " geaendert" << std::endl;
  for (const rconauftrag& x : o.a.offen)
    std::cout << " --> " << x.server << ": " << rconauftrag_befehl(x) << " (seit "
              << ortszeit(x.zeit, "%Y-%m-%d %H:%M:%S") << ")" << std::endl;
}

// Uses the same comparison as the real push, so it shows the commands that push would queue.
// Commands already waiting in the outbox are not counted.
void rcon_vorschau(std::string_view alt, std::string_view neu) {
  if (pcfg->rcon.empty()) return;
  const std::vector<std::string> befehle = rcon_befehle(alt, neu, rcon_aufgehoben);
  for (const rconziel& z : pcfg->rcon)
    std::cout << " -> RCON " << rconziel_name(z) << ": " << befehle.size()
              << " wuerden gesendet, es wird nichts gesendet" << std::endl;
  for (const std::string& b : befehle) std::cout << " --> " << b << std::endl;
}

// Loads the password only to learn whether that works and returns the reason if not, in the words
// senden() uses. An empty list means no finding, or no server configured.
std::vector<std::string> rcon_befunde() {
  std::vector<std::string> out;
  if (pcfg->rcon.empty()) return out;
  std::string pw;
  std::string grund;
  if (!rconpasswort_laden(pcfg->rconpasswortdatei, &pw, &grund))
    out.push_back(rconpasswort_fehler(grund));
  return out;
}
