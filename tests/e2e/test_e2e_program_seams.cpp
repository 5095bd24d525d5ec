// What the program joins across its layers: a struct's JSON form converts its members
// as the JSON built-ins do (the 64-bit integers and NaN a plain double cannot carry
// keep their tags), application_get_position answers the room draw's letterbox, and a
// game's end resets the text state the fonts keep.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "tests/common/builtin_calls.h"
#include "DU_Vodire/Win32/WinMain_Families.h"

namespace {

TEST(ProgramSeams, StructMembersTakeTheTagsOfTheJsonBuiltins) {
  WinMain_InstallFamilies();
  RValue tree;
  RValue_SetUndefined(&tree);
  ASSERT_TRUE(Json_Parse(&tree, R"({"big":"@i64@4000000000000001$i64$","odd":"@@nan$$","list":["@@-infinity$$"]})"));
  ASSERT_EQ(RValue_Kind(tree), VALUE_OBJECT);
  json_object* j = Struct_ToJson(tree.pObj);
  const std::string text = json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN);
  json_object_put(j);
  EXPECT_NE(text.find(R"("big":"@i64@4000000000000001$i64$")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("odd":"@@nan$$")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("list":["@@-infinity$$"])"), std::string::npos) << text;
  RValue_Free(&tree);
}

TEST(ProgramSeams, ApplicationGetPositionIsWhereTheSurfaceIsDrawn) {
  WinMain_InstallFamilies();
  Function_Clear();
  Platform_RegisterFunctions();
  const RoomDrawState saved = g_RoomDraw;
  g_RoomDraw.windowWidth = 1001;
  g_RoomDraw.windowHeight = 600;
  g_RoomDraw.drawWidth = 400;
  g_RoomDraw.drawHeight = 300;
  g_RoomDraw.keepAspect = true;
  g_RoomDraw.appSurfaceInUse = true;
  RValue r = test_common::Call("application_get_position", {});
  ASSERT_EQ(RValue_Kind(r), VALUE_ARRAY);
  const double want[4] = {100, 0, 900, 600};
  ASSERT_EQ(r.pRefArray->length, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_AsReal(&r.pRefArray->items[i]), want[i]) << i;
  RValue_Free(&r);
  g_RoomDraw = saved;
  Function_Clear();
}

TEST(ProgramSeams, AGamesEndTakesTheTextStateBack) {
  WinMain_InstallFamilies();
  ASSERT_NE(g_RunServices.graphicsGameEnd, nullptr);
  g_TextSettings.font = 0;
  GR_Text_SetHAlign(2);
  GR_Text_SetVAlign(1);
  g_RunServices.graphicsGameEnd();
  EXPECT_EQ(GR_Text_GetFont(), -1);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

}  // namespace
