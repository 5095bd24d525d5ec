// The shop's page over the hub on the software GL: the pause blur made the
// first frame the page shows and written again every frame after gives the same
// picture, byte for byte, as a blur made anew each frame.
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class ShopBlur : public ShopGame {
 protected:
  // The window's pixels after 60 frames of the shop's page, with the pause
  // blur's levels kept (still) or made every frame.
  std::vector<uint32_t> PageFrame(bool still) {
    game_.Stop();
    BootInWindow(1280, 720, true);
    Enter(100, 0);
    game_.MouseMove(64, 300);  // walking and turning: a trail, flakes, people on their way
    game_.Step(120);
    UserEvent(Find("objMAP_Shop"), 1);
    game_.MouseMove(573, 253);
    // The walker goes on stepping and laying its trail under the page; the
    // pictures compared are of a hub that stands still.
    for (const char* moving : {"objMapPlayer", "objBladeTrail"})
      game_.Call("instance_deactivate_object", {game_.Call("asset_get_index", {moving})});
    game_.Step(1);
    const Value fx = game_.Call("layer_get_fx", {"shd_PauseBlur"});
    ZRObjectBase* host = EffectsManager::GetHost(fx.v);
    EXPECT_NE(host, nullptr);
    if (host == nullptr) return {};
    RValue v;
    RValue_FromReal(&v, still ? 1 : 0);
    ZRObjectBase::AddValue(host, "g_still", &v, 7);
    game_.Step(60);
    EXPECT_GT(game_.Call("layer_get_visible", {"shd_PauseBlur"}).Real(), 0.5);
    int32_t w = game_.FrameWidth(), h = game_.FrameHeight();
    uint32_t format = 0;
    uint8_t* bytes = GR_D3D_ReadFrameTarget(0, 0, &w, &h, &format);
    EXPECT_NE(bytes, nullptr);
    if (bytes == nullptr) return {};
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::memcpy(px.data(), bytes, px.size() * 4);
    MemoryManager::Free(bytes);
    return px;
  }
};

TEST_F(ShopBlur, TheKeptBlurDrawsThePictureOfABlurMadeEveryFrame) {
  const std::vector<uint32_t> kept = PageFrame(true);
  const std::vector<uint32_t> made = PageFrame(false);
  ASSERT_FALSE(kept.empty());
  ASSERT_EQ(kept.size(), made.size());
  size_t differ = 0;
  for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != made[i] ? 1 : 0;
  EXPECT_EQ(differ, 0u) << "of " << kept.size() << " pixels";
}

}  // namespace
}  // namespace shop_test
