// The game data writer (tools): builds a byte-exact game data file ("data.win")
// in the runner's layout: the container, the header chunk "GEN8" for any
// data version, and the chunks STRG, CODE, VARI, FUNC, SCPT, GLOB, KVEN, FEAT,
// EXTN, plus any other chunk a caller fills itself. Records refer to each other by
// absolute file offsets, which the writer fills in once the layout is known.
//
// The writer does not depend on the runner. Tests make small fixtures with it and
// the packer command (zrpack) builds data.win with it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zrpack {

constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
std::string TagName(uint32_t tag);

// Thrown for a description the file format cannot hold (an occurrence outside
// its bytecode, an unknown code index, a text with a zero byte...).
struct WriterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ChunkBuffer;

// A position inside a chunk being built; resolves to an absolute file offset.
struct Mark {
  const ChunkBuffer* chunk = nullptr;  // null: offset 0 ("none")
  uint32_t pos = 0;
};

// The payload of one chunk: little-endian values, and references (texts, marks)
// whose absolute offsets are written when the file is laid out.
class ChunkBuffer {
 public:
  struct Fixup {
    enum Kind { TextRef, MarkRef, RelativeMarkRef } kind;
    uint32_t pos;
    std::string text;  // TextRef
    Mark mark;         // MarkRef, RelativeMarkRef
  };

  explicit ChunkBuffer(uint32_t tag = 0) : m_tag(tag) {}
  uint32_t TagWord() const { return m_tag; }
  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t>& MutableBytes() { return m_bytes; }
  const std::vector<Fixup>& Fixups() const { return m_fixups; }

  Mark Here() const { return Mark{this, Size()}; }
  Mark At(uint32_t pos) const { return Mark{this, pos}; }

  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void Bytes(const void* data, size_t n);
  void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
  void Align(uint32_t to);
  // A u32 offset of a zero-terminated text stored in the string table (STRG);
  // none (0) when `text` is empty optional.
  void Text(const std::optional<std::string>& text);
  // A u32 absolute offset of `m` (0 for a null mark).
  void Ref(Mark m);
  // An i32 distance from this field's position to `m`.
  void RelativeRef(Mark m);
  // Reserves a u32 to fill later with PatchU32 / PatchRef.
  uint32_t Reserve() {
    U32(0);
    return Size() - 4;
  }
  // A list of n offsets: the u32 count, then n u32 slots to fill later; the
  // positions of the slots.
  std::vector<uint32_t> ReserveList(size_t n) {
    U32(static_cast<uint32_t>(n));
    std::vector<uint32_t> slots(n);
    for (uint32_t& slot : slots) slot = Reserve();
    return slots;
  }
  void PatchU32(uint32_t pos, uint32_t v);
  void PatchRef(uint32_t pos, Mark m) { m_fixups.push_back({Fixup::MarkRef, pos, {}, m}); }

 private:
  uint32_t m_tag;
  std::vector<uint8_t> m_bytes;
  std::vector<Fixup> m_fixups;
};

// --- Descriptions of the chunks ---------------------------------------------------

struct HeaderDesc {
  uint8_t version = 15;                  // data version V (word 0 bits 8-15)
  uint8_t debuggerMessagesOff = 0;       // word 0 bits 0-7
  uint32_t word1 = 0;
  std::optional<std::string> configName;   // word 2 (none: the runner reads "Default")
  uint32_t lastInstanceId = 100000;        // word 3
  uint32_t secondIdCounter = 10000000;     // word 4
  uint32_t gameId = 0;                     // word 5
  uint32_t reserved6[4] = {};              // words 6-9
  std::optional<std::string> projectName;  // word 10
  uint32_t windowWidth = 1280;             // word 15 (V >= 8)
  uint32_t windowHeight = 720;             // word 16
  uint32_t optionFlags = 0;                // word 17
  uint32_t reserved18 = 0;
  uint8_t reserved19[16] = {};
  uint64_t reserved23 = 0;
  std::optional<std::string> displayName;  // word 25 (V >= 10; read for splash mode 2, 3)
  uint64_t reserved26 = 0;                 // V >= 11
  int64_t inputValue = -1;                 // V >= 12: the feature word, every feature on
  uint32_t reserved30 = 0;                 // V >= 13
  uint32_t reserved31 = 0;                 // V >= 14
  std::vector<uint32_t> roomOrder;
  uint64_t reservedAfterRooms[5] = {};     // V >= 14
  float gameSpeed = 60.0f;                 // V >= 14
};

// A position inside the bytecode of code entry `code`.
struct CodePos {
  uint32_t code = 0;
  uint32_t byteOffset = 0;
};

struct CodeDesc {
  bool present = true;  // false: offset 0 at this index
  std::optional<std::string> name;
  std::vector<uint8_t> bytecode;
  uint16_t locals = 0;        // new format (V >= 15)
  uint16_t argumentWord = 0;  // new format
  uint32_t isScript = 0;      // new format
};

struct VariableDesc {
  std::string name;
  uint32_t kind = 0;  // new format
  int32_t id = 0;     // new format
  // Occurrences in the bytecode, in chain order: the writer links them (the
  // second u32 of each instruction gets the distance to the next in its low 27
  // bits, the top 5 bits kept) and writes the first one's offset.
  std::vector<CodePos> occurrences;
};

struct FunctionDesc {
  std::string name;
  // Occurrences in chain order. New format: the u32 at each position gets the
  // distance to the next; old format: the u32 four bytes after it does.
  std::vector<CodePos> occurrences;
};

