// A tiny game linked into a test copy of the program (spd_cc_runner): one object
// whose events and the instances' and room's creation code each log a line, so
// the tests see in which order a room start runs them.
#include <cstdio>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

LinkSymbol f_show{"show_debug_message", -1};
LinkSymbol* g_Functions[] = {&f_show, nullptr};
LinkSymbol* g_Variables[] = {nullptr};

// "cc: <what> <instance id>", or without the id where self is no instance.
void Log(CInstance* self, const char* what, bool instance = true) {
  char text[128];
  if (instance) std::snprintf(text, sizeof text, "cc: %s %d", what, self->m_id);
  else std::snprintf(text, sizeof text, "cc: %s", what);
  RValue arg, result;
  RValue_SetUndefined(&arg);  // the copy releases what the value held first
  RValue_SetStringCopy(&arg, text);
  RValue_SetUndefined(&result);
  RValue* args[1] = {&arg};
  ZRKVL_CallBuiltin(self, self, &result, 1, f_show.id, args);
  RValue_Free(&result);
  RValue_Free(&arg);
}

}  // namespace

void kvl_Object_oProbe_PreCreate_0(CInstance* self, CInstance*) { Log(self, "pre-create event"); }
void kvl_Object_oProbe_Create_0(CInstance* self, CInstance*) { Log(self, "create event"); }
void kvl_RoomCC_rmOne_0_Create(CInstance* self, CInstance*) { Log(self, "creation code 0 of"); }
void kvl_RoomCC_rmOne_1_Create(CInstance* self, CInstance*) { Log(self, "creation code 1 of"); }
void kvl_Object_oProbe_Other_2(CInstance* self, CInstance*) { Log(self, "game start event"); }
void kvl_RoomCC_rmOne_Create(CInstance* self, CInstance*) { Log(self, "room creation code", false); }
void kvl_Object_oProbe_Other_4(CInstance* self, CInstance*) { Log(self, "room start event"); }
void kvl_RoomCC_rmTwo_5_Create(CInstance* self, CInstance*) { Log(self, "creation code of rmTwo_5", false); }

namespace {

#define CC_FUNCTION(symbol) LinkSymbol sym_##symbol{#symbol, -1};
#include "tests/game/ccgame/cc_game.inc"
#undef CC_FUNCTION

const CompiledScriptEntry g_Compiled[] = {
#define CC_FUNCTION(symbol) {#symbol, reinterpret_cast<void*>(&symbol), &sym_##symbol},
#include "tests/game/ccgame/cc_game.inc"
#undef CC_FUNCTION
};

}  // namespace

bool Script_GetLinkTable(ScriptLinkTable* table) {
  *table = ScriptLinkTable();
  table->magic = kScriptLinkMagic;
  table->compiledFunctionCount = sizeof g_Compiled / sizeof g_Compiled[0];
  table->variables = g_Variables;
  table->functions = g_Functions;
  table->compiledScripts = g_Compiled;
  return false;
}
