// The lawn job from its node to its end: the word for time, the two reward
// counts, the job's own result plate and a level gained on the way never lie
// over one another; the counts, written in the HUD's dark ink at a time-out,
// carry a light outline on the dark bowl; the exit sign stands clear of the
// result plate.
#include <map>
#include <string>
#include <vector>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

// The cream of the HUD's light panels, 0xBBGGRR as the text recorder keeps it.
constexpr uint32_t kOutline = 0xC6E3F0;

struct Box {
  double left, top, right, bottom;
  bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

class LawnJob : public HubGame {
 protected:
  // From the hub's lawn node into the arena, a level short of a few points of
  // experience, the countdown over.
  void StartJob(int language, int width, bool video) {
    HarnessOptions o;
    o.video = video;
    o.audio = false;
    Boot(o);
    Visit v;
    v.level = 1;
    v.exp = 2;
    v.before = [](GameHarness& g) {
      g.SetGlobal("LawnCounter", 3);
      g.SetGlobal("Tutorial", 4);
    };
    Enter(v);
    game_.Call("SetLanguage", {language});
    game_.Call("window_set_size", {width, width * 9 / 16});
    game_.MouseMove(width / 2, width * 9 / 16 * 3 / 4);
    game_.Step(30);
    CInstance* lawn = Find("objMAP_Lawnmowing");
    ASSERT_NE(lawn, nullptr);
    UserEvent(lawn, 1);
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 30));
    ASSERT_EQ(G("ActivityType"), 1);
    // The launch's countdown runs out and the mowing starts.
    ASSERT_TRUE(game_.RunUntil(
        [&] {
          CInstance* control = Find("objFightControl");
          return control != nullptr && Var(control, "timer_startMatch") <= 0 && G("Inactive") <= 0;
        },
        900));
    game_.Step(60);
  }

  // The patches paid money and a level's worth of experience just before the
  // time ran out.
  void EndJob() {
    game_.SetGlobal("AddToEXP", 5);
    game_.SetGlobal("Funds", G("Funds") + 39);
    game_.Step(20);
    CInstance* control = Find("objFightControl");
    ASSERT_NE(control, nullptr);
    game_.SetVar(control, "matchTime", 0.05);
  }

  std::string Upper(const char* key) { return game_.Call("string_upper", {Value(Loc(key))}).Text(); }
};

TEST_F(LawnJob, EndTextsStayApartAndTheCountsAreOutlined) {
  const struct {
    int language, width;
  } cases[] = {{0, 1280}, {0, 1920}, {6, 1280}, {7, 1920}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", " << c.width);
    StartJob(c.language, c.width, false);
    EndJob();
    const std::string time = Upper("time"), exp = Upper("exp"), level = Upper("levelUp"), cut = Loc("lawnCut");
    // What a text of the end is: its kind, or empty for one of the others.
    auto kind = [&](const std::string& t) -> std::string {
      if (t == time) return "time";
      if (t == level + "!") return "level";  // the level-up pop-up
      if (t == level) return "exp";           // the experience count once a level is gained
      if (t.size() > 1 && t[0] == '$') return "money";
      if (t.find(exp) != std::string::npos && t[0] != '+') return "exp";
      if (t.rfind(cut, 0) == 0 || t.rfind("+$", 0) == 0) return "plate";
      return "";
    };
    game_.RecordTexts(true);
    std::map<std::string, int> seen;
    bool outlined = false;
    for (int frame = 0; frame < 320; ++frame) {
      game_.ClearTexts();
      game_.Step(1);
      std::vector<std::pair<std::string, Box>> drawn;
      std::map<std::string, bool> inkCount;
      for (const auto& t : game_.Texts()) {
        if (t.frame != game_.Frame() || t.alpha < 0.3) continue;
        const std::string k = kind(t.text);
        if (k.empty()) continue;
        ++seen[k];
        drawn.push_back({k, {t.left, t.top, t.right, t.bottom}});
        if ((k == "money" || k == "exp") && t.colour == 0x34362C) inkCount[t.text] = true;
        if ((k == "money" || k == "exp") && t.colour == kOutline) outlined = true;
      }
      // A count in the dark ink is drawn over its outline.
      for (const auto& [text, ink] : inkCount) {
        bool ring = false;
        for (const auto& t : game_.Texts())
          ring = ring || (t.frame == game_.Frame() && t.text == text && t.colour == kOutline);
        EXPECT_TRUE(ring) << "frame " << frame << ": " << text << " in ink without its outline";
      }
      for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j) {
          const auto& [ka, a] = drawn[i];
          const auto& [kb, b] = drawn[j];
          // Copies of one count (its shadow and outline) and the plate's own
          // two lines; the two counts' tilted line boxes cross where their
          // letters do not.
          if (ka == kb || (ka == "money" && kb == "exp") || (ka == "exp" && kb == "money")) continue;
          EXPECT_FALSE(a.Meets(b)) << "frame " << frame << ": " << ka << " [" << a.left << "," << a.top << " "
                                   << a.right << "," << a.bottom << "] meets " << kb << " [" << b.left << ","
                                   << b.top << " " << b.right << "," << b.bottom << "]";
        }
    }
    game_.RecordTexts(false);
    for (const char* k : {"time", "level", "money", "exp", "plate"}) EXPECT_GT(seen[k], 0) << k;
    EXPECT_TRUE(outlined);
  }
}

// The sign, a heavy obstacle of the bowl, draws nothing inside the job's
// result plate: the plate's region reads the same with the sign and without.
TEST_F(LawnJob, ExitSignStandsClearOfTheResultPlate) {
  for (int width : {1280, 1920}) {
    SCOPED_TRACE(width);
    StartJob(0, width, true);
    CInstance* sign = Find("objLawnExitSign");
    ASSERT_NE(sign, nullptr);
    EndJob();
    game_.RecordTexts(true);
    game_.Step(300);
    // The plate: its lines' boxes, with the margin it keeps round them.
    Box plate{1e9, 1e9, -1e9, -1e9};
    const std::string cut = Loc("lawnCut");
    for (const auto& t : game_.Texts())
      if (t.frame == game_.Frame() && (t.text.rfind(cut, 0) == 0 || t.text.rfind("+$", 0) == 0)) {
        plate.left = std::min<double>(plate.left, t.left);
        plate.top = std::min<double>(plate.top, t.top);
        plate.right = std::max<double>(plate.right, t.right);
        plate.bottom = std::max<double>(plate.bottom, t.bottom);
      }
    ASSERT_LT(plate.left, plate.right);
    const double k = width / 1920.0;
    plate = {plate.left - 40 * k, plate.top - 12 * k, plate.right + 40 * k, plate.bottom};
    game_.RecordTexts(false);
    int w = 0, h = 0;
    const std::vector<uint32_t> with = game_.FramePixels(&w, &h);
    game_.SetVar(sign, "visible", Value::Bool(false));
    game_.Step(1);
    const std::vector<uint32_t> without = game_.FramePixels(&w, &h);
    ASSERT_EQ(with.size(), without.size());
    int differ = 0;
    for (int y = std::max(0, static_cast<int>(plate.top)); y < std::min(h, static_cast<int>(plate.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(plate.left)); x < std::min(w, static_cast<int>(plate.right)); ++x)
        differ += with[static_cast<size_t>(y) * w + x] != without[static_cast<size_t>(y) * w + x];
    EXPECT_EQ(differ, 0) << "in [" << plate.left << "," << plate.top << " " << plate.right << "," << plate.bottom
                         << "]";
  }
}

}  // namespace
}  // namespace hub_test
