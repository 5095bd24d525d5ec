// Extension packages from the game data, bound to the test library's exports and
// called with script values.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/Extension/Extension_Interface.h"
#include "DU_Vodire/Files/Extension/Extension_Library.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/GameDataWriter.h"

using namespace zrpack;

namespace {

// Collects console lines.
using test_common::Num;
using test_common::Str;
using test_common::Text;

// Builds extension packages in memory, passes them through a game data image and binds them to a
// copy of libtestext.so, whose exports are then called with script values. ExtensionTest supplies
// the folder, two consoles that keep their text and the helpers; Call finds a function only once
// LoadAndBind has registered its name. The interface tests instead fill a ZRRunnerInterface and
// cast its entries to function types, so each cast has to match the signature behind the entry.
// Extension tables, consoles, directories and permission lists are process-wide, and state left
// behind would reach the next test.
ExtensionFunctionDesc Fn(const char* name, int32_t id, std::vector<int32_t> args, int32_t ret = 2,
                         const char* external = nullptr, int32_t kind = 12) {
  ExtensionFunctionDesc f;
  f.name = name;
  f.id = id;
  f.kind = kind;
  f.returnType = ret;
  // Without an external name the export is looked up under the script name. ext_add_std passes
  // one, and so reaches the export ext_add under a second script name.
  f.externalName = external != nullptr ? external : name;
  f.argumentTypes = std::move(args);
  return f;
}

class ExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart.
    folder_ = std::filesystem::temp_directory_path() / ("spd_ext_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // Tests write files beside the library and TearDown deletes the folder, so they work on a
    // copy. Overwriting lets the copy succeed when a stopped run left its folder behind.
    std::filesystem::copy_file(std::string(SPD_TESTEXT_DIR) + "/libtestext.so", folder_ / "libtestext.so",
                               std::filesystem::copy_options::overwrite_existing);
    LoadSave_SetBundleDirectory((folder_.string() + "/").c_str());
    saveMain_ = g_MainConsole;
    saveRelease_ = g_ReleaseConsole;
    // Both consoles are captured because messages are split between them: load and lookup failures
    // are looked for in release_, printed text and refused definitions in main_.
    g_MainConsole = &main_;
    g_ReleaseConsole = &release_;
  }
  void TearDown() override {
    // The extensions are cleared while the consoles and the folder still exist. The flags follow,
    // as single tests switch them on and SetUp does not reset them.
    Extension_Clear();
    g_ExtensionCallsSkipped = false;
    g_CommandLine.wallpaper = false;
    g_MainConsole = saveMain_;
    g_ReleaseConsole = saveRelease_;
    std::filesystem::remove_all(folder_);
  }

  // Writes the packages into a game data file, reads its EXTN records back and binds them.
  void LoadAndBind(const std::vector<ExtensionPackageDesc>& packages) {
    // Going through the writer and the reader tests the stored form of the records too, and not
    // just the structures built here.
    GameDataWriter w;
    for (const auto& p : packages) w.AddExtension(p);
    GameData d;
    d.SetImage(w.Build());
    ASSERT_TRUE(d.PrePass()) << d.LastError();
    // Loading sets up the packages from the records; binding then opens their libraries and looks
    // up the exports, so the order matters.
    Extension_Load(d.Extensions());
    Extension_BindNative();
  }

  // The declared types are 1 for text and 2 for a number, for arguments and results alike.
  // ext_missing is declared on purpose without an export in the library, so each successful bind
  // also produces one lookup failure.
  ExtensionPackageDesc TestPackage(const char* fileName = "testext.dll") {
    ExtensionPackageDesc p;
    p.folderName = "tests";
    p.name = "TestExt";
    p.version = "1.2.3";
    p.fourthText = "";
    ExtensionFileDesc f;
    f.fileName = fileName;
    f.initFunction = "";
    f.finalFunction = "";
    f.functions = {Fn("ext_add", 0, {2, 2}),
                   Fn("ext_concat", 1, {1, 1}, 1),
                   Fn("ext_mixed", 2, {1, 2, 1}),
                   Fn("ext_sum6", 3, {2, 2, 2, 2, 2, 2}),
                   Fn("ext_sum16", 4, std::vector<int32_t>(16, 2)),
                   Fn("ext_add_std", 5, {2, 2}, 2, "ext_add", 0),
                   Fn("ext_native", 6, {}),
                   Fn("ext_interface_size", 7, {}),
                   Fn("ext_missing", 8, {2}),
                   Fn("ext_null_text", 9, {}, 1),
                   Fn("ext_is_null", 10, {1}),
                   Fn("ext_print", 11, {1}),
                   Fn("ext_callback_count", 12, {}),
                   Fn("ext_RegisterCallbacks", 13, {2, 2, 2, 2})};
    p.files.push_back(f);
    // Option values are stored in Base64. The last number selects the type read back: 0 a boolean,
    // 1 a number, 2 text.
    ExtensionOptionDesc o1{true, std::string("enabled"), Base64Encode("True"), 0};
    ExtensionOptionDesc o2{true, std::string("ratio"), Base64Encode("0.1"), 1};
    ExtensionOptionDesc o3{true, std::string("label"), Base64Encode("hello"), 2};
    ExtensionOptionDesc o4{true, std::string("shouty"), Base64Encode("TRUE"), 0};
    p.options = {o1, o2, o3, o4};
    return p;
  }

