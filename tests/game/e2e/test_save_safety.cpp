// The save file when things go wrong: the game killed outright (SIGKILL) at
// random moments while it saves, again and again, then started again; and
// files a player may bring from elsewhere (an older layout, an editor's line
// endings and byte-order mark, a file cut off, rubbish, a folder in its place).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include "tests/game/e2e/E2eFixture.h"

namespace e2e_test {
namespace {

constexpr size_t kSaveKeys = 414;

// "section/key" -> value text of an ini file.
std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      out[section + "/" + line.substr(0, eq)] = value;
    }
  }
  return out;
}

double Number(const std::map<std::string, std::string>& keys, const std::string& key) {
  auto it = keys.find(key);
  return it == keys.end() ? std::nan("") : std::strtod(it->second.c_str(), nullptr);
}

// The kill test's child (the same test in a new process, told so by its
// environment): the game started on the save area it is given, then saving for
// ever, each save one run further on. Its readiness is one byte on the
// descriptor it is given.
[[noreturn]] void SaveForEver(const char* area, int ready) {
  GameHarness h;
  HarnessOptions o;
  o.saveDir = area;
  o.audio = false;
  if (!h.Start(o)) {
    std::fprintf(stderr, "%s\n", h.Error().c_str());
    ::_exit(3);
  }
  const char byte = 'R';
  (void)!::write(ready, &byte, 1);
  for (;;) {
    const double n = h.GlobalReal("RunNumber") + 1;
    // Three keys far apart in the file carry the same count: a file mixing
    // two saves shows it.
    h.SetGlobal("RunNumber", n);
    h.SetGlobal("GroundCoinsCollected", n);
    h.SetGlobal("MetaLevel", n);
    h.Call("save_game");
  }
}

TEST(SaveUnderKills, TheFileIsAlwaysTheOldOrTheNewOneWhole) {
  if (const char* childArea = std::getenv("SPD_E2E_SAVE_AREA"))
    SaveForEver(childArea, std::atoi(std::getenv("SPD_E2E_READY_FD")));
  const std::string area = Scratch("kills");
  std::mt19937 rng(46);
  double last = 0;
  int killedSaving = 0;
  const int kills = 40;
  for (int k = 0; k < kills; ++k) {
    int pipes[2];
    ASSERT_EQ(::pipe2(pipes, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("SPD_E2E_SAVE_AREA", area.c_str(), 1);
      ::setenv("SPD_E2E_READY_FD", std::to_string(pipes[1]).c_str(), 1);
      ::fcntl(pipes[1], F_SETFD, 0);  // the write end lives on in the new program
      ::execl("/proc/self/exe", "test_game_e2e", "--gtest_filter=SaveUnderKills.TheFileIsAlwaysTheOldOrTheNewOneWhole",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipes[1]);
    // Every fourth kill comes at a random moment of the start-up (which saves
    // too); the others while the loop saves.
    pollfd p{pipes[0], POLLIN, 0};
    const bool duringStart = k % 4 == 3;
    if (!duringStart) {
      ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the child never got ready";
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, duringStart ? 400000 : 120000)(rng));
    char byte = 0;
    const bool wasSaving = ::poll(&p, 1, 0) == 1 && ::read(pipes[0], &byte, 1) == 1;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipes[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself (status " << status << ")";
    killedSaving += wasSaving;

    const std::string path = SavePath(area);
    if (path.empty()) {
      ASSERT_EQ(last, 0) << "kill " << k << ": the save file is gone";
      continue;
    }
    const auto keys = Keys(ReadText(path));
    ASSERT_EQ(keys.size(), kSaveKeys) << "kill " << k << ": the save file is not whole";
    const double run = Number(keys, "Run Number/global.RunNumber");
    EXPECT_EQ(Number(keys, "Meta/global.GroundCoinsCollected"), run) << "kill " << k << ": two saves mixed";
    EXPECT_GE(run, last) << "kill " << k << ": the file went back to an older save";
    last = run;
  }
  EXPECT_GE(killedSaving, kills / 2);
  EXPECT_GT(last, kills) << "the children saved too little to test anything";
  // What a kill in the middle of a write leaves is the writer's own temporary
  // file, never the save file; once they are old, the next save clears them.
  auto leftovers = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(area))
      if (e.path().filename().string().rfind(".Spind.save.tmp", 0) == 0) out.push_back(e.path());
    return out;
  };
  std::printf("%d kills (%d while saving), the last file at run %g, %zu temporary files left\n", kills, killedSaving,
              last, leftovers().size());
  for (const fs::path& p : leftovers()) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));

  // Started again, the game reads the last whole save and goes on from it.
  GameHarness h;
  HarnessOptions o;
  o.saveDir = area;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Step(5);
  EXPECT_EQ(h.GlobalReal("RunNumber"), last);
  EXPECT_EQ(h.GlobalReal("GroundCoinsCollected"), last);
  h.Call("save_game");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  h.Stop();
  fs::remove_all(area);
}

}  // namespace
}  // namespace e2e_test

