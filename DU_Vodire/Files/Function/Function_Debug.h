// Debug output, collector control and game speed: show_debug_message and
// show_debug_message_ext (to the output console), the gc_ built-ins over the
// collector's settings and statistics, and game_set_speed / game_get_speed over
// the game clock.
#pragma once

#include <cstddef>

#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// The shared output step of the message built-ins: the value's text, in pieces
// of 1023 bytes when longer than 1024, then a new line.
void Debug_OutputValue(const RValue* value);

extern const CoreLibEntry g_DebugEntries[];
extern const size_t g_DebugEntryCount;
