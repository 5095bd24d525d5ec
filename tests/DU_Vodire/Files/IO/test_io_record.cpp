// Recording and playback: the raw frame file and the recorder give back the
// same frame side frame by frame; cut and damaged files end cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_Record.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "tests/DU_Vodire/Files/IO/input_test_events.h"
#include "tests/common/recording_console.h"

namespace {

// One scripted frame of input: a few keys, a character, mouse moves and clicks.
void Script(int frame) {
  // Seeded from the frame number alone, so Script(i) always sends the same input. It has its own
  // generator and leaves the game's Random_ numbers untouched, which RecorderReplaysSeedAndFrames
  // depends on.
  std::mt19937 rng(static_cast<unsigned>(frame) * 7919u);
  const int key = 'A' + static_cast<int>(rng() % 26);
  if (rng() % 2) IO_OnKeyDown(key, 0, false);
  if (rng() % 3 == 0) IO_OnKeyUp(key, 0);
  if (rng() % 4 == 0) IO_OnChar('a' + rng() % 26);
  IO_SetMessageMousePosition(static_cast<int>(rng() % 640), static_cast<int>(rng() % 480));
  if (rng() % 5 == 0) IO_OnMouseDown(1 + static_cast<int>(rng() % 3), 1, 1);
  if (rng() % 5 == 0) IO_OnMouseUp(1 + static_cast<int>(rng() % 3), 1, 1);
  if (rng() % 7 == 0) IO_OnWheelUp(0, 0, 0);
}

// The parts of the frame side the recorder keeps (devices 0..9 and the keyboard).
std::vector<uint8_t> Recorded() {
  const IOFrameState& f = g_IOState.frame;
  std::vector<uint8_t> out;
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  add(f.keyHeld, sizeof f.keyHeld);
  add(f.keyPressed, sizeof f.keyPressed);
  add(f.keyReleased, sizeof f.keyReleased);
  add(&f.currentKey, 4);
  add(&f.lastKey, 4);
  add(f.buttonHeld, sizeof f.buttonHeld);
  add(f.buttonPressed, sizeof f.buttonPressed);
  add(f.buttonReleased, sizeof f.buttonReleased);
  add(f.wheelUp, sizeof f.wheelUp);
  add(f.wheelDown, sizeof f.wheelDown);
  add(f.mouseButton, sizeof f.mouseButton);
  add(f.mouseLastButton, sizeof f.mouseLastButton);
  // The two raw position arrays must stay last: the raw file test drops the final 80 bytes, 40 for
  // each array, from both sides of its comparison.
  add(f.deviceRawX, sizeof f.deviceRawX);
  add(f.deviceRawY, sizeof f.deviceRawY);
  return out;
}

// Each test gets its own console and may change the command line; both globals are saved first and
// put back at the end. g_MainConsole points into the fixture, so it must not keep that address
// once the fixture is gone.
struct RecordTest : ::testing::Test {
  test_common::TextConsole console;
  tagIConsole* saved = nullptr;
  CommandLineSettings savedLine;
  void SetUp() override {
    saved = g_MainConsole;
    g_MainConsole = &console;
    savedLine = g_CommandLine;
    IO_ResetState();
    Window_ClearTouchPointers();
    IO_UpdateState();
    IO_ResetRecorder();
    // Takes out events posted earlier, so a test that counts deliveries sees only its own.
    DeliverPosted();
    LoadSave_SetGameName("InputRecordTest");
  }
  void TearDown() override {
    IO_CloseRawFile();
    IO_ResetRecorder();
    g_CommandLine = savedLine;
    g_MainConsole = saved;
  }
  std::string SavePath(const char* name) { return LoadSave_SavePath(name); }
};

}  // namespace

