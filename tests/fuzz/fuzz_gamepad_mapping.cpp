// libFuzzer target: the controller-mapping parser on any text (one line and a
// whole database), the text form of what it parsed parsed again, and the mapped
// values of every control read from random raw values.
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "tests/fuzz/dropping_console.h"

namespace {
fuzz_support::DroppingConsole s_console;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_MainConsole = &s_console;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto m = Gamepad_AddMappingString(text.c_str());
  if (m) {
    const float axes[3] = {-1.0f, 0.25f, 1.0f};
    const float buttons[3] = {0.0f, 1.0f, 0.5f};
    const int32_t hats[2] = {1 | 2, 4 | 8};
    for (int32_t c = -1; c <= GAMEPAD_CONTROL_COUNT; ++c) {
      const float v = getMappedPadValueForMappingInput(m.get(), c, axes, 3, buttons, 3, hats, 2);
      if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
    }
    const std::string form = Gamepad_MappingToString(*m);
    auto again = Gamepad_AddMappingString(form.c_str());
    if (!again || again->guid != m->guid) __builtin_trap();
  }
  Gamepad_LoadMappingDatabase(text.c_str(), static_cast<int32_t>(size));
  Gamepad_FindMappingByGuidText(text.c_str());
  Gamepad_ClearDatabase();
  return 0;
}
