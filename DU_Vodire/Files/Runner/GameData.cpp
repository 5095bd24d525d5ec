// The container, the two chunk walks and the reader table of the game data file
// The record readers are in GameDataChunks.cpp.
#include "DU_Vodire/Files/Runner/GameData.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "DU_Vodire/Files/Runner/Console.h"

// Holds the file image in memory and walks its chunks twice. SetImage or ReadFile comes first;
// PrePass then drops earlier read state, settles the data version and reads the header, strings,
// code, variables and extensions, and LoadGameData goes over the same chunks for the rest, through
// kLoadTable and the readers that subsystems have set. Both passes rebuild the chunk list with
// WalkChunks, which checks the bounds before a record is read. Payloads and texts point into the
// image, so they last only as long as it does. Fail records an error, and its false result travels
// up to the caller.
GameData g_GameData;

namespace {

// SetImage subtracts this from its size limit, so the padded size fits in 32 bits too. View() is
// built from m_size and leaves the slack out.
constexpr size_t kImageSlack = 128;

// The built-in step for a tag. A reader set for the same tag runs after this step, even for Skip,
// so Skip only means that the class itself does nothing with the chunk in the main load.
enum class LoadAction { Header, Scripts, Functions, GlobalList, EndList, Features, Code, Subsystem, Nine, Skip };

struct LoadEntry {
  uint32_t tag;
  LoadAction action;
};

// The reader table of LoadGameData. "Subsystem" chunks are read by the reader
// their subsystem sets (SetChunkReader); one without a reader is kept for later.
const LoadEntry kLoadTable[] = {
    {GameData_Tag("GEN8"), LoadAction::Header},
    {GameData_Tag("OPTN"), LoadAction::Subsystem},  // instances (game options)
    {GameData_Tag("LANG"), LoadAction::Subsystem},  // instances
    {GameData_Tag("EXTN"), LoadAction::Skip},       // pre-pass only
    {GameData_Tag("SOND"), LoadAction::Subsystem},  // audio
    {GameData_Tag("AGRP"), LoadAction::Subsystem},  // audio
    {GameData_Tag("AUDO"), LoadAction::Subsystem},  // audio
    {GameData_Tag("SPRT"), LoadAction::Subsystem},  // sprites
    {GameData_Tag("BGND"), LoadAction::Subsystem},  // rooms
    {GameData_Tag("PATH"), LoadAction::Subsystem},  // instances
    {GameData_Tag("SCPT"), LoadAction::Scripts},
    {GameData_Tag("FUNC"), LoadAction::Functions},
    {GameData_Tag("SHDR"), LoadAction::Subsystem},  // renderer
    {GameData_Tag("FONT"), LoadAction::Subsystem},  // textures
    {GameData_Tag("TMLN"), LoadAction::Subsystem},  // instances
    {GameData_Tag("OBJT"), LoadAction::Subsystem},  // instances
    {GameData_Tag("FEDS"), LoadAction::Subsystem},  // particles and effects
    {GameData_Tag("ACRV"), LoadAction::Subsystem},  // sequences
    {GameData_Tag("SEQN"), LoadAction::Subsystem},  // sequences
    {GameData_Tag("TAGS"), LoadAction::Subsystem},  // instances
    {GameData_Tag("ROOM"), LoadAction::Subsystem},  // rooms
    {GameData_Tag("EMBI"), LoadAction::Subsystem},  // textures, then particle sprites
    {GameData_Tag("TGIN"), LoadAction::Subsystem},  // textures
    {GameData_Tag("PSEM"), LoadAction::Subsystem},  // particles and effects
    {GameData_Tag("PSYS"), LoadAction::Subsystem},  // particles and effects
    {GameData_Tag("TXTR"), LoadAction::Subsystem},  // texture pages (textures)
    {GameData_Tag("TPAG"), LoadAction::Subsystem},  // read in place by the textures
    {GameData_Tag("GLOB"), LoadAction::GlobalList},
    {GameData_Tag("KVEN"), LoadAction::EndList},
    {GameData_Tag("FEAT"), LoadAction::Features},
    {GameData_Tag("CODE"), LoadAction::Code},       // old-format bytecode rewrite
    {GameData_Tag("NINE"), LoadAction::Nine},
    {GameData_Tag("DAFL"), LoadAction::Skip},
    {GameData_Tag("HELP"), LoadAction::Skip},
    {GameData_Tag("RASP"), LoadAction::Skip},
    {GameData_Tag("PSPS"), LoadAction::Skip},
    {GameData_Tag("STAT"), LoadAction::Skip},
    {GameData_Tag("STRG"), LoadAction::Skip},       // pre-pass
    {GameData_Tag("VARI"), LoadAction::Skip},       // pre-pass
};

// Null means the table does not know the tag. That differs from Skip: without a reader, such a
// chunk makes the whole load fail.
const LoadEntry* FindLoadEntry(uint32_t tag) {
  for (const LoadEntry& e : kLoadTable) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

bool IsHeaderTag(uint32_t tag) {
  return tag == GameData_Tag("GEN8") || tag == GameData_Tag("GEN7") || tag == GameData_Tag("GENL");
}

}  // namespace

// Bits 9 and 10 are tested together first, and bit 11 counts only when both are clear: 0x600 gives
// 4, 0x200 gives 1, 0xC00 gives 2 and 0x800 gives 3.
int32_t GameData_SplashMode(uint32_t flags, int32_t previous) {
  const bool b9 = flags & (1u << 9), b10 = flags & (1u << 10), b11 = flags & (1u << 11);
  if (b9 && b10) return 4;
  if (b9) return 1;
  if (b10) return 2;
  if (b11) return 3;
  return previous;
}

// Each step makes room for the header words a version adds before the room count: 8 adds words
// 11-24, 10 adds word 25, 11 adds 26-27, 12 adds 28-29, 13 adds word 30 and 14 adds word 31. A new
// version with more words needs a new step here, or ReadHeader takes the count from the wrong
// word.
uint32_t GameData_RoomOrderWord(uint32_t v) {
  if (v < 8) return 11;
  if (v <= 9) return 25;
  if (v == 10) return 26;
  if (v == 11) return 28;
  if (v == 12) return 30;
  if (v == 13) return 31;
  return 32;
}

GameData::GameData() = default;

// Returns false so that a reader can end with "return Fail(...)". Text beyond 1023 characters is
// cut off, and the result is printed through "%s" so that a percent sign in a name is not taken as
// a format.
bool GameData::Fail(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_error = text;
  g_MainConsole->Output("%s", text);
  return false;
}

// Keeps the image, the chunk readers and the hooks, so PrePass can start over on the same file.
// m_bytecodeRewritten stays as well, because it describes the bytes of the image and not what was
// read from them; only Clear resets it.
void GameData::ResetRead() {
  m_error.clear();
  m_unknownChunk = false;
  m_chunks.clear();
  m_kept.clear();
  m_hasHeader = false;
  m_header = GameDataHeader();
  m_strings.clear();
  m_code.clear();
  m_hasCode = false;
  m_variables = GameDataVariables();
  m_functions = GameDataFunctions();
  m_scripts.clear();
  m_hasScripts = false;
  m_globalScripts.clear();
  m_gameEndScripts.clear();
  m_features.clear();
  m_extensions.clear();
  m_hasExtensions = false;
}

void GameData::Clear() {
  ResetRead();
  m_image.clear();
  m_size = 0;
  m_hasImage = false;
  m_bytecodeRewritten = false;
}

void GameData::SetImage(std::vector<uint8_t> bytes) {
  Clear();
  // Clear has already run, so a file that is too large leaves no image at all, and HasImage()
  // reports false.
  if (bytes.size() > UINT32_MAX - kImageSlack) {
    Fail("Error attempting to load wad file: %zu bytes is larger than a game file can be\n", bytes.size());
    return;
  }
  m_size = static_cast<uint32_t>(bytes.size());
  m_image = std::move(bytes);
  m_image.resize(m_size + kImageSlack, 0);  // slack: zeros after the end, never read through a view
  m_hasImage = true;
}

bool GameData::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff len = in.tellg();
  // tellg gives -1 on failure, which must not reach the cast to size_t below.
  if (len < 0) return false;
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  // The image is replaced only after the whole file is in memory, so a failed read leaves the
  // earlier one in place. An empty file passes here and is refused later by WalkChunks.
  if (len > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), len)) return false;
  SetImage(std::move(bytes));
  return m_hasImage;
}

