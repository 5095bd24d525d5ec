// The game save members of the game family: game_load, game_save,
// game_save_buffer and game_load_buffer, added at their place in the family's
// fixed order (Function_Game_Register).
#pragma once

void Function_GameSave_Register();
