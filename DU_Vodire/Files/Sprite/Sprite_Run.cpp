// Sprites made at run time: from decoded image files (frames side by side in a
// strip), from frame bitmaps, and copies of other sprites. Their frames are kept
// as CBitmap32 bitmaps on pages of their own with owned page entries.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Clears the top byte, the alpha, of each pixel whose lower 24 bits match the key, and keeps its
// colour: with key 0x00FF00, pixel 0xFF00FF00 becomes 0x0000FF00. Matching pixels are cleared
// wherever they lie, not just at the border.
void RemoveBackground(CBitmap32* b) {
  const int32_t w = b->GetWidth(), h = b->GetHeight();
  // Without this an empty bitmap would make the key lookup below read outside the pixels.
  if (w <= 0 || h <= 0) return;
  uint32_t* px = b->Pixels();
  // The last row starts at (h - 1) * w: in a 4 by 3 bitmap the key is pixel 8.
  const uint32_t key = px[static_cast<size_t>(h - 1) * w] & 0xFFFFFF;  // the bottom-left pixel's colour
  for (int64_t i = 0; i < int64_t{w} * h; ++i)
    if ((px[i] & 0xFFFFFF) == key) px[i] &= 0xFFFFFF;
}

}  // namespace

// Takes ownership of the bitmaps on every path: a refused list is deleted here, an accepted one
// moves into the sprite. Returns the new sprite's index, or -1 for an empty list or a null first
// frame. The first frame sets the size of the whole sprite.
int32_t Sprite_CreateFromBitmaps(std::vector<CBitmap32*> frames, int32_t xorigin, int32_t yorigin, bool removeBack,
                                 bool smooth) {
  if (frames.empty() || frames[0] == nullptr) {
    for (CBitmap32* b : frames) delete b;
    return -1;
  }
  auto* s = new CSprite();
  s->bitmaps = std::move(frames);
  s->frameCount = static_cast<int32_t>(s->bitmaps.size());
  s->width = s->bitmaps[0]->GetWidth();
  s->height = s->bitmaps[0]->GetHeight();
  s->xorigin = xorigin;
  s->yorigin = yorigin;
  s->transparent = removeBack;
  s->smooth = smooth;
  s->CreateTextures(false);
  s->CreatePageEntries();
  // The box must come before the masks, because a mask's rows and row bytes are laid out over the
  // bounding box.
  s->ComputeBoundingBox();
  s->BuildPreciseMasks();
  return Sprite_Add(s, nullptr);
}

int32_t Sprite_AddFromImage(const uint8_t* data, size_t size, int32_t frames, bool removeBack, bool smooth,
                            int32_t xorigin, int32_t yorigin) {
  if (data == nullptr || frames < 1) return -1;
  // The decoder takes a 32-bit signed size, so a larger buffer is refused before the cast could
  // wrap.
  if (size > 0x7fffffff) return -1;
  int32_t w = -1, h = -1;
  uint8_t* px = Image_Decode(data, static_cast<int32_t>(size), &w, &h, false);
  // A decoder result with pixels but no usable size still has to be freed before giving up.
  if (px == nullptr || w <= 0 || h <= 0) {
    if (px != nullptr) MM_FREE(px);
    return -1;
  }
  // Whole-pixel division: a strip 100 wide with 3 frames gives frames of 33, and the last column
  // is dropped. A strip narrower than its frame count gives 0, so no bitmap is made and
  // Sprite_CreateFromBitmaps returns -1 for the empty list.
  const int32_t fw = w / frames;
  std::vector<CBitmap32*> bitmaps;
  if (fw > 0) {
    for (int32_t f = 0; f < frames; ++f) {
      auto* b = new CBitmap32(fw, h, 0);
      // Copied row by row because a strip row is w pixels long and a frame row only fw. With w 96
      // and fw 32, row 1 of frame 2 starts at source pixel 96 + 64 = 160, byte 640.
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(b->Pixels() + static_cast<size_t>(y) * fw, px + (static_cast<size_t>(y) * w + f * fw) * 4,
                    static_cast<size_t>(fw) * 4);
      // Runs on the cut frame, so each frame is keyed by its own bottom-left pixel and not by that
      // of the strip.
      if (removeBack) RemoveBackground(b);
      bitmaps.push_back(b);
    }
  }
  MM_FREE(px);
  return Sprite_CreateFromBitmaps(std::move(bitmaps), xorigin, yorigin, true, smooth);
}

