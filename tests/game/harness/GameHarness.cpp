#include "tests/game/harness/GameHarness.h"

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/FatalError.h"
#include "DU_Vodire/Win32/WinMain.h"
#include "DU_Vodire/Win32/WinMain_Families.h"
#include "DU_Vodire/Win32/WinMain_Graphics.h"
#include "DU_Vodire/Win32/Window.h"
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "drivers/window/window.h"

// The game linked into the test program (game/link).
bool Script_GetLinkTable(ScriptLinkTable* table);

namespace game_test {

namespace {

namespace fs = std::filesystem;

GameHarness* g_Active = nullptr;
// What delta_time reads: the running game's frame time, 0 while none runs.
double g_ActiveDeltaTime = 0.0;
bool g_ServicesInstalled = false;
// The runner's own routines the harness stands in front of.
bool (*g_RunnerExtensionsInitialize)() = nullptr;
void (*g_RunnerProcessExit)(int32_t) = nullptr;
// Thrown in place of ending the process: unwinds to the harness's frame loop.
struct GameProcessEnd {
  int32_t code;
};

[[noreturn]] void ThrowProcessEnd(int32_t code) { throw GameProcessEnd{code}; }

// The fake clock: the harness moves it one frame time before every frame, and
// nothing ever sleeps.
int64_t g_Clock = 0;
int64_t FakeNow() { return g_Clock; }
int64_t FakeNanoseconds() { return g_Clock * 1000; }

// The sound is mixed by the harness, one frame's worth before each frame, on an
// output without a thread of its own: what is playing follows the frames, not
// the wall clock.
constexpr uint32_t kAudioRate = 48000;
constexpr uint32_t kAudioFormatStereoFloat = 0x10011;
std::vector<float> g_AudioPeriod;
void NoSleep(int64_t) {}

// Error dialogs answer Abort without a person (and without the pause).
struct AbortBoxes : wnd::MessageBoxes {
  int32_t Show(const wnd::MessageBoxRequest& request) override {
    for (const wnd::MessageBoxButton& b : request.buttons)
      if (b.id == ERROR_FORM_ID_ABORT) return b.id;
    return wnd::DefaultButton(request);
  }
};
AbortBoxes g_AbortBoxes;

const char kErrorPrefix[] = "ERROR!!! :: ";

// The environment a game run changes, put back when it stops.
struct SavedEnvironment {
  std::vector<std::pair<std::string, std::optional<std::string>>> values;
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    values.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  void Restore() {
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    values.clear();
  }
};
SavedEnvironment g_Environment;

// Texts drawn into the application surface land where the surface is drawn in the
// window; those of the back buffer are in window pixels already.
int32_t TextTargetToWindow(float* xs, float* ys, int32_t count) {
  const int32_t target = GR_Surface_GetTarget();
  if (target < 0) return -1;
  if (target != g_ApplicationSurface) return target;
  const int32_t w = GR_Surface_GetWidth(target), h = GR_Surface_GetHeight(target);
  if (w <= 0 || h <= 0) return -1;
  float left, top, right, bottom;
  GR_Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  for (int32_t i = 0; i < count; ++i) {
    xs[i] = left + xs[i] * (right - left) / static_cast<float>(w);
    ys[i] = top + ys[i] * (bottom - top) / static_cast<float>(h);
  }
  return -1;
}

}  // namespace

// What the runner's plug-in points call back into the running harness.
struct HarnessAccess {
  static void ConsoleLine(const char* text) {
    if (g_Active != nullptr) g_Active->OnConsoleText(text);
  }
  // Read by every instance that scales by the frame time, many times a step:
  // the frame time is worked out once at the start, and a number (what the
  // getter is handed in the common case) holds nothing to release.
  static bool DeltaTime(CInstance*, int32_t, RValue* result) {
    if (RValue_IsCountedKind(result->kind)) RValue_FreeCounted(result);
    result->val = g_ActiveDeltaTime;
    result->kind = VALUE_REAL;
    return true;
  }
  // The game's clocks follow the frames: current_time in milliseconds and
  // get_timer() in microseconds of the harness clock.
  static bool CurrentTime(CInstance*, int32_t, RValue* result) {
    RValue_Free(result);
    RValue_FromReal(result, static_cast<double>(g_Clock / 1000));
    return true;
  }
  static void GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_FromReal(&result, static_cast<double>(g_Clock));
  }
  static void FixedRandomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const uint32_t seed = g_Active != nullptr ? g_Active->options_.seed : 0;
    Random_SetSeed(seed);
    RValue_Free(&result);
    RValue_FromReal(&result, static_cast<double>(seed));
  }
  // The extensions' initialisation is the last step before the first room starts.
  static bool BeforeFirstRoom() {
    if (g_RunnerExtensionsInitialize != nullptr && !g_RunnerExtensionsInitialize()) return false;
    if (g_Active == nullptr) return true;
    Function_Replace("randomize", FixedRandomize);
    Function_Replace("randomise", FixedRandomize);
    Function_Replace("get_timer", GetTimer);
    Random_SetSeed(g_Active->options_.seed);
    if (g_Active->options_.trackObjects) TrackCreators();
    if (g_Active->options_.beforeFirstRoom) g_Active->options_.beforeFirstRoom();
    return true;
  }
  // The built-ins that make instances, wrapped so that every object one is made
  // of is noted, even when the instance is gone again before the frame ends.
  static std::unordered_map<int32_t, TBuiltinFunction>& Creators() {
    static std::unordered_map<int32_t, TBuiltinFunction> creators;
    return creators;
  }
  static void TrackCreators() {
    Creators().clear();
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
      const char* n = g_BuiltinFunctions[i].name;
      if (n == nullptr) continue;
      const std::string name = n;
      if (name != "instance_create_depth" && name != "instance_create_layer" && name != "instance_create" &&
          name != "instance_copy" && name != "instance_change")
        continue;
      Creators()[i] = g_BuiltinFunctions[i].function;
      g_BuiltinFunctions[i].function = CreatingCall;
    }
  }
  static void CreatingCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const BuiltinFunction* record = g_pCurrentFunction;
    if (record == nullptr) return;
    auto it = Creators().find(static_cast<int32_t>(record - g_BuiltinFunctions));
    if (it == Creators().end()) return;
    // The object: instance_copy copies the caller, instance_change names it
    // first, the creators fourth (x, y, depth or layer, object).
    const std::string name = record->name;
    int32_t object = -1;
    if (name == "instance_copy") object = self != nullptr ? self->m_objectIndex : -1;
    else if (name == "instance_change") object = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
    else if (argc > 3) object = RValue_ToInt32(&args[3]);
    it->second(result, self, other, argc, args);
    if (g_Active != nullptr) g_Active->NoteMade(object);
  }
  static std::unordered_map<int32_t, TBuiltinFunction>& Originals() {
    static std::unordered_map<int32_t, TBuiltinFunction> originals;
    return originals;
  }
  static void RecordingCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const BuiltinFunction* record = g_pCurrentFunction;
    if (record == nullptr) return;
    const int32_t index = static_cast<int32_t>(record - g_BuiltinFunctions);
    auto it = Originals().find(index);
    if (it == Originals().end()) return;
    if (g_Active != nullptr) {
      RecordedCall call;
      call.name = record->name != nullptr ? record->name : "";
      call.frame = g_Active->frame_;
      call.args.reserve(static_cast<size_t>(argc));
      for (int i = 0; i < argc; ++i) call.args.push_back(Value::Of(args[i]));
      float xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
      call.target = GR_Text_RecordToWindow(xs, ys, 3);
      call.ox = xs[0], call.oy = ys[0];
      call.xx = xs[1] - xs[0], call.xy = ys[1] - ys[0];
      call.yx = xs[2] - xs[0], call.yy = ys[2] - ys[0];
      g_Active->calls_.push_back(std::move(call));
    }
    it->second(result, self, other, argc, args);
  }
};

