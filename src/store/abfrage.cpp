// The answers of -liste and -suche: -liste's filters, its table, -suche's
// text, the JSON documents of both, and outside bytes as the terminal can
// show them.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/seitentext.h"
#include "io/text.h"
#include "scan/logdatum.h"
#include "store/netz.h"

namespace {

// The day of a "TT.MM.JJJJ" text as the key datum_schluessel gives its
// first second; -1 when it is no date of that form.
int64_t tag_schluessel(std::string_view t) {
  // Without a dot both searches give npos, and with a single dot both give the same place, so
  // neither text has three parts. A third dot lands in the month: "1.2.3.2024" leaves "2.3" there,
  // which is too long.
  const size_t p1 = t.find('.'), p2 = t.rfind('.');
  if (p1 == std::string_view::npos || p1 == p2) return -1;
  const std::string_view tt = t.substr(0, p1), mm = t.substr(p1 + 1, p2 - p1 - 1),
                         jj = t.substr(p2 + 1);
  // The length limits also keep std::stoi in range, as it sees at most four digits. One-digit days
  // and months pass, so "1.2.2024" is the same day as "01.02.2024".
  if (tt.size() > 2 || mm.size() > 2 || jj.size() != 4 || !only_digits(tt) || !only_digits(mm) ||
      !only_digits(jj))
    return -1;
  const int tag = std::stoi(std::string(tt)), monat = std::stoi(std::string(mm)),
            jahr = std::stoi(std::string(jj));
  // The Gregorian rule: 2000 is a leap year, 1900 is not, so 29.02.1900 is refused by the day
  // check below.
  const bool schalt = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
  const int tage[12] = {31, schalt ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (monat < 1 || monat > 12 || tag < 1 || tag > tage[monat - 1]) return -1;
  // The decimal digits line up as year, month, day and six zeros for the time: 5.3.2024 becomes
  // 20240305, then 20240305000000. Plain integer comparison of two such keys is therefore
  // comparison in time.
  return ((int64_t{jahr} * 100 + monat) * 100 + tag) * 1000000;
}

// ASCII letters folded to lower case, of the text as UTF-8: a reason typed
// in UTF-8 finds one stored in Latin-1.
std::string gefaltet(std::string_view s) {
  // Both sides of the reason search come through here, the wanted text once and each stored reason
  // in turn. Bytes of a multi-byte UTF-8 character lie above 'z' and stay as they are, so a
  // capital umlaut does not match its small form.
  std::string t = als_utf8(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// The time `zeit` for -suche, in the machine's local time.
std::string zeit_text(int64_t zeit) { return ortszeit(zeit, "%Y-%m-%d %H:%M:%S"); }

// Every other word gets the last text, "sichtung" among them.
const char* ereignis_text(const std::string& was) {
  if (was == "bann") return "gebannt";
  if (was == "entbann") return "entbannt";
  if (was == "import") return "importiert";
  return "Verstoss erfasst";
}

// Appends `s` as a quoted JSON string. seiten_zeichen gives one character and sets n to the bytes
// it took, which is what moves the loop on.
void json_text(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    const uint32_t cp = seiten_zeichen(s, i, &n);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[cp >> 4];
      out += hex[cp & 15];
    } else {
      utf8_anhaengen(out, cp);
    }
  }
  out += '"';
}

void json_hex(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : s) {
    // Where char is signed, a byte such as 0xe4 would be negative and index before the table; as
    // unsigned it gives "e4".
    const unsigned char u = static_cast<unsigned char>(c);
    out += hex[u >> 4];
    out += hex[u & 15];
  }
  out += '"';
}

// "key":value pairs of one object, with the commas between them.
struct json_objekt {
  // The caller's own string, which must outlive this object. Nested objects and the caller's
  // direct appends write to the same string, so the order of calls is the order of the output. The
  // constructor writes the opening brace, but nothing closes it except a call of ende().
  std::string& out;
  bool erster = true;
  explicit json_objekt(std::string& o) : out(o) { out += '{'; }
  // Exactly one value must follow in `out`, by a method here or appended by the caller, as is done
  // for null, arrays and nested objects. The key is written without escaping, so it has to be a
  // plain literal.
  void schluessel(const char* k) {
    if (!erster) out += ',';
    erster = false;
    out += '"';
    out += k;
    out += "\":";
  }
  void text(const char* k, std::string_view v) {
    schluessel(k);
    json_text(out, v);
  }
  // A nick as the page shows it, and its bytes as they are.
  void nick(const char* k, const char* k_hex, std::string_view v) {
    // The readable form may no longer tell two nicks apart, so the hex form beside it carries the
    // exact bytes under a key of its own.
    text(k, nick_uncut(v));
    schluessel(k_hex);
    json_hex(out, v);
  }
  void zahl(const char* k, int64_t v) {
    schluessel(k);
    out += std::to_string(v);
  }
  void wahr(const char* k, bool v) {
    schluessel(k);
    out += v ? "true" : "false";
  }
  void ende() { out += '}'; }
};

}  // namespace

