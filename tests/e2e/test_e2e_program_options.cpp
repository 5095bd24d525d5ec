// The program's own application of the game options: the settings that belong to
// libraries above the instances (audio errors here) follow the options chunk.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Win32/WinMain_Families.h"

namespace {

TEST(ProgramOptions, Bit33DecidesWhetherAudioErrorsAreScriptErrors) {
  WinMain_InstallFamilies();
  struct Case {
    uint64_t flags;
    bool fatal;
  } cases[] = {
      {0, true},
      {optn::kAudioErrorsNotScriptErrors, false},
      {optn::kAudioErrorsNotScriptErrors | optn::kShowCursor, false},
      {optn::kShowCursor, true},
  };
  for (const Case& c : cases) {
    Audio_SetErrorsFatal(!c.fatal);
    GameOptionsRecord r;
    r.versioned = true;
    r.version = 2;
    r.flags = c.flags;
    ASSERT_TRUE(GameOptions_Apply(r, false));
    EXPECT_EQ(g_AudioErrorsFatal, c.fatal) << c.flags;
  }
  // The older layout keeps the default.
  Audio_SetErrorsFatal(true);
  ASSERT_TRUE(GameOptions_Apply(GameOptionsRecord(), false));
  EXPECT_TRUE(g_AudioErrorsFatal);
  Audio_SetErrorsFatal(true);
}

}  // namespace