// ---------------------------------------------------------------- Value

Value::Value(double d) {
  RValue_SetUndefined(&v);  // the flags too, which the number leaves alone
  RValue_FromReal(&v, d);
}
Value::Value(const char* text) {
  // The copy releases what the value held: it starts out undefined.
  RValue_SetUndefined(&v);
  RValue_SetStringCopy(&v, text != nullptr ? text : "");
}
Value Value::Bool(bool b) {
  Value r;
  RValue_FromBool(&r.v, b ? 1 : 0);
  return r;
}
Value Value::Of(const RValue& r) {
  Value out;
  RValue_Copy(&out.v, &r);
  return out;
}
Value::Value(const Value& o) { RValue_Copy(&v, &o.v); }
Value::Value(Value&& o) noexcept {
  v = o.v;
  RValue_SetUndefined(&o.v);
}
Value& Value::operator=(const Value& o) {
  if (this != &o) RValue_AssignCopy(&v, &o.v);
  return *this;
}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    RValue_Free(&v);
    v = o.v;
    RValue_SetUndefined(&o.v);
  }
  return *this;
}
Value::~Value() { RValue_Free(&v); }

double Value::Real() const {
  const uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_REF) return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v.v64 & 0xFFFFFFFFu)));
  if (!RValue_IsNumericKind(kind)) return 0;
  return RValue_ToReal(&v);
}

std::string Value::Text() const {
  if (RValue_Kind(v) != VALUE_STRING) return "";
  const char* text = RValue_StringText(&v);
  return text != nullptr ? text : "";
}

int Value::Length() const {
  return RValue_Kind(v) == VALUE_ARRAY && v.pRefArray != nullptr ? v.pRefArray->length : 0;
}

Value Value::operator[](int index) const {
  if (index < 0 || index >= Length()) return Value();
  return Of(v.pRefArray->items[index]);
}

