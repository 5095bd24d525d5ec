// The game code computes its busiest pure built-ins (maths, the seeded random
// draws, the camera's view getters) in line when their arguments are plain
// numbers; these tests hold each to what the built-in table gives for the same
// arguments: the same bits, the same draws from the random sequence, and the
// table's own handling of what is no plain number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "game/framework/ViewDepth.h"
#include "game/link/Kvl.h"
#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

using kvl::detail::InvokeBuiltin;
namespace k = kvl;

// The same kind and the same bits (NaNs included).
void ExpectSame(const k::Value& direct, const k::Value& table, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(direct.Kind(), table.Kind());
  uint64_t a = 0, b = 0;
  std::memcpy(&a, &direct.v.val, sizeof a);
  std::memcpy(&b, &table.v.val, sizeof b);
  EXPECT_EQ(a, b) << direct.v.val << " against " << table.v.val;
}

class DirectForms : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    EnterRoom(rmBoot, {});
  }
  struct DepthAndDraw {
    k::Value depth, next;
  };
  // A new blocker at (x, y) with depth 17 takes its depth relative to the view
  // `calls` times, in line or by the script call, from the random seed 91 and
  // under the maths epsilon given: the depth it is left with and the random
  // draw after it.
  DepthAndDraw ViewDepthOfANewBlocker(double x, double y, const k::Value& camera, double epsilon, bool inLine,
                                      int calls) {
    CInstance* self = h_.Create(h_.Object("objBlocker"), x, y, 0);
    h_.SetVar(self, "depth", 17);
    h_.Call("random_set_seed", {91});
    const double savedEpsilon = g_MathEpsilon;
    g_MathEpsilon = epsilon;
    for (int i = 0; i < calls; ++i) {
      k::Frame frame("test", self, self);
      if (inLine)
        k::SetDepthRelativeToView(camera);
      else
        k::Call(kvl_Script_set_depth_relative_to_view, camera);
    }
    g_MathEpsilon = savedEpsilon;
    return {k::Value(h_.VarReal(self, "depth")), InvokeBuiltin(kvlf_irandom, 1000000)};
  }
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kNumbers[] = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 1e-300, 3.14159, 90, 720.25, -1e15,
                           9.3e18, 1e300, kInf, -kInf, kNaN};

TEST_F(DirectForms, MathsGiveWhatTheTableGives) {
  for (double x : kNumbers) {
    const k::Value a(x);
    const std::string at = "at " + std::to_string(x);
    ExpectSame(k::sin(a), InvokeBuiltin(kvlf_sin, a), "sin " + at);
    ExpectSame(k::cos(a), InvokeBuiltin(kvlf_cos, a), "cos " + at);
    ExpectSame(k::degtorad(a), InvokeBuiltin(kvlf_degtorad, a), "degtorad " + at);
    ExpectSame(k::abs(a), InvokeBuiltin(kvlf_abs, a), "abs " + at);
    ExpectSame(k::sign(a), InvokeBuiltin(kvlf_sign, a), "sign " + at);
    ExpectSame(k::round(a), InvokeBuiltin(kvlf_round, a), "round " + at);
    ExpectSame(k::floor(a), InvokeBuiltin(kvlf_floor, a), "floor " + at);
    for (double y : {-3.0, 0.0, 45.0, 1e9, kNaN}) {
      const k::Value b(y);
      const std::string pair = at + ", " + std::to_string(y);
      ExpectSame(k::lengthdir_x(a, b), InvokeBuiltin(kvlf_lengthdir_x, a, b), "lengthdir_x " + pair);
      ExpectSame(k::lengthdir_y(a, b), InvokeBuiltin(kvlf_lengthdir_y, a, b), "lengthdir_y " + pair);
      // Two lengths at once: each of the four is what its built-in gives (a NaN
      // for a NaN: the sign of a NaN may differ).
      k::Value two[4];
      k::lengthdir_two(a, 2.5, b, two);
      const k::Value single[4] = {InvokeBuiltin(kvlf_lengthdir_x, a, b), InvokeBuiltin(kvlf_lengthdir_y, a, b),
                                  InvokeBuiltin(kvlf_lengthdir_x, 2.5, b), InvokeBuiltin(kvlf_lengthdir_y, 2.5, b)};
      for (int i = 0; i < 4; ++i) {
        if (std::isnan(single[i].v.val)) {
          EXPECT_TRUE(std::isnan(two[i].v.val)) << "lengthdir_two " << i << " " << pair;
        } else {
          ExpectSame(two[i], single[i], "lengthdir_two " + std::to_string(i) + " " + pair);
        }
      }
      ExpectSame(k::clamp(a, b, 6), InvokeBuiltin(kvlf_clamp, a, b, 6), "clamp " + pair);
      ExpectSame(k::lerp(a, b, 0.25), InvokeBuiltin(kvlf_lerp, a, b, 0.25), "lerp " + pair);
      ExpectSame(k::point_direction(a, b, 1.5, -2), InvokeBuiltin(kvlf_point_direction, a, b, 1.5, -2),
                 "point_direction " + pair);
      ExpectSame(k::point_distance(3, a, b, 7.25), InvokeBuiltin(kvlf_point_distance, 3, a, b, 7.25),
                 "point_distance " + pair);
    }
  }
  // Bools and C++ numbers are plain numbers too.
  ExpectSame(k::round(k::Value(true)), InvokeBuiltin(kvlf_round, k::Value(true)), "round of true");
  ExpectSame(k::clamp(7, 1.5f, int64_t{6}), InvokeBuiltin(kvlf_clamp, 7, 1.5f, int64_t{6}), "clamp of C++ numbers");
  // A text is no plain number: the table converts it as before.
  EXPECT_EQ(k::round(k::Value("2.5")).Real(), 2.0);
  EXPECT_EQ(k::floor(k::Value("4.75")).Real(), 4.0);
  k::Value two[4];
  k::lengthdir_two(k::Value("2"), 1, k::Value("90"), two);
  EXPECT_EQ(two[0].Real(), 0.0);
  EXPECT_EQ(two[1].Real(), -2.0);
  EXPECT_EQ(two[3].Real(), -1.0);
}

// Plain numbers held as Numbers compute what the runtime's value operations
// compute: the same bits for + - * / and negation (alone, with a number in the
// code, with a Value), the same answers for the comparisons under the
// comparison installed, and the maths the built-ins give.
TEST_F(DirectForms, NumbersComputeWhatTheRuntimeComputes) {
  for (double x : kNumbers) {
    const k::Value va(x);
    const k::Number na(x);
    const std::string at = "at " + std::to_string(x);
    ExpectSame(-na, k::detail::Negate(va), "negation " + at);
    ExpectSame(-va, k::detail::Negate(va), "negation of a value " + at);
    ExpectSame(-k::Value(-x), k::detail::Negate(k::Value(-x)), "negation of a value " + at + " negated");
    ExpectSame(k::sin(na), InvokeBuiltin(kvlf_sin, va), "sin " + at);
    ExpectSame(k::cos(na), InvokeBuiltin(kvlf_cos, va), "cos " + at);
    ExpectSame(k::degtorad(na), InvokeBuiltin(kvlf_degtorad, va), "degtorad " + at);
    ExpectSame(k::round(na), InvokeBuiltin(kvlf_round, va), "round " + at);
    ExpectSame(k::clamp(na, 1.5, 6), InvokeBuiltin(kvlf_clamp, va, 1.5, 6), "clamp " + at);
    ExpectSame(k::clamp(na, -kInf, int64_t{0}), InvokeBuiltin(kvlf_clamp, va, -kInf, int64_t{0}), "clamp below 0 " + at);
    for (double increment : {0.2, 0.0, -0.5, 1e-300, kInf, kNaN}) {
      const std::string rounding = at + " to " + std::to_string(increment);
      ExpectSame(k::RoundToIncrement(na, k::Number(increment)), k::RoundToIncrement(va, k::Value(increment)),
                 "round to increment " + rounding);
    }
    for (double y : kNumbers) {
      const k::Value vb(y);
      const k::Number nb(y);
      const std::string pair = at + ", " + std::to_string(y);
      const k::Value sum = k::detail::Add(va, vb), difference = k::detail::Sub(va, vb),
                     product = k::detail::Mul(va, vb), quotient = k::detail::Div(va, vb);
      ExpectSame(na + nb, sum, "+ " + pair);
      ExpectSame(na - nb, difference, "- " + pair);
      ExpectSame(na * nb, product, "* " + pair);
      ExpectSame(na / nb, quotient, "/ " + pair);
      ExpectSame(na + y, sum, "+ with a number " + pair);
      ExpectSame(x - nb, difference, "- with a number " + pair);
      ExpectSame(na * y, product, "* with a number " + pair);
      ExpectSame(x / nb, quotient, "/ with a number " + pair);
      ExpectSame(va + nb, sum, "+ with a value " + pair);
      ExpectSame(na - vb, difference, "- with a value " + pair);
      ExpectSame(va * nb, product, "* with a value " + pair);
      ExpectSame(na / vb, quotient, "/ with a value " + pair);
      EXPECT_EQ(na == nb, k::detail::Equal(va, vb)) << "== " << pair;
      EXPECT_EQ(na != nb, !k::detail::Equal(va, vb)) << "!= " << pair;
      EXPECT_EQ(na < nb, k::detail::Less(va, vb)) << "< " << pair;
      EXPECT_EQ(na <= nb, k::detail::LessEqual(va, vb)) << "<= " << pair;
      EXPECT_EQ(na > nb, k::detail::Less(vb, va)) << "> " << pair;
      EXPECT_EQ(na >= nb, k::detail::LessEqual(vb, va)) << ">= " << pair;
      EXPECT_EQ(na <= y, k::detail::LessEqual(va, vb)) << "<= a number " << pair;
    }
  }
  // A Number is laid out for a built-in as the number it holds.
  ExpectSame(k::clamp(k::Number(7.5), k::Number(1), 6), InvokeBuiltin(kvlf_clamp, 7.5, 1, 6), "clamp of Numbers");
  ExpectSame(k::string_length(k::Number(2.5)), InvokeBuiltin(kvlf_string_length, 2.5), "a Number to the table");
}

// The comparisons of plain numbers answer what the runtime's comparison of the
// two values answers under each rule it may have installed (the core library's,
// the platform's default, and one of neither, which the values decide) and under
// maths epsilons of every sort, 0, negative and NaN ones too.
int g_compareStandInCalls = 0;
int32_t StandInCompare(const RValue* a, const RValue* b, double epsilon, bool raise) {
  ++g_compareStandInCalls;
  return RValue_CompareCore(a, b, epsilon, raise);
}

TEST_F(DirectForms, NumberComparisonsAnswerWhatTheInstalledRuleAnswers) {
  const RValueCompareFn installed = g_pRValueCompare;
  const double savedEpsilon = g_MathEpsilon;
  const struct {
    const char* rule;
    RValueCompareFn compare;
  } rules[] = {{"the core library's", &RValue_CompareCore},
               {"the default", &RValue_CompareDefault},
               {"a stand-in", &StandInCompare}};
  for (const auto& rule : rules) {
    for (double epsilon : {0.00001, 0.0, 0.75, -0.25, kNaN, kInf}) {
      g_pRValueCompare = rule.compare;
      g_MathEpsilon = epsilon;
      g_compareStandInCalls = 0;
      int wrong = 0;
      for (double x : kNumbers)
        for (double y : kNumbers) {
          const k::Number na(x), nb(y);
          const k::Value va(x), vb(y);
          const bool answers[] = {na == nb, na != nb, na < nb, na <= nb, na > nb, na >= nb};
          const bool expected[] = {k::detail::Equal(va, vb), !k::detail::Equal(va, vb), k::detail::Less(va, vb),
                                   k::detail::LessEqual(va, vb), k::detail::Less(vb, va), k::detail::LessEqual(vb, va)};
          for (size_t i = 0; i < std::size(answers); ++i)
            if (answers[i] != expected[i] && ++wrong <= 5)
              ADD_FAILURE() << rule.rule << " rule, epsilon " << epsilon << ": comparison " << i << " of " << x
                            << " and " << y << " gives " << answers[i];
        }
      const int standInCalls = g_compareStandInCalls;
      g_pRValueCompare = installed;
      g_MathEpsilon = savedEpsilon;
      EXPECT_EQ(wrong, 0) << rule.rule << " rule, epsilon " << epsilon;
      if (rule.compare == &StandInCompare) {
        EXPECT_EQ(standInCalls, 12 * static_cast<int>(std::size(kNumbers) * std::size(kNumbers)))
            << "each comparison of Numbers and each of values asks the stand-in";
      }
    }
  }
}

TEST_F(DirectForms, RandomDrawsTakeTheSameNumbersFromTheSequence) {
  struct Case {
    double a, b;
  } cases[] = {{60, 60}, {0, 10}, {10, 0}, {-5.7, 3.9}, {1e10, -1e10}, {0.25, 0.75}};
  for (const Case& c : cases) {
    for (int form = 0; form < 4; ++form) {
      k::Value out[2], next[2];
      for (int path = 0; path < 2; ++path) {
        h_.Call("random_set_seed", {77});
        const k::Value a(c.a), b(c.b);
        if (form == 0) out[path] = path == 0 ? k::irandom_range(a, b) : InvokeBuiltin(kvlf_irandom_range, a, b);
        if (form == 1) out[path] = path == 0 ? k::random_range(a, b) : InvokeBuiltin(kvlf_random_range, a, b);
        if (form == 2) out[path] = path == 0 ? k::random(a) : InvokeBuiltin(kvlf_random, a);
        if (form == 3)
          out[path] = path == 0 ? k::Value(k::irandom_range(k::Number(c.a), k::Number(c.b)))
                                : InvokeBuiltin(kvlf_irandom_range, a, b);
        next[path] = InvokeBuiltin(kvlf_irandom, 1000000);  // where the sequence stands after the draw
      }
      const std::string what = "form " + std::to_string(form) + " of " + std::to_string(c.a) + ", " + std::to_string(c.b);
      ExpectSame(out[0], out[1], what);
      ExpectSame(next[0], next[1], what + ", the next draw");
    }
  }
}

