// The game's two blur layer effects, called as the room draw calls them: the
// level sizes and texel sizes of the Gaussian blur for common and odd targets,
// its count checks and their messages, targets too small to blur left as they
// are, the intensity's slide read back from the pixels, the recursive blur's
// radii and its two modes, and what room end and the other draw events do.
#include "tests/game/framework/blur/blur_fixture.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>

#include <png.h>

#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Run/Run_Control.h"

namespace {

using blurtest::BlurTest;
using rtest::RGBA;

// Calls of some built-ins, recorded before the built-in runs.
struct Recorded {
  std::string name;
  std::vector<double> args;
  std::string text;  // the first argument when it is a text
  double shader;     // the shader set last (uniform handles are the shader's own)
};
std::vector<Recorded> g_Calls;
double g_Shader = -1;
std::map<std::string, TBuiltinFunction> g_Originals;

template <const char* Name>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  Recorded r{Name, {}, {}, g_Shader};
  for (int i = 0; i < argc; ++i) {
    if (RValue_Kind(args[i]) == VALUE_STRING) {
      if (i == 0) r.text = RValue_StringText(&args[i]);
    } else {
      r.args.push_back(RValue_AsReal(&args[i]));
    }
  }
  if (std::string(Name) == "shader_set" && !r.args.empty()) g_Shader = r.args[0];
  g_Calls.push_back(r);
  g_Originals[Name](result, self, other, argc, args);
}

constexpr char kSetUniform[] = "shader_set_uniform_f";
constexpr char kDebugMessage[] = "show_debug_message";
constexpr char kSurfaceCreate[] = "surface_create";
constexpr char kShaderSet[] = "shader_set";
// The game's shader indices.
constexpr double kBlurPass = 10, kBlurMix = 9, kBlurWrite = 11, kRecursiveBlur = 16;

class BlurEffects : public BlurTest {
 protected:
  void SetUp() override {
    BlurTest::SetUp();
    Replace<kSetUniform>();
    Replace<kDebugMessage>();
    Replace<kSurfaceCreate>();
    Replace<kShaderSet>();
    g_Calls.clear();
  }
  void TearDown() override {
    for (const auto& [name, fn] : g_Originals) Function_Replace(name.c_str(), fn);
    g_Originals.clear();
    for (int32_t s : m_surfaces)
      if (GR_Surface_Exists(s)) GR_Surface_Free(s, true);
    BlurTest::TearDown();
  }
  template <const char* Name>
  void Replace() {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(Name, &index)) << Name;
    const char* name = nullptr;
    TBuiltinFunction fn = nullptr;
    int32_t argc = 0;
    Function_GetInfo(index, &name, &fn, &argc);
    g_Originals[Name] = fn;
    Function_Replace(Name, &Record<Name>);
  }
  // A surface of that size bound as the layer's target.
  int32_t Target(int32_t w, int32_t h) {
    const int32_t s = GR_Surface_Create(w, h, -1, 6);
    EXPECT_GE(s, 0);
    m_surfaces.push_back(s);
    EXPECT_TRUE(GR_Surface_SetTarget(0, s, -1));
    return s;
  }
  // Red on the left half, blue on the right: a sharp edge down the middle.
  void PaintHalves(int32_t w, int32_t h) {
    GR_Draw_ClearAlpha(0x0000FF, 1.0f);
    GR_Draw_RectangleColor(static_cast<float>(w / 2), 0, static_cast<float>(w), static_cast<float>(h), 0xFF0000,
                           0xFF0000, 0xFF0000, 0xFF0000, false);
    GR_D3D_FlushBatch();
  }
  static std::vector<uint32_t> Read(int32_t surface) {
    const int32_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    GR_D3D_FlushBatch();
    EXPECT_TRUE(GR_Surface_ReadRect(surface, 0, 0, w, h, reinterpret_cast<uint8_t*>(px.data())));
    return px;
  }
  // The values sent to a uniform of a shader.
  static std::vector<std::vector<double>> Uniforms(double shader, double handle) {
    std::vector<std::vector<double>> out;
    for (const Recorded& c : g_Calls)
      if (c.name == kSetUniform && c.shader == shader && !c.args.empty() && c.args[0] == handle)
        out.emplace_back(c.args.begin() + 1, c.args.end());
    return out;
  }
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const Recorded& c : g_Calls)
      if (c.name == kDebugMessage)
        out.push_back(c.text + (c.args.empty() ? "" : " | " + std::to_string(static_cast<int>(c.args[0]))));
    return out;
  }
  static int Created() {
    int n = 0;
    for (const Recorded& c : g_Calls) n += c.name == kSurfaceCreate ? 1 : 0;
    return n;
  }
  // The frame of the effect run once over the target as the Draw pass runs it.
  static void Frame(EffectInstance* fx) {
    Around(fx, "layer_begin");
    Around(fx, "layer_end");
  }
  static int Channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 255); }
  static void Near(uint32_t got, uint32_t want, int tolerance, const std::string& where) {
    for (int s = 0; s < 32; s += 8)
      EXPECT_NEAR(Channel(got, s), Channel(want, s), tolerance)
          << where << " got " << std::hex << got << " want " << want;
  }

  std::vector<int32_t> m_surfaces;
};

