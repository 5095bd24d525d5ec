// Sound assets: registration from the game data, the four asset tables and the
// name index, the preparation of an asset's data (WAVE images into sample
// buffers, whole decodes, compressed images kept for streaming) and the queries.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <cstring>
#include <unordered_map>

namespace zral {

// Keeps the registered sound assets in four tables and answers queries about them by id, name or
// playing instance. ZRAL_AudioAdd fills a slot and its name entries, ZRAL_AudioSetData attaches an
// image to that sound, and Prepare turns the image into a sample buffer or a pointer to compressed
// bytes. An id is the table number times ZRAL_ID_RANGE plus the slot, so a slot must not move
// while its asset lives; a null slot is a free one. g_soundNames runs parallel to g_sounds alone.
std::vector<ZRAL_AudioAsset*> g_sounds, g_bufferSounds, g_queues, g_streams;
std::vector<std::string> g_soundNames;
namespace {
std::unordered_map<std::string, uint32_t> g_nameIndex;
}

// Leaves the sample buffer alone, so FreeALBuffer has to run before an asset that holds one is
// deleted, as Assets_Clear does.
ZRAL_AudioAsset::~ZRAL_AudioAsset() { gain.Unlist(); }

// Every asset, whatever its table, is found by its id: a stream is asked for as
// 3 x ZRAL_ID_RANGE + its index, so no lookup by a stream's bare index is kept.
ZRAL_AudioAsset* Audio_GetAsset(int64_t id) {
  if (id < 0) return nullptr;
  std::vector<ZRAL_AudioAsset*>* table;
  switch (id / ZRAL_ID_RANGE) {
    case 1: table = &g_bufferSounds; break;
    case 2: table = &g_queues; break;
    case 3: table = &g_streams; break;
    default: table = &g_sounds; break;
  }
  // The remainder is the slot: 200003 reads slot 3 of g_queues. An index past the end gives null,
  // just as an empty slot does.
  uint64_t index = uint64_t(id) % ZRAL_ID_RANGE;
  return index < table->size() ? (*table)[index] : nullptr;
}

bool Audio_IsAssetCompressed(const ZRAL_AudioAsset* a) { return a->streamed || a->compressed; }

// Kinds outside these cases, such as 0 and 101, leave all three flags clear, and Prepare then
// reads the image as a WAVE file.
static void SetKindFlags(ZRAL_AudioAsset* a, int32_t kind) {
  a->streamed = a->compressed = a->decompressOnLoad = 0;
  if ((kind >= 1 && kind <= 100)) a->streamed = a->compressed = 1;
  else if (kind == 102) a->compressed = 1;
  else if (kind == 103) a->decompressOnLoad = 1;
}

void Audio_InitAsset(ZRAL_AudioAsset* a, const ZRAL_AudioAddParams& p) {
  a->name = p.name ? p.name : "";
  if (p.streamPath) a->streamPath = p.streamPath;
  a->gain.SetTarget(p.gain, 0);
  a->pitch = 1.0f;
  a->dataIndex = p.dataIndex;
  a->attachedData = nullptr;
  a->bufferName = 0;
  a->startPosition = 0;
  a->compressedData = nullptr;
  a->compressedSize = 0;
  a->duration = p.duration;
  a->audioGroup = p.audioGroup;
  SetKindFlags(a, p.kind);
}

// Both 0 (never made) and 0xFFFFFFFF (already deleted) mean no buffer, so a second call does
// nothing.
void FreeALBuffer(ZRAL_AudioAsset* a) {
  if (a->bufferName != 0 && a->bufferName != 0xFFFFFFFFu && zralIsBuffer(a->bufferName)) {
    zralDeleteBuffers(1, &a->bufferName);
    ZRAL_CHECK("Deleting buffer", "FreeALBuffer");
    a->bufferName = 0xFFFFFFFFu;
  }
}

// Returns the name of a filled buffer, or 0 when decoding or buffering fails; on failure neither
// the samples nor the generated name is left behind.
uint32_t DecodeMemoryStream(ZRAL_AudioAsset* a) {
  ZRAL_LOG(4, "Decoding %s...\n", a->name.c_str());
  uint32_t name = 0;
  zralGenBuffers(1, &name);
  ZRAL_CHECK("Generating buffer", "DecodeMemoryStream");
  std::unique_ptr<StreamBuffer> block = DecodeWholeMemoryStream(a->compressedData, a->compressedSize);
  if (block && block->used > 0) {
    zralBufferData(name, uint32_t(block->format), block->data, int32_t(block->used), block->sampleRate);
    if (ZRAL_CHECK("Buffering data", "DecodeMemoryStream") == 0) return name;  // the buffer owns the samples now
    // The buffer refused the block, so nothing owns its samples: they go, and so
    // does the buffer, rather than a buffer that plays nothing being kept.
    g_alloc.free(block->data);
  } else if (block) {
    // A decode that yields no samples still hands over a block whose data must be freed here.
    g_alloc.free(block->data);
  }
  zralDeleteBuffers(1, &name);
  return 0;
}

// The attached data is a 4-byte size followed by the image: with a size of 1000, the image is
// bytes 4 to 1003. compressedData points into that memory rather than copying it, so the memory
// must stay valid for as long as the asset uses it.
void Prepare(ZRAL_AudioAsset* a) {
  if (!a->attachedData || a->streamed) return;
  uint32_t size;
  memcpy(&size, a->attachedData, 4);
  const uint8_t* image = a->attachedData + 4;
  if (a->decompressOnLoad) {
    a->compressedData = image;
    a->compressedSize = size;
    a->bufferName = DecodeMemoryStream(a);
    if (a->bufferName) {
      zralBufferFlagOwned(a->bufferName);
      ZRAL_CHECK("Flagging buffer", "Prepare");
    }
  } else if (a->compressed) {
    a->compressedData = image;
    a->compressedSize = size;
  } else {
    uint32_t name = ReadWaveImage(image, size);
    // An error code and a zero name both count as failure, and bufferName then keeps its earlier
    // value.
    if (ZRAL_CHECK("Creating buffer from image", "Prepare") == 0 && name != 0) {
      a->bufferName = name;
    } else {
      ZRAL_LOG(2, "Error: Failed to create AL buffer from file image\n");
    }
  }
}

void Audio_PrepareGroupAssets(uint32_t group) {
  if (!Groups_Find(group)) return;
  for (ZRAL_AudioAsset* a : g_sounds)
    if (a && a->audioGroup == group) Prepare(a);
}

// A compressed sound must have been through Prepare first, since that sets compressedData. If
// nothing can be read, the duration given at registration stays.
void Audio_ReadStreamInfo(ZRAL_AudioAsset* a) {
  StreamInfo info;
  bool ok = a->streamed ? ReadStreamInfoFromFile(a->streamPath.c_str(), &info)
                        : (a->compressedData && ReadStreamInfoFromMemory(a->compressedData, a->compressedSize, &info));
  if (ok) a->duration = info.duration;
}

void Assets_Clear() {
  for (auto* table : {&g_sounds, &g_bufferSounds, &g_queues, &g_streams}) {
    for (ZRAL_AudioAsset* a : *table) {
      if (!a) continue;
      FreeALBuffer(a);
      delete a;
    }
    table->clear();
  }
  g_soundNames.clear();
  g_nameIndex.clear();
  g_queueEvents.clear();
}

}  // namespace zral

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }

