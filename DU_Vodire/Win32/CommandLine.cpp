/*
 * Cuts a command-line text into tokens, matches each token against a table of options and writes
 * the effect of a match into a settings object. The parse loop and the option values draw from one
 * tokenizer and one position, so a token taken as a value is not tested as an option itself.
 * Options act in the order they stand in the text, and for a setting written twice the later one
 * wins. The runner-wide form parses into the two globals here and then copies the console switches
 * out, so that copy has to follow the parse.
 */
#include "DU_Vodire/Win32/CommandLine.h"

#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"

CommandLineSettings g_CommandLine;
CommandLineTokens g_CommandLineTokens;

namespace {

// The lower bound of 1 matters: the terminating zero byte is no separator, so the loop that skips
// separators stops at the end of the text.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Links a row of kOptions to its case in Apply; a new option needs an entry in all three places.
enum class Opt {
  Debug, Trace, VmTrace, Ext, NoErrors, OldExec, NoAudio, InAWindow, Minidump, FullMinidump,
  OutputDebugString, MinidumpDir, Game, Exit, Dir, ZrDebugPath, Record, Software, Intel,
  AudioDebug, NetworkDebug, VanillaGfx, Playback, Output, DebugOutput, Headless, ProfileDump,
  SleepMargin, MultiVb, NoVb, CompressTextures, ManualVsync, NoDirectInput, RunTest, Wallpaper,
  Monitor, Debugger, DebuggerWait, DebuggerPing,
};

// One row of the option table. A name has to match the whole token, including upper and lower
// case.
struct OptionEntry {
  const char* name;
  Opt opt;
  int values;  // number of following tokens the option takes
};

// In the order they are compared.
constexpr OptionEntry kOptions[] = {
    {"-debug", Opt::Debug, 0},
    {"-trace", Opt::Trace, 0},
    {"-vmtrace", Opt::VmTrace, 0},
    {"-ext", Opt::Ext, 0},
    {"-noerrors", Opt::NoErrors, 0},
    {"-oldexec", Opt::OldExec, 0},
    {"-noaudio", Opt::NoAudio, 0},
    {"-inawindow", Opt::InAWindow, 0},
    {"-minidump", Opt::Minidump, 0},
    {"-fullminidump", Opt::FullMinidump, 0},
    {"-outputdebugstring", Opt::OutputDebugString, 0},
    {"-minidumpdir", Opt::MinidumpDir, 1},
    {"-game", Opt::Game, 1},
    {"-exit", Opt::Exit, 1},
    {"-dir", Opt::Dir, 1},
    {"-zrdebugpath", Opt::ZrDebugPath, 1},
    {"-record", Opt::Record, 1},
    {"-software", Opt::Software, 0},
    {"-intel", Opt::Intel, 0},
    {"-audiodebug", Opt::AudioDebug, 0},
    {"-networkdebug", Opt::NetworkDebug, 0},
    {"-vanillaGFX", Opt::VanillaGfx, 0},
    {"-playback", Opt::Playback, 1},
    {"-output", Opt::Output, 1},
    {"-debugoutput", Opt::DebugOutput, 1},
    {"-headless", Opt::Headless, 0},
    {"-profiledump", Opt::ProfileDump, 2},
    {"-sleepmargin", Opt::SleepMargin, 1},
    {"-multivb", Opt::MultiVb, 0},
    {"-novb", Opt::NoVb, 0},
    {"-compresstextures", Opt::CompressTextures, 0},
    {"-manualvsync", Opt::ManualVsync, 0},
    {"-nodirectinput", Opt::NoDirectInput, 0},
    {"-runTest", Opt::RunTest, 0},
    {"-wallpaper", Opt::Wallpaper, 0},
    {"-monitor", Opt::Monitor, 1},
    {"-debugger", Opt::Debugger, 1},
    {"-debuggerwait", Opt::DebuggerWait, 0},
    {"-debuggerping", Opt::DebuggerPing, 2},
};

// Carries out one matched option. v points to two strings whatever the option takes, so v[0] and
// v[1] can be read even when the text ended early; a missing value is then an empty string.
void Apply(const OptionEntry& e, const std::string* v, CommandLineSettings& s) {
  switch (e.opt) {
    case Opt::Debug:
      // Only while no game file is known (none beside the program, no earlier "-game").
      if (!s.gameFile) {
        // The test above sees only what was parsed so far: "-debug -game x" sets these masks,
        // while "-game x -debug" leaves them alone.
        s.debugOverlayMask |= kDebugOverlayMaskDebug;
        s.debugOverlaySavedMask |= kDebugOverlayMaskDebug;
        s.physicsAssertions = true;
      }
      break;
    case Opt::Trace: s.trace = true; break;
    case Opt::VmTrace: s.vmTrace = true; break;
    case Opt::Ext: s.skipExtensionCalls = true; break;
    case Opt::NoErrors: s.showErrors = false; break;
    case Opt::OldExec: s.codeExecution = false; break;
    case Opt::NoAudio: s.audio = false; break;
    case Opt::InAWindow: s.forceWindowed = true; break;
    case Opt::Minidump: s.crashHandling = true; break;
    case Opt::FullMinidump:
      s.crashHandling = true;
      s.fullMinidump = true;
      break;
    case Opt::OutputDebugString: s.outputDebugString = true; break;
    case Opt::MinidumpDir: s.minidumpDir = v[0]; break;
    case Opt::Game: s.gameFile = v[0]; break;
    case Opt::Exit: s.exitGame = v[0]; break;
    case Opt::Dir: s.dir = v[0]; break;
    case Opt::ZrDebugPath: s.zrdebugPath = v[0]; break;
    case Opt::Record:
      s.recordInput = true;
      // "-record" and "-playback" write the same inputFile. With both given, both flags are on and
      // the later file name is the one kept.
      s.inputFile = v[0];
      break;
    case Opt::Software: s.software = true; break;
    case Opt::Intel:
      s.intel = true;
      s.intel2 = true;
      break;
    case Opt::AudioDebug: s.debugOverlayMask |= kDebugOverlayMaskAudio; break;
    case Opt::NetworkDebug: s.networkDebug = true; break;
    case Opt::VanillaGfx: s.vanillaGfx = true; break;
    case Opt::Playback:
      s.playbackInput = true;
      s.inputFile = v[0];
      break;
    case Opt::Output:
      s.output = true;
      s.outputFile = v[0];
      break;
    case Opt::DebugOutput:
      s.debugOutput = true;
      s.debugOutputFile = v[0];
      break;
    case Opt::Headless:
      // Headless also switches on crash handling and switches off the collector. None of these
      // three is reset by a later parse.
      s.headless = true;
      s.crashHandling = true;
      s.gcDisabled = true;
      break;
    case Opt::Debugger: {
      // The remote debugger's port on the loopback host; anything else keeps the link closed.
      const int32_t port = CommandLine_ToInt(v[0]);
      // A port outside 1 to 65535, or text without digits (which reads as 0), leaves debuggerPort
      // as it was.
      if (port > 0 && port < 65536) s.debuggerPort = port;
      break;
    }
    case Opt::DebuggerWait: s.debuggerWait = true; break;
    case Opt::DebuggerPing: {
      const int32_t port = CommandLine_ToInt(v[1]);
      // Address and port are stored together or not at all, so one bad half cannot pair with an
      // older other half.
      if (!v[0].empty() && port > 0 && port < 65536) {
        s.debuggerPingAddress = v[0];
        s.debuggerPingPort = port;
      }
      break;
    }
    case Opt::ProfileDump:
      s.profileDump = true;
      s.profileDumpFile = v[0];
      s.profileDumpFrames = CommandLine_ToInt(v[1]);
      break;
    case Opt::SleepMargin:
      s.sleepMargin = CommandLine_ToInt(v[0]);
      // Records that the margin was given here, since the same setting can also come from the
      // options file.
      s.sleepMarginFromCommandLine = true;
      break;
    case Opt::MultiVb:
      s.vertexBufferMethod = VertexBufferMethod::Multiple;
      s.vertexBufferFromCommandLine = true;
      break;
    case Opt::NoVb:
      s.vertexBufferMethod = VertexBufferMethod::None;
      s.vertexBufferFromCommandLine = true;
      break;
    case Opt::CompressTextures: s.compressTextures = true; break;
    case Opt::ManualVsync:
      s.alternateSync = true;
      s.alternateSyncFromCommandLine = true;
      break;
    case Opt::NoDirectInput: s.noDirectInput = true; break;
    case Opt::RunTest: s.runTest = true; break;
    case Opt::Wallpaper: s.wallpaper = true; break;
    case Opt::Monitor:
      // Only the exact lower-case words count. Other text is read as a number: "2" selects index
      // 2, and "Main" has no digits and selects index 0.
      if (v[0] == "span") {
        s.monitor = MonitorChoice::Span;
      } else if (v[0] == "main") {
        s.monitor = MonitorChoice::Main;
      } else {
        s.monitor = MonitorChoice::Index;
        s.monitorIndex = CommandLine_ToInt(v[0]);
      }
      break;
  }
}

}  // namespace

