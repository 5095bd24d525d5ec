// The CSprite record, the sprite table and the "SPRT" reader.
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "libs/skeleton/Scramble.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// The sprite table, read in line by Sprite_Get and Sprite_Count.
std::vector<CSprite*> g_SpriteTable;

namespace {

std::vector<char*> g_names;
std::unordered_map<std::string, int32_t> g_nameMap;

void LoadFromRecord(CSprite* s, const SpriteRecord& r, uint64_t alignBase) {
  s->Clear();
  s->width = r.width;
  s->height = r.height;
  s->bboxLeft = static_cast<float>(r.bboxLeft);
  s->bboxRight = static_cast<float>(r.bboxRight);
  s->bboxBottom = static_cast<float>(r.bboxBottom);
  s->bboxTop = static_cast<float>(r.bboxTop);
  s->transparent = r.transparent;
  s->smooth = r.smooth;
  s->preload = r.preload;
  s->bboxMode = r.bboxMode;
  s->maskKind = r.maskKind;
  s->xorigin = r.xorigin;
  s->yorigin = r.yorigin;
  s->fromGameData = true;
  s->kind = r.kind;
  if (r.versioned) {
    s->playbackSpeed = r.playbackSpeed;
    s->playbackSpeedType = r.playbackSpeedType;
  }
  s->hasSequence = r.sequenceOffset != 0;
  if (s->hasSequence) {
    s->sequenceAt = uint64_t{r.sequenceOffset} + 4;
    s->sequenceAlign = alignBase;
  }
  s->entries.assign(r.entries.size(), nullptr);
  for (size_t i = 0; i < r.entries.size(); ++i) s->entries[i] = reinterpret_cast<TexturePageEntry*>(r.entries[i]);
  s->frameCount = r.kind == kSpriteKindBitmap ? r.frameCount : r.kind == kSpriteKindSkeleton ? kSkeletonFrameCount : 0;
  if (r.kind == 0) {
    if (r.storedMaskCount > 0) {
      s->oneMaskPerFrame = r.storedMaskCount == r.frameCount;
      s->storedMasks = r.storedMasks;
      s->storedMaskCount = r.storedMaskCount;
    }
    s->ComputeCullRadius();
  }
  if (r.hasNineSlice) {
    auto* n = new CNineSliceData();
    n->left = r.nineSlice[0];
    n->top = r.nineSlice[1];
    n->right = r.nineSlice[2];
    n->bottom = r.nineSlice[3];
    n->enabled = r.nineSlice[4] != 0;
    for (int i = 0; i < 5; ++i) n->tileModes[i] = r.nineSlice[5 + i];
    n->changed = true;
    s->SetNineSlice(n);
  }
  if (r.kind == kSpriteKindSkeleton && r.skeletonVersion >= 0) {
    // The texts are unscrambled in copies: the file image stays as it was read.
    std::string json(reinterpret_cast<const char*>(r.skeletonJson), r.skeletonJsonBytes);
    std::string atlas(reinterpret_cast<const char*>(r.skeletonAtlas), r.skeletonAtlasBytes);
    sk::Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    sk::Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    std::string why;
    std::unique_ptr<CSkeletonSprite> skel =
        SkeletonSprite_FromTexts(json.data(), json.size(), atlas.data(), atlas.size(), s->entries, &why);
    if (skel == nullptr) {
      // A skeleton that fails its check does not stop the load: the sprite stays
      // a skeleton sprite without skeleton data, and the banner says why.
      const std::string message = "Spine Error Detected: " + std::string(r.name) + " - " + why + "\n";
      const std::string bar(77, '!');
      g_ReleaseConsole->Output("%s\n%s\n%s%s\n%s\n", bar.c_str(), bar.c_str(), message.c_str(), bar.c_str(), bar.c_str());
    } else {
      s->skeleton = skel.release();
    }
  }
  if (r.kind == kSpriteKindVector && r.swf != nullptr) s->AdoptSWF(new VectorSWF(std::move(*r.swf)), r.xorigin, r.yorigin);
  if (r.kind == kSpriteKindVector2 && r.svg != nullptr) s->AdoptSVG(new VectorSVG(std::move(*r.svg)), r.xorigin, r.yorigin);
}

}  // namespace

