// The shader built-ins that take textures: texture_set_stage and the texel sizes.
// A texture argument is a page number, -1, or a page entry (a pointer value).
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// The page a texture argument names once it could be requested, else null; *none
// is set for a page number that gives no page now (-1, a number that names
// nothing, a page whose load was only asked for), which leaves a stage unbound.
// An entry whose page cannot be had changes nothing.
TexturePage* RequestedPage(RValue* argv, int i, bool* none) {
  *none = false;
  const bool entry = RValue_Kind(argv[i]) == VALUE_PTR;
  const int32_t page = entry ? GR_Texture_PageOfValue(ZRGetPtrOrInt(argv, i)) : ZRGetInt32(argv, i);
  if (page < 0 || GR_Texture_Lookup(page) == nullptr || !GR_Texture_RequestLoad(page, false, false, false, true)) {
    *none = !entry;
    return nullptr;
  }
  return GR_Texture_Get(page, false, false, false, true);
}

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_D3D_FlushBatch();
  const uint32_t stage = static_cast<uint32_t>(ZRGetInt32(argv, 0));
  bool none = false;
  TexturePage* p = RequestedPage(argv, 1, &none);
  if (none) {
    GR_D3D_SetTexture(stage, nullptr);
    return;
  }
  if (p != nullptr) GR_D3D_SetTexture(stage, p->texture);
}

template <bool Width>
void TexelSize(RValue& result, RValue* argv) {
  bool none = false;
  const TexturePage* p = RequestedPage(argv, 0, &none);
  RValue_Free(&result);
  RValue_FromReal(&result, p == nullptr ? 1.0 : (Width ? p->inverseWidth : p->inverseHeight));
}
void F_TexelWidth(RValue& r, CInstance*, CInstance*, int, RValue* argv) { TexelSize<true>(r, argv); }
void F_TexelHeight(RValue& r, CInstance*, CInstance*, int, RValue* argv) { TexelSize<false>(r, argv); }

}  // namespace

void Shader_RegisterTextureFunctions() {
  Function_Add("texture_set_stage", F_TextureSetStage, 2, true);
  Function_Add("texture_get_texel_width", F_TexelWidth, 1, true);
  Function_Add("texture_get_texel_height", F_TexelHeight, 1, true);
}
