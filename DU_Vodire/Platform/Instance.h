// CInstance: the record of one game-object instance. It is a collectable object
// (object kind 1) whose members are the instance's script variables; its
// built-in state (position, motion, sprite and image, alarms, path and
// timeline, bounding box, flags, links to its object, physics body and
// skeletons) lives in fixed fields that the built-in variables and the
// instance, collision and event code read and write.
//
// The record's plain code (its pool, the prototype, the motion setters, alarms,
// the path state) is the core's (Instance_Record.cpp beside this header); what
// it reads of its sprite is the sprite table's (Sprite_Instance.cpp); its life
// cycle, its shape and collision geometry are the instances subsystem's
// (Files/Object/Instance*.cpp), which calls its object's lists, the collision
// index, the physics world and the skeleton states (Sprite_Skeleton.h) directly.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Platform/ObjectBase.h"

struct CObject;
struct CPhysicsObject;
struct CRoom;
struct CSkeletonInstance;
struct CInstance;
struct ObjectInstanceNode;

// ---------------------------------------------------------------- flags

constexpr uint32_t INSTANCE_FLAG_DESTROYED = 1u << 0;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 1u << 1;
// Set by the instance code once the instance takes part in the game; with-blocks
// only visit instances that carry it.
constexpr uint32_t INSTANCE_FLAG_ACTIVE = 1u << 2;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 1u << 3;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 1u << 4;
constexpr uint32_t INSTANCE_FLAG_SOLID = 1u << 5;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 1u << 6;
constexpr uint32_t INSTANCE_FLAG_DESTROY_EVENTS_DONE = 1u << 7;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 1u << 10;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 1u << 11;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 1u << 12;
constexpr uint32_t INSTANCE_FLAG_SIMPLE_DRAW = 1u << 14;
constexpr uint32_t INSTANCE_FLAG_IN_COLLISION_TREE = 1u << 15;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 1u << 13;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 1u << 17;
constexpr uint32_t INSTANCE_FLAG_PENDING_OBJECT_UPDATE = 1u << 18;
constexpr uint32_t INSTANCE_FLAG_ACTIVATION_QUEUED = 1u << 19;
// The instance lies in its room's deactivated list.
constexpr uint32_t INSTANCE_FLAG_IN_DEACTIVATED_LIST = INSTANCE_FLAG_ACTIVATION_QUEUED;
constexpr uint32_t INSTANCE_FLAG_ROLLBACK_DESTROYED = 1u << 20;
constexpr uint32_t INSTANCE_FLAG_DEFERRED_DESTROY = INSTANCE_FLAG_ROLLBACK_DESTROYED;
constexpr uint32_t INSTANCE_FLAG_MANAGED = 1u << 21;
// A deferred destruction runs the Destroy event when it is carried out.
constexpr uint32_t INSTANCE_FLAG_DEFERRED_DESTROY_EVENT = 1u << 22;
constexpr uint32_t INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 1u << 24;
constexpr uint32_t INSTANCE_FLAG_NOT_WORLD_LAYER = 1u << 25;
// The instance's layer lives in GUI space: pointer tests take GUI coordinates.
constexpr uint32_t INSTANCE_FLAG_GUI_SPACE = 1u << 26;
// Searches over instance lists skip instances with any of these.
constexpr uint32_t INSTANCE_FLAGS_SKIPPED = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED |
                                           INSTANCE_FLAG_ROLLBACK_DESTROYED;
constexpr uint32_t INSTANCE_FLAGS_AT_CONSTRUCTION = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;
constexpr int32_t INSTANCE_FIRST_ID = 100000;
constexpr int32_t SPRITE_KIND_SKELETON = 3;

// ---------------------------------------------------------------- records

