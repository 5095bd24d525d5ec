// Live-wallpaper declarations, the companion's messages and the connection.
#include "DU_Vodire/wallpaper/Wallpaper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

struct WallpaperState {
  bool hasConfig = false;
  std::string definitionMessage;
  std::string initialConfig;  // the settings object's JSON text
  std::string config;         // the current settings
  bool hasSubscriptions = false;
  std::string subscriptionsMessage;
  std::string subscriptionData = "{}";
};
WallpaperState g_Wallpaper;

// The structs the two variables read: made when their text changes, kept alive as
// global objects, so every read sees the same struct until the next change.
struct CachedStruct {
  RValue value{};
  bool valid = false;
};
CachedStruct g_ConfigValue, g_SubscriptionValue;

void ForgetCached(CachedStruct* c) {
  if (c->valid && RValue_Kind(c->value) == VALUE_OBJECT) GC_RemoveGlobalObject(c->value.pObj);
  if (c->valid) RValue_Free(&c->value);
  c->value = RValue{};
  c->value.kind = VALUE_UNDEFINED;
  c->valid = false;
}

bool ReadCached(CachedStruct* c, const std::string& text, RValue* out) {
  if (!c->valid) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    if (!Json_Parse(&v, text.c_str())) return false;
    c->value = v;
    c->valid = true;
    if (RValue_Kind(c->value) == VALUE_OBJECT) GC_AddGlobalObject(c->value.pObj);
  }
  RValue_Copy(out, &c->value);
  return true;
}

struct Network {
  int socket = -1;
  int64_t lastPing = 0;
  bool created = false;
};
Network g_Network;

// Bytes from the companion not handled yet: the next message starts at `at`.
// They outlive a frame, so a message split over two frames' reads arrives whole.
struct Received {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
Received g_Received;
WallpaperSendFn g_Sender = nullptr;
int32_t g_Port = kWallpaperPort;

std::string Stringify(json_object* o) { return json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN); }

struct JsonPut {
  void operator()(json_object* o) const { json_object_put(o); }
};
// Holds one reference: a script error raised while a packet is being applied
// (a bad value, or one raised by the events it runs) still lets go of it.
using JsonRef = std::unique_ptr<json_object, JsonPut>;

// The one JSON text of a message; null when it does not parse or when anything
// but white space follows it (a message is exactly one value).
JsonRef ParsePacket(const std::string& text) {
  json_tokener* tokener = json_tokener_new();
  if (tokener == nullptr) return nullptr;
  // The terminating zero is passed too: it ends a number at the end of the text.
  JsonRef value(json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size() + 1)));
  size_t end = json_tokener_get_parse_end(tokener);
  const bool parsed = json_tokener_get_error(tokener) == json_tokener_success;
  json_tokener_free(tokener);
  if (!parsed || value == nullptr) return nullptr;
  while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) != 0) ++end;
  if (end < text.size()) return nullptr;
  return value;
}

uint32_t LengthAt(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void DropReceived() { g_Received = Received(); }

// Moves the bytes not handled yet to the front.
void CompactReceived() {
  if (g_Received.at == 0) return;
  g_Received.bytes.erase(g_Received.bytes.begin(),
                         g_Received.bytes.begin() + static_cast<std::ptrdiff_t>(g_Received.at));
  g_Received.at = 0;
}

// Handles every complete message held, in order. Each is taken off before it is
// handled: a script error raised by one leaves the rest for the next frame. The
// state is re-read after every message, as the events it runs may end the game.
bool HandleReceived() {
  while (g_Received.bytes.size() - g_Received.at >= 4) {
    const uint32_t n = LengthAt(g_Received.bytes, g_Received.at);
    if (n > kWallpaperMaxMessage) {
      g_MainConsole->Output("NetworkManager::Process, message of %u bytes is too long, connection dropped.\n", n);
      DropReceived();
      return false;
    }
    if (g_Received.bytes.size() - g_Received.at - 4 < n) break;
    const std::string message(reinterpret_cast<const char*>(g_Received.bytes.data() + g_Received.at + 4), n);
    g_Received.at += 4 + static_cast<size_t>(n);
    g_MainConsole->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", static_cast<int>(n),
                          message.c_str());
    Wallpaper_HandleMessage(message);
  }
  if (g_Received.at == g_Received.bytes.size()) {
    g_Received.bytes.clear();
    g_Received.at = 0;
  }
  return true;
}

