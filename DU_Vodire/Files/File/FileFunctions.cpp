// The file built-ins: text and binary file handles, existence tests, delete, rename
// and copy, directories, file search, attributes, file-name pieces, parameters and
// environment variables, and the ini built-ins. Every name passes through the save
// area and bundle area resolution, which enforces the file sandbox.
//
// The HTTP, JSON, zip and CSV built-ins of the same family are registered by their
// own modules once those exist.
#include "DU_Vodire/Files/File/FileFunctions.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/FileHandles.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/IniFunctions.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/File/Path.h"
#include "DU_Vodire/Files/Run/Hash.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

// Many built-ins set their failure value first (-1 for an open, 0 for a delete, an empty string
// for a search) and overwrite it on success. The others leave r as the caller passed it when
// arguments are missing.
void SetReal(RValue& r, double d) { BufferValue_SetReal(&r, d); }
void SetText(RValue& r, const std::string& s) { BufferValue_SetString(&r, s.c_str()); }
// Takes over the text, which must come from the memory manager, because it is released here with
// MM_FREE. The release has to come after the set, which still reads the text. A null pointer gives
// the empty string.
void SetTaken(RValue& r, char* text) {
  BufferValue_SetString(&r, text != nullptr ? text : "");
  MM_FREE(text);
}

// Only a shortfall is an error: with n = 2, a call with 3 arguments passes and the third is
// ignored, while a call with 1 reports the built-in's name and both counts. On false a caller must
// leave before it reads the argument array, which is shorter than it needs.
bool Args(int argc, int n) {
  if (argc >= n) return true;
  ZRError("%s: expected %d arguments, got %d", Function_CurrentName(), n, argc);
  return false;
}

// ---- Text and binary files ------------------------------------------------------

void F_FileBinOpen(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (!Args(argc, 2)) return;
  // Read in a statement of its own so that the name is read before the mode; C++ does not fix the
  // order in which the arguments of one call are evaluated.
  const char* name = ZRGetString(a, 0);
  SetReal(r, FileBin_Open(name, ZRGetInt32(a, 1)));
}
void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) FileBin_Rewrite(ZRGetInt32(a, 0));
}
void F_FileBinClose(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileBin_Close(ZRGetInt32(a, 0)));
}
void F_FileBinPosition(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileBin_Position(ZRGetInt32(a, 0)));
}
void F_FileBinSize(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileBin_Size(ZRGetInt32(a, 0)));
}
void F_FileBinSeek(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 2)) FileBin_Seek(ZRGetInt32(a, 0), ZRGetInt32(a, 1));
}
void F_FileBinReadByte(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, 0);
  if (Args(argc, 1)) SetReal(r, FileBin_ReadByte(ZRGetInt32(a, 0)));
}
void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 2)) FileBin_WriteByte(ZRGetInt32(a, 0), ZRGetInt32(a, 1));
}
void F_FileTextOpenFromString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (!Args(argc, 1)) return;
  // Only a string is taken; anything else is reported by the handle table.
  SetReal(r, FileText_OpenFromString(RValue_Kind(a[0]) == VALUE_STRING ? ZRGetString(a, 0) : nullptr));
}
void F_FileTextOpenRead(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (Args(argc, 1)) SetReal(r, FileText_OpenRead(ZRGetString(a, 0)));
}
void F_FileTextOpenWrite(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (Args(argc, 1)) SetReal(r, FileText_OpenWrite(ZRGetString(a, 0)));
}
void F_FileTextOpenAppend(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (Args(argc, 1)) SetReal(r, FileText_OpenAppend(ZRGetString(a, 0)));
}
void F_FileTextClose(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileText_Close(ZRGetInt32(a, 0)));
}
void F_FileTextReadString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetTaken(r, FileText_ReadString(ZRGetInt32(a, 0)));
}
void F_FileTextReadReal(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileText_ReadReal(ZRGetInt32(a, 0)));
}
void F_FileTextReadLn(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetTaken(r, FileText_ReadLn(ZRGetInt32(a, 0)));
}
void F_FileTextEof(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileText_Eof(ZRGetInt32(a, 0)));
}
void F_FileTextEoln(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, FileText_Eoln(ZRGetInt32(a, 0)));
}
void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  int32_t h = ZRGetInt32(a, 0);
  FileText_WriteString(h, ZRGetString(a, 1));
}
void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  int32_t h = ZRGetInt32(a, 0);
  FileText_WriteReal(h, ZRGetReal(a, 1));
}
void F_FileTextWriteLn(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) FileText_WriteLn(ZRGetInt32(a, 0));
}