TEST_F(BlurEffects, GaussianLevelSizesAndTexelSizes) {
  struct Case {
    int32_t w, h, levels;
    std::vector<double> widths, heights;
    double firstTexelW;  // of the first pass, which samples the target
  };
  const Case cases[] = {
      {1920, 1080, 2, {960, 480}, {540, 270}, 1.0 / 1920},
      {1365, 768, 2, {682, 341}, {384, 192}, 1.0 / 1364},  // the odd column is not sampled for
      {1001, 601, 2, {500, 250}, {300, 150}, 1.0 / 1000},
      {641, 479, 3, {320, 160, 80}, {239, 120, 60}, 1.0 / 640},
      {6, 6, 1, {3}, {3}, 1.0 / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const int32_t target = Target(c.w, c.h);
    EffectInstance* fx = Make("_effect_gaussian_blur");
    ASSERT_NE(fx, nullptr);
    Set(fx, "g_numDownsamples", c.levels);
    g_Calls.clear();
    Frame(fx);
    EXPECT_EQ(Numbers(fx, "surface_widths"), c.widths);
    EXPECT_EQ(Numbers(fx, "surface_heights"), c.heights);
    EXPECT_EQ(Get(fx, "num_surfaces"), 2 * c.levels);
    EXPECT_EQ(Created(), 2 * c.levels);
    // Every level's two surfaces have the level's size.
    const std::vector<double> ids = Numbers(fx, "surfaces");
    ASSERT_EQ(ids.size(), static_cast<size_t>(2 * c.levels));
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(GR_Surface_GetWidth(static_cast<int32_t>(ids[i])), c.widths[i / 2]);
      EXPECT_EQ(GR_Surface_GetHeight(static_cast<int32_t>(ids[i])), c.heights[i / 2]);
    }
    // The texel size is always that of the texture sampled: the target for the very
    // first pass, then the level's own, the level before's for a level's first pass.
    const std::vector<std::vector<double>> texel = Uniforms(kBlurPass, Get(fx, "u_sampledTexelSize"));
    ASSERT_EQ(texel.size(), static_cast<size_t>(c.levels * 8 * 2));
    EXPECT_DOUBLE_EQ(texel[0][0], c.firstTexelW);
    for (int32_t level = 0; level < c.levels; ++level) {
      const size_t first = static_cast<size_t>(level * 16);
      if (level > 0) { EXPECT_DOUBLE_EQ(texel[first][0], 1.0 / c.widths[static_cast<size_t>(level - 1)]); }
      for (size_t k = first + 1; k < first + 16; ++k) {
        EXPECT_DOUBLE_EQ(texel[k][0], 1.0 / c.widths[static_cast<size_t>(level)]) << k;
        EXPECT_DOUBLE_EQ(texel[k][1], 1.0 / c.heights[static_cast<size_t>(level)]) << k;
      }
    }
    // A second frame reuses the surfaces; a target of a new size only resizes them.
    g_Calls.clear();
    Frame(fx);
    EXPECT_EQ(Created(), 0);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    GR_Surface_ResetTarget();
    (void)target;
    Target(c.w + 2, c.h + 2);
    Frame(fx);
    EXPECT_EQ(Created(), 0);
    EXPECT_EQ(Numbers(fx, "surface_widths")[0], (c.w + 2) / 2);
    EXPECT_EQ(GR_Surface_GetWidth(static_cast<int32_t>(Numbers(fx, "surfaces")[0])), (c.w + 2) / 2);
    Around(fx, "cleanup");
    GR_Surface_ResetTarget();
  }
}

