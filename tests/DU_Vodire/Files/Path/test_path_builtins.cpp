// The path built-ins through the built-in table: making, editing, querying,
// copying and deleting paths, the default point, and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Path.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Call;

// Each test starts with a cleared function table, the path built-ins registered again and no
// paths, so new paths are numbered from 0. Built-ins are called by name, and Num turns a result
// into a number. While a test runs, the global error hook throws, which lets Error catch a script
// error and hand back its message; TearDown puts the former hook back.
class PathBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Clear();
    Function_Path_RegisterResource();
    Path_FreeAll();
    m_saved = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = m_saved;
    Path_FreeAll();
    Function_Clear();
  }
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    return RValue_ToReal(&r);
  }
  // An empty result means the call raised no script error, so a comparison with an expected
  // message also fails when nothing was raised.
  std::string Error(const char* name, std::vector<RValue> args) {
    try {
      Call(name, std::move(args));
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow m_saved = nullptr;
};

using test_common::Real;

TEST_F(PathBuiltins, MakeEditAndQuery) {
  RValue p = Call("path_add", {});
  EXPECT_EQ(p.kind, VALUE_REF);
  RValue q = Call("path_add", {});
  RValue name = Call("path_get_name", {q});
  EXPECT_STREQ(RValue_StringText(&name), "__newpath1");
  RValue_Free(&name);
  // The path must be open for the length of 10 below; a closed one would add the way back to the
  // first point.
  Call("path_set_closed", {p, test_common::Bool(false)});
  Call("path_add_point", {p, Real(0), Real(0), Real(100)});
  Call("path_add_point", {p, Real(10), Real(0), Real(50)});
  EXPECT_EQ(Num("path_get_number", {p}), 2);
  EXPECT_EQ(Num("path_get_length", {p}), 10);
  EXPECT_EQ(Num("path_get_x", {p, Real(0.5)}), 5);
  // Speed is blended between the two points: 100 + (50 - 100) * 0.5 = 75.
  EXPECT_EQ(Num("path_get_speed", {p, Real(0.5)}), 75);
  EXPECT_EQ(Num("path_get_point_x", {p, Real(2)}), 0);      // the default point
  EXPECT_EQ(Num("path_get_point_speed", {p, Real(2)}), 1);
  Call("path_shift", {p, Real(5), Real(1)});
  EXPECT_EQ(Num("path_get_point_y", {p, Real(1)}), 1);
  // Slots 0 and 1 belong to p and q, so the copy gets 2.
  EXPECT_EQ(Num("path_duplicate", {p}), 2);
  Call("path_append", {q, p});
  EXPECT_EQ(Num("path_get_number", {q}), 2);
  EXPECT_EQ(Num("path_delete", {p}), 1);
  EXPECT_EQ(Num("path_get_number", {p}), -1);  // still inside the table: no error
  EXPECT_EQ(Num("path_exists", {p}), 0);
  EXPECT_EQ(Num("path_exists", {Real(-1)}), 0);
}

TEST_F(PathBuiltins, Errors) {
  RValue p = Call("path_add", {});
  Call("path_delete", {p});
  // p still holds 0, a slot that stays in the table but is empty, so the built-ins answer with
  // their own messages.
  EXPECT_EQ(Error("path_delete", {p}), "Trying to delete non-existing path.");
  EXPECT_EQ(Error("path_duplicate", {p}), "Trying to duplicate non-existing path.");
  RValue q = Call("path_add", {});
  EXPECT_EQ(Error("path_append", {p, q}), "Appending to non-existing path.");
  EXPECT_EQ(Error("path_append", {q, p}), "Appending a non-existing path.");
  EXPECT_EQ(Error("path_assign", {q, q}), "ERROR: Can not assign a path to itself!");
  EXPECT_EQ(Error("path_assign", {q, p}), "Error assigning a path.");
  // Only slots 0 and 1 exist, so 9 is outside the table and gives the general reference error
  // instead.
  EXPECT_NE(Error("path_get_length", {Real(9)}).find("invalid reference to (path) - requested 9"), std::string::npos);
  // Assigning into an empty slot makes a path there.
  Call("path_add_point", {q, Real(1), Real(1), Real(100)});
  Call("path_assign", {p, q});
  EXPECT_EQ(Num("path_get_number", {p}), 1);
}

}  // namespace
