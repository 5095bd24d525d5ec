// The game test harness: the real game (the program's runner with the game's
// compiled scripts, on the built data.win) in the test's own process, run frame
// by frame as fast as the machine goes, with a fixed frame time and a fixed
// random seed, so that a test can set the game up, step it, read and write its
// variables, call its scripts, feed it input and compare per-frame hashes.
//
// One game runs at a time in a process: Start while another harness runs fails.
// Stop (or the destructor) ends the game and shuts the runner down completely,
// so the next Start (the next test in the same binary) loads the game afresh.
//
// See README.md beside this file for how a test uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Text.h"

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

namespace game_test {

// An owned script value: released when it goes. Numbers, texts and booleans
// convert in; Real/Text read it out the way the game would see it.
class Value {
 public:
  Value() { RValue_SetUndefined(&v); }
  Value(double d);
  Value(int i) : Value(static_cast<double>(i)) {}
  Value(const char* text);
  Value(const std::string& text) : Value(text.c_str()) {}
  static Value Bool(bool b);
  // A copy of a runtime value (takes its own reference).
  static Value Of(const RValue& r);
  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();

  int32_t Kind() const { return RValue_Kind(v); }
  // An array's length and element (undefined outside it); a struct's member
  // (undefined when it has none). Anything else has length 0.
  int Length() const;
  Value operator[](int index) const;
  Value Member(const std::string& name) const;
  bool IsUndefined() const { return Kind() == VALUE_UNDEFINED; }
  bool IsString() const { return Kind() == VALUE_STRING; }
  // The number it holds (booleans, int32/int64, references as their id); 0 for anything else.
  double Real() const;
  // The text it holds; "" for what is no text.
  std::string Text() const;
  // A short readable form for messages: 3.5, "text", true, undefined, ref 100001, array[3], struct.
  std::string Describe() const;

  RValue v;
};

// Every built-in call recorded by RecordCalls.
struct RecordedCall {
  std::string name;
  std::vector<Value> args;
  int64_t frame;  // the harness frame it happened in (0: during Start)
  // Where the call's coordinates landed as the text recorder maps them: the
  // window point of (x, y) is (ox + x * xx + y * yx, oy + x * xy + y * yy); target
  // -1 the window, else the surface drawn into.
  float ox = 0, oy = 0, xx = 1, xy = 0, yx = 0, yy = 1;
  int32_t target = -1;
};

struct HarnessOptions {
  // false: the null GPU (no pixels; draws do nothing but the draw events run).
  // true: GL on SDL's offscreen driver (llvmpipe), for Screenshot.
  bool video = false;
  // The random seed, set once the first room has started (after the game's own
  // initialisation); randomize() under the harness sets this seed too, so a
  // run never takes the clock as its seed.
  uint32_t seed = 1234;
  // delta_time is frameMultiple * 1e6/60 exactly (1: 60 fps, step factor 1; 2: 30 fps);
  // current_time and get_timer() advance by the same amount each frame (the
  // date built-ins keep the wall clock).
  int frameMultiple = 1;
  // The save area (XDG_DATA_HOME). Empty: a fresh temporary folder, removed by Stop.
  std::string saveDir;
  // The data file; empty: the game built beside the tests (build/<dir>/game/data.win).
  std::string gameFile;
  // Raw input files of the runner's -playback / -record (5146 bytes a frame).
  std::string playback;
  std::string record;
  // The sound is mixed by the harness, one frame's time before each frame (the
  // mixed samples go nowhere), so sounds end after their length in frames.
  // false: -noaudio (every audio call does nothing).
  bool audio = true;
  // Runs once the built-ins are registered and the data loaded, before the first
  // room starts (globals set here are seen by the first room's create events).
  std::function<void()> beforeFirstRoom;
  // Notes every object an instance is made of (Made): placed by a room that
  // starts, made by instance_create_depth, _layer, instance_copy or
  // instance_change, or in the world at the end of a frame.
  bool trackObjects = false;
};

constexpr int32_t kNoIndex = static_cast<int32_t>(0x80000000u);  // a plain variable, not an element

class GameHarness {
 public:
  GameHarness();
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // Loads the game and runs its start-up and first room. False (and Error()
  // says why) when the game could not start or another harness is running.
  bool Start(const HarnessOptions& options = {});
  // Ends the game and shuts the runner down (also done by the destructor).
  void Stop();
  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }

