// GR_D3D_CheckResult: the one reporter of failed device results.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

// The message box hook is a plain function pointer and cannot carry state, so the reported text
// gathers in globals that SetUp clears.
std::string g_box, g_console;
void OnBox(const char* text) { g_box += text; }
void OnConsole(const char* line) { g_console += line; }

class CheckResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ConsoleSettings;
    g_ConsoleSettings.logListener = OnConsole;
    savedBox_ = g_GR_D3D_ShowMessageBox;
    g_GR_D3D_ShowMessageBox = OnBox;
    g_box.clear();
    g_console.clear();
    // While this flag is set GR_D3D_CheckResult reports nothing, so each test must start with it
    // false and leave it so.
    GR_D3D_DeviceLost = false;
  }
  void TearDown() override {
    g_ConsoleSettings = saved_;
    g_GR_D3D_ShowMessageBox = savedBox_;
    GR_D3D_DeviceLost = false;
    // Only the device-removed test creates a device. Releasing it here also covers a test that
    // stops early at a failed assertion.
    if (GR_D3D_Device) GR_D3D_Device->Release();
    GR_D3D_Device = nullptr;
  }
  ConsoleSettings saved_;
  void (*savedBox_)(const char*);
};

TEST_F(CheckResultTest, SuccessIsSilent) {
  GR_D3D_CheckResult(gpu::kOk, "GR_D3D_Device->CreateBuffer", 10, "a/b.cpp");
  // kFalse differs from kOk but is still a success code: only failures are reported.
  GR_D3D_CheckResult(gpu::kFalse, "GR_D3D_Device->CreateBuffer", 10, "a/b.cpp");
  EXPECT_TRUE(g_box.empty());
  EXPECT_TRUE(g_console.empty());
}

TEST_F(CheckResultTest, AFailureIsShownWithTheCallAndTheFileName) {
  GR_D3D_CheckResult(gpu::kEInvalidArg, "GR_D3D_Device->CreateBlendState", 321,
                     "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.cpp");
  // The path is cut at its last separator, which stays in the text: "/StateManagerM.cpp".
  EXPECT_EQ(g_box,
            "Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateBlendState at line 321 in file "
            "/StateManagerM.cpp");
  g_box.clear();
  // A backslash counts as a separator too, and an empty call text leaves two spaces after "Call:".
  GR_D3D_CheckResult(gpu::kEOutOfMemory, "", 7, "C:\\src\\TexturesM.cpp");
  EXPECT_EQ(g_box, "Win32 function failed: HRESULT: 0x8007000e\n\nCall:  at line 7 in file \\TexturesM.cpp");
  g_box.clear();
  // The macro fills in the file by itself; only the name is checked, as the line in the message
  // moves with edits.
  GR_D3D_CHECK(gpu::kEFail, "x");
  EXPECT_NE(g_box.find("/test_check_result.cpp"), std::string::npos) << g_box;
}

TEST_F(CheckResultTest, DeviceRemovedIsReportedOnceThenSilenced) {
  // The null driver needs no graphics hardware, yet gives a device that can be asked for its
  // removal reason.
  ASSERT_EQ(gpu::CreateDevice(gpu::DriverType::Null, nullptr, 0, &GR_D3D_Device, nullptr, nullptr), gpu::kOk);
  // The device itself does not know it is lost: reason 0, so the message box shows it.
  GR_D3D_CheckResult(gpu::kDxgiDeviceRemoved, "g_SwapChain->Present", 5, "x/Graphics_DisplayM.cpp");
  EXPECT_TRUE(GR_D3D_DeviceLost);
  EXPECT_EQ(g_box,
            "Win32 function failed: HRESULT: 0x887a0005\n\nCall: g_SwapChain->Present at line 5 in file "
            "/Graphics_DisplayM.cpp\nDevice lost - reason: 0x0\n");
  g_box.clear();
  // With the device marked lost, both an unrelated failure and a second removal stay silent.
  GR_D3D_CheckResult(gpu::kEInvalidArg, "again", 6, "x.cpp");
  GR_D3D_CheckResult(gpu::kDxgiDeviceRemoved, "again", 6, "x.cpp");
  EXPECT_TRUE(g_box.empty());
  // A removed device whose reason is itself device-removed: the runner console only.
  GR_D3D_DeviceLost = false;
  // From here the device gives 0x887a0005 as its own reason. The flag was cleared first, or the
  // next call would report nowhere.
  GR_D3D_Device->SimulateDeviceRemoved();
  GR_D3D_CheckResult(gpu::kDxgiDeviceRemoved, "call", 1, "f.cpp");
  EXPECT_TRUE(g_box.empty());
  EXPECT_NE(g_console.find("Device lost - reason: 0x887a0005\n"), std::string::npos) << g_console;
}

}  // namespace
