// Sound instances through the interface (play, stop, pause, gain, pitch,
// listener mask, position, loop points), and buffer sounds, play queues and
// streams.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <cfloat>

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
int32_t NoInstance() { return SetError(6, "Index did not map to an existing sound instance\n"); }
int32_t NoAsset() { return SetError(5, "Index did not map to an existing audio asset\n"); }
int32_t BadAsset() { return SetError(1, "Sound instance did not map to a valid audio asset\n"); }
// An id at or above the base names one voice; the calls below treat a lower one as an asset, which
// may have several voices or none. Negative ids also fall below the base, so callers that would
// cast one to unsigned test for it first.
bool IsInstance(int32_t id) { return id >= int32_t(ZRAL_INSTANCE_BASE); }
bool IsQueueId(int64_t id) { return id >= ZRAL_QUEUE_BASE && id < ZRAL_STREAM_BASE; }

// The instance's voice and its asset, with the codes of a failed lookup.
int32_t FindInstance(int32_t id, ZRAL_Voice** v, ZRAL_AudioAsset** a) {
  *v = Audio_FindNoiseByInstance(uint32_t(id));
  if (!*v) return NoInstance();
  // Callers that need only the voice pass a null a. The asset is then not looked up, so a voice
  // whose asset can no longer be found still counts as a success.
  if (a) {
    *a = Audio_GetAsset((*v)->assetId);
    if (!*a) return BadAsset();
  }
  return 0;
}

// Stopping voices are visited too, so a callback that must leave them alone has to test
// v->stopping itself. The loop runs over g_voices directly, which means f must not add or remove
// entries there.
template <typename F>
void ForVoicesOf(uint32_t assetId, F f) {
  for (ZRAL_Voice* v : g_voices)
    if (v->assetId == assetId) f(v);
}

// A stopping voice is passed over because ZRAL_QueueBuffer may already have given the same queue a
// new one, and both would carry the same asset id.
ZRAL_Voice* QueueVoice(uint32_t queueId) {
  for (ZRAL_Voice* v : g_voices)
    if (!v->stopping && v->assetId == queueId) return v;
  return nullptr;
}
}  // namespace

// The record is replaced as a whole first, so no field keeps a value from an earlier use of the
// same struct. The assignments after that set the defaults a plain sound needs, such as a gain and
// pitch of 1.
void ZRAL_PlayParams_Init(ZRAL_PlayParams* p, int32_t soundId, double priority, bool loop) {
  *p = ZRAL_PlayParams{};
  p->soundId = soundId;
  p->emitterIndex = -1;
  p->priority = priority;
  p->loop = loop;
  p->gain = 1.0;
  p->offset = -1.0;
  p->pitch = 1.0;
  p->maxDistance = 1.0;
  p->falloffFactor = 1.0;
  p->listenerMask = 1;
}

int32_t ZRAL_AudioPlay(const ZRAL_PlayParams* params, uint32_t* out) {
  if (!params || !out) return Null();
  ZRAL_SoundPlayParams p;
  p.FromPlayParams(*params);
  // The return code is 0 whatever comes back here; the outcome of the play request reaches the
  // caller only through out, converted to unsigned.
  int32_t id = Audio_PlaySoundNoise(p);
  *out = uint32_t(id);
  return 0;
}

// The stop asked for here is not the immediate kind. ZRAL_AudioStopAll leaves that choice to its
// caller, and the calls that free an asset insist on an immediate stop because they delete the
// asset next. A negative id does nothing and still returns 0.
int32_t ZRAL_AudioStop(int32_t id) {
  if (IsInstance(id)) {
    Audio_StopSoundNoise(Audio_FindNoiseByInstance(uint32_t(id)), false);
  } else if (id >= 0) {
    ForVoicesOf(uint32_t(id), [](ZRAL_Voice* v) { Audio_StopSoundNoise(v, false); });
  }
  return 0;
}

int32_t ZRAL_AudioStopAll(bool immediate) {
  for (ZRAL_Voice* v : g_voices) Audio_StopSoundNoise(v, immediate);
  return 0;
}

