// The instance's life cycle and shape: construction (onto its object's lists),
// detaching (off the physics world, the collision index, the object's lists and
// the skeletons), the setters that mark the shape changed, the collision
// skeleton and physics at room start. The record's plain code, with its
// destructor and the object base overrides, is
// DU_Vodire/Platform/Instance_Record.cpp.
#include "DU_Vodire/Platform/Instance.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// ---------------------------------------------------------------- construction

namespace {
// What an instance takes from its object: the flags the object gives its
// instances, its sprite and its mask.
inline void TakeObjectFields(CInstance* i, const CObject* object) {
  const uint32_t of = object->flags;
  i->SetFlag(INSTANCE_FLAG_VISIBLE, (of & OBJECT_FLAG_VISIBLE) != 0);
  i->SetFlag(INSTANCE_FLAG_SOLID, (of & OBJECT_FLAG_SOLID) != 0);
  i->SetFlag(INSTANCE_FLAG_PERSISTENT, (of & OBJECT_FLAG_PERSISTENT) != 0);
  i->SetFlag(INSTANCE_FLAG_MANAGED, (of & OBJECT_FLAG_MANAGED) != 0);
  i->m_spriteIndex = object->spriteIndex;
  i->m_maskIndex = object->maskIndex;
}
}  // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link)
    : ZRObjectBase(g_InstanceSlotCount, VALUE_UNSET), m_eventPassStamp(g_InstanceEventPass), m_id(id) {
  for (int32_t& alarm : m_alarms) alarm = -1;
  m_withLink.instance = this;
  // SetObjectIndex for a record on no object's lists and on no layer.
  CObject* object = ObjectTable_Find(objectIndex);
  m_objectIndex = objectIndex;
  m_object = object;
  if (object != nullptr) {
    if (link) object->AddInstance(this);
    TakeObjectFields(this, object);
  }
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
  // The scales, the angle, the alpha and the blend just set are the plain ones.
  m_instanceFlags |= INSTANCE_FLAG_SIMPLE_DRAW;
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_INSTANCE;
  SetPrototype(Instance_GetPrototype());
}

// The detaching: the physics body, the collision trees, the object's lists and
// the skeletons. The world has taken the instance out of the id map, the pending
// lists and its room's lists before it lets the instance go.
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

// ---------------------------------------------------------------- object

void CInstance::SetObjectIndex(int32_t objectIndex, bool link) {
  CObject* object = ObjectTable_Find(objectIndex);
  if (m_object != nullptr) m_object->RemoveInstance(this);
  m_objectIndex = objectIndex;
  m_object = object;
  if (HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER)) Layer_NoteEventListsChanged();
  if (object == nullptr) return;
  if (link) object->AddInstance(this);
  TakeObjectFields(this, object);
}

void CInstance::RelinkToObject() {
  if (m_previousObject != nullptr) {
    m_previousObject->RemoveInstance(this);
    m_previousObject = nullptr;
  }
  if (m_object != nullptr) m_object->AddInstance(this);
}

// ---------------------------------------------------------------- motion

namespace {
// The box is out of date and the collision index is told (it queues the
// instance). In line in this file's setters: a spark writes its scales and its
// angle every step.
[[gnu::always_inline]] inline void ShapeChanged(CInstance* i) {
  i->m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  // Only an instance in the index has a queue to join (Collision_MarkDirty's
  // own tests); a spark or a trail that moves every step stops at the flag.
  const CObject* o = i->m_object;
  if (o != nullptr && ((o->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) != 0 || i->HasFlag(INSTANCE_FLAG_SOLID)))
    Collision_MarkDirty(i);
}
}  // namespace

void CInstance::SetPosition(float x, float y) {
  const bool moved = x != m_x || y != m_y || m_skeleton != nullptr;
  m_x = x;
  m_y = y;
  if (moved) ShapeChanged(this);
}

void CInstance::MarkShapeChanged() { ShapeChanged(this); }

