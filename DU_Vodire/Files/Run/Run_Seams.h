// The services of other subsystems that start-up, the main loop and run control
// call. Those subsystems (renderer, input, audio, sequences, networking,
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
  // Game end (before a restart and before shutdown): the draw state back to the
  // game's default colour and the render-state cache reset.
  void (*graphicsGameEnd)() = nullptr;
  // The display facts the frame pacing reads.
  float (*refreshRate)() = nullptr;         // null: 60
  bool (*vblankTimingUnsupported)() = nullptr;  // null: supported
  bool (*vsyncUnavailable)() = nullptr;     // null: available
  void (*setSwapInterval)(int32_t interval) = nullptr;
  void (*tilesetInitTextures)() = nullptr;
  void (*spriteInitTextures)() = nullptr;
  void (*drawRoom)() = nullptr;             // DrawRoom; null: the world's draw events
  void (*drawVirtualKeys)() = nullptr;      // IO_DrawVirtualKeys, after the frame's drawing
  // The frame lock (the buffer table's g_pBufferMutex), held from the audio tick to
  // the room change: extension threads reach buffer contents only between frames.
  void (*lockFrame)() = nullptr;
  void (*unlockFrame)() = nullptr;
  // Texture pages: the load manager started before the game data is read; its
  // per-frame pump; the pages, groups, tile sets and pending requests freed at
  // game end while the device still exists; the load manager stopped once the
  // job manager has drained.
  void (*texturesGameStart)() = nullptr;
  void (*texturesUpdate)() = nullptr;
  void (*texturesGameEnd)() = nullptr;
  void (*texturesStop)() = nullptr;
  // The video player's per-frame step, after the draw.
  void (*videoUpdate)() = nullptr;
  // --- input -------------------------------------------------------------------
  void (*ioInit)() = nullptr;
  void (*ioUpdate)() = nullptr;
  void (*ioClear)() = nullptr;
  void (*ioShutdown)() = nullptr;
  void (*ioDispatchKeyboard)() = nullptr;
  void (*ioDispatchMouse)() = nullptr;
  void (*ioDispatchJoystick)(int32_t subtype) = nullptr;  // the legacy joystick phase's events
  void (*ioGameRestart)() = nullptr;  // game restart: connected pads posted as discovered again
  // --- audio ---------------------------------------------------------------------
  void (*audioInit)() = nullptr;
  void (*audioTick)() = nullptr;
  void (*audioStopAll)() = nullptr;
  void (*audioQuit)() = nullptr;
  void (*audioSubTick)() = nullptr;  // the decoders' pass, last in every UpdateActiveLists
  void (*audioPostStatus)() = nullptr;  // the system-status event, once the first room has started
  // Built-ins that came after the table's indices were fixed, registered once
  // every family and the interpreter's own are in (compiled code and saved data
  // name built-ins by index, so these go last).
  void (*registerLateBuiltins)() = nullptr;
  // --- extensions and the live wallpaper -----------------------------------------------
  // The extension files' initialisation (game start, before the first room) and
  // finalisation (game end); false once they have raised their script error.
  bool (*extensionsInitialize)() = nullptr;
  bool (*extensionsFinalize)() = nullptr;
  // Live-wallpaper mode: the companion connection made at start-up and serviced
  // once a step, after the particles.
  void (*wallpaperStart)() = nullptr;
  void (*wallpaperProcess)() = nullptr;
  // Whether other windows cover the wallpaper window completely; null: never.
  bool (*wallpaperCovered)() = nullptr;
  // --- the start-up splash ----------------------------------------------------------
  bool (*splashShow)() = nullptr;
  // Draws the splash into the frame the caller started (a negative frame frees it).
  void (*splashDraw)(int32_t frame) = nullptr;
  // --- the rest of the game step ----------------------------------------------------
  void (*networkUpdate)() = nullptr;
  void (*networkShutdown)() = nullptr;
  // Room_UpdateLayerElements of the current room (the layers library).
  void (*roomUpdateLayers)() = nullptr;
  // --- sequences ---------------------------------------------------------------------
  // A sequence event on every playing sequence of the current room ((3, 1) before
  // the Begin Step events, (3, 0) before Step, (3, 2) before End Step).
  void (*sequenceRoomEvent)(int32_t type, int32_t number) = nullptr;
  // The sequence update: every sequence element of the current room advanced and
  // evaluated, then its messages and moments delivered.
  void (*sequenceUpdate)() = nullptr;
  // The messages of sprites that play sequences, delivered and forgotten.
  void (*sequenceSpriteMessages)() = nullptr;
  // --- layer filters and effects ----------------------------------------------------
  void (*effectsInit)() = nullptr;                 // game start, once the rooms exist
  void (*effectsStep)() = nullptr;                 // the layer effects, before the sequences and Step events
  void (*effectsRoomEvent)(bool start) = nullptr;  // after the Room Start events / before the Room End events
  void (*effectsGameEnd)() = nullptr;              // game end: the rooms' layer FX dropped
  // --- built-ins: the families linked into the program register here -------------------
  // Called by the registration pass after the run-control family ("Game.."); it
  // registers the remaining families in their fixed order.
  void (*registerBuiltins)() = nullptr;
  // --- files, buffers, jobs and the core library (the program links them) ---------------
  void (*filesInit)() = nullptr;   // Runner_Init: the run's temporary folder
  void (*jobsStart)() = nullptr;   // Game_Start "Create Error Form": the job manager and its workers
  // Once the game file is read and its header known: the bundle, working and save
  // areas and the sandbox switch.
  void (*filesSetGame)(const char* gameFile, const char* gameName, bool wallpaper) = nullptr;
  // The save area folder (with its trailing '/'), "" when there is none.
  const char* (*saveAreaFolder)() = nullptr;
  // The frame pacing's wait: runs main-thread jobs within the budget
  // (microseconds) and returns the budget left.
  int64_t (*runMainThreadJobs)(int64_t budget) = nullptr;
  // Runner_Shutdown, after the collector let go of the run's globals: the core
  // library's cached global objects and the data structures.
  void (*releaseGlobalObjects)() = nullptr;
  // Runner_Shutdown: buffers (at the buffers step of the shutdown).
  void (*freeBuffers)() = nullptr;
  // Runner_Shutdown: binary files closed (a file-layer table).
  void (*closeFiles)() = nullptr;
  // End of Runner_Shutdown: the temporary folder removed and the job manager stopped.
  void (*filesShutdown)() = nullptr;
  // game_change: starts a new instance of the program (empty path: this one) and
  // ends this one; returns only when the new instance could not be started.
  void (*gameChange)(const char* program, const char* parameters, const char* workingDirectory) = nullptr;
  // --- debugging ------------------------------------------------------------------------
  // Start-up's "Debug Init Remote Interface" step: the debugger link opens when
  // its start-up rule says so.
  void (*debugStart)() = nullptr;
  // Before the game runs, once its code is loaded: the debugger link's wait for a
  // debugger ("-debuggerwait"), which holds the game until one lets it go.
  void (*debugWaitForDebugger)() = nullptr;
  // The debugger link's service, last in every main-loop pass.
  void (*debugUpdate)() = nullptr;
  // The debug overlay's frame-timing markers around the main loop's wait and the
  // frame's phases (kTiming... opens one, kTimingPop closes the innermost).
  void (*timingMarker)(int32_t marker) = nullptr;
};
constexpr int32_t kTimingPop = -1;
constexpr int32_t kTimingWait = 0;
constexpr int32_t kTimingCollector = 1;
constexpr int32_t kTimingInput = 2;
constexpr int32_t kTimingUpdate = 3;
constexpr int32_t kTimingDraw = 4;

extern RunServices g_RunServices;
