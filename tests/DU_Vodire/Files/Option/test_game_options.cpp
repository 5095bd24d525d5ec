// Game options: the flag bits and named constants of the options chunk reach the
// runner's switches; the older layout keeps every default; bad chunks fail.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Win32/Window.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

// Writes an options chunk into a game data image, lets GameData find it again and hands it to
// GameOptions_Load, then checks g_GameOptions and the switches other modules read. Load covers
// that path for chunks an OptionsDesc can express; the malformed ones are written word by word and
// go to the loader directly. The options and switches are process-wide state, so SetUp and
// TearDown put them back around each test, but loads within one test follow each other without a
// reset.
class GameOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GameOptions = GameOptions();
    GameOptions_Reset();
  }
  void TearDown() override {
    // A load writes these globals outside g_GameOptions too, so replacing that struct alone would
    // leave, for example, copy-on-write off for whichever test runs next in the process.
    g_CollisionCompatibility = false;
    g_GameOptions.strictJson = true;
    g_ArrayCopyOnWrite = true;
    g_StrictNumberText = true;
    g_MethodSelfAsOther = true;
    LoadSave_SetSandbox(false, false);
    g_WindowStartup.showCursorOption = true;
    g_WindowStartup.allowFullscreenSwitching = true;
    g_GameOptions = GameOptions();
  }
  // Writes the chunk, walks the file and loads the chunk; the load's result.
  bool Load(const OptionsDesc& desc, bool wallpaper = false, std::string* error = nullptr) {
    GameDataWriter w;
    AddOptions(w, desc);
    m_data.SetImage(w.Build());
    EXPECT_TRUE(m_data.PrePass() && m_data.LoadGameData()) << m_data.LastError();
    const GameDataChunk* c = m_data.KeptChunk(GameData_Tag("OPTN"));
    EXPECT_NE(c, nullptr);
    // A fatal ASSERT cannot be used in a function that returns bool, so the missing chunk is
    // recorded above and this return keeps it from being dereferenced below.
    if (c == nullptr) return false;
    std::string e;
    const bool ok = GameOptions_Load(*c, wallpaper, &e);
    if (error) *error = e;
    return ok;
  }
  GameData m_data;
};

