// The general layer built-ins (create, find, move, show, scroll, script and
// destroy layers, list and move their elements, put instances on layers) with
// the helpers every layer-family built-in shares, and the registration of the
// whole family in its order.
#include "DU_Vodire/Files/Function/Function_Layer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_LayerTilemapCollision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Runs the layer built-ins on the room that Layer_TargetRoom gives. A handler usually stores its
// failure answer first, checks the argument count, resolves its layer or element, and then reads
// or relinks the room's linked lists, so an early return leaves the failure answer standing. Many
// that change something leave that same -1 behind on success too, as they have no answer to give.
// The two values here hold the forced draw depth, which other code reads through the accessors
// near the end. Below those, the register functions tie the script names to the handlers, group by
// group.
bool g_forceDepth = false;
// Holds a whole number from -16000 to 16000, since its one writer clamps an integer first. It is
// kept even while g_forceDepth is false.
float g_forcedDepth = 0.0f;

using Args = RValue*;

// Replaces the result with a new array of the items. The old value is freed first because a
// handler may already have stored an array there, as layer_get_id_at_depth does with its preset.
// Callers here pass plain numbers and references, so the items are simply assigned.
void SetArray(RValue& result, const std::vector<RValue>& items) {
  RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) a->items[i] = items[i];
  RValue_Free(&result);
  RValue_SetArray(&result, a);
}
// Packs the type into the high 32 bits and the index into the low 32. The index goes through
// uint32_t so that a negative one does not sign-extend over the type: type 0x08000006 with index
// -1 gives 0x08000006FFFFFFFF, and with index 5 gives 0x0800000600000005.
RValue Ref(uint32_t type, int32_t index) {
  RValue v;
  v.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}
RValue Number(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  v.flags = 0;
  return v;
}

// The layer of argument 0, or null after the console line (when one is given).
CLayer* FindLayer(RValue* args, const char* missing) {
  CLayer* layer = LayerFn_LayerArg(Layer_TargetRoom(), args, 0);
  if (layer == nullptr && missing != nullptr) g_MainConsole->Output("%s", missing);
  return layer;
}

// Limits a depth to -16000..16000, so 20000 becomes 16000 and -20000 becomes -16000. The forced
// draw depth goes through it; layer_create and layer_depth pass their depth on without it.
int32_t ClampDepth(int32_t depth) { return depth < -16000 ? -16000 : (depth > 16000 ? 16000 : depth); }

// --- finding and creating ----------------------------------------------------------------

