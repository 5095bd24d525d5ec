// The gpu_ and light built-ins through the built-in table: what they request of
// the render-state cache and read back, their count and value errors, the state
// stack and the ds_map round trip, and what blend modes, equations, separate alpha,
// write masks and the alpha test do to the pixels of the frame (offscreen driver).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/script_errors.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/ShaderWriter.h"

namespace {

using rtest::RGBA;
using test_common::Real;

// Every test starts from the same known state: render states at their reset values, a built-in
// table holding the renderer family, both light tables empty, and script errors turned into
// exceptions. The tests call built-ins by name through the table, then look at the result, the
// requested states in g_RenderStateManager, or the pixels of the frame.
class GpuStateBuiltins : public rtest::RendererTest {
 protected:
  // The base fixture goes first, and the table is cleared before registering so that its count is
  // that of the renderer family alone. Lights live in two globals, the script's table and the
  // renderer's, and both need clearing or a light defined by one test would show up in the next.
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    saved_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    Function_Clear();
    D3D_RegisterFunctions();
    g_ScriptLights = ScriptLightTable{};
    for (GR_D3D_Light& light : g_GR_D3D_Lights) light = GR_D3D_Light{};
  }
  // The saved error handler goes back before the base class tears down, so the throwing one does
  // not outlive the test that installed it.
  void TearDown() override {
    rtest::ResetRenderStates();
    Function_Clear();
    g_pErrorShowOrThrow = saved_;
    RendererTest::TearDown();
  }
  // Looks the name up and calls the entry with no self or other instance. An unknown name fails
  // the test and gives back undefined instead of indexing the table with -1. The caller owns the
  // result, which is why Num and Reals free it.
  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    RValue result;
    RValue_SetUndefined(&result);
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    if (index >= 0) Function_Get(index)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  // A result that is not a real becomes -12345, a value no test expects, so a wrong kind fails the
  // comparison instead of passing as 0 or -1.
  static double Num(const char* name, std::vector<RValue> args = {}) {
    RValue r = Call(name, std::move(args));
    const double d = RValue_Kind(r) == VALUE_REAL ? r.val : -12345;
    RValue_Free(&r);
    return d;
  }
  // Copies the numbers out before the array's reference is released. A result that is not an array
  // gives an empty vector, which cannot equal the non-empty lists the tests compare with.
  static std::vector<double> Reals(const char* name, std::vector<RValue> args = {}) {
    RValue r = Call(name, std::move(args));
    std::vector<double> out;
    if (RValue_Kind(r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pRefArray->length; ++i) out.push_back(r.pRefArray->items[i].val);
    RValue_Free(&r);
    return out;
  }
  // Depends on the throwing handler put in place by SetUp: the error raised inside the built-in
  // leaves Call as an exception, and its text comes back for an exact comparison.
  static std::string Err(const char* name, std::vector<RValue> args = {}) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
  static RValue Array(std::vector<double> values) {
    RValue v;
    RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) RValue_FromReal(&a->items[i], values[i]);
    RValue_SetArray(&v, a);
    return v;
  }
  static uint32_t State(uint32_t id) { return g_RenderStateManager.GetRenderState(id); }
  static uint32_t Sampler(uint32_t stage, uint32_t state) { return g_RenderStateManager.GetSamplerState(stage, state); }

  // A frame cleared to the background, then a rectangle of the colour and alpha
  // over its middle; the pixel in the rectangle.
  uint32_t Blend(uint32_t background, uint32_t colour, float alpha) {
    // The clear gives each call a fresh destination, so several blends in one test do not build on
    // each other. The render states are left as the test set them.
    GR_Draw_Clear(background);
    GR_Draw_SetColor(colour);
    GR_Draw_SetAlpha(alpha);
    GR_Draw_Rectangle(8, 8, 40, 30, false);
    const uint32_t p = At(Pixels(), 20, 20);
    // Alpha is drawing state that outlasts the call, so it goes back to 1 once the pixels have
    // been read.
    GR_Draw_SetAlpha(1);
    return p;
  }
  // Compares the four bytes one by one and lets each differ by 1, since a product such as 0.5 x
  // 255 = 127.5 may round either way.
  static void ExpectNear(uint32_t got, uint32_t want, const char* what) {
    for (int s = 0; s < 32; s += 8) {
      const int g = (got >> s) & 255, w = (want >> s) & 255;
      EXPECT_LE(std::abs(g - w), 1) << what << std::hex << " got " << got << " want " << want;
    }
  }

  TErrorShowOrThrow saved_ = nullptr;
};

