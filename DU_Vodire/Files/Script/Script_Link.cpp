/*
 * Links the compiled functions to the runner by filling in the ids their link symbols hold, and
 * reads meaning out of compiled function names. ScriptLink_Load gets the table from the provider,
 * checks it and publishes it. ScriptLink_BindVariablesBeforeChunks, ScriptLink_BindAfterChunks and
 * ScriptLink_BindInstanceCreationCode then work on that shared table, in this order, as the game
 * data is read. FUNC_Load does the matching job for bytecode by writing function ids into the data
 * image. Failures return false with a message for the caller.
 */
#include "DU_Vodire/Files/Script/Script_Link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

ScriptLinkProvider g_Provider = nullptr;
std::unique_ptr<ScriptLinkTable> g_Table;

// The format must hold exactly one %s. Output beyond 1023 characters is cut off, and a null name
// prints as "(null)".
std::string Format(const char* format, const char* name) {
  char text[1024];
  std::snprintf(text, sizeof text, format, name != nullptr ? name : "(null)");
  return text;
}

// Returns false in every case so that callers can report and leave in one statement; a null error
// pointer just drops the text.
bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

uint32_t CountList(LinkSymbol* const* list) {
  uint32_t n = 0;
  if (list != nullptr)
    while (list[n] != nullptr) ++n;
  return n;
}

}  // namespace

void ScriptLink_SetProvider(ScriptLinkProvider provider) { g_Provider = provider; }
ScriptLinkProvider ScriptLink_GetProvider() { return g_Provider; }
const ScriptLinkTable* ScriptLink_Table() { return g_Table.get(); }

// The published pointer and count go together with the table, so code objects do not keep using a
// table that has been dropped.
void ScriptLink_Free() {
  g_Table.reset();
  g_CompiledScripts = nullptr;
  g_CompiledScriptCount = 0;
}

bool ScriptLink_Load(std::string* error) {
  // Starts from nothing, so a load that fails at any check below leaves ScriptLink_Table() null.
  ScriptLink_Free();
  if (g_Provider == nullptr) return Fail(error, "Error on load\nThis program has no compiled scripts linked into it\n");
  auto table = std::make_unique<ScriptLinkTable>();
  // The provider's return value is not consulted; the checks below judge what it wrote into the
  // table.
  g_Provider(table.get());
  const ScriptLinkTable& t = *table;
  if (t.compiledFunctionCount > 0 && t.compiledScripts == nullptr)
    return Fail(error, "Error on load\nThe compiled-script table is missing\n");
  // ScriptLink_BindVariablesBeforeChunks indexes the list up to this count without looking for the
  // terminator. A count of 3 over a list of two names and a null is therefore refused here.
  if (t.ownVariableCount > CountList(t.variables))
    return Fail(error, "Error on load\nThe link table lists fewer variables than its own variable count\n");
  for (LinkSymbol* const* v = t.variables; v != nullptr && *v != nullptr; ++v)
    if ((*v)->name == nullptr) return Fail(error, "Error on load\nA variable of the link table has no name\n");
  for (LinkSymbol* const* f = t.functions; f != nullptr && *f != nullptr; ++f)
    if ((*f)->name == nullptr) return Fail(error, "Error on load\nA function of the link table has no name\n");
  // Later steps use the name, symbol and function of an entry without testing them again, so each
  // entry must have all three.
  for (uint32_t i = 0; i < t.compiledFunctionCount; ++i) {
    const CompiledScriptEntry& e = t.compiledScripts[i];
    char where[32];
    std::snprintf(where, sizeof where, "%u", i);
    if (e.name == nullptr) return Fail(error, Format("Error on load\nCompiled function %s has no name\n", where));
    if (e.symbol == nullptr)
      return Fail(error, Format("Error on load\nCompiled function %s has no link symbol\n", e.name));
    if (e.function == nullptr)
      return Fail(error, Format("Error on load\nCompiled function %s has no code\n", e.name));
  }
  // Published only after every check has passed. The move keeps the table at the same address, and
  // g_CompiledScripts is set from it.
  g_Table = std::move(table);
  g_CompiledScripts = g_Table->compiledScripts;
  g_CompiledScriptCount = static_cast<int32_t>(g_Table->compiledFunctionCount);
  g_GameCodeCount = g_CompiledScriptCount;
  return true;
}

void ScriptLink_BindVariablesBeforeChunks() {
  if (!g_Table) return;
  const ScriptLinkTable& t = *g_Table;
  if (t.ownVariableCount >= 1 && g_GlobalStruct == nullptr) {
    g_VariableGlobalCount = static_cast<int32_t>(t.ownVariableCount);
  }
  // The name tables are sized first, because the loop below asks for a slot for each own name.
  Variable_InitNameTables(static_cast<int32_t>(t.ownVariableCount), static_cast<int32_t>(t.variableTableSize));
  for (uint32_t i = 0; i < t.ownVariableCount; ++i) {
    LinkSymbol* s = t.variables[i];
    s->id = Variable_GlobalSlotByName(s->name);
  }
}

