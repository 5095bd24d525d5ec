// The built-in variables: their ids (registration order), the instance
// getters and setters with their side effects, the global ones, the physics
// refusals, and the write of a global built-in from compiled code.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/WinMain.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_table.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"

namespace {

using LineConsole = test_common::TextConsole;
using test_common::Real;
using test_common::Undefined;

// Drives the table of built-in variables the way scripts do: a name is looked up to an id, the
// getter or setter at that id is called, and the test compares the value read back, the error
// raised or the side effect left in the engine. The fixture registers the table anew for each test
// and provides one instance as self; global variables are called with a null self. Much of the
// state is global, above all g_RunRoom, g_PendingLayerMoves and g_BuiltinRunState, so tests that
// point a global at a local object clear it again before they end. Events record themselves in
// this log.
std::vector<std::string> g_log;

class BuiltinVars : public ::testing::Test {
 protected:
  // The registration hooks are saved before BuiltinVars_Install replaces them. Installing has to
  // come before Variable_InitBuiltins, which fills the table through those hooks.
  void SetUp() override {
    savedInstanceRegister = g_pRegisterInstanceBuiltins;
    savedGlobalRegister = g_pRegisterGlobalBuiltins;
    savedConsole = g_MainConsole;
    g_MainConsole = &console;
    BuiltinVars_Install();
    Variable_InitBuiltins();
    BuiltinVars_InitRunState();
    g_BuiltinEventState = BuiltinEventState{};
    g_BuiltinGameInfo = BuiltinGameInfo{};
    g_BuiltinArguments = BuiltinArguments{};
    g_log.clear();
    // Expected values throughout rest on these arguments: x 10, y 20, id 100005 and object index
    // 0.
    inst = new CInstance(10, 20, 100005, 0, false);
  }
  void TearDown() override {
    // A test may have deleted the instance itself and left null here. Otherwise it is detached
    // first, so that no engine list keeps a pointer to it.
    if (inst != nullptr) inst->Detach();
    delete inst;
    // The queue holds plain instance pointers, and a leftover entry would lead to a deleted
    // instance in the next test.
    PendingLayerMoves_Clear();
    BuiltinVars_InitRunState();
    Variable_BuiltinFree();
    g_pRegisterInstanceBuiltins = savedInstanceRegister;
    g_pRegisterGlobalBuiltins = savedGlobalRegister;
    g_MainConsole = savedConsole;
    g_BuiltinArguments = BuiltinArguments{};
    // The room_speed test changes the global clock, so the rate goes back to 60 after each test.
    g_GameClock.SetFPS(60.0);
  }

  static int32_t Id(const char* name) { return Variable_BuiltinIndex(name); }

  // Reads a built-in through its getter with self (as compiled code does).
  static RValue Get(CInstance* self, const char* name, int32_t arrayIndex = ARRAY_INDEX_NONE, bool* ok = nullptr) {
    RValue r;
    RValue_SetUndefined(&r);
    const int32_t id = Id(name);
    EXPECT_GE(id, 0) << name;
    // An unknown name gives a negative id. It fails the check above, and the short circuit then
    // keeps it from being used as an index.
    const bool result = id >= 0 && Variable_GetBuiltin(self, id, arrayIndex, &r);
    if (ok != nullptr) *ok = result;
    return r;
  }
  // The kind is checked along with the value, because val is the number only when the result is a
  // real.
  static double GetReal(CInstance* self, const char* name, int32_t arrayIndex = ARRAY_INDEX_NONE) {
    RValue r = Get(self, name, arrayIndex);
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REAL)) << name;
    return r.val;
  }
  // Calls the setter straight from the table, without the refusal of read-only variables that
  // Variable_SetOnObject and Variable_SetBuiltinGlobal make. It returns false for an unknown name,
  // a missing setter or a setter that refuses.
  static bool Set(CInstance* self, const char* name, RValue value, int32_t arrayIndex = ARRAY_INDEX_NONE) {
    const int32_t id = Id(name);
    EXPECT_GE(id, 0) << name;
    if (id < 0 || g_BuiltinVariables[id].setter == nullptr) return false;
    return g_BuiltinVariables[id].setter(self, arrayIndex, &value);
  }
  template <typename F>
  static std::string ErrorOf(F&& f) {
    try {
      f();
    } catch (const ZRKVLException& e) {
      // The error carries its text either in the info record or, without one, as the thrown value
      // itself.
      return e.info ? e.info->message : std::string(RValue_StringText(&e.value));
    }
    return "";
  }

  CInstance* inst = nullptr;
  LineConsole console;

 private:
  void (*savedInstanceRegister)() = nullptr;
  void (*savedGlobalRegister)() = nullptr;
  tagIConsole* savedConsole = nullptr;
};

// ------------------------------------------------------------------ ids

TEST_F(BuiltinVars, IdsFollowTheRegistrationOrder) {
  // The instance variables are registered first, so their count is also the id of the first global
  // one.
  EXPECT_EQ(g_InstanceBuiltinCount, BUILTIN_INSTANCE_VARIABLE_COUNT);
  EXPECT_EQ(g_BuiltinVariableCount,
            BUILTIN_INSTANCE_VARIABLE_COUNT + BUILTIN_GLOBAL_VARIABLE_COUNT + BUILTIN_GLOBAL_OTHER_COUNT);
  // The expected ids pin the registration order: adding or moving one entry shifts every id behind
  // it. For example argument0 to argument15 fill the sixteen places from 92 to 107, which puts
  // argument_count at 108.
  struct Case {
    const char* name;
    int32_t id;
    bool settable;
  } cases[] = {
      {"x", 0, true},
      {"y", 1, true},
      {"gravity_direction", 12, true},
      {"object_index", 14, false},
      {"id", 15, false},
      {"alarm", 16, true},
      {"depth", 21, true},
      {"bbox_bottom", 25, false},
      {"image_blend", 38, true},
      {"mask_index", 40, true},
      {"path_index", 41, false},
      {"timeline_loop", 52, true},
      {"event_data", 54, false},
      {"phy_rotation", 55, true},
      {"phy_mass", 68, false},
      {"phy_col_normal_y", 82, false},
      {"display_aa", 83, false},
      {"layer", 86, true},
      {"drawn_by_sequence", 89, true},
      {"argument_relative", 90, false},
      {"argument", 91, true},
      {"argument0", 92, true},
      {"argument15", 107, true},
      {"argument_count", 108, false},
      {"room", 115, true},
      {"score", 120, true},
      {"instance_count", 131, false},
      {"view_visible", 140, true},
      {"view_camera", 156, true},
      {"mouse_x", 157, false},
      {"cursor_sprite", 165, true},
      {"current_second", 181, false},
      {"audio_bus_main", 190, false},
      {"os_type", 191, false},
      {"browser_height", 196, false},
      {"rollback_current_frame", 197, false},
      {"wallpaper_subscription_data", 204, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Id(c.name), c.id) << c.name;
    // Keeps the lookups by id inside the table if it ever comes out shorter than expected.
    if (c.id >= 0 && c.id < g_BuiltinVariableCount) {
      EXPECT_STREQ(Variable_BuiltinName(c.id), c.name);
      EXPECT_EQ(g_BuiltinVariables[c.id].settable, c.settable) << c.name;
    }
  }
}

TEST_F(BuiltinVars, RestartRegistersTheSameTable) {
  const int32_t count = g_BuiltinVariableCount;
  // Registers a second time without freeing first. The table must be filled again from the start,
  // not extended, or the count would double and the ids would move.
  Variable_InitBuiltins();
  EXPECT_EQ(g_BuiltinVariableCount, count);
  EXPECT_EQ(Id("drawn_by_sequence"), 89);
  EXPECT_EQ(Id("argument_relative"), 90);
}

// ------------------------------------------------------------------ instance variables

