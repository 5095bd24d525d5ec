// Every object of the game's data is met in ordinary play: the hub's new
// player (tests/game/hub_e2e/NewPlayer.h) plays a whole run from a first start
// through the finals to the ending, then walks the screens around a run (the
// credits, the settings, a next run with the modifier its rank has opened and
// one battle of it, the pause menu, the run's end). Each object no instance was
// ever made of must be in the table below with the reason a player never meets
// it; the table holds nothing that was met.
#include <map>
#include <string>
#include <vector>

#include "tests/game/hub_e2e/NewPlayer.h"

namespace e2e_test {
namespace {

// The objects a player never meets in ordinary play, and why.
const std::map<std::string, std::string> kNotMet = {
    // Parents: only their children are made.
    {"objShadowBake_PARENT", "a parent (of the arena's obstacles)"},
    {"objArenaObstacleParent", "a parent (of the bowl's obstacles)"},
    {"objMENUElementParent", "a parent (of every menu element)"},
    {"objMENUButtonParent", "a parent (of every menu button)"},
    {"objUNLOCK_BUTTONPARENT", "a parent (of the modifier switches)"},
    {"obj_kv_text", "a parent (of the plain button and text box)"},
    {"objMAPNodeParent", "a parent (of the hub's nodes)"},
    {"objMAPBillboardParent", "a parent (of the hub's billboards)"},
    {"objMAPWallPARENT", "a parent (of the hub's walls)"},
    // Made only under a modifier or an ability the long run does not choose.
    {"objArenaFire", "the fire patches of the Firestarter modifier"},
    // Nothing makes these and no screen of the game places them.
    {"objInventoryItem", "an object without events: the inventory holds its items as records"},
    {"objStomp", "an object without events; the stomp modifier's object is objGodzilla"},
    {"objLetterboxing", "a letterbox bar: the runner's scaling draws the bars of a window of another shape"},
    {"objDamageFrame", "a stand-alone red screen frame: the player's top draws its own while it is hurt"},
    {"objCutGrass", "a heap of cut grass an arena may place: the lawn's cuttings are the grass stacks' clippings"},
    {"objBlade_1", "a stand-alone steerable top of the prototype; the battles' tops are objBlade"},
    {"objBlade0", "a second stand-alone top of the prototype; the battles' tops are objBlade"},
    {"objSpindrel", "the prototype top; the menu's showcase and the battles' tops are objBlade"},
    {"object01", "the prototype top's opponent; the battles' tops are objBlade"},
    {"objHUDFrameGuide", "a layout guide that removes itself at once"},
    {"objMENU_PrevPart", "an arrow whose click changes no part: the customisation's arrows are objMENU_NextPart"},
    {"objMODIFIER_Parent", "the numbered modifier switch: the modifiers screen has a named switch for each"},
    {"obj_kv_button", "a plain push button of the room's draw pass: the menus use their own buttons"},
    {"obj_kv_textbox", "a plain text box of the room's draw pass: the menus use their own text box"},
    {"objLogo", "a still logo panel: the logo screens show the studio's animated logo"},
    {"objLogo_1", "a still half-transparent logo panel: the logo screens show the studio's animated logo"},
    {"objPlayerPic_2",
     "a spinning portrait drawn in room coordinates: the shop is a page over the hub, whose room "
     "coordinates are the map's, so no room of the game places it"},
    {"objSpiral", "the rings that objPlayerPic_2 sends out, which no room places"},
};

class ObjectsReached : public ::testing::Test {
 protected:
  void TearDown() override {
    if (h_.Started()) h_.Stop();
    fs::remove_all(area_);
  }
  GameHarness h_;
  std::string area_ = Scratch("objects_reached");
};

#define WALK(step) ASSERT_TRUE(step) << p.w.failure << "\n  rooms so far: " << RoomList(p.w.rooms)

TEST_F(ObjectsReached, EveryObjectIsMadeInALongRunOrSaysWhyNot) {
  HarnessOptions o;
  o.saveDir = area_;
  // A run that wins the finals. Where the hand leaves each page steers the
  // walker, so a button in another place plays another run.
  o.seed = 85;
  o.trackObjects = true;
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  h_.Call("window_set_size", {1920, 1080});
  NewPlayer p(h_);
  RunReport r;
  PlayARun(h_, p, &r);
  if (HasFatalFailure()) return;
  ASSERT_EQ(h_.Room(), rmEndingCutscene) << "the finals were not won";
  p.w.Frame(20);
  for (int slide = 0; slide < 12 && h_.Room() == rmEndingCutscene; ++slide) p.w.HoldConfirm();
  WALK(p.w.Until(rmEnding, 240));
  p.w.Frame(30);
  WALK(p.w.Press("objMENU_Restart"));
  WALK(p.w.Until(rmMainMenu, 10));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.GlobalReal("MetaEXPAdd") == 0; }, 1200));
  p.w.Frame(60);
  // The main menu's pages, each opened, looked at and closed.
  const struct {
    const char* open;
    int room;
    int look;
    const char* close;
  } pages[] = {{"objMENU_OpenCredits", rmCredits, 240, "objMENU_CloseCredits"},
               {"objMENU_OpenSettings", rmSettings, 30, "objMENU_CloseSettings"}};
  for (const auto& page : pages) {
    WALK(p.w.Press(page.open));
    WALK(p.w.Until(page.room, 10));
    p.w.Frame(page.look);
    WALK(p.w.Press(page.close));
    WALK(p.w.Until(rmMainMenu, 10));
    p.w.Frame(30);
  }
  // The won run has raised the rank to 2, which opens the stomp modifier: the
  // returning player tries it in one battle of the next run.
  WALK(p.w.Press("objMENU_NewGame"));
  WALK(p.w.Until(rmModifiers, 30));
  p.w.Frame(30);
  WALK(p.w.Press("objUNLOCK_Godzilla"));
  EXPECT_EQ(h_.GlobalReal("Unlock", 15), 1);
  WALK(p.w.Press("objUNLOCKS_NewGame"));
  WALK(p.w.Until(rmMap, 300));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.GlobalReal("Inactive") <= 0.5; }, 600));
  p.w.Frame(30);
  ASSERT_GE(p.OpenNode({"objMAP_BattleLevelCounter", "objMAP_BattleDayCounter"}), 0);
  WALK(p.w.Until(rmArena, 300));
  p.Fight("a battle with the stomp");
  WALK(p.w.Until(rmMap, 600));
  p.w.Frame(90);
  p.w.Key(kVkEscape);
  WALK(p.w.Until(rmPauseMenu, 10));
  p.w.Frame(30);
  WALK(p.w.Press("objMENU_EndRun"));
  p.w.Frame(2);
  WALK(p.w.Press("objMENU_EndRun"));
  WALK(p.w.Until(rmRunEnd, 10));
  p.w.Frame(120);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();

  // The runner's own internal object (its name starts with two underscores) is
  // no object of the game.
  int objects = 0, met = 0;
  for (int i = 0; i < h_.ObjectCount(); ++i) {
    if (h_.Call("object_exists", {i}).Real() < 0.5) continue;
    const std::string name = h_.Call("object_get_name", {i}).Text();
    if (name.rfind("__", 0) == 0) continue;
    ++objects;
    const bool explained = kNotMet.count(name) != 0;
    if (h_.Made(i)) {
      ++met;
      EXPECT_FALSE(explained) << name << " was met after all: take it out of the table";
    } else {
      EXPECT_TRUE(explained) << name << " is never made in the long run, and nothing says why";
    }
  }
  std::printf("%d of the game's %d objects met; %zu explained\n", met, objects, kNotMet.size());
  EXPECT_EQ(met + static_cast<int>(kNotMet.size()), objects) << "the table names an object the game does not have";
}

}  // namespace
}  // namespace e2e_test
