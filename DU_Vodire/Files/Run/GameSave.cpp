// Game save and load: the writer, the room part of the format, the load queue
// and the load itself, which replaces the live rooms and instances with the
// saved ones once the whole save has passed its check (GameSave_Check.cpp).
#include "DU_Vodire/Files/Run/GameSave.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/InstanceBuffer.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// The text a missing (null) name is written as.
constexpr char kNoText[] = "\x04";
// Size of the path arrays below; each call that fills one is given it as the limit.
constexpr int32_t kPathSize = 1024;

// Flags that describe where an instance sits at run time (its layer, the
// spatial index, pending lists, sequences): the load places it afresh.
constexpr uint32_t kPlacementFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE |
                                     INSTANCE_FLAG_PENDING_OBJECT_UPDATE | INSTANCE_FLAG_ACTIVATION_QUEUED |
                                     INSTANCE_FLAG_NOT_WORLD_LAYER | INSTANCE_FLAG_GUI_SPACE | INSTANCE_FLAG_IN_SEQUENCE;

// The single queue slot. The default value means nothing is queued, and ownsBuffer decides whether
// dropping the slot also frees the buffer.
struct QueuedLoad {
  bool queued = false;
  int32_t buffer = -1;
  bool ownsBuffer = false;  // read from a file for this load
};
QueuedLoad g_Queued;
// Set once a save has passed its check, so a refused save leaves the previous value.
int32_t g_LastLoadVersion = 0;

// Swapping null for kNoText keeps a missing name distinct from an empty one: null comes back as
// null, an empty text as an empty copy.
void WriteName(InstanceSaveIO* out, const char* text) { out->WriteString(text != nullptr ? text : kNoText); }
// A copy of a name read back (memory manager), null for the missing-name text.
char* ReadName(InstanceSaveIO* in) {
  // The result belongs to the caller, which stores it in a field or releases it with MM_FREE.
  const char* text = in->ReadString();
  return text == nullptr || std::strcmp(text, kNoText) == 0 ? nullptr : ZRStrDup(text);
}

// The field's old reference is dropped and the field cleared first, so a null text simply leaves
// the caption unset.
void SetCaption(RefCountedString** field, const char* text) {
  if (*field != nullptr) RefCountedString_Release(*field);
  *field = nullptr;
  if (text == nullptr) return;
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, text);
  *field = v.pRefString;
  // The field takes its own reference here, because freeing the temporary value on the next line
  // gives up the one that value holds.
  if (*field != nullptr) ++(*field)->refCount;
  RValue_Free(&v);
}

// A runtime error that ends the save or load (the frame's caller hands it on
// as unhandled when it comes from a queued load).
void RaiseError(const char* message) { ZRErrorText(message); }

// ---------------------------------------------------------------- writing

void WriteHeader(InstanceSaveIO* out) {
  // The values carry no tags, so their order and widths are the format: Game_LoadFromMemory has to
  // read them back in exactly this sequence.
  const BuiltinRunState& s = g_BuiltinRunState;
  out->WriteS32(kGameSaveMark);
  out->WriteS32(static_cast<int32_t>(g_BuiltinGameInfo.gameId));
  // A stale room index is not saved: without a current room the value is -1.
  out->WriteS32(g_RunState.hasCurrentRoom ? g_RunState.currentRoom : -1);
  out->WriteS32(g_RunState.roomCode);
  out->WriteS32(s.transitionKind);
  out->WriteS32(s.score);
  out->WriteS32(s.showScore ? 1 : 0);
  out->WriteS32(s.showScoreSet ? 1 : 0);
  WriteName(out, s.captionScore != nullptr ? RefCountedString_Text(s.captionScore) : nullptr);
  out->WriteS32(s.lives);
  out->WriteS32(s.showLives ? 1 : 0);
  WriteName(out, s.captionLives != nullptr ? RefCountedString_Text(s.captionLives) : nullptr);
  out->WriteF64(s.health);
  out->WriteS32(s.showHealth ? 1 : 0);
  WriteName(out, s.captionHealth != nullptr ? RefCountedString_Text(s.captionHealth) : nullptr);
  out->WriteS32(s.cursorSprite);
  out->WriteS32(static_cast<int32_t>(g_RunState.drawnFrames));
  out->WriteS32(g_RunState.presentFlag ? 1 : 0);  // draw_enable_drawevent
}

