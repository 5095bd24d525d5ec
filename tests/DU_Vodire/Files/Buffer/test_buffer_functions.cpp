// The buffer built-ins, called through the built-in table.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Buffer/BuiltinTestSupport.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"

using builtin_test::Call;
using builtin_test::ErrorOf;
using builtin_test::Ref;
using buffer_test::Val;

// These tests drive the buffer built-ins by name: Call passes pointers to argument values and
// returns the result, while ErrorOf runs a call expected to fail and hands back its error text.
// The buffer table is shared by the whole process, so it is emptied before and after each test,
// and the first buffer made in a test gets index 0. Buffers come back as references; Index takes
// the table index out of one, so a test can look at fields through Buffer_Get. The second fixture
// adds a file sandbox for saving and loading.
class BufferBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test, so repeated calls must not add the functions again, or the
    // count of 44 would no longer hold.
    builtin_test::RegisterOnce();
    Buffer_FreeAll();
  }
  void TearDown() override { Buffer_FreeAll(); }
  // The low 32 bits hold the table index and the high 32 bits a tag: 0x0800000100000005 gives 5.
  static int32_t Index(const Val& ref) { return static_cast<int32_t>(ref.v.v64 & 0xFFFFFFFF); }
};

TEST_F(BufferBuiltins, AllAreRegisteredInOrder) {
  EXPECT_EQ(Buffer_RegisteredCount(), 44);
  // Neighbours in the registration order keep neighbouring indices.
  const char* order[] = {"buffer_load_partial", "buffer_save_async", "buffer_load_async", "buffer_async_group_begin",
                         "buffer_async_group_end", "buffer_async_group_option", "buffer_copy"};
  int32_t first = -1;
  // An assert, because the loop below measures each position from this one: buffer_copy, the last
  // name, must be at first + 6.
  ASSERT_TRUE(Function_Find(order[0], &first));
  for (int32_t k = 1; k < 7; ++k) {
    int32_t i = -1;
    EXPECT_TRUE(Function_Find(order[k], &i)) << order[k];
    EXPECT_EQ(i, first + k) << order[k];
  }
  int32_t i = -1;
  // These names only have to be found; their positions are not checked.
  for (const char* n : {"buffer_create", "buffer_decompress", "buffer_copy_stride", "buffer_base64_decode_ext"})
    EXPECT_TRUE(Function_Find(n, &i)) << n;
}