bool ScriptLink_BindAfterChunks(std::string* error) {
  if (!g_Table) return Fail(error, "Error on load\nThe compiled scripts have not been linked\n");
  const ScriptLinkTable& t = *g_Table;
  Variable_ResetLegacyNames(static_cast<int32_t>(t.variableTableSize));
  for (LinkSymbol* const* v = t.variables; v != nullptr && *v != nullptr; ++v) {
    LinkSymbol* s = *v;
    // Own names received a slot id in ScriptLink_BindVariablesBeforeChunks; the id's range is what
    // tells them from the built-in names in the same list.
    if (s->id >= VARIABLE_SLOT_BASE) {
      // The game's own names took their slots before the chunks.
      Variable_BindLinkedName(s->name, s->id);
    } else {
      // The built-in variable names the code uses (a name that is no built-in
      // gets a place in the legacy name table).
      s->id = Variable_FindOrAddId(s->name);
    }
  }
  for (LinkSymbol* const* f = t.functions; f != nullptr && *f != nullptr; ++f) {
    LinkSymbol* s = *f;
    int32_t id = -1;
    // A name that resolves to nothing refuses the load: the compiled code would
    // call through the unbound id.
    if (!Function_Find(s->name, &id) || id < 0)
      return Fail(error, Format("Error on load\nUnable to find function %s\n", s->name));
    s->id = id;
  }
  for (uint32_t i = 0; i < t.compiledFunctionCount; ++i) {
    const CompiledScriptEntry& e = t.compiledScripts[i];
    int32_t id = -1;
    // Not finding a compiled entry is no error, unlike a name in the function list above. An entry
    // without a positive id takes its own position instead: entry 4 gets FUNCTION_SCRIPT_BASE + 4.
    if (Function_Find(e.name, &id) && id > 0) {
      e.symbol->id = id;
    } else {
      e.symbol->id = FUNCTION_SCRIPT_BASE + static_cast<int32_t>(i);
    }
  }
  g_VerboseConsole->Output("Linked %u compiled functions, %u variables, %u functions\n", t.compiledFunctionCount,
                           CountList(t.variables), CountList(t.functions));
  // Called last, when the symbol ids have been written, so the callback can rely on them.
  if (t.bound != nullptr) t.bound();
  return true;
}

bool FUNC_Load(GameData& data, std::string* error) {
  const GameDataFunctions& functions = data.Functions();
  // Data without a function list has nothing to patch and counts as success.
  if (!functions.present) return true;
  uint8_t* image = data.MutableImage();
  std::vector<uint32_t> occurrences;
  for (const GameDataFunction& f : functions.functions) {
    int32_t id = -1;
    if (!Function_Find(f.name, &id) || id < 0)
      return Fail(error, Format("Error on load\nUnable to find function %s\n", f.name));
    occurrences.clear();
    if (!data.FunctionOccurrences(f, &occurrences))
      return Fail(error, Format("Error on load\nThe occurrences of function %s leave the file\n", f.name));
    for (uint32_t at : occurrences) {
      uint32_t patch = at;
      uint32_t value = static_cast<uint32_t>(id);
      // The two formats place the id differently. For an occurrence at 100 the new format
      // overwrites bytes 100 to 103, the other one bytes 104 to 107.
      if (functions.newFormat) {
        uint16_t word = 0;
        if (at >= 4) std::memcpy(&word, image + at - 4, 2);
        // The word four bytes before the occurrence decides whether the id is offset: id 7 is then
        // written as 0x5000007, otherwise as plain 7.
        if (word == 0xFFF5) value += 0x5000000u;
      } else {
        patch = at + 4;
      }
      // All four bytes must fit: in an image of 1000 bytes, a patch at 996 is accepted and one at
      // 997 is refused. The sum is made in 64 bits so that it cannot wrap.
      if (uint64_t{patch} + 4 > data.ImageSize())
        return Fail(error, Format("Error on load\nAn occurrence of function %s lies outside the file\n", f.name));
      std::memcpy(image + patch, &value, 4);
    }
  }
  return true;
}

namespace {

struct EventName {
  const char* name;
  int32_t type;
};
const EventName kEventNames[] = {
    {"Create", 0},   {"Destroy", 1},  {"Alarm", 2},     {"Step", 3},        {"Collision", 4},
    {"Keyboard", 5}, {"Mouse", 6},    {"Other", 7},     {"Draw", 8},        {"KeyPress", 9},
    {"KeyRelease", 10}, {"Trigger", 11}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14},
};

}  // namespace

// The match is exact and case-sensitive. ScriptLink_ParseObjectEvent relies on the negative result
// to reject names whose event part is unknown.
int32_t ScriptLink_EventTypeByName(const std::string& name) {
  for (const EventName& e : kEventNames)
    if (name == e.name) return e.type;
  return -1;
}

