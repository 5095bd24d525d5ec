/*
 * Holds the single shared frame drawing state, starting from the member defaults that
 * RoomDraw_Reset restores.
 */
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"

RoomDrawState g_RoomDraw;
