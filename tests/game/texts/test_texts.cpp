// Every screen of the game in each of its 12 languages, at 1280x720 and at
// 1920x1080, with every text it draws recorded by the runner's text layout: a
// text must stay inside the box, banner or panel drawn under it and inside the
// window, must not run into another text of the frame, and must stand out from
// the pixels behind it (contrast 4.5:1, 3:1 for large captions). A failure names
// the screen, the language and the text. SPD_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/e2e/E2eFixture.h"

namespace {

using game_test::RecordedCall;
using namespace e2e_test;  // the harness's names and the rooms

const char* const kLanguages[] = {"English", "French",  "Italian",  "German",   "SpanishSpain", "SpanishLatAm",
                                  "Russian", "Japanese", "ChineseS", "ChineseT", "Korean",       "Portuguese"};

// The sprites a text is laid on: a text whose middle is over one of them must
// stay inside it.
const std::set<std::string> kPanels = {
    "sprHeaderBox", "sprSubBox", "sprHUDBox",  "sprHUDTime",     "sprInfoCard", "sprPanel",
    "sprPanelDark", "sprNameTag", "sprTextBox", "sprEpisodeCard", "sprOppPreviewCard", "sprNamePlate",
    "sprShopTextBox",
};

// The boxes of the menu buttons: the label above a button, the tooltips that
// open beside it. A text in one keeps a margin from its ends.
const std::set<std::string> kButtonBoxes = {"sprHeaderBox", "sprSubBox"};

// On the shop's and the customisation page's screens texts and their panels
// keep off these too: the light plates under the experience line and the clock.
const std::set<std::string> kStrictPanels = [] {
  std::set<std::string> out = kPanels;
  out.insert("sprHUDPlate");
  return out;
}();

// The texts drawn over others on purpose, by screen (a prefix of its name) and
// the table keys of the two texts ("" any text): a text is one of a key's when
// it is the key's text or one of its lines, in capitals or not.
struct Allowed {
  const char* screen;
  const char* key;
  const char* other;
};
const Allowed kOverlapsOnPurpose[] = {
    // The result pop-ups and the level-up word are drawn over the whole battle.
    {"battle-", "win", ""},
    {"battle-", "lose", ""},
    {"battle-", "levelUp", ""},
    // The shop's text box draws a part's ability 58 pixels under its name, the
    // first line (the power cube's name) inside the name's line spacing.
    {"shop-part", "pCube", ""},
    // The tooltips of the pointed button lie over the page beneath them.
    {"mainmenu-", "", ""},
    {"unlocks-", "", ""},
    // The chip tooltip floats over the chips and their numbers.
    {"customise-tip", "weight", ""},
    {"customise-tip", "tutWeight", ""},
    // The capsule's caption stands over the dimmed hub and its node captions.
    {"capsule", "newPart", ""},
};
// What this test still finds and the game does not mend yet, by check, screen and
// text: reported (SPD_TEXTS_LIST prints them) and counted, not failed.
struct Open {
  const char* check;
  const char* screen;
  const char* text;
};
// (A list, so that it may be empty.)
const std::vector<Open> kStillOpen = {
};

double Channel(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(uint32_t rgb) {  // 0xBBGGRR
  return 0.2126 * Channel(rgb & 0xFF) + 0.7152 * Channel((rgb >> 8) & 0xFF) + 0.0722 * Channel((rgb >> 16) & 0xFF);
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Box {
  double left, top, right, bottom;
  double Area() const { return std::max(0.0, right - left) * std::max(0.0, bottom - top); }
};
Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

class Texts : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    language_ = std::get<0>(GetParam());
    width_ = std::get<1>(GetParam());
    height_ = width_ * 9 / 16;
    tag_ = std::string(kLanguages[language_]) + " " + std::to_string(width_) + "x" + std::to_string(height_);
  }
  void TearDown() override {
    if (h_.Started()) {
      EXPECT_TRUE(h_.ScriptErrors().empty()) << tag_ << ": " << h_.ScriptErrors().front();
    }
    h_.Stop();
  }

  void Boot(bool pictures = true) {
    h_.Stop();
    HarnessOptions o;
    // Pictures (for the contrast) in the four languages of the most different
    // scripts; the other eight check the layout on the null device, fast.
    o.video = video_ = pictures && (language_ == 0 || language_ == 3 || language_ == 6 || language_ == 7);
    o.audio = false;
    ASSERT_TRUE(h_.Start(o)) << h_.Error();
    ASSERT_TRUE(h_.RunUntilRoom(rmLanguage, 10));
    h_.Call("window_set_size", {width_, height_});
    h_.Step(2);
    h_.Call("SetLanguage", {language_});
    h_.RecordCalls({"draw_sprite_ext", "draw_sprite", "draw_sprite_stretched", "draw_sprite_stretched_ext"});
    h_.RecordTexts(true);
  }

  // The cursor on an instance placed in GUI pixels (the GUI is 1920 wide).
  void PointAt(CInstance* i) {
    ASSERT_NE(i, nullptr) << tag_;
    const double gui = width_ / 1920.0;
    h_.MouseMove(h_.VarReal(i, "x") * gui, h_.VarReal(i, "y") * gui);
  }

  // Frames run with only the last one's draws kept.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      h_.ClearCalls();
      h_.ClearTexts();
      h_.Step(1);
    }
  }

  void Go(int room, int frames = 10) {
    if (h_.Room() != room) {
      h_.Call("room_goto", {room});
      ASSERT_TRUE(h_.RunUntilRoom(room, 20)) << tag_ << ": room " << room;
    }
    Run(frames);
  }

  // A run under way on day 3 in the hub, as the shop tests set it.
  void Hub(double newDay = 0, double period = 0) {
    h_.Call("new_run_resets");
    h_.SetGlobal("RunNumber", 2);
    h_.SetGlobal("Time_Day", 3);
    h_.SetGlobal("Time_Period", period);
    h_.SetGlobal("Time_Total_Period", 7);
    h_.SetGlobal("Funds", 100);
    h_.SetGlobal("AddToFunds", 0);
    h_.SetGlobal("MenuNum", 0);
    h_.SetGlobal("Inactive", 0);
    h_.SetGlobal("NewDay", newDay);
    if (h_.Room() == rmMap) Go(rmMainMenu, 2);
    Go(rmMap, 2);
  }

  // The sprites of the panel list drawn in the last frame, in window pixels.
  std::vector<std::pair<std::string, Box>> Panels(const std::set<std::string>& names = kPanels) {
    std::vector<std::pair<std::string, Box>> out;
    for (const RecordedCall& c : h_.Calls()) {
      if (c.frame != h_.Frame() || c.target != -1 || c.args.empty()) continue;
      const std::string sprite = h_.Call("sprite_get_name", {c.args[0]}).Text();
      if (names.count(sprite) == 0) continue;
      const double w = h_.Call("sprite_get_width", {c.args[0]}).Real();
      const double ht = h_.Call("sprite_get_height", {c.args[0]}).Real();
      const double xo = h_.Call("sprite_get_xoffset", {c.args[0]}).Real();
      const double yo = h_.Call("sprite_get_yoffset", {c.args[0]}).Real();
      double x = c.args.size() > 2 ? c.args[2].Real() : 0, y = c.args.size() > 3 ? c.args[3].Real() : 0;
      double x0 = -xo, y0 = -yo, x1 = w - xo, y1 = ht - yo, angle = 0;
      if (c.name == "draw_sprite_ext" && c.args.size() >= 7) {
        const double xs = c.args[4].Real(), ys = c.args[5].Real();
        x0 *= xs, x1 *= xs, y0 *= ys, y1 *= ys;
        angle = c.args[6].Real();
      } else if (c.name.rfind("draw_sprite_stretched", 0) == 0 && c.args.size() >= 6) {
        x0 = 0, y0 = 0, x1 = c.args[4].Real(), y1 = c.args[5].Real();
      }
      if (c.args.size() > 7 && c.name == "draw_sprite_ext" && c.args[8].Real() < 0.3) continue;  // faded out
      const double r = angle * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
      Box b{1e9, 1e9, -1e9, -1e9};
      for (double px : {x0, x1})
        for (double py : {y0, y1}) {
          const double rx = x + px * cs + py * sn, ry = y - px * sn + py * cs;
          const double wx = c.ox + rx * c.xx + ry * c.yx, wy = c.oy + rx * c.xy + ry * c.yy;
          b.left = std::min(b.left, wx), b.right = std::max(b.right, wx);
          b.top = std::min(b.top, wy), b.bottom = std::max(b.bottom, wy);
        }
      out.push_back({sprite, b});
    }
    return out;
  }

  // The player's spin bar in window pixels, where its panel draws it (none
  // outside a battle), and the word its label ends in.
  void SpinBar() {
    bar_ = {0, 0, 0, 0};
    CInstance* b = h_.Find("objHUD_Blade1Spin");
    if (b == nullptr || h_.Var(b, "girth").IsUndefined()) return;
    const double k = width_ / 1920.0;
    const double left = h_.VarReal(b, "x") - h_.VarReal(b, "xx");
    const double top = h_.VarReal(b, "y") - h_.VarReal(b, "yy") - h_.GlobalReal("NewsBarY");
    bar_ = {left * k, top * k, (left + 480) * k, (top + h_.VarReal(b, "girth")) * k};
    rpm_ = h_.Call("get_loc", {Value("rpm")}).Text();
  }

  // Checks the texts of the last frame drawn on `screen`.
  void Check(const std::string& screen) {
    ++screens_;
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr)
      h_.Screenshot(std::string(dir) + "/texts_" + screen + "_" + kLanguages[language_] + "_" +
                    std::to_string(width_) + ".png");
    std::vector<TextRecord> texts;
    for (const TextRecord& r : h_.Texts())
      if (r.frame == h_.Frame() && r.target == -1 && r.alpha >= 0.3 && r.right - r.left >= 1) texts.push_back(r);
    if (std::getenv("SPD_TEXTS_LIST") != nullptr)
      for (const TextRecord& r : texts)
        std::printf("%s %s: [%.0f,%.0f %.0f,%.0f] c%06x a%.2f s%.2f '%s'\n", tag_.c_str(), screen.c_str(), r.left,
                    r.top, r.right, r.bottom, r.colour, r.alpha, r.scale, r.text.c_str());
    auto of = [&](const char* key, const std::string& text) {
      if (key[0] == '\0') return true;
      const std::string whole = h_.Call("string_upper", {h_.Call("get_loc", {Value(key)})}).Text();
      const std::string drawn = h_.Call("string_upper", {Value(text)}).Text();
      return drawn.size() >= 2 && (whole.find(drawn) != std::string::npos || drawn.find(whole) != std::string::npos);
    };
    // The reward panels' counts, tilted, the experience over the centre line and
    // the money under it: their line boxes cross where their letters do not.
    auto money = [&](const std::string& t) { return t.size() >= 2 && t[0] == '$' && t.find(' ') == std::string::npos; };
    auto count = [&](const std::string& t) { return !t.empty() && t[0] != '+' && (of("exp", t) || of("levelUp", t)); };
    auto onPurpose = [&](const std::string& a, const std::string& b) {
      if ((screen.rfind("lawn-end", 0) == 0 || screen.rfind("battle-rewards", 0) == 0) &&
          ((money(a) && count(b)) || (money(b) && count(a))))
        return true;
      for (const Allowed& o : kOverlapsOnPurpose)
        if (screen.rfind(o.screen, 0) == 0 && ((of(o.key, a) && of(o.other, b)) || (of(o.key, b) && of(o.other, a))))
          return true;
      return false;
    };
    const bool rolling = screen == "credits";
    const double slack = 2;
    SpinBar();
    const auto panels = Panels();
    // Two buttons' label boxes side by side, one over the other's text.
    for (size_t i = 0; i < panels.size(); ++i)
      for (size_t j = i + 1; j < panels.size(); ++j) {
        if (panels[i].first != "sprHeaderBox" || panels[j].first != "sprHeaderBox") continue;
        const Box in = Intersect(panels[i].second, panels[j].second);
        if (in.right - in.left > slack && in.bottom - in.top > slack)
          Report("overlap", screen, "sprHeaderBox") << tag_ << ", " << screen << ": two label boxes overlap: ["
                                                    << panels[i].second.left << " .. " << panels[i].second.right
                                                    << "] and [" << panels[j].second.left << " .. "
                                                    << panels[j].second.right << "] at " << in.top;
      }
    // A button's label and tooltip boxes keep off the rings of the other
    // buttons: a box drawn over a ring hides the button a player looks for.
    // A box is a button's own where that button draws it: its label 64 above
    // its sprite's top, its tooltips 60 above and below its centre.
    {
      const double k = width_ / 1920.0;
      struct Ring {
        double x, y, r, own[3];
      };
      std::vector<Ring> rings;
      const int ringSprite = h_.Call("asset_get_index", {Value("sprMenuButton")}).Real();
      for (CInstance* b : h_.All(h_.Object("objMENUButtonParent"))) {
        if (h_.VarReal(b, "image_alpha") < 0.5 || h_.VarReal(b, "sprite_index") != ringSprite) continue;
        const double cy = h_.VarReal(b, "y") - h_.VarReal(b, "yy");
        rings.push_back({(h_.VarReal(b, "x") - h_.VarReal(b, "xx")) * k, cy * k, (h_.VarReal(b, "circRad") + 4) * k,
                         {(cy - 64 - h_.VarReal(b, "sprite_height") / 2) * k, (cy - 60) * k, (cy + 60) * k}});
      }
      for (const auto& p : panels) {
        if (kButtonBoxes.count(p.first) == 0) continue;
        const Box& bx = p.second;
        for (const Ring& r : rings) {
          const Box in = Intersect(bx, {r.x - r.r, r.y - r.r, r.x + r.r, r.y + r.r});
          if (in.right - in.left <= 3 * slack || in.bottom - in.top <= 3 * slack) continue;
          bool own = false;
          for (double oy : r.own)
            own = own || (oy >= bx.top - slack && oy <= bx.bottom + slack && r.x >= bx.left && r.x <= bx.right);
          if (!own)
            Report("ring", screen, p.first) << tag_ << ", " << screen << ": a " << p.first << " [" << bx.left << ","
                                            << bx.top << " " << bx.right << "," << bx.bottom
                                            << "] lies over the ring of another button at " << r.x << "," << r.y;
        }
      }
    }
    // A button's boxes open inside the window, where their texts can be read.
    for (const auto& p : panels)
      if (kButtonBoxes.count(p.first) != 0 &&
          (p.second.left < -slack || p.second.right > width_ + slack || p.second.top < -slack || p.second.bottom > height_ + slack))
        Report("edge", screen, p.first) << tag_ << ", " << screen << ": a " << p.first << " runs past the window's edge: ["
                                        << p.second.left << ", " << p.second.top << " .. " << p.second.right << ", "
                                        << p.second.bottom << "]";
    const auto strictPanels = Strict(screen) ? Panels(kStrictPanels) : panels;
    std::vector<uint32_t> pixels;
    int fw = 0, fh = 0;
    if (video_) pixels = h_.FramePixels(&fw, &fh);
    for (size_t i = 0; i < texts.size(); ++i) {
      const TextRecord& t = texts[i];
      const std::string where = tag_ + ", " + screen + ": \"" + t.text + "\"";
      // The news ticker rolls its texts through the window's sides along the bar
      // at its foot, and slides out of view under the window's foot with the bar
      // while a page is open (NewsBarY, -12 where there is no ticker, falls to 0).
      const double bar = h_.GlobalReal("NewsBarY");
      const bool ticker = bar > -1 && t.top > height_ * 0.9;
      if (!rolling && !ticker && (t.left < -slack || t.top < -slack || t.right > width_ + slack || t.bottom > height_ + slack))
        Report("edge", screen, t.text) << where << " runs past the window's edge: [" << t.left << ", " << t.top << " .. " << t.right
                      << ", " << t.bottom << "]";
      else if (ticker && bar >= 1 && t.bottom > height_ + slack)
        Report("edge", screen, t.text) << where << " runs past the window's foot: [" << t.top << " .. " << t.bottom << "]";
      // Capitals spell "ß" as "SS": a capital beside it is a word upper-cased
      // with the small letter left in it ("SCHLIEßEN").
      for (size_t at = t.text.find("\xC3\x9F"); at != std::string::npos; at = t.text.find("\xC3\x9F", at + 2)) {
        const bool capitalBefore = at > 0 && t.text[at - 1] >= 'A' && t.text[at - 1] <= 'Z';
        const bool capitalAfter = at + 2 < t.text.size() && t.text[at + 2] >= 'A' && t.text[at + 2] <= 'Z';
        if (capitalBefore || capitalAfter) {
          Report("capitals", screen, t.text) << where << " keeps a small \"\xC3\x9F\" among capitals";
          break;
        }
      }
      // A large caption keeps a margin from the window's sides: one that reaches
      // them looks cut, even when its last letters are just inside.
      const bool caption = t.bottom - t.top >= 0.1 * height_;
      if (caption && !rolling && (t.left < 0.03 * width_ || t.right > 0.97 * width_))
        Report("margin", screen, t.text) << where << " comes within " << std::min(t.left, width_ - t.right)
                                         << " pixels of the window's side";
      // The spin bar's label stays on its bar, descenders and all.
      if (bar_.bottom > bar_.top && t.text.find(rpm_) != std::string::npos) {
        const double h = t.bottom - t.top, top = t.top + 0.12 * h, foot = t.top + 0.9 * h;
        if (top < bar_.top - slack || foot > bar_.bottom + slack || t.left < bar_.left - slack)
          Report("panel", screen, t.text) << where << " runs out of the spin bar [" << bar_.top << " .. "
                                          << bar_.bottom << "]: letters [" << top << " .. " << foot << "]";
      }
      const Box tb{t.left, t.top, t.right, t.bottom};
      // The smallest panel under the text's middle holds it.
      const double mx = (t.left + t.right) / 2, my = (t.top + t.bottom) / 2;
      const std::pair<std::string, Box>* under = nullptr;
      for (const auto& p : panels)
        if (mx >= p.second.left && mx <= p.second.right && my >= p.second.top && my <= p.second.bottom &&
            (under == nullptr || p.second.Area() < under->second.Area()))
          under = &p;
      if (under != nullptr) {
        const Box& p = under->second;
        // A button's label and tooltip boxes keep a margin at the text's ends:
        // letters on the box's rounded ends read as running out of it.
        const double margin = kButtonBoxes.count(under->first) != 0 ? 6.0 * width_ / 1920 : -slack;
        if (t.left < p.left + margin || t.right > p.right - margin)
          Report("panel", screen, t.text) << where << " runs out of its " << under->first << " [" << p.left << " .. " << p.right
                        << "]: [" << t.left << " .. " << t.right << "]";
      }
      if (Strict(screen)) StrictChecks(where, screen, t, under, strictPanels);
      // Another text of the frame over it (a copy of the same text is its shadow or outline).
      for (size_t j = i + 1; j < texts.size(); ++j) {
          const TextRecord& u = texts[j];
          if (u.block == t.block || u.text == t.text || onPurpose(t.text, u.text)) continue;
          const Box ub{u.left, u.top, u.right, u.bottom};
          const Box in = Intersect(tb, ub);
          // Line boxes carry the font's spacing above and below the letters (a
          // fifth of the line or so each): a band of overlap that thin is no
          // collision of letters.
          const double shrink = 0.35 * std::min(tb.bottom - tb.top, ub.bottom - ub.top);
          if (in.right - in.left > slack && in.bottom - in.top > shrink)
            Report("overlap", screen, t.text) << where << " overlaps \"" << u.text << "\" [" << t.left << "," << t.top << " " << t.right
                          << "," << t.bottom << "] [" << u.left << "," << u.top << " " << u.right << "," << u.bottom
                          << "]";
        }
      if (!pixels.empty()) ContrastOf(where, screen, t, texts, pixels, fw, fh);
    }
  }

  // The shop's, the customisation page's and the capsule's screens are held to
  // more: their texts keep a margin from the window's sides, stay off the
  // panels they are not written on (the clock's box, the money's) and keep
  // clear of the top and foot of a panel that holds lines of text.
  static bool Same(const std::pair<std::string, Box>& a, const std::pair<std::string, Box>& b) {
    return a.first == b.first && a.second.left == b.second.left && a.second.top == b.second.top &&
           a.second.right == b.second.right && a.second.bottom == b.second.bottom;
  }
  static bool Strict(const std::string& screen) {
    return screen.rfind("shop", 0) == 0 || screen.rfind("customise", 0) == 0 || screen.rfind("capsule", 0) == 0;
  }
  void StrictChecks(const std::string& where, const std::string& screen, const TextRecord& t,
                    const std::pair<std::string, Box>* under, const std::vector<std::pair<std::string, Box>>& panels) {
    const bool ticker = h_.GlobalReal("NewsBarY") > -1 && t.top > height_ * 0.9;
    if (ticker) return;
    const double margin = 0.015 * width_;
    if (t.left < margin || t.right > width_ - margin)
      Report("edge", screen, t.text) << where << " stands within " << margin << " of the window's side: [" << t.left
                                     << " .. " << t.right << "]";
    const double h = t.bottom - t.top;
    // A line box carries the font's spacing above and below its letters.
    const Box letters{t.left, t.top + 0.2 * h, t.right, t.bottom - 0.2 * h};
    // The capsule is drawn over the dimmed hub, whose panels are its ground.
    if (screen.rfind("capsule", 0) == 0) return;
    for (const auto& p : panels) {
      if (under != nullptr && Same(p, *under)) continue;
      const Box& b = p.second;
      // Panels that hold the text's own panel (a card under its plate) are its too.
      if (under != nullptr && b.left <= under->second.left + 2 && b.right >= under->second.right - 2 &&
          b.top <= under->second.top + 2 && b.bottom >= under->second.bottom - 2)
        continue;
      const Box in = Intersect(letters, b);
      if (in.right - in.left > 2 && in.bottom - in.top > 2 && !(b.left <= t.left && b.right >= t.right))
        Report("into", screen, t.text) << where << " runs into a " << p.first << " [" << b.left << "," << b.top << " "
                                       << b.right << "," << b.bottom << "]: [" << t.left << "," << t.top << " "
                                       << t.right << "," << t.bottom << "]";
    }
    // Nor does the panel it is written on run into another one.
    if (under != nullptr) {
      const Box& u = under->second;
      for (const auto& p : panels) {
        const Box& b = p.second;
        if (Same(p, *under) || (b.left <= u.left + 2 && b.right >= u.right - 2 && b.top <= u.top + 2 && b.bottom >= u.bottom - 2) ||
            (u.left <= b.left + 2 && u.right >= b.right - 2 && u.top <= b.top + 2 && u.bottom >= b.bottom - 2))
          continue;
        const Box in = Intersect(u, b);
        if (in.right - in.left > 2 && in.bottom - in.top > 2 && p.first != under->first)
          Report("into", screen, t.text) << where << ": its " << under->first << " [" << u.left << "," << u.top << " "
                                         << u.right << "," << u.bottom << "] runs into a " << p.first << " [" << b.left
                                         << "," << b.top << " " << b.right << "," << b.bottom << "]";
      }
    }
    // In a panel of several lines the letters keep off its border.
    if (under != nullptr && under->second.bottom - under->second.top > 2.5 * h) {
      const Box& b = under->second;
      const double inset = 0.004 * height_;
      if (t.top < b.top + inset || t.bottom > b.bottom - inset)
        Report("border", screen, t.text) << where << " touches the top or foot of its " << under->first << " ["
                                         << b.top << " .. " << b.bottom << "]: [" << t.top << " .. " << t.bottom << "]";
    }
  }

  // The text's colour against the pixels around its letters: the median contrast
  // of the pixels on the edge of its box (its own letters touch that edge only
  // here and there). A shadow or outline (the same text drawn under it in
  // another colour) is what the text stands on.
  void ContrastOf(const std::string& where, const std::string& screen, const TextRecord& t,
                  const std::vector<TextRecord>& texts, const std::vector<uint32_t>& pixels, int fw, int fh) {
    const bool large = t.bottom - t.top >= 0.06 * height_;
    const double need = large ? 3.0 : 4.5;
    const Box tb{t.left, t.top, t.right, t.bottom};
    for (const TextRecord& u : texts)
      if (u.text == t.text && u.block > t.block && Intersect(tb, {u.left, u.top, u.right, u.bottom}).Area() > 0)
        return;  // the shadow or outline of the copy drawn over it
    for (const TextRecord& u : texts)
      if (u.text == t.text && u.block < t.block && u.colour != t.colour &&
          Intersect({t.left, t.top, t.right, t.bottom}, {u.left, u.top, u.right, u.bottom}).Area() > 0) {
        // The reward panels' counts lie on a shadow copy of the colours they fix
        // (magenta, orange), a few pixels aside: a white count, which its shadow
        // hardly sets off, is read against the bowl instead.
        if ((u.colour == 0xFF00FF || u.colour == 0x43AEFF) && Contrast(t.colour, u.colour) < need) break;
        if (Contrast(t.colour, u.colour) < need)
          Report("contrast", screen, t.text) << where << " on its own shadow: contrast " << Contrast(t.colour, u.colour);
        return;
      }
    // The pixels of the letters' middle band that are not the letters' own.
    std::vector<double> ratios;
    int samples = 0;
    const double h = t.bottom - t.top;
    for (double y = t.top + h * 0.3; y <= t.top + h * 0.7; y += std::max(1.0, h * 0.1))
      for (double x = t.left; x < t.right; x += 2) {
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        if (px < 0 || py < 0 || px >= fw || py >= fh) continue;
        ++samples;
        const double c = Contrast(t.colour, pixels[static_cast<size_t>(py) * fw + px] & 0xFFFFFF);
        if (c >= 1.25) ratios.push_back(c);
      }
    if (samples < 8) return;
    double median = 1.0;  // letters on their own colour
    if (ratios.size() * 10 >= static_cast<size_t>(samples)) {
      std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
      median = ratios[ratios.size() / 2];
    }
    if (median < need)
      Report("contrast", screen, t.text) << where << " (colour " << std::hex << t.colour << std::dec << ") stands out from what is behind it "
                    << "by " << median << ":1, under " << need << ":1";
  }

  // A finding: a failure, or a line of the still-open list's.
  class Finding {
   public:
    explicit Finding(bool open, int* count) : open_(open), count_(count) {}
    Finding(const Finding&) = delete;
    Finding& operator=(const Finding&) = delete;
    ~Finding() {
      if (!open_) {
        ADD_FAILURE() << text_.str();
      } else {
        ++*count_;
        if (std::getenv("SPD_TEXTS_LIST") != nullptr) std::printf("still open: %s\n", text_.str().c_str());
      }
    }
    template <class T>
    Finding& operator<<(const T& v) {
      text_ << v;
      return *this;
    }

   private:
    bool open_;
    int* count_;
    std::ostringstream text_;
  };
  Finding Report(const char* check, const std::string& screen, const std::string& text) {
    bool open = false;
    for (const Open& o : kStillOpen)
      open = open || ((o.check[0] == '\0' || std::string(o.check) == check) && screen.rfind(o.screen, 0) == 0 &&
                      (o.text[0] == '\0' || text == o.text));
    return Finding(open, &stillOpen_);
  }

  GameHarness h_;
  Box bar_{0, 0, 0, 0};
  std::string rpm_;
  int stillOpen_ = 0;
  bool video_ = false;
  int language_ = 0, width_ = 1920, height_ = 1080;
  std::string tag_;
  int screens_ = 0;
};

