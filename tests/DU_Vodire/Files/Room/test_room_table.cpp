// The room table and room records: templates read from the "ROOM" chunk, their
// fields and defaults, the lookups and the room order, run-time rooms and
// instance records, and the load path through the game data reader.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "tests/DU_Vodire/Files/Room/room_test_util.h"

using namespace roomtest;
using zrpack::RoomDesc;

namespace {

// Only the name is set, so the other fields keep the RoomDesc defaults and a test spells out just
// the values it checks.
RoomDesc Named(const char* name) {
  RoomDesc r;
  r.name = name;
  return r;
}

TEST(RoomTable, TemplateTakesTheRecordsFields) {
  RoomDesc desc = Named("rm_a");
  desc.caption = "A";
  desc.width = 800;
  desc.height = 600;
  desc.speed = 50;
  desc.persistent = true;
  desc.colour = 0x123456;
  desc.showColour = false;
  desc.flags = 1 | 2;  // views on, clear the viewports, bit 2 clear: clear the display buffer
  desc.physics = true;
  desc.gravityX = 0.9f;
  desc.gravityY = -10.7f;
  desc.pixToMeters = 0.25f;
  zrpack::RoomViewDesc v;
  v.visible = true;
  v.viewX = 3;
  v.viewWidth = 320;
  v.portWidth = 1280;
  v.followObject = 4;
  desc.views = {v};
  LoadedRooms loaded({desc});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  CRoom* room = Room_Find(0);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room->m_name, "rm_a");
  EXPECT_STREQ(room->m_caption, "A");
  EXPECT_EQ(room->m_width, 800);
  EXPECT_EQ(room->m_height, 600);
  EXPECT_EQ(room->m_speed, 50);
  EXPECT_TRUE(room->m_persistent);
  EXPECT_EQ(room->m_colour, 0x123456u);
  EXPECT_FALSE(room->m_showColour);
  EXPECT_TRUE(room->m_enableViews);
  EXPECT_TRUE(room->m_clearViewportBackground);
  EXPECT_TRUE(room->m_clearDisplayBuffer);
  EXPECT_TRUE(room->m_physicsWorld);
  // The two inputs rule out the other conversions: rounding would turn 0.9 into 1, and both
  // rounding and flooring would turn -10.7 into -11.
  EXPECT_EQ(room->m_physicsGravityX, 0);  // truncated towards zero
  EXPECT_EQ(room->m_physicsGravityY, -10);
  EXPECT_FLOAT_EQ(room->m_physicsPixToMeters, 0.25f);
  EXPECT_STREQ(room->m_creationCodeName, "");
  EXPECT_EQ(room->m_creationCode, nullptr);  // code id -1
  const RoomView* view = room->m_views[0];
  EXPECT_TRUE(view->m_visible);
  EXPECT_FLOAT_EQ(view->m_viewX, 3.0f);
  EXPECT_FLOAT_EQ(view->m_viewWidth, 320.0f);
  EXPECT_EQ(view->m_portWidth, 1280);
  EXPECT_EQ(view->m_followObject, 4);
  EXPECT_FLOAT_EQ(view->m_angle, 0.0f);
  // Views the record does not list keep the defaults.
  EXPECT_FALSE(room->m_views[7]->m_visible);
  // The record lists a single view, yet slot 7 holds a view object with defaults rather than null,
  // so it can be read without a check.
  EXPECT_FLOAT_EQ(room->m_views[7]->m_viewWidth, 640.0f);
  EXPECT_EQ(room->m_views[7]->m_borderH, 32);
  EXPECT_EQ(room->m_views[7]->m_speedH, -1);
  EXPECT_EQ(room->m_views[7]->m_surfaceId, -1);
}

// The second argument of LoadedRooms is the format version. The description asks for physics and a
// gravity of 10, so false and 0 show that the values are dropped, not that they were never given.
TEST(RoomTable, DataOfFormatVersionFiveLoadsNoPhysics) {
  RoomDesc desc = Named("rm");
  desc.physics = true;
  desc.gravityY = 10.0f;
  LoadedRooms loaded({desc}, 5);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_FALSE(Room_Find(0)->m_physicsWorld);
  EXPECT_EQ(Room_Find(0)->m_physicsGravityY, 0);
}