// The asset an asset-or-instance id names, with the codes of the lookup.
int32_t Resolve(int32_t id, ZRAL_AudioAsset** out) {
  if (id >= int32_t(ZRAL_INSTANCE_BASE)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    if (!v) return SetError(6, "Index did not map to an existing sound instance\n");
    *out = Audio_GetAsset(v->assetId);
    if (!*out) return SetError(1, "Sound instance did not map to a valid audio asset\n");
    return 0;
  }
  *out = Audio_GetAsset(id);
  if (!*out) return SetError(5, "Index did not map to an existing audio asset\n");
  return 0;
}
}  // namespace

// Takes the first empty slot, or appends when there is none: with slots 0 and 2 in use the new id
// is 1, with 0 to 2 in use it is 3.
int32_t ZRAL_AudioAdd(const ZRAL_AudioAddParams* p, uint32_t* outId) {
  if (!p || !outId) return Null();
  auto* a = new ZRAL_AudioAsset;
  Audio_InitAsset(a, *p);
  uint32_t id;
  size_t slot = 0;
  while (slot < g_sounds.size() && g_sounds[slot]) ++slot;
  if (slot < g_sounds.size()) {
    // A name still recorded for an empty slot blocks its reuse, so whoever empties a slot must
    // clear its name too.
    if (slot < g_soundNames.size() && !g_soundNames[slot].empty()) {
      delete a;
      return SetError(1, "Audio index already contains asset data\n");
    }
    g_sounds[slot] = a;
    if (g_soundNames.size() <= slot) g_soundNames.resize(slot + 1);
    g_soundNames[slot] = a->name;
    id = uint32_t(slot);
  } else {
    g_sounds.push_back(a);
    g_soundNames.resize(g_sounds.size());
    g_soundNames.back() = a->name;
    id = uint32_t(g_sounds.size() - 1);
  }
  a->id = id;
  // emplace keeps an existing entry, so if two sounds share a name, ZRAL_AudioFind goes on
  // returning the id of the first.
  g_nameIndex.emplace(a->name, id);
  Groups_AddAsset(a);
  *outId = id;
  return 0;
}

