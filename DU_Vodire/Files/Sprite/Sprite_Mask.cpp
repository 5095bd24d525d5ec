// Collision masks and bounding boxes of sprites, and the sprite side of the
// instance and collision code: what an instance reads of its sprite and the mask
// bits of a frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_MaskSettings.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Start value for the bounds search in SetCollisionMask. It lies beyond every pixel coordinate, so
// the first pixel found replaces it, and l still above r after the search means that no pixel
// counted.
constexpr float kFloatMax = 3.4028235e38f;

inline uint32_t Alpha(uint32_t word) { return word >> 24; }

// Crops a frame's page entry to the rectangle (l, t)..(r, b) of its frame bitmap
// (r < l: no pixel). The entry's source moves by how far the rectangle lies from
// the entry's offsets, so a frame cropped before is cropped again in place. A
// rectangle the entry does not hold leaves it as it is.
void CropEntry(TexturePageEntry* e, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (e == nullptr) return;
  // An empty frame becomes a 1 by 1 target at the corner of the frame. The source fields are left
  // alone, so unless the source is 1 by 1 too, a later crop stops at the size test below.
  if (r < l || b < t) {
    e->targetX = e->targetY = 0;
    e->targetWidth = e->targetHeight = 1;
    return;
  }
  // The shifts below count source and target pixels one to one, which holds only when both sizes
  // are equal.
  if (e->sourceWidth != e->targetWidth || e->sourceHeight != e->targetHeight) return;  // a scaled entry
  // Both edges are inclusive, hence the + 1: l = 3 and r = 10 give w = 8.
  const int32_t w = r - l + 1, h = b - t + 1;
  if (l < e->targetX || t < e->targetY || l + w > e->targetX + e->sourceWidth || t + h > e->targetY + e->sourceHeight)
    return;
  // The source must move before targetX and targetY are overwritten, as the shift is measured from
  // their old values. With sourceX 100, targetX 4 and l 6 the source starts at 102 and targetX
  // becomes 6; a later crop to l = 9 then gives 102 + 9 - 6 = 105.
  e->sourceX = static_cast<int16_t>(e->sourceX + l - e->targetX);
  e->sourceY = static_cast<int16_t>(e->sourceY + t - e->targetY);
  e->sourceWidth = e->targetWidth = static_cast<int16_t>(w);
  e->sourceHeight = e->targetHeight = static_cast<int16_t>(h);
  e->targetX = static_cast<int16_t>(l);
  e->targetY = static_cast<int16_t>(t);
}

}  // namespace

// The row size follows from the current box, its edges cut to whole numbers. Masks built for one
// box are read with the wrong row length under another, so a change of box calls for new masks.
int32_t CSprite::MaskRowBytes() const {
  return static_cast<int32_t>(SpriteMask_RowBytes(static_cast<int32_t>(bboxLeft), static_cast<int32_t>(bboxRight)));
}

int32_t CSprite::MaskRows() const {
  return static_cast<int32_t>(SpriteMask_Rows(static_cast<int32_t>(bboxTop), static_cast<int32_t>(bboxBottom)));
}

// Masks generated at run time come before the stored ones, and null means that the sprite has
// neither. The pointer leads into the sprite's own storage or the stored block, so one into the
// generated masks must not be kept past FreeMasks.
const uint8_t* CSprite::GetMaskData(int32_t frame) const {
  if (!masks.empty()) {
    if (!oneMaskPerFrame) return masks[0].data();
    const int32_t n = static_cast<int32_t>(masks.size());
    int32_t i = frame % n;
    // The remainder of a negative frame is negative in C++, so it is lifted into range: frame -1
    // of 4 masks gives -1, then 3.
    if (i < 0) i += n;
    return masks[static_cast<size_t>(i)].data();
  }
  if (storedMasks != nullptr && storedMaskCount > 0) {
    if (!oneMaskPerFrame) return storedMasks;
    int32_t i = frame % storedMaskCount;
    if (i < 0) i += storedMaskCount;
    // Stored masks lie end to end, each MaskRows() times MaskRowBytes() long, so the box has to be
    // the one they were made for.
    return storedMasks + static_cast<size_t>(i) * MaskRows() * MaskRowBytes();
  }
  return nullptr;
}

