// The stub name lists of the platform family (Function_Platform_Stubs.cpp).
#pragma once

#include <cstdint>
#include <span>

// Pairs a built-in's name with its argument count and declares one read-only table per group,
// which other code walks as a span without knowing where the array lives.
struct PlatformStubName {
  const char* name;
  int32_t argumentCount;  // -1: any
};

// Take the length from size(), because the count noted beside each span is only a remark.
extern const std::span<const PlatformStubName> kPush;  // 6
extern const std::span<const PlatformStubName> kAchievements;  // 19
extern const std::span<const PlatformStubName> kAchievementLoginStatus;  // 1
extern const std::span<const PlatformStubName> kClickable;  // 7
extern const std::span<const PlatformStubName> kWinPhone;  // 17
extern const std::span<const PlatformStubName> kMinusOneA;  // 218
extern const std::span<const PlatformStubName> kPxcZero;  // 2
extern const std::span<const PlatformStubName> kMinusOneB;  // 20
extern const std::span<const PlatformStubName> kSwitch;  // 163
extern const std::span<const PlatformStubName> kWin8;  // 33
extern const std::span<const PlatformStubName> kUwp;  // 21
