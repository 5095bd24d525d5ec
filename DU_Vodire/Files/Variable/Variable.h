// Variables known by id. Scripts never name a variable by text at run time: the
// link step binds every name to an id once, and every read and write indexes by
// id. Ids 0 to the instance built-in count are the instance built-ins, then the
// global built-ins; from 100000 the slot ids of every other name (id - 100000 is
// the position in the slot-name table). One id serves instances, structs and the
// global object. No id above 9999 is a built-in.
//
// Also here: the built-in variable table, the name tables, the global-declaration
// flags and the global block of a game save.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct CInstance;

constexpr int32_t VARIABLE_SLOT_BASE = 100000;
constexpr int32_t VARIABLE_MAX_BUILTIN_ID = 9999;
constexpr int32_t VARIABLE_BUILTIN_CAPACITY = 500;
constexpr int32_t VARIABLE_GLOBAL_FLAG_COUNT = 10000;
constexpr int32_t VARIABLE_NO_INDEX = static_cast<int32_t>(0x80000000u);

// Target designators (what is accessed, not the variable).
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;

// ---------------------------------------------------------------- built-in variables

using TGetVarRoutine = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using TSetVarRoutine = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);
// The typed form of a setter for a plain number (Variable_InstanceRealSetter).
using TSetRealRoutine = void (*)(CInstance* instance, double value);
// The typed form of a global built-in getter of one number per array index.
using TViewNumberRoutine = double (*)(int32_t arrayIndex);

struct BuiltinVariable {
  char* name;
  TGetVarRoutine getter;
  TSetVarRoutine setter;  // null: read-only
  bool settable;
};

extern BuiltinVariable g_BuiltinVariables[VARIABLE_BUILTIN_CAPACITY];
extern int32_t g_BuiltinVariableCount;
extern int32_t g_InstanceBuiltinCount;
// Moves on with every write of the table (its set-up and release, a registration,
// a binding, Variable_SetBuiltinAccessors): what a reader found from the entries
// still holds while the count is the one it found it at. Every writer of an
// entry goes through these functions.
extern uint64_t g_BuiltinTableWrites;

// SEAMS: the registrations of the instance and global built-in variables (their
// own modules); null registers nothing.
extern void (*g_pRegisterInstanceBuiltins)();
extern void (*g_pRegisterGlobalBuiltins)();
// The rollback guard of member writes, installed while rollback multiplayer runs
// (null otherwise): true when the write to a member of the object is refused
// (its script error raised); Variable_SetOnObject then writes nothing and
// returns true.
extern bool (*g_pRollbackWriteGuard)(ZRObjectBase* object, int32_t id, const RValue* value);
// SEAM: the message box of the runner (null: the text goes to the main console).
extern void (*g_pVariableMessageBox)(const char* text);

void Variable_InitBuiltins();
void Variable_RegisterBuiltin(const char* name, TGetVarRoutine getter, TSetVarRoutine setter);
// Gives the registered built-in `name` other accessors, at the same id: the
// libraries above the variables' registration bind the variables whose state
// they keep (input, audio) this way, after the table was registered (a reset of
// the table gives back the registration's own accessors). False, with nothing
// changed, when no built-in has the name.
bool Variable_BindBuiltin(const char* name, TGetVarRoutine getter, TSetVarRoutine setter);
// The same by id (a test standing in for an accessor, then giving back the one
// it had); false, with nothing changed, for an id outside the table.
bool Variable_SetBuiltinAccessors(int32_t id, TGetVarRoutine getter, TSetVarRoutine setter);
int32_t Variable_BuiltinIndex(const char* name);
const char* Variable_BuiltinName(int32_t index);
bool Variable_GetBuiltin(CInstance* self, int32_t id, int32_t arrayIndex, RValue* result);
void Variable_BuiltinFree();

// ---------------------------------------------------------------- name tables

void Variable_InitNameTables(int32_t linkNameCount, int32_t slotCount);
int32_t Variable_GlobalSlotByName(const char* name);
int32_t Variable_FindOrAddSlot(const char* name);
int32_t Variable_FindOrAddId(const char* name);
void Variable_SetSlotName(const char* name, int32_t id);
// The link step's tables after the chunks: the legacy name table made anew with
// `count` empty entries; a compiled variable name bound to its slot id in the
// slot-name table, the legacy table and the name-to-slot map.
void Variable_ResetLegacyNames(int32_t count);
void Variable_BindLinkedName(const char* name, int32_t id);
int32_t Variable_FindSlot(const char* name);
int32_t Variable_FindSlotOrBuiltin(const char* name);
int32_t Variable_SlotByNameFor(const char* name, int32_t lookupKind);
const char* Variable_GetName(int32_t id);
// The number of named variable slots (ids 100,000 on).
int32_t Variable_SlotNameCount();
// The game data's bytecode version (names of older data come from the legacy table).
extern int32_t g_VariableBytecodeVersion;

// ---------------------------------------------------------------- instances

// ---------------------------------------------------------------- reading

// Set when a target named no usable instance.
extern bool g_VariableNoInstance;
// The name messages give to what a target designates: the first instance or
// object a with-block over it visits. An instance gives its object's name, a
// getter and setter pair "accessor", a function object "function", any other
// object its class name (a compiled script's without its "kvl_Script_" head,
// and "struct" for an anonymous struct's). "<unknown_object>" when nothing has
// a name, with g_VariableNoInstance set.
const char* Variable_TargetClassName(CInstance* self, CInstance* other, int32_t target, int32_t id);
// SEAM: the static struct of the code object the interpreter runs (never in
// compiled mode): the start of the chain for objects without a prototype.
extern ZRObjectBase* (*g_pVariableStaticStruct)();

bool Variable_GetFromObject(ZRObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow);
bool Variable_GetByInstanceId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                              bool grow);
bool Variable_GetFirstOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                               bool grow);
bool Variable_GetFromTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow);
bool Variable_GetByTargetId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool forWriting,
                            bool grow);
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* result, bool forWriting, bool grow);
bool Variable_IsGlobalDeclared(int32_t id);

// ---------------------------------------------------------------- writing

// The one write of a member. Off the main thread it is refused (reported,
// nothing written, false).
bool Variable_SetOnObject(ZRObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetByTargetIdChecked(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
// Writes the member cell directly (no built-in setters, no rollback guard, no
// messages); false only for a negative target other than -3.
bool Variable_SetByInstanceId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value);

// ---------------------------------------------------------------- the save block

// The global variable count G (set by the link step or the game data reader).
extern int32_t g_VariableGlobalCount;
extern uint8_t* g_GlobalDeclarationFlags;
extern int32_t g_GlobalDeclarationFlagCount;

// The flags sized to 10000, all 0 (once per game start).
void Variable_Global_Init();
// Writes the global block: G, the values of members 0..G-1, the flag count and
// flags, the member count and each member's id and value.
void Variable_SaveGlobals(ValueBufferIO* buffer);
// Reads the block back. The whole block is read and checked before anything is
// replaced: a global count or member count that differs from the running game's
// raises "Save game format has changed" and returns false with every global and
// flag as it was.
bool Variable_LoadGlobals(ValueBufferIO* buffer);