TEST_F(DirectForms, CameraGettersReadTheCameraTheTableReads) {
  h_.Call("camera_set_view_pos", {Camera(), 123.5, -40.25});
  h_.Call("camera_set_view_size", {Camera(), 1920, 1080});
  h_.Call("camera_set_view_angle", {Camera(), 33.3});
  const double id = Camera().Real();
  // The camera by its id, by a fraction of it (cut towards zero) and one that
  // is none (the built-in's -1).
  for (double camera : {id, id + 0.75, 9999.0}) {
    const k::Value c(camera);
    const std::string at = "camera " + std::to_string(camera);
    ExpectSame(k::camera_get_view_x(c), InvokeBuiltin(kvlf_camera_get_view_x, c), "x of " + at);
    ExpectSame(k::camera_get_view_y(c), InvokeBuiltin(kvlf_camera_get_view_y, c), "y of " + at);
    ExpectSame(k::camera_get_view_width(c), InvokeBuiltin(kvlf_camera_get_view_width, c), "width of " + at);
    ExpectSame(k::camera_get_view_height(c), InvokeBuiltin(kvlf_camera_get_view_height, c), "height of " + at);
    ExpectSame(k::camera_get_view_angle(c), InvokeBuiltin(kvlf_camera_get_view_angle, c), "angle of " + at);
    // The five at once.
    k::Value x, y, w, h, a;
    k::CameraView(c, x, y, w, h, a);
    ExpectSame(x, InvokeBuiltin(kvlf_camera_get_view_x, c), "view x of " + at);
    ExpectSame(y, InvokeBuiltin(kvlf_camera_get_view_y, c), "view y of " + at);
    ExpectSame(w, InvokeBuiltin(kvlf_camera_get_view_width, c), "view width of " + at);
    ExpectSame(h, InvokeBuiltin(kvlf_camera_get_view_height, c), "view height of " + at);
    ExpectSame(a, InvokeBuiltin(kvlf_camera_get_view_angle, c), "view angle of " + at);
  }
  EXPECT_EQ(k::camera_get_view_x(k::Value(id)).Real(), 123.5);
  EXPECT_EQ(k::camera_get_view_x(k::Value(9999.0)).Real(), -1.0);
}

// Speed then direction in one write: the motion the two setters leave.
TEST_F(DirectForms, SpeedAndDirectionTogetherLeaveWhatTheTwoWritesLeave) {
  struct Case {
    k::Value speed, direction;
  } cases[] = {
      {k::Value(4.5), k::Value(30.0)},   {k::Value(0.0), k::Value(-3.6)},   {k::Value(-2.0), k::Value(725.5)},
      {k::Value(1e40), k::Value(90.0)},  {k::Value(kNaN), k::Value(45.0)},  {k::Value(3.0), k::Value(kInf)},
      {k::Value(3.0), k::Value(kNaN)},   {k::Value(2.5), k::Value(-1e-9)},  {k::Value(true), k::Value(180.0)},
      {k::Value("7"), k::Value(12.0)},
  };
  const char* fields[] = {"speed", "direction", "hspeed", "vspeed"};
  for (const Case& c : cases) {
    CInstance* apart = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
    CInstance* together = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
    for (CInstance* i : {apart, together}) {
      h_.SetVar(i, "speed", 3);
      h_.SetVar(i, "direction", 10);
    }
    {
      k::Frame frame("test", apart, apart);
      k::var::speed = c.speed;
      k::var::direction = c.direction;
    }
    {
      k::Frame frame("test", together, together);
      k::SetSpeedAndDirection(c.speed, c.direction);
    }
    for (const char* field : fields) {
      const std::string what = std::string(field) + " after " + c.speed.Text() + ", " + c.direction.Text();
      ExpectSame(k::Value(h_.VarReal(together, field)), k::Value(h_.VarReal(apart, field)), what);
    }
  }
}

// The instance built-ins whose getter gives a field of the instance record are
// read in line: the same number as the getter, for every value the field can
// hold; the table's getter once a test stands in for it; the member of that
// name for a struct.
bool g_standInCalled = false;
bool StandInGetter(CInstance*, int32_t, RValue* r) {
  g_standInCalled = true;
  r->val = 1234.5, r->flags = 0, r->kind = VALUE_REAL;
  return true;
}

TEST_F(DirectForms, FieldBuiltinsReadWhatTheirGettersGive) {
  struct Field {
    const char* name;
    const k::VarName* var;
  } fields[] = {
      {"x", &k::var::x},
      {"y", &k::var::y},
      {"hspeed", &k::var::hspeed},
      {"vspeed", &k::var::vspeed},
      {"direction", &k::var::direction},
      {"speed", &k::var::speed},
      {"friction", &k::var::friction},
      {"depth", &k::var::depth},
      {"image_xscale", &k::var::image_xscale},
      {"image_yscale", &k::var::image_yscale},
      {"image_angle", &k::var::image_angle},
      {"image_alpha", &k::var::image_alpha},
      {"image_speed", &k::var::image_speed},
  };
  CInstance* self = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  for (const Field& f : fields) {
    const int32_t id = f.var->symbol->id;
    ASSERT_GE(id, 0) << f.name;
    ASSERT_NE(k::detail::g_FieldReads[id].getter, nullptr) << f.name << " is read in line";
    for (double x : {0.0, -0.0, 0.1, -37.75, 359.99, 1e30, 1e300, -kInf, kNaN}) {
      h_.SetVar(self, f.name, x);
      k::Value table;
      ASSERT_TRUE(g_BuiltinVariables[id].getter(self, VARIABLE_NO_INDEX, &table.v));
      k::Frame frame("test", self, self);
      ExpectSame(k::Value(*f.var), table, std::string(f.name) + " after " + std::to_string(x));
    }
  }
  // A getter stood in for is called.
  const TGetVarRoutine linked = g_BuiltinVariables[kvlv_x.id].getter;
  Variable_SetBuiltinAccessors(kvlv_x.id, &StandInGetter, g_BuiltinVariables[kvlv_x.id].setter);
  g_standInCalled = false;
  double read;
  {
    k::Frame frame("test", self, self);
    read = k::Value(k::var::x).Real();
  }
  Variable_SetBuiltinAccessors(kvlv_x.id, linked, g_BuiltinVariables[kvlv_x.id].setter);
  EXPECT_TRUE(g_standInCalled);
  EXPECT_EQ(read, 1234.5);
  // A struct's member of the same name.
  const k::Value point = k::MakeStruct();
  point.Set(kvlv_x, 7.5);
  k::Frame frame("test", reinterpret_cast<CInstance*>(point.v.pObj), nullptr);
  EXPECT_EQ(k::Value(k::var::x).Real(), 7.5);
}

// The instance built-ins read from the record by the form of their getter
// (references of whole-number fields, the blend, flags, the image index) give
// what the getter gives, value and kind, in every state tried (the image index
// of a sprite whose frame count changed is scaled by whichever read comes
// first, and the other then reads the same); own reads, reads through the
// instance's id and the getter's read agree; a getter stood in for is called.
TEST_F(DirectForms, FormBuiltinsReadWhatTheirGettersGive) {
  const char* const names[] = {"sprite_index", "mask_index", "object_index", "id",         "image_blend",
                               "image_index",  "visible",    "solid",        "persistent", "managed",
                               "in_collision_tree"};
  int32_t spriteA = -1, spriteB = -1;
  for (int32_t i = 0; i < Sprite_Count() && spriteB < 0; ++i) {
    const CSprite* s = Sprite_Get(i);
    if (s == nullptr || s->frameCount < 2) continue;
    if (spriteA < 0)
      spriteA = i;
    else if (Sprite_Get(spriteA)->frameCount != s->frameCount)
      spriteB = i;
  }
  ASSERT_GE(spriteB, 0) << "two sprites of different frame counts";
  CInstance* self = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  const k::Value target(static_cast<double>(self->m_id));
  struct State {
    int32_t sprite, mask;
    double image, blend;
    bool visible, solid, persistent;
  } states[] = {
      {-1, -1, 0.0, 16777215, true, false, false},
      {spriteA, spriteB, 2.5, 255, false, true, true},
      {spriteB, -1, 1.25, 0, true, false, true},  // the frame count changed since the last read
      {spriteA, spriteA, -3.75, 4294967295.0, false, false, false},
      {spriteB, spriteA, 1e9, 8421504, true, true, false},
  };
  for (const State& st : states) {
    h_.SetVar(self, "sprite_index", st.sprite);
    h_.SetVar(self, "mask_index", st.mask);
    h_.SetVar(self, "image_index", st.image);
    h_.SetVar(self, "image_blend", st.blend);
    h_.SetVar(self, "visible", st.visible ? 1 : 0);
    h_.SetVar(self, "solid", st.solid ? 1 : 0);
    h_.SetVar(self, "persistent", st.persistent ? 1 : 0);
    if (&st == &states[2]) self->m_spriteIndex = spriteA;  // read with A's count, then B's
    for (const char* name : names) {
      const LinkSymbol symbol{name, Variable_BuiltinIndex(name)};
      ASSERT_GE(symbol.id, 0) << name;
      const std::string what = std::string(name) + " with sprite " + std::to_string(st.sprite);
      if (&st == &states[2] && std::string(name) == "image_index") {
        k::Value first;
        ASSERT_TRUE(k::detail::OwnFormRead(self, symbol, &first.v));
        self->m_spriteIndex = spriteB;
      }
      k::Value form;
      ASSERT_TRUE(k::detail::OwnFormRead(self, symbol, &form.v)) << name << " is read by its form";
      k::Value table;
      ASSERT_TRUE(g_BuiltinVariables[symbol.id].getter(self, VARIABLE_NO_INDEX, &table.v));
      ExpectSame(form, table, what);
      const k::VarName var(&symbol);
      k::Frame frame("test", self, self);
      ExpectSame(k::Value(var), table, what + ", own read");
      ExpectSame(k::Value(var.of(target)), table, what + ", read through the id");
    }
  }
  // A getter stood in for is called, by both reads.
  const int32_t id = kvlv_sprite_index.id;
  const TGetVarRoutine linked = g_BuiltinVariables[id].getter;
  Variable_SetBuiltinAccessors(id, &StandInGetter, g_BuiltinVariables[id].setter);
  k::Value own, through;
  bool formRead;
  {
    k::Frame frame("test", self, self);
    k::Value ignored;
    formRead = k::detail::OwnFormRead(self, kvlv_sprite_index, &ignored.v);
    own = k::Value(k::var::sprite_index);
    through = k::Value(k::var::sprite_index.of(target));
  }
  Variable_SetBuiltinAccessors(id, linked, g_BuiltinVariables[id].setter);
  EXPECT_FALSE(formRead);
  EXPECT_EQ(own.Real(), 1234.5);
  EXPECT_EQ(through.Real(), 1234.5);
  // A struct's member of the same name is no built-in.
  const k::Value point = k::MakeStruct();
  point.Set(kvlv_sprite_index, 7.5);
  k::Frame frame("test", reinterpret_cast<CInstance*>(point.v.pObj), nullptr);
  EXPECT_EQ(k::Value(k::var::sprite_index).Real(), 7.5);
}

// An own member that holds no number is read as the variable layer reads it:
// a text, struct, array, reference, bool or undefined, on an instance and on a
// struct as self.
TEST_F(DirectForms, OwnMembersOfEveryKindReadAsTheLayerReadsThem) {
  CInstance* instance = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  const k::Value holder = k::MakeStruct();
  k::Value int32, int64;
  int32.v.v64 = 0, int32.v.v32 = -7, int32.v.flags = 0, int32.v.kind = VALUE_INT32;
  int64.v.v64 = INT64_MIN + 3, int64.v.flags = 0, int64.v.kind = VALUE_INT64;
  const k::Value values[] = {k::Value("a text"), k::MakeStruct(), k::Array({1, 2}), k::Value(true), k::Value(),
                             k::Value(3.5), int32, int64};
  for (CInstance* self : {instance, reinterpret_cast<CInstance*>(holder.v.pObj)}) {
    // The same member read from outside: through the instance's id, or as the
    // struct's member.
    const k::Value from = self == instance ? k::Value(static_cast<double>(instance->m_id)) : holder;
    for (const k::Value& value : values) {
      k::Frame frame("test", self, self);
      k::var::live_result = value;
      k::Value layer;
      ASSERT_TRUE(Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(self), kvlv_live_result.id, VARIABLE_NO_INDEX,
                                         &layer.v, false, false));
      const k::Value read = k::var::live_result;
      const k::Value through = k::var::live_result.of(from);
      SCOPED_TRACE(value.Text());
      for (const k::Value* r : {&read, &through}) {
        ASSERT_EQ(r->Kind(), layer.Kind());
        EXPECT_EQ(r->v.flags, layer.v.flags);
        EXPECT_EQ(r->v.v64, layer.v.v64);  // the same number, text, struct or array held
        EXPECT_EQ(r->Text(), value.Text());
      }
    }
    // And a reference: the instance's id as the getter gives it.
    k::Frame frame("test", self, self);
    k::var::live_result = k::Value(k::var::id.of(k::Value(static_cast<double>(instance->m_id))));
    const k::Value read = k::var::live_result;
    EXPECT_EQ(read.Kind(), static_cast<uint32_t>(VALUE_REF));
    EXPECT_EQ(k::ToInstanceId(read.v), instance->m_id);
  }
}

// A number held by a member or a global, of each numeric kind and with flag
// bits set, reads as the cell it is held in: the same kind, flags and payload.
TEST_F(DirectForms, NumbersOfEveryKindReadAsTheirCells) {
  CInstance* instance = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  struct Cell {
    uint32_t kind, flags;
    uint64_t bits;
  } cells[] = {
      {VALUE_REAL, 0, 0x400c000000000000ull},        // 3.5
      {VALUE_REAL, MEMBER_WRITABLE | MEMBER_ENUMERABLE, 0x7ff8000000000001ull},  // a NaN
      {VALUE_INT32, 0, 0xffffffff80000000ull},
      {VALUE_INT64, MEMBER_CONFIGURABLE, 0x8000000000000001ull},
      {VALUE_BOOL, MEMBER_WRITABLE, 1},
      {VALUE_REAL | 0x01000000u, 0, 0x3ff0000000000000ull},  // a real with a bit above the kind's mask
  };
  auto* global = reinterpret_cast<ZRObjectBase*>(g_GlobalStruct);
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", flags " << c.flags);
    RValue* own = reinterpret_cast<ZRObjectBase*>(instance)->GetOrAddSlot(kvlv_live_result.id);
    RValue* held = global->GetOrAddSlot(kvlv_live_result.id);
    for (RValue* cell : {own, held}) {
      RValue_Free(cell);
      cell->v64 = static_cast<int64_t>(c.bits);
      cell->flags = c.flags;
      cell->kind = c.kind;
    }
    k::Frame frame("test", instance, instance);
    const k::Value reads[] = {k::var::live_result, k::global::live_result};
    for (const k::Value& read : reads) {
      EXPECT_EQ(read.v.kind, c.kind);
      EXPECT_EQ(read.v.flags, c.flags);
      EXPECT_EQ(static_cast<uint64_t>(read.v.v64), c.bits);
    }
  }
}

