// The library's records above the source core: gain ramps, sound assets, voices,
// emitters and the listener, buses, audio groups, stream buffers and buffer
// queues, compressed streams, decoding tasks, sync groups and the playback-end
// queue. Everything here runs on the interface thread unless a comment says
// otherwise.
#pragma once

#include "DU_Vodire/ZRAL/src/ZROpenAL/ZROpenAL.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zral {

// ---------------------------------------------------------------------------
// Gain ramps.
class GainRamp {
 public:
  explicit GainRamp(float v = 1.0f) : m_current(v), m_start(v), m_target(v) {}
  ~GainRamp();
  GainRamp(const GainRamp&) = delete;
  GainRamp& operator=(const GainRamp&) = delete;
  float Get() const { return m_current; }
  float Target() const { return m_target; }
  void SetTarget(float target, int64_t milliseconds);
  bool Update();
  void Unlist();  // takes the ramp off the running list

 private:
  float m_current, m_start, m_target, m_delta = 0;
  int64_t m_startTime = 0, m_endTime = 0;
  float m_inverseDuration = 0;
};
void GainRamps_UpdateAll();
size_t GainRamps_RunningCount();

// ---------------------------------------------------------------------------
// Sound assets.
struct ZRAL_AudioAsset {
  std::string name;
  GainRamp gain{1.0f};
  float pitch = 1.0f;
  double loopStart = 0;
  double loopEnd = 0;
  const uint8_t* attachedData = nullptr;
  uint32_t engineBufferIndex = 0;
  uint32_t dataIndex = 0;
  uint32_t bufferName = 0xFFFFFFFFu;
  uint8_t streamed = 0;
  uint8_t compressed = 0;
  uint8_t decompressOnLoad = 0;
  const uint8_t* compressedData = nullptr;
  uint32_t compressedSize = 0;
  std::string streamPath;
  double duration = -1.0;
  uint32_t sampleRate = 0;
  uint32_t channelCount = 1;
  float startPosition = 0;
  uint32_t audioGroup = 0;
  uint32_t queueBytesPerSample = 2;
  uint32_t queueChannelCode = 0;
  struct ZRAL_Voice* queueVoice = nullptr;
  uint8_t isQueue = 0;
  uint8_t queueReportsBuffers = 0;
  uint32_t id = 0;
  ~ZRAL_AudioAsset();
};

ZRAL_AudioAsset* Audio_GetAsset(int64_t id);
bool Audio_IsAssetCompressed(const ZRAL_AudioAsset* a);
void Audio_InitAsset(ZRAL_AudioAsset* a, const ZRAL_AudioAddParams& p);
void Prepare(ZRAL_AudioAsset* a);
uint32_t DecodeMemoryStream(ZRAL_AudioAsset* a);
void FreeALBuffer(ZRAL_AudioAsset* a);
void Audio_PrepareGroupAssets(uint32_t group);
// The duration of a streamed or compressed sound, read from its file or image.
void Audio_ReadStreamInfo(ZRAL_AudioAsset* a);
double Audio_GetAssetEffectiveLoopEnd(const ZRAL_AudioAsset* a);
void Audio_SetAssetLoopStart(ZRAL_AudioAsset* a, double s);
void Audio_SetAssetLoopEnd(ZRAL_AudioAsset* a, double s);
void Assets_Clear();  // ZRAL_Quit
extern std::vector<ZRAL_AudioAsset*> g_sounds, g_bufferSounds, g_queues, g_streams;
extern std::vector<std::string> g_soundNames;
extern std::vector<ZRAL_QueueEvent> g_queueEvents;

// ---------------------------------------------------------------------------
// Emitters and the listener.
struct ZRAL_Voice;
struct ZRAL_Emitter {
  float position[3] = {};
  float velocity[3] = {};
  float gain = 1.0f;
  float pitch = 1.0f;
  float referenceDistance = 100.0f;
  float maxDistance = 300.0f;
  float falloffFactor = 1.0f;
  uint32_t listenerMask = 1;
  bool inUse = false;
  AudioBus* bus = nullptr;
  std::vector<ZRAL_Voice*> voices;
  void Reset();
  void AddVoice(ZRAL_Voice* v);
  void RemoveVoice(ZRAL_Voice* v);
};
extern std::vector<ZRAL_Emitter*> g_emitters;
ZRAL_Emitter* Audio_GetActiveEmitter(int32_t index);

struct ZRAL_Listener {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float at[3] = {0, 0, 1};
  float up[3] = {0, 1, 0};
  float gain = 1.0f;
  void SetGain(float g);
  void Update();
};
extern ZRAL_Listener* g_listener;
extern uint32_t g_globalListenerMask;

