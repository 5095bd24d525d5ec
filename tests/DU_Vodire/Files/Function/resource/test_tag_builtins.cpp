// The asset tag built-ins through the built-in table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Tags.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Str;

// The function table, tags and paths are global, so they are emptied both before and after each
// test. That is also why the first path added in a test is always "__newpath0".
class TagBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Clear();
    Function_Tags_Register();
    g_TagManager.Clear();
    Path_FreeAll();
    m_saved = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = m_saved;
    g_TagManager.Clear();
    Path_FreeAll();
    Function_Clear();
  }
  // Fetches the built-in's function pointer through its table index and calls it. The result
  // belongs to the caller.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    const char* n = nullptr;
    TBuiltinFunction f = nullptr;
    int32_t count = 0;
    Function_GetInfo(id, &n, &f, &count);
    RValue r;
    RValue_SetUndefined(&r);
    // Frees the arguments on the way out, also when the built-in throws, which the Errors test
    // provokes through the installed handler.
    struct FreeArgs {
      std::vector<RValue>& v;
      ~FreeArgs() {
        for (RValue& a : v) RValue_Free(&a);
      }
    } freeArgs{args};
    f(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  TErrorShowOrThrow m_saved = nullptr;
};

using test_common::I32;
using test_common::Real;

TEST_F(TagBuiltins, AddTestAndList) {
  Path_Add();  // "__newpath0"
  // A name is enough to find the asset and its type; the calls below that use an index pass the
  // type 4 as a third argument.
  RValue r = Call("asset_add_tags", {Str("__newpath0"), Str("road")});
  EXPECT_EQ(RValue_ToReal(&r), 1);
  // No path has index 3, yet the tag is accepted and stored.
  r = Call("asset_add_tags", {I32(3), Str("road"), I32(4)});
  EXPECT_EQ(RValue_ToReal(&r), 1);
  r = Call("asset_has_tags", {Str("__newpath0"), Str("road")});
  EXPECT_EQ(RValue_ToReal(&r), 1);
  r = Call("asset_has_any_tag", {I32(3), Str("nope"), I32(4)});
  EXPECT_EQ(RValue_ToReal(&r), 0);
  RValue ids = Call("tag_get_asset_ids", {Str("road"), I32(4)});
  ASSERT_EQ(ids.kind, VALUE_ARRAY);
  ASSERT_EQ(ids.pRefArray->length, 2);
  // An id packs two halves: the low 32 bits hold the index, here 3, and the high 32 bits hold
  // 0x01000004, whose low part is the type 4.
  EXPECT_EQ(ids.pRefArray->items[1].v64 & 0xFFFFFFFF, 3);
  EXPECT_EQ(static_cast<uint64_t>(ids.pRefArray->items[1].v64) >> 32, 0x01000004u);
  RValue_Free(&ids);
  RValue names = Call("tag_get_assets", {Str("road")});
  ASSERT_EQ(names.pRefArray->length, 1);  // index 3 names no path
  EXPECT_STREQ(RValue_StringText(&names.pRefArray->items[0]), "__newpath0");
  RValue_Free(&names);
  RValue tags = Call("asset_get_tags", {I32(3), I32(4)});
  ASSERT_EQ(tags.pRefArray->length, 1);
  RValue_Free(&tags);
  r = Call("asset_clear_tags", {I32(3), I32(4)});
  EXPECT_EQ(RValue_ToReal(&r), 1);
}

TEST_F(TagBuiltins, Errors) {
  // Stays empty when nothing is thrown, so a missing error fails the comparison as well as a wrong
  // text does.
  std::string message;
  try {
    // An index alone does not say which kind of asset is meant, so the type becomes required.
    Call("asset_add_tags", {Real(3), Str("x")});
  } catch (const test_common::ScriptError& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "asset_add_tags() - asset type argument is required");
  message.clear();
  try {
    Call("tag_get_asset_ids", {Str("x")});
  } catch (const test_common::ScriptError& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "tag_get_asset_ids() - wrong number of arguments");
  RValue r = Call("asset_add_tags", {I32(1), Real(7), I32(0)});  // not a tag list: a console line, result 0
  EXPECT_EQ(RValue_ToReal(&r), 0);
}

}  // namespace
