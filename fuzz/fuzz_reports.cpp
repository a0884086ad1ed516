// Fuzz target of the ban-file and page writers: records made from the bytes
// go through banfile_text, htmfile_text and the ban list page, whose output is
// then taken apart.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/text.h"
#include "registry/cheaterlist.h"
#include "registry/playerid.h"
#include "registry/playerset.h"
#include "report/banplan.h"
#include "report/listenseite.h"
#include "report/report.h"
#include "run/run_state.h"

namespace {

struct texts {
  std::string datum, nick, wonid, logname;
};

// No control byte (below 0x20, or 0x7F) and no ';' that the server's console
// would split the line at.
bool defused(std::string_view s) {
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ';') return false;
  }
  return true;
}

// The lines of a text that ends in LF (the last, empty piece is not a line).
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t nl = s.find('\n');
    check(nl != std::string_view::npos, "the ban file ends with a line end");
    out.push_back(s.substr(0, nl));
    s.remove_prefix(nl + 1);
  }
  return out;
}

void check_banfile(const std::vector<texts>& recs) {
  const std::string ban = banfile_text(banplan_machen());
  const std::vector<std::string_view> lines = lines_of(ban);
  check(lines.size() <= 3 * recs.size(), "at most three lines per record");
  check(ban.find('\r') == std::string::npos, "no carriage return in the ban file");
  check(ban.find('\0') == std::string::npos, "no NUL in the ban file");
  for (std::string_view l : lines) {
    const bool comment = l.substr(0, 2) == "//" && defused(l);
    const bool ban_cmd = l.substr(0, 10) == "banid 0.0 " && gueltige_id(l.substr(10));
    check(comment || ban_cmd || l.empty(), "every line is a comment, a ban command or empty");
  }
  // Entries are the records with a WON ID or a Steam ID, in list order, three
  // lines each, whatever their other texts hold.
  size_t at = 0, left_out = 0;
  for (const texts& r : recs) {
    if (!gueltige_id(r.wonid)) {
      ++left_out;
      continue;
    }
    check(at + 3 <= lines.size(), "every record with a valid ID has its entry");
    check(lines[at].substr(0, 2) == "//", "an entry starts with its comment line");
    check(lines[at].size() == 2 + r.datum.size() + 13 + r.nick.size() + 12 + r.logname.size(),
          "the comment line keeps every byte of its texts");
    check(lines[at + 1] == "banid 0.0 " + r.wonid, "the ban command carries the record's ID");
    check(lines[at + 2].empty(), "an entry ends with an empty line");
    at += 3;
  }
  check(at == lines.size(), "nothing but the entries of records with a valid ID");
  check(plan_records(banplan_machen(), urteil::ungueltig).size() == left_out,
        "every record left out is listed");
}

