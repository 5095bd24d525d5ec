// The linear planner and the motion-grid built-ins.
#include "DU_Vodire/Files/Function/Function_MotionPlanning.h"

#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Moves an instance towards a goal, in a straight line or by turning around obstacles, and builds
// whole paths by running those same moves on the instance and recording where it goes. Free
// decides every collision question, so steps and paths agree on what blocks. The path builders
// really move the instance and must put it back before returning. The built-ins at the end read
// script arguments, check path and instance, and call the planners or the motion grid, and the
// registration function ties them to script names.
constexpr double kPi = 3.14159265358979323846;

// Only object -3 looks at checkAll, which picks between the place-empty and the place-free test.
// With any other object the place is free when that object is not hit there, and checkAll has no
// effect.
bool Free(CInstance* self, float x, float y, int32_t object, bool checkAll) {
  if (object == -3) return checkAll ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
  return !Command_PlaceHit(self, object, x, y);
}

// Releases what the result held before the number overwrites it. The built-ins call it twice,
// first for a default 0 and then for the answer.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// The path argument of the path-making members: an existing path, else the error.
CPath* PathArg(RValue* a, int i) {
  // Callers test for null as well, so after a bad index the result keeps the 0 they stored
  // beforehand.
  CPath* p = Path_Find(ZRGetInt32(a, i));
  if (p == nullptr) ZRError("Trying to assign to a non-existing path.");
  return p;
}

// The null test comes first because the kind is read through the pointer. The step and path
// built-ins give 0 and move nothing when self fails this.
bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

}  // namespace

// Degrees counter-clockwise with y growing downwards, hence the flipped sign of the angle. From
// (0,0) to (10,-10) atan2 gives -45 and the result is 45; to (10,10) it gives 45 and the result is
// 315. Two equal points give 0.
double MP_PointDirection(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270 : (dy < 0 ? 90 : 0);
  const double a = std::atan2(dy, dx) * 180.0 / kPi;
  return a <= 0 ? -a : 360 - a;
}

// The result says that the goal was at most one step away, not that the move was made: a blocked
// last step also returns true and leaves the instance where it was.
bool MP_LinearStep(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll) {
  if (self->m_x == gx && self->m_y == gy) return true;
  const double dx = gx - self->m_x, dy = gy - self->m_y, d = std::sqrt(dx * dx + dy * dy);
  float tx = gx, ty = gy;
  const bool reached = step >= d;
  if (!reached) {
    // From (0,0) to (30,40) with step 4, d is 50 and the target is (2.4, 3.2). d cannot be 0 here,
    // because an instance already on the goal has returned above.
    tx = static_cast<float>(self->m_x + dx * step / d);
    ty = static_cast<float>(self->m_y + dy * step / d);
  }
  if (Free(self, tx, ty, object, checkAll)) {
    // The direction has to be set before the position, as it is measured from the old place. A
    // blocked step changes neither.
    self->SetDirection(MP_PointDirection(self->m_x, self->m_y, tx, ty));
    self->SetPosition(tx, ty);
  }
  return reached;
}

// Walks the instance with MP_LinearStep and records each stop. From (0,0) to (10,0) with step 4
// the path is (0,0), (4,0), (8,0), (10,0). A false return after the path was cleared leaves the
// points found so far in it.
bool MP_LinearPath(CInstance* self, int32_t pathIndex, float gx, float gy, float step, int32_t object, bool checkAll) {
  CPath* path = Path_Find(pathIndex);
  // Written as a negation so that a NaN step is refused along with zero and negative ones. Nothing
  // has been changed yet at this point.
  if (path == nullptr || !(step > 0)) return false;
  const float sx = self->m_x, sy = self->m_y, sdir = self->m_direction;
  // Every exit below has to call this, since the walk moves and turns the real instance.
  auto restore = [&] {
    self->SetPosition(sx, sy);
    self->SetDirection(sdir);
  };
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(sx, sy, 100);
  for (;;) {
    if (self->m_x == gx && self->m_y == gy) break;
    const float px = self->m_x, py = self->m_y;
    const bool within = MP_LinearStep(self, gx, gy, step, object, checkAll);
    if (within) break;
    // A blocked step leaves the position as it was, and repeating it would give the same answer
    // for ever. A step too small to change the float coordinates ends here too.
    if (self->m_x == px && self->m_y == py) {
      restore();
      return false;
    }
    path->AddPoint(self->m_x, self->m_y, 100);
  }
  // The loop leaves before recording the last step, so the goal is added once here.
  path->AddPoint(gx, gy, 100);
  restore();
  return true;
}

// One set of settings for all instances, read by TryDirection and RotationSearch on each potential
// step.
MPPotentialSettings g_MPPotential;

