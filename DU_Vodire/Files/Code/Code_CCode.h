// Code objects: one per piece of script code the runner executes (a script, an
// object event, a room's creation code, a global script). In compiled mode, which
// this program always uses, a code object binds a code index to the native
// function at that index of the compiled-script table; otherwise it carries
// bytecode for the interpreter. Code objects sit on one global list and, for room
// and instance creation code, in the code table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct ZRObjectBase;

// The build's one switch between native code and bytecode.
constexpr bool kCodeCompiledMode = true;

// One name the compiled code refers to; its id is filled in at start-up.
struct LinkSymbol {
  const char* name;
  int32_t id;
};

// Script functions: (self, other, result, argument count, argument pointers) -> result.
using CodeScriptFn = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// Event, room-creation and global-script functions: (self, other).
using CodeEventFn = void (*)(CInstance* self, CInstance* other);

// One entry of the compiled-script table (indexed by code index).
struct CompiledScriptEntry {
  const char* name;
  void* function;  // a CodeScriptFn or a CodeEventFn, by the entry's name
  LinkSymbol* symbol;
};

// The compiled-script table the start-up takes from the link table.
extern const CompiledScriptEntry* g_CompiledScripts;
extern int32_t g_CompiledScriptCount;
// The game data's code count (the first growth of the code table sizes it so).
extern int32_t g_GameCodeCount;
// Counts every code object made or destroyed: what was found for a script id
// stays valid while it is unchanged (the interpreter's calls keep their callee).
extern uint64_t g_CodeGeneration;

// Bytecode of one code object.
struct VMBuffer {
  VMBuffer() = default;
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  uint32_t m_size = 0;       // bytecode length in bytes
  uint32_t m_locals = 0;     // locals count of the code entry
  uint32_t m_arguments = 0;  // the code entry's whole 16-bit argument word
  const uint8_t* m_code = nullptr;
  void* m_prepared = nullptr;  // the interpreter's prepared copy (buffer cache)
};

struct CCode {
  CCode(uint32_t index, uint8_t kind);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_next = nullptr;
  uint32_t m_kind = 0;  // 1: code to run
  const char* m_source = nullptr;
  VMBuffer* m_bytecode = nullptr;
  VMBuffer* m_debugInfo = nullptr;
  const char* m_name = nullptr;
  int32_t m_index = 0;
  const CompiledScriptEntry* m_compiled = nullptr;
  uint32_t m_isScript = 0;
  uint32_t m_locals = 0;
  uint32_t m_argumentCount = 0;
  uint32_t m_flags = 0;  // bits 0-2 from the argument word, bit 31 from the index argument
  ZRObjectBase* m_staticStruct = nullptr;
};

// The global code list.
extern CCode* g_CodeListHead;
extern int32_t g_CodeListCount;

// The code table.
struct CodeTable {
  CCode** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern CodeTable g_CodeTable;

int32_t Code_Add(uint32_t index, uint8_t kind);
CCode* Code_GetByIndex(int32_t position);
// Frees the table (and, when asked, deletes the code objects in it).
void Code_ClearTable(bool deleteCodes);

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags);
bool Code_ExecuteReporting(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags);
bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags);

// The interpreter's start-up step.
void VM_Init();

// Bytecode game data read by code construction outside compiled mode.
struct CodeGameData {
  const uint8_t* image = nullptr;       // the loaded game-data file image
  size_t imageSize = 0;
  const uint32_t* codeOffsets = nullptr;  // one per code index, 0 = no entry
  int32_t codeCount = 0;
  bool newFormat = false;
  const uint32_t* textOffsets = nullptr;  // per-code source text table or null
  const uint32_t* debugOffsets = nullptr; // per-code debug blocks or null
};
extern CodeGameData g_CodeGameData;
// Builds the bytecode buffer of code entry i (used outside compiled mode).
void Code_LoadBytecode(CCode* code, int32_t index);
// True when code objects carry bytecode: outside compiled mode, or when the
// program has no compiled scripts and the linked game data has code records.
inline bool Code_BytecodeMode() {
  return !kCodeCompiledMode || (g_CompiledScriptCount == 0 && g_CodeGameData.codeOffsets != nullptr);
}

