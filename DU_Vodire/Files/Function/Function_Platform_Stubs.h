// The stub name lists of the platform family (Function_Platform_Stubs.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformStubName {
  const char* name;
  int32_t argumentCount;  // -1: any
};

extern const PlatformStubName kPush[];  // 6
extern const size_t kPushCount;
extern const PlatformStubName kAchievements[];  // 19
extern const size_t kAchievementsCount;
extern const PlatformStubName kAchievementLoginStatus[];  // 1
extern const size_t kAchievementLoginStatusCount;
extern const PlatformStubName kClickable[];  // 7
extern const size_t kClickableCount;
extern const PlatformStubName kWinPhone[];  // 17
extern const size_t kWinPhoneCount;
extern const PlatformStubName kMinusOneA[];  // 218
extern const size_t kMinusOneACount;
extern const PlatformStubName kPxcZero[];  // 2
extern const size_t kPxcZeroCount;
extern const PlatformStubName kMinusOneB[];  // 20
extern const size_t kMinusOneBCount;
extern const PlatformStubName kSwitch[];  // 163
extern const size_t kSwitchCount;
extern const PlatformStubName kWin8[];  // 33
extern const size_t kWin8Count;
extern const PlatformStubName kUwp[];  // 21
extern const size_t kUwpCount;