TEST_F(BuiltinVars, InstanceSettersAndTheirSideEffects) {
  // Each row writes one variable and reads another or the same one, at separate array indices.
  // That lets a row show effects elsewhere, such as hspeed changing direction, or index 12 of
  // alarm landing on alarm 0.
  struct Case {
    const char* what;
    const char* name;
    double value;
    int32_t arrayIndex;
    const char* readName;
    int32_t readIndex;
    double expected;
  } cases[] = {
      {"visible -1 is on (rounded, not 0)", "visible", -1, ARRAY_INDEX_NONE, "visible", ARRAY_INDEX_NONE, 1},
      {"visible 0.4 is off", "visible", 0.4, ARRAY_INDEX_NONE, "visible", ARRAY_INDEX_NONE, 0},
      {"persistent -3", "persistent", -3, ARRAY_INDEX_NONE, "persistent", ARRAY_INDEX_NONE, 1},
      {"timeline_running -1 is off (above a half)", "timeline_running", -1, ARRAY_INDEX_NONE, "timeline_running",
       ARRAY_INDEX_NONE, 0},
      {"timeline_running 0.6 rounds to 1", "timeline_running", 0.6, ARRAY_INDEX_NONE, "timeline_running",
       ARRAY_INDEX_NONE, 1},
      {"timeline_loop 0.5 rounds to 0", "timeline_loop", 0.5, ARRAY_INDEX_NONE, "timeline_loop", ARRAY_INDEX_NONE,
       0},
      {"alarm 3 truncated", "alarm", 7.9, 3, "alarm", 3, 7},
      {"alarm 12 writes alarm 0", "alarm", 44, 12, "alarm", 0, 44},
      {"alarm 12 reads alarm 0", "alarm", 45, 0, "alarm", 12, 45},
      {"alarm without index is alarm 0", "alarm", 9, ARRAY_INDEX_NONE, "alarm", 0, 9},
      {"direction wraps", "direction", -90, ARRAY_INDEX_NONE, "direction", ARRAY_INDEX_NONE, 270},
      {"hspeed gives the speed", "hspeed", -4, ARRAY_INDEX_NONE, "speed", ARRAY_INDEX_NONE, 4},
      {"hspeed gives the direction", "hspeed", -4, ARRAY_INDEX_NONE, "direction", ARRAY_INDEX_NONE, 180},
      {"x moves", "x", 33.5, ARRAY_INDEX_NONE, "x", ARRAY_INDEX_NONE, 33.5},
      {"xstart narrowed", "xstart", 0.1, ARRAY_INDEX_NONE, "xstart", ARRAY_INDEX_NONE, static_cast<float>(0.1)},
      {"path_endaction halves to even", "path_endaction", 2.5, ARRAY_INDEX_NONE, "path_endaction", ARRAY_INDEX_NONE,
       2},
      {"path_endaction 3.5", "path_endaction", 3.5, ARRAY_INDEX_NONE, "path_endaction", ARRAY_INDEX_NONE, 4},
      {"timeline_index rounded", "timeline_index", 1.6, ARRAY_INDEX_NONE, "timeline_index", ARRAY_INDEX_NONE, 2},
      {"path_position clamped", "path_position", 3, ARRAY_INDEX_NONE, "path_position", ARRAY_INDEX_NONE, 1},
      {"image_blend", "image_blend", 255, ARRAY_INDEX_NONE, "image_blend", ARRAY_INDEX_NONE, 255},
      {"image_speed", "image_speed", 0.25, ARRAY_INDEX_NONE, "image_speed", ARRAY_INDEX_NONE, 0.25},
      {"gravity", "gravity", 0.5, ARRAY_INDEX_NONE, "gravity", ARRAY_INDEX_NONE, 0.5},
      {"drawn_by_sequence off", "drawn_by_sequence", 0, ARRAY_INDEX_NONE, "drawn_by_sequence", ARRAY_INDEX_NONE, 0},
  };
  for (const Case& c : cases) {
    // A new instance for each row keeps the rows independent. The hspeed rows need it: with vspeed
    // still 0, an hspeed of -4 gives speed 4 and direction 180.
    CInstance fresh(0, 0, 100001, 0, false);
    EXPECT_TRUE(Set(&fresh, c.name, Real(c.value), c.arrayIndex)) << c.what;
    EXPECT_EQ(GetReal(&fresh, c.readName, c.readIndex), c.expected) << c.what;
  }
}

TEST_F(BuiltinVars, DefaultsReadThroughTheGetters) {
  // The path and time line values are read while the instance has no path record, so these are the
  // getters' fallbacks. They differ from what a new record holds: path_scale reads 1 here but 0
  // once a record exists.
  struct Case {
    const char* name;
    double expected;
  } cases[] = {
      {"x", 10}, {"ystart", 20}, {"yprevious", 20}, {"gravity_direction", 270}, {"image_alpha", 1},
      {"image_blend", 0xFFFFFF}, {"alarm", -1}, {"path_position", 0}, {"path_scale", 1}, {"path_speed", 0},
      {"timeline_index", -1}, {"timeline_position", -1}, {"timeline_speed", -1}, {"image_single", -1},
      {"image_number", 0}, {"sprite_width", 0}, {"drawn_by_sequence", 1}, {"webgl_enabled", 1}, {"managed", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetReal(inst, c.name), c.expected) << c.name;
  // References.
  struct RefCase {
    // A reference packs two halves into 64 bits, the type code above and the index below. An empty
    // sprite_index is 0x1000001 in the upper half and 0xFFFFFFFF in the lower.
    const char* name;
    uint32_t code;
    int32_t index;
  } refs[] = {{"id", 0x4000001, 100005}, {"object_index", 0x1000000, 0}, {"sprite_index", 0x1000001, -1},
              {"path_index", 0x1000004, -1}, {"layer", 0x8000006, -1}, {"async_load", 0x2000002, -1}};
  for (const RefCase& c : refs) {
    RValue r = Get(inst, c.name);
    ASSERT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REF)) << c.name;
    // The value is made unsigned before the shift, so the sign bit can't spread into the code.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(r.v64) >> 32), c.code) << c.name;
    // Narrowing the lower half back to a signed number turns 0xFFFFFFFF into the -1 that stands
    // for no resource.
    EXPECT_EQ(static_cast<int32_t>(r.v64 & 0xFFFFFFFF), c.index) << c.name;
  }
  EXPECT_EQ(RValue_Kind(Get(inst, "sequence_instance")), static_cast<uint32_t>(VALUE_UNDEFINED));
}

