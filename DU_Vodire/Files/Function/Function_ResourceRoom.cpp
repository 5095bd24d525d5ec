// The room built-ins: existence and name, size, persistence, background colour,
// views with their ports and cameras, adding, copying and assigning rooms and
// their instance records; and room_get_info, which describes a room record as a
// tree of new structs and arrays. They act on the room templates of the room
// table, never on a live room.
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using resource::Args;
using resource::SetReal;

const uint32_t kRoomRef = Asset_RefCode(kAssetRoom);

// Kept apart from RoomArg because duplicating, assigning and describing a room need the index
// itself.
int32_t RoomIndex(Args& a, int i) { return resource::CheckedIndex(a.v(), i, kRoomRef, Room_Count(), nullptr); }
CRoom* RoomArg(Args& a, int i) { return Room_Find(RoomIndex(a, i)); }
// Gives null for a missing room, for a view number outside 0 to kRoomViewCount - 1 and for an
// empty view slot, so callers need a single test for all three.
RoomView* ViewOf(CRoom* room, int32_t view) {
  if (room == nullptr || view < 0 || view >= kRoomViewCount) return nullptr;
  return room->m_views[view];
}

void F_RoomExists(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, Room_Exists(resource::LenientIndex(a.v(), 0, kRoomRef)) ? 1 : 0);
}
void F_RoomGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetText(r, Room_GetName(resource::UncheckedIndex(a.v(), 0, kRoomRef)));
}
// The new room's index is returned as a plain number, not as a room reference; room_duplicate does
// the same.
void F_RoomAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, Room_Add()); }
void F_RoomDuplicate(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const int32_t index = RoomIndex(a, 0);
  // The source is looked up before copying, so a missing room leaves the -1 stored above as the
  // result.
  if (Room_Find(index) == nullptr) return;
  const int32_t copy = Room_Duplicate(index);
  SetReal(r, copy);
  // The copy shares the source's cameras: they are no longer room copies that
  // the end of a room destroys.
  CRoom* room = Room_Find(copy);
  // The null test is part of the loop condition, so the loop does not run when no room is found
  // for the copy.
  for (int32_t v = 0; room != nullptr && v < kRoomViewCount; ++v) {
    const RoomView* view = room->m_views[v];
    if (view == nullptr || view->m_cameraId == -1) continue;
    // The flag sits in the camera, which is reached through the shared id, so clearing it here
    // counts for the source room as well.
    if (CCamera* camera = g_CM.GetCamera(view->m_cameraId)) camera->roomViewCopy = false;
  }
}
void F_RoomAssign(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  (void)r;
  // The first argument is the room that is changed and the second is the one it is filled from.
  const int32_t to = RoomIndex(a, 0), from = RoomIndex(a, 1);
  if (!Room_AssignTemplate(to, from)) ZRError("Error assigning a room.");
}

