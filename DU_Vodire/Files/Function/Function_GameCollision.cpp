// The collision built-ins of the game family: collision_*, instance_place,
// instance_position, place_*, position_* and their list forms. Each reads its
// arguments, resolves its target (a number, an instance or object reference,
// or an array of these) and calls the shape queries and place commands.
#include <algorithm>
#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_GameCollision.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Instance.h"

// Answers the script's collision questions by passing a target and a point, shape or place to the
// instance queries, or to the tilemap tests held in this table. ForTargets breaks the target
// argument down into single integers or tilemaps and hands them to callbacks. The single-result
// built-ins stop at the first hit, while the list forms refuse to stop, gather everything in
// shared buffers and let Collect write it out. Those buffers are reused, so they must be cleared
// before a gathering starts. The table's entries are checked for null before use, and a missing
// shape or place test counts as no hit.
TilemapCollisionTests g_TilemapCollisionTests;

// An instance takes precedence over a tilemap. Call it on a hit that holds one of the two: an
// empty one would still be packed as a tilemap reference, which is why SetHit tests the hit first.
int64_t PlaceHit::Ref() const {
  if (instance != nullptr) return (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(instance->m_id);
  return (static_cast<int64_t>(kRefTypeTilemapTarget) << 32) | static_cast<uint32_t>(tilemap);
}

namespace {

constexpr uint32_t kRefTilemap = kRefTypeTilemapTarget;

bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

void SetNoone(RValue& result) {
  // The result may already hold a value here, since handlers write a default and later the real
  // answer. Freeing first keeps the earlier value from being overwritten while it still owns
  // something.
  RValue_Free(&result);
  RValue_FromReal(&result, -4);
}
void SetHit(RValue& result, const PlaceHit& hit) {
  if (!hit) {
    SetNoone(result);
    return;
  }
  RValue_Free(&result);
  result.v64 = hit.Ref();
  result.flags = 0;
  result.kind = VALUE_REF;
}
void SetBool(RValue& result, bool b) {
  RValue_Free(&result);
  RValue_FromReal(&result, b ? 1 : 0);
}

// Calls find(target) for the integer target a value names, or for each element
// of an array in index order, until find returns true; a tilemap reference goes
// to tile(element id) instead. A reference of another type reports "<who> being
// called with handle that isn't a tilemap, instance or object <type>" and is
// then taken as an integer.
template <class F, class T>
bool ForTargets(RValue* value, const char* who, F&& find, T&& tile) {
  // Elements go through the same function, so arrays inside arrays work and are searched depth
  // first. An empty or null array reports no hit without calling either callback.
  if (RValue_Kind(*value) == VALUE_ARRAY) {
    RefCountedArray* a = value->pRefArray;
    if (a == nullptr) return false;
    for (int32_t k = 0; k < a->length; ++k)
      if (ForTargets(&a->items[k], who, find, tile)) return true;
    return false;
  }
  if (RValue_Kind(*value) == VALUE_REF) {
    // The shift is done on the unsigned value so that a type with its top bit set isn't filled
    // with sign bits.
    const uint32_t type = static_cast<uint32_t>(static_cast<uint64_t>(value->v64) >> 32);
    if (type == kRefTilemap) return tile(static_cast<int32_t>(value->v64 & 0xFFFFFFFF));
    if (type != REF_TYPE_INSTANCE && type != REF_TYPE_OBJECT)
      ZRError("%s being called with handle that isn't a tilemap, instance or object %d\n", who,
              static_cast<int32_t>(type));
    // The narrowing cast brings negative ids back: low bits 0xFFFFFFFC become -4 again.
    return find(static_cast<int32_t>(value->v64 & 0xFFFFFFFF));
  }
  if (RValue_Kind(*value) == VALUE_OBJECT) {
    const CInstance* i = Instance_Of(value->pObj);
    // An object that is not an instance is still passed on, as -4 for noone, so find is called for
    // it too.
    return find(i != nullptr ? i->m_id : -4);
  }
  return find(ZRGetInt32(value, 0));
}

// The list argument: the ds_list, or null with "Data structure with index does not exist.".
CDS_List* ListArg(RValue* args, int index) {
  CDS_List* list = g_DsLists.Get(ZRGetInt32(args, index));
  // The list built-ins return on null before they gather anything, leaving their result as it was.
  if (list == nullptr) ZRError("Data structure with index does not exist.");
  return list;
}

// The hits of list built-ins, reused from call to call: the instances, and the
// tilemaps met with the number of instance hits collected before each.
InstanceHitList g_Hits;
// Records where a tilemap belongs among the instance hits, which are kept in a separate list. If
// two instances were found, then a tilemap, then a third instance, the tilemap has before = 2 and
// Collect puts it between the second and the third.
struct TileHit {
  int32_t before;
  int32_t tilemap;
};
std::vector<TileHit> g_TileHits;
struct Collected {
  int64_t ref;
  // Squared, since it just serves for comparing: a hit 3 across and 4 down from the reference
  // point has 25.
  float distance;
};
std::vector<Collected> g_Collected;

void ClearHits() {
  g_Hits.Clear();
  g_TileHits.clear();
}

// A tilemap met by a list built-in.
bool NoteTile(bool met, int32_t tilemap) {
  if (met) g_TileHits.push_back({g_Hits.count, tilemap});
  // Returning false even after a hit keeps ForTargets going through the rest of the array. There
  // is no duplicate check, so a tilemap named twice is noted twice.
  return false;
}

// Appends the collected hits to the list as references in collection order, or
// nearest to (rx, ry) first when ordered (a tilemap by its element's position);
// the result is their number.
void Collect(RValue& result, CDS_List* list, bool ordered, float rx, float ry) {
  g_Collected.clear();
  size_t t = 0;
  // Adds the tilemaps met before instance number upTo. The index t is kept between calls and moves
  // forward only, so each noted tilemap is added once; this relies on g_TileHits being in rising
  // order of before, as NoteTile appends it.
  auto addTiles = [&](int32_t upTo) {
    for (; t < g_TileHits.size() && g_TileHits[t].before <= upTo; ++t) {
      float x = rx, y = ry;
      if (g_TilemapCollisionTests.position == nullptr ||
          !g_TilemapCollisionTests.position(g_TileHits[t].tilemap, &x, &y)) {
        // Puts the reference point back in case the failed call had already written one of the
        // coordinates. A tilemap without a known position thus gets distance 0 and sorts to the
        // front.
        x = rx;
        y = ry;
      }
      PlaceHit h;
      h.tilemap = g_TileHits[t].tilemap;
      g_Collected.push_back({h.Ref(), (x - rx) * (x - rx) + (y - ry) * (y - ry)});
    }
  };
  for (int32_t k = 0; k < g_Hits.count; ++k) {
    addTiles(k);
    const CInstance* i = g_Hits.items[k];
    PlaceHit h;
    h.instance = g_Hits.items[k];
    // Distance is measured to the instance's own x and y, not to the nearest edge of its mask, so
    // a large instance touching the point can sort behind a small one.
    g_Collected.push_back({h.Ref(), (i->m_x - rx) * (i->m_x - rx) + (i->m_y - ry) * (i->m_y - ry)});
  }
  // Picks up the tilemaps met after the last instance, and all of them when there were no instance
  // hits.
  addTiles(g_Hits.count);
  if (ordered)
    std::stable_sort(g_Collected.begin(), g_Collected.end(),
                     [](const Collected& a, const Collected& b) { return a.distance < b.distance; });
  for (const Collected& c : g_Collected) {
    RValue v;
    v.v64 = c.ref;
    v.flags = 0;
    v.kind = VALUE_REF;
    list->Add(&v);
  }
  RValue_Free(&result);
  // Counts this call's hits and not the length of the list, which is not emptied here and may hold
  // earlier entries.
  RValue_FromReal(&result, static_cast<double>(g_Collected.size()));
  // Drops the instance pointers once they have been turned into references, so none stay behind in
  // the shared buffer after the instances are gone.
  ClearHits();
}

// The tilemap test of a query shape.
bool QueryTile(int shape, const float* c, int32_t tilemap, bool precise) {
  const TilemapCollisionTests& t = g_TilemapCollisionTests;
  // The case numbers are the positions in the Shape enum, which callers cast to int. Reordering
  // Shape without changing these cases would run the wrong test. A point uses two coordinates and
  // no precise flag; the others read four, so c must be that long.
  switch (shape) {
    case 0:
      return t.point != nullptr && t.point(c[0], c[1], tilemap, nullptr);
    case 1:
      return t.rect != nullptr && t.rect(c[0], c[1], c[2], c[3], tilemap, nullptr, precise);
    case 2:
      return t.ellipse != nullptr && t.ellipse(c[0], c[1], c[2], c[3], tilemap, nullptr, precise);
    case 3:
      return t.line != nullptr && t.line(c[0], c[1], c[2], c[3], tilemap, nullptr, precise);
  }
  return false;
}
bool PlaceTile(CInstance* self, float x, float y, int32_t tilemap) {
  // Needs a caller, since it is the caller's shape that is tried at the new place. The precise
  // flag is fixed to true.
  return g_TilemapCollisionTests.instance != nullptr && self != nullptr &&
         g_TilemapCollisionTests.instance(self, x, y, tilemap, nullptr, true);
}

// The flag has an effect only when the caller is an instance; a struct or a null caller has
// nothing to leave out.
bool NotMe(CInstance* self, RValue* args, int index) { return ZRGetBool(args, index) && IsInstance(self); }

// -------------------------------------------------------------- collision_*

enum class Shape { Point, Rectangle, Ellipse, Line };

// The query of a shape over one integer target.
CInstance* QueryShape(Shape shape, CInstance* self, const float* c, int32_t target, bool precise, bool notMe,
                      InstanceHitList* list) {
  // The tree index comes from the caller and is used by the rectangle and line queries; the point
  // and ellipse queries take no such argument.
  const int32_t space = Collision_TreeIndexOf(self);
  switch (shape) {
    case Shape::Point:
      return Instance_QueryPoint(self, c[0], c[1], target, precise, notMe, list);
    case Shape::Rectangle:
      return Instance_QueryRectangle(self, c[0], c[1], c[2], c[3], space, target, precise, notMe, list);
    case Shape::Ellipse:
      return Instance_QueryEllipse(self, c[0], c[1], c[2], c[3], target, precise, notMe, list);
    case Shape::Line:
      return Instance_QueryLine(self, c[0], c[1], c[2], c[3], space, target, precise, notMe, list);
  }
  return nullptr;
}

// collision_point/rectangle/ellipse/line (and circle as an ellipse): the
// coordinates, then obj, prec, notme (and list, ordered for the list forms).
void CollisionBuiltin(RValue& result, CInstance* self, RValue* args, Shape shape, const float* c, int firstObj,
                      bool isList, const char* who, float rx, float ry) {
  // The single form keeps the first hit in target order, and the reference point and the shared
  // buffers play no part in it.
  if (!isList) {
    SetNoone(result);
    const bool precise = ZRGetBool(args, firstObj + 1);
    const bool notMe = NotMe(self, args, firstObj + 2);
    PlaceHit hit;
    ForTargets(
        &args[firstObj], who,
        [&](int32_t target) {
          hit.instance = QueryShape(shape, self, c, target, precise, notMe, nullptr);
          return hit.instance != nullptr;
        },
        [&](int32_t tilemap) {
          if (QueryTile(static_cast<int>(shape), c, tilemap, precise)) hit.tilemap = tilemap;
          // The sign of the index tells a hit: hit.tilemap is set only when the test succeeds, so
          // a miss keeps the search going.
          return hit.tilemap >= 0;
        });
    SetHit(result, hit);
    return;
  }
  // Arguments are counted from firstObj: object, precise, notme, list, ordered. For
  // collision_point_list firstObj is 2, so the list is argument 5 and ordered is 6, which makes
  // the seven it is registered with. A new shape needs its firstObj and its registered count to
  // agree in this way.
  CDS_List* list = ListArg(args, firstObj + 3);
  if (list == nullptr) return;
  const bool precise = ZRGetBool(args, firstObj + 1);
  const bool notMe = NotMe(self, args, firstObj + 2);
  const bool ordered = ZRGetBool(args, firstObj + 4);
  // Clears here as well as after Collect, so hits left by a call that did not reach its end cannot
  // show up in this one.
  ClearHits();
  ForTargets(
      &args[firstObj], who,
      [&](int32_t target) {
        // The returned instance is ignored, since the hits go to g_Hits, and false is returned so
        // that the remaining targets add theirs.
        QueryShape(shape, self, c, target, precise, notMe, &g_Hits);
        return false;
      },
      [&](int32_t tilemap) { return NoteTile(QueryTile(static_cast<int>(shape), c, tilemap, precise), tilemap); });
  Collect(result, list, ordered, rx, ry);
}

void F_CollisionPoint(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[2] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1)};
  // The two zeros are the reference point for ordering, which the single form does not read.
  CollisionBuiltin(r, self, a, Shape::Point, c, 2, false, "collision_point", 0, 0);
}
void F_CollisionPointList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[2] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1)};
  CollisionBuiltin(r, self, a, Shape::Point, c, 2, true, "collision_point_list", c[0], c[1]);
}
void F_CollisionRectangle(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  CollisionBuiltin(r, self, a, Shape::Rectangle, c, 4, false, "collision_rectangle", 0, 0);
}
void F_CollisionRectangleList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  // Ordered hits are sorted from the middle of the rectangle: corners (10, 20) and (30, 60) give
  // (20, 40), whichever corner comes first.
  CollisionBuiltin(r, self, a, Shape::Rectangle, c, 4, true, "collision_rectangle_list", (c[0] + c[2]) / 2,
                   (c[1] + c[3]) / 2);
}
void F_CollisionCircle(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1), rad = ZRGetFloat(a, 2);
  // The circle becomes the ellipse filling its bounding square: centre (50, 40) with radius 10
  // gives 40, 30, 60, 50. It takes three numbers from the script and not four, so the object
  // argument is at index 3.
  const float c[4] = {x - rad, y - rad, x + rad, y + rad};
  CollisionBuiltin(r, self, a, Shape::Ellipse, c, 3, false, "Collision test", 0, 0);
}
void F_CollisionCircleList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1), rad = ZRGetFloat(a, 2);
  const float c[4] = {x - rad, y - rad, x + rad, y + rad};
  CollisionBuiltin(r, self, a, Shape::Ellipse, c, 3, true, "Collision test", x, y);
}
void F_CollisionEllipse(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  CollisionBuiltin(r, self, a, Shape::Ellipse, c, 4, false, "Collision test", 0, 0);
}
void F_CollisionEllipseList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  CollisionBuiltin(r, self, a, Shape::Ellipse, c, 4, true, "Collision test", (c[0] + c[2]) / 2, (c[1] + c[3]) / 2);
}
void F_CollisionLine(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  CollisionBuiltin(r, self, a, Shape::Line, c, 4, false, "collision_line", 0, 0);
}
void F_CollisionLineList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float c[4] = {ZRGetFloat(a, 0), ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)};
  // Ordering runs from the line's first point, not its middle, so hits come in roughly the order
  // they are met along the line.
  CollisionBuiltin(r, self, a, Shape::Line, c, 4, true, "collision_line_list", c[0], c[1]);
}

