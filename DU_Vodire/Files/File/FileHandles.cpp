// Text and binary files.
//
// One change from the Windows runner: a name that the sandbox refuses fails the open
// (with the usual console line) instead of opening a stream whose close can never
// save, so a script learns at once that its file is not allowed.
#include "DU_Vodire/Files/File/FileHandles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/BufferFile.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// One open binary file. Mode 0 reads, 1 writes and 2 does both. The file pointer can be null while
// the slot is in use, namely after a rewrite that could not reopen the path.
struct BinarySlot {
  uint8_t inUse;
  std::string path;
  int32_t mode;
  BufferFile* file;
};

struct TextSlot {
  int32_t mode;  // 0 free, 1 reading, 2 writing or appending
  std::string path;
  BufferFile* file;
};

// The index is the handle that scripts hold. The two tables count separately, so handle 1 can
// stand for a binary file and a text file at the same time.
BinarySlot s_bin[kFileHandleSlots];
TextSlot s_text[kFileHandleSlots];

// Handle 0 is never given out, so slot 0 stays empty and one file fewer than kFileHandleSlots can
// be open per table.
bool ValidHandle(int32_t h) { return h >= 1 && h < kFileHandleSlots; }

// The gate for the calls that need a stream. It tests the file pointer as well as the in-use mark,
// because a failed rewrite leaves a marked slot without a stream.
BinarySlot* OpenBinary(int32_t h) {
  if (!ValidHandle(h) || !s_bin[h].inUse || s_bin[h].file == nullptr) {
    ZRError("File is not opened.");
    return nullptr;
  }
  return &s_bin[h];
}

// Gives the lowest free handle, so numbers are reused: with 1 and 2 open, closing 1 makes the next
// open return 1. Nothing is reserved here; the slot stays free until the caller marks it.
int32_t FreeBinaryHandle() {
  for (int32_t h = 1; h < kFileHandleSlots; ++h) {
    if (!s_bin[h].inUse) return h;
  }
  ZRError("Cannot open another file (maximum exceeded).");
  return -1;
}

int32_t FreeTextHandle() {
  for (int32_t h = 1; h < kFileHandleSlots; ++h) {
    if (s_text[h].mode == 0) return h;
  }
  ZRError("Cannot open another file (maximum exceeded).");
  return -1;
}

// The save-area path when the file is there, else the bundle-area path when it is
// there, else the save-area path (a new file).
std::string ResolveExisting(const char* name) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
  if (LoadSave_FileExists(name)) return LoadSave_BundlePath(name);
  return LoadSave_SavePath(name);
}

// Puts an opened file into text slot h (closing what the slot still held) and
// gives the handle.
int32_t InstallText(int32_t h, const std::string& path, BufferFile* f, int32_t mode) {
  TextSlot& slot = s_text[h];
  if (slot.file != nullptr) BufferFile_Close(slot.file);
  slot.path = path;
  slot.file = f;
  // A mode other than 0 is what marks the slot as taken, so an open that fails before it gets here
  // leaves the handle free.
  slot.mode = mode;
  return h;
}

// The mode has to match exactly, so a handle opened for the other direction gets the same error as
// one that is not open at all.
TextSlot* TextFor(int32_t h, int32_t mode, const char* error) {
  if (!ValidHandle(h) || s_text[h].mode != mode || s_text[h].file == nullptr) {
    ZRError("%s", error);
    return nullptr;
  }
  return &s_text[h];
}

}  // namespace

// Resets the slots without closing their streams, unlike File_CloseAllBinary, which closes each
// one first.
void File_ClearTables() {
  for (int32_t h = 0; h < kFileHandleSlots; ++h) {
    s_bin[h] = BinarySlot{0, std::string(), 0, nullptr};
    s_text[h] = TextSlot{0, std::string(), nullptr};
  }
}

void File_CloseAllBinary() {
  for (int32_t h = 0; h < kFileHandleSlots; ++h) {
    if (s_bin[h].file != nullptr) BufferFile_Close(s_bin[h].file);
    s_bin[h] = BinarySlot{0, std::string(), 0, nullptr};
  }
}

// ---------------------------------------------------------------------------------
// Binary files

int32_t FileBin_Open(const char* name, int32_t mode) {
  int32_t h = FreeBinaryHandle();
  if (h < 0) return -1;
  BinarySlot& slot = s_bin[h];
  if (slot.file != nullptr) BufferFile_Close(slot.file);
  slot.file = nullptr;
  slot.path.clear();
  std::string path = ResolveExisting(name);
  // Every mode other than 0 and 1 opens the stream for reading and writing.
  const char* how = mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
  // Reading needs no folders, so they are made for the writing modes only.
  if (!path.empty() && mode != 0) File_CreateDirectoriesForPath(path.c_str());
  BufferFile* f = path.empty() ? nullptr : BufferFile_Open(path.c_str(), how);
  if (f == nullptr) {
    g_MainConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
    return -1;
  }
  slot.path = path;
  slot.file = f;
  slot.mode = mode;
  // Set after everything that can fail, so that a failed open does not use up a handle.
  slot.inUse = 1;
  return h;
}

