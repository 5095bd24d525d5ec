// Name resolution, address text, datagrams to a named host, broadcast and the
// IPv6 all-nodes group (FF02::1) on every link-local interface, and the set of
// those interfaces, rebuilt when the kernel reports an address change.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

// Holds kernel interface indexes, not addresses: each one names an interface that had a link-local
// IPv6 address at the last rebuild. The same number serves as scope id when Broadcast sends and as
// interface number when SyncMulticastGroups joins or leaves.
std::set<uint32_t> g_network_interfaces;

namespace {

// Set at start so that the first update builds the set.
std::atomic<bool> g_InterfacesChanged{true};
// A route netlink socket subscribed to IPv6 address changes: readable when the
// kernel has news. Opened on the first refresh.
int g_ChangeSocket = -1;


void MapIPv4(const in_addr& v4, in6_addr* out) {
  std::memset(out, 0, sizeof *out);
  out->s6_addr[10] = 0xFF;
  out->s6_addr[11] = 0xFF;
  std::memcpy(out->s6_addr + 12, &v4, 4);
}

// The ten zero bytes count as much as the two 0xFF bytes: ::1 fails because its bytes 10 and 11
// are zero.
bool IsMapped(const in6_addr& a) {
  static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(a.s6_addr, prefix, 12) == 0;
}

void DrainChangeSocket() {
  // Looked at every 50 ms at most: a change reaches the sockets a little later,
  // and the update does not pay a system call every pass.
  static int64_t last = 0;
  const int64_t now = Clock_NowMicros();
  // The interval applies only once the socket is open, so the first call goes straight on to open
  // it.
  if (g_ChangeSocket >= 0 && now - last < 50000) return;
  last = now;
  if (g_ChangeSocket < 0) {
    g_ChangeSocket = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (g_ChangeSocket < 0) return;
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    // Link changes are subscribed to as well as address changes, so an interface that appears or
    // goes away also triggers a rebuild.
    sa.nl_groups = RTMGRP_IPV6_IFADDR | RTMGRP_LINK;
    if (bind(g_ChangeSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      Network_Log("Unable to register for network interface change events (%u)\n", static_cast<unsigned>(Network_ErrorFromErrno(errno)));
      close(g_ChangeSocket);
      g_ChangeSocket = -1;
      return;
    }
  }
  char buf[4096];
  // Bounded: a storm of notifications is read over several frames.
  for (int i = 0; i < 64; ++i) {
    // The message content is never parsed. Any notification just raises the flag, so a burst of
    // them costs one rebuild; an empty queue makes recv return -1 and ends the loop.
    if (recv(g_ChangeSocket, buf, sizeof buf, MSG_DONTWAIT) <= 0) break;
    Network_OnInterfaceChange();
  }
}

}  // namespace

// The result is an AF_INET6 address with port 0, which the caller fills in; IPv4 results come back
// mapped. getaddrinfo may block while it asks a name server. Its code stays in
// g_network_last_result, which SendToHost returns when there is no address.
std::unique_ptr<sockaddr_in6> Network_Resolve(const char* host) {
  if (host == nullptr) return nullptr;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_ADDRCONFIG | AI_ALL;
  addrinfo* list = nullptr;
  g_network_last_result = getaddrinfo(host, nullptr, &hints, &list);
  if (g_network_last_result != 0) {
    // Without any configured address (a namespace with only loopback), the
    // address-configuration filter refuses even numeric loopback addresses.
    hints.ai_flags = AI_ALL;
    g_network_last_result = getaddrinfo(host, nullptr, &hints, &list);
    if (g_network_last_result != 0) return nullptr;
  }
  bool have4 = false, have6 = false;
  in6_addr v4{}, v6{};
  uint32_t scope6 = 0;
  // The loop runs through the whole list without stopping, so the last address of each family is
  // the one kept. Mapped IPv6 entries count as IPv4.
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      MapIPv4(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, &v4);
      have4 = true;
    } else if (a->ai_family == AF_INET6) {
      const sockaddr_in6* s = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
      if (IsMapped(s->sin6_addr)) {
        v4 = s->sin6_addr;
        have4 = true;
      } else {
        v6 = s->sin6_addr;
        scope6 = s->sin6_scope_id;
        have6 = true;
      }
    }
  }
  freeaddrinfo(list);
  if (!have4 && !have6) return nullptr;
  auto out = std::make_unique<sockaddr_in6>();
  std::memset(out.get(), 0, sizeof *out);
  out->sin6_family = AF_INET6;
  // IPv4 wins when a host has both families. The scope id belongs to the IPv6 address alone, so a
  // mapped address gets 0.
  out->sin6_addr = have4 ? v4 : v6;
  out->sin6_scope_id = have4 ? 0 : scope6;
  return out;
}