// -------------------------------------------------------------- place and position

// A real -1 or -2 names self or other (when that instance exists).
void ResolveSelfOther(RValue* value, CInstance* self, CInstance* other, bool anyNumber) {
  const uint32_t kind = RValue_Kind(*value);
  // Place_meeting passes false and resolves only a value of real kind; position_meeting passes
  // true and resolves any numeric kind. Arrays return here too, so a -1 or -2 inside one is not
  // replaced.
  if (anyNumber ? !RValue_IsNumericKind(kind) : kind != VALUE_REAL) return;
  const double d = RValue_ToReal(value);
  CInstance* who = d == -1 ? self : d == -2 ? other : nullptr;
  // Without a matching instance the value is left as it was, and the search gets the bare -1 or
  // -2. On success the argument slot itself is overwritten with the id, so this has to run before
  // the target is read.
  if ((d == -1 || d == -2) && IsInstance(who)) {
    RValue_Free(value);
    RValue_FromReal(value, who->m_id);
  }
}

void F_InstancePlace(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  // Gives the result a valid value before the arguments are read; SetHit then replaces it.
  SetNoone(r);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  SetHit(r, Collision_PlaceTarget(self, x, y, &a[2]));
}
void F_InstancePlaceList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  CDS_List* list = ListArg(a, 3);
  if (list == nullptr) return;
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  const bool ordered = ZRGetBool(a, 4);
  ClearHits();
  ForTargets(
      &a[2], "instance_place_list",
      [&](int32_t target) {
        // Collects through g_Hits, so the returned instance is not needed, and the false below
        // moves on to the next target.
        Command_InstancePlace(self, x, y, target, &g_Hits);
        return false;
      },
      [&](int32_t tilemap) { return NoteTile(PlaceTile(self, x, y, tilemap), tilemap); });
  Collect(r, list, ordered, x, y);
}
void F_PlaceMeeting(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  SetBool(r, false);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  ResolveSelfOther(&a[2], self, other, false);
  SetBool(r, static_cast<bool>(Collision_PlaceTarget(self, x, y, &a[2])));
}
void F_PlaceEmpty(RValue& r, CInstance* self, CInstance*, int argc, RValue* a) {
  SetBool(r, true);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  if (argc == 3) {
    SetBool(r, !Collision_PlaceTarget(self, x, y, &a[2]));
    return;
  }
  // The target -3 stands for all instances.
  SetBool(r, Command_PlaceEmpty(self, x, y, -3));
}
void F_PlaceFree(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetBool(r, true);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  SetBool(r, Command_PlaceFree(self, x, y));
}
void F_InstancePosition(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetNoone(r);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  const int32_t space = Collision_TreeIndexOf(self);
  PlaceHit hit;
  const float c[2] = {x, y};
  ForTargets(
      &a[2], "instance_position",
      [&](int32_t target) {
        // The caller gives just its tree index here and is not passed to the search, so nothing
        // asks for it to be left out.
        hit.instance = Command_InstancePosition(x, y, space, target, nullptr);
        return hit.instance != nullptr;
      },
      [&](int32_t tilemap) {
        if (QueryTile(0, c, tilemap, true)) hit.tilemap = tilemap;
        return hit.tilemap >= 0;
      });
  SetHit(r, hit);
}
void F_InstancePositionList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  CDS_List* list = ListArg(a, 3);
  if (list == nullptr) return;
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  const bool ordered = ZRGetBool(a, 4);
  const int32_t space = Collision_TreeIndexOf(self);
  ClearHits();
  const float c[2] = {x, y};
  ForTargets(
      &a[2], "instance_position_list",
      [&](int32_t target) {
        Command_InstancePosition(x, y, space, target, &g_Hits);
        return false;
      },
      [&](int32_t tilemap) { return NoteTile(QueryTile(0, c, tilemap, true), tilemap); });
  Collect(r, list, ordered, x, y);
}
void F_PositionEmpty(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  SetBool(r, true);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  SetBool(r, !Command_PositionHit(x, y, Collision_TreeIndexOf(self), -3));
}
void F_PositionMeeting(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  SetBool(r, false);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  ResolveSelfOther(&a[2], self, other, true);
  bool hit = false;
  const float c[2] = {x, y};
  ForTargets(
      &a[2], "position_meeting",
      [&](int32_t target) {
        // Tests precisely and passes false for notMe, so the caller is not excluded from its own
        // test.
        hit = Instance_QueryPoint(self, x, y, target, true, false, nullptr) != nullptr;
        return hit;
      },
      [&](int32_t tilemap) {
        // Each target overwrites hit, which works because the search ends at the first true. After
        // a search without a hit the last value is false, and an empty array leaves the initial
        // false.
        hit = QueryTile(0, c, tilemap, true);
        return hit;
      });
  SetBool(r, hit);
}

