// The runner's audio layer: guard, result mapping, start-up with the runner's
// platform tables, the per-frame tick and its events, and the wrapper family.
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Win32/Thread.h"
#include "DU_Vodire/ZRAL/ZRAL.h"

#include <SDL.h>

// While set, the guarded calls return their fallback values without a warning, unlike the
// uninitialised case, which prints one. The game data readers also refresh it from the query given
// to Audio_InstallReaders.
bool g_AudioDisabled = false;
// Set by Audio_Init once the library has been started, and cleared by Audio_Quit or by the exit
// handler, whichever stops the library.
bool g_AudioInitialised = false;
// Decides whether the severe result codes in Audio_CheckResult go to ZRErrorText or just to the
// console.
bool g_AudioErrorsFatal = true;
uint32_t g_AudioDebugFlags = 0;

namespace {

// Ids of streamed sounds whose file has already been found, so that Audio_SoundPlay looks on disk
// once per sound and not at every play. Audio_StreamFree removes the id, so a later sound given
// the same id is checked afresh.
std::unordered_set<int32_t> g_StreamedSoundsFound;

// The guard in front of the library calls: true means the caller must return its fallback value
// without touching the library. The name is that of the calling function and appears in the
// warning.
bool Refused(const char* name) {
  if (g_AudioDisabled) return true;
  if (!g_AudioInitialised) {
    g_MainConsole->Output("Warning: Prevented call into an uninitialised zral from %s\n", name);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ platform tables

void* AudioAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
// The library passes alignment first and size second, while the memory manager takes them the
// other way round. The block is cleared here by hand; a failed allocation is passed on as null and
// must not reach memset.
void* AudioAllocAligned(size_t alignment, size_t size) {
  void* p = MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}
void AudioFree(void* block) {
  if (block != nullptr) MemoryManager::Free(block);
}

// Formats the library's message and sends it to the main console; the leading integer is ignored.
// Text beyond 1023 characters is cut off.
void AudioLog(int, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s" because it may contain percent signs, which the console
  // would otherwise take as format directives.
  g_MainConsole->Output("%s", text);
}

// The non-throwing new reports a failed allocation to the library as null instead of sending an
// exception through its code.
void* AudioMutexCreate() { return new (std::nothrow) Mutex(""); }
void AudioMutexDestroy(void* m) { delete static_cast<Mutex*>(m); }
void AudioMutexLock(void* m) { Mutex::Lock(static_cast<Mutex*>(m)); }
void AudioMutexUnlock(void* m) { Mutex::Unlock(static_cast<Mutex*>(m)); }

// The handle the library holds for a thread. stopRequested is written by the stopping thread and
// read by the running one, so both sides take termMutex around it.
struct AudioThread {
  CThread thread;
  Mutex termMutex{"TermMutex"};
  bool stopRequested = false;
};
// Carries the library's entry point and argument through CThread, whose entry has a different
// signature. AudioThreadCreate allocates it and the new thread frees it.
struct ThreadStart {
  void (*entry)(void*);
  void* argument;
};

// Runs on the new thread. The record is copied and deleted before the entry is called, so it does
// not stay allocated for as long as the thread runs.
int64_t AudioThreadEntry(void* record) {
  ThreadStart s = *static_cast<ThreadStart*>(record);
  delete static_cast<ThreadStart*>(record);
  s.entry(s.argument);
  return 0;
}

// Returns 0 on success and 1 when the thread can't start. The handle is stored through out before
// the start, so that it is in place by the time the new thread runs.
int AudioThreadCreate(void** out, void (*entry)(void*), void* argument) {
  auto* t = new AudioThread;
  auto* record = new ThreadStart{entry, argument};
  *out = t;
  if (!t->thread.Start(AudioThreadEntry, record, "", 1)) {
    // The thread never ran, so AudioThreadEntry will not free the record and it has to be freed
    // here.
    delete record;
    return 1;
  }
  return 0;
}

// Asks the thread to end, waits for it and frees the handle, which must not be used afterwards. A
// null handle is ignored.
void AudioThreadStopAndJoin(void* handle) {
  auto* t = static_cast<AudioThread*>(handle);
  if (t == nullptr) return;
  t->thread.Signal();
  Mutex::Lock(&t->termMutex);
  t->stopRequested = true;
  Mutex::Unlock(&t->termMutex);
  // The join must come before the delete: until the thread has ended it may still call
  // AudioThreadStopRequested, which locks the mutex inside this object.
  t->thread.Join();
  t->thread.Release();
  delete t;
}

void AudioThreadSleep(uint32_t ms) { Thread_Sleep(ms); }

// Polled by the library to learn whether a thread should finish. A null handle counts as not asked
// to stop.
bool AudioThreadStopRequested(void* handle) {
  auto* t = static_cast<AudioThread*>(handle);
  if (t == nullptr) return false;
  Mutex::Lock(&t->termMutex);
  const bool r = t->stopRequested;
  Mutex::Unlock(&t->termMutex);
  return r;
}

// ------------------------------------------------------------ device changes

// SDL reports output devices coming and going as events on the thread that pumps
// them (the window layer's); a watch sees each as it is queued and raises the
// library's device-change flag, which the next tick acts on.
int WatchAudioDevices(void*, SDL_Event* e) {
  // iscapture is nonzero for recording devices, so plugging in a microphone does not raise the
  // flag.
  if ((e->type == SDL_AUDIODEVICEADDED || e->type == SDL_AUDIODEVICEREMOVED) && e->adevice.iscapture == 0)
    ZRAL_SignalDeviceChange();
  // SDL ignores the result of an event watch, so this value neither drops nor keeps the event.
  return 1;
}
// Keeps the watch from being added twice when Audio_Init runs more than once, and tells Audio_Quit
// whether there is one to remove.
bool g_DeviceWatch = false;

// ------------------------------------------------------------ events

int32_t MapOf(std::initializer_list<DsMapTriple> pairs) {
  // In the calls here a numeric entry has nullptr as its text, and a text entry has 0 as its
  // number. The list lives only until this call returns.
  return DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.begin());
}

// Gives back one reference taken by Audio_BufferSoundCreate or Audio_QueueBuffer. A buffer that no
// longer exists is passed over in silence; a count that drops below zero is reported, since it
// means more releases than references.
void ReleaseBufferRef(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return;
  if (--b->m_RefCount < 0) g_MainConsole->Output("Decrementing buffer ref count to less than zero\n");
}

}  // namespace

// The defaults give a plain play at normal gain and pitch. No sound or emitter is chosen: both
// start as 0xFFFFFFFF, which Audio_SoundPlay casts to -1 for the library.
AudioPlayParams::AudioPlayParams()
    : kind(0),
      sound(0xFFFFFFFFu),
      priority(0),
      loop(false),
      gain(1.0),
      offset(-1.0),
      pitch(1.0),
      listenerMask(1),
      x(0),
      y(0),
      z(0),
      falloffRef(0),
      falloffMax(0),
      falloffFactor(1.0f),
      emitter(0xFFFFFFFFu) {}

// Reports a library result and hands the same code back, so that callers can wrap a call and test
// for nonzero in one expression.
int32_t Audio_CheckResult(int32_t code) {
  switch (code) {
    // Code 8 is as quiet as success but is still nonzero, so a caller that tests for 0 takes its
    // fallback path with no message printed.
    case 0:
    case 8: return code;
    case 1:
    case 2:
    case 3:
    // These codes go to the console whatever g_AudioErrorsFatal says.
    case 6: g_MainConsole->Output("Error: %s", ZRAL_GetLastError()); return code;
    case 4:
    case 5:
    case 7:
      if (g_AudioErrorsFatal) ZRErrorText(ZRAL_GetLastError());
      else g_MainConsole->Output("Error: %s", ZRAL_GetLastError());
      return code;
    default:
      if (g_AudioErrorsFatal) ZRErrorText("Unknown zral error - please report this as a bug!\n");
      else g_MainConsole->Output("Error: %s", "Unknown zral error - please report this as a bug!\n");
      return code;
  }
}

void Audio_SetErrorsFatal(bool fatal) { g_AudioErrorsFatal = fatal; }
int32_t Audio_GetSystemVersion() { return 1; }

// Starts the library with the runner's own memory, file, logging, mutex and thread functions, then
// watches for device changes and creates the main bus. Does nothing when audio is disabled.
void Audio_Init() {
  if (g_AudioDisabled) return;
  // The tables are static so that they outlive this call, whether or not the library keeps the
  // pointers it is given.
  static const ZRAL_AllocatorFunctions alloc{AudioAlloc, AudioAllocAligned, AudioFree};
  static ZRAL_FilesystemFunctions files{};
  static const ZRAL_LoggingFunctions logging{AudioLog};
  static const ZRAL_MutexFunctions mutexes{AudioMutexCreate, AudioMutexDestroy, AudioMutexLock, AudioMutexUnlock};
  static const ZRAL_ThreadFunctions threads{AudioThreadCreate, AudioThreadStopAndJoin, AudioThreadSleep,
                                            AudioThreadStopRequested};
  // The function tables are set before ZRAL_Init so that the library has them from the moment it
  // starts.
  Audio_CheckResult(ZRAL_SetAllocatorFunctions(&alloc));
  Audio_CheckResult(ZRAL_SetFilesystemFunctions(ZRAL_GetDefaultFileFunctions(&files)));
  Audio_CheckResult(ZRAL_SetLoggingFunctions(&logging));
  Audio_CheckResult(ZRAL_SetMutexFunctions(&mutexes));
  Audio_CheckResult(ZRAL_SetThreadFunctions(&threads));
  Audio_CheckResult(ZRAL_Init());
  g_AudioInitialised = true;
  // A process that exits without the runner's shutdown (an unhandled script error
  // ends it with exit) stops the library first: its threads must not outlive the
  // objects they wait on, which the exit then destroys.
  static bool atExit = false;
  // The handler is registered once per process even if audio is stopped and started again. After a
  // normal Audio_Quit it finds the flag cleared and does nothing.
  if (!atExit) {
    std::atexit([] {
      if (!g_AudioInitialised) return;
      ZRAL_Quit();
      g_AudioInitialised = false;
    });
    atExit = true;
  }
  if (!g_DeviceWatch) {
    SDL_AddEventWatch(WatchAudioDevices, nullptr);
    g_DeviceWatch = true;
  }
  AudioBus_CreateMain();
}

// Stops the library and undoes what Audio_Init set up. A second call is stopped by the guard, with
// a warning unless audio is disabled.
void Audio_Quit() {
  if (Refused("Audio_Quit")) return;
  Audio_CheckResult(ZRAL_Quit());
  // Sound data points straight into the group-file images, so they may be freed only after the
  // library has stopped reading them.
  Audio_FreeGroupImages();
  g_AudioInitialised = false;
  if (g_DeviceWatch) {
    SDL_DelEventWatch(WatchAudioDevices, nullptr);
    g_DeviceWatch = false;
  }
}

void Audio_SubTick() {
  if (Refused("Audio_SubTick")) return;
  Audio_CheckResult(ZRAL_SubTick());
}

// Turns the library's finished queue blocks into script events. Called from Audio_Tick, and from
// Audio_QueueFree so that the blocks of a freed queue are settled at once.
void Audio_GenerateQueueEvents() {
  if (Refused("Audio_GenerateQueueEvents")) return;
  uint32_t n = 0;
  Audio_CheckResult(ZRAL_QueueGetNumEvents(&n));
  if (n == 0) return;
  // The library writes one record per pending event into this array, so it is sized from the count
  // just read.
  std::vector<ZRAL_QueueEvent> events(n);
  if (Audio_CheckResult(ZRAL_QueueGetEvents(events.data())) != 0) return;
  for (const ZRAL_QueueEvent& e : events) {
    // Drops the reference that Audio_QueueBuffer took for this block, before the event that tells
    // scripts about it is posted.
    ReleaseBufferRef(e.bufferId);
    Async_PostMapEvent(MapOf({{"queue_id", double(e.queueId), nullptr},
                              {"buffer_id", double(e.bufferId), nullptr},
                              {"queue_shutdown", e.shutdown ? 1.0 : 0.0, nullptr}}),
                       kAudioEventQueue);
  }
}

// The per-frame update: the library ticks first, then its results are collected in turn as ended
// sounds, queue blocks, audio groups and recorded input. Each phase has its own guard, so a
// warning names the phase concerned.
void Audio_Tick() {
  if (Refused("Audio_Tick")) return;
  Audio_CheckResult(ZRAL_Tick());
  if (!Refused("Audio_GenerateEndOfPlaybackEvents")) {
    ZRAL_EndedRecord r{};
    int32_t rc;
    // One event is posted for each ended sound until the library returns nonzero. That last code
    // still goes through Audio_CheckResult, which stays silent for 8 but reports a real error.
    while ((rc = ZRAL_AudioPopEnded(&r)) == 0)
      Async_PostMapEvent(MapOf({{"sound_id", double(r.instanceId), nullptr},
                                {"asset_id", double(r.assetId), nullptr},
                                {"was_stopped", r.wasStopped ? 1.0 : 0.0, nullptr}}),
                         kAudioEventPlaybackEnded);
    Audio_CheckResult(rc);
  }
  Audio_GenerateQueueEvents();
  if (!Refused("Audio_TickGroups")) {
    // Handles group files still waiting in the pending list before the loaded groups are collected
    // below.
    Audio_GroupLoadFile();
    uint32_t group = 0;
    // A nonzero result simply ends the loop and is not reported.
    while (ZRAL_GroupPopLoaded(&group) == 0)
      Async_PostMapEvent(MapOf({{"type", 0, "audiogroup_load"}, {"group_id", double(group), nullptr}}),
                         kAudioEventGroup);
    // Images the library has finished with come back here to be freed. Audio_GroupImageReleased
    // ignores a pointer it has not recorded, so no other memory can be freed this way.
    const void* data = nullptr;
    while (ZRAL_GroupPopReleasedData(&data) == 0) Audio_GroupImageReleased(data);
  }
  if (!Refused("Audio_TickInputs")) {
    uint32_t active = 0;
    Audio_CheckResult(ZRAL_InputGetActiveCount(&active));
    for (uint32_t i = 0; i < active; ++i) {
      uint32_t n = 0;
      // An input with nothing recorded since the last read is skipped, so scripts get no empty
      // recording events.
      if (ZRAL_InputGetAvailable(int32_t(i), &n) != 0 || n == 0) continue;
      // A new buffer is made for each input with data on each tick, exactly as large as the data
      // waiting.
      const int32_t index = Buffer_Create(int32_t(n), eBuffer_Fast, 0);
      IBuffer* b = Buffer_Get(index);
      if (b == nullptr) return;
      // On a failed read the new buffer is freed, as no event will carry its id to a script. The
      // remaining inputs then wait for the next tick.
      if (ZRAL_InputReadData(int32_t(i), b->m_pData, int32_t(n)) != 0) {
        g_MainConsole->Output("Error: Failed to fetch data for audio input handle %d\n", int32_t(i));
        Buffer_Free(index);
        return;
      }
      // The data was written straight into the buffer's memory, so the used size has to be set by
      // hand. If it stayed 0, CheckedBuffer would refuse the buffer as empty when a script tried
      // to queue it.
      b->m_UsedSize = std::min<int32_t>(int32_t(n), b->m_Size);
      Async_PostMapBufferEvent(MapOf({{"buffer_id", double(index), nullptr},
                                      {"channel_index", double(i), nullptr},
                                      {"data_len", double(n), nullptr}}),
                               index, kAudioEventRecording);
    }
  }
}

// Posts the status event in every case, even when audio is disabled or not started, so that a
// script waiting for it gets an answer; both of those cases report "unavailable".
void Audio_PostSystemStatus() {
  bool available = false;
  if (!g_AudioDisabled) {
    if (!g_AudioInitialised) g_MainConsole->Output("Warning: Prevented call into an uninitialised zral from %s\n",
                                                   "Audio_EngineIsAvailable");
    else available = Audio_EngineIsAvailable();
  }
  Async_PostMapEvent(MapOf({{"event_type", 0, "audio_system_status"},
                            {"status", 0, available ? "available" : "unavailable"}}),
                     kAsyncSystem);
}

// Starts a sound and returns the id of the playing instance, or -1 when the call is refused, the
// stream's file is missing or the library fails.
int32_t Audio_SoundPlay(const AudioPlayParams& p) {
  if (Refused("Audio_SoundPlay")) return -1;
  const char* path = nullptr;
  Audio_CheckResult(ZRAL_AudioGetStreamPath(int32_t(p.sound), &path));
  // A null path means there is no file to look for. A stream made by Audio_StreamCreate is already
  // in the set, because its file was found when it was created.
  if (path != nullptr && g_StreamedSoundsFound.count(int32_t(p.sound)) == 0) {
    if (LoadSave_FileExists(path)) {
      g_StreamedSoundsFound.insert(int32_t(p.sound));
    } else {
      ZRError("Failed to find streamed sound with path '%s'\n", path);
      return -1;
    }
  }
  ZRAL_PlayParams r;
  // The library fills in its own defaults first; the assignments below then overwrite the ones the
  // caller controls, so this call can't be moved after them.
  ZRAL_PlayParams_Init(&r, int32_t(p.sound), p.priority, p.loop);
  r.kind = p.kind;
  r.gain = p.gain;
  r.offset = p.offset;
  r.pitch = p.pitch;
  r.listenerMask = p.listenerMask;
  // The caller's mask is marked as given on every play, including the default of 1 from
  // AudioPlayParams.
  r.hasListenerMask = true;
  r.x = p.x;
  r.y = p.y;
  r.z = p.z;
  r.referenceDistance = p.falloffRef;
  r.maxDistance = p.falloffMax;
  r.falloffFactor = p.falloffFactor;
  r.emitterIndex = int32_t(p.emitter);
  uint32_t instance = 0xFFFFFFFFu;
  if (Audio_CheckResult(ZRAL_AudioPlay(&r, &instance)) != 0) return -1;
  return int32_t(instance);
}

// ------------------------------------------------------------ the wrapper family

#define AUDIO_GET(FN, ARGS, Type, Default, LibType, Call) \
  Type FN ARGS {                                          \
    LibType out = LibType(Default);                       \
    if (Refused(#FN)) return Type(Default);               \
    if (Audio_CheckResult(Call) != 0) return Type(Default); \
    return Type(out);                                     \
  }
// The form for calls without a result: a refused call does nothing, and a library error is
// reported but not returned to the caller. In both macros #FN turns the wrapper's name into the
// text used by the guard's warning.
#define AUDIO_DO(FN, ARGS, Call)  \
  void FN ARGS {                  \
    if (Refused(#FN)) return;     \
    Audio_CheckResult(Call);      \
  }

// Arguments of AUDIO_GET are the name, parameters, return type, fallback, library type and call.
// The call must write to the macro's local named out, so no parameter may use that name. The
// fallback is returned on refusal and on any nonzero result. For ids it is -1: stored in a
// uint32_t it becomes 4294967295, and cast back to int32_t it is -1 again. Pitch falls back to the
// neutral 1.0.
AUDIO_GET(Audio_SoundExists, (int32_t id), bool, false, bool, ZRAL_AudioExists(id, &out))
AUDIO_GET(Audio_SoundGetDuration, (int32_t id), double, -1.0, float, ZRAL_AudioGetDuration(id, &out))
AUDIO_GET(Audio_SoundGetGain, (int32_t id), double, 0.0, float, ZRAL_AudioGetGain(id, &out))
AUDIO_GET(Audio_SoundGetGroupId, (int32_t id), int32_t, -1, uint32_t, ZRAL_AudioGetGroupId(id, &out))
AUDIO_GET(Audio_SoundGetIdFromVoice, (int32_t id), int32_t, -1, uint32_t, ZRAL_AudioGetIdFromVoice(id, &out))
AUDIO_GET(Audio_SoundGetListenerMask, (int32_t id), uint32_t, 0, uint32_t, ZRAL_AudioGetListenerMask(id, &out))
AUDIO_GET(Audio_SoundGetPitch, (int32_t id), double, 1.0, float, ZRAL_AudioGetPitch(id, &out))
AUDIO_GET(Audio_SoundGetPlaybackPosition, (int32_t id), double, 0.0, float, ZRAL_AudioGetPlaybackPosition(id, &out))
AUDIO_GET(Audio_SoundGetType, (int32_t id), int32_t, -1, uint32_t, ZRAL_AudioGetType(id, &out))
AUDIO_GET(Audio_SoundIsPaused, (int32_t id), bool, false, bool, ZRAL_AudioIsPaused(id, &out))
AUDIO_GET(Audio_SoundIsPlaying, (int32_t id), bool, false, bool, ZRAL_AudioIsPlaying(id, &out))
AUDIO_DO(Audio_SoundPause, (int32_t id), ZRAL_AudioPause(id))
AUDIO_DO(Audio_SoundResume, (int32_t id), ZRAL_AudioResume(id))
AUDIO_DO(Audio_SoundStop, (int32_t id), ZRAL_AudioStop(id))
AUDIO_DO(Audio_SoundPauseAll, (), ZRAL_AudioPauseAll())
AUDIO_DO(Audio_SoundResumeAll, (), ZRAL_AudioResumeAll())
AUDIO_DO(Audio_SoundStopAll, (bool atOnce), ZRAL_AudioStopAll(atOnce))
AUDIO_DO(Audio_SoundSetGain, (int32_t id, float g, int32_t ms), ZRAL_AudioSetGain(id, g, ms))
AUDIO_DO(Audio_SoundSetPitch, (int32_t id, float p), ZRAL_AudioSetPitch(id, p))
AUDIO_DO(Audio_SoundSetPlaybackPosition, (int32_t id, float s), ZRAL_AudioSetPlaybackPosition(id, s))
AUDIO_DO(Audio_SoundSetListenerMask, (int32_t id, uint32_t m), ZRAL_AudioSetListenerMask(id, m))
AUDIO_GET(Audio_LoopGetStart, (int32_t id), double, 0.0, double, ZRAL_AudioGetLoopStart(id, &out))
AUDIO_GET(Audio_LoopGetEnd, (int32_t id), double, 0.0, double, ZRAL_AudioGetLoopEnd(id, &out))
AUDIO_GET(Audio_LoopGetState, (int32_t id), bool, false, bool, ZRAL_AudioGetLoopState(id, &out))
AUDIO_DO(Audio_LoopSetStart, (int32_t id, double s), ZRAL_AudioSetLoopStart(id, s))
AUDIO_DO(Audio_LoopSetEnd, (int32_t id, double s), ZRAL_AudioSetLoopEnd(id, s))
AUDIO_DO(Audio_LoopSetState, (int32_t id, bool l), ZRAL_AudioSetLoopState(id, l))

AUDIO_GET(Audio_EmitterCreate, (), int32_t, -1, uint32_t, ZRAL_EmitterCreate(&out))
AUDIO_GET(Audio_EmitterExists, (int32_t e), bool, false, bool, ZRAL_EmitterExists(e, &out))
AUDIO_DO(Audio_EmitterFree, (int32_t e), ZRAL_EmitterFree(e))
AUDIO_GET(Audio_EmitterGetGain, (int32_t e), double, 0.0, float, ZRAL_EmitterGetGain(e, &out))
AUDIO_GET(Audio_EmitterGetPitch, (int32_t e), double, 1.0, float, ZRAL_EmitterGetPitch(e, &out))
AUDIO_GET(Audio_EmitterGetListenerMask, (int32_t e), uint32_t, 1, uint32_t, ZRAL_EmitterGetListenerMask(e, &out))
AUDIO_DO(Audio_EmitterSetGain, (int32_t e, double g), ZRAL_EmitterSetGain(e, g))
AUDIO_DO(Audio_EmitterSetPitch, (int32_t e, double p), ZRAL_EmitterSetPitch(e, p))
AUDIO_DO(Audio_EmitterSetListenerMask, (int32_t e, uint32_t m), ZRAL_EmitterSetListenerMask(e, m))
AUDIO_DO(Audio_EmitterSetPosition, (int32_t e, double x, double y, double z), ZRAL_EmitterSetPosition(e, x, y, z))
AUDIO_DO(Audio_EmitterSetVelocity, (int32_t e, double x, double y, double z), ZRAL_EmitterSetVelocity(e, x, y, z))
AUDIO_DO(Audio_EmitterSetFalloff, (int32_t e, double r, double m, double f), ZRAL_EmitterSetFalloff(e, r, m, f))
AUDIO_GET(Audio_EmitterGetBusHandle, (int32_t e), int32_t, -1, uint32_t, ZRAL_EmitterGetBus(e, &out))
AUDIO_DO(Audio_EmitterSetBusHandle, (int32_t e, uint32_t bus), ZRAL_EmitterSetBus(e, bus))
AUDIO_GET(Audio_ListenerGetCount, (), uint32_t, 0, uint32_t, ZRAL_ListenerGetCount(&out))
AUDIO_GET(Audio_ListenerGetGain, (int32_t i), double, 0.0, float, ZRAL_ListenerGetGain(i, &out))
AUDIO_GET(Audio_ListenerGetGlobalMask, (), uint32_t, 0, uint32_t, ZRAL_ListenerGetGlobalMask(&out))
AUDIO_DO(Audio_ListenerSetGain, (int32_t i, float g), ZRAL_ListenerSetGain(i, g))
AUDIO_DO(Audio_ListenerSetGlobalMask, (uint32_t m), ZRAL_ListenerSetGlobalMask(m))
AUDIO_DO(Audio_ListenerSetPosition, (int32_t i, double x, double y, double z), ZRAL_ListenerSetPosition(i, x, y, z))
AUDIO_DO(Audio_ListenerSetVelocity, (int32_t i, double x, double y, double z), ZRAL_ListenerSetVelocity(i, x, y, z))
AUDIO_DO(Audio_ListenerSetOrientation, (int32_t i, double ax, double ay, double az, double ux, double uy, double uz),
         ZRAL_ListenerSetOrientation(i, ax, ay, az, ux, uy, uz))

AUDIO_GET(Audio_EngineIsAvailable, (), bool, false, bool, ZRAL_EngineIsAvailable(&out))
AUDIO_DO(Audio_EngineSetFalloffModel, (int32_t m), ZRAL_EngineSetFalloffModel(m))
AUDIO_DO(Audio_EngineSetNumVoices, (int32_t n), ZRAL_EngineSetNumVoices(n))
AUDIO_GET(Audio_DbToLin, (double db), double, 0.0, double, ZRAL_DbToLin(db, &out))
AUDIO_GET(Audio_LinToDb, (double l), double, -std::numeric_limits<double>::infinity(), double, ZRAL_LinToDb(l, &out))

AUDIO_GET(Audio_GroupGetGain, (int32_t g), double, 0.0, float, ZRAL_GroupGetGain(g, &out))
AUDIO_GET(Audio_GroupGetLoadProgress, (int32_t g), double, 0.0, double, ZRAL_GroupGetLoadProgress(g, &out))
AUDIO_DO(Audio_GroupSetGain, (int32_t g, float gain, int32_t ms), ZRAL_GroupSetGain(g, gain, ms))
AUDIO_DO(Audio_GroupStopAll, (int32_t g), ZRAL_GroupStopAll(g))

AUDIO_GET(Audio_SyncGroupCreate, (bool looping), int32_t, -1, uint32_t, ZRAL_SyncGroupCreate(looping, &out))
AUDIO_DO(Audio_SyncGroupFree, (int32_t g), ZRAL_SyncGroupFree(g))
AUDIO_GET(Audio_SyncGroupAddSound, (int32_t g, int32_t s), int32_t, -1, uint32_t, ZRAL_SyncGroupAddAudio(g, s, &out))
AUDIO_DO(Audio_SyncGroupPlay, (int32_t g), ZRAL_SyncGroupPlay(g))
AUDIO_DO(Audio_SyncGroupPause, (int32_t g), ZRAL_SyncGroupPause(g))
AUDIO_DO(Audio_SyncGroupResume, (int32_t g), ZRAL_SyncGroupResume(g))
AUDIO_DO(Audio_SyncGroupStop, (int32_t g), ZRAL_SyncGroupStop(g))
AUDIO_GET(Audio_SyncGroupGetPlaybackPosition, (int32_t g), double, 0.0, float,
          ZRAL_SyncGroupGetPlaybackPosition(g, &out))
AUDIO_GET(Audio_SyncGroupIsPaused, (int32_t g), bool, false, bool, ZRAL_SyncGroupIsPaused(g, &out))
AUDIO_GET(Audio_SyncGroupIsPlaying, (int32_t g), bool, false, bool, ZRAL_SyncGroupIsPlaying(g, &out))
AUDIO_DO(Audio_BusClearEmitters, (uint32_t bus), ZRAL_BusClearEmitters(bus))

AUDIO_GET(Audio_QueueGetNumBuffers, (int32_t q), int32_t, 0, uint32_t, ZRAL_QueueGetNumBuffers(q, &out))
AUDIO_GET(Audio_InputGetCount, (), int32_t, 0, uint32_t, ZRAL_InputGetCount(&out))
AUDIO_GET(Audio_InputStart, (int32_t i), int32_t, -1, uint32_t, ZRAL_InputStart(i, &out))

std::string Audio_SoundGetName(int32_t id) {
  // The placeholder text covers three cases alike: a refused call, a library error and a null
  // name.
  if (Refused("Audio_SoundGetName")) return "<undefined>";
  const char* name = nullptr;
  if (Audio_CheckResult(ZRAL_AudioGetName(id, &name)) != 0 || name == nullptr) return "<undefined>";
  return name;
}

std::string Audio_GroupGetName(int32_t group) {
  if (Refused("Audio_GroupGetName")) return "<undefined>";
  const char* name = nullptr;
  if (Audio_CheckResult(ZRAL_GroupGetName(group, &name)) != 0 || name == nullptr) return "<undefined>";
  return name;
}

int32_t Audio_Find(const char* name) {
  if (Refused("Audio_Find")) return -1;
  uint32_t id = 0xFFFFFFFFu;
  // The result skips Audio_CheckResult, so looking up a name that does not exist gives -1 without
  // a console message.
  if (ZRAL_AudioFind(name, &id) != 0) return -1;
  return int32_t(id);
}

// Writes the ids of all sounds into the caller's vector and leaves it untouched if the count can't
// be read.
void Audio_SoundList(std::vector<uint32_t>* ids) {
  if (Refused("Audio_SoundList")) return;
  uint32_t n = 0;
  if (Audio_CheckResult(ZRAL_AudioGetCount(&n)) != 0) return;
  // The vector grows when it is too short but does not shrink: with 5 entries on entry and 3
  // sounds, the last 2 keep their old values.
  if (ids->size() < n) ids->resize(n, 0);
  if (n != 0) Audio_CheckResult(ZRAL_AudioList(ids->data()));
}

bool Audio_GroupIsLoaded(int32_t group) {
  if (Refused("Audio_GroupIsLoaded")) return false;
  uint32_t state = 0;
  // The state is looked at only if the query succeeded. State 2 is the one Audio_GroupLoad reports
  // as already loaded.
  return Audio_CheckResult(ZRAL_GroupGetState(group, &state)) == 0 && state == 2;
}

// True means the library accepted the request. The group's file image is freed later, when
// Audio_Tick collects it.
bool Audio_GroupUnload(int32_t group) {
  if (Refused("Audio_GroupUnload")) return false;
  return Audio_CheckResult(ZRAL_GroupUnload(group)) == 0;
}

// Asks for the count, sizes the array to it and lets the library fill it. An empty result can mean
// an empty group, a refused call or an error.
std::vector<uint32_t> Audio_GroupGetAssetIds(int32_t group) {
  std::vector<uint32_t> ids;
  if (Refused("Audio_GroupGetAssetIds")) return ids;
  uint32_t n = 0;
  if (Audio_CheckResult(ZRAL_GroupGetNumAssets(group, &n)) != 0 || n == 0) return ids;
  ids.resize(n);
  // Clearing on failure keeps the zeros made by resize from passing as real ids.
  if (Audio_CheckResult(ZRAL_GroupGetAssetIds(group, ids.data())) != 0) ids.clear();
  return ids;
}

// Works like Audio_GroupGetAssetIds: count first, then fill, and empty on failure.
std::vector<uint32_t> Audio_BusGetEmitterIds(uint32_t bus) {
  std::vector<uint32_t> ids;
  if (Refused("Audio_BusGetEmitterIds")) return ids;
  uint32_t n = 0;
  if (Audio_CheckResult(ZRAL_BusGetNumEmitters(bus, &n)) != 0 || n == 0) return ids;
  ids.resize(n);
  if (Audio_CheckResult(ZRAL_BusGetEmitterIds(bus, ids.data())) != 0) ids.clear();
  return ids;
}

void Audio_EmitterGetPosition(int32_t e, float out[3]) {
  // Zeroed before the guard, so the caller has defined values whichever way the function returns.
  out[0] = out[1] = out[2] = 0;
  if (Refused("Audio_EmitterGetPosition")) return;
  float v[3] = {0, 0, 0};
  // The library writes to a local array that is copied only on success, so a failed call can't
  // leave part of a position in out.
  if (Audio_CheckResult(ZRAL_EmitterGetPosition(e, v)) == 0) std::memcpy(out, v, sizeof v);
}

void Audio_EmitterGetVelocity(int32_t e, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (Refused("Audio_EmitterGetVelocity")) return;
  float v[3] = {0, 0, 0};
  if (Audio_CheckResult(ZRAL_EmitterGetVelocity(e, v)) == 0) std::memcpy(out, v, sizeof v);
}

// Returns the id of a new map with the listener's position, velocity and orientation, or -1.
// Nothing here destroys the map; that is left to whoever receives the id.
int32_t Audio_ListenerGetData(int32_t index) {
  if (Refused("Audio_ListenerGetData")) return -1;
  float d[12] = {};
  if (Audio_CheckResult(ZRAL_ListenerGetData(index, d)) != 0) return -1;
  // The keys are matched to the library's floats by index, so their order must follow the layout
  // it writes: key 3, "vx", takes d[3].
  static const char* const kKeys[12] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                                        "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
  DsMapTriple t[12];
  for (int i = 0; i < 12; ++i) t[i] = {kKeys[i], double(d[i]), nullptr};
  return DsMap_CreateFromPairs(12, t);
}

int32_t Audio_ListenerGetInfo(int32_t index) {
  if (Refused("Audio_ListenerGetInfo")) return -1;
  ZRAL_ListenerInfo info{};
  if (Audio_CheckResult(ZRAL_ListenerGetInfo(index, &info)) != 0) return -1;
  // A listener without a name gets an empty text, because a null here would make the entry a
  // numeric one.
  return MapOf({{"name", 0, info.name != nullptr ? info.name : ""},
                {"mask", double(info.mask), nullptr},
                {"index", double(info.index), nullptr}});
}

void Audio_EngineDebug(bool on) {
  if (Refused("Audio_EngineDebug")) return;
  // Only the flag word changes; no library call is made.
  g_AudioDebugFlags = on ? 0x40000010u : 0u;
}

int32_t Audio_EngineGetNumEmitters(int32_t* maxIndex, int32_t* allocatedSize) {
  // The outputs are optional and get their fallback values before the guard, so a refused call
  // still leaves them set.
  if (maxIndex != nullptr) *maxIndex = -1;
  if (allocatedSize != nullptr) *allocatedSize = 0;
  if (Refused("Audio_EngineGetNumEmitters")) return 0;
  uint32_t last = 0xFFFFFFFFu, slots = 0, inUse = 0;
  if (Audio_CheckResult(ZRAL_EngineGetNumEmitters(&last, &slots, &inUse)) != 0) return 0;
  // If the library leaves last at 0xFFFFFFFF, the cast yields -1, the same value used when the
  // call is refused.
  if (maxIndex != nullptr) *maxIndex = static_cast<int32_t>(last);
  if (allocatedSize != nullptr) *allocatedSize = static_cast<int32_t>(slots);
  return static_cast<int32_t>(inUse);
}

std::vector<ZRAL_SourceDebugInfo> Audio_EngineGetDebugInfo() {
  std::vector<ZRAL_SourceDebugInfo> records;
  if (Refused("Audio_EngineGetDebugInfo")) return records;
  uint32_t count = 0;
  if (Audio_CheckResult(ZRAL_EngineGetNumSources(&count)) != 0 || count == 0) return records;
  records.resize(count);
  if (Audio_CheckResult(ZRAL_EngineGetDebugInfo(records.data())) != 0) records.clear();
  return records;
}

// Copies the library's mix captures, one per index from 0 upwards, and stops at the first index
// that fails or after 64.
std::vector<Audio_MixCapture> Audio_EngineGetMixCaptures() {
  std::vector<Audio_MixCapture> blocks;
  if (Refused("Audio_EngineGetMixCaptures")) return blocks;
  for (uint32_t i = 0; i < 64; ++i) {
    ZRAL_MixCaptureInfo info{};
    // With no destination and a size of 0 this call only asks for the shape of the capture.
    if (ZRAL_EngineGetMixCapture(i, &info, nullptr, 0) != 0) break;
    Audio_MixCapture c;
    // A capture of 480 frames, 2 channels and 4 bytes per sample needs 3840 bytes.
    c.samples.resize(size_t(info.frames) * info.channels * info.bytesPerSample);
    // The pass may have moved on between the two calls: its shape is read again
    // with the samples, and only what both agree on is kept.
    ZRAL_MixCaptureInfo again{};
    if (ZRAL_EngineGetMixCapture(i, &again, c.samples.data(), static_cast<uint32_t>(c.samples.size())) != 0) break;
    // If the first call reported 480 frames and the second 240, only 240 are kept, and the resize
    // below trims the 3840 bytes to 1920.
    c.frames = std::min(info.frames, again.frames);
    c.channels = again.channels;
    c.bytesPerSample = again.bytesPerSample;
    // Samples read with a different layout can't be interpreted by the size first reported, so the
    // block is emptied. It still goes into the list, which keeps each position equal to its
    // capture index.
    if (again.channels != info.channels || again.bytesPerSample != info.bytesPerSample) c.frames = 0;
    c.samples.resize(size_t(c.frames) * c.channels * c.bytesPerSample);
    blocks.push_back(std::move(c));
  }
  return blocks;
}

// ------------------------------------------------------------ buffer sounds, queues, streams, inputs

namespace {

// The engine buffer behind a sound or queued block: checks shared by both.
IBuffer* CheckedBuffer(const char* fn, int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) {
    ZRError("%s: invalid buffer id: %d\n", fn, index);
    return nullptr;
  }
  // The library is handed the bare m_pData pointer, so a buffer type that can reallocate its
  // memory as it grows is not accepted.
  if (b->m_Type == eBuffer_Grow) {
    ZRError("%s: unsupported buffer type (buffer_grow)\n", fn);
    return nullptr;
  }
  if (b->m_UsedSize == 0) {
    ZRError("%s: buffer with index %d is empty\n", fn, index);
    return nullptr;
  }
  return b;
}

bool FormatOk(int32_t format) { return format == 1 || format == 4; }
// Both ends are included: 8000 and 48000 pass, 7999 and 48001 do not.
bool RateOk(int32_t rate) { return rate >= 8000 && rate <= 48000; }

}  // namespace

// Makes a playable sound from a range of an engine buffer. The arguments are checked one by one,
// each with its own script error, before the library sees the pointer; the result is the sound's
// id or -1.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (Refused("Audio_BufferSoundCreate")) return -1;
  IBuffer* b = CheckedBuffer("audio_create_buffer_sound", buffer);
  if (b == nullptr) return -1;
  if (!FormatOk(format)) {
    ZRError("audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n");
    return -1;
  }
  if (!RateOk(rate)) {
    ZRError("audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return -1;
  }
  if (offset < 0) {
    ZRError("audio_create_buffer_sound: offset cannot be a negative value\n");
    return -1;
  }
  // The sum is taken in 64 bits: a length near the 32-bit limit must not wrap
  // round to a small range the library would then read past.
  if (int64_t(offset) + int64_t(length) > int64_t(b->m_UsedSize)) {
    ZRError("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
    return -1;
  }
  // The unsigned cast rejects negative values with the same test: -1 becomes 4294967295, which is
  // above 2.
  if (uint32_t(channels) > 2) {
    ZRError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  // The range test above lets a negative length through, since offset 10 with length -5 sums to 5.
  // It has to be stopped here, before the cast to uint32_t turns it into a huge size.
  if (length <= 0) {
    ZRError("audio_create_buffer_sound: length must be greater than zero");
    return -1;
  }
  uint32_t id = 0xFFFFFFFFu;
  // Formats are renumbered for the library: 1 stays 1 and 4 becomes 2. FormatOk has already
  // excluded other values.
  if (Audio_CheckResult(ZRAL_BufferSoundCreate(b->m_pData, uint32_t(buffer), format == 1 ? 1 : 2, uint32_t(rate),
                                               uint32_t(offset), uint32_t(length), uint32_t(channels), &id)) != 0)
    return -1;
  // The reference records that the sound uses the buffer's memory. It is taken only when a sound
  // was really made, so that it pairs with the release in Audio_BufferSoundFree.
  if (id != 0xFFFFFFFFu) ++b->m_RefCount;
  return int32_t(id);
}

bool Audio_BufferSoundFree(int32_t id) {
  if (Refused("Audio_BufferSoundFree")) return false;
  uint32_t buffer = 0xFFFFFFFFu;
  // The library names the buffer behind the freed sound. Without a valid buffer id there is no
  // reference to give back, and the result is false.
  if (Audio_CheckResult(ZRAL_BufferSoundFree(id, &buffer)) != 0 || buffer == 0xFFFFFFFFu) return false;
  ReleaseBufferRef(int32_t(buffer));
  return true;
}

// Creates an empty queue that Audio_QueueBuffer fills later. Channels, rate and format follow the
// same limits as buffer sounds; report is passed on to the library unchanged.
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool report) {
  if (Refused("Audio_QueueCreate")) return -1;
  if (uint32_t(channels) > 2) {
    ZRError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (!RateOk(rate)) {
    ZRError("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return -1;
  }
  if (!FormatOk(format)) {
    ZRError("audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)");
    return -1;
  }
  uint32_t id = 0xFFFFFFFFu;
  if (Audio_CheckResult(ZRAL_QueueCreate(format == 1 ? 1 : 2, uint32_t(rate), uint32_t(channels), report, &id)) != 0)
    return -1;
  return int32_t(id);
}

// Adds a range of a buffer to a queue and returns the library's id for it, or -1.
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
  if (Refused("Audio_QueueBuffer")) return -1;
  IBuffer* b = CheckedBuffer("audio_queue_sound", buffer);
  if (b == nullptr) return -1;
  if (offset < 0) {
    ZRError("audio_queue_sound: offset cannot be a negative value\n");
    return -1;
  }
  // Summed in 64 bits: offset 100 with length 2147483647 gives 2147483747 and is refused, where a
  // 32-bit sum would overflow.
  if (int64_t(offset) + int64_t(length) > int64_t(b->m_UsedSize)) {
    ZRError("audio_queue_sound: not enough data in buffer to queue sound with offset %d and length %d", offset,
            length);
    return -1;
  }
  if (length < 1) {
    ZRError("audio_queue_sound: length must be greater than zero");
    return -1;
  }
  uint32_t id = 0xFFFFFFFFu;
  if (Audio_CheckResult(ZRAL_QueueBuffer(queue, b->m_pData, uint32_t(buffer), uint32_t(offset), uint32_t(length),
                                         &id)) != 0)
    return -1;
  // One reference per queued block, so a buffer queued twice holds two. Each is released by the
  // block's own event in Audio_GenerateQueueEvents.
  if (id != 0xFFFFFFFFu) ++b->m_RefCount;
  return int32_t(id);
}

bool Audio_QueueFree(int32_t queue) {
  if (Refused("Audio_QueueFree")) return false;
  if (Audio_CheckResult(ZRAL_QueueFree(queue)) != 0) return false;
  // Collects the events now rather than at the next tick, so the buffers the queue held lose their
  // references straight away.
  Audio_GenerateQueueEvents();
  return true;
}

int32_t Audio_StreamCreate(const char* name) {
  if (Refused("Audio_StreamCreate")) return -1;
  char path[1024];
  // The save area is searched before the bundle, so a saved file takes precedence over a bundled
  // one of the same name.
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_GetSaveFileName(path, sizeof path, name);
  } else if (LoadSave_FileExists(name)) {
    LoadSave_GetBundleFileName(path, sizeof path, name);
  } else {
    ZRError("audio_create_stream: could not find file '%s'\n", name);
    return -1;
  }
  uint32_t id = 0xFFFFFFFFu;
  if (Audio_CheckResult(ZRAL_StreamCreate(path, &id)) != 0) return -1;
  // The file was found a moment ago, so the first play need not look for it again.
  g_StreamedSoundsFound.insert(int32_t(id));
  return int32_t(id);
}

// Returns 1 on success and -1 otherwise, not a bool.
int32_t Audio_StreamFree(int32_t id) {
  if (Refused("Audio_StreamFree")) return -1;
  if (Audio_CheckResult(ZRAL_StreamFree(id)) != 0) return -1;
  g_StreamedSoundsFound.erase(id);
  return 1;
}

int32_t Audio_InputGetInfo(int32_t index) {
  if (Refused("Audio_InputGetInfo")) return -1;
  const char* name = nullptr;
  if (Audio_CheckResult(ZRAL_InputGetInfo(index, &name)) != 0) return -1;
  // The last three entries are constants, not read from the device. They lie within what
  // Audio_QueueCreate accepts, so a script can pass them on to make a queue for the recorded data.
  return MapOf({{"name", 0, name != nullptr ? name : ""},
                {"index", double(index), nullptr},
                {"data_format", 4, nullptr},
                {"sample_rate", 16000, nullptr},
                {"channels", 0, nullptr}});
}

// Reduces the library's codes to 0 for success and -1 for any failure, including a refused call.
int32_t Audio_InputStop(int32_t handle) {
  if (Refused("Audio_InputStop")) return -1;
  return Audio_CheckResult(ZRAL_InputStop(handle)) == 0 ? 0 : -1;
}

// Puts the flags and the set of found streams back to their starting values. The library is not
// stopped and the device watch stays as it is, so g_DeviceWatch still prevents a second one at the
// next Audio_Init.
void Audio_ResetForTests() {
  g_AudioDisabled = false;
  g_AudioInitialised = false;
  g_AudioErrorsFatal = true;
  g_AudioDebugFlags = 0;
  g_StreamedSoundsFound.clear();
}