TEST(RoomTable, InstanceRecordsRegisterTheirCodeInTheInstanceCodeTable) {
  RoomDesc desc = Named("rm");
  zrpack::RoomInstanceDesc a;
  a.id = 100005;
  a.creationCode = 3;
  a.preCreationCode = -1;
  desc.instances = {a};
  // The code table is global and may already hold entries, so the expected indices are counted
  // from its size before the load.
  const int32_t before = g_CodeTable.count;
  LoadedRooms loaded({desc});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const RoomInstanceTable* table = Room_Find(0)->m_instanceTable;
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, 1);
  EXPECT_EQ(table->records[0].id, 100005);
  // The loaded record holds an index into the code table, not the code id from the room data: id 3
  // becomes `before`, and the entry found there carries the 3 in m_index.
  EXPECT_EQ(table->records[0].creationCode, before);
  // An id of -1 still uses up an index. The record therefore never shows -1 here, and whoever runs
  // the code has to expect a null entry from Code_GetByIndex.
  EXPECT_EQ(table->records[0].preCreationCode, before + 1);
  ASSERT_NE(Code_GetByIndex(before), nullptr);
  EXPECT_EQ(Code_GetByIndex(before)->m_index, 3);
  EXPECT_EQ(Code_GetByIndex(before + 1), nullptr);  // id -1: an empty entry
}

// Each case sets one of the two counts and leaves the other at 0, so the message tells which check
// stopped the load.
TEST(RoomTable, LegacyBackgroundsAndTilesStopTheLoad) {
  struct Case {
    uint32_t backgrounds, tiles;
    const char* message;
  } cases[] = {{1, 0, "Background found"}, {0, 2, "Room tiles found\n"}};
  for (const Case& c : cases) {
    RoomDesc desc = Named("rm");
    desc.legacyBackgrounds = c.backgrounds;
    desc.legacyTiles = c.tiles;
    LoadedRooms loaded({desc});
    EXPECT_FALSE(loaded.ok);
    // The whole text is compared, line breaks included: the tiles case ends in a newline, "Error
    // on load\nRoom tiles found\n", and the backgrounds case does not.
    EXPECT_EQ(loaded.error, std::string("Error on load\n") + c.message);
  }
}

TEST(RoomTable, LookupsByIndexAndName) {
  RoomDesc empty;
  // An absent room keeps its place in the table. Index 1 stays empty and "rm_third" stays at 2,
  // which is why Room_Count gives 3 and Room_CountDefined gives 2.
  empty.present = false;
  // The order {2, 0} runs against the indices, so a lookup that followed the table instead of the
  // order would give other answers below.
  LoadedRooms loaded({Named("rm_first"), empty, Named("rm_third")}, 15, {2, 0});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(Room_Count(), 3);
  EXPECT_EQ(Room_CountDefined(), 2);
  // The cases step off both ends of the table (-1 and 3) and onto the gap at 1; all three answer
  // with the same placeholder name, never null.
  struct Case {
    int32_t index;
    bool exists;
    const char* name;
  } cases[] = {{-1, false, "<undefined>"}, {0, true, "rm_first"}, {1, false, "<undefined>"},
               {2, true, "rm_third"},      {3, false, "<undefined>"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Room_Exists(c.index), c.exists) << c.index;
    EXPECT_STREQ(Room_GetName(c.index), c.name) << c.index;
  }
  EXPECT_EQ(Room_FindByName("rm_third"), 2);
  EXPECT_EQ(Room_FindByName("RM_THIRD"), -1);  // case-sensitive
  EXPECT_EQ(Room_FindByName(nullptr), -1);
  std::vector<int32_t> ids;
  Room_ListIndices(&ids);
  // The list follows the table, not the room order: {0, 2} here, although the order is {2, 0}.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_GetLastInOrder(), 0);
  EXPECT_EQ(Room_GetNext(2), 0);
  EXPECT_EQ(Room_GetPrevious(0), 2);
  // The value -1 stands both for the end of the order and for a room outside it, so a caller
  // cannot tell the two apart from the result.
  EXPECT_EQ(Room_GetNext(0), -1);      // last of the order
  EXPECT_EQ(Room_GetPrevious(2), -1);  // first of the order
  EXPECT_EQ(Room_GetNext(1), -1);      // not in the order
}

