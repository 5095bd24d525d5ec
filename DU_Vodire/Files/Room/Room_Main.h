// The room table: one template CRoom per room index, read from the game data's
// "ROOM" chunk, their names, the room order from the header, the live rooms the
// game runs in (one per room index; filled by the room start), the current room,
// and the instance and tile id counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"

struct GameDataChunk;

// The current room's index (the room itself, g_RunRoom, is the world index's:
// Code_World.h).
extern int32_t g_RunRoomIndex;

// Reads the "ROOM" chunk into the table (replacing what it held). False, with
// *error set, on a record that does not fit in the file or a refused record.
bool Room_ReadChunk(const GameDataChunk& chunk, int32_t formatVersion, std::string* error);
// The room order (from the header's list).
void Room_ReadOrder(const std::vector<uint32_t>& order);
// Installs Room_ReadChunk as the game data's "ROOM" reader and the order reader
// after the header (start-up).
void Room_InstallReader();
bool Room_Prepare();

CRoom* Room_Find(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
int32_t Room_CountDefined();
const char* Room_GetName(int32_t index);  // "<undefined>" when none
int32_t Room_FindByName(const char* name);
void Room_ListIndices(std::vector<int32_t>* out);
int32_t Room_First();
int32_t Room_GetLastInOrder();
int32_t Room_GetNext(int32_t room);
int32_t Room_GetPrevious(int32_t room);
const std::vector<int32_t>& Room_Order();

int32_t Room_Add();
// Run-time copies of templates (room_duplicate, room_assign), built on the live
// rooms' CRoom::Assign: the instances library's (Room_Copy.cpp).
int32_t Room_Duplicate(int32_t room);
bool Room_AssignTemplate(int32_t destination, int32_t source);

void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_LastInstanceId();
int32_t Room_LastTileId();
// Takes the next instance id (the counter keeps it).
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();

// Live rooms, by room index (grown on demand); null for a room not entered.
CRoom* Room_GetLive(int32_t index);
// Puts a live room in its slot (deleting what was there unless it is the same).
void Room_SetLive(int32_t index, CRoom* room);
// Takes the live room out of its slot without deleting it.
CRoom* Room_TakeLive(int32_t index);
int32_t Room_LiveCount();

void Room_FreeTemplates();
// The table itself (templates and their names, one per room index).
std::vector<CRoom*>& Room_Templates();
std::vector<char*>& Room_Names();
void Room_FreeAll();

// Whether a pointer lies inside the loaded game data image (its texts and blocks
// are never freed). The image is the one the ROOM chunk was read from.
bool WAD_Contains(const void* p);
void Room_SetImageRange(const uint8_t* base, uint64_t size);
