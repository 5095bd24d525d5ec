// The software cursor and its GUI twin: stick speeds and slow-downs, the dead
// zone, the hub's vertical factor, the battle room's easing, the mouse/stick
// handover, creation and the hub spin; its drawing at the end of the GUI pass.
#include <cmath>

#include "game/link/GameLink.h"
#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

// SDL's left stick axes on the harness's virtual pad.
constexpr int kPadLeftX = 0, kPadLeftY = 1;
constexpr double kSprCursor = 0, kSprCursorBattle = 206;

class Cursor : public FrameworkTest {
 protected:
  // Stick mode with the game's settings, the stick held at (ax, ay) from the next frame.
  void Stick(double ax, double ay) {
    h_.SetGlobal("Deadzone", 0.22);
    h_.SetGlobal("ControllerSpeed", 1);
    SetUsingController(true);
    h_.PadAxis(kPadLeftX, ax);
    h_.PadAxis(kPadLeftY, ay);
    h_.Step(1);
    Rest();
  }
  void Rest() {
    for (const char* v : {"hsp", "vsp", "cursor_x", "cursor_y"}) h_.SetVar(Mouse(), v, 0);
  }
  // The cursor's own step, called as the runner calls it (no other instance moves).
  void CursorSteps(int n) {
    for (int i = 0; i < n; ++i) kvl_Object_objMouse_Step_0(Mouse(), Mouse());
  }
  void DrawGuiEnd() { kvl_Object_objMouse_Draw_75(Mouse(), Mouse()); }
  double Get(const char* name) { return h_.VarReal(Mouse(), name); }
  // An instance of `object` covering the whole room, its `active` set.
  CInstance* Cover(const char* object, double active) {
    CInstance* i = h_.Create(h_.Object(object), 0, 0, 0);
    h_.SetVar(i, "image_xscale", 1000);
    h_.SetVar(i, "image_yscale", 1000);
    h_.SetVar(i, "active", active);
    return i;
  }
  double AxisRead(int code) { return h_.Call("gamepad_axis_value", {0, code}).Real(); }
};

// Held fully over, the speed settles where 0.75 x (speed + 6) gives it back;
// an active node or button caps it at 12 before friction, a node also brakes
// the vertical harder.
TEST_F(Cursor, StickSpeedsSettle) {
  struct Case {
    const char* under;
    double active;
    double hsp, vsp;
  } cases[] = {
      {nullptr, 0, 18, 18},
      {"objMAPNodeParent", 1, 9, 7.8},
      {"objMENUButtonParent", 1, 9, 9},
      {"objMAPNodeParent", 0, 18, 18},
      {"objMENUButtonParent", 0, 18, 18},
  };
  EnterRoom(rmBoot);
  Stick(1, 1);
  for (const Case& c : cases) {
    CInstance* cover = c.under != nullptr ? Cover(c.under, c.active) : nullptr;
    Rest();
    CursorSteps(40);
    EXPECT_NEAR(Get("hsp"), c.hsp, 1e-3) << (c.under ? c.under : "nothing") << " active " << c.active;
    EXPECT_NEAR(Get("vsp"), c.vsp, 1e-3) << (c.under ? c.under : "nothing") << " active " << c.active;
    EXPECT_LT(Get("max_spd"), 81);
    if (cover != nullptr) h_.Call("instance_destroy", {game_test::GameHarness::Id(cover)});
  }
}