Value Value::Member(const std::string& name) const {
  Value r;
  const int32_t id = Variable_FindSlot(name.c_str());
  if (RValue_Kind(v) != VALUE_OBJECT || v.pObj == nullptr || id < 0) return r;
  Variable_GetFromObject(v.pObj, id, kNoIndex, &r.v, false, false);
  return r;
}

std::string Value::Describe() const {
  char text[64];
  switch (RValue_Kind(v)) {
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_BOOL: return v.val != 0 ? "true" : "false";
    case VALUE_STRING: return "\"" + Text() + "\"";
    case VALUE_REF: return "ref " + std::to_string(static_cast<int64_t>(Real()));
    case VALUE_ARRAY: return "array[" + std::to_string(Length()) + "]";
    case VALUE_OBJECT: return "struct";
    default:
      if (!RValue_IsNumericKind(RValue_Kind(v))) return RValue_KindName(&v);
      std::snprintf(text, sizeof text, "%.17g", Real());
      return text;
  }
}

// ---------------------------------------------------------------- start and stop

std::string DefaultGameFile() {
#ifdef SPD_GAME_DIR
  return std::string(SPD_GAME_DIR) + "/data.win";
#else
  return "data.win";
#endif
}

GameHarness::GameHarness() = default;
GameHarness::~GameHarness() { Stop(); }

bool GameHarness::Start(const HarnessOptions& options) {
  error_.clear();
  if (started_) {
    error_ = "this harness has already started a game; Stop it first";
    return false;
  }
  if (g_Active != nullptr) {
    error_ = "another GameHarness is running a game in this process; only one game runs at a time";
    return false;
  }
  options_ = options;
  frame_ = 0;
  ended_ = false;
  hashes_.clear();
  trace_.clear();
  console_.clear();
  partialLine_.clear();
  errors_.clear();
  calls_.clear();
  recorded_.clear();
  made_.clear();
  madeRoom_ = -1;
  HarnessAccess::Originals().clear();
  const std::string gameFile = options_.gameFile.empty() ? DefaultGameFile() : options_.gameFile;
  if (!fs::exists(gameFile)) {
    error_ = "there is no game data file at " + gameFile + " (build the game_data target)";
    return false;
  }

  // A save area of its own: nothing of the user's and nothing another test left.
  removeSaveDir_ = options_.saveDir.empty();
  if (removeSaveDir_) {
    char pattern[] = "/tmp/spd-game-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      error_ = "could not make a temporary save area";
      return false;
    }
    saveDir_ = made;
  } else {
    saveDir_ = options_.saveDir;
    fs::create_directories(saveDir_);
  }
  g_Environment.Set("XDG_DATA_HOME", saveDir_.c_str());
  // Never a window on a desktop; the null device unless pixels are wanted.
  g_Environment.Set("SDL_VIDEODRIVER", "offscreen");
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) g_Environment.Set("SDL_AUDIODRIVER", "dummy");
  g_Environment.Set("SPD_GPU_DRIVER", options_.video ? nullptr : "null");

  g_Active = this;
  g_ActiveDeltaTime = DeltaTime();
  if (!g_ServicesInstalled) {
    WinMain_InstallGpuGraphics();
    WinMain_InstallFamilies();
    g_RunnerExtensionsInitialize = g_RunServices.extensionsInitialize;
    g_RunServices.extensionsInitialize = HarnessAccess::BeforeFirstRoom;
    g_RunnerProcessExit = g_pProcessExit;
    g_ServicesInstalled = true;
  }
  ScriptLink_SetProvider(Script_GetLinkTable);
  g_ConsoleSettings.logListener = HarnessAccess::ConsoleLine;
  g_pProcessExit = ThrowProcessEnd;
  g_ErrorFormPauseMs = 0;
  wnd::SetMessageBoxes(&g_AbortBoxes);
  g_Clock = 1000000;
  g_RunClock = {FakeNow, NoSleep};

  RunnerStartupState& s = g_RunnerStartup;
  s = RunnerStartupState();
  // A process starts with no display reset under way and no size asked for: an
  // earlier game in this process may have ended inside its reset countdown.
  g_DisplayState = GR_DisplayState{};
  g_WindowChanges = WindowChanges{};
  g_WindowGeometry = WindowGeometry{};
  // Nor the views an earlier game drew last: until this game draws its first
  // frame, mouse_x and mouse_y would be mapped through them.
  for (ViewPortMapping& m : g_ViewPortMappings) m = ViewPortMapping{};
  g_RunExitCode = 0;
  g_RunState.roomCode = kRoomCodeNone;
  s.programPath = Startup_ProgramPath();
  s.programFolder = Startup_FolderOf(s.programPath);
  std::vector<std::string> args = {"spd-game-test", "-game", gameFile};
  if (!options_.audio) args.push_back("-noaudio");
  if (!options_.playback.empty()) args.insert(args.end(), {"-playback", options_.playback});
  if (!options_.record.empty()) args.insert(args.end(), {"-record", options_.record});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  s.commandLine = CommandLine_Join(static_cast<int>(argv.size()), argv.data());
  CommandLine_Parse(s.commandLine.c_str());

  started_ = true;
  if (!Runner_Init()) {
    error_ = "the runner did not initialise";
    Teardown();
    return false;
  }
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, kAudioFormatStereoFloat, kAudioRate);
  ZRAL_SetClock(FakeNanoseconds);
  // delta_time reads the exact frame time (the clock counts whole microseconds).
  const int32_t deltaId = Variable_BuiltinIndex("delta_time");
  if (deltaId >= 0) Variable_SetBuiltinAccessors(deltaId, HarnessAccess::DeltaTime, g_BuiltinVariables[deltaId].setter);
  const int32_t timeId = Variable_BuiltinIndex("current_time");
  if (timeId >= 0) Variable_SetBuiltinAccessors(timeId, HarnessAccess::CurrentTime, g_BuiltinVariables[timeId].setter);
  // Every start is a process start for the input layer: keys, buttons and the
  // mouse position of an earlier game in this process are gone.
  IO_ResetState();
  try {
    Game_Start();
  } catch (const GameProcessEnd&) {
    ended_ = true;
  }
  if (s.startupFailed || ended_) {
    error_ = "the game did not start:";
    for (size_t i = console_.size() > 8 ? console_.size() - 8 : 0; i < console_.size(); ++i)
      error_ += "\n  " + console_[i];
    Teardown();
    return false;
  }
  // What the new window said about itself (shown, focus) is taken in now, not
  // after the test's first input (a focus change clears the keys).
  Run_ProcessMessages();
  // The runner's very first input roll-over of a process starts the message side
  // afresh from the frame side; it is done here, so that input a test gives before
  // its first Step is not lost in the first game of the process only.
  if (g_IOState.msg.firstUpdate) IO_UpdateState();
  // The game's own initialisation has run (and randomised): the seed is set now.
  Random_SetSeed(options_.seed);
  std::srand(options_.seed);
  return true;
}

