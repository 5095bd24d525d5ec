// The collision built-ins as scripts call them: single hits in room order,
// not-me, lists in collection and distance order, array targets, the place and
// position built-ins, tracking on a first query of all instances, and errors.
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "tests/DU_Vodire/Files/Object/collision_builtins_fixture.h"

using namespace collisiontest;
using test_common::Bool;

namespace {

class CollisionBuiltins : public GameWorld {};

TEST_F(CollisionBuiltins, RegisteredInTheFamilyOrder) {
  const char* order[] = {
      "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap", "move_towards_point",
      "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all", "move_and_collide",
      "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set", "motion_add", "distance_to_point",
      "distance_to_object", "collision_point", "collision_point_list", "collision_rectangle",
      "collision_rectangle_list", "collision_circle", "collision_circle_list", "collision_ellipse",
      "collision_ellipse_list", "collision_line", "collision_line_list", "instance_find", "instance_exists",
      "instance_number", "instance_position", "instance_position_list", "instance_nearest", "instance_furthest",
      "instance_place", "instance_place_list", "instance_create_depth", "instance_destroy", "position_empty",
      "position_meeting", "position_destroy", "position_change", "instance_id_get", "room_goto", "sleep",
      "point_in_rectangle", "point_in_triangle", "point_in_circle", "rectangle_in_rectangle", "rectangle_in_triangle",
      "rectangle_in_circle"};
  int32_t previous = -1;
  for (const char* name : order) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
}

TEST_F(CollisionBuiltins, CollisionPointFindsTheFirstInRoomOrderAndHonoursNotMe) {
  Shaped(0, "oA", kSprRect16);
  Shaped(1, "oB", kSprRect16);
  Obj(2, "oEmpty");
  Room({Rec(1, 100001, 50, 50), Rec(0, 100002, 52, 52), Rec(0, 100003, 200, 200)});
  EXPECT_EQ(Id(Call("collision_point", {Num(50), Num(50), Num(-3), Bool(false), Bool(false)})), 100001);
  EXPECT_EQ(Id(Call("collision_point", {Num(50), Num(50), Num(0), Bool(false), Bool(false)})), 100002);
  // Not me: the caller is skipped even when it is the only one there.
  EXPECT_EQ(Id(Call("collision_point", {Num(200), Num(200), Num(-3), Bool(false), Bool(true)}, I(100003))), -4);
  EXPECT_EQ(Id(Call("collision_point", {Num(200), Num(200), Num(-3), Bool(false), Bool(false)}, I(100003))), 100003);
  // An object without instances, and a deactivated instance.
  EXPECT_EQ(Id(Call("collision_rectangle", {Num(0), Num(0), Num(400), Num(400), Num(2), Bool(false), Bool(false)})),
            -4);
  Instance_Deactivate(I(100003));
  World_UpdateActiveLists();
  EXPECT_EQ(Id(Call("collision_circle", {Num(200), Num(200), Num(4), Num(-3), Bool(false), Bool(false)})), -4);
}

TEST_F(CollisionBuiltins, ListFormsCollectInOrderOfDistanceWhenAsked) {
  Shaped(0, "oA", kSprRect16);
  Room({Rec(0, 100001, 100, 100), Rec(0, 100002, 20, 100), Rec(0, 100003, 60, 100), Rec(0, 100004, 300, 300)});
  const int32_t list = DS_CreateList();
  // Rectangle list around (65, 100): collection order is the tree's; ordered is by distance.
  EXPECT_EQ(Number(Call("collision_rectangle_list",
                        {Num(0), Num(90), Num(130), Num(110), Num(0), Bool(false), Bool(false), Num(list), Bool(true)})),
            3);
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{100003, 100001, 100002}));
  g_DsLists.Get(list)->Clear();
  // The line list is ordered from its first end point, not its middle.
  EXPECT_EQ(Number(Call("collision_line_list",
                        {Num(130), Num(100), Num(0), Num(100), Num(0), Bool(false), Bool(false), Num(list), Bool(true)})),
            3);
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{100001, 100003, 100002}));
  g_DsLists.Get(list)->Clear();
  // Point list in room order when not ordered; an array target collects per element.
  RValue both;
  RValue_SetUndefined(&both);
  RefCountedArray* rec = corelib::SetNewArray(both, 2);
  rec->items[0] = InstRef(100001);
  rec->items[1] = Num(0);
  EXPECT_EQ(Number(Call("collision_point_list", {Num(100), Num(100), both, Bool(false), Bool(false), Num(list), Bool(false)})),
            2);
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{100001, 100001}));
  DS_DestroyList(list);
}

