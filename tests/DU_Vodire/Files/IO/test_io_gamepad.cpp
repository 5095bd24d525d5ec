// Gamepads: the mapping lines, the dead zone and threshold arithmetic, the
// mapped values, the slots with SDL virtual joysticks, and the built-ins' answers
// for bad pad numbers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_InputGamepad.h"
#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_GamepadPlatform.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/gamepad/gamepad.h"
#include "tests/DU_Vodire/Files/IO/input_test_events.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/GameDataWriter.h"

namespace {

struct GamepadTest : ::testing::Test {
  test_common::TextConsole console;
  tagIConsole* saved = nullptr;
  void SetUp() override {
    saved = g_MainConsole;
    g_MainConsole = &console;
    Gamepad_ClearDatabase();
    DeliverPosted();
  }
  void TearDown() override {
    Gamepad_PlatformShutdown();
    Gamepad_ClearDatabase();
    g_MainConsole = saved;
  }
};

const char* kLine =
    "03000000aaaa0000bbbb000000000000,Test Pad,a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,"
    "lefttrigger:a4,righttrigger:a5,back:b8,start:b9,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3~,";

}  // namespace

TEST_F(GamepadTest, MappingLinesParseIntoEntries) {
  auto m = Gamepad_AddMappingString(kLine);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->guid, "03000000aaaa0000bbbb000000000000");
  EXPECT_EQ(m->name, "Test Pad");
  EXPECT_EQ(m->platform, GAMEPAD_PLATFORM_RUNNING) << "no platform field: the running platform";
  EXPECT_EQ(m->entries[GPC_A].kind, GPS_BUTTON);
  EXPECT_EQ(m->entries[GPC_A].index, 1);
  EXPECT_EQ(m->entries[GPC_DPDOWN].kind, GPS_HAT);
  EXPECT_EQ(m->entries[GPC_DPDOWN].hatMask, 4);
  EXPECT_EQ(m->entries[GPC_RIGHTY].flags, GPF_INVERTED);
  EXPECT_EQ(m->entries[GPC_LEFTTRIGGER].kind, GPS_AXIS);
  EXPECT_EQ(m->entries[GPC_GUIDE].kind, GPS_NONE);
}

TEST_F(GamepadTest, PlatformFieldsAndLookups) {
  const std::string guid = "03000000aaaa0000bbbb000000000000";
  EXPECT_EQ(Gamepad_LoadMappingDatabase(
                "# comment\r\n"
                "03000000aaaa0000bbbb000000000000,Windows Pad,a:b0,platform:Windows,\r\n\r\n"
                "03000000aaaa0000bbbb000000000000,Mac Pad,a:b0,platform:Mac OS X,\n",
                200),
            2);
  EXPECT_EQ(Gamepad_FindMappingByGuidText(guid.c_str()), nullptr)
      << "lines of other platforms are kept but never found";
  // A platform word that names none of the four counts as the running platform.
  Gamepad_AddDatabaseLine("03000000aaaa0000bbbb000000000000,Odd Pad,a:b0,platform:Atari");
  const GamepadMapping* odd = Gamepad_FindMappingByGuidText(guid.c_str());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->name, "Odd Pad");
  EXPECT_EQ(Gamepad_MappingToString(*odd), guid + ",Odd Pad,platform:linux,a:b0,");
  Gamepad_AddDatabaseLine("03000000aaaa0000bbbb000000000000,Here,a:b0,platform:Linux");
  Gamepad_AddDatabaseLine("03000000aaaa0000bbbb000000000000,Newer,a:b1");
  const GamepadMapping* m = Gamepad_FindMappingByGuidText(guid.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Newer") << "the newest mapping wins";
  // The name checksum (bytes 2 and 3) and the version (bytes 12, 13) of a device's GUID do not matter.
  EXPECT_EQ(Gamepad_FindMappingByGuidText("0300abcdAAAA0000BBBB000000000000"), m);
  EXPECT_EQ(Gamepad_FindMappingByGuidText("03000000aaaa0000bbbb000001000000"), m);
  EXPECT_EQ(Gamepad_FindMappingByGuidText("03000000aaaa0000cccc000000000000"), nullptr);
}

