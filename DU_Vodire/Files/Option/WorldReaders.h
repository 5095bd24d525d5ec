// The readers of the world chunks (game options, paths, time lines, languages,
// asset tags), installed on the game data before its chunks are walked. Each
// empties its table first, so a restart reads the data afresh.
#pragma once

class GameData;

void WorldData_InstallReaders(GameData& data, bool liveWallpaper);
