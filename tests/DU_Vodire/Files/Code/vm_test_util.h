// Fixture of the interpreter tests: the runtime set up as for a game, programs
// assembled from text, written into a game data image with the writer, loaded,
// linked and run through the code objects as the runner does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_BytecodeLoad.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "tests/DU_Vodire/Files/Code/test_struct_common.h"
#include "tools/bytecode/Assembler.h"
#include "tools/gamedata/GameDataWriter.h"

namespace vmtest {

using structtest::Num;
using structtest::Obj;
using structtest::Text;
using structtest::Value;

// What the test built-ins saw.
inline std::vector<std::string>& Recorded() {
  static std::vector<std::string> r;
  return r;
}

// test_record(value): keeps the text of its argument.
inline void F_TestRecord(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  for (int i = 0; i < argc; ++i) {
    char* t = RValue_ToNewText(&args[i]);
    Recorded().push_back(t != nullptr ? t : "");
    if (t != nullptr) ZRFreeBlock(t);
  }
  RValue_FromReal(&result, argc);
}
// test_fail(text): raises a script error with the text.
inline void F_TestFail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  char* t = argc > 0 ? RValue_ToNewText(&args[0]) : nullptr;
  std::string s = t != nullptr ? t : "";
  if (t != nullptr) ZRFreeBlock(t);
  ZRError("%s", s.c_str());
}

struct VMTest : structtest::StructTest {
  void SetUp() override {
    StructTest::SetUp();
    Recorded().clear();
    Function_Clear();
    Function_AddSpecials();
    Function_Add("test_record", F_TestRecord, -1, false);
    Function_Add("test_fail", F_TestFail, 1, false);
    Script_Init();
    VM_Startup();
  }
  void TearDown() override {
    codes.clear();
    Script_Free();
    Bytecode_UnlinkGame();
    data.reset();
    VMBufferCache_Free();
    Function_Clear();
    StructTest::TearDown();
  }

  // Assembles, writes, loads and links a program; false with the reason.
  bool Load(const std::string& text, std::string* why = nullptr, uint8_t version = 15) {
    zrbc::Program program;
    std::string error;
    if (!zrbc::Assemble(text, &program, &error)) {
      if (why) *why = error;
      ADD_FAILURE() << "assembly: " << error;
      return false;
    }
    zrpack::GameDataWriter w;
    w.SetVersion(version);
    if (version < 15 && !ToOldOpcodes(&program)) return false;
    try {
      zrbc::AddToWriter(program, w);
      return LoadImage(w.Build(), why, program);
    } catch (const zrpack::WriterError& e) {
      ADD_FAILURE() << "writer: " << e.what();
      return false;
    }
  }

  bool LoadImage(std::vector<uint8_t> bytes, std::string* why, const zrbc::Program& program) {
    data = std::make_unique<GameData>();
    data->SetNativeScripts(false);
    data->SetImage(std::move(bytes));
    if (!data->PrePass() || !data->LoadGameData()) {
      if (why) *why = data->LastError();
      return false;
    }
    Script_Load(*data);
    std::string error;
    if (!FUNC_Load(*data, &error) || !Bytecode_LinkGame(*data, &error)) {
      if (why) *why = error;
      return false;
    }
    Script_Prepare({});
    names.clear();
    for (const zrbc::Code& c : program.codes) names.push_back(c.name);
    return true;
  }

  // The opcodes of data below version 15, which the runner rewrites back when
  // it loads the file. The short pushes and popz have no old opcode.
  static bool ToOldOpcodes(zrbc::Program* program) {
    for (zrbc::Code& c : program->codes) {
      for (size_t pc = 0; pc + 4 <= c.bytes.size();) {
        uint32_t w;
        std::memcpy(&w, &c.bytes[pc], 4);
        const uint32_t op = w >> 24, low = op & 31;
        uint32_t old;
        if (low == 0) old = 0;
        else if (low >= 5 && low <= 7) old = low - 4;
        else if (low >= 8 && low <= 0x14) old = low - 4;
        else if (low == 0x15) old = 0x10 + ((w >> 8) & 0xF);
        else if (low >= 0x16 && low <= 0x1D) old = low + 1;
        else if (low == 0x1F) old = 31;
        else {
          ADD_FAILURE() << "no old opcode for " << std::hex << w;
          return false;
        }
        w = (w & ~(0x1Fu << 24)) | (old << 24);
        std::memcpy(&c.bytes[pc], &w, 4);
        pc += VM_InstructionLength(w);
      }
    }
    return true;
  }

  int32_t IndexOf(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int32_t>(i);
    return -1;
  }

  // Runs code record `name` with arguments; the result in `result`. A script
  // error fails the test.
  void Run(const std::string& name, RValue* result, std::vector<RValue> args = {}, ZRObjectBase* self = nullptr) {
    try {
      RunRaw(name, result, std::move(args), self);
    } catch (const ZRKVLException& e) {
      ADD_FAILURE() << name << ": " << (e.info != nullptr ? e.info->message : std::string("<no info>"));
    }
  }
  void RunRaw(const std::string& name, RValue* result, std::vector<RValue> args = {}, ZRObjectBase* self = nullptr) {
    const int32_t index = IndexOf(name);
    ASSERT_GE(index, 0) << name;
    codes.push_back(std::make_unique<CCode>(static_cast<uint32_t>(index), 0));
    CInstance* s = reinterpret_cast<CInstance*>(self != nullptr ? self : g_GlobalStruct);
    VM_ExecCode(codes.back().get(), s, s, result, nullptr, static_cast<int32_t>(args.size()),
                args.empty() ? nullptr : args.data());
    for (RValue& a : args) RValue_Free(&a);
  }

  // The message of the script error a run raises ("" when none).
  std::string RunError(const std::string& name, RValue* result) {
    return ErrorOf([&] { RunRaw(name, result); });
  }

  // The stack trace of the script error a run of code record `name` raises
  // (empty when none).
  std::vector<std::string> TraceOf(const std::string& name) {
    RValue result;
    RValue_SetUndefined(&result);
    std::vector<std::string> trace;
    try {
      RunRaw(name, &result);
    } catch (const ZRKVLException& e) {
      if (e.info != nullptr) trace = e.info->stacktrace;
    }
    RValue_Free(&result);
    return trace;
  }

  std::unique_ptr<GameData> data;
  std::vector<std::unique_ptr<CCode>> codes;
  std::vector<std::string> names;
};

}  // namespace vmtest
