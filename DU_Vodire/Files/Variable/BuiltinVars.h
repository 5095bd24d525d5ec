// The built-in variables: the instance built-ins (position, motion, identity,
// flags, depth and layer, alarms, sprite and image, bounding box, path and
// timeline, physics, event-scoped values) and the global built-ins (arguments,
// constants, room and views, run state, game identity and folders, input,
// clock, events, errors). Each is a record of the built-in variable table of
// Variable.h, registered in a fixed order: the order gives the ids that
// compiled scripts are linked against.
//
// Getters are named GV_ and setters SV_ followed by the variable's name in
// camel case. Values kept by this module (score, lives, health, captions,
// errors, arguments, the transition kind, the cursor sprite, the working
// folder) live in the state records below. The current room and its views and
// layers are read and written through the world (Object_World.h), the view
// being drawn is the room draw pass's (Graphics_RoomDraw.h); the pacing, the
// clock's time zone, the file areas, the program's path and the renderer's
// anti-aliasing levels are read where they are kept. The variables whose state
// lives in a library above the world's are that library's: the global
// registration gives their names their places with stand-in accessors (0, ""
// or undefined), and the library binds its own over them when it registers
// (Variable_BindBuiltin: the input's mouse_x .. keyboard_string,
// Input_RegisterVariables; audio_bus_main, Sound_RegisterVariables).
//
// The getters and setters build with the subsystems whose state they read (the
// world's library: BuiltinVars_Global.cpp, BuiltinVars_Instance.cpp; physics:
// BuiltinVars_Physics.cpp); the state records below are the interpreter's
// (BuiltinVars_State.cpp), so that lower subsystems publish into them.
// start-up installs the registrations (BuiltinVars_Install).
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/RValue.h"

struct RefCountedString;
struct ZRObjectBase;
struct CInstance;

constexpr int32_t BUILTIN_INSTANCE_VARIABLE_COUNT = 90;
constexpr int32_t BUILTIN_GLOBAL_VARIABLE_COUNT = 101;
// The global registration also runs three registrations of other modules
// (system, rollback and live-wallpaper variables: 6 + 6 + 2 records).
constexpr int32_t BUILTIN_GLOBAL_OTHER_COUNT = 14;
constexpr int32_t BUILTIN_VIEW_COUNT = 8;
constexpr int32_t BUILTIN_KEYBOARD_STRING_MAX = 1024;

// ---------------------------------------------------------------- registration

// Registers the 90 instance built-ins in their fixed order.
void Variable_BuiltinInstance_Register();
// Records the instance built-in count, registers the 101 global built-ins, then
// the system, rollback and live-wallpaper variables.
void Variable_BuiltinGlobal_Register();
// Makes Variable_InitBuiltins run the two registrations above.
void BuiltinVars_Install();

// The write of a global built-in from compiled code (room = ..., score = ...):
// calls the record's setter with self and the array index. An id that is not a
// global built-in gives false; a record without setter raises "unable to set
// built in variable %s\n" and gives false.
bool Variable_SetBuiltinGlobal(CInstance* self, int32_t id, int32_t arrayIndex, const RValue* value);

// Whether `getter` is the stock getter of an instance built-in variable that
// gives one single-precision field of the instance record as a number (x, y,
// speed, direction, depth, the image scales, angle and alpha...): then *offset
// is the field's byte offset in CInstance. Compiled code that holds the getter
// it found may read the field itself while the table still holds that getter.
bool Variable_InstanceFloatField(TGetVarRoutine getter, int32_t* offset);

