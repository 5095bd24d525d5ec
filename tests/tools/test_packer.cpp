// The packer's manifest and the zrpack command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "tests/common/test_files.h"
#include "tools/gamedata/Manifest.h"

using namespace zrpack;

// Checks the manifest parser and the zrpack command by reading their output back through GameData,
// the runner's loader. The manifest tests fill a GameDataWriter from text, build the bytes in
// memory and hand them to SetImage; the command tests run zrpack through the shell and look at its
// exit status and the file it leaves. PrePass comes before LoadGameData, and header fields and
// table strings can already be compared once PrePass has succeeded.
TEST(Manifest, ExampleBuildsAFileTheRunnerReads) {
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(test_common::ReadFile(SPD_TOOLS_EXAMPLE_MANIFEST), "example", w, &error)) << error;
  GameData d;
  d.SetImage(w.Build());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  ASSERT_TRUE(d.LoadGameData()) << d.LastError();
  const GameDataHeader& h = d.Header();
  EXPECT_EQ(h.version, 15);
  EXPECT_STREQ(h.projectName, "Spindrel");
  EXPECT_STREQ(h.displayName, "Spindrel");
  EXPECT_EQ(h.windowWidth, 1280u);
  EXPECT_EQ(h.windowHeight, 720u);
  EXPECT_EQ(h.splashMode, 2);
  EXPECT_EQ(h.gameSpeed, 60.0f);
  EXPECT_EQ(h.roomOrder, (std::vector<uint32_t>{0, 1}));
  ASSERT_EQ(d.Code().size(), 3u);
  EXPECT_STREQ(d.Code()[2].name, "kvl_Object_objBlade_Step_0");
  EXPECT_EQ(d.Code()[0].isScript, 1u);
  ASSERT_EQ(d.Scripts().size(), 1u);
  EXPECT_STREQ(d.Scripts()[0].name, "save_game");
  EXPECT_EQ(d.GlobalScripts(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(d.GameEndScripts(), (std::vector<uint32_t>{0}));
  ASSERT_EQ(d.Features().size(), 1u);
  EXPECT_STREQ(d.Features()[0], "Steam");
  EXPECT_EQ(d.Variables().globalCount, 2u);
  EXPECT_EQ(d.Variables().instanceCount, 3u);
  ASSERT_EQ(d.Variables().variables.size(), 2u);
  EXPECT_EQ(d.Variables().variables[1].id, 100001);
  ASSERT_EQ(d.Functions().functions.size(), 2u);
  ASSERT_EQ(d.Extensions().size(), 1u);
  const auto& e = d.Extensions()[0];
  EXPECT_STREQ(e.name, "display_mouse_lock");
  EXPECT_STREQ(e.version, "1.0.2");
  ASSERT_EQ(e.files.size(), 1u);
  EXPECT_STREQ(e.files[0].initFunction, "dml_init");
  ASSERT_EQ(e.files[0].functions.size(), 1u);
  EXPECT_EQ(e.files[0].functions[0].id, 1);
  EXPECT_EQ(e.files[0].functions[0].argumentTypes, (std::vector<int32_t>{2, 2, 2, 2}));
  ASSERT_EQ(e.options.size(), 1u);
  // This is the Base64 form of the text True: the reader hands option values back still encoded.
  EXPECT_STREQ(e.options[0].value, "VHJ1ZQ==");
  EXPECT_EQ(e.options[0].kind, 0);
}

TEST(Manifest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"version 15\nbogus 1\n", "m:2: unknown line kind bogus"},
      {"window 100\n", "m:1: missing window height"},
      {"flags 12x\n", "m:1: bad number for flags: 12x"},
      {"project \"unterminated\n", "m:1: unterminated quote"},
      {"file a.dll\n", "m:1: file outside an extension"},
      {"code x locals=1 colour=2\n", "m:1: unknown attribute colour"},
      {"code x bytecode=abc\n", "m:1: bytecode hex has an odd number of digits"},
      {"version 300\n", "m:1: version must be 0 to 255"},
  };
  for (const Case& c : cases) {
    GameDataWriter w;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, "m", w, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Manifest, QuotedTextsAndComments) {
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest("# a comment\n  project \"Spin drel\"  \nconfig \"\"\nstring \"a b\"\nversion 0x0F\n", "m",
                            w, &error))
      << error;
  GameData d;
  d.SetImage(w.Build());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  EXPECT_STREQ(d.Header().projectName, "Spin drel");
  EXPECT_STREQ(d.Header().configName, "");
  // The string line gets index 0 although the project line stands before it, so header texts do
  // not shift the indices of listed strings.
  EXPECT_STREQ(d.String(0), "a b");
}

TEST(Zrpack, WritesDataWinFromTheExampleManifest) {
  const std::string out = std::string(::testing::TempDir()) + "zrpack_example.win";
  // A file left by an earlier run could let the test pass without zrpack writing anything. The
  // result is ignored because the file need not exist.
  std::remove(out.c_str());
  const std::string cmd = std::string("\"") + SPD_ZRPACK_PATH + "\" \"" + SPD_TOOLS_EXAMPLE_MANIFEST + "\" -o \"" + out +
                          "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  GameData d;
  ASSERT_TRUE(d.ReadFile(out));
  EXPECT_TRUE(d.PrePass()) << d.LastError();
  EXPECT_TRUE(d.LoadGameData()) << d.LastError();
  EXPECT_STREQ(d.Header().projectName, "Spindrel");
}

TEST(Zrpack, ReportsManifestErrorsAndUsage) {
  const std::string dir = ::testing::TempDir();
  const std::string bad = dir + "zrpack_bad.manifest";
  {
    // The block ends the stream's life, which flushes and closes the file before zrpack opens it.
    std::ofstream f(bad);
    f << "version 15\nnonsense\n";
  }
  const std::string z = std::string("\"") + SPD_ZRPACK_PATH + "\"";
  EXPECT_NE(std::system((z + " \"" + bad + "\" -o \"" + dir + "zrpack_bad.win\" 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((z + " 2>/dev/null").c_str()), 0);
  // Success here also shows that the command can be started, so the two failures above are not
  // just the shell finding no program.
  EXPECT_EQ(std::system((z + " --help >/dev/null").c_str()), 0);
}
