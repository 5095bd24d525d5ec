// The global built-in variables: arguments, constants, the room and its views,
// the run state, the game's identity and folders, input, the clock, events,
// errors and a few runner values. Their ids follow the instance built-ins.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/WinMain.h"

using namespace builtinvars;

namespace {

// Supplies the getters and setters behind the global built-in variables and registers them by
// name. A getter fills the RValue it is handed, a setter converts one, and a false return reports
// failure. Their state sits in shared records such as g_BuiltinRunState and g_BuiltinArguments,
// behind the World_ functions for the current room, and in two folder strings kept here.
// BuiltinVars_Install sets the two registration hooks; the instance registration must run first,
// because the global one takes the table's count at that moment as the first global id.
// Variable_SetBuiltinGlobal later uses that boundary to pass writes on to the setters.
std::string& WorkingDirectory() {
  static std::string* folder = new std::string();
  return *folder;
}
// The string is on the heap and is not deleted, so its text outlives the destruction of static
// objects at exit. An empty string means that no cache folder has been settled yet, which is what
// GV_CacheDirectory tests.
std::string& CacheDirectory() {
  static std::string* folder = new std::string();
  return *folder;
}

// Gives up the reference the slot holds and nulls the slot, so a second call on the same slot does
// nothing.
void ReleaseString(RefCountedString** record) {
  if (*record != nullptr) RefCountedString_Release(*record);
  *record = nullptr;
}

// Takes a reference of the string value's record.
void TakeString(RefCountedString** record, const RValue* v) {
  RefCountedString* incoming = v->pRefString;
  // The new record is counted before the old one is released. Where both are the same record, a
  // count of 1 goes to 2 and back to 1; released first, it would reach 0 while still needed. The
  // value must be of string kind, which the callers test beforehand.
  if (incoming != nullptr) ++incoming->refCount;
  ReleaseString(record);
  *record = incoming;
}

void SetRecordText(RValue* r, const RefCountedString* record) { SetString(r, RefCountedString_Text(record)); }

// The gate for room and view variables. With no current room the guarded getters answer with a
// fixed value, and the guarded setters drop the write but still return true, so a script is not
// stopped by it.
bool HasRoom() { return World_CurrentRoom() != nullptr; }

// A folder's text ending in a separator: this system's '/' is appended where
// neither separator ends it.
std::string WithSlash(const char* folder) {
  std::string s = folder != nullptr ? folder : "";
  // "/tmp" becomes "/tmp/", while text already ending in either separator stays as it is. Null and
  // empty text both come out as "/".
  if (s.empty() || (s.back() != '/' && s.back() != '\\')) s.push_back('/');
  return s;
}

// ---------------------------------------------------------------- arguments

template <int N>
bool GV_ArgumentN(CInstance*, int32_t arrayIndex, RValue* r) {
  // A slot past the passed count is no error here, unlike in GV_Argument: with a count of 3,
  // argument2 reads values[2] and argument3 gives undefined and success.
  if (g_BuiltinArguments.count <= N || g_BuiltinArguments.values == nullptr) {
    SetUndefined(r);
    return true;
  }
  RValue_Free(r);
  // After the old content is freed the result is made a valid undefined, so no freed payload is
  // carried into Variable_ReadSlot. N has already chosen the slot, which leaves arrayIndex to be
  // passed on.
  RValue_SetUndefined(r);
  return Variable_ReadSlot(r, &g_BuiltinArguments.values[N], nullptr, arrayIndex, false, false);
}

// N fixes the slot, so arrayIndex goes on to RValue_Assign, whereas SV_Argument spends it on
// choosing the slot. A write does not change count, and the getter goes by count.
template <int N>
bool SV_ArgumentN(CInstance*, int32_t arrayIndex, RValue* v) {
  if (g_BuiltinArguments.values == nullptr) return false;
  RValue_Assign(&g_BuiltinArguments.values[N], v, nullptr, arrayIndex);
  return true;
}

bool GV_Argument(CInstance*, int32_t arrayIndex, RValue* r) {
  // Here arrayIndex picks the argument itself. With a count of 3 the indices 0 to 2 are read; -1
  // and 3 raise the error and return false with r untouched.
  if (arrayIndex < 0 || arrayIndex >= g_BuiltinArguments.count || g_BuiltinArguments.values == nullptr) {
    ZRError("illegal access of argument, argument is not provided to script");
    return false;
  }
  RValue_Free(r);
  RValue_Copy(r, &g_BuiltinArguments.values[arrayIndex]);
  return true;
}

bool SV_Argument(CInstance*, int32_t arrayIndex, RValue* v) {
  if (g_BuiltinArguments.values == nullptr) return false;
  // The comparison is without sign, so a negative index turns into a huge number and fails the
  // same single test: 15 stays 15, while 16 and -1 both become 0. The bound is the sixteen
  // argument slots, not count, so values must have room for sixteen when it is not null.
  const int32_t i = static_cast<uint32_t>(arrayIndex) < 16u ? arrayIndex : 0;
  // The index was used up in choosing the slot, so the assignment is told that there is none.
  RValue_Assign(&g_BuiltinArguments.values[i], v, nullptr, ARRAY_NO_INDEX);
  return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinArguments.count);
  return true;
}

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinArguments.relative ? 1.0 : 0.0);
  return true;
}

// ---------------------------------------------------------------- constants

