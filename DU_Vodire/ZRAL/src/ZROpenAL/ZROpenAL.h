// The audio library's source core: the audio context with its listener, sources
// and sample buffers, the mixer that turns the playing sources into device
// periods, the spatialisation, and the output and capture devices. It follows the
// OpenAL 1.1 model (states, properties, formats and error codes keep their
// numbers) with the library's own additions: the starting (pending) and stopping
// states, fade-out stops, listener masks, buses, sync sets and buffer
// notifications for play queues.
//
// Every operation acts on the one current context and holds its (recursive)
// mutex for its whole duration; the render thread holds the same mutex while it
// mixes and advances the sources.
#pragma once

#include "DU_Vodire/ZRAL/src/ZRAL_Frame.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zral {
class AudioBus;
class BufferQueue;
struct StreamBuffer;
}

// Error codes.
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_INVALID_OPERATION = 0xA004;

// Source states.
constexpr uint32_t AL_INITIAL = 0x1011;
constexpr uint32_t AL_PLAYING = 0x1012;
constexpr uint32_t AL_PAUSED = 0x1013;
constexpr uint32_t AL_STOPPED = 0x1014;
constexpr uint32_t AL_PENDING = 0x101A;
constexpr uint32_t AL_STOPPING = 0x101B;

// Source types.
constexpr uint32_t AL_STATIC = 0x1028;
constexpr uint32_t AL_STREAMING = 0x1029;
constexpr uint32_t AL_UNDETERMINED = 0x1030;

// Properties.
constexpr uint32_t AL_SOURCE_RELATIVE = 0x202;
constexpr uint32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr uint32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr uint32_t AL_PITCH = 0x1003;
constexpr uint32_t AL_POSITION = 0x1004;
constexpr uint32_t AL_DIRECTION = 0x1005;
constexpr uint32_t AL_VELOCITY = 0x1006;
constexpr uint32_t AL_LOOPING = 0x1007;
constexpr uint32_t AL_BUFFER = 0x1009;
constexpr uint32_t AL_GAIN = 0x100A;
constexpr uint32_t AL_MIN_GAIN = 0x100D;
constexpr uint32_t AL_MAX_GAIN = 0x100E;
constexpr uint32_t AL_ORIENTATION = 0x100F;
constexpr uint32_t AL_SOURCE_STATE = 0x1010;
constexpr uint32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr uint32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr uint32_t AL_LOOP_START = 0x1018;
constexpr uint32_t AL_LOOP_END = 0x1019;
constexpr uint32_t AL_PENDING_STATE = 0x101C;
constexpr uint32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr uint32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr uint32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr uint32_t AL_MAX_DISTANCE = 0x1023;
constexpr uint32_t AL_SEC_OFFSET = 0x1024;
constexpr uint32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr uint32_t AL_BYTE_OFFSET = 0x1026;
constexpr uint32_t AL_SOURCE_TYPE = 0x1027;
constexpr uint32_t AL_SOURCE_BUS = 0x102A;
constexpr uint32_t AL_SOURCE_BUFFER_QUEUE = 0x102B;
constexpr uint32_t AL_SYNC_LINK = 0x102C;
constexpr uint32_t AL_BUFFER_NOTIFY = 0x102D;
constexpr uint32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr uint32_t AL_DISTANCE_MODEL = 0xD000;
constexpr uint32_t AL_DIRECT = 0xE000;

// Distance models.
constexpr uint32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr uint32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Formats.
constexpr uint32_t AL_FORMAT_MONO8 = 0x1100;
constexpr uint32_t AL_FORMAT_MONO16 = 0x1101;
constexpr uint32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr uint32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr uint32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr uint32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr uint32_t AL_FORMAT_MONO_DOUBLE = 0x10012;
constexpr uint32_t AL_FORMAT_STEREO_DOUBLE = 0x10013;

constexpr uint32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr uint32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr uint32_t ALC_DEVICE_SPECIFIER = 0x1005;

uint32_t Format_Channels(uint32_t format);
uint32_t Format_BytesPerSample(uint32_t format);
bool Format_AcceptedByBufferData(uint32_t format);
// (channels, bytes per sample) -> format code, or -1.
int32_t LookupBufferFormat(uint32_t channels, uint32_t bytesPerSample);

