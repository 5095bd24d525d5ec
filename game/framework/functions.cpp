// The game's general helpers: the n-th nearest instance, two number helpers, the
// handheld test, a scatter of instances over a disc, a point rotation and the
// window mode. The file's initialiser binds each under its name, so that the
// names can also be passed around as values.
#include <memory>
#include <vector>

#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "game/link/Kvl.h"

#include "game/framework/NeverZero.h"
#include "game/framework/ViewDepth.h"

namespace kvl {

Value RoundToIncrement(const Value& value, const Value& increment) {
  if (increment == 0) return value;
  return round(value / increment) * increment;
}

namespace {

constexpr int kDsTypeMap = 1;

// The handheld's graphics adapter, as its description begins.
const Value& HandheldAdapter() {
  static const Value* name = new Value(Value("AMD Custom GPU 0405"));
  return *name;
}

// Whether plain number a comes before b as the data structures compare them,
// Compare_Numbers(a, b, precision) < 0: the difference falls below minus the
// precision. A NaN difference never does (it is 0 or 1 there), nor anything
// under an infinite precision; a precision that is no positive number counts
// as 0. The bound is taken once, for a walk that runs no script.
struct NumberBefore {
  double below = -(g_DSPrecision > 0 ? g_DSPrecision : 0);
  bool operator()(double a, double b) const { return a - b < below; }
};

// Whether distance a comes before b as the data structures compare them: two
// plain numbers by the number rule (what the installed comparison gives them),
// anything else through that comparison.
bool DistanceLess(const Value& a, const Value& b) {
  if (a.v.kind == VALUE_REAL && b.v.kind == VALUE_REAL && g_pRValueCompare == &RValue_CompareCore)
    return NumberBefore()(a.v.val, b.v.val);
  return DS_Compare(a.get(), b.get()) < 0;
}

// max(a, b) and min(a, b) of two plain numbers as the built-ins pick them: the
// first wins unless the second is strictly greater (smaller), so a NaN never
// wins; any other kind goes to the built-in.
Value Larger(const Value& a, const Value& b) {
  if (a.v.kind == VALUE_REAL && b.v.kind == VALUE_REAL) return b.v.val > a.v.val ? b : a;
  return max(a, b);
}
Value Smaller(const Value& a, const Value& b) {
  if (a.v.kind == VALUE_REAL && b.v.kind == VALUE_REAL) return b.v.val < a.v.val ? b : a;
  return min(a, b);
}

// The instance's id as its own code reads it (the read var::id makes as self).
Value IdOf(CInstance* instance) {
  if (TGetVarRoutine getter = detail::OwnBuiltinGetter(instance, kvlv_id))
    return detail::ReadBuiltinOwn(getter, instance, kvlv_id);
  return detail::ReadOwn(instance, kvlv_id, VARIABLE_NO_INDEX);
}

// An instance with its distance; its id is read only for the one chosen (the
// read has no effect, so reading it once gives the same value).
template <class D>
struct Nearness {
  CInstance* instance;
  D distance;
};

// The instance of the count-th removal from the list as a priority queue of
// the same walk removes them: each removal takes the first smallest (less) and
// moves the last in its place, so that ties go as they went through
// ds_priority_delete_min. *emptied: the last removal found the list empty (it
// gives 0). The list is left empty.
template <class D, class Less>
CInstance* TakeNearest(std::vector<Nearness<D>>& list, const Value& count, bool* emptied, Less less) {
  CInstance* chosen = nullptr;
  for (Value i = 0; i < count; i += 1) {
    if (list.empty()) {
      *emptied = true;
      continue;
    }
    const size_t size = list.size();
    size_t best = 0;
    const D* least = std::addressof(list[0].distance);  // list[best]'s distance
    for (size_t k = 1; k < size; ++k) {
      const D& d = list[k].distance;
      if (less(d, *least)) best = k, least = std::addressof(d);
    }
    chosen = list[best].instance;
    *emptied = false;
    if (best != list.size() - 1) list[best] = std::move(list.back());
    list.pop_back();
  }
  list.clear();
  return chosen;
}

// The instances a with-block over an object runs as, in the order it runs as
// them, each with its distance to the point, listed without the block. While
// no activation change is pending, the block runs as the instances on the
// object's family list (its own and its descendants') that take part in the
// game, the last listed first (the list walked back from its tail). An
// instance is listed there twice only through a loop in the parent chain
// above the object, so a chain that ends leaves each once. False, nothing
// listed, for a target that is no object index held as a whole plain number,
// or when the block would take its other list.
bool ListAsWithBlock(const Value& object, double x, double y, std::vector<Nearness<double>>& list) {
  if (object.v.kind != VALUE_REAL) return false;
  const double d = object.v.val;
  if (!(d >= 0 && d < INSTANCE_FIRST_ID) || d != static_cast<double>(static_cast<int32_t>(d))) return false;
  const CObject* o = ObjectTable_Find(static_cast<int32_t>(d));
  if (o == nullptr || !World_ActivationList().empty()) return false;
  constexpr int32_t kLongestChain = 1000;
  int32_t depth = 0;
  for (const CObject* p = o->parent; p != nullptr; p = p->parent)
    if (++depth > kLongestChain) return false;
  for (const ObjectInstanceNode* n = o->familyInstances.tail; n != nullptr; n = n->prev)
    if (With_IsActive(n->instance)) list.push_back({n->instance, Motion_DistanceToPoint(n->instance, x, y)});
  return true;
}

}  // namespace

}  // namespace kvl