// One definition array into `out` (an object); false with the error text.
bool ParseDefinitionArray(json_object* array, json_object* out, std::string* error) {
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    json_object* e = json_object_array_get_idx(array, i);
    if (!json_object_is_type(e, json_type_object)) {
      *error = "Error in LiveWallpaper config definition. Array members should be objects.";
      return false;
    }
    json_object *type = nullptr, *name = nullptr, *value = nullptr, *children = nullptr;
    json_object_object_get_ex(e, "type", &type);
    json_object_object_get_ex(e, "name", &name);
    json_object_object_get_ex(e, "value", &value);
    json_object_object_get_ex(e, "children", &children);
    const bool section = type != nullptr && json_object_is_type(type, json_type_string) &&
                         std::strcmp(json_object_get_string(type), "section") == 0;
    const char* key = name != nullptr && json_object_is_type(name, json_type_string) ? json_object_get_string(name)
                                                                                      : nullptr;
    if (section && children != nullptr) {
      if (!json_object_is_type(children, json_type_array)) {
        *error = "Error in LiveWallpaper config definition. Expected array in children property in section.";
        return false;
      }
      json_object* sub = json_object_new_object();
      if (!ParseDefinitionArray(children, sub, error)) {
        json_object_put(sub);
        return false;
      }
      if (key != nullptr) {
        json_object_object_add(out, key, sub);
      } else {
        json_object_put(sub);
      }
      continue;
    }
    if (key == nullptr || value == nullptr || json_object_is_type(value, json_type_null)) continue;
    switch (json_object_get_type(value)) {
      case json_type_boolean:
        json_object_object_add(out, key, json_object_new_int(json_object_get_boolean(value) ? 1 : 0));
        break;
      case json_type_int:
      case json_type_double:
      case json_type_string:
        json_object_object_add(out, key, json_object_get(value));
        break;
      default: {
        const int kind = json_object_is_type(value, json_type_array) ? 2 : 6;
        char text[512];
        std::snprintf(text, sizeof text,
                      "Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.",
                      key, kind);
        *error = text;
        return false;
      }
    }
  }
  return true;
}

std::string Message(const char* type, const std::string& valueJson) {
  return std::string("{\"type\":\"") + type + "\",\"value\":" + valueJson + "}";
}

int32_t Send(const std::string& json) {
  const std::vector<uint8_t> bytes = Wallpaper_Frame(json);
  if (g_Sender != nullptr) return g_Sender(bytes);
  if (g_Network.socket < 0) return -1;
  const ssize_t n = ::send(g_Network.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n != static_cast<ssize_t>(bytes.size())) {
    g_MainConsole->Output("Error sending packet. Error code: %i!\n", static_cast<int>(n));
    return -1;
  }
  return static_cast<int32_t>(n);
}

void FireEvent(int32_t subtype) { PerformEvent_AllInstances(kEventOther, subtype); }

// A received settings or data object (JSON text); false when it is not an object.
bool ApplyObject(json_object* value, std::string* store, int32_t event) {
  if (!json_object_is_type(value, json_type_object)) {
    ZRError("Error in LiveWallpaper config update. Expected object as argument.");
    return false;
  }
  *store = Stringify(value);
  ForgetCached(store == &g_Wallpaper.config ? &g_ConfigValue : &g_SubscriptionValue);
  FireEvent(event);
  return true;
}

bool ValueOf(const RValue* v, std::string* json) {
  *json = Json_ValueText(v);
  return true;
}

void F_WallpaperSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  (void)result;
  if (argc < 1 || args[0].kind != VALUE_ARRAY) {
    ZRError("Error in LiveWallpaper config definition. Expected array.");
    return;
  }
  std::string definition, settings, error;
  ValueOf(&args[0], &definition);
  if (!Wallpaper_ParseDefinition(definition, &settings, &error)) {
    ZRErrorText(error.c_str());
    return;
  }
  g_Wallpaper.hasConfig = true;
  g_Wallpaper.definitionMessage = Message("config_definition", definition);
  g_Wallpaper.initialConfig = settings;
  g_Wallpaper.config = settings;
  ForgetCached(&g_ConfigValue);
  FireEvent(kWallpaperConfigEvent);
  if (g_CommandLine.wallpaper) {
    Send(g_Wallpaper.definitionMessage);
    Send(Wallpaper_ConfigMessage());
  }
}