TEST_F(GpuStateBuiltins, RegistersTheRendererFamilyInItsOrder) {
  // The sum is exact because SetUp emptied the table first; a built-in added to the family without
  // raising its count constant fails here.
  EXPECT_EQ(Function_Count(), kMatrixBuiltinCount + 2 + kMatrixStackBuiltinCount + kGpuStateBuiltinCount +
                                  kLightBuiltinCount);
  int32_t a = -1, b = -1;
  ASSERT_TRUE(Function_Find("gpu_set_texfilter", &a));
  ASSERT_TRUE(Function_Find("gpu_set_tex_filter", &b));
  EXPECT_EQ(Function_Get(a)->argumentCount, 1);
  ASSERT_TRUE(Function_Find("gpu_set_texfilter_ext", &a));
  EXPECT_EQ(Function_Get(a)->argumentCount, 2);
  ASSERT_TRUE(Function_Find("gpu_set_fog", &a));
  // -1 stands for a variable count: the entry takes four values or one array of four, so it checks
  // the count itself and raises its own error.
  EXPECT_EQ(Function_Get(a)->argumentCount, -1);
  ASSERT_TRUE(Function_Find("gpu_set_colorwriteenable", &a));
  ASSERT_TRUE(Function_Find("gpu_set_colourwriteenable", &b));
  // The two spellings are separate entries sharing one function, so a change to its behaviour
  // reaches both.
  EXPECT_EQ(Function_Get(a)->function, Function_Get(b)->function);
}

