// Drawing the two vector sprite kinds into the vertex batch. Kind 1 draws one
// frame of its timeline: display items placing shapes, some of them masks kept in
// the stencil buffer; kind 3 draws its one shape. Both end in VectorShape_Draw,
// which transforms the stored points into static scratch arrays, colours them
// through a colour transform, textures gradient and bitmap fills and, with
// anti-aliasing on, adds a soft fringe along the outlines. Nothing is allocated
// while drawing.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"

// The anti-aliasing switches and levels of both kinds. They are read during each draw and not
// stored with a sprite, so a change takes effect without reloading anything.
GraphicsSwitches g_GraphicsSwitches;

namespace {

// Render-state values: comparisons and stencil operations.
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncr = 7, kStencilDecr = 8;
constexpr uint32_t kAddressRepeat = 0, kAddressClamp = 1;
// Requests that fit one batch: six vertices an edge, three a triangle.
constexpr int32_t kEdgesPerRun = 16384 / 6;      // 2730
// Rounding down keeps a run to whole primitives: 2730 edges take 16380 vertices and 5461 triangles
// take 16383, both within 16384.
constexpr int32_t kTrianglesPerRun = 16384 / 3;  // 5461
// Masks active at once (the stencil counts to 255).
constexpr int32_t kMaxActiveMasks = 255;

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
  // The defaults are the identity, so a transform nobody sets leaves points where they are.
  float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  float X(float x, float y) const { return a * x + b * y + c; }
  float Y(float x, float y) const { return d * x + e * y + f; }
};

Affine FromWords(const float m[6]) { return Affine{m[0], m[1], m[2], m[3], m[4], m[5]}; }

// `first`, then `then`.
Affine Then(const Affine& first, const Affine& then) {
  // This is the matrix product `then` * `first`, which lets a nested chain be read from the inside
  // out in the order it is applied. For Then(Translate(10, 0), Scale(2, 2)), a is 2 and c is 2 *
  // 10 = 20, so x = 1 goes to 22, that is (1 + 10) * 2. Swapping the arguments would give 12.
  Affine r;
  r.a = then.a * first.a + then.b * first.d;
  r.b = then.a * first.b + then.b * first.e;
  r.c = then.a * first.c + then.b * first.f + then.c;
  r.d = then.d * first.a + then.e * first.d;
  r.e = then.d * first.b + then.e * first.e;
  r.f = then.d * first.c + then.e * first.f + then.f;
  return r;
}

Affine Translate(float x, float y) { return Affine{1, 0, x, 0, 1, y}; }
Affine Scale(float x, float y) { return Affine{x, 0, 0, 0, y, 0}; }
Affine Rotate(float degrees) {
  float m[16];
  Matrix_BuildRotationZ(m, degrees);  // row vectors: x' = m0 x + m4 y, y' = m1 x + m5 y
  // The matrix is laid out for row vectors while Affine is written for column vectors, so m[4] and
  // m[1] trade places here. Copying them in index order would turn the shape the other way.
  return Affine{m[0], m[4], 0, m[1], m[5], 0};
}

// The gradient square -16384..16384 onto 0..1.
const Affine kGradientNormaliser{1.0f / 32768, 0, 0.5f, 0, 1.0f / 32768, 0.5f};

// The draw colour split into channels once per draw, then shared by the shapes of that draw. The
// two sets differ in alpha alone, so a fringe fades out without its colour drifting towards black.
struct ColourTerms {
  int32_t inner[4];   // red, green, blue, alpha of the draw colour
  int32_t fringe[4];  // the same with alpha 0
};

// Colour bytes run from red in the low byte to blue in the third; the top byte is ignored because
// alpha comes as its own argument. Alpha is cut to a whole number, so 0.5 gives 127.5 and then
// 127.
ColourTerms MakeColourTerms(uint32_t colour, float alpha) {
  const float fa = alpha * 255.0f;
  // The range tests come before the cast because converting a NaN or an out-of-range float to an
  // integer is undefined. NaN and negative alpha become 0, large alpha 255.
  int32_t a = !(fa == fa) ? 0 : fa < 0 ? 0 : fa >= 256 ? 255 : static_cast<int32_t>(fa);
  if (a > 255) a = 255;
  ColourTerms t;
  t.inner[0] = t.fringe[0] = static_cast<int32_t>(colour & 255);
  t.inner[1] = t.fringe[1] = static_cast<int32_t>((colour >> 8) & 255);
  t.inner[2] = t.fringe[2] = static_cast<int32_t>((colour >> 16) & 255);
  t.inner[3] = a;
  t.fringe[3] = 0;
  return t;
}

// Borrowed pointers to four values each, in the order red, green, blue, alpha. They must outlive
// the draw; they point into a display item for kind 1 and at static tables for kind 3.
struct ColourTransform {
  const int32_t* mult;
  const int32_t* offset;
  const int32_t* fringeOffset;
};