// A write of a member or a global over what it holds leaves the cell the
// variable layer's write leaves, for numbers of every kind over numbers of
// every kind, a real with a bit above the kind's mask on either side, and a
// text over a number or a number over a text.
TEST_F(DirectForms, WritesOverNumbersLeaveWhatTheLayerLeaves) {
  CInstance* instance = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  CInstance* twin = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  struct Held {
    uint32_t kind, flags;
    uint64_t bits;
  } const held[] = {
      {VALUE_REAL, 0, 0x400c000000000000ull},
      {VALUE_REAL, MEMBER_WRITABLE, 0x7ff8000000000001ull},
      {VALUE_INT32, 0, 0xffffffff80000000ull},
      {VALUE_INT64, MEMBER_CONFIGURABLE, 0x8000000000000001ull},
      {VALUE_BOOL, MEMBER_WRITABLE, 1},
      {VALUE_REAL | 0x01000000u, 0, 0x3ff0000000000000ull},
  };
  std::vector<k::Value> written;
  for (const Held& h : held) {
    k::Value v;
    v.v.v64 = static_cast<int64_t>(h.bits), v.v.flags = h.flags, v.v.kind = h.kind;
    written.push_back(v);
  }
  written.push_back(k::Value("a text"));
  const k::Value text("held text");
  auto lay = [](RValue* cell, const k::Value& v) {
    RValue_Free(cell);
    RValue_Copy(cell, v.get());
  };
  auto* global = reinterpret_cast<ZRObjectBase*>(g_GlobalStruct);
  std::vector<k::Value> before;
  for (const Held& h : held) {
    k::Value v;
    v.v.v64 = static_cast<int64_t>(h.bits), v.v.flags = h.flags, v.v.kind = h.kind;
    before.push_back(v);
  }
  before.push_back(text);
  for (const k::Value& was : before) {
    for (const k::Value& value : written) {
      SCOPED_TRACE(testing::Message() << "kind " << was.v.kind << " then kind " << value.v.kind);
      for (CInstance* i : {instance, twin})
        lay(reinterpret_cast<ZRObjectBase*>(i)->GetOrAddSlot(kvlv_live_result.id), was);
      {
        k::Frame frame("test", instance, instance);
        k::var::live_result = value;
      }
      ASSERT_TRUE(Variable_SetOnObject(reinterpret_cast<ZRObjectBase*>(twin), kvlv_live_result.id, VARIABLE_NO_INDEX,
                                       value.get()));
      const RValue* mine = reinterpret_cast<ZRObjectBase*>(instance)->FindMemberInMap(kvlv_live_result.id);
      const RValue* layer = reinterpret_cast<ZRObjectBase*>(twin)->FindMemberInMap(kvlv_live_result.id);
      ASSERT_NE(mine, nullptr);
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(mine->kind, layer->kind);
      EXPECT_EQ(mine->flags, layer->flags);
      if (RValue_Kind(*mine) == VALUE_STRING)
        EXPECT_EQ(k::Value(*mine).Text(), k::Value(*layer).Text());
      else
        EXPECT_EQ(mine->v64, layer->v64);

      // A global keeps its declaration flags; kind and payload are the layer's.
      RValue* cell = global->GetOrAddSlot(kvlv_live_result.id);
      lay(cell, was);
      Variable_SetGlobal(kvlv_live_result.id, VARIABLE_NO_INDEX, value.get());
      const k::Value byLayer(*global->FindMemberInMap(kvlv_live_result.id));
      lay(global->GetOrAddSlot(kvlv_live_result.id), was);
      {
        k::Frame frame("test", instance, instance);
        k::global::live_result = value;
      }
      const RValue* now = global->FindMemberInMap(kvlv_live_result.id);
      EXPECT_EQ(now->kind, byLayer.v.kind);
      if (RValue_Kind(*now) == VALUE_STRING)
        EXPECT_EQ(k::Value(*now).Text(), byLayer.Text());
      else
        EXPECT_EQ(now->v64, byLayer.v.v64);
    }
  }
}

// A compound assignment of a member or a global leaves what its read, the
// operation and its write, made one by one, leave: for every numeric kind held
// (flags and all), a text held, and operands of each numeric kind.
TEST_F(DirectForms, CompoundAssignmentsOfVariablesLeaveWhatTheReadAndWriteLeave) {
  CInstance* instance = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  struct Held {
    uint32_t kind, flags;
    uint64_t bits;
  } const held[] = {
      {VALUE_REAL, 0, 0x400c000000000000ull},          {VALUE_REAL, MEMBER_WRITABLE, 0x7ff8000000000001ull},
      {VALUE_INT32, 0, 0xffffffff80000000ull},         {VALUE_INT64, MEMBER_CONFIGURABLE, 0x8000000000000001ull},
      {VALUE_BOOL, MEMBER_WRITABLE, 1},                {VALUE_REAL | 0x01000000u, 0, 0x3ff0000000000000ull},
  };
  std::vector<k::Value> before;
  for (const Held& h : held) {
    k::Value v;
    v.v.v64 = static_cast<int64_t>(h.bits), v.v.flags = h.flags, v.v.kind = h.kind;
    before.push_back(v);
  }
  before.emplace_back("held text");
  const k::Value operands[] = {k::Value(2.5), k::Value(-0.0), k::Value(true), k::Value(int64_t{1} << 40),
                               k::Value(kNaN)};
  using Op = k::Value& (k::Value::*)(const k::Value&);
  const Op ops[] = {&k::Value::operator+=, &k::Value::operator-=, &k::Value::operator*=, &k::Value::operator/=};
  auto* global = reinterpret_cast<ZRObjectBase*>(g_GlobalStruct);
  auto* self = reinterpret_cast<ZRObjectBase*>(instance);
  auto lay = [](ZRObjectBase* o, const k::Value& v) {
    RValue* cell = o->GetOrAddSlot(kvlv_live_result.id);
    RValue_Free(cell);
    RValue_Copy(cell, v.get());
  };
  auto apply = [](const auto& place, int op, const k::Value& b) {
    if (op == 0) place += b;
    if (op == 1) place -= b;
    if (op == 2) place *= b;
    if (op == 3) place /= b;
  };
  auto expectSame = [](const RValue& mine, const RValue& layer) {
    EXPECT_EQ(mine.kind, layer.kind);
    EXPECT_EQ(mine.flags, layer.flags);
    if (RValue_Kind(mine) == VALUE_STRING)
      EXPECT_EQ(k::Value(mine).Text(), k::Value(layer).Text());
    else
      EXPECT_EQ(mine.v64, layer.v64);
  };
  k::Frame frame("test", instance, instance);
  for (const k::Value& was : before) {
    for (const k::Value& b : operands) {
      for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(testing::Message() << "kind " << was.v.kind << " by " << b.Text() << ", op " << op);
        for (ZRObjectBase* o : {self, global}) {
          const bool own = o == self;
          lay(o, was);
          bool refused = false, refusedAlike = false;  // a text by a number: the operation's error
          try {
            k::Value v = own ? k::Value(k::var::live_result) : k::Value(k::global::live_result);
            (v.*ops[op])(b);
            if (own)
              k::var::live_result = v;
            else
              k::global::live_result = v;
          } catch (const ZRKVLException&) {
            refused = true;
          }
          const k::Value oneByOne(*o->FindMemberInMap(kvlv_live_result.id));
          lay(o, was);
          try {
            if (own)
              apply(k::var::live_result, op, b);
            else
              apply(k::global::live_result, op, b);
          } catch (const ZRKVLException&) {
            refusedAlike = true;
          }
          EXPECT_EQ(refused, refusedAlike);
          expectSame(*o->FindMemberInMap(kvlv_live_result.id), oneByOne.v);
        }
      }
    }
  }
}

// A record binds each list of names to its own fields, whatever other lists
// were bound since, while it is held (more lists than the places kept for
// them, and its own list with another set of names written), and a getter or
// setter stood in for between two binds of a list makes the next bind fail
// until the table holds the stock one again.
TEST_F(DirectForms, ARecordReadsAndWritesTheFieldsOfItsOwnNames) {
  const k::VarName* const names[][2] = {
      {&k::var::x, &k::var::y},           {&k::var::y, &k::var::x},
      {&k::var::depth, &k::var::x},       {&k::var::image_alpha, &k::var::y},
      {&k::var::image_angle, &k::var::x}, {&k::var::image_xscale, &k::var::y},
      {&k::var::image_yscale, &k::var::x}, {&k::var::speed, &k::var::y},
      {&k::var::direction, &k::var::x},   {&k::var::friction, &k::var::y},
      {&k::var::image_speed, &k::var::x}, {&k::var::x, &k::var::image_alpha},
  };
  const char* const names0[][2] = {{"x", "y"},           {"y", "x"},           {"depth", "x"},
                                   {"image_alpha", "y"}, {"image_angle", "x"}, {"image_xscale", "y"},
                                   {"image_yscale", "x"}, {"speed", "y"},       {"direction", "x"},
                                   {"friction", "y"},    {"image_speed", "x"}, {"x", "image_alpha"}};
  CInstance* self = h_.Create(h_.Object("objBlocker"), 100.5, 200.25, 0);
  h_.SetVar(self, "depth", -30), h_.SetVar(self, "image_alpha", 0.5), h_.SetVar(self, "image_angle", 45);
  h_.SetVar(self, "image_xscale", 2), h_.SetVar(self, "image_yscale", 3), h_.SetVar(self, "speed", 4);
  h_.SetVar(self, "direction", 90), h_.SetVar(self, "friction", 0.25), h_.SetVar(self, "image_speed", 1.5);
  k::Frame frame("test", self, self);
  k::OwnRecord<2> first;
  ASSERT_TRUE(first.Bind(names[0], 1u));
  for (int round = 0; round < 2; ++round)
    for (size_t list = 0; list < std::size(names); ++list) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", names " << names0[list][0] << ", " << names0[list][1]);
      k::OwnRecord<2> record;
      ASSERT_TRUE(record.Bind(names[list], 0u));
      EXPECT_EQ(record.Read(0), h_.VarReal(self, names0[list][0]));
      EXPECT_EQ(record.Read(1), h_.VarReal(self, names0[list][1]));
    }
  first.Write(0, 111.5);
  EXPECT_EQ(h_.VarReal(self, "x"), 111.5);
  EXPECT_EQ(first.Read(0), 111.5);
  EXPECT_EQ(first.Read(1), 200.25);
  // A getter stood in for, then a setter.
  const TGetVarRoutine getter = g_BuiltinVariables[kvlv_y.id].getter;
  const TSetVarRoutine setter = g_BuiltinVariables[kvlv_x.id].setter;
  Variable_SetBuiltinAccessors(kvlv_y.id, &StandInGetter, g_BuiltinVariables[kvlv_y.id].setter);
  k::OwnRecord<2> withGetter;
  const bool boundWithGetter = withGetter.Bind(names[0], 1u);
  Variable_SetBuiltinAccessors(kvlv_y.id, getter, g_BuiltinVariables[kvlv_y.id].setter);
  Variable_SetBuiltinAccessors(kvlv_x.id, g_BuiltinVariables[kvlv_x.id].getter, nullptr);
  k::OwnRecord<2> withSetter, readOnly;
  const bool boundWithSetter = withSetter.Bind(names[0], 1u);
  const bool boundReadOnly = readOnly.Bind(names[0], 0u);
  Variable_SetBuiltinAccessors(kvlv_x.id, g_BuiltinVariables[kvlv_x.id].getter, setter);
  EXPECT_FALSE(boundWithGetter);
  EXPECT_FALSE(boundWithSetter);
  EXPECT_TRUE(boundReadOnly) << "a setter is looked at only for a name written";
  k::OwnRecord<2> again;
  ASSERT_TRUE(again.Bind(names[0], 1u));
  again.Write(0, 7);
  EXPECT_EQ(h_.VarReal(self, "x"), 7);
}

// A variable read as a plain number gives the bits its value read gives, and
// only for a value of kind real: a whole number of another kind, a bool, a
// text, undefined, a variable not made and a built-in whose getter is stood in
// for leave the read to the value's path (nothing read, no error).
TEST_F(DirectForms, NumberReadsTakeOnlyPlainReals) {
  CInstance* self = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  k::Value whole;
  whole.v.v64 = 30, whole.v.flags = 0, whole.v.kind = VALUE_INT64;
  struct Case {
    const char* what;
    k::Value value;
    bool plain;
  } cases[] = {{"a real", k::Value(2.5), true},     {"-0", k::Value(-0.0), true},
               {"a NaN", k::Value(kNaN), true},      {"an infinity", k::Value(-kInf), true},
               {"an int64", whole, false},           {"a bool", k::Value(true), false},
               {"a text", k::Value("2.5"), false},   {"undefined", k::Value(), false}};
  const game_test::Value multiplier = h_.Global("FrameTimeMulti");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h_.SetVar(self, "timer_fade", game_test::Value::Of(c.value.v));
    h_.SetGlobal("FrameTimeMulti", game_test::Value::Of(c.value.v));
    k::Frame frame("test", self, self);
    double own = 1, global = 1;
    EXPECT_EQ(k::var::timer_fade.ReadNumber(&own), c.plain);
    EXPECT_EQ(k::global::FrameTimeMulti.ReadNumber(&global), c.plain);
    if (c.plain) {
      ExpectSame(k::Value(own), k::Value(k::var::timer_fade), "the own variable");
      ExpectSame(k::Value(global), k::Value(k::global::FrameTimeMulti), "the global");
    }
  }
  h_.SetGlobal("FrameTimeMulti", multiplier);
  double d = 0;
  {
    k::Frame frame("test", self, self);
    EXPECT_FALSE(k::var::partSpd.ReadNumber(&d)) << "a variable the instance never had";
    h_.SetVar(self, "direction", 123.25);
    ASSERT_TRUE(k::var::direction.ReadNumber(&d));
    ExpectSame(k::Value(d), k::Value(k::var::direction), "a built-in");
  }
  const TGetVarRoutine linked = g_BuiltinVariables[kvlv_x.id].getter;
  Variable_SetBuiltinAccessors(kvlv_x.id, &StandInGetter, g_BuiltinVariables[kvlv_x.id].setter);
  bool read;
  {
    k::Frame frame("test", self, self);
    read = k::var::x.ReadNumber(&d);
  }
  Variable_SetBuiltinAccessors(kvlv_x.id, linked, g_BuiltinVariables[kvlv_x.id].setter);
  EXPECT_FALSE(read) << "a getter stood in for is called by the value's read";
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// The instance built-ins whose setter has a typed form are written by it for a
// plain number: the instance reads back what the table's setter leaves (the
// motion, the image, the bounding box); a bool still goes to the setter, a
// setter stood in for is called, a struct's member of the name is written.
bool g_standInSetterCalled = false;
bool StandInSetter(CInstance*, int32_t, RValue*) {
  g_standInSetterCalled = true;
  return true;
}

