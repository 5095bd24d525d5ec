// The per-frame network update and the network events (sub-type 68): the
// connection, data and connect-result maps handed to the asynchronous list.
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Networking/zrServer.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// The maps are made under "DsMutex" (each operation takes it) and posted after it
// is let go: the delivery holds the list's lock while handlers make maps, so
// holding both the other way round here would invert their order.
void Network_PostConnectEvent(int32_t server, int32_t client, uint32_t port, uint32_t otherPort, const char* address,
                              bool connected) {
  const DsMapTriple pairs[] = {
      {"type", connected ? 1.0 : 2.0, nullptr},
      {"id", static_cast<double>(server), nullptr},
      {"socket", static_cast<double>(client), nullptr},
      {"port", static_cast<double>(port), nullptr},
      {"other_port", static_cast<double>(otherPort), nullptr},
      {"ip", 0.0, address != nullptr ? address : ""},
  };
  Async_PostMapEvent(DsMap_CreateFromPairs(6, pairs), kAsyncNetworking);
}

namespace {

// The key texts of the data event, made once: every event's map shares them
// instead of copying each key for each packet.
enum DataKey { kKeyType, kKeyId, kKeySize, kKeyServer, kKeyBuffer, kKeyIp, kKeyPort, kKeyMessageType, kDataKeys };

// Their hashes too, so a map takes each key without working it out again, and
// where the keys of each kind of data event go in a new map (with or without a
// server, with or without a message type).
struct DataKeyTable {
  RValue keys[kDataKeys];
  uint32_t hashes[kDataKeys];
  CDS_Map::PairsLayout layouts[4];
};

DataKeyTable& DataKeys() {
  static DataKeyTable table;
  static bool made = false;
  if (!made) {
    static const char* const names[kDataKeys] = {"type", "id", "size", "server", "buffer", "ip", "port", "message_type"};
    for (int i = 0; i < kDataKeys; ++i) {
      table.keys[i].flags = 0;
      RValue_SetNewString(&table.keys[i], names[i]);
      table.hashes[i] = CDS_Map::HashOf(&table.keys[i]);
    }
    made = true;
  }
  return table;
}

// A data event in the asynchronous list. Its records are kept for the next
// packets instead of going back to the heap (a connection posts one or more a
// frame); the list deletes them as any request, which hands them back here.
struct DataEventRequest final : HTTP_REQ_CONTEXT {
  DataEventRequest() : HTTP_REQ_CONTEXT(Unlisted{}, Process, Cleanup, nullptr) {}
  int32_t map = -1;
  int32_t buffer = -1;

  static int32_t Process(HTTP_REQ_CONTEXT* r, void*, int32_t* out) {
    auto* e = static_cast<DataEventRequest*>(r);
    // The delivery destroys the map from here on: the record forgets it.
    *out = e->map;
    e->map = -1;
    return kAsyncNetworking;
  }
  static void Cleanup(HTTP_REQ_CONTEXT* r) {
    auto* e = static_cast<DataEventRequest*>(r);
    if (e->map >= 0 && DS_GetMap(e->map) != nullptr) DS_DestroyMap(e->map);
    if (e->buffer >= 0) Buffer_Free(e->buffer);
    e->map = -1;
    e->buffer = -1;
  }

  static void* operator new(size_t size);
  static void operator delete(void* p);
};

// Spare records, chained through their first word; at most kSpareRecords kept
// by each thread (a record goes back to the thread that deletes it, the main
// thread's delivery, which is also where the network update posts them).
constexpr int kSpareRecords = 256;
struct SpareRecords {
  void* head = nullptr;
  int count = 0;
  bool gone = false;  // the thread is ending: records go straight back
  ~SpareRecords() {
    while (head != nullptr) {
      void* p = head;
      head = *static_cast<void**>(p);
      ::operator delete(p);
    }
    count = 0;
    gone = true;
  }
};
thread_local SpareRecords t_spareRecords;

void* DataEventRequest::operator new(size_t size) {
  SpareRecords& s = t_spareRecords;
  if (s.head != nullptr && size <= sizeof(DataEventRequest)) {
    void* p = s.head;
    s.head = *static_cast<void**>(p);
    --s.count;
    return p;
  }
  return ::operator new(size < sizeof(DataEventRequest) ? sizeof(DataEventRequest) : size);
}

void DataEventRequest::operator delete(void* p) {
  if (p == nullptr) return;
  SpareRecords& s = t_spareRecords;
  if (!s.gone && s.count < kSpareRecords) {
    *static_cast<void**>(p) = s.head;
    s.head = p;
    ++s.count;
    return;
  }
  ::operator delete(p);
}

// The pairs of one data event, gathered before they go into its map at once
// (the keys are distinct: no lookups).
struct DataPairs {
  DataKeyTable& table = DataKeys();
  const RValue* keys[kDataKeys];
  uint32_t hashes[kDataKeys];
  RValue values[kDataKeys];
  uint32_t count = 0;

  uint32_t kind = 0;  // 1: a server's, 2: with a message type

