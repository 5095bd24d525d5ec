// The command line: every option with its value, table-driven.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

// Feeds command line texts to the parser and checks the settings and the token list that come out.
// Most tests go through one helper that parses into a fresh pair of settings and tokens; those
// about repeated parses, null text or the tokenizer call the parser functions directly with their
// own objects. The token list holds the program path first, then options and values alike, while
// the settings hold what the options meant. The last test runs the global entry point, which also
// changes the console settings, and so saves and restores the shared state it checks.
struct Parsed {
  CommandLineSettings s;
  CommandLineTokens t;
};

// The start settings stand for what is known before parsing, such as a game file already found.
// The parse works on top of them and puts only some fields back to their defaults.
Parsed Parse(const char* text, CommandLineSettings start = {}) {
  Parsed p;
  p.s = std::move(start);
  CommandLine_ParseInto(text, p.s, p.t);
  return p;
}

// The check is a function rather than an expected value because one option can set several fields,
// and some cases also assert that a related field stayed untouched.
struct OptionCase {
  const char* args;  // after the program path
  std::function<bool(const CommandLineSettings&)> check;
};

}  // namespace

TEST(CommandLine, EveryOptionAndItsValue) {
  using S = CommandLineSettings;
  // Some rows pin down less obvious results. A port of 70000 does not fit in 16 bits, and then the
  // address is dropped too, not just the port. "-audiodebug" changes the live overlay mask but
  // leaves the saved one at 0, while "-debug" sets both.
  const OptionCase cases[] = {
      {"-debug", [](const S& s) {
         return s.debugOverlayMask == 0x40000002u && s.debugOverlaySavedMask == 0x40000002u && s.physicsAssertions;
       }},
      {"-trace", [](const S& s) { return s.trace; }},
      {"-vmtrace", [](const S& s) { return s.vmTrace; }},
      {"-ext", [](const S& s) { return s.skipExtensionCalls; }},
      {"-noerrors", [](const S& s) { return !s.showErrors; }},
      {"-oldexec", [](const S& s) { return !s.codeExecution; }},
      {"-noaudio", [](const S& s) { return !s.audio; }},
      {"-inawindow", [](const S& s) { return s.forceWindowed; }},
      {"-minidump", [](const S& s) { return s.crashHandling && !s.fullMinidump; }},
      {"-fullminidump", [](const S& s) { return s.crashHandling && s.fullMinidump; }},
      {"-outputdebugstring", [](const S& s) { return s.outputDebugString; }},
      {"-minidumpdir /tmp/dumps", [](const S& s) { return s.minidumpDir == "/tmp/dumps"; }},
      {"-game other.win", [](const S& s) { return s.gameFile == "other.win"; }},
      {"-exit next.win", [](const S& s) { return s.exitGame == "next.win"; }},
      {"-dir somewhere", [](const S& s) { return s.dir == "somewhere"; }},
      {"-zrdebugpath a.zrdebug", [](const S& s) { return s.zrdebugPath == "a.zrdebug"; }},
      {"-record in.rec", [](const S& s) { return s.recordInput && !s.playbackInput && s.inputFile == "in.rec"; }},
      {"-software", [](const S& s) { return s.software; }},
      {"-intel", [](const S& s) { return s.intel && s.intel2; }},
      {"-audiodebug", [](const S& s) { return s.debugOverlayMask == 0x40000010u && s.debugOverlaySavedMask == 0; }},
      {"-networkdebug", [](const S& s) { return s.networkDebug; }},
      {"-vanillaGFX", [](const S& s) { return s.vanillaGfx; }},
      {"-playback out.rec", [](const S& s) { return s.playbackInput && s.inputFile == "out.rec"; }},
      {"-output rel.log", [](const S& s) { return s.output && s.outputFile == "rel.log"; }},
      {"-debugoutput dbg.log", [](const S& s) { return s.debugOutput && s.debugOutputFile == "dbg.log"; }},
      {"-headless", [](const S& s) { return s.headless && s.crashHandling && !s.fullMinidump && s.gcDisabled; }},
      {"-profiledump prof.txt 300",
       [](const S& s) { return s.profileDump && s.profileDumpFile == "prof.txt" && s.profileDumpFrames == 300; }},
      {"-sleepmargin 4", [](const S& s) { return s.sleepMargin == 4 && s.sleepMarginFromCommandLine; }},
      {"-debuggerwait", [](const S& s) { return s.debuggerWait; }},
      {"-debuggerping 127.0.0.1 6510",
       [](const S& s) { return s.debuggerPingAddress == "127.0.0.1" && s.debuggerPingPort == 6510; }},
      {"-debuggerping host 70000", [](const S& s) { return !s.debuggerPingAddress && s.debuggerPingPort == 0; }},
      {"-sleepmargin -3", [](const S& s) { return s.sleepMargin == -3; }},  // not clamped
      {"-multivb", [](const S& s) {
         // The second flag records that the choice came from the command line, so it can be told
         // apart from the same method being there by default.
         return s.vertexBufferMethod == VertexBufferMethod::Multiple && s.vertexBufferFromCommandLine;
       }},
      {"-novb", [](const S& s) { return s.vertexBufferMethod == VertexBufferMethod::None && s.vertexBufferFromCommandLine; }},
      {"-compresstextures", [](const S& s) { return s.compressTextures; }},
      {"-manualvsync", [](const S& s) { return s.alternateSync && s.alternateSyncFromCommandLine; }},
      {"-nodirectinput", [](const S& s) { return s.noDirectInput; }},
      {"-runTest", [](const S& s) { return s.runTest; }},
      {"-wallpaper", [](const S& s) { return s.wallpaper; }},
      {"-monitor span", [](const S& s) { return s.monitor == MonitorChoice::Span && s.monitorIndex == -1; }},
      {"-monitor main", [](const S& s) { return s.monitor == MonitorChoice::Main && s.monitorIndex == -1; }},
      {"-monitor 2", [](const S& s) { return s.monitor == MonitorChoice::Index && s.monitorIndex == 2; }},
  };
  for (const OptionCase& c : cases) {
    // The program path must come first, since the first token is taken as the program and not as
    // an option. Each row gets its own parse from default settings, so no row can pass because of
    // an earlier one.
    const std::string text = std::string("/opt/spindrel/Spindrel ") + c.args;
    Parsed p = Parse(text.c_str());
    EXPECT_TRUE(c.check(p.s)) << c.args;
  }
}