int32_t Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

// Each channel must already lie in 0..255: a larger or negative value would spill into the
// channels above it. Both callers clamp first.
uint32_t Pack(const int32_t c[4]) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

// A fill or line colour through the draw colour and the transform.
uint32_t ColourOf(uint32_t colour, const int32_t draw[4], const int32_t* mult, const int32_t* offset) {
  // Works channel by channel in 256ths: fill times draw colour, then the multiplier, then the
  // offset, then the clamp. With fill 200, draw 128, multiplier 128 and offset 10, the steps give
  // 100, 50 and 60. The product is taken in 64 bits because multipliers are full 32-bit values
  // from the data. The clamp comes last, so a negative offset can still pull down a channel that
  // the multiplier took above 255.
  int32_t out[4];
  for (int k = 0; k < 4; ++k) {
    const int64_t ck = (colour >> (8 * k)) & 255;
    out[k] = Clamp255(((int64_t{mult[k]} * ((ck * draw[k]) >> 8)) >> 8) + offset[k]);
  }
  return Pack(out);
}

// A textured fill's vertex colour: the draw colour through the transform.
uint32_t TintOf(const int32_t draw[4], const int32_t* mult, const int32_t* offset) {
  // The same sum as ColourOf without a fill colour, since the texture supplies that part.
  int32_t out[4];
  for (int k = 0; k < 4; ++k) out[k] = Clamp255(((int64_t{mult[k]} * draw[k]) >> 8) + offset[k]);
  return Pack(out);
}

// The scratch points shared by every shape drawn (main thread only).
float g_FillPoints[2 * kVectorMaxShapePoints];
// Each array holds 65536 points, which is 512 KB, too much to put on the stack. A part must be
// emitted before the next sub-shape overwrites its points, and the fringe arrays hold fresh values
// only when that part has a fringe.
float g_FillFringe[2 * kVectorMaxShapePoints];
float g_LinePoints[2 * kVectorMaxShapePoints];
float g_LineFringe[2 * kVectorMaxShapePoints];

// The output must have room for 2 * n floats, so callers bound n by kVectorMaxShapePoints first.
void TransformPoints(const Affine& F, const float* in, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i) {
    const float x = in[2 * i], y = in[2 * i + 1];
    out[2 * i] = F.X(x, y);
    out[2 * i + 1] = F.Y(x, y);
  }
}

// Q[i] = P[i] + L(offset[i] * w), L the linear part of F.
void FringePoints(const Affine& F, const float* P, const float* offsets, int32_t n, float w, float* Q) {
  // P must already hold the transformed points. The offsets are directions, not positions, so the
  // translation of F is left out; adding it would move the outer edge by the sprite's position a
  // second time.
  for (int32_t i = 0; i < n; ++i) {
    const float ox = offsets[2 * i] * w, oy = offsets[2 * i + 1] * w;
    Q[2 * i] = P[2 * i] + F.a * ox + F.b * oy;
    Q[2 * i + 1] = P[2 * i + 1] + F.d * ox + F.e * oy;
  }
}

// How the vertices of one part are textured.
struct PartTexture {
  // This pointer also picks the vertex format in EmitPart, so a part has one format for its fringe
  // and its triangles alike.
  Texture* texture = nullptr;  // null: untextured (16-byte vertices)
  bool constantUV = false;     // the shader texture: every vertex at (tu, tv)
  float tu = 0, tv = 0;
  // Texture coordinates are worked out from the untransformed points, so the fill stays fixed to
  // the shape however the sprite is scaled or turned. The pointers below are read only when
  // constantUV is false.
  Affine T;                    // else: shape point -> texture coordinates
  const float* shape = nullptr;    // the shape-space points
  const float* offsets = nullptr;  // the shape-space fringe offsets
  float w = 1;
};

// One fill or stroke ready to emit. P is the true outline and interior, Q the same points pushed
// outwards; edges index both arrays, triangles index P alone. An edgeCount of 0 means no fringe,
// and Q is then not read.
struct Part {
  const float* P;
  const float* Q;
  const uint16_t* edges;
  int32_t edgeCount;
  const uint16_t* triangles;
  int32_t triangleCount;
  uint32_t inner, fringe;
};

// The vertex pointer is taken by reference and moved on, so consecutive calls fill the allocated
// run in order.
inline void PutPC(VertexPC*& v, const float* pts, int32_t i, float z, uint32_t colour) {
  v->x = pts[2 * i], v->y = pts[2 * i + 1], v->z = z, v->colour = colour;
  ++v;
}

