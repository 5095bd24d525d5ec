// A letterbox bar: its own sprite, drawn last in the GUI pass, over the HUD.
#include "game/link/Kvl.h"

KVL_EVENT(kvl_Object_objLetterboxing_Draw_75) { draw_self(); }

