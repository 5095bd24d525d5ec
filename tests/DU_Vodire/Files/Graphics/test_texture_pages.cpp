// Texture pages: the page table, pages from the game data's texture chunks with
// their entries and named images, fallback borrowing, and quads drawn into the
// frame target and read back.
#include <cstring>

#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;

const uint32_t kBlack = RGBA(0, 0, 0);
const uint32_t kRed = RGBA(255, 0, 0);
const uint32_t kGreen = RGBA(0, 255, 0);
const uint32_t kWhite = RGBA(255, 255, 255);

class TexturePages : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(kBlack);
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  // A page of w x h pixels of one colour made at run time.
  static int32_t SolidPage(int32_t w, int32_t h, uint32_t rgba) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, rgba);
    return GR_Texture_CreateFromMemory(w, h, px.data(), static_cast<uint32_t>(px.size() * 4), 6);
  }
};

TEST_F(TexturePages, RunTimePagesAreReusedAfterFreeing) {
  const int32_t a = SolidPage(2, 2, kRed), b = SolidPage(2, 2, kGreen);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  TexturePage* p = GR_Texture_Lookup(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 2);
  EXPECT_FLOAT_EQ(p->inverseWidth, 0.5f);
  GR_Texture_Free(a);
  EXPECT_EQ(GR_Texture_Lookup(a), nullptr);
  EXPECT_EQ(GR_Texture_AllocPage(), a);
  EXPECT_EQ(GR_Texture_Lookup(99), nullptr);
  EXPECT_EQ(GR_Texture_CreateFromMemory(4, 4, "junk", 4, 6), -1);  // neither pixels of the size nor an image
}