// How a stock instance built-in getter reads the instance record when it is
// not one float field as it is: a whole-number field given as a reference of
// the field's kind (sprite_index, mask_index, object_index, id), an unsigned
// field given as a number (image_blend), one flag bit given as 1 or 0
// (visible, solid...), or the image index as CInstance::GetImageIndex()
// gives it (image_index). The getter gives that value and kind, and nothing
// else, for every instance.
enum InstanceFieldKind : uint32_t {
  INSTANCE_FIELD_NONE = 0,
  INSTANCE_FIELD_REF,         // int32 at offset, a reference with code `bits`
  INSTANCE_FIELD_UNSIGNED,    // uint32 at offset, a real
  INSTANCE_FIELD_FLAG,        // the instance flags & `bits`, a real 1 or 0
  INSTANCE_FIELD_IMAGE_INDEX  // CInstance::GetImageIndex(), a real
};
struct InstanceFieldForm {
  uint32_t kind = INSTANCE_FIELD_NONE;
  int32_t offset = 0;
  uint32_t bits = 0;
};
// The form of `getter` when it is one of those stock getters (compiled code
// that holds the getter it found may read the field itself while the table
// still holds that getter); false otherwise.
bool Variable_InstanceFieldForm(TGetVarRoutine getter, InstanceFieldForm* form);

// The typed form of the stock getter of view_camera, else null: view(i) is the
// number getter(self, i, r) gives in r (the camera of view i, 0 with no room).
// Compiled code that holds the getter it found may call the typed form while
// the table still holds that getter.
TViewNumberRoutine Variable_ViewCameraNumber(TGetVarRoutine getter);

// The typed form of a stock instance built-in setter whose work on an instance
// is one function of the number it is given (x, y, the speeds and direction,
// depth, the image index, scales, angle, alpha and speed, the plain float
// fields), else null: real(instance, d) does what setter(instance, i, v) does
// for a v holding the plain number d. Compiled code that holds the setter it
// found may call the typed form while the table still holds that setter.
TSetRealRoutine Variable_InstanceRealSetter(TSetVarRoutine setter);
// When `write` is the typed form of the stock depth setter: queues the
// instance's move in the draw order as that setter queues it for a depth that
// changes (once a step), and true; else false, nothing done. A write of a new
// depth and then of the one held before leaves the depth and queues the move:
// compiled code holding that typed form does this in place of the two.
bool Variable_QueueDepthMove(TSetRealRoutine write, CInstance* instance);

// The three registrations of other modules, called after the global built-ins.
// The operating-system variables are registered here (os_type 6, Linux;
// os_version the kernel's major x 65536 + minor; os_device and os_browser -1;
// browser_width and browser_height the window's client size). The rollback
// and wallpaper ones default to stand-ins that register the same names
// read-only (0, -1 or undefined); their modules replace the pointers.
extern void (*g_pOsVariablesRegister)();
extern void (*g_pRollbackRegisterVariables)();
extern void (*g_pWallpaperRegisterVariables)();
// os_version: major x 65536 + minor of the running kernel's release, -1 when
// it cannot be read; the Of form reads a release text ("6.1.0-18-amd64").
double BuiltinVars_OsVersion();
double BuiltinVars_OsVersionOf(const char* release);

// ---------------------------------------------------------------- state kept here

// The arguments of the running code (set by the script call paths and the
// interpreter around each call).
struct BuiltinArguments {
  int32_t count = 0;
  RValue* values = nullptr;  // at least 16 values when scripts write argumentN
  bool relative = false;     // argument_relative
};
extern BuiltinArguments g_BuiltinArguments;

// The run state that scripts see as variables. Runner_InitRunState (game start)
// calls BuiltinVars_InitRunState.
struct BuiltinRunState {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  bool showScore = true;
  bool showLives = false;
  bool showHealth = false;
  bool showScoreSet = false;  // show_score was written (kept in game saves)
  RefCountedString* captionScore = nullptr;
  RefCountedString* captionLives = nullptr;
  RefCountedString* captionHealth = nullptr;
  int32_t transitionKind = 0;
  int32_t cursorSprite = -1;
  bool errorOccurred = false;
  RefCountedString* errorLast = nullptr;
  int64_t fontTexturePageSize = 2048;
};
extern BuiltinRunState g_BuiltinRunState;
// Start values: score 0, lives -1, health 100, the score display on and the
// others off, the health caption "Health: " and no score or lives caption, no
// error, the cursor sprite -1 (the old captions and last error released).
void BuiltinVars_InitRunState();