namespace e2e_test {
namespace {

// A save file from elsewhere: the text, the values the game must take from it,
// and those it must keep at their defaults.
struct Brought {
  const char* name;
  std::string text;
  std::vector<std::pair<const char*, double>> read;  // global (an element as "Name[i]") -> value
};

std::vector<Brought> BroughtFiles() {
  std::string rubbish;
  std::mt19937 rng(7);
  for (int i = 0; i < 6000; ++i) rubbish += static_cast<char>(rng() & 0xFF);
  std::string longLine = "[Run Number]\nglobal.RunNumber=4.000000\n[Settings]\nglobal.Language=" +
                         std::string(70000, '9') + "\nglobal.Volume_SFX=0.400000\n";
  return {
      {"an older layout: fewer keys, fewer switches, no achievements, keys it no longer knows",
       "[Version Number]\nglobal.VersionNumber=0.900000\n[Run Number]\nglobal.RunNumber=5.000000\n"
       "[Settings]\nglobal.Language=3.000000\nglobal.Volume_Music=0.400000\nglobal.OldSetting=4.000000\n"
       "[Meta]\nglobal.MetaLevel=3.000000\nglobal.Unlock[7]=1.000000\nglobal.Unlock[49]=1.000000\n"
       "[Stats]\nplayTime=1234.000000\n",
       {{"RunNumber", 5}, {"Language", 3}, {"Volume_Music", 0.4}, {"MetaLevel", 3}, {"Unlock[7]", 1},
        {"Unlock[49]", 1}, {"Unlock[8]", 0}, {"FirstBoot", 1}, {"MouseLock", 0}}},
      {"edited in a text editor: byte-order mark, CR LF line ends, comments, quotes",
       "\xEF\xBB\xBF; my save\r\n[Run Number]\r\nglobal.RunNumber=\"9.000000\"\r\n# another note\r\n"
       "[Settings]\r\nglobal.Language=2\r\nglobal.Screenshake=0\r\n",
       {{"RunNumber", 9}, {"Language", 2}, {"Screenshake", 0}}},
      {"cut off in the middle of a line",
       "[Run Number]\nglobal.RunNumber=7.000000\n[Settings]\nglobal.Language=4.000000\nglobal.Volu",
       {{"RunNumber", 7}, {"Language", 4}}},
      {"a key twice and a section twice (the first of each counts)",
       "[Run Number]\nglobal.RunNumber=3.000000\nglobal.RunNumber=8.000000\n[Settings]\nglobal.Language=1\n"
       "[Settings]\nglobal.Language=5\n",
       {{"RunNumber", 3}, {"Language", 1}}},
      {"a value far too long for a number", longLine, {{"RunNumber", 4}, {"Language", 0}, {"Volume_SFX", 0.4}}},
      {"empty", "", {{"RunNumber", 0}, {"Language", 0}, {"FirstBoot", 1}}},
      {"rubbish bytes", rubbish, {{"RunNumber", 0}, {"Language", 0}, {"FirstBoot", 1}}},
  };
}

double Read(GameHarness& h, const std::string& name) {
  const size_t b = name.find('[');
  if (b == std::string::npos) return h.GlobalReal(name);
  return h.GlobalReal(name.substr(0, b), std::atoi(name.c_str() + b + 1));
}

TEST(BroughtSaveFiles, LoadWhatTheyCanAndAreWrittenBackWhole) {
  // Where the save file lives: a first start writes one.
  const std::string area = Scratch("brought");
  std::string path;
  {
    GameHarness h;
    HarnessOptions o;
    o.saveDir = area;
    ASSERT_TRUE(h.Start(o)) << h.Error();
    h.Step(3);
    path = SavePath(area);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(Keys(ReadText(path)).size(), kSaveKeys);
  }
  const auto whole = Keys(ReadText(path));
  for (const Brought& b : BroughtFiles()) {
    SCOPED_TRACE(b.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b.text;
    GameHarness h;
    HarnessOptions o;
    o.saveDir = area;
    ASSERT_TRUE(h.Start(o)) << h.Error();
    ASSERT_EQ(h.Step(10), 10);
    for (const auto& [name, value] : b.read) EXPECT_NEAR(Read(h, name), value, 1e-9) << name;
    EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
    // The language page writes the file again: every key there, as numbers.
    h.Call("save_game");
    const auto keys = Keys(ReadText(path));
    for (const auto& [key, value] : whole) {
      ASSERT_TRUE(keys.count(key)) << key << " missing";
      EXPECT_TRUE(std::isfinite(std::strtod(keys.at(key).c_str(), nullptr))) << key << "=" << keys.at(key);
    }
    h.Stop();
  }
  fs::remove_all(area);
}

// A folder where the save file should be: the game starts with its defaults and
// plays on; the folder is left alone and its saves are reported, not fatal.
TEST(BroughtSaveFiles, AFolderInThePlaceOfTheFileIsLeftAloneAndTheGamePlaysOn) {
  const std::string area = Scratch("folder");
  std::string path;
  {
    GameHarness h;
    HarnessOptions o;
    o.saveDir = area;
    ASSERT_TRUE(h.Start(o)) << h.Error();
    h.Step(3);
    path = SavePath(area);
    ASSERT_FALSE(path.empty());
  }
  fs::remove(path);
  fs::create_directories(fs::path(path) / "inside");
  GameHarness h;
  HarnessOptions o;
  o.saveDir = area;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  EXPECT_EQ(h.Step(30), 30);
  h.Call("save_game");
  EXPECT_EQ(h.Step(5), 5);
  EXPECT_TRUE(h.ConsoleHas("failed to write ini file Spind.save"));
  EXPECT_EQ(h.GlobalReal("RunNumber"), 0);
  EXPECT_EQ(h.GlobalReal("FirstBoot"), 1);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
  h.Stop();
  fs::remove_all(area);
}

}  // namespace
}  // namespace e2e_test
