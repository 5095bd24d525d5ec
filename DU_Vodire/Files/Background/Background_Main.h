// The background (tile set) table: one CBackground per index read from the game
// data's "BGND" chunk, with their names. Backgrounds stay unchanged until
// shutdown; nothing in the running game adds or removes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Background/Background_Class.h"

struct GameDataChunk;

// Reads the chunk into the table (replacing it). False with *error on a record
// that does not fit in the file.
bool Background_ReadChunk(const GameDataChunk& chunk, std::string* error);
// Installs Background_ReadChunk as the game data's "BGND" reader.
void Background_InstallReader();
// Textures and owned page entries for every background (after the texture pages).
void Tileset_InitTextures();

CBackground* Background_Find(int32_t index);
bool Background_Exists(int32_t index);
int32_t Background_Count();
const char* Background_GetName(int32_t index);  // "<undefined>" when none
int32_t Background_FindByName(const char* name);
void Background_ListIndices(std::vector<int32_t>* out);
// The page entry when the background has one, else its texture index.
intptr_t Background_GetTexture(const CBackground* background);

void Background_DeleteAll();
void Background_FreeAll();