TEST_F(BlurEffects, GaussianCountChecksSayWhatTheyChanged) {
  Target(1920, 1080);
  EffectInstance* fx = Make("_effect_gaussian_blur");
  ASSERT_NE(fx, nullptr);
  // 540 halves 9 times before it falls below one: the count becomes 8.
  Set(fx, "g_numDownsamples", 10);
  Around(fx, "layer_begin");
  EXPECT_EQ(Get(fx, "g_numDownsamples"), 8);
  EXPECT_EQ(Numbers(fx, "surface_heights"), (std::vector<double>{540, 270, 135, 68, 34, 17, 9, 5}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Gaussian blur effect cannot downsample more than {0} times at the current resolution! | 8"}));
  Around(fx, "layer_end");
  // Below one level or pass: one, with their messages; the intensity is clamped.
  g_Calls.clear();
  Set(fx, "g_numDownsamples", 0);
  Set(fx, "g_numPasses", 0.5);
  Set(fx, "g_intensity", 1.7);
  Around(fx, "layer_begin");
  EXPECT_EQ(Get(fx, "g_numDownsamples"), 1);
  EXPECT_EQ(Get(fx, "g_numPasses"), 1);
  EXPECT_EQ(Get(fx, "g_intensity"), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Gaussian blur effect cannot have less than one downsample! Defaulting to 1.",
                            "Gaussian blur effect cannot have less than one pass! Defaulting to 1."}));
  // The level count changed: the old surfaces went, two new ones came.
  EXPECT_EQ(Created(), 2);
  Around(fx, "layer_end");
  Around(fx, "room_end");
}