// ---- Existence, delete, rename, copy ----------------------------------------------

void F_FileExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  const char* name = ZRGetString(a, 0);
  // Either area counts, so a file that is only in the bundle area exists for scripts although
  // file_delete and file_rename do not touch it.
  SetReal(r, (LoadSave_FileExists(name) || LoadSave_SaveFileExists(name)) ? 1 : 0);
}

void F_FileDelete(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, 0);
  if (!Args(argc, 1)) return;
  const char* name = ZRGetString(a, 0);
  // Only the save area is searched: a file that is in the bundle area alone gives 0 and stays.
  // Where a save file hides a bundle file of the same name, deleting it brings the bundle file
  // back into view, so file_exists can still answer 1 after a successful delete.
  if (LoadSave_SaveFileExists(name)) SetReal(r, LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

void F_FileRename(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, 0);
  if (!Args(argc, 2)) return;
  // Copied into a string of its own, so it stays valid whatever reading the second argument does
  // to the first pointer. The ini built-ins hold their section and key in the same way.
  std::string from = ZRGetString(a, 0);
  const char* to = ZRGetString(a, 1);
  if (!LoadSave_SaveFileExists(from.c_str())) return;
  std::string oldPath = LoadSave_SavePath(from.c_str());
  std::string newPath = LoadSave_SavePath(to);
  // An empty path means that the name did not resolve in the save area. A directory as the target
  // is turned down too, and each of these cases keeps the preset 0.
  if (oldPath.empty() || newPath.empty() || Path_IsDirectory(newPath.c_str())) return;
  // File_Rename reports success as 0, which scripts see as 1.
  SetReal(r, File_Rename(oldPath.c_str(), newPath.c_str()) == 0 ? 1 : 0);
}

void F_FileCopy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, -1);
  if (!Args(argc, 2)) return;
  // Unlike file_delete and file_rename, this gives 0 for success and -1 for failure, just as
  // File_Copy returns it.
  SetReal(r, File_Copy(ZRGetString(a, 0), ZRGetString(a, 1)));
}

// ---- Directories ------------------------------------------------------------------

void F_DirectoryExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  const char* name = ZRGetString(a, 0);
  // The bundle area is looked at only when the save area has no directory of this name. A plain
  // file of the name does not count in either area.
  std::string save = Sandbox_ResolveSave(LoadSave_CurrentView(), name).path;
  bool found = !save.empty() && Path_IsDirectory(save.c_str());
  if (!found) {
    std::string bundle = LoadSave_BundlePath(name);
    found = !bundle.empty() && Path_IsDirectory(bundle.c_str());
  }
  SetReal(r, found ? 1 : 0);
}

void F_DirectoryCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, Directory_CreateInSaveArea(ZRGetString(a, 0)) ? 1 : 0);
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) Directory_DestroyInSaveArea(ZRGetString(a, 0));
}

// ---- File search --------------------------------------------------------------------

struct FindState {
  // Set only by a search that found something; without it file_find_next gives an empty string at
  // once.
  bool active = false;
  // Position of the name given out last.
  int32_t index = 0;
  // The whole result, gathered by file_find_first, so files made or deleted later do not change
  // what file_find_next gives. There is one such state for all scripts: starting a second search
  // inside the first replaces the first.
  std::vector<std::string> names;
} s_find;

// Attribute bits as scripts see them: read-only 1, hidden 2, directory 0x10 and
// archive 0x20 (every other entry).
uint32_t Attributes(const std::string& path, const std::string& name) {
  struct stat st;
  // A path that cannot be examined gives 0. An entry that exists has either 0x10 or 0x20 set and
  // so never gives 0, which lets F_FileAttributes take 0 as "not found here".
  if (stat(path.c_str(), &st) != 0) return 0;
  uint32_t a = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
  // Read-only is a property of the file (no write bit), whoever looks at it.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= 0x01u;
  // Hidden follows the Unix custom of a leading dot. A directory named .cache without any write
  // bit ends as 0x10 + 0x01 + 0x02 = 0x13.
  if (!name.empty() && name[0] == '.') a |= 0x02u;
  return a & 0x37u;
}