// (x, y, object, n): the n-th nearest instance of the object (and its children)
// to the point, by the distance to each bounding box; n below 1 gives the
// nearest, n past the count the farthest, and no instance noone.
//
// The instances are taken as a priority queue keeps them: in the order the
// with-walk visits them, each removal taking the first smallest by the data
// structures' comparison and moving the last in its place, so that ties go as
// they went through ds_priority_delete_min. The list is kept between calls: a
// trail dot asks once a frame per top, and a queue made and destroyed each
// time cost more than the distances.
KVL_SCRIPT(kvl_Script_instance_nth_nearest) {
  const Value& px = args[0];
  const Value& py = args[1];
  const Value& object = args[2];
  const Value n = Smaller(Larger(Value(1), args[3]), instance_number(object));
  // The count is cut to a whole number once, as a repeat loop does.
  const Value count = floor(n);
  bool emptied = false;
  CInstance* chosen = nullptr;
  // Nothing in the walk runs a script, so each list is never in use twice.
  double x, y;
  if (detail::directs::Real(px, &x) && detail::directs::Real(py, &y) && g_pRValueCompare == &RValue_CompareCore) {
    // A point of plain numbers: every distance is the plain number the
    // distance_to_point of the walk gives, and two plain numbers under the
    // runtime's comparison compare by the number rule, so the list keeps the
    // numbers themselves.
    static std::vector<Nearness<double>>* numbers = new std::vector<Nearness<double>>();
    std::vector<Nearness<double>>& list = *numbers;
    list.clear();
    if (!ListAsWithBlock(object, x, y, list))
      with(object, [&] { list.push_back({Self(), Motion_DistanceToPoint(Self(), x, y)}); });
    chosen = TakeNearest(list, count, &emptied, NumberBefore());
  } else {
    static std::vector<Nearness<Value>>* values = new std::vector<Nearness<Value>>();
    std::vector<Nearness<Value>>& list = *values;
    list.clear();
    with(object, [&] { list.push_back({Self(), distance_to_point(px, py)}); });
    chosen = TakeNearest(list, count, &emptied, DistanceLess);
  }
  if (emptied) return 0;
  if (chosen == nullptr) return noone;
  return IdOf(chosen);
}

// (value): the value pushed out of (-1, 1) to 1 or -1; anything else unchanged.
KVL_SCRIPT(kvl_Script_never_zero) { return NeverZeroRule(args[0]); }

// (): 1 when the graphics adapter is the handheld's, else 0.
KVL_SCRIPT(kvl_Script_get_steamdeck) {
  Value map = os_get_info();
  Value info = json_parse(json_encode(map));
  // The system information is a map of our own: the round trip above copied it.
  if (ds_exists(map, kDsTypeMap)) ds_map_destroy(map);
  // A platform that names no adapter is no handheld (the description would be
  // read as text otherwise, and a missing one is an error there).
  if (!is_struct(info)) return 0;
  Value description = variable_struct_get(info, "video_adapter_description");
  if (!is_string(description)) return 0;
  return string_copy(description, 1, 19) == HandheldAdapter() ? 1 : 0;
}

// (object, x, y, radius, count): count instances of the object spread evenly over
// the disc, on the caller's layer; two random draws each, angle first.
KVL_SCRIPT(kvl_Script_spawn_circle_filled) {
  const Value& object = args[0];
  const Value& cx = args[1];
  const Value& cy = args[2];
  const Value& radius = args[3];
  const Value& count = args[4];
  for (Value i = 0; i < count; i += 1) {
    Value a = random(360);
    // The square root makes the spread even over the area, not the radius.
    Value r = radius * sqrt(random(1));
    instance_create_layer(cx + lengthdir_x(r, a), cy + lengthdir_y(r, a), var::layer, object);
  }
  return {};
}

// (value, increment): the nearest multiple of the increment, halves to even. An
// increment of 0 has no multiples to round to: the value comes back unchanged
// (dividing by it would give no number, which then spreads through the game's state).
KVL_SCRIPT(kvl_Script_round_to_increment) { return RoundToIncrement(args[0], args[1]); }

// (px, py, cx, cy, angle): the point turned about the centre by the angle in
// degrees; with y growing downwards a positive angle turns clockwise on screen.
KVL_SCRIPT(kvl_Script_rotate_point) {
  Value dx = args[0] - args[2];
  Value dy = args[1] - args[3];
  Value c = dcos(args[4]);
  Value s = dsin(args[4]);
  Value point = MakeStruct();
  point.Set(var::x, args[2] + dx * c - dy * s);
  point.Set(var::y, args[3] + dx * s + dy * c);
  return point;
}

// (mode): stores the window mode; 1 a borderless window over the whole display,
// 0 a bordered window of half its size in the middle; other values change nothing.
KVL_SCRIPT(kvl_Script_fullscreen) {
  global::Fullscreen = args[0];
  if (global::Fullscreen == 1) {
    window_set_size(display_get_width(), display_get_height());
    window_set_position(0, 0);
    window_set_showborder(false);
  }
  if (global::Fullscreen == 0) {
    window_set_size(display_get_width() / 2, display_get_height() / 2);
    window_set_position(display_get_width() / 4, display_get_height() / 4);
    window_set_showborder(true);
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_functions) {
  BindGlobalScript(kvlv_instance_nth_nearest, kvl_Script_instance_nth_nearest);
  BindGlobalScript(kvlv_never_zero, kvl_Script_never_zero);
  BindGlobalScript(kvlv_get_steamdeck, kvl_Script_get_steamdeck);
  BindGlobalScript(kvlv_spawn_circle_filled, kvl_Script_spawn_circle_filled);
  BindGlobalScript(kvlv_round_to_increment, kvl_Script_round_to_increment);
  BindGlobalScript(kvlv_rotate_point, kvl_Script_rotate_point);
  BindGlobalScript(kvlv_fullscreen, kvl_Script_fullscreen);
  return {};
}

