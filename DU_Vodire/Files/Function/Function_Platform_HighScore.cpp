// The high-score table and its file.
#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"

#include <cstring>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps the best scores in memory and moves them to and from a small binary file. HighScore_Load
// reads the file through HighScore_Parse, and HighScore_Save writes what HighScore_Serialise
// builds, but only after HighScore_Insert has set the changed flag. All of them work on this one
// table, whose entries must stay sorted from high to low for the insertion to find the right
// place. HighScore_Reset fills in the default entries.
HighScoreTable g_HighScores;

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr const char* kDefaultName = "<nobody>";

// The bytes are joined lowest first, whatever the machine's own order. Testing at > size first
// keeps size - at from wrapping round: with size 10 and at 8 only 2 bytes are left, so the read is
// refused.
bool ReadU32(const uint8_t* bytes, size_t size, size_t at, uint32_t* out) {
  if (at > size || size - at < 4) return false;
  *out = static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
  return true;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void HighScore_Reset() {
  for (HighScoreEntry& e : g_HighScores.entries) e = HighScoreEntry{kDefaultName, true, 0};
}

bool HighScore_Parse(const uint8_t* bytes, size_t size, HighScoreTable* table) {
  table->changed = false;
  uint32_t total = 0;
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, "HISC", 4) != 0 || !ReadU32(bytes, size, 4, &total) ||
      total > size) {
    return false;
  }
  // Entries are read within the stored length only.
  const size_t end = total;
  size_t at = 8;
  for (HighScoreEntry& e : table->entries) {
    uint32_t n = 0;
    // A failed read ends the loop but still returns true, with the entries before it already
    // replaced.
    if (!ReadU32(bytes, end, at, &n) || n > kHighScoreMaxName) break;
    // Rounds the name's length up to a multiple of 4. "Bob" has n 3 and takes 4 bytes, so its
    // entry is 4 + 4 + 4 = 12 bytes long.
    const size_t padded = (static_cast<size_t>(n) + 3) & ~size_t{3};
    uint32_t score = 0;
    if (!ReadU32(bytes, end, at + 4 + padded, &score)) break;
    e.hasName = n > 0;
    e.name.assign(reinterpret_cast<const char*>(bytes) + at + 4, n);
    e.score = static_cast<int32_t>(score);
    at += 4 + padded + 4;
  }
  return true;
}

std::vector<uint8_t> HighScore_Serialise(const HighScoreTable& table) {
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
  // Holds the place of the total length, which is known only at the end and is filled in there.
  PutU32(&out, 0);
  for (const HighScoreEntry& e : table.entries) {
    const std::string& name = e.hasName ? e.name : std::string();
    PutU32(&out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    while ((out.size() - 8) % 4 != 0) out.push_back(0xF0);
    PutU32(&out, static_cast<uint32_t>(e.score));
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

void HighScore_Load() {
  uint32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
  // A missing file arrives as null with size 0 and is refused, so the table keeps its former
  // contents; defaults have to be set by HighScore_Reset beforehand.
  HighScore_Parse(data, data != nullptr ? size : 0, &g_HighScores);
  if (data != nullptr) MemoryManager::Free(data, false);
  g_HighScores.changed = false;
}

void HighScore_Save() {
  if (!g_HighScores.changed) return;
  const std::vector<uint8_t> bytes = HighScore_Serialise(g_HighScores);
  LoadSave_WriteSaveFile(kFileName, bytes.data(), static_cast<int32_t>(bytes.size()));
  g_HighScores.changed = false;
}

void HighScore_Insert(const char* name, int32_t score) {
  HighScoreEntry* t = g_HighScores.entries;
  // The search passes equal scores, so a newcomer ranks below those it ties with: 30 put into 50,
  // 30, 10 lands at index 2.
  int32_t pos = 0;
  while (pos < kHighScoreEntries && t[pos].score >= score) ++pos;
  if (pos == kHighScoreEntries) return;
  // Runs from the bottom up so that no entry is overwritten before it is copied; the last one
  // drops out.
  for (int32_t i = kHighScoreEntries - 1; i > pos; --i) t[i] = t[i - 1];
  t[pos] = HighScoreEntry{name != nullptr ? name : "", true, score};
  g_HighScores.changed = true;
}

std::string HighScore_GetName(int32_t position) {
  if (position < 1 || position > kHighScoreEntries) return std::string();
  const HighScoreEntry& e = g_HighScores.entries[position - 1];
  return e.hasName ? e.name : std::string();
}

int32_t HighScore_GetScore(int32_t position) {
  if (position < 1 || position > kHighScoreEntries) return 0;
  return g_HighScores.entries[position - 1].score;
}