// Appends the entries whose names match the last part of the pattern and whose attributes pass the
// mask. Names already in the list are left out, which merges the listings of both areas without
// repeats. An empty pattern or a folder that cannot be opened adds nothing. Names are stored
// without their folder, in the unsorted order readdir gives them.
void ListPattern(const std::string& pattern, uint32_t mask, std::vector<std::string>* names) {
  if (pattern.empty()) return;
  std::string dir = Path_Directory(pattern);
  std::string glob = pattern.substr(dir.empty() ? 0 : dir.size() + (dir == "/" ? 0 : 1));
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // With flags 0 a wildcard also matches a leading dot, so * lists hidden files and would list .
    // and .. too if they were not dropped here.
    if (name == "." || name == ".." || fnmatch(glob.c_str(), name.c_str(), 0) != 0) continue;
    uint32_t attr = Attributes(Path_Join(dir, name), name);
    bool take;
    if (attr & 0x10u) {
      // Directories come only on request, and the other mask bits do not matter for them.
      take = (mask & 0x10u) != 0;
    } else {
      // The mask is judged without its directory bit. Mask 0 or 0x10 takes every file; mask 0x11
      // takes only read-only files besides directories, since an ordinary file has 0x20 and 0x20 &
      // 0x11 is 0, while a read-only one has 0x21 and leaves 0x01.
      take = (mask & ~0x10u) == 0 || (attr & mask) != 0;
    }
    if (!take) continue;
    // Cut before the duplicate test, so that names are compared in the form in which scripts
    // receive them.
    if (name.size() > 8191) name.resize(8191);
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
  }
  closedir(d);
}

void F_FileFindFirst(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetText(r, "");
  if (!Args(argc, 2)) return;
  // Comes after the argument check: a call with too few arguments keeps the running search, while
  // a complete call ends it even when the new one finds nothing.
  s_find = FindState();
  std::string pattern = ZRGetString(a, 0);
  uint32_t mask = static_cast<uint32_t>(ZRGetInt32(a, 1));
  // The save area goes first, so its names lead the list and a name found in both areas appears
  // once, at its save-area place. The mask is tested per area: a save entry that fails it does not
  // keep out a bundle entry of the same name that passes.
  ListPattern(Sandbox_ResolveSave(LoadSave_CurrentView(), pattern.c_str()).path, mask, &s_find.names);
  ListPattern(LoadSave_BundlePath(pattern.c_str()), mask, &s_find.names);
  if (!s_find.names.empty()) {
    s_find.active = true;
    SetText(r, s_find.names[0]);
  }
}

void F_FileFindNext(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetText(r, "");
  if (!s_find.active) return;
  // Moves on before reading, because file_find_first has already given entry 0. With the names a
  // and b, file_find_first gives a, the next call gives b (index 1), and the one after it finds
  // index 2 outside the list and gives an empty string.
  ++s_find.index;
  if (s_find.index >= 0 && s_find.index < static_cast<int32_t>(s_find.names.size())) {
    SetText(r, s_find.names[static_cast<size_t>(s_find.index)]);
  }
}

// Assigning a fresh state also drops the list of names; without a running search this changes
// nothing.
void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { s_find = FindState(); }

