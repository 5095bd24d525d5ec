// CRoom: a room record. The room table (Room_Main) holds one template per room
// index, built from the game data's "ROOM" chunk; the game runs in live copies
// of them (Room_Live), one per room index. A room has a size, a speed, a
// background colour, eight views, an optional physics world, the instance
// records it creates when entered, its live instance lists and its layers
// (Room_Layers), which it keeps in a depth-ordered list with three maps.
//
// The record side (this file's .cpp: defaults, reading a record, the run-time
// record edits) belongs to the rooms library. The instance side (Assign, the
// instance lists, room upkeep) is built by the instances subsystem in
// Room_Live*.cpp and Room_Upkeep*.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Room/Room_Data.h"
#include "DU_Vodire/Platform/HashMap.h"

struct CCode;
struct CInstance;
struct CLayer;
struct CLayerElement;
struct CPhysicsWorld;

constexpr int32_t kRoomViewCount = 8;

struct RoomView {
  bool m_visible = false;
  float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 640.0f, m_viewHeight = 480.0f;
  int32_t m_portX = 0, m_portY = 0, m_portWidth = 640, m_portHeight = 480;
  float m_angle = 0.0f;
  int32_t m_borderH = 32, m_borderV = 32;
  int32_t m_speedH = -1, m_speedV = -1;
  int32_t m_followObject = -1;
  int32_t m_surfaceId = -1;  // set by the constructor only
  int32_t m_cameraId = -1;

  // The values CRoom::Clear restores (the surface id stays).
  void Reset();
};

// A room's instances, linked through CInstance::m_roomNext / m_roomPrev.
struct RoomInstanceList {
  CInstance* m_first = nullptr;
  CInstance* m_last = nullptr;
  int32_t m_count = 0;
};

// The instance records a room creates when it is entered.
struct RoomInstanceTable {
  int32_t count = 0;
  RoomInstanceRecord* records = nullptr;
  bool owned = false;  // false: the records belong to the room record read from the game data
};

// A growable int32 array {data, count, capacity}: capacity 1, then doubling.
struct RoomIdArray {
  int32_t* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Append(int32_t id);
  // Removes the first match by moving the last id into its place.
  bool RemoveSwap(int32_t id);
  bool Contains(int32_t id) const;
  void Release();
};

struct CRoom {
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // --- the record (Room_Class.cpp) ---------------------------------------------------
  // Restores every default, removes the room's layers and its map entries. The
  // room's instances are the live room's: ClearInstances (the instances
  // library) lets them go first.
  void Clear();
  // Fills the room from a record of the game data (the record stays owned by the
  // room table and must outlive the room). The first load registers the instance
  // records' code ids in the instance-code table and writes back their positions.
  // False when the record is refused (legacy backgrounds or tiles; *error says which).
  bool LoadFromRecord(RoomRecord* record, int32_t formatVersion, std::string* error);
  // A run-time room's own record: speed 30, no instances and no tiles.
  void MakeEmptyRecord();
  // Adds an instance record (room_instance_add): returns the new record's id.
  int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
  void ClearInstanceRecords();
  void AddSequenceElement(int32_t elementId) { m_sequenceElements.Append(elementId); }
  void RemoveSequenceElement(int32_t elementId) { m_sequenceElements.RemoveSwap(elementId); }
  void AddEffectLayer(int32_t layerId);
  void RemoveEffectLayer(int32_t layerId) { m_effectLayers.RemoveSwap(layerId); }
  void ClearEffectLayers() { m_effectLayers.count = 0; }
  // The three maps made afresh (8 entries each).
  void ResetMaps();

  // --- the instance side (Room_Live*.cpp, instances subsystem) ------------------------
  static void Assign(CRoom* destination, const CRoom* source, bool clearFirst, bool createInstances);
  CInstance* AddNewInstance(float x, float y, int32_t objectIndex);
  CInstance* AddNewInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
  CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
  void AddInstance(CInstance* instance);
  void DeleteInstance(CInstance* instance, bool removeFromCollector, bool removeFromLayer, bool checkMembership);
  void DetachInstance(CInstance* instance, bool removeFromLayer);
  void UnlinkInstance(CInstance* instance);
  void ClearActive();
  void ClearDeactivated();
  // The room's physics world, then its instances (active and deactivated, with
  // the collision trees rebuilt); a live room's before it is cleared or deleted.
  void ClearInstances();
  void ClearManagedInstances();
  void CleanUpPersistent();
  // Room upkeep (Room_Upkeep*.cpp).
  void RemoveDestroyedInstances(bool lookAhead);
  void ApplyActivation();

  // --- fields, in the record's order ------------------------------------------------
  char* m_caption = nullptr;  // owned
  int32_t m_speed = 30;
  int32_t m_width = 640;
  int32_t m_height = 480;
  bool m_persistent = false;
  uint32_t m_colour = 0xC0C0C0;
  bool m_showColour = true;
  bool m_enableViews = false;
  bool m_clearViewportBackground = false;
  bool m_clearDisplayBuffer = false;
  RoomView* m_views[kRoomViewCount] = {};  // owned
  char* m_creationCodeName = nullptr;      // owned; "" whenever the game has code objects
  CCode* m_creationCode = nullptr;         // shared by every copy, never freed by a room
  bool m_physicsWorld = false;
  int32_t m_physicsGravityX = 0;
  int32_t m_physicsGravityY = 0;
  float m_physicsPixToMeters = 0.0f;
  RoomInstanceList m_active;
  RoomInstanceList m_deactivated;
  int32_t* m_createdIds = nullptr;  // ids Assign created, waiting for their creation events
  int32_t m_createdCount = 0;
  const RoomRecord* m_record = nullptr;  // the room's record (owned when m_ownsRecord)
  bool m_ownsRecord = false;
  CPhysicsWorld* m_physics = nullptr;    // owned (physics)
  RoomInstanceTable* m_instanceTable = nullptr;
  char* m_name = nullptr;  // owned
  bool m_runtimeCopy = false;  // made by Room_Duplicate: owns its record and instance table
  CLayer* m_layersFirst = nullptr;
  CLayer* m_layersLast = nullptr;
  int32_t m_layerCount = 0;
  IntHashMap m_layerMap{};     // layer id -> CLayer
  IntHashMap m_elementMap{};   // element id -> CLayerElement
  CLayerElement* m_elementCache = nullptr;
  IntHashMap m_instanceMap{};  // instance id -> its instance element
  RoomIdArray m_sequenceElements;
  RoomIdArray m_effectLayers;
};

