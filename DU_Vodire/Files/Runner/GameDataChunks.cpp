// Record readers of the chunks start-up reads (header, strings, code, variables,
// functions, scripts, code lists, features, extensions). Every offset and count
// is checked against the file before it is used.
#include <cstring>

#include "DU_Vodire/Files/Runner/GameData.h"

namespace {

// Reads a list {u32 count, count u32} at payload offset 0 of a chunk.
bool ReadPayloadList(const GameDataChunk& c, uint32_t* count) {
  // A successful read means that the chunk holds at least 4 bytes, so the subtraction below cannot
  // wrap.
  if (!c.PayloadU32(0, count)) return false;
  // Dividing the space, not multiplying the count, avoids overflow: a chunk of 20 bytes allows at
  // most 4 entries, and a count of 0x40000001 is refused instead of wrapping to a small size.
  return *count <= (c.size - 4) / 4;
}

}  // namespace

// Offsets count from the start of the file, not of the chunk, so a text may lie in any chunk.
// Offset 0 means "no text": with allowNull the result is null and the caller must cope with that,
// without it the load fails.
bool GameData::ReadText(const GameDataChunk& c, uint32_t offset, const char* what, const char** out, bool allowNull) {
  if (offset == 0) {
    if (allowNull) {
      *out = nullptr;
      return true;
    }
    return Fail("Error on load\nChunk %s: %s has no text (offset 0)\n", GameDataTagText(c.tag).c_str(), what);
  }
  if (!c.file.Text(offset, out)) {
    return Fail("Error on load\nChunk %s: text of %s at offset %u lies outside the file (size %u)\n",
                GameDataTagText(c.tag).c_str(), what, offset, static_cast<unsigned>(c.file.Size()));
  }
  return true;
}

// --- GEN8 -------------------------------------------------------------------------