// Path and timeline state: 13 words, made on first use.
struct InstancePathState {
  int32_t pathIndex = -1;
  float pathPosition = 0.0f;
  float pathPositionPrevious = 0.0f;
  float pathSpeed = 0.0f;
  float pathScale = 0.0f;
  float pathOrientation = 0.0f;
  int32_t pathEndAction = 0;
  float pathOriginX = 0.0f;
  float pathOriginY = 0.0f;
  int32_t timelineIndex = -1;
  float timelineBookkeeping = 0.0f;
  float timelinePosition = 0.0f;
  float timelineSpeed = 1.0f;
};
static_assert(sizeof(InstancePathState) == 13 * 4, "the path and timeline state is 13 words");

// An intrusive list head used by the collision passes.
struct InstanceListHead {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
};

// The link of the with list (Code_With): previous, next, the list the link is
// on (null when on none) and the instance it belongs to.
struct InstanceWithLink {
  InstanceWithLink* prev = nullptr;
  InstanceWithLink* next = nullptr;
  void* list = nullptr;
  CInstance* instance = nullptr;
};

// What the instance reads of a sprite.
struct InstanceSpriteInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xorigin = 0;
  int32_t yorigin = 0;
  int32_t frameCount = 0;
  int32_t bboxLeft = 0;
  int32_t bboxTop = 0;
  int32_t bboxRight = 0;
  int32_t bboxBottom = 0;
  int32_t kind = 0;           // mask kind; 3: the skeleton's own shapes
  bool nineSlice = false;     // nine-slice data enabled
  const void* skeletonData = nullptr;  // a skeleton sprite's CSkeletonSprite; null for other kinds
};

// The mask rectangle of an instance kept with what it was worked out from
// (CInstance::KeptMaskRect): its corners and, for each of its first two edges,
// the unit normal and the corners' extent along it, as the oriented rectangle
// tests work them out. `from` holds the mask sprite, the bits of the position,
// the scales and the angle, and the sprite's box and origin.
struct InstanceMaskRect {
  uint32_t from[12] = {};
  bool kept = false;
  bool axisValid[2] = {false, false};
  float corners[8] = {};
  float axis[2][2] = {};
  float extent[2][2] = {};  // lowest, highest
};

// The event-pass counter that new instances stamp themselves with.
extern uint64_t g_InstanceEventPass;
// The number of instance variable slots the game data declares (slot count of
// new instances).
extern int32_t g_InstanceSlotCount;
// Set once any instance's time line was started (never cleared): while it is
// false no instance can have one running and the time-line phase skips its walk.
extern bool g_InstanceTimeLineStarted;

// ---------------------------------------------------------------- saved form

// The typed reads and writes the saved instance record needs: the saved-value
// operations plus single-precision floats and unsigned words (type codes 8 and 5).
struct InstanceSaveIO : ValueBufferIO {
  virtual void WriteF32(float v) = 0;
  virtual uint32_t ReadU32() = 0;
  virtual float ReadF32() = 0;
  // False once a read ran past the end of the data.
  virtual bool Ok() const { return true; }
};

// ---------------------------------------------------------------- the record

