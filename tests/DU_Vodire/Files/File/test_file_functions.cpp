// The file and ini built-ins, called through the built-in table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DU_Vodire/Files/Buffer/BuiltinTestSupport.h"
#include "DU_Vodire/Files/File/FileHandles.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/File/IniFunctions.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using buffer_test::Val;
using builtin_test::Call;
using builtin_test::ErrorOf;
using files_test::ConsoleCapture;
using files_test::Exists;
using files_test::ReadFile;
using files_test::WriteFile;

// Runs the file and ini built-ins by name through the built-in table, passing arguments and
// results as Val, against a sandbox holding a shipped bundle folder and a writable save folder.
// Tests put files into either area, call built-ins, then check the return value, the console text
// and what is on disk. The lookups show both areas as one, while changes land in the save area.
// Handle tables and the open ini file are shared state that outlives a call, so each test starts
// with cleared tables and closes what is open at the end.
class FileBuiltins : public files_test::SandboxFixture {
 protected:
  // The base set-up comes first because it provides the bundle path that chdir needs. Clearing the
  // tables makes handle numbers start afresh for each test.
  void SetUp() override {
    SandboxFixture::SetUp();
    builtin_test::RegisterOnce();
    File_ClearTables();
    ASSERT_EQ(chdir(bundle.c_str()), 0);
  }
  // Closing can still write into the save area, so everything is closed before the sandbox is
  // taken down. Ini_Close hands back the ini text, which the caller must free. Text handles start
  // at 1, and closing a free one just returns 0, so the loop needs no check for open slots.
  void TearDown() override {
    MemoryManager::Free(Ini_Close());
    File_CloseAllBinary();
    for (int h = 1; h < kFileHandleSlots; ++h) FileText_Close(h);
    SandboxFixture::TearDown();
  }
};

TEST_F(FileBuiltins, ExistsDeleteRenameCopy) {
  // The expected size of the built-in table: registering or dropping a file or ini function means
  // changing this number too.
  EXPECT_EQ(File_RegisteredCount(), 52);
  WriteFile(bundle + "/shipped.txt", "bundle");
  WriteFile(save + "/mine.txt", "save");
  Val shipped("shipped.txt"), mine("mine.txt"), none("none.txt"), dir(".");
  EXPECT_EQ(Call("file_exists", {&shipped}).Real(), 1.0);
  EXPECT_EQ(Call("file_exists", {&mine}).Real(), 1.0);
  EXPECT_EQ(Call("file_exists", {&none}).Real(), 0.0);
  // A directory does not count as an existing file, even though the path resolves.
  EXPECT_EQ(Call("file_exists", {&dir}).Real(), 0.0);
  // Only save-area files are deleted.
  EXPECT_EQ(Call("file_delete", {&shipped}).Real(), 0.0);
  EXPECT_TRUE(Exists(bundle + "/shipped.txt"));
  // Copy from the bundle into the save area; 0 means success.
  Val copy("copies/shipped.txt");
  // The copies folder does not exist yet, so the copy has to make it on the way.
  EXPECT_EQ(Call("file_copy", {&shipped, &copy}).Real(), 0.0);
  EXPECT_EQ(ReadFile(save + "/copies/shipped.txt"), "bundle");
  ConsoleCapture console;
  // Either end can fail with -1, and the console message tells which: first a missing source, then
  // a destination outside the permitted areas.
  EXPECT_EQ(Call("file_copy", {&none, &copy}).Real(), -1.0);
  EXPECT_TRUE(console.Contains("Unable to open source file none.txt\n"));
  Val outside("/etc/passwd-copy");
  EXPECT_EQ(Call("file_copy", {&mine, &outside}).Real(), -1.0);
  EXPECT_TRUE(console.Contains("Unable to open destination file /etc/passwd-copy\n"));
  Val renamed("renamed.txt");
  // Rename and delete report success as 1 and failure as 0, unlike file_copy, where 0 is success.
  EXPECT_EQ(Call("file_rename", {&mine, &renamed}).Real(), 1.0);
  EXPECT_EQ(ReadFile(save + "/renamed.txt"), "save");
  EXPECT_EQ(Call("file_rename", {&shipped, &renamed}).Real(), 0.0);
  EXPECT_EQ(Call("file_delete", {&renamed}).Real(), 1.0);
  EXPECT_FALSE(Exists(save + "/renamed.txt"));
}