TEST_F(DirectForms, TypedSettersWriteWhatTheirSettersWrite) {
  struct Field {
    const char* name;
    const k::VarName* var;
  } fields[] = {
      {"x", &k::var::x},
      {"y", &k::var::y},
      {"hspeed", &k::var::hspeed},
      {"vspeed", &k::var::vspeed},
      {"direction", &k::var::direction},
      {"speed", &k::var::speed},
      {"friction", &k::var::friction},
      {"depth", &k::var::depth},
      {"image_index", &k::var::image_index},
      {"image_xscale", &k::var::image_xscale},
      {"image_yscale", &k::var::image_yscale},
      {"image_angle", &k::var::image_angle},
      {"image_alpha", &k::var::image_alpha},
      {"image_speed", &k::var::image_speed},
  };
  const char* readBack[] = {"x",           "y",            "hspeed",      "vspeed",      "direction",
                            "speed",       "friction",     "depth",       "image_index", "image_xscale",
                            "image_yscale", "image_angle", "image_alpha", "image_speed", "bbox_left",
                            "bbox_right",  "bbox_top",     "bbox_bottom"};
  std::vector<k::Value> values(std::begin(kNumbers), std::end(kNumbers));
  for (const double d : {0.0, 64.0, 300.0, 1e6}) values.push_back(k::Value(d));  // finite bounding boxes
  values.push_back(k::Value(true));
  for (const Field& f : fields) {
    const int32_t id = f.var->symbol->id;
    ASSERT_GE(id, 0) << f.name;
    ASSERT_NE(k::detail::g_RealWrites[id].real, nullptr) << f.name << " is written by its typed form";
    for (const k::Value& x : values) {
      CInstance* table = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
      CInstance* typed = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
      for (CInstance* i : {table, typed}) {
        h_.SetVar(i, "speed", 3);
        h_.SetVar(i, "direction", 10);
        h_.SetVar(i, "image_xscale", 2);
      }
      ASSERT_TRUE(g_BuiltinVariables[id].setter(table, VARIABLE_NO_INDEX, const_cast<RValue*>(x.get())));
      {
        k::Frame frame("test", typed, typed);
        *f.var = x;
      }
      for (const char* other : readBack) {
        // No box at infinity (which a number beyond single precision becomes).
        if (std::strncmp(other, "bbox", 4) == 0 && !std::isfinite(static_cast<float>(x.Real()))) continue;
        const std::string what = std::string(other) + " after " + f.name + " = " + x.Text();
        ExpectSame(k::Value(h_.VarReal(typed, other)), k::Value(h_.VarReal(table, other)), what);
      }
    }
  }
  // A setter stood in for is called.
  CInstance* self = h_.Create(h_.Object("objBlocker"), 100, 100, 0);
  const TSetVarRoutine linked = g_BuiltinVariables[kvlv_depth.id].setter;
  Variable_SetBuiltinAccessors(kvlv_depth.id, g_BuiltinVariables[kvlv_depth.id].getter, &StandInSetter);
  g_standInSetterCalled = false;
  {
    k::Frame frame("test", self, self);
    k::var::depth = 55;
  }
  Variable_SetBuiltinAccessors(kvlv_depth.id, g_BuiltinVariables[kvlv_depth.id].getter, linked);
  EXPECT_TRUE(g_standInSetterCalled);
  EXPECT_NE(h_.VarReal(self, "depth"), 55);
  // A struct's member of the same name.
  const k::Value point = k::MakeStruct();
  {
    k::Frame frame("test", reinterpret_cast<CInstance*>(point.v.pObj), nullptr);
    k::var::depth = 8.5;
  }
  EXPECT_EQ(point[kvlv_depth].Real(), 8.5);
}

// view_camera[i] read as a number gives the bits its getter gives, for each
// view, an index past the views and one below them (both read view 0), a view
// whose camera was set and one set to a camera that is none; with the getter
// stood in for, nothing is read, so the caller's read calls the stand-in.
int g_cameraStandInReads = 0;
bool StandInCamera(CInstance*, int32_t, RValue* r) {
  ++g_cameraStandInReads;
  r->val = 77, r->flags = 0, r->kind = VALUE_REAL;
  return true;
}

