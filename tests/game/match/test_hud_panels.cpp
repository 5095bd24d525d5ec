// The placed battle HUD panels: the spin bars (their fills, the lag strip and
// its first second, which bars stay), the ability panels' activation, their
// rows drawn on plain numbers and its easing over long frames, the name tag and the preview card that copies it,
// the preview's weight classes and the match timer's walk to the centre.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "game/match/HudCommon.h"
#include "tests/game/match/HudFixture.h"

namespace hud_test {
namespace {

constexpr const char* kRect = "draw_rectangle_color";
// The top's own step takes a little spin between the test's write and the drawing.
constexpr double kSpinDecay = 0.1;

// A spin bar's text itself, in its dark colour: its white outline copies lie under it.
bool IsSpinText(const RecordedCall* t) { return t->args.size() > 8 && t->args[8].Real() == kvl::hud::kInk; }

class Panels : public HudGame {
 protected:
  // The rectangles the player's bar drew in the current frame (its height is 50).
  std::vector<const RecordedCall*> BarRects() {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall* c : CallsOf(kRect))
      if (c->frame == game_.Frame() && std::fabs(c->args[3].Real() - c->args[1].Real() - 50) < 1e-6) out.push_back(c);
    return out;
  }
  double Left(CInstance* bar) { return Var(bar, "x") - Var(bar, "xx"); }
  // Runs a placed panel's placement again at its next drawing.
  void Replace(CInstance* i) { Set(i, "fakeCreateEvent", 1); }
};

// Before its first sample (one second after placement) the lag strip is not
// drawn at all: its end would be 480 / 0, off at infinity. After the sample it
// ends where the live fill stood then, and stays while the spin falls.
TEST_F(Panels, SpinBarLagStripStartsWithTheFirstSample) {
  Record({kRect});
  Enter();
  CInstance* bar = Find("objHUD_Blade1Spin");
  Replace(bar);
  const double full = Var(player_, "topSpin");
  Set(player_, "spinSpeed", full * 0.75);
  game_.Step(1);
  auto rects = BarRects();
  ASSERT_EQ(rects.size(), 3u);  // track, end line, live fill
  for (const RecordedCall* r : rects)
    for (int a = 0; a < 4; ++a) EXPECT_TRUE(std::isfinite(r->args[a].Real()));
  for (int k = 0; k < 59; ++k) {
    Set(player_, "spinSpeed", full * 0.75);
    game_.Step(1);
  }
  const double L = Left(bar);
  rects = BarRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_NEAR(rects[1]->args[2].Real(), L + 360, kSpinDecay);  // the lag strip at the sample
  Set(player_, "spinSpeed", full * 0.25);
  game_.Step(1);
  rects = BarRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_NEAR(rects[1]->args[2].Real(), Left(bar) + 360, kSpinDecay);
  EXPECT_NEAR(rects[3]->args[2].Real(), Left(bar) + 120, kSpinDecay);
}

// The live fill is the share of full spin left, of 480 pixels; no spin (or a top
// that is gone) leaves it empty and the text reads 0.
TEST_F(Panels, SpinBarFillFollowsTheShareOfFullSpin) {
  Record({kRect, "draw_text_ext_transformed_color"});
  Enter();
  CInstance* bar = Find("objHUD_Blade1Spin");
  const double full = Var(player_, "topSpin");
  struct Case {
    double share;
    double right;
  } cases[] = {{1, 480}, {0.25, 120}, {0, 0}};
  for (const Case& c : cases) {
    Set(player_, "spinSpeed", full * c.share);
    game_.Step(1);
    const auto rects = BarRects();
    ASSERT_FALSE(rects.empty());
    EXPECT_NEAR(rects.back()->args[2].Real(), Left(bar) + c.right, kSpinDecay) << c.share;
  }
  // The player's top destroyed while the controller still names it.
  game_.Call("instance_destroy", {GameHarness::Id(player_)});
  game_.ClearCalls();
  game_.Step(2);
  const auto rects = BarRects();
  ASSERT_FALSE(rects.empty());
  EXPECT_NEAR(rects.back()->args[2].Real(), Left(bar), 1e-6);
  bool zero = false;
  for (const RecordedCall* t : CallsOf("draw_text_ext_transformed_color"))
    zero |= t->frame == game_.Frame() && t->args[2].Text() == "0 " + Loc("rpm");
  EXPECT_TRUE(zero);
}

// The bar reads the top's full and current spin as a visit of the top reads
// them: numbers of any kind as they are held, a text or a top the visit skips
// (deactivated) as no spin, and the fill and text follow what was read.
TEST_F(Panels, SpinBarReadsTheTopAsAVisitOfItReadsIt) {
  Record({kRect, "draw_text_ext_transformed_color"});
  Enter();
  CInstance* bar = Find("objHUD_Blade1Spin");
  ASSERT_NE(bar, nullptr);
  game_.Step(1);
  const Value id = GameHarness::Id(player_);
  struct Case {
    const char* what;
    Value full, spin;
    bool deactivated;
  } cases[] = {
      {"plain numbers", 500, 250.5, false},
      {"a whole spin held as int64", 500, game_.Call("int64", {300}), false},
      {"spin held as a boolean", 500, Value::Bool(true), false},
      {"spin held as a text", 500, Value("fast"), false},
      {"full spin held as a text", Value("full"), 120, false},
      {"the top deactivated", 500, 250, true},
      {"numbers again", 800, 200, false},
  };
  namespace var = kvl::var;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(player_, "topSpin", c.full);
    Set(player_, "spinSpeed", c.spin);
    if (c.deactivated) game_.Call("instance_deactivate_object", {id});
    // What a visit of the top reads, as the bar turns it into its fill and text.
    kvl::Value fullRead, spinRead;
    {
      kvl::Frame frame("test", nullptr, nullptr);
      const kvl::Value top = kvl::Value(GameHarness::Id(player_));
      if (kvl::Exists(top))
        kvl::with(top, [&] {
          if (var::topSpin.exists()) fullRead = var::topSpin.get();
          if (var::spinSpeed.exists()) spinRead = var::spinSpeed.get();
        });
    }
    const kvl::Value full = kvl::hud::NumberOr(fullRead, 0), spin = kvl::hud::NumberOr(spinRead, 0);
    const std::string text = game_.Call("string", {game_.Call("round", {Value::Of(spin.v)})}).Text() + " " + Loc("rpm");
    const double right = full == 0 ? 0 : (480 * spin / full).Real();
    game_.ClearCalls();
    game_.Call("event_user", {3}, bar);
    if (c.deactivated) game_.Call("instance_activate_object", {id});
    const auto rects = BarRects();
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back()->args[2].Real(), Left(bar) + right);
    int texts = 0, outline = 0;
    for (const RecordedCall* t : CallsOf("draw_text_ext_transformed_color")) {
      EXPECT_EQ(t->args[2].Text(), text);
      if (IsSpinText(t)) ++texts;
      else ++outline;
    }
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(outline, 8);
  }
}

