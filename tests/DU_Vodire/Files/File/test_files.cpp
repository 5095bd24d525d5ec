// Buffer-backed file streams and the text and binary file handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/BufferFile.h"
#include "DU_Vodire/Files/File/FileHandles.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using files_test::ConsoleCapture;
using files_test::Exists;
using files_test::ReadFile;
using files_test::SandboxFixture;
using files_test::Take;
using files_test::WriteFile;

// Tests two layers: streams that hold a file in a memory buffer, and the numbered text and binary
// handles used by scripts. Opening loads the content from the save or bundle area, reads and
// writes move one position in the buffer, and a changed file reaches the save area when it is
// closed. The result of close tells whether something was saved. Tests therefore close first and
// compare the file on disk afterwards.
class Streams : public SandboxFixture {};

TEST_F(Streams, ByteOrderMarkIsSkippedOnlyInTextMode) {
  WriteFile(save + "/bom.txt", "\xEF\xBB\xBFline");
  BufferFile* t = BufferFile_Open("bom.txt", "rt");
  ASSERT_NE(t, nullptr);
  // The mark is three bytes long, so text mode starts at position 3 and binary mode at 0.
  EXPECT_EQ(BufferFile_Tell(t), 3);
  EXPECT_FALSE(BufferFile_Close(t));  // read-only: nothing saved
  BufferFile* b = BufferFile_Open("bom.txt", "rb");
  EXPECT_EQ(BufferFile_Tell(b), 0);
  BufferFile_Close(b);
  EXPECT_EQ(BufferFile_Open("missing.txt", "r"), nullptr);
}

TEST_F(Streams, WriteReplacesAndAppendCopiesFromTheBundle) {
  WriteFile(save + "/w.txt", "old content");
  BufferFile* w = BufferFile_Open("w.txt", "w");
  ASSERT_NE(w, nullptr);
  // Mode w drops the old content on opening, before anything is written.
  EXPECT_EQ(w->buffer->m_Size, 0);
  BufferFile_Write("new", 1, 3, w);
  EXPECT_TRUE(BufferFile_Close(w));
  EXPECT_EQ(ReadFile(save + "/w.txt"), "new");

  WriteFile(bundle + "/log.txt", "shipped;");
  BufferFile* a = BufferFile_Open("log.txt", "a+");
  ASSERT_NE(a, nullptr);
  // Append loads the shipped copy and starts behind its 8 bytes. The result goes to the save area,
  // leaving the bundle file as it was.
  EXPECT_EQ(BufferFile_Tell(a), 8);
  BufferFile_WriteText(a, "more");
  EXPECT_TRUE(BufferFile_Close(a));
  EXPECT_EQ(ReadFile(save + "/log.txt"), "shipped;more");
  EXPECT_EQ(ReadFile(bundle + "/log.txt"), "shipped;");
}

TEST_F(Streams, ReadWriteModeKeepsTheWholeFile) {
  WriteFile(save + "/rw.bin", "abcdef");
  BufferFile* f = BufferFile_Open("rw.bin", "rw");
  // Overwrites the second byte in place. The others must survive, as saving writes out the entire
  // buffer.
  BufferFile_Seek(f, 1, 0);
  BufferFile_Write("X", 1, 1, f);
  EXPECT_TRUE(BufferFile_Close(f));
  EXPECT_EQ(ReadFile(save + "/rw.bin"), "aXcdef");
}

TEST_F(Streams, TextLineEnds) {
  BufferFile* f = BufferFile_Open("ends.txt", "w");
  // Counts the bytes written, not those passed in: a, b and c plus two line ends of two bytes make
  // 7. The line feed that already has a carriage return is not expanded again.
  EXPECT_EQ(BufferFile_WriteText(f, "a\nb\r\nc"), 7);
  EXPECT_EQ(BufferFile_WriteText(f, "\nd"), 3);
  EXPECT_EQ(BufferFile_WriteText(f, ""), 0);
  EXPECT_TRUE(BufferFile_Close(f));
  EXPECT_EQ(ReadFile(save + "/ends.txt"), "a\r\nb\r\nc\r\nd");
}

TEST_F(Streams, CharactersNumbersAndEnds) {
  BufferFile* f = BufferFile_FromMemory("  12.5abc\n", 10);
  double v = 0;
  // Returns the length of the number without the leading blanks: 12.5 is 4 characters. The
  // position then stands on the a.
  EXPECT_EQ(BufferFile_ReadReal(f, &v), 4);
  EXPECT_EQ(v, 12.5);
  EXPECT_EQ(BufferFile_GetChar(f), 'a');
  // No number at this place: the length is 0, and v is overwritten with 0 instead of keeping 12.5.
  EXPECT_EQ(BufferFile_ReadReal(f, &v), 0);
  EXPECT_EQ(v, 0.0);
  BufferFile_Seek(f, 9, 0);
  EXPECT_TRUE(BufferFile_IsEOLN(f));
  EXPECT_EQ(BufferFile_GetChar(f), '\n');
  EXPECT_TRUE(BufferFile_IsEOF(f));
  // Reading past the end yields 0xFF, which a real byte can also be, so IsEOF is what tells them
  // apart.
  EXPECT_EQ(BufferFile_GetChar(f), 0xFF);
  EXPECT_TRUE(BufferFile_IsEOF(f));
  // An unknown origin such as 9 leaves the position alone. Origin 2 counts back from the end: 10 -
  // 2 = 8.
  EXPECT_EQ(BufferFile_Seek(f, 5, 9), BufferFile_Tell(f));
  EXPECT_EQ(BufferFile_Seek(f, 2, 2), 8);
  EXPECT_FALSE(BufferFile_Close(f));
}

