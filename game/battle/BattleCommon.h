// What the battle objects share: the frame factor and the battle's time factor,
// the existence test every read through a held instance makes first, the sound
// call of the battle's effects and the framework scripts they use.
#pragma once

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "game/framework/NeverZero.h"
#include "game/link/Kvl.h"

namespace kvl::battle {


// dt: the number of 60-Hz frames the last frame lasted.
inline Value Dt() { return StepFactor(); }
// The battle's time factor, read where it is used: a burst or a hit earlier in
// the same step changes it for the rest of that step.
inline Value Ftm() { return global::FrameTimeMulti; }

// An effect sound: not looped, at the effect volume, offset 0, pitch 1, listener 1.
inline void PlaySfx(const Value& sound, int priority) {
  audio_play_sound(sound, priority, false, global::Volume_SFX, 0, 1, 1);
}

// never_zero(v). A plain number takes the script's rule in line: its
// comparisons of a number raise nothing, so the result is the script's and only
// the call is saved. Anything else is the script's call.
inline Value NeverZero(const Value& v) {
  if (detail::IsReal(v.v)) return NeverZeroRule(v);
  return Call(kvl_Script_never_zero, v);
}

// The instance that writes through a held id reach, found once for a run of
// writes that destroys nothing; null when the id reaches no instance.
inline CInstance* HeldInstance(const Value& target) { return detail::WriteInstanceOf(target.v); }

// variable_instance_exists(target, "NAME") for an instance or object that exists: the
// name's link symbol asked of each instance it names inside a with-block over
// it, the test the built-in makes, without finding the name's slot from its
// text at each call.
inline bool VariableExists(const Value& target, const VarName& name) {
  bool found = false;
  with(target, [&] {
    if (!found && name.exists()) found = true;
  });
  return found;
}

// target.NAME = value with the target's instance found by HeldInstance: a plain
// number is written by the typed form of the built-in's setter, as the write
// through the id does it; anything else (no instance found, another kind, a
// variable without a typed setter) is the write through the id.
inline void SetOn(CInstance* instance, const Value& target, const VarName& name, const Value& value) {
  if (instance != nullptr && detail::OwnRealWrite(instance, *name.symbol, value.v)) return;
  name.of(target) = value;
}

// The same write for a built-in whose setter takes more than a plain number (a
// reference: sprite_index): on the held instance, the typed form where there is
// one and else the built-in's setter, as the write through the id calls them,
// with that write's error when the setter refuses; anything else is the write
// through the id.
inline void SetBuiltinOn(CInstance* instance, const Value& target, const VarName& name, const Value& value) {
  if (instance != nullptr && ObjectGC_IsMainThread()) {
    if (detail::OwnRealWrite(instance, *name.symbol, value.v)) return;
    if (TSetVarRoutine setter = detail::OwnBuiltinSetter(instance, *name.symbol)) {
      if (!setter(instance, VARIABLE_NO_INDEX, const_cast<RValue*>(value.get())))
        ZRError("Unable to set variable %s on <%s>", name.symbol->name, target.Text().c_str());
      return;
    }
  }
  name.of(target) = value;
}

}  // namespace kvl::battle
