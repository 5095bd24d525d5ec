// The collision, motion and geometry members of the game family. The family is
// registered in one fixed order (Function_Game_Register); these add their
// groups at their places in it.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

// The first instance that self moved to (x, y) meets among the targets a value
// names (a number, an instance or object reference, or an array of them), or null.
CInstance* Collision_PlaceTarget(CInstance* self, float x, float y, RValue* target);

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
