// Drawing skeletons into the vertex batch: every slot in draw order, region and
// mesh attachments textured from their atlas page (a page entry of the game data
// or a texture of their own), clipped while a clipping attachment is active, the
// whole turned by the instance's angle about the skeleton's position; the entry
// points of the sprite draw and the draw_skeleton built-ins; bounds outlines and
// the slot search.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// Render states: source and destination blend factors, and their alpha forms.
constexpr uint32_t kBlendStates[4] = {6, 7, 34, 35};
constexpr uint32_t kBlendOne = 2, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6,
                   kBlendDestColour = 9;

// Scratch storage shared by every draw (grown, never shrunk).
std::vector<float> g_World;

// The dark tint goes to the applied shader's uniform of this name; it is sent,
// with the batch flushed first, only when the shader or the value changes.
// The device shader's id is kept too: a shader freed and another made may share
// the address.
const ShaderResource* g_TintShader = nullptr;
int32_t g_TintDevice = -1;
int32_t g_TintUniform = -1;
float g_TintSent[4] = {};
std::vector<uint16_t> g_QuadIndices = {0, 1, 2, 2, 3, 0};

struct PageTexture {
  Texture* texture = nullptr;
  // Atlas-page coordinates to texture coordinates: u' = u x su + ou.
  float su = 1, ou = 0, sv = 1, ov = 0;
};

bool TextureOf(const CSkeletonSprite* record, const sk::Attachment& a, PageTexture* out) {
  if (a.region == nullptr || a.atlas == nullptr) return false;
  const int32_t pageIndex = a.region->page;
  const sk::AtlasPage& ap = a.atlas->pages[static_cast<size_t>(pageIndex)];
  int32_t pageId = ap.texture;
  const TexturePageEntry* entry = nullptr;
  if (a.atlas == &record->atlas && static_cast<size_t>(pageIndex) < record->pages.size()) {
    const CSkeletonSprite::Page& p = record->pages[static_cast<size_t>(pageIndex)];
    entry = p.entry;
    if (entry != nullptr) pageId = entry->page;
    else if (p.texture >= 0) pageId = p.texture;
  }
  if (pageId < 0) return false;
  TexturePage* page = GR_Texture_Get(pageId, false, false, false, true);
  if (page == nullptr || page->texture == nullptr) return false;
  out->texture = page->texture;
  if (entry != nullptr) {
    out->su = entry->sourceWidth * page->inverseWidth;
    out->ou = entry->sourceX * page->inverseWidth;
    out->sv = entry->sourceHeight * page->inverseHeight;
    out->ov = entry->sourceY * page->inverseHeight;
  } else if (a.atlas != &record->atlas && page->width > 0) {
    // A custom attachment's atlas page is the texture page itself.
    out->su = out->sv = 1, out->ou = out->ov = 0;
  }
  return true;
}

uint8_t Channel(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f) & 0xFF); }

// One request per attachment, split into runs of whole triangles when it holds
// more vertices than one batch takes (a request past that size cannot be met).
void Emit(const PageTexture& tex, const float* world, const float* uvs, const uint16_t* indices, int32_t count,
          uint32_t colour, double c, double s, float px, float py) {
  const int32_t maxVerts = std::max(3, GR_D3D_GetMaxBatchVerts() / 3 * 3);
  const float z = g_DrawState.depth;
  for (int32_t start = 0; start < count; start += maxVerts) {
    const int32_t n = std::min(maxVerts, count - start);
    VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, tex.texture, n);
    if (v == nullptr) return;
    for (int32_t k = 0; k < n; ++k, ++v) {
      const uint16_t i = indices[start + k];
      const double dx = world[2 * i] - px, dy = world[2 * i + 1] - py;
      v->x = static_cast<float>(px + c * dx - s * dy);
      v->y = static_cast<float>(py + s * dx + c * dy);
      v->z = z;
      v->colour = colour;
      v->u = uvs[2 * i] * tex.su + tex.ou;
      v->v = uvs[2 * i + 1] * tex.sv + tex.ov;
    }
  }
}

}  // namespace