struct StreamMarker {
  uint64_t byteOffset;
  int64_t streamPosition;
};

struct ALbuffer {
  ALbuffer* next = nullptr;
  ALbuffer* previous = nullptr;
  ALbuffer* queueNext = nullptr;
  ALbuffer* queuePrevious = nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t format = 0;
  uint32_t frequency = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t frames = 0;
  uint8_t ownsData = 0;
  uint32_t name = 0;
  std::string debugName;
  // Markers of the decoded block the buffer was filled from (streamed decoding):
  // byte offsets in the block tied to positions in the whole stream.
  bool hasBlock = false;
  std::vector<StreamMarker> markers;
};

struct ALsource {
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  zral::BufferQueue* bufferQueue = nullptr;
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  uint8_t notify = 0;
  uint32_t listenerMask = 1;
  uint32_t name = 0;
  uint32_t state = AL_INITIAL;
  uint32_t pendingState = 0;
  uint8_t resetGains = 0;
  uint8_t direct = 0;
  float lastGains[9] = {};
  float lastPitchFactor = 0;
  int64_t startTime = 0;
  uint32_t framesToMix = 0;
  float pitch = 1.0f;
  float gain = 1.0f;
  float targetGain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloffFactor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t relative = 0;
  uint8_t looping = 0;
  uint32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t offset = 0;
  uint32_t offsetFraction = 0;
  // Where a decoded stream stood when it ran dry before its decoder caught up
  // (seconds); reported until the next block arrives.
  float starvedSeconds = 0;
  float dopplerFactor = 1.0f;
  ALbuffer* currentBuffer = nullptr;
  uint32_t sourceType = AL_UNDETERMINED;
  float pitchFactor = 0;
  zral::AudioBus* bus = nullptr;
  ALsource* syncLink = nullptr;
  std::vector<ALsource*> syncSet;
  bool inPlayingSet = false;
  ALsource* nextFree = nullptr;
};

struct ALCdevice_struct;

struct ALCcontext {
  int32_t lastError = 0;
  uint32_t distanceModel = 0;
  float listenerPosition[3] = {0, 0, 0};
  float listenerVelocity[3] = {0, 0, 0};
  float listenerUp[3] = {0, 1, 0};
  float listenerAt[3] = {0, 0, -1};
  float listenerGain = 1.0f;
  float contextScalar = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  uint32_t playListenerMask = 1;
  zral::Mutex mutex;
  std::vector<ALsource*> sources;
  uint32_t nextSourceName = 1;
  ALsource* freeSources = nullptr;
  std::vector<ALsource*> playing;
  std::vector<uint32_t> endedSourceNames;
  // Per source name: buffer names it finished with while notifications were on.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> processedQueueBuffers;
  ALbuffer* buffersHead = nullptr;
  ALbuffer* buffersTail = nullptr;
  uint32_t nextBufferName = 1;
  ALCdevice_struct* device = nullptr;

  void SetError(int32_t code);
  ALsource* FindSource(uint32_t name) const;
  ALbuffer* FindBuffer(uint32_t name) const;
  void AddPlaying(ALsource* s);
  void RemovePlaying(ALsource* s);
  // Returns a source to rest: stopped, position 0, its queue released, its sync
  // set dissolved, its name appended to the ended names. Mutex held.
  void ReleaseSource(ALsource* s);
  std::vector<uint32_t>& ProcessedList(uint32_t sourceName);
  // Stores the voice's listener mask for the next play.
  static void SetPlayListenerMask(uint32_t mask);
};

// Library-wide state of the core.
extern std::atomic<int64_t> g_libraryTickTime;
ALCcontext* zralcGetCurrentContext();

// Context.
ALCcontext* zralcCreateContext(ALCdevice_struct* device);
void zralcDestroyContext(ALCcontext* context);
bool zralcMakeContextCurrent(ALCcontext* context);
ALCdevice_struct* zralcGetContextsDevice(ALCcontext* context);
void zralcSetContextsDevice(ALCcontext* context, ALCdevice_struct* device);
int32_t zralGetError();
void zralSetError(int32_t code);  // on the current context, mirrored globally
void zralDistanceModel(uint32_t model);
void zralListener3f(uint32_t parameter, float x, float y, float z);
void zralListenerf(uint32_t parameter, float value);
void zralListenerfv(uint32_t parameter, const float* values);

