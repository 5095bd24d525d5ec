// Sprites: the CSprite record, the one sprite table, the game data's sprites,
// the drawing paths of a sprite frame, nine-slice settings, collision masks and
// the per-pixel tests the instance code asks of sprites.
//
// Sprite indices are never reused within a run: deleting leaves the slot empty and
// new sprites are appended. Frames of game-data sprites are page entries inside
// the loaded file image; sprites made at run time own their page entries and keep
// their frames as CBitmap32 bitmaps on pages of their own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/ObjectBase.h"

class CBitmap32;
struct CSkeletonSprite;
struct CSequence;
struct CInstance;
struct InstanceSpriteInfo;
struct GameDataChunk;
struct TexturePageEntry;
struct VectorSWF;
struct VectorSVG;

constexpr int32_t kSpriteKindBitmap = 0, kSpriteKindVector = 1, kSpriteKindSkeleton = 2, kSpriteKindVector2 = 3;
// A skeleton sprite's frame count: its frames are the poses of its animations,
// so an instance's image index runs on over steps and the skeleton takes it
// modulo the animation's own length. Nothing walks a skeleton sprite's frames.
constexpr int32_t kSkeletonFrameCount = 2147483647;
constexpr int32_t kSpriteMaskRectangle = 0, kSpriteMaskPrecise = 1, kSpriteMaskRotated = 2, kSpriteMaskSkeleton = 3;
// Figure kinds of sprite_collision_mask.
constexpr int32_t kFigurePrecise = 0, kFigureRectangle = 1, kFigureEllipse = 2, kFigureDiamond = 3,
                  kFigurePrecisePerFrame = 4, kFigureRotatedRectangle = 5;

// The script-visible nine-slice settings of a sprite (struct "NineSlice", object
// kind 20), with the cached geometry of tiled layouts.
//
// A struct only sprites know (the game data's, copies made by Assign) belongs to
// the sprites that hold it and goes with the last of them. Once scripts can see
// it (NineSlice_Publish: sprite_get_nineslice, sprite_nineslice_create) it is a
// collectable object: while a sprite holds it, it stays alive through the
// keep-alive container; after that the collector frees it when scripts let go.
struct CNineSliceData : ZRObjectBase {
  CNineSliceData();
  ~CNineSliceData() override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  int32_t tileModes[5] = {0, 0, 0, 0, 0};  // left, top, right, bottom, centre; 0 stretch, 1 repeat, 2 mirror, 3 blank, 4 hide
  bool changed = true;
  // Cache of NineSlice_BuildGeometry.
  int32_t cachedFrame = -1, cachedSprite = -1;
  float cachedWidth = 0, cachedHeight = 0;
  float cachedOriginX = 0, cachedOriginY = 0;
  std::vector<float> positions;  // x, y pairs, three vertices to a triangle
  std::vector<float> uvs;
  // Ownership.
  bool published = false;   // registered with the collector (scripts may hold it)
  int32_t spriteRefs = 0;   // sprites holding it
};

