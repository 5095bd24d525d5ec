// Our own filters for layer effects: for each filter name the definition (the JSON
// of the "FEDS" chunk) and the shader the runner draws a layer through (the GLSL of
// the "SHDR" chunk, named after the filter with "_shader" appended).
//
//   _filter_tint       g_TintCol (float x 4): the colour multiplied by it
//   _filter_greyscale  g_Intensity (float): mixes towards the luminance
//   _filter_invert     g_Strength (float): mixes towards the inverted colour
//   _filter_overlay    g_OverlayTexture (sampler), g_OverlayAlpha (float): a
//                      sprite's frame laid over the target, tiled once across it
//
// A layer filtered on its own arrives with pre-multiplied colour
// (kv_pPreMultiplyAlpha 1); the shaders keep it that way.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/FedsWriter.h"
#include "tools/gamedata/ShaderWriter.h"

namespace zrpack {

// The names of the filters above.
const std::vector<std::string>& FxFilter_Names();
// False for a name that is not one of them.
bool FxFilter_Make(const std::string& name, FxDefinitionDesc* definition, ShaderDesc* shader);

// Manifest line:
//   fx-filter NAME      the definition and the shader of one of the filters above
bool FxFilterManifest_IsLine(const std::string& kind);
bool FxFilterManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<FxDefinitionDesc>* definitions,
                                std::vector<ShaderDesc>* shaders, std::string* error);

}  // namespace zrpack
