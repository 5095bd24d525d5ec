// The game data file: the file image, which stays loaded for the whole
// run, its container and chunks, the header, and the records of the chunks that
// start-up reads (STRG, CODE, VARI, FUNC, SCPT, GLOB, KVEN, FEAT, EXTN). Records
// refer to each other by offsets into the image and are read in place: every text
// below points into the image.
//
// The other chunks go through a reader table: each subsystem sets the reader of
// its tags (SetChunkReader); a chunk without a reader is kept (KeptChunk) for its
// subsystem to read later.
//
// Bad input (a truncated file, a wrong container size, a chunk running past the
// end, an offset or count pointing outside the file, an unknown chunk) gives a
// clear error on the main console, LastError(), and a failure result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

// Data version from which the code, function and variable chunks use their newer
// record forms.
constexpr uint32_t kGameDataNewFormatVersion = 15;

// --- Header ("GEN8") ------------------------------------------------------------

struct GameDataHeader {
  uint8_t debuggerMessagesOff = 0;  // word 0 bits 0-7
  uint8_t version = 0;              // word 0 bits 8-15 (V)
  uint32_t word1 = 0;               // not read by the runner
  uint32_t configNameOffset = 0;    // word 2
  const char* configName = "Default";  // "Default" when the offset is 0
  uint32_t lastInstanceId = 0;      // word 3
  uint32_t secondIdCounter = 0;     // word 4
  uint32_t gameId = 0;              // word 5
  uint32_t reserved6[4] = {};       // words 6-9
  uint32_t projectNameOffset = 0;   // word 10
  const char* projectName = "";     // "" when the offset is 0
  bool hasWindow = false;           // V >= 8
  uint32_t windowWidth = 0;         // word 15
  uint32_t windowHeight = 0;        // word 16
  uint32_t optionFlags = 0;         // word 17
  uint32_t reserved18 = 0;          // words 18-24: a word, 16 bytes, a 64-bit word
  uint8_t reserved19[16] = {};
  uint64_t reserved23 = 0;
  int32_t splashMode = 3;           // from option flag bits 9-11; start value 3
  uint32_t displayNameOffset = 0;   // word 25 when V >= 10 and splash mode 2 or 3
  const char* displayName = nullptr;  // null: the default "Made with Korvath"
  uint64_t reserved26 = 0;          // words 26-27 when V >= 11
  int64_t inputValue = -1;          // words 28-29 when V >= 12; -1 below
  uint32_t reserved30 = 0;          // word 30 when V >= 13
  uint32_t reserved31 = 0;          // word 31 when V >= 14
  uint32_t roomOrderWord = 0;       // word index of the room count
  std::vector<uint32_t> roomOrder;  // room indices in play order
  uint64_t reservedAfterRooms[5] = {};  // V >= 14
  bool hasGameSpeed = false;        // V >= 14
  float gameSpeed = 0.0f;           // frames per second

  bool NewFormat() const { return version >= kGameDataNewFormatVersion; }
};

// Option-flag bits of header word 17.
constexpr uint32_t kGameFlagFullScreen = 1u << 0;
constexpr uint32_t kGameFlagRoamingSaveArea = 1u << 13;
constexpr uint32_t kGameFlagRunnerInterface = 1u << 16;

// Splash mode from the option flags; `previous` when no splash bit is set.
int32_t GameData_SplashMode(uint32_t optionFlags, int32_t previous);
// Word index of the room count for data version V (the list follows it).
uint32_t GameData_RoomOrderWord(uint32_t version);

// --- Records ------------------------------------------------------------------

// "STRG": one length-prefixed string {u32 length, bytes, 0}.
struct GameDataString {
  uint32_t offset = 0;  // of the length word
  uint32_t length = 0;
  const char* text = nullptr;  // zero-terminated, `length` bytes
};

// "CODE": one code entry (code objects).
struct GameDataCode {
  uint32_t offset = 0;          // 0: no entry at this index
  uint32_t nameOffset = 0;
  const char* name = nullptr;
  uint32_t length = 0;          // bytecode length in bytes
  uint16_t locals = 0;          // new format only
  uint16_t argumentWord = 0;    // new format only
  int32_t bytecodeRelative = 0; // new format: from the position of this field
  uint32_t isScript = 0;        // new format only
  uint32_t bytecodeOffset = 0;  // absolute file offset of the bytecode
};

// "VARI": one variable record.
struct GameDataVariable {
  uint32_t recordOffset = 0;
  uint32_t nameOffset = 0;
  const char* name = nullptr;
  uint32_t kind = 0;       // new format only
  int32_t id = 0;          // new format only
  uint32_t occurrences = 0;
  uint32_t firstOccurrence = 0;
};

