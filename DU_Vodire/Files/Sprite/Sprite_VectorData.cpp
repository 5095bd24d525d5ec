// The vector sprite data readers (see Sprite_VectorData.h).
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Masks of one sprite may not unpack to more than this many bytes in total, nor
// be wider or taller than this.
constexpr uint64_t kMaxMaskBytes = uint64_t{64} << 20;
// Also keeps the size check in ReadMasks from overflowing: a mask of this side takes 4096 x 32768
// = 2^27 bytes, and a positive 32-bit count of them stays far below 2^64.
constexpr uint32_t kMaxMaskSide = 32768;

// A cursor over bytes it does not own. Reads check the space left before moving, so `at` never
// passes `size` and Left() cannot wrap around. A failure is remembered in `failed`, and its
// message goes to `why` if one was given.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::string* why;
  bool failed = false;

  size_t Left() const { return size - at; }
  // Returns false so that a reader can write "return r.Fail(...)". Only the first failure sets the
  // message, as later ones may merely follow from it. The format is argument 2 for the attribute
  // because the hidden `this` is argument 1.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!failed && why != nullptr) {
      char buffer[256];
      va_list args;
      va_start(args, format);
      std::vsnprintf(buffer, sizeof buffer, format, args);
      va_end(args);
      *why = buffer;
    }
    failed = true;
    return false;
  }
  bool U32(uint32_t* out, const char* what) {
    if (Left() < 4) return Fail("%s lies outside the data (offset %zu of %zu)", what, at, size);
    // Copied rather than read through a cast pointer, because the data need not be aligned for
    // 32-bit access.
    std::memcpy(out, data + at, 4);
    at += 4;
    return true;
  }
  bool I32(int32_t* out, const char* what) {
    uint32_t v = 0;
    if (!U32(&v, what)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F32s(float* out, int n, const char* what) {
    if (Left() < 4u * n) return Fail("%s lies outside the data (offset %zu of %zu)", what, at, size);
    std::memcpy(out, data + at, 4u * n);
    at += 4u * n;
    return true;
  }
  // The length is 64-bit so that a product such as a count times 8 is compared whole, before it is
  // narrowed to size_t.
  bool Skip(uint64_t bytes, const char* what) {
    if (bytes > Left()) return Fail("%s (%llu bytes) lies outside the data", what, static_cast<unsigned long long>(bytes));
    at += static_cast<size_t>(bytes);
    return true;
  }
  // A count of records of at least `minBytes` each that must fit in what is left.
  bool Count(uint32_t* out, uint32_t minBytes, const char* what) {
    // Called before a vector is resized to the count, so a corrupt count cannot ask for a huge
    // allocation. With 100 bytes left after the count and 12 per record, 8 records pass and 9 (108
    // bytes) fail.
    if (!U32(out, what)) return false;
    if (uint64_t{*out} * minBytes > Left())
      return Fail("%s %u does not fit in the data (%zu bytes left)", what, *out, Left());
    return true;
  }
  bool Floats(std::vector<float>* out, uint32_t pairs, const char* what) {
    if (pairs == 0) return true;
    if (uint64_t{pairs} * 8 > Left()) return Fail("%s (%u points) lie outside the data", what, pairs);
    out->resize(size_t{pairs} * 2);
    std::memcpy(out->data(), data + at, size_t{pairs} * 8);
    at += size_t{pairs} * 8;
    return true;
  }
  // n indices, one to a word, each keeping its low 16 bits and below `limit`.
  bool Indices(std::vector<uint16_t>* out, uint64_t n, uint32_t limit, const char* what) {
    // With no indices the limit does not matter; with at least one, a limit of 0 always fails.
    // Checking here lets later code index the point arrays without testing each value.
    if (n == 0) return true;
    if (n * 4 > Left()) return Fail("%s (%llu indices) lie outside the data", what, static_cast<unsigned long long>(n));
    out->resize(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      uint32_t w = 0;
      std::memcpy(&w, data + at + 4 * i, 4);
      // The upper half of the word is ignored: 0x00020005 reads as index 5.
      const uint16_t v = static_cast<uint16_t>(w & 0xFFFF);
      if (v >= limit) return Fail("%s: index %u names no point (%u points)", what, v, limit);
      (*out)[static_cast<size_t>(i)] = v;
    }
    at += static_cast<size_t>(n * 4);
    return true;
  }
};

// Reads one fill, whose layout depends on its type and, for gradients, on the format and version.
// Every word must be consumed in order, even unused ones, or everything after it is read from the
// wrong place.
bool ReadFill(Reader& r, bool swf, int32_t version, const std::vector<VectorItem>* earlier, VectorFill* f) {
  uint32_t type = 0;
  if (!r.U32(&type, "a fill")) return false;
  switch (type) {
    case kVectorFillSolid:
      f->type = kVectorFillSolid;
      return r.U32(&f->colour, "a solid fill");
    case kVectorFillGradient: {
      f->type = kVectorFillGradient;
      if (!r.I32(&f->gradientKind, "a gradient fill")) return false;
      if (!swf || version >= 8) {
        uint32_t e = 0;
        if (!r.U32(&e, "a gradient fill")) return false;
        // A word with the top bit set means no entry and becomes -1; otherwise the low 16 bits are
        // the index, so 0x00010003 gives 3.
        f->entryIndex = static_cast<int32_t>(e) < 0 ? -1 : static_cast<int32_t>(e & 0xFFFF);
      }
      uint32_t stops = 0;
      if (!r.F32s(f->matrix, 6, "a gradient matrix") || !r.Skip(12, "a gradient fill") ||
          !r.Count(&stops, 8, "the stop count of a gradient"))
        return false;
      f->stops.resize(stops);
      for (VectorGradientStop& s : f->stops) {
        uint32_t ratio = 0;
        if (!r.U32(&ratio, "a gradient stop") || !r.U32(&s.colour, "a gradient stop")) return false;
        // Keeps stop ratios within 0 to 255, the range to which SWFGradient_ColourAt clamps the
        // ratio it looks up.
        if (ratio > 255) return r.Fail("a gradient stop has the ratio %u (above 255)", ratio);
        s.ratio = static_cast<int32_t>(ratio);
      }
      return true;
    }
    case kVectorFillBitmap:
      f->type = kVectorFillBitmap;
      if (!r.I32(&f->fillKind, "a bitmap fill") || !r.I32(&f->bitmapId, "a bitmap fill") ||
          !r.F32s(f->matrix, 6, "a bitmap matrix") || !r.Skip(12, "a bitmap fill"))
        return false;
      // The fill names its bitmap by id; it is turned into the index of the first item with that
      // id among those already read. An item that comes later in the data is not found, and SVG
      // data has no item list, so there the index stays -1.
      f->itemIndex = -1;
      if (earlier != nullptr)
        for (size_t i = 0; i < earlier->size(); ++i)
          if ((*earlier)[i].id == f->bitmapId) {
            f->itemIndex = static_cast<int32_t>(i);
            break;
          }
      return true;
    default:
      // Consumes nothing but the type word and still keeps its place in the list, so the fill
      // indices of the sub-shapes do not shift.
      f->type = kVectorFillNone;  // an empty slot
      return true;
  }
}

bool ReadSubShape(Reader& r, bool swf, int32_t version, const VectorStyleGroup& g, VectorSubShape* s) {
  // The header grew with the versions: 8 words below version 5, 10 in version 5, 12 from version 6
  // and for SVG. Words not present stay 0, which makes the missing fringe counts read as empty
  // arrays.
  const int words = !swf || version >= 6 ? 12 : version >= 5 ? 10 : 8;
  uint32_t h[12] = {};
  for (int i = 0; i < words; ++i)
    if (!r.U32(&h[i], "a sub-shape header")) return false;
  s->fillIndex = static_cast<int32_t>(h[1]);
  s->lineIndex = static_cast<int32_t>(h[2]);
  // A negative index passes and means no fill; the line index below follows the same rule.
  if (s->fillIndex >= 0 && static_cast<size_t>(s->fillIndex) >= g.fills.size())
    return r.Fail("a sub-shape names fill %d of %zu", s->fillIndex, g.fills.size());
  if (s->lineIndex >= 0 && static_cast<size_t>(s->lineIndex) >= g.lineColours.size())
    return r.Fail("a sub-shape names line colour %d of %zu", s->lineIndex, g.lineColours.size());
  const uint32_t points = h[3], pairs = h[4], tris = h[5], linePoints = h[6], lineTris = h[7];
  const uint32_t ffEdges = h[8], ffOffsets = h[9], lfEdges = h[10], lfOffsets = h[11];
  if (ffOffsets > points) return r.Fail("a sub-shape has %u fringe offsets for %u points", ffOffsets, points);
  if (lfOffsets > linePoints)
    return r.Fail("a sub-shape has %u line fringe offsets for %u line points", lfOffsets, linePoints);
  // Every array is checked against what is left before any is read.
  const uint64_t bytes = uint64_t{points} * 8 + uint64_t{pairs} * 8 + uint64_t{tris} * 12 + uint64_t{linePoints} * 8 +
                         uint64_t{lineTris} * 12 + uint64_t{ffEdges} * 8 + uint64_t{ffOffsets} * 8 +
                         uint64_t{lfEdges} * 8 + uint64_t{lfOffsets} * 8;
  // The sum is formed in 64 bits from 32-bit counts, so it cannot wrap and slip under the limit.
  if (bytes > r.Left())
    return r.Fail("the arrays of a sub-shape (%llu bytes) lie outside the data", static_cast<unsigned long long>(bytes));
  // A 16-bit index reaches points 0 to 65535 only. With 70000 points the last 4464 cannot be named
  // by a triangle.
  const uint32_t pointLimit = points > 65536 ? 65536 : points;
  const uint32_t lineLimit = linePoints > 65536 ? 65536 : linePoints;
  // The results of Floats and Skip are not tested here because the total was checked above.
  // Indices can still fail on a value out of range, so its result is.
  r.Floats(&s->points, points, "the points of a sub-shape");
  // The pairs are not kept, but the cursor has to pass them to reach the triangles.
  r.Skip(uint64_t{pairs} * 8, "the index pairs of a sub-shape");
  if (!r.Indices(&s->triangles, uint64_t{tris} * 3, pointLimit, "the triangles of a sub-shape")) return false;
  r.Floats(&s->linePoints, linePoints, "the line points of a sub-shape");
  if (!r.Indices(&s->lineTriangles, uint64_t{lineTris} * 3, lineLimit, "the line triangles of a sub-shape"))
    return false;
  // Edges are checked against the number of offsets. As that is no larger than the number of
  // points, an accepted edge is valid in both arrays.
  if (!r.Indices(&s->fillFringeEdges, uint64_t{ffEdges} * 2, ffOffsets, "the fringe edges of a sub-shape")) return false;
  r.Floats(&s->fillFringeOffsets, ffOffsets, "the fringe offsets of a sub-shape");
  if (!r.Indices(&s->lineFringeEdges, uint64_t{lfEdges} * 2, lfOffsets > 65536 ? 65536 : lfOffsets,
                 "the line fringe edges of a sub-shape"))
    return false;
  r.Floats(&s->lineFringeOffsets, lfOffsets, "the line fringe offsets of a sub-shape");
  return !r.failed;
}

bool ReadGroups(Reader& r, bool swf, int32_t version, const std::vector<VectorItem>* earlier,
                std::vector<VectorStyleGroup>* groups) {
  uint32_t count = 0;
  // The smallest group is its three counts, 12 bytes.
  if (!r.Count(&count, 12, "the style-group count")) return false;
  groups->resize(count);
  for (VectorStyleGroup& g : *groups) {
    uint32_t fills = 0, lines = 0, subs = 0;
    // The minimum sizes are a fill's type word, one colour word and the shortest sub-shape header
    // of 8 words. This only bounds the allocations; each record is checked again as it is read.
    if (!r.Count(&fills, 4, "the fill count") || !r.Count(&lines, 4, "the line count") ||
        !r.Count(&subs, 32, "the sub-shape count"))
      return false;
    // Fills and line colours are read before the sub-shapes because ReadSubShape checks its
    // indices against the sizes of these two lists.
    g.fills.resize(fills);
    for (VectorFill& f : g.fills)
      if (!ReadFill(r, swf, version, earlier, &f)) return false;
    g.lineColours.resize(lines);
    for (uint32_t& c : g.lineColours)
      if (!r.U32(&c, "a line colour")) return false;
    g.subShapes.resize(subs);
    for (VectorSubShape& s : g.subShapes)
      if (!ReadSubShape(r, swf, version, g, &s)) return false;
  }
  return true;
}

bool ReadMasks(Reader& r, uint32_t count, uint32_t width, uint32_t height, std::vector<std::vector<uint8_t>>* masks) {
  // A count of zero, or one with the top bit set, means no masks. The width and height are then
  // not looked at, and the list stays empty.
  if (static_cast<int32_t>(count) <= 0) return true;
  if (uint64_t{count} * 4 > r.Left()) return r.Fail("the mask count %u does not fit in the data", count);
  if (width > kMaxMaskSide || height > kMaxMaskSide)
    return r.Fail("masks of %u x %u are larger than %u x %u", width, height, kMaxMaskSide, kMaxMaskSide);
  // Limits the unpacked size, one bit per pixel with rows rounded up to bytes: 10 masks of 100 x
  // 50 take 10 x 13 x 50 = 6500 bytes. The runs themselves are stored still packed.
  if (uint64_t{count} * ((uint64_t{width} + 7) / 8) * height > kMaxMaskBytes)
    return r.Fail("%u masks of %u x %u are more than %llu bytes", count, width, height,
                  static_cast<unsigned long long>(kMaxMaskBytes));
  masks->resize(count);
  for (std::vector<uint8_t>& m : *masks) {
    uint32_t bytes = 0;
    if (!r.U32(&bytes, "a mask length")) return false;
    // The stored length leaves out the padding: a mask of 5 bytes takes 8 in the data, of which 5
    // are copied.
    const uint64_t padded = (uint64_t{bytes} + 3) & ~uint64_t{3};
    if (padded > r.Left()) return r.Fail("a mask of %u bytes lies outside the data", bytes);
    m.assign(r.data + r.at, r.data + r.at + bytes);
    r.at += static_cast<size_t>(padded);
  }
  return true;
}

// Reads one item. The items before it are passed along so that bitmap fills in a shape can be
// matched to them by id.
bool ReadItem(Reader& r, int32_t version, const std::vector<VectorItem>& earlier, VectorItem* item) {
  if (!r.I32(&item->type, "an item") || !r.I32(&item->id, "an item")) return false;
  if (item->type == kVectorItemShape) {
    if (!r.Skip(16, "a shape")) return false;
    return ReadGroups(r, true, version, &earlier, &item->groups);
  }
  // Items of other types are taken to be just their type and id, and they keep their place so that
  // item indices stay right.
  if (item->type != kVectorItemBitmap) return true;
  VectorBitmap& b = item->bitmap;
  if (!r.I32(&b.imageKind, "a bitmap") || !r.I32(&b.width, "a bitmap") || !r.I32(&b.height, "a bitmap")) return false;
  // From version 8 the image is named by an entry index, with the same top-bit rule as in gradient
  // fills, and no byte lengths or runs follow.
  if (version >= 8) {
    uint32_t e = 0;
    if (!r.U32(&e, "a bitmap")) return false;
    b.entryIndex = static_cast<int32_t>(e) < 0 ? -1 : static_cast<int32_t>(e & 0xFFFF);
    return true;
  }
  for (uint32_t& l : b.lengths)
    if (!r.U32(&l, "a bitmap's byte lengths")) return false;
  uint64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    // A length with the top bit set is taken as absent (the writer's "0 or less").
    if (static_cast<int32_t>(b.lengths[i]) <= 0) {
      b.lengths[i] = 0;
      continue;
    }
    // The runs lie back to back and only their sum is padded. Lengths of 5, 0 and 6 put the runs
    // at offsets 0 and 5, total 11, and move the cursor by 12. These are pointers into the
    // caller's data, not copies, so that buffer must outlive the decoding.
    b.runs[i] = r.data + r.at + total;
    total += b.lengths[i];
  }
  const uint64_t padded = (total + 3) & ~uint64_t{3};
  if (padded > r.Left())
    return r.Fail("the image bytes of a bitmap (%llu) lie outside the data", static_cast<unsigned long long>(total));
  r.at += static_cast<size_t>(padded);
  return true;
}

}  // namespace

