// Groups of the layer family whose elements are not scriptable yet: their
// registration places stay in the family's order, empty.
#include "DU_Vodire/Files/Function/Function_Layer.h"

void LayerFn_RegisterBackgrounds() {}
void LayerFn_RegisterTexts() {}
void LayerFn_RegisterTilesetQueries() {}
