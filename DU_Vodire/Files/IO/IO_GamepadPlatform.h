// The gamepad slots over the platform's game controllers (drivers/gamepad).
//
// Slots 0 to 3: controllers the platform reads in the standard layout, in the
// order they are found. Slots 4 to 11: a pool of eight pads for every other
// controller, read raw and through a mapping line when the database has one.
// With "-nodirectinput" only slots 0 to 3 exist.
#pragma once

#include <cstdint>

// Builds the mapping database's built-in text from the back end, creates the
// slots and finds the attached controllers. `pool` false: slots 0 to 3 only.
void Gamepad_PlatformInit(bool pool);
// Rescans the controllers: new ones take a slot ("gamepad discovered"), vanished
// ones give theirs back ("gamepad lost").
void Gamepad_PlatformRescan();
// Once a frame from IO_Update: rescans after a device change, then polls.
void Gamepad_PlatformUpdate();
// Destroys every pad and sets the slot count to 0.
void Gamepad_PlatformShutdown();
// Whether the standard-layout controller support is available.
bool Gamepad_PlatformSupported();
// Logs once per run that the controller support is missing.
void Gamepad_WarnMissing();