void F_FileAttributes(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  std::string name = ZRGetString(a, 0);
  uint32_t mask = static_cast<uint32_t>(ZRGetInt32(a, 1));
  std::string base = Path_Normalise(name.c_str());
  // The part after the last /, or the whole name when there is none. Attributes needs it apart
  // from the resolved path for its leading-dot test.
  base = base.substr(base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
  uint32_t attr = 0;
  std::string save = Sandbox_ResolveSave(LoadSave_CurrentView(), name.c_str()).path;
  if (!save.empty()) attr = Attributes(save, base);
  // The bundle area is asked only when the save area gave nothing; the attributes of the two areas
  // are never mixed.
  if (attr == 0) {
    std::string bundle = LoadSave_BundlePath(name.c_str());
    if (!bundle.empty()) attr = Attributes(bundle, base);
  }
  // Scripts get only the bits they asked for. Mask 1 on an ordinary writable file therefore gives
  // 0, the same number as for a missing file.
  SetReal(r, attr & 0x37u & mask);
}

// ---- File-name pieces -------------------------------------------------------------

size_t LastSeparator(const std::string& s) { return s.find_last_of("\\/"); }

// The folder of a bare name from where it exists: the save area first, then the bundle.
std::string FolderOfExisting(const std::string& name) {
  // Stays empty when the name is in neither area; no separator is found in it then, and the result
  // is an empty string.
  std::string full;
  if (LoadSave_SaveFileExists(name.c_str())) {
    full = LoadSave_SavePath(name.c_str());
  } else if (LoadSave_FileExists(name.c_str())) {
    full = LoadSave_BundlePath(name.c_str());
  }
  size_t cut = LastSeparator(full);
  // Keeps the separator at the end, which filename_path wants and filename_dir takes off again.
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

void F_FilenameName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  SetTaken(r, Path_GetName(ZRGetString(a, 0)));
}

void F_FilenameExt(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  SetTaken(r, Path_GetExtension(ZRGetString(a, 0)));
}

void F_FilenameDrive(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  SetTaken(r, Path_GetDrive(ZRGetString(a, 0)));
}

void F_FilenamePath(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  const char* text = ZRGetString(a, 0);
  if (text == nullptr) {
    ZRError("null string passed to filename_path");
    return;
  }
  std::string s = text;
  if (s.empty()) {
    SetText(r, "");
    return;
  }
  size_t cut = LastSeparator(s);
  std::string dir = cut != std::string::npos ? s.substr(0, cut + 1) : FolderOfExisting(s);
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  SetText(r, dir);
}

void F_FilenameDir(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 1)) return;
  const char* text = ZRGetString(a, 0);
  if (text == nullptr) {
    ZRError("null string passed to filename_dir");
    return;
  }
  std::string s = text;
  size_t cut = LastSeparator(s);
  // Leaves the separator out: a/b.txt gives a. The result is empty for a bare name and also when
  // the last separator is the first character, so both cases go on to the lookup below.
  std::string dir = cut != std::string::npos ? s.substr(0, cut) : std::string();
  if (dir.empty()) {
    dir = FolderOfExisting(s);
  }
  // Takes one separator off the end, be it from the lookup or from a doubled one: a//b is cut to
  // a/ above and ends as a. The size test keeps a lone / whole, which would otherwise become an
  // empty string.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  SetText(r, dir);
}

void F_FilenameChangeExt(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  std::string path = ZRGetString(a, 0);
  std::string ext = ZRGetString(a, 1);
  size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    // Everything from the last dot on gives way to the new text: a.txt with .ini becomes a.ini,
    // and with an empty text it becomes a.
    SetText(r, path.substr(0, dot) + ext);
  } else if (ext.empty() || ext[0] == '.') {
    // Nothing to replace, so the extension is appended; an empty one leaves the path as it was.
    SetText(r, path + ext);
  } else {
    // Supplies the missing dot, so that a with ini becomes a.ini.
    SetText(r, path + "." + ext);
  }
}

// ---- Parameters and environment ------------------------------------------------------

void F_ParameterCount(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, Parameter_GetCount()); }

void F_ParameterString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetText(r, "");
  if (!Args(argc, 1)) return;
  char* text = nullptr;
  // An index outside the list keeps the preset empty string. On success the new copy belongs to
  // this function, and SetTaken releases it.
  if (Parameter_GetString(&text, ZRGetInt32(a, 0)) && text != nullptr) SetTaken(r, text);
}

void F_EnvironmentGetVariable(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetText(r, "");
  if (!Args(argc, 1)) return;
  char* value = GetEnvUTF8(ZRGetString(a, 0));
  // A null result keeps the preset empty string; anything else is owned here and released by
  // SetTaken.
  if (value != nullptr) SetTaken(r, value);
}