TEST_F(DirectForms, TheViewCameraReadAsANumberIsItsGetter) {
  const int32_t id = kvlv_view_camera.id;
  ASSERT_GE(id, 0);
  const TGetVarRoutine linked = g_BuiltinVariables[id].getter;
  const k::Value made = InvokeBuiltin(kvlf_camera_create);
  k::global::view_camera[3] = made;
  k::global::view_camera[5] = k::Value(-1);
  for (int32_t view : {0, 1, 3, 5, 7, 8, -1, 1000}) {
    SCOPED_TRACE(testing::Message() << "view " << view);
    double number = 0.25;
    ASSERT_TRUE(k::ViewCameraNumber(view, &number));
    k::Value table;
    ASSERT_TRUE(linked(nullptr, view, &table.v));
    ExpectSame(k::Value(number), table, "the camera of the view");
  }
  Variable_SetBuiltinAccessors(id, &StandInCamera, g_BuiltinVariables[id].setter);
  double number = 0.25;
  const bool read = k::ViewCameraNumber(0, &number);
  const double standIn = k::Value(k::global::view_camera[0]).Real();
  Variable_SetBuiltinAccessors(id, linked, g_BuiltinVariables[id].setter);
  EXPECT_FALSE(read);
  EXPECT_EQ(number, 0.25) << "nothing read";
  EXPECT_EQ(standIn, 77);
  EXPECT_EQ(g_cameraStandInReads, 1);
  k::global::view_camera[3] = k::Value(-1);
  InvokeBuiltin(kvlf_camera_destroy, made);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// The step factor as a plain number is delta_time / 1,000,000 x 60 by the getter
// the table holds, read again after each write of the table: the harness's frame
// time, a getter stood in for with a number or with what is none (nothing read
// then), and the linked getter given back.
RValue g_deltaStandIn{};
bool StandInDeltaTime(CInstance*, int32_t, RValue* r) {
  *r = g_deltaStandIn;
  return true;
}

TEST_F(DirectForms, TheStepFactorReadsDeltaTimeByTheGetterTheTableHolds) {
  const int32_t id = kvlv_delta_time.id;
  ASSERT_GE(id, 0);
  const TGetVarRoutine linked = g_BuiltinVariables[id].getter;
  double linkedFactor = -1;
  ASSERT_TRUE(k::StepFactor(&linkedFactor));
  ExpectSame(k::Value(linkedFactor), k::StepFactor(), "the harness's frame time");
  const struct {
    RValue value;
    bool number;
  } cases[] = {
      {RValue{.val = 33333, .flags = 0, .kind = VALUE_REAL}, true},
      {RValue{.val = -1e300, .flags = 0, .kind = VALUE_REAL}, true},
      {RValue{.v64 = 16667, .flags = 0, .kind = VALUE_INT64}, false},
      {RValue{.v64 = 0, .flags = 0, .kind = VALUE_UNDEFINED}, false},
  };
  for (const auto& c : cases) {
    g_deltaStandIn = c.value;
    Variable_SetBuiltinAccessors(id, &StandInDeltaTime, g_BuiltinVariables[id].setter);
    double f = 0.25;
    const bool read = k::StepFactor(&f);
    const k::Value asValues = c.number ? k::StepFactor() : k::Value();
    Variable_SetBuiltinAccessors(id, linked, g_BuiltinVariables[id].setter);
    SCOPED_TRACE(testing::Message() << "a delta_time of kind " << c.value.kind);
    EXPECT_EQ(read, c.number);
    if (c.number)
      ExpectSame(k::Value(f), asValues, "the stand-in's frame time");
    else
      EXPECT_EQ(f, 0.25) << "nothing read";
  }
  double f = -1;
  ASSERT_TRUE(k::StepFactor(&f));
  EXPECT_EQ(f, linkedFactor) << "the linked getter given back is read again";
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// The view depth called in line does what the script call does: the same depth
// and the same draws from the random sequence, with the gate open or shut, for
// the view's camera and for a camera that is none, for frame rates whole,
// fractional, negative, huge and NaN, under two maths epsilons, and with the
// frame rate of 60 held as a whole number of another kind (the values' path).
// Each path runs twice on its instance, so the in-line gate found for a rate is
// also the one used again.
TEST_F(DirectForms, ViewDepthInLineIsTheScriptCall) {
  const double kProgress[] = {0, 59.9, 61};
  const double kRates[] = {60, 59.9, 0.3, -7.5, 1e300, kNaN};
  const double kEpsilons[] = {0.00001, 0.5};
  const k::Value cameras[] = {k::Value(k::global::view_camera[0]), k::Value(9999)};
  game_test::Value whole;
  whole.v.v64 = 60, whole.v.flags = 0, whole.v.kind = VALUE_INT64;
  for (double epsilon : kEpsilons)
    for (double progress : kProgress)
      for (const k::Value& camera : cameras)
        for (double rate : kRates) {
          h_.SetGlobal("FrameProgress", progress);
          const int paths = rate == 60 ? 4 : 2;
          DepthAndDraw got[4];
          for (int path = 0; path < paths; ++path) {
            h_.SetGlobal("FPSTarget", path < 2 ? game_test::Value(rate) : whole);
            got[path] = ViewDepthOfANewBlocker(310.5, -42.25, camera, epsilon, path % 2 == 0, 2);
          }
          const std::string what = "progress " + std::to_string(progress) + ", camera " + camera.Text() + ", rate " +
                                   std::to_string(rate) + ", epsilon " + std::to_string(epsilon);
          for (int path = 1; path < paths; ++path) {
            ExpectSame(got[path].depth, got[0].depth, what + ", path " + std::to_string(path));
            ExpectSame(got[path].next, got[0].next, what + ", path " + std::to_string(path) + ", the next draw");
          }
        }
  h_.SetGlobal("FPSTarget", 60);
  EXPECT_TRUE(h_.ScriptErrors().empty());
}

// The view depth in line keeps what it found of the step's state for the next
// instance only while that state stays: through a table where each row changes
// one input (the camera moved, sized, turned, the frame's progress past the
// gate and back, the frame rate, the maths epsilon, the point alone), every
// in-line depth, the first after the change and the one after it, and the next
// draw are those of the script call in the same state.
TEST_F(DirectForms, TheViewDepthInLineGoesWithEachChangeOfItsInputs) {
  struct Row {
    double viewX, viewY, width, height, angle, progress, rate, epsilon, x, y;
  } rows[] = {
      {0, 0, 1920, 1080, 0, 0, 60, 0.00001, 310.5, -42.25},   {35, 0, 1920, 1080, 0, 0, 60, 0.00001, 310.5, -42.25},
      {35, -8, 1920, 1080, 0, 0, 60, 0.00001, 310.5, -42.25}, {35, -8, 960, 1080, 0, 0, 60, 0.00001, 310.5, -42.25},
      {35, -8, 960, 540, 0, 0, 60, 0.00001, 310.5, -42.25},   {35, -8, 960, 540, 33.5, 0, 60, 0.00001, 310.5, -42.25},
      {35, -8, 960, 540, 33.5, 61, 60, 0.00001, 310.5, -42.25}, {35, -8, 960, 540, 33.5, 0, 60, 0.00001, 310.5, -42.25},
      {35, -8, 960, 540, 33.5, 0, 30, 0.00001, 310.5, -42.25}, {35, -8, 960, 540, 33.5, 30.1, 30, 0.5, 310.5, -42.25},
      {35, -8, 960, 540, 33.5, 30.1, 30, 0.00001, 310.5, -42.25}, {35, -8, 960, 540, 33.5, 30.1, 30, 0.00001, -7, 1e6},
  };
  const k::Value camera = k::global::view_camera[0];
  const game_test::Value cam(camera.Real());
  for (const Row& r : rows) {
    const std::string what = "view " + std::to_string(r.viewX) + ", " + std::to_string(r.viewY) + ", " +
                             std::to_string(r.width) + " x " + std::to_string(r.height) + " at " +
                             std::to_string(r.angle) + ", progress " + std::to_string(r.progress) + ", rate " +
                             std::to_string(r.rate) + ", epsilon " + std::to_string(r.epsilon);
    h_.Call("camera_set_view_pos", {cam, r.viewX, r.viewY});
    h_.Call("camera_set_view_size", {cam, r.width, r.height});
    h_.Call("camera_set_view_angle", {cam, r.angle});
    h_.SetGlobal("FrameProgress", r.progress);
    h_.SetGlobal("FPSTarget", r.rate);
    DepthAndDraw got[3];
    for (int path = 0; path < 3; ++path) got[path] = ViewDepthOfANewBlocker(r.x, r.y, camera, r.epsilon, path < 2, 1);
    for (int path = 0; path < 2; ++path) {
      ExpectSame(got[path].depth, got[2].depth, what + ", in line " + std::to_string(path));
      ExpectSame(got[path].next, got[2].next, what + ", in line " + std::to_string(path) + ", the next draw");
    }
  }
  h_.Call("camera_set_view_pos", {cam, 0, 0});
  h_.Call("camera_set_view_size", {cam, 1920, 1080});
  h_.Call("camera_set_view_angle", {cam, 0});
  h_.SetGlobal("FPSTarget", 60);
  h_.SetGlobal("FrameProgress", 0);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// The draw forms: the colours and the draw state they leave, and the vertices
// (and a shape's indices) each shape writes into the open batch, byte for byte
// those the built-in writes for the same arguments.
std::vector<uint8_t> Drawn(void (*draw)(bool direct), bool direct) {
  GR_D3D_FlushBatch();
  draw(direct);
  const VertexBatch& b = g_VertexBatch;
  std::vector<uint8_t> out(b.memory, b.memory + (b.primitive == kPrimNone ? 0 : b.count * b.stride));
  const auto* indices = reinterpret_cast<const uint8_t*>(b.indices);
  if (b.primitive != kPrimNone) out.insert(out.end(), indices, indices + b.indexCount * sizeof(uint16_t));
  out.push_back(static_cast<uint8_t>(b.indexCount));
  out.push_back(static_cast<uint8_t>(b.primitive));
  GR_D3D_FlushBatch();
  return out;
}

// On the device that draws nothing, what a draw leaves of the batch instead of
// its vertices: the room taken, its batch and runs, the texture, the requests,
// the device draws and vertices once submitted, and the white corners kept. The
// draw follows a white rectangle, so that a sprite's first quad ends a batch,
// and starts from the corners of a white alpha of 1.
std::vector<uint8_t> Reserved(void (*draw)(bool direct), bool direct) {
  GR_D3D_FlushBatch();
  GR_Color_QuadCorners(0xFFFFFF, 1.0f);
  GR_Draw_RectangleColor(0, 0, 4, 4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false);
  const VertexBatchStats before = g_VertexBatchStats;
  draw(direct);
  const VertexBatch& b = g_VertexBatch;
  std::vector<int64_t> trace = {b.count, b.primitive, b.runCount, b.stride, b.indexCount,
                                static_cast<int64_t>(reinterpret_cast<intptr_t>(b.texture)),
                                g_VertexBatchStats.allocCalls - before.allocCalls};
  GR_D3D_FlushBatch();
  uint32_t alphaBits;
  std::memcpy(&alphaBits, &g_DrawState.whiteAlpha, sizeof alphaBits);
  trace.insert(trace.end(), {g_VertexBatchStats.drawCalls - before.drawCalls,
                             g_VertexBatchStats.frameVertices - before.frameVertices, alphaBits,
                             g_DrawState.whitePlain[0], g_DrawState.whiteCorner[0]});
  const auto* bytes = reinterpret_cast<const uint8_t*>(trace.data());
  return std::vector<uint8_t>(bytes, bytes + trace.size() * sizeof(int64_t));
}

const double kCoords[] = {0.0, -0.0, 0.5, 100.25, -37.75, 1e-30, 1e30, 1e300, kInf, -kInf, kNaN};
double g_at = 0;  // the coordinate the draws below use

TEST_F(DirectForms, DrawStateAndColoursAreWhatTheTableGives) {
  const double colours[] = {0, 255, 16777215, 12345.9, -1, -12345.5, 4294967296.0 + 77, 1e300, kNaN, kInf};
  for (double c : colours) {
    const k::Value v(c);
    const std::string at = "at " + std::to_string(c);
    ExpectSame(k::make_colour_rgb(v, 7, v), InvokeBuiltin(kvlf_make_colour_rgb, v, 7, v), "make_colour_rgb " + at);
    ExpectSame(k::colour_get_red(v), InvokeBuiltin(kvlf_colour_get_red, v), "red " + at);
    ExpectSame(k::colour_get_green(v), InvokeBuiltin(kvlf_colour_get_green, v), "green " + at);
    ExpectSame(k::colour_get_blue(v), InvokeBuiltin(kvlf_colour_get_blue, v), "blue " + at);
    ExpectSame(k::draw_set_colour(v), InvokeBuiltin(kvlf_draw_set_colour, v), "set colour's result " + at);
    const k::Value direct = k::draw_get_colour();
    InvokeBuiltin(kvlf_draw_set_colour, 99);
    InvokeBuiltin(kvlf_draw_set_colour, v);
    ExpectSame(direct, InvokeBuiltin(kvlf_draw_get_colour), "colour set " + at);
  }
  for (double a : {0.0, 0.25, 1.0, 1.5, -3.0, 1e300, kNaN}) {
    const k::Value v(a);
    k::draw_set_alpha(v);
    const k::Value direct = k::draw_get_alpha();
    InvokeBuiltin(kvlf_draw_set_alpha, 0.5);
    InvokeBuiltin(kvlf_draw_set_alpha, v);
    ExpectSame(direct, InvokeBuiltin(kvlf_draw_get_alpha), "alpha " + std::to_string(a));
  }
  InvokeBuiltin(kvlf_draw_set_alpha, 1);
  // Bools and C++ numbers as the table lays them out.
  ExpectSame(k::make_colour_rgb(true, 2.75, int64_t{-3}), InvokeBuiltin(kvlf_make_colour_rgb, true, 2.75, int64_t{-3}),
             "make_colour_rgb of C++ values");
}

// The fog's four render states and the result that gpu_set_fog leaves, from a
// fog set otherwise before: switches, colours and distances of every kind the
// whole-number and float readers meet, C++ numbers and bools as the table lays
// them out, and a text, which the table converts.
TEST_F(DirectForms, FogIsSetAsTheTableSetsIt) {
  struct Fog {
    uint32_t enable, colour, start, end;
    bool operator==(const Fog&) const = default;
  };
  auto fog = [] {
    const RenderStateManager& m = g_RenderStateManager;
    return Fog{m.GetRenderState(eRS_FogEnable), m.GetRenderState(eRS_FogColour), m.GetRenderState(eRS_FogStart),
               m.GetRenderState(eRS_FogEnd)};
  };
  auto before = [] { InvokeBuiltin(kvlf_gpu_set_fog, 3, 0x123456, 7.5, 9.25); };
  auto compare = [&](auto direct, auto table, const std::string& what) {
    before();
    const k::Value d = direct();
    const Fog directFog = fog();
    before();
    const k::Value t = table();
    EXPECT_TRUE(directFog == fog()) << what << ": enable " << directFog.enable << " colour " << directFog.colour;
    ExpectSame(d, t, what);
  };
  const double switches[] = {0, 1, 0.5, 0.99, 1.7, -1, -0.5, 2, 4294967296.0, 4294967296.0 + 1, 1e300, kNaN, kInf};
  const double colours[] = {0, 255, 16777215, 12345.9, -1, 4294967296.0 + 77, 1e300, kNaN};
  const double distances[] = {0, 1.5, -3, 1e-30, 1e300, kNaN, -kInf};
  for (double e : switches)
    for (double c : colours)
      for (double d : distances) {
        const k::Value ev(e), cv(c), sv(d), fv(-d / 3);
        compare([&] { return k::gpu_set_fog(ev, cv, sv, fv); },
                [&] { return InvokeBuiltin(kvlf_gpu_set_fog, ev, cv, sv, fv); },
                "fog " + std::to_string(e) + " " + std::to_string(c) + " " + std::to_string(d));
      }
  compare([] { return k::gpu_set_fog(true, 255, 0, 0); }, [] { return InvokeBuiltin(kvlf_gpu_set_fog, true, 255, 0, 0); },
          "a bool switch");
  compare([] { return k::gpu_set_fog(false, 255, 1, 2); },
          [] { return InvokeBuiltin(kvlf_gpu_set_fog, false, 255, 1, 2); }, "a bool off");
  compare([] { return k::gpu_set_fog(1, int64_t{-7}, 2.5f, 3.0); },
          [] { return InvokeBuiltin(kvlf_gpu_set_fog, 1, int64_t{-7}, 2.5f, 3.0); }, "C++ numbers");
  compare([] { return k::gpu_set_fog(k::Text("1"), 255, 4, 5); },
          [] { return InvokeBuiltin(kvlf_gpu_set_fog, k::Text("1"), 255, 4, 5); }, "a text switch");
  InvokeBuiltin(kvlf_gpu_set_fog, 0, 0, 0, 0);
}

// gpu_set_tex_filter: both filters of every sampler stage and the result, from
// the filters set the other way before; numbers and bools, and the global the
// menus pass, holding each of those kinds.
TEST_F(DirectForms, TextureFilteringIsSwitchedAsTheTableSwitchesIt) {
  auto filters = [] {
    std::vector<uint32_t> out;
    for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage) {
      out.push_back(g_RenderStateManager.GetSamplerState(stage, eSS_MagFilter));
      out.push_back(g_RenderStateManager.GetSamplerState(stage, eSS_MinFilter));
    }
    return out;
  };
  auto compare = [&](auto direct, auto table, const std::string& what) {
    for (int before : {0, 1}) {
      InvokeBuiltin(kvlf_gpu_set_tex_filter, before);
      const k::Value d = direct();
      const std::vector<uint32_t> directFilters = filters();
      InvokeBuiltin(kvlf_gpu_set_tex_filter, before);
      const k::Value t = table();
      EXPECT_EQ(directFilters, filters()) << what << " from " << before;
      ExpectSame(d, t, what);
    }
  };
  const k::Value values[] = {k::Value(0.0), k::Value(1.0),  k::Value(0.5),  k::Value(0.5000001), k::Value(-1.0),
                             k::Value(kNaN), k::Value(kInf), k::Value(true), k::Value(false)};
  const game_test::Value saved = h_.Global("TextureFilter");
  for (const k::Value& v : values) {
    const std::string what = "the value " + v.Text();
    compare([&] { return k::gpu_set_tex_filter(v); }, [&] { return InvokeBuiltin(kvlf_gpu_set_tex_filter, v); },
            what);
    h_.SetGlobal("TextureFilter", game_test::Value::Of(v.v));
    compare([] { return k::gpu_set_tex_filter(k::global::TextureFilter); },
            [] { return InvokeBuiltin(kvlf_gpu_set_tex_filter, k::global::TextureFilter); }, "the global of " + what);
  }
  h_.SetGlobal("TextureFilter", saved);
  for (int i : {0, 1, 2, -3})
    compare([i] { return k::gpu_set_tex_filter(i); }, [i] { return InvokeBuiltin(kvlf_gpu_set_tex_filter, i); },
            "the int " + std::to_string(i));
  InvokeBuiltin(kvlf_gpu_set_tex_filter, 0);
}

// The GUI layer's size as the table gives it, as it follows the window, a set
// size and the maximised layer.
TEST_F(DirectForms, GuiSizeIsWhatTheTableGives) {
  auto compare = [](const std::string& what) {
    ExpectSame(k::display_get_gui_width(), InvokeBuiltin(kvlf_display_get_gui_width), what + ": width");
    ExpectSame(k::display_get_gui_height(), InvokeBuiltin(kvlf_display_get_gui_height), what + ": height");
  };
  compare("as started");
  InvokeBuiltin(kvlf_display_set_gui_size, 320, 181);
  EXPECT_EQ(k::display_get_gui_width().Real(), 320);
  compare("a set size");
  InvokeBuiltin(kvlf_display_set_gui_size, 1000.75, -1);
  compare("a width alone");
  h_.Call("display_set_gui_maximise", {2, 0.5});
  compare("maximised and scaled");
  InvokeBuiltin(kvlf_display_set_gui_size, -1, -1);
  compare("the window's size again");
}

TEST_F(DirectForms, ShapesWriteTheVerticesTheTableWrites) {
  struct Shape {
    const char* name;
    void (*draw)(bool direct);
  } shapes[] = {
      {"line", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_line(x, 4, 50.5, x) : InvokeBuiltin(kvlf_draw_line, x, 4, 50.5, x);
       }},
      {"filled circle", [](bool d) {
         const k::Value r(g_at);
         d ? k::draw_circle(10, 20, r, false) : InvokeBuiltin(kvlf_draw_circle, 10, 20, r, false);
       }},
      {"circle outlined by the coordinate's truth", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_circle(x, 20, 6.5, x) : InvokeBuiltin(kvlf_draw_circle, x, 20, 6.5, x);
       }},
      {"circle outlined by a bool value", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_circle(x, x, 3, k::Value(true)) : InvokeBuiltin(kvlf_draw_circle, x, x, 3, k::Value(true));
       }},
      {"line of a width and two colours", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_line_width_color(x, 4, 50.5, x, x, 255, x)
           : InvokeBuiltin(kvlf_draw_line_width_color, x, 4, 50.5, x, x, 255, x);
       }},
      {"line of plain numbers and C++ values", [](bool d) {
         const k::Number x(g_at);
         d ? k::draw_line_width_color(x, 4.5f, int64_t{50}, x * 2, true, k::Number(65280), 16777215)
           : InvokeBuiltin(kvlf_draw_line_width_color, x, 4.5f, int64_t{50}, x * 2, true, k::Number(65280), 16777215);
       }},
      {"circle of two colours outlined by the coordinate's truth", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_circle_color(x, 20, 6.5, 255, x, x) : InvokeBuiltin(kvlf_draw_circle_color, x, 20, 6.5, 255, x, x);
       }},
      {"circle of two colours outlined by bools", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_circle_color(x, x, 3, 65280, 16777215, g_at > 1)
           : InvokeBuiltin(kvlf_draw_circle_color, x, x, 3, 65280, 16777215, g_at > 1);
         d ? k::draw_circle_color(x, 5, k::Number(2), 0, true, k::Value(g_at < 1))
           : InvokeBuiltin(kvlf_draw_circle_color, x, 5, k::Number(2), 0, true, k::Value(g_at < 1));
       }},
      {"strip of vertices", [](bool d) {
         const k::Value x(g_at);
         InvokeBuiltin(kvlf_draw_primitive_begin, 5);
         for (double y : {0.0, 2.5, -7.0}) d ? k::draw_vertex(x, y) : InvokeBuiltin(kvlf_draw_vertex, x, y);
         InvokeBuiltin(kvlf_draw_primitive_end);
       }},
  };
  InvokeBuiltin(kvlf_draw_set_colour, 4567);
  // The null device draws nothing, so the batch would keep no vertices to compare.
  const bool drawsNothing = g_VertexBatch.drawsNothing;
  g_VertexBatch.drawsNothing = false;
  for (const Shape& s : shapes) {
    for (double at : kCoords) {
      g_at = at;
      const std::vector<uint8_t> direct = Drawn(s.draw, true), table = Drawn(s.draw, false);
      EXPECT_GT(table.size(), 1u) << s.name << " at " << at << " drew nothing";
      EXPECT_EQ(direct, table) << s.name << " at " << at;
    }
  }
  g_VertexBatch.drawsNothing = drawsNothing;
}

