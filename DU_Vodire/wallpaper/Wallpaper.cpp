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
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// One script value held by the runner: released when replaced or destroyed.
struct Held {
  RValue v;
  Held() { RValue_SetUndefined(&v); }
  ~Held() { RValue_Free(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ZRObjectBase* Object() const { return RValue_Kind(v) == VALUE_OBJECT ? v.pObj : nullptr; }
};

// A store: the struct {"type": ..., "value": ...} that a read of the variables
// looks into. It lives as a global object of the collector while the runner holds
// it, so the settings a script reads stay the runner's until they are replaced.
struct Store {
  RValue value;
  bool held = false;
};

struct WallpaperState {
  bool hasDefinition = false;
  std::string definitionMessage;
  std::string initialConfig;  // the JSON of the default settings struct
  Store config;
  bool hasSubscriptions = false;
  std::string subscriptionsMessage;
  Store subscriptionData;
};
WallpaperState g_Wallpaper;

void DestroyStore(Store* store) {
  if (!store->held) return;
  if (RValue_Kind(store->value) == VALUE_OBJECT) GC_RemoveGlobalObject(store->value.pObj);
  RValue_Free(&store->value);
  store->held = false;
}

// A new struct with the members "type" (a text) and "value" (a copy of value).
void NewTypedStruct(RValue* out, const char* type, const RValue* value) {
  Struct_New(out);
  ZRObjectBase::AddString(out->pObj, "type", type, kMember);
  ZRObjectBase::AddValue(out->pObj, "value", value, kMember);
}

// Replaces the store by {"type": type, "value": value}.
void MakeStore(Store* store, const char* type, const RValue* value) {
  DestroyStore(store);
  NewTypedStruct(&store->value, type, value);
  GC_AddGlobalObject(store->value.pObj);
  store->held = true;
}

// The JSON text of {"type": type, "value": value}.
std::string TypedJson(const char* type, const RValue* value) {
  Held message;
  NewTypedStruct(&message.v, type, value);
  return Json_Stringify(&message.v, false);
}

// The store's "value" member, or null.
RValue* StoreValue(const Store& store) {
  if (!store.held || RValue_Kind(store.value) != VALUE_OBJECT) return nullptr;
  return store.value.pObj->FindMemberByName("value");
}

struct Network {
  int socket = -1;
  int64_t lastPing = 0;
  bool created = false;
};
Network g_Network;

// Bytes from the companion not handled yet: the next message starts at `at`.
// They outlive a frame, so a message split over two frames' reads arrives whole:
// dropping them would leave the rest of the stream read from the middle of a
// message, its bytes taken for lengths.
struct Received {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
Received g_Received;
WallpaperSendFn g_Sender = nullptr;
int32_t g_Port = kWallpaperPort;

struct JsonPut {
  void operator()(json_object* o) const { json_object_put(o); }
};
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

// The text of a string member, or null.
const char* TextOf(const RValue* v) {
  return v != nullptr && RValue_Kind(*v) == VALUE_STRING ? RValue_StringText(v) : nullptr;
}

// A member's value, or null when absent or unset.
const RValue* MemberOf(ZRObjectBase* object, const char* name) {
  const RValue* v = object->FindMemberByName(name);
  return v != nullptr && RValue_Kind(*v) != VALUE_UNSET ? v : nullptr;
}

// One definition array into the struct `out`; false after the script error
// (which returns only while errors are suppressed).
bool ParseDefinitionArray(const RValue* array, ZRObjectBase* out) {
  const int32_t n = array->pRefArray != nullptr ? array->pRefArray->length : 0;
  for (int32_t i = 0; i < n; ++i) {
    const RValue* e = &array->pRefArray->items[i];
    if (RValue_Kind(*e) != VALUE_OBJECT || e->pObj == nullptr) {
      ZRError("Error in LiveWallpaper config definition. Array members should be objects.");
      return false;
    }
    ZRObjectBase* element = e->pObj;
    if (element->m_members == nullptr) continue;
    const char* type = TextOf(MemberOf(element, "type"));
    const char* name = TextOf(MemberOf(element, "name"));
    const RValue* value = MemberOf(element, "value");
    const RValue* children = MemberOf(element, "children");
    const bool section = type != nullptr && std::strcmp(type, "section") == 0;
    if (section && children != nullptr) {
      if (RValue_Kind(*children) != VALUE_ARRAY) {
        ZRError("Error in LiveWallpaper config definition. Expected array in children property in section.");
        return false;
      }
      Held sub;
      Struct_New(&sub.v);
      if (!ParseDefinitionArray(children, sub.v.pObj)) return false;
      if (name != nullptr) ZRObjectBase::AddValue(out, name, &sub.v, kMember);
      continue;
    }
    if (name == nullptr || value == nullptr) continue;
    switch (RValue_Kind(*value)) {
      case VALUE_BOOL:
        ZRObjectBase::AddReal(out, name, value->val > 0.5 ? 1.0 : 0.0, kMember);
        break;
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
        ZRObjectBase::AddValue(out, name, value, kMember);
        break;
      default:
        ZRError("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", name,
                static_cast<int>(RValue_Kind(*value)));
        return false;
    }
  }
  return true;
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

// New settings or desktop data: the store's value is replaced as a whole (no
// merging of members), then the event runs. Nothing before the store exists.
void ApplyToStore(Store* store, const RValue* value, int32_t event) {
  if (!store->held) return;
  if (RValue_Kind(*value) != VALUE_OBJECT || value->pObj == nullptr) {
    ZRError("Error in LiveWallpaper config update. Expected object as argument.");
    return;
  }
  RValue* current = StoreValue(*store);
  if (current == nullptr || RValue_Kind(*current) != VALUE_OBJECT) return;
  ZRObjectBase::AddValue(store->value.pObj, "value", value, kMember);
  FireEvent(event);
}

void ResetConfig() {
  if (!g_Wallpaper.config.held) return;
  Held defaults;
  if (!Json_Parse(&defaults.v, g_Wallpaper.initialConfig.c_str())) {
    ZRError("JSON parse error of LiveWallpaper config update.");
    return;
  }
  ApplyToStore(&g_Wallpaper.config, &defaults.v, kWallpaperConfigEvent);
  Send(Wallpaper_ConfigMessage());
}

void F_WallpaperSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  (void)result;
  if (argc < 1 || args[0].kind != VALUE_ARRAY) {
    ZRError("Error in LiveWallpaper config definition. Expected array.");
    return;
  }
  Held settings;
  if (!Wallpaper_ParseDefinition(&args[0], &settings.v)) {
    ZRError("Error parsing LiveWallpaper initial config.");
    return;
  }
  g_Wallpaper.definitionMessage = TypedJson("config_definition", &args[0]);
  g_Wallpaper.hasDefinition = true;
  MakeStore(&g_Wallpaper.config, "config", &settings.v);
  g_Wallpaper.initialConfig = Json_Stringify(&settings.v, false);
  FireEvent(kWallpaperConfigEvent);
  if (g_CommandLine.wallpaper) {
    Send(g_Wallpaper.definitionMessage);
    Send(Wallpaper_ConfigMessage());
  }
}

void F_WallpaperSetSubscriptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  (void)result;
  if (!g_CommandLine.wallpaper || argc < 1) return;
  if (RValue_Kind(args[0]) != VALUE_ARRAY) {
    ZRError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
    return;
  }
  const RefCountedArray* source = args[0].pRefArray;
  const int32_t n = source != nullptr ? source->length : 0;
  Held names;
  RValue_SetArray(&names.v, Array_NewWithLength(n));
  bool mouse = false;
  for (int32_t i = 0; i < n; ++i) {
    const char* name = TextOf(&source->items[i]);
    if (name == nullptr) {
      ZRError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
      return;
    }
    RValue_Copy(&names.v.pRefArray->items[i], &source->items[i]);
    mouse = mouse || std::strcmp(name, "desktop_mouse") == 0;
  }
  Window_SetMouseHook(mouse);
  Held body;
  Struct_New(&body.v);
  ZRObjectBase::AddString(body.v.pObj, "subscriber", "win_runner", kMember);
  ZRObjectBase::AddValue(body.v.pObj, "subscriptions", &names.v, kMember);
  g_Wallpaper.subscriptionsMessage = TypedJson("subscriptions", &body.v);
  g_Wallpaper.hasSubscriptions = true;
  Held empty;
  Struct_New(&empty.v);
  MakeStore(&g_Wallpaper.subscriptionData, "subscription_data", &empty.v);
  Send(g_Wallpaper.subscriptionsMessage);
}

// A store's value for a variable read; false (no value) before the store exists.
bool ReadStore(const Store& store, RValue* out) {
  const RValue* value = StoreValue(store);
  if (value == nullptr) return false;
  RValue_Copy(out, value);
  return true;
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

bool Wallpaper_ParseDefinition(const RValue* definition, RValue* settings) {
  RValue_Free(settings);
  Held out;
  Struct_New(&out.v);
  if (definition != nullptr && RValue_Kind(*definition) == VALUE_ARRAY && !ParseDefinitionArray(definition, out.v.pObj))
    return false;
  *settings = out.v;
  RValue_SetUndefined(&out.v);
  return true;
}

bool Wallpaper_GetConfig(RValue* out) { return ReadStore(g_Wallpaper.config, out); }

bool Wallpaper_GetSubscriptionData(RValue* out) { return ReadStore(g_Wallpaper.subscriptionData, out); }

std::string Wallpaper_DefinitionMessage() { return g_Wallpaper.definitionMessage; }
std::string Wallpaper_ConfigMessage() {
  return g_Wallpaper.config.held ? Json_Stringify(&g_Wallpaper.config.value, false) : std::string();
}
std::string Wallpaper_SubscriptionsMessage() { return g_Wallpaper.subscriptionsMessage; }

bool Wallpaper_Receive(const uint8_t* bytes, size_t size) {
  CompactReceived();
  g_Received.bytes.insert(g_Received.bytes.end(), bytes, bytes + size);
  return HandleReceived();
}

void Wallpaper_HandleMessage(const std::string& text) {
  Held packet;
  {
    const JsonRef tree = ParsePacket(text);
    if (tree == nullptr) {
      ZRError("JSON parse error of packet.");
      return;
    }
    Json_ToValue(&packet.v, "", tree.get());
  }
  ZRObjectBase* object = packet.Object();
  if (object == nullptr) {
    ZRError("Unsupported structure of packet.");
    return;
  }
  if (object->m_members == nullptr) return;
  const char* type = TextOf(MemberOf(object, "type"));
  if (type == nullptr) return;
  const RValue* value = MemberOf(object, "value");
  const std::string t = type;
  if (t == "config_update") {
    if (value != nullptr) ApplyToStore(&g_Wallpaper.config, value, kWallpaperConfigEvent);
  } else if (t == "config_reset") {
    ResetConfig();
  } else if (t == "connected") {
    if (value != nullptr) ApplyToStore(&g_Wallpaper.config, value, kWallpaperConfigEvent);
    if (g_Wallpaper.hasDefinition) Send(g_Wallpaper.definitionMessage);
    if (g_Wallpaper.config.held) Send(Wallpaper_ConfigMessage());
    if (g_Wallpaper.hasSubscriptions) Send(g_Wallpaper.subscriptionsMessage);
  } else if (t == "subscription_data") {
    if (value != nullptr) ApplyToStore(&g_Wallpaper.subscriptionData, value, kWallpaperSubscriptionEvent);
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
  DestroyStore(&g_Wallpaper.config);
  DestroyStore(&g_Wallpaper.subscriptionData);
  g_Wallpaper = WallpaperState();
}

void Wallpaper_RegisterVariables() {
  Variable_RegisterBuiltin("wallpaper_config", GV_WallpaperConfig, nullptr);
  Variable_RegisterBuiltin("wallpaper_subscription_data", GV_WallpaperSubscriptionData, nullptr);
}

void Wallpaper_RegisterFunctions() {
  Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1, false);
  Function_Add("wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1, false);
}
