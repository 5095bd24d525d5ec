// The runner's audio layer: the only road from the runner into the audio library
// (ZRAL). Every Audio_ function is guarded: with audio switched off ("-noaudio")
// it answers its default silently; before Audio_Init it warns and answers its
// default; otherwise it calls the library, passes the result code to
// Audio_CheckResult and answers what the library wrote (the default when it
// failed). Audio_Tick turns what the library reports into asynchronous events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataChunk;
struct RValue;
struct ZRAL_SourceDebugInfo;
class GameData;

extern bool g_AudioDisabled;
extern bool g_AudioInitialised;
extern bool g_AudioErrorsFatal;

// Asynchronous event sub-types of this layer.
constexpr int32_t kAudioEventGroup = 72;
constexpr int32_t kAudioEventRecording = 73;
constexpr int32_t kAudioEventQueue = 74;
constexpr int32_t kAudioEventSystem = 75;
constexpr int32_t kAudioEventPlaybackEnded = 80;

struct AudioPlayParams {
  AudioPlayParams();
  uint32_t kind;
  uint32_t sound;
  double priority;
  bool loop;
  double gain;
  double offset;
  double pitch;
  uint32_t listenerMask;
  float x, y, z;
  float falloffRef, falloffMax, falloffFactor;
  uint32_t emitter;
};

int32_t Audio_CheckResult(int32_t code);
void Audio_SetErrorsFatal(bool fatal);
void Audio_Init();
void Audio_Quit();
void Audio_Tick();
void Audio_SubTick();
void Audio_PostSystemStatus();
void Audio_GenerateQueueEvents();
int32_t Audio_GetSystemVersion();

int32_t Audio_SoundPlay(const AudioPlayParams& params);
// Fills the record from a script struct's members (audio_play_sound_ext).
void Audio_ParsePlayParams(AudioPlayParams* params, RValue* structValue);

// Sound assets and instances.
bool Audio_SoundExists(int32_t id);
double Audio_SoundGetDuration(int32_t id);
double Audio_SoundGetGain(int32_t id);
int32_t Audio_SoundGetGroupId(int32_t id);
int32_t Audio_SoundGetIdFromVoice(int32_t instance);
uint32_t Audio_SoundGetListenerMask(int32_t id);
std::string Audio_SoundGetName(int32_t id);
double Audio_SoundGetPitch(int32_t id);
double Audio_SoundGetPlaybackPosition(int32_t id);
int32_t Audio_SoundGetType(int32_t id);
bool Audio_SoundIsPaused(int32_t id);
bool Audio_SoundIsPlaying(int32_t id);
void Audio_SoundPause(int32_t id);
void Audio_SoundResume(int32_t id);
void Audio_SoundStop(int32_t id);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();
void Audio_SoundStopAll(bool atOnce);
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds);
void Audio_SoundSetPitch(int32_t id, float pitch);
void Audio_SoundSetPlaybackPosition(int32_t id, float seconds);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
double Audio_LoopGetStart(int32_t id);
double Audio_LoopGetEnd(int32_t id);
bool Audio_LoopGetState(int32_t id);
void Audio_LoopSetStart(int32_t id, double seconds);
void Audio_LoopSetEnd(int32_t id, double seconds);
void Audio_LoopSetState(int32_t id, bool loop);
int32_t Audio_Find(const char* name);
void Audio_SoundList(std::vector<uint32_t>* ids);

// Emitters and the listener.
int32_t Audio_EmitterCreate();
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterFree(int32_t emitter);
double Audio_EmitterGetGain(int32_t emitter);
double Audio_EmitterGetPitch(int32_t emitter);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterGetPosition(int32_t emitter, float out[3]);
void Audio_EmitterGetVelocity(int32_t emitter, float out[3]);
void Audio_EmitterSetGain(int32_t emitter, double gain);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetFalloff(int32_t emitter, double ref, double max, double factor);
int32_t Audio_EmitterGetBusHandle(int32_t emitter);  // -1 when the library fails
void Audio_EmitterSetBusHandle(int32_t emitter, uint32_t bus);
uint32_t Audio_ListenerGetCount();
double Audio_ListenerGetGain(int32_t index);
uint32_t Audio_ListenerGetGlobalMask();
void Audio_ListenerSetGain(int32_t index, float gain);
void Audio_ListenerSetGlobalMask(uint32_t mask);
void Audio_ListenerSetPosition(int32_t index, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t index, double x, double y, double z);
void Audio_ListenerSetOrientation(int32_t index, double ax, double ay, double az, double ux, double uy, double uz);
int32_t Audio_ListenerGetData(int32_t index);  // ds_map index or -1
int32_t Audio_ListenerGetInfo(int32_t index);  // ds_map index or -1

