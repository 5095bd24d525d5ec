// The nine-slice settings struct as scripts see it: its six properties with their
// checks, and the struct shared between sprites and scripts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "tests/DU_Vodire/Files/Function/test_corelib_util.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"

namespace {

using corelibtest::A;
using corelibtest::N;
using corelibtest::PropertyGet;
using corelibtest::PropertySet;
using corelibtest::Val;

class NineSliceStruct : public ::testing::Test {
 protected:
  void SetUp() override {
    savedError_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    Sprite_FreeAll();
    g_pErrorShowOrThrow = savedError_;
  }
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow savedError_ = nullptr;
};

TEST_F(NineSliceStruct, PropertiesAndTheirChecks) {
  CNineSliceData* n = NineSlice_Create();
  EXPECT_STREQ(n->m_className, "NineSlice");
  EXPECT_EQ(n->m_objectKind, OBJECT_KIND_NINESLICE);
  RValue v;
  RValue_FromObject(&v, n);
  EXPECT_EQ(NineSlice_Of(&v), n);
  Val plain = N(3);
  EXPECT_EQ(NineSlice_Of(&plain.v), nullptr);

  // Slices: int32 conversions; every write but enabled marks the geometry stale.
  n->changed = false;
  PropertySet(n, "left", N(10.7));
  EXPECT_EQ(n->left, 10);
  EXPECT_TRUE(n->changed);
  EXPECT_EQ(PropertyGet(n, "left").Real(), 10);
  n->changed = false;
  PropertySet(n, "enabled", N(1));
  EXPECT_TRUE(n->enabled);
  EXPECT_FALSE(n->changed);
  EXPECT_EQ(PropertyGet(n, "enabled").Real(), 1);
  PropertySet(n, "bottom", N(-4));
  EXPECT_EQ(n->bottom, -4);
  EXPECT_EQ(ErrorOf([&] { PropertyGet(n, "top", 0); }), "trying to index a property which is not an array");
  EXPECT_EQ(ErrorOf([&] { PropertySet(n, "right", N(1), 2); }), "trying to index a property which is not an array");

  // Tile modes as a whole array: the first five, modes above 4 become stretch with a warning.
  {
    test_common::RecordingConsole console;
    PropertySet(n, "tilemode", A({N(0), N(1), N(9), N(3), N(4), N(7)}));
    EXPECT_EQ(console.Text(), "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
  }
  EXPECT_EQ(corelibtest::Numbers(PropertyGet(n, "tilemode")), (std::vector<double>{0, 1, 0, 3, 4}));
  EXPECT_EQ(ErrorOf([&] { PropertySet(n, "tilemode", A({N(0), N(1), N(2), N(3)})); }),
            "Array passed to tilemode property is too small - should have 5 elements");
  PropertySet(n, "tilemode", N(2));  // not an array: ignored
  EXPECT_EQ(n->tileModes[2], 0);
  // By index: stored without a range check.
  n->changed = false;
  PropertySet(n, "tilemode", N(7), 4);
  EXPECT_EQ(n->tileModes[4], 7);
  EXPECT_TRUE(n->changed);
  EXPECT_EQ(PropertyGet(n, "tilemode", 1).Real(), 1);
  EXPECT_EQ(ErrorOf([&] { PropertyGet(n, "tilemode", 5); }), "trying to access index 5 from an array with 5 elements");
  EXPECT_EQ(ErrorOf([&] { PropertySet(n, "tilemode", N(1), -1); }), "trying to access index -1 from an array with 5 elements");
  n->Reclaim(false);
}

TEST_F(NineSliceStruct, SharedBetweenSpritesAndScripts) {
  auto* s1 = new CSprite();
  auto* s2 = new CSprite();
  const int32_t a = Sprite_Add(s1, "spr_a"), b = Sprite_Add(s2, "spr_b");
  // The game data's settings stay the sprite's own until scripts ask for them.
  auto* own = new CNineSliceData();
  own->left = 5;
  s1->SetNineSlice(own);
  EXPECT_FALSE(own->published);
  CNineSliceData* got = Sprite_GetNineSlice(a);
  EXPECT_EQ(got, own);
  EXPECT_TRUE(got->published);
  EXPECT_STREQ(got->m_className, "NineSlice");
  EXPECT_EQ(Sprite_GetNineSlice(a), got);  // the same struct each time
  // A sprite without settings gets fresh ones.
  CNineSliceData* fresh = Sprite_GetNineSlice(b);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->left, 0);
  EXPECT_EQ(s2->nineSlice, fresh);
  // One struct on two sprites: it lives while either holds it.
  ASSERT_TRUE(Sprite_SetNineSlice(b, got));
  EXPECT_EQ(got->spriteRefs, 2);
  ASSERT_TRUE(Sprite_SetNineSlice(a, nullptr));
  EXPECT_EQ(got->spriteRefs, 1);
  EXPECT_EQ(s2->nineSlice->left, 5);
  EXPECT_EQ(Sprite_GetNineSlice(99), nullptr);
  EXPECT_FALSE(Sprite_SetNineSlice(99, got));
  // Copies are the sprite's own and start stale.
  CNineSliceData* copy = NineSlice_Copy(*got);
  EXPECT_FALSE(copy->published);
  EXPECT_EQ(copy->left, 5);
  EXPECT_TRUE(copy->changed);
  s1->SetNineSlice(copy);
  EXPECT_TRUE(Sprite_Delete(a));
  EXPECT_TRUE(Sprite_Delete(b));
}

}  // namespace
