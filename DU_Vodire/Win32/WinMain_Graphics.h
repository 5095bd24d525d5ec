// The graphics start-up of the program until the renderer brings its own: a device
// and swap chain of the GPU layer on the runner's window, a clear at the start of
// every frame and a present at its end. Only the program links it (with
// drivers/gpu); the runner library reaches it through g_RunServices.
#pragma once

// Installs the routines into g_RunServices (windowFlags, graphicsInit, startFrame,
// endFrame, graphicsShutdown, vblankTimingUnsupported, setSwapInterval).
void WinMain_InstallGpuGraphics();
