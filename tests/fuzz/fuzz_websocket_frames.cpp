// The WebSocket frame reader, the upgrade-request reader and the address parser
// over any bytes, fed in pieces of a size the input chooses, stopping where the
// connection would end (a close, an over-long or unknown frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Networking/Net_Wire.h"

// Every byte handed out is read, so the sanitizers see a payload that lies.
volatile uint32_t g_Sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = 1 + data[0] % 97;
  data += 1;
  size -= 1;
  net::WebSocketReader reader;
  bool ended = false;
  for (size_t at = 0; at < size && !ended; at += step) {
    const size_t n = at + step < size ? step : size - at;
    reader.Feed(data + at, n);
    for (int k = 0; k < 4096; ++k) {
      const net::WsEvent e = reader.Next();
      if (e.kind == net::WsEvent::None) break;
      if (e.kind == net::WsEvent::TooLong || e.kind == net::WsEvent::BadOpcode) {
        // The connection is dropped there: nothing of it may be kept.
        if (reader.Pending() != 0) abort();
        ended = true;
        break;
      }
      if (e.kind == net::WsEvent::Close) {
        // A close ends the connection: what follows it is never read.
        ended = true;
        break;
      }
      if (e.kind == net::WsEvent::Message || e.kind == net::WsEvent::Ping) {
        if (e.length > net::kMaxWebSocketMessage) abort();
        uint32_t sum = 0;
        for (size_t i = 0; i < e.length; ++i) sum += e.data[i];
        g_Sink = sum;
      }
    }
  }
  if (net::UpgradeRequestComplete(data, size)) (void)net::ParseUpgradeRequest(data, size);
  (void)net::ParseUpgradeRequest(data, size);
  net::WebSocketUrl url;
  if (net::ParseWebSocketUrl(std::string(reinterpret_cast<const char*>(data), size), true, &url)) {
    if (url.host.empty() || url.port > 65535 || url.path.empty() || url.path[0] != '/') abort();
  }
  std::vector<uint8_t> frame;
  const uint8_t key[4] = {1, 2, 3, 4};
  net::AppendWebSocketFrame(&frame, net::kWsBinary, data, size, key);
  net::WebSocketReader again;
  again.Feed(frame.data(), frame.size());
  const net::WsEvent e = again.Next();
  if (size <= net::kMaxWebSocketMessage && (e.kind != net::WsEvent::Message || e.length != size)) abort();
  return 0;
}
