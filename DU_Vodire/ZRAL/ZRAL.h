// ZRAL: the engine's own audio library.
//
// The runner's audio layer reaches sound only through the flat interface below,
// whose functions begin with ZRAL_. The library owns the sound assets (sounds of
// the game data, buffer sounds, play queues, streams), the voices that play them,
// the audio groups, emitters and the listener, the buses, the sync groups and the
// audio inputs; underneath it sits its source core (ZROpenAL: the audio context,
// sources, sample buffers, the mixer and the output and capture devices) and the
// stream decoding on four decoder threads.
//
// This header is the one set of names that the runner's audio layer and the
// library both compile against: result codes, platform tables, the play-parameter
// record, the end-of-playback and queue-event records.
//
// Every ZRAL_ function returns a result code (ZRAL_Result) and gives its results
// through pointer arguments. The interface is called from one thread only (the
// runner's main thread); the library's own threads (render, capture, decoders,
// audio-group loaders) are started through the thread table.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes.
enum ZRAL_Result : int32_t {
  ZRAL_OK = 0,
  ZRAL_FAILED = 1,
  ZRAL_NOT_INITIALISED = 2,
  ZRAL_NULL_ARGUMENT = 3,
  ZRAL_NOT_ALLOWED = 4,
  ZRAL_NOT_FOUND = 5,
  ZRAL_NO_INSTANCE = 6,
  ZRAL_OUT_OF_RANGE = 7,
  ZRAL_NOTHING_PENDING = 8,
};

// Id ranges: id / 100000 picks the table; 400000 and above are sound instances.
constexpr uint32_t ZRAL_ID_RANGE = 100000;
constexpr uint32_t ZRAL_BUFFER_SOUND_BASE = 100000;
constexpr uint32_t ZRAL_QUEUE_BASE = 200000;
constexpr uint32_t ZRAL_STREAM_BASE = 300000;
constexpr uint32_t ZRAL_INSTANCE_BASE = 400000;

// ---------------------------------------------------------------------------
// Platform tables. Each starts with the library's defaults; a setter given null
// restores them; a table with a null entry is refused with 3.
struct ZRAL_AllocatorFunctions {
  void* (*allocate)(size_t size);
  void* (*allocateAligned)(size_t alignment, size_t size);
  void (*free)(void* block);
};

struct ZRAL_FilesystemFunctions {
  // Calls onOpened(file, user) or onFailed(user) and returns what that returns.
  int (*open)(const char* utf8Path, void* user, int (*onOpened)(void* file, void* user), int (*onFailed)(void* user));
  int (*close)(void* file);
  size_t (*read)(void* buffer, size_t elementSize, size_t count, void* file);
  int (*seek)(void* file, int64_t offset, int origin);
  int64_t (*tell)(void* file);
};

struct ZRAL_LoggingFunctions {
  void (*log)(int level, const char* format, ...);
};

struct ZRAL_MutexFunctions {
  void* (*create)();
  void (*destroy)(void* mutex);
  void (*lock)(void* mutex);
  void (*unlock)(void* mutex);
};

struct ZRAL_ThreadFunctions {
  int (*create)(void** outHandle, void (*entry)(void* argument), void* argument);
  void (*stopAndJoin)(void* handle);
  void (*sleep)(uint32_t milliseconds);
  bool (*stopRequested)(void* handle);
};

int32_t ZRAL_SetAllocatorFunctions(const ZRAL_AllocatorFunctions* table);
int32_t ZRAL_SetFilesystemFunctions(const ZRAL_FilesystemFunctions* table);
int32_t ZRAL_SetLoggingFunctions(const ZRAL_LoggingFunctions* table);
int32_t ZRAL_SetMutexFunctions(const ZRAL_MutexFunctions* table);
int32_t ZRAL_SetThreadFunctions(const ZRAL_ThreadFunctions* table);
ZRAL_FilesystemFunctions* ZRAL_GetDefaultFileFunctions(ZRAL_FilesystemFunctions* table);
const char* ZRAL_GetLastError();

// The steady clock (nanoseconds) that gain ramps, tick times and the catch-up
// timing read. Null restores the monotonic clock; tests install their own.
void ZRAL_SetClock(int64_t (*nowNanoseconds)());

