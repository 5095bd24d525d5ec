// objHUD_Funds: the money counter, red at nothing or less. The coin and
// experience flyers fly to its place.
#include "game/framework/MoneyText.h"
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objHUD_Funds_Other_12) { PanelPlacement(); }

KVL_EVENT(kvl_Object_objHUD_Funds_Other_13) {
  Value ax, ay;
  PanelAnchor(ax, ay);
  PanelText(fnt_Popup);
  const Value funds = round(global::Funds);
  DrawPanelText(ax, ay, MoneyText(funds), 2.3, 1.7, funds <= 0 ? kWarningRed : c_white, 1);
}
