// Run-time image load requests: images read (save area first, then the bundle) and
// decoded on job threads, the frames made by the sprite code, and one image-loaded
// event for every request with its status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

struct Event {
  double sprite;
  double status;
};
std::vector<Event> g_Events;
std::vector<std::pair<int32_t, int32_t>> g_Frames;  // decoded sizes the sprite code received
bool g_SpriteExists = true;

double Number(int32_t map, const char* key) {
  CDS_Map* m = DS_GetMap(map);
  RValue k;
  RValue_SetNewString(&k, key);
  const DsMapPair* p = m != nullptr ? m->Find(&k) : nullptr;
  RValue_Free(&k);
  return p != nullptr ? RValue_AsReal(&p->value) : -1000;
}

class ImageRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/spd_images_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    std::filesystem::create_directories(root_ + "/bundle");
    std::filesystem::create_directories(root_ + "/save");
    LoadSave_Reset();
    LoadSave_SetBundleDirectory((root_ + "/bundle/").c_str());
    LoadSave_SetSaveDirectory((root_ + "/save/").c_str());
    JobManager::Start(4);
    TextureLoadManager_Start();
    g_Events.clear();
    g_Frames.clear();
    g_SpriteExists = true;
    g_ImageRequestSprites.exists = [](int32_t) { return g_SpriteExists; };
    g_ImageRequestSprites.createFrames = [](int32_t, ImageLoadRequest* r) {
      for (size_t i = 0; i < r->pixels.size(); ++i) {
        g_Frames.push_back({r->width[i], r->height[i]});
        Image_FreePixels(r->pixels[i]);
        r->pixels[i] = nullptr;
      }
      return true;
    };
    Async_SetDispatch([](int32_t subType) {
      if (subType == kAsyncImageLoaded)
        g_Events.push_back({Number(Async_CurrentMap(), "id"), Number(Async_CurrentMap(), "status")});
    });
  }
  void TearDown() override {
    TextureLoadManager_Stop();
    JobManager::Stop();
    Async_FreeAll();
    Async_SetDispatch(nullptr);
    g_ImageRequestSprites = ImageRequestSprites();
    LoadSave_Reset();
    std::filesystem::remove_all(root_);
  }
  void WritePng(const std::string& path, int w, int h) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(zrpack::EncodePng(zrpack::RgbaImage{w, h, std::vector<uint32_t>(w * h, 0xFF00FF00)}, &png));
    std::ofstream(root_ + "/" + path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  // A request for sprite 5 with a description naming the images, as the sprite
  // code hands it over after parsing.
  ImageLoadRequest* Start(std::vector<std::string> names, bool prefetch) {
    ImageLoadRequest* r = ImageLoadRequest_Init("sprites.json", 5, static_cast<int32_t>(names.size()), 0, 0, prefetch);
    ImageRequest_Process(r);
    r->hasDescription = true;
    r->imageNames = std::move(names);
    ImageRequest_SetState(r, 2);
    return r;
  }
  // Frames until every request has ended. The bound is generous wall time, not a
  // count of frames: on a loaded machine the job threads may not run for a while.
  void Run() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ImageRequest_Count() > 0 && std::chrono::steady_clock::now() < giveUp) {
      g_TextureLoadManager->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    AsyncEvents_Deliver();
  }
  std::string root_;
};

TEST_F(ImageRequests, ImagesAreReadDecodedAndTheEventPosted) {
  WritePng("bundle/a.png", 4, 2);
  WritePng("save/b.png", 3, 3);
  WritePng("bundle/b.png", 1, 1);  // the save area's copy wins
  Start({"a.png", "missing.png", "b.png"}, true);
  Run();
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].sprite, 5);
  EXPECT_EQ(g_Events[0].status, 0);
  // The missing file is skipped; the others arrive decoded.
  EXPECT_EQ(g_Frames, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}, {0, 0}, {3, 3}}));
}

TEST_F(ImageRequests, FailuresPostTheirStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> images;
    bool spriteExists;
    bool abort;
    double status;
  } cases[] = {
      {"no images", {}, true, false, -3},
      {"sprite deleted meanwhile", {"a.png"}, false, false, -3},
      {"aborted", {"a.png"}, true, true, -2},
  };
  WritePng("bundle/a.png", 2, 2);
  for (const Case& c : cases) {
    g_Events.clear();
    g_SpriteExists = c.spriteExists;
    Start(c.images, false);
    if (c.abort) ImageRequest_CancelForSprite(5);
    Run();
    ASSERT_EQ(g_Events.size(), 1u) << c.name;
    EXPECT_EQ(g_Events[0].status, c.status) << c.name;
  }
}

TEST_F(ImageRequests, CancelledRequestsEndWithoutAnEvent) {
  ImageLoadRequest* r = Start({"a.png"}, false);
  r->cancelled.store(1);
  Run();
  EXPECT_TRUE(g_Events.empty());
  EXPECT_EQ(ImageRequest_Count(), 0u);
}

}  // namespace
