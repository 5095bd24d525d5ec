// Frame operations on sprites made at run time: copying one sprite into another,
// appending the frames of one sprite to another, frames taken from a rectangle of
// a surface, alpha taken from another sprite, and frames written out as PNG files.
//
// Sprites made at run time keep their frames as CBitmap32 bitmaps (red in the low
// byte, as the decoders give them) on pages of their own with owned page entries;
// every change remakes the pages and entries from the bitmaps.
#include <algorithm>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/TBitmap.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace {

// A bitmap converted as the loaders do: with background removal and smoothing
// through the general conversion, else a plain 32-bit copy.
CBitmap32* ConvertedCopy(const CBitmap32& image, bool removeBack, bool smooth) {
  if (!removeBack) return new CBitmap32(image);
  TBitmap* t = image.ToBitmap();
  if (t == nullptr) return new CBitmap32(image);
  auto* b = new CBitmap32(t, removeBack, smooth, false);
  delete t;
  if (!b->IsValid()) {
    delete b;
    return new CBitmap32(image);
  }
  return b;
}

// A frame of `source` as a new bitmap: its own bitmap copied, else read back from
// its page; null when neither is possible.
CBitmap32* FrameBitmap(const CSprite& source, int32_t frame) {
  if (frame < 0 || frame >= source.frameCount) return nullptr;
  if (static_cast<size_t>(frame) < source.bitmaps.size()) {
    const CBitmap32* b = source.bitmaps[static_cast<size_t>(frame)];
    return b != nullptr ? new CBitmap32(*b) : nullptr;
  }
  if (!source.bitmaps.empty()) return nullptr;
  return GenerateBitmapDataForFrame(const_cast<CSprite*>(&source), frame);
}

void RemakePages(CSprite* s) {
  GR_D3D_FlushBatch();  // the old pages may still be in the open batch
  if (s->ownsEntries)
    for (TexturePageEntry* e : s->entries) delete e;
  s->entries.clear();
  s->ownsEntries = false;
  s->CreateTextures(false);
  s->CreatePageEntries();
}

// Flushes what is batched and empties the sprite for new contents; its name and
// index stay.
void ClearKeepingName(CSprite* sprite) {
  const char* keepName = sprite->name;
  const int32_t keepIndex = sprite->index;
  GR_D3D_FlushBatch();
  sprite->Clear();
  sprite->name = keepName;
  sprite->index = keepIndex;
}

}  // namespace

bool CSprite::IsFromGameData() const {
  return fromGameData || (bitmaps.empty() && !entries.empty() && !ownsEntries);
}

void CSprite::Assign(const CSprite& source) {
  if (&source == this || source.kind != kSpriteKindBitmap) return;
  // Everything is read before the destination is cleared: the source may share
  // nothing with it, but its frames are copied first to be safe.
  std::vector<CBitmap32*> frames;
  for (const CBitmap32* b : source.bitmaps) frames.push_back(b != nullptr ? new CBitmap32(*b) : nullptr);
  const bool shareEntries = source.bitmaps.empty() && !source.entries.empty() && !source.ownsEntries;
  const bool readBack = source.bitmaps.empty() && !shareEntries && source.frameCount > 0;
  if (readBack) {
    // Frames whose pages the source owns without bitmaps: read the pages back.
    for (int32_t f = 0; f < source.frameCount; ++f) {
      CBitmap32* b = GenerateBitmapDataForFrame(const_cast<CSprite*>(&source), f);
      frames.push_back(b != nullptr ? b : new CBitmap32(source.width, source.height, 0));
    }
  }
  CNineSliceData* nine = source.nineSlice != nullptr ? NineSlice_Copy(*source.nineSlice) : nullptr;
  const std::vector<TexturePageEntry*> shared = shareEntries ? source.entries : std::vector<TexturePageEntry*>();

  ClearKeepingName(this);
  width = source.width;
  height = source.height;
  bboxLeft = source.bboxLeft;
  bboxTop = source.bboxTop;
  bboxRight = source.bboxRight;
  bboxBottom = source.bboxBottom;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  bboxMode = source.bboxMode;
  maskKind = source.maskKind;
  xorigin = source.xorigin;
  yorigin = source.yorigin;
  frameCount = source.frameCount;
  cullRadius = source.cullRadius;
  playbackSpeed = source.playbackSpeed;
  playbackSpeedType = source.playbackSpeedType;
  oneMaskPerFrame = source.oneMaskPerFrame;
  fromGameData = false;
  if (shareEntries) {
    // Frames of the game data: the same page entries and stored masks, not owned.
    entries = shared;
    storedMasks = source.storedMasks;
    storedMaskCount = source.storedMaskCount;
  } else {
    bitmaps = std::move(frames);
    CreateTextures(false);
    CreatePageEntries();
    BuildPreciseMasks();
  }
  if (nine != nullptr) SetNineSlice(nine);
}

