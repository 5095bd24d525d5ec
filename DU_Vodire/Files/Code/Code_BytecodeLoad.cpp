// Linking a game whose code is bytecode: the variable ids patched into the
// code records, the code table handed to the code objects, the string table
// handed to the interpreter, and every code record checked before the game
// starts (a damaged record stops the load with a clear error).
#include "DU_Vodire/Files/Code/Code_BytecodeLoad.h"

#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Variable.h"

namespace {

std::vector<uint32_t> g_CodeOffsets;

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool Bytecode_GameHasCode(const GameData& data) {
  for (const GameDataCode& c : data.Code())
    if (c.offset != 0) return true;
  return false;
}

bool Bytecode_LinkGame(GameData& data, std::string* error) {
  if (!Bytecode_GameHasCode(data)) return true;
  g_VerboseConsole->Output("Linking the bytecode of %d code entries\n", static_cast<int>(data.Code().size()));
  if (!data.NewFormat()) data.RewriteOldBytecode();

  // Variables: every occurrence's reference word gets the variable's id.
  const GameDataVariables& vars = data.Variables();
  if (vars.present) {
    if (vars.newFormat && g_VariableGlobalCount == 0) g_VariableGlobalCount = static_cast<int32_t>(vars.globalCount);
    uint8_t* image = data.MutableImage();
    std::vector<uint32_t> occurrences;
    for (const GameDataVariable& v : vars.variables) {
      const int32_t id = vars.newFormat ? Variable_GlobalSlotByName(v.name) : Variable_FindOrAddId(v.name);
      if (id < 0) return Fail(error, std::string("Error on load\nUnable to find variable ") + v.name + "\n");
      if (!data.VariableOccurrences(v, &occurrences))
        return Fail(error, std::string("Error on load\nThe occurrences of variable ") + v.name + " leave the file\n");
      for (uint32_t at : occurrences) {
        if (uint64_t{at} + 8 > data.ImageSize())
          return Fail(error, std::string("Error on load\nAn occurrence of variable ") + v.name + " lies outside the file\n");
        uint32_t word;
        std::memcpy(&word, image + at + 4, 4);
        word = (word & ~VMREF_ID_MASK) | (static_cast<uint32_t>(id) & VMREF_ID_MASK);
        std::memcpy(image + at + 4, &word, 4);
      }
    }
  }

  // Strings for push.s.
  std::vector<const char*> strings;
  strings.reserve(data.Strings().size());
  for (const GameDataString& s : data.Strings()) strings.push_back(s.text);
  VM_SetStrings(std::move(strings));

  // The code table of the code objects.
  g_CodeOffsets.clear();
  for (const GameDataCode& c : data.Code()) g_CodeOffsets.push_back(c.offset);
  CodeGameData gd;
  gd.image = data.Image();
  gd.imageSize = data.ImageSize();
  gd.codeOffsets = g_CodeOffsets.data();
  gd.codeCount = static_cast<int32_t>(g_CodeOffsets.size());
  gd.newFormat = data.NewFormat();
  g_CodeGameData = gd;
  if (g_GameCodeCount < gd.codeCount) g_GameCodeCount = gd.codeCount;

  // Every record is checked now, so that a damaged one stops the load.
  const BytecodeEnvironment env = Bytecode_CurrentEnvironment();
  for (size_t i = 0; i < data.Code().size(); ++i) {
    const GameDataCode& c = data.Code()[i];
    if (c.offset == 0) continue;
    const uint32_t start = data.NewFormat() ? c.isScript : 0;
    std::string why;
    if (!Bytecode_Check(data.Image() + c.bytecodeOffset, c.length, {start}, env, nullptr, &why)) {
      char text[512];
      std::snprintf(text, sizeof text, "Error on load\nThe bytecode of code %u (%s) is damaged: %s\n",
                    static_cast<unsigned>(i), c.name != nullptr ? c.name : "<unnamed>", why.c_str());
      return Fail(error, text);
    }
  }
  return true;
}

void Bytecode_UnlinkGame() {
  g_CodeGameData = CodeGameData();
  g_CodeOffsets.clear();
  VM_SetStrings({});
}
