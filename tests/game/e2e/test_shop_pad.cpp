// The hub's shop and the customisation page walked with the virtual gamepad
// alone: the cursor steered by the left stick onto the shop's node, a part the
// purse affords bought with A, the shop left by its return button, the blade
// preview opened, and the bought part's slot cycled with the arrow beside it.
// The purse, the part's count and the equipped part are checked after each
// step, and the purchase is in the save the next room change writes.
#include <cstdio>

#include "tests/game/e2e/Walker.h"

namespace e2e_test {
namespace {

#define WALK(step) ASSERT_TRUE(step) << w.failure << "\n  rooms so far: " << RoomList(w.rooms)

double Field(GameHarness& h, const Value& record, const char* name) {
  return h.Call("variable_struct_get", {record, Value(name)}).Real();
}

TEST(ShopByGamepad, APartBoughtAndItsSlotCycledWithThePadAlone) {
  const std::string area = Scratch("shop_pad");
  fs::create_directories(area + "/Spindrel");
  std::ofstream(area + "/Spindrel/Spind.save")
      << "[Run Number]\nglobal.RunNumber=3.000000\n[Settings]\nglobal.FirstBoot=0.000000\nglobal.Tutorial=4.000000\n"
         "[Meta]\nglobal.MetaLevel=1.000000\nglobal.MetaEXP=10.000000\n";
  GameHarness h;
  HarnessOptions o;
  o.saveDir = area;
  o.seed = 6;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Call("window_set_size", {1920, 1080});
  Walker w(h, true);
  h.PadConnect();
  w.Frame(2);
  w.PadButton(kPadA);  // the first press of A hands the cursor to the pad
  WALK(w.ThroughTheLogos());
  WALK(w.Press("objMENU_NewGame"));
  WALK(w.Until(rmMap, 10));
  w.Frame(90);

  // The shop: the first offer the purse affords, bought.
  WALK(w.PressNode("objMAP_Shop"));
  EXPECT_EQ(h.GlobalReal("MenuNum"), 1);
  w.Frame(50);
  const double purse = h.GlobalReal("Funds") + h.GlobalReal("AddToFunds");
  int offer = -1;
  for (int i = 0; i < h.Count("objMENU_BuyPart") && offer < 0; ++i) {
    CInstance* b = h.Find("objMENU_BuyPart", i);
    if (h.VarReal(b, "check") == 0 && h.VarReal(b, "cost") <= purse) offer = i;
  }
  ASSERT_GE(offer, 0) << "no offer within " << purse;
  CInstance* buy = h.Find("objMENU_BuyPart", offer);
  const Value part = h.Var(buy, "part");
  const double cost = h.VarReal(buy, "cost");
  ASSERT_EQ(Field(h, part, "inventoryNum"), 0);
  WALK(w.Press("objMENU_BuyPart", offer));
  w.Frame(60);
  EXPECT_EQ(h.GlobalReal("Funds") + h.GlobalReal("AddToFunds"), purse - cost) << "the part was paid for";
  EXPECT_EQ(Field(h, part, "inventoryNum"), 1) << "the part is owned";
  EXPECT_EQ(h.VarReal(buy, "check"), 1) << "the offer shows as sold";
  WALK(w.Press("objMENU_ReturnToMap"));
  EXPECT_EQ(h.GlobalReal("MenuNum"), 0);
  w.Frame(60);

  // A bought part is put on at once, in its slot.
  auto name = [&](const Value& record) { return h.Call("variable_struct_get", {record, Value("namePart")}).Text(); };
  int boughtSlot = -1;
  for (int slot = 0; slot < 3; ++slot)
    if (name(h.Global("ActivePart", slot)) == name(part)) boughtSlot = slot;
  ASSERT_GE(boughtSlot, 0) << name(part) << " is not equipped";

  // The customisation page: each slot's forward arrow pressed once. The
  // bought part's slot holds two owned parts and turns to the other; the
  // others hold one: their arrows stay faint and are not pressed. Pressed
  // again, the slot wraps back.
  WALK(w.Press("objHUD_BladePreview"));
  EXPECT_EQ(h.GlobalReal("MenuNum"), 2);
  w.Frame(50);
  int boughtArrow = -1;
  for (int i = 0; i < h.Count("objMENU_NextPart"); ++i) {
    CInstance* arrow = h.Find("objMENU_NextPart", i);
    if (h.VarReal(arrow, "facing") != 1) continue;
    const int slot = static_cast<int>(h.VarReal(arrow, "partNum"));
    const std::string before = name(h.Global("ActivePart", slot));
    if (slot != boughtSlot) {
      EXPECT_LT(h.VarReal(arrow, "image_alpha"), 0.5) << "slot " << slot << " holds one part: its arrow is faint";
      continue;
    }
    WALK(w.Press("objMENU_NextPart", i));
    w.Frame(10);
    const Value after = h.Global("ActivePart", slot);
    EXPECT_GE(Field(h, after, "inventoryNum"), 1) << "slot " << slot << " equips a part not owned";
    boughtArrow = i;
    EXPECT_NE(name(after), before) << "the bought part's slot cycles";
  }
  ASSERT_GE(boughtArrow, 0) << "no forward arrow for slot " << boughtSlot;
  WALK(w.Press("objMENU_NextPart", boughtArrow));
  w.Frame(10);
  EXPECT_EQ(name(h.Global("ActivePart", boughtSlot)), name(part)) << "the slot wraps round to the bought part";
  // Back to the map with the pad's B.
  w.PadButton(1);
  w.Frame(30);
  EXPECT_EQ(h.GlobalReal("MenuNum"), 0);
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  h.Stop();
  fs::remove_all(area);
}

}  // namespace
}  // namespace e2e_test
