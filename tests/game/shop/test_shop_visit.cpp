// The hub -> shop -> hub round trip played by input: the shop opened from its
// node on the hub, a part bought under the cursor, the shop left by its return
// button, the customisation page opened from the preview, a part cycled, the
// page closed, and a gacha pull revealed; recorded, then replayed to the same
// frames. And pictures of the shop, the customisation page and the capsule.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class ShopVisit : public ShopGame {
 protected:
  // Window pixels are GUI pixels at 1920 x 1080.
  void Click(int x, int y, bool live, int settle = 12) {
    game_.MouseMove(x, y);
    game_.Step(settle);
    if (live) game_.MouseButton(1, true);
    game_.Step(1);
    if (live) game_.MouseButton(1, false);
    game_.Step(2);
  }
  // A hub node moved under the cursor, then clicked (as a player walks to it).
  void ClickNode(const char* object, bool live) {
    CInstance* node = Find(object);
    ASSERT_NE(node, nullptr) << object;
    CInstance* mouse = Find("objMouse");
    // The other nodes out of the way, so that the click reaches this one only.
    for (CInstance* other : All("objMAPNodeParent"))
      if (other != node) {
        game_.SetVar(other, "x", 100);
        game_.SetVar(other, "y", 100);
      }
    game_.MouseMove(960, 800);
    game_.Step(30);
    game_.SetVar(node, "x", Var(mouse, "x"));
    game_.SetVar(node, "y", Var(mouse, "y"));
    Click(960, 800, live, 3);
  }
  std::string Shot(const char* name) {
    const char* dir = std::getenv("SHOP_SHOTS");
    const std::string file = dir != nullptr ? std::string(dir) + "/" + name
                                            : (std::filesystem::temp_directory_path() / name).string();
    EXPECT_TRUE(game_.Screenshot(file));
    std::set<uint32_t> colours;
    for (int y = 40; y < 1080; y += 60)
      for (int x = 40; x < 1920; x += 80) colours.insert(game_.Pixel(x, y));
    EXPECT_GT(colours.size(), 12u) << name;
    return file;
  }

  // The visit; checks what the live run must show. Pictures when `shots`.
  std::vector<uint64_t> Visit(const HarnessOptions& o, bool live, bool shots) {
    Boot(o);
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(2);
    Enter(100, 0);
    game_.SetGlobal("GachaUsed", Value::Bool(false));
    game_.MouseMove(960, 800);
    game_.Step(60);
    game_.Trace({"room", "global:MenuNum", "global:Funds", "global:AddToFunds", "global:NewPart",
                 "objGUIMouseClone.x", "objGUIMouseClone.y", "count:objBladeGet", "count:objHUD_Gachaball",
                 "objMENU_BuyPart.check", "random"});
    // Hub -> shop.
    ClickNode("objMAP_Shop", live);
    EXPECT_EQ(G("AddToFunds"), 0) << "only the shop's node was under the cursor";
    EXPECT_EQ(G("MenuNum"), 1);
    game_.Step(50);
    // A part bought from the middle buy button, shown in the text box first.
    CInstance* buy = WithPart("objMENU_BuyPart", 1);
    const int part = Index(game_.Var(buy, "part"));
    const int bx = static_cast<int>(Var(buy, "x")), by = static_cast<int>(Var(buy, "y")) - 60;
    game_.MouseMove(bx, by);
    game_.Step(20);
    CInstance* box = Find("objTextBox");
    EXPECT_EQ(Var(box, "idleTextYeah"), 0) << "the part's texts are shown";
    if (shots) Shot("shop_page.png");
    const double before = G("Funds") + G("AddToFunds");
    Click(bx, by, live, 1);
    if (live) {
      EXPECT_EQ(Owned(part), 1);
      EXPECT_EQ(Var(buy, "check"), 1);
      const int slot = HasTag(part, 5) ? 0 : HasTag(part, 4) ? 1 : 2;
      EXPECT_EQ(Equipped(slot), part);
      EXPECT_NEAR(G("Funds") + G("AddToFunds"), before - 29, 1e-9);
    }
    game_.Step(20);
    // Shop -> hub by the return button.
    CInstance* leave = Find("objMENU_ReturnToMap");
    Click(static_cast<int>(Var(leave, "x")), static_cast<int>(Var(leave, "y")), live);
    EXPECT_EQ(G("MenuNum"), 0) << "back on the hub";
    game_.Step(30);
    // The customisation page from the preview; the attack ring cycled forwards.
    game_.Call("variable_struct_set", {game_.Global("ARing_6"), "inventoryNum", 1});
    const int ring = Equipped(2);
    Click(960, 900, live);
    EXPECT_EQ(G("MenuNum"), 2);
    EXPECT_EQ(G("NewPart"), 0);
    game_.Step(40);
    Click(1010, 256, live);
    if (live) { EXPECT_NE(Equipped(2), ring); }
    game_.Step(10);
    if (shots) {
      // A stat chip under the cursor shows its tooltip.
      game_.MouseMove(400, 486);  // the weight ring's weight chip: its tooltip always shows
      game_.Step(15);
      Shot("customise_page.png");
    }
    Click(960, 900, live);
    EXPECT_EQ(G("MenuNum"), 0);
    game_.Step(30);
    // A gacha pull: the capsule, its part equipped and flying.
    game_.SetGlobal("Funds", 50);
    game_.SetGlobal("AddToFunds", 0);
    CInstance* gacha = Find("objMAP_Gacha");
    EXPECT_NE(gacha, nullptr);
    int won = -1;
    if (gacha != nullptr) {
      game_.Call("event_user", {3}, gacha);
      won = Index(game_.Var(gacha, "part"));
      ClickNode("objMAP_Gacha", live);
      if (live) { EXPECT_EQ(game_.Count("objHUD_Gachaball"), 1); }
      game_.Step(shots ? 30 : 56);
      if (shots) {
        Shot("capsule_reveal.png");
        game_.Step(26);
      }
      if (live) {
        EXPECT_EQ(Equipped(HasTag(won, 5) ? 0 : HasTag(won, 4) ? 1 : 2), won);
        EXPECT_GE(game_.Count("objBladeGet"), 1);
      }
    }
    game_.Step(90);
    EXPECT_EQ(game_.Count("objHUD_Gachaball"), 0);
    std::vector<uint64_t> hashes = game_.Hashes();
    game_.Stop();
    return hashes;
  }
};