TEST_P(Texts, EveryScreenKeepsItsTextsInTheirBoxesAndReadable) {
  Boot();
  Check("language");
  for (int i = 0; i < 3; ++i) {
    Go(rmSplash1 + i, 12);
    Check("logo" + std::to_string(i + 1));
  }
  Go(rmMainMenu, 45);
  Check("mainmenu");
  // The small buttons' tooltips open below them under the cursor.
  for (const char* button : {"objMENU_OpenSettings", "objMENU_OpenCredits", "objMENU_QuitGame"}) {
    PointAt(h_.Find(button));
    Run(40);
    Check(std::string("mainmenu-") + button);
  }
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Go(rmSettings, 30);
  Check("settings");
  // The volume-down buttons' small boxes open below them, above the next row.
  for (const char* button : {"objSETTINGS_VOL_MusicDown", "objSETTINGS_VOL_SFXDown"}) {
    PointAt(h_.Find(button));
    Run(40);
    Check(std::string("settings-") + button);
  }
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Run(10);
  Go(rmModifiers, 30);
  Check("unlocks");
  // The boxes of the switches at the sides open toward the middle, inside the window.
  for (const char* button : {"objUNLOCK_Nuke", "objUNLOCK_Puddles", "objUNLOCK_10SecTimer", "objUNLOCK_DoubleBattles"}) {
    PointAt(h_.Find(button));
    Run(40);
    Check(std::string("unlocks-") + button);
  }
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Go(rmCredits, 30);
  Check("credits");
  Go(rmIntroCutscene, 40);
  Check("intro");
  Go(rmPauseMenu, 30);
  Check("pause");
  // The settings button's name opens in a box below it, above END RUN's label.
  PointAt(h_.Find("objMENU_OpenSettings"));
  Run(40);
  Check("pause-objMENU_OpenSettings");
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Go(rmRunEnd, 40);
  Check("gameover");
  Go(rmEnding, 40);
  Check("ending");
  Go(rmEndingCutscene, 40);
  Check("endingcutscene");

  // The hub on a new day: its caption and the period's.
  Hub(1);
  Run(20);
  Check("hub-newday");
  Hub(0);
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Run(40);
  Check("hub");
  // Each kind of node under the cursor, its information box open.
  std::set<int> kinds;
  for (CInstance* n : h_.All(h_.Object("objMAPNodeParent"))) {
    const int kind = static_cast<int>(h_.VarReal(n, "object_index"));
    if (!kinds.insert(kind).second) continue;
    CInstance* mouse = h_.Find("objMouse");
    const Value x = h_.Var(n, "x"), y = h_.Var(n, "y");
    h_.SetVar(n, "x", h_.Var(mouse, "x"));
    h_.SetVar(n, "y", h_.Var(mouse, "y"));
    Run(24);
    Check("hub-node-" + h_.Call("object_get_name", {kind}).Text());
    h_.SetVar(n, "x", x);
    h_.SetVar(n, "y", y);
    Run(4);
  }
  // A visit to the shrine: its result plate under the HUD's top.
  if (CInstance* shrine = h_.Find("objMAP_Meditation")) {
    h_.SetGlobal("ShrineUsed", Value::Bool(false));
    h_.Call("event_user", {1}, shrine);
    Run(30);
    Check("hub-meditated");
    Run(180);
  }
  // The shop, the customisation page and a capsule's result.
  h_.SetGlobal("MenuNum", 1);
  Run(40);
  Check("shop");
  // A part under the cursor: its name and ability in the text box, the chips.
  for (CInstance* b : h_.All(h_.Object("objMENU_BuyPart")))
    if (h_.VarReal(b, "partNum") == 1) PointAt(b);
  Run(60);
  Check("shop-part");
  // A slot-type button under the cursor: its name and price open beside it,
  // clear of the text box below the row.
  for (CInstance* b : h_.All(h_.Object("objMENU_BuyPartType")))
    if (h_.VarReal(b, "partNum") == 1) PointAt(b);
  Run(60);
  Check("shop-slot");
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  // The customisation page opens from the free hub by its button (which also
  // turns its caption to "close"): the shop's page fades out first.
  h_.SetGlobal("MenuNum", 0);
  Run(30);
  h_.Call("event_user", {1}, h_.Find("objHUD_BladePreview"));
  Run(40);
  Check("customise");
  // A weight chip under the cursor: its title and hint in the tooltip.
  for (CInstance* c : h_.All(h_.Object("objStatTazo")))
    if (h_.VarReal(c, "partNum") == 1 && h_.VarReal(c, "statType") == 0) PointAt(c);
  Run(30);
  Check("customise-tip");
  h_.MouseMove(width_ / 2, height_ * 3 / 4);
  Run(10);
  h_.Call("event_user", {1}, h_.Find("objHUD_BladePreview"));
  Run(20);
  CInstance* capsule = h_.Create(h_.Object("objHUD_Gachaball"), 960, 476, "HUD");
  h_.SetVar(capsule, "part", h_.Global("AllItems")[3]);
  // Opened (its animation ends some 48 steps in), the part's name under the
  // caption, before it fades at 70.
  Run(56);
  Check("capsule");
  Run(190);

  // A battle: its HUD, each result overlay and the level-up.
  h_.SetGlobal("ActivityType", 0);
  Go(rmArena, 60);
  Check("battle");
  // The result overlays come once the match is decided, when no tutorial hint
  // is up any more.
  h_.Call("instance_destroy", {h_.Object("objHUD_TutorialText")});
  h_.SetGlobal("Tutorial", 4);
  Run(30);
  for (const char* overlay : {"objHUD_Win", "objHUD_Lose", "objHUD_LevelUp"}) {
    h_.Create(h_.Object(overlay), 960, 476, "HUD");
    Run(30);
    Check(std::string("battle-") + overlay);
    Run(70);
  }
  // A battle against a known opponent: the card that introduces it during the
  // countdown. Then a win and a loss: the reward panels count the run's money
  // and experience in once the pop-up has gone.
  for (const char* result : {"win", "lose"}) {
    Hub(0);
    h_.SetGlobal("ActivityType", 0);
    h_.SetGlobal("Tutorial", 4);
    // The card's first tag names the opponent's build (by the key of its
    // name): the longest name of the language, a heavy opponent for the second.
    std::string build, key;
    for (int k = 0; k <= 10; ++k) {
      const std::string at = "setPower" + std::to_string(k);
      const std::string name = h_.Call("get_loc", {Value(at)}).Text();
      if (name.size() > build.size() && name.rfind("setPower", 0) != 0) build = name, key = at;
    }
    h_.SetGlobal("OppBuildType", Value(key));
    h_.SetGlobal("Opp_weightGrams", h_.GlobalReal("STATBase_weightGrams") + 30);
    Go(rmArena, 60);
    Check(std::string("battle-intro-") + result);
    CInstance* fight = h_.Find("objFightControl");
    ASSERT_NE(fight, nullptr) << tag_;
    h_.SetVar(fight, "timer_startMatch", 0);
    h_.SetGlobal("Inactive", 0);
    h_.SetGlobal("NextPayout", 12);
    h_.SetGlobal("NextPenalty", 5);
    h_.SetGlobal("EXPGain", 2);
    Run(2);
    for (CInstance* top : h_.All(h_.Object("objBlade")))
      if ((h_.VarReal(top, "isPlayer") != 0) == (std::string(result) == "lose")) h_.SetVar(top, "spinSpeed", 0);
    Run(200);
    Check(std::string("battle-rewards-") + result);
  }
  // The lawn job and its end.
  Hub(0);
  h_.SetGlobal("ActivityType", 1);
  Go(rmArena, 120);
  Check("lawn");
  CInstance* control = h_.Find("objFightControl");
  if (control != nullptr) {
    // Cut patches paid money and experience: the reward panels count them in
    // under the word for time, the job's own result line below.
    h_.SetGlobal("Funds", h_.GlobalReal("Funds") + 53);
    h_.SetGlobal("AddToEXP", 2);
    h_.SetVar(control, "matchTime", 0.05);
    Run(150);
    Check("lawn-end");
    Run(150);
    Check("lawn-end-counted");
  }
  EXPECT_GT(screens_, 20);
  std::printf("%s: %d screens, %d findings still open\n", tag_.c_str(), screens_, stillOpen_);
}

