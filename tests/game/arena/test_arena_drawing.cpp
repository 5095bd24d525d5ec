// The obstacle drawing: depth by height, the red flash, the lean on the slope
// and with the motion, the jitter, and the four styles (sprite, wall, stack, and
// the grass stack's own layers over none).
#include <algorithm>
#include <cstring>

#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

uint64_t Bits(const Value& v) {
  uint64_t b;
  std::memcpy(&b, &v.v.val, sizeof b);
  return b;
}

class Drawing : public ArenaGame {
 protected:
  void SetUp() override {
    ArenaGame::SetUp();
    Clear();
    game_.RecordCalls({"draw_sprite_ext", "draw_sprite_pos"});
    game_.ClearCalls();
  }
  std::vector<const game_test::RecordedCall*> Calls(const char* name) {
    std::vector<const game_test::RecordedCall*> out;
    for (const auto& c : game_.Calls())
      if (c.name == name) out.push_back(&c);
    return out;
  }
};

// A stack draws every sub-image twice, half a step apart, 12 pixels a step
// higher; at the room centre there is no lean.
TEST_F(Drawing, StackStyle) {
  CInstance* b = Make("objArenaBollard", kCentreX, kCentreY);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  const auto draws = Calls("draw_sprite_ext");
  ASSERT_EQ(draws.size(), 12u) << "6 sub-images at a step of 0.5";
  EXPECT_DOUBLE_EQ(draws.back()->args[1].Real(), 5.5);
  EXPECT_DOUBLE_EQ(draws.back()->args[3].Real(), kCentreY - 66);
  for (const auto* d : draws) EXPECT_DOUBLE_EQ(d->args[7].Real(), 16777215);
  EXPECT_DOUBLE_EQ(Get(b, "depth"), -kCentreY);
  EXPECT_DOUBLE_EQ(Get(b, "col"), 16777215);

  // Flashing: red, and each slice trembles by an even number up to 12 pixels.
  Set(b, "damageFrames", 5);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  bool moved = false;
  for (const auto* d : Calls("draw_sprite_ext")) {
    EXPECT_DOUBLE_EQ(d->args[7].Real(), 255);
    const double s = d->args[2].Real() - kCentreX;
    EXPECT_LE(std::fabs(s), 12);
    EXPECT_EQ(std::fmod(s, 2), 0);
    if (s != 0) moved = true;
  }
  EXPECT_TRUE(moved);
  // Under one frame of flash: red, but still.
  Set(b, "damageFrames", 0.5);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  for (const auto* d : Calls("draw_sprite_ext")) EXPECT_DOUBLE_EQ(d->args[2].Real(), kCentreX);
}