void GameData::SetChunkReader(uint32_t tag, GameDataChunkReader reader) {
  // An empty function is never stored. LoadGameData relies on this when it calls any reader it
  // finds in the map without testing it.
  if (reader) {
    m_readers[tag] = std::move(reader);
  } else {
    m_readers.erase(tag);
  }
}

// Returns a copy, so a caller can wrap the earlier reader in a new one and set that without losing
// the first.
GameDataChunkReader GameData::ChunkReader(uint32_t tag) const {
  auto it = m_readers.find(tag);
  return it != m_readers.end() ? it->second : GameDataChunkReader();
}

const GameDataChunk* GameData::KeptChunk(uint32_t tag) const {
  // Searches from the back so that the last of several chunks with one tag wins. The pointer goes
  // into m_kept and is invalid once a new pass clears that list.
  for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
    if (it->tag == tag) return &*it;
  }
  return nullptr;
}

const char* GameData::String(uint32_t index) const {
  return index < m_strings.size() ? m_strings[index].text : nullptr;
}

// Checks the container and every chunk's bounds, and lists the chunks.
bool GameData::WalkChunks() {
  m_chunks.clear();
  if (!m_hasImage) return Fail("Error attempting to load wad file: no game file loaded\n");
  if (m_size < 8) {
    return Fail("Error attempting to load wad file with unexpected size %d szFORM %d\n"
                "The file is too short to hold the container header.\n",
                static_cast<int>(m_size), 0);
  }
  const GameDataView file = View();
  uint32_t form = 0;
  file.U32(4, &form);
  // The stored size leaves out the 8 header bytes: a file of 1000 bytes must hold 992 here. The
  // short-file test above keeps the subtraction from wrapping.
  if (form != m_size - 8) {
    return Fail("Error attempting to load wad file with unexpected size %d szFORM %d\n",
                static_cast<int>(m_size), static_cast<int>(form));
  }
  // A 64-bit position cannot wrap when a 32-bit chunk size is added, so a huge size reaches the
  // bounds test below as it is.
  uint64_t pos = 8;
  while (pos < m_size) {
    uint32_t tag = 0, size = 0;
    // Chunks follow each other without gaps, so 1 to 7 bytes left over at the end count as a
    // truncated header and fail the walk.
    if (!file.U32(pos, &tag) || !file.U32(pos + 4, &size)) {
      return Fail("Error attempting to load wad file: truncated chunk header at offset %u (file size %u)\n",
                  static_cast<unsigned>(pos), m_size);
    }
    if (!file.Contains(pos + 8, size)) {
      return Fail("Error attempting to load wad file: chunk %s at offset %u has size %u, past the end of the file (size %u)\n",
                  GameDataTagText(tag).c_str(), static_cast<unsigned>(pos), size, m_size);
    }
    GameDataChunk c;
    c.tag = tag;
    c.offset = static_cast<uint32_t>(pos + 8);
    c.size = size;
    c.payload = m_image.data() + c.offset;
    c.file = file;
    m_chunks.push_back(c);
    // The 8 header bytes move the walk forward even for an empty chunk, so the loop always ends.
    pos += 8 + uint64_t{size};
  }
  return true;
}