// One body serves both sizes, and Field picks the member that is written. The value is converted
// even if the room is missing.
template <int Field>  // 0 width, 1 height
void F_RoomSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  CRoom* room = RoomArg(a, 0);
  const int32_t value = a.I(1);
  if (room != nullptr) (Field == 0 ? room->m_width : room->m_height) = value;
}
void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  CRoom* room = RoomArg(a, 0);
  const bool on = a.B(1);
  if (room != nullptr) room->m_persistent = on;
}
void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  CRoom* room = RoomArg(a, 0);
  const int32_t colour = a.I(1);
  const bool show = a.B(2);
  if (room == nullptr) return;
  // The number from the script is kept as the same 32 bits without a sign; room_get_info casts it
  // back when it reports the colour.
  room->m_colour = static_cast<uint32_t>(colour);
  room->m_showColour = show;
}
void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  CRoom* room = RoomArg(a, 0);
  const bool on = a.B(1);
  if (room != nullptr) room->m_enableViews = on;
}
void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 7);
  CRoom* room = RoomArg(a, 0);
  const int32_t v = a.I(1);
  const bool visible = a.B(2);
  const int32_t x = a.I(3), y = a.I(4), w = a.I(5), h = a.I(6);
  // Looked up after all seven arguments are read and before the first field is written, so a
  // missing view changes nothing and a found one gets all five values together.
  RoomView* view = ViewOf(room, v);
  if (view == nullptr) return;
  view->m_visible = visible;
  view->m_portX = x;
  view->m_portY = y;
  view->m_portWidth = w;
  view->m_portHeight = h;
}
void F_RoomGetViewport(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  CRoom* room = RoomArg(a, 0);
  const RoomView* view = ViewOf(room, a.I(1));
  // The order is the one room_set_viewport takes after the view number: visible, x, y, width,
  // height. A visible 640 by 480 port at the origin gives 1, 0, 0, 640, 480, and a missing room or
  // view gives five zeros.
  double values[5] = {0, 0, 0, 0, 0};
  if (view != nullptr) {
    values[0] = view->m_visible ? 1 : 0;
    values[1] = view->m_portX;
    values[2] = view->m_portY;
    values[3] = view->m_portWidth;
    values[4] = view->m_portHeight;
  }
  corelib::SetReals(r, values, 5);
}
void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  CRoom* room = RoomArg(a, 0);
  const int32_t v = a.I(1), camera = a.I(2);
  // The id is stored as given. The value -1 is the one F_RoomDuplicate treats as a view without a
  // camera.
  if (RoomView* view = ViewOf(room, v)) view->m_cameraId = camera;
}
void F_RoomGetCamera(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  // A missing room, a missing view and a view that stores -1 all give this same answer.
  SetReal(r, -1);
  CRoom* room = RoomArg(a, 0);
  if (const RoomView* view = ViewOf(room, a.I(1))) SetReal(r, view->m_cameraId);
}
void F_RoomInstanceAdd(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 4);
  // An instance reference with index -1 is the result when the room is missing; otherwise the id
  // of the new record replaces it.
  resource::SetRef(r, kRefInstanceCode, -1);
  CRoom* room = RoomArg(a, 0);
  const float x = a.F(1), y = a.F(2);
  const int32_t object = a.I(3);
  if (room != nullptr) resource::SetRef(r, kRefInstanceCode, room->AddInstanceRecord(x, y, object));
}
void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  if (CRoom* room = RoomArg(a, 0)) room->ClearInstanceRecords();
}

// ---------------------------------------------------------------- room_get_info

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// A new struct value and its object.
struct Struct {
  // Holds the one reference to the new struct. There is no destructor, so each user must pass the
  // value on, by returning it or through Take; otherwise the struct is never released.
  RValue value;
  // A shortcut to the object inside value, without a hold of its own; it is usable only while
  // value is alive.
  ZRObjectBase* o;
  Struct() {
    RValue_SetUndefined(&value);
    // The value is made undefined first so that Struct_New receives an initialised one, and o can
    // be read only after it has run.
    Struct_New(&value);
    o = value.pObj;
  }
  void Int(const char* n, int32_t v) { ZRObjectBase::AddInt(o, n, v, kMember); }
  void Real(const char* n, double v) { ZRObjectBase::AddReal(o, n, v, kMember); }
  void Bool(const char* n, bool v) { ZRObjectBase::AddBool(o, n, v, kMember); }
  // A null text becomes an empty one, so the member is present in either case.
  void Text(const char* n, const char* v) { ZRObjectBase::AddString(o, n, v != nullptr ? v : "", kMember); }
  // Packs the type code and the index into a single reference value; an index of -1 still gives a
  // member of that reference type.
  void Ref(const char* n, uint32_t code, int32_t index) {
    ZRObjectBase::AddRef(o, n, Resource_RefPayload(code, index), kMember);
  }
  // Adds the value as a member and gives up this function's hold on it.
  void Take(const char* n, RValue* v) {
    ZRObjectBase::AddValue(o, n, v, kMember);
    RValue_Free(v);
  }
};

