// The nine time-line built-ins through the built-in table: adding, naming,
// moments in time order, sizes, clearing, deleting and the lenient existence test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/script_errors.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Call;

using test_common::Real;

// Type words of references, carried in the upper 32 bits of v64 with the index in the lower 32.
constexpr uint32_t kTimeLineRef = 0x1000007;
constexpr uint32_t kSpriteRef = 0x1000001;

// The index is cast to uint32_t before the OR, otherwise a negative one would sign-extend and
// overwrite the type half. Type 0x1000007 with index 7 gives 0x0100000700000007.
RValue Ref(uint32_t type, int32_t index) {
  RValue r;
  r.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
  r.flags = 0;
  r.kind = VALUE_REF;
  return r;
}

// Runs each test on a freshly registered function table and an initialised time-line table, both
// global. Script errors are turned into exceptions for the length of a test, which is what lets
// Error return their text.
class TimeLineBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Clear();
    TimeLine_RegisterFunctions();
    TimeLine_Init();
    m_saved = g_pErrorShowOrThrow;
    // The handler is swapped last in SetUp and put back first in TearDown, so only the test body
    // runs with the throwing one.
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = m_saved;
    TimeLine_FreeAll();
    Function_Clear();
  }
  // For calls expected to succeed: the result is converted before it is freed, and a script error
  // would leave as an exception.
  static double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
  }
  // Gives the text of the error raised, or an empty string when the call raises none, so comparing
  // with "" checks that a call is accepted.
  static std::string Error(const char* name, std::vector<RValue> args) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
  // The moment times of a time line in their order.
  static std::vector<int32_t> Times(int32_t index) {
    // A missing time line gives an empty list, just as one without moments does; the size built-in
    // is what separates them, -1 against 0.
    std::vector<int32_t> out;
    const CTimeLine* t = TimeLine_Get(index);
    for (int32_t k = 0; t != nullptr && k < t->Count(); ++k) out.push_back(t->GetTime(k));
    return out;
  }
  TErrorShowOrThrow m_saved = nullptr;
};

