// The program's command line: turns the UTF-8 command-line text into
// the runner settings that start-up and the subsystems read, and keeps every token
// for the script built-ins parameter_count and parameter_string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Limits of the token buffer and the token list.
constexpr size_t kCommandLineTokenBufferSize = 4096;  // a longer token is cut at 4095 bytes
constexpr size_t kCommandLineMaxTokens = 100;         // later tokens are parsed but not kept

// Mask the debug overlay takes for "-debug" (and the "Debug" key of /options.ini),
// and the bits "-audiodebug" adds (debug overlay).
constexpr uint32_t kDebugOverlayMaskDebug = 0x40000002u;
constexpr uint32_t kDebugOverlayMaskAudio = 0x40000010u;

// Monitor choice of "-monitor" (window).
enum class MonitorChoice : int32_t { Main = 0, Index = 1, Span = 2 };

// Vertex-buffer method of "-multivb" / "-novb" and /options.ini.
enum class VertexBufferMethod : int32_t { Single = 0, Multiple = 1, None = 2 };

// Every setting the command line writes. The first group is reset at the start of
// every parse; all the others keep their value from an earlier parse (or their
// start value below) unless an option sets them.
struct CommandLineSettings {
  // --- reset by every parse -------------------------------------------------
  bool codeExecution = true;          // "-oldexec" switches it off (code objects)
  uint32_t debugOverlayMask = 0;      // overlay window mask ("-debug", "-audiodebug")
  uint32_t debugOverlaySavedMask = 0; // overlay saved mask ("-debug")
  bool skipExtensionCalls = false;    // "-ext" (extension calls)
  bool recordInput = false;           // "-record <file>" (input)
  bool playbackInput = false;         // "-playback <file>" (input)
  bool audio = true;                  // "-noaudio" switches it off (audio)
  bool forceWindowed = false;         // "-inawindow"

  // --- kept across parses -----------------------------------------------------
  std::optional<std::string> gameFile;    // "-game"; start-up pre-sets data.win beside the program
  std::optional<std::string> exitGame;    // "-exit"
  std::optional<std::string> minidumpDir; // "-minidumpdir"
  std::optional<std::string> dir;         // "-dir" (recorded only)
  std::optional<std::string> zrdebugPath; // "-zrdebugpath" (recorded only)
  std::optional<std::string> inputFile;   // shared by "-record" and "-playback"
  std::optional<std::string> outputFile;      // "-output"
  std::optional<std::string> debugOutputFile; // "-debugoutput"
  std::optional<std::string> profileDumpFile; // "-profiledump <file> <frames>"
  int32_t profileDumpFrames = 0;
  int32_t debuggerPort = 0;  // "-debugger <port>": the remote debugger link listens (0: closed)
  bool debuggerWait = false;  // "-debuggerwait": with the link open, the game starts held until a debugger lets it go
  // "-debuggerping <address> <port>": with the link open, it pings the debugger there until one connects.
  std::optional<std::string> debuggerPingAddress;
  int32_t debuggerPingPort = 0;

  bool physicsAssertions = false;  // "-debug" (physics)
  bool trace = false;              // "-trace" (interpreter); also /options.ini "Trace"
  bool vmTrace = false;            // "-vmtrace" (recorded only)
  bool showErrors = true;          // "-noerrors" switches it off until the game options load
  bool crashHandling = false;      // "-minidump", "-fullminidump", "-headless"
  bool fullMinidump = false;       // "-fullminidump"
  bool outputDebugString = false;  // "-outputdebugstring"
  bool output = false;             // "-output" given
  bool debugOutput = false;        // "-debugoutput" given
  bool software = false;           // "-software" (recorded only)
  bool intel = false;              // "-intel" (recorded only; two flags)
  bool intel2 = false;
  bool networkDebug = false;       // "-networkdebug" (networking)
  bool vanillaGfx = false;         // "-vanillaGFX" (recorded only)
  bool headless = false;           // "-headless"
  bool gcDisabled = false;         // "-headless": the collector is switched off (garbage collector)
  bool profileDump = false;        // "-profiledump" given

  int32_t sleepMargin = 10;                // ms; "-sleepmargin" or /options.ini
  bool sleepMarginFromCommandLine = false;
  VertexBufferMethod vertexBufferMethod = VertexBufferMethod::Single;
  bool vertexBufferFromCommandLine = false;  // "-multivb" / "-novb"
  bool compressTextures = false;             // "-compresstextures" (recorded only)
  bool alternateSync = false;                // "-manualvsync" or /options.ini
  bool alternateSyncFromCommandLine = false;
  bool noDirectInput = false;                // "-nodirectinput" (input)
  bool runTest = false;                      // "-runTest" (recorded only)
  bool wallpaper = false;                    // "-wallpaper" (live wallpaper)
  MonitorChoice monitor = MonitorChoice::Main;
  int32_t monitorIndex = -1;
};

// The tokens of the last parse, in order, for parameter_count / parameter_string.
struct CommandLineTokens {
  std::vector<std::string> tokens;
  size_t Count() const { return tokens.size(); }
};

// The runner-wide settings and tokens.
extern CommandLineSettings g_CommandLine;
extern CommandLineTokens g_CommandLineTokens;

// Reads the next token of `text` from `pos` (separators are bytes 1 to 32; a double
// quote toggles quoting and is not copied). Appends it to `tokens` and returns the
// position after it. At the end of the text nothing is appended and `pos` is
// returned unchanged. `token` receives the token text.
size_t CommandLine_NextToken(const char* text, size_t pos, std::string& token, CommandLineTokens& tokens);

// Parses `text` (may be null) into `settings` and `tokens`. Pure apart from its
// arguments; see CommandLine_Parse for the runner-wide form.
void CommandLine_ParseInto(const char* text, CommandLineSettings& settings, CommandLineTokens& tokens);

// Parses into g_CommandLine / g_CommandLineTokens and hands the console switches
// ("-output", "-debugoutput", "-outputdebugstring") to the consoles.
void CommandLine_Parse(const char* text);

// Pushes the console switches of `settings` to g_ConsoleSettings and the verbose console.
void CommandLine_ApplyConsole(const CommandLineSettings& settings);

// Joins argv into one command-line text, quoting arguments that hold separators,
// so that CommandLine_Parse reads the same tokens back.
std::string CommandLine_Join(int argc, const char* const* argv);

// Integer value of an option's text as a decimal number (atoi-like: leading blanks
// and sign, digits until the first other byte; saturating; 0 when none).
int32_t CommandLine_ToInt(const std::string& text);
