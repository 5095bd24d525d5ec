// Sprites of the sprite table with chosen sizes, origins, boxes, frame counts
// and mask kinds (no frames behind them), for tests of the instance, collision
// and layer code that read sprites through Sprite_InstanceInfo.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"

namespace spritetest {

// Puts a sprite with `info`'s fields at `index` of the table, replacing the one
// there; slots made below it stay empty. Returns the sprite (the table owns it).
inline CSprite* PlaceSprite(int32_t index, const InstanceSpriteInfo& info) {
  while (Sprite_Count() <= index) Sprite_Delete(Sprite_Add(new CSprite(), nullptr));
  Sprite_Delete(index);
  auto* s = new CSprite();
  s->width = info.width;
  s->height = info.height;
  s->xorigin = info.xorigin;
  s->yorigin = info.yorigin;
  s->frameCount = info.frameCount;
  s->bboxLeft = static_cast<float>(info.bboxLeft);
  s->bboxTop = static_cast<float>(info.bboxTop);
  s->bboxRight = static_cast<float>(info.bboxRight);
  s->bboxBottom = static_cast<float>(info.bboxBottom);
  s->maskKind = info.kind;
  Sprite_Fill(index, s);
  return s;
}

// A skeleton sprite (kind 2) of its own small skeleton data at `index`: one root
// bone and a bounding-box triangle (0, 0), (10, 0), (0, 10) in its space.
inline CSprite* PlaceSkeletonSprite(int32_t index, const InstanceSpriteInfo& info) {
  CSprite* s = PlaceSprite(index, info);
  static const char kAtlas[] = "p.png\nsize: 4,4\nr\nbounds: 0,0,1,1\n";
  static const char kJson[] =
      "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"box\"}],"
      "\"skins\":[{\"name\":\"default\",\"attachments\":{\"s\":{\"box\":{\"type\":\"boundingbox\","
      "\"vertexCount\":3,\"vertices\":[0,0,10,0,0,10]}}}}]}";
  std::string error;
  s->kind = kSpriteKindSkeleton;
  s->skeleton = SkeletonSprite_FromTexts(kJson, sizeof kJson - 1, kAtlas, sizeof kAtlas - 1, {}, &error).release();
  return s;
}

}  // namespace spritetest