// An array built element by element; each element's hold moves into the array.
struct List {
  std::vector<RValue> items;
  // The push copies the raw value without adding a hold, so the source is set to undefined at
  // once. Otherwise the list and the caller would both release the same hold.
  void Take(RValue* v) { items.push_back(*v); RValue_SetUndefined(v); }
  // Meant to be called once, at the end: it releases the list's own holds on the way. An empty
  // list gives an array of length 0.
  RValue Make() {
    RefCountedArray* array = Array_NewWithLength(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      // Assigning gives the array its own hold on the item, so the list's hold must be released
      // right after it.
      RValue_AssignValue(&array->items[i], &items[i]);
      RValue_Free(&items[i]);
    }
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetArray(&v, array);
    return v;
  }
};

// Anything that is not a function object gives -1, which is how a layer without a script shows up
// in the result.
int32_t FunctionIdOf(const RValue& v) {
  if (RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind == OBJECT_KIND_FUNCTION)
    return Method_GetFunctionIndex(v.pObj);
  return -1;
}

// Turns an index in the code table into the id scripts use: 4 becomes FUNCTION_SCRIPT_BASE + 4,
// while a negative index becomes -1.
int32_t CodeId(int32_t codeIndex) { return codeIndex >= 0 ? FUNCTION_SCRIPT_BASE + codeIndex : -1; }

RValue ViewInfo(const RoomView* view) {
  // Stands in for an empty view slot, so every view struct has the same members and the position
  // in the array remains the view number.
  static const RoomView kEmpty;
  const RoomView& w = view != nullptr ? *view : kEmpty;
  Struct s;
  s.Bool("visible", w.m_visible);
  s.Real("xview", w.m_viewX);
  s.Real("yview", w.m_viewY);
  s.Real("wview", w.m_viewWidth);
  s.Real("hview", w.m_viewHeight);
  s.Int("xport", w.m_portX);
  s.Int("yport", w.m_portY);
  s.Int("wport", w.m_portWidth);
  s.Int("hport", w.m_portHeight);
  s.Int("hborder", w.m_borderH);
  s.Int("vborder", w.m_borderV);
  s.Int("hspeed", w.m_speedH);
  s.Int("vspeed", w.m_speedV);
  // One field holds two kinds of target. A value of 100000 or more is reported as an instance, a
  // smaller one as an object: 100005 gives an instance reference, 12 an object reference.
  s.Ref("object", w.m_followObject >= 100000 ? kRefInstanceCode : Asset_RefCode(kAssetObject), w.m_followObject);
  s.Int("cameraID", w.m_cameraId);
  // The caller takes over the struct's hold with this copy of the value; the helpers below return
  // their results in the same way.
  return s.value;
}

RValue EffectInfo(const LayerEffectInfo& info) {
  Struct s;
  s.Text("name", info.type);
  s.Bool("singleLayerOnly", info.perLayer);
  List params;
  // Stops at once when there is no parameter table, so effectParams is then an empty array and not
  // a missing member.
  for (int32_t p = 0; p < info.paramCount && info.params != nullptr; ++p) {
    const LayerEffectParam& param = info.params[p];
    Struct ps;
    ps.Text("name", param.name);
    List values;
    for (int32_t k = 0; k < param.count && param.values != nullptr; ++k) {
      RValue v;
      // The values are stored behind an untyped pointer, and kind says what they are: 1 float, 2
      // 32-bit integer, 3 bool, 4 text pointer. A new kind needs its own cast here.
      switch (param.kind) {
        case 1: RValue_FromReal(&v, static_cast<const float*>(param.values)[k]); break;
        case 2:
          // Clears all 64 bits before the lower 32 are written, so no stray bits remain in the
          // upper half.
          v.v64 = 0;
          v.v32 = static_cast<const int32_t*>(param.values)[k];
          v.flags = 0;
          v.kind = VALUE_INT32;
          break;
        case 3: RValue_FromBool(&v, static_cast<const bool*>(param.values)[k] ? 1 : 0); break;
        case 4: {
          // The value must be initialised before the text is set, unlike in the number cases,
          // which fill it completely.
          RValue_SetUndefined(&v);
          const char* text = static_cast<char* const*>(param.values)[k];
          RValue_SetStringCopy(&v, text != nullptr ? text : "");
          break;
        }
        // An unknown kind gives 0 for each value, so the array still has as many entries as the
        // parameter has values.
        default: RValue_FromReal(&v, 0); break;
      }
      values.Take(&v);
    }
    RValue list = values.Make();
    // The structure is built from the inside out: the finished value array moves into its
    // parameter struct, and that struct then moves into the parameter list.
    ps.Take("values", &list);
    params.Take(&ps.value);
  }
  RValue list = params.Make();
  s.Take("effectParams", &list);
  return s.value;
}