// While the spin holds still (the launch, a hit's pause) the bar shows the same
// text frame after frame; it follows at once when the spin, the language or the
// localisation table changes, and a spin held as anything but a plain number.
TEST_F(Panels, SpinBarTextOfAHeldSpinFollowsWhatItIsMadeOf) {
  Record({"draw_text_ext_transformed_color"});
  Enter();
  CInstance* bar = Find("objHUD_Blade1Spin");
  ASSERT_NE(bar, nullptr);
  game_.Step(1);
  struct Case {
    const char* what;
    Value spin;
    int language;
    bool newTable;
  } cases[] = {
      {"a spin", 1234.5678, 0, false},
      {"the same spin held", 1234.5678, 0, false},
      {"held in another language", 1234.5678, 7, false},
      {"held under the table built again", 1234.5678, 7, true},
      {"another spin with the same text", 1234.5701, 7, false},
      {"another text", 98.25, 7, false},
      {"held as int64", game_.Call("int64", {98}), 7, false},
      {"back in English as a plain number", 98.25, 0, false},
      {"no spin", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.newTable) game_.Call("scrBuildLocalisation", {game_.Call("load_csv", {Value("language.csv")})});
    game_.Call("SetLanguage", {c.language});
    Set(player_, "spinSpeed", c.spin);
    const std::string text = game_.Call("string", {game_.Call("round", {c.spin})}).Text() + " " + Loc("rpm");
    game_.ClearCalls();
    for (int frame = 0; frame < 3; ++frame) game_.Call("event_user", {3}, bar);
    std::vector<const RecordedCall*> texts;
    for (const RecordedCall* t : CallsOf("draw_text_ext_transformed_color"))
      if (IsSpinText(t)) texts.push_back(t);
    ASSERT_EQ(texts.size(), 3u);
    for (const RecordedCall* t : texts) EXPECT_EQ(t->args[2].Text(), text);
  }
}

