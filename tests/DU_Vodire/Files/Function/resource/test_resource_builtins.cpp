// The resource family through the built-in table: its registration order, asset
// lookup by name and index, the object, script, room and sprite members, the
// description of a fixture room, and the error texts; every member called with
// missing and wrong arguments raises errors but never crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/ParticleWriter.h"
#include "tools/gamedata/RoomWriter.h"
#include "tools/gamedata/SpriteWriter.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tools/gamedata/VectorWriter.h"

namespace {

using test_common::I32;
using test_common::Real;
using test_common::ScriptError;

// Builds a string argument. The value is made undefined before the text is stored, so the setter
// starts from a defined kind. A value handed to Call is freed there, so a test writes Text(...)
// straight into the argument list and has nothing to release.
RValue Text(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetStringCopy(&v, s);
  return v;
}
// Makes a reference from a type code and an index. The tests take such a value apart again as v64
// >> 32 for the code and the low 32 bits, read as signed, for the index, so an index of -1 comes
// back as -1.
RValue Ref(uint32_t code, int32_t index) {
  RValue v;
  Resource_SetRef(&v, code, index);
  return v;
}

// Fixture for calling built-ins through the global function table. Each test starts with a freshly
// registered resource family, and script errors arrive as C++ exceptions. The asset tables are
// global to the process, so what a test adds has to be emptied again before the next one counts
// ids from 0.
class ResourceBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is cleared first so that the family is registered from id 0 on; the registration
    // test compares entry i with the i-th name of the family.
    Function_Clear();
    Resource_InitFunctions();
    // The error hook is global. It is kept here and put back in TearDown, so the throwing hook
    // does not outlive the test.
    m_saved = g_pErrorShowOrThrow;
    // With this hook a script error leaves the built-in as a ScriptError, which Error() catches
    // and turns into its message. In a test that does not expect it, the exception makes the test
    // fail.
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    Layer_ResetIdsForTest();
    Sequence_ReleaseAll();  // sequences an earlier test in this process made
  }
  // Runs after a failed ASSERT too, which is why the common tables are emptied here and not at the
  // end of each test. Tables not listed here, such as tile sets, particle systems and cameras, are
  // released by the tests that fill them.
  void TearDown() override {
    g_pErrorShowOrThrow = m_saved;
    Room_FreeAll();
    Sprite_FreeAll();
    Object_FreeAll();
    Path_FreeAll();
    TimeLine_FreeAll();
    g_TagManager.Clear();
    ImageRequest_FreeAll();
    Async_FreeAll();
    // The pointer points into the function table, so it is dropped before the table is cleared.
    g_pCurrentFunction = nullptr;
    Function_Clear();
  }
  // Calls a member as compiled code would, with itself as the current built-in.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue r;
    RValue_SetUndefined(&r);
    // Cleans up on both ways out of the call: a normal return and a ScriptError thrown by the
    // built-in. Call owns its arguments, so a test that wants to keep a value has to pass a
    // counted copy of it.
    struct Release {
      std::vector<RValue>& v;
      ~Release() {
        for (RValue& a : v) RValue_Free(&a);
        g_pCurrentFunction = nullptr;
      }
    } release{args};
    g_pCurrentFunction = g_BuiltinFunctions + id;
    // The two instance parameters are null, so the members run here without a calling instance.
    // The result starts as undefined, which is what a test sees when the member leaves it alone.
    g_BuiltinFunctions[id].function(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  // Calls a member and gives its result as a number. A reference answers with its signed index and
  // loses its type code, so asset_get_index giving sprite 2 and a plain 2 look the same here;
  // tests that care about the kind use Call.
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = RValue_Kind(r) == VALUE_REF ? static_cast<int32_t>(r.v64) : RValue_AsReal(&r);
    RValue_Free(&r);
    return d;
  }
  // Calls a member and gives its text. Any other kind of result becomes "(not text)", so it can't
  // be mistaken for an empty string.
  std::string Str(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    std::string s = RValue_Kind(r) == VALUE_STRING ? RValue_StringText(&r) : "(not text)";
    RValue_Free(&r);
    return s;
  }
  // The message of the script error the call raises ("" when none).
  std::string Error(const char* name, std::vector<RValue> args) {
    try {
      RValue r = Call(name, std::move(args));
      RValue_Free(&r);
    } catch (const ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow m_saved = nullptr;
};

// ---------------------------------------------------------------- registration

TEST_F(ResourceBuiltins, TheFamilyIsRegisteredInItsOrder) {
  // Pins the size of the family: a member added or removed fails here even when the name list and
  // the registrations still agree, and this number has to change with it.
  EXPECT_EQ(kResourceFunctionCount, 192);
  // An ASSERT, because the loop below reads that many entries of the table.
  ASSERT_GE(Function_Count(), kResourceFunctionCount);
  for (int32_t i = 0; i < kResourceFunctionCount; ++i)
    EXPECT_STREQ(g_BuiltinFunctions[i].name, kResourceFunctionNames[i]) << i;
  // Compares each pair in the whole table once. Function_Find goes by name alone, so a name held
  // twice would leave one of its entries out of reach.
  for (int32_t i = 0; i < Function_Count(); ++i)
    for (int32_t k = i + 1; k < Function_Count(); ++k)
      EXPECT_STRNE(g_BuiltinFunctions[i].name, g_BuiltinFunctions[k].name);
  // Two names of one function.
  int32_t a = -1, b = -1;
  ASSERT_TRUE(Function_Find("room_set_background_color", &a));
  ASSERT_TRUE(Function_Find("room_set_background_colour", &b));
  EXPECT_EQ(g_BuiltinFunctions[a].function, g_BuiltinFunctions[b].function);
}

// ---------------------------------------------------------------- asset lookup

TEST_F(ResourceBuiltins, AssetsAreFoundByNameInTheSearchOrder) {
  Object_AddForTest(0, "thing", -1);
  Object_AddForTest(1, "__ZRInternalObject__", -1);
  Sprite_Add(new CSprite(), "thing");      // same name as the object: the object wins
  Sprite_Add(new CSprite(), "spr_only");
  Room_Add();                              // "__newroom0"
  Sprite_Add(new CSprite(), "__newroom0");  // a sprite before a room
  Path_Add();                              // "__newpath0"
  // The index shows which asset won. "__newroom0" is both room 0 and the third sprite added; the
  // answer sprite 2 means sprites are searched before rooms. "thing" is object 0 although a sprite
  // has the name too, and "THING" finds nothing because case counts.
  struct Case {
    const char* name;
    int32_t type, index;
  } cases[] = {
      {"thing", kAssetObject, 0},     {"spr_only", kAssetSprite, 1}, {"__newroom0", kAssetSprite, 2},
      {"__newpath0", kAssetPath, 0},  {"nothing", -1, -1},           {"THING", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue r = Call("asset_get_index", {Text(c.name)});
    if (c.index < 0) {
      // A name that is not found gives the plain number -1, not a reference with index -1, so the
      // kind is checked as well as the value.
      EXPECT_EQ(RValue_Kind(r), VALUE_REAL);
      EXPECT_EQ(r.val, -1);
    } else {
      ASSERT_EQ(RValue_Kind(r), VALUE_REF);
      EXPECT_EQ(static_cast<uint64_t>(r.v64) >> 32, Asset_RefCode(c.type));
      EXPECT_EQ(static_cast<int32_t>(r.v64), c.index);
      // The reference names its type.
      EXPECT_EQ(Num("asset_get_type", {r}), c.type);
    }
    EXPECT_EQ(Num("asset_get_type", {Text(c.name)}), c.type);
  }
  // A reference to an instance is a valid reference but names no asset, so it has no asset type.
  EXPECT_EQ(Num("asset_get_type", {Ref(kRefInstanceCode, 100001)}), -1);
  std::string name;
  // Asset_GetName reports a miss through its return value. It fails for the tilemap type, for a
  // type of -1 and for index 7, as the sprites here are 0 to 2.
  EXPECT_TRUE(Asset_GetName(2, kAssetSprite, &name));
  EXPECT_EQ(name, "__newroom0");
  EXPECT_FALSE(Asset_GetName(0, kAssetTilemap, &name));
  EXPECT_FALSE(Asset_GetName(0, -1, &name));
  EXPECT_FALSE(Asset_GetName(7, kAssetSprite, &name));
}

// Ids are table positions and are not closed up. Object 1 is left out because of its internal
// name, giving 0 and 2, and deleting sprite 0 leaves sprite 1 with its old id. A type that is
// unknown or has no assets gives an empty array, not an error.
TEST_F(ResourceBuiltins, AssetIdsListEveryAssetOfAType) {
  Object_AddForTest(0, "a", -1);
  Object_AddForTest(1, "__ZRInternalObject__", -1);
  Object_AddForTest(2, "b", -1);
  Sprite_Add(new CSprite(), "s0");
  Sprite_Add(new CSprite(), "s1");
  Sprite_Delete(0);
  struct Case {
    int32_t type;
    std::vector<int32_t> ids;
  } cases[] = {{kAssetObject, {0, 2}}, {kAssetSprite, {1}}, {kAssetTilemap, {}}, {-1, {}}, {99, {}}};
  for (const Case& c : cases) {
    RValue r = Call("asset_get_ids", {Real(c.type)});
    ASSERT_EQ(RValue_Kind(r), VALUE_ARRAY) << c.type;
    ASSERT_EQ(r.pRefArray->length, static_cast<int32_t>(c.ids.size())) << c.type;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(static_cast<int32_t>(r.pRefArray->items[i].v64), c.ids[i]);
      EXPECT_EQ(static_cast<uint64_t>(r.pRefArray->items[i].v64) >> 32, Asset_RefCode(c.type));
    }
    RValue_Free(&r);
  }
}

TEST_F(ResourceBuiltins, TagsNameAssetsOfEveryKind) {
  Sprite_Add(new CSprite(), "spr_hero");
  Room_Add();
  EXPECT_EQ(Num("asset_add_tags", {Text("spr_hero"), Text("hero")}), 1);
  EXPECT_EQ(Num("asset_add_tags", {Text("__newroom0"), Text("hero")}), 1);
  RValue names = Call("tag_get_assets", {Text("hero")});
  ASSERT_EQ(RValue_Kind(names), VALUE_ARRAY);
  ASSERT_EQ(names.pRefArray->length, 2);
  std::vector<std::string> got;
  for (int32_t i = 0; i < 2; ++i) got.push_back(RValue_StringText(&names.pRefArray->items[i]));
  // The order in which tagged assets are listed is not part of what is tested, so the names are
  // sorted before the comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"__newroom0", "spr_hero"}));
  RValue_Free(&names);
  // The tag is on a sprite and a room; asking for the sprite type leaves one id, and that id is a
  // typed reference instead of a name.
  RValue ids = Call("tag_get_asset_ids", {Text("hero"), Real(kAssetSprite)});
  ASSERT_EQ(ids.pRefArray->length, 1);
  EXPECT_EQ(static_cast<uint64_t>(ids.pRefArray->items[0].v64) >> 32, Asset_RefCode(kAssetSprite));
  RValue_Free(&ids);
}

// ---------------------------------------------------------------- objects and scripts

TEST_F(ResourceBuiltins, ObjectsAnswerAndChangeTheirRecords) {
  // Three objects in a chain: child 2 has parent 1, which has parent 0. The sprite index 4 need
  // not exist, as object_get_sprite only hands back the stored number.
  Object_AddForTest(0, "grand", -1);
  Object_AddForTest(1, "parent", 0);
  CObject* child = Object_AddForTest(2, "child", 1);
  child->spriteIndex = 4;
  RValue undefined;
  RValue_SetUndefined(&undefined);
  EXPECT_EQ(Num("object_exists", {Real(-1)}), 0);
  EXPECT_EQ(Num("object_exists", {undefined}), 0);
  // Index 0 is a valid object, but the reference carries the sprite type, so the type is checked
  // before the index can match.
  EXPECT_EQ(Num("object_exists", {Ref(Asset_RefCode(kAssetSprite), 0)}), 0);
  EXPECT_EQ(Num("object_exists", {Ref(Asset_RefCode(kAssetObject), 2)}), 1);
  EXPECT_EQ(Str("object_get_name", {Real(7)}), "<undefined>");
  EXPECT_EQ(Num("object_get_sprite", {Real(2)}), 4);
  // The "max" in these texts is the number of slots, not the highest valid index: objects 0 to 2
  // exist, so 3 is refused with a max of 3.
  EXPECT_EQ(Error("object_get_sprite", {Real(3)}),
            "object_get_sprite argument 1 invalid reference to (object) - requested 3 max is 3");
  // An object without a parent answers with a reference whose index is -1, so scripts get the same
  // kind of value in both cases.
  RValue parent = Call("object_get_parent", {Real(0)});
  EXPECT_EQ(RValue_Kind(parent), VALUE_REF);
  EXPECT_EQ(static_cast<int32_t>(parent.v64), -1);
  // The walk goes up the whole chain, 2 to 1 to 0, so a grandparent counts. An object is not its
  // own ancestor.
  EXPECT_EQ(Num("object_is_ancestor", {Real(2), Real(0)}), 1);
  EXPECT_EQ(Num("object_is_ancestor", {Real(2), Real(2)}), 0);
  // The solid bit is set beforehand so that the later comparison shows that object_set_visible
  // clears its own bit and leaves the others as they were.
  const uint32_t flags = child->flags | OBJECT_FLAG_SOLID;
  child->flags = flags;
  Call("object_set_visible", {Real(2), Real(0)});
  EXPECT_EQ(Num("object_get_visible", {Real(2)}), 0);
  EXPECT_EQ(child->flags, flags & ~OBJECT_FLAG_VISIBLE);
  EXPECT_EQ(Num("object_get_solid", {Real(2)}), 1);
}

// A stand-alone built-in whose result gives away both the number of arguments and their sum: twice
// the sum plus 1000 for each argument. Called with 3 and 4 it gives 2 * 7 + 2 * 1000 = 2014. A
// call without arguments gives 0.
void F_TestTwice(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  RValue_Free(&r);
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += RValue_AsReal(&argv[i]);
  RValue_FromReal(&r, 2 * sum + argc * 1000);
}

TEST_F(ResourceBuiltins, ScriptsAreCalledByIdWithTheirArguments) {
  Function_Add("test_twice", F_TestTwice, -1, false);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("test_twice", &id));
  EXPECT_EQ(Num("script_execute", {Real(id), Real(3), Real(4)}), 2014);
  RefCountedArray* items = Array_NewWithLength(3);
  RValue_FromReal(&items->items[0], 1);
  RValue_FromReal(&items->items[1], 2);
  RValue_FromReal(&items->items[2], 3);
  RValue list;
  RValue_SetUndefined(&list);
  RValue_SetArray(&list, items);
  // Makes a counted copy of the list for each call. Call frees its arguments, so passing the list
  // itself would release the array before the next case.
  auto copy = [&list] {
    RValue v;
    RValue_Copy(&v, &list);
    return v;
  };
  // The array holds 1, 2, 3. Offset 1 passes 2 and 3: 2000 + 2 * 5 = 2010. Offset 1 with count 9
  // is cut to the two items left and gives the same. Offset 3, equal to the length, is allowed and
  // passes nothing, as does a count of -1.
  struct Case {
    std::vector<double> extra;  // offset, count
    double result;
  } cases[] = {{{}, 1000 * 3 + 12}, {{1}, 2000 + 10}, {{3}, 0}, {{0, 2}, 2000 + 6}, {{1, 9}, 2000 + 10}, {{0, -1}, 0}};
  for (const Case& c : cases) {
    std::vector<RValue> args = {Real(id), copy()};
    for (double e : c.extra) args.push_back(Real(e));
    EXPECT_EQ(Num("script_execute_ext", args), c.result);
  }
  // Without an array the script gets no arguments, so the result is 0 and no error is raised.
  EXPECT_EQ(Num("script_execute_ext", {Real(id)}), 0);
  // One past the length is the first offset refused: 3 was accepted above, 4 is not.
  EXPECT_EQ(Error("script_execute_ext", {Real(id), copy(), Real(4)}), "array base offset 4 is out of range 0..3");
  EXPECT_EQ(Error("script_execute_ext", {Real(id), Real(5)}), "script_execute_ext : argument 2 is not an array");
  EXPECT_EQ(Error("script_execute", {Real(100000 + 77)}), "Trying to execute non-existing script.");
  RValue_Free(&list);
  // The two kinds of bad id have their own texts: a negative id gives "<undefined>", an id that
  // matches no function gives "<unknown>".
  EXPECT_EQ(Str("script_get_name", {Real(-1)}), "<undefined>");
  EXPECT_EQ(Str("script_get_name", {Real(id)}), "test_twice");
  EXPECT_EQ(Str("script_get_name", {Real(99999)}), "<unknown>");
  EXPECT_EQ(Num("script_exists", {Text("x")}), 0);
}