bool GV_DebugMode(CInstance*, int32_t, RValue* r) {
  // The bit is read inverted: bit 0 clear means debug mode. headerFlags of 4 gives 1, headerFlags
  // of 5 gives 0.
  SetReal(r, (g_BuiltinGameInfo.headerFlags & 1u) == 0 ? 1.0 : 0.0);
  return true;
}
bool GV_PointerInvalid(CInstance*, int32_t, RValue* r) {
  // An address with every bit set, which keeps this value distinct from pointer_null.
  SetPtr(r, reinterpret_cast<void*>(~uintptr_t{0}));
  return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* r) {
  SetPtr(r, nullptr);
  return true;
}
bool GV_Undefined(CInstance*, int32_t, RValue* r) {
  SetUndefined(r);
  return true;
}
bool GV_NaN(CInstance*, int32_t, RValue* r) {
  // SetReal comes first to give the value its real kind; then the payload bits are replaced
  // through v64. The other way round, the 0.0 would wipe them. In an IEEE 754 double, an exponent
  // of all ones with a nonzero fraction is not a number, here in its quiet form.
  SetReal(r, 0.0);
  r->v64 = 0x7FF8000000000000ll;
  return true;
}
bool GV_Infinity(CInstance*, int32_t, RValue* r) {
  // Same two steps as GV_NaN. An exponent of all ones with a zero fraction and a clear sign bit is
  // positive infinity.
  SetReal(r, 0.0);
  r->v64 = 0x7FF0000000000000ll;
  return true;
}

// ---------------------------------------------------------------- room

bool GV_Room(CInstance*, int32_t, RValue* r) {
  // With no current room the answer is still a room reference, to -1, and g_RunRoomIndex is not
  // consulted.
  SetRef(r, kRefRoom, HasRoom() ? g_RunRoomIndex : -1);
  return true;
}
bool SV_Room(CInstance*, int32_t, RValue* v) {
  const int32_t room = ZRGetInt32(v, 0);
  // Saved before Run_RoomGoto and put back after it, so assigning room leaves the transition kind
  // as it was, whatever that call does to it.
  const int32_t transitionKind = g_BuiltinRunState.transitionKind;
  Run_RoomGoto(room);
  g_BuiltinRunState.transitionKind = transitionKind;
  return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* r) {
  SetRef(r, kRefRoom, Room_First());
  return true;
}
bool GV_RoomLast(CInstance*, int32_t, RValue* r) {
  SetRef(r, kRefRoom, Room_GetLastInOrder());
  return true;
}
bool GV_TransitionKind(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.transitionKind);
  return true;
}
bool SV_TransitionKind(CInstance*, int32_t, RValue* v) {
  g_BuiltinRunState.transitionKind = Rounded(v);
  if (g_MainConsole != nullptr)
    g_MainConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  // Whatever was written, the kind ends at 0, and a later read of transition_kind gives 0 as well.
  // The reset does not depend on a console being there to take the message.
  g_BuiltinRunState.transitionKind = 0;
  return true;
}
bool GV_TransitionSteps(CInstance*, int32_t, RValue* r) {
  SetReal(r, 0.0);
  return true;
}
// Takes the write and drops it. Having a setter at all matters: with a null one,
// Variable_SetBuiltinGlobal would raise an error for the assignment.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

template <int Field>
bool GV_RoomField(CInstance*, int32_t, RValue* r) {
  // Field is a template argument because the getter signature has no place for it; each
  // instantiation is a separate function that can be registered under its own name.
  SetReal(r, HasRoom() ? World_RoomField(Field) : -1.0);
  return true;
}
bool SV_RoomWidth(CInstance*, int32_t, RValue* v) {
  if (HasRoom()) World_SetRoomField(ROOM_FIELD_WIDTH, Rounded(v));
  return true;
}
bool SV_RoomHeight(CInstance*, int32_t, RValue* v) {
  if (HasRoom()) World_SetRoomField(ROOM_FIELD_HEIGHT, Rounded(v));
  return true;
}
bool SV_RoomPersistent(CInstance*, int32_t, RValue* v) {
  // Room fields are set as numbers, so the switch is stored as exactly 1.0 or 0.0.
  if (HasRoom()) World_SetRoomField(ROOM_FIELD_PERSISTENT, RoundedAboveHalf(v) ? 1.0 : 0.0);
  return true;
}
bool GV_RoomCaption(CInstance*, int32_t, RValue* r) {
  const char* caption = HasRoom() ? World_RoomCaption() : "";
  SetString(r, caption);
  return true;
}
bool SV_RoomCaption(CInstance*, int32_t, RValue* v) {
  if (!HasRoom()) return true;
  // A value of another kind is not turned into text; it passes null as the caption.
  World_SetRoomCaption(RValue_Kind(*v) == VALUE_STRING ? RValue_StringText(v) : nullptr);
  return true;
}
bool GV_RoomSpeed(CInstance*, int32_t, RValue* r) {
  // The speed comes from the game clock and not from the room, so unlike room_width it needs no
  // current room.
  SetReal(r, g_GameClock.GetFPS());
  return true;
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* v) {
  // The test looks at the rounded value, but the clock is given the unrounded one: 29.97 passes
  // and is set as 29.97, while 0 and -5 raise the error and leave the clock alone.
  if (Rounded(v) < 1) {
    ZRError("Trying to set the room speed to a value <= 0.");
    return false;
  }
  g_GameClock.SetFPS(AsReal(v));
  return true;
}

// ---------------------------------------------------------------- views

bool GV_ViewEnabled(CInstance*, int32_t, RValue* r) {
  SetReal(r, HasRoom() ? World_RoomField(ROOM_FIELD_VIEWS_ENABLED) : -1.0);
  return true;
}
bool SV_ViewEnabled(CInstance*, int32_t, RValue* v) {
  if (HasRoom()) World_SetRoomField(ROOM_FIELD_VIEWS_ENABLED, RoundedAboveHalf(v) ? 1.0 : 0.0);
  return true;
}
bool GV_ViewCurrent(CInstance*, int32_t, RValue* r) {
  SetReal(r, HasRoom() ? g_RoomDraw.currentView : -1);
  return true;
}