bool listenfilter_lesen(const std::vector<std::pair<std::string, std::string>>& optionen,
                        listenfilter* f, std::string* fehler) {
  *f = {};
  // Options are taken in order, so the last of a repeated one counts, and a name not listed here
  // is passed over. After a false return *f is only partly filled and not to be used.
  for (const auto& [name, wert] : optionen) {
    if (name == "--json") {
      f->json = true;
    } else if (name == "--aufgehoben") {
      f->aufgehobene = true;
    } else if (name == "--server") {
      f->server = wert;
      // Kept apart from the text, so that an empty value still counts as a filter.
      f->mit_server = true;
    } else if (name == "--grund") {
      // Folded once here, so listenfilter_passt only has to fold the stored side.
      f->grund = gefaltet(wert);
      f->mit_grund = true;
    } else if (name == "--seit") {
      f->seit = tag_schluessel(wert);
      if (f->seit < 0) {
        *fehler = "--seit \"" + shown(wert) + "\" ist kein Datum TT.MM.JJJJ";
        return false;
      }
    } else if (name == "--herkunft") {
      // listenfilter_passt compares this with the stored text, so the operator's word "hand" is
      // turned into the text of herkunft::manuell while the other two are taken as typed.
      if (wert == "log" || wert == "import")
        f->herkunft = wert;
      else if (wert == "hand")
        f->herkunft = herkunft_text(herkunft::manuell);
      else {
        *fehler = "--herkunft \"" + shown(wert) + "\" ist nicht log, hand oder import";
        return false;
      }
    }
  }
  return true;
}

namespace {

// A server as server_zeigen shows it is named by that text, its servername
// or its serverip.
bool server_passt(std::string_view gezeigt, std::string_view gesucht) {
  if (gezeigt == gesucht) return true;
  // The last " (" is the one that splits, so a servername with brackets of its own stays whole.
  // "Alpha (beta)" has 12 characters and the split at 5: the name is the first 5, and the inner
  // text starts at 7 and is 12 - 5 - 3 = 4 long, "beta".
  const size_t klammer = gezeigt.rfind(" (");
  if (klammer == std::string_view::npos || !gezeigt.ends_with(')')) return false;
  return gezeigt.substr(0, klammer) == gesucht ||
         gezeigt.substr(klammer + 2, gezeigt.size() - klammer - 3) == gesucht;
}

}  // namespace

// An entry must pass every filter that is set; one not set is skipped. The costly folding of the
// reason comes last. Inactive covers bans that ran out as well as lifted ones.
bool listenfilter_passt(const listenfilter& f, const listeneintrag& e) {
  if (!e.aktiv && !f.aufgehobene) return false;
  if (f.mit_server && !server_passt(e.server, f.server)) return false;
  if (!f.herkunft.empty() && e.herkunft != f.herkunft) return false;
  // The wanted day's first second itself passes, so the day given is included. A negative key
  // means no date was asked for.
  if (f.seit >= 0 && datum_schluessel(e.datum) < f.seit) return false;
  // A match anywhere in the reason is enough, and an empty wanted text is found in every reason.
  if (f.mit_grund && gefaltet(e.grund).find(f.grund) == std::string::npos) return false;
  return true;
}

bool terminal_utf8() {
  // The locale is asked and put back: the program's own text rules are the C
  // locale's.
  const char* alt = setlocale(LC_CTYPE, nullptr);
  // Copied, because the string setlocale returns may be overwritten by its next call.
  const std::string vorher = alt != nullptr ? alt : "C";
  // The empty name takes the locale from the environment. nl_langinfo has to be asked while that
  // one is set; null means the locale is not available, and the answer is then no.
  const char* set = setlocale(LC_CTYPE, "");
  const bool utf8 = set != nullptr && (strcasecmp(nl_langinfo(CODESET), "UTF-8") == 0 ||
                                       strcasecmp(nl_langinfo(CODESET), "UTF8") == 0);
  setlocale(LC_CTYPE, vorher.c_str());
  return utf8;
}