// ---------------------------------------------------------------- rooms

TEST_F(ResourceBuiltins, RoomsAreAddedCopiedAndEdited) {
  EXPECT_EQ(Num("room_add", {}), 0);
  EXPECT_EQ(Num("room_add", {}), 1);
  EXPECT_EQ(Str("room_get_name", {Real(1)}), "__newroom1");
  Call("room_set_width", {Real(0), Real(320)});
  Call("room_set_persistent", {Real(0), Real(1)});
  // The last argument turns the drawing of the colour off. The colour is stored all the same,
  // which the two checks on the room confirm.
  Call("room_set_background_colour", {Real(0), Real(0x123456), Real(0)});
  Call("room_set_viewport", {Real(0), Real(2), Real(1), Real(10), Real(20), Real(300), Real(200)});
  Call("room_set_camera", {Real(0), Real(2), Real(5)});
  // The x of 16.7 ends up as 16 in the instance record: the fraction is cut off, not rounded.
  const double id = Num("room_instance_add", {Real(0), Real(16.7), Real(32), Real(3)});
  EXPECT_GT(id, 0);
  CRoom* room = Room_Find(0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_width, 320);
  EXPECT_TRUE(room->m_persistent);
  EXPECT_EQ(room->m_colour, 0x123456u);
  EXPECT_FALSE(room->m_showColour);
  ASSERT_NE(room->m_instanceTable, nullptr);
  EXPECT_EQ(room->m_instanceTable->records[0].x, 16);
  RValue port = Call("room_get_viewport", {Real(0), Real(2)});
  ASSERT_EQ(RValue_Kind(port), VALUE_ARRAY);
  const double want[5] = {1, 10, 20, 300, 200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(port.pRefArray->items[i].val, want[i]);
  RValue_Free(&port);
  EXPECT_EQ(Num("room_get_camera", {Real(0), Real(2)}), 5);
  // A room has views 0 to 7. One outside that range raises no error: the viewport comes back as
  // five zeros and the camera as -1.
  for (double v : {8.0, -1.0}) {
    RValue zero = Call("room_get_viewport", {Real(0), Real(v)});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zero.pRefArray->items[i].val, 0);
    RValue_Free(&zero);
    EXPECT_EQ(Num("room_get_camera", {Real(0), Real(v)}), -1);
  }
  // The copy takes the next free id, 2, and carries the width set on room 0.
  const double copy = Num("room_duplicate", {Real(0)});
  EXPECT_EQ(copy, 2);
  EXPECT_EQ(Room_Find(2)->m_width, 320);
  Call("room_instance_clear", {Real(0)});
  // Clearing removes the table itself, so code reading the instances of a room has to allow for a
  // null table, not just an empty one.
  EXPECT_EQ(Room_Find(0)->m_instanceTable, nullptr);
  // Assigning copies the contents of room 2 into room 1, but room 1 keeps its own name, as the
  // name check shows.
  Call("room_assign", {Real(1), Real(2)});
  EXPECT_EQ(Room_Find(1)->m_width, 320);
  EXPECT_EQ(Str("room_get_name", {Real(1)}), "__newroom1");
  EXPECT_EQ(Error("room_set_width", {Real(3), Real(1)}),
            "room_set_width argument 1 invalid reference to (room) - requested 3 max is 3");
  EXPECT_EQ(Num("room_exists", {Real(3)}), 0);
}