// A null view is written as a default RoomView, so each slot takes up the same fields and the
// reader needs no presence mark.
void WriteView(InstanceSaveIO* out, const RoomView* view) {
  const RoomView none;
  const RoomView& v = view != nullptr ? *view : none;
  out->WriteS32(v.m_visible ? 1 : 0);
  // View position and size lose their fraction here, truncated towards zero: 10.75 is saved as 10
  // and loads as 10.0.
  for (float f : {v.m_viewX, v.m_viewY, v.m_viewWidth, v.m_viewHeight}) out->WriteS32(static_cast<int32_t>(f));
  for (int32_t i : {v.m_portX, v.m_portY, v.m_portWidth, v.m_portHeight}) out->WriteS32(i);
  out->WriteF32(v.m_angle);
  for (int32_t i : {v.m_borderH, v.m_borderV, v.m_speedH, v.m_speedV, v.m_followObject, v.m_surfaceId, v.m_cameraId})
    out->WriteS32(i);
}

// Mirrors WriteView field by field. The loops read one value per pointer in list order, so
// reordering a list here means reordering it there too.
void ReadView(InstanceSaveIO* in, RoomView* v) {
  v->m_visible = in->ReadS32() != 0;
  for (float* f : {&v->m_viewX, &v->m_viewY, &v->m_viewWidth, &v->m_viewHeight}) *f = static_cast<float>(in->ReadS32());
  for (int32_t* i : {&v->m_portX, &v->m_portY, &v->m_portWidth, &v->m_portHeight}) *i = in->ReadS32();
  v->m_angle = in->ReadF32();
  for (int32_t* i : {&v->m_borderH, &v->m_borderV, &v->m_speedH, &v->m_speedV, &v->m_followObject, &v->m_surfaceId,
                     &v->m_cameraId})
    *i = in->ReadS32();
}

void WriteInstances(InstanceSaveIO* out, const RoomInstanceList& list) {
  // The reader creates exactly this many instances, so m_count has to agree with the chain walked
  // below.
  out->WriteS32(list.m_count);
  for (CInstance* i = list.m_first; i != nullptr; i = i->m_roomNext) i->Serialise(out);
}

// Slots without a live room are skipped; one live room with a physics world is enough to make
// Game_WriteSave refuse.
bool AnyPhysicsRoom() {
  for (int32_t r = 0; r < Room_LiveCount(); ++r)
    if (const CRoom* room = Room_GetLive(r); room != nullptr && room->m_physicsWorld) return true;
  return false;
}

// ---------------------------------------------------------------- loading

void ReadInstances(CRoom* room, InstanceSaveIO* in, bool link, bool deactivated) {
  // A count of 0 leaves the list empty, and a failed read ends the loop early through Ok().
  const int32_t count = in->ReadS32();
  for (int32_t k = 0; k < count && in->Ok(); ++k) {
    auto* i = new CInstance(0.0f, 0.0f, 0, -1, false);
    GC_AddGlobalObject(i);
    i->Deserialise(in);
    // The saved bits describe places in the run that was saved. Left set, they would claim a layer
    // or a spatial index entry that this new instance has not been given yet.
    i->m_instanceFlags &= ~kPlacementFlags;
    // The flag must match the list chosen below: CRoom::ApplyActivation uses it to decide which
    // list to take the instance out of.
    if (deactivated) i->m_instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    World_ListAppend(deactivated ? room->m_deactivated : room->m_active, i);
    // Applies to both lists when link is set. Negative ids are left out, and if an id is already
    // in the table the instance that holds it stays.
    if (link && i->m_id >= 0 && Instance_Find(i->m_id) == nullptr) World_RelinkInstance(i);
  }
}

