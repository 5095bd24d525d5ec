// Linking a game whose code is bytecode (a program without compiled scripts
// running a game data file with code records).
#pragma once

#include <string>

class GameData;

// True when the game data carries at least one code record.
bool Bytecode_GameHasCode(const GameData& data);
// Patches the variable ids into the bytecode, hands the code table and the
// strings to the code objects and the interpreter, and checks every code
// record. False with an "Error on load" text when a record is damaged or a
// name does not resolve. Nothing is done for game data without code.
bool Bytecode_LinkGame(GameData& data, std::string* error);
// Forgets the linked game (code table and strings).
void Bytecode_UnlinkGame();