TEST_F(BlurEffects, TargetsTooSmallToBlurAreLeftAsTheyAre) {
  struct Case {
    int32_t w, h, levels;
  };
  // Under two pixels no level exists; 2 to 7 pixels leave the halving test no level
  // for two of them (the count falls to -1 or 0).
  const Case cases[] = {{1, 1, 2}, {1, 40, 2}, {40, 1, 2}, {2, 2, 2}, {3, 40, 2}, {5, 5, 2}, {7, 40, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const int32_t target = Target(c.w, c.h);
    PaintHalves(c.w, c.h);
    const std::vector<uint32_t> before = Read(target);
    EffectInstance* fx = Make("_effect_gaussian_blur");
    ASSERT_NE(fx, nullptr);
    Set(fx, "g_numDownsamples", c.levels);
    g_Calls.clear();
    Frame(fx);
    EXPECT_EQ(Get(fx, "should_draw"), 0);
    EXPECT_EQ(Created(), 0) << "no surface is made";
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_EQ(Read(target), before);
    GR_Surface_ResetTarget();
  }
}

TEST_F(BlurEffects, GaussianIntensitySlidesFromSharpToTheLastLevel) {
  constexpr int32_t kW = 256, kH = 64;
  const int32_t target = Target(kW, kH);
  EffectInstance* fx = Make("_effect_gaussian_blur");
  ASSERT_NE(fx, nullptr);
  PaintHalves(kW, kH);
  const std::vector<uint32_t> sharp = Read(target);
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y * kW + x)]; };
  // Intensity 0: no pass runs and the target stays sharp.
  Set(fx, "g_intensity", 0);
  g_Calls.clear();
  Frame(fx);
  EXPECT_EQ(Read(target), sharp);
  EXPECT_TRUE(Uniforms(kBlurPass, Get(fx, "u_sampledTexelSize")).empty());
  // Full intensity: the last level replaces the target; the edge is spread over
  // several pixels while the far sides keep their colours.
  auto blurredAtEdge = [&](double intensity) {
    PaintHalves(kW, kH);
    Set(fx, "g_intensity", intensity);
    Frame(fx);
    return Read(target);
  };
  const std::vector<uint32_t> full = blurredAtEdge(1);
  Near(at(full, 4, 32), RGBA(255, 0, 0), 6, "far left");
  Near(at(full, 251, 32), RGBA(0, 0, 255), 6, "far right");
  const int redNearEdge = Channel(at(full, 125, 32), 0), blueNearEdge = Channel(at(full, 125, 32), 16);
  EXPECT_LT(redNearEdge, 235);
  EXPECT_GT(blueNearEdge, 20);
  EXPECT_GT(Channel(at(full, 130, 32), 0), 20) << "red spreads past the edge";
  // A quarter (two levels): level 0 written over the sharp image with half its
  // coverage; the spread lies between none and full.
  const std::vector<uint32_t> quarter = blurredAtEdge(0.25);
  EXPECT_GT(Channel(at(quarter, 125, 32), 0), redNearEdge);
  EXPECT_LT(Channel(at(quarter, 125, 32), 0), 250);
  // The write pass's coverage for each intensity (two levels).
  const double write = Get(fx, "u_interpolationValueWrite"), mix = Get(fx, "u_interpolationValueMix");
  struct Slide {
    double intensity, shader, handle, value;
  };
  for (const Slide& s : {Slide{0.25, kBlurWrite, write, 0.5}, Slide{0.5, kBlurMix, mix, 0},
                         Slide{0.75, kBlurMix, mix, 0.5}, Slide{1, kBlurWrite, write, 1}}) {
    g_Calls.clear();
    blurredAtEdge(s.intensity);
    const auto sent = Uniforms(s.shader, s.handle);
    ASSERT_EQ(sent.size(), 1u) << s.intensity;
    EXPECT_DOUBLE_EQ(sent[0][0], s.value) << s.intensity;
  }
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
}

