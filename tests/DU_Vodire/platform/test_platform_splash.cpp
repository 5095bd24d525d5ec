// The splash image: damaged files are refused, the image keeps its shape in the window.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Function/Function_Platform_Splash.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

namespace {

TEST(Splash, DamagedFilesAreRefused) {
  Image_InstallDecoders();
  SplashImage image;
  const std::string garbage = "not an image at all";
  EXPECT_FALSE(Splash_Decode(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), &image));
  EXPECT_FALSE(image.loaded);
  // A PNG signature and a header cut short.
  const uint8_t cut[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
  EXPECT_FALSE(Splash_Decode(cut, sizeof cut, &image));
  EXPECT_FALSE(Splash_Decode(nullptr, 0, &image));
}

TEST(Splash, LetterboxKeepsTheImageShape) {
  // A 1600 x 900 window and an 800 x 800 image: the middle 900 x 900 pixels.
  const SplashRect r = Splash_Letterbox(1600, 900, 800, 800);
  EXPECT_FLOAT_EQ(r.left, 350);
  EXPECT_FLOAT_EQ(r.right, 1250);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.bottom, 900);
  const SplashRect tall = Splash_Letterbox(800, 800, 1600, 900);
  EXPECT_FLOAT_EQ(tall.top, 175);
  EXPECT_FLOAT_EQ(tall.bottom, 625);
  const SplashRect same = Splash_Letterbox(640, 480, 1024, 768);
  EXPECT_FLOAT_EQ(same.right, 640);
  EXPECT_FLOAT_EQ(same.bottom, 480);
}

}  // namespace
