// The instance record: construction, destruction, the object base overrides,
// the setters that keep dependent fields consistent, alarms, the path and
// timeline state, skeleton bookkeeping and physics at room start.
#include "DU_Vodire/Platform/Instance.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

uint64_t g_InstanceEventPass = 0;
int32_t g_InstanceSlotCount = 0;
bool g_InstanceTimeLineStarted = false;

namespace {

ZRObjectBase* g_InstancePrototype = nullptr;
// The keep-alive container the prototype was entered in: a new container (a new
// game) means the old prototype is the collector's and a new one is made.
const void* g_InstancePrototypeContainer = nullptr;

constexpr double kPi = 3.14159265358979323846;

// Components this close to 0 are 0 (cos 90 and the like).
inline float Snap(double v) { return std::fabs(v) < 1e-6 ? 0.0f : static_cast<float>(v); }

}  // namespace

namespace {
// The prototype is still the live object made here: the collector still holds
// it (registered, or young and not yet swept) and it still carries its class
// name (a collection that found no instance alive may have reclaimed it, and its
// memory may have been reused for something else).
bool PrototypeAlive() {
  if (g_InstancePrototype == nullptr || g_InstancePrototypeContainer != g_KeepAliveContainer) return false;
  if (!GC_ObjectIsLive(g_InstancePrototype)) return false;
  return g_InstancePrototype->m_className != nullptr &&
         std::strcmp(g_InstancePrototype->m_className, "[[Instance]]") == 0;
}
}  // namespace

ZRObjectBase* Instance_GetPrototype() {
  if (PrototypeAlive()) return g_InstancePrototype;
  ZRObjectBase* proto = Script_NewStaticStruct();
  if (proto == nullptr) {
    RValue v;
    Struct_New(&v);
    proto = v.pObj;
  }
  proto->m_className = "[[Instance]]";
  g_InstancePrototype = proto;
  g_InstancePrototypeContainer = g_KeepAliveContainer;
  GC_AddGlobalObject(proto);
  return proto;
}

void Instance_ForgetPrototype() {
  g_InstancePrototype = nullptr;
  g_InstancePrototypeContainer = nullptr;
}

// ---------------------------------------------------------------- the pool

namespace {

// Free records of the pool, linked through their first word. Blocks are never
// returned: the pool keeps what the largest room needed.
struct InstancePool {
  std::mutex lock;
  void* free = nullptr;
  int64_t blocks = 0;
};
InstancePool& Pool() {
  static InstancePool pool;
  return pool;
}
constexpr size_t kInstancesPerBlock = 256;
// Sanitizer builds give each instance a block of its own, so that a use after
// free is caught.
#if defined(SPD_ASAN) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

}  // namespace

void* CInstance::operator new(size_t size) {
  if (!kPooled || size != sizeof(CInstance)) return ::operator new(size);
  InstancePool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (pool.free == nullptr) {
    auto* block = static_cast<unsigned char*>(MM_ALLOC(sizeof(CInstance) * kInstancesPerBlock));
    if (block == nullptr) throw std::bad_alloc();
    ++pool.blocks;
    for (size_t i = kInstancesPerBlock; i-- > 0;) {
      void* cell = block + i * sizeof(CInstance);
      *static_cast<void**>(cell) = pool.free;
      pool.free = cell;
    }
  }
  void* cell = pool.free;
  pool.free = *static_cast<void**>(cell);
  return cell;
}

void CInstance::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  if (!kPooled || size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  InstancePool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  *static_cast<void**>(p) = pool.free;
  pool.free = p;
}

// ---------------------------------------------------------------- construction

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link)
    : ZRObjectBase(g_InstanceSlotCount, VALUE_UNSET), m_eventPassStamp(g_InstanceEventPass), m_id(id) {
  for (int32_t& alarm : m_alarms) alarm = -1;
  m_withLink.instance = this;
  SetObjectIndex(objectIndex, link);
  m_x = x;
  m_y = y;
  m_imageIndex = 0.0f;
  m_imageSpeed = 1.0f;
  m_xscale = 1.0f;
  m_yscale = 1.0f;
  m_angle = 0.0f;
  m_alpha = 1.0f;
  m_blend = 0xFFFFFF;
  m_xstart = m_xprevious = x;
  m_ystart = m_yprevious = y;
  m_gravityDirection = 270.0f;
  m_layer = -1;
  m_collisionWord = 2;
  UpdateSimpleDrawFlag();
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_INSTANCE;
  SetPrototype(Instance_GetPrototype());
}

