// The running world: the instances (their creation, change, destruction and
// activation; the id table they go into is the world index's), the live rooms
// with their instance lists, entering and leaving rooms, and the game step's
// phases. Run control and the main loop call these directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/Instance.h"

struct CInstance;
class GameData;

// ---------------------------------------------------------------- live rooms

// Enters a room: its live copy is made from the template when it has none (a
// persistent room keeps its copy), carried persistent instances join it and its
// layer elements start. True when the copy was made now; its new instances then
// wait for World_RunInstanceCreation.
bool World_EnterRoom(int32_t index);
// The creation events of a freshly made room's instances, in record order:
// Pre-Create, pre-creation code, Create, creation code.
void World_RunInstanceCreation();
// The current room's creation code, with a temporary struct as self and other.
void World_RunRoomCreationCode();
// Leaves the current room: persistent instances are carried to the next room;
// the live room is deleted unless it is persistent.
void World_LeaveRoom();
// Forgets every live room, carried instance and instance (end of a game).
void World_FreeAll();
// Puts a room into a live-room slot; the room the slot held goes with its
// instances (CRoom::ClearInstances) first.
void World_SetLiveRoom(int32_t index, CRoom* room);
int32_t World_CarriedCount();

// A room's instance lists (linked through the instances' room links).
void World_ListAppend(RoomInstanceList& list, CInstance* instance);
void World_ListRemove(RoomInstanceList& list, CInstance* instance);
bool World_ListContains(const RoomInstanceList& list, const CInstance* instance);

// ---------------------------------------------------------------- instances

// A new instance in the id table, kept alive, on its object's lists; the caller
// puts it in a room.
CInstance* World_MakeInstance(float x, float y, int32_t id, int32_t objectIndex);
// Out of the id table and its object's lists, and left to the collector.
void World_ReleaseInstance(CInstance* instance);
// Out of the id table and its object's lists, kept (persistent rooms, carried instances).
void World_UnlinkInstanceKeep(CInstance* instance);
void World_RelinkInstance(CInstance* instance);
void World_ForgetAllInstances();
int32_t World_NextInstanceId();
// Makes an instance of an object in the current room at a depth, runs Pre-Create
// and Create (flag 4 set between them). Null (with the error) for an object that
// does not exist.
CInstance* Instance_Create(float x, float y, int32_t objectIndex, float depth, bool runEvents = true);
// The creators of instance_create_depth and instance_create_layer: the room
// makes the instance (at the depth, or on the layer), then Pre-Create, the
// preset struct's members, flag 4 and Create. Null without a current room, for
// an object that does not exist (with the error) or without a layer.
CInstance* Instance_CreateDepth(int32_t objectIndex, float x, float y, int32_t depth, ZRObjectBase* preset);
CInstance* Instance_CreateOnLayer(int32_t objectIndex, float x, float y, CLayer* layer, ZRObjectBase* preset);
// Copies the members of a struct onto the instance; methods bound to the struct
// are bound to the instance.
void Instance_ApplyCreationStruct(CInstance* instance, ZRObjectBase* preset);
// instance_copy: a new instance of self's object with self's state and members.
CInstance* Instance_Copy(CInstance* self, bool perform);
// The region built-ins: reactivate the deactivated instances inside (or outside)
// the region; deactivate the live instances outside (or inside) it.
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
// Destroys: Destroy and Clean Up events (when runEvents), then marks it destroyed;
// it leaves the lists at the end of the step (RemoveDestroyedInstances).
void Instance_Destroy(CInstance* instance, bool runEvents);
// While a rollback session runs its frame hook with deferral on, destroying a
// managed instance only marks it (deferred, with the frame and whether the
// Destroy event is owed): a rollback can still bring it back. The room carries
// the destruction out once the confirmed frame has passed that frame.
bool Instance_DeferDestroy(CInstance* instance, bool runEvents);
// Destroys at once, never deferred (the rollback loader drops instances this way).
void Instance_DestroyNow(CInstance* instance, bool runEvents);
// Carries out a deferred destruction now (events as asked when it was deferred).
void Instance_FinishDeferredDestroy(CInstance* instance);
// The managed-change lock (g_ManagedChangeLock) is the world index's
// (Code_World.h): the interpreter's failed writes name its reason too.
// Raises the lock's creation error when the object is managed and the lock is held.
void ManagedChangeLock_CheckCreate(int32_t objectIndex);
// The guard of writes to the members of managed instances while rollback runs
// (on: installed as g_pRollbackWriteGuard): while the lock is held a write is
// refused, and at any time one that stores a reference to an unmanaged instance.
void ManagedChangeLock_GuardWrites(bool on);
// Every live instance a target names (the with-iterator).
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runEvents);
// Changes the instance into another object (with Destroy/Clean Up and Pre-Create/Create when perform).
void Instance_Change(CInstance* instance, int32_t objectIndex, bool perform);
// Number of live instances of an object (and its descendants) or of every one (-3).
int32_t Instance_Number(int32_t target);
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);
void Instance_ActivateAll();
void Instance_DeactivateAll(CInstance* self, bool notMe);
void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target);
void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
// Instance_Find, Instance_Count, World_CurrentRoom, World_ForEachOfTarget,
// Instance_IsLive and the deferred lists (World_ChangedObjectList,
// World_ActivationList) are the world index's (Code_World.h), which the
// functions here fill.

// Applies the deferred lists: activations, object-list changes, layer moves.
void World_UpdateActiveLists();
// Takes destroyed instances out of every list and frees them. A deferred
// destruction takes place once rollback has confirmed a frame past the one it was
// asked for in, or with `lookAhead` (the room's end) up to the current frame.
void World_RemoveDestroyedInstances(bool lookAhead = false);
// The number of instances removed in the last call (over 250 rebuilds the spatial index).
int32_t World_LastRemovedCount();

// ---------------------------------------------------------------- the game step

extern uint64_t& g_EventPass;  // the event-pass counter (new instances stamp themselves with it)
void HandleStep(int32_t subtype);
void HandleAlarm();
void HandleOther();
// The first phase: previous positions and image animation of every active instance.
void World_StepAnimate();

// The game-end code entries of the "KVEN" chunk (run once by Command_GameEnd).
void World_SetGameEndCodes(std::vector<uint32_t> codes);
void Command_GameEnd();

// The current room's record for the built-in variables (room_width, view_xview
// and the like); fields are the ROOM_FIELD_ and VIEW_FIELD_ numbers of
// BuiltinVars.h. Without a room reads give -1 (a view's camera 0) and no
// caption, and writes do nothing. Widths and the like arrive rounded, switches
// as 0 or 1.
double World_RoomField(int32_t field);
void World_SetRoomField(int32_t field, double value);
const char* World_RoomCaption();  // null: none
void World_SetRoomCaption(const char* text);  // null text: no caption
double World_ViewField(int32_t view, int32_t field);
// World_ViewField(view, VIEW_FIELD_CAMERA), the room found once.
double World_ViewCamera(int32_t view);
void World_SetViewField(int32_t view, int32_t field, double value);
// Registers the game family's built-ins in their fixed order: the world's up to
// game_restart (First), the game save's (the game save library), the rest (Last).
// Function_Game_Register, which does the three in turn, is the game save
// library's (Function_GameSave.h).
void Function_Game_RegisterFirst();
void Function_Game_RegisterLast();