// ---------------------------------------------------------------------------
// Buses. A bus mixes its sources into its own buffer, runs its effect slots and
// its gain, and is summed into the output by the bus manager (render thread,
// under the manager's lock).
//
// An effect's handle is its id: one count, library-wide and never reset, of every
// effect made, the gain stage of each bus included, so that a handle names one
// effect for the whole run (an effect struct that outlives a restart of the
// library can never free another's).
uint32_t AudioEffect_TakeId();
class AudioEffect {
 public:
  AudioEffect() : id(AudioEffect_TakeId()) {}
  virtual ~AudioEffect() = default;
  virtual void Process(float* samples, uint32_t channels, uint32_t frames) = 0;
  // Bypass: the value clamped to [0, 1], on when not 0.
  virtual void SetParameter(int32_t index, double value) { if (index == 0) m_bypass = value > 0; }
  virtual void OnDeviceChange(uint32_t sampleRate, uint32_t channels) {}
  bool Bypass() const { return m_bypass; }
  const uint32_t id;

 protected:
  bool m_bypass = false;
};

class GainEffect;
class AudioBus {
 public:
  uint32_t id = 0;
  std::vector<float> buffer;  // interleaved, output channels
  std::shared_ptr<AudioEffect> slots[8];
  bool bypass = false;
  // The bus's output gain: a gain effect of its own (not in the registry), 1 at
  // creation, applied at once (no ramp).
  std::shared_ptr<GainEffect> gain;
  // The emitters routed here, in routing order; the main bus also lists freed ones.
  std::vector<ZRAL_Emitter*> emitters;
};

class AudioBusManager {
 public:
  AudioBusManager();
  ~AudioBusManager();
  Mutex mutex;
  AudioBus* GetMainBus() { return m_buses.front().get(); }
  AudioBus* FindBus(uint32_t id);
  AudioBus* CreateBus();
  void DestroyBus(AudioBus* bus);
  std::shared_ptr<AudioEffect> FindEffect(uint32_t id);
  uint32_t RegisterEffect(std::shared_ptr<AudioEffect> effect);
  // An effect of the type for the current device format, registered; all bits set for a bad type.
  uint32_t CreateEffect(uint32_t type, const double* params);
  void FreeEffect(uint32_t id);
  void PrepareBuffers(uint32_t maxChannels, uint32_t outChannels, uint32_t frames);
  void MixBuses(uint32_t outChannels, uint32_t frames);
  void NotifyDeviceChange(uint32_t sampleRate, uint32_t channels);
  void MoveEmitterToMainBus(ZRAL_Emitter* e);
  void SetEmitterBus(ZRAL_Emitter* e, AudioBus* bus);
  // Handles of the emitters in use that are routed to the bus, in routing order.
  std::vector<uint32_t> EmitterIds(AudioBus* bus);
  std::vector<float> mixBuffer;  // scratch of the resamplers, then the summed output
  std::vector<float> scratch;

 private:
  std::vector<std::unique_ptr<AudioBus>> m_buses;
  uint32_t m_nextBusId = 0;
  std::map<uint32_t, std::shared_ptr<AudioEffect>> m_effects;
  // The output device's format, for effects made from now on. The library hands
  // it over whenever it opens a device (at start and on every device change), so
  // effects read the same values here as from the context's device itself; the
  // manager only lives while the library has a device (a failed open falls back
  // to the null device), so the zeros of "no device" never arise.
  uint32_t m_rate = 48000;
  uint32_t m_channels = 2;
  void Route(ZRAL_Emitter* e, AudioBus* bus);
};
extern AudioBusManager* g_busManager;

// ---------------------------------------------------------------------------
// Voices.
struct ZRAL_Voice {
  uint8_t active = 0;
  uint8_t stopping = 0;
  uint8_t compressed = 0;
  int32_t sourceIndex = -1;
  uint32_t instanceId = 0;
  uint32_t assetId = 0;
  float priority = 1.0f;
  uint8_t loop = 0;
  GainRamp gain{1.0f};
  float startOffset = 0;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  ZRAL_Emitter* emitter = nullptr;
  double loopStart = 0;
  double loopEnd = 0;
};