// The dead zone is square and tested as |a| - Deadzone < -epsilon: an axis
// exactly at the dead zone moves the cursor, one below it by more than twice
// the epsilon does not.
TEST_F(Cursor, DeadZoneEdge) {
  EnterRoom(rmBoot);
  Stick(0.3, -0.3);
  const double a = AxisRead(32785), b = AxisRead(32786);
  ASSERT_NEAR(a, 0.3, 1e-3);
  struct Case {
    double above;  // Deadzone - |axis|
    bool moves;
  } cases[] = {{0, true}, {0.000015, true}, {-0.1, true}, {0.00003, false}, {0.1, false}};
  for (const Case& c : cases) {
    h_.SetGlobal("Deadzone", std::fabs(a) + c.above);
    Rest();
    CursorSteps(1);
    EXPECT_EQ(Get("hsp") != 0, c.moves) << "dead zone above the axis by " << c.above;
    if (c.moves) { EXPECT_DOUBLE_EQ(Get("hsp"), a * 6 * 0.75); }
    h_.SetGlobal("Deadzone", std::fabs(b) + c.above);
    Rest();
    CursorSteps(1);
    EXPECT_EQ(Get("vsp") != 0, c.moves) << "dead zone above the axis by " << c.above;
  }
}

TEST_F(Cursor, HubSquashesTheVerticalMovement) {
  struct Case {
    int room;
    double yOffset;
  } cases[] = {{rmBoot, 1}, {rmMap, 0.995625}, {rmCredits, 1}};
  for (const Case& c : cases) {
    EnterRoom(c.room);
    h_.Call("camera_set_view_size", {Camera(), 1920, 1080});
    Stick(0, 1);
    CursorSteps(1);
    EXPECT_DOUBLE_EQ(Get("yOffset"), c.yOffset) << "room " << c.room;
    EXPECT_DOUBLE_EQ(Get("cursor_y"), Get("vsp") * c.yOffset) << "room " << c.room;
  }
}

TEST_F(Cursor, StickCursorStaysInTheViewAndTheRoom) {
  EnterRoom(rmBoot);
  Stick(-1, 0);
  CursorSteps(200);
  EXPECT_DOUBLE_EQ(Get("cursor_x"), -960);
  EXPECT_DOUBLE_EQ(Get("x"), 0);
  // The view hangs 500 pixels out of the room: the room clamp pulls x in
  // without touching the camera-space position.
  h_.Call("camera_set_view_pos", {Camera(), -500, 0});
  CursorSteps(1);
  EXPECT_DOUBLE_EQ(Get("cursor_x"), -960);
  EXPECT_DOUBLE_EQ(Get("x"), 0);
  h_.Call("camera_set_view_pos", {Camera(), 0, 0});
}

// In the battle room the cursor eases by a rounded 1/2.8 of the gap to where
// the stick aims (the view's centre at rest), halves to even. (An instance's x
// and y are held in single precision: the gaps below are exact there.)
TEST_F(Cursor, ArenaEasesToTheAimPoint) {
  EnterRoom(rmArena);
  Stick(0, 0);
  const Value cam = Camera();
  const double cx = h_.Call("camera_get_view_x", {cam}).Real() + h_.Call("camera_get_view_width", {cam}).Real() / 2;
  const double cy = h_.Call("camera_get_view_y", {cam}).Real() + h_.Call("camera_get_view_height", {cam}).Real() / 2;
  struct Case {
    double x0, x1;  // before and after one step, relative to the centre
  } cases[] = {{-960, -960 + 343}, {1.375, 1.375}, {-1.375, -1.375}, {1.5, 0.5}, {7, 5}, {0, 0}};
  for (const Case& c : cases) {
    h_.SetVar(Mouse(), "x", cx + c.x0);
    h_.SetVar(Mouse(), "y", cy);
    CursorSteps(1);
    EXPECT_DOUBLE_EQ(Get("x"), cx + c.x1) << "from centre + " << c.x0;
    EXPECT_DOUBLE_EQ(Get("y"), cy);
  }
  // From a corner the cursor reaches the centre and stays.
  h_.SetVar(Mouse(), "x", 0);
  h_.SetVar(Mouse(), "y", 0);
  CursorSteps(30);
  EXPECT_NEAR(Get("x"), cx, 1.4);
  EXPECT_NEAR(Get("y"), cy, 1.4);
}