// An unknown instance is an error, but an asset id that no voice is playing is not: the loop just
// finds nothing to pause. ZRAL_AudioResume follows the same rule.
int32_t ZRAL_AudioPause(int32_t id) {
  if (IsInstance(id)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    if (!v) return NoInstance();
    Audio_PauseSoundNoise(v);
  } else if (id >= 0) {
    ForVoicesOf(uint32_t(id), Audio_PauseSoundNoise);
  }
  return 0;
}

int32_t ZRAL_AudioResume(int32_t id) {
  if (IsInstance(id)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    if (!v) return NoInstance();
    Audio_ResumeSoundNoise(v);
  } else if (id >= 0) {
    ForVoicesOf(uint32_t(id), Audio_ResumeSoundNoise);
  }
  return 0;
}

// Sync groups are handled before single voices, and slots in their table may be null. Pause is
// sent only to groups in state 1, and ZRAL_AudioResumeAll sends Resume only to groups in state 2,
// so a group in another state is left as it is.
int32_t ZRAL_AudioPauseAll() {
  if (g_engineState)
    for (SyncGroup* g : g_engineState->syncGroups)
      if (g && g->State() == 1) g->Pause();
  for (ZRAL_Voice* v : g_voices)
    if (v->active) Audio_PauseSoundNoise(v);
  return 0;
}

int32_t ZRAL_AudioResumeAll() {
  if (g_engineState)
    for (SyncGroup* g : g_engineState->syncGroups)
      if (g && g->State() == 2) g->Resume();
  for (ZRAL_Voice* v : g_voices)
    if (v->active) Audio_ResumeSoundNoise(v);
  return 0;
}

// An instance that cannot be found is simply not playing, with code 0, while ZRAL_AudioIsPaused
// reports it as an error. For an asset id, one playing voice that is not stopping is enough for
// true.
int32_t ZRAL_AudioIsPlaying(int32_t id, bool* out) {
  if (!out) return Null();
  *out = false;
  if (IsInstance(id)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    *out = v && Audio_NoiseIsPlaying(v);
  } else if (id >= 0) {
    ForVoicesOf(uint32_t(id), [out](ZRAL_Voice* v) {
      if (!v->stopping && Audio_NoiseIsPlaying(v)) *out = true;
    });
  }
  return 0;
}

int32_t ZRAL_AudioIsPaused(int32_t id, bool* out) {
  if (!out) return Null();
  if (IsInstance(id)) {
    ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(id));
    if (!v) return NoInstance();
    *out = Audio_NoiseIsPaused(v);
    return 0;
  }
  *out = false;
  if (id >= 0)
    ForVoicesOf(uint32_t(id), [out](ZRAL_Voice* v) {
      if (!v->stopping && Audio_NoiseIsPaused(v)) *out = true;
    });
  return 0;
}

int32_t ZRAL_AudioGetIdFromVoice(int32_t instance, uint32_t* out) {
  if (!out) return Null();
  ZRAL_Voice* v = Audio_FindNoiseByInstance(uint32_t(instance));
  if (!v) return NoInstance();
  *out = v->assetId;
  return 0;
}

int32_t ZRAL_AudioGetGain(int32_t id, float* out) {
  if (!out) return Null();
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    if (int32_t r = FindInstance(id, &v, nullptr)) return r;
    *out = v->gain.Get();
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  *out = a->gain.Get();
  return 0;
}

int32_t ZRAL_AudioSetGain(int32_t id, float gain, int32_t ms) {
  // Written as a negated comparison so that NaN, for which every comparison is false, becomes 0
  // along with negative values.
  if (!(gain >= 0)) gain = 0;
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    if (int32_t r = FindInstance(id, &v, nullptr)) return r;
    setGainForNoise(v, gain, ms);
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  a->gain.SetTarget(gain, ms);
  // Only a change with no fade is pushed to the sources here. With any other ms the asset gets its
  // new target and this call leaves the sources alone.
  if (ms == 0)
    ForVoicesOf(uint32_t(id), [](ZRAL_Voice* v) {
      if (!Audio_NoiseIsLive(v)) return;
      zralSourcef(Audio_VoiceSource(v), AL_GAIN, Audio_NoiseGetGain(v));
      ZRAL_CHECK("Setting source gain", "setGainForSoundImmediate");
    });
  return 0;
}

