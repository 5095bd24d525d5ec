// The draw events other than the plain draw reach their instances through lists
// kept with each layer's elements: after any mix of creations, destructions,
// (de)activations, object and depth changes, and changes made by the events
// themselves, they fire exactly the instances, in the order, that a walk over
// every layer's elements fires.
#include <functional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"

namespace {

using worldtest::g_Trace;

constexpr int32_t kPlain = 0, kBoth = 1, kPostOnly = 2;

class RoomDrawEventLists : public rdtest::RoomDrawTest {
 protected:
  // Objects: kPlain has no draw event, kBoth has Draw Begin and Post-Draw,
  // kPostOnly has Post-Draw only. Each event traces "<number>:<id>".
  void Objects() {
    Obj(kPlain, "plain");
    CObject* both = Obj(kBoth, "both");
    CObject* postOnly = Obj(kPostOnly, "post");
    const int32_t fired = Code([](CInstance* self, CInstance*) {
      g_Trace.push_back(std::to_string(m_eventNumber) + ":" + std::to_string(self->m_id));
    });
    const int32_t begin = Code([this, fired](CInstance* self, CInstance* other) {
      m_eventNumber = kDrawEventBegin;
      worldtest::g_Handlers[fired](self, other);
      if (m_onBegin) m_onBegin(self);
    });
    const int32_t post = Code([fired](CInstance* self, CInstance* other) {
      m_eventNumber = kDrawEventPostDraw;
      worldtest::g_Handlers[fired](self, other);
    });
    On(both, 8, kDrawEventBegin, begin);
    On(both, 8, kDrawEventPostDraw, post);
    On(postOnly, 8, kDrawEventPostDraw, post);
    Prepare();
    // Two instances of kBoth that stay on a layer of their own: every event has
    // several instances, so both events always take the walk over the layers.
    SetRooms({{"room", 64, 48, false, -1, {Rec(kBoth, 100001), Rec(kBoth, 100002)}}});
    StartGame();
    g_AppSurface.enabled = false;
  }

  // What a walk over every world layer fires for the event: from the deepest
  // layer to the nearest, each layer's elements from its head up to the first
  // that is no instance or a deactivated instance.
  static std::vector<std::string> Walk(int32_t number) {
    std::vector<std::string> out;
    for (CLayer* layer = g_RunRoom->m_layersLast; layer != nullptr; layer = layer->m_prev) {
      if (!layer->m_visible || (layer->m_space & 3) == 0) continue;
      for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
        if (e->m_kind != kLayerElementInstance) break;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
        if (inst == nullptr) continue;
        if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) break;
        if ((inst->m_instanceFlags & 0x100013u) != 0x10u || inst->m_object == nullptr ||
            !inst->m_object->HasEvent(8, number))
          continue;
        out.push_back(std::to_string(number) + ":" + std::to_string(inst->m_id));
      }
    }
    return out;
  }
  static std::vector<std::string> Expected() {
    std::vector<std::string> out = Walk(kDrawEventBegin);
    for (const std::string& s : Walk(kDrawEventPostDraw)) out.push_back(s);
    return out;
  }
  std::vector<std::string> Draw() {
    g_Trace.clear();
    DrawRoom();
    return g_Trace;
  }
  CInstance* Make(int32_t object, int32_t depth) { return Instance_CreateDepth(object, 8, 8, depth, nullptr); }

  static inline int32_t m_eventNumber = 0;
  std::function<void(CInstance*)> m_onBegin;
};