// How a written view value becomes the number that is stored: a switch of 1 or 0, a value narrowed
// to float, or a rounded whole number.
enum ViewConversion { kViewSwitch, kViewFloat, kViewInt };

// Depends on the order of the VIEW_FIELD_ constants: those from VIEW_FIELD_XVIEW to
// VIEW_FIELD_ANGLE inclusive are floats. A constant inserted inside that range becomes a float
// field, and one added outside it a rounded field.
constexpr ViewConversion ViewConversionOf(int field) {
  return field == VIEW_FIELD_VISIBLE ? kViewSwitch
         : (field >= VIEW_FIELD_XVIEW && field <= VIEW_FIELD_ANGLE) ? kViewFloat
                                                                     : kViewInt;
}

template <int Field>
bool GV_View(CInstance*, int32_t arrayIndex, RValue* r) {
  if (!HasRoom()) {
    // The camera differs from the other fields here, and ViewCameraNumber has to give the same
    // answer.
    SetReal(r, Field == VIEW_FIELD_CAMERA ? 0.0 : -1.0);
    return true;
  }
  // Getter and setter send arrayIndex through the same ViewIndex, so a read reaches the view that
  // a write with the same index changed.
  const double value = World_ViewField(ViewIndex(arrayIndex), Field);
  SetReal(r, value);
  return true;
}

template <int Field>
bool SV_View(CInstance*, int32_t arrayIndex, RValue* v) {
  double value;
  // Field is a template constant, so one case applies per instantiation. The conversion comes
  // before the room test, so a write that ends up dropped has still been converted.
  switch (ViewConversionOf(Field)) {
    case kViewSwitch: value = RoundedAboveHalf(v) ? 1.0 : 0.0; break;
    case kViewFloat: value = Narrowed(v); break;
    default: value = Rounded(v); break;
  }
  // view_camera is written with or without a room; the other fields handled by this template need
  // one.
  if (HasRoom() || Field == VIEW_FIELD_CAMERA) World_SetViewField(ViewIndex(arrayIndex), Field, value);
  return true;
}

// GV_View<VIEW_FIELD_CAMERA>'s number: 0 with no room, as the view field gives.
double ViewCameraNumber(int32_t arrayIndex) { return World_ViewCamera(ViewIndex(arrayIndex)); }

// There is no room test here, unlike in GV_View; the view field is read directly. It arrives as a
// double, so the surface index is cast back to a whole number before it is wrapped as a surface
// reference.
bool GV_ViewSurfaceId(CInstance*, int32_t arrayIndex, RValue* r) {
  const double value = World_ViewField(ViewIndex(arrayIndex), VIEW_FIELD_SURFACE);
  SetRef(r, kRefSurface, static_cast<int32_t>(value));
  return true;
}
bool SV_ViewSurfaceId(CInstance*, int32_t arrayIndex, RValue* v) {
  const int64_t ref = ZRGetRefChecked(v, 0, kRefSurface, nullptr, false, false);
  // Keeps the low 32 bits of the reference, which hold the index: a reference whose low half is 7
  // gives surface 7, whatever its upper half. Going through unsigned types makes the cut explicit.
  const auto surface = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ref)));
  World_SetViewField(ViewIndex(arrayIndex), VIEW_FIELD_SURFACE, surface);
  return true;
}

// ---------------------------------------------------------------- instances of the room

struct CountContext {
  // Position sought among the counted instances, starting at 0. The value -1 matches none, since
  // seen starts at 0 and only grows, and so turns the walk into a plain count.
  int32_t wanted;
  int32_t seen;
  // Both callers start this at -4, which is what stays when no instance matches.
  int32_t id;
};
bool CountActive(CInstance* instance, void* context) {
  auto* c = static_cast<CountContext*>(context);
  // Null entries and instances with a bit of INSTANCE_FLAGS_SKIPPED are passed over uncounted, so
  // the positions of the others run without gaps.
  if (instance == nullptr || (instance->m_instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0) return true;
  if (c->seen == c->wanted) {
    c->id = instance->m_id;
    // Returning false is the signal to end the walk, and seen also moves past wanted, so a later
    // instance could not match in its place. For wanted 1 and a list of A (skipped), B and C, B
    // raises seen from 0 to 1, then C matches and its id is kept.
    ++c->seen;
    return false;
  }
  ++c->seen;
  return true;
}
bool GV_InstanceCount(CInstance*, int32_t, RValue* r) {
  if (!HasRoom()) {
    SetReal(r, -1.0);
    return true;
  }
  CountContext c{-1, 0, -4};
  With_ForEachInList(WITH_LIST_ROOM, -1, CountActive, &c);
  SetReal(r, c.seen);
  return true;
}
bool GV_InstanceId(CInstance*, int32_t arrayIndex, RValue* r) {
  CountContext c{arrayIndex, 0, -4};
  // Each read walks the list from its start, so reading all ids in a loop costs the square of
  // their number. An index stays with the same instance only while the list and the skipped flags
  // do not change. Negative indices and those past the end give -4.
  if (HasRoom() && arrayIndex >= 0) With_ForEachInList(WITH_LIST_ROOM, -1, CountActive, &c);
  SetReal(r, c.id);
  return true;
}

// ---------------------------------------------------------------- run state

bool GV_Score(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.score);
  return true;
}
bool SV_Score(CInstance*, int32_t, RValue* v) {
  g_BuiltinRunState.score = Rounded(v);
  return true;
}
bool GV_Lives(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.lives);
  return true;
}
bool SV_Lives(CInstance*, int32_t, RValue* v) {
  const int32_t old = g_BuiltinRunState.lives;
  g_BuiltinRunState.lives = Rounded(v);
  // The event fires on the crossing and not on the state: 1 to 0 and 3 to -2 fire it, 0 to -1 does
  // not. The new number is stored first, so the event's code reads it and can set lives again;
  // writing 0 there does not fire the event a second time.
  if (old >= 1 && g_BuiltinRunState.lives <= 0) PerformEvent_AllInstances(kEventOther, 6);
  return true;
}
bool GV_Health(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.health);
  return true;
}
bool SV_Health(CInstance*, int32_t, RValue* v) {
  const double old = g_BuiltinRunState.health;
  g_BuiltinRunState.health = AsReal(v);
  // Same crossing rule as SV_Lives, but on the unrounded number: going from 0.5 to 0 fires the
  // event, going from 1 to 0.4 does not.
  if (old > 0.0 && g_BuiltinRunState.health <= 0.0) PerformEvent_AllInstances(kEventOther, 9);
  return true;
}