TEST_F(FileBuiltins, Directories) {
  Val name("levels/one");
  EXPECT_EQ(Call("directory_create", {&name}).Real(), 1.0);
  EXPECT_EQ(Call("directory_exists", {&name}).Real(), 1.0);
  mkdir((bundle + "/shipped_dir").c_str(), 0755);
  Val shipped("shipped_dir");
  EXPECT_EQ(Call("directory_exists", {&shipped}).Real(), 1.0);
  Val levels("levels");
  // levels still contains one, so destroying it has to remove the whole tree.
  Call("directory_destroy", {&levels});
  EXPECT_FALSE(Exists(save + "/levels"));
  // These names could resolve to the save root itself, its parent or the file system root. As
  // destroying is recursive, each of them must leave the save root and the shipped folder
  // standing.
  for (const char* n : {"", ".", "..", "/", "\\"}) {
    Val v(n);
    Call("directory_destroy", {&v});
    EXPECT_TRUE(Exists(save));
    EXPECT_TRUE(Exists(bundle + "/shipped_dir"));
  }
}

TEST_F(FileBuiltins, FindFiles) {
  WriteFile(save + "/a.sav", "1");
  WriteFile(save + "/b.sav", "2");
  WriteFile(bundle + "/b.sav", "3");
  WriteFile(bundle + "/c.sav", "4");
  WriteFile(save + "/other.txt", "5");
  mkdir((save + "/d.sav").c_str(), 0755);
  WriteFile(save + "/ro.sav", "6");
  chmod((save + "/ro.sav").c_str(), 0444);
  // Walks one whole search: an empty name from first or next ends it, and close releases it before
  // the next mask is tried. The multiset keeps duplicates, so a name reported twice would fail the
  // comparison where a plain set would hide it.
  auto list = [&](double mask) {
    Val pattern("*.sav"), m(mask);
    std::multiset<std::string> names;
    std::string first = Call("file_find_first", {&pattern, &m}).Str();
    if (!first.empty()) names.insert(first);
    for (;;) {
      std::string next = Call("file_find_next").Str();
      if (next.empty()) break;
      names.insert(next);
    }
    Call("file_find_close");
    return names;
  };
  // b.sav lies in both areas but is listed once. Mask 0 gives the plain files including the
  // read-only one, 16 adds the directory d.sav, and 1 narrows the list to read-only files.
  EXPECT_EQ(list(0), (std::multiset<std::string>{"a.sav", "b.sav", "c.sav", "ro.sav"}));
  EXPECT_EQ(list(16), (std::multiset<std::string>{"a.sav", "b.sav", "c.sav", "d.sav", "ro.sav"}));
  EXPECT_EQ(list(1), (std::multiset<std::string>{"ro.sav"}));
  // After the close there is no search to continue, and next answers with an empty name instead of
  // an error.
  EXPECT_EQ(Call("file_find_next").Str(), "");
  Val ro("ro.sav"), all(255.0), dirMask(16.0), dsav("d.sav");
  // 0x21 is 0x20 plus 1, the same read-only bit that list(1) selects by. The second argument
  // limits which bits come back, so mask 16 yields just 16 for the directory.
  EXPECT_EQ(Call("file_attributes", {&ro, &all}).Real(), 0x21);
  EXPECT_EQ(Call("file_attributes", {&dsav, &dirMask}).Real(), 16.0);
  Val none("none");
  EXPECT_EQ(Call("file_attributes", {&none, &all}).Real(), 0.0);
  chmod((save + "/ro.sav").c_str(), 0644);
}

