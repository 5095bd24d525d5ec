// The texture-group built-ins on a device: what groups hold, prefetching and
// flushing a group's pages and a single page, and readiness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using test_common::Real;
using test_common::Str;


// Three pages in the file: "Default" holds pages 0 and 1 and sprite 4, "other" page 2.
class ResourceTextures : public rtest::RendererTest {
 protected:
  // The order matters: the chunk readers are registered before the image is set and loaded, since
  // loading is what hands them the chunks. The texture table and the groups are emptied first, so
  // the tests can count on exactly two groups, with "Default" at index 0 and "other" at index 1.
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    TextureGroup_FreeAll();
    JobManager::Start(2);
    TextureLoadManager_Start();
    zrpack::GameDataWriter w;
    std::vector<zrpack::TextureDesc> textures(3);
    for (size_t i = 0; i < textures.size(); ++i) {
      // Pages are 4x4 in one solid colour, with a first component of 0, 40 or 80, so no two pages
      // have the same data.
      zrpack::RgbaImage image{4, 4, std::vector<uint32_t>(16, rtest::RGBA(40 * static_cast<int>(i), 0, 0))};
      ASSERT_TRUE(zrpack::EncodePng(image, &textures[i].data));
      textures[i].width = textures[i].height = 4;
      // The index counts within the page's own group: page 1 is second in "Default" and gets 1,
      // while pages 0 and 2 each come first in their group and get 0.
      textures[i].indexInGroup = static_cast<uint32_t>(i == 1 ? 1 : 0);
    }
    zrpack::AddTextureChunks(w, textures, {}, {});
    // The order of this list sets the group numbers, and the tests reach "other" as
    // TextureGroup_Get(1).
    zrpack::AddTextureGroups(w, {{"Default", std::nullopt, std::nullopt, 0, {0, 1}, {4}, {}, {}},
                                 {"other", std::nullopt, std::nullopt, 0, {2}, {}, {}, {}}});
    GR_Texture_RegisterChunkReaders(data_, &chunks_);
    data_.SetImage(w.Build());
    ASSERT_TRUE(data_.PrePass() && data_.LoadGameData()) << data_.LastError();
    Function_Clear();
    Resource_InitFunctions();
    saved_ = g_pErrorShowOrThrow;
    // Script errors raised by a built-in become C++ exceptions from here on, so an unexpected one
    // ends the test.
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  // Undoes SetUp roughly backwards: the load manager stops before the job threads that were
  // started ahead of it, and the pending batch is flushed before the textures are freed.
  void TearDown() override {
    g_pErrorShowOrThrow = saved_;
    Function_Clear();
    TextureLoadManager_Stop();
    JobManager::Stop();
    GR_D3D_FlushBatch();
    GR_Texture_FreeAll();
    TextureGroup_FreeAll();
    RendererTest::TearDown();
  }
  // Finds the built-in by name in the global table and calls it without self or other instance.
  // The arguments are freed here, so a caller must not use them again; the result belongs to the
  // caller, and Num and Texts free it.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue r;
    RValue_SetUndefined(&r);
    // Points at the called built-in's table entry for the length of the call and is cleared
    // afterwards, so no entry stays current between calls.
    g_pCurrentFunction = g_BuiltinFunctions + id;
    g_BuiltinFunctions[id].function(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    g_pCurrentFunction = nullptr;
    for (RValue& a : args) RValue_Free(&a);
    return r;
  }
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = RValue_AsReal(&r);
    RValue_Free(&r);
    return d;
  }
  // Takes over the result and frees it. Numbers go through std::to_string, so sprite 4 reads
  // "4.000000". A result that is not an array gives an empty list, the same as an empty array
  // does.
  std::vector<std::string> Texts(RValue r) {
    std::vector<std::string> out;
    for (int32_t i = 0; RValue_Kind(r) == VALUE_ARRAY && i < r.pRefArray->length; ++i)
      out.push_back(RValue_Kind(r.pRefArray->items[i]) == VALUE_STRING ? RValue_StringText(&r.pRefArray->items[i])
                                                                       : std::to_string(r.pRefArray->items[i].val));
    RValue_Free(&r);
    return out;
  }
  GameData data_;
  // The readers registered in SetUp are given this object's address, so it has to outlive the
  // load.
  GameDataTextureChunks chunks_;
  TErrorShowOrThrow saved_ = nullptr;
};

TEST_F(ResourceTextures, GroupsListWhatTheyHold) {
  ASSERT_EQ(TextureGroup_Count(), 2);
  EXPECT_EQ(Texts(Call("texturegroup_get_names", {})), (std::vector<std::string>{"Default", "other"}));
  // The group is stored as "Default", so this also shows that the name lookup ignores case.
  EXPECT_EQ(Texts(Call("texturegroup_get_textures", {Str("DEFAULT")})).size(), 2u);
  EXPECT_EQ(Texts(Call("texturegroup_get_sprites", {Str("Default")})), (std::vector<std::string>{"4.000000"}));
  // An unknown name, and below it a number where a name belongs, must list nothing and raise no
  // error.
  EXPECT_TRUE(Texts(Call("texturegroup_get_sprites", {Str("missing")})).empty());
  EXPECT_TRUE(Texts(Call("texturegroup_get_fonts", {Real(3)})).empty());
}

