// Particle drawing (see Particle_Draw.h).
#include "DU_Vodire/Files/Particle/Particle_Draw.h"

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

// Walks the particles of each enabled emitter and draws each one in one of three ways: through its
// type's sprite, through an image from the game data, or as a quad written straight into the
// vertex batch with a built-in texture. The third way needs Particle_InitTextures to have run, and
// Particle_FindShapeImages decides shape by shape whether the second replaces it.
// ParticleSystem_DrawIt and Particle_DrawElement go through DrawWithMatrix, which sets the world
// matrix, calls ParticleSystem_Draw and puts the old matrix back. Drawing also advances sprite
// animation that is not stretched over the particle's life.
Texture* g_shapeTextures[kParticleShapeCount] = {};
// Null where the game data has no image of that name. The entries are borrowed and are not freed
// here.
TexturePageEntry* g_shapeImages[kParticleShapeCount] = {};

// The index is the shape number, shared with both tables above, so the order must not change.
const char* const kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

constexpr int32_t kMaxQuadsPerRequest = 2048;  // 8,192 vertices, under the batch's largest request

// Writes built-in shape quads (four vertices each, around the quad) into reserved
// batch room, reserving in runs so that one batch request covers many particles.
struct QuadWriter {
  Texture* texture = nullptr;
  VertexTex* out = nullptr;
  int32_t room = 0;  // quads reserved and not yet written

  // Hands back the quads reserved but not written: with 100 reserved and 60 written, 160 vertices
  // return. Only a count is passed, so this must run before anything else takes room from the
  // batch.
  void Release() {
    if (room > 0) GR_D3D_UnallocVerts(room * 4);
    room = 0;
    out = nullptr;
    texture = nullptr;
  }
  // Here wanted is an upper estimate of the quads still to come. For 5,000 particles with one
  // texture the requests are 2048, 2048 and 904 quads. A change of texture returns the rest and
  // starts a new run.
  VertexTex* Next(Texture* t, int32_t wanted) {
    if (t != texture || room == 0) {
      Release();
      room = wanted < kMaxQuadsPerRequest ? wanted : kMaxQuadsPerRequest;
      if (room < 1) room = 1;
      out = GR_D3D_AllocQuadsOf<VertexTex>(t, room, kQuadAround);
      texture = t;
    }
    VertexTex* v = out;
    out += 4;
    --room;
    // With the run used up, the next call must reserve again, even for the same texture.
    if (room == 0) {
      out = nullptr;
      texture = nullptr;
    }
    return v;
  }
};

inline void Vertex(VertexTex* v, float x, float y, float z, float u, float vv, uint32_t c) {
  v->u = u;
  v->v = vv;
  v->colour = c;
  v->x = x;
  v->y = y;
  v->z = z;
}

}  // namespace

const char* Particle_ShapeName(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? kShapeNames[shape] : nullptr;
}

void Particle_FindShapeImages() {
  for (int32_t k = 0; k < kParticleShapeCount; ++k) {
    EmbeddedTPE* e = EmbeddedTPE_Find(kShapeNames[k], true);
    g_shapeImages[k] = e != nullptr ? e->entry : nullptr;
  }
}

void Particle_InitTextures() {
  // Lets the function be called again without leaking the earlier textures.
  Particle_FreeTextures();
  // Static because the two buffers take 20 KB together, which is a lot for the stack.
  static uint8_t alpha[64 * 64];
  static uint32_t pixels[64 * 64];
  for (int32_t k = 0; k < kParticleShapeCount; ++k) {
    Particle_ShapeAlpha(k, alpha);
    // White with the shape in the top byte, so the vertex colour alone gives the tint: alpha 128
    // becomes 0x80FFFFFF.
    for (int32_t p = 0; p < 64 * 64; ++p) pixels[p] = 0x00FFFFFFu | uint32_t{alpha[p]} << 24;
    g_shapeTextures[k] = GR_D3D_CreateTextureFromPixels(pixels, sizeof pixels, 64, 64, nullptr, kTexFmtRGBA8);
  }
  g_ParticleFreeTextures = Particle_FreeTextures;
}

