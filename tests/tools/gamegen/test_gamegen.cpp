// The game data generator: expansion of the game's manifest with the link table,
// its refusals, and the pictures, sounds and table text it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/common/work_folder.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamegen/Art.h"
#include "tools/gamegen/Csv.h"
#include "tools/gamegen/GameGen.h"
#include "tools/gamegen/Synth.h"

namespace fs = std::filesystem;

namespace {

// The fixture gives each test its own files under work_: a manifest with its side files, a cache
// and an output folder. A test that needs more than the small game calls WriteSmallGame first and
// then appends to game.manifest, because Write replaces the whole file.
class GameGenTest : public test_common::WorkFolderTest {
 protected:
  // Opening without append mode truncates, so writing a name again replaces the old text. The
  // temporary stream closes at the end of the statement, so the file is complete before the
  // generator opens it. Binary mode keeps every \n a single byte.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(work_ / name, std::ios::binary) << text;
  }

  // Two calls in one test name the same cache and output folders, which is what lets a second
  // build find the pictures and sounds the first one made.
  gamegen::Options Opts() {
    gamegen::Options o;
    o.manifest = (work_ / "game.manifest").string();
    o.cacheDir = (work_ / "cache").string();
    o.outDir = (work_ / "out").string();
    return o;
  }

  // A small game: two rooms, three objects, a sprite and a sound.
  void WriteSmallGame() {
    Write("game.manifest",
          "version 15\nproject \"Small\"\nrooms 0 1\n"
          "include more.manifest\n"
          "sound sndPop synth=pop\n"
          "object objBase\n"
          "object objTop parent=@objBase sprite=@sprTop\n"
          "object objWall at=2 sprite=@sprTop\n"
          "room rmFirst width=320 height=240\n"
          "  room-layer HUD 1 instances -100\n"
          "    place 10 20 @objTop\n"
          "    place 30 40 @objWall\n"
          "room rmSecond width=320 height=240\n");
    // The two frames are why the report counts one sprite but two generated pictures.
    Write("more.manifest", "sprite sprTop art=top size=32,32 frames=2 colour=red\n");
  }
};

// A link table that fits the small game. The position of a name in compiled is its code index:
// helper is 0, objTop's create event 1, init 2, the collision 3, rmSecond's creation code 4 and
// objBase's step event 5. The tests below expect these numbers in the expanded text, so new names
// belong at the end.
gamegen::LinkNames SmallLink() {
  gamegen::LinkNames l;
  l.compiled = {"kvl_Script_helper", "kvl_Object_objTop_Create_0", "kvl_GlobalScript_init",
                "kvl_Object_objTop_Collision_2", "kvl_RoomCC_rmSecond_Create", "kvl_Object_objBase_Step_0"};
  l.functions = {"show_debug_message", "room_goto"};
  // Each entry is a kind, an index and a name that the manifest must agree with; {"object", 2,
  // "objWall"} holds because objWall is the third object. A script is named here without its
  // kvl_Script_ prefix.
  l.required = {{"room", 0, "rmFirst"}, {"room", 1, "rmSecond"}, {"object", 2, "objWall"}, {"sprite", 0, ""},
                {"script", 0, "helper"}};
  return l;
}

