// The HTTP header text of responses: the header-map cut, the status line and a
// case-blind look-up, over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DU_Vodire/Files/Networking/Net_Wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const auto headers = net::ParseHeaderLines(text, size);
  for (const auto& h : headers)
    if (h.first.size() + h.second.size() + 2 > size) abort();
  const int32_t status = net::ParseStatusLine(text, size);
  if (status < -1 || status > 999) abort();
  (void)net::FindHeader(headers, "Content-Length");
  return 0;
}
