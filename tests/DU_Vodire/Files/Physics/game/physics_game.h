// A tiny physics game in the shape of the compiled scripts, linked into a test
// copy of the program (spd_physics_runner): a physics room with a ground and a
// column of crates whose Create events bind box fixtures, and a watcher whose
// Step event, after kPhysicsGameSteps steps, prints every crate's position,
// angle and sleep state and the number of collision events seen, then ends the
// game. Every line it prints starts with "physics: ".
#pragma once

#include <string>

#include "DU_Vodire/Files/Script/Script_Link.h"

constexpr int kPhysicsGameSteps = 150;
constexpr int kPhysicsGameCrates = 4;

bool Script_GetLinkTable(ScriptLinkTable* table);
void Game_InstallRunnerSeams();

// Writes the game's data.win (speed 60, one physics room) from the link table.
void PhysicsGame_WriteGameData(const std::string& path);