void Particle_FreeTextures() {
  for (Texture*& t : g_shapeTextures) {
    if (t == nullptr) continue;
    // The batch drops its reference first, or it could be left holding a freed texture.
    GR_D3D_BatchForgetTexture(t);
    GR_D3D_FreeTexture(t);
    t = nullptr;
  }
}

Texture* Particle_ShapeTexture(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? g_shapeTextures[shape] : nullptr;
}

// Visits first up to but not including end. The loop stops on equality, so step must land on end
// exactly: 0 to count by 1, or count - 1 to -1 by -1.
void ParticleSystem_DrawParticles(ParticleSystem* system, ParticleEmitter* emitter, int32_t first, int32_t end,
                                  int32_t step, uint32_t colour, float alpha) {
  if (system == nullptr || emitter == nullptr || step == 0) return;
  const float offsetX = system->globalSpace ? 0.0f : system->x;
  const float offsetY = system->globalSpace ? 0.0f : system->y;
  RenderStateManager& rs = g_RenderStateManager;
  // Kept so that normal blending can return after additive particles, whatever the caller had set.
  const uint32_t saved[4] = {rs.GetRenderState(eRS_SrcBlend), rs.GetRenderState(eRS_DestBlend),
                             rs.GetRenderState(eRS_SrcBlendAlpha), rs.GetRenderState(eRS_DestBlendAlpha)};
  bool additive = false;
  QuadWriter quads;
  const float z = g_DrawState.depth;
  const double fps = g_GameClock.GetFPS();
  int32_t lastType = -1;
  const ParticleType* t = nullptr;
  for (int32_t k = first; k != end; k += step) {
    Particle* p = &emitter->particles[k];
    // Also keeps the division by life below from meeting zero.
    if (p->life <= 0) break;
    // Neighbouring particles often share a type, so the lookup is repeated only when the type
    // changes.
    if (p->type != lastType) {
      lastType = p->type;
      t = ParticleType_Get(lastType);
    }
    if (t == nullptr) continue;
    CSprite* sprite = nullptr;
    Texture* shapeTexture = nullptr;
    TexturePageEntry* shapeImage = nullptr;
    // An existing sprite wins over the shape; a sprite number that no longer exists falls back to
    // the shape.
    if (t->sprite >= 0 && Sprite_Exists(t->sprite)) {
      sprite = Sprite_Get(t->sprite);
      if (sprite->frameCount <= 0) break;
      if (t->animate) {
        if (t->stretch) {
          // A sprite that plays by its sequence stretches over the sequence's length.
          const float n = sprite->hasSequence && sprite->sequence != nullptr ? sprite->sequence->length
                                                                              : static_cast<float>(sprite->frameCount);
          // Age 15 of life 60 with 8 frames gives 15 * 8 / 60 = 2, added to the start frame.
          p->frame = static_cast<float>(p->age) * n / static_cast<float>(p->life) + static_cast<float>(p->startFrame);
        } else if (sprite->hasSequence) {
          // A sequence advances by the seconds of one game frame, other sprites by one whole frame
          // per draw.
          if (fps > 0.0) p->frame += static_cast<float>(1.0 / fps);
        } else {
          p->frame += 1.0f;
        }
      }
    } else {
      if (t->shape < 0 || t->shape >= kParticleShapeCount) break;
      shapeImage = g_shapeImages[t->shape];
      if (shapeImage == nullptr) {
        shapeTexture = g_shapeTextures[t->shape];
        if (shapeTexture == nullptr) continue;  // nothing to draw it with
      }
    }
    float angle = p->angle;
    if (t->ang_relative) angle += p->direction;
    // The phase runs from 0 to 3.75 in quarter steps and repeats every 16 steps of age. Age 10
    // with seed 5 gives 20 % 16 = 4, so phase 1. The seed keeps particles out of step with each
    // other.
    if (t->ang_wiggle != 0.0f) angle += Particle_Tri(float((p->age + 2 * p->seed) % 16) * 0.25f) * t->ang_wiggle;
    float sx = p->sizeX, sy = p->sizeY;
    if (t->size_xwiggle != 0.0f || t->size_ywiggle != 0.0f) {
      const float w = Particle_Tri(float((p->age + p->seed) % 16) * 0.25f);
      sx += w * t->size_xwiggle;
      sy += w * t->size_ywiggle;
    }
    if (t->additive != additive) {
      // Room reserved under one blend mode must not be carried over into the other.
      quads.Release();
      if (t->additive) {
        GR_D3D_SetBlendMode(1);
      } else {
        rs.SetRenderState(eRS_SrcBlend, saved[0]);
        rs.SetRenderState(eRS_DestBlend, saved[1]);
        rs.SetRenderState(eRS_SrcBlendAlpha, saved[2]);
        rs.SetRenderState(eRS_DestBlendAlpha, saved[3]);
      }
      additive = t->additive;
    }
    // When both tints are white the particle's own colour passes through without the two
    // multiplications.
    const uint32_t c = (colour & 0xFFFFFF) == 0xFFFFFF && (system->colour & 0xFFFFFF) == 0xFFFFFF
                           ? p->currentColour & 0xFFFFFF
                           : Colour_Multiply(system->colour, Colour_Multiply(p->currentColour, colour));
    const float a = system->alpha * p->alpha * alpha;
    const float px = offsetX + p->x, py = offsetY + p->y;
    const float xs = sx * t->xscale, ys = sy * t->yscale;
    if (sprite != nullptr) {
      // The sprite draws through the same batch, so unused room goes back first.
      quads.Release();
      sprite->Draw(p->frame, px, py, xs, ys, angle, c, a);
      continue;
    }
    if (shapeImage != nullptr) {
      quads.Release();
      // The origin 32, 32 is the centre of a 64 x 64 image. This call takes radians, hence the
      // factor, while the sprite call above is given degrees.
      GR_Texture_DrawTPE(shapeImage, 32.0f, 32.0f, px, py, xs, ys, angle * 0.017453292f, c, a);
      continue;
    }
    const uint32_t* corners = GR_Color_QuadCorners(c, a);
    // Positive in both directions: k = 3 with end 10 and step 1 gives 7, and k = 6 with end -1 and
    // step -1 gives 7 as well.
    const int32_t left_to_draw = (end - k) * step;
    VertexTex* v = quads.Next(shapeTexture, left_to_draw);
    // Whole-pixel position, cut toward zero: 10.7 becomes 10 and -10.7 becomes -10. The sprite and
    // image paths pass the fraction on.
    const float X = static_cast<float>(static_cast<int32_t>(px));
    const float Y = static_cast<float>(static_cast<int32_t>(py));
    const float l = -32.0f * xs, r = l + 64.0f * xs, tp = -32.0f * ys, b = tp + 64.0f * ys;
    if (std::fabs(angle) < 0.0001f) {
      Vertex(v + 0, X + l, Y + tp, z, 0, 0, corners[0]);
      Vertex(v + 1, X + r, Y + tp, z, 1, 0, corners[1]);
      Vertex(v + 2, X + r, Y + b, z, 1, 1, corners[2]);
      Vertex(v + 3, X + l, Y + b, z, 0, 1, corners[3]);
    } else {
      const float rad = angle * 0.017453292f;
      const float cs = std::cos(rad), sn = std::sin(rad);
      auto corner = [&](VertexTex* o, float dx, float dy, float u, float vv, uint32_t cc) {
        // The minus sign on dx * sn suits a y axis that grows downward: at 90 degrees the offset
        // (32, 0) lands at Y - 32, so positive angles turn counter-clockwise.
        Vertex(o, X + dx * cs + dy * sn, Y - dx * sn + dy * cs, z, u, vv, cc);
      };
      corner(v + 0, l, tp, 0, 0, corners[0]);
      corner(v + 1, r, tp, 1, 0, corners[1]);
      corner(v + 2, r, b, 1, 1, corners[2]);
      corner(v + 3, l, b, 0, 1, corners[3]);
    }
  }
  // The estimate also counted particles that were skipped or never reached, so some room may be
  // left.
  quads.Release();
  if (additive) {
    rs.SetRenderState(eRS_SrcBlend, saved[0]);
    rs.SetRenderState(eRS_DestBlend, saved[1]);
    rs.SetRenderState(eRS_SrcBlendAlpha, saved[2]);
    rs.SetRenderState(eRS_DestBlendAlpha, saved[3]);
  }
}