// Buffers.
void zralGenBuffers(int32_t count, uint32_t* names);
void zralDeleteBuffers(int32_t count, const uint32_t* names);
bool zralIsBuffer(uint32_t name);
void zralBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, uint32_t frequency);
void zralBufferFlagOwned(uint32_t name);
void zralBufferSetName(uint32_t name, const char* text);
// Fills the buffer named by the block from the block's samples and keeps its markers.
void zralBufferFromBlock(zral::StreamBuffer* block);
int32_t Buffer_SetFrames(ALbuffer* b, const void* data, uint32_t size, uint32_t frequency, uint32_t format);
uint32_t Buffer_LoopLength(const ALbuffer* b);
void Buffer_SetLoopStartSeconds(ALbuffer* b, double seconds);
void Buffer_SetLoopEndSeconds(ALbuffer* b, double seconds);
ALbuffer* zralGetBufferObject(uint32_t name);  // lookup for the library (mutex not held after)

// Sources.
void zralGenSources(int32_t count, uint32_t* names);
void zralDeleteSources(int32_t count, const uint32_t* names);
void zralSourcePlay(uint32_t name);
void zralSourcePlayv(int32_t count, const uint32_t* names);
void zralSourcePause(uint32_t name);
void zralSourcePausev(int32_t count, const uint32_t* names);
void zralSourceStop(uint32_t name);
void zralSourceStopv(int32_t count, const uint32_t* names);
void zralSourceFade(uint32_t name, bool* stoppedNow);
void zralSourceFadev(int32_t count, const uint32_t* names, uint8_t* flags);
void zralSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers);
void zralSourceListenerMask(uint32_t name, uint32_t mask);
void zralSourcef(uint32_t name, uint32_t property, float value);
void zralGetSourcef(uint32_t name, uint32_t property, float* value);
void zralSourcei(uint32_t name, uint32_t property, int32_t value);
void zralGetSourcei(uint32_t name, uint32_t property, int32_t* value);
void zralSource3f(uint32_t name, uint32_t property, float x, float y, float z);
void zralSourced(uint32_t name, uint32_t property, double value);
void zralSourcep(uint32_t name, uint32_t property, void* value);
float zralGetSecOffset(const ALsource* s);
// Takes the buffer names a source finished with (notifications on), oldest first.
void zralTakeProcessedBuffers(uint32_t sourceName, std::vector<uint32_t>* out);

// Source internals used by the mixer (context mutex held).
void BufferNewData(ALCcontext* ctx, ALsource* s);
void zralStartSyncSet(ALCcontext* ctx, ALsource* owner);
void zralUnqueueProcessed(ALCcontext* ctx, ALsource* s);
void zralReleaseBufferQueue(ALsource* s);
// `mixerEnd`: the mixer released the source (ran out of data or faded out); only
// those ends are reported by name, stops made by calls are reported by the voice
// code (PlaybackEndQueue::MarkStopped). A stop made by a call and followed by a
// new play on the same source before the next period would otherwise report the
// new sound as ended.
void ALCcontext_StopSource(ALCcontext* ctx, ALsource* s, bool mixerEnd = false);

// ---------------------------------------------------------------------------
// Devices.
struct ALCdevice_struct {
  uint32_t format = AL_FORMAT_STEREO16;
  uint32_t sampleRate = 48000;
  uint32_t periodSize = 1600;
  uint32_t listenerMask = 1;
  int32_t channelCount = 2;
  uint32_t channelOrder[9] = {};
  float panning[512][9] = {};
  bool catchUpPending = false;
  zral::Thread worker;
  void* scratch = nullptr;
  bool isNull = false;
  uint32_t serial = 0;  // counts the devices opened since the program started

  ALCdevice_struct();
  virtual ~ALCdevice_struct();
  virtual void SetChannelOrder();
  virtual void Open(const char*) {}
  virtual void Close() {}
  virtual void Prepare() {}
  virtual void Start() {}
  virtual void Stop() {}
  virtual bool CaptureOpen(uint32_t, uint32_t) { return false; }
  virtual void CaptureClose() {}
  virtual void CaptureStart() {}
  virtual void CaptureStop() {}
  virtual uint32_t CaptureRead(void*, uint32_t) { return 0; }
  virtual uint32_t CaptureAvailable() { return 0; }
  // Manual devices only: one period mixed on the caller's thread.
  virtual bool RenderManual(void*, uint32_t) { return false; }
};

