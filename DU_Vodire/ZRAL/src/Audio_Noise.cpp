// Voices: the bounded pool, the choice of a voice for a play (free, new or
// stolen by priority), their set-up, start, stop with fade, pause and resume,
// the combination of asset, voice, emitter and group settings pushed into the
// voice's source, and the loop-point rules.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace zral {

// Turns a play request into a sounding source: parameters are validated, a voice is chosen, its
// fields are filled and written to its source, and the source is started, with a decoder task if
// the sound is compressed. A voice refers to its source by index into the shared name list, so
// voices and names have to be discarded together. The active and stopping flags carry the life of
// a voice: both clear means free, active alone means in use, and both set means fading out. Live
// changes go straight to the source for static sounds and as messages to the decoder for
// compressed ones.
std::vector<ZRAL_Voice*> g_voices;
// Indexed by a voice's sourceIndex; its size also bounds how many voices
// Audio_GetSoundSourceToPlay may create.
std::vector<uint32_t> g_sourceNames;
// Increases by one for each initialised voice, so a reused voice gets a new id and an old handle
// no longer finds it.
uint32_t g_nextInstanceId = ZRAL_INSTANCE_BASE + 1;
int32_t g_falloffModel = 0;
std::vector<ZRAL_QueueEvent> g_queueEvents;
namespace {
// Holds the limit while there is no engine state; once that exists, its voiceCount is the one that
// is read.
uint32_t g_voiceLimit = 128;
}

uint32_t Audio_GetVoiceLimit() { return g_engineState ? uint32_t(g_engineState->voiceCount) : g_voiceLimit; }
// With an engine state this also stops and restarts the decoder threads around a pool resize, so
// tasks still in the workers are lost. Callers stop the voices first.
void Audio_SetVoiceLimit(uint32_t n) {
  g_voiceLimit = n;
  if (g_engineState) g_engineState->SetVoiceCount(n);
}

// Gives 0 for a null voice or an index outside the current names, as after the sources were
// deleted.
uint32_t Audio_VoiceSource(const ZRAL_Voice* v) {
  return (v && v->sourceIndex >= 0 && size_t(v->sourceIndex) < g_sourceNames.size()) ? g_sourceNames[v->sourceIndex]
                                                                                    : 0;
}

void Audio_CreateSources(uint32_t count) {
  // Zeroing first means a failed generation leaves 0 entries rather than stale names.
  g_sourceNames.assign(count, 0);
  if (count) zralGenSources(int32_t(count), g_sourceNames.data());
  ZRAL_CHECK("Generating sources", "Audio_CreateSources");
}

void Audio_DeleteSources(const char* function) {
  if (!g_sourceNames.empty()) zralDeleteSources(int32_t(g_sourceNames.size()), g_sourceNames.data());
  ZRAL_CHECK("Deleting sources", function);
  g_sourceNames.clear();
}

// Index 0 maps to 0, and 1 to 8 map to consecutive values: 1 gives AL_INVERSE_DISTANCE and 3 gives
// AL_INVERSE_DISTANCE + 2. Anything else is logged and gives 0xFFFFFFFF.
uint32_t Audio_MapFalloffModel(int32_t index) {
  if (index == 0) return 0;
  if (index >= 1 && index <= 8) return AL_INVERSE_DISTANCE + uint32_t(index - 1);
  ZRAL_LOG(2, "Audio falloff is an unknown model\n");
  return 0xFFFFFFFFu;
}

// Resets the whole struct before setting these fields, so nothing from an earlier use of the same
// object carries over.
void ZRAL_SoundPlayParams::Init(uint32_t id, double prio, bool lp) {
  *this = ZRAL_SoundPlayParams{};
  assetId = id;
  asset = Audio_GetAsset(id);
  priority = float(prio);
  loop = lp;
}

