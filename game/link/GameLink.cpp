// The game's link table (see GameLink.h).
#include "game/link/GameLink.h"

// Builds the link table by expanding the same .inc lists several times, each time with the macros
// defined differently: first to define the symbols, then to collect their addresses or names into
// arrays. Symbols start with id -1 and receive their real ids when the runner binds the table.
// Each array ends with a null entry that the counts leave out.
#define GAME_FUNCTION(identifier, name) LinkSymbol kvlf_##identifier{name, -1};
#include "game/link/functions.inc"
#undef GAME_FUNCTION
#define GAME_VARIABLE(identifier, name) LinkSymbol kvlv_##identifier{name, -1};
#define GAME_BUILTIN_VARIABLE(identifier, name) LinkSymbol kvlv_##identifier{name, -1};
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE

namespace {

// The symbols of the compiled functions; the runner gives each the id of the
// game data's script of the same name.
#define GAME_SCRIPT(symbol) LinkSymbol sym_##symbol{#symbol, -1};
// Scripts, constructors and events get identical symbols; the kind matters only for the
// constructor list below.
#define GAME_CONSTRUCTOR(symbol) LinkSymbol sym_##symbol{#symbol, -1};
#define GAME_EVENT(symbol) LinkSymbol sym_##symbol{#symbol, -1};
#include "game/link/compiled.inc"
#undef GAME_SCRIPT
#undef GAME_CONSTRUCTOR
#undef GAME_EVENT

// Indexed by code index; the last entry only ends the list.
const CompiledScriptEntry g_Compiled[] = {
#define GAME_SCRIPT(symbol) {#symbol, reinterpret_cast<void*>(&symbol), &sym_##symbol},
#define GAME_CONSTRUCTOR(symbol) {#symbol, reinterpret_cast<void*>(&symbol), &sym_##symbol},
#define GAME_EVENT(symbol) {#symbol, reinterpret_cast<void*>(&symbol), &sym_##symbol},
#include "game/link/compiled.inc"
#undef GAME_SCRIPT
#undef GAME_CONSTRUCTOR
#undef GAME_EVENT
    {nullptr, nullptr, nullptr}};

const char* const g_Constructors[] = {
#define GAME_SCRIPT(symbol)
#define GAME_CONSTRUCTOR(symbol) #symbol,
#define GAME_EVENT(symbol)
#include "game/link/compiled.inc"
#undef GAME_SCRIPT
#undef GAME_CONSTRUCTOR
#undef GAME_EVENT
    nullptr};
// Subtracts the end entry, so two compiled functions make an array of three and a count of 2.
constexpr uint32_t kCompiledCount = sizeof g_Compiled / sizeof g_Compiled[0] - 1;

// Own variable names first, then the built-in ones.
#define GAME_VARIABLE(identifier, name) +1
#define GAME_BUILTIN_VARIABLE(identifier, name)
// Each own variable expands to +1 and each built-in to nothing: three own variables give 0 +1 +1
// +1 = 3.
constexpr uint32_t kOwnVariables = 0
#include "game/link/variables.inc"
    ;
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE

// The list is expanded twice so that own variables fill the indexes below kOwnVariables, however
// the two kinds are mixed in variables.inc.
LinkSymbol* g_Variables[] = {
#define GAME_VARIABLE(identifier, name) &kvlv_##identifier,
#define GAME_BUILTIN_VARIABLE(identifier, name)
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE
#define GAME_VARIABLE(identifier, name)
#define GAME_BUILTIN_VARIABLE(identifier, name) &kvlv_##identifier,
#include "game/link/variables.inc"
#undef GAME_VARIABLE
#undef GAME_BUILTIN_VARIABLE
    nullptr};

// No function count goes into the table, so the closing null is what marks the end.
LinkSymbol* g_Functions[] = {
#define GAME_FUNCTION(identifier, name) &kvlf_##identifier,
#include "game/link/functions.inc"
#undef GAME_FUNCTION
    nullptr};

// The kind is written bare and turned into text. A resource's name is already a string, while an
// asset's is a bare identifier.
const GameResourceRef g_Resources[] = {
#define GAME_RESOURCE(kind, index, name) {#kind, index, name},
#include "game/link/resources.inc"
#undef GAME_RESOURCE
#define GAME_ASSET(kind, index, name) {#kind, index, #name},
#include "game/link/assets.inc"
#undef GAME_ASSET
    {nullptr, 0, nullptr}};

const char* const g_LocKeys[] = {
#define GAME_LOC_KEY(key) key,
#include "game/link/localisation_keys.inc"
#undef GAME_LOC_KEY
    nullptr};

}  // namespace

bool Script_GetLinkTable(ScriptLinkTable* table) {
  *table = ScriptLinkTable();
  table->magic = kScriptLinkMagic;
  table->ownVariableCount = kOwnVariables;
  table->variableTableSize = kOwnVariables;
  table->compiledFunctionCount = kCompiledCount;
  table->variables = g_Variables;
  table->functions = g_Functions;
  table->compiledScripts = g_Compiled;
  // Must run after the ids are bound, because it looks up built-ins by those ids.
  table->bound = &kvl_LinkBound;
  return false;
}

const GameResourceRef* Game_RequiredResources(size_t* count) {
  *count = sizeof g_Resources / sizeof g_Resources[0] - 1;
  // The array is static, so the caller must not free it.
  return g_Resources;
}

const char* const* Game_Constructors(size_t* count) {
  *count = sizeof g_Constructors / sizeof g_Constructors[0] - 1;
  return g_Constructors;
}

const char* const* Game_LocalisationKeys(size_t* count) {
  *count = sizeof g_LocKeys / sizeof g_LocKeys[0] - 1;
  return g_LocKeys;
}
