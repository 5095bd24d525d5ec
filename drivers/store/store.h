// drivers/store: the store platform as the game sees it on this system.
//
// The game reports achievements to a store platform through its store library
// (module/spindrel_store.cpp, loaded through the extension mechanism). No store
// platform runs here, so the library answers every call as a store that is not
// there (0, "not done": the game ignores the answers) and records the call: one
// line appended to the file named by the environment variable SPD_STORE_LOG
// when it is set, so that tests and players can see which achievements the game
// would have reported (nothing on the console).
#pragma once

#include <string>

namespace store {

// The line recorded for a call of `function` with the text `argument` (null: a
// call without arguments). The text is cut to 200 bytes and its control
// characters, quotes and backslashes become '?', so one call is one line.
std::string CallLine(const char* function, const char* argument);

// Records the call; always answers 0.
double Record(const char* function, const char* argument);

}  // namespace store
