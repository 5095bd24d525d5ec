// Format table, colour packing, half floats and the small GLSL declaration reader.
#include <GL/glcorearb.h>

#include <cctype>
#include <cmath>

#include "drivers/gpu/gpu_internal.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// The S3TC formats come from an extension rather than core GL, so a core header may lack these
// names.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace gpu {
namespace detail {
namespace {

constexpr uint32_t SRV = kBindShaderResource, RT = kBindRenderTarget, DS = kBindDepthStencil, VB = kBindVertexBuffer;

// One row per format, found by linear search on the first field. For compressed formats the byte
// count is that of a 4x4 block, otherwise of one texel. Compressed rows leave glFormat and glType
// 0, since their uploads pass only glInternal. A glFormat of GL_DEPTH_STENCIL is what makes the
// back end's Pack and ReadTexture reorder depth words. An attribute size of 0 marks a row with no
// vertex layout; B8G8R8A8 gives GL_BGRA as its size, which GL accepts for normalized unsigned
// bytes and which swaps red and blue on fetch.
const FormatInfo kFormats[] = {
    // format, name, bytes, compressed, depth, support, glInternal, glFormat, glType, attrib size/type/norm/int
    {Format::R32G32B32A32Float, "R32G32B32A32_FLOAT", 16, false, false, SRV | RT | VB, GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, GL_FLOAT, false, false},
    {Format::R32G32B32A32Uint, "R32G32B32A32_UINT", 16, false, false, SRV | VB, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, GL_UNSIGNED_INT, false, true},
    {Format::R32G32B32Float, "R32G32B32_FLOAT", 12, false, false, SRV | VB, GL_RGB32F, GL_RGB, GL_FLOAT, 3, GL_FLOAT, false, false},
    {Format::R16G16B16A16Float, "R16G16B16A16_FLOAT", 8, false, false, SRV | RT | VB, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, GL_HALF_FLOAT, false, false},
    {Format::R32G32Float, "R32G32_FLOAT", 8, false, false, SRV | RT | VB, GL_RG32F, GL_RG, GL_FLOAT, 2, GL_FLOAT, false, false},
    {Format::R8G8B8A8Unorm, "R8G8B8A8_UNORM", 4, false, false, SRV | RT | VB, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false},
    {Format::R8G8B8A8Uint, "R8G8B8A8_UINT", 4, false, false, SRV | VB, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, false, true},
    {Format::R32Float, "R32_FLOAT", 4, false, false, SRV | RT | VB, GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false, false},
    {Format::R24G8Typeless, "R24G8_TYPELESS", 4, false, true, SRV | DS, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false},
    {Format::D24UnormS8Uint, "D24_UNORM_S8_UINT", 4, false, true, DS, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false},
    {Format::R24UnormX8Typeless, "R24_UNORM_X8_TYPELESS", 4, false, true, 0, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false},
    {Format::R8G8Unorm, "R8G8_UNORM", 2, false, false, SRV | RT | VB, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, GL_UNSIGNED_BYTE, true, false},
    {Format::R16Float, "R16_FLOAT", 2, false, false, SRV | RT | VB, GL_R16F, GL_RED, GL_HALF_FLOAT, 1, GL_HALF_FLOAT, false, false},
    {Format::R8Unorm, "R8_UNORM", 1, false, false, SRV | RT, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 0, false, false},
    {Format::BC1Unorm, "BC1_UNORM", 8, true, false, SRV, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 0, false, false},
    {Format::BC2Unorm, "BC2_UNORM", 16, true, false, SRV, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 0, false, false},
    {Format::BC3Unorm, "BC3_UNORM", 16, true, false, SRV, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 0, false, false},
    {Format::B8G8R8A8Unorm, "B8G8R8A8_UNORM", 4, false, false, SRV | RT | VB, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, true, false},
    {Format::BC7Unorm, "BC7_UNORM", 16, true, false, SRV, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 0, false, false},
    {Format::B4G4R4A4Unorm, "B4G4R4A4_UNORM", 2, false, false, SRV | RT, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0, 0, false, false},
};

// Clamps v to 0..1 and rounds to the nearest step of max: 0.5 with max 255 gives floor(128.0) =
// 128. Both range tests come before the cast because converting an out-of-range float to an
// unsigned integer is undefined.
uint32_t Unorm(float v, uint32_t max) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return max;
  return static_cast<uint32_t>(std::floor(v * float(max) + 0.5f));
}

// The cast matters where char is signed: std::isalpha and std::isalnum are undefined for negative
// values other than EOF.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// The pointer refers to the static table, so it stays valid and is not to be freed. Null means the
// format has no row, which the public helpers below turn into 0 or "UNKNOWN".
const FormatInfo* FindFormat(Format format) {
  for (const auto& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

// Halves the larger side, rounding down, until it reaches 1: 256 x 64 gives 9 levels, 5 x 3 gives
// 3 (5, 2, 1). A size of 0 x 0 still gives 1.
uint32_t MipCount(uint32_t width, uint32_t height) {
  uint32_t m = width > height ? width : height, n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Rounds to the nearest half, ties to the even mantissa. Values too large become infinity, and the
// sign is kept even for zero.
uint16_t FloatToHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000;
  // Moves the exponent from the float bias of 127 to the half bias of 15; 1.0f has 127 stored and
  // gets 15.
  int32_t exp = int32_t((x >> 23) & 0xff) - 127 + 15;
  uint32_t mant = x & 0x7fffff;
  // Has to come before the overflow test, which would turn a NaN into infinity. A NaN keeps its
  // sign but not its payload.
  if (((x >> 23) & 0xff) == 0xff) return uint16_t(sign | 0x7c00 | (mant ? 0x200 : 0));  // inf / NaN
  if (exp >= 31) return uint16_t(sign | 0x7c00);
  if (exp <= 0) {
    // Such values are below 2^-25, less than half the smallest half (2^-24), so they round to a
    // signed zero.
    if (exp < -10) return uint16_t(sign);
    // A subnormal half has no implicit leading 1, so the float's is made explicit and shifted down
    // with the rest. For 2^-15, exp is 0, the shift is 14 and 0x800000 becomes 0x200.
    mant |= 0x800000;
    uint32_t shift = uint32_t(14 - exp);
    uint32_t h = mant >> shift;
    uint32_t rem = mant & ((1u << shift) - 1), half = 1u << (shift - 1);
    if (rem > half || (rem == half && (h & 1))) ++h;
    return uint16_t(sign | h);
  }
  uint32_t h = sign | (uint32_t(exp) << 10) | (mant >> 13);
  uint32_t rem = mant & 0x1fff;
  // The increment may carry out of the mantissa into the exponent, which is the right result:
  // 65520 starts as 0x7bff, is a tie with an odd mantissa, and becomes 0x7c00, infinity. The
  // subnormal branch likewise carries from 0x3ff to 0x400, the smallest normal half.
  if (rem > 0x1000 || (rem == 0x1000 && (h & 1))) ++h;
  return uint16_t(h);
}

float HalfToFloat(uint16_t h) {
  uint32_t sign = uint32_t(h & 0x8000) << 16, exp = (h >> 10) & 0x1f, mant = h & 0x3ff, x;
  if (exp == 0) {
    if (mant == 0) {
      x = sign;
    } else {
      // Shifts the mantissa up until its leading 1 reaches bit 10, lowering the exponent for each
      // shift after the first. For h = 1 that takes ten shifts, e ends at 9 and the exponent field
      // is 103, which is 2^-24.
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while (!(mant & 0x400));
      x = sign | (uint32_t(127 - 15 - e) << 23) | ((mant & 0x3ff) << 13);
    }
  } else if (exp == 31) {
    x = sign | 0x7f800000 | (mant << 13);
  } else {
    x = sign | ((exp - 15 + 127) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &x, 4);
  return f;
}

// c is in RGBA order; out receives one texel in the format's memory order and needs room for its
// size, up to 16 bytes. For a format without a case the result is false and out is left untouched.
bool PackColor(Format format, const float c[4], uint8_t* out) {
  switch (format) {
    case Format::R32G32B32A32Float: std::memcpy(out, c, 16); return true;
    case Format::R32G32Float: std::memcpy(out, c, 8); return true;
    case Format::R32Float: std::memcpy(out, c, 4); return true;
    case Format::R16G16B16A16Float:
    case Format::R16Float: {
      int n = format == Format::R16Float ? 1 : 4;
      for (int i = 0; i < n; ++i) {
        uint16_t h = FloatToHalf(c[i]);
        std::memcpy(out + 2 * i, &h, 2);
      }
      return true;
    }
    case Format::R8G8B8A8Unorm:
      for (int i = 0; i < 4; ++i) out[i] = uint8_t(Unorm(c[i], 255));
      return true;
    case Format::B8G8R8A8Unorm:
      out[0] = uint8_t(Unorm(c[2], 255));
      out[1] = uint8_t(Unorm(c[1], 255));
      out[2] = uint8_t(Unorm(c[0], 255));
      out[3] = uint8_t(Unorm(c[3], 255));
      return true;
    case Format::R8G8Unorm:
      out[0] = uint8_t(Unorm(c[0], 255));
      out[1] = uint8_t(Unorm(c[1], 255));
      return true;
    case Format::R8Unorm: out[0] = uint8_t(Unorm(c[0], 255)); return true;
    case Format::B4G4R4A4Unorm: {
      // Blue goes in the lowest four bits and alpha in the highest, matching the GL_BGRA with
      // 4_4_4_4_REV upload in the table. Opaque red (1, 0, 0, 1) packs to 0xFF00.
      uint16_t v = uint16_t(Unorm(c[2], 15) | (Unorm(c[1], 15) << 4) | (Unorm(c[0], 15) << 8) | (Unorm(c[3], 15) << 12));
      std::memcpy(out, &v, 2);
      return true;
    }
    default: return false;
  }
}

std::string UpperSemantic(const std::string& s) {
  std::string u = s;
  for (char& ch : u) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

// The comparison is case-sensitive. SetupVertices passes a name that went through UpperSemantic,
// so the layout's elements must hold upper-case names to be found.
const LayoutElement* FindElement(const InputLayoutImpl* layout, const std::string& semantic, uint32_t index) {
  for (const auto& e : layout->elements)
    if (e.index == index && e.semantic == semantic) return &e;
  return nullptr;
}

// Names come back in source order. For the qualifier "out", "layout(location = 0) out vec4 a,
// b[2];" gives a and b.
std::vector<std::string> GlslGlobals(const std::string& src, const char* qualifier) {
  // Tokenises the text (comments and preprocessor lines skipped), keeps statements at
  // brace depth 0 and returns the declarator names of those that carry the qualifier.
  std::vector<std::string> names, tokens;
  int braces = 0;
  size_t i = 0, n = src.size();
  bool lineStart = true;
  // Ends the statement gathered in tokens: reads its names if keep is set, and clears the tokens
  // either way.
  auto endStatement = [&](bool keep) {
    if (keep) {
      int parens = 0;
      size_t q = tokens.size();
      for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k] == "(") ++parens;
        else if (tokens[k] == ")") --parens;
        else if (parens == 0 && tokens[k] == qualifier) {
          q = k;
          break;
        }
      }
      if (q < tokens.size()) {
        static const char* const kSkip[] = {"flat", "smooth", "noperspective", "centroid", "highp",
                                            "mediump", "lowp", "invariant", "precise"};
        size_t k = q + 1;
        while (k < tokens.size()) {
          bool skip = false;
          for (const char* s : kSkip) skip = skip || tokens[k] == s;
          if (!skip) break;
          ++k;
        }
        ++k;  // the type
        // One name is taken per declarator and a comma outside brackets asks for the next, so N in
        // "a[N], b" is not reported.
        bool expectName = true;
        int brackets = 0;
        for (; k < tokens.size(); ++k) {
          const std::string& t = tokens[k];
          if (t == "[") ++brackets;
          else if (t == "]") --brackets;
          else if (t == "," && brackets == 0) expectName = true;
          else if (expectName && IsIdentStart(t[0])) {
            names.push_back(t);
            expectName = false;
          }
        }
      }
    }
    tokens.clear();
  };
  while (i < n) {
    char c = src[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t e = src.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
      continue;
    }
    // A # opens a directive only as the first thing on its line besides blanks and comments. A
    // backslash before the line end carries the directive onto the next line.
    if (c == '#' && lineStart) {
      while (i < n && src[i] != '\n') {
        if (src[i] == '\\' && i + 1 < n && src[i + 1] == '\n') ++i;
        ++i;
      }
      continue;
    }
    lineStart = false;
    if (IsIdentStart(c)) {
      size_t s = i;
      while (i < n && IsIdent(src[i])) ++i;
      if (braces == 0) tokens.push_back(src.substr(s, i - s));
      continue;
    }
    // Takes a number whole, so that the letters in 0x1F or 2u do not become identifiers.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t s = i;
      while (i < n && (IsIdent(src[i]) || src[i] == '.')) ++i;
      if (braces == 0) tokens.push_back(src.substr(s, i - s));
      continue;
    }
    ++i;
    if (c == '{') {
      // What precedes a brace at depth 0 is a function or block header, not a plain declaration,
      // so it is discarded.
      if (braces == 0) endStatement(false);
      ++braces;
    } else if (c == '}') {
      // A stray closing brace is ignored; a negative depth would stop all later tokens from being
      // collected.
      if (braces > 0) --braces;
    } else if (braces == 0) {
      if (c == ';') endStatement(true);
      else tokens.push_back(std::string(1, c));
    }
  }
  return names;
}

}  // namespace detail

