// The atlas text reader (see Atlas.h).
#include "libs/skeleton/Atlas.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sk {

// Turns atlas text into pages and regions, then derives texture coordinates from the page sizes.
// Parsing clears the output first and pulls trimmed lines one at a time through a small reader
// that counts them for error messages. A blank line closes the current page, a line without a
// colon names a page or a region, and a keyed line fills the one named last. Size and placement
// checks wait until all the text is read, and the coordinates are computed after they pass. A
// failed parse can leave the output partly filled.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  // The scan runs in file order, so the first of several regions with the same name is returned.
  // The pointer goes into the regions vector and dies when that vector reallocates.
  for (const AtlasRegion& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

void Atlas::UpdateUVs() {
  for (AtlasRegion& r : regions) {
    const AtlasPage& p = pages[static_cast<size_t>(r.page)];
    // A page without a positive size divides by 1, which leaves the coordinates in pixels instead
    // of dividing by zero.
    const float w = p.width > 0 ? static_cast<float>(p.width) : 1.0f;
    const float h = p.height > 0 ? static_cast<float>(p.height) : 1.0f;
    r.u = r.x / w;
    r.v = r.y / h;
    // A region turned by 90 degrees covers height x width pixels on the page. On a 256 x 128 page,
    // x 64, y 32, width 32 and height 16 give u 0.25, v 0.25, u2 (64 + 16) / 256 = 0.3125 and v2
    // (32 + 32) / 128 = 0.5.
    if (r.degrees == 90) {
      r.u2 = (r.x + r.height) / w;
      r.v2 = (r.y + r.width) / h;
    } else {
      r.u2 = (r.x + r.width) / w;
      r.v2 = (r.y + r.height) / h;
    }
  }
}

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Reader {
  std::string_view text;
  size_t at = 0;
  int line = 0;
  std::string* error;

  // The view handed out points into the parsed text, so nothing is copied. A final newline does
  // not produce an extra empty line, because `at` has then reached the end.
  bool Next(std::string_view* out) {
    if (at >= text.size()) return false;
    const size_t nl = text.find('\n', at);
    const size_t stop = nl == std::string_view::npos ? text.size() : nl;
    *out = Trim(text.substr(at, stop - at));
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line;
    return true;
  }
  // Returns false in every case, so that callers can write `return r.Fail(...)`.
  bool Fail(const char* what) {
    if (error != nullptr) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "atlas line %d: %s", line, what);
      *error = buf;
    }
    return false;
  }
};

// "a, b, c" into up to four integers; false unless exactly `want` of them.
bool Ints(std::string_view value, int want, int32_t* out) {
  int n = 0;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view part = Trim(value.substr(0, comma));
    // Eleven characters hold the longest int32, sign included, so the copy and its zero byte fit
    // the 16-byte buffer.
    if (n >= want || part.empty() || part.size() > 11) return false;
    char buf[16];
    part.copy(buf, part.size());
    buf[part.size()] = 0;
    char* stop = nullptr;
    const long v = std::strtol(buf, &stop, 10);
    // A non-zero *stop means that characters were left over, as in "12px". The range limit also
    // keeps later sums such as x + width far from overflowing int32.
    if (*stop != 0 || v < -kAtlasMaxSize || v > kAtlasMaxSize) return false;
    out[n++] = static_cast<int32_t>(v);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return n == want;
}

bool SplitKey(std::string_view line, std::string_view* key, std::string_view* value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  *key = Trim(line.substr(0, colon));
  *value = Trim(line.substr(colon + 1));
  return true;
}

}  // namespace