TEST_F(GpuStateBuiltins, SingleStatesRoundTripWithTheirReaders) {
  EXPECT_EQ(Num("gpu_set_blendenable", {Real(0.7)}), -1);  // an integer reader: 0.7 is 0
  EXPECT_EQ(Num("gpu_get_blendenable"), 0);
  Num("gpu_set_zwriteenable", {Real(0.7)});  // a truth reader: 0.7 is on
  EXPECT_EQ(Num("gpu_get_zwriteenable"), 1);
  Num("gpu_set_zfunc", {Real(3)});
  EXPECT_EQ(Num("gpu_get_zfunc"), 3);
  Num("gpu_set_alphatestref", {Real(300)});  // not checked
  EXPECT_EQ(Num("gpu_get_alphatestref"), 300);
  // The mask reads back as an unsigned number: all 32 bits set give 4294967295, not -1.
  EXPECT_EQ(Num("gpu_get_stencil_read_mask"), 4294967295.0);
  Num("gpu_set_stencil_func", {Real(8)});
  EXPECT_EQ(Num("gpu_get_stencil_func"), 8);
  // Rows with too few or too many arguments test the count check, the others the value check.
  // Comparison function 0 and 9 lie on either side of the accepted range, as do light indices -1
  // and 8.
  const struct {
    const char* name;
    std::vector<double> args;
    const char* error;
  } errors[] = {
      {"gpu_set_stencil_func", {0}, "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
      {"gpu_set_stencil_func", {9}, "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
      {"gpu_set_stencil_pass", {9}, "Invalid argument stencil_op - should be one of the stencilop_* constants"},
      {"gpu_set_blendenable", {},
       "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"},
      {"gpu_get_zfunc", {1}, "gpu_get_zfunc() - shouldn't take any arguments"},
      {"gpu_set_blendmode", {1, 2}, "gpu_set_blendmode() - should be passed a single parameter"},
      {"gpu_set_texfilter_ext", {1}, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
      {"gpu_get_colourwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_set_fog", {1, 2}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
      {"gpu_set_state", {12345}, "gpu_set_state() - ds_map index is invalid"},
      {"draw_light_enable", {8, 1}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_define_direction", {-1, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
      {"draw_light_get", {8}, "draw_light_get() - light index out of range"},
  };
  for (const auto& e : errors) {
    std::vector<RValue> args;
    for (double d : e.args) args.push_back(Real(d));
    EXPECT_EQ(Err(e.name, args), e.error) << e.name;
  }
  EXPECT_EQ(Num("gpu_get_stencil_func"), 8);  // unchanged by the refused values
  // Here the array must hold exactly four values, so five are refused, unlike
  // gpu_set_blendmode_ext, which accepts an array longer than it needs.
  EXPECT_EQ(Err("gpu_set_blendmode_ext_sepalpha", {Array({5, 6, 5, 6, 1})}),
            "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
}

TEST_F(GpuStateBuiltins, BlendModesAndEquations) {
  // Columns are the mode, the source and destination factors, the operation, and what the reader
  // answers. Mode 5 shares the factors 5 and 2 with mode 1 and reads back as 1 although its
  // operation differs; mode 4's pair 2 and 2 has no mode to report and gives -1. The unknown mode
  // 7 ends up with the states of mode 0.
  const struct {
    double mode;
    uint32_t src, dest, op;
    double readBack;
  } modes[] = {{0, 5, 6, 0, 0}, {1, 5, 2, 0, 1}, {2, 5, 4, 0, 2}, {3, 1, 4, 0, 3},
               {4, 2, 2, 3, -1}, {5, 5, 2, 2, 1}, {7, 5, 6, 0, 0}};
  for (const auto& m : modes) {
    Num("gpu_set_blendmode", {Real(m.mode)});
    EXPECT_EQ(State(eRS_SrcBlend), m.src) << m.mode;
    EXPECT_EQ(State(eRS_DestBlend), m.dest) << m.mode;
    EXPECT_EQ(State(eRS_SrcBlendAlpha), m.src) << m.mode;
    EXPECT_EQ(State(eRS_BlendOp), m.op) << m.mode;
    EXPECT_EQ(State(eRS_BlendOpAlpha), m.op) << m.mode;
    EXPECT_EQ(State(eRS_SeparateAlphaBlend), 0u);
    EXPECT_EQ(Num("gpu_get_blendmode"), m.readBack) << m.mode;
  }
  Num("gpu_set_blendmode_ext_sepalpha", {Real(2), Real(1), Real(1), Real(2)});
  EXPECT_EQ(State(eRS_SeparateAlphaBlend), 1u);
  // With separate alpha factors no single mode describes the state, so the reader answers -1.
  EXPECT_EQ(Num("gpu_get_blendmode"), -1);
  EXPECT_EQ(Reals("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{2, 1, 1, 2}));
  Num("gpu_set_blendmode_ext", {Array({7, 8, 9})});  // the first two of a longer array
  EXPECT_EQ(Reals("gpu_get_blendmode_ext"), (std::vector<double>{7, 8}));
  // The two-factor form sets the alpha factors as well: the destination alpha is the same 8 as the
  // destination colour.
  EXPECT_EQ(Num("gpu_get_blendmode_destalpha"), 8);
  for (double e : {1, 2, 3, 4, 5}) {
    Num("gpu_set_blendequation", {Real(e)});
    EXPECT_EQ(Num("gpu_get_blendequation"), e);
  }
  // An equation outside 1 to 5 raises no error and falls back to 1. The loop before it left 5 in
  // place, so reading 1 proves that the value was replaced and not just ignored.
  Num("gpu_set_blendequation", {Real(9)});
  EXPECT_EQ(Num("gpu_get_blendequation"), 1);
  Num("gpu_set_blendequation_sepalpha", {Real(5), Real(2)});
  EXPECT_EQ(Reals("gpu_get_blendequation_sepalpha"), (std::vector<double>{5, 2}));
  EXPECT_EQ(State(eRS_SeparateAlphaBlend), 1u);
}

TEST_F(GpuStateBuiltins, BlendPixels) {
  // The mask drops the alpha byte of the colour, leaving the alpha given to Blend to decide the
  // source alpha. The background keeps its alpha of 255, which the expected alpha values below
  // rely on.
  const uint32_t background = RGBA(100, 50, 20), colour = RGBA(50, 100, 200) & 0xFFFFFF;
  Num("gpu_set_blendmode", {Real(0)});  // normal
  // Half of each side: red 50 x 0.5 + 100 x 0.5 = 75, blue 200 x 0.5 + 20 x 0.5 = 110. Alpha is
  // blended the same way: 127.5 x 0.5 + 255 x 0.5 is about 191.
  ExpectNear(Blend(background, colour, 0.5f), RGBA(75, 75, 110, 191), "normal");
  Num("gpu_set_blendmode", {Real(1)});  // additive
  // The destination is kept whole: red 25 + 100 = 125, blue 100 + 20 = 120. Alpha would be about
  // 383 and is clamped to 255.
  ExpectNear(Blend(background, colour, 0.5f), RGBA(125, 100, 120, 255), "additive");
  Num("gpu_set_blendmode", {Real(3)});  // subtract: destination x (1 - source colour)
  // Red is 100 x (1 - 50 / 255), about 80, and blue 20 x (1 - 200 / 255), about 4. Alpha follows
  // the source alpha: 255 x (1 - 0.5), about 128.
  ExpectNear(Blend(background, colour, 0.5f), RGBA(80, 30, 4, 128), "subtract");
  Num("gpu_set_blendmode", {Real(0)});
  // The equation has to come after the mode, because setting a mode also sets the blend operation
  // and would undo it.
  Num("gpu_set_blendequation", {Real(5)});  // source x alpha - destination x (1 - alpha)
  // Red is 25 - 50, below zero and so clamped to 0; green is 50 - 25 = 25 and blue 100 - 10 = 90.
  // Alpha, about 64 - 128, is clamped to 0 too.
  ExpectNear(Blend(background, colour, 0.5f), RGBA(0, 25, 90, 0), "equation subtract");
  // Back to adding, or the separate alpha check below would still subtract.
  Num("gpu_set_blendequation", {Real(1)});
  // Separate alpha: the colour replaced, the destination's alpha kept.
  Num("gpu_set_blendmode_ext_sepalpha", {Real(2), Real(1), Real(1), Real(2)});
  // The source alpha was 0.5, so the 255 here can come only from the destination.
  ExpectNear(Blend(background, colour, 0.5f), RGBA(50, 100, 200, 255), "separate alpha");
}

TEST_F(GpuStateBuiltins, WriteMaskAndAlphaTestPixels) {
  const uint32_t background = RGBA(10, 20, 30), colour = RGBA(200, 210, 220) & 0xFFFFFF;
  Num("gpu_set_colourwriteenable", {Real(1), Real(0), Real(0), Real(1)});
  // Red is bit 0 and alpha bit 3, so the two together make 1 + 8 = 9.
  EXPECT_EQ(State(eRS_ColourWriteMask), 9u);
  EXPECT_EQ(Reals("gpu_get_colourwriteenable"), (std::vector<double>{1, 0, 0, 1}));
  ExpectNear(Blend(background, colour, 1), RGBA(200, 20, 30), "red only");
  // The other spelling and the array form in one call, which also opens all channels again for the
  // alpha test below.
  Num("gpu_set_colorwriteenable", {Array({1, 1, 1, 1})});
  EXPECT_EQ(Err("gpu_set_colourwriteenable", {Array({1, 1})}),
            "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  Num("gpu_set_alphatestenable", {Real(1)});
  Num("gpu_set_alphatestref", {Real(128)});
  // 0.25 x 255 is about 64, under the reference of 128, so the pixel is dropped before blending.
  // At 0.75 it is about 191 and gets drawn.
  ExpectNear(Blend(background, colour, 0.25f), background, "below the reference");
  const uint32_t drawn = Blend(background, colour, 0.75f);
  EXPECT_NE(drawn, background);
  Num("gpu_set_alphatestenable", {Real(0)});
  // The same faint rectangle that was dropped above now reaches the frame, so switching the test
  // off takes effect even with the reference still at 128.
  EXPECT_NE(Blend(background, colour, 0.25f), background);
}

// Fog and alpha test switch the draw between the full pixel shader and the plain
// one: each way round, every pixel is what the state asks for.
TEST_F(GpuStateBuiltins, FogPixelsOnAndOff) {
  const uint32_t background = RGBA(10, 20, 30), colour = RGBA(200, 210, 220) & 0xFFFFFF;
  ExpectNear(Blend(background, colour, 1), RGBA(200, 210, 220), "no fog");
  // A range far behind everything drawn: full fog.
  Num("gpu_set_fog", {Real(1), Real(0x4080C0), Real(-100000), Real(-99999)});
  // Script colours hold red in the lowest byte, so 0x4080C0 is red C0, green 80, blue 40. Full fog
  // replaces the drawn colour entirely.
  ExpectNear(Blend(background, colour, 1), RGBA(0xC0, 0x80, 0x40), "fogged");
  Num("gpu_set_alphatestenable", {Real(1)});
  Num("gpu_set_alphatestref", {Real(128)});
  // Fog changes the colour but not the alpha being tested, so a rectangle under the reference is
  // still dropped while fog is on.
  ExpectNear(Blend(background, colour, 0.25f), background, "fogged, below the reference");
  Num("gpu_set_alphatestenable", {Real(0)});
  Num("gpu_set_fog", {Real(0), Real(0x4080C0), Real(-100000), Real(-99999)});
  ExpectNear(Blend(background, colour, 1), RGBA(200, 210, 220), "fog off again");
}

TEST_F(GpuStateBuiltins, FogFilterRepeatAndDepth) {
  Num("gpu_set_fog", {Real(1), Real(255), Real(10), Real(20)});
  // The colour comes back with a full alpha byte added: 255 is 0x000000FF, stored as 0xFF0000FF =
  // 4278190335.
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, 4278190335.0, 10, 20}));
  Num("gpu_set_fog", {Array({0, 0xFF00, 1, 2})});  // off: colour and range stay
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{0, 4278190335.0, 10, 20}));
  Num("gpu_set_texfilter", {Real(0)});
  // The form without a stage reaches all eight stages, which is what the _ext checks after it
  // start from.
  for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(Sampler(s, eSS_MinFilter), 0u) << s;
  EXPECT_EQ(Num("gpu_get_tex_filter"), 0);
  Num("gpu_set_tex_filter_ext", {Real(2), Real(1)});
  EXPECT_EQ(Num("gpu_get_texfilter_ext", {Real(2)}), 1);
  EXPECT_EQ(Num("gpu_get_texfilter_ext", {Real(1)}), 0);
  Num("gpu_set_texfilter_ext", {Real(8), Real(1)});  // no such stage: nothing, no error
  EXPECT_EQ(Num("gpu_get_texfilter_ext", {Real(9)}), 0);
  // Readers differ in what they answer for a stage that does not exist: the filter reader gives 0,
  // this one -1.
  EXPECT_EQ(Num("gpu_get_tex_max_mip_ext", {Real(-1)}), -1);
  Num("gpu_set_texrepeat", {Real(1)});
  // The cached address state runs opposite to the script's value: repeat on is stored as 0, and
  // the reader turns it back into 1.
  EXPECT_EQ(Sampler(5, eSS_AddressV), 0u);
  EXPECT_EQ(Num("gpu_get_tex_repeat"), 1);
  Num("gpu_set_tex_repeat_ext", {Real(3), Real(0)});
  EXPECT_EQ(Num("gpu_get_texrepeat_ext", {Real(3)}), 0);
  Num("gpu_set_tex_mip_bias", {Real(-0.5)});
  EXPECT_EQ(Num("gpu_get_tex_mip_bias"), -0.5);
  Num("gpu_set_tex_max_aniso", {Real(17)});  // console line only
  EXPECT_EQ(Num("gpu_get_tex_max_aniso"), 16);
  EXPECT_NE(Console().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
  Num("gpu_set_tex_max_aniso", {Real(4)});
  EXPECT_EQ(Num("gpu_get_tex_max_aniso_ext", {Real(7)}), 4);
  Num("gpu_set_depth", {Real(0.25)});
  EXPECT_EQ(g_DrawState.depth, 0.25f);
  EXPECT_EQ(Num("gpu_get_depth"), 0.25);
}

// A sampler setter without a stage asks of the cache what its _ext form asks
// stage by stage: the same requested states, the same states left to send.
TEST_F(GpuStateBuiltins, AllStageSamplerSettersAskWhatTheStageSettersAsk) {
  struct Case {
    const char* all;
    const char* ext;
    double value;
  } cases[] = {
      {"gpu_set_texfilter", "gpu_set_texfilter_ext", 0},      {"gpu_set_tex_filter", "gpu_set_tex_filter_ext", 1},
      {"gpu_set_texrepeat", "gpu_set_texrepeat_ext", 1},      {"gpu_set_tex_mip_filter", "gpu_set_tex_mip_filter_ext", 2},
      {"gpu_set_tex_mip_bias", "gpu_set_tex_mip_bias_ext", -0.5}, {"gpu_set_tex_min_mip", "gpu_set_tex_min_mip_ext", 2},
      {"gpu_set_tex_max_mip", "gpu_set_tex_max_mip_ext", 3},  {"gpu_set_tex_max_aniso", "gpu_set_tex_max_aniso_ext", 4},
      {"gpu_set_tex_mip_enable", "gpu_set_tex_mip_enable_ext", 1},
  };
  // Runs one setter from a fixed start and returns everything it left in the cache: the requested
  // sampler states and the bits of those still to send. anyDirty is reduced to zero or not zero,
  // as its exact value is not part of the comparison.
  auto after = [&](const std::function<void()>& set) {
    rtest::ResetRenderStates();
    // Stage 3 sent with another value first: a request back to what was sent is not left to send.
    Num("gpu_set_tex_filter_ext", {Real(3), Real(0)});
    Num("gpu_set_tex_mip_bias_ext", {Real(3), Real(-0.5)});
    // Makes stage 3's values count as sent. Asking for filter 0 afterwards then marks the other
    // stages whose value changes but not stage 3, so a setter that marked all stages blindly would
    // differ from the stage-by-stage result.
    g_RenderStateManager.Flush();
    set();
    const RenderStateManager& m = g_RenderStateManager;
    std::vector<uint64_t> out(std::begin(m.requested.sampler), std::end(m.requested.sampler));
    out.insert(out.end(), {m.samplerDirty[0], m.samplerDirty[1], m.anyDirty != 0});
    return out;
  };
  for (const Case& c : cases) {
    const auto all = after([&] { Num(c.all, {Real(c.value)}); });
    const auto staged = after([&] {
      for (int stage = 0; stage < 8; ++stage) Num(c.ext, {Real(stage), Real(c.value)});
    });
    EXPECT_EQ(all, staged) << c.all;
    // Two setters that both did nothing would also compare equal; this rules that out by comparing
    // with the untouched start.
    EXPECT_NE(all, after([] {})) << c.all << " changed nothing";
  }
}

// The typed forms compiled scripts call ask of the cache what the table's
// entries ask for the same arguments: the same requested states, the same
// states left to send, from a start with some of them sent.
TEST_F(GpuStateBuiltins, TypedFormsAskWhatTheTableEntriesAsk) {
  // Like the helper of the test before, but the snapshot includes the render states and their
  // dirty bits, since fog lives there and not in the samplers.
  auto after = [&](const std::function<void()>& set) {
    rtest::ResetRenderStates();
    Num("gpu_set_fog", {Real(1), Real(0x102030), Real(2), Real(3)});
    Num("gpu_set_tex_filter_ext", {Real(3), Real(1)});
    g_RenderStateManager.Flush();
    set();
    const RenderStateManager& m = g_RenderStateManager;
    std::vector<uint64_t> out(std::begin(m.requested.render), std::end(m.requested.render));
    out.insert(out.end(), std::begin(m.requested.sampler), std::end(m.requested.sampler));
    out.insert(out.end(), {m.renderDirty, m.samplerDirty[0], m.samplerDirty[1], m.anyDirty != 0});
    return out;
  };
  // The second row repeats the fog already sent, so nothing should be left to send. The others
  // cover fog off, negative values, and an enable that is neither 0 nor 1: -2.7 becomes -2 when
  // cast, which still counts as given to both forms.
  struct Fog {
    double enable, colour, start, end;
  } fogs[] = {{1, 0x4080C0, -1.5, 99}, {1, 0x102030, 2, 3}, {0, 0xFF, 5, 6}, {3, -1, 0.25, 1e40}, {-2.7, 1, 1, 1}};
  for (const Fog& f : fogs) {
    const auto table = after([&] { Num("gpu_set_fog", {Real(f.enable), Real(f.colour), Real(f.start), Real(f.end)}); });
    const auto direct = after([&] {
      Direct_gpu_set_fog(static_cast<int32_t>(f.enable), static_cast<int32_t>(f.colour), static_cast<float>(f.start),
                         static_cast<float>(f.end));
    });
    EXPECT_EQ(table, direct) << f.enable << " " << f.colour;
  }
  for (const bool on : {false, true}) {
    EXPECT_EQ(after([&] { Num("gpu_set_tex_filter", {Real(on ? 1 : 0)}); }),
              after([&] { Direct_gpu_set_tex_filter(on); }))
        << on;
    // The table entry is also given a boolean value instead of a real, and must ask for the same
    // states.
    EXPECT_EQ(after([&] { Num("gpu_set_texfilter", {test_common::Bool(on)}); }), after([&] { Direct_gpu_set_tex_filter(on); }))
        << on;
  }
}

TEST_F(GpuStateBuiltins, StateStackAndMapRoundTrip) {
  Num("gpu_set_blendmode", {Real(1)});
  // The push saves the additive mode; the mode and filter set after it are both undone by the pop,
  // so the saved state covers samplers as well as render states.
  Call("gpu_push_state");
  Num("gpu_set_blendmode", {Real(3)});
  Num("gpu_set_texfilter", {Real(0)});
  Call("gpu_pop_state");
  EXPECT_EQ(Num("gpu_get_blendmode"), 1);
  EXPECT_EQ(Num("gpu_get_texfilter"), 1);

  Num("gpu_set_fog", {Real(1), Real(0x102030), Real(1.5), Real(9)});
  Num("gpu_set_tex_mip_bias_ext", {Real(4), Real(0.75)});
  const int32_t map = static_cast<int32_t>(Num("gpu_get_state"));
  CDS_Map* m = DS_GetMap(map);
  ASSERT_NE(m, nullptr);
  // The count covers every key of the saved state, with stage-numbered ones such as mipbias4
  // counted separately, so adding or removing a saved state changes it.
  EXPECT_EQ(m->Size(), 106);
  // A missing key gives -1, which differs from the values looked up below. The key is freed here;
  // the pair found belongs to the map.
  auto valueOf = [&](const char* name) {
    RValue key;
    RValue_FromStaticString(&key, name);
    const DsMapPair* p = m->Find(&key);
    RValue_Free(&key);
    return p != nullptr ? p->value.val : -1.0;
  };
  EXPECT_EQ(valueOf("stencilwritemask"), 4294967295.0);
  EXPECT_EQ(valueOf("mipbias4"), 0.75);
  // Everything changed, then the map puts it all back.
  rtest::ResetRenderStates();
  Num("gpu_set_state", {Real(map)});
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, static_cast<double>(0xFF102030u), 1.5, 9}));
  EXPECT_EQ(Num("gpu_get_tex_mip_bias_ext", {Real(4)}), 0.75);
  // The mask passes through a double on its way, which holds 4294967295 exactly; going through a
  // signed 32-bit integer would not.
  EXPECT_EQ(State(eRS_StencilWriteMask), 0xFFFFFFFFu);
  // A key with a stage sets only that stage; one without a number stage 0.
  const int32_t one = DsMap_CreateFromPairsV(2, "minfilter3", 0.0, static_cast<const char*>(nullptr), "mipenable",
                                             1.0, static_cast<const char*>(nullptr));
  Num("gpu_set_state", {Real(one)});
  EXPECT_EQ(Sampler(3, eSS_MinFilter), 0u);
  EXPECT_EQ(Sampler(2, eSS_MinFilter), 1u);
  EXPECT_EQ(Sampler(0, eSS_MipEnable), 1u);
}

TEST_F(GpuStateBuiltins, ScissorStructAndNumbers) {
  Call("gpu_set_scissor", {Real(4), Real(5), Real(6), Real(7)});
  RValue s = Call("gpu_get_scissor");
  ASSERT_EQ(RValue_Kind(s), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(s.pObj->FindMemberByName("w")->val, 6);
  EXPECT_EQ(s.pObj->FindMemberByName("y")->val, 5);
  // A struct without "h" changes nothing.
  RValue partial;
  Struct_New(&partial);
  ZRObjectBase::AddReal(partial.pObj, "x", 1, 0);
  Call("gpu_set_scissor", {partial});
  // The width still being 6 shows that an incomplete struct is refused as a whole, without its x
  // being applied first.
  EXPECT_EQ(GR_D3D_GetScissor().width, 6u);
  // The struct from the reader can be edited and handed back: only x changes, and the remaining
  // members supply the rest of the rectangle.
  ZRObjectBase::AddReal(s.pObj, "x", 1, 0);
  Call("gpu_set_scissor", {s});
  EXPECT_EQ(GR_D3D_GetScissor().x, 1u);
  RValue_Free(&s);
  RValue_Free(&partial);
}

TEST_F(GpuStateBuiltins, Lights) {
  // The seven values are enabled, kind, x, y, z, range and colour. A light that was never defined
  // reads as all zeros except a range of 1.
  EXPECT_EQ(Reals("draw_light_get", {Real(3)}), (std::vector<double>{0, 0, 0, 0, 0, 1, 0}));
  Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(10), Real(0x0000FF)});
  // The direction (0, 0, 10) is scaled to length 1 and reads back as (0, 0, 1), and the colour
  // gains its full alpha byte.
  EXPECT_EQ(Reals("draw_light_get", {Real(1)}), (std::vector<double>{0, 0, 0, 0, 1, 1, 4278190335.0}));
  EXPECT_FALSE(g_GR_D3D_Lights[1].enabled);  // defining does not enable
  EXPECT_EQ(g_GR_D3D_Lights[1].z, 1.0f);
  EXPECT_EQ(g_GR_D3D_Lights[1].colour[0], 1.0f);
  Call("draw_light_enable", {Real(1), Real(1)});
  EXPECT_TRUE(g_GR_D3D_Lights[1].enabled);
  Call("draw_light_define_point", {Real(2), Real(1), Real(2), Real(3), Real(50), Real(0x00FF00)});
  EXPECT_EQ(Reals("draw_light_get", {Real(2)}), (std::vector<double>{0, 1, 1, 2, 3, 50, 4278255360.0}));
  // Redefined as directional, a point light keeps its old range in the renderer's table.
  Call("draw_light_define_direction", {Real(2), Real(1), Real(0), Real(0), Real(0)});
  EXPECT_EQ(g_GR_D3D_Lights[2].kind, 0);
  EXPECT_EQ(g_GR_D3D_Lights[2].range, 50.0f);
  Call("draw_light_define_ambient", {Real(16777215)});
  // Unlike a light's colour, the ambient colour reads back without an added alpha byte, while the
  // renderer's own copy has an alpha of 1.
  EXPECT_EQ(Num("draw_light_get_ambient"), 16777215);
  EXPECT_EQ(g_GR_D3D_AmbientColour[3], 1.0f);
  // 0.4 counts as off here, so the switch is not a plain test for a value other than zero.
  Call("draw_set_lighting", {Real(0.4)});
  EXPECT_EQ(Num("draw_get_lighting"), 0);
  Call("draw_set_lighting", {Real(1)});
  EXPECT_EQ(Num("draw_get_lighting"), 1);
  EXPECT_EQ(State(eRS_Lighting), 1u);
  Call("draw_set_lighting", {Real(0)});
}

// A user shader that shows its light uniforms: the ambient colour, and light 1's
// direction and position-range entries as two pixels' colours.
const char* const kLightVertex = R"(#version 330
in vec3 in_Position;  // POSITION
in vec4 in_Colour;    // COLOR
uniform Matrices { mat4 kv_Matrices[5]; } m;
void main() { gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0); }
)";
// Splits the rectangle into three bands by x so that one draw shows three uniforms. The third band
// reads light 2, dividing its position by 4 to fit 1, 2 and 3 into the 0 to 1 range of a colour,
// and shows the lighting switch as alpha.
const char* const kLightPixel = R"(#version 330
uniform PixelGlobals {
  vec4 kv_AmbientColour;
  vec4 kv_Lights_Direction[8];
  vec4 kv_Lights_PosRange[8];
  int kv_LightingEnabled;
} pg;
out vec4 out_colour;
void main() {
  if (gl_FragCoord.x < 10.0) out_colour = pg.kv_AmbientColour;
  else if (gl_FragCoord.x < 20.0) out_colour = vec4(pg.kv_Lights_Direction[1].xyz, pg.kv_Lights_Direction[1].w);
  else out_colour = vec4(pg.kv_Lights_PosRange[2].xyz / 4.0, float(pg.kv_LightingEnabled));
}
)";