inline void PutTex(VertexTex*& v, const float* pts, int32_t i, float z, uint32_t colour, const PartTexture& t,
                   bool fringe) {
  v->x = pts[2 * i], v->y = pts[2 * i + 1], v->z = z, v->colour = colour;
  if (t.constantUV) {
    v->u = t.tu, v->v = t.tv;
  } else {
    float sx = t.shape[2 * i], sy = t.shape[2 * i + 1];
    // A fringe vertex is textured at its pushed-out place in shape space, using the same offset
    // and width as FringePoints. That carries the gradient or bitmap on smoothly across the fringe
    // in place of stretching its edge colour.
    if (fringe) sx += t.offsets[2 * i] * t.w, sy += t.offsets[2 * i + 1] * t.w;
    v->u = t.T.X(sx, sy), v->v = t.T.Y(sx, sy);
  }
  ++v;
}

// Fringe quads of the edges, then the triangles, in runs that fit one batch.
void EmitPart(const Part& p, const PartTexture& t) {
  // One depth serves the whole part, read from the current draw state; the stored points carry no
  // depth of their own.
  const float z = g_DrawState.depth;
  // 6000 edges go out as runs of 2730, 2730 and 540. With no edges the loop does not run at all.
  for (int32_t start = 0; start < p.edgeCount; start += kEdgesPerRun) {
    const int32_t n = std::min(kEdgesPerRun, p.edgeCount - start);
    const uint16_t* e = p.edges + 2 * start;
    if (t.texture == nullptr) {
      VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleList, nullptr, 6 * n);
      // A failed allocation gives up the rest of this part, triangles included. The caller is not
      // told and goes on with the next part.
      if (v == nullptr) return;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t i = e[2 * k], j = e[2 * k + 1];
        // The quad between Pi, Pj, Qj and Qi as two triangles sharing the diagonal Pj-Qi. Vertices
        // on P take the inner colour and those on Q the fringe colour, and blending between them
        // across the quad makes the soft edge.
        PutPC(v, p.P, i, z, p.inner), PutPC(v, p.P, j, z, p.inner), PutPC(v, p.Q, i, z, p.fringe);
        PutPC(v, p.Q, i, z, p.fringe), PutPC(v, p.P, j, z, p.inner), PutPC(v, p.Q, j, z, p.fringe);
      }
    } else {
      VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t.texture, 6 * n);
      if (v == nullptr) return;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t i = e[2 * k], j = e[2 * k + 1];
        PutTex(v, p.P, i, z, p.inner, t, false), PutTex(v, p.P, j, z, p.inner, t, false);
        PutTex(v, p.Q, i, z, p.fringe, t, true);
        PutTex(v, p.Q, i, z, p.fringe, t, true), PutTex(v, p.P, j, z, p.inner, t, false);
        PutTex(v, p.Q, j, z, p.fringe, t, true);
      }
    }
  }
  for (int32_t start = 0; start < p.triangleCount; start += kTrianglesPerRun) {
    const int32_t n = std::min(kTrianglesPerRun, p.triangleCount - start);
    const uint16_t* tri = p.triangles + 3 * start;
    if (t.texture == nullptr) {
      VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleList, nullptr, 3 * n);
      if (v == nullptr) return;
      // The triangles are not shared through an index buffer: each corner is written out in full,
      // so a point used by several triangles is repeated.
      for (int32_t k = 0; k < 3 * n; ++k) PutPC(v, p.P, tri[k], z, p.inner);
    } else {
      VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t.texture, 3 * n);
      if (v == nullptr) return;
      for (int32_t k = 0; k < 3 * n; ++k) PutTex(v, p.P, tri[k], z, p.inner, t, false);
    }
  }
}

struct ShaderTexture {
  Texture* texture = nullptr;
  float tu = 0, tv = 0;
};

// While a shader is applied, entry 0's page stands in for the untextured parts.
ShaderTexture ShaderTextureOf(const CSprite* s) {
  // The default result has a null texture, which callers take to mean plain untextured vertices.
  // It is returned when no shader is applied, or when the sprite has no usable first entry.
  ShaderTexture out;
  if (GR_Shader_Applied() == nullptr || s->entries.empty() || s->entries[0] == nullptr) return out;
  const TexturePageEntry* e = s->entries[0];
  TexturePage* page = GR_Texture_Get(e->page, false, false, false, true);
  if (page == nullptr || page->texture == nullptr) return out;
  out.texture = page->texture;
  // The top left corner of the entry, as a fraction of the page. An entry at 256 on a page 1024
  // wide gives 0.25, and every vertex of the part gets that one point.
  out.tu = page->width > 0 ? static_cast<float>(e->sourceX) / page->width : 0;
  out.tv = page->height > 0 ? static_cast<float>(e->sourceY) / page->height : 0;
  return out;
}

