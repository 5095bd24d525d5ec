// The drawing paths of a sprite frame: every one picks the frame, asks the view
// culling test and hands the frame to the page-entry drawers, or draws a
// nine-slice frame into the vertex batch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TexturePages.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_DrawInLine.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Angles arrive in degrees. The page drawers take radians, so callers multiply by this first,
// while NineSlice_Draw is handed degrees and converts them itself.
constexpr float kDegToRad = 3.1415927f / 180.0f;
const char kNineSliceRefusal[] = "This function can't be used to draw sprites that have nine-slice drawing enabled";


// A frame argument converted toward zero (NaN and values beyond the int range as 0).
int32_t TruncFrame(float frame) {
  // 2147483520 is the largest float below 2^31, since floats of that size are 128 apart. Both
  // limits are exclusive, so the cast cannot overflow. NaN fails the comparison with itself.
  return frame == frame && frame > -2147483520.0f && frame < 2147483520.0f ? static_cast<int32_t>(frame) : 0;
}

// Kinds 1 and 3 drawn by their renderers, with the sprite's origin.
void DrawVector(CSprite* s, int32_t f, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                float alpha) {
  // Anything that is not kSpriteKindVector goes to DrawSVG, so a caller must have ruled out bitmap
  // and skeleton sprites first.
  if (s->kind == kSpriteKindVector)
    s->DrawSWF(f, static_cast<float>(s->xorigin), static_cast<float>(s->yorigin), x, y, xscale, yscale, angle, colour,
               alpha);
  else
    s->DrawSVG(f, static_cast<float>(s->xorigin), static_cast<float>(s->yorigin), x, y, xscale, yscale, angle, colour,
               alpha);
}

// A sprite without nine-slice data counts as off, so callers may pass nineSlice on once this
// returns true.
bool NineSliceOn(const CSprite* s) { return s->nineSlice != nullptr && s->nineSlice->enabled; }

void Report(const char* format, const CSprite* s) { g_MainConsole->Output(format, s->name ? s->name : ""); }

// Puts alpha in the top byte and drops whatever the colour held there. The product is cut, not
// rounded: alpha 0.5 gives 127.5, stored as 127. Results below 0 become 0 and those of 256 or more
// become 255.
uint32_t NineSliceColour(uint32_t colour, float alpha) {
  const int32_t a = static_cast<int32_t>(alpha * 255.0f);
  return (colour & 0xFFFFFF) | static_cast<uint32_t>(a < 0 ? 0 : a >= 256 ? 255 : a) << 24;
}

}  // namespace

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Copies the world matrix and derives from it what the culling test needs. The scale is the
// largest length among the three coefficient triples that each make one output coordinate, so a
// matrix that only doubles x gives 2. Translation, in elements 12 to 14, plays no part in it.
void NoteWorld(SpriteInViewCache& c) {
  const float* m = GR_D3D_MatrixData(kMatrixWorld);
  float scale = 0;
  for (int k = 0; k < 3; ++k)
    scale = std::max(scale, std::sqrt(m[k] * m[k] + m[4 + k] * m[4 + k] + m[8 + k] * m[8 + k]));
  std::memcpy(c.world, m, sizeof c.world);
  c.scale = scale;
  // The comparison is by bytes, so a matrix holding -0.0 where the identity has 0.0 does not count
  // as identity.
  c.worldIdentity = std::memcmp(m, kIdentity, sizeof kIdentity) == 0;
  c.worldVersion = g_GR_D3D_WorldMatrixVersion;
  c.flatIdentity = c.flat && c.worldIdentity;
}

// Keeps both the pointer and a copy of the six planes. flat stays true only when the first four
// planes ignore z and the last two depend on z alone, so that x and y can be tested apart from
// depth. With null planes flat is false and the copy keeps its former values.
void NotePlanes(SpriteInViewCache& c, const float* planes) {
  c.planes = planes;
  c.flat = planes != nullptr;
  if (c.flat) {
    std::memcpy(c.plane, planes, sizeof c.plane);
    for (int i = 0; i < 4; ++i) c.flat = c.flat && c.plane[i][2] == 0.0f;
    for (int i = 4; i < 6; ++i) c.flat = c.flat && c.plane[i][0] == 0.0f && c.plane[i][1] == 0.0f;
  }
  // The coefficients are regrouped by component, so that four planes can be tested with the same
  // arithmetic side by side.
  for (int i = 0; i < 4; ++i) {
    c.sideX[i] = c.plane[i][0];
    c.sideY[i] = c.plane[i][1];
    c.sideD[i] = c.plane[i][3];
  }
  for (int i = 0; i < 2; ++i) {
    c.depthZ[i] = c.plane[4 + i][2];
    c.depthD[i] = c.plane[4 + i][3];
    // There are only two depth planes, so the other two lanes are filled with a plane that rejects
    // no finite point: 0 * z + infinity is above any limit.
    c.depthZ[2 + i] = 0.0f;
    c.depthD[2 + i] = std::numeric_limits<float>::infinity();
  }
  // This depends on the planes and on the world matrix, so it is worked out again here as well as
  // in NoteWorld.
  c.flatIdentity = c.flat && c.worldIdentity;
}

}  // namespace

