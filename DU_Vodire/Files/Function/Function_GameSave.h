// The game save members of the game family: game_load, game_save,
// game_save_buffer and game_load_buffer, added at their place in the family's
// fixed order (Function_Game_Register).
#pragma once

void Function_GameSave_Register();
// The whole game family in its fixed order: the world's first members, the game
// save's, the world's last (Object_World.h).
void Function_Game_Register();