// Inside the bowl an obstacle leans outwards by its distance from the centre
// and along its motion; outside the bowl it does not lean at all.
TEST_F(Drawing, LeanOnTheSlopeAndWithTheMotion) {
  const struct {
    double x, y, hspeed, vspeed, leanX, leanY;
  } rows[] = {
      {1400, 1500, 0, 0, 48 * (1400.0 / 1920 - 0.5), 48 * (1500.0 / 2160 - 0.5)},
      {kCentreX, kCentreY, 6.4, -3.2, 0.2, -0.1},
      {1800, 300, 6.4, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
    CInstance* w = Make("objArenaWeb", r.x, r.y);
    Set(w, "hspeed", r.hspeed);
    Set(w, "vspeed", r.vspeed);
    game_.ClearCalls();
    kvl_Object_objArenaWeb_Draw_0(w, w);
    EXPECT_NEAR(Get(w, "leanX"), r.leanX, 1e-6);
    EXPECT_NEAR(Get(w, "leanY"), r.leanY, 1e-6);
    const auto draws = Calls("draw_sprite_ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0]->args[5].Real(), Get(w, "image_yscale") - r.leanY / 8, 1e-6);
    EXPECT_NEAR(draws[0]->args[6].Real(), Get(w, "image_angle") + r.leanX, 1e-4);
    EXPECT_DOUBLE_EQ(Get(w, "depth"), 200 - r.y) << "a web lies behind what stands at its height";
    game_.Call("instance_destroy", {Id(w)});
  }
}

// A wall-style obstacle is drawn upright and never tinted; a fire then lies
// 100 behind its height.
TEST_F(Drawing, WallStyle) {
  CInstance* f = Make("objArenaFire", kCentreX, kCentreY);
  Set(f, "damageFrames", 4);
  game_.ClearCalls();
  kvl_Object_objArenaFire_Draw_0(f, f);
  EXPECT_EQ(Calls("draw_sprite_ext").size(), 0u);
  EXPECT_EQ(Calls("draw_sprite_pos").size(), 1u);
  EXPECT_DOUBLE_EQ(Get(f, "depth"), 100 - kCentreY);
  EXPECT_DOUBLE_EQ(Get(f, "col"), 255);
}

// The stack summed as plain numbers draws what the stack summed as values
// draws, bit for bit, with the same jitter: a step held as a whole number of
// another kind takes the values' lines.
TEST_F(Drawing, TheStackOfNumbersIsTheStackOfValues) {
  CInstance* b = Make("objArenaBollard", kCentreX, kCentreY);
  const struct {
    double x, y, hspeed, flash;
  } rows[] = {{kCentreX, kCentreY, 0, 0}, {kCentreX + 310.25, kCentreY - 200.5, 3.5, 0},
              {kCentreX - 99.9, kCentreY + 401.1, -7.25, 5}, {kCentreX + 1, kCentreY + 1, 0.1, 0.5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    std::vector<uint64_t> drawn[2];
    for (int asValues = 0; asValues < 2; ++asValues) {
      Set(b, "x", r.x);
      Set(b, "y", r.y);
      Set(b, "hspeed", r.hspeed);
      Set(b, "damageFrames", r.flash);
      Value step;
      if (asValues) {
        step.v.v64 = 1;
        step.v.flags = 0;
        step.v.kind = VALUE_INT64;
      } else {
        step = Value(1.0);
      }
      Set(b, "stackSep", step);
      game_.Call("random_set_seed", {5});
      game_.ClearCalls();
      kvl_Object_objArenaObstacleParent_Draw_0(b, b);
      for (const auto* d : Calls("draw_sprite_ext"))
        for (const auto& a : d->args) {
          drawn[asValues].push_back(static_cast<uint64_t>(a.Kind()));
          drawn[asValues].push_back(Bits(a));
        }
    }
    EXPECT_EQ(drawn[0].size(), 6u * 9 * 2) << "6 sub-images at a step of 1";
    EXPECT_EQ(drawn[0], drawn[1]);
  }
}

// An obstacle drawn from plain numbers draws and writes what it draws and
// writes from values, bit for bit, with the same random draws: its style held
// as a whole number of another kind takes the values' lines. Inside and
// outside the bowl, still and moving, with and without a flash, for the sprite
// and the stack styles.
TEST_F(Drawing, AnObstacleOfNumbersIsAnObstacleOfValues) {
  const struct {
    int type;
    double x, y, hspeed, vspeed, flash;
  } rows[] = {{0, kCentreX, kCentreY, 0, 0, 0},
              {0, kCentreX + 310.25, kCentreY - 200.5, 3.5, -1.75, 0},
              {0, kCentreX - 99.9, kCentreY + 401.1, -7.25, 0.3, 5},
              {0, kCentreX + 1, kCentreY + 1, 0.1, 0, 0.5},
              {0, kCentreX - 7.5, kCentreY + 3, 0, 2, -3},
              {0, 100.5, 200.25, 4, 4, 2},
              {3, kCentreX + 120.5, kCentreY + 80.75, -2.5, 1.25, 3},
              {3, 150, 2000, 1, 1, 0}};
  CInstance* o = Make("objArenaBollard", kCentreX, kCentreY);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << r.type << " at " << r.x << ", " << r.y << ", flash " << r.flash);
    std::vector<uint64_t> drawn[2];
    double after[2];
    for (int asValues = 0; asValues < 2; ++asValues) {
      Set(o, "x", r.x);
      Set(o, "y", r.y);
      Set(o, "hspeed", r.hspeed);
      Set(o, "vspeed", r.vspeed);
      Set(o, "damageFrames", r.flash);
      Set(o, "depth", 0);
      Value type;
      if (asValues) {
        type.v.v64 = r.type;
        type.v.flags = 0;
        type.v.kind = VALUE_INT64;
      } else {
        type = Value(static_cast<double>(r.type));
      }
      Set(o, "drawType", type);
      game_.Call("random_set_seed", {11});
      game_.ClearCalls();
      kvl_Object_objArenaObstacleParent_Draw_0(o, o);
      after[asValues] = game_.Call("irandom", {1000000}).Real();
      for (const auto* d : Calls("draw_sprite_ext"))
        for (const auto& a : d->args) {
          drawn[asValues].push_back(static_cast<uint64_t>(a.Kind()));
          drawn[asValues].push_back(Bits(a));
        }
      for (const char* v : {"depth", "col", "leanX", "leanY"}) {
        const Value w = game_.Var(o, v);
        drawn[asValues].push_back(static_cast<uint64_t>(w.Kind()));
        drawn[asValues].push_back(Bits(w));
      }
    }
    EXPECT_EQ(drawn[0].size(), (r.type == 0 ? 1u : 12u) * 9 * 2 + 4 * 2);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(after[0], after[1]) << "the same random draws";
  }
}

// A comparison rule of a test's own: the core library's, counted.
int g_rulesAsked = 0;
int32_t CountedCoreRule(const RValue* a, const RValue* b, double epsilon, bool raise) {
  ++g_rulesAsked;
  return RValue_CompareCore(a, b, epsilon, raise);
}

// A flash held as a number is compared once for the whole stack: what the
// stack draws, and the random draws it makes, are those of the flash compared
// at each slice (as under a rule of a test's own), at the edges of the still
// flash and under a wide epsilon too.
TEST_F(Drawing, TheStacksFlashComparedOnceIsTheFlashComparedAtEachSlice) {
  CInstance* b = Make("objArenaBollard", kCentreX + 40.5, kCentreY - 30.25);
  const RValueCompareFn installed = g_pRValueCompare;
  const double epsilon = g_MathEpsilon;
  const struct {
    double flash, epsilon;
    bool trembles;
  } rows[] = {{0, epsilon, false},     {0.5, epsilon, false},  {-0.999, epsilon, false}, {1, epsilon, true},
              {-1, epsilon, true},     {1.00001, epsilon, true}, {7.5, epsilon, true},     {0.5, 0.25, false},
              {0.8, 0.25, true}};
  game_.Call("random_set_seed", {9});
  const double untouched = game_.Call("irandom", {1000000}).Real();
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "flash " << r.flash << ", epsilon " << r.epsilon);
    std::vector<uint64_t> drawn[2];
    double after[2];
    for (int eachSlice = 0; eachSlice < 2; ++eachSlice) {
      Set(b, "damageFrames", r.flash);
      game_.Call("random_set_seed", {9});
      game_.ClearCalls();
      g_pRValueCompare = eachSlice ? &CountedCoreRule : installed;
      g_MathEpsilon = r.epsilon;
      kvl_Object_objArenaObstacleParent_Draw_0(b, b);
      g_pRValueCompare = installed;
      g_MathEpsilon = epsilon;
      after[eachSlice] = game_.Call("irandom", {1000000}).Real();
      for (const auto* d : Calls("draw_sprite_ext"))
        for (const auto& a : d->args) drawn[eachSlice].push_back(Bits(a));
    }
    ASSERT_EQ(drawn[0].size(), 12u * 9);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(after[0], after[1]) << "the same random draws";
    EXPECT_EQ(after[0] != untouched, r.trembles) << "a trembling stack draws a number a slice";
  }
  EXPECT_GT(g_rulesAsked, 0);
}

