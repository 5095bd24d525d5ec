// The buffer's file operations (slots 7 and 8 of IBuffer). All file
// access goes through the save area and the file sandbox.
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Platform/MemoryManager.h"

bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
  // The used bytes: offset clamped into [0, used - 1], a negative size means all,
  // cut to what follows the offset. No used bytes write an empty file.
  int32_t used = m_UsedSize;
  if (offset > used - 1) offset = used - 1;
  if (offset < 0) offset = 0;
  if (size < 0) size = used;
  if (size > used - offset) size = used - offset;
  if (size < 0) size = 0;
  // Written straight from the buffer: the writer takes its own copy on the way to
  // a temporary file, which replaces the old file only when complete.
  return LoadSave_WriteSaveFile(name, size > 0 ? m_pData + offset : nullptr, size);
}

bool IBuffer::Load(const char* name, int32_t srcOffset, int32_t srcSize, int32_t dstOffset) {
  if (name == nullptr) return false;
  if (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
  uint32_t length = 0;
  uint8_t* data = nullptr;
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &length);
  } else if (LoadSave_FileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &length);
  }
  if (data == nullptr) return false;
  if (length > 0) {
    CopyMemoryToBuffer(this, data, static_cast<int32_t>(length), srcOffset, srcSize, dstOffset,
                       m_Type == eBuffer_Grow || m_Size == 0, m_Type == eBuffer_Wrap, false);
  }
  MM_FREE(data);
  return true;
}