bool CSprite::AddFromSprite(const CSprite& source) {
  if (IsFromGameData()) {
    ZRError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
    return false;
  }
  if (kind != kSpriteKindBitmap || source.kind != kSpriteKindBitmap) return false;
  if (frameCount < 1) {
    width = source.width;
    height = source.height;
  }
  // The source's frames are taken first: the source may be this sprite.
  std::vector<CBitmap32*> added;
  for (int32_t f = 0; f < source.frameCount; ++f) {
    CBitmap32* b = FrameBitmap(source, f);
    if (b == nullptr) b = new CBitmap32(width, height, 0);  // a page that cannot be read: a clear frame
    if (b->GetWidth() != width || b->GetHeight() != height) b->Resize(width, height);
    added.push_back(b);
  }
  if (added.empty()) return true;
  // Frames this sprite has only as pages it owns are read back before they are remade.
  if (bitmaps.empty() && frameCount > 0 && !GenerateFrameBitmaps()) {
    for (CBitmap32* b : added) delete b;
    return false;
  }
  bitmaps.insert(bitmaps.end(), added.begin(), added.end());
  frameCount = static_cast<int32_t>(bitmaps.size());
  RemakePages(this);
  ComputeBoundingBox();
  BuildPreciseMasks();
  return true;
}

bool CSprite::AddFrameFromBitmap(const CBitmap32& image, bool removeBack, bool smooth) {
  if (kind != kSpriteKindBitmap || !image.IsValid() || image.GetWidth() < 1 || image.GetHeight() < 1) return false;
  if (bitmaps.empty() && frameCount > 0 && !GenerateFrameBitmaps()) return false;
  if (frameCount < 1) {
    width = image.GetWidth();
    height = image.GetHeight();
  }
  CBitmap32* b = ConvertedCopy(image, removeBack, smooth);
  b->Resize(width, height);
  bitmaps.push_back(b);
  frameCount = static_cast<int32_t>(bitmaps.size());
  RemakePages(this);
  if (bboxMode == 0 && frameCount > 1) {
    float l, t, r, bo;
    b->GetOpaqueBounds(&l, &t, &r, &bo);
    if (r >= l && bo >= t) {
      bboxLeft = std::min(bboxLeft, l);
      bboxTop = std::min(bboxTop, t);
      bboxRight = std::max(bboxRight, r);
      bboxBottom = std::max(bboxBottom, bo);
    }
    ComputeCullRadius();
  } else {
    ComputeBoundingBox();
  }
  BuildPreciseMasks();
  return true;
}

bool CSprite::SetAlphaFromSprite(const CSprite& source) {
  if (source.frameCount < 1) return false;
  if (!ownsEntries) {
    ZRError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return false;
  }
  if (!source.ownsEntries) {
    ZRError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return false;
  }
  if (bitmaps.empty()) return false;  // pages without bitmaps: nothing to change
  // The mask frames are copied first: the source may be this sprite.
  std::vector<CBitmap32*> masksFrom;
  for (int32_t f = 0; f < source.frameCount; ++f) masksFrom.push_back(FrameBitmap(source, f));
  for (size_t f = 0; f < bitmaps.size(); ++f) {
    const CBitmap32* m = masksFrom[f % masksFrom.size()];
    if (bitmaps[f] != nullptr && m != nullptr) bitmaps[f]->SetAlphaFromBitmap(m);
  }
  for (CBitmap32* m : masksFrom) delete m;
  RemakePages(this);
  return true;
}

void CSprite::SetFromBitmap(const CBitmap32& image, int32_t mask, bool transparentIn, bool smoothIn, bool preloadIn,
                            int32_t xo, int32_t yo) {
  ClearKeepingName(this);
  fromGameData = false;
  if (!image.IsValid() || image.GetWidth() < 1 || image.GetHeight() < 1) return;
  width = image.GetWidth();
  height = image.GetHeight();
  frameCount = 1;
  bboxMode = 0;
  transparent = transparentIn;
  smooth = smoothIn;
  preload = preloadIn;
  maskKind = mask;
  xorigin = xo;
  yorigin = yo;
  bitmaps.push_back(ConvertedCopy(image, transparentIn, smoothIn));
  CreateTextures(false);
  CreatePageEntries();
  ComputeBoundingBox();
  BuildPreciseMasks();
}

CBitmap32* CSprite::GetFrameImage(int32_t frame) const {
  if (kind != kSpriteKindBitmap) return nullptr;
  return FrameBitmap(*this, frame);
}

// ---------------------------------------------------------------- the table side

int32_t Sprite_AddEmpty() { return Sprite_Add(new CSprite(), nullptr); }

