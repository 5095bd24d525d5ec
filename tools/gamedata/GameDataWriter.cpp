#include "tools/gamedata/GameDataWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

namespace zrpack {

std::string TagName(uint32_t tag) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
  return s;
}

// --- ChunkBuffer --------------------------------------------------------------

void ChunkBuffer::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void ChunkBuffer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void ChunkBuffer::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void ChunkBuffer::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void ChunkBuffer::Bytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + n);
}

void ChunkBuffer::Align(uint32_t to) {
  while (m_bytes.size() % to != 0) U8(0);
}

void ChunkBuffer::Text(const std::optional<std::string>& text) {
  if (!text) {
    U32(0);
    return;
  }
  if (text->find('\0') != std::string::npos) throw WriterError("a text holds a zero byte: the file cannot store it");
  m_fixups.push_back({Fixup::TextRef, Size(), *text, {}});
  U32(0);
}

void ChunkBuffer::Ref(Mark m) {
  if (m.chunk != nullptr) m_fixups.push_back({Fixup::MarkRef, Size(), {}, m});
  U32(0);
}

void ChunkBuffer::RelativeRef(Mark m) {
  if (m.chunk != nullptr) m_fixups.push_back({Fixup::RelativeMarkRef, Size(), {}, m});
  U32(0);
}

void ChunkBuffer::PatchU32(uint32_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.at(pos + i) = static_cast<uint8_t>(v >> (8 * i));
}

