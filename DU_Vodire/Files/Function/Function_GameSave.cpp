// game_load, game_save, game_save_buffer, game_load_buffer: each reads its
// argument and calls the game save (DU_Vodire/Files/Run/GameSave.h).
#include "DU_Vodire/Files/Function/Function_GameSave.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// A buffer given as a reference or as its number (no range check: an id that
// names no buffer is each built-in's own case).
int32_t BufferId(const RValue& v) {
  if (RValue_Kind(v) == VALUE_REF) return static_cast<int32_t>(v.v64 & 0xFFFFFFFF);
  return static_cast<int32_t>(RValue_ToReal(&v));
}

void F_GameLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Game_QueueLoadFile(ZRGetString(args, 0));
}
void F_GameSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Game_SaveToFile(ZRGetString(args, 0));
}
void F_GameSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Game_SaveToBuffer(BufferId(args[0]));
}
void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Game_QueueLoadBuffer(BufferId(args[0]));
}

}  // namespace

void Function_GameSave_Register() {
  Function_Add("game_load", F_GameLoad, 1, false);
  Function_Add("game_save", F_GameSave, 1, false);
  Function_Add("game_save_buffer", F_GameSaveBuffer, 1, false);
  Function_Add("game_load_buffer", F_GameLoadBuffer, 1, false);
}

void Function_Game_Register() {
  Function_Game_RegisterFirst();
  Function_GameSave_Register();
  Function_Game_RegisterLast();
}
