// The blur layer effects of the game run in the test's process on SDL's
// offscreen driver (blur_setup.h). A test makes an effect as the room draw does
// (fx_create's path), binds a surface as the layer's target and calls the
// struct's methods with the event the room draw would publish.
#pragma once

#include <gtest/gtest.h>

#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/test_values.h"
#include "tests/game/framework/blur/blur_setup.h"

namespace blurtest {

class BlurTest : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_EQ(LinkGameOnce(), "");
    rtest::ResetRenderStates();
    m_savedError = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    GR_Texture_ClearTable();
    g_CM.Clear();
    ASSERT_EQ(LoadBlurEffects(&m_data), "");
  }
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    GR_Shader_Reset();
    GR_Shader_FreeAll();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    g_CM.Clear();
    Script_Free();
    g_pErrorShowOrThrow = m_savedError;
    RendererTest::TearDown();
  }

  static EffectInstance* Make(const char* type, bool singleLayer = false) {
    EffectInstance* fx = MakeEffect(type, singleLayer);
    EXPECT_NE(fx, nullptr) << type;
    return fx;
  }
  static void Around(EffectInstance* fx, const char* method, int32_t number = 0) {
    blurtest::Around(fx, method, number);
  }
  static void Set(EffectInstance* fx, const char* member, double value) {
    RValue v;
    RValue_FromReal(&v, value);
    ZRObjectBase::AddValue(fx->host, member, &v, 7);
  }
  // A member of the struct, or of its statics (the prototype).
  static double Get(EffectInstance* fx, const char* member) {
    for (const ZRObjectBase* o = fx->host; o != nullptr; o = o->m_prototype)
      if (const RValue* v = o->FindMemberByName(member)) return RValue_AsReal(v);
    return -999;
  }
  // The numbers of an array member ({} when it is no array).
  static std::vector<double> Numbers(EffectInstance* fx, const char* member) {
    std::vector<double> out;
    const RValue* v = fx->host->FindMemberByName(member);
    if (v == nullptr || RValue_Kind(*v) != VALUE_ARRAY || v->pRefArray == nullptr) return out;
    for (int32_t i = 0; i < v->pRefArray->length; ++i) out.push_back(RValue_AsReal(&v->pRefArray->items[i]));
    return out;
  }

  TErrorShowOrThrow m_savedError = nullptr;
  std::unique_ptr<GameData> m_data;
};

}  // namespace blurtest
