/*
 * Reads PNG images, packs them onto square texture pages and writes the TPAG, TXTR, EMBI and TGIN
 * chunks that describe the pages and the place of each image on them. Manifest lines arrive one at
 * a time through TextureManifest::AddLine, which loads an image into the packer of the current
 * group. Finish then packs the groups, merges their pages and entries into one numbering and
 * passes them to AddTextureChunks. Entry order is what ties the parts together: the packer, the
 * name list and TPAG share it. EntryIndex finds names only after Finish has stored them.
 */
#include "tools/gamedata/TextureChunks.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zrpack {

// TPAG is built first because EMBI refers into it. The returned pointer, null when there are
// neither entries nor embedded images, is used later for sprite frames, after more chunks have
// been added, so the writer must keep its chunks at fixed addresses.
const ChunkBuffer* AddTextureChunks(GameDataWriter& w, const std::vector<TextureDesc>& textures,
                                    const std::vector<PageEntryDesc>& entries, const std::vector<EmbeddedDesc>& embedded) {
  ChunkBuffer* tpag = nullptr;
  std::vector<uint32_t> entryAt;
  // Embedded images alone are enough to create the chunk, so tpag is set whenever the EMBI part
  // runs.
  if (!entries.empty() || !embedded.empty()) {
    tpag = &w.AddChunk(Tag("TPAG"));
    std::vector<uint32_t> slots = tpag->ReserveList(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const PageEntryDesc& e = entries[i];
      entryAt.push_back(tpag->Size());
      tpag->PatchRef(slots[i], tpag->Here());
      // Eleven 16-bit values make 22 bytes, with no padding between entries. BuildSpriteChunk
      // computes entry places from that size, so a change to this list must be made there too.
      for (int16_t v : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY, e.targetWidth,
                        e.targetHeight, e.boundingWidth, e.boundingHeight, e.page})
        tpag->U16(static_cast<uint16_t>(v));
    }
  }
  if (!textures.empty()) {
    ChunkBuffer& txtr = w.AddChunk(Tag("TXTR"));
    std::vector<uint32_t> slots = txtr.ReserveList(textures.size());
    std::vector<uint32_t> dataSlots;
    for (size_t i = 0; i < textures.size(); ++i) {
      const TextureDesc& t = textures[i];
      txtr.PatchRef(slots[i], txtr.Here());
      txtr.U32(t.flags);
      txtr.U32(t.mipLevels);
      // Empty data marks a page kept in a file of its own. The record then gives the size of that
      // file, and the data slot is left unpatched below.
      txtr.U32(t.data.empty() ? t.externalSize : static_cast<uint32_t>(t.data.size()));
      // The cast to uint16_t comes first so that a negative 16-bit value is not sign-extended to
      // 32 bits.
      txtr.U32(static_cast<uint16_t>(t.width));
      txtr.U32(static_cast<uint16_t>(t.height));
      txtr.U32(t.indexInGroup);
      dataSlots.push_back(txtr.Reserve());
    }
    // The image data follows all the records, hence the second pass over the kept slots. Each slot
    // is patched after the alignment, so it points at the data and not at the padding.
    for (size_t i = 0; i < textures.size(); ++i) {
      if (textures[i].data.empty()) continue;
      txtr.Align(8);
      txtr.PatchRef(dataSlots[i], txtr.Here());
      txtr.Bytes(textures[i].data.data(), textures[i].data.size());
    }
  }
  if (!embedded.empty()) {
    ChunkBuffer& embi = w.AddChunk(Tag("EMBI"));
    embi.U32(1);
    embi.U32(static_cast<uint32_t>(embedded.size()));
    for (const EmbeddedDesc& e : embedded) {
      embi.Text(e.name);
      // An index outside the table is written as offset 0 and not treated as an error.
      if (e.entry < 0 || static_cast<size_t>(e.entry) >= entryAt.size())
        embi.U32(0);
      else
        embi.Ref(tpag->At(entryAt[e.entry]));
    }
  }
  return tpag;
}