SpriteInViewCache g_SpriteInView;

// Tests a sphere against the six planes in world space. A null point stands for the world origin
// and is not transformed. Null planes mean that everything is in view.
bool Sprite_InViewGeneral(const SpriteInViewCache& c, const float* point, float radius) {
  const float* m = c.world;
  float x = 0, y = 0, z = 0;
  if (point != nullptr) {
    x = point[0] * m[0] + point[1] * m[4] + point[2] * m[8] + m[12];
    y = point[0] * m[1] + point[1] * m[5] + point[2] * m[9] + m[13];
    z = point[0] * m[2] + point[1] * m[6] + point[2] * m[10] + m[14];
  }
  const float* planes = c.planes;
  if (planes == nullptr) return true;
  for (int i = 0; i < 6; ++i) {
    const float* p = planes + 4 * i;
    // The left side is the signed distance to the plane when its normal has unit length. A sphere
    // is rejected once it lies wholly behind one plane: with scale 1, a distance of -12 rejects
    // radius 10 but keeps radius 15. A sphere just touching the plane stays, and so does one with
    // a NaN coordinate, because the comparison is then false.
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < -(c.scale * radius)) return false;
  }
  return true;
}

// The view's planes are read again each time: they are worked out again first
// when the view or projection changed.
void Sprite_NoteMatrices(SpriteInViewCache& c) {
  // The world part is redone only when its version moved on. It has to come before NotePlanes,
  // which combines c.worldIdentity into flatIdentity.
  if (c.worldVersion != g_GR_D3D_WorldMatrixVersion) NoteWorld(c);
  NotePlanes(c, GR_D3D_GetFrustumPlanes());
  c.matricesVersion = g_GR_D3D_MatricesVersion;
}

bool Sprite_IsInView(const float* point, float radius) {
  // Without a point there are no coordinates for Sprite_InView, so the general test is called
  // directly with its null case.
  if (point == nullptr) return Sprite_InViewGeneral(Sprite_InViewInputs(), nullptr, radius);
  return Sprite_InView(point[0], point[1], point[2], radius);
}

// The order of the tests matters. Skeletons leave first because their frame is no index, the frame
// count is checked before a frame is selected, and culling comes before any drawing work. What
// remains goes to the vector renderers, the nine-slice code or the page drawers.
void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
  ProfileScope profile(kProfilePhase, kPhaseSpriteDraw);
  if (kind == kSpriteKindSkeleton) {
    // The frame is the animation's, not an index into the page entries.
    Skeleton_DrawSpriteFrame(this, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  // A negative frame on a sprite with a sequence draws nothing. Without a sequence it goes on to
  // Sprite_SelectFrame.
  if (frameCount <= 0 || (hasSequence && frame < 0)) return;
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  // The larger scale is taken without its sign, so a mirrored sprite keeps a positive radius:
  // cullRadius 20 with scales -3 and 1 tests 60 around (x, y).
  if (Sprite_Culled(x, y, cullRadius * std::max(std::fabs(xscale), std::fabs(yscale)))) return;
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2) {
    DrawVector(this, f, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (NineSliceOn(this)) {
    // The target size keeps the sign of the scales, and NineSlice_Draw turns a negative size into
    // mirroring.
    NineSlice_Draw(nineSlice, x, y, width * xscale, height * yscale, angle, colour, alpha, f, this, false);
    return;
  }
  // Without page entries the frame is a whole texture page. With entries, GR_D3D_DrawsNothing
  // chooses the reserving call in place of the full draw, and its result is reported in the same
  // way.
  const bool ok = entries.empty()        ? GR_Texture_Draw(FramePage(f), xorigin, yorigin, x, y, xscale, yscale,
                                                              angle * kDegToRad, colour, alpha)
                  : GR_D3D_DrawsNothing() ? GR_Texture_ReserveTPEInLine(FrameEntry(f), colour, alpha)
                                          : GR_Texture_DrawTPE(FrameEntry(f), xorigin, yorigin, x, y, xscale, yscale,
                                                               angle * kDegToRad, colour, alpha);
  if (!ok) Report("Error attempting to draw sprite %s\n", this);
}

void CSprite::DrawSimple(float frame, float x, float y) {
  ProfileScope profile(kProfilePhase, kPhaseSpriteDrawSimple);
  if (kind == kSpriteKindSkeleton) {
    Skeleton_DrawSpriteFrame(this, frame, x, y, 1, 1, 0, 0xFFFFFF, 1);
    return;
  }
  if (frameCount <= 0 || (hasSequence && frame < 0)) return;
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (kind != kSpriteKindSkeleton && Sprite_Culled(x, y, static_cast<float>(cullRadius))) return;
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2) {
    DrawVector(this, f, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    NineSlice_Draw(nineSlice, x, y, static_cast<float>(width), static_cast<float>(height), 0, 0xFFFFFFFF, 1, f, this,
                   false);
    return;
  }
  // The simple drawers take no origin. Subtracting it from the position is enough here because
  // nothing is scaled or rotated.
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPESimple(FrameEntry(f), x - xorigin, y - yorigin))
      Report("Error attempting to draw sprite (7) %s\n", this);
  } else if (!GR_Texture_DrawSimple(FramePage(f), x - xorigin, y - yorigin)) {
    Report("Error attempting to draw sprite (6) %s\n", this);
  }
}