  // Calls extension function `name` as compiled code would, by its id.
  RValue Call(const char* name, std::vector<RValue> args) {
    return test_common::CallReleasing(args, [name](RValue& result, std::vector<RValue>& a) {
      int32_t id = -1;
      EXPECT_TRUE(Function_Find(name, &id)) << name;
      // Extension functions have ids from FUNCTION_EXTENSION_BASE upwards. ZRKVL_CallExtension
      // gets that full id, not the small one declared in the package.
      EXPECT_GE(id, FUNCTION_EXTENSION_BASE);
      // The call takes an array of pointers to values, so one is built over the argument vector,
      // which must not grow while the pointers are in use.
      std::vector<RValue*> ptrs;
      for (auto& v : a) ptrs.push_back(&v);
      ZRKVL_CallExtension(nullptr, nullptr, &result, static_cast<int32_t>(a.size()), id, ptrs.data());
    });
  }
  static double Real(const RValue& v) {
    // The kind is checked first because val is meaningful here only for a real; a text result
    // would otherwise be read as a number.
    EXPECT_EQ(RValue_Kind(v), VALUE_REAL);
    return v.val;
  }

  std::filesystem::path folder_;
  test_common::TextConsole main_, release_;
  tagIConsole* saveMain_ = nullptr;
  tagIConsole* saveRelease_ = nullptr;
};

TEST_F(ExtensionTest, DllNameBindsToTheSharedLibraryInTheGameFolder) {
  // The package asks for "testext.dll" while the folder holds "libtestext.so", so the calls work
  // only if the name is translated.
  LoadAndBind({TestPackage()});
  EXPECT_EQ(Real(Call("ext_add", {Num(2), Num(40)})), 42.0);
  EXPECT_EQ(Text(Call("ext_concat", {Str("ab"), Str("cd")})), "abcd");
  // text, number, text: each argument reaches its own parameter.
  EXPECT_DOUBLE_EQ(Real(Call("ext_mixed", {Str("abc"), Num(7), Str("xy")})), 300 + 7 + 0.02);
  // Six arguments are allowed because they are all numbers; with a text among them the limit is
  // four.
  EXPECT_EQ(Real(Call("ext_sum6", {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)})), 21.0);
  // Sixteen arguments are the most a function may have. The expected result is 1 + 4 + 9 and so on
  // up to 256, which is 1496, where a plain sum of the arguments would be 136.
  std::vector<RValue> sixteen;
  double expect = 0;
  for (int i = 1; i <= 16; ++i) {
    sixteen.push_back(Num(i));
    expect += i * i;
  }
  EXPECT_EQ(Real(Call("ext_sum16", sixteen)), expect);
  // The standard-call kind asks for form 1; the plain export found gives form 0.
  EXPECT_EQ(Real(Call("ext_add_std", {Num(1), Num(2)})), 3.0);
  // ext_native is declared with no arguments and still receives two.
  EXPECT_EQ(Real(Call("ext_native", {Num(1), Num(2)})), 30.0);  // runner-style form: any argument count
}