bool GameData::ReadHeader(const GameDataChunk& c) {
  GameDataHeader h;
  // PrePass starts from the default 3. When LoadGameData reads the header again it starts from the
  // mode found before, so the second reading gives the same result.
  h.splashMode = m_header.splashMode;  // "none -> unchanged"
  const uint32_t words = c.size / 4;
  uint32_t w0 = 0;
  if (!c.PayloadU32(0, &w0)) return Fail("Error on load\nChunk %s: the header is empty\n", GameDataTagText(c.tag).c_str());
  h.debuggerMessagesOff = static_cast<uint8_t>(w0 & 0xFF);
  h.version = static_cast<uint8_t>((w0 >> 8) & 0xFF);
  const uint32_t v = h.version;
  const uint32_t roomWord = GameData_RoomOrderWord(v);
  uint32_t roomCount = 0;
  // When the count word can be read, words is at least roomWord + 1 and the subtraction cannot
  // wrap. This bound also keeps the sum for `needed` small enough for 32 bits.
  if (!c.PayloadU32(roomWord * 4, &roomCount) || roomCount > words - roomWord - 1) {
    return Fail("Error on load\nChunk %s: header of version %u is too short for its room order (%u bytes)\n",
                GameDataTagText(c.tag).c_str(), v, c.size);
  }
  // The 11 extra words are five 64-bit values and the game speed. Version 14 with 3 rooms needs 32
  // + 1 + 3 + 11 = 47 words, or 188 bytes.
  const uint32_t needed = roomWord + 1 + roomCount + (v >= 14 ? 11 : 0);
  if (words < needed) {
    return Fail("Error on load\nChunk %s: header of version %u with %u rooms needs %u bytes, the chunk holds %u\n",
                GameDataTagText(c.tag).c_str(), v, roomCount, needed * 4, c.size);
  }
  auto W = [&](uint32_t n) {
    uint32_t x = 0;
    c.PayloadU32(n * 4, &x);  // inside: checked against `needed` above
    return x;
  };
  // The low word comes first. Both halves are widened before the shift: words 1 and 2 give
  // 0x200000001.
  auto W64 = [&](uint32_t n) { return uint64_t{W(n)} | uint64_t{W(n + 1)} << 32; };
  h.word1 = W(1);
  h.configNameOffset = W(2);
  h.lastInstanceId = W(3);
  h.secondIdCounter = W(4);
  h.gameId = W(5);
  for (int i = 0; i < 4; ++i) h.reserved6[i] = W(6 + i);
  h.projectNameOffset = W(10);
  const char* text = nullptr;
  // With offset 0 the default of the structure stays, so configName and projectName are never
  // null, unlike displayName further down.
  if (h.configNameOffset != 0) {
    if (!ReadText(c, h.configNameOffset, "the configuration name", &text, false)) return false;
    h.configName = text;
  }
  if (h.projectNameOffset != 0) {
    if (!ReadText(c, h.projectNameOffset, "the project name", &text, false)) return false;
    h.projectName = text;
  }
  if (v >= 8) {
    h.hasWindow = true;
    h.windowWidth = W(15);
    h.windowHeight = W(16);
    h.optionFlags = W(17);
    h.reserved18 = W(18);
    for (int i = 0; i < 4; ++i) {
      uint32_t x = W(19 + i);
      // Takes the bytes from the lowest up, which restores their file order: 0x44332211 becomes
      // 11, 22, 33, 44.
      for (int b = 0; b < 4; ++b) h.reserved19[4 * i + b] = static_cast<uint8_t>(x >> (8 * b));
    }
    h.reserved23 = W64(23);
    // Must come before the display name is read, as the mode decides whether word 25 is looked at.
    h.splashMode = GameData_SplashMode(h.optionFlags, h.splashMode);
  }
  if (v >= 10 && (h.splashMode == 2 || h.splashMode == 3)) {
    h.displayNameOffset = W(25);
    if (h.displayNameOffset != 0) {
      if (!ReadText(c, h.displayNameOffset, "the display name", &text, false)) return false;
      h.displayName = text;
    }
  }
  if (v >= 11) h.reserved26 = W64(26);
  h.inputValue = v >= 12 ? static_cast<int64_t>(W64(28)) : -1;
  if (v >= 13) h.reserved30 = W(30);
  if (v >= 14) h.reserved31 = W(31);
  h.roomOrderWord = roomWord;
  h.roomOrder.resize(roomCount);
  for (uint32_t i = 0; i < roomCount; ++i) h.roomOrder[i] = W(roomWord + 1 + i);
  if (v >= 14) {
    // The trailing fields have no fixed place; they start after the last room. With version 14 and
    // 3 rooms that is word 36, and the speed is in word 46.
    const uint32_t after = roomWord + 1 + roomCount;
    for (int i = 0; i < 5; ++i) h.reservedAfterRooms[i] = W64(after + 2 * i);
    uint32_t speedBits = W(after + 10);
    // Copies the bits instead of converting the number: 0x42700000 becomes 60.0.
    std::memcpy(&h.gameSpeed, &speedBits, 4);
    h.hasGameSpeed = true;
  }
  // Stored only when everything was read, so a failure leaves the texts and room order of the
  // earlier header untouched.
  m_header = std::move(h);
  m_hasHeader = true;
  return true;
}

// --- STRG -------------------------------------------------------------------------

bool GameData::ReadStrings(const GameDataChunk& c) {
  uint32_t count = 0;
  if (!ReadPayloadList(c, &count)) {
    return Fail("Error on load\nChunk STRG: string count %u does not fit in the chunk (%u bytes)\n", count, c.size);
  }
  // The count has been checked against the chunk, so a bad file cannot ask for more entries than
  // it has offset words.
  std::vector<GameDataString> strings(count);
  for (uint32_t i = 0; i < count; ++i) {
    GameDataString& s = strings[i];
    c.PayloadU32(4 + 4 * i, &s.offset);
    // The empty entry stays in the table so that later strings keep their index; String() returns
    // null for it.
    if (s.offset == 0) continue;  // no string at this index
    uint64_t textAt = uint64_t{s.offset} + 4;
    // The extra byte is the closing zero. For length 3 at offset 100, the text is at 104-106 and
    // the zero at 107. The order of the tests matters: the last one reads the image directly and
    // may only run once the range is known to be inside.
    if (!c.file.U32(s.offset, &s.length) || !c.file.Contains(textAt, uint64_t{s.length} + 1) ||
        c.file.Base()[textAt + s.length] != 0) {
      return Fail("Error on load\nChunk STRG: string %u at offset %u lies outside the file (size %u)\n", i,
                  s.offset, static_cast<unsigned>(c.file.Size()));
    }
    s.text = reinterpret_cast<const char*>(c.file.Base() + textAt);
  }
  m_strings = std::move(strings);
  return true;
}

// --- CODE -------------------------------------------------------------------------