TEST_F(BufferBuiltins, CreateWriteReadDelete) {
  Val size(0.0), grow(1.0), one(1.0);
  // Starting from size 0, the buffer gets its room from growth as values are written.
  Val b = Call("buffer_create", {&size, &grow, &one});
  ASSERT_EQ(b.Kind(), VALUE_REF);
  EXPECT_EQ(b.v.v64 >> 32, 0x08000001);
  EXPECT_EQ(Index(b), 0);
  Val u8(1.0), v(200.0), s(11.0), text("hi");
  EXPECT_EQ(Call("buffer_write", {&b, &u8, &v}).Real(), 0.0);
  EXPECT_EQ(Call("buffer_write", {&b, &s, &text}).Real(), 0.0);
  // One byte for 200, then 'h', 'i' and the closing zero byte make 4.
  EXPECT_EQ(Call("buffer_tell", {&b}).Real(), 4.0);
  EXPECT_EQ(Call("buffer_get_size", {&b}).Real(), 4.0);
  Val start(0.0), zero(0.0);
  // Back to the start; without this the reads would begin at 4, behind the data.
  EXPECT_EQ(Call("buffer_seek", {&b, &start, &zero}).Real(), 0.0);
  EXPECT_EQ(Call("buffer_read", {&b, &u8}).v.v32, 200);
  EXPECT_EQ(Call("buffer_read", {&b, &s}).Str(), "hi");
  // The two reads have used up all 4 bytes, so one more byte is outside the buffer.
  EXPECT_EQ(ErrorOf([&] { Call("buffer_read", {&b, &u8}); }), "Attempting to read from outside the buffer, returning 0");
  Val undef;
  // The message counts arguments from 1, with the buffer first, so the undefined value is argument
  // 3.
  EXPECT_EQ(ErrorOf([&] { Call("buffer_write", {&b, &u8, &undef}); }),
            "buffer_write: argument 3 incorrect type (undefined) expecting a Number (ZRGR)");
  Val off(0.0);
  // The position is still at the end here, yet offset 0 is read: peek goes by its offset alone.
  EXPECT_EQ(Call("buffer_peek", {&b, &off, &u8}).v.v32, 200);
  Val past(100.0);
  // Unlike a read, a peek outside the buffer gives undefined and raises no error.
  EXPECT_EQ(Call("buffer_peek", {&b, &past, &u8}).Kind(), VALUE_UNDEFINED);
  Call("buffer_delete", {&b});
  EXPECT_EQ(Call("buffer_exists", {&b}).Real(), 0.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_get_size", {&b}); }), "Illegal Buffer Index 0");
  // An index far above the deleted buffer's gets a different message from the emptied slot 0.
  Val far = Ref(5000);
  EXPECT_NE(ErrorOf([&] { Call("buffer_get_size", {&far}); }).find("invalid reference to (buffer)"),
            std::string::npos);
}

TEST_F(BufferBuiltins, CreateRefusesBadArguments) {
  Val neg(-1.0), grow(1.0), one(1.0), zero(0.0), big(1025.0), seven(7.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create", {&neg, &grow, &one}); }), "buffer_create: Illegal size -1");
  // 0 and 1025 lie just outside 1 to 1024; the other arguments are valid, so the alignment alone
  // causes the error.
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create", {&one, &grow, &zero}); }),
            "buffer_create: Illegal alignment size 0");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create", {&one, &grow, &big}); }),
            "buffer_create: Illegal alignment size 1025");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create", {&one, &seven, &one}); }),
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
}

TEST_F(BufferBuiltins, InspectionAndUsedSize) {
  Val size(8.0), fixed(0.0), three(3.0);
  Val b = Call("buffer_create", {&size, &fixed, &three});
  // The buffer was asked for with alignment 3 and reports 4, the next power of two.
  EXPECT_EQ(Call("buffer_get_alignment", {&b}).Real(), 4.0);
  EXPECT_EQ(Call("buffer_get_type", {&b}).Real(), 0.0);
  Val undef;
  EXPECT_EQ(Call("buffer_get_type", {&undef}).Real(), -1.0);
  EXPECT_EQ(Call("buffer_exists", {&undef}).Real(), 0.0);
  // A plain number equal to the index is accepted in place of a reference.
  Val asNumber(static_cast<double>(Index(b)));
  EXPECT_EQ(Call("buffer_exists", {&asNumber}).Real(), 1.0);
  Val five(5.0), two(2.0), neg(-2.0), nine(99.0);
  Call("buffer_set_used_size", {&b, &five});
  EXPECT_EQ(Buffer_Get(Index(b))->m_UsedSize, 5);
  // The used size does not go down here: 2 leaves it at 5. Above the buffer's size it is capped,
  // so 99 becomes 8.
  Call("buffer_set_used_size", {&b, &two});
  EXPECT_EQ(Buffer_Get(Index(b))->m_UsedSize, 5);
  Call("buffer_set_used_size", {&b, &nine});
  EXPECT_EQ(Buffer_Get(Index(b))->m_UsedSize, 8);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_set_used_size", {&b, &neg}); }),
            "Illegal size passed to buffer_set_used_size -2");
  EXPECT_EQ(Call("buffer_get_address", {&b}).Kind(), VALUE_PTR);
  Val f64(9.0), txt(11.0);
  EXPECT_EQ(Call("buffer_sizeof", {&f64}).Real(), 8.0);
  // Text has no fixed length, so its size is given as 0.
  EXPECT_EQ(Call("buffer_sizeof", {&txt}).Real(), 0.0);
  // The extra reference is the "1 others" in the message. It is released at the end, so the buffer
  // is not left in use.
  Buffer_AddRef(Buffer_Get(Index(b)));
  EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {&b}); }), "Cannot delete buffer, it's in use by 1 others");
  Buffer_Release(Buffer_Get(Index(b)));
}

