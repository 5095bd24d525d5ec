// What the modifier screen's objects share: the definitions' set-up, the
// cursor's click and the draw constants of the switches and cards.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::progression {

// The switch arrays' length (modifier numbers and episode indices index them).
inline constexpr int kSwitches = 99;

// Colours (red in the low byte).
inline constexpr int kWhite = 16777215;
inline constexpr int kRed = 4342492;
inline constexpr int kInk = 3421740;
inline constexpr int kDarkGrey = 4210752;

// Drawn after the episode cards (depth -9999), which set the switches'
// episode highlight during their own Draw GUI; the hovered switch on top.
// Within the range of layer depths the room draw keeps (an instance moved far
// past it is not drawn at all).
inline constexpr int kSwitchDepth = -10000;
inline constexpr int kSwitchDepthHovered = -10001;

// A modifier definition's Create: its constants, the switch base's set-up, then
// its name and description when the meta level allows it (a locked one keeps
// the locked text). icon: the modifier's icon sprite.
void DefineModifier(int uNum, int unlockLevel, int icon, const char* nameKey);

// The left mouse button or the pad's first face button let go this step.
bool ClickReleased();

// Sets every modifier switch off.
void ClearSwitches();

// True (once) when the instance's caption txt must be made again: at its first
// drawing and after a change of the language or of `key` (a number the caption
// shows). The captions are kept so that the drawing makes no text per frame.
bool CaptionStale(const Value& key = Value(0));

}  // namespace kvl::progression
