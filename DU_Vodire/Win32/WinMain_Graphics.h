// The renderer's side of the program's start-up, frame and shutdown: installs the
// renderer's routines into g_RunServices. Only the program links it; the runner
// library reaches the renderer through g_RunServices.
#pragma once

// Installs windowFlags, graphicsInit (GR_D3D_Init on the runner's window),
// startFrame (every render state sent again, then Start_Frame), endFrame
// (End_Frame: the frame target copied to the window and presented), graphicsGameEnd
// (the draw state and the render-state cache reset), graphicsShutdown (GR_D3D_End),
// vblankTimingUnsupported and setSwapInterval; the renderer's failed results go
// to the shell's message box.
void WinMain_InstallGpuGraphics();