template <bool BuiltinRunState::*Field>
bool GV_Switch(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.*Field ? 1.0 : 0.0);
  return true;
}
template <bool BuiltinRunState::*Field>
bool SV_Switch(CInstance*, int32_t, RValue* v) {
  g_BuiltinRunState.*Field = RoundedAboveHalf(v);
  // A write to show_score is remembered apart from its value, so writing false also marks it as
  // set. The other switches that share this template leave showScoreSet alone.
  if (Field == &BuiltinRunState::showScore) g_BuiltinRunState.showScoreSet = true;
  return true;
}

template <RefCountedString* BuiltinRunState::*Field>
bool GV_Caption(CInstance*, int32_t, RValue* r) {
  SetRecordText(r, g_BuiltinRunState.*Field);
  return true;
}
// A value that is not a string is ignored.
template <RefCountedString* BuiltinRunState::*Field>
bool SV_Caption(CInstance*, int32_t, RValue* v) {
  if (RValue_Kind(*v) == VALUE_STRING) TakeString(&(g_BuiltinRunState.*Field), v);
  return true;
}

// ---------------------------------------------------------------- identity and folders

bool GV_GameId(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinGameInfo.gameId);
  return true;
}
bool GV_GameDisplayName(CInstance*, int32_t, RValue* r) {
  // The fallback text replaces a null name only; an empty name is returned as it is.
  SetString(r, g_BuiltinGameInfo.displayName != nullptr ? g_BuiltinGameInfo.displayName : "Made with Korvath");
  return true;
}
bool GV_GameProjectName(CInstance*, int32_t, RValue* r) {
  SetString(r, g_BuiltinGameInfo.projectName);
  return true;
}
bool GV_GameSaveId(CInstance*, int32_t, RValue* r) {
  // WithSlash returns a temporary string that ends with this statement, so SetString has to take a
  // copy of the text and not keep the pointer.
  SetString(r, WithSlash(LoadSave_GetSaveDirectory().c_str()).c_str());
  return true;
}
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* r) {
  SetString(r, WorkingDirectory().c_str());
  return true;
}
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* r) {
  // The program file start-up found; the operating system's name of it where
  // start-up has not run.
  std::string path = g_RunnerStartup.programPath;
  if (path.empty()) path = Startup_ProgramPath();
  const size_t cut = path.find_last_of("/\\");
  // The cut keeps the separator: "/opt/game/runner" gives "/opt/game/", to which WithSlash adds
  // nothing. Both kinds of separator are looked for, and the last one of either kind counts.
  path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  SetString(r, WithSlash(path.c_str()).c_str());
  return true;
}
bool GV_TempDirectory(CInstance*, int32_t, RValue* r) {
  const char* temp = Directory_GetTemp();
  if (temp == nullptr)
    SetUndefined(r);
  else
    SetString(r, temp);
  return true;
}
bool GV_CacheDirectory(CInstance*, int32_t, RValue* r) {
  std::string& cache = CacheDirectory();
  // The folder is made on the first read and remembered. A failure is not remembered, so the next
  // read tries again, for instance once the project name is known.
  if (cache.empty()) {
    const char* temp = Directory_GetTemp();
    const char* project = g_BuiltinGameInfo.projectName;
    if (temp == nullptr || project == nullptr || project[0] == '\0') {
      SetUndefined(r);
      return true;
    }
    // A temp folder "/tmp" and a project "demo" give "/tmp/demo/".
    std::string folder = WithSlash(temp) + project + "/";
    // mkdir makes one level, so the temp folder must exist already. EEXIST counts as success,
    // because the folder is normally there from an earlier run.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      if (g_MainConsole != nullptr)
        g_MainConsole->Output("Unable to create cache directory %s (%u)\n", folder.c_str(),
                              static_cast<unsigned>(errno));
      SetUndefined(r);
      return true;
    }
    cache = folder;
  }
  SetString(r, cache.c_str());
  return true;
}

// ---------------------------------------------------------------- input

// mouse_x .. keyboard_string are the input library's: it binds their accessors
// over these (Input_RegisterVariables). Until then they read 0 or "" and
// writes are dropped.
bool GV_EmptyString(CInstance*, int32_t, RValue* r) {
  SetString(r, "");
  return true;
}
bool SV_Dropped(CInstance*, int32_t, RValue*) { return true; }
bool GV_CursorSprite(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.cursorSprite);
  return true;
}
bool SV_CursorSprite(CInstance*, int32_t, RValue* v) {
  g_BuiltinRunState.cursorSprite = Rounded(v);
  return true;
}

