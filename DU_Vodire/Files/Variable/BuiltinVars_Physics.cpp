// The phy_ instance built-ins: an instance's physics body as scripts see it.
// The body and the room's world belong to the physics subsystem; the values are
// read and written through its seam, and what is decided here is when a read
// gives undefined and when a write is refused.
#include <utility>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"

using namespace builtinvars;

namespace {

enum Needs { kBody, kWorld, kContact };

struct PhysicsVar {
  const char* name;
  Needs needs;
  bool writable;
};

// In registration order (the order of BuiltinPhysicsVar).
constexpr PhysicsVar kPhysicsVars[PHY_VAR_COUNT] = {
    {"phy_rotation", kBody, true},
    {"phy_position_x", kWorld, true},
    {"phy_position_y", kWorld, true},
    {"phy_angular_velocity", kBody, true},
    {"phy_linear_velocity_x", kWorld, true},
    {"phy_linear_velocity_y", kWorld, true},
    {"phy_speed_x", kWorld, true},
    {"phy_speed_y", kWorld, true},
    {"phy_angular_damping", kBody, true},
    {"phy_linear_damping", kBody, true},
    {"phy_bullet", kBody, true},
    {"phy_fixed_rotation", kBody, true},
    {"phy_active", kBody, true},
    {"phy_mass", kBody, false},
    {"phy_inertia", kBody, false},
    {"phy_com_x", kWorld, false},
    {"phy_com_y", kWorld, false},
    {"phy_speed", kWorld, false},
    {"phy_dynamic", kBody, false},
    {"phy_kinematic", kBody, false},
    {"phy_sleeping", kBody, false},
    {"phy_position_xprevious", kWorld, false},
    {"phy_position_yprevious", kWorld, false},
    {"phy_collision_points", kContact, false},
    {"phy_collision_x", kContact, false},
    {"phy_collision_y", kContact, false},
    {"phy_col_normal_x", kContact, false},
    {"phy_col_normal_y", kContact, false},
};

bool HasRoom() { return World_CurrentRoom() != nullptr; }
bool HasWorld() { return g_BuiltinVarSeams.roomHasPhysicsWorld != nullptr && g_BuiltinVarSeams.roomHasPhysicsWorld(); }

template <int Var>
bool GV_Physics(CInstance* self, int32_t arrayIndex, RValue* r) {
  const PhysicsVar& info = kPhysicsVars[Var];
  CInstance* inst = AsInstance(self);
  SetUndefined(r);
  if (inst == nullptr) return true;
  if (info.needs == kContact) {
    if (!HasRoom() || !HasWorld()) return true;
    if (Var != PHY_COLLISION_POINTS && arrayIndex < 0) {
      ZRError("Invalid index passed to %s %d", info.name, arrayIndex);
      return false;
    }
  } else {
    if (inst->m_physics == nullptr) return true;
    if (info.needs == kWorld && (!HasRoom() || !HasWorld())) return true;
  }
  if (g_BuiltinVarSeams.physicsGet == nullptr) return true;
  return g_BuiltinVarSeams.physicsGet(inst, Var, arrayIndex, r);
}

template <int Var>
bool SV_Physics(CInstance* self, int32_t, RValue* v) {
  const PhysicsVar& info = kPhysicsVars[Var];
  CInstance* inst = AsInstance(self);
  if (inst == nullptr) return false;
  if (info.needs == kWorld) {
    if (!HasRoom()) return true;
    if (!HasWorld()) {
      ZRError("Can not set any physics properties as physics has not been in this room.");
      return false;
    }
  }
  if (inst->m_physics == nullptr) {
    ZRError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            inst->ObjectName());
    return false;
  }
  if (g_BuiltinVarSeams.physicsSet == nullptr) return true;
  return g_BuiltinVarSeams.physicsSet(inst, Var, AsReal(v));
}

template <int... Vars>
void RegisterAll(std::integer_sequence<int, Vars...>) {
  (Variable_RegisterBuiltin(kPhysicsVars[Vars].name, GV_Physics<Vars>,
                            kPhysicsVars[Vars].writable ? SV_Physics<Vars> : nullptr),
   ...);
}

}  // namespace

namespace builtinvars {
void RegisterPhysicsVariables() { RegisterAll(std::make_integer_sequence<int, PHY_VAR_COUNT>{}); }
}  // namespace builtinvars