// The page of the sprite's page entry `index`, or null.
TexturePage* EntryPage(const CSprite* s, int32_t index, const TexturePageEntry** entry) {
  if (index < 0 || static_cast<size_t>(index) >= s->entries.size() || s->entries[static_cast<size_t>(index)] == nullptr)
    return nullptr;
  *entry = s->entries[static_cast<size_t>(index)];
  // *entry is set before the page is known to be usable, so callers may rely on it only when the
  // result is not null. A page with no width or height is refused here because callers divide by
  // both.
  TexturePage* page = GR_Texture_Get((*entry)->page, false, false, false, true);
  return page != nullptr && page->texture != nullptr && page->width > 0 && page->height > 0 ? page : nullptr;
}

// Changes sampler 0 in both directions and leaves it so. The public draws put the old modes back
// through SavedStates.
void SetAddress(uint32_t mode) {
  g_RenderStateManager.SetSamplerState(0, eSS_AddressU, mode);
  g_RenderStateManager.SetSamplerState(0, eSS_AddressV, mode);
}

// What stays the same for all the groups of one shape: F takes data units to the drawing position,
// w is the fringe width in data units, and aa says whether fringes are drawn. The pointers are
// borrowed for the call.
struct ShapeArgs {
  const CSprite* sprite;
  Affine F;
  float w;
  bool aa;
  ShaderTexture shader;
  const ColourTerms* colours;
  ColourTransform transform;
};

// The texture of a gradient or bitmap fill; false when the fill draws nothing
// (*endGroup when a page entry's page has no texture).
bool FillTexture(const ShapeArgs& a, const VectorFill& fill, PartTexture* t, bool* endGroup) {
  // Fills in the texture and the matrix T; the caller adds the shape points, offsets and width. On
  // true the address mode has been set as well, so the part should be emitted before another fill
  // is prepared. A plain false skips this fill alone, and its sub-shape's stroke is still drawn.
  const CSprite* s = a.sprite;
  if (fill.type == kVectorFillGradient) {
    if (fill.entryIndex < 0) {
      if (fill.ramp == nullptr) return false;
      t->texture = fill.ramp;
      // The ramp is a texture of its own, so 0..1 covers it whole. The fill matrix first takes the
      // shape point into the gradient square: -16384 then lands on 0, the centre on 0.5 and 16384
      // on 1.
      t->T = Then(FromWords(fill.matrix), kGradientNormaliser);
    } else {
      const TexturePageEntry* e = nullptr;
      TexturePage* page = EntryPage(s, fill.entryIndex, &e);
      if (page == nullptr) {
        *endGroup = true;
        return false;
      }
      t->texture = page->texture;
      const float pw = page->width, ph = page->height;
      // Squeezes 0..1 into the entry's place on its page. The width less one keeps the far end on
      // the entry's last texel: with sourceX 100, width 256 and a page 1024 wide, 0 goes to
      // 100/1024 and 1 to 355/1024.
      const Affine A{(e->sourceWidth - 1) / pw, 0, e->sourceX / pw, 0, (e->sourceHeight - 1) / ph, e->sourceY / ph};
      t->T = Then(Then(FromWords(fill.matrix), kGradientNormaliser), A);
    }
    SetAddress(kAddressClamp);
    return true;
  }
  if (fill.type != kVectorFillBitmap || fill.itemIndex < 0 || s->swf == nullptr ||
      static_cast<size_t>(fill.itemIndex) >= s->swf->items.size())
    return false;
  const VectorItem& item = s->swf->items[static_cast<size_t>(fill.itemIndex)];
  // A fill reaches its image through the item list, so the kind is checked again before the bitmap
  // record is used.
  if (item.type != kVectorItemBitmap) return false;
  const VectorBitmap& b = item.bitmap;
  if (b.entryIndex < 0) {
    if (b.texture == nullptr || b.textureWidth < 1 || b.textureHeight < 1) return false;
    t->texture = b.texture;
    // The fill matrix gives a position in bitmap pixels; dividing by the texture size turns it
    // into 0..1. Positions past the edge are left to the address mode set below.
    t->T = Then(FromWords(fill.matrix), Scale(1.0f / b.textureWidth, 1.0f / b.textureHeight));
  } else {
    const TexturePageEntry* e = nullptr;
    TexturePage* page = EntryPage(s, b.entryIndex, &e);
    if (page == nullptr) {
      *endGroup = true;
      return false;
    }
    t->texture = page->texture;
    const float pw = page->width, ph = page->height;
    // Allows for an image stored on the page at another size than its nominal one. A bitmap 200
    // wide kept as 100 texels gives 0.5, so pixel 200 lands 100 texels past sourceX. A bounding
    // size of 0 falls back to 1 and avoids the division.
    const float sx = e->boundingWidth != 0 ? static_cast<float>(e->sourceWidth) / e->boundingWidth : 1;
    const float sy = e->boundingHeight != 0 ? static_cast<float>(e->sourceHeight) / e->boundingHeight : 1;
    t->T = Then(FromWords(fill.matrix), Affine{sx / pw, 0, e->sourceX / pw, 0, sy / ph, e->sourceY / ph});
  }
  // Bit 1 is masked away before the test, so 0 and 2 give repeat while 1 and 3 give clamp.
  SetAddress((fill.fillKind & ~2) != 0 ? kAddressClamp : kAddressRepeat);
  return true;
}

