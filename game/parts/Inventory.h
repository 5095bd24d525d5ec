// What other game code may use of the inventory besides its global scripts.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::parts {

// A record drawn at random from the catalogue's records that carry every listed
// tag, as GetRandomItemWithAllAttributes draws it, or undefined when none does.
// GetRandomItemWithAllAttributes itself raises an exception that nothing can
// catch in compiled code and so ends the game; the game's own callers (the
// opponent's part draw, the first set-up, top creation) use this form and pick
// a fallback when it gives undefined.
Value RandomItemWithAllAttributesOrNone(const Value& tags);

// The text CallMethod(method) gives for a part record's displayName method. The
// catalogue's name methods look their two keys up (scrGetPartLoc) and do
// nothing else, so what one gives holds while the localisation state does: the
// last few texts are kept by the method's function and that state and given
// again. Any other value, or a state that cannot key a text, is called.
Value PartDisplayName(const Value& method);

}  // namespace kvl::parts