// Splits from the right, because an object's name may itself contain underscores.
// "kvl_Object_obj_door_Step_2" loses its prefix, then the last underscore gives number 2, the one
// before it gives "Step" (type 3), and "obj_door" remains.
bool ScriptLink_ParseObjectEvent(const char* name, std::string* object, int32_t* eventType, int32_t* eventNumber) {
  static const char kPrefix[] = "kvl_Object_";
  if (name == nullptr || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const std::string rest(name + sizeof kPrefix - 1);
  const size_t numberSep = rest.rfind('_');
  if (numberSep == std::string::npos || numberSep + 1 >= rest.size()) return false;
  const std::string number = rest.substr(numberSep + 1);
  for (char c : number)
    if (c < '0' || c > '9') return false;
  // When numberSep is 0 the subtraction wraps to the largest value and the search covers the whole
  // text; the next line rejects that case whatever was found.
  const size_t eventSep = rest.rfind('_', numberSep - 1);
  if (numberSep == 0 || eventSep == std::string::npos || eventSep == 0) return false;
  const int32_t type = ScriptLink_EventTypeByName(rest.substr(eventSep + 1, numberSep - eventSep - 1));
  // The outputs are written only past this point, so a rejected name leaves the caller's variables
  // untouched.
  if (type < 0) return false;
  *object = rest.substr(0, eventSep);
  *eventType = type;
  *eventNumber = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
  return true;
}

// Strips both ends: "kvl_RoomCC_rm_hall_Create" gives "rm_hall". At least one character must
// remain, so "kvl_RoomCC__Create" is refused.
bool ScriptLink_ParseRoomCreation(const char* name, std::string* room) {
  static const char kPrefix[] = "kvl_RoomCC_";
  static const char kSuffix[] = "_Create";
  if (name == nullptr || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const std::string rest(name + sizeof kPrefix - 1);
  const size_t suffix = sizeof kSuffix - 1;
  if (rest.size() <= suffix || rest.compare(rest.size() - suffix, suffix, kSuffix) != 0) return false;
  *room = rest.substr(0, rest.size() - suffix);
  return true;
}

namespace {

// "<room>_<n>", the middle of a placed instance's creation code name, split.
bool SplitInstanceCreation(const std::string& whole, std::string* room, int32_t* number) {
  const size_t sep = whole.rfind('_');
  // At most nine digits are accepted, so the largest number, 999999999, fits int32_t. "rm_hall_12"
  // splits into "rm_hall" and 12; an empty room or number is refused.
  if (sep == std::string::npos || sep == 0 || sep + 1 >= whole.size() || whole.size() - sep - 1 > 9) return false;
  for (size_t i = sep + 1; i < whole.size(); ++i)
    if (whole[i] < '0' || whole[i] > '9') return false;
  *room = whole.substr(0, sep);
  *number = static_cast<int32_t>(std::strtol(whole.c_str() + sep + 1, nullptr, 10));
  return true;
}

}  // namespace

// Judges by the spelling alone. Use ScriptLink_IsInstanceCreation when the room list is at hand,
// since only that can settle an ambiguous name.
bool ScriptLink_ParseInstanceCreation(const char* name, std::string* room, int32_t* number) {
  std::string whole;
  return ScriptLink_ParseRoomCreation(name, &whole) && SplitInstanceCreation(whole, room, number);
}

bool ScriptLink_IsInstanceCreation(const char* name, const std::vector<ScriptLinkRoom>& rooms, std::string* room,
                                   int32_t* number) {
  std::string whole;
  if (!ScriptLink_ParseRoomCreation(name, &whole)) return false;
  // With a room named "rm_hall_12" in the list, "kvl_RoomCC_rm_hall_12_Create" belongs to that
  // room; without one it is instance 12 of "rm_hall".
  for (const ScriptLinkRoom& r : rooms)
    if (r.name == whole) return false;  // the creation code of the room "<room>_<n>"
  return SplitInstanceCreation(whole, room, number);
}

bool ScriptLink_BindInstanceCreationCode(const std::vector<ScriptLinkRoom>& rooms, std::string* error) {
  if (!g_Table) return true;
  const ScriptLinkTable& t = *g_Table;
  for (uint32_t i = 0; i < t.compiledFunctionCount; ++i) {
    const char* name = t.compiledScripts[i].name;
    std::string room;
    int32_t number = 0;
    if (!ScriptLink_IsInstanceCreation(name, rooms, &room, &number)) continue;
    bool placed = false;
    for (const ScriptLinkRoom& r : rooms) {
      if (r.name != room) continue;
      // The function's position in the compiled table is its code index. It starts at 0, so an
      // entry of -1 matches nothing.
      for (int32_t code : r.instanceCodes) placed = placed || code == static_cast<int32_t>(i);
    }
    if (!placed) return Fail(error, Format("Error on load\nUnable to find the placed instance of %s\n", name));
  }
  return true;
}
