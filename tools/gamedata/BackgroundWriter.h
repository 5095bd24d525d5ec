// The game data writer's "BGND" chunk: backgrounds (tile sets) with their page
// entry, tile geometry, animation frames and collision sprite, and the manifest
// line that describes one for zrpack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct BackgroundDesc {
  bool present = true;  // false: offset 0 at this index
  std::string name = "bg";
  bool transparent = false, smooth = false, preload = false;
  // The page entry's eleven values (source x, y, w, h, target x, y, w, h,
  // bounding w, h, page), written beside the record; none: offset 0.
  std::optional<std::vector<int16_t>> pageEntry;
  int32_t version = 2;  // the tile set fields are written from version 2
  int32_t tileWidth = 16, tileHeight = 16;
  int32_t tileHSep = 0, tileVSep = 0;
  int32_t tileColumns = 1;
  int32_t frameCount = 1;
  int32_t tileCount = 1;
  int32_t collisionSprite = -1;
  int64_t frameLength = 0;  // microseconds
  // tileCount x frameCount tile indices; empty: tile t shows t at every frame.
  // Given explicitly, written as it is (tests of malformed data).
  std::vector<uint32_t> frames;
  std::optional<uint32_t> rawFrameWords;  // words actually written, when set
};

void BuildBackgroundChunk(ChunkBuffer& out, const std::vector<BackgroundDesc>& backgrounds);
void AddBackgrounds(GameDataWriter& writer, const std::vector<BackgroundDesc>& backgrounds);

// Manifest line:
//   background NAME [absent=1] [page-entry=SX,SY,SW,SH,TX,TY,TW,TH,BW,BH,PAGE]
//      [transparent=0|1] [smooth=0|1] [preload=0|1] [version=N] [tile=W,H] [separation=H,V]
//      [columns=N] [frames=N] [count=N] [collision=N] [frame-length=MICROSECONDS] [table=A,B,...]
bool BackgroundManifest_IsLine(const std::string& kind);
bool BackgroundManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<BackgroundDesc>* backgrounds,
                                  std::string* error);

}  // namespace zrpack