void CInstance::Report(const char* text) const {
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}

// The destruction: the physics body, the collision trees, the object's lists and
// the skeletons. The world has taken the instance out of the id map, the pending
// lists and its room's lists before it let the instance go.
void CInstance::Detach() {
  Physics_FreeInstanceObject(this);
  Collision_RemoveInstance(this);
  if (m_object != nullptr) {
    m_object->RemoveInstance(this);
    m_object = nullptr;
  }
  if (m_previousObject != nullptr) {
    m_previousObject->RemoveInstance(this);
    m_previousObject = nullptr;
  }
  if (m_collisionSkeleton != nullptr) {
    Skeleton_Destroy(m_collisionSkeleton);
    m_collisionSkeleton = nullptr;
  }
  if (m_skeleton != nullptr) {
    Skeleton_Destroy(m_skeleton);
    m_skeleton = nullptr;
  }
}

CInstance::~CInstance() {
  // A pre-freed instance was detached on the main thread already; the delete may
  // run on the collector thread, where the run and collision lists are not ours.
  if (!m_detached) Detach();
  delete m_pathState;
  m_pathState = nullptr;
  m_sequenceInstance = nullptr;
  // Never leave a dangling link on the with list.
  if (m_withLink.list != nullptr && m_withLink.prev != nullptr && m_withLink.next != nullptr) {
    m_withLink.prev->next = m_withLink.next;
    m_withLink.next->prev = m_withLink.prev;
    m_withLink.prev = m_withLink.next = nullptr;
    m_withLink.list = nullptr;
  }
  if (m_gcSlot >= 0) GC_ReleaseSlot(&g_GCSlotTable, this);
  if (!m_detached) Collision_RemoveInstance(this);
}

bool CInstance::MarkForGC(uint32_t* bits, int32_t bitCount) {
  const bool marked = ZRObjectBase::MarkForGC(bits, bitCount);
  if (marked && m_sequenceInstance != nullptr && g_ObjectGC.pushForMark != nullptr)
    g_ObjectGC.pushForMark(m_sequenceInstance, this);
  return marked;
}

void CInstance::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void CInstance::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

void CInstance::PreFree() {
  Detach();
  m_detached = true;
  ZRObjectBase::PreFree();
}

// ---------------------------------------------------------------- object

void CInstance::SetObjectIndex(int32_t objectIndex, bool link) {
  CObject* object = ObjectTable_Find(objectIndex);
  if (m_object != nullptr) m_object->RemoveInstance(this);
  m_objectIndex = objectIndex;
  m_object = object;
  if (object == nullptr) return;
  if (link) object->AddInstance(this);
  SetFlag(INSTANCE_FLAG_VISIBLE, (object->flags & OBJECT_FLAG_VISIBLE) != 0);
  SetFlag(INSTANCE_FLAG_SOLID, (object->flags & OBJECT_FLAG_SOLID) != 0);
  SetFlag(INSTANCE_FLAG_PERSISTENT, (object->flags & OBJECT_FLAG_PERSISTENT) != 0);
  SetFlag(INSTANCE_FLAG_MANAGED, (object->flags & OBJECT_FLAG_MANAGED) != 0);
  m_spriteIndex = object->spriteIndex;
  m_maskIndex = object->maskIndex;
}

void CInstance::RelinkToObject() {
  if (m_previousObject != nullptr) {
    m_previousObject->RemoveInstance(this);
    m_previousObject = nullptr;
  }
  if (m_object != nullptr) m_object->AddInstance(this);
}

const char* CInstance::ObjectName() const {
  return m_object != nullptr ? m_object->name.c_str() : "<undefined>";
}

// ---------------------------------------------------------------- motion

