// What the arena's objects share: the frame factor, the colours they draw with,
// the existence test every read through a held instance makes first, the effect
// sound call and the framework scripts reached by their global names.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::arena {

inline constexpr int32_t kNoone = -4;
inline constexpr double kWhite = 16777215;
inline constexpr double kRed = 255;
inline constexpr double kBlack = 0;
inline constexpr double kGrey = 8421504;
inline constexpr double kDarkGrey = 3421740;

// dt: the number of 60-Hz frames the last frame lasted.
inline Value Dt() { return StepFactor(); }

// Whether a held value names something alive: an instance (id or reference) or
// an object with at least one instance. noone, undefined and texts name nothing.
inline bool Alive(const Value& v) {
  if (!v.IsNumber() && v.Kind() != VALUE_REF) return false;
  if (v.Real() < 0) return false;
  return instance_exists(v).Truth();
}

// The instance a collision or creation event got as `other`, as a value; noone
// when the event has none (an instance made by the room or from outside).
inline Value OtherOf(CInstance* other, CInstance* self) {
  if (other == nullptr || other == self) return kNoone;
  const int32_t id = InstanceId(other);
  if (id < 100000) return kNoone;
  return id;
}

// An effect sound: not looped, priority 1, listener 1.
inline void PlaySfx(const Value& sound, const Value& gain, const Value& pitch) {
  audio_play_sound(sound, 1, false, gain, 0, pitch, 1);
}

// view height / view width x 1.77: what upright things stretch their height by
// on the slanted battle view.
inline Value UprightFactor() {
  const Value camera = global::view_camera[0];
  return camera_get_view_height(camera) / camera_get_view_width(camera) * 1.77;
}

// A script of another area reached through the global its script file binds at
// start-up; undefined while that area's file is not in the game.
template <class... A>
Value CallGlobalScript(const char* name, const A&... a) {
  const Value global = name;
  if (!variable_global_exists(global).Truth()) return {};
  Value callee = variable_global_get(global);
  if (!is_callable(callee).Truth()) return {};
  return CallMethod(callee, a...);
}

inline void Rumble(double strength, double seconds) { Call(kvl_Script_scrControllerRumble, strength, seconds); }

// The drop shadow of a ground object: it follows the object and goes with it.
inline void DropShadow() {
  const Value shadow = instance_create_layer(var::x, var::y, "Shadows", objShadow_Circle_Blade);
  var::target.of(shadow) = Value(var::id);
  var::image_xscale.of(shadow) = var::image_xscale * 1.2;
  var::image_yscale.of(shadow) = var::image_yscale * 1.2;
}

// The obstacle base's Draw is called directly by the children that draw over
// or after it, every frame (the same as event_inherited, without the runtime's
// look-up of the parent's handler).

// The obstacle base's reaction to a touching top (damage and shove), which the
// obstacles that replace their collision event run inside their own.
void ObstacleHitByTop(const Value& top);

// Freezes the battle for `frames` unless a freeze already runs.
inline void FreezeIfIdle(double frames) {
  if (global::Inactive <= 0) global::Inactive = frames;
}

// The bowl keeps what its primitives draw on the device and draws it again while
// what they read stays the same (on: the default); off, or on again, forgets it.
void KeepBowlDrawing(bool on);
// Forgets the kept drawing (its device buffers freed).
void ForgetBowlDrawing();
// How many times the bowl has made its kept drawing since start-up.
int32_t BowlDrawingsMade();

}  // namespace kvl::arena
