// Buffer-backed file streams.
#include "DU_Vodire/Files/File/BufferFile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// The new file has no path and is not writable. Callers set m_UsedSize themselves after filling
// the buffer.
BufferFile* NewFile(int32_t size) {
  BufferFile* f = new BufferFile{nullptr, 0, nullptr, 0};
  f->buffer = new Buffer_Standard(size, eBuffer_Grow, 1);
  return f;
}

// Allocated with MM_ALLOC because BufferFile_Close releases the path with MM_FREE.
char* CopyText(const char* s) {
  size_t n = std::strlen(s);
  char* c = static_cast<char*>(MM_ALLOC(n + 1));
  std::memcpy(c, s, n + 1);
  return c;
}

}  // namespace

BufferFile* BufferFile_Open(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  bool read = std::strchr(mode, 'r') != nullptr;
  bool write = std::strchr(mode, 'w') != nullptr;
  bool append = false;
  // Append implies reading, so that the old content is in the buffer and survives the write-back
  // on close. A plain "w" does not read and starts empty, which replaces the old content.
  if (std::strchr(mode, 'a') != nullptr) read = write = append = true;
  if (std::strchr(mode, '+') != nullptr) write = true;
  bool text = std::strchr(mode, 't') != nullptr;

  BufferFile* f = nullptr;
  if (read) {
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) data = LoadSave_ReadSaveFile(name, &size);
    if (data != nullptr) {
      f = NewFile(static_cast<int32_t>(size));
      if (size > 0) std::memcpy(f->buffer->m_pData, data, size);
      f->buffer->m_UsedSize = static_cast<int32_t>(size);
      MM_FREE(data);
      // The byte-order mark stays in the buffer (and is written back); reading starts after it.
      const uint8_t* d = f->buffer->m_pData;
      if (text && size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) f->buffer->Seek(0, 3);
    }
  }
  if (write) {
    if (f != nullptr) {
      // Moves to the end for appending, after any byte-order mark skip, so that the first write
      // follows the old content.
      if (append) f->buffer->Seek(2, 0);
    } else {
      // Reached for "w", and also for "a" or "r+" when no file was found: those start a new empty
      // file instead of returning null.
      f = NewFile(0);
    }
    IBuffer* b = f->buffer;
    // Makes the used size cover the current position without exceeding the allocated size.
    int32_t used = b->m_Position > b->m_UsedSize ? b->m_Position : b->m_UsedSize;
    b->m_UsedSize = used < b->m_Size ? used : b->m_Size;
    f->path = CopyText(name);
    f->writable = 1;
  }
  if (f != nullptr) f->text = text ? 1 : 0;
  return f;
}

BufferFile* BufferFile_FromMemory(const void* bytes, int32_t size) {
  if (size < 0) size = 0;
  BufferFile* f = NewFile(size);
  if (size > 0 && bytes != nullptr) std::memcpy(f->buffer->m_pData, bytes, static_cast<size_t>(size));
  f->buffer->m_UsedSize = size;
  return f;
}

bool BufferFile_Close(BufferFile* file) {
  if (file == nullptr) return false;
  bool saved = false;
  // The save comes before the releases because it needs both the path and the buffer. Everything
  // is freed even when the save fails, so the result is the caller's only notice of it.
  if (file->writable && file->path != nullptr) saved = file->buffer->Save(file->path, 0, -1);
  if (file->path != nullptr) MM_FREE(file->path);
  delete file->buffer;
  delete file;
  return saved;
}

int32_t BufferFile_Read(void* dest, int32_t elementSize, int32_t count, BufferFile* file) {
  if (file == nullptr) return 0;
  return file->buffer->ReadBytes(dest, elementSize, count);
}

int32_t BufferFile_Write(const void* src, int32_t elementSize, int32_t count, BufferFile* file) {
  if (file == nullptr) return 0;
  return file->buffer->WriteBytes(src, elementSize, count);
}

int32_t BufferFile_WriteText(BufferFile* file, const char* text) {
  if (file == nullptr || text == nullptr || *text == '\0') return 0;
  size_t len = std::strlen(text);
  // Counting first gives the exact size of the copy. "a\nb\r\n" has 5 bytes and one lone line
  // feed, so 6 bytes are written as "a\r\nb\r\n". The result counts the expanded bytes, not those
  // of `text`.
  size_t lone = 0;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++lone;
  }
  // Nothing to expand, so the text is written directly without a copy.
  if (lone == 0) return file->buffer->WriteBytes(text, 1, static_cast<int32_t>(len));
  size_t outLen = len + lone;
  char* copy = static_cast<char*>(MM_ALLOC(outLen));
  size_t o = 0;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) copy[o++] = '\r';
    copy[o++] = text[i];
  }
  int32_t written = file->buffer->WriteBytes(copy, 1, static_cast<int32_t>(outLen));
  MM_FREE(copy);
  return written;
}

int32_t BufferFile_GetChar(BufferFile* file) {
  if (file == nullptr) return 0xFF;
  IBuffer* b = file->buffer;
  // A stored byte 0xFF returns the same value as the end does; testing BufferFile_IsEOF before the
  // call tells them apart.
  if (b->m_Position >= 0 && b->m_Position < b->m_Size) return b->m_pData[b->m_Position++];
  // The position stops at INT32_MAX, since going further would overflow.
  if (b->m_Position < INT32_MAX) ++b->m_Position;
  return 0xFF;
}

// For "  12.5," the two spaces are skipped, strtod takes four characters, 4 is returned and the
// position rests on the comma. The skipped white space is not in the count.
int32_t BufferFile_ReadReal(BufferFile* file, double* out) {
  if (out != nullptr) *out = 0.0;
  if (file == nullptr) return 0;
  IBuffer* b = file->buffer;
  if (b->m_Position < 0) b->m_Position = 0;
  while (b->m_Position < b->m_Size && std::isspace(b->m_pData[b->m_Position])) ++b->m_Position;
  if (b->m_Position >= b->m_Size) return 0;
  // strtod needs a terminated text: convert a bounded copy of what is left.
  int32_t left = b->m_Size - b->m_Position;
  // At most 511 bytes are converted, leaving room for the terminator in the 512-byte copy.
  int32_t n = left < 511 ? left : 511;
  char tmp[512];
  std::memcpy(tmp, b->m_pData + b->m_Position, static_cast<size_t>(n));
  tmp[n] = '\0';
  char* end = nullptr;
  double v = std::strtod(tmp, &end);
  int32_t used = static_cast<int32_t>(end - tmp);
  // No number here: the result is 0 and the position stays after the white space.
  if (used == 0) v = 0.0;
  if (out != nullptr) *out = v;
  b->m_Position += used;
  return used;
}

int32_t BufferFile_Seek(BufferFile* file, int32_t offset, int32_t origin) {
  if (file == nullptr) return 0;
  if (origin < 0 || origin > 2) return file->buffer->m_Position;
  return file->buffer->Seek(origin, offset);
}

int32_t BufferFile_Tell(BufferFile* file) { return file != nullptr ? file->buffer->m_Position : 0; }

bool BufferFile_IsEOF(BufferFile* file) {
  // A null file counts as ended, so a loop that reads until the end also stops for it.
  return file == nullptr || file->buffer->m_Position >= file->buffer->m_Size;
}

bool BufferFile_IsEOLN(BufferFile* file) {
  // The end of the file counts as the end of a line. This test must come first, as it keeps a null
  // file or a position past the end from being read below.
  if (BufferFile_IsEOF(file)) return true;
  uint8_t c = file->buffer->m_pData[file->buffer->m_Position];
  return c == '\r' || c == '\n';
}
