// The splash image: damaged files are refused, the image keeps its shape in the window.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Function/Function_Platform_Splash.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

namespace {

TEST(Splash, DamagedFilesAreRefused) {
  // Without the decoders any input could be refused; installing them first makes the refusals
  // below depend on the data.
  Image_InstallDecoders();
  SplashImage image;
  const std::string garbage = "not an image at all";
  EXPECT_FALSE(Splash_Decode(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), &image));
  EXPECT_FALSE(image.loaded);
  // A PNG signature and a header cut short.
  const uint8_t cut[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
  // The header chunk announces 13 bytes of data, but the array ends after two.
  EXPECT_FALSE(Splash_Decode(cut, sizeof cut, &image));
  // No data at all is refused in the same way, with a null pointer and size 0.
  EXPECT_FALSE(Splash_Decode(nullptr, 0, &image));
}

TEST(Splash, LetterboxKeepsTheImageShape) {
  // A 1600 x 900 window and an 800 x 800 image: the middle 900 x 900 pixels.
  const SplashRect r = Splash_Letterbox(1600, 900, 800, 800);
  // The smaller of 1600/800 = 2 and 900/800 = 1.125 sets the scale. The image becomes 900 wide,
  // leaving (1600 - 900) / 2 = 350 on either side.
  EXPECT_FLOAT_EQ(r.left, 350);
  EXPECT_FLOAT_EQ(r.right, 1250);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.bottom, 900);
  const SplashRect tall = Splash_Letterbox(800, 800, 1600, 900);
  // Here the width limits: the scale is 0.5 and the height 450, so the bars above and below are
  // (800 - 450) / 2 = 175.
  EXPECT_FLOAT_EQ(tall.top, 175);
  EXPECT_FLOAT_EQ(tall.bottom, 625);
  const SplashRect same = Splash_Letterbox(640, 480, 1024, 768);
  // Both shapes are 4:3, so the image fills the window without bars.
  EXPECT_FLOAT_EQ(same.right, 640);
  EXPECT_FLOAT_EQ(same.bottom, 480);
}

}  // namespace

// The splash drawn into a 64 x 48 frame: a 16 x 16 red image letterboxed to the
// middle 48 x 48 pixels over black.
#include <filesystem>
#include <fstream>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

// Total milliseconds asked for, not the number of waits. It is global because the replacement
// sleep is a lambda without captures.
int g_Sleeps = 0;

// Gives each test its own bundle folder for splash.png and replaces the sleep, so frame delays are
// added up instead of waited for.
class SplashDraw : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    folder = std::filesystem::temp_directory_path() / ("splash_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    LoadSave_Reset();
    LoadSave_SetBundleDirectory((folder.string() + "/").c_str());
    g_Sleeps = 0;
    Splash_SetSleep([](int32_t ms) { g_Sleeps += ms; });
  }
  void TearDown() override {
    // A negative count ends the splash and sets the draw count back to 0, so the next test starts
    // at a first frame. It runs while the renderer is still up.
    Splash_Draw(-1, 3);
    Splash_SetSleep(nullptr);
    LoadSave_Reset();
    std::filesystem::remove_all(folder);
    RendererTest::TearDown();
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a test reads it.
  void WriteSplash(const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / "splash.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> RedPng() {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    // The buffer starts as zeros, so setting red and alpha is enough for opaque red.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255, pixels[i + 3] = 255;
    std::vector<uint8_t> out;
    EXPECT_TRUE(PNG_Encode(pixels.data(), 16, 16,
                           [](void* user, const void* b, size_t n) {
                             // Appends, so the output is whole even if the encoder hands it over
                             // in several pieces.
                             auto* v = static_cast<std::vector<uint8_t>*>(user);
                             v->insert(v->end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
                           },
                           &out));
    return out;
  }
  std::filesystem::path folder;
};

TEST_F(SplashDraw, TheImageCoversTheMiddleOfTheFrameOverBlack) {
  WriteSplash(RedPng());
  EXPECT_TRUE(Splash_Show(3));
  EXPECT_FALSE(Splash_Show(1));  // the platform's own image: none here
  EXPECT_FALSE(Splash_Show(4));
  Splash_Draw(0, 3);
  const auto p = Pixels();
  const uint32_t red = rtest::RGBA(255, 0, 0), black = rtest::RGBA(0, 0, 0);
  // The top, middle and bottom rows, since the image must fill the full height.
  for (uint32_t y : {0u, 24u, 47u}) {
    // The scale is 48/16 = 3, so the image covers x from 8 up to 56. Columns 2 and 61 lie in the
    // black bars; 9 and 54 are just inside the image's edges.
    EXPECT_EQ(At(p, 2, y), black) << y;
    EXPECT_EQ(At(p, 61, y), black) << y;
    EXPECT_EQ(At(p, 9, y), red) << y;
    EXPECT_EQ(At(p, 32, y), red) << y;
    EXPECT_EQ(At(p, 54, y), red) << y;
  }
  EXPECT_EQ(g_Sleeps, 0);  // the first frame does not wait
  Splash_Draw(1, 3);
  Splash_Draw(2, 3);
  // The sum for the second and third frames together.
  EXPECT_EQ(g_Sleeps, 1000);
  EXPECT_EQ(Splash_DrawCount(), 3);
  Splash_Draw(-1, 3);
  EXPECT_EQ(Splash_DrawCount(), 0);
}

TEST_F(SplashDraw, DamagedOrMissingFilesAndThePlatformImageDrawOnlyBlack) {
  EXPECT_FALSE(Splash_Show(3));  // no splash.png
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
    int32_t mode;
  } cases[] = {
      {"no file", false, "", 3},
      {"not an image", true, "definitely not a png", 3},
      {"the platform's own image", false, "", 1},
  };
  for (const Case& c : cases) {
    // Removes what the previous case wrote; a file that is already absent is no error here.
    std::filesystem::remove(folder / "splash.png");
    if (c.write) WriteSplash(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // Blue first, so the black found at the centre must have been painted by Splash_Draw.
    GR_Draw_Clear(rtest::RGBA(0, 0, 255));
    Splash_Draw(0, c.mode);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 32, 24), rtest::RGBA(0, 0, 0)) << c.what;
    // Ends this case's splash, so the next one begins with a first frame again.
    Splash_Draw(-1, c.mode);
  }
}

}  // namespace
