// The packet reader over any bytes: the first byte picks how the stream is cut
// and where the bytes are split into reads; every packet handed out must lie
// inside what was fed, nothing kept may pass the length limit, and an over-long
// packet leaves nothing behind (the connection is dropped there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DU_Vodire/Files/Networking/Net_Wire.h"

// Every byte handed out is read, so the sanitizers see a payload that lies.
volatile uint32_t g_Sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const net::Cut cut = static_cast<net::Cut>(data[0] % 3);
  const size_t step = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  net::PacketReader reader;
  bool dropped = false;
  for (size_t at = 0; at < size && !dropped; at += step) {
    const size_t n = at + step < size ? step : size - at;
    reader.Feed(data + at, n);
    for (int k = 0; k < 4096; ++k) {
      const uint8_t* p;
      size_t len;
      const net::Unpack u = reader.Next(cut, &p, &len);
      if (u == net::Unpack::TooLong) {
        // The connection is dropped here: nothing of what was fed may be kept
        // for a packet after it.
        if (reader.Pending() != 0) abort();
        dropped = true;
      }
      if (u != net::Unpack::Packet) break;
      if (len > net::kMaxPacketPayload) abort();
      uint32_t sum = 0;
      for (size_t i = 0; i < len; ++i) sum += p[i];
      g_Sink = sum;
      if (len == 0 && cut != net::Cut::Framed) abort();
    }
    if (reader.Pending() > net::kMaxPacketPayload + 64) abort();
  }
  const uint8_t* p;
  size_t len;
  net::UnpackDatagram(data, size, &p, &len);
  if (p < data || p + len > data + size) abort();
  if (size >= 8) (void)net::ReliableCrc(data, size);
  return 0;
}
