// The sprite draw built-ins (draw_self, draw_sprite and its forms, the frame
// texture queries). A sprite argument is a sprite reference checked against the
// table; a negative frame drawn from an instance is its image index. The sprite
// built-ins of the resource family are in Function_ResourceSprite.cpp.
#include <cmath>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Function/Function_Sprite.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/Instance.h"

using builtinvars::kRefSprite;
using builtinvars::SetRef;

namespace {

// The padded arguments, with the sprite reader of this family. It takes the
// common kinds (a number, a sprite reference inside the table) in line and hands
// every other value to the shared reader, which converts it or raises its
// error; the result is the shared reader's in every case.
class Args : public PaddedArgs {
 public:
  using PaddedArgs::PaddedArgs;
  // The sprite of argument i (error for an index outside the table); null for an empty slot.
  CSprite* S(int i) {
    const int32_t count = Sprite_Count();
    if (builtinvars::IndexInTable((*this)[i], kRefSprite, count, &spriteIndex)) return Sprite_Get(spriteIndex);
    spriteIndex = ZRGetRefIndex(v(), i, kRefSprite, count, nullptr, false, false);
    return Sprite_Get(spriteIndex);
  }
  int32_t spriteIndex = -1;  // the index S read last
};

void Number(RValue& result, double d) { RValue_FromReal(&result, d); }

bool IsInstance(CInstance* self) { return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE; }

float Frame(CInstance* self, float frame) { return frame < 0 && IsInstance(self) ? self->GetImageIndex() : frame; }

// The refusal of kinds a path cannot draw; true when the call goes on.
bool Drawable(const CSprite* s, const char* name, bool refuseVectors) {
  if (s->kind == kSpriteKindSkeleton) {
    ZRError("%s: not supported for skeleton based sprites", name);
    return false;
  }
  if (refuseVectors && (s->kind == kSpriteKindVector || s->kind == kSpriteKindVector2)) {
    ZRError("%s: not supported for vector sprites", name);
    return false;
  }
  return true;
}

// An empty sprite slot raises "Unable to render sprite %d\n" with its index.
bool Renderable(const CSprite* s, const Args& a) {
  if (s != nullptr) return true;
  ZRError("Unable to render sprite %d\n", a.spriteIndex);
  return false;
}

// A skeleton sprite drawn by its own instance shows (and advances) that
// instance's skeleton state.
struct DrawnInstance {
  CInstance* saved;
  explicit DrawnInstance(CInstance* i) : saved(g_SkeletonDrawingInstance) { g_SkeletonDrawingInstance = i; }
  ~DrawnInstance() { g_SkeletonDrawingInstance = saved; }
};

}  // namespace

void Sprite_DrawExtOther(CInstance* self, CSprite* s, float frame, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  DrawnInstance drawn(IsInstance(self) ? self : nullptr);
  s->Draw(Frame(self, frame), x, y, xscale, yscale, angle, colour, alpha);
}

namespace {

#define BUILTIN(name, need)                                                             \
  void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) { \
    (void)result;                                                                       \
    (void)self;                                                                         \
    (void)other;                                                                        \
    Args a(argv, argc, need);

BUILTIN(F_DrawSelf, 0)
  Sprite_DrawSelf(self);
}
BUILTIN(F_DrawSprite, 4)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3);
  if (Renderable(s, a)) s->DrawSimple(frame, x, y);
}
BUILTIN(F_DrawSpriteExt, 9)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3), xs = a.F(4), ys = a.F(5), angle = a.F(6);
  const uint32_t colour = a.C(7);
  const float alpha = a.F(8);
  if (Renderable(s, a)) Sprite_DrawExt(self, s, frame, x, y, xs, ys, angle, colour, alpha);
}
BUILTIN(F_DrawSpritePos, 11)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1));
  float p[8];
  for (int i = 0; i < 8; ++i) p[i] = a.F(2 + i);
  const float alpha = a.F(10);
  if (s == nullptr) {
    ZRError("Trying to draw non-existing sprite.");
    return;
  }
  if (!Drawable(s, "draw_sprite_pos", true)) return;
  s->DrawPos(frame, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0xFFFFFFFF, alpha);
}
BUILTIN(F_DrawSpriteStretched, 6)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3), w = a.F(4), h = a.F(5);
  if (!Renderable(s, a) || !Drawable(s, "draw_sprite_stretched", false)) return;
  s->DrawStretched(frame, x, y, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
BUILTIN(F_DrawSpriteStretchedExt, 8)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3), w = a.F(4), h = a.F(5);
  const uint32_t colour = a.C(6);
  const float alpha = a.F(7);
  if (!Renderable(s, a) || !Drawable(s, "draw_sprite_stretched_ext", false)) return;
  s->DrawStretched(frame, x, y, w, h, colour, alpha);
}
BUILTIN(F_DrawSpritePart, 8)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), l = a.F(2), t = a.F(3), w = a.F(4), h = a.F(5), x = a.F(6), y = a.F(7);
  if (s == nullptr || !Drawable(s, "draw_sprite_part", true)) return;
  s->DrawPart(frame, l, t, w, h, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
BUILTIN(F_DrawSpritePartExt, 12)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), l = a.F(2), t = a.F(3), w = a.F(4), h = a.F(5), x = a.F(6), y = a.F(7);
  const float xs = a.F(8), ys = a.F(9);
  const uint32_t colour = a.C(10);
  const float alpha = a.F(11);
  if (s == nullptr || !Drawable(s, "draw_sprite_part_ext", true)) return;
  s->DrawPart(frame, l, t, w, h, x, y, xs, ys, colour, alpha);
}
BUILTIN(F_DrawSpriteGeneral, 16)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), l = a.F(2), t = a.F(3), w = a.F(4), h = a.F(5), x = a.F(6), y = a.F(7);
  const float xs = a.F(8), ys = a.F(9), angle = a.F(10);
  const uint32_t c1 = a.C(11), c2 = a.C(12), c3 = a.C(13), c4 = a.C(14);
  const float alpha = a.F(15);
  if (s == nullptr || !Drawable(s, "draw_sprite_general", true)) return;
  s->DrawGeneral(frame, l, t, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, alpha);
}
BUILTIN(F_DrawSpriteTiled, 4)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3);
  if (!Renderable(s, a) || !Drawable(s, "draw_sprite_tiled", false)) return;
  const CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;  // tiling covers the room: nothing without one
  s->DrawTiled(frame, x, y, 1, 1, true, true, 0, 0, static_cast<float>(room->m_width),
               static_cast<float>(room->m_height), 0xFFFFFF, GR_Draw_GetAlpha());
}
BUILTIN(F_DrawSpriteTiledExt, 8)
  CSprite* s = a.S(0);
  const float frame = Frame(self, a.F(1)), x = a.F(2), y = a.F(3), xs = a.F(4), ys = a.F(5);
  const uint32_t colour = a.C(6);
  const float alpha = a.F(7);
  if (!Renderable(s, a) || !Drawable(s, "draw_sprite_tiled_ext", false)) return;
  const CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  s->DrawTiled(frame, x, y, xs, ys, true, true, 0, 0, static_cast<float>(room->m_width),
               static_cast<float>(room->m_height), colour, alpha);
}