namespace {

// Tries one heading and commits the move only if the turn is small enough and both test places are
// free. On false the instance is untouched, so the caller can go on to the next heading.
bool TryDirection(CInstance* self, double dir, float step, int32_t object, bool checkAll) {
  while (dir <= 0) dir += 360;
  while (dir >= 360) dir -= 360;
  double cur = self->m_direction;
  while (cur < 0) cur += 360;
  // The shorter way round the circle: heading 350 against a current 10 differs by 340, which
  // becomes 20.
  double diff = std::fabs(dir - cur);
  if (diff > 180) diff = 360 - diff;
  if (diff > g_MPPotential.maxRotation) return false;
  const double r = dir * kPi / 180.0;
  // Tests a place lookAhead steps away first, so the instance turns off before it touches an
  // obstacle. With step 4, lookAhead 3 and heading 90 this is 12 above the instance, and the place
  // actually moved to is 4 above. The sine is subtracted because y grows downwards.
  const float ax = static_cast<float>(self->m_x + std::cos(r) * step * g_MPPotential.lookAhead);
  const float ay = static_cast<float>(self->m_y - std::sin(r) * step * g_MPPotential.lookAhead);
  if (!Free(self, ax, ay, object, checkAll)) return false;
  const float sx = static_cast<float>(self->m_x + std::cos(r) * step);
  const float sy = static_cast<float>(self->m_y - std::sin(r) * step);
  if (!Free(self, sx, sy, object, checkAll)) return false;
  self->SetDirection(dir);
  self->SetPosition(sx, sy);
  return true;
}

// The rotation search of a potential step (no goal tests).
void RotationSearch(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll) {
  const double g = MP_PointDirection(self->m_x, self->m_y, gx, gy);
  // Fans out from the goal's direction to both sides, so the first heading that works is among the
  // closest to it. With rotationStep 10 the order is g, g, g-10, g+10, g-20 and so on up to 170. A
  // rotationStep of 0 would never end this loop.
  for (double k = 0; k < 180; k += g_MPPotential.rotationStep) {
    if (TryDirection(self, g - k, step, object, checkAll)) return;
    if (TryDirection(self, g + k, step, object, checkAll)) return;
  }
  // Reached only when no heading worked. Turning in place brings other headings within maxRotation
  // for the next call.
  if (g_MPPotential.rotateOnSpot) self->SetDirection(self->m_direction + g_MPPotential.maxRotation);
}

}  // namespace

// As with the linear step, true means the goal was within one step, even if it was not free.
// Farther away it makes one rotation search and returns false, whether or not the instance moved.
bool MP_PotentialStep(CInstance* self, float gx, float gy, float step, int32_t object, bool checkAll) {
  if (self->m_x == gx && self->m_y == gy) return true;
  const double dx = gx - self->m_x, dy = gy - self->m_y;
  if (step >= std::sqrt(dx * dx + dy * dy)) {
    if (Free(self, gx, gy, object, checkAll)) {
      self->SetDirection(MP_PointDirection(self->m_x, self->m_y, gx, gy));
      self->SetPosition(gx, gy);
    }
    return true;
  }
  RotationSearch(self, gx, gy, step, object, checkAll);
  return false;
}

// Repeats the rotation search until the goal is within a step, recording each position. Two limits
// end a hopeless search: the length of the path and the number of rounds without progress.
bool MP_PotentialPath(CInstance* self, int32_t pathIndex, float gx, float gy, float step, float factor, int32_t object,
                      bool checkAll) {
  CPath* path = Path_Find(pathIndex);
  // A factor below 1 would allow less than the straight line itself.
  if (path == nullptr || factor < 1 || !(step > 0)) return false;
  const float sx = self->m_x, sy = self->m_y, sdir = self->m_direction;
  auto restore = [&] {
    self->SetPosition(sx, sy);
    self->SetDirection(sdir);
  };
  // With the goal 50 away and factor 4, the search gives up once the recorded path is longer than
  // 200.
  const double longest = factor * std::sqrt((gx - sx) * double(gx - sx) + (gy - sy) * double(gy - sy));
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(sx, sy, 100);
  // Counts rounds in a row that added no length, as when the instance only turns on the spot. The
  // 101st such round gives up; any progress sets the count back to 0.
  int32_t still = 0;
  float lastLength = path->GetLength();
  for (;;) {
    if (self->m_x == gx && self->m_y == gy) break;
    const double dx = gx - self->m_x, dy = gy - self->m_y;
    if (step >= std::sqrt(dx * dx + dy * dy)) {
      if (Free(self, gx, gy, object, checkAll)) {
        self->SetDirection(MP_PointDirection(self->m_x, self->m_y, gx, gy));
        self->SetPosition(gx, gy);
      }
      break;
    }
    RotationSearch(self, gx, gy, step, object, checkAll);
    path->AddPoint(self->m_x, self->m_y, 100);
    if (path->GetLength() > longest) {
      restore();
      return false;
    }
    if (path->GetLength() == lastLength) {
      if (++still > 100) {
        restore();
        return false;
      }
    } else {
      still = 0;
    }
    lastLength = path->GetLength();
  }
  path->AddPoint(gx, gy, 100);
  restore();
  return true;
}

