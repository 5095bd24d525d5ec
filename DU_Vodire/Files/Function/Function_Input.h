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
// virtual-key and input-recording built-ins, then Input_RegisterVariables.
void Input_RegisterFunctions();
// Binds the input built-in variables' accessors into the built-in variable
// table, at the places the global registration gave their names: mouse_x and
// mouse_y (the mouse through the views, read only), mouse_button and
// mouse_lastbutton (writes of 1..5 only), keyboard_key (writes below 256),
// keyboard_lastkey, keyboard_lastchar (read as UTF-8 text, written from a
// string's first byte) and keyboard_string (writes cut to 1024 characters).
// Runs after the table's registration (start-up registers the families after
// it); a reset of the table needs it again.
void Input_RegisterVariables();

// Every key keyboard_key_press left down gets a key-up (game end).
void IO_ReleaseSimulatedKeys();

// The names in registration order (tests and start-up checks).
int32_t Input_FunctionCount();
const char* Input_FunctionName(int32_t index);