// The typed form of each setter reported does what the setter does with that
// number: two instances in the same state, one written through the table's
// setter and one through the typed form, read back the same bits in every
// built-in they have (the motion recomputed, the draw flag, the bounding box)
// and stand alike in the queue of layer moves; the same depth again queues
// nothing. Setters that convert otherwise, read-only and stand-in setters have
// no typed form.
TEST_F(BuiltinVars, TypedSettersDoWhatTheirSettersDo) {
  const char* typed[] = {"x",           "y",           "xprevious",    "yprevious",   "xstart",
                         "ystart",      "hspeed",      "vspeed",       "direction",   "speed",
                         "friction",    "gravity",     "gravity_direction", "depth",  "image_index",
                         "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_speed"};
  const char* readBack[] = {"x",           "y",            "xprevious",    "yprevious",   "xstart",
                            "ystart",      "hspeed",       "vspeed",       "direction",   "speed",
                            "friction",    "gravity",      "gravity_direction", "depth",  "image_xscale",
                            "image_yscale", "image_angle", "image_alpha",  "image_speed", "bbox_left",
                            "bbox_right",  "bbox_top",     "bbox_bottom",  "image_index"};
  // The bits a getter gives, or the error it raises (a bounding box at infinity).
  const auto ReadBits = [](CInstance* i, const char* name) {
    // Stays 0 if the getter throws, but then the error text is returned and this value is not
    // used.
    double d = 0;
    const std::string error = ErrorOf([&] { d = GetReal(i, name); });
    uint64_t bits;
    // Comparing bits instead of doubles makes two equal NaNs match and tells -0.0 from 0.0,
    // neither of which == would do.
    std::memcpy(&bits, &d, sizeof bits);
    // The error text stands in for the value, so both instances agree when they raise the same
    // error.
    return error.empty() ? std::to_string(bits) : error;
  };
  // Gives the instance a moving, scaled, rotated and half transparent state, so that a setter
  // which recomputes motion or the bounding box has something other than defaults to work on.
  const auto prepare = [](CInstance* i) {
    Set(i, "speed", Real(3));
    Set(i, "direction", Real(30));
    Set(i, "depth", Real(-12));
    Set(i, "image_xscale", Real(2));
    Set(i, "image_angle", Real(10));
    Set(i, "image_alpha", Real(0.5));
    Set(i, "image_index", Real(1.25));
  };
  for (const char* name : typed) {
    // The typed form is found by the setter's address and not by the variable's name.
    const TSetRealRoutine real = Variable_InstanceRealSetter(g_BuiltinVariables[Id(name)].setter);
    ASSERT_NE(real, nullptr) << name;
    // The values cover signed zero, angles that need wrapping, a number too large for a float
    // (1e300), both infinities and NaN. For depth, -12 is the value prepare already set, so that
    // pass covers a write that changes nothing.
    for (double x : {0.0, -0.0, 0.3, -12.0, -720.5, 359.999, 1e20, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
      // Both instances have the same id and position, so a difference in the read-back can come
      // only from the way the value was written.
      CInstance a(10, 20, 100006, 0, false), b(10, 20, 100006, 0, false);
      prepare(&a);
      prepare(&b);
      // prepare changed the depth of both instances from 0 to -12, which queued both. Without this
      // the checks on the queue would see those entries.
      PendingLayerMoves_Clear();
      Set(&a, name, Real(x));
      // Taken before the queue is cleared for the second instance, since both writes go through
      // the same global queue.
      const bool aQueued = g_PendingLayerMoves.count == 1 && g_PendingLayerMoves.items[0] == &a;
      const int32_t aMoves = g_PendingLayerMoves.count;
      PendingLayerMoves_Clear();
      real(&b, x);
      const bool bQueued = g_PendingLayerMoves.count == 1 && g_PendingLayerMoves.items[0] == &b;
      EXPECT_EQ(aQueued, bQueued) << name << " = " << x;
      EXPECT_EQ(aMoves, g_PendingLayerMoves.count) << name << " = " << x;
      PendingLayerMoves_Clear();
      for (const char* other : readBack) {
        EXPECT_EQ(ReadBits(&a, other), ReadBits(&b, other)) << other << " after " << name << " = " << x;
      }
      EXPECT_EQ(a.m_instanceFlags, b.m_instanceFlags) << name << " = " << x;
    }
  }
  // The depth it already has queues no move.
  PendingLayerMoves_Clear();
  // The instance still has its initial depth of 0, so 40 is a real change and queues one move.
  Variable_InstanceRealSetter(g_BuiltinVariables[Id("depth")].setter)(inst, 40);
  EXPECT_EQ(g_PendingLayerMoves.count, 1);
  // Emptied in between, so the 0 below can only mean that writing 40 again queued nothing.
  PendingLayerMoves_Clear();
  Variable_InstanceRealSetter(g_BuiltinVariables[Id("depth")].setter)(inst, 40);
  EXPECT_EQ(g_PendingLayerMoves.count, 0);
  // A write away and back, done by the depth's typed form or in its place by
  // the queue of the move alone: the same depth and the same queue, the move
  // queued once; no other typed form queues the depth's move.
  const TSetRealRoutine depth = Variable_InstanceRealSetter(g_BuiltinVariables[Id("depth")].setter);
  // Two pairs show that repeated changes still leave a single entry for each instance.
  for (int pairs : {1, 2}) {
    CInstance a(10, 20, 100006, 0, false), b(10, 20, 100006, 0, false);
    prepare(&a);
    prepare(&b);
    PendingLayerMoves_Clear();
    for (int k = 0; k < pairs; ++k) {
      // Goes from -12 to 3 and back. The depth ends where it began, but the move stays queued.
      depth(&a, 3);
      depth(&a, -12);
      // Here b's depth is never written; only the queue entry is added, which has to leave b in
      // the same state as a.
      ASSERT_TRUE(Variable_QueueDepthMove(depth, &b));
    }
    // One entry for a and one for b, even when a was written four times and b was queued twice.
    ASSERT_EQ(g_PendingLayerMoves.count, 2) << pairs;
    EXPECT_EQ(g_PendingLayerMoves.items[0], &a);
    EXPECT_EQ(g_PendingLayerMoves.items[1], &b);
    EXPECT_EQ(ReadBits(&a, "depth"), ReadBits(&b, "depth"));
    PendingLayerMoves_Clear();
  }
  for (const char* name : {"x", "image_angle", "speed"}) {
    const TSetRealRoutine other = Variable_InstanceRealSetter(g_BuiltinVariables[Id(name)].setter);
    // Only the typed setter of depth is recognised. For the others the call returns false and must
    // leave the queue alone.
    EXPECT_FALSE(Variable_QueueDepthMove(other, inst)) << name;
    EXPECT_EQ(g_PendingLayerMoves.count, 0) << name;
  }
  EXPECT_FALSE(Variable_QueueDepthMove(nullptr, inst));
  for (const char* name : {"visible", "sprite_index", "alarm", "path_speed", "image_single", "image_blend", "solid"})
    EXPECT_EQ(Variable_InstanceRealSetter(g_BuiltinVariables[Id(name)].setter), nullptr) << name;
  EXPECT_EQ(Variable_InstanceRealSetter(nullptr), nullptr);
  // A setter that isn't one of the stock ones has no typed form, even if its signature fits.
  EXPECT_EQ(Variable_InstanceRealSetter([](CInstance*, int32_t, RValue*) { return true; }), nullptr);
}

// The getters reported as a field read give exactly that field's number, after
// writes of every kind of number; the ones that compute (or give references,
// flags, sprite sizes) and a getter that is not the stock one are not reported.
TEST_F(BuiltinVars, FloatFieldGettersGiveTheirField) {
  // These are the variables that a plain float in the instance answers for. image_index has a
  // typed setter but is missing here, because its getter computes.
  const char* fields[] = {"x",        "y",          "xprevious",         "yprevious",    "xstart",
                          "ystart",   "hspeed",     "vspeed",            "direction",    "speed",
                          "friction", "gravity",    "gravity_direction", "depth",        "image_xscale",
                          "image_yscale", "image_angle", "image_alpha",  "image_speed"};
  for (const char* name : fields) {
    const TGetVarRoutine getter = g_BuiltinVariables[Id(name)].getter;
    // Starting from -1 shows, through the check below, that the call really filled in the offset.
    int32_t offset = -1;
    ASSERT_TRUE(Variable_InstanceFloatField(getter, &offset)) << name;
    ASSERT_GE(offset, 0) << name;
    // The whole float has to lie inside the instance, not only its first byte.
    ASSERT_LE(offset + sizeof(float), sizeof(CInstance)) << name;
    for (double x : {-0.0, 0.3, -720.5, 1e20, 1e300, -HUGE_VAL, std::nan("")}) {
      Set(inst, name, Real(x));
      float field;
      // Copies the bytes out, since the offset is only a number and the memory isn't read through
      // a pointer of another type.
      std::memcpy(&field, reinterpret_cast<const char*>(inst) + offset, sizeof field);
      const double read = GetReal(inst, name);
      const double fromField = field;
      // Compares the bytes of the widened field with the getter's result, so that NaN matches
      // itself and the sign of zero counts.
      EXPECT_EQ(std::memcmp(&read, &fromField, sizeof read), 0) << name << " after " << x;
    }
  }
  const char* computed[] = {"image_index", "image_single", "bbox_left", "sprite_width", "id",
                            "sprite_index", "visible", "path_speed", "alarm"};
  for (const char* name : computed) {
    int32_t offset = -1;
    EXPECT_FALSE(Variable_InstanceFloatField(g_BuiltinVariables[Id(name)].getter, &offset)) << name;
  }
  int32_t offset = -1;
  EXPECT_FALSE(Variable_InstanceFloatField(nullptr, &offset));
  // This getter has the right signature and returns a plain number, but being none of the stock
  // ones it must not be reported as a field.
  EXPECT_FALSE(Variable_InstanceFloatField(
      [](CInstance*, int32_t, RValue* r) {
        RValue_FromReal(r, 1);
        return true;
      },
      &offset));
}

// The getters that read the record in another form report it: the field at
// the offset (or the flag bit) is the one each reads, to the kind it gives.
TEST_F(BuiltinVars, FormGettersReportTheFieldTheyRead) {
  // What bits means depends on kind: the type code for a reference, the mask for a flag, and 0 for
  // the forms that need neither.
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t bits;  // the reference's code or the flag
  } cases[] = {
      {"sprite_index", INSTANCE_FIELD_REF, 0x1000001},     {"mask_index", INSTANCE_FIELD_REF, 0x1000001},
      {"object_index", INSTANCE_FIELD_REF, 0x1000000},     {"id", INSTANCE_FIELD_REF, 0x4000001},
      {"image_blend", INSTANCE_FIELD_UNSIGNED, 0},         {"image_index", INSTANCE_FIELD_IMAGE_INDEX, 0},
      {"visible", INSTANCE_FIELD_FLAG, INSTANCE_FLAG_VISIBLE}, {"solid", INSTANCE_FIELD_FLAG, INSTANCE_FLAG_SOLID},
      {"persistent", INSTANCE_FIELD_FLAG, INSTANCE_FLAG_PERSISTENT},
      {"managed", INSTANCE_FIELD_FLAG, INSTANCE_FLAG_MANAGED},
      {"in_collision_tree", INSTANCE_FIELD_FLAG, INSTANCE_FLAG_IN_COLLISION_TREE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceFieldForm form;
    ASSERT_TRUE(Variable_InstanceFieldForm(g_BuiltinVariables[Id(c.name)].getter, &form));
    ASSERT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.bits, c.bits);
    // The field is written directly, past the setter, so the getter's result proves that the
    // offset is right. A row of kind INSTANCE_FIELD_IMAGE_INDEX matches neither branch and ends
    // with the checks of kind and bits above.
    if (c.kind == INSTANCE_FIELD_REF || c.kind == INSTANCE_FIELD_UNSIGNED) {
      ASSERT_GE(form.offset, 0);
      ASSERT_LE(form.offset + sizeof(int32_t), sizeof(CInstance));
      char* field = reinterpret_cast<char*>(inst) + form.offset;
      uint32_t saved;
      std::memcpy(&saved, field, sizeof saved);
      // The last pattern separates the forms: 0xFFFFFFFF reads as 4294967295 from the unsigned
      // field, but stays the index -1 in a reference.
      for (uint32_t x : {0u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::memcpy(field, &x, sizeof x);
        const RValue r = Get(inst, c.name);
        if (c.kind == INSTANCE_FIELD_REF) {
          EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REF));
          // The index half is joined as an unsigned number. Sign extension would overwrite the
          // type code with ones.
          EXPECT_EQ(static_cast<uint64_t>(r.v64), (static_cast<uint64_t>(c.bits) << 32) | x);
        } else {
          EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REAL));
          EXPECT_EQ(r.val, static_cast<double>(x));
        }
      }
      // The instance is used by the next rows and by TearDown, so its own id and object index have
      // to be back in place.
      std::memcpy(field, &saved, sizeof saved);
    } else if (c.kind == INSTANCE_FIELD_FLAG) {
      const bool saved = inst->HasFlag(c.bits);
      for (bool on : {true, false}) {
        inst->SetFlag(c.bits, on);
        EXPECT_EQ(GetReal(inst, c.name), on ? 1.0 : 0.0);
      }
      // Put back so that the instance doesn't reach Detach claiming a state, such as being in the
      // collision tree, that was only set for this check.
      inst->SetFlag(c.bits, saved);
    }
  }
  InstanceFieldForm form;
  for (const char* name : {"x", "image_single", "sprite_width", "bbox_left", "path_speed", "alarm", "layer"})
    EXPECT_FALSE(Variable_InstanceFieldForm(g_BuiltinVariables[Id(name)].getter, &form)) << name;
  EXPECT_FALSE(Variable_InstanceFieldForm(nullptr, &form));
}

