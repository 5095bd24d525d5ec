// The room record: defaults, reading a record of the game data, and the run-time
// edits of a room's own record and instance records.
#include "DU_Vodire/Files/Room/Room_Class.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Platform/MemoryManager.h"


// Gives a room its default state, fills it from a game data record and edits its instance records
// at run time. Clear is the common base: the constructor, the destructor and each load go through
// it, so it frees what the room owns and nulls the pointers. Ownership is decided by two flags,
// one for the room record and one for the instance table. A loaded room borrows both from the game
// data, and the first added instance record swaps the borrowed table for an owned copy.
void RoomView::Reset() {
  m_visible = false;
  m_viewX = m_viewY = 0.0f;
  m_viewWidth = 640.0f;
  m_viewHeight = 480.0f;
  m_portX = m_portY = 0;
  m_portWidth = 640;
  m_portHeight = 480;
  m_angle = 0.0f;
  m_borderH = m_borderV = 32;
  m_speedH = m_speedV = -1;
  m_followObject = -1;
  m_cameraId = -1;
}

// --- growable id arrays --------------------------------------------------------------

void RoomIdArray::Append(int32_t id) {
  // Capacity runs 1, 2, 4, 8, so the fifth id grows the array from 4 to 8. If the allocation
  // fails, the array keeps its old contents and the id is not added.
  if (count == capacity) {
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    auto* bigger = static_cast<int32_t*>(MM_REALLOC(data, sizeof(int32_t) * static_cast<size_t>(grown)));
    if (bigger == nullptr) return;
    data = bigger;
    capacity = grown;
  }
  data[count++] = id;
}

bool RoomIdArray::RemoveSwap(int32_t id) {
  for (int32_t i = 0; i < count; ++i) {
    if (data[i] == id) {
      // Order is not kept: removing 5 from 5, 7, 9 leaves 9, 7. Only the first match goes.
      data[i] = data[--count];
      return true;
    }
  }
  return false;
}

bool RoomIdArray::Contains(int32_t id) const {
  for (int32_t i = 0; i < count; ++i)
    if (data[i] == id) return true;
  return false;
}

// Leaves an empty array that Append can start again from nothing.
void RoomIdArray::Release() {
  MM_FREE(data);
  data = nullptr;
  count = capacity = 0;
}

// --- construction and defaults ----------------------------------------------------------

namespace {

// Borrowed records live inside the room record's own vector, so only an owned array is freed; the
// table object itself goes either way.
void FreeInstanceTable(RoomInstanceTable* table) {
  if (table == nullptr) return;
  if (table->owned) MM_FREE(table->records);
  delete table;
}

}  // namespace

CRoom::CRoom() {
  // The views must exist before Clear, which resets each of them; the zeros set here give way to
  // Reset's values before the constructor ends.
  for (RoomView*& v : m_views) {
    v = new RoomView();
    v->m_viewWidth = v->m_viewHeight = 0.0f;
    v->m_portWidth = v->m_portHeight = 0;
    v->m_borderH = v->m_borderV = 0;
    v->m_speedH = v->m_speedV = 0;
    v->m_followObject = 0;
  }
  ResetMaps();
  Clear();
  ResetMaps();
}

// The world runs the Clean Up events of a live room's instances before it lets
// the room go (World_LeaveRoom); the instances themselves go with Clear.
CRoom::~CRoom() {
  // Comes first because it still uses the views and maps. What follows frees the things Clear
  // keeps: the views, the name, the maps and the id arrays.
  Clear();
  for (RoomView*& v : m_views) {
    delete v;
    v = nullptr;
  }
  MM_FREE(m_name);
  m_name = nullptr;
  m_layerMap.Destroy();
  m_elementMap.Destroy();
  m_instanceMap.Destroy();
  m_sequenceElements.Release();
  m_effectLayers.Release();
}

void CRoom::ResetMaps() {
  m_layerMap.Destroy();
  m_elementMap.Destroy();
  m_instanceMap.Destroy();
  m_layerMap.Init(8);
  m_elementMap.Init(8);
  m_instanceMap.Init(8);
  // The cached element goes with the maps, so that it cannot outlast the entry it came from.
  m_elementCache = nullptr;
}