RValue TileData(CLayerTilemapElement* t) {
  // Multiplied in 64 bits because two large sizes overflow 32: 70000 by 70000 is 4900000000. A
  // negative width or height counts as 0.
  const int64_t cells = static_cast<int64_t>(t->m_width > 0 ? t->m_width : 0) * (t->m_height > 0 ? t->m_height : 0);
  std::vector<uint32_t> words;
  const uint32_t* source = t->m_tiles;
  // Unpacked tiles are preferred. Only when there are none is the run-length data decoded into a
  // temporary buffer, and only for a cell count within the limit.
  if (source == nullptr && t->m_rle != nullptr && cells > 0 && cells <= kTilemapMaxCells) {
    // Filled with zeros first, so cells the decoder does not write read as 0.
    words.assign(static_cast<size_t>(cells), 0);
    Tilemap_DecodeRLE(t->m_rle, t->m_rleSize, words.data(), static_cast<uint32_t>(cells));
    // Points into words, which must stay alive and keep its size until the loop below has copied
    // the cells.
    source = words.data();
  }
  // A map above the limit gives an empty array. Within the limit the cast to 32 bits loses
  // nothing, provided kTilemapMaxCells itself fits.
  const int32_t n = cells <= kTilemapMaxCells ? static_cast<int32_t>(cells) : 0;
  RefCountedArray* array = Array_NewWithLength(n);
  for (int32_t i = 0; i < n; ++i) {
    RValue& v = array->items[i];
    // Widening from an unsigned word keeps the value positive: a cell with its top bit set reads
    // as 2147483648 or more. Without any tile source, each cell is 0.
    v.v64 = source != nullptr ? static_cast<int64_t>(source[i]) : 0;
    v.flags = 0;
    v.kind = VALUE_INT64;
  }
  RValue value;
  RValue_SetUndefined(&value);
  RValue_SetArray(&value, array);
  return value;
}

