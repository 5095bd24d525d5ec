// The game data writer's "SPRT" chunk: sprite records of every form (the plain
// record, versions 1 to 3 with sequence and nine-slice offsets), their frames as
// offsets of TPAG page entries and their stored collision masks; and the
// manifest line that makes a sprite from the game's own images for zrpack.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamedata/VectorWriter.h"

namespace zrpack {

struct SpriteDesc {
  bool present = true;  // false: offset 0 at this index
  std::string name = "spr";
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0, maskKind = 1;
  int32_t xorigin = 0, yorigin = 0;
  // 0: the plain record; 1 to 3: the versioned record.
  int32_t version = 3;
  // The plain record with 0 in the frame-count word and the count in the next.
  bool plainCountAfterZero = false;
  int32_t kind = 0;
  float speed = 30.0f;
  int32_t speedType = 0;
  // Words written at the sequence offset (version 2 on); none: offset 0.
  std::optional<std::vector<uint32_t>> sequence;
  // left, top, right, bottom, enabled, five tile modes (version 3 on); none: offset 0.
  std::optional<std::array<int32_t, 10>> nineSlice;
  std::vector<int32_t> frames;             // TPAG entry indices; -1: offset 0
  std::vector<std::vector<uint8_t>> masks; // each rows x row bytes of the box
  // Malformed data for tests: counts written instead of the real ones.
  std::optional<uint32_t> rawFrameCount, rawMaskCount;
  std::optional<uint32_t> rawFrameOffset;  // written for every frame instead of the entry's offset
  // Kind 2: the skeleton block after the page entries (the frames list the atlas pages).
  std::optional<SkeletonBlock> skeleton;
  // Kinds 1 and 3: the vector data after the entry list (VectorSWFBytes,
  // VectorSVGBytes); none: an empty animation (kind 1) or shape (kind 3). The
  // format word is the kind-1 data's version (8 when not given) or 1 for kind 3;
  // the entry list is written when it allows one (8 on for kind 1, 1 on for kind 3).
  std::optional<std::vector<uint8_t>> vector;
  std::optional<uint32_t> vectorFormat;
};

// Where page entry i of the TPAG chunk lies: 4 + 4 x count + 22 x i in it.
struct PageEntryRefs {
  const ChunkBuffer* tpag = nullptr;
  uint32_t count = 0;
};

void BuildSpriteChunk(ChunkBuffer& out, const std::vector<SpriteDesc>& sprites, const PageEntryRefs& refs);
void AddSprites(GameDataWriter& writer, const std::vector<SpriteDesc>& sprites, const PageEntryRefs& refs);

// The precise mask of an image over a box: a bit for every pixel whose alpha is not 0.
std::vector<uint8_t> SpriteMaskOf(const RgbaImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Manifest line:
//   sprite NAME FILE.png... [origin=X,Y] [bbox-mode=0|1|2] [bbox=L,T,R,B]
//      [mask=rectangle|precise|rotated] [masks=per-frame|shared|none] [version=0..3]
//      [speed=F] [speed-type=N] [nine-slice=L,T,R,B,ENABLED,M0,M1,M2,M3,M4]
//      [transparent=0|1] [smooth=0|1] [preload=0|1] [absent=1]
//   skeleton NAME FILE.json [origin=X,Y] [speed=F] [speed-type=N]
//   vector NAME kind=1|3 rect=L,T,R,B,RRGGBBAA... (VectorWriter.h)
// A skeleton sprite from the JSON file, the atlas of the same base name beside it
// and the atlas's page images (each packed as an image NAME_page<n>); both texts
// are checked with the skeleton runtime first.
// Each file is one frame: an image NAME_<n> packed onto the texture pages like
// the image line's. Size from the first frame; the automatic box (bbox-mode 0)
// covers every pixel whose alpha is not 0; precise masks are made from the frames.
class SpriteManifest {
 public:
  static bool IsLine(const std::string& kind) { return kind == "sprite" || kind == "skeleton" || kind == "vector"; }
  bool ParseLine(const std::vector<std::string>& tokens, const std::string& folder, TextureManifest& textures,
                 std::string* error);
  bool ParseSkeletonLine(const std::vector<std::string>& tokens, const std::string& folder, TextureManifest& textures,
                         std::string* error);
  // After the texture manifest's Finish: resolves the frames and adds the chunk.
  bool Finish(GameDataWriter& writer, const TextureManifest& textures, std::string* error);
  bool Empty() const { return m_sprites.empty(); }

 private:
  std::vector<SpriteDesc> m_sprites;
  std::vector<std::vector<std::string>> m_frameImages;
};

}  // namespace zrpack