// A loaded live room shares its template's record and instance records, as a
// room made by entering it does.
void ShareTemplate(CRoom* room, int32_t index) {
  // With no template at this index the room keeps what its constructor gave it.
  const CRoom* source = Room_Find(index);
  if (source == nullptr) return;
  room->m_creationCode = source->m_creationCode;
  room->m_record = source->m_record;
  // The record still belongs to the template, so the room must not count as its owner.
  room->m_ownsRecord = false;
  room->m_physicsWorld = source->m_physicsWorld;
  if (source->m_instanceTable != nullptr) {
    // The room gets a table object of its own, but the records in it are the template's, which is
    // why owned is false.
    auto* table = new RoomInstanceTable();
    table->count = source->m_instanceTable->count;
    table->records = source->m_instanceTable->records;
    table->owned = false;
    room->m_instanceTable = table;
  }
}

// Empties both lists and detaches the views from their cameras. By the time a load gets here g_CM
// already holds the loaded cameras, so an old id could name one of those.
void ReleaseRoomInstances(CRoom* room) {
  room->ClearActive();
  room->ClearDeactivated();
  for (RoomView* v : room->m_views)
    if (v != nullptr) v->m_cameraId = -1;
}

// The rooms part, over a checked save: every live room and instance goes, the
// saved ones take their places.
void ReadSaveRooms(InstanceSaveIO* in, int32_t currentRoom) {
  // The current room is emptied and its layers ended while g_RunRoom still points to it; the loop
  // below may delete that room.
  if (CRoom* current = g_RunRoom) {
    ReleaseRoomInstances(current);
    Layer_EndRoom(current);
  }
  // The old instances have to be forgotten before any saved one is read. Otherwise Instance_Find
  // could still know an old id, and ReadInstances would leave the saved instance with that id
  // unlinked.
  Object_ClearAllInstanceLists();
  World_ForgetAllInstances();
  g_RunRoom = nullptr;

  const int32_t slots = in->ReadS32();
  // Restoring both counters lets ids handed out after the load continue from where the saved game
  // stood.
  Room_SetLastInstanceId(in->ReadS32());
  Room_SetLastTileId(in->ReadS32());
  // Taken before the loop because Room_SetLive can grow the table. The loop covers the larger
  // count: with 5 slots now and 3 saved, slots 3 and 4 are emptied and nothing is read for them.
  const int32_t before = Room_LiveCount();
  for (int32_t r = 0; r < std::max(before, slots); ++r) {
    if (CRoom* old = Room_TakeLive(r)) {
      ReleaseRoomInstances(old);
      old->ClearInstances();
      delete old;
    }
    // The order of the two tests matters: a mark is read just for slots the save has, one per
    // slot, and a room's data follows only a mark of 1.
    if (r >= slots || in->ReadS32() != 1) continue;
    auto* room = new CRoom();
    ShareTemplate(room, r);
    // Instances enter the id table for the current room alone; those of other live rooms stay in
    // their room's lists.
    Room_Deserialise(room, in, r == currentRoom);
    Room_SetLive(r, room);
  }

  // May be null, and then the run state records that there is no current room and the layer and
  // collision steps are skipped.
  CRoom* room = Room_GetLive(currentRoom);
  g_RunRoom = room;
  g_RunRoomIndex = currentRoom;
  g_RunState.currentRoom = currentRoom;
  g_RunState.hasCurrentRoom = room != nullptr;
  // Keeps the current index inside the length: room 7 needs a length of at least 8.
  if (currentRoom + 1 > g_RunState.roomsLength) g_RunState.roomsLength = currentRoom + 1;
  if (room == nullptr) return;
  Layer_StartRoom(room);
  // Active instances alone go into the spatial index, and those with a negative id are passed over
  // as they were when linking.
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (i->m_id >= 0) Collision_AddInstance(i);
  Collision_RebuildTrees(true);
  g_CM.RebuildShortList();
}

// A buffer queued by a script stays the script's; one read from a file has no other owner and is
// freed. The slot is reset either way, so a second call does nothing.
void FreeQueued() {
  if (g_Queued.ownsBuffer && g_Queued.buffer >= 0) Buffer_Free(g_Queued.buffer);
  g_Queued = QueuedLoad();
}

}  // namespace

