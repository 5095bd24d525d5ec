// Text and binary files: the handle tables behind the file_bin_ and
// file_text_ built-ins, with C-typed entries the built-ins call once they have read
// their arguments. Every handle wraps a BufferFile: the file lives in a buffer while
// it is open and reaches the disk (the save area) only when it is closed. Script
// errors go through ZRError; console messages go to the main console. Main thread
// only.
#pragma once

#include <cstdint>

constexpr int32_t kFileHandleSlots = 32;  // handles 1 to 31

// Clears both tables (File_RegisterFunctions does it at start-up).
void File_ClearTables();
// Closes every binary file (saving those open for writing) at tear-down.
void File_CloseAllBinary();

int32_t FileBin_Open(const char* name, int32_t mode);  // handle, or -1
void FileBin_Rewrite(int32_t handle);
int32_t FileBin_Close(int32_t handle);  // 1 when the file was saved, else 0
int32_t FileBin_Position(int32_t handle);
int32_t FileBin_Size(int32_t handle);
void FileBin_Seek(int32_t handle, int32_t position);
int32_t FileBin_ReadByte(int32_t handle);
void FileBin_WriteByte(int32_t handle, int32_t value);

// A null text writes "ERROR!!! :: wrong type for filename\n" and gives -1.
int32_t FileText_OpenFromString(const char* text);
int32_t FileText_OpenRead(const char* name);
int32_t FileText_OpenWrite(const char* name);
int32_t FileText_OpenAppend(const char* name);
int32_t FileText_Close(int32_t handle);  // 1 when the file was saved, else 0
// Texts come from the memory manager; the caller frees them.
char* FileText_ReadString(int32_t handle);
double FileText_ReadReal(int32_t handle);
char* FileText_ReadLn(int32_t handle);
int32_t FileText_Eof(int32_t handle);
int32_t FileText_Eoln(int32_t handle);
void FileText_WriteString(int32_t handle, const char* text);
void FileText_WriteReal(int32_t handle, double value);
void FileText_WriteLn(int32_t handle);