// ---------------------------------------------------------------- CSprite

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
  FreeVector();
  delete skeleton;
  skeleton = nullptr;
  if (ownsEntries)
    for (TexturePageEntry* e : entries) delete e;
  ownsEntries = false;
  for (CBitmap32* b : bitmaps) delete b;
  bitmaps.clear();
  SetNineSlice(nullptr);
  FreeTextures();
  pages.clear();
  entries.clear();
  if (sequence != nullptr) {
    // The sequence is a collectable object: the collector frees it once it is
    // no longer held, else it goes now.
    ZRObjectBase* held = sequence;
    if (GC_IsEnabled())
      GC_RemoveGlobalObject(held);
    else
      delete held;
  }
  sequence = nullptr;
  sequenceAt = sequenceAlign = 0;
  hasSequence = false;
  frameCount = 0;
  width = height = 1;
  xorigin = yorigin = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  bboxMode = 0;
  maskKind = kSpriteMaskPrecise;
  transparent = true;
  smooth = false;
  preload = true;
  kind = kSpriteKindBitmap;
  storedMasks = nullptr;
  storedMaskCount = 0;
  cullRadius = 0;
  FreeMasks();
  name = nullptr;
  index = 0;
}

intptr_t CSprite::GetTexture(int32_t frame) const {
  if (kind == kSpriteKindVector || kind == kSpriteKindVector2 || frameCount < 1) return -1;
  frame %= frameCount;
  if (frame < 0) frame += frameCount;
  if (!entries.empty()) {
    if (static_cast<size_t>(frame) >= entries.size()) return -1;
    return reinterpret_cast<intptr_t>(entries[static_cast<size_t>(frame)]);
  }
  if (static_cast<size_t>(frame) >= pages.size()) return -1;
  return pages[static_cast<size_t>(frame)];
}

int32_t CSprite::FramePage(int32_t frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= pages.size()) return -1;
  return pages[static_cast<size_t>(frame)];
}

void CSprite::GetFrameBounds(int32_t frame, float out[4]) const {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (frame < 0 || frame >= frameCount) return;
  if (kind == kSpriteKindVector) {
    if (swf == nullptr || static_cast<size_t>(frame) >= swf->frames.size()) return;
    const float* b = swf->frames[static_cast<size_t>(frame)].bounds;  // left, right, top, bottom
    out[0] = b[0], out[1] = b[2], out[2] = b[1], out[3] = b[3];
    return;
  }
  if (kind == kSpriteKindVector2) {
    if (svg == nullptr) return;
    out[0] = svg->bounds[0], out[1] = svg->bounds[2], out[2] = svg->bounds[1], out[3] = svg->bounds[3];
    return;
  }
  if (!entries.empty()) {
    const TexturePageEntry* e = FrameEntry(frame);
    if (e == nullptr) return;
    out[0] = e->targetX;
    out[1] = e->targetY;
    out[2] = static_cast<float>(e->targetX + e->targetWidth);
    out[3] = static_cast<float>(e->targetY + e->targetHeight);
    return;
  }
  if (static_cast<size_t>(frame) < bitmaps.size() && bitmaps[static_cast<size_t>(frame)] != nullptr)
    bitmaps[static_cast<size_t>(frame)]->GetOpaqueBounds(&out[0], &out[1], &out[2], &out[3]);
}

void CSprite::ComputeCullRadius() {
  int32_t best = 0;
  for (int32_t dx : {xorigin, width - xorigin})
    for (int32_t dy : {yorigin, height - yorigin}) {
      const int64_t sq = int64_t{dx} * dx + int64_t{dy} * dy;
      const int32_t r = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(sq))));
      if (r > best) best = r;
    }
  cullRadius = best;
}

void CSprite::SetNineSlice(CNineSliceData* n) {
  if (n == nineSlice) return;
  CNineSliceData* old = nineSlice;
  nineSlice = n;
  if (n != nullptr) NineSlice_Retain(n);
  if (old != nullptr) NineSlice_Release(old);
}

void CSprite::FreeTextures() {
  for (int32_t& p : pages) {
    if (p >= 0) GR_Texture_Free(p);
    p = -1;
  }
}

// The pages are made from the frames in memory and are resident at once: the
// preload flag has nothing left to load for them.
void CSprite::CreateTextures(bool raw) {
  FreeTextures();
  if (!entries.empty() && !ownsEntries) return;
  pages.assign(bitmaps.size(), -1);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    CBitmap32* b = bitmaps[i];
    if (b == nullptr) continue;
    int32_t bytes = 0;
    uint32_t* px = b->GetData(&bytes);
    pages[i] = raw ? GR_Texture_CreateFromMemory(b->GetWidth(), b->GetHeight(), px, static_cast<uint32_t>(bytes), 6)
                   : GR_Texture_CreateFromBitmap32(b);
  }
}