// Every live instance of the room whose precise mask meets the point; the hits
// are taken first, since the events may change the room's lists.
template <class F>
void ForInstancesAtPoint(float x, float y, F&& f) {
  if (World_CurrentRoom() == nullptr) return;
  // Uses its own list and not g_Hits, because f can run events whose scripts call the list
  // built-ins, and those clear and refill the shared buffer in the middle of this loop.
  InstanceHitList hits;
  Instance_QueryPoint(nullptr, x, y, -3, true, false, &hits);
  for (int32_t k = 0; k < hits.count; ++k) f(hits.items[k]);
  // Must follow the loop, as f still reads the items until then.
  hits.Release();
}

void F_PositionDestroy(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  ForInstancesAtPoint(x, y, [](CInstance* i) {
    // An event run for an earlier instance may already have destroyed this one. If two instances
    // overlap at the point and the first one's event destroys the second, the check keeps it from
    // being destroyed twice.
    if (Instance_IsLive(i)) Instance_Destroy(i, true);
  });
}
void F_PositionChange(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const float x = ZRGetFloat(a, 0), y = ZRGetFloat(a, 1);
  // The object and the flag are read once, before any event runs, so all the instances at the
  // point are changed with the same values.
  const int32_t object = ZRGetInt32(a, 2);
  const bool perform = ZRGetBool(a, 3);
  ForInstancesAtPoint(x, y, [&](CInstance* i) {
    // The same check as in position_destroy: an instance gone since the hits were taken is
    // skipped.
    if (Instance_IsLive(i)) Instance_Change(i, object, perform);
  });
}

}  // namespace

