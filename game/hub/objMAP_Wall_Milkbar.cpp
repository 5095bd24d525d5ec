// objMAP_Wall_Milkbar: the milk bar's front, shaded like every plain wall.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_Milkbar_Create_0) { event_inherited(); }