// Frame by frame: the stick's point is kept while the mouse drives the cursor,
// and the cursor goes back to it when the stick takes over again.
TEST_F(Cursor, MouseAndStickHandOver) {
  EnterRoom(rmBoot);
  Stick(1, 0);
  h_.MouseMove(100, 100);  // the mouse moves nothing in stick mode
  h_.Step(10);
  const double stickX = Get("x"), cursorX = Get("cursor_x");
  EXPECT_GT(stickX, 960);
  EXPECT_FLOAT_EQ(stickX, 960 + cursorX) << "x is held in single precision";

  SetUsingController(false);
  h_.MouseMove(300, 200);
  h_.Step(2);
  const double mx = h_.Global("mouse_x").Real(), my = h_.Global("mouse_y").Real();
  EXPECT_DOUBLE_EQ(Get("x"), std::fmin(std::fmax(mx, 0), 1920));
  EXPECT_DOUBLE_EQ(Get("y"), std::fmin(std::fmax(my, 0), 1080));
  EXPECT_DOUBLE_EQ(Get("cursor_x"), cursorX) << "the stick's position is kept in mouse mode";

  // Back to the stick (at rest): the cursor returns to where it left, coasting on.
  h_.PadAxis(kPadLeftX, 0);
  SetUsingController(true);
  const double hsp = Get("hsp");
  h_.Step(1);
  EXPECT_DOUBLE_EQ(Get("cursor_x"), cursorX + hsp * 0.75);
  EXPECT_FLOAT_EQ(Get("x"), 960 + Get("cursor_x"));
}

TEST_F(Cursor, CreatedInStickModeAtTheRoomCentre) {
  EnterRoom(rmBoot);
  SetUsingController(true);
  h_.Call("camera_set_view_pos", {Camera(), 100, 40});
  CInstance* second = h_.Create(h_.Object("objMouse"), 7, 9, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "x"), 960);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "y"), 540);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "lx"), 100 + 960);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "ly"), 40 + 540);
  for (const char* v : {"z", "cursor_x", "cursor_y", "hsp", "vsp"}) EXPECT_DOUBLE_EQ(h_.VarReal(second, v), 0) << v;

  // The first step outside the battle room puts it at the view's centre (the
  // stick at rest).
  h_.PadAxis(kPadLeftX, 0);
  h_.PadAxis(kPadLeftY, 0);
  h_.Step(1);
  h_.SetGlobal("Deadzone", 0.22);
  h_.SetGlobal("ControllerSpeed", 1);
  kvl_Object_objMouse_Step_0(second, second);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "x"), 1060);
  EXPECT_DOUBLE_EQ(h_.VarReal(second, "y"), 580);

  SetUsingController(false);
  CInstance* third = h_.Create(h_.Object("objMouse"), 7, 9, 0);
  EXPECT_DOUBLE_EQ(h_.VarReal(third, "x"), 7) << "mouse mode keeps the placed position";
  h_.Call("camera_set_view_pos", {Camera(), 0, 0});
}

// On the hub (a hub camera exists) the cursor spins 2 degrees a step, faster
// while the view turns either way.
TEST_F(Cursor, SpinsWithTheHubCamera) {
  EnterRoom(rmBoot);
  SetUsingController(false);
  h_.SetVar(Mouse(), "image_angle", 0);
  CursorSteps(1);
  EXPECT_DOUBLE_EQ(Get("image_angle"), 0) << "no hub camera, no spin";
  CInstance* camera = h_.Create(h_.Object("objCamera_Map"), 0, 0, 0);
  struct Case {
    double speed, turn;
  } cases[] = {{0, -2}, {0.5, -10}, {-0.5, -10}, {0.25, -4}};
  for (const Case& c : cases) {
    h_.SetVar(camera, "camRotSpeed", c.speed);
    h_.SetVar(Mouse(), "image_angle", 100);
    CursorSteps(1);
    EXPECT_DOUBLE_EQ(Get("image_angle"), 100 + c.turn) << "camRotSpeed " << c.speed;
  }
  EXPECT_DOUBLE_EQ(Get("depth"), -9999);
  EXPECT_DOUBLE_EQ(Get("image_xscale"), 1);
  EXPECT_DOUBLE_EQ(Get("image_yscale"), 1);
}