// A fixture room read from game data: two views, an asset layer with a sprite
// and a tile, a tile layer, and two instances.
struct FixtureRoom {
  GameData data;
  // Stays false unless every step of the constructor succeeds. GoogleTest's ASSERT macros can't be
  // used in a constructor, so the test checks this flag first.
  bool ok = false;
  FixtureRoom() {
    zrpack::RoomDesc room;
    room.name = "rm_fixture";
    room.width = 800;
    room.flags = 1;
    room.views.resize(2);
    room.views[1].visible = true;
    room.views[1].portX = 7;
    room.views[1].followObject = 2;
    room.instances.push_back({10, 20, 0, 100001});
    room.instances.push_back({30, 40, 5, 100002});
    zrpack::RoomLayerDesc tiles;
    tiles.name = "Tiles";
    tiles.id = 3;
    tiles.type = 4;
    tiles.depth = 100;
    tiles.tileset = 0;
    tiles.tilesWide = 4;
    tiles.tilesHigh = 2;
    tiles.rawTileData = std::vector<uint8_t>{0x02, 1, 0, 0, 0, 2, 0, 0, 0, 0x85, 0, 0, 0, 0};
    zrpack::RoomLayerDesc fill = tiles;
    fill.name = "Fill";
    fill.id = 4;
    fill.depth = 200;
    fill.rawTileData = std::vector<uint8_t>{0x87, 5, 0, 0, 0};
    zrpack::RoomLayerDesc assets;
    assets.name = "Assets";
    assets.id = 5;
    assets.type = 3;
    assets.depth = 50;
    zrpack::RoomSpriteDesc sprite;
    sprite.name = "spr1";
    sprite.spriteIndex = 0;
    sprite.colour = 0x80FFFFFFu;
    assets.sprites.push_back(sprite);
    room.layers = {assets, tiles, fill};
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddRooms(w, {room});
    data.SetImage(w.Build());
    // The steps depend on each other: PrePass comes before LoadGameData, and the chunk is asked
    // for only after both. The test then hands the chunk to the room reader itself.
    if (!data.PrePass() || !data.LoadGameData()) return;
    const GameDataChunk* chunk = data.KeptChunk(GameData_Tag("ROOM"));
    std::string error;
    ok = chunk != nullptr && Room_ReadChunk(*chunk, data.Version(), &error);
  }
};

// Gives null when the value is no struct or has no such member, so a test can check that a part
// was left out by comparing with nullptr.
RValue* Member(const RValue& s, const char* name) {
  return RValue_Kind(s) == VALUE_OBJECT ? s.pObj->FindMemberByName(name) : nullptr;
}
// Reads the array without a check: the value has to be an array and i has to lie within its
// length.
const RValue& Item(const RValue* array, int32_t i) { return array->pRefArray->items[i]; }

TEST_F(ResourceBuiltins, RoomInfoDescribesTheFixtureRoom) {
  FixtureRoom fixture;
  ASSERT_TRUE(fixture.ok);
  RValue info = Call("room_get_info", {Real(0)});
  ASSERT_EQ(RValue_Kind(info), VALUE_OBJECT);
  EXPECT_EQ(RValue_AsReal(Member(info, "width")), 800);
  EXPECT_EQ(RValue_Kind(*Member(info, "enableViews")), VALUE_BOOL);
  EXPECT_EQ(RValue_AsReal(Member(info, "creationCode")), -1);
  RValue* views = Member(info, "views");
  ASSERT_NE(views, nullptr);
  // The fixture describes two views, yet eight are listed; the rest are filled with defaults.
  ASSERT_EQ(views->pRefArray->length, 8);
  EXPECT_EQ(RValue_AsReal(Member(Item(views, 1), "xport")), 7);
  const RValue* follow = Member(Item(views, 1), "object");
  EXPECT_EQ(static_cast<uint64_t>(follow->v64) >> 32, Asset_RefCode(kAssetObject));
  // View 0 follows nothing, and its reference has index -1. The member is there in either case.
  EXPECT_EQ(static_cast<int32_t>(Member(Item(views, 0), "object")->v64), -1);
  RValue* layers = Member(info, "layers");
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->pRefArray->length, 3);
  // Layers in the room's order (smallest depth first) with their elements.
  const char* names[] = {"Assets", "Tiles", "Fill"};
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(RValue_StringText(Member(Item(layers, i), "name")), names[i]);
  const RValue* sprites = Member(Item(layers, 0), "elements");
  ASSERT_EQ(sprites->pRefArray->length, 1);
  EXPECT_STREQ(RValue_StringText(Member(Item(sprites, 0), "name")), "spr1");
  EXPECT_EQ(RValue_AsReal(Member(Item(sprites, 0), "type")), kLayerElementSprite);
  // The top byte of the sprite's colour is its alpha: 0x80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(RValue_AsReal(Member(Item(sprites, 0), "image_alpha")), 128.0 / 255, 0.01);
  // Both tile layers are 4 by 2, so each has to come out as eight words: one with two differing
  // tiles and six empty ones, one filled with the same tile.
  struct TileCase {
    int layer;
    std::vector<int64_t> words;
  } tileCases[] = {{1, {1, 2, 0, 0, 0, 0, 0, 0}}, {2, {5, 5, 5, 5, 5, 5, 5, 5}}};
  for (const TileCase& c : tileCases) {
    const RValue* tilemap = &Item(Member(Item(layers, c.layer), "elements"), 0);
    EXPECT_EQ(RValue_AsReal(Member(*tilemap, "width")), 4);
    const RValue* tiles = Member(*tilemap, "tiles");
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->pRefArray->length, 8);
    for (int32_t i = 0; i < 8; ++i) {
      // Tile words are handed to scripts as 64-bit integers, not reals, so the exact kind is
      // checked along with the value.
      EXPECT_EQ(RValue_Kind(Item(tiles, i)), VALUE_INT64);
      EXPECT_EQ(Item(tiles, i).v64, c.words[static_cast<size_t>(i)]) << c.layer << " " << i;
    }
  }
  RValue* instances = Member(info, "instances");
  ASSERT_EQ(instances->pRefArray->length, 2);
  EXPECT_EQ(RValue_AsReal(Member(Item(instances, 1), "x")), 30);
  EXPECT_EQ(static_cast<int32_t>(Member(Item(instances, 1), "id")->v64), 100002);
  RValue_Free(&info);

  // Asked without views, layers without elements, elements without tiles.
  RValue lean = Call("room_get_info", {Real(0), Real(0), Real(1), Real(1), Real(1), Real(0)});
  // A part that was switched off is missing from the struct altogether, not present and empty.
  EXPECT_EQ(Member(lean, "views"), nullptr);
  EXPECT_EQ(Member(Item(Member(Item(Member(lean, "layers"), 1), "elements"), 0), "tiles"), nullptr);
  RValue_Free(&lean);
  // The third switch turns the layers off. The instances are not tied to it and are still listed.
  RValue noLayers = Call("room_get_info", {Real(0), Real(1), Real(1), Real(0), Real(1), Real(1)});
  EXPECT_EQ(Member(noLayers, "layers"), nullptr);
  EXPECT_NE(Member(noLayers, "instances"), nullptr);
  RValue_Free(&noLayers);
  EXPECT_EQ(Error("room_get_info", {Real(1)}),
            "room_get_info argument 1 invalid reference to (room) - requested 1 max is 1");
}

// ---------------------------------------------------------------- sprites and error texts