ALCdevice_struct* zralcOpenDevice();
bool zralcCloseDevice(ALCdevice_struct* device);
void ConfigureSpeakerLayout(ALCdevice_struct* device);
void CatchUpAfterDeviceChange(ALCdevice_struct* device, uint32_t frames);
void zralcGetIntegerv(ALCdevice_struct* device, uint32_t parameter, int32_t size, int32_t* out);
const char* zralcGetString(ALCdevice_struct* device, uint32_t parameter);
ALCdevice_struct* zralcCaptureOpenDevice(const char* name, uint32_t rate, uint32_t format, uint32_t bufferSize);
void zralcCaptureStart(ALCdevice_struct* device);
void zralcCaptureSamples(ALCdevice_struct* device, void* buffer, uint32_t samples);
bool zralcCaptureCloseDevice(ALCdevice_struct* device);

// Chosen output back end (ZRAL_SetOutputBackend).
extern ZRAL_OutputBackend g_outputBackend;
extern uint32_t g_outputFormat;
extern uint32_t g_outputRate;

// ---------------------------------------------------------------------------
// Mixer (render thread).
extern std::atomic<int64_t> g_lastMixTime;
// One record per mixed block, for the audio page of the debug overlay; the count
// restarts at every source pass, the highest count is kept. Render thread only.
struct MixDebugRecord {
  const void* output;
  uint32_t frames, channels, bytesPerSample;
};
struct MixDebugList {
  MixDebugRecord* records = nullptr;
  uint32_t count = 0, capacity = 0, highest = 0;
};
extern MixDebugList g_mixDebug;
// Copies of the blocks of the last source pass, for the main thread: the render
// thread refreshes them at the end of a pass unless the main thread holds them
// (then the pass is skipped), so neither ever waits long for the other.
struct MixCaptureBlock {
  std::vector<uint8_t> samples;
  uint32_t frames = 0, channels = 0, bytesPerSample = 0;
};
struct MixCapture {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::vector<MixCaptureBlock> blocks;
};
extern MixCapture g_mixCapture;
void Mixer_Mix(ALCdevice_struct* device, void* out, uint32_t frames, bool spatialise);
void Mixer_AdvanceSources(ALCdevice_struct* device, uint32_t frames);
// One period: mix, then advance (what every render loop calls).
inline void MixOutput(ALCdevice_struct* d, void* out, uint32_t frames, bool spatialise) {
  Mixer_Mix(d, out, frames, spatialise);
}
inline void AdvanceSources(ALCdevice_struct* d, uint32_t frames) { Mixer_AdvanceSources(d, frames); }
uint32_t Mixer_Step(const ALsource* s, const ALbuffer* b, const ALCdevice_struct* d, float pitchFactor);
float Mixer_ChannelGain(const ALCdevice_struct* d, uint32_t srcChannels, uint32_t outChannels, uint32_t s, uint32_t o);
void Mixer_CalcSourceGains(const ALsource* s, const ALCcontext* ctx, const ALCdevice_struct* d, float gain,
                           float gains[9], float* doppler, bool spatialise);
uint32_t Mixer_PanIndex(float re, float im);
void Mixer_Normalize(float v[3]);
float Mixer_Attenuation(uint32_t model, float distance, float ref, float max, float rolloff);

// Device-change signal and catch-up timing.
void Audio_SignalDeviceChange();
bool Audio_TakeDeviceChange();
bool Audio_DeviceNeverChanged();
void Audio_SetCatchUpBase(int64_t now, int frames, int rate);
int Audio_WaitCatchUpFrames(int minFrames, int rate);
void Audio_ResetDeviceChangeState();  // tests: back to program start

// WAVE images.
uint32_t ReadWaveImage(const void* data, uint64_t size);
uint32_t CreatePcmBuffer(const void* data, uint32_t size, uint32_t channels, uint32_t bits, float rate);