// draw_sprite_ext from game code: the vertices the table's built-in writes,
// for sprites by number and by reference, frames read from the drawing
// instance, scales, angles, colours and alphas of every kind the readers take
// (those the in-line form leaves to the table included).
k::Value g_sprite, g_frame, g_colour;
TEST_F(DirectForms, SpritesDrawnExtendedWriteTheVerticesTheTableWrites) {
  CInstance* self = h_.Create(h_.Object("objBlocker"), 50, 60, 0);
  h_.SetVar(self, "image_index", 2.5);
  h_.SetVar(self, "image_blend", 65535);
  const k::Value reference = k::asset_get_index("sprCursor");
  ASSERT_EQ(reference.Kind(), VALUE_REF);
  self->m_spriteIndex = static_cast<int32_t>(reference.v.v64 & 0xFFFFFFFF);
  const k::Value byNumber(static_cast<int>(reference.v.v64 & 0xFFFFFFFF));
  struct Case {
    const char* name;
    k::Value sprite, frame, colour;
  } cases[] = {
      {"by number", byNumber, k::Value(0), k::Value(16777215)},
      {"by reference", reference, k::Value(1.75), k::Value(255)},
      {"frame of the instance", byNumber, k::Value(-1), k::Value(12345.9)},
      {"frame as a bool", reference, k::Value(true), k::Value(-1)},
      {"large frame", byNumber, k::Value(1e9), k::Value(-12345.5)},
      {"colour past the int range", byNumber, k::Value(0), k::Value(4294967296.0 + 77)},
      {"colour not a number", byNumber, k::Value(0), k::Value(kNaN)},
      {"colour as a bool", byNumber, k::Value(0), k::Value(true)},
      {"sprite number with a fraction", k::Value(byNumber.Real() + 0.75), k::Value(0), k::Value(99)},
  };
  struct Draw {
    const char* name;
    void (*draw)(bool direct);
  } draws[] = {
      {"numbers of the code", [](bool d) {
         d ? k::draw_sprite_ext(g_sprite, g_frame, g_at, 40.5, 2, -1.5, g_at, g_colour, 0.75)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, g_frame, g_at, 40.5, 2, -1.5, g_at, g_colour, 0.75);
       }},
      {"values and bools", [](bool d) {
         const k::Value x(g_at), scale(true);
         d ? k::draw_sprite_ext(g_sprite, g_frame, x, x, scale, x, k::Value(30), g_colour, x)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, g_frame, x, x, scale, x, k::Value(30), g_colour, x);
       }},
      {"plain numbers", [](bool d) {
         const k::Number x(g_at);
         d ? k::draw_sprite_ext(g_sprite, g_frame, x, x * 2, x, k::Number(1), x, g_colour, k::Number(1))
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, g_frame, x, x * 2, x, k::Number(1), x, g_colour,
                           k::Number(1));
       }},
      // The instance's own variables: built-ins by their getters and as their
      // record's fields, members that hold a number or a bool.
      {"variables of the instance", [](bool d) {
         d ? k::draw_sprite_ext(g_sprite, k::var::image_index, k::var::x, k::var::leanX, k::var::image_xscale,
                                k::var::xx, k::var::image_angle, g_colour, k::var::image_alpha)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, k::var::image_index, k::var::x, k::var::leanX,
                           k::var::image_xscale, k::var::xx, k::var::image_angle, g_colour, k::var::image_alpha);
       }},
      // The instance's sprite and blend, built-ins read by their getters' form.
      {"sprite and blend of the instance", [](bool d) {
         d ? k::draw_sprite_ext(k::var::sprite_index, k::var::image_index, k::var::xx, k::var::y, k::var::xx,
                                k::var::image_yscale, k::var::leanX, k::var::image_blend, k::var::image_alpha)
           : InvokeBuiltin(kvlf_draw_sprite_ext, k::var::sprite_index, k::var::image_index, k::var::xx, k::var::y,
                           k::var::xx, k::var::image_yscale, k::var::leanX, k::var::image_blend,
                           k::var::image_alpha);
       }},
      {"flags and whole numbers the code holds", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_sprite_ext(g_sprite, 1, x, 2.5f, true, false, int64_t{45}, 65280, x)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, 1, x, 2.5f, true, false, int64_t{45}, 65280, x);
       }},
      {"colour as a bool the code holds", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_sprite_ext(g_sprite, 0, x, x, 1, 1, 0, true, 1)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, 0, x, x, 1, 1, 0, true, 1);
       }},
      {"colour as a plain number", [](bool d) {
         const k::Value x(g_at);
         d ? k::draw_sprite_ext(g_sprite, 0, x, x, 1, 1, 0, k::Number(g_at), 1)
           : InvokeBuiltin(kvlf_draw_sprite_ext, g_sprite, 0, x, x, 1, 1, 0, k::Number(g_at), 1);
       }},
  };
  const bool drawsNothing = g_VertexBatch.drawsNothing;
  const game_test::Value members[] = {game_test::Value(3.25), game_test::Value::Bool(true), game_test::Value(-0.5)};
  // On a device that draws, the same vertices; on the device that draws
  // nothing, the same room, batches and corners.
  for (const bool nothing : {false, true}) {
    g_VertexBatch.drawsNothing = nothing;
    k::Frame frame("test", self, self);
    for (const Case& c : cases) {
      g_sprite = c.sprite, g_frame = c.frame, g_colour = c.colour;
      for (const Draw& d : draws) {
        for (double at : {0.0, 1.0, -37.75, 100.25, 1e30, kNaN}) {
          g_at = at;
          h_.SetVar(self, "x", at);
          h_.SetVar(self, "leanX", at);
          h_.SetVar(self, "xx", members[static_cast<size_t>(&d - draws + (at < 0)) % std::size(members)]);
          if (nothing) {
            EXPECT_EQ(Reserved(d.draw, true), Reserved(d.draw, false))
                << "drawing nothing: " << c.name << ", " << d.name << " at " << at;
            continue;
          }
          const std::vector<uint8_t> direct = Drawn(d.draw, true), table = Drawn(d.draw, false);
          if (at >= 0 && at < 200) {  // inside the view
            EXPECT_GT(table.size(), 2u) << c.name << ", " << d.name << " at " << at << " drew nothing";
          }
          EXPECT_EQ(direct, table) << c.name << ", " << d.name << " at " << at;
        }
      }
    }
    // The frame the instance shows is read once a draw, as the table reads it.
    EXPECT_EQ(h_.VarReal(self, "image_index"), 2.5);
  }
  g_VertexBatch.drawsNothing = drawsNothing;
  g_sprite = g_frame = g_colour = k::Value();
}

// Arguments the sprite reader refuses raise the table's errors, with its texts.
TEST_F(DirectForms, SpritesDrawnExtendedRefuseWhatTheTableRefuses) {
  // NaN is no number inside the table for the in-line reader: the table's
  // reader takes it (and draws nothing) without an error.
  const struct {
    k::Value sprite;
    bool raises;
  } refused[] = {{k::Value(-1), true}, {k::Value(1e6), true}, {k::Value("sprCursor"), true}, {k::Value(), true},
                 {k::Value(kNaN), false}};
  auto errorOf = [](bool direct, const k::Value& sprite) {
    try {
      direct ? k::draw_sprite_ext(sprite, 0, 1, 2, 1, 1, 0, 255, 1)
             : InvokeBuiltin(kvlf_draw_sprite_ext, sprite, 0, 1, 2, 1, 1, 0, 255, 1);
    } catch (const ZRKVLException& e) {
      return Exception_ReportText(&e.value, e.info.get());
    }
    return std::string("no error");
  };
  for (const auto& r : refused) {
    const std::string table = errorOf(false, r.sprite);
    EXPECT_EQ(table != "no error", r.raises) << r.sprite.Text() << ": " << table;
    EXPECT_EQ(errorOf(true, r.sprite), table) << r.sprite.Text();
  }
  // A string in place of a number.
  auto numberError = [](bool direct) {
    try {
      direct ? k::draw_sprite_ext(0, 0, "one", 2, 1, 1, 0, 255, 1)
             : InvokeBuiltin(kvlf_draw_sprite_ext, 0, 0, "one", 2, 1, 1, 0, 255, 1);
    } catch (const ZRKVLException& e) {
      return Exception_ReportText(&e.value, e.info.get());
    }
    return std::string("no error");
  };
  EXPECT_EQ(numberError(true), numberError(false));
}

// A run of one sprite's draws (a stack of slices, each at its own sub-image,
// place and colour): every draw writes the vertices draw_sprite_ext writes with
// the same arguments, for shared numbers of every kind the readers take. A run
// the in-line form would refuse is not begun, and a draw whose own numbers it
// refuses is left to the caller's call of the built-in, which draws as the
// table does.
struct RunShared {
  const char* name;
  k::Value sprite, xscale, yscale, angle, alpha;
  bool begins;
};
struct RunStep {
  k::Value frame, colour;
  double dx;
  bool inRun;  // drawn by the run, once begun
};
const RunShared* g_shared = nullptr;
const RunStep* g_steps = nullptr;
size_t g_stepCount = 0;
bool g_begun = false;
size_t g_drawnInRun = 0;
void DrawRun(bool direct) {
  const RunShared& s = *g_shared;
  k::SpriteExtRun run;
  g_begun = direct && run.Begin(s.sprite, s.xscale, s.yscale, s.angle, s.alpha);
  for (size_t i = 0; i < g_stepCount; ++i) {
    const RunStep& step = g_steps[i];
    const k::Number x(g_at + step.dx), y(40.5 - step.dx);
    if (g_begun && run.Draw(step.frame, x, y, step.colour)) {
      ++g_drawnInRun;
      continue;
    }
    InvokeBuiltin(kvlf_draw_sprite_ext, s.sprite, step.frame, x, y, s.xscale, s.yscale, s.angle, step.colour,
                  s.alpha);
  }
}
TEST_F(DirectForms, ARunOfSpriteDrawsWritesTheVerticesTheTableWrites) {
  CInstance* self = h_.Create(h_.Object("objBlocker"), 50, 60, 0);
  h_.SetVar(self, "image_index", 2.5);
  const k::Value reference = k::asset_get_index("sprCursor");
  ASSERT_EQ(reference.Kind(), VALUE_REF);
  const k::Value byNumber(static_cast<int>(reference.v.v64 & 0xFFFFFFFF));
  const RunShared shared[] = {
      {"numbers", byNumber, k::Value(1.5), k::Value(-2), k::Value(30), k::Value(0.75), true},
      {"by reference, bools", reference, k::Value(true), k::Value(false), k::Value(-720.5), k::Value(true), true},
      {"odd numbers", byNumber, k::Value(kNaN), k::Value(1e30), k::Value(kInf), k::Value(-0.0), true},
      {"a scale as text", byNumber, k::Value("2"), k::Value(1), k::Value(0), k::Value(1), false},
      {"an undefined alpha", reference, k::Value(1), k::Value(1), k::Value(0), k::Value(), false},
      {"a sprite past the table", k::Value(1e6), k::Value(1), k::Value(1), k::Value(0), k::Value(1), false},
      {"a sprite as text", k::Value("sprCursor"), k::Value(1), k::Value(1), k::Value(0), k::Value(1), false},
  };
  const RunStep steps[] = {
      {k::Value(0), k::Value(16777215), 0, true},
      {k::Value(1.75), k::Value(255), 12.5, true},
      {k::Value(-1), k::Value(12345.9), -30, true},  // the frame the instance shows
      {k::Value(true), k::Value(-1), 3, true},
      {k::Value(0), k::Value(4294967296.0 + 77), 1, false},  // a colour past the int range
      {k::Value(0), k::Value(true), 2, false},               // a colour as a bool
      {k::Value("1"), k::Value(255), 4, false},              // a frame as text
      {k::Value(1e9), k::Value(kNaN), 5, false},
      {k::Value(2), k::Value(-12345.5), 6, true},
  };
  const bool drawsNothing = g_VertexBatch.drawsNothing;
  g_VertexBatch.drawsNothing = false;
  {
    k::Frame frame("test", self, self);
    for (const RunShared& s : shared) {
      g_shared = &s;
      // Refused shared numbers raise the table's errors: those runs are only
      // begun (and refused) with steps that draw nothing.
      if (!s.begins) {
        k::SpriteExtRun run;
        EXPECT_FALSE(run.Begin(s.sprite, s.xscale, s.yscale, s.angle, s.alpha)) << s.name;
        continue;
      }
      for (const RunStep& step : steps) {
        for (double at : {0.0, 100.25, -37.75, kNaN}) {
          g_at = at;
          g_steps = &step;
          g_stepCount = 1;
          g_drawnInRun = 0;
          const std::vector<uint8_t> direct = Drawn(DrawRun, true);
          EXPECT_TRUE(g_begun) << s.name;
          EXPECT_EQ(g_drawnInRun, step.inRun ? 1u : 0u) << s.name << ", frame " << step.frame.Text();
          const std::vector<uint8_t> table = Drawn(DrawRun, false);
          if (at == 0.0) { EXPECT_GT(table.size(), 2u) << s.name << " drew nothing"; }
          EXPECT_EQ(direct, table) << s.name << ", frame " << step.frame.Text() << " at " << at;
        }
      }
      // The whole stack in one batch, the refused steps among the others. A
      // texture's first use ends the batch before it: the stack is drawn once
      // first, so that both draws below make one batch.
      g_at = 20;
      g_steps = steps;
      g_stepCount = std::size(steps);
      Drawn(DrawRun, false);
      g_drawnInRun = 0;
      const std::vector<uint8_t> direct = Drawn(DrawRun, true);
      EXPECT_EQ(g_drawnInRun, 5u) << s.name;
      EXPECT_EQ(direct, Drawn(DrawRun, false)) << s.name;
      // On the device that draws nothing: the same room, batches and corners,
      // step by step and for the whole stack.
      g_VertexBatch.drawsNothing = true;
      for (const RunStep& step : steps) {
        for (double at : {0.0, 100.25, -37.75, kNaN}) {
          g_at = at;
          g_steps = &step;
          g_stepCount = 1;
          EXPECT_EQ(Reserved(DrawRun, true), Reserved(DrawRun, false))
              << "drawing nothing: " << s.name << ", frame " << step.frame.Text() << " at " << at;
        }
      }
      g_at = 20;
      g_steps = steps;
      g_stepCount = std::size(steps);
      g_drawnInRun = 0;
      const std::vector<uint8_t> reserved = Reserved(DrawRun, true);
      EXPECT_EQ(g_drawnInRun, 5u) << s.name;
      EXPECT_EQ(reserved, Reserved(DrawRun, false)) << "drawing nothing: " << s.name;
      g_VertexBatch.drawsNothing = false;
    }
    EXPECT_EQ(h_.VarReal(self, "image_index"), 2.5);

    // A run begun before the sprite's slot changes, or before a built-in is
    // stood in for, leaves each draw after it to the table.
    k::SpriteExtRun run;
    ASSERT_TRUE(run.Begin(byNumber, k::Value(1), k::Value(1), k::Value(0), k::Value(1)));
    const size_t slot = static_cast<size_t>(byNumber.Int());
    ASSERT_GT(g_SpriteTable.size(), 1u);
    const size_t other = slot == 0 ? 1 : 0;
    std::swap(g_SpriteTable[slot], g_SpriteTable[other]);
    EXPECT_FALSE(run.Draw(k::Value(0), k::Number(1), k::Number(2), k::Value(255)));
    std::swap(g_SpriteTable[slot], g_SpriteTable[other]);
    EXPECT_TRUE(run.Draw(k::Value(0), k::Number(1), k::Number(2), k::Value(255)));
    h_.RecordCalls({"draw_sprite_ext"});
    EXPECT_FALSE(run.Draw(k::Value(0), k::Number(1), k::Number(2), k::Value(255)));
    k::SpriteExtRun later;
    EXPECT_FALSE(later.Begin(byNumber, k::Value(1), k::Value(1), k::Value(0), k::Value(1)));
  }
  GR_D3D_FlushBatch();
  g_VertexBatch.drawsNothing = drawsNothing;
  g_shared = nullptr;
  g_steps = nullptr;
}

