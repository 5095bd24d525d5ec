// Ini files: parsing rules, writing back, the flush command and the current ini.
#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/File/IniFile.h"
#include "DU_Vodire/Files/File/IniFunctions.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using files_test::ConsoleCapture;
using files_test::Exists;
using files_test::ReadFile;
using files_test::SandboxFixture;
using files_test::WriteFile;

namespace {

std::string Value(const IniFile& ini, const char* section, const char* key) {
  const char* v = ini.GetValue(section, key);
  return v != nullptr ? v : "<none>";
}

// The buffer from Write belongs to the caller and has to go back through MemoryManager, so the
// text is copied before the buffer is freed.
std::string Written(IniFile& ini) {
  char* t = ini.Write(true);
  std::string s = t;
  MemoryManager::Free(t);
  return s;
}

}  // namespace

TEST(IniParse, Table) {
  // Each row is parsed into a fresh IniFile. The paired rows pin the less obvious rules: an
  // unterminated quote ends at the line end, so z on the next line is still found; "k=" before a
  // line break gives no key, but "k=" at the very end of the text gives an empty value; the first
  // of two equal keys wins, and a second [A] is dropped whole, which is why y is absent.
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"[S]\nk=v", "S", "k", "v"},
      {"[S]\r\nk = some value ; note\r\n", "S", "k", "some value"},
      {"[S]\n# comment\nkey=1\n", "S", "key", "1"},
      {"[S]\n; c1\n; c2\n  key2 = 2", "S", "key2", "2"},
      {"[S]\nk=\"a;b#c\" trailing", "S", "k", "a;b#c"},
      {"[S]\nk='q'", "S", "k", "q"},
      {"[S]\nk=\"unterminated\nz=1", "S", "k", "unterminated"},
      {"[S]\nk=\"unterminated\nz=1", "S", "z", "1"},
      {"[S]\nk=\nnext=2", "S", "k", "<none>"},
      {"[S]\nk=\nnext=2", "S", "next", "2"},
      {"[S]\nk=", "S", "k", ""},
      {"[S]\nk= ; only a comment\n", "S", "k", "<none>"},
      {"[A]\nx=1\n[A]\nx=2\ny=3", "A", "x", "1"},
      {"[A]\nx=1\n[A]\nx=2\ny=3", "A", "y", "<none>"},
      {"[S]\nx=1\nx=2", "S", "x", "1"},
      {"top=1\n[S]\nk=v", "S", "top", "<none>"},
      {"no sections at all\nk=v", "S", "k", "<none>"},
      {"\xEF\xBB\xBF[S]\nk=bom", "S", "k", "bom"},
      {"[S]\nk=v\t  \n", "S", "k", "v"},
      {"[S]\nk=a\"b", "S", "k", "a\"b"},
      {"[ spaced ]\nk=1", " spaced ", "k", "1"},
      {"[]\nk=1", "", "k", "1"},
      {"[S]\nCase=1", "S", "case", "<none>"},
      {"[S]\nk\t=\tv", "S", "k", "v"},
      {"[S", "S", "k", "<none>"},
      {"", "S", "k", "<none>"},
      {"[S]\n[T]\nk=1", "T", "k", "1"},
      {"[S]\r\nwin=1\r\nnext=2\r\n", "S", "next", "2"},
      {"[S]\rk=cr", "S", "k", "cr"},
      {"[S]\n1.5=%f\n", "S", "1.5", "%f"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.OpenFromString(c.text);
    EXPECT_EQ(Value(ini, c.section, c.key), c.value) << "text: " << c.text;
  }
}

TEST(IniParse, MalformedTextNeverFails) {
  // The loop expects nothing of the results: a text passes when parsing it and writing it back
  // both return. The texts stop in the middle of a header, a quote or a byte order mark.
  const char* texts[] = {"[", "]", "=", "[[[]]]===", "[a]=\"", "[a]\nk=\"", "#", ";;;\n\n\r\r", "[a]\n=v",
                         "[a]\n   =   ", "\xEF\xBB", "[a]\nk='", "[a\nb]\nk=1"};
  for (const char* t : texts) {
    IniFile ini;
    ini.OpenFromString(t);
    MemoryManager::Free(ini.Write(true));
  }
  IniFile ini;
  // Null text is accepted and leaves an ini with no sections, just as empty text would.
  ini.OpenFromString(nullptr);
  EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniWrite, OrderQuotesAndLineEnds) {
  IniFile ini;
  ini.OpenFromString("[b]\nz=1\na=2\n[a]\nk=v\n");
  // Sections and keys keep the order in which they were read ([b] before [a], z before a), while
  // values gain double quotes and lines end in \r\n whatever the input used.
  EXPECT_EQ(Written(ini), "[b]\r\nz=\"1\"\r\na=\"2\"\r\n[a]\r\nk=\"v\"\r\n");
  // A null value is stored as an empty one, and the missing section is created at the end.
  ini.SetValue("new", "n", nullptr);
  // Setting an existing key replaces its value in place, so z stays ahead of a in the next output.
  ini.SetValue("b", "z", "3");
  EXPECT_EQ(Written(ini), "[b]\r\nz=\"3\"\r\na=\"2\"\r\n[a]\r\nk=\"v\"\r\n[new]\r\nn=\"\"\r\n");
  IniFile empty;
  EXPECT_EQ(Written(empty), "");
}

