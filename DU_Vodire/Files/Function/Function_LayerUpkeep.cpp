// Room upkeep of the layers each game step: layer scrolling, background and
// sprite element animation, tilemap frames.
#include <cmath>

#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_LayerTile.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

// One correction a step: an index past either end moves back by one cycle.
float Wrap(float index, int32_t frames) {
  const float n = static_cast<float>(frames);
  if (index >= n) return index - n;
  if (index < 0.0f) return index + n;
  return index;
}

int32_t FrameCountOf(const CSprite* s) {
  if (s == nullptr) return 0;
  if (s->kind != kSpriteKindSkeleton) return s->frameCount;
  // A skeleton's frames are those of its first animation at the sprite's speed,
  // read off a state made for the question (a fresh state plays that animation).
  CSkeletonInstance* state = s->skeleton != nullptr ? Skeleton_Create(s->skeleton) : nullptr;
  if (state == nullptr) return 1;
  const int32_t frames = static_cast<int32_t>(state->GetFrameCount(s, 0));
  Skeleton_Destroy(state);
  return frames;
}

}  // namespace

int32_t Sprite_GetFrameCount(int32_t sprite) { return FrameCountOf(Sprite_Get(sprite)); }

void Room_UpdateLayerElements(CRoom* room, float fps) {
  if (room == nullptr) return;
  for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
    layer->m_xoffset += layer->m_hspeed;
    layer->m_yoffset += layer->m_vspeed;
    // Nothing on a layer without animated elements changes: instance elements
    // only end the walk.
    if (layer->m_animatedCount == 0) continue;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      switch (e->m_kind) {
        case kLayerElementBackground: {
          BackgroundSettings* s = static_cast<CLayerBackgroundElement*>(e)->m_settings;
          if (s == nullptr) break;
          if (s->speedType == 1) {
            s->imageIndex += s->imageSpeed;
          } else if (fps != 0.0f) {
            s->imageIndex += s->imageSpeed / fps;
          }
          s->imageIndex = Wrap(s->imageIndex, Sprite_GetFrameCount(s->spriteIndex));
          break;
        }
        case kLayerElementInstance: {
          // Deactivated instances' elements close the layer's list.
          const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
          if (inst != nullptr && inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) goto next_layer;
          break;
        }
        case kLayerElementSprite: {
          auto* s = static_cast<CLayerSpriteElement*>(e);
          const CSprite* sprite = Sprite_Get(s->m_spriteIndex);
          if (sprite != nullptr && sprite->sequence != nullptr && g_LayerSequenceHooks.spriteStep != nullptr) {
            g_LayerSequenceHooks.spriteStep(s, sprite, fps);
            break;
          }
          if (fps == 0.0f || sprite == nullptr) break;
          const float per = sprite->playbackSpeedType != 0 ? 1.0f : fps;
          s->m_imageIndex = Wrap(s->m_imageIndex + sprite->playbackSpeed / per * s->m_imageSpeed, FrameCountOf(sprite));
          break;
        }
        case kLayerElementTilemap:
          Tilemap_AdvanceFrame(static_cast<CLayerTilemapElement*>(e), fps);
          break;
        default:
          break;
      }
    }
  next_layer:;
  }
}

void Room_UpdateCurrentLayerElements() {
  Room_UpdateLayerElements(g_RunRoom, static_cast<float>(g_GameClock.GetFPS()));
}
