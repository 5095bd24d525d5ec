// A tiny game in the shape of the compiled scripts, linked into a test copy of the
// program (spd_sample_runner) and into the end-to-end tests, which write its
// data.win from the same link table.
//
// rFirst (oMarker, oCounter) -> after two steps room_goto(rMiddle) -> rMiddle
// (oHop) -> room_goto_next() -> rSecond (oFinisher): the first time
// game_restart(), the second time game_end(). Every object is a child of oBase,
// whose Room Start event they inherit; oMarker is persistent and goes along.
// Every event writes a line starting with "sample: " to the release console.
#pragma once

#include <string>

#include "DU_Vodire/Files/Script/Script_Link.h"

bool Script_GetLinkTable(ScriptLinkTable* table);
void Game_InstallRunnerSeams();

// Writes the sample's data.win (window 320x240, speed 60, rooms 0, 1 and 2), its code,
// script and global-script entries and its objects taken from the link table. `extraFunction`
// adds one more name to the function list (for refusal tests).
void Sample_WriteGameData(const std::string& path, const std::string& extraFunction = "");