// Reads in three steps: blanks, one optional sign, digits. " +12px" gives 12, "-" gives 0 and
// "99999999999" gives INT32_MAX.
int32_t CommandLine_ToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The limit is one above INT32_MAX so that INT32_MIN stays reachable: "-99999999999" stops at
    // 2147483648 and becomes -2147483648. Cutting back after each digit also keeps the next
    // multiplication far inside int64_t.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturate
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Skips leading separators, then copies bytes up to the next unquoted separator. The returned
// position is on that separator, and the next call skips it.
size_t CommandLine_NextToken(const char* text, size_t pos, std::string& token, CommandLineTokens& tokens) {
  token.clear();
  if (text == nullptr || text[pos] == '\0') return pos;
  while (IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
  bool quoted = false;
  for (; text[pos] != '\0'; ++pos) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    // Quotes may open and close inside a token: a"b c"d gives the single token ab cd. An unclosed
    // quote runs to the end of the text.
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsSeparator(c)) break;
    // The token buffer holds 4096 bytes: a longer token keeps its first 4095.
    if (token.size() + 1 < kCommandLineTokenBufferSize) token.push_back(static_cast<char>(c));
  }
  // Trailing separators at the very end produce an empty last token, as the
  // runner's token buffer does; it matches no option.
  if (tokens.tokens.size() < kCommandLineMaxTokens) tokens.tokens.push_back(token);
  return pos;
}

