// The data of the two vector sprite kinds as the game data and vector files store
// it, read into plain records: kind 1 (SWF-style, an animation of display lists
// over shapes and bitmaps) and kind 3 (SVG-style, one still shape). Both arrive
// pre-tessellated: every filled area and stroke is points and triangles, with
// optional outward offsets from which the drawing builds anti-aliasing fringes.
//
// The readers check every count, index and length against the bytes they are
// given and refuse damaged data with a message; nothing here touches the device
// (the ramp and bitmap textures are made by CSprite::LoadSWF, Sprite_Vector.cpp),
// so the data-file fuzz target compiles this file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Texture;

// Pixels per kind-1 data unit (twentieths of a pixel).
constexpr float kSWFTwipScale = 0.05f;
// The most points of one sub-shape the drawing transforms (its scratch arrays).
constexpr int32_t kVectorMaxShapePoints = 65536;

enum VectorFillType : int32_t { kVectorFillNone = 0, kVectorFillSolid = 1, kVectorFillGradient = 2, kVectorFillBitmap = 3 };
enum VectorItemType : int32_t { kVectorItemShape = 1, kVectorItemBitmap = 2 };

struct VectorGradientStop {
  int32_t ratio = 0;  // 0..255
  uint32_t colour = 0;
};

// One fill slot of a style group; type kVectorFillNone is an empty slot.
struct VectorFill {
  int32_t type = kVectorFillNone;
  uint32_t colour = 0;            // solid
  int32_t gradientKind = 0;       // gradient: 0 linear, 1 radial
  int32_t entryIndex = -1;        // gradient: the sprite's page entry; -1 for the ramp
  int32_t fillKind = 0;           // bitmap: 1 and 3 clamp, 0 and 2 repeat
  int32_t bitmapId = 0;           // bitmap: the id searched for
  int32_t itemIndex = -1;         // bitmap: the first earlier item with that id; -1 none
  float matrix[6] = {1, 0, 0, 0, 1, 0};  // (x, y) -> (a x + b y + c, d x + e y + f)
  std::vector<VectorGradientStop> stops;
  int32_t rampPage = -1;          // the ramp's texture page (made at load); -1 none
  Texture* ramp = nullptr;
};

// Arrays of a sub-shape. Indices are the low 16 bits of their words; the reader
// has checked that every one names a point (and, for fringe edges, an offset).
struct VectorSubShape {
  int32_t fillIndex = -1;  // into the group's fills; below 0: no fill
  int32_t lineIndex = -1;  // into the group's line colours; below 0: no stroke
  std::vector<float> points;             // x, y
  std::vector<uint16_t> triangles;       // three to a triangle, into points
  std::vector<float> linePoints;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringeEdges;  // two to an edge, into points
  std::vector<float> fillFringeOffsets;   // x, y, one per point from the first
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
  int32_t PointCount() const { return static_cast<int32_t>(points.size() / 2); }
  int32_t LinePointCount() const { return static_cast<int32_t>(linePoints.size() / 2); }
};

struct VectorStyleGroup {
  std::vector<VectorFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorSubShape> subShapes;
};

// A bitmap item. Before version 8 its image bytes (inside the data given to the
// reader) are decoded at load; from version 8 on it names a page entry.
struct VectorBitmap {
  int32_t imageKind = 0;
  int32_t width = 0, height = 0;
  int32_t entryIndex = -1;
  const uint8_t* runs[3] = {nullptr, nullptr, nullptr};  // image, alpha, colour table
  uint32_t lengths[3] = {0, 0, 0};
  int32_t page = -1;  // the decoded texture page; -1 none
  Texture* texture = nullptr;
  int32_t textureWidth = 0, textureHeight = 0;
};

struct VectorItem {
  int32_t type = 0;  // kVectorItemShape, kVectorItemBitmap, anything else: empty
  int32_t id = 0;
  std::vector<VectorStyleGroup> groups;  // shapes
  VectorBitmap bitmap;                   // bitmaps
};

struct VectorDisplayItem {
  bool showsShape = false;
  int32_t itemIndex = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;     // above 0: a mask up to that depth
  int32_t mult[4] = {256, 256, 256, 256};   // red, green, blue, alpha (256 unchanged)
  int32_t offset[4] = {0, 0, 0, 0};
  int32_t fringeOffset[4] = {0, 0, 0, 0};   // the offsets with red taken as 0
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
  std::vector<VectorDisplayItem> items;
  float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom in pixels
};

struct VectorSWF {
  int32_t version = 4;
  const uint8_t* shared = nullptr;  // the block put before every kind-0 image (not owned)
  uint32_t sharedBytes = 0;
  std::vector<VectorItem> items;
  std::vector<VectorFrame> frames;
  float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom in pixels
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length masks
};

struct VectorSVG {
  float bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y in pixels
  std::vector<VectorStyleGroup> groups;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;
};

// Read the vector data at data (size bytes from there to the end of what may be
// read). False with *why (one line, no newline) for data that does not fit,
// counts beyond the data, indices naming nothing, or sizes above the limits.
// The bitmap runs and the shared block point into data.
bool VectorData_ReadSWF(const uint8_t* data, size_t size, VectorSWF* out, std::string* why);
bool VectorData_ReadSVG(const uint8_t* data, size_t size, VectorSVG* out, std::string* why);

// A gradient's colour at a ratio (clamped to 0..255): the first stop's below it,
// the last stop's past it, else the two stops around it mixed in 256ths; 0 for no
// gradient or no stops.
uint32_t SWFGradient_ColourAt(const VectorFill* gradient, int32_t ratio);