RValue ElementInfo(CLayerElement* e, bool tiles) {
  Struct s;
  // The name member is left out for an element without a name, so a script has to test for it. The
  // id and type members are present for every element.
  if (e->m_name != nullptr) s.Text("name", e->m_name);
  s.Int("id", e->m_id);
  s.Int("type", e->m_kind);
  const uint32_t kSprite = Asset_RefCode(kAssetSprite);
  // The kind alone decides which class the element is cast to, so m_kind must match the object's
  // real type. Each case then adds the members of that type.
  switch (e->m_kind) {
    case kLayerElementBackground: {
      static const BackgroundSettings kNone;
      const auto* b = static_cast<CLayerBackgroundElement*>(e);
      // A background without settings is described by the default values, so its struct has the
      // full set of members.
      const BackgroundSettings& g = b->m_settings != nullptr ? *b->m_settings : kNone;
      s.Bool("visible", g.visible);
      s.Ref("sprite_index", kSprite, g.spriteIndex);
      s.Bool("htiled", g.tileH);
      s.Bool("vtiled", g.tileV);
      s.Real("xscale", g.xscale);
      s.Real("yscale", g.yscale);
      s.Bool("stretch", g.stretch);
      // The unsigned colour is reported as a signed 32-bit number: 0xFFFFFFFF comes out as -1. The
      // other blend members below are cast in the same way.
      s.Int("blendColour", static_cast<int32_t>(g.blend));
      s.Real("blendAlpha", g.alpha);
      s.Real("image_index", g.imageIndex);
      s.Real("image_speed", g.imageSpeed);
      s.Int("speed_type", g.speedType);
      break;
    }
    case kLayerElementInstance:
      // Gives only a reference to the instance. Its position, scale and code are in the room's
      // instance list, which has its own switch.
      s.Ref("inst_id", kRefInstanceCode, static_cast<CLayerInstanceElement*>(e)->m_instanceId);
      break;
    case kLayerElementSprite: {
      const auto* p = static_cast<CLayerSpriteElement*>(e);
      s.Ref("sprite_index", kSprite, p->m_spriteIndex);
      s.Real("image_index", p->m_imageIndex);
      s.Real("image_speed", p->m_imageSpeed);
      s.Int("speed_type", p->m_speedType);
      s.Real("image_xscale", p->m_xscale);
      s.Real("image_yscale", p->m_yscale);
      s.Real("image_angle", p->m_angle);
      s.Int("image_blend", static_cast<int32_t>(p->m_blend));
      s.Real("image_alpha", p->m_alpha);
      s.Real("x", p->m_x);
      s.Real("y", p->m_y);
      break;
    }
    case kLayerElementTilemap: {
      auto* t = static_cast<CLayerTilemapElement*>(e);
      s.Real("x", t->m_x);
      s.Real("y", t->m_y);
      s.Int("width", t->m_width);
      s.Int("height", t->m_height);
      s.Int("data_mask", static_cast<int32_t>(t->m_mask));
      s.Ref("tileset_index", Asset_RefCode(kAssetTileSet), t->m_tileset);
      // The array has one entry per cell, 5000 for a map of 100 by 50, so it is built only on
      // request. Without it the member is absent, while width and height are still given.
      if (tiles) {
        RValue data = TileData(t);
        s.Take("tiles", &data);
      }
      break;
    }
    case kLayerElementParticle: {
      const auto* p = static_cast<CLayerParticleElement*>(e);
      s.Real("x", p->m_x);
      s.Real("y", p->m_y);
      s.Ref("ps", kRefParticleInstanceCode, p->m_systemId);
      s.Real("xscale", p->m_xscale);
      s.Real("yscale", p->m_yscale);
      s.Real("angle", p->m_angle);
      s.Int("blend", static_cast<int32_t>(p->m_blend));
      s.Real("alpha", p->m_alpha);
      break;
    }
    case kLayerElementTile: {
      const auto* t = static_cast<CLayerTileElement*>(e);
      s.Bool("visible", t->m_visible);
      s.Ref("sprite_index", kSprite, t->m_index);
      s.Real("x", t->m_x);
      s.Real("y", t->m_y);
      s.Int("width", t->m_width);
      s.Int("height", t->m_height);
      s.Real("image_xscale", t->m_xscale);
      s.Real("image_yscale", t->m_yscale);
      s.Real("image_angle", t->m_angle);
      s.Int("image_blend", static_cast<int32_t>(t->m_blend));
      s.Int("image_alpha", static_cast<int32_t>(t->m_alpha));
      s.Int("xo", t->m_sourceLeft);
      s.Int("yo", t->m_sourceTop);
      break;
    }
    case kLayerElementSequence: {
      const auto* q = static_cast<CLayerSequenceElement*>(e);
      s.Ref("seq_id", Asset_RefCode(kAssetSequence), q->m_sequenceIndex);
      s.Real("image_speed", q->m_speedScale);
      s.Int("speedType", q->m_speedType);
      s.Real("image_xscale", q->m_xscale);
      s.Real("image_yscale", q->m_yscale);
      s.Real("image_angle", q->m_angle);
      s.Int("image_blend", static_cast<int32_t>(q->m_blend));
      s.Real("image_alpha", q->m_alpha);
      s.Real("x", q->m_x);
      s.Real("y", q->m_y);
      s.Int("head_position", static_cast<int32_t>(q->m_headPosition));
      break;
    }
    case kLayerElementText: {
      const auto* t = static_cast<CLayerTextElement*>(e);
      s.Real("x", t->m_x);
      s.Real("y", t->m_y);
      s.Ref("font_index", Asset_RefCode(kAssetFont), t->m_fontIndex);
      s.Real("xscale", t->m_xscale);
      s.Real("yscale", t->m_yscale);
      s.Real("angle", t->m_angle);
      s.Int("blend", static_cast<int32_t>(t->m_blend));
      s.Real("alpha", t->m_alpha);
      s.Real("xorigin", t->m_xorigin);
      s.Real("yorigin", t->m_yorigin);
      s.Text("text", t->m_text);
      s.Int("h_align", t->m_alignH);
      s.Int("v_align", t->m_alignV);
      s.Real("char_spacing", t->m_charSpacing);
      s.Real("line_spacing", t->m_lineSpacing);
      s.Real("frame_width", t->m_frameWidth);
      s.Real("frame_height", t->m_frameHeight);
      s.Bool("wrap", t->m_wrap);
      break;
    }
    // An element of another kind keeps just the common members set before the switch.
    default: break;
  }
  return s.value;
}

