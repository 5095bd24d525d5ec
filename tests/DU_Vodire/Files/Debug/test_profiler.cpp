// The profiler: the marker tree, the report file and the debugger status block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Profiler.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ProfilerTest : ::testing::Test {
  // One file per process and test: ctest runs these tests side by side.
  std::string path = ::testing::TempDir() + "/profile_report_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  void TearDown() override {
    Profiler::Free();
    std::remove(path.c_str());
  }
  // One profiled frame: a step with the phase under two parents.
  void Frame() {
    Profiler::StartFrame();
    ASSERT_TRUE(g_ProfilerActive);
    Profiler::BeginStep();
    Profiler::Push(kProfilePhase, kPhaseHandleStep);
    Profiler::Push(kProfilePhase, kPhaseUpdateActiveLists);
    Profiler::Pop();
    Profiler::Pop();
    Profiler::Push(kProfilePhase, kPhaseHandleAlarm);
    Profiler::Push(kProfilePhase, kPhaseUpdateActiveLists);
    Profiler::Pop();
    Profiler::Pop();
    Profiler::EndStep();
    Profiler::EndFrame();
  }
};

TEST_F(ProfilerTest, IdleWithoutDumpRecordsNothing) {
  Profiler::Init(nullptr, 0);
  for (int i = 0; i < 3; ++i) {
    Profiler::StartFrame();
    EXPECT_FALSE(g_ProfilerActive);
    Profiler::EndFrame();
  }
  EXPECT_EQ(Profiler::FrameCount(), 0u);
  EXPECT_EQ(Profiler::Nodes().size(), 1u);
  Profiler::FinalDump();
  EXPECT_FALSE(std::ifstream(path).good());
}

// Where the report goes and the game it names come from start-up: a bare file
// name lands in the save folder, a path stays as given.
TEST_F(ProfilerTest, ABareReportNameGoesIntoTheSaveFolderAndTheReportNamesTheGame) {
  const std::string folder = ::testing::TempDir() + "/";
  const std::string bare = "profile_bare_" + std::to_string(::getpid()) + ".txt";
  struct Case {
    std::string dump;
    const char* saveFolder;
    std::string expected;
  };
  const Case cases[] = {
      {bare, folder.c_str(), folder + bare},
      {path, folder.c_str(), path},
      {path, nullptr, path},
  };
  for (const Case& c : cases) {
    Profiler::Init(c.dump.c_str(), 0, c.saveFolder, "/games/spin.win");
    EXPECT_EQ(Profiler::DumpPath(), c.expected) << c.dump;
    Frame();
    ASSERT_TRUE(Profiler::DumpToFile()) << c.dump;
    EXPECT_EQ(ReadFile(c.expected).rfind("/games/spin.win (Linux)\n", 0), 0u) << ReadFile(c.expected);
    std::remove(c.expected.c_str());
    Profiler::Free();
  }
}

TEST_F(ProfilerTest, TreeHasOneNodePerPathAndPausingStopsAtOnce) {
  Profiler::Init(path.c_str(), 0);
  Frame();
  Frame();
  EXPECT_EQ(Profiler::FrameCount(), 2u);
  // root, DoAStep, HandleStep, its UpdateActiveLists, HandleAlarm, its UpdateActiveLists
  const auto& nodes = Profiler::Nodes();
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[1].key, Profiler_Key(kProfilePhase, kPhaseDoAStep));
  EXPECT_EQ(nodes[1].calls, 2u);
  EXPECT_EQ(nodes[3].key, nodes[5].key);
  EXPECT_EQ(nodes[2].firstChild, 3);
  EXPECT_EQ(nodes[2].nextSibling, 4);
  Profiler::SetPaused(true);
  EXPECT_FALSE(g_ProfilerActive);
  Profiler::StartFrame();
  EXPECT_FALSE(g_ProfilerActive);
  Profiler::EndFrame();
  EXPECT_EQ(Profiler::FrameCount(), 2u);
  // A pop with nothing pushed changes nothing.
  Profiler::SetPaused(false);
  Profiler::StartFrame();
  Profiler::Pop();
  Profiler::EndFrame();
  EXPECT_EQ(Profiler::FrameCount(), 3u);
}