// Fills the record in the order of the data: shared block, items, timeline, frames, masks. After a
// failure the record may be partly filled and is to be discarded, as LoadSWF does. The shared
// block and image runs still point into `data`.
bool VectorData_ReadSWF(const uint8_t* data, size_t size, VectorSWF* out, std::string* why) {
  *out = VectorSWF();
  if (data == nullptr) {
    if (why != nullptr) *why = "no vector data";
    return false;
  }
  Reader r{data, size, 0, why};
  uint32_t header = 0;
  if (!r.U32(&header, "the header")) return false;
  uint32_t shared = header;
  // The top bit says that a version word follows, and the other 31 bits are the shared block's
  // length. 0x80000010 means 16 shared bytes after the version; 0x00000010 means 16 with no
  // version word, so the record keeps its initial version.
  if ((header & 0x80000000u) != 0) {
    shared = header & 0x7FFFFFFFu;
    if (!r.I32(&out->version, "the version")) return false;
  }
  const uint64_t padded = (uint64_t{shared} + 3) & ~uint64_t{3};
  if (padded > r.Left()) return r.Fail("the shared block (%u bytes) lies outside the data", shared);
  if (shared > 0) {
    out->shared = data + r.at;
    out->sharedBytes = shared;
  }
  r.at += static_cast<size_t>(padded);
  uint32_t items = 0;
  if (!r.Count(&items, 8, "the item count")) return false;
  out->items.reserve(items);
  // An item joins the list only once it is read, so a shape sees the items before it and never
  // itself.
  for (uint32_t i = 0; i < items; ++i) {
    VectorItem item;
    if (!ReadItem(r, out->version, out->items, &item)) return false;
    out->items.push_back(std::move(item));
  }
  // The first word of the timeline is read only to move past it. A frame takes at least 20 bytes:
  // its item count and four bounds.
  uint32_t word0 = 0, frames = 0, maskCount = 0, maskW = 0, maskH = 0;
  if (!r.U32(&word0, "the timeline") || !r.Count(&frames, 20, "the frame count") ||
      !r.F32s(out->bounds, 4, "the timeline bounds") || !r.U32(&maskCount, "the mask count") ||
      !r.U32(&maskW, "the mask size") || !r.U32(&maskH, "the mask size"))
    return false;
  for (float& b : out->bounds) b *= kSWFTwipScale;
  out->frames.resize(frames);
  for (VectorFrame& f : out->frames) {
    uint32_t n = 0;
    if (!r.U32(&n, "the display item count") || !r.F32s(f.bounds, 4, "the frame bounds")) return false;
    // A display item is 25 words, 100 bytes. This one check covers the unchecked copies in the
    // loop below.
    if (uint64_t{n} * 100 > r.Left())
      return r.Fail("the display item count %u does not fit in the data (%zu bytes left)", n, r.Left());
    for (float& b : f.bounds) b *= kSWFTwipScale;
    f.items.resize(n);
    for (VectorDisplayItem& d : f.items) {
      uint32_t w[25];
      std::memcpy(w, data + r.at, sizeof w);  // fits: the count was checked
      r.at += sizeof w;
      d.showsShape = w[0] != 0;
      d.itemIndex = static_cast<int32_t>(w[1] & 0xFFFF);
      d.depth = static_cast<int32_t>(w[2]);
      d.clipDepth = static_cast<int32_t>(w[3]);
      // Only an item that shows a shape must name a real one. For the others the index is stored
      // unchecked, so test showsShape before using it.
      if (d.showsShape && static_cast<uint32_t>(d.itemIndex) >= items)
        return r.Fail("a display item names item %d of %u", d.itemIndex, items);
      // Stored blue, green, red, alpha; kept red, green, blue, alpha.
      for (int k = 0; k < 4; ++k) {
        const int src = k == 3 ? 3 : 2 - k;
        d.mult[k] = static_cast<int32_t>(w[4 + src]);
        d.offset[k] = static_cast<int32_t>(w[8 + src]);
        d.fringeOffset[k] = k == 0 ? 0 : d.offset[k];
      }
      // The matrix starts at word 16; words 12 to 15 are passed over.
      std::memcpy(d.matrix, &w[16], sizeof d.matrix);
    }
  }
  if (!ReadMasks(r, maskCount, maskW, maskH, &out->masks)) return false;
  if (!out->masks.empty()) {
    out->maskWidth = static_cast<int32_t>(maskW);
    out->maskHeight = static_cast<int32_t>(maskH);
  }
  return true;
}