// Reading never makes the record: path_scale gives its fallback of 1 and the pointer stays null.
// The first write creates the record, and from then on the other path and time line variables read
// its initial values.
TEST_F(BuiltinVars, PathRecordIsMadeByTheFirstWrite) {
  EXPECT_EQ(GetReal(inst, "path_scale"), 1);
  EXPECT_EQ(inst->m_pathState, nullptr);
  Set(inst, "path_speed", Real(3));
  ASSERT_NE(inst->m_pathState, nullptr);
  EXPECT_EQ(GetReal(inst, "path_speed"), 3);
  EXPECT_EQ(GetReal(inst, "path_scale"), 0);  // the new record's scale
  // The same switch from fallback to record: this read -1 before any write, and so did
  // timeline_position, which now reads 0.
  EXPECT_EQ(GetReal(inst, "timeline_speed"), 1);
  EXPECT_EQ(GetReal(inst, "timeline_position"), 0);
}

TEST_F(BuiltinVars, ImageSingleStopsOrRestartsTheAnimation) {
  inst->m_imageIndex = 2;
  // A negative value means no fixed frame: the speed becomes 1 and the current frame 2 is kept.
  Set(inst, "image_single", Real(-1));
  EXPECT_EQ(inst->m_imageSpeed, 1.0f);
  EXPECT_EQ(inst->m_imageIndex, 2.0f);
  // A frame number both selects that frame and stops the animation by setting the speed to 0.
  Set(inst, "image_single", Real(3));
  EXPECT_EQ(inst->m_imageSpeed, 0.0f);
  EXPECT_EQ(GetReal(inst, "image_single"), 3);
  EXPECT_EQ(GetReal(inst, "image_index"), 3);
}

TEST_F(BuiltinVars, DepthChangesQueueOneLayerMove) {
  Set(inst, "depth", Real(0));  // the same depth: nothing queued
  EXPECT_EQ(g_PendingLayerMoves.count, 0);
  Set(inst, "depth", Real(-10));
  // The instance is already queued from the write before, so a second change of depth only updates
  // the value.
  Set(inst, "depth", Real(-20));
  EXPECT_EQ(g_PendingLayerMoves.count, 1);
  EXPECT_EQ(g_PendingLayerMoves.items[0], inst);
  EXPECT_EQ(GetReal(inst, "depth"), -20);
  // Enough instances to make the queue grow beyond its first store. They are built in place, each
  // with its own id.
  CInstance others[20] = {
      {0, 0, 1, 0, false}, {0, 0, 2, 0, false}, {0, 0, 3, 0, false}, {0, 0, 4, 0, false}, {0, 0, 5, 0, false},
      {0, 0, 6, 0, false}, {0, 0, 7, 0, false}, {0, 0, 8, 0, false}, {0, 0, 9, 0, false}, {0, 0, 10, 0, false},
      {0, 0, 11, 0, false}, {0, 0, 12, 0, false}, {0, 0, 13, 0, false}, {0, 0, 14, 0, false}, {0, 0, 15, 0, false},
      {0, 0, 16, 0, false}, {0, 0, 17, 0, false}, {0, 0, 18, 0, false}, {0, 0, 19, 0, false}, {0, 0, 20, 0, false}};
  for (CInstance& o : others) Set(&o, "depth", Real(5));
  // One entry from inst and twenty from the array, in the order of the writes, so the last one
  // sits at index 20.
  EXPECT_EQ(g_PendingLayerMoves.count, 21);  // the list grew past its first capacity
  EXPECT_EQ(g_PendingLayerMoves.items[20], &others[19]);
  // The queued instances are locals of this test, so their pointers must leave the queue before
  // they go out of scope.
  PendingLayerMoves_Clear();
}

TEST_F(BuiltinVars, SolidReachesTheCollisionSystem) {
  // A solid instance waits on the collision index's box queue; clearing solid
  // takes it out of the index again unless its object is tracked.
  CObject* object = Object_AddForTest(0, "obj_solid", -1);
  // Ties the instance to the object just added, whose tracked flag decides below whether clearing
  // solid takes the instance out of the index.
  inst->SetObjectIndex(0, false);
  // Starts with a box that isn't marked dirty, so the mark checked below has to come from writing
  // solid.
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  // The statistics are global, so the checks compare against this starting count instead of
  // assuming zero.
  const int32_t queued = Collision_GetStats().bboxQueued;
  Set(inst, "solid", Real(1));
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_SOLID));
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  EXPECT_EQ(Collision_GetStats().bboxQueued, queued + 1);
  Set(inst, "solid", Real(0));
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_SOLID));
  EXPECT_EQ(Collision_GetStats().bboxQueued, queued);
  // Kept in the index when the collision system tracks the object.
  object->flags |= OBJECT_FLAG_TRACKED;
  Set(inst, "solid", Real(1));
  Set(inst, "solid", Real(0));
  // While the object is tracked, clearing solid leaves the instance queued; without tracking the
  // same two writes ended at the starting count.
  EXPECT_EQ(Collision_GetStats().bboxQueued, queued + 1);
  // Detached here, while its object still exists, so that the queue can be checked afterwards.
  inst->Detach();  // leaves the queue
  delete inst;
  // Null tells TearDown that the instance is already gone.
  inst = nullptr;
  EXPECT_EQ(Collision_GetStats().bboxQueued, queued);
  Object_FreeAll();
}