TEST_F(GpuStateBuiltins, UserShadersSeeTheScriptLightsWhenApplied) {
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::ShaderDesc d;
  d.name = "lights";
  d.vertexGlsl = kLightVertex;
  d.pixelGlsl = kLightPixel;
  zrpack::AddShaders(w, {d});
  GameData data;
  data.SetImage(w.Build());
  // The reader has to be installed before the load passes run, or the shader data would go by
  // unread and there would be no shader 0 to set.
  Shader_InstallReader(data);
  ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << data.LastError();
  // With blending on, the alpha of 0 expected in the first band would mix the background in; off,
  // the shader's output lands in the frame as it is.
  Num("gpu_set_blendenable", {Real(0)});
  Call("draw_light_define_ambient", {Real(16777215)});  // white without an alpha byte
  Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(-3), Real(0)});
  Call("draw_light_enable", {Real(1), Real(1)});
  Call("draw_light_define_point", {Real(2), Real(1), Real(2), Real(3), Real(4), Real(0)});  // not enabled
  Call("draw_set_lighting", {Real(1)});
  // The light uniforms are filled in at this point, so everything the shader should see must be
  // defined before it.
  GR_Shader_Set(0);
  // Changed after the apply: the shader keeps what it was given.
  Call("draw_light_define_ambient", {Real(0)});
  GR_Draw_SetColor(0xFFFFFF);
  GR_Draw_Rectangle(0, 0, 30, 4, false);
  // The rectangle is still waiting in the batch; it must be drawn before the reset, while the user
  // shader is set.
  GR_D3D_FlushBatch();
  GR_Shader_Reset();
  const std::vector<uint32_t> px = Pixels();
  ExpectNear(At(px, 5, 1), RGBA(255, 255, 255, 0), "ambient");
  ExpectNear(At(px, 15, 1), RGBA(0, 0, 255, 255), "direction of an enabled light");  // -(0, 0, -1)
  // The position (1, 2, 3) divided by 4 gives 0.25, 0.5 and 0.75, so 64, 128 and 191. The alpha of
  // 255 is the lighting switch being on.
  ExpectNear(At(px, 25, 1), RGBA(64, 128, 191, 255), "position of a light not enabled, range 0");
  GR_Shader_FreeAll();
}

// draw_texture_flush tells the remote debugger, unless the game data's header
// turns its messages off.
TEST_F(GpuStateBuiltins, FlushBuiltins) {
  Debug_ClearMessages();
  EXPECT_EQ(Num("draw_flush"), 0);
  EXPECT_EQ(Num("draw_texture_flush"), 0);
  // One message after two calls: draw_flush sends none, and the single one comes from
  // draw_texture_flush.
  ASSERT_EQ(Debug_MessageCount(), 1u);
  EXPECT_EQ(Debug_Messages()[0].type, static_cast<uint32_t>(kDebugMsgGraphics));
  EXPECT_EQ(Debug_Messages()[0].text, "Flushed all textures");
  g_BuiltinGameInfo.headerFlags = 1;
  EXPECT_EQ(Num("draw_texture_flush"), 0);
  // The flags are global, so they are cleared again before the last check; the count still being 1
  // shows the muted flush added nothing.
  g_BuiltinGameInfo.headerFlags = 0;
  EXPECT_EQ(Debug_MessageCount(), 1u);
  Debug_ClearMessages();
}

}  // namespace
