// The video built-ins over the offscreen renderer: video_draw's surface and its
// pixels, its answers without a video, while paused and after the end, and a new
// surface for a video of another size.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Video.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "tests/DU_Vodire/Files/Graphics/video/video_fixture.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

using videotest::TestVideoDesc;

// The tests run the video player, its manual sound device and a 64x48 offscreen renderer together,
// calling the built-ins as a script would. SetUp leaves a frame open until TearDown, so every draw
// happens inside a started frame.
class VideoDrawTest : public videotest::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    rtest::HoldDriverLoaded();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    ASSERT_TRUE(Start_Frame());
  }
  // The player stops first, then the surface and buffer kept for its frames go, then the other
  // surfaces and textures, all while the device still exists. The base TearDown shuts the video
  // down a second time, by then with no player left.
  void TearDown() override {
    Video_Shutdown();
    Video_FreeFrameState();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    End_Frame(false);
    GR_D3D_End();
    VideoTest::TearDown();
  }

  struct Drawn {
    double status;
    int32_t surface;
    int32_t last;
  };
  // video_draw as a script calls it: [status, surface, surface -1].
  static Drawn Draw() {
    RValue r;
    RValue_SetUndefined(&r);
    F_VideoDraw(r, nullptr, nullptr, 0, nullptr);
    // No test expects 99, so a result that is not an array fails the caller's checks too instead
    // of passing for status 0 or surface -1.
    Drawn d{99, 99, 99};
    EXPECT_EQ(RValue_Kind(r), VALUE_ARRAY);
    if (RValue_Kind(r) == VALUE_ARRAY) {
      const RefCountedArray* a = r.pRefArray;
      EXPECT_EQ(a->length, 3);
      d.status = a->items[0].val;
      EXPECT_EQ(RValue_Kind(a->items[1]), VALUE_REF);
      // A reference holds its type in the upper 32 bits and its id in the lower 32. For no surface
      // the lower half is 0xFFFFFFFF, which the cast to int32_t turns into -1.
      EXPECT_EQ(uint32_t(uint64_t(a->items[1].v64) >> 32), builtinvars::kRefSurface);
      d.surface = int32_t(a->items[1].v64 & 0xFFFFFFFF);
      d.last = int32_t(a->items[2].v64 & 0xFFFFFFFF);
    }
    // Releases the array, so the three items must be copied into d before this.
    RValue_Free(&r);
    return d;
  }
  static void Call(void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*), double arg) {
    RValue a, r;
    RValue_FromReal(&a, arg);
    RValue_SetUndefined(&r);
    fn(r, nullptr, nullptr, 1, &a);
    EXPECT_EQ(r.val, 0.0);
    RValue_Free(&r);
  }
  static void OpenByBuiltin(const std::string& path) {
    RValue a, r;
    RValue_SetUndefined(&a);  // the copy releases what the value held first
    RValue_SetStringCopy(&a, path.c_str());
    RValue_SetUndefined(&r);
    F_VideoOpen(r, nullptr, nullptr, 1, &a);
    EXPECT_EQ(r.val, 0.0);
    RValue_Free(&a);
    RValue_Free(&r);
  }
  // Gives the pixel as 0xRRGGBB, the order of the colours in TestVideoDesc, so that Near can
  // compare them; alpha is dropped.
  static uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y) {
    uint8_t p[4] = {};
    EXPECT_TRUE(GR_Surface_ReadRect(id, x, y, 1, 1, p));
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Even with no video the answer keeps its shape: an array of three whose second item is still a
// surface reference, with id -1.
TEST_F(VideoDrawTest, WithoutAVideoDrawGivesNothing) {
  const Drawn d = Draw();
  EXPECT_EQ(d.status, -1.0);
  EXPECT_EQ(d.surface, -1);
  EXPECT_EQ(d.last, -1);
  EXPECT_EQ(Video_FrameSurface(), -1);
  EXPECT_EQ(Video_FrameBuffer(), -1);
}

TEST_F(VideoDrawTest, FramesArriveOnASurfaceOfTheVideosSize) {
  TestVideoDesc desc;
  desc.colours = {0xE01010, 0x10E010, 0x1010E0, 0xE0E010};
  OpenByBuiltin(Write(desc));
  std::vector<uint32_t> seen;
  int32_t surface = -1;
  // The limit of 30 keeps a video that never ends from hanging the test: it would leave 30 entries
  // in seen and fail the upper bound below.
  for (int i = 0; i < 30 && Video_GetDrawStatus() == 0.0; ++i) {
    const Drawn d = Draw();
    ASSERT_EQ(d.status, 0.0);
    ASSERT_GE(d.surface, 0);
    EXPECT_EQ(d.last, -1);
    if (surface >= 0) { EXPECT_EQ(d.surface, surface); }  // one surface for the whole video
    surface = d.surface;
    EXPECT_EQ(GR_Surface_GetWidth(surface), 64);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 48);
    EXPECT_FALSE(GR_Surface_HasDepth(surface));
    seen.push_back(SurfacePixel(surface, 40, 30));
    Video_Update();
    // Plays the tenth of a second that one game frame lasts. The video's end waits for its sound,
    // so the device has to advance along with the clock.
    Play(soundtest::kRate / kFps);
  }
  // Ten frames; the draws after them, while the end waits for the sound, show
  // the last again.
  ASSERT_GE(seen.size(), 11u);
  ASSERT_LE(seen.size(), 13u);
  // Repeats must match exactly, being the same picture; the comparison with the written colours
  // allows 5 a channel for the encoding. Frame 9, for example, has colour 9 % 4 = 1, 0x10E010.
  for (size_t i = 10; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[9]);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_TRUE(Near(seen[i], desc.colours[i % 4], 5)) << i << " " << std::hex << seen[i];
  // Ended: nothing to show, and the surface and buffer are gone.
  const Drawn d = Draw();
  EXPECT_EQ(d.status, -1.0);
  EXPECT_EQ(d.surface, -1);
  EXPECT_FALSE(GR_Surface_Exists(surface));
  EXPECT_EQ(Video_FrameBuffer(), -1);
}

