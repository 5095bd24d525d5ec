/*
 * Resolves the game file path, then loads the options file, the debug symbols and the game image
 * in that order, recording what it found in the RunnerGameFiles passed in. The path comes from the
 * settings or, when not headless, from a dialog service, and is written back to the settings
 * before the options are applied. Missing or bad options and symbols do not stop the load; having
 * no path or no image ends it with exit code 1.
 */
#include "DU_Vodire/Files/Runner/GameDataLoad.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"

RunnerGameFiles g_RunnerGameFiles;

namespace {

// stat follows symbolic links, so a link to a file counts; a missing path or a folder gives false.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  // An empty file still succeeds with an empty vector, which ReadDebugSymbols then rejects for
  // being under 8 bytes.
  out->assign(s.begin(), s.end());
  return true;
}

// The position of the last '/' or else of the last '\'.
size_t LastSeparator(const std::string& path) {
  // A backslash counts only when the path holds no slash at all: "a/b\c" splits after "a".
  size_t p = path.rfind('/');
  return p != std::string::npos ? p : path.rfind('\\');
}

}  // namespace

bool GameData::ReadDebugSymbols(std::vector<uint8_t> bytes, GameDataDebugSymbols* out, std::string* error) {
  *out = GameDataDebugSymbols();
  const uint64_t size = bytes.size();
  GameDataView file(bytes.data(), size);
  uint32_t form = 0;
  // The word at offset 4 must equal the byte count after the 8-byte header, so a 100-byte file has
  // to store 92. Testing size < 8 first keeps size - 8 from wrapping.
  if (size < 8 || !file.U32(4, &form) || form != size - 8) {
    if (error) *error = "debug symbols: unexpected container size";
    return false;
  }
  // Filled locally and moved to *out only on success, so a failed parse leaves *out as reset
  // above.
  GameDataDebugSymbols d;
  uint64_t pos = 8;
  while (pos < size) {
    uint32_t tag = 0, len = 0;
    // One to seven stray bytes after the last chunk fail here as well, since they cannot hold a
    // chunk header.
    if (!file.U32(pos, &tag) || !file.U32(pos + 4, &len) || !file.Contains(pos + 8, len)) {
      if (error) *error = "debug symbols: chunk runs past the end of the file";
      return false;
    }
    const uint64_t at = pos + 8;
    g_VerboseConsole->Output("Process Chunk: %s   %d\n", GameDataTagText(tag).c_str(), static_cast<int>(len));
    uint32_t count = 0;
    if (tag == GameData_Tag("DBGI")) {
      // u32 count, count u32 entries, then a u32 and the rest.
      if (!file.U32(at, &count) || count > (len / 4) || uint64_t{count} * 4 + 8 > len) {
        if (error) *error = "debug symbols: DBGI list runs past its chunk";
        return false;
      }
      d.dbgiCount = count;
      d.dbgiEntries = static_cast<uint32_t>(at + 4);
      d.dbgiRest = static_cast<uint32_t>(at + 4 + uint64_t{count} * 4);
    } else if (tag == GameData_Tag("SCPT") || tag == GameData_Tag("INST")) {
      if (len < 4) {
        if (error) *error = "debug symbols: list chunk without a count";
        return false;
      }
      file.U32(at, &count);
      (tag == GameData_Tag("SCPT") ? d.scptCount : d.instCount) = count;
      (tag == GameData_Tag("SCPT") ? d.scptEntries : d.instEntries) = static_cast<uint32_t>(at + 4);
    }
    pos = at + len;
  }
  // The positions kept in d are offsets into these bytes, counted from the start of the file, so
  // they hold after the move.
  d.bytes = std::move(bytes);
  d.loaded = true;
  *out = std::move(d);
  return true;
}

RunnerLoadResult RunnerLoadGame(GameData& data, CommandLineSettings& settings, RunnerOptions& options,
                                RunnerGameFiles& files, const RunnerLoadServices& services) {
  RunnerLoadResult result;
  g_VerboseConsole->Output("RunnerLoadGame: %s\n", settings.gameFile ? settings.gameFile->c_str() : "(null)");

  std::string path;
  if (!settings.gameFile) {
    std::optional<std::string> chosen;
    if (!settings.headless && services.openGameFileDialog) chosen = services.openGameFileDialog();
    if (!chosen) {
      result.exitCode = 1;
      return result;
    }
    path = *chosen;
  } else {
    path = *settings.gameFile;
    size_t sep = LastSeparator(path);
    // A folder set beforehand is kept. Otherwise "games/x.bin" gives "games/" and a bare "x.bin"
    // gives "./".
    if (files.gameFolder.empty()) {
      files.gameFolder = sep == std::string::npos ? std::string("./") : path.substr(0, sep) + "/";
    }
    // The program's bundle is the file system; the save-area fallback comes with
    // the file layer (file layer).
    if (!IsRegularFile(path)) g_VerboseConsole->Output("not in bundle\n");
    g_VerboseConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
  }
  files.gamePath = path;
  settings.gameFile = path;
  g_VerboseConsole->Output("ZRG Game launching. Game file: %s\n", path.c_str());

  // Options beside the game file.
  files.hasOptions = false;
  files.options = OptionsIni();
  files.optionsPath.clear();
  size_t sep = LastSeparator(path);
  if (sep != std::string::npos) {
    files.optionsPath = path.substr(0, sep + 1) + "/options.ini";
    g_VerboseConsole->Output("Checking if INIFile exists at %s\n", files.optionsPath.c_str());
    if (IsRegularFile(files.optionsPath)) {
      g_VerboseConsole->Output("INIFile %s Exists, loading....\n", files.optionsPath.c_str());
      files.hasOptions = files.options.LoadFile(files.optionsPath);
    }
  }
  Options_ReadIni(files.hasOptions ? &files.options : nullptr, settings, options);

  // Debug symbols.
  size_t dot = path.rfind('.');
  files.debugPath = (dot == std::string::npos ? path : path.substr(0, dot)) + ".zrdebug";
  std::vector<uint8_t> debugBytes;
  // Symbols are optional: a parse error is reported on the main console and the load goes on.
  if (IsRegularFile(files.debugPath) && ReadWhole(files.debugPath, &debugBytes)) {
    std::string error;
    if (!GameData::ReadDebugSymbols(std::move(debugBytes), &data.DebugSymbols(), &error)) {
      g_MainConsole->Output("%s: %s\n", files.debugPath.c_str(), error.c_str());
    }
  }

  g_VerboseConsole->Output("Reading File %s\n", path.c_str());
  // An image already held by data is kept, and the file is not read again.
  if (!data.HasImage()) {
    if (data.ReadFile(path)) {
      g_VerboseConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(data.ImageSize()));
    } else {
      g_ReleaseConsole->Output("FAILED to load File %s\n", path.c_str());
    }
  }
  if (!data.HasImage()) {
    char text[4200];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
    if (services.showMessage) {
      services.showMessage(text);
    } else {
      g_ReleaseConsole->Output("%s\n", text);
    }
    result.exitCode = 1;
    return result;
  }
  result.ok = true;
  return result;
}
