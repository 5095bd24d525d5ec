// Test helpers for the runner's window: a summary of what reached the input
// state, a display layer that counts fullscreen switches, a console
// that keeps its text, and a fixture that puts all window globals back.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"
#include "tests/common/recording_console.h"

namespace window_test {

// What the window procedure handed to the input state since the last reset: the
// message side in a compact text ("keys+ 65 | keys- 65 | chars 104 | ...").
inline std::string InputSummary() {
  const IOMessageState& m = g_IOState.msg;
  std::string out;
  auto part = [&](const char* name, const std::string& items) {
    if (items.empty()) return;
    if (!out.empty()) out += " | ";
    out += name;
    out += items;
  };
  std::string held, pressed, released, buttons, contacts, chars;
  for (int k = 0; k < IO_KEY_COUNT; ++k) {
    if (m.keyHeld[k]) held += " " + std::to_string(k);
    if (m.keyPressed[k]) pressed += " " + std::to_string(k);
    if (m.keyReleased[k]) released += " " + std::to_string(k);
  }
  for (int b = 0; b < IO_BUTTON_COUNT; ++b) {
    if (m.buttonPressed[b]) buttons += " +" + std::to_string(b + 1);
    if (m.buttonReleased[b]) buttons += " -" + std::to_string(b + 1);
    if (m.buttonHeld[b]) buttons += " =" + std::to_string(b + 1);
  }
  for (int d = 0; d < IO_DEVICE_COUNT; ++d)
    if (m.contactDown[d]) contacts += " " + std::to_string(d);
  for (int i = 0; i < g_IOState.textLength; ++i) chars += " " + std::to_string(m.text[i]);
  part("held", held);
  part("pressed", pressed);
  part("released", released);
  part("chars", chars);
  part("buttons", buttons);
  if (m.wheelUp || m.wheelDown) {
    char w[64];
    std::snprintf(w, sizeof w, " %s%s %g", m.wheelUp ? "up" : "", m.wheelDown ? "down" : "", m.wheelAmountY);
    part("wheel", w);
  }
  if (m.mouseX || m.mouseY) part("mouse", " " + std::to_string(m.mouseX) + "," + std::to_string(m.mouseY));
  part("contacts", contacts);
  if (g_IOState.deviceChangePending) part("devicechange", " pending");
  return out;
}

using CapturingConsole = test_common::TextConsole;

// Puts the window globals and the input state back to their start values and
// routes the consoles to recorders; the test installs its driver with wnd::Set.
struct WindowFixture : ::testing::Test {
  CapturingConsole release, main, verbose;
  tagIConsole *savedRelease = nullptr, *savedMain = nullptr, *savedVerbose = nullptr;
  CommandLineSettings savedCommandLine;

  void SetUp() override {
    savedRelease = g_ReleaseConsole, savedMain = g_MainConsole, savedVerbose = g_VerboseConsole;
    g_ReleaseConsole = &release, g_MainConsole = &main, g_VerboseConsole = &verbose;
    savedCommandLine = g_CommandLine;
    g_CommandLine = CommandLineSettings{};
    ResetWindowGlobals();
  }
  void TearDown() override {
    wnd::Set(nullptr);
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
    IO_ResetState();
  }
};

}  // namespace window_test
