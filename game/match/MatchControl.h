// What the match controller's events share: the frame factor, the sound calls,
// the test of a top slot, and the layout of the bowl's hazards and gimmicks.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::match {

inline constexpr double kTextGrey = 3421740;  // 0x34362C, the HUD's near-black
inline constexpr double kEndIdle = -99999;    // timer_endMatch before the end pause

// Whether a top slot (player, comp[i]) names a top that still exists. 0 marks
// an empty slot; a top destroyed while the slot still names it (the lawn visit
// clears the bowl before its time-out) is passed over the same way, so its spin
// and position are never read.
inline bool Holds(const Value& slot) {
  if (!slot.IsNumber() && slot.Kind() != VALUE_REF) return false;
  if (slot == 0) return false;  // 0 would otherwise name the object with index 0
  return Exists(slot);
}

// A top's spin as the result reads it: 0 for an empty slot or a top that is gone.
inline Value SlotSpin(const Value& slot) { return Holds(slot) ? Value(var::spinSpeed.of(slot)) : Value(0); }

// The top slots of comp that are read: its 99 entries, fewer when something
// wrote a shorter array (never an element past its end).
inline int32_t Slots(const Value& comp) { return comp.Length() < 99 ? comp.Length() : 99; }
// Whether comp[i] (i below Slots(comp)) is a number equal to 0, an empty slot,
// read where the array holds it: what `comp[i] == 0` gives for a number, without
// copying the entry out. False for anything else (a top's reference), which the
// caller then reads as it reads every entry.
inline bool EmptyNumberSlot(const Value& comp, int32_t i) {
  const RValue& cell = comp.v.pRefArray->items[i];
  return (cell.kind & KIND_MASK) == VALUE_REAL && Number(cell.val) == 0;
}
// comp[0], the main opponent; 0 when comp holds none.
inline Value MainOpponent(const Value& comp) { return Slots(comp) > 0 ? comp[0] : Value(0); }

// Plays a sound: priority 1, offset 0, pitch 1, listener 1.
inline Value Play(int32_t sound, bool loop, const Value& gain) { return audio_play_sound(sound, 1, loop, gain, 0, 1, 1); }

// The grass ambience, which the step then swells and fades.
inline void StartGrassLoop() { audio_play_sound(sndLawnLoop, 5, true, global::Volume_SFX, 0, 1, 1); }

// Creates a panel on the HUD layer at a GUI position.
inline Value Hud(const Value& x, const Value& y, int32_t object) { return instance_create_layer(x, y, "HUD", object); }

// The set-up's placement of hazards and gimmicks around the bowl (bx, by).
void PlaceRing(int32_t object, const Value& bx, const Value& by, const Value& radius, const Value& step);

}  // namespace kvl::match