// ---------------------------------------------------------------- the room part

void Room_Serialise(CRoom* room, InstanceSaveIO* out) {
  // Room_Deserialise reads these fields in the same order, so a change to either function needs
  // the matching change in the other.
  WriteName(out, room->m_caption);
  out->WriteS32(room->m_width);
  out->WriteS32(room->m_height);
  out->WriteS32(room->m_speed);
  out->WriteS32(room->m_persistent ? 1 : 0);
  out->WriteU32(room->m_colour);
  out->WriteS32(room->m_showColour ? 1 : 0);
  WriteName(out, room->m_creationCodeName);
  out->WriteS32(room->m_enableViews ? 1 : 0);
  // No view count is written: writer and reader both go through the whole of m_views and depend on
  // its length being the same.
  for (const RoomView* v : room->m_views) WriteView(out, v);
  // The count precedes the layers in the save, so the list is walked once to count and again to
  // write.
  int32_t layers = 0;
  for (const CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) ++layers;
  out->WriteS32(layers);
  for (const CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next) Layer_Serialise(l, out);
  WriteInstances(out, room->m_active);
  WriteInstances(out, room->m_deactivated);
}

bool Room_Deserialise(CRoom* room, InstanceSaveIO* in, bool link) {
  // The room owns these two texts, so the ones it has are freed before the loaded copies replace
  // them.
  MM_FREE(room->m_caption);
  MM_FREE(room->m_creationCodeName);
  room->m_caption = ReadName(in);
  room->m_width = in->ReadS32();
  room->m_height = in->ReadS32();
  room->m_speed = in->ReadS32();
  room->m_persistent = in->ReadS32() != 0;
  room->m_colour = in->ReadU32();
  room->m_showColour = in->ReadS32() != 0;
  room->m_creationCodeName = ReadName(in);
  room->m_enableViews = in->ReadS32() != 0;
  // The loop variable is a reference to the pointer, so a view created for an empty slot is stored
  // in the room.
  for (RoomView*& v : room->m_views) {
    if (v == nullptr) v = new RoomView();
    ReadView(in, v);
  }
  const int32_t layers = in->ReadS32();
  for (int32_t k = 0; k < layers && in->Ok(); ++k) {
    const CLayer* layer = Layer_Deserialise(room, in);
    if (layer == nullptr) return false;
    // A layer with a script needs the layer scripts' instance.
    if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_GetScriptInstance();
  }
  // Active first, then deactivated, as written. The last argument picks the list and whether the
  // deactivated-list flag is set.
  ReadInstances(room, in, link, false);
  ReadInstances(room, in, link, true);
  return in->Ok();
}

// ---------------------------------------------------------------- saving

bool Game_WriteSave(IBuffer* target) {
  if (target == nullptr) return false;
  // Checked before a byte is written, so a refused save leaves nothing behind.
  if (AnyPhysicsRoom()) {
    RaiseError("ERROR: game_save unavailable for rooms using physics");
    return false;
  }
  // The save is built in a buffer of its own, so a failure on the way leaves the target untouched.
  Buffer_Standard save(131072, eBuffer_Grow, 1);
  InstanceBufferIO out(&save);
  WriteHeader(&out);
  Variable_SaveGlobals(&out);
  std::vector<uint8_t> cameras;
  g_CM.SaveState(cameras);
  // The camera bytes go in without a length in front; the load relies on the start and end that
  // Game_CheckSave reports.
  save.WriteBytes(cameras.data(), 1, static_cast<int32_t>(cameras.size()));
  // Counts slots, not rooms, so that indices survive: with live rooms 0 and 2 in 3 slots, the
  // marks are 1, 0, 1, and a room's data follows each 1.
  const int32_t slots = Room_LiveCount();
  out.WriteS32(slots);
  out.WriteS32(Room_LastInstanceId());
  out.WriteS32(Room_LastTileId());
  for (int32_t r = 0; r < slots; ++r) {
    CRoom* room = Room_GetLive(r);
    out.WriteS32(room != nullptr ? 1 : 0);
    if (room != nullptr) Room_Serialise(room, &out);
  }
  IO_SaveVirtualKeys(&save);
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGame, "Save game");
  if (!out.Ok()) return false;
  // Writing began at position 0, so the position is the number of bytes in the save, whereas the
  // buffer itself may be larger.
  const int32_t size = save.m_Position;
  if (target->m_Type != eBuffer_Grow) {
    // A target that cannot grow must have room from its position on: a 400-byte save at position
    // 100 of a 450-byte buffer needs 500 and is refused. The sum is 64-bit so it cannot wrap, and
    // a negative position counts as 0.
    const int64_t at = target->m_Position < 0 ? 0 : target->m_Position;
    if (target->m_Type == eBuffer_Fast || at + size > target->m_Size) return false;
  }
  return target->WriteBytes(save.m_pData, 1, size) == size;
}

