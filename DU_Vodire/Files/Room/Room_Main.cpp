// The room table: templates read from the "ROOM" chunk, names, the room order,
// the live rooms, the current room and the id counters.
#include "DU_Vodire/Files/Room/Room_Main.h"

#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Set together with g_RunRoom when a room is entered. World_LeaveRoom clears g_RunRoom but leaves
// this at the room just left; Room_FreeAll puts it back to -1.
int32_t g_RunRoomIndex = -1;

namespace {

// Templates and names run in parallel, indexed by room, and must keep the same length. A null
// template is an index without a room.
std::vector<CRoom*> g_templates;
std::vector<char*> g_names;
// Holds room indices in playing order; a room may be missing from it, as one made by Room_Add is.
std::vector<int32_t> g_order;
// Indexed like the templates but sized separately: it grows when a room is first set live, and it
// owns the rooms in it.
std::vector<CRoom*> g_live;
// The records read from the game data; templates point at them.
std::vector<RoomChunkSlot> g_records;
// Both counters hold the last id given out, not the next free one.
int32_t g_lastInstanceId = 0;
int32_t g_lastTileId = 0;
const uint8_t* g_imageBase = nullptr;
uint64_t g_imageSize = 0;

// The table keeps its own copy of the name, so the caller's text may go away. The slot must
// already exist.
void SetName(size_t index, const char* name) {
  MM_FREE(g_names[index]);
  g_names[index] = ZRStrDup(name);
}

}  // namespace

// --- reading ------------------------------------------------------------------------

bool Room_ReadChunk(const GameDataChunk& chunk, int32_t formatVersion, std::string* error) {
  // The old rooms go before the chunk is read, so a chunk that cannot be read leaves the table
  // empty instead of keeping the previous game's rooms.
  Room_FreeTemplates();
  std::vector<RoomChunkSlot> slots;
  if (!RoomData_ReadChunk(chunk, &slots, error)) return false;
  Room_SetImageRange(chunk.file.Base(), chunk.file.Size());
  Layer_InitPools();
  // The cameras of the last game data go; the default camera comes first, then one
  // template camera for each view of each room, and later cameras after those.
  g_CM.Clear();
  // Made straight after the clear and before any room loads, since loading the rooms creates their
  // view cameras.
  g_DefaultCameraId = g_CM.CreateCamera()->GetID();
  // Moved into place before the rooms load, because each template is given the address of its
  // record. Resizing g_records afterwards would leave those pointers dangling.
  g_records = std::move(slots);
  g_templates.assign(g_records.size(), nullptr);
  g_names.assign(g_records.size(), nullptr);
  for (size_t i = 0; i < g_records.size(); ++i) {
    // An absent room keeps its null slot, so that later rooms still sit at the index the data
    // gives them.
    if (!g_records[i].present) continue;
    auto* room = new CRoom();
    g_templates[i] = room;
    std::string refused;
    // One refused room fails the whole chunk. The rooms loaded so far stay in the table until
    // Room_FreeTemplates runs.
    if (!room->LoadFromRecord(&g_records[i].record, formatVersion, &refused)) {
      if (error) *error = "Error on load\n" + refused;
      return false;
    }
    SetName(i, g_records[i].record.name);
  }
  g_CM.SetFirstFreeSearch(g_CM.LastFound());
  return true;
}

void Room_ReadOrder(const std::vector<uint32_t>& order) {
  g_order.assign(order.begin(), order.end());
}

void Room_InstallReader() {
  g_GameData.SetChunkReader(GameData_Tag("ROOM"), [](const GameDataChunk& chunk) {
    const GameDataHeader& h = g_GameData.Header();
    Room_SetLastInstanceId(static_cast<int32_t>(h.lastInstanceId));
    Room_SetLastTileId(static_cast<int32_t>(h.secondIdCounter));
    std::string error;
    if (!Room_ReadChunk(chunk, g_GameData.Version(), &error)) {
      // Makes the message end in a newline without doubling one that is already there.
      if (error.empty() || error.back() != '\n') error += '\n';
      return g_GameData.Fail("%s", error.c_str());
    }
    Room_ReadOrder(h.roomOrder);
    return true;
  });
}

bool Room_Prepare() {
  // Without a header the order stays as it is; either way the step succeeds.
  if (g_GameData.HasHeader()) Room_ReadOrder(g_GameData.Header().roomOrder);
  return true;
}

// --- lookups -----------------------------------------------------------------------------

CRoom* Room_Find(int32_t index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= g_templates.size()) return nullptr;
  return g_templates[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Find(index) != nullptr; }

// Counts slots, gaps included, whereas Room_CountDefined counts rooms: with slots A, null, B they
// give 3 and 2.
int32_t Room_Count() { return static_cast<int32_t>(g_templates.size()); }

int32_t Room_CountDefined() {
  int32_t n = 0;
  for (CRoom* r : g_templates)
    if (r != nullptr) ++n;
  return n;
}

// The result is never null, so it can be printed directly.
const char* Room_GetName(int32_t index) {
  if (Room_Find(index) == nullptr) return "<undefined>";
  const char* name = g_names[static_cast<size_t>(index)];
  return name != nullptr ? name : "<undefined>";
}