TEST_F(ResourceBuiltins, SpriteQueriesAndChecks) {
  // After Sprite_Add the table holds the sprite and the test goes on changing it through this
  // pointer; Sprite_FreeAll in TearDown removes it with the rest.
  auto* s = new CSprite();
  s->width = 16;
  s->height = 8;
  s->frameCount = 1;
  Sprite_Add(s, "spr");
  Sprite_Add(new CSprite(), "gone");
  Sprite_Delete(1);
  EXPECT_EQ(Num("sprite_get_width", {Real(0)}), 16);
  // The size queries treat a deleted sprite differently: the width answers -1, while the height
  // raises an error. The max of 2 in that error still counts the deleted slot.
  EXPECT_EQ(Num("sprite_get_width", {Real(1)}), -1);
  EXPECT_EQ(Error("sprite_get_height", {Real(1)}),
            "sprite_get_height argument 1 invalid reference to (sprite) - requested 1 max is 2");
  // Existence is asked by id. A text is no id, even when a sprite has that very name.
  EXPECT_EQ(Num("sprite_exists", {Text("spr")}), 0);
  Call("sprite_set_offset", {Real(0), Real(3), Real(4)});
  EXPECT_EQ(Num("sprite_get_xoffset", {Real(0)}), 3);
  EXPECT_EQ(Num("sprite_set_cache_size", {Real(0), Real(9)}), 0);
  EXPECT_EQ(Error("sprite_get_tpe", {Real(0), Text("x")}), "sprite_get_tpe argument 1 should be a Real!");
  EXPECT_EQ(Error("sprite_delete", {Real(1)}),
            "sprite_delete argument 1 invalid reference to (sprite) - requested 1 max is 2");
  // Changing the kind is enough to reach the refusals: the sprite has no vector data, so each
  // member has to check the kind before it touches any.
  s->kind = kSpriteKindVector;
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"sprite_duplicate", {0}, "sprite_duplicate: not supported for vector sprites"},
      {"sprite_assign", {0, 0}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_merge", {0, 0}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_save", {0, 0}, "sprite_save: not supported for vector sprites"},
      {"sprite_collision_mask", {0, 0, 0, 0, 0, 1, 1, 1, 0}, "sprite_collision_mask: not supported for this sprite type"},
  };
  // The numbers become the argument list. sprite_save also needs a file name, which the table of
  // numbers can't hold, so it is added here.
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    if (std::string(c.name) == "sprite_save") args.push_back(Text("out.png"));
    EXPECT_EQ(Error(c.name, args), c.message);
  }
  // Back to a bitmap sprite, for which the spine collision kind, passed as 4, is refused in turn.
  s->kind = kSpriteKindBitmap;
  EXPECT_EQ(Error("sprite_collision_mask", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(4),
                                           Real(0)}),
            "sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
}

