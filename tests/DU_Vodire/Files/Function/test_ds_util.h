// Helpers of the data-structure tests: a fixture with fresh tables, the built-ins
// registered and the runner console captured, and calls of built-ins by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Function/test_corelib_util.h"

namespace dstest {

using namespace corelibtest;

// Builds a handle from its type code and index alone, so a test can store one without creating the
// structure it names.
inline Val H(uint32_t code, int32_t index) { return K(codetest::Ref(code, index)); }
inline Val I32(int32_t i) { return K(codetest::Int32(i)); }
inline Val I64(int64_t i) { return K(codetest::Int64(i)); }

// Each test starts with empty structure tables, a known comparison precision and its own console.
// The globals replaced in SetUp are saved first and restored in TearDown.
class DsTest : public CoreLibTest {
 public:
  void SetUp() override {
    CoreLibTest::SetUp();
    Compare_Install();
    DS_ResetForTests();
    savedPrecision = g_DSPrecision;
    g_DSPrecision = 1e-08;
    DS_RegisterFunctions();
    savedConsole = g_MainConsole;
    g_MainConsole = &console;
  }
  void TearDown() override {
    DS_ResetForTests();
    // Tests may switch the checks off and leave them so; later tests expect them on.
    DS_SetGridAccessChecks(true);
    g_DSPrecision = savedPrecision;
    // The global points at a member of this fixture, so it must be put back before the fixture is
    // destroyed.
    g_MainConsole = savedConsole;
    CoreLibTest::TearDown();
  }

  // Calls a registered built-in by name, as the built-in table does.
  Val Ds(const char* name, std::vector<Val> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    // An unknown name has already failed the test; returning here avoids indexing the table with
    // -1.
    if (id < 0) return Val();
    BuiltinFunction* saved = g_pCurrentFunction;
    g_pCurrentFunction = &g_BuiltinFunctions[id];
    // Restores the current function in a destructor, so it is also put back when the built-in
    // leaves by an exception.
    struct Restore {
      BuiltinFunction* f;
      ~Restore() { g_pCurrentFunction = f; }
    } restore{saved};
    return Call(g_BuiltinFunctions[id].function, std::move(args));
  }
  // Text() may be null, and a std::string must not be built from a null pointer.
  std::string Console() const { return console.Text() != nullptr ? std::string(console.Text()) : std::string(); }
  void ClearConsole() { console.Reset(); }

  TErrStreamConsole console;

 private:
  tagIConsole* savedConsole = nullptr;
  double savedPrecision = 1e-08;
};

// Valid for handles only: a real fills the same storage with a double.
inline int32_t IndexOf(const Val& handle) { return handle.v.v32; }

}  // namespace dstest
