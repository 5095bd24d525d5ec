// Live wallpaper: the settings definition, the framing of the companion's
// messages, and what the runner answers to them.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <json-c/json.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/wallpaper/Wallpaper.h"
#include "tests/common/test_values.h"

namespace {

std::vector<std::string> g_Sent;
int32_t Record(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  for (std::string& m : Wallpaper_Unframe(&copy)) g_Sent.push_back(m);
  return static_cast<int32_t>(bytes.size());
}

// A script value that lets go of its reference at the end of the scope.
struct Owned {
  RValue v = test_common::Undefined();
  Owned() = default;
  explicit Owned(const RValue& value) : v(value) {}
  ~Owned() { RValue_Free(&v); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// Not a double's value: json_stringify keeps it in its tagged form.
constexpr int64_t kSeed = (int64_t{1} << 60) + 1;

// A definition element {"name": name, "value": value} as a script would build it.
void AddElement(RValue* array, int32_t at, const char* name, const RValue& value) {
  Owned element;
  Struct_New(&element.v);
  ZRObjectBase::AddString(element.v.pObj, "name", name, kMember);
  ZRObjectBase::AddValue(element.v.pObj, "value", &value, kMember);
  RValue_Copy(&array->pRefArray->items[at], &element.v);
}

// An array of one element whose value is `value` (freed by the caller).
RValue OneElement(const char* name, const RValue& value) {
  RValue array = test_common::Undefined();
  RValue_SetArray(&array, Array_NewWithLength(1));
  AddElement(&array, 0, name, value);
  return array;
}

const RValue* Member(const RValue& object, const char* name) {
  return RValue_Kind(object) == VALUE_OBJECT ? object.pObj->FindMemberByName(name) : nullptr;
}

// Parses a definition; the script error raised, or "" when none was.
std::string Parse(const RValue& definition, RValue* settings) {
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  std::string error;
  try {
    Wallpaper_ParseDefinition(&definition, settings);
  } catch (const test_common::ScriptError& e) {
    error = e.message;
  }
  g_pErrorShowOrThrow = saved;
  return error;
}

// Every kind a default may have is kept in the settings struct as it was given,
// except a bool, which becomes the number 1 or 0.
TEST(Wallpaper, DefinitionKeepsTheKindOfEachDefault) {
  Owned definition;
  RValue_SetArray(&definition.v, Array_NewWithLength(6));
  AddElement(&definition.v, 0, "hue", test_common::Real(0.5));
  Owned label;
  RValue_SetNewString(&label.v, "dawn");
  AddElement(&definition.v, 1, "label", label.v);
  AddElement(&definition.v, 2, "count", test_common::I32(7));
  AddElement(&definition.v, 3, "seed", test_common::I64(kSeed));
  AddElement(&definition.v, 4, "on", test_common::Bool(true));
  AddElement(&definition.v, 5, "off", test_common::Bool(false));
  Owned settings;
  ASSERT_EQ(Parse(definition.v, &settings.v), "");
  const struct {
    const char* name;
    uint32_t kind;
  } kinds[] = {{"hue", VALUE_REAL},   {"label", VALUE_STRING}, {"count", VALUE_INT32},
               {"seed", VALUE_INT64}, {"on", VALUE_REAL},      {"off", VALUE_REAL}};
  for (const auto& k : kinds) {
    const RValue* v = Member(settings.v, k.name);
    ASSERT_NE(v, nullptr) << k.name;
    EXPECT_EQ(RValue_Kind(*v), k.kind) << k.name;
  }
  EXPECT_EQ(Member(settings.v, "count")->v32, 7);
  EXPECT_EQ(Member(settings.v, "seed")->v64, kSeed);
  EXPECT_EQ(Member(settings.v, "on")->val, 1.0);
  EXPECT_EQ(Member(settings.v, "off")->val, 0.0);
  EXPECT_STREQ(RValue_StringText(Member(settings.v, "label")), "dawn");

  // Sections nest; an element without a name or a value adds nothing.
  Owned nested;
  ASSERT_TRUE(Json_Parse(&nested.v, R"([{"type":"section","name":"colours","children":[{"name":"hue","value":0.5}]},)"
                                    R"({"name":"nothing"},{"value":3}])"));
  Owned tree;
  ASSERT_EQ(Parse(nested.v, &tree.v), "");
  EXPECT_EQ(Json_ValueText(&tree.v), R"({"colours":{"hue":0.5}})");
}

// The kind in the message is the value's own kind number.
TEST(Wallpaper, UnsupportedDefaultsNameTheirKind) {
  Owned array, object;
  RValue_SetArray(&array.v, Array_NewWithLength(1));
  Struct_New(&object.v);
  RValue null = test_common::Undefined();
  null.kind = VALUE_NULL;
  RValue pointer = test_common::Undefined();
  pointer.ptr = &pointer;
  pointer.kind = VALUE_PTR;
  const struct {
    RValue value;
    int kind;
  } cases[] = {{array.v, 2}, {pointer, 3}, {test_common::Undefined(), 5}, {object.v, 6}, {null, 12}};
  for (const auto& c : cases) {
    Owned definition(OneElement("odd", c.value));
    Owned settings;
    EXPECT_EQ(Parse(definition.v, &settings.v),
              "Error in LiveWallpaper config definition. Unsupported value of property 'odd' of kind '" +
                  std::to_string(c.kind) + "'.");
  }
  const struct {
    const char* json;
    const char* error;
  } malformed[] = {
      {"[3]", "Error in LiveWallpaper config definition. Array members should be objects."},
      {R"([{"type":"section","name":"s","children":4}])",
       "Error in LiveWallpaper config definition. Expected array in children property in section."},
      {R"([{"type":"section","name":"s","children":[{"name":"deep","value":[1]}]}])",
       "Error in LiveWallpaper config definition. Unsupported value of property 'deep' of kind '2'."},
  };
  for (const auto& m : malformed) {
    Owned definition, settings;
    ASSERT_TRUE(Json_Parse(&definition.v, m.json));
    EXPECT_EQ(Parse(definition.v, &settings.v), m.error) << m.json;
  }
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

// Calls a wallpaper built-in with one argument.
void CallWithValue(const char* name, RValue* arg) {
  int32_t index = -1;
  ASSERT_TRUE(Function_Find(name, &index)) << name;
  Owned result;
  Function_Get(index)->function(result.v, nullptr, nullptr, 1, arg);
}

// Calls a wallpaper built-in with a value parsed from JSON text.
void CallWith(const char* name, const char* json) {
  Owned arg;
  ASSERT_TRUE(Json_Parse(&arg.v, json));
  CallWithValue(name, &arg.v);
}

std::string ConfigText() {
  RValue v;
  v.kind = VALUE_UNDEFINED;
  if (!Wallpaper_GetConfig(&v)) return "(none)";
  const std::string text = Json_ValueText(&v);
  RValue_Free(&v);
  return text;
}

// A JSON text with every object's members sorted by name: a struct's member
// order follows the order its names were first seen anywhere in the process,
// and the companion reads members by name.
void CanonicalOf(json_object* o, std::string* out) {
  if (json_object_is_type(o, json_type_object)) {
    std::vector<std::string> keys;
    json_object_object_foreach(o, key, value) {
      (void)value;
      keys.emplace_back(key);
    }
    std::sort(keys.begin(), keys.end());
    *out += "{";
    for (size_t i = 0; i < keys.size(); ++i) {
      json_object* member = nullptr;
      json_object_object_get_ex(o, keys[i].c_str(), &member);
      *out += (i > 0 ? ",\"" : "\"") + keys[i] + "\":";
      CanonicalOf(member, out);
    }
    *out += "}";
  } else if (json_object_is_type(o, json_type_array)) {
    *out += "[";
    for (size_t i = 0; i < json_object_array_length(o); ++i) {
      if (i > 0) *out += ",";
      CanonicalOf(json_object_array_get_idx(o, i), out);
    }
    *out += "]";
  } else {
    *out += json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN);
  }
}
std::string Canonical(const std::string& text) {
  json_object* o = json_tokener_parse(text.c_str());
  if (o == nullptr) return "(not JSON) " + text;
  std::string out;
  CanonicalOf(o, &out);
  json_object_put(o);
  return out;
}
std::vector<std::string> Canonical(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Canonical(t));
  return out;
}

// Live-wallpaper mode with the built-ins registered; what is sent is recorded.
class WallpaperMode : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Clear();
    Wallpaper_RegisterFunctions();
    Wallpaper_Reset();
    g_Sent.clear();
    Wallpaper_SetSender(Record);
    g_CommandLine.wallpaper = true;
  }
  void TearDown() override {
    g_CommandLine.wallpaper = false;
    Wallpaper_SetSender(nullptr);
    Wallpaper_Reset();
    Function_Clear();
  }
};