namespace {

// An instance's own skeleton sprite: the frame carries the frames the animation
// wrapped off since the last draw, and the instance is the drawing instance
// while it draws.
void DrawInstanceSkeleton(const CSprite* sprite, CInstance* inst, bool simple) {
  // The former drawing instance is saved and put back, so a draw that starts inside another
  // instance's draw does not lose the outer one.
  CInstance* saved = g_SkeletonDrawingInstance;
  g_SkeletonDrawingInstance = inst;
  const float frame = inst->GetImageIndex() + inst->m_wrappedFrames;
  // Cleared before drawing, so the same wrapped frames are not added again by the next draw.
  inst->m_wrappedFrames = 0.0f;
  if (simple)
    Skeleton_DrawSpriteFrame(sprite, frame, inst->m_x, inst->m_y, 1, 1, 0, 0xFFFFFFFF, 1);
  else
    Skeleton_DrawSpriteFrame(sprite, frame, inst->m_x, inst->m_y, inst->m_xscale, inst->m_yscale, inst->m_angle,
                             inst->m_blend, inst->m_alpha);
  g_SkeletonDrawingInstance = saved;
}

}  // namespace

void CSprite::DrawInstance(CInstance* inst) {
  // The count is tested ahead of the skeleton branch, so a skeleton sprite without frames draws
  // nothing here, whereas Draw hands it on.
  if (frameCount <= 0) return;
  ProfileScope profile(kProfilePhase, kPhaseSpriteDraw);
  if (kind == kSpriteKindSkeleton) {
    DrawInstanceSkeleton(this, inst, false);
    return;
  }
  if (kind != kSpriteKindSkeleton &&
      Sprite_Culled(inst->m_x, inst->m_y, cullRadius * std::max(std::fabs(inst->m_xscale), std::fabs(inst->m_yscale))))
    return;
  const float i = inst->GetImageIndex();
  const int32_t f = Sprite_SelectFrame(i, frameCount);
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2) {
    DrawVector(this, f, inst->m_x, inst->m_y, inst->m_xscale, inst->m_yscale, inst->m_angle, inst->m_blend,
               inst->m_alpha);
    return;
  }
  if (kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    NineSlice_Draw(nineSlice, inst->m_x, inst->m_y, width * inst->m_xscale, height * inst->m_yscale, inst->m_angle,
                   inst->m_blend, inst->m_alpha, f, this, false);
    return;
  }
  if (!entries.empty()) {
    if (!(GR_D3D_DrawsNothing()
              ? GR_Texture_ReserveTPEInLine(FrameEntry(f), inst->m_blend, inst->m_alpha)
              : GR_Texture_DrawTPE(FrameEntry(f), xorigin, yorigin, inst->m_x, inst->m_y, inst->m_xscale,
                                   inst->m_yscale, inst->m_angle * kDegToRad, inst->m_blend, inst->m_alpha)))
      Report("Error attempting to draw sprite (3) %s\n", this);
  } else if (!GR_Texture_Draw(FramePage(f), xorigin, yorigin, inst->m_x, inst->m_y, inst->m_xscale, inst->m_yscale,
                              inst->m_angle * kDegToRad, inst->m_blend, inst->m_alpha)) {
    Report("Error attempting to draw sprite (4) %s\n", this);
  }
}

void CSprite::DrawInstanceSimple(CInstance* inst) {
  ProfileScope profile(kProfilePhase, kPhaseSpriteDrawSimple);
  if (kind != kSpriteKindSkeleton && Sprite_Culled(inst->m_x, inst->m_y, static_cast<float>(cullRadius))) return;
  if (frameCount <= 0) return;
  if (kind == kSpriteKindSkeleton) {
    DrawInstanceSkeleton(this, inst, true);
    return;
  }
  const float i = inst->GetImageIndex();
  // The index is cut toward zero and then wrapped. C++ remainders keep the sign of the left side,
  // hence the correction: with 4 frames, -1.5 becomes -1 and then 3, and 5.5 becomes 1.
  int32_t f = static_cast<int32_t>(i) % frameCount;
  if (f < 0) f += frameCount;
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2) {
    DrawVector(this, f, inst->m_x, inst->m_y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    // The nine-slice path wraps before it cuts, which differs for negative fractions: with 4
    // frames, -0.5 becomes 3.5 and selects frame 3, while f above is 0. The outer fmod brings a
    // sum equal to the count back to 0, as for an index of -4.
    const float wrapped = (i >= 0 && i < frameCount) ? i : std::fmod(std::fmod(i, static_cast<float>(frameCount)) + frameCount,
                                                                     static_cast<float>(frameCount));
    NineSlice_Draw(nineSlice, inst->m_x, inst->m_y, static_cast<float>(width), static_cast<float>(height), 0,
                   0xFFFFFFFF, 1, static_cast<int32_t>(wrapped), this, false);
    return;
  }
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPESimple(FrameEntry(f), inst->m_x - xorigin, inst->m_y - yorigin))
      Report("Error attempting to draw sprite (9) %s\n", this);
  } else if (!GR_Texture_DrawSimple(FramePage(f), inst->m_x - xorigin, inst->m_y - yorigin)) {
    Report("Error attempting to draw sprite (8) %s\n", this);
  }
}