bool GameData::PrePass() {
  ResetRead();
  if (!WalkChunks()) return false;
  // The record forms of CODE, VARI and FUNC depend on the data version: take it
  // from the header first, so that a header placed after them still decides.
  for (const GameDataChunk& c : m_chunks) {
    uint32_t w0 = 0;
    // The first header chunk with a readable word decides. The version is the second-lowest byte:
    // a word of 0x00000F01 gives 15, which selects the newer record forms.
    if (IsHeaderTag(c.tag) && c.PayloadU32(0, &w0)) {
      m_header.version = static_cast<uint8_t>((w0 >> 8) & 0xFF);
      break;
    }
  }
  for (const GameDataChunk& c : m_chunks) {
    if (c.size == 0) continue;
    if (c.tag == GameData_Tag("VARI")) {
      g_VerboseConsole->Output("VARI_Load()\n");
      if (!ReadVariables(c)) return false;
    } else if (c.tag == GameData_Tag("EXTN")) {
      if (!ReadExtensions(c)) return false;
      if (m_hooks.bindExtensions) m_hooks.bindExtensions();
    } else if (c.tag == GameData_Tag("STRG")) {
      g_VerboseConsole->Output("ID_STRG\n");
      if (!ReadStrings(c)) return false;
    } else if (c.tag == GameData_Tag("CODE")) {
      g_VerboseConsole->Output("Code_Load()\n");
      if (!ReadCode(c)) return false;
    } else if (IsHeaderTag(c.tag)) {
      g_VerboseConsole->Output("Get Header Information\n");
      if (!ReadHeader(c)) return false;
      g_VerboseConsole->Output("InitKVLFunctions\n");
      // Runs at the header's place in file order, so chunks that stand before the header have been
      // read by then and later ones have not.
      if (m_hooks.initBuiltins) m_hooks.initBuiltins();
    }
  }
  return true;
}