// ---------------------------------------------------------------- frame rate and time

bool GV_Fps(CInstance*, int32_t, RValue* r) {
  SetReal(r, static_cast<double>(g_RunPacing.shownFps));
  return true;
}
bool GV_FpsReal(CInstance*, int32_t, RValue* r) {
  SetReal(r, static_cast<double>(g_RunPacing.realFps));
  return true;
}
bool GV_CurrentTime(CInstance*, int32_t, RValue* r) {
  // Microseconds divided by 1000 give the milliseconds that current_time reports.
  SetReal(r, static_cast<double>(Clock_NowMicros() / 1000));
  return true;
}

enum DateField { kYear, kMonth, kDay, kWeekday, kHour, kMinute, kSecond };
template <int Field>
bool GV_Date(CInstance*, int32_t, RValue* r) {
  // The time is taken anew for each read, so a script that reads current_hour and then
  // current_minute may get them from either side of a change of hour.
  const time_t now = time(nullptr);
  // The _r functions fill this local record and not a static one shared between calls. Zeroing it
  // first means that a conversion that fails leaves defined numbers.
  struct tm t {};
  if (Clock_DateIsUtc())
    gmtime_r(&now, &t);
  else
    localtime_r(&now, &t);
  int value = 0;
  switch (Field) {
    // tm_year counts from 1900 and tm_mon from 0: a stored 124 and 0 mean 2024 and month 1. The
    // day of the month already starts at 1, and tm_wday runs from 0 for Sunday to 6.
    case kYear: value = t.tm_year + 1900; break;
    case kMonth: value = t.tm_mon + 1; break;
    case kDay: value = t.tm_mday; break;
    case kWeekday: value = t.tm_wday; break;
    case kHour: value = t.tm_hour; break;
    case kMinute: value = t.tm_min; break;
    default: value = t.tm_sec; break;
  }
  SetReal(r, value);
  return true;
}

// ---------------------------------------------------------------- events, errors, others

bool GV_EventType(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinEventState.type);
  return true;
}
bool GV_EventNumber(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinEventState.number);
  return true;
}
bool GV_EventObject(CInstance*, int32_t, RValue* r) {
  SetRef(r, kRefObject, g_BuiltinEventState.object);
  return true;
}
bool GV_EventAction(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinEventState.action);
  return true;
}
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* r) {
  SetReal(r, g_BuiltinRunState.errorOccurred ? 1.0 : 0.0);
  return true;
}
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* v) {
  // The payload read as a real, whatever the kind.
  g_BuiltinRunState.errorOccurred = v->val >= 0.5;
  return true;
}
bool GV_ErrorLast(CInstance*, int32_t, RValue* r) {
  SetRecordText(r, g_BuiltinRunState.errorLast);
  return true;
}
bool SV_ErrorLast(CInstance*, int32_t, RValue* v) {
  if (RValue_Kind(*v) == VALUE_STRING) TakeString(&g_BuiltinRunState.errorLast, v);
  return true;
}
bool GV_ApplicationSurface(CInstance*, int32_t, RValue* r) {
  SetRef(r, kRefSurface, g_ApplicationSurface);
  return true;
}
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* r) {
  SetInt64(r, g_BuiltinRunState.fontTexturePageSize);
  return true;
}
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* v) {
  g_BuiltinRunState.fontTexturePageSize = ZRGetInt32(v, 0);
  return true;
}

// ---------------------------------------------------------------- the operating-system variables

bool GV_OsType(CInstance*, int32_t, RValue* r) {
  SetReal(r, 6.0);  // Linux
  return true;
}
bool GV_MinusOne(CInstance*, int32_t, RValue* r) {
  SetReal(r, -1.0);
  return true;
}
bool GV_Zero(CInstance*, int32_t, RValue* r) {
  SetReal(r, 0.0);
  return true;
}
bool GV_OsVersion(CInstance*, int32_t, RValue* r) {
  SetReal(r, BuiltinVars_OsVersion());
  return true;
}
bool GV_BrowserWidth(CInstance*, int32_t, RValue* r) {
  // The client area of the game window answers for the browser's size, here and in
  // GV_BrowserHeight.
  SetReal(r, GR_Window_GetClientWidth());
  return true;
}
bool GV_BrowserHeight(CInstance*, int32_t, RValue* r) {
  SetReal(r, GR_Window_GetClientHeight());
  return true;
}

// The default target of g_pOsVariablesRegister. The names are registered without a setter, so
// scripts can read but not assign them.
void OsVariables_Register() {
  Variable_RegisterBuiltin("os_type", GV_OsType, nullptr);
  Variable_RegisterBuiltin("os_device", GV_MinusOne, nullptr);
  Variable_RegisterBuiltin("os_version", GV_OsVersion, nullptr);
  Variable_RegisterBuiltin("os_browser", GV_MinusOne, nullptr);
  Variable_RegisterBuiltin("browser_width", GV_BrowserWidth, nullptr);
  Variable_RegisterBuiltin("browser_height", GV_BrowserHeight, nullptr);
}

// ---------------------------------------------------------------- stand-ins of other modules