// Works in two passes: the records with four empty slots each, then the lists those slots point
// to. An empty list still gets its offset and a count of 0.
void AddTextureGroups(GameDataWriter& w, const std::vector<TextureGroupDesc>& groups) {
  ChunkBuffer& c = w.AddChunk(Tag("TGIN"));
  c.U32(1);
  std::vector<uint32_t> slots = c.ReserveList(groups.size());
  std::vector<std::vector<uint32_t>> listSlots;
  for (size_t i = 0; i < groups.size(); ++i) {
    const TextureGroupDesc& g = groups[i];
    c.PatchRef(slots[i], c.Here());
    c.Text(g.name);
    c.Text(g.directory);
    c.Text(g.extension);
    c.U32(g.loadType);
    // The elements of a braced list are evaluated left to right, so the slots are reserved in the
    // order that lists[] uses below.
    listSlots.push_back({c.Reserve(), c.Reserve(), c.Reserve(), c.Reserve()});
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::vector<int32_t>* lists[4] = {&groups[i].pages, &groups[i].sprites, &groups[i].fonts, &groups[i].tilesets};
    for (int k = 0; k < 4; ++k) {
      c.PatchRef(listSlots[i][k], c.Here());
      c.U32(static_cast<uint32_t>(lists[k]->size()));
      for (int32_t v : *lists[k]) c.I32(v);
    }
  }
}

// ---------------------------------------------------------------- PNG files

