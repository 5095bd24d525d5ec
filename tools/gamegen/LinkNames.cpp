// The names the generator takes from the game's link table.
#include "tools/gamegen/LinkNames.h"

#include "game/link/GameLink.h"

namespace gamegen {

// Keeps the compiled names in table order, because LinkNames defines a name's place there as its
// code index.
LinkNames GameLinkNames() {
  LinkNames names;
  ScriptLinkTable table;
  Script_GetLinkTable(&table);
  for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) names.compiled.emplace_back(table.compiledScripts[i].name);
  // This list carries no count: it ends at a null pointer, and a null table gives no names.
  for (LinkSymbol* const* f = table.functions; f != nullptr && *f != nullptr; ++f) names.functions.emplace_back((*f)->name);
  size_t count = 0;
  const char* const* constructors = Game_Constructors(&count);
  for (size_t i = 0; i < count; ++i) names.constructors.insert(constructors[i]);
  // Reuses count, so the constructors' loop must be done before this call.
  const GameResourceRef* refs = Game_RequiredResources(&count);
  for (size_t i = 0; i < count; ++i) names.required.push_back(RequiredResource{refs[i].kind, refs[i].index, refs[i].name});
  return names;
}

}  // namespace gamegen
