// external_define, external_call and external_free against a small library
// built with the tests.
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_External.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_ExternalEntryCount; ++i)
    if (std::string(g_ExternalEntries[i].name) == name) return g_ExternalEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

// The library as scripts name it: "spd_testext.dll" in the game's folder (the
// build folder here), found as libspd_testext.so.
std::string LibraryName() { return "spd_testext.dll"; }

class External : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    const char* dir = std::getenv("SPD_BINARY_DIR");
    LoadSave_SetBundleDirectory((std::string(dir != nullptr ? dir : ".") + "/").c_str());
  }
  void TearDown() override {
    External_FreeAll();
    LoadSave_Reset();
    CoreLibTest::TearDown();
  }
  static Val Define(const char* function, int resultType, std::vector<int> types) {
    std::vector<Val> args{S(LibraryName()), S(function), N(0), N(resultType), N(static_cast<double>(types.size()))};
    for (int t : types) args.push_back(N(t));
    return Call(Find("external_define"), args);
  }
};

TEST_F(External, DefineAndCallNumbersAndTexts) {
  const Val add = Define("testext_add3", 0, {0, 0, 0});
  ASSERT_GE(add.Real(), 0);
  EXPECT_EQ(Call(Find("external_call"), {add, N(1), N(2.5), N(4)}).Real(), 7.5);
  const Val sum = Define("testext_sum16", 0, std::vector<int>(16, 0));
  std::vector<Val> args{sum};
  for (int i = 0; i < 16; ++i) args.push_back(N(1));
  EXPECT_EQ(Call(Find("external_call"), args).Real(), 136);  // 1 + 2 + ... + 16
  const Val greet = Define("testext_greet", 1, {1});
  EXPECT_EQ(Call(Find("external_call"), {greet, S("world")}).Text(), "hello world");
  const Val mix = Define("testext_mix", 0, {0, 1, 0});
  EXPECT_EQ(Call(Find("external_call"), {mix, N(2), S("abcd"), N(0.5)}).Real(), 8.5);
  // Another argument count than defined: 0 without a call; unknown ids 0, negative -1.
  EXPECT_EQ(Call(Find("external_call"), {add, N(1)}).Real(), 0);
  EXPECT_EQ(Call(Find("external_call"), {N(99)}).Real(), 0);
  EXPECT_EQ(Call(Find("external_call"), {N(-1)}).Real(), -1);
  // Freed: calls give 0; defined again, the library is loaded again.
  Call(Find("external_free"), {S(LibraryName())});
  EXPECT_EQ(Call(Find("external_call"), {add, N(1), N(2), N(3)}).Real(), 0);
  const Val again = Define("testext_add3", 0, {0, 0, 0});
  EXPECT_EQ(Call(Find("external_call"), {again, N(1), N(2), N(3)}).Real(), 6);
}

TEST_F(External, DefinitionErrors) {
  EXPECT_EQ(Err([] { Define("testext_add3", 0, {0, 1, 0, 0, 0}); }),
            "DLL functions with more than 4 arguments cannot have string arguments");
  EXPECT_EQ(Err([] { Define("testext_sum16", 0, std::vector<int>(17, 0)); }),
            "DLL functions can have at most 16 arguments");
  EXPECT_EQ(Err([] { Call(Find("external_define"), {S("x"), S("y"), N(0), N(0)}); }),
            "Wrong number of arguments to external_define()");
  EXPECT_EQ(Err([] { Call(Find("external_define"), {S("x"), S("y"), N(0), N(0), N(2), N(0)}); }),
            "Wrong number of arguments to external_define()");
  EXPECT_EQ(Err([] { Define("no_such_function", 0, {}); }), "Error defining an external function.");
  EXPECT_EQ(Err([] { Call(Find("external_define"), {S("/nonexistent/lib.dll"), S("f"), N(0), N(0), N(0)}); }),
            "Error defining an external function.");
}

}  // namespace