std::string Base64Encode(const std::string& in) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 | static_cast<uint8_t>(in[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (i + 1 == in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// --- Writer -------------------------------------------------------------------

GameDataWriter::GameDataWriter() = default;

uint32_t GameDataWriter::AddString(const std::string& s) {
  auto it = std::find(m_strings.begin(), m_strings.end(), s);
  if (it != m_strings.end()) return static_cast<uint32_t>(it - m_strings.begin());
  m_strings.push_back(s);
  return static_cast<uint32_t>(m_strings.size() - 1);
}

uint32_t GameDataWriter::AddCode(const CodeDesc& c) {
  m_code.push_back(c);
  return static_cast<uint32_t>(m_code.size() - 1);
}

void GameDataWriter::AddVariable(const VariableDesc& v) { m_variables.push_back(v); }

void GameDataWriter::SetVariableCounts(uint32_t globals, uint32_t instances, uint32_t maxLocals) {
  m_varGlobals = globals;
  m_varInstances = instances;
  m_varMaxLocals = maxLocals;
  EnableChunk(Tag("VARI"));
}

void GameDataWriter::AddFunction(const FunctionDesc& f) { m_functions.push_back(f); }

uint32_t GameDataWriter::AddScript(const ScriptDesc& s) {
  m_scripts.push_back(s);
  return static_cast<uint32_t>(m_scripts.size() - 1);
}

void GameDataWriter::AddGlobalScript(uint32_t codeIndex) { m_globalScripts.push_back(codeIndex); }
void GameDataWriter::AddGameEndScript(uint32_t codeIndex) { m_gameEndScripts.push_back(codeIndex); }
void GameDataWriter::AddFeature(const std::string& flag) { m_features.push_back(flag); }
void GameDataWriter::AddExtension(const ExtensionPackageDesc& p) { m_extensions.push_back(p); }

void GameDataWriter::EnableChunk(uint32_t tag) {
  if (std::find(m_enabled.begin(), m_enabled.end(), tag) == m_enabled.end()) m_enabled.push_back(tag);
}

ChunkBuffer& GameDataWriter::AddChunk(uint32_t tag) {
  m_custom.emplace_back(tag);
  return m_custom.back();
}

const ChunkBuffer* GameDataWriter::FindChunk(uint32_t tag) const {
  for (const ChunkBuffer& c : m_custom)
    if (c.TagWord() == tag) return &c;
  return nullptr;
}

bool GameDataWriter::Has(uint32_t tag) const {
  if (std::find(m_enabled.begin(), m_enabled.end(), tag) != m_enabled.end()) return true;
  if (tag == Tag("CODE")) return !m_code.empty();
  if (tag == Tag("VARI")) return !m_variables.empty();
  if (tag == Tag("FUNC")) return !m_functions.empty();
  if (tag == Tag("SCPT")) return !m_scripts.empty();
  if (tag == Tag("GLOB")) return !m_globalScripts.empty();
  if (tag == Tag("KVEN")) return !m_gameEndScripts.empty();
  if (tag == Tag("FEAT")) return !m_features.empty();
  if (tag == Tag("EXTN")) return !m_extensions.empty();
  return false;
}

void GameDataWriter::BuildHeader(ChunkBuffer& o) const {
  const HeaderDesc& h = m_header;
  const uint32_t v = h.version;
  auto roomOrder = [&]() {
    o.U32(static_cast<uint32_t>(h.roomOrder.size()));
    for (uint32_t r : h.roomOrder) o.U32(r);
  };
  o.U32(uint32_t{h.debuggerMessagesOff} | uint32_t{h.version} << 8);  // word 0
  o.U32(h.word1);                                                      // 1
  o.Text(h.configName);                                                // 2
  o.U32(h.lastInstanceId);                                             // 3
  o.U32(h.secondIdCounter);                                            // 4
  o.U32(h.gameId);                                                     // 5
  for (uint32_t r : h.reserved6) o.U32(r);                             // 6-9
  o.Text(h.projectName);                                               // 10
  if (v < 8) return roomOrder();                                       // 11
  o.Zeros(16);                                                         // 11-14
  o.U32(h.windowWidth);                                                // 15
  o.U32(h.windowHeight);                                               // 16
  o.U32(h.optionFlags);                                                // 17
  o.U32(h.reserved18);                                                 // 18
  o.Bytes(h.reserved19, 16);                                           // 19-22
  o.U64(h.reserved23);                                                 // 23-24
  if (v <= 9) return roomOrder();                                      // 25
  o.Text(h.displayName);                                               // 25
  if (v == 10) return roomOrder();                                     // 26
  o.U64(h.reserved26);                                                 // 26-27
  if (v == 11) return roomOrder();                                     // 28
  o.U64(static_cast<uint64_t>(h.inputValue));                          // 28-29
  if (v == 12) return roomOrder();                                     // 30
  o.U32(h.reserved30);                                                 // 30
  if (v == 13) return roomOrder();                                     // 31
  o.U32(h.reserved31);                                                 // 31
  roomOrder();                                                         // 32
  for (uint64_t r : h.reservedAfterRooms) o.U64(r);                    // 33+N .. 42+N
  o.F32(h.gameSpeed);                                                  // 43+N
}

void GameDataWriter::BuildCode(ChunkBuffer& o, std::vector<uint32_t>* start) const {
  const uint32_t n = static_cast<uint32_t>(m_code.size());
  start->assign(n, 0);
  const std::vector<uint32_t> slots = o.ReserveList(n);
  if (NewFormat()) {
    std::vector<uint32_t> relField(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const CodeDesc& c = m_code[i];
      if (!c.present) continue;
      o.PatchRef(slots[i], o.Here());
      o.Text(c.name);
      o.U32(static_cast<uint32_t>(c.bytecode.size()));
      o.U16(c.locals);
      o.U16(c.argumentWord);
      relField[i] = o.Reserve();
      o.U32(c.isScript);
    }
    for (uint32_t i = 0; i < n; ++i) {
      const CodeDesc& c = m_code[i];
      if (!c.present) continue;
      o.Align(4);
      (*start)[i] = o.Size();
      o.PatchU32(relField[i], static_cast<uint32_t>(static_cast<int32_t>(o.Size() - relField[i])));
      o.Bytes(c.bytecode.data(), c.bytecode.size());
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const CodeDesc& c = m_code[i];
      if (!c.present) continue;
      o.PatchRef(slots[i], o.Here());
      o.Text(c.name);
      o.U32(static_cast<uint32_t>(c.bytecode.size()));
      (*start)[i] = o.Size();
      o.Bytes(c.bytecode.data(), c.bytecode.size());
      o.Align(4);
    }
  }
}

uint32_t GameDataWriter::CodePosition(const CodePos& p, uint32_t need, const std::vector<uint32_t>& start,
                                      const char* what) const {
  if (p.code >= m_code.size() || !m_code[p.code].present) {
    throw WriterError(std::string(what) + ": occurrence in code entry " + std::to_string(p.code) +
                      ", which does not exist");
  }
  if (uint64_t{p.byteOffset} + need > m_code[p.code].bytecode.size()) {
    throw WriterError(std::string(what) + ": occurrence at byte " + std::to_string(p.byteOffset) +
                      " lies outside the bytecode of code entry " + std::to_string(p.code));
  }
  return start[p.code] + p.byteOffset;
}

void GameDataWriter::LinkOccurrences(ChunkBuffer& code, const std::vector<uint32_t>& start) const {
  auto read = [&](uint32_t pos) {
    const auto& b = code.Bytes();
    return uint32_t{b[pos]} | uint32_t{b[pos + 1]} << 8 | uint32_t{b[pos + 2]} << 16 | uint32_t{b[pos + 3]} << 24;
  };
  auto chain = [&](const std::vector<CodePos>& occ, uint32_t need, const std::string& name,
                   auto&& write) {
    for (size_t i = 0; i + 1 < occ.size(); ++i) {
      uint32_t a = CodePosition(occ[i], need, start, name.c_str());
      uint32_t b = CodePosition(occ[i + 1], need, start, name.c_str());
      if (b <= a) throw WriterError(name + ": occurrences must be listed in increasing file order");
      write(a, b - a);
    }
  };
  for (const VariableDesc& v : m_variables) {
    chain(v.occurrences, 8, v.name, [&](uint32_t pos, uint32_t d) {
      if (d > 0x07FFFFFF) throw WriterError(v.name + ": occurrences too far apart");
      code.PatchU32(pos + 4, (read(pos + 4) & 0xF8000000u) | d);
    });
  }
  const bool nf = NewFormat();
  for (const FunctionDesc& f : m_functions) {
    chain(f.occurrences, nf ? 4 : 8, f.name, [&](uint32_t pos, uint32_t d) { code.PatchU32(nf ? pos : pos + 4, d); });
  }
}

void GameDataWriter::BuildVariables(ChunkBuffer& o, const ChunkBuffer& code, const std::vector<uint32_t>& start) const {
  auto first = [&](const VariableDesc& v) {
    return v.occurrences.empty() ? Mark{} : code.At(CodePosition(v.occurrences[0], 8, start, v.name.c_str()));
  };
  if (NewFormat()) {
    o.U32(m_varGlobals);
    o.U32(m_varInstances);
    o.U32(m_varMaxLocals);
    for (const VariableDesc& v : m_variables) {
      o.Text(v.name);
      o.U32(v.kind);
      o.I32(v.id);
      o.U32(static_cast<uint32_t>(v.occurrences.size()));
      o.Ref(first(v));
    }
  } else {
    for (const VariableDesc& v : m_variables) {
      o.Text(v.name);
      o.U32(static_cast<uint32_t>(v.occurrences.size()));
      o.Ref(first(v));
    }
  }
  // A payload of 31 bytes or less holds no variables: pad with a zero record.
  if (!m_variables.empty() && o.Size() < 32) o.Zeros(32 - o.Size());
}

void GameDataWriter::BuildFunctions(ChunkBuffer& o, const ChunkBuffer& code, const std::vector<uint32_t>& start) const {
  const bool nf = NewFormat();
  if (nf) o.U32(static_cast<uint32_t>(m_functions.size()));
  for (const FunctionDesc& f : m_functions) {
    o.Text(f.name);
    o.U32(static_cast<uint32_t>(f.occurrences.size()));
    o.Ref(f.occurrences.empty() ? Mark{}
                                : code.At(CodePosition(f.occurrences[0], nf ? 4 : 8, start, f.name.c_str())));
  }
  if (nf) o.Bytes(m_functionsRest.data(), m_functionsRest.size());
}

void GameDataWriter::BuildScripts(ChunkBuffer& o) const {
  const uint32_t n = static_cast<uint32_t>(m_scripts.size());
  const std::vector<uint32_t> slots = o.ReserveList(n);
  for (uint32_t i = 0; i < n; ++i) {
    const ScriptDesc& s = m_scripts[i];
    if (!s.present) continue;
    o.PatchRef(slots[i], o.Here());
    o.Text(s.name);
    o.U32((s.codeIndex & 0x7FFFFFFFu) | (s.constructor ? 0x80000000u : 0u));
  }
}

void GameDataWriter::BuildList(ChunkBuffer& o, const std::vector<uint32_t>& list) {
  o.U32(static_cast<uint32_t>(list.size()));
  for (uint32_t x : list) o.U32(x);
}

void GameDataWriter::BuildFeatures(ChunkBuffer& o) const {
  o.U32(static_cast<uint32_t>(m_features.size()));
  for (const std::string& f : m_features) o.Text(f);
}

void GameDataWriter::BuildExtensions(ChunkBuffer& o) const {
  const uint32_t n = static_cast<uint32_t>(m_extensions.size());
  const std::vector<uint32_t> slots = o.ReserveList(n);
  for (uint32_t i = 0; i < n; ++i) {
    const ExtensionPackageDesc& p = m_extensions[i];
    if (!p.present) continue;
    o.PatchRef(slots[i], o.Here());
    o.Text(p.folderName);
    o.Text(p.name);
    o.Text(p.version);
    o.Text(p.fourthText);
    const uint32_t fileListSlot = o.Reserve(), optionListSlot = o.Reserve();
    // File list and option list.
    o.PatchRef(fileListSlot, o.Here());
    const std::vector<uint32_t> fileSlots = o.ReserveList(p.files.size());
    o.PatchRef(optionListSlot, o.Here());
    const std::vector<uint32_t> optionSlots = o.ReserveList(p.options.size());
    // File records, each followed by its function records.
    for (size_t f = 0; f < p.files.size(); ++f) {
      const ExtensionFileDesc& file = p.files[f];
      if (!file.present) continue;
      o.PatchRef(fileSlots[f], o.Here());
      o.Text(file.fileName);
      o.Text(file.finalFunction);
      o.Text(file.initFunction);
      o.U32(file.kind);
      const std::vector<uint32_t> fnSlots = o.ReserveList(file.functions.size());
      for (size_t k = 0; k < file.functions.size(); ++k) {
        const ExtensionFunctionDesc& fn = file.functions[k];
        o.PatchRef(fnSlots[k], o.Here());
        o.Text(fn.name);
        o.I32(fn.id);
        o.I32(fn.kind);
        o.I32(fn.returnType);
        o.Text(fn.externalName);
        o.U32(static_cast<uint32_t>(fn.argumentTypes.size()));
        for (int32_t t : fn.argumentTypes) o.I32(t);
      }
    }
    for (size_t k = 0; k < p.options.size(); ++k) {
      const ExtensionOptionDesc& opt = p.options[k];
      if (!opt.present) continue;
      o.PatchRef(optionSlots[k], o.Here());
      o.Text(opt.name);
      o.Text(opt.value);
      o.I32(opt.kind);
    }
  }
}

std::vector<uint8_t> GameDataWriter::Build() const {
  std::deque<ChunkBuffer> own;  // stable addresses for marks
  std::map<uint32_t, const ChunkBuffer*> standard;
  auto make = [&](const char (&tag)[5]) -> ChunkBuffer& {
    own.emplace_back(Tag(tag));
    standard[Tag(tag)] = &own.back();
    return own.back();
  };

  if (!m_omitHeader) BuildHeader(make("GEN8"));
  std::vector<uint32_t> start;
  ChunkBuffer& code = make("CODE");
  BuildCode(code, &start);
  LinkOccurrences(code, start);
  if (!Has(Tag("CODE"))) standard.erase(Tag("CODE"));  // built only as the target of occurrences
  if (Has(Tag("VARI"))) BuildVariables(make("VARI"), code, start);
  if (Has(Tag("FUNC"))) BuildFunctions(make("FUNC"), code, start);
  if (Has(Tag("SCPT"))) BuildScripts(make("SCPT"));
  if (Has(Tag("GLOB"))) BuildList(make("GLOB"), m_globalScripts);
  if (Has(Tag("KVEN"))) BuildList(make("KVEN"), m_gameEndScripts);
  if (Has(Tag("FEAT"))) BuildFeatures(make("FEAT"));
  if (Has(Tag("EXTN"))) BuildExtensions(make("EXTN"));
  if (!Has(Tag("CODE"))) {
    for (const VariableDesc& v : m_variables) {
      if (!v.occurrences.empty()) throw WriterError(v.name + ": occurrences without a CODE chunk");
    }
    for (const FunctionDesc& f : m_functions) {
      if (!f.occurrences.empty()) throw WriterError(f.name + ": occurrences without a CODE chunk");
    }
  }

  // File order.
  std::vector<const ChunkBuffer*> order;
  auto place = [&](const ChunkBuffer* c) {
    if (c != nullptr && std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
  };
  auto placeTag = [&](uint32_t tag) {
    auto it = standard.find(tag);
    if (it != standard.end()) place(it->second);
    for (const ChunkBuffer& c : m_custom) {
      if (c.TagWord() == tag) place(&c);
    }
  };
  ChunkBuffer& strg = own.emplace_back(Tag("STRG"));
  standard[Tag("STRG")] = &strg;
  for (uint32_t tag : m_order) placeTag(tag);
  for (uint32_t tag : {Tag("GEN8"), Tag("EXTN"), Tag("CODE"), Tag("VARI"), Tag("FUNC"), Tag("SCPT"), Tag("GLOB"),
                       Tag("FEAT"), Tag("KVEN")}) {
    placeTag(tag);
  }
  for (const ChunkBuffer& c : m_custom) place(&c);
  place(&strg);

  // The string table: the explicit strings, then every text referred to, in file order.
  std::vector<std::string> strings = m_strings;
  std::map<std::string, uint32_t> index;
  for (uint32_t i = 0; i < strings.size(); ++i) index.emplace(strings[i], i);
  for (const ChunkBuffer* c : order) {
    for (const ChunkBuffer::Fixup& f : c->Fixups()) {
      if (f.kind == ChunkBuffer::Fixup::TextRef && index.emplace(f.text, strings.size()).second) {
        strings.push_back(f.text);
      }
    }
  }
  std::vector<uint32_t> recordPos(strings.size());
  const std::vector<uint32_t> slots = strg.ReserveList(strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    if (strings[i].find('\0') != std::string::npos) throw WriterError("a string holds a zero byte");
    recordPos[i] = strg.Size();
    strg.PatchRef(slots[i], strg.Here());
    strg.U32(static_cast<uint32_t>(strings[i].size()));
    strg.Bytes(strings[i].data(), strings[i].size());
    strg.U8(0);
    strg.Align(4);
  }

  // Layout.
  std::map<const ChunkBuffer*, uint32_t> payloadAt;
  uint64_t pos = 8;
  for (const ChunkBuffer* c : order) {
    payloadAt[c] = static_cast<uint32_t>(pos + 8);
    pos += 8 + uint64_t{c->Size()};
  }
  if (pos > 0xFFFFFFFFull) throw WriterError("the game data file would exceed 4 GiB");
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(pos));
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(Tag("FORM"));
  put32(static_cast<uint32_t>(pos - 8));
  for (const ChunkBuffer* c : order) {
    put32(c->TagWord());
    put32(c->Size());
    const size_t base = out.size();
    out.insert(out.end(), c->Bytes().begin(), c->Bytes().end());
    for (const ChunkBuffer::Fixup& f : c->Fixups()) {
      uint32_t value = 0;
      if (f.kind == ChunkBuffer::Fixup::TextRef) {
        value = payloadAt[&strg] + recordPos[index.at(f.text)] + 4;
      } else {
        auto it = payloadAt.find(f.mark.chunk);
        if (it == payloadAt.end()) throw WriterError("a reference points into a chunk that is not written");
        const uint32_t target = it->second + f.mark.pos;
        value = f.kind == ChunkBuffer::Fixup::MarkRef ? target : target - (payloadAt[c] + f.pos);
      }
      for (int i = 0; i < 4; ++i) out[base + f.pos + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  return out;
}

void GameDataWriter::WriteFile(const std::string& path) const {
  std::vector<uint8_t> bytes = Build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw WriterError("cannot open " + path + " for writing");
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw WriterError("cannot write " + path);
}

}  // namespace zrpack