// A new struct that scripts may hold (sprite_nineslice_create): every slice 0,
// disabled, all tile modes stretch.
CNineSliceData* NineSlice_Create();
// Makes a sprite-only struct collectable before it is handed to scripts.
void NineSlice_Publish(CNineSliceData* nineSlice);
// The nine-slice struct of a value, or null for any other value.
CNineSliceData* NineSlice_Of(const RValue* value);
// A sprite takes and lets go of a struct (CSprite::SetNineSlice).
void NineSlice_Retain(CNineSliceData* nineSlice);
void NineSlice_Release(CNineSliceData* nineSlice);
// The same settings in a new sprite-only struct (changed set).
CNineSliceData* NineSlice_Copy(const CNineSliceData& from);

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  // intptr_t: the frame's page entry pointer, or its page id; -1 for none.
  intptr_t GetTexture(int32_t frame) const;
  // After frame selection; null when pages only.
  TexturePageEntry* FrameEntry(int32_t frame) const {
    return frame >= 0 && static_cast<size_t>(frame) < entries.size() ? entries[static_cast<size_t>(frame)] : nullptr;
  }
  int32_t FramePage(int32_t frame) const;
  void GetFrameBounds(int32_t frame, float out[4]) const;
  void ComputeCullRadius();
  // Attaches the struct (null detaches); the one it replaces is let go.
  void SetNineSlice(CNineSliceData* nineSlice);
  void CreateTextures(bool raw);
  void CreatePageEntries();
  void FreeTextures();

  // Drawing (Sprite_Draw.cpp).
  void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawSimple(float frame, float x, float y);
  void DrawInstance(CInstance* instance);
  void DrawInstanceSimple(CInstance* instance);
  void DrawStretched(float frame, float x, float y, float w, float h, uint32_t colour, float alpha);
  void DrawPart(float frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(float frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawPos(float frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawTiled(float frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                 float top, float width, float height, uint32_t colour, float alpha);

  // Vector sprites (Sprite_Vector.cpp, Sprite_VectorDraw.cpp). LoadSWF and LoadSVG
  // read kind-1 and kind-3 data of `size` bytes (false with *why for damaged
  // data, the sprite unchanged); AdoptSWF and AdoptSVG take data already read
  // (owned from then on) and make its ramp and bitmap textures. Either sets the
  // frame count, size, masks and cull radius; a sprite not from the game data
  // also takes the data's box and the given origin.
  bool LoadSWF(const uint8_t* data, size_t size, int32_t xo, int32_t yo, std::string* why);
  bool LoadSVG(const uint8_t* data, size_t size, int32_t xo, int32_t yo, std::string* why);
  void AdoptSWF(VectorSWF* data, int32_t xo, int32_t yo);
  void AdoptSVG(VectorSVG* data, int32_t xo, int32_t yo);
  void FreeVector();
  void DrawSWF(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha);
  void DrawSVG(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha);
  void DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                    float top, float width, float height, uint32_t colour, float alpha);
  void DrawSVGTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                    float top, float width, float height, uint32_t colour, float alpha);

  // Masks and boxes (Sprite_Mask.cpp).
  const uint8_t* GetMaskData(int32_t frame) const;
  int32_t MaskRowBytes() const;
  int32_t MaskRows() const;
  void SetCollisionMask(bool perFrame, int32_t mode, const float box[4], int32_t figure, int32_t tolerance);
  void BuildPreciseMasks();
  void CreateMask(const std::vector<uint8_t>* shared, std::vector<uint8_t>* target, const CBitmap32* bitmap,
                  int32_t figure, int32_t tolerance) const;
  void MasksFromRunLengths(const std::vector<std::vector<uint8_t>>& blobs);
  void FreeMasks();
  void ComputeBoundingBox();
  void SetBoundingBoxMode(int32_t mode);
  void SetBoundingBoxRect(const float box[4]);
  void GetTransformedBounds(float out[4], float xscale, float yscale) const;
  bool GenerateFrameBitmaps();

  // Run-time frame changes (Sprite_Edit.cpp). Each remakes the sprite's own pages
  // and page entries from its frame bitmaps; frames a sprite has only as pages are
  // read back from them first.
  //
  // True for frames of the game data: the sprite shares page entries it does not
  // own and has no bitmaps (so frames cannot be appended to it).
  bool IsFromGameData() const;
  // A copy of a bitmap sprite (any other kind leaves this one untouched): size, box,
  // flags, origin, frames and nine-slice settings; this sprite keeps its index and
  // name. Frames of the game data are shared (entries and stored masks, not owned),
  // frame bitmaps are copied onto new pages.
  void Assign(const CSprite& source);
  // sprite_merge: the source's frames appended, each scaled to this sprite's size
  // (an empty sprite takes the source's size). A sprite of the game data raises
  // "sprite_merge() requires the destination sprite to have been either duplicated
  // or loaded dynamically" and stays as it was. False when nothing was appended.
  bool AddFromSprite(const CSprite& source);
  // sprite_add_from_surface: one frame from an image (converted with background
  // removal and smoothing, else copied), scaled to the sprite's size; box and masks
  // follow. False for another kind or an empty image.
  bool AddFrameFromBitmap(const CBitmap32& image, bool removeBack, bool smooth);
  // Each frame's alpha becomes the smaller of its own and the mean of red, green
  // and blue of the source's frame (frame index modulo the source's count). A
  // sprite whose page entries are not its own raises "sprite_set_alpha_from_sprite()
  // requires the destination sprite to have been duplicated" (or "... the source
  // sprite ..."). False when nothing changed.
  bool SetAlphaFromSprite(const CSprite& source);
  // One frame from an image (the sprite cleared, keeping its index and name).
  void SetFromBitmap(const CBitmap32& image, int32_t maskKind, bool transparent, bool smooth, bool preload,
                     int32_t xorigin, int32_t yorigin);
  // A new bitmap of a frame at the sprite's size (its own bitmap, else read back
  // from its page); null for another kind, a frame out of range or an unreadable page.
  CBitmap32* GetFrameImage(int32_t frame) const;

  // Fields.
  std::vector<std::vector<uint8_t>> masks;  // run-time masks, one per frame
  std::vector<CBitmap32*> bitmaps;          // frame bitmaps
  std::vector<int32_t> pages;               // pages made by the sprite; -1 once released
  std::vector<TexturePageEntry*> entries;   // one per frame; empty when the frames are pages
  const uint8_t* storedMasks = nullptr;     // inside the game data
  const char* name = nullptr;               // the table's copy
  CNineSliceData* nineSlice = nullptr;
  CSkeletonSprite* skeleton = nullptr;      // kind 2: the skeleton data (owned)
  VectorSWF* swf = nullptr;                 // kind 1: items and timeline (owned)
  VectorSVG* svg = nullptr;                 // kind 3: the shape (owned)
  bool hasSequence = false;
  // The sprite's own sequence (frame timing and speed follow it), read by the
  // sequences library from the record's place in the file; null for most sprites.
  CSequence* sequence = nullptr;
  uint64_t sequenceAt = 0, sequenceAlign = 0;  // file offsets; 0: none
  int32_t bboxMode = 0;
  float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xorigin = 0, yorigin = 0;
  int32_t cullRadius = 0;
  int32_t index = 0;
  int32_t storedMaskCount = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  int32_t kind = 0;
  bool fromGameData = false;
  int32_t maskKind = 1;
  bool masksGenerated = false;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  bool oneMaskPerFrame = true;
  bool ownsEntries = false;
};