// Both grids must exist and have the same size, else nothing is written. Negative motion cells
// become -1 and all others 0.
void MPGrid_ToDSGrid(int32_t id, int32_t dsGrid) {
  CGrid* g = MPGrid_Get(id);
  CDS_Grid* d = g_DsGrids.Get(dsGrid);
  if (g == nullptr || d == nullptr) return ZRError("Invalid source or destination grid");
  if (d->m_width != g->columns || d->m_height != g->rows)
    return ZRError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  for (int32_t c = 0; c < g->columns; ++c)
    for (int32_t r = 0; r < g->rows; ++r) {
      RValue v;
      RValue_FromReal(&v, g->At(c, r) < 0 ? -1 : 0);
      d->Store(c, r, &v);
    }
}

// Without a function a cell blocks when its value is not 0. With one, the function gets value,
// column and row and must return more than 0.5, so 0.3 blocks in the first case but not in the
// second.
void MPGrid_FromDSGrid(int32_t id, int32_t dsGrid, const RValue* function) {
  CGrid* g = MPGrid_Get(id);
  CDS_Grid* d = g_DsGrids.Get(dsGrid);
  if (g == nullptr || d == nullptr) return ZRError("ds_grid_to_mp_grid :: Invalid source or destination grid");
  if (d->m_width != g->columns || d->m_height != g->rows)
    return ZRError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
  // Rows are the outer loop, so the function sees the cells row by row.
  for (int32_t r = 0; r < g->rows; ++r)
    for (int32_t c = 0; c < g->columns; ++c) {
      const RValue* cell = d->Cell(c, r);
      bool blocked = false;
      if (function == nullptr) {
        blocked = RValue_ToReal(cell) != 0;
      } else {
        RValue args[3];
        RValue_SetUndefined(&args[0]);
        RValue_Copy(&args[0], cell);
        RValue_FromReal(&args[1], c);
        RValue_FromReal(&args[2], r);
        RValue* argp[3] = {&args[0], &args[1], &args[2]};
        RValue result;
        RValue_SetUndefined(&result);
        ZRKVL_CallMethod(nullptr, nullptr, &result, 3, function, argp);
        blocked = RValue_ToReal(&result) > 0.5;
        // Done for each cell, as the call may leave a value to release in the result; the column
        // and row arguments are plain numbers.
        RValue_Free(&result);
        RValue_Free(&args[0]);
      }
      g->At(c, r) = blocked ? -1 : 0;
    }
}

namespace {

void F_GridToDs(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_ToDSGrid(ZRGetInt32(a, 0), ZRGetInt32(a, 1));
}

void F_PotentialSettings(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  // The floor of 1 matters most for rotationStep, which has to advance the search loop, and it
  // keeps lookAhead from testing nearer than the step itself.
  g_MPPotential.maxRotation = std::max(ZRGetFloat(a, 0), 1.0f);
  g_MPPotential.rotationStep = std::max(ZRGetFloat(a, 1), 1.0f);
  g_MPPotential.lookAhead = std::max(ZRGetFloat(a, 2), 1.0f);
  g_MPPotential.rotateOnSpot = ZRGetBool(a, 3);
}
void F_PotentialStep(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (!IsInstance(self)) return;
  SetReal(r, MP_PotentialStep(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), -3, ZRGetBool(a, 3)) ? 1 : 0);
}
void F_PotentialStepObject(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (!IsInstance(self)) return;
  SetReal(r, MP_PotentialStep(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetInt32(a, 3), false) ? 1 : 0);
}
void F_PotentialPath(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  // The path is checked first, so a bad index is reported even when self is not an instance.
  if (PathArg(a, 0) == nullptr || !IsInstance(self)) return;
  SetReal(r, MP_PotentialPath(self, ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                              ZRGetFloat(a, 4), -3, ZRGetBool(a, 5)) ? 1 : 0);
}
void F_PotentialPathObject(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (PathArg(a, 0) == nullptr || !IsInstance(self)) return;
  SetReal(r, MP_PotentialPath(self, ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                              ZRGetFloat(a, 4), ZRGetInt32(a, 5), false) ? 1 : 0);
}