// Which bars stay: the player's always; an opponent's only for an opponent that
// exists while the setting shows the opponents' spin.
TEST_F(Panels, OpponentBarsFollowTheSettingAndTheOpponents) {
  struct Case {
    bool doubleBattle;
    double show;
    int bars2, bars3;
  } cases[] = {{false, 1, 1, 0}, {true, 1, 1, 1}, {true, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.doubleBattle) + " " + std::to_string(c.show));
    BattleSetup s;
    s.doubleBattle = c.doubleBattle;
    Enter(s, {}, c.show);
    game_.Step(2);
    EXPECT_EQ(Count("objHUD_Blade1Spin"), 1);
    EXPECT_EQ(Count("objHUD_Blade2Spin"), c.bars2);
    EXPECT_EQ(Count("objHUD_Blade3Spin"), c.bars3);
    // Read only at creation: switching the setting later changes nothing.
    game_.SetGlobal("ShowOppSpin", 1 - c.show);
    game_.Step(2);
    EXPECT_EQ(Count("objHUD_Blade2Spin"), c.bars2);
    game_.Stop();
  }
}

// The player's panel: a request starts 120 steps of animation, the rows one
// after another; labels only for parts whose icon is not the basic one; after
// the whole animation at 60 a second the icons have turned by 238 degrees.
TEST_F(Panels, AbilityPanelPlaysItsActivation) {
  Record({"draw_sprite_ext"});
  Enter();
  CInstance* panel = Find("objHUD_Blade1Abilities");
  ASSERT_NE(panel, nullptr);
  game_.Step(2);
  Set(panel, "activate", 1);
  game_.Step(1);
  EXPECT_NEAR(Var(panel, "timer_activate"), 119, 1e-9);
  EXPECT_GT(Var(panel, "xscale0"), 1);
  EXPECT_EQ(Var(panel, "index1"), 0);
  game_.Step(20);
  EXPECT_GT(Var(panel, "index1"), 0);
  EXPECT_EQ(Var(panel, "index2"), 0);
  // One label box (and its shadow) per part that has an ability of its own.
  const Value parts = game_.Var(player_, "bladePart");
  int own = 0;
  for (int i = 0; i < 3; ++i)
    own += game_.Call("variable_struct_get", {parts[i], Value("abilitySprite")}).Real() != 58 ? 1 : 0;
  int boxes = 0;
  for (const RecordedCall* c : CallsOf("draw_sprite_ext"))
    boxes += c->frame == game_.Frame() && c->args[0].Real() == 251 ? 1 : 0;
  EXPECT_EQ(boxes, 2 * own);
  game_.Step(98);
  EXPECT_NEAR(Var(panel, "timer_activate"), 1, 1e-9);
  EXPECT_NEAR(Var(panel, "image_angle"), 238, 1e-3);
  game_.Step(1);
  EXPECT_LT(Var(panel, "timer_activate"), 1);
  EXPECT_NEAR(Var(panel, "image_angle"), 238 * 0.75, 1e-3);
}

// A label's box is as wide as its name measured in the font current as the row
// is drawn: the font the drawing before left for the first label, the label
// font the first set for the rest. Drawn again under another font, a font slot
// given a new face, or another language (its label font and names), each box
// follows.
TEST_F(Panels, AbilityLabelBoxesFollowTheirNamesInTheFontOfTheMoment) {
  Record({"draw_sprite_ext"});
  BattleSetup s;
  s.playerBuild = 70;
  Enter(s);
  CInstance* panel = Find("objHUD_Blade1Abilities");
  ASSERT_NE(panel, nullptr);
  game_.Step(2);
  Set(panel, "activate", 1);
  game_.Step(30);
  const Value parts = game_.Var(player_, "bladePart");
  // The rows in drawing order (attack ring, weight ring, spin tip) whose part has
  // an ability of its own, by the slot their name is written to.
  std::vector<const char*> labelled;
  const int partOf[3] = {2, 1, 0};
  const char* textOf[3] = {"text2", "text1", "text0"};
  for (int r = 0; r < 3; ++r)
    if (game_.Call("variable_struct_get", {parts[partOf[r]], Value("abilitySprite")}).Real() != 58)
      labelled.push_back(textOf[r]);
  ASSERT_GE(labelled.size(), 2u);
  const int title = static_cast<int>(game_.Call("asset_get_index", {Value("fnt_Title")}).Real());
  const int label = static_cast<int>(game_.Call("asset_get_index", {Value("fnt_Label")}).Real());
  const int popup = static_cast<int>(game_.Call("asset_get_index", {Value("fnt_Popup")}).Real());
  ASSERT_GE(title, 0);
  struct Case {
    const char* what;
    int fontBefore;
    int language;       // -1: as it is
    bool newTitleFace;  // the title font's slot replaced by a sprite font first
    bool widerLabel = false;  // the label font's glyphs made wider in place first
  } cases[] = {
      {"the label font before", label, -1, false},
      {"the same again", label, -1, false},
      {"the label font's glyphs made wider in place", label, -1, false, true},
      {"the title font before", title, -1, false},
      {"the title font again", title, -1, false},
      {"the title font's slot with a new face", title, -1, true},
      {"the popup font before", popup, -1, false},
      {"Japanese, the popup font before", popup, 7, false},
      {"English again", label, 0, false},
  };
  const double sprSubBox = 251;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.language >= 0) game_.Call("SetLanguage", {c.language});
    if (c.newTitleFace) {
      ASSERT_NE(game_.Call("font_replace_sprite", {title, game_.Call("asset_get_index", {Value("sprSubBox")}), 32,
                                                   Value::Bool(true), 0})
                    .Real(),
                0);
    }
    if (c.widerLabel) {
      CFontKV* face = Font_Get(label);
      ASSERT_NE(face, nullptr);
      for (int32_t code = 32; code < 127; ++code)
        if (FontGlyph* g = face->GetGlyph(code, false)) g->shift += 7;
      face->Changed();
    }
    game_.ClearCalls();
    game_.Call("draw_set_font", {c.fontBefore});
    game_.Call("event_user", {3}, panel);
    std::vector<double> widths;
    for (const RecordedCall* box : CallsOf("draw_sprite_ext"))
      if (box->args[0].Real() == sprSubBox) widths.push_back(box->args[4].Real());
    ASSERT_EQ(widths.size(), 2 * labelled.size());
    const Value label2 = game_.Global("fnt2");
    for (size_t k = 0; k < labelled.size(); ++k) {
      const Value name = game_.Var(panel, labelled[k]);
      game_.Call("draw_set_font", {k == 0 ? Value(c.fontBefore) : label2});
      const double measured = game_.Call("string_width", {name}).Real();
      const double w = (G("TextboxWidthBase") + game_.Call("round", {measured / 90}).Real()) / 2;
      EXPECT_EQ(widths[2 * k], Var(panel, "xscale1") * w) << name.Text();
      EXPECT_EQ(widths[2 * k + 1], Var(panel, "xscale1") * w) << name.Text();
    }
  }
}

