// The ban list page: heading, counts, a chart of new bans per month, the
// search controls and the table of bans, newest first, as one ASCII file.
#include "report/listenseite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>

#include "io/replace_file.h"
#include "io/text.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "registry/unbanlist.h"
#include "report/banplan.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"
#include "scan/logdatum.h"
#include "store/netz.h"

namespace {

// A date text of the logs, "MM/DD/YYYY - hh:mm:ss", as its parts; ok is false
// for any other text.
struct logdatum {
  bool ok = false;
  int jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0;
};

logdatum datum_lesen(std::string_view s) {
  logdatum d;
  const int64_t k = datum_schluessel(s);
  if (k < 0) return d;
  d.ok = true;
  d.jahr = static_cast<int>(k / 10000000000);
  d.monat = static_cast<int>(k / 100000000 % 100);
  d.tag = static_cast<int>(k / 1000000 % 100);
  d.stunde = static_cast<int>(k / 10000 % 100);
  d.minute = static_cast<int>(k / 100 % 100);
  return d;
}

void zwei(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// A date as German readers write it: "26.07.2002 12:34".
void datum_deutsch(std::string& out, const logdatum& d) {
  zwei(out, d.tag);
  out += '.';
  zwei(out, d.monat);
  out += '.';
  out += std::to_string(d.jahr);
  out += ' ';
  zwei(out, d.stunde);
  out += ':';
  zwei(out, d.minute);
}

// A date text of the logs in German form; a text of another form is shown as
// it stands.
void datum_zeigen(std::string& out, std::string_view s) {
  const logdatum d = datum_lesen(s);
  if (d.ok)
    datum_deutsch(out, d);
  else
    append_escaped(out, s);
}

// The ID cell: a Steam account's ID (account_of) links to its public profile
// (below the page's base), with its [U:1:N] form as the title, which the
// search reads; a WON ID is plain text.
void id_zelle(std::string& out, std::string_view id) {
  const uint64_t account = account_of(id).steam;
  if (account == 0) {
    append_escaped(out, id);
    return;
  }
  out += "<a href=";
  out += std::to_string(steamid64_base + account);
  out += " title=[U:1:";
  out += std::to_string(account);
  out += "]>";
  append_escaped(out, id);
  out += "</a>";
}

void kopf(std::string& out, const listenfakten& f) {
  // A page needs a title: without htmltitel it is a plain one.
  const std::string_view titel = f.titel.empty() ? std::string_view("Banliste") : f.titel;
  out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Profile links are written relative to this base: thirty thousand bans
  // spare a megabyte. Every other link of the page is absolute.
  out += "<base href=\"https://steamcommunity.com/profiles/\">\n";
  // An empty icon: the browser asks the web server for none.
  out += "<link rel=\"icon\" href=\"data:,\">\n<title>";
  append_escaped(out, titel);
  out += "</title>\n<style>";
  out += listenseite_stil;
  out += "</style>\n<script>";
  out += listenseite_kopfskript;
  out += "</script>\n</head>\n<body>\n<header>\n<h1>";
  append_escaped(out, titel);
  out += "</h1>\n<p class=\"stand\">Stand: ";
  datum_deutsch(out, {true, f.stand.tm_year + 1900, f.stand.tm_mon + 1, f.stand.tm_mday,
                      f.stand.tm_hour, f.stand.tm_min});
  out += " Uhr</p>\n</header>\n";
}

void zahl(std::string& out, const std::string& wert, const char* was, const char* umfang) {
  out += "<li><b>" + wert + "</b> ";
  out += was;
  out += umfang;
  out += "</li>\n";
}

// The figures, each with its scope: the network's with a store, else this
// server's alone.
void zahlen(std::string& out, std::span<const listenzeile> zeilen,
            const std::vector<std::string>& server, const listenfakten& f) {
  const auto aktiv =
      std::count_if(zeilen.begin(), zeilen.end(), [](const listenzeile& z) { return z.aktiv; });
  const char* const umfang = f.netz ? " im Netz" : " auf diesem Server";
  out += "<ul class=\"zahlen\">\n";
  zahl(out, format_zahl(aktiv), "Bans", umfang);
  if (const auto auf = static_cast<int64_t>(zeilen.size()) - aktiv; auf > 0)
    zahl(out, format_zahl(auf), "aufgehoben", umfang);
  if (f.netz)
    zahl(out, format_zahl(f.server > 0 ? f.server : static_cast<int64_t>(server.size())), "Server",
         umfang);
  else
    zahl(out, "1", "Server", ", nur dieser");
  if (f.spieler >= 0) {
    zahl(out, format_zahl(f.spieler), "Spieler gesehen", umfang);
    if (std::isfinite(f.anteil))
      zahl(out, format_prozent(f.anteil), "Cheater unter den Spielern", umfang);
  }
  out += "</ul>\n";
}

const char* const monatsnamen[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                     "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// New bans per month by their first sighting: the twelve months up to the
// run's month, or up to the newest ban's when the logs are older than that,
// and never before the oldest ban's month. Bars with the count as tooltip,
// the counts on the y axis, month and year below. `klasse` is the chart's
// class attribute, empty for none.
void diagramm_svg(std::string& out, const std::vector<int>& monate, const listenfakten& f,
                  std::string_view klasse) {
  if (monate.empty()) {
    out += klasse.empty() ? std::string("<p>") : "<p class=\"" + std::string(klasse) + "\">";
    out += "Keine Bans mit lesbarem Datum.</p>\n";
    return;
  }
  const auto [lo, hi] = std::minmax_element(monate.begin(), monate.end());
  const int jetzt = (f.stand.tm_year + 1900) * 12 + f.stand.tm_mon;
  const int ende = *hi <= jetzt && jetzt - *hi < 12 ? jetzt : *hi;
  const int anfang = std::max(ende - 11, *lo);
  const int n = ende - anfang + 1;
  std::vector<int> anzahl(static_cast<size_t>(n), 0);
  for (int m : monate)
    if (m >= anfang && m <= ende) ++anzahl[static_cast<size_t>(m - anfang)];
  const int hoechst = std::max(1, *std::max_element(anzahl.begin(), anzahl.end()));

  // Drawing area in viewBox units: 40 left for the y labels, 36 below for
  // month and year; each month a slot of 40 with a bar of 28.
  constexpr int links = 40, oben = 10, hoehe = 120, slot = 40;
  const int breite = links + n * slot + 10;
  const int unten = oben + hoehe;
  out += "<svg ";
  if (!klasse.empty()) out += "class=\"" + std::string(klasse) + "\" ";
  out += "role=\"img\" aria-labelledby=\"dtitel\" viewBox=\"0 0 " + std::to_string(breite) + " " +
         std::to_string(unten + 36) + "\" width=\"" + std::to_string(breite) + "\">\n";
  // y axis: 0, half (rounded down) and the highest count.
  std::vector<int> marken{0, hoechst};
  if (hoechst >= 2) marken.insert(marken.begin() + 1, hoechst / 2);
  for (int v : marken) {
    const int y = unten - v * hoehe / hoechst;
    out += "<line class=\"g\" x1=\"" + std::to_string(links) + "\" y1=\"" + std::to_string(y) +
           "\" x2=\"" + std::to_string(breite - 10) + "\" y2=\"" + std::to_string(y) + "\"/>";
    out += "<text x=\"" + std::to_string(links - 6) + "\" y=\"" + std::to_string(y + 4) +
           "\" text-anchor=\"end\">" + std::to_string(v) + "</text>\n";
  }
  for (int i = 0; i < n; ++i) {
    const int m = anfang + i;
    const int c = anzahl[static_cast<size_t>(i)];
    const int h = c * hoehe / hoechst;
    const int x = links + i * slot + 6;
    const std::string name = std::string(monatsnamen[m % 12]) + " " + std::to_string(m / 12);
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(unten - h) +
           "\" width=\"28\" height=\"" + std::to_string(h) + "\"><title>" + name + ": " +
           std::to_string(c) + "</title></rect>";
    out += "<text x=\"" + std::to_string(x + 14) + "\" y=\"" + std::to_string(unten + 14) +
           "\" text-anchor=\"middle\">" + monatsnamen[m % 12] + "</text>";
    if (i == 0 || m % 12 == 0)
      out += "<text x=\"" + std::to_string(x + 14) + "\" y=\"" + std::to_string(unten + 28) +
             "\" text-anchor=\"middle\">" + std::to_string(m / 12) + "</text>";
    out += '\n';
  }
  out += "<line class=\"a\" x1=\"" + std::to_string(links) + "\" y1=\"" + std::to_string(unten) +
         "\" x2=\"" + std::to_string(breite - 10) + "\" y2=\"" + std::to_string(unten) + "\"/>\n";
  out += "</svg>\n";
}

// The chart counts the bans in force. With lifted bans among the rows a
// second chart counts them too, shown instead while the table shows them
// (without the script, or with its toggle set).
void diagramm(std::string& out, std::span<const listenzeile> zeilen, const listenfakten& f) {
  std::vector<int> aktive, alle;  // year * 12 + month - 1 of each parsed first sighting
  bool aufgehobene = false;
  for (const listenzeile& z : zeilen) {
    aufgehobene = aufgehobene || !z.aktiv;
    if (const logdatum d = datum_lesen(z.erstmals); d.ok) {
      alle.push_back(d.jahr * 12 + d.monat - 1);
      if (z.aktiv) aktive.push_back(alle.back());
    }
  }
  out += "<section class=\"diagramm\">\n<h2 id=\"dtitel\">Neue Bans pro Monat</h2>\n";
  if (!aufgehobene) {
    diagramm_svg(out, aktive, f, "");
  } else {
    diagramm_svg(out, aktive, f, "d0");
    diagramm_svg(out, alle, f, "d1");
  }
  out += "</section>\n";
}

// Search box, server filter and, when there are lifted bans, their toggle:
// hidden until the script shows them, as they do nothing without it.
void suche(std::string& out, const std::vector<std::string>& server, bool aufgehobene) {
  out += "<form id=\"suche\" role=\"search\" hidden>\n";
  out += "<label for=\"q\">Suche nach Nick, ID oder Server</label>\n";
  out += "<input id=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\">\n";
  out += "<label for=\"srv\">Server</label>\n<select id=\"srv\">\n<option value=\"\">Alle "
         "Server</option>\n";
  // The value is the text exactly: an option's own text loses its blanks.
  for (const std::string& s : server) {
    out += "<option value=\"";
    append_escaped(out, s);
    out += "\">";
    append_escaped(out, s);
    out += "</option>\n";
  }
  out += "</select>\n";
  if (aufgehobene)
    out += "<label class=\"auf\"><input id=\"auf\" type=\"checkbox\"> aufgehobene Bans "
           "zeigen</label>\n";
  out += "<p id=\"treffer\" aria-live=\"polite\"></p>\n</form>\n";
}

// A reason cell: the ban's reason, and a lifted ban's unban reason after it,
// read and escaped as a nick.
void grund_zelle(std::string& out, const listenzeile& z) {
  append_escaped(out, nick_uncut(z.grund));
  if (z.aktiv || z.entbanngrund.empty()) return;
  out += z.grund.empty() ? "aufgehoben: " : " (aufgehoben: ";
  append_escaped(out, nick_uncut(z.entbanngrund));
  if (!z.grund.empty()) out += ')';
}

// A temporary ban's end cell, in the form of the page's dates.
void bis_zelle(std::string& out, int64_t bis) {
  if (bis == 0) return;
  const std::time_t t = static_cast<std::time_t>(bis);
  std::tm tm{};
  localtime_r(&t, &tm);
  logdatum d;
  d.jahr = tm.tm_year + 1900;
  d.monat = tm.tm_mon + 1;
  d.tag = tm.tm_mday;
  d.stunde = tm.tm_hour;
  d.minute = tm.tm_min;
  datum_deutsch(out, d);
}

void tabelle(std::string& out, std::span<const listenzeile> zeilen, ersatz* ziel) {
  // The columns of reasons and ends only when a row has one.
  const bool gruende = std::any_of(zeilen.begin(), zeilen.end(), [](const listenzeile& z) {
    return !z.grund.empty() || (!z.aktiv && !z.entbanngrund.empty());
  });
  const bool enden =
      std::any_of(zeilen.begin(), zeilen.end(), [](const listenzeile& z) { return z.bis != 0; });
  // Newest first: by the first sighting's date, descending; rows of one date
  // (and rows without a readable date, last) in reverse input order.
  std::vector<int64_t> schluessel(zeilen.size());
  for (size_t i = 0; i < zeilen.size(); ++i) schluessel[i] = datum_schluessel(zeilen[i].erstmals);
  std::vector<size_t> folge(zeilen.size());
  std::iota(folge.rbegin(), folge.rend(), size_t{0});
  std::stable_sort(folge.begin(), folge.end(),
                   [&](size_t a, size_t b) { return schluessel[a] > schluessel[b]; });

  out += "<table id=\"liste\">\n<colgroup><col class=\"c1\"><col class=\"c2\"><col class=\"c3\">"
         "<col class=\"c4\"><col class=\"c5\"><col class=\"c6\">";
  if (gruende) out += "<col class=\"c7\">";
  if (enden) out += "<col class=\"c8\">";
  out += "</colgroup>\n";
  out += "<thead><tr>";
  const char* const spalten[8] = {"Erstmals gesehen", "Nick",  "ID", "Server", "Verstoesse",
                                  "Zuletzt gesehen",  "Grund", "bis"};
  for (int i = 0; i < 8; ++i) {
    if ((i == 6 && !gruende) || (i == 7 && !enden)) continue;
    out += i == 0 ? "<th scope=\"col\" aria-sort=\"descending\">" : "<th scope=\"col\">";
    out += "<button type=\"button\">";
    out += spalten[i];
    out += "</button></th>";
  }
  out += "</tr></thead>\n<tbody class=\"alle\">\n";
  // Rows in the shortest valid form (no end tags, no quotes where none are
  // needed): thirty thousand of them must stay a few megabytes.
  for (size_t i : folge) {
    const listenzeile& z = zeilen[i];
    out += z.aktiv ? "<tr><td>" : "<tr class=x><td>";
    datum_zeigen(out, z.erstmals);
    out += "<td>";
    append_escaped(out, nick_uncut(z.nick));
    out += "<td>";
    id_zelle(out, z.id);
    out += "<td>";
    append_escaped(out, z.server);
    out += "<td>";
    out += std::to_string(z.verstoesse);
    out += "<td>";
    datum_zeigen(out, z.zuletzt);
    if (gruende) {
      out += "<td>";
      grund_zelle(out, z);
    }
    if (enden) {
      out += "<td>";
      bis_zelle(out, z.bis);
    }
    out += '\n';
    abgeben_ascii(out, ziel);
  }
  out += "</tbody>\n</table>\n<nav id=\"seiten\" aria-label=\"Seiten\" hidden></nav>\n";
}

void fuss(std::string& out, const listenfakten& f) {
  out += "<footer><p>erstellt mit <a href=\"";
  append_escaped(out, f.homepage);
  out += "\">Pellmorvane</a> Version ";
  append_escaped(out, f.version);
  out += "</p></footer>\n<script>";
  out += listenseite_skript;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace

std::string format_zahl(int64_t value) {
  std::string s = std::to_string(value);
  const size_t digits = s.size() - (value < 0 ? 1 : 0);
  for (size_t at = s.size(), n = 3; n < digits; n += 3) s.insert(at -= 3, 1, '.');
  return s;
}

std::string format_prozent(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s + " %";
}

std::string listenseite_text(std::span<const listenzeile> zeilen, const listenfakten& f,
                             ersatz* ziel) {
  std::vector<std::string> server;
  for (const listenzeile& z : zeilen) server.push_back(z.server);
  std::sort(server.begin(), server.end());
  server.erase(std::unique(server.begin(), server.end()), server.end());
  const bool aufgehobene =
      std::any_of(zeilen.begin(), zeilen.end(), [](const listenzeile& z) { return !z.aktiv; });

  std::string out;
  if (ziel == nullptr) out.reserve(4096 + zeilen.size() * 200);
  kopf(out, f);
  out += "<main>\n";
  zahlen(out, zeilen, server, f);
  diagramm(out, zeilen, f);
  suche(out, server, aufgehobene);
  tabelle(out, zeilen, ziel);
  out += "</main>\n";
  fuss(out, f);
  // Every fixed text is ASCII; this reaches the record texts and the title.
  return page_ascii(out);
}

std::vector<listenzeile> listenzeilen(const banplan& plan) {
  std::vector<listenzeile> out;
  // With a ban store: every ban of the network, the lifted ones among them;
  // the unban list lifts a ban on this server's page as in its ban file.
  // A run that could not reach the store keeps the previous page's rows, and
  // adds the own records of accounts they lack.
  std::unordered_set<std::string> netzkonten;
  if (netz.erreicht || netz.behalten) {
    for (const listenban& b : netz.liste) {
      // A kept temporary ban is over once its end has passed.
      const bool laeuft = b.bis == 0 || b.bis > netz.jetzt;
      out.push_back({b.id, b.nick, b.server, b.datum, b.zuletzt.empty() ? b.datum : b.zuletzt,
                     b.verstoesse, b.aktiv && laeuft && !entbannt(b.id), b.bis, b.grund,
                     b.entbanngrund});
      netzkonten.insert(account_text(account_of(b.id)));
    }
    if (netz.erreicht) return out;
  }
  // Without a store the page names the server as it always has; a run that
  // kept the network's rows names it as the network's rows do.
  const std::string server = netz.behalten              ? netz_server_zeigen()
                             : pcfg->servername.empty() ? pcfg->serverip
                                                        : pcfg->servername;
  for (const planrecord& r : plan.records) {
    if (r.u == urteil::ungueltig) continue;  // no ban: the ban file leaves it out
    const cheater* c = r.c;
    if (netz.behalten && netzkonten.contains(account_text(account_of(c->wonid)))) continue;
    listenzeile z;
    z.id = c->wonid;
    z.nick = c->nick;
    z.server = server;
    z.erstmals = c->datum;
    z.zuletzt = c->letzt_datum.empty() ? c->datum : c->letzt_datum;
    z.verstoesse = c->verstoesse;
    z.aktiv = r.u != urteil::entbannt;
    out.push_back(std::move(z));
  }
  return out;
}

listenfakten listenfakten_jetzt(std::time_t jetzt) {
  listenfakten f;
  f.titel = pcfg->htmltitel;
  localtime_r(&jetzt, &f.stand);
  if (netz.erreicht || netz.behalten) {
    // The rows are the network's: so are the figures beside them.
    f.netz = true;
    f.server = netz.zahlen.server;
    f.spieler = netz.zahlen.spieler;
    f.anteil = f.spieler > 0 ? static_cast<double>(netz.zahlen.cheater) /
                                   static_cast<double>(f.spieler) * 100.0
                             : std::nan("");
  } else {
    f.spieler = gefundeneWonID;
    f.anteil = cheater_share();
  }
  f.version = s_version;
  f.homepage = homepage_url;
  return f;
}

namespace {

constexpr std::string_view zeilen_kopf = "pellmorvane listenzeilen 1";
// The line of the network's figures, which a reader that knows none passes over.
constexpr std::string_view zahlen_kopf = "#netz";

void feld(std::string& out, std::string_view s) {
  out += '\t';
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

// One field of a line, its escapes undone; false for a broken escape.
bool feld_lesen(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\': *out += '\\'; break;
      case 't': *out += '\t'; break;
      case 'r': *out += '\r'; break;
      case 'n': *out += '\n'; break;
      default: return false;
    }
  }
  return true;
}

bool zahl_lesen(std::string_view s, int64_t* z) {
  if (s.empty() || s.size() > 18) return false;
  *z = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    *z = *z * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string listenzeilen_text(const std::vector<listenban>& liste, const netzzahlen& zahlen) {
  std::string out(zeilen_kopf);
  out += '\n';
  out += zahlen_kopf;
  feld(out, std::to_string(zahlen.server));
  feld(out, std::to_string(zahlen.spieler < 0 ? -1 : zahlen.spieler));
  feld(out, std::to_string(zahlen.cheater));
  out += '\n';
  for (const listenban& b : liste) {
    out += b.aktiv ? '1' : '0';
    feld(out, b.id);
    feld(out, b.datum);
    feld(out, b.nick);
    feld(out, b.server);
    feld(out, std::to_string(b.verstoesse));
    feld(out, b.zuletzt);
    if (b.bis != 0 || !b.grund.empty() || !b.entbanngrund.empty()) {
      feld(out, std::to_string(b.bis));
      feld(out, b.grund);
      feld(out, b.entbanngrund);
    }
    out += '\n';
  }
  return out;
}

bool listenzeilen_lesen(std::string_view bytes, std::vector<listenban>* liste, netzzahlen* zahlen) {
  std::string_view line;
  if (!next_line(&bytes, &line) || line != zeilen_kopf) return false;
  std::unordered_set<std::string> gesehen;
  while (next_line(&bytes, &line)) {
    std::vector<std::string> f;
    bool ok = true;
    for (size_t von = 0;;) {
      const size_t tab = line.find('\t', von);
      std::string s;
      ok = ok && feld_lesen(line.substr(von, tab == std::string_view::npos ? tab : tab - von), &s);
      f.push_back(std::move(s));
      if (tab == std::string_view::npos) break;
      von = tab + 1;
    }
    if (ok && f.size() == 4 && f[0] == zahlen_kopf) {
      netzzahlen z;
      if (zahl_lesen(f[1], &z.server) && z.server >= 0 &&
          (f[2] == "-1" || zahl_lesen(f[2], &z.spieler)) && zahl_lesen(f[3], &z.cheater) &&
          z.cheater >= 0 && zahlen != nullptr)
        *zahlen = z;
      continue;
    }
    listenban b;
    if (!ok || (f.size() != 7 && f.size() != 10) || (f[0] != "0" && f[0] != "1") ||
        !gueltige_id(f[1]) || (f.size() == 10 && !zahl_lesen(f[7], &b.bis)) ||
        !zahl_lesen(f[5], &b.verstoesse) || !gesehen.insert(account_text(account_of(f[1]))).second)
      continue;
    b.aktiv = f[0] == "1";
    b.id = std::move(f[1]);
    b.datum = std::move(f[2]);
    b.nick = std::move(f[3]);
    b.server = std::move(f[4]);
    b.zuletzt = std::move(f[6]);
    if (f.size() == 10) {
      b.grund = std::move(f[8]);
      b.entbanngrund = std::move(f[9]);
    }
    liste->push_back(std::move(b));
  }
  return true;
}

bool listenseite(const banplan& plan, const std::string& pfad, std::string* grund) {
  // The network's rows are kept for a run that cannot reach the store.
  if (netz.erreicht &&
      !replace_file(pfad_listenzeilen, listenzeilen_text(netz.liste, netz.zahlen), grund)) {
    if (grund != nullptr) *grund = std::string(pfad_listenzeilen) + ": " + *grund;
    return false;
  }
  ersatz e;
  if (!ersatz_beginnen(pfad, &e, grund)) return false;
  const std::vector<listenzeile> zeilen = listenzeilen(plan);
  ersatz_schreiben(e, listenseite_text(zeilen, listenfakten_jetzt(std::time(nullptr)), &e));
  return ersatz_beenden(e, grund);
}