TEST_F(GamepadTest, DamagedLinesAreRefusedWithTheirConsoleLines) {
  struct Case {
    const char* line;
    bool parses;
    const char* log;
  } cases[] = {
      {"0300,Name only", false, "Unable to parse mapping string - 0300,Name only\n"},
      {"", false, "Unable to parse mapping string - \n"},
      {"g,n,a:q7,b:b1", true, "Unable to parse gamepad mapping value - q7"},
      {"g,n,a:b99999999999999999999,b:h,x:a,y:h1.,leftx:+,guide:b-3", true, ""},
      {"g,n,a:b1,nocolon,b:b2", true, ""},
  };
  for (const auto& c : cases) {
    console.text.clear();
    const bool ok = Gamepad_AddDatabaseLine(c.line);
    EXPECT_EQ(ok, c.parses) << c.line;
    if (*c.log != '\0') { EXPECT_EQ(console.text, c.log) << c.line; }
  }
  auto m = Gamepad_AddMappingString("g,n,a:b1,nocolon,b:b2");
  EXPECT_EQ(m->entries[GPC_B].kind, GPS_NONE) << "a field without a colon ends the line";
  // Values with missing or huge numbers never index anything.
  auto bad = Gamepad_AddMappingString("g,n,a:b99999999999999999999,leftx:a,dpup:h,");
  const float axes[2] = {0.5f, 0.5f}, buttons[2] = {1, 1};
  const int32_t hats[1] = {15};
  for (int c : {GPC_A, GPC_LEFTX, GPC_DPUP})
    EXPECT_EQ(getMappedPadValueForMappingInput(bad.get(), c, axes, 2, buttons, 2, hats, 1), c == GPC_LEFTX ? -0.0f : 0.0f);
}

TEST_F(GamepadTest, TextFormDropsHalfAndInvertFlags) {
  auto m = Gamepad_AddMappingString("abc,Pad,+leftx:a0,dpup:h0.1,a:b3,righty:a3~");
  EXPECT_EQ(Gamepad_MappingToString(*m), "abc,Pad,platform:linux,a:b3,dpup:h0.1,+leftx:a0,righty:a3,");
}

TEST_F(GamepadTest, DeadZoneAndThreshold) {
  Gamepad pad(4, 2);
  pad.connected = true;
  pad.axisDeadZone = 0.2f;
  struct {
    float v;
    float want;
  } axes[] = {{0.1f, 0.0f}, {0.6f, 0.5f}, {-1.0f, -1.0f}, {-0.2f, -0.0f}};
  for (auto c : axes) {
    const float a[2] = {c.v, 0};
    const float b[4] = {};
    pad.Update(b, 4, a, 2);
    EXPECT_NEAR(pad.GetAxisValue(0), c.want, 1e-6) << c.v;
    EXPECT_NEAR(pad.GetAxisValue(0x8000), -c.want, 1e-6) << c.v;
  }
  // A trigger going from 0.4 to 0.6 is pressed in that poll and down from then on.
  const float a[2] = {};
  const float b1[4] = {0, 0, 0.4f, 0}, b2[4] = {0, 0, 0.6f, 0};
  pad.Update(b1, 4, a, 2);
  EXPECT_FALSE(pad.IsButtonDown(2));
  pad.Update(b2, 4, a, 2);
  EXPECT_TRUE(pad.IsButtonPressed(2));
  pad.Update(b2, 4, a, 2);
  EXPECT_FALSE(pad.IsButtonPressed(2));
  EXPECT_TRUE(pad.IsButtonDown(2));
  pad.buttonThreshold = 1.0f;
  EXPECT_FALSE(pad.IsButtonDown(2));
  // An axis read as a button: each half against the dead zone.
  const float stick[2] = {-0.7f, 0};
  pad.buttonThreshold = 0.5f;
  pad.Update(b2, 4, stick, 2);
  EXPECT_NEAR(pad.GetButtonValue(0x1000 | 0x2000), 0.7f, 1e-6);
  EXPECT_EQ(pad.GetButtonValue(0x1000), 0.0f);
  EXPECT_TRUE(pad.IsButtonPressed(0x3000));
  for (int bad : {-1, 4, 99, 0x1000 | 7})
    EXPECT_EQ(pad.GetButtonValue(bad), 0.0f) << bad;
  EXPECT_EQ(pad.GetAxisValue(5), 0.0f);
  EXPECT_EQ(pad.GetHatValue(0), 0);
}