std::string terminal_text(std::string_view bytes, bool utf8) {
  if (!utf8) return shown(bytes);
  // What no page can show (a control code, a noncharacter) is '?' here, as
  // every control character is.
  std::string t;
  for (size_t i = 0, n = 0; i < bytes.size(); i += n) {
    const uint32_t cp = seiten_zeichen(bytes, i, &n);
    if (cp == 0xfffd)
      t += '?';
    else
      utf8_anhaengen(t, cp);
  }
  // Both ways end in shown; a UTF-8 terminal only gets the decoding in front of it.
  return shown(t);
}

std::string terminal_nick(std::string_view nick, bool utf8) {
  return terminal_text(utf8 ? nick_uncut(nick) : nick, utf8);
}

std::string bis_text(int64_t zeit) { return ortszeit(zeit, "%d.%m.%Y %H:%M"); }

// One header line, then a tab-separated line per ban. The header and the rows test the same flags
// in the same order, and a change to one needs the same change in the other, or the cells slip
// under the wrong heading.
std::string liste_tabelle(const std::vector<listeneintrag>& l, bool aufgehobene, bool utf8) {
  // The columns of reasons and ends only when a ban has one.
  const auto mit = [&](auto feld) { return std::any_of(l.begin(), l.end(), feld); };
  const bool gruende = mit([](const listeneintrag& e) { return !e.grund.empty(); });
  const bool enden = mit([](const listeneintrag& e) { return e.bis != 0; });
  const bool entbanngruende = aufgehobene && mit([](const listeneintrag& e) {
                                return !e.aktiv && !e.entbanngrund.empty();
                              });
  std::string out = "ID\tErstmals gesehen\tServer\tNick\tVerstoesse\tHerkunft";
  if (gruende) out += "\tGrund";
  if (enden) out += "\tbis";
  if (aufgehobene) out += "\tAufgehoben";
  if (entbanngruende) out += "\tEntbanngrund";
  out += '\n';
  for (const listeneintrag& e : l) {
    out += shown(e.id) + '\t' + terminal_text(e.datum, utf8) + '\t' +
           terminal_text(e.server, utf8) + '\t' + terminal_nick(e.nick, utf8) + '\t' +
           std::to_string(e.verstoesse) + '\t' + shown(e.herkunft);
    if (gruende) out += '\t' + terminal_text(e.grund, utf8);
    // The tab is written even without an end, so that the following cells keep their columns.
    if (enden) out += '\t' + (e.bis != 0 ? bis_text(e.bis) : "");
    // A lifted ban's time of unban; one that ran out is not lifted.
    const bool gehoben = !e.aktiv && e.aufgehoben != 0;
    // Month first here, unlike the day first of bis_text.
    if (aufgehobene) out += '\t' + (gehoben ? ortszeit(e.aufgehoben, "%m/%d/%Y - %H:%M:%S") : "");
    if (entbanngruende) out += '\t' + (gehoben ? terminal_text(e.entbanngrund, utf8) : "");
    out += '\n';
  }
  return out;
}

