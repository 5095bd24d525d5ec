// The services of other subsystems that start-up, the main loop and run control
// call. Those subsystems (renderer, input, audio, particles, sequences, networking,
// profiler...) are built separately; each installs its routines here at start-up.
// Every pointer may stay null: the step it stands for then does nothing.
#pragma once

#include <cstdint>

struct RunServices {
  // --- graphics (the renderer) -----------------------------------------------
  // SDL window flags the renderer's window needs (asked before the window exists).
  uint32_t (*windowFlags)() = nullptr;
  // GR_D3D_Init: the device and swap chain on the runner's window; false when no
  // device could be made (*error says why). Null: there are no graphics, which
  // counts as a success.
  bool (*graphicsInit)(int32_t width, int32_t height, const char** error) = nullptr;
  void (*startFrame)() = nullptr;           // Start_Frame
  void (*endFrame)(bool present) = nullptr;  // End_Frame
  void (*graphicsShutdown)() = nullptr;     // the renderer's release of its device
  // The display facts the frame pacing reads.
  float (*refreshRate)() = nullptr;         // null: 60
  bool (*vblankTimingUnsupported)() = nullptr;  // null: supported
  bool (*vsyncUnavailable)() = nullptr;     // null: available
  void (*setSwapInterval)(int32_t interval) = nullptr;
  void (*tilesetInitTextures)() = nullptr;
  void (*spriteInitTextures)() = nullptr;
  void (*drawRoom)() = nullptr;             // DrawRoom; null: the world's draw events
  // --- input -------------------------------------------------------------------
  void (*ioInit)() = nullptr;
  void (*ioUpdate)() = nullptr;
  void (*ioClear)() = nullptr;
  void (*ioShutdown)() = nullptr;
  void (*ioDispatchKeyboard)() = nullptr;
  void (*ioDispatchMouse)() = nullptr;
  // --- audio ---------------------------------------------------------------------
  void (*audioInit)() = nullptr;
  void (*audioTick)() = nullptr;
  void (*audioStopAll)() = nullptr;
  void (*audioQuit)() = nullptr;
  // --- the rest of the game step ----------------------------------------------------
  void (*networkUpdate)() = nullptr;
  void (*networkShutdown)() = nullptr;
  void (*particlesUpdateAll)() = nullptr;
  void (*asyncDeliver)() = nullptr;
  // --- built-ins: the families linked into the program register here -------------------
  void (*registerBuiltins)() = nullptr;
};

extern RunServices g_RunServices;