int32_t FileBin_Close(int32_t h) {
  if (!ValidHandle(h) || !s_bin[h].inUse) {
    ZRError("Trying to close unopened file.");
    return 0;
  }
  BinarySlot& slot = s_bin[h];
  // Closing is the moment at which the file is saved, so its result tells the script whether the
  // data was kept: 1 if so, else 0.
  bool saved = BufferFile_Close(slot.file);
  slot = BinarySlot{0, std::string(), 0, nullptr};
  return saved ? 1 : 0;
}

void FileBin_Rewrite(int32_t h) {
  if (!ValidHandle(h) || !s_bin[h].inUse) {
    ZRError("Trying to rewrite unopened file.");
    return;
  }
  BinarySlot& slot = s_bin[h];
  // The old stream is closed before the same path is opened anew, since two streams on one file
  // would otherwise overlap.
  if (slot.file != nullptr) BufferFile_Close(slot.file);
  slot.file = BufferFile_Open(slot.path.c_str(), "wb+");
  if (slot.file != nullptr) slot.file->buffer->Seek(0, 0);
  // From here on the handle only writes; FileBin_ReadByte reports an error for it, even if it was
  // opened for reading.
  slot.mode = 1;
}

int32_t FileBin_Position(int32_t h) {
  BinarySlot* s = OpenBinary(h);
  return s != nullptr ? BufferFile_Tell(s->file) : 0;
}

int32_t FileBin_Size(int32_t h) {
  BinarySlot* s = OpenBinary(h);
  if (s == nullptr) return 0;
  // The size is the position reached by seeking to the end (origin 2), so the place is noted first
  // and restored afterwards. For a 10-byte file at position 3, the seek gives 10 and the file
  // returns to 3.
  int32_t here = BufferFile_Tell(s->file);
  int32_t size = BufferFile_Seek(s->file, 0, 2);
  BufferFile_Seek(s->file, here, 0);
  return size;
}

void FileBin_Seek(int32_t h, int32_t position) {
  BinarySlot* s = OpenBinary(h);
  if (s != nullptr) BufferFile_Seek(s->file, position, 0);
}

int32_t FileBin_ReadByte(int32_t h) {
  BinarySlot* s = OpenBinary(h);
  if (s == nullptr) return 0;
  uint8_t byte = 0;
  // The mode is tested first, so nothing is read from a file that is open for writing only.
  // Reading past the end takes the same error path and gives 0.
  if ((s->mode == 0 || s->mode == 2) && BufferFile_Read(&byte, 1, 1, s->file) == 1) return byte;
  ZRError("Error reading byte.");
  return 0;
}

void FileBin_WriteByte(int32_t h, int32_t value) {
  BinarySlot* s = OpenBinary(h);
  // A handle opened for reading ignores the write without an error message.
  if (s == nullptr || (s->mode != 1 && s->mode != 2)) return;
  // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
  uint8_t byte = static_cast<uint8_t>(value);
  BufferFile_Write(&byte, 1, 1, s->file);
}

// ---------------------------------------------------------------------------------
// Text files

int32_t FileText_OpenFromString(const char* text) {
  int32_t h = FreeTextHandle();
  if (h < 0) return -1;
  s_text[h].path.clear();
  if (text == nullptr) {
    g_MainConsole->Output("ERROR!!! :: wrong type for filename\n");
    return -1;
  }
  // The text is read like a file under a fixed label in place of a path. Its length is counted up
  // to the first zero byte.
  return InstallText(h, "FileFromString", BufferFile_FromMemory(text, static_cast<int32_t>(std::strlen(text))), 1);
}

int32_t FileText_OpenRead(const char* name) {
  int32_t h = FreeTextHandle();
  if (h < 0) return -1;
  s_text[h].path.clear();
  std::string path;
  // A save file takes precedence over a bundle file of the same name. A name in neither area fails
  // here, while ResolveExisting would give the path for a new file.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_SavePath(name);
  } else if (LoadSave_FileExists(name)) {
    path = LoadSave_BundlePath(name);
  } else {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
    return -1;
  }
  BufferFile* f = BufferFile_Open(path.c_str(), "rt");
  if (f == nullptr) {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return -1;
  }
  return InstallText(h, path, f, 1);
}

int32_t FileText_OpenWrite(const char* name) {
  int32_t h = FreeTextHandle();
  if (h < 0) return -1;
  s_text[h].path.clear();
  std::string path = LoadSave_SavePath(name);
  BufferFile* f = nullptr;
  // Writing goes to the save area only, and the missing folders have to exist before the file can
  // be opened.
  if (!path.empty() && File_CreateDirectoriesForPath(path.c_str())) f = BufferFile_Open(path.c_str(), "w");
  if (f == nullptr) {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() && name ? name : path.c_str());
    return -1;
  }
  return InstallText(h, path, f, 2);
}