int32_t ZRAL_AudioGetPitch(int32_t id, float* out) {
  if (!out) return Null();
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    if (int32_t r = FindInstance(id, &v, nullptr)) return r;
    *out = v->pitch;
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  *out = a->pitch;
  return 0;
}

int32_t ZRAL_AudioSetPitch(int32_t id, float pitch) {
  // The negated test also catches NaN. OpenAL accepts only pitches above zero, so 0 and negative
  // values are raised to the smallest normal float instead.
  if (!(pitch >= FLT_MIN)) pitch = FLT_MIN;
  // Shared by both branches: one voice for an instance, each matching voice for an asset. The
  // source gets the result of Audio_NoiseGetPitch, not the argument itself, so the new pitch must
  // be stored before this runs. Inactive and stopping voices are skipped.
  auto push = [](ZRAL_Voice* v) {
    if (!v->active || v->stopping) return;
    zralSourcef(Audio_VoiceSource(v), AL_PITCH, Audio_NoiseGetPitch(v));
    ZRAL_CHECK("Setting source pitch", "ZRAL_AudioSetPitch");
  };
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    if (int32_t r = FindInstance(id, &v, nullptr)) return r;
    v->pitch = pitch;
    push(v);
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  a->pitch = pitch;
  ForVoicesOf(uint32_t(id), push);
  return 0;
}

int32_t ZRAL_AudioGetListenerMask(int32_t id, uint32_t* out) {
  if (!out) return Null();
  if (!IsInstance(id)) return 0;
  ZRAL_Voice* v;
  if (int32_t r = FindInstance(id, &v, nullptr)) return r;
  *out = v->listenerMask;
  return 0;
}

int32_t ZRAL_AudioSetListenerMask(int32_t id, uint32_t mask) {
  if (!IsInstance(id)) return NoInstance();
  ZRAL_Voice* v;
  if (int32_t r = FindInstance(id, &v, nullptr)) return r;
  v->listenerMask = mask;
  zralSourceListenerMask(Audio_VoiceSource(v), mask);
  ZRAL_CHECK("Setting source listener mask", "ZRAL_AudioSetListenerMask");
  return 0;
}

int32_t ZRAL_AudioGetPlaybackPosition(int32_t id, float* out) {
  if (!out) return Null();
  if (id < 0) return NoInstance();
  ZRAL_Voice* v = nullptr;
  // A queue has no position of its own, so its current voice is asked instead. A queue with no
  // such voice gives the missing instance error.
  if (IsQueueId(id)) {
    v = QueueVoice(uint32_t(id));
    if (!v) return NoInstance();
  } else if (!IsInstance(id)) {
    ZRAL_AudioAsset* a = Audio_GetAsset(id);
    if (!a) return NoAsset();
    *out = a->startPosition;
    return 0;
  } else {
    ZRAL_AudioAsset* a;
    if (int32_t r = FindInstance(id, &v, &a)) return r;
  }
  uint32_t s = Audio_VoiceSource(v);
  // A pending source has not begun to play, so the offset it is due to start from is reported in
  // place of AL_SEC_OFFSET.
  if (Audio_NoiseSourceState(v) == AL_PENDING) {
    *out = Audio_NoiseGetStartOffset(v);
    return 0;
  }
  float seconds = 0;
  zralGetSourcef(s, AL_SEC_OFFSET, &seconds);
  ZRAL_CHECK("Getting source offset", "ZRAL_AudioGetPlaybackPosition");
  *out = seconds;
  return 0;
}