// ---- Ini files -------------------------------------------------------------------

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) Ini_OpenFromString(ZRGetString(a, 0));
}
void F_IniOpen(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) Ini_Open(ZRGetString(a, 0));
}
// The text that Ini_Close hands back becomes the script's result and is then released; null
// becomes an empty string.
void F_IniClose(RValue& r, CInstance*, CInstance*, int, RValue*) { SetTaken(r, Ini_Close()); }
void F_IniReadString(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 3)) return;
  std::string section = ZRGetString(a, 0);
  std::string key = ZRGetString(a, 1);
  const char* value = Ini_ReadString(section.c_str(), key.c_str());
  if (value != nullptr) {
    SetText(r, value);
  } else {
    // The default is read only when the key has no value, whereas ini_read_real reads its default
    // on every call.
    SetText(r, ZRGetString(a, 2));
  }
}
void F_IniReadReal(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 3)) return;
  std::string section = ZRGetString(a, 0);
  std::string key = ZRGetString(a, 1);
  SetReal(r, Ini_ReadReal(section.c_str(), key.c_str(), ZRGetReal(a, 2)));
}
void F_IniWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 3)) return;
  std::string section = ZRGetString(a, 0);
  std::string key = ZRGetString(a, 1);
  Ini_WriteString(section.c_str(), key.c_str(), ZRGetString(a, 2));
}
void F_IniWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 3)) return;
  std::string section = ZRGetString(a, 0);
  std::string key = ZRGetString(a, 1);
  Ini_WriteReal(section.c_str(), key.c_str(), ZRGetReal(a, 2));
}
void F_IniKeyExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  std::string section = ZRGetString(a, 0);
  SetReal(r, Ini_KeyExists(section.c_str(), ZRGetString(a, 1)) ? 1 : 0);
}
void F_IniSectionExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) SetReal(r, Ini_SectionExists(ZRGetString(a, 0)) ? 1 : 0);
}
void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!Args(argc, 2)) return;
  std::string section = ZRGetString(a, 0);
  Ini_KeyDelete(section.c_str(), ZRGetString(a, 1));
}
void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (Args(argc, 1)) Ini_SectionDelete(ZRGetString(a, 0));
}

struct Entry {
  const char* name;
  TBuiltinFunction function;
  // Handed to Function_Add. Where it is not 0, the function checks the same count itself through
  // Args, so the two have to change together.
  int32_t argumentCount;
};

// A row here is all the registration a built-in needs: File_RegisterFunctions walks the table, and
// File_RegisteredCount derives its result from the table's size.
const Entry kBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadLn, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteLn, 1},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

}  // namespace

// The source is read into memory completely before the destination is resolved or written, so a
// bundle file can be copied to a save file of the same name, and a file can be copied onto itself.
int32_t File_Copy(const char* source, const char* dest) {
  if (source == nullptr || dest == nullptr) return -1;
  uint32_t size = 0;
  uint8_t* data = nullptr;
  if (LoadSave_SaveFileExists(source)) {
    data = LoadSave_ReadSaveFile(source, &size);
  } else if (LoadSave_FileExists(source)) {
    data = LoadSave_ReadBundleFile(source, &size);
  }
  // A second chance from the bundle area, for a save file that is there but could not be read.
  if (data == nullptr) data = LoadSave_ReadBundleFile(source, &size);
  if (data == nullptr) {
    g_MainConsole->Output("Unable to open source file %s\n", source);
    return -1;
  }
  std::string path = LoadSave_SavePath(dest);
  // Written whole through a temporary file: a failed copy never leaves a broken file.
  bool ok = !path.empty() && File_CreateDirectoriesForPath(path.c_str()) &&
            File_WriteAtomic(path.c_str(), data, size);
  // Released before the outcome is examined, so that success and failure both free the source
  // data.
  MM_FREE(data);
  if (!ok) {
    g_MainConsole->Output("Unable to open destination file %s\n", dest);
    return -1;
  }
  return 0;
}

int32_t Parameter_GetCount() { return static_cast<int32_t>(g_CommandLineTokens.Count()); }

bool Parameter_GetString(char** out, int32_t index) {
  if (out == nullptr) return false;
  *out = nullptr;
  // The sign is tested first, because a negative index would turn into a huge number in the cast
  // to size_t.
  if (index < 0 || static_cast<size_t>(index) >= g_CommandLineTokens.Count()) return false;
  const std::string& s = g_CommandLineTokens.tokens[static_cast<size_t>(index)];
  *out = File_NewText(s);
  return true;
}

void File_RegisterFunctions() {
  // Must run while no file is open, because clearing the tables forgets open files without closing
  // them.
  File_ClearTables();
  for (const Entry& e : kBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

int32_t File_RegisteredCount() { return static_cast<int32_t>(sizeof kBuiltins / sizeof kBuiltins[0]); }
