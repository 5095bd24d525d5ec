// Vector sprites made from their data: the records read by Sprite_VectorData,
// the gradient ramp textures (256 x 1 linear, 64 x 64 radial) and the bitmap
// items' textures decoded at load, the sprite fields they set, and freeing.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"

namespace {

// The float converted toward zero, NaN as 0 and kept inside the int range.
int32_t TruncToInt(float v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. A float outside the int range has no defined
  // conversion in C++, so such values stop at INT_MAX or INT_MIN before the cast.
  if (v >= 2147483520.0f) return INT_MAX;
  if (v <= -2147483520.0f) return INT_MIN;
  return static_cast<int32_t>(v);
}

int32_t CeilToInt(float v) { return TruncToInt(std::ceil(v)); }

// Turns a gradient's stops into a texture and keeps both the page id, which FreeGroups needs
// later, and the texture pointer for drawing. The fill starts as having no ramp, so an unknown
// gradient kind or a failed texture creation leaves -1 and null.
void MakeRamp(VectorFill* f) {
  f->rampPage = -1;
  f->ramp = nullptr;
  int32_t w = 0, h = 0;
  std::vector<uint32_t> texels;
  if (f->gradientKind == 0) {
    w = 256, h = 1;
    texels.resize(256);
    // The column is the gradient ratio itself, 0 to 255, so the linear ramp needs no scaling.
    for (int32_t i = 0; i < 256; ++i) texels[static_cast<size_t>(i)] = SWFGradient_ColourAt(f, i);
  } else if (f->gradientKind == 1) {
    w = h = 64;
    texels.resize(64 * 64);
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 64; ++c) {
        // The centre is texel (31, 31) and a distance of 31 maps to ratio 255. The corner at (63,
        // 63) lies about 45.25 away, which gives 372; SWFGradient_ColourAt clamps that to 255, so
        // the corners take the outermost colour.
        const double d = std::sqrt(double((c - 31) * (c - 31) + (r - 31) * (r - 31)));
        texels[static_cast<size_t>(r * 64 + c)] = SWFGradient_ColourAt(f, static_cast<int32_t>(d / 31.0 * 255.0));
      }
  } else {
    return;
  }
  f->rampPage = GR_Texture_CreateFromMemory(w, h, texels.data(), static_cast<uint32_t>(texels.size() * 4), 6);
  if (f->rampPage < 0) return;
  if (TexturePage* p = GR_Texture_Get(f->rampPage, false, false, false, false)) f->ramp = p->texture;
}

void MakeRamps(std::vector<VectorStyleGroup>& groups) {
  for (VectorStyleGroup& g : groups)
    for (VectorFill& f : g.fills)
      if (f.type == kVectorFillGradient) MakeRamp(&f);
}

// Frees the ramp pages of the fills and marks each as gone, so a second pass over the same groups
// frees nothing twice. Fills with a negative page are skipped.
void FreeGroups(std::vector<VectorStyleGroup>& groups) {
  for (VectorStyleGroup& g : groups)
    for (VectorFill& f : g.fills)
      if (f.rampPage >= 0) {
        GR_Texture_Free(f.rampPage);
        f.rampPage = -1;
        f.ramp = nullptr;
      }
}

// The zlib stream of an alpha run inflated to exactly `want` bytes; false when it
// does not inflate or is shorter.
bool InflateAlpha(const uint8_t* run, uint32_t length, size_t want, std::vector<uint8_t>* out) {
  out->assign(want, 0);
  // Goes in as the room in the buffer and comes back as the bytes written. A stream holding more
  // than `want` bytes ends in Z_BUF_ERROR with the buffer full, which is accepted: the first
  // `want` bytes are all that is needed.
  uLongf got = static_cast<uLongf>(want);
  const int rc = uncompress(out->data(), &got, run, length);
  return (rc == Z_OK || rc == Z_BUF_ERROR) && got == want;
}

}  // namespace