TEST_F(BuiltinVars, SpriteSizesAndBoundingBoxUseTheSprite) {
  // The sprite table is global, so it is emptied before and after the test.
  Sprite_FreeAll();
  InstanceSpriteInfo info;
  info.width = 16;
  info.height = 8;
  info.xorigin = 8;
  info.yorigin = 4;
  info.bboxRight = 15;
  info.bboxBottom = 7;
  info.frameCount = 5;
  spritetest::PlaceSprite(3, info);
  const RValue sprite = [] {
    RValue v;
    // Builds a sprite reference by hand: type code 0x1000001 in the upper half and index 3 in the
    // lower.
    v.v64 = static_cast<int64_t>((0x1000001ull << 32) | 3u);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  }();
  EXPECT_TRUE(Set(inst, "sprite_index", sprite));
  Set(inst, "image_xscale", Real(2));
  // Sizes and offsets follow the scale: 16 x 2 = 32 here and 8 x 2 = 16 for the x offset, while
  // the height keeps its 8 because image_yscale is still 1.
  EXPECT_EQ(GetReal(inst, "sprite_width"), 32);
  EXPECT_EQ(GetReal(inst, "sprite_height"), 8);
  EXPECT_EQ(GetReal(inst, "sprite_xoffset"), 16);
  EXPECT_EQ(GetReal(inst, "image_number"), 5);
  // Changing sprite or scale only marks the box as out of date. The first read of a bbox variable
  // computes it and clears the mark.
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  EXPECT_EQ(GetReal(inst, "bbox_left"), -6);  // 10 - 8 x 2
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  // The right edge counts the sprite's last column as a full pixel: 10 + (15 + 1 - 8) x 2 = 26.
  EXPECT_EQ(GetReal(inst, "bbox_right"), 26);
  // The y scale is 1, so this is 20 - 4.
  EXPECT_EQ(GetReal(inst, "bbox_top"), 16);
  // A reference of another type raises the type error.
  RValue room;
  // The same layout with another type code, so only the upper half tells this value from a sprite.
  room.v64 = static_cast<int64_t>((0x1000003ull << 32) | 1u);
  room.flags = 0;
  room.kind = VALUE_REF;
  EXPECT_NE(ErrorOf([&] { Set(inst, "sprite_index", room); }), "");
  Sprite_FreeAll();
}

// A new sprite keeps the frame when it has it; a frame beyond its last starts
// again at 0, as does no sprite at all.
TEST_F(BuiltinVars, ANewSpriteKeepsTheFrameItHas) {
  Sprite_FreeAll();
  InstanceSpriteInfo info;
  info.width = info.height = 8;
  // Sprite 1 gets 5 frames and sprite 2 gets 3; the expected values below rest on these counts.
  info.frameCount = 5;
  spritetest::PlaceSprite(1, info);
  info.frameCount = 3;
  spritetest::PlaceSprite(2, info);
  auto ref = [](int32_t index) {
    RValue v;
    // The index goes through an unsigned 32-bit type first. A -1 widened as a signed number would
    // fill the upper half and destroy the type code.
    v.v64 = static_cast<int64_t>((0x1000001ull << 32) | static_cast<uint32_t>(index));
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  };
  // The rows build on each other, because the instance keeps the sprite of the row before. The
  // third row is a change to the same sprite only since the second one left sprite 1 in place.
  struct Case {
    double before;  // the image index set before the change
    int32_t sprite;
    double after;
  } cases[] = {
      {2.5, 2, 2.5},  // frame 2 of 3
      {2.99, 1, 2.99},
      {4.0, 1, 4.0},  // the same sprite: nothing changes
      {4.0, 2, 0.0},  // beyond the last of 3
      {3.0, 1, 3.0},
      {3.0, 2, 0.0},  // exactly the frame count
      {-1.5, 1, -1.5},
      {1.0, -1, 0.0},  // no sprite: no frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " to sprite " << c.sprite);
    // The frame is set while the old sprite is still in place, so the sprite change that follows
    // is what keeps or resets it.
    Set(inst, "image_index", Real(c.before));
    EXPECT_TRUE(Set(inst, "sprite_index", ref(c.sprite)));
    EXPECT_FLOAT_EQ(static_cast<float>(GetReal(inst, "image_index")), static_cast<float>(c.after));
  }
  Sprite_FreeAll();
}

TEST_F(BuiltinVars, ReadOnlyAndNonInstanceSelves) {
  // The read-only id, written through the variable path.
  EXPECT_EQ(ErrorOf([&] {
              // Goes through Variable_SetOnObject because that is where a read-only variable is
              // refused; the Set helper calls the setter directly.
              const RValue v = Real(5);
              Variable_SetOnObject(inst, Id("id"), ARRAY_INDEX_NONE, &v);
            }),
            "unable to set built in variable id\n");
  EXPECT_EQ(inst->m_id, 100005);
  // id with a struct as self gives -1; other instance getters give undefined.
  RValue s;
  // A struct is passed where the getters expect an instance. They have to tell the two apart
  // before touching instance fields, which a struct doesn't have.
  Struct_New(&s);
  auto* structSelf = reinterpret_cast<CInstance*>(s.pObj);
  EXPECT_EQ(GetReal(structSelf, "id"), -1);
  // Starts as true, so the false checked below must come from the getter's result.
  bool ok = true;
  EXPECT_EQ(RValue_Kind(Get(structSelf, "x", ARRAY_INDEX_NONE, &ok)), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_FALSE(ok);
  EXPECT_EQ(RValue_Kind(Get(nullptr, "speed", ARRAY_INDEX_NONE, &ok)), static_cast<uint32_t>(VALUE_UNDEFINED));
  // A null self is refused by the setter as well, not dereferenced.
  EXPECT_FALSE(Set(nullptr, "x", Real(1)));
}

TEST_F(BuiltinVars, LayerJoinsAnExistingLayer) {
  // Without a room there is no layer to join.
  const int32_t missing = 9999;
  Set(inst, "layer", Real(missing));
  EXPECT_EQ(static_cast<int32_t>(Get(inst, "layer").v64 & 0xFFFFFFFF), -1);
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_ON_LAYER));
  Layer_InitPools();
  CRoom room;
  // The layer functions work on the current room, so the local room is made current for the rest
  // of the test.
  g_RunRoom = &room;
  CLayer* layer = Layer_Create(&room, 100, "Instances");
  ASSERT_NE(layer, nullptr);
  const int32_t id = layer->m_id;
  Set(inst, "layer", Real(id));
  EXPECT_EQ(static_cast<int32_t>(Get(inst, "layer").v64 & 0xFFFFFFFF), id);
  EXPECT_TRUE(inst->HasFlag(INSTANCE_FLAG_ON_LAYER));
  // The room's own lookup from instance to layer has to agree with what the instance says.
  EXPECT_EQ(Layer_GetInstanceLayerId(&room, inst->m_id), id);
  Set(inst, "layer", Real(missing));  // no such layer: off the old one
  EXPECT_EQ(static_cast<int32_t>(Get(inst, "layer").v64 & 0xFFFFFFFF), -1);
  // The instance remembers the id that was asked for, while the variable reads -1 because it is on
  // no layer.
  EXPECT_EQ(inst->m_layer, missing);
  EXPECT_FALSE(inst->HasFlag(INSTANCE_FLAG_ON_LAYER));
  EXPECT_EQ(Layer_GetInstanceLayerId(&room, inst->m_id), -1);
  // The layers are taken down while the room still exists, and the global pointer is cleared
  // before the local room goes out of scope.
  Layer_ClearRoom(&room);
  g_RunRoom = nullptr;
}

TEST_F(BuiltinVars, PhysicsVariablesWithoutBodyOrWorld) {
  // The physics variables have consecutive ids, 55 to 82, so one loop reaches all 28 of them.
  for (int32_t id = Id("phy_rotation"); id <= Id("phy_col_normal_y"); ++id) {
    // Starts with a real 99, so an undefined result must have been written by the getter.
    RValue r = Real(99);
    EXPECT_TRUE(g_BuiltinVariables[id].getter(inst, 0, &r)) << Variable_BuiltinName(id);
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_UNDEFINED)) << Variable_BuiltinName(id);
  }
  CObject* ball = Object_AddForTest(0, "obj_ball", -1);
  // The error text names the object, so the instance needs one with a known name.
  inst->m_object = ball;
  EXPECT_EQ(ErrorOf([&] { Set(inst, "phy_rotation", Real(90)); }),
            "Can not set the physics property for object \"obj_ball\", as physics have not been enabled for this "
            "object.");
  // A world variable without a room does nothing; in a room without a world it
  // raises the room message before looking at the body.
  EXPECT_TRUE(Set(inst, "phy_position_x", Real(1)));
  CRoom room;
  g_RunRoom = &room;
  EXPECT_EQ(ErrorOf([&] { Set(inst, "phy_position_x", Real(1)); }),
            "Can not set any physics properties as physics has not been in this room.");
  room.m_physics = new CPhysicsWorld(0.1f, 60);
  // The instance has no body, yet the error is about the index, so the index is checked first.
  EXPECT_EQ(ErrorOf([&] { Get(inst, "phy_collision_x", -1); }), "Invalid index passed to phy_collision_x -1");
  // The world is destroyed while the room it belongs to is still alive, and the room's pointer is
  // then cleared so that it can't be used again.
  Physics_DestroyWorld(room.m_physics, &room);
  room.m_physics = nullptr;
  g_RunRoom = nullptr;
  // The instance lives until TearDown, longer than the object freed on the next line.
  inst->m_object = nullptr;
  Object_FreeAll();
}

