// Audio groups: load on a loader thread of their own, unload once no voice plays
// their sounds, their gain, and the two queues the runner empties each frame.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <deque>

namespace zral {
namespace {
// Keyed by id. The groups live on the heap, so pointers to them, such as the loader's argument,
// survive a rehash of the map.
std::unordered_map<uint32_t, std::unique_ptr<ZRAL_AudioGroup>> g_groups;
uint32_t g_nextGroupId = 0;
// Ids of groups that became loaded, and data pointers handed back after an unload, each in the
// order they happened.
std::deque<uint32_t> g_loaded;
std::deque<const void*> g_released;
const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// States run 0 to 3 in the order of the names; the mask keeps the lookup inside the table.
void SetState(ZRAL_AudioGroup* g, uint32_t state) {
  g->state = state;
  ZRAL_LOG(5, "Audio group %d -> %s\n", int(g->id), kStateNames[state & 3]);
}

// Prepares the group's sounds, noting the whole percent done after each; 100
// is stored only once the load is finished, so a caller that sees it knows the
// next tick marks the group loaded.
void LoaderThread(void* arg) {
  auto* g = static_cast<ZRAL_AudioGroup*>(arg);
  size_t total = 0, done = 0;
  for (ZRAL_AudioAsset* a : g_sounds)
    if (a && a->audioGroup == g->id) ++total;
  for (ZRAL_AudioAsset* a : g_sounds) {
    if (!a || a->audioGroup != g->id) continue;
    Prepare(a);
    ++done;
    // With three sounds this stores 33, 66 and then 99 in place of 100. The total can't be 0 here,
    // since both loops apply the same test.
    g->loadProgress.store(uint32_t(std::min<size_t>(99, done * 100 / total)), std::memory_order_relaxed);
  }
  // The release store makes the prepared sounds visible to Groups_Update, which reads this flag
  // with acquire before marking the group loaded.
  g->loadFinished.store(1, std::memory_order_release);
  g->loadProgress.store(100, std::memory_order_release);
}

bool GroupHasPlayingVoice(uint32_t id) {
  for (ZRAL_Voice* v : g_voices) {
    if (!v->active) continue;
    ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
    if (a && a->audioGroup == id) return true;
  }
  return false;
}

// Frees the buffers before queueing the data pointer, so the caller gets the data back only after
// the group has let go of its sounds.
void ReleaseData(ZRAL_AudioGroup* g) {
  for (ZRAL_AudioAsset* a : g->assets) FreeALBuffer(a);
  g_released.push_back(g->data);
  g->data = nullptr;
}

// The ramp is unlisted because the running list holds raw pointers and would otherwise be left
// with one to a dead group.
void Remove(std::unique_ptr<ZRAL_AudioGroup>& g) {
  if (g->data) ReleaseData(g.get());
  g->gain.Unlist();
  g->loader.Clear();
}
}  // namespace

ZRAL_AudioGroup* Groups_Find(uint32_t id) {
  auto it = g_groups.find(id);
  return it == g_groups.end() ? nullptr : it->second.get();
}

bool Groups_IsLoaded(uint32_t id) {
  if (id == 0) return true;
  ZRAL_AudioGroup* g = Groups_Find(id);
  return g && g->state == 2;
}

// A sound joining a group in state 1 or 2 is prepared here, since the loader's pass may already be
// over. In an unloaded group it waits for the next load.
void Groups_AddAsset(ZRAL_AudioAsset* a) {
  ZRAL_AudioGroup* g = Groups_Find(a->audioGroup);
  if (!g) return;
  if (g->state == 1 || g->state == 2) Prepare(a);
  g->assets.push_back(a);
}

// Moves groups from loading to loaded and from unloading to unloaded; the other two changes start
// in ZRAL_GroupLoad and ZRAL_GroupUnload. Group 0 only has its gain advanced, as it never loads or
// unloads this way.
void Groups_Update() {
  for (auto& [id, g] : g_groups) {
    g->gain.Update();
    if (id == 0) continue;
    if (g->state == 1 && g->loadFinished.load(std::memory_order_acquire)) {
      SetState(g.get(), 2);
      g->loader.Clear();
      g_loaded.push_back(id);
    } else if (g->state == 3 && !GroupHasPlayingVoice(id)) {
      ReleaseData(g.get());
      SetState(g.get(), 0);
    }
  }
}

// Group 0 is prepared on the calling thread without a loader, yet still announced in the loaded
// queue.
void Groups_InitDefault() {
  ZRAL_AudioGroup* g = Groups_Find(0);
  if (!g) return;
  for (ZRAL_AudioAsset* a : g->assets) Prepare(a);
  SetState(g, 2);
  g_loaded.push_back(0);
}

// The queues are emptied after the removals, because Remove may itself push data pointers; those
// are dropped, not handed out.
void Groups_Clear() {
  for (auto& [id, g] : g_groups) Remove(g);
  g_groups.clear();
  g_loaded.clear();
  g_released.clear();
  // The ids start again at 0 with the library: a restarted game makes its groups
  // again in the order of its data, and each must get the id its sounds name.
  g_nextGroupId = 0;
}

}  // namespace zral

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
int32_t NoGroup() { return SetError(5, "Index did not map to an existing audio group\n"); }
}  // namespace