// A frame read back from its texture page into a new bitmap at the sprite's full
// size (the trimmed border transparent); null for another kind, a frame out of
// range, a page that is not loaded or a failed read; a page that is not 32-bit is
// a script error.
CBitmap32* GenerateBitmapDataForFrame(CSprite* sprite, int32_t frame);

// ---------------------------------------------------------------- the table

void Sprite_FreeAll();
// Reads the "SPRT" chunk into the table (replacing it); false with *error when a
// record does not lie in the file. A skeleton that fails its check is reported
// on the error console and its sprite stays, without skeleton data.
bool Sprite_ReadChunk(const GameDataChunk& chunk, std::string* error);
// Installs the "SPRT" reader and the sprite hooks of the collision code
// (Sprite_InstallHooks).
void Sprite_InstallReader();
void Sprite_InstallHooks();
void Sprite_InitTextures();
void Sprite_DeleteAll();
// The sprite table (Sprite_Class.cpp); read it through Sprite_Get and Sprite_Count.
extern std::vector<CSprite*> g_SpriteTable;
// The sprite at an index; null for an index outside the table or an empty slot.
inline CSprite* Sprite_Get(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_SpriteTable.size() ? g_SpriteTable[static_cast<size_t>(index)]
                                                                         : nullptr;
}
// What the instance and collision code read of a sprite: false when the index
// names no sprite.
bool Sprite_InstanceInfo(int32_t index, InstanceSpriteInfo* out);
// x0, y0, x1, y1 of a sprite's nine-slice bounds at the scale (all 0 for no sprite).
void Sprite_NineSliceBounds(int32_t index, float xscale, float yscale, float out[4]);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const char* name);
const char* Sprite_GetName(int32_t index);
inline int32_t Sprite_Count() { return static_cast<int32_t>(g_SpriteTable.size()); }
int32_t Sprite_CountLoaded();
void Sprite_GetIndices(std::vector<int32_t>* out);
bool Sprite_Delete(int32_t index);
// Appends a sprite at the end of the table (named "__newsprite%d" without a name);
// the table owns it. Returns the index.
int32_t Sprite_Add(CSprite* sprite, const char* name);
float PositiveFMod(float x, float y);

// ---------------------------------------------------------------- drawing

// Sprite culling against the view planes (gpu_set_sprite_cull); on at start. Kept
// with the gpu_ state (Graphics_GpuStateBuiltins.h) so the surface stack can save it.
extern bool g_SpriteCull;
bool Sprite_IsInView(const float* point, float radius);
void NineSlice_Draw(CNineSliceData* nineSlice, float x, float y, float w, float h, float angle, uint32_t colour,
                    float alpha, int32_t frame, CSprite* sprite, bool ignoreOrigin);
void NineSlice_BuildGeometry(CNineSliceData* nineSlice, float w, float h, int32_t frame, CSprite* sprite);
void NineSlice_DrawCached(CNineSliceData* nineSlice, float x, float y, float angle, uint32_t colour, float alpha,
                          CSprite* sprite, bool ignoreOrigin);
// draw_self: an instance's sprite drawn with its own frame, place, scales, angle,
// blend and alpha (the frames its animation wrapped off since the last such draw
// added to the frame, and used up); nothing without a sprite.
void Sprite_DrawSelf(CInstance* instance);

// ---------------------------------------------------------------- run time

