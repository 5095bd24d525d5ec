// Texture atlases of skeletons: the text that names the page images and the
// regions cut from them. The reader takes the text format of the export tool's
// 4.0 line (pages separated by blank lines, "key: value" lines; the older "xy",
// "size", "orig" and "offset" keys are accepted as well) and refuses malformed
// or hostile text with an error that names the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sk {

struct AtlasPage {
  std::string name;      // the image file, relative to the atlas
  int32_t width = 0, height = 0;
  bool pma = false;
  // What the host attached (a texture); set through Atlas_BindPages.
  int32_t texture = -1;
  void* rendererObject = nullptr;
};

struct AtlasRegion {
  std::string name;
  int32_t page = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;  // on the page (packed size, before rotation)
  float offsetX = 0, offsetY = 0;               // trimmed whitespace, left and bottom
  int32_t originalWidth = 0, originalHeight = 0;
  int32_t degrees = 0;                          // 0 or 90
  int32_t index = -1;
  float u = 0, v = 0, u2 = 0, v2 = 0;           // filled from the page size
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  const AtlasRegion* FindRegion(const std::string& name) const;
  // Recomputes every region's texture coordinates from its page's size (after the
  // host changed a page size).
  void UpdateUVs();
};

constexpr int32_t kAtlasMaxPages = 256;
constexpr int32_t kAtlasMaxRegions = 65536;
constexpr int32_t kAtlasMaxSize = 65536;

// False with *error ("atlas line N: ...") for text that is not an atlas.
bool Atlas_Parse(const char* text, size_t size, Atlas* out, std::string* error);

}  // namespace sk