TEST_F(VideoDrawTest, APausedVideoKeepsItsSurface) {
  TestVideoDesc desc;
  OpenByBuiltin(Write(desc));
  const Drawn first = Draw();
  ASSERT_GE(first.surface, 0);
  RValue r;
  RValue_SetUndefined(&r);
  F_VideoPause(r, nullptr, nullptr, 0, nullptr);
  // Moves one game frame on, which would bring the second frame and its colour if the pause did
  // not hold the clock.
  Video_Update();
  const Drawn paused = Draw();
  EXPECT_EQ(paused.status, 0.0);
  EXPECT_EQ(paused.surface, first.surface);
  EXPECT_TRUE(Near(SurfacePixel(paused.surface, 1, 1), desc.colours[0], 5));
}

TEST_F(VideoDrawTest, AVideoOfAnotherSizeGetsANewSurface) {
  TestVideoDesc desc;
  OpenByBuiltin(Write(desc, "a.mkv"));
  const Drawn a = Draw();
  ASSERT_GE(a.surface, 0);
  Video_Close();
  // Video_Close only marks the video as ending; this update finishes it, so that the next open
  // does not find a video still there.
  Video_Update();
  desc.width = 96;
  desc.height = 32;
  OpenByBuiltin(Write(desc, "b.mkv"));
  const Drawn b = Draw();
  ASSERT_GE(b.surface, 0);
  EXPECT_NE(b.surface, a.surface);
  EXPECT_FALSE(GR_Surface_Exists(a.surface));
  EXPECT_EQ(GR_Surface_GetWidth(b.surface), 96);
  EXPECT_EQ(GR_Surface_GetHeight(b.surface), 32);
  IBuffer* staging = Buffer_Get(Video_FrameBuffer());
  ASSERT_NE(staging, nullptr);
  // Four bytes a pixel, 12288 in all: the buffer follows the new size, and m_Size counts no room
  // beyond the pixels.
  EXPECT_EQ(staging->m_Size, 96 * 32 * 4);
}

TEST_F(VideoDrawTest, TheOtherBuiltinsReachThePlayer) {
  TestVideoDesc desc;
  OpenByBuiltin(Write(desc));
  // Calls a built-in without arguments and reads its answer as a real. Pause, resume and close go
  // through it too, with the answer ignored.
  auto Number = [](void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*)) {
    RValue r;
    RValue_SetUndefined(&r);
    fn(r, nullptr, nullptr, 0, nullptr);
    const double d = r.val;
    RValue_Free(&r);
    return d;
  };
  // Status 2 is playing, 3 paused and 0 closed. Duration and position are in milliseconds.
  EXPECT_EQ(Number(F_VideoGetStatus), 2.0);
  EXPECT_EQ(Number(F_VideoGetDuration), 1000.0);
  EXPECT_EQ(Number(F_VideoGetFormat), 0.0);
  Call(F_VideoEnableLoop, 1.0);
  EXPECT_EQ(Number(F_VideoIsLooping), 1.0);
  Call(F_VideoSeekTo, 500.0);
  // The position changes with the seek itself, before any frame is drawn.
  EXPECT_EQ(Number(F_VideoGetPosition), 500.0);
  // The first draw starts the sound. Until a sound plays, the volume reads 0, and the check below
  // needs one to act on.
  Draw();
  Call(F_VideoSetVolume, 0.5);
  EXPECT_EQ(Number(F_VideoGetVolume), 0.5);
  Number(F_VideoPause);
  EXPECT_EQ(Number(F_VideoGetStatus), 3.0);
  Number(F_VideoResume);
  EXPECT_EQ(Number(F_VideoGetStatus), 2.0);
  Number(F_VideoClose);
  Video_Update();
  EXPECT_EQ(Number(F_VideoGetStatus), 0.0);
  // Looping does not hold back the end event once the video is closed, and seek, pause and resume
  // post none.
  EXPECT_EQ(VideoEvents(), (std::vector<std::string>{"type=video_start;", "type=video_end;"}));
}

// A name of a file in the program's folder opens that file; another text goes to
// the reader as it is.
TEST_F(VideoDrawTest, VideoOpenFindsAFileInTheProgramsFolder) {
  // The folder is shared by the whole program, so it is put back at the end for the tests that
  // follow.
  const std::string saved = LoadSave_GetBundleDirectory();
  LoadSave_SetBundleDirectory(::testing::TempDir().c_str());
  TestVideoDesc desc;
  const std::string path = Write(desc, "bundled.mkv");
  // Removes the folder from the path, leaving a bare name that can only be found through the
  // bundle directory.
  const std::string name = path.substr(::testing::TempDir().size());
  OpenByBuiltin(name);
  EXPECT_EQ(Video_GetStatus(), 2.0);
  Video_Close();
  Video_Update();
  // Drops earlier lines, so the message found below comes from the second open.
  console.text_.clear();
  OpenByBuiltin("not_there.mkv");
  EXPECT_FALSE(Video_Exists());
  EXPECT_NE(console.text_.find("Failed to get file video source."), std::string::npos);
  LoadSave_SetBundleDirectory(saved.c_str());
}

}  // namespace
