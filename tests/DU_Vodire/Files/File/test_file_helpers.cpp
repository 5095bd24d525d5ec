// Platform file helpers: folders, path pieces, the cache and temporary folders,
// the temporary files of atomic writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using files_test::Exists;
using files_test::SandboxFixture;
using files_test::Take;
using files_test::WriteFile;

// Checks the platform helpers directly, below the built-ins: cutting paths into pieces, making,
// renaming and deleting files and folders, and writing a file atomically. The path tests work on
// plain strings, while the others use real files under the sandbox root. The temporary and cache
// folders are remembered between calls and depend on environment variables, so those tests set the
// variable first and reset the remembered state before trying another case.
TEST(FileHelperPaths, Pieces) {
  // The extension runs from the last dot of the whole string, so dir.d/file gives .d/file, while
  // the name starts after the last slash or backslash. A trailing dot is itself an extension.
  struct Case {
    const char* path;
    const char* ext;
    const char* name;
    const char* drive;
  } cases[] = {
      {"a/b/file.tar.gz", ".gz", "file.tar.gz", ""},
      {"noext", "", "noext", ""},
      {"ends.", ".", "ends.", ""},
      {"dir.d/file", ".d/file", "file", ""},
      {"C:\\Games\\x.ini", ".ini", "x.ini", "C:"},
      {"", "", "", ""},
      {"dir/", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(Path_GetExtension(c.path)), c.ext) << c.path;
    EXPECT_EQ(Take(Path_GetName(c.path)), c.name) << c.path;
    EXPECT_EQ(Take(Path_GetDrive(c.path)), c.drive) << c.path;
  }
  EXPECT_EQ(Take(Path_GetExtension(nullptr)), "");
}

class FileHelpers : public SandboxFixture {};

TEST_F(FileHelpers, DirectoriesAndFiles) {
  std::string deep = root + "/x/y/z";
  EXPECT_TRUE(Directory_CreateRecursive(deep.c_str()));
  EXPECT_TRUE(Path_IsDirectory(deep.c_str()));
  // A backslash works as a separator, and folders that already exist along the way are no failure.
  EXPECT_TRUE(Directory_CreateRecursive((deep + "\\w").c_str()));
  EXPECT_TRUE(Path_IsDirectory((deep + "/w").c_str()));
  EXPECT_FALSE(Directory_CreateRecursive(""));
  EXPECT_FALSE(Directory_CreateRecursive(nullptr));
  WriteFile(root + "/file", "f");
  EXPECT_TRUE(Path_IsFile((root + "/file").c_str()));
  EXPECT_FALSE(Path_IsFile(deep.c_str()));
  EXPECT_FALSE(Path_IsDirectory((root + "/file").c_str()));
  EXPECT_FALSE(Path_IsFile("/dev/null"));  // a device is not a file
  files_test::ConsoleCapture console;
  // A plain file stands where a parent folder is needed, so creation fails and is reported on the
  // console.
  EXPECT_FALSE(Directory_CreateRecursive((root + "/file/sub").c_str()));
  EXPECT_TRUE(console.Contains("Error creating directory ")) << console.All();
  EXPECT_FALSE(Directory_Create(deep.c_str()));  // exists already
  // Follows the C convention of 0 for success, the reverse of the file_rename built-in.
  EXPECT_EQ(File_Rename((root + "/file").c_str(), (root + "/renamed").c_str()), 0);
  EXPECT_TRUE(Exists(root + "/renamed"));
  EXPECT_NE(File_Rename((root + "/nothing").c_str(), (root + "/x2").c_str()), 0);
  std::string cwd = Take(Directory_GetCurrent());
  EXPECT_FALSE(cwd.empty());
}

