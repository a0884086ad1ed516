// The search of the bans: the folding table, the text of a ban's row and the
// reading of a query, for -suche and the ban list page's script alike.
#include "registry/suche.h"

#include <algorithm>

#include "io/seitentext.h"
#include "io/text.h"
#include "registry/playerid.h"

namespace {

constexpr faltbereich tabelle[] = {
    {0x41, 0x5a, 32, 1},                                   // A-Z
    {0xc0, 0xd6, 32, 1},                                   // Latin-1: À-Ö
    {0xd8, 0xde, 32, 1},                                   // Ø-Þ
    {0x100, 0x12f, 1, 2},                                  // Latin Extended-A, in pairs
    {0x132, 0x137, 1, 2},                                  // Ĳ-Ķ
    {0x139, 0x147, 1, 2},                                  // Ĺ-Ň
    {0x14a, 0x176, 1, 2},                                  // Ŋ-Ŷ
    {0x178, 0x178, -0x79, 1},                              // Ÿ
    {0x179, 0x17d, 1, 2},                                  // Ź-Ž
    {0x391, 0x3a1, 32, 1},                                 // Greek
    {0x3a3, 0x3ab, 32, 1},        {0x400, 0x40f, 80, 1},   // Cyrillic
    {0x410, 0x42f, 32, 1},        {0x1e00, 0x1e94, 1, 2},  // Latin Extended Additional
    {0x1e9e, 0x1e9e, -0x1dbf, 1},                          // capital sharp s
    {0x1ea0, 0x1efe, 1, 2},
};

void utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// A control byte but the tab is '?' on the page, as it writes every text.
void falten_an(std::string& out, std::string_view bytes) {
  for (size_t i = 0, n = 0; i < bytes.size(); i += n) {
    uint32_t cp = seiten_zeichen(bytes, i, &n);
    if ((cp < 0x20 && cp != '\t') || cp == 0x7f) cp = '?';
    utf8(out, falten(cp));
  }
}

}  // namespace

std::span<const faltbereich> faltbereiche() { return tabelle; }

uint32_t falten(uint32_t cp) {
  for (const faltbereich& f : tabelle)
    if (cp >= f.von && cp <= f.bis && (cp - f.von) % f.schritt == 0)
      return static_cast<uint32_t>(static_cast<int64_t>(cp) + f.abstand);
  return cp;
}

std::string such_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  falten_an(out, bytes);
  return out;
}

suchanfrage such_anfrage(std::string_view eingabe) {
  while (!eingabe.empty() && is_space(static_cast<unsigned char>(eingabe.front())))
    eingabe.remove_prefix(1);
  while (!eingabe.empty() && is_space(static_cast<unsigned char>(eingabe.back())))
    eingabe.remove_suffix(1);
  suchanfrage q;
  q.text = such_text(eingabe);
  // The spellings of an account are ASCII: read in capitals whatever was typed.
  std::string gross = q.text;
  std::transform(gross.begin(), gross.end(), gross.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  q.konto = account_of(gross).steam;
  return q;
}

std::string such_zeile(std::string_view nick, std::string_view id, std::string_view server) {
  std::string out;
  falten_an(out, nick_uncut(nick));
  out += '\n';
  falten_an(out, id);
  out += '\n';
  if (const uint64_t a = account_of(id).steam; a != 0) {
    const std::string y = std::to_string(a % 2), z = std::to_string(a / 2);
    out += "[u:1:" + std::to_string(a) + "]\nsteam_0:" + y + ':' + z + "\nsteam_1:" + y + ':' + z +
           '\n' + std::to_string(steamid64_base + a);
  }
  out += '\n';
  falten_an(out, server);
  return out;
}

bool such_treffer(const suchanfrage& q, uint64_t konto, std::string_view text) {
  if (q.konto != 0) return konto == q.konto;
  return text.find(q.text) != std::string_view::npos;
}

std::string faltbereiche_js() {
  std::string out = "[";
  for (const faltbereich& f : tabelle) {
    if (out.size() > 1) out += ',';
    out += '[' + std::to_string(f.von) + ',' + std::to_string(f.bis) + ',' +
           std::to_string(f.abstand) + ',' + std::to_string(f.schritt) + ']';
  }
  return out + ']';
}