void ParticleSystem_Draw(int32_t i, uint32_t colour, float alpha) {
  ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  float saved[16];
  // Global particles hold their own room positions, so the caller's world matrix, including the
  // one from DrawWithMatrix, is replaced for the draw and restored afterwards.
  if (s->globalSpace) {
    GR_D3D_GetMatrix(kMatrixWorld, saved);
    float identity[16];
    Matrix_Identity(identity);
    GR_D3D_SetMatrix(kMatrixWorld, identity);
  }
  for (int32_t e = 0; e < s->emitterCount; ++e) {
    ParticleEmitter* em = s->emitters[e];
    if (!em->enabled) continue;
    // Later particles cover earlier ones, so the direction decides whether the newest or the
    // oldest end up on top. An empty emitter draws nothing either way; backwards it starts and
    // ends at -1.
    if (s->oldToNew) ParticleSystem_DrawParticles(s, em, 0, em->count, 1, colour, alpha);
    else ParticleSystem_DrawParticles(s, em, em->count - 1, -1, -1, colour, alpha);
  }
  if (s->globalSpace) GR_D3D_SetMatrix(kMatrixWorld, saved);
}

namespace {

// Rotation about the system position, scaling first, then the element's place:
// p -> ((p - system) x S x R) + element + system.
void DrawWithMatrix(int32_t i, const ParticleSystem* s, float xscale, float yscale, float angle, float ex, float ey,
                    const float* world, uint32_t colour, float alpha) {
  float saved[16];
  GR_D3D_GetMatrix(kMatrixWorld, saved);
  float scale[16], rot[16], sr[16], trans[16], m[16];
  Matrix_Identity(scale);
  scale[0] = xscale;
  scale[5] = yscale;
  Matrix_BuildRotationZ(rot, angle);
  Matrix_Multiply(sr, scale, rot);
  Matrix_Identity(trans);
  // Moves the system to the origin so that scale and rotation act about it. With the system at
  // (100, 50), xscale 2, no angle and an element at (10, 0), the point (110, 50) goes to (10, 0),
  // then (20, 0), then (130, 50).
  trans[12] = -s->x;
  trans[13] = -s->y;
  Matrix_Multiply(m, trans, sr);
  m[12] += ex + s->x;
  m[13] += ey + s->y;
  // A given world matrix is applied after the system's own; with null, m replaces the world matrix
  // entirely.
  if (world != nullptr) {
    float mw[16];
    Matrix_Multiply(mw, m, world);
    std::memcpy(m, mw, sizeof m);
  }
  GR_D3D_SetMatrix(kMatrixWorld, m);
  ParticleSystem_SetMatrix(i, m);
  ParticleSystem_Draw(i, colour, alpha);
  GR_D3D_SetMatrix(kMatrixWorld, saved);
}

}  // namespace

void ParticleSystem_DrawIt(int32_t i) {
  const ParticleSystem* s = ParticleSystem_Get(i);
  if (s == nullptr) return;
  // Taken before DrawWithMatrix changes it, so the system is drawn on top of the transform in
  // force.
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  DrawWithMatrix(i, s, 1.0f, 1.0f, s->angle, 0.0f, 0.0f, world, 0xFFFFFF, 1.0f);
}

void Particle_DrawElement(const CLayerParticleElement* element) {
  if (element == nullptr) return;
  const ParticleSystem* s = ParticleSystem_Get(element->m_systemId);
  // The element may name a system that is gone, and one with autoDraw off is left to
  // ParticleSystem_DrawIt, which does not look at that flag.
  if (s == nullptr || !s->autoDraw) return;
  DrawWithMatrix(element->m_systemId, s, element->m_xscale, element->m_yscale, s->angle + element->m_angle,
                 element->m_x, element->m_y, nullptr, element->m_blend, element->m_alpha);
}