// Bytes of a texel, or of a 4x4 block when *blockCompressed is set to true. The flag pointer may
// be null; an unknown format gives 0 and false.
uint32_t FormatBytes(Format format, bool* blockCompressed) {
  const detail::FormatInfo* f = detail::FindFormat(format);
  if (blockCompressed) *blockCompressed = f && f->compressed;
  return f ? f->bytes : 0;
}

// The tight pitch, without row padding, which Pack compares with the caller's pitch to decide
// whether rows need repacking. Partial blocks count whole: a BC1 row 10 texels wide is 3 blocks x
// 8 = 24 bytes.
uint32_t FormatRowPitch(Format format, uint32_t width) {
  const detail::FormatInfo* f = detail::FindFormat(format);
  if (!f) return 0;
  return f->compressed ? ((width + 3) / 4) * f->bytes : width * f->bytes;
}

uint32_t FormatSurfaceSize(Format format, uint32_t width, uint32_t height) {
  const detail::FormatInfo* f = detail::FindFormat(format);
  if (!f) return 0;
  // Compressed surfaces are counted in rows of blocks: BC3 at 10 x 6 has a pitch of 48 and 2 rows,
  // so 96 bytes.
  uint32_t rows = f->compressed ? (height + 3) / 4 : height;
  return FormatRowPitch(format, width) * rows;
}