struct CInstance : ZRObjectBase {
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);
  // The record's own parts only (its path state, its place on a with list, its
  // collector slot); the instances subsystem has detached it (Detach) before it
  // lets the record go.
  ~CInstance() override;

  // Instances come from a pool of their own (blocks of records kept for the
  // run): entering a room of thousands of instances allocates nothing per
  // instance once the pool has grown. The collector may free on its thread.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  // Takes the instance off the physics world, the collision index and its
  // objects' lists and frees its skeletons (a second call finds nothing left).
  // The instances subsystem calls it where it lets an instance go (the world's
  // release of an instance, DU_Vodire/Files/Object); a record that was never in
  // the world needs none of it. The record's code never calls it.
  void Detach();

  // Object.
  void SetObjectIndex(int32_t objectIndex, bool link);
  void RelinkToObject();
  const char* ObjectName() const;

  // Motion and position.
  void SetPosition(float x, float y);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void SetSpeed(float s);
  void SetDirection(double degrees);
  // Speed and direction from the two components, after both were written
  // directly (the component setters do nothing for a value already held).
  void RecomputeSpeedAndDirection();
  // Marks the bounding box out of date and queues the instance in the collision index.
  void MarkShapeChanged();

  // Image.
  void SetImageAngle(double degrees);
  void SetImageXScale(double scale);
  void SetImageYScale(double scale);
  void UpdateSimpleDrawFlag();
  float GetImageIndex();
  float GetImageNumber();
  void SetSpriteIndex(int32_t sprite);
  void SetMaskIndex(int32_t sprite);

  // Alarms (index 0 to 11; others ignored, read as -1).
  void SetAlarm(int32_t index, int32_t value);
  int32_t GetAlarm(int32_t index) const;

  // Path and timeline state: the record, made when create is set and it is missing.
  InstancePathState* PathState(bool create);
  void SetPathPosition(float position);
  void SetPathPositionPrevious(float position);

  // Collision geometry.
  void ComputeBoundingBox(bool force);
  void ComputeMaskRect(float out[8]) const;
  // The mask rectangle with its axes, given the mask sprite's info, worked out
  // again only when the sprite, the position, the scales, the angle or the
  // sprite's box or origin changed; a nine-slice sprite's is worked out each time.
  const InstanceMaskRect& KeptMaskRect(const InstanceSpriteInfo& info);
  CSkeletonInstance* GetSkeletonAnimation();
  CSkeletonInstance* GetCollisionSkeleton();
  CSkeletonInstance* RefreshCollisionSkeleton();
  bool HasSkeletonMask();
  // The frame a collision skeleton is posed and measured at: 0 for a skeleton
  // sprite named by the mask index, else the image index. One prepare samples it
  // once, so the pose check and the box see the same frame (no part of the
  // runner keeps a sub-frame remainder to add to it).
  float GetCollisionFrame();
  void PrepareForCollision(bool force);

  // Physics at room start.
  void RecreatePhysics(CRoom* room);

  // Saved form.
  // Into an engine buffer: Instance_SerialiseToBuffer (InstanceBuffer.h).
  void Serialise(InstanceSaveIO* out);
  // Reads a record written by Serialise back into this instance (the object
  // record is looked up again; no list is changed). False, with the instance
  // in a consistent state, when the data ends early or is malformed.
  bool Deserialise(InstanceSaveIO* in);

  bool HasFlag(uint32_t flag) const { return (m_instanceFlags & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) {
    if (on) {
      m_instanceFlags |= flag;
      if ((flag & INSTANCE_FLAG_TIMELINE_RUNNING) != 0) g_InstanceTimeLineStarted = true;
    } else {
      m_instanceFlags &= ~flag;
    }
  }
  // For code that writes the flag word whole (loaders, copies).
  void NoteFlags() {
    if (HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING)) g_InstanceTimeLineStarted = true;
  }

  // The fields the per-step walks read come first, so that a walk meets each
  // instance on as few cache lines as it can.
  CInstance* m_roomNext = nullptr;
  InstancePathState* m_pathState = nullptr;
  CObject* m_object = nullptr;
  uint64_t m_eventPassStamp;
  uint32_t m_instanceFlags = INSTANCE_FLAGS_AT_CONSTRUCTION;
  int32_t m_objectIndex = -1;
  int32_t m_spriteIndex = -1;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  float m_x, m_y;
  float m_xprevious, m_yprevious;
  float m_hspeed = 0.0f;
  float m_vspeed = 0.0f;
  float m_friction = 0.0f;
  float m_gravity = 0.0f;
  float m_depth = 0.0f;
  int32_t m_id;
  CPhysicsObject* m_physics = nullptr;
  CSkeletonInstance* m_skeleton = nullptr;
  CSkeletonInstance* m_collisionSkeleton = nullptr;
  ZRObjectBase* m_sequenceInstance = nullptr;
  // The head on the sprite's own frames sequence (for a sprite that plays by
  // one), its direction (below 0 backwards; 0, a head that never turned,
  // forwards) and where it stood before the last animation step.
  float m_sequenceHead = 0.0f;
  int32_t m_sequenceDirection = 0;
  float m_sequenceHeadPrevious = 1.0f;
  // Frames the animation step took off the image index by wrapping it (a frame
  // count for each wrap past the end, less one for each below 0) since they were
  // last used: draw_self, the default draw of a skeleton and the skeleton's
  // bringing up to date add them back to the frame and clear them, so a
  // skeleton's time runs on across the wrap. A new sprite or a restarted
  // skeleton animation clears them.
  float m_wrappedFrames = 0.0f;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  float m_alpha = 1.0f;
  uint32_t m_blend = 0xFFFFFF;
  float m_xstart, m_ystart;
  float m_direction = 0.0f;
  float m_speed = 0.0f;
  float m_gravityDirection = 270.0f;
  float m_bboxLeft = 0.0f, m_bboxTop = 0.0f, m_bboxRight = 0.0f, m_bboxBottom = 0.0f;
  int32_t m_alarms[INSTANCE_ALARM_COUNT];
  int32_t m_destroyWords[2] = {-1, -1};
  // The rollback frame in which a deferred destruction was asked for.
  int64_t m_rollbackDestroyFrame = -1;
  int32_t m_createWord = 0;
  void* m_createData = nullptr;
  CObject* m_previousObject = nullptr;
  int32_t m_layer = -1;
  int32_t m_maskIndex = -1;
  uint16_t m_collisionWord = 2;
  // Mouse-over bits: 1 inside, 2 outside, 4 inside changed, 8 outside changed
  // (kept here so that a rollback restores them with the instance).
  int16_t m_mouseOver = 0;
  CInstance* m_roomPrev = nullptr;
  InstanceListHead m_collisionLists[3];
  float m_frameCountSeen = -1.0f;
  int32_t m_collisionIndex = -1;
  // Where the instance was put in the step's list of layer moves; only a hint,
  // trusted when that entry still holds this instance.
  int32_t m_layerMoveSlot = -1;
  // Its nodes in its object's own list and in that object's family list, as
  // kept when they were appended: only hints, trusted when the node is still in
  // that list and still holds this instance (the removal then needs no search).
  ObjectInstanceNode* m_objectListNodes[2] = {nullptr, nullptr};
  InstanceWithLink m_withLink;
  InstanceMaskRect m_maskRect;

 private:
  void RecomputeComponents();
  void Report(const char* text) const;
};

// The shared "[[Instance]]" prototype of every instance (made on first use).
ZRObjectBase* Instance_GetPrototype();
// Forgets it (end of the game, tests).
void Instance_ForgetPrototype();
// The instance of an object, or null when the object is not an instance.
inline CInstance* Instance_Of(ZRObjectBase* obj) {
  return (obj != nullptr && obj->m_objectKind == OBJECT_KIND_INSTANCE) ? static_cast<CInstance*>(obj) : nullptr;
}

// ---------------------------------------------------------------- geometry

// A rectangle is four corners (x, y) in order around it.
bool Geometry_OrientedRectsOverlap(const float a[8], const float b[8]);
// The same test on kept mask rectangles (the answer Geometry_OrientedRectsOverlap
// gives for their corners).
bool Geometry_KeptRectsOverlap(const InstanceMaskRect& a, const InstanceMaskRect& b);
// The ellipse's centre x is scaled with the rectangle and written back.
bool Geometry_OrientedRectEllipse(const float rect[8], float centre[2], float radiusX, float radiusY);
bool Geometry_OrientedRectSegment(const float rect[8], const float segment[4]);
bool Geometry_OrientedRectPoint(const float rect[8], const float point[2]);
