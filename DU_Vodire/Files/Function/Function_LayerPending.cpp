// The tile-set queries of the tilemap group. tileset_get_texture, tileset_get_uvs
// and tileset_get_info describe pages and entries of the texture side and join
// the group with it.
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"

namespace {

void F_tileset_get_name(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  LayerFn_SetReal(result, -1);
  if (argc != 1) {
    ZRError("tileset_get_name() - wrong number of arguments");
    return;
  }
  RValue_Free(&result);
  RValue_SetStringCopy(&result, Background_GetName(ZRGetInt32(args, 0)));
}

}  // namespace

void LayerFn_RegisterTilesetQueries() { Function_Add("tileset_get_name", F_tileset_get_name, 1, false); }