// ------------------------------------------------------------------ global variables

// The Other events every instance of the room gets (no more lives, no more health).
void LogEvent(CInstance*, CInstance*) {
  // Type and number are read from the event state while the event runs, so the log shows which
  // event the engine announced: type 7 with number 6 or 9.
  g_log.push_back("event " + std::to_string(g_BuiltinEventState.type) + "," +
                  std::to_string(g_BuiltinEventState.number));
}
const CompiledScriptEntry kLogEvent[] = {{"kvl_Object_obj_watcher_Other_6", reinterpret_cast<void*>(&LogEvent), nullptr}};

TEST_F(BuiltinVars, GlobalSettersAndTheirSideEffects) {
  // A room with one instance of an object that has both events.
  g_CompiledScripts = kLogEvent;
  g_CompiledScriptCount = 1;
  CObject* watcher = Object_AddForTest(0, "obj_watcher", -1);
  // Both events refer to code index 0, the single entry of the table, so one function serves both
  // and only the event state tells them apart.
  Object_AddEventForTest(watcher, kEventOther, 6, 0);
  Object_AddEventForTest(watcher, kEventOther, 9, 0);
  CRoom room;
  g_RunRoom = &room;
  // The events go to the instances of the current room, so without one in the active list nothing
  // would be logged.
  World_ListAppend(room.m_active, World_MakeInstance(0, 0, 100060, 0));
  // The steps run in order on the same global state. Lives must stand at 1 for the write of 0 to
  // run the event; the next write starts from 0 and runs nothing.
  struct Step {
    const char* name;
    double value;
    const char* expectedLog;  // "" when nothing runs
    double readBack;
  } steps[] = {
      {"score", 2.5, "", 2},  // halves to even
      {"score", -3.5, "", -4},
      {"lives", 1, "", 1},
      {"lives", 0, "event 7,6", 0},  // from 1 to 0: no more lives
      {"lives", -1, "", -1},         // from 0 to -1: nothing
      {"health", 0.5, "", 0.5},
      {"health", 0, "event 7,9", 0},
      {"health", -5, "", -5},
      {"show_lives", 0.6, "", 1},
      {"show_health", 0.4, "", 0},
      {"cursor_sprite", 4.4, "", 4},
      {"transition_steps", 9, "", 0},
      {"error_occurred", 0.5, "", 1},
  };
  for (const Step& s : steps) {
    // Emptied before each write, so an event left over from the step before can't satisfy this
    // one.
    g_log.clear();
    EXPECT_TRUE(Set(nullptr, s.name, Real(s.value))) << s.name << " " << s.value;
    // An empty log is turned into an empty string first, because front() needs at least one entry.
    EXPECT_EQ(g_log.empty() ? std::string() : g_log.front(), s.expectedLog) << s.name << " " << s.value;
    EXPECT_EQ(GetReal(nullptr, s.name), s.readBack) << s.name << " " << s.value;
  }
  EXPECT_FALSE(g_BuiltinRunState.showScoreSet);
  // Any write counts as a deliberate choice and sets the mark, even one that switches the score
  // off.
  Set(nullptr, "show_score", Real(0));
  EXPECT_TRUE(g_BuiltinRunState.showScoreSet);
  EXPECT_EQ(GetReal(nullptr, "show_score"), 0);
  // Taken down from the users to the used: the instances, the room pointer, the objects, and last
  // the code table with the global script list it was built from.
  World_FreeAll();
  g_RunRoom = nullptr;
  Object_FreeAll();
  Code_ClearTable(true);
  g_CompiledScripts = nullptr;
  g_CompiledScriptCount = 0;
}

TEST_F(BuiltinVars, TransitionKindIsPutBackWithAWarning) {
  // The setter accepts the write but stores 0 instead of 5 and reports that on the main console,
  // which the fixture has replaced with one that keeps its text.
  Set(nullptr, "transition_kind", Real(5));
  EXPECT_EQ(GetReal(nullptr, "transition_kind"), 0);
  EXPECT_NE(console.text.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);
}

TEST_F(BuiltinVars, RoomSpeedSetsTheGameClock) {
  // 0.4 already counts as not positive, although it lies above 0, while 29.6 below is stored with
  // its fraction.
  EXPECT_EQ(ErrorOf([&] { Set(nullptr, "room_speed", Real(0.4)); }), "Trying to set the room speed to a value <= 0.");
  // The refused write leaves the old rate in force.
  EXPECT_EQ(GetReal(nullptr, "room_speed"), 60);
  EXPECT_TRUE(Set(nullptr, "room_speed", Real(29.6)));
  EXPECT_DOUBLE_EQ(g_GameClock.GetFPS(), 29.6);
}

TEST_F(BuiltinVars, RoomAndViewsOfTheCurrentRoom) {
  auto Caption = [] {
    RValue r = Get(nullptr, "room_caption");
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_STRING));
    // The text is copied out before the value's reference is released, since the pointer belongs
    // to that value.
    std::string text = RValue_StringText(&r);
    RValue_Free(&r);
    return text;
  };
  CRoom room;
  g_RunRoom = nullptr;
  // Without a room.
  EXPECT_EQ(GetReal(nullptr, "room_width"), -1);
  EXPECT_EQ(GetReal(nullptr, "view_xview", 2), -1);
  // Without a room the camera reads 0, where the size, position and number of a view read -1.
  EXPECT_EQ(GetReal(nullptr, "view_camera", 2), 0);
  EXPECT_EQ(GetReal(nullptr, "view_current"), -1);
  EXPECT_EQ(Caption(), "");
  Set(nullptr, "view_xport", Real(5), 1);
  // The local room exists but isn't the current one, so the write must not reach it.
  EXPECT_EQ(room.m_views[1]->m_portX, 0);
  // With a room.
  g_RunRoom = &room;
  // 640.5 lies halfway and goes to the even 640.
  Set(nullptr, "room_width", Real(640.5));
  EXPECT_EQ(room.m_width, 640);
  EXPECT_EQ(GetReal(nullptr, "room_height"), 480);
  Set(nullptr, "room_persistent", Real(2));
  EXPECT_TRUE(room.m_persistent);
  EXPECT_EQ(GetReal(nullptr, "room_persistent"), 1);
  Set(nullptr, "view_enabled", Real(0.7));
  EXPECT_TRUE(room.m_enableViews);
  // view_current is the view the room draw pass is drawing.
  EXPECT_EQ(GetReal(nullptr, "view_current"), 0);
  g_RoomDraw.currentView = 3;
  EXPECT_EQ(GetReal(nullptr, "view_current"), 3);
  g_RoomDraw.currentView = 0;
  RValue text;
  RValue_SetNewString(&text, "Arena");
  Set(nullptr, "room_caption", text);
  // The room keeps a hold of its own on the text, as the read after this release shows.
  RValue_Free(&text);
  EXPECT_EQ(Caption(), "Arena");
  Set(nullptr, "room_caption", Real(3));  // not a string: no caption
  EXPECT_EQ(room.m_caption, nullptr);
  EXPECT_EQ(Caption(), "");
  Set(nullptr, "view_wview", Real(0.1), 0);
  EXPECT_EQ(room.m_views[0]->m_viewWidth, static_cast<float>(0.1));
  EXPECT_EQ(GetReal(nullptr, "view_wview", 9), static_cast<float>(0.1));  // 8 and above: view 0
  // Index 7 is the last one with a view of its own; the border is a whole number and 2.5 goes to
  // the even 2.
  Set(nullptr, "view_hborder", Real(2.5), 7);
  EXPECT_EQ(room.m_views[7]->m_borderH, 2);
  Set(nullptr, "view_visible", Real(0.7), 3);
  EXPECT_TRUE(room.m_views[3]->m_visible);
  Set(nullptr, "view_camera", Real(4), 3);
  EXPECT_EQ(GetReal(nullptr, "view_camera", 3), 4);
  // room = 3 asks run control for the change; a room the game does not have is an error.
  g_RunState.roomCode = kRoomCodeNone;
  EXPECT_EQ(ErrorOf([&] { Set(nullptr, "room", Real(3)); }), "Unexisting room number: 3");
  // The request is marked as an abort as well as raising the error, so run control doesn't see a
  // valid room number.
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeAbort);
  // Both are globals read by other code: the abort code must not stay behind, and the room is
  // about to go out of scope.
  g_RunState.roomCode = kRoomCodeNone;
  g_RunRoom = nullptr;
}

