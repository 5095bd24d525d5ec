// Vector sprite data bytes and the "vector" manifest line (see VectorWriter.h).
#include "tools/gamedata/VectorWriter.h"

#include <algorithm>
#include <cstring>

#include "tools/gamedata/ManifestLine.h"

namespace zrpack {

namespace {

// Serialises vector sprite descriptions into a flat little-endian buffer, and builds such
// descriptions from one manifest line of rectangles. VectorManifest_Parse turns tokens into a
// line, VectorManifest_Bytes turns the line into a kind-1 or kind-3 description, and
// VectorSWFBytes or VectorSVGBytes writes that out through WriteGroups. Bytes only ever appends,
// so the order of the calls is the data layout, and counts must go out before the arrays they
// measure. The kind and version flags travel down to the fill and sub-shape writers, which leave
// out fields that older versions lack.
struct Bytes {
  std::vector<uint8_t> b;
  // Shifting writes the low byte first whatever the host's byte order: 0x80000001 becomes 01 00 00
  // 80.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Copies the bit pattern instead of converting the value, so 1.0f is written as 00 00 80 3F.
  void F32(float v) {
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) F32(f);
  }
  void Words(const std::vector<uint32_t>& v) {
    for (uint32_t w : v) U32(w);
  }
  void Raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  // Pads with zeros to a multiple of four counted from the start of this buffer: 5 bytes grow to
  // 8, and 8 stay 8.
  void Align() {
    while (b.size() % 4 != 0) b.push_back(0);
  }
};

// The type word goes out for every fill, so an empty slot still takes up one word and later fill
// indices keep their meaning.
void WriteFill(Bytes& o, const VecFill& f, bool swf, int32_t version) {
  o.I32(f.type);
  if (f.type == 1) {
    o.U32(f.colour);
  } else if (f.type == 2) {
    o.I32(f.gradientKind);
    // Kind-1 data below version 8 has no such word, which makes the gradient record one word
    // shorter there.
    if (!swf || version >= 8) o.I32(f.entryIndex);
    for (float m : f.matrix) o.F32(m);
    for (int i = 0; i < 3; ++i) o.U32(0);
    o.U32(static_cast<uint32_t>(f.stops.size()));
    for (const auto& [ratio, colour] : f.stops) o.U32(ratio), o.U32(colour);
  } else if (f.type == 3) {
    o.I32(f.fillKind);
    o.I32(f.bitmapId);
    for (float m : f.matrix) o.F32(m);
    for (int i = 0; i < 3; ++i) o.U32(0);
  }
}

void WriteSubShape(Bytes& o, const VecSubShape& s, bool swf, int32_t version) {
  // Kind 3 and versions from 6 use 12 words, version 5 uses 10 and version 4 uses 8. The same
  // number decides below which fringe arrays follow, so header and data stay in step.
  const int words = !swf || version >= 6 ? 12 : version >= 5 ? 10 : 8;
  // Counts are in points, pairs and triangles, not array entries: a rectangle's 8 floats count as
  // 4 points and its 6 indices as 2 triangles. The division drops a remainder while the arrays are
  // written whole, so lengths must be exact multiples.
  std::array<uint32_t, 12> h = {0,
                                static_cast<uint32_t>(s.fillIndex),
                                static_cast<uint32_t>(s.lineIndex),
                                static_cast<uint32_t>(s.points.size() / 2),
                                static_cast<uint32_t>(s.pairs.size() / 2),
                                static_cast<uint32_t>(s.triangles.size() / 3),
                                static_cast<uint32_t>(s.linePoints.size() / 2),
                                static_cast<uint32_t>(s.lineTriangles.size() / 3),
                                static_cast<uint32_t>(s.fillFringeEdges.size() / 2),
                                static_cast<uint32_t>(s.fillFringeOffsets.size() / 2),
                                static_cast<uint32_t>(s.lineFringeEdges.size() / 2),
                                static_cast<uint32_t>(s.lineFringeOffsets.size() / 2)};
  // Replaces the header words only; the arrays below are still written at their real lengths.
  if (s.rawHeader) h = *s.rawHeader;
  for (int i = 0; i < words; ++i) o.U32(h[static_cast<size_t>(i)]);
  o.Floats(s.points);
  o.Words(s.pairs);
  o.Words(s.triangles);
  o.Floats(s.linePoints);
  o.Words(s.lineTriangles);
  if (words >= 10) {
    o.Words(s.fillFringeEdges);
    o.Floats(s.fillFringeOffsets);
  }
  if (words >= 12) {
    o.Words(s.lineFringeEdges);
    o.Floats(s.lineFringeOffsets);
  }
}

// All three counts of a group come before its contents, which then follow in the same order:
// fills, line colours, sub-shapes.
void WriteGroups(Bytes& o, const std::vector<VecGroup>& groups, bool swf, int32_t version) {
  o.U32(static_cast<uint32_t>(groups.size()));
  for (const VecGroup& g : groups) {
    o.U32(static_cast<uint32_t>(g.fills.size()));
    o.U32(static_cast<uint32_t>(g.lineColours.size()));
    o.U32(static_cast<uint32_t>(g.subShapes.size()));
    for (const VecFill& f : g.fills) WriteFill(o, f, swf, version);
    o.Words(g.lineColours);
    for (const VecSubShape& s : g.subShapes) WriteSubShape(o, s, swf, version);
  }
}

// The length word excludes the padding, so a 5-byte mask is written as 5 and takes 8 bytes. The
// number of masks is not written here but earlier, by the callers.
void WriteMasks(Bytes& o, const std::vector<std::vector<uint8_t>>& masks) {
  for (const std::vector<uint8_t>& m : masks) {
    o.U32(static_cast<uint32_t>(m.size()));
    o.Raw(m);
    o.Align();
  }
}

}  // namespace