RValue LayerInfo(const CLayer* layer, bool elements, bool tiles) {
  Struct s;
  s.Int("id", layer->m_id);
  s.Text("name", layer->m_name);
  s.Int("depth", layer->m_depth);
  s.Real("xoffset", layer->m_xoffset);
  s.Real("yoffset", layer->m_yoffset);
  s.Real("hspeed", layer->m_hspeed);
  s.Real("vspeed", layer->m_vspeed);
  s.Bool("visible", layer->m_visible);
  // These three members carry function ids, not the functions themselves, and are -1 where the
  // layer has none.
  s.Int("beginScript", FunctionIdOf(layer->m_beginScript));
  s.Int("endScript", FunctionIdOf(layer->m_endScript));
  s.Int("effect", FunctionIdOf(layer->m_effect));
  s.Bool("effectEnabled", layer->m_effectEnabled);
  s.Bool("effectToBeEnabled", layer->m_effectEnabledRequested);
  s.Ref("shaderID", Asset_RefCode(kAssetShader), layer->m_shader);
  // The member exists only for a layer that has effect data; effectEnabled above is given in
  // either case.
  if (layer->m_effectInfo != nullptr) {
    RValue info = EffectInfo(*layer->m_effectInfo);
    s.Take("effectInfo", &info);
  }
  // When elements are not wanted the member is absent. When they are wanted and the layer has
  // none, it is an empty array.
  if (elements) {
    List list;
    // Follows the layer's linked list, so the array has the elements in the order of that list.
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      RValue v = ElementInfo(e, tiles);
      list.Take(&v);
    }
    RValue v = list.Make();
    s.Take("elements", &v);
  }
  return s.value;
}

RValue InstanceInfo(const RoomInstanceRecord& rec) {
  Struct s;
  s.Int("x", rec.x);
  s.Int("y", rec.y);
  // This member holds the object's name as a text, not its index, although view and element
  // structs refer to assets by reference.
  s.Text("object_index", Object_GetName(rec.objectIndex));
  // Both code members go through CodeId, so they are ids a script can call, or -1 where the record
  // has no code.
  s.Int("creation_code", CodeId(rec.creationCode));
  s.Int("pre_creation_code", CodeId(rec.preCreationCode));
  s.Real("xscale", rec.xscale);
  s.Real("yscale", rec.yscale);
  s.Real("image_speed", rec.imageSpeed);
  s.Int("image_index", rec.imageIndex);
  s.Int("colour", static_cast<int32_t>(rec.colour));
  s.Real("angle", rec.angle);
  s.Ref("id", kRefInstanceCode, rec.id);
  return s.value;
}