TEST_F(GamepadTest, MappedValues) {
  auto halves = Gamepad_AddMappingString("g,n,+leftx:b0,-leftx:b1,lefty:a0,dpup:h0.1,righttrigger:a1");
  const float buttons[2] = {0, 1};
  const float axes[2] = {-0.5f, -1.0f};
  const int32_t hats[1] = {1 | 2};
  auto v = [&](int c) { return getMappedPadValueForMappingInput(halves.get(), c, axes, 2, buttons, 2, hats, 1); };
  EXPECT_EQ(v(GPC_LEFTX), 0.0f) << "the positive half comes first and decides even while released";
  EXPECT_NEAR(v(GPC_LEFTY), -0.5f, 1e-6) << "a whole axis reads its raw value";
  EXPECT_EQ(v(GPC_DPUP), 1.0f);
  EXPECT_EQ(v(GPC_RIGHTTRIGGER), 0.0f) << "a trigger on a whole axis: -1 is released";
  EXPECT_EQ(v(GPC_A), 0.0f);
}

TEST_F(GamepadTest, ControlCodesOfTheTwoKindsOfSlot) {
  EXPECT_EQ(Gamepad_ButtonState(0, 32769), 12);
  EXPECT_EQ(Gamepad_ButtonState(0, 32781), 0);
  EXPECT_EQ(Gamepad_ButtonState(0, 32799), -1);
  EXPECT_EQ(Gamepad_ButtonState(5, 32769), 0);
  EXPECT_EQ(Gamepad_ButtonState(5, 32810), 27);
  EXPECT_EQ(Gamepad_ButtonState(5, 7), 7);
  EXPECT_EQ(Gamepad_AxisValue(0, 32786), 0x8001);
  EXPECT_EQ(Gamepad_AxisValue(0, 32800), 0);
  EXPECT_EQ(Gamepad_AxisValue(4, 32788), 3);
}

// SDL virtual joysticks: an Xbox 360 pad takes slot 0, a plain joystick a pool
// slot with its mapping; unplugging posts "gamepad lost".
TEST_F(GamepadTest, VirtualJoysticksTakeSlotsAndPostConnectionEvents) {
  gpad::Set(gpad::MakeSdlBackend());
  ASSERT_TRUE(gpad::Get().Init()) << SDL_GetError();
  Gamepad_PlatformInit(true);
  ASSERT_EQ(Gamepad_Count(), 12);
  DeliverPosted();

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = 0x045E;
  desc.product_id = 0x028E;
  desc.name = "Virtual 360";
  const int pad = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(pad, 0) << SDL_GetError();
  const int stick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 1);
  ASSERT_GE(stick, 0) << SDL_GetError();
  SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(stick);
  const std::string guidText = Gamepad_GuidText(guid.data);
  Gamepad_AddDatabaseLine((guidText + ",Stick,a:b2,b:b3,leftx:a0,lefty:a1,dpup:h0.1,").c_str());
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();

  const std::vector<Delivered> found = DeliverPosted();
  ASSERT_EQ(found.size(), 2u);
  std::vector<int> slots;
  for (const auto& e : found) {
    EXPECT_EQ(e.subType, 75);
    EXPECT_EQ(e.text, "gamepad discovered");
    slots.push_back(static_cast<int>(e.padIndex));
  }
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int>{0, 4}));
  Gamepad* p0 = Gamepad_Get(0);
  Gamepad* p4 = Gamepad_Get(4);
  ASSERT_TRUE(p0->connected);
  ASSERT_TRUE(p4->connected);
  EXPECT_EQ(p0->description, "XInput STANDARD GAMEPAD");
  EXPECT_EQ(p4->description, "Stick");
  EXPECT_EQ(p4->GetGuidText(), guidText);

  // Values: the controller's stick up reads -1 through the inverted axis code; the
  // stick's raw button 2 is face button 1 of the mapped layout.
  SDL_Joystick* jp = SDL_JoystickOpen(pad);
  SDL_Joystick* js = SDL_JoystickOpen(stick);
  SDL_JoystickSetVirtualAxis(jp, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickSetVirtualButton(jp, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(js, 2, 1);
  SDL_JoystickSetVirtualAxis(js, 0, 32767);
  SDL_JoystickUpdate();
  Gamepad_PlatformUpdate();
  EXPECT_NEAR(p0->GetAxisValue(Gamepad_AxisValue(0, 32786)), -1.0f, 1e-4);
  EXPECT_TRUE(p0->IsButtonPressed(Gamepad_ButtonState(0, 32769)));
  EXPECT_TRUE(p4->IsButtonPressed(Gamepad_ButtonState(4, 32769)));
  EXPECT_NEAR(p4->GetAxisValue(Gamepad_AxisValue(4, 32785)), 1.0f, 1e-4);
  Gamepad_PlatformUpdate();
  EXPECT_FALSE(p4->IsButtonPressed(Gamepad_ButtonState(4, 32769))) << "pressed in exactly one poll";
  EXPECT_TRUE(p4->IsButtonDown(Gamepad_ButtonState(4, 32769)));

  // Unplugged: lost, values zeroed; the restart posts discovered for what is left.
  SDL_JoystickClose(js);
  SDL_JoystickDetachVirtual(stick);
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();
  const std::vector<Delivered> lost = DeliverPosted();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].padIndex, 4);
  EXPECT_EQ(lost[0].text, "gamepad lost");
  EXPECT_FALSE(p4->connected);
  EXPECT_EQ(p4->GetButtonCount(), 0);
  Gamepad_PostDiscoveredEvents();
  EXPECT_EQ(DeliverPosted().size(), 1u);
  SDL_JoystickClose(jp);
  SDL_JoystickDetachVirtual(pad);
}

