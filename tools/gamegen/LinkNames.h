// The names the generator takes from the game's link table (game/link).
#pragma once

#include "tools/gamegen/GameGen.h"

namespace gamegen {

// The compiled functions, the functions they call and the resources they use, as
// the program linked with the game sees them.
LinkNames GameLinkNames();

}  // namespace gamegen
