// The general layer built-ins and sprite elements on a running room, and the
// registration order of the layer family.
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace layertest {
namespace {

// The instance's "layer" variable reads and moves it through the current room.
TEST_F(Layers, TheLayerVariableMovesAnInstanceBetweenLayers) {
  Obj(0, "o");
  EmptyRoom();
  const int32_t b = NewLayer(20);
  CInstance* i = Instance_Create(0, 0, 0, 10, false);  // on a layer of its own at depth 10
  ASSERT_NE(i, nullptr);
  // The built-in variables must be installed and initialised before the index of "layer" can be
  // looked up; Variable_BuiltinFree releases them at the end of the test.
  BuiltinVars_Install();
  Variable_InitBuiltins();
  const int32_t var = Variable_BuiltinIndex("layer");
  ASSERT_GE(var, 0);
  auto read = [&] {
    RValue r;
    RValue_SetUndefined(&r);
    g_BuiltinVariables[var].getter(i, ARRAY_INDEX_NONE, &r);
    // Keeps the low 32 bits of v64 and reads them as signed, so an instance on no layer gives -1
    // whatever the upper half holds.
    return static_cast<int32_t>(static_cast<uint32_t>(r.v64));
  };
  // This is the layer made for the instance at depth 10, not b, which lies at depth 20.
  const int32_t a = read();
  ASSERT_GE(a, 0);
  EXPECT_EQ(N("layer_has_instance", {Num(a), Num(i->m_id)}), 1);
  RValue to;
  RValue_FromReal(&to, b);
  // The setter accepts the layer id as a plain real. The checks after it cover both sides of the
  // move: the instance has joined b and has left a.
  g_BuiltinVariables[var].setter(i, ARRAY_INDEX_NONE, &to);
  EXPECT_EQ(read(), b);
  EXPECT_EQ(N("layer_has_instance", {Num(b), Num(i->m_id)}), 1);
  EXPECT_EQ(N("layer_has_instance", {Num(a), Num(i->m_id)}), 0);
  RValue_FromReal(&to, 999);  // no such layer: off every layer
  g_BuiltinVariables[var].setter(i, ARRAY_INDEX_NONE, &to);
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(N("layer_has_instance", {Num(b), Num(i->m_id)}), 0);
  Variable_BuiltinFree();
}

TEST_F(Layers, CreateFindAndList) {
  EmptyRoom();
  Layer_ResetIdsForTest();
  const int32_t a = NewLayer(100);
  char name[16];
  // An unnamed layer is called after its id in lowercase hex, so id 26 would give "_layer_1a".
  std::snprintf(name, sizeof name, "_layer_%x", static_cast<unsigned>(a));
  RValue n = Call("layer_get_name", {Num(a)});
  ASSERT_EQ(n.kind & KIND_MASK, VALUE_STRING);
  EXPECT_STREQ(ZRGetString(&n, 0), name);
  RValue_Free(&n);
  const int32_t bg = NewLayer(50, "BACKGROUND");
  // Names may repeat. The two spellings differ only in case yet get separate ids, and looking up a
  // third spelling returns bg, which is both the older layer and the one with the lower depth.
  const int32_t bg2 = NewLayer(60, "background");
  EXPECT_EQ(N("layer_get_id", {Str("Background")}), bg);
  EXPECT_NE(bg2, bg);
  EXPECT_EQ(N("layer_get_id", {Num(5)}), -1);
  EXPECT_EQ(N("layer_get_depth", {Num(bg2)}), 60);
  RValue all = Call("layer_get_all", {});
  // The mask drops any bits outside the basic kind before the comparison; pRefArray may be read
  // only once the value is known to be an array.
  ASSERT_EQ(all.kind & KIND_MASK, VALUE_ARRAY);
  std::vector<int32_t> depths;
  for (int32_t k = 0; k < all.pRefArray->length; ++k) {
    RValue& r = all.pRefArray->items[k];
    depths.push_back(static_cast<int32_t>(N("layer_get_depth", {r})));
  }
  RValue_Free(&all);
  // The layers were created at depths 100, 50 and 60, so creation order would fail here. The list
  // has to run 50, 60, 100; equal neighbours are allowed.
  for (size_t k = 1; k < depths.size(); ++k) EXPECT_LE(depths[k - 1], depths[k]);
  // When no layer lies at the depth, the result is not an empty array but an array with the single
  // entry -1, so a script must test the entry and not the length.
  RValue none = Call("layer_get_id_at_depth", {Num(12345)});
  ASSERT_EQ(none.kind & KIND_MASK, VALUE_ARRAY);
  ASSERT_EQ(none.pRefArray->length, 1);
  EXPECT_EQ(RValue_ToReal(&none.pRefArray->items[0]), -1);
  RValue_Free(&none);
}

TEST_F(Layers, PropertiesAndMissingLayers) {
  EmptyRoom();
  const int32_t l = NewLayer(10, "L");
  N("layer_x", {Num(l), Num(12.5)});
  N("layer_vspeed", {Num(l), Num(-2)});
  N("layer_set_visible", {Num(l), Num(0)});
  // The layer is named "L"; getters take a name in place of an id, again without regard to case.
  EXPECT_EQ(N("layer_get_x", {Str("l")}), 12.5);
  EXPECT_EQ(N("layer_get_vspeed", {Num(l)}), -2);
  EXPECT_EQ(N("layer_get_visible", {Num(l)}), 0);
  EXPECT_EQ(N("layer_exists", {Num(l)}), 1);
  // Successful calls print nothing. This read also leaves the buffer empty for the table below.
  EXPECT_EQ(Console(), "");
  // A missing layer raises no script error. Each built-in has its own answer and, for some, a
  // console line: layer_get_visible gives 0 with a line, layer_set_visible gives -1 with a line,
  // and the last three entries stay silent.
  struct Missing {
    const char* fn;
    int args;
    double result;
    const char* line;
  } missing[] = {
      {"layer_get_depth", 1, -1, "layer_get_depth() - layer not found in current room\n"},
      {"layer_destroy", 1, -1, "layer_destroy() - layer not found in current room\n"},
      {"layer_get_visible", 1, 0, "layer_get_visible() - could not find specified layer in current room\n"},
      {"layer_set_visible", 2, -1, "layer_set_visible() - could not find specified layer in current room\n"},
      {"layer_get_all_elements", 1, -1, "layer_get_all_elements() - can't find specified layer\n"},
      {"layer_depth", 2, -1, "layer_depth() - can't find specified layer\n"},
      {"layer_exists", 1, 0, ""},
      {"layer_get_x", 1, 0, ""},
      {"layer_get_shader", 1, -1, ""},
  };
  for (const Missing& m : missing) {
    std::vector<RValue> args{Num(777)};
    if (m.args == 2) args.push_back(Num(1));
    // The call has to come before the Console read, which then returns this call's output alone
    // and clears it for the next entry.
    EXPECT_EQ(N(m.fn, std::move(args)), m.result) << m.fn;
    EXPECT_EQ(Console(), m.line) << m.fn;
  }
  // A wrong number of arguments, unlike a missing layer, does raise a script error.
  EXPECT_EQ(Error("layer_get_all", {Num(1)}), "layer_get_all() - doesn't take any arguments");
  EXPECT_EQ(Error("layer_get_name", {}), "layer_get_name() - takes a layer name or ID");
  EXPECT_EQ(Error("layer_create", {}), "layer_create() - must have at least 1 argument");
  EXPECT_EQ(Error("layer_element_move", {Num(1)}), "layer_element_move() - takes two parameters");
}

TEST_F(Layers, ForcedDepthIsClamped) {
  EmptyRoom();
  // The depth is held between -16000 and 16000, so 20000 becomes 16000 and -30000 becomes -16000.
  // The second call switches forcing off but still stores its depth.
  Call("layer_force_draw_depth", {Num(1), Num(20000)});
  EXPECT_EQ(N("layer_is_draw_depth_forced", {}), 1);
  EXPECT_EQ(N("layer_get_forced_depth", {}), 16000);
  Call("layer_force_draw_depth", {Num(0), Num(-30000)});
  EXPECT_EQ(N("layer_is_draw_depth_forced", {}), 0);
  EXPECT_EQ(N("layer_get_forced_depth", {}), -16000);
}

TEST_F(Layers, ElementsMoveBetweenLayersAndReportTheirType) {
  EmptyRoom();
  const int32_t a = NewLayer(10), b = NewLayer(20);
  const int32_t s = static_cast<int32_t>(N("layer_sprite_create", {Num(a), Num(1), Num(2), Num(3)}));
  EXPECT_EQ(N("layer_get_element_layer", {Num(s)}), a);
  EXPECT_EQ(N("layer_get_element_type", {Num(s)}), kLayerElementSprite);
  // Moving keeps the element's id and data: s is found on b and no longer on a, and its y is still
  // the 2 it was created with.
  N("layer_element_move", {Num(s), Num(b)});
  EXPECT_EQ(N("layer_get_element_layer", {Num(s)}), b);
  EXPECT_EQ(N("layer_sprite_exists", {Num(a), Num(s)}), 0);
  EXPECT_EQ(N("layer_sprite_exists", {Num(b), Num(s)}), 1);
  EXPECT_EQ(N("layer_sprite_get_y", {Num(s)}), 2);
  // Asked about a sprite element, the instance getter answers -4 and prints nothing.
  EXPECT_EQ(N("layer_instance_get_instance", {Num(s)}), -4);
  EXPECT_EQ(N("layer_get_element_type", {Num(99999)}), -1);
  // The comparison covers all output since the test began, so it also shows that the calls before
  // the failed type lookup printed nothing.
  EXPECT_EQ(Console(), "layer_get_element_type() - can't find specified element\n");
  N("layer_depth", {Num(b), Num(5)});
  EXPECT_EQ(N("layer_get_depth", {Num(b)}), 5);
}

TEST_F(Layers, SpriteElements) {
  EmptyRoom();
  const int32_t l = NewLayer(0, "Assets");
  const int32_t s1 = static_cast<int32_t>(N("layer_sprite_create", {Str("assets"), Num(10), Num(20), Num(4)}));
  const int32_t s2 = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(4)}));
  // Element ids are handed out one after another, even when one call finds the layer by name and
  // the other by id.
  EXPECT_EQ(s2, s1 + 1);
  EXPECT_EQ(N("layer_sprite_get_blend", {Num(s1)}), 4294967295.0);
  // The setters store what they are given: alpha 2 is not clamped, the negative sprite -5 is kept,
  // and index 7.5 keeps its fraction.
  N("layer_sprite_alpha", {Num(s1), Num(2)});
  N("layer_sprite_change", {Num(s1), Num(-5)});
  N("layer_sprite_index", {Num(s1), Num(7.5)});
  // All 32 bits must survive the trip through a double; a signed reading would return -1.
  N("layer_sprite_blend", {Num(s1), Num(4294967295.0)});
  EXPECT_EQ(N("layer_sprite_get_alpha", {Num(s1)}), 2);
  EXPECT_EQ(N("layer_sprite_get_sprite", {Num(s1)}), -5);
  EXPECT_EQ(N("layer_sprite_get_index", {Num(s1)}), 7.5);
  EXPECT_EQ(N("layer_sprite_get_blend", {Num(s1)}), 4294967295.0);
  EXPECT_EQ(N("layer_sprite_get_x", {Num(s1)}), 10);
  // A missing element gives each getter its own value.
  EXPECT_EQ(N("layer_sprite_get_x", {Num(4242)}), 0);
  EXPECT_EQ(N("layer_sprite_get_xscale", {Num(4242)}), 1);
  EXPECT_EQ(N("layer_sprite_get_index", {Num(4242)}), -1);
  EXPECT_EQ(N("layer_sprite_get_blend", {Num(4242)}), 0);
  // A setter of a missing element reads no value: a non-number raises nothing.
  EXPECT_EQ(Error("layer_sprite_x", {Num(4242), Str("x")}), "");
  // With an existing element the value is read, so the same string now raises an error.
  EXPECT_NE(Error("layer_sprite_x", {Num(s1), Str("x")}), "");
  EXPECT_EQ(Error("layer_sprite_create", {Num(9999), Num(0), Num(0), Num(0)}),
            "layer_sprite_create() - could not find specified layer in current room\n");
  EXPECT_EQ(Error("layer_sprite_x", {Num(s1)}), "layer_sprite_x() - wrong number of arguments");
  N("layer_sprite_destroy", {Num(s1)});
  EXPECT_EQ(N("layer_sprite_exists", {Num(l), Num(s1)}), 0);
  EXPECT_EQ(N("layer_sprite_exists", {Num(l), Num(s2)}), 1);
  // None of the sprite calls print, not even those for the missing element 4242;
  // layer_get_element_type, by contrast, does print for one.
  EXPECT_EQ(Console(), "");
}

