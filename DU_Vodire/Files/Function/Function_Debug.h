// Debug output, collector control and game speed: show_debug_message and
// show_debug_message_ext (to the output console), the debug overlay's switches,
// debug_event's commands, the gc_ built-ins over the collector's settings and
// statistics, and game_set_speed / game_get_speed over the game clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// The shared output step of the message built-ins: the value's text, in pieces
// of 1023 bytes when longer than 1024, then a new line.
void Debug_OutputValue(const RValue* value);

// What the debug overlay shows, as show_debug_overlay and show_debug_log leave it
// for the overlay to read when it draws: the window flags (bit 30 the overlay,
// bit 1 the overview window, bit 2 the log window), the minimised flags (bit 1 the
// overview window, bit 30 set with it), the scale (0.5 to 4) and the alpha (0 to 1).
struct DebugOverlayState {
  uint32_t windowFlags = 0;
  uint32_t minimisedFlags = 0;
  float scale = 1.0f;
  float alpha = 0.8f;
};
extern DebugOverlayState g_DebugOverlay;
constexpr uint32_t kDebugOverlayVisible = 1u << 30;
constexpr uint32_t kDebugOverlayOverview = 1u << 1;
constexpr uint32_t kDebugOverlayLog = 1u << 2;

extern const CoreLibEntry g_DebugEntries[];
extern const size_t g_DebugEntryCount;

// Where debug_event "ResourceCounts" counts the tables of the subsystems above the
// core library; the program sets what it links (a null source counts 0, its
// largest index -1 and its size 0). Table sources give the live count and write
// the largest index in use (-1 when empty) and the table's slot count.
using ResourceTableCount = int32_t (*)(int32_t* maxIndex, int32_t* allocated);
using ResourceCount = int32_t (*)();
struct ResourceCountSources {
  ResourceTableCount mpGrids = nullptr, buffers = nullptr, audioEmitters = nullptr, particleSystems = nullptr,
                     particleTypes = nullptr;
  ResourceCount surfaces = nullptr, particleEmitters = nullptr, timeSources = nullptr, sprites = nullptr,
                paths = nullptr, fonts = nullptr, rooms = nullptr, timelines = nullptr;
};
extern ResourceCountSources g_ResourceCountSources;