// The stored masks are not touched, so GetMaskData falls back to them once the generated ones are
// gone.
void CSprite::FreeMasks() {
  masks.clear();
  masksGenerated = false;
}

// Builds one mask with a bit for each pixel, counted from the top left of the box, the leftmost
// pixel of a byte in its highest bit. The box must be final before the call, since it sets both
// size and position. A precise figure without a bitmap, or a figure not handled here, leaves only
// the bits of the shared mask, if there is one.
void CSprite::CreateMask(const std::vector<uint8_t>* shared, std::vector<uint8_t>* target, const CBitmap32* bitmap,
                         int32_t figure, int32_t tolerance) const {
  const int32_t rowBytes = MaskRowBytes(), rows = MaskRows();
  target->assign(static_cast<size_t>(rowBytes) * rows, 0);
  const int32_t left = static_cast<int32_t>(bboxLeft), top = static_cast<int32_t>(bboxTop);
  if (figure == kFigurePrecise || figure == kFigurePrecisePerFrame) {
    if (bitmap != nullptr) {
      const int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
      const uint32_t* px = bitmap->Pixels();
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < rowBytes * 8; ++x) {
          // The loop runs over whole bytes, so a 2-byte row tests 16 pixels even when the box ends
          // sooner. Box and padding may both reach outside the bitmap, and those bits stay clear.
          const int32_t sx = left + x, sy = top + r;
          if (sx < 0 || sy < 0 || sx >= bw || sy >= bh) continue;
          // The alpha must be above the tolerance, not equal to it: at 0 an alpha of 1 already
          // counts, at 255 nothing does. Pixel x = 10 sets 0x20 in byte 1 of its row.
          if (static_cast<int32_t>(Alpha(px[static_cast<size_t>(sy) * bw + sx])) > tolerance)
            (*target)[static_cast<size_t>(r) * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
  } else if (figure == kFigureEllipse || figure == kFigureDiamond) {
    const float cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
    // The extra half pixel brings the outermost pixel centres inside the shape. For a box from 0
    // to 9, cx is 4.5 and rx is 5, so x = 0 gives dx = -0.9; with a radius of 4.5 it would be -1
    // and fail the test. It also keeps the radius of a box one pixel wide above zero.
    const float rx = (cx - bboxLeft) + 0.5f, ry = (cy - bboxTop) + 0.5f;
    if (rx > 0 && ry > 0)
      for (int32_t y = top; y <= static_cast<int32_t>(bboxBottom); ++y)
        for (int32_t x = left; x <= static_cast<int32_t>(bboxRight); ++x) {
          const float dx = (x - cx) / rx, dy = (y - cy) / ry;
          const bool in = figure == kFigureEllipse ? dx * dx + dy * dy < 1 : std::fabs(dx) + std::fabs(dy) < 1;
          const size_t byte = static_cast<size_t>(y - top) * rowBytes + ((x - left) >> 3);
          if (in && byte < target->size()) (*target)[byte] |= static_cast<uint8_t>(0x80 >> ((x - left) & 7));
        }
  }
  if (shared != nullptr)
    for (size_t i = 0; i < target->size() && i < shared->size(); ++i) (*target)[i] |= (*shared)[i];
}

// Sets the box by mode (0 from the pixels, 1 the whole image, 2 the given box), then builds masks
// for the figure. The box has to come first because CreateMask takes its size from it. The old
// masks are dropped even for a sprite on game-data entries, which thereby goes back to its stored
// masks.
void CSprite::SetCollisionMask(bool perFrame, int32_t mode, const float box[4], int32_t figure, int32_t tolerance) {
  if (kind != kSpriteKindBitmap) return;
  FreeMasks();
  if (!entries.empty() && !ownsEntries) return;  // game-data frames keep their stored masks and box
  const bool needPixels = mode == 0 || figure != kFigureRectangle;
  // A sprite without frame bitmaps has its frames read back from their pages
  // for this call only.
  std::vector<CBitmap32*> temporary;
  // A frame that cannot be read is kept as null, so list positions still match frame numbers.
  if (needPixels && bitmaps.empty())
    for (int32_t f = 0; f < frameCount; ++f) temporary.push_back(GenerateBitmapDataForFrame(this, f));
  const std::vector<CBitmap32*>& frames = bitmaps.empty() ? temporary : bitmaps;
  // Frees the bitmaps read back on every way out, the early return before the masks included. It
  // is declared after the list it refers to, so it is destroyed first, while the list still
  // exists.
  struct Release {
    std::vector<CBitmap32*>& list;
    ~Release() {
      for (CBitmap32* b : list) delete b;
    }
  } release{temporary};
  bboxMode = mode;
  if (mode == 1) {
    bboxLeft = bboxTop = 0;
    bboxRight = static_cast<float>(width - 1);
    bboxBottom = static_cast<float>(height - 1);
  } else if (mode == 2) {
    // An ellipse or diamond takes its centre and radii from the box, so the box is kept as given;
    // clamping an edge would move and reshape the figure.
    if (figure == kFigureEllipse || figure == kFigureDiamond) {
      bboxLeft = box[0];
      bboxTop = box[1];
      bboxRight = box[2];
      bboxBottom = box[3];
    } else {
      // Other figures are held to the image: at a width of 32, a right edge of 40 becomes 31.
      bboxLeft = std::clamp(box[0], 0.0f, static_cast<float>(width - 1));
      bboxTop = std::clamp(box[1], 0.0f, static_cast<float>(height - 1));
      bboxRight = std::clamp(box[2], 0.0f, static_cast<float>(width - 1));
      bboxBottom = std::clamp(box[3], 0.0f, static_cast<float>(height - 1));
    }
  } else if (mode == 0) {
    float l = kFloatMax, t = kFloatMax, r = -kFloatMax, b = -kFloatMax;
    // A sprite drawing from its own page entries and bitmaps also crops each
    // frame's entry to the frame's pixels that are not fully transparent.
    const bool crop = ownsEntries && temporary.empty();
    for (size_t f = 0; f < frames.size(); ++f) {
      const CBitmap32* bm = frames[f];
      if (bm == nullptr) continue;
      const int32_t bw = bm->GetWidth(), bh = bm->GetHeight();
      // Starts inverted, so a frame with no visible pixel reaches CropEntry with r < l, its sign
      // for an empty frame.
      int32_t cl = bw, ct = bh, cr = -1, cb = -1;
      for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
          const uint32_t px = bm->Pixels()[static_cast<size_t>(y) * bw + x];
          if (static_cast<int32_t>(Alpha(px)) > tolerance) {
            l = std::min(l, static_cast<float>(x));
            t = std::min(t, static_cast<float>(y));
            r = std::max(r, static_cast<float>(x));
            b = std::max(b, static_cast<float>(y));
          }
          // The crop ignores the tolerance, unlike the box. With a tolerance of 10 a pixel of
          // alpha 5 is no part of the box, yet it is still drawn, so the entry must keep it.
          if (Alpha(px) != 0) {
            cl = std::min(cl, x);
            ct = std::min(ct, y);
            cr = std::max(cr, x);
            cb = std::max(cb, y);
          }
        }
      if (crop) CropEntry(FrameEntry(static_cast<int32_t>(f)), cl, ct, cr, cb);
    }
    // With no pixel above the tolerance the float limits must not reach the box, so it becomes the
    // single pixel at 0, 0.
    if (l > r || frameCount == 0) l = t = r = b = 0;
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
  }
  // A precise mask needs pixels: with no frame readable the sprite keeps its box.
  const bool havePixels = std::any_of(frames.begin(), frames.end(), [](const CBitmap32* b) { return b != nullptr; });
  if (figure == kFigureRectangle || (figure == kFigurePrecise && !havePixels)) return;
  // All masks are allocated before the loop, because a pointer to masks[0] is passed while later
  // ones are filled.
  masks.resize(static_cast<size_t>(frameCount));
  for (int32_t i = 0; i < frameCount; ++i) {
    const CBitmap32* bm = static_cast<size_t>(i) < frames.size() ? frames[static_cast<size_t>(i)] : nullptr;
    // Unless perFrame is set, each later mask also takes in the bits of frame 0. Frame 0 gets
    // null, as it would otherwise be its own shared mask.
    CreateMask(perFrame || i == 0 ? nullptr : &masks[0], &masks[static_cast<size_t>(i)], bm, figure, tolerance);
  }
  masksGenerated = true;
}

// Rebuilds the masks from the frame bitmaps after frames or box have changed; any alpha above 0
// counts. The old masks go before the conditions are tested, so a sprite that does not qualify
// ends up with no generated masks. Pages are not read back here.
void CSprite::BuildPreciseMasks() {
  FreeMasks();
  if (kind != kSpriteKindBitmap || maskKind != kSpriteMaskPrecise || !transparent || frameCount < 1 ||
      bitmaps.empty() || (!entries.empty() && !ownsEntries))
    return;
  masks.resize(static_cast<size_t>(frameCount));
  for (int32_t i = 0; i < frameCount; ++i) {
    // A frame without a bitmap still gets a mask, with every bit clear, so the mask numbers stay
    // those of the frames.
    const CBitmap32* bm = static_cast<size_t>(i) < bitmaps.size() ? bitmaps[static_cast<size_t>(i)] : nullptr;
    CreateMask(nullptr, &masks[static_cast<size_t>(i)], bm, kFigurePrecise, 0);
  }
  masksGenerated = true;
}

// Unpacks one mask from each blob. The box must be set beforehand, as it gives the size of the
// masks.
void CSprite::MasksFromRunLengths(const std::vector<std::vector<uint8_t>>& blobs) {
  FreeMasks();
  if (maskKind != kSpriteMaskPrecise || blobs.empty()) return;
  const size_t bytes = static_cast<size_t>(MaskRowBytes()) * MaskRows();
  masks.assign(blobs.size(), std::vector<uint8_t>(bytes, 0));
  for (size_t m = 0; m < blobs.size(); ++m) {
    size_t bit = 0;
    for (uint8_t run : blobs[m]) {
      // The high bit of a byte is the value and the low seven bits are the length less one: 0x83
      // is four set bits, 0x7F is 128 clear ones. Runs carry on from one row to the next, padding
      // bits included. Runs past the end of the mask are cut off, and a blob that ends early
      // leaves the rest clear.
      const size_t len = (run & 127u) + 1u;
      const bool on = (run >> 7) != 0;
      for (size_t k = 0; k < len && bit < bytes * 8; ++k, ++bit)
        if (on) masks[m][bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
    }
  }
  masksGenerated = true;
}

// Works out the box for the current mode in steps, where a later step may replace what an earlier
// one set. In mode 2 the box is the caller's own, so only the cull radius is renewed.
void CSprite::ComputeBoundingBox() {
  ComputeCullRadius();
  if (bboxMode == 2) return;
  if (!transparent || bboxMode == 1) {
    // A skeleton's image is its setup pose (in the runtime's y-down space).
    float box[4];
    if (kind == kSpriteKindSkeleton && skeleton != nullptr && Skeleton_SetupBounds(*skeleton, box)) {
      bboxLeft = box[0];
      bboxTop = box[1];
      bboxRight = box[2];
      bboxBottom = box[3];
    } else {
      // In mode 0 this is only provisional: the frames' own bounds replace it below, and it stands
      // when no frame can be read.
      bboxLeft = bboxTop = 0;
      bboxRight = static_cast<float>(width - 1);
      bboxBottom = static_cast<float>(height - 1);
    }
  }
  if (frameCount <= 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  // A vector sprite's box is that of its vector data, in either mode.
  const float* vectorBounds = kind == kSpriteKindVector && swf != nullptr    ? swf->bounds
                              : kind == kSpriteKindVector2 && svg != nullptr ? svg->bounds
                                                                             : nullptr;
  if (vectorBounds != nullptr) {
    // The vector bounds are ordered left, right, top, bottom, so the indices 1 and 2 change places
    // here.
    bboxLeft = vectorBounds[0];
    bboxTop = vectorBounds[2];
    bboxRight = vectorBounds[1];
    bboxBottom = vectorBounds[3];
    return;
  }
  if (bboxMode != 0) return;
  // Without frame bitmaps the frames are read back from their pages for this
  // step, as far as they can be; with none the box stays.
  std::vector<CBitmap32*> temporary;
  if (kind == kSpriteKindBitmap && bitmaps.empty())
    for (int32_t f = 0; f < frameCount; ++f) {
      CBitmap32* bm = GenerateBitmapDataForFrame(this, f);
      // Reading stops at the first frame that fails, and the box then covers only the frames
      // before it.
      if (bm == nullptr) break;
      temporary.push_back(bm);
    }
  const std::vector<CBitmap32*>& frames = bitmaps.empty() ? temporary : bitmaps;
  // Nothing was read back when this returns, so there is nothing to free.
  if (frames.empty()) return;
  // Starts from the opposite edges, so each frame can only widen the box: frames spanning 2 to 10
  // and 5 to 14 in a 32-wide sprite give 2 to 14.
  float l = static_cast<float>(width - 1), t = static_cast<float>(height - 1), r = 0, b = 0;
  for (const CBitmap32* bm : frames) {
    if (bm == nullptr) continue;
    float bl, bt, br, bb;
    bm->GetOpaqueBounds(&bl, &bt, &br, &bb);
    l = std::min(l, bl);
    t = std::min(t, bt);
    r = std::max(r, br);
    b = std::max(b, bb);
  }
  // Only the bitmaps read back are deleted; the list in use may be the sprite's own bitmaps, which
  // it keeps.
  for (CBitmap32* bm : temporary) delete bm;
  bboxLeft = l;
  bboxTop = t;
  bboxRight = r;
  bboxBottom = b;
}

// Changing to mode 2 leaves the edges as they are, ready for SetBoundingBoxRect, which takes a box
// only in that mode.
void CSprite::SetBoundingBoxMode(int32_t mode) {
  if (mode < 0 || mode >= 3 || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::SetBoundingBoxRect(const float box[4]) {
  if (bboxMode != 2) return;
  const bool changed = box[0] != bboxLeft || box[1] != bboxTop || box[2] != bboxRight || box[3] != bboxBottom;
  bboxLeft = box[0];
  bboxTop = box[1];
  bboxRight = box[2];
  bboxBottom = box[3];
  // The mask size and the place of its first bit come from the box, so masks made for the old
  // edges no longer fit.
  if (changed) BuildPreciseMasks();
}

namespace {

// The pixels of a rectangle of a device texture through a staging copy (rows of w words).
bool ReadTexturePixels(Texture* t, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>* out) {
  // The negative tests come before the casts to unsigned, which would turn a negative sum into a
  // huge value.
  if (t == nullptr || w <= 0 || h <= 0 || x < 0 || y < 0 || static_cast<uint32_t>(x + w) > t->width ||
      static_cast<uint32_t>(y + h) > t->height)
    return false;
  if (t->memory != nullptr) {  // the pixels are still in memory: no device round trip
    out->assign(static_cast<size_t>(w) * h, 0);
    for (int32_t r = 0; r < h; ++r)
      std::memcpy(out->data() + static_cast<size_t>(r) * w,
                  t->memory + (static_cast<size_t>(y + r) * t->width + static_cast<size_t>(x)) * 4,
                  static_cast<size_t>(w) * 4);
    return true;
  }
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);
  if (t->device == nullptr || t->device->texture == nullptr || GR_D3D_Device == nullptr ||
      GR_D3D_Context == nullptr || w <= 0 || h <= 0 || x < 0 || y < 0 || static_cast<uint32_t>(x + w) > t->width ||
      static_cast<uint32_t>(y + h) > t->height)
    return false;
  // Queued draws are submitted first, so that the copy is made after them.
  GR_D3D_FlushBatch();
  gpu::Texture2DDesc d;
  t->device->texture->GetDesc(&d);
  // The processor cannot map an ordinary device texture for reading, so the pixels pass through a
  // staging texture, which may have no bind flags.
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::kCpuAccessRead;
  d.mipLevels = 1;
  d.miscFlags = 0;
  gpu::Texture2D* staging = nullptr;
  if (GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging) != gpu::kOk || staging == nullptr) return false;
  GR_D3D_Context->CopyResource(staging, t->device->texture);
  gpu::MappedSubresource m;
  if (GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m) != gpu::kOk) {
    staging->Release();
    return false;
  }
  // Mapped rows lie rowPitch bytes apart, which can be more than the width times 4, so they are
  // copied one by one into closely packed rows.
  out->assign(static_cast<size_t>(w) * h, 0);
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(out->data() + static_cast<size_t>(r) * w,
                static_cast<const uint8_t*>(m.data) + static_cast<size_t>(y + r) * m.rowPitch + static_cast<size_t>(x) * 4,
                static_cast<size_t>(w) * 4);
  GR_D3D_Context->Unmap(staging, 0);
  staging->Release();
  return true;
}

}  // namespace

// Builds a full frame from its part of a page, putting back the clear border that cropping
// removed. The caller owns the bitmap and must delete it; null means the frame could not be read.
// Without a page entry the whole page is the frame.
CBitmap32* GenerateBitmapDataForFrame(CSprite* s, int32_t frame) {
  if (s == nullptr || s->kind != kSpriteKindBitmap || frame < 0 || frame >= s->frameCount) return nullptr;
  const TexturePageEntry* e = s->FrameEntry(frame);
  const int32_t pageId = e != nullptr ? e->page : s->FramePage(frame);
  TexturePage* page = GR_Texture_Get(pageId, false, false, true, false);
  if (page == nullptr || !GR_Texture_IsReady(page)) return nullptr;
  Texture* t = page->texture;
  // The pixels are copied as 32-bit words with alpha in the top byte, so other formats are
  // refused.
  if (t->format != kTexFmtRGBA8) {
    ZRError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s", GR_Surface_FormatName(t->format),
            GR_Surface_FormatName(kTexFmtRGBA8));
    return nullptr;
  }
  int32_t x = 0, y = 0, w = static_cast<int32_t>(t->width), h = static_cast<int32_t>(t->height);
  int32_t cw = w, ch = h, ow = w, oh = h, xoff = 0, yoff = 0;
  if (e != nullptr) {
    x = e->sourceX;
    y = e->sourceY;
    w = e->sourceWidth;
    h = e->sourceHeight;
    cw = e->targetWidth;
    ch = e->targetHeight;
    ow = e->boundingWidth;
    oh = e->boundingHeight;
    xoff = e->targetX;
    yoff = e->targetY;
  }
  std::vector<uint32_t> src;
  if (!ReadTexturePixels(t, x, y, w, h, &src)) return nullptr;
  // An entry may be stored at another size than it is drawn. With a source 50 wide, a target 100
  // wide, a bounding width of 60 and an offset of 10, sx is 2, W is 120 and dx is 20; column 99 of
  // the target then reads source column 49.
  const float sx = w > 0 ? static_cast<float>(cw) / w : 1.0f, sy = h > 0 ? static_cast<float>(ch) / h : 1.0f;
  const int32_t W = std::max(cw, static_cast<int32_t>(ow * sx)), H = std::max(ch, static_cast<int32_t>(oh * sy));
  if (W <= 0 || H <= 0) return nullptr;
  auto* b = new CBitmap32(W, H, 0);
  // The loop below writes only the cropped rectangle, so the border around it has to be clear
  // already.
  std::fill(b->Pixels(), b->Pixels() + static_cast<size_t>(W) * H, 0u);
  // W is at least cw, so the clamp keeps the whole rectangle inside the bitmap whatever the
  // offset.
  const int32_t dx = std::clamp(static_cast<int32_t>(xoff * sx), 0, std::max(0, W - cw));
  const int32_t dy = std::clamp(static_cast<int32_t>(yoff * sy), 0, std::max(0, H - ch));
  // Every target pixel of the cropped rectangle takes its nearest source pixel.
  const float stepU = sx > 0 ? 1.0f / sx : 1.0f, stepV = sy > 0 ? 1.0f / sy : 1.0f;
  for (int32_t r = 0; r < ch; ++r) {
    const int32_t v = std::clamp(static_cast<int32_t>(r * stepV), 0, h - 1);
    for (int32_t c = 0; c < cw; ++c) {
      const int32_t u = std::clamp(static_cast<int32_t>(c * stepU), 0, w - 1);
      b->Pixels()[static_cast<size_t>(dy + r) * W + dx + c] = src[static_cast<size_t>(v) * w + u];
    }
  }
  return b;
}

// Replaces the sprite's bitmaps with ones read from its pages. The old ones are deleted first, and
// after a failure the list holds only the frames read before it, so callers must check the result.
bool CSprite::GenerateFrameBitmaps() {
  if (kind != kSpriteKindBitmap) return false;
  for (CBitmap32* b : bitmaps) delete b;
  bitmaps.clear();
  for (int32_t f = 0; f < frameCount; ++f) {
    CBitmap32* b = GenerateBitmapDataForFrame(this, f);
    if (b == nullptr) return false;
    bitmaps.push_back(b);
  }
  return true;
}

// Gives the scaled box relative to the origin, without rotation. Edges are worked out with
// positive scales, then mirrored and sorted. A box from 0 to 31 with origin 16 and scale 2 gives
// -32 to 32, or -32 to 31 with g_CollisionCompatibility set.
void CSprite::GetTransformedBounds(float out[4], float xscale, float yscale) const {
  const float ax = std::fabs(xscale), ay = std::fabs(yscale);
  const float e = g_CollisionCompatibility ? 1.0f : 0.0f;
  float l, t, r, b;
  if (nineSlice == nullptr || !nineSlice->enabled) {
    l = (bboxLeft - xorigin) * ax;
    r = (bboxRight + 1 - xorigin) * ax;
    t = (bboxTop - yorigin) * ay;
    b = (bboxBottom + 1 - yorigin) * ay;
  } else {
    const float Wp = width * ax, Hp = height * ay;
    // A box that passes this test is scaled evenly, without going through the slices.
    if (bboxLeft == 0 && bboxTop == 0 && std::trunc(bboxRight + 1) == std::trunc(width - 1 + e) &&
        std::trunc(bboxBottom + 1) == std::trunc(height - 1 + e)) {
      l = 0;
      t = 0;
      r = (bboxRight + 1) * ax;
      b = (bboxBottom + 1) * ay;
    } else {
      // Moves a coordinate from the unscaled sprite to the nine-sliced one: margins keep their
      // size and the middle takes up the stretch. With size 32, margins of 8 and target 64, the
      // middle grows from 16 to 48, so 4 stays 4, 16 becomes 32 and 28 becomes 60. If the margins
      // alone exceed the target, the middle shrinks to nothing and results are capped at the
      // target.
      auto map = [](float c, float size, float A, float B, float target) {
        const float Ap = A > target ? target : A;
        const float Mp = A + B > target ? 0 : target - (A + B);
        const float M = size - B - A;
        float v;
        if (c <= A)
          v = c;
        else if (c >= size - B)
          v = c - (size - B) + Ap + Mp;
        else
          v = M != 0 ? (c - A) / M * Mp + Ap : Ap;
        return std::min(v, target);
      };
      const float L = static_cast<float>(nineSlice->left), R = static_cast<float>(nineSlice->right);
      const float T = static_cast<float>(nineSlice->top), B = static_cast<float>(nineSlice->bottom);
      l = map(bboxLeft, static_cast<float>(width), L, R, Wp);
      r = map(bboxRight + 1, static_cast<float>(width), L, R, Wp);
      t = map(bboxTop, static_cast<float>(height), T, B, Hp);
      b = map(bboxBottom + 1, static_cast<float>(height), T, B, Hp);
    }
    // The origin scales evenly even here; only the edges of the box follow the slices.
    l -= xorigin * ax;
    r -= xorigin * ax;
    t -= yorigin * ay;
    b -= yorigin * ay;
  }
  if (xscale < 0) {
    l = -l;
    r = -r;
  }
  if (yscale < 0) {
    t = -t;
    b = -b;
  }
  // Mirroring turns the left edge into the right one, so the pairs are put back in order before e
  // is taken off the far edges.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  out[0] = l;
  out[1] = t;
  out[2] = r - e;
  out[3] = b - e;
}

// ---------------------------------------------------------------- what instances read

bool Sprite_InstanceInfo(int32_t index, InstanceSpriteInfo* out) {
  const CSprite* s = Sprite_Get(index);
  // On false the caller's record is left unwritten, so it must not be read.
  if (s == nullptr) return false;
  out->width = s->width;
  out->height = s->height;
  out->xorigin = s->xorigin;
  out->yorigin = s->yorigin;
  out->frameCount = s->frameCount;
  // The casts cut toward zero: 7.9 becomes 7 and -0.5 becomes 0.
  out->bboxLeft = static_cast<int32_t>(s->bboxLeft);
  out->bboxTop = static_cast<int32_t>(s->bboxTop);
  out->bboxRight = static_cast<int32_t>(s->bboxRight);
  out->bboxBottom = static_cast<int32_t>(s->bboxBottom);
  // This is the kind of the mask, not the kind of the sprite; whether the sprite has a skeleton
  // shows in skeletonData.
  out->kind = s->maskKind;
  out->nineSlice = s->nineSlice != nullptr && s->nineSlice->enabled;
  out->skeletonData = s->kind == kSpriteKindSkeleton && s->skeleton != nullptr ? s->skeleton : nullptr;
  return true;
}

void Sprite_NineSliceBounds(int32_t index, float xscale, float yscale, float out[4]) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  s->GetTransformedBounds(out, xscale, yscale);
}

// ---------------------------------------------------------------- the hooks

bool g_CollisionCompatibility = false;
// Null until Sprite_InstallHooks has run, which must come before any call through it.
const uint8_t* (*g_CollisionMaskData)(int32_t sprite, int32_t frame) = nullptr;

namespace {

// The sprite is looked up on every call, so replaced sprites and rebuilt masks are picked up
// without installing the hook again.
const uint8_t* MaskData(int32_t index, int32_t frame) {
  const CSprite* s = Sprite_Get(index);
  return s != nullptr ? s->GetMaskData(frame) : nullptr;
}

// Page entries take precedence over the sprite's own page list, and -1 stands for a missing sprite
// or a null first entry.
int32_t FirstPage(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) return -1;
  if (!s->entries.empty()) return s->entries[0] != nullptr ? s->entries[0]->page : -1;
  return s->FramePage(0);
}

}  // namespace

void Sprite_InstallHooks() {
  g_CollisionMaskData = MaskData;
  g_pSpriteFirstPage = FirstPage;
  Sprite_InstallImageRequests();
}