TEST_F(WallpaperMode, DeclarationsAndTheCompanionsMessages) {
  CallWith("wallpaper_set_config", R"([{"name":"speed","value":2},{"name":"on","value":true}])");
  ASSERT_EQ(g_Sent.size(), 2u);
  // The messages are json_stringify's text: a number always with its fraction.
  EXPECT_EQ(Canonical(g_Sent[0]),
            Canonical(R"({"type":"config_definition","value":[{"name":"speed","value":2.0},{"name":"on","value":true}]})"));
  EXPECT_EQ(Canonical(g_Sent[1]), Canonical(R"({"type":"config","value":{"speed":2.0,"on":1.0}})"));
  // An update replaces the whole settings object; a reset brings the defaults back and tells the companion.
  Wallpaper_HandleMessage(R"({"type":"config_update","value":{"speed":5}})");
  EXPECT_EQ(ConfigText(), R"({"speed":5})");
  Wallpaper_HandleMessage(R"({"type":"config_reset"})");
  EXPECT_EQ(Canonical(ConfigText()), Canonical(R"({"speed":2,"on":1})"));
  EXPECT_EQ(Canonical(g_Sent.back()), Canonical(R"({"type":"config","value":{"speed":2.0,"on":1.0}})"));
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
  EXPECT_EQ(Canonical(g_Sent.back()),
            Canonical(R"({"type":"subscriptions","value":{"subscriber":"win_runner","subscriptions":["desktop_colour"]}})"));
  g_Sent.clear();
  Wallpaper_HandleMessage(R"({"type":"connected"})");
  ASSERT_EQ(g_Sent.size(), 3u);  // definition, config, subscriptions
  EXPECT_NE(Canonical(g_Sent[2]).find(R"("type":"subscriptions")"), std::string::npos) << g_Sent[2];
}