// Decodes a bitmap item's image into a texture page of its own. A decoder that
// fails, or bytes too short for the stated size, leave the item without one.
void SWFBitmap_Decode(VectorBitmap* b, const uint8_t* shared, uint32_t sharedBytes) {
  // Reads the runs through pointers into the caller's data, so it has to run while that buffer is
  // alive; LoadSWF clears the pointers only after AdoptSWF has called this.
  if (b == nullptr || b->imageKind < 0 || b->imageKind > 9) return;
  const uint8_t* run1 = b->runs[0];
  const uint32_t len1 = b->lengths[0];
  int32_t w = -1, h = -1;
  uint8_t* decoded = nullptr;  // from the image decoders (Image_FreePixels)
  std::vector<uint32_t> own;   // made here
  switch (b->imageKind) {
    case 0:
    case 1:
    case 2: {
      if (run1 == nullptr) return;
      // Kind 0 keeps part of its JPEG stream in the block shared by the whole sprite, so the two
      // are joined, shared bytes first, before decoding. Without a shared block the run is decoded
      // alone.
      if (b->imageKind == 0 && shared != nullptr) {
        std::vector<uint8_t> joined(shared, shared + sharedBytes);
        joined.insert(joined.end(), run1, run1 + len1);
        if (joined.size() <= INT_MAX) decoded = ReadJPEG(joined.data(), static_cast<int32_t>(joined.size()), &w, &h);
      } else if (len1 <= INT_MAX) {
        decoded = ReadJPEG(run1, static_cast<int32_t>(len1), &w, &h);
      }
      // Kind 2 carries its alpha apart from the JPEG: one byte per pixel, written over the fourth
      // byte of each decoded pixel. If it does not inflate to width x height bytes, the decoder's
      // alpha stays.
      if (decoded != nullptr && b->imageKind == 2 && b->runs[1] != nullptr && w > 0 && h > 0) {
        std::vector<uint8_t> alpha;
        const size_t n = size_t(w) * size_t(h);
        if (InflateAlpha(b->runs[1], b->lengths[1], n, &alpha))
          for (size_t i = 0; i < n; ++i) decoded[i * 4 + 3] = alpha[i];
      }
      break;
    }
    case 3:
      if (run1 != nullptr && len1 <= INT_MAX) decoded = PNG_Decode(run1, static_cast<int32_t>(len1), &w, &h, false);
      break;
    case 4:
      if (run1 != nullptr && len1 <= INT_MAX) decoded = ReadGIF(run1, static_cast<int32_t>(len1), &w, &h, true);
      break;
    case 5:
    case 8: {
      // Colour-mapped: rows of width bytes padded to 4, each an index into the table.
      w = b->width, h = b->height;
      if (w < 1 || h < 1 || !Image_SizeAllowed(w, h) || run1 == nullptr) return;
      // Rounds the row up to a multiple of 4: a width of 5 gives a pitch of 8. The padding counts
      // toward the length needed but is never read as pixels.
      const size_t pitch = (size_t(w) + 3) & ~size_t{3};
      if (size_t{len1} < pitch * size_t(h)) return;
      // An absent table has length 0 from the reader, so there are no entries and its null pointer
      // is never followed.
      const size_t entries = b->lengths[2] / 4;
      own.assign(size_t(w) * size_t(h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t i = run1[size_t(y) * pitch + size_t(x)];
          if (i >= entries) continue;  // an index past the table stays transparent
          const uint8_t* e = b->runs[2] + 4 * size_t{i};
          // Bytes 0 and 2 change places: a table entry of 10 20 30 FF (hex) becomes 0xFF102030.
          // The direct-colour kinds below use the same order.
          own[size_t(y) * size_t(w) + size_t(x)] = uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16 | uint32_t{e[3]} << 24;
        }
      break;
    }
    case 6:
    case 7:
    case 9: {
      w = b->width, h = b->height;
      if (w < 1 || h < 1 || !Image_SizeAllowed(w, h) || run1 == nullptr) return;
      const size_t n = size_t(w) * size_t(h);
      own.assign(n, 0);
      // A run shorter than the image fills only the leading pixels; the rest stay 0, fully
      // transparent.
      const size_t have = std::min<size_t>(len1 / 4, n);
      for (size_t i = 0; i < have; ++i) {
        const uint8_t* p = run1 + 4 * i;
        own[i] = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | uint32_t{p[3]} << 24;
      }
      break;
    }
    default:
      return;
  }
  // At most one of the two sources is filled. Both empty means the decoder failed, and the item
  // keeps no page.
  const void* pixels = decoded != nullptr ? static_cast<const void*>(decoded) : own.empty() ? nullptr : own.data();
  if (pixels != nullptr && w > 0 && h > 0) {
    b->page = GR_Texture_CreateFromMemory(w, h, pixels, static_cast<uint32_t>(size_t(w) * size_t(h) * 4), 6);
    if (b->page >= 0) {
      b->textureWidth = w, b->textureHeight = h;
      if (TexturePage* p = GR_Texture_Get(b->page, false, false, false, false)) b->texture = p->texture;
    }
  }
  if (decoded != nullptr) Image_FreePixels(decoded);
}

// The data is parsed into a separate record first, so a failed read leaves the sprite's present
// contents alone. On success AdoptSWF takes ownership of the record.
bool CSprite::LoadSWF(const uint8_t* data, size_t size, int32_t xo, int32_t yo, std::string* why) {
  auto* d = new VectorSWF();
  if (!VectorData_ReadSWF(data, size, d, why)) {
    delete d;
    return false;
  }
  AdoptSWF(d, xo, yo);
  // The image bytes are decoded; the caller's buffer is not kept.
  d->shared = nullptr;
  d->sharedBytes = 0;
  // The runs point into the caller's buffer and would dangle once it is released. Points, indices
  // and masks were copied by the reader and need no such step.
  for (VectorItem& item : d->items)
    for (int i = 0; i < 3; ++i) item.bitmap.runs[i] = nullptr, item.bitmap.lengths[i] = 0;
  return true;
}

// Unlike LoadSWF there are no pointers to clear afterwards: the groups and masks are copies of the
// data.
bool CSprite::LoadSVG(const uint8_t* data, size_t size, int32_t xo, int32_t yo, std::string* why) {
  auto* d = new VectorSVG();
  if (!VectorData_ReadSVG(data, size, d, why)) {
    delete d;
    return false;
  }
  AdoptSVG(d, xo, yo);
  return true;
}

namespace {

// The sprite's box as far as the masks go: corners beyond this are not a box a
// mask can cover.
bool BoxFitsMasks(const CSprite* s) {
  // Up to 2^24 a float holds every whole number exactly. The negated test below also turns away
  // NaN, which fails both comparisons.
  constexpr float kLimit = 1 << 24;
  for (float v : {s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom})
    if (!(v > -kLimit && v < kLimit)) return false;
  return true;
}

// Needs the bounding box set beforehand, since the box is checked here and the space is worked out
// from the sprite's mask rows. The sprite goes without these masks when a check fails.
void TakeMasks(CSprite* s, const std::vector<std::vector<uint8_t>>& masks) {
  if (masks.empty() || !BoxFitsMasks(s)) return;
  const uint64_t bytes = uint64_t(s->MaskRowBytes()) * uint64_t(s->MaskRows()) * masks.size();
  if (bytes > (uint64_t{64} << 20)) return;  // a box far larger than the data's masks
  s->MasksFromRunLengths(masks);
}

// Distance from the origin to the farthest corner of a box given as left, top, right, bottom. For
// a box of 0, 0, 30, 40 it is 50 with the origin at (0, 0) and 25 with the origin at (15, 20).
int32_t CornerRadius(float xo, float yo, const float box[4], bool roundUp) {
  float best = 0;
  for (float x : {box[0], box[2]})
    for (float y : {box[1], box[3]}) best = std::max(best, std::sqrt((x - xo) * (x - xo) + (y - yo) * (y - yo)));
  return roundUp ? CeilToInt(best) : TruncToInt(best);
}

}  // namespace

// Takes ownership of the record, which FreeVector later deletes. What the sprite held before is
// freed first, so its texture pages are not lost when the pointer is replaced.
void CSprite::AdoptSWF(VectorSWF* d, int32_t xo, int32_t yo) {
  FreeVector();
  swf = d;
  kind = kSpriteKindVector;
  for (VectorItem& item : d->items) {
    MakeRamps(item.groups);
    // From version 8 on a bitmap carries an entry index instead of image bytes, so there is
    // nothing to decode. Gradient ramps are made for every version.
    if (item.type == kVectorItemBitmap && d->version < 8) SWFBitmap_Decode(&item.bitmap, d->shared, d->sharedBytes);
  }
  const bool hasMasks = !d->masks.empty();
  if (hasMasks) {
    width = d->maskWidth;
    height = d->maskHeight;
  } else {
    // Without masks the size is the right and bottom edge of the bounds, not the extent between
    // edges as in AdoptSVG.
    width = TruncToInt(d->bounds[1]);
    height = TruncToInt(d->bounds[3]);
  }
  // A sprite from the game data already has its own box, origin and mask settings, and they are
  // kept.
  if (!fromGameData) {
    maskKind = hasMasks ? kSpriteMaskPrecise : kSpriteMaskRectangle;
    bboxMode = 0;
    preload = true;
    bboxLeft = d->bounds[0], bboxTop = d->bounds[2], bboxRight = d->bounds[1], bboxBottom = d->bounds[3];
    xorigin = xo, yorigin = yo;
  }
  TakeMasks(this, d->masks);
  frameCount = static_cast<int32_t>(d->frames.size());
  transparent = true;
  const float box[4] = {bboxLeft, bboxTop, bboxRight, bboxBottom};
  cullRadius = CornerRadius(static_cast<float>(xorigin), static_cast<float>(yorigin), box, false);
}

void CSprite::AdoptSVG(VectorSVG* d, int32_t xo, int32_t yo) {
  FreeVector();
  svg = d;
  kind = kSpriteKindVector2;  // its gradients draw from page entries: no ramps
  const bool hasMasks = !d->masks.empty();
  if (hasMasks) {
    width = d->maskWidth;
    height = d->maskHeight;
  } else {
    // Bounds run left, right, top, bottom, so the size is a difference: 10 to 74 gives a width of
    // 64.
    width = TruncToInt(d->bounds[1] - d->bounds[0]);
    height = TruncToInt(d->bounds[3] - d->bounds[2]);
  }
  if (!fromGameData) {
    maskKind = hasMasks ? kSpriteMaskPrecise : kSpriteMaskRectangle;
    bboxMode = 0;
    preload = true;
    bboxLeft = d->bounds[0], bboxTop = d->bounds[2], bboxRight = d->bounds[1], bboxBottom = d->bounds[3];
    xorigin = xo, yorigin = yo;
  }
  TakeMasks(this, d->masks);
  frameCount = 1;
  transparent = true;
  // The radius comes from the data's bounds and the origin passed in, rounded up; AdoptSWF
  // measures the sprite's own box and origin and rounds down.
  const float box[4] = {d->bounds[0], d->bounds[2], d->bounds[1], d->bounds[3]};
  cullRadius = CornerRadius(static_cast<float>(xo), static_cast<float>(yo), box, true);
}

// The texture pages are freed before the records, since the records hold the only ids used here to
// free them. The pointers are then cleared, so calling this again, or on a sprite without vector
// data, does nothing.
void CSprite::FreeVector() {
  if (swf != nullptr) {
    for (VectorItem& item : swf->items) {
      FreeGroups(item.groups);
      if (item.bitmap.page >= 0) GR_Texture_Free(item.bitmap.page);
    }
    delete swf;
    swf = nullptr;
  }
  if (svg != nullptr) {
    FreeGroups(svg->groups);
    delete svg;
    svg = nullptr;
  }
}