void F_layer_get_id(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  // The failure answer is a layer reference with index -1, not a plain number, so the result has
  // the same kind whether or not the name is found.
  LayerFn_SetRef(result, kRefTypeLayer, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_id() - takes a single argument")) return;
  // The argument is read as a name here, without the id branch that LayerFn_LayerArg offers the
  // other handlers.
  CLayer* layer = Layer_FindByName(Layer_TargetRoom(), ZRGetString(args, 0));
  if (layer != nullptr) LayerFn_SetRef(result, kRefTypeLayer, layer->m_id);
}

// Answers an array even on failure: the preset is one element, -1. Several layers may share a
// depth, so each match is added in list order, and layers marked auto-created are passed over.
void F_layer_get_id_at_depth(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  SetArray(result, {Number(-1)});
  if (!LayerFn_Count(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
  const int32_t depth = ZRGetInt32(args, 0);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  std::vector<RValue> found;
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next)
    if (l->m_depth == depth && !l->m_autoCreated) found.push_back(Ref(kRefTypeLayer, l->m_id));
  // With no match the preset [-1] stays, so a script gets one element back rather than an empty
  // array. layer_get_all differs: it gives an empty array when it finds nothing.
  if (!found.empty()) SetArray(result, found);
}

void F_layer_get_depth(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_depth() - wrong number of arguments")) return;
  if (CLayer* l = FindLayer(args, "layer_get_depth() - layer not found in current room\n")) LayerFn_SetReal(result, l->m_depth);
}

// The name is optional, so the count is tested by hand as a minimum; LayerFn_Count would demand an
// exact number.
void F_layer_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetRef(result, kRefTypeLayer, -1);
  if (argc < 1) {
    ZRError("layer_create() - must have at least 1 argument");
    return;
  }
  const int32_t depth = ZRGetInt32(args, 0);
  const char* name = argc >= 2 ? ZRGetString(args, 1) : nullptr;
  CRoom* room = Layer_TargetRoom();
  // Without a room there is nothing to hold the layer: none is made.
  if (room == nullptr) return;
  CLayer* layer = Layer_Create(room, depth, name);
  if (layer == nullptr) return;
  // An unnamed layer is named after its id, which exists only once the layer is made: id 26 gives
  // "_layer_1a". The buffer fits the longest case exactly, with 7 characters of prefix, 8 hex
  // digits and the terminator making 16.
  if (name == nullptr) {
    char text[16];
    std::snprintf(text, sizeof text, "%s_%x", "_layer", static_cast<unsigned>(layer->m_id));
    // The layer gets its own copy, because text goes away at the end of this block.
    layer->m_name = ZRStrDup(text);
  } else {
    // A name given by the script also decides the space of the layer. A layer with a generated
    // name skips this and keeps the space Layer_Create gave it.
    layer->m_space = Layer_SpaceFromName(name);
  }
  LayerFn_SetRef(result, kRefTypeLayer, layer->m_id);
}

void F_layer_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_destroy() - wrong number of arguments")) return;
  // The layer is looked up first so that a missing one gets its console line, then deleted by id.
  // The pointer must not be used after the delete.
  if (CLayer* l = FindLayer(args, "layer_destroy() - layer not found in current room\n"))
    Layer_DeleteWithInstances(Layer_TargetRoom(), l->m_id);
}

void F_layer_destroy_instances(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CLayer* l = FindLayer(args, "layer_destroy_instances() - can't find specified layer\n");
  if (l == nullptr) return;
  // The ids are gathered before anything is deleted, since deleting an element during the walk
  // would take away the m_next the loop needs. Elements of other kinds stay on the layer.
  std::vector<int32_t> ids;
  for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next)
    if (e->m_kind == kLayerElementInstance) ids.push_back(e->m_id);
  for (int32_t id : ids) Layer_DeleteElementAndInstance(Layer_TargetRoom(), id, false);
}

// Moves an instance to a layer in one of two ways. In the running room the live instance itself is
// moved; in another room an element holding the instance's id is put on the layer. A missing layer
// raises an error here, where most handlers of this file print a console line or stay quiet.
void F_layer_add_instance(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
  CRoom* room = Layer_TargetRoom();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    ZRError("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = ZRGetInt32(args, 1);
  if (room == g_RunRoom) {
    CInstance* inst = Instance_Find(id);
    if (inst == nullptr) {
      ZRError("layer_add_instance() - could not find specified instance");
      return;
    }
    // Taken off its old layer before it is added to the new one, so that it is not listed on two
    // layers at once.
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceToLayer(room, layer, inst);
    return;
  }
  // Another room: only the id is kept, and the instance is bound when that room runs.
  if (void** found = room->m_instanceMap.Find(id)) {
    // m_instanceMap leads from an instance id to the element that stands for it. An earlier
    // element is taken off its layer first, so the id does not end up with two.
    auto* old = static_cast<CLayerElement*>(*found);
    if (old->m_layer != nullptr) {
      CLayer* oldLayer = old->m_layer;
      // The old layer must still be the one this room holds under that id. If the lookup gives
      // another layer or none, the removal is skipped with a console line, and the new element is
      // still made below.
      if (Layer_FindById(room, oldLayer->m_id) != oldLayer) {
        g_MainConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", id, oldLayer->m_id);
      } else {
        Layer_RemoveElement(room, oldLayer, old);
        // The count is read after the removal, so an auto-created layer that has just lost its
        // last element goes with it. Other layers stay even when empty.
        if (oldLayer->m_autoCreated && oldLayer->m_elementCount == 0) Layer_DeleteWithInstances(room, oldLayer->m_id);
      }
    }
  }
  // The ids are filled in before the element is linked, so Layer_LinkElement gets it complete. No
  // instance is bound here, which is why loops over instance elements in this file test m_instance
  // for null.
  auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(kLayerElementInstance));
  e->m_id = Layer_NextElementId();
  e->m_instanceId = id;
  Layer_LinkElement(room, layer, e, false);
}