// Goes through the groups and their sub-shapes in stored order, fill before stroke, so later ones
// lie on top. Every part goes through the same steps: transform the points, add the fringe points
// if wanted, work out two colours, emit.
void VectorShape_Draw(const ShapeArgs& a, const std::vector<VectorStyleGroup>& groups) {
  const ColourTerms& ct = *a.colours;
  const ColourTransform& x = a.transform;
  PartTexture shaderPart;
  if (a.shader.texture != nullptr) {
    shaderPart.texture = a.shader.texture;
    shaderPart.constantUV = true;
    shaderPart.tu = a.shader.tu, shaderPart.tv = a.shader.tv;
  }
  for (const VectorStyleGroup& g : groups) {
    // Reset for each group: a missing page ends the group it is met in, and the next group still
    // gets its turn.
    bool endGroup = false;
    for (const VectorSubShape& sub : g.subShapes) {
      // Fill part.
      if (sub.fillIndex >= 0 && !sub.triangles.empty()) {
        const int32_t n = sub.PointCount();
        if (n > kVectorMaxShapePoints) {
          g_MainConsole->Output("SWF/Vector subshape has too many verts!!\n");
          // Skips the whole sub-shape, its stroke as well. The test has to come before
          // TransformPoints, which writes n points into a fixed array.
          continue;
        }
        TransformPoints(a.F, sub.points.data(), n, g_FillPoints);
        const int32_t offsets = static_cast<int32_t>(sub.fillFringeOffsets.size() / 2);
        const bool fringe = a.aa && offsets > 0;
        if (fringe) {
          if (offsets > kVectorMaxShapePoints) {
            g_MainConsole->Output("SWF/Vector subshape has too many aa verts!!\n");
            continue;
          }
          FringePoints(a.F, g_FillPoints, sub.fillFringeOffsets.data(), offsets, a.w, g_FillFringe);
        }
        // fillIndex is used without a bounds test here, so it must name a slot of this same group,
        // as the reader's checks ensure.
        const VectorFill& fill = g.fills[static_cast<size_t>(sub.fillIndex)];
        Part p{g_FillPoints, g_FillFringe, sub.fillFringeEdges.data(),
               fringe ? static_cast<int32_t>(sub.fillFringeEdges.size() / 2) : 0, sub.triangles.data(),
               static_cast<int32_t>(sub.triangles.size() / 3), 0, 0};
        if (fill.type == kVectorFillSolid) {
          p.inner = ColourOf(fill.colour, ct.inner, x.mult, x.offset);
          p.fringe = ColourOf(fill.colour, ct.fringe, x.mult, x.fringeOffset);
          EmitPart(p, shaderPart);
        } else if (fill.type == kVectorFillGradient || fill.type == kVectorFillBitmap) {
          PartTexture t;
          if (FillTexture(a, fill, &t, &endGroup)) {
            t.shape = sub.points.data();
            t.offsets = sub.fillFringeOffsets.data();
            t.w = a.w;
            p.inner = TintOf(ct.inner, x.mult, x.offset);
            p.fringe = TintOf(ct.fringe, x.mult, x.fringeOffset);
            EmitPart(p, t);
          }
          // Leaves the sub-shape loop at once, so neither this sub-shape's stroke nor the rest of
          // the group is drawn.
          if (endGroup) break;
        }
      }
      // Line part.
      if (sub.lineIndex >= 0 && !sub.lineTriangles.empty()) {
        // Here the count is cut to the limit and the stroke still drawn. Triangle indices are 16
        // bits wide and cannot go past 65535, so the points kept cover every index.
        const int32_t n = std::min(sub.LinePointCount(), kVectorMaxShapePoints);
        TransformPoints(a.F, sub.linePoints.data(), n, g_LinePoints);
        const int32_t offsets = std::min(static_cast<int32_t>(sub.lineFringeOffsets.size() / 2), kVectorMaxShapePoints);
        const bool fringe = a.aa && offsets > 0;
        if (fringe) FringePoints(a.F, g_LinePoints, sub.lineFringeOffsets.data(), offsets, a.w, g_LineFringe);
        const uint32_t c = g.lineColours[static_cast<size_t>(sub.lineIndex)];
        const Part p{g_LinePoints, g_LineFringe, sub.lineFringeEdges.data(),
                     fringe ? static_cast<int32_t>(sub.lineFringeEdges.size() / 2) : 0, sub.lineTriangles.data(),
                     static_cast<int32_t>(sub.lineTriangles.size() / 3), ColourOf(c, ct.inner, x.mult, x.offset),
                     ColourOf(c, ct.fringe, x.mult, x.fringeOffset)};
        EmitPart(p, shaderPart);
      }
    }
  }
}