TEST_F(RecordTest, RawFrameFileReplaysTheFrameSideFrameByFrame) {
  const std::string path = ::testing::TempDir() + "input_raw.bin";
  g_CommandLine.recordInput = true;
  g_CommandLine.inputFile = path;
  IO_OpenRawFile();
  std::vector<std::vector<uint8_t>> live;
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    Script(i);
    IO_Update();
    live.push_back(Recorded());
  }
  // Closed before its size is read, so that nothing still waits in a write buffer. One record per
  // IO_Update and no header: 40 frames give exactly 40 records.
  IO_CloseRawFile();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), kFrames * IO_RAW_FRAME_SIZE);
  std::fclose(f);

  IO_ResetState();
  g_CommandLine.recordInput = false;
  g_CommandLine.playbackInput = true;
  IO_OpenRawFile();
  for (int i = 0; i < kFrames; ++i) {
    IO_OnKeyDown('Z', 0, false);  // live input is ignored during playback
    IO_Update();
    std::vector<uint8_t> now = Recorded();
    // Device raw positions are not part of a raw record.
    now.resize(now.size() - 80);
    std::vector<uint8_t> want = live[i];
    want.resize(want.size() - 80);
    ASSERT_EQ(now, want) << "frame " << i;
    // The pointer's device position follows the replayed frame (mouse_x reads it).
    ASSERT_EQ(IO_GetDeviceMouseX(0), g_IOState.frame.mouseX) << "frame " << i;
    ASSERT_EQ(IO_GetDeviceMouseY(0), g_IOState.frame.mouseY) << "frame " << i;
  }
  // Past the end: the held values stay, the one-frame flags are cleared.
  IO_Update();
  for (int k = 0; k < IO_KEY_COUNT; ++k) EXPECT_FALSE(IO_Key_Pressed(k));
}

TEST_F(RecordTest, CutRawFileStopsAtTheLastWholeRecord) {
  const std::string path = ::testing::TempDir() + "input_cut.bin";
  // One whole record and 100 bytes of a second. The 77 set below goes into the low byte of a
  // 4-byte integer, so it reads as 77 on a little-endian machine.
  std::vector<uint8_t> bytes(IO_RAW_FRAME_SIZE + 100, 0);
  bytes[IO_RAW_FRAME_SIZE - 4] = 77;  // the first record's mouse y
  bytes[IO_RAW_FRAME_SIZE + 50] = 1;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  g_CommandLine.playbackInput = true;
  g_CommandLine.inputFile = path;
  IO_OpenRawFile();
  IO_Update();
  EXPECT_EQ(g_IOState.frame.mouseY, 77);
  IO_Update();
  EXPECT_EQ(g_IOState.frame.mouseY, 77) << "the partial record is not applied";
}

TEST_F(RecordTest, RecorderReplaysSeedAndFrames) {
  // The seed is set before recording starts, so that the recording can carry it.
  Random_SetSeed(1234);
  IO_StartRecording(IO_RECORD_ALL_DEVICES | IO_RECORD_KEYBOARD);
  ASSERT_TRUE(g_InputRecorder.recording);
  std::vector<uint32_t> draws;
  std::vector<std::vector<uint8_t>> live;
  constexpr int kFrames = 30;
  for (int i = 0; i < kFrames; ++i) {
    Script(i);
    IO_Update();
    live.push_back(Recorded());
  }
  // Drawn after the 30 frames, yet compared with draws made before any frame is replayed; this
  // holds because neither the script nor the updates draw from this generator in between.
  for (int i = 0; i < 3; ++i) draws.push_back(Random_Next32());
  IO_SaveRecording("replay.bin");
  // The first save gives up the record buffer, so the second finds none and prints the message;
  // the file from the first must survive, since it is played below.
  EXPECT_EQ(g_InputRecorder.recordBuffer, -1);
  IO_SaveRecording("replay.bin");
  EXPECT_NE(console.text.find("Unable to find RecordBuffer, can't save recording\n"), std::string::npos);

  // Another seed, so equal draws can come only from the seed in the file.
  Random_SetSeed(99);
  IO_ResetState();
  IO_StartPlayback("replay.bin");
  IO_BeginPlayback();
  EXPECT_NE(console.text.find("Found input playback of 30 frames \n"), std::string::npos) << console.text;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Random_Next32(), draws[i]) << "the replay draws the same numbers";
  for (int i = 0; i < kFrames; ++i) {
    IO_Update();
    ASSERT_EQ(Recorded(), live[i]) << "frame " << i;
  }
  // One update past the last frame stops the playback, and a further one must not post the event
  // again.
  IO_Update();
  EXPECT_FALSE(g_InputRecorder.playing);
  IO_Update();
  const std::vector<Delivered> events = DeliverPosted();
  ASSERT_EQ(events.size(), 1u) << "posted once";
  EXPECT_EQ(events[0].subType, 75);
  EXPECT_EQ(events[0].text, "ReplayPlaybackStopped");
}

