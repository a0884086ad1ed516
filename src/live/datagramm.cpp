// The log stream's datagrams, and the judging of one violation line, without I/O.
#include <cstring>

#include "live/live.h"
#include "registry/playerid.h"
#include "scan/scanner.h"

livedatagramm live_datagramm(std::string_view d, std::string_view geheimnis,
                             std::string_view* zeile) {
  if (d.size() > live_max_datagramm) return livedatagramm::zu_gross;
  if (!d.starts_with("\xff\xff\xff\xff")) return livedatagramm::unlesbar;
  d.remove_prefix(4);
  if (d.starts_with('S')) {
    d.remove_prefix(1);
    // Compared in full, so the time taken does not tell how much of it matched.
    if (geheimnis.empty() || d.size() < geheimnis.size()) return livedatagramm::falsches_geheimnis;
    unsigned char diff = 0;
    for (size_t i = 0; i < geheimnis.size(); ++i)
      diff |= static_cast<unsigned char>(d[i] ^ geheimnis[i]);
    if (diff != 0) return livedatagramm::falsches_geheimnis;
    d.remove_prefix(geheimnis.size());
  } else if (!geheimnis.empty()) {
    return livedatagramm::falsches_geheimnis;
  } else if (d.starts_with("log ")) {
    d.remove_prefix(4);
  } else if (d.starts_with('R')) {
    d.remove_prefix(1);
  } else {
    return livedatagramm::unlesbar;
  }
  if (!d.starts_with("L ")) return livedatagramm::unlesbar;
  while (!d.empty() && d.back() == '\0') d.remove_suffix(1);
  if (d.ends_with('\n')) d.remove_suffix(1);
  if (d.ends_with('\r')) d.remove_suffix(1);
  // The library's scans take many bytes a step, where a loop takes one.
  for (const int c : {'\n', '\r', '\0'})
    if (std::memchr(d.data(), c, d.size()) != nullptr) return livedatagramm::unlesbar;
  *zeile = d;
  return livedatagramm::zeile;
}

bool live_verstoss(std::string_view zeile, livefund* f) {
  // The line alone, judged by the sweep's own rule for one line: the event
  // word after the prefix, the fields from the player field's structure.
  violation v;
  if (!violation_of_line(zeile, v) || v.wonid_at < 0 || !gueltige_id(v.wonid)) return false;
  f->id = v.wonid;
  f->nick = v.nick;
  f->datum = v.datum;
  return true;
}
