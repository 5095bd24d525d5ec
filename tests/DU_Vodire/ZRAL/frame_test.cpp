// The library frame: platform tables, the last-error text, the source-core error
// check and the asset id ranges.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

TEST(FrameTest, TablesWithANullEntryAreRefused) {
  // Starts from the live table so that the lock entry is the only one missing.
  ZRAL_MutexFunctions m = zral::g_mutexes;
  m.lock = nullptr;
  EXPECT_EQ(ZRAL_SetMutexFunctions(&m), 3);
  EXPECT_STREQ(ZRAL_GetLastError(), "Required mutex function was not supplied\n");
  // The refused table was not installed: the live one still has its lock.
  EXPECT_NE(zral::g_mutexes.lock, nullptr);
  ZRAL_AllocatorFunctions a{};
  EXPECT_EQ(ZRAL_SetAllocatorFunctions(&a), 3);
  EXPECT_STREQ(ZRAL_GetLastError(), "Required allocator function was not supplied\n");
  // A null table pointer is accepted, unlike a table whose entries are null.
  EXPECT_EQ(ZRAL_SetAllocatorFunctions(nullptr), 0);
  // A success leaves the text as it was.
  EXPECT_EQ(ZRAL_SetThreadFunctions(nullptr), 0);
  EXPECT_STREQ(ZRAL_GetLastError(), "Required allocator function was not supplied\n");
}

TEST(FrameTest, LongErrorsAreCut) {
  std::string big(3000, 'x');
  zral::SetError(1, "%s", big.c_str());
  // 3000 characters come back as 1023, which with the terminator fill 1024 bytes.
  EXPECT_EQ(strlen(ZRAL_GetLastError()), 1023u);
}

TEST(FrameTest, ErrorCheckReadsAndClears) {
  ClearLog();
  ZRAL_LoggingFunctions log{RecordLog};
  ZRAL_SetLoggingFunctions(&log);
  EXPECT_EQ(ZRAL_CHECK("Nothing", "Test"), 0);
  EXPECT_TRUE(g_log.empty());
  // 0xA003 is 40963 in decimal, the form the log line uses.
  zralSetError(0xA003);
  EXPECT_EQ(ZRAL_CHECK("Setting source gain", "Test"), 0xA003);
  EXPECT_TRUE(Logged("OpenAL Error: 40963 (Invalid value)\n    After: Setting source gain\n"));
  // The check before this one consumed the error, so a second one finds nothing.
  EXPECT_EQ(ZRAL_CHECK("Again", "Test"), 0);
  ZRAL_SetLoggingFunctions(nullptr);
}

class AssetIdTest : public AudioTest {};

TEST_F(AssetIdTest, RangesAndLists) {
  uint32_t a = AddSound("one", MakeWave(Samples16(Ramp(10)), 1, 8000, 16), 0);
  uint32_t b = AddSound("two", MakeWave(Samples16(Ramp(10)), 1, 8000, 16), 100);
  // Shares its name with the first sound; the lookup below must return the lower id, 0.
  uint32_t c = AddSound("one", MakeWave(Samples16(Ramp(10)), 1, 8000, 16), 102);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 2u);
  Init();
  uint32_t found = 9;
  ASSERT_EQ(ZRAL_AudioFind("one", &found), 0);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(ZRAL_AudioFind("nope", &found), 7);
  uint32_t type = 9;
  ZRAL_AudioGetType(1, &type);
  EXPECT_EQ(type, 1u);
  ZRAL_AudioGetType(2, &type);
  EXPECT_EQ(type, 0u);
  std::vector<int16_t> pcm(100, 0);
  uint32_t bs = 0, stream = 0;
  ASSERT_EQ(ZRAL_BufferSoundCreate(pcm.data(), 3, 2, 8000, 0, 200, 0, &bs), 0);
  EXPECT_EQ(bs, 100000u);
  // Creating a stream succeeds though its file does not exist, and it still takes an id and counts
  // as an asset.
  ASSERT_EQ(ZRAL_StreamCreate("/nonexistent.ogg", &stream), 0);
  EXPECT_EQ(stream, 300000u);
  uint32_t count = 0;
  ZRAL_AudioGetCount(&count);
  // Three sounds, one buffer sound and one stream; the count sizes the array that the list call
  // fills.
  ASSERT_EQ(count, 5u);
  std::vector<uint32_t> ids(count);
  ZRAL_AudioList(ids.data());
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 100000, 300000}));
  // Starts non-null so that the null result proves the call wrote it. The buffer sound does have
  // an internal name, checked next, but the interface does not return it.
  const char* name = "x";
  ZRAL_AudioGetName(int32_t(bs), &name);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(zral::Audio_GetAsset(100000)->name, "buffer sound: 100000");
  EXPECT_EQ(zral::Audio_GetAsset(-1), nullptr);
  EXPECT_EQ(ZRAL_AudioSetData(0, 99, nullptr), 5);
  bool exists = true;
  ZRAL_AudioExists(int32_t(ZRAL_INSTANCE_BASE + 5), &exists);
  EXPECT_FALSE(exists);
  // One below the first stream id, so outside the stream range; the second free of a real stream
  // gets the same refusal.
  EXPECT_EQ(ZRAL_StreamFree(299999), 5);
  EXPECT_EQ(ZRAL_StreamFree(int32_t(stream)), 0);
  EXPECT_EQ(ZRAL_StreamFree(int32_t(stream)), 5);
}

}  // namespace
