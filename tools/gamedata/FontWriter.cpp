// The "FONT" chunk writer and the FreeType rasteriser (see FontWriter.h).
#include "tools/gamedata/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zrpack {

void BuildFontChunk(ChunkBuffer& out, const std::vector<FontDesc>& fonts, uint8_t version, const ChunkBuffer* tpag,
                    size_t entries) {
  std::vector<uint32_t> slots = out.ReserveList(fonts.size());
  const bool old = version <= 16;
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontDesc& f = fonts[i];
    if (!f.present) continue;
    out.Align(4);
    out.PatchRef(slots[i], out.Here());
    out.Text(f.name);
    out.Text(f.fontName);
    if (old)
      out.I32(static_cast<int32_t>(f.size));
    else
      out.F32(f.size);
    out.U32(f.bold ? 1 : 0);
    out.U32(f.italic ? 1 : 0);
    out.U32(f.rangeWord);
    out.U32(f.last);
    if (f.pageEntry >= 0 && tpag != nullptr && static_cast<size_t>(f.pageEntry) < entries)
      out.Ref(tpag->At(static_cast<uint32_t>(4 + 4 * entries + 22 * static_cast<size_t>(f.pageEntry))));
    else
      out.U32(0);
    out.F32(f.xScale);
    out.F32(f.yScale);
    if (!old) {
      out.I32(f.ascenderOffset);
      out.I32(f.ascender);
      out.I32(f.sdfSpread);
      out.I32(f.lineHeight);
    }
    const uint32_t count = f.rawGlyphCount ? *f.rawGlyphCount : static_cast<uint32_t>(f.glyphs.size());
    out.U32(count);
    std::vector<uint32_t> glyphSlots;
    // A raw count larger than the glyphs writes only the glyphs' slots (damaged data).
    for (size_t g = 0; g < std::min<size_t>(count, f.glyphs.size()); ++g) glyphSlots.push_back(out.Reserve());
    for (size_t g = 0; g < f.glyphs.size() && g < count; ++g) {
      const FontGlyphDesc& s = f.glyphs[g];
      out.PatchRef(glyphSlots[g], out.Here());
      out.U16(s.code);
      out.U16(s.x);
      out.U16(s.y);
      out.U16(s.width);
      out.U16(s.height);
      out.U16(static_cast<uint16_t>(s.shift));
      out.U16(static_cast<uint16_t>(s.offset));
      out.U16(static_cast<uint16_t>(s.yoffset));
      out.U16(static_cast<uint16_t>(s.rawKerningCount ? *s.rawKerningCount : static_cast<int16_t>(s.kerning.size())));
      for (const auto& [code, amount] : s.kerning) {
        out.U16(code);
        out.U16(static_cast<uint16_t>(amount));
      }
    }
  }
}

void AddFonts(GameDataWriter& writer, const std::vector<FontDesc>& fonts, size_t tpagEntries) {
  const ChunkBuffer* tpag = writer.FindChunk(Tag("TPAG"));
  BuildFontChunk(writer.AddChunk(Tag("FONT")), fonts, writer.Header().version, tpag, tpagEntries);
}

std::vector<uint32_t> FontCodesOf(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) cp = c & 7, extra = 3;
    else if (c >= 0xE0) cp = c & 15, extra = 2;
    else if (c >= 0xC0) cp = c & 31, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = cp << 6 | (static_cast<uint8_t>(s[i]) & 63);
    out.push_back(cp);
  }
  return out;
}

namespace {

std::string FtError(const char* what, FT_Error e, const std::string& path) {
  char text[256];
  std::snprintf(text, sizeof text, "FreeType error %d: %s (%s)", e, what, path.c_str());
  return text;
}

struct Rendered {
  FontGlyphDesc glyph;
  int32_t top = 0;  // rows of the image above the bitmap
  int32_t rows = 0, cols = 0;
  std::vector<uint8_t> alpha;  // cols x rows
};

}  // namespace