bool Network_ResolveToText(const char* host, char out[64]) {
  std::unique_ptr<sockaddr_in6> a = Network_Resolve(host);
  out[0] = '\0';
  return a && Network_AddressToText(a.get(), out, 64);
}

// Takes a sockaddr of either family and reads the family first. On failure out is left as an empty
// string; a text that does not fit with its terminator is refused, not cut short.
bool Network_AddressToText(const void* address, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  const sockaddr* sa = static_cast<const sockaddr*>(address);
  char text[INET6_ADDRSTRLEN + 16];
  if (sa->sa_family == AF_INET) {
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text) == nullptr) return false;
  } else if (sa->sa_family == AF_INET6) {
    const sockaddr_in6* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
    // Mapped addresses are written in dotted form, so an IPv4 peer has the same text whichever
    // family its sockaddr uses.
    if (IsMapped(s6->sin6_addr)) {
      if (inet_ntop(AF_INET, s6->sin6_addr.s6_addr + 12, text, sizeof text) == nullptr) return false;
    } else {
      if (inet_ntop(AF_INET6, &s6->sin6_addr, text, INET6_ADDRSTRLEN) == nullptr) return false;
      // Tests for fe80::/10: the second byte may be 0x80 to 0xBF, since 0xBF & 0xC0 is 0x80 while
      // 0xC0 & 0xC0 is not. Such an address is ambiguous without its interface, so the scope id is
      // appended, as in %3.
      if (s6->sin6_addr.s6_addr[0] == 0xFE && (s6->sin6_addr.s6_addr[1] & 0xC0) == 0x80)
        std::snprintf(text + std::strlen(text), 16, "%%%u", static_cast<unsigned>(s6->sin6_scope_id));
    }
  } else {
    return false;
  }
  if (std::strlen(text) + 1 > capacity) return false;
  std::strcpy(out, text);
  return true;
}

// Returns 0 when the whole datagram was taken, -2 when there is no socket or the send failed, -3
// for a short send, and the resolver's code when the name gave no address. The name is resolved
// again on every call.
int32_t zrSocket::SendToHost(const char* host, uint32_t p, const void* bytes, size_t length) {
  std::unique_ptr<sockaddr_in6> a = Network_Resolve(host);
  if (!a) return g_network_last_result;
  a->sin6_port = htons(static_cast<uint16_t>(p));
  // A socket without a handle gets one here. A non-zero result from Create stops the send only if
  // the handle is still negative.
  if (handle < 0 && Create() != 0 && handle < 0) return -2;
  const ssize_t n = sendto(handle, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(a.get()), sizeof *a);
  if (n < 0) {
    errno = errno;
    Network_LogLastError();
    return -2;
  }
  return static_cast<size_t>(n) == length ? 0 : -3;
}