TEST_F(BufferBuiltins, EncodingAndCompression) {
  Val text("YWJj");
  // "YWJj" is base64 for "abc", whose MD5 and SHA-1 digests are well known. The length -1 takes in
  // all 3 bytes.
  Val d = Call("buffer_base64_decode", {&text});
  ASSERT_EQ(d.Kind(), VALUE_REF);
  EXPECT_EQ(Call("buffer_get_size", {&d}).Real(), 3.0);
  Val zero(0.0), all(-1.0);
  EXPECT_EQ(Call("buffer_base64_encode", {&d, &zero, &all}).Str(), "YWJj");
  EXPECT_EQ(Call("buffer_md5", {&d, &zero, &all}).Str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call("buffer_sha1", {&d, &zero, &all}).Str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // This is the usual CRC-32 of "abc", 891568578, without the final bit inversion: 4294967295 -
  // 891568578 = 3403398717.
  EXPECT_EQ(Call("buffer_crc32", {&d, &zero, &all}).Real(), 3403398717.0);
  Val empty("");
  EXPECT_EQ(Call("buffer_base64_decode", {&empty}).Real(), -1.0);
  Val pad("====");
  EXPECT_EQ(Call("buffer_base64_decode", {&pad}).Real(), -1.0);
  // Compress 10000 zeros and back; the new buffers have the source's kind.
  Val size(10000.0), wrap(2.0), one(1.0);
  Val z = Call("buffer_create", {&size, &wrap, &one});
  // Nothing was written, so the used size is set by hand to make all 10000 bytes count as content.
  Buffer_Get(Index(z))->m_UsedSize = 10000;
  Val c = Call("buffer_compress", {&z, &zero, &all});
  ASSERT_EQ(c.Kind(), VALUE_REF);
  EXPECT_EQ(Call("buffer_get_type", {&c}).Real(), 2.0);
  Val u = Call("buffer_decompress", {&c});
  ASSERT_EQ(u.Kind(), VALUE_REF);
  EXPECT_EQ(Call("buffer_get_size", {&u}).Real(), 10000.0);
  // "abc" is not compressed data; the failure is returned as -1 and not raised as an error.
  Val junk = Call("buffer_decompress", {&d});
  EXPECT_EQ(junk.Real(), -1.0);
  Val gone = Ref(63);
  Buffer_Create(4, 1, 1);
  EXPECT_NE(ErrorOf([&] { Call("buffer_compress", {&gone, &zero, &all}); }), "");
}

TEST_F(BufferBuiltins, CopiesAndFills) {
  Val size(10.0), fixed(0.0), four(4.0), one(1.0);
  Val a = Call("buffer_create", {&size, &fixed, &four});
  Val b = Call("buffer_create", {&size, &fixed, &one});
  Val zero(0.0), u16(3.0), v(static_cast<double>(0x0201)), all(-1.0);
  // The value 0x0201 is stored low byte first, and with alignment 4 the copies start at 0, 4 and
  // 8. Bytes 4 and 8 are therefore 1.
  Call("buffer_fill", {&a, &zero, &u16, &v, &all});
  EXPECT_EQ(Buffer_Get(Index(a))->m_pData[4], 1);
  Val ten(10.0);
  EXPECT_EQ(Call("buffer_copy", {&a, &zero, &ten, &b, &zero}).Real(), 0.0);
  EXPECT_EQ(Buffer_Get(Index(b))->m_pData[8], 1);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_copy", {&a, &zero, &ten, &a, &zero}); }),
            "Source and Destination buffers can't be the same");
  Val two(2.0), count(3.0), neg(-1.0);
  Val ai(static_cast<double>(Index(a))), bi(static_cast<double>(Index(b)));
  // Three pieces of 2 bytes are read at 0, 4 and 8, the last ending exactly at 10, and written at
  // 0, 2 and 4. The buffers are given as plain indices.
  EXPECT_EQ(Call("buffer_copy_stride", {&ai, &zero, &two, &four, &count, &bi, &zero, &two}).Real(), 0.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_copy_stride", {&ai, &zero, &neg, &four, &count, &bi, &zero, &two}); }),
            "Size cannot be a negative number");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_copy_stride", {&ai, &zero, &two, &four, &neg, &bi, &zero, &two}); }),
            "Count cannot be a negative number");
  Val nobody(60.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_copy_stride", {&nobody, &zero, &two, &four, &count, &bi, &zero, &two}); }),
            "Illegal Source Buffer Index 60");
  Val surface(3.0);
  EXPECT_EQ(ErrorOf([&] { Call("buffer_get_surface", {&a, &surface, &zero}); }), "surface does not exist 3");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_create_from_vertex_buffer", {&zero, &fixed, &one}); }),
            "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
}

