// The opening emblem as a player sees it in a 1920x1080 window: its round edge
// is smooth where it runs diagonally (a small picture blown up with its pixels
// kept as squares climbs that edge in steps of four), and the title under it
// stands clear of it.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class LogoPicture : public MenusTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.video = true;
    o.audio = false;
    return o;
  }
};

TEST_F(LogoPicture, TheEmblemIsSmoothAtTheWindowsHeightAndTheTitleClearsIt) {
  for (int sprite : {175, 301}) {
    Enter(rmMainMenu);
    Enter(rmSplash1);
    CInstance* logo = h_.Find("objQBLogo");
    ASSERT_NE(logo, nullptr);
    h_.SetVar(logo, "sprite_index", sprite);
    h_.SetVar(logo, "image_index", 13);
    h_.SetVar(logo, "image_speed", 0);
    h_.RecordTexts(true);
    h_.ClearTexts();
    h_.Step(2);
    int w = 0, ht = 0;
    const std::vector<uint32_t> px = h_.FramePixels(&w, &ht);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(ht, 1080);
    Keep("logo_" + std::to_string(sprite));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    const uint32_t ground = at(5, 540);
    const std::string what = "sprite " + std::to_string(sprite);
    // The emblem's top and foot down its middle column.
    int ceiling = -1;
    for (int y = 0; y < 540 && ceiling < 0; ++y)
      if (at(960, y) != ground) ceiling = y;
    ASSERT_GT(ceiling, -1) << what;
    int floor = -1;
    for (int y = 540; y < ht; ++y) {
      if (at(960, y) == ground) {
        floor = y;
        break;
      }
    }
    ASSERT_GT(floor, 540) << what;
    const double cy = (ceiling + floor) / 2.0, r = (floor - ceiling) / 2.0;
    // The edge where the colour is half way from the ground to the emblem's rim.
    const uint32_t rim = at(960, ceiling + 6);
    auto distance = [](uint32_t a, uint32_t b) {
      int d = 0;
      for (int shift : {0, 8, 16}) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      return d;
    };
    const int half = distance(rim, ground) / 2;
    int run = 1, longest = 1, last = -1;
    for (int y = static_cast<int>(cy - r * 0.8); y < static_cast<int>(cy - r * 0.6); ++y) {
      int edge = -1;
      for (int x = 0; x < 960 && edge < 0; ++x)
        if (distance(at(x, y), ground) > half) edge = x;
      run = edge == last ? run + 1 : 1;
      longest = std::max(longest, run);
      last = edge;
    }
    EXPECT_LE(longest, 3) << what << ": the round edge climbs in steps of " << longest << " pixels";
    // The title is laid out below the emblem's foot.
    bool titled = false;
    for (const TextRecord& t : h_.Texts()) {
      if (t.frame != h_.Frame() || t.text != "SPINDREL") continue;
      titled = true;
      EXPECT_GT(t.top + 0.15 * (t.bottom - t.top), floor) << what << ": the title is drawn over the emblem";
      EXPECT_LT(t.bottom, ht) << what;
    }
    EXPECT_TRUE(titled) << what;
  }
}

}  // namespace
}  // namespace menus_test