TEST(IniWrite, RoundTripOfNumbers) {
  IniFile ini;
  char text[64];
  for (int i = 0; i < 50; ++i) {
    std::snprintf(text, sizeof text, "%f", i * 1.37 - 20.0);
    // Both the key string and the text buffer are gone or overwritten by the next pass, so the
    // read-back below holds only if SetValue keeps its own copies.
    ini.SetValue("save", ("k" + std::to_string(i)).c_str(), text);
  }
  std::string written = Written(ini);
  IniFile back;
  back.OpenFromString(written.c_str());
  for (int i = 0; i < 50; ++i) {
    std::snprintf(text, sizeof text, "%f", i * 1.37 - 20.0);
    EXPECT_EQ(Value(back, "save", ("k" + std::to_string(i)).c_str()), text);
  }
  // Writing what was just read must give the same bytes, so repeated load and save cycles do not
  // drift.
  EXPECT_EQ(Written(back), written);
}

// Inner quotes are written without escaping, so the line is k="say "hi"" and the reader stops at
// the second quote. What remains is "say " with its trailing space.
TEST(IniWrite, ValueWithAQuoteIsCutWhenReadBack) {
  IniFile ini;
  ini.SetValue("s", "k", "say \"hi\"");
  std::string written = Written(ini);
  IniFile back;
  back.OpenFromString(written.c_str());
  EXPECT_EQ(Value(back, "s", "k"), "say ");
}

TEST(IniEdit, SetDeleteAndModified) {
  IniFile ini;
  EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
  EXPECT_FALSE(ini.SetValue("s", nullptr, "v"));
  // Checked before the first successful SetValue: a call refused for a null section or key must
  // not mark the ini as changed.
  EXPECT_FALSE(ini.Modified());
  EXPECT_TRUE(ini.SetValue("s", "k", "v"));
  EXPECT_TRUE(ini.Modified());
  EXPECT_TRUE(ini.DeleteKey("s", "k"));
  EXPECT_FALSE(ini.DeleteKey("s", "k"));
  // Deleting the last key leaves the empty section behind, so DeleteSection still has something to
  // remove and succeeds exactly once.
  EXPECT_NE(ini.FindSection("s"), nullptr);
  EXPECT_TRUE(ini.DeleteSection("s"));
  EXPECT_FALSE(ini.DeleteSection("s"));
  EXPECT_EQ(ini.FindSection("s"), nullptr);
}

class IniFiles : public SandboxFixture {
 protected:
  // The current ini is global and would carry over into the next test. It is closed before the
  // base teardown because closing a changed ini writes its file into the save area.
  void TearDown() override {
    MemoryManager::Free(Ini_Close());
    SandboxFixture::TearDown();
  }
};

TEST_F(IniFiles, SaveAreaFirstThenBundle) {
  WriteFile(bundle + "/options.ini", "[o]\nk=bundle\n");
  {
    IniFile ini("options.ini", true);
    EXPECT_EQ(Value(ini, "o", "k"), "bundle");
  }
  // Now both areas hold the name, and the save copy hides the bundle's.
  WriteFile(save + "/options.ini", "[o]\nk=save\n");
  IniFile ini("options.ini", true);
  EXPECT_EQ(Value(ini, "o", "k"), "save");
  // A file found in neither area gives an empty ini rather than an error.
  IniFile missing("missing.ini", true);
  EXPECT_TRUE(missing.Sections().empty());
}

TEST_F(IniFiles, OnlyChangedNamedFilesAreWritten) {
  WriteFile(bundle + "/read.ini", "[a]\nb=1\n");
  {
    IniFile ini("read.ini", true);
    // Write returns the text in any case, but an unchanged ini creates no file in the save area.
    MemoryManager::Free(ini.Write(true));
  }
  EXPECT_FALSE(Exists(save + "/read.ini"));
  IniFile ini("read.ini", true);
  ini.SetValue("a", "c", "2");
  MemoryManager::Free(ini.Write(true));
  // The save copy holds the untouched b from the bundle as well as the new c. It has to be
  // complete, since from now on it is the file that gets opened.
  EXPECT_EQ(ReadFile(save + "/read.ini"), "[a]\r\nb=\"1\"\r\nc=\"2\"\r\n");
  EXPECT_FALSE(ini.Modified());
}