TEST(CommandLine, StartValuesWithoutOptions) {
  Parsed p = Parse("Spindrel");
  const CommandLineSettings& s = p.s;
  EXPECT_TRUE(s.codeExecution);
  EXPECT_TRUE(s.audio);
  EXPECT_TRUE(s.showErrors);
  // An unset name is different from an empty one: "-game" with no value after it gives a name that
  // is set to "", as the missing value test shows.
  EXPECT_FALSE(s.gameFile);
  EXPECT_FALSE(s.exitGame);
  EXPECT_EQ(s.sleepMargin, 10);
  EXPECT_EQ(s.monitor, MonitorChoice::Main);
  EXPECT_EQ(s.monitorIndex, -1);
  EXPECT_EQ(s.vertexBufferMethod, VertexBufferMethod::Single);
  EXPECT_FALSE(s.headless);
  EXPECT_EQ(s.debugOverlayMask, 0u);
}

// Because "-trace" is used up as the value of "-game", it is not looked at again as an option and
// trace stays off.
TEST(CommandLine, OptionsTakingAValueReadTheNextToken) {
  // The value is taken whatever it looks like, even an option name.
  Parsed p = Parse("Spindrel -game -trace -output");
  EXPECT_EQ(p.s.gameFile, "-trace");
  EXPECT_FALSE(p.s.trace);
  EXPECT_TRUE(p.s.output);
  EXPECT_EQ(p.s.outputFile, "");  // missing value: the empty token
}

// A missing value reads as the empty token, which becomes "" for strings and 0 for numbers. For
// "-monitor" the empty text is neither "span" nor "main", so it is treated as a number and selects
// index 0 instead of keeping the default Main with -1. The option's own flag is still set, as with
// sleepMarginFromCommandLine.
TEST(CommandLine, MissingValues) {
  struct Case {
    const char* text;
    std::function<bool(const CommandLineSettings&)> check;
  } cases[] = {
      {"S -game", [](const CommandLineSettings& s) { return s.gameFile == ""; }},
      {"S -sleepmargin", [](const CommandLineSettings& s) { return s.sleepMargin == 0 && s.sleepMarginFromCommandLine; }},
      {"S -profiledump f", [](const CommandLineSettings& s) { return s.profileDumpFile == "f" && s.profileDumpFrames == 0; }},
      {"S -monitor", [](const CommandLineSettings& s) { return s.monitor == MonitorChoice::Index && s.monitorIndex == 0; }},
      {"S -record", [](const CommandLineSettings& s) { return s.recordInput && s.inputFile == ""; }},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_TRUE(c.check(p.s)) << c.text;
  }
}