// Sounds registered before their group are gathered here and later ones arrive through
// Groups_AddAsset, so either order works. The id advances only on success.
int32_t ZRAL_GroupCreate(const char* name, uint32_t* outId) {
  if (!outId) return Null();
  auto g = std::make_unique<ZRAL_AudioGroup>();
  g->name = name ? name : "";
  g->id = g_nextGroupId;
  if (g_groups.count(g->id)) {
    Remove(g);
    return SetError(1, "Failed to create audio group\n");
  }
  g_nextGroupId++;
  // Taken before the move, which leaves g empty.
  ZRAL_AudioGroup* raw = g.get();
  g_groups.emplace(raw->id, std::move(g));
  for (ZRAL_AudioAsset* a : g_sounds)
    if (a && a->audioGroup == raw->id) raw->assets.push_back(a);
  *outId = raw->id;
  return 0;
}

int32_t ZRAL_GroupGetCount(uint32_t* out) {
  if (!out) return Null();
  *out = uint32_t(g_groups.size());
  return 0;
}

int32_t ZRAL_GroupGetName(int32_t id, const char** out) {
  if (!out) return Null();
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  *out = g ? g->name.c_str() : "";
  return 0;
}

int32_t ZRAL_GroupGetState(int32_t id, uint32_t* out) {
  if (!out) return Null();
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (!g) return NoGroup();
  *out = g->state;
  return 0;
}

// An unknown id reports 0 and not an error, and group 0 reports 100 even before it exists. While
// loading, 100 can show one tick before the state changes.
int32_t ZRAL_GroupGetLoadProgress(int32_t id, double* out) {
  if (!out) return Null();
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (id == 0) *out = 100;
  else if (!g) *out = 0;
  else if (g->state == 2) *out = 100;
  else if (g->state == 1) *out = g->loadProgress.load();
  else *out = 0;
  return 0;
}

int32_t ZRAL_GroupGetNumAssets(int32_t id, uint32_t* out) {
  if (!out) return Null();
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (!g) return NoGroup();
  *out = uint32_t(g->assets.size());
  return 0;
}

// Writes indices into g_sounds and no count, so the caller must supply room for every match. An
// unknown id writes nothing and still returns 0.
int32_t ZRAL_GroupGetAssetIds(int32_t id, uint32_t* out) {
  if (!out) return Null();
  for (size_t i = 0; i < g_sounds.size(); ++i)
    if (g_sounds[i] && g_sounds[i]->audioGroup == uint32_t(id)) *out++ = uint32_t(i);
  return 0;
}

int32_t ZRAL_GroupGetGain(int32_t id, float* out) {
  if (!out) return Null();
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (!g) return NoGroup();
  *out = g->gain.Get();
  return 0;
}

// Negative gains and NaN both fail the comparison and become 0. A time of 0 or less applies the
// gain at once.
int32_t ZRAL_GroupSetGain(int32_t id, float gain, int32_t ms) {
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (!g) return NoGroup();
  g->gain.SetTarget(gain >= 0 ? gain : 0.0f, ms < 0 ? 0 : ms);
  return 0;
}

// Only an unloaded group with at least one sound can load; a second call during a load fails.
int32_t ZRAL_GroupLoad(int32_t id, const void* data) {
  ZRAL_AudioGroup* g = Groups_Find(uint32_t(id));
  if (!g || g->assets.empty() || g->state != 0) return SetError(4, "Failed to load audio group\n");
  SetState(g, 1);
  g->data = data;
  g->loadProgress.store(0);
  // Cleared before the thread starts, or a 1 left from an earlier load would let Groups_Update
  // mark the group loaded too early.
  g->loadFinished.store(0);
  g->loaderStarted = 0;
  g->loader.Clear();
  g->loader.Start(LoaderThread, g);
  g->loaderStarted = 1;
  return 0;
}

// Only asks for the unload: the buffers are freed by a later Groups_Update, once no active voice
// uses the group. Group 0 is refused.
int32_t ZRAL_GroupUnload(int32_t id) {
  ZRAL_AudioGroup* g = id == 0 ? nullptr : Groups_Find(uint32_t(id));
  if (!g || g->state != 2) return SetError(4, "Failed to unload audio group\n");
  SetState(g, 3);
  ZRAL_GroupStopAll(id);
  return 0;
}

int32_t ZRAL_GroupStopAll(int32_t id) {
  for (ZRAL_Voice* v : g_voices) {
    if (!v->active) continue;
    ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
    if (a && a->audioGroup == uint32_t(id)) Audio_StopSoundNoise(v, false);
  }
  return 0;
}

// An empty queue returns 8 without touching the output or the last-error text, so callers can poll
// until they see it.
int32_t ZRAL_GroupPopLoaded(uint32_t* out) {
  if (!out) return Null();
  if (g_loaded.empty()) return 8;
  *out = g_loaded.front();
  g_loaded.pop_front();
  return 0;
}

int32_t ZRAL_GroupPopReleasedData(const void** out) {
  if (!out) return Null();
  if (g_released.empty()) return 8;
  *out = g_released.front();
  g_released.pop_front();
  return 0;
}
