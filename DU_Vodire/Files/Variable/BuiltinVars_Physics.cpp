// The phy_ instance built-ins: an instance's physics body as scripts see it, in
// room units (the world's scale), degrees and steps of the game clock. A read
// gives undefined when the body (or the room's world) is missing; a write is
// refused with a script error then.
#include <box2d/box2d.h>

#include <cmath>
#include <utility>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Win32/Clock.h"

using namespace builtinvars;

namespace {

// What has to exist before a variable is touched, checked by GV_Physics and SV_Physics ahead of
// Read and Write. kBody asks for the instance's physics object. kWorld adds a current room and its
// world, because the value is converted by the world's scale. kContact asks for room and world but
// no physics object, as contacts are looked up in the world by instance. Read and Write use
// m_physics without testing it again, so a wrong entry in kPhysicsVars would let a null pointer
// through.
enum Needs { kBody, kWorld, kContact };

struct PhysicsVar {
  const char* name;
  Needs needs;
  // False registers the variable without a setter, and Variable_SetOnObject then refuses the write
  // with an error that names it.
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
bool HasWorld() { return Physics_CurrentWorld() != nullptr; }

constexpr float kPiF = 3.1415927f;

// The game clock's rate, the room speed.
float Rate() { return static_cast<float>(g_GameClock.GetFPS()); }

// Frees first, since the value being replaced may own memory that a plain overwrite would lose.
void SetNumber(RValue* r, double v) {
  RValue_Free(r);
  RValue_FromReal(r, v);
}

bool Read(CInstance* inst, int32_t var, int32_t index, RValue* r) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  // Room units times scale give the body's units, so a read divides: at scale 0.1 a body at 6.4
  // reads as 64. The fallback of 1 serves the kBody variables, which can be read with no world and
  // do not use s.
  const float s = w != nullptr ? w->scale : 1.0f;
  // Relies on the contact variables standing last in the enumeration. GV_Physics has already made
  // sure of the world, so w is not null in this branch.
  if (var >= PHY_COLLISION_POINTS) {
    if (var == PHY_COLLISION_POINTS) {
      SetNumber(r, w->GetContactCount(inst));
      return true;
    }
    float x = 0, y = 0;
    const bool found = var <= PHY_COLLISION_Y ? w->GetContactPoint(inst, index, &x, &y)
                                              : w->GetContactNormal(inst, index, &x, &y);
    // When nothing is found at that index, r keeps the undefined that GV_Physics stored and the
    // read still succeeds.
    if (found) SetNumber(r, var == PHY_COLLISION_X || var == PHY_COL_NORMAL_X ? x : y);
    return true;
  }
  const CPhysicsObject* p = inst->m_physics;
  b2Body* b = p->body;
  if (b == nullptr) return true;
  switch (var) {
    case PHY_POSITION_X: SetNumber(r, b->GetPosition().x / s); break;
    case PHY_POSITION_Y: SetNumber(r, b->GetPosition().y / s); break;
    case PHY_POSITION_XPREVIOUS: SetNumber(r, p->PreviousPosition().x / s); break;
    case PHY_POSITION_YPREVIOUS: SetNumber(r, p->PreviousPosition().y / s); break;
    case PHY_COM_X: SetNumber(r, b->GetWorldCenter().x / s); break;
    case PHY_COM_Y: SetNumber(r, b->GetWorldCenter().y / s); break;
    case PHY_LINEAR_VELOCITY_X: SetNumber(r, b->GetLinearVelocity().x / s); break;
    case PHY_LINEAR_VELOCITY_Y: SetNumber(r, b->GetLinearVelocity().y / s); break;
    // Velocity is per second, speed is per step. At scale 0.1 and 60 steps a second, a body
    // velocity of 12 gives 12 / 0.1 / 60 = 2 room units a step.
    case PHY_SPEED_X: SetNumber(r, (b->GetLinearVelocity().x / s) / Rate()); break;
    case PHY_SPEED_Y: SetNumber(r, (b->GetLinearVelocity().y / s) / Rate()); break;
    case PHY_SPEED: {
      const float vx = b->GetLinearVelocity().x / s / Rate();
      const float vy = b->GetLinearVelocity().y / s / Rate();
      SetNumber(r, std::sqrt(vx * vx + vy * vy));
      break;
    }
    // The body's angle is in radians and is not wrapped, so after one and a half turns this gives
    // 540, not 180.
    case PHY_ROTATION: SetNumber(r, b->GetAngle() * 180.0f / kPiF); break;
    case PHY_ANGULAR_VELOCITY: SetNumber(r, b->GetAngularVelocity() * 180.0f / kPiF); break;
    case PHY_ANGULAR_DAMPING: SetNumber(r, b->GetAngularDamping()); break;
    case PHY_LINEAR_DAMPING: SetNumber(r, b->GetLinearDamping()); break;
    case PHY_MASS: SetNumber(r, b->GetMass()); break;
    case PHY_INERTIA: SetNumber(r, b->GetInertia()); break;  // about the body origin
    case PHY_ACTIVE: SetNumber(r, b->IsEnabled() ? 1 : 0); break;
    case PHY_BULLET: SetNumber(r, b->IsBullet() ? 1 : 0); break;
    case PHY_FIXED_ROTATION: SetNumber(r, b->IsFixedRotation() ? 1 : 0); break;
    case PHY_SLEEPING: SetNumber(r, b->IsAwake() ? 0 : 1); break;
    // A static body reads 0 both here and in phy_kinematic.
    case PHY_DYNAMIC: SetNumber(r, b->GetType() == b2_dynamicBody ? 1 : 0); break;
    case PHY_KINEMATIC: SetNumber(r, b->GetType() == b2_kinematicBody ? 1 : 0); break;
    default: break;
  }
  return true;
}

bool Write(CInstance* inst, int32_t var, double value) {
  CPhysicsObject* p = inst->m_physics;
  b2Body* b = p->body;
  // With no body the write is dropped and counts as done.
  if (b == nullptr) return true;
  CPhysicsWorld* w = Physics_CurrentWorld();
  const float s = w != nullptr ? w->scale : 1.0f;
  // Narrowed before the finite test on purpose of order: 1e39 is finite as a double but infinite
  // as a float, and it is the float that reaches the body.
  const auto v = static_cast<float>(value);
  // Two refusals beyond the missing body and world: a value that is not a finite
  // number would poison the body (the physics library stops the program on it),
  // and a body changed while the world steps (a contact callback) would corrupt
  // the step.
  if (!std::isfinite(v)) {
    ZRError("Can not set a physics property of object \"%s\" to a value that is not a finite number.",
            inst->ObjectName());
    return false;
  }
  if (b->GetWorld()->IsLocked()) {
    ZRError("Can not set a physics property while the physics world is being stepped.");
    return false;
  }
  switch (var) {
    // One axis is written by passing the other back as the body has it now. That one is already in
    // the body's units, so v alone is scaled.
    case PHY_POSITION_X: p->SetPosition(v * s, b->GetPosition().y); break;
    case PHY_POSITION_Y: p->SetPosition(b->GetPosition().x, v * s); break;
    case PHY_LINEAR_VELOCITY_X: p->SetLinearVelocity(v * s, b->GetLinearVelocity().y); break;
    case PHY_LINEAR_VELOCITY_Y: p->SetLinearVelocity(b->GetLinearVelocity().x, v * s); break;
    // The inverse of the read: 2 room units a step at scale 0.1 and 60 steps a second is stored as
    // 2 * 0.1 * 60 = 12.
    case PHY_SPEED_X: p->SetLinearVelocity(v * s * Rate(), b->GetLinearVelocity().y); break;
    case PHY_SPEED_Y: p->SetLinearVelocity(b->GetLinearVelocity().x, v * s * Rate()); break;
    case PHY_ROTATION: p->SetRotation(v); break;
    case PHY_ANGULAR_VELOCITY: p->SetAngularVelocity(v); break;
    case PHY_ANGULAR_DAMPING: b->SetAngularDamping(v); break;
    case PHY_LINEAR_DAMPING: b->SetLinearDamping(v); break;
    // A number becomes a switch at the halfway mark: 0.5 is still off, 0.6 is on.
    case PHY_ACTIVE: b->SetEnabled(v > 0.5f); break;
    case PHY_FIXED_ROTATION: b->SetFixedRotation(v > 0.5f); break;
    case PHY_BULLET: b->SetBullet(v > 0.5f); break;
    default: break;
  }
  return true;
}

// Each variable gets its own instantiation, because a getter is called without the variable's id.
// Var supplies it and also indexes kPhysicsVars, so table and enumeration must keep the same
// order.
template <int Var>
bool GV_Physics(CInstance* self, int32_t arrayIndex, RValue* r) {
  const PhysicsVar& info = kPhysicsVars[Var];
  CInstance* inst = AsInstance(self);
  // Stored before the checks, so the early returns of true below hand back undefined.
  SetUndefined(r);
  if (inst == nullptr) return true;
  if (info.needs == kContact) {
    if (!HasRoom() || !HasWorld()) return true;
    // The count takes no index; the points and normals do, and a negative one is an error.
    if (Var != PHY_COLLISION_POINTS && arrayIndex < 0) {
      ZRError("Invalid index passed to %s %d", info.name, arrayIndex);
      return false;
    }
  } else {
    if (inst->m_physics == nullptr) return true;
    if (info.needs == kWorld && (!HasRoom() || !HasWorld())) return true;
  }
  return Read(inst, Var, arrayIndex, r);
}

// With no room a kWorld write is dropped and counts as done, while a missing world or physics
// object raises an error and fails. The array index is ignored.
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
  return Write(inst, Var, AsReal(v));
}

// The comma fold runs left to right, so the variables get consecutive ids in table order.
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