TEST(RoomTable, OrderOfOneRoomHasNoNextOrPrevious) {
  LoadedRooms loaded({Named("rm")}, 15, {0});
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(Room_GetNext(0), -1);
  EXPECT_EQ(Room_GetPrevious(0), -1);
  // Reading an empty order replaces the old one instead of adding to it, so both ends go back to
  // -1.
  Room_ReadOrder({});
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_GetLastInOrder(), -1);
}

TEST(RoomTable, AddedRoomsAreNamedByTheirIndex) {
  std::vector<RoomDesc> rooms;
  // Fills indices 0 to 19, so the added room lands at 20 and its name has to carry both digits.
  for (int i = 0; i < 20; ++i) rooms.push_back(Named(("rm" + std::to_string(i)).c_str()));
  LoadedRooms loaded(rooms);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(Room_Add(), 20);
  EXPECT_STREQ(Room_GetName(20), "__newroom20");
  CRoom* room = Room_Find(20);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_speed, 30);
  ASSERT_NE(room->m_record, nullptr);
  // The speed stands both in the room and in its record, and the two must agree on the default of
  // 30.
  EXPECT_EQ(room->m_record->speed, 30);
  EXPECT_EQ(room->m_instanceTable, nullptr);
}

TEST(RoomTable, InstanceRecordAddedToARoomWithoutInstancesTakesTheNextId) {
  LoadedRooms loaded({Named("rm")});
  ASSERT_TRUE(loaded.ok);
  // The counter holds the last id handed out, so it is raised before use: 100040 gives 100041,
  // then 100042.
  Room_SetLastInstanceId(100040);
  CRoom* room = Room_Find(0);
  ASSERT_EQ(room->m_instanceTable, nullptr);
  EXPECT_EQ(room->AddInstanceRecord(10.7f, -3.2f, 6), 100041);
  EXPECT_EQ(room->AddInstanceRecord(0, 0, 7), 100042);
  EXPECT_EQ(Room_LastInstanceId(), 100042);
  ASSERT_NE(room->m_instanceTable, nullptr);
  ASSERT_EQ(room->m_instanceTable->count, 2);
  // This reference points into the instance table, so it is read before ClearInstanceRecords drops
  // that table.
  const RoomInstanceRecord& r = room->m_instanceTable->records[0];
  EXPECT_EQ(r.x, 10);
  // Positions are cut towards zero, as -3.2 shows: flooring would give -4.
  EXPECT_EQ(r.y, -3);
  EXPECT_EQ(r.objectIndex, 6);
  EXPECT_FLOAT_EQ(r.xscale, 1.0f);
  EXPECT_EQ(r.colour, 0xFFFFFFFFu);
  // A record added at run time keeps -1 for both codes, whereas loading a record turns its codes
  // into code table indices.
  EXPECT_EQ(r.creationCode, -1);
  EXPECT_EQ(r.preCreationCode, -1);
  // Clearing brings back the null pointer of a room that never had instances, not a table with a
  // count of 0.
  room->ClearInstanceRecords();
  EXPECT_EQ(room->m_instanceTable, nullptr);
}

TEST(RoomTable, EffectLayerAndSequenceElementLists) {
  CRoom room;
  room.AddEffectLayer(4);
  // Adding an id already in the list changes nothing: 4, 4, 9, 11 leaves three entries.
  room.AddEffectLayer(4);
  room.AddEffectLayer(9);
  room.AddEffectLayer(11);
  EXPECT_EQ(room.m_effectLayers.count, 3);
  room.RemoveEffectLayer(4);
  EXPECT_EQ(room.m_effectLayers.count, 2);
  // Removal does not keep the order: {4, 9, 11} becomes {11, 9}, so no code may rely on the order
  // of this list after a removal.
  EXPECT_EQ(room.m_effectLayers.data[0], 11);  // the last moved into the freed place
  room.AddSequenceElement(1);
  room.AddSequenceElement(2);
  room.RemoveSequenceElement(1);
  EXPECT_EQ(room.m_sequenceElements.count, 1);
  EXPECT_EQ(room.m_sequenceElements.data[0], 2);
}