// The IPv4 broadcast and the multicast sends are independent: a failure in one does not stop the
// other. The result is that of the last failure, so -1 from the socket option turns into -2 if a
// multicast send then fails too.
int32_t zrSocket::Broadcast(uint32_t p, const void* bytes, size_t length) {
  int32_t result = 0;
  bool sendV4 = true;
  if (!broadcastEnabled) {
    const int on = 1;
    if (handle < 0 || setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      Network_Log("Error setting SO_BROADCAST option (%u)\n", static_cast<unsigned>(Network_ErrorFromErrno(errno)));
      result = -1;
      sendV4 = false;
    } else {
      broadcastEnabled = true;
    }
  }
  if (sendV4) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    in_addr all{};
    all.s_addr = htonl(INADDR_BROADCAST);
    MapIPv4(all, &to.sin6_addr);
    to.sin6_port = htons(static_cast<uint16_t>(p));
    const ssize_t n = sendto(handle, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n < 0) {
      Network_Log("Error sending broadcast message to 255.255.255.255:%d (%u)\n", static_cast<int>(p),
          static_cast<unsigned>(Network_ErrorFromErrno(errno)));
      result = -2;
    } else if (static_cast<size_t>(n) < length) {
      result = -3;
    }
  }
  if (multicast) {
    // The group has link scope, so one datagram reaches one link only; the scope id picks the
    // interface, and each needs its own send.
    for (uint32_t index : g_network_interfaces) {
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      inet_pton(AF_INET6, "ff02::1", &to.sin6_addr);
      to.sin6_port = htons(static_cast<uint16_t>(p));
      to.sin6_scope_id = index;
      if (handle < 0 ||
          sendto(handle, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        Network_Log("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index, static_cast<int>(p),
            static_cast<unsigned>(Network_ErrorFromErrno(errno)));
        result = -2;
      }
    }
  }
  return result;
}

// Brings the joined groups in line with target by leaving first, then joining. With 2 and 3 joined
// and a target of 3 and 5, it leaves 2, keeps 3 and joins 5. A failed join is not recorded, so the
// next call tries it again.
void zrSocket::SyncMulticastGroups(const std::set<uint32_t>& target) {
  ipv6_mreq m{};
  inet_pton(AF_INET6, "ff02::1", &m.ipv6mr_multiaddr);
  for (auto it = joined.begin(); it != joined.end();) {
    if (target.count(*it) != 0) {
      ++it;
      continue;
    }
    m.ipv6mr_interface = *it;
    if (handle < 0 || setsockopt(handle, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, &m, sizeof m) != 0)
      Network_Log("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", id, *it,
          static_cast<unsigned>(Network_ErrorFromErrno(errno)));
    // The entry goes even when leaving failed, as it can when the interface no longer exists.
    // erase returns the next element, which keeps the loop valid.
    it = joined.erase(it);
  }
  for (uint32_t index : target) {
    if (joined.count(index) != 0) continue;
    m.ipv6mr_interface = index;
    if (handle >= 0 && setsockopt(handle, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &m, sizeof m) == 0)
      joined.insert(index);
    else
      Network_Log("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", id, index,
          static_cast<unsigned>(Network_ErrorFromErrno(errno)));
  }
}

void zrSocket::SetMulticast(bool on) {
  multicast = on;
  // The flag is stored for every kind, but only plain UDP sockets join groups. Switching off syncs
  // to an empty set, which leaves every joined group.
  if (kind != eSocketType_udp) return;
  SyncMulticastGroups(on ? g_network_interfaces : std::set<uint32_t>{});
}

void Network_OnInterfaceChange() { g_InterfacesChanged.exchange(true); }

// Returns false when the set was left alone and true when it was rebuilt, including when listing
// the interfaces failed and the set is now empty.
bool Network_RefreshInterfaces() {
  DrainChangeSocket();
  // The flag is read and cleared in one step before the scan, so a change reported during the scan
  // raises it again and causes another rebuild.
  if (!g_InterfacesChanged.exchange(false)) return false;
  g_network_interfaces.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return true;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6) continue;
    const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr;
    if (v6.s6_addr[0] != 0xFE || (v6.s6_addr[1] & 0xC0) != 0x80) continue;
    const unsigned index = if_nametoindex(a->ifa_name);
    // Index 0 means the name no longer matches an interface, which can happen if it vanished after
    // the listing. Several link-local addresses on one interface collapse into one entry.
    if (index != 0) g_network_interfaces.insert(index);
  }
  freeifaddrs(list);
  return true;
}

// Gives 2 as soon as one non-loopback interface is up with an IPv4 or IPv6 address, otherwise 0,
// also when the listing fails. It does not test whether any host can be reached.
int32_t Network_GetStatus() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  bool up = false;
  for (ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next)
    up = a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0 &&
         (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  freeifaddrs(list);
  return up ? 2 : 0;
}