// Builds the whole tree from the room record. Each helper returns a finished struct, a list
// collects them, and the list then becomes a member of the struct above it.
void F_RoomGetInfo(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 6);
  const int32_t index = RoomIndex(a, 0);
  // An omitted switch counts as on, and the argc test comes first so that a missing argument is
  // not read. With three arguments, views and instances follow the caller while layers, elements
  // and tiles are included.
  const bool views = argc < 2 || a.B(1), instances = argc < 3 || a.B(2), layers = argc < 4 || a.B(3);
  // These two act only inside the layer list: elements need layers, and tiles need elements.
  const bool elements = argc < 5 || a.B(4), tiles = argc < 6 || a.B(5);
  CRoom* room = Room_Find(index);
  // The result is left as it was when the room is not found.
  if (room == nullptr) return;
  Struct s;
  s.Int("width", room->m_width);
  s.Int("height", room->m_height);
  s.Bool("persistent", room->m_persistent);
  s.Int("colour", static_cast<int32_t>(room->m_colour));
  // Code already attached to the room is used first, then the index in the room's record, and -1
  // is given when neither exists. The first two are both given as script ids.
  s.Int("creationCode", room->m_creationCode != nullptr ? FUNCTION_SCRIPT_BASE + room->m_creationCode->m_index
                        : room->m_record != nullptr ? CodeId(room->m_record->creationCode)
                                                    : -1);
  s.Bool("physicsWorld", room->m_physicsWorld);
  s.Int("physicsGravityX", room->m_physicsGravityX);
  s.Int("physicsGravityY", room->m_physicsGravityY);
  s.Real("physicsPixToMeters", room->m_physicsPixToMeters);
  s.Bool("enableViews", room->m_enableViews);
  s.Bool("clearDisplayBuffer", room->m_clearDisplayBuffer);
  s.Bool("clearViewportBackground", room->m_clearViewportBackground);
  if (views) {
    List list;
    // Goes through every slot, including empty ones, so views[2] in the result is view 2 of the
    // room.
    for (int32_t v = 0; v < kRoomViewCount; ++v) {
      RValue info = ViewInfo(room->m_views[v]);
      list.Take(&info);
    }
    RValue v = list.Make();
    s.Take("views", &v);
  }
  if (layers) {
    List list;
    for (const CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
      RValue info = LayerInfo(layer, elements, tiles);
      list.Take(&info);
    }
    RValue v = list.Make();
    s.Take("layers", &v);
  }
  if (instances) {
    List list;
    const RoomInstanceTable* table = room->m_instanceTable;
    // A missing table or a missing record block ends the loop before it starts, and the instances
    // member is then an empty array.
    for (int32_t i = 0; table != nullptr && table->records != nullptr && i < table->count; ++i) {
      RValue info = InstanceInfo(table->records[i]);
      list.Take(&info);
    }
    RValue v = list.Make();
    s.Take("instances", &v);
  }
  // Done last, when the tree is complete. The old result is released first, and the next line
  // moves the struct's hold into r without adding another.
  RValue_Free(&r);
  r = s.value;
}

}  // namespace

void Resource_RegisterRooms() {
  Function_Add("room_exists", F_RoomExists, 1, false);
  Function_Add("room_get_name", F_RoomGetName, 1, false);
  Function_Add("room_get_info", F_RoomGetInfo, 1, false);
  // The number selects the member in F_RoomSetSize: 0 is the width and 1 the height.
  Function_Add("room_set_width", F_RoomSetSize<0>, 2, false);
  Function_Add("room_set_height", F_RoomSetSize<1>, 2, false);
  Function_Add("room_set_persistent", F_RoomSetPersistent, 2, false);
  Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3, false);
  // Both spellings lead to the same handler, so a change there applies to both names.
  Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3, false);
  Function_Add("room_set_viewport", F_RoomSetViewport, 7, false);
  Function_Add("room_get_viewport", F_RoomGetViewport, 2, false);
  Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2, false);
  Function_Add("room_add", F_RoomAdd, 0, false);
  Function_Add("room_duplicate", F_RoomDuplicate, 1, false);
  Function_Add("room_assign", F_RoomAssign, 2, false);
  Function_Add("room_instance_add", F_RoomInstanceAdd, 4, false);
  Function_Add("room_instance_clear", F_RoomInstanceClear, 1, false);
  Function_Add("room_get_camera", F_RoomGetCamera, 2, false);
  Function_Add("room_set_camera", F_RoomSetCamera, 3, false);
}
