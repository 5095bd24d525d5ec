// The tile-set queries of the tilemap group (tileset_get_texture, tileset_get_uvs,
// tileset_get_name, tileset_get_info) belong to the resource family's tile-set
// built-ins; the layer family registers them at their place in its order.
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"

void LayerFn_RegisterTilesetQueries() { Resource_RegisterTilesetQueries(); }