// Takes either an object index or an instance id as its second argument and picks the test by the
// size of the number.
void F_layer_has_instance(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  // Freed here, once, to drop what the result held before. The last line can then write over it
  // without a free, because a bool owns nothing.
  RValue_Free(&result);
  RValue_FromBool(&result, 0);
  if (!LayerFn_Count(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
  CLayer* layer = FindLayer(args, "layer_has_instance() - could not find specified layer in current room\n");
  if (layer == nullptr) return;
  const int32_t value = ZRGetInt32(args, 1);
  bool has = false;
  // Values below 100000 are object indexes and the rest are instance ids: 99999 is compared with
  // objects, 100000 is looked up as an instance. An object matches its own instances and those of
  // its descendants, and the walk stops at the first match.
  if (value < 100000) {
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr && !has; e = e->m_next) {
      if (e->m_kind != kLayerElementInstance) continue;
      const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      // An element may have no bound instance, and an instance may have no object; neither can
      // match, and both would be a null read below.
      if (inst == nullptr || inst->m_object == nullptr) continue;
      has = inst->m_objectIndex == value || inst->m_object->IsDescendantOf(value);
    }
  } else {
    CInstance* inst = Instance_Find(value);
    if (inst == nullptr) {
      g_MainConsole->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // Membership is read from the instance instead of searching the list. m_layer counts only
    // while the on-layer flag is set, so both are tested.
    has = inst->HasFlag(LAYER_INSTANCE_FLAG_ON_LAYER) && inst->m_layer == layer->m_id;
  }
  RValue_FromBool(&result, has ? 1 : 0);
}

// --- simple properties ---------------------------------------------------------------------

enum class Prop { Visible, X, Y, HSpeed, VSpeed, Shader };

// The shared body of the property setters. The value in argument 1 is read only once the layer is
// found, so a bad layer is dealt with before a bad value. The result stays -1 in all cases.
void SetProp(RValue& result, int argc, RValue* args, Prop p, const char* countMessage, const char* missing) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, countMessage)) return;
  CLayer* l = FindLayer(args, missing);
  if (l == nullptr) return;
  switch (p) {
    case Prop::Visible: l->m_visible = ZRGetBool(args, 1); break;
    case Prop::X: l->m_xoffset = ZRGetFloat(args, 1); break;
    case Prop::Y: l->m_yoffset = ZRGetFloat(args, 1); break;
    case Prop::HSpeed: l->m_hspeed = ZRGetFloat(args, 1); break;
    case Prop::VSpeed: l->m_vspeed = ZRGetFloat(args, 1); break;
    case Prop::Shader: l->m_shader = ZRGetInt32(args, 1); break;
  }
}
// The shared body of the property getters. The preset is what a script gets for a wrong count or a
// missing layer: 0 for most properties and -1 for the shader.
void GetProp(RValue& result, int argc, RValue* args, Prop p, double preset, const char* countMessage,
             const char* missing) {
  LayerFn_SetReal(result, preset);
  if (!LayerFn_Count(argc, 1, countMessage)) return;
  CLayer* l = FindLayer(args, missing);
  if (l == nullptr) return;
  switch (p) {
    case Prop::Visible: LayerFn_SetReal(result, l->m_visible ? 1 : 0); break;
    case Prop::X: LayerFn_SetReal(result, l->m_xoffset); break;
    case Prop::Y: LayerFn_SetReal(result, l->m_yoffset); break;
    case Prop::HSpeed: LayerFn_SetReal(result, l->m_hspeed); break;
    case Prop::VSpeed: LayerFn_SetReal(result, l->m_vspeed); break;
    case Prop::Shader: LayerFn_SetReal(result, l->m_shader); break;
  }
}