TEST_F(Streams, RefusedNamesCannotBeSaved) {
  BufferFile* f = BufferFile_Open("/etc/spindrel.txt", "w");
  // Opening for writing does not refuse the name. The refusal comes at close, which returns false
  // and creates no file.
  ASSERT_NE(f, nullptr);
  BufferFile_Write("x", 1, 1, f);
  ConsoleCapture console;
  EXPECT_FALSE(BufferFile_Close(f));
  EXPECT_FALSE(Exists("/etc/spindrel.txt"));
}

class FileHandles : public SandboxFixture {
 protected:
  void SetUp() override {
    SandboxFixture::SetUp();
    File_ClearTables();
  }
  // Open handles are closed while the sandbox still exists, since closing can save files into it.
  // A failed test may leave some open.
  void TearDown() override {
    File_CloseAllBinary();
    for (int h = 1; h < kFileHandleSlots; ++h) FileText_Close(h);
    SandboxFixture::TearDown();
  }
};

TEST_F(FileHandles, BinaryReadWrite) {
  int32_t h = FileBin_Open("data/b.bin", 1);
  ASSERT_EQ(h, 1);
  // Writes 250 to 254, the bytes FA to FE compared below.
  for (int i = 0; i < 5; ++i) FileBin_WriteByte(h, 250 + i);
  EXPECT_EQ(FileBin_Size(h), 5);
  EXPECT_EQ(FileBin_Position(h), 5);
  EXPECT_THROW(FileBin_ReadByte(h), ZRKVLException);  // mode 1 cannot read
  EXPECT_EQ(FileBin_Close(h), 1);
  EXPECT_EQ(ReadFile(save + "/data/b.bin"), std::string("\xFA\xFB\xFC\xFD\xFE"));
  h = FileBin_Open("data/b.bin", 0);
  EXPECT_EQ(FileBin_ReadByte(h), 250);
  FileBin_Seek(h, 4);
  EXPECT_EQ(FileBin_ReadByte(h), 254);
  EXPECT_THROW(FileBin_ReadByte(h), ZRKVLException);  // end of file
  FileBin_WriteByte(h, 1);                            // mode 0: nothing, no report
  EXPECT_EQ(FileBin_Close(h), 0);
  EXPECT_EQ(ReadFile(save + "/data/b.bin").size(), 5u);
  // Read and write.
  h = FileBin_Open("data/b.bin", 2);
  // Mode 2 shares one position between reading and writing: after the write at 1, the next read is
  // at 2 and gives 0xFC.
  FileBin_Seek(h, 1);
  FileBin_WriteByte(h, 0x41);
  EXPECT_EQ(FileBin_ReadByte(h), 0xFC);
  EXPECT_EQ(FileBin_Close(h), 1);
  EXPECT_EQ(ReadFile(save + "/data/b.bin"), std::string("\xFA\x41\xFC\xFD\xFE"));
  // Rewrite empties the file.
  h = FileBin_Open("data/b.bin", 2);
  // Rewrite also moves back to the start, so the single byte 7 becomes the whole file.
  FileBin_Rewrite(h);
  EXPECT_EQ(FileBin_Size(h), 0);
  FileBin_WriteByte(h, 7);
  EXPECT_EQ(FileBin_Close(h), 1);
  EXPECT_EQ(ReadFile(save + "/data/b.bin"), std::string("\x07"));
}

TEST_F(FileHandles, BinaryErrors) {
  ConsoleCapture console;
  // A file that cannot be opened gives -1, whereas a handle that is not open or out of range
  // throws.
  EXPECT_EQ(FileBin_Open("missing.bin", 0), -1);
  EXPECT_TRUE(console.Contains("Error opening binary file missing.bin\n"));
  EXPECT_EQ(FileBin_Open("/etc/passwd", 1), -1);
  EXPECT_THROW(FileBin_Close(3), ZRKVLException);
  EXPECT_THROW(FileBin_Close(0), ZRKVLException);
  EXPECT_THROW(FileBin_Rewrite(40), ZRKVLException);
  EXPECT_THROW(FileBin_Position(5), ZRKVLException);
  EXPECT_THROW(FileBin_Size(-1), ZRKVLException);
}

TEST_F(FileHandles, ThirtyOneAtATime) {
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(FileBin_Open(("f" + std::to_string(i)).c_str(), 1), i);
  EXPECT_THROW(FileBin_Open("one-more", 1), ZRKVLException);
  // Text handles count from 1 again although 31 binary files are open, so the two kinds have
  // separate tables.
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(FileText_OpenFromString("x"), i);
  EXPECT_THROW(FileText_OpenWrite("one-more.txt"), ZRKVLException);
  EXPECT_EQ(FileBin_Close(7), 1);
  // Slot 7 is the only free one, so its number is reused.
  EXPECT_EQ(FileBin_Open("again", 1), 7);
}