struct GameDataVariables {
  bool present = false;
  bool newFormat = false;
  uint32_t globalCount = 0;     // new format only
  uint32_t instanceCount = 0;   // new format only; 0 in the file reads as 2
  uint32_t maxLocals = 0;       // new format only
  uint32_t payloadOffset = 0;
  uint32_t size = 0;
  uint32_t wordCount = 0;       // size / 4
  std::vector<GameDataVariable> variables;
};

// "FUNC": one function entry (script linking).
struct GameDataFunction {
  uint32_t recordOffset = 0;
  uint32_t nameOffset = 0;
  const char* name = nullptr;
  uint32_t occurrences = 0;
  uint32_t firstOccurrence = 0;
};

struct GameDataFunctions {
  bool present = false;
  bool newFormat = false;
  uint32_t payloadOffset = 0;
  uint32_t size = 0;
  uint32_t restOffset = 0;  // new format: the unread remainder after the entries
  std::vector<GameDataFunction> functions;
};

// "SCPT": one script entry (scripts).
struct GameDataScript {
  uint32_t offset = 0;      // 0: no script at this index
  uint32_t nameOffset = 0;
  const char* name = nullptr;
  uint32_t codeIndex = 0;   // bit 31 cleared
  bool constructor = false; // bit 31
};

// "EXTN" (extensions).
struct GameDataExtensionFunction {
  uint32_t offset = 0;
  const char* name = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  int32_t returnType = 0;
  const char* externalName = nullptr;
  std::vector<int32_t> argumentTypes;  // all declared types (the extension table keeps 16)
};

struct GameDataExtensionFile {
  uint32_t offset = 0;  // 0: skipped slot
  const char* fileName = nullptr;
  const char* finalFunction = nullptr;
  const char* initFunction = nullptr;
  uint32_t kind = 0;
  std::vector<GameDataExtensionFunction> functions;
};

struct GameDataExtensionOption {
  uint32_t offset = 0;  // 0: skipped slot
  const char* name = nullptr;
  const char* value = nullptr;  // base64 text
  int32_t kind = 0;             // 0 boolean, 1 number, 2 text
};

struct GameDataExtensionPackage {
  uint32_t offset = 0;  // 0: empty slot
  const char* folderName = nullptr;
  const char* name = nullptr;
  const char* version = nullptr;
  const char* fourthText = nullptr;
  std::vector<GameDataExtensionFile> files;
  std::vector<GameDataExtensionOption> options;
};

// --- Debug symbols (".zrdebug") -----------------------------------------------

struct GameDataDebugSymbols {
  bool loaded = false;
  std::vector<uint8_t> bytes;
  uint32_t dbgiCount = 0, dbgiEntries = 0, dbgiRest = 0;  // offsets into `bytes`
  uint32_t scptCount = 0, scptEntries = 0;
  uint32_t instCount = 0, instEntries = 0;
};

// --- The game data ------------------------------------------------------------

// A reader for one chunk; false fails the load.
using GameDataChunkReader = std::function<bool(const GameDataChunk& chunk)>;

// Steps of start-up that other subsystems own; each is optional.
struct GameDataHooks {
  std::function<void()> initBuiltins;       // pre-pass, after the header: InitKVLFunctions
  std::function<void()> bindExtensions;     // pre-pass, after EXTN: Extension_BindNative
  std::function<void()> beforeChunks;       // LoadGameData steps 2-4
  std::function<void()> afterChunks;        // LoadGameData steps 7-8
};

class GameData {
 public:
  GameData();
  GameData(const GameData&) = delete;
  GameData& operator=(const GameData&) = delete;

  // Takes the file image; forgets everything read from an earlier one.
  void SetImage(std::vector<uint8_t> bytes);
  // Reads a whole file into the image; false (and nothing kept) when it cannot.
  bool ReadFile(const std::string& path);
  bool HasImage() const { return m_hasImage; }
  const uint8_t* Image() const { return m_image.data(); }
  uint8_t* MutableImage() { return m_image.data(); }  // for the in-place patches of linking
  uint32_t ImageSize() const { return m_size; }
  GameDataView View() const { return GameDataView(m_image.data(), m_size); }
  void Clear();

  // Compiled mode (code objects): when on, the code table is parsed and checked but
  // not kept as the file's code (HasCode() stays false). On in this program.
  void SetNativeScripts(bool on) { m_nativeScripts = on; }

  // The two chunk walks: the pre-pass and the main load. Both return false with LastError() on bad input.
  bool PrePass();
  bool LoadGameData();

  // Sets the reader of a chunk tag of the load pass (in place of keeping the
  // chunk). A null reader has the chunk kept again.
  void SetChunkReader(uint32_t tag, GameDataChunkReader reader);
  // The reader set for a tag (null when none): a later library can add to it.
  GameDataChunkReader ChunkReader(uint32_t tag) const;
  GameDataHooks& Hooks() { return m_hooks; }