  // --- frames ------------------------------------------------------------------
  // Runs n whole frames (input, step, draw); returns the number run, fewer when
  // the game ended (game_end, a fatal script error).
  int Step(int frames = 1);
  // Steps until the current room is `room` (true) or maxFrames have run (false).
  bool RunUntilRoom(int room, int maxFrames);
  // Steps until done() holds (checked before each frame) or maxFrames have run.
  bool RunUntil(const std::function<bool()>& done, int maxFrames);
  int64_t Frame() const { return frame_; }  // frames stepped since Start
  int Room() const;                         // the current room index, -1 when none
  bool GameEnded() const;                   // the game has stopped running
  int ExitCode() const;                     // what game_end(code) asked the process to end with
  double DeltaTime() const;                 // microseconds of one frame

  // --- globals ---------------------------------------------------------------------
  Value Global(const std::string& name, int32_t index = kNoIndex) const;
  double GlobalReal(const std::string& name, int32_t index = kNoIndex) const { return Global(name, index).Real(); }
  void SetGlobal(const std::string& name, const Value& value, int32_t index = kNoIndex);

  // --- instances ---------------------------------------------------------------------
  int Object(const std::string& name) const;  // object index, -1 when none
  // The n-th live instance of an object (children included; -3 every instance
  // of the room), null when none.
  CInstance* Find(int object, int n = 0) const;
  CInstance* Find(const std::string& object, int n = 0) const { return Find(Object(object), n); }
  std::vector<CInstance*> All(int object) const;
  int Count(int object) const;
  int Count(const std::string& object) const { return Count(Object(object)); }
  // Instance variables, built-in ones (x, y, image_index...) included.
  Value Var(CInstance* instance, const std::string& name, int32_t index = kNoIndex) const;
  double VarReal(CInstance* instance, const std::string& name, int32_t index = kNoIndex) const {
    return Var(instance, name, index).Real();
  }
  void SetVar(CInstance* instance, const std::string& name, const Value& value, int32_t index = kNoIndex);
  // instance_create_layer / instance_create_depth through the runtime (events run).
  CInstance* Create(int object, double x, double y, const std::string& layer);
  CInstance* Create(int object, double x, double y, int depth);
  static int32_t Id(const CInstance* instance);

  // --- calls ---------------------------------------------------------------------------
  // Calls a script or built-in by name (a global holding a method also works),
  // with self and other `self` (null: the global struct). A script error is
  // collected in ScriptErrors and gives undefined.
  Value Call(const std::string& name, std::initializer_list<Value> args = {}, CInstance* self = nullptr);
  Value Call(const std::string& name, const std::vector<Value>& args, CInstance* self = nullptr);

  // --- input (seen by the game from the next frame) -------------------------------------
  void Key(int vk, bool down);             // virtual key codes (vk_left 37, 'A' 65, vk_enter 13...)
  void MouseMove(int x, int y);            // window pixels
  void MouseButton(int button, bool down); // 1 left, 2 right, 3 middle
  void Wheel(bool up);
  void Type(const std::string& utf8);      // characters typed (keyboard_string, keyboard_lastchar)
  // A virtual game controller (SDL's), attached on first use as pad 0. Buttons and
  // axes are SDL_GameControllerButton / SDL_GameControllerAxis numbers; axis values -1..1.
  void Pad(int button, bool down);
  void PadAxis(int axis, double value);
  // Plugs the virtual controller in (without touching a button) / pulls it out;
  // the game sees the connection change on the next frame. An Xbox pad takes
  // slot 0; any other kind takes the first slot after the four Xbox slots.
  enum class PadKind { Xbox, Other };
  void PadConnect(PadKind kind = PadKind::Xbox);
  void PadDisconnect();