TEST_F(FileBuiltins, FileNames) {
  // Both slash kinds separate folders. filename_path keeps the trailing separator and filename_dir
  // drops it, and the extension starts at the last dot, so a.b.c gives .c.
  struct Case {
    const char* fn;
    const char* path;
    const char* result;
  } cases[] = {
      {"filename_name", "C:\\Games\\x\\save.ini", "save.ini"},
      {"filename_path", "C:\\Games\\x\\save.ini", "C:\\Games\\x\\"},
      {"filename_dir", "C:\\Games\\x\\save.ini", "C:\\Games\\x"},
      {"filename_drive", "C:\\Games\\x\\save.ini", "C:"},
      {"filename_ext", "a.b.c", ".c"},
      {"filename_ext", "abc", ""},
      {"filename_dir", "nowhere.txt", ""},
      {"filename_path", "", ""},
      {"filename_path", "dir/f", "dir/"},
  };
  for (const Case& c : cases) {
    Val p(c.path);
    EXPECT_EQ(Call(c.fn, {&p}).Str(), c.result) << c.fn << " " << c.path;
  }
  // The path is cut at its last dot and the new extension is appended as given, so a.txt with png
  // becomes apng. A dot is supplied only if the path had none and the extension lacks one: a with
  // png becomes a.png. The last dot of the whole path counts, folders included, which turns
  // dir.d/file into dir.x.
  struct Change {
    const char* path;
    const char* ext;
    const char* result;
  } changes[] = {{"a.txt", ".png", "a.png"}, {"a.txt", "png", "apng"},   {"a", "png", "a.png"},
                 {"a", ".png", "a.png"},     {"dir.d/file", ".x", "dir.x"}, {"a", "", "a"}};
  for (const Change& c : changes) {
    Val p(c.path), e(c.ext);
    EXPECT_EQ(Call("filename_change_ext", {&p, &e}).Str(), c.result) << c.path << " " << c.ext;
  }
  // A bare name that exists is resolved to the area it was found in, whereas nowhere.txt above,
  // which does not exist, gave an empty folder.
  WriteFile(save + "/here.txt", "x");
  Val here("here.txt");
  EXPECT_EQ(Call("filename_dir", {&here}).Str(), save);
  EXPECT_EQ(Call("filename_path", {&here}).Str(), save + "/");
}

TEST_F(FileBuiltins, ParametersAndEnvironment) {
  Val count = Call("parameter_count");
  // The index is taken from the count itself, so the test holds whatever arguments the test
  // program was started with.
  Val past(count.Real());
  EXPECT_EQ(Call("parameter_string", {&past}).Str(), "");
  setenv("SPD_FILES_TEST_VAR", "value", 1);
  Val name("SPD_FILES_TEST_VAR"), unset("SPD_FILES_TEST_UNSET");
  EXPECT_EQ(Call("environment_get_variable", {&name}).Str(), "value");
  EXPECT_EQ(Call("environment_get_variable", {&unset}).Str(), "");
}

TEST_F(FileBuiltins, TextAndBinaryFiles) {
  Val name("notes.txt");
  Val h = Call("file_text_open_write", {&name});
  ASSERT_GT(h.Real(), 0);
  Val half(0.5), text("line");
  Call("file_text_write_real", {&h, &half});
  Call("file_text_writeln", {&h});
  Call("file_text_write_string", {&h, &text});
  EXPECT_EQ(Call("file_text_close", {&h}).Real(), 1.0);
  // write_real puts a space after the number, and writeln adds a carriage return and line feed.
  EXPECT_EQ(ReadFile(save + "/notes.txt"), "0.5 \r\nline");
  Val r = Call("file_text_open_read", {&name});
  EXPECT_EQ(Call("file_text_read_real", {&r}).Real(), 0.5);
  // read_real stops right behind 0.5, so readln still returns the space together with the line
  // end.
  EXPECT_EQ(Call("file_text_readln", {&r}).Str(), " \r\n");
  EXPECT_EQ(Call("file_text_read_string", {&r}).Str(), "line");
  EXPECT_EQ(Call("file_text_eof", {&r}).Real(), 1.0);
  // Close returns 1 when written content was saved, as above, and 0 for a handle that was only
  // read.
  EXPECT_EQ(Call("file_text_close", {&r}).Real(), 0.0);
  Val number(3.0);
  EXPECT_EQ(Call("file_text_open_from_string", {&number}).Real(), -1.0);
  Val bin("b.bin"), write(1.0), byte(65.0);
  Val f = Call("file_bin_open", {&bin, &write});
  Call("file_bin_write_byte", {&f, &byte});
  EXPECT_EQ(Call("file_bin_size", {&f}).Real(), 1.0);
  EXPECT_EQ(Call("file_bin_close", {&f}).Real(), 1.0);
  EXPECT_EQ(ReadFile(save + "/b.bin"), "A");
  // The first close freed the slot, so closing the same binary handle again raises an error.
  EXPECT_EQ(ErrorOf([&] { Call("file_bin_close", {&f}); }), "Trying to close unopened file.");
}