// Stamps out a setter from a script name and a Prop entry. LAYER_SET(layer_x, X, nullptr) defines
// F_layer_x, which calls SetProp with Prop::X and the text "layer_x() - wrong number of
// arguments". The adjacent string literals join into one message.
#define LAYER_SET(fn, prop, missing) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    SetProp(r, argc, a, Prop::prop, #fn "() - wrong number of arguments", missing); \
  }
// As LAYER_SET, with the failure answer as an extra parameter.
#define LAYER_GET(fn, prop, preset, missing) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    GetProp(r, argc, a, Prop::prop, preset, #fn "() - wrong number of arguments", missing); \
  }
// The visible pair passes a console line for a missing layer. The rest pass nullptr, so they do
// nothing and print nothing when the layer is not there.
LAYER_SET(layer_set_visible, Visible, "layer_set_visible() - could not find specified layer in current room\n")
LAYER_GET(layer_get_visible, Visible, 0, "layer_get_visible() - could not find specified layer in current room\n")
LAYER_SET(layer_x, X, nullptr)
LAYER_SET(layer_y, Y, nullptr)
LAYER_GET(layer_get_x, X, 0, nullptr)
LAYER_GET(layer_get_y, Y, 0, nullptr)
LAYER_SET(layer_hspeed, HSpeed, nullptr)
LAYER_SET(layer_vspeed, VSpeed, nullptr)
LAYER_GET(layer_get_hspeed, HSpeed, 0, nullptr)
LAYER_GET(layer_get_vspeed, VSpeed, 0, nullptr)
LAYER_SET(layer_shader, Shader, nullptr)
LAYER_GET(layer_get_shader, Shader, -1, nullptr)
#undef LAYER_SET
#undef LAYER_GET

void F_layer_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 1, "layer_exists() - wrong number of arguments")) return;
  // No console line is passed, since a missing layer is an ordinary answer to this question.
  if (FindLayer(args, nullptr) != nullptr) LayerFn_SetReal(result, 1);
}

void F_layer_script_begin(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_script_begin() - wrong number of arguments")) return;
  CLayer* l = FindLayer(args, nullptr);
  if (l == nullptr) return;
  // The whole argument is handed over rather than a number read from it, and
  // layer_get_script_begin gives that stored value back.
  Layer_SetBeginScript(l, &args[1]);
  // Called for its effect, as the return value is dropped, and only when the value just set counts
  // as a script. Setting a value that clears the script does not ask for the instance.
  if (Layer_HasBeginScript(l)) Layer_GetScriptInstance();
}
void F_layer_script_end(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_script_end() - wrong number of arguments")) return;
  CLayer* l = FindLayer(args, nullptr);
  if (l == nullptr) return;
  Layer_SetEndScript(l, &args[1]);
  // The same rule as for the begin script, tested on the end script.
  if (Layer_HasEndScript(l)) Layer_GetScriptInstance();
}
void F_layer_get_script_begin(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_script_begin() - wrong number of arguments")) return;
  if (CLayer* l = FindLayer(args, nullptr)) {
    RValue_Free(&result);
    // Uses the counted copy and not plain assignment, so the layer and the script can each hold
    // the value and release it separately. The preset is freed first.
    RValue_CopyCounted(&result, &l->m_beginScript);
  }
}
void F_layer_get_script_end(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_script_end() - wrong number of arguments")) return;
  if (CLayer* l = FindLayer(args, nullptr)) {
    RValue_Free(&result);
    RValue_CopyCounted(&result, &l->m_endScript);
  }
}

// --- target room and forced depth ------------------------------------------------------------

