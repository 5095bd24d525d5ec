// The keyboard, mouse, virtual-key and input-recording built-ins, and the
// input built-in variables.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// Button tests shared with device_mouse_check_button*: button -1 any of 1..5,
// 0 none of them, 1..5 that button, others false.
void Mouse_CheckButton(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonPressed(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonReleased(RValue& result, int32_t button, int32_t device);

// Registers the keyboard and mouse family in its order, then the device-mouse,
// virtual-key and input-recording built-ins, and installs the input built-in
// variables (mouse_x, keyboard_key, keyboard_string...).
void Input_RegisterFunctions();

// Every key keyboard_key_press left down gets a key-up (game end).
void IO_ReleaseSimulatedKeys();

// The names in registration order (tests and start-up checks).
int32_t Input_FunctionCount();
const char* Input_FunctionName(int32_t index);