TEST_F(ResourceTextures, FlushingAGroupReleasesItsOwnPagesOnly) {
  const TextureGroup* other = TextureGroup_Get(1);
  ASSERT_NE(other, nullptr);
  // The page number is read from the group, because the number a page gets in the texture table
  // need not be its index 2 in the file.
  const int32_t otherPage = other->pages.at(0);
  EXPECT_EQ(Num("texture_prefetch", {Str("Default")}), -1);
  // The same built-ins take a group by name or a single page by number. Both groups are made ready
  // first, so the flush of "Default" has something it could wrongly release.
  EXPECT_EQ(Num("texture_prefetch", {Real(otherPage)}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Str("Default")}), 1);
  EXPECT_EQ(Num("texture_is_ready", {Real(otherPage)}), 1);
  EXPECT_EQ(Num("texture_flush", {Str("Default")}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Str("Default")}), 0);
  // The check that matters: "other" has to survive the flush of "Default".
  EXPECT_EQ(Num("texture_is_ready", {Real(otherPage)}), 1);
  EXPECT_EQ(Num("texture_flush", {Real(otherPage)}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Real(otherPage)}), 0);
  // An unknown group counts as not ready and raises no error.
  EXPECT_EQ(Num("texture_is_ready", {Str("nothing")}), 0);
}

// A skeleton sprite's pages are its atlas pages: prefetch and flush reach them
// (and a skeleton still gives -1); one without skeleton data is refused.
TEST_F(ResourceTextures, SkeletonSpritesPrefetchAndFlushTheirAtlasPages) {
  // The skeleton's atlas uses the page of "other", so the effect of the sprite calls can be read
  // back through that page's number.
  const int32_t page = TextureGroup_Get(1)->pages.at(0);
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
  std::string error;
  const int32_t sprite = Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(rig), zrpack::SkeletonAtlas(rig), page, &error);
  ASSERT_GE(sprite, 0) << error;
  // Its frames are poses, not pages: the walk over them never starts.
  ASSERT_EQ(Sprite_Get(sprite)->frameCount, kSkeletonFrameCount);
  // Cleared so that the search for the refusal text sees only what prefetch and flush print.
  Console().clear();
  EXPECT_EQ(Num("sprite_prefetch", {Real(sprite)}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Real(page)}), 1);
  EXPECT_EQ(Num("sprite_flush", {Real(sprite)}), -1);
  EXPECT_EQ(Num("texture_is_ready", {Real(page)}), 0);
  EXPECT_EQ(Console().find("does not have skeleton"), std::string::npos) << Console();

  // A skeleton sprite that lost its data.
  CSprite* s = Sprite_Get(sprite);
  // The pointer is kept and put back right after the call, so the sprite has its skeleton data
  // again when Sprite_FreeAll releases it.
  CSkeletonSprite* kept = s->skeleton;
  s->skeleton = nullptr;
  // The return value is -1 with or without skeleton data, so only the console line tells the two
  // cases apart.
  EXPECT_EQ(Num("sprite_prefetch", {Real(sprite)}), -1);
  s->skeleton = kept;
  EXPECT_NE(Console().find("sprite_prefetch: spine sprite does not have skeleton (sprite id " + std::to_string(sprite) + ")"),
            std::string::npos) << Console();
  Sprite_FreeAll();
}

// The debug switch of texturegroup_set_mode shows the overlay's texture-group
// window, and turning it off closes that window only.
TEST_F(ResourceTextures, TheDebugViewOpensTheTextureGroupWindow) {
  // The flags are global state shared with other tests; they are set to 0 for known results and
  // restored at the end.
  const uint32_t before = g_DebugOverlay.windowFlags;
  g_DebugOverlay.windowFlags = 0;
  Num("texturegroup_set_mode", {Real(0), Real(1)});
  EXPECT_EQ(g_DebugOverlay.windowFlags, 0x40000080u);
  Num("texturegroup_set_mode", {Real(0), Real(0)});
  // Only bit 0x80 goes away: 0x40000080 becomes 0x40000000, so the other bit set by opening the
  // view stays.
  EXPECT_EQ(g_DebugOverlay.windowFlags, 0x40000000u);
  Console().clear();
  // The third argument is a sprite number; 999 does not exist, so the call has to name it on the
  // console and fall back.
  Num("texturegroup_set_mode", {Real(1), Real(0), Real(999)});
  EXPECT_NE(Console().find("texturegroup_mode: Specified sprite 999 does not exist, switching back to default"),
            std::string::npos);
  g_DebugOverlay.windowFlags = before;
}

}  // namespace
