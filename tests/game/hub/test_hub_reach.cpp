// Every node can be reached and read from every view: turned to any angle, with
// the cursor coming down from high on the screen (the view at its steepest, the
// ring's near side lowest), a node in the near half lights under the cursor
// while the HUD's top does not (a click there would open both), and once its box
// has unfolded no text of it, nor the box under its title or under a line,
// lies under the top, a turning arrow or the news bar, or past the window's
// edge. In every frame of it (the view's height
// following the cursor all the way) no two titles lie over each other, and no
// title lies over the lines of the hovered node's box (the finals before their
// day and the floor coins have lines but no title of their own). A titled
// node's title stands on the post of its sign, in the node's ring.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

struct Rect {
  double left, top, right, bottom;
  bool Meets(const Rect& o, double slack) const {
    return std::min(right, o.right) - std::max(left, o.left) > slack &&
           std::min(bottom, o.bottom) - std::max(top, o.top) > slack;
  }
};

class HubReach : public HubGame, public testing::WithParamInterface<int> {
 protected:
  // The node's place on the GUI layer.
  void Gui(CInstance* n, double& gx, double& gy) {
    const Value p = game_.Call("world_to_gui_space", {Var(n, "x"), Var(n, "y"), game_.Call("view_get_camera", {0})});
    gx = game_.Call("variable_struct_get", {p, Value("x")}).Real();
    gy = game_.Call("variable_struct_get", {p, Value("y")}).Real();
  }
  void Move(double gx, double gy) { game_.MouseMove(static_cast<int>(gx * k_), static_cast<int>(gy * k_)); }
  // Two titles of the last frame over each other; counts the frames looked at.
  void TitlesApart() {
    std::set<std::string> titles;
    for (CInstance* n : game_.All(game_.Object("objMAPNodeParent"))) titles.insert(game_.Var(n, "text0").Text());
    titles.erase("");
    std::vector<const TextRecord*> shown;
    for (const TextRecord& t : game_.Texts())
      if (t.frame == game_.Frame() && t.target == -1 && t.alpha >= 0.3 && titles.count(t.text) != 0)
        shown.push_back(&t);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const TextRecord &a = *shown[i], &b = *shown[j];
        if (a.block == b.block) continue;
        EXPECT_FALSE(Rect({a.left, a.top, a.right, a.bottom}).Meets({b.left, b.top, b.right, b.bottom}, 2))
            << "\"" << a.text << "\" [" << a.left << "," << a.top << " " << a.right << "," << a.bottom
            << "] lies over \"" << b.text << "\" [" << b.left << "," << b.top << " " << b.right << "," << b.bottom
            << "]" << State(a.text) << State(b.text);
      }
    // Nor does any title lie over the lines of a hovered node's box, whether
    // that node has a title of its own or not.
    // (Its own title, which the floor coins share, stands apart by its own layout.)
    std::set<std::string> lines, ownTitles;
    for (CInstance* n : game_.All(game_.Object("objMAPNodeParent")))
      if (Var(n, "hover") == 1) {
        ownTitles.insert(game_.Var(n, "text0").Text());
        for (const char* field : {"levelText", "text1", "text2", "text3", "text4"})
          lines.insert(game_.Var(n, field).Text());
      }
    lines.erase("");
    for (const TextRecord& l : game_.Texts()) {
      if (l.frame != game_.Frame() || l.target != -1 || l.alpha < 0.3 || lines.count(l.text) == 0) continue;
      for (const TextRecord* t : shown)
        if (ownTitles.count(t->text) == 0) {
          EXPECT_FALSE(Rect({l.left, l.top, l.right, l.bottom}).Meets({t->left, t->top, t->right, t->bottom}, 2))
              << "the title \"" << t->text << "\" [" << t->left << "," << t->top << " " << t->right << ","
              << t->bottom << "] lies over the hovered box's line \"" << l.text << "\" [" << l.left << "," << l.top
              << " " << l.right << "," << l.bottom << "]" << State(t->text);
        }
    }
    ++frames_;
  }
  int frames_ = 0;
  // The title's node as its fields stand, for a failure's message.
  std::string State(const std::string& title) {
    std::string s;
    for (CInstance* n : game_.All(game_.Object("objMAPNodeParent")))
      if (game_.Var(n, "text0").Text() == title) {
        s += " {" + title;
        for (const char* f : {"hover", "titleShown", "titleAlpha", "image_alpha", "titleRank", "boxShiftX", "boxShiftY"})
          s += std::string(" ") + f + "=" + std::to_string(Var(n, f));
        s += "}";
      }
    return s;
  }
  double k_ = 1;
};