bool ReadPngFile(const std::string& path, RgbaImage* out, std::string* error) {
  png_image image;
  // libpng expects the structure to be zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = "cannot read PNG " + path + ": " + image.message;
    return false;
  }
  // Palette, grey and opaque files are all converted to four bytes per pixel, R, G, B, A. One
  // pixel fills one uint32_t, with alpha in the top byte on a little-endian machine, which is what
  // the shifts by 24 rely on.
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  out->pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  // A row stride of 0 stands for rows without gaps, which matches the size of the vector.
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    if (error) *error = "cannot decode PNG " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Follows the same two steps as ReadPngFile over bytes in memory, but reports no reason for a
// failure.
bool DecodePng(const std::vector<uint8_t>& file, RgbaImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  out->pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

namespace {

png_image PngImageOf(const RgbaImage& img) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = PNG_FORMAT_RGBA;
  return image;
}

// size goes in as the capacity of the buffer and comes back as the number of bytes written, so the
// second resize cuts the vector down to the actual PNG.
bool WritePng(png_image* image, const RgbaImage& img, png_alloc_size_t size, std::vector<uint8_t>* out) {
  out->resize(size);
  if (!png_image_write_to_memory(image, out->data(), &size, 0, img.pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

}  // namespace

bool EncodePng(const RgbaImage& img, std::vector<uint8_t>* out) {
  png_image image = PngImageOf(img);
  // One pass into a buffer of the largest size the encoding can take (asking for
  // the exact size first would compress the whole image twice); only a picture
  // whose bound passes 256 MiB is measured first.
  const png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  // The bound lies a little above the raw pixel size. A page of 4096 by 4096 is 64 MiB raw and
  // takes the single pass; one of 8192 by 8192 is 256 MiB raw, so its bound is over the limit.
  if (size > (png_alloc_size_t{256} << 20)) return EncodePngMeasured(img, out);
  return WritePng(&image, img, size, out);
}

bool EncodePngMeasured(const RgbaImage& img, std::vector<uint8_t>* out) {
  png_image image = PngImageOf(img);
  png_alloc_size_t size = 0;
  // Without a buffer libpng only counts the bytes; WritePng then compresses again into a buffer of
  // that size.
  if (!png_image_write_get_memory_size(image, size, 0, img.pixels.data(), 0, nullptr)) return false;
  return WritePng(&image, img, size, out);
}

// ---------------------------------------------------------------- packing

bool TexturePacker::AddImage(const std::string& name, const RgbaImage& image, std::string* error) {
  Item item{name, image};
  // Left and top start at the far edges so that the first visible pixel pulls them in. Right and
  // bottom are exclusive: a single visible pixel at (3, 4) gives 3, 4, 4, 5.
  item.left = image.width;
  item.top = image.height;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if (image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) {
        item.left = std::min(item.left, x);
        item.top = std::min(item.top, y);
        item.right = std::max(item.right, x + 1);
        item.bottom = std::max(item.bottom, y + 1);
      }
  if (item.left >= item.right) item.left = item.top = 0, item.right = item.bottom = 1;  // fully clear: one pixel
  // The extra 1 is the gap Pack leaves after an image, so on a page of 16 the widest trimmed image
  // is 15 pixels. 32767 is the largest value the signed 16-bit entry fields hold.
  if (item.right - item.left + 1 > m_pageSize || item.bottom - item.top + 1 > m_pageSize || image.width > 32767 ||
      image.height > 32767) {
    if (error) *error = "image " + name + " does not fit on a texture page of " + std::to_string(m_pageSize);
    return false;
  }
  m_images.push_back(std::move(item));
  return true;
}

int32_t TexturePacker::EntryOf(const std::string& name) const {
  for (size_t i = 0; i < m_images.size(); ++i)
    if (m_images[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Fills rows from left to right and starts a new row, then a new page, when the next image does
// not fit. On a page of 16, pieces of 10x6, 8x5 and 4x3 go like this: the first lands at (0, 0),
// the second would end at 11 + 8 = 19 and so starts a row at (0, 7), and the third fits beside it
// at (9, 7).
bool TexturePacker::Pack(std::vector<TextureDesc>* textures, std::vector<PageEntryDesc>* entries,
                         std::vector<EmbeddedDesc>* embedded, std::string* error) const {
  // Tallest first onto shelves; each image keeps its own entry index.
  std::vector<size_t> order(m_images.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is stable, so images of equal height keep the order they were added in and the layout
  // is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return m_images[a].bottom - m_images[a].top > m_images[b].bottom - m_images[b].top;
  });
  std::vector<RgbaImage> pages;
  entries->assign(m_images.size(), PageEntryDesc{});
  int32_t x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    const Item& it = m_images[i];
    const int32_t w = it.right - it.left, h = it.bottom - it.top;
    if (pages.empty() || x + w > m_pageSize) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    // Only the last page is ever filled; free space on earlier pages is not tried again.
    if (pages.empty() || y + h > m_pageSize) {
      pages.push_back(RgbaImage{m_pageSize, m_pageSize, std::vector<uint32_t>(static_cast<size_t>(m_pageSize) * m_pageSize, 0)});
      x = y = shelf = 0;
    }
    RgbaImage& page = pages.back();
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(&page.pixels[static_cast<size_t>(y + row) * m_pageSize + x],
                  &it.image.pixels[static_cast<size_t>(it.top + row) * it.image.width + it.left], static_cast<size_t>(w) * 4);
    // Filed under the image's own index, not its place in the sorted order, because
    // TextureManifest::Finish pairs entry i with g.images[i].
    PageEntryDesc& e = (*entries)[i];
    e.sourceX = static_cast<int16_t>(x);
    e.sourceY = static_cast<int16_t>(y);
    e.sourceWidth = e.targetWidth = static_cast<int16_t>(w);
    e.sourceHeight = e.targetHeight = static_cast<int16_t>(h);
    // Only the trimmed piece is on the page. The target offset and the bounding size keep the
    // clear border that was cut off.
    e.targetX = static_cast<int16_t>(it.left);
    e.targetY = static_cast<int16_t>(it.top);
    e.boundingWidth = static_cast<int16_t>(it.image.width);
    e.boundingHeight = static_cast<int16_t>(it.image.height);
    e.page = static_cast<int16_t>(pages.size() - 1);
    // Leaves one clear pixel to the right of the piece and, through shelf, one below it.
    x += w + 1;
    shelf = std::max(shelf, h + 1);
  }
  textures->clear();
  for (const RgbaImage& page : pages) {
    TextureDesc t;
    t.width = t.height = static_cast<int16_t>(m_pageSize);
    t.indexInGroup = static_cast<uint32_t>(textures->size());
    if (!EncodePng(page, &t.data)) {
      if (error) *error = "cannot encode a texture page";
      return false;
    }
    textures->push_back(std::move(t));
  }
  embedded->clear();
  for (const std::string& name : m_embedded) {
    const int32_t entry = EntryOf(name);
    if (entry < 0) {
      if (error) *error = "embedded image " + name + " names no image";
      return false;
    }
    embedded->push_back(EmbeddedDesc{name, entry});
  }
  return true;
}

// ---------------------------------------------------------------- manifest lines

bool TextureManifest::Handles(const std::string& kind) const {
  return kind == "texture-page-size" || kind == "image" || kind == "embedded-image" || kind == "texture-group";
}

// An image line before any texture-group line lands in a group made here. It does not set
// m_namedGroups, so Finish writes no TGIN chunk on its account.
TextureManifest::Group& TextureManifest::Current() {
  if (m_groups.empty()) {
    m_groups.emplace_back();
    m_groups.back().desc.name = "Default";
    m_groups.back().packer.SetPageSize(m_pageSize);
  }
  return m_groups.back();
}

bool TextureManifest::AddLine(const std::string& kind, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& attrs, const std::string& folder,
                              std::string* error) {
  auto attr = [&](const char* key) -> std::optional<std::string> {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // Attributes are checked before the line is acted on; only texture-group lines accept any. error
  // must not be null, since it is written without a test.
  for (const auto& kv : attrs) {
    const bool known = kind == "texture-group" && (kv.first == "dir" || kv.first == "ext" || kv.first == "pages-out");
    if (!known) {
      *error = "unknown attribute " + kv.first;
      return false;
    }
  }
  if (kind == "texture-page-size") {
    const long size = args.empty() ? 0 : std::strtol(args[0].c_str(), nullptr, 0);
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 24 & 23 is 16
    // and is refused.
    if (size < 16 || size > 16384 || (size & (size - 1)) != 0) {
      *error = "texture-page-size must be a power of two from 16 to 16384";
      return false;
    }
    m_pageSize = static_cast<int32_t>(size);
    // Groups opened earlier get the new size as well, so the pages of all groups are equally
    // large.
    for (Group& g : m_groups) g.packer.SetPageSize(m_pageSize);
    return true;
  }
  if (kind == "texture-group") {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "dynamic")) {
      *error = "texture-group needs a name and may say dynamic";
      return false;
    }
    Group g;
    g.desc.name = args[0];
    g.desc.loadType = args.size() == 2 ? 1 : 0;
    g.desc.directory = attr("dir");
    g.desc.extension = attr("ext");
    if (g.desc.loadType == 1) {
      if (!g.desc.extension) g.desc.extension = ".png";
      const std::optional<std::string> out = attr("pages-out");
      if (!out) {
        *error = "dynamic texture-group " + args[0] + " needs pages-out=FOLDER for its page files";
        return false;
      }
      g.pagesOut = (out->empty() || (*out)[0] == '/' || folder.empty()) ? *out : folder + "/" + *out;
    }
    g.packer.SetPageSize(m_pageSize);
    m_groups.push_back(std::move(g));
    // From here on Finish writes TGIN and also keeps groups that have no images.
    m_namedGroups = true;
    return true;
  }
  if (kind == "image") {
    if (args.size() != 2) {
      *error = "image needs a name and a PNG file";
      return false;
    }
    const std::string path = (args[1].empty() || args[1][0] == '/' || folder.empty()) ? args[1] : folder + "/" + args[1];
    RgbaImage image;
    Group& g = Current();
    // The name is stored only after the packer has accepted the image, which keeps g.images in
    // step with the packer's entry indices.
    if (!ReadPngFile(path, &image, error) || !g.packer.AddImage(args[0], image, error)) return false;
    g.images.push_back(args[0]);
    return true;
  }
  // Whatever kind is left is taken as embedded-image, so callers should test the kind with Handles
  // first. The name is resolved in Finish and may come before its image line.
  if (args.size() != 1) {
    *error = "embedded-image needs a name";
    return false;
  }
  m_embedded.push_back(args[0]);
  return true;
}

bool TextureManifest::Finish(GameDataWriter& writer, std::string* error) {
  std::vector<TextureDesc> textures;
  std::vector<PageEntryDesc> entries;
  std::vector<std::string> entryNames;
  std::vector<TextureGroupDesc> groups;
  for (Group& g : m_groups) {
    if (g.images.empty() && !m_namedGroups) continue;
    std::vector<TextureDesc> pages;
    std::vector<PageEntryDesc> groupEntries;
    std::vector<EmbeddedDesc> unused;
    if (!g.images.empty() && !g.packer.Pack(&pages, &groupEntries, &unused, error)) return false;
    // Pages of all groups share one numbering, and this group's pages start after those already
    // collected.
    const int32_t base = static_cast<int32_t>(textures.size());
    TextureGroupDesc desc = g.desc;
    for (size_t i = 0; i < pages.size(); ++i) {
      TextureDesc& t = pages[i];
      // A page of a dynamic group goes to a file, and its size is noted before the data is
      // cleared; the empty data then tells AddTextureChunks to write externalSize.
      if (desc.loadType == 1) {
        // The page is a file of its own beside the data file.
        std::filesystem::path file = g.pagesOut;
        if (desc.directory && !desc.directory->empty()) file /= *desc.directory;
        std::filesystem::create_directories(file);
        file /= desc.name + "_" + std::to_string(i) + desc.extension.value_or("");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(t.data.data()), static_cast<std::streamsize>(t.data.size()));
        if (!out) {
          *error = "cannot write texture page " + file.string();
          return false;
        }
        t.externalSize = static_cast<uint32_t>(t.data.size());
        t.data.clear();
      }
      desc.pages.push_back(base + static_cast<int32_t>(i));
      textures.push_back(std::move(t));
    }
    for (size_t i = 0; i < groupEntries.size(); ++i) {
      // Pack numbers the pages of its group from 0. With 2 pages already collected, page 1 of this
      // group becomes page 3.
      groupEntries[i].page = static_cast<int16_t>(groupEntries[i].page + base);
      entries.push_back(groupEntries[i]);
      entryNames.push_back(g.images[i]);
    }
    groups.push_back(std::move(desc));
  }
  if (textures.empty() && m_embedded.empty()) return true;
  std::vector<EmbeddedDesc> embedded;
  // Embedded names are looked up over all groups, which is why the packers' own embedded lists are
  // not used here.
  for (const std::string& name : m_embedded) {
    int32_t entry = -1;
    for (size_t i = 0; i < entryNames.size(); ++i)
      if (entryNames[i] == name) entry = static_cast<int32_t>(i);
    if (entry < 0) {
      *error = "embedded image " + name + " names no image";
      return false;
    }
    embedded.push_back(EmbeddedDesc{name, entry});
  }
  // The chunk pointer and the names are kept for SpriteManifest::Finish, which therefore has to
  // run after this.
  m_tpag = AddTextureChunks(writer, textures, entries, embedded);
  m_entryNames = entryNames;
  if (m_namedGroups) AddTextureGroups(writer, groups);
  return true;
}

// A linear search where the first match wins; -1 means that no entry has the name.
int32_t TextureManifest::EntryIndex(const std::string& name) const {
  for (size_t i = 0; i < m_entryNames.size(); ++i)
    if (m_entryNames[i] == name) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace zrpack
