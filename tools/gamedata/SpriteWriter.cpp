// The "SPRT" chunk writer and its manifest line.
#include "tools/gamedata/SpriteWriter.h"

#include <algorithm>
#include <cstdlib>

#include "tools/gamedata/ManifestLine.h"
#include "libs/skeleton/Atlas.h"
#include "libs/skeleton/SkeletonData.h"
#include <fstream>
#include <sstream>

namespace zrpack {

// Writes the slot list first, then the records one after another, and patches each slot with the
// place where its record starts. The sequence and the nine-slice hang off slots reserved inside
// the record, so they can follow data of varying length. The order of the writes is the file
// layout: moving one shifts the words after it.
void BuildSpriteChunk(ChunkBuffer& out, const std::vector<SpriteDesc>& sprites, const PageEntryRefs& refs) {
  std::vector<uint32_t> slots = out.ReserveList(sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteDesc& s = sprites[i];
    // The slot stays unpatched, so an absent sprite still takes up its index and the sprites after
    // it keep theirs.
    if (!s.present) continue;
    out.PatchRef(slots[i], out.Here());
    out.Text(s.name);
    // The box goes out as left, right, bottom, top, unlike the left, top, right, bottom order of
    // the manifest and of SpriteMaskOf.
    for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) out.I32(v);
    out.U32(s.transparent ? 1 : 0);
    out.U32(s.smooth ? 1 : 0);
    out.U32(s.preload ? 1 : 0);
    out.I32(s.bboxMode);
    out.I32(s.maskKind);
    out.I32(s.xorigin);
    out.I32(s.yorigin);
    // An override changes only the count word; the entry list below still gets one word for each
    // element of s.frames.
    const uint32_t frameCount = s.rawFrameCount ? *s.rawFrameCount : static_cast<uint32_t>(s.frames.size());
    uint32_t sequenceSlot = 0, nineSlot = 0;
    if (s.version == 0) {
      if (s.plainCountAfterZero) out.U32(0);
      out.U32(frameCount);
    } else {
      // In the plain record this word is the frame count or 0, so -1 tells the versioned form
      // apart.
      out.I32(-1);
      out.I32(s.version);
      out.I32(s.kind);
      out.F32(s.speed);
      out.I32(s.speedType);
      // The offset words exist only from these versions on, so a sprite with a sequence must have
      // version 2 or 3. The slot is patched once the data it points to is reached.
      if (s.version >= 2) sequenceSlot = out.Reserve();
      if (s.version >= 3) nineSlot = out.Reserve();
      if (s.kind == 1 || s.kind == 3) {
        // The defaults, 8 for kind 1 and 1 for kind 3, are the lowest values for which a frame
        // count follows. A kind 1 sprite of format 7 gets neither a count nor an entry list.
        const uint32_t format = s.vectorFormat ? *s.vectorFormat : s.kind == 1 ? 8 : 1;
        out.U32(format);
        if ((s.kind == 1 && format >= 8) || (s.kind == 3 && format >= 1)) out.U32(frameCount);
      } else if (s.kind == 2) {
        out.U32(frameCount);
      } else {
        out.U32(frameCount);
      }
    }
    const bool vector = s.version != 0 && (s.kind == 1 || s.kind == 3);
    const uint32_t format = s.vectorFormat ? *s.vectorFormat : s.kind == 1 ? 8 : 1;
    // Must agree with the conditions under which the count was written above; otherwise a reader
    // would take page entries for vector data or the reverse.
    const bool listed = !vector || (s.kind == 1 && format >= 8) || (s.kind == 3 && format >= 1);
    for (size_t f = 0; listed && f < s.frames.size(); ++f) {
      if (s.rawFrameOffset) {
        out.U32(*s.rawFrameOffset);
      } else if (s.frames[f] < 0 || refs.tpag == nullptr || static_cast<uint32_t>(s.frames[f]) >= refs.count) {
        // Negative indices, indices past the table and an absent TPAG chunk all come out as offset
        // 0.
        out.U32(0);
      } else {
        // The place of an entry is computed, not looked up: 4 bytes of count, 4 per slot, then 22
        // per entry. With 3 entries, entry 2 lies at 4 + 12 + 44 = 60. This holds only while
        // AddTextureChunks writes its entries back to back.
        out.Ref(refs.tpag->At(4 + 4 * refs.count + 22 * static_cast<uint32_t>(s.frames[f])));
      }
    }
    if (s.version != 0 && s.kind == 2) {
      if (s.skeleton) {
        const std::vector<uint8_t> block = SkeletonBlockBytes(*s.skeleton);
        out.Bytes(block.data(), block.size());
      } else {
        for (uint32_t w : {0xFFFFFFFFu, 0u, 0u, 0u}) out.U32(w);  // a block version that holds no skeleton
      }
    }
    if (vector) {
      if (s.vector) {
        out.Bytes(s.vector->data(), s.vector->size());
      } else if (s.kind == 1) {
        const std::vector<uint8_t> empty = VectorSWFBytes(VectorSWFDesc{});
        out.Bytes(empty.data(), empty.size());
      } else {
        const std::vector<uint8_t> empty = VectorSVGBytes(VectorSVGDesc{});
        out.Bytes(empty.data(), empty.size());
      }
      // Vector data can have any length, so padding comes before the sequence and nine-slice
      // words.
      out.Align(4);
    }
    if (s.version == 0 || s.kind == 0) {
      // The masks are joined without padding between them and only the end of the run is aligned:
      // three masks of 5 bytes take 15 bytes and then one byte of padding.
      out.U32(s.rawMaskCount ? *s.rawMaskCount : static_cast<uint32_t>(s.masks.size()));
      for (const std::vector<uint8_t>& m : s.masks) out.Bytes(m.data(), m.size());
      out.Align(4);
    }
    if (s.sequence) {
      out.PatchRef(sequenceSlot, out.Here());
      for (uint32_t w : *s.sequence) out.U32(w);
    }
    if (s.nineSlice) {
      out.PatchRef(nineSlot, out.Here());
      for (int32_t v : *s.nineSlice) out.I32(v);
    }
  }
}