TEST_F(Cursor, GuiTwinFollowsInGuiCoordinates) {
  EnterRoom(rmBoot, {"objMouse", "objInputController", "objGUIMouseClone"});
  const Value cam = Camera();
  h_.Call("camera_set_view_size", {cam, 960, 540});
  h_.Call("display_set_gui_size", {1920, 1080});
  h_.SetVar(Mouse(), "x", 100);
  h_.SetVar(Mouse(), "y", 50);
  CInstance* twin = h_.Find("objGUIMouseClone");
  ASSERT_NE(twin, nullptr);
  kvl_Object_objGUIMouseClone_Step_0(twin, twin);
  EXPECT_DOUBLE_EQ(h_.VarReal(twin, "x"), 200);
  EXPECT_DOUBLE_EQ(h_.VarReal(twin, "y"), 100);
  EXPECT_DOUBLE_EQ(h_.VarReal(twin, "depth"), -9999);
  // Through a turned, offset view the twin stands exactly where the script
  // conversion puts the cursor (as an instance's position holds it).
  h_.Call("camera_set_view_angle", {cam, 33});
  h_.Call("camera_set_view_pos", {cam, 17.5, -40});
  h_.SetVar(Mouse(), "x", 333.3);
  h_.SetVar(Mouse(), "y", 77.7);
  kvl_Object_objGUIMouseClone_Step_0(twin, twin);
  const Value g = h_.Call("world_to_gui_space", {h_.Var(Mouse(), "x"), h_.Var(Mouse(), "y"), cam});
  CInstance* probe = h_.Find("objInputController");
  ASSERT_NE(probe, nullptr);
  const double keptX = h_.VarReal(probe, "x"), keptY = h_.VarReal(probe, "y");
  h_.SetVar(probe, "x", Member(g, "x"));
  h_.SetVar(probe, "y", Member(g, "y"));
  EXPECT_EQ(h_.VarReal(twin, "x"), h_.VarReal(probe, "x"));
  EXPECT_EQ(h_.VarReal(twin, "y"), h_.VarReal(probe, "y"));
  EXPECT_NEAR(h_.VarReal(twin, "x"), Member(g, "x"), 1e-3);
  h_.SetVar(probe, "x", keptX);
  h_.SetVar(probe, "y", keptY);
  h_.Call("camera_set_view_angle", {cam, 0});
  h_.Call("camera_set_view_pos", {cam, 0, 0});
  h_.Call("camera_set_view_size", {cam, 1920, 1080});
}

// --- drawing ------------------------------------------------------------------------------

class CursorDrawing : public Cursor {
 protected:
  void SetUp() override {
    Cursor::SetUp();
    h_.SetGlobal("TextureFilter", 1);
    h_.RecordCalls({"draw_sprite_ext", "gpu_set_tex_filter"});
  }
};