int32_t ZRAL_AudioSetPlaybackPosition(int32_t id, float seconds) {
  if (!(seconds >= 0)) seconds = 0;
  if (IsQueueId(id)) return SetError(5, "Audio queues do not support seek operations\n");
  if (!IsInstance(id)) {
    ZRAL_AudioAsset* a = Audio_GetAsset(id);
    if (!a) return NoAsset();
    // The end itself is refused: with a duration of 2.0, a position of 1.99 is stored and 2.0 is
    // an error. The stored value is a start position for the asset; voices that are already
    // playing are not moved.
    if (!(double(seconds) < a->duration))
      return SetError(7, "Audio playback position cannot be greater than its duration\n");
    a->startPosition = seconds;
    return 0;
  }
  ZRAL_Voice* v;
  ZRAL_AudioAsset* a;
  if (int32_t r = FindInstance(id, &v, &a)) return r;
  uint32_t s = Audio_VoiceSource(v);
  // For a voice still waiting to start, the offset is changed as well, which is also what
  // ZRAL_AudioGetPlaybackPosition reports while the source is pending.
  if (Audio_NoiseSourceState(v) == AL_PENDING) v->startOffset = seconds;
  // Sound that is decoded as it plays cannot be moved through the source alone, so the seek goes
  // to the decoder as a message addressed by instance id. Other sounds are moved directly on their
  // source.
  if (Audio_IsAssetCompressed(a)) {
    DecoderMessage m{};
    m.kind = 3;
    m.payload.seconds = seconds;
    if (g_engineState) g_engineState->manager->PostMessage(v->instanceId, m);
  } else {
    zralSourcef(s, AL_SEC_OFFSET, seconds);
    ZRAL_CHECK("Setting source offset", "ZRAL_AudioSetPlaybackPosition");
  }
  return 0;
}

namespace {
// A loop point of a voice, or of the asset when the id names one.
int32_t GetLoopPoint(int32_t id, double* out, double ZRAL_Voice::*voicePoint, double ZRAL_AudioAsset::*assetPoint) {
  if (!out) return Null();
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    if (int32_t r = FindInstance(id, &v, nullptr)) return r;
    *out = v->*voicePoint;
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  *out = a->*assetPoint;
  return 0;
}
}  // namespace

int32_t ZRAL_AudioGetLoopStart(int32_t id, double* out) {
  return GetLoopPoint(id, out, &ZRAL_Voice::loopStart, &ZRAL_AudioAsset::loopStart);
}

int32_t ZRAL_AudioGetLoopEnd(int32_t id, double* out) {
  return GetLoopPoint(id, out, &ZRAL_Voice::loopEnd, &ZRAL_AudioAsset::loopEnd);
}

// The loop flag is read and set per voice only, so an asset id is refused here and in
// ZRAL_AudioSetLoopState.
int32_t ZRAL_AudioGetLoopState(int32_t id, bool* out) {
  if (!out) return Null();
  if (!IsInstance(id)) return NoInstance();
  ZRAL_Voice* v;
  if (int32_t r = FindInstance(id, &v, nullptr)) return r;
  *out = v->loop;
  return 0;
}

namespace {
// Serves both ends of the loop, chosen by start. An instance changes only its own voice; an asset
// stores the point and then passes it on to each voice playing it. Queues are refused in both
// cases.
int32_t SetLoopPoint(int32_t id, double seconds, bool start) {
  if (IsInstance(id)) {
    ZRAL_Voice* v;
    ZRAL_AudioAsset* a;
    if (int32_t r = FindInstance(id, &v, &a)) return r;
    if (a->isQueue) return SetError(5, "Audio queues do not support looping operations\n");
    start ? SetLoopStart(v, seconds) : SetLoopEnd(v, seconds);
    return 0;
  }
  ZRAL_AudioAsset* a = Audio_GetAsset(id);
  if (!a) return NoAsset();
  if (a->isQueue) return SetError(5, "Audio queues do not support looping operations\n");
  if (a->duration <= 0) return SetError(1, "Audio asset did not have a valid duration\n");
  start ? Audio_SetAssetLoopStart(a, seconds) : Audio_SetAssetLoopEnd(a, seconds);
  // The point is read back from the asset instead of reusing seconds, so the voices receive
  // exactly what the asset's setter stored.
  double value = start ? a->loopStart : a->loopEnd;
  ForVoicesOf(uint32_t(id), [&](ZRAL_Voice* v) { start ? SetLoopStart(v, value) : SetLoopEnd(v, value); });
  return 0;
}
}  // namespace

