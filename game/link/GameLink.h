// The game's link table: the compiled functions (compiled.inc), the built-in
// functions and variables they use (functions.inc, variables.inc), the resources
// the code refers to by index (resources.inc) and the localisation keys it asks
// for (localisation_keys.inc). The runner binds the table at start-up; the data
// generator (tools/gamegen) writes data.win from the same table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Script/Script_Link.h"

class CInstance;
struct RValue;

// The compiled functions, declared from compiled.inc.
#define GAME_SCRIPT(symbol) RValue& symbol(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
#define GAME_CONSTRUCTOR(symbol) RValue& symbol(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
#define GAME_EVENT(symbol) void symbol(CInstance* self, CInstance* other);
#include "game/link/compiled.inc"
#undef GAME_SCRIPT
#undef GAME_CONSTRUCTOR
#undef GAME_EVENT

// Link symbols of the built-ins and variables: kvlf_<identifier>, kvlv_<identifier>.
#define GAME_FUNCTION(identifier, name) extern LinkSymbol kvlf_##identifier;
#include "game/link/functions.inc"
#undef GAME_FUNCTION
#define GAME_VARIABLE(identifier, name) extern LinkSymbol kvlv_##identifier;
#define GAME_BUILTIN_VARIABLE(identifier, name) extern LinkSymbol kvlv_##identifier;
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE

// Called by the runner once the table's ids are bound (game/link/Kvl.cpp).
void kvl_LinkBound();

// Fills the runner's table (the program's provider). Returns false: the table
// is not embedded game data.
bool Script_GetLinkTable(ScriptLinkTable* table);

// A resource the code refers to by index; name "" accepts any name.
struct GameResourceRef {
  const char* kind;  // "room", "object", "sprite", "sound", "font", "shader", "audio-group", "script"
  int32_t index;
  const char* name;
};
const GameResourceRef* Game_RequiredResources(size_t* count);

// The compiled scripts that are constructors (the data file marks their scripts).
const char* const* Game_Constructors(size_t* count);

// The localisation keys the code uses.
const char* const* Game_LocalisationKeys(size_t* count);