// Saving and loading through the sandbox: a save that cannot be written is reported,
// a load of a missing file uses no slot.

class BufferFileBuiltins : public files_test::SandboxFixture {
 protected:
  void SetUp() override {
    SandboxFixture::SetUp();
    builtin_test::RegisterOnce();
    Buffer_FreeAll();
  }
  // The reverse of SetUp: the buffers go first, then the sandbox.
  void TearDown() override {
    Buffer_FreeAll();
    SandboxFixture::TearDown();
  }
};

TEST_F(BufferFileBuiltins, SaveAndLoad) {
  Val size(0.0), grow(1.0), one(1.0), u8(1.0), v(7.0);
  Val b = Call("buffer_create", {&size, &grow, &one});
  Call("buffer_write", {&b, &u8, &v});
  Val name("saves/b.dat");
  EXPECT_EQ(Call("buffer_save", {&b, &name}).Real(), 0.0);
  EXPECT_EQ(files_test::ReadFile(save + "/saves/b.dat"), std::string("\x07"));
  Val loaded = Call("buffer_load", {&name});
  ASSERT_EQ(loaded.Kind(), VALUE_REF);
  EXPECT_EQ(Call("buffer_get_size", {&loaded}).Real(), 1.0);
  files_test::ConsoleCapture console;
  Val missing("missing.dat");
  // Counted before the failed load, so a slot taken and not given back would show.
  int32_t before = Buffer_CountInUse(nullptr, nullptr);
  EXPECT_EQ(Call("buffer_load", {&missing}).Real(), -1.0);
  EXPECT_EQ(Buffer_CountInUse(nullptr, nullptr), before);
  EXPECT_TRUE(console.Contains("ERROR!!! :: Failed to open file: missing.dat for buffer_load()\n"));
  Val outside("/etc/spindrel.dat");
  // The result is 0 here just as for the good save above; the failure shows only in the console
  // text.
  EXPECT_EQ(Call("buffer_save", {&b, &outside}).Real(), 0.0);
  EXPECT_TRUE(console.Contains("Error: failed to save buffer to /etc/spindrel.dat\n")) << console.All();
  // A partial load: 4 bytes from offset 2 of a 10-byte file into 3 bytes at offset 1.
  files_test::WriteFile(save + "/ten.dat", "0123456789");
  Val three(3.0), fixed(0.0);
  Val small = Call("buffer_create", {&three, &fixed, &one});
  Val ten("ten.dat"), two(2.0), four(4.0);
  // Bytes '2' to '5' are asked for, but from offset 1 a fixed buffer of 3 bytes has room for two,
  // so '2' and '3' arrive.
  Call("buffer_load_partial", {&small, &ten, &two, &four, &one});
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(small.v.v64 & 0xFFFFFFFF))->m_pData[1], '2');
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(small.v.v64 & 0xFFFFFFFF))->m_pData[2], '3');
}