  // Chunks kept for subsystems that have no reader yet (latest of each tag).
  const GameDataChunk* KeptChunk(uint32_t tag) const;
  const std::vector<GameDataChunk>& KeptChunks() const { return m_kept; }

  // Every chunk of the file in order (after a successful walk).
  const std::vector<GameDataChunk>& Chunks() const { return m_chunks; }

  const std::string& LastError() const { return m_error; }
  bool UnknownChunkMet() const { return m_unknownChunk; }

  // Read state.
  bool HasHeader() const { return m_hasHeader; }
  const GameDataHeader& Header() const { return m_header; }
  uint32_t Version() const { return m_header.version; }
  bool NewFormat() const { return m_header.NewFormat(); }

  const std::vector<GameDataString>& Strings() const { return m_strings; }
  // The text of string `index`, or null outside the table.
  const char* String(uint32_t index) const;
  const std::vector<GameDataCode>& Code() const { return m_code; }
  bool HasCode() const { return m_hasCode; }
  const GameDataVariables& Variables() const { return m_variables; }
  const GameDataFunctions& Functions() const { return m_functions; }
  const std::vector<GameDataScript>& Scripts() const { return m_scripts; }
  bool HasScripts() const { return m_hasScripts; }
  const std::vector<uint32_t>& GlobalScripts() const { return m_globalScripts; }
  const std::vector<uint32_t>& GameEndScripts() const { return m_gameEndScripts; }
  const std::vector<const char*>& Features() const { return m_features; }
  const std::vector<GameDataExtensionPackage>& Extensions() const { return m_extensions; }
  bool HasExtensions() const { return m_hasExtensions; }

  // Offsets of the occurrences of a variable or function, following the chains in
  // the bytecode (read only; the patching itself is linking, script linking). False
  // when a link leaves the file.
  bool VariableOccurrences(const GameDataVariable& v, std::vector<uint32_t>* out) const;
  bool FunctionOccurrences(const GameDataFunction& f, std::vector<uint32_t>* out) const;

  // The old-format bytecode rewrite of LoadGameData for V < 15, done
  // once per image; exposed for tests.
  void RewriteOldBytecode();

  // Debug symbols read beside the game file.
  GameDataDebugSymbols& DebugSymbols() { return m_debug; }
  const GameDataDebugSymbols& DebugSymbols() const { return m_debug; }
  // Walks a ".zrdebug" image into `out`; false on a malformed file (nothing kept).
  static bool ReadDebugSymbols(std::vector<uint8_t> bytes, GameDataDebugSymbols* out, std::string* error);

  // Record readers, public for the tests and the fuzz target. Each checks every
  // offset and count against the file and returns false with LastError() set.
  bool ReadHeader(const GameDataChunk& c);
  bool ReadStrings(const GameDataChunk& c);
  bool ReadCode(const GameDataChunk& c);
  bool ReadVariables(const GameDataChunk& c);
  bool ReadFunctions(const GameDataChunk& c);
  bool ReadScripts(const GameDataChunk& c);
  bool ReadCodeList(const GameDataChunk& c, std::vector<uint32_t>* out);
  bool ReadFeatures(const GameDataChunk& c);
  bool ReadExtensions(const GameDataChunk& c);

  // Formats an error, keeps it as LastError() and writes it to the main console.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  bool WalkChunks();
  void ResetRead();
  bool ReadText(const GameDataChunk& c, uint32_t offset, const char* what, const char** out, bool allowNull);

  std::vector<uint8_t> m_image;  // the file plus 128 zero bytes of slack
  uint32_t m_size = 0;
  bool m_hasImage = false;
  bool m_nativeScripts = true;
  bool m_bytecodeRewritten = false;
  std::string m_error;
  bool m_unknownChunk = false;

  std::vector<GameDataChunk> m_chunks;
  std::vector<GameDataChunk> m_kept;
  std::map<uint32_t, GameDataChunkReader> m_readers;
  GameDataHooks m_hooks;

  bool m_hasHeader = false;
  GameDataHeader m_header;
  std::vector<GameDataString> m_strings;
  std::vector<GameDataCode> m_code;
  bool m_hasCode = false;
  GameDataVariables m_variables;
  GameDataFunctions m_functions;
  std::vector<GameDataScript> m_scripts;
  bool m_hasScripts = false;
  std::vector<uint32_t> m_globalScripts;
  std::vector<uint32_t> m_gameEndScripts;
  std::vector<const char*> m_features;
  std::vector<GameDataExtensionPackage> m_extensions;
  bool m_hasExtensions = false;
  GameDataDebugSymbols m_debug;
};

// The runner's game data (one per run).
extern GameData g_GameData;

// The start-up entries over g_GameData.
bool GameData_PrePass();
bool LoadGameData();