// Menu rooms draw the three part pictures at half size beside the trailing
// point and keep the cursor sprite; the start-up rooms and the arena switch to
// the battle cursor and draw no top.
TEST_F(CursorDrawing, MenuRoomsDrawTheTopPicture) {
  struct Case {
    int room;
    bool top;
    double sprite;
  } cases[] = {{rmCredits, true, kSprCursor}, {rmMainMenu, true, kSprCursor}, {rmBoot, false, kSprCursorBattle},
               {rmSplash1, false, kSprCursorBattle}, {rmArena, false, kSprCursorBattle}};
  for (const Case& c : cases) {
    EnterRoom(c.room);
    SetUsingController(false);
    h_.SetVar(Mouse(), "sprite_index", kSprCursor);
    h_.SetVar(Mouse(), "image_angle", 30);
    h_.SetVar(Mouse(), "x", 480);
    h_.SetVar(Mouse(), "y", 270);
    h_.ClearCalls();
    DrawGuiEnd();
    const auto& calls = h_.Calls();
    ASSERT_EQ(calls.size(), c.top ? 6u : 3u) << "room " << c.room;
    EXPECT_EQ(calls.front().name, "gpu_set_tex_filter");
    EXPECT_EQ(calls.front().args[0].Real(), 1);
    EXPECT_EQ(calls.back().name, "gpu_set_tex_filter");
    EXPECT_EQ(calls.back().args[0].Real(), 0);
    const double lx = Get("lx"), ly = Get("ly");
    if (c.top) {
      for (int i = 0; i < 3; ++i) {
        const auto& a = calls[1 + i].args;
        EXPECT_EQ(a[0].Real(), 12 + i) << "parts in slot order";
        EXPECT_EQ(a[2].Real(), lx + 46);
        EXPECT_EQ(a[3].Real(), ly + 46);
        EXPECT_EQ(a[4].Real(), 0.5);
        EXPECT_EQ(a[5].Real(), 0.5);
        EXPECT_EQ(a[6].Real(), 30);
      }
    }
    const auto& own = calls[calls.size() - 2].args;
    EXPECT_EQ(own[0].Real(), c.sprite) << "room " << c.room;
    const Value g = h_.Call("world_to_gui_space", {480, 270, Camera()});
    EXPECT_EQ(own[2].Real(), Member(g, "x"));
    EXPECT_EQ(own[3].Real(), Member(g, "y"));
    EXPECT_EQ(own[6].Real(), 0) << "the cursor sprite is never turned";
    EXPECT_EQ(own[7].Real(), 16777215);
  }
}

// A part with no picture (-1) is left out; the others are drawn.
TEST_F(CursorDrawing, PartWithoutPictureIsLeftOut) {
  EnterRoom(rmCredits);
  SetUsingController(false);
  h_.SetGlobal("ActivePart", h_.Call("json_parse", {Text("[{\"sprite\":12},{\"sprite\":-1},{\"sprite\":14}]")}));
  h_.ClearCalls();
  DrawGuiEnd();
  auto draws = CallsOf("draw_sprite_ext");
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0]->args[0].Real(), 12);
  EXPECT_EQ(draws[1]->args[0].Real(), 14);
  EXPECT_EQ(draws[2]->args[0].Real(), kSprCursor);
}

TEST_F(CursorDrawing, TopPictureTrailsByFiveSixthsAFrame) {
  EnterRoom(rmCredits);
  SetUsingController(false);
  h_.SetVar(Mouse(), "x", 960);
  h_.SetVar(Mouse(), "y", 540);
  const Value g = h_.Call("world_to_gui_space", {960, 540, Camera()});
  const double gx = Member(g, "x");
  h_.SetVar(Mouse(), "lx", gx - 216);
  double gap = 216;
  for (int frame = 0; frame < 4; ++frame) {
    DrawGuiEnd();
    gap /= 6;
    EXPECT_NEAR(gx - Get("lx"), gap, 1e-9) << "frame " << frame;
  }
}

// With a gamepad in the arena the cursor draws one last frame, then no more.
TEST_F(CursorDrawing, ArenaWithGamepadHidesTheCursor) {
  EnterRoom(rmArena);
  SetUsingController(true);
  h_.ClearCalls();
  h_.Step(1);
  EXPECT_EQ(CallsOf("draw_sprite_ext").size(), 1u);
  EXPECT_DOUBLE_EQ(h_.VarReal(Mouse(), "visible"), 0);
  h_.ClearCalls();
  h_.Step(3);
  EXPECT_TRUE(CallsOf("draw_sprite_ext").empty());
  // Going back to the mouse does not show it again.
  SetUsingController(false);
  h_.Step(1);
  EXPECT_TRUE(CallsOf("draw_sprite_ext").empty());
}

}  // namespace
}  // namespace framework_test
