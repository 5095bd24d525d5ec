// Linking the compiled scripts. The game's scripts, object events, room creation
// code and global scripts are C++ functions linked into the program. They refer to
// variables, built-ins and scripts through link symbols whose ids are bound here,
// once per run, while the game data loads:
//
//   * the game hands the runner one ScriptLinkTable (Script_GetLinkTable of the
//     game); the order of its compiled-script table defines the code indices, and
//     the data packer writes the same indices into data.win;
//   * before the chunks are read, the game's own variable names get their global
//     slots in list order;
//   * after the chunks, the built-in variable names get their built-in index, the
//     function names their built-in / script / extension id, and every compiled
//     script entry the id of the game data's script of the same name.
//
// A name that does not resolve stops start-up with a clear error: nothing ever
// calls or reads through an id of -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"

class GameData;

constexpr uint32_t kScriptLinkMagic = 56339800u;

// The record the compiled code fills for the runner.
struct ScriptLinkTable {
  const void* embeddedGameData = nullptr;  // null: the runner reads the game data file by name
  uint32_t magic = 0;                      // kScriptLinkMagic; written, not checked
  uint32_t ownVariableCount = 0;           // the game's own names at the head of `variables`
  uint32_t variableTableSize = 0;          // size of the variable-name tables
  uint32_t compiledFunctionCount = 0;      // entries of `compiledScripts` (the game's code count)
  LinkSymbol** variables = nullptr;        // null-terminated: own names, then built-in variable names
  LinkSymbol** functions = nullptr;        // null-terminated: built-ins, extension functions, operators
  const CompiledScriptEntry* compiledScripts = nullptr;  // indexed by code index
  void* stackTraceHead = nullptr;          // the head of the compiled code's stack-trace frames
  void (*bound)() = nullptr;               // called once every id is bound (the end of ScriptLink_BindAfterChunks)
};

// The game's entry that fills the table; returns false (the table is not embedded data).
using ScriptLinkProvider = bool (*)(ScriptLinkTable* table);

// The provider of this program (the game linked into it). Null: no compiled scripts.
void ScriptLink_SetProvider(ScriptLinkProvider provider);
ScriptLinkProvider ScriptLink_GetProvider();

// The table of this run, null before ScriptLink_Load and after ScriptLink_Free.
const ScriptLinkTable* ScriptLink_Table();

// Allocates the table and asks the provider to fill it; publishes the compiled
// script table to the code objects (g_CompiledScripts, g_CompiledScriptCount) and
// takes the compiled function count as the game's code count. False with *error
// when there is no provider or the table is malformed (null names, an entry without
// a symbol or a function, a count that does not match).
bool ScriptLink_Load(std::string* error);

// Binding before the chunks: sizes the variable-name tables and gives each of the
// game's own variable names its global slot, in list order.
void ScriptLink_BindVariablesBeforeChunks();

// Binding after the chunks: built-in variable names, function names and the ids of
// the compiled script entries. False with *error naming the first name that does
// not resolve ("Unable to find function %s", "Unable to find variable %s").
bool ScriptLink_BindAfterChunks(std::string* error);

// The reader of the game data's function list ("FUNC"): every name must resolve
// (Function_Find); the occurrences in the bytecode are patched with the ids. False
// with *error "Error on load\nUnable to find function %s\n" otherwise.
bool FUNC_Load(GameData& data, std::string* error);

// Forgets the table (end of a run; the next run links again).
void ScriptLink_Free();

// Parts of a compiled function's name: "kvl_Object_<object>_<Event>_<n>" gives the
// object, event type and number (false for other names); "kvl_RoomCC_<room>_Create"
// gives the room's name; "kvl_RoomCC_<room>_<n>_Create" (the creation code of a
// placed instance) gives the room's name and the instance's number. A name of the
// second form also parses as the first: a room whose whole name is "<room>_<n>"
// decides (see ScriptLink_IsInstanceCreation).
bool ScriptLink_ParseObjectEvent(const char* name, std::string* object, int32_t* eventType, int32_t* eventNumber);
bool ScriptLink_ParseRoomCreation(const char* name, std::string* room);
bool ScriptLink_ParseInstanceCreation(const char* name, std::string* room, int32_t* number);

// The rooms of the game data as the linker sees them: each room's name and the
// code index of every placed instance's creation code (-1 entries are skipped).
struct ScriptLinkRoom {
  std::string name;
  std::vector<int32_t> instanceCodes;
};

// True when `name` is the creation code of a placed instance of one of `rooms`
// (the instance form, and no room carries the whole "<room>_<n>" name); *room
// and *number are then set.
bool ScriptLink_IsInstanceCreation(const char* name, const std::vector<ScriptLinkRoom>& rooms, std::string* room,
                                   int32_t* number);

// Binding after the rooms were read: every compiled function of the instance form
// belongs to a placed instance of its room, whose creation code is that
// function's code index (the data file refers to the code by index; the name
// says whose it is). False with *error naming the first function no placed
// instance of its room refers to ("Error on load\nUnable to find the placed
// instance of %s\n"). Nothing to do without a link table.
bool ScriptLink_BindInstanceCreationCode(const std::vector<ScriptLinkRoom>& rooms, std::string* error);
// The event type of an event's name in compiled function names ("Create" 0,
// "Step" 3, "Other" 7, "Draw" 8, "PreCreate" 14...), -1 when unknown.
int32_t ScriptLink_EventTypeByName(const std::string& name);