void AddSprites(GameDataWriter& writer, const std::vector<SpriteDesc>& sprites, const PageEntryRefs& refs) {
  BuildSpriteChunk(writer.AddChunk(Tag("SPRT")), sprites, refs);
}

// Rows are padded to whole bytes and the leftmost pixel is the highest bit. Both ends of the box
// are inclusive: columns 0 to 9 are 10 pixels, so rowBytes is (10 + 7) / 8 = 2, and column 9 sets
// 0x80 >> 1 = 0x40 in the second byte. An inverted box gives an empty mask.
std::vector<uint8_t> SpriteMaskOf(const RgbaImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left || bottom < top) return {};
  const int32_t rowBytes = (right - left + 1 + 7) / 8, rows = bottom - top + 1;
  std::vector<uint8_t> mask(static_cast<size_t>(rowBytes) * rows, 0);
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x) {
      // A box from a bbox attribute may reach past the image. Those bits stay 0 and the mask keeps
      // the size of the box.
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      if ((image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) == 0) continue;
      mask[static_cast<size_t>(y - top) * rowBytes + ((x - left) >> 3)] |= static_cast<uint8_t>(0x80 >> ((x - left) & 7));
    }
  return mask;
}

namespace {

using LineError = ManifestLineError;

// Splits at the commas and throws unless exactly want values are found, so callers can index the
// result up to want - 1 without a check. For "4,8" the first piece is substr(0, 1), start becomes
// 2, and the last piece runs to the end of the string.
std::vector<int64_t> List(const std::string& s, const char* what, size_t want) {
  std::vector<int64_t> out;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
    out.push_back(ManifestLine_Int(s.substr(start, length), what));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (out.size() != want) throw LineError{std::string(what) + " needs " + std::to_string(want) + " values"};
  return out;
}

}  // namespace