bool GameData::ReadCode(const GameDataChunk& c) {
  uint32_t count = 0;
  if (!ReadPayloadList(c, &count)) {
    return Fail("Error on load\nChunk CODE: code count %u does not fit in the chunk (%u bytes)\n", count, c.size);
  }
  // The entry layout depends on the version, which PrePass takes from the header before it reads
  // any chunk.
  const bool newFormat = NewFormat();
  std::vector<GameDataCode> code(count);
  for (uint32_t i = 0; i < count; ++i) {
    GameDataCode& e = code[i];
    c.PayloadU32(4 + 4 * i, &e.offset);
    if (e.offset == 0) continue;
    const uint64_t at = e.offset;
    // Both forms start with the name offset and the length. The new form adds two 16-bit values,
    // the relative offset and the script word, 12 bytes more.
    const uint64_t entrySize = newFormat ? 20 : 8;
    if (!c.file.Contains(at, entrySize)) {
      return Fail("Error on load\nChunk CODE: code entry %u at offset %u lies outside the file (size %u)\n", i,
                  e.offset, static_cast<unsigned>(c.file.Size()));
    }
    c.file.U32(at, &e.nameOffset);
    c.file.U32(at + 4, &e.length);
    if (!ReadText(c, e.nameOffset, "a code name", &e.name, true)) return false;
    int64_t bytecode = 0;
    if (newFormat) {
      c.file.U16(at + 8, &e.locals);
      c.file.U16(at + 10, &e.argumentWord);
      c.file.I32(at + 12, &e.bytecodeRelative);
      c.file.U32(at + 16, &e.isScript);
      // The distance counts from the field itself, not from the entry, and may be negative: an
      // entry at 1000 with -412 has its bytecode at 1012 - 412 = 600.
      bytecode = static_cast<int64_t>(at + 12) + e.bytecodeRelative;
    } else {
      // In the old form the bytecode follows the entry directly, so an entry at 1000 has it at
      // 1008.
      bytecode = static_cast<int64_t>(at + 8);
    }
    // The sign is tested before the cast, since a negative position would turn into a huge
    // unsigned one.
    if (bytecode < 0 || !c.file.Contains(static_cast<uint64_t>(bytecode), e.length)) {
      return Fail("Error on load\nChunk CODE: bytecode of code entry %u (%lld, %u bytes) lies outside the file (size %u)\n",
                  i, static_cast<long long>(bytecode), e.length, static_cast<unsigned>(c.file.Size()));
    }
    e.bytecodeOffset = static_cast<uint32_t>(bytecode);
  }
  m_code = std::move(code);
  // The table is stored in both modes and only the flag differs, so code that needs the file's
  // bytecode has to ask HasCode() and not whether Code() is empty.
  m_hasCode = !m_nativeScripts;
  return true;
}

// --- VARI -------------------------------------------------------------------------

bool GameData::ReadVariables(const GameDataChunk& c) {
  GameDataVariables vars;
  vars.present = true;
  vars.newFormat = NewFormat();
  vars.payloadOffset = c.offset;
  vars.size = c.size;
  vars.wordCount = c.size / 4;
  uint32_t pos = 0;
  // The three counts stand before the records in the new form only; old records start at the first
  // byte.
  if (vars.newFormat && c.size >= 12) {
    c.PayloadU32(0, &vars.globalCount);
    c.PayloadU32(4, &vars.instanceCount);
    c.PayloadU32(8, &vars.maxLocals);
    if (vars.instanceCount == 0) vars.instanceCount = 2;
    pos = 12;
  }
  const uint32_t recordSize = vars.newFormat ? 20 : 12;
  // In the new form 32 bytes are exactly the three counts and one record, so pos cannot exceed the
  // size in the loop below. A shorter chunk gives no variables in either form.
  if (c.size > 31) {
    // pos only moves on by a record that fitted, so the subtraction never wraps. A new-form chunk
    // of 75 bytes has records at 12, 32 and 52; the last 3 bytes are ignored.
    for (; c.size - pos >= recordSize; pos += recordSize) {
      GameDataVariable v;
      v.recordOffset = c.offset + pos;
      c.PayloadU32(pos, &v.nameOffset);
      // A zero name offset ends the list, whatever follows it. ReadFunctions treats the same value
      // as an error.
      if (v.nameOffset == 0) break;
      if (vars.newFormat) {
        uint32_t id = 0;
        c.PayloadU32(pos + 4, &v.kind);
        c.PayloadU32(pos + 8, &id);
        v.id = static_cast<int32_t>(id);
        c.PayloadU32(pos + 12, &v.occurrences);
        c.PayloadU32(pos + 16, &v.firstOccurrence);
      } else {
        c.PayloadU32(pos + 4, &v.occurrences);
        c.PayloadU32(pos + 8, &v.firstOccurrence);
      }
      if (!ReadText(c, v.nameOffset, "a variable name", &v.name, false)) return false;
      // Only a variable that occurs has its first offset checked, so for zero occurrences
      // firstOccurrence may hold any value. Later links of the chain are not followed here.
      if (v.occurrences > 0 && !c.file.Contains(v.firstOccurrence, 8)) {
        return Fail("Error on load\nChunk VARI: first occurrence of variable %s at offset %u lies outside the file (size %u)\n",
                    v.name, v.firstOccurrence, static_cast<unsigned>(c.file.Size()));
      }
      vars.variables.push_back(v);
    }
  }
  m_variables = std::move(vars);
  return true;
}

