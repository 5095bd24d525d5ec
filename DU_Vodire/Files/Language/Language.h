// The language table of the game data ("LANG"), kept as read.
#pragma once

#include <string>

#include "DU_Vodire/Files/Language/Language_Data.h"

extern LanguageTable g_LanguageManager;
bool Language_Load(const GameDataChunk& chunk, std::string* error);
