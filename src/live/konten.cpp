// The accounts that live mode turns away at join: a hash of account keys to
// the texts of their bans, kept in one buffer that is packed again once half
// of it is dead.
#include <algorithm>

#include "live/livemodus.h"

namespace {

// The longest seit or grund kept, in bytes: their lengths are stored as uint16_t, so konten_setzen
// cuts longer texts to this.
constexpr size_t textmax = 0xffff;

// Copies the texts still referred to into a fresh buffer; k.tot counts the bytes no entry refers
// to, so the reserved size is exact.
void packen(kontenset& k) {
  std::string neu;
  neu.reserve(k.texte.size() - k.tot);
  for (auto& [schluessel, v] : k.konten) {
    const size_t n = size_t{v.id_len} + v.seit_len + v.grund_len;
    const uint32_t at = static_cast<uint32_t>(neu.size());
    // Copies from the old offset, so v.at may change only afterwards.
    neu.append(k.texte, v.at, n);
    v.at = at;
  }
  k.texte = std::move(neu);
  k.tot = 0;
}

}  // namespace

void konten_setzen(kontenset& k, const bannaenderung& b) {
  uint64_t schluessel = 0;
  if (!live_konto(b.id, &schluessel)) return;
  const std::string_view seit = std::string_view(b.seit).substr(0, textmax);
  const std::string_view grund = std::string_view(b.grund).substr(0, textmax);
  kontovermerk v;
  v.at = static_cast<uint32_t>(k.texte.size());
  v.id_len = static_cast<uint16_t>(b.id.size());
  v.seit_len = static_cast<uint16_t>(seit.size());
  v.grund_len = static_cast<uint16_t>(grund.size());
  v.bis = b.bis;
  k.texte.append(b.id).append(seit).append(grund);
  // An existing entry is left as it was, so its old lengths can be counted as dead before v
  // replaces it.
  auto [it, neu] = k.konten.try_emplace(schluessel, v);
  if (!neu) {
    k.tot += size_t{it->second.id_len} + it->second.seit_len + it->second.grund_len;
    it->second = v;
  }
  // With 10000 bytes of text, 5001 dead ones trigger packing, 5000 do not.
  if (k.tot > 4096 && k.tot > k.texte.size() / 2) packen(k);
}

// Leaves k.texte untouched, so id may be a view from konten_finden; the next konten_setzen checks
// whether to pack.
void konten_weg(kontenset& k, std::string_view id) {
  uint64_t schluessel = 0;
  if (!live_konto(id, &schluessel)) return;
  const auto it = k.konten.find(schluessel);
  if (it == k.konten.end()) return;
  k.tot += size_t{it->second.id_len} + it->second.seit_len + it->second.grund_len;
  k.konten.erase(it);
}

// The views point into k.texte and hold only until the next konten_setzen. An expired ban is found
// too: the caller compares *bis.
bool konten_finden(const kontenset& k, uint64_t schluessel, std::string_view* id,
                   std::string_view* seit, std::string_view* grund, int64_t* bis) {
  const auto it = k.konten.find(schluessel);
  if (it == k.konten.end()) return false;
  const kontovermerk& v = it->second;
  const std::string_view t(k.texte);
  *id = t.substr(v.at, v.id_len);
  *seit = t.substr(v.at + v.id_len, v.seit_len);
  *grund = t.substr(v.at + v.id_len + v.seit_len, v.grund_len);
  *bis = v.bis;
  return true;
}