struct ZRAL_SoundPlayParams {
  uint32_t kind = 0;
  float x = 0, y = 0, z = 0;
  float referenceDistance = 0;
  float maxDistance = 1.0f;
  float falloffFactor = 1.0f;
  ZRAL_AudioAsset* asset = nullptr;
  uint32_t assetId = 0;
  ZRAL_Emitter* emitter = nullptr;
  int32_t emitterIndex = -1;
  float priority = 0;
  uint8_t loop = 0;
  float gain = 1.0f;
  float offset = -1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  void Init(uint32_t assetId, double priority, bool loop);
  void FromPlayParams(const ZRAL_PlayParams& p);
};

extern std::vector<ZRAL_Voice*> g_voices;
extern std::vector<uint32_t> g_sourceNames;
extern uint32_t g_nextInstanceId;
extern int32_t g_falloffModel;
uint32_t Audio_GetVoiceLimit();
void Audio_SetVoiceLimit(uint32_t n);
void Audio_CreateSources(uint32_t count);
void Audio_DeleteSources(const char* function);
uint32_t Audio_VoiceSource(const ZRAL_Voice* v);
ZRAL_Voice* Audio_GetSoundSourceToPlay(uint32_t assetId, float priority);
int32_t Audio_PlaySoundNoise(ZRAL_SoundPlayParams& p);
bool Audio_ValidatePlayParams(const ZRAL_SoundPlayParams& p);  // true: refused
void Audio_InitNoise(ZRAL_Voice* v, const ZRAL_SoundPlayParams& p);
bool Audio_StartSoundNoise(ZRAL_AudioAsset* a, ZRAL_Voice* v);
void Audio_StopSoundNoise(ZRAL_Voice* v, bool immediate);
void Audio_PauseSoundNoise(ZRAL_Voice* v);
void Audio_ResumeSoundNoise(ZRAL_Voice* v);
bool Audio_NoiseIsPlaying(const ZRAL_Voice* v);
bool Audio_NoiseIsPaused(const ZRAL_Voice* v);
uint32_t Audio_NoiseSourceState(const ZRAL_Voice* v);
ZRAL_Voice* Audio_FindNoiseByInstance(uint32_t id);
ZRAL_Voice* Audio_FindNoiseByAsset(uint32_t assetId);
void setGainForNoise(ZRAL_Voice* v, float gain, int32_t ms);
void Audio_ReleaseNoise(ZRAL_Voice* v);
void Audio_FreeNoise(ZRAL_Voice* v);
void Audio_CollectQueueEvents(ZRAL_Voice* v, uint32_t queueId, bool shutdown);
float Audio_NoiseGetGain(const ZRAL_Voice* v);
float Audio_NoiseGetPitch(const ZRAL_Voice* v);
float Audio_NoiseGetStartOffset(const ZRAL_Voice* v);
AudioBus* Audio_NoiseGetBus(const ZRAL_Voice* v);
void ConfigureSource(ZRAL_Voice* v, const ZRAL_SoundPlayParams& p);
void SetLoopStart(ZRAL_Voice* v, double s);
void SetLoopEnd(ZRAL_Voice* v, double s);
void SetLoopState(ZRAL_Voice* v, bool loop);
double Audio_NoiseGetEffectiveLoopEnd(const ZRAL_Voice* v);
bool Audio_NoiseIsLive(const ZRAL_Voice* v);
void Voices_Clear();
uint32_t Audio_MapFalloffModel(int32_t index);

// ---------------------------------------------------------------------------
// Audio groups.
struct ZRAL_AudioGroup {
  uint32_t state = 0;
  uint32_t id = 0;
  std::atomic<uint32_t> loadProgress{0};
  uint8_t loaderStarted = 0;
  std::atomic<uint8_t> loadFinished{0};
  const void* data = nullptr;
  std::string name;
  Thread loader;
  std::vector<ZRAL_AudioAsset*> assets;
  GainRamp gain{1.0f};
};
ZRAL_AudioGroup* Groups_Find(uint32_t id);
bool Groups_IsLoaded(uint32_t id);
void Groups_AddAsset(ZRAL_AudioAsset* a);
void Groups_Update();
void Groups_InitDefault();
void Groups_Clear();

// ---------------------------------------------------------------------------
// Stream buffers and buffer queues.
struct StreamBuffer {
  StreamBuffer(uint8_t* data, uint64_t capacity, uint32_t bufferName)
      : data(data), capacity(capacity), bufferName(bufferName) {}
  uint8_t* data;
  uint64_t capacity;
  uint64_t used = 0;
  std::vector<StreamMarker> markers;
  uint32_t bufferName;
  uint32_t sampleRate = 0;
  int32_t format = -1;
  uint64_t FreeBytes() const { return capacity - used; }
  uint8_t* WritePosition() const { return data + used; }
  void AddMarker(uint64_t offset, int64_t position) { markers.push_back({offset, position}); }
  void Advance(uint64_t n) { used += n; }
  void Reset() { used = 0; markers.clear(); }
  void SetFormat(uint32_t rate, uint32_t channels, uint32_t bytesPerSample);
};