int32_t Sprite_Duplicate(int32_t index) {
  CSprite* from = Sprite_Get(index);
  // Vector and skeleton sprites are refused, since only bitmap frames can be copied this way.
  if (from == nullptr || from->kind != kSpriteKindBitmap || from->frameCount < 1) return -1;
  std::vector<CBitmap32*> frames;
  if (from->bitmaps.empty()) {
    // Frames of the game data: read back from their pages.
    for (int32_t f = 0; f < from->frameCount; ++f) {
      CBitmap32* b = GenerateBitmapDataForFrame(from, f);
      // One unreadable frame fails the whole copy; the frames made so far are still owned here and
      // must be deleted.
      if (b == nullptr) {
        for (CBitmap32* made : frames) delete made;
        return -1;
      }
      frames.push_back(b);
    }
  } else {
    // A null frame becomes a 1 by 1 bitmap instead of being skipped, so later frames keep their
    // numbers.
    for (const CBitmap32* b : from->bitmaps) frames.push_back(b != nullptr ? new CBitmap32(*b) : new CBitmap32(1, 1, 0));
  }
  const int32_t copy = Sprite_CreateFromBitmaps(std::move(frames), from->xorigin, from->yorigin, from->transparent,
                                                from->smooth);
  CSprite* s = Sprite_Get(copy);
  if (s != nullptr) {
    // Sprite_CreateFromBitmaps has already worked out a box and masks from the pixels; the
    // source's own settings replace them from here on. The box must be copied before the masks, as
    // the rebuild below relies on it.
    s->bboxMode = from->bboxMode;
    s->bboxLeft = from->bboxLeft;
    s->bboxTop = from->bboxTop;
    s->bboxRight = from->bboxRight;
    s->bboxBottom = from->bboxBottom;
    s->maskKind = from->maskKind;
    s->playbackSpeed = from->playbackSpeed;
    s->playbackSpeedType = from->playbackSpeedType;
    s->oneMaskPerFrame = from->oneMaskPerFrame;
    if (!from->masks.empty()) {
      s->masks = from->masks;
    } else if (from->storedMasks != nullptr && from->storedMaskCount > 0) {
      // Stored masks lie back to back, each rows times row bytes long: with 10 rows of 2 bytes,
      // mask 2 covers bytes 40 to 59. They are copied into vectors that the new sprite owns.
      const size_t bytes = static_cast<size_t>(from->MaskRows()) * from->MaskRowBytes();
      s->masks.clear();
      for (int32_t m = 0; m < from->storedMaskCount; ++m)
        s->masks.emplace_back(from->storedMasks + m * bytes, from->storedMasks + (m + 1) * bytes);
    } else {
      s->BuildPreciseMasks();  // over the box just copied
    }
    s->masksGenerated = !s->masks.empty();
    // The copy gets a struct of its own, so later edits to one sprite's nine-slice do not show in
    // the other.
    if (from->nineSlice != nullptr) s->SetNineSlice(NineSlice_Copy(*from->nineSlice));
  }
  return copy;
}

int32_t Sprite_AddVectorFromFile(const char* name, int32_t xorigin, int32_t yorigin) {
  uint32_t size = 0;
  // The save area is tried first, so a file there hides a bundled one of the same name.
  uint8_t* data = LoadSave_ReadSaveFile(name, &size);
  if (data == nullptr) data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) {
    g_MainConsole->Output("Error: cannot read %s\n", name);
    return -1;
  }
  auto* s = new CSprite();
  std::string why;
  const bool ok = s->LoadSWF(data, size, xorigin, yorigin, &why);
  // Freed before the result is tested, so success and failure both release the buffer exactly
  // once.
  MemoryManager::Free(data, false);
  if (!ok) {
    // The bitmap runs point into the file's bytes only while it loads; nothing is kept.
    g_MainConsole->Output("Error: vector sprite %s is damaged: %s\n", name, why.c_str());
    delete s;
    return -1;
  }
  return Sprite_Add(s, nullptr);
}

int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool removeBack, bool smooth, int32_t xorigin,
                           int32_t yorigin) {
  if (name == nullptr) return -1;
  // A ".json" file is a skeleton (with its atlas and page images beside it).
  const size_t length = std::strlen(name);
  // The length test keeps name + length - 5 from pointing before the start of a short name. The
  // frame count, background and smoothing arguments are not used for skeleton or vector files.
  if (length >= 5 && strncasecmp(name + length - 5, ".json", 5) == 0) return Sprite_AddSkeletonFromFile(name, xorigin, yorigin);
  // A ".zrs" file (any case) is kind-1 vector data.
  if (length >= 4 && strncasecmp(name + length - 4, ".zrs", 4) == 0) return Sprite_AddVectorFromFile(name, xorigin, yorigin);
  uint32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(name, &size);
  if (data == nullptr) data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) return -1;
  const int32_t index = Sprite_AddFromImage(data, size, frames, removeBack, smooth, xorigin, yorigin);
  // The frames hold their own copies of the decoded pixels, so the file's bytes can go whether or
  // not a sprite was made.
  MemoryManager::Free(data, false);
  return index;
}