TEST_F(CollisionBuiltins, EveryListFormAndArrayTargets) {
  Shaped(0, "oA", kSprRect16);
  Shaped(1, "oB", kSprRect16);
  Room({Rec(0, 100001, 100, 100), Rec(1, 100002, 120, 100), Rec(0, 100003, 140, 100), Rec(1, 100004, 300, 300)});
  const int32_t list = DS_CreateList();
  struct Case {
    const char* fn;
    std::vector<double> before;  // the arguments before the list
    CInstance* self;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      // Circle and ellipse lists order from the centre; the place list from (x, y).
      {"collision_circle_list", {140, 100, 30, -3, 0, 0}, nullptr, {100003, 100002}},
      {"collision_ellipse_list", {85, 90, 135, 110, -3, 0, 0}, nullptr, {100001, 100002, 100003}},
      {"collision_ellipse_list", {110, 90, 160, 110, -3, 0, 0}, nullptr, {100003, 100002}},
      {"instance_place_list", {135, 100, -3}, Instance_Find(100001), {100003, 100002}},
      {"collision_point_list", {120, 100, -3, 0, 1}, Instance_Find(100002), {}},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.before) args.push_back(Num(d));
    args.push_back(Num(list));
    args.push_back(Bool(true));
    EXPECT_EQ(Number(Call(c.fn, args, c.self)), static_cast<double>(c.expected.size())) << c.fn;
    EXPECT_EQ(ListIds(list), c.expected) << c.fn;
    g_DsLists.Get(list)->Clear();
  }
  DS_DestroyList(list);
  // A single-result built-in takes the first element of an array that meets.
  RValue targets;
  RValue_SetUndefined(&targets);
  RefCountedArray* rec = corelib::SetNewArray(targets, 2);
  rec->items[0] = Num(1);
  rec->items[1] = InstRef(100001);
  EXPECT_EQ(Id(Call("collision_line", {Num(90), Num(100), Num(150), Num(100), targets, Bool(false), Bool(false)})),
            100002);
  RValue_SetUndefined(&targets);
  rec = corelib::SetNewArray(targets, 2);
  rec->items[0] = Num(1);
  rec->items[1] = InstRef(100001);
  EXPECT_EQ(Id(Call("instance_place", {Num(100), Num(100), targets}, Instance_Find(100003))), 100001);
}

TEST_F(CollisionBuiltins, ListArgumentMustNameAList) {
  Shaped(0, "oA", kSprRect16);
  Room({Rec(0, 100001, 100, 100)});
  try {
    Call("collision_point_list", {Num(100), Num(100), Num(0), Bool(false), Bool(false), Num(999), Bool(false)});
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_EQ(e.message, "Data structure with index does not exist.");
  }
}

TEST_F(CollisionBuiltins, ReferenceOfAnotherTypeIsReported) {
  Shaped(0, "oA", kSprRect16);
  Room({Rec(0, 100001, 100, 100)});
  RValue room;
  room.v64 = (static_cast<int64_t>(0x01000003) << 32) | 0;
  room.flags = 0;
  room.kind = VALUE_REF;
  try {
    Call("collision_point", {Num(100), Num(100), room, Bool(false), Bool(false)});
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_NE(e.message.find("collision_point being called with handle that isn't a tilemap, instance or object 16777219"),
              std::string::npos)
        << e.message;
  }
  try {
    Call("place_meeting", {Num(100), Num(100), room}, I(100001));
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_NE(e.message.find("Collision test being called with handle"), std::string::npos) << e.message;
  }
}

TEST_F(CollisionBuiltins, PlaceBuiltinsMoveTheCallerOnlyForTheTest) {
  Shaped(0, "oMover", kSprRect16);
  Shaped(1, "oWall", kSprRect16, true);  // solid, no collision events anywhere
  Shaped(2, "oCoin", kSprRect16);
  Shaped(3, "oEmptyFrames", kSprNoFrames);
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 100, 50), Rec(2, 100003, 50, 100), Rec(3, 100004, 100, 50)});
  CInstance* me = I(100001);
  EXPECT_EQ(Id(Call("instance_place", {Num(95), Num(50), Num(1)}, me)), 100002);
  EXPECT_EQ(Id(Call("instance_place", {Num(60), Num(50), Num(1)}, me)), -4);
  EXPECT_EQ(me->m_x, 50);
  EXPECT_EQ(Number(Call("place_meeting", {Num(50), Num(95), Num(2)}, me)), 1);
  EXPECT_EQ(Number(Call("place_meeting", {Num(50), Num(50), Num(-1)}, me)), 0);  // -1 is the caller: never itself
  // place_free sees the solid wall though its object takes part in no collision event.
  EXPECT_EQ(Number(Call("place_free", {Num(95), Num(50)}, me)), 0);
  EXPECT_EQ(Number(Call("place_free", {Num(50), Num(95)}, me)), 1);  // the coin is not solid
  EXPECT_EQ(Number(Call("place_empty", {Num(50), Num(95)}, me)), 0);
  EXPECT_EQ(Number(Call("place_empty", {Num(200), Num(200)}, me)), 1);
  // An instance whose mask has no frames meets nothing.
  EXPECT_EQ(Id(Call("instance_place", {Num(100), Num(50), Num(-3)}, I(100004))), -4);
  EXPECT_EQ(me->m_x, 50);
  EXPECT_EQ(me->m_y, 50);
  EXPECT_FALSE(me->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
  // The place built-ins need an instance.
  try {
    Call("place_free", {Num(0), Num(0)}, nullptr);
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_EQ(e.message, "current self is not an instance");
  }
}

