// libFuzzer target of the remote debugger's stream as its server reads it: the
// login, the packet framing and every command's request body, cut at any point. A
// malformed stream must end with the connection refused, never a crash or a
// read outside the bytes.
//
// The first byte chooses how the input is delivered: bit 0 prepends a valid
// login block (so that the fuzzer reaches the commands at once), bits 1-3 the
// size of the pieces the stream is fed in.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Networking/Net_Wire.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=16"; }

namespace {

void Start() {
  GC_SetThreadedSweep(false);
  Variable_InitBuiltins();
  Variable_InitNameTables(0, 0);
  Object_CreateGlobals(0);
  GC_Init();
  GC_RememberGlobalStruct(g_GlobalStruct);
  Function_AddSpecials();
  Script_Init();
  VM_SetStrings({"", "text"});
  g_VMBranchLimit = 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> stream;
  if ((mode & 1) != 0) {
    stream.resize(net::kLoginBlockSize);
    net::WriteLoginBlock(stream.data());
  }
  stream.insert(stream.end(), data + 1, data + size);
  const size_t piece = static_cast<size_t>(1) << ((mode >> 1) & 7) * 2;  // 1 to 16384 bytes
  // The server's cut: the login block, then packets (a debugger's stream that
  // is anything else ends the connection).
  net::PacketReader reader;
  bool loggedIn = false;
  std::vector<std::vector<uint8_t>> out;
  bool open = true;
  for (size_t at = 0; open && at < stream.size(); at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    reader.Feed(stream.data() + at, n);
    for (;;) {
      const uint8_t* p;
      size_t len;
      const net::Unpack u = reader.Next(loggedIn ? net::Cut::Framed : net::Cut::Login, &p, &len);
      if (u == net::Unpack::NeedMore) break;
      if (u != net::Unpack::Packet) {
        open = false;
        break;
      }
      if (!loggedIn) {
        if (!net::IsLoginBlock(p, len)) {
          open = false;
          break;
        }
        loggedIn = true;
        continue;
      }
      if (!Debug_ProcessPacket(p, len, &out)) open = false;
      // Every reply states its own size.
      for (const auto& r : out)
        if (r.size() < 8 || r.size() != net::ReadU32(r.data() + 4)) std::abort();
      out.clear();
      if (!open) break;
    }
  }
  Debug_ClearBreakpoints();
  Debug_ForgetHandles();
  static int runs = 0;
  if (++runs % 256 == 0) GC_CollectAll();
  return 0;
}