// A still blur (g_still, the hub under a menu page) blurs the first frame it
// shows and then only writes those levels again; anything that may change what
// it blurs or how makes it blur anew. The second frame's target holds another
// picture, so a reused blur shows the first picture's blur.
TEST_F(BlurEffects, AStillGaussianReusesItsLevelsOnlyFromTheFrameBeforeWithTheSameSettings) {
  constexpr int32_t kW = 128, kH = 64;
  const int32_t target = Target(kW, kH);
  const int32_t other = GR_Surface_Create(kW, kH, -1, 6);
  m_surfaces.push_back(other);
  EffectInstance* fx = Make("_effect_gaussian_blur");
  ASSERT_NE(fx, nullptr);
  const double texel = Get(fx, "u_sampledTexelSize");
  auto frame = [&](int64_t n, bool halves) {
    g_RunState.drawnFrames = n;
    if (halves) {
      PaintHalves(kW, kH);
    } else {
      GR_Draw_ClearAlpha(0x00FF00, 1.0f);
      GR_D3D_FlushBatch();
    }
    g_Calls.clear();
    Frame(fx);
    return Read(target);
  };
  auto blurred = [&] { return !Uniforms(kBlurPass, texel).empty(); };
  // The green picture's own blur, for the frames that blur anew.
  const std::vector<uint32_t> greenBlur = frame(1, false);
  struct Case {
    const char* what;
    std::function<int64_t()> between;  // done after the first frame; the second frame's number
    bool reused;
  };
  const Case cases[] = {
      {"the next frame", [] { return 11; }, true},
      {"the intensity changed (only the write uses it)", [&] { Set(fx, "g_intensity", 1); return 11; }, true},
      {"not still", [&] { Set(fx, "g_still", 0); return 11; }, false},
      {"a frame skipped (the layer hidden)", [] { return 12; }, false},
      {"the same frame again", [] { return 10; }, false},
      {"another pass count", [&] { Set(fx, "g_numPasses", 4); return 11; }, false},
      {"another number of levels", [&] { Set(fx, "g_numDownsamples", 1); return 11; }, false},
      {"the levels freed (room end)", [&] { Around(fx, "room_end"); return 11; }, false},
      {"the target resized", [&] {
         GR_Surface_ResetTarget();
         EXPECT_TRUE(GR_Surface_Resize(target, kW + 8, kH));
         EXPECT_TRUE(GR_Surface_SetTarget(0, target, -1));
         return 11;
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    EXPECT_TRUE(GR_Surface_Resize(target, kW, kH));
    EXPECT_TRUE(GR_Surface_SetTarget(0, target, -1));
    Set(fx, "g_still", 1);
    Set(fx, "g_numPasses", 8);
    Set(fx, "g_numDownsamples", 2);
    Set(fx, "g_intensity", 1);
    const std::vector<uint32_t> halvesBlur = frame(10, true);
    EXPECT_TRUE(blurred());
    const int64_t next = c.between();
    const std::vector<uint32_t> second = frame(next, false);
    EXPECT_EQ(blurred(), !c.reused);
    if (c.reused) {
      EXPECT_EQ(second, halvesBlur);
    } else if (second.size() == greenBlur.size()) {
      EXPECT_NE(second, halvesBlur);
    }
  }
  // Another target in the frame after: blurred anew.
  Set(fx, "g_numPasses", 8);
  Set(fx, "g_numDownsamples", 2);
  GR_Surface_ResetTarget();
  EXPECT_TRUE(GR_Surface_Resize(target, kW, kH));
  EXPECT_TRUE(GR_Surface_SetTarget(0, target, -1));
  frame(20, true);
  GR_Surface_ResetTarget();
  EXPECT_TRUE(GR_Surface_SetTarget(0, other, -1));
  g_RunState.drawnFrames = 21;
  g_Calls.clear();
  Frame(fx);
  EXPECT_TRUE(blurred()) << "another target";
  GR_Surface_ResetTarget();
  EXPECT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // Two blurs in one frame (two views): the frame after blurs anew as well.
  frame(30, true);
  frame(30, true);
  frame(31, false);
  EXPECT_TRUE(blurred()) << "after two blurs in one frame";
  g_RunState.drawnFrames = 0;
  Around(fx, "cleanup");
}

TEST_F(BlurEffects, OnlyTheMainDrawPassBlursAndRoomEndLetsEverythingGo) {
  const int32_t target = Target(64, 48);
  PaintHalves(64, 48);
  const std::vector<uint32_t> sharp = Read(target);
  EffectInstance* gauss = Make("_effect_gaussian_blur");
  EffectInstance* rec = Make("_effect_recursive_blur");
  ASSERT_NE(gauss, nullptr);
  ASSERT_NE(rec, nullptr);
  // Pre-Draw, Draw Begin, Draw End, Post-Draw and the GUI events change nothing.
  for (int32_t number : {76, 72, 73, 77, 64, 74, 75}) {
    for (EffectInstance* fx : {gauss, rec}) {
      Around(fx, "layer_begin", number);
      Around(fx, "layer_end", number);
    }
  }
  EXPECT_EQ(Created(), 0);
  EXPECT_EQ(Read(target), sharp);
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  // A frame of each, then room end: surfaces freed and cameras destroyed.
  Frame(gauss);
  Frame(rec);
  const std::vector<double> levels = Numbers(gauss, "surfaces");
  ASSERT_EQ(levels.size(), 4u);
  const auto ping = static_cast<int32_t>(Get(rec, "surf_ping")), pong = static_cast<int32_t>(Get(rec, "surf_pong"));
  EXPECT_TRUE(GR_Surface_Exists(ping) && GR_Surface_Exists(pong));
  EXPECT_GE(Get(gauss, "clonedcam"), 0);
  EXPECT_GE(Get(gauss, "copy_cam"), 0);
  EXPECT_GE(Get(rec, "tempcam"), 0);
  const int32_t cam = static_cast<int32_t>(Get(gauss, "clonedcam"));
  Around(gauss, "room_end");
  Around(rec, "room_end");
  for (double s : levels) EXPECT_FALSE(GR_Surface_Exists(static_cast<int32_t>(s)));
  EXPECT_EQ(Numbers(gauss, "surfaces"), (std::vector<double>{-1, -1, -1, -1}));
  EXPECT_FALSE(GR_Surface_Exists(ping) || GR_Surface_Exists(pong));
  EXPECT_EQ(Get(gauss, "clonedcam"), -1);
  EXPECT_EQ(Get(gauss, "copy_cam"), -1);
  EXPECT_EQ(Get(rec, "tempcam"), -1);
  EXPECT_EQ(Get(rec, "clonedcam"), -1);
  EXPECT_EQ(g_CM.GetCamera(cam), nullptr);
  // The next frame makes them again.
  g_Calls.clear();
  Frame(gauss);
  EXPECT_EQ(Created(), 4);
  Around(gauss, "cleanup");
}

TEST_F(BlurEffects, RecursiveBlurRadiiGrowTowardsTheSetting) {
  Target(64, 48);
  EffectInstance* fx = Make("_effect_recursive_blur");
  ASSERT_NE(fx, nullptr);
  const double radius = Get(fx, "u_RecursiveBlurRadius");
  auto radii = [&](double quality) {
    Set(fx, "g_RecursiveBlurQuality", quality);
    g_Calls.clear();
    Frame(fx);
    std::vector<double> out;
    for (const auto& v : Uniforms(kRecursiveBlur, radius)) out.push_back(v[0]);
    return out;
  };
  const std::vector<double> five = radii(5);
  const double want[] = {2.2974, -5.2780, 12.1257, -27.8576, 64};
  ASSERT_EQ(five.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(five[i], want[i], 1e-3) << i;
  // 5.5: five passes with the 5.5th root, the last short of 64.
  const std::vector<double> fiveAndAHalf = radii(5.5);
  ASSERT_EQ(fiveAndAHalf.size(), 5u);
  EXPECT_NEAR(fiveAndAHalf.back(), std::pow(64.0, 5 / 5.5), 1e-6);
  EXPECT_NEAR(fiveAndAHalf.back(), 43.85, 0.01);
  // Below one pass (0 included, whose root would divide by zero): no pass, the
  // collected image still composited back; nothing is raised.
  EXPECT_TRUE(radii(0.5).empty());
  EXPECT_TRUE(radii(0).empty());
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  // The texel size sent is that of the surfaces: the target's.
  radii(1);
  const auto one = Uniforms(kRecursiveBlur, Get(fx, "u_pSurfaceTexelSizeID"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0][0], 1.0 / 64);
  EXPECT_DOUBLE_EQ(one[0][1], 1.0 / 48);
  Around(fx, "cleanup");
}

TEST_F(BlurEffects, RecursiveBlurOnALayerOrOnEverythingBeneath) {
  constexpr int32_t kW = 64, kH = 48;
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y * kW + x)]; };
  // A white square drawn as the layer's own element, between begin and end.
  auto layerWithSquare = [&](EffectInstance* fx) {
    Around(fx, "layer_begin");
    GR_Draw_RectangleColor(8, 8, 24, 24, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false);
    GR_D3D_FlushBatch();
    Around(fx, "layer_end");
  };
  // On one layer: the square is blurred, the halves beneath stay sharp.
  {
    const int32_t target = Target(kW, kH);
    PaintHalves(kW, kH);
    EffectInstance* fx = Make("_effect_recursive_blur", true);
    ASSERT_NE(fx, nullptr);
    Set(fx, "g_RecursiveBlurRadius", 4);
    Set(fx, "g_RecursiveBlurQuality", 2);
    layerWithSquare(fx);
    const std::vector<uint32_t> px = Read(target);
    Near(at(px, 31, 40), RGBA(255, 0, 0), 0, "beneath, left of the edge");
    Near(at(px, 32, 40), RGBA(0, 0, 255), 0, "beneath, right of the edge");
    Near(at(px, 16, 16), RGBA(255, 255, 255), 8, "the square's middle");
    EXPECT_LT(Channel(at(px, 8, 16), 8), 250) << "the square's edge is soft";
    EXPECT_GT(Channel(at(px, 6, 16), 8), 5) << "and reaches past it";
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    Around(fx, "cleanup");
    GR_Surface_ResetTarget();
  }
  // An effect layer: what lay beneath is blurred too.
  {
    const int32_t target = Target(kW, kH);
    PaintHalves(kW, kH);
    EffectInstance* fx = Make("_effect_recursive_blur", false);
    ASSERT_NE(fx, nullptr);
    Set(fx, "g_RecursiveBlurRadius", 4);
    Set(fx, "g_RecursiveBlurQuality", 2);
    Set(fx, "g_RecursiveBlurGamma", 1);
    layerWithSquare(fx);
    const std::vector<uint32_t> px = Read(target);
    Near(at(px, 2, 40), RGBA(255, 0, 0), 4, "far left");
    Near(at(px, 61, 40), RGBA(0, 0, 255), 4, "far right");
    EXPECT_LT(Channel(at(px, 31, 40), 0), 250) << "the edge beneath is blurred";
    EXPECT_GT(Channel(at(px, 31, 40), 16), 5);
    Around(fx, "cleanup");
    GR_Surface_ResetTarget();
  }
}

