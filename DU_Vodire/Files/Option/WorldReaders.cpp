// Installs the world chunk readers on the game data.
#include "DU_Vodire/Files/Option/WorldReaders.h"

#include <string>

#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Language/Language.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"

// Clears the options, paths, time lines, tags and languages, then registers one callback per chunk
// tag that loads the chunk into its global store. Clearing happens here and not in the callbacks,
// so a store whose chunk is not read does not keep entries from an earlier game. The callbacks
// hold data by reference, so it must outlive them; a failed load is reported through data.Fail,
// whose result becomes the callback's own.
void WorldData_InstallReaders(GameData& data, bool liveWallpaper) {
  GameOptions_Reset();
  Path_FreeAll();
  TimeLine_Init();
  g_TagManager.Clear();
  g_LanguageManager = LanguageTable();
  data.SetChunkReader(GameData_Tag("OPTN"), [&data, liveWallpaper](const GameDataChunk& c) {
    std::string error;
    if (GameOptions_Load(c, liveWallpaper, &error)) return true;
    // GameOptions_Load can return false with the text still empty, so a message is supplied for
    // that case.
    return data.Fail("%s", error.empty() ? "Error on load\nChunk OPTN: unsupported version\n" : error.c_str());
  });
  data.SetChunkReader(GameData_Tag("PATH"), [&data](const GameDataChunk& c) {
    std::string error;
    if (Path_Load(c, &error)) return true;
    return data.Fail("%s", error.c_str());
  });
  data.SetChunkReader(GameData_Tag("TMLN"), [&data](const GameDataChunk& c) {
    std::string error;
    if (TimeLine_Load(c, &error)) return true;
    return data.Fail("%s", error.c_str());
  });
  data.SetChunkReader(GameData_Tag("LANG"), [&data](const GameDataChunk& c) {
    std::string error;
    if (Language_Load(c, &error)) return true;
    return data.Fail("%s", error.c_str());
  });
  data.SetChunkReader(GameData_Tag("TAGS"), [&data](const GameDataChunk& c) {
    std::string error;
    // A chunk of another version leaves the store empty, and the game runs without tags.
    if (g_TagManager.Load(c, &error) || error.empty()) return true;
    // Reached only with a message, since a failure without one has already returned true.
    return data.Fail("%s", error.c_str());
  });
}