void GameHarness::Stop() {
  if (!started_) return;
  Teardown();
}

void GameHarness::Teardown() {
  RecordTexts(false);
  const bool gameStarted = !g_RunnerStartup.startupFailed;
  try {
    if (gameStarted) {
      g_RunState.running = false;
      Run_EndGame();
    }
  } catch (const GameProcessEnd&) {
  } catch (const ZRKVLException& e) {
    errors_.push_back(Exception_ReportText(&e.value, e.info.get()));
  }
  g_ObjectGC.gameRunning = false;
  Runner_EndSession();
  Runner_Shutdown();
  Window_PumpMessages();
  // The window driver outlives the game: whatever the closed window left queued
  // after its quit message (a late size report above all) must not reach the
  // next game's window, whose handle may be the same.
  while (wnd::Get().PeekMessage(nullptr)) {
  }
  g_Window.quitRequested = false;
  FatalError_ResetForRestart();
  g_ErrorOccurred = false;
  Runner_FreeRunState();
  g_RunState.roomCode = kRoomCodeNone;
  g_RunState.running = false;
  g_RunState.quitRequested = false;
  PadDisconnect();
  Run_UseSystemClock();
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, kAudioRate);
  ZRAL_SetClock(nullptr);
  g_pProcessExit = g_RunnerProcessExit;
  g_ConsoleSettings.logListener = nullptr;
  wnd::SetMessageBoxes(nullptr);
  HarnessAccess::Originals().clear();
  g_Environment.Restore();
  if (removeSaveDir_ && !saveDir_.empty()) {
    std::error_code ec;
    fs::remove_all(saveDir_, ec);
  }
  started_ = false;
  g_Active = nullptr;
  g_ActiveDeltaTime = 0.0;
}

// ---------------------------------------------------------------- frames

int GameHarness::ExitCode() const { return g_RunExitCode; }

double GameHarness::DeltaTime() const { return options_.frameMultiple * 1000000.0 / 60.0; }