// The grass stack: the base's drawing draws nothing (style 99) but sets depth,
// colour and lean; its own layers follow its hit points, two per 5.
TEST_F(Drawing, GrassLayersFollowTheHitPoints) {
  const struct {
    double hp;
    size_t draws;
  } rows[] = {{30, 12}, {35, 14}, {12, 4}, {2, 0}};
  CInstance* g = Make("objArenaGrassStack", 700, 700);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hp);
    Set(g, "hp", r.hp);
    game_.ClearCalls();
    kvl_Object_objArenaGrassStack_Draw_0(g, g);
    EXPECT_EQ(Calls("draw_sprite_ext").size(), r.draws);
    EXPECT_DOUBLE_EQ(Get(g, "depth"), -700);
  }
  Set(g, "drawType", 99);
  Set(g, "hp", 0);
  Set(g, "damageFrames", 2);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(g, g);
  EXPECT_EQ(game_.Calls().size(), 0u);
  EXPECT_DOUBLE_EQ(Get(g, "col"), 255);
}

// The crack's draw reads and writes its built-ins as fields and the bowl, the
// slope and its alpa as plain numbers: it leaves and draws what its checked
// lines leave and draw, bit for bit. A getter stood in for (image_alpha's, which
// calls the linked one and counts) turns it to those lines; so does an alpa or
// a bowl held otherwise than as a plain number.
TGetVarRoutine g_linkedAlphaGetter = nullptr;
int g_alphaStandInReads = 0;
bool AlphaThroughAStandIn(CInstance* self, int32_t index, RValue* r) {
  ++g_alphaStandInReads;
  return g_linkedAlphaGetter(self, index, r);
}