namespace {

// The null back end with devices a test attaches; the window starts active and
// the game data's header is the default one (every feature bit set).
struct PadLayerTest : GamepadTest {
  gpad::NullBackend* nb = nullptr;
  void SetUp() override {
    GamepadTest::SetUp();
    auto b = std::make_unique<gpad::NullBackend>();
    nb = b.get();
    nb->supported = true;
    gpad::Set(std::move(b));
    SharedRunnerBlock_ResetToDefaults();
  }
  void TearDown() override {
    GamepadTest::TearDown();
    g_GameData.Clear();
    SharedRunnerBlock_ResetToDefaults();
    gpad::Set(gpad::MakeNullBackend());
  }
  gpad::NullBackend::Device& Attach(int32_t id, bool controller, bool xinput, int32_t subtype = 1,
                                    uint16_t vendor = 0x1234, uint16_t product = 0x5678) {
    gpad::DeviceInfo d;
    d.id = id;
    d.guid[0] = 3;
    d.guid[4] = vendor & 0xFF;
    d.guid[5] = vendor >> 8;
    d.guid[8] = product & 0xFF;
    d.guid[9] = product >> 8;
    d.guid[12] = static_cast<uint8_t>(id);  // the version: tells equal products apart
    d.name = "Device " + std::to_string(id);
    d.controller = controller;
    d.xinput = xinput;
    d.subtype = subtype;
    d.buttons = 6;
    d.axes = 2;
    d.hats = 1;
    return nb->Attach(d);
  }
  std::vector<int> ConnectedSlots() {
    std::vector<int> out;
    for (int i = 0; i < Gamepad_Count(); ++i)
      if (Gamepad_Get(i)->connected) out.push_back(i);
    return out;
  }
};

}  // namespace