// Returns false, with both sprites untouched, if either is missing or both are the same. On
// success the source index is deleted and the target keeps its own index and name.
bool Sprite_Replace(int32_t index, int32_t from) {
  CSprite* target = Sprite_Get(index);
  CSprite* source = Sprite_Get(from);
  if (target == nullptr || source == nullptr || target == source) return false;
  // The source's frames, box and masks move into the target's slot; the source slot empties.
  const char* name = target->name;
  // Has to run before the moves, or it would wipe the contents just taken over; the name is read
  // beforehand so that it can be put back at the end.
  target->Clear();
  target->bitmaps = std::move(source->bitmaps);
  target->pages = std::move(source->pages);
  target->entries = std::move(source->entries);
  // The ownership flag travels with the entries; the source's flag is cleared further down so that
  // only the target counts as their owner.
  target->ownsEntries = source->ownsEntries;
  target->masks = std::move(source->masks);
  target->masksGenerated = source->masksGenerated;
  target->frameCount = source->frameCount;
  target->width = source->width;
  target->height = source->height;
  target->xorigin = source->xorigin;
  target->yorigin = source->yorigin;
  target->bboxMode = source->bboxMode;
  target->bboxLeft = source->bboxLeft;
  target->bboxTop = source->bboxTop;
  target->bboxRight = source->bboxRight;
  target->bboxBottom = source->bboxBottom;
  target->maskKind = source->maskKind;
  target->transparent = source->transparent;
  target->smooth = source->smooth;
  target->cullRadius = source->cullRadius;
  // A vector sprite (a ".zrs" file) moves its data and kind along.
  if (source->kind == kSpriteKindVector || source->kind == kSpriteKindVector2) {
    target->kind = source->kind;
    target->swf = source->swf;
    target->svg = source->svg;
    // Both pointers are given up so that deleting the source cannot take down data the target now
    // uses.
    source->swf = nullptr;
    source->svg = nullptr;
  }
  // So does a skeleton sprite (a ".json" file): its frames are its skeleton's.
  if (source->kind == kSpriteKindSkeleton) {
    target->kind = source->kind;
    target->skeleton = source->skeleton;
    source->skeleton = nullptr;
  }
  target->name = name;
  target->index = index;
  // A moved-from container need not be empty in general, so the lists are cleared explicitly
  // before the source is deleted.
  source->bitmaps.clear();
  source->pages.clear();
  source->entries.clear();
  source->ownsEntries = false;
  Sprite_Delete(from);
  return true;
}

// ---------------------------------------------------------------- image requests

namespace {

// The frames of a sprite replaced by bitmaps (taken over); pages, entries, box and masks made again.
void SetFrames(CSprite* s, std::vector<CBitmap32*> frames) {
  // Entries are deleted only if this sprite owns them; otherwise the list just lets go of the
  // pointers.
  if (s->ownsEntries)
    for (TexturePageEntry* e : s->entries) delete e;
  s->entries.clear();
  s->ownsEntries = false;
  // Called while the page list is still filled; the list is emptied only afterwards.
  s->FreeTextures();
  s->pages.clear();
  for (CBitmap32* b : s->bitmaps) delete b;
  s->bitmaps = std::move(frames);
  s->kind = kSpriteKindBitmap;
  // The stored masks describe the old frames, so they are dropped here, without being freed, and
  // new ones are built at the end.
  s->storedMasks = nullptr;
  s->storedMaskCount = 0;
  s->frameCount = static_cast<int32_t>(s->bitmaps.size());
  // With no frames the size falls back to 1 by 1, since there is no first bitmap to ask.
  s->width = s->bitmaps.empty() ? 1 : s->bitmaps[0]->GetWidth();
  s->height = s->bitmaps.empty() ? 1 : s->bitmaps[0]->GetHeight();
  s->CreateTextures(false);
  s->CreatePageEntries();
  s->ComputeBoundingBox();
  s->BuildPreciseMasks();
}

// Every decoded image of the request becomes a frame, in order; images that did not decode are left out.
bool CreateFramesFromRequest(int32_t index, ImageLoadRequest* r) {
  CSprite* s = Sprite_Get(index);
  // Leaves the request's pixels in place when the sprite is gone; they are neither used nor freed
  // here.
  if (s == nullptr) return false;
  std::vector<CBitmap32*> frames;
  for (size_t i = 0; i < r->pixels.size(); ++i) {
    uint8_t* px = r->pixels[i];
    // Skipped images leave no gap: if images 0 and 2 decoded and 1 did not, they become frames 0
    // and 1.
    if (px == nullptr) continue;
    const int32_t w = r->width[i], h = r->height[i];
    if (w > 0 && h > 0) {
      auto* b = new CBitmap32(w, h, 0);
      std::memcpy(b->Pixels(), px, static_cast<size_t>(w) * h * 4);
      frames.push_back(b);
    }
    // Freed even when the size was unusable, and the slot is set to null so that the request keeps
    // no pointer to freed memory.
    Image_FreePixels(px);
    r->pixels[i] = nullptr;
  }
  // Checked before the sprite is changed, so a request with no usable image leaves its old frames
  // and origin in place.
  if (frames.empty()) return false;
  s->xorigin = r->xOrigin;
  s->yorigin = r->yOrigin;
  SetFrames(s, std::move(frames));
  return true;
}

}  // namespace

// Connects image requests to sprites through function pointers; CreateFramesFromRequest is local
// to this file and is reached through the pointer set here.
void Sprite_InstallImageRequests() {
  g_ImageRequestSprites.exists = Sprite_Exists;
  g_ImageRequestSprites.createFrames = CreateFramesFromRequest;
}