std::string liste_json(const std::vector<listeneintrag>& l) {
  std::string out = "{\"bans\":[";
  for (size_t i = 0; i < l.size(); ++i) {
    const listeneintrag& e = l[i];
    // The comma goes in before the object, since the constructor below writes the brace at once.
    out += i == 0 ? "\n" : ",\n";
    json_objekt o(out);
    o.text("id", e.id);
    o.wahr("aktiv", e.aktiv);
    o.text("erstmals", e.datum);
    o.text("server", e.server);
    o.nick("nick", "nick_hex", e.nick);
    o.zahl("verstoesse", e.verstoesse);
    o.text("herkunft", e.herkunft);
    o.text("grund", e.grund);
    o.schluessel("bis");
    out += e.bis != 0 ? std::to_string(e.bis) : "null";
    o.schluessel("aufgehoben");
    // The same test as the table's: a ban that ran out has "aktiv" false and null here, only a
    // lifted one gets the object.
    if (e.aktiv || e.aufgehoben == 0) {
      out += "null";
    } else {
      // This object keeps its own comma state while writing into the same string, so it must be
      // ended before `o` is.
      json_objekt a(out);
      a.zahl("zeit", e.aufgehoben);
      a.text("grund", e.entbanngrund);
      a.ende();
    }
    o.ende();
  }
  // An empty list gives {"bans":[]} on a single line.
  out += l.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string suche_json(std::string_view text, const std::vector<suchtreffer>& t) {
  std::string out;
  // Stays open over the whole loop; the array and the hits are appended between its key and its
  // end.
  json_objekt doc(out);
  doc.text("suche", text);
  doc.schluessel("treffer");
  out += '[';
  for (size_t i = 0; i < t.size(); ++i) {
    const suchtreffer& h = t[i];
    out += i == 0 ? "\n" : ",\n";
    json_objekt o(out);
    o.text("id", h.id);
    o.wahr("aktiv", h.aktiv);
    o.text("erstmals", h.datum);
    o.text("server", h.server);
    o.nick("nick", "nick_hex", h.nick);
    o.text("herkunft", h.herkunft);
    o.schluessel("bis");
    out += h.bis != 0 ? std::to_string(h.bis) : "null";
    o.schluessel("ereignisse");
    out += '[';
    // Events and sightings stay on the line of their hit; only the hits themselves start new
    // lines.
    for (size_t k = 0; k < h.ereignisse.size(); ++k) {
      const auto& e = h.ereignisse[k];
      if (k > 0) out += ',';
      json_objekt x(out);
      x.text("was", e.was);
      x.zahl("zeit", e.zeit);
      x.text("benutzer", e.benutzer);
      x.text("server", e.server);
      x.text("grund", e.grund);
      x.schluessel("bis");
      out += e.bis != 0 ? std::to_string(e.bis) : "null";
      x.text("quelle", e.quelle);
      x.ende();
    }
    out += ']';
    o.schluessel("sichtungen");
    out += '[';
    for (size_t k = 0; k < h.sichtungen.size(); ++k) {
      const auto& s = h.sichtungen[k];
      if (k > 0) out += ',';
      json_objekt x(out);
      x.text("server", s.server);
      x.text("id", s.id);
      x.zahl("verstoesse", s.verstoesse);
      x.text("erst_datum", s.erst_datum);
      x.nick("erst_nick", "erst_nick_hex", s.erst_nick);
      x.text("erst_log", s.erst_log);
      x.text("letzt_datum", s.letzt_datum);
      x.nick("letzt_nick", "letzt_nick_hex", s.letzt_nick);
      x.text("letzt_log", s.letzt_log);
      x.ende();
    }
    out += ']';
    o.ende();
  }
  out += t.empty() ? "]" : "\n]";
  doc.ende();
  out += '\n';
  return out;
}

std::string suche_text(const std::vector<suchtreffer>& t, int64_t jetzt, bool utf8) {
  std::string out;
  for (const suchtreffer& h : t) {
    // With jetzt at 1000, an inactive ban ending at 900 or 1000 has run out; one ending at 2000,
    // or with no end, can only have been lifted.
    out += " -> " + shown(h.id) + " (" +
           (h.aktiv                        ? "gebannt"
            : h.bis != 0 && h.bis <= jetzt ? "abgelaufen"
                                           : "aufgehoben");
    if (h.aktiv && h.bis != 0) out += " bis " + bis_text(h.bis);
    out += "): erstmals " + shown(h.datum) + " auf " + shown(h.server) + ", Nick \"" +
           terminal_nick(h.nick, utf8) + "\", Herkunft " + shown(h.herkunft) + '\n';
    for (const auto& e : h.ereignisse) {
      out += " --> " + zeit_text(e.zeit) + ' ' + ereignis_text(e.was);
      if (!e.benutzer.empty()) out += " von " + shown(e.benutzer);
      out += " auf " + shown(e.server);
      // A sighting carries its log in the reason's place, so it is shown in brackets and not as a
      // reason.
      if (e.was == "sichtung")
        out += " (" + shown(e.grund) + ")";
      else
        out += ", Grund: " + terminal_text(e.grund, utf8);
      if (e.bis != 0) out += ", bis " + bis_text(e.bis);
      if (!e.quelle.empty()) out += ", aus " + terminal_text(e.quelle, utf8);
      out += '\n';
    }
    for (const auto& x : h.sichtungen)
      out += " --> Server " + shown(x.server) + ": " + std::to_string(x.verstoesse) +
             " Verstoesse als " + shown(x.id) + ", erster " + shown(x.erst_datum) + " \"" +
             terminal_nick(x.erst_nick, utf8) + "\" in " + shown(x.erst_log) + ", letzter " +
             shown(x.letzt_datum) + " \"" + terminal_nick(x.letzt_nick, utf8) + "\" in " +
             shown(x.letzt_log) + '\n';
  }
  if (t.empty()) out += " -> nichts gefunden\n";
  return out;
}