// The fringe width in data units that makes the fringe `level` pixels wide on
// the screen under F and the device matrices.
float FringeWidth(const Affine& F, float level) {
  // Sends the origin and one unit step along each data axis through F and the device matrices,
  // then measures how long the steps come out on the screen. The longer step decides, so under
  // uneven scaling the fringe is at most `level` pixels wide along either axis.
  float world[16], view[16], proj[16], wv[16], wvp[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, proj);
  Matrix_Multiply(wv, world, view);
  Matrix_Multiply(wvp, wv, proj);
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  const float z = g_DrawState.depth;
  float sx[3], sy[3];
  const float px[3] = {0, 1, 0}, py[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    const float x = F.X(px[i], py[i]), y = F.Y(px[i], py[i]);
    const float cx = x * wvp[0] + y * wvp[4] + z * wvp[8] + wvp[12];
    const float cy = x * wvp[1] + y * wvp[5] + z * wvp[9] + wvp[13];
    float cw = x * wvp[3] + y * wvp[7] + z * wvp[11] + wvp[15];
    // Avoids dividing by zero for a point with no perspective term.
    if (cw == 0) cw = 1;
    sx[i] = cx / cw * static_cast<float>(vp.width);
    sy[i] = cy / cw * static_cast<float>(vp.height);
  }
  // Halved because the visible range in clip space runs from -1 to 1, two units across the
  // viewport. If one data unit covers 0.05 pixels, d is 0.05 and a level of 1 gives a fringe 20
  // units wide.
  const float d = std::max(std::hypot(sx[1] - sx[0], sy[1] - sy[0]), std::hypot(sx[2] - sx[0], sy[2] - sy[0])) / 2;
  // A shape scaled down to nothing has d = 0, and `level` itself is then the width.
  return (d > 0 ? 1 / d : 1) * level;
}

// The states a vector draw changes, saved on entry and put back on the way out.
struct SavedStates {
  uint32_t addressU, addressV;
  uint32_t ref, enable, func, pass, colourMask, depthWrite;
  // Reads the current states on construction, so it must be made before the draw changes any.
  // There is no destructor to put them back: each path that changes states has to call Restore
  // itself.
  SavedStates() {
    RenderStateManager& m = g_RenderStateManager;
    addressU = m.GetSamplerState(0, eSS_AddressU);
    addressV = m.GetSamplerState(0, eSS_AddressV);
    ref = m.GetRenderState(eRS_StencilRef);
    enable = m.GetRenderState(eRS_StencilEnable);
    func = m.GetRenderState(eRS_StencilFunc);
    pass = m.GetRenderState(eRS_StencilPass);
    colourMask = m.GetRenderState(eRS_ColourWriteMask);
    depthWrite = m.GetRenderState(eRS_DepthWriteEnable);
  }
  void Restore() const {
    RenderStateManager& m = g_RenderStateManager;
    m.SetSamplerState(0, eSS_AddressU, addressU);
    m.SetSamplerState(0, eSS_AddressV, addressV);
    m.SetRenderState(eRS_StencilRef, ref);
    m.SetRenderState(eRS_StencilEnable, enable);
    m.SetRenderState(eRS_StencilFunc, func);
    m.SetRenderState(eRS_StencilPass, pass);
    m.SetRenderState(eRS_ColourWriteMask, colourMask);
    m.SetRenderState(eRS_DepthWriteEnable, depthWrite);
  }
};

void DrawSWFItem(const CSprite* s, const VectorDisplayItem& item, const Affine& M, const ColourTerms& ct, bool aa) {
  // The item's own matrix works in data units and so comes first; M then scales to pixels and
  // places the sprite.
  const Affine F = Then(FromWords(item.matrix), M);
  const float w = aa ? FringeWidth(F, g_GraphicsSwitches.swfAntialiasLevel) : 1.0f;
  const ShaderTexture shader = ShaderTextureOf(s);
  // Bitmap items are not drawn from here. They show up as the fills of shapes, through
  // FillTexture.
  if (!item.showsShape) return;
  const VectorItem& shape = s->swf->items[static_cast<size_t>(item.itemIndex)];
  if (shape.type != kVectorItemShape) return;
  const ShapeArgs a{s, F, w, aa, shader, &ct, ColourTransform{item.mult, item.offset, item.fringeOffset}};
  VectorShape_Draw(a, shape.groups);
}

// Draws a mask once more with a decrement, taking it out of the stencil.
void Unmask(const CSprite* s, const VectorDisplayItem& mask, const Affine& M, const ColourTerms& ct) {
  // Undoes a mask by drawing the same shape under the same M and without fringes, so it touches
  // the pixels that were counted up. Colour and depth writes are off, so nothing shows. The states
  // are left this way, and the caller must set its own before drawing anything visible.
  RenderStateManager& m = g_RenderStateManager;
  m.SetRenderState(eRS_StencilFunc, kCmpAlways);
  m.SetRenderState(eRS_StencilPass, kStencilDecr);
  m.SetRenderState(eRS_ColourWriteMask, 0);
  m.SetRenderState(eRS_DepthWriteEnable, 0);
  DrawSWFItem(s, mask, M, ct, false);
}

