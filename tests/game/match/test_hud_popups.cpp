// The result pop-ups, the level-up pop-up with its stat particles and the
// tutorial hint: their life on the real-time age, the freeze they hold, their
// words and what holds them back.
#include <algorithm>
#include <cmath>
#include <map>

#include "tests/game/match/HudFixture.h"

namespace hud_test {
namespace {

constexpr const char* kText = "draw_text_ext_transformed_color";
// The large captions' fonts are made this many times the popup fonts' size and
// drawn at as much less of the popup font's scale.
constexpr double kCaptionSize = 4;

class Popups : public HudGame {
 protected:
  std::string Upper(const char* key) { return game_.Call("string_upper", {Value(Loc(key))}).Text(); }
};

// Alpha and scales of the words drawn at a place, frame by frame.
struct Drawn {
  double alpha, xs, ys, angle, colour;
  int64_t frame;
};

// The drawings of one text (other panels draw their own texts meanwhile).
std::vector<Drawn> Words(const std::vector<const RecordedCall*>& calls, const std::string& text) {
  std::vector<Drawn> out;
  for (const RecordedCall* c : calls)
    if (c->args[2].Text() == text)
      out.push_back({c->args[12].Real(), c->args[5].Real(), c->args[6].Real(), c->args[7].Real(), c->args[8].Real(),
                     c->frame});
  return out;
}

// At 60 and at 30 frames a second: the pop-up holds the freeze through age 49,
// fades by a fixed step per frame from 57 and draws its last frame at 60.
TEST_F(Popups, ResultPopupsLiveOneSecondOfRealTime) {
  struct Case {
    const char* object;
    int multiple;
    int lifeFrames;       // frames drawn, the last one included
    int lastFreezeFrame;  // the last frame that set the freeze
    double lastAlpha;     // the word's alpha in the last frame
  } cases[] = {
      {"objHUD_Win", 1, 60, 49, -0.32},
      {"objHUD_Lose", 1, 60, 49, -0.32},
      {"objHUD_Win", 2, 30, 24, 0.34},
      {"objHUD_Lose", 2, 30, 24, 0.34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " x" + std::to_string(c.multiple));
    HarnessOptions o;
    o.frameMultiple = c.multiple;
    Record({kText});
    Enter({}, o);
    game_.ClearCalls();
    const bool win = std::string(c.object) == "objHUD_Win";
    CInstance* p = Make(c.object, 960, win ? 480 : 540);
    const std::string word = Upper(win ? "win" : "lose");
    ASSERT_NE(p, nullptr);
    const int64_t first = game_.Frame() + 1;
    for (int f = 1; f <= c.lifeFrames; ++f) {
      game_.Step(1);
      if (f <= c.lastFreezeFrame) { EXPECT_EQ(G("Inactive"), 6) << "frame " << f; }
      if (f == c.lastFreezeFrame + 1) { EXPECT_LT(G("Inactive"), 6); }
      EXPECT_EQ(Count(c.object), f < c.lifeFrames ? 1 : 0) << "frame " << f;
    }
    const auto words = Words(CallsOf(kText), word);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back().frame, first + c.lifeFrames - 1);
    EXPECT_NEAR(words.back().alpha, c.lastAlpha, 1e-9);
    game_.Stop();
  }
}

// The win word grows, doubles and tilts at half time over a veil; the lose word
// stands at one size, red-orange, with two faint copies around it.
TEST_F(Popups, WinGrowsAndTiltsLoseGlowsRed) {
  Record({kText, "draw_rectangle_color"});
  Enter();
  game_.ClearCalls();
  Make("objHUD_Win", 960, 480);
  game_.Step(60);
  const auto win = Words(CallsOf(kText), Upper("win"));
  ASSERT_EQ(win.size(), 60u);
  EXPECT_DOUBLE_EQ(win[10].angle, 0);
  EXPECT_DOUBLE_EQ(win[55].angle, 13.5);
  EXPECT_NEAR(win[55].xs / win[10].xs, 2, 1e-9);
  EXPECT_DOUBLE_EQ(win[10].colour, 0xFFFFFF);
  int veils = 0;
  for (const RecordedCall* r : CallsOf("draw_rectangle_color"))
    if (r->args[0].Real() == 0 && r->args[1].Real() == 0 && r->args[2].Real() == 1920) ++veils;
  EXPECT_EQ(veils, 60);

  game_.ClearCalls();
  Make("objHUD_Lose", 960, 540);
  game_.Step(5);
  // Each frame an outline of eight dark copies, then two glow copies and the word.
  const auto drawn = Words(CallsOf(kText), Upper("lose"));
  ASSERT_EQ(drawn.size(), 55u);
  std::vector<Drawn> lose;
  for (const Drawn& d : drawn)
    if (d.colour == 0x324DFF) lose.push_back(d);
    else EXPECT_DOUBLE_EQ(d.colour, 0x34362C);
  ASSERT_EQ(lose.size(), 15u);
  EXPECT_NEAR(lose[0].alpha * 6, lose[2].alpha, 1e-9);
  EXPECT_DOUBLE_EQ(lose[2].angle, 0);
}

// A nuke blast takes the word away for good; the win's veil stays.
TEST_F(Popups, ANukeBlastHidesTheWordForTheRestOfTheLife) {
  Record({kText});
  Enter();
  CInstance* win = Make("objHUD_Win", 960, 480);
  game_.Step(3);
  CInstance* nuke = game_.Create(game_.Object("objNuke"), 960, 1080, "Instances");
  ASSERT_NE(nuke, nullptr);
  game_.Step(1);
  game_.Call("instance_destroy", {GameHarness::Id(nuke)});
  game_.ClearCalls();
  game_.Step(5);
  EXPECT_EQ(Var(win, "alpha"), 0);
  const auto words = Words(CallsOf(kText), Upper("win"));
  EXPECT_EQ(words.size(), 5u);
  for (const Drawn& d : words) EXPECT_LE(d.alpha, 0);
}

// The level-up pop-up: its sound and three stat particles at once; it waits
// (no age, no drawing, the freeze kept) while a result pop-up is shown, its
// text still growing; then it runs its one second.
TEST_F(Popups, LevelUpWaitsForTheResultPopupThenRuns) {
  Record({kText, "audio_play_sound"});
  Enter();
  CInstance* win = Make("objHUD_Win", 960, 480);
  game_.ClearCalls();
  CInstance* up = Make("objHUD_LevelUp", 960, 476);
  ASSERT_NE(up, nullptr);
  auto sounds = CallsOf("audio_play_sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->args[0].Real(), 38);
  ASSERT_EQ(Count("objStatParticle"), 3);
  std::vector<double> icons;
  for (int i = 0; i < 3; ++i) icons.push_back(game_.VarReal(Find("objStatParticle", i), "statImg"));
  EXPECT_EQ(icons, (std::vector<double>{332, 334, 331}));

  game_.Step(30);
  EXPECT_EQ(Var(up, "timer_destroy"), 0);
  EXPECT_GT(Var(up, "textScale"), 1.25);
  EXPECT_EQ(G("Inactive"), 6);
  EXPECT_TRUE(Words(CallsOf(kText), Upper("levelUp") + "!").empty());
  (void)win;
  game_.Step(30);  // the win pop-up ends in its 60th frame
  EXPECT_EQ(Count("objHUD_Win"), 0);
  EXPECT_EQ(Count("objHUD_LevelUp"), 1);
  const double age = Var(up, "timer_destroy");
  EXPECT_LE(age, 1);
  game_.ClearCalls();
  game_.Step(1);
  EXPECT_NEAR(Var(up, "timer_destroy"), age + 1, 1e-9);
  // Already past 1.5 while it waited: drawn doubled and tilted from its first shown frame.
  const auto words = Words(CallsOf(kText), Upper("levelUp") + "!");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_DOUBLE_EQ(words[0].xs * kCaptionSize, 9);
  EXPECT_DOUBLE_EQ(words[0].angle, 13.5);
  game_.Step(59 - static_cast<int>(age));
  EXPECT_EQ(Count("objHUD_LevelUp"), 0);
}

// Two levels gained in quick succession (a large reward counted in at level 1)
// make two level-up pop-ups: their words are shown one after the other, never
// two in one frame, and the later one starts at its first size when its turn
// comes.
TEST_F(Popups, LevelsGainedInQuickSuccessionShowTheirWordsInTurn) {
  Record({kText});
  Enter();
  game_.SetGlobal("PlayerLevel", 1);
  game_.SetGlobal("PlayerExp", 0);
  game_.SetGlobal("AddToEXP", 20);
  game_.ClearCalls();
  const std::string word = Upper("levelUp") + "!";
  int made = 0, framesShown = 0;
  for (int f = 0; f < 260; ++f) {
    const int before = Count("objHUD_LevelUp");
    game_.Step(1);
    made += std::max(0, Count("objHUD_LevelUp") - before);
  }
  EXPECT_GE(G("PlayerLevel"), 3);
  EXPECT_GE(made, 2);
  std::map<int64_t, std::vector<Drawn>> byFrame;
  for (const Drawn& d : Words(CallsOf(kText), word)) byFrame[d.frame].push_back(d);
  double lastXs = 0;
  int starts = 0;
  for (const auto& [frame, words] : byFrame) {
    EXPECT_EQ(words.size(), 1u) << "frame " << frame << " shows " << words.size() << " level-up words";
    ++framesShown;
    // A word drawn smaller than the frame before is the next pop-up's first.
    if (words[0].xs < lastXs) ++starts;
    lastXs = words[0].xs;
  }
  EXPECT_EQ(starts, static_cast<int>(G("PlayerLevel")) - 2);
  EXPECT_GE(framesShown, 60 * (static_cast<int>(G("PlayerLevel")) - 1) - 2);
}

// The large captions of every language (the result words, the level-up word,
// the word for time and the counts) are drawn in their caption fonts, made four
// times the popup fonts' size, at a quarter of the scale, and so stand as large
// as the popup font drawn at the pop-ups' own scales.
TEST_F(Popups, LargeCaptionsAreDrawnInTheirCaptionFontsAtThePopupFontsSize) {
  const std::map<std::string, int> captionFonts = {{"fnt_Caption_JP", 0}, {"fnt_Caption_SC", 0},
                                                   {"fnt_Caption_TC", 0}, {"fnt_Caption", 0}};
  Record({kText});
  Enter();
  const double gui = game_.FrameWidth() / 1920.0;
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE("language " + std::to_string(language));
    game_.Call("SetLanguage", {language});
    const Value popup = G("fnt1");
    struct Case {
      const char* object;
      std::string text;
      uint32_t colour = 0xFFFFFF;
    };
    const std::vector<Case> cases = {
        {"objHUD_Win", Upper("win")},
        {"objHUD_Lose", Upper("lose"), 0x324DFF},
        {"objHUD_LevelUp", Upper("levelUp") + "!"},
        {"time", Upper("time")},
        {"objHUD_FundsBattle", "$" + std::to_string(static_cast<int>(G("Funds")))},
    };
    game_.RecordTexts(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      CInstance* made = nullptr;
      if (std::string(c.object) == "time") SetC("matchTime", 0);
      else made = Make(c.object, 960, 480);
      game_.ClearTexts();
      game_.ClearCalls();
      game_.Step(10);
      const TextRecord* drawn = nullptr;
      for (const auto& t : game_.Texts())
        if (t.frame == game_.Frame() && t.text == c.text && t.colour == c.colour && t.alpha > 0.99) drawn = &t;
      const RecordedCall* call = nullptr;
      for (const RecordedCall* r : CallsOf(kText))
        if (r->frame == game_.Frame() && r->args[2].Text() == c.text && r->args[8].Real() == c.colour &&
            r->args[12].Real() > 0.99)
          call = r;
      ASSERT_NE(drawn, nullptr) << c.text;
      ASSERT_NE(call, nullptr) << c.text;
      const std::string font = game_.Call("font_get_name", {drawn->font}).Text();
      EXPECT_EQ(captionFonts.count(font), 1u) << c.text << " is drawn in " << font;
      // The box the popup font gives at four times the drawn scale (turned by
      // the drawn angle: the counts are tilted).
      game_.Call("draw_set_font", {popup});
      const double w = game_.Call("string_width", {Value(c.text)}).Real() * call->args[5].Real() * 4;
      const double h = game_.Call("string_height", {Value(c.text)}).Real() * call->args[6].Real() * 4;
      const double turn = call->args[7].Real() * M_PI / 180;
      const double width = w * std::cos(turn) + h * std::sin(turn), height = w * std::sin(turn) + h * std::cos(turn);
      EXPECT_NEAR((drawn->right - drawn->left) / gui, width, width * 0.03) << c.text;
      EXPECT_NEAR((drawn->bottom - drawn->top) / gui, height, height * 0.03) << c.text;
      if (made != nullptr) game_.Call("instance_destroy", {GameHarness::Id(made)});
      SetC("matchTime", 45);
      game_.Step(1);
    }
    game_.RecordTexts(false);
  }
}

// The lawn-mowing visit is never frozen by the level-up pop-up.
TEST_F(Popups, LevelUpInTheLawnVisitDoesNotFreeze) {
  Enter();
  game_.SetGlobal("ActivityType", 1);
  Make("objHUD_LevelUp", 960, 476);
  for (int f = 0; f < 20; ++f) {
    game_.Step(1);
    EXPECT_LT(G("Inactive"), 6);
  }
}

// The level-up word is drawn no wider than the reference word: a language's
// longer word is narrowed to it.
TEST_F(Popups, LevelUpWordKeepsToTheReferenceWidth) {
  double reference = 0;
  for (int language : {0, 3, 6, 7}) {  // English, German, Russian, Japanese
    SCOPED_TRACE(language);
    Enter();
    game_.Call("SetLanguage", {language});
    game_.RecordTexts(true);
    Make("objHUD_LevelUp", 960, 476);
    game_.Step(10);
    const std::string word = Upper("levelUp") + "!";
    double width = 0;
    for (const auto& t : game_.Texts())
      if (t.frame == game_.Frame() && t.text == word) width = t.right - t.left;
    ASSERT_GT(width, 0) << word;
    if (language == 0) reference = width;
    EXPECT_LE(width, reference * 1.01) << word;
    game_.RecordTexts(false);
    game_.ClearTexts();
    game_.Stop();
  }
}

// The stat particles rise, bend toward the top middle, shrink and go on their
// own schedule; their sizes stay within 0..1 even over long frames. Each draws
// its backing and its icon (frame 1) once a frame.
TEST_F(Popups, StatParticlesFlyShrinkAndGo) {
  for (int multiple : {1, 6}) {
    SCOPED_TRACE(multiple);
    HarnessOptions o;
    o.frameMultiple = multiple;
    Record({"draw_sprite_ext"});
    Enter({}, o);
    Make("objHUD_LevelUp", 960, 476);
    CInstance* p = Find("objStatParticle", 0);
    game_.ClearCalls();
    game_.Step(1);
    const double backing = game_.Call("asset_get_index", {Value("sprStatParticle")}).Real();
    int backings = 0, icons = 0;
    for (const RecordedCall& c : game_.Calls()) {
      const double spr = c.args[0].Real();
      backings += spr == backing && c.args[1].Real() == 2 ? 1 : 0;
      icons += (spr == 331 || spr == 332 || spr == 334) && c.args[1].Real() == 1 ? 1 : 0;
    }
    EXPECT_EQ(backings, 3);
    EXPECT_EQ(icons, 3);
    const double y0 = Var(p, "y");
    int frames = 0;
    while (Count("objStatParticle") > 0 && frames < 400) {
      game_.Step(1);
      ++frames;
      if (Count("objStatParticle") == 3) {
        const double s = Var(p, "image_xscale");
        EXPECT_LE(s, 1.0 + 1e-9);
        EXPECT_GE(s, -0.35);
      }
    }
    EXPECT_EQ(Count("objStatParticle"), 0);
    // Speed falls by 0.05 a frame from 8..8.75 and the shrink takes about 20
    // sixtieths of a second: 150 to 190 frames whatever the frame length.
    EXPECT_GT(frames, 150);
    EXPECT_LT(frames, 200);
    (void)y0;
    game_.Stop();
  }
}

// The tutorial hint: held for 29 frames and let go resets the bar; held for 30
// dismisses it; the freeze stays some 50 frames more, then the tutorial moves
// on by exactly one. The prompt icon follows the input mode.
TEST_F(Popups, TutorialHintIsDismissedByAHalfSecondHold) {
  Record({"draw_sprite_ext", "draw_rectangle"});
  Enter();
  game_.SetGlobal("Tutorial", 2);
  CInstance* hint = Make("objHUD_TutorialText", 960, 288);
  Set(hint, "text0", Value("hint"));
  game_.Step(2);
  EXPECT_EQ(G("Inactive"), 6);
  game_.MouseButton(1, true);
  game_.Step(29);
  EXPECT_NEAR(Var(hint, "useTimer"), 29, 1e-9);
  // The bar and its shadow (16 high), beside the veil over the screen, the
  // plate under the prompt and the outline of the bar's full length.
  int bars = 0, veils = 0, outlines = 0, plates = 0;
  for (const RecordedCall* r : CallsOf("draw_rectangle")) {
    if (r->frame != game_.Frame()) continue;
    const bool outline = r->args[4].Real() != 0;
    const bool wide = r->args[2].Real() - r->args[0].Real() > 1000;
    const bool tall = r->args[3].Real() - r->args[1].Real() > 100;
    (outline ? outlines : wide ? veils : tall ? plates : bars) += 1;
  }
  EXPECT_EQ(plates, 1);
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(veils, 1);
  EXPECT_EQ(outlines, 1);
  game_.MouseButton(1, false);
  game_.Step(1);
  EXPECT_EQ(Var(hint, "useTimer"), 0);
  EXPECT_EQ(Var(hint, "used"), 0);

  game_.MouseButton(1, true);
  game_.Step(30);
  EXPECT_EQ(Var(hint, "used"), 1);
  game_.MouseButton(1, false);
  game_.ClearCalls();
  game_.Step(48);
  EXPECT_EQ(G("Inactive"), 6);
  EXPECT_TRUE(CallsOf("draw_sprite_ext").empty() || [&] {
    for (const RecordedCall* c : CallsOf("draw_sprite_ext"))
      if (c->args[0].Real() == 151 || c->args[0].Real() == 152) return false;
    return true;
  }());
  EXPECT_EQ(G("Tutorial"), 2);
  game_.Step(12);
  EXPECT_EQ(Count("objHUD_TutorialText"), 0);
  EXPECT_EQ(G("Tutorial"), 3);
}

// The large result words are drawn about twice as wide as high; their font's
// glyphs are made narrow for it, so the words stand in about the proportions of
// the same word in the menus' title font drawn at an even scale (a word drawn
// stretched to twice its width fails here).
TEST_F(Popups, ResultWordsKeepTheirLettersProportions) {
  Enter();
  game_.RecordTexts(true);
  for (const char* popup : {"objHUD_Win", "objHUD_Lose", "objHUD_LevelUp"}) {
    SCOPED_TRACE(popup);
    const std::string key = std::string(popup) == "objHUD_Win" ? "win" : std::string(popup) == "objHUD_Lose" ? "lose" : "levelUp";
    std::string word = Upper(key.c_str());
    if (key == "levelUp") word += "!";
    Make(popup, 960, 476);
    game_.ClearTexts();
    game_.Step(20);
    double width = 0, height = 0;
    for (const auto& t : game_.Texts())
      if (t.frame == game_.Frame() && t.text == word) width = t.right - t.left, height = t.bottom - t.top;
    ASSERT_GT(width, 0) << word;
    // Widths against the em (English: the popup font is made at 40 pixels to
    // the em, the title font at 53.3), the drawn word's em found from its
    // line's height and its font's line.
    game_.Call("draw_set_font", {G("fnt1")});
    const double em = height / game_.Call("string_height", {Value(word)}).Real() * 40;
    game_.Call("draw_set_font", {G("fnt0")});
    const double title = game_.Call("string_width", {Value(word)}).Real() / (40 * 96 / 72.0);
    const double drawn = width / em;
    EXPECT_LT(drawn, title * 1.4) << word;
    EXPECT_GT(drawn, title * 0.7) << word;
    game_.Step(60);
  }
  game_.RecordTexts(false);
}

// A hint in a language written without spaces is broken into lines of the
// hint's wrap width (600 of its font's pixels at its x scale of 1.125), between
// characters and never before a closing sign; a hint with spaces is left to the
// runner's own breaking, as is a text that holds its own break marks.
TEST_F(Popups, TutorialHintWrapsTextsWithoutSpaces) {
  Enter();
  game_.RecordTexts(true);
  const double gui = game_.FrameWidth() / 1920.0;
  for (int language : {0, 6, 7, 8, 9}) {
    for (const char* key : {"tut0", "tut1", "tut3"}) {
      SCOPED_TRACE(std::to_string(language) + " " + key);
      game_.Call("SetLanguage", {language});
      CInstance* hint = Make("objHUD_TutorialText", 960, 288);
      Set(hint, "text0", Value(Loc(key)));
      game_.ClearTexts();
      game_.Step(2);
      std::vector<std::string> lines;
      double widest = 0;
      const std::string text = Loc(key);
      for (const auto& t : game_.Texts()) {
        // The hint's own lines (its shadow copy is drawn in black).
        if (t.frame != game_.Frame() || t.colour != 0xFFFFFF || text.find(t.text) == std::string::npos) continue;
        lines.push_back(t.text);
        widest = std::max(widest, static_cast<double>(t.right - t.left) / gui);
      }
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(widest, 600 * 1.125 + 1);
      std::string joined;
      for (const std::string& l : lines) {
        EXPECT_EQ(l.find("\xE2\x80\x8B"), std::string::npos);
        for (const char* closing : {"\xE3\x80\x82", "\xE3\x80\x81", "\xEF\xBC\x9A", "\xEF\xBC\x8C", "\xEF\xBC\x81"})
          EXPECT_NE(l.rfind(closing, 0), 0u) << l;
        joined += l;
      }
      if (language >= 7) {
        EXPECT_EQ(joined, text);
      }
      game_.Call("instance_destroy", {GameHarness::Id(hint)});
      game_.Step(1);
    }
  }
  game_.RecordTexts(false);
  game_.Call("SetLanguage", {0});
}

TEST_F(Popups, TutorialPromptFollowsTheInputMode) {
  Record({"draw_sprite_ext"});
  Enter();
  CInstance* hint = Make("objHUD_TutorialText", 960, 288);
  Set(hint, "text0", Value("hint"));
  auto icons = [&] {
    std::vector<double> out;
    for (const RecordedCall* c : CallsOf("draw_sprite_ext"))
      if (c->frame == game_.Frame() && (c->args[0].Real() == 151 || c->args[0].Real() == 152))
        out.push_back(c->args[0].Real());
    return out;
  };
  game_.Step(1);
  EXPECT_EQ(icons(), (std::vector<double>{152, 152}));
  game_.SetVar(Find("objInputController"), "usingController", Value::Bool(true));
  game_.Step(1);
  EXPECT_EQ(icons(), (std::vector<double>{151, 151}));
}

}  // namespace
}  // namespace hud_test