TEST_P(HubReach, EveryNodeLightsAndItsBoxStaysClearOfTheHudFromEveryView) {
  const int width = GetParam();
  k_ = width / 1920.0;
  Visit v;
  v.day = 4;
  Enter(v);
  game_.Call("window_set_size", {width, static_cast<int>(1080 * k_)});
  game_.Step(2);
  CInstance* top = Find("objHUD_BladePreview");
  ASSERT_NE(top, nullptr);
  game_.RecordTexts(true);
  game_.RecordCalls({"draw_sprite_ext"});
  const double header = game_.Call("asset_get_index", {Value("sprHeaderBox")}).Real();
  const double sub = game_.Call("asset_get_index", {Value("sprSubBox")}).Real();
  std::set<std::string> kindsLit;
  int looked = 0;
  for (int angle = 0; angle < 360; angle += 15) {
    game_.SetGlobal("z", angle);
    Move(960, 200);
    game_.Step(240);
    for (CInstance* n : game_.All(game_.Object("objMAPNodeParent"))) {
      const std::string kind = game_.Call("object_get_name", {game_.Var(n, "object_index")}).Text();
      SCOPED_TRACE(testing::Message() << kind << ", turned " << angle << ", window " << width);
      game_.SetGlobal("z", angle);
      Move(960, 200);
      game_.Step(20);
      double gx = 0, gy = 0;
      Gui(n, gx, gy);
      if (gy < 560 || gx < 0 || gx > 1920) continue;
      ++looked;
      // A person's pace towards it, taking aim again every five frames.
      double mx = 960, my = 200;
      bool lit = false;
      for (int f = 0; f < 90 && !lit; ++f) {
        game_.SetGlobal("z", angle);
        if (f % 5 == 0) Gui(n, gx, gy);
        const double d = std::hypot(gx - mx, gy - my);
        if (d > 24) {
          mx += (gx - mx) / d * 24;
          my += (gy - my) / d * 24;
        } else {
          mx = gx;
          my = gy;
        }
        Move(mx, my);
        game_.ClearTexts();
        game_.ClearCalls();
        game_.Step(1);
        TitlesApart();
        lit = Var(n, "hover") == 1;
      }
      ASSERT_TRUE(lit) << "the node did not light under the cursor at " << gx << "," << gy;
      EXPECT_EQ(Var(top, "hover"), 0) << "the HUD's top lights under the cursor on the node at " << gx << "," << gy;
      kindsLit.insert(kind);
      // The box unfolds while the cursor rests on the node.
      for (int f = 0; f < 40; ++f) {
        game_.SetGlobal("z", angle);
        Gui(n, gx, gy);
        Move(gx, gy);
        game_.ClearTexts();
        game_.ClearCalls();
        game_.Step(1);
        TitlesApart();
      }
      std::set<std::string> own;
      for (const char* field : {"text0", "levelText", "text1", "text2", "text3", "text4"})
        own.insert(game_.Var(n, field).Text());
      own.erase("");
      const double cx = Var(top, "x") - Var(top, "xx"), cy = Var(top, "y") - Var(top, "yy");
      const Rect hud[] = {
          {(cx - 130) * k_, (cy - 160) * k_, (cx + 130) * k_, 1080 * k_},                     // the top
          {(96 - 32) * k_, (520 - 32) * k_, (96 + 32) * k_, (520 + 32) * k_},                 // left arrow
          {(1920 - 96 - 32) * k_, (520 - 32) * k_, (1920 - 96 + 32) * k_, (520 + 32) * k_},  // right arrow
          {0, (1080 - 64) * k_, 1920 * k_, 1080 * k_},                                        // news bar
      };
      const char* names[] = {"the HUD's top", "the left arrow", "the right arrow", "the news bar"};
      std::vector<std::pair<std::string, Rect>> drawn;
      double boxX = -1;
      for (const TextRecord& t : game_.Texts()) {
        if (t.frame != game_.Frame() || t.target != -1 || t.alpha < 0.3 || own.count(t.text) == 0) continue;
        drawn.push_back({"\"" + t.text + "\"", {t.left, t.top, t.right, t.bottom}});
        boxX = (t.left + t.right) / 2 / k_;
      }
      const int texts = static_cast<int>(drawn.size());
      // The boxes under the title and the lines, drawn where the texts are
      // centred: their corners, turned by their tilt, where the window shows them.
      for (const game_test::RecordedCall& c : game_.Calls()) {
        if (c.frame != game_.Frame() || c.target != -1 || c.args.size() < 9) continue;
        const double spr = c.args[0].Real();
        if ((spr != header && spr != sub) || c.args[8].Real() < 0.3 || std::abs(c.args[2].Real() - boxX) > 1) continue;
        // (Another box centred on the same column, the HUD top's caption, lies
        // outside the span the node's box takes.)
        if (c.args[3].Real() < Var(n, "titleTop") || c.args[3].Real() > Var(n, "titleBottom")) continue;
        const double w = game_.Call("sprite_get_width", {spr}).Real(), h = game_.Call("sprite_get_height", {spr}).Real();
        const double xo = game_.Call("sprite_get_xoffset", {spr}).Real(), yo = game_.Call("sprite_get_yoffset", {spr}).Real();
        const double xs = c.args[4].Real(), ys = c.args[5].Real(), a = c.args[6].Real() * M_PI / 180;
        Rect r{1e9, 1e9, -1e9, -1e9};
        for (double cxr : {-xo * xs, (w - xo) * xs})
          for (double cyr : {-yo * ys, (h - yo) * ys}) {
            const double px = c.args[2].Real() + cxr * std::cos(a) + cyr * std::sin(a);
            const double py = c.args[3].Real() - cxr * std::sin(a) + cyr * std::cos(a);
            const double qx = c.ox + px * c.xx + py * c.yx, qy = c.oy + px * c.xy + py * c.yy;
            r = {std::min(r.left, qx), std::min(r.top, qy), std::max(r.right, qx), std::max(r.bottom, qy)};
          }
        drawn.push_back({spr == header ? "the title's box" : "a line's box", r});
      }
      for (const auto& [what, box] : drawn) {
        EXPECT_FALSE(box.left < -2 || box.top < -2 || box.right > 1920 * k_ + 2 || box.bottom > 1080 * k_ + 2)
            << what << " [" << box.left << "," << box.top << " " << box.right << "," << box.bottom
            << "] runs past the window's edge";
        for (int i = 0; i < 4; ++i)
          EXPECT_FALSE(box.Meets(hud[i], 2)) << what << " [" << box.left << "," << box.top << " " << box.right << ","
                                             << box.bottom << "] lies under " << names[i];
      }
      EXPECT_GT(texts, 0) << "no text of the node shows";
      // A titled node's title is the board of the sign whose post stands in
      // its ring: the post's top reaches the title's foot (where the box has
      // not slid clear of the HUD).
      const std::string title = game_.Var(n, "text0").Text();
      if (title != "" && std::abs(Var(n, "boxShiftX")) < 2 && std::abs(Var(n, "boxShiftY")) < 2) {
        CInstance* post = nullptr;
        for (CInstance* p : game_.All(game_.Object("objMAP_NodePost")))
          if (std::hypot(Var(p, "x") - Var(n, "x"), Var(p, "y") - Var(n, "y")) < 1) post = p;
        ASSERT_NE(post, nullptr) << "no post stands in the ring";
        EXPECT_GT(Var(post, "image_alpha"), 0.9);
        Gui(n, gx, gy);
        const double reach = game_.Call("sprite_get_height", {game_.Var(post, "sprite_index")}).Real() *
                             Var(post, "image_yscale") * 1.77 * 1080 / 1920;
        const double postTop = (gy - reach) * k_;
        bool met = false;
        for (const TextRecord& t : game_.Texts())
          if (t.frame == game_.Frame() && t.target == -1 && t.text == title && std::abs((t.left + t.right) / 2 - gx * k_) < 4 * k_)
            met = met || (postTop >= t.top && postTop <= t.bottom + 16 * k_);
        EXPECT_TRUE(met) << "the post's top at " << postTop << " does not meet the title \"" << title << "\"";
      }
    }
  }
  EXPECT_GT(looked, 24 * 3);
  EXPECT_GT(frames_, looked * 40);
  // Every kind that stands on the map by day was met.
  EXPECT_GE(kindsLit.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Windows, HubReach, testing::Values(1280, 1920));

}  // namespace
}  // namespace hub_test