TEST_F(ExtensionTest, InitialiserReceivesTheRunnerInterface) {
  // A start-up hook may have kept the library loaded since an earlier test (the
  // runner never unloads what a hook called): count from what it holds now.
  double before = 0;
  // RTLD_NOLOAD returns a handle only when the library is already in the process, so asking does
  // not load it. Such a handle still counts as a reference, which the dlclose below gives back.
  if (void* loaded = dlopen((folder_ / "libtestext.so").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (auto count = reinterpret_cast<double (*)()>(dlsym(loaded, "ext_callback_count"))) before = count();
    dlclose(loaded);
  }
  LoadAndBind({TestPackage()});
  EXPECT_EQ(Real(Call("ext_interface_size", {})), 800.0);
  EXPECT_EQ(Real(Call("ext_print", {Str("hi")})), 1.0);
  // The library prints through the interface it was given, so the text arriving in main_ shows
  // that the print entry reached this console.
  EXPECT_NE(main_.text.find("ext says hi\n"), std::string::npos);
  // Compared with the earlier count and not with 1, since a library that stayed loaded keeps its
  // counter.
  EXPECT_EQ(Real(Call("ext_callback_count", {})), before + 1);  // the RegisterCallbacks export ran at definition
}

TEST_F(ExtensionTest, MismatchesAndMissingFunctionsYieldZero) {
  LoadAndBind({TestPackage()});
  // The message shows the types as the binder uses them, 0 for a number and 1 for text. The
  // declared 2 of ext_missing therefore appears as [0].
  EXPECT_NE(release_.text.find("Could not find function \"ext_missing\" in \"testext.dll\" with argument types [0].\n"),
            std::string::npos)
      << release_.text;
  EXPECT_EQ(Real(Call("ext_missing", {Num(1)})), 0.0);
  EXPECT_EQ(Real(Call("ext_add", {Num(1), Num(2), Num(3)})), 0.0);  // wrong argument count
  // The number is not converted to text: the function receives a null pointer, and reports it with
  // 1.
  EXPECT_EQ(Real(Call("ext_is_null", {Num(5)})), 1.0);              // a number where text is declared
  // The text "1" is not parsed either. It counts as 0.0, so the sum is 0 + 2.
  EXPECT_EQ(Real(Call("ext_add", {Str("1"), Num(2)})), 2.0);         // text where a number is: 0.0
  EXPECT_EQ(Text(Call("ext_null_text", {})), "");
}

TEST_F(ExtensionTest, SkippedCallsReturnZeroButRunnerStyleStillRuns) {
  // With this flag set, a function with declared arguments is not entered and gives 0, although
  // the same call gives 42 in the first test.
  g_ExtensionCallsSkipped = true;
  LoadAndBind({TestPackage()});
  EXPECT_EQ(Real(Call("ext_add", {Num(2), Num(40)})), 0.0);
  EXPECT_EQ(Real(Call("ext_native", {Num(1)})), 10.0);
}

TEST_F(ExtensionTest, MissingLibraryLogsOnceAndCallsYieldZero) {
  LoadAndBind({TestPackage("nowhere.dll")});
  EXPECT_EQ(Real(Call("ext_add", {Num(2), Num(40)})), 0.0);
  EXPECT_EQ(Real(Call("ext_add", {Num(2), Num(40)})), 0.0);
  // The first search wants the whole message, the later ones any "LoadLibraryW(", so a second
  // failure under another name would be counted as well.
  size_t lines = 0;
  for (size_t at = release_.text.find("LoadLibraryW(\"nowhere.dll\") failed"); at != std::string::npos;
       at = release_.text.find("LoadLibraryW(", at + 1))
    ++lines;
  // One line for fourteen declared functions and two calls: neither the other functions nor the
  // calls report the failed load again.
  EXPECT_EQ(lines, 1u) << release_.text;
  // Without a library no exports are looked up, so there are no messages about single functions.
  EXPECT_EQ(release_.text.find("Could not find function"), std::string::npos);
}

TEST_F(ExtensionTest, NamesWithPathsOrScriptFilesAreNotLoaded) {
  // A path outside the game's folder is never handed to the loader; "kvl" files and
  // names without an extension are not libraries.
  EXPECT_EQ(DLL_ResolvePath("../../tmp/evil.so"), "");
  EXPECT_EQ(DLL_ResolvePath("/usr/lib/evil.so"), "");
  // A bare name that is in neither folder is passed on unchanged, and the system loader searches
  // for it.
  EXPECT_EQ(DLL_ResolvePath("libm.so.6"), "libm.so.6");  // bare: the system's search
  // The same kind of name becomes a full path once the file is in the game's folder.
  EXPECT_EQ(DLL_ResolvePath("libtestext.so"), (folder_ / "libtestext.so").string());
  LoadAndBind({TestPackage("testext.kvl"), TestPackage("testext")});
  // Such files are passed over without a message: no text, no definitions, and ids that cannot be
  // called.
  EXPECT_EQ(release_.text, "");
  EXPECT_EQ(DLL_FunctionCount(), 0);
  RValue result;
  EXPECT_FALSE(Extension_CallById(nullptr, nullptr, 0, 0, nullptr, &result));  // the ids stay unbound
}

// A library in the save area is taken from there before the game's folder, by
// the loader and by the start-up hook alike.
TEST_F(ExtensionTest, ALibraryInTheSaveAreaIsLoadedFromThere) {
  // TearDown does not restore the save directory, so the test keeps the old one and sets it again
  // at its end.
  const std::string savedDirectory = LoadSave_GetSaveDirectory();
  const std::filesystem::path save = folder_ / "save";
  std::filesystem::create_directories(save);
  LoadSave_SetSaveDirectory((save.string() + "/").c_str());
  // libsaved.so exists only in the save area, while libtestext.so is in both folders. The first
  // shows that the save area is searched, the second that it wins.
  std::filesystem::copy_file(folder_ / "libtestext.so", save / "libsaved.so");
  std::filesystem::copy_file(folder_ / "libtestext.so", save / "libtestext.so");
  EXPECT_EQ(DLL_ResolvePath("libsaved.so"), (save / "libsaved.so").string());
  EXPECT_EQ(DLL_ResolvePath("libtestext.so"), (save / "libtestext.so").string());
  std::string resolved;
  void* module = DLL_Load("libsaved.so", &resolved);
  EXPECT_NE(module, nullptr) << release_.text;
  EXPECT_EQ(resolved, (save / "libsaved.so").string());
  Extension_PreGraphicsInit("missing.so|libsaved.so", "PreGraphicsInitialisation", "from the save area");
  EXPECT_EQ(main_.text.find("Failed to initialized extension"), std::string::npos) << main_.text;
  ASSERT_NE(module, nullptr);
  // The loader keeps one instance per file, so the text stored by the hook can be read through
  // this handle. The copy in the save area is a separate file with its own static data; finding
  // the text there shows which copy the hook used.
  auto argument = reinterpret_cast<const char* (*)()>(dlsym(module, "ext_pregraphics_argument"));
  ASSERT_NE(argument, nullptr);
  EXPECT_STREQ(argument(), "from the save area");
  dlclose(module);
  LoadSave_SetSaveDirectory(savedDirectory.c_str());
}

TEST_F(ExtensionTest, WallpaperModeLoadsNothing) {
  // Has to be set before LoadAndBind, because the refusal happens when the library would be
  // loaded.
  g_CommandLine.wallpaper = true;
  LoadAndBind({TestPackage()});
  EXPECT_NE(release_.text.find("Unable to load DLL testext.dll in Live Wallpaper\n"), std::string::npos);
  EXPECT_EQ(Real(Call("ext_add", {Num(2), Num(40)})), 0.0);
}

TEST_F(ExtensionTest, DiagnosisOfFilesThatAreNotLibraries) {
  // Writes the given bytes to a file in the test folder and returns its full path, so that a call
  // can stand directly inside an expectation.
  auto write = [&](const char* name, const std::string& bytes) {
    FILE* f = std::fopen((folder_ / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return (folder_ / name).string();
  };
  EXPECT_EQ(DLL_DiagnoseFile((folder_ / "absent.so").string()), "File doesn't exist.");
  EXPECT_EQ(DLL_DiagnoseFile(folder_.string()), "Path points to a directory, not a file.");
  EXPECT_EQ(DLL_DiagnoseFile(write("empty.so", "")), "The file is empty.");
  EXPECT_EQ(DLL_DiagnoseFile(write("small.so", std::string(64, 'x'))), "The file is too small to be a valid DLL.");
  // With its 102 bytes the file passes the size check, and the diagnosis goes on to the "MZ"
  // signature.
  EXPECT_EQ(DLL_DiagnoseFile(write("win.so", "MZ" + std::string(100, '\0'))),
            "The file is a Windows DLL, not a shared library of this system.");
  // An ELF header cut to what the diagnosis reads: four signature bytes, class 2 for 64-bit and 13
  // zeros put the machine field at offset 18, where b7 00 is 183 in little-endian order. The
  // literal is split after \x7f because the E would be read as another hex digit, and the length 2
  // keeps the zero byte.
  std::string arm = "\x7f" "ELF" + std::string(1, '\2') + std::string(13, '\0') + std::string("\xb7\0", 2) +
                    std::string(100, '\0');
  EXPECT_EQ(DLL_DiagnoseFile(write("arm.so", arm)),
            "Machine type mismatch - library is type 183 (64-bit), game is type 62 (x86-64).");
  EXPECT_EQ(DLL_DiagnoseFile((folder_ / "libtestext.so").string()), "");

  // The same failing library twice: diagnosed once.
  write("bad.dll", std::string(10, 'x'));
  // Starts the count and the memory of diagnosed files afresh, so that the 1 below belongs to the
  // two loads that follow.
  DLL_ResetDiagnosis();
  std::string resolved;
  EXPECT_EQ(DLL_Load("bad.dll", &resolved), nullptr);
  // The second load fails again without a new diagnosis, which spares the console the same text at
  // every attempt.
  EXPECT_EQ(DLL_Load("bad.dll", &resolved), nullptr);
  EXPECT_EQ(DLL_DiagnosisCount(), 1);
  EXPECT_NE(release_.text.find("The file is too small to be a valid DLL.\n"), std::string::npos) << release_.text;
}

TEST_F(ExtensionTest, PackagesOptionsAndLookups) {
  ExtensionPackageDesc second = TestPackage();
  second.name = "Second";
  LoadAndBind({TestPackage(), second});
  // Packages are numbered in load order, and the getters below take that index.
  EXPECT_EQ(Extension_FindPackage("TestExt"), 0);
  EXPECT_EQ(Extension_FindPackage("Second"), 1);
  EXPECT_EQ(Extension_FindPackage("testext"), -1);  // case-sensitive
  EXPECT_EQ(Extension_FindFunctionId("ext_concat"), 1);
  RValue v;
  // Starts as undefined so that the value has a defined kind before a getter stores into it.
  v.kind = VALUE_UNDEFINED;
  Extension_GetVersion(0, &v);
  EXPECT_EQ(Text(v), "1.2.3");
  // Only indices 0 and 1 exist. An index past the end gives undefined and not the version left in
  // v by the call before.
  Extension_GetVersion(7, &v);
  EXPECT_EQ(RValue_Kind(v), VALUE_UNDEFINED);
  Extension_GetOptionCount(0, &v);
  EXPECT_EQ(v.val, 4.0);
  Extension_GetOptionValue(0, "enabled", &v);
  EXPECT_EQ(RValue_Kind(v), VALUE_BOOL);
  EXPECT_EQ(v.val, 1.0);
  Extension_GetOptionValue(0, "shouty", &v);
  EXPECT_EQ(v.val, 0.0);  // only "True" is true
  Extension_GetOptionValue(0, "ratio", &v);
  // The number passes through single precision, so the result is 0.1f widened to a double, about
  // 0.1000000015, which does not equal the double 0.1.
  EXPECT_EQ(v.val, static_cast<double>(0.1f));
  Extension_GetOptionValue(0, "label", &v);
  EXPECT_EQ(Text(v), "hello");
  Extension_GetOptionValue(0, "nothing", &v);
  EXPECT_EQ(RValue_Kind(v), VALUE_UNDEFINED);
}

TEST_F(ExtensionTest, OptionNamesAndTheOptionsStruct) {
  ExtensionPackageDesc p = TestPackage();
  // A fifth option repeats the name "label" with another value, which the name list and the struct
  // treat differently.
  p.options.push_back(ExtensionOptionDesc{true, std::string("label"), Base64Encode("second"), 2});
  LoadAndBind({p});
  RValue names;
  names.kind = VALUE_UNDEFINED;
  Extension_GetOptionNames(0, &names);
  ASSERT_EQ(RValue_Kind(names), VALUE_ARRAY);
  ASSERT_EQ(names.pRefArray->length, 5);
  EXPECT_STREQ(RValue_StringText(Array_ElementAt(&names, 2)), "label");
  EXPECT_STREQ(RValue_StringText(Array_ElementAt(&names, 4)), "label");  // listed twice
  RValue_Free(&names);
  RValue options;
  options.kind = VALUE_UNDEFINED;
  Extension_GetOptions(0, &options);
  ASSERT_EQ(RValue_Kind(options), VALUE_OBJECT);
  // Five options make four members, because a struct holds a name once; the later "second" does
  // not replace "hello".
  EXPECT_EQ(options.pObj->MemberCount(), 4);
  const RValue* label = options.pObj->FindMemberByName("label");
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(RValue_StringText(label), "hello");  // the first option of the name
  RValue_Free(&options);
}

TEST_F(ExtensionTest, TooManyOrTextArgumentsPastTheFourthAreRefused) {
  std::string resolved;
  void* module = DLL_Load("libtestext.so", &resolved);
  ASSERT_NE(module, nullptr);
  // In DLL_Define 1 marks a text and 0 a number. Five parameters with one text break the rule that
  // more than four must all be numbers.
  const int32_t texts[5] = {0, 0, 0, 0, 1};
  EXPECT_EQ(DLL_Define(module, resolved.c_str(), "ext_sum6", 0, 5, texts, 0), -1);
  EXPECT_NE(main_.text.find("ERROR :: Extension function ext_sum6 has more than 4 parameters and they are not all "
                            "numbers\n"),
            std::string::npos);
  // Seventeen numbers, one above the limit of 16, so here the count alone is the reason for the
  // refusal.
  const int32_t many[17] = {};
  EXPECT_EQ(DLL_Define(module, resolved.c_str(), "ext_sum16", 0, 17, many, 0), -1);
  EXPECT_NE(main_.text.find("has too many parameters (limit 16) - has 17\n"), std::string::npos);
  const int32_t two[2] = {0, 0};
  // Defining the same export of the same module again returns the existing index, so repeated
  // definitions do not fill the table.
  const int32_t a = DLL_Define(module, resolved.c_str(), "ext_add", 0, 2, two, 0);
  EXPECT_GE(a, 0);
  EXPECT_EQ(DLL_Define(module, resolved.c_str(), "ext_add", 0, 2, two, 0), a);  // reused
  EXPECT_EQ(DLL_Load("libtestext.so", &resolved), module);                  // the loaded module again
}

TEST_F(ExtensionTest, InitialisationAndFinalisationFunctions) {
  ExtensionPackageDesc p = TestPackage();
  // The same function serves as start and final function, so the count read through ext_init_calls
  // must be 2: one from each step.
  p.files[0].initFunction = "ext_on_start";
  p.files[0].finalFunction = "ext_on_start";
  p.files[0].functions.push_back(Fn("ext_on_start", 20, {}));
  p.files[0].functions.push_back(Fn("ext_init_calls", 21, {}));
  LoadAndBind({p});
  EXPECT_TRUE(Extension_Initialize());
  EXPECT_TRUE(Extension_Finalize());
  EXPECT_EQ(Real(Call("ext_init_calls", {})), 2.0);

  // The first package is dropped before the next is loaded, so that only the package with the
  // unknown start function is initialised.
  Extension_Clear();
  ExtensionPackageDesc missing = TestPackage();
  missing.files[0].initFunction = "no_such_start";
  LoadAndBind({missing});
  std::string message;
  // The message stays empty if nothing is thrown, and the check after the block then fails; no
  // separate test for the throw is needed.
  try {
    Extension_Initialize();
  } catch (const ZRKVLException& e) {
    message = e.info != nullptr ? e.info->message : "";
  }
  EXPECT_NE(message.find("Could not locate initialization function no_such_start"), std::string::npos) << message;
}

TEST_F(ExtensionTest, InitialisationRunsWithAnInstanceAsSelfAndOther) {
  ExtensionPackageDesc p = TestPackage();
  p.files[0].initFunction = "ext_check_self";
  p.files[0].finalFunction = "ext_check_self";
  p.files[0].functions.push_back(Fn("ext_check_self", 22, {}));
  p.files[0].functions.push_back(Fn("ext_self_seen", 23, {}));
  LoadAndBind({p});
  // Still 0 after binding, so the 1 read below comes from the start function's own call and not
  // from loading the library.
  EXPECT_EQ(Real(Call("ext_self_seen", {})), 0.0);
  EXPECT_TRUE(Extension_Initialize());
  EXPECT_EQ(Real(Call("ext_self_seen", {})), 1.0);
  EXPECT_TRUE(Extension_Finalize());
  EXPECT_EQ(Real(Call("ext_self_seen", {})), 1.0);
}

TEST_F(ExtensionTest, FreedLibrariesYieldZeroUntilTheRunnerRestarts) {
  LoadAndBind({TestPackage()});
  EXPECT_EQ(Real(Call("ext_add", {Num(1), Num(2)})), 3.0);
  // The library is freed under the name used in the package, not under the path it was resolved
  // to.
  DLL_Free("testext.dll");
  // The function keeps its id after the library has gone; the call gives 0 and does not load the
  // file again.
  EXPECT_EQ(Real(Call("ext_add", {Num(1), Num(2)})), 0.0);
  // The entry stays in the table with a null module, so the indices of the other functions do not
  // shift.
  EXPECT_EQ(DLL_GetFunction(0)->module, nullptr);
}

TEST_F(ExtensionTest, StartUpHookCallsTheFirstFileThatExists) {
  // The names are separated by "|" and tried in order; the first does not exist, so the second is
  // called with the last argument.
  Extension_PreGraphicsInit("missing.so|libtestext.so", "PreGraphicsInitialisation", "from options");
  std::string resolved;
  // Loading the library again gives the instance the hook used, whose stored argument can then be
  // read.
  void* module = DLL_Load("libtestext.so", &resolved);
  ASSERT_NE(module, nullptr);
  auto argument = reinterpret_cast<const char* (*)()>(dlsym(module, "ext_pregraphics_argument"));
  ASSERT_NE(argument, nullptr);
  EXPECT_STREQ(argument(), "from options");
  // If no file of the list exists, the message names the whole list as it was given.
  Extension_PreGraphicsInit("a.so|b.so", "PreGraphicsInitialisation", "");
  EXPECT_NE(main_.text.find("Failed to initialized extension, tried files: a.so|b.so.\n"), std::string::npos);
  // Here the library is found but the export is not: the result is -1 and the release console
  // names the function.
  EXPECT_EQ(DLL_CallByName("libtestext.so", "NoSuchFunction", "x"), -1);
  EXPECT_NE(release_.text.find("Could not find function \"NoSuchFunction\""), std::string::npos);
}

TEST_F(ExtensionTest, InterfaceTableKeepsItsFixedEntries) {
  ZRRunnerInterface table;
  // Filled with a pattern first, so that a null entry below was written by ExtensionInterface_Fill
  // and is not left over from zeroed memory.
  std::memset(&table, 0xAB, sizeof table);
  ExtensionInterface_Fill(&table);
  // The nine slots after the named entries have to be null, so that a library testing one of them
  // finds no function there.
  for (size_t i = kRunnerInterfaceEntries; i < kRunnerInterfaceEntries + 9; ++i) EXPECT_EQ(table.entries[i], nullptr);
  EXPECT_NE(table.entries[kRI_PrintDebug], nullptr);
  EXPECT_NE(table.entries[kRI_ReservedFlag], nullptr);
  // This entry is the address of a data byte, not of a function, and so it is read and not called.
  EXPECT_EQ(*static_cast<uint8_t*>(table.entries[kRI_ReservedFlag]), 0);
  EXPECT_EQ(table.entries[kRI_StructAddInt32], table.entries[kRI_StructAddInt]);  // one operation, two entries
  EXPECT_EQ(table.entries[kRI_PostAsyncMap], reinterpret_cast<void*>(&Async_PostMapEvent));
  // Entry 65 behind its adapter.
  auto encode = reinterpret_cast<bool (*)(const void*, int32_t, char*, int32_t)>(table.entries[kRI_Base64Encode]);
  char out[8];
  EXPECT_TRUE(encode("abc", 3, out, 8));
  EXPECT_STREQ(out, "YWJj");
}

TEST_F(ExtensionTest, InterfaceBufferCopiesAndStructArguments) {
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  auto copyOut = reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(table.entries[kRI_BufferCopyOut]);
  auto copyIn = reinterpret_cast<int32_t (*)(int32_t, int32_t, const void*, int32_t, bool, bool)>(
      table.entries[kRI_BufferCopyIn]);
  // Values that the call would not produce make an unwanted write to the outputs visible.
  void* block = reinterpret_cast<void*>(0x1);
  int32_t size = 77;
  EXPECT_FALSE(copyOut(12345, &block, &size));  // no such buffer: outputs untouched
  EXPECT_EQ(block, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(size, 77);
  EXPECT_EQ(copyIn(12345, 0, "ab", 2, false, false), -1);
  const int32_t buffer = Buffer_Create(16, 1, 1);
  ASSERT_GE(buffer, 0);
  // An existing buffer without data counts as success, unlike an unknown id: the call returns true
  // with a null block and size 0.
  EXPECT_TRUE(copyOut(buffer, &block, &size));  // nothing written yet
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_GE(copyIn(buffer, 0, "abc", 3, false, false), 0);
  ASSERT_TRUE(copyOut(buffer, &block, &size));
  // The copy covers the three bytes written, not the 16 the buffer was created with.
  ASSERT_EQ(size, 3);
  EXPECT_EQ(std::string(static_cast<char*>(block), 3), "abc");
  // The block is a copy that belongs to the caller and is released with ZRFree; freeing the buffer
  // does not release it.
  ZRFree(block);
  Buffer_Free(buffer);

  auto argStruct = reinterpret_cast<RValue* (*)(RValue*, int32_t)>(table.entries[kRI_ArgStruct]);
  RValue number = Num(1);
  std::string message;
  try {
    // Arguments are indexed from 0 but reported from 1, so index 0 appears in the message as
    // "argument 1".
    argStruct(&number, 0);
  } catch (const ZRKVLException& e) {
    message = e.info != nullptr ? e.info->message : "";
  }
  EXPECT_NE(message.find("argument 1 incorrect type (number) expecting a struct (object)"), std::string::npos)
      << message;
}

// Entry 28 gives the value a new string: the old content is released once (an
// array shared with another value keeps that value's reference), and a text that
// lies in the value's own string is copied before that string goes.
TEST_F(ExtensionTest, InterfaceValueSetStringReleasesTheOldContentOnce) {
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  auto setString = reinterpret_cast<void (*)(RValue*, const char*)>(table.entries[kRI_ValueSetString]);
  RValue shared;
  shared.flags = 0;
  RValue_SetArray(&shared, Array_NewWithLength(2));
  RValue copy;
  RValue_Copy(&copy, &shared);
  RefCountedArray* record = shared.pRefArray;
  // Read after the copy was made, so it includes the reference that setString has to give up.
  const int32_t references = record->refCount;
  setString(&copy, "text");
  ASSERT_EQ(RValue_Kind(copy), VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(&copy), "text");
  // Exactly one less: an unchanged count would be a leak, and a second release would take the
  // array away from shared.
  EXPECT_EQ(record->refCount, references - 1);
  // The new text points into the string being replaced, one character in, so "text" becomes "ext".
  // Releasing the old string before copying would read freed memory.
  setString(&copy, RValue_StringText(&copy) + 1);
  EXPECT_STREQ(RValue_StringText(&copy), "ext");
  RValue_Free(&copy);
  RValue_Free(&shared);
}

TEST_F(ExtensionTest, InterfaceBase64EncodeChecksTheOutputSize) {
  char out[16];
  // For three input bytes the call asks for 8 bytes of output and refuses 7, although "YWJj" with
  // its terminator fills only 5. Callers have to size their buffer by this check and not by the
  // finished text.
  EXPECT_FALSE(ExtensionInterface_Base64Encode("abc", 3, out, 7));
  EXPECT_TRUE(ExtensionInterface_Base64Encode("abc", 3, out, 8));
  EXPECT_STREQ(out, "YWJj");
}

TEST_F(ExtensionTest, InterfacePermissionEntriesGrowTheSandboxListsOnce) {
  // Empties the permission lists, since the counts below are absolute.
  LoadSave_Reset();
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  using Path = void (*)(const char*);
  using Ask = bool (*)(const char*);
  auto programDir = reinterpret_cast<Path>(table.entries[kRI_ProgramAllowDirectory]);
  auto programFile = reinterpret_cast<Path>(table.entries[kRI_ProgramAllowFile]);
  auto saveDir = reinterpret_cast<Path>(table.entries[kRI_SaveAllowDirectory]);
  auto saveFile = reinterpret_cast<Path>(table.entries[kRI_SaveAllowFile]);
  auto programAllowed = reinterpret_cast<Ask>(table.entries[kRI_ProgramDirectoryAllowed]);
  auto saveAllowed = reinterpret_cast<Ask>(table.entries[kRI_SaveFileAllowed]);
  auto programAllow = reinterpret_cast<void (*)(const char*, bool)>(table.entries[kRI_ProgramAllow]);
  auto count = [](const PermittedPath* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
  };
  EXPECT_FALSE(programAllowed("/opt/data/levels/a.txt"));
  // Four requests leave two nodes: the directory /opt/data and the file /srv/one.txt. The
  // subdirectory and the file below /opt/data are already covered by the first node and add none.
  programDir("/opt/data");
  programDir("/opt/data/levels");  // already covered
  programFile("/opt/data/levels/a.txt");  // already permitted
  programFile("/srv/one.txt");
  EXPECT_EQ(count(g_ReadPermittedPaths), 2);
  EXPECT_TRUE(programAllowed("/opt/data/levels/a.txt"));
  EXPECT_FALSE(programAllowed("/srv/one.txt"));  // a file node is not a directory
  // The path begins with the letters of /opt/data but names another directory, so comparing plain
  // prefixes would wrongly allow it.
  EXPECT_FALSE(programAllowed("/opt/database"));  // whole components only
  // This entry does not look for an existing permission: /opt/data gets a second node, and the
  // count rises from 2 to 3.
  programAllow("/opt/data", true);  // unconditionally
  EXPECT_EQ(count(g_ReadPermittedPaths), 3);
  saveFile("/home/u/picked.sav");
  saveFile("/home/u/picked.sav");
  saveDir("/home/u/exports");
  // The file asked for twice has one node and the directory the other; the save area's list is
  // separate from the one counted above.
  EXPECT_EQ(count(g_WritePermittedPaths), 2);
  EXPECT_TRUE(saveAllowed("/home/u/picked.sav"));
  EXPECT_TRUE(saveAllowed("/home/u/exports/x.png"));
  EXPECT_FALSE(saveAllowed("/home/u/other.sav"));
  EXPECT_FALSE(saveAllowed(nullptr));
  auto dirExists = reinterpret_cast<Ask>(table.entries[kRI_DirectoryExists]);
  EXPECT_TRUE(dirExists(folder_.string().c_str()));
  EXPECT_FALSE(dirExists((folder_ / "libtestext.so").string().c_str()));
  // The permissions are process-wide and would otherwise still hold in later tests.
  LoadSave_Reset();
}

TEST_F(ExtensionTest, InterfaceRequestCounterIsTheOneRequestsTakeTheirIdsFrom) {
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  // The entry is the address of the counter itself, so a library reads the current value through
  // it at any time and does not have to call a function.
  int32_t* counter = static_cast<int32_t*>(table.entries[kRI_AsyncRequestCounter]);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, Async_PeekNextId());
  HTTP_REQ_CONTEXT* r = Async_PostMapEvent(-1, kAsyncSystem);
  // The counter holds the next id to be given out: the new request took the old value and left it
  // one higher.
  EXPECT_EQ(*counter, r->id + 1);
  // Releases the posted request, so that it is not still pending in later tests.
  Async_FreeAll();
}

TEST_F(ExtensionTest, InterfaceMapValuesKeepAnExistingKey) {
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  auto addValue = reinterpret_cast<void (*)(int32_t, const char*, const RValue*)>(table.entries[kRI_DsMapAddValue]);
  const int32_t map = DS_CreateMap();
  // A number and a text, so that the kind of the stored value tells which of the two calls with
  // the key "k" took effect.
  RValue one = Num(1), two = Str("two");
  addValue(map, "k", &one);
  addValue(map, "k", &two);  // the key exists: unchanged
  addValue(map, nullptr, &two);
  addValue(map + 1000, "k", &two);  // no such map
  addValue(map, "s", &two);
  CDS_Map* m = DS_GetMap(map);
  ASSERT_NE(m, nullptr);
  // Five calls leave two keys, "k" and "s": the repeated key, the null key and the unknown map add
  // nothing.
  EXPECT_EQ(m->Size(), 2);
  RValue key = Str("k");
  const DsMapPair* found = m->Find(&key);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(RValue_Kind(found->value), VALUE_REAL);
  EXPECT_EQ(found->value.val, 1.0);
  RValue_Free(&key);
  RValue_Free(&two);
  DS_DestroyMap(map);
}

TEST_F(ExtensionTest, InterfaceStructKeysAskTheCountThenFillTheNames) {
  // Struct members are added by name below, so the name tables are set up first.
  Variable_InitNameTables(0, 0);
  ZRRunnerInterface table;
  ExtensionInterface_Fill(&table);
  auto create = reinterpret_cast<void (*)(RValue*)>(table.entries[kRI_StructCreate]);
  auto addReal = reinterpret_cast<void (*)(RValue*, const char*, double)>(table.entries[kRI_StructAddReal]);
  auto keys = reinterpret_cast<int32_t (*)(const RValue*, const char**, int32_t*)>(table.entries[kRI_StructGetKeys]);
  RValue s;
  // The value is put into a defined state before the create entry stores the struct in it.
  RValue_InitUnset(&s);
  s.flags = 0;
  create(&s);
  for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon"}) addReal(&s, name, 1.0);
  EXPECT_EQ(keys(&s, nullptr, nullptr), 5);  // no count: nothing written
  const char* names[5] = {};
  // The count works both ways: it goes in as the room in the array and comes back as the number of
  // names written. The return value is the full number of members, so with room for 2 the call
  // still answers 5.
  int32_t n = 2;
  EXPECT_EQ(keys(&s, names, &n), 5);
  EXPECT_EQ(n, 2);
  ASSERT_NE(names[0], nullptr);
  ASSERT_NE(names[1], nullptr);
  // The slot after the two requested ones is still null, which shows that the call does not write
  // past the room it was given.
  EXPECT_EQ(names[2], nullptr);
  n = 5;
  EXPECT_EQ(keys(&s, names, &n), 5);
  // Compared as a set, since the order of the names is not part of what is checked.
  std::set<std::string> got(names, names + 5);
  EXPECT_EQ(got, (std::set<std::string>{"alpha", "beta", "delta", "epsilon", "gamma"}));
  RValue number = Num(3);
  // For a value that is not a struct the count is set to 0 as well, so a caller looping up to n
  // reads none of the old names.
  n = 4;
  EXPECT_EQ(keys(&number, names, &n), 0);
  EXPECT_EQ(n, 0);
}

}  // namespace