// The kinds of the defaults reach the companion (int64 in json_stringify's tagged
// form) and come back with a reset; an update brings its own kinds.
TEST_F(WallpaperMode, SettingsKeepTheirKindsThroughTheMessages) {
  Owned definition;
  RValue_SetArray(&definition.v, Array_NewWithLength(2));
  AddElement(&definition.v, 0, "count", test_common::I32(7));
  AddElement(&definition.v, 1, "seed", test_common::I64(kSeed));
  CallWithValue("wallpaper_set_config", &definition.v);
  ASSERT_EQ(g_Sent.size(), 2u);
  EXPECT_EQ(Canonical(g_Sent[1]),
            Canonical(R"({"type":"config","value":{"count":7,"seed":"@i64@1000000000000001$i64$"}})"));
  const auto kindOf = [](const char* name) {
    Owned config;
    if (!Wallpaper_GetConfig(&config.v)) return -1;
    const RValue* v = Member(config.v, name);
    return v != nullptr ? static_cast<int>(RValue_Kind(*v)) : -1;
  };
  EXPECT_EQ(kindOf("count"), VALUE_INT32);
  EXPECT_EQ(kindOf("seed"), VALUE_INT64);
  Wallpaper_HandleMessage(R"({"type":"config_update","value":{"seed":3}})");
  EXPECT_EQ(kindOf("seed"), VALUE_REAL);
  EXPECT_EQ(kindOf("count"), -1);  // replaced as a whole
  // A reset reads the defaults' text again: the tagged int64 comes back as one,
  // a whole number as a number.
  Wallpaper_HandleMessage(R"({"type":"config_reset"})");
  EXPECT_EQ(kindOf("seed"), VALUE_INT64);
  EXPECT_EQ(kindOf("count"), VALUE_REAL);
  EXPECT_EQ(Canonical(g_Sent.back()),
            Canonical(R"({"type":"config","value":{"count":7.0,"seed":"@i64@1000000000000001$i64$"}})"));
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
  EXPECT_EQ(Canonical(ReadMessages(companion, 2)),
            Canonical(std::vector<std::string>{R"({"type":"config_definition","value":[{"name":"speed","value":2.0}]})",
                       R"({"type":"config","value":{"speed":2.0}})"}));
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
  EXPECT_EQ(Canonical(ReadMessages(companion, 2)),
            Canonical(std::vector<std::string>{R"({"type":"config_definition","value":[{"name":"speed","value":2.0}]})",
                       R"({"type":"config","value":{"speed":9.0}})"}));
  Wallpaper_Shutdown();
  ::close(companion);
  ::close(listener);
  g_CommandLine.wallpaper = false;
  Wallpaper_SetPort(kWallpaperPort);
  Wallpaper_Reset();
  Function_Clear();
}

}  // namespace