class BufferQueuePool;
class BufferQueue {
 public:
  static constexpr uint32_t kBlockBytes = 32768;
  explicit BufferQueue(BufferQueuePool* pool);
  ~BufferQueue();
  void AddRef() { m_refs.fetch_add(1, std::memory_order_acq_rel); }
  void Release();
  StreamBuffer* GetFree();
  void QueueFilled(StreamBuffer* b);
  StreamBuffer* PopFilled();
  void BufferDone(uint32_t bufferName);
  void GiveBack(StreamBuffer* b);
  void LabelBuffers(const ZRAL_AudioAsset* a);
  uint64_t References() const { return m_refs.load(std::memory_order_acquire); }
  // Set by the decoder task once its stream has handed over its last block (it
  // reached its end, failed or was closed); cleared while it still decodes. A
  // source that runs dry before this waits for the next block instead of ending.
  void SetDecoderDone(bool done) { m_decoderDone.store(done, std::memory_order_release); }
  bool DecoderDone() const { return m_decoderDone.load(std::memory_order_acquire); }
  size_t FreeCount();
  size_t FilledCount();
  StreamBuffer& Buffer(int i) { return m_buffers[i]; }

 private:
  void ResetAll();
  BufferQueuePool* m_pool;
  uint8_t* m_block;
  std::deque<StreamBuffer*> m_free, m_filled;
  std::vector<StreamBuffer> m_buffers;
  Mutex m_mutex;
  std::atomic<uint64_t> m_refs{0};
  std::atomic<bool> m_decoderDone{false};
};

class BufferQueuePool {
 public:
  BufferQueuePool();
  ~BufferQueuePool();
  BufferQueue* Acquire();
  void Resize(size_t n);
  void MakeAvailable(BufferQueue* q);
  size_t AvailableCount();
  size_t TotalCount();

 private:
  std::deque<BufferQueue*> m_available;
  std::vector<std::unique_ptr<BufferQueue>> m_all;
  Mutex m_mutex;
};

// ---------------------------------------------------------------------------
// Compressed streams (Ogg Vorbis).
struct StreamInfo {
  double duration = -1.0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
};

class CompressedAudioStream {
 public:
  virtual ~CompressedAudioStream() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Fail(const std::string& message) = 0;
  virtual void Decode(StreamBuffer* b) = 0;
  virtual void Seek(double seconds) = 0;
  uint32_t State() const { return m_state.load(std::memory_order_acquire); }
  const std::string& ErrorText() const { return m_error; }
  const StreamInfo& Info() const { return m_info; }
  bool IsOpen() const { return State() == 2 || State() == 3; }
  bool InLoopRegion() const { return m_loopStart <= m_position && m_position < m_loopEnd; }
  void Rearm();
  void SetLooping(bool on);
  void SetLoopStart(double seconds);
  void SetLoopEnd(double seconds);
  int64_t Total() const { return m_total; }
  int64_t Position() const { return m_position; }
  int64_t LoopStart() const { return m_loopStart; }
  int64_t LoopEnd() const { return m_loopEnd; }
  // Test access: the loop-region rules without a decoder.
  void SetForTest(int64_t total, int32_t rate) { m_total = total; m_loopEnd = total; m_info.sampleRate = rate; }
  void SetPositionForTest(int64_t position, uint32_t state) { m_position = position; m_state = state; }

 protected:
  uint64_t m_source = 0;
  uint64_t m_encodedSize = 0;
  int64_t m_total = 0;
  uint64_t m_cursor = 0;
  int64_t m_position = 0;
  int64_t m_loopStart = 0;
  int64_t m_loopEnd = 0;
  bool m_looping = false;
  StreamInfo m_info;
  std::atomic<uint32_t> m_state{0};
  std::string m_error;
};
class TestLoopStream : public CompressedAudioStream {
 public:
  void Open() override {}
  void Close() override { m_state = 0; }
  void Fail(const std::string& m) override { m_state = 4; m_error = m; }
  void Decode(StreamBuffer*) override {}
  void Seek(double) override {}
};
std::unique_ptr<CompressedAudioStream> MakeVorbisMemoryStream(const void* data, uint64_t size);
std::unique_ptr<CompressedAudioStream> MakeVorbisFileStream(const std::string& path);
std::unique_ptr<StreamBuffer> DecodeWholeMemoryStream(const void* data, uint64_t size);
bool ReadStreamInfoFromMemory(const void* data, uint64_t size, StreamInfo* out);
bool ReadStreamInfoFromFile(const char* path, StreamInfo* out);
const char* VorbisErrorText(int code);