// --- FUNC -------------------------------------------------------------------------

bool GameData::ReadFunctions(const GameDataChunk& c) {
  GameDataFunctions funcs;
  funcs.present = true;
  funcs.newFormat = NewFormat();
  funcs.payloadOffset = c.offset;
  funcs.size = c.size;
  // The old form stores no count. The largest value leaves the remaining size as the only thing
  // that ends the loop.
  uint32_t pos = 0, count = UINT32_MAX;
  if (funcs.newFormat) {
    // Each entry takes 12 bytes after the count word, so a chunk of 40 bytes holds at most 3
    // functions.
    if (!c.PayloadU32(0, &count) || count > (c.size - 4) / 12) {
      return Fail("Error on load\nChunk FUNC: function count %u does not fit in the chunk (%u bytes)\n", count, c.size);
    }
    pos = 4;
  }
  for (uint32_t i = 0; i < count && c.size - pos >= 12; ++i, pos += 12) {
    GameDataFunction f;
    f.recordOffset = c.offset + pos;
    c.PayloadU32(pos, &f.nameOffset);
    c.PayloadU32(pos + 4, &f.occurrences);
    c.PayloadU32(pos + 8, &f.firstOccurrence);
    if (!ReadText(c, f.nameOffset, "a function name", &f.name, false)) return false;
    // The word that must lie inside the file is at the occurrence itself in the new form and 4
    // bytes later in the old one: 500 means bytes 500-503 or 504-507. The sum is 64 bits wide so
    // that it cannot wrap.
    const uint64_t patched = funcs.newFormat ? f.firstOccurrence : uint64_t{f.firstOccurrence} + 4;
    if (f.occurrences > 0 && !c.file.Contains(patched, 4)) {
      return Fail("Error on load\nChunk FUNC: first occurrence of function %s at offset %u lies outside the file (size %u)\n",
                  f.name, f.firstOccurrence, static_cast<unsigned>(c.file.Size()));
    }
    funcs.functions.push_back(f);
  }
  // With 2 functions in a new-form chunk whose payload starts at 1000, this is 1000 + 4 + 24 =
  // 1028.
  funcs.restOffset = c.offset + pos;
  m_functions = std::move(funcs);
  return true;
}

// --- SCPT -------------------------------------------------------------------------

bool GameData::ReadScripts(const GameDataChunk& c) {
  uint32_t count = 0;
  if (!ReadPayloadList(c, &count)) {
    return Fail("Error on load\nChunk SCPT: script count %u does not fit in the chunk (%u bytes)\n", count, c.size);
  }
  std::vector<GameDataScript> scripts(count);
  for (uint32_t i = 0; i < count; ++i) {
    GameDataScript& s = scripts[i];
    c.PayloadU32(4 + 4 * i, &s.offset);
    // An empty slot keeps its place, because scripts are identified by their position in the
    // table.
    if (s.offset == 0) continue;
    uint32_t index = 0;
    if (!c.file.U32(s.offset, &s.nameOffset) || !c.file.U32(uint64_t{s.offset} + 4, &index)) {
      return Fail("Error on load\nChunk SCPT: script %u at offset %u lies outside the file (size %u)\n", i, s.offset,
                  static_cast<unsigned>(c.file.Size()));
    }
    if (!ReadText(c, s.nameOffset, "a script name", &s.name, true)) return false;
    // One word carries both values: 0x80000005 is a constructor with code index 5. The bit has to
    // be masked off before the rest can serve as an index.
    s.constructor = (index & 0x80000000u) != 0;
    s.codeIndex = index & 0x7FFFFFFFu;
  }
  m_scripts = std::move(scripts);
  m_hasScripts = true;
  return true;
}

