// The legacy joystick reader: the first two devices of the gamepad layer read raw
// into the step's joystick record.
#include <gtest/gtest.h>

#include <memory>

#include "DU_Vodire/Files/IO/IO_InputLegacyJoystick.h"
#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "drivers/gamepad/gamepad.h"

namespace {

// Two devices: a plain stick pushed left and up with buttons 0 and 2 held, and a
// second one at rest; a third attached device is never read.
class TwoSticks : public gpad::Backend {
 public:
  const char* Name() const override { return "two sticks"; }
  bool Init() override { return true; }
  void Shutdown() override {}
  bool Running() const override { return true; }
  bool ControllersSupported() const override { return false; }
  std::string BuiltinMappings() override { return {}; }
  void Devices(std::vector<gpad::DeviceInfo>* out) override {
    out->clear();
    for (int32_t id : {7, 9, 11}) {
      gpad::DeviceInfo d;
      d.id = id;
      out->push_back(d);
    }
  }
  bool ReadRaw(int32_t id, gpad::RawState* s) override {
    if (id == 7) {
      s->axes = {-1.0f, -0.5f, 0.25f};
      s->buttons = {1, 0, 1, 0};
      s->hats = {};
      return true;
    }
    if (id == 9) {
      s->axes = {0.0f, 1.0f};
      s->buttons = {};
      return true;
    }
    ++readsOfThird;
    return false;
  }
  bool ReadController(int32_t, float*, float*) override { return false; }
  void Rumble(int32_t, float, float) override {}
  int readsOfThird = 0;
};

TEST(LegacyJoystick, FirstTwoDevicesReadRawIntoTheStepRecord) {
  auto* sticks = new TwoSticks;
  gpad::Set(std::unique_ptr<gpad::Backend>(sticks));
  struct Case {
    int32_t index;
    bool present;
    int32_t x, y;
    uint32_t buttons;
  } cases[] = {
      {0, true, 0, 16384, 0b101u},
      {1, true, 32768, 65535, 0u},
      {2, false, 0, 0, 0u},   // only joysticks 0 and 1 exist for the phase
      {-1, false, 0, 0, 0u},
  };
  for (const Case& c : cases) {
    LegacyJoystickState st;
    ASSERT_EQ(IO_ReadLegacyJoystick(c.index, &st), c.present) << c.index;
    if (!c.present) continue;
    EXPECT_EQ(st.x, c.x) << c.index;
    EXPECT_EQ(st.y, c.y) << c.index;
    EXPECT_EQ(st.buttons, c.buttons) << c.index;
  }
  EXPECT_EQ(sticks->readsOfThird, 0);

  IO_InstallLegacyJoystick();
  EXPECT_EQ(g_LegacyJoystickRead, &IO_ReadLegacyJoystick);
  g_LegacyJoystickRead = nullptr;
  gpad::Set(gpad::MakeNullBackend());
}

}  // namespace
