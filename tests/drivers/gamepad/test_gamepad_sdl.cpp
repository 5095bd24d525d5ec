// The SDL back end of the gamepad layer with SDL's virtual joysticks: devices
// appear and vanish, raw and standard-layout readings, the built-in mappings.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/gamepad/gamepad.h"

namespace {

// Installs the SDL back end before each test and replaces it with the null one afterwards, so b
// must not be used once TearDown has run.
struct SdlGamepadTest : ::testing::Test {
  gpad::Backend* b = nullptr;
  void SetUp() override {
    b = &gpad::Set(gpad::MakeSdlBackend());
    ASSERT_TRUE(b->Init()) << SDL_GetError();
  }
  void TearDown() override { gpad::Set(gpad::MakeNullBackend()); }
  // The result points into list, so it is good only until the list is next filled; null means that
  // no device has that id.
  const gpad::DeviceInfo* Find(const std::vector<gpad::DeviceInfo>& list, int32_t id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const gpad::DeviceInfo& d) { return d.id == id; });
    return it == list.end() ? nullptr : &*it;
  }
};

}  // namespace

TEST_F(SdlGamepadTest, BuiltinMappingsAreSdlLines) {
  const std::string text = b->BuiltinMappings();
  ASSERT_FALSE(text.empty());
  // Every line: GUID, name, then fields.
  size_t lines = 0, start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // Two commas are the least that separate a GUID, a name and what follows, so a blank line
    // fails here too.
    ASSERT_GE(std::count(line.begin(), line.end(), ','), 2) << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_GT(lines, 10u);
}

