// Motion planning built-ins of the game family: the linear planner and the motion grids.
#pragma once

#include <cstdint>

struct CInstance;

// A step of at most `step` units straight towards the goal when the target is
// free; true when the goal is reached or lies within the step.
bool MP_LinearStep(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll);
bool MP_LinearPath(CInstance* self, int32_t path, float gx, float gy, float step, int32_t object, bool checkAll);
double MP_PointDirection(double x1, double y1, double x2, double y2);

// Adds the motion-planning built-ins at their place in the game family.
void Function_MotionPlanning_RegisterGame();
