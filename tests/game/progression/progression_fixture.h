// The progression tests' fixture: the real game under the test harness with a
// save area of the test's own (kept between two starts of one test), the store
// library's log, and helpers to read and hand-edit the save file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/common/test_files.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace progression_test {

namespace fs = std::filesystem;
using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

// A text value made from undefined (the harness's text constructor releases the
// storage it has not yet initialised).
inline Value S(const char* text) {
  Value v;
  RValue_SetStringCopy(&v.v, text);
  return v;
}
inline Value S(const std::string& text) { return S(text.c_str()); }

enum Room {
  rmBoot = 0,
  rmSplash1 = 1,
  rmMainMenu = 4,
  rmIntroCutscene = 5,
  rmMap = 6,
  rmModifiers = 11,
  rmLanguage = 14,
};

class ProgressionTest : public test_common::WorkFolderTest {
 protected:
  void SetUp() override {
    WorkFolderTest::SetUp();
    storeLog_ = (work_ / "store.log").string();
    setenv("SPD_STORE_LOG", storeLog_.c_str(), 1);
    fs::create_directories(SaveFolder());
  }
  void TearDown() override {
    if (h_.Started()) {
      if (!h_.ScriptErrors().empty()) ADD_FAILURE() << h_.ScriptErrors().front();
      h_.Stop();
    }
    unsetenv("SPD_STORE_LOG");
    WorkFolderTest::TearDown();
  }

  // Starts (or restarts) the game on the test's save area; the first start
  // shows the language choice, a later one the splash.
  void Boot(bool video = false) {
    h_.Stop();
    HarnessOptions o;
    o.saveDir = (work_ / "save").string();
    o.video = video;
    ASSERT_TRUE(h_.Start(o)) << h_.Error();
  }

  fs::path SaveFolder() const { return work_ / "save" / "Spindrel"; }
  fs::path SaveFile() const { return SaveFolder() / "Spind.save"; }
  void WriteSave(const std::string& text) { std::ofstream(SaveFile(), std::ios::binary) << text; }
  std::string ReadSave() const { return test_common::ReadFile(SaveFile().string()); }
  // The file's keys: "section/key" -> value text (without the writer's quotes).
  std::map<std::string, std::string> SaveKeys() const {
    std::map<std::string, std::string> out;
    std::istringstream in(ReadSave());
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
  std::string StoreLog() const { return fs::exists(storeLog_) ? test_common::ReadFile(storeLog_) : ""; }

  double G(const std::string& name, int32_t index = game_test::kNoIndex) { return h_.GlobalReal(name, index); }
  void Set(const std::string& name, const Value& v, int32_t index = game_test::kNoIndex) { h_.SetGlobal(name, v, index); }
  Value Member(const Value& s, const std::string& name) { return h_.Call("variable_struct_get", {s, S(name)}); }

  // Goes to a room and waits for its first frame to be drawn.
  void Enter(int room) {
    h_.Call("room_goto", {room});
    ASSERT_TRUE(h_.RunUntilRoom(room, 20)) << "room " << h_.Room();
  }
  // Runs an instance's user event (0 to 15) as the instance.
  void UserEvent(CInstance* instance, int n) { h_.Call("event_user", {n}, instance); }

  // Whether the menu button base (the menus' area) gives its buttons their set-up:
  // the modifier screen's buttons are its children. A button made off-screen
  // and removed before it is drawn tells.
  bool ButtonBaseReady() {
    CInstance* probe = h_.Create(h_.Object("objMODIFIER_Close"), -500, -500, 0);
    if (probe == nullptr) return false;
    const int id = GameHarness::Id(probe);
    const bool ready = h_.Call("variable_instance_exists", {id, S("circRad")}).Real() > 0.5;
    h_.Call("instance_destroy", {id});
    return ready;
  }

  GameHarness h_;
  std::string storeLog_;
};

}  // namespace progression_test