TEST_F(IniFiles, FlushCommand) {
  IniFile ini("flush.ini", false);
  ini.SetValue("game", "level", "3");
  // This section and key act as a command rather than data. The call reports success even for
  // "LATER", yet only "NOW" writes the file.
  EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER"));
  EXPECT_FALSE(Exists(save + "/flush.ini"));
  EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(ReadFile(save + "/flush.ini"), "[game]\r\nlevel=\"3\"\r\n");
  // The command leaves no trace: its section is neither in the written file nor in memory.
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

TEST_F(IniFiles, FailedWriteBackIsReported) {
  ConsoleCapture console;
  mkdir((save + "/taken.ini").c_str(), 0755);  // a folder where the file should go
  IniFile ini("taken.ini", false);
  ini.SetValue("a", "b", "c");
  // A failed write still returns text to free, and the ini stays modified because its changes have
  // not reached the disk.
  MemoryManager::Free(ini.Write(true));
  EXPECT_TRUE(ini.LastWriteFailed());
  EXPECT_TRUE(ini.Modified());
  EXPECT_TRUE(console.Contains("Error: failed to write ini file taken.ini\n")) << console.All();
  // An absolute name outside the permitted areas fails through the same flag as a disk error.
  IniFile refused("/etc/spindrel.ini", false);
  refused.SetValue("a", "b", "c");
  MemoryManager::Free(refused.Write(true));
  EXPECT_TRUE(refused.LastWriteFailed());
}

TEST_F(IniFiles, CurrentIniFile) {
  // With no ini open the read, write and delete calls throw, but Ini_Close does not: it returns an
  // empty string that must still be freed.
  EXPECT_THROW(Ini_ReadString("a", "b"), ZRKVLException);
  EXPECT_THROW(Ini_WriteReal("a", "b", 1.0), ZRKVLException);
  EXPECT_THROW(Ini_KeyDelete("a", "b"), ZRKVLException);
  char* text = Ini_Close();
  EXPECT_STREQ(text, "");
  MemoryManager::Free(text);

  Direct_ini_open("game.ini");
  Direct_ini_write_real("stats", "best", 1.5);
  // Reals are stored as text with six decimals, so 1.5 becomes "1.500000". The Direct_ini_ and
  // Ini_ calls work on the same current ini.
  EXPECT_STREQ(Ini_ReadString("stats", "best"), "1.500000");
  EXPECT_EQ(Direct_ini_read_real("stats", "best", 9.0), 1.5);
  // The default is used only when the key is absent.
  EXPECT_EQ(Direct_ini_read_real("stats", "missing", 9.0), 9.0);
  Ini_WriteString("stats", "name", "top");
  EXPECT_EQ(Ini_ReadReal("stats", "name", 4.0), 0.0);  // not a number: 0, not the default
  EXPECT_TRUE(Ini_KeyExists("stats", "name"));
  EXPECT_TRUE(Ini_SectionExists("stats"));
  Ini_KeyDelete("stats", "name");
  EXPECT_FALSE(Ini_KeyExists("stats", "name"));
  Ini_Open("");  // an empty name changes nothing
  EXPECT_TRUE(Ini_SectionExists("stats"));
  // Opening another writes this one.
  Ini_Open("other.ini");
  EXPECT_EQ(ReadFile(save + "/game.ini"), "[stats]\r\nbest=\"1.500000\"\r\n");
  // Deleting a section that does not exist must not count as a change; the check that other.ini
  // was never written depends on it.
  Ini_SectionDelete("nothing");
  // Starts as true so that the check proves Ini_Close really stores its result.
  bool failed = true;
  text = Ini_Close(&failed);
  EXPECT_FALSE(failed);
  EXPECT_STREQ(text, "");
  MemoryManager::Free(text);
  EXPECT_FALSE(Exists(save + "/other.ini"));  // never changed, never written

  // An ini opened from a string has no file name, so its changes come back only in the text from
  // Ini_Close.
  Ini_OpenFromString("[x]\ny=2\n");
  EXPECT_EQ(Ini_ReadReal("x", "y", 0.0), 2.0);
  Ini_WriteString("x", "z", "3");
  text = Ini_Close();
  EXPECT_STREQ(text, "[x]\r\ny=\"2\"\r\nz=\"3\"\r\n");
  MemoryManager::Free(text);
}