std::vector<uint8_t> VectorSWFBytes(const VectorSWFDesc& d) {
  Bytes o;
  // Unflagged data carries no version word, so it is laid out as version 4 whatever d.version
  // holds.
  const int32_t version = d.flagged ? d.version : 4;
  const uint32_t shared = static_cast<uint32_t>(d.shared.size());
  if (d.flagged) {
    // The top bit says that a version word follows and the low 31 bits hold the shared length: 16
    // shared bytes give 0x80000010.
    o.U32(0x80000000u | shared);
    o.I32(d.version);
  } else {
    o.U32(shared);
  }
  o.Raw(d.shared);
  o.Align();
  // An override changes only the number written; the items that follow are still the real ones.
  o.U32(d.rawItemCount ? *d.rawItemCount : static_cast<uint32_t>(d.items.size()));
  for (const VecItem& item : d.items) {
    o.I32(item.type);
    o.I32(item.id);
    if (item.type == 1) {
      for (int i = 0; i < 4; ++i) o.U32(0);
      WriteGroups(o, item.groups, true, version);
    } else if (item.type == 2) {
      const VecBitmap& b = item.bitmap;
      o.I32(b.imageKind);
      o.I32(b.width);
      o.I32(b.height);
      // From version 8 a bitmap is just a page entry index, and its byte arrays are ignored.
      // Before that, the three lengths come first and the arrays follow back to back, padded once
      // after the last: 5 + 3 + 2 bytes take 12.
      if (version >= 8) {
        o.I32(b.entryIndex);
      } else {
        o.U32(static_cast<uint32_t>(b.image.size()));
        o.U32(static_cast<uint32_t>(b.alpha.size()));
        o.U32(static_cast<uint32_t>(b.table.size()));
        o.Raw(b.image);
        o.Raw(b.alpha);
        o.Raw(b.table);
        o.Align();
      }
    }
  }
  o.U32(0);
  o.U32(d.rawFrameCount ? *d.rawFrameCount : static_cast<uint32_t>(d.frames.size()));
  for (float v : d.bounds) o.F32(v);
  // Only the mask count and size belong here; the mask bytes come after all the frames.
  o.U32(static_cast<uint32_t>(d.masks.size()));
  o.U32(d.maskWidth);
  o.U32(d.maskHeight);
  for (const VecFrame& f : d.frames) {
    o.U32(static_cast<uint32_t>(f.items.size()));
    for (float v : f.bounds) o.F32(v);
    for (const VecDisplay& x : f.items) {
      o.U32(x.showsShape ? 1 : 0);
      o.U32(x.itemIndex);
      o.I32(x.depth);
      o.I32(x.clipDepth);
      // Stored blue, green, red, alpha.
      for (int k : {2, 1, 0, 3}) o.I32(x.mult[static_cast<size_t>(k)]);
      for (int k : {2, 1, 0, 3}) o.I32(x.offset[static_cast<size_t>(k)]);
      for (int i = 0; i < 4; ++i) o.F32(0);
      for (float m : x.matrix) o.F32(m);
      for (int i = 0; i < 3; ++i) o.U32(0);
    }
  }
  WriteMasks(o, d.masks);
  return o.b;
}