// The sprite of argument 0 for the texture queries: an index outside the table is
// the reader's error, an empty slot "Trying to get texture from non-existing sprite.".
CSprite* TextureQuerySprite(Args& a) {
  CSprite* s = a.S(0);
  if (s == nullptr) ZRError("Trying to get texture from non-existing sprite.");
  return s;
}
int32_t WrapFrame(int32_t frame, int32_t count) {
  if (count < 1) return 0;
  const int32_t f = frame % count;
  return f < 0 ? f + count : f;
}
BUILTIN(F_SpriteGetTexture, 2)
  CSprite* s = TextureQuerySprite(a);
  const int32_t frame = static_cast<int32_t>(a.F(1));
  if (s == nullptr) return;
  if (s->kind == kSpriteKindVector || s->kind == kSpriteKindVector2 || s->kind == kSpriteKindSkeleton) {
    Number(result, -1);
    ZRError("sprite_get_texture: not supported for %s sprites",
            s->kind == kSpriteKindSkeleton ? "skeleton based" : "vector");
    return;
  }
  const intptr_t t = s->GetTexture(frame);
  result.ptr = reinterpret_cast<void*>(t);
  result.flags = 0;
  result.kind = VALUE_PTR;
}
BUILTIN(F_SpriteGetUvs, 2)
  CSprite* s = TextureQuerySprite(a);
  float subimage = a.F(1);
  if (s == nullptr) return;
  if (s->kind != kSpriteKindBitmap) {
    ZRError("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  if (subimage < 0) subimage = IsInstance(self) ? std::floor(self->GetImageIndex()) : 0.0f;
  const int32_t f = WrapFrame(static_cast<int32_t>(subimage), s->frameCount);
  const TexturePageEntry* e = s->frameCount > 0 ? s->FrameEntry(f) : nullptr;
  const TexturePage* p = e != nullptr ? GR_Texture_Get(e->page, false, false, false, true) : nullptr;
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (e != nullptr && p != nullptr) {
    v[0] = e->sourceX * p->inverseWidth;
    v[1] = e->sourceY * p->inverseHeight;
    v[2] = (e->sourceX + e->sourceWidth) * p->inverseWidth;
    v[3] = (e->sourceY + e->sourceHeight) * p->inverseHeight;
    v[4] = e->targetX;
    v[5] = e->targetY;
    v[6] = e->boundingWidth != 0 ? static_cast<double>(e->targetWidth) / e->boundingWidth : 1.0;
    v[7] = e->boundingHeight != 0 ? static_cast<double>(e->targetHeight) / e->boundingHeight : 1.0;
  }
  RefCountedArray* array = Array_NewWithLength(8);
  RValue_SetArray(&result, array);
  for (int i = 0; i < 8; ++i) RValue_FromReal(&array->items[i], v[i]);
}

BUILTIN(F_GpuSetSpriteCull, 1)
  Number(result, -1);
  if (argc != 1) {
    ZRError("gpu_set_sprite_cull() - should be given a single parameter");
    return;
  }
  g_SpriteCull = a.B(0);
}
BUILTIN(F_GpuGetSpriteCull, 0)
  Number(result, 0);
  if (argc != 0) {
    ZRError("gpu_get_sprite_cull() - shouldn't take any arguments");
    return;
  }
  Number(result, g_SpriteCull ? 1 : 0);
}

#undef BUILTIN

}  // namespace

// The sprite draw built-ins and the texture places of frames by name, with their
// argument counts; the graphics family registers them at their places in its order.
const BuiltinFunction kSprite_GraphicsBuiltins[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
};
const int32_t kSprite_GraphicsBuiltinCount =
    static_cast<int32_t>(sizeof kSprite_GraphicsBuiltins / sizeof kSprite_GraphicsBuiltins[0]);

void Sprite_RegisterBuiltins() {
  Function_Add("gpu_set_sprite_cull", F_GpuSetSpriteCull, 1, true);
  Function_Add("gpu_get_sprite_cull", F_GpuGetSpriteCull, 0, true);
}