void CRoom::Clear() {
  m_width = 640;
  m_height = 480;
  m_speed = 30;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = true;
  m_enableViews = m_clearViewportBackground = m_clearDisplayBuffer = false;
  MM_FREE(m_caption);
  MM_FREE(m_creationCodeName);
  m_caption = nullptr;
  m_creationCodeName = nullptr;
  // Only the pointer is dropped, because copies of the room share the code object.
  m_creationCode = nullptr;
  // A borrowed record belongs to the room table and is merely let go.
  if (m_ownsRecord) delete m_record;
  m_record = nullptr;
  m_ownsRecord = false;
  FreeInstanceTable(m_instanceTable);
  m_instanceTable = nullptr;
  m_physicsWorld = false;
  // The world goes before the instances: their bodies live in it.
  Physics_DestroyWorld(m_physics, this);
  m_physics = nullptr;
  for (RoomView* v : m_views)
    if (v != nullptr) v->Reset();
  MM_FREE(m_createdIds);
  m_createdIds = nullptr;
  m_createdCount = 0;
  // Layers go before the maps are made afresh, so no id is left leading to a removed layer.
  Layer_ClearRoom(this);
  ResetMaps();
  // Empties the list but keeps its memory for the next ids.
  m_effectLayers.count = 0;
}

// --- reading a record --------------------------------------------------------------------

bool CRoom::LoadFromRecord(RoomRecord* record, int32_t formatVersion, std::string* error) {
  // Lets a room be loaded again: whatever an earlier load left is released before the new record
  // is attached.
  Clear();
  ResetMaps();
  m_record = record;
  m_ownsRecord = false;
  MM_FREE(m_name);
  m_name = ZRStrDup(record->name);
  m_caption = ZRStrDup(record->caption);
  m_width = record->width;
  m_height = record->height;
  m_speed = record->speed;
  m_persistent = record->persistent;
  m_colour = record->colour;
  m_showColour = record->showColour;
  if (kCodeCompiledMode || g_CodeGameData.codeOffsets != nullptr) {
    m_creationCodeName = ZRStrDup("");
    // A code value of -1 means the room has no creation code.
    m_creationCode = record->creationCode != -1 ? new CCode(static_cast<uint32_t>(record->creationCode), 0) : nullptr;
  }
  m_enableViews = (record->flags & 1) != 0;
  m_clearViewportBackground = (record->flags & 2) != 0;
  // This bit works the other way round from the two above: set, it turns clearing off. Flags of 5
  // give views on and both kinds of clearing off.
  m_clearDisplayBuffer = (record->flags & 4) == 0;
  // A template keeps the physics settings but makes no world: templates are never
  // run in, and the live room made from one creates its own world from them
  // (CRoom::Assign).
  m_physicsWorld = false;
  // For older formats the record's physics fields are not read and the room stays without physics.
  if (formatVersion >= 6) {
    m_physicsWorld = record->physics;
    m_physicsGravityX = static_cast<int32_t>(record->gravityX);
    m_physicsGravityY = static_cast<int32_t>(record->gravityY);
    m_physicsPixToMeters = record->pixToMeters;
  }
  // A refusal here leaves the room with its name, size and settings but with default views and no
  // instances or layers.
  if (record->hasLegacyBackgrounds) {
    if (error) *error = "Background found";
    return false;
  }
  // Views beyond the eighth are ignored. With three in the record, the other five keep the
  // defaults Clear gave them.
  const size_t views = record->views.size() < kRoomViewCount ? record->views.size() : kRoomViewCount;
  for (size_t i = 0; i < views; ++i) {
    const RoomViewRecord& src = record->views[i];
    RoomView* v = m_views[i];
    v->m_visible = src.visible;
    v->m_viewX = static_cast<float>(src.viewX);
    v->m_viewY = static_cast<float>(src.viewY);
    v->m_viewWidth = static_cast<float>(src.viewWidth);
    v->m_viewHeight = static_cast<float>(src.viewHeight);
    v->m_portX = src.portX;
    v->m_portY = src.portY;
    v->m_portWidth = src.portWidth;
    v->m_portHeight = src.portHeight;
    v->m_angle = 0.0f;
    v->m_borderH = src.borderH;
    v->m_borderV = src.borderV;
    v->m_speedH = src.speedH;
    v->m_speedV = src.speedV;
    v->m_followObject = src.followObject;
    v->m_cameraId = -1;
    // Done last, when the view is filled in. Without a camera the id stays -1.
    if (CCamera* camera = g_CM.CreateCameraForView(v)) v->m_cameraId = camera->GetID();
  }
  if (!record->instances.empty()) {
    m_instanceTable = new RoomInstanceTable();
    m_instanceTable->count = static_cast<int32_t>(record->instances.size());
    // Points straight into the record's vector, which must not grow or move while this table is in
    // use.
    m_instanceTable->records = record->instances.data();
    m_instanceTable->owned = false;
    // Registering overwrites the record's code values with the ids Code_Add returns. Without this
    // mark, a second load would register those ids as if they were code values.
    if (!record->codesRegistered) {
      for (RoomInstanceRecord& r : record->instances) {
        r.creationCode = Code_Add(static_cast<uint32_t>(r.creationCode), 0);
        r.preCreationCode = Code_Add(static_cast<uint32_t>(r.preCreationCode), 0);
      }
      record->codesRegistered = true;
    }
  }
  if (record->hasLegacyTiles) {
    if (error) *error = "Room tiles found\n";
    return false;
  }
  if (record->version >= 2) Layer_LoadFromRoomData(this, *record);
  // Without a hook the sequences are skipped and the load still succeeds.
  if (record->version >= 3 && !record->sequenceList.empty() && g_LayerSequenceHooks.roomSequences != nullptr)
    g_LayerSequenceHooks.roomSequences(this, record->sequenceList);
  return true;
}