// ---------------------------------------------------------------------------
// Output back end. SDL (default) opens the system's default output through SDL2
// audio and falls back to the silent null device; Null asks the audio layer's
// null back end (which has no output unless a test gives it one) and so normally
// ends on the null device; Manual makes a device without a render thread whose periods are mixed
// on demand by ZRAL_DeviceRender (tests and offline rendering).
enum ZRAL_OutputBackend : int32_t { ZRAL_OUTPUT_SDL = 0, ZRAL_OUTPUT_NULL = 1, ZRAL_OUTPUT_MANUAL = 2 };
// Format code (0x1101 mono 16-bit, 0x1103 stereo 16-bit, 0x10011 stereo float,
// 0x120B 5.1 16-bit...) and rate of the Manual device, and the rate asked of SDL.
void ZRAL_SetOutputBackend(ZRAL_OutputBackend backend, uint32_t format, uint32_t sampleRate);
// Mixes one period of `frames` frames into `out` (the device's format) and moves
// the sources on; only for a Manual device. Returns false otherwise.
bool ZRAL_DeviceRender(void* out, uint32_t frames);
// Raised by the device layer when the default output changes or is lost; the
// next ZRAL_Tick reopens the output.
void ZRAL_SignalDeviceChange();

// ---------------------------------------------------------------------------
// Records.
struct ZRAL_AudioAddParams {
  const char* name;
  const char* streamPath;  // null when the sound is not streamed
  int32_t kind;
  float gain;
  uint32_t audioGroup;
  uint32_t dataIndex;
  float duration;
};

// The play-parameter record the runner fills for every play.
struct ZRAL_PlayParams {
  uint32_t kind;  // 0 plain, 1 positioned, 2 on an emitter
  double x, y, z;
  double referenceDistance, maxDistance, falloffFactor;
  int32_t soundId;
  int32_t emitterIndex;
  double priority;
  bool loop;
  double gain;
  double offset;  // seconds, -1 for the asset's start position
  double pitch;
  uint32_t listenerMask;
  bool hasListenerMask;  // false: the emitter's mask, else 1
};
void ZRAL_PlayParams_Init(ZRAL_PlayParams* params, int32_t soundId, double priority, bool loop);

struct ZRAL_EndedRecord {
  uint32_t instanceId;
  uint32_t assetId;
  uint8_t wasStopped;
};

struct ZRAL_QueueEvent {
  uint32_t queueId;
  int32_t bufferId;
  uint8_t shutdown;
};

struct ZRAL_SourceDebugInfo {
  uint32_t source;
  uint32_t buffer;
  const char* bufferName;
  uint32_t syncSource;
  uint32_t numQueued;
  uint32_t gain;
  uint32_t position;
  float fraction;
  uint32_t state;
};

struct ZRAL_ListenerInfo {
  const char* name;
  uint32_t mask;
  uint32_t index;
};

// ---------------------------------------------------------------------------
// Engine start, tick and shutdown.
int32_t ZRAL_Init();
int32_t ZRAL_Tick();
int32_t ZRAL_SubTick();
int32_t ZRAL_Quit();
int32_t ZRAL_AudioPopEnded(ZRAL_EndedRecord* out);
int32_t ZRAL_EngineSetNumVoices(int32_t count);
int32_t ZRAL_EngineSetFalloffModel(int32_t index);
int32_t ZRAL_EngineIsAvailable(bool* out);
int32_t ZRAL_EngineGetSampleRate(uint32_t* out);
int32_t ZRAL_EngineGetNumSources(uint32_t* out);
int32_t ZRAL_EngineGetDebugInfo(ZRAL_SourceDebugInfo* out);
// Block `index` of the mixer's last pass, as mixed (16-bit integer or 32-bit float
// samples, interleaved): its shape in *info and, when `out` is given, up to
// `capacity` bytes of its samples. ZRAL_NOT_FOUND past the last block.
struct ZRAL_MixCaptureInfo {
  uint32_t frames, channels, bytesPerSample;
};
int32_t ZRAL_EngineGetMixCapture(uint32_t index, ZRAL_MixCaptureInfo* info, void* out, uint32_t capacity);
int32_t ZRAL_DbToLin(double decibels, double* out);
int32_t ZRAL_LinToDb(double linear, double* out);

// Sound assets.
int32_t ZRAL_AudioAdd(const ZRAL_AudioAddParams* params, uint32_t* outId);
int32_t ZRAL_AudioSetData(uint32_t audioGroup, uint32_t dataIndex, const void* data);
int32_t ZRAL_AudioExists(int32_t id, bool* out);
int32_t ZRAL_AudioGetCount(uint32_t* out);
int32_t ZRAL_AudioList(uint32_t* out);
int32_t ZRAL_AudioFind(const char* name, uint32_t* outId);
int32_t ZRAL_AudioGetName(int32_t id, const char** out);
int32_t ZRAL_AudioGetType(int32_t id, uint32_t* out);
int32_t ZRAL_AudioGetDuration(int32_t id, float* out);
int32_t ZRAL_AudioGetStreamPath(int32_t id, const char** out);
int32_t ZRAL_AudioGetGroupId(int32_t id, uint32_t* out);

