// The meta experience bar (counted once, saved once), the level-up flash, the
// rank label and the unlock notice; the screens a person looks at
// (SPD_SCREENSHOT_DIR keeps the pictures): the modifier screen with an episode
// chosen, the meta level-up flash and the unlock notice.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/game/progression/progression_fixture.h"

namespace progression_test {
namespace {

constexpr int kSndLevelUp = 38;

class Meta : public ProgressionTest {
 protected:
  void BootPastLanguage(bool video = false) {
    Boot(video);
    Set("FirstBoot", 0);
    if (video) {
      h_.Call("window_set_size", {1920, 1080});
      h_.Step(1);
    }
  }
  int Count(const std::string& name, int arg, double value) {
    int n = 0;
    for (const game_test::RecordedCall& c : h_.Calls())
      if (c.name == name && static_cast<int>(c.args.size()) > arg && c.args[arg].Real() == value) ++n;
    return n;
  }
  int Saves() {
    int n = 0;
    for (const game_test::RecordedCall& c : h_.Calls())
      if (c.name == "ini_write_real" && c.args.size() > 1 && c.args[1].Text() == "global.VersionNumber") ++n;
    return n;
  }
  bool CountDone() {
    CInstance* bar = h_.Find("objHUD_MetaExp");
    return bar != nullptr && h_.Var(bar, "numberGoUp").Real() == 0;
  }
  // The share of a grid of points of the last picture that are near white, on
  // the right of the main menu (its buttons and bar are on the left).
  double WhiteShare() {
    int white = 0, all = 0;
    for (int y = 30; y < 800; y += 40)
      for (int x = 1100; x < 1920; x += 40, ++all)
        if ((h_.Pixel(x, y) & 0xF0F0F0) == 0xF0F0F0) ++white;
    return static_cast<double>(white) / all;
  }
  // The frame as a picture (kept in SPD_SCREENSHOT_DIR when set); Pixel reads it.
  void Shot(const char* name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    const std::string file = (dir != nullptr ? std::string(dir) : work_.string()) + "/" + name + ".png";
    ASSERT_TRUE(h_.Screenshot(file));
  }
};

TEST_F(Meta, TheBarCountsTwoLevelsWithTheirFlashesAndSavesOnceWhenDone) {
  BootPastLanguage();
  Set("MetaEXP", 30);
  Set("MetaEXPAdd", 250);
  h_.RecordCalls({"ini_write_real", "instance_create_depth", "audio_play_sound"});
  Enter(rmMainMenu);
  ASSERT_TRUE(h_.RunUntil([&] { return CountDone(); }, 1200));
  EXPECT_EQ(G("MetaLevel"), 3);
  EXPECT_GT(G("MetaEXP"), 79.4);
  EXPECT_LT(G("MetaEXP"), 80);
  EXPECT_EQ(G("MetaEXPAdd"), 0);
  EXPECT_EQ(Count("instance_create_depth", 3, h_.Object("objMetaLevelFlash")), 2);
  EXPECT_EQ(Count("audio_play_sound", 0, kSndLevelUp), 2);
  EXPECT_EQ(Saves(), 1);
  EXPECT_EQ(SaveKeys().at("Meta/global.MetaLevel"), "3.000000");
  h_.ClearCalls();
  h_.Step(120);
  EXPECT_EQ(Saves(), 0) << "the bar keeps writing the file after its count";
  EXPECT_EQ(h_.Count("objMetaLevelFlash"), 0) << "the flashes faded";
}

TEST_F(Meta, TheBarWithNothingOrAlmostNothingToCount) {
  BootPastLanguage();
  h_.RecordCalls({"ini_write_real"});
  Enter(rmMainMenu);
  h_.Step(2);
  EXPECT_TRUE(CountDone());
  EXPECT_EQ(Saves(), 0);
  // 0.3 more rounds to nothing left: one eighth of it is counted, no level-up.
  Set("MetaEXP", 99.6);
  Set("MetaEXPAdd", 0.3);
  Enter(rmSplash1);
  h_.ClearCalls();
  Enter(rmMainMenu);
  h_.Step(2);
  EXPECT_TRUE(CountDone());
  EXPECT_NEAR(G("MetaEXP"), 99.6375, 1e-9);
  EXPECT_EQ(G("MetaLevel"), 1);
  EXPECT_EQ(Saves(), 1);
}

TEST_F(Meta, AFlashHoldsThenFades) {
  BootPastLanguage();
  CInstance* flash = h_.Create(h_.Object("objMetaLevelFlash"), 960, 540, -9000);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(h_.VarReal(flash, "image_alpha"), 1);
  h_.SetVar(flash, "timer_destroy", 1);
  h_.SetVar(flash, "image_alpha", 0.5);
  const int id = GameHarness::Id(flash);
  h_.Step(18);
  EXPECT_EQ(h_.Call("instance_exists", {id}).Real(), 1);
  h_.Step(3);
  EXPECT_EQ(h_.Call("instance_exists", {id}).Real(), 0);
}

TEST_F(Meta, TheRankLabelReadsTheLevelInTheLanguagesOrder) {
  BootPastLanguage();
  Set("MetaLevel", 7);
  Enter(rmMainMenu);
  h_.RecordCalls({"draw_text_ext_transformed_color"});
  h_.Step(1);
  const std::string word = h_.Call("string_upper", {h_.Call("get_loc", {S("rank")})}).Text();
  auto drawn = [&](const std::string& text) {
    for (const game_test::RecordedCall& c : h_.Calls())
      if (c.args.size() > 2 && c.args[2].Text() == text) return true;
    return false;
  };
  EXPECT_TRUE(drawn(word + ": 7"));
  h_.Call("SetLanguage", {8});
  h_.ClearCalls();
  h_.Step(1);
  EXPECT_TRUE(drawn("7" + h_.Call("string_upper", {h_.Call("get_loc", {S("rank")})}).Text()));
}

// Beside the rank, at the bar's right end, the points of the level's 100
// reached, in whole points (as the run's end writes the gain), never the full
// 100; it follows the count as the bar pays out.
TEST_F(Meta, TheRankLineSaysHowFarTheNextLevelIs) {
  auto drawnAt = [&](const std::string& text, double* x) {
    for (const game_test::RecordedCall& c : h_.Calls())
      if (c.args.size() > 2 && c.args[2].Text() == text) {
        *x = c.args[0].Real();
        return true;
      }
    return false;
  };
  const struct {
    double exp;
    const char* figure;
  } cases[] = {
      {0, "0 / 100"}, {0.55, "1 / 100"}, {3, "3 / 100"}, {4.24, "4 / 100"}, {37.4, "37 / 100"}, {99.7, "99 / 100"},
  };
  double x = 0;
  for (const auto& c : cases) {
    BootPastLanguage();
    Set("MetaEXP", c.exp);
    Enter(rmMainMenu);
    ASSERT_TRUE(h_.RunUntil([&] { return CountDone(); }, 60));
    h_.RecordCalls({"draw_text_ext_transformed_color"});
    h_.Step(1);
    EXPECT_TRUE(drawnAt(c.figure, &x)) << c.exp;
    h_.Stop();
  }
  BootPastLanguage();
  Set("MetaEXP", 37.4);
  Enter(rmMainMenu);
  ASSERT_TRUE(h_.RunUntil([&] { return CountDone(); }, 60));
  h_.RecordCalls({"draw_text_ext_transformed_color"});
  h_.Step(1);
  ASSERT_TRUE(drawnAt("37 / 100", &x));
  CInstance* bar = h_.Find("objHUD_MetaExp");
  EXPECT_NEAR(x, h_.VarReal(bar, "x") + h_.VarReal(bar, "sprite_width"), 1) << "right-aligned at the bar's end";
  // A payout counts the figure up with the bar.
  h_.Stop();
  BootPastLanguage();
  Set("MetaEXP", 90);
  Set("MetaEXPAdd", 20);
  Enter(rmMainMenu);
  ASSERT_TRUE(h_.RunUntil([&] { return CountDone(); }, 600));
  h_.RecordCalls({"draw_text_ext_transformed_color"});
  h_.Step(1);
  // The count stops within half a point of the 10 left over: the figure says
  // what the bar holds, in whole points.
  bool shown = false;
  for (const game_test::RecordedCall& c : h_.Calls())
    if (c.args.size() > 2 && c.args[2].IsString() && c.args[2].Text().find(" / 100") != std::string::npos) {
      shown = true;
      EXPECT_EQ(c.args[2].Text(), std::to_string(static_cast<int>(std::lround(G("MetaEXP")))) + " / 100");
    }
  EXPECT_TRUE(shown);
}

// A card with a member above the meta level is drawn dimmed but readable: its
// name and, under it, the level of its highest locked member, in light letters;
// a card whose members are all open keeps its ink name alone.
TEST_F(Meta, LockedEpisodeCardsNameTheLevelThatUnlocksThem) {
  BootPastLanguage();
  if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
  Set("MetaLevel", 3);
  h_.Call("save_game");
  Enter(rmModifiers);
  h_.RecordCalls({"draw_text_ext_transformed_color"});
  h_.Step(2);
  const std::string lockedAt = h_.Call("get_loc", {S("lockedAt")}).Text();
  int locked = 0, open = 0;
  for (CInstance* card : h_.All(h_.Object("objMODIFIER_EpisodeParent"))) {
    const Value members = h_.Var(card, "modifierInstances");
    double level = 0;
    for (int k = 0; k < members.Length(); ++k) {
      auto get = [&](const char* v) { return h_.Call("variable_instance_get", {members[k], S(v)}).Real(); };
      if (get("usable") == 0) level = std::max(level, get("unlockLevel"));
    }
    const std::string name = h_.Var(card, "text0").Text();
    const std::string line = level > 0 ? lockedAt + " " + std::to_string(static_cast<int>(level)) : "";
    EXPECT_EQ(h_.Var(card, "text1").Text(), line) << name;
    EXPECT_EQ(h_.VarReal(card, "usable"), level > 0 ? 0 : 1) << name;
    bool nameDrawn = false, lineDrawn = false;
    for (const game_test::RecordedCall& c : h_.Calls()) {
      if (c.frame != h_.Calls().back().frame || c.args.size() < 13) continue;
      const bool light = c.args[8].Real() == 16777215 && c.args[12].Real() > 0.85;
      if (c.args[2].Text() == name) nameDrawn = nameDrawn || (level > 0 ? light : c.args[12].Real() == 1);
      // The locked switches' boxes say their own levels in the same words.
      if (!line.empty() && c.args[2].Text() == line) lineDrawn = lineDrawn || light;
    }
    EXPECT_TRUE(nameDrawn) << name;
    if (level > 0) {
      EXPECT_TRUE(lineDrawn) << name << ": " << line;
      ++locked;
    } else {
      ++open;
    }
  }
  EXPECT_GT(locked, 0);
  EXPECT_GT(open, 0) << "at level 3 some episode is open";
}

TEST_F(Meta, TheUnlockNoticeLiesStillWithoutExperienceAndShakesWithIt) {
  BootPastLanguage();
  Enter(rmMainMenu);
  h_.Step(3);
  CInstance* notice = h_.Find("objHUD_MetaUnlock");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(h_.VarReal(notice, "col"), 4342492);
  EXPECT_EQ(h_.VarReal(notice, "image_angle"), 0);
  EXPECT_EQ(h_.VarReal(notice, "scale"), 1);
  Set("MetaEXP", 100);
  for (int i = 0; i < 10; ++i) {
    h_.Step(1);
    const double angle = h_.VarReal(notice, "image_angle");
    EXPECT_TRUE(angle == -20 || angle == -40) << angle;
    EXPECT_GE(h_.VarReal(notice, "scale"), 1);
    EXPECT_LE(h_.VarReal(notice, "scale"), 100.0 / 65);
  }
}

TEST_F(Meta, ScreensOfTheLevelUpFlashAndTheUnlockNotice) {
  BootPastLanguage(true);
  Set("MetaEXP", 92);
  Set("MetaEXPAdd", 20);
  Enter(rmMainMenu);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.Count("objMetaLevelFlash") > 0; }, 600));
  h_.Step(1);
  Shot("meta_levelup_flash");
  // The white veil over the whole view.
  EXPECT_GT(WhiteShare(), 0.9);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.Count("objMetaLevelFlash") == 0; }, 120));
  Set("MetaEXP", 60);
  h_.Step(5);
  Shot("meta_unlock_notice");
  EXPECT_LT(WhiteShare(), 0.1);
}