void CSprite::DrawStretched(float frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  // Written as a negated conjunction so that a NaN width or height is refused too. The positive
  // sprite size also keeps the divisions below defined.
  if (!(frameCount > 0 && w > 0 && h > 0 && width > 0 && height > 0)) return;
  if (hasSequence && frame < 0) return;
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2) {
    // The frame converted toward zero, not wrapped (the vector draws wrap it), drawn without the origin.
    const int32_t whole = TruncFrame(frame);
    if (kind == kSpriteKindVector)
      DrawSWF(whole, 0, 0, x, y, w / width, h / height, 0, colour, alpha);
    else
      DrawSVG(whole, 0, 0, x, y, w / width, h / height, 0, colour, alpha);
    return;
  }
  if (kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    // The last argument drops the origin: a stretched sprite has its top-left corner at (x, y), as
    // in the page draws below, which pass 0, 0 as origin.
    NineSlice_Draw(nineSlice, x, y, w, h, 0, colour, alpha, f, this, true);
    return;
  }
  const float sx = w / static_cast<float>(width), sy = h / static_cast<float>(height);
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPE(FrameEntry(f), 0, 0, x, y, sx, sy, 0, colour, alpha))
      Report("Error attempting to draw sprite (10) %s\n", this);
  } else if (!GR_Texture_Draw(FramePage(f), 0, 0, x, y, sx, sy, 0, colour, alpha)) {
    Report("Error attempting to draw sprite (11) %s\n", this);
  }
}

void CSprite::DrawPart(float frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  // Only bitmap sprites can be drawn in part. The other kinds are passed over without a message,
  // whereas a nine-slice sprite raises an error.
  if (frameCount < 1 || (hasSequence && frame < 0) || kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    ZRError("%s", kNineSliceRefusal);
    return;
  }
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPEPart(FrameEntry(f), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha))
      Report("Error attempting to draw sprite (12) %s\n", this);
  } else if (!GR_Texture_DrawPart(FramePage(f), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)) {
    Report("Error attempting to draw sprite (13) %s\n", this);
  }
}

void CSprite::DrawGeneral(float frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (frameCount <= 0 || (hasSequence && frame < 0) || kind != kSpriteKindBitmap) return;
  const float a = angle * kDegToRad;
  if (g_SpriteCull) {
    // The circle encloses the whole scaled frame, not just the requested part. Its centre is the
    // frame's middle turned about (x, y). With W 100, H 40 and 90 degrees, the centre is (x + 20,
    // y - 50) and the radius about 53.9. The outer check spares the trigonometry when culling is
    // off.
    const float W = width * xscale, H = height * yscale;
    if (Sprite_Culled(x + (W * std::cos(a) + H * std::sin(a)) / 2, y + (H * std::cos(a) - W * std::sin(a)) / 2,
               std::sqrt(W * W + H * H) / 2))
      return;
  }
  if (NineSliceOn(this)) {
    ZRError("%s", kNineSliceRefusal);
    return;
  }
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPEGeneral(FrameEntry(f), left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha))
      Report("Error attempting to draw sprite (14) %s\n", this);
  } else if (!GR_Texture_DrawGeneral(FramePage(f), left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha)) {
    Report("Error attempting to draw sprite (15) %s\n", this);
  }
}

