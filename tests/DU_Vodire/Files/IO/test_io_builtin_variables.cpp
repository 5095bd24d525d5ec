// The input built-in variables (mouse_x .. keyboard_string): the input library
// binds them into the built-in variable table, where they read and write the
// input state with their limits.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Function/Function_Input.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

struct InputVariables : ::testing::Test {
  void SetUp() override {
    savedInstanceRegister_ = g_pRegisterInstanceBuiltins;
    savedGlobalRegister_ = g_pRegisterGlobalBuiltins;
    IO_ResetState();
    BuiltinVars_Install();
    Variable_InitBuiltins();
    Input_RegisterVariables();
  }
  void TearDown() override {
    Variable_BuiltinFree();
    g_pRegisterInstanceBuiltins = savedInstanceRegister_;
    g_pRegisterGlobalBuiltins = savedGlobalRegister_;
    IO_ResetState();
  }
  static RValue Get(const char* name) {
    RValue r;
    RValue_SetUndefined(&r);
    EXPECT_TRUE(Variable_GetBuiltin(nullptr, Variable_BuiltinIndex(name), VARIABLE_NO_INDEX, &r)) << name;
    return r;
  }
  static double GetReal(const char* name) {
    RValue r = Get(name);
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REAL)) << name;
    return r.val;
  }
  static std::string GetText(const char* name) {
    RValue r = Get(name);
    EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_STRING)) << name;
    std::string text = RValue_Kind(r) == VALUE_STRING ? RValue_StringText(&r) : "";
    RValue_Free(&r);
    return text;
  }
  // A write as compiled code makes it.
  static bool Set(const char* name, const RValue& value) {
    return Variable_SetBuiltinGlobal(nullptr, Variable_BuiltinIndex(name), VARIABLE_NO_INDEX, &value);
  }
  static RValue Number(double d) {
    RValue v;
    RValue_FromReal(&v, d);
    return v;
  }
  static RValue Text(const std::string& s) {
    RValue v;
    RValue_SetNewString(&v, s.c_str());
    v.flags = 0;
    return v;
  }

 private:
  void (*savedInstanceRegister_)() = nullptr;
  void (*savedGlobalRegister_)() = nullptr;
};

TEST_F(InputVariables, ReadTheInputState) {
  g_IOState.frame.deviceRawX[0] = 123;  // no room: the mouse as the window has it
  g_IOState.frame.deviceRawY[0] = 45;
  IO_SetKey('K');
  IO_SetLastKey(1000);
  IO_SetMouseButton(2, 0);
  IO_SetMouseLastButton(4, 0);
  IO_SetKeyboardString("h\xC3\xA9");
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"mouse_x", 123}, {"mouse_y", 45},  {"keyboard_key", 'K'}, {"keyboard_lastkey", 1000},
               {"mouse_button", 2}, {"mouse_lastbutton", 4}};
  for (const Case& c : cases) EXPECT_EQ(GetReal(c.name), c.value) << c.name;
  EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9");
  // keyboard_lastchar gives the character code as UTF-8 text.
  struct CharCase {
    uint32_t code;
    const char* text;
  } chars[] = {{0, ""}, {'a', "a"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const CharCase& c : chars) {
    g_IOState.frame.lastChar = static_cast<int32_t>(c.code);
    EXPECT_EQ(GetText("keyboard_lastchar"), c.text) << c.code;
  }
}

TEST_F(InputVariables, WritesKeepTheirLimits) {
  struct Case {
    const char* name;
    double value;
    int32_t (*read)();
    int32_t stored;
  } cases[] = {
      {"keyboard_key", 65, IO_GetKey, 65},
      {"keyboard_key", 300, IO_GetKey, 65},  // 256 and above: unchanged
      {"mouse_button", 3, [] { return IO_GetMouseButton(0); }, 3},
      {"mouse_button", 7, [] { return IO_GetMouseButton(0); }, 3},  // ignored
      {"mouse_button", 0, [] { return IO_GetMouseButton(0); }, 3},  // ignored
      {"mouse_lastbutton", 5, [] { return IO_GetMouseLastButton(0); }, 5},
      {"keyboard_lastkey", 1000, IO_GetLastKey, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Set(c.name, Number(c.value))) << c.name;
    EXPECT_EQ(c.read(), c.stored) << c.name << " " << c.value;
    EXPECT_EQ(GetReal(c.name), c.stored) << c.name;
  }
  // keyboard_string keeps 1024 characters, a UTF-8 sequence whole.
  std::string longText(1500, 'k');
  longText.replace(0, 3, "\xE2\x82\xAC");
  RValue text = Text(longText);
  EXPECT_TRUE(Set("keyboard_string", text));
  EXPECT_EQ(GetText("keyboard_string"), "\xE2\x82\xAC" + std::string(1023, 'k'));
  // keyboard_lastchar takes the first byte.
  EXPECT_TRUE(Set("keyboard_lastchar", text));
  EXPECT_EQ(IO_GetLastChar(), 0xE2);
  RValue_Free(&text);
  EXPECT_TRUE(Set("keyboard_lastchar", Number(66)));  // not a string: ignored
  EXPECT_EQ(IO_GetLastChar(), 0xE2);
  EXPECT_TRUE(Set("keyboard_string", Number(5)));  // not a string: emptied
  EXPECT_EQ(GetText("keyboard_string"), "");
  // mouse_x and mouse_y stay read-only.
  for (const char* name : {"mouse_x", "mouse_y"})
    EXPECT_EQ(g_BuiltinVariables[Variable_BuiltinIndex(name)].setter, nullptr) << name;
}

TEST_F(InputVariables, AResetTableNeedsTheBindingAgain) {
  g_IOState.frame.deviceRawX[0] = 77;
  EXPECT_EQ(GetReal("mouse_x"), 77);
  Variable_InitBuiltins();
  EXPECT_EQ(GetReal("mouse_x"), 0) << "the registration's stand-in";
  Input_RegisterVariables();
  EXPECT_EQ(GetReal("mouse_x"), 77);
}

}  // namespace
