// Test helpers for the runner's window: an input layer that writes down every
// call it receives, a display layer that counts fullscreen switches, a console
// that keeps its text, and a fixture that puts all window globals back.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"
#include "tests/common/recording_console.h"

namespace window_test {

struct RecordingInput : IWindowInput {
  std::vector<std::string> calls;
  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    calls.emplace_back(buf);
  }
  void OnKeyDown(int32_t key, int32_t mods, bool repeat) override { Add("keydown %d mods %d repeat %d", key, mods, repeat); }
  void OnKeyUp(int32_t key, int32_t mods) override { Add("keyup %d mods %d", key, mods); }
  void OnChar(uint32_t c) override { Add("char %u", c); }
  void OnMouseDown(int32_t b, int32_t x, int32_t y) override { Add("mousedown %d %d,%d", b, x, y); }
  void OnMouseUp(int32_t b, int32_t x, int32_t y) override { Add("mouseup %d %d,%d", b, x, y); }
  void OnWheelUp(int32_t mods, int32_t x, int32_t y, bool* handled) override {
    Add("wheelup mods %d", mods);
    *handled = true;
  }
  void OnWheelDown(int32_t mods, int32_t x, int32_t y, bool* handled) override {
    Add("wheeldown mods %d", mods);
    *handled = true;
  }
  void SetMousePosition(int32_t x, int32_t y) override { Add("mouse %d,%d", x, y); }
  void SetWheelAmounts(float x, float y) override { Add("wheel %g %g", x, y); }
  void SetTouchSlot(int32_t slot, int32_t x, int32_t y, bool down) override {
    Add("touch %d %d,%d %s", slot, x, y, down ? "down" : "up");
  }
  void ClearKeyboard() override { Add("clearkeyboard"); }
  void ClearDevice(int32_t d) override { Add("cleardevice %d", d); }
  void OnDeviceChange(bool directInput) override { Add("devicechange %d", directInput); }
  void CreateGamepadSlots() override { Add("gamepadslots"); }
  // Calls other than mouse moves (which pointer devices send freely).
  std::vector<std::string> Without(const char* prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) != 0) out.push_back(c);
    return out;
  }
};

using CapturingConsole = test_common::TextConsole;

// Puts the window globals back to their start values and routes the input layer
// and the consoles to recorders; the test installs its driver with wnd::Set.
struct WindowFixture : ::testing::Test {
  RecordingInput input;
  CapturingConsole release, main, verbose;
  tagIConsole *savedRelease = nullptr, *savedMain = nullptr, *savedVerbose = nullptr;
  CommandLineSettings savedCommandLine;

  void SetUp() override {
    savedRelease = g_ReleaseConsole, savedMain = g_MainConsole, savedVerbose = g_VerboseConsole;
    g_ReleaseConsole = &release, g_MainConsole = &main, g_VerboseConsole = &verbose;
    savedCommandLine = g_CommandLine;
    g_CommandLine = CommandLineSettings{};
    ResetWindowGlobals();
    Window_SetInput(&input);
  }
  void TearDown() override {
    wnd::Set(nullptr);
    Window_SetInput(nullptr);
    Window_SetDisplay(nullptr);
    ResetWindowGlobals();
    g_CommandLine = savedCommandLine;
    g_ReleaseConsole = savedRelease, g_MainConsole = savedMain, g_VerboseConsole = savedVerbose;
  }
  static void ResetWindowGlobals() {
    Window_ResetState();
    SharedRunnerBlock_ResetToDefaults();
    g_DisplayState = GR_DisplayState{};
    g_WindowStartup = WindowStartup{};
    Window_ClearTouchPointers();
  }
};

}  // namespace window_test
