// What the draw events of a pass see: each handler along a layer starts with its
// own event published (type, number, the object that defined the handler) and
// its own call state (the array owner its instance, argument_relative false, one
// level of nesting), whatever the handler before it left behind, with inherited
// and own handlers, instances without the event and nested dispatches between;
// the pass leaves what it found.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Room/Room_Class.h"

namespace {

using worldtest::g_Trace;

constexpr int32_t kParent = 0, kChild = 1, kOwn = 2, kPlain = 3;

struct Seen {
  int32_t id;
  bool active;
  int32_t type, number, objectIndex;
  int32_t eventType, eventNumber, eventObject;
  bool ownerIsSelf, relative;
  int32_t depth;
};

Seen Look(CInstance* self) {
  return {self->m_id,
          g_RunCurrentEvent.active,
          g_RunCurrentEvent.type,
          g_RunCurrentEvent.number,
          g_RunCurrentEvent.objectIndex,
          g_BuiltinEventState.type,
          g_BuiltinEventState.number,
          g_BuiltinEventState.object,
          g_CurrentArrayOwner == static_cast<int64_t>(reinterpret_cast<intptr_t>(self)),
          g_BuiltinArguments.relative,
          g_EventDepth};
}

class RoomDrawEventState : public rdtest::RoomDrawTest {};

TEST_F(RoomDrawEventState, EveryDrawEventOfALayerStartsAfreshAndThePassPutsBackWhatItFound) {
  std::vector<Seen> seen, nested, after;
  // What a handler may leave behind for the next one.
  auto litter = [] {
    g_BuiltinArguments.relative = true;
    g_CurrentArrayOwner = 1;
  };
  const int32_t draw = Code([&](CInstance* self, CInstance*) {
    seen.push_back(Look(self));
    litter();
    if (self->m_objectIndex != kOwn) return;
    Instance_PerformEvent(self, self, kEventOther, kOtherUser0);
    after.push_back(Look(self));
  });
  const int32_t user = Code([&](CInstance* self, CInstance*) {
    nested.push_back(Look(self));
    litter();
  });
  CObject* parent = Obj(kParent, "parent");
  Obj(kChild, "child", kParent);
  CObject* own = Obj(kOwn, "own");
  Obj(kPlain, "plain");
  for (int32_t number : {kDrawEventDraw, kDrawEventBegin}) {
    On(parent, kEventDraw, number, draw);
    On(own, kEventDraw, number, draw);
  }
  On(own, kEventOther, kOtherUser0, user);
  Prepare();
  // One layer: instances of the inherited and the own handler, one after another
  // and with an instance without draw events between.
  SetRooms({{"room", 64, 48, false, -1,
             {Rec(kChild, 100001), Rec(kChild, 100002), Rec(kOwn, 100003), Rec(kPlain, 100004),
              Rec(kParent, 100005), Rec(kOwn, 100006), Rec(kChild, 100007)}}});
  StartGame();
  g_AppSurface.enabled = false;

  const RunCurrentEvent before = g_RunCurrentEvent;
  const int32_t typeBefore = g_BuiltinEventState.type, numberBefore = g_BuiltinEventState.number,
                objectBefore = g_BuiltinEventState.object;
  const bool relativeBefore = g_BuiltinArguments.relative;
  const int64_t ownerBefore = g_CurrentArrayOwner;
  g_BuiltinArguments.relative = true;
  g_CurrentArrayOwner = 777;
  DrawRoom();

  // Draw Begin (through the layer's list) and then the plain draw (the layer walk).
  ASSERT_EQ(seen.size(), 12u);
  ASSERT_EQ(nested.size(), 4u);
  ASSERT_EQ(after.size(), 4u);
  for (size_t k = 0; k < seen.size(); ++k) {
    const Seen& s = seen[k];
    const int32_t number = k < 6 ? kDrawEventBegin : kDrawEventDraw;
    const int32_t owner = (s.id == 100003 || s.id == 100006) ? kOwn : kParent;
    SCOPED_TRACE(std::to_string(number) + " " + std::to_string(s.id));
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.type, kEventDraw);
    EXPECT_EQ(s.number, number);
    EXPECT_EQ(s.objectIndex, owner);
    EXPECT_EQ(s.eventType, kEventDraw);
    EXPECT_EQ(s.eventNumber, number);
    EXPECT_EQ(s.eventObject, owner);
    EXPECT_TRUE(s.ownerIsSelf);
    EXPECT_FALSE(s.relative);
    EXPECT_EQ(s.depth, 1);
  }
  for (size_t k = 0; k < nested.size(); ++k) {
    const Seen& n = nested[k];
    SCOPED_TRACE(n.id);
    EXPECT_TRUE(n.active);
    EXPECT_EQ(n.type, kEventOther);
    EXPECT_EQ(n.number, kOtherUser0);
    EXPECT_EQ(n.objectIndex, kOwn);
    EXPECT_EQ(n.eventObject, kOwn);
    EXPECT_TRUE(n.ownerIsSelf);
    EXPECT_FALSE(n.relative);
    EXPECT_EQ(n.depth, 2);
    // Back in the draw event: its event again, the call state the nested one left.
    const Seen& a = after[k];
    const int32_t number = k < 2 ? kDrawEventBegin : kDrawEventDraw;
    EXPECT_EQ(a.id, n.id);
    EXPECT_EQ(a.type, kEventDraw);
    EXPECT_EQ(a.number, number);
    EXPECT_EQ(a.objectIndex, kOwn);
    EXPECT_EQ(a.eventType, kEventDraw);
    EXPECT_EQ(a.eventNumber, number);
    EXPECT_EQ(a.eventObject, kOwn);
    EXPECT_EQ(a.depth, 1);
  }

  EXPECT_EQ(g_RunCurrentEvent.active, before.active);
  EXPECT_EQ(g_RunCurrentEvent.type, before.type);
  EXPECT_EQ(g_RunCurrentEvent.number, before.number);
  EXPECT_EQ(g_RunCurrentEvent.objectIndex, before.objectIndex);
  EXPECT_EQ(g_BuiltinEventState.type, typeBefore);
  EXPECT_EQ(g_BuiltinEventState.number, numberBefore);
  EXPECT_EQ(g_BuiltinEventState.object, objectBefore);
  EXPECT_TRUE(g_BuiltinArguments.relative);
  EXPECT_EQ(g_CurrentArrayOwner, 777);
  EXPECT_EQ(g_EventDepth, 0);
  g_BuiltinArguments.relative = relativeBefore;
  g_CurrentArrayOwner = ownerBefore;
}

}  // namespace