  // --- observation -------------------------------------------------------------------------
  // Chooses what is hashed after every frame; each name is one of
  //   "global:Name"  "global:Name[3]"  a global variable or element
  //   "objName.var"                    the variable of every instance of the object
  //   "all.var"                        the object index and variable of every instance
  //   "count:objName"                  the number of instances of the object
  //   "instances"                      the number of instances in the room
  //   "room"  "random"                 the current room, the random generator's state
  // Clears the hashes taken so far.
  void Trace(const std::vector<std::string>& names);
  const std::vector<uint64_t>& Hashes() const { return hashes_; }
  // The traced values of the current frame as text (for failure messages).
  std::string TraceText() const;

  // Every console line since Start (one entry per line the runner wrote).
  const std::vector<std::string>& Console() const { return console_; }
  bool ConsoleHas(const std::string& text) const;
  // Every script error since Start: fatal reports and errors raised by Call.
  const std::vector<std::string>& ScriptErrors() const { return errors_; }
  // The sound mixed before the last frame: 48 kHz stereo floats, left then right.
  static const std::vector<float>& LastAudio();

  // The last frame drawn as an opaque PNG; its size is the window's. Pixel reads
  // one pixel of it as 0xAABBGGRR (0 outside). Without video the null device
  // keeps only its clears, so the frame holds no drawing.
  bool Screenshot(const std::string& pngFile);
  uint32_t Pixel(int x, int y) const;
  // The whole last frame read at once, row by row from the top, 0xAABBGGRR;
  // *width and *height get its size (empty without a frame).
  std::vector<uint32_t> FramePixels(int* width, int* height) const;
  int FrameWidth() const;
  int FrameHeight() const;

  // Replaces the named built-ins by wrappers that record their name and
  // arguments, then call the original. Calls() lists them in order. Start
  // puts the originals back (the next game registers its built-ins afresh).
  void RecordCalls(const std::vector<std::string>& names);
  const std::vector<RecordedCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // Records every line of text the draw_text family draws (the runner's text
  // recorder): its text, laid-out box in window pixels, colour and frame. Off
  // (the default, and again after Stop) it records nothing; switching it off
  // clears the records.
  void RecordTexts(bool on);
  const std::vector<TextRecord>& Texts() const;
  void ClearTexts();

  const std::string& SaveDir() const { return saveDir_; }

  // With HarnessOptions::trackObjects: whether an instance of the object (by
  // index) was made since Start. ObjectCount: the objects of the game's data.
  bool Made(int object) const;
  int ObjectCount() const;

 private:
  friend struct HarnessAccess;
  struct TraceItem {
    int kind;
    int32_t object;
    int32_t id;
    int32_t index;
    std::string text;
    std::string name;  // the variable's name, looked up again while it is unknown
  };
  void HashFrame();
  void AppendTrace(std::string* out, bool exact) const;
  void OnConsoleText(const char* text);
  void Teardown();
  void NoteMade(int32_t object);
  void NoteWorld();

  HarnessOptions options_;
  bool started_ = false;
  bool removeSaveDir_ = false;
  std::string error_;
  std::string saveDir_;
  int64_t frame_ = 0;
  int64_t clock_ = 0;
  std::vector<TraceItem> trace_;
  std::vector<uint64_t> hashes_;
  bool ended_ = false;  // the game asked to end the process (an unhandled script error)
  std::vector<std::string> console_;
  std::string partialLine_;
  std::vector<std::string> errors_;
  std::vector<RecordedCall> calls_;
  std::vector<std::string> recorded_;
  std::vector<bool> made_;  // by object index (trackObjects)
  int madeRoom_ = -1;       // the room whose placed instances were noted last
  void* pad_ = nullptr;  // the virtual controller (SDL_Joystick*)
  int padIndex_ = -1;
};

// The data file of the game built beside the tests.
std::string DefaultGameFile();

}  // namespace game_test
