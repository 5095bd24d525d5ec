// objMAP_Wall_X: the finals' X pieces, from the finals day on, drawn over what
// stands at about the same place in the view.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_X_Create_0) { event_inherited(); }

KVL_EVENT(kvl_Object_objMAP_Wall_X_Step_1) {
  event_inherited();
  var::depth -= 100;
}

KVL_EVENT(kvl_Object_objMAP_Wall_X_Other_4) {
  if (global::Time_Day < global::FinalsDay) instance_destroy();
}
