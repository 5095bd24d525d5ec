// objMAP_Wall_XDoor: an X piece that stands from the day before the finals on.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_XDoor_Create_0) { event_inherited(); }

KVL_EVENT(kvl_Object_objMAP_Wall_XDoor_Other_4) {
  if (global::Time_Day < global::FinalsDay - 1) instance_destroy();
}