// --- GLOB, KVEN ---------------------------------------------------------------------

bool GameData::ReadCodeList(const GameDataChunk& c, std::vector<uint32_t>* out) {
  // On a bad count the target list is left as it was. Otherwise its content is replaced, not
  // extended, so of two chunks with the same tag the later one wins.
  uint32_t count = 0;
  if (!ReadPayloadList(c, &count)) {
    return Fail("Error on load\nChunk %s: code count %u does not fit in the chunk (%u bytes)\n",
                GameDataTagText(c.tag).c_str(), count, c.size);
  }
  out->assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) c.PayloadU32(4 + 4 * i, &(*out)[i]);
  return true;
}

// --- FEAT -------------------------------------------------------------------------

bool GameData::ReadFeatures(const GameDataChunk& c) {
  uint32_t count = 0;
  if (!ReadPayloadList(c, &count)) {
    return Fail("Error on load\nChunk FEAT: feature count %u does not fit in the chunk (%u bytes)\n", count, c.size);
  }
  std::vector<const char*> features(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    c.PayloadU32(4 + 4 * i, &offset);
    // Every slot needs a text here; an offset of 0 fails the load, so users of Features() never
    // meet a null entry.
    if (!ReadText(c, offset, "a feature flag", &features[i], false)) return false;
  }
  m_features = std::move(features);
  return true;
}

// --- EXTN -------------------------------------------------------------------------