void CInstance::SetPosition(float x, float y) {
  const bool moved = x != m_x || y != m_y || m_skeleton != nullptr;
  m_x = x;
  m_y = y;
  if (moved) MarkShapeChanged();
}

// The box is out of date and the collision index is told (it queues the instance).
void CInstance::MarkShapeChanged() {
  SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
  Collision_MarkDirty(this);
}

void CInstance::RecomputeSpeedAndDirection() {
  const double h = m_hspeed;
  const double v = m_vspeed;
  m_speed = static_cast<float>(std::sqrt(h * h + v * v));
  if (h == 0.0 && v == 0.0) return;  // the direction stays as it was
  double d = std::atan2(-v, h) * 180.0 / kPi;
  if (d < 0.0) d += 360.0;
  if (d >= 360.0) d -= 360.0;
  m_direction = static_cast<float>(d);
}

void CInstance::RecomputeComponents() {
  const double a = static_cast<double>(m_direction) * kPi / 180.0;
  m_hspeed = Snap(m_speed * std::cos(a));
  m_vspeed = Snap(-m_speed * std::sin(a));
}

void CInstance::SetHSpeed(float h) {
  if (std::isnan(h)) return;
  m_hspeed = h;
  RecomputeSpeedAndDirection();
}

void CInstance::SetVSpeed(float v) {
  if (std::isnan(v)) return;
  m_vspeed = v;
  RecomputeSpeedAndDirection();
}

void CInstance::SetSpeed(float s) {
  if (std::isnan(s)) return;
  m_speed = s;
  RecomputeComponents();
}

void CInstance::SetDirection(double degrees) {
  if (!std::isfinite(degrees)) return;
  double d = std::fmod(degrees, 360.0);
  if (d < 0.0) d += 360.0;
  float f = static_cast<float>(d);
  if (f >= 360.0f) f = 0.0f;  // -1e-9 wraps to 360 - tiny, which rounds to 360 in single precision
  m_direction = f;
  RecomputeComponents();
}

// ---------------------------------------------------------------- image

void CInstance::UpdateSimpleDrawFlag() {
  SetFlag(INSTANCE_FLAG_SIMPLE_DRAW,
          m_xscale == 1.0f && m_yscale == 1.0f && m_angle == 0.0f && m_blend == 0xFFFFFF && m_alpha == 1.0f);
}

void CInstance::SetImageAngle(double degrees) {
  if (std::isnan(degrees)) {
    Report("Attempting to set image angle to NaN\n");
    return;
  }
  m_angle = static_cast<float>(degrees);
  UpdateSimpleDrawFlag();
  MarkShapeChanged();
}

void CInstance::SetImageXScale(double scale) {
  m_xscale = static_cast<float>(scale);
  UpdateSimpleDrawFlag();
  MarkShapeChanged();
}

void CInstance::SetImageYScale(double scale) {
  m_yscale = static_cast<float>(scale);
  UpdateSimpleDrawFlag();
  MarkShapeChanged();
}

float CInstance::GetImageNumber() {
  InstanceSpriteInfo info;
  if (!Sprite_InstanceInfo(m_spriteIndex, &info)) return 0.0f;
  // A skeleton sprite's frames are those of the animation on its first track.
  if (info.skeletonData != nullptr) {
    CSkeletonInstance* skeleton = GetSkeletonAnimation();
    if (skeleton != nullptr) return skeleton->GetFrameCount(Sprite_Get(m_spriteIndex), 0);
  }
  return static_cast<float>(info.frameCount);
}

float CInstance::GetImageIndex() {
  const float count = GetImageNumber();
  if (count != m_frameCountSeen) {
    // The sprite's frame count changed since the last read: keep the same share
    // of the animation.
    if (m_frameCountSeen > 0.0f && count > 0.0f) m_imageIndex = m_imageIndex * count / m_frameCountSeen;
    m_frameCountSeen = count;
  }
  return m_imageIndex;
}

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite != m_spriteIndex) {
    m_imageIndex = 0.0f;
    m_imageResetWord = 0;
    m_frameCountSeen = -1.0f;
  }
  m_spriteIndex = sprite;
  MarkShapeChanged();
}