// The start-up path: the reader installed on the game data, the header's order
// and id counters, and "Error on load" for a chunk that does not fit.
TEST(RoomTable, GameDataLoadReadsTheRoomsThroughTheInstalledReader) {
  zrpack::GameDataWriter w;
  w.Header().roomOrder = {0};
  w.Header().lastInstanceId = 100123;
  zrpack::AddRooms(w, {Named("rm_only")});
  std::vector<uint8_t> good = w.Build();
  // The reader has to be installed before LoadGameData, which is what calls it for the "ROOM"
  // chunk.
  Room_InstallReader();
  g_GameData.SetImage(good);
  ASSERT_TRUE(g_GameData.PrePass());
  ASSERT_TRUE(g_GameData.LoadGameData()) << g_GameData.LastError();
  EXPECT_STREQ(Room_GetName(0), "rm_only");
  EXPECT_EQ(Room_First(), 0);
  EXPECT_EQ(Room_LastInstanceId(), 100123);

  // Cut the room record: its name offset now points past the file.
  const GameDataChunk* chunk = nullptr;
  for (const GameDataChunk& c : g_GameData.Chunks())
    if (c.tag == GameData_Tag("ROOM")) chunk = &c;
  ASSERT_NE(chunk, nullptr);
  uint32_t room = 0;
  // The second word of the payload is the offset of room 0's record, counted from the start of the
  // file; the first word of that record is the name offset overwritten below.
  std::memcpy(&room, good.data() + chunk->offset + 4, 4);
  const uint32_t past = static_cast<uint32_t>(good.size()) + 16;
  std::memcpy(good.data() + room, &past, 4);
  g_GameData.SetImage(good);
  ASSERT_TRUE(g_GameData.PrePass());
  EXPECT_FALSE(g_GameData.LoadGameData());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(g_GameData.LastError().rfind("Error on load", 0), 0u) << g_GameData.LastError();
  // The game data and the room table are global, so the reader, the image and the rooms are taken
  // away again for the tests that follow.
  g_GameData.SetChunkReader(GameData_Tag("ROOM"), nullptr);
  g_GameData.Clear();
  Room_FreeAll();
}

}  // namespace

namespace {

TEST(RoomTable, DuplicatedAndAssignedRoomsCopyTheTemplate) {
  zrpack::RoomDesc desc = Named("rm_src");
  desc.width = 999;
  zrpack::RoomLayerDesc layer;
  layer.name = "Decor";
  layer.id = 3;
  layer.type = 3;
  layer.sprites = {zrpack::RoomSpriteDesc{}};
  desc.layers = {layer};
  LoadedRooms loaded({desc, Named("rm_other")});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(Room_Duplicate(-1), -1);
  // Neither refused call adds a room: the next duplicate still gets index 2, straight after the
  // two loaded ones.
  EXPECT_EQ(Room_Duplicate(7), -1);
  const int32_t copy = Room_Duplicate(0);
  EXPECT_EQ(copy, 2);
  EXPECT_STREQ(Room_GetName(copy), "__newroom2");
  CRoom* room = Room_Find(copy);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->m_runtimeCopy);
  EXPECT_EQ(room->m_width, 999);
  ASSERT_NE(Layer_FindById(room, 3), nullptr);
  // The copied layer keeps the id 3 of its source, so a layer id is looked up together with its
  // room.
  EXPECT_EQ(Layer_FindById(room, 3)->m_elementCount, 1);
  EXPECT_FALSE(Room_AssignTemplate(1, 9));
  // The target comes first and the source second. Room 1 takes the width 999 of room 0 but keeps
  // its own name.
  EXPECT_TRUE(Room_AssignTemplate(1, 0));
  EXPECT_STREQ(Room_GetName(1), "rm_other");
  EXPECT_EQ(Room_Find(1)->m_width, 999);
  EXPECT_EQ(Room_Find(1)->m_active.m_count, 0);  // a template holds no live instances
}

}  // namespace
