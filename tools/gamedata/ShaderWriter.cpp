// The "SHDR" chunk writer, the GLSL reflection that builds the stage blobs, and
// the manifest line.
#include "tools/gamedata/ShaderWriter.h"

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace zrpack {

namespace {

// Packs shader descriptions into a chunk, building each stage's blob from GLSL source when no
// ready-made one is given. BuildShaderBlob finds uniform blocks, samplers and vertex inputs with
// regular expressions, lays the block members out by std140 rules, and writes tables, names and
// source text behind a header of offsets. ShaderManifest_ParseLine reads the source files and runs
// the same builder once as a check, so unreadable GLSL is reported with its manifest line.
// BuildShaderChunk later builds the blobs again and links them to their records through reserved
// slots.
struct TypeInfo {
  const char* name;
  uint32_t baseType;  // 1 bool, 2 int, 3 float, 19 uint
  uint32_t columns, rows;
  uint32_t size, align;  // std140, one element
};

// A vector counts as one row with its components as columns. Size and alignment differ for the
// three-component types: a float declared after a vec3 lands at offset 12, inside the vec3's 16
// bytes. FindType returning null for a type not listed here makes the whole blob fail.
const TypeInfo kTypes[] = {
    {"float", 3, 1, 1, 4, 4},   {"vec2", 3, 2, 1, 8, 8},    {"vec3", 3, 3, 1, 12, 16},  {"vec4", 3, 4, 1, 16, 16},
    {"int", 2, 1, 1, 4, 4},     {"ivec2", 2, 2, 1, 8, 8},   {"ivec3", 2, 3, 1, 12, 16}, {"ivec4", 2, 4, 1, 16, 16},
    {"uint", 19, 1, 1, 4, 4},   {"uvec2", 19, 2, 1, 8, 8},  {"uvec3", 19, 3, 1, 12, 16}, {"uvec4", 19, 4, 1, 16, 16},
    {"bool", 1, 1, 1, 4, 4},    {"mat2", 3, 2, 2, 32, 16},  {"mat3", 3, 3, 3, 48, 16},  {"mat4", 3, 4, 4, 64, 16},
};

const TypeInfo* FindType(const std::string& name) {
  for (const TypeInfo& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

// Rounds up to a multiple of to, which must not be 0: 20 to 16 gives 32, while 16 stays 16.
uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

struct Variable {
  std::string name;
  uint32_t buffer, offset, size, baseType, columns, rows, elements;
};
struct Buffer {
  std::string name;
  uint32_t size;
};
struct Input {
  std::string semantic;
  uint32_t index;
};

// Removes /* */ comments; // comments stay (the input semantics live in them).
std::string StripBlockComments(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An unclosed comment drops the rest of the text. Otherwise i stops on the closing slash and
    // the loop's increment steps past it.
    if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 1;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string StripLineComments(const std::string& s) {
  std::string out;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) {
    const size_t c = line.find("//");
    out += (c == std::string::npos ? line : line.substr(0, c)) + "\n";
  }
  return out;
}

// The first match wins, so the order of the tests decides for a name that fits several. Returns
// false without touching semantic when nothing fits.
bool SemanticFromName(const std::string& name, std::string* semantic) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("position") != std::string::npos) *semantic = "POSITION";
  else if (lower.find("colour") != std::string::npos || lower.find("color") != std::string::npos) *semantic = "COLOR";
  else if (lower.find("normal") != std::string::npos) *semantic = "NORMAL";
  else if (lower.find("texcoord") != std::string::npos || lower.find("texturecoord") != std::string::npos ||
           lower.find("uv") != std::string::npos)
    *semantic = "TEXCOORD";
  else
    return false;
  return true;
}

// Appends the word's bytes as they lie in memory, so the blob follows the byte order of the
// machine running the tool.
void Put(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
void Patch(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

}  // namespace

// Returns false with a reason in error, which may be null, and leaves blob untouched in that case
// because it is first written after all parsing is done. Uniforms are collected from blocks, and
// outside them only the sampler2D kinds are picked up.
bool BuildShaderBlob(const std::string& glsl, bool vertexStage, std::vector<uint8_t>* blob, std::string* error) {
  const std::string text = StripBlockComments(glsl);
  // Two versions are kept: code, without any comments, for blocks and samplers, so that
  // commented-out declarations do not count, and text, with its line comments, for the vertex
  // inputs.
  const std::string code = StripLineComments(text);
  std::vector<Buffer> buffers;
  std::vector<Variable> variables;
  std::vector<std::string> samplers;
  std::vector<Input> inputs;

  static const std::regex kBlock(R"(uniform\s+(\w+)\s*\{([^}]*)\}\s*(\w*)\s*;)");
  static const std::regex kMember(R"(^\s*(?:highp\s+|mediump\s+|lowp\s+)?(\w+)\s+(\w+)\s*(?:\[\s*(\d+)\s*\])?\s*$)");
  for (std::sregex_iterator it(code.begin(), code.end(), kBlock), end; it != end; ++it) {
    const uint32_t index = static_cast<uint32_t>(buffers.size());
    std::string body = (*it)[2];
    uint32_t offset = 0;
    std::stringstream members(body);
    std::string decl;
    while (std::getline(members, decl, ';')) {
      // The piece after the last semicolon of a block is only white space and is no member.
      if (decl.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      std::smatch m;
      if (!std::regex_match(decl, m, kMember)) {
        if (error) *error = "cannot read the uniform block member \"" + decl + "\"";
        return false;
      }
      const TypeInfo* t = FindType(m[1]);
      if (t == nullptr) {
        if (error) *error = "unknown uniform type " + std::string(m[1]);
        return false;
      }
      const uint32_t count = m[3].matched ? static_cast<uint32_t>(std::stoul(m[3])) : 0;
      Variable v;
      v.name = m[2];
      v.buffer = index;
      v.baseType = t->baseType;
      v.columns = t->columns;
      v.rows = t->rows;
      v.elements = count;
      // An array element takes a multiple of 16 bytes, but the recorded size leaves out the
      // padding after the last one. For float a[3] the stride is 16, the size 16 * 2 + 4 = 36, and
      // the next member starts 48 bytes on.
      if (count > 0) {
        const uint32_t stride = RoundUp(t->size, 16);
        offset = RoundUp(offset, 16);
        v.offset = offset;
        v.size = stride * (count - 1) + t->size;
        offset += stride * count;
      } else {
        // A float at 0 leaves the offset at 4; a vec3 after it moves to 16 and ends at 28, and the
        // block size is finally rounded to 32.
        offset = RoundUp(offset, t->align);
        v.offset = offset;
        v.size = t->size;
        offset += t->size;
      }
      variables.push_back(v);
    }
    std::string name = (*it)[1];
    for (char& c : name)
      if (c == '_') c = '$';
    // Only "_Globals"-style names carry '$'; other block names stay as written.
    buffers.push_back({name == "$Globals" ? name : std::string((*it)[1]), RoundUp(offset, 16)});
  }
  static const std::regex kSampler(R"(uniform\s+(?:highp\s+|mediump\s+|lowp\s+)?sampler2D(?:MS)?\s+(\w+)\s*;)");
  for (std::sregex_iterator it(code.begin(), code.end(), kSampler), end; it != end; ++it) samplers.push_back((*it)[1]);
  // Only the vertex stage has its inputs listed. They are read line by line because the semantic
  // may stand in a comment at the end of the same line.
  if (vertexStage) {
    static const std::regex kInput(R"(^\s*(?:layout\s*\([^)]*\)\s*)?in\s+(\w+)\s+(\w+)\s*;\s*(?://\s*([A-Za-z]+)(\d*))?)");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, kInput)) continue;
      Input in{"", 0};
      // A comment such as "// TEXCOORD1" overrides the name: the letters become the semantic, in
      // capitals, and the digits the index, with 0 when there are none.
      if (m[3].matched) {
        in.semantic = m[3];
        for (char& c : in.semantic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (m[4].matched && !std::string(m[4]).empty()) in.index = static_cast<uint32_t>(std::stoul(m[4]));
      } else if (!SemanticFromName(m[2], &in.semantic)) {
        if (error) *error = "no semantic for the vertex input " + std::string(m[2]);
        return false;
      } else {
        const std::string name = m[2];
        // Without a comment the index comes from the digits ending the name: in_Colour1 gives
        // COLOR with index 1, in_Colour gives index 0.
        size_t d = name.size();
        while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
        if (d < name.size()) in.index = static_cast<uint32_t>(std::stoul(name.substr(d)));
      }
      inputs.push_back(in);
    }
  }

  // Header, the four tables (the fourth empty), the names, then the text.
  std::vector<uint8_t>& out = *blob;
  // Room for the 13 header words, filled in last when the offsets are known. Offsets count from
  // the start of the blob. One buffer, two variables, one sampler and two inputs give tables at
  // 52, 72, 136 and 148, with the names from 188.
  out.assign(52, 0);
  const uint32_t cbOff = static_cast<uint32_t>(out.size());
  // Each record begins with a zero word for its name's offset. Where that word lies is remembered
  // here and patched once the names are placed behind the tables.
  std::vector<std::pair<size_t, std::string>> names;
  for (size_t i = 0; i < buffers.size(); ++i) {
    names.push_back({out.size(), buffers[i].name});
    Put(out, 0);
    Put(out, static_cast<uint32_t>(i));
    Put(out, 0);
    Put(out, 0);
    Put(out, buffers[i].size);
  }
  const uint32_t varOff = static_cast<uint32_t>(out.size());
  for (const Variable& v : variables) {
    names.push_back({out.size(), v.name});
    for (uint32_t w : {0u, v.buffer, v.offset, v.size, v.baseType, v.columns, v.rows, v.elements}) Put(out, w);
  }
  const uint32_t samplerOff = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < samplers.size(); ++i) {
    names.push_back({out.size(), samplers[i]});
    Put(out, 0);
    Put(out, static_cast<uint32_t>(i));
    Put(out, 0);
  }
  const uint32_t inputOff = static_cast<uint32_t>(out.size());
  for (const Input& in : inputs) {
    names.push_back({out.size(), in.semantic});
    for (uint32_t w : {0u, in.index, 0u, 0u, 0u}) Put(out, w);
  }
  for (const auto& [at, name] : names) {
    Patch(out, at, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  while (out.size() % 4) out.push_back(0);
  const uint32_t textOff = static_cast<uint32_t>(out.size());
  // The source goes in unchanged, comments included, and is closed by a zero byte that the length
  // in the header does not count.
  out.insert(out.end(), glsl.begin(), glsl.end());
  out.push_back(0);
  const uint32_t header[13] = {0,
                               static_cast<uint32_t>(buffers.size()),
                               static_cast<uint32_t>(variables.size()),
                               static_cast<uint32_t>(samplers.size()),
                               0,
                               static_cast<uint32_t>(inputs.size()),
                               static_cast<uint32_t>(glsl.size()),
                               cbOff,
                               varOff,
                               samplerOff,
                               0,
                               inputOff,
                               textOff};
  for (int i = 0; i < 13; ++i) Patch(out, 4 * static_cast<size_t>(i), header[i]);
  return true;
}

// Absent shaders keep their slot, so later shaders keep their index. Throws WriterError naming the
// shader if its GLSL cannot be read.
void BuildShaderChunk(ChunkBuffer& out, const std::vector<ShaderDesc>& shaders) {
  std::vector<uint32_t> slots = out.ReserveList(shaders.size());
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderDesc& s = shaders[i];
    if (!s.present) continue;
    std::vector<uint8_t> blocks[2];
    bool has[2] = {false, false};
    for (int stage = 0; stage < 2; ++stage) {
      const auto& given = stage == 0 ? s.vertexBlock : s.pixelBlock;
      const std::string& glsl = stage == 0 ? s.vertexGlsl : s.pixelGlsl;
      // A ready-made block takes precedence over GLSL for the same stage. The has flag is kept
      // apart from the bytes so that a given block counts even if it is empty.
      if (given) {
        blocks[stage] = *given;
        has[stage] = true;
      } else if (!glsl.empty()) {
        std::string why;
        if (!BuildShaderBlob(glsl, stage == 0, &blocks[stage], &why))
          throw WriterError("shader " + s.name + ": " + why);
        has[stage] = true;
      }
    }
    out.Align(4);
    out.PatchRef(slots[i], out.Here());
    out.Text(s.name);
    // The top bit says that an extra version word follows the attributes, so kind keeps only 31
    // bits: kind 1 with a version is stored as 0x80000001.
    out.U32(static_cast<uint32_t>(s.kind & 0x7FFFFFFF) | (s.extraVersion ? 0x80000000u : 0u));
    uint32_t blockSlots[8];
    for (uint32_t& b : blockSlots) b = out.Reserve();
    out.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) out.Text(a);
    if (s.extraVersion) {
      out.U32(*s.extraVersion);
      if (*s.extraVersion >= 1) out.Zeros(32);
    }
    // The blobs follow the finished record because its fields must stay contiguous. Of the eight
    // slots only 6 (vertex) and 7 (pixel) are ever patched, and a stage without a blob leaves its
    // slot as reserved.
    for (int stage = 0; stage < 2; ++stage) {
      if (!has[stage]) continue;
      out.Align(4);
      out.PatchRef(blockSlots[6 + stage], out.Here());
      out.Bytes(blocks[stage].data(), blocks[stage].size());
    }
  }
}

void AddShaders(GameDataWriter& writer, const std::vector<ShaderDesc>& shaders) {
  BuildShaderChunk(writer.AddChunk(Tag("SHDR")), shaders);
}

bool ShaderManifest_IsLine(const std::string& kind) { return kind == "shader"; }

// Adds to shaders only when the whole line is good. Here error must not be null, as it is written
// without a check.
bool ShaderManifest_ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                              std::vector<ShaderDesc>* shaders, std::string* error) {
  if (tokens.size() < 2) {
    *error = "shader: a name is needed";
    return false;
  }
  ShaderDesc s;
  s.name = tokens[1];
  auto readFile = [&](const std::string& file, std::string* out) {
    // A relative path is taken from folder: "a.vsh" with folder "game" opens "game/a.vsh". An
    // absolute path, or an empty folder, leaves the name as it is.
    const std::string path = folder.empty() || file.front() == '/' ? file : folder + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "shader " + s.name + ": cannot read " + path;
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
  };
  for (size_t i = 2; i < tokens.size(); ++i) {
    // The split is at the first equals sign, so a value may contain more of them.
    const size_t eq = tokens[i].find('=');
    if (eq == std::string::npos) {
      *error = "shader: unexpected " + tokens[i];
      return false;
    }
    const std::string key = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
    if (key == "vertex") {
      if (!readFile(value, &s.vertexGlsl)) return false;
    } else if (key == "pixel") {
      if (!readFile(value, &s.pixelGlsl)) return false;
    } else if (key == "kind") {
      s.kind = std::atoi(value.c_str());
    } else if (key == "attributes") {
      std::stringstream list(value);
      std::string a;
      while (std::getline(list, a, ',')) s.attributes.push_back(a);
    } else {
      *error = "shader: unknown attribute " + key;
      return false;
    }
  }
  // The trial blob is thrown away; only success or the error text matters. A stage with no text,
  // including one read from an empty file, is not checked and later gets no blob.
  std::vector<uint8_t> check;
  for (int stage = 0; stage < 2; ++stage) {
    const std::string& glsl = stage == 0 ? s.vertexGlsl : s.pixelGlsl;
    if (!glsl.empty() && !BuildShaderBlob(glsl, stage == 0, &check, error)) {
      *error = "shader " + s.name + ": " + *error;
      return false;
    }
  }
  shaders->push_back(std::move(s));
  return true;
}

}  // namespace zrpack