TEST_F(Layers, SpriteElementsOfAnotherRoomWaitForIt) {
  Prepare();
  SetRooms({worldtest::RoomTemplate{"r0", 100, 100, false, -1, {}}, worldtest::RoomTemplate{"r1", 100, 100, false, -1, {}}});
  StartGame();
  // From here on, created layers and elements go to room 1, although the game is not running that
  // room.
  Call("layer_set_target_room", {Num(1)});
  EXPECT_EQ(N("layer_get_target_room", {}), 1);
  const int32_t l = NewLayer(0, "Later");
  const int32_t s = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(0)}));
  ASSERT_GE(s, 0);
  CLayer* where = nullptr;
  // The element is looked up in room 1 directly, which shows where it was placed whatever room the
  // built-ins are aimed at.
  CLayerElement* e = Layer_FindElement(Room_Find(1), s, &where);
  ASSERT_NE(e, nullptr);
  // The element exists but has not been started, as its room is not the running one.
  EXPECT_FALSE(e->m_started);
  Call("layer_reset_target_room", {});
  // -1 is the value for no target set, the same one SetUp puts in place.
  EXPECT_EQ(N("layer_get_target_room", {}), -1);
  EXPECT_EQ(N("layer_sprite_get_x", {Num(s)}), 0);  // not in the running room
}

TEST_F(Layers, FamilyIsRegisteredInItsOrder) {
  const char* order[] = {"layer_get_id", "layer_get_forced_depth", "layer_background_get_id",
                         "layer_background_change", "layer_background_get_speed", "layer_sprite_get_id",
                         "layer_sprite_get_y", "instance_activate_layer", "instance_deactivate_layer",
                         "layer_tilemap_get_id", "tilemap_set_at_pixel", "tileset_get_name", "tilemap_get_tileset",
                         "tilemap_clear", "draw_tilemap", "draw_tile", "tilemap_set_global_mask", "tile_get_rotate",
                         "layer_tile_exists", "layer_tile_get_visible", "layer_instance_get_instance",
                         "layer_text_get_id", "layer_text_get_wrap"};
  // Ids grow with registration, so rising ids prove the order. Starting at -1 lets the first name
  // have id 0, and other functions may lie between the listed ones.
  int32_t last = -1;
  for (const char* name : order) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GT(id, last) << name;
    last = id;
  }
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("layer_create", &id));
  // The registered count is 2, yet NewLayer also calls layer_create with the depth alone; the name
  // is optional.
  EXPECT_EQ(Function_Get(id)->argumentCount, 2);
}

}  // namespace
}  // namespace layertest