// Stores the pointer only; decoding waits for Prepare. The old buffer goes first because its
// samples came from the previous data. Null detaches the data, and Prepare then skips the asset.
int32_t ZRAL_AudioSetData(uint32_t group, uint32_t dataIndex, const void* data) {
  for (ZRAL_AudioAsset* a : g_sounds) {
    if (a && a->audioGroup == group && a->dataIndex == dataIndex) {
      FreeALBuffer(a);
      a->attachedData = static_cast<const uint8_t*>(data);
      return 0;
    }
  }
  return SetError(5, "An audio asset from the given audio group with the given index could not be found\n");
}

// An instance exists only while its voice is playing, whereas an asset exists as long as its slot
// is filled.
int32_t ZRAL_AudioExists(int32_t id, bool* out) {
  if (!out) return Null();
  if (id >= int32_t(ZRAL_INSTANCE_BASE)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    *out = v && Audio_NoiseIsPlaying(v);
  } else {
    *out = Audio_GetAsset(id) != nullptr;
  }
  return 0;
}

int32_t ZRAL_AudioGetCount(uint32_t* out) {
  if (!out) return Null();
  uint32_t n = 0;
  for (auto* table : {&g_sounds, &g_bufferSounds, &g_queues, &g_streams})
    for (auto* a : *table) n += a ? 1 : 0;
  *out = n;
  return 0;
}

// Writes one id per filled slot with no capacity check, so the caller sizes the array with
// ZRAL_AudioGetCount, which walks the same tables.
int32_t ZRAL_AudioList(uint32_t* out) {
  if (!out) return Null();
  uint32_t base = 0;
  for (auto* table : {&g_sounds, &g_bufferSounds, &g_queues, &g_streams}) {
    for (size_t i = 0; i < table->size(); ++i)
      if ((*table)[i]) *out++ = base + uint32_t(i);
    base += ZRAL_ID_RANGE;
  }
  return 0;
}

int32_t ZRAL_AudioFind(const char* name, uint32_t* out) {
  if (!name || !out) return Null();
  auto it = g_nameIndex.find(name);
  if (it == g_nameIndex.end()) return SetError(7, "Name did not map to an existing audio asset\n");
  *out = it->second;
  return 0;
}

// An asset without a recorded name gives null and still succeeds. The pointer belongs to
// g_soundNames, so adding a sound may invalidate it.
int32_t ZRAL_AudioGetName(int32_t id, const char** out) {
  if (!out) return Null();
  if (id >= int32_t(ZRAL_INSTANCE_BASE)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    if (!v) return SetError(6, "Index did not map to an existing sound instance\n");
    id = int32_t(v->assetId);
  }
  *out = (id >= 0 && size_t(id) < g_soundNames.size() && !g_soundNames[id].empty()) ? g_soundNames[id].c_str() : nullptr;
  return 0;
}

// Compressed sounds kept in memory (kind 102) report 0 as well; only streamed ones report 1.
int32_t ZRAL_AudioGetType(int32_t id, uint32_t* out) {
  if (!out) return Null();
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return SetError(5, "Index did not map to an existing audio asset\n");
  *out = a->streamed ? 1 : 0;
  return 0;
}

int32_t ZRAL_AudioGetDuration(int32_t id, float* out) {
  if (!out) return Null();
  ZRAL_AudioAsset* a;
  if (int32_t r = Resolve(id, &a)) return r;
  *out = float(a->duration);
  return 0;
}

// The returned text belongs to the asset and lasts no longer than it does.
int32_t ZRAL_AudioGetStreamPath(int32_t id, const char** out) {
  if (!out) return Null();
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return SetError(5, "Index did not map to an existing audio asset\n");
  *out = a->streamPath.empty() ? nullptr : a->streamPath.c_str();
  return 0;
}

int32_t ZRAL_AudioGetGroupId(int32_t id, uint32_t* out) {
  if (!out) return Null();
  ZRAL_AudioAsset* a;
  if (int32_t r = Resolve(id, &a)) return r;
  *out = a->audioGroup;
  return 0;
}
