// What an instance reads of its sprite and mask: the frame count and the image
// index (which a skeleton state rescales), the skeleton state of a skeleton sprite (made on first
// use, made again for another skeleton) and whether the collision mask is a
// skeleton's own shapes. The sprite table answers them; the instance record
// (DU_Vodire/Platform/Instance.h) keeps the fields.
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"

float CInstance::GetImageNumber() {
  // Read from the sprite itself, as Sprite_InstanceInfo reads the two fields.
  CSprite* s = Sprite_Get(m_spriteIndex);
  if (s == nullptr) return 0.0f;
  // A skeleton sprite's frames are those of the animation on its first track.
  if (s->kind == kSpriteKindSkeleton && s->skeleton != nullptr) {
    CSkeletonInstance* skeleton = GetSkeletonAnimation();
    if (skeleton != nullptr) return skeleton->GetFrameCount(s, 0);
  }
  return static_cast<float>(s->frameCount);
}

// Only an instance with a skeleton state follows a change of frame count: the
// image index and the state's last posed frame keep the same share of the
// animation. Without a state the image index is read as it stands.
float CInstance::GetImageIndex() {
  if (m_skeleton == nullptr || m_skeleton->data == nullptr) return m_imageIndex;
  const CSprite* s = Sprite_Get(m_spriteIndex);
  if (s == nullptr) return m_imageIndex;
  const float frames =
      s->kind == kSpriteKindSkeleton ? m_skeleton->GetFrameCount(s, 0) : static_cast<float>(s->frameCount);
  if (frames > 0.0f) {
    if (m_frameCountSeen > 0.0f && frames != m_frameCountSeen) {
      const float share = frames / m_frameCountSeen;
      m_imageIndex *= share;
      m_skeleton->lastFrame *= share;
    }
    m_frameCountSeen = frames;
  }
  return m_imageIndex;
}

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

float CInstance::GetCollisionFrame() {
  InstanceSpriteInfo info;
  if (m_maskIndex >= 0 && Sprite_InstanceInfo(m_maskIndex, &info) && info.kind == SPRITE_KIND_SKELETON) return 0.0f;
  return GetImageIndex();
}

bool CInstance::HasSkeletonMask() {
  InstanceSpriteInfo info;
  if (m_maskIndex >= 0)
    return Sprite_InstanceInfo(m_maskIndex, &info) && info.kind == SPRITE_KIND_SKELETON;
  return m_skeleton != nullptr && Sprite_InstanceInfo(m_spriteIndex, &info) && info.kind == SPRITE_KIND_SKELETON;
}
