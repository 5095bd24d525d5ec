// objPlayerPic_1: the player's portrait on the customisation page.
#include "game/shop/Portraits.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objPlayerPic_1_Other_12) { var::paralaxDiv = 0.5; }

KVL_EVENT(kvl_Object_objPlayerPic_1_Other_13) { PortraitFade(kPageCustomise); }

KVL_EVENT(kvl_Object_objPlayerPic_1_Collision_104) { HandToBar(other, 0.75); }