void ZRAL_SoundPlayParams::FromPlayParams(const ZRAL_PlayParams& p) {
  *this = ZRAL_SoundPlayParams{};
  kind = p.kind;
  x = float(p.x), y = float(p.y), z = float(p.z);
  referenceDistance = float(p.referenceDistance);
  maxDistance = float(p.maxDistance);
  falloffFactor = float(p.falloffFactor);
  assetId = uint32_t(p.soundId);
  // A negative id leaves the asset null, which Audio_ValidatePlayParams later rejects.
  asset = p.soundId >= 0 ? Audio_GetAsset(p.soundId) : nullptr;
  emitterIndex = p.emitterIndex;
  emitter = Audio_GetActiveEmitter(p.emitterIndex);
  priority = float(p.priority);
  loop = p.loop;
  gain = float(p.gain);
  offset = float(p.offset);
  pitch = float(p.pitch);
  // An explicit mask wins, then the emitter's mask, then 1.
  listenerMask = p.hasListenerMask ? p.listenerMask : emitter ? emitter->listenerMask : 1;
}

// ---------------------------------------------------------------------------
uint32_t Audio_NoiseSourceState(const ZRAL_Voice* v) {
  // Preset so that a query which writes nothing reads as not playing.
  int32_t state = AL_INITIAL;
  zralGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
  ZRAL_CHECK("Getting source state", "Audio_NoiseSourceState");
  return uint32_t(state);
}

// Paused and pending sources count as playing, so this answers whether the voice is still occupied
// rather than whether it can be heard.
bool Audio_NoiseIsPlaying(const ZRAL_Voice* v) {
  if (!v || !v->active) return false;
  uint32_t s = Audio_NoiseSourceState(v);
  return s == AL_PLAYING || s == AL_PAUSED || s == AL_PENDING;
}

bool Audio_NoiseIsPaused(const ZRAL_Voice* v) {
  if (!v || !v->active) return false;
  uint32_t s = Audio_NoiseSourceState(v);
  if (s == AL_PAUSED) return true;
  if (s != AL_PENDING) return false;
  // A pending source has a state change waiting, so the state it is heading for decides the
  // answer.
  int32_t pending = 0;
  zralGetSourcei(Audio_VoiceSource(v), AL_PENDING_STATE, &pending);
  ZRAL_CHECK("Getting source pending state", "Audio_NoiseIsPaused");
  return uint32_t(pending) == AL_PAUSED;
}

ZRAL_Voice* Audio_FindNoiseByInstance(uint32_t id) {
  for (ZRAL_Voice* v : g_voices)
    if (v->active && !v->stopping && v->instanceId == id) return v;
  return nullptr;
}

// Unlike the lookup by instance, this one ignores the active flag. An ended voice keeps its asset
// id, so a queue finds its old voice, and the buffers still on it, again.
ZRAL_Voice* Audio_FindNoiseByAsset(uint32_t assetId) {
  for (ZRAL_Voice* v : g_voices)
    if (!v->stopping && v->assetId == assetId) return v;
  return nullptr;
}

// Multiplies voice, asset, emitter and group gain, with a missing one counting as 1. Voice 0.5,
// asset 0.8, no emitter and group 0.5 give 0.2.
float Audio_NoiseGetGain(const ZRAL_Voice* v) {
  ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
  float g = v->gain.Get() * (a ? a->gain.Get() : 1.0f) * (v->emitter ? v->emitter->gain : 1.0f);
  if (a)
    if (ZRAL_AudioGroup* grp = Groups_Find(a->audioGroup)) g *= grp->gain.Get();
  return g;
}