TEST_F(Drawing, TheCracksDrawOfFieldsIsItsCheckedDraw) {
  CInstance* bowl = game_.Find("objArena_Bowl");
  ASSERT_NE(bowl, nullptr);
  const struct Row {
    double x, y, xscale, yscale, angle, bowlX, bowlY, slope;
    Value alpa;
    bool twoBowls;
  } rows[] = {
      {kCentreX + 600, kCentreY + 100, 1, 1, 0, kCentreX, kCentreY, 100, Value(1.0), false},
      {kCentreX, kCentreY + 100, 0.5, 0.375, 33.3, kCentreX, kCentreY, 100, Value(1.0), false},
      {kCentreX - 417.25, kCentreY - 380.5, 0.75, 0.6, 359.9, kCentreX + 0.3, kCentreY - 7.1, 2.5, Value(0.025), false},
      {kCentreX + 12.125, kCentreY + 300.75, 0.91, 0.8, -45, kCentreX, kCentreY, 1.001, Value(0.01001), false},
      {kCentreX + 1e-3, kCentreY, 1, 1, 90, kCentreX, kCentreY, 0, Value(3.5), false},
      {100, 2000, 0.6, 0.5, 180, 960.5, 1080.25, 200, Value(-2.0), false},
      {kCentreX + 200, kCentreY - 90, 0.7, 0.7, 12, kCentreX, kCentreY, 100, Value::Bool(true), false},
      {kCentreX + 200, kCentreY - 90, 0.7, 0.7, 12, kCentreX, kCentreY, 100, Of(kvl::int64(2)), false},
      {kCentreX - 250, kCentreY + 40, 0.8, 0.64, 270, kCentreX + 40, kCentreY - 30, 100, Value(0.75), true},
  };
  g_linkedAlphaGetter = g_BuiltinVariables[kvlv_image_alpha.id].getter;
  CInstance* c = Make("objArenaChink", 0, 0, "arena");
  auto compare = [&](const Row& r) -> size_t {
    SCOPED_TRACE(r.x);
    Set(bowl, "x", r.bowlX);
    Set(bowl, "y", r.bowlY);
    game_.SetGlobal("ArenaSlope", r.slope);
    CInstance* second = r.twoBowls ? Make("objArena_Bowl", kCentreX - 500, kCentreY + 500, "Bowl") : nullptr;
    std::vector<uint64_t> left[2];
    std::vector<game_test::RecordedCall> drawn[2];
    size_t asked = 0;  // instance_exists calls the draw of fields made through the table
    for (int checked = 0; checked < 2; ++checked) {
      Set(c, "x", r.x);
      Set(c, "y", r.y);
      Set(c, "image_xscale", r.xscale);
      Set(c, "image_yscale", r.yscale);
      Set(c, "image_angle", r.angle);
      Set(c, "image_alpha", 0.5);
      Set(c, "depth", 7);
      Set(c, "alpa", r.alpa);
      Set(c, "col", 3552300);
      if (checked)
        Variable_SetBuiltinAccessors(kvlv_image_alpha.id, &AlphaThroughAStandIn,
                                     g_BuiltinVariables[kvlv_image_alpha.id].setter);
      g_alphaStandInReads = 0;
      game_.ClearCalls();
      kvl_Object_objArenaChink_Draw_0(c, c);
      Variable_SetBuiltinAccessors(kvlv_image_alpha.id, g_linkedAlphaGetter,
                                   g_BuiltinVariables[kvlv_image_alpha.id].setter);
      EXPECT_EQ(g_alphaStandInReads, checked ? 1 : 0) << "the draw reads the alpha through the stand-in";
      for (const char* n : {"depth", "image_angle", "image_alpha", "x", "y"}) left[checked].push_back(Bits(game_.Var(c, n)));
      for (const auto& call : game_.Calls())
        if (call.name == "draw_sprite_ext") drawn[checked].push_back(call);
      if (!checked) asked = Calls("instance_exists").size();
    }
    EXPECT_EQ(left[0], left[1]);
    EXPECT_EQ(drawn[0].size(), 1u);
    EXPECT_EQ(drawn[1].size(), 1u);
    if (drawn[0].size() != 1 || drawn[1].size() != 1 || drawn[0][0].args.size() != 9 ||
        drawn[1][0].args.size() != 9) {
      ADD_FAILURE() << "one draw of nine arguments each time";
      return asked;
    }
    for (size_t a = 0; a < 9; ++a) {
      EXPECT_EQ(RValue_Kind(drawn[0][0].args[a].v), RValue_Kind(drawn[1][0].args[a].v)) << "argument " << a;
      EXPECT_EQ(Bits(drawn[0][0].args[a]), Bits(drawn[1][0].args[a])) << "argument " << a;
    }
    if (second != nullptr) game_.Call("instance_destroy", {Id(second)});
    return asked;
  };
  for (const Row& r : rows) EXPECT_EQ(compare(r), 0u) << "instance_exists not recorded yet";
  // With instance_exists stood in for, the draw asks it through the table.
  game_.RecordCalls({"instance_exists"});
  for (const Row& r : {rows[2], rows[8]}) EXPECT_EQ(compare(r), 1u);
  // Without a bowl the crack keeps its last look, and still draws.
  game_.Call("instance_destroy", {Obj("objArena_Bowl")});
  Set(c, "image_angle", 40);
  Set(c, "image_alpha", 0.25);
  game_.ClearCalls();
  kvl_Object_objArenaChink_Draw_0(c, c);
  EXPECT_DOUBLE_EQ(Get(c, "image_angle"), 40);
  EXPECT_DOUBLE_EQ(Get(c, "image_alpha"), 0.25);
  EXPECT_DOUBLE_EQ(Get(c, "depth"), 0);
  ASSERT_EQ(Calls("draw_sprite_ext").size(), 1u);
  EXPECT_DOUBLE_EQ(Calls("draw_sprite_ext")[0]->args[8].Real(), 0.25);
}