TEST_F(FileBuiltins, IniFiles) {
  Val section("s"), key("k"), missing("missing");
  // With no ini file open, reading, writing and deleting each raise their own message, but
  // ini_close quietly returns an empty string.
  EXPECT_EQ(ErrorOf([&] { Call("ini_read_string", {&section, &key, &key}); }),
            "Trying to read from undefined INI file");
  Val zero(0.0);
  EXPECT_EQ(ErrorOf([&] { Call("ini_write_real", {&section, &key, &zero}); }), "Trying to write to undefined INI file");
  EXPECT_EQ(ErrorOf([&] { Call("ini_key_delete", {&section, &key}); }), "Trying to change undefined INI file");
  EXPECT_EQ(Call("ini_close").Str(), "");
  Val file("settings.ini");
  Call("ini_open", {&file});
  Val pi(3.14159), two(2.0), one5(1.5);
  // A numeric default is turned into text with at most two decimals: 3.14159 becomes 3.14 and 2.0
  // becomes 2. A value stored by ini_write_real keeps six decimals instead.
  EXPECT_EQ(Call("ini_read_string", {&section, &missing, &pi}).Str(), "3.14");
  EXPECT_EQ(Call("ini_read_string", {&section, &missing, &two}).Str(), "2");
  Call("ini_write_real", {&section, &key, &one5});
  EXPECT_EQ(Call("ini_read_string", {&section, &key, &two}).Str(), "1.500000");
  EXPECT_EQ(Call("ini_read_real", {&section, &key, &two}).Real(), 1.5);
  EXPECT_EQ(Call("ini_key_exists", {&section, &key}).Real(), 1.0);
  EXPECT_EQ(Call("ini_section_exists", {&section}).Real(), 1.0);
  Val word("word");
  Call("ini_write_string", {&section, &word, &word});
  // The key exists but its text is no number, so the result is 0 and not the default 2.
  EXPECT_EQ(Call("ini_read_real", {&section, &word, &two}).Real(), 0.0);
  Call("ini_key_delete", {&section, &word});
  EXPECT_EQ(Call("ini_key_exists", {&section, &word}).Real(), 0.0);
  Val empty("");
  Call("ini_open", {&empty});  // leaves the current file open
  EXPECT_EQ(Call("ini_section_exists", {&section}).Real(), 1.0);
  // Closing returns the full text and also writes it to the save area. The deleted key is gone,
  // and values are quoted.
  EXPECT_EQ(Call("ini_close").Str(), "[s]\r\nk=\"1.500000\"\r\n");
  EXPECT_EQ(ReadFile(save + "/settings.ini"), "[s]\r\nk=\"1.500000\"\r\n");
  // Unquoted values and bare line feeds are accepted on input, then come out quoted with carriage
  // returns. Deleting a missing section changes nothing.
  Val text("[a]\nb=c\n");
  Call("ini_open_from_string", {&text});
  Call("ini_section_delete", {&missing});
  EXPECT_EQ(Call("ini_close").Str(), "[a]\r\nb=\"c\"\r\n");
}
