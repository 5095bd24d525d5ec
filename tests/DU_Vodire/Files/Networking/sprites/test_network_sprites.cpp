// sprite_add, sprite_add_ext and sprite_replace from http addresses, served by a
// server of the test on the loopback host: the sprite exists at once and gets
// its frames when the download completes, with the image-loaded event.
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Networking/http_test_server.h"
#include "tests/DU_Vodire/Files/Networking/net_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;

class NetworkSprites : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    saved_ = g_MainConsole;
    g_MainConsole = &console_;
    Async_SetDispatch(nettest::Record);
    nettest::g_Events.clear();
    Function_Clear();
    Resource_InitFunctions();
    // An 8 x 2 strip of two frames.
    zrpack::RgbaImage im{8, 2, std::vector<uint32_t>(16, RGBA(255, 0, 0))};
    std::vector<uint8_t> png;
    zrpack::EncodePng(im, &png);
    server_.Route("/strip.png", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) + "\r\n\r\n" +
                                    std::string(png.begin(), png.end()));
    server_.Route("/junk.png", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nGIF8junk");
  }
  void TearDown() override {
    Async_FreeAll();
    Async_SetDispatch(nullptr);
    Function_Clear();
    g_MainConsole = saved_;
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  static int32_t Add(const char* name, std::vector<RValue> args) {
    RValue r = test_common::Call(name, std::move(args));
    return static_cast<int32_t>(r.v64 & 0xFFFFFFFF);
  }
  // Delivers until n image-loaded events came.
  static bool WaitLoaded(size_t n) {
    for (int i = 0; i < 5000; ++i) {
      AsyncEvents_Deliver();
      size_t seen = 0;
      for (const auto& e : nettest::g_Events) seen += e.subType == 60 ? 1 : 0;
      if (seen >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  nettest::TestServer server_;
  test_common::TextConsole console_;
  tagIConsole* saved_ = nullptr;
};

using test_common::Num;
using test_common::Str;

TEST_F(NetworkSprites, SpriteAddFillsTheSpriteWhenTheImageArrives) {
  const std::string url = server_.Url("/strip.png");
  const int32_t s = Add("sprite_add", {Str(url.c_str()), Num(2), Num(0), Num(0), Num(1), Num(1)});
  ASSERT_GE(s, 0);
  ASSERT_TRUE(Sprite_Exists(s));
  EXPECT_EQ(Sprite_Get(s)->frameCount, 0);
  ASSERT_TRUE(WaitLoaded(1));
  const nettest::Event& e = nettest::g_Events.back();
  EXPECT_EQ(e["filename"], url);
  EXPECT_EQ(e.Int("id"), s);
  EXPECT_EQ(e.Int("http_status"), 200);
  EXPECT_EQ(e.Int("status"), 0);
  EXPECT_EQ(Sprite_Get(s)->frameCount, 2);
  EXPECT_EQ(Sprite_Get(s)->width, 4);
  EXPECT_EQ(Sprite_Get(s)->height, 2);
}

TEST_F(NetworkSprites, SpriteAddExtReportsMissingAndUndecodableImages) {
  const int32_t missing = Add("sprite_add_ext", {Str(server_.Url("/none.png").c_str()), Num(0), Num(0), Num(0), Num(1)});
  const int32_t junk = Add("sprite_add_ext", {Str(server_.Url("/junk.png").c_str()), Num(0), Num(0), Num(0), Num(1)});
  const int32_t good = Add("sprite_add_ext", {Str(server_.Url("/strip.png").c_str()), Num(1), Num(0), Num(0), Num(1)});
  ASSERT_TRUE(WaitLoaded(3));
  for (const nettest::Event& e : nettest::g_Events) {
    // Only the image-loaded events: the downloads' own progress events may come between.
    if (e.subType != 60) continue;
    if (e.Int("id") == missing) {
      EXPECT_EQ(e.Int("http_status"), 404);
      EXPECT_EQ(e.Int("status"), -1);
    } else if (e.Int("id") == junk) {
      EXPECT_EQ(e.Int("status"), -1);
    } else {
      EXPECT_EQ(e.Int("id"), good);
      EXPECT_EQ(e.Int("status"), 0);
    }
  }
  EXPECT_NE(console_.text.find("Failed to decode data in Sprite_Add " + server_.Url("/junk.png")), std::string::npos);
  EXPECT_EQ(Sprite_Get(good)->frameCount, 1);
  EXPECT_EQ(Sprite_Get(good)->width, 8);
}

TEST_F(NetworkSprites, SpriteReplaceFromAnAddressCountsAsFailedThenReplaces) {
  const int32_t s = Add("sprite_add", {Str(server_.Url("/strip.png").c_str()), Num(1), Num(0), Num(0), Num(0), Num(0)});
  ASSERT_TRUE(WaitLoaded(1));
  EXPECT_EQ(Sprite_Get(s)->frameCount, 1);
  RValue spriteRef;
  spriteRef.v64 = static_cast<int64_t>((static_cast<uint64_t>(Asset_RefCode(kAssetSprite)) << 32) | static_cast<uint32_t>(s));
  spriteRef.flags = 0;
  spriteRef.kind = VALUE_REF;
  const int32_t r =
      Add("sprite_replace", {spriteRef, Str(server_.Url("/strip.png").c_str()), Num(2), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(WaitLoaded(2));
  EXPECT_EQ(Sprite_Get(s)->frameCount, 2);
}

}  // namespace