void StandInRollbackVariables() {
  // Constant answers that keep these names known to scripts when nothing has replaced the rollback
  // hook.
  Variable_RegisterBuiltin("rollback_current_frame", GV_Zero, nullptr);
  Variable_RegisterBuiltin("rollback_confirmed_frame", GV_Zero, nullptr);
  Variable_RegisterBuiltin("rollback_event_id", GV_MinusOne, nullptr);
  Variable_RegisterBuiltin("rollback_event_param", GV_Undefined, nullptr);
  Variable_RegisterBuiltin("rollback_game_running", GV_Zero, nullptr);
  Variable_RegisterBuiltin("rollback_api_server", GV_Undefined, nullptr);
}
void StandInWallpaperVariables() {
  Variable_RegisterBuiltin("wallpaper_config", GV_Undefined, nullptr);
  Variable_RegisterBuiltin("wallpaper_subscription_data", GV_Undefined, nullptr);
}

template <int... N>
void RegisterArguments(std::integer_sequence<int, N...>) {
  // The table and the sequence passed in must both have sixteen entries, as N indexes the names
  // and also picks the accessor pair. The fold over the comma operator runs from left to right, so
  // argument0 to argument15 are registered in order.
  static const char* const names[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                      "argument4",  "argument5",  "argument6",  "argument7",
                                      "argument8",  "argument9",  "argument10", "argument11",
                                      "argument12", "argument13", "argument14", "argument15"};
  (Variable_RegisterBuiltin(names[N], GV_ArgumentN<N>, SV_ArgumentN<N>), ...);
}

}  // namespace

// These three hooks start with the local versions. A module that brings its own variables must
// replace its hook before Variable_BuiltinGlobal_Register runs, since that is where they are
// called; setting a hook to null leaves its names out.
void (*g_pOsVariablesRegister)() = OsVariables_Register;
void (*g_pRollbackRegisterVariables)() = StandInRollbackVariables;
void (*g_pWallpaperRegisterVariables)() = StandInWallpaperVariables;

// Returns the run state to its defaults. The strings are released first, because assigning a fresh
// record overwrites the pointers and would lose their references. A counted string added to
// BuiltinRunState needs its own release here.
void BuiltinVars_InitRunState() {
  ReleaseString(&g_BuiltinRunState.captionScore);
  ReleaseString(&g_BuiltinRunState.captionLives);
  ReleaseString(&g_BuiltinRunState.captionHealth);
  ReleaseString(&g_BuiltinRunState.errorLast);
  g_BuiltinRunState = BuiltinRunState{};
  // Of the three captions only the health caption starts with a text.
  constexpr char kHealthCaption[] = "Health: ";
  // sizeof counts the closing zero, so 9 - 1 passes the 8 characters of the text.
  g_BuiltinRunState.captionHealth = RefCountedString_NewText(kHealthCaption, sizeof kHealthCaption - 1);
}