// A crack drawn again where it was faces the same way; when the crack, the bowl
// or the slope moves, or another crack takes its turn, it faces the new bottom
// at once, as the built-in turns it.
TEST_F(Drawing, ACrackFacesTheBowlAnewWhenEitherMoves) {
  CInstance* bowl = game_.Find("objArena_Bowl");
  ASSERT_NE(bowl, nullptr);
  CInstance* c = Make("objArenaChink", kCentreX + 600, kCentreY + 100, "arena");
  CInstance* d = Make("objArenaChink", kCentreX - 300, kCentreY - 200, "arena");
  for (CInstance* i : {c, d}) {
    Set(i, "alpa", 1);
    Set(i, "col", 123);
  }
  const struct Step {
    CInstance* crack;
    double x, y, bowlX, bowlY, slope;
  } steps[] = {
      {c, kCentreX + 600, kCentreY + 100, kCentreX, kCentreY, 100},
      {c, kCentreX + 600, kCentreY + 100, kCentreX, kCentreY, 100},  // the same again
      {d, kCentreX - 300, kCentreY - 200, kCentreX, kCentreY, 100},
      {c, kCentreX + 600, kCentreY + 100, kCentreX, kCentreY, 100},
      {c, kCentreX + 600, kCentreY + 100, kCentreX + 600, kCentreY - 500, 100},  // the bowl moved
      {c, kCentreX + 600, kCentreY + 100, kCentreX + 600, kCentreY - 500, 700},  // the slope
      {c, kCentreX + 600.5, kCentreY + 100, kCentreX + 600, kCentreY - 500, 700},  // the crack
      {c, kCentreX + 600.5, kCentreY + 100.25, kCentreX + 600, kCentreY - 500, 700},
  };
  for (const Step& s : steps) {
    Set(s.crack, "x", s.x);
    Set(s.crack, "y", s.y);
    Set(bowl, "x", s.bowlX);
    Set(bowl, "y", s.bowlY);
    game_.SetGlobal("ArenaSlope", s.slope);
    Set(s.crack, "image_angle", 5);
    kvl_Object_objArenaChink_Draw_0(s.crack, s.crack);
    const double towards =
        game_.Call("point_direction", {Get(s.crack, "x"), Get(s.crack, "y"), Get(bowl, "x"), Get(bowl, "y") + s.slope})
            .Real();
    const double angle = Get(s.crack, "image_angle");
    Set(s.crack, "image_angle", towards + 90);  // what the angle's write of the built-in's direction keeps
    EXPECT_EQ(angle, Get(s.crack, "image_angle")) << s.x << " " << s.bowlY << " " << s.slope;
  }
}

