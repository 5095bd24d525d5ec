// A running room with the layer family registered, a tile set table, a console
// that keeps its lines, and a call of a built-in as scripts call it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/script_errors.h"
#include "tools/gamedata/BackgroundWriter.h"

namespace layertest {

// Gives each test a newly registered layer family, a console that captures output and a known
// starting state, and lets it drive built-ins by name with script-style arguments. A test first
// starts a room, usually with EmptyRoom, and then creates layers and elements in it. Calls go
// through Call, which finds the name in the function table, runs the function and frees the
// arguments. N turns the result into a number, while Error turns a raised script error into its
// text. Console lines gather through the global g_MainConsole until Console takes them.
class Layers : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Function_Clear();
    Layer_RegisterFunctions();
    m_savedConsole = g_MainConsole;
    m_console = std::make_unique<TErrStreamConsole>();
    g_MainConsole = m_console.get();
    // The tile mask and the target room outlive a single test, so both are set here; a test that
    // targets room 1 then cannot redirect the layers of the next one.
    Layer_SetTileMask(0x7FFFFFFFu);
    Layer_SetTargetRoom(-1);
  }
  void TearDown() override {
    // The global pointer is restored before m_console dies with the fixture object, so it never
    // points at a destroyed console.
    g_MainConsole = m_savedConsole;
    Function_Clear();
    Background_FreeAll();
    World::TearDown();
  }
  // A running room of 400 x 400 with no instances.
  void EmptyRoom() {
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {}}});
    StartGame();
  }
  // The tile set table: `descs` written, then read back through the BGND reader.
  void TileSets(const std::vector<zrpack::BackgroundDesc>& descs) {
    zrpack::GameDataWriter w;
    zrpack::AddBackgrounds(w, descs);
    m_tileData = std::make_unique<GameData>();
    m_tileData->SetImage(w.Build());
    // LoadGameData runs only if PrePass succeeded. A failed ASSERT leaves just this helper, and
    // the calling test carries on with its next line.
    ASSERT_TRUE(m_tileData->PrePass() && m_tileData->LoadGameData());
    std::string error;
    ASSERT_TRUE(Background_ReadChunk(*m_tileData->KeptChunk(GameData_Tag("BGND")), &error)) << error;
  }
  static zrpack::BackgroundDesc TileSet(int32_t tileW, int32_t tileH, int32_t count) {
    zrpack::BackgroundDesc b;
    b.tileWidth = tileW;
    b.tileHeight = tileH;
    b.tileCount = count;
    return b;
  }

  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    // A negative id must not index the function table. The test has already been marked failed,
    // and the caller gets the undefined result.
    if (id < 0) return result;
    try {
      Function_Get(id)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    } catch (...) {
      // Built-ins raise script errors by throwing, so the arguments are freed on this path too
      // before N or Error sees the exception.
      for (RValue& a : args) RValue_Free(&a);
      throw;
    }
    for (RValue& a : args) RValue_Free(&a);
    return result;
  }
  // An unexpected script error becomes a test failure plus -12345, a number that no test here
  // expects as a result.
  double N(const char* name, std::vector<RValue> args) {
    RValue r;
    try {
      r = Call(name, std::move(args));
    } catch (const test_common::ScriptError& e) {
      ADD_FAILURE() << name << ": " << e.message;
      return -12345;
    }
    // A reference carries its id in the low 32 bits of v64. The signed cast makes 0xFFFFFFFF come
    // out as -1, not 4294967295.
    const double d = r.kind == VALUE_REF ? static_cast<double>(static_cast<int32_t>(r.v64 & 0xFFFFFFFF))
                                         : RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
  }
  // The script error a call raises ("" when none).
  std::string Error(const char* name, std::vector<RValue> args) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
  // Reading also empties the buffer, so each check sees only the lines printed since the previous
  // read. A null text counts as empty.
  std::string Console() {
    std::string text = m_console->Text() != nullptr ? m_console->Text() : "";
    m_console->Reset();
    return text;
  }
  static RValue Num(double d) { return test_common::Real(d); }
  static RValue Str(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetStringCopy(&v, s);
    return v;
  }
  // A new layer of the target room (its id).
  int32_t NewLayer(int32_t depth, const char* name = nullptr) {
    // Without a name the built-in gets a single argument and makes up the layer's name itself.
    std::vector<RValue> args{Num(depth)};
    if (name != nullptr) args.push_back(Str(name));
    return static_cast<int32_t>(N("layer_create", std::move(args)));
  }

  tagIConsole* m_savedConsole = nullptr;
  std::unique_ptr<TErrStreamConsole> m_console;
  std::unique_ptr<GameData> m_tileData;
};

}  // namespace layertest