// With SPD_BLUR_SCREENSHOT=<file.png> (run under xvfb-run), a scene of coloured
// bars blurred by both effects side by side is saved for a person to look at.
TEST_F(BlurEffects, ScreenshotForAPerson) {
  const char* file = std::getenv("SPD_BLUR_SCREENSHOT");
  if (file == nullptr) GTEST_SKIP() << "SPD_BLUR_SCREENSHOT not set";
  constexpr int32_t kW = 480, kH = 270;
  const int32_t target = Target(kW, kH);
  auto scene = [&](float x0) {
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 5; ++i) {
      const float x = x0 + 8 + static_cast<float>(i) * 30;
      GR_Draw_RectangleColor(x, 30, x + 18, 240, colours[i], colours[i], colours[i], colours[i], false);
    }
    GR_D3D_FlushBatch();
  };
  GR_Draw_ClearAlpha(0x302010, 1.0f);
  scene(0);
  scene(160);
  scene(320);
  // Left third sharp, the middle blurred by the Gaussian blur, the right by the recursive blur.
  const int32_t part = GR_Surface_Create(160, kH, -1, 6);
  m_surfaces.push_back(part);
  EffectInstance* gauss = Make("_effect_gaussian_blur");
  EffectInstance* rec = Make("_effect_recursive_blur");
  ASSERT_NE(gauss, nullptr);
  ASSERT_NE(rec, nullptr);
  Set(rec, "g_RecursiveBlurRadius", 12);
  for (int k = 1; k < 3; ++k) {
    GR_Surface_SetTarget(0, part, -1);
    GR_Draw_ClearAlpha(0x302010, 1.0f);
    scene(0);
    Frame(k == 1 ? gauss : rec);
    GR_Surface_ResetTarget();
    GR_Surface_Draw(part, static_cast<float>(160 * k), 0);
    GR_D3D_FlushBatch();
  }
  const std::vector<uint32_t> px = Read(target);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&image, file, 0, px.data(), 0, nullptr)) << image.message;
  Around(gauss, "cleanup");
  Around(rec, "cleanup");
}

}  // namespace
