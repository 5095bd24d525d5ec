// The settings of the sprites' collision masks that the collision code reads:
// the compatibility mode (a game option) and the per-frame mask bits. They are
// defined with the masks (Sprite_Mask.cpp).
#pragma once

#include <cstdint>

// Collision compatibility mode (a game option): inclusive right and bottom box
// edges, integer boxes and positions, the compatibility per-pixel tests.
extern bool g_CollisionCompatibility;

// The collision mask of a sprite frame: one bit a pixel over the sprite's
// bounding box, rows of ((right - left + 1) + 7) / 8 bytes, most significant bit
// first; null when the sprite has no masks. Sprite_InstallHooks points it at the
// sprite table; until then it stays null (no precise masks) or a test fixture
// fills it.
extern const uint8_t* (*g_CollisionMaskData)(int32_t sprite, int32_t frame);
