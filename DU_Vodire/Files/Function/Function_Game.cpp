// The game family of built-ins: instances, rooms and the game. Each reads its
// arguments, calls the world and writes the result.
#include <unistd.h>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_WorldWalk.h"
#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"
#include "DU_Vodire/Files/Function/Function_Path.h"
#include "DU_Vodire/Files/Function/Function_GameCollision.h"
#include "DU_Vodire/Files/Function/Function_GameDirect.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// Turns script calls into calls on the world and the run control, with script values unpacked on
// the way in and a result written on the way out. The registered handlers share one signature, and
// Function_Game_RegisterFirst and Function_Game_RegisterLast put them in the built-in table under
// their script names. ArgInt reduces a number, a reference or an object to one integer target, so
// the world calls see a plain id or index. Where a lookup or a creation can fail, the handler
// writes its fallback result first and replaces it on success. The Direct_ functions reach the
// same world calls without a result slot or the table.
int32_t ArgInt(const RValue& v) {
  if (v.kind == VALUE_REF) return static_cast<int32_t>(v.v64 & 0xFFFFFFFF);
  if (v.kind == VALUE_OBJECT) {
    CInstance* i = Instance_Of(v.pObj);
    // An object that is not an instance becomes -5, so it stays distinct from the -1, -2 and -4
    // that have meanings elsewhere here.
    return i != nullptr ? i->m_id : -5;
  }
  return static_cast<int32_t>(RValue_ToReal(&v));
}

// The type sits in the high 32 bits and the id in the low 32. The cast to uint32_t matters for
// negative ids: without it -1 would sign-extend and overwrite the type with ones. ArgInt takes the
// low half back out, so -1 survives the round trip.
void SetInstanceRef(RValue& result, int32_t id) {
  result.v64 = (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(id);
  result.flags = 0;
  result.kind = VALUE_REF;
}

void SetNoone(RValue& result) { RValue_FromReal(&result, -4); }

// Counts matches while the world walks the target and stops at the one numbered n, from zero. With
// n = 2 the first two matches are passed over and the third gives the result. A negative n, or one
// not below the number of matches, never equals k, so noone stays.
void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  SetNoone(result);
  const int32_t n = ArgInt(args[1]);
  int32_t k = 0;
  World_WalkTarget(ArgInt(args[0]), self, other, [&](CInstance* i) {
    if (k++ != n) return true;
    SetInstanceRef(result, i->m_id);
    return false;
  });
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_FromBool(&result, Instance_Exists(self, other, ArgInt(args[0])) ? 1 : 0);
}

void F_InstanceNumber(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_FromReal(&result, Instance_Number(ArgInt(args[0])));
}

// The optional 5th argument of the creators: a struct of preset members.
bool PresetArg(int argc, RValue* args, ZRObjectBase** preset) {
  *preset = nullptr;
  // Leaving the argument out counts as success with a null preset. The false return is kept for a
  // wrong argument, after which the creators must stop without making anything.
  if (argc < 5) return true;
  // Instances are objects too, so the kind test alone would let one through as a preset; the
  // object kind has to be checked as well, and the null test must come before it.
  if (args[4].kind != VALUE_OBJECT || args[4].pObj == nullptr || args[4].pObj->m_objectKind == OBJECT_KIND_INSTANCE) {
    ZRError("argument 5 needs to be a struct");
    return false;
  }
  *preset = args[4].pObj;
  return true;
}

float ArgFloat(const RValue& v) { return static_cast<float>(RValue_ToReal(&v)); }

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The fallback is a reference holding -1, not a plain number. It is what the script gets on a
  // wrong argument count, a bad preset or a failed creation. instance_create_layer does the same
  // with -4.
  SetInstanceRef(result, -1);
  if (argc < 4) {
    ZRError("instance_create_depth() - wrong number of arguments");
    return;
  }
  ZRObjectBase* preset = nullptr;
  if (!PresetArg(argc, args, &preset)) return;
  CInstance* i = Instance_CreateDepth(ArgInt(args[3]), ArgFloat(args[0]), ArgFloat(args[1]), ArgInt(args[2]), preset);
  if (i != nullptr) SetInstanceRef(result, i->m_id);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetInstanceRef(result, -4);
  if (argc < 4) {
    ZRError("instance_create_layer() - wrong number of arguments");
    return;
  }
  ZRObjectBase* preset = nullptr;
  if (!PresetArg(argc, args, &preset)) return;
  CRoom* room = World_CurrentRoom();
  // Layers are looked up in the current room, so without one there is nothing to search and the -4
  // reference is returned without a message.
  if (room == nullptr) return;
  CLayer* layer = nullptr;
  // A string is taken as a layer name, everything else as a layer id. The two misses are reported
  // differently: an unknown name raises an error, while an unknown id just writes a console line.
  // Both leave the -4 reference as the result.
  if (RValue_Kind(args[2]) == VALUE_STRING) {
    const char* name = RValue_StringText(&args[2]);
    layer = Layer_FindByName(room, name != nullptr ? name : "");
    if (layer == nullptr) {
      ZRError("instance_create_layer :: specified layer \"%s\" does not exist", name != nullptr ? name : "");
      return;
    }
  } else {
    layer = Layer_FindById(room, ArgInt(args[2]));
    if (layer == nullptr) {
      g_ReleaseConsole->Output("Specified layer does not exist\n");
      return;
    }
  }
  CInstance* i = Instance_CreateOnLayer(ArgInt(args[3]), ArgFloat(args[0]), ArgFloat(args[1]), layer, preset);
  if (i != nullptr) SetInstanceRef(result, i->m_id);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // The fallback is the real number -1, while a successful copy gives an instance reference.
  RValue_FromReal(&result, -1);
  if (World_CurrentRoom() == nullptr) return;
  CInstance* source = Instance_Of(self);
  if (source == nullptr) {
    ZRError("instance_copy : source is not an instance");
    return;
  }
  // Flags in the handlers are read as "above 0.5": 1 is true, while 0, 0.5 and negative numbers
  // are false.
  CInstance* i = Instance_Copy(source, RValue_ToReal(&args[0]) > 0.5);
  if (i != nullptr) SetInstanceRef(result, i->m_id);
}

