// Live wallpaper: the bytes the companion sends, as a frame's reads bring them in
// (a message split over reads, bad messages among good ones, a length no message
// can have).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/wallpaper/Wallpaper.h"
#include "tests/common/test_values.h"

namespace {

using test_common::ScriptError;

std::vector<uint8_t> Stream(const std::vector<std::string>& messages) {
  std::vector<uint8_t> bytes;
  for (const std::string& m : messages) {
    const std::vector<uint8_t> f = Wallpaper_Frame(m);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  return bytes;
}

class WallpaperReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    Function_Clear();
    Wallpaper_RegisterFunctions();
    Wallpaper_Reset();
    // The settings are declared (outside live-wallpaper mode nothing is sent).
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("wallpaper_set_config", &index));
    RValue arg{};
    arg.kind = VALUE_UNDEFINED;
    ASSERT_TRUE(Json_Parse(&arg, R"([{"name":"speed","value":1}])"));
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Function_Get(index)->function(result, nullptr, nullptr, 1, &arg);
    RValue_Free(&arg);
    RValue_Free(&result);
  }
  void TearDown() override {
    Wallpaper_Shutdown();
    Wallpaper_Reset();
    Function_Clear();
    g_pErrorShowOrThrow = m_saved;
  }
  static std::string Config() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    if (!Wallpaper_GetConfig(&v)) return "(none)";
    const std::string text = Json_ValueText(&v);
    RValue_Free(&v);
    return text;
  }
  // Receives bytes; the text of the script error raised, or "" when none was.
  static std::string Receive(const std::vector<uint8_t>& bytes, bool* kept = nullptr) {
    try {
      const bool ok = Wallpaper_Receive(bytes.data(), bytes.size());
      if (kept != nullptr) *kept = ok;
    } catch (const ScriptError& e) {
      return e.message;
    }
    return "";
  }

  TErrorShowOrThrow m_saved = nullptr;
};

// One byte per read: each setting takes effect exactly when the last byte of its
// message arrives, never earlier and never lost between reads.
TEST_F(WallpaperReceive, AMessageSplitOverReadsIsHandledWhenItsLastByteArrives) {
  const std::string first = R"({"type":"config_update","value":{"speed":5}})";
  const std::string second = R"({"type":"config_update","value":{"speed":7}})";
  const std::vector<uint8_t> bytes = Stream({first, second});
  const size_t firstEnd = 4 + first.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(Receive({bytes[i]}), "");
    const char* expected = i + 1 < firstEnd ? R"({"speed":1})"
                           : i + 1 < bytes.size() ? R"({"speed":5})"
                                                  : R"({"speed":7})";
    ASSERT_EQ(Config(), expected) << "after byte " << i;
  }
}

// A bad message raises its error (holding nothing after it); the good message
// behind it, already received, is handled at the next read.
TEST_F(WallpaperReceive, ABadMessageRaisesItsErrorAndTheNextOneStillArrives) {
  const struct {
    std::string message;
    const char* error;
  } cases[] = {
      {R"({"type":"config_update","value":4})", "Error in LiveWallpaper config update. Expected object as argument."},
      {R"({"type":"connected","value":"x"})", "Error in LiveWallpaper config update. Expected object as argument."},
      {"", "JSON parse error of packet."},
      {"{\"type\":\"config_update\",", "JSON parse error of packet."},
      {R"({"type":"config_update","value":{"speed":3}} {"type":"config_reset"})", "JSON parse error of packet."},
      {std::string(R"({"type":"config_update","value":{"speed":3}})") + '\0' + "x", "JSON parse error of packet."},
      {"[1]", "Unsupported structure of packet."},
      {"17", "Unsupported structure of packet."},
  };
  int32_t speed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string good = R"({"type":"config_update","value":{"speed":)" + std::to_string(++speed) + "}}";
    const std::string before = Config();
    EXPECT_EQ(Receive(Stream({c.message, good})), c.error);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(Receive({}), "");
    EXPECT_EQ(Config(), R"({"speed":)" + std::to_string(speed) + "}");
  }
  // Trailing white space is no second value.
  EXPECT_EQ(Receive(Stream({"{\"type\":\"config_update\",\"value\":{\"speed\":2}}\n "})), "");
  EXPECT_EQ(Config(), R"({"speed":2})");
}

// A length past the limit cannot come from the companion: what is held is dropped
// and the connection reported lost; up to the limit a message is waited for.
TEST_F(WallpaperReceive, ALengthPastTheLimitDropsTheStream) {
  const auto header = [](uint32_t n) {
    return std::vector<uint8_t>{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 24)};
  };
  bool kept = false;
  EXPECT_EQ(Receive(header(kWallpaperMaxMessage), &kept), "");
  EXPECT_TRUE(kept);
  EXPECT_EQ(Receive(header(kWallpaperMaxMessage + 1), &kept), "");  // inside the message being waited for
  EXPECT_TRUE(kept);
  Wallpaper_Shutdown();  // a new connection starts a new stream
  EXPECT_EQ(Receive(header(kWallpaperMaxMessage + 1), &kept), "");
  EXPECT_FALSE(kept);
  // Nothing of the dropped stream is held: the next message stands alone.
  EXPECT_EQ(Receive(Stream({R"({"type":"config_update","value":{"speed":4}})"}), &kept), "");
  EXPECT_TRUE(kept);
  EXPECT_EQ(Config(), R"({"speed":4})");
  std::vector<uint8_t> bytes = header(0xFFFFFFFFu);
  bytes.push_back('{');
  EXPECT_EQ(Receive(bytes, &kept), "");
  EXPECT_FALSE(kept);
}

}  // namespace