// Sound instances.
int32_t ZRAL_AudioPlay(const ZRAL_PlayParams* params, uint32_t* outInstance);
int32_t ZRAL_AudioStop(int32_t id);
int32_t ZRAL_AudioStopAll(bool immediate);
int32_t ZRAL_AudioPause(int32_t id);
int32_t ZRAL_AudioResume(int32_t id);
int32_t ZRAL_AudioPauseAll();
int32_t ZRAL_AudioResumeAll();
int32_t ZRAL_AudioIsPlaying(int32_t id, bool* out);
int32_t ZRAL_AudioIsPaused(int32_t id, bool* out);
int32_t ZRAL_AudioGetIdFromVoice(int32_t instance, uint32_t* out);
int32_t ZRAL_AudioGetGain(int32_t id, float* out);
int32_t ZRAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds);
int32_t ZRAL_AudioGetPitch(int32_t id, float* out);
int32_t ZRAL_AudioSetPitch(int32_t id, float pitch);
int32_t ZRAL_AudioGetListenerMask(int32_t id, uint32_t* out);
int32_t ZRAL_AudioSetListenerMask(int32_t id, uint32_t mask);
int32_t ZRAL_AudioGetPlaybackPosition(int32_t id, float* out);
int32_t ZRAL_AudioSetPlaybackPosition(int32_t id, float seconds);
int32_t ZRAL_AudioGetLoopStart(int32_t id, double* out);
int32_t ZRAL_AudioGetLoopEnd(int32_t id, double* out);
int32_t ZRAL_AudioGetLoopState(int32_t id, bool* out);
int32_t ZRAL_AudioSetLoopStart(int32_t id, double seconds);
int32_t ZRAL_AudioSetLoopEnd(int32_t id, double seconds);
int32_t ZRAL_AudioSetLoopState(int32_t id, bool loop);

// Buffer sounds, play queues and streams.
int32_t ZRAL_BufferSoundCreate(const void* data, uint32_t engineBuffer, uint32_t bytesPerSample, uint32_t sampleRate,
                               uint32_t offset, uint32_t length, uint32_t channelCode, uint32_t* outId);
int32_t ZRAL_BufferSoundFree(int32_t id, uint32_t* outEngineBuffer);
int32_t ZRAL_QueueCreate(uint32_t bytesPerSample, uint32_t sampleRate, uint32_t channelCode, bool reportBuffers,
                         uint32_t* outId);
int32_t ZRAL_QueueBuffer(int32_t queueId, const void* data, uint32_t engineBuffer, uint32_t offset, uint32_t length,
                         uint32_t* outInstance);
int32_t ZRAL_QueueFree(int32_t queueId);
int32_t ZRAL_QueueGetNumBuffers(int32_t queueId, uint32_t* out);
int32_t ZRAL_QueueGetNumEvents(uint32_t* out);
int32_t ZRAL_QueueGetEvents(ZRAL_QueueEvent* out);
int32_t ZRAL_StreamCreate(const char* utf8Path, uint32_t* outId);
int32_t ZRAL_StreamFree(int32_t id);

// Emitters and the listener.
int32_t ZRAL_EmitterCreate(uint32_t* outIndex);
int32_t ZRAL_EmitterExists(int32_t index, bool* out);
int32_t ZRAL_EmitterFree(int32_t index);
int32_t ZRAL_EmitterSetBus(int32_t index, uint32_t bus);
int32_t ZRAL_EmitterGetBus(int32_t index, uint32_t* out);
int32_t ZRAL_EmitterSetPosition(int32_t index, double x, double y, double z);
int32_t ZRAL_EmitterSetVelocity(int32_t index, double x, double y, double z);
int32_t ZRAL_EmitterGetPosition(int32_t index, float* out3);
int32_t ZRAL_EmitterGetVelocity(int32_t index, float* out3);
int32_t ZRAL_EmitterSetGain(int32_t index, double gain);
int32_t ZRAL_EmitterGetGain(int32_t index, float* out);
int32_t ZRAL_EmitterSetPitch(int32_t index, double pitch);
int32_t ZRAL_EmitterGetPitch(int32_t index, float* out);
int32_t ZRAL_EmitterSetFalloff(int32_t index, double referenceDistance, double maxDistance, double falloffFactor);
int32_t ZRAL_EmitterSetListenerMask(int32_t index, uint32_t mask);
int32_t ZRAL_EmitterGetListenerMask(int32_t index, uint32_t* out);
int32_t ZRAL_EngineGetNumEmitters(uint32_t* outLastIndex, uint32_t* outSlots, uint32_t* outInUse);
int32_t ZRAL_ListenerGetCount(uint32_t* out);
int32_t ZRAL_ListenerGetInfo(int32_t index, ZRAL_ListenerInfo* out);
int32_t ZRAL_ListenerGetData(int32_t index, float* out12);
int32_t ZRAL_ListenerGetGain(int32_t index, float* out);
int32_t ZRAL_ListenerSetGain(int32_t index, float gain);
int32_t ZRAL_ListenerSetPosition(int32_t index, double x, double y, double z);
int32_t ZRAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
int32_t ZRAL_ListenerSetOrientation(int32_t index, double ax, double ay, double az, double ux, double uy, double uz);
int32_t ZRAL_ListenerGetGlobalMask(uint32_t* out);
int32_t ZRAL_ListenerSetGlobalMask(uint32_t mask);