// An id with no buffer gives null, which Game_WriteSave refuses.
bool Game_SaveToBuffer(int32_t bufferId) { return Game_WriteSave(Buffer_Get(bufferId)); }

bool Game_SaveToFile(const char* name) {
  if (name == nullptr) return false;
  // The file is written only after the whole save exists in memory, so a refused save does not
  // touch an earlier file of that name.
  Buffer_Standard save(131072, eBuffer_Grow, 1);
  if (!Game_WriteSave(&save)) return false;
  char path[kPathSize];
  // The path itself is not used afterwards; the call serves to refuse a name for which no save
  // path can be made.
  if (!LoadSave_GetSaveFileName(path, kPathSize, name)) return false;
  return LoadSave_WriteSaveFile(name, save.m_pData, save.m_Position);
}

// ---------------------------------------------------------------- the queue

void Game_QueueLoadFile(const char* name) {
  if (name == nullptr) {
    g_MainConsole->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  // Starts out empty and stays so when neither place has the file; the read and the warning below
  // both test for that.
  char path[kPathSize] = {};
  if (LoadSave_SaveFileExists(name)) LoadSave_GetSaveFileName(path, kPathSize, name);
  else if (LoadSave_FileExists(name)) LoadSave_GetBundleFileName(path, kPathSize, name);
  uint32_t size = 0;
  uint8_t* bytes = path[0] != 0 ? LoadSave_ReadWholeFile(path, &size) : nullptr;
  // Buffer sizes are signed 32-bit, so a larger file is refused before the cast below, and its
  // bytes are freed here.
  if (bytes == nullptr || size > static_cast<uint32_t>(INT32_MAX - 1)) {
    if (bytes != nullptr) MemoryManager::Free(bytes);
    g_MainConsole->Output("WARNING: Game load failed, %s not found\n", path[0] != 0 ? path : name);
    return;
  }
  // The load queued first wins. Since the file has already been read at this point, its bytes must
  // be released.
  if (g_Queued.queued) {
    g_MainConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    MemoryManager::Free(bytes);
    return;
  }
  const int32_t id = Buffer_CreateFromMemory(bytes, static_cast<int32_t>(size), true, eBuffer_Grow, 1);
  if (Buffer_Get(id) == nullptr) {
    g_MainConsole->Output("WARNING: No buffer available for %d\n", id);
    return;
  }
  // Marked as owned, so applying or clearing the load frees the buffer.
  g_Queued = QueuedLoad{true, id, true};
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGame, "Load game");
}