// The panel's rows drawn with its numbers held as plain numbers draw exactly
// what the same numbers held otherwise (a whole number as int64, a flag) draw,
// those taken by the values' lines: every sprite, label box and label, with
// the same arguments. The third row's slot is not eased at this point of the
// animation, so it keeps the kind it was given.
TEST_F(Panels, AbilityRowsOnNumbersDrawWhatTheValuesDraw) {
  Record({"draw_sprite_ext", "draw_text_ext_transformed_color"});
  BattleSetup s;
  s.playerBuild = 70;
  Enter(s);
  CInstance* panel = Find("objHUD_Blade1Abilities");
  ASSERT_NE(panel, nullptr);
  game_.Step(2);
  struct Held {
    const char* name;
    double number;
  };
  // The panel mid-animation: the timer past the second row's start, not the third's.
  const Held numbers[] = {{"timer_activate", 100.5}, {"xAdd", 96.25},    {"yAdd", 30.5},    {"xx", 12},
                          {"yy", -7},                {"index0", 0.4},    {"xscale0", 1.5},  {"alpha0", 0.875},
                          {"index1", 0.2},           {"xscale1", 1.25},  {"alpha1", 0.75},  {"index2", 2},
                          {"xscale2", 1},            {"alpha2", 1},      {"image_angle", 14}};
  auto draws = [&](const char* other, const Value& held, double timer = 100.5) {
    for (const Held& h : numbers) Set(panel, h.name, h.number);
    Set(panel, "timer_activate", timer);
    game_.SetGlobal("NewsBarY", 24);
    if (other != nullptr && std::strcmp(other, "NewsBarY") == 0)
      game_.SetGlobal("NewsBarY", held);
    else if (other != nullptr)
      Set(panel, other, held);
    game_.ClearCalls();
    game_.Call("event_user", {3}, panel);
    std::string log;
    // A number the built-in reads as a number is logged as the number it reads.
    for (const RecordedCall& c : game_.Calls()) {
      log += c.name;
      for (const Value& a : c.args) {
        const int32_t k = a.Kind();
        const bool number = k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64;
        char bits[32];
        const double d = a.Real();
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(u));
        log += " " + (number ? std::string(bits) : a.Describe());
      }
      log += "\n";
    }
    return log;
  };
  const std::string plain = draws(nullptr, Value());
  ASSERT_NE(plain.find("draw_text_ext_transformed_color"), std::string::npos);
  struct Case {
    const char* what;
    const char* name;
    Value held;
  } cases[] = {
      {"the offset held as int64", "xx", game_.Call("int64", {12})},
      {"the news bar held as int64", "NewsBarY", game_.Call("int64", {24})},
      {"the third row's frame held as int64", "index2", game_.Call("int64", {2})},
      {"the third row's scale held as a flag", "xscale2", Value::Bool(true)},
      {"the first row's label opacity held as a flag", "alpha2", Value::Bool(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(draws(c.name, c.held), plain);
  }
  EXPECT_EQ(draws(nullptr, Value()), plain);
  // At rest every slot and offset is eased (and each frame set to 0) before the
  // rows draw them: a slot that is no plain number is eased and read as a value,
  // and the rows draw what they draw from the same number held plain.
  struct AtRest {
    const char* what;
    const char* name;
    double number;
    Value held;
  } atRest[] = {
      {"the horizontal offset held as int64", "xAdd", 96, game_.Call("int64", {96})},
      {"the vertical offset held as a flag", "yAdd", 1, Value::Bool(true)},
      {"the middle row's scale held as int64", "xscale1", 2, game_.Call("int64", {2})},
      {"the middle row's opacity held as a flag", "alpha1", 1, Value::Bool(true)},
      {"the first row's frame held as int64", "index2", 3, game_.Call("int64", {3})},
      {"the first row's scale held as int64", "xscale0", 3, game_.Call("int64", {3})},
      {"the last row's opacity held as int64", "alpha2", 0, game_.Call("int64", {0})},
  };
  for (const AtRest& c : atRest) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(draws(c.name, c.held, 0), draws(c.name, c.number, 0));
  }
  // Each row's icon at its own slot's eased scale and opacity: the top row (the
  // attack ring) at slot 0's, the middle row at slot 1's, the bottom row at
  // slot 2's (half the way to 1 in a frame of one step).
  for (const Held& h : numbers) Set(panel, h.name, h.number);
  Set(panel, "timer_activate", 0);
  const Held slots[] = {{"xscale0", 3}, {"xscale1", 2}, {"xscale2", 5}, {"alpha0", 0.5}, {"alpha1", 0.25}, {"alpha2", 0}};
  for (const Held& h : slots) Set(panel, h.name, h.number);
  game_.ClearCalls();
  game_.Call("event_user", {3}, panel);
  std::vector<double> scales, alphas;
  for (const RecordedCall* c : CallsOf("draw_sprite_ext")) {
    if (c->args[4].Real() == 1) continue;  // the frames
    scales.push_back(c->args[4].Real());
    alphas.push_back(c->args[8].Real());
  }
  EXPECT_EQ(scales, (std::vector<double>{2, 1.5, 3}));
  EXPECT_EQ(alphas, (std::vector<double>{0.75, 0.625, 0.5}));
}

