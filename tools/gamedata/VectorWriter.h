// The byte layout of vector sprite data, the part of a kind-1 or kind-3 "SPRT"
// record after its page-entry list: descriptions of shapes (style groups of
// fills, line colours and pre-tessellated sub-shapes), bitmaps, frames of
// display items and run-length masks, written as the runner reads them; and
// small helpers that make rectangles and fringes for fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrpack {

struct VecFill {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, anything else an empty slot
  uint32_t colour = 0xFFFFFFFF;
  int32_t gradientKind = 0;  // 0 linear, 1 radial
  int32_t entryIndex = -1;   // written for gradients from version 8 (always for kind 3)
  std::array<float, 6> matrix = {1, 0, 0, 0, 1, 0};
  std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
  int32_t fillKind = 0;  // bitmap: 1 and 3 clamp, 0 and 2 repeat
  int32_t bitmapId = 0;
};

struct VecSubShape {
  int32_t fillIndex = -1, lineIndex = -1;
  std::vector<float> points;  // x, y
  std::vector<uint32_t> pairs;  // index pairs (carried, not drawn)
  std::vector<uint32_t> triangles;
  std::vector<float> linePoints;
  std::vector<uint32_t> lineTriangles;
  std::vector<uint32_t> fillFringeEdges;
  std::vector<float> fillFringeOffsets;
  std::vector<uint32_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
  // Malformed data for tests: header words written instead of the real ones.
  std::optional<std::array<uint32_t, 12>> rawHeader;
};

struct VecGroup {
  std::vector<VecFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VecSubShape> subShapes;
};

struct VecBitmap {
  int32_t imageKind = 9;  // 0..2 JPEG, 3 PNG, 4 GIF, 5 and 8 colour-mapped, 6, 7 and 9 direct
  int32_t width = 0, height = 0;
  int32_t entryIndex = -1;  // version 8 on
  std::vector<uint8_t> image, alpha, table;  // before version 8
};

struct VecItem {
  int32_t type = 1;  // 1 shape, 2 bitmap, anything else empty
  int32_t id = 0;
  std::vector<VecGroup> groups;
  VecBitmap bitmap;
};

struct VecDisplay {
  bool showsShape = true;
  uint32_t itemIndex = 0;
  int32_t depth = 1, clipDepth = 0;
  std::array<int32_t, 4> mult = {256, 256, 256, 256};  // red, green, blue, alpha
  std::array<int32_t, 4> offset = {0, 0, 0, 0};
  std::array<float, 6> matrix = {1, 0, 0, 0, 1, 0};
};

struct VecFrame {
  std::vector<VecDisplay> items;
  std::array<float, 4> bounds = {0, 0, 0, 0};  // left, right, top, bottom in data units
};

// Kind 1. Coordinates are data units (twentieths of a pixel).
struct VectorSWFDesc {
  int32_t version = 8;
  bool flagged = true;  // false: the header word is the shared length alone (version 4)
  std::vector<uint8_t> shared;
  std::vector<VecItem> items;
  std::vector<VecFrame> frames;
  std::array<float, 4> bounds = {0, 0, 0, 0};  // left, right, top, bottom in data units
  uint32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;     // run-length bytes
  std::optional<uint32_t> rawItemCount, rawFrameCount;
};

// Kind 3. Coordinates are pixels.
struct VectorSVGDesc {
  std::array<float, 4> bounds = {0, 0, 0, 0};  // min x, max x, min y, max y
  std::vector<VecGroup> groups;
  uint32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;
};

std::vector<uint8_t> VectorSWFBytes(const VectorSWFDesc& d);
std::vector<uint8_t> VectorSVGBytes(const VectorSVGDesc& d);

// A rectangle as a sub-shape of four points and two triangles filled by fill
// `fillIndex`; with a fringe, its four outline edges and an outward unit offset
// at each corner.
VecSubShape VectorRect(float left, float top, float right, float bottom, int32_t fillIndex, bool fringe = false);

// Manifest line (zrpack):
//   vector NAME kind=1|3 [origin=X,Y] [frames=N] [version=4..8]
//          rect=L,T,R,B,RRGGBBAA [rect=...]...
// A vector sprite of solid rectangles (pixel coordinates; colours as hex red,
// green, blue, alpha), each rectangle a shape of its own with a fringe; for
// kind 1 every frame shows all of them, frame n moved n pixels right. The box is
// the rectangles' bounds.
struct VectorManifestLine {
  std::string name;
  int32_t kind = 1;
  int32_t xorigin = 0, yorigin = 0;
  int32_t frames = 1;
  int32_t version = 8;
  struct Rect {
    float left, top, right, bottom;
    uint32_t colour;  // engine colour
  };
  std::vector<Rect> rects;
};
// False with *error for a malformed line.
bool VectorManifest_Parse(const std::vector<std::string>& tokens, VectorManifestLine* out, std::string* error);
// The line's data (kind 1 or kind 3 bytes) and its box (left, top, right, bottom).
std::vector<uint8_t> VectorManifest_Bytes(const VectorManifestLine& line, std::array<int32_t, 4>* box);

}  // namespace zrpack