// Cracks face across the line to the bowl's bottom and fade towards it; the
// crowd's figures shift against the camera by their parallax.
// A crack faces the bowl's first live instance, found afresh at each draw as
// the bowl comes and goes within a draw pass: destroyed (the crack keeps its
// last look), a second bowl made (the first still leads), the first gone (the
// second leads), and instance_exists stood in for (the draw asks it through
// the table, with the same answer).
TEST_F(Drawing, ACrackFacesTheFirstBowlAsBowlsComeAndGo) {
  game_.Call("instance_destroy", {Obj("objArena_Bowl")});
  game_.Step(1);
  CInstance* c = Make("objArenaChink", kCentreX + 600, kCentreY + 100, "arena");
  Set(c, "alpa", 1);
  Set(c, "col", 123);
  const double slope = G("ArenaSlope");
  CInstance* first = Make("objArena_Bowl", kCentreX, kCentreY, "arena");
  CInstance* second = nullptr;
  double facing = -1;  // the angle the crack keeps without a bowl
  const auto draw = [&](double x) {
    Set(c, "x", x);
    Set(c, "y", kCentreY + 700 - x / 4);
    game_.ClearCalls();
    kvl_Object_objArenaChink_Draw_0(c, c);
  };
  const auto faces = [&](CInstance* bowl) {
    return game_.Call("point_direction", {Get(c, "x"), Get(c, "y"), Get(bowl, "x"), Get(bowl, "y") + slope}).Real() +
           90;
  };
  draw(kCentreX + 600);
  EXPECT_NEAR(Get(c, "image_angle"), faces(first), 1e-3) << "the bowl";
  facing = Get(c, "image_angle");
  game_.Call("instance_destroy", {Id(first)});
  draw(kCentreX + 300);
  EXPECT_EQ(Get(c, "image_angle"), facing) << "no live bowl: the last look";
  game_.Step(1);
  first = Make("objArena_Bowl", kCentreX - 500, kCentreY, "arena");
  second = Make("objArena_Bowl", kCentreX + 900, kCentreY - 400, "arena");
  draw(kCentreX + 200);
  EXPECT_NEAR(Get(c, "image_angle"), faces(first), 1e-3) << "two bowls: the first";
  game_.Call("instance_deactivate_object", {Id(first)});
  draw(kCentreX + 150);
  EXPECT_NEAR(Get(c, "image_angle"), faces(second), 1e-3) << "the first deactivated: the second";
  game_.Call("instance_activate_object", {Id(first)});
  game_.Step(1);
  draw(kCentreX + 120);
  EXPECT_NEAR(Get(c, "image_angle"), faces(first), 1e-3) << "the first active again";
  game_.Call("instance_destroy", {Id(first)});
  draw(kCentreX + 100);
  EXPECT_NEAR(Get(c, "image_angle"), faces(second), 1e-3) << "the first destroyed: the second";
  int32_t entry = -1;
  for (int32_t i = 0; i < g_BuiltinCount; ++i)
    if (g_BuiltinFunctions[i].name != nullptr && std::strcmp(g_BuiltinFunctions[i].name, "instance_exists") == 0)
      entry = i;
  ASSERT_GE(entry, 0);
  const TBuiltinFunction linked = g_BuiltinFunctions[entry].function;
  game_.Step(1);  // the destroyed bowl leaves the list: the second leads it
  draw(kCentreX + 60);
  game_.RecordCalls({"instance_exists"});
  draw(kCentreX + 50);
  EXPECT_NEAR(Get(c, "image_angle"), faces(second), 1e-3) << "instance_exists stood in for";
  size_t asked = 0;
  for (const auto& call : game_.Calls()) asked += call.name == "instance_exists";
  EXPECT_EQ(asked, 1u) << "asked through the table";
  g_BuiltinFunctions[entry].function = linked;
  draw(kCentreX + 40);
  EXPECT_NEAR(Get(c, "image_angle"), faces(second), 1e-3) << "the linked built-in again";
}

