// The HTML cheater page ../pvban.htm: heading, cheater table, server table,
// statistics table when statistics are on, and the footer.
#include <string>
#include <string_view>

#include "io/replace_file.h"
#include "io/text.h"
#include "registry/playerset.h"
#include "registry/unbanlist.h"
#include "report/report.h"
#include "run/pfade.h"
#include "run/run_state.h"

// Record texts come from the logs, that is from the players: markup in them
// is shown as text, and control bytes (but tab), which no valid page holds,
// as '?'. Setting texts are the operator's and go out as they are, but for
// the bytes above ASCII (see page_ascii).
void append_escaped(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c != '\t' && defused(c) != c) {
      out += defused(c);
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

namespace {

void table_line(std::string& out, std::string_view width) {
  out += "<table width=";
  out += width;
  out += " border=" + pcfg->tabellenstaerke + " align=center bordercolor=" + pcfg->tabellenfarbe +
         " bgcolor=" + pcfg->tabellenhgfarbe + ">\n";
}

void head(std::string& out) {
  out += "<html> \n<head> \n<title>" + pcfg->htmltitel + "</title>\n</head>\n";
  out += "<body bgcolor=" + pcfg->htmlhgfarbe + " text=" + pcfg->htmlschriftfarbe +
         " vlink=" + pcfg->linkfarbe + " alink=" + pcfg->linkfarbe + ">\n";
  out += "<h1 align=center>ValveAC Cheaterliste</h1>\n<br>\n<br>\n";
}

void cheater_table(std::string& out, ersatz* ziel) {
  table_line(out, "75%");
  out += "<tr>\n";
  for (const char* h : {"Datum", "Nick", "Wonid", "Logname"}) {
    out += "<td>\n<div align=center><font size=" + pcfg->topschrift + "> <b>";
    out += h;
    out += "</b></font></div>\n</td>\n";
  }
  out += "</tr>\n";
  const char* b = pcfg->schriftfett ? "<b> " : "";
  const char* e = pcfg->schriftfett ? " </b>" : "";
  for (const cheater* c : cheaterlist_records()) {
    if (entbannt(c->wonid)) continue;  // exempted by the operator
    out += "\n<tr>\n";
    // A nick cut by the engine inside its last character loses that piece,
    // which would show as stray letters.
    for (const std::string_view text : {std::string_view(c->datum), nick_uncut(c->nick),
                                        std::string_view(c->wonid), std::string_view(c->logname)}) {
      out += "<td>";
      out += b;
      out += "<div align=center> <font size=" + pcfg->schriftgroesse + ">";
      append_escaped(out, text);
      out += "</font></div>";
      out += e;
      out += " </td>\n";
    }
    out += "</tr>\n";
    abgeben_ascii(out, ziel);
  }
  out += "</table>\n<br>\n<br>\n";
}

void server_table(std::string& out) {
  table_line(out, "50%");
  out += "<tr>\n";
  for (const char* h : {"Servername", "Serverip", "Cheater"}) {
    out += "<td>\n<div align=center> <font size=" + pcfg->topschrift + "> <b>";
    out += h;
    out += "</b></font></div>\n</td>\n";
  }
  out += "</tr>\n<tr>\n";
  for (const std::string& v : {pcfg->servername, pcfg->serverip, std::to_string(verschcheater)})
    out += "<td>\n<div align=center> <font size=" + pcfg->schriftgroesse + "> <b>" + v +
           "</b></font></div>\n</td>\n";
  out += "</tr>\n</table>\n";
}

void statistics_table(std::string& out) {
  const double per_day = cheaters_per_day();
  const double share = cheater_share();
  const char* closing = "</b></font></div> </td>";
  struct row {
    const char* label;
    std::string value;
    const char* closing;
  };
  const row rows[] = {
      {"> <b> Anzahl Tage </b></font></div> </td>", std::to_string(gesamttage), closing},
      {"> <b> Anzahl Logs </b></font></div> </td>", std::to_string(logs), closing},
      {"> <b> Secure Violations </b></font></div> </td>", std::to_string(anzahlcheater), closing},
      {"> <b> versch. Spieler / Cheater </b></font></div>\n</td>",
       std::to_string(gefundeneWonID) + " / " + std::to_string(verschcheater), closing},
      {"> <b> Cheater / Tag </b></font></div> </td>", format_ratio(per_day), closing},
      {"> <b> Cheatergehalt </b></font></div> </td>", format_ratio(share),
       "% </b></font></div> </td>"},
  };
  out += "<br> <br>\n";
  table_line(out, "50%");
  const std::string cell = "<td> <div align=center> <font size=" + pcfg->schriftgroesse;
  for (const row& r : rows) {
    out += "<tr>\n";
    out += cell + r.label + "\n";
    out += cell + "> <b>" + r.value + r.closing + "\n";
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void footer(std::string& out) {
  out += "<p align=center><font size=2><b>erstellt mit <a href=";
  out += homepage_url;
  out += " target=_blank>Pellmorvane</a> Version " + s_version + "</b></font></p>\n";
  out += "</body>\n</html>\n";
}

}  // namespace

std::string htmfile_text(ersatz* ziel) {
  std::string out;
  head(out);
  cheater_table(out, ziel);
  server_table(out);
  if (pcfg->statistik) statistics_table(out);
  footer(out);
  // Every fixed text is ASCII, so this reaches the record texts and the
  // settings, whichever encoding the players' clients and the operator used.
  return page_ascii(out);
}

bool htmfile(std::string* grund) {
  ersatz e;
  if (!ersatz_beginnen(pfad_seite, &e, grund)) return false;
  ersatz_schreiben(e, htmfile_text(&e));
  return ersatz_beenden(e, grund);
}