// Every slide of the two cutscenes, each caption over its picture once the
// slide's flash has faded, and the ending screen the last slide leads to; its
// button then returns to the main menu.
TEST_P(Texts, EveryCutsceneSlideAndTheEndingRead) {
  Boot();
  auto advance = [&] {
    h_.MouseButton(1, true);
    Run(32);
    h_.MouseButton(1, false);
    Run(60);
  };
  Go(rmIntroCutscene, 40);
  for (int slide = 1; slide < 3; ++slide) {
    advance();
    Check("intro-" + std::to_string(slide));
  }
  Go(rmEndingCutscene, 60);
  Check("endingcutscene-0");
  for (int slide = 1; slide < 7; ++slide) {
    advance();
    Check("endingcutscene-" + std::to_string(slide));
  }
  advance();
  ASSERT_TRUE(h_.RunUntilRoom(rmEnding, 120)) << tag_;
  Run(60);
  Check("ending-reached");
  CInstance* restart = h_.Find("objMENU_Restart");
  ASSERT_NE(restart, nullptr) << tag_;
  PointAt(restart);
  Run(40);
  Check("ending-restart");
  h_.MouseButton(1, true);
  Run(1);
  h_.MouseButton(1, false);
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 30)) << tag_ << ": the ending's button leads nowhere";
}

