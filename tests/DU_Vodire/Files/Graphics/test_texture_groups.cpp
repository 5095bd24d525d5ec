// Texture groups and the load manager: dynamic groups loaded synchronously and
// asynchronously (file reads and decodes on job threads, one step a frame),
// unloading with cancellation, missing files, group status, and the page lookup
// that queues loads when a page is drawn.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;

const uint32_t kRed = RGBA(255, 0, 0);
const uint32_t kGreen = RGBA(0, 255, 0);

// Game data with one default group (page 0, in the file) and the dynamic groups
// "level" (pages 1 and 2, files tex/level_0.png and tex/level_1.png) and "broken"
// (page 3, file broken_0.png that does not exist).
class TextureGroups : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    TextureGroup_FreeAll();
    char dir[] = "/tmp/spd_groups_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    std::filesystem::create_directories(root_ + "/bundle/tex");
    std::filesystem::create_directories(root_ + "/save");
    LoadSave_Reset();
    LoadSave_SetBundleDirectory((root_ + "/bundle/").c_str());
    LoadSave_SetSaveDirectory((root_ + "/save/").c_str());
    WritePng(root_ + "/bundle/tex/level_0.png", 4, 4, kRed);
    WritePng(root_ + "/bundle/tex/level_1.png", 2, 2, kGreen);
    JobManager::Start(4);
    TextureLoadManager_Start();

    zrpack::GameDataWriter w;
    std::vector<zrpack::TextureDesc> textures(4);
    zrpack::RgbaImage inFile{2, 2, std::vector<uint32_t>(4, kRed)};
    ASSERT_TRUE(zrpack::EncodePng(inFile, &textures[0].data));
    textures[0].width = textures[0].height = 2;
    for (int i = 1; i < 4; ++i) textures[i].width = textures[i].height = 4;
    textures[1].indexInGroup = 0;
    textures[2].indexInGroup = 1;
    textures[3].indexInGroup = 0;
    AddTextureChunks(w, textures, {}, {});
    AddTextureGroups(w, {{"Default", std::nullopt, std::nullopt, 0, {0}, {}, {}, {}},
                         {"level", std::string("tex"), std::string(".png"), 1, {1, 2}, {}, {}, {}},
                         {"broken", std::nullopt, std::string(".png"), 1, {3}, {}, {}, {}}});
    GR_Texture_RegisterChunkReaders(data_, &chunks_);
    data_.SetImage(w.Build());
    ASSERT_TRUE(data_.PrePass() && data_.LoadGameData()) << data_.LastError();
  }
  void TearDown() override {
    TextureLoadManager_Stop();
    JobManager::Stop();
    GR_D3D_FlushBatch();
    GR_Texture_FreeAll();
    TextureGroup_FreeAll();
    LoadSave_Reset();
    std::filesystem::remove_all(root_);
    RendererTest::TearDown();
  }
  static void WritePng(const std::string& path, int w, int h, uint32_t colour) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(zrpack::EncodePng(zrpack::RgbaImage{w, h, std::vector<uint32_t>(w * h, colour)}, &png));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  // Pumps the manager once a frame until `done` or until no request is left.
  template <class F>
  // Frames until the job threads have done their part. On a busy machine those
  // threads may not run for a long while, so the bound is generous wall time,
  // not a frame count; the frames themselves stay one Update each.
  void PumpUntil(F done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int frame = 0; !done() && std::chrono::steady_clock::now() < giveUp; ++frame) {
      g_TextureLoadManager->Update();
      if (frame % 1024 == 1023)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      else
        std::this_thread::yield();
    }
  }
  std::string root_;
  GameData data_;
  GameDataTextureChunks chunks_;
};

TEST_F(TextureGroups, GroupsAndTheirPages) {
  ASSERT_EQ(TextureGroup_Count(), 3);
  int32_t index = -1;
  TextureGroup* level = TextureGroup_Find("LEVEL", &index);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(level->pages, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(TextureGroup_FindByPage(3), TextureGroup_Get(2));
  EXPECT_EQ(GR_Texture_Lookup(2)->groupIndex, 1);
  EXPECT_EQ(TextureGroup_GetStatus(0), 2);  // default groups start loaded
  EXPECT_EQ(TextureGroup_GetStatus(1), 0);
  EXPECT_EQ(TextureGroup_GetStatus(7), -1);
}

TEST_F(TextureGroups, LoadMessagesForUnknownAndDefaultGroups) {
  EXPECT_FALSE(g_TextureLoadManager->LoadGroup(9, true, false));
  EXPECT_TRUE(g_TextureLoadManager->LoadGroup(0, true, false));
  EXPECT_FALSE(g_TextureLoadManager->UnloadGroup(0));
  EXPECT_NE(Console().find("Texture group with index 9 not found"), std::string::npos);
  EXPECT_NE(Console().find("\"Default\" is of type Default"), std::string::npos);
  EXPECT_NE(Console().find("Texture group Default is in WAD and can't be unloaded"), std::string::npos);
}

TEST_F(TextureGroups, SynchronousLoadMakesEveryPageResident) {
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, true, false));
  EXPECT_EQ(TextureGroup_GetStatus(1), 3);
  const TexturePage* p = GR_Texture_Lookup(1);
  ASSERT_TRUE(GR_Texture_IsReady(p));
  EXPECT_EQ(p->width, 4);
  ASSERT_TRUE(GR_Texture_Draw(1, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  ASSERT_TRUE(GR_Texture_Draw(2, 0, 0, 20, 10, 1, 1, 0, 0xFFFFFF, 1));
  const auto px = Pixels();
  EXPECT_EQ(At(px, 13, 13), kRed);
  EXPECT_EQ(At(px, 21, 11), kGreen);
  // A group with a missing file fails and says so.
  EXPECT_FALSE(g_TextureLoadManager->LoadGroup(2, true, false));
  EXPECT_TRUE(TextureGroup_Get(2)->failed);
  // Unloading frees the pages' textures; the pages stay valid and can load again.
  ASSERT_TRUE(g_TextureLoadManager->UnloadGroup(1));
  EXPECT_EQ(GR_Texture_Lookup(1)->texture, nullptr);
  EXPECT_EQ(TextureGroup_GetStatus(1), 0);
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, false, false));
  EXPECT_EQ(TextureGroup_GetStatus(1), 2);
}

