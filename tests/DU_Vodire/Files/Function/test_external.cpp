// external_define, external_call and external_free against a small library
// built with the tests, and the extension package queries by name.
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Function/Function_External.h"
#include "DU_Vodire/Win32/CommandLine.h"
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

// A live wallpaper refuses the three external built-ins, each by its own name.
TEST_F(External, ALiveWallpaperRefusesExternalCalls) {
  const bool saved = g_CommandLine.wallpaper;
  g_CommandLine.wallpaper = true;
  EXPECT_EQ(Err([] { Define("testext_add3", 0, {0, 0, 0}); }), "Error :: external_define invalid in a Live Wallpaper\n");
  EXPECT_EQ(Err([] { Call(Find("external_call"), {N(0), N(1)}); }),
            "Error :: external_call invalid in a Live Wallpaper\n");
  EXPECT_EQ(Err([] { Call(Find("external_free"), {S(LibraryName())}); }),
            "Error :: external_free invalid in a Live Wallpaper\n");
  g_CommandLine.wallpaper = saved;
}

// extension_exists answers with a bool value.
bool Truth(const Val& v) {
  EXPECT_EQ(RValue_Kind(v.v), VALUE_BOOL);
  return v.v.val != 0;
}

// The package queries by name over two packages of the game data's records.
class ExtensionQueries : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    GameDataExtensionPackage p;
    p.offset = 1;
    p.folderName = "pkg";
    p.name = "Tops";
    p.version = "2.0.1";
    p.fourthText = "";
    // Option values are stored as base64 text: "True", "true", "0.5", "hello".
    p.options = {{1, "enabled", "VHJ1ZQ==", 0}, {1, "lowercase", "dHJ1ZQ==", 0}, {1, "ratio", "MC41", 1},
                 {1, "label", "aGVsbG8=", 2}, {1, "empty", nullptr, 2}};
    GameDataExtensionPackage bare = p;
    bare.name = "Bare";
    bare.options.clear();
    Extension_Load({p, bare});
  }
  void TearDown() override {
    Extension_Clear();
    CoreLibTest::TearDown();
  }
};

TEST_F(ExtensionQueries, RegisteredBeforeTheExternalCallsInTheTablesOrder) {
  const char* order[] = {"extension_exists",           "extension_get_version",   "extension_get_option_count",
                         "extension_get_option_names", "extension_get_options",   "extension_get_option_value",
                         "external_define",            "external_call",           "external_free"};
  const int32_t counts[] = {1, 1, 1, 1, 1, 2, -1, -1, 1};
  ASSERT_EQ(g_ExternalEntryCount, 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_STREQ(g_ExternalEntries[i].name, order[i]);
    EXPECT_EQ(g_ExternalEntries[i].argumentCount, counts[i]) << order[i];
  }
}

TEST_F(ExtensionQueries, PackagesByName) {
  EXPECT_TRUE(Truth(Call(Find("extension_exists"), {S("Tops")})));
  EXPECT_FALSE(Truth(Call(Find("extension_exists"), {S("tops")})));  // names are case-sensitive
  EXPECT_EQ(Call(Find("extension_get_version"), {S("Tops")}).Text(), "2.0.1");
  EXPECT_EQ(Call(Find("extension_get_option_count"), {S("Tops")}).Real(), 5);
  EXPECT_EQ(Call(Find("extension_get_option_count"), {S("Bare")}).Real(), 0);
  EXPECT_EQ(Texts(Call(Find("extension_get_option_names"), {S("Tops")})),
            (std::vector<std::string>{"enabled", "lowercase", "ratio", "label", "empty"}));

  struct Case {
    const char* option;
    int kind;
    double real;
    const char* text;
  } cases[] = {
      {"enabled", VALUE_BOOL, 1, nullptr},    {"lowercase", VALUE_BOOL, 0, nullptr},
      {"ratio", VALUE_REAL, 0.5, nullptr},    {"label", VALUE_STRING, 0, "hello"},
      {"empty", VALUE_UNDEFINED, 0, nullptr}, {"missing", VALUE_UNDEFINED, 0, nullptr},  // no stored value, no option
  };
  for (const Case& c : cases) {
    const Val v = Call(Find("extension_get_option_value"), {S("Tops"), S(c.option)});
    ASSERT_EQ(RValue_Kind(v.v), c.kind) << c.option;
    if (c.kind == VALUE_BOOL || c.kind == VALUE_REAL) {
      EXPECT_EQ(v.v.val, c.real) << c.option;
    }
    if (c.text != nullptr) {
      EXPECT_EQ(v.Text(), c.text) << c.option;
    }
  }

  const Val options = Call(Find("extension_get_options"), {S("Tops")});
  ASSERT_EQ(RValue_Kind(options.v), VALUE_OBJECT);
  const RValue* label = options.v.pObj->FindMemberByName("label");
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(RValue_StringText(label), "hello");
  const RValue* ratio = options.v.pObj->FindMemberByName("ratio");
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->val, 0.5);
}

TEST_F(ExtensionQueries, UnknownPackagesGiveUndefinedAndCountsAreChecked) {
  EXPECT_FALSE(Truth(Call(Find("extension_exists"), {S("Nope")})));
  for (const char* name : {"extension_get_version", "extension_get_option_count", "extension_get_option_names",
                           "extension_get_options"})
    EXPECT_EQ(RValue_Kind(Call(Find(name), {S("Nope")}).v), VALUE_UNDEFINED) << name;
  EXPECT_EQ(RValue_Kind(Call(Find("extension_get_option_value"), {S("Nope"), S("label")}).v), VALUE_UNDEFINED);

  const std::pair<const char*, const char*> one[] = {
      {"extension_exists", "extension_exists() - requires one argument to be passed in"},
      {"extension_get_version", "extension_get_version() - requires one argument to be passed in"},
      {"extension_get_options", "extension_get_options() - requires one argument to be passed in"},
      {"extension_get_option_count", "extension_get_option_count() - requires one argument to be passed in"},
      {"extension_get_option_names", "extension_get_option_names() - requires one argument to be passed in"},
  };
  for (const auto& [name, message] : one) {
    const char* n = name;
    EXPECT_EQ(Err([n] { Call(Find(n), {}); }), message);
    EXPECT_EQ(Err([n] { Call(Find(n), {S("Tops"), S("x")}); }), message);
  }
  EXPECT_EQ(Err([] { Call(Find("extension_get_option_value"), {S("Tops")}); }),
            "extension_get_option_value() - requires two arguments to be passed in");
  EXPECT_EQ(Err([] { Call(Find("extension_exists"), {S("Tops"), S("x")}); }),
            "extension_exists() - requires one argument to be passed in");
}

}  // namespace