// An audio group asked for loads on a thread of its own and is marked loaded
// at the first frame after that thread is done. Waiting for the thread before
// each frame makes that the frame after the load was asked for, whatever the
// machine's load: the game's sounds then play at the same frames on every run.
namespace {
void FinishAudioGroupLoads() {
  uint32_t count = 0;
  if (ZRAL_GroupGetCount(&count) != 0) return;
  for (uint32_t id = 1; id < count; ++id) {
    uint32_t state = 0;
    if (ZRAL_GroupGetState(int32_t(id), &state) != 0 || state != 1) continue;
    double progress = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZRAL_GroupGetLoadProgress(int32_t(id), &progress) == 0 && progress < 100 &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
}  // namespace

const std::vector<float>& GameHarness::LastAudio() { return g_AudioPeriod; }

int GameHarness::Step(int frames) {
  int ran = 0;
  for (int i = 0; i < frames && started_; ++i) {
    if (GameEnded()) break;
    // Whole microseconds that add up to the exact frame times.
    g_Clock = 1000000 + static_cast<int64_t>(std::llround(static_cast<double>(frame_ + 1) * DeltaTime()));
    // The sound of one frame's time (800 frames of 48 kHz at 60 fps).
    const uint32_t audioFrames = kAudioRate / 60 * static_cast<uint32_t>(std::max(options_.frameMultiple, 1));
    g_AudioPeriod.resize(static_cast<size_t>(audioFrames) * 2);
    if (options_.audio && audioFrames > 0) ZRAL_DeviceRender(g_AudioPeriod.data(), audioFrames);
    if (options_.audio) FinishAudioGroupLoads();
    try {
      // The window's messages (and with them the pads' state) are taken in before
      // the frame, so input given between two Steps reaches the next frame.
      Run_ProcessMessages();
      if (g_RunState.quitRequested) break;
      ++frame_;
      g_TextRecorder.frame = frame_;
      Run_MainLoopStep();
    } catch (const GameProcessEnd&) {
      ended_ = true;
    } catch (const ZRKVLException& e) {
      errors_.push_back(Exception_ReportText(&e.value, e.info.get()));
      ended_ = true;
    }
    ++ran;
    if (options_.trackObjects) NoteWorld();
    if (!trace_.empty()) HashFrame();
  }
  return ran;
}

bool GameHarness::RunUntilRoom(int room, int maxFrames) {
  return RunUntil([&] { return Room() == room; }, maxFrames);
}

bool GameHarness::RunUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    if (Step(1) == 0) break;
  }
  return done();
}

void GameHarness::NoteMade(int32_t object) {
  if (object < 0 || !Object_Exists(object)) return;
  if (made_.size() <= static_cast<size_t>(object)) made_.resize(static_cast<size_t>(object) + 1, false);
  made_[static_cast<size_t>(object)] = true;
}

// Every instance in the world now, and once a room has started the ones its
// records placed (a placed instance may destroy itself in its own Create).
void GameHarness::NoteWorld() {
  g_InstanceIds.ForEach([this](CInstance* i) { NoteMade(i->m_objectIndex); });
  const int room = Room();
  if (room == madeRoom_ || room < 0) return;
  madeRoom_ = room;
  const Value placed = Call("room_get_info", {room, false, true, false}).Member("instances");
  // (object_index is also a built-in variable's name: the member is asked for by name.)
  for (int k = 0; k < placed.Length(); ++k)
    NoteMade(Object(Call("variable_struct_get", {placed[k], Value("object_index")}).Text()));
}

int GameHarness::ObjectCount() const { return started_ ? static_cast<int>(g_ObjectTable.size()) : 0; }

bool GameHarness::Made(int object) const {
  return object >= 0 && static_cast<size_t>(object) < made_.size() && made_[static_cast<size_t>(object)];
}

int GameHarness::Room() const { return g_RunState.hasCurrentRoom ? g_RunState.currentRoom : -1; }

bool GameHarness::GameEnded() const {
  return !started_ || ended_ || !g_RunState.running || g_RunState.quitRequested;
}

// ---------------------------------------------------------------- variables

namespace {

CInstance* GlobalSelf() { return reinterpret_cast<CInstance*>(g_GlobalStruct); }

// A global by id: the built-in ones (room, mouse_x, delta_time...) through their getters.
void ReadGlobal(int32_t id, int32_t index, RValue* out) {
  if (id <= VARIABLE_MAX_BUILTIN_ID) {
    Variable_GetBuiltin(GlobalSelf(), id, index, out);
  } else {
    Variable_GetGlobal(id, index, out, false, false);
  }
}

}  // namespace

Value GameHarness::Global(const std::string& name, int32_t index) const {
  Value r;
  const int32_t id = Variable_FindSlotOrBuiltin(name.c_str());
  if (id < 0 || !started_) return r;
  ReadGlobal(id, index, &r.v);
  return r;
}

void GameHarness::SetGlobal(const std::string& name, const Value& value, int32_t index) {
  if (!started_) return;
  int32_t id = Variable_FindSlotOrBuiltin(name.c_str());
  if (id < 0) id = Variable_GlobalSlotByName(name.c_str());
  if (id <= VARIABLE_MAX_BUILTIN_ID) {
    Variable_SetBuiltinGlobal(GlobalSelf(), id, index, &value.v);
  } else {
    Variable_SetGlobal(id, index, &value.v);
  }
}

int GameHarness::Object(const std::string& name) const { return started_ ? Object_FindByName(name.c_str()) : -1; }

std::vector<CInstance*> GameHarness::All(int object) const {
  std::vector<CInstance*> all;
  if (!started_ || (object < 0 && object != TARGET_ALL)) return all;
  World_ForEachOfTarget(
      object,
      [](ZRObjectBase* instance, void* context) {
        static_cast<std::vector<CInstance*>*>(context)->push_back(static_cast<CInstance*>(instance));
        return true;
      },
      &all);
  return all;
}

CInstance* GameHarness::Find(int object, int n) const {
  const std::vector<CInstance*> all = All(object);
  return n >= 0 && static_cast<size_t>(n) < all.size() ? all[static_cast<size_t>(n)] : nullptr;
}