void F_ActivateRegion(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Instance_ActivateRegion(ArgFloat(args[0]), ArgFloat(args[1]), ArgFloat(args[2]), ArgFloat(args[3]),
                          RValue_ToReal(&args[4]) > 0.5);
}

void F_DeactivateRegion(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Instance_DeactivateRegion(Instance_Of(self), ArgFloat(args[0]), ArgFloat(args[1]), ArgFloat(args[2]),
                            ArgFloat(args[3]), RValue_ToReal(&args[4]) > 0.5, RValue_ToReal(&args[5]) > 0.5);
}

void F_InstanceChange(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  // This test has to come first, since the next check calls HasFlag on self, which needs a real
  // instance behind the pointer.
  if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
    ZRError("not an instance");
    return;
  }
  // The lock refuses the change just for instances carrying the managed flag, and just while its
  // depth is above zero. Other instances can change at any time.
  if (self->HasFlag(INSTANCE_FLAG_MANAGED) && g_ManagedChangeLock.depth > 0) {
    ZRError("Unable to change managed object: %s",
            g_ManagedChangeLock.reason != nullptr ? g_ManagedChangeLock.reason : "");
    return;
  }
  Instance_Change(self, ArgInt(args[0]), RValue_ToReal(&args[1]) > 0.5);
}

void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue_SetUndefined(&result);
  // Reads args[1] only when it was passed. With one argument the short circuit leaves events on,
  // so instance_destroy(id) runs them by default.
  const bool events = argc < 2 || RValue_ToReal(&args[1]) > 0.5;
  // Without arguments the caller itself is destroyed, with events. A caller that is not an
  // instance makes this a no-op.
  if (argc == 0) {
    CInstance* i = Instance_Of(self);
    if (i != nullptr) Instance_Destroy(i, true);
    return;
  }
  Instance_DestroyTarget(self, other, ArgInt(args[0]), events);
}

// Steps through the room's active list from its head, so the cost grows with n, and a script loop
// over all indices takes quadratic time. The id comes back as a plain real, unlike the reference
// instance_find gives. A negative n, one past the end, or no current room gives -4.
void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_FromReal(&result, -4);
  const int32_t n = ArgInt(args[0]);
  int32_t k = 0;
  if (CRoom* room = World_CurrentRoom())
    for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
      if (k++ == n) {
        RValue_FromReal(&result, i->m_id);
        return;
      }
}

void F_DeactivateAll(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Instance_DeactivateAll(self, RValue_ToReal(&args[0]) > 0.5);
}
void F_DeactivateObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_SetUndefined(&result);
  Instance_DeactivateObject(self, other, ArgInt(args[0]));
}
void F_ActivateAll(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  Instance_ActivateAll();
}
void F_ActivateObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_SetUndefined(&result);
  Instance_ActivateObject(self, other, ArgInt(args[0]));
}

void F_RoomGoto(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  Run_RoomGoto(ArgInt(args[0]));
}
void F_RoomGotoNext(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  Run_RoomGotoNext();
}
void F_RoomGotoPrevious(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  Run_RoomGotoPrevious();
}
void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_FromReal(&result, Run_RoomNext(ArgInt(args[0])));
}
void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_FromReal(&result, Run_RoomPrevious(ArgInt(args[0])));
}
void F_RoomRestart(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  // A restart is a goto to the room already current, and does nothing before there is one.
  if (g_RunState.hasCurrentRoom) Run_RoomGoto(g_RunState.currentRoom);
}
void F_GameEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetUndefined(&result);
  // The first value says whether an exit code was passed at all, so game_end() and game_end(0)
  // reach the run control as different requests even though both carry 0.
  Run_GameEnd(argc > 0, argc > 0 ? ArgInt(args[0]) : 0);
}
void F_GameRestart(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  Run_GameRestart();
}
// game_change (working directory, launch parameters).
void F_GameChange(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  const char* workingDirectory = ZRGetString(args, 0);
  const char* parameters = ZRGetString(args, 1);
  // The service takes the launch parameters before the working directory, the reverse of the
  // script's order. Where no service is installed the call does nothing.
  if (g_RunServices.gameChange != nullptr) g_RunServices.gameChange("", parameters, workingDirectory);
}
void F_Sleep(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetUndefined(&result);
  const double ms = RValue_ToReal(&args[0]);
  // Milliseconds become microseconds, so 16 sleeps for 16000. The bounds also protect the cast: a
  // negative or NaN value fails the comparison, and anything under one hour stays below 3.6e9,
  // which fits an unsigned 32-bit count. The calling thread is blocked for the whole time.
  if (ms > 0 && ms < 3.6e6) ::usleep(static_cast<useconds_t>(ms * 1000.0));
}

}  // namespace