double BuiltinVars_OsVersionOf(const char* release) {
  int major = 0, minor = 0;
  // Both numbers must be read, so "6" alone fails and gives -1, as do null, text that does not
  // start with a number, and negative parts. Whatever follows the second number is ignored.
  if (release == nullptr || std::sscanf(release, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0) return -1.0;
  // The major number sits above 16 bits of minor number, so versions compare in order: "5.15.0"
  // gives 5 * 65536 + 15 = 327695.
  return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

double BuiltinVars_OsVersion() {
  utsname name{};
  return uname(&name) == 0 ? BuiltinVars_OsVersionOf(name.release) : -1.0;
}

// The pointer goes into the shared string, so it holds only until Variable_InitWorkingDirectory or
// BuiltinVars_ResetFolders changes that string.
const char* BuiltinVars_WorkingDirectory() { return WorkingDirectory().c_str(); }

void Variable_InitWorkingDirectory(const char* gameDataPath) {
  std::string& folder = WorkingDirectory();
  // The first path that yields a folder wins; later calls change nothing until
  // BuiltinVars_ResetFolders empties the string.
  if (!folder.empty() || gameDataPath == nullptr) return;
  const char* cut = std::strrchr(gameDataPath, '/');
  // The backslash is looked for only when the path has no '/'. A bare file name has neither and
  // leaves the folder empty, so a later call can still set it.
  if (cut == nullptr) cut = std::strrchr(gameDataPath, '\\');
  if (cut == nullptr) return;
  // The + 1 keeps the separator: "/games/demo/data.bin" gives "/games/demo/".
  folder.assign(gameDataPath, static_cast<size_t>(cut - gameDataPath + 1));
  if (g_VerboseConsole != nullptr) {
    g_VerboseConsole->Output("#########################################################################\n");
    g_VerboseConsole->Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    g_VerboseConsole->Output("#########################################################################\n");
  }
}

// Empty is the "not set" mark for both folders, so clearing them lets the next
// Variable_InitWorkingDirectory take its path and makes the next read of cache_directory build its
// folder again.
void BuiltinVars_ResetFolders() {
  WorkingDirectory().clear();
  CacheDirectory().clear();
}

void Variable_BuiltinGlobal_Register() {
  // Must come before the first registration below: the records present now are the instance
  // built-ins, and this count becomes the lowest global id.
  g_InstanceBuiltinCount = g_BuiltinVariableCount;
  Variable_RegisterBuiltin("argument_relative", GV_ArgumentRelative, nullptr);
  Variable_RegisterBuiltin("argument", GV_Argument, SV_Argument);
  RegisterArguments(std::make_integer_sequence<int, 16>{});
  Variable_RegisterBuiltin("argument_count", GV_ArgumentCount, nullptr);
  Variable_RegisterBuiltin("debug_mode", GV_DebugMode, nullptr);
  Variable_RegisterBuiltin("pointer_invalid", GV_PointerInvalid, nullptr);
  Variable_RegisterBuiltin("pointer_null", GV_PointerNull, nullptr);
  Variable_RegisterBuiltin("undefined", GV_Undefined, nullptr);
  Variable_RegisterBuiltin("NaN", GV_NaN, nullptr);
  Variable_RegisterBuiltin("infinity", GV_Infinity, nullptr);
  Variable_RegisterBuiltin("room", GV_Room, SV_Room);
  Variable_RegisterBuiltin("room_first", GV_RoomFirst, nullptr);
  Variable_RegisterBuiltin("room_last", GV_RoomLast, nullptr);
  Variable_RegisterBuiltin("transition_kind", GV_TransitionKind, SV_TransitionKind);
  Variable_RegisterBuiltin("transition_steps", GV_TransitionSteps, SV_TransitionSteps);
  Variable_RegisterBuiltin("score", GV_Score, SV_Score);
  Variable_RegisterBuiltin("lives", GV_Lives, SV_Lives);
  Variable_RegisterBuiltin("health", GV_Health, SV_Health);
  Variable_RegisterBuiltin("game_id", GV_GameId, nullptr);
  Variable_RegisterBuiltin("game_display_name", GV_GameDisplayName, nullptr);
  Variable_RegisterBuiltin("game_project_name", GV_GameProjectName, nullptr);
  Variable_RegisterBuiltin("game_save_id", GV_GameSaveId, nullptr);
  Variable_RegisterBuiltin("working_directory", GV_WorkingDirectory, nullptr);
  Variable_RegisterBuiltin("temp_directory", GV_TempDirectory, nullptr);
  Variable_RegisterBuiltin("cache_directory", GV_CacheDirectory, nullptr);
  Variable_RegisterBuiltin("program_directory", GV_ProgramDirectory, nullptr);
  Variable_RegisterBuiltin("instance_count", GV_InstanceCount, nullptr);
  Variable_RegisterBuiltin("instance_id", GV_InstanceId, nullptr);
  Variable_RegisterBuiltin("room_width", GV_RoomField<ROOM_FIELD_WIDTH>, SV_RoomWidth);
  Variable_RegisterBuiltin("room_height", GV_RoomField<ROOM_FIELD_HEIGHT>, SV_RoomHeight);
  Variable_RegisterBuiltin("room_caption", GV_RoomCaption, SV_RoomCaption);
  Variable_RegisterBuiltin("room_speed", GV_RoomSpeed, SV_RoomSpeed);
  Variable_RegisterBuiltin("room_persistent", GV_RoomField<ROOM_FIELD_PERSISTENT>, SV_RoomPersistent);
  Variable_RegisterBuiltin("view_enabled", GV_ViewEnabled, SV_ViewEnabled);
  Variable_RegisterBuiltin("view_current", GV_ViewCurrent, nullptr);
  Variable_RegisterBuiltin("view_visible", GV_View<VIEW_FIELD_VISIBLE>, SV_View<VIEW_FIELD_VISIBLE>);
  Variable_RegisterBuiltin("view_xview", GV_View<VIEW_FIELD_XVIEW>, SV_View<VIEW_FIELD_XVIEW>);
  Variable_RegisterBuiltin("view_yview", GV_View<VIEW_FIELD_YVIEW>, SV_View<VIEW_FIELD_YVIEW>);
  Variable_RegisterBuiltin("view_wview", GV_View<VIEW_FIELD_WVIEW>, SV_View<VIEW_FIELD_WVIEW>);
  Variable_RegisterBuiltin("view_hview", GV_View<VIEW_FIELD_HVIEW>, SV_View<VIEW_FIELD_HVIEW>);
  Variable_RegisterBuiltin("view_xport", GV_View<VIEW_FIELD_XPORT>, SV_View<VIEW_FIELD_XPORT>);
  Variable_RegisterBuiltin("view_yport", GV_View<VIEW_FIELD_YPORT>, SV_View<VIEW_FIELD_YPORT>);
  Variable_RegisterBuiltin("view_wport", GV_View<VIEW_FIELD_WPORT>, SV_View<VIEW_FIELD_WPORT>);
  Variable_RegisterBuiltin("view_hport", GV_View<VIEW_FIELD_HPORT>, SV_View<VIEW_FIELD_HPORT>);
  Variable_RegisterBuiltin("view_angle", GV_View<VIEW_FIELD_ANGLE>, SV_View<VIEW_FIELD_ANGLE>);
  Variable_RegisterBuiltin("view_hborder", GV_View<VIEW_FIELD_HBORDER>, SV_View<VIEW_FIELD_HBORDER>);
  Variable_RegisterBuiltin("view_vborder", GV_View<VIEW_FIELD_VBORDER>, SV_View<VIEW_FIELD_VBORDER>);
  Variable_RegisterBuiltin("view_hspeed", GV_View<VIEW_FIELD_HSPEED>, SV_View<VIEW_FIELD_HSPEED>);
  Variable_RegisterBuiltin("view_vspeed", GV_View<VIEW_FIELD_VSPEED>, SV_View<VIEW_FIELD_VSPEED>);
  Variable_RegisterBuiltin("view_object", GV_View<VIEW_FIELD_OBJECT>, SV_View<VIEW_FIELD_OBJECT>);
  // Has its own accessor pair, since it gives and takes a surface reference where the GV_View
  // fields are plain numbers.
  Variable_RegisterBuiltin("view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId);
  // Variable_ViewCameraNumber recognises this variable by the address of this getter, so another
  // getter here would turn its shortcut off.
  Variable_RegisterBuiltin("view_camera", GV_View<VIEW_FIELD_CAMERA>, SV_View<VIEW_FIELD_CAMERA>);
  // The input library binds its own accessors over these eight.
  Variable_RegisterBuiltin("mouse_x", GV_Zero, nullptr);
  Variable_RegisterBuiltin("mouse_y", GV_Zero, nullptr);
  Variable_RegisterBuiltin("mouse_button", GV_Zero, SV_Dropped);
  Variable_RegisterBuiltin("mouse_lastbutton", GV_Zero, SV_Dropped);
  Variable_RegisterBuiltin("keyboard_key", GV_Zero, SV_Dropped);
  Variable_RegisterBuiltin("keyboard_lastkey", GV_Zero, SV_Dropped);
  Variable_RegisterBuiltin("keyboard_lastchar", GV_EmptyString, SV_Dropped);
  Variable_RegisterBuiltin("keyboard_string", GV_EmptyString, SV_Dropped);
  Variable_RegisterBuiltin("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
  Variable_RegisterBuiltin("show_score", GV_Switch<&BuiltinRunState::showScore>,
                           SV_Switch<&BuiltinRunState::showScore>);
  Variable_RegisterBuiltin("show_lives", GV_Switch<&BuiltinRunState::showLives>,
                           SV_Switch<&BuiltinRunState::showLives>);
  Variable_RegisterBuiltin("show_health", GV_Switch<&BuiltinRunState::showHealth>,
                           SV_Switch<&BuiltinRunState::showHealth>);
  Variable_RegisterBuiltin("caption_score", GV_Caption<&BuiltinRunState::captionScore>,
                           SV_Caption<&BuiltinRunState::captionScore>);
  Variable_RegisterBuiltin("caption_lives", GV_Caption<&BuiltinRunState::captionLives>,
                           SV_Caption<&BuiltinRunState::captionLives>);
  Variable_RegisterBuiltin("caption_health", GV_Caption<&BuiltinRunState::captionHealth>,
                           SV_Caption<&BuiltinRunState::captionHealth>);
  Variable_RegisterBuiltin("fps", GV_Fps, nullptr);
  Variable_RegisterBuiltin("fps_real", GV_FpsReal, nullptr);
  Variable_RegisterBuiltin("current_time", GV_CurrentTime, nullptr);
  Variable_RegisterBuiltin("current_year", GV_Date<kYear>, nullptr);
  Variable_RegisterBuiltin("current_month", GV_Date<kMonth>, nullptr);
  Variable_RegisterBuiltin("current_day", GV_Date<kDay>, nullptr);
  Variable_RegisterBuiltin("current_weekday", GV_Date<kWeekday>, nullptr);
  Variable_RegisterBuiltin("current_hour", GV_Date<kHour>, nullptr);
  Variable_RegisterBuiltin("current_minute", GV_Date<kMinute>, nullptr);
  Variable_RegisterBuiltin("current_second", GV_Date<kSecond>, nullptr);
  Variable_RegisterBuiltin("event_type", GV_EventType, nullptr);
  Variable_RegisterBuiltin("event_number", GV_EventNumber, nullptr);
  Variable_RegisterBuiltin("event_object", GV_EventObject, nullptr);
  Variable_RegisterBuiltin("event_action", GV_EventAction, nullptr);
  Variable_RegisterBuiltin("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
  Variable_RegisterBuiltin("error_last", GV_ErrorLast, SV_ErrorLast);
  Variable_RegisterBuiltin("application_surface", GV_ApplicationSurface, nullptr);
  Variable_RegisterBuiltin("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
  // The audio library binds its own getter over this one (Sound_RegisterVariables).
  Variable_RegisterBuiltin("audio_bus_main", GV_Undefined, nullptr);
  // The hooks run last, so replacing one with a version that registers more or fewer names leaves
  // the ids of the variables above as they are.
  if (g_pOsVariablesRegister != nullptr) g_pOsVariablesRegister();
  if (g_pRollbackRegisterVariables != nullptr) g_pRollbackRegisterVariables();
  if (g_pWallpaperRegisterVariables != nullptr) g_pWallpaperRegisterVariables();
}

// Only sets the hooks; nothing is registered until they are called.
void BuiltinVars_Install() {
  g_pRegisterInstanceBuiltins = Variable_BuiltinInstance_Register;
  g_pRegisterGlobalBuiltins = Variable_BuiltinGlobal_Register;
}

// ---------------------------------------------------------------- writes from compiled code

bool Variable_SetBuiltinGlobal(CInstance* self, int32_t id, int32_t arrayIndex, const RValue* value) {
  // Instance ids and ids past the table are refused without a message. With 5 instance built-ins
  // among 9 records, ids 5 to 8 pass, provided they do not exceed VARIABLE_MAX_BUILTIN_ID.
  if (id < g_InstanceBuiltinCount || id >= g_BuiltinVariableCount || id > VARIABLE_MAX_BUILTIN_ID) return false;
  const BuiltinVariable& record = g_BuiltinVariables[id];
  // A null setter marks a read-only variable. Unlike a bad id, this is reported by name.
  if (record.setter == nullptr) {
    ZRError("unable to set built in variable %s\n", Variable_BuiltinName(id));
    return false;
  }
  // The setter type takes a non-const value, hence the cast; the setter's own success or failure
  // is passed back.
  return record.setter(self, arrayIndex, const_cast<RValue*>(value));
}

// Lets a caller that holds the view_camera getter fetch the camera as a plain double, without
// filling an RValue. Another getter, or null, gives null, and the caller has to use the getter
// itself.
TViewNumberRoutine Variable_ViewCameraNumber(TGetVarRoutine getter) {
  return getter == &GV_View<VIEW_FIELD_CAMERA> ? &ViewCameraNumber : nullptr;
}
