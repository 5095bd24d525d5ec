// The texture chunks of the game data: TXTR (texture pages: PNG images held in
// the file or named as external files), TPAG (page entries: a rectangle on a page
// with the trimming of its original image) and EMBI (named page entries), and the
// texture-page packer that trims images and packs them onto PNG pages.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct TextureDesc {
  uint32_t flags = 0;       // bit 0: scalable by the global texture scale
  uint32_t mipLevels = 0;
  std::vector<uint8_t> data;  // the image file; empty for an external file
  int16_t width = 0;
  int16_t height = 0;
  uint32_t indexInGroup = 0;
  uint32_t externalSize = 0;  // data size written for an external file
};

struct PageEntryDesc {
  int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
  int16_t boundingWidth = 0, boundingHeight = 0;
  int16_t page = 0;  // TXTR entry number
};

struct EmbeddedDesc {
  std::optional<std::string> name;
  int32_t entry = -1;  // TPAG entry index; -1 for none
};

struct TextureGroupDesc {
  std::string name;
  std::optional<std::string> directory;
  std::optional<std::string> extension;
  uint32_t loadType = 0;  // 0 default, 1 dynamic
  std::vector<int32_t> pages, sprites, fonts, tilesets;
};
// The TGIN chunk.
void AddTextureGroups(GameDataWriter& writer, const std::vector<TextureGroupDesc>& groups);

// Adds the three chunks (each only when it has entries or is asked for).
// Returns the TPAG chunk (null when none was added).
const ChunkBuffer* AddTextureChunks(GameDataWriter& writer, const std::vector<TextureDesc>& textures,
                                    const std::vector<PageEntryDesc>& entries, const std::vector<EmbeddedDesc>& embedded);

// 32-bit RGBA pixels (red first), top row first.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

bool ReadPngFile(const std::string& path, RgbaImage* out, std::string* error);
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>* out);
// The same bytes, the exact size asked for first and then written: two compression
// passes, which EncodePng takes only for a picture whose size bound passes 256 MiB.
bool EncodePngMeasured(const RgbaImage& image, std::vector<uint8_t>* out);
bool DecodePng(const std::vector<uint8_t>& file, RgbaImage* out);

// Trims the transparent border of each image, packs the trimmed rectangles onto
// square pages of a power-of-two size (with a one-pixel gap) and writes each page
// as a PNG texture.
class TexturePacker {
 public:
  void SetPageSize(int32_t size) { m_pageSize = size; }
  // False when the image cannot fit on a page.
  bool AddImage(const std::string& name, const RgbaImage& image, std::string* error);
  void MarkEmbedded(const std::string& name) { m_embedded.push_back(name); }
  bool Empty() const { return m_images.empty(); }
  // Packs; false (with the reason) for an embedded name that was never added.
  bool Pack(std::vector<TextureDesc>* textures, std::vector<PageEntryDesc>* entries,
            std::vector<EmbeddedDesc>* embedded, std::string* error) const;
  // The entry index of an image after Pack (images keep the order they were added).
  int32_t EntryOf(const std::string& name) const;

 private:
  struct Item {
    std::string name;
    RgbaImage image;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the opaque rectangle (right, bottom exclusive)
  };
  int32_t m_pageSize = 2048;
  std::vector<Item> m_images;
  std::vector<std::string> m_embedded;
};

// The manifest's texture lines (tools/gamedata/Manifest.h):
//   texture-page-size N      image NAME FILE.png      embedded-image NAME
//   texture-group NAME [dynamic] [dir=D] [ext=.png] [pages-out=FOLDER]
// Images belong to the last texture group named (before any, to "Default"); each
// group is packed onto pages of its own. The pages of a dynamic group are not in
// the data file: they are written as FOLDER/[D/]NAME_<n><ext>. File names are
// relative to `folder`.
class TextureManifest {
 public:
  bool Handles(const std::string& kind) const;
  bool AddLine(const std::string& kind, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& attrs, const std::string& folder, std::string* error);
  // Packs and adds the chunks when any image was named.
  bool Finish(GameDataWriter& writer, std::string* error);
  // After Finish: the TPAG entry index of a named image (-1 when none), the TPAG
  // chunk and its entry count (for records that point at entries).
  int32_t EntryIndex(const std::string& name) const;
  const ChunkBuffer* TpagChunk() const { return m_tpag; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(m_entryNames.size()); }

 private:
  struct Group {
    TextureGroupDesc desc;
    TexturePacker packer;
    std::vector<std::string> images;
    std::string pagesOut;  // dynamic groups: where their page files go
  };
  Group& Current();
  int32_t m_pageSize = 2048;
  bool m_namedGroups = false;
  std::vector<Group> m_groups;
  std::vector<std::string> m_embedded;
  std::vector<std::string> m_entryNames;
  const ChunkBuffer* m_tpag = nullptr;
};

}  // namespace zrpack