// A built-in called from game code is the running built-in while it runs (its
// errors name it) and the one running before is so again after it returns, and
// after its script error too.
TEST_F(DirectForms, TheRunningBuiltinIsTheCalledOneUntilItReturnsOrFails) {
  BuiltinFunction outer{"outer_builtin", nullptr, 0};
  BuiltinFunction* const saved = g_pCurrentFunction;
  g_pCurrentFunction = &outer;
  EXPECT_EQ(k::string(3).Text(), "3");
  EXPECT_EQ(g_pCurrentFunction, &outer);
  std::string error = "no error";
  try {
    k::draw_sprite_ext(k::Value("sprCursor"), 0, 1, 2, 1, 1, 0, 255, 1);
  } catch (const ZRKVLException& e) {
    error = Exception_ReportText(&e.value, e.info.get());
  }
  EXPECT_NE(error.find("draw_sprite_ext"), std::string::npos) << error;
  EXPECT_EQ(g_pCurrentFunction, &outer);
  g_pCurrentFunction = saved;
}

// A with-block visits the instances the runtime's block visits, as self with
// the code's self as other, and leaves self and other as they were, also when
// its body raises an error.
using Visits = std::vector<std::pair<CInstance*, CInstance*>>;
Visits RuntimeVisits(const k::Value& target) {
  WithBlockState state{};
  CInstance* self = k::Self();
  CInstance* other = k::Other();
  Visits out;
  if (ZRKVL_WithBegin(&state, &self, &other, target.get()) > 0) {
    do {
      out.emplace_back(self, other);
    } while (ZRKVL_WithNext(&state, &self, &other));
  }
  ZRKVL_WithEnd(&state, &self, &other);
  return out;
}
Visits LinkVisits(const k::Value& target) {
  Visits out;
  k::with(target, [&] { out.emplace_back(k::Self(), k::Other()); });
  return out;
}
TEST_F(DirectForms, WithBlocksVisitWhatTheRuntimesBlockVisits) {
  const int object = h_.Object("objBlocker");
  CInstance* a = h_.Create(object, 10, 10, 0);
  CInstance* b = h_.Create(object, 20, 20, 0);
  CInstance* asleep = h_.Create(object, 30, 30, 0);
  CInstance* gone = h_.Create(object, 40, 40, 0);
  h_.Call("instance_deactivate_object", {GameHarness::Id(asleep)});
  h_.Call("instance_destroy", {GameHarness::Id(gone)});
  CInstance* caller = h_.Create(object, 50, 50, 0);
  k::Value refOfA;
  {
    k::Frame frame("test", a, a);
    refOfA = k::var::id;
  }
  ASSERT_EQ(refOfA.Kind(), VALUE_REF);
  const struct {
    const char* name;
    k::Value target;
    size_t visits;
  } cases[] = {
      {"an instance by number", k::Value(GameHarness::Id(b)), 1},
      {"an instance by number with a fraction", k::Value(GameHarness::Id(b) + 0.5), 1},
      {"an instance by reference", refOfA, 1},
      {"a deactivated instance", k::Value(GameHarness::Id(asleep)), 0},
      {"a destroyed instance", k::Value(GameHarness::Id(gone)), 0},
      {"an id no instance has", k::Value(GameHarness::Id(caller) + 1000), 0},
      {"the object", k::Value(object), 3},
      {"self", k::Value(-1), 1},
      {"other", k::Value(-2), 1},
      {"noone", k::Value(k::noone), 0},
  };
  k::Frame frame("test", caller, b);
  for (const auto& c : cases) {
    const Visits runtime = RuntimeVisits(c.target);
    EXPECT_EQ(runtime.size(), c.visits) << c.name;
    EXPECT_EQ(LinkVisits(c.target), runtime) << c.name;
    EXPECT_EQ(k::Self(), caller) << c.name;
    EXPECT_EQ(k::Other(), b) << c.name;
  }
  // Nested blocks, the inner one over an instance by its id.
  Visits nested;
  k::with(k::Value(object), [&] {
    k::with(k::Value(GameHarness::Id(a)), [&] { nested.emplace_back(k::Self(), k::Other()); });
    nested.emplace_back(k::Self(), k::Other());
  });
  ASSERT_EQ(nested.size(), 6u);
  for (size_t i = 0; i < nested.size(); i += 2) {
    EXPECT_EQ(nested[i].first, a);
    EXPECT_EQ(nested[i].second, nested[i + 1].first);
    EXPECT_EQ(nested[i + 1].second, caller);
  }
  // An error raised in the block unwinds through it.
  try {
    k::with(k::Value(GameHarness::Id(a)), [] { ZRError("raised in the block"); });
    ADD_FAILURE() << "no error";
  } catch (const ZRKVLException&) {
  }
  EXPECT_EQ(k::Self(), caller);
  EXPECT_EQ(k::Other(), b);
}

// A built-in the table no longer holds as linked (here a recorder stands in
// for it) is called through the table: its calls are seen.
TEST_F(DirectForms, DrawFormsGoThroughTheTableWhileABuiltinIsStoodInFor) {
  h_.RecordCalls({"draw_circle", "make_colour_rgb", "draw_set_alpha", "draw_sprite_ext", "draw_line_width_color",
                  "draw_circle_color", "gpu_set_fog", "gpu_set_tex_filter", "display_get_gui_width"});
  h_.ClearCalls();
  k::draw_sprite_ext(0, 0, 1, 2, 1, 1, 0, 255, 1);
  ASSERT_EQ(CallsOf("draw_sprite_ext").size(), 1u);
  EXPECT_EQ(CallsOf("draw_sprite_ext")[0]->args[3].Real(), 2);
  k::draw_circle(1, 2, 3, false);
  k::make_colour_rgb(1, 2, 3);
  k::draw_set_alpha(0.5);
  k::draw_line(0, 0, 1, 1);
  ASSERT_EQ(CallsOf("draw_circle").size(), 1u);
  EXPECT_EQ(CallsOf("draw_circle")[0]->args[2].Real(), 3);
  EXPECT_EQ(CallsOf("make_colour_rgb").size(), 1u);
  EXPECT_EQ(CallsOf("draw_set_alpha").size(), 1u);
  k::draw_line_width_color(0, 0, 1, 1, 2, 255, 255);
  k::draw_circle_color(1, 2, 3, 255, 0, false);
  ASSERT_EQ(CallsOf("draw_line_width_color").size(), 1u);
  EXPECT_EQ(CallsOf("draw_line_width_color")[0]->args[4].Real(), 2);
  EXPECT_EQ(CallsOf("draw_circle_color").size(), 1u);
  k::gpu_set_fog(1, 255, 0, 0);
  ASSERT_EQ(CallsOf("gpu_set_fog").size(), 1u);
  EXPECT_EQ(CallsOf("gpu_set_fog")[0]->args[1].Real(), 255);
  k::gpu_set_tex_filter(1);
  k::display_get_gui_width();
  EXPECT_EQ(CallsOf("gpu_set_tex_filter").size(), 1u);
  EXPECT_EQ(CallsOf("display_get_gui_width").size(), 1u);
  EXPECT_EQ(k::make_colour_rgb(1, 2, 3).Real(), 1 + 2 * 256 + 3 * 65536);
  InvokeBuiltin(kvlf_draw_set_alpha, 1);
}

// Compound assignment and stepping by one: what the runtime's own operations
// leave in the value, for plain numbers and for the kinds they convert.
TEST_F(DirectForms, CompoundAssignmentsLeaveWhatTheRuntimeLeaves) {
  std::vector<k::Value> values;
  for (double x : kNumbers) values.emplace_back(x);
  values.emplace_back(true);
  values.emplace_back(int64_t{1} << 40);
  for (const k::Value& a : values) {
    for (const k::Value& b : values) {
      const std::string pair = a.Text() + ", " + b.Text();
      k::Value x = a, y = a, z = a, w = a, r = a;
      x += b, y -= b, z *= b, w /= b;
      k::Value ra = a, rs = a, rm = a, rd = a;
      RValue_AddAssign(&ra, b.get());
      RValue_SubAssign(&rs, b.get());
      RValue_MulAssign(&rm, b.get());
      RValue_DivAssign(&rd, b.get());
      ExpectSame(x, ra, "+= " + pair);
      ExpectSame(y, rs, "-= " + pair);
      ExpectSame(z, rm, "*= " + pair);
      ExpectSame(w, rd, "/= " + pair);
      EXPECT_EQ(x.v.flags, ra.v.flags) << pair;
      r += r;
      k::Value rr = a;
      RValue_AddAssign(&rr, rr.get());
      ExpectSame(r, rr, "self += " + pair);
    }
    k::Value up = a, down = a, rup = a, rdown = a;
    ++up, --down;
    RValue_Increment(&rup);
    RValue_AddAssignReal(&rdown, -1);
    ExpectSame(up, rup, "++ " + a.Text());
    ExpectSame(down, rdown, "-- " + a.Text());
  }
}

// instance_exists of references, ids, objects and the special ids, as self
// and other stand, before and after the instance is destroyed.
TEST_F(DirectForms, InstanceExistsAnswersWhatTheTableAnswers) {
  const int blocker = h_.Object("objBlocker");
  CInstance* a = h_.Create(blocker, 10, 10, 0);
  CInstance* b = h_.Create(blocker, 20, 10, 0);
  const auto found = h_.Call("instance_find", {blocker, 0});
  const k::Value ref(found.v);
  ASSERT_EQ(ref.v.kind, VALUE_REF);
  const double id = static_cast<double>(static_cast<int32_t>(ref.v.v64 & 0xFFFFFFFF));
  std::vector<k::Value> targets = {ref,
                                   k::Value(id),
                                   k::Value(id + 0.75),
                                   k::Value(static_cast<double>(blocker)),
                                   k::Value(static_cast<double>(h_.Object("objArena_Bowl"))),
                                   k::Value(-4.0),
                                   k::Value(-1.0),
                                   k::Value(-2.0),
                                   k::Value(-3.0),
                                   k::Value(1e300),
                                   k::Value(kNaN),
                                   k::Value(true),
                                   k::Value(false),
                                   k::Value(static_cast<double>(GameHarness::Id(b))),
                                   k::Value(static_cast<double>(GameHarness::Id(b) + 1000000)),  // no instance
                                   k::Value(99999.0),  // below the first id: no object
                                   k::Value(100000.0)};
  // Rounds: every instance live; the found one marked destroyed and the other
  // deactivated, within the frame; the found one gone after the frame.
  for (int round = 0; round < 3; ++round) {
    for (CInstance* self : {a, static_cast<CInstance*>(nullptr)}) {
      k::Frame frame("test", self, self);
      for (const k::Value& t : targets) {
        const std::string what = "round " + std::to_string(round) + " of " + t.Text();
        ExpectSame(k::instance_exists(t), InvokeBuiltin(kvlf_instance_exists, t), what);
      }
      ExpectSame(k::instance_exists(-3), InvokeBuiltin(kvlf_instance_exists, -3), "all as a C++ number");
    }
    if (round == 0) {
      h_.Call("instance_destroy", {found});
      h_.Call("instance_deactivate_object", {GameHarness::Id(b)});
    } else {
      h_.Step(1);
    }
  }
}

