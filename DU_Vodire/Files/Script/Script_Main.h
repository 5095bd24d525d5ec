// Scripts: the game data's script table ("SCPT"), the scripts' compiled entries,
// the lookups by name, index, native function and code index, the "[[Method]]"
// prototype, the global scripts that run once when the game starts, and
// Script_CallById, through which engine code calls a built-in or a script by id.
//
// Scripts are known to other code by the id 100000 + their index.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Platform/RValue.h"

class GameData;
struct GameDataScript;
struct CInstance;
struct ZRObjectBase;
struct RefCountedArray;

struct CScript {
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  CCode* GetCode() const { return m_code; }

  CCode* m_code = nullptr;                         // null in compiled mode
  const CompiledScriptEntry* m_compiled = nullptr;  // set by preparation
  ZRObjectBase* m_staticStruct = nullptr;
  int32_t m_codeIndex = 0;                         // bit 31 marks a constructor
  const char* m_name = nullptr;                    // points into the game data image
  int32_t m_reserved = 0;
};

// What the scripts need to know of run control: whether the end of the game has
// been requested (room code -100), which stops the running of the global scripts.
extern bool (*g_pScriptGameEndRequested)();

// Table lifecycle (inside the game-data load and at game end).
void Script_Init();
// Reads the scripts the game data reader found in "SCPT".
bool Script_Load(const GameData& data);
// The same from script records (offset 0 leaves the index empty).
bool Script_LoadEntries(const std::vector<GameDataScript>& entries);
// Prepares every script (compiled entry = entry (code index & 0x7FFFFFFF) of the
// compiled-script table), makes the method prototype and runs the global scripts
// (code indices of `globalScripts`) with the global object as self and other.
bool Script_Prepare(const std::vector<uint32_t>& globalScripts);
void Script_Free();

// Lookups.
CScript* Script_Get(int32_t index);
bool Script_Exists(int32_t indexOrId);
int32_t Script_Count();
void Script_GetIds(std::vector<int32_t>* ids);
int32_t Script_IndexByName(const char* name);
int32_t Script_Find(const char* name);
const char* Script_GetName(int32_t id);
CScript* Script_FindByFunction(const void* function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
int32_t Script_GlobalScriptCount();

// The "[[Method]]" prototype (made by Script_Prepare) and new static structs.
ZRObjectBase* Script_MethodPrototype();
ZRObjectBase* Script_NewStaticStruct();
// The native toString of method values: "function" and, when the method has a
// name, a blank and the name.
// (Named apart from the core library's Method_ToString, which the program also links.)
void Script_MethodToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Calls a built-in (id below 100000) or a script (100000 + index) by id. False
// for an id that names nothing. The caller's argument values are not released.
bool Script_CallById(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args);
bool Script_CallByIdArray(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                          RefCountedArray* array);