template <class Draw>
void DrawTiledWith(const CSprite* s, float x, float y, float sx, float sy, bool tileH, bool tileV, float left,
                   float top, float width, float height, Draw draw) {
  // A zero scale would draw nothing and give tiles of no size.
  if (sx == 0 || sy == 0) return;
  const float tw = std::fabs(sx) * s->width, th = std::fabs(sy) * s->height;
  // The distance from a tile's left or top edge to its origin. A negative scale mirrors the
  // sprite, and adding the tile size corrects for that: width 64, origin 10 and scale -1 give -10
  // and then 54, the origin's distance from the left edge once mirrored.
  float ox = s->xorigin * sx, oy = s->yorigin * sy;
  if (ox < 0) ox += tw;
  if (oy < 0) oy += th;
  const float lx = tileH ? left : 0, ly = tileV ? top : 0;
  float dx = x - lx - ox, dy = y - ly - oy;
  // Brings the offset into 0..tw. fmod keeps the sign of its first argument, so -10 with tiles of
  // 64 stays -10; adding 64 gives 54, and the second fmod turns an exact 64 back into 0.
  if (tw > 0 && !(dx >= 0 && dx < tw)) dx = std::fmod(std::fmod(dx, tw) + tw, tw);
  if (th > 0 && !(dy >= 0 && dy < th)) dy = std::fmod(std::fmod(dy, th) + th, th);
  // A direction that is not tiled keeps its position (its one tile is not wrapped
  // into the region).
  const float x0 = tileH ? (dx > 0 ? dx - tw : dx) + ox + lx : x;
  // Starts at or before the region's edge so that no gap is left there. Along x, a 64 wide tile
  // with origin 0, x = 100 and left = 0 wraps to 36, so the first tile goes at -28, and the tiles
  // from there still pass through 100.
  const float y0 = tileV ? (dy > 0 ? dy - th : dy) + oy + ly : y;
  // A tile of no size, or a region beyond reach, is drawn once in each direction.
  auto count = [](bool tile, float extent, float size) -> int32_t {
    if (!tile || !(size > 0)) return 1;
    // The extra tile makes up for the first one starting before the region. A region 200 wide with
    // tiles of 64 gives 4 + 1 = 5, placed at -28, 36, 100, 164 and 228.
    const float n = std::ceil(extent / size) + 1;
    return n >= 1 && n < 65536 ? static_cast<int32_t>(n) : 1;
  };
  const int32_t columns = count(tileH, width, tw), rows = count(tileV, height, th);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) draw(x0 + c * tw, y0 + r * th);
}

}  // namespace