int GameHarness::Count(int object) const { return static_cast<int>(All(object).size()); }

Value GameHarness::Var(CInstance* instance, const std::string& name, int32_t index) const {
  Value r;
  const int32_t id = Variable_FindSlotOrBuiltin(name.c_str());
  if (instance == nullptr || id < 0) return r;
  Variable_GetFromObject(instance, id, index, &r.v, false, false);
  return r;
}

void GameHarness::SetVar(CInstance* instance, const std::string& name, const Value& value, int32_t index) {
  if (instance == nullptr) return;
  int32_t id = Variable_FindSlotOrBuiltin(name.c_str());
  if (id < 0) id = Variable_GlobalSlotByName(name.c_str());
  Variable_SetOnObject(instance, id, index, &value.v);
}

int32_t GameHarness::Id(const CInstance* instance) { return instance != nullptr ? instance->m_id : -4; }

CInstance* GameHarness::Create(int object, double x, double y, const std::string& layer) {
  const Value made = Call("instance_create_layer", {x, y, layer, object});
  return Instance_Find(static_cast<int32_t>(made.Real()));
}

CInstance* GameHarness::Create(int object, double x, double y, int depth) {
  const Value made = Call("instance_create_depth", {x, y, depth, object});
  return Instance_Find(static_cast<int32_t>(made.Real()));
}

// ---------------------------------------------------------------- calls

Value GameHarness::Call(const std::string& name, std::initializer_list<Value> args, CInstance* self) {
  return Call(name, std::vector<Value>(args), self);
}

Value GameHarness::Call(const std::string& name, const std::vector<Value>& args, CInstance* self) {
  Value r;
  if (!started_) return r;
  if (self == nullptr) self = GlobalSelf();
  std::vector<Value> copies = args;  // the callee may change its arguments
  std::vector<RValue*> pointers;
  for (Value& a : copies) pointers.push_back(&a.v);
  const int argc = static_cast<int>(pointers.size());
  RValue** argv = pointers.empty() ? nullptr : pointers.data();
  try {
    int32_t id = -1;
    if (Function_Find(name.c_str(), &id)) {
      if (id >= FUNCTION_EXTENSION_BASE) {
        ZRKVL_CallExtension(self, self, &r.v, argc, id, argv);
      } else if (id >= FUNCTION_SCRIPT_BASE) {
        RValue callee;
        RValue_SetUndefined(&callee);
        RValue_FromReal(&callee, id);
        ZRKVL_CallMethod(self, self, &r.v, argc, &callee, argv);
      } else {
        ZRKVL_CallBuiltin(self, self, &r.v, argc, id, argv);
      }
    } else {
      // A script bound to a global name as a method.
      const Value callee = Global(name);
      if (!RValue_IsCallable(&callee.v)) {
        errors_.push_back("harness: no script, built-in or callable global named " + name);
        return r;
      }
      ZRKVL_CallMethod(self, self, &r.v, argc, &callee.v, argv);
    }
  } catch (const ZRKVLException& e) {
    errors_.push_back(Exception_ReportText(&e.value, e.info.get()));
    RValue_Free(&r.v);
    RValue_SetUndefined(&r.v);
  } catch (const GameProcessEnd&) {
    ended_ = true;
  }
  return r;
}

// ---------------------------------------------------------------- input

void GameHarness::Key(int vk, bool down) {
  if (down) {
    IO_OnKeyDown(vk, 0, false);
  } else {
    IO_OnKeyUp(vk, 0);
  }
}

void GameHarness::MouseMove(int x, int y) { IO_SetMessageMousePosition(x, y); }

void GameHarness::MouseButton(int button, bool down) {
  const int32_t x = g_IOState.msg.mouseX, y = g_IOState.msg.mouseY;
  if (down) {
    IO_OnMouseDown(button, x, y);
  } else {
    IO_OnMouseUp(button, x, y);
  }
}

void GameHarness::Wheel(bool up) {
  const int32_t x = g_IOState.msg.mouseX, y = g_IOState.msg.mouseY;
  if (up) {
    IO_OnWheelUp(0, x, y);
  } else {
    IO_OnWheelDown(0, x, y);
  }
}

void GameHarness::Type(const std::string& utf8) {
  // Decoded here: the window procedure hands the input layer one code point a message.
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    IO_OnChar(code);
    i += static_cast<size_t>(extra) + 1;
  }
}

namespace {

SDL_Joystick* OpenVirtualPad(int* index, bool xbox) {
  // The offscreen window never has the keyboard focus, and SDL drops pad input
  // of an unfocused program unless it is told not to.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  // An Xbox 360 pad (the runner gives those its first slots), or another maker's
  // controller (which it puts in the slots after them).
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = xbox ? 0x045E : 0x054C;
  desc.product_id = xbox ? 0x028E : 0x09CC;
  *index = SDL_JoystickAttachVirtualEx(&desc);
  if (*index < 0) return nullptr;
  SDL_Joystick* pad = SDL_JoystickOpen(*index);
  // The runner rescans its pads on the next input update.
  IO_OnDeviceChange();
  return pad;
}

}  // namespace