// A simpler layout than the SWF one: no shared block, version, items or frames, just bounds, style
// groups and masks. The bounds are used as stored, without the twip scale, and nothing in the
// record points into `data` afterwards.
bool VectorData_ReadSVG(const uint8_t* data, size_t size, VectorSVG* out, std::string* why) {
  *out = VectorSVG();
  if (data == nullptr) {
    if (why != nullptr) *why = "no vector data";
    return false;
  }
  Reader r{data, size, 0, why};
  uint32_t word0 = 0, maskCount = 0, maskW = 0, maskH = 0;
  if (!r.U32(&word0, "the header") || !r.F32s(out->bounds, 4, "the bounds")) return false;
  if (!ReadGroups(r, false, 0, nullptr, &out->groups)) return false;
  if (!r.U32(&maskCount, "the mask count") || !r.U32(&maskW, "the mask size") || !r.U32(&maskH, "the mask size"))
    return false;
  if (!ReadMasks(r, maskCount, maskW, maskH, &out->masks)) return false;
  if (!out->masks.empty()) {
    out->maskWidth = static_cast<int32_t>(maskW);
    out->maskHeight = static_cast<int32_t>(maskH);
  }
  return true;
}

// Colour of a gradient at a ratio clamped to 0..255, blended between the two stops around it.
// Before the first stop and past the last one the end colours hold, and a gradient without stops
// gives 0. The stops are expected in rising order of ratio.
uint32_t SWFGradient_ColourAt(const VectorFill* g, int32_t ratio) {
  if (g == nullptr || g->stops.empty()) return 0;
  ratio = ratio < 0 ? 0 : ratio > 255 ? 255 : ratio;
  const std::vector<VectorGradientStop>& s = g->stops;
  if (ratio < s[0].ratio) return s[0].colour;
  // Starts at 1 so that s[k - 1] always exists. The loop ends on the first later stop at or past
  // the ratio; with a single stop it ends at once and that stop's colour is returned.
  size_t k = 1;
  while (k < s.size() && s[k].ratio < ratio) ++k;
  if (k >= s.size()) return s.back().colour;
  // Guards the division below. It can be true only at k = 1, when the first two stops share the
  // looked-up ratio, since for a larger k the loop has already found s[k - 1] below the ratio.
  if (s[k].ratio == s[k - 1].ratio) return s[k - 1].colour;
  // The later stop's weight out of 256. Between stops at 0 and 255, ratio 51 gives 51 x 256 / 255
  // = 51, and ratio 255 gives 256, exactly the later colour.
  const uint32_t w = static_cast<uint32_t>(((ratio - s[k - 1].ratio) * 256) / (s[k].ratio - s[k - 1].ratio));
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (s[k].colour >> shift) & 0xFF, b = (s[k - 1].colour >> shift) & 0xFF;
    // Both products are cut down separately, so a channel can come out one lower: with 255 in both
    // stops and a weight of 51 it is 50 + 204 = 254.
    out |= (((a * w) / 256 + (b * (256 - w)) / 256) & 0xFF) << shift;
  }
  return out;
}
