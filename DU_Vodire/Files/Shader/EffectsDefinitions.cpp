// The definitions side of the effects manager (no drawing): the FEDS reader,
// JSON parsing and default definitions. The data-file fuzz target compiles it.
#include "DU_Vodire/Files/Shader/EffectsManager.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameDataView.h"

EffectsManager g_EffectsManager;

namespace {

// rfind with position 0 can match at the very start and nowhere else, so the rest of the string is
// not searched.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A value that is not a string counts as missing: the number 5 gives "" and sets present to false.
// present is what separates a missing key from an empty string. The result is a copy and outlives
// the JSON tree.
std::string Text(json_object* o, const char* key, bool* present = nullptr) {
  json_object* v = nullptr;
  const bool has = json_object_object_get_ex(o, key, &v) && v != nullptr && json_object_is_type(v, json_type_string);
  if (present != nullptr) *present = has;
  return has ? json_object_get_string(v) : std::string();
}

// A missing key or a JSON null gives 0. Other types go through json-c's own conversion, so the
// string "3" gives 3.
int32_t Int(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(o, key, &v) || v == nullptr) return 0;
  return json_object_get_int(v);
}

// A sampler value is a sprite name, and anything but a string leaves it at its default. The other
// types are held as a double, then narrowed: for an int 2.9 becomes 2 and -2.9 becomes -2, and for
// a bool 0.25 becomes 1.
FXValue ValueOf(json_object* v, uint32_t type) {
  FXValue out;
  if (v == nullptr) return out;
  if (type == kFXParamSampler) {
    if (json_object_is_type(v, json_type_string)) out.sprite = json_object_get_string(v);
    return out;
  }
  if (json_object_is_type(v, json_type_boolean)) {
    out.number = json_object_get_boolean(v) ? 1 : 0;
  } else {
    out.number = json_object_get_double(v);
  }
  if (type == kFXParamInt) out.number = static_cast<double>(static_cast<int32_t>(out.number));
  if (type == kFXParamBool) out.number = out.number != 0 ? 1 : 0;
  return out;
}

// An array key: n values zero-filled, the first min(n, length) from the array.
std::vector<FXValue> FromArray(json_object* array, int32_t n, uint32_t type) {
  // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge size.
  std::vector<FXValue> out(static_cast<size_t>(std::max(0, n)));
  const size_t length = json_object_array_length(array);
  // With n = 4, the array [1, 2] fills the first two values, and an array of six loses its last
  // two.
  for (size_t i = 0; i < out.size() && i < length; ++i) out[i] = ValueOf(json_object_array_get_idx(array, i), type);
  return out;
}

// json-c represents a JSON null as a null pointer, so a key set to null looks the same as a
// missing one.
json_object* Get(json_object* o, const char* key) {
  json_object* v = nullptr;
  return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// A parameter count above this is refused (a value array that large would only
// exhaust memory).
constexpr int32_t kMaxParameterValues = 1 << 16;

}  // namespace

// Returns false when no tree results, which includes a null pointer and the text "null". Valid
// JSON that is not an object returns true with a blank definition. The objects fetched below
// belong to root, so the single put on root releases them all.
bool EffectsManager::ParseDefinition(FXDefinition* d, const char* json) {
  *d = FXDefinition();
  json_object* root = json != nullptr ? json_tokener_parse(json) : nullptr;
  if (root == nullptr) {
    g_ReleaseConsole->Output("JSON parse error\n");
    return false;
  }
  if (!json_object_is_type(root, json_type_object)) {
    json_object_put(root);
    return true;
  }
  d->name = Text(root, "name");
  d->displayName = Text(root, "displayname");
  const std::string type = Text(root, "type");
  d->type = type == "filter" ? kFXFilter : type == "effect" ? kFXEffect : kFXNeither;
  // A filter named "blur" gets the target "blur_shader"; an effect uses its own name. An unknown
  // type is treated like a filter here.
  d->target = d->type == kFXEffect ? d->name : d->name + "_shader";
  json_object* params = Get(root, "parameters");
  if (params != nullptr && json_object_is_type(params, json_type_array)) {
    const size_t count = json_object_array_length(params);
    for (size_t i = 0; i < count; ++i) {
      json_object* p = json_object_array_get_idx(params, i);
      if (p == nullptr || !json_object_is_type(p, json_type_object)) {
        g_ReleaseConsole->Output("Malformed parameter in filter/effect %s\n", d->name.c_str());
        // A skipped entry leaves no gap, so an index into d->parameters can differ from the index
        // in the JSON array.
        continue;
      }
      FXParameter q;
      q.name = Text(p, "name", &q.hasName);
      q.displayName = Text(p, "displayname");
      json_object* period = Get(p, "convertValueToTimeModulated");
      q.timePeriod = period != nullptr ? static_cast<float>(json_object_get_double(period)) : 0.0f;
      const std::string t = Text(p, "type");
      q.type = t == "float" ? kFXParamFloat : t == "int" ? kFXParamInt : t == "bool" ? kFXParamBool
               : t == "sampler" ? kFXParamSampler : kFXParamNone;
      // Out-of-range counts are clamped: -1 becomes 0 and 70000 becomes 65536.
      q.elements = std::clamp(Int(p, "elements"), 0, kMaxParameterValues);
      q.arraySize = std::clamp(Int(p, "arraysize"), 0, kMaxParameterValues);
      // An array size of 0 counts as one, so 4 elements give 4 values, and with an array size of 3
      // they give 12. The product is taken in 64 bits because 65536 * 65536 does not fit in 32; it
      // is then capped as well.
      const int64_t n64 = int64_t{q.arraySize != 0 ? q.arraySize : 1} * q.elements;
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(n64, kMaxParameterValues));
      // A bare value is accepted just for one element without an array size. An array size of 1
      // still needs a JSON array.
      const bool single = q.elements == 1 && q.arraySize == 0;
      json_object* defaults = Get(p, "defaults");
      json_object* dflt = Get(p, "default");
      // An array under "defaults" wins over one under "default". For a bare value the order is
      // reversed. If nothing fits, q.defaults is left alone.
      if (defaults != nullptr && json_object_is_type(defaults, json_type_array)) {
        q.defaults = FromArray(defaults, n, q.type);
      } else if (dflt != nullptr && json_object_is_type(dflt, json_type_array)) {
        q.defaults = FromArray(dflt, n, q.type);
      } else if (single && (dflt != nullptr || defaults != nullptr)) {
        q.defaults = {ValueOf(dflt != nullptr ? dflt : defaults, q.type)};
      }
      if (q.type == kFXParamFloat || q.type == kFXParamInt) {
        for (auto [key, out] : {std::pair{"min", &q.min}, std::pair{"max", &q.max}}) {
          json_object* v = Get(p, key);
          if (v == nullptr) continue;
          if (json_object_is_type(v, json_type_array)) {
            *out = FromArray(v, n, q.type);
          } else if (single) {
            *out = {ValueOf(v, q.type)};
          }
        }
      }
      if (q.type == kFXParamSampler) {
        const std::string options = Text(p, "options");
        size_t start = 0;
        // The words are matched exactly, without trimming. "repeat|" moves start to 7, the length
        // of the text; substr accepts that position and gives an empty word, and the loop ends
        // there.
        while (start <= options.size()) {
          const size_t bar = options.find('|', start);
          const std::string word = options.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
          if (word == "repeat") q.repeat = true;
          if (word == "filter") q.filter = true;
          if (bar == std::string::npos) break;
          start = bar + 1;
        }
      }
      d->parameters.push_back(std::move(q));
    }
  }
  json_object_put(root);
  return true;
}

