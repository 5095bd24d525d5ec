// The store library: the store functions the game's extension records name,
// loaded by the runner from the game's folder. Texts come in as pointers to
// UTF-8, answers go out as doubles.
#include "drivers/store/store.h"

#define SPD_EXPORT extern "C" __attribute__((visibility("default")))

SPD_EXPORT double steam_set_achievement(const char* key) {
  return store::Record("steam_set_achievement", key != nullptr ? key : "");
}

SPD_EXPORT double steam_update() { return store::Record("steam_update", nullptr); }

SPD_EXPORT double steam_shutdown() { return store::Record("steam_shutdown", nullptr); }
