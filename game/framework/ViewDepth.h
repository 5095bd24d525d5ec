// The framework's number and view-depth scripts as functions the game code calls
// without a script call: the same lines, the same built-ins and the same writes,
// only without the call's argument list, result value and self/other frame (the
// script's name still stands on the call stack for an error raised inside).
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

// round_to_increment(value, increment): the value rounded to a multiple of the
// increment, the value itself for an increment of 0.
Value RoundToIncrement(const Value& value, const Value& increment);
// The same of plain numbers: the same operations on them.
inline Number RoundToIncrement(Number value, Number increment) {
  if (increment == 0) return value;
  return round(value / increment) * increment;
}

// set_depth_relative_to_view(camera) on the running instance.
void SetDepthRelativeToView(const Value& camera);
// The same for a point (x, y) of plain numbers, when the two globals the script
// reads and the camera's view are plain numbers (nothing on the way can raise an
// error then): true after the random draw, *open whether the frame-pacing gate
// let the depth be set and then *depth the number the script writes; false,
// nothing read or drawn, when the script must run.
bool ViewDepthOfNumbers(const Value& camera, double x, double y, bool* open, double* depth);
// The same for a camera that is a plain number.
bool ViewDepthOfNumbers(double camera, double x, double y, bool* open, double* depth);

}  // namespace kvl