const char* FormatName(Format format) {
  const detail::FormatInfo* f = detail::FindFormat(format);
  return f ? f->name : "UNKNOWN";
}

const char* ResultName(HResult hr) {
  // Compared as unsigned because failure codes have the top bit set, and the labels are written as
  // unsigned constants.
  switch (static_cast<uint32_t>(hr)) {
    case 0: return "S_OK";
    case 1: return "S_FALSE";
    case 0x80004001u: return "E_NOTIMPL";
    case 0x80004003u: return "E_POINTER";
    case 0x80004005u: return "E_FAIL";
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    case 0x80070057u: return "E_INVALIDARG";
    case 0x887A0001u: return "DXGI_ERROR_INVALID_CALL";
    case 0x887A0002u: return "DXGI_ERROR_NOT_FOUND";
    case 0x887A0004u: return "DXGI_ERROR_UNSUPPORTED";
    case 0x887A0005u: return "DXGI_ERROR_DEVICE_REMOVED";
    case 0x887A0006u: return "DXGI_ERROR_DEVICE_HUNG";
    case 0x887A0007u: return "DXGI_ERROR_DEVICE_RESET";
    case 0x887A000Au: return "DXGI_ERROR_WAS_STILL_DRAWING";
    case 0x887A0022u: return "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE";
    case 0x087A0001u: return "DXGI_STATUS_OCCLUDED";
    default: return "UNKNOWN";
  }
}

}  // namespace gpu
