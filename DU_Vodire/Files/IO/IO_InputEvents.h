// The keyboard, mouse and gesture events: the frame side of the input state
// turned into object events, fired at instances in their objects' order.
#pragma once

#include <cstdint>

void IO_FireKeyboardEvent(int32_t key);
void IO_FireKeyPressEvent(int32_t key);
void IO_FireKeyReleaseEvent(int32_t key);
void IO_FireGlobalMouseEvent(int32_t subtype);
void IO_DispatchJoystickEvents(int32_t subtype);
// A mouse event only at instances whose shape holds the mouse.
void IO_FireMouseEventUnderCursor(int32_t subtype);
// Updates the instances' mouse-over bits and fires mouse enter (10) and leave (11).
void IO_FireMouseEnterLeave();

// The per-step phases of the game step.
void IO_DispatchKeyboardEvents();
void IO_DispatchMouseEvents();

// The gestures' view of the instances (target collection, dispatch, counts).
void IO_InstallGestureInstances();