void CRoom::MakeEmptyRecord() {
  // Only an owned record is deleted. The instance table is not touched.
  if (m_ownsRecord) delete m_record;
  auto* record = new RoomRecord();
  record->speed = 30;
  m_record = record;
  m_ownsRecord = true;
}

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex) {
  const int32_t count = m_instanceTable != nullptr ? m_instanceTable->count : 0;
  auto* records = static_cast<RoomInstanceRecord*>(
      MM_ALLOC(sizeof(RoomInstanceRecord) * static_cast<size_t>(count + 1)));
  // Nothing has been changed yet, so on failure the old table stays in force.
  if (records == nullptr) return -1;
  // Copying into a new array, one longer, leaves the game data's records as they were when the old
  // table was borrowed.
  if (count > 0) std::memcpy(records, m_instanceTable->records, sizeof(RoomInstanceRecord) * static_cast<size_t>(count));
  RoomInstanceRecord r;
  // Positions are cut to whole units toward zero: 10.9 becomes 10 and -3.7 becomes -3.
  r.x = static_cast<int32_t>(x);
  r.y = static_cast<int32_t>(y);
  r.objectIndex = objectIndex;
  r.id = Room_NextInstanceId();
  r.creationCode = -1;
  r.preCreationCode = -1;
  records[count] = r;
  // Only after the copy above, which reads from the old table.
  FreeInstanceTable(m_instanceTable);
  m_instanceTable = new RoomInstanceTable();
  m_instanceTable->records = records;
  m_instanceTable->count = count + 1;
  m_instanceTable->owned = true;
  return r.id;
}

void CRoom::ClearInstanceRecords() {
  // Borrowed records survive in the room record; only this room's view of them ends.
  FreeInstanceTable(m_instanceTable);
  m_instanceTable = nullptr;
}

void CRoom::AddEffectLayer(int32_t layerId) {
  // Each id is held once, because RemoveEffectLayer takes out a single match and a duplicate would
  // stay behind.
  if (!m_effectLayers.Contains(layerId)) m_effectLayers.Append(layerId);
}