// target.NAME read and written through an instance id (a reference, a number,
// one with a fraction, a whole number of another kind) reaches the instance's
// built-ins by their routines in line: the same values and the same instance
// afterwards as the variable layer's own read and write; members, structs,
// object indices, destroyed instances and getters and setters stood in for
// take the layer's path, with the same results.
TEST_F(DirectForms, TargetReadsAndWritesThroughAnIdAreTheVariableLayers) {
  const int blocker = h_.Object("objBlocker");
  const k::VarName* names[] = {&k::var::x,           &k::var::y,           &k::var::direction,  &k::var::speed,
                               &k::var::image_xscale, &k::var::image_alpha, &k::var::depth,      &k::var::sprite_index,
                               &k::var::image_index,  &k::var::visible,     &k::var::hp};
  const k::VarName* readOnly[] = {&k::var::id, &k::var::object_index, &k::var::bbox_left, &k::var::bbox_bottom,
                                  &k::var::image_number};
  const char* readBack[] = {"x",     "y",           "hspeed",       "vspeed",      "direction",   "speed",
                            "depth", "image_index", "image_xscale", "image_alpha", "sprite_index", "visible",
                            "hp",    "bbox_left",   "bbox_top"};
  const std::vector<k::Value> values = {k::Value(12.5), k::Value(-0.25), k::Value(1e6), k::Value(true),
                                        k::Value(0.0),  k::Value(3.0)};
  // The forms of a target naming the instance i: its reference, its id, the id
  // with a fraction, the id as a whole number of 64 bits.
  auto forms = [&](CInstance* i) {
    const double id = GameHarness::Id(i);
    k::Value asInt64;
    asInt64.v.v64 = static_cast<int64_t>(id), asInt64.v.flags = 0, asInt64.v.kind = VALUE_INT64;
    k::Value asInt32;
    asInt32.v.v64 = 0, asInt32.v.v32 = static_cast<int32_t>(id), asInt32.v.flags = 0, asInt32.v.kind = VALUE_INT32;
    return std::vector<k::Value>{k::Value(h_.Var(i, "id").v), k::Value(id), k::Value(id + 0.75), asInt64, asInt32};
  };
  for (size_t form = 0; form < 5; ++form) {
    for (const k::Value& value : values) {
      CInstance* mine = h_.Create(blocker, 100, 100, 0);
      CInstance* layers = h_.Create(blocker, 100, 100, 0);
      for (CInstance* i : {mine, layers}) {
        h_.SetVar(i, "speed", 3);
        h_.SetVar(i, "direction", 10);
        h_.SetVar(i, "hp", 4);
      }
      const k::Value target = forms(mine)[form], twin = forms(layers)[form];
      for (const k::VarName* n : names) {
        const std::string what = std::string(n->symbol->name) + " = " + value.Text() + " through form " +
                                 std::to_string(form);
        {
          k::Frame frame("test", nullptr, nullptr);
          n->of(target) = value;
        }
        EXPECT_TRUE(Variable_SetOnTargetChecked(twin.get(), n->symbol->id, VARIABLE_NO_INDEX, value.get())) << what;
        for (const char* other : readBack)
          ExpectSame(k::Value(h_.Var(mine, other).v), k::Value(h_.Var(layers, other).v), other + (" after " + what));
        // The read of each through the target against the layer's read of the twin.
        for (const k::VarName* r : names) {
          k::Value read, table;
          {
            k::Frame frame("test", nullptr, nullptr);
            read = r->of(target);
          }
          ASSERT_TRUE(Variable_GetFromTarget(twin.get(), r->symbol->id, VARIABLE_NO_INDEX, &table.v, false, false));
          ExpectSame(read, table, std::string("read of ") + r->symbol->name + " after " + what);
        }
      }
      for (const k::VarName* r : readOnly) {
        k::Value read, table;
        {
          k::Frame frame("test", nullptr, nullptr);
          read = r->of(target);
        }
        ASSERT_TRUE(Variable_GetFromTarget(target.get(), r->symbol->id, VARIABLE_NO_INDEX, &table.v, false, false));
        ExpectSame(read, table, std::string("read of ") + r->symbol->name);
      }
    }
  }
  // A setter and a getter stood in for are called through the target.
  CInstance* i = h_.Create(blocker, 100, 100, 0);
  const k::Value target(GameHarness::Id(i));
  const TSetVarRoutine linkedSetter = g_BuiltinVariables[kvlv_depth.id].setter;
  const TGetVarRoutine linkedGetter = g_BuiltinVariables[kvlv_x.id].getter;
  Variable_SetBuiltinAccessors(kvlv_depth.id, g_BuiltinVariables[kvlv_depth.id].getter, &StandInSetter);
  Variable_SetBuiltinAccessors(kvlv_x.id, &StandInGetter, g_BuiltinVariables[kvlv_x.id].setter);
  g_standInSetterCalled = false;
  g_standInCalled = false;
  double read;
  {
    k::Frame frame("test", nullptr, nullptr);
    k::var::depth.of(target) = 55;
    read = k::Value(k::var::x.of(target)).Real();
  }
  Variable_SetBuiltinAccessors(kvlv_depth.id, g_BuiltinVariables[kvlv_depth.id].getter, linkedSetter);
  Variable_SetBuiltinAccessors(kvlv_x.id, linkedGetter, g_BuiltinVariables[kvlv_x.id].setter);
  EXPECT_TRUE(g_standInSetterCalled);
  EXPECT_TRUE(g_standInCalled);
  EXPECT_NE(h_.VarReal(i, "depth"), 55);
  EXPECT_EQ(read, 1234.5);
  // A struct's members of each kind read as the layer reads them (an array by
  // the layer's own path).
  const k::Value point = k::MakeStruct();
  k::Value whole;
  whole.v.v64 = 77, whole.v.flags = 0, whole.v.kind = VALUE_INT64;
  point.Set(kvlv_hp, 7.5);
  point.Set(kvlv_text0, k::Value("seven"));
  point.Set(kvlv_target, k::MakeStruct());
  point.Set(kvlv_bladePart, k::Array({1, 2}));
  point.Set(kvlv_alpa, k::Value(true));
  point.Set(kvlv_col, whole);
  for (const k::VarName* n : {&k::var::hp, &k::var::text0, &k::var::target, &k::var::bladePart, &k::var::alpa,
                              &k::var::col}) {
    k::Value read, table;
    {
      k::Frame frame("test", nullptr, nullptr);
      read = n->of(point);
    }
    ASSERT_TRUE(Variable_GetFromTarget(point.get(), n->symbol->id, VARIABLE_NO_INDEX, &table.v, false, false));
    ExpectSame(read, table, std::string("struct member ") + n->symbol->name);
    EXPECT_EQ(read.v.flags, table.v.flags) << n->symbol->name;
  }
  {
    k::Frame frame("test", nullptr, nullptr);
    k::var::x.of(point) = 7.5;
    EXPECT_EQ(k::Value(k::var::x.of(point)).Real(), 7.5);
    EXPECT_EQ(point[kvlv_hp].Real(), 7.5);
  }
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// distance_to_point reads its self's bounding box: the same bits as the table
// for points around, on and inside the box, for a self just moved (its box not
// yet worked out again), for numbers that are no plain numbers and for a self
// that is no instance.
TEST_F(DirectForms, DistanceToPointIsWhatTheTableGives) {
  const int blocker = h_.Object("objBlocker");
  CInstance* a = h_.Create(blocker, 100, 200, 0);
  const double points[][2] = {{0, 0},      {100, 200}, {103, 190}, {-50, 400}, {1e300, -1e300},
                              {kInf, 200}, {100, kNaN}, {-0.0, -0.0}, {250.5, 201.25}};
  for (int round = 0; round < 2; ++round) {
    if (round == 1) h_.Call("variable_instance_set", {h_.Call("instance_find", {blocker, 0}), "x", 420});
    k::Frame frame("test", a, a);
    for (const auto& p : points) {
      const k::Value x(p[0]), y(p[1]);
      const std::string what = "round " + std::to_string(round) + " at " + x.Text() + ", " + y.Text();
      ExpectSame(k::distance_to_point(x, y), InvokeBuiltin(kvlf_distance_to_point, x, y), what);
    }
    ExpectSame(k::distance_to_point(k::Value(true), 7), InvokeBuiltin(kvlf_distance_to_point, k::Value(true), 7),
               "a bool and a C++ number");
    ExpectSame(k::distance_to_point(k::Value("12"), 7), InvokeBuiltin(kvlf_distance_to_point, k::Value("12"), 7),
               "a text, through the table");
  }
  k::Frame none("test", nullptr, nullptr);
  ExpectSame(k::distance_to_point(5, 5), InvokeBuiltin(kvlf_distance_to_point, 5, 5), "no self");
}

// Exists is instance_exists for a number or reference from 0 and false for
// anything else: the table's answer for a live instance, a destroyed one, an
// object with and without instances and the special ids, in each kind that
// names them, and the table's own answer once a test stands in for it.
bool g_standInExistsCalled = false;
void StandInExists(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_standInExistsCalled = true;
  RValue_FromBool(&result, 1);
}

TEST_F(DirectForms, ExistsIsTheTablesInstanceExists) {
  const int blocker = h_.Object("objBlocker");
  const int empty = h_.Object("objArena_Bowl");
  ASSERT_GE(empty, 0);
  ASSERT_EQ(h_.Count(empty), 0);
  CInstance* live = h_.Create(blocker, 100, 100, 0);
  CInstance* gone = h_.Create(blocker, 100, 100, 0);
  const double liveId = GameHarness::Id(live), goneId = GameHarness::Id(gone);
  const k::Value liveRef(h_.Var(live, "id").v);
  h_.Call("instance_destroy", {goneId});
  k::Value asInt32, asInt64, highBit;
  asInt32.v.v64 = 0, asInt32.v.v32 = static_cast<int32_t>(liveId), asInt32.v.flags = 0, asInt32.v.kind = VALUE_INT32;
  asInt64.v.v64 = static_cast<int64_t>(liveId), asInt64.v.flags = 0, asInt64.v.kind = VALUE_INT64;
  highBit = k::Value(liveId);
  highBit.v.kind |= 0x01000000u;  // a real with a bit above the kind's mask
  const k::Value values[] = {k::Value(liveId),    k::Value(liveId + 0.75), liveRef,        asInt32,
                             asInt64,             highBit,                 k::Value(goneId), k::Value(blocker),
                             k::Value(empty),     k::Value(-4),            k::Value(-3),     k::Value(-0.5),
                             k::Value(kNaN),      k::Value(1e300),         k::Value(true),   k::Value(false),
                             k::Value("100001"),  k::Value(),              k::MakeStruct()};
  auto table = [](const k::Value& v) {
    if (!v.IsNumber() && v.Kind() != VALUE_REF) return false;
    if (v.Real() < 0) return false;
    return InvokeBuiltin(kvlf_instance_exists, v).Truth();
  };
  k::Frame frame("test", live, live);
  for (const k::Value& v : values) EXPECT_EQ(k::Exists(v), table(v)) << v.Text() << " of kind " << v.Kind();
  TBuiltinFunction& entry = g_BuiltinFunctions[kvlf_instance_exists.id].function;
  const TBuiltinFunction linked = entry;
  entry = &StandInExists;
  g_standInExistsCalled = false;
  const bool standIn = k::Exists(k::Value(goneId)), below = k::Exists(k::Value(-4));
  entry = linked;
  EXPECT_TRUE(g_standInExistsCalled);
  EXPECT_TRUE(standIn);
  EXPECT_FALSE(below);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// event_user of a number runs the user event the table's call runs (the number
// read as the int reader reads it: cut towards zero, its low 32 bits), as the
// code's self; while the built-in is stood in for, the table's is the one called.
TEST_F(DirectForms, UserEventsRunTheEventTheTableRuns) {
  const int logo = h_.Object("objLogo");  // its user event 2 sets its depth to -8888
  ASSERT_GE(logo, 0);
  const k::Value numbers[] = {k::Value(2),    k::Value(2.75), k::Value(4294967298.0), k::Value(true),
                              k::Value(-2.5), k::Value(3),    k::Value(kNaN),         k::Value(1e300)};
  auto depthAfter = [&](const k::Value& number, bool inLine) {
    CInstance* self = h_.Create(logo, 0, 0, 0);
    h_.SetVar(self, "depth", 5);
    k::Frame frame("test", self, self);
    if (inLine)
      k::event_user(number);
    else
      InvokeBuiltin(kvlf_event_user, number);
    return h_.VarReal(self, "depth");
  };
  EXPECT_EQ(depthAfter(k::Value(2), false), -8888);
  for (const k::Value& n : numbers) EXPECT_EQ(depthAfter(n, true), depthAfter(n, false)) << n.Text();
  CInstance* self = h_.Create(logo, 0, 0, 0);
  {
    k::Frame frame("test", self, self);
    k::event_user(2);
    EXPECT_EQ(h_.VarReal(self, "depth"), -8888);
    h_.SetVar(self, "depth", 5);
    k::event_user(2.75);
    EXPECT_EQ(h_.VarReal(self, "depth"), -8888);
  }
  h_.RecordCalls({"event_user"});
  h_.ClearCalls();
  h_.SetVar(self, "depth", 5);
  {
    k::Frame frame("test", self, self);
    k::event_user(2);
  }
  ASSERT_EQ(CallsOf("event_user").size(), 1u);
  EXPECT_EQ(CallsOf("event_user")[0]->args[0].Real(), 2);
  EXPECT_EQ(h_.VarReal(self, "depth"), -8888);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

// A read through an object index reads the first instance of the object as the
// variable layer's read through that index does: each kind of member, the
// built-ins read from the record or by their getter's form, a getter stood in
// for, for each kind of number that names the object; undefined while the
// object has no instance, and the layer's error for a member never set.
TEST_F(DirectForms, ReadsThroughAnObjectIndexAreTheLayersReads) {
  const int blocker = h_.Object("objBlocker");
  k::Value asInt32, asInt64;
  asInt32.v.v64 = 0, asInt32.v.v32 = blocker, asInt32.v.flags = 0, asInt32.v.kind = VALUE_INT32;
  asInt64.v.v64 = blocker, asInt64.v.flags = 0, asInt64.v.kind = VALUE_INT64;
  const k::Value forms[] = {k::Value(blocker), k::Value(blocker + 0.25), asInt32, asInt64};
  auto read = [](const k::VarName& n, const k::Value& target) {
    k::Frame frame("test", nullptr, nullptr);
    return k::Value(n.of(target));
  };
  ASSERT_EQ(h_.Count(blocker), 0);
  for (const k::Value& target : forms) {
    k::Value table;
    ASSERT_TRUE(Variable_GetFromTarget(target.get(), kvlv_hp.id, VARIABLE_NO_INDEX, &table.v, false, false));
    EXPECT_EQ(read(k::var::hp, target).Kind(), table.Kind()) << "no instance yet";
  }
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  CInstance* first = h_.Create(blocker, 100, 100, 0);
  CInstance* second = h_.Create(blocker, 300, 40, 0);
  k::Value whole;
  whole.v.v64 = 77, whole.v.flags = 0, whole.v.kind = VALUE_INT64;
  for (CInstance* i : {first, second}) {
    k::Frame frame("test", i, i);
    k::var::hp = i == first ? 4.5 : 6.5;
    k::var::text0 = k::Value(i == first ? "first" : "second");
    k::var::target = k::MakeStruct();
    k::var::bladePart = k::Array({1, 2});
    k::var::alpa = k::Value(true);
    k::var::col = whole;
    k::var::image_index = i == first ? 1.5 : 0.0;
    k::var::visible = i == first ? 0 : 1;
  }
  const k::VarName* names[] = {&k::var::x,      &k::var::y,     &k::var::depth,     &k::var::sprite_index,
                               &k::var::visible, &k::var::image_index, &k::var::hp, &k::var::text0,
                               &k::var::target, &k::var::bladePart,   &k::var::alpa, &k::var::col};
  for (const k::Value& target : forms) {
    for (const k::VarName* n : names) {
      const k::Value r = read(*n, target);
      k::Value table;
      ASSERT_TRUE(Variable_GetFromTarget(target.get(), n->symbol->id, VARIABLE_NO_INDEX, &table.v, false, false));
      ExpectSame(r, table, std::string("read of ") + n->symbol->name + " through " + target.Text());
      EXPECT_EQ(r.v.flags, table.v.flags) << n->symbol->name;
    }
  }
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  // A getter stood in for is the one called.
  const TGetVarRoutine linked = g_BuiltinVariables[kvlv_x.id].getter;
  Variable_SetBuiltinAccessors(kvlv_x.id, &StandInGetter, g_BuiltinVariables[kvlv_x.id].setter);
  g_standInCalled = false;
  const double standIn = read(k::var::x, forms[0]).Real();
  Variable_SetBuiltinAccessors(kvlv_x.id, linked, g_BuiltinVariables[kvlv_x.id].setter);
  EXPECT_TRUE(g_standInCalled);
  EXPECT_EQ(standIn, 1234.5);
  // A member the instance never had is the layer's error.
  EXPECT_THROW(read(k::var::live_result, forms[0]), ZRKVLException);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

}  // namespace
}  // namespace framework_test
