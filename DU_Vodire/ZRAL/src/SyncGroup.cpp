// Sync groups: several sounds started on the same mixer period through one sync
// set, paused, resumed, faded out and stopped together.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <cfloat>

namespace zral {

// Handles several voices as one unit by passing their whole source list to the mixer's vector
// calls. The state is 0 when stopped, 1 playing, 2 paused and 3 while sources still fade after a
// stop. Starting fills the source list in track order, so that list, the tracks and the stop flags
// share indexes until a reset empties it and returns the state to 0. The exported functions map a
// handle, which is a slot index in the engine state, to its group. Destroying a group in a state
// other than 0 force-stops it first.
SyncGroup::~SyncGroup() {
  if (m_state != 0) ForceStop();
}

void SyncGroup::AddAudio(uint32_t assetId) {
  // State 3 also accepts new tracks. Such a track has no voice until the next Play, which is one
  // reason the loops below test the voice for null.
  if (m_state != 0 && m_state != 3) {
    ZRAL_LOG(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
    return;
  }
  m_tracks.push_back({assetId, nullptr, 0xFFFFFFFFu});
  m_stopped.push_back(0);
}

void SyncGroup::Play() {
  if (m_state == 1 || m_state == 2) {
    ZRAL_LOG(2, "Error: Cannot play a sync group that isn't stopped\n");
    return;
  }
  // Cuts a fade still in progress, so that the old voices are released and the source list is
  // empty before new sources are added.
  if (m_state == 3) ForceStop();
  if (m_tracks.empty()) {
    ZRAL_LOG(2, "Error: Cannot play a sync group that contains no tracks\n");
    return;
  }
  for (Track& t : m_tracks) {
    ZRAL_SoundPlayParams p;
    p.Init(t.assetId, FLT_MAX, m_looping);
    if (Audio_ValidatePlayParams(p)) {
      ZRAL_LOG(2, "Error: Failed to play sync group - playback configuration was invalid\n");
      return;
    }
    ZRAL_Voice* v = Audio_GetSoundSourceToPlay(t.assetId, p.priority);
    if (!v) {
      ZRAL_LOG(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
      return;
    }
    uint32_t source = Audio_VoiceSource(v);
    m_sourceNames.push_back(source);
    // Every source is linked to the first track's source, the first one to itself: sources 7, 9
    // and 12 all get link 7.
    zralSourcei(source, AL_SYNC_LINK, int32_t(m_sourceNames.front()));
    ZRAL_CHECK("Setting source sync link", "SyncGroup::Play");
    Audio_InitNoise(v, p);
    v->active = 1;
    t.voice = v;
    // Lets Update notice when the voice has since been given to another sound.
    t.instanceId = v->instanceId;
    if (v->compressed) {
      g_engineState->manager->AddTask(DecodingTask(p.asset, v));
    } else {
      zralBufferSetName(p.asset->bufferName, p.asset->name.c_str());
      ZRAL_CHECK("Setting source buffer name", "SyncGroup::Play");
    }
    // Posted before the sources start below, so that an end cannot be scheduled before its item
    // exists and be dropped.
    if (g_playbackEnd) g_playbackEnd->Post(v->sourceIndex, v->instanceId, v->assetId);
  }
  // One call starts the whole list after every source is linked and prepared; starting them inside
  // the loop would stagger them.
  zralSourcePlayv(int32_t(m_sourceNames.size()), m_sourceNames.data());
  ZRAL_CHECK("Playing sources", "SyncGroup::Play");
  m_state = 1;
}

void SyncGroup::Pause() {
  if (m_state != 1) {
    ZRAL_LOG(2, "Error: Cannot pause a sync group that isn't playing\n");
    return;
  }
  zralSourcePausev(int32_t(m_sourceNames.size()), m_sourceNames.data());
  ZRAL_CHECK("Pausing sources", "SyncGroup::Pause");
  m_state = 2;
}

void SyncGroup::Resume() {
  if (m_state != 2) {
    ZRAL_LOG(2, "Error: Cannot resume a sync group that isn't paused\n");
    return;
  }
  zralSourcePlayv(int32_t(m_sourceNames.size()), m_sourceNames.data());
  ZRAL_CHECK("Playing sources", "SyncGroup::Resume");
  m_state = 1;
}

void SyncGroup::Stop() {
  if (m_state != 1 && m_state != 2) {
    ZRAL_LOG(2, "Error: Cannot stop a sync group that isn't playing\n");
    return;
  }
  // Done before the fade, so that the item already counts as stopped when the mixer later reports
  // the source's end.
  for (Track& t : m_tracks)
    if (t.voice && g_playbackEnd) g_playbackEnd->MarkStopped(t.voice->sourceIndex);
  m_stopped.assign(m_tracks.size(), 0);
  zralSourceFadev(int32_t(m_sourceNames.size()), m_sourceNames.data(), m_stopped.data());
  ZRAL_CHECK("Fading sources", "SyncGroup::Stop");
  bool all = true;
  // The fade call sets a flag for each source that is already silent. With flags 1, 0, 1 the first
  // and third voices are released now, while the second is marked as stopping and the group goes
  // to state 3.
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    if (m_stopped[i]) {
      if (m_tracks[i].voice) Audio_ReleaseNoise(m_tracks[i].voice);
    } else {
      all = false;
      if (ZRAL_Voice* v = m_tracks[i].voice) {
        v->stopping = 1;
        // The lowest finite float, so a comparison by priority ranks a fading voice last.
        v->priority = -FLT_MAX;
      }
    }
  }
  if (all) Reset();
  else m_state = 3;
}

void SyncGroup::ForceStop() {
  if (m_state == 0) {
    ZRAL_LOG(2, "Error: Cannot force stop a sync group that is already stopped\n");
    return;
  }
  // In state 3 Stop has already made these items ready; marking again could hit a newer item on
  // the same source.
  if (m_state == 1 || m_state == 2)
    for (Track& t : m_tracks)
      if (t.voice && g_playbackEnd) g_playbackEnd->MarkStopped(t.voice->sourceIndex);
  zralSourceStopv(int32_t(m_sourceNames.size()), m_sourceNames.data());
  ZRAL_CHECK("Stopping sources", "SyncGroup::ForceStop");
  for (Track& t : m_tracks)
    if (t.voice) Audio_ReleaseNoise(t.voice);
  Reset();
}

void SyncGroup::Reset() {
  for (Track& t : m_tracks) {
    t.voice = nullptr;
    t.instanceId = 0xFFFFFFFFu;
  }
  m_stopped.assign(m_tracks.size(), 0);
  m_sourceNames.clear();
  m_state = 0;
}

void SyncGroup::Update() {
  if (m_state == 0) return;
  // One voice still active under its recorded instance id keeps the group going; otherwise it has
  // ended and is reset.
  for (Track& t : m_tracks)
    if (t.voice && t.voice->active && t.voice->instanceId == t.instanceId) return;
  Reset();
}

float SyncGroup::GetPlaybackPosition() {
  // The first source speaks for the group; a stopped or fading group reports 0.
  if ((m_state != 1 && m_state != 2) || m_sourceNames.empty()) return 0.0f;
  float seconds = 0;
  zralGetSourcef(m_sourceNames.front(), AL_SEC_OFFSET, &seconds);
  ZRAL_CHECK("Getting source offset", "SyncGroup::GetPlaybackPosition");
  return seconds;
}

int32_t SyncGroup_Create(bool looping) {
  auto& slots = g_engineState->syncGroups;
  // Takes the first empty slot, so a freed handle can come back for a new group: with slots 0 to 2
  // and slot 1 freed, the next handle is 1.
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i]) {
      slots[i] = new SyncGroup(looping);
      return int32_t(i);
    }
  slots.push_back(new SyncGroup(looping));
  return int32_t(slots.size() - 1);
}