void F_layer_set_target_room(RValue&, CInstance*, CInstance*, int argc, Args args) {
  // Without an argument the target stays as it was, and no error is raised.
  if (argc >= 1) Layer_SetTargetRoom(ZRGetInt32(args, 0));
}
void F_layer_get_target_room(RValue& result, CInstance*, CInstance*, int, Args) {
  // Gives the raw target index. A negative one means that no target is chosen, which is how
  // LayerFn_Room reads it.
  LayerFn_SetReal(result, g_LayerTargetRoom);
}
void F_layer_reset_target_room(RValue&, CInstance*, CInstance*, int, Args) { Layer_SetTargetRoom(-1); }

// Stores both values together. The depth is clamped and kept even when the first argument is
// false, so (false, 20000) turns forcing off and leaves 16000 stored. A wrong count changes
// neither.
void F_layer_force_draw_depth(RValue&, CInstance*, CInstance*, int argc, Args args) {
  if (!LayerFn_Count(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  g_forceDepth = ZRGetBool(args, 0);
  g_forcedDepth = static_cast<float>(ClampDepth(ZRGetInt32(args, 1)));
}
void F_layer_is_draw_depth_forced(RValue& result, CInstance*, CInstance*, int, Args) {
  LayerFn_SetReal(result, g_forceDepth ? 1 : 0);
}
void F_layer_get_forced_depth(RValue& result, CInstance*, CInstance*, int, Args) {
  // Answers the stored depth whether or not forcing is on, and 0 until one has been set.
  // layer_is_draw_depth_forced tells whether it applies.
  LayerFn_SetReal(result, g_forcedDepth);
}

// --- lists, names, depth and element moves ----------------------------------------------------

void F_layer_get_all(RValue& result, CInstance*, CInstance*, int argc, Args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  std::vector<RValue> found;
  for (CLayer* l = room->m_layersFirst; l != nullptr; l = l->m_next)
    if (!l->m_autoCreated) found.push_back(Ref(kRefTypeLayer, l->m_id));
  // A room without listed layers gives an empty array; -1 is left for a wrong count or no room.
  SetArray(result, found);
}

// Lists the ids of the elements on one layer, in list order and as plain numbers, not references.
void F_layer_get_all_elements(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CLayer* l = FindLayer(args, "layer_get_all_elements() - can't find specified layer\n");
  if (l == nullptr) return;
  std::vector<RValue> ids;
  // Just a size hint: the instances skipped below make the answer shorter than m_elementCount.
  ids.reserve(static_cast<size_t>(l->m_elementCount));
  for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_kind == kLayerElementInstance) {
      const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      // An instance on its way out can still have its element on the list, and a script should not
      // be handed it. An element with no bound instance is listed.
      if (inst != nullptr && inst->HasFlag(INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY)) continue;
    } else if (e->m_kind == kLayerElementTilemap) {
      // Called for its effect on the tilemap, since the return value is unused. The id is listed
      // either way.
      Tilemap_Cells(static_cast<CLayerTilemapElement*>(e));
    }
    ids.push_back(Number(e->m_id));
  }
  SetArray(result, ids);
}

void F_layer_get_name(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  // Tested ahead of the lookup, so having no room gives -1 without the console line about a
  // missing layer.
  if (Layer_TargetRoom() == nullptr) return;
  CLayer* l = FindLayer(args, "layer_get_name() - can't find specified layer\n");
  if (l == nullptr) return;
  RValue_Free(&result);
  // A layer without a name answers an empty string, which keeps it apart from the -1 of a missing
  // layer.
  RValue_SetStringCopy(&result, l->m_name != nullptr ? l->m_name : "");
}

void F_layer_depth(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_depth() - wrong number of parameters")) return;
  CLayer* l = FindLayer(args, "layer_depth() - can't find specified layer\n");
  if (l == nullptr) return;
  const int32_t depth = ZRGetInt32(args, 1);
  // An unchanged depth ends here, so the layer is not moved among others of the same depth and its
  // instances keep their own m_depth.
  if (depth == l->m_depth) return;
  Layer_ChangeDepth(Layer_TargetRoom(), l, depth, false);
  // Bound instances carry their own depth, so each is brought in line with the layer after the
  // move. Elements without an instance have nothing to update.
  for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_kind != kLayerElementInstance) continue;
    if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance) inst->m_depth = static_cast<float>(depth);
  }
}