// A sprite whose record holds a sequence gets it: the origin comes from the
// sequence, and the speed built-ins read and write the sequence's speed.
TEST_F(ResourceBuiltins, SpriteSpeedsGoThroughTheSpritesOwnSequence) {
  // Gives the bit pattern of a float, since the sequence record is a list of 32-bit words. memcpy
  // does this without breaking the aliasing rules.
  auto bits = [](float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  zrpack::SpriteDesc timed;
  timed.name = "timed";
  timed.version = 2;
  timed.speed = 30;
  // A lead word, then the record: name, loop mode, speed, speed type, length,
  // origin, volume, and no messages, tracks, events or moments.
  timed.sequence = std::vector<uint32_t>{0, 0, 0, bits(12.5f), 1, bits(8), 7, static_cast<uint32_t>(-3), bits(1), 0, 0, 0, 0};
  zrpack::SpriteDesc plain;
  plain.name = "plain";
  plain.speed = 20;
  plain.speedType = 0;
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddSprites(w, {timed, plain}, {});
  // Both readers have to be installed before LoadGameData, because loading is what runs them over
  // the chunks.
  Sprite_InstallReader();
  Sequence_InstallReaders(g_GameData);
  g_GameData.SetImage(w.Build());
  ASSERT_TRUE(g_GameData.PrePass() && g_GameData.LoadGameData()) << g_GameData.LastError();
  ASSERT_NE(Sprite_Get(0)->sequence, nullptr);
  EXPECT_EQ(Sprite_Get(1)->sequence, nullptr);
  // The origin 7, -3 appears only in the sequence record, so reading it back shows that it was
  // taken from there.
  EXPECT_EQ(Num("sprite_get_xoffset", {Real(0)}), 7);
  EXPECT_EQ(Num("sprite_get_yoffset", {Real(0)}), -3);
  // The sprite's own record says 30 and its sequence says 12.5. With a sequence the sequence's
  // speed is the answer; the plain sprite below falls back to its own 20.
  EXPECT_EQ(Num("sprite_get_speed", {Real(0)}), 12.5);
  EXPECT_EQ(Num("sprite_get_speed_type", {Real(0)}), 1);
  EXPECT_EQ(Num("sprite_get_speed", {Real(1)}), 20);
  // Setting the speed has to reach both the sequence and the sprite's own field. If only one were
  // written, they would drift apart.
  Call("sprite_set_speed", {Real(0), Real(6), Real(0)});
  EXPECT_EQ(Sprite_Get(0)->sequence->playbackSpeed, 6);
  EXPECT_EQ(Sprite_Get(0)->playbackSpeed, 6);
  EXPECT_EQ(Num("sprite_get_speed", {Real(0)}), 6);
  EXPECT_EQ(Num("sprite_get_speed_type", {Real(0)}), 0);

  // A sequence whose message keyframes would run past the end of the file fails
  // the load with the sprite's name.
  timed.sequence = std::vector<uint32_t>{0, 0, 0, bits(12.5f), 1, bits(8), 7, 0, bits(1), 100000};
  zrpack::GameDataWriter cut;
  cut.SetVersion(15);
  zrpack::AddSprites(cut, {timed}, {});
  g_GameData.SetImage(cut.Build());
  // The damage lies inside the sequence record, so PrePass still accepts the file and the failure
  // comes only when the sprites are loaded.
  ASSERT_TRUE(g_GameData.PrePass());
  {
    test_common::RecordingConsole console;
    EXPECT_FALSE(g_GameData.LoadGameData());
    EXPECT_NE(console.Text().find("Error on load\nChunk SPRT: sequence of sprite timed: "), std::string::npos)
        << console.Text();
  }
  // g_GameData is global and the fixture doesn't reset it, so the sprite reader is taken out here
  // before later tests load data of their own.
  g_GameData.SetChunkReader(GameData_Tag("SPRT"), nullptr);
  Sprite_FreeAll();
}

TEST_F(ResourceBuiltins, ErrorTextsOfFontsEffectsAndTextureGroups) {
  struct Case {
    const char* name;
    int argc;
    const char* message;
  } cases[] = {
      {"font_add_sprite", 4, "Trying to create font from non-existing sprite."},
      {"font_add_sprite_ext", 4, "Trying to create font from non-existing sprite."},
      {"fx_create", 2, "fx_create() - wrong number of arguments"},
      {"fx_get_name", 1, "fx_get_name() - parameter should be an FX object"},
      {"fx_get_parameter", 2, "fx_get_parameter() - first parameter should be an FX object"},
      {"fx_set_parameter", 2, "fx_set_parameter() - wrong number of arguments"},
      {"fx_set_parameter", 4, "fx_set_parameter() - first parameter should be an FX object"},
      {"layer_set_fx", 2, "layer_set_fx() - second parameter should be an FX object"},
      {"layer_get_fx", 0, "layer_get_fx() - wrong number of arguments"},
      {"texturegroup_get_sprites", 2, "texturegroup_get_sprites() - needs the name of the texture group"},
      {"sequence_destroy", 0, "sequence_destroy() - requires a sequence ID or object"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    // The same -7 fills each position: it is no FX object, sprite or name. The count of arguments
    // is checked before their types, so fx_set_parameter complains about the number with 2
    // arguments and about the FX object with 4.
    for (int i = 0; i < c.argc; ++i) args.push_back(Real(-7));
    EXPECT_EQ(Error(c.name, args), c.message) << c.name;
  }
  EXPECT_EQ(Error("font_delete", {Real(0)}), "font_delete argument 1 invalid reference to (font) - requested 0 max is 0");
  // Names that match nothing are not errors here: an unknown filter gives -1, and a layer that
  // doesn't exist reports its effects as enabled.
  EXPECT_EQ(Num("fx_create", {Text("_filter_none")}), -1);
  EXPECT_EQ(Num("layer_fx_is_enabled", {Text("no such layer")}), 1);
  EXPECT_EQ(Num("sequence_exists", {Real(0)}), 0);
  // An unknown group name gives an empty array. This differs from an argument that is no name at
  // all, which gives -1 below.
  RValue empty = Call("texturegroup_get_sprites", {Text("no such group")});
  ASSERT_EQ(RValue_Kind(empty), VALUE_ARRAY);
  EXPECT_EQ(empty.pRefArray->length, 0);
  RValue_Free(&empty);
  // A group's lists are asked for by name: anything else gives -1, no array.
  for (const char* list : {"texturegroup_get_textures", "texturegroup_get_sprites", "texturegroup_get_fonts",
                           "texturegroup_get_tilesets"})
    EXPECT_EQ(Num(list, {Real(0)}), -1) << list;
}

TEST_F(ResourceBuiltins, LayerEffectFlagsOfTheTargetRoom) {
  Room_Add();
  CRoom* room = Room_Find(0);
  CLayer* layer = Layer_Create(room, 10, "fx_layer");
  // Points the layer members at room 0, which is not running. The setting is global, so the test
  // puts it back to -1 at the end.
  Layer_SetTargetRoom(0);
  // Layer names are matched without regard to case: "FX_LAYER" switches the effect of "fx_layer",
  // and the next line reads it back through the layer's id.
  Call("layer_enable_fx", {Text("FX_LAYER"), Real(0)});
  EXPECT_EQ(Num("layer_fx_is_enabled", {Real(layer->m_id)}), 0);
  EXPECT_EQ(Num("layer_get_fx", {Text("fx_layer")}), -1);
  Call("layer_clear_fx", {Text("fx_layer")});
  // Switching the effect off left a record for this layer in the room even though no effect was
  // ever set; clearing removes that record.
  EXPECT_FALSE(room->m_effectLayers.Contains(layer->m_id));
  Layer_SetTargetRoom(-1);
}

// ---------------------------------------------------------------- tile sets

struct FixtureTileSets {
  GameData data;
  // Set only when the whole load succeeds, so the test can stop early on a broken fixture.
  bool ok = false;
  FixtureTileSets() {
    zrpack::BackgroundDesc ts;
    ts.name = "__newpath0";  // the same name as a path: the tile set is found first
    ts.tileCount = 8;
    ts.frameCount = 3;
    ts.frameLength = 250000;
    ts.tileColumns = 4;
    // tile 0 starts with 0 (never listed), 1 is still, 2 shows 3 then ends,
    // 5 cycles 5, 6, 7, the others show themselves.
    ts.frames = {0, 4, 4, 1, 1, 1, 3, 0, 9, 3, 3, 3, 4, 4, 4, 5, 6, 7, 6, 6, 6, 7, 7, 7};
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddBackgrounds(w, {ts});
    data.SetImage(w.Build());
    if (!data.PrePass() || !data.LoadGameData()) return;
    const GameDataChunk* chunk = data.KeptChunk(GameData_Tag("BGND"));
    std::string error;
    ok = chunk != nullptr && Background_ReadChunk(*chunk, &error);
  }
  // The common TearDown doesn't release tile sets, so the fixture does it when it goes out of
  // scope.
  ~FixtureTileSets() { Background_FreeAll(); }
};

TEST_F(ResourceBuiltins, TileSetInfoListsAnimatedTiles) {
  FixtureTileSets fixture;
  ASSERT_TRUE(fixture.ok);
  Path_Add();
  EXPECT_EQ(Num("asset_get_type", {Text("__newpath0")}), kAssetTileSet);
  // The tileset queries are not part of the family registered in SetUp, so they are added here
  // before the first call.
  Resource_RegisterTilesetQueries();
  EXPECT_EQ(Str("tileset_get_name", {Real(0)}), "__newpath0");
  EXPECT_EQ(Str("tileset_get_name", {Real(4)}), "<undefined>");
  // Tile set 4 doesn't exist, and each query answers in its own way: the name gives "<undefined>",
  // the info is an undefined value, and the texture coordinates raise an error.
  RValue none = Call("tileset_get_info", {Real(4)});
  EXPECT_EQ(RValue_Kind(none), VALUE_UNDEFINED);
  EXPECT_EQ(Error("tileset_get_uvs", {Real(4)}), "Trying to get texture from non-existing tileset.");
  RValue info = Call("tileset_get_info", {Real(0)});
  ASSERT_EQ(RValue_Kind(info), VALUE_OBJECT);
  EXPECT_EQ(RValue_AsReal(Member(info, "tile_count")), 8);
  EXPECT_EQ(RValue_AsReal(Member(info, "frame_count")), 3);
  // Frame lengths are stored in microseconds and reported in milliseconds: 250000 becomes 250.
  EXPECT_EQ(RValue_AsReal(Member(info, "frame_length_ms")), 250);
  const RValue* frames = Member(info, "frames");
  ASSERT_NE(frames, nullptr);
  // Two of the eight tiles are listed. A tile that shows itself in each frame is not animated and
  // is left out, so the struct is keyed by tile number instead of being a full array.
  EXPECT_EQ(frames->pObj->MemberCount(), 2);
  // Tile 2 has the frames 3, 0, 9: the 0 ends the list, so 3 is kept and the 9 is not reached.
  // Tile 5 has no 0 and keeps all three.
  struct Case {
    const char* tile;
    std::vector<double> entries;
  } cases[] = {{"2", {3}}, {"5", {5, 6, 7}}};
  for (const Case& c : cases) {
    const RValue* list = Member(*frames, c.tile);
    ASSERT_NE(list, nullptr) << c.tile;
    ASSERT_EQ(list->pRefArray->length, static_cast<int32_t>(c.entries.size())) << c.tile;
    for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(Item(list, static_cast<int32_t>(i)).val, c.entries[i]);
  }
  EXPECT_EQ(Member(*frames, "0"), nullptr);
  EXPECT_EQ(Member(*frames, "1"), nullptr);
  RValue_Free(&info);
}

// ---------------------------------------------------------------- instances using a sprite

TEST_F(ResourceBuiltins, SpriteChangesMarkInstancesOfTheRunningRoom) {
  auto* s = new CSprite();
  s->frameCount = 1;
  Sprite_Add(s, "spr");
  Sprite_Add(new CSprite(), "other");
  // The test owns the instances, not the room. Each one is detached before it is deleted.
  struct Deleter {
    void operator()(CInstance* i) const {
    i->Detach();
    delete i;
  }
  };
  std::unique_ptr<CInstance, Deleter> active(new CInstance(0, 0, 100001, -1, false));
  std::unique_ptr<CInstance, Deleter> asleep(new CInstance(0, 0, 100002, -1, false));
  std::unique_ptr<CInstance, Deleter> unrelated(new CInstance(0, 0, 100003, -1, false));
  active->m_spriteIndex = 0;
  asleep->m_spriteIndex = 0;
  unrelated->m_spriteIndex = 1;
  // A local room stands in for the running one. It is declared after the instances and so is
  // destroyed before them.
  CRoom room;
  active->m_roomNext = unrelated.get();
  // The lists are filled by hand as first, last and count; the link from the first active instance
  // to the second is set just above.
  room.m_active = {active.get(), unrelated.get(), 2};
  room.m_deactivated = {asleep.get(), asleep.get(), 1};
  CRoom* saved = g_RunRoom;
  g_RunRoom = &room;
  struct Case {
    const char* name;
    std::vector<double> args;
  } cases[] = {{"sprite_set_offset", {0, 1, 1}}, {"sprite_set_bbox", {0, 0, 0, 4, 4}}, {"sprite_set_bbox_mode", {0, 2}}};
  for (const Case& c : cases) {
    // The flags are cleared before each call, so a mark found afterwards comes from this member
    // and not from the one before.
    for (CInstance* i : {active.get(), asleep.get(), unrelated.get()}) i->m_instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    Call(c.name, args);
    EXPECT_TRUE(active->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.name;
    // Deactivated instances have to be marked as well, or they would come back with a box that
    // belongs to the old sprite settings.
    EXPECT_TRUE(asleep->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.name;
    EXPECT_FALSE(unrelated->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.name;
  }
  // The running room is restored and the lists are emptied while the instances are still alive, so
  // the local room refers to none of them when it is destroyed.
  g_RunRoom = saved;
  active->m_roomNext = nullptr;
  room.m_active = {};
  room.m_deactivated = {};
}

TEST_F(ResourceBuiltins, CollisionMaskSwapsAReversedBox) {
  auto* s = new CSprite();
  s->frameCount = 1;
  s->width = 16;
  s->height = 16;
  Sprite_Add(s, "spr");
  // The box is given as left 10, top 12, right 2, bottom 3. Each reversed pair is swapped, so it
  // is stored as left 2, right 10, top 3, bottom 12.
  Call("sprite_collision_mask", {Real(0), Real(0), Real(2), Real(10), Real(12), Real(2), Real(3), Real(1), Real(0)});
  EXPECT_EQ(s->bboxMode, 2);
  EXPECT_EQ(s->bboxLeft, 2);
  EXPECT_EQ(s->bboxRight, 10);
  EXPECT_EQ(s->bboxTop, 3);
  EXPECT_EQ(s->bboxBottom, 12);
}

TEST_F(ResourceBuiltins, SpriteCopiesCheckKindsInTheirOrder) {
  auto* to = new CSprite();
  auto* from = new CSprite();
  Sprite_Add(to, "to");
  Sprite_Add(from, "from");
  // Both sprites are of a kind that is refused, so the message tells which check ran first: the
  // vector source is named, not the skeleton destination.
  to->kind = kSpriteKindSkeleton;
  from->kind = kSpriteKindVector;
  // The vector checks come before the skeleton ones.
  EXPECT_EQ(Error("sprite_assign", {Real(0), Real(1)}),
            "sprite_assign: not supported for vector sprites - source sprite is a vector sprite");
  from->kind = kSpriteKindBitmap;
  EXPECT_EQ(Error("sprite_merge", {Real(0), Real(1)}),
            "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite");
  to->kind = kSpriteKindBitmap;
  from->kind = kSpriteKindSkeleton;
  from->frameCount = 1;
  EXPECT_EQ(Error("sprite_assign", {Real(0), Real(1)}),
            "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite");
  EXPECT_EQ(Error("sprite_duplicate", {Real(1)}), "sprite_duplicate: not supported for skeleton based sprites");
  EXPECT_EQ(Error("sprite_set_bbox_mode", {Real(1), Real(0)}),
            "sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
  EXPECT_EQ(Error("sprite_collision_mask",
                  {Real(1), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Real(0)}),
            "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
  EXPECT_EQ(Error("sprite_collision_mask",
                  {Real(1), Real(0), Real(1), Real(0), Real(0), Real(1), Real(1), Real(2), Real(0)}),
            "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
  EXPECT_EQ(Error("sprite_set_alpha_from_sprite", {Real(0), Real(1)}),
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
            "vector sprite");
  // A sprite that never got frame bitmaps of its own.
  EXPECT_EQ(Error("sprite_add_from_surface", {Real(0), Real(0), Real(0), Real(0), Real(4), Real(4), Real(0), Real(0)}),
            "sprite_add_from_surface() requires the destination sprite to have been duplicated");
  // Nothing to save without a file name; nothing made from an empty rectangle.
  EXPECT_EQ(Error("sprite_save_strip", {Real(0), Text("")}), "");
  // One side of the rectangle is 0, so no sprite is made. The answer is a reference with index -1,
  // and the sprite count stays at 2.
  RValue none = Call("sprite_create_from_surface",
                     {Real(0), Real(0), Real(0), Real(0), Real(4), Real(0), Real(0), Real(0), Real(0)});
  EXPECT_EQ(RValue_Kind(none), VALUE_REF);
  EXPECT_EQ(static_cast<int32_t>(none.v64), -1);
  EXPECT_EQ(Sprite_Count(), 2);
  // Addresses are fetched (tests/DU_Vodire/Files/Networking/sprites).
  EXPECT_EQ(Num("sprite_add", {Text("no_such_file.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
  EXPECT_EQ(Sprite_Count(), 2);
  // A file that is nowhere is reported at once and leaves no sprite.
  const int32_t posted = Async_RequestCount();
  // The failure is also reported as an asynchronous event, which is why one more request is
  // waiting although the call itself gave -1.
  EXPECT_EQ(Num("sprite_add_ext", {Text("no_such_file.png"), Real(0), Real(0), Real(0), Real(1)}), -1);
  EXPECT_FALSE(Sprite_Exists(2));
  EXPECT_EQ(Async_RequestCount(), posted + 1);
  ImageRequest_UpdateAll();
  ImageRequest_UpdateAll();
  EXPECT_EQ(ImageRequest_Count(), 0u);
}

// The image-loaded events delivered: "id", "http_status" and "status" of each.
std::vector<std::array<double, 3>> g_ImageEvents;

// Reads a number from a map by key. A missing map or key gives -1000, a value none of the expected
// events contains, so it can't pass for a real entry. The key can be freed before the result is
// read because the pair belongs to the map.
double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DS_GetMap(map);
  RValue k;
  RValue_SetNewString(&k, key);
  const DsMapPair* p = m != nullptr ? m->Find(&k) : nullptr;
  RValue_Free(&k);
  return p != nullptr ? RValue_AsReal(&p->value) : -1000;
}

TEST_F(ResourceBuiltins, SpriteAddExtLoadsVectorAndSkeletonFilesAndReportsFailuresWithoutASprite) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spd_add_ext_files";
  // Files left by an earlier run that was cut short are removed first, so each load sees just what
  // is written here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zrpack::VectorSWFDesc v;
  v.items.resize(1);
  v.items[0].groups.resize(1);
  v.items[0].groups[0].fills.resize(1);
  // The shape is given in twentieths of a unit: 6 * 20 by 4 * 20 makes a sprite 6 wide, as checked
  // after loading.
  v.items[0].groups[0].subShapes.push_back(zrpack::VectorRect(0, 0, 6 * 20, 4 * 20, 0, false));
  v.bounds = {0, 6 * 20, 0, 4 * 20};
  v.frames.resize(1);
  v.frames[0].items.resize(1);
  const std::vector<uint8_t> bytes = zrpack::VectorSWFBytes(v);
  // Written as a temporary, the stream is closed at the end of the statement, so the file is
  // complete before it is loaded. The capital in the extension checks that the file type is
  // recognised whatever its case.
  std::ofstream(dir / "box.Zrs", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The same data with its last 8 bytes missing: the type is recognised, but the content can't be
  // read to its end.
  std::ofstream(dir / "cut.zrs", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 8);
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
  std::ofstream(dir / "rig.json") << zrpack::SkeletonJson(rig);
  std::ofstream(dir / "rig.atlas") << zrpack::SkeletonAtlas(rig);
  std::ofstream(dir / "bad.json") << "{\"bones\":[]}";
  LoadSave_SetBundleDirectory((dir.string() + "/").c_str());
  g_ImageEvents.clear();
  // The callback captures nothing, so the events go into a global list. The values are read inside
  // the callback, while the event's map is the current one.
  Async_SetDispatch([](int32_t subType) {
    if (subType == kAsyncImageLoaded)
      g_ImageEvents.push_back({MapNumber(Async_CurrentMap(), "id"), MapNumber(Async_CurrentMap(), "http_status"),
                               MapNumber(Async_CurrentMap(), "status")});
  });
  auto add = [&](const char* name) {
    return static_cast<int32_t>(Num("sprite_add_ext", {Text(name), Real(0), Real(3), Real(2), Real(1)}));
  };
  // Vector data is a sprite on return, with no event.
  const int32_t box = add("box.Zrs");
  ASSERT_GE(box, 0);
  EXPECT_EQ(Sprite_Get(box)->kind, kSpriteKindVector);
  EXPECT_EQ(Sprite_Get(box)->width, 6);
  EXPECT_EQ(Sprite_Get(box)->xorigin, 3);
  EXPECT_EQ(Sprite_Get(box)->yorigin, 2);
  // A skeleton is a sprite on return too; its event comes from the loader's pump.
  const int32_t skeleton = add("rig.json");
  ASSERT_GE(skeleton, 0);
  EXPECT_EQ(Sprite_Get(skeleton)->kind, kSpriteKindSkeleton);
  const int32_t count = Sprite_Count();
  // Damaged files and a file found nowhere leave no sprite, and say so at once.
  EXPECT_EQ(add("cut.zrs"), -1);
  EXPECT_EQ(add("bad.json"), -1);
  EXPECT_EQ(add("none.zrs"), -1);
  EXPECT_EQ(Sprite_Count(), count);
  // Delivered before the loader's pump has run, so only failures reported at once can appear. The
  // skeleton loaded earlier must not be among them yet.
  AsyncEvents_Deliver();
  // The events come in the order of the calls. The two damaged files give status -4 and the file
  // that isn't there -3; all carry the id -1, as no sprite was made.
  const std::vector<std::array<double, 3>> atOnce = {{-1, 0, -4}, {-1, 0, -4}, {-1, 0, -3}};
  EXPECT_EQ(g_ImageEvents, atOnce);
  // The first pass of the pump posts the skeleton's event, with its sprite id, 200 and status 0.
  // After the second pass no request is left.
  ImageRequest_UpdateAll();
  AsyncEvents_Deliver();
  ASSERT_EQ(g_ImageEvents.size(), 4u);
  EXPECT_EQ(g_ImageEvents[3], (std::array<double, 3>{static_cast<double>(skeleton), 200, 0}));
  ImageRequest_UpdateAll();
  EXPECT_EQ(ImageRequest_Count(), 0u);
  // The callback and the bundle directory are global, so both are reset for the tests that follow.
  Async_SetDispatch(nullptr);
  LoadSave_SetBundleDirectory("");
  std::filesystem::remove_all(dir);
}

TEST_F(ResourceBuiltins, NineSliceStructsOfSprites) {
  Sprite_Add(new CSprite(), "spr");
  RValue first = Call("sprite_get_nineslice", {Real(0)});
  RValue second = Call("sprite_get_nineslice", {Real(0)});
  ASSERT_NE(NineSlice_Of(&first), nullptr);
  // Both calls give the same object, the one the sprite itself holds, so a change a script makes
  // to it is a change to the sprite.
  EXPECT_EQ(NineSlice_Of(&first), NineSlice_Of(&second));
  EXPECT_EQ(Sprite_Get(0)->nineSlice, NineSlice_Of(&first));
  {
    test_common::RecordingConsole console;
    RValue plain;
    RValue_SetUndefined(&plain);
    Struct_New(&plain);
    // A struct that is no nine-slice object gives -1 and a console line, not a script error, and
    // the sprite keeps the object it had.
    EXPECT_EQ(Num("sprite_set_nineslice", {Real(0), plain}), -1);
    EXPECT_EQ(console.Text(),
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
  }
  EXPECT_EQ(Sprite_Get(0)->nineSlice, NineSlice_Of(&first));
  // Passing -1 takes the nine-slice object off the sprite.
  Call("sprite_set_nineslice", {Real(0), Real(-1)});
  EXPECT_EQ(Sprite_Get(0)->nineSlice, nullptr);
  RValue made = Call("sprite_nineslice_create", {});
  // The created object is handed to Call, which frees that reference, so it is not released with
  // the other two at the end.
  Call("sprite_set_nineslice", {Real(0), made});
  EXPECT_EQ(Sprite_Get(0)->nineSlice, NineSlice_Of(&made));
  EXPECT_EQ(Error("sprite_get_nineslice", {Real(0), Real(1)}),
            "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
  EXPECT_EQ(Error("sprite_set_nineslice", {Real(0)}),
            "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
  Call("sprite_set_nineslice", {Real(0), Real(-1)});
  RValue_Free(&first);
  RValue_Free(&second);
}

TEST_F(ResourceBuiltins, FontSwitchesAndMissingFonts) {
  Call("font_add_enable_aa", {Real(0)});
  EXPECT_EQ(Num("font_add_get_enable_aa", {}), 0);
  // The switch is global, so the test leaves it on.
  Call("font_add_enable_aa", {Real(1)});
  EXPECT_EQ(Num("font_add_get_enable_aa", {}), 1);
  EXPECT_EQ(Num("font_exists", {Text("x")}), 0);
  EXPECT_EQ(Str("font_get_name", {Real(3)}), "<undefined>");
  EXPECT_EQ(Num("font_set_cache_size", {Real(0), Real(1)}), 0);
  EXPECT_EQ(Num("font_add", {Text("no_such_font.ttf"), Real(12), Real(0), Real(0), Real(32), Real(127)}), -1);
}

TEST_F(ResourceBuiltins, TextureDebugMessagesByLevel) {
  // The hooks have to be installed, as the cases below call them directly instead of loading a
  // texture.
  ASSERT_NE(g_GR_TextureHooks.resident, nullptr);
  ASSERT_NE(g_GR_TextureHooks.released, nullptr);
  Texture page;
  page.pageIndex = 3;
  page.width = 64;
  page.height = 32;
  Texture scratch;  // a texture of no page
  struct Case {
    int32_t level;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, ""},  // pages without a group only from level 2
      {2, "Texture unpacked - Group: None, Texture ID: 3, Width: 64, Height 32\n"
          "Texture flushed - Group: None, Texture ID: 3, Width: 64, Height 32\n"},
  };
  for (const Case& c : cases) {
    // The level is set before recording starts, so the recorded text holds only what the hooks
    // print.
    Call("texture_debug_messages", {Real(c.level)});
    test_common::RecordingConsole console;
    g_GR_TextureHooks.resident(&page);
    g_GR_TextureHooks.released(&page);
    // A texture that belongs to no page prints nothing, even at level 2.
    g_GR_TextureHooks.resident(&scratch);
    EXPECT_EQ(console.Text(), c.text) << c.level;
  }
  // The level is global; 0 silences the messages for later tests.
  Call("texture_debug_messages", {Real(0)});
}

TEST_F(ResourceBuiltins, ADuplicatedRoomsCamerasAreNoLongerRoomCopies) {
  // The camera manager is not reset by the fixture, so the test does it before and after its own
  // work.
  g_CM.Reset();
  Room_Add();
  CCamera* camera = g_CM.CreateCamera();
  camera->roomViewCopy = true;
  Room_Find(0)->m_views[0]->m_cameraId = camera->cameraId;
  ASSERT_EQ(Num("room_duplicate", {Real(0)}), 1);
  const int32_t id = Room_Find(1)->m_views[0]->m_cameraId;
  ASSERT_NE(id, -1);
  ASSERT_NE(g_CM.GetCamera(id), nullptr);
  // The original camera carries the mark of a room copy. The camera the duplicated room refers to
  // must not, or it would be treated as a temporary copy.
  EXPECT_FALSE(g_CM.GetCamera(id)->roomViewCopy);
  Room_FreeAll();
  g_CM.Reset();
}

// An FX object on a plain host, as the effects manager makes them for filters.
RValue MakeFx() {
  auto def = std::make_shared<FXDefinition>();
  def->name = "_filter_tint";
  def->type = kFXFilter;
  FXParameter tint;
  tint.name = "g_Tint";
  tint.type = kFXParamFloat;
  tint.elements = 4;
  FXParameter amount;
  amount.name = "g_Amount";
  amount.type = kFXParamFloat;
  amount.elements = 1;
  // Only this parameter has a default. It gives the 0.5 that the test reads before anything is
  // set.
  amount.defaults = {FXValue{0.5, ""}};
  def->parameters = {tint, amount};
  RValue host;
  RValue_SetUndefined(&host);
  Struct_New(&host);
  auto* fx = new EffectInstance(host.pObj, def);
  // Creating the instance doesn't fill in the values; the defaults are applied in this separate
  // step.
  g_EffectsManager.ApplyDefaults(fx);
  RValue v;
  RValue_FromObject(&v, fx);
  return v;
}

TEST_F(ResourceBuiltins, FxParametersAndLayers) {
  RValue fx = MakeFx();
  // Gives a counted copy for each call, as Call frees what it gets while the test needs the effect
  // to the end.
  auto same = [&fx] {
    RValue v;
    RValue_Copy(&v, &fx);
    return v;
  };
  EXPECT_EQ(Str("fx_get_name", {same()}), "_filter_tint");
  RValue names = Call("fx_get_parameter_names", {same()});
  ASSERT_EQ(RValue_Kind(names), VALUE_ARRAY);
  ASSERT_EQ(names.pRefArray->length, 2);
  EXPECT_STREQ(RValue_StringText(&names.pRefArray->items[1]), "g_Amount");
  RValue_Free(&names);
  EXPECT_EQ(Num("fx_get_parameter", {same(), Text("g_Amount")}), 0.5);
  // An unknown parameter gives -1 without an error.
  EXPECT_EQ(Num("fx_get_parameter", {same(), Text("nope")}), -1);
  // Four values make a four-component parameter.
  Call("fx_set_parameter", {same(), Text("g_Tint"), Real(1), Real(0.5), Real(0.25), Real(1)});
  RValue tint = Call("fx_get_parameter", {same(), Text("g_Tint")});
  ASSERT_EQ(RValue_Kind(tint), VALUE_ARRAY);
  ASSERT_EQ(tint.pRefArray->length, 4);
  EXPECT_EQ(tint.pRefArray->items[2].val, 0.25);
  RValue_Free(&tint);
  RValue values;
  RValue_SetUndefined(&values);
  Struct_New(&values);
  ZRObjectBase::AddReal(values.pObj, "g_Amount", 0.75, MEMBER_ENUMERABLE | MEMBER_WRITABLE | MEMBER_CONFIGURABLE);
  Call("fx_set_parameters", {same(), values});
  RValue all = Call("fx_get_parameters", {same()});
  ASSERT_EQ(RValue_Kind(all), VALUE_OBJECT);
  // Read back through a new struct, so the value shows that the setter changed the effect and not
  // just the struct passed in.
  EXPECT_EQ(RValue_AsReal(Member(all, "g_Amount")), 0.75);
  // A struct of its own class (instanceof names its prototype's), printed as a struct.
  EXPECT_STREQ(all.pObj->m_className, "EffectParameterObject");
  ASSERT_NE(all.pObj->m_prototype, nullptr);
  EXPECT_STREQ(all.pObj->m_prototype->m_className, "[[EffectParameterObject]]");
  EXPECT_NE(all.pObj->m_prototype->FindMemberByName("toString"), nullptr);
  RValue_Free(&all);
  EXPECT_EQ(Num("fx_get_single_layer", {same()}), 0);
  Call("fx_set_single_layer", {same(), Real(1)});
  EXPECT_EQ(Num("fx_get_single_layer", {same()}), 1);
  EXPECT_EQ(Error("fx_set_parameters", {same(), Real(3)}),
            "fx_set_parameters() - second parameter should be a parameter struct");

  Room_Add();
  CRoom* room = Room_Find(0);
  CLayer* layer = Layer_Create(room, 10, "glow");
  Layer_SetTargetRoom(0);
  Call("layer_set_fx", {Text("glow"), same()});
  // The same layer is addressed by name and then by id. The second call replaces the first record,
  // so the room still has one effect layer.
  Call("layer_set_fx", {Real(layer->m_id), same()});
  EXPECT_EQ(room->m_effectLayers.count, 1);
  RValue got = Call("layer_get_fx", {Text("glow")});
  // The effects behind the two values are compared, as the layer has to return the same effect and
  // not a copy of it.
  EXPECT_EQ(EffectsManager::FXOf(got), EffectsManager::FXOf(fx));
  RValue_Free(&got);
  Call("layer_clear_fx", {Text("glow")});
  EXPECT_EQ(room->m_effectLayers.count, 0);
  EXPECT_EQ(Num("layer_get_fx", {Text("glow")}), -1);
  Layer_SetTargetRoom(-1);
  RValue_Free(&fx);
}

TEST_F(ResourceBuiltins, ParticleSystemsAreFoundByName) {
  zrpack::ParticleSystemDesc rain;
  rain.name = "ps_rain";
  zrpack::ParticleSystemDesc thing;
  thing.name = "thing";  // also an object's name: the object comes first
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddParticles(w, {}, {rain, thing});
  GameData data;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  const GameDataChunk* chunk = data.KeptChunk(GameData_Tag("PSYS"));
  ASSERT_NE(chunk, nullptr);
  std::string error;
  ASSERT_TRUE(Particle_LoadSystemAssets(*chunk, &error)) << error;
  Object_AddForTest(0, "thing", -1);
  EXPECT_EQ(Num("asset_get_type", {Text("ps_rain")}), kAssetParticleSystem);
  EXPECT_EQ(Num("asset_get_index", {Text("ps_rain")}), 0);
  // The name belongs to particle system 1 as well, but the object is found first. Asked by type
  // and index, further down, the system still gives its name.
  EXPECT_EQ(Num("asset_get_type", {Text("thing")}), kAssetObject);
  RValue ids = Call("asset_get_ids", {Real(kAssetParticleSystem)});
  ASSERT_EQ(ids.pRefArray->length, 2);
  EXPECT_EQ(static_cast<int32_t>(ids.pRefArray->items[1].v64), 1);
  RValue_Free(&ids);
  std::string name;
  EXPECT_FALSE(Asset_GetName(2, kAssetParticleSystem, &name));
  EXPECT_TRUE(Asset_GetName(1, kAssetParticleSystem, &name));
  EXPECT_EQ(name, "thing");
  // Particle systems are not released by the common TearDown.
  ParticleSystemAsset_FreeAll();
}

TEST_F(ResourceBuiltins, MethodValuesNameTheirFunction) {
  Function_Add("test_twice", F_TestTwice, -1, false);
  RValue method;
  // The method is made from the function pointer alone, with no name. script_get_name can give
  // "test_twice" because the same function is registered under that name above.
  RValue_FromObject(&method, JS_CreateNativeFunction(F_TestTwice, -1, false));
  auto copy = [&method] {
    RValue v;
    RValue_Copy(&v, &method);
    return v;
  };
  EXPECT_EQ(Num("script_execute", {copy(), Real(3), Real(4)}), 2014);
  EXPECT_EQ(Str("script_get_name", {copy()}), "test_twice");
  RValue_Free(&method);
}

TEST_F(ResourceBuiltins, AnEmptyRoomSlotAnswersWithDefaults) {
  zrpack::RoomDesc gap;
  // Writes a slot without a room, so the room that follows gets index 1 and slot 0 is inside the
  // table but empty.
  gap.present = false;
  zrpack::RoomDesc room;
  room.name = "rm_only";
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, {gap, room});
  GameData data;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  std::string error;
  ASSERT_TRUE(Room_ReadChunk(*data.KeptChunk(GameData_Tag("ROOM")), data.Version(), &error)) << error;
  ASSERT_EQ(Room_Count(), 2);
  EXPECT_EQ(Num("room_exists", {Real(0)}), 0);
  // An empty slot is no range error: the members answer with -1 or undefined. Only room_assign
  // raises an error when its source is empty.
  EXPECT_EQ(Num("room_instance_add", {Real(0), Real(1), Real(2), Real(0)}), -1);
  RValue info = Call("room_get_info", {Real(0)});
  EXPECT_EQ(RValue_Kind(info), VALUE_UNDEFINED);
  EXPECT_EQ(Num("room_duplicate", {Real(0)}), -1);
  EXPECT_EQ(Num("room_get_camera", {Real(0), Real(0)}), -1);
  EXPECT_EQ(Error("room_assign", {Real(1), Real(0)}), "Error assigning a room.");
  EXPECT_EQ(Num("asset_get_index", {Text("rm_only")}), 1);
}

// Every member called by id without arguments, and with undefined, text and
// negative values up to its registered count: script errors at most, never a crash.
TEST_F(ResourceBuiltins, BadArgumentsNeverCrash) {
  Object_AddForTest(0, "o", -1);
  Sprite_Add(new CSprite(), "s");
  Room_Add();
  const int32_t count = kResourceFunctionCount;
  for (int32_t i = 0; i < count; ++i) {
    // Taken as a copy, so the name and the count stay as they were whatever the calls below do to
    // the table.
    const BuiltinFunction f = g_BuiltinFunctions[i];
    // A negative count marks a member that takes any number of arguments; three are passed to
    // those.
    const int n = f.argumentCount < 0 ? 3 : f.argumentCount;
    // Form 0 passes nothing, 1 undefined values, 2 texts and 3 large negative numbers. The message
    // Error returns is ignored: an error and a normal return are both fine.
    for (int form = 0; form < 4; ++form) {
      std::vector<RValue> args;
      for (int k = 0; form > 0 && k < n; ++k) {
        if (form == 1) {
          RValue u;
          RValue_SetUndefined(&u);
          args.push_back(u);
        } else if (form == 2) {
          args.push_back(Text("zz"));
        } else {
          args.push_back(Real(-1e9));
        }
      }
      // Puts the member and the form into the failure report; without it a failure in this loop
      // would not say which call caused it.
      SCOPED_TRACE(std::string(f.name) + " form " + std::to_string(form));
      if (form == 0)
        Error("script_execute", {Real(i)});  // a call by id passes no arguments at all
      else
        Error(f.name, std::move(args));
    }
  }
}

}  // namespace

// The resource family installs the reference test that handle_parse and the
// JSON reader use: a reference names an asset that exists, an index inside the
// buffer or particle-type table, an instance id handed out, a live surface.
TEST_F(ResourceBuiltins, ReferencesNameOnlyWhatExists) {
  Sprite_Add(new CSprite(), "spr");
  Sprite_Add(new CSprite(), "gone");
  Sprite_Delete(1);
  const int32_t buffer = Buffer_Create(8, 1, 1);
  const int32_t type = ParticleType_Create();
  // Kept and put back at the end, because the counter is global and the fixture doesn't reset it.
  const int32_t lastId = Room_LastInstanceId();
  // An instance reference is judged by the ids handed out so far, not by a living instance: 100010
  // counts as existing although no instance was made, and 100011 doesn't.
  Room_SetLastInstanceId(100010);
  DS_RegisterFunctions();  // data-structure references are asked of ds_exists
  DS_FreeAll();
  const int32_t list = DS_CreateList();
  const int32_t dbgref = DBGRef_Register(std::make_unique<DBGRef>());
  // For the tables the first index past the end and -1 have to fail. Sprite 1 fails because it was
  // deleted, and sprite 7 because it never was there. The list's id fails under another structure
  // code, so the code has to fit as well as the id.
  struct Case {
    uint32_t code;
    int32_t index;
    bool exists;
  } cases[] = {
      {0x4000002u, dbgref, true},  {0x4000002u, DBGRef_Count(), false},    {0x4000002u, -1, false},
      {0x1000001u, 0, true},       {0x1000001u, 1, false},          {0x1000001u, 7, false},
      {0x8000001u, buffer, true},  {0x8000001u, Buffer_SlotCount(), false}, {0x8000001u, -1, false},
      {0x4000010u, type, true},    {0x4000010u, ParticleType_Count(), false},   {0x4000001u, 100010, true},
      {0x4000001u, 100011, false}, {0x4000001u, -5, false},         {0x8000004u, 12345, false},
      {0x1000003u, 0, false},      {0x6000000u, 3, true},           {0x2000001u, list, true},
      {0x2000002u, list, false},   {0x2000001u, list + 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Handle_Exists(c.code, c.index), c.exists) << std::hex << c.code << std::dec << " " << c.index;
  }
  // The data structures, the particle type and the buffer are released here, as TearDown doesn't
  // cover them.
  DS_FreeAll();
  Room_SetLastInstanceId(lastId);
  ParticleType_Destroy(type);
  Buffer_Free(buffer);
}

// JSON's reference tags name assets by their names and find them again by name,
// only as the type the tag gives and only while the asset is there.
TEST_F(ResourceBuiltins, JsonReferenceTagsCarryAssetNames) {
  Sprite_Add(new CSprite(), "spr");
  Sprite_Add(new CSprite(), "gone");
  Sprite_Delete(1);
  RValue sprite = Ref(0x1000001u, 0);
  EXPECT_EQ(Json_Stringify(&sprite, false), "\"@ref sprite(spr)\"");
  // A deleted sprite is written with -1 in place of its former name, so the text can't later find
  // another sprite of that name.
  RValue deleted = Ref(0x1000001u, 1);
  EXPECT_EQ(Json_Stringify(&deleted, false), "\"@ref sprite(-1)\"");
  struct Case {
    const char* text;
    int32_t index;
  } cases[] = {
      {"\"@ref sprite(spr)\"", 0},      // found again
      {"\"@ref sprite(gone)\"", -1},    // deleted
      {"\"@ref sprite(nothing)\"", -1}, // no such name
      {"\"@ref object(spr)\"", -1},     // a name of another type
  };
  for (const Case& c : cases) {
    RValue v;
    RValue_SetUndefined(&v);
    ASSERT_TRUE(Json_Parse(&v, c.text)) << c.text;
    // A name that isn't found still parses as a reference, with index -1, and doesn't make the
    // parse fail.
    ASSERT_EQ(RValue_Kind(v), VALUE_REF) << c.text;
    EXPECT_EQ(static_cast<int32_t>(v.v64 & 0xFFFFFFFF), c.index) << c.text;
    // Character 6 of the text is the first letter of the type, after the quote, "@ref" and a
    // space: 's' for sprite, otherwise object. The type given in the tag is kept even when the
    // name was not found.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(v.v64) >> 32), c.text[6] == 's' ? 0x1000001u : 0x1000000u);
    RValue_Free(&v);
  }
}