void CSprite::DrawSWF(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha) {
  if (swf == nullptr || swf->frames.empty()) return;
  // Taken after the early return, so that every path from here on ends in Restore.
  const SavedStates saved;
  const int32_t count = static_cast<int32_t>(swf->frames.size());
  int32_t f = frame % count;
  // The remainder keeps the sign of the frame number. With 4 frames, 5 shows frame 1, and -1
  // leaves -1, which becomes frame 3.
  if (f < 0) f += count;
  const ColourTerms ct = MakeColourTerms(colour, alpha);
  // The origin comes in pixels and is turned into data units before the scale takes everything to
  // pixels. With origin 10 and scale 2, a point at 400 units (20 pixels) becomes (400 - 200) * 0.1
  // = 20, the same as (20 - 10) * 2. Rotation follows, and so turns about the origin.
  const Affine M = Then(Then(Then(Translate(-xo / kSWFTwipScale, -yo / kSWFTwipScale),
                                  Scale(xscale * kSWFTwipScale, yscale * kSWFTwipScale)),
                             Rotate(angle)),
                        Translate(x, y));
  RenderStateManager& m = g_RenderStateManager;
  // The masks in force, as pointers into this frame's items, which must not change during the
  // draw. Entries 0 to n - 1 are valid, and inside all of them the stencil stands n higher than
  // before.
  static const VectorDisplayItem* active[kMaxActiveMasks];
  int32_t n = 0;
  for (const VectorDisplayItem& item : swf->frames[static_cast<size_t>(f)].items) {
    // Drops the masks whose range ends before this item. A dropped mask does not come back, so
    // this relies on items being stored in order of depth. With masks reaching to depths 5 and 3,
    // an item at depth 4 removes the second and is still clipped by the first.
    for (int32_t k = 0; k < n;) {
      if (active[k]->clipDepth >= item.depth) {
        ++k;
        continue;
      }
      Unmask(this, *active[k], M, ct);
      // One mask fewer, so pixels inside all those left now hold n - 1. The other states are set
      // again because Unmask changed them.
      m.SetRenderState(eRS_StencilRef, static_cast<uint32_t>(n - 1));
      m.SetRenderState(eRS_StencilFunc, kCmpEqual);
      m.SetRenderState(eRS_StencilPass, kStencilKeep);
      m.SetRenderState(eRS_ColourWriteMask, saved.colourMask);
      m.SetRenderState(eRS_DepthWriteEnable, saved.depthWrite);
      // Closes the gap and keeps the order. k is not moved on, since the next mask now sits in the
      // same place.
      std::copy(active + k + 1, active + n, active + k);
      --n;
    }
    const bool mask = item.clipDepth > 0;
    if (mask) {
      // The mask is passed over whole, so it neither draws nor clips; later items are still
      // clipped by those already in force.
      if (n == kMaxActiveMasks) continue;  // deeper than the stencil counts
      active[n++] = &item;
      m.SetRenderState(eRS_StencilEnable, 1);
      // The mask counts up wherever it covers, even outside the masks before it. Such pixels stay
      // below n and fail the equal test later, so the result is the overlap of all the masks.
      m.SetRenderState(eRS_StencilFunc, kCmpAlways);
      m.SetRenderState(eRS_StencilPass, kStencilIncr);
      m.SetRenderState(eRS_ColourWriteMask, 0);
      m.SetRenderState(eRS_DepthWriteEnable, 0);
    }
    // Without masks nothing should be clipped, even if the stencil test was on when the draw
    // began.
    if (n == 0) m.SetRenderState(eRS_StencilEnable, 0);
    // A mask is drawn without its fringe: the stencil counts covered pixels whatever their alpha,
    // so a fringe would widen the mask.
    DrawSWFItem(this, item, M, ct, !mask && g_GraphicsSwitches.swfAntialias);
    if (mask) {
      // Must follow the mask's own drawing. From here on only pixels inside all n masks pass, and
      // they keep their count. Colour and depth writes return to the caller's values, not simply
      // to on.
      m.SetRenderState(eRS_StencilRef, static_cast<uint32_t>(n));
      m.SetRenderState(eRS_StencilFunc, kCmpEqual);
      m.SetRenderState(eRS_StencilPass, kStencilKeep);
      m.SetRenderState(eRS_ColourWriteMask, saved.colourMask);
      m.SetRenderState(eRS_DepthWriteEnable, saved.depthWrite);
    }
  }
  // Takes the masks still in force out of the stencil, so that the next sprite starts from the
  // counts this one found. It has to run before Restore, while the stencil is still enabled.
  for (int32_t k = 0; k < n; ++k) Unmask(this, *active[k], M, ct);
  saved.Restore();
}

// The frame number is ignored, as this kind has one still shape. Its data is already in pixels, so
// the origin and scale need no unit conversion.
void CSprite::DrawSVG(int32_t, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha) {
  if (svg == nullptr) return;
  // No masks are used here, but gradient and bitmap fills still change the sampler's address
  // modes, which have to be put back.
  const SavedStates saved;
  const ColourTerms ct = MakeColourTerms(colour, alpha);
  const Affine M = Then(Then(Then(Translate(-xo, -yo), Scale(xscale, yscale)), Rotate(angle)), Translate(x, y));
  const bool aa = g_GraphicsSwitches.svgAntialias;
  const float w = aa ? FringeWidth(M, g_GraphicsSwitches.svgAntialiasLevel) : 1.0f;
  static const int32_t kMult[4] = {255, 255, 255, 255}, kZero[4] = {0, 0, 0, 0};
  const ShapeArgs a{this, M, w, aa, ShaderTextureOf(this), &ct, ColourTransform{kMult, kZero, kZero}};
  VectorShape_Draw(a, svg->groups);
  saved.Restore();
}

void CSprite::DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                           float left, float top, float width, float height, uint32_t colour, float alpha) {
  // Hands on the sprite's own origin and scale, the same ones DrawTiledWith used to place the
  // tiles; other values would shift the tiles against the region. Each tile is a complete DrawSWF,
  // masks and state saving included.
  DrawTiledWith(this, x, y, xscale, yscale, tileH, tileV, left, top, width, height, [&](float tx, float ty) {
    DrawSWF(frame, static_cast<float>(xorigin), static_cast<float>(yorigin), tx, ty, xscale, yscale, 0, colour, alpha);
  });
}

void CSprite::DrawSVGTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                           float left, float top, float width, float height, uint32_t colour, float alpha) {
  DrawTiledWith(this, x, y, xscale, yscale, tileH, tileV, left, top, width, height, [&](float tx, float ty) {
    DrawSVG(frame, static_cast<float>(xorigin), static_cast<float>(yorigin), tx, ty, xscale, yscale, 0, colour, alpha);
  });
}
