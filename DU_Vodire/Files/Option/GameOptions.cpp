// The game options: defaults, the chunk's settings and the named constants.
#include "DU_Vodire/Files/Option/GameOptions.h"

#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Win32/Window.h"

// Holds the one global set of options and fills it from a game-data chunk. GameOptions_Load has
// the chunk read into a record, refuses a version other than 2 with a message, and hands the
// record to GameOptions_Apply, which decodes the flag word, copies some switches into globals that
// other subsystems read, and then scans the named constants. GameOptions_Reset has to run before
// loading, since a chunk in the older layout changes nothing here.
GameOptions g_GameOptions;
void (*g_GameOptionsApplyProgram)(const GameOptions& options) = nullptr;

namespace {

// Parsing stops at the first character that does not fit, and text with no number gives 0: "12b"
// gives 12, "0x10" gives 0.
int32_t Decimal(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

}  // namespace

void GameOptions_Reset() {
  g_GameOptions.showCursor = true;
  g_GameOptions.allowFullscreenSwitching = true;
  g_GameOptions.errorDialog = true;
  g_GameOptions.pauseWhenInactive = false;
  g_GameOptions.errorsEndGame = false;
  g_GameOptions.constantCount = 0;
  g_WindowStartup.showCursorOption = true;
  g_WindowStartup.allowFullscreenSwitching = true;
}

bool GameOptions_Apply(const GameOptionsRecord& r, bool liveWallpaper) {
  if (!r.versioned) return true;  // the older layout: every default stays
  if (r.version != 2) return false;
  GameOptions& o = g_GameOptions;
  const uint64_t f = r.flags;
  o.showCursor = (f & optn::kShowCursor) != 0;
  o.allowFullscreenSwitching = (f & optn::kAllowFullscreenSwitch) != 0;
  o.pauseWhenInactive = (f & optn::kPauseWhenInactive) != 0;
  o.errorsEndGame = (f & optn::kErrorsEndGame) != 0;
  o.collisionCompatibility = (f & optn::kCollisionCompatibility) != 0;
  o.sandboxOff = (f & optn::kSandboxOff) != 0;
  o.copyOnWriteArrays = (f & optn::kCopyOnWriteArrays) != 0;
  // This bit and the next three tested ask for the lenient or legacy behaviour, so the test is
  // inverted: a flag word of 0 turns all four switches on.
  o.strictJson = (f & optn::kLenientJson) == 0;
  o.strictNumbers = (f & optn::kLenientNumbers) == 0;
  o.boundMethodOther = (f & optn::kLegacyMethodOther) == 0;
  o.audioErrorsFatal = (f & optn::kAudioErrorsNotScriptErrors) == 0;
  o.hasWindowColour = true;
  // Whatever the record has in the top byte, the stored alpha is 0xFF: 0x00336699 becomes
  // 0xFF336699.
  o.windowColour = r.windowColour | 0xFF000000u;
  o.constantCount = static_cast<int32_t>(r.constants.size());

  g_WindowStartup.showCursorOption = o.showCursor;
  g_WindowStartup.allowFullscreenSwitching = o.allowFullscreenSwitching;
  g_CollisionCompatibility = o.collisionCompatibility;
  g_ArrayCopyOnWrite = o.copyOnWriteArrays;
  g_StrictNumberText = o.strictNumbers;
  g_MethodSelfAsOther = o.boundMethodOther;
  // The sandbox is switched off only by the chunk's own bit, and never for a live wallpaper.
  LoadSave_SetSandbox(o.sandboxOff, liveWallpaper);

  // Names must match exactly; others are passed over, though constantCount includes them. When a
  // name occurs twice, the later entry wins.
  for (const GameOptionsConstant& k : r.constants) {
    if (std::strcmp(k.name, "@@SleepMargin") == 0) {
      o.hasSleepMargin = true;
      o.sleepMargin = Decimal(k.value);
    } else if (std::strcmp(k.name, "@@DrawColour") == 0) {
      o.hasDrawColour = true;
      // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
      o.drawColour = static_cast<uint32_t>(std::strtoul(k.value, nullptr, 0));
    } else if (std::strcmp(k.name, "@@VersionMajor") == 0) {
      o.versionMajor = Decimal(k.value);
    } else if (std::strcmp(k.name, "@@VersionMinor") == 0) {
      o.versionMinor = Decimal(k.value);
    } else if (std::strcmp(k.name, "@@VersionBuild") == 0) {
      o.versionBuild = Decimal(k.value);
    } else if (std::strcmp(k.name, "@@VersionRevision") == 0) {
      o.versionRevision = Decimal(k.value);
    }
  }
  // Runs last so that the hook sees the constants as well as the flags.
  if (g_GameOptionsApplyProgram != nullptr) g_GameOptionsApplyProgram(o);
  return true;
}

bool GameOptions_Load(const GameDataChunk& chunk, bool liveWallpaper, std::string* error) {
  GameOptionsRecord r;
  if (!GameOptionsData_ReadChunk(chunk, &r, error)) return false;
  // GameOptions_Apply would refuse this version too, but without setting a message.
  if (r.versioned && r.version != 2) {
    if (error != nullptr) *error = "Error on load\nChunk OPTN: unsupported version\n";
    return false;
  }
  return GameOptions_Apply(r, liveWallpaper);
}