TEST(CommandLine, QuotedPathKeepsItsBlank) {
  Parsed p = Parse("\"C:/Program Files/Spindrel.exe\" -game \"/home/me/My Games/data.win\"");
  EXPECT_EQ(p.s.gameFile, "/home/me/My Games/data.win");
  // The quotes are removed and the blanks inside them do not split, so the text gives three
  // tokens: program, option and value.
  ASSERT_EQ(p.t.Count(), 3u);
  EXPECT_EQ(p.t.tokens[0], "C:/Program Files/Spindrel.exe");  // parameter_string(0)
}

// A quote in the middle of a token neither ends it nor starts a new one: ab, then "c d", then ef
// become the single token abc def. The tab after it separates just as a blank does.
TEST(CommandLine, QuotedStretchInsideATokenJoinsIt) {
  Parsed p = Parse("S -game ab\"c d\"ef\tx");
  EXPECT_EQ(p.s.gameFile, "abc def");
  EXPECT_EQ(p.t.tokens, (std::vector<std::string>{"S", "-game", "abc def", "x"}));
}

// "-debug" counts only if no game file is set at the moment it is reached, so the order of options
// matters: before "-game" it works, after it does nothing. A name set in the start settings blocks
// it in the same way.
TEST(CommandLine, DebugOnlyWithoutAKnownGameFile) {
  CommandLineSettings beside;
  beside.gameFile = "/opt/spindrel/data.win";  // found beside the program
  EXPECT_EQ(Parse("S -debug", beside).s.debugOverlayMask, 0u);
  EXPECT_EQ(Parse("S -game x.win -debug").s.debugOverlayMask, 0u);
  EXPECT_FALSE(Parse("S -game x.win -debug").s.physicsAssertions);
  EXPECT_EQ(Parse("S -debug -game x.win").s.debugOverlayMask, 0x40000002u);
  // The masks are combined bit by bit: 0x40000002 from "-debug" and 0x40000010 from "-audiodebug"
  // give 0x40000012.
  EXPECT_EQ(Parse("S -debug -audiodebug").s.debugOverlayMask, 0x40000012u);
}

TEST(CommandLine, OptionsAreCaseSensitiveAndWhole) {
  Parsed p = Parse("S -Debug -TRACE -trace2 -headles --headless");
  EXPECT_EQ(p.s.debugOverlayMask, 0u);
  EXPECT_FALSE(p.s.trace);
  EXPECT_FALSE(p.s.headless);
  // Unknown options raise no error and still go into the token list: the program plus five words
  // makes six.
  EXPECT_EQ(p.t.Count(), 6u);
}

TEST(CommandLine, LaterStringValueReplacesEarlier) {
  Parsed p = Parse("S -game a.win -game b.win -record r1 -playback r2");
  EXPECT_EQ(p.s.gameFile, "b.win");
  EXPECT_EQ(p.s.inputFile, "r2");  // shared by -record and -playback, later wins
  // Only the file name is overwritten; the record and playback flags do not clear each other.
  EXPECT_TRUE(p.s.recordInput);
  EXPECT_TRUE(p.s.playbackInput);
}

// The same settings object is parsed into twice. The second text has no options, so every
// difference afterwards comes from the reset at the start of a parse. A caller that wants all
// defaults back must pass a fresh settings object.
TEST(CommandLine, EachParseResetsTheFirstDefaultsOnly) {
  CommandLineSettings s;
  CommandLineTokens t;
  CommandLine_ParseInto("S -noaudio -oldexec -inawindow -ext -trace -sleepmargin 3 -record r -game g", s, t);
  // Makes sure the first parse really turned audio off; otherwise the check after the second parse
  // would prove nothing.
  ASSERT_FALSE(s.audio);
  CommandLine_ParseInto("S", s, t);
  EXPECT_TRUE(s.audio);
  EXPECT_TRUE(s.codeExecution);
  EXPECT_FALSE(s.forceWindowed);
  EXPECT_FALSE(s.skipExtensionCalls);
  EXPECT_FALSE(s.recordInput);
  EXPECT_TRUE(s.trace);             // kept
  EXPECT_EQ(s.sleepMargin, 3);      // kept
  EXPECT_EQ(s.gameFile, "g");       // kept
  EXPECT_EQ(t.tokens, (std::vector<std::string>{"S"}));  // the token list is rebuilt
}