TEST_F(FileHelpers, TemporaryFolders) {
  // Puts the temporary folder inside the sandbox. It must be set before the folder is created.
  setenv("TMPDIR", root.c_str(), 1);
  Directory_CreateTemp();
  const char* temp = Directory_GetTemp();
  ASSERT_NE(temp, nullptr);
  // Copied into a string, because the pointer belongs to state that the reset below clears.
  std::string first = temp;
  EXPECT_EQ(first.back(), '/');
  EXPECT_TRUE(Path_IsDirectory(first.c_str()));
  // Creating the folder also has to permit writing in it, otherwise the save on the next line
  // would be refused.
  EXPECT_TRUE(LoadSave_IsPermittedPath(g_WritePermittedPaths, (first + "f.txt").c_str()));
  EXPECT_TRUE(LoadSave_WriteSaveFile((first + "f.txt").c_str(), "t", 1));
  // A second runner started in the same second takes the next number.
  Directory_ResetForTests();
  Directory_CreateTemp();
  std::string second = Directory_GetTemp();
  EXPECT_NE(second, first);
  Directory_RemoveTemp();
  EXPECT_FALSE(Exists(second));
  EXPECT_EQ(Directory_GetTemp(), nullptr);
  // The helpers now track the second folder's state, not this one, so it is deleted by hand.
  File_DeleteTree(first.c_str());
  unsetenv("TMPDIR");
}

TEST_F(FileHelpers, CacheFolder) {
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const char* cache = Directory_GetCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(std::string(cache), root + "/cache/save/");
  EXPECT_TRUE(Path_IsDirectory(cache));
  // Compares pointers, not text: a repeated call returns the remembered path.
  EXPECT_EQ(Directory_GetCache(), cache);
  EXPECT_TRUE(LoadSave_IsUnderPermittedDirectory(g_ReadPermittedPaths, (std::string(cache) + "x").c_str()));
  unsetenv("XDG_CACHE_HOME");
  // Without the reset, the remembered path could answer the last call instead of the missing save
  // directory.
  Directory_ResetForTests();
  LoadSave_SetSaveDirectory(nullptr);
  EXPECT_EQ(Directory_GetCache(), nullptr);  // no game, no cache folder
}

// One link sits inside the tree and one is passed as the top folder. Following either would delete
// keep/k, so that file surviving is the real check.
TEST_F(FileHelpers, DeleteTreeNeverFollowsLinks) {
  std::string keep = root + "/keep";
  mkdir(keep.c_str(), 0755);
  WriteFile(keep + "/k", "k");
  std::string tree = root + "/tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/d").c_str(), 0755);
  WriteFile(tree + "/d/f", "f");
  ASSERT_EQ(symlink(keep.c_str(), (tree + "/d/link").c_str()), 0);
  ASSERT_EQ(symlink(keep.c_str(), (root + "/toplink").c_str()), 0);
  EXPECT_FALSE(File_DeleteTree((root + "/toplink").c_str()));  // a link is not a folder
  EXPECT_TRUE(File_DeleteTree(tree.c_str()));
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(Exists(keep + "/k"));
  EXPECT_FALSE(File_DeleteTree((root + "/nothing").c_str()));
}

// A writer killed between its temporary file and the rename leaves the temporary
// file; the next write of the same file removes those old enough to be nobody's,
// and leaves young ones, other files' and other names alone.
TEST_F(FileHelpers, AWriteRemovesTheTemporaryFilesAKilledWriterLeft) {
  const std::string dir = root + "/area";
  ASSERT_TRUE(Directory_CreateRecursive(dir.c_str()));
  const std::string target = dir + "/slot.save";
  // A leftover is recognised by a leading dot, the target's name, .tmp and six characters, with
  // nothing after them. Each row that must stay breaks one condition: too young, another target, a
  // longer name, or no leading dot.
  struct Left {
    const char* name;
    bool old;
    bool removed;
  } left[] = {
      {".slot.save.tmpAb12Cd", true, true},   {".slot.save.tmpZZZZZZ", true, true},
      {".slot.save.tmpQ1w2E3", false, false},  // a live writer's, perhaps
      {".other.save.tmpAb12Cd", true, false},  {".slot.save.tmpAb12Cd.keep", true, false},
      {"slot.save.tmpAb12Cd", true, false},
  };
  for (const Left& l : left) {
    const std::string p = dir + "/" + l.name;
    WriteFile(p, "partial");
    if (l.old) {
      // Sets access and modification time one hour back, since age decides whether a leftover may
      // still belong to a running writer.
      const struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
  }
  // One write does both jobs, storing the five bytes and clearing the leftovers, so the rows are
  // checked after it.
  ASSERT_TRUE(File_WriteAtomic(target.c_str(), "whole", 5));
  for (const Left& l : left) EXPECT_EQ(Exists(dir + "/" + l.name), !l.removed) << l.name;
  EXPECT_TRUE(Exists(target));
}
