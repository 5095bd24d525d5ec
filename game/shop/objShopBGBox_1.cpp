// objShopBGBox_1: the translucent backdrop box behind the shop page.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objShopBGBox_1_Other_12) { SnapPlacement(-0.0001); }

KVL_EVENT(kvl_Object_objShopBGBox_1_Other_13) {
  if (global::MenuNum == kPageShop)
    EaseAlpha(0.3);
  else
    EaseAlpha(0);
}

KVL_EVENT(kvl_Object_objShopBGBox_1_Draw_0) { var::depth = 0; }
