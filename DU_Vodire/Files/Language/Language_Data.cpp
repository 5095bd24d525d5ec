// The "LANG" chunk reader over the file image.
#include "DU_Vodire/Files/Language/Language_Data.h"

namespace {

bool Fail(std::string* error, const char* what) {
  if (error != nullptr) *error = std::string("Error on load\nChunk LANG: ") + what + " lies outside the file\n";
  return false;
}

}  // namespace

// The table is emptied first and state becomes 0 only at the very end, so after a failure it still
// reads -1 even if some lists were filled.
bool LanguageData_ReadChunk(const GameDataChunk& c, LanguageTable* out, std::string* error) {
  *out = LanguageTable();
  const GameDataView& f = c.file;
  uint32_t l = 0, e = 0;
  if (!c.PayloadU32(4, &l) || !c.PayloadU32(8, &e)) return Fail(error, "the counts");
  const int32_t languages = static_cast<int32_t>(l), entries = static_cast<int32_t>(e);
  if (languages < 1 || entries < 1) return true;  // state -1
  const uint64_t keysAt = uint64_t{c.offset} + 12;
  // One word per key, then for each language its name, region and texts. 3 entries and 2 languages
  // need 3 + 2 * 5 = 13 words, or 52 bytes. The sum is 64-bit so that large counts do not wrap.
  const uint64_t words = static_cast<uint64_t>(entries) + static_cast<uint64_t>(languages) * (entries + 2ull);
  // Must come before the resizes: it bounds them by the chunk's size and covers the list words
  // read below.
  if (!f.ContainsWords(keysAt, words) || words * 4 > c.size) return Fail(error, "the text lists");
  auto text = [&](uint64_t at, const char** t) {
    uint32_t off = 0;
    f.U32(at, &off);
    *t = nullptr;
    // Offset 0 is a valid absent text and leaves a null pointer.
    return off == 0 || f.Text(off, t);
  };
  out->keys.resize(static_cast<size_t>(entries));
  for (int32_t k = 0; k < entries; ++k)
    if (!text(keysAt + 4ull * k, &out->keys[static_cast<size_t>(k)])) return Fail(error, "a key");
  out->languages.resize(static_cast<size_t>(languages));
  uint64_t at = keysAt + 4ull * entries;
  for (LanguageRecord& r : out->languages) {
    if (!text(at, &r.name) || !text(at + 4, &r.region)) return Fail(error, "a language's name");
    at += 8;
    r.texts.resize(static_cast<size_t>(entries));
    for (int32_t k = 0; k < entries; ++k, at += 4)
      if (!text(at, &r.texts[static_cast<size_t>(k)])) return Fail(error, "a language's text");
  }
  out->languageCount = languages;
  out->entryCount = entries;
  out->state = 0;
  return true;
}
