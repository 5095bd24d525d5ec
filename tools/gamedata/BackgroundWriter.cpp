// The "BGND" chunk writer and its manifest line.
#include "tools/gamedata/BackgroundWriter.h"

#include <cstdlib>
#include <map>

#include "tools/gamedata/ManifestLine.h"

namespace zrpack {

// Turns manifest lines into background descriptions and those into the chunk's bytes. Each
// accepted line appends one description, whose position in the vector becomes its index in the
// chunk. The builder reserves the list of offsets first and patches each slot once the record's
// position is known; a page entry follows its record and is linked the same way.
void BuildBackgroundChunk(ChunkBuffer& out, const std::vector<BackgroundDesc>& backgrounds) {
  std::vector<uint32_t> slots = out.ReserveList(backgrounds.size());
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundDesc& b = backgrounds[i];
    // An absent background writes no record, but its slot stays in the list, so later backgrounds
    // keep their indices.
    if (!b.present) continue;
    uint32_t entrySlot = 0;
    out.PatchRef(slots[i], out.Here());
    out.Text(b.name);
    out.U32(b.transparent ? 1 : 0);
    out.U32(b.smooth ? 1 : 0);
    out.U32(b.preload ? 1 : 0);
    // Holds the place of the page entry's offset, which isn't known until the rest of the record
    // is written.
    entrySlot = out.Reserve();
    out.I32(b.version);
    if (b.version >= 2) {
      out.I32(b.tileWidth);
      out.I32(b.tileHeight);
      out.I32(b.tileHSep);
      out.I32(b.tileVSep);
      out.I32(b.tileColumns);
      out.I32(b.frameCount);
      out.I32(b.tileCount);
      out.I32(b.collisionSprite);
      out.U64(static_cast<uint64_t>(b.frameLength));
      std::vector<uint32_t> table = b.frames;
      // Builds the default table tile by tile, with all frames of one tile together: 2 tiles of 3
      // frames give 0,0,0,1,1,1.
      if (table.empty() && b.tileCount > 0 && b.frameCount > 0) {
        for (int32_t t = 0; t < b.tileCount; ++t)
          for (int32_t f = 0; f < b.frameCount; ++f) table.push_back(static_cast<uint32_t>(t));
      }
      // A set rawFrameWords overrides the table's length without changing the counts written
      // above: with 4 table values, 6 writes two extra zeros and 2 drops the last two.
      const size_t words = b.rawFrameWords ? *b.rawFrameWords : table.size();
      for (size_t k = 0; k < words; ++k) out.U32(k < table.size() ? table[k] : 0);
    }
    if (b.pageEntry) {
      out.Align(4);
      out.PatchRef(entrySlot, out.Here());
      // Always writes eleven values, with zeros for missing ones. They take 22 bytes, so the Align
      // after them adds 2.
      for (size_t k = 0; k < 11; ++k) out.U16(static_cast<uint16_t>(k < b.pageEntry->size() ? (*b.pageEntry)[k] : 0));
      out.Align(4);
    }
  }
}

void AddBackgrounds(GameDataWriter& writer, const std::vector<BackgroundDesc>& backgrounds) {
  BuildBackgroundChunk(writer.AddChunk(Tag("BGND")), backgrounds);
}

namespace {

using LineError = ManifestLineError;

std::vector<int64_t> List(const std::string& s, const char* what) {
  std::vector<int64_t> out;
  size_t start = 0;
  // The <= lets a trailing comma yield a last, empty part: "4," passes "4" and then "" to
  // ManifestLine_Int. An empty string likewise gives one empty part.
  while (start <= s.size()) {
    const size_t comma = s.find(',', start);
    const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out.push_back(ManifestLine_Int(part, what));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void ParseLine(const std::vector<std::string>& tokens, std::vector<BackgroundDesc>* backgrounds) {
  std::vector<std::string> args;
  std::map<std::string, std::string> attrs;
  // Starts at 1 because token 0 is the line's kind.
  for (size_t i = 1; i < tokens.size(); ++i) {
    const size_t eq = tokens[i].find('=');
    if (eq == std::string::npos) {
      args.push_back(tokens[i]);
    } else {
      // Splits at the first '=', so a value may contain more of them. A repeated key keeps its
      // last value.
      attrs[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
    }
  }
  BackgroundDesc b;
  if (args.empty()) throw LineError{"missing background name"};
  b.name = args[0];
  // The map yields keys in sorted order, so the order of attributes on the line has no effect.
  for (const auto& [key, value] : attrs) {
    const char* k = key.c_str();
    if (key == "absent") {
      b.present = ManifestLine_Int(value, k) == 0;
    } else if (key == "transparent") {
      b.transparent = ManifestLine_Int(value, k) != 0;
    } else if (key == "smooth") {
      b.smooth = ManifestLine_Int(value, k) != 0;
    } else if (key == "preload") {
      b.preload = ManifestLine_Int(value, k) != 0;
    } else if (key == "version") {
      b.version = static_cast<int32_t>(ManifestLine_Int(value, k));
    } else if (key == "columns") {
      b.tileColumns = static_cast<int32_t>(ManifestLine_Int(value, k));
    } else if (key == "frames") {
      b.frameCount = static_cast<int32_t>(ManifestLine_Int(value, k));
    } else if (key == "count") {
      b.tileCount = static_cast<int32_t>(ManifestLine_Int(value, k));
    } else if (key == "collision") {
      b.collisionSprite = static_cast<int32_t>(ManifestLine_Int(value, k));
    } else if (key == "frame-length") {
      b.frameLength = ManifestLine_Int(value, k);
    } else if (key == "tile" || key == "separation") {
      std::vector<int64_t> v = List(value, k);
      if (v.size() != 2) throw LineError{key + " needs two values a,b"};
      (key == "tile" ? b.tileWidth : b.tileHSep) = static_cast<int32_t>(v[0]);
      (key == "tile" ? b.tileHeight : b.tileVSep) = static_cast<int32_t>(v[1]);
    } else if (key == "page-entry") {
      std::vector<int64_t> v = List(value, k);
      if (v.size() != 11) throw LineError{"page-entry needs eleven values"};
      b.pageEntry = std::vector<int16_t>();
      // Narrowing keeps the low 16 bits and the builder writes them back unsigned: 40000 is held
      // as -25536 and written as 40000.
      for (int64_t x : v) b.pageEntry->push_back(static_cast<int16_t>(x));
    } else if (key == "table") {
      for (int64_t x : List(value, k)) b.frames.push_back(static_cast<uint32_t>(x));
    } else {
      throw LineError{"unknown attribute " + key};
    }
  }
  // Checked after the loop, since count and frames must both be known: count=2 frames=3 needs 6
  // values. Without a table the builder makes the default one.
  if (!b.frames.empty() && b.frames.size() != static_cast<size_t>(b.tileCount) * static_cast<size_t>(b.frameCount))
    throw LineError{"table needs count x frames values"};
  // Appended only after every check has passed, so a rejected line leaves the vector unchanged.
  backgrounds->push_back(std::move(b));
}

}  // namespace

bool BackgroundManifest_IsLine(const std::string& kind) { return kind == "background"; }

bool BackgroundManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<BackgroundDesc>* backgrounds,
                                  std::string* error) {
  try {
    // Parse errors travel as exceptions up to here and become a false result; the message is
    // dropped when error is null.
    ParseLine(tokens, backgrounds);
  } catch (const LineError& e) {
    if (error) *error = e.what;
    return false;
  }
  return true;
}

}  // namespace zrpack