// Expand stops at the manifest text, so the result can be checked line by line without reading a
// data file back.
TEST_F(GameGenTest, ExpandsCodeEventsRoomCodeAndReferencesFromTheLinkTable) {
  WriteSmallGame();
  std::string text, error;
  gamegen::Report report;
  ASSERT_TRUE(gamegen::Expand(Opts(), SmallLink(), &text, &report, &error)) << error;
  // Code entries in the table's order; scripts and global scripts point at them.
  EXPECT_NE(text.find("code kvl_Script_helper script=1\ncode kvl_Object_objTop_Create_0\n"
                      "code kvl_GlobalScript_init script=1\n"),
            std::string::npos);
  EXPECT_NE(text.find("script kvl_Script_helper 0\n"), std::string::npos);
  // A constructor's script carries the mark.
  gamegen::LinkNames withConstructor = SmallLink();
  // The table is copied and the result goes to a second string, so the checks on text further down
  // still see the expansion without the constructor. The set takes the full compiled name, and
  // that name must also be a compiled script.
  withConstructor.constructors.insert("kvl_Script_helper");
  std::string marked;
  ASSERT_TRUE(gamegen::Expand(Opts(), withConstructor, &marked, &report, &error)) << error;
  EXPECT_NE(marked.find("script kvl_Script_helper 0 constructor\n"), std::string::npos);
  EXPECT_NE(text.find("global-script 2\n"), std::string::npos);
  EXPECT_NE(text.find("function show_debug_message\nfunction room_goto\n"), std::string::npos);
  // Each object gets its events with their code indices; the collision names object 2.
  EXPECT_NE(text.find("object objTop parent=0 sprite=0\n  event 0 0 code=1\n  event 4 2 code=3\n"), std::string::npos)
      << text;
  // The event kind in the name becomes a number and the trailing number its subtype: Step_0 gives
  // "3 0", Create_0 gives "0 0" and Collision_2 gives "4 2", where 2 is the index of objWall.
  EXPECT_NE(text.find("object objBase\n  event 3 0 code=5\n"), std::string::npos);
  EXPECT_NE(text.find("room rmSecond width=320 height=240 code=4\n"), std::string::npos);
  // Placed instances get ids in order and join their layer.
  EXPECT_NE(text.find("room-instance 10 20 1 100001\n"), std::string::npos);
  // The fields are x, y, object index and instance id. The @objWall reference has become index 2,
  // and the id is one more than that of the instance placed before it.
  EXPECT_NE(text.find("room-instance 30 40 2 100002\n"), std::string::npos);
  EXPECT_NE(text.find("layer-instances 100001 100002\n"), std::string::npos);
  EXPECT_EQ(report.sprites, 1u);
  EXPECT_EQ(report.objects, 3u);
  EXPECT_EQ(report.rooms, 2u);
  EXPECT_EQ(report.generatedPictures, 2u);
  EXPECT_EQ(report.generatedSounds, 1u);
}