TEST_F(TimeLineBuiltins, AllNineAreRegisteredWithTheirCounts) {
  const std::pair<const char*, int32_t> rows[] = {
      {"timeline_exists", 1},       {"timeline_get_name", 1},     {"timeline_add", 0},
      {"timeline_delete", 1},       {"timeline_clear", 1},        {"timeline_moment_clear", 2},
      {"timeline_moment_add_script", 3}, {"timeline_size", 1}, {"timeline_max_moment", 1},
  };
  // The rows stand in registration order and each id must exceed the one before, so reordering the
  // registrations fails here. Starting at -1 lets the first id be 0.
  int32_t previous = -1;
  for (const auto& [name, expected] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    const char* n = nullptr;
    TBuiltinFunction f = nullptr;
    // A count no row expects, so a Function_GetInfo that left it unwritten would show.
    int32_t count = -9;
    Function_GetInfo(id, &n, &f, &count);
    EXPECT_EQ(count, expected) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
}

TEST_F(TimeLineBuiltins, MomentsComeOutInTimeOrderAndEditInPlace) {
  RValue tl = Call("timeline_add", {});
  ASSERT_EQ(tl.kind, VALUE_REF);
  EXPECT_EQ(static_cast<uint32_t>(tl.v64 >> 32), kTimeLineRef);
  // The lower half of the reference is the table index, which the default name ends in and which
  // TimeLine_Get takes.
  const int32_t index = static_cast<int32_t>(tl.v64 & 0xFFFFFFFF);
  RValue name = Call("timeline_get_name", {tl});
  EXPECT_STREQ(RValue_StringText(&name), ("__newtimeline" + std::to_string(index)).c_str());
  RValue_Free(&name);
  EXPECT_EQ(Num("timeline_size", {tl}), 0);
  EXPECT_EQ(Num("timeline_max_moment", {tl}), 0);  // no moments yet

  // Each step: an edit, then the moment times, size and last moment it leaves.
  struct Step {
    const char* what;
    const char* builtin;
    std::vector<double> args;  // after the time line
    std::vector<int32_t> times;
    std::vector<double> scripts;  // the script each moment runs, in the same order
  } steps[] = {
      {"add 30", "timeline_moment_add_script", {30, 5}, {30}, {5}},
      {"add 10", "timeline_moment_add_script", {10, 6}, {10, 30}, {6, 5}},
      {"add 20", "timeline_moment_add_script", {20, 7}, {10, 20, 30}, {6, 7, 5}},
      {"add 20 again replaces", "timeline_moment_add_script", {20, 8}, {10, 20, 30}, {6, 8, 5}},
      {"clear a time without a moment", "timeline_moment_clear", {15}, {10, 20, 30}, {6, 8, 5}},
      {"clear the moment at 30", "timeline_moment_clear", {30}, {10, 20}, {6, 8}},
      {"clear every moment", "timeline_clear", {}, {}, {}},
  };
  // The steps share one time line and build on each other, so their order matters. Adding 30, 10,
  // 20 must list 10, 20, 30; adding 20 again keeps those times but turns its script from 7 into 8.
  for (const Step& s : steps) {
    // The time line goes in front of the step's own arguments, as the moment built-ins take it
    // first.
    std::vector<RValue> args{tl};
    for (double a : s.args) args.push_back(Real(a));
    RValue r = Call(s.builtin, args);
    RValue_Free(&r);
    EXPECT_EQ(Times(index), s.times) << s.what;
    std::vector<double> scripts;
    const CTimeLine* t = TimeLine_Get(index);
    // Scripts are compared as well as times, because a replaced moment leaves the times and the
    // size unchanged.
    for (int32_t k = 0; k < t->Count(); ++k) scripts.push_back(RValue_ToReal(&t->Moment(k).callable));
    EXPECT_EQ(scripts, s.scripts) << s.what;
    EXPECT_EQ(Num("timeline_size", {tl}), static_cast<double>(s.times.size())) << s.what;
    // The last moment is the greatest time, not the latest added: after adding 30 and then 10 it
    // is still 30.
    EXPECT_EQ(Num("timeline_max_moment", {tl}), s.times.empty() ? 0.0 : s.times.back()) << s.what;
  }
}

TEST_F(TimeLineBuiltins, ExistenceIsLenientAndDeletingTwiceIsAnError) {
  RValue first = Call("timeline_add", {});
  RValue second = Call("timeline_add", {});
  struct Case {
    const char* what;
    RValue value;
    double exists;
  } cases[] = {
      {"the first", first, 1},
      {"the second", second, 1},
      {"-1", Real(-1), 0},
      {"a sprite reference", Ref(kSpriteRef, 0), 0},
      {"undefined", test_common::Undefined(), 0},
      {"past the table", Real(99), 0},
  };
  for (const Case& c : cases) {
    // The first call proves that no error is raised for odd values such as undefined; the second
    // reads the answer.
    EXPECT_EQ(Error("timeline_exists", {c.value}), "") << c.what;
    EXPECT_EQ(Num("timeline_exists", {c.value}), c.exists) << c.what;
  }

  // The local reference still names the deleted index, so the calls below show how each built-in
  // treats a stale reference.
  EXPECT_EQ(Num("timeline_delete", {first}), 1);
  EXPECT_EQ(Num("timeline_exists", {first}), 0);
  EXPECT_EQ(Num("timeline_exists", {second}), 1);  // the other keeps its index
  EXPECT_EQ(Error("timeline_delete", {first}), "Trying to delete non-existing timeline.");
  // The members that read a deleted time line answer for a missing one.
  EXPECT_EQ(Num("timeline_size", {first}), -1);
  // -1 means the time line is gone, while 0 above meant it had no moments.
  EXPECT_EQ(Num("timeline_max_moment", {first}), -1);
  EXPECT_EQ(Error("timeline_moment_add_script", {first, Real(1), Real(0)}), "");
  // Adding a moment to the deleted time line raised no error, and the size of -1 shows that it did
  // not bring it back either.
  EXPECT_EQ(Num("timeline_size", {first}), -1);
  // An index outside the table is an invalid reference for the checked members.
  EXPECT_NE(Error("timeline_size", {Ref(kTimeLineRef, 7)}).find("invalid reference to (timeline)"),
            std::string::npos);
}

}  // namespace