TEST_F(ProfilerTest, ReportHasHeaderColumnsAndSummedPhaseLines) {
  Profiler::Init(path.c_str(), 0);
  Frame();
  Frame();
  ASSERT_TRUE(Profiler::DumpToFile());
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("(Linux)\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Frame Count:                   2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Average frame time(ms):"), std::string::npos);
  EXPECT_NE(text.find("Average step time(ms):"), std::string::npos);
  EXPECT_NE(text.find("CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"),
            std::string::npos)
      << text;
  // The phase under two parents is one line with the summed calls: 4 calls in 2 frames.
  const size_t at = text.find("[UpdateActiveLists]");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("[UpdateActiveLists]", at + 1), std::string::npos);
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_EQ(line.substr(line.size() - 5), "2.000") << line;
  EXPECT_NE(text.find("[DoAStep]"), std::string::npos);
}

TEST_F(ProfilerTest, ReportBeforeAnyFrameAndUnknownNames) {
  Profiler::Init(path.c_str(), 0);
  Profiler::StartFrame();
  Profiler::Push(kProfileBuiltin, 0x0FFFFFF);  // no such built-in
  Profiler::Push(9, 1);                        // no such category
  Profiler::Pop();
  Profiler::Pop();
  // The report of a run without a counted frame divides by nothing.
  ASSERT_TRUE(Profiler::DumpToFile());
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("Average frame time(ms):        0.00"), std::string::npos) << text;
  EXPECT_NE(text.find("<?>"), std::string::npos);
  Profiler::EndFrame();
}

TEST_F(ProfilerTest, UnwritableReportIsLoggedAndProfilingGoesOn) {
  Profiler::Init("/nonexistent-folder/x/report.txt", 0);
  Frame();
  EXPECT_FALSE(Profiler::DumpToFile());
  Frame();
  EXPECT_EQ(Profiler::FrameCount(), 2u);
}

TEST_F(ProfilerTest, StatusBlockInsideFrameOrBeforeFramesIsZeroAndResetsNothing) {
  Profiler::Init(path.c_str(), 0);
  DebugWriter w;
  Profiler::WriteToBuffer(w);
  ASSERT_EQ(w.Bytes().size(), 4u);
  EXPECT_EQ(w.Bytes(), std::vector<uint8_t>(4, 0));
  Frame();
  Profiler::StartFrame();
  w.Clear();
  Profiler::WriteToBuffer(w);
  EXPECT_EQ(w.Bytes().size(), 4u);
  Profiler::EndFrame();
  EXPECT_EQ(Profiler::FrameCount(), 2u);

  w.Clear();
  Profiler::WriteToBuffer(w);
  DebugReader r(w.Bytes().data(), w.Bytes().size());
  EXPECT_EQ(r.S32(), 2);
  r.U32(), r.U32(), r.U32();  // the three times
  const int32_t count = r.S32();
  EXPECT_EQ(count, 6);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t id = r.U32();
    if (i == 1) { EXPECT_EQ(id, 6u * 100000u + kPhaseDoAStep); }
    r.U32(), r.U32(), r.S32(), r.S32();
  }
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Left(), 0u);
  // Reset: the tree holds only the root, and a frame later the block carries
  // node count 1 and no node records.
  EXPECT_EQ(Profiler::FrameCount(), 0u);
  Profiler::StartFrame();
  Profiler::EndFrame();
  w.Clear();
  Profiler::WriteToBuffer(w);
  DebugReader r2(w.Bytes().data(), w.Bytes().size());
  EXPECT_EQ(r2.S32(), 1);
  r2.U32(), r2.U32(), r2.U32();
  EXPECT_EQ(r2.S32(), 1);
  EXPECT_EQ(r2.U32(), 0u);
  EXPECT_EQ(r2.Left(), 0u);
}

TEST_F(ProfilerTest, EnablingAProfilerThatWasNeverMadeStartsNoFrames) {
  Profiler::SetEnabled(true);
  Profiler::StartFrame();
  EXPECT_FALSE(g_ProfilerActive);
  Profiler::EndFrame();
}

}  // namespace