// A sprite from an image file's bytes (PNG, JPEG, GIF, QOI ... by the leading
// bytes): frames side by side in a strip. -1 when the bytes do not decode.
int32_t Sprite_AddFromImage(const uint8_t* data, size_t size, int32_t frames, bool removeBack, bool smooth,
                            int32_t xorigin, int32_t yorigin);
// sprite_add of a local file: the save area first, then the game's folder; -1 when
// neither has a readable image.
int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool removeBack, bool smooth, int32_t xorigin,
                           int32_t yorigin);
// A kind-1 vector sprite from a ".zrs" file (the save area first, then the game's
// folder), its origin the given one; -1 with the reason on the runner console when
// the file cannot be read or its data is damaged. Sprite_AddFromFile comes here
// for such names.
int32_t Sprite_AddVectorFromFile(const char* name, int32_t xorigin, int32_t yorigin);
// Moves the frames, box and masks of sprite `from` (made at run time) into sprite
// `index`, keeping its index and name; `from` is deleted. False for a missing sprite.
bool Sprite_Replace(int32_t index, int32_t from);
// A copy of a sprite with its own page entries and bitmaps; -1 when it has none.
int32_t Sprite_Duplicate(int32_t index);
// A sprite from frame bitmaps (taken over). -1 when there are none.
int32_t Sprite_CreateFromBitmaps(std::vector<CBitmap32*> frames, int32_t xorigin, int32_t yorigin, bool removeBack,
                                 bool smooth);

// The run-time frame operations of the sprite built-ins. None raises an error for
// a missing sprite or a wrong kind (the built-ins check those first); the errors
// of CSprite::AddFromSprite and CSprite::SetAlphaFromSprite pass through.
//
// A new empty sprite (no frames), named "__newsprite%d".
int32_t Sprite_AddEmpty();
// Puts `sprite` into the empty slot `index` (named "__newsprite%d"); false when the
// index is outside the table or the slot holds a sprite (the sprite is deleted).
bool Sprite_Fill(int32_t index, CSprite* sprite);
// sprite_assign: the destination slot is made when empty; false for a missing
// source, an index outside the table or a kind other than bitmap on either side.
bool Sprite_Assign(int32_t destination, int32_t source);
// sprite_get_nineslice: the sprite's struct, published for scripts, made and
// attached when it has none; null for a missing sprite.
CNineSliceData* Sprite_GetNineSlice(int32_t index);
// sprite_set_nineslice: attaches the struct (null detaches); false for a missing sprite.
bool Sprite_SetNineSlice(int32_t index, CNineSliceData* nineSlice);
// sprite_merge (CSprite::AddFromSprite); false for a missing sprite.
bool Sprite_Merge(int32_t destination, int32_t source);
// sprite_set_alpha_from_sprite (CSprite::SetAlphaFromSprite); false for a missing
// sprite or a kind other than bitmap.
bool Sprite_SetAlphaFromSprite(int32_t destination, int32_t source);
// A rectangle of an RGBA8 surface as a new bitmap; null for a missing surface,
// another format, an empty rectangle or one that leaves the surface.
CBitmap32* Sprite_BitmapFromSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height);
// sprite_create_from_surface: -1 when width or height is below 1; else a new
// sprite, left empty when the rectangle cannot be read (precise mask, not preloaded).
int32_t Sprite_CreateFromSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                 bool removeBack, bool smooth, int32_t xorigin, int32_t yorigin);
// sprite_add_from_surface: a frame appended from the rectangle; false for a
// missing sprite, one without frame bitmaps, or a rectangle that cannot be read.
bool Sprite_AddFromSurface(int32_t index, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                           bool removeBack, bool smooth);
// sprite_save: one frame as a PNG file in the save area. A frame without pixels
// prints "sprite_save() failed - no bitmap data available\n" on the runner console.
// False when nothing was written.
bool Sprite_SaveFrame(int32_t index, int32_t frame, const char* file);
// sprite_save_strip: every frame side by side (a strip of width x frame count on
// opaque black). A frame without pixels prints "sprite_save_strip() failed -
// Missing bitmap data\n" and nothing is written. False when nothing was written.
bool Sprite_SaveStrip(int32_t index, const char* file);

// Run-time image requests (sprite_add_ext's loads) make their frames here: every
// decoded image becomes a frame of the request's sprite. Sprite_InstallHooks calls it.
void Sprite_InstallImageRequests();

// The sprite query and setting built-ins, and gpu_set_sprite_cull / gpu_get_sprite_cull.
void Sprite_RegisterBuiltins();
// The sprite draw built-ins, sprite_get_uvs and sprite_get_texture by name, with
// their argument counts; Function_Graphics_Register puts them at their places.
extern const BuiltinFunction kSprite_GraphicsBuiltins[];
extern const int32_t kSprite_GraphicsBuiltinCount;