// Only Xbox-protocol pads (said by the back end or known by their product ids)
// take slots 0 to 3; every other controller, a game controller included, takes a
// pool pad, described by its mapping's name or its own. Standard pads are
// described by their kind.
TEST_F(PadLayerTest, SlotRuleAndDescriptions) {
  Attach(1, true, true, gpad::kSubtypeWheel);
  Attach(2, true, false);                          // a game controller of another make
  Attach(3, true, false, 7, 0x045E, 0x02A1);       // the wireless receiver, by its ids
  Attach(4, false, false, 0, 0x1234, 0x9999);      // a plain joystick without a mapping
  Attach(5, true, true, 0);
  Attach(6, true, true, 99);
  Gamepad_AddDatabaseLine("03000000341200007856000002000000,Mapped Pad,a:b0,");
  Gamepad_PlatformInit(true);
  Gamepad_PlatformUpdate();
  EXPECT_EQ(ConnectedSlots(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const char* want[] = {"XInput WHEEL", "XInput GUITAR", "XInput device", "XInput device", "Mapped Pad", "Device 4"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Gamepad_Get(i)->description, want[i]) << i;
  EXPECT_EQ(Gamepad_Get(4)->GetGuidText(), std::string("03000000341200007856000002000000"));

  // A fifth Xbox pad has no slot; without the pool a controller of another make has none.
  Attach(7, true, true);
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();
  EXPECT_EQ(ConnectedSlots().size(), 6u);
  Gamepad_PlatformInit(false);
  Gamepad_PlatformUpdate();
  EXPECT_EQ(Gamepad_Count(), 4);
  EXPECT_EQ(ConnectedSlots(), (std::vector<int>{0, 1, 2, 3}));

  // The kinds' texts.
  const std::pair<int32_t, const char*> kinds[] = {
      {1, "XInput STANDARD GAMEPAD"}, {2, "XInput WHEEL"},     {3, "XInput ARCADE STICK"}, {4, "XInput FLIGHT STICK"},
      {5, "XInput DANCE PAD"},        {6, "XInput GUITAR"},    {11, "XInput GUITAR"},      {8, "XInput DRUM KIT"},
      {19, "XInput ARCADE PAD"},      {9, "XInput device"}};
  for (const auto& [subtype, text] : kinds) {
    nb->devices.clear();
    Attach(20, true, true, subtype);
    Gamepad_PlatformInit(true);
    EXPECT_EQ(Gamepad_Get(0)->description, text) << subtype;
  }
}

// Pads are read and vibrated only while the window is active; the first four
// slots also need the header's feature bit 2, and a standard pad that fails a
// poll stays lost until a device change finds it again.
TEST_F(PadLayerTest, PollingIsGatedOnTheWindowAndTheFeatureBit) {
  auto& pad = Attach(1, true, true);
  auto& stick = Attach(2, false, false);
  stick.raw.buttons = {1, 0, 0, 0, 0, 0};
  stick.raw.axes = {0.5f, 0};
  stick.raw.hats = {0};
  pad.axes[0] = 0.75f;
  Gamepad_PlatformInit(true);
  Gamepad* p0 = Gamepad_Get(0);
  Gamepad* p4 = Gamepad_Get(4);
  ASSERT_TRUE(p0->connected) << "found at start-up";
  EXPECT_FALSE(p4->connected) << "a pool pad connects at its first good poll";
  p0->vibrationLeft = 0.5f;
  p0->vibrationRight = 1.0f;
  Gamepad_PlatformUpdate();
  EXPECT_TRUE(p4->connected);
  EXPECT_NEAR(p0->GetAxisValue(0), 0.75f, 1e-6);
  EXPECT_NEAR(p4->GetAxisValue(0), 0.5f, 1e-6);
  EXPECT_EQ(pad.rumbles, 1);
  EXPECT_EQ(pad.rumbleRight, 1.0f);

  // In the background nothing is read or sent; values and motors keep their state.
  g_pSharedRunnerBlock->hasFocus = 0;
  pad.axes[0] = -1.0f;
  stick.raw.axes[0] = -1.0f;
  p0->vibrationLeft = 0.0f;
  const int padReads = pad.reads, stickReads = stick.reads;
  Gamepad_PlatformUpdate();
  EXPECT_EQ(pad.reads, padReads);
  EXPECT_EQ(stick.reads, stickReads);
  EXPECT_EQ(pad.rumbles, 1);
  EXPECT_NEAR(p0->GetAxisValue(0), 0.75f, 1e-6);
  EXPECT_NEAR(p4->GetAxisValue(0), 0.5f, 1e-6);
  g_pSharedRunnerBlock->hasFocus = 1;
  Gamepad_PlatformUpdate();
  EXPECT_EQ(pad.rumbles, 2) << "the vibration goes out in the next active frame";
  EXPECT_EQ(pad.rumbleLeft, 0.0f);
  EXPECT_NEAR(p0->GetAxisValue(0), -1.0f, 1e-6);

  // A failed poll of a standard pad: lost, and good polls do not bring it back.
  pad.failure = gpad::kReadFailed;
  Gamepad_PlatformUpdate();
  EXPECT_FALSE(p0->connected);
  EXPECT_EQ(p0->description, "");
  pad.failure = 0;
  Gamepad_PlatformUpdate();
  EXPECT_FALSE(p0->connected);
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();
  EXPECT_TRUE(p0->connected);
  EXPECT_EQ(p0->description, "XInput STANDARD GAMEPAD");

  // Data whose feature word lacks bit 2: the first four slots are not checked at
  // start-up nor polled; the pool is.
  zrpack::GameDataWriter w;
  w.Header().inputValue = ~int64_t{4};
  g_GameData.SetImage(w.Build());
  ASSERT_TRUE(GameData_PrePass());
  ASSERT_EQ(g_GameData.Header().inputValue & 4, 0);
  Gamepad_PlatformInit(true);
  Gamepad_PlatformUpdate();
  EXPECT_EQ(ConnectedSlots(), (std::vector<int>{4}));
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();
  EXPECT_TRUE(Gamepad_Get(0)->connected) << "a device change still checks the pads";
  const int reads = pad.reads;
  Gamepad_PlatformUpdate();
  EXPECT_EQ(pad.reads, reads) << "but they are not polled";
}

// A pool device that cannot be read is lost and says so with its read's code,
// every frame until a rescan finds it gone; a back end that cannot start leaves
// no slots unless the pool is switched off.
TEST_F(PadLayerTest, LostDevicesReportTheirCode) {
  auto& stick = Attach(2, false, false);
  Gamepad_PlatformInit(true);
  Gamepad_PlatformUpdate();
  ASSERT_TRUE(Gamepad_Get(4)->connected);
  DeliverPosted();
  stick.failure = 0x8007001Eu;
  console.text.clear();
  Gamepad_PlatformUpdate();
  Gamepad_PlatformUpdate();
  EXPECT_EQ(console.text, "Lost device -> Device 2 - 8007001e\nLost device -> Device 2 - 8007001e\n");
  EXPECT_FALSE(Gamepad_Get(4)->connected);
  EXPECT_EQ(DeliverPosted().size(), 1u) << "one gamepad lost";
  nb->Detach(2);
  g_IOState.deviceChangePending = true;
  console.text.clear();
  Gamepad_PlatformUpdate();
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(Gamepad_Get(4)->description, "");
  Attach(3, false, false);
  g_IOState.deviceChangePending = true;
  Gamepad_PlatformUpdate();
  EXPECT_TRUE(Gamepad_Get(4)->connected) << "the pad given back is on top of the pool again";
}

TEST_F(GamepadTest, BuiltinsAnswerBadPadNumbersWithoutTouchingAnything) {
  gpad::Set(gpad::MakeNullBackend());
  Function_Clear();
  Gamepad_RegisterFunctions();
  Gamepad_PlatformInit(true);
  auto call = [](const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* fn_name = nullptr;
    TBuiltinFunction fn = nullptr;
    int32_t argc = 0;
    Function_GetInfo(id, &fn_name, &fn, &argc);
    RValue r;
    RValue_SetUndefined(&r);
    fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  };
  auto num = [](double d) {
    RValue v;
    RValue_FromReal(&v, d);
    return v;
  };
  EXPECT_EQ(Gamepad_FunctionCount(), 30);
  EXPECT_EQ(call("gamepad_get_device_count", {}).val, 12);
  for (double pad : {-1.0, 12.0, 99.0}) {
    EXPECT_EQ(call("gamepad_is_connected", {num(pad)}).val, 0);
    EXPECT_EQ(call("gamepad_button_check", {num(pad), num(32769)}).val, 0);
    EXPECT_EQ(call("gamepad_axis_value", {num(pad), num(32785)}).val, 0);
    RValue guid = call("gamepad_get_guid", {num(pad)});
    EXPECT_STREQ(RValue_StringText(&guid), "device index out of range");
    RValue_Free(&guid);
    RValue mapping = call("gamepad_get_mapping", {num(pad)});
    EXPECT_STREQ(RValue_StringText(&mapping), "device index out of range");
    RValue_Free(&mapping);
  }
  RValue guid = call("gamepad_get_guid", {num(0)});
  EXPECT_STREQ(RValue_StringText(&guid), "none");
  RValue_Free(&guid);
  Function_Clear();
}