int32_t FileText_OpenAppend(const char* name) {
  int32_t h = FreeTextHandle();
  if (h < 0) return -1;
  s_text[h].path.clear();
  std::string path = LoadSave_SavePath(name);
  BufferFile* f = nullptr;
  if (!path.empty()) {
    // An existing save file is never overwritten by the bundle copy, so the bundle text is taken
    // over only the first time and later appends build on the save file.
    if (!LoadSave_PathExists(path.c_str()) && LoadSave_FileExists(name)) {
      // Copied from the bundle area into the save area first.
      BufferFile* src = BufferFile_Open(LoadSave_BundlePath(name).c_str(), "rb");
      BufferFile* dst = BufferFile_Open(path.c_str(), "wb");
      if (src != nullptr && dst != nullptr) {
        BufferFile_Write(src->buffer->m_pData, 1, src->buffer->m_Size, dst);
      }
      if (src != nullptr) BufferFile_Close(src);
      // Closed before the path is opened again for appending, because closing is what saves the
      // copied bytes.
      if (dst != nullptr) BufferFile_Close(dst);
    }
    if (File_CreateDirectoriesForPath(path.c_str())) f = BufferFile_Open(path.c_str(), "a+");
  }
  if (f == nullptr) {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() && name ? name : path.c_str());
    return -1;
  }
  return InstallText(h, path, f, 2);
}

int32_t FileText_Close(int32_t h) {
  if (!ValidHandle(h)) {
    ZRError("Trying to close text file that has not been opened.");
    return 0;
  }
  TextSlot& slot = s_text[h];
  // A handle in range that is not open gives 0 without an error, so a second close stays quiet.
  if (slot.mode == 0) return 0;
  bool saved = BufferFile_Close(slot.file);
  slot = TextSlot{0, std::string(), nullptr};
  return saved ? 1 : 0;
}

char* FileText_ReadString(int32_t h) {
  TextSlot* s = TextFor(h, 1, "File is not opened for reading.");
  if (s == nullptr) return File_NewText("");
  std::string text;
  for (;;) {
    // Noted before the read, so that whatever a read at the end returns is not mistaken for text.
    bool atEnd = BufferFile_IsEOF(s->file);
    int32_t c = BufferFile_GetChar(s->file);
    if (c == '\r' || c == '\n') {
      // For the text ab, line feed, cd, the first call gives ab and further calls give an empty
      // string, until FileText_ReadLn takes the line feed and the next call gives cd.
      BufferFile_Seek(s->file, -1, 1);  // the line end stays unread
      break;
    }
    if (atEnd) break;
    if (c != 0xFF) text += static_cast<char>(c);
  }
  return File_NewText(text);
}

char* FileText_ReadLn(int32_t h) {
  TextSlot* s = TextFor(h, 1, "File is not opened for reading.");
  if (s == nullptr) return File_NewText("");
  std::string text;
  while (!BufferFile_IsEOF(s->file)) {
    int32_t c = BufferFile_GetChar(s->file);
    text += static_cast<char>(c);
    // Only a line feed ends the line, and it is kept in the result; a carriage return before it
    // stays in the text as well.
    if (c == '\n') break;
  }
  return File_NewText(text);
}

double FileText_ReadReal(int32_t h) {
  TextSlot* s = TextFor(h, 1, "File is not opened for reading.");
  if (s == nullptr) return 0.0;
  double v = 0.0;
  BufferFile_ReadReal(s->file, &v);
  return v;
}

int32_t FileText_Eof(int32_t h) {
  TextSlot* s = TextFor(h, 1, "File is not opened for reading.");
  // A bad handle counts as the end, so a script loop that reads until the end of the file stops
  // instead of running on forever.
  return (s == nullptr || BufferFile_IsEOF(s->file)) ? 1 : 0;
}

int32_t FileText_Eoln(int32_t h) {
  TextSlot* s = TextFor(h, 1, "File is not opened for reading.");
  return (s == nullptr || BufferFile_IsEOLN(s->file)) ? 1 : 0;
}

void FileText_WriteString(int32_t h, const char* text) {
  TextSlot* s = TextFor(h, 2, "File not opened for writing.");
  if (s != nullptr && text != nullptr) BufferFile_WriteText(s->file, text);
}

void FileText_WriteReal(int32_t h, double value) {
  TextSlot* s = TextFor(h, 2, "File not opened for writing.");
  if (s == nullptr) return;
  char text[64];
  // Six significant digits and a space that separates numbers written in a row: 3.14159265 becomes
  // 3.14159 and 1234567 becomes 1.23457e+06, so reading a value back can lose precision.
  std::snprintf(text, sizeof text, "%g ", value);
  BufferFile_WriteText(s->file, text);
}

void FileText_WriteLn(int32_t h) {
  TextSlot* s = TextFor(h, 2, "File not opened for writing.");
  // A lone line feed, which is also the character that FileText_ReadLn stops at.
  if (s != nullptr) BufferFile_WriteText(s->file, "\n");
}