bool SpriteManifest::ParseSkeletonLine(const std::vector<std::string>& tokens, const std::string& folder,
                                       TextureManifest& textures, std::string* error) {
  // Errors in the line are thrown as LineError and become *error and false in the handler. The
  // sprite is appended as the last step, so a rejected line leaves m_sprites and m_frameImages in
  // step.
  try {
    std::vector<std::string> args;
    SpriteDesc s;
    // BuildSpriteChunk writes the skeleton block only for kind 2 in a versioned record, so both
    // values are needed.
    s.kind = 2;
    s.version = 3;
    s.maskKind = 3;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const size_t eq = tokens[i].find('=');
      if (eq == std::string::npos) {
        args.push_back(tokens[i]);
        continue;
      }
      const std::string key = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
      if (key == "origin") {
        const auto v = List(value, key.c_str(), 2);
        s.xorigin = static_cast<int32_t>(v[0]);
        s.yorigin = static_cast<int32_t>(v[1]);
      } else if (key == "speed") {
        s.speed = std::strtof(value.c_str(), nullptr);
      } else if (key == "speed-type") {
        s.speedType = static_cast<int32_t>(ManifestLine_Int(value, key.c_str()));
      } else {
        throw LineError{"unknown attribute " + key};
      }
    }
    if (args.size() != 2) throw LineError{"skeleton needs a name and a .json file"};
    s.name = args[0];
    const std::string jsonPath = (args[1].empty() || args[1][0] == '/' || folder.empty()) ? args[1] : folder + "/" + args[1];
    const size_t dot = jsonPath.rfind('.');
    const size_t slash = jsonPath.find_last_of("/\\");
    // Only a dot after the last slash starts an extension. "art/hero.json" gives the base
    // "art/hero" and the dir "art/"; "v1.2/hero" has its dot before the slash and stays whole.
    const std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? jsonPath : jsonPath.substr(0, dot);
    const std::string dir = slash == std::string::npos ? std::string() : jsonPath.substr(0, slash + 1);
    auto read = [](const std::string& path) {
      std::ifstream f(path, std::ios::binary);
      if (!f) throw LineError{"cannot read " + path};
      std::stringstream ss;
      ss << f.rdbuf();
      return ss.str();
    };
    SkeletonBlock block;
    block.json = read(jsonPath);
    block.atlas = read(base + ".atlas");
    sk::Atlas atlas;
    std::string why;
    // The atlas is parsed first because the skeleton reader takes it as an argument.
    if (!sk::Atlas_Parse(block.atlas.data(), block.atlas.size(), &atlas, &why)) throw LineError{base + ".atlas: " + why};
    auto data = sk::SkeletonData_ReadJson(block.json.data(), block.json.size(), atlas, &why);
    if (data == nullptr) throw LineError{jsonPath + ": " + why};
    std::vector<std::string> names;
    for (size_t i = 0; i < atlas.pages.size(); ++i) {
      const std::string imageName = s.name + "_page" + std::to_string(i);
      // Page names are taken relative to the folder of the .json file. The path is complete at
      // this point, so AddLine gets an empty folder and does not put one in front again.
      if (!textures.AddLine("image", {imageName, dir + atlas.pages[i].name}, {}, std::string(), &why)) throw LineError{why};
      names.push_back(imageName);
      // Filled in the same order as names, so page i of the block belongs to frame i of the
      // sprite.
      block.pages.emplace_back(atlas.pages[i].width, atlas.pages[i].height);
    }
    // The size comes from the skeleton, not from its atlas pages. It is at least 1, so that a
    // width of 0 gives a right edge of 0 and not -1.
    s.width = std::max(1, static_cast<int32_t>(data->width));
    s.height = std::max(1, static_cast<int32_t>(data->height));
    s.bboxRight = s.width - 1;
    s.bboxBottom = s.height - 1;
    s.skeleton = std::move(block);
    // Both lists are indexed by sprite and Finish walks them together, so a push to one needs a
    // push to the other.
    m_sprites.push_back(std::move(s));
    m_frameImages.push_back(std::move(names));
  } catch (const LineError& e) {
    if (error) *error = e.what;
    return false;
  }
  return true;
}