TEST_F(FileHandles, TextReading) {
  WriteFile(bundle + "/lines.txt", "a\r\nb");
  int32_t h = FileText_OpenRead("lines.txt");
  ASSERT_GT(h, 0);
  // ReadString stops before the line end and leaves it for ReadLn. Without that ReadLn, the next
  // ReadString would still stand at the end of the first line.
  EXPECT_EQ(Take(FileText_ReadString(h)), "a");
  EXPECT_EQ(FileText_Eoln(h), 1);
  EXPECT_EQ(Take(FileText_ReadLn(h)), "\r\n");
  EXPECT_EQ(Take(FileText_ReadString(h)), "b");
  EXPECT_EQ(FileText_Eof(h), 1);
  EXPECT_EQ(Take(FileText_ReadLn(h)), "");
  EXPECT_THROW(FileText_WriteString(h, "x"), ZRKVLException);
  EXPECT_EQ(FileText_Close(h), 0);
  // Closing a free text handle is harmless, but a number outside the table or reading from a
  // closed handle throws.
  EXPECT_EQ(FileText_Close(h), 0);  // already free
  EXPECT_THROW(FileText_Close(32), ZRKVLException);
  EXPECT_THROW(FileText_ReadLn(h), ZRKVLException);
}

TEST_F(FileHandles, TextNumbersAndByteOrderMark) {
  WriteFile(save + "/nums.txt", "\xEF\xBB\xBF 3.25\n-7 x");
  int32_t h = FileText_OpenRead("nums.txt");
  EXPECT_EQ(FileText_ReadReal(h), 3.25);
  EXPECT_EQ(FileText_ReadReal(h), -7.0);
  // Leading blanks and line ends are skipped before a number, which is how -7 was found on the
  // next line. Here x is no number: the result is 0, the blank is used up and x stays for
  // ReadString.
  EXPECT_EQ(FileText_ReadReal(h), 0.0);
  EXPECT_EQ(Take(FileText_ReadString(h)), "x");
  FileText_Close(h);
  h = FileText_OpenRead("nums.txt");
  EXPECT_EQ(Take(FileText_ReadString(h)), " 3.25");
  FileText_Close(h);
  // The mark is skipped for files but kept for text passed in directly.
  h = FileText_OpenFromString("\xEF\xBB\xBFkeep");
  EXPECT_EQ(Take(FileText_ReadString(h)), "\xEF\xBB\xBFkeep");
  FileText_Close(h);
}

TEST_F(FileHandles, TextWriting) {
  int32_t h = FileText_OpenWrite("out/t.txt");
  ASSERT_GT(h, 0);
  FileText_WriteReal(h, 0.5);
  FileText_WriteLn(h);
  // The text already ends in a full line end, which is not doubled, and the null string after it
  // adds nothing.
  FileText_WriteString(h, "line\r\n");
  FileText_WriteString(h, nullptr);
  EXPECT_THROW(FileText_ReadString(h), ZRKVLException);
  EXPECT_EQ(FileText_Close(h), 1);
  EXPECT_EQ(ReadFile(save + "/out/t.txt"), "0.5 \r\nline\r\n");
  // Append to a file that only exists in the bundle area.
  WriteFile(bundle + "/app.txt", "first");
  h = FileText_OpenAppend("app.txt");
  FileText_WriteString(h, "+second");
  EXPECT_EQ(FileText_Close(h), 1);
  EXPECT_EQ(ReadFile(save + "/app.txt"), "first+second");
  EXPECT_EQ(ReadFile(bundle + "/app.txt"), "first");
}

TEST_F(FileHandles, TextOpenErrors) {
  ConsoleCapture console;
  EXPECT_EQ(FileText_OpenRead("nothing.txt"), -1);
  EXPECT_TRUE(console.Contains("ERROR!!! :: Failed to open file: nothing.txt\n")) << console.All();
  EXPECT_EQ(FileText_OpenFromString(nullptr), -1);
  EXPECT_TRUE(console.Contains("ERROR!!! :: wrong type for filename\n"));
  EXPECT_EQ(FileText_OpenWrite("/etc/nope.txt"), -1);
  EXPECT_EQ(FileText_OpenAppend("/etc/nope.txt"), -1);
  mkdir((save + "/adir").c_str(), 0755);
  EXPECT_EQ(FileText_OpenRead("adir"), -1);  // a directory is not a file
}

// Closing everything must save pending writes and free the slots, so a later close of the same
// handle throws.
TEST_F(FileHandles, TearDownSavesBinaryFiles) {
  int32_t h = FileBin_Open("late.bin", 1);
  FileBin_WriteByte(h, 9);
  File_CloseAllBinary();
  EXPECT_EQ(ReadFile(save + "/late.bin"), std::string("\x09"));
  EXPECT_THROW(FileBin_Close(h), ZRKVLException);
}
