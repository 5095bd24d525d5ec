// The game data writer's "FEDS" chunk: filter and effect definitions, each a name
// and its JSON text, and the manifest line that adds one for zrpack.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct FxDefinitionDesc {
  std::string name;
  std::string json;
};

void BuildFedsChunk(ChunkBuffer& out, const std::vector<FxDefinitionDesc>& definitions);
void AddFxDefinitions(GameDataWriter& writer, const std::vector<FxDefinitionDesc>& definitions);

// Manifest line:
//   fx-definition NAME FILE   the JSON text is read from FILE (relative to the manifest)
bool FedsManifest_IsLine(const std::string& kind);
bool FedsManifest_ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                            std::vector<FxDefinitionDesc>* definitions, std::string* error);

}  // namespace zrpack