TEST_F(BuiltinVars, InstancesOfTheRoom) {
  CInstance a(0, 0, 100001, 0, false), b(0, 0, 100002, 0, false), c(0, 0, 100003, 0, false);
  // A deactivated instance stays in the active list but is left out of the count and of the
  // numbering.
  b.SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
  CRoom room;
  for (CInstance* i : {&a, &b, &c}) {
    i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
    World_ListAppend(room.m_active, i);
  }
  EXPECT_EQ(GetReal(nullptr, "instance_count"), -1);
  g_RunRoom = &room;
  // Three are listed and one is deactivated. The second counted instance is therefore c, with id
  // 100003.
  EXPECT_EQ(GetReal(nullptr, "instance_count"), 2);
  EXPECT_EQ(GetReal(nullptr, "instance_id", 0), 100001);
  EXPECT_EQ(GetReal(nullptr, "instance_id", 1), 100003);
  EXPECT_EQ(GetReal(nullptr, "instance_id", 2), -4);  // = instance_count
  EXPECT_EQ(GetReal(nullptr, "instance_id", -1), -4);
  g_RunRoom = nullptr;
  // The instances are locals too, so the list is reset to leave the room with no links to them
  // when both are destroyed.
  room.m_active = RoomInstanceList{};
}

// The input and audio variables are their libraries': the registration gives
// their names their places with stand-ins (0, "" or undefined; writes of the
// settable ones dropped), and a library binds its accessors over them at the
// same ids. The next registration gives the stand-ins back.
bool g_BoundWritten = false;
bool GV_Bound(CInstance*, int32_t, RValue* r) {
  // Whatever the result slot held is released before it is overwritten with a number, which holds
  // no reference.
  RValue_Free(r);
  RValue_FromReal(r, 42);
  return true;
}
bool SV_Bound(CInstance*, int32_t, RValue*) {
  g_BoundWritten = true;
  return true;
}

