// Live wallpaper: the settings definition, the framing of the companion's
// messages, and what the runner answers to them.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/wallpaper/Wallpaper.h"

namespace {

std::vector<std::string> g_Sent;
int32_t Record(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  for (std::string& m : Wallpaper_Unframe(&copy)) g_Sent.push_back(m);
  return static_cast<int32_t>(bytes.size());
}

TEST(Wallpaper, DefinitionBecomesTheSettingsObject) {
  std::string settings, error;
  ASSERT_TRUE(Wallpaper_ParseDefinition(
      R"([{"type":"section","name":"colours","children":[{"name":"hue","value":0.5}]},)"
      R"({"name":"on","value":true},{"name":"label","value":"x"},{"name":"nothing"}])",
      &settings, &error))
      << error;
  EXPECT_EQ(settings, R"({"colours":{"hue":0.5},"on":1,"label":"x"})");
  EXPECT_FALSE(Wallpaper_ParseDefinition(R"([{"name":"list","value":[1]}])", &settings, &error));
  EXPECT_EQ(error, "Error in LiveWallpaper config definition. Unsupported value of property 'list' of kind '2'.");
  EXPECT_FALSE(Wallpaper_ParseDefinition(R"([3])", &settings, &error));
  EXPECT_EQ(error, "Error in LiveWallpaper config definition. Array members should be objects.");
  EXPECT_FALSE(Wallpaper_ParseDefinition(R"([{"type":"section","name":"s","children":4}])", &settings, &error));
  EXPECT_EQ(error, "Error in LiveWallpaper config definition. Expected array in children property in section.");
}

TEST(Wallpaper, FramingSplitsMessagesAndKeepsAPartialOne) {
  const std::vector<uint8_t> ping = Wallpaper_Frame("{\"type\": \"ping\"}");
  EXPECT_EQ(ping.size(), 20u);
  EXPECT_EQ(ping[0], 16);
  std::vector<uint8_t> buffer = Wallpaper_Frame("{\"a\":1}");
  const std::vector<uint8_t> second = Wallpaper_Frame("{\"b\":2}");
  buffer.insert(buffer.end(), second.begin(), second.end());
  buffer.insert(buffer.end(), ping.begin(), ping.begin() + 7);  // a message not yet complete
  EXPECT_EQ(Wallpaper_Unframe(&buffer), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(buffer.size(), 7u);
  buffer.insert(buffer.end(), ping.begin() + 7, ping.end());
  EXPECT_EQ(Wallpaper_Unframe(&buffer), std::vector<std::string>{"{\"type\": \"ping\"}"});
  EXPECT_TRUE(buffer.empty());
}

TEST(Wallpaper, ConnectedBeforeAnyDeclarationSendsNothing) {
  g_Sent.clear();
  Wallpaper_Reset();
  Wallpaper_SetSender(Record);
  Wallpaper_HandleMessage(R"({"type":"connected"})");
  Wallpaper_HandleMessage(R"({"type":"config_update","value":{"x":1}})");  // no settings yet: ignored
  Wallpaper_HandleMessage(R"({"type":"unknown"})");
  EXPECT_TRUE(g_Sent.empty());
  Wallpaper_SetSender(nullptr);
}

// Calls a wallpaper built-in with a value parsed from JSON text.
void CallWith(const char* name, const char* json) {
  int32_t index = -1;
  ASSERT_TRUE(Function_Find(name, &index)) << name;
  RValue arg;
  arg.kind = VALUE_UNDEFINED;
  ASSERT_TRUE(Json_Parse(&arg, json));
  RValue result;
  result.kind = VALUE_UNDEFINED;
  result.v64 = 0;
  result.flags = 0;
  Function_Get(index)->function(result, nullptr, nullptr, 1, &arg);
  RValue_Free(&arg);
  RValue_Free(&result);
}

std::string ConfigText() {
  RValue v;
  v.kind = VALUE_UNDEFINED;
  if (!Wallpaper_GetConfig(&v)) return "(none)";
  const std::string text = Json_ValueText(&v);
  RValue_Free(&v);
  return text;
}

// The members of a flat JSON object as a set: a struct's member order follows
// the order its names were first seen anywhere in the process, not the text's.
std::set<std::string> Members(std::string text) {
  const std::string config = R"({"type":"config","value":)";
  if (text.rfind(config, 0) == 0) text = text.substr(config.size(), text.size() - config.size() - 1);
  std::set<std::string> out;
  if (text.size() < 2) return out;
  text = text.substr(1, text.size() - 2);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    out.insert(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

TEST(Wallpaper, DeclarationsAndTheCompanionsMessages) {
  Function_Clear();
  Wallpaper_RegisterFunctions();
  Wallpaper_Reset();
  g_Sent.clear();
  Wallpaper_SetSender(Record);
  g_CommandLine.wallpaper = true;
  CallWith("wallpaper_set_config", R"([{"name":"speed","value":2},{"name":"on","value":true}])");
  ASSERT_EQ(g_Sent.size(), 2u);
  EXPECT_EQ(g_Sent[0], R"({"type":"config_definition","value":[{"name":"speed","value":2},{"name":"on","value":true}]})");
  EXPECT_EQ(Members(g_Sent[1]), Members(R"({"type":"config","value":{"speed":2,"on":1}})"));
  // An update replaces the whole settings object; a reset brings the defaults back and tells the companion.
  Wallpaper_HandleMessage(R"({"type":"config_update","value":{"speed":5}})");
  EXPECT_EQ(ConfigText(), R"({"speed":5})");
  Wallpaper_HandleMessage(R"({"type":"config_reset"})");
  EXPECT_EQ(Members(ConfigText()), Members(R"({"speed":2,"on":1})"));
  EXPECT_EQ(Members(g_Sent.back()), Members(R"({"type":"config","value":{"speed":2,"on":1}})"));
  // Reads see one struct until the settings change.
  RValue first{}, second{};
  first.kind = second.kind = VALUE_UNDEFINED;
  ASSERT_TRUE(Wallpaper_GetConfig(&first));
  ASSERT_TRUE(Wallpaper_GetConfig(&second));
  EXPECT_EQ(first.pObj, second.pObj);
  RValue_Free(&second);
  Wallpaper_HandleMessage(R"({"type":"config_update","value":{"speed":2,"on":1}})");
  second.kind = VALUE_UNDEFINED;
  ASSERT_TRUE(Wallpaper_GetConfig(&second));
  EXPECT_NE(first.pObj, second.pObj);
  RValue_Free(&first);
  RValue_Free(&second);
  RValue none{};
  none.kind = VALUE_UNDEFINED;
  EXPECT_FALSE(Wallpaper_GetSubscriptionData(&none));  // nothing subscribed yet
  CallWith("wallpaper_set_subscriptions", R"(["desktop_colour"])");
  EXPECT_EQ(g_Sent.back(),
            R"({"type":"subscriptions","value":{"subscriber":"win_runner","subscriptions":["desktop_colour"]}})");
  g_Sent.clear();
  Wallpaper_HandleMessage(R"({"type":"connected"})");
  ASSERT_EQ(g_Sent.size(), 3u);  // definition, config, subscriptions
  EXPECT_EQ(g_Sent[2].substr(0, 25), R"({"type":"subscriptions",")");
  g_CommandLine.wallpaper = false;
  Wallpaper_SetSender(nullptr);
  Wallpaper_Reset();
  Function_Clear();
}

// Reads framed messages from the companion's side until `count` arrived (pings left out).
std::vector<std::string> ReadMessages(int fd, size_t count) {
  std::vector<uint8_t> buffer;
  std::vector<std::string> out;
  uint8_t chunk[4096];
  while (out.size() < count) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.insert(buffer.end(), chunk, chunk + n);
    for (std::string& m : Wallpaper_Unframe(&buffer))
      if (m != "{\"type\": \"ping\"}") out.push_back(m);
  }
  return out;
}

TEST(Wallpaper, TalksToTheCompanionOverTheLoopback) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  Wallpaper_SetPort(ntohs(addr.sin_port));

  Function_Clear();
  Wallpaper_RegisterFunctions();
  Wallpaper_Reset();
  g_CommandLine.wallpaper = true;
  Wallpaper_CreateNetwork();
  const int companion = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(companion, 0);
  CallWith("wallpaper_set_config", R"([{"name":"speed","value":2}])");
  EXPECT_EQ(ReadMessages(companion, 2),
            (std::vector<std::string>{R"({"type":"config_definition","value":[{"name":"speed","value":2}]})",
                                      R"({"type":"config","value":{"speed":2}})"}));
  // Two messages in one write: both handled in order within one frame's reads.
  std::vector<uint8_t> both = Wallpaper_Frame(R"({"type":"config_update","value":{"speed":9}})");
  const std::vector<uint8_t> connected = Wallpaper_Frame(R"({"type":"connected"})");
  both.insert(both.end(), connected.begin(), connected.end());
  ASSERT_EQ(::send(companion, both.data(), both.size(), 0), static_cast<ssize_t>(both.size()));
  for (int i = 0; i < 1000 && ConfigText() != R"({"speed":9})"; ++i) {
    Wallpaper_Process();
    if (ConfigText() != R"({"speed":9})") ::usleep(1000);
  }
  EXPECT_EQ(ConfigText(), R"({"speed":9})");
  EXPECT_EQ(ReadMessages(companion, 2),
            (std::vector<std::string>{R"({"type":"config_definition","value":[{"name":"speed","value":2}]})",
                                      R"({"type":"config","value":{"speed":9}})"}));
  Wallpaper_Shutdown();
  ::close(companion);
  ::close(listener);
  g_CommandLine.wallpaper = false;
  Wallpaper_SetPort(kWallpaperPort);
  Wallpaper_Reset();
  Function_Clear();
}

}  // namespace