bool Atlas_Parse(const char* text, size_t size, Atlas* out, std::string* error) {
  *out = Atlas();
  Reader r{std::string_view(text, size), 0, 0, error};
  if (size > (16u << 20)) return r.Fail("text too large");
  // Ints hands zero-terminated copies to strtol, where an embedded zero would end a number early
  // and pass as its proper end.
  if (std::string_view(text, size).find('\0') != std::string_view::npos) return r.Fail("zero byte in the text");
  std::string_view line;
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  // Set when the page key loop has read a line that it can't use. The outer loop then handles that
  // line again instead of reading the next one.
  bool pendingLine = false;
  while (pendingLine || r.Next(&line)) {
    pendingLine = false;
    if (line.empty()) {
      page = nullptr;
      region = nullptr;
      continue;
    }
    std::string_view key, value;
    const bool keyed = SplitKey(line, &key, &value);
    if (page == nullptr) {
      // A page starts with its image name; its keys follow.
      if (keyed) return r.Fail("page name expected");
      if (static_cast<int32_t>(out->pages.size()) >= kAtlasMaxPages) return r.Fail("too many pages");
      out->pages.emplace_back();
      // The pointer stays valid while the page is open, since another page is added only after a
      // blank line has reset it to null.
      page = &out->pages.back();
      page->name = std::string(line);
      region = nullptr;
      while (r.Next(&line)) {
        // The first line without a colon ends the page's keys. It is normally the first region's
        // name and goes back to the outer loop.
        if (line.empty() || !SplitKey(line, &key, &value)) {
          pendingLine = true;
          break;
        }
        if (key == "size") {
          int32_t v[2];
          if (!Ints(value, 2, v) || v[0] <= 0 || v[1] <= 0) return r.Fail("bad page size");
          page->width = v[0];
          page->height = v[1];
        } else if (key == "pma") {
          page->pma = value == "true";
        } else if (key == "format" || key == "filter" || key == "repeat") {
          // Sampling choices of the exporter; the runner samples as the game says.
        } else {
          return r.Fail("unknown page key");
        }
      }
      continue;
    }
    if (!keyed) {
      if (static_cast<int32_t>(out->regions.size()) >= kAtlasMaxRegions) return r.Fail("too many regions");
      out->regions.emplace_back();
      region = &out->regions.back();
      region->name = std::string(line);
      region->page = static_cast<int32_t>(out->pages.size()) - 1;
      continue;
    }
    if (region == nullptr) return r.Fail("region name expected");
    int32_t v[4];
    if (key == "bounds") {
      if (!Ints(value, 4, v) || v[2] < 0 || v[3] < 0) return r.Fail("bad bounds");
      region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
      // The untrimmed size defaults to the packed size, unless "offsets" or "orig" has already
      // given a non-zero width. Those keys overwrite it when they come later, so either order
      // works.
      if (region->originalWidth == 0) region->originalWidth = v[2], region->originalHeight = v[3];
    } else if (key == "xy") {
      if (!Ints(value, 2, v)) return r.Fail("bad xy");
      region->x = v[0], region->y = v[1];
    } else if (key == "size") {
      if (!Ints(value, 2, v) || v[0] < 0 || v[1] < 0) return r.Fail("bad size");
      region->width = v[0], region->height = v[1];
      if (region->originalWidth == 0) region->originalWidth = v[0], region->originalHeight = v[1];
    } else if (key == "offsets") {
      if (!Ints(value, 4, v) || v[2] < 0 || v[3] < 0) return r.Fail("bad offsets");
      region->offsetX = static_cast<float>(v[0]), region->offsetY = static_cast<float>(v[1]);
      region->originalWidth = v[2], region->originalHeight = v[3];
    } else if (key == "orig") {
      if (!Ints(value, 2, v) || v[0] < 0 || v[1] < 0) return r.Fail("bad orig");
      region->originalWidth = v[0], region->originalHeight = v[1];
    } else if (key == "offset") {
      if (!Ints(value, 2, v)) return r.Fail("bad offset");
      region->offsetX = static_cast<float>(v[0]), region->offsetY = static_cast<float>(v[1]);
    } else if (key == "rotate") {
      if (value == "true" || value == "90") region->degrees = 90;
      else if (value == "false" || value == "0") region->degrees = 0;
      else return r.Fail("only rotations of 0 and 90 degrees are supported");
    } else if (key == "index") {
      if (!Ints(value, 1, v)) return r.Fail("bad index");
      region->index = v[0];
    } else {
      return r.Fail("unknown region key");
    }
  }
  for (const AtlasPage& p : out->pages) {
    if (p.width <= 0 || p.height <= 0) {
      r.line = 0;
      return r.Fail("a page has no size");
    }
  }
  for (const AtlasRegion& reg : out->regions) {
    const AtlasPage& p = out->pages[static_cast<size_t>(reg.page)];
    // The page area is tested with the sides swapped for a turned region, matching UpdateUVs. A
    // region of 32 x 16 turned by 90 degrees needs 16 pixels across and 32 down.
    const int32_t w = reg.degrees == 90 ? reg.height : reg.width;
    const int32_t h = reg.degrees == 90 ? reg.width : reg.height;
    if (reg.x < 0 || reg.y < 0 || reg.x + w > p.width || reg.y + h > p.height) {
      if (error != nullptr) *error = "atlas region '" + reg.name + "' lies outside its page";
      return false;
    }
  }
  out->UpdateUVs();
  return true;
}

}  // namespace sk