  void Add(DataKey key, const RValue& value) {
    keys[count] = &table.keys[key];
    hashes[count] = table.hashes[key];
    values[count] = value;
    ++count;
    if (key == kKeyServer) kind |= 1;
    if (key == kKeyMessageType) kind |= 2;
  }
  // Where these keys go in a new map, worked out the first time.
  const CDS_Map::PairsLayout* Layout(uint32_t bucketMask) {
    CDS_Map::PairsLayout& l = table.layouts[kind];
    if (l.count != count || l.bucketMask != bucketMask) CDS_Map::PlanPairs(&l, count, keys, hashes, bucketMask);
    return &l;
  }
  void AddNumber(DataKey key, double number) {
    RValue v;
    v.v64 = 0;
    v.val = number;
    v.flags = 0;
    v.kind = VALUE_REAL;
    Add(key, v);
  }
};

}  // namespace

void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size, int32_t messageType) {
  NetworkLock lock;
  const SocketSlot* slot = socket >= 0 && socket < kSocketTableSize ? &g_SocketSlots[socket] : nullptr;
  zrSocket* s = Network_SlotSocket(socket);
  int32_t index;
  {
    DsLockGuard ds;
    DataPairs pairs;
    pairs.AddNumber(kKeyType, 3);
    pairs.AddNumber(kKeyId, socket);
    pairs.AddNumber(kKeySize, size);
    if (slot != nullptr && slot->owner != nullptr) pairs.AddNumber(kKeyServer, slot->owner->id);
    RValue ref;
    ref.v64 = static_cast<int64_t>((static_cast<uint64_t>(REFTYPE_BUFFER) << 32) | static_cast<uint32_t>(buffer));
    ref.flags = 0;
    ref.kind = VALUE_REF;
    pairs.Add(kKeyBuffer, ref);
    RValue ip;
    ip.flags = 0;
    if (s != nullptr)
      s->AddressValue(&ip);
    else
      RValue_SetNewString(&ip, "");
    pairs.Add(kKeyIp, ip);
    pairs.AddNumber(kKeyPort, s != nullptr ? s->port : 0);
    if (messageType >= 0) pairs.AddNumber(kKeyMessageType, messageType);
    auto* map = new CDS_Map();
    // The keys are the table's, made once and never freed; the address string's
    // reference passes to the map.
    map->AddNewPairs(pairs.count, pairs.keys, pairs.hashes, pairs.values, true, pairs.Layout(map->m_mask));
    index = DsTable_Alloc(&g_DsMaps);  // DsMutex is held
    g_DsMaps.items[index] = map;
  }
  // Listed once it is filled in, completed, in one hold of the list's lock.
  auto* request = new DataEventRequest();
  request->map = index;
  request->buffer = buffer;
  Async_ListAtEnd(request, kAsyncCompleted);
}

void Network_PostNonBlockingConnectEvent(int32_t socket, bool succeeded) {
  NetworkLock lock;
  const zrSocket* s = Network_SlotSocket(socket);
  const DsMapTriple pairs[] = {
      {"type", 4.0, nullptr},
      {"socket", static_cast<double>(socket), nullptr},
      {"id", static_cast<double>(socket), nullptr},
      {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
      {"ip", 0.0, s != nullptr ? s->address : ""},
      {"port", static_cast<double>(s != nullptr ? s->port : 0), nullptr},
  };
  Async_PostMapEvent(DsMap_CreateFromPairs(6, pairs), kAsyncNetworking);
}

void Network_PollServers() {
  NetworkLock lock;
  for (int32_t i = 0; i < g_SocketSlotTop; ++i) {
    SocketSlot& slot = g_SocketSlots[i];
    if (slot.inUse && slot.server != nullptr) slot.server->Process();
  }
}

void Network_Update() {
  const bool changed = Network_RefreshInterfaces();
  NetworkLock lock;
  g_network_budget = NetworkBudget{};
  g_network_in_update = true;
  // The bound is read again each step: a server's accept may take a higher slot.
  for (int32_t i = 0; i < g_SocketSlotTop; ++i) {
    SocketSlot& slot = g_SocketSlots[i];
    if (!slot.inUse) continue;
    if (slot.socket != nullptr) {
      zrSocket* s = slot.socket;
      // Sends that did not fit go on as the peer drains them (a server's clients too).
      if (s->Queued() > 0) s->FlushOutgoing();
      if (changed && s->multicast) s->SyncMulticastGroups(g_network_interfaces);
      if (s->AnythingPending()) s->CheckTimeouts();
      // A server's client is read by its server.
      if (slot.inUse && slot.socket == s && !s->receive.empty() && s->owner == nullptr && !s->AnythingPending()) {
        if (Network_IsConnectionKind(s->kind))
          s->ReceiveWebSocket(nullptr);
        else
          s->ReceiveUDP();
      }
    } else if (slot.server != nullptr) {
      zrServer* server = slot.server;
      if (changed && server->listener && server->listener->multicast)
        server->listener->SyncMulticastGroups(g_network_interfaces);
      server->Process();
    }
  }
  g_network_in_update = false;
  while (g_SocketSlotTop > 0 && !g_SocketSlots[g_SocketSlotTop - 1].inUse) --g_SocketSlotTop;
  ReliableUDP_Timers();
}
