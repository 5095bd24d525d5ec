// The collision, motion and geometry members of the game family. The family is
// registered in one fixed order (Function_Game_Register); these add their
// groups at their places in it.
#pragma once

#include <cstdint>

struct CDS_List;
struct CInstance;
struct RValue;

// The tilemap collision tests: tilemap references among the targets of the
// collision built-ins go to them. The layers library installs them at start-up;
// while a test is null a tilemap meets nothing.
struct TilemapCollisionTests {
  bool (*rect)(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise) = nullptr;
  bool (*ellipse)(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise) = nullptr;
  bool (*line)(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise) = nullptr;
  bool (*point)(float x, float y, int32_t tilemap, CDS_List* list) = nullptr;
  bool (*instance)(CInstance* instance, float x, float y, int32_t tilemap, CDS_List* list, bool precise) = nullptr;
  // The tilemap element's position (the reference point of ordered lists); false when there is none.
  bool (*position)(int32_t tilemap, float* x, float* y) = nullptr;
};
extern TilemapCollisionTests g_TilemapCollisionTests;

constexpr uint32_t kRefTypeTilemapTarget = 0x0100000C;

// What a place test met: an instance, or a tilemap (its element id), or nothing.
struct PlaceHit {
  CInstance* instance = nullptr;
  int32_t tilemap = -1;
  explicit operator bool() const { return instance != nullptr || tilemap >= 0; }
  // The hit as a reference value's 64 bits (instance or tilemap reference).
  int64_t Ref() const;
};

// The first instance or tilemap that self moved to (x, y) meets among the targets
// a value names (a number, an instance, object or tilemap reference, or an array
// of them).
PlaceHit Collision_PlaceTarget(CInstance* self, float x, float y, RValue* target);

// place_free, place_empty, place_meeting.
void Function_GameCollision_RegisterPlace();
// collision_point ... collision_line_list.
void Function_GameCollision_RegisterQueries();
// instance_position, instance_position_list.
void Function_GameCollision_RegisterPosition();
// instance_place, instance_place_list.
void Function_GameCollision_RegisterInstancePlace();
// position_empty, position_meeting, position_destroy, position_change.
void Function_GameCollision_RegisterPositionCommands();

// move_random.
void Function_GameMotion_RegisterRandom();
// place_snapped, move_snap ... motion_add, distance_to_point, distance_to_object.
void Function_GameMotion_RegisterMotion();
// instance_nearest, instance_furthest.
void Function_GameMotion_RegisterNearest();
// point_in_rectangle ... rectangle_in_circle.
void Function_GameMotion_RegisterGeometry();