// Does not call ResetRead, since the strings, code and variables of the pre-pass must survive. The
// beforeChunks hook runs even when no image is loaded.
bool GameData::LoadGameData() {
  g_VerboseConsole->Output("LoadGameData()\n");
  g_VerboseConsole->Output("initialise everything! %p, %u\n", static_cast<const void*>(m_image.data()), m_size);
  if (m_hooks.beforeChunks) m_hooks.beforeChunks();
  if (!m_hasImage) return Fail("Error attempting to load wad file: no game file loaded\n");
  m_error.clear();
  m_unknownChunk = false;
  m_kept.clear();
  if (!WalkChunks()) return false;
  std::string unknown;
  for (const GameDataChunk& c : m_chunks) {
    GameDataTagText name(c.tag);
    g_VerboseConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", name.c_str(), c.size,
                             static_cast<double>(c.size) * (1.0 / 1048576.0));
    if (c.size == 0) continue;
    const LoadEntry* e = FindLoadEntry(c.tag);
    auto reader = m_readers.find(c.tag);
    const bool hasReader = reader != m_readers.end();
    // A reader alone is enough to make a tag known; it needs no row in kLoadTable.
    if (e == nullptr && !hasReader) {
      g_MainConsole->Output("unknown Chunk %s:%d\n", name.c_str(), static_cast<int32_t>(c.tag));
      m_unknownChunk = true;
      if (unknown.empty()) unknown = name.c_str();
      // The walk goes on so that the remaining chunks are still read and every unknown tag is
      // listed on the console. The failure is reported at the end.
      continue;
    }
    bool ok = true;
    if (e != nullptr) {
      switch (e->action) {
        case LoadAction::Header: ok = ReadHeader(c); break;
        case LoadAction::Scripts: ok = ReadScripts(c); break;
        case LoadAction::Functions: ok = ReadFunctions(c); break;
        case LoadAction::GlobalList: ok = ReadCodeList(c, &m_globalScripts); break;
        case LoadAction::EndList: ok = ReadCodeList(c, &m_gameEndScripts); break;
        case LoadAction::Features: ok = ReadFeatures(c); break;
        case LoadAction::Code:
          // ReadCode sets m_hasCode only when native scripts are off, so in compiled mode the
          // bytecode is left alone.
          if (m_hasCode && !NewFormat()) RewriteOldBytecode();
          break;
        case LoadAction::Subsystem:
          if (!hasReader) m_kept.push_back(c);
          break;
        case LoadAction::Nine: g_MainConsole->Output("Nine-slice resource type not handled yet\n"); break;
        case LoadAction::Skip: break;
      }
    }
    if (!ok) return false;
    // Runs after the built-in step, so a reader set for SCPT, for instance, already finds
    // Scripts() filled.
    if (hasReader && !reader->second(c)) {
      // Subtracting 8 gives the place of the chunk header, the same offset that the messages of
      // WalkChunks use.
      return Fail("Error on load\nChunk %s at offset %u could not be read\n", name.c_str(), c.offset - 8);
    }
  }
  if (m_hooks.afterChunks) m_hooks.afterChunks();
  // The afterChunks hook has run by now, so a false result here still comes with everything else
  // loaded. m_error is set directly because the console already has a line for each unknown chunk,
  // and it names just the first.
  if (m_unknownChunk) {
    m_error = "unknown Chunk " + unknown;
    return false;
  }
  return true;
}

bool GameData_PrePass() { return g_GameData.PrePass(); }
bool LoadGameData() { return g_GameData.LoadGameData(); }