void CSprite::DrawPos(float frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (frameCount <= 0 || (hasSequence && frame < 0)) return;
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (NineSliceOn(this)) {
    ZRError("%s", kNineSliceRefusal);
    return;
  }
  // The kind is not checked in this path, and the number of entries need not equal the frame
  // count, so the index is checked against the list itself. There is no whole-page variant: a
  // sprite without entries draws nothing.
  if (entries.empty() || static_cast<size_t>(f) >= entries.size()) return;
  if (!GR_Texture_DrawTPEPos(FrameEntry(f), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
    Report("Error attempting to draw sprite (5) %s\n", this);
}

void CSprite::DrawTiled(float frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                        float top, float w, float h, uint32_t colour, float alpha) {
  if (frameCount <= 0 || (hasSequence && frame < 0)) return;
  const int32_t f = Sprite_SelectFrame(frame, frameCount);
  if (kind == kSpriteKindVector) {
    // The unwrapped frame goes to the vector renderer, as in DrawStretched, so f is not used for
    // these kinds.
    DrawSWFTiled(TruncFrame(frame), x, y, xscale, yscale, tileH, tileV, left, top, w, h, colour, alpha);
    return;
  }
  if (kind == kSpriteKindVector2) {
    DrawSVGTiled(TruncFrame(frame), x, y, xscale, yscale, tileH, tileV, left, top, w, h, colour, alpha);
    return;
  }
  if (kind != kSpriteKindBitmap) return;
  if (NineSliceOn(this)) {
    ZRError("%s", kNineSliceRefusal);
    return;
  }
  // The page-entry drawer takes no region, so left, top, w and h matter only to the vector kinds
  // and to whole-page frames.
  if (!entries.empty()) {
    if (!GR_Texture_DrawTPETiled(FrameEntry(f), xorigin, yorigin, x, y, xscale, yscale, tileH, tileV, colour, alpha))
      Report("Error attempting to draw sprite (16) %s\n", this);
  } else if (!GR_Texture_DrawTiled(FramePage(f), xorigin, yorigin, x, y, xscale, yscale, tileH, tileV, left, top, w, h,
                                   colour, alpha)) {
    Report("Error attempting to draw sprite (17) %s\n", this);
  }
}

void Sprite_DrawSelf(CInstance* inst) {
  // Only objects of the plain instance kind are drawn, and an index for which Sprite_Get returns
  // null is passed over. In both cases m_wrappedFrames is left as it was.
  if (inst == nullptr || inst->m_objectKind != OBJECT_KIND_INSTANCE) return;
  CSprite* s = Sprite_Get(inst->m_spriteIndex);
  if (s == nullptr) return;
  // The frames the animation wrapped off since the last such draw go back on
  // (a skeleton's time runs on across the wrap) and are used up.
  const float frame = inst->GetImageIndex() + inst->m_wrappedFrames;
  inst->m_wrappedFrames = 0.0f;
  // Draw receives values but no instance, so this global carries the instance while the draw runs.
  // Afterwards it is null, whatever it held before.
  g_SkeletonDrawingInstance = inst;
  s->Draw(frame, inst->m_x, inst->m_y, inst->m_xscale, inst->m_yscale, inst->m_angle, inst->m_blend, inst->m_alpha);
  g_SkeletonDrawingInstance = nullptr;
}

// ---------------------------------------------------------------- nine-slice

namespace {

// The frame's texture and where it lies on its page.
struct NineFrame {
  Texture* texture = nullptr;
  float pageW = 1, pageH = 1;
  // Offset (xoff, yoff) and size (cw, ch) place the trimmed image inside the full frame. (px, py)
  // is its corner on the page. su and sv are frame pixels per page pixel: an image 64 wide in the
  // frame but stored 32 wide gives su 2.
  float xoff = 0, yoff = 0, cw = 0, ch = 0, px = 0, py = 0, su = 1, sv = 1;
};

// Fills *out for both storage forms, so that the geometry code needs no cases of its own. False
// means there is nothing to draw with: no entry, no page or no texture.
bool FrameTexture(CSprite* s, int32_t frame, NineFrame* out) {
  int32_t page = -1;
  if (!s->entries.empty()) {
    const TexturePageEntry* e = s->FrameEntry(frame);
    if (e == nullptr) return false;
    page = e->page;
    out->xoff = e->targetX;
    out->yoff = e->targetY;
    out->cw = e->targetWidth;
    out->ch = e->targetHeight;
    out->px = e->sourceX;
    out->py = e->sourceY;
    // A zero source size keeps the ratio at 1 instead of dividing by zero.
    out->su = e->sourceWidth != 0 ? out->cw / e->sourceWidth : 1.0f;
    out->sv = e->sourceHeight != 0 ? out->ch / e->sourceHeight : 1.0f;
  } else {
    page = s->FramePage(frame);
    // A whole-page frame has no trimming: offsets stay 0 and ratios 1, and the image covers the
    // full frame.
    out->cw = static_cast<float>(s->width);
    out->ch = static_cast<float>(s->height);
  }
  TexturePage* p = GR_Texture_Get(page, true, false, false, false);
  if (p == nullptr || p->texture == nullptr) return false;
  out->texture = p->texture;
  // The page size is a divisor for texture coordinates, so 0 is replaced by 1.
  out->pageW = p->width != 0 ? p->width : 1.0f;
  out->pageH = p->height != 0 ? p->height : 1.0f;
  return true;
}

// Column (or row) edges of a stretch-only nine-slice along one axis.
void Edges(float w, float size, float a, float b, float off, float crop, float* e, float* scale) {
  // The borders a and b keep their size and the middle takes up the rest. For size 100, a 20, b 30
  // and w 200, mid is 50 and its stretch is (200 - 50) / 50 = 3. The edges in e stay in frame
  // pixels: 0, 20, 70, 100. Borders that use up the whole size leave mid 0, and the stretch is
  // then 0.
  const float mid = size - a - b;
  float A = a, B = b, m = mid != 0 ? (w - a - b) / mid : 0.0f;
  // When the target is too small for both borders the middle vanishes and the second border gives
  // way first. With the same borders, w 40 leaves 20 of b, and w 10 leaves 10 of a and nothing of
  // b.
  if (w < a) {
    A = w;
    B = 0;
    m = 0;
  } else if (w < a + b) {
    B = w - a;
    m = 0;
  }
  e[0] = 0;
  e[1] = A;
  e[2] = A + mid;
  e[3] = A + mid + B;
  // Edges are pulled into the trimmed image, since the page holds no pixels of this frame outside
  // it. With offset 8 and crop 80, edges 0, 20, 70, 100 become 8, 20, 70, 88.
  for (int i = 0; i < 4; ++i) {
    if (off > 0 && e[i] < off) e[i] = off;
    if (size > off + crop && e[i] > off + crop) e[i] = off + crop;
  }
  *scale = m;
}

}  // namespace

// There are two ways to draw. If any tile mode is set, the geometry is built once, kept in n and
// replayed. If all are 0, nine stretched quads are worked out directly on each call. A negative w
// or h mirrors that axis, and ignoreOrigin puts the top-left corner at (x, y).
void NineSlice_Draw(CNineSliceData* n, float x, float y, float w, float h, float angle, uint32_t colour, float alpha,
                    int32_t frame, CSprite* s, bool ignoreOrigin) {
  if (s == nullptr || n == nullptr || s->kind != kSpriteKindBitmap || s->frameCount < 1) return;
  frame %= s->frameCount;
  if (frame < 0) frame += s->frameCount;
  bool tiled = false;
  for (int32_t m : n->tileModes) tiled |= m != 0;
  if (tiled) {
    // Position, angle, colour and alpha are not part of this key because NineSlice_DrawCached
    // applies them to the stored geometry. Code that alters the slice settings has to set changed,
    // or the old geometry is used again.
    if (n->changed || n->cachedWidth != w || n->cachedHeight != h || n->cachedFrame != frame ||
        n->cachedSprite != s->index)
      NineSlice_BuildGeometry(n, w, h, frame, s);
    NineSlice_DrawCached(n, x, y, angle, colour, alpha, s, ignoreOrigin);
    return;
  }
  NineFrame fr;
  if (!FrameTexture(s, frame, &fr)) return;
  const float W = static_cast<float>(s->width), H = static_cast<float>(s->height);
  float sx = 1, sy = 1;
  if (w < 0) {
    sx = -1;
    w = -w;
  }
  if (h < 0) {
    sy = -1;
    h = -h;
  }
  float b[4], c[4], mx = 0, my = 0;
  Edges(w, W, static_cast<float>(n->left), static_cast<float>(n->right), fr.xoff, fr.cw, b, &mx);
  Edges(h, H, static_cast<float>(n->top), static_cast<float>(n->bottom), fr.yoff, fr.ch, c, &my);
  float U[4], V[4], X[4], Y[4];
  // Goes from frame pixels to page pixels and then to the 0 to 1 range. With px 10, xoff 8, su 1
  // and a page 1024 wide, edge 20 gives (10 + 12) / 1024.
  for (int i = 0; i < 4; ++i) {
    U[i] = (fr.px + (b[i] - fr.xoff) / fr.su) / fr.pageW;
    V[i] = (fr.py + (c[i] - fr.yoff) / fr.sv) / fr.pageH;
  }
  // Only the middle span is stretched. Untrimmed edges 0, 20, 70, 100 with stretch 3 land at 0,
  // 20, 170, 200. Multiplying by the sign mirrors the result about zero.
  X[0] = b[0] * sx;
  X[1] = b[1] * sx;
  X[2] = (b[1] + (b[2] - b[1]) * mx) * sx;
  X[3] = (b[1] + (b[2] - b[1]) * mx + b[3] - b[2]) * sx;
  Y[0] = c[0] * sy;
  Y[1] = c[1] * sy;
  Y[2] = (c[1] + (c[2] - c[1]) * my) * sy;
  Y[3] = (c[1] + (c[2] - c[1]) * my + c[3] - c[2]) * sy;
  // The origin grows with the target size and takes the same sign as the positions: origin 50 in a
  // frame 100 wide, drawn 200 wide, lies at 100.
  const float ox = ignoreOrigin || W == 0 ? 0.0f : (w / W) * s->xorigin * sx;
  const float oy = ignoreOrigin || H == 0 ? 0.0f : (h / H) * s->yorigin * sy;
  const float a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
  // The origin must come off before the turn, so that the sprite rotates about it. At 90 degrees
  // the point (10, 0) goes to (0, -10) before x and y are added.
  auto place = [&](float px, float py, float* ox2, float* oy2) {
    px -= ox;
    py -= oy;
    if (angle == 0.0f) {
      *ox2 = px + x;
      *oy2 = py + y;
    } else {
      *ox2 = ca * px + sa * py + x;
      *oy2 = -sa * px + ca * py + y;
    }
  };
  const uint32_t col = NineSliceColour(colour, alpha);
  // Nine cells of two triangles make 54 vertices. The loops below write exactly that many: an
  // empty cell is still written, as triangles without area.
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, fr.texture, 54);
  // Mirroring one axis reverses the winding of the triangles, so their corners are then emitted in
  // reverse order. Mirroring both is a half turn and leaves the winding alone.
  const bool flip = (sx < 0) != (sy < 0);
  const float z = g_DrawState.depth;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      VertexTex corner[4];  // top-left, top-right, bottom-left, bottom-right
      const int ci[4] = {i, i + 1, i, i + 1}, cj[4] = {j, j, j + 1, j + 1};
      for (int k = 0; k < 4; ++k) {
        place(X[ci[k]], Y[cj[k]], &corner[k].x, &corner[k].y);
        corner[k].z = z;
        corner[k].u = U[ci[k]];
        corner[k].v = V[cj[k]];
        corner[k].colour = col;
      }
      static const int kNormal[6] = {0, 1, 2, 2, 1, 3}, kReversed[6] = {2, 1, 0, 3, 1, 2};
      const int* order = flip ? kReversed : kNormal;
      for (int k = 0; k < 6; ++k) *v++ = corner[order[k]];
    }
}