TEST_F(GameOptionsTest, FlagBitsSetTheRunnerSwitches) {
  struct Case {
    uint64_t flags;
    // The first seven expectations turn true when their bit is set. The last four are inverted:
    // flags of 0 leave them true, and the lenient, legacy and audio bits turn them false.
    bool cursor, altEnter, pause, errorsEnd, compat, sandboxOff, cow, strictJson, strictNumbers, boundOther, audio;
  };
  const Case cases[] = {
      {0, false, false, false, false, false, false, false, true, true, true, true},
      {optn::kShowCursor | optn::kAllowFullscreenSwitch | optn::kCopyOnWriteArrays, true, true, false, false, false,
       false, true, true, true, true, true},
      {optn::kPauseWhenInactive | optn::kErrorsEndGame | optn::kCollisionCompatibility, false, false, true, true, true,
       false, false, true, true, true, true},
      {optn::kLenientJson | optn::kLenientNumbers | optn::kLegacyMethodOther | optn::kAudioErrorsNotScriptErrors, false,
       false, false, false, false, false, false, false, false, false, false},
      {optn::kSandboxOff, false, false, false, false, false, true, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    OptionsDesc desc;
    desc.flags = c.flags;
    // Each case loads over the one before, so a switch must be cleared as well as set: the cursor
    // goes false, true, false over the first three rows.
    ASSERT_TRUE(Load(desc));
    const GameOptions& o = g_GameOptions;
    EXPECT_EQ(o.showCursor, c.cursor);
    EXPECT_EQ(g_WindowStartup.showCursorOption, c.cursor);
    EXPECT_EQ(g_WindowStartup.allowFullscreenSwitching, c.altEnter);
    EXPECT_EQ(o.pauseWhenInactive, c.pause);
    EXPECT_EQ(o.errorsEndGame, c.errorsEnd);
    EXPECT_EQ(g_CollisionCompatibility, c.compat);
    EXPECT_EQ(o.sandboxOff, c.sandboxOff);
    EXPECT_EQ(LoadSave_SandboxEnabled(), !c.sandboxOff);
    EXPECT_EQ(g_ArrayCopyOnWrite, c.cow);
    EXPECT_EQ(g_GameOptions.strictJson, c.strictJson);
    EXPECT_EQ(g_StrictNumberText, c.strictNumbers);
    EXPECT_EQ(o.boundMethodOther, c.boundOther);
    EXPECT_EQ(g_MethodSelfAsOther, c.boundOther);
    EXPECT_EQ(o.audioErrorsFatal, c.audio);
  }
}

TEST_F(GameOptionsTest, JsonTrailingTextFollowsBit30) {
  RValue v;
  RValue_SetUndefined(&v);
  OptionsDesc desc;
  ASSERT_TRUE(Load(desc));
  EXPECT_FALSE(Json_Parse(&v, "{\"a\":1} tail"));
  EXPECT_STREQ(Json_LastError(), "extra characters at the end of JSON");
  // Only the flag changes; the same text that failed above must now parse, so the parser has to
  // follow the latest load.
  desc.flags = optn::kLenientJson;
  ASSERT_TRUE(Load(desc));
  EXPECT_TRUE(Json_Parse(&v, "{\"a\":1} tail"));
  RValue_Free(&v);
}

TEST_F(GameOptionsTest, SandboxStaysOnForALiveWallpaper) {
  OptionsDesc desc;
  desc.flags = optn::kSandboxOff;
  // The same flag without the wallpaper argument turns the sandbox off, as the last row of the
  // flag table shows.
  ASSERT_TRUE(Load(desc, /*wallpaper=*/true));
  EXPECT_TRUE(LoadSave_SandboxEnabled());
}

TEST_F(GameOptionsTest, NamedConstantsAndWindowColour) {
  OptionsDesc desc;
  desc.windowColour = 0x00336699;
  // The misspelt-case name comes last on purpose of order: a match that ignored case would replace
  // the margin 4 with 99.
  desc.constants = {{"@@SleepMargin", "4"},     {"@@DrawColour", "0xFF00FF00"}, {"@@VersionMajor", "1"},
                    {"@@VersionMinor", "2"},    {"@@VersionBuild", "3"},        {"@@VersionRevision", "44"},
                    {"@@Unknown", "whatever"}, {"@@sleepmargin", "99"}};
  const GameOptions* seen = nullptr;
  g_GameOptionsApplyProgram = [](const GameOptions&) {};
  ASSERT_TRUE(Load(desc));
  g_GameOptionsApplyProgram = nullptr;
  seen = &g_GameOptions;
  // The stored colour has a zero top byte, and the load fills it with FF: 0x00336699 becomes
  // 0xFF336699.
  EXPECT_EQ(seen->windowColour, 0xFF336699u);
  // Unknown names count too, so all eight entries are included although only six set a field.
  EXPECT_EQ(seen->constantCount, 8);
  EXPECT_TRUE(seen->hasSleepMargin);
  EXPECT_EQ(seen->sleepMargin, 4);  // names match exactly
  EXPECT_TRUE(seen->hasDrawColour);
  EXPECT_EQ(seen->drawColour, 0xFF00FF00u);
  EXPECT_EQ(seen->versionMajor, 1);
  EXPECT_EQ(seen->versionMinor, 2);
  EXPECT_EQ(seen->versionBuild, 3);
  EXPECT_EQ(seen->versionRevision, 44);
  // Automatic base: a leading 0 is octal.
  desc.constants = {{"@@DrawColour", "010"}};
  ASSERT_TRUE(Load(desc));
  // Octal 010 is 1 * 8 + 0 = 8; a decimal reading would give 10.
  EXPECT_EQ(g_GameOptions.drawColour, 8u);
}

TEST_F(GameOptionsTest, OlderLayoutKeepsDefaultsAndOtherVersionsFail) {
  g_GameOptions.strictJson = true;
  OptionsDesc old;
  old.versioned = false;
  ASSERT_TRUE(Load(old));
  EXPECT_TRUE(g_GameOptions.showCursor);
  EXPECT_TRUE(g_GameOptions.strictJson);
  EXPECT_EQ(g_GameOptions.constantCount, 0);

  OptionsDesc v3;
  v3.version = 3;
  // The lenient bit is set so that a loader which applied flags before refusing the version would
  // be caught by the strictJson check below.
  v3.flags = optn::kLenientJson;
  std::string error;
  EXPECT_FALSE(Load(v3, false, &error));
  EXPECT_TRUE(g_GameOptions.strictJson);
}

TEST_F(GameOptionsTest, MalformedChunksAreRefused) {
  // A constant list that runs past the chunk, and a text offset outside the file.
  GameDataWriter w;
  // The fixed part takes 4 + 4 + 8 + 44 = 60 bytes, then comes the constant count. It promises
  // 1000000 entries and none follow.
  ChunkBuffer& c = w.AddChunk(Tag("OPTN"));
  c.I32(-1);
  c.I32(2);
  c.U64(0);
  c.Zeros(44);
  c.I32(1000000);
  m_data.SetImage(w.Build());
  // The file walk must accept the chunk, so that the refusal below comes from the options loader
  // itself.
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData());
  std::string error;
  EXPECT_FALSE(GameOptions_Load(*m_data.KeptChunk(GameData_Tag("OPTN")), false, &error));
  EXPECT_EQ(error.rfind("Error on load", 0), 0u) << error;

  GameDataWriter w2;
  ChunkBuffer& d = w2.AddChunk(Tag("OPTN"));
  d.I32(-1);
  d.I32(2);
  d.U64(0);
  d.Zeros(44);
  d.I32(1);
  // The count of 1 is honest here and the entry lies inside the chunk; only its two text offsets
  // point far beyond the end of the image.
  d.U32(0x7FFFFFF0u);
  d.U32(0x7FFFFFF0u);
  m_data.SetImage(w2.Build());
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData());
  EXPECT_FALSE(GameOptions_Load(*m_data.KeptChunk(GameData_Tag("OPTN")), false, &error));
  EXPECT_EQ(error.rfind("Error on load", 0), 0u) << error;

  // A chunk cut short after the version.
  GameDataWriter w3;
  // Only 8 bytes are written, so reading the flags would already run past the chunk.
  ChunkBuffer& e = w3.AddChunk(Tag("OPTN"));
  e.I32(-1);
  e.I32(2);
  m_data.SetImage(w3.Build());
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData());
  EXPECT_FALSE(GameOptions_Load(*m_data.KeptChunk(GameData_Tag("OPTN")), false, &error));
}

}  // namespace
