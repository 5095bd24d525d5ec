// Texture chunks: TXTR, TPAG and EMBI written by the writer library and by the
// packer (manifest and zrpack), read back by the runner's readers; bad offsets,
// counts and references fail the load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/TextureChunks.h"

using namespace zrpack;

namespace {

// Runs one whole load in its constructor, which is how the tests here turn bytes from the writer
// or the packer into something they can check. The four readers share `chunks` and fill it while
// the image loads, and `ok` tells whether the load went through. The reader callbacks capture
// `this`, so an object has to stay where it was built and must not be copied or moved.
struct TextureLoad {
  GameData data;
  GameDataTextureChunks chunks;
  // Stays false unless both load steps succeed; the tests check it before they look into `chunks`.
  bool ok = false;

  explicit TextureLoad(std::vector<uint8_t> bytes) {
    // The readers are registered before the image is loaded, since a chunk can only reach `chunks`
    // through a reader that is already in place.
    data.SetChunkReader(Tag("TXTR"), [this](const GameDataChunk& c) { return GameData_ReadTextures(data, c, &chunks); });
    data.SetChunkReader(Tag("TPAG"), [this](const GameDataChunk& c) { return GameData_ReadPageEntries(data, c, &chunks); });
    data.SetChunkReader(Tag("EMBI"), [this](const GameDataChunk& c) { return GameData_ReadEmbeddedImages(data, c, &chunks); });
    data.SetChunkReader(Tag("TGIN"), [this](const GameDataChunk& c) { return GameData_ReadTextureGroups(data, c, &chunks); });
    data.SetImage(std::move(bytes));
    // The short circuit keeps a file that fails the pre-pass from being loaded at all.
    ok = data.PrePass() && data.LoadGameData();
  }
  // Reads one of the eleven int16 values of a page entry straight from the image: 0 to 3 are the
  // source rectangle, 4 to 7 the target rectangle, 8 and 9 the bounding size and 10 the texture
  // index. Field 6 of an entry thus sits 12 bytes after its offset. Neither argument is checked,
  // so a test first asserts how many entries there are.
  int16_t EntryField(size_t entry, int field) const {
    int16_t v;
    // The offset counts from the start of the image; copying the bytes avoids any demand on its
    // alignment.
    std::memcpy(&v, data.Image() + chunks.entryOffsets[entry] + 2 * field, 2);
    return v;
  }
};

// Makes an image of one colour. Pixels lie row by row, so (x, y) is element y * w + x.
RgbaImage Image(int w, int h, uint32_t fill) { return RgbaImage{w, h, std::vector<uint32_t>(w * h, fill)}; }

// Gives the two forms a texture entry can take: one with its PNG inside the file, and one with
// only a size and an index in its group, whose `data` stays empty.
std::vector<TextureDesc> TwoTextures() {
  TextureDesc inFile;
  inFile.flags = 1;
  inFile.mipLevels = 2;
  // The PNG is really encoded here, so the round trip can decode it again and compare pixels
  // rather than just bytes.
  EXPECT_TRUE(EncodePng(Image(4, 2, 0xFF00FF00), &inFile.data));
  inFile.width = 4;
  inFile.height = 2;
  TextureDesc external;
  external.width = 512;
  external.height = 256;
  external.indexInGroup = 3;
  return {inFile, external};
}

}  // namespace