void Skeleton_Draw(const CSkeletonSprite* record, sk::Skeleton& k, uint32_t colour, float alpha, float angle, float px,
                   float py) {
  if (record == nullptr) return;
  auto& clipper = const_cast<sk::SkeletonClipping&>(record->clipper);
  const float tr = static_cast<float>(colour & 0xFF) / 255.0f, tg = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              tb = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  const double a = -angle * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // With the blend-mode switch on, each slot's blend mode sets the source and
  // destination factors (colour and alpha); the states in force come back after.
  const ShaderResource* shader = GR_Shader_Applied();
  bool shaderChanged = false;
  const int32_t device = shader != nullptr ? shader->deviceShader : -1;
  if (shader != g_TintShader || device != g_TintDevice) {
    g_TintShader = shader;
    g_TintDevice = device;
    g_TintUniform = shader != nullptr ? GR_Shader_GetUniform(shader, "kv_SpineTintBlackColour") : -1;
    shaderChanged = true;
  }
  const bool blendModes = g_SkeletonBlendModes;
  uint32_t saved[4] = {};
  if (blendModes)
    for (int i = 0; i < 4; ++i) saved[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
  for (int32_t slotIndex : k.drawOrder) {
    sk::Slot& slot = k.slots[static_cast<size_t>(slotIndex)];
    const sk::Attachment* att = slot.attachment;
    if (att == nullptr) {
      clipper.ClipEnd(slot);
      continue;
    }
    if (blendModes) {
      uint32_t src = kBlendSrcAlpha, dst = kBlendInvSrcAlpha;
      switch (slot.data->blend) {
        case sk::BlendMode::kAdditive: dst = kBlendOne; break;
        case sk::BlendMode::kMultiply: src = kBlendDestColour; break;
        case sk::BlendMode::kScreen: src = kBlendOne, dst = kBlendInvSrcColour; break;
        default: break;
      }
      for (int i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], (i & 1) == 0 ? src : dst);
    }
    if (shader != nullptr && g_TintUniform >= 0) {
      const bool dark = slot.data->hasDark;
      const float value[4] = {dark ? tr * slot.dark.r : 0.0f, dark ? tg * slot.dark.g : 0.0f,
                              dark ? tb * slot.dark.b : 0.0f, alpha};
      if (shaderChanged || std::memcmp(value, g_TintSent, sizeof value) != 0) {
        GR_D3D_FlushBatch();
        std::memcpy(g_TintSent, value, sizeof value);
        GR_Shader_SetUniformFArray(g_TintUniform, 4, value);
        shaderChanged = false;
      }
    }
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    int32_t indexCount = 0;
    switch (att->type) {
      case sk::AttachmentType::kRegion:
        if (g_World.size() < 8) g_World.resize(8);
        sk::RegionAttachment_ComputeWorldVertices(*att, k.bones[static_cast<size_t>(slot.bone)], g_World.data(), 0, 2);
        uvs = att->regionUVs;
        indices = g_QuadIndices.data();
        indexCount = 6;
        break;
      case sk::AttachmentType::kMesh:
        if (g_World.size() < static_cast<size_t>(att->worldVerticesLength)) g_World.resize(static_cast<size_t>(att->worldVerticesLength));
        sk::VertexAttachment_ComputeWorldVertices(*att, k, slot, 0, att->worldVerticesLength, g_World.data(), 0, 2);
        uvs = att->uvs.data();
        indices = att->triangles.data();
        indexCount = static_cast<int32_t>(att->triangles.size());
        break;
      case sk::AttachmentType::kClipping:
        clipper.ClipStart(k, slot, *att);
        continue;
      default:
        clipper.ClipEnd(slot);
        continue;
    }
    PageTexture tex;
    if (TextureOf(record, *att, &tex)) {
      const sk::Color& ac = att->color;
      const uint32_t col = static_cast<uint32_t>(Channel(k.color.a * slot.color.a * ac.a * alpha)) << 24 |
                           static_cast<uint32_t>(Channel(k.color.b * slot.color.b * ac.b * tb)) << 16 |
                           static_cast<uint32_t>(Channel(k.color.g * slot.color.g * ac.g * tg)) << 8 |
                           Channel(k.color.r * slot.color.r * ac.r * tr);
      if (clipper.IsClipping()) {
        clipper.ClipTriangles(g_World.data(), indices, indexCount / 3, uvs);
        Emit(tex, clipper.clippedVertices.data(), clipper.clippedUVs.data(), clipper.clippedTriangles.data(),
             static_cast<int32_t>(clipper.clippedTriangles.size()), col, c, s, px, py);
      } else {
        Emit(tex, g_World.data(), uvs, indices, indexCount, col, c, s, px, py);
      }
    }
    clipper.ClipEnd(slot);
  }
  clipper.ClipEnd();
  if (blendModes)
    for (int i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], saved[i]);
}

void Skeleton_DrawLine(float x1, float y1, float x2, float y2) {
  if (GR_Shader_Applied() == nullptr) {
    GR_Draw_Line(x1, y1, x2, y2);
    return;
  }
  // A shader reads texture coordinates: the line goes in the textured form, on
  // the white pixel at (0, 0).
  Texture* white = GR_D3D_WhitePixelTexture();
  if (white == nullptr) return;
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimLineList, white, 2);
  const uint32_t c = g_DrawState.colour;
  const float z = g_DrawState.depth;
  v[0] = VertexTex{0, 0, c, x1, y1, z};
  v[1] = VertexTex{0, 0, c, x2, y2, z};
}