// Undoes the four named character references and keeps the numeric ones;
// false for a bare '&', '<', '>' or '"'.
bool unescape(std::string_view s, std::string* out) {
  static const std::string_view refs[][2] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
  out->clear();
  while (!s.empty()) {
    if (s[0] == '<' || s[0] == '>' || s[0] == '"') return false;
    if (s[0] != '&') {
      *out += s[0];
      s.remove_prefix(1);
      continue;
    }
    bool known = false;
    if (s.substr(0, 2) == "&#") {  // a numeric reference stays as it is
      size_t e = 2;
      while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
      if (e > 2 && e < s.size() && s[e] == ';') {
        *out += s.substr(0, e + 1);
        s.remove_prefix(e + 1);
        continue;
      }
    }
    for (const auto& r : refs) {
      if (s.substr(0, r[0].size()) == r[0]) {
        *out += r[1];
        s.remove_prefix(r[0].size());
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

void expect_piece(std::string_view& page, std::string_view piece, const char* what) {
  check(page.substr(0, piece.size()) == piece, what);
  page.remove_prefix(piece.size());
}

// Walks the cheater table row by row. A cell's text runs to the first '<',
// which is only possible when the record text was escaped: it must then be
// followed by the cell's closing piece and read back as the record's text.
// A record text as the page holds it before the bytes above ASCII: control
// bytes but tab as '?'.
std::string on_page(std::string_view s) {
  std::string t;
  for (char c : s) t += c == '\t' ? c : ::defused(c);
  return t;
}

// Every numeric reference names a character a valid page may hold: no
// control code U+0080 to U+009F, no noncharacter.
bool references_valid(std::string_view page) {
  for (size_t at = page.find("&#"); at != std::string_view::npos; at = page.find("&#", at + 2)) {
    uint32_t cp = 0;
    size_t i = at + 2;
    for (; i < page.size() && page[i] >= '0' && page[i] <= '9' && cp < 0x200000; ++i)
      cp = cp * 10 + static_cast<uint32_t>(page[i] - '0');
    if ((cp >= 0x80 && cp <= 0x9f) || (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) == 0xfffe)
      return false;
  }
  return true;
}

void check_page(const std::vector<texts>& recs) {
  const std::string text = htmfile_text();
  std::string_view page = text;
  const std::string header_end = "> <b>Logname</b></font></div>\n</td>\n</tr>\n";
  const size_t h = page.find(header_end);
  check(h != std::string_view::npos, "the cheater table has its header row");
  page.remove_prefix(h + header_end.size());
  const std::string open = std::string("<td>") + (pcfg->schriftfett ? "<b> " : "") +
                           "<div align=center> <font size=" + pcfg->schriftgroesse + ">";
  const std::string close =
      std::string("</font></div>") + (pcfg->schriftfett ? " </b>" : "") + " </td>\n";
  std::string back;
  for (const texts& r : recs) {
    expect_piece(page, "\n<tr>\n", "a row starts with an empty line and <tr>");
    for (const std::string* field : {&r.datum, &r.nick, &r.wonid, &r.logname}) {
      expect_piece(page, open, "a cell opens with its fixed piece");
      const size_t lt = page.find('<');
      check(lt != std::string_view::npos, "a cell is closed");
      check(unescape(page.substr(0, lt), &back), "a cell holds no raw '<', '>', '\"' or bare '&'");
      const std::string_view shown_text =
          field == &r.nick ? nick_uncut(*field) : std::string_view(*field);
      check(back == page_ascii(on_page(shown_text)),
            "a cell reads back as the record's text in ASCII, control bytes as '?'");
      page.remove_prefix(lt);
      expect_piece(page, close, "a cell closes with its fixed piece");
    }
    expect_piece(page, "</tr>\n", "a row ends with </tr>");
  }
  expect_piece(page, "</table>\n", "the cheater table ends after its rows");
  check(text.size() >= 8 && text.substr(text.size() - 8) == "</html>\n",
        "the page ends with </html>");
  for (char c : text) check(static_cast<unsigned char>(c) < 0x80, "the page is pure ASCII");
  check(references_valid(text),
        "no reference names a control code U+0080 to U+009F or a noncharacter");
}

// The ban list page: pure ASCII, its own two scripts, and in its table one row
// of six cells per record the ban file bans, each cell free of raw markup but
// for the profile link of a Steam ID.
void check_listenseite(const std::vector<texts>& recs) {
  size_t bans = 0;
  for (const texts& r : recs) bans += gueltige_id(r.wonid) ? 1 : 0;
  const std::string text = listenseite_text(listenzeilen(banplan_machen()), listenfakten_jetzt(0));
  for (char c : text) check(static_cast<unsigned char>(c) < 0x80, "the list page is pure ASCII");
  const size_t kopf = text.find("<script>");
  check(kopf != std::string::npos && text.find("<script>", kopf + 1) == text.rfind("<script>"),
        "the list page has its two scripts");
  const std::string_view open = "<tbody class=\"alle\">\n";
  const size_t b = text.find(open);
  check(b != std::string::npos, "the list page has its table body");
  std::string_view body = std::string_view(text).substr(b + open.size());
  const size_t e = body.find("</tbody>");
  check(e != std::string_view::npos, "the table body ends");
  body = body.substr(0, e);
  size_t rows = 0;
  std::string back;
  // Each row runs to the next "<tr", which escaping keeps out of every cell;
  // its line end may follow a line feed inside a text.
  std::vector<std::string_view> all_rows;
  for (size_t at = 0; at < body.size();) {
    size_t next = body.find("<tr", at + 1);
    if (next == std::string_view::npos) next = body.size();
    std::string_view row = body.substr(at, next - at);
    check(!row.empty() && row.back() == '\n', "a row ends with a line end");
    row.remove_suffix(1);
    all_rows.push_back(row);
    at = next;
  }
  for (std::string_view row : all_rows) {
    ++rows;
    check(row.substr(0, 8) == "<tr><td>" || row.substr(0, 16) == "<tr class=x><td>",
          "a row starts with its first cell");
    row.remove_prefix(row.find("<td>") + 4);
    int cells = 1;
    for (size_t at; (at = row.find("<td>")) != std::string_view::npos; ++cells) {
      std::string_view cell = row.substr(0, at);
      if (cells == 3 && cell.substr(0, 8) == "<a href=") {
        check(cell.size() > 4 && cell.substr(cell.size() - 4) == "</a>", "a link closes");
        cell = cell.substr(cell.find('>') + 1);
        cell.remove_suffix(4);
      }
      check(unescape(cell, &back), "a cell of the list holds no raw markup");
      row.remove_prefix(at + 4);
    }
    check(cells == 6, "a row has six cells");
    check(unescape(row, &back), "the last cell of the list holds no raw markup");
  }
  check(rows == bans, "one row per record the ban file bans");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  silence_console();
  return 0;
}

// Input: four bytes of flags and counts, then the record texts separated by
// NUL bytes, four per record (datum, nick, wonid, logname).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t head[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < size; ++i) head[i] = data[i];
  const std::string_view rest =
      size > 4 ? std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4)
               : std::string_view();
  std::vector<std::string> fields;
  for (size_t from = 0; from < rest.size();) {
    size_t nul = rest.find('\0', from);
    if (nul == std::string_view::npos) nul = rest.size();
    fields.emplace_back(rest.substr(from, nul - from));
    from = nul + 1;
  }
  while (fields.size() % 4 != 0) fields.emplace_back();
  std::vector<texts> recs;
  for (size_t i = 0; i < fields.size(); i += 4)
    recs.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});

  run_state_reset();
  pcfg->schriftfett = (head[0] & 1) != 0;
  pcfg->statistik = (head[0] & 2) != 0;
  pcfg->debug = false;
  pcfg->schriftgroesse = "2";
  pcfg->topschrift = "3";
  pcfg->servername = "Kesselhaus";
  gesamttage = head[1];
  gefundeneWonID = head[2];
  logs = head[3];
  anzahlcheater = static_cast<int32_t>(recs.size()) + head[3];

  for (const texts& r : recs) cheaterlist_append({r.wonid, r.nick, r.datum, r.logname});
  check_banfile(recs);
  check_page(recs);
  check_listenseite(recs);
  return 0;
}
