// The specials' view of the script table.
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

// Null stands for both a missing script and one without a name.
const char* ScriptName(int32_t index) {
  const CScript* s = Script_Get(index);
  return s != nullptr ? s->m_name : nullptr;
}

CCode* ScriptCode(int32_t index) {
  const CScript* s = Script_Get(index);
  return s != nullptr ? s->GetCode() : nullptr;
}

const char* RecordName(CScript* script) { return script != nullptr ? script->m_name : nullptr; }

// Looks the script up by its compiled function's address. On false neither output is written; on
// true both are, with the constructor flag taken from the code index's top bit: 0x80000005 gives
// true, 5 gives false.
bool ScriptOfFunction(ScriptCompiledFn fn, bool* isConstructor, ZRObjectBase** staticStruct) {
  CScript* s = Script_FindByFunction(reinterpret_cast<const void*>(fn));
  if (s == nullptr) return false;
  *isConstructor = (static_cast<uint32_t>(s->m_codeIndex) & 0x80000000u) != 0;
  // Made on the first lookup and kept in the script record, so later lookups return the same
  // struct.
  if (s->m_staticStruct == nullptr) {
    s->m_staticStruct = Script_NewStaticStruct();
    // A script without a name leaves the class name as Script_NewStaticStruct set it.
    if (s->m_name != nullptr) s->m_staticStruct->m_className = s->m_name;
  }
  *staticStruct = s->m_staticStruct;
  return true;
}

}  // namespace

void Struct_InstallScriptSeams() {
  g_StructScriptSeams.scriptName = ScriptName;
  g_StructScriptSeams.scriptCode = ScriptCode;
  g_StructScriptSeams.scriptRecordName = RecordName;
  g_StructScriptSeams.scriptOfFunction = ScriptOfFunction;
  g_StructScriptSeams.newStaticStruct = Script_NewStaticStruct;
}