// Engine.
bool Audio_EngineIsAvailable();
void Audio_EngineSetFalloffModel(int32_t model);
void Audio_EngineSetNumVoices(int32_t count);
double Audio_DbToLin(double db);
double Audio_LinToDb(double linear);
void Audio_EngineDebug(bool on);
// The live emitters (0 when refused), with the largest index in use (-1 when
// none) and the emitter table's size.
int32_t Audio_EngineGetNumEmitters(int32_t* maxIndex, int32_t* allocatedSize);
// One record per voice for the debug overlay (ZRAL.h); empty when there are no
// voices or the library fails.
std::vector<ZRAL_SourceDebugInfo> Audio_EngineGetDebugInfo();
// The blocks of the mixer's last pass (the overlay's audio page): samples as
// mixed, interleaved, 2 or 4 bytes each (16-bit integer or float).
struct Audio_MixCapture {
  std::vector<uint8_t> samples;
  uint32_t frames = 0, channels = 0, bytesPerSample = 0;
};
std::vector<Audio_MixCapture> Audio_EngineGetMixCaptures();
extern uint32_t g_AudioDebugFlags;

// Audio groups.
double Audio_GroupGetGain(int32_t group);
double Audio_GroupGetLoadProgress(int32_t group);
std::string Audio_GroupGetName(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
void Audio_GroupStopAll(int32_t group);
bool Audio_GroupIsLoaded(int32_t group);
bool Audio_GroupUnload(int32_t group);
std::vector<uint32_t> Audio_GroupGetAssetIds(int32_t group);
bool Audio_GroupLoad(int32_t group);
void Audio_GroupLoadFile();
// A group-file image the library gave back (freed when it is one of ours), and
// every image still lent to the library (after it stopped).
void Audio_GroupImageReleased(const void* image);
void Audio_FreeGroupImages();

// Sync groups.
int32_t Audio_SyncGroupCreate(bool looping);
void Audio_SyncGroupFree(int32_t group);
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
void Audio_SyncGroupStop(int32_t group);
double Audio_SyncGroupGetPlaybackPosition(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);

// Buses by library handle.
std::vector<uint32_t> Audio_BusGetEmitterIds(uint32_t bus);
void Audio_BusClearEmitters(uint32_t bus);

// Buffer sounds, play queues, streams and recording.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_BufferSoundFree(int32_t id);
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool report);
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
bool Audio_QueueFree(int32_t queue);
int32_t Audio_QueueGetNumBuffers(int32_t queue);
int32_t Audio_StreamCreate(const char* name);
int32_t Audio_StreamFree(int32_t id);
int32_t Audio_InputGetCount();
int32_t Audio_InputGetInfo(int32_t index);
int32_t Audio_InputStart(int32_t index);
int32_t Audio_InputStop(int32_t handle);

// The game-data readers of SOND, AGRP and AUDO, over the whole file image. Bad
// offsets, counts or sizes fail the read ("Error on load").
bool Audio_LoadSounds(const GameDataChunk& chunk);
bool Audio_LoadGroups(const GameDataChunk& chunk);
bool Audio_LoadAudioData(const GameDataChunk& chunk);
// Sets the three chunk readers on the game data. `audioOff`, when given, is asked
// before each chunk whether audio is switched off for the run.
void Audio_InstallReaders(GameData& data, bool (*audioOff)() = nullptr);

// Forgets the layer's state (tests): the flags back to their start values, the
// pending group files and the found-stream set emptied.
void Audio_ResetForTests();