void F_WallpaperSetSubscriptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  (void)result;
  if (!g_CommandLine.wallpaper || argc < 1) return;
  std::string names;
  ValueOf(&args[0], &names);
  json_object* array = json_tokener_parse(names.c_str());
  bool mouse = false;
  if (array == nullptr || !json_object_is_type(array, json_type_array)) {
    if (array != nullptr) json_object_put(array);
    ZRError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
    return;
  }
  for (size_t i = 0; i < json_object_array_length(array); ++i) {
    json_object* e = json_object_array_get_idx(array, i);
    if (!json_object_is_type(e, json_type_string)) {
      json_object_put(array);
      ZRError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
      return;
    }
    mouse = mouse || std::strcmp(json_object_get_string(e), "desktop_mouse") == 0;
  }
  Window_SetMouseHook(mouse);
  g_Wallpaper.hasSubscriptions = true;
  g_Wallpaper.subscriptionsMessage =
      Message("subscriptions", "{\"subscriber\":\"win_runner\",\"subscriptions\":" + Stringify(array) + "}");
  g_Wallpaper.subscriptionData = "{}";
  ForgetCached(&g_SubscriptionValue);
  json_object_put(array);
  Send(g_Wallpaper.subscriptionsMessage);
}

bool GV_WallpaperConfig(CInstance*, int32_t, RValue* result) {
  RValue_Free(result);
  return Wallpaper_GetConfig(result);
}
bool GV_WallpaperSubscriptionData(CInstance*, int32_t, RValue* result) {
  RValue_Free(result);
  return Wallpaper_GetSubscriptionData(result);
}

}  // namespace

