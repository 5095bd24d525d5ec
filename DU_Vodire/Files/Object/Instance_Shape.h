// Instance shape queries and the place and position commands: which instances of
// a target (-3 all, an object with its descendants, an instance id) meet a point,
// a rectangle, a segment or an ellipse, or would meet the calling instance if it
// stood somewhere else. Each finds the first hit, or appends every hit to a
// collector. They search the spatial index where it holds the target and walk
// the instance lists otherwise.
#pragma once

#include <cstdint>

struct CInstance;

// Where the hits of a collecting query go (null: first hit only).
struct InstanceHitList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Add(CInstance* instance);
  void Clear() { count = 0; }
  void Release();
};

CInstance* Instance_QueryPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                               InstanceHitList* list);
CInstance* Instance_QueryEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe, InstanceHitList* list);
CInstance* Instance_QueryLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target,
                              bool precise, bool notMe, InstanceHitList* list);
CInstance* Instance_QueryRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t space,
                                   int32_t target, bool precise, bool notMe, InstanceHitList* list);

// The place commands raise "current self is not an instance" for a self that is not one.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceHitList* list);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceFree(CInstance* self, float x, float y);
CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, InstanceHitList* list);
bool Command_PlaceHit(CInstance* self, int32_t target, float x, float y);
bool Command_PositionHit(float x, float y, int32_t space, int32_t target);