// Alternates between reading a token and looking it up. A token that matches no option has no
// effect on the settings but still goes to the token list.
void CommandLine_ParseInto(const char* text, CommandLineSettings& s, CommandLineTokens& tokens) {
  s.codeExecution = true;
  s.debugOverlayMask = 0;
  s.debugOverlaySavedMask = 0;
  s.skipExtensionCalls = false;
  s.recordInput = false;
  s.playbackInput = false;
  s.audio = true;
  s.forceWindowed = false;
  // Null text gets the resets above but keeps the tokens of the previous parse; an empty string
  // clears them as well.
  if (text == nullptr) return;
  tokens.tokens.clear();
  size_t pos = 0;
  std::string token;
  while (text[pos] != '\0') {
    pos = CommandLine_NextToken(text, pos, token, tokens);
    for (const OptionEntry& e : kOptions) {
      if (token != e.name) continue;
      // Two slots are the most a row of kOptions may ask for; an option with more values needs a
      // larger array here. Fresh strings for each match keep values of an earlier option from
      // leaking in.
      std::string values[2];
      for (int k = 0; k < e.values; ++k) {
        pos = CommandLine_NextToken(text, pos, values[k], tokens);  // missing: empty token
      }
      Apply(e, values, s);
      break;
    }
  }
}

// Overwrites the console settings as a whole: a file name that was never given arrives as an empty
// string, and the verbose console follows the "-debugoutput" switch.
void CommandLine_ApplyConsole(const CommandLineSettings& s) {
  g_ConsoleSettings.output = s.output;
  g_ConsoleSettings.outputFile = s.outputFile.value_or("");
  g_ConsoleSettings.debugOutput = s.debugOutput;
  g_ConsoleSettings.debugOutputFile = s.debugOutputFile.value_or("");
  g_ConsoleSettings.outputDebugString = s.outputDebugString;
  Console_EnableVerbose(s.debugOutput);
}

void CommandLine_Parse(const char* text) {
  CommandLine_ParseInto(text, g_CommandLine, g_CommandLineTokens);
  CommandLine_ApplyConsole(g_CommandLine);
}

// A null argv entry is treated as an empty argument.
std::string CommandLine_Join(int argc, const char* const* argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) out.push_back(' ');
    const char* a = argv[i] ? argv[i] : "";
    // An empty argument must be written as "" or it would vanish between two spaces: {"a b", ""}
    // becomes "a b" "" and reads back as two tokens.
    bool needQuotes = *a == '\0';
    for (const char* p = a; *p; ++p) {
      if (IsSeparator(static_cast<unsigned char>(*p))) needQuotes = true;
    }
    if (needQuotes) out.push_back('"');
    for (const char* p = a; *p; ++p) {
      if (*p != '"') out.push_back(*p);  // a quote cannot be carried through the runner's tokenizer
    }
    if (needQuotes) out.push_back('"');
  }
  return out;
}