void F_layer_get_element_layer(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) {
    g_MainConsole->Output("layer_get_element_layer() - room is invalid\n");
    return;
  }
  CLayer* layer = nullptr;
  // The lookup fills in the layer as well as the element, and the two are tested separately below
  // so that each failure gets its own console line.
  CLayerElement* e = Layer_FindElement(room, ZRGetInt32(args, 0), &layer);
  if (e == nullptr) {
    g_MainConsole->Output("layer_get_element_layer() - can't find specified element\n");
  } else if (layer == nullptr) {
    g_MainConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
  } else {
    // The id is a plain number here, while layer_get_id answers a reference.
    LayerFn_SetReal(result, layer->m_id);
  }
}

void F_layer_get_element_type(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) {
    g_MainConsole->Output("layer_get_element_type() - room is invalid\n");
    return;
  }
  CLayerElement* e = Layer_FindElement(room, ZRGetInt32(args, 0), nullptr);
  if (e == nullptr) {
    g_MainConsole->Output("layer_get_element_type() - can't find specified element\n");
    return;
  }
  LayerFn_SetReal(result, e->m_kind);
}

// Moves an element of any kind to another layer of the same room. For an instance element the
// bound instance has to follow, so its layer id, flags and order are updated around the relinking.
void F_layer_element_move(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_element_move() - takes two parameters")) return;
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) {
    g_MainConsole->Output("layer_element_move() - room is invalid\n");
    return;
  }
  CLayer* from = nullptr;
  CLayerElement* e = Layer_FindElement(room, ZRGetInt32(args, 0), &from);
  if (e == nullptr) {
    g_MainConsole->Output("layer_element_move() - can't find specified element\n");
    return;
  }
  // The target is resolved before anything is unlinked, so a failed lookup leaves the element
  // where it was.
  CLayer* to = LayerFn_LayerArg(room, args, 1);
  if (to == nullptr) {
    g_MainConsole->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  // Moving to the same layer does nothing, which keeps the element's place in the list.
  if (from == to) return;
  // The element is detached, not deleted: it is used again below and linked to the new layer with
  // its id intact.
  if (from != nullptr) Layer_DetachElement(room, from, e);
  CInstance* inst = e->m_kind == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(e)->m_instance : nullptr;
  if (inst != nullptr) {
    // The instance repeats the layer's id and space in its own fields. A world layer clears both
    // space flags, a GUI layer sets both, and a layer of another space sets only the not-world
    // flag.
    inst->m_layer = to->m_id;
    inst->SetFlag(LAYER_INSTANCE_FLAG_ON_LAYER, true);
    inst->SetFlag(LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE, to->m_space != kLayerSpaceWorld);
    inst->SetFlag(LAYER_INSTANCE_FLAG_GUI_SPACE, to->m_space == kLayerSpaceGUI);
  }
  Layer_LinkElement(room, to, e, false);
  // Comes last, when the element is linked and the instance already names its new layer.
  if (inst != nullptr) Layer_ReorderInstance(room, inst);
}

// --- instances of a layer ---------------------------------------------------------------------

void F_instance_activate_layer(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 1, "instance_activate_layer() - wrong number of arguments")) return;
  CLayer* l = FindLayer(args, nullptr);
  if (l == nullptr) return;
  // Walks from the tail and stops at the first active instance. This relies on deactivated
  // instances standing after the active ones in the list; an active one behind them would end the
  // walk early.
  for (CLayerElement* e = l->m_elementsLast; e != nullptr; e = e->m_prev) {
    if (e->m_kind != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
    if (inst == nullptr) continue;
    if (!inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) break;
    Instance_Activate(inst);
  }
}

