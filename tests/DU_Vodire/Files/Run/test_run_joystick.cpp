// The legacy joystick phase: axes past their thresholds and held buttons of the
// first two joysticks become mouse-type events, only when some object wants them,
// and never with "-nodirectinput".
#include <gtest/gtest.h>

#include <vector>

#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

std::vector<int32_t> g_Fired;
LegacyJoystickState g_Pads[2];
bool g_Present[2];
int g_Reads = 0;

class LegacyJoystick : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_Fired.clear();
    g_Pads[0] = g_Pads[1] = LegacyJoystickState();
    g_Present[0] = g_Present[1] = false;
    g_Reads = 0;
    m_savedRead = g_LegacyJoystickRead;
    m_savedFire = g_RunServices.ioDispatchJoystick;
    g_LegacyJoystickRead = [](int32_t index, LegacyJoystickState* out) {
      ++g_Reads;
      if (!g_Present[index]) return false;
      *out = g_Pads[index];
      return true;
    };
    g_RunServices.ioDispatchJoystick = [](int32_t subtype) { g_Fired.push_back(subtype); };
    g_CommandLine.noDirectInput = false;
    Joystick_Reset();
  }
  void TearDown() override {
    g_LegacyJoystickRead = m_savedRead;
    g_RunServices.ioDispatchJoystick = m_savedFire;
    g_CommandLine.noDirectInput = false;
    Joystick_Reset();
    World::TearDown();
  }
  // An object with a handler for mouse-type event `subtype`.
  void Wants(int32_t subtype) {
    On(Obj(0, "oPad"), kEventMouse, subtype, Trace("pad"));
    Prepare();
  }
  bool (*m_savedRead)(int32_t, LegacyJoystickState*) = nullptr;
  void (*m_savedFire)(int32_t) = nullptr;
};

TEST_F(LegacyJoystick, AxesAndButtonsOfBothJoysticks) {
  Wants(23);
  g_Present[0] = g_Present[1] = true;
  struct Case {
    int32_t pad;
    int32_t x, y;
    uint32_t buttons;
    std::vector<int32_t> fired;
  } cases[] = {
      {0, 32768, 32768, 0, {}},
      {0, 19999, 32768, 0, {16}},
      {0, 44001, 44001, 0, {17, 19}},
      {0, 20000, 44000, 0, {}},  // the thresholds themselves fire nothing
      {0, 32768, 0, 0, {18}},
      {0, 32768, 32768, 1u << 2, {23}},  // the third button only
      {0, 32768, 32768, 0x81, {21, 28}},
      {1, 0, 65535, 1u << 1, {31, 34, 37}},
  };
  for (const Case& c : cases) {
    g_Pads[0] = g_Pads[1] = LegacyJoystickState();
    g_Pads[c.pad] = {c.x, c.y, c.buttons};
    g_Fired.clear();
    HandleJoystick();
    EXPECT_EQ(g_Fired, c.fired) << c.pad << " " << c.x << "," << c.y << " " << c.buttons;
  }
}

TEST_F(LegacyJoystick, PresenceIsProbedOnceUntilADeviceChange) {
  Wants(16);
  g_Pads[0].x = 0;
  HandleJoystick();  // the probe finds no joystick
  g_Present[0] = true;
  HandleJoystick();
  EXPECT_TRUE(g_Fired.empty());
  Joystick_PollPresence();
  HandleJoystick();
  EXPECT_EQ(g_Fired, std::vector<int32_t>{16});
}

// A device change probes at once, and only for the mouse-type events the phase
// fires: their neighbours leave the joysticks alone.
TEST_F(LegacyJoystick, OnlyJoystickEventsMakeADeviceChangeProbe) {
  const struct {
    int32_t subtype;
    bool wanted;
  } cases[] = {{15, false}, {16, true}, {19, true},  {20, false}, {21, true},  {28, true},  {29, false},
               {30, false}, {31, true}, {34, true},  {35, false}, {36, true},  {43, true},  {44, false}};
  for (const auto& c : cases) {
    Joystick_Reset();
    Object_FreeAll();
    Wants(c.subtype);
    g_Reads = 0;
    Joystick_PollPresence();
    EXPECT_EQ(g_Reads, c.wanted ? 2 : 0) << c.subtype;
  }
}

TEST_F(LegacyJoystick, NothingWithoutHandlersOrWithNoDirectInput) {
  Obj(0, "oPlain");
  Prepare();
  g_Present[0] = true;
  g_Pads[0].x = 0;
  HandleJoystick();
  EXPECT_TRUE(g_Fired.empty());
  EXPECT_EQ(g_Reads, 0);  // not wanted: never probed

  Joystick_Reset();
  Object_FreeAll();
  Wants(16);
  g_CommandLine.noDirectInput = true;
  HandleJoystick();
  EXPECT_TRUE(g_Fired.empty());
  g_CommandLine.noDirectInput = false;
  HandleJoystick();
  EXPECT_EQ(g_Fired, std::vector<int32_t>{16});
}

}  // namespace
