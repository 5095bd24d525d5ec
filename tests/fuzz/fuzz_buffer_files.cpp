// libFuzzer target: buffer files. The input is a small header (buffer kind, flags,
// buffer size, source offset and size, destination offset) and the bytes of a
// file in the save area. The file is loaded into each kind of buffer with those
// ranges (buffer_load_partial's road), loaded again through an asynchronous load
// request, read back as typed values, and saved and reloaded; used sizes and
// positions must stay inside the buffers and nothing may crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/fuzz/dropping_console.h"

namespace {

fuzz_support::DroppingConsole s_console;
std::string s_save;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckBuffer(const IBuffer* b) {
  Check(b->m_Size >= 0 && b->m_UsedSize >= 0 && b->m_UsedSize <= b->m_Size);
  // Alignment may carry the position past the end (reads there report it); never
  // further than one alignment step.
  Check(b->m_Position >= 0 && b->m_Position <= b->m_Size + b->m_Alignment);
}

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Typed reads from the start until one fails, every type in turn.
void ReadAll(IBuffer* b) {
  b->Seek(0, 0);
  for (int32_t i = 0; i < 64; ++i) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    const int32_t status = b->Read(1 + i % 13, &v);
    RValue_Free(&v);
    CheckBuffer(b);
    if (status != 0) break;
  }
}

void NoDispatch(int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_MainConsole = &s_console;
  g_ReleaseConsole = &s_console;
  char folder[] = "/tmp/fuzz-buffer-files-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  s_save = folder;
  LoadSave_SetSaveDirectory((s_save + "/").c_str());
  LoadSave_SetBundleDirectory((s_save + "/").c_str());
  Async_SetDispatch(NoDispatch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10 || size > (1u << 18)) return 0;
  const int32_t kind = data[0] % 5;
  const uint8_t flags = data[1];
  const int32_t bufferSize = static_cast<uint16_t>(I16(data + 2)) % 4097;
  const int32_t srcOffset = I16(data + 4), srcSize = I16(data + 6), dstOffset = I16(data + 8);
  const uint8_t* file = data + 10;
  const size_t fileSize = size - 10;
  {
    FILE* f = std::fopen((s_save + "/f.bin").c_str(), "wb");
    if (f == nullptr) return 0;
    if (fileSize > 0) std::fwrite(file, 1, fileSize, f);
    std::fclose(f);
  }

  // The synchronous load with the ranges, in the buffer kind of the header.
  IBuffer* b = kind == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(bufferSize, kind, 1))
                                    : new Buffer_Standard(bufferSize, kind, 1 + (flags & 7));
  Check(b->Load("f.bin", srcOffset, srcSize, dstOffset));
  CheckBuffer(b);
  ReadAll(b);
  delete b;

  // The whole file into an empty grow buffer: exactly its bytes.
  Buffer_Standard whole;
  Check(whole.Load("f.bin", 0, -1, 0));
  Check(static_cast<size_t>(whole.m_Size) == fileSize);
  Check(fileSize == 0 || std::memcmp(whole.m_pData, file, fileSize) == 0);

  // Saved from a range and loaded again: the range's bytes.
  whole.m_UsedSize = whole.m_Size;
  if (whole.Save("g.bin", srcOffset, srcSize)) {
    Buffer_Standard back;
    Check(back.Load("g.bin", 0, -1, 0));
    int32_t used = whole.m_UsedSize, offset = srcOffset, length = srcSize;
    if (offset > used - 1) offset = used - 1;
    if (offset < 0) offset = 0;
    if (length < 0) length = used;
    if (length > used - offset) length = used - offset;
    if (length < 0) length = 0;
    Check(back.m_Size == length);
    Check(length == 0 || std::memcmp(back.m_pData, whole.m_pData + offset, static_cast<size_t>(length)) == 0);
  }

  // An asynchronous load request into a table buffer, done in the next delivery.
  if (flags & 8) {
    const int32_t index = Buffer_Create(bufferSize, kind == eBuffer_Fast ? eBuffer_Grow : kind, 1);
    const int32_t id = Buffer_LoadAsync(index, "f.bin", dstOffset, srcSize, nullptr, 0, nullptr, false, "");
    Check(id >= 0);
    Check(Buffer_Get(index)->m_RefCount == 1);
    AsyncEvents_Deliver();
    Check(Buffer_Get(index)->m_RefCount == 0);
    CheckBuffer(Buffer_Get(index));
    ReadAll(Buffer_Get(index));
    Buffer_Free(index);
  }
  return 0;
}