std::vector<uint8_t> VectorSVGBytes(const VectorSVGDesc& d) {
  Bytes o;
  o.U32(0);
  for (float v : d.bounds) o.F32(v);
  // Passing false for swf selects the full 12-word headers and the gradient entry index, so the
  // version argument of 0 has no effect.
  WriteGroups(o, d.groups, false, 0);
  o.U32(static_cast<uint32_t>(d.masks.size()));
  o.U32(d.maskWidth);
  o.U32(d.maskHeight);
  WriteMasks(o, d.masks);
  return o.b;
}

VecSubShape VectorRect(float left, float top, float right, float bottom, int32_t fillIndex, bool fringe) {
  VecSubShape s;
  s.fillIndex = fillIndex;
  s.points = {left, top, right, top, right, bottom, left, bottom};
  // The two triangles share the diagonal from point 0 (left, top) to point 2 (right, bottom).
  s.triangles = {0, 1, 2, 2, 3, 0};
  if (fringe) {
    s.fillFringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    // One x, y offset per point in the order of s.points: point 0 (left, top) moves by -1, -1.
    // They point outward only when left < right and top < bottom.
    s.fillFringeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  return s;
}

// Starts from a fresh line and skips token 0, the line kind. After a failure *out may be partly
// filled, so use it only when this returns true.
bool VectorManifest_Parse(const std::vector<std::string>& tokens, VectorManifestLine* out, std::string* error) {
  *out = VectorManifestLine();
  try {
    for (size_t i = 1; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      const size_t eq = t.find('=');
      if (eq == std::string::npos) {
        if (!out->name.empty()) throw ManifestLineError{"vector takes one name: " + t};
        out->name = t;
        continue;
      }
      const std::string key = t.substr(0, eq), value = t.substr(eq + 1);
      std::vector<std::string> parts;
      // Empty pieces are kept, so "1,,2" gives three parts. A rect or origin with the wrong number
      // of parts matches no branch below and ends in the malformed error.
      for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        parts.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      const char* k = key.c_str();
      if (key == "kind") {
        out->kind = static_cast<int32_t>(ManifestLine_Int(value, k));
        if (out->kind != 1 && out->kind != 3) throw ManifestLineError{"vector kind is 1 or 3"};
      } else if (key == "origin" && parts.size() == 2) {
        out->xorigin = static_cast<int32_t>(ManifestLine_Int(parts[0], k));
        out->yorigin = static_cast<int32_t>(ManifestLine_Int(parts[1], k));
      } else if (key == "frames") {
        out->frames = static_cast<int32_t>(ManifestLine_Int(value, k));
        if (out->frames < 1 || out->frames > 1000) throw ManifestLineError{"vector frames is 1 to 1000"};
      } else if (key == "version") {
        out->version = static_cast<int32_t>(ManifestLine_Int(value, k));
        if (out->version < 4 || out->version > 8) throw ManifestLineError{"vector version is 4 to 8"};
      } else if (key == "rect" && parts.size() == 5) {
        VectorManifestLine::Rect r{};
        r.left = ManifestLine_Float(parts[0], k);
        r.top = ManifestLine_Float(parts[1], k);
        r.right = ManifestLine_Float(parts[2], k);
        r.bottom = ManifestLine_Float(parts[3], k);
        const uint32_t rgba = static_cast<uint32_t>(ManifestLine_Int("0x" + parts[4], k));
        // Turns RRGGBBAA around so that red lies in the low byte and alpha in the high one:
        // FF800040 becomes 0x400080FF.
        r.colour = (rgba >> 24 & 0xFF) | (rgba >> 16 & 0xFF) << 8 | (rgba >> 8 & 0xFF) << 16 | (rgba & 0xFF) << 24;
        // Rectangles add up in the order given, while a repeated kind, origin, frames or version
        // replaces the earlier value.
        out->rects.push_back(r);
      } else {
        throw ManifestLineError{"unknown or malformed vector attribute " + t};
      }
    }
    if (out->name.empty()) throw ManifestLineError{"missing vector sprite name"};
    // VectorManifest_Bytes reads rects[0] without a test and relies on this check.
    if (out->rects.empty()) throw ManifestLineError{"vector " + out->name + " needs at least one rect"};
  } catch (const ManifestLineError& e) {
    if (error != nullptr) *error = e.what;
    return false;
  }
  return true;
}

std::vector<uint8_t> VectorManifest_Bytes(const VectorManifestLine& line, std::array<int32_t, 4>* box) {
  float l = line.rects[0].left, t = line.rects[0].top, r = line.rects[0].right, b = line.rects[0].bottom;
  for (const VectorManifestLine::Rect& x : line.rects) {
    l = std::min(l, x.left), t = std::min(t, x.top), r = std::max(r, x.right), b = std::max(b, x.bottom);
  }
  if (line.kind == 3) {
    VectorSVGDesc d;
    // Bounds run left, right, top, bottom, unlike *box, which runs left, top, right, bottom.
    d.bounds = {l, r, t, b};
    for (const VectorManifestLine::Rect& x : line.rects) {
      VecGroup g;
      g.fills.push_back(VecFill{});
      // A default VecFill is already solid, so the colour is enough. Each rectangle has its own
      // group, hence fill index 0.
      g.fills.back().colour = x.colour;
      g.subShapes.push_back(VectorRect(x.left, x.top, x.right, x.bottom, 0, true));
      d.groups.push_back(std::move(g));
    }
    *box = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
    return VectorSVGBytes(d);
  }
  constexpr float kUnits = 20;  // data units a pixel
  VectorSWFDesc d;
  d.version = line.version;
  // Version 4 is the layout without a version word.
  d.flagged = line.version != 4;
  // The last frame lies this many pixels to the right, and the overall bounds must cover it: a
  // right edge of 10 with 3 frames gives (10 + 2) * 20 = 240.
  const float shift = static_cast<float>(line.frames - 1);
  d.bounds = {l * kUnits, (r + shift) * kUnits, t * kUnits, b * kUnits};
  for (const VectorManifestLine::Rect& x : line.rects) {
    VecItem item;
    item.type = 1;
    item.id = static_cast<int32_t>(d.items.size()) + 1;
    VecGroup g;
    g.fills.push_back(VecFill{});
    g.fills.back().colour = x.colour;
    // Only the corners are scaled to data units; the fringe offsets stay at one.
    g.subShapes.push_back(VectorRect(x.left * kUnits, x.top * kUnits, x.right * kUnits, x.bottom * kUnits, 0, true));
    item.groups.push_back(std::move(g));
    d.items.push_back(std::move(item));
  }
  for (int32_t f = 0; f < line.frames; ++f) {
    VecFrame frame;
    frame.bounds = {(l + f) * kUnits, (r + f) * kUnits, t * kUnits, b * kUnits};
    for (size_t i = 0; i < d.items.size(); ++i) {
      VecDisplay x;
      // Displays refer to an item by its position from 0, not by its id, which starts at 1.
      x.itemIndex = static_cast<uint32_t>(i);
      x.depth = static_cast<int32_t>(i) + 1;
      // The third element is the x translation in data units: frame 2 moves by 40, or two pixels.
      x.matrix = {1, 0, static_cast<float>(f) * kUnits, 0, 1, 0};
      frame.items.push_back(x);
    }
    d.frames.push_back(std::move(frame));
  }
  *box = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r + shift), static_cast<int32_t>(b)};
  return VectorSWFBytes(d);
}

}  // namespace zrpack
