// libFuzzer target of the interpreter: a short code record is checked and, when
// it is accepted, run. Byte 0 holds the argument count (bits 0-1), whether
// script errors are suppressed (bit 2) and the locals count (bits 4-7); byte 1
// the entry offset in words; the rest is the bytecode. A refused record must be
// refused cleanly; an accepted one must run to its end, to a script error or
// to the branch budget, never outside the record or its stack. The record is
// also script 100000 (its first script), so that it can call itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"


// Full stacks of allocations in leak reports.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=16"; }

namespace {

void F_Echo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) RValue_Copy(&result, &args[0]);
}

void Start() {
  GC_SetThreadedSweep(false);
  Variable_InitBuiltins();
  Variable_InitNameTables(0, 0);
  Object_CreateGlobals(0);
  // The global struct is a root of the collector, as in the runner.
  GC_Init();
  GC_RememberGlobalStruct(g_GlobalStruct);
  Function_AddSpecials();
  Function_Add("echo", F_Echo, -1, false);
  Script_Init();
  GameDataScript self;
  self.offset = 1;
  self.name = "fuzz";
  Script_LoadEntries({self});
  std::atexit([] { Script_Free(); });
  VM_SetStrings({"", "text", "12.5", "true"});
  VM_Startup();
  g_VMBranchLimit = 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  if (size < 2 || size > 4096 + 2) return 0;
  const uint32_t length = static_cast<uint32_t>((size - 2) & ~size_t{3});
  if (length == 0) return 0;
  const int32_t argc = data[0] & 3;
  const bool suppressed = (data[0] & 4) != 0;
  const uint32_t start = static_cast<uint32_t>(data[1]) * 4;

  // The record is its own block, so that a read past it is a sanitizer report.
  uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(length));
  std::memcpy(block, data + 2, length);
  std::string why;
  BytecodeCheck check;
  if (!Bytecode_Check(block, length, {start}, Bytecode_CurrentEnvironment(), &check, &why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    MM_FREE(block);
    return 0;
  }
  CCode code(0, 0);
  code.m_name = "fuzz";
  auto* buffer = new VMBuffer;
  buffer->m_code = block;
  buffer->m_size = length;
  code.m_bytecode = buffer;
  code.m_isScript = start;
  code.m_locals = data[0] >> 4;
  code.m_argumentCount = static_cast<uint32_t>(argc);

  RValue args[3];
  RValue_FromReal(&args[0], 3.0);
  RValue_SetNewString(&args[1], "arg");
  RValue_SetUndefined(&args[2]);
  for (RValue& a : args) a.flags = 0;
  RValue result;
  RValue_SetUndefined(&result);
  g_ErrorsSuppressed = suppressed;
  g_VMBranchCount = 0;
  CScript* script = Script_Get(0);
  script->m_code = &code;
  try {
    VM_ExecCode(&code, reinterpret_cast<CInstance*>(g_GlobalStruct), reinterpret_cast<CInstance*>(g_GlobalStruct),
                &result, nullptr, argc, args);
  } catch (const ZRKVLException&) {
  }
  script->m_code = nullptr;  // this input's code object
  g_ErrorsSuppressed = false;
  g_ErrorSeen = false;
  RValue_Free(&result);
  for (RValue& a : args) RValue_Free(&a);
  RValue_Free(&g_ScriptPendingException);
  RValue_SetUndefined(&g_ScriptPendingException);
  g_ScriptExceptionPending = false;
  if (g_VMCurrentContext != nullptr || g_VMRunDepth != 0) std::abort();
  static int runs = 0;
  if (++runs % 256 == 0) GC_CollectAll();
  return 0;
}
