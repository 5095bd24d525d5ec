// libFuzzer target of the data-structure text readers: the first byte picks the
// kind (stack, queue, list, map, priority queue, grid) and the legacy flag, the
// rest is the text. A text that is accepted must write back to a text that is
// accepted again, and from there on write and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"

namespace {

template <typename T, typename... Args>
void RoundTrip(const std::string& text, bool legacy, Args... args) {
  T first(args...);
  if (!first.ReadFromString(text.c_str(), legacy)) return;
  const std::string written = first.WriteToString();
  T second(args...);
  if (!second.ReadFromString(written.c_str(), false)) std::abort();
  // Colon map text may hold equal keys, which a stream read keeps once: from the
  // second text on, writing and reading must be stable.
  const std::string rewritten = second.WriteToString();
  T third(args...);
  if (!third.ReadFromString(rewritten.c_str(), false)) std::abort();
  if (third.WriteToString() != rewritten) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Compare_Install();
    started = true;
  }
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool legacy = (selector & 0x80) != 0;
  switch (selector % 6) {
    case 0: RoundTrip<CDS_Stack>(text, legacy); break;
    case 1: RoundTrip<CDS_Queue>(text, legacy); break;
    case 2: RoundTrip<CDS_List>(text, legacy); break;
    case 3: RoundTrip<CDS_Map>(text, legacy, 256); break;
    case 4: RoundTrip<CDS_Priority>(text, legacy); break;
    default: RoundTrip<CDS_Grid>(text, legacy, 0, 0); break;
  }
  // Arrays read from the texts are collectable objects; nothing holds them now.
  static int runs = 0;
  if (++runs % 512 == 0) GC_CollectAll();
  return 0;
}
