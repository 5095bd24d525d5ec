// The network built-ins: read the arguments, call the socket layer, write the
// result. Misuse raises script errors; failures of the network itself come back
// as negative results and console lines.
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

// Defines the signature the built-ins below share. Both instance pointers stay unnamed because
// none of these functions uses them. A body normally writes its failure value to result first,
// then checks and reads its arguments, so an early return leaves a valid answer behind. Argument i
// of the script call is args[i], and argc matters only to the built-ins that test it.
#define BUILTIN(fn) void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Frees the old value before writing the new one. The built-ins call this twice, first for the
// failure value and again for the outcome, and the second call must not drop a string or object
// that result might still hold.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

void Log(const char* text) {
  // The text goes through "%s", so a percent sign inside a message is printed and not taken as a
  // format directive. Without a console the message is dropped.
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}

// The live-wallpaper refusal every built-in starts with.
void CheckWallpaper() {
  if (g_CommandLine.wallpaper) ZRError("Error :: %s invalid in a Live Wallpaper\n", Function_CurrentName());
}

// Starts the network on first use. The create, connect, broadcast and resolve built-ins call it
// before they touch the socket layer. network_send_packet and network_send_raw do not, as they
// return early unless the id yields a socket.
void EnsureStarted() {
  if (!g_network_started) Network_Startup();
}

// Looks an id up in the slot table, with the range test first so that a script's number never
// indexes outside it. The result points into the shared table and not to a copy, so callers hold
// NetworkLock while they use it. A used slot can hold a socket or a server, and the caller has to
// test which one is set.
const SocketSlot* SlotOf(int32_t id) {
  if (id < 0 || id >= kSocketTableSize || !g_SocketSlots[id].inUse) return nullptr;
  return &g_SocketSlots[id];
}

// The buffer argument (null when it names no buffer) and its first `size` bytes,
// never past its memory.
IBuffer* BufferArg(RValue* args, int i, int32_t* size) {
  // size goes in as the requested count and comes out as the usable one. With a buffer of 64
  // bytes, a request for 100 becomes 64 and a request for -5 becomes 0. When the buffer is null
  // the count is left untouched, so callers must test the pointer before using either.
  const int32_t index = static_cast<int32_t>(ZRGetRefChecked(args, i, REFTYPE_BUFFER, nullptr, true, true));
  IBuffer* b = Buffer_Get(index);
  if (b != nullptr && size != nullptr) {
    if (*size < 0) *size = 0;
    if (*size > b->m_Size) *size = b->m_Size;
  }
  return b;
}

// Reserves a slot and puts a new zrSocket in it, returning the slot number or -1. Kinds udp, 4 and
// 5 are also opened here with Create, unless takeLockOnlyForSlot is true; then the caller opens
// the socket itself, as network_create_socket_ext does. Other kinds are only allocated.
int32_t CreateSocket(int32_t kind, bool takeLockOnlyForSlot) {
  if (kind == eSocketType_bluetooth) {
    ZRError("Error: Bluetooth not yet implemented");
    return -1;
  }
  int32_t slot;
  {
    // The lock covers both finding the slot and filling it, so no other holder of the lock sees a
    // reserved slot without its socket. network_create_socket already holds the lock when it gets
    // here, so NetworkLock has to allow nesting on one thread.
    NetworkLock lock;
    slot = Network_AllocSocketSlot();
    if (slot < 0) {
      ZRError("Cannot allocate any more sockets");
      return -1;
    }
    zrSocket* s = new zrSocket(kind);
    s->id = slot;
    s->AllocBuffer(kScriptReceiveBuffer);
    g_SocketSlots[slot].socket = s;
    if (!takeLockOnlyForSlot && (kind == eSocketType_udp || kind == 4 || kind == 5)) s->Create();
  }
  return slot;
}

BUILTIN(F_NetworkCreateSocket) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  EnsureStarted();
  NetworkLock lock;
  SetReal(result, CreateSocket(ZRGetInt32(args, 0), false));
}

