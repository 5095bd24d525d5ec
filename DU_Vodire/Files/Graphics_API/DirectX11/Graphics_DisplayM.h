// The device and context globals of the renderer and the one
// reporter of failed device results. The rest (start-up, swap chain,
// presentation) lands here later.
#pragma once

#include "drivers/gpu/gpu.h"

extern gpu::Device* GR_D3D_Device;    // null before start-up and after shutdown
extern gpu::Context* GR_D3D_Context;
extern bool GR_D3D_DeviceLost;        // set by a device-removed report; cleared by device creation

// Reports a failed result: does nothing when hr is not negative or the device is
// known to be lost. Otherwise formats
//   "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s"
// with the file name from its last '\' or '/' on; a device-removed result sets
// GR_D3D_DeviceLost and appends "\nDevice lost - reason: 0x%x\n" with the device's
// removed reason. The text is shown in a message box, except when the reason is
// itself device-removed: then it only goes to the runner console. The program
// carries on.
void GR_D3D_CheckResult(gpu::HResult hr, const char* callText, int line, const char* file);
#define GR_D3D_CHECK(hr, callText) GR_D3D_CheckResult((hr), (callText), __LINE__, __FILE__)

// The message box of the shell (ShowMessageBox). Until the shell provides
// it, the text goes to the runner console.
extern void (*g_GR_D3D_ShowMessageBox)(const char* text);
