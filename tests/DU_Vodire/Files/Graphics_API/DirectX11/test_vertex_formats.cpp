// Script-made vertex formats: layout, ids, limits, the custom add's checks.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "tests/common/test_values.h"

namespace {

class VertexFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    try {
      VertexFormat_End();  // a format left open by a failed case
    } catch (...) {
    }
    VertexFormat_FreeAll();
    g_pErrorShowOrThrow = saved_;
  }
  static std::string ErrorOf(void (*f)()) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow saved_ = nullptr;
};

TEST_F(VertexFormats, PositionColourLayoutAndFreshIds) {
  ASSERT_TRUE(VertexFormat_Begin());
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  const int64_t id = VertexFormat_End();
  ASSERT_GE(id, 0x1000000);
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(id));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stride, 12u);
  EXPECT_EQ(f->elements[0].offset, 0u);
  EXPECT_EQ(f->elements[1].offset, 8u);
  EXPECT_EQ(f->bits, 3u);
  EXPECT_EQ(f->usageMask, 6u);
  EXPECT_STREQ(f->inputElements[1].semanticName, "COLOR");
  EXPECT_EQ(f->inputElements[1].format, gpu::Format::R8G8B8A8Unorm);

  ASSERT_TRUE(VertexFormat_Begin());
  VertexFormat_Add("vertex_format_add_position", 2, 1);
  VertexFormat_Add("vertex_format_add_colour", 5, 2);
  const int64_t second = VertexFormat_End();
  EXPECT_EQ(second, id + 1);
  EXPECT_TRUE(VertexFormat_Equal(f, VertexFormat_Find(static_cast<uint32_t>(second))));
  VertexFormat_Delete(static_cast<uint32_t>(second));
  EXPECT_EQ(VertexFormat_Find(static_cast<uint32_t>(second)), nullptr);
  ASSERT_TRUE(VertexFormat_Begin());
  EXPECT_EQ(VertexFormat_End(), second + 1);  // no elements: stride 0, and ids are not reused
  EXPECT_EQ(VertexFormat_Stride(static_cast<uint32_t>(second + 1)), 0u);
  EXPECT_EQ(VertexFormat_Stride(24), 24u);
  EXPECT_EQ(VertexFormat_Find(24), nullptr);
}

TEST_F(VertexFormats, TexcoordSemanticIndicesCountUp) {
  ASSERT_TRUE(VertexFormat_Begin());
  VertexFormat_Add("vertex_format_add_textcoord", 2, 4);
  VertexFormat_AddCustom(4, 5);  // blend weight is stored as a texture coordinate
  const VertexFormat* f = VertexFormat_Find(static_cast<uint32_t>(VertexFormat_End()));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->elements[1].usage, 4u);
  EXPECT_EQ(f->inputElements[1].semanticIndex, 1u);
  EXPECT_EQ(f->stride, 24u);
}

TEST_F(VertexFormats, Errors) {
  EXPECT_EQ(ErrorOf([] { VertexFormat_End(); }), "vertex_format_end(): Can't end format, you haven't started one yet.");
  EXPECT_EQ(ErrorOf([] { VertexFormat_Add("vertex_format_add_normal", 3, 3); }),
            "vertex_format_add_normal(): haven't started a new format.");
  ASSERT_TRUE(VertexFormat_Begin());
  EXPECT_EQ(ErrorOf([] { VertexFormat_Begin(); }),
            "vertex_format_begin(): Can't start a new format, still creating another one.");
  EXPECT_EQ(ErrorOf([] { VertexFormat_AddCustom(7, 1); }), "vertex_format_add_custom(): illegal types");
  EXPECT_EQ(ErrorOf([] { VertexFormat_AddCustom(1, 0); }), "vertex_format_add_custom(): illegal usage");
  EXPECT_EQ(ErrorOf([] { VertexFormat_AddCustom(1, 15); }), "vertex_format_add_custom(): illegal usage");
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(VertexFormat_Add("vertex_format_add_position", 2, 1)) << i;
  EXPECT_EQ(ErrorOf([] { VertexFormat_Add("vertex_format_add_position", 2, 1); }),
            "vertex_format_add_position(): Too many elements");
}

}  // namespace