void Skeleton_DrawBounds(const sk::SkeletonBounds& b) {
  if (b.count == 0) return;
  Skeleton_DrawLine(b.minX, b.minY, b.minX, b.maxY);
  Skeleton_DrawLine(b.minX, b.maxY, b.maxX, b.maxY);
  Skeleton_DrawLine(b.maxX, b.maxY, b.maxX, b.minY);
  Skeleton_DrawLine(b.maxX, b.minY, b.minX, b.minY);
  for (int32_t i = 0; i < b.count; ++i) {
    const std::vector<float>& p = b.polygons[static_cast<size_t>(i)];
    const size_t n = p.size();
    for (size_t k = 0; k + 1 < n; k += 2) Skeleton_DrawLine(p[k], p[k + 1], p[(k + 2) % n], p[(k + 3) % n]);
  }
}

void Skeleton_DrawSpriteFrame(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha) {
  if (sprite == nullptr || sprite->skeleton == nullptr) return;
  CInstance* inst = g_SkeletonDrawingInstance;
  // The drawing instance's own state is used only for its own sprite: a state
  // posed from another skeleton's data would be drawn with this sprite's atlas.
  // Any other skeleton sprite drawn during its draw gets a temporary state.
  if (inst != nullptr && Sprite_Get(inst->m_spriteIndex) == sprite) {
    CSkeletonInstance* st = inst->GetSkeletonAnimation();
    if (st != nullptr) {
      sk::SetYDown(true);
      if (st->skeleton == nullptr) return;
      st->UpdateToFrame(frame, x, y, xscale, yscale, angle, inst, sprite);
      Skeleton_Draw(sprite->skeleton, *st->skeleton, colour, alpha, angle, st->skeleton->x, st->skeleton->y);
      if (st->drawCollision) Skeleton_DrawBounds(st->bounds);
      return;
    }
  }
  Skeleton_DrawTemporary(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void Skeleton_DrawTemporary(const CSprite* sprite, const char* animation, const char* skin, float frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                            CInstance* instance) {
  if (sprite == nullptr || sprite->skeleton == nullptr || !sprite->skeleton->IsValid()) return;
  sk::SetYDown(true);
  CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonAnimation() : nullptr;
  std::unique_ptr<CSkeletonInstance> temporary;
  CSkeletonInstance* st = own;
  if (st == nullptr) {
    temporary = std::make_unique<CSkeletonInstance>(sprite->skeleton);
    st = temporary.get();
  }
  bool changed = false;
  if (animation == nullptr || st->GetAnimationName(0) != animation) {
    const sk::Animation* before = st->current;
    st->SetAnimation(animation, true, nullptr);
    changed = st->current != before;
  }
  if (skin == nullptr || st->GetSkinName() != skin) st->SetSkinByName(skin);
  if (changed) st->needsUpdate = true;
  st->UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr, sprite);
  if (st->skeleton != nullptr)
    Skeleton_Draw(sprite->skeleton, *st->skeleton, colour, alpha, angle, st->skeleton->x, st->skeleton->y);
}

void Skeleton_DrawInstanceCopy(const CSprite* sprite, const CSkeletonInstance& source, const char* animation,
                               const char* skin, float frame, float x, float y, float xscale, float yscale,
                               float angle, uint32_t colour, float alpha) {
  if (sprite == nullptr || sprite->skeleton == nullptr || !sprite->skeleton->IsValid()) return;
  sk::SetYDown(true);
  CSkeletonInstance copy(sprite->skeleton);
  copy.CopyFrom(source);
  copy.SetAnimation(animation, true, nullptr);
  copy.SetSkinByName(skin);
  copy.UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // The instance's custom attachments stay in the slots where it shows them.
  if (source.skeleton != nullptr) {
    for (size_t i = 0; i < source.skeleton->slots.size() && i < copy.data->slots.size(); ++i) {
      const sk::Attachment* shown = source.skeleton->slots[i].attachment;
      const std::string& slot = copy.data->slots[i].name;
      if (shown == nullptr)
        copy.SetSlotAttachment(slot.c_str(), nullptr, true);
      else if (copy.HasCustomAttachment(shown->name.c_str()))
        copy.SetSlotAttachment(slot.c_str(), shown->name.c_str(), true);
    }
  }
  if (copy.skeleton != nullptr)
    Skeleton_Draw(sprite->skeleton, *copy.skeleton, colour, alpha, angle, copy.skeleton->x, copy.skeleton->y);
}

void Skeleton_DrawAtTime(const CSprite* sprite, const char* animation, const char* skin, float time, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (sprite == nullptr || sprite->skeleton == nullptr || !sprite->skeleton->IsValid()) return;
  sk::SetYDown(true);
  CSkeletonInstance st(sprite->skeleton);
  if (animation != nullptr) st.SetAnimation(animation, true, nullptr);
  st.SetSkinByName(skin);
  // A skeleton without animations (or whose animation lasts no time) shows its
  // setup pose: the frame formula would divide by the duration.
  float frame = 0;
  const sk::TrackEntry* e = st.state != nullptr ? st.state->GetCurrent(0) : nullptr;
  if (e != nullptr && e->animation != nullptr && e->animation->duration > 0) {
    const double n = e->animation->duration * Skeleton_GameSpeed();
    frame = static_cast<float>(std::floor(time / e->animation->duration * n + 0.5));
  }
  // No sprite: frames count at the game speed.
  st.UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  if (st.skeleton != nullptr)
    Skeleton_Draw(sprite->skeleton, *st.skeleton, colour, alpha, angle, st.skeleton->x, st.skeleton->y);
}

void Skeleton_DrawCollisionAt(const CSprite* sprite, const char* animation, float frame, float x, float y,
                              float xscale, float yscale, float angle) {
  if (sprite == nullptr || sprite->skeleton == nullptr || !sprite->skeleton->IsValid()) return;
  sk::SetYDown(true);
  CSkeletonInstance st(sprite->skeleton);
  st.SetAnimation(animation, true, nullptr);
  st.UpdateToFrame(frame, x, y, xscale, yscale, angle, nullptr, sprite);
  Skeleton_DrawBounds(st.bounds);
}

namespace {

float Edge(const float* a, const float* b, float px, float py) {
  return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

}  // namespace

void Skeleton_FindSlotsAt(CSkeletonInstance* st, CInstance* instance, float frame, float x, float y, float xscale,
                          float yscale, float angle, float px, float py, int32_t list) {
  DsList_Clear(list);
  if (st == nullptr || st->skeleton == nullptr) return;
  sk::SetYDown(true);
  st->UpdateToFrame(frame, x, y, xscale, yscale, angle, instance, nullptr);
  sk::Skeleton& k = *st->skeleton;
  std::vector<const char*> hits;
  std::vector<float> world;
  for (int32_t slotIndex : k.drawOrder) {
    const sk::Slot& slot = k.slots[static_cast<size_t>(slotIndex)];
    const sk::Attachment* a = slot.attachment;
    if (a == nullptr) continue;
    bool hit = false;
    if (a->type == sk::AttachmentType::kRegion) {
      float c[8];
      sk::RegionAttachment_ComputeWorldVertices(*a, k.bones[static_cast<size_t>(slot.bone)], c, 0, 2);
      // y-down mirrors the corners' winding; a point inside lies on one side of all four edges.
      int32_t neg = 0, pos = 0;
      for (int e = 0; e < 4; ++e) {
        const float v = Edge(c + 2 * e, c + 2 * ((e + 1) % 4), px, py);
        neg += v < 0, pos += v > 0;
      }
      hit = neg == 4 || pos == 4;
    } else if (a->type == sk::AttachmentType::kBoundingBox) {
      // A bounding polygon holds the point by the even-odd rule, as the
      // collision tests have it: the same answer as "inside every edge" for a
      // convex polygon of either winding, and a concave one counts too.
      world.resize(static_cast<size_t>(a->worldVerticesLength));
      sk::VertexAttachment_ComputeWorldVertices(*a, k, slot, 0, a->worldVerticesLength, world.data(), 0, 2);
      hit = sk::SkeletonBounds::PolygonContainsPoint(world.data(), a->worldVerticesLength, px, py);
    } else if (a->type == sk::AttachmentType::kMesh) {
      // A triangle holds the point strictly inside, whichever way it winds.
      world.resize(static_cast<size_t>(a->worldVerticesLength));
      sk::VertexAttachment_ComputeWorldVertices(*a, k, slot, 0, a->worldVerticesLength, world.data(), 0, 2);
      for (size_t t = 0; t + 2 < a->triangles.size() && !hit; t += 3) {
        const float* p0 = &world[2 * a->triangles[t]];
        const float* p1 = &world[2 * a->triangles[t + 1]];
        const float* p2 = &world[2 * a->triangles[t + 2]];
        const float e0 = Edge(p0, p1, px, py), e1 = Edge(p1, p2, px, py), e2 = Edge(p2, p0, px, py);
        hit = (e0 < 0 && e1 < 0 && e2 < 0) || (e0 > 0 && e1 > 0 && e2 > 0);
      }
    }
    if (hit) hits.push_back(slot.data->name.c_str());
  }
  CDS_List* l = DS_GetList(list);
  if (l == nullptr) return;
  for (size_t i = hits.size(); i-- > 0;) {
    RValue v;
    RValue_SetUndefined(&v);  // the copy releases what the value held first
    RValue_SetStringCopy(&v, hits[i]);
    l->Add(&v);
    RValue_Free(&v);
  }
}