namespace {
// Stores the value narrowed to the field's float; false when the field already
// held those very bits (a NaN the same NaN, -0 not 0), so that nothing changed.
bool StoreIfChanged(float* field, double value) {
  const float f = static_cast<float>(value);
  if (std::memcmp(field, &f, sizeof f) == 0) return false;
  *field = f;
  return true;
}

// Scale or angle changed: the plain-draw flag and the shape follow. A write of
// the value already held changes neither (every writer of the flag's fields
// keeps the flag up to date), so it is left alone. The flag needs each of its
// fields at its plain value: one written to anything else clears it, whatever
// the others hold (a spark shrinks every step).
[[gnu::always_inline]] inline void ImageChanged(CInstance* instance, bool plainValue) {
  if (plainValue)
    instance->UpdateSimpleDrawFlag();
  else
    instance->m_instanceFlags &= ~INSTANCE_FLAG_SIMPLE_DRAW;
  ShapeChanged(instance);
}

// A scale of 1 by its bits, as the plain-draw flag tests it (1.0f is the only
// float equal to 1).
bool IsOneBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == 0x3F800000u;
}
}  // namespace

// ---------------------------------------------------------------- image

void CInstance::SetImageAngle(double degrees) {
  // Reported on the console and refused rather than raised as a script error:
  // a game's own arithmetic can reach a NaN angle in a step (from an infinite
  // value), and an error there would end the game where keeping the angle it
  // had costs nothing.
  if (std::isnan(degrees)) {
    Report("Attempting to set image angle to NaN\n");
    return;
  }
  const float before = m_angle;
  if (!StoreIfChanged(&m_angle, degrees)) return;
  // The plain-draw flag needs an angle of 0: a turn between two other angles
  // (an instance that spins turns every step) leaves it as it was, off.
  if (before != 0.0f && m_angle != 0.0f)
    ShapeChanged(this);
  else
    ImageChanged(this, m_angle == 0.0f);  // either zero (never a NaN here)
}

void CInstance::SetImageXScale(double scale) {
  if (StoreIfChanged(&m_xscale, scale)) ImageChanged(this, IsOneBits(m_xscale));
}

void CInstance::SetImageYScale(double scale) {
  if (StoreIfChanged(&m_yscale, scale)) ImageChanged(this, IsOneBits(m_yscale));
}

// A new sprite keeps the frame shown when the sprite has that frame (an animation
// switched to its mirror image goes on where it was); a frame beyond the new
// sprite's last starts it again at 0, and on a sprite that plays by its own
// sequence the head goes to the first frame's key. The skeleton state goes with
// the old sprite (one whose own update is running, and so has run the event that
// changed the sprite, is let go once the update is over) and a skeleton sprite
// gets a new one.
void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite != m_spriteIndex) {
    m_frameCountSeen = -1.0f;
    if (m_skeleton != nullptr && !Skeleton_IsBusy(m_skeleton)) {
      Skeleton_Destroy(m_skeleton);
      m_skeleton = nullptr;
    }
    m_spriteIndex = sprite;
    GetSkeletonAnimation();
    const CSprite* s = Sprite_Get(sprite);
    const float frames = s != nullptr ? static_cast<float>(s->frameCount) : 0.0f;
    if (std::trunc(m_imageIndex) >= frames) {
      m_imageIndex = 0.0f;
      float first = 0.0f;
      if (s != nullptr && s->sequence != nullptr && g_LayerSequenceHooks.spriteFirstFrameTime != nullptr &&
          g_LayerSequenceHooks.spriteFirstFrameTime(s, &first))
        m_sequenceHead = first;
    }
    m_wrappedFrames = 0.0f;
  }
  m_spriteIndex = sprite;
  ShapeChanged(this);
}

void CInstance::SetMaskIndex(int32_t sprite) {
  if (sprite == m_maskIndex) return;
  m_maskIndex = sprite;
  ShapeChanged(this);
}

// ---------------------------------------------------------------- alarms, path

// ---------------------------------------------------------------- skeletons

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

void CInstance::PrepareForCollision(bool force) {
  RefreshCollisionSkeleton();
  if (!HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
    if (!HasSkeletonMask()) return;
    CSkeletonInstance* skeleton = GetCollisionSkeleton();
    if (skeleton == nullptr) return;
    if (!Skeleton_UpdateToFrame(skeleton, GetCollisionFrame(), m_x, m_y, m_xscale, m_yscale, m_angle, m_spriteIndex))
      return;
  }
  ComputeBoundingBox(force);
}

// ---------------------------------------------------------------- physics

void CInstance::RecreatePhysics(CRoom* room) {
  Physics_FreeInstanceObject(this);
  if (m_object != nullptr && m_object->usesPhysics) Physics_CreateInstanceFixture(this, room);
}
