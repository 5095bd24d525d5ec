// The room-to-GUI conversion of camera_functions.cpp for game code that wants
// the two numbers rather than a ViewPoint struct (the cursor and its GUI twin,
// each frame).
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

// The point's place on the GUI layer through the camera's view: the x and y of
// the ViewPoint that world_to_gui_space gives for the same arguments.
void WorldToGuiSpace(const Value& px, const Value& py, const Value& camera, Value& gx, Value& gy);

}  // namespace kvl