TEST_F(TextureGroups, AsynchronousLoadStepsOnceAFrame) {
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, true, true));
  EXPECT_EQ(TextureGroup_GetStatus(1), 1);
  EXPECT_FALSE(g_TextureLoadManager->LoadGroup(1, true, true));  // already pending
  EXPECT_EQ(g_TextureLoadManager->PageRequestCount(), 2u);
  PumpUntil([] { return TextureGroup_GetStatus(1) == 3 && g_TextureLoadManager->GroupRequestCount() == 0; });
  EXPECT_EQ(TextureGroup_GetStatus(1), 3);
  PumpUntil([] { return g_TextureLoadManager->PageRequestCount() == 0; });
  EXPECT_EQ(g_TextureLoadManager->PageRequestCount(), 0u);
  ASSERT_TRUE(GR_Texture_Draw(2, 0, 0, 30, 30, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(At(Pixels(), 31, 31), kGreen);
}

TEST_F(TextureGroups, UnloadCancelsQueuedPageLoads) {
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, true, true));
  ASSERT_TRUE(g_TextureLoadManager->UnloadGroup(1));
  PumpUntil([] { return g_TextureLoadManager->PageRequestCount() == 0 && g_TextureLoadManager->GroupRequestCount() == 0; });
  EXPECT_EQ(g_TextureLoadManager->PageRequestCount(), 0u);
  EXPECT_EQ(GR_Texture_Lookup(1)->texture, nullptr);
  EXPECT_EQ(GR_Texture_Lookup(2)->texture, nullptr);
}

TEST_F(TextureGroups, DrawingQueuesOneLoadAndExplicitModeQueuesNone) {
  // Whole-group lookups of a dynamic page queue its group once.
  EXPECT_FALSE(GR_Texture_Draw(1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_Draw(1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(g_TextureLoadManager->GroupRequestCount(), 1u);
  PumpUntil([] { return g_TextureLoadManager->GroupRequestCount() == 0 && g_TextureLoadManager->PageRequestCount() == 0; });
  EXPECT_TRUE(GR_Texture_Draw(1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  // Explicit mode: a page of a normal group is not loaded by drawing.
  ASSERT_TRUE(g_TextureLoadManager->UnloadGroup(1));
  g_TextureLoadManager->implicitLoading = 0;
  EXPECT_FALSE(GR_Texture_Draw(1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(g_TextureLoadManager->GroupRequestCount(), 0u);
  EXPECT_EQ(g_TextureLoadManager->PageRequestCount(), 0u);
}

// A page with its own texture is answered at once, except asked for with its
// whole group while that dynamic group is not loaded: then the group is queued.
TEST_F(TextureGroups, ReadyPagesAnswerAtOnceUnlessTheirGroupIsStillToLoad) {
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, true, false));
  PumpUntil([] { return g_TextureLoadManager->GroupRequestCount() == 0 && g_TextureLoadManager->PageRequestCount() == 0; });
  TexturePage* page = GR_Texture_Lookup(1);
  ASSERT_TRUE(GR_Texture_IsReady(page));
  EXPECT_EQ(GR_Texture_Get(1, false, false, false, true), page);
  EXPECT_EQ(g_TextureLoadManager->GroupRequestCount(), 0u);
  TextureGroup_Get(1)->loaded = 0;
  EXPECT_EQ(GR_Texture_Get(1, false, false, false, false), page);
  EXPECT_EQ(g_TextureLoadManager->GroupRequestCount(), 0u);
  EXPECT_EQ(GR_Texture_Get(1, false, false, false, true), page);
  EXPECT_EQ(g_TextureLoadManager->GroupRequestCount(), 1u);
  PumpUntil([] { return g_TextureLoadManager->GroupRequestCount() == 0 && g_TextureLoadManager->PageRequestCount() == 0; });
  EXPECT_EQ(TextureGroup_GetStatus(1), 3);
}

TEST_F(TextureGroups, SaveAreaFileWinsOverTheBundle) {
  std::filesystem::create_directories(root_ + "/save/tex");
  WritePng(root_ + "/save/tex/level_1.png", 2, 2, kRed);
  ASSERT_TRUE(g_TextureLoadManager->LoadGroup(1, true, false));
  ASSERT_TRUE(GR_Texture_Draw(2, 0, 0, 40, 40, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(At(Pixels(), 41, 41), kRed);
}

}  // namespace