TEST_F(Drawing, CracksAndCrowd) {
  CInstance* c = Make("objArenaChink", kCentreX + 600, kCentreY + 100, "arena");
  Set(c, "alpa", 1);
  Set(c, "col", 123);
  game_.ClearCalls();
  kvl_Object_objArenaChink_Draw_0(c, c);
  EXPECT_NEAR(Get(c, "image_angle"), 180 + 90, 1e-3);
  EXPECT_NEAR(Get(c, "image_alpha"), 1, 1e-9) << "0.0025 per pixel from its box, at most 1";
  ASSERT_EQ(Calls("draw_sprite_ext").size(), 1u);
  EXPECT_DOUBLE_EQ(Calls("draw_sprite_ext")[0]->args[7].Real(), 123);

  game_.SetGlobal("PlayerLevel", 9);
  CInstance* cam = game_.Find("objCameraArena");
  Set(cam, "x", 1000);
  Set(cam, "y", 1000);
  CInstance* f = Make("objSpectator", 500, 500, "Crowd");
  Set(f, "para", 2.5);
  Set(f, "y", 500);
  game_.ClearCalls();
  kvl_Object_objSpectator_Draw_0(f, f);
  EXPECT_DOUBLE_EQ(Get(f, "shiftX"), 200);
  EXPECT_DOUBLE_EQ(Get(f, "shiftY"), 200);
  const auto draws = Calls("draw_sprite_ext");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_DOUBLE_EQ(draws[0]->args[2].Real(), 302);
  EXPECT_DOUBLE_EQ(draws[0]->args[3].Real(), 298);
  EXPECT_DOUBLE_EQ(draws[0]->args[7].Real(), 16777215);
  EXPECT_DOUBLE_EQ(draws[1]->args[2].Real(), 300);
  EXPECT_DOUBLE_EQ(draws[1]->args[7].Real(), 3421740);
  EXPECT_NEAR(draws[1]->args[5].Real() / Get(f, "image_yscale"), 2160.0 / 1920 * 1.77, 1e-6);
}

}  // namespace
}  // namespace arena_test