bool SpriteManifest::ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                               TextureManifest& textures, std::string* error) {
  if (!tokens.empty() && tokens[0] == "skeleton") return ParseSkeletonLine(tokens, folder, textures, error);
  if (!tokens.empty() && tokens[0] == "vector") {
    VectorManifestLine line;
    if (!VectorManifest_Parse(tokens, &line, error)) return false;
    SpriteDesc s;
    s.name = line.name;
    s.kind = line.kind;
    s.version = 3;
    s.xorigin = line.xorigin;
    s.yorigin = line.yorigin;
    s.maskKind = 0;
    std::array<int32_t, 4> box{};
    s.vector = VectorManifest_Bytes(line, &box);
    if (line.kind == 1) s.vectorFormat = static_cast<uint32_t>(line.version);
    // VectorManifest_Bytes fills the box as left, top, right, bottom. The right and bottom edges
    // also serve as the size: 0, 0, 64, 32 makes a sprite of 64 by 32.
    s.bboxLeft = box[0], s.bboxTop = box[1], s.bboxRight = box[2], s.bboxBottom = box[3];
    s.width = box[2], s.height = box[3];
    m_sprites.push_back(std::move(s));
    // A vector sprite has no images, but the empty list keeps later sprites lined up with their
    // names.
    m_frameImages.emplace_back();
    return true;
  }
  try {
    std::vector<std::string> args;
    std::map<std::string, std::string> attrs;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const size_t eq = tokens[i].find('=');
      if (eq == std::string::npos)
        args.push_back(tokens[i]);
      else
        attrs[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
    }
    if (args.empty()) throw LineError{"missing sprite name"};
    SpriteDesc s;
    s.name = args[0];
    std::string masks = "per-frame";
    bool haveBox = false;
    std::vector<int64_t> box;
    // The map keeps the last value of a repeated attribute, and the loop runs in key order, not in
    // the order of the line. The bbox values are therefore only stored here and combined with
    // bbox-mode after the loop.
    for (const auto& [key, value] : attrs) {
      const char* k = key.c_str();
      if (key == "absent") {
        s.present = ManifestLine_Int(value, k) == 0;
      } else if (key == "origin") {
        const auto v = List(value, k, 2);
        s.xorigin = static_cast<int32_t>(v[0]);
        s.yorigin = static_cast<int32_t>(v[1]);
      } else if (key == "bbox-mode") {
        s.bboxMode = static_cast<int32_t>(ManifestLine_Int(value, k));
      } else if (key == "bbox") {
        box = List(value, k, 4);
        haveBox = true;
      } else if (key == "mask") {
        if (value == "rectangle") s.maskKind = 0;
        else if (value == "precise") s.maskKind = 1;
        else if (value == "rotated") s.maskKind = 2;
        else throw LineError{"mask is rectangle, precise or rotated"};
      } else if (key == "masks") {
        if (value != "per-frame" && value != "shared" && value != "none")
          throw LineError{"masks is per-frame, shared or none"};
        masks = value;
      } else if (key == "version") {
        s.version = static_cast<int32_t>(ManifestLine_Int(value, k));
        if (s.version < 0 || s.version > 3) throw LineError{"version is 0 to 3"};
      } else if (key == "speed") {
        s.speed = std::strtof(value.c_str(), nullptr);
      } else if (key == "speed-type") {
        s.speedType = static_cast<int32_t>(ManifestLine_Int(value, k));
      } else if (key == "nine-slice") {
        const auto v = List(value, k, 10);
        std::array<int32_t, 10> n{};
        for (size_t i = 0; i < 10; ++i) n[i] = static_cast<int32_t>(v[i]);
        s.nineSlice = n;
        if (s.version < 3) s.version = 3;
      } else if (key == "transparent") {
        s.transparent = ManifestLine_Int(value, k) != 0;
      } else if (key == "smooth") {
        s.smooth = ManifestLine_Int(value, k) != 0;
      } else if (key == "preload") {
        s.preload = ManifestLine_Int(value, k) != 0;
      } else {
        throw LineError{"unknown attribute " + key};
      }
    }
    std::vector<RgbaImage> images;
    std::vector<std::string> names;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string path = (args[i].empty() || args[i][0] == '/' || folder.empty()) ? args[i] : folder + "/" + args[i];
      RgbaImage image;
      std::string why;
      if (!ReadPngFile(path, &image, &why)) throw LineError{why};
      // args[0] is the sprite name, so the first file, args[1], becomes NAME_0.
      const std::string imageName = s.name + "_" + std::to_string(i - 1);
      if (!textures.AddLine("image", {imageName, path}, {}, std::string(), &why)) throw LineError{why};
      // One size and one box serve all frames, and shared masks are merged byte by byte, so the
      // frames must be equally large.
      if (!images.empty() && (image.width != images[0].width || image.height != images[0].height))
        throw LineError{"frame " + args[i] + " differs in size from the first frame"};
      images.push_back(std::move(image));
      names.push_back(imageName);
    }
    if (!images.empty()) {
      s.width = images[0].width;
      s.height = images[0].height;
    }
    // Mode 2 takes the given box, mode 1 or an opaque sprite takes the whole frame, and otherwise
    // the pixels decide. A bbox given with another mode is parsed but not used.
    if (s.bboxMode == 2) {
      if (!haveBox) throw LineError{"bbox-mode 2 needs bbox=L,T,R,B"};
      s.bboxLeft = static_cast<int32_t>(box[0]);
      s.bboxTop = static_cast<int32_t>(box[1]);
      s.bboxRight = static_cast<int32_t>(box[2]);
      s.bboxBottom = static_cast<int32_t>(box[3]);
    } else if (s.bboxMode == 1 || !s.transparent) {
      s.bboxRight = s.width - 1;
      s.bboxBottom = s.height - 1;
    } else {
      // The box starts inside out so that the first visible pixel sets its edges. Visible pixels
      // at (3, 4) and (7, 5) give left 3, top 4, right 7, bottom 5, both ends inclusive. Pixels of
      // all frames go into the one box.
      int32_t l = s.width - 1, t = s.height - 1, r = 0, b = 0;
      bool any = false;
      for (const RgbaImage& im : images)
        for (int32_t y = 0; y < im.height; ++y)
          for (int32_t x = 0; x < im.width; ++x)
            if ((im.pixels[static_cast<size_t>(y) * im.width + x] >> 24) != 0) {
              any = true;
              l = std::min(l, x);
              t = std::min(t, y);
              r = std::max(r, x);
              b = std::max(b, y);
            }
      if (!any) l = t = r = b = 0;
      s.bboxLeft = l;
      s.bboxTop = t;
      s.bboxRight = r;
      s.bboxBottom = b;
    }
    // Masks are cut to the final box, so this has to come after the box is chosen.
    if (s.maskKind == 1 && masks != "none" && !images.empty()) {
      for (const RgbaImage& im : images) {
        std::vector<uint8_t> m = SpriteMaskOf(im, s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom);
        if (masks == "shared" && !s.masks.empty()) {
          // The first frame's mask was pushed whole and later ones are merged into it. The lengths
          // match because every mask is made over the same box.
          for (size_t i = 0; i < m.size(); ++i) s.masks[0][i] |= m[i];
        } else {
          s.masks.push_back(std::move(m));
        }
      }
    }
    m_sprites.push_back(std::move(s));
    m_frameImages.push_back(std::move(names));
  } catch (const LineError& e) {
    if (error) *error = e.what;
    return false;
  }
  return true;
}

bool SpriteManifest::Finish(GameDataWriter& writer, const TextureManifest& textures, std::string* error) {
  // Without sprites no SPRT chunk is added.
  if (m_sprites.empty()) return true;
  for (size_t i = 0; i < m_sprites.size(); ++i) {
    // Cleared so that a second call does not append the same frames again.
    m_sprites[i].frames.clear();
    for (const std::string& name : m_frameImages[i]) {
      // The names are those given to AddLine as image names; the index found here is what
      // BuildSpriteChunk turns into an offset.
      const int32_t entry = textures.EntryIndex(name);
      if (entry < 0) {
        if (error) *error = "sprite " + m_sprites[i].name + ": image " + name + " has no page entry";
        return false;
      }
      m_sprites[i].frames.push_back(entry);
    }
  }
  AddSprites(writer, m_sprites, PageEntryRefs{textures.TpagChunk(), textures.EntryCount()});
  return true;
}

}  // namespace zrpack