int32_t ZRAL_AudioSetLoopStart(int32_t id, double s) { return SetLoopPoint(id, s, true); }
int32_t ZRAL_AudioSetLoopEnd(int32_t id, double s) { return SetLoopPoint(id, s, false); }

int32_t ZRAL_AudioSetLoopState(int32_t id, bool loop) {
  if (!IsInstance(id)) return NoInstance();
  ZRAL_Voice* v;
  ZRAL_AudioAsset* a;
  if (int32_t r = FindInstance(id, &v, &a)) return r;
  if (a->isQueue) return SetError(5, "Audio queues do not support looping operations\n");
  SetLoopState(v, loop);
  return 0;
}

// ---------------------------------------------------------------------------
// Buffer sounds, play queues and streams.
namespace {
// The lowest empty slot is filled before the table grows, and callers build ids as base plus slot.
// Ids are therefore reused: with slots 0, 1 and 2 taken, freeing 1 makes the next asset take 1
// again. Anything that still holds the old id would then reach the new asset, so voices are
// stopped before a slot is emptied.
size_t TakeSlot(std::vector<ZRAL_AudioAsset*>& table, ZRAL_AudioAsset* a) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = a;
      return i;
    }
  table.push_back(a);
  return table.size() - 1;
}
}  // namespace

int32_t ZRAL_BufferSoundCreate(const void* data, uint32_t engineBuffer, uint32_t bytesPerSample, uint32_t rate,
                               uint32_t offset, uint32_t length, uint32_t channelCode, uint32_t* outId) {
  if (!outId) return Null();
  auto* a = new ZRAL_AudioAsset;
  // The slot is taken before any buffer exists because the id depends on it. Each failure path
  // below must therefore delete the asset and set the slot back to null, or the table would keep a
  // dangling pointer.
  size_t slot = TakeSlot(g_bufferSounds, a);
  uint32_t id = ZRAL_BUFFER_SOUND_BASE + uint32_t(slot);
  a->id = id;
  uint32_t name = 0;
  zralGenBuffers(1, &name);
  if (ZRAL_CHECK("Generating buffer", "ZRAL_BufferSoundCreate") != 0 || name == 0) {
    delete a;
    g_bufferSounds[slot] = nullptr;
    return SetError(1, "Failed to generate an audio buffer for a buffer sound\n");
  }
  // A sample size of 1 means 8-bit and any other value is handled as 16-bit. Likewise only channel
  // code 1 means stereo; other codes give mono.
  bool eight = bytesPerSample == 1;
  bool stereo = channelCode == 1;
  uint32_t format = eight ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8) : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
  zralBufferData(name, format, static_cast<const uint8_t*>(data) + offset, int32_t(length), rate);
  if (ZRAL_CHECK("Buffering data", "ZRAL_BufferSoundCreate") != 0 || !data || rate == 0) {
    zralDeleteBuffers(1, &name);
    delete a;
    g_bufferSounds[slot] = nullptr;
    return SetError(1, "Failed to buffer the given data\n");
  }
  a->bufferName = name;
  a->channelCount = stereo ? 2 : 1;
  uint32_t bytes = eight ? 1 : 2;
  // Whole sample frames are counted first, in integers, and then divided by the rate. For 16-bit
  // stereo, 88200 bytes at 4 bytes a frame are 22050 frames, which last 0.5 seconds at 44100 Hz; a
  // trailing partial frame is not counted.
  a->duration = double(length / (bytes * a->channelCount)) / rate;
  a->engineBufferIndex = engineBuffer;
  a->name = "buffer sound: " + std::to_string(id);
  *outId = id;
  return 0;
}