void F_instance_deactivate_layer(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 1, "instance_deactivate_layer() - wrong number of arguments")) return;
  CLayer* l = FindLayer(args, nullptr);
  if (l == nullptr) return;
  // The mirror of instance_activate_layer: it walks from the head and stops at the first instance
  // that is already deactivated, relying on the same order.
  for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_kind != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
    if (inst == nullptr) continue;
    if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) break;
    Instance_Deactivate(inst);
  }
}

void F_layer_instance_get_instance(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -4);
  if (!LayerFn_Count(argc, 1, "layer_instance_get_instance() - wrong number of arguments")) return;
  CLayerElement* e = LayerFn_ElementArg(Layer_TargetRoom(), args, 0, kLayerElementInstance);
  if (e == nullptr) return;
  // Built from the stored id and not from the bound instance, so it also answers for an element
  // whose instance is not bound. Failure gives the plain number -4.
  LayerFn_SetRef(result, REF_TYPE_INSTANCE, static_cast<CLayerInstanceElement*>(e)->m_instanceId);
}

}  // namespace

// --- shared helpers ----------------------------------------------------------------------------

bool LayerFn_Count(int argc, int want, const char* message) {
  if (argc == want) return true;
  // The message goes through "%s" so that a percent sign in it is not read as a format. Callers
  // must return when this function gives false.
  ZRError("%s", message);
  return false;
}

// Writes nothing when the id is not found, so the caller has to store its default first, as
// layer_background_exists does with 0.
void LayerFn_SetElementExists(RValue& result, const CLayer* layer, int32_t id, int32_t kind) {
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_id == id) {
      LayerFn_SetReal(result, e->m_kind == kind ? 1 : 0);
      return;
    }
  }
}

// The first element with the name settles the search, even when its kind is wrong. If a sprite
// "sky" stands before a background "Sky", a search for the background stops at the sprite and
// leaves the caller's preset.
void LayerFn_SetNamedElementId(RValue& result, const CLayer* layer, const char* name, int32_t kind) {
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_name == nullptr || strcasecmp(e->m_name, name) != 0) continue;
    if (e->m_kind == kind) LayerFn_SetReal(result, e->m_id);
    return;
  }
}

// The kind of the value decides, not its text: the string "5" looks for a layer named 5, while the
// number 5 looks for the layer with that id.
CLayer* LayerFn_LayerArg(CRoom* room, RValue* args, int index) {
  if (RValue_Kind(args[index]) == VALUE_STRING) return Layer_FindByName(room, ZRGetString(args, index));
  const int32_t id = ZRGetRefIndex(args, index, kRefTypeLayer, 0, nullptr, true, false);
  return Layer_FindById(room, id);
}

// layerOut is cleared first, so a caller does not read an old pointer after an early return. When
// the element exists but has the wrong kind, the answer is null although layerOut may be filled
// in.
CLayerElement* LayerFn_ElementArg(CRoom* room, RValue* args, int index, int32_t kind, CLayer** layerOut) {
  if (layerOut != nullptr) *layerOut = nullptr;
  if (room == nullptr) return nullptr;
  CLayerElement* e = Layer_FindElement(room, ZRGetInt32(args, index), layerOut);
  if (e == nullptr || (kind != 0 && e->m_kind != kind)) return nullptr;
  return e;
}


void LayerFn_SetRef(RValue& result, uint32_t type, int32_t index) {
  RValue_Free(&result);
  result = Ref(type, index);
}

bool Layer_IsDrawDepthForced() { return g_forceDepth; }
// Means something only while Layer_IsDrawDepthForced is true, since the value outlives the switch.
float Layer_ForcedDrawDepth() { return g_forcedDepth; }