void F_LinearStep(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (!IsInstance(self)) return;
  SetReal(r, MP_LinearStep(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), -3, ZRGetBool(a, 3)) ? 1 : 0);
}
void F_LinearStepObject(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (!IsInstance(self)) return;
  SetReal(r, MP_LinearStep(self, ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetInt32(a, 3), false) ? 1 : 0);
}
void F_LinearPath(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (PathArg(a, 0) == nullptr || !IsInstance(self)) return;
  SetReal(r, MP_LinearPath(self, ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3), -3,
                           ZRGetBool(a, 4)) ? 1 : 0);
}
void F_LinearPathObject(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (PathArg(a, 0) == nullptr || !IsInstance(self)) return;
  SetReal(r, MP_LinearPath(self, ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3),
                           ZRGetInt32(a, 4), false) ? 1 : 0);
}

void F_GridCreate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, MPGrid_Create(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), ZRGetInt32(a, 3), ZRGetInt32(a, 4),
                           ZRGetInt32(a, 5)));
}
void F_GridDestroy(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_Destroy(ZRGetInt32(a, 0));
}
void F_GridClearAll(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_ClearAll(ZRGetInt32(a, 0));
}
// Value is fixed at registration: 0 clears a cell and -1 blocks it, the same convention the
// ds_grid conversions use.
template <int32_t Value>
void F_GridCell(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_SetCell(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), Value);
}
void F_GridGetCell(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, MPGrid_GetCell(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2)));
}
template <int32_t Value>
void F_GridRectangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_SetRectangle(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), ZRGetInt32(a, 3), ZRGetInt32(a, 4), Value);
}
void F_GridAddInstances(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t id = ZRGetInt32(a, 0);
  const int32_t target = ZRGetInt32(a, 1);
  const bool precise = ZRGetBool(a, 2);
  if (MPGrid_Get(id) == nullptr) return;
  ObjectWithIterator it;
  it.Init(target, self, other, false);
  // The target can yield objects that are not instances or are no longer live; those are skipped.
  for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) {
    CInstance* i = Instance_Of(o);
    if (i != nullptr && Instance_IsLive(i)) MPGrid_AddInstance(id, i, precise);
  }
}
void F_GridDraw(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  MPGrid_Draw(ZRGetInt32(a, 0));
}
void F_GridPath(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  // Here the grid comes first and the path second, unlike the linear and potential path built-ins.
  CPath* path = PathArg(a, 1);
  if (path == nullptr) return;
  SetReal(r, MPGrid_FindPath(ZRGetInt32(a, 0), path, ZRGetInt32(a, 2), ZRGetInt32(a, 3), ZRGetInt32(a, 4),
                             ZRGetInt32(a, 5), ZRGetBool(a, 6)) ? 1 : 0);
}

}  // namespace

// The number is the argument count and must cover the highest index the function reads: F_GridPath
// reads up to a[6], hence 7.
void Function_MotionPlanning_RegisterGame() {
  Function_Add("mp_linear_step", F_LinearStep, 4, false);
  Function_Add("mp_linear_path", F_LinearPath, 5, false);
  Function_Add("mp_linear_step_object", F_LinearStepObject, 4, false);
  Function_Add("mp_linear_path_object", F_LinearPathObject, 5, false);
  Function_Add("mp_potential_settings", F_PotentialSettings, 4, false);
  Function_Add("mp_potential_step", F_PotentialStep, 4, false);
  Function_Add("mp_potential_path", F_PotentialPath, 6, false);
  Function_Add("mp_potential_step_object", F_PotentialStepObject, 4, false);
  Function_Add("mp_potential_path_object", F_PotentialPathObject, 6, false);
  Function_Add("mp_grid_create", F_GridCreate, 6, false);
  Function_Add("mp_grid_destroy", F_GridDestroy, 1, false);
  Function_Add("mp_grid_clear_all", F_GridClearAll, 1, false);
  Function_Add("mp_grid_clear_cell", F_GridCell<0>, 3, false);
  Function_Add("mp_grid_clear_rectangle", F_GridRectangle<0>, 5, false);
  Function_Add("mp_grid_add_cell", F_GridCell<-1>, 3, false);
  Function_Add("mp_grid_get_cell", F_GridGetCell, 3, false);
  Function_Add("mp_grid_add_rectangle", F_GridRectangle<-1>, 5, false);
  Function_Add("mp_grid_add_instances", F_GridAddInstances, 3, false);
  Function_Add("mp_grid_path", F_GridPath, 7, false);
  Function_Add("mp_grid_draw", F_GridDraw, 1, false);
  Function_Add("mp_grid_to_ds_grid", F_GridToDs, 2, false);
}