// The shared single-hit search behind instance_place, place_meeting and place_empty. The result
// holds an instance or a tilemap, whichever the first matching target was, or nothing, in which
// case it tests as false. The target may be an array and is passed by pointer, so any self or
// other number has to be resolved by the caller beforehand.
PlaceHit Collision_PlaceTarget(CInstance* self, float x, float y, RValue* target) {
  PlaceHit hit;
  ForTargets(
      target, "Collision test",
      [&](int32_t t) {
        hit.instance = Command_InstancePlace(self, x, y, t, nullptr);
        return hit.instance != nullptr;
      },
      [&](int32_t tilemap) {
        if (PlaceTile(self, x, y, tilemap)) hit.tilemap = tilemap;
        return hit.tilemap >= 0;
      });
  return hit;
}

void Function_GameCollision_RegisterPlace() {
  Function_Add("place_free", F_PlaceFree, 2, false);
  Function_Add("place_empty", F_PlaceEmpty, 2, false);
  Function_Add("place_meeting", F_PlaceMeeting, 3, false);
}

void Function_GameCollision_RegisterQueries() {
  // The counts are the shape's numbers plus three, or plus five for the list forms: a point has
  // two numbers, hence 5 and 7, a circle three, hence 6 and 8, and the others four, hence 7 and 9.
  Function_Add("collision_point", F_CollisionPoint, 5, false);
  Function_Add("collision_point_list", F_CollisionPointList, 7, false);
  Function_Add("collision_rectangle", F_CollisionRectangle, 7, false);
  Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9, false);
  Function_Add("collision_circle", F_CollisionCircle, 6, false);
  Function_Add("collision_circle_list", F_CollisionCircleList, 8, false);
  Function_Add("collision_ellipse", F_CollisionEllipse, 7, false);
  Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9, false);
  Function_Add("collision_line", F_CollisionLine, 7, false);
  Function_Add("collision_line_list", F_CollisionLineList, 9, false);
}

void Function_GameCollision_RegisterPosition() {
  Function_Add("instance_position", F_InstancePosition, 3, false);
  // Two more than the single form, for the list and the ordered flag, read from arguments 3 and 4.
  Function_Add("instance_position_list", F_InstancePositionList, 5, false);
}

void Function_GameCollision_RegisterInstancePlace() {
  Function_Add("instance_place", F_InstancePlace, 3, false);
  Function_Add("instance_place_list", F_InstancePlaceList, 5, false);
}

void Function_GameCollision_RegisterPositionCommands() {
  Function_Add("position_empty", F_PositionEmpty, 2, false);
  Function_Add("position_meeting", F_PositionMeeting, 3, false);
  Function_Add("position_destroy", F_PositionDestroy, 2, false);
  Function_Add("position_change", F_PositionChange, 4, false);
}