// The product of asset, voice and emitter pitch is clipped to 1/256 at the bottom and to 4 or 256
// at the top. Asset 3 times voice 2 is 6, which an uncompressed sound keeps and a compressed one
// has cut to 4.
float Audio_NoiseGetPitch(const ZRAL_Voice* v) {
  ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
  float p = (a ? a->pitch : 1.0f) * v->pitch * (v->emitter ? v->emitter->pitch : 1.0f);
  float hi = v->compressed ? 4.0f : 256.0f;
  float r = std::min(hi, std::max(0.00390625f, p));
  if (r != p) {
    ZRAL_LOG(3, "Warning: Source pitch was clipped to %f\n", double(r));
    if (v->compressed && r == 4.0f)
      ZRAL_LOG(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
  }
  return r;
}

float Audio_NoiseGetStartOffset(const ZRAL_Voice* v) {
  // -1 marks an offset that was not given; the asset's own start position then applies, or 0
  // without an asset.
  if (v->startOffset != -1.0f) return v->startOffset;
  ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
  return a ? a->startPosition : 0.0f;
}

AudioBus* Audio_NoiseGetBus(const ZRAL_Voice* v) {
  if (v->emitter && v->emitter->bus) return v->emitter->bus;
  return g_busManager ? g_busManager->GetMainBus() : nullptr;
}

// Gate for the loop setters and immediate gain changes, so a fading or ended voice is left as it
// is.
bool Audio_NoiseIsLive(const ZRAL_Voice* v) { return v && v->active && !v->stopping && v->sourceIndex >= 0; }

// A loopEnd of 0 means none was set, so the loop runs to the end of the asset.
double Audio_NoiseGetEffectiveLoopEnd(const ZRAL_Voice* v) {
  if (!Audio_NoiseIsLive(v)) return 0;
  if (v->loopEnd > 0) return v->loopEnd;
  ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
  return a ? a->duration : 0;
}

// A negative duration means the length is not known yet; the result is then 0 even if a loop end
// was stored.
double Audio_GetAssetEffectiveLoopEnd(const ZRAL_AudioAsset* a) {
  if (a->duration < 0) return 0;
  return a->loopEnd > 0 ? a->loopEnd : a->duration;
}

namespace {

// The payload holds either a flag, for kind 0, or seconds, for the other kinds. Without an engine
// state there is no decoder and the message is dropped.
void SendTask(const ZRAL_Voice* v, uint32_t kind, double seconds, uint8_t flag) {
  if (!g_engineState) return;
  DecoderMessage m{};
  m.kind = kind;
  if (kind == 0) m.payload.flag = flag;
  else m.payload.seconds = seconds;
  g_engineState->manager->PostMessage(v->instanceId, m);
}

// Keeps the start within 0 and end: with an end of 3, a start of 5 becomes 3 and -1 becomes 0.
double ClipLoopStart(double s, double end) {
  if (s < 0) {
    ZRAL_LOG(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, s);
    return 0;
  }
  if (s > end) {
    ZRAL_LOG(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", s, end,
             end);
    return end;
  }
  return s;
}

double ClipLoopEnd(double s, double currentStart, double duration) {
  // An end of 0 means "play to the end", so it must pass whatever the current start is. With a
  // start of 2, an end of 1 is raised to 2, but 0 stays 0.
  double start = s > 0 ? currentStart : 0;
  if (s < start) {
    ZRAL_LOG(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", s, start,
             start);
    return start;
  }
  if (s > duration) {
    ZRAL_LOG(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", s, duration);
    return duration;
  }
  return s;
}

}  // namespace

// The clipped value is stored in the voice first, because SetLoopEnd later checks against it.
void SetLoopStart(ZRAL_Voice* v, double s) {
  if (!Audio_NoiseIsLive(v)) return;
  v->loopStart = ClipLoopStart(s, Audio_NoiseGetEffectiveLoopEnd(v));
  // The source of a compressed sound just plays blocks in order, so its loop points belong to the
  // decoder task.
  if (v->compressed) return SendTask(v, 1, v->loopStart, 0);
  zralSourced(Audio_VoiceSource(v), AL_LOOP_START, v->loopStart);
  ZRAL_CHECK("Setting source loop start", "SetLoopStart");
}

void SetLoopEnd(ZRAL_Voice* v, double s) {
  if (!Audio_NoiseIsLive(v)) return;
  ZRAL_AudioAsset* a = Audio_GetAsset(v->assetId);
  v->loopEnd = ClipLoopEnd(s, v->loopStart, a ? a->duration : 0);
  if (v->compressed) return SendTask(v, 2, v->loopEnd, 0);
  zralSourced(Audio_VoiceSource(v), AL_LOOP_END, v->loopEnd);
  ZRAL_CHECK("Setting source loop end", "SetLoopEnd");
}

void SetLoopState(ZRAL_Voice* v, bool loop) {
  if (!Audio_NoiseIsLive(v)) return;
  v->loop = loop;
  if (v->compressed) return SendTask(v, 0, 0, loop);
  zralSourcei(Audio_VoiceSource(v), AL_LOOPING, loop ? 1 : 0);
  ZRAL_CHECK("Setting source loop state", "SetLoopState");
}

void Audio_SetAssetLoopStart(ZRAL_AudioAsset* a, double s) {
  a->loopStart = ClipLoopStart(s, Audio_GetAssetEffectiveLoopEnd(a));
}

// While the duration is unknown it counts as 0, so a positive end is clipped to 0, the value for
// no loop end.
void Audio_SetAssetLoopEnd(ZRAL_AudioAsset* a, double s) {
  double duration = a->duration;
  if (duration < 0) {
    ZRAL_LOG(3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
    duration = 0;
  }
  a->loopEnd = ClipLoopEnd(s, a->loopStart, duration);
}

// Sources are reused between sounds, so settings left by the previous sound have to be overwritten
// here. The voice's fields must be filled beforehand, since gain, pitch, bus and start offset are
// computed from them, and p.asset must not be null.
void ConfigureSource(ZRAL_Voice* v, const ZRAL_SoundPlayParams& p) {
  uint32_t s = Audio_VoiceSource(v);
  ZRAL_AudioAsset* a = p.asset;
  const char* fn = "ConfigureSource";
  uint8_t notify = 0;
  if (a->isQueue) {
    zralSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    ZRAL_CHECK("Setting source type", fn);
    notify = 1;
  } else if (Audio_IsAssetCompressed(a)) {
    zralSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    ZRAL_CHECK("Setting source type", fn);
    // Looping stays off at the source even if p.loop is set: the decoder task repeats the data,
    // and source looping would act on single blocks.
    zralSourcei(s, AL_LOOPING, 0);
    ZRAL_CHECK("Setting source loop state", fn);
    zralSourcei(s, AL_BUFFER, 0);
    ZRAL_CHECK("Setting source buffer", fn);
  } else {
    zralSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STATIC));
    ZRAL_CHECK("Setting source type", fn);
    // An asset without a buffer is marked by 0xFFFFFFFF; it is passed on as 0, which detaches the
    // previous buffer.
    zralSourcei(s, AL_BUFFER, a->bufferName == 0xFFFFFFFFu ? 0 : int32_t(a->bufferName));
    ZRAL_CHECK("Setting source buffer", fn);
    // Comes after the buffer is attached, because an offset in seconds refers to the attached
    // data.
    zralSourcef(s, AL_SEC_OFFSET, Audio_NoiseGetStartOffset(v));
    ZRAL_CHECK("Setting source offset", fn);
    zralSourcei(s, AL_LOOPING, p.loop ? 1 : 0);
    ZRAL_CHECK("Setting source loop state", fn);
    zralSourced(s, AL_LOOP_START, v->loopStart);
    ZRAL_CHECK("Setting source loop start", fn);
    zralSourced(s, AL_LOOP_END, v->loopEnd);
    ZRAL_CHECK("Setting source loop end", fn);
  }
  zralSourcei(s, AL_BUFFER_NOTIFY, notify);
  ZRAL_CHECK("Setting buffer notifications", fn);
  zralSourcef(s, AL_GAIN, Audio_NoiseGetGain(v));
  ZRAL_CHECK("Setting source gain", fn);
  zralSourcef(s, AL_PITCH, Audio_NoiseGetPitch(v));
  ZRAL_CHECK("Setting source pitch", fn);
  zralSourcep(s, AL_SOURCE_BUS, Audio_NoiseGetBus(v));
  ZRAL_CHECK("Setting source bus", fn);
  ALCcontext::SetPlayListenerMask(v->listenerMask);
  uint32_t model = Audio_MapFalloffModel(g_falloffModel);
  switch (p.kind) {
    case 0:
      // A sound without a position is placed at 0,0,0 relative to the listener, so it follows the
      // listener at distance zero.
      zralSourcef(s, AL_MAX_DISTANCE, 100000.0f);
      ZRAL_CHECK("Setting source max distance", fn);
      zralSourcei(s, AL_SOURCE_RELATIVE, 1);
      ZRAL_CHECK("Setting source relativity", fn);
      zralSource3f(s, AL_POSITION, 0, 0, 0);
      zralSource3f(s, AL_VELOCITY, 0, 0, 0);
      break;
    case 1:
      zralSourcef(s, AL_MAX_DISTANCE, p.maxDistance);
      ZRAL_CHECK("Setting source max distance", fn);
      zralSource3f(s, AL_POSITION, p.x, p.y, p.z);
      zralSourcef(s, AL_REFERENCE_DISTANCE, p.referenceDistance);
      zralSourcef(s, AL_ROLLOFF_FACTOR, p.falloffFactor);
      zralSourcei(s, AL_SOURCE_RELATIVE, 0);
      zralSource3f(s, AL_VELOCITY, 0, 0, 0);
      // Set per source from the stored engine index, so a later change of model reaches sounds as
      // they are started.
      zralSourcei(s, AL_DISTANCE_MODEL, int32_t(model));
      ZRAL_CHECK("Setting source distance model", fn);
      break;
    case 2:
      if (ZRAL_Emitter* e = p.emitter) {
        zralSourcef(s, AL_MAX_DISTANCE, e->maxDistance);
        zralSource3f(s, AL_POSITION, e->position[0], e->position[1], e->position[2]);
        zralSource3f(s, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
        zralSourcef(s, AL_REFERENCE_DISTANCE, e->referenceDistance);
        zralSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
        zralSourcei(s, AL_SOURCE_RELATIVE, 0);
        zralSourcei(s, AL_DISTANCE_MODEL, int32_t(model));
        ZRAL_CHECK("Setting source distance model", fn);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
ZRAL_Voice* Audio_GetSoundSourceToPlay(uint32_t assetId, float priority) {
  ZRAL_AudioAsset* a = Audio_GetAsset(assetId);
  if (!a) return nullptr;
  bool newCompressed = Audio_IsAssetCompressed(a);
  if (a->isQueue) {
    // A queue goes back to its own voice because its buffers are queued on that voice's source; a
    // second voice would have none of them.
    if (ZRAL_Voice* v = Audio_FindNoiseByAsset(assetId)) {
      if (Audio_NoiseIsPlaying(v)) {
        ZRAL_LOG(3, "Warning: Can only play one instance of each audio queue.\n");
        return nullptr;
      }
      return v;
    }
  }
  for (ZRAL_Voice* v : g_voices) {
    // An idle voice that last served a queue may still have buffers waiting on its source. It is
    // passed over until they are gone, so another sound does not take the source from under them.
    if (v->assetId >= ZRAL_QUEUE_BASE && v->assetId < ZRAL_STREAM_BASE) {
      int32_t queued = 0;
      zralGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_QUEUED, &queued);
      if (ZRAL_CHECK("Getting buffers queued", "Audio_GetSoundSourceToPlay") != 0) queued = 0;
      if (queued > 0) continue;
    }
    if (!v->active && !v->stopping) return v;
  }
  if (g_voices.size() < Audio_GetVoiceLimit() && g_voices.size() < g_sourceNames.size()) {
    auto* v = new ZRAL_Voice;
    // The new voice takes the next unused source: with 5 voices it gets index 5, which the size
    // check above keeps within the name list.
    v->sourceIndex = int32_t(g_voices.size());
    g_voices.push_back(v);
    return v;
  }
  float best = priority;
  ZRAL_Voice* choice = nullptr;
  for (ZRAL_Voice* v : g_voices) {
    // The comparison is strict, so equal priority does not steal, and best falls as the loop runs,
    // so the lowest is taken. A request at 4 against voices at 5, 2 and 3 takes the one at 2. A
    // compressed voice gives way just to another compressed sound.
    if (v->priority < best && (!v->compressed || newCompressed)) {
      best = v->priority;
      choice = v;
    }
  }
  // The stop is immediate because the source is set up for the new sound straight after this call.
  if (choice) Audio_StopSoundNoise(choice, true);
  return choice;
}

// Returns true when the sound must not be played. The null asset test comes first, since the later
// checks read the asset.
bool Audio_ValidatePlayParams(const ZRAL_SoundPlayParams& p) {
  if (!p.asset) return true;
  if (!Groups_IsLoaded(p.asset->audioGroup)) {
    ZRAL_LOG(2, "Error: Audio group for %s (%d) is not loaded\n", p.asset->name.c_str(), int(p.asset->audioGroup));
    return true;
  }
  if (p.kind == 2) {
    if (p.emitterIndex < 0 || size_t(p.emitterIndex) >= g_emitters.size()) {
      ZRAL_LOG(2, "Error: No emitter found for index %d\n", int(p.emitterIndex));
      return true;
    }
    if (!g_emitters[p.emitterIndex]->inUse) {
      ZRAL_LOG(2, "Error: Emitter %d is inactive\n", int(p.emitterIndex));
      return true;
    }
  }
  return false;
}

// Fills the voice before ConfigureSource reads it. The active flag is left to
// Audio_StartSoundNoise, so a sound that fails to start does not occupy the voice.
void Audio_InitNoise(ZRAL_Voice* v, const ZRAL_SoundPlayParams& p) {
  v->stopping = 0;
  v->instanceId = g_nextInstanceId++;
  v->assetId = p.assetId;
  v->priority = p.priority;
  // A queue has no fixed end to jump back from, so a loop request is dropped for it.
  v->loop = p.loop && !p.asset->isQueue;
  v->gain.SetTarget(p.gain, 0);
  v->startOffset = p.offset;
  v->pitch = p.pitch;
  v->listenerMask = p.listenerMask;
  v->emitter = p.kind == 2 ? p.emitter : nullptr;
  v->loopStart = p.asset->loopStart;
  v->loopEnd = p.asset->loopEnd;
  v->compressed = Audio_IsAssetCompressed(p.asset) && !p.asset->isQueue;
  // Linked before the start, so a failed start has to undo it, which Audio_StartSoundNoise does.
  if (v->emitter) v->emitter->AddVoice(v);
  ConfigureSource(v, p);
}

bool Audio_StartSoundNoise(ZRAL_AudioAsset* a, ZRAL_Voice* v) {
  uint32_t s = Audio_VoiceSource(v);
  bool started = false;
  if (a->isQueue) {
    ALCcontext::SetPlayListenerMask(v->listenerMask);
    zralSourcePlay(s);
    ZRAL_CHECK("Playing source", "Audio_StartSoundNoise");
    started = true;
  } else if (Audio_IsAssetCompressed(a)) {
    if (g_engineState) {
      // The task's constructor attaches the buffer queue to the source, so it has to be built
      // before the source is played.
      g_engineState->manager->AddTask(DecodingTask(a, v));
      zralSourcePlay(s);
      ZRAL_CHECK("Playing source", "Audio_StartSoundNoise");
      started = true;
    }
  } else if (a->bufferName != 0 && a->bufferName != 0xFFFFFFFFu) {
    zralBufferSetName(a->bufferName, a->name.c_str());
    ZRAL_CHECK("Setting source buffer name", "Audio_StartSoundNoise");
    zralSourcePlay(s);
    ZRAL_CHECK("Playing source", "Audio_StartSoundNoise");
    started = true;
  }
  if (started) {
    v->compressed = Audio_IsAssetCompressed(a) && !a->isQueue;
    v->active = 1;
    return true;
  }
  // Undoes the link made in Audio_InitNoise, or the emitter would go on holding a voice that other
  // sounds may take.
  if (v->emitter) v->emitter->RemoveVoice(v);
  return false;
}

// Returns the new instance id, or -1 if the request is invalid, no voice is available or the start
// fails.
int32_t Audio_PlaySoundNoise(ZRAL_SoundPlayParams& p) {
  if (Audio_ValidatePlayParams(p)) return -1;
  ZRAL_Voice* v = Audio_GetSoundSourceToPlay(p.assetId, p.priority);
  if (!v) return -1;
  Audio_InitNoise(v, p);
  if (!Audio_StartSoundNoise(p.asset, v)) return -1;
  // Queues are left out of the end records; their progress is reported through the queue events
  // instead.
  if (!p.asset->isQueue && g_playbackEnd) g_playbackEnd->Post(v->sourceIndex, v->instanceId, v->assetId);
  return int32_t(v->instanceId);
}

// Asset and instance ids stay in place; lookups by instance skip the voice because active is 0.
void Audio_ReleaseNoise(ZRAL_Voice* v) {
  v->active = 0;
  v->stopping = 0;
  if (v->emitter) v->emitter->RemoveVoice(v);
}

// An immediate stop frees the voice at once, while a soft stop may leave it fading until ZRAL_Tick
// sees the source stopped. An inactive voice is ignored unless it belongs to a queue, whose source
// may still hold buffers.
void Audio_StopSoundNoise(ZRAL_Voice* v, bool immediate) {
  if (!v) return;
  bool isQueue = v->assetId >= ZRAL_QUEUE_BASE && v->assetId < ZRAL_STREAM_BASE;
  if (!v->active && !isQueue) return;
  if (!immediate && v->stopping) return;
  // Runs once per sound: an immediate stop that cuts a running fade short finds stopping set and
  // does not mark the end or close the decoder a second time.
  if (!v->stopping) {
    if (!isQueue && g_playbackEnd) g_playbackEnd->MarkStopped(v->sourceIndex);
    if (v->compressed) SendTask(v, 4, 0, 0);
  }
  uint32_t s = Audio_VoiceSource(v);
  if (immediate) {
    zralSourceStop(s);
    ZRAL_CHECK("Stopping source", "Audio_StopSoundNoise");
    Audio_ReleaseNoise(v);
    return;
  }
  bool stoppedNow = false;
  // The flag reports a source that had nothing to fade and stopped at once; such a voice can be
  // released here.
  zralSourceFade(s, &stoppedNow);
  ZRAL_CHECK("Fading source", "Audio_StopSoundNoise");
  if (!stoppedNow) {
    v->stopping = 1;
    // The lowest possible priority makes fading voices the first to be stolen.
    v->priority = -FLT_MAX;
  } else {
    Audio_ReleaseNoise(v);
  }
}

void Audio_PauseSoundNoise(ZRAL_Voice* v) {
  if (!v || !v->active || v->stopping) return;
  zralSourcePause(Audio_VoiceSource(v));
  ZRAL_CHECK("Pausing source", "Audio_PauseSoundNoise");
}

// Sets the listener mask again before playing, because the mask is set on the context and another
// sound's play may have changed it since.
void Audio_ResumeSoundNoise(ZRAL_Voice* v) {
  if (!v || !v->active || v->stopping) return;
  ALCcontext::SetPlayListenerMask(v->listenerMask);
  zralSourcePlay(Audio_VoiceSource(v));
  ZRAL_CHECK("Playing source", "Audio_ResumeSoundNoise");
}

// Negative gain is raised to 0. With ms of 0 a live voice's source is updated at once; with a
// longer time the ramp advances in ZRAL_Tick, which also pushes the gain.
void setGainForNoise(ZRAL_Voice* v, float gain, int32_t ms) {
  if (gain < 0) gain = 0;
  v->gain.SetTarget(gain, ms);
  if (ms == 0 && Audio_NoiseIsLive(v)) {
    zralSourcef(Audio_VoiceSource(v), AL_GAIN, Audio_NoiseGetGain(v));
    ZRAL_CHECK("Setting source gain", "setGainForNoiseImmediate");
  }
}

void Audio_FreeNoise(ZRAL_Voice* v) { v->gain.Unlist(); }

// Used-up buffers are taken off the source and their buffer sounds freed even if the queue asks
// for no reports. An event is added just while the queue asset exists and reports buffers.
void Audio_CollectQueueEvents(ZRAL_Voice* v, uint32_t queueId, bool shutdown) {
  std::vector<uint32_t> names;
  zralTakeProcessedBuffers(Audio_VoiceSource(v), &names);
  ZRAL_AudioAsset* queue = Audio_GetAsset(queueId);
  for (uint32_t name : names) {
    // Stays -1 in the event if no buffer sound owns the name or freeing it fails.
    int32_t bufferId = -1;
    for (size_t i = 0; i < g_bufferSounds.size(); ++i) {
      if (g_bufferSounds[i] && g_bufferSounds[i]->bufferName == name) {
        uint32_t engineBuffer = 0;
        if (ZRAL_BufferSoundFree(int32_t(ZRAL_BUFFER_SOUND_BASE + i), &engineBuffer) == 0)
          bufferId = int32_t(engineBuffer);
        break;
      }
    }
    if (queue && queue->isQueue && queue->queueReportsBuffers)
      g_queueEvents.push_back({queueId, bufferId, uint8_t(shutdown)});
  }
}

// Deletes the voices but does not stop their sources, so callers stop them first. Links to
// emitters are cut before the delete, so that no emitter keeps a dangling pointer.
void Voices_Clear() {
  for (ZRAL_Voice* v : g_voices) {
    Audio_FreeNoise(v);
    if (v->emitter) v->emitter->RemoveVoice(v);
    delete v;
  }
  g_voices.clear();
}

}  // namespace zral
