// libFuzzer target of the vector sprite data readers: the first byte chooses the
// kind (even: kind 1, odd: kind 3), the rest is the data. Whatever the readers
// accept is walked the way the drawing walks it: every index must name a point,
// a fringe offset, a fill, a line colour or an item; every bitmap run must lie
// inside the input; every gradient is sampled at every ratio. A refusal must
// say why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

uint32_t g_Sink = 0;

void Walk(const std::vector<VectorStyleGroup>& groups) {
  for (const VectorStyleGroup& g : groups) {
    for (const VectorFill& f : g.fills)
      if (f.type == kVectorFillGradient)
        for (int32_t r = -1; r <= 256; ++r) g_Sink += SWFGradient_ColourAt(&f, r);
    for (const VectorSubShape& s : g.subShapes) {
      Check(s.fillIndex < 0 || static_cast<size_t>(s.fillIndex) < g.fills.size());
      Check(s.lineIndex < 0 || static_cast<size_t>(s.lineIndex) < g.lineColours.size());
      const size_t points = std::min<size_t>(s.points.size() / 2, kVectorMaxShapePoints);
      const size_t linePoints = std::min<size_t>(s.linePoints.size() / 2, kVectorMaxShapePoints);
      for (uint16_t i : s.triangles) Check(i < points);
      for (uint16_t i : s.lineTriangles) Check(i < linePoints);
      Check(s.fillFringeOffsets.size() <= s.points.size());
      Check(s.lineFringeOffsets.size() <= s.linePoints.size());
      for (uint16_t i : s.fillFringeEdges) Check(i < s.fillFringeOffsets.size() / 2);
      for (uint16_t i : s.lineFringeEdges) Check(i < std::min<size_t>(s.lineFringeOffsets.size() / 2, kVectorMaxShapePoints));
      Check(s.triangles.size() % 3 == 0 && s.fillFringeEdges.size() % 2 == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t bytes = size - 1;
  std::string why;
  if ((data[0] & 1) == 0) {
    VectorSWF swf;
    if (!VectorData_ReadSWF(body, bytes, &swf, &why)) {
      Check(!why.empty());
      return 0;
    }
    for (const VectorItem& item : swf.items) {
      Walk(item.groups);
      for (int i = 0; i < 3; ++i) {
        const VectorBitmap& b = item.bitmap;
        if (b.runs[i] == nullptr) continue;
        Check(b.runs[i] >= body && b.runs[i] + b.lengths[i] <= body + bytes);
        for (uint32_t k = 0; k < b.lengths[i]; k += 97) g_Sink += b.runs[i][k];
      }
    }
    for (const VectorFrame& f : swf.frames)
      for (const VectorDisplayItem& d : f.items) Check(!d.showsShape || static_cast<size_t>(d.itemIndex) < swf.items.size());
    if (swf.shared != nullptr) Check(swf.shared >= body && swf.shared + swf.sharedBytes <= body + bytes);
  } else {
    VectorSVG svg;
    if (!VectorData_ReadSVG(body, bytes, &svg, &why)) {
      Check(!why.empty());
      return 0;
    }
    Walk(svg.groups);
  }
  return 0;
}