void GameHarness::PadConnect(PadKind kind) {
  if (pad_ == nullptr) pad_ = OpenVirtualPad(&padIndex_, kind == PadKind::Xbox);
}

void GameHarness::PadDisconnect() {
  if (pad_ == nullptr) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(pad_));
  SDL_JoystickDetachVirtual(padIndex_);
  pad_ = nullptr;
  padIndex_ = -1;
  IO_OnDeviceChange();
}

void GameHarness::Pad(int button, bool down) {
  if (pad_ == nullptr) pad_ = OpenVirtualPad(&padIndex_, true);
  if (pad_ == nullptr) return;
  SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(pad_), button, down ? 1 : 0);
}

void GameHarness::PadAxis(int axis, double value) {
  if (pad_ == nullptr) pad_ = OpenVirtualPad(&padIndex_, true);
  if (pad_ == nullptr) return;
  const double clamped = value < -1 ? -1 : value > 1 ? 1 : value;
  const auto raw = static_cast<int16_t>(std::lround(clamped < 0 ? clamped * 32768.0 : clamped * 32767.0));
  SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(pad_), axis, raw);
}

// ---------------------------------------------------------------- observation

namespace {

enum TraceKind { kTraceGlobal, kTraceVar, kTraceCount, kTraceInstances, kTraceRoom, kTraceRandom, kTraceUnknown };

// Exact text of a value (reals in hexadecimal, so every bit counts).
void AppendValue(std::string* out, const RValue& v, bool exact) {
  char text[64];
  const uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_STRING) {
    const char* s = RValue_StringText(&v);
    *out += '"';
    *out += s != nullptr ? s : "";
    *out += '"';
  } else if (kind == VALUE_UNDEFINED) {
    *out += "undefined";
  } else if (RValue_IsNumericKind(kind) || kind == VALUE_REF) {
    const double d = Value::Of(v).Real();
    std::snprintf(text, sizeof text, exact ? "%a" : "%.17g", d);
    *out += text;
  } else {
    *out += RValue_KindName(&v);
  }
}

}  // namespace

void GameHarness::Trace(const std::vector<std::string>& names) {
  trace_.clear();
  hashes_.clear();
  for (const std::string& text : names) {
    TraceItem item{kTraceUnknown, -1, -1, kNoIndex, text, ""};
    if (text.rfind("global:", 0) == 0) {
      std::string name = text.substr(7);
      const size_t open = name.find('[');
      if (open != std::string::npos) {
        item.index = std::atoi(name.c_str() + open + 1);
        name = name.substr(0, open);
      }
      item.kind = kTraceGlobal;
      item.name = name;
      item.id = Variable_FindSlotOrBuiltin(name.c_str());
    } else if (text.rfind("count:", 0) == 0) {
      item.kind = kTraceCount;
      item.object = Object(text.substr(6));
    } else if (text == "instances") {
      item.kind = kTraceInstances;
    } else if (text == "room") {
      item.kind = kTraceRoom;
    } else if (text == "random") {
      item.kind = kTraceRandom;
    } else if (const size_t dot = text.find('.'); dot != std::string::npos) {
      item.kind = kTraceVar;
      item.object = text.substr(0, dot) == "all" ? TARGET_ALL : Object(text.substr(0, dot));
      item.name = text.substr(dot + 1);
      item.id = Variable_FindSlotOrBuiltin(item.name.c_str());
    }
    trace_.push_back(item);
  }
}

void GameHarness::AppendTrace(std::string* out, bool exact) const {
  for (const TraceItem& item : trace_) {
    *out += item.text;
    *out += '=';
    switch (item.kind) {
      case kTraceGlobal: {
        Value v;
        const int32_t id = item.id >= 0 ? item.id : Variable_FindSlotOrBuiltin(item.name.c_str());
        if (id >= 0) ReadGlobal(id, item.index, &v.v);
        AppendValue(out, v.v, exact);
        break;
      }
      case kTraceVar: {
        *out += '[';
        for (CInstance* i : All(item.object)) {
          if (item.object == TARGET_ALL) *out += std::to_string(i->m_objectIndex) + ":";
          Value v;
          const int32_t id = item.id >= 0 ? item.id : Variable_FindSlotOrBuiltin(item.name.c_str());
          if (id >= 0) Variable_GetFromObject(i, id, kNoIndex, &v.v, false, false);
          AppendValue(out, v.v, exact);
          *out += ',';
        }
        *out += ']';
        break;
      }
      case kTraceCount: *out += std::to_string(Count(item.object)); break;
      case kTraceInstances: *out += std::to_string(Instance_Count()); break;
      case kTraceRoom: *out += std::to_string(Room()); break;
      case kTraceRandom: {
        RandomState state;
        Random_GetState(&state);
        for (uint32_t w : state.words) *out += std::to_string(w) + ",";
        *out += std::to_string(state.index);
        break;
      }
      default: *out += "?"; break;
    }
    *out += ';';
  }
}