TEST(TextureChunks, WriterRoundTrip) {
  GameDataWriter w;
  // The first entry counts from 1 to 10 so that two swapped fields or a shifted one would show up;
  // the eleventh number is the texture index.
  const std::vector<PageEntryDesc> entries = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 1}};
  // The second embedded image has neither name nor entry, which must come back as a null name and
  // an entry offset of 0.
  AddTextureChunks(w, TwoTextures(), entries, {{"fallbacktexture", 1}, {std::nullopt, -1}});
  TextureLoad l(w.Build());
  ASSERT_TRUE(l.ok) << l.data.LastError();
  ASSERT_EQ(l.chunks.textures.size(), 2u);
  const GameDataTexture& a = l.chunks.textures[0];
  EXPECT_EQ(a.flags, 1u);
  EXPECT_EQ(a.mipLevels, 2u);
  EXPECT_EQ(a.width, 4);
  ASSERT_NE(a.data, nullptr);
  EXPECT_EQ(std::memcmp(a.data, "\x89PNG", 4), 0);
  RgbaImage back;
  ASSERT_TRUE(DecodePng(std::vector<uint8_t>(a.data, a.data + a.dataSize), &back));
  // Element 7 is the last of the 4 x 2 pixels, so the whole image has to have survived.
  EXPECT_EQ(back.pixels[7], 0xFF00FF00u);
  const GameDataTexture& b = l.chunks.textures[1];
  // A texture without data in the file is read back with a null pointer, but it keeps its size and
  // its index in the group.
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.width, 512);
  EXPECT_EQ(b.height, 256);
  EXPECT_EQ(b.indexInGroup, 3u);
  ASSERT_EQ(l.chunks.entryOffsets.size(), 2u);
  // Field f holds f + 1 up to field 9, which holds 10; field 10 is the texture index 0.
  for (int f = 0; f < 11; ++f) EXPECT_EQ(l.EntryField(0, f), f < 10 ? f + 1 : 0) << f;
  EXPECT_EQ(l.EntryField(1, 10), 1);
  ASSERT_EQ(l.chunks.embedded.size(), 2u);
  EXPECT_STREQ(l.chunks.embedded[0].name, "fallbacktexture");
  // The file stores an offset, not an index, for an embedded image; EntryIndex turns it back into
  // the position in the entry list.
  EXPECT_EQ(l.chunks.EntryIndex(l.chunks.embedded[0].entryOffset), 1);
  EXPECT_EQ(l.chunks.embedded[1].name, nullptr);
  EXPECT_EQ(l.chunks.embedded[1].entryOffset, 0u);
}

