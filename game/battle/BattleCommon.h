// What the battle objects share: the frame factor and the battle's time factor,
// the existence test every read through a held instance makes first, the sound
// call of the battle's effects and the framework scripts they use.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::battle {

inline constexpr int32_t kNoone = -4;
inline constexpr double kWhite = 16777215;
inline constexpr double kRed = 255;
inline constexpr double kLightGrey = 12632256;

// dt: the number of 60-Hz frames the last frame lasted.
inline Value Dt() { return StepFactor(); }
// The battle's time factor, read where it is used: a burst or a hit earlier in
// the same step changes it for the rest of that step.
inline Value Ftm() { return global::FrameTimeMulti; }

// Whether a held value names something alive: an instance (id or reference) or
// an object with at least one instance. noone, undefined and texts name nothing,
// so reading a variable through them is never tried.
inline bool Exists(const Value& v) {
  if (!v.IsNumber() && v.Kind() != VALUE_REF) return false;
  if (v.Real() < 0) return false;
  return instance_exists(v).Truth();
}

// An effect sound: not looped, at the effect volume, offset 0, pitch 1, listener 1.
inline void PlaySfx(const Value& sound, int priority) {
  audio_play_sound(sound, priority, false, global::Volume_SFX, 0, 1, 1);
}

inline Value NeverZero(const Value& v) { return Call(kvl_Script_never_zero, v); }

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

}  // namespace kvl::battle