bool Game_QueueLoadBuffer(int32_t bufferId) {
  if (g_Queued.queued) {
    g_MainConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (Buffer_Get(bufferId) == nullptr) {
    g_MainConsole->Output("WARNING: No buffer available for %d\n", bufferId);
    return false;
  }
  // Only the id is kept: the buffer is looked up again when the load is applied,
  // so a buffer the script deletes in the meantime is never reached.
  g_Queued = QueuedLoad{true, bufferId, false};
  return true;
}

bool Game_LoadQueued() { return g_Queued.queued; }
void Game_ClearQueuedLoad() { FreeQueued(); }
int32_t Game_LastLoadVersion() { return g_LastLoadVersion; }

bool Game_ApplyQueuedLoad() {
  if (!g_Queued.queued) return false;
  // The slot is copied and then reset, so the request is used up whatever the outcome, and a
  // failed load is not tried again next frame.
  const QueuedLoad load = g_Queued;
  g_Queued.queued = false;
  IBuffer* buffer = Buffer_Get(load.buffer);
  // A copy of the bytes: what is checked is exactly what is applied, and a
  // file's buffer is gone before anything can raise an error.
  std::vector<uint8_t> bytes;
  // The buffer's whole size is taken from its first byte, whatever its position. A buffer without
  // data gives an empty vector, which goes to the check like any other save.
  if (buffer != nullptr && buffer->m_pData != nullptr && buffer->m_Size > 0)
    bytes.assign(buffer->m_pData, buffer->m_pData + buffer->m_Size);
  if (load.ownsBuffer) Buffer_Free(load.buffer);
  g_Queued = QueuedLoad();
  if (buffer == nullptr) {
    g_MainConsole->Output("WARNING: No buffer available for %d\n", load.buffer);
    return false;
  }
  return Game_LoadFromMemory(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- the load

bool Game_LoadFromMemory(const uint8_t* data, size_t size) {
  GameSaveLayout at;
  std::string why;
  bool formatChanged = false;
  // The size is tested first because it is cast to int32_t below. When that test fails the check
  // does not run and why stays empty, which selects the "too large" text.
  if (size > static_cast<size_t>(INT32_MAX) || !Game_CheckSave(data, size, &at, &why, &formatChanged)) {
    if (formatChanged) RaiseError("Save game format has changed");
    else g_MainConsole->Output("WARNING: Game load failed, %s\n", why.empty() ? "the save is too large" : why.c_str());
    return false;
  }
  // Works directly on the caller's bytes, so data has to stay valid until the function returns.
  Buffer_Standard buffer(const_cast<uint8_t*>(data), static_cast<int32_t>(size), eBuffer_Fixed, 1, false);
  InstanceBufferIO in(&buffer);

  // The header.
  BuiltinRunState& s = g_BuiltinRunState;
  g_LastLoadVersion = in.ReadS32();
  // Read just to move past the value.
  in.ReadS32();  // the game id
  // Kept in a local: g_RunState gets the index in ReadSaveRooms, once the room it names has been
  // read.
  const int32_t currentRoom = in.ReadS32();
  g_RunState.roomCode = in.ReadS32();
  s.transitionKind = in.ReadS32();
  s.score = in.ReadS32();
  s.showScore = in.ReadS32() != 0;
  s.showScoreSet = in.ReadS32() != 0;
  // SetCaption makes its own string from the text, so the copy is freed straight after; the same
  // holds for the two captions below.
  char* caption = ReadName(&in);
  SetCaption(&s.captionScore, caption);
  MM_FREE(caption);
  s.lives = in.ReadS32();
  s.showLives = in.ReadS32() != 0;
  caption = ReadName(&in);
  SetCaption(&s.captionLives, caption);
  MM_FREE(caption);
  s.health = in.ReadF64();
  s.showHealth = in.ReadS32() != 0;
  caption = ReadName(&in);
  SetCaption(&s.captionHealth, caption);
  MM_FREE(caption);
  s.cursorSprite = in.ReadS32();
  g_RunState.drawnFrames = in.ReadS32();
  g_RunState.presentFlag = in.ReadS32() != 0;

  buffer.Seek(0, static_cast<int32_t>(at.globals));
  Variable_LoadGlobals(&in);
  // Reads straight from the bytes and does not move the stream, hence the seek that follows. The
  // cameras come before the rooms because ReadSaveRooms ends by rebuilding the short list in g_CM.
  g_CM.LoadState(data + at.cameras, at.camerasEnd - at.cameras);
  buffer.Seek(0, static_cast<int32_t>(at.rooms));
  ReadSaveRooms(&in, currentRoom);
  GR_Window_SizeToRoom();
  // Layers made from now on get ids after every loaded one.
  Layer_SetMaxDataId(at.maxLayerId);
  buffer.Seek(0, static_cast<int32_t>(at.virtualKeys));
  IO_LoadVirtualKeys(&buffer);
  return true;
}
