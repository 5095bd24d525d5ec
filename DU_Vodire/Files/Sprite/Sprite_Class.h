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

class CBitmap32;
struct CInstance;
struct GameDataChunk;
struct TexturePageEntry;

constexpr int32_t kSpriteKindBitmap = 0, kSpriteKindVector = 1, kSpriteKindSkeleton = 2, kSpriteKindVector2 = 3;
constexpr int32_t kSpriteMaskRectangle = 0, kSpriteMaskPrecise = 1, kSpriteMaskRotated = 2, kSpriteMaskSkeleton = 3;
// Figure kinds of sprite_collision_mask.
constexpr int32_t kFigurePrecise = 0, kFigureRectangle = 1, kFigureEllipse = 2, kFigureDiamond = 3,
                  kFigurePrecisePerFrame = 4, kFigureRotatedRectangle = 5;

// The script-visible nine-slice settings of a sprite, with the cached geometry of
// tiled layouts.
struct CNineSliceData {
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
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  // intptr_t: the frame's page entry pointer, or its page id; -1 for none.
  intptr_t GetTexture(int32_t frame) const;
  TexturePageEntry* FrameEntry(int32_t frame) const;  // after frame selection; null when pages only
  int32_t FramePage(int32_t frame) const;
  void GetFrameBounds(int32_t frame, float out[4]) const;
  void ComputeCullRadius();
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

  // Fields.
  std::vector<std::vector<uint8_t>> masks;  // run-time masks, one per frame
  std::vector<CBitmap32*> bitmaps;          // frame bitmaps
  std::vector<int32_t> pages;               // pages made by the sprite; -1 once released
  std::vector<TexturePageEntry*> entries;   // one per frame; empty when the frames are pages
  const uint8_t* storedMasks = nullptr;     // inside the game data
  const char* name = nullptr;               // the table's copy
  CNineSliceData* nineSlice = nullptr;
  bool hasSequence = false;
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
// Reads the "SPRT" chunk into the table (replacing it); false with *error.
bool Sprite_ReadChunk(const GameDataChunk& chunk, std::string* error);
// Installs the "SPRT" reader and the sprite hooks of the instance and collision
// code (Sprite_InstallHooks).
void Sprite_InstallReader();
void Sprite_InstallHooks();
void Sprite_InitTextures();
void Sprite_DeleteAll();
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const char* name);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_CountLoaded();
void Sprite_GetIndices(std::vector<int32_t>* out);
bool Sprite_Delete(int32_t index);
// Appends a sprite at the end of the table (named "__newsprite%d" without a name);
// the table owns it. Returns the index.
int32_t Sprite_Add(CSprite* sprite, const char* name);
float PositiveFMod(float x, float y);

// ---------------------------------------------------------------- drawing

// Sprite culling against the view planes (gpu_set_sprite_cull); on at start.
extern bool g_SpriteCull;
bool Sprite_IsInView(const float* point, float radius);
void NineSlice_Draw(CNineSliceData* nineSlice, float x, float y, float w, float h, float angle, uint32_t colour,
                    float alpha, int32_t frame, CSprite* sprite, bool ignoreOrigin);
void NineSlice_BuildGeometry(CNineSliceData* nineSlice, float w, float h, int32_t frame, CSprite* sprite);
void NineSlice_DrawCached(CNineSliceData* nineSlice, float x, float y, float angle, uint32_t colour, float alpha,
                          CSprite* sprite, bool ignoreOrigin);
// The default draw of an instance (its sprite with its image values); nothing
// without a sprite. The room draw calls this for instances without a Draw event.
void Sprite_DrawSelf(CInstance* instance);
void Sprite_DrawShutdown();

// ---------------------------------------------------------------- run time

// A sprite from an image file's bytes (PNG, JPEG, GIF, QOI ... by the leading
// bytes): frames side by side in a strip. -1 when the bytes do not decode.
int32_t Sprite_AddFromImage(const uint8_t* data, size_t size, int32_t frames, bool removeBack, bool smooth,
                            int32_t xorigin, int32_t yorigin);
// sprite_add of a local file: the save area first, then the game's folder; -1 when
// neither has a readable image.
int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool removeBack, bool smooth, int32_t xorigin,
                           int32_t yorigin);
// Moves the frames, box and masks of sprite `from` (made at run time) into sprite
// `index`, keeping its index and name; `from` is deleted. False for a missing sprite.
bool Sprite_Replace(int32_t index, int32_t from);
// A copy of a sprite with its own page entries and bitmaps; -1 when it has none.
int32_t Sprite_Duplicate(int32_t index);
// A sprite from frame bitmaps (taken over). -1 when there are none.
int32_t Sprite_CreateFromBitmaps(std::vector<CBitmap32*> frames, int32_t xorigin, int32_t yorigin, bool removeBack,
                                 bool smooth);

// Run-time image requests (sprite_add_ext's loads) make their frames here: every
// decoded image becomes a frame of the request's sprite. Sprite_InstallHooks calls it.
void Sprite_InstallImageRequests();

// The sprite draw and query built-ins.
void Sprite_RegisterBuiltins();