TEST_F(BuiltinVars, UpperLibrariesBindTheirVariablesAtTheirPlaces) {
  struct Case {
    const char* name;
    int32_t id;
    bool settable;
    uint32_t kind;  // what the stand-in reads
  } cases[] = {
      {"mouse_x", 157, false, VALUE_REAL},          {"mouse_y", 158, false, VALUE_REAL},
      {"mouse_button", 159, true, VALUE_REAL},      {"mouse_lastbutton", 160, true, VALUE_REAL},
      {"keyboard_key", 161, true, VALUE_REAL},      {"keyboard_lastkey", 162, true, VALUE_REAL},
      {"keyboard_lastchar", 163, true, VALUE_STRING}, {"keyboard_string", 164, true, VALUE_STRING},
      {"audio_bus_main", 190, false, VALUE_UNDEFINED},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Id(c.name), c.id) << c.name;
    EXPECT_EQ(g_BuiltinVariables[c.id].settable, c.settable) << c.name;
    RValue r = Get(nullptr, c.name);
    EXPECT_EQ(RValue_Kind(r), c.kind) << c.name;
    if (c.kind == VALUE_REAL) { EXPECT_EQ(r.val, 0) << c.name; }
    if (c.kind == VALUE_STRING) { EXPECT_STREQ(RValue_StringText(&r), "") << c.name; }
    RValue_Free(&r);
    if (c.settable) { EXPECT_TRUE(Set(nullptr, c.name, Real(3))) << c.name; }
  }
  const int32_t count = g_BuiltinVariableCount;
  for (const Case& c : cases) {
    // Cleared for each name, so a true below comes from this variable's setter.
    g_BoundWritten = false;
    // Binding replaces the accessors in place. Names without a setter are bound with null and stay
    // read-only, and the id and the table's size don't change.
    EXPECT_TRUE(Variable_BindBuiltin(c.name, GV_Bound, c.settable ? SV_Bound : nullptr)) << c.name;
    EXPECT_EQ(Id(c.name), c.id) << c.name;
    EXPECT_EQ(GetReal(nullptr, c.name), 42) << c.name;
    EXPECT_EQ(g_BuiltinVariables[c.id].settable, c.settable) << c.name;
    if (c.settable) {
      Set(nullptr, c.name, Real(3));
      EXPECT_TRUE(g_BoundWritten) << c.name;
    }
  }
  EXPECT_EQ(g_BuiltinVariableCount, count);
  // Binding only replaces registered names. An unknown one is refused, not added, which would
  // shift the table.
  EXPECT_FALSE(Variable_BindBuiltin("no_such_variable", GV_Bound, nullptr));
  EXPECT_EQ(g_BuiltinVariableCount, count);
  // Registering again removes the test's accessors, so no later read reaches them.
  Variable_InitBuiltins();
  EXPECT_EQ(GetReal(nullptr, "mouse_x"), 0);
  EXPECT_EQ(RValue_Kind(Get(nullptr, "audio_bus_main")), static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(BuiltinVars, ArgumentsOfTheRunningCode) {
  RValue args[16];
  for (RValue& a : args) a = Undefined();
  args[0] = Real(10);
  args[1] = Real(11);
  // The global points at a local array of this test; the fixture resets it in TearDown.
  g_BuiltinArguments.values = args;
  g_BuiltinArguments.count = 2;
  EXPECT_EQ(GetReal(nullptr, "argument_count"), 2);
  EXPECT_EQ(GetReal(nullptr, "argument1"), 11);
  // A numbered argument beyond the count quietly reads undefined, while the indexed form below
  // raises an error for the same place.
  EXPECT_EQ(RValue_Kind(Get(nullptr, "argument3")), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(GetReal(nullptr, "argument", 1), 11);
  EXPECT_EQ(ErrorOf([&] { Get(nullptr, "argument", 3); }),
            "illegal access of argument, argument is not provided to script");
  Set(nullptr, "argument0", Real(20));
  // The write goes through to the caller's own array, not to a copy.
  EXPECT_EQ(args[0].val, 20);
  Set(nullptr, "argument", Real(30), 40);  // 16 and above: argument 0
  EXPECT_EQ(args[0].val, 30);
  EXPECT_EQ(GetReal(nullptr, "argument_relative"), 0);
  g_BuiltinArguments.relative = true;
  EXPECT_EQ(GetReal(nullptr, "argument_relative"), 1);
}

TEST_F(BuiltinVars, ConstantsAndIdentity) {
  RValue nan = Get(nullptr, "NaN");
  // Checked by its bits, since NaN never compares equal to itself.
  EXPECT_EQ(static_cast<uint64_t>(nan.v64), 0x7FF8000000000000ull);
  RValue inf = Get(nullptr, "infinity");
  EXPECT_TRUE(std::isinf(inf.val) && inf.val > 0);
  RValue invalid = Get(nullptr, "pointer_invalid");
  EXPECT_EQ(RValue_Kind(invalid), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(invalid.v64, -1);
  EXPECT_EQ(RValue_Kind(Get(nullptr, "undefined")), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(GetReal(nullptr, "debug_mode"), 1);
  g_BuiltinGameInfo.headerFlags = 1;  // the debugger-off switch
  EXPECT_EQ(GetReal(nullptr, "debug_mode"), 0);
  RValue name = Get(nullptr, "game_display_name");
  EXPECT_STREQ(RValue_StringText(&name), "Made with Korvath");
  RValue_Free(&name);
  // This value is a 64-bit integer where most numbers here are reals, so GetReal would reject its
  // kind.
  RValue page = Get(nullptr, "font_texture_page_size");
  EXPECT_EQ(RValue_Kind(page), static_cast<uint32_t>(VALUE_INT64));
  Set(nullptr, "font_texture_page_size", Real(4096));
  EXPECT_EQ(Get(nullptr, "font_texture_page_size").v64, 4096);
  EXPECT_EQ(GetReal(nullptr, "os_type"), 6);
  // No temporary folder has been made at this point, so there is no text to give.
  EXPECT_EQ(RValue_Kind(Get(nullptr, "temp_directory")), static_cast<uint32_t>(VALUE_UNDEFINED));
}

// os_version is the running kernel's major x 65536 + minor.
TEST_F(BuiltinVars, OsVersionIsTheKernelsMajorAndMinor) {
  // Only the first two numbers count, and what follows the minor is ignored: 6.1.0-18-amd64 gives
  // 6 x 65536 + 1 = 393217. A release without a minor, an empty one and null all give -1.
  const struct {
    const char* release;
    double version;
  } cases[] = {{"6.1.0-18-amd64", 6 * 65536.0 + 1}, {"5.15.153.1-microsoft-standard", 5 * 65536.0 + 15},
               {"4.19", 4 * 65536.0 + 19},        {"6", -1},
               {"", -1},                          {nullptr, -1}};
  for (const auto& c : cases) EXPECT_EQ(BuiltinVars_OsVersionOf(c.release), c.version) << (c.release ? c.release : "null");
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  // The running kernel's version isn't known in advance, so the same parser supplies the expected
  // value; its rules are checked by the table above.
  EXPECT_EQ(GetReal(nullptr, "os_version"), BuiltinVars_OsVersionOf(name.release));
  EXPECT_GT(GetReal(nullptr, "os_version"), 65536.0);
}

TEST_F(BuiltinVars, CaptionsAndLastErrorKeepTheirStrings) {
  // At game start only the health caption holds a text.
  const struct {
    const char* name;
    const char* text;
  } starts[] = {{"caption_score", ""}, {"caption_lives", ""}, {"caption_health", "Health: "}};
  for (const auto& c : starts) {
    RValue start = Get(nullptr, c.name);
    EXPECT_STREQ(RValue_StringText(&start), c.text) << c.name;
    RValue_Free(&start);
  }
  RValue text;
  RValue_SetNewString(&text, "Score: ");
  text.flags = 0;
  Set(nullptr, "caption_score", text);
  Set(nullptr, "error_last", text);
  RValue_Free(&text);  // the captions hold their own references
  // Unlike room_caption, which loses its text when given a number, this caption keeps the old one.
  Set(nullptr, "caption_score", Real(3));  // not a string: ignored
  RValue caption = Get(nullptr, "caption_score");
  EXPECT_STREQ(RValue_StringText(&caption), "Score: ");
  RValue_Free(&caption);
  // Both variables were given the same string, and each must still read it after the original
  // reference was released.
  RValue error = Get(nullptr, "error_last");
  EXPECT_STREQ(RValue_StringText(&error), "Score: ");
  RValue_Free(&error);
  // Shows that writing the score's caption didn't touch its neighbour.
  RValue lives = Get(nullptr, "caption_lives");
  EXPECT_STREQ(RValue_StringText(&lives), "");
  RValue_Free(&lives);
}

TEST_F(BuiltinVars, WorkingDirectoryIsSetOnce) {
  // The folder is kept for the whole process and set only once, so an earlier value would make the
  // calls below do nothing.
  BuiltinVars_ResetFolders();
  LineConsole verbose;
  tagIConsole* saved = g_VerboseConsole;
  g_VerboseConsole = &verbose;
  // A path without a separator has no folder part. It sets nothing and logs nothing, and it
  // doesn't use up the one chance to set the folder.
  Variable_InitWorkingDirectory("nofolder.win");
  EXPECT_STREQ(BuiltinVars_WorkingDirectory(), "");
  EXPECT_EQ(verbose.text, "");
  Variable_InitWorkingDirectory("/games/demo/data.win");
  // The folder is already set, so this second path is ignored.
  Variable_InitWorkingDirectory("/other/data.win");
  EXPECT_STREQ(BuiltinVars_WorkingDirectory(), "/games/demo/");
  EXPECT_NE(verbose.text.find("####!!!!$$$$$$ pwd - /games/demo/\n"), std::string::npos);
  RValue wd = Get(nullptr, "working_directory");
  EXPECT_STREQ(RValue_StringText(&wd), "/games/demo/");
  RValue_Free(&wd);
  g_VerboseConsole = saved;
  BuiltinVars_ResetFolders();
}

// fps, fps_real and delta_time read the run's pacing, application_surface the
// surfaces and temp_directory the file areas, with no seam installed.
TEST_F(BuiltinVars, RunnerValuesReadTheirSubsystemsState) {
  // The pacing record and the surface are live global state, saved whole here and put back below.
  const RunPacing savedPacing = g_RunPacing;
  const int32_t savedSurface = g_ApplicationSurface;
  g_RunPacing.shownFps = 57;
  g_RunPacing.realFps = 312.5f;
  g_RunPacing.frameDelta = 16671;
  g_ApplicationSurface = 7;
  EXPECT_EQ(GetReal(nullptr, "fps"), 57);
  EXPECT_EQ(GetReal(nullptr, "fps_real"), 312.5);
  EXPECT_EQ(GetReal(inst, "delta_time"), 16671);
  const RValue surface = Get(nullptr, "application_surface");
  ASSERT_EQ(RValue_Kind(surface), static_cast<uint32_t>(VALUE_REF));
  EXPECT_EQ(static_cast<int32_t>(surface.v64 & 0xFFFFFFFF), 7);
  g_RunPacing = savedPacing;
  g_ApplicationSurface = savedSurface;
  Directory_CreateTemp();
  const char* temp = Directory_GetTemp();
  ASSERT_NE(temp, nullptr);
  // Copied into a string of its own, since the returned pointer belongs to the file code and the
  // folder is removed later in the test.
  const std::string folder = temp;
  RValue read = Get(nullptr, "temp_directory");
  ASSERT_EQ(RValue_Kind(read), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(RValue_StringText(&read), folder);
  RValue_Free(&read);
  Directory_RemoveTemp();
  // Removing the folder takes the variable back to undefined, not to an empty text.
  EXPECT_EQ(RValue_Kind(Get(nullptr, "temp_directory")), static_cast<uint32_t>(VALUE_UNDEFINED));
}

// game_save_id reads the file areas' save folder and program_directory the
// program path start-up found (the operating system's name of the running
// program before start-up), each as a folder ending in a separator.
TEST_F(BuiltinVars, SaveAndProgramFoldersReadWhereTheyAreKept) {
  const std::string savedProgram = g_RunnerStartup.programPath;
  auto text = [&](const char* name) {
    RValue r = Get(nullptr, name);
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_STRING)) << name;
    // The kind is tested again because the check above doesn't stop the lambda, and the text of a
    // non-string must not be read.
    std::string t = RValue_Kind(r) == VALUE_STRING ? RValue_StringText(&r) : "";
    RValue_Free(&r);
    return t;
  };
  LoadSave_Reset();
  // A separator is added to whatever the save folder is, so with none set the result is a lone
  // slash.
  EXPECT_EQ(text("game_save_id"), "/") << "no save area";
  LoadSave_SetSaveDirectory("/saves/Game");
  EXPECT_EQ(text("game_save_id"), "/saves/Game/");
  LoadSave_Reset();
  // The program's file name is cut off and the separator kept, also for a program in the root. An
  // empty start-up path falls back to the path the operating system gives, which is worked out
  // here rather than written down.
  struct Case {
    const char* programPath;
    std::string folder;
  } cases[] = {
      {"/opt/spindrel/Spindrel", "/opt/spindrel/"},
      {"/Spindrel", "/"},
      {"", Startup_FolderOf(Startup_ProgramPath())},
  };
  for (const Case& c : cases) {
    g_RunnerStartup.programPath = c.programPath;
    EXPECT_EQ(text("program_directory"), c.folder) << c.programPath;
  }
  EXPECT_FALSE(Startup_ProgramPath().empty());
  // The program path is global and was overwritten by each row.
  g_RunnerStartup.programPath = savedProgram;
}

TEST_F(BuiltinVars, CompiledCodeWritesGlobalBuiltinsThroughTheirSetters) {
  const RValue five = Real(5.4);
  // The value goes through the setter and not straight into the state: 5.4 is stored as 5.
  EXPECT_TRUE(Variable_SetBuiltinGlobal(nullptr, Id("score"), ARRAY_INDEX_NONE, &five));
  EXPECT_EQ(g_BuiltinRunState.score, 5);
  // A read-only global raises an error, unlike the ids tried next, which are refused with a plain
  // false.
  EXPECT_EQ(ErrorOf([&] { Variable_SetBuiltinGlobal(nullptr, Id("fps"), ARRAY_INDEX_NONE, &five); }),
            "unable to set built in variable fps\n");
  // Ids that are not global built-ins are refused.
  for (int32_t id : {Id("x"), -1, g_BuiltinVariableCount, 100000})
    EXPECT_FALSE(Variable_SetBuiltinGlobal(nullptr, id, ARRAY_INDEX_NONE, &five)) << id;
}

}  // namespace