void NineSlice_DrawCached(CNineSliceData* n, float x, float y, float angle, uint32_t colour, float alpha, CSprite* s,
                          bool ignoreOrigin) {
  NineFrame fr;
  // The texture is looked up on each draw, for the frame the geometry was built with; the stored
  // data holds only coordinates.
  if (!FrameTexture(s, n->cachedFrame, &fr)) return;
  const uint32_t col = NineSliceColour(colour, alpha);
  const float ox = ignoreOrigin ? 0.0f : n->cachedOriginX, oy = ignoreOrigin ? 0.0f : n->cachedOriginY;
  const float a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
  const int32_t verts = static_cast<int32_t>(n->positions.size() / 2);
  // Batches are cut at whole triangles: a limit of 1000 vertices gives 333 triangles, so 999
  // vertices per allocation. Empty geometry never enters the loop.
  const int32_t maxTris = GR_D3D_GetMaxBatchVerts() / 3;
  const float z = g_DrawState.depth;
  for (int32_t start = 0; start < verts; start += maxTris * 3) {
    const int32_t count = std::min(verts - start, maxTris * 3);
    VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, fr.texture, count);
    for (int32_t k = start; k < start + count; ++k, ++v) {
      float px = n->positions[2 * k] - ox, py = n->positions[2 * k + 1] - oy;
      if (angle == 0.0f) {
        v->x = px + x;
        v->y = py + y;
      } else {
        v->x = ca * px + sa * py + x;
        v->y = -sa * px + ca * py + y;
      }
      v->z = z;
      v->u = n->uvs[2 * k];
      v->v = n->uvs[2 * k + 1];
      v->colour = col;
    }
  }
}

