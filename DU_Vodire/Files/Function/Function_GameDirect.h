// Typed entries of the game family that compiled scripts call without going
// through the built-in table.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

// instance_destroy ([target [, run events]]): the target read as an int32, the flag as a bool.
void Direct_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args);
// instance_exists (target) as a count: -2 other live, -1 self live (1 or 0),
// otherwise the number of instances the target names (non-zero: it exists).
int32_t Direct_instance_exists(CInstance* self, CInstance* other, int32_t target);
void Direct_game_end(int argc, RValue* args);
void Direct_game_restart();
void Direct_room_goto_next();
