// objMAP_Wall_Scaffold: scaffolding that stands only on the two days before the finals.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_Scaffold_Create_0) {
  event_inherited();
  const Value day = global::Time_Day, finalsDay = global::FinalsDay;
  if (!(finalsDay - 2 <= day && day < finalsDay)) instance_destroy();
}