TEST(TextureChunks, TextureGroupsRoundTrip) {
  GameDataWriter w;
  // The four lists of the second group have 1, 2, 1 and 3 elements with no number repeated, so a
  // list read from the wrong place cannot pass for the right one. The first group leaves out
  // directory and extension and has three empty lists.
  AddTextureGroups(w, {{"Default", std::nullopt, std::nullopt, 0, {0, 1}, {}, {}, {}},
                       {"level2", std::string("tex"), std::string(".png"), 1, {2}, {5, 6}, {7}, {8, 9, 10}}});
  TextureLoad l(w.Build());
  ASSERT_TRUE(l.ok) << l.data.LastError();
  ASSERT_EQ(l.chunks.groups.size(), 2u);
  const GameDataTextureGroup& a = l.chunks.groups[0];
  EXPECT_STREQ(a.name, "Default");
  // A directory that was not given comes back as null, not as an empty text.
  EXPECT_EQ(a.directory, nullptr);
  EXPECT_EQ(a.loadType, 0u);
  EXPECT_EQ(a.lists[0], (std::vector<int32_t>{0, 1}));
  const GameDataTextureGroup& b = l.chunks.groups[1];
  EXPECT_STREQ(b.directory, "tex");
  EXPECT_STREQ(b.extension, ".png");
  EXPECT_EQ(b.loadType, 1u);
  EXPECT_EQ(b.lists[1], (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(b.lists[3], (std::vector<int32_t>{8, 9, 10}));
  // A list count running past the end of the file fails the load.
  std::vector<uint8_t> bytes = w.Build();
  // The position is taken from the first load and used on the second build, which works because
  // the same writer lays out the same bytes again.
  uint32_t tgin = 0;
  for (const GameDataChunk& c : l.data.Chunks())
    if (c.tag == Tag("TGIN")) tgin = c.offset;
  // Two offsets are followed to reach the list. The fourth word of the chunk, at byte 12, is the
  // offset of group 1. In the group's record four fields and the offsets of lists 0 to 2 come
  // first, 7 * 4 = 28 bytes, so the offset of list 3 stands at byte 28.
  uint32_t group1 = 0, list3 = 0;
  std::memcpy(&group1, bytes.data() + tgin + 12, 4);
  std::memcpy(&list3, bytes.data() + group1 + 28, 4);
  // At four bytes an element this is 0x40000000 bytes, far beyond the end of the file and still
  // without wrapping round in 32 bits.
  const uint32_t huge = 0x10000000;
  std::memcpy(bytes.data() + list3, &huge, 4);
  // The console is set up before the load, so that the text printed by the failing reader can be
  // searched afterwards.
  test_common::RecordingConsole console;
  TextureLoad bad(bytes);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(console.Text().find("Chunk TGIN: list 3 of group 1"), std::string::npos) << console.Text();
}

// Covers damage in two ways: small chunks written by hand that are wrong from the start, and a
// sound file whose bytes are changed after a first load has succeeded. Each refused load must also
// print the message that belongs to its fault, so that a load failing for another reason does not
// pass.
TEST(TextureChunks, BadDataFailsTheLoad) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets a
    // fresh writer from the loop.
    void (*damage)(GameDataWriter&);
    const char* error;
  } cases[] = {
      {"entry offset outside the file",
       [](GameDataWriter& w) {
         ChunkBuffer& c = w.AddChunk(Tag("TXTR"));
         c.U32(1);
         // One entry is promised, and its offset is far larger than the whole file.
         c.U32(0x7FFFFFF0);
       },
       "Chunk TXTR: entry 0 lies outside"},
      {"count larger than the chunk",
       [](GameDataWriter& w) {
         ChunkBuffer& c = w.AddChunk(Tag("TPAG"));
         // The chunk ends after this count, so not one of the thousand offsets is there.
         c.U32(1000);
       },
       "Chunk TPAG: 1000 entries"},
      {"image data outside the file",
       [](GameDataWriter& w) {
         ChunkBuffer& c = w.AddChunk(Tag("TXTR"));
         c.U32(1);
         // The entry begins at byte 8 of the chunk, right behind the count and this offset, so the
         // entry itself is inside the file and only its image data can be at fault.
         c.Ref(c.At(8));
         // The third word claims 100000 bytes of image data, many more than this small file holds.
         for (uint32_t v : {0u, 0u, 100000u, 4u, 4u, 0u, 12u}) c.U32(v);
       },
       "image data"},
      {"embedded image version 2",
       [](GameDataWriter& w) {
         ChunkBuffer& c = w.AddChunk(Tag("EMBI"));
         c.U32(2);
         // With no images listed, nothing but the version number can make this chunk fail.
         c.U32(0);
       },
       "Chunk EMBI: version 2"},
  };
  for (const Case& c : cases) {
    GameDataWriter w;
    c.damage(w);
    test_common::RecordingConsole console;
    TextureLoad l(w.Build());
    EXPECT_FALSE(l.ok) << c.name;
    EXPECT_NE(console.Text().find(c.error), std::string::npos) << c.name << ": " << console.Text();
  }
  // A page entry naming a texture the file does not have is no reason to refuse
  // the file: the reader keeps the entry as written (the texture side deals with it).
  {
    GameDataWriter w;
    // A texture left at its defaults is enough here, as only the page entry matters.
    std::vector<TextureDesc> t(1);
    AddTextureChunks(w, t, {{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 5}}, {});
    TextureLoad l(w.Build());
    ASSERT_TRUE(l.ok) << l.data.LastError();
    EXPECT_EQ(l.EntryField(0, 10), 5);
  }
  // An embedded image must point at the start of a page entry.
  GameDataWriter w;
  std::vector<TextureDesc> t(1);
  AddTextureChunks(w, t, {{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}}, {{"x", 0}});
  std::vector<uint8_t> bytes = w.Build();
  // Loading the bytes unchanged first shows that the later failure comes from the change alone.
  // The constructor gets a copy, so `bytes` can still be edited afterwards.
  TextureLoad good(bytes);
  ASSERT_TRUE(good.ok) << good.data.LastError();
  uint32_t embiPayload = 0;
  for (const GameDataChunk& c : good.data.Chunks())
    if (c.tag == Tag("EMBI")) embiPayload = c.offset;
  ASSERT_NE(embiPayload, 0u);
  const uint32_t moved = good.chunks.embedded[0].entryOffset + 2;  // inside the entry, not at its start
  // Version, count and the name of the first image take three words, so its entry offset stands at
  // byte 12 of the chunk.
  std::memcpy(bytes.data() + embiPayload + 12, &moved, 4);
  test_common::RecordingConsole console;
  TextureLoad bad(bytes);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(console.Text().find("does not point at a page entry"), std::string::npos) << console.Text();
}