// Over long frames (a 100 ms hitch is 6 steps) the easings land on their
// targets instead of overshooting and swinging ever wider.
TEST_F(Panels, AbilityEasingHoldsOverLongFrames) {
  HarnessOptions o;
  o.frameMultiple = 6;
  Enter({}, o);
  CInstance* panel = Find("objHUD_Blade2Abilities");
  ASSERT_NE(panel, nullptr);
  game_.Step(1);
  Set(panel, "activate", 1);
  for (int k = 0; k < 45; ++k) {  // 210 steps of animation are 35 frames
    game_.Step(1);
    for (const char* v : {"xAdd", "yAdd", "xscale0", "xscale1", "xscale2", "alpha0", "alpha1", "alpha2"}) {
      const double x = Var(panel, v);
      EXPECT_TRUE(std::isfinite(x)) << v;
      EXPECT_GE(x, 0) << v;
      EXPECT_LE(x, 128 + 1e-9) << v;
    }
    EXPECT_LE(Var(panel, "xscale0"), 1.6 + 1e-9);
    EXPECT_LE(Var(panel, "alpha0"), 1 + 1e-9);
  }
  // Back at rest everything has settled.
  EXPECT_NEAR(Var(panel, "xAdd"), 0, 1e-9);
  EXPECT_NEAR(Var(panel, "xscale0"), 1, 1e-9);
  EXPECT_NEAR(Var(panel, "image_angle"), 0, 1e-6);
}

// In the lawn-mowing visit the ability panels and the name tag go at their
// first drawing.
TEST_F(Panels, LawnVisitRemovesTheOpponentPanels) {
  Enter();
  game_.SetGlobal("ActivityType", 1);
  for (const char* o : {"objHUD_Blade1Abilities", "objHUD_Blade2Abilities", "objHUD_Blade2NameTag"})
    Replace(Find(o));
  game_.Step(2);
  EXPECT_EQ(Count("objHUD_Blade1Abilities"), 0);
  EXPECT_EQ(Count("objHUD_Blade2Abilities"), 0);
  EXPECT_EQ(Count("objHUD_Blade2NameTag"), 0);
}