bool FontLacks(const std::string& path, int32_t faceIndex, const std::vector<uint32_t>& codes,
               std::vector<uint32_t>* missing, std::string* error) {
  missing->clear();
  FT_Library lib = nullptr;
  FT_Error e = FT_Init_FreeType(&lib);
  if (e != 0) {
    *error = FtError("cannot start", e, path);
    return false;
  }
  FT_Face face = nullptr;
  if ((e = FT_New_Face(lib, path.c_str(), faceIndex, &face)) != 0 ||
      (e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
    *error = FtError(face == nullptr ? "cannot open the font file" : "no Unicode character map", e, path);
    FT_Done_FreeType(lib);
    return false;
  }
  for (uint32_t c : codes)
    if (c != 32 && FT_Get_Char_Index(face, c) == 0) missing->push_back(c);
  FT_Done_FreeType(lib);
  return true;
}

bool RasteriseFont(const FontRasterOptions& o, FontDesc* font, RgbaImage* sheet, std::string* error) {
  FT_Library lib = nullptr;
  FT_Error e = FT_Init_FreeType(&lib);
  if (e != 0) {
    *error = FtError("cannot start", e, o.path);
    return false;
  }
  struct Done {
    FT_Library lib;
    ~Done() { FT_Done_FreeType(lib); }
  } done{lib};
  FT_Face face = nullptr;
  if ((e = FT_New_Face(lib, o.path.c_str(), o.faceIndex, &face)) != 0) {
    *error = FtError("cannot open the font file", e, o.path);
    return false;
  }
  if ((e = FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(o.size * o.widthShare * 64.0f),
                            static_cast<FT_F26Dot6>(o.size * 64.0f), 96, 96)) != 0) {
    *error = FtError("cannot set the size", e, o.path);
    return false;
  }
  if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
    *error = FtError("no Unicode character map", e, o.path);
    return false;
  }
  if (o.sdfSpread > 0) {
    FT_Int spread = o.sdfSpread;
    if ((e = FT_Property_Set(lib, "sdf", "spread", &spread)) != 0) {
      *error = FtError("cannot set the distance-field spread", e, o.path);
      return false;
    }
  }
  std::vector<uint32_t> codes;
  for (uint32_t c : o.codes)
    if (c < 0x10000) codes.push_back(c);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  // The line: the face's own height, or the one asked for with its top and foot
  // trimmed in proportion (26.6 fixed point).
  FT_Pos asc = face->size->metrics.ascender;
  FT_Pos lineHeight = face->size->metrics.height;
  if (o.lineEms > 0) {
    const FT_Pos wanted = static_cast<FT_Pos>(std::lround(o.lineEms * o.size * 96.0f / 72.0f * 64.0f));
    const FT_Pos whole = face->size->metrics.ascender - face->size->metrics.descender;
    if (whole > 0) asc -= (lineHeight - wanted) * face->size->metrics.ascender / whole;
    lineHeight = wanted;
  }
  std::vector<Rendered> out;
  for (uint32_t c : codes) {
    const FT_UInt gi = FT_Get_Char_Index(face, c);
    if (gi == 0 && c != 32) continue;  // not in the font: the fallback stands in
    if ((e = FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT)) != 0) {
      *error = FtError("cannot load a glyph", e, o.path);
      return false;
    }
    FT_Render_Mode mode = o.sdfSpread > 0 ? FT_RENDER_MODE_SDF : (o.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
      if ((e = FT_Render_Glyph(face->glyph, mode)) != 0) {
        *error = FtError("cannot render a glyph", e, o.path);
        return false;
      }
    }
    Rendered r;
    const FT_Bitmap& bm = face->glyph->bitmap;
    r.glyph.code = static_cast<uint16_t>(c);
    r.glyph.shift = static_cast<int16_t>((face->glyph->advance.x + 63) >> 6);
    r.glyph.offset = static_cast<int16_t>((face->glyph->metrics.horiBearingX + 63) >> 6);
    if (bm.width > 0 && bm.rows > 0 && face->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
      r.cols = static_cast<int32_t>(bm.width);
      r.rows = static_cast<int32_t>(bm.rows);
      // The image's top from the bitmap: distance fields are larger than the outline by the spread.
      r.top = static_cast<int32_t>((asc + 63) >> 6) - face->glyph->bitmap_top + (o.sdfSpread > 0 ? o.sdfSpread : 0);
      r.alpha.resize(static_cast<size_t>(r.cols) * r.rows);
      for (int32_t y = 0; y < r.rows; ++y) {
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int32_t x = 0; x < r.cols; ++x)
          r.alpha[size_t(y) * r.cols + x] =
              bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0) : src[x];
      }
      if (r.top < 0) {
        r.glyph.yoffset = static_cast<int16_t>(r.top);
        r.top = 0;
      }
      r.glyph.width = static_cast<uint16_t>(r.cols);
      r.glyph.height = static_cast<uint16_t>(r.rows + r.top);
    }
    out.push_back(std::move(r));
  }
  // Kerning among the rasterised characters.
  if (FT_HAS_KERNING(face)) {
    for (Rendered& r : out) {
      const FT_UInt right = FT_Get_Char_Index(face, r.glyph.code);
      for (const Rendered& p : out) {
        FT_Vector k{};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p.glyph.code), right, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
          r.glyph.kerning.emplace_back(p.glyph.code, static_cast<int16_t>((k.x + 63) >> 6));
      }
    }
  }
  // Shelf packing with a two-pixel gap (glyph quads sample one pixel around each image).
  const int32_t W = o.sheetWidth;
  int32_t x = 2, y = 2, shelf = 0;
  for (Rendered& r : out) {
    const int32_t w = r.glyph.width, h = r.glyph.height;
    if (w == 0 || h == 0) continue;
    if (w + 4 > W) {
      *error = "glyph wider than the sheet";
      return false;
    }
    if (x + w + 2 > W) {
      x = 2;
      y += shelf + 3;
      shelf = 0;
    }
    r.glyph.x = static_cast<uint16_t>(x);
    r.glyph.y = static_cast<uint16_t>(y);
    x += w + 3;
    shelf = std::max(shelf, h);
  }
  // As tall as the glyphs need: the sheet goes onto a texture page, which has its
  // own size, so rounding it up would only make the page packer's work harder.
  const int32_t H = y + shelf + 2;
  sheet->width = W;
  sheet->height = H;
  sheet->pixels.assign(static_cast<size_t>(W) * H, 0x00FFFFFFu);
  for (const Rendered& r : out) {
    for (int32_t yy = 0; yy < r.rows; ++yy)
      for (int32_t xx = 0; xx < r.cols; ++xx)
        sheet->pixels[size_t(r.glyph.y + r.top + yy) * W + r.glyph.x + xx] =
            uint32_t{r.alpha[size_t(yy) * r.cols + xx]} << 24 | 0x00FFFFFFu;
  }
  font->glyphs.clear();
  for (Rendered& r : out) font->glyphs.push_back(r.glyph);
  font->size = o.size;
  font->lineHeight = static_cast<int32_t>((lineHeight + 63) >> 6);
  font->ascender = static_cast<int32_t>((asc + 63) >> 6);
  font->sdfSpread = o.sdfSpread;
  font->fontName = face->family_name ? face->family_name : "";
  if (!codes.empty()) {
    font->rangeWord = (codes.front() & 0xFFFF) | 1u << 16 | (o.antialias ? 2u : 1u) << 24;
    font->last = codes.back();
  }
  FT_Done_Face(face);
  return true;
}

