// Sound data from the game data: the SOND, AGRP and AUDO readers over the file
// image, and the audio-group files "audiogroup%d.dat" read when a script loads a
// group. Every offset, count, text and data size is checked against the image
// before anything reaches the library; a bad one fails the chunk ("Error on load").
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Sound_Data.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/ZRAL/ZRAL.h"

namespace {

struct PendingGroupFile {
  PendingGroupFile* next = nullptr;
  std::string name;
  int32_t state = 2;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  int32_t group = 0;
};
PendingGroupFile* g_PendingGroupFiles = nullptr;

// Group-file images the library holds: given back one by one when groups unload,
// and all at once when the library stops (it then drops its list of them).
std::unordered_set<const void*> g_GroupImages;

}  // namespace

bool Audio_LoadSounds(const GameDataChunk& c) {
  if (g_AudioDisabled) return false;
  std::vector<SoundRecord> records;
  if (!SoundData_ReadSounds(c, &records)) return false;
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
  std::vector<const char*> names;
  if (!SoundData_ReadGroups(c, &names)) return false;
  for (const char* name : names) {
    uint32_t id = 0;
    Audio_CheckResult(ZRAL_GroupCreate(name, &id));
  }
  return true;
}

bool Audio_LoadAudioData(const GameDataChunk& c) {
  if (g_AudioDisabled) return false;
  // The library trusts each block's size word: every block lies inside the chunk.
  std::vector<const uint8_t*> blocks;
  if (!SoundData_ReadAudioData(c, &blocks)) return false;
  for (size_t i = 0; i < blocks.size(); ++i) Audio_CheckResult(ZRAL_AudioSetData(0, uint32_t(i), blocks[i]));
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
    // Besides the tag and size the offset list and every block it names must lie
    // inside the file: the library reads the blocks as they are.
    uint32_t tag = 0, chunkSize = 0;
    std::vector<const uint8_t*> blocks;
    if (!SoundData_ReadGroupFile(p->image, p->size, &tag, &chunkSize, &blocks)) {
      std::printf("Format error loading %s, id=%08x, size=%08x\n", p->name.c_str(), tag, chunkSize);
      std::fflush(stdout);
      MemoryManager::Free(p->image);
    } else {
      for (size_t i = 0; i < blocks.size(); ++i)
        Audio_CheckResult(ZRAL_AudioSetData(uint32_t(p->group), uint32_t(i), blocks[i]));
      if (Audio_CheckResult(ZRAL_GroupLoad(p->group, p->image)) == 0) {
        g_GroupImages.insert(p->image);
      } else {
        // Refused: the sounds let go of the blocks before the image goes.
        for (size_t i = 0; i < blocks.size(); ++i) ZRAL_AudioSetData(uint32_t(p->group), uint32_t(i), nullptr);
        MemoryManager::Free(p->image);
      }
    }
    *link = p->next;
    delete p;
  }
}

void Audio_GroupImageReleased(const void* image) {
  if (g_GroupImages.erase(image) != 0) MemoryManager::Free(const_cast<void*>(image));
}

void Audio_FreeGroupImages() {
  for (const void* image : g_GroupImages) MemoryManager::Free(const_cast<void*>(image));
  g_GroupImages.clear();
}
