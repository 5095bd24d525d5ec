// Engine start, tick and shutdown, the engine-wide settings and queries.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zral;

namespace {
// Drives the library's global objects: ZRAL_Init builds them around one output device and context,
// ZRAL_Tick carries voice, emitter and decoder state over to the sources, and ZRAL_Quit takes them
// apart. Init has to run before the first play, since voices need source names and decoder tasks
// need the engine state. Failures found by decoder threads are acted on in the tick, so voices are
// not changed from those threads. Null output pointers are refused through one shared error.
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }

// Finds the voice by instance id, since a voice may have been released or reused while the task
// was decoding. If no live voice carries the id, the log line is the only effect. The source is
// stopped before the voice is released, because release makes the voice available to the next
// play.
void HandleFailedDecodingTask(DecodingTask& task) {
  ZRAL_LOG(2, "Error: %s", task.stream ? task.stream->ErrorText().c_str() : "");
  for (ZRAL_Voice* v : g_voices) {
    if (v->active && !v->stopping && v->instanceId == task.instanceId) {
      if (g_playbackEnd) g_playbackEnd->MarkStopped(v->sourceIndex);
      zralSourceStop(Audio_VoiceSource(v));
      ZRAL_CHECK("Stopping source", "HandleFailedDecodingTask");
      Audio_ReleaseNoise(v);
      break;
    }
  }
}
}  // namespace

int32_t ZRAL_Init() {
  // The bus manager exists before the render thread starts, which reads it.
  if (!g_busManager) g_busManager = new AudioBusManager;
  ALCdevice_struct* device = zralcOpenDevice();
  if (device) g_busManager->NotifyDeviceChange(device->sampleRate, uint32_t(device->channelCount));
  ALCcontext* ctx = zralcCreateContext(device);
  zralcMakeContextCurrent(ctx);
  // Comes before the sources are created, because Audio_GetVoiceLimit answers with the engine
  // state's own voice count once that state exists.
  EngineState_Create();
  if (!g_listener) g_listener = new ZRAL_Listener;
  Audio_CreateSources(Audio_GetVoiceLimit());
  zralDistanceModel(AL_INVERSE_DISTANCE);
  ZRAL_CHECK("Setting distance model", "ZRAL_Init");
  *g_listener = ZRAL_Listener{};
  g_listener->Update();
  Groups_InitDefault();
  if (!g_playbackEnd) g_playbackEnd = new PlaybackEndQueue;
  return 0;
}