// Follows instance_destroy, but reads its arguments through RValue_AsInt32 and RValue_AsBool
// instead of ArgInt and the 0.5 threshold. The argc == 0 case has to leave before args[0] is read.
void Direct_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc == 0) {
    CInstance* i = Instance_Of(self);
    if (i != nullptr) Instance_Destroy(i, true);
    return;
  }
  const bool events = argc < 2 || RValue_AsBool(&args[1]);
  Instance_DestroyTarget(self, other, RValue_AsInt32(&args[0]), events);
}

// The answer is a truth value, not strictly 0 or 1. Self and other are tested for being live and
// give 0 or 1, but any other target returns the number of its instances, so three of them give 3.
// Test the result against zero, not against 1.
int32_t Direct_instance_exists(CInstance* self, CInstance* other, int32_t target) {
  if (target == -2 || target == -1) {
    CInstance* i = Instance_Of(target == -2 ? other : self);
    return i != nullptr && Instance_IsLive(i) ? 1 : 0;
  }
  return Instance_Number(target);
}

void Direct_game_end(int argc, RValue* args) { Run_GameEnd(argc > 0, argc > 0 ? RValue_AsInt32(&args[0]) : 0); }
void Direct_game_restart() { Run_GameRestart(); }
void Direct_room_goto_next() { Run_RoomGotoNext(); }

void Function_Game_RegisterFirst() {
  // The game family in its fixed order, up to game_restart (the game save's
  // members follow it). The members of the collision, motion, path,
  // motion-planning and geometry subsystems are added at their places.
  Function_GameMotion_RegisterRandom();
  // The collision members are split over several registration calls because other members stand
  // between their groups. Moving one of these calls shifts the place of everything after it.
  Function_GameCollision_RegisterPlace();
  Function_GameMotion_RegisterMotion();
  Function_Path_RegisterGame();
  Function_MotionPlanning_RegisterGame();
  Function_GameCollision_RegisterQueries();
  // With a fixed count the handler indexes args without looking at argc, so the count must cover
  // the highest index it reads: instance_deactivate_region reads args[5] and is registered with 6.
  Function_Add("instance_find", F_InstanceFind, 2, false);
  Function_Add("instance_exists", F_InstanceExists, 1, false);
  Function_Add("instance_number", F_InstanceNumber, 1, false);
  Function_GameCollision_RegisterPosition();
  Function_GameMotion_RegisterNearest();
  Function_GameCollision_RegisterInstancePlace();
  // A count of -1 goes with handlers that take a varying number of arguments and look at argc
  // themselves.
  Function_Add("instance_create_depth", F_InstanceCreateDepth, -1, false);
  Function_Add("instance_create_layer", F_InstanceCreateLayer, -1, false);
  Function_Add("instance_copy", F_InstanceCopy, 1, false);
  Function_Add("instance_change", F_InstanceChange, 2, false);
  Function_Add("instance_destroy", F_InstanceDestroy, -1, false);
  Function_GameCollision_RegisterPositionCommands();
  Function_Add("instance_id_get", F_InstanceIdGet, 1, false);
  Function_Add("instance_deactivate_all", F_DeactivateAll, 1, false);
  Function_Add("instance_deactivate_object", F_DeactivateObject, 1, false);
  Function_Add("instance_deactivate_region", F_DeactivateRegion, 6, false);
  Function_Add("instance_activate_all", F_ActivateAll, 0, false);
  Function_Add("instance_activate_object", F_ActivateObject, 1, false);
  Function_Add("instance_activate_region", F_ActivateRegion, 5, false);
  Function_Add("room_goto", F_RoomGoto, 1, false);
  Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, false);
  Function_Add("room_goto_next", F_RoomGotoNext, 0, false);
  Function_Add("room_previous", F_RoomPrevious, 1, false);
  Function_Add("room_next", F_RoomNext, 1, false);
  Function_Add("room_restart", F_RoomRestart, 0, false);
  Function_Add("game_end", F_GameEnd, -1, false);
  Function_Add("game_restart", F_GameRestart, 0, false);
}

void Function_Game_RegisterLast() {
  // The game family after the game save's members.
  Function_Add("game_change", F_GameChange, 2, false);
  Function_Add("sleep", F_Sleep, 1, false);
  Function_GameMotion_RegisterGeometry();
}