// What event dispatch publishes while an event runs.
struct BuiltinEventState {
  int32_t type = 0;
  int32_t number = 0;
  int32_t object = -1;
  int32_t action = 0;
  int32_t asyncLoad = -1;  // ds_map of the asynchronous event being delivered
  int32_t eventData = -1;  // ds_map of gesture, skeleton and sequence events
};
extern BuiltinEventState g_BuiltinEventState;

// The game's identity, filled when the game data is read.
struct BuiltinGameInfo {
  uint32_t headerFlags = 0;  // first word of the header chunk; bit 0 the debugger-off switch
  double gameId = 0.0;
  const char* displayName = nullptr;  // null: "Made with Korvath"
  const char* projectName = nullptr;
};
extern BuiltinGameInfo g_BuiltinGameInfo;
// Whether the game data leaves the remote debugger's messages on ("Game
// restarted", "Room switch ...", "Save game", "Load game", "Flushed all
// textures"): its header's first byte is 0.
inline bool BuiltinGameInfo_DebuggerMessagesOn() { return (g_BuiltinGameInfo.headerFlags & 0xFFu) == 0; }

// The working folder (ends in a separator; empty until set).
const char* BuiltinVars_WorkingDirectory();
// Sets the working folder from the game data file's path the first time (up to
// and including its last "/", else its last "\"), with the three lines on the
// verbose console.
void Variable_InitWorkingDirectory(const char* gameDataPath);
// Forgets the working folder and the cache folder (tests, restart).
void BuiltinVars_ResetFolders();

// Instances whose depth changed in this step (appended once each); the
// instance subsystem applies and empties the list after the step phase.
struct PendingLayerMoves {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern PendingLayerMoves g_PendingLayerMoves;
void PendingLayerMoves_Clear();

// ---------------------------------------------------------------- fields

enum BuiltinRoomField : int32_t {
  ROOM_FIELD_WIDTH = 0,
  ROOM_FIELD_HEIGHT,
  ROOM_FIELD_PERSISTENT,
  ROOM_FIELD_VIEWS_ENABLED,
};

enum BuiltinViewField : int32_t {
  VIEW_FIELD_VISIBLE = 0,
  VIEW_FIELD_XVIEW,
  VIEW_FIELD_YVIEW,
  VIEW_FIELD_WVIEW,
  VIEW_FIELD_HVIEW,
  VIEW_FIELD_ANGLE,
  VIEW_FIELD_XPORT,
  VIEW_FIELD_YPORT,
  VIEW_FIELD_WPORT,
  VIEW_FIELD_HPORT,
  VIEW_FIELD_HBORDER,
  VIEW_FIELD_VBORDER,
  VIEW_FIELD_HSPEED,
  VIEW_FIELD_VSPEED,
  VIEW_FIELD_OBJECT,
  VIEW_FIELD_CAMERA,
  VIEW_FIELD_SURFACE,
  VIEW_FIELD_COUNT,
};

// Physics variables in registration order (phy_rotation first).
enum BuiltinPhysicsVar : int32_t {
  PHY_ROTATION = 0,
  PHY_POSITION_X,
  PHY_POSITION_Y,
  PHY_ANGULAR_VELOCITY,
  PHY_LINEAR_VELOCITY_X,
  PHY_LINEAR_VELOCITY_Y,
  PHY_SPEED_X,
  PHY_SPEED_Y,
  PHY_ANGULAR_DAMPING,
  PHY_LINEAR_DAMPING,
  PHY_BULLET,
  PHY_FIXED_ROTATION,
  PHY_ACTIVE,
  PHY_MASS,
  PHY_INERTIA,
  PHY_COM_X,
  PHY_COM_Y,
  PHY_SPEED,
  PHY_DYNAMIC,
  PHY_KINEMATIC,
  PHY_SLEEPING,
  PHY_POSITION_XPREVIOUS,
  PHY_POSITION_YPREVIOUS,
  PHY_COLLISION_POINTS,
  PHY_COLLISION_X,
  PHY_COLLISION_Y,
  PHY_COL_NORMAL_X,
  PHY_COL_NORMAL_Y,
  PHY_VAR_COUNT,
};

