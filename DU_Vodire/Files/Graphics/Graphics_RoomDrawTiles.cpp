// Text elements. (Tilemaps and single tiles are drawn by the layers library's
// tile drawing, Function_LayerTile.h, which the layer walk calls.)
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

void Layer_DrawText(const RoomCullRect& cull, CLayer* layer, CLayerTextElement* t) {
  (void)cull;
  (void)layer;
  if (t == nullptr || t->m_text == nullptr) return;
  float m[16], step[16], tmp[16];
  Matrix_Identity(m);
  bool any = false;
  auto apply = [&](const float* s) {
    Matrix_Multiply(tmp, m, s);
    std::copy(tmp, tmp + 16, m);
    any = true;
  };
  if (t->m_xorigin != 0 || t->m_yorigin != 0) {
    Matrix_Identity(step);
    step[12] = -t->m_xorigin;
    step[13] = -t->m_yorigin;
    apply(step);
  }
  if (t->m_xscale != 1 || t->m_yscale != 1) {
    Matrix_Identity(step);
    step[0] = t->m_xscale;
    step[5] = t->m_yscale;
    apply(step);
  }
  if (t->m_angle != 0) {
    Matrix_BuildRotationZ(step, t->m_angle);
    apply(step);
  }
  if (t->m_x != 0 || t->m_y != 0) {
    Matrix_Identity(step);
    step[12] = t->m_x;
    step[13] = t->m_y;
    apply(step);
  }
  float world[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  if (any) {
    Matrix_Multiply(tmp, m, world);
    GR_D3D_SetMatrix(kMatrixWorld, tmp);
  }
  // The element's text laid out in its frame (clipped to it when wrapped text
  // does not fit); the layer's offset does not apply.
  GR_Text_DrawFramed(t->m_text, t->m_fontIndex, t->m_blend, t->m_alpha, t->m_frameWidth, t->m_frameHeight,
                     static_cast<int32_t>(t->m_alignH) | static_cast<int32_t>(t->m_alignV) << 8, t->m_wrap,
                     t->m_charSpacing, t->m_lineSpacing, 0.0f, nullptr, false);
  if (any) GR_D3D_SetMatrix(kMatrixWorld, world);
}