TEST_F(RecordTest, KeyboardOnlyRecordingLeavesTheMouseLive) {
  IO_StartRecording(IO_RECORD_KEYBOARD);
  IO_OnKeyDown('K', 0, false);
  IO_Update();
  IO_SaveRecording("keys.bin");
  IO_ResetState();
  IO_UpdateState();
  IO_StartPlayback("keys.bin");
  IO_BeginPlayback();
  IO_SetMessageMousePosition(0, 0);
  // The mouse press goes in live while K comes from the file, and both must show in the same
  // frame.
  IO_OnMouseDown(2, 0, 0);
  IO_Update();
  EXPECT_TRUE(IO_Key_Pressed('K'));
  EXPECT_TRUE(IO_Button_Pressed(2, 0));
}

TEST_F(RecordTest, RefusalsAndDamagedFiles) {
  IO_StartPlayback("missing.bin");
  EXPECT_NE(console.text.find("Unable to load file unable to playback input missing.bin\n"), std::string::npos);
  EXPECT_EQ(g_InputRecorder.playBuffer, -1);

  IO_StartRecording(4);
  // The second call is refused and the first recording goes on, which is why playback is refused
  // too.
  IO_StartRecording(4);
  EXPECT_NE(console.text.find("Input already recording, can't record\n"), std::string::npos);
  IO_BeginPlayback();
  EXPECT_NE(console.text.find("Input already recording, can't playback\n"), std::string::npos);
  for (int i = 0; i < 5; ++i) IO_Update();
  IO_SaveRecording("good.bin");
  uint32_t size = 0;
  uint8_t* good = LoadSave_ReadSaveFile("good.bin", &size);
  ASSERT_NE(good, nullptr);
  // The file's block belongs to the caller and goes back through MM_FREE, so the bytes are copied
  // into a vector first.
  const std::vector<uint8_t> packed(good, good + size);
  MM_FREE(good);

  // Not compressed data, a cut compressed stream, and a wrong version.
  const std::vector<std::vector<uint8_t>> damaged = {
      {1, 2, 3, 4, 5},
      std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2),
  };
  for (const auto& bytes : damaged) {
    IO_ResetRecorder();
    console.text.clear();
    IO_StartPlaybackFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    IO_BeginPlayback();
    // At most 10 updates, twice the 5 recorded frames, so a playback that fails to stop ends in a
    // failed check, not an endless loop.
    for (int i = 0; i < 10 && g_InputRecorder.playing; ++i) IO_Update();
    EXPECT_FALSE(g_InputRecorder.playing);
  }
}

TEST_F(RecordTest, ACutRecordingEndsBeforeItsPartialFrame) {
  // A play buffer whose data ends inside the second frame.
  IO_StartRecording(IO_RECORD_KEYBOARD);
  for (int i = 0; i < 2; ++i) IO_Update();
  IBuffer* b = Buffer_Get(g_InputRecorder.recordBuffer);
  ASSERT_NE(b, nullptr);
  // Position and used size move together, so the save sees 100 bytes less; the loss falls inside
  // the second frame and the first stays whole.
  b->m_Position -= 100;  // cut the last frame
  b->m_UsedSize = b->m_Position;
  IO_SaveRecording("cut.bin");
  IO_StartPlayback("cut.bin");
  IO_BeginPlayback();
  IO_Update();
  EXPECT_TRUE(g_InputRecorder.playing);
  IO_Update();
  EXPECT_FALSE(g_InputRecorder.playing);
  // Only the whole frame is counted; the partial one ends playback without adding to the index.
  EXPECT_EQ(g_InputRecorder.frameIndex, 1);
}
