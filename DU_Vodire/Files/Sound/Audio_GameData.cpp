// Sound data from the game data: the SOND, AGRP and AUDO readers over the file
// image, and the audio-group files "audiogroup%d.dat" read when a script loads a
// group. Every offset, count, text and data size is checked against the image
// before anything reaches the library; a bad one fails the chunk ("Error on load").
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/ZRAL/ZRAL.h"

namespace {

constexpr uint32_t kAudoTag = 0x4F445541u;  // "AUDO"

struct PendingGroupFile {
  PendingGroupFile* next = nullptr;
  std::string name;
  int32_t state = 2;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  int32_t group = 0;
};
PendingGroupFile* g_PendingGroupFiles = nullptr;

struct SoundRecord {
  bool present = false;
  const char* name = nullptr;
  const char* file = nullptr;
  int32_t kind = 102;
  float gain = 1.0f;
  uint32_t group = 0xFFFFFFFFu;
  uint32_t dataIndex = 0xFFFFFFFFu;
  float duration = -1.0f;
};

// The offset list at the start of a payload: count, then count offsets, all
// inside the chunk.
bool ReadList(const GameDataChunk& c, std::vector<uint32_t>* offsets) {
  uint32_t n = 0;
  if (!c.PayloadU32(0, &n)) return false;
  if (uint64_t(n) > (uint64_t(c.size) - 4) / 4) return false;
  offsets->resize(n);
  for (uint32_t i = 0; i < n; ++i)
    if (!c.PayloadU32(4 + 4 * uint64_t(i), &(*offsets)[i])) return false;
  return true;
}

bool InChunk(const GameDataChunk& c, uint64_t offset, uint64_t length) {
  return offset >= c.offset && offset <= uint64_t(c.offset) + c.size && length <= uint64_t(c.offset) + c.size - offset;
}

// A data block (u32 size, then the bytes) wholly inside [base, base + limit).
bool BlockFits(uint64_t offset, uint64_t limitStart, uint64_t limitEnd, const uint8_t* base) {
  if (offset < limitStart || offset + 4 > limitEnd) return false;
  uint32_t size = 0;
  std::memcpy(&size, base + offset, 4);
  return uint64_t(size) <= limitEnd - offset - 4;
}

}  // namespace

bool Audio_LoadSounds(const GameDataChunk& c) {
  if (g_AudioDisabled) return false;
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  std::vector<SoundRecord> records(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    SoundRecord& r = records[i];
    if (offsets[i] == 0) continue;
    const uint64_t at = offsets[i];
    if (!InChunk(c, at, 40)) return false;
    uint32_t nameAt = 0, kind = 0, fileAt = 0;
    if (!c.file.U32(at, &nameAt) || !c.file.U32(at + 4, &kind) || !c.file.U32(at + 12, &fileAt) ||
        !c.file.F32(at + 20, &r.gain) || !c.file.U32(at + 28, &r.group) || !c.file.U32(at + 32, &r.dataIndex) ||
        !c.file.F32(at + 36, &r.duration))
      return false;
    if (!c.file.Text(nameAt, &r.name)) return false;
    r.kind = int32_t(kind);
    if (kind == 100 && !c.file.Text(fileAt, &r.file)) return false;
    r.present = true;
  }
  for (const SoundRecord& r : records) {
    ZRAL_AudioAddParams p{};
    char path[1024];
    if (r.present) {
      p.name = r.name;
      p.streamPath = nullptr;
      if (r.kind == 100 && LoadSave_GetBundleFileName(path, sizeof path, r.file)) p.streamPath = path;
      p.kind = r.kind;
      p.gain = r.gain;
      p.audioGroup = r.group;
      p.dataIndex = r.dataIndex;
      p.duration = r.duration;
    } else {
      p = {"unused", nullptr, 102, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, -1.0f};
    }
    uint32_t id = 0;
    Audio_CheckResult(ZRAL_AudioAdd(&p, &id));
  }
  return true;
}

bool Audio_LoadGroups(const GameDataChunk& c) {
  if (g_AudioDisabled) return false;
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  std::vector<const char*> names(offsets.size(), "unused");
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    uint32_t nameAt = 0;
    if (!InChunk(c, offsets[i], 4) || !c.file.U32(offsets[i], &nameAt)) return false;
    // A group whose name offset is 0 keeps an empty name.
    if (nameAt == 0) names[i] = "";
    else if (!c.file.Text(nameAt, &names[i])) return false;
  }
  for (const char* name : names) {
    uint32_t id = 0;
    Audio_CheckResult(ZRAL_GroupCreate(name, &id));
  }
  return true;
}