// The match is exact, letter case included, and the lowest index wins when two rooms share a name.
int32_t Room_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_templates.size(); ++i) {
    if (g_templates[i] != nullptr && g_names[i] != nullptr && std::strcmp(g_names[i], name) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Appends to the list without clearing it first.
void Room_ListIndices(std::vector<int32_t>* out) {
  for (size_t i = 0; i < g_templates.size(); ++i)
    if (g_templates[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

int32_t Room_First() { return g_order.empty() ? -1 : g_order.front(); }
int32_t Room_GetLastInOrder() { return g_order.empty() ? -1 : g_order.back(); }

// A room missing from the order has no next or previous room (-1), rather than
// the order's second or second-to-last entry.
int32_t Room_GetNext(int32_t room) {
  const int32_t n = static_cast<int32_t>(g_order.size());
  if (n < 2) return -1;
  // Searching starts at the second-to-last entry, as the last one has no successor. For a room
  // listed twice the later place counts: in 3, 5, 3, 7 the room after 3 is 7.
  for (int32_t i = n - 2; i >= 0; --i)
    if (g_order[static_cast<size_t>(i)] == room) return g_order[static_cast<size_t>(i + 1)];
  return -1;
}

int32_t Room_GetPrevious(int32_t room) {
  const int32_t n = static_cast<int32_t>(g_order.size());
  if (n < 2) return -1;
  // Searches forward from the second entry, so the earliest place with a predecessor counts: in 3,
  // 5, 3, 7 the room before 3 is 5.
  for (int32_t i = 1; i < n; ++i)
    if (g_order[static_cast<size_t>(i)] == room) return g_order[static_cast<size_t>(i - 1)];
  return -1;
}

const std::vector<int32_t>& Room_Order() { return g_order; }

// --- run-time rooms --------------------------------------------------------------------

int32_t Room_Add() {
  // The new index is the old table length: with 12 slots the room gets index 12 and the name
  // "__newroom12".
  const int32_t index = static_cast<int32_t>(g_names.size());
  char name[32];
  std::snprintf(name, sizeof name, "__newroom%d", index);
  g_names.push_back(ZRStrDup(name));
  auto* room = new CRoom();
  room->MakeEmptyRecord();
  // A second copy, separate from the one in the name table, so that each can be freed by its own
  // owner.
  room->m_name = ZRStrDup(name);
  // Brings the templates back to the length of the names, which grew above.
  g_templates.resize(g_names.size(), nullptr);
  g_templates[static_cast<size_t>(index)] = room;
  return index;
}

// Handed out for changing in place; whoever resizes one of these two lists must resize the other
// to match.
std::vector<CRoom*>& Room_Templates() { return g_templates; }
std::vector<char*>& Room_Names() { return g_names; }

// --- id counters -------------------------------------------------------------------------

void Room_SetLastInstanceId(int32_t id) { g_lastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { g_lastTileId = id; }
int32_t Room_LastInstanceId() { return g_lastInstanceId; }
int32_t Room_LastTileId() { return g_lastTileId; }
// Steps first and then returns, so a last id of 100000 gives 100001.
int32_t Room_NextInstanceId() { return ++g_lastInstanceId; }
int32_t Room_NextTileId() { return ++g_lastTileId; }

// --- live rooms -------------------------------------------------------------------------

CRoom* Room_GetLive(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_live.size()) return nullptr;
  return g_live[static_cast<size_t>(index)];
}

// The table takes ownership of the room and deletes the one it replaces. Setting the same room
// again changes nothing, and null empties the slot.
void Room_SetLive(int32_t index, CRoom* room) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= g_live.size()) g_live.resize(static_cast<size_t>(index) + 1, nullptr);
  // Bound after the resize, which may move the slots in memory.
  CRoom*& slot = g_live[static_cast<size_t>(index)];
  if (slot != room) delete slot;
  slot = room;
}

// Passes ownership to the caller. The emptied slot keeps a later Room_SetLive from deleting the
// room again; World_SetLiveRoom relies on this to clear the instances before it deletes the room
// itself.
CRoom* Room_TakeLive(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_live.size()) return nullptr;
  CRoom* room = g_live[static_cast<size_t>(index)];
  g_live[static_cast<size_t>(index)] = nullptr;
  return room;
}

int32_t Room_LiveCount() { return static_cast<int32_t>(g_live.size()); }

// --- freeing -------------------------------------------------------------------------------

void Room_FreeTemplates() {
  for (CRoom*& room : g_templates) {
    delete room;
    room = nullptr;
  }
  g_templates.clear();
  for (char*& name : g_names) {
    // Only names that belong to the memory manager are freed; any other pointer is just dropped.
    if (MemoryManager::IsAllocated(name)) MM_FREE(name);
    name = nullptr;
  }
  g_names.clear();
  g_order.clear();
  // The records go after the templates that point at them.
  g_records.clear();
}

void Room_FreeAll() {
  // Cleared first, so that the current-room pointer does not refer to a room deleted below.
  g_RunRoom = nullptr;
  g_RunRoomIndex = -1;
  // Deletes the rooms directly, without the ClearInstances call that World_SetLiveRoom makes
  // first.
  for (CRoom*& room : g_live) {
    delete room;
    room = nullptr;
  }
  g_live.clear();
  Room_FreeTemplates();
  Room_SetImageRange(nullptr, 0);
}

// --- the game data image -------------------------------------------------------------------

void Room_SetImageRange(const uint8_t* base, uint64_t size) {
  // Only the address is kept; the image stays the property of whoever loaded it.
  g_imageBase = base;
  g_imageSize = size;
}

bool WAD_Contains(const void* p) {
  // Before a range is set, and after Room_FreeAll has reset it, no pointer counts as part of the
  // game data.
  if (g_imageBase == nullptr || p == nullptr) return false;
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= g_imageBase && b <= g_imageBase + g_imageSize;
}