int32_t ZRAL_BufferSoundFree(int32_t id, uint32_t* outEngineBuffer) {
  if (!outEngineBuffer) return Null();
  int64_t slot = int64_t(id) - ZRAL_BUFFER_SOUND_BASE;
  if (slot < 0 || slot >= int64_t(g_bufferSounds.size()) || !g_bufferSounds[slot])
    return SetError(5, "Index did not map to an existing buffer sound\n");
  // Voices must let go of the buffer first, as OpenAL refuses to delete one that is still attached
  // to a source. The engine's buffer index is also copied out before the asset is deleted.
  ForVoicesOf(uint32_t(id), [](ZRAL_Voice* v) { Audio_StopSoundNoise(v, true); });
  ZRAL_AudioAsset* a = g_bufferSounds[slot];
  *outEngineBuffer = a->engineBufferIndex;
  FreeALBuffer(a);
  delete a;
  g_bufferSounds[slot] = nullptr;
  return 0;
}

// Creating a queue reserves no voice and generates no buffer. It records the sample format that
// ZRAL_QueueBuffer applies to each block, and the voice is taken when the first block arrives.
int32_t ZRAL_QueueCreate(uint32_t bytesPerSample, uint32_t rate, uint32_t channelCode, bool report, uint32_t* outId) {
  if (!outId) return Null();
  auto* a = new ZRAL_AudioAsset;
  size_t slot = TakeSlot(g_queues, a);
  a->id = ZRAL_QUEUE_BASE + uint32_t(slot);
  a->bufferName = 0xFFFFFFFFu;
  a->channelCount = 1;
  a->sampleRate = rate;
  a->queueBytesPerSample = bytesPerSample;
  a->queueChannelCode = channelCode;
  a->isQueue = 1;
  a->queueReportsBuffers = report;
  ZRAL_LOG(5, "create queue %d\n", int(a->id));
  *outId = a->id;
  return 0;
}

int32_t ZRAL_QueueBuffer(int32_t queueId, const void* data, uint32_t engineBuffer, uint32_t offset, uint32_t length,
                         uint32_t* outInstance) {
  if (!outInstance) return Null();
  int64_t slot = int64_t(queueId) - ZRAL_QUEUE_BASE;
  if (slot < 0 || slot >= int64_t(g_queues.size()) || !g_queues[slot])
    return SetError(5, "Index did not map to an existing audio queue\n");
  ZRAL_AudioAsset* q = g_queues[slot];
  uint32_t soundId = 0;
  // Each block becomes a buffer sound with its own id and slot. Whatever goes wrong inside, the
  // caller of this function sees code 1.
  if (ZRAL_BufferSoundCreate(data, engineBuffer, q->queueBytesPerSample, q->sampleRate, offset, length,
                             q->queueChannelCode, &soundId) != 0)
    return SetError(1, "Failed to create a buffer sound from a given buffer\n");
  ZRAL_AudioAsset* sound = Audio_GetAsset(soundId);
  // The remembered voice is used again only while it still belongs to this queue. Once it is
  // stopping or has been given to another asset, blocks added to it would be lost or play in the
  // wrong place, so a new voice is reserved.
  if (!q->queueVoice || q->queueVoice->stopping || q->queueVoice->assetId != q->id) {
    ZRAL_SoundPlayParams p;
    p.Init(q->id, 10.0, false);
    ZRAL_Voice* v = Audio_GetSoundSourceToPlay(q->id, p.priority);
    if (!v) return SetError(1, "Failed to reserve a voice for an audio queue\n");
    Audio_InitNoise(v, p);
    q->queueVoice = v;
  }
  uint32_t s = Audio_VoiceSource(q->queueVoice);
  if (!q->queueVoice->active) {
    // A queue that ran dry left its source undetermined: blocks queued now must
    // still play one after another and be reported when played or freed.
    zralSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    ZRAL_CHECK("Setting source type", "ZRAL_QueueBuffer");
    zralSourcei(s, AL_BUFFER_NOTIFY, 1);
    ZRAL_CHECK("Setting buffer notifications", "ZRAL_QueueBuffer");
  }
  zralSourceQueueBuffers(s, 1, &sound->bufferName);
  ZRAL_CHECK("Queueing source buffer", "ZRAL_QueueBuffer");
  // A looping source would repeat its whole queue and never count a block as processed, so looping
  // is switched off each time a block is added.
  zralSourcei(s, AL_LOOPING, 0);
  ZRAL_CHECK("Setting source loop state", "ZRAL_QueueBuffer");
  *outInstance = q->queueVoice->instanceId;
  return 0;
}

