// Buffer-backed file streams: the whole file is read into an engine
// buffer when it is opened, reads, writes and seeks work on that buffer, and a file
// opened for writing is written back in one piece when it is closed (into the save
// area, atomically). The operations mirror the C stream functions.
#pragma once

#include <cstdint>

class IBuffer;

struct BufferFile {
  IBuffer* buffer;  // a grow buffer, alignment 1, owned
  uint8_t text;     // the mode contained "t"
  char* path;       // the name, kept only for files opened for writing
  int32_t writable; // written back on close
};

// A new file, or null when a file opened only for reading is missing. Reading tries
// the bundle area first, then the save area.
BufferFile* BufferFile_Open(const char* name, const char* mode);
// Writes back a writable file and frees everything; true only when a write-back
// succeeded (false for files opened only for reading).
bool BufferFile_Close(BufferFile* file);
int32_t BufferFile_Read(void* dest, int32_t elementSize, int32_t count, BufferFile* file);
int32_t BufferFile_Write(const void* src, int32_t elementSize, int32_t count, BufferFile* file);
// Writes a text, turning each line feed not preceded by a carriage return into CR LF.
int32_t BufferFile_WriteText(BufferFile* file, const char* text);
// The byte at the position (advancing), or 0xFF at the end (moving one further).
int32_t BufferFile_GetChar(BufferFile* file);
// Skips white space, converts a number as strtod does; the characters consumed.
int32_t BufferFile_ReadReal(BufferFile* file, double* out);
// origin 0 start, 1 relative, 2 from the end; other origins leave the position.
int32_t BufferFile_Seek(BufferFile* file, int32_t offset, int32_t origin);
int32_t BufferFile_Tell(BufferFile* file);
bool BufferFile_IsEOF(BufferFile* file);
bool BufferFile_IsEOLN(BufferFile* file);
// A file over a copy of `size` bytes (not writable, no byte-order mark skipped): the
// stream behind file_text_open_from_string.
BufferFile* BufferFile_FromMemory(const void* bytes, int32_t size);