// ---------------------------------------------------------------- nine-slice geometry

namespace {

// Collects triangles for NineSlice_BuildGeometry. Each quad appends six x, y pairs to positions
// and six u, v pairs to uvs. The two lists must stay in step, because NineSlice_DrawCached reads
// both with one index.
struct Builder {
  CNineSliceData* n;
  NineFrame fr;
  float xs, ys;  // signs
  // Trim rectangle in frame pixels.
  float tl, tt, tr, tb;

  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    auto U = [&](float sx) { return (fr.px + (sx - fr.xoff) / fr.su) / fr.pageW; };
    auto V = [&](float sy) { return (fr.py + (sy - fr.yoff) / fr.sv) / fr.pageH; };
    const float px[2] = {x0 * xs, x1 * xs}, py[2] = {y0 * ys, y1 * ys};
    const float uu[2] = {U(u0), U(u1)}, vv[2] = {V(v0), V(v1)};
    // Each pair selects an x and a y end of the quad, and the same pair selects u and v. kFlip
    // lists each triangle backwards, for the case where just one axis is mirrored.
    static const int kNormal[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    static const int kFlip[6][2] = {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
    const auto& order = ((xs < 0) != (ys < 0)) ? kFlip : kNormal;
    for (const auto& o : order) {
      n->positions.push_back(px[o[0]]);
      n->positions.push_back(py[o[1]]);
      n->uvs.push_back(uu[o[0]]);
      n->uvs.push_back(vv[o[1]]);
    }
  }

  // One piece: target [x0, x1] x [y0, y1] showing source [s0, s1] x [t0, t1]
  // (s0 > s1 mirrored), cut to the trim rectangle.
  void Piece(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    auto cut = [](float& a0, float& a1, float& b0, float& b1, float lo, float hi) {
      // a: target, b: source (either direction)
      const float blo = std::min(b0, b1), bhi = std::max(b0, b1);
      // Refuses a range that lies outside the trim or has no length, so span below is never 0.
      if (bhi <= lo || blo >= hi || bhi == blo) return false;
      const float span = b1 - b0, tspan = a1 - a0;
      float nb0 = std::clamp(b0, lo, hi), nb1 = std::clamp(b1, lo, hi);
      // The target is shortened by the same share as the source, which also works for mirrored
      // sources. With target 100 to 120 and lo 5, source 0 to 20 yields target 105 to 120, while
      // source 20 to 0 yields 100 to 115.
      const float na0 = a0 + (nb0 - b0) / span * tspan, na1 = a0 + (nb1 - b0) / span * tspan;
      a0 = na0;
      a1 = na1;
      b0 = nb0;
      b1 = nb1;
      return true;
    };
    if (!cut(x0, x1, s0, s1, tl, tr) || !cut(y0, y1, t0, t1, tt, tb)) return;
    // A middle piece squeezed to nothing ends here, since its target has no width or height.
    if (x1 <= x0 || y1 <= y0) return;
    Quad(x0, y0, x1, y1, s0, t0, s1, t1);
  }
};

}  // namespace

void NineSlice_BuildGeometry(CNineSliceData* n, float w, float h, int32_t frame, CSprite* s) {
  // The key is stored before w and h lose their signs, because NineSlice_Draw compares it with
  // signed sizes. It is also stored ahead of the early returns, which leave empty lists that draw
  // as nothing.
  n->cachedFrame = frame;
  n->cachedWidth = w;
  n->cachedHeight = h;
  n->cachedSprite = s != nullptr ? s->index : -1;
  n->changed = false;
  n->positions.clear();
  n->uvs.clear();
  if (s == nullptr) return;
  Builder b{n, {}, 1, 1, 0, 0, 0, 0};
  if (!FrameTexture(s, frame, &b.fr)) return;
  if (w < 0) {
    b.xs = -1;
    w = -w;
  }
  if (h < 0) {
    b.ys = -1;
    h = -h;
  }
  // Piece cuts to this rectangle, so offset 8 and width 80 keep frame columns 8 to 88.
  b.tl = b.fr.xoff;
  b.tt = b.fr.yoff;
  b.tr = b.fr.xoff + b.fr.cw;
  b.tb = b.fr.yoff + b.fr.ch;
  const float W = static_cast<float>(s->width), H = static_cast<float>(s->height);
  // Finds source and target edges by the same border rules as Edges, but leaves trimming to Piece
  // because a tile can repeat the trimmed part. Size 100 with borders 20 and 30, wanted at 200,
  // gives source 0, 20, 70, 100 and target 0, 20, 170, 200. Wanted at 40, it gives source 0, 20,
  // 70, 90 and target 0, 20, 20, 40.
  auto lines = [](float size, float a, float c, float want, float src[4], float dst[4]) {
    const float M = size - a - c;
    float A = a, C = c, sc = M != 0 ? (want - a - c) / M : 0.0f;
    if (a > want) {
      A = want;
      C = 0;
      sc = 0;
    } else if (a + c > want) {
      C = want - a;
      sc = 0;
    }
    src[0] = 0;
    src[1] = A;
    src[2] = A + M;
    src[3] = A + M + C;
    dst[0] = 0;
    dst[1] = A;
    dst[2] = A + M * sc;
    dst[3] = A + M * sc + C;
  };
  float sx[4], dx[4], sy[4], dy[4];
  lines(W, static_cast<float>(n->left), static_cast<float>(n->right), w, sx, dx);
  lines(H, static_cast<float>(n->top), static_cast<float>(n->bottom), h, sy, dy);
  n->cachedOriginX = (W != 0 ? w / W : 0) * s->xorigin * b.xs;
  n->cachedOriginY = (H != 0 ? h / H : 0) * s->yorigin * b.ys;
  // Rows run top to bottom. Corners always have mode 0; tileModes holds left, top, right, bottom
  // and centre in that order.
  const int32_t modes[3][3] = {{0, n->tileModes[1], 0}, {n->tileModes[0], n->tileModes[4], n->tileModes[2]},
                               {0, n->tileModes[3], 0}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int32_t mode = modes[j][i];
      // Mode 4 leaves the piece out altogether.
      if (mode == 4) continue;
      const float s0 = sx[i], s1 = sx[i + 1], t0 = sy[j], t1 = sy[j + 1];
      const float cw = s1 - s0, ch = t1 - t0;
      // Pieces without source area are skipped, which also keeps the divisions by cw and ch below
      // defined.
      if (cw <= 0 || ch <= 0) continue;
      const float x0 = dx[i], x1 = dx[i + 1], y0 = dy[j], y1 = dy[j + 1];
      if (mode == 0) {
        b.Piece(x0, y0, x1, y1, s0, t0, s1, t1);
        continue;
      }
      // Modes 1 and 2 repeat the piece at its source size. Any other value left at this point
      // places it once from the top-left of its cell, cut if the cell is smaller.
      const bool once = mode != 1 && mode != 2;
      // The count is rounded up so that a partial tile fills the end: a cell 130 wide with a piece
      // 50 wide takes 3 columns, the last showing 30. A cell without width takes none.
      const int32_t cols = once ? 1 : static_cast<int32_t>(std::ceil((x1 - x0) / cw));
      const int32_t rows = once ? 1 : static_cast<int32_t>(std::ceil((y1 - y0) / ch));
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
          const float tx0 = x0 + c * cw, ty0 = y0 + r * ch;
          float tx1 = tx0 + cw, ty1 = ty0 + ch;
          float a0 = s0, a1 = s1, c0 = t0, c1 = t1;
          // Mode 2 mirrors every second tile by swapping its source ends, so neighbouring tiles
          // meet at the same source edge.
          if (mode == 2 && (c & 1)) std::swap(a0, a1);
          if (mode == 2 && (r & 1)) std::swap(c0, c1);
          if (tx1 > x1) {
            // The source is cut in proportion to the target, counted from the end where the tile
            // starts. This has to follow the swap, so that a mirrored tile loses its far end. A 50
            // wide tile with 30 left and source 20 to 70 shows 20 to 50; mirrored, it shows 70 to
            // 40.
            a1 = a0 + (a1 - a0) * (x1 - tx0) / cw;
            tx1 = x1;
          }
          if (ty1 > y1) {
            c1 = c0 + (c1 - c0) * (y1 - ty0) / ch;
            ty1 = y1;
          }
          b.Piece(tx0, ty0, tx1, ty1, a0, c0, a1, c1);
        }
    }
}
