// The running world: the instances (their id table, creation, change,
// destruction and activation), the live rooms with their instance lists,
// entering and leaving rooms, and the game step's phases. Run control and the
// main loop call these directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Room/Room_Data.h"

struct CInstance;
class GameData;

// ---------------------------------------------------------------- room templates

// What a live room is made from: the room table's record of a room index.
struct RoomTemplate {
  std::string name;
  int32_t width = 1024, height = 768;
  bool persistent = false;
  int32_t creationCode = -1;  // code index, -1 none
  std::vector<RoomInstanceRecord> instances;
};

// The room templates of the game, by room index (a null slot: no room there).
void World_SetRoomTemplates(std::vector<RoomTemplate> rooms);
int32_t World_RoomCount();
bool World_RoomExists(int32_t index);
const char* World_RoomName(int32_t index);  // "<undefined>" when none
// The first room of the play order (the header's order, else room 0), -1 when none.
int32_t World_RoomFirst();
void World_SetRoomOrder(std::vector<uint32_t> order);
const std::vector<uint32_t>& World_RoomOrder();
const RoomTemplate* World_RoomTemplate(int32_t index);

// ---------------------------------------------------------------- live rooms

struct LiveRoom {
  int32_t index = -1;
  RoomTemplate* source = nullptr;
  int32_t width = 0, height = 0;
  bool persistent = false;
  // The active and deactivated instance lists (linked through the instance's
  // room links; an instance is on at most one of them).
  CInstance* activeHead = nullptr;
  CInstance* activeTail = nullptr;
  int32_t activeCount = 0;
  CInstance* deactivatedHead = nullptr;
  CInstance* deactivatedTail = nullptr;
  int32_t deactivatedCount = 0;
};

LiveRoom* World_CurrentRoom();
// Enters a room: makes its live copy when it has none (a persistent room keeps
// it). Returns true when the copy was made now; *created receives the new
// instances in record order (persistent instances from the previous room are
// placed first and are not in it).
bool World_EnterRoom(int32_t index, std::vector<CInstance*>* created);
// Runs the creation events of a freshly made room's instances, in record order:
// Pre-Create, pre-creation code, Create, creation code.
void World_RunInstanceCreation(const std::vector<CInstance*>& created);
// Runs the room's creation code (freshly made rooms only), with the global scope
// as self and other.
void World_RunRoomCreationCode(int32_t index);
// Leaves the current room: persistent instances are kept for the next room; the
// live room is destroyed unless it is persistent.
void World_LeaveRoom();
// Forgets every live room, instance and object instance list (end of a game).
void World_FreeAll();

// ---------------------------------------------------------------- instances

CInstance* Instance_Find(int32_t id);  // null when there is none
int32_t Instance_Count();              // instances in the id table
int32_t World_NextInstanceId();
// Makes an instance of an object in the current room at a depth, runs Pre-Create
// and Create (flag 4 set between them). Null (with the error) for an object that
// does not exist.
CInstance* Instance_Create(float x, float y, int32_t objectIndex, float depth, bool runEvents = true);
// Destroys: Destroy and Clean Up events (when runEvents), then marks it destroyed;
// it leaves the lists at the end of the step (RemoveDestroyedInstances).
void Instance_Destroy(CInstance* instance, bool runEvents);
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
// Live: none of destroyed, deactivated, deferred destroy.
bool Instance_IsLive(const CInstance* instance);

// Instances changed to another object since the last UpdateActiveLists, and
// instances whose activation changed since then.
const std::vector<CInstance*>& World_ChangedObjectList();
const std::vector<CInstance*>& World_ActivationList();

// Applies the deferred lists: activations, object-list changes, layer moves.
void World_UpdateActiveLists();
// Takes destroyed instances out of every list and frees them.
void World_RemoveDestroyedInstances();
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

// Wires the instance record, with-blocks, variables and built-in variables to
// this world (start-up calls it once; tests too).
void World_Install();
// Registers the game family's built-ins that exist now, in their fixed order.
void Function_Game_Register();