// The number after each handler is its argument count. For handlers that use LayerFn_Count it
// equals the count tested there, so the two must change together.
void LayerFn_RegisterGeneral() {
  Function_Add("layer_get_id", F_layer_get_id, 1, false);
  Function_Add("layer_get_id_at_depth", F_layer_get_id_at_depth, 1, false);
  Function_Add("layer_get_depth", F_layer_get_depth, 1, false);
  Function_Add("layer_create", F_layer_create, 2, false);
  Function_Add("layer_destroy", F_layer_destroy, 1, false);
  Function_Add("layer_destroy_instances", F_layer_destroy_instances, 1, false);
  Function_Add("layer_add_instance", F_layer_add_instance, 2, false);
  Function_Add("layer_has_instance", F_layer_has_instance, 2, false);
  Function_Add("layer_set_visible", F_layer_set_visible, 2, false);
  Function_Add("layer_get_visible", F_layer_get_visible, 1, false);
  Function_Add("layer_exists", F_layer_exists, 1, false);
  Function_Add("layer_x", F_layer_x, 2, false);
  Function_Add("layer_y", F_layer_y, 2, false);
  Function_Add("layer_get_x", F_layer_get_x, 1, false);
  Function_Add("layer_get_y", F_layer_get_y, 1, false);
  Function_Add("layer_hspeed", F_layer_hspeed, 2, false);
  Function_Add("layer_vspeed", F_layer_vspeed, 2, false);
  Function_Add("layer_get_hspeed", F_layer_get_hspeed, 1, false);
  Function_Add("layer_get_vspeed", F_layer_get_vspeed, 1, false);
  Function_Add("layer_script_begin", F_layer_script_begin, 2, false);
  Function_Add("layer_script_end", F_layer_script_end, 2, false);
  Function_Add("layer_shader", F_layer_shader, 2, false);
  Function_Add("layer_get_script_begin", F_layer_get_script_begin, 1, false);
  Function_Add("layer_get_script_end", F_layer_get_script_end, 1, false);
  Function_Add("layer_get_shader", F_layer_get_shader, 1, false);
  Function_Add("layer_set_target_room", F_layer_set_target_room, 1, false);
  Function_Add("layer_get_target_room", F_layer_get_target_room, 0, false);
  Function_Add("layer_reset_target_room", F_layer_reset_target_room, 0, false);
  Function_Add("layer_get_all", F_layer_get_all, 0, false);
  Function_Add("layer_get_all_elements", F_layer_get_all_elements, 1, false);
  Function_Add("layer_get_name", F_layer_get_name, 1, false);
  Function_Add("layer_depth", F_layer_depth, 2, false);
  Function_Add("layer_get_element_layer", F_layer_get_element_layer, 1, false);
  Function_Add("layer_get_element_type", F_layer_get_element_type, 1, false);
  Function_Add("layer_element_move", F_layer_element_move, 2, false);
  Function_Add("layer_force_draw_depth", F_layer_force_draw_depth, 2, false);
  Function_Add("layer_is_draw_depth_forced", F_layer_is_draw_depth_forced, 0, false);
  Function_Add("layer_get_forced_depth", F_layer_get_forced_depth, 0, false);
}

// A group of its own because its place in the order is between the sprites and the tilemaps.
void LayerFn_RegisterInstanceActivation() {
  Function_Add("instance_activate_layer", F_instance_activate_layer, 1, false);
  Function_Add("instance_deactivate_layer", F_instance_deactivate_layer, 1, false);
}

// Kept apart for the same reason: it is registered after the tile elements and before the texts.
void LayerFn_RegisterInstanceGet() {
  Function_Add("layer_instance_get_instance", F_layer_instance_get_instance, 1, false);
}

// Installs the tilemap collision tests before any function is added, then adds the groups. The
// sequence of calls is the registration order, so a new group has to be placed with care.
void Layer_RegisterFunctions() {
  Tilemap_InstallCollisionTests();
  LayerFn_RegisterGeneral();
  LayerFn_RegisterBackgrounds();
  LayerFn_RegisterSprites();
  LayerFn_RegisterInstanceActivation();
  LayerFn_RegisterTilemaps();
  LayerFn_RegisterTileElements();
  LayerFn_RegisterInstanceGet();
  LayerFn_RegisterTexts();
}