bool Sprite_Assign(int32_t destination, int32_t source) {
  CSprite* from = Sprite_Get(source);
  if (from == nullptr || destination < 0 || destination >= Sprite_Count()) return false;
  CSprite* to = Sprite_Get(destination);
  if (to == nullptr) {
    Sprite_Fill(destination, new CSprite());
    to = Sprite_Get(destination);
    if (to == nullptr) return false;
  }
  if (to == from) return true;
  if (from->kind != kSpriteKindBitmap || to->kind != kSpriteKindBitmap) return false;
  to->Assign(*from);
  return true;
}

bool Sprite_Merge(int32_t destination, int32_t source) {
  CSprite* to = Sprite_Get(destination);
  CSprite* from = Sprite_Get(source);
  if (to == nullptr || from == nullptr) return false;
  return to->AddFromSprite(*from);
}

bool Sprite_SetAlphaFromSprite(int32_t destination, int32_t source) {
  CSprite* to = Sprite_Get(destination);
  CSprite* from = Sprite_Get(source);
  if (to == nullptr || from == nullptr || to->kind != kSpriteKindBitmap || from->kind != kSpriteKindBitmap) return false;
  return to->SetAlphaFromSprite(*from);
}

CBitmap32* Sprite_BitmapFromSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w < 1 || h < 1 || int64_t{w} * h > (int64_t{1} << 26) || !GR_Surface_Exists(surface)) return nullptr;
  if (x < 0 || y < 0 || int64_t{x} + w > GR_Surface_GetWidth(surface) || int64_t{y} + h > GR_Surface_GetHeight(surface))
    return nullptr;
  GR_D3D_FlushBatch();  // what is queued for the surface lands first
  auto* b = new CBitmap32(w, h, 0);
  if (!b->IsValid() ||
      !GR_Surface_ReadRect(surface, x, y, w, h, reinterpret_cast<uint8_t*>(b->Pixels()))) {
    delete b;
    return nullptr;
  }
  return b;
}

int32_t Sprite_CreateFromSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool removeBack,
                                 bool smooth, int32_t xorigin, int32_t yorigin) {
  if (w < 1 || h < 1) return -1;
  const int32_t index = Sprite_AddEmpty();
  CBitmap32* image = Sprite_BitmapFromSurface(surface, x, y, w, h);
  if (image != nullptr) {
    Sprite_Get(index)->SetFromBitmap(*image, kSpriteMaskPrecise, removeBack, smooth, false, xorigin, yorigin);
    delete image;
  }
  return index;
}

bool Sprite_AddFromSurface(int32_t index, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h,
                           bool removeBack, bool smooth) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr || s->kind != kSpriteKindBitmap || s->bitmaps.empty()) return false;
  CBitmap32* image = Sprite_BitmapFromSurface(surface, x, y, w, h);
  if (image == nullptr) return false;
  const bool ok = s->AddFrameFromBitmap(*image, removeBack, smooth);
  delete image;
  return ok;
}

bool Sprite_SaveFrame(int32_t index, int32_t frame, const char* file) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr || file == nullptr || s->kind != kSpriteKindBitmap) return false;
  CBitmap32* b = s->GetFrameImage(frame);
  if (b == nullptr) {
    g_MainConsole->Output("sprite_save() failed - no bitmap data available\n");
    return false;
  }
  const bool ok =
      write_png_file(file, reinterpret_cast<const uint8_t*>(b->Pixels()), b->GetWidth(), b->GetHeight());
  delete b;
  return ok;
}

bool Sprite_SaveStrip(int32_t index, const char* file) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr || file == nullptr || s->kind != kSpriteKindBitmap || s->frameCount < 1) return false;
  const int32_t w = s->width, h = s->height;
  if (w < 1 || h < 1 || int64_t{w} * s->frameCount * h > (int64_t{1} << 28)) return false;
  std::vector<CBitmap32*> frames;
  bool missing = false;
  for (int32_t f = 0; f < s->frameCount && !missing; ++f) {
    CBitmap32* b = s->GetFrameImage(f);
    missing = b == nullptr;
    if (b != nullptr) frames.push_back(b);
  }
  bool ok = false;
  if (missing) {
    g_MainConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
  } else {
    const int32_t stripW = w * s->frameCount;
    std::vector<uint32_t> strip(static_cast<size_t>(stripW) * h, 0xFF000000u);
    for (int32_t f = 0; f < s->frameCount; ++f) {
      const CBitmap32* b = frames[static_cast<size_t>(f)];
      const int32_t cw = std::min(w, b->GetWidth()), ch = std::min(h, b->GetHeight());
      for (int32_t y = 0; y < ch; ++y)
        std::memcpy(&strip[static_cast<size_t>(y) * stripW + static_cast<size_t>(f) * w],
                    b->Pixels() + static_cast<size_t>(y) * b->GetWidth(), static_cast<size_t>(cw) * 4);
    }
    ok = write_png_file(file, reinterpret_cast<const uint8_t*>(strip.data()), stripW, h);
  }
  for (CBitmap32* b : frames) delete b;
  return ok;
}