bool EffectsManager::LoadDefinitions(const GameDataChunk& chunk, std::string* error) {
  uint32_t count = 0;
  if (!chunk.PayloadU32(4, &count)) return (*error = "FEDS: the chunk is too short", false);
  // The read above succeeded, so the payload has at least 8 bytes and the subtraction cannot wrap.
  // A 20-byte payload holds at most 3 entries. Dividing the size avoids an overflow from
  // multiplying count.
  if (count > (chunk.size - 8) / 4) return (*error = "FEDS: the entry count runs past the chunk", false);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0, nameOffset = 0, jsonOffset = 0;
    const char* name = nullptr;
    const char* json = nullptr;
    // The entry list is addressed within the payload, but the offsets it holds are file offsets.
    // The sum is 64-bit so that an entry near the 32-bit limit does not wrap to the start.
    if (!chunk.PayloadU32(8 + 4 * i, &entry) || !chunk.file.U32(entry, &nameOffset) ||
        !chunk.file.U32(uint64_t{entry} + 4, &jsonOffset) || !chunk.file.Text(nameOffset, &name) ||
        !chunk.file.Text(jsonOffset, &json)) {
      *error = "FEDS: entry " + std::to_string(i) + " lies outside the file";
      return false;
    }
    auto definition = std::make_unique<FXDefinition>();
    // The result is not tested: an entry with bad JSON is still added as a blank definition, so
    // GetDefinition finds it and makes no default.
    ParseDefinition(definition.get(), json);
    AddDefinition(name, std::move(definition));
  }
  return true;
}

void EffectsManager::AddDefinition(const std::string& name, std::unique_ptr<FXDefinition> definition) {
  // A repeated name replaces the earlier definition. Holders of a shared pointer keep the old one
  // alive; a plain pointer from FindDefinition does not.
  m_definitions[name] = std::shared_ptr<FXDefinition>(std::move(definition));
}

const FXDefinition* EffectsManager::FindDefinition(const std::string& name) const {
  auto it = m_definitions.find(name);
  return it != m_definitions.end() ? it->second.get() : nullptr;
}

// An unknown name gets a default that is stored, so later calls return the same object.
// "effect_rain" becomes an effect with that target, and "blur" a filter with the target
// "blur_shader".
const FXDefinition* EffectsManager::GetDefinition(const std::string& name) {
  if (const FXDefinition* d = FindDefinition(name)) return d;
  auto d = std::make_shared<FXDefinition>();
  d->name = name;
  d->displayName = name;
  if (StartsWith(name, "effect_") || StartsWith(name, "_effect_")) {
    d->type = kFXEffect;
    d->target = name;
  } else {
    d->type = kFXFilter;
    d->target = name + "_shader";
  }
  // The pointer is taken before the move, which leaves d null.
  const FXDefinition* out = d.get();
  m_definitions[name] = std::move(d);
  return out;
}

std::shared_ptr<const FXDefinition> EffectsManager::ShareDefinition(const std::string& name) {
  // Makes sure the entry exists; without it, the lookup below would insert a null pointer for an
  // unknown name.
  GetDefinition(name);
  return m_definitions[name];
}

