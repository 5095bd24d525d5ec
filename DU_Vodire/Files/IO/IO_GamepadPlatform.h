// The gamepad slots over the platform's game controllers (drivers/gamepad).
//
// Slots 0 to 3: Xbox-protocol pads, read in the standard layout and vibrated,
// each in the first free slot; they connect at start-up and at device changes,
// and are read only while the header's feature word has bit 2 and the window is
// active. Slots 4 to 11: a pool of eight pads for every other controller, read
// raw and through a mapping line when the database has one, connected by their
// first good poll. With "-nodirectinput" only slots 0 to 3 exist; without it, a
// back end that cannot start leaves no slots at all.
#pragma once

#include <cstdint>

// Builds the mapping database's built-in text from the back end, creates the
// slots and finds the attached controllers. `pool` false: slots 0 to 3 only.
void Gamepad_PlatformInit(bool pool);
// The device change: vanished controllers give their slots back ("gamepad
// lost"), new ones take one, and the first four slots are checked again.
void Gamepad_PlatformRescan();
// Once a frame from IO_Update: rescans after a device change, then polls.
void Gamepad_PlatformUpdate();
// Destroys every pad and sets the slot count to 0.
void Gamepad_PlatformShutdown();
// Whether the standard-layout controller support is available.
bool Gamepad_PlatformSupported();
// Logs once per run that the controller support is missing.
void Gamepad_WarnMissing();
