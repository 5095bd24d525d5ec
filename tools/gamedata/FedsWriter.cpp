// The "FEDS" chunk writer and its manifest line.
#include "tools/gamedata/FedsWriter.h"

#include <fstream>
#include <iterator>

namespace zrpack {

void BuildFedsChunk(ChunkBuffer& out, const std::vector<FxDefinitionDesc>& definitions) {
  out.U32(0);  // not read by the runner
  std::vector<uint32_t> slots = out.ReserveList(definitions.size());
  for (size_t i = 0; i < definitions.size(); ++i) {
    out.PatchRef(slots[i], out.Here());
    out.Text(definitions[i].name);
    out.Text(definitions[i].json);
  }
}

void AddFxDefinitions(GameDataWriter& writer, const std::vector<FxDefinitionDesc>& definitions) {
  BuildFedsChunk(writer.AddChunk(Tag("FEDS")), definitions);
}

bool FedsManifest_IsLine(const std::string& kind) { return kind == "fx-definition"; }

bool FedsManifest_ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                            std::vector<FxDefinitionDesc>* definitions, std::string* error) {
  if (tokens.size() != 3) {
    *error = "fx-definition takes a name and a file";
    return false;
  }
  FxDefinitionDesc d;
  d.name = tokens[1];
  const std::string& source = tokens[2];
  const std::string path = !folder.empty() && source[0] != '/' ? folder + "/" + source : source;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  d.json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  definitions->push_back(std::move(d));
  return true;
}

}  // namespace zrpack