std::vector<uint8_t> Wallpaper_Frame(const std::string& json) {
  std::vector<uint8_t> out(4 + json.size());
  const uint32_t n = static_cast<uint32_t>(json.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  std::memcpy(out.data() + 4, json.data(), json.size());
  return out;
}

std::vector<std::string> Wallpaper_Unframe(std::vector<uint8_t>* buffer) {
  std::vector<std::string> messages;
  size_t at = 0;
  while (buffer->size() - at >= 4) {
    const uint32_t n = LengthAt(*buffer, at);
    if (buffer->size() - at - 4 < n) break;
    messages.emplace_back(reinterpret_cast<const char*>(buffer->data() + at + 4), n);
    at += 4 + static_cast<size_t>(n);
  }
  buffer->erase(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(at));
  return messages;
}

bool Wallpaper_ParseDefinition(const std::string& definitionJson, std::string* settingsJson, std::string* error) {
  json_object* array = json_tokener_parse(definitionJson.c_str());
  json_object* out = json_object_new_object();
  bool ok = true;
  if (array != nullptr && json_object_is_type(array, json_type_array)) ok = ParseDefinitionArray(array, out, error);
  if (ok) *settingsJson = Stringify(out);
  json_object_put(out);
  if (array != nullptr) json_object_put(array);
  return ok;
}

bool Wallpaper_GetConfig(RValue* out) {
  return g_Wallpaper.hasConfig && ReadCached(&g_ConfigValue, g_Wallpaper.config, out);
}

bool Wallpaper_GetSubscriptionData(RValue* out) {
  return g_Wallpaper.hasSubscriptions && ReadCached(&g_SubscriptionValue, g_Wallpaper.subscriptionData, out);
}

std::string Wallpaper_DefinitionMessage() { return g_Wallpaper.definitionMessage; }
std::string Wallpaper_ConfigMessage() {
  return g_Wallpaper.hasConfig ? Message("config", g_Wallpaper.config) : std::string();
}
std::string Wallpaper_SubscriptionsMessage() { return g_Wallpaper.subscriptionsMessage; }

bool Wallpaper_Receive(const uint8_t* bytes, size_t size) {
  CompactReceived();
  g_Received.bytes.insert(g_Received.bytes.end(), bytes, bytes + size);
  return HandleReceived();
}

void Wallpaper_HandleMessage(const std::string& text) {
  const JsonRef packet = ParsePacket(text);
  if (packet == nullptr) {
    ZRError("JSON parse error of packet.");
    return;
  }
  if (!json_object_is_type(packet.get(), json_type_object)) {
    ZRError("Unsupported structure of packet.");
    return;
  }
  json_object *type = nullptr, *value = nullptr;
  json_object_object_get_ex(packet.get(), "type", &type);
  json_object_object_get_ex(packet.get(), "value", &value);
  const std::string t = type != nullptr && json_object_is_type(type, json_type_string) ? json_object_get_string(type)
                                                                                       : std::string();
  if (t == "config_update") {
    if (value != nullptr && g_Wallpaper.hasConfig) ApplyObject(value, &g_Wallpaper.config, kWallpaperConfigEvent);
  } else if (t == "config_reset") {
    if (g_Wallpaper.hasConfig) {
      g_Wallpaper.config = g_Wallpaper.initialConfig;
      ForgetCached(&g_ConfigValue);
      FireEvent(kWallpaperConfigEvent);
      Send(Wallpaper_ConfigMessage());
    }
  } else if (t == "connected") {
    if (value != nullptr && g_Wallpaper.hasConfig) ApplyObject(value, &g_Wallpaper.config, kWallpaperConfigEvent);
    if (!g_Wallpaper.definitionMessage.empty()) Send(g_Wallpaper.definitionMessage);
    if (g_Wallpaper.hasConfig) Send(Wallpaper_ConfigMessage());
    if (!g_Wallpaper.subscriptionsMessage.empty()) Send(g_Wallpaper.subscriptionsMessage);
  } else if (t == "subscription_data") {
    if (value != nullptr && g_Wallpaper.hasSubscriptions)
      ApplyObject(value, &g_Wallpaper.subscriptionData, kWallpaperSubscriptionEvent);
  }
}

namespace {

void Connect() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (s < 0) return;
  int size = static_cast<int>(kWallpaperBufferSize);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  g_MainConsole->Output("Connecting to %s:%i...\n", "localhost", g_Port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(g_Port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int r = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (r != 0 && errno != EINPROGRESS) {
    g_MainConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", "localhost", g_Port,
                          r, errno);
    ::close(s);
    return;
  }
  g_Network.socket = s;
}

// Bytes held from the old connection are no part of the next one's stream.
void CloseSocket() {
  if (g_Network.socket >= 0) ::close(g_Network.socket);
  g_Network.socket = -1;
  DropReceived();
}

}  // namespace

void Wallpaper_CreateNetwork() {
  g_Network = Network();
  g_Network.created = true;
  Connect();
}

void Wallpaper_Process() {
  if (!g_Network.created) return;
  const int64_t now = Clock_NowMicros();
  if (now - g_Network.lastPing >= kWallpaperPingMicros) {
    g_Network.lastPing = now;
    if (g_Network.socket < 0) Connect();
    if (g_Network.socket < 0) return;
    if (Send("{\"type\": \"ping\"}") < 0) {
      CloseSocket();
      return;
    }
  }
  if (g_Network.socket < 0) return;
  int waiting = 0;
  if (ioctl(g_Network.socket, FIONREAD, &waiting) != 0 || waiting <= 0) return;
  // Read straight onto the end of what is held from earlier frames.
  CompactReceived();
  std::vector<uint8_t>& bytes = g_Received.bytes;
  for (;;) {
    const size_t held = bytes.size();
    bytes.resize(held + kWallpaperBufferSize);
    const ssize_t n = ::recv(g_Network.socket, bytes.data() + held, kWallpaperBufferSize, 0);
    bytes.resize(held + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n <= 0) break;
    g_MainConsole->Output("NetworkManager::Process, read %i bytes.\n", static_cast<int>(n));
  }
  if (!HandleReceived()) CloseSocket();
}

void Wallpaper_Shutdown() {
  CloseSocket();
  g_Network = Network();
}

void Wallpaper_SetSender(WallpaperSendFn sender) { g_Sender = sender; }

void Wallpaper_SetPort(int32_t port) { g_Port = port; }

void Wallpaper_Reset() {
  g_Wallpaper = WallpaperState();
  ForgetCached(&g_ConfigValue);
  ForgetCached(&g_SubscriptionValue);
}

void Wallpaper_RegisterVariables() {
  Variable_RegisterBuiltin("wallpaper_config", GV_WallpaperConfig, nullptr);
  Variable_RegisterBuiltin("wallpaper_subscription_data", GV_WallpaperSubscriptionData, nullptr);
}

void Wallpaper_RegisterFunctions() {
  Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1, false);
  Function_Add("wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1, false);
}