void GameHarness::HashFrame() {
  std::string text;
  AppendTrace(&text, true);
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  hashes_.push_back(h);
}

std::string GameHarness::TraceText() const {
  std::string text;
  AppendTrace(&text, false);
  return text;
}

void GameHarness::OnConsoleText(const char* text) {
  if (text == nullptr) return;
  if (std::strncmp(text, kErrorPrefix, sizeof kErrorPrefix - 1) == 0) {
    std::string report = text + sizeof kErrorPrefix - 1;
    while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
    errors_.push_back(report);
  }
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      if (!partialLine_.empty() && partialLine_.back() == '\r') partialLine_.pop_back();
      console_.push_back(partialLine_);
      partialLine_.clear();
    } else {
      partialLine_ += *p;
    }
  }
}

bool GameHarness::ConsoleHas(const std::string& text) const {
  for (const std::string& line : console_)
    if (line.find(text) != std::string::npos) return true;
  return partialLine_.find(text) != std::string::npos;
}

bool GameHarness::Screenshot(const std::string& pngFile) {
  if (!started_ || GR_D3D_FrameTarget == nullptr) return false;
  int32_t w = static_cast<int32_t>(GR_D3D_FrameTarget->width), h = static_cast<int32_t>(GR_D3D_FrameTarget->height);
  uint32_t format = 0;
  uint8_t* pixels = GR_D3D_ReadFrameTarget(0, 0, &w, &h, &format);
  if (pixels == nullptr) return false;
  bool ok = false;
  if (format == kTexFmtRGBA8) {
    for (int64_t i = 0, n = static_cast<int64_t>(w) * h; i < n; ++i) pixels[i * 4 + 3] = 255;
    // The runner's file sandbox lets it write only into its own areas: the
    // picture goes into the save area, then where the test wants it.
    const char* area = g_RunServices.saveAreaFolder != nullptr ? g_RunServices.saveAreaFolder() : "";
    const fs::path inArea = fs::path(area[0] != '\0' ? area : saveDir_.c_str()) / "harness-screenshot.png";
    ok = write_png_file(inArea.c_str(), pixels, w, h);
    std::error_code ec;
    if (ok) fs::copy_file(inArea, pngFile, fs::copy_options::overwrite_existing, ec);
    if (ok) fs::remove(inArea, ec);
    ok = ok && !ec;
  }
  MemoryManager::Free(pixels);
  return ok;
}

uint32_t GameHarness::Pixel(int x, int y) const {
  return started_ && GR_D3D_FrameTarget != nullptr ? GR_D3D_GetPixel(x, y) : 0;
}

std::vector<uint32_t> GameHarness::FramePixels(int* width, int* height) const {
  *width = *height = 0;
  std::vector<uint32_t> out;
  if (!started_ || GR_D3D_FrameTarget == nullptr) return out;
  int32_t w = static_cast<int32_t>(GR_D3D_FrameTarget->width), h = static_cast<int32_t>(GR_D3D_FrameTarget->height);
  uint32_t format = 0;
  uint8_t* pixels = GR_D3D_ReadFrameTarget(0, 0, &w, &h, &format);
  if (pixels == nullptr) return out;
  if (format == kTexFmtRGBA8) {
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::memcpy(out.data(), pixels, out.size() * 4);
    *width = w, *height = h;
  }
  MemoryManager::Free(pixels);
  return out;
}

int GameHarness::FrameWidth() const {
  return started_ && GR_D3D_FrameTarget != nullptr ? static_cast<int>(GR_D3D_FrameTarget->width) : 0;
}

int GameHarness::FrameHeight() const {
  return started_ && GR_D3D_FrameTarget != nullptr ? static_cast<int>(GR_D3D_FrameTarget->height) : 0;
}

void GameHarness::RecordCalls(const std::vector<std::string>& names) {
  if (!started_) return;
  g_TextRecorder.toWindow = TextTargetToWindow;
  for (const std::string& name : names) {
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
      const char* n = g_BuiltinFunctions[i].name;
      if (n == nullptr || name != n || HarnessAccess::Originals().count(i) != 0) continue;
      HarnessAccess::Originals()[i] = g_BuiltinFunctions[i].function;
      g_BuiltinFunctions[i].function = HarnessAccess::RecordingCall;
      recorded_.push_back(name);
    }
  }
}

void GameHarness::RecordTexts(bool on) {
  g_TextRecorder.on = on;
  g_TextRecorder.toWindow = TextTargetToWindow;
  if (!on) ClearTexts();
}

const std::vector<TextRecord>& GameHarness::Texts() const { return g_TextRecorder.records; }

void GameHarness::ClearTexts() {
  g_TextRecorder.records.clear();
  g_TextRecorder.blocks = 0;
}

}  // namespace game_test