TEST_F(RoomDrawEventLists, AnyMixOfChangesFiresWhatTheWalkOverTheElementsFires) {
  Objects();
  std::mt19937 random(1218);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const int32_t depths[] = {-10, 0, 10};
  std::vector<CInstance*> live, deactivated;
  // More instances with the events than a layer's list keeps on one layer.
  for (int k = 0; k < 20; ++k) live.push_back(Make(kBoth, 0));
  ASSERT_EQ(Draw(), Expected());
  for (int round = 0; round < 300; ++round) {
    for (int change = pick(3) + 1; change > 0; --change) {
      const int32_t what = live.empty() ? 0 : pick(6);
      if (what == 0) {
        live.push_back(Make(pick(3), depths[pick(3)]));
        continue;
      }
      const size_t at = static_cast<size_t>(pick(static_cast<int32_t>(live.size())));
      CInstance* inst = live[at];
      switch (what) {
        case 1:
          Instance_Destroy(inst, false);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 2:
          Instance_Deactivate(inst);
          deactivated.push_back(inst);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 3:
          Instance_Change(inst, pick(3), false);
          break;
        case 4:
          inst->m_depth = static_cast<float>(depths[pick(3)]);
          Layer_UpdateInstanceDepth(g_RunRoom, inst);
          break;
        default:
          if (!deactivated.empty()) {
            Instance_Activate(deactivated.back());
            live.push_back(deactivated.back());
            deactivated.pop_back();
          }
          break;
      }
    }
    World_UpdateActiveLists();
    if (round % 4 == 0) World_RemoveDestroyedInstances();
    const std::vector<std::string> expected = Expected();
    ASSERT_EQ(Draw(), expected) << "round " << round;
  }
}

// Changes an event makes while the walk is on its layer: the walk goes on from
// the element after the one whose event ran, as a walk over the elements does.
TEST_F(RoomDrawEventLists, ChangesMadeByAnEventTakeEffectAsTheWalkReachesThem) {
  Objects();
  // On a layer nearer than the two that stay, so walked after theirs; each joins
  // at the head of the layer: d, c, b, a.
  constexpr int32_t kNear = -50;
  CInstance* a = Make(kBoth, kNear);
  CInstance* b = Make(kBoth, kNear);
  CInstance* c = Make(kPostOnly, kNear);
  CInstance* d = Make(kBoth, kNear);
  ASSERT_EQ(Draw(), Expected());
  CInstance* made = nullptr;
  struct Case {
    const char* name;
    std::function<void(CInstance*)> onBegin;  // run by each Draw Begin
    std::vector<CInstance**> begin, post;     // what fires on the near layer
  };
  const Case cases[] = {
      // d's Draw Begin makes an instance at the head of the layer, before d: the
      // walk, past it already, reaches it from Post-Draw on.
      {"a new instance behind the walk",
       [&](CInstance* self) {
         if (self == d && made == nullptr) made = Make(kBoth, kNear);
       },
       {&d, &b, &a},
       {&made, &d, &c, &b, &a}},
      // b's Draw Begin deactivates a: the walk stops there, and at once.
      {"the next instance deactivated",
       [&](CInstance* self) {
         if (self == b) Instance_Deactivate(a);
       },
       {&d, &b},
       {&d, &c, &b}},
      // d's Draw Begin gives b the object without events, and c one with both.
      {"objects changed ahead of the walk",
       [&](CInstance* self) {
         if (self != d) return;
         Instance_Change(b, kPlain, false);
         Instance_Change(c, kBoth, false);
       },
       {&d, &c, &a},
       {&d, &c, &a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> expected;
    m_onBegin = k.onBegin;
    m_eventNumber = 0;
    const std::vector<std::string> got = Draw();
    m_onBegin = nullptr;
    for (auto [number, near] : {std::pair{72, &k.begin}, std::pair{77, &k.post}}) {
      for (int32_t anchor : {100002, 100001}) expected.push_back(std::to_string(number) + ":" + std::to_string(anchor));
      for (CInstance** i : *near) expected.push_back(std::to_string(number) + ":" + std::to_string((*i)->m_id));
    }
    EXPECT_EQ(got, expected);
    // What the events changed is put back for the next case.
    World_UpdateActiveLists();
    if (made != nullptr) Instance_Destroy(made, false);
    made = nullptr;
    Instance_Activate(a);
    Instance_Change(b, kBoth, false);
    Instance_Change(c, kPostOnly, false);
    World_UpdateActiveLists();
    World_RemoveDestroyedInstances();
    ASSERT_EQ(Draw(), Expected());
  }
}

}  // namespace