// Follows images through the packer: the transparent border is cut off, the opaque part lands on a
// page, and the entry records enough to put it back in place. Images are added and marked first
// and Pack then fills the three output lists.
TEST(TexturePacker, TrimsPacksAndKeepsPixels) {
  TexturePacker p;
  p.SetPageSize(64);
  // A 10 x 8 image whose opaque part is the 3 x 2 rectangle at (4, 5).
  RgbaImage a = Image(10, 8, 0);
  // Every opaque pixel carries its own position in its colour: (4, 5) gets 5 * 16 + 4, or
  // 0xFF000054. A pixel moved by even one place is noticed.
  for (int y = 5; y < 7; ++y)
    for (int x = 4; x < 7; ++x) a.pixels[y * 10 + x] = 0xFF000000u | (y * 16 + x);
  // 62 x 62 is accepted on a page of 64, but leaves no space for the 3 x 2 rectangle; an image of
  // the page's full size is refused when it is added.
  RgbaImage big = Image(62, 62, 0xFFFFFFFF);
  std::string error;
  ASSERT_TRUE(p.AddImage("a", a, &error));
  ASSERT_TRUE(p.AddImage("big", big, &error));
  EXPECT_FALSE(p.AddImage("huge", Image(64, 64, 0xFFFFFFFF), &error));
  p.MarkEmbedded("a");
  std::vector<TextureDesc> textures;
  std::vector<PageEntryDesc> entries;
  std::vector<EmbeddedDesc> embedded;
  ASSERT_TRUE(p.Pack(&textures, &entries, &embedded, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  // Entries come in the order the images were added, so entry 0 is "a". The target is where the
  // opaque part sat in the image, (4, 5), and the bounding size is that of the image before
  // trimming.
  const PageEntryDesc& e = entries[0];
  EXPECT_EQ(e.targetX, 4);
  EXPECT_EQ(e.targetY, 5);
  EXPECT_EQ(e.sourceWidth, 3);
  EXPECT_EQ(e.sourceHeight, 2);
  EXPECT_EQ(e.boundingWidth, 10);
  EXPECT_EQ(e.boundingHeight, 8);
  ASSERT_EQ(embedded.size(), 1u);
  EXPECT_EQ(embedded[0].entry, 0);
  RgbaImage page;
  // The page is found through the entry, as the test does not rely on which of the two pages the
  // small image went to.
  ASSERT_TRUE(DecodePng(textures[e.page].data, &page));
  EXPECT_EQ(page.width, 64);
  // Reads the 3 x 2 rectangle back from the page, whose rows are 64 pixels long. The expected
  // colour is worked out from the position in the untrimmed image, hence the 5 and the 4.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(page.pixels[(e.sourceY + y) * 64 + e.sourceX + x], 0xFF000000u | ((5 + y) * 16 + 4 + x));
  // The big image did not fit beside it: two pages.
  EXPECT_EQ(textures.size(), 2u);
  // Marking a name that was never added is not refused at once; Pack finds out and fails.
  p.MarkEmbedded("nothing");
  EXPECT_FALSE(p.Pack(&textures, &entries, &embedded, &error));
}

// Goes through real files: the packer is run as a program on one manifest, and two more are parsed
// in this process. Image names in a manifest are relative to the folder it lies in, which is why
// the manifest's path is passed along with its text.
TEST(TexturePacker, ZrpackBuildsTexturesFromAManifest) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("spd_textures_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(Image(5, 3, 0xFF336699), &png));
  // The stream is a temporary, so the file is written out and closed at the end of the statement,
  // before anything reads it. The same holds for the manifests below.
  std::ofstream((dir / "box.png").string(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  std::ofstream((dir / "game.manifest").string())
      << "version 15\ntexture-page-size 32\nimage box box.png\nimage fallbacktexture box.png\n"
         "embedded-image fallbacktexture\n";
  const std::string out = (dir / "data.win").string();
  // Only the normal output is thrown away; error messages of the packer still appear in the test
  // log.
  const std::string cmd = std::string(SPD_ZRPACK_PATH) + " " + (dir / "game.manifest").string() + " -o " + out + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TextureLoad l(bytes);
  ASSERT_TRUE(l.ok) << l.data.LastError();
  // Both 5 x 3 images fit on one page of 32, so there are two entries but a single texture.
  ASSERT_EQ(l.chunks.textures.size(), 1u);
  EXPECT_EQ(l.chunks.textures[0].width, 32);
  ASSERT_EQ(l.chunks.entryOffsets.size(), 2u);
  EXPECT_EQ(l.EntryField(1, 6), 5);  // target width
  ASSERT_EQ(l.chunks.embedded.size(), 1u);
  EXPECT_STREQ(l.chunks.embedded[0].name, "fallbacktexture");
  EXPECT_EQ(l.chunks.EntryIndex(l.chunks.embedded[0].entryOffset), 1);
  // Texture groups: a default group in the file and a dynamic group whose page is a
  // file of its own.
  std::ofstream((dir / "groups.manifest").string())
      << "version 15\ntexture-page-size 16\nimage box box.png\n"
         "texture-group level dynamic dir=tex pages-out=out\nimage big box.png\nembedded-image big\n";
  {
    // Here the manifest is parsed directly into a writer, and the image is built and loaded from
    // memory.
    GameDataWriter gw;
    std::string why;
    std::ifstream gm((dir / "groups.manifest").string());
    std::stringstream gs;
    gs << gm.rdbuf();
    ASSERT_TRUE(ParseManifest(gs.str(), (dir / "groups.manifest").string(), gw, &why)) << why;
    TextureLoad g(gw.Build());
    ASSERT_TRUE(g.ok) << g.data.LastError();
    // The image named before the texture-group line belongs to "Default", the one after it to
    // "level".
    ASSERT_EQ(g.chunks.groups.size(), 2u);
    EXPECT_STREQ(g.chunks.groups[0].name, "Default");
    EXPECT_STREQ(g.chunks.groups[1].name, "level");
    EXPECT_EQ(g.chunks.groups[1].loadType, 1u);
    EXPECT_EQ(g.chunks.groups[1].lists[0], (std::vector<int32_t>{1}));  // the second TXTR entry
    ASSERT_EQ(g.chunks.textures.size(), 2u);
    EXPECT_NE(g.chunks.textures[0].data, nullptr);
    EXPECT_EQ(g.chunks.textures[1].data, nullptr);  // external
    // Entry 1 belongs to "big" and names texture 1, the page that lies outside the data file.
    EXPECT_EQ(g.EntryField(1, 10), 1);
    EXPECT_EQ(g.chunks.EntryIndex(g.chunks.embedded[0].entryOffset), 1);
    // The path is made of pages-out, dir, and the group's name with the page's number in it: out,
    // tex and level_0.png.
    std::ifstream page((dir / "out/tex/level_0.png").string(), std::ios::binary);
    std::vector<uint8_t> pageBytes((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    RgbaImage decoded;
    ASSERT_TRUE(DecodePng(pageBytes, &decoded));
    EXPECT_EQ(decoded.width, 16);
    // Although there is no data in the file, the entry still tells the size of the page file in
    // bytes.
    EXPECT_EQ(g.chunks.textures[1].dataSize, pageBytes.size());
  }
  // A manifest naming a missing image fails with the file's name.
  std::ofstream((dir / "bad.manifest").string()) << "image x missing.png\n";
  GameDataWriter w;
  std::string error;
  std::ifstream bad((dir / "bad.manifest").string());
  std::stringstream ss;
  ss << bad.rdbuf();
  EXPECT_FALSE(ParseManifest(ss.str(), (dir / "bad.manifest").string(), w, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}