bool GameData::ReadExtensions(const GameDataChunk& c) {
  const GameDataView& file = c.file;
  // Records may be shared between lists; the budget keeps a file whose lists point
  // at each other over and over from costing more than a real file of its size.
  uint64_t budget = file.Size() / 4;
  auto spend = [&](uint64_t n) {
    // Comparing before subtracting keeps the unsigned budget from wrapping.
    if (n > budget) return false;
    budget -= n;
    return true;
  };
  // Like Fail, this and tooMany return false, so that they can end the method in one statement.
  auto outside = [&](const char* what, uint32_t offset) {
    return Fail("Error on load\nChunk EXTN: %s at offset %u lies outside the file (size %u)\n", what, offset,
                static_cast<unsigned>(file.Size()));
  };
  auto tooMany = [&]() {
    return Fail("Error on load\nChunk EXTN: the extension records hold more entries than the file can (size %u)\n",
                static_cast<unsigned>(file.Size()));
  };
  // A list {count, count offsets} at `at`.
  auto list = [&](uint32_t at, const char* what, uint32_t* count) {
    if (!file.U32(at, count) || !file.ContainsWords(uint64_t{at} + 4, *count)) return outside(what, at);
    // Charged before the caller resizes its vector, so the budget limits the memory as well as the
    // time.
    if (!spend(*count)) return tooMany();
    return true;
  };
  // Does not report a failed read. Each caller has checked the range with ContainsWords or list
  // before using it.
  auto word = [&](uint64_t at) {
    uint32_t x = 0;
    file.U32(at, &x);
    return x;
  };

  uint32_t n = 0;
  if (!ReadPayloadList(c, &n)) {
    return Fail("Error on load\nChunk EXTN: package count %u does not fit in the chunk (%u bytes)\n", n, c.size);
  }
  if (!spend(n)) return tooMany();
  std::vector<GameDataExtensionPackage> packages(n);
  for (uint32_t p = 0; p < n; ++p) {
    GameDataExtensionPackage& pkg = packages[p];
    c.PayloadU32(4 + 4 * p, &pkg.offset);
    // An empty package keeps its index, with null texts and no files or options.
    if (pkg.offset == 0) continue;
    const uint64_t at = pkg.offset;
    // The six words are four text offsets, then the offsets of the file list and the option list.
    if (!file.ContainsWords(at, 6)) return outside("a package record", pkg.offset);
    if (!ReadText(c, word(at), "a package folder name", &pkg.folderName, true) ||
        !ReadText(c, word(at + 4), "a package name", &pkg.name, true) ||
        !ReadText(c, word(at + 8), "a package version", &pkg.version, true) ||
        !ReadText(c, word(at + 12), "a package text", &pkg.fourthText, true)) {
      return false;
    }
    const uint32_t fileList = word(at + 16), optionList = word(at + 20);
    // A package without files or options still needs both lists, each with a count of 0. A zero
    // offset is not a short form of an empty list.
    if (fileList == 0 || optionList == 0) {
      return Fail("Error on load\nChunk EXTN: package record at offset %u lacks its file or option list\n", pkg.offset);
    }
    uint32_t m = 0;
    if (!list(fileList, "a file list", &m)) return false;
    pkg.files.resize(m);
    for (uint32_t f = 0; f < m; ++f) {
      GameDataExtensionFile& ef = pkg.files[f];
      ef.offset = word(uint64_t{fileList} + 4 + 4 * f);
      if (ef.offset == 0) continue;
      const uint64_t fa = ef.offset;
      // The five words are three text offsets, the kind and the function count; the function
      // offsets follow directly.
      if (!file.ContainsWords(fa, 5)) return outside("a file record", ef.offset);
      if (!ReadText(c, word(fa), "an extension file name", &ef.fileName, true) ||
          !ReadText(c, word(fa + 4), "a finalisation function name", &ef.finalFunction, true) ||
          !ReadText(c, word(fa + 8), "an initialisation function name", &ef.initFunction, true)) {
        return false;
      }
      ef.kind = word(fa + 12);
      const uint32_t fc = word(fa + 16);
      // The function offsets are part of the file record, so `list`, which expects a separate list
      // with its own count word, does not fit here.
      if (!file.ContainsWords(fa + 20, fc)) return outside("a function list", ef.offset);
      if (!spend(fc)) return tooMany();
      ef.functions.resize(fc);
      for (uint32_t k = 0; k < fc; ++k) {
        GameDataExtensionFunction& fn = ef.functions[k];
        fn.offset = word(fa + 20 + 4 * k);
        const uint64_t ka = fn.offset;
        // Unlike files and options, a function slot may not be empty: offset 0 fails the load.
        if (fn.offset == 0 || !file.ContainsWords(ka, 6)) return outside("a function record", fn.offset);
        // The two names are not side by side: the function's own name is word 0 and the external
        // one is word 4, after the id, kind and return type.
        if (!ReadText(c, word(ka), "an extension function name", &fn.name, true) ||
            !ReadText(c, word(ka + 16), "an external function name", &fn.externalName, true)) {
          return false;
        }
        fn.id = static_cast<int32_t>(word(ka + 4));
        fn.kind = static_cast<int32_t>(word(ka + 8));
        fn.returnType = static_cast<int32_t>(word(ka + 12));
        // For a function record at 2000 with two arguments, the count is at 2020 and the types are
        // at 2024 and 2028.
        const uint32_t argc = word(ka + 20);
        if (!file.ContainsWords(ka + 24, argc)) return outside("an argument list", fn.offset);
        if (!spend(argc)) return tooMany();
        fn.argumentTypes.resize(argc);
        for (uint32_t a = 0; a < argc; ++a) fn.argumentTypes[a] = static_cast<int32_t>(word(ka + 24 + 4 * a));
      }
    }
    uint32_t k = 0;
    if (!list(optionList, "an option list", &k)) return false;
    pkg.options.resize(k);
    for (uint32_t o = 0; o < k; ++o) {
      GameDataExtensionOption& opt = pkg.options[o];
      opt.offset = word(uint64_t{optionList} + 4 + 4 * o);
      // A skipped option stays in the list with a null name and value, so code going through the
      // options has to test the offset or the name.
      if (opt.offset == 0) continue;
      const uint64_t oa = opt.offset;
      if (!file.ContainsWords(oa, 3)) return outside("an option record", opt.offset);
      if (!ReadText(c, word(oa), "an option name", &opt.name, true) ||
          !ReadText(c, word(oa + 4), "an option value", &opt.value, true)) {
        return false;
      }
      opt.kind = static_cast<int32_t>(word(oa + 8));
    }
  }
  // The packages are built in a local vector and handed over last, so an error in any record
  // leaves m_extensions unchanged.
  m_extensions = std::move(packages);
  m_hasExtensions = true;
  return true;
}