bool Audio_LoadAudioData(const GameDataChunk& c) {
  if (g_AudioDisabled) return false;
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  const uint8_t* base = c.file.Base();
  // The library trusts each block's size word: every block must lie inside the chunk.
  for (uint32_t at : offsets)
    if (at != 0 && !BlockFits(at, c.offset, uint64_t(c.offset) + c.size, base)) return false;
  for (size_t i = 0; i < offsets.size(); ++i)
    Audio_CheckResult(ZRAL_AudioSetData(0, uint32_t(i), offsets[i] != 0 ? base + offsets[i] : nullptr));
  return true;
}

namespace {
bool (*g_AudioOffQuery)() = nullptr;
bool AudioOff() {
  if (g_AudioOffQuery != nullptr) g_AudioDisabled = g_AudioOffQuery();
  return g_AudioDisabled;
}
}  // namespace

void Audio_InstallReaders(GameData& data, bool (*audioOff)()) {
  g_AudioOffQuery = audioOff;
  // With audio switched off the chunks are passed over without a word.
  data.SetChunkReader(GameData_Tag("SOND"), [](const GameDataChunk& c) { return AudioOff() || Audio_LoadSounds(c); });
  data.SetChunkReader(GameData_Tag("AGRP"), [](const GameDataChunk& c) { return AudioOff() || Audio_LoadGroups(c); });
  data.SetChunkReader(GameData_Tag("AUDO"), [](const GameDataChunk& c) { return AudioOff() || Audio_LoadAudioData(c); });
}

bool Audio_GroupLoad(int32_t group) {
  if (g_AudioDisabled) return false;
  if (!g_AudioInitialised) {
    g_MainConsole->Output("Warning: Prevented call into an uninitialised zral from %s\n", "Audio_GroupLoad");
    return false;
  }
  uint32_t count = 0;
  Audio_CheckResult(ZRAL_GroupGetCount(&count));
  if (group == 0 || group >= int32_t(count)) return false;
  uint32_t state = 0;
  if (Audio_CheckResult(ZRAL_GroupGetState(group, &state)) != 0) return false;
  if (state != 0) {
    const char* name = nullptr;
    if (ZRAL_GroupGetName(group, &name) != 0 || name == nullptr) name = "";
    const char* what = state == 1   ? "currently loading"
                       : state == 2 ? "already loaded"
                       : state == 3 ? "currently unloading"
                                    : "in an unknown state";
    g_MainConsole->Output("audio_group_load() -> Group '%s' is %s\n", name, what);
    return false;
  }
  char file[128];
  std::snprintf(file, sizeof file, "audiogroup%d.dat", group);
  uint32_t size = 0;
  uint8_t* image = LoadSave_ReadBundleFile(file, &size);
  if (image == nullptr) {
    std::printf("Failed to load %s\n", file);
    std::fflush(stdout);
    return false;
  }
  auto* p = new PendingGroupFile;
  p->name = file;
  p->image = image;
  p->size = size;
  p->group = group;
  p->next = g_PendingGroupFiles;
  g_PendingGroupFiles = p;
  Audio_GroupLoadFile();
  return true;
}

void Audio_GroupLoadFile() {
  PendingGroupFile** link = &g_PendingGroupFiles;
  while (*link != nullptr) {
    PendingGroupFile* p = *link;
    if (p->state != 2) {
      link = &p->next;
      continue;
    }
    uint32_t tag = 0, chunkSize = 0, count = 0;
    if (p->size >= 12) std::memcpy(&tag, p->image + 8, 4);
    if (p->size >= 16) std::memcpy(&chunkSize, p->image + 12, 4);
    // Besides the tag and size the group file's offset list and every block it
    // names must lie inside the file: the library reads the blocks as they are.
    bool ok = tag == kAudoTag && chunkSize != 0 && p->size >= 20;
    std::vector<uint32_t> offsets;
    if (ok) {
      std::memcpy(&count, p->image + 16, 4);
      ok = uint64_t(count) <= (uint64_t(p->size) - 20) / 4;
    }
    if (ok) {
      offsets.resize(count);
      std::memcpy(offsets.data(), p->image + 20, size_t(count) * 4);
      for (uint32_t at : offsets)
        if (at != 0 && !BlockFits(at, 0, p->size, p->image)) ok = false;
    }
    if (!ok) {
      std::printf("Format error loading %s, id=%08x, size=%08x\n", p->name.c_str(), tag, chunkSize);
      std::fflush(stdout);
      MemoryManager::Free(p->image);
    } else {
      for (uint32_t i = 0; i < count; ++i)
        Audio_CheckResult(ZRAL_AudioSetData(uint32_t(p->group), i, offsets[i] != 0 ? p->image + offsets[i] : nullptr));
      Audio_CheckResult(ZRAL_GroupLoad(p->group, p->image));
    }
    *link = p->next;
    delete p;
  }
}