TEST_F(CollisionBuiltins, FirstQueryOfAllInstancesTracksEveryInstance) {
  Shaped(0, "oMover", kSprRect16);
  Shaped(1, "oProp", kSprRect16);
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 100, 50)});
  EXPECT_FALSE(Collision_AllTracked());
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 0);  // nothing collides: the index is empty
  EXPECT_EQ(Number(Call("place_meeting", {Num(95), Num(50), Num(-3)}, I(100001))), 1);
  EXPECT_TRUE(Collision_AllTracked());
  EXPECT_EQ(Collision_GetTree(0)->Validate(), 2);
  // A place test right after the caller moved leaves its entry where it is.
  I(100001)->SetPosition(60, 50);
  EXPECT_EQ(Number(Call("place_meeting", {Num(300), Num(300), Num(-3)}, I(100001))), 0);
  bool found = false;
  Collision_GetTree(0)->Search({59, 49, 61, 51}, [&](CInstance* i) { return !(found = i->m_id == 100001); });
  EXPECT_TRUE(found);
  // A moved prop follows in the index.
  I(100002)->SetPosition(300, 300);
  EXPECT_EQ(Number(Call("place_meeting", {Num(95), Num(50), Num(-3)}, I(100001))), 0);
  EXPECT_EQ(Number(Call("place_meeting", {Num(295), Num(300), Num(-3)}, I(100001))), 1);
}

TEST_F(CollisionBuiltins, PositionBuiltins) {
  Shaped(0, "oA", kSprRect16);
  Shaped(1, "oDisc", kSprEllipse);
  Room({Rec(0, 100001, 50, 50), Rec(1, 100002, 100, 100), Rec(0, 100003, 53, 53)});
  EXPECT_EQ(Id(Call("instance_position", {Num(50), Num(50), Num(-3)})), 100001);
  EXPECT_EQ(Id(Call("instance_position", {Num(93), Num(93), Num(1)})), -4);  // the disc's empty corner
  EXPECT_EQ(Number(Call("position_meeting", {Num(100), Num(100), Num(1)})), 1);
  EXPECT_EQ(Number(Call("position_meeting", {Num(50), Num(50), Num(-1)}, I(100001))), 1);
  EXPECT_EQ(Number(Call("position_empty", {Num(300), Num(300)})), 1);
  EXPECT_EQ(Number(Call("position_empty", {Num(50), Num(50)})), 0);
  const int32_t list = DS_CreateList();
  EXPECT_EQ(Number(Call("instance_position_list", {Num(52), Num(52), Num(0), Num(list), Bool(true)})), 2);
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{100003, 100001}));
  DS_DestroyList(list);
  Call("position_destroy", {Num(52), Num(52)});
  EXPECT_TRUE(I(100001)->HasFlag(INSTANCE_FLAG_DESTROYED));
  EXPECT_TRUE(I(100003)->HasFlag(INSTANCE_FLAG_DESTROYED));
  EXPECT_FALSE(I(100002)->HasFlag(INSTANCE_FLAG_DESTROYED));
}

TEST_F(CollisionBuiltins, ThinCircleFallsBackToARectangleAndLinesWorkBothWays) {
  Shaped(0, "oA", kSprRect16);
  Room({Rec(0, 100001, 100, 100), Rec(0, 100002, 140, 100)});
  // Radius 0.2 round an integer point: both x bounds round alike, a rectangle
  // test that covers no pixel centre.
  EXPECT_EQ(Id(Call("collision_circle", {Num(100), Num(100), Num(0.2), Num(0), Bool(false), Bool(false)})), -4);
  EXPECT_EQ(Id(Call("collision_circle", {Num(100), Num(100), Num(3), Num(0), Bool(false), Bool(false)})), 100001);
  EXPECT_EQ(Id(Call("collision_line", {Num(200), Num(100), Num(130), Num(100), Num(0), Bool(false), Bool(false)})),
            100002);
  EXPECT_EQ(Id(Call("collision_line", {Num(130), Num(100), Num(200), Num(100), Num(0), Bool(false), Bool(false)})),
            100002);
  EXPECT_EQ(Id(Call("collision_line", {Num(0), Num(50), Num(300), Num(60), Num(0), Bool(false), Bool(false)})), -4);
}

}  // namespace