BUILTIN(F_NetworkCreateSocketExt) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  EnsureStarted();
  const int32_t kind = ZRGetInt32(args, 0);
  const int32_t port = ZRGetInt32(args, 1);
  // Passing true postpones Create, so that opening and binding happen together below, with a
  // single place that gives the slot back on failure.
  const int32_t slot = CreateSocket(kind, true);
  if (slot < 0) return;
  NetworkLock lock;
  zrSocket* s = g_SocketSlots[slot].socket;
  s->Create();
  // Kind 3 is never bound here: the first test short-circuits and the socket is kept. For the
  // other kinds a nonzero bind result frees the slot, and the script gets the -1 written at the
  // start.
  if (kind != 3 && s->BindAny(static_cast<uint32_t>(port)) != 0) {
    FreeSocket(slot);
    return;
  }
  // A requested port of 0 leaves s->port as the socket layer set it. Any other number is recorded
  // as given, so 6510 stores 6510.
  s->port = static_cast<uint32_t>(port) != 0 ? static_cast<uint32_t>(port) : s->port;
  SetReal(result, slot);
}

// Shared body of the two server built-ins, which differ only in the raw flag handed to zrServer.
// All argument checks come before a slot is reserved, so a refused call has nothing to undo.
// Accepted client limits run from 1 to 1014; 0 and 1015 both raise an error and return -1.
void CreateServer(RValue& result, RValue* args, bool raw) {
  SetReal(result, -1);
  CheckWallpaper();
  EnsureStarted();
  const int32_t kind = ZRGetInt32(args, 0);
  const int32_t port = ZRGetInt32(args, 1);
  const int32_t limit = ZRGetInt32(args, 2);
  if (limit >= 1015) {
    ZRError("Maximum number of clients for server must be less than %d on this platform", 1014);
    return;
  }
  if (limit < 1) {
    ZRError("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (kind == eSocketType_bluetooth) {
    ZRError("Error: Bluetooth not yet implemented");
    return;
  }
  if (kind == eSocketType_wss) {
    ZRError("Error: WSS not yet implemented");
    return;
  }
  NetworkLock lock;
  const int32_t slot = Network_AllocSocketSlot();
  if (slot < 0) {
    ZRError("Cannot allocate anymore sockets");
    return;
  }
  zrServer* server = new zrServer(raw);
  g_SocketSlots[slot].server = server;
  // The server learns its id before Create runs, so whatever Create does can already refer to the
  // slot.
  server->SetId(slot);
  // Nonzero means the server could not be set up. FreeSocket then releases the slot, and the
  // result stays -1.
  if (server->Create(kind, static_cast<uint32_t>(port), limit, false) != 0) {
    FreeSocket(slot);
    return;
  }
  server->SetId(slot);
  SetReal(result, slot);
}

BUILTIN(F_NetworkCreateServer) {
  (void)argc;
  CreateServer(result, args, false);
}
BUILTIN(F_NetworkCreateServerRaw) {
  (void)argc;
  CreateServer(result, args, true);
}

// The socket of a connect built-in, or null after "Illegal socket index".
zrSocket* ConnectTarget(RValue* args) {
  const int32_t id = ZRGetInt32(args, 0);
  const SocketSlot* slot = SlotOf(id);
  if (slot == nullptr || slot->socket == nullptr) {
    ZRError("Illegal socket index");
    return nullptr;
  }
  return slot->socket;
}

// The argument count of the connect built-ins: a call from compiled code can
// pass any count, and each of them reads three arguments. The raw forms check it
// too, so that no form reads past the arguments it was given.
bool ConnectArgsOk(int argc) {
  if (argc == 3) return true;
  ZRError("Illegal argument count");
  return false;
}

// Forces asynchronous connects for one call.
struct AsyncScope {
  // The member initializer runs before the constructor body, so saved holds the earlier setting
  // and not the true written next. The destructor restores it on each way out of the calling
  // block, which keeps an async call from changing later plain connects. Callers hold NetworkLock,
  // since the flag is global.
  bool saved = g_network_async_connect;
  AsyncScope() { g_network_async_connect = true; }
  ~AsyncScope() { g_network_async_connect = saved; }
};

BUILTIN(F_NetworkConnect) {
  // The starting value here is 0, whereas the other three connect forms start from -1.
  SetReal(result, 0);
  CheckWallpaper();
  if (!ConnectArgsOk(argc)) return;
  EnsureStarted();
  NetworkLock lock;
  zrSocket* s = ConnectTarget(args);
  if (s == nullptr) return;
  // The flag is stored on the socket before connecting and is read again by the send built-ins,
  // which use it to warn about mixed raw and non-raw calls.
  s->raw = false;
  SetReal(result, s->ConnectWrap(ZRGetString(args, 1), static_cast<uint32_t>(ZRGetInt32(args, 2)), true));
}

BUILTIN(F_NetworkConnectAsync) {
  SetReal(result, -1);
  CheckWallpaper();
  if (!ConnectArgsOk(argc)) return;
  EnsureStarted();
  NetworkLock lock;
  zrSocket* s = ConnectTarget(args);
  if (s == nullptr) return;
  s->raw = false;
  AsyncScope async;
  // The async forms report the socket's own id on success, not the connect result. For socket 7, a
  // ConnectWrap result of 0 gives the script 7, while a negative one leaves -1.
  if (s->ConnectWrap(ZRGetString(args, 1), static_cast<uint32_t>(ZRGetInt32(args, 2)), true) >= 0)
    SetReal(result, s->id);
}

BUILTIN(F_NetworkConnectRaw) {
  SetReal(result, -1);
  CheckWallpaper();
  if (!ConnectArgsOk(argc)) return;
  EnsureStarted();
  NetworkLock lock;
  zrSocket* s = ConnectTarget(args);
  if (s == nullptr) return;
  s->raw = true;
  const char* address = ZRGetString(args, 1);
  const uint32_t port = static_cast<uint32_t>(ZRGetInt32(args, 2));
  // Web socket kinds need ConnectWrap even in raw mode, with its last argument false. Other kinds
  // call Connect directly. The async raw form below uses ConnectWrap for all kinds.
  SetReal(result, Network_IsWebSocketKind(s->kind) ? s->ConnectWrap(address, port, false) : s->Connect(address, port));
}

BUILTIN(F_NetworkConnectRawAsync) {
  SetReal(result, -1);
  CheckWallpaper();
  if (!ConnectArgsOk(argc)) return;
  EnsureStarted();
  NetworkLock lock;
  zrSocket* s = ConnectTarget(args);
  if (s == nullptr) return;
  s->raw = true;
  AsyncScope async;
  if (s->ConnectWrap(ZRGetString(args, 1), static_cast<uint32_t>(ZRGetInt32(args, 2)), false) >= 0)
    SetReal(result, s->id);
}

BUILTIN(F_NetworkSendPacket) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  NetworkLock lock;
  const int32_t id = ZRGetInt32(args, 0);
  zrSocket* s = Network_SlotSocket(id);
  if (s == nullptr) return;
  // The size is read before the buffer because BufferArg cuts it down in place to what the buffer
  // holds.
  int32_t size = ZRGetInt32(args, 2);
  IBuffer* b = BufferArg(args, 1, &size);
  // Only a warning: the packet is still sent. It comes before the null-buffer test, so it appears
  // even when there turns out to be nothing to send.
  if (Network_IsConnectionKind(s->kind) && s->raw)
    Log("WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  if (b == nullptr) return;
  if (Network_IsWebSocketKind(s->kind))
    SetReal(result, s->SendWebSocket(b->m_pData, static_cast<size_t>(size), true, false));
  else
    SetReal(result, s->SendPacket(b->m_pData, static_cast<size_t>(size)));
}

BUILTIN(F_NetworkSendRaw) {
  SetReal(result, -1);
  CheckWallpaper();
  NetworkLock lock;
  const int32_t id = ZRGetInt32(args, 0);
  zrSocket* s = Network_SlotSocket(id);
  if (s == nullptr) return;
  int32_t size = ZRGetInt32(args, 2);
  IBuffer* b = BufferArg(args, 1, &size);
  // The fourth argument is optional and counts as 0 when absent. Bit 1 asks for binary and bit 2
  // for text, so 0, 1 and 2 are the legal values. 3 asks for both and fails the first test, while
  // 4 passes it and fails the second because of the bit outside the mask.
  const int32_t options = argc > 3 ? ZRGetInt32(args, 3) : 0;
  if ((options & 3) == 3) {
    ZRError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    return;
  }
  if ((options & ~3) != 0) {
    ZRError("network_send_raw() - Invalid 'options' parameter");
    return;
  }
  if (Network_IsConnectionKind(s->kind) && !s->raw)
    Log("WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  if (b == nullptr) return;
  if (Network_IsWebSocketKind(s->kind)) {
    // Binary is the default on web sockets: only bit 2 changes the call, so options 0 and 1 send
    // the same way.
    SetReal(result, s->SendWebSocket(b->m_pData, static_cast<size_t>(size), false, (options & 2) != 0));
    return;
  }
  // Binary and text are distinctions of the web socket protocol, so on any other kind either flag
  // is reported as misuse.
  if (options & 1) ZRError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
  if (options & 2) ZRError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
  SetReal(result, s->Send(b->m_pData, static_cast<size_t>(size)));
}

BUILTIN(F_NetworkSendBroadcast) {
  (void)argc;
  SetReal(result, -1);
  CheckWallpaper();
  EnsureStarted();
  NetworkLock lock;
  const int32_t id = ZRGetInt32(args, 0);
  const int32_t port = ZRGetInt32(args, 1);
  int32_t size = ZRGetInt32(args, 3);
  IBuffer* b = BufferArg(args, 2, &size);
  // The buffer is checked before the socket, and the two failures differ: a bad buffer raises a
  // script error, a bad socket id only prints a console line. Both return -1.
  if (b == nullptr) {
    ZRError("Illegal Buffer ID");
    return;
  }
  zrSocket* s = Network_SlotSocket(id);
  if (s == nullptr) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
    return;
  }
  if (Network_IsConnectionKind(s->kind)) {
    Log("network_send_broadcast - can only send broadcast on UDP sockets\n");
    return;
  }
  const int32_t r = s->Broadcast(static_cast<uint32_t>(port), b->m_pData, static_cast<size_t>(size));
  // Success returns the clamped byte count, not the value from Broadcast. Asking for 200 bytes of
  // a 128-byte buffer returns 128. A negative result is passed on unchanged.
  SetReal(result, r < 0 ? r : size);
}

// Common path of the two UDP sends; framed is true for network_send_udp and false for the raw
// form. Unlike the other sends it hands over the buffer's index and the size as the script gave
// it, with no BufferArg clamping and no lock taken here.
void SendUdp(RValue& result, RValue* args, bool framed) {
  SetReal(result, -1);
  CheckWallpaper();
  const int32_t id = ZRGetInt32(args, 0);
  const char* host = ZRGetString(args, 1);
  const int32_t port = ZRGetInt32(args, 2);
  const int32_t buffer = static_cast<int32_t>(ZRGetRefChecked(args, 3, REFTYPE_BUFFER, nullptr, true, true));
  const int32_t size = ZRGetInt32(args, 4);
  SetReal(result, Network_SendUDP(id, host, static_cast<uint32_t>(port), buffer, size, framed));
}

BUILTIN(F_NetworkSendUdp) {
  (void)argc;
  SendUdp(result, args, true);
}
BUILTIN(F_NetworkSendUdpRaw) {
  (void)argc;
  SendUdp(result, args, false);
}

BUILTIN(F_NetworkResolve) {
  (void)argc;
  RValue_Free(&result);
  RValue_SetStringCopy(&result, "");
  CheckWallpaper();
  {
    // The lock is scoped to the start-up alone and released before the name is resolved. A name
    // lookup can block for a long time, and holding the lock through it would stall other users of
    // the socket table.
    NetworkLock lock;
    EnsureStarted();
  }
  char text[64];
  if (Network_ResolveToText(ZRGetString(args, 0), text)) {
    RValue_Free(&result);
    RValue_SetStringCopy(&result, text);
  }
}

BUILTIN(F_NetworkDestroy) {
  (void)argc;
  RValue_Free(&result);
  CheckWallpaper();
  FreeSocket(ZRGetInt32(args, 0));
}

BUILTIN(F_NetworkSetTimeout) {
  (void)argc;
  SetReal(result, 0);
  CheckWallpaper();
  NetworkLock lock;
  zrSocket* s = Network_SlotSocket(ZRGetInt32(args, 0));
  if (s == nullptr) return;
  // Negative arguments wrap to very large unsigned values: -1 becomes 4294967295.
  SetReal(result, s->SetTimeouts(static_cast<uint32_t>(ZRGetInt32(args, 1)), static_cast<uint32_t>(ZRGetInt32(args, 2))));
}

BUILTIN(F_NetworkSetConfig) {
  SetReal(result, 0);
  CheckWallpaper();
  NetworkLock lock;
  const int32_t option = argc > 0 ? ZRGetInt32(args, 0) : -1;
  const int32_t value = argc > 1 ? ZRGetInt32(args, 1) : 0;
  // The second argument means different things per option: a timeout for 0, a switch for 1 and a
  // socket id for 2 to 7. Looking it up before the switch does no harm, because SlotOf
  // range-checks it and options 0 and 1 ignore the outcome.
  const SocketSlot* slot = SlotOf(value);
  switch (option) {
    case 0: g_network_connect_timeout = value; return;
    case 1: g_network_async_connect = argc > 1 && ZRGetBool(args, 1); return;
    case 2:
    case 3:
      if (slot != nullptr && slot->server != nullptr) {
        ZRError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                            : "unable to disable reliable UDP on a server it must be a socket");
        return;
      }
      // Options 2 and 3 share this code: 2 turns the flag on and 3 turns it off. An id without a
      // socket is ignored silently, while a server id raises the error above.
      if (slot != nullptr && slot->socket != nullptr) slot->socket->reliable = option == 2;
      return;
    case 4:
      if (zrSocket* s = Network_SlotSocket(value)) SetReal(result, s->SetAbortiveClose());
      return;
    case 5:
      if (slot != nullptr && slot->server != nullptr) {
        ZRError("unable to set WS Protocol on a server it must be a socket");
        return;
      }
      if (slot != nullptr && slot->socket != nullptr && argc > 2) {
        const char* text = ZRGetString(args, 2);
        // The socket gets its own copy of the protocol text, so the script's string may go away
        // afterwards. Setting it again replaces and frees the earlier copy.
        slot->socket->wsProtocol = std::make_unique<std::string>(text != nullptr ? text : "");
      }
      return;
    case 6:
    case 7:
      if (zrSocket* s = Network_SlotSocket(value)) s->SetMulticast(option == 6);
      return;
    // A call without arguments also ends here, since option is then -1.
    default:
      ZRError("network_set_config : unknown parameter");
      SetReal(result, -1);
      return;
  }
}

}  // namespace

