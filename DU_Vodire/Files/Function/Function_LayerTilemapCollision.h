// Collisions with the solid tiles of a tilemap. A tile is solid where the first
// frame of its tile set's collision sprite (laid out as a plain grid of the
// tiles) has collision pixels; mirror, flip and rotation bits of a tile word
// turn its shape as they turn its image. Each test visits only the cells under
// the shape, columns outer and rows inner, and stops at its first hit; with a
// list, a hit appends one tilemap reference to it.
#pragma once

#include <cstdint>

struct CDS_List;
struct CInstance;

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise);
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise);
bool Tilemap_PointPlace(float x, float y, int32_t tilemap, CDS_List* list);
// The instance moved to (x, y) against the tilemap; it is back in place on return.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t tilemap, CDS_List* list, bool precise);

// Hands the tests to the collision built-ins and move_and_collide.
void Tilemap_InstallCollisionTests();

// Candidate cells visited since the last reset (tests and benchmarks).
int64_t Tilemap_CollisionCellsVisited();
void Tilemap_ResetCollisionCellsVisited();
