// What the program joins across its layers: a struct's JSON form converts its members
// as the JSON built-ins do (the 64-bit integers and NaN a plain double cannot carry
// keep their tags), application_get_position answers the room draw's letterbox, a
// game's end resets the text state the fonts keep, and a failed device call is shown
// in the shell's message box.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "tests/common/builtin_calls.h"
#include "DU_Vodire/Win32/WinMain_Families.h"
#include "DU_Vodire/Win32/WinMain_Graphics.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "drivers/window/window.h"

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

// Once the program has installed its graphics, a failed device call reaches the
// player in the shell's message box, not only the console.
TEST(ProgramSeams, AFailedDeviceCallIsShownInTheShellsMessageBox) {
  struct Recording : wnd::MessageBoxes {
    std::vector<wnd::MessageBoxRequest> requests;
    int32_t Show(const wnd::MessageBoxRequest& request) override {
      requests.push_back(request);
      return 0;
    }
  } boxes;
  const RunServices savedServices = g_RunServices;
  void (*const savedExit)(int32_t) = g_pProcessExit;
  void (*const savedBox)(const char*) = g_GR_D3D_ShowMessageBox;
  WinMain_InstallGpuGraphics();
  wnd::SetMessageBoxes(&boxes);
  GR_D3D_CheckResult(gpu::kEFail, "GR_D3D_Device->CreateBuffer", 12, "a/b/ShaderM.cpp");
  wnd::SetMessageBoxes(nullptr);
  g_GR_D3D_ShowMessageBox = savedBox;
  g_pProcessExit = savedExit;
  g_RunServices = savedServices;
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_EQ(boxes.requests[0].text,
            "Win32 function failed: HRESULT: 0x80004005\n\nCall: GR_D3D_Device->CreateBuffer at line 12 in file "
            "/ShaderM.cpp");
  EXPECT_TRUE(boxes.requests[0].topmost);
}

}  // namespace