// The preview card copies the name tag's name whichever of the two draws first:
// a card drawn before the tag asks the tag to choose.
TEST_F(Panels, PreviewCardShowsTheTagsNameWhateverTheDrawOrder) {
  Enter();
  for (bool cardFirst : {false, true}) {
    SCOPED_TRACE(cardFirst);
    game_.Call("instance_destroy", {game_.Object("objHUD_OppPreview")});
    game_.Call("instance_destroy", {game_.Object("objHUD_Blade2NameTag")});
    CInstance* tag = Make("objHUD_Blade2NameTag", 1640, 60);
    CInstance* card = Make("objHUD_OppPreview", 1560, 740);
    // Greater depth draws earlier in the GUI pass.
    Set(card, "depth", cardFirst ? 100 : -20000);
    Set(tag, "depth", cardFirst ? -100 : -1000);
    game_.Step(1);
    const std::string name = Text(tag, "nameText");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(Text(card, "nameText"), name);
    game_.Step(3);
    EXPECT_EQ(Text(tag, "nameText"), name);  // chosen once
  }
}

// A top that leaves the bowl loses its spin at once in a street battle: the
// first battle's hint, made by the match set-up in every language, says so, for
// the mouse and for the pad.
TEST_F(Panels, TheFirstHintSaysATopThatLeavesTheBowlStops) {
  Enter();
  const char* const stops[12] = {"a top that leaves it stops at once", "une toupie qui en sort s'arrête aussitôt",
                                 "una trottola che ne esce si ferma subito", "der sie verlässt, steht sofort still",
                                 "una peonza que sale se detiene al instante", "un trompo que sale se detiene al instante",
                                 "волчок за её краем сразу останавливается", "外に出たコマはすぐに止まる",
                                 "离开碗的陀螺会立刻停下", "離開碗的陀螺會立刻停下", "밖으로 나간 팽이는 바로 멈춥니다",
                                 "um pião que sai dela para na hora"};
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE(language);
    game_.Call("SetLanguage", {language});
    game_.SetGlobal("Tutorial", 0);
    game_.Call("room_restart");
    game_.Step(2);
    CInstance* hint = Find("objHUD_TutorialText");
    ASSERT_NE(hint, nullptr);
    EXPECT_NE(Text(hint, "text0").find(stops[language]), std::string::npos) << Text(hint, "text0");
    EXPECT_NE(Loc("tut0A").find(stops[language]), std::string::npos) << Loc("tut0A");
  }
  game_.Call("SetLanguage", {0});
  game_.SetGlobal("Tutorial", 4);
}

// The late finals name the opponent "X"; earlier finals and other battles pick
// one of the 26 names.
TEST_F(Panels, FinalsNameAfterTwoFinalsWon) {
  Enter();
  struct Case {
    double activity, finals;
    bool x;
  } cases[] = {{2, 2, true}, {2, 1, false}, {0, 5, false}};
  for (const Case& c : cases) {
    game_.SetGlobal("ActivityType", c.activity);
    game_.SetGlobal("FinalsCount", c.finals);
    CInstance* tag = Make("objHUD_Blade2NameTag", 1640, 60);
    game_.Step(1);
    EXPECT_EQ(Text(tag, "nameText") == "X", c.x) << c.activity << " " << c.finals;
    game_.Call("instance_destroy", {GameHarness::Id(tag)});
  }
}

// The weight line: light up to 10 grams over the player's base weight, heavy
// from 20, average between; with the opponent-nukes modifier only that line.
TEST_F(Panels, PreviewWeightClassesAndTheNukesModifier) {
  Enter();
  const double base = G("STATBase_weightGrams");
  struct Case {
    double over;
    const char* cls;
    double nukes;
  } cases[] = {{10, "light", 0}, {10.000001, "light", 0}, {15, "average", 0}, {20, "heavy", 0}, {-5, "light", 0},
               {25, "heavy", 1}};
  for (const Case& c : cases) {
    game_.SetGlobal("Opp_weightGrams", base + c.over);
    game_.SetGlobal("Unlock", c.nukes, 17);
    CInstance* card = Make("objHUD_OppPreview", 1560, 740);
    game_.Step(1);
    const std::string weight = Loc("weight") + " - " + Loc(c.cls);
    if (c.nukes > 0) {
      EXPECT_EQ(Text(card, "text1"), weight);
      EXPECT_EQ(Text(card, "text0"), "");
    } else {
      EXPECT_EQ(Text(card, "text0"), weight) << c.over;
      EXPECT_EQ(Text(card, "text1").rfind(Loc("abilitySet") + " - ", 0), 0u);
    }
    game_.Call("instance_destroy", {GameHarness::Id(card)});
  }
  game_.SetGlobal("Unlock", 0, 17);
}