TEST_F(ShopVisit, HubToShopAndBackRoundTripByRecordedInputReplaysTheSame) {
  // A name of this process's own: other test programs may run at the same time.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("shop_visit_" + std::to_string(::getpid()) + ".rec")).string();
  HarnessOptions rec;
  rec.record = file;
  const std::vector<uint64_t> first = Visit(rec, true, false);
  HarnessOptions play;
  play.playback = file;
  const std::vector<uint64_t> second = Visit(play, false, false);
  std::remove(file.c_str());
  ASSERT_GT(first.size(), 300u);
  EXPECT_EQ(first, second);
}

// Pictures for a person to look at, written where SHOP_SHOTS names a folder:
// the shop with a part under the cursor, the customisation page with a chip's
// tooltip, the capsule reveal.
// Drawn at 1920 x 1080 on the software GL it takes minutes: it runs where
// SHOP_SHOTS names a folder (the recorded visit above plays the same path
// without pictures on every run).
TEST_F(ShopVisit, PicturesOfTheShopTheCustomisationPageAndTheCapsule) {
  if (std::getenv("SHOP_SHOTS") == nullptr) GTEST_SKIP() << "SHOP_SHOTS names no folder for the pictures";
  HarnessOptions o;
  o.video = true;
  Visit(o, true, true);
}

}  // namespace
}  // namespace shop_test
