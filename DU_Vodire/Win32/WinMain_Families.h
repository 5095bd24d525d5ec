// The built-in families and the file, buffer, job and core-library services of
// the program: what the runner library reaches only through g_RunServices,
// because these subsystems are linked into the program (like WinMain_Graphics).
#pragma once

#include <cstdint>

// Installs into g_RunServices: registerBuiltins (the families below, in their
// fixed order), the input's start, update, clear, shutdown and event phases,
// filesInit, jobsStart, filesSetGame, saveAreaFolder, runMainThreadJobs,
// closeFiles, freeBuffers, releaseGlobalObjects and filesShutdown; the temporary folder of the built-in variables; and the core
// library's views of the script table and the instances.
void WinMain_InstallFamilies();

// The registration of the families this program holds, after the run-control
// family, in this order: "Math.." (the maths family of the core library),
// "File.." (the file built-ins, load_csv last), "3D.." (the renderer's
// matrix built-ins), "DS.." (the data structures, ds_set_precision among them),
// "Buffers.." (the buffers), "Interaction.." (keyboard, mouse, virtual keys,
// input recording, gestures), "Gamepad.." (the gamepads, then the controller
// mappings). Families not built yet are left out.
void WinMain_RegisterFamilies();

// One name per family, in registration order (for tests and the start-up checks).
struct WinMainFamily {
  const char* family;      // the console name without its dots
  const char* sampleName;  // a built-in the family registers
};
extern const WinMainFamily kWinMainFamilies[];
extern const int32_t kWinMainFamilyCount;