void CInstance::SetMaskIndex(int32_t sprite) {
  m_maskIndex = sprite;
  MarkShapeChanged();
}

// ---------------------------------------------------------------- alarms, path

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) m_alarms[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const {
  return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? m_alarms[index] : -1;
}

InstancePathState* CInstance::PathState(bool create) {
  if (m_pathState == nullptr && create) m_pathState = new InstancePathState();
  return m_pathState;
}

namespace {
inline float Clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}
}  // namespace

void CInstance::SetPathPosition(float position) { PathState(true)->pathPosition = Clamp01(position); }

void CInstance::SetPathPositionPrevious(float position) {
  PathState(true)->pathPositionPrevious = Clamp01(position);
}

// ---------------------------------------------------------------- skeletons

CSkeletonInstance* CInstance::GetSkeletonAnimation() {
  InstanceSpriteInfo info;
  if (!Sprite_InstanceInfo(m_spriteIndex, &info) || info.skeletonData == nullptr) return nullptr;
  // A state made for another skeleton sprite is made again for this one (not while
  // its own update runs the events that changed the sprite: then there is none).
  if (m_skeleton != nullptr && Skeleton_DataOf(m_skeleton) != info.skeletonData) {
    if (Skeleton_IsBusy(m_skeleton)) return nullptr;
    Skeleton_Destroy(m_skeleton);
    m_skeleton = nullptr;
  }
  if (m_skeleton == nullptr) m_skeleton = Skeleton_Create(info.skeletonData);
  return m_skeleton;
}

CSkeletonInstance* CInstance::RefreshCollisionSkeleton() {
  InstanceSpriteInfo mask;
  bool skeletonMask = false;
  if (m_maskIndex >= 0 && Sprite_InstanceInfo(m_maskIndex, &mask))
    skeletonMask = mask.kind == SPRITE_KIND_SKELETON && mask.skeletonData != nullptr;
  if (m_collisionSkeleton != nullptr) {
    if ((!skeletonMask || Skeleton_DataOf(m_collisionSkeleton) != mask.skeletonData) &&
        !Skeleton_IsBusy(m_collisionSkeleton)) {
      Skeleton_Destroy(m_collisionSkeleton);
      m_collisionSkeleton = nullptr;
      SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
      Collision_MarkDirty(this);
    }
  }
  if (skeletonMask && m_collisionSkeleton == nullptr) {
    m_collisionSkeleton = Skeleton_Create(mask.skeletonData);
    SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    Collision_MarkDirty(this);
  }
  return skeletonMask ? m_collisionSkeleton : nullptr;
}

CSkeletonInstance* CInstance::GetCollisionSkeleton() {
  if (m_maskIndex >= 0) return RefreshCollisionSkeleton();
  if (m_skeleton == nullptr) return nullptr;
  InstanceSpriteInfo info;
  if (Sprite_InstanceInfo(m_spriteIndex, &info) && info.kind == SPRITE_KIND_SKELETON) return m_skeleton;
  return nullptr;
}

bool CInstance::HasSkeletonMask() {
  InstanceSpriteInfo info;
  if (m_maskIndex >= 0)
    return Sprite_InstanceInfo(m_maskIndex, &info) && info.kind == SPRITE_KIND_SKELETON;
  return m_skeleton != nullptr && Sprite_InstanceInfo(m_spriteIndex, &info) && info.kind == SPRITE_KIND_SKELETON;
}

void CInstance::PrepareForCollision(bool force) {
  RefreshCollisionSkeleton();
  if (!HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
    if (!HasSkeletonMask()) return;
    CSkeletonInstance* skeleton = GetCollisionSkeleton();
    if (skeleton == nullptr) return;
    if (!Skeleton_UpdateToFrame(skeleton, GetImageIndex(), m_x, m_y, m_xscale, m_yscale, m_angle, m_spriteIndex))
      return;
  }
  ComputeBoundingBox(force);
}

// ---------------------------------------------------------------- physics

void CInstance::RecreatePhysics(CRoom* room) {
  Physics_FreeInstanceObject(this);
  if (m_object != nullptr && m_object->usesPhysics) Physics_CreateInstanceFixture(this, room);
}