TEST(CommandLine, NullAndEmptyText) {
  CommandLineSettings s;
  CommandLineTokens t;
  t.tokens = {"old"};
  // Audio is turned off beforehand to show that even a null text performs the reset of the
  // defaults, though it reads no tokens. An empty text, in contrast, does rebuild the token list
  // and leaves it empty.
  s.audio = false;
  CommandLine_ParseInto(nullptr, s, t);
  EXPECT_TRUE(s.audio);
  EXPECT_EQ(t.Count(), 1u);  // a null text leaves the list alone
  CommandLine_ParseInto("", s, t);
  EXPECT_EQ(t.Count(), 0u);
}

TEST(CommandLine, TokenizerSeparatorsAndLimits) {
  CommandLineTokens t;
  std::string tok;
  // Control characters such as \x01 separate like blanks. The token starts at index 4 and ends at
  // 7, which is the position returned; the text is 9 characters long, so a call at 9 returns the
  // same position and adds nothing to the list.
  const char* text = " \t\x01 abc  ";
  size_t pos = CommandLine_NextToken(text, 0, tok, t);
  EXPECT_EQ(tok, "abc");
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(CommandLine_NextToken(text, 9, tok, t), 9u);  // at the end: no token
  EXPECT_EQ(t.Count(), 1u);

  // One place in the buffer is needed for the terminator, hence 4095 characters. The count of two
  // also shows that the cut-off rest does not turn into another token.
  std::string longText = "S " + std::string(5000, 'x');
  Parsed p = Parse(longText.c_str());
  ASSERT_EQ(p.t.Count(), 2u);
  EXPECT_EQ(p.t.tokens[1].size(), 4095u);  // cut to the 4096-byte buffer

  // This makes 152 tokens: the program, t0 to t149 and "-trace". The limit of 100 applies to the
  // stored list only, so the last option still takes effect.
  std::string many = "S";
  for (int i = 0; i < 150; ++i) many += " t" + std::to_string(i);
  many += " -trace";
  p = Parse(many.c_str());
  EXPECT_EQ(p.t.Count(), 100u);  // at most 100 kept
  EXPECT_TRUE(p.s.trace);        // later tokens still parsed
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so
// "-7x" gives -7. Text without a number gives 0, and values too large for 32 bits stop at the
// limit instead of wrapping round.
TEST(CommandLine, ToInt) {
  EXPECT_EQ(CommandLine_ToInt("42"), 42);
  EXPECT_EQ(CommandLine_ToInt("  -7x"), -7);
  EXPECT_EQ(CommandLine_ToInt("abc"), 0);
  EXPECT_EQ(CommandLine_ToInt(""), 0);
  EXPECT_EQ(CommandLine_ToInt("99999999999"), INT32_MAX);
  EXPECT_EQ(CommandLine_ToInt("-99999999999"), INT32_MIN);
}

// Join has to quote arguments so that the tokenizer splits them the same way again. The path with
// a blank must remain one token, and the empty argument must remain a token of its own, or
// "-trace" would move up a place.
TEST(CommandLine, JoinRoundTripsThroughTheTokenizer) {
  const char* argv[] = {"/opt/Spindrel", "-game", "/home/me/My Games/data.win", "", "-trace"};
  std::string joined = CommandLine_Join(5, argv);
  Parsed p = Parse(joined.c_str());
  EXPECT_EQ(p.t.tokens, (std::vector<std::string>{"/opt/Spindrel", "-game", "/home/me/My Games/data.win", "", "-trace"}));
}

TEST(CommandLine, ParseAppliesConsoleSwitches) {
  // The global parse writes to state shared by the whole test program, so both objects are copied
  // first. The checks below use EXPECT, which carries on after a failure, so the restoring lines
  // are still reached.
  ConsoleSettings savedConsole = g_ConsoleSettings;
  CommandLineSettings savedSettings = g_CommandLine;
  CommandLine_Parse("S -output a.log -debugoutput b.log -outputdebugstring");
  EXPECT_TRUE(g_ConsoleSettings.output);
  EXPECT_EQ(g_ConsoleSettings.outputFile, "a.log");
  EXPECT_TRUE(g_ConsoleSettings.debugOutput);
  EXPECT_EQ(g_ConsoleSettings.debugOutputFile, "b.log");
  EXPECT_TRUE(g_ConsoleSettings.outputDebugString);
  EXPECT_EQ(g_CommandLineTokens.Count(), 6u);
  g_ConsoleSettings = savedConsole;
  g_CommandLine = savedSettings;
  Console_EnableVerbose(false);
}