int32_t ZRAL_QueueFree(int32_t queueId) {
  int64_t slot = int64_t(queueId) - ZRAL_QUEUE_BASE;
  if (slot < 0 || slot >= int64_t(g_queues.size()) || !g_queues[slot])
    return SetError(5, "Index did not map to an existing audio queue\n");
  ZRAL_AudioAsset* q = g_queues[slot];
  if (ZRAL_Voice* v = q->queueVoice) {
    uint32_t s = Audio_VoiceSource(v);
    // Stopping a source that has never played does nothing in OpenAL, and its blocks would stay
    // unprocessed. Playing it first makes the stop mark them all as processed, so that they can be
    // collected below.
    zralSourcePlay(s);
    ZRAL_CHECK("Playing source", "ZRAL_QueueFree");
    zralSourceStop(s);
    ZRAL_CHECK("Stopping source", "ZRAL_QueueFree");
    // The events are gathered while the voice and the queue id are still valid, before the voice
    // is stopped and the queue deleted.
    Audio_CollectQueueEvents(v, q->id, true);
    Audio_StopSoundNoise(v, true);
    v->assetId = 0xFFFFFFFFu;  // the voice no longer belongs to the queue
  }
  delete q;
  g_queues[slot] = nullptr;
  return 0;
}

int32_t ZRAL_QueueGetNumBuffers(int32_t queueId, uint32_t* out) {
  if (!out) return Null();
  if (!Audio_GetAsset(queueId)) return SetError(5, "Index did not map to an existing audio queue\n");
  *out = 0;
  // A queue without a usable voice has nothing queued, so the count stays 0 and the call succeeds.
  if (ZRAL_Voice* v = QueueVoice(uint32_t(queueId))) {
    int32_t n = 0;
    zralGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_QUEUED, &n);
    ZRAL_CHECK("Getting source buffers queued", "ZRAL_QueueGetNumBuffers");
    *out = uint32_t(n);
  }
  return 0;
}

int32_t ZRAL_QueueGetNumEvents(uint32_t* out) {
  if (!out) return Null();
  *out = uint32_t(g_queueEvents.size());
  return 0;
}

// The caller must provide room for at least as many entries as ZRAL_QueueGetNumEvents reports,
// since no size is passed in. The list is emptied afterwards, so each event is handed out once.
int32_t ZRAL_QueueGetEvents(ZRAL_QueueEvent* out) {
  if (!out) return Null();
  for (size_t i = 0; i < g_queueEvents.size(); ++i) out[i] = g_queueEvents[i];
  g_queueEvents.clear();
  return 0;
}

int32_t ZRAL_StreamCreate(const char* path, uint32_t* outId) {
  if (!outId || !path) return Null();
  auto* a = new ZRAL_AudioAsset;
  size_t slot = TakeSlot(g_streams, a);
  a->id = ZRAL_STREAM_BASE + uint32_t(slot);
  a->bufferName = 0;
  a->channelCount = 1;
  a->streamed = a->compressed = 1;
  a->name = a->streamPath = path;
  StreamInfo info;
  // A file whose details cannot be read still gives a stream and an id; only the duration is left
  // at its default.
  if (ReadStreamInfoFromFile(path, &info)) a->duration = info.duration;
  *outId = a->id;
  return 0;
}

int32_t ZRAL_StreamFree(int32_t id) {
  int64_t slot = int64_t(id) - ZRAL_STREAM_BASE;
  if (slot < 0 || slot >= int64_t(g_streams.size()) || !g_streams[slot])
    return SetError(5, "Index did not map to an existing audio stream\n");
  // The voices refer to the stream by id, and the id can be given to another stream as soon as the
  // slot is empty, so they are stopped at once and before the asset is deleted.
  ForVoicesOf(uint32_t(id), [](ZRAL_Voice* v) { Audio_StopSoundNoise(v, true); });
  delete g_streams[slot];
  g_streams[slot] = nullptr;
  return 0;
}