void Network_RegisterFunctions() {
  {
    NetworkLock lock;
    // Resets the slots by plain assignment and does not call FreeSocket, so this belongs at
    // start-up, before any socket exists.
    for (SocketSlot& s : g_SocketSlots) s = SocketSlot{};
  }
  // Copied once, so the command line has to be parsed before registration for the debug setting to
  // take effect.
  g_network_debug = g_CommandLine.networkDebug;
  Function_Add("network_create_socket", F_NetworkCreateSocket, 1, false);
  Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2, false);
  Function_Add("network_create_server", F_NetworkCreateServer, 3, false);
  Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3, false);
  Function_Add("network_connect", F_NetworkConnect, 3, false);
  Function_Add("network_connect_raw", F_NetworkConnectRaw, 3, false);
  Function_Add("network_connect_async", F_NetworkConnectAsync, 3, false);
  Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3, false);
  Function_Add("network_send_packet", F_NetworkSendPacket, 3, false);
  Function_Add("network_send_raw", F_NetworkSendRaw, 3, false);
  Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 4, false);
  Function_Add("network_send_udp", F_NetworkSendUdp, 5, false);
  Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5, false);
  Function_Add("network_resolve", F_NetworkResolve, 1, false);
  Function_Add("network_destroy", F_NetworkDestroy, 1, false);
  Function_Add("network_set_timeout", F_NetworkSetTimeout, 3, false);
  // Registered with -1 in place of an argument count: the function looks at argc itself, as option
  // 5 needs three arguments and the others at most two.
  Function_Add("network_set_config", F_NetworkSetConfig, -1, false);
}