TEST_F(Meta, ScreenOfTheModifiersWithAnEpisodeChosen) {
  BootPastLanguage(true);
  if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
  Set("MetaLevel", 30);
  h_.Call("save_game");
  Enter(rmModifiers);
  h_.Step(2);
  CInstance* card = nullptr;
  for (CInstance* c : h_.All(h_.Object("objMODIFIER_EpisodeParent")))
    if (h_.VarReal(c, "episodeNumber") == 3) card = c;
  ASSERT_NE(card, nullptr);
  UserEvent(card, 1);
  // The cursor on another card lights that episode's switches.
  CInstance* hovered = nullptr;
  for (CInstance* c : h_.All(h_.Object("objMODIFIER_EpisodeParent")))
    if (h_.VarReal(c, "episodeNumber") == 10) hovered = c;
  h_.MouseMove(static_cast<int>(h_.VarReal(hovered, "x")) + 60, static_cast<int>(h_.VarReal(hovered, "y")) + 20);
  h_.Step(30);
  EXPECT_EQ(h_.VarReal(card, "highlight"), 1);
  h_.RecordCalls({"draw_sprite_ext", "draw_circle"});
  h_.Step(1);
  int icons = 0;
  for (const game_test::RecordedCall& c : h_.Calls())
    if (c.name == "draw_sprite_ext" && c.args[0].Real() >= 3 && c.args[0].Real() <= 30) ++icons;
  EXPECT_EQ(icons, 28) << "the switches' icons (two more have icons past 30)";
  Shot("modifiers_episode_chosen");
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

// One word for the meta level on every screen: the locked switches and cards
// say it unlocks at a rank, the word the rank line above the bar uses (its
// first letter aside, which a sentence may write small).
TEST_F(Meta, TheLockedTextsCallTheMetaLevelByTheRanksWord) {
  BootPastLanguage();
  for (int language = 0; language < 12; ++language) {
    h_.Call("SetLanguage", {language});
    const std::string rank = h_.Call("get_loc", {S("rank")}).Text();
    const std::string lockedAt = h_.Call("get_loc", {S("lockedAt")}).Text();
    size_t first = 1;
    while (first < rank.size() && (static_cast<unsigned char>(rank[first]) & 0xC0) == 0x80) ++first;
    EXPECT_NE(lockedAt.find(rank.substr(first)), std::string::npos)
        << "language " << language << ": \"" << lockedAt << "\" does not use the word \"" << rank << "\"";
  }
}

// A switch's lower box: a locked one gives its name and, under it in the same
// box, what it does, wrapped to a few lines no wider than a box should be; a
// usable one its description. Either lies clear of the small top the cursor
// carries below and to the right of its point while the cursor rests on the
// switch.
TEST_F(Meta, ASwitchsLowerBoxSaysWhatItDoesClearOfTheCursorsTop) {
  BootPastLanguage();
  if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
  h_.Call("window_set_size", {1920, 1080});
  struct Case {
    int metaLevel, language;
  } cases[] = {{1, 0}, {1, 3}, {1, 7}, {99, 0}, {99, 3}};
  for (const Case& c : cases) {
    Set("MetaLevel", c.metaLevel);
    h_.Call("SetLanguage", {c.language});
    h_.Call("save_game");
    Enter(rmMainMenu);
    Enter(rmModifiers);
    h_.RecordTexts(true);
    for (const char* object : {"objUNLOCK_DoubleBattles", "objUNLOCK_10SecTimer", "objUNLOCK_Puddles"}) {
      CInstance* sw = h_.Find(object);
      ASSERT_NE(sw, nullptr) << object;
      const bool locked = h_.VarReal(sw, "usable") == 0;
      ASSERT_EQ(locked, c.metaLevel == 1) << object;
      for (int i = 0; i < 8; ++i) {
        h_.MouseMove(static_cast<int>(h_.VarReal(sw, "x") - h_.VarReal(sw, "xx")),
                     static_cast<int>(h_.VarReal(sw, "y") - h_.VarReal(sw, "yy")));
        h_.Step(5);
      }
      h_.ClearTexts();
      h_.Step(1);
      const std::string detail = h_.Var(sw, locked ? "description" : "text2").Text();
      ASSERT_FALSE(detail.empty()) << object;
      // The block whose lines, joined, are the name (when locked) and the detail.
      std::map<int, std::vector<const TextRecord*>> blocks;
      for (const TextRecord& r : h_.Texts())
        if (r.frame == h_.Frame() && r.target == -1) blocks[r.block].push_back(&r);
      const std::vector<const TextRecord*>* box = nullptr;
      for (const auto& b : blocks) {
        std::string joined;
        for (const TextRecord* r : b.second) joined += (joined.empty() ? "" : " ") + r->text;
        const bool cjk = c.language == 7;
        if (joined.find(cjk ? detail.substr(0, 9) : detail.substr(0, detail.find(' '))) != std::string::npos &&
            b.second.front()->alpha > 0.5)
          box = &b.second;
      }
      ASSERT_NE(box, nullptr) << object << " at meta level " << c.metaLevel << ", language " << c.language
                              << ": \"" << detail << "\" is not shown";
      if (locked) {
        EXPECT_EQ(box->front()->text, h_.Var(sw, "text2").Text()) << object << ": the name comes first";
        EXPECT_GE(box->size(), 2u) << object;
      }
      CInstance* mouse = h_.Find("objMouse");
      const double tx = h_.VarReal(mouse, "lx") + 46, ty = h_.VarReal(mouse, "ly") + 46;
      for (const TextRecord* r : *box) {
        // (A line without spaces, as Japanese writes, cannot wrap.)
        if (locked && r->text.find(' ') != std::string::npos) {
          EXPECT_LE(r->right - r->left, 540) << object << ": \"" << r->text << "\" is a line too long for a box";
        }
        const bool under = r->left < tx + 24 && r->right > tx - 24 && r->top < ty + 24 && r->bottom > ty - 24;
        EXPECT_FALSE(under) << object << ", language " << c.language << ": \"" << r->text
                            << "\" [" << r->top << ".." << r->bottom << "] lies under the cursor's top at " << tx << "," << ty;
      }
    }
    h_.RecordTexts(false);
  }
}

// Every switch's boxes, opened by resting the cursor on it, keep to the band
// beside the episode cards and above the rank's plate: a box of the right
// column reached over the cards' names, and the lower box of the last rows lay
// over the rank line (it opens above the switch there instead).
TEST_F(Meta, EverySwitchsBoxesKeepOffTheCardsAndTheRank) {
  BootPastLanguage();
  if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
  h_.Call("window_set_size", {1920, 1080});
  const double boxSprite = h_.Call("asset_get_index", {S("sprSubBox")}).Real();
  const double plateSprite = h_.Call("asset_get_index", {S("sprRankPlate")}).Real();
  const double boxW = h_.Call("sprite_get_width", {boxSprite}).Real();
  const double boxH = h_.Call("sprite_get_height", {boxSprite}).Real();
  const double plateH = h_.Call("sprite_get_height", {plateSprite}).Real();
  struct Case {
    int metaLevel, language;
  } cases[] = {{1, 0}, {1, 3}, {1, 6}, {99, 0}, {99, 3}};
  for (const Case& c : cases) {
    Set("MetaLevel", c.metaLevel);
    h_.Call("SetLanguage", {c.language});
    h_.Call("save_game");
    Enter(rmMainMenu);
    Enter(rmModifiers);
    double cards = 1e9;
    for (CInstance* card : h_.All(h_.Object("objMODIFIER_EpisodeParent"))) cards = std::min(cards, h_.VarReal(card, "x"));
    h_.RecordCalls({"draw_sprite_ext"});
    int switches = 0;
    for (CInstance* sw : h_.All(h_.Object("objUNLOCK_BUTTONPARENT"))) {
      ++switches;
      for (int i = 0; i < 8; ++i) {
        h_.MouseMove(static_cast<int>(h_.VarReal(sw, "x") - h_.VarReal(sw, "xx")),
                     static_cast<int>(h_.VarReal(sw, "y") - h_.VarReal(sw, "yy")));
        h_.Step(5);
      }
      h_.ClearCalls();
      h_.Step(1);
      const std::string name = h_.Call("object_get_name", {h_.VarReal(sw, "object_index")}).Text();
      double plateTop = 1e9;
      int boxes = 0;
      std::vector<double> feet;
      for (const game_test::RecordedCall& d : h_.Calls()) {
        if (d.args.size() < 9) continue;
        const double x = d.args[2].Real(), y = d.args[3].Real(), xs = d.args[4].Real(), ys = d.args[5].Real();
        if (d.args[0].Real() == plateSprite) plateTop = std::min(plateTop, y - plateH * ys / 2);
        if (d.args[0].Real() != boxSprite || d.args[8].Real() < 0.3) continue;
        // The box turned by its tilt (a few degrees).
        const double r = d.args[6].Real() * M_PI / 180, hw = boxW * xs / 2, hh = boxH * ys / 2;
        const double reachX = hw * std::abs(std::cos(r)) + hh * std::abs(std::sin(r));
        const double reachY = hw * std::abs(std::sin(r)) + hh * std::abs(std::cos(r));
        ++boxes;
        EXPECT_LE(x + reachX, cards) << name << ", language " << c.language << ": a box at " << x << " scaled " << xs
                                     << " reaches over the episode cards";
        feet.push_back(y + reachY);
      }
      EXPECT_EQ(boxes, 2) << name << ": its two boxes are not open";
      for (double foot : feet)
        EXPECT_LE(foot, plateTop) << name << " at meta level " << c.metaLevel << ", language " << c.language
                                  << ": a box reaches the rank's plate";
    }
    EXPECT_EQ(switches, 30);
    h_.RecordCalls({});
  }
}

// The main menu's poppers wander the whole room; the rank line stands on a
// plate, so a popper under it does not show between its letters.
TEST_F(Meta, ThePoppersPassUnderTheRankLine) {
  BootPastLanguage(true);
  Set("MetaLevel", 1);
  Enter(rmMainMenu);
  h_.RecordTexts(true);
  h_.Step(30);
  h_.ClearTexts();
  h_.Step(1);
  const std::string rank = h_.Call("string_upper", {h_.Call("get_loc", {S("rank")})}).Text() + ": 1";
  const TextRecord* line = nullptr;
  for (const TextRecord& r : h_.Texts())
    if (r.frame == h_.Frame() && r.text == rank) line = &r;
  ASSERT_NE(line, nullptr);
  const TextRecord at = *line;
  for (CInstance* p : h_.All(h_.Object("objArenaPopper"))) {
    h_.SetVar(p, "x", (at.left + at.right) / 2);
    h_.SetVar(p, "y", (at.top + at.bottom) / 2);
  }
  h_.Step(1);
  Shot("poppers_under_rank");
  int w = 0, fh = 0;
  const std::vector<uint32_t> frame = h_.FramePixels(&w, &fh);
  ASSERT_FALSE(frame.empty());
  int pink = 0;
  for (int y = std::max(0, static_cast<int>(at.top)); y < std::min(fh, static_cast<int>(at.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(at.left)); x < std::min(w, static_cast<int>(at.right)); ++x) {
      const uint32_t p = frame[static_cast<size_t>(y) * w + x];  // 0xBBGGRR
      const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      pink += r > 190 && b > 120 && r - g > 60 ? 1 : 0;
    }
  EXPECT_EQ(pink, 0) << "a popper shows between the letters of \"" << rank << "\"";
}

}  // namespace
}  // namespace progression_test