struct ScriptDesc {
  bool present = true;
  std::optional<std::string> name;
  uint32_t codeIndex = 0;
  bool constructor = false;  // bit 31 of the code index
};

struct ExtensionFunctionDesc {
  std::optional<std::string> name;
  int32_t id = 0;
  int32_t kind = 12;       // 12: plain calling form
  int32_t returnType = 2;  // 1 text, else number
  std::optional<std::string> externalName;
  std::vector<int32_t> argumentTypes;
};

struct ExtensionFileDesc {
  bool present = true;
  std::optional<std::string> fileName;
  std::optional<std::string> finalFunction;
  std::optional<std::string> initFunction;
  uint32_t kind = 1;
  std::vector<ExtensionFunctionDesc> functions;
};

struct ExtensionOptionDesc {
  bool present = true;
  std::optional<std::string> name;
  std::optional<std::string> value;  // stored as given: base64 text (see Base64Encode)
  int32_t kind = 2;                  // 0 boolean, 1 number, 2 text
};

struct ExtensionPackageDesc {
  bool present = true;
  std::optional<std::string> folderName;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> fourthText;
  std::vector<ExtensionFileDesc> files;
  std::vector<ExtensionOptionDesc> options;
};

std::string Base64Encode(const std::string& bytes);

// --- The writer ---------------------------------------------------------------

class GameDataWriter {
 public:
  GameDataWriter();

  HeaderDesc& Header() { return m_header; }
  // Version shortcut: decides the header layout and the record forms of CODE,
  // VARI and FUNC (newer forms from 15).
  void SetVersion(uint8_t v) { m_header.version = v; }
  bool NewFormat() const { return m_header.version >= 15; }

  // STRG: strings in index order. Every text a record refers to is added to the
  // table as well (after the explicit ones, in the order first referred to).
  uint32_t AddString(const std::string& s);

  uint32_t AddCode(const CodeDesc& c);
  void AddVariable(const VariableDesc& v);
  void SetVariableCounts(uint32_t globals, uint32_t instances, uint32_t maxLocals);
  void AddFunction(const FunctionDesc& f);
  // Bytes after the function entries (new format), not read by the runner's FUNC reader.
  void SetFunctionsRest(std::vector<uint8_t> rest) { m_functionsRest = std::move(rest); }
  uint32_t AddScript(const ScriptDesc& s);
  void AddGlobalScript(uint32_t codeIndex);
  void AddGameEndScript(uint32_t codeIndex);
  void AddFeature(const std::string& flag);
  void AddExtension(const ExtensionPackageDesc& p);

  // Writes the chunk even when it has no entries ("GLOB", "VARI"...).
  void EnableChunk(uint32_t tag);
  // A chunk the caller fills (another subsystem's chunk, or raw test data).
  ChunkBuffer& AddChunk(uint32_t tag);
  // The first chunk added with AddChunk under `tag`, or null (marks may point into it).
  const ChunkBuffer* FindChunk(uint32_t tag) const;
  // Order of chunks in the file; tags not listed follow in the default order
  // (GEN8, EXTN, CODE, VARI, FUNC, SCPT, GLOB, FEAT, KVEN, added chunks, STRG).
  void SetChunkOrder(std::vector<uint32_t> tags) { m_order = std::move(tags); }
  // Leaves out the header chunk (for tests of files without one).
  void OmitHeader(bool omit = true) { m_omitHeader = omit; }

  // The whole file.
  std::vector<uint8_t> Build() const;
  // Builds and writes to `path`; throws WriterError when the file cannot be written.
  void WriteFile(const std::string& path) const;

  // Pieces of Build, public for tests.
  void BuildHeader(ChunkBuffer& out) const;

 private:
  bool Has(uint32_t tag) const;
  void BuildCode(ChunkBuffer& out, std::vector<uint32_t>* bytecodeStart) const;
  void LinkOccurrences(ChunkBuffer& code, const std::vector<uint32_t>& bytecodeStart) const;
  void BuildVariables(ChunkBuffer& out, const ChunkBuffer& code, const std::vector<uint32_t>& bytecodeStart) const;
  void BuildFunctions(ChunkBuffer& out, const ChunkBuffer& code, const std::vector<uint32_t>& bytecodeStart) const;
  void BuildScripts(ChunkBuffer& out) const;
  static void BuildList(ChunkBuffer& out, const std::vector<uint32_t>& list);
  void BuildFeatures(ChunkBuffer& out) const;
  void BuildExtensions(ChunkBuffer& out) const;
  uint32_t CodePosition(const CodePos& p, uint32_t need, const std::vector<uint32_t>& bytecodeStart,
                        const char* what) const;

  HeaderDesc m_header;
  std::vector<std::string> m_strings;
  std::vector<CodeDesc> m_code;
  std::vector<VariableDesc> m_variables;
  uint32_t m_varGlobals = 0, m_varInstances = 0, m_varMaxLocals = 0;
  std::vector<FunctionDesc> m_functions;
  std::vector<uint8_t> m_functionsRest;
  std::vector<ScriptDesc> m_scripts;
  std::vector<uint32_t> m_globalScripts;
  std::vector<uint32_t> m_gameEndScripts;
  std::vector<std::string> m_features;
  std::vector<ExtensionPackageDesc> m_extensions;
  std::vector<uint32_t> m_enabled;
  std::deque<ChunkBuffer> m_custom;  // stable addresses: marks point at them
  std::vector<uint32_t> m_order;
  bool m_omitHeader = false;
};

}  // namespace zrpack