SyncGroup* SyncGroup_Find(int32_t handle) {
  if (!g_engineState || handle < 0 || size_t(handle) >= g_engineState->syncGroups.size()) return nullptr;
  return g_engineState->syncGroups[handle];
}

bool SyncGroup_Free(int32_t handle) {
  SyncGroup* g = SyncGroup_Find(handle);
  if (!g) return false;
  delete g;
  // The slot is emptied, not erased, because erasing would shift the handles of later groups.
  g_engineState->syncGroups[handle] = nullptr;
  return true;
}

}  // namespace zral

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
int32_t NoGroup() { return SetError(5, "Index did not map to an existing audio sync group\n"); }
}  // namespace

int32_t ZRAL_SyncGroupCreate(bool looping, uint32_t* out) {
  if (!out) return Null();
  if (!g_engineState) return SetError(2, "Audio mixer has not been initialised\n");
  *out = uint32_t(SyncGroup_Create(looping));
  return 0;
}

int32_t ZRAL_SyncGroupFree(int32_t handle) {
  if (!SyncGroup_Free(handle)) return NoGroup();
  return 0;
}

int32_t ZRAL_SyncGroupAddAudio(int32_t handle, int32_t assetId, uint32_t* out) {
  if (!out) return Null();
  ZRAL_AudioAsset* a = Audio_GetAsset(assetId);
  // Ids from ZRAL_INSTANCE_BASE upwards are refused even when the lookup returns an asset for
  // them.
  if (!a || assetId >= int32_t(ZRAL_INSTANCE_BASE)) return SetError(5, "Index did not map to an existing audio asset\n");
  if (!Groups_IsLoaded(a->audioGroup)) return SetError(4, "Audio group for asset has not been loaded\n");
  SyncGroup* g = SyncGroup_Find(handle);
  if (!g) return NoGroup();
  g->AddAudio(uint32_t(assetId));
  *out = uint32_t(g->Count() - 1);
  return 0;
}

// The result only tells whether the handle was found; a call refused because of the group's state
// is logged and still returns 0.
#define SYNC_OP(NAME, OP)                   \
  int32_t NAME(int32_t handle) {            \
    SyncGroup* g = SyncGroup_Find(handle);  \
    if (!g) return NoGroup();               \
    g->OP();                                \
    return 0;                               \
  }
SYNC_OP(ZRAL_SyncGroupPlay, Play)
SYNC_OP(ZRAL_SyncGroupPause, Pause)
SYNC_OP(ZRAL_SyncGroupResume, Resume)
SYNC_OP(ZRAL_SyncGroupStop, Stop)
#undef SYNC_OP

int32_t ZRAL_SyncGroupGetPlaybackPosition(int32_t handle, float* out) {
  if (!out) return Null();
  SyncGroup* g = SyncGroup_Find(handle);
  if (!g) return NoGroup();
  *out = g->GetPlaybackPosition();
  return 0;
}

// A paused group counts as playing here, a fading one does not.
int32_t ZRAL_SyncGroupIsPlaying(int32_t handle, bool* out) {
  if (!out) return Null();
  SyncGroup* g = SyncGroup_Find(handle);
  if (!g) return NoGroup();
  *out = g->State() == 1 || g->State() == 2;
  return 0;
}

int32_t ZRAL_SyncGroupIsPaused(int32_t handle, bool* out) {
  if (!out) return Null();
  SyncGroup* g = SyncGroup_Find(handle);
  if (!g) return NoGroup();
  *out = g->State() == 2;
  return 0;
}