// The hub's node titles, which stand over the map all at once: turned all the
// way round, with the cursor high and low in the view (the view's height
// follows it) and at each time of day, no title runs into another title or into
// the lines of the box the cursor opened, and each stays in the window.
TEST_P(Texts, HubNodeTitlesStandApart) {
  // Only where the texts lie counts here: the null device, unless pictures are asked for.
  Boot(std::getenv("SPD_SCREENSHOT_DIR") != nullptr);
  int frames = 0;
  for (double period : {0, 1, 2}) {
    Hub(0, period);
    for (double cursorY : {0.55, 0.95}) {
      h_.MouseMove(width_ / 2, static_cast<int>(height_ * cursorY));
      Run(60);
      for (int angle = 0; angle < 360; angle += 15) {
        h_.SetGlobal("z", angle);
        Run(10);
        ++frames;
        // The titles, and the lines of each title's own box (which the audit
        // above measures against it).
        std::set<std::string> titles, lines;
        std::map<std::string, std::set<std::string>> own;
        for (CInstance* n : h_.All(h_.Object("objMAPNodeParent"))) {
          const std::string title = h_.Var(n, "text0").Text();
          titles.insert(title);
          for (const char* f : {"levelText", "text1", "text2", "text3", "text4"}) {
            lines.insert(h_.Var(n, f).Text());
            own[title].insert(h_.Var(n, f).Text());
          }
        }
        titles.erase("");
        std::vector<TextRecord> shown;
        for (const TextRecord& r : h_.Texts())
          if (r.frame == h_.Frame() && r.target == -1 && r.alpha >= 0.3 && r.right - r.left >= 1) shown.push_back(r);
        const std::string where = tag_ + ", hub at night " + std::to_string(period) + " turned " +
                                  std::to_string(angle) + ", cursor at " + std::to_string(cursorY) + ": ";
        if (std::getenv("SPD_SCREENSHOT_DIR") != nullptr && angle % 60 == 0)
          h_.Screenshot(std::string(std::getenv("SPD_SCREENSHOT_DIR")) + "/titles_" + kLanguages[language_] + "_" +
                        std::to_string(width_) + "_" + std::to_string(static_cast<int>(period)) + "_" +
                        std::to_string(static_cast<int>(cursorY * 100)) + "_" + std::to_string(angle) + ".png");
        for (size_t i = 0; i < shown.size(); ++i) {
          const TextRecord& t = shown[i];
          if (titles.count(t.text) == 0) continue;
          EXPECT_FALSE(t.left < -2 || t.right > width_ + 2 || t.top < -2 || t.bottom > height_ + 2)
              << where << "the title \"" << t.text << "\" runs past the window's edge: [" << t.left << "," << t.top
              << " " << t.right << "," << t.bottom << "]";
          for (size_t j = 0; j < shown.size(); ++j) {
            const TextRecord& u = shown[j];
            if (j == i || u.block == t.block || own[t.text].count(u.text) != 0) continue;
            // Another node's title (two battles may bear the same), or a line of the opened box.
            if (titles.count(u.text) == 0 && lines.count(u.text) == 0) continue;
            const Box in = Intersect({t.left, t.top, t.right, t.bottom}, {u.left, u.top, u.right, u.bottom});
            if (titles.count(u.text) != 0 && j < i) continue;  // the pair is seen from the other side
            EXPECT_FALSE(in.right - in.left > 2 && in.bottom - in.top > 2)
                << where << "the title \"" << t.text << "\" runs into \"" << u.text << "\" [" << t.left << ","
                << t.top << " " << t.right << "," << t.bottom << "] [" << u.left << "," << u.top << " " << u.right
                << "," << u.bottom << "]";
          }
        }
      }
    }
  }
  EXPECT_EQ(frames, 3 * 2 * 24);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, Texts,
                         ::testing::Combine(::testing::Range(0, 12), ::testing::Values(1280, 1920)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           return std::string(kLanguages[std::get<0>(i.param)]) + "_" +
                                  std::to_string(std::get<1>(i.param));
                         });

}  // namespace