void CSprite::CreatePageEntries() {
  if (!entries.empty() && !ownsEntries) return;
  if (ownsEntries)
    for (TexturePageEntry* e : entries) delete e;
  entries.clear();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    auto* e = new TexturePageEntry();
    const int16_t w = static_cast<int16_t>(bitmaps[i] ? bitmaps[i]->GetWidth() : 0);
    const int16_t h = static_cast<int16_t>(bitmaps[i] ? bitmaps[i]->GetHeight() : 0);
    *e = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(i < pages.size() ? pages[i] : -1)};
    entries.push_back(e);
  }
  ownsEntries = true;
}

float PositiveFMod(float x, float y) {
  if (!(y > 0.0f) || (x >= 0.0f && x < y)) return x;
  return std::fmod(std::fmod(x, y) + y, y);
}

// ---------------------------------------------------------------- the table

void Sprite_FreeAll() {
  for (CSprite*& s : g_SpriteTable) delete s;
  for (char*& n : g_names)
    if (n != nullptr) MM_FREE(n);
  g_SpriteTable.clear();
  g_names.clear();
  g_nameMap.clear();
}

bool Sprite_ReadChunk(const GameDataChunk& chunk, std::string* error) {
  std::vector<SpriteRecord> records;
  if (!SpriteData_ReadChunk(chunk, &records, error)) return false;
  Sprite_FreeAll();
  g_SpriteTable.assign(records.size(), nullptr);
  g_names.assign(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    auto* s = new CSprite();
    LoadFromRecord(s, records[i], chunk.offset);
    char* copy = ZRStrDup(records[i].name);
    g_nameMap[copy] = static_cast<int32_t>(i);
    g_SpriteTable[i] = s;
    g_names[i] = copy;
    s->index = static_cast<int32_t>(i);
    s->name = copy;
  }
  return true;
}

void Sprite_InstallReader() {
  g_GameData.SetChunkReader(GameData_Tag("SPRT"), [](const GameDataChunk& chunk) {
    std::string error;
    if (!Sprite_ReadChunk(chunk, &error)) return g_GameData.Fail("%s", error.c_str());
    return true;
  });
  Sprite_InstallHooks();
}

void Sprite_InitTextures() {
  for (CSprite* s : g_SpriteTable) {
    if (s == nullptr) continue;
    if (!s->entries.empty() && !s->ownsEntries) continue;
    s->CreateTextures(false);
    s->CreatePageEntries();
  }
}

void Sprite_DeleteAll() {
  for (CSprite* s : g_SpriteTable)
    if (s != nullptr) s->FreeTextures();
  Sprite_FreeAll();
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name) {
  if (name == nullptr) return -1;
  auto it = g_nameMap.find(name);
  return it == g_nameMap.end() ? -1 : it->second;
}

const char* Sprite_GetName(int32_t index) {
  if (Sprite_Get(index) == nullptr || g_names[static_cast<size_t>(index)] == nullptr) return "<undefined>";
  return g_names[static_cast<size_t>(index)];
}

int32_t Sprite_CountLoaded() {
  int32_t n = 0;
  for (CSprite* s : g_SpriteTable) n += s != nullptr;
  return n;
}

void Sprite_GetIndices(std::vector<int32_t>* out) {
  for (size_t i = 0; i < g_SpriteTable.size(); ++i)
    if (g_SpriteTable[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

bool Sprite_Delete(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return false;
  ImageRequest_CancelForSprite(index);
  delete s;
  g_SpriteTable[static_cast<size_t>(index)] = nullptr;
  char*& n = g_names[static_cast<size_t>(index)];
  if (n != nullptr) {
    auto it = g_nameMap.find(n);
    if (it != g_nameMap.end() && it->second == index) g_nameMap.erase(it);
    MM_FREE(n);
    n = nullptr;
  }
  return true;
}

int32_t Sprite_Add(CSprite* sprite, const char* name) {
  const int32_t index = static_cast<int32_t>(g_SpriteTable.size());
  char buffer[256];
  if (name == nullptr) {
    std::snprintf(buffer, sizeof buffer, "__newsprite%d", index);
    name = buffer;
  }
  char* copy = ZRStrDup(name);
  g_SpriteTable.push_back(sprite);
  g_names.push_back(copy);
  g_nameMap[copy] = index;
  sprite->index = index;
  sprite->name = copy;
  return index;
}

bool Sprite_Fill(int32_t index, CSprite* sprite) {
  if (index < 0 || static_cast<size_t>(index) >= g_SpriteTable.size() || g_SpriteTable[static_cast<size_t>(index)] != nullptr) {
    delete sprite;
    return false;
  }
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "__newsprite%d", index);
  char* copy = ZRStrDup(buffer);
  g_SpriteTable[static_cast<size_t>(index)] = sprite;
  g_names[static_cast<size_t>(index)] = copy;
  g_nameMap[copy] = index;
  sprite->index = index;
  sprite->name = copy;
  return true;
}