// Buses, effects and sync groups.
int32_t ZRAL_BusCreate(uint32_t* outHandle);
int32_t ZRAL_BusDestroy(uint32_t handle);
int32_t ZRAL_BusSetEffect(uint32_t bus, int32_t slot, uint32_t effect);
int32_t ZRAL_BusGetEffect(uint32_t bus, int32_t slot, uint32_t* out);
int32_t ZRAL_BusClearEffect(uint32_t bus, int32_t slot);
int32_t ZRAL_BusSetParameter(uint32_t bus, int32_t parameter, double value);
int32_t ZRAL_BusGetParameter(uint32_t bus, int32_t parameter, double* out);
int32_t ZRAL_BusClearEmitters(uint32_t bus);
int32_t ZRAL_BusGetNumEmitters(uint32_t bus, uint32_t* out);
int32_t ZRAL_BusGetEmitterIds(uint32_t bus, uint32_t* out);
// Makes an effect of the type (0 Bitcrusher, 1 Delay, 2 Gain, 3 HPF2, 4 LPF2,
// 5 Reverb1, 6 Tremolo, 7 PeakEQ, 8 HiShelf, 9 LoShelf, 10 EQ, 11 Compressor)
// from its parameter values in table order (bypass first; null: the defaults).
int32_t ZRAL_EffectCreate(uint32_t type, const double* params, uint32_t* outHandle);
// Puts the band effect into band slot 0..7 of an EQ effect (weakly held).
int32_t ZRAL_EffectSetEQBand(uint32_t eqHandle, int32_t band, uint32_t bandHandle);
int32_t ZRAL_EffectFree(uint32_t handle);
int32_t ZRAL_EffectSetParameter(uint32_t handle, int32_t parameter, double value);
int32_t ZRAL_SyncGroupCreate(bool looping, uint32_t* outHandle);
int32_t ZRAL_SyncGroupFree(int32_t handle);
int32_t ZRAL_SyncGroupAddAudio(int32_t handle, int32_t assetId, uint32_t* outPosition);
int32_t ZRAL_SyncGroupPlay(int32_t handle);
int32_t ZRAL_SyncGroupPause(int32_t handle);
int32_t ZRAL_SyncGroupResume(int32_t handle);
int32_t ZRAL_SyncGroupStop(int32_t handle);
int32_t ZRAL_SyncGroupGetPlaybackPosition(int32_t handle, float* out);
int32_t ZRAL_SyncGroupIsPlaying(int32_t handle, bool* out);
int32_t ZRAL_SyncGroupIsPaused(int32_t handle, bool* out);

// Audio inputs.
int32_t ZRAL_InputGetCount(uint32_t* out);
int32_t ZRAL_InputGetInfo(int32_t index, const char** out);
int32_t ZRAL_InputGetActiveCount(uint32_t* out);
int32_t ZRAL_InputStart(int32_t index, uint32_t* outHandle);
int32_t ZRAL_InputGetAvailable(int32_t handle, uint32_t* outBytes);
int32_t ZRAL_InputReadData(int32_t handle, void* buffer, int32_t bytes);
int32_t ZRAL_InputStop(int32_t handle);

// Audio groups.
int32_t ZRAL_GroupCreate(const char* name, uint32_t* outId);
int32_t ZRAL_GroupGetCount(uint32_t* out);
int32_t ZRAL_GroupGetName(int32_t id, const char** out);
int32_t ZRAL_GroupGetState(int32_t id, uint32_t* out);
int32_t ZRAL_GroupGetLoadProgress(int32_t id, double* out);
int32_t ZRAL_GroupGetNumAssets(int32_t id, uint32_t* out);
int32_t ZRAL_GroupGetAssetIds(int32_t id, uint32_t* out);
int32_t ZRAL_GroupGetGain(int32_t id, float* out);
int32_t ZRAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds);
int32_t ZRAL_GroupLoad(int32_t id, const void* data);
int32_t ZRAL_GroupUnload(int32_t id);
int32_t ZRAL_GroupStopAll(int32_t id);
int32_t ZRAL_GroupPopLoaded(uint32_t* outId);
int32_t ZRAL_GroupPopReleasedData(const void** outData);