// ---------------------------------------------------------------------------
// Decoding tasks and decoder threads.
struct DecoderMessage {
  uint32_t kind;
  union {
    uint8_t flag;
    double seconds;
  } payload;
};

class DecodingTask {
 public:
  DecodingTask(ZRAL_AudioAsset* asset, ZRAL_Voice* voice);
  ~DecodingTask();
  DecodingTask(DecodingTask&& other) noexcept;
  DecodingTask& operator=(DecodingTask&& other) noexcept;
  DecodingTask(const DecodingTask&) = delete;
  void Start();
  void Poll();
  void Run();
  uint32_t state = 0;
  uint32_t instanceId = 0;
  std::unique_ptr<CompressedAudioStream> stream;
  BufferQueue* queue = nullptr;
  std::deque<DecoderMessage> messages;
  bool Finished() const { return state == 3 || state == 4; }
};

class DecoderManager;
class DecoderWorker {
 public:
  explicit DecoderWorker(DecoderManager* manager);
  ~DecoderWorker();
  void Step();
  size_t Load();
  Mutex mutex;
  std::deque<DecodingTask> active, incoming, finished;
  std::deque<std::pair<uint32_t, DecoderMessage>> messages;
  DecoderManager* manager;
  Thread thread;
};

class DecoderManager {
 public:
  DecoderManager();
  ~DecoderManager();
  void AddTask(DecodingTask&& task);
  void PostMessage(uint32_t instanceId, const DecoderMessage& m);
  void CollectFinished(std::vector<DecodingTask>* out);
  void StopWorkers();
  void StartWorkers();
  void ProcessInline() {}
  std::vector<std::unique_ptr<DecoderWorker>> workers;
  Mutex mutex;
  void WaitUntil(int64_t deadline, DecoderWorker* worker);
};

class SyncGroup;
struct ZRAL_EngineState {
  uint64_t voiceCount = 128;
  BufferQueuePool* pool = nullptr;
  DecoderManager* manager = nullptr;
  std::vector<SyncGroup*> syncGroups;
  void SetVoiceCount(uint64_t n);
};
extern ZRAL_EngineState* g_engineState;
void EngineState_Create();
void EngineState_Destroy();

// ---------------------------------------------------------------------------
// Sync groups.
class SyncGroup {
 public:
  struct Track {
    uint32_t assetId;
    ZRAL_Voice* voice;
    uint32_t instanceId;
  };
  explicit SyncGroup(bool looping) : m_looping(looping) {}
  ~SyncGroup();
  void AddAudio(uint32_t assetId);
  void Play();
  void Pause();
  void Resume();
  void Stop();
  void ForceStop();
  void Update();
  float GetPlaybackPosition();
  uint32_t State() const { return m_state; }
  size_t Count() const { return m_tracks.size(); }
  const std::vector<uint32_t>& SourceNames() const { return m_sourceNames; }

 private:
  void Reset();
  std::vector<Track> m_tracks;
  std::vector<uint32_t> m_sourceNames;
  std::vector<uint8_t> m_stopped;
  uint32_t m_state = 0;
  bool m_looping;
};
int32_t SyncGroup_Create(bool looping);
SyncGroup* SyncGroup_Find(int32_t handle);
bool SyncGroup_Free(int32_t handle);

// ---------------------------------------------------------------------------
// Playback-end notifications.
class PlaybackEndQueue {
 public:
  void Post(int32_t voiceIndex, uint32_t instanceId, uint32_t assetId);
  void MarkStopped(int32_t voiceIndex);
  void ScheduleEnded(std::vector<uint32_t>& names);  // render thread, context mutex held
  void Drain();
  void FlushAll();
  bool Pop(ZRAL_EndedRecord* out);
  size_t OutputCount() const { return m_output.size(); }

 private:
  struct Pending {
    std::deque<ZRAL_EndedRecord> items;
    uint32_t ready = 0;
  };
  std::map<uint32_t, Pending> m_pending;
  std::deque<uint32_t> m_ready;
  std::deque<ZRAL_EndedRecord> m_output;
  Mutex m_mutex;
};
extern PlaybackEndQueue* g_playbackEnd;

// Audio inputs.
void Inputs_Clear();

}  // namespace zral
