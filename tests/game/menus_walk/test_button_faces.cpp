// Every ring a player can click off the hub shows what it does: an icon inside
// it (a bare ring reads as a button that is not finished). Measured on the
// picture with the cursor away: the middle of each ring holds at least two
// colours, each over a good share of it, where an empty ring shows only the
// page behind it. The on/off settings are the exception: their ring is their
// box, the dot in it their state.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class ButtonFaces : public MenusTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.video = true;
    return o;
  }
  std::string NameOf(CInstance* b) { return h_.Call("object_get_name", {h_.Var(b, "object_index")}).Text(); }

  // How many coarse colours hold at least `share` of the disc of radius r at
  // (cx, cy) in the frame's pixels (read back once per screen: one read per
  // pixel would cost a round trip to the device each).
  static int ColoursInDisc(const std::vector<uint32_t>& frame, int w, int h, double cx, double cy, double r,
                           double share) {
    std::map<uint32_t, int> count;
    int total = 0;
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
      for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        ++count[frame[static_cast<size_t>(y) * w + x] & 0xE0E0E0];
        ++total;
      }
    int n = 0;
    for (const auto& c : count) n += c.second >= share * total ? 1 : 0;
    return n;
  }
};

TEST_F(ButtonFaces, EveryRingOffTheHubHoldsAnIcon) {
  const std::set<std::string> toggles = {
      "objSETTINGS_Blur",        "objSETTINGS_HealthBars",    "objSETTINGS_MouseLock", "objSETTINGS_PSX",
      "objSETTINGS_Screenshake", "objSETTINGS_TextureFilter", "objSETTINGS_VSync",     "objSETTINGS_Windowed",
      "objSETTINGS_TutorialReset",
  };
  struct Screen {
    int room;
    const char* name;
  } screens[] = {
      {rmLanguage, "language"}, {rmMainMenu, "main menu"}, {rmSettings, "settings"}, {rmPauseMenu, "pause menu"},
      {rmRunEnd, "run's end"},  {rmEnding, "ending"},      {rmCredits, "credits"},   {rmModifiers, "unlocks"},
  };
  const int parent = h_.Object("objMENUButtonParent");
  const int cards = h_.Object("objMODIFIER_EpisodeParent");
  for (const Screen& s : screens) {
    Enter(s.room);
    Point(1900, 1070);
    h_.Step(60);
    ASSERT_EQ(h_.Room(), s.room) << s.name;
    int w = 0, fh = 0;
    const std::vector<uint32_t> frame = h_.FramePixels(&w, &fh);
    ASSERT_FALSE(frame.empty()) << s.name;
    for (int n = 0; CInstance* b = h_.Find(parent, n); ++n) {
      const std::string name = NameOf(b);
      if (toggles.count(name) != 0 || h_.VarReal(b, "object_index") == cards) continue;
      if (h_.VarReal(b, "image_alpha") < 0.05) continue;
      const double cx = h_.VarReal(b, "x") - h_.VarReal(b, "xx"), cy = h_.VarReal(b, "y") - h_.VarReal(b, "yy");
      const double r = h_.VarReal(b, "sprite_width") / 2 * 0.55;
      EXPECT_GE(ColoursInDisc(frame, w, fh, cx, cy, r, 0.08), 2) << s.name << ": " << name << " at " << cx << "," << cy
                                                   << " is an empty ring";
    }
    Keep(std::string("faces_") + s.name);
  }
}

// The language button's label stays on its box, the marks under its letters
// too (the cedilla of "FRANÇAIS"; English beside it): no light pixel of the
// label just under the box, where the page shows between the box and the ring.
TEST_F(ButtonFaces, TheLanguageLabelsMarksStayOnTheirBox) {
  Enter(rmSettings);
  Point(960, 540);
  h_.Step(30);
  const int header = static_cast<int>(h_.Call("asset_get_index", {Value("sprHeaderBox")}).Real());
  const double oy = h_.Call("sprite_get_yoffset", {header}).Real(), sh = h_.Call("sprite_get_height", {header}).Real();
  CInstance* b = h_.Find("objSETTINGS_ChangeLanguage");
  ASSERT_NE(b, nullptr);
  h_.RecordCalls({"draw_sprite_ext"});
  for (const int language : {0, 1}) {
    h_.Call("SetLanguage", {language});
    h_.Step(20);
    h_.ClearCalls();
    h_.Step(1);
    const double cx = h_.VarReal(b, "x") - h_.VarReal(b, "xx"), cy = h_.VarReal(b, "y") - h_.VarReal(b, "yy");
    const double labelY = cy - (64 + h_.VarReal(b, "sprite_height") / 2);
    for (const RecordedCall& c : h_.Calls()) {
      if (c.frame != h_.Frame() || c.args.size() < 9 || c.args[0].Real() != header) continue;
      if (std::abs(c.args[2].Real() - cx) > 200 || std::abs(c.args[3].Real() - labelY) > 2) continue;
      const double half = c.args[4].Real() * 36, bottom = c.args[3].Real() + (sh - oy) * c.args[5].Real();
      int light = 0;
      for (int y = static_cast<int>(bottom) + 1; y <= static_cast<int>(bottom) + 6; ++y)
        for (int x = static_cast<int>(c.args[2].Real() - half); x <= static_cast<int>(c.args[2].Real() + half); ++x)
          light += (h_.Pixel(x, y) & 0xC0C0C0) == 0xC0C0C0 ? 1 : 0;
      EXPECT_EQ(light, 0) << "language " << language << ": \"" << h_.Var(b, "text0").Text()
                          << "\" hangs below its box";
      if (light != 0) Keep("language_label_" + std::to_string(language));
    }
  }
}

}  // namespace
}  // namespace menus_test
