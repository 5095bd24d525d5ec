// Round trips: every chunk the writer makes, read back by the runner's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/GameDataWriter.h"

using namespace zrpack;

namespace {

// Loads `bytes` with both walks; returns the pass results.
struct Loaded {
  // The two results are kept apart because some files pass the pre-pass and fail the load, as the
  // one with an unknown chunk does.
  GameData data;
  bool pre = false;
  bool load = false;
};

// With nativeScripts true, the default, the code table is checked but HasCode stays false. Tests
// of bytecode mode pass false. The mode is set before either walk runs.
void Load(Loaded& l, std::vector<uint8_t> bytes, bool nativeScripts = true) {
  l.data.SetNativeScripts(nativeScripts);
  l.data.SetImage(std::move(bytes));
  l.pre = l.data.PrePass();
  // The load is true only if the pre-pass was too, so a test that asserts `load` alone covers
  // both.
  l.load = l.pre && l.data.LoadGameData();
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Stores each word low byte first: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> Bytecode(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return b;
}

}  // namespace

TEST(GameDataRoundTrip, HeaderFieldsPerDataVersion) {
  // Covers both sides of each step in the header: window fields from 8, display name from 10,
  // input value from 12, game speed from 14 and the new record form from 15. Version 16 checks
  // that later numbers keep the newest form.
  for (int v : {0, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
    SCOPED_TRACE("version " + std::to_string(v));
    GameDataWriter w;
    HeaderDesc& h = w.Header();
    h.version = static_cast<uint8_t>(v);
    h.debuggerMessagesOff = 1;
    h.configName = "Steam";
    h.projectName = "Spindrel";
    h.displayName = "Spindrel Deluxe";
    h.lastInstanceId = 100123;
    h.secondIdCounter = 10000456;
    h.gameId = 0xC0FFEE;
    h.windowWidth = 960;
    h.windowHeight = 540;
    // Bit 10 matters for the display name as well: the reader reports that name only for splash
    // mode 2 or 3.
    h.optionFlags = kGameFlagFullScreen | (1u << 10) | kGameFlagRoamingSaveArea;  // splash mode 2
    // Needs 33 bits, so a reader that took only the low word would return 0x23456789 and fail.
    h.inputValue = 0x123456789ll;
    h.roomOrder = {3, 1, 2};
    h.gameSpeed = 60.0f;
    Loaded l;
    Load(l, w.Build());
    ASSERT_TRUE(l.pre) << l.data.LastError();
    ASSERT_TRUE(l.load) << l.data.LastError();
    const GameDataHeader& r = l.data.Header();
    EXPECT_EQ(r.version, v);
    EXPECT_EQ(r.debuggerMessagesOff, 1);
    EXPECT_STREQ(r.configName, "Steam");
    EXPECT_STREQ(r.projectName, "Spindrel");
    EXPECT_EQ(r.lastInstanceId, 100123u);
    EXPECT_EQ(r.secondIdCounter, 10000456u);
    EXPECT_EQ(r.gameId, 0xC0FFEEu);
    EXPECT_EQ(r.roomOrder, (std::vector<uint32_t>{3, 1, 2}));
    // The room order does not sit at one fixed word in all versions, so the expected position
    // comes from the version rule.
    EXPECT_EQ(r.roomOrderWord, GameData_RoomOrderWord(v));
    EXPECT_EQ(r.NewFormat(), v >= 15);
    if (v >= 8) {
      EXPECT_TRUE(r.hasWindow);
      EXPECT_EQ(r.windowWidth, 960u);
      EXPECT_EQ(r.windowHeight, 540u);
      EXPECT_EQ(r.optionFlags, h.optionFlags);
      EXPECT_EQ(r.splashMode, 2);
    } else {
      EXPECT_FALSE(r.hasWindow);
      EXPECT_EQ(r.windowWidth, 0u);
      EXPECT_EQ(r.splashMode, 3);  // start value
    }
    if (v >= 10) {
      EXPECT_STREQ(r.displayName, "Spindrel Deluxe");
    } else {
      // A missing display name is a null pointer, not an empty string, so users of the header must
      // test for it.
      EXPECT_EQ(r.displayName, nullptr);
    }
    // Before version 12 the field is not in the file and -1 marks it as unset.
    EXPECT_EQ(r.inputValue, v >= 12 ? 0x123456789ll : -1);
    EXPECT_EQ(r.hasGameSpeed, v >= 14);
    if (v >= 14) {
      EXPECT_EQ(r.gameSpeed, 60.0f);
    }
  }
}

TEST(GameDataRoundTrip, HeaderDefaultsAndDisplayNameOnlyForSplashTwoOrThree) {
  GameDataWriter w;
  w.Header().displayName = "Shown";
  // Bit 9 gives mode 1. The display name is in the description, yet the reader must leave its
  // pointer null for this mode.
  w.Header().optionFlags = 1u << 9;  // splash mode 1
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  EXPECT_STREQ(l.data.Header().configName, "Default");
  EXPECT_STREQ(l.data.Header().projectName, "");
  EXPECT_EQ(l.data.Header().splashMode, 1);
  EXPECT_EQ(l.data.Header().displayName, nullptr);
}

TEST(GameDataRoundTrip, SplashModeFromFlags) {
  // Bits 9, 10 and 11 stand for modes 1, 2 and 3, and bits 9 and 10 together for mode 4. With bits
  // 9 and 11 both set, bit 9 wins. The second argument is the current mode, which comes back when
  // none of the bits is set, as in the last call.
  EXPECT_EQ(GameData_SplashMode((1u << 9) | (1u << 10), 3), 4);
  EXPECT_EQ(GameData_SplashMode((1u << 9) | (1u << 11), 3), 1);
  EXPECT_EQ(GameData_SplashMode(1u << 10, 3), 2);
  EXPECT_EQ(GameData_SplashMode(1u << 11, 1), 3);
  EXPECT_EQ(GameData_SplashMode(0, 1), 1);
}

TEST(GameDataRoundTrip, Strings) {
  GameDataWriter w;
  // Strings get their indices in the order they are added, and an empty string takes one like any
  // other.
  w.AddString("");
  w.AddString("hello");
  w.AddString("日本語");
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  ASSERT_EQ(l.data.Strings().size(), 3u);
  EXPECT_STREQ(l.data.String(0), "");
  EXPECT_STREQ(l.data.String(1), "hello");
  // The length counts bytes without the terminator, so "hello" gives 5.
  EXPECT_EQ(l.data.Strings()[1].length, 5u);
  EXPECT_STREQ(l.data.String(2), "日本語");
  // Index 3 is one past the last string and must give null instead of reading beyond the table.
  EXPECT_EQ(l.data.String(3), nullptr);
}

TEST(GameDataRoundTrip, CodeNewAndOldFormat) {
  for (int v : {14, 15}) {
    SCOPED_TRACE("version " + std::to_string(v));
    GameDataWriter w;
    w.SetVersion(static_cast<uint8_t>(v));
    CodeDesc a;
    a.name = "kvl_Script_save_game";
    // Three words are 12 bytes, the length expected below. Reading the third word back shows that
    // the end of the bytecode arrived too.
    a.bytecode = Bytecode({0x11223344, 0x55667788, 0x99AABBCC});
    a.locals = 3;
    a.argumentWord = 0x2002;
    a.isScript = 1;
    w.AddCode(a);
    CodeDesc gap;
    // An absent entry keeps its slot with offset 0. The code added after it therefore stays at
    // index 2, so indices stored elsewhere remain right.
    gap.present = false;
    w.AddCode(gap);
    CodeDesc b;
    b.name = "kvl_Object_objBlade_Step_0";
    b.bytecode = Bytecode({0xDEADBEEF});
    w.AddCode(b);
    Loaded l;
    Load(l, w.Build());
    ASSERT_TRUE(l.load) << l.data.LastError();
    const auto& code = l.data.Code();
    ASSERT_EQ(code.size(), 3u);
    EXPECT_STREQ(code[0].name, "kvl_Script_save_game");
    EXPECT_EQ(code[0].length, 12u);
    EXPECT_EQ(Word(std::vector<uint8_t>(l.data.Image() + code[0].bytecodeOffset,
                                        l.data.Image() + code[0].bytecodeOffset + 12), 8), 0x99AABBCCu);
    EXPECT_EQ(code[1].offset, 0u);
    EXPECT_STREQ(code[2].name, "kvl_Object_objBlade_Step_0");
    uint32_t word = 0;
    std::memcpy(&word, l.data.Image() + code[2].bytecodeOffset, 4);
    EXPECT_EQ(word, 0xDEADBEEFu);
    if (v >= 15) {
      EXPECT_EQ(code[0].locals, 3);
      EXPECT_EQ(code[0].argumentWord, 0x2002);
      EXPECT_EQ(code[0].isScript, 1u);
      // The relative offset counts from its own field, 12 bytes into the entry. With an entry at
      // 400 and a relative offset of -100, the bytecode starts at 400 + 12 - 100 = 312.
      EXPECT_EQ(code[0].bytecodeOffset, code[0].offset + 12 + code[0].bytecodeRelative);
    } else {
      // Old entries have no relative offset: the bytecode follows directly after two words.
      EXPECT_EQ(code[0].bytecodeOffset, code[0].offset + 8);
    }
    // Compiled mode: the table is read and checked, not kept as the file's code.
    EXPECT_FALSE(l.data.HasCode());
  }
}

TEST(GameDataRoundTrip, VariablesWithOccurrenceChains) {
  for (int v : {14, 15}) {
    SCOPED_TRACE("version " + std::to_string(v));
    GameDataWriter w;
    w.SetVersion(static_cast<uint8_t>(v));
    CodeDesc c;
    // Instructions of two words; the top 5 bits of each second word must survive.
    c.bytecode = Bytecode({0xC0000000, 0xA0000000, 0xC0000000, 0xE0000000, 0xC0000000, 0x00000000, 0, 0});
    w.AddCode(c);
    w.SetVariableCounts(5, 0, 7);
    // Each occurrence is a code index and a byte offset into that code. The writer turns the list
    // into a chain through the bytecode, so the code entry named here has to exist.
    w.AddVariable({"score", 1, 100003, {{0, 0}, {0, 8}, {0, 16}}});
    // A variable that no code uses has an empty chain, and its id of -1 must come back as a signed
    // value.
    w.AddVariable({"unused", 0, -1, {}});
    Loaded l;
    Load(l, w.Build());
    ASSERT_TRUE(l.load) << l.data.LastError();
    const GameDataVariables& vars = l.data.Variables();
    ASSERT_TRUE(vars.present);
    EXPECT_EQ(vars.newFormat, v >= 15);
    ASSERT_EQ(vars.variables.size(), 2u);
    const GameDataVariable& s = vars.variables[0];
    EXPECT_STREQ(s.name, "score");
    EXPECT_EQ(s.occurrences, 3u);
    if (v >= 15) {
      EXPECT_EQ(vars.globalCount, 5u);
      EXPECT_EQ(vars.instanceCount, 2u);  // 0 in the file means 2
      EXPECT_EQ(vars.maxLocals, 7u);
      EXPECT_EQ(s.kind, 1u);
      EXPECT_EQ(s.id, 100003);
      EXPECT_EQ(vars.variables[1].id, -1);
    }
    std::vector<uint32_t> occ;
    // Starts at the first occurrence and follows the distances stored in the bytecode, giving file
    // offsets and not offsets within the code entry.
    ASSERT_TRUE(l.data.VariableOccurrences(s, &occ));
    const uint32_t start = l.data.Code()[0].bytecodeOffset;
    EXPECT_EQ(occ, (std::vector<uint32_t>{start, start + 8, start + 16}));
    uint32_t second = 0;
    std::memcpy(&second, l.data.Image() + start + 4, 4);
    // The link shares its word with other bits. The low 27 bits hold the distance to the next
    // occurrence, 8 bytes here, and the top 5 bits keep 0xA0000000.
    EXPECT_EQ(second, 0xA0000000u | 8);
    std::memcpy(&second, l.data.Image() + start + 12, 4);
    EXPECT_EQ(second, 0xE0000000u | 8);
    EXPECT_EQ(vars.wordCount, vars.size / 4);
  }
}

TEST(GameDataRoundTrip, OldFormatSingleVariableIsPaddedPastThirtyOneBytes) {
  GameDataWriter w;
  w.SetVersion(14);
  w.AddVariable({"only", 0, 0, {}});
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  // The padding makes the chunk longer than its one record, and it must not be read as further
  // variables.
  ASSERT_EQ(l.data.Variables().variables.size(), 1u);
  EXPECT_STREQ(l.data.Variables().variables[0].name, "only");
  EXPECT_GE(l.data.Variables().size, 32u);
}

TEST(GameDataRoundTrip, FunctionsWithOccurrenceChains) {
  for (int v : {14, 15}) {
    SCOPED_TRACE("version " + std::to_string(v));
    GameDataWriter w;
    w.SetVersion(static_cast<uint8_t>(v));
    CodeDesc c;
    c.bytecode = Bytecode({0xD9FFF5, 0, 0xD9FFF5, 0, 0xD9FFF5, 0});
    w.AddCode(c);
    // Both branches mark the same three instructions. The new form names the operand word that
    // holds the link, at 4, 12 and 20; the old form names the instruction word before it, at 0, 8
    // and 16.
    if (v >= 15) {
      w.AddFunction({"buffer_peek", {{0, 4}, {0, 12}, {0, 20}}});
      // Extra bytes that follow the function records. The reader does not interpret them here but
      // reports where they begin, and 4 bytes from there must end exactly at the end of the
      // payload.
      w.SetFunctionsRest({1, 2, 3, 4});
    } else {
      w.AddFunction({"buffer_peek", {{0, 0}, {0, 8}, {0, 16}}});
    }
    w.AddFunction({"camera_get_view_x", {}});
    Loaded l;
    Load(l, w.Build());
    ASSERT_TRUE(l.load) << l.data.LastError();
    const GameDataFunctions& f = l.data.Functions();
    EXPECT_EQ(f.newFormat, v >= 15);
    ASSERT_EQ(f.functions.size(), 2u);
    EXPECT_STREQ(f.functions[0].name, "buffer_peek");
    EXPECT_STREQ(f.functions[1].name, "camera_get_view_x");
    EXPECT_EQ(f.functions[1].occurrences, 0u);
    std::vector<uint32_t> occ;
    ASSERT_TRUE(l.data.FunctionOccurrences(f.functions[0], &occ));
    const uint32_t start = l.data.Code()[0].bytecodeOffset;
    if (v >= 15) {
      EXPECT_EQ(occ, (std::vector<uint32_t>{start + 4, start + 12, start + 20}));
      EXPECT_EQ(f.restOffset + 4, f.payloadOffset + f.size);
    } else {
      EXPECT_EQ(occ, (std::vector<uint32_t>{start, start + 8, start + 16}));
    }
  }
}

TEST(GameDataRoundTrip, Scripts) {
  GameDataWriter w;
  w.AddScript({true, "save_game", 4, false});
  // An absent script keeps its slot with offset 0 and a null name, so Vector2 stays at index 2.
  w.AddScript({false, std::nullopt, 0, false});
  w.AddScript({true, "Vector2", 7, true});
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  ASSERT_TRUE(l.data.HasScripts());
  const auto& s = l.data.Scripts();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_STREQ(s[0].name, "save_game");
  EXPECT_EQ(s[0].codeIndex, 4u);
  EXPECT_FALSE(s[0].constructor);
  EXPECT_EQ(s[1].offset, 0u);
  EXPECT_EQ(s[1].name, nullptr);
  EXPECT_STREQ(s[2].name, "Vector2");
  EXPECT_EQ(s[2].codeIndex, 7u);
  EXPECT_TRUE(s[2].constructor);
}

TEST(GameDataRoundTrip, GlobalAndGameEndScriptsAndFeatures) {
  GameDataWriter w;
  w.AddGlobalScript(5);
  w.AddGlobalScript(2);
  w.AddGameEndScript(9);
  w.AddFeature("Steam");
  w.AddFeature("Achievements");
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  // The file order is kept, 5 before 2, and the list is not sorted.
  EXPECT_EQ(l.data.GlobalScripts(), (std::vector<uint32_t>{5, 2}));
  EXPECT_EQ(l.data.GameEndScripts(), (std::vector<uint32_t>{9}));
  ASSERT_EQ(l.data.Features().size(), 2u);
  EXPECT_STREQ(l.data.Features()[0], "Steam");
  EXPECT_STREQ(l.data.Features()[1], "Achievements");
}

TEST(GameDataRoundTrip, EmptyListChunks) {
  GameDataWriter w;
  // Enabling a chunk without adding entries writes an empty list. HasScripts then tells a chunk
  // that is there but empty from one that is missing.
  w.EnableChunk(Tag("GLOB"));
  w.EnableChunk(Tag("KVEN"));
  w.EnableChunk(Tag("SCPT"));
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  EXPECT_TRUE(l.data.GlobalScripts().empty());
  EXPECT_TRUE(l.data.HasScripts());
  EXPECT_TRUE(l.data.Scripts().empty());
}

TEST(GameDataRoundTrip, Extensions) {
  GameDataWriter w;
  ExtensionPackageDesc p;
  p.folderName = "";
  p.name = "display_mouse_lock";
  p.version = "1.0.2";
  p.fourthText = "";
  ExtensionFileDesc f;
  f.fileName = "display_mouse_lock.dll";
  f.initFunction = "dml_init";
  f.finalFunction = "";
  f.kind = 1;
  ExtensionFunctionDesc fn;
  fn.name = "display_mouse_lock";
  fn.id = 3;
  fn.kind = 12;
  fn.returnType = 2;
  fn.externalName = "display_mouse_lock";
  fn.argumentTypes = std::vector<int32_t>(20, 1);  // more than 16: all kept in the record
  f.functions.push_back(fn);
  ExtensionFunctionDesc fn2;
  fn2.name = "display_mouse_unlock";
  fn2.id = 4;
  f.functions.push_back(fn2);
  p.files.push_back(f);
  ExtensionFileDesc skipped;
  // An absent file keeps its place in the package's list and reads back with offset 0 and a null
  // name.
  skipped.present = false;
  p.files.push_back(skipped);
  // Option values are stored as Base64 text and the reader hands them back undecoded: "True" is
  // expected below as "VHJ1ZQ==". Decoding is left to the user of the value.
  p.options.push_back({true, "lockOnStart", Base64Encode("True"), 0});
  p.options.push_back({true, "speed", Base64Encode("0.1"), 1});
  w.AddExtension(p);
  ExtensionPackageDesc empty;
  // An absent package takes a slot as well, so Steamworks is expected at index 2.
  empty.present = false;
  w.AddExtension(empty);
  ExtensionPackageDesc steam;
  steam.folderName = "ZerrinGames";
  steam.name = "Steamworks";
  w.AddExtension(steam);

  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  ASSERT_TRUE(l.data.HasExtensions());
  const auto& e = l.data.Extensions();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_STREQ(e[0].name, "display_mouse_lock");
  EXPECT_STREQ(e[0].version, "1.0.2");
  EXPECT_STREQ(e[0].folderName, "");
  ASSERT_EQ(e[0].files.size(), 2u);
  EXPECT_STREQ(e[0].files[0].fileName, "display_mouse_lock.dll");
  EXPECT_STREQ(e[0].files[0].initFunction, "dml_init");
  EXPECT_STREQ(e[0].files[0].finalFunction, "");
  ASSERT_EQ(e[0].files[0].functions.size(), 2u);
  const auto& rf = e[0].files[0].functions[0];
  EXPECT_STREQ(rf.name, "display_mouse_lock");
  EXPECT_EQ(rf.id, 3);
  EXPECT_EQ(rf.kind, 12);
  EXPECT_EQ(rf.returnType, 2);
  EXPECT_STREQ(rf.externalName, "display_mouse_lock");
  EXPECT_EQ(rf.argumentTypes.size(), 20u);
  EXPECT_STREQ(e[0].files[0].functions[1].name, "display_mouse_unlock");
  EXPECT_EQ(e[0].files[1].offset, 0u);
  EXPECT_EQ(e[0].files[1].fileName, nullptr);
  ASSERT_EQ(e[0].options.size(), 2u);
  EXPECT_STREQ(e[0].options[0].name, "lockOnStart");
  EXPECT_STREQ(e[0].options[0].value, "VHJ1ZQ==");
  EXPECT_EQ(e[0].options[0].kind, 0);
  EXPECT_EQ(e[0].options[1].kind, 1);
  EXPECT_EQ(e[1].offset, 0u);
  EXPECT_STREQ(e[2].folderName, "ZerrinGames");
  EXPECT_TRUE(e[2].files.empty());
  EXPECT_TRUE(e[2].options.empty());
}

TEST(GameDataRoundTrip, HeaderAfterVariablesStillDecidesTheRecordForm) {
  GameDataWriter w;
  w.SetVersion(15);
  w.SetVariableCounts(1, 3, 0);
  w.AddVariable({"a", 0, 100000, {}});
  // The form of the variable records depends on the version in GEN8, which now comes later in the
  // file. The reader has to know the version before it reads VARI and cannot rely on chunk order.
  w.SetChunkOrder({Tag("VARI"), Tag("GEN8")});
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.load) << l.data.LastError();
  EXPECT_TRUE(l.data.Variables().newFormat);
  ASSERT_EQ(l.data.Variables().variables.size(), 1u);
  // The id exists only in the new record form, so getting it back confirms that form was used.
  EXPECT_EQ(l.data.Variables().variables[0].id, 100000);
}

TEST(GameDataRoundTrip, SeamChunksAreKeptUntilAReaderIsSet) {
  GameDataWriter w;
  // The payload is a number followed by a 4-byte reference to the text, hence the size of 8
  // checked below. The text itself lies elsewhere in the file.
  ChunkBuffer& optn = w.AddChunk(Tag("OPTN"));
  optn.U32(2);
  optn.Text(std::string("Spindrel"));
  ChunkBuffer& room = w.AddChunk(Tag("ROOM"));
  room.U32(0);
  std::vector<uint8_t> bytes = w.Build();

  Loaded kept;
  Load(kept, bytes);
  ASSERT_TRUE(kept.load) << kept.data.LastError();
  const GameDataChunk* c = kept.data.KeptChunk(Tag("OPTN"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size, 8u);
  uint32_t textAt = 0;
  ASSERT_TRUE(c->PayloadU32(4, &textAt));
  const char* text = nullptr;
  // The word at payload offset 4 is a file offset, so it is resolved against the whole file and
  // not the chunk.
  ASSERT_TRUE(c->file.Text(textAt, &text));
  EXPECT_STREQ(text, "Spindrel");
  EXPECT_NE(kept.data.KeptChunk(Tag("ROOM")), nullptr);

  GameData d;
  // Counts calls over both walks. The expected total is 1 because the pre-pass does not call chunk
  // readers.
  int calls = 0;
  d.SetChunkReader(Tag("OPTN"), [&](const GameDataChunk& chunk) {
    ++calls;
    uint32_t version = 0;
    return chunk.PayloadU32(0, &version) && version == 2;
  });
  d.SetImage(bytes);
  ASSERT_TRUE(d.PrePass());
  ASSERT_TRUE(d.LoadGameData()) << d.LastError();
  EXPECT_EQ(calls, 1);
  // A chunk that its reader has accepted is no longer kept, while ROOM, still without a reader,
  // is.
  EXPECT_EQ(d.KeptChunk(Tag("OPTN")), nullptr);
  EXPECT_NE(d.KeptChunk(Tag("ROOM")), nullptr);

  // A reader may be added between loads, and the next LoadGameData uses it on the same image.
  // Returning false fails the load, and the error names the chunk.
  d.SetChunkReader(Tag("ROOM"), [](const GameDataChunk&) { return false; });
  EXPECT_FALSE(d.LoadGameData());
  EXPECT_NE(d.LastError().find("ROOM"), std::string::npos);
}

TEST(GameDataRoundTrip, UnknownChunkIsLoggedAndFailsTheLoadAfterTheWalk) {
  // Static because the listener lambda has no captures and can reach only static storage. It is
  // cleared first, since it would keep its text if the test ran again in the same process.
  static std::string heard;
  heard.clear();
  ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.logListener = [](const char* line) { heard += line; };
  GameDataWriter w;
  w.AddChunk(Tag("ABCD")).U32(1);
  w.AddGlobalScript(3);
  // Puts the unknown chunk before GLOB, so the global script read back below shows that the walk
  // did not stop there.
  w.SetChunkOrder({Tag("GEN8"), Tag("ABCD"), Tag("GLOB")});
  Loaded l;
  Load(l, w.Build());
  // Restored before the first check, so that no way out of the test leaves the listener installed
  // for later tests.
  g_ConsoleSettings = saved;
  EXPECT_TRUE(l.pre);  // the pre-pass skips other tags
  EXPECT_FALSE(l.load);
  EXPECT_TRUE(l.data.UnknownChunkMet());
  EXPECT_EQ(l.data.GlobalScripts(), (std::vector<uint32_t>{3}));  // the walk went on
  // The tag is logged twice, as text and as a signed decimal number, which is why it is cast here.
  const std::string line = "unknown Chunk ABCD:" + std::to_string(static_cast<int32_t>(Tag("ABCD"))) + "\n";
  EXPECT_NE(heard.find(line), std::string::npos) << heard;
}

TEST(GameDataRoundTrip, ProcessChunkLinesOnTheVerboseConsole) {
  static std::string heard;
  heard.clear();
  ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.logListener = [](const char* line) { heard += line; };
  // Verbose output is global state. It is switched on after the settings are saved, and off again
  // before they are restored and before the ASSERT can leave the test.
  Console_EnableVerbose(true);
  GameDataWriter w;
  w.AddGlobalScript(1);
  Loaded l;
  Load(l, w.Build());
  Console_EnableVerbose(false);
  g_ConsoleSettings = saved;
  ASSERT_TRUE(l.load);
  // Searching for both lines as one string also checks their order and that nothing is logged
  // between them.
  EXPECT_NE(heard.find("Get Header Information\nInitKVLFunctions\n"), std::string::npos) << heard;
  EXPECT_NE(heard.find("ID_STRG\n"), std::string::npos);
  EXPECT_NE(heard.find("LoadGameData()\n"), std::string::npos);
  EXPECT_NE(heard.find("Process Chunk: GEN8   176  (0.00MB)\n"), std::string::npos) << heard;
  // One global script makes a payload of 8 bytes, a count and one index. Sizes this small round to
  // 0.00MB.
  EXPECT_NE(heard.find("Process Chunk: GLOB   8  (0.00MB)\n"), std::string::npos) << heard;
}

TEST(GameDataRoundTrip, OldBytecodeIsRewrittenOnceInBytecodeMode) {
  GameDataWriter w;
  w.SetVersion(14);
  CodeDesc c;
  // old opcode 0x11 (a comparison) with bit 6 set and data type 2 (4-byte operand),
  // the operand, then old opcode 0x01.
  c.bytecode = Bytecode({0x51020000, 0x11000000, 0x01000000});
  w.AddCode(c);
  CodeDesc shared = c;  // a second entry: rewritten on its own bytes
  w.AddCode(shared);
  Loaded l;
  // Bytecode mode is needed here: the rewrite is part of loading code that will be interpreted.
  Load(l, w.Build(), /*nativeScripts=*/false);
  ASSERT_TRUE(l.load) << l.data.LastError();
  EXPECT_TRUE(l.data.HasCode());
  // The three words test three things: the comparison gets a new opcode and a separate kind, its
  // operand is skipped, and the plain opcode after it is still found. The operand has the old
  // comparison opcode as its top byte, so a rewrite that did not step over operands would change
  // it.
  uint32_t words[3];
  std::memcpy(words, l.data.Image() + l.data.Code()[0].bytecodeOffset, 12);
  // The top byte goes from 0x51 to 0x55: opcode 0x11 becomes 0x15 and bit 6, worth 0x40, is put
  // back. The comparison kind goes into bits 8 to 15, which adds 0x0100, and the data type 2 stays
  // in place.
  EXPECT_EQ(words[0], 0x55020100u);  // opcode 0x15, comparison kind 1, bits 29-31 kept
  EXPECT_EQ(words[1], 0x11000000u);  // the operand is untouched
  EXPECT_EQ(words[2], 0x05000000u);
  // A second LoadGameData does not rewrite again.
  ASSERT_TRUE(l.data.LoadGameData());
  std::memcpy(words, l.data.Image() + l.data.Code()[0].bytecodeOffset, 12);
  // The rewrite changes the image in place, so the second load meets bytecode that is already in
  // the new form. Translating it again would corrupt it.
  EXPECT_EQ(words[0], 0x55020100u);
}
