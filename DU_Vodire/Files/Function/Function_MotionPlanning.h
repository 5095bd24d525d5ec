// Motion planning built-ins of the game family: the linear planner and the motion grids.
#pragma once

#include <cstdint>

struct CInstance;

// A step of at most `step` units straight towards the goal when the target is
// free; true when the goal is reached or lies within the step.
bool MP_LinearStep(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll);
bool MP_LinearPath(CInstance* self, int32_t path, float gx, float gy, float step, int32_t object, bool checkAll);
double MP_PointDirection(double x1, double y1, double x2, double y2);

// The potential planner: steps that turn aside from what is in the way.
struct MPPotentialSettings {
  float maxRotation = 30, rotationStep = 10, lookAhead = 3;
  bool rotateOnSpot = true;
};
extern MPPotentialSettings g_MPPotential;
bool MP_PotentialStep(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll);
bool MP_PotentialPath(CInstance* self, int32_t path, float gx, float gy, float step, float factor, int32_t object,
                      bool checkAll);

#include "DU_Vodire/Platform/RValue.h"

// Copies between motion grids and data-structure grids (script errors on missing
// grids or unequal sizes); from a data-structure grid, an optional function
// (value, column, row) decides which cells are forbidden.
void MPGrid_ToDSGrid(int32_t id, int32_t dsGrid);
void MPGrid_FromDSGrid(int32_t id, int32_t dsGrid, const RValue* function);

// Adds the motion-planning built-ins at their place in the game family.
void Function_MotionPlanning_RegisterGame();