// Ended voices are released first, failed decodes stop theirs next, and gain ramps advance before
// gains are pushed, so the sources receive this tick's values.
int32_t ZRAL_Tick() {
  ALCcontext* ctx = zralcGetCurrentContext();
  if (Audio_TakeDeviceChange() && ctx && zralcGetContextsDevice(ctx)) {
    zralcCloseDevice(zralcGetContextsDevice(ctx));
    zralcSetContextsDevice(ctx, nullptr);
    ALCdevice_struct* d = zralcOpenDevice();
    zralcSetContextsDevice(ctx, d);
    if (g_busManager) g_busManager->NotifyDeviceChange(d->sampleRate, uint32_t(d->channelCount));
  }
  if (g_playbackEnd) g_playbackEnd->Drain();
  // A fading voice still counts as active, so this is also where it leaves its stopping phase and
  // becomes free.
  for (ZRAL_Voice* v : g_voices)
    if (v->active && Audio_NoiseSourceState(v) == AL_STOPPED) Audio_ReleaseNoise(v);
  if (g_engineState)
    for (SyncGroup* g : g_engineState->syncGroups)
      if (g) g->Update();
  int64_t now = Now();
  int64_t expected = 0;
  // Takes effect just while the stored time is 0, so this line seeds it once and then leaves it
  // alone until ZRAL_Quit sets it back to 0.
  g_lastMixTime.compare_exchange_strong(expected, now);
  g_libraryTickTime.store(now);
  Groups_Update();
  if (g_listener) g_listener->Update();
  if (g_engineState) {
    // Holds the collected tasks until this block ends; their destructors then release the buffer
    // queues, after the failed ones were handled.
    std::vector<DecodingTask> finished;
    g_engineState->manager->CollectFinished(&finished);
    for (DecodingTask& t : finished)
      if (t.state == 4) HandleFailedDecodingTask(t);
  }
  GainRamps_UpdateAll();
  for (ZRAL_Voice* v : g_voices) {
    // Skipping stopping voices keeps this loop from writing a gain over a running fade.
    if (!v->active || v->stopping) continue;
    zralSourcef(Audio_VoiceSource(v), AL_GAIN, Audio_NoiseGetGain(v));
    ZRAL_CHECK("Setting source gain", "ZRAL_Tick");
  }
  for (ZRAL_Emitter* e : g_emitters) {
    if (!e->inUse) continue;
    for (ZRAL_Voice* v : e->voices) {
      if (!v) continue;
      uint32_t s = Audio_VoiceSource(v);
      zralSource3f(s, AL_POSITION, e->position[0], e->position[1], e->position[2]);
      ZRAL_CHECK("Setting source position", "ZRAL_Tick");
      zralSource3f(s, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
      ZRAL_CHECK("Setting source velocity", "ZRAL_Tick");
    }
  }
  for (ZRAL_AudioAsset* q : g_queues) {
    if (!q) continue;
    // The active flag is not tested, so buffers that a queue used up before its voice was released
    // are still collected.
    for (ZRAL_Voice* v : g_voices)
      if (!v->stopping && v->assetId == q->id) {
        Audio_CollectQueueEvents(v, q->id, false);
        break;
      }
  }
  return 0;
}

int32_t ZRAL_SubTick() {
  if (g_engineState) g_engineState->manager->ProcessInline();
  return 0;
}

// Voices stop first, while the sources, decoder manager and end queue they use still exist. The
// decoder threads go next, and the bus manager outlives the device because the render thread reads
// it.
int32_t ZRAL_Quit() {
  for (ZRAL_Voice* v : g_voices) Audio_StopSoundNoise(v, true);
  Audio_DeleteSources("Audio_DeleteSources");
  EngineState_Destroy();
  ALCcontext* ctx = zralcGetCurrentContext();
  if (ctx) {
    zralcCloseDevice(zralcGetContextsDevice(ctx));
    zralcSetContextsDevice(ctx, nullptr);
  }
  Inputs_Clear();
  delete g_listener;
  g_listener = nullptr;
  Groups_Clear();
  for (ZRAL_Emitter* e : g_emitters) delete e;
  g_emitters.clear();
  Assets_Clear();
  Voices_Clear();
  zralcMakeContextCurrent(nullptr);
  zralcDestroyContext(ctx);
  delete g_busManager;
  g_busManager = nullptr;
  delete g_playbackEnd;
  g_playbackEnd = nullptr;
  g_lastMixTime.store(0);
  // Every render thread has ended: the debug list can go.
  g_alloc.free(g_mixDebug.records);
  g_mixDebug = MixDebugList{};
  // Spins until the flag is free, so the blocks are not cleared while another thread holds the
  // capture.
  while (g_mixCapture.busy.test_and_set(std::memory_order_acquire)) {
  }
  g_mixCapture.blocks.clear();
  g_mixCapture.busy.clear(std::memory_order_release);
  return 0;
}

// Returns 8 when no record is waiting, without setting an error, so callers can poll until the
// queue is empty.
int32_t ZRAL_AudioPopEnded(ZRAL_EndedRecord* out) {
  if (!out) return Null();
  if (!g_playbackEnd || !g_playbackEnd->Pop(out)) return 8;
  return 0;
}

// A negative count becomes 0, and an unchanged count returns early so that playing sounds are not
// cut. Any other count discards the voices, since each holds an index into the source names that
// are regenerated here.
int32_t ZRAL_EngineSetNumVoices(int32_t count) {
  if (count < 0) count = 0;
  if (uint32_t(count) == Audio_GetVoiceLimit()) return 0;
  ZRAL_LOG(4, "Setting audio channel count to %d\n", int(count));
  for (ZRAL_Voice* v : g_voices) Audio_StopSoundNoise(v, true);
  Audio_SetVoiceLimit(uint32_t(count));
  Audio_DeleteSources("ZRAL_EngineSetNumVoices");
  Voices_Clear();
  if (g_playbackEnd) g_playbackEnd->FlushAll();
  Audio_CreateSources(uint32_t(count));
  return 0;
}

// Besides the context's model, the index is kept for ConfigureSource, which maps it again for
// positioned and emitter sounds started later.
int32_t ZRAL_EngineSetFalloffModel(int32_t index) {
  if (index < 0 || index > 8) return SetError(7, "Value does not map to an audio falloff model\n");
  zralDistanceModel(Audio_MapFalloffModel(index));
  ZRAL_CHECK("Setting distance model", "ZRAL_EngineSetFalloffModel");
  g_falloffModel = index;
  return 0;
}

int32_t ZRAL_EngineIsAvailable(bool* out) {
  if (!out) return Null();
  *out = true;
  return 0;
}

int32_t ZRAL_EngineGetSampleRate(uint32_t* out) {
  if (!out) return Null();
  ALCcontext* c = zralcGetCurrentContext();
  ALCdevice_struct* d = c ? zralcGetContextsDevice(c) : nullptr;
  if (!d) return SetError(2, "Audio output device has not been initialised\n");
  *out = d->sampleRate;
  return 0;
}

int32_t ZRAL_EngineGetNumSources(uint32_t* out) {
  if (!out) return Null();
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return SetError(2, "Audio context has not been initialised\n");
  ScopedLock lock(c->mutex);
  *out = uint32_t(c->sources.size());
  return 0;
}

// Pass a null out to read just the format; otherwise capacity caps the bytes copied. With no
// captured blocks even index 0 gives ZRAL_NOT_FOUND and info stays unchanged.
int32_t ZRAL_EngineGetMixCapture(uint32_t index, ZRAL_MixCaptureInfo* info, void* out, uint32_t capacity) {
  if (!info) return Null();
  while (g_mixCapture.busy.test_and_set(std::memory_order_acquire)) {
  }
  int32_t result = ZRAL_NOT_FOUND;
  if (index < g_mixCapture.blocks.size()) {
    const MixCaptureBlock& b = g_mixCapture.blocks[index];
    info->frames = b.frames, info->channels = b.channels, info->bytesPerSample = b.bytesPerSample;
    if (out) memcpy(out, b.samples.data(), std::min<size_t>(capacity, b.samples.size()));
    result = 0;
  }
  g_mixCapture.busy.clear(std::memory_order_release);
  return result;
}

// Writes one record per source with no capacity check, so the array must hold as many records as
// ZRAL_EngineGetNumSources reports.
int32_t ZRAL_EngineGetDebugInfo(ZRAL_SourceDebugInfo* out) {
  if (!out) return Null();
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return SetError(2, "The audio context has not been initialised\n");
  ScopedLock lock(c->mutex);
  for (ALsource* s : c->sources) {
    ZRAL_SourceDebugInfo& r = *out++;
    const ALbuffer* b = s->currentBuffer;
    r.source = s->name;
    r.buffer = b ? b->name : 0xFFFFFFFFu;
    // This points into the buffer's own string, so it must not be used after that buffer is
    // renamed or deleted.
    r.bufferName = b ? b->debugName.c_str() : "none";
    r.syncSource = s->syncLink ? s->syncLink->name : 0xFFFFFFFFu;
    r.numQueued = uint32_t(s->buffersQueued);
    // Scales gain to an integer: 0.5 becomes 32767 and 1.0 becomes 65535.
    r.gain = uint32_t(s->gain * 65535.0f);
    r.position = s->offset;
    r.fraction = (b && b->frames) ? float(s->offset) / float(b->frames) : 0.0f;
    switch (s->state) {
      case AL_INITIAL: r.state = 0; break;
      case AL_PENDING: r.state = 1; break;
      case AL_PLAYING: r.state = 2; break;
      case AL_PAUSED: r.state = 3; break;
      case AL_STOPPING: r.state = 4; break;
      default: r.state = 5; break;
    }
  }
  return 0;
}

// 20 dB gives 10.0, 0 dB gives 1.0 and -20 dB gives 0.1.
int32_t ZRAL_DbToLin(double db, double* out) {
  if (!out) return Null();
  *out = std::pow(10.0, db / 20.0);
  return 0;
}

// Inverse of ZRAL_DbToLin: 10.0 gives 20 dB. Zero gives minus infinity and a negative value gives
// NaN.
int32_t ZRAL_LinToDb(double lin, double* out) {
  if (!out) return Null();
  *out = 20.0 * std::log10(lin);
  return 0;
}