TEST_F(SdlGamepadTest, VirtualDevicesAppearReadAndVanish) {
  const int padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
  // Three axes, five buttons and two hats: the counts all differ, so a mix-up between them would
  // show in the checks below.
  const int stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 5, 2);
  ASSERT_GE(padIndex, 0) << SDL_GetError();
  ASSERT_GE(stickIndex, 0) << SDL_GetError();
  // A device index can shift when devices come or go, while the instance id stays with its device;
  // the back end is therefore asked by id.
  const int32_t padId = SDL_JoystickGetDeviceInstanceID(padIndex);
  const int32_t stickId = SDL_JoystickGetDeviceInstanceID(stickIndex);

  std::vector<gpad::DeviceInfo> list;
  b->Devices(&list);
  const gpad::DeviceInfo* pad = Find(list, padId);
  const gpad::DeviceInfo* stick = Find(list, stickId);
  ASSERT_NE(pad, nullptr);
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE(pad->controller);
  EXPECT_FALSE(stick->controller);
  EXPECT_EQ(stick->buttons, 5);
  EXPECT_EQ(stick->axes, 3);
  EXPECT_EQ(stick->hats, 2);

  // SDL finds a joystick by instance id only while it is open. The test opens none itself, so
  // these lookups depend on the back end having done so by the time Devices returns.
  SDL_Joystick* jp = SDL_JoystickFromInstanceID(padId);
  SDL_Joystick* js = SDL_JoystickFromInstanceID(stickId);
  ASSERT_NE(jp, nullptr);
  ASSERT_NE(js, nullptr);
  SDL_JoystickSetVirtualButton(jp, SDL_CONTROLLER_BUTTON_Y, 1);
  SDL_JoystickSetVirtualAxis(jp, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(jp, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(js, 4, 1);
  SDL_JoystickSetVirtualAxis(js, 2, -32768);
  SDL_JoystickSetVirtualHat(js, 1, SDL_HAT_LEFTDOWN);
  // The virtual values set above reach the joystick state only with an update, so this has to come
  // before the reads.
  SDL_JoystickUpdate();

  float buttons[gpad::kControllerButtons], axes[gpad::kControllerAxes];
  ASSERT_TRUE(b->ReadController(padId, buttons, axes));
  // The standard layout has its own button order: SDL numbers Y as 3, yet it is read at 15.
  EXPECT_EQ(buttons[15], 1.0f) << "Y is the last of the standard buttons";
  EXPECT_EQ(buttons[12], 0.0f);
  // SDL reports the trigger as an axis, but here it is read among the buttons: 32767 becomes about
  // 1.
  EXPECT_NEAR(buttons[11], 1.0f, 1e-4) << "the right trigger";
  // SDL's vertical axis is negative upwards, so the -32768 set above comes back with its sign
  // turned, as about +1.
  EXPECT_NEAR(axes[1], 1.0f, 1e-4) << "up is positive in the standard layout";
  EXPECT_FALSE(b->ReadController(stickId, buttons, axes)) << "a plain joystick has no standard layout";

  gpad::RawState raw;
  ASSERT_TRUE(b->ReadRaw(stickId, &raw));
  EXPECT_EQ(raw.buttons, (std::vector<float>{0, 0, 0, 0, 1}));
  // Raw readings keep SDL's sign: -32768 stays -1, unlike the vertical axis in the standard
  // layout.
  EXPECT_NEAR(raw.axes[2], -1.0f, 1e-6);
  // A diagonal is two direction bits set together in one hat value.
  EXPECT_EQ(raw.hats[1], gpad::kHatLeft | gpad::kHatDown);
  b->Rumble(padId, 2.0f, -1.0f);  // clamped; a virtual pad has no motors

  // Detaching takes the device index, not the instance id.
  SDL_JoystickDetachVirtual(stickIndex);
  // Filling the list again leaves pad and stick dangling; from here on only the ids are used.
  b->Devices(&list);
  EXPECT_EQ(Find(list, stickId), nullptr);
  EXPECT_FALSE(b->ReadRaw(stickId, &raw));
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
  b->Devices(&list);
  EXPECT_EQ(Find(list, padId), nullptr);
}

// An Xbox 360 pad is marked for the first four slots with its kind; a game
// controller of another make is not.
TEST_F(SdlGamepadTest, XboxPadsAreMarkedWithTheirKind) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = 0x045E;
  desc.product_id = 0x028E;
  const int xbox = SDL_JoystickAttachVirtualEx(&desc);
  // The same description is used again with only the ids changed, so a difference in xinput
  // between the two devices comes from the vendor and product, not from the type or the counts.
  desc.vendor_id = 0x054C;
  desc.product_id = 0x09CC;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  const int other = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(xbox, 0) << SDL_GetError();
  ASSERT_GE(other, 0) << SDL_GetError();
  const int32_t xboxId = SDL_JoystickGetDeviceInstanceID(xbox), otherId = SDL_JoystickGetDeviceInstanceID(other);
  std::vector<gpad::DeviceInfo> list;
  b->Devices(&list);
  const gpad::DeviceInfo* x = Find(list, xboxId);
  const gpad::DeviceInfo* o = Find(list, otherId);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(x->controller);
  EXPECT_TRUE(x->xinput);
  EXPECT_EQ(x->subtype, gpad::kSubtypeGamepad);
  EXPECT_FALSE(o->xinput);

  // The pad's axes: ((v + 32768) / 65535 - 0.5) * 2, so at rest a hair above 0.
  float buttons[gpad::kControllerButtons], axes[gpad::kControllerAxes];
  SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(xboxId), SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickUpdate();
  ASSERT_TRUE(b->ReadController(xboxId, buttons, axes));
  // For a reading of 0 this is (0.5000076 - 0.5) * 2, about 0.0000153. The comparison allows only
  // a few units in the last place, so a plain 0 would fail.
  EXPECT_FLOAT_EQ(axes[0], static_cast<float>((32768.0 / 65535.0 - 0.5) * 2.0));
  gpad::RawState raw;
  SDL_JoystickDetachVirtual(other);
  b->Devices(&list);
  EXPECT_FALSE(b->ReadRaw(otherId, &raw));
  // After a failed read the back end can still say why for that id, here that the device is gone.
  EXPECT_EQ(b->ReadFailure(otherId), gpad::kReadUnplugged);
  // Going from the last index down, a removal shifts only indices already visited, so no device is
  // skipped.
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

TEST(NullGamepad, HasNoDevices) {
  auto b = gpad::MakeNullBackend();
  EXPECT_TRUE(b->Init());
  // The list starts with one default entry, so finding it empty afterwards shows that Devices
  // clears what it is given rather than just adding nothing.
  std::vector<gpad::DeviceInfo> list{{}};
  b->Devices(&list);
  EXPECT_TRUE(list.empty());
  gpad::RawState raw;
  EXPECT_FALSE(b->ReadRaw(0, &raw));
  EXPECT_EQ(b->BuiltinMappings(), "");
}