// A place line's cc=N takes the code index of kvl_RoomCC_<room>_N_Create. A name
// of that shape whose whole "<room>_N" is a room is that room's creation code.
TEST_F(GameGenTest, PlacedInstancesGetTheCodeIndexOfTheirCreationCode) {
  WriteSmallGame();
  // The append relies on WriteSmallGame having just written the file. Its two instances have taken
  // ids 100001 and 100002, so the three placed here continue from 100003 although they stand in
  // another room.
  std::ofstream(work_ / "game.manifest", std::ios::app)
      << "room rmThird\n  room-layer Things 1 instances 0\n    place 5 6 @objBase cc=12 scale=2,2\n"
         "    place 7 8 @objTop cc=3\n    place 9 9 @objTop\nroom rmFourth_3\n";
  gamegen::LinkNames link = SmallLink();
  // SmallLink already holds six names, so these three get code indices 6, 7 and 8.
  for (const char* n : {"kvl_RoomCC_rmThird_12_Create", "kvl_RoomCC_rmThird_3_Create", "kvl_RoomCC_rmFourth_3_Create"})
    link.compiled.push_back(n);
  std::string text, error;
  ASSERT_TRUE(gamegen::Expand(Opts(), link, &text, nullptr, &error)) << error;
  // The number in cc=12 only picks the function name kvl_RoomCC_rmThird_12_Create; what is written
  // is that name's place in the table, 6. The other attributes of the place line are kept.
  EXPECT_NE(text.find("room-instance 5 6 0 100003 code=6 scale=2,2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("room-instance 7 8 1 100004 code=7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("room-instance 9 9 1 100005\n"), std::string::npos) << text;
  // The name could also mean instance code 3 of a room rmFourth, but a room called rmFourth_3
  // exists, and the whole name wins.
  EXPECT_NE(text.find("room rmFourth_3 code=8\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("cc="), std::string::npos) << text;
  // Once a room rmThird_3 exists, kvl_RoomCC_rmThird_3_Create is that room's own creation code.
  // The cc=3 instance in rmThird is then left without a function, and the same link table that
  // passed above is refused.
  std::ofstream(work_ / "game.manifest", std::ios::app) << "room rmThird_3\n";
  EXPECT_FALSE(gamegen::Expand(Opts(), link, &text, nullptr, &error));
  EXPECT_NE(error.find("kvl_RoomCC_rmThird_3_Create has no compiled function"), std::string::npos) << error;
}

TEST_F(GameGenTest, BuildsTheDataFileAndReusesCachedPicturesAndSounds) {
  WriteSmallGame();
  // Separate reports keep the counts of the two builds apart. The second must show zero generated
  // pictures and sounds, since it finds them in the cache, and still give a data file of the same
  // size.
  gamegen::Report first, second;
  std::string error;
  ASSERT_TRUE(gamegen::Build(Opts(), SmallLink(), &first, &error)) << error;
  ASSERT_TRUE(fs::exists(work_ / "out" / "data.win"));
  EXPECT_GT(first.dataBytes, 0u);
  ASSERT_TRUE(gamegen::Build(Opts(), SmallLink(), &second, &error)) << error;
  EXPECT_EQ(second.generatedPictures, 0u);
  EXPECT_EQ(second.generatedSounds, 0u);
  EXPECT_EQ(second.dataBytes, first.dataBytes);
}

// The chunks the runner reads are all written, once each: those the sources
// describe keep their content (a named path), the rest are empty lists, and the
// runner's language table holds the localisation table's keys and languages.
TEST_F(GameGenTest, WritesEveryChunkTheRunnerReadsOnceKeepingDescribedOnes) {
  WriteSmallGame();
  // The first column holds the keys and the other two are languages, which gives the two languages
  // and two keys expected of the LANG chunk below.
  Write("language.csv", "key,english,german\nhello,Hello,Hallo\nbye,Bye,Tschuess\n");
  {
    // The inner block closes this stream before Build runs; otherwise the appended lines could
    // still sit in its buffer and be missing from what the generator reads.
    std::ofstream more(work_ / "game.manifest", std::ios::binary | std::ios::app);
    more << "localisation language.csv\npath pthLoop closed=1 points=0,0,100,10,10,100\n";
  }
  gamegen::Report report;
  std::string error;
  ASSERT_TRUE(gamegen::Build(Opts(), SmallLink(), &report, &error)) << error;
  std::ifstream in(work_ / "out" / "data.win", std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::pair<size_t, uint32_t>> chunks;
  std::multiset<std::string> seen;
  // The walk starts at 8 to step over the outer tag and length. Each chunk is a 4-byte tag, a
  // 4-byte size and then that many bytes, so a chunk at 8 with size 20 puts the next one at 36.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    chunks[bytes.substr(at, 4)] = {at + 8, size};
    // The map keeps only the last chunk of a tag, so a chunk written twice would go unnoticed
    // there; the multiset is what counts repeats.
    seen.insert(bytes.substr(at, 4));
    at += 8 + size;
  }
  // Reads a 32-bit word at a byte offset inside a chunk's payload. A missing chunk or one too
  // short gives 0xFFFFFFFF, which no expected count equals, so absence fails the checks instead of
  // passing as zero. The copy avoids reading an unaligned word.
  auto word = [&](const char* tag, uint32_t offset) {
    uint32_t v = 0xFFFFFFFFu;
    auto it = chunks.find(tag);
    if (it != chunks.end() && offset + 4 <= it->second.second)
      std::memcpy(&v, bytes.data() + it->second.first + offset, 4);
    return v;
  };
  for (const char* tag : {"LANG", "BGND", "PATH", "TMLN", "TAGS", "EMBI", "PSEM", "PSYS", "KVEN"}) {
    EXPECT_EQ(seen.count(tag), 1u) << tag;
    EXPECT_NE(word(tag, 0), 0xFFFFFFFFu) << tag << " is empty";
  }
  EXPECT_EQ(word("PATH", 0), 1u) << "the named path";
  EXPECT_EQ(word("TMLN", 0), 0u);
  EXPECT_EQ(word("BGND", 0), 0u);
  EXPECT_EQ(word("KVEN", 0), 0u);
  // For PSEM and EMBI the zero is looked for in the second word, unlike TMLN, BGND and KVEN, where
  // it is the first.
  EXPECT_EQ(word("PSEM", 4), 0u);
  EXPECT_EQ(word("EMBI", 4), 0u);
  EXPECT_EQ(word("LANG", 4), 2u) << "languages";
  EXPECT_EQ(word("LANG", 8), 2u) << "keys";
  // No curves and no sequences: both lists are there, empty (the count follows a version word).
  for (const char* tag : {"ACRV", "SEQN"}) {
    EXPECT_EQ(seen.count(tag), 1u) << tag;
    EXPECT_EQ(word(tag, 0), 1u) << tag;
    EXPECT_EQ(word(tag, 4), 0u) << tag;
  }
}

// Each refusal names what is missing or doubled.
TEST_F(GameGenTest, RefusesMissingOrDuplicatedNamesAndIndices) {
  // Each case starts from the small game and its link table, which build together, and makes one
  // change to the table or to the manifest. The refusal therefore comes from that change, and
  // message is the part of the error that must name it.
  struct Case {
    const char* what;
    std::function<void(gamegen::LinkNames&)> link;
    const char* extraManifest;
    const char* message;
  };
  // Some cases turn on numbers. Create_00 differs from Create_0 as text but is the same event 0,
  // so handlers are compared by number. sndLate is the second sound and lands at 1, not 7. The
  // cc=4 line is the third one appended after 13, hence game.manifest:16. Names are shared by all
  // kinds of resource, so an object may not be called sprTop.
  const Case cases[] = {
      {"event of a missing object", [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_Object_objGhost_Step_0"); },
       "", "kvl_Object_objGhost_Step_0 belongs to the object objGhost, which the game data lacks"},
      {"creation code of a missing room", [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_RoomCC_rmGone_Create"); },
       "", "the room rmGone, which the game data lacks"},
      {"collision with a missing object index",
       [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_Object_objBase_Collision_9"); }, "",
       "collides with object index 9, which the game data lacks"},
      {"function listed twice", [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_Script_helper"); }, "",
       "kvl_Script_helper is listed twice"},
      {"two handlers of one event", [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_Object_objTop_Create_00"); },
       "", "second handler of the same event"},
      {"missing required index", [](gamegen::LinkNames& l) { l.required.push_back({"sprite", 5, ""}); }, "",
       "the code uses sprite 5, which the game data lacks"},
      {"required name elsewhere", [](gamegen::LinkNames& l) { l.required.push_back({"object", 1, "objBase"}); }, "",
       "the code uses object 1 (objBase), but that index holds objTop"},
      {"missing script", [](gamegen::LinkNames& l) { l.required.push_back({"script", 0, "live_init"}); }, "",
       "the code uses the script live_init"},
      {"constructor that is no script", [](gamegen::LinkNames& l) { l.constructors.insert("kvl_GlobalScript_init"); },
       "", "the constructor kvl_GlobalScript_init is no compiled script"},
      {"not a compiled name", [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_Thing"); }, "",
       "kvl_Thing is none of"},
      {"resource name used twice", [](gamegen::LinkNames&) {}, "object sprTop\n", "the name sprTop is used twice"},
      {"index pin that does not hold", [](gamegen::LinkNames&) {}, "sound sndLate at=7 synth=tick\n",
       "sound sndLate must be at index 7 but lands at 1"},
      {"unknown reference", [](gamegen::LinkNames&) {}, "object objX parent=@objNowhere\n",
       "no resource is called objNowhere"},
      {"hand-written room code", [](gamegen::LinkNames&) {}, "room rmThird code=3\n",
       "a room's creation code comes from the link table"},
      {"instance creation code without a function", [](gamegen::LinkNames&) {},
       "room rmThird\n  room-layer L 1 instances 0\n    place 1 1 @objBase cc=4\n",
       "game.manifest:16: the instance's creation code kvl_RoomCC_rmThird_4_Create has no compiled function"},
      {"instance creation code of a missing room",
       [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_RoomCC_rmGone_2_Create"); }, "",
       "is the creation code of an instance of the room rmGone (or of the room rmGone_2), which the game data lacks"},
      {"instance creation code no place line uses",
       [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_RoomCC_rmFirst_7_Create"); }, "",
       "kvl_RoomCC_rmFirst_7_Create is the creation code of no placed instance of the room rmFirst"},
      {"instance creation code given twice",
       [](gamegen::LinkNames& l) { l.compiled.push_back("kvl_RoomCC_rmThird_0_Create"); },
       "room rmThird\n  room-layer L 1 instances 0\n    place 1 1 @objBase cc=0\n    place 2 2 @objBase cc=0\n",
       "the creation code kvl_RoomCC_rmThird_0_Create is given to a second instance"},
      {"hand-written instance code", [](gamegen::LinkNames&) {},
       "room rmThird\n  room-layer L 1 instances 0\n    place 1 1 @objBase code=2\n",
       "an instance's creation code comes from the link table"},
  };
  for (const Case& c : cases) {
    // Rewriting the manifest drops what the case before appended; without it the extra lines would
    // pile up and a later case could be refused for an earlier reason.
    WriteSmallGame();
    if (*c.extraManifest != '\0') {
      std::ofstream(work_ / "game.manifest", std::ios::app) << c.extraManifest;
    }
    gamegen::LinkNames link = SmallLink();
    c.link(link);
    std::string error;
    gamegen::Report report;
    EXPECT_FALSE(gamegen::Build(Opts(), link, &report, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // The output folder is the same for all cases, so this also relies on no earlier case having
    // left a data file there.
    EXPECT_FALSE(fs::exists(work_ / "out" / "data.win")) << c.what;
  }
}

TEST(GameGenArt, EveryStyleDrawsTheSameBytesEachTimeAndRefusesUnknownNames) {
  // This list is kept by hand, so a new style is covered only once it is added here. The glyphs
  // further down come from Art_GlyphNames and need no such upkeep.
  const char* styles[] = {"top", "part", "icon", "panel", "button", "shadow", "ring", "spark", "burst", "obstacle",
                          "building", "tree", "figure", "arrow", "solid", "dither", "frame", "logo",
                          "slide", "chip", "beam", "text-box", "capsule"};
  for (const char* style : styles) {
    gamegen::ArtDesc desc;
    desc.style = style;
    desc.width = 48;
    desc.height = 40;
    desc.frames = 3;
    zrpack::RgbaImage a, b;
    std::string error;
    ASSERT_TRUE(gamegen::Art_Draw(desc, 1, &a, &error)) << style << ": " << error;
    ASSERT_TRUE(gamegen::Art_Draw(desc, 1, &b, &error));
    EXPECT_EQ(a.pixels, b.pixels) << style;
    EXPECT_EQ(a.width, 48);
    size_t opaque = 0;
    // The alpha sits in the top byte, and a pixel counts as soon as it is above zero, so soft or
    // half-transparent styles pass too.
    for (uint32_t p : a.pixels) opaque += (p >> 24) > 0;
    EXPECT_GT(opaque, 0u) << style << " draws nothing";
  }
  for (const std::string& glyph : gamegen::Art_GlyphNames()) {
    gamegen::ArtDesc desc{"icon", 32, 32, 1, {{"glyph", glyph}}};
    zrpack::RgbaImage img;
    std::string error;
    EXPECT_TRUE(gamegen::Art_Draw(desc, 0, &img, &error)) << glyph << ": " << error;
  }
  zrpack::RgbaImage img;
  std::string error;
  EXPECT_FALSE(gamegen::Art_Draw({"smudge", 8, 8, 1, {}}, 0, &img, &error));
  EXPECT_EQ(error, "unknown picture style smudge");
  EXPECT_FALSE(gamegen::Art_Draw({"solid", 8, 8, 1, {{"colour", "mauve"}}}, 0, &img, &error));
  EXPECT_EQ(error, "unknown palette colour mauve");
  EXPECT_FALSE(gamegen::Art_Draw({"icon", 8, 8, 1, {{"glyph", "teapot"}}}, 0, &img, &error));
  EXPECT_EQ(error, "unknown glyph teapot");
}

TEST(GameGenSynth, SoundsAreDeterministicNormalisedAndMusicLoopsWholeBars) {
  const char* styles[] = {"music", "clash", "pop", "tick", "blast", "rip", "chime", "whoosh", "hum", "buzz", "jingle", "sting"};
  for (const char* style : styles) {
    std::vector<int16_t> a, b;
    std::string error;
    // Every style is given bars, not only music, so the effects must accept an attribute meant for
    // another style.
    ASSERT_TRUE(gamegen::Synth_Make({style, {{"bars", "2"}}}, &a, &error)) << style << ": " << error;
    ASSERT_TRUE(gamegen::Synth_Make({style, {{"bars", "2"}}}, &b, &error));
    EXPECT_EQ(a, b) << style;
    int peak = 0;
    // Widening to int first lets the lowest sample, -32768, have an absolute value.
    for (int16_t s : a) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // The target peak is 0.85 * 32767, about 27852; the tolerance of 2 leaves room for rounding to
    // whole samples.
    EXPECT_NEAR(peak, 0.85 * 32767, 2) << style;
  }
  std::vector<int16_t> music;
  std::string error;
  ASSERT_TRUE(gamegen::Synth_Make({"music", {{"tempo", "120"}, {"bars", "4"}}}, &music, &error));
  EXPECT_EQ(music.size(), static_cast<size_t>(4 * 2.0 * gamegen::kSynthRate) * 2);  // 4 bars of 2 s, two channels
  EXPECT_FALSE(gamegen::Synth_Make({"kazoo", {}}, &music, &error));
  EXPECT_EQ(error, "unknown sound style kazoo");
}

// Stereo: the music's voices and the wide effects differ between left and right
// (by level and by shape), a whoosh passes from one side to the other, and the
// centred clicks are the same on both.
TEST(GameGenSynth, SoundsAreStereoWithTheirVoicesPlacedAcrossTheField) {
  struct Case {
    const char* style;
    std::map<std::string, std::string> attrs;
    bool wide;
  } cases[] = {
      {"music", {{"mood", "tense"}, {"bars", "2"}}, true},
      {"music", {{"mood", "calm"}, {"bars", "2"}}, true},
      {"clash", {}, true},
      {"blast", {}, true},
      {"chime", {{"notes", "3"}}, true},
      {"whoosh", {}, true},
      {"hum", {}, true},
      {"jingle", {}, true},
      {"pop", {}, false},
      {"tick", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> s;
    std::string error;
    ASSERT_TRUE(gamegen::Synth_Make({c.style, c.attrs}, &s, &error)) << error;
    // Samples alternate left and right, so an odd count would mean a frame without its second
    // side.
    ASSERT_EQ(s.size() % 2, 0u) << c.style;
    // The part of the signal that is not common to both sides, against the whole.
    double side = 0, mid = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      const double l = s[i], r = s[i + 1];
      // With left 1000 and right 800, the difference squared is 40000 and the sum squared 3240000,
      // a ratio of about 0.012, just over the limit for a wide sound. Doubles are needed because
      // the square of a full-scale sum does not fit an int.
      side += (l - r) * (l - r);
      mid += (l + r) * (l + r);
    }
    // A silent sound gives 0/0, which is not a number and fails the comparison, so silence does
    // not count as wide. The centred sounds must match exactly, sample for sample.
    if (c.wide)
      EXPECT_GT(side / mid, 0.01) << c.style << ": left and right are (nearly) the same";
    else
      EXPECT_EQ(side, 0) << c.style << ": a click stays in the centre";
  }
  // The whoosh (rising) starts on the left and ends on the right.
  std::vector<int16_t> w;
  std::string error;
  ASSERT_TRUE(gamegen::Synth_Make({"whoosh", {{"rise", "1"}}}, &w, &error));
  // Sums the squares of one channel over the frames from "from" up to but not including "to".
  // Frame f has its left sample at 2f and its right one at 2f + 1, so channel is 0 for left and 1
  // for right.
  auto energy = [&](size_t from, size_t to, int channel) {
    double e = 0;
    for (size_t f = from; f < to; ++f) e += double(w[f * 2 + channel]) * w[f * 2 + channel];
    return e;
  };
  const size_t frames = w.size() / 2;
  // Only the outer quarters are compared, where the sound should be well to one side; the middle,
  // where it crosses over, is left out.
  EXPECT_GT(energy(0, frames / 4, 0), 2 * energy(0, frames / 4, 1));
  EXPECT_GT(energy(frames * 3 / 4, frames, 1), 2 * energy(frames * 3 / 4, frames, 0));
}

TEST(GameGenCsv, ReadsQuotedFieldsByteOrderMarkAndFindsColumnsIgnoringCase) {
  gamegen::Csv csv;
  std::string error;
  // One text covers the awkward forms: padded header names, both kinds of line end, a comma,
  // doubled quotes and a line break inside quotes, an empty line, and a last row without a line
  // end. A header starting with a letter from a to f would be swallowed by the \xBF escape before
  // it.
  ASSERT_TRUE(gamegen::Csv_Parse("\xEF\xBB\xBFkey, English ,\"(Simplified) chinese\"\r\n"
                                 "a,\"one, two\",\"say \"\"hi\"\"\nthere\"\n\nb,x,y",
                                 &csv, &error));
  // The header and two rows: the empty line adds none, and the line break inside quotes does not
  // end its row.
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[1][1], "one, two");
  EXPECT_EQ(csv[1][2], "say \"hi\"\nthere");
  EXPECT_EQ(csv[2][0], "b");
  EXPECT_EQ(gamegen::Csv_FindColumn(csv, "english"), 1);
  EXPECT_EQ(gamegen::Csv_FindColumn(csv, "(simplified) CHINESE"), 2);
  EXPECT_EQ(gamegen::Csv_FindColumn(csv, "russian"), -1);
  EXPECT_FALSE(gamegen::Csv_Parse("a,\"open", &csv, &error));
  EXPECT_TRUE(gamegen::Utf8_Valid("日本語 ok"));
  // 0xC3 opens a two-byte sequence, and the text ends before its second byte.
  EXPECT_FALSE(gamegen::Utf8_Valid("bad \xC3"));
  EXPECT_FALSE(gamegen::Utf8_Valid("\xC0\xAF"));  // overlong
}

// The font line's codes= list (characters a manifest token cannot hold).
// A font line drawing languages of the table takes their characters and the
// capitals string_upper makes of them, and refuses a text whose character the
// font file has no glyph for, naming the text, its language and the character.
TEST_F(GameGenTest, LanguageFontsHoldEveryCharacterOfTheirTextsOrTheBuildIsRefused) {
  struct Case {
    const char* what;
    const char* table;
    const char* message;  // "" = builds
  };
  const Case cases[] = {
      {"Cyrillic and its capitals", "key,english,russian\nclose,Close,\xD0\x97\xD0\xB0\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD1\x8C\n", ""},
      {"a Japanese text in a Latin font", "key,english,russian\nhello,Hello,\xE6\x97\xA5\n",
       "has no glyph for the character \xE6\x97\xA5 (U+65E5), which the text hello in russian holds"},
  };
  for (const Case& c : cases) {
    WriteSmallGame();
    Write("language.csv", c.table);
    // The font is read from a system path, so this test needs DejaVu Sans installed there.
    std::ofstream(work_ / "game.manifest", std::ios::app)
        << "localisation language.csv\nfont fntLabel file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 "
           "chars=@lang:english+russian\n";
    std::string error, manifest;
    gamegen::Report report;
    const bool built = gamegen::Expand(Opts(), SmallLink(), &manifest, &report, &error);
    if (*c.message == '\0') {
      EXPECT_TRUE(built) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(built) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("font fntLabel"), std::string::npos) << c.what << ": " << error;
  }
  // The capitals are asked for: Ы (U+042B) and Ь (U+042C) of the Russian text.
  WriteSmallGame();
  // The first case's table is used again, this time with Russian alone, so the English letters do
  // not enter the list.
  Write("language.csv", cases[0].table);
  std::ofstream(work_ / "game.manifest", std::ios::app)
      << "localisation language.csv\nfont fntLabel file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 "
         "chars=@lang:russian\n";
  std::string error, manifest;
  gamegen::Report report;
  ASSERT_TRUE(gamegen::Expand(Opts(), SmallLink(), &manifest, &report, &error)) << error;
  // The seven letters of the word and their seven capitals, sorted, with neighbours joined into
  // runs: 1067-1068 are the capitals of 1099-1100, and 1047 is the word's own first letter, whose
  // small form does not occur in it.
  EXPECT_NE(manifest.find("1040,1047,1050,1056,1058,1067-1068,1072,1082,1088,1090,1099-1100"), std::string::npos) << manifest;
}

// A font line with keys= holds the characters of those texts alone (and
// printable ASCII): the other rows' letters are left out, and a key the table
// does not have is refused by name.
TEST_F(GameGenTest, ACaptionFontHoldsTheCharactersOfItsKeysAlone) {
  const std::string table =
      "key,english,russian\nwin,Win,\xD0\x9F\xD0\xBE\xD0\xB1\xD0\xB5\xD0\xB4\xD0\xB0\n"
      "close,Close,\xD0\x97\xD0\xB0\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD1\x8C\n";
  // The second case mixes a key the table has with one it lacks: a single unknown key is enough
  // for a refusal.
  const struct {
    const char* keys;
    const char* message;  // "" = builds
  } cases[] = {{"win", ""}, {"win+lose", "the localisation table has no text lose"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteSmallGame();
    Write("language.csv", table);
    std::ofstream(work_ / "game.manifest", std::ios::app)
        << "localisation language.csv\nfont fntCaption file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 "
           "chars=@lang:russian keys="
        << c.keys << "\n";
    std::string error, manifest;
    gamegen::Report report;
    const bool built = gamegen::Expand(Opts(), SmallLink(), &manifest, &report, &error);
    if (*c.message != '\0') {
      EXPECT_FALSE(built);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(built) << error;
    // The Russian word for a win and its capitals (six runs from U+0410 to U+043E);
    // the letters only "close" has, such as U+0417 and U+042B, are left out.
    const size_t at = manifest.find("codes=");
    ASSERT_NE(at, std::string::npos) << manifest;
    // Cutting out just the codes value keeps the searches below from matching the same digits
    // elsewhere in the manifest.
    const std::string codes = manifest.substr(at, manifest.find_first_of(" \n", at) - at);
    EXPECT_NE(codes.find("32-126,1040-1041,1044-1045,1054-1055,1072-1073,1076-1077,1086"), std::string::npos) << codes;
    EXPECT_EQ(codes.find("1047"), std::string::npos) << codes;
    EXPECT_EQ(codes.find("1067"), std::string::npos) << codes;
    // The expansion turns keys= into codes=, so the word must not reach the expanded text.
    EXPECT_EQ(manifest.find("keys="), std::string::npos) << manifest;
  }
}

TEST(GameGenFonts, FontCodesListAddsCodePointsAndRefusesBadEntries) {
  zrpack::GameDataWriter w;
  std::string error;
  EXPECT_TRUE(zrpack::ParseManifest(
      "font f file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 codes=34,65-67\n", "t.manifest", w, &error))
      << error;
  // A fresh writer keeps the font f that the first parse added from clashing with this one, so the
  // error comes from the range 67-65, which runs backwards.
  zrpack::GameDataWriter bad;
  EXPECT_FALSE(zrpack::ParseManifest(
      "font f file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 codes=67-65\n", "t.manifest", bad, &error));
  EXPECT_NE(error.find("bad codes entry 67-65"), std::string::npos) << error;
}

}  // namespace