// The card names the opponent's build in the language chosen when it is shown,
// whatever language was on when the build was drawn: the hub stores the key of
// the name. A value that is no key of the table is shown as it is.
TEST_F(Panels, PreviewNamesTheBuildInTheLanguageOfTheMoment) {
  Enter();
  CInstance* node = game_.Create(game_.Object("objMAPNodeParent"), 0, 0, "Instances");
  game_.SetGlobal("Time_Day", 1);
  game_.Call("SetLanguage", {0});
  game_.Call("SetOppBladeParts", {67}, node);
  struct Case {
    int language;
    const char* build;  // nullptr: the one the hub chose above (in English)
    const char* shown;  // key of the expected name, or the literal value
    bool key;
  } cases[] = {{6, nullptr, "setPower0", true}, {7, nullptr, "setPower0", true}, {3, "setPower5", "setPower5", true},
               {0, "X", "X", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    if (c.build != nullptr) game_.SetGlobal("OppBuildType", Value(c.build));
    game_.Call("SetLanguage", {c.language});
    CInstance* card = Make("objHUD_OppPreview", 1560, 740);
    game_.Step(1);
    const std::string name = c.key ? Loc(c.shown) : c.shown;
    EXPECT_EQ(Text(card, "text1"), Loc("abilitySet") + " - " + name);
    game_.Call("instance_destroy", {GameHarness::Id(card)});
  }
  game_.Call("SetLanguage", {0});
}

// The seconds left walk down the screen in the last ten; at the end the word
// for time replaces them near the centre.
TEST_F(Panels, MatchTimerWalksDownAndEndsWithTheWord) {
  Enter();
  CInstance* timer = Find("objHUD_MatchTImer");
  ASSERT_NE(timer, nullptr);
  const double yStart = Var(timer, "yStart");
  struct Case {
    double left;
    std::string text;
    double y;  // share of the GUI height; negative: the resting height
  } cases[] = {{30, "30", -1}, {9.7, "10", 0.10}, {5.2, "5", 0.35}, {1.2, "1", 0.50}};
  for (const Case& c : cases) {
    SetC("matchTime", c.left);
    game_.Step(1);
    EXPECT_EQ(game_.Call("string", {game_.Var(timer, "text0")}).Text(), c.text) << c.left;
    EXPECT_NEAR(Var(timer, "y"), c.y < 0 ? yStart : c.y * 1080, 1e-6) << c.left;
  }
  SetC("matchTime", 0.5);  // rounds to 0, halves to even
  game_.Step(1);
  EXPECT_EQ(Text(timer, "text0"), game_.Call("string_upper", {Value(Loc("time"))}).Text());
  EXPECT_EQ(Var(timer, "textScale"), 4.6);
  EXPECT_NEAR(Var(timer, "y"), 1080 / 2.4, 1e-6);
}

// The player's bar writes its spin and the word of the current language, and the
// timer its seconds, at every frame: a new language, table or spin shows in the
// frame it is set in, and a frame that changes nothing writes the same texts.
TEST_F(Panels, BarAndTimerTextsFollowTheLanguageTheTableAndTheNumbers) {
  Record({"draw_text_ext_transformed_color"});
  Enter();
  struct Case {
    const char* what;
    int language;
    double spinShare;
    double left;
    bool newTable;
  } cases[] = {
      {"English", 0, 1, 30, false},          {"the same again", 0, 1, 30, false},
      {"Japanese", 7, 1, 30, false},          {"less spin", 7, 0.5, 30, false},
      {"a second less", 7, 0.5, 29.2, false}, {"German", 3, 0.5, 29.2, false},
      {"the table built again", 3, 0.5, 29.2, true}, {"English again", 0, 0.25, 12.6, false},
  };
  const double full = Var(player_, "topSpin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.newTable) game_.Call("scrBuildLocalisation", {game_.Call("load_csv", {Value("language.csv")})});
    game_.Call("SetLanguage", {c.language});
    Set(player_, "spinSpeed", full * c.spinShare);
    SetC("matchTime", c.left);
    game_.ClearCalls();
    game_.Step(1);
    const std::string spin = game_.Call("string", {game_.Call("round", {Value(Var(player_, "spinSpeed"))})}).Text();
    const std::string seconds = game_.Call("string", {game_.Call("round", {c.left})}).Text();
    int bars = 0, timers = 0;
    for (const RecordedCall* t : CallsOf("draw_text_ext_transformed_color")) {
      if (t->args[3].Real() == 24 && t->args[6].Real() == 0.65 && IsSpinText(t)) {
        ++bars;
        EXPECT_EQ(t->args[2].Text(), spin + " " + Loc("rpm"));
      }
      // The money panel draws its amount alike, after a dollar sign.
      if (t->args[3].Real() == 16 && t->args[4].Real() == 400 && t->args[2].Text().rfind('$', 0) != 0) {
        ++timers;
        EXPECT_EQ(t->args[2].Text(), seconds);
      }
    }
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(timers, 1);
  }
}

// The HUD's reads of the match controller's variables: a member that holds a
// number is copied out without the block over the controller, and every read
// gives what the block's test and read give, kind and bits, whatever the member
// holds, when the controller lacks it, and once the controller is gone.
TEST_F(Panels, ControllerReadsGiveWhatTheBlockOverTheControllerGives) {
  Enter();
  namespace var = kvl::var;
  auto byBlock = [](const kvl::VarName& name) {
    kvl::Value out;
    const kvl::Value c = kvl::hud::Control();
    if (!kvl::Exists(c)) return out;
    kvl::with(c, [&] {
      if (name.exists()) out = name.get();
    });
    return out;
  };
  auto expectSame = [&](const kvl::VarName& name, const std::string& what) {
    kvl::Frame frame("test", nullptr, nullptr);
    const kvl::Value read = kvl::hud::ControlVar(name), block = byBlock(name);
    ASSERT_EQ(read.Kind(), block.Kind()) << what;
    if (read.IsNumber())
      EXPECT_EQ(std::memcmp(&read.v.val, &block.v.val, sizeof(double)), 0) << what;
    else
      EXPECT_EQ(Value::Of(read.v).Describe(), Value::Of(block.v).Describe()) << what;
  };
  const Value held[] = {45, 12.5, -0.0, Value::Bool(true), Value("soon"), Value()};
  for (const Value& v : held) {
    SetC("matchTime", v);
    expectSame(var::matchTime, "matchTime " + v.Describe());
  }
  expectSame(var::player, "player");
  expectSame(var::comp, "comp (an array)");
  expectSame(var::spinSpeed, "a variable the controller lacks");
  {
    kvl::Frame frame("test", nullptr, nullptr);
    const kvl::Value read = kvl::hud::ControlVar(var::comp), block = byBlock(var::comp);
    EXPECT_EQ(read.v.pRefArray, block.v.pRefArray) << "comp is the controller's own array";
  }
  // A top's variables as the panels read them (an array, the parts), against a
  // block over the top, whatever the top is or holds.
  auto expectSameOf = [&](const Value& target, const kvl::VarName& name, const std::string& what) {
    kvl::Frame frame("test", nullptr, nullptr);
    const kvl::Value t = kvl::Value(target.v);
    kvl::Value block;
    if (kvl::Exists(t))
      kvl::with(t, [&] {
        if (name.exists()) block = name.get();
      });
    const kvl::Value read = kvl::hud::VarOf(t, name);
    ASSERT_EQ(read.Kind(), block.Kind()) << what;
    EXPECT_EQ(Value::Of(read.v).Describe(), Value::Of(block.v).Describe()) << what;
    if (read.Kind() == VALUE_ARRAY) { EXPECT_EQ(read.v.pRefArray, block.v.pRefArray) << what; }
  };
  const Value top = GameHarness::Id(player_);
  struct OfCase {
    const char* what;
    Value held;  // what the top's bladePart holds first (undefined: as it is)
    bool deactivated = false;
  } ofCases[] = {
      {"the top's parts", Value()},
      {"a new list of parts", Value::Of(kvl::MakeArray(3).v)},
      {"the parts held as a number", 5},
      {"the parts held as a text", Value("none")},
      {"the top deactivated", Value(), true},
  };
  for (const OfCase& c : ofCases) {
    if (!c.held.IsUndefined()) Set(player_, "bladePart", c.held);
    if (c.deactivated) game_.Call("instance_deactivate_object", {top});
    expectSameOf(top, var::bladePart, c.what);
    expectSameOf(top, var::spinSpeed, std::string(c.what) + ", a number");
    expectSameOf(top, var::matchTime, std::string(c.what) + ", a variable it lacks");
    if (c.deactivated) game_.Call("instance_activate_object", {top});
  }
  expectSameOf(Value(-4), var::bladePart, "noone");
  game_.Call("instance_deactivate_object", {GameHarness::Id(control_)});
  expectSame(var::comp, "comp of a deactivated controller");
  game_.Call("instance_activate_object", {GameHarness::Id(control_)});
  game_.Call("instance_destroy", {top});
  expectSameOf(top, var::bladePart, "a top destroyed");
  game_.Call("instance_destroy", {GameHarness::Id(control_)});
  game_.Step(1);
  expectSame(var::player, "player with no controller");
  EXPECT_TRUE(kvl::hud::ControlVar(var::player).IsUndefined());
}

}  // namespace
}  // namespace hud_test