TEST_F(TexturePages, DrawScalesAroundTheOrigin) {
  const int32_t page = SolidPage(2, 2, kRed);
  // Origin (1, 1), scale 2: the 4 x 4 quad is centred on (10, 10).
  ASSERT_TRUE(GR_Texture_Draw(page, 1, 1, 10, 10, 2, 2, 0, 0xFFFFFF, 1));
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 7, 7, 12, 12), "......\n.####.\n.####.\n.####.\n.####.\n......\n");
  EXPECT_FALSE(GR_Texture_Draw(42, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
}

TEST_F(TexturePages, BitmapPagesKeepTheirPixels) {
  CBitmap32 bitmap(3, 1, 0x00FF00);  // green as a system colour
  bitmap.Pixels()[1] = 0xFFFF0000u;  // blue in the middle (blue in bits 16-23 of a device word)
  const int32_t page = GR_Texture_CreateFromBitmap32(&bitmap);
  ASSERT_GE(page, 0);
  ASSERT_TRUE(GR_Texture_DrawSimple(page, 4, 4));
  const auto px = Pixels();
  EXPECT_EQ(At(px, 4, 4) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(At(px, 5, 4) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(TexturePages, GameDataPagesEntriesAndFallback) {
  // A run-time page made first, so that the game data's pages are not ids 0 and 1.
  SolidPage(1, 1, kWhite);
  zrpack::GameDataWriter w;
  std::vector<zrpack::TextureDesc> textures(2);
  zrpack::RgbaImage image{4, 2, {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen}};
  ASSERT_TRUE(zrpack::EncodePng(image, &textures[0].data));
  textures[0].width = 4;
  textures[0].height = 2;
  textures[1].width = 64;  // an external file, not loaded
  textures[1].height = 32;
  // Entry 0: the green half of texture 0, trimmed inside an 8 x 8 image at (3, 2).
  // Entry 1: on the external texture.
  AddTextureChunks(w, textures, {{2, 0, 2, 2, 3, 2, 2, 2, 8, 8, 0}, {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 1}},
                   {{"fallbacktexture_main", 0}, {"other", 1}});
  GameData data;
  GameDataTextureChunks chunks;
  GR_Texture_RegisterChunkReaders(data, &chunks);
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << data.LastError();

  ASSERT_EQ(TXTR_EntryCount(), 2);
  EXPECT_EQ(TXTR_PageIndex(0), 1);
  EXPECT_EQ(TXTR_PageIndex(1), 2);
  TexturePage* external = GR_Texture_Lookup(2);
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(external->width, 64);
  EXPECT_EQ(external->fileIndex, 1);
  EXPECT_EQ(external->texture, nullptr);
  EmbeddedTPE* fallback = EmbeddedTPE_Find("fallbacktexture", true);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(EmbeddedTPE_Find("fallbacktexture", false), nullptr);
  EXPECT_EQ(fallback->entry->page, 1);  // rewritten from the TXTR entry number
  EXPECT_EQ(GR_Texture_FallbackEntry(), fallback->entry);
  TexturePageEntry* other = EmbeddedTPE_Find("other", false)->entry;
  EXPECT_EQ(other->page, 2);

  // The trimmed entry lands at its target offset.
  ASSERT_TRUE(GR_Texture_DrawTPE(fallback->entry, 0, 0, 20, 20, 1, 1, 0, 0xFFFFFF, 1));
  // The unloaded page borrows the fallback's texture for entries; whole-page draws
  // of it draw nothing.
  EXPECT_FALSE(GR_Texture_Draw(2, 0, 0, 40, 40, 1, 1, 0, 0xFFFFFF, 1));
  ASSERT_TRUE(GR_Texture_DrawTPE(other, 0, 0, 40, 30, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(external->borrowed, 1);
  EXPECT_EQ(GR_Texture_GetHandle(2), nullptr);
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kGreen, 22, 21, 26, 24), ".....\n.##..\n.##..\n.....\n");
  EXPECT_NE(At(px, 40, 30), kBlack);  // drawn with the fallback texture
}

int32_t g_SpritePage = -1;
int32_t SpritePage(int32_t sprite) { return sprite == 3 ? g_SpritePage : -1; }

// With a fallback sprite set on the load manager, a page that is not ready
// borrows that sprite's texture, before the embedded fallback image.
TEST_F(TexturePages, TheFallbackSpriteIsBorrowedBeforeTheEmbeddedImage) {
  g_SpritePage = SolidPage(2, 2, kGreen);
  zrpack::GameDataWriter w;
  std::vector<zrpack::TextureDesc> textures(2);
  zrpack::RgbaImage image{2, 2, std::vector<uint32_t>(4, kRed)};
  ASSERT_TRUE(zrpack::EncodePng(image, &textures[0].data));
  textures[0].width = textures[0].height = 2;
  textures[1].width = textures[1].height = 16;  // an external file, not loaded
  AddTextureChunks(w, textures, {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}, {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 1}},
                   {{"fallbacktexture", 0}, {"other", 1}});
  GameData data;
  GameDataTextureChunks chunks;
  GR_Texture_RegisterChunkReaders(data, &chunks);
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << data.LastError();
  TextureLoadManager* manager = TextureLoadManager_Start();
  manager->implicitLoading = 0;  // the external page is not asked for
  manager->fallbackSprite = 3;
  g_pSpriteFirstPage = SpritePage;
  TexturePageEntry* other = EmbeddedTPE_Find("other", false)->entry;
  const bool drawn = GR_Texture_DrawTPE(other, 0, 0, 40, 30, 1, 1, 0, 0xFFFFFF, 1);
  TexturePage* borrower = GR_Texture_Lookup(other->page);
  const Texture* borrowed = borrower != nullptr ? borrower->texture : nullptr;
  g_pSpriteFirstPage = nullptr;
  TextureLoadManager_Stop();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(borrower->borrowed, 1);
  EXPECT_EQ(borrowed, GR_Texture_Lookup(g_SpritePage)->texture);
  const auto px = Pixels();
  EXPECT_EQ(At(px, 45, 35), kGreen);
}

// An entry naming a texture the file does not have (7 of 5, or a negative one)
// keeps its number, the console says so and the rest of the file loads; the
// entry then finds no page, so it draws nothing and has no texture values.
TEST_F(TexturePages, EntryNamingAMissingTextureIsKeptAndTheLoadGoesOn) {
  zrpack::GameDataWriter w;
  std::vector<zrpack::TextureDesc> textures(5);
  for (zrpack::TextureDesc& t : textures) t.width = t.height = 16;  // external files, not loaded
  AddTextureChunks(w, textures,
                   {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 7}, {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 4},
                    {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1}},
                   {{"lost", 0}, {"kept", 1}, {"negative", 2}});
  GameData data;
  GameDataTextureChunks chunks;
  GR_Texture_RegisterChunkReaders(data, &chunks);
  data.SetImage(w.Build());
  test_common::RecordingConsole console;
  ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << data.LastError();
  EXPECT_EQ(console.Text(), "what!!!!\nwhat!!!!\n");
  ASSERT_EQ(TXTR_EntryCount(), 5);
  TexturePageEntry* lost = EmbeddedTPE_Find("lost", false)->entry;
  TexturePageEntry* negative = EmbeddedTPE_Find("negative", false)->entry;
  EXPECT_EQ(lost->page, 7);
  EXPECT_EQ(negative->page, -1);
  EXPECT_EQ(EmbeddedTPE_Find("kept", false)->entry->page, TXTR_PageIndex(4));
  EXPECT_EQ(GR_Texture_Lookup(lost->page), nullptr);
  double uvs[8] = {};
  EXPECT_FALSE(GR_Texture_EntryUvs(lost, uvs));
  EXPECT_FALSE(GR_Texture_EntryUvs(negative, uvs));
  EXPECT_FALSE(GR_Texture_DrawTPE(lost, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  const auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), kBlack);
}

TEST_F(TexturePages, PartsOfTrimmedEntries) {
  const int32_t page = SolidPage(4, 4, kRed);
  // A 4 x 4 image trimmed to its 2 x 2 middle.
  TexturePageEntry e{0, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(page)};
  const int32_t before = g_VertexBatch.count;
  // A part wholly in the transparent border draws nothing and succeeds.
  EXPECT_TRUE(GR_Texture_DrawTPEPart(&e, 0, 0, 1, 1, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(g_VertexBatch.count, before);
  // A part overlapping the trimmed image draws the overlap where it lies in the image.
  ASSERT_TRUE(GR_Texture_DrawTPEPart(&e, 0, 0, 2, 2, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  // Target width 0 draws one pixel wide and is kept as 1.
  TexturePageEntry thin{0, 0, 1, 1, 0, 0, 0, 1, 1, 1, static_cast<int16_t>(page)};
  ASSERT_TRUE(GR_Texture_DrawTPE(&thin, 0, 0, 30, 30, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(thin.targetWidth, 1);
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 9, 9, 12, 12), "....\n....\n..#.\n....\n");
  EXPECT_EQ(At(px, 30, 30), kRed);
  EXPECT_EQ(At(px, 31, 30), kBlack);
}

TEST_F(TexturePages, TiledAlongOneDirection) {
  const int32_t page = SolidPage(2, 2, kWhite);
  // Columns on the grid through x = 1 cover the rectangle's width; one row at y = 5.
  // The tiled quads take the colour with red and blue exchanged: 0xFF0000 draws red.
  ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 1, 5, 1, 1, true, false, 0, 0, 10, 20, 0xFF0000, 1));
  EXPECT_FALSE(GR_Texture_DrawTiled(page, 0, 0, 1, 5, 0.001f, 1, true, false, 0, 0, 10, 20, 0x0000FF, 1));
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 0, 4, 11, 7), "............\n###########.\n###########.\n............\n");
}

TEST_F(TexturePages, EntriesTileOverTheView) {
  const int32_t page = SolidPage(2, 2, kRed);
  // A 2 x 2 image at (1, 1) of a 4 x 4 box placed at x = 2: boxes every 4 pixels from
  // before the view's left edge, so the images start at -1, 3, 7 ... across the view.
  TexturePageEntry e{0, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(page)};
  ASSERT_TRUE(GR_Texture_DrawTPETiled(&e, 0, 0, 2, 0, 1, 1, true, false, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_DrawTPETiled(&e, 0, 0, 2, 0, 0, 1, true, false, 0xFFFFFF, 1));
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 0, 0, 12, 3), ".............\n#..##..##..##\n#..##..##..##\n.............\n");
  EXPECT_EQ(At(px, kWidth - 1, 1), kRed);  // up to the far edge of the view
}

// Under a perspective camera an entry is drawn once where it is placed, not
// tiled over the view.
TEST_F(TexturePages, EntriesDoNotTileUnderAPerspectiveCamera) {
  const int32_t page = SolidPage(2, 2, kRed);
  TexturePageEntry e{0, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(page)};
  CCamera* camera = g_CM.CreateCamera();
  camera->SetViewWidth(kWidth);
  camera->SetViewHeight(kHeight);
  camera->BuildPerspectiveView(kWidth / 2.0f, kHeight / 2.0f);
  ASSERT_FALSE(camera->GetViewFlag());
  g_CM.SetActiveCameraPtr(camera);
  const bool drawn = GR_Texture_DrawTPETiled(&e, 0, 0, 2, 0, 1, 1, true, false, 0xFFFFFF, 1);
  g_CM.SetActiveCameraPtr(nullptr);
  g_CM.Reset();
  ASSERT_TRUE(drawn);
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 0, 0, 12, 3), ".............\n...##........\n...##........\n.............\n");
}

TEST_F(TexturePages, GeneralPartsTakeTheirCornerColours) {
  const int32_t page = SolidPage(4, 4, kWhite);
  TexturePageEntry e{0, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(page)};
  ASSERT_TRUE(GR_Texture_DrawTPEGeneral(&e, 0, 0, 4, 4, 20, 20, 1, 1, 0, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 1));
  const auto px = Pixels();
  EXPECT_EQ(Mask(px, kGreen, 20, 20, 23, 23), "....\n.##.\n.##.\n....\n");
}

}  // namespace