bool FontManifest::ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                             TextureManifest& textures, std::string* error) {
  if (tokens.size() < 2) {
    *error = "font needs a name";
    return false;
  }
  std::map<std::string, std::string> attrs;
  for (size_t i = 2; i < tokens.size(); ++i) {
    const size_t eq = tokens[i].find('=');
    if (eq == std::string::npos) {
      *error = "font: unexpected " + tokens[i];
      return false;
    }
    attrs[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
  }
  auto num = [&](const char* key, double def) {
    auto it = attrs.find(key);
    return it == attrs.end() ? def : std::strtod(it->second.c_str(), nullptr);
  };
  for (const auto& kv : attrs) {
    static const char* const kKnown[] = {"file", "size", "chars", "codes", "sheet-width", "first", "last",
                                         "sdf", "face", "mono", "bold", "italic", "line", "width"};
    bool known = false;
    for (const char* k : kKnown) known |= kv.first == k;
    if (!known) {
      *error = "font: unknown attribute " + kv.first;
      return false;
    }
  }
  if (attrs.count("file") == 0) {
    *error = "font needs file=";
    return false;
  }
  FontRasterOptions o;
  const std::string& file = attrs["file"];
  o.path = (folder.empty() || file.empty() || file[0] == '/') ? file : folder + "/" + file;
  o.size = static_cast<float>(num("size", 12));
  o.faceIndex = static_cast<int32_t>(num("face", 0));
  o.sdfSpread = static_cast<int32_t>(num("sdf", 0));
  o.antialias = num("mono", 0) == 0;
  o.sheetWidth = std::clamp(static_cast<int32_t>(num("sheet-width", 512)), 64, 4096);
  o.lineEms = static_cast<float>(num("line", 0));
  if (attrs.count("line") && !(o.lineEms >= 0.5f && o.lineEms <= 4.0f)) {
    *error = "font: line=" + attrs["line"] + " is no line height (0.5 to 4 ems)";
    return false;
  }
  o.widthShare = static_cast<float>(num("width", 1));
  if (attrs.count("width") && !(o.widthShare >= 0.25f && o.widthShare <= 4.0f)) {
    *error = "font: width=" + attrs["width"] + " is no width share (0.25 to 4)";
    return false;
  }
  if (attrs.count("chars") || attrs.count("codes")) {
    if (attrs.count("chars")) o.codes = FontCodesOf(attrs["chars"]);
    // codes=A,B-C,...: code points (decimal) and ranges, for characters a
    // manifest line cannot hold (the double quote, blanks).
    std::stringstream list(attrs.count("codes") ? attrs["codes"] : "");
    std::string item;
    while (std::getline(list, item, ',')) {
      char* end = nullptr;
      const unsigned long a = std::strtoul(item.c_str(), &end, 10);
      unsigned long b = a;
      if (*end == '-') b = std::strtoul(end + 1, &end, 10);
      if (item.empty() || *end != '\0' || b < a || b > 0x10FFFF) {
        *error = "font: bad codes entry " + item;
        return false;
      }
      for (unsigned long c = a; c <= b; ++c)
        if (std::find(o.codes.begin(), o.codes.end(), static_cast<uint32_t>(c)) == o.codes.end())
          o.codes.push_back(static_cast<uint32_t>(c));
    }
  } else {
    for (uint32_t c = static_cast<uint32_t>(num("first", 32)); c <= static_cast<uint32_t>(num("last", 127)); ++c)
      o.codes.push_back(c);
  }
  FontDesc f;
  f.name = tokens[1];
  f.bold = num("bold", 0) != 0;
  f.italic = num("italic", 0) != 0;
  RgbaImage sheet;
  if (!RasteriseFont(o, &f, &sheet, error)) return false;
  // Corner pixels of alpha 1 keep the packer from trimming the sheet, so glyph
  // places stay relative to the page entry (glyph quads never sample them).
  sheet.pixels.front() = 0x01FFFFFFu;
  sheet.pixels.back() = 0x01FFFFFFu;
  std::vector<uint8_t> png;
  if (!EncodePng(sheet, &png)) {
    *error = "font: cannot encode the glyph sheet";
    return false;
  }
  const std::string sheetName = "__font_sheet_" + f.name;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zrpack_font_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
                             std::to_string(m_fonts.size()) + ".png")).string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const bool added = textures.AddLine("image", {sheetName, path}, {}, "", error);
  std::filesystem::remove(path);
  if (!added) return false;
  m_fonts.push_back(f);
  m_sheetNames.push_back(sheetName);
  return true;
}

bool FontManifest::Finish(GameDataWriter& writer, const TextureManifest& textures, std::string* error) {
  if (m_fonts.empty()) return true;
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    m_fonts[i].pageEntry = textures.EntryIndex(m_sheetNames[i]);
    if (m_fonts[i].pageEntry < 0) {
      *error = "font " + m_fonts[i].name + ": its glyph sheet was not packed";
      return false;
    }
  }
  BuildFontChunk(writer.AddChunk(Tag("FONT")), m_fonts, writer.Header().version, textures.TpagChunk(),
                 textures.EntryCount());
  return true;
}

}  // namespace zrpack
