// Round trips of the "SPRT" chunk: sprites of every record form written by the
// writer (and by zrpack's sprite line from PNG frames packed onto texture pages)
// read back into the sprite table, and malformed records refused with "Error on
// load".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/SpriteWriter.h"
#include "tools/gamedata/TextureChunks.h"

using namespace zrpack;

namespace {

// Builds sprite chunks, reads them into SpriteRecords and, in several tests, also into the
// runner's sprite table. Build and ReadSprites carry data from descriptions to bytes to records;
// Sprite_ReadChunk then fills the table from the same kept chunk. The table belongs to the process
// and not to a test, so tests that fill it end with Sprite_FreeAll. Damage is made either in the
// description before writing or by patching the finished bytes. The manifest tests use real files
// in a temporary directory and go through ParseManifest.
struct Read {
  GameData data;
  std::vector<SpriteRecord> records;
  std::string error;
  bool ok = false;
};

// A failed ASSERT returns only from this helper and leaves r.ok false, so callers test r.ok before
// they look at the records. Loading the image must succeed even for a damaged sprite chunk, so
// that the refusal comes from SpriteData_ReadChunk.
void ReadSprites(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  const GameDataChunk* chunk = r.data.KeptChunk(GameData_Tag("SPRT"));
  ASSERT_NE(chunk, nullptr);
  r.ok = SpriteData_ReadChunk(*chunk, &r.records, &r.error);
}

// Four page entries in a TPAG chunk (no pages), then the sprites.
std::vector<uint8_t> Build(const std::vector<SpriteDesc>& sprites) {
  GameDataWriter w;
  std::vector<PageEntryDesc> entries;
  // Entry i gets source x = i * 10, so the x read back tells which entry a frame points to: 20
  // means entry 2.
  for (int16_t i = 0; i < 4; ++i) entries.push_back(PageEntryDesc{int16_t(i * 10), 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
  // The page entries must be in the writer before the sprites, because AddSprites refers to them
  // through this chunk. The 4 passed along with it has to match the number of entries.
  const ChunkBuffer* tpag = AddTextureChunks(w, {}, entries, {});
  AddSprites(w, sprites, PageEntryRefs{tpag, 4});
  return w.Build();
}

// The source x is the first 16-bit word of an entry; memcpy reads it without needing an aligned
// pointer.
int16_t SourceX(const uint8_t* entry) {
  int16_t v = 0;
  std::memcpy(&v, entry, 2);
  return v;
}

// The box edges are inclusive, so 0..9 by 0..3 is 10 by 4 pixels. A mask row of 10 bits takes 2
// bytes and a whole mask 4 * 2 = 8 bytes, the size used by the tests that add masks.
SpriteDesc Basic(const char* name, int32_t version) {
  SpriteDesc s;
  s.name = name;
  s.version = version;
  s.width = 10;
  s.height = 4;
  s.bboxLeft = 0;
  s.bboxTop = 0;
  s.bboxRight = 9;
  s.bboxBottom = 3;
  s.xorigin = 5;
  s.yorigin = 2;
  s.frames = {0, 1, 2};
  return s;
}

TEST(SpritesRoundTrip, EveryRecordFormWithMasksAndNineSlice) {
  SpriteDesc plain = Basic("plain", 0);
  plain.masks = {std::vector<uint8_t>(8, 0xFF)};  // one shared mask: 4 rows of 2 bytes
  SpriteDesc zero = Basic("zero_count", 0);
  zero.plainCountAfterZero = true;
  // Frame -1 means no page entry and reads back as a null pointer, but it still counts as a frame.
  zero.frames = {3, -1};
  SpriteDesc v1 = Basic("v1", 1);
  v1.speed = 12.5f;
  v1.speedType = 1;
  v1.masks = {std::vector<uint8_t>(8, 1), std::vector<uint8_t>(8, 2), std::vector<uint8_t>(8, 3)};
  SpriteDesc v2 = Basic("v2", 2);
  v2.sequence = std::vector<uint32_t>{1, 2};
  SpriteDesc v3 = Basic("v3", 3);
  // Four numbers, then the enabled flag at index 4, then five tile modes. tileModes[2] is
  // therefore index 7, which holds 2.
  v3.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
  SpriteDesc absent;
  // The absent sprite keeps index 5, so the next one lands on index 6.
  absent.present = false;
  SpriteDesc again = Basic("plain", 3);  // the same name later: the later index wins
  Read r;
  ReadSprites(r, Build({plain, zero, v1, v2, v3, absent, again}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 7u);
  const SpriteRecord& p = r.records[0];
  EXPECT_STREQ(p.name, "plain");
  EXPECT_FALSE(p.versioned);
  EXPECT_EQ(p.frameCount, 3);
  EXPECT_EQ(SourceX(p.entries[2]), 20);
  EXPECT_EQ(p.storedMaskCount, 1);
  EXPECT_EQ(p.maskBytes, 8u);
  EXPECT_EQ(r.records[1].frameCount, 2);
  EXPECT_EQ(SourceX(r.records[1].entries[0]), 30);
  EXPECT_EQ(r.records[1].entries[1], nullptr);
  EXPECT_EQ(r.records[2].version, 1);
  EXPECT_FLOAT_EQ(r.records[2].playbackSpeed, 12.5f);
  EXPECT_EQ(r.records[2].playbackSpeedType, 1);
  EXPECT_EQ(r.records[2].storedMaskCount, 3);
  // The masks lie one after another, 8 bytes each, so byte 8 is the first byte of the second mask,
  // which was filled with 2.
  EXPECT_EQ(r.records[2].storedMasks[8], 2);
  EXPECT_NE(r.records[3].sequenceOffset, 0u);
  EXPECT_FALSE(r.records[3].hasNineSlice);
  EXPECT_TRUE(r.records[4].hasNineSlice);
  EXPECT_EQ(r.records[4].nineSlice[3], 4);
  EXPECT_EQ(r.records[4].nineSlice[9], 4);
  EXPECT_FALSE(r.records[5].present);

  // The table built from the same chunk.
  std::string error;
  ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << error;
  // The count includes the empty slot 5; the loaded count leaves it out.
  EXPECT_EQ(Sprite_Count(), 7);
  EXPECT_EQ(Sprite_CountLoaded(), 6);
  EXPECT_FALSE(Sprite_Exists(5));
  EXPECT_STREQ(Sprite_GetName(5), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(4), "v3");
  EXPECT_EQ(Sprite_Find("plain"), 6);
  EXPECT_EQ(Sprite_Find("none"), -1);
  CSprite* s0 = Sprite_Get(0);
  ASSERT_NE(s0, nullptr);
  EXPECT_FALSE(s0->oneMaskPerFrame);  // 1 mask, 3 frames
  // With a single stored mask, each frame index leads to the same data.
  EXPECT_EQ(s0->GetMaskData(2), s0->GetMaskData(0));
  // Frame indexes wrap both ways: with 3 frames, -1 is the last frame, index 2.
  EXPECT_EQ(s0->GetTexture(-1), s0->GetTexture(2));
  EXPECT_EQ(s0->cullRadius, 6);  // corners 5,2: ceil(sqrt(29)) = 6
  CSprite* s2 = Sprite_Get(2);
  EXPECT_TRUE(s2->oneMaskPerFrame);
  // 4 wraps to 4 - 3 = 1, the second mask, filled with 2; -1 wraps to the third, filled with 3.
  EXPECT_EQ(s2->GetMaskData(4)[0], 2);
  EXPECT_EQ(s2->GetMaskData(-1)[0], 3);
  CSprite* s4 = Sprite_Get(4);
  ASSERT_NE(s4->nineSlice, nullptr);
  EXPECT_TRUE(s4->nineSlice->enabled);
  EXPECT_EQ(s4->nineSlice->tileModes[2], 2);
  EXPECT_TRUE(Sprite_Get(3)->hasSequence);
  EXPECT_EQ(Sprite_Get(1)->storedMasks, nullptr);
  // Deleting leaves the slot empty; a new sprite is appended, never reusing it.
  EXPECT_TRUE(Sprite_Delete(3));
  EXPECT_FALSE(Sprite_Delete(3));
  // The seven slots 0 to 6 still count after the deletion, so the new sprite gets 7. With a null
  // name, the name is made from that index.
  EXPECT_EQ(Sprite_Add(new CSprite(), nullptr), 7);
  EXPECT_STREQ(Sprite_GetName(7), "__newsprite7");
  Sprite_FreeAll();
}

TEST(SpritesRoundTrip, OtherKindsKeepTheirEntryLists) {
  SpriteDesc vec = Basic("vector", 3);
  vec.kind = 1;
  SpriteDesc skel = Basic("skeleton", 2);
  skel.kind = 2;
  SpriteDesc odd = Basic("odd", 1);
  // A kind the reader does not know is no error: the record is accepted with no frames, and the
  // rest of the chunk is still read.
  odd.kind = 9;
  Read r;
  ReadSprites(r, Build({vec, skel, odd}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.records[0].kind, 1);
  EXPECT_EQ(r.records[0].entries.size(), 3u);
  EXPECT_EQ(r.records[1].entries.size(), 3u);
  EXPECT_EQ(r.records[2].frameCount, 0);
}

TEST(SpritesRoundTrip, MalformedRecordsAreRefused) {
  struct Case {
    // Used both as the label of the case and as text the error message must contain, so it has to
    // follow the reader's wording.
    const char* what;
    SpriteDesc desc;
  };
  std::vector<Case> cases;
  {
    SpriteDesc s = Basic("a", 3);
    // The record claims 1000 frames while its list holds 3.
    s.rawFrameCount = 1000;
    cases.push_back({"frame list", s});
  }
  {
    SpriteDesc s = Basic("a", 0);
    // Read as a signed number this is below zero, so a check against an upper limit alone would
    // let it pass.
    s.rawFrameCount = 0x80000000u;
    cases.push_back({"negative frame count", s});
  }
  {
    SpriteDesc s = Basic("a", 3);
    s.rawFrameOffset = 0x7fffff00u;
    cases.push_back({"page entry", s});
  }
  {
    SpriteDesc s = Basic("a", 1);
    // 50 masks of 8 bytes would need 400 bytes, and none is stored.
    s.rawMaskCount = 50;
    cases.push_back({"masks of sprite", s});
  }
  {
    SpriteDesc s = Basic("a", 1);
    // With left 0 and right -1 the width is -1 - 0 + 1 = 0, so no row size can be worked out for
    // the stored mask.
    s.bboxRight = -1;
    s.masks = {std::vector<uint8_t>(8, 0)};
    cases.push_back({"empty bounding box", s});
  }
  for (const Case& c : cases) {
    Read r;
    ReadSprites(r, Build({c.desc}));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.rfind("Error on load\nChunk SPRT", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
    // A refused chunk must not leave a partly filled list behind.
    EXPECT_TRUE(r.records.empty());
  }
}

TEST(SpritesRoundTrip, OffsetsOutsideTheFileAreRefused) {
  SpriteDesc s = Basic("a", 3);
  // The values do not matter; the nine-slice only has to exist so that its offset word is there to
  // patch.
  s.nineSlice = std::array<int32_t, 10>{};
  const std::vector<uint8_t> good = Build({s});
  Read probe;
  ReadSprites(probe, good);
  ASSERT_TRUE(probe.ok) << probe.error;
  const GameDataChunk* chunk = probe.data.KeptChunk(GameData_Tag("SPRT"));
  // The payload starts with the sprite count, so the first record's offset follows 4 bytes later.
  const uint32_t slot = chunk->offset + 4;
  uint32_t record = 0;
  std::memcpy(&record, good.data() + slot, 4);
  // The record, its name and its nine-slice offset (word 20).
  for (uint32_t patchAt : {slot, record, record + 80}) {
    std::vector<uint8_t> bad = good;
    // 100 bytes past the end whatever the size of the image, and the patch itself does not change
    // that size.
    const uint32_t outside = static_cast<uint32_t>(bad.size()) + 100;
    std::memcpy(bad.data() + patchAt, &outside, 4);
    Read r;
    ReadSprites(r, bad);
    EXPECT_FALSE(r.ok) << patchAt;
    EXPECT_EQ(r.error.rfind("Error on load\nChunk SPRT", 0), 0u) << r.error;
  }
  // Every truncation of the file is either refused by the loader or by the reader, never read past.
  for (size_t cut = good.size() - 1; cut > good.size() - 120; --cut) {
    GameData d;
    // The shortened copy has exactly cut bytes of its own, so a memory checker can notice a read
    // beyond them.
    d.SetImage(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    if (!d.PrePass() || !d.LoadGameData()) continue;
    const GameDataChunk* c = d.KeptChunk(GameData_Tag("SPRT"));
    if (c == nullptr) continue;
    std::vector<SpriteRecord> records;
    std::string error;
    // The result is ignored on purpose: a cut may or may not harm the sprite data, and only a read
    // outside the image would be wrong.
    SpriteData_ReadChunk(*c, &records, &error);
  }
}

// zrpack's sprite line: frames from PNG files packed onto pages, the automatic
// box and precise masks made from the pixels.
TEST(SpritesRoundTrip, ManifestSpritesFromImages) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_sprites_manifest";
  std::filesystem::create_directories(dir);
  for (int f = 0; f < 2; ++f) {
    RgbaImage im{8, 6, std::vector<uint32_t>(48, 0)};
    // Frame 0: a 2 x 2 block at (2, 1); frame 1: one pixel at (5, 4).
    if (f == 0) {
      // Rows 1 and 2, columns 2 and 3, in row-major order with 8 pixels per row; the other pixels
      // stay fully transparent.
      for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 4; ++x) im.pixels[static_cast<size_t>(y) * 8 + x] = 0xFF0000FFu;
    } else {
      im.pixels[4 * 8 + 5] = 0xFF00FF00u;
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(im, &png));
    // The stream is a temporary, so the PNG is closed before the next frame is written and before
    // the manifest is parsed.
    std::ofstream((dir / ("f" + std::to_string(f) + ".png")).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // One line for each way of making masks: one per frame for spr_top, one shared for spr_one, none
  // for spr_box. The file names are relative to the directory of the manifest path given to
  // ParseManifest.
  const std::string manifest =
      "texture-page-size 64\n"
      "sprite spr_top f0.png f1.png origin=4,3 version=3 speed=15 nine-slice=1,1,1,1,0,0,0,0,0,0\n"
      "sprite spr_one f1.png masks=shared mask=precise version=0\n"
      "sprite spr_box f0.png mask=rectangle bbox-mode=1 version=1\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, (dir / "game.manifest").string(), w, &error)) << error;
  Read r;
  ReadSprites(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 3u);
  const SpriteRecord& top = r.records[0];
  EXPECT_EQ(top.width, 8);
  EXPECT_EQ(top.height, 6);
  EXPECT_EQ(top.xorigin, 4);
  EXPECT_EQ(top.frameCount, 2);
  // The automatic box covers the pixels of both frames together: columns 2..3 and rows 1..2 of
  // frame 0 and the pixel (5, 4) of frame 1 give 2..5 by 1..4.
  EXPECT_EQ(top.bboxLeft, 2);
  EXPECT_EQ(top.bboxTop, 1);
  EXPECT_EQ(top.bboxRight, 5);
  EXPECT_EQ(top.bboxBottom, 4);
  EXPECT_TRUE(top.hasNineSlice);
  ASSERT_EQ(top.storedMaskCount, 2);
  // 4 x 4 box: rows of one byte. Frame 0 row 0 is columns 2,3 -> bits 7,6.
  EXPECT_EQ(top.storedMasks[0], 0xC0);
  // A mask takes 4 rows of 1 byte, so frame 1 starts at byte 4. The leftmost column is the highest
  // bit, and column 3 is 0x80 >> 3 = 0x10.
  EXPECT_EQ(top.storedMasks[4 + 3], 0x10);  // frame 1, row 3 (y 4), column 3 (x 5)
  ASSERT_NE(top.entries[0], nullptr);
  ASSERT_NE(top.entries[1], nullptr);
  // The entries keep the frame's full size as the bounding size.
  int16_t words[11];
  std::memcpy(words, top.entries[1], 22);
  EXPECT_EQ(words[8], 8);
  EXPECT_EQ(words[9], 6);
  EXPECT_EQ(r.records[1].storedMaskCount, 1);
  EXPECT_FALSE(r.records[1].versioned);
  EXPECT_EQ(r.records[2].maskKind, 0);
  EXPECT_EQ(r.records[2].storedMaskCount, 0);
  // bbox-mode=1 takes the whole image, 0..7, although the drawn pixels end at column 3.
  EXPECT_EQ(r.records[2].bboxRight, 7);
  std::filesystem::remove_all(dir);
}

}  // namespace

// ---------------------------------------------------------------- skeleton sprites

namespace {

// Makes a sprite whose JSON, atlas text and page size come from the same rig, so that they agree
// with each other. Tests that need a broken skeleton change the block afterwards.
SpriteDesc SkeletonSprite(const SkeletonDesc& rig) {
  SpriteDesc s = Basic("rig", 3);
  s.kind = 2;
  s.maskKind = 3;
  s.frames = {1};  // the atlas page is page entry 1
  SkeletonBlock b;
  b.json = SkeletonJson(rig);
  b.atlas = SkeletonAtlas(rig);
  b.pages = {{rig.pageWidth, rig.pageHeight}};
  s.skeleton = b;
  return s;
}

}  // namespace

TEST(SpritesRoundTrip, SkeletonSpritesCarryTheirScrambledTexts) {
  const SkeletonDesc rig = SkeletonTestRig();
  Read r;
  ReadSprites(r, Build({SkeletonSprite(rig)}));
  ASSERT_TRUE(r.ok) << r.error;
  const SpriteRecord& rec = r.records[0];
  EXPECT_EQ(rec.skeletonVersion, 3);
  // The length is asserted first because the comparison below reads 16 bytes from the stored text.
  ASSERT_EQ(rec.skeletonJsonBytes, SkeletonJson(rig).size());
  // Stored scrambled: the text is not in the file as it is.
  EXPECT_NE(std::memcmp(rec.skeletonJson, SkeletonJson(rig).data(), 16), 0);
  std::string error;
  ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << error;
  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->skeleton, nullptr);
  // The record listed one frame, the atlas page; the table replaces that count with a fixed number
  // of poses.
  EXPECT_EQ(s->frameCount, kSkeletonFrameCount);  // its frames are poses
  EXPECT_EQ(s->skeleton->data->bones.size(), 6u);
  EXPECT_EQ(s->skeleton->pages.size(), 1u);
  // Frame {1} became the atlas page, and page entry 1 has source x 10.
  EXPECT_EQ(SourceX(reinterpret_cast<const uint8_t*>(s->skeleton->pages[0].entry)), 10);
  // Reading the chunk again gives the same skeleton (the file image is not unscrambled in place).
  ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << error;
  EXPECT_NE(Sprite_Get(0)->skeleton, nullptr);
  Sprite_FreeAll();
}

TEST(SpritesRoundTrip, ADamagedSkeletonKeepsItsSpriteAndShowsItsBanner) {
  const SkeletonDesc rig = SkeletonTestRig();
  // Each case changes the skeleton block before writing. The record itself stays readable, so the
  // failure shows up only when the table loads the skeleton. The constraint is inserted right
  // after the opening brace, which keeps the JSON valid and makes the loader fail on its meaning.
  struct Case {
    const char* what;
    std::function<void(SkeletonBlock&)> change;
    std::string reason;  // the skeleton loader's own words
  } cases[] = {
      {"json length", [](SkeletonBlock& b) { b.json.resize(b.json.size() - 1); b.pages.clear(); }, "JSON error"},
      {"not scrambled", [](SkeletonBlock& b) { b.scramble = false; }, "atlas line"},
      {"atlas", [](SkeletonBlock& b) { b.atlas = "rig.png\nsize: 0,0\n"; }, "atlas line 2: bad page size"},
      {"constraint", [](SkeletonBlock& b) { b.json.insert(1, "\"path\":[{\"name\":\"x\"}],"); },
       "path constraint 'x': no bones"},
  };
  const std::string bar(77, '!');
  for (const Case& c : cases) {
    SpriteDesc s = SkeletonSprite(rig);
    c.change(*s.skeleton);
    Read r;
    // The second sprite shows that loading continues after the damaged one.
    ReadSprites(r, Build({s, Basic("after", 2)}));
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    std::string error;
    // Must exist before Sprite_ReadChunk to catch the banner, and is made anew for each case so
    // that the text of one does not reach the next.
    test_common::RecordingConsole errors(&g_ReleaseConsole);
    // The load goes on past the bad skeleton.
    ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << c.what << ": " << error;
    ASSERT_EQ(Sprite_Count(), 2) << c.what;
    const CSprite* bad = Sprite_Get(0);
    ASSERT_NE(bad, nullptr) << c.what;
    EXPECT_STREQ(Sprite_GetName(0), "rig");
    EXPECT_EQ(bad->kind, kSpriteKindSkeleton) << c.what;
    EXPECT_EQ(bad->skeleton, nullptr) << c.what;
    // The sprite keeps its kind and its pose count without a skeleton, so code using it must test
    // the skeleton pointer and not the kind.
    EXPECT_EQ(bad->frameCount, kSkeletonFrameCount) << c.what;
    ASSERT_NE(Sprite_Get(1), nullptr) << c.what;
    EXPECT_EQ(Sprite_Get(1)->frameCount, 3) << c.what;
    // Two bars, the message, two bars.
    const std::string head = bar + "\n" + bar + "\nSpine Error Detected: rig - " + c.reason;
    const std::string tail = "\n" + bar + "\n" + bar + "\n";
    const std::string& text = errors.Text();
    // Only the beginning is compared, as the loader may add details after the reason.
    EXPECT_EQ(text.rfind(head, 0), 0u) << c.what << ": " << text;
    // Without this check the subtraction below could wrap for a short text, and substr would
    // throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.what << ": " << text;
    // Four bars and one message line make 5 line ends, so the message has to fit on one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << c.what << ": " << text;
    Sprite_FreeAll();
  }
  // Lengths that run past the file are refused by the record reader.
  SpriteDesc s = SkeletonSprite(rig);
  const std::vector<uint8_t> good = Build({s});
  Read probe;
  ReadSprites(probe, good);
  ASSERT_TRUE(probe.ok);
  // The text pointer lies inside the image, so subtracting the image start gives a file offset.
  // The JSON length word is 12 bytes before the text.
  const size_t at = static_cast<size_t>(probe.records[0].skeletonJson - probe.data.Image()) - 12;
  std::vector<uint8_t> bad = good;
  // Large but still positive as a signed number, so only a check against the file's end can refuse
  // it.
  const uint32_t huge = 0x7FFFFFF0u;
  std::memcpy(bad.data() + at, &huge, 4);  // the JSON length word
  Read r;
  ReadSprites(r, bad);
  EXPECT_FALSE(r.ok);
  // Unlike bad content, which costs just the skeleton, a length past the file refuses the whole
  // chunk.
  EXPECT_NE(r.error.find("skeleton texts of sprite 0"), std::string::npos) << r.error;
}

TEST(SpritesRoundTrip, ZrpackPacksASkeletonFromItsFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_skeleton_pack";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const SkeletonDesc rig = SkeletonTestRig();
  std::ofstream(dir / "rig.json") << SkeletonJson(rig);
  std::ofstream(dir / "rig.atlas") << SkeletonAtlas(rig);
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(SkeletonPageImage(rig), &png));
  std::ofstream(dir / "rig.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The manifest names only rig.json; the atlas and the page image are found beside it.
  const std::string manifest = "texture-page-size 128\nskeleton spr_rig rig.json origin=3,4 speed=24\n";
  std::string error;
  GameDataWriter w;
  ASSERT_TRUE(ParseManifest(manifest, (dir / "game.manifest").string(), w, &error)) << error;
  Read r;
  ReadSprites(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].kind, 2);
  EXPECT_EQ(r.records[0].xorigin, 3);
  EXPECT_EQ(r.records[0].entries.size(), 1u);  // the page image, packed
  ASSERT_TRUE(Sprite_ReadChunk(*r.data.KeptChunk(GameData_Tag("SPRT")), &error)) << error;
  EXPECT_EQ(Sprite_Get(0)->skeleton->data->animations.size(), 2u);
  Sprite_FreeAll();
  // A skeleton the runtime refuses is refused when packing.
  std::ofstream(dir / "rig.json") << "{\"bones\":[]}";
  GameDataWriter w2;
  // The atlas and PNG are unchanged, so the refusal comes from the new JSON without bones.
  EXPECT_FALSE(ParseManifest(manifest, (dir / "game.manifest").string(), w2, &error));
  EXPECT_NE(error.find("skeleton has no bones"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}
