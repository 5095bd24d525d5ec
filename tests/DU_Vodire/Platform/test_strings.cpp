#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/TextBuffer.h"
#include "test_memory_common.h"

namespace {

RValue NewString(const char* text) {
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, text);
  return v;
}

RValue NullRecordString() {
  RValue v;
  v.flags = 0;
  v.kind = VALUE_STRING;
  v.pRefString = nullptr;
  return v;
}

RValue Number(double d) {
  RValue v;
  v.flags = 0;
  RValue_FromReal(&v, d);
  return v;
}

std::string Text(const RValue& v) { return RValue_StringText(&v); }

// Constant texts live in the program image; freeing one would trip the sanitizers.
const char kConstantText[] = "constant text";

TEST(Strings, StaticStringWrapsConstantTextWithoutCopying) {
  RValue v;
  v.flags = 0x55;
  RValue_FromStaticString(&v, kConstantText);
  EXPECT_EQ(v.kind, VALUE_STRING);
  EXPECT_EQ(v.flags, 0x55u);  // only kind and payload are written
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, kConstantText);
  EXPECT_EQ(v.pRefString->refCount, 1);
  EXPECT_EQ(v.pRefString->lengthWord, 0x80000000u | 13u);
  EXPECT_EQ(RefCountedString_Length(v.pRefString), 13u);
  EXPECT_TRUE(RefCountedString_IsConstant(v.pRefString));

  RValue copy;
  RValue_Copy(&copy, &v);
  EXPECT_EQ(v.pRefString->refCount, 2);
  RValue_Free(&copy);
  RValue_Free(&v);  // frees the record, not the text
  EXPECT_STREQ(kConstantText, "constant text");
}

TEST(Strings, StaticStringOfNullText) {
  RValue v;
  RValue_FromStaticString(&v, nullptr);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, nullptr);
  EXPECT_EQ(v.pRefString->lengthWord, 0u);
  EXPECT_EQ(Text(v), "");
  RValue_Free(&v);
}

TEST(Strings, NewStringAndStringCopyOwnACopy) {
  char source[] = "copied";
  RValue v = NewString(source);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_NE(v.pRefString->text, source);
  EXPECT_EQ(v.pRefString->refCount, 1);
  EXPECT_EQ(v.pRefString->lengthWord, 6u);
  source[0] = 'X';
  EXPECT_EQ(Text(v), "copied");

  // SetStringCopy releases what the value held before.
  RValue keep;
  RValue_Copy(&keep, &v);
  RefCountedString* old = v.pRefString;
  ASSERT_EQ(old->refCount, 2);
  RValue_SetStringCopy(&v, "second");
  EXPECT_EQ(old->refCount, 1);
  EXPECT_EQ(Text(v), "second");
  EXPECT_EQ(v.pRefString->refCount, 1);

  // Copying the value's own text over itself is safe.
  RValue_SetStringCopy(&v, v.pRefString->text);
  EXPECT_EQ(Text(v), "second");

  RValue_SetStringCopy(&v, nullptr);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, nullptr);
  EXPECT_EQ(Text(v), "");

  RValue n = Number(4);
  RValue_SetStringCopy(&n, "over a number");
  EXPECT_EQ(n.kind, VALUE_STRING);
  EXPECT_EQ(Text(n), "over a number");

  RValue_Free(&n);
  RValue_Free(&v);
  RValue_Free(&keep);
}

TEST(Strings, RecordFillers) {
  RefCountedString rec{};
  RefCountedString_NewCopy(&rec, "abc");
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(rec.lengthWord, 3u);
  EXPECT_STREQ(rec.text, "abc");
  ZRFree(rec.text);

  RefCountedString_NewCopy(&rec, nullptr);
  EXPECT_EQ(rec.text, nullptr);
  EXPECT_EQ(rec.lengthWord, 0u);

  RefCountedString_NewBuffer(&rec, 4);
  EXPECT_EQ(rec.refCount, 1);
  EXPECT_EQ(rec.lengthWord, 4u);
  ASSERT_NE(rec.text, nullptr);
  EXPECT_EQ(rec.text[4], '\0');
  std::memcpy(rec.text, "wxyz", 4);
  EXPECT_STREQ(rec.text, "wxyz");
  ZRFree(rec.text);
}

TEST(Strings, ReleaseAboveZeroOnlyDecrements) {
  RValue v = NewString("abc");
  RefCountedString* rec = v.pRefString;
  rec->refCount = 3;
  RefCountedString_Release(rec);
  EXPECT_EQ(rec->refCount, 2);
  EXPECT_STREQ(rec->text, "abc");
  RefCountedString_Release(rec);
  RefCountedString_Release(rec);  // reaches 0: text and record freed
  RefCountedString_Release(nullptr);
}

// Releases from several threads at once: the count is atomic, and the last
// release, whichever thread it is on, frees the record exactly once.
TEST(Strings, ConcurrentReleasesFreeTheRecordOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  for (int round = 0; round < 5; ++round) {
    RValue v = NewString("shared between threads");
    RefCountedString* rec = v.pRefString;
    rec->refCount = kThreads * kPerThread;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([rec] {
        for (int i = 0; i < kPerThread; ++i) RefCountedString_Release(rec);
      });
    }
    for (std::thread& t : threads) t.join();
  }
}

// Records made in one piece: the text follows the record in the record's own block,
// and one release frees both.
TEST(Strings, JoinedRecordsHoldTheirTextInTheirBlock) {
  struct Case {
    const char* name;
    const char* a;
    uint32_t la;
    const char* b;
    uint32_t lb;
    std::string expected;
  };
  const std::string longText(3000, 'q');  // a large block, past the pools
  const Case cases[] = {
      {"two parts", "ab", 2, "cde", 3, "abcde"},
      {"parts by length, not by terminator", "abXX", 2, "cdYY", 2, "abcd"},
      {"zero bytes kept", "a\0b", 3, "c", 1, std::string("a\0bc", 4)},
      {"null parts", nullptr, 5, nullptr, 7, ""},
      {"one part", "solo", 4, nullptr, 0, "solo"},
      {"large", longText.c_str(), 3000, "!", 1, longText + "!"},
  };
  for (bool pools : {false, true}) {
    std::optional<memtest::PoolsOn> on;
    if (pools) on.emplace();
    for (const Case& c : cases) {
      RefCountedString* rec = RefCountedString_NewJoined(c.a, c.la, c.b, c.lb);
      ASSERT_NE(rec, nullptr) << c.name;
      EXPECT_EQ(rec->refCount, 1) << c.name;
      EXPECT_FALSE(RefCountedString_IsConstant(rec)) << c.name;
      ASSERT_EQ(RefCountedString_Length(rec), c.expected.size()) << c.name;
      EXPECT_EQ(std::string(rec->text, c.expected.size()), c.expected) << c.name;
      EXPECT_EQ(rec->text[c.expected.size()], '\0') << c.name;
      EXPECT_EQ(rec->text, reinterpret_cast<char*>(rec + 1)) << c.name;
      EXPECT_GE(MemoryManager::BlockSize(rec), sizeof(RefCountedString) + c.expected.size() + 1) << c.name;
      rec->refCount = 2;
      RefCountedString_Release(rec);
      EXPECT_EQ(rec->refCount, 1) << c.name;
      RefCountedString_Release(rec);  // both in one free (a second free would trip the sanitizers)
    }
  }
}

TEST(Strings, ConcatJoinsStoredLengths) {
  RValue left = NewString("left");
  RValue right = NewString("right");
  RefCountedString* rec = RefCountedString_Concat(left.pRefString, right.pRefString);
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(rec->text, "leftright");
  EXPECT_EQ(rec->lengthWord, 9u);
  EXPECT_EQ(left.pRefString->refCount, 1);  // the operands are not touched
  RefCountedString_Release(rec);
  rec = RefCountedString_Concat(nullptr, right.pRefString);
  EXPECT_STREQ(rec->text, "right");
  RefCountedString_Release(rec);
  rec = RefCountedString_Concat(nullptr, nullptr);
  ASSERT_NE(rec->text, nullptr);
  EXPECT_STREQ(rec->text, "");
  RefCountedString_Release(rec);
  RValue_Free(&left);
  RValue_Free(&right);
}

// A record alone and a text block of its own can be neighbours in one pool (two
// 16-byte cells): the text right after such a record is still freed with it.
TEST(Strings, ReleaseFreesATextBlockThatFollowsItsRecord) {
  memtest::PoolsOn pools;
  // Cells are taken until two lie side by side: the pool hands its free cells
  // out in whatever order earlier tests left them, so that may take a while.
  std::vector<void*> cells;
  std::unordered_set<char*> taken;
  char* first = nullptr;
  for (int i = 0; i < (1 << 16) && first == nullptr; ++i) {
    auto* c = static_cast<char*>(MemoryManager::Alloc(16, "test", 0, false));
    cells.push_back(c);
    if (taken.count(c - 16) != 0)
      first = c - 16;
    else if (taken.count(c + 16) != 0)
      first = c;
    taken.insert(c);
  }
  ASSERT_NE(first, nullptr) << "no two neighbouring 16-byte cells";
  char* second = first + 16;
  for (void* c : cells)
    if (c != first && c != second) MemoryManager::Free(c);
  auto* rec = new (first) RefCountedString{};
  std::memcpy(second, "fifteen letters", 16);
  rec->text = second;
  rec->refCount = 1;
  rec->lengthWord = 15;
  const int64_t cachedBefore = MemoryManager::ThreadCachedBytes();
  RefCountedString_Release(rec);
  EXPECT_EQ(MemoryManager::ThreadCachedBytes(), cachedBefore + 32);  // record and text
}

TEST(Strings, ConcatAssignStopsEachPartAtItsFirstZeroByte) {
  RValue left = NewString("ab");
  RValue right = NewString("cd");
  left.pRefString->text[1] = '\0';  // "a\0" with a stored length of 2
  RValue_ConcatAssign(&left, &right);
  EXPECT_EQ(Text(left), "acd");
  EXPECT_EQ(left.pRefString->lengthWord, 3u);  // the bytes the text holds
  RValue_Free(&left);
  RValue_Free(&right);
}

// Copies and releases of one record on two threads at once (each keeps a value of
// its own holding it): every count taken is given back, none is lost.
TEST(Strings, CopiesAndReleasesOnTwoThreadsKeepTheCount) {
  RValue shared = NewString("held on two threads");
  RValue workerHold;
  RValue_Copy(&workerHold, &shared);
  auto churn = [](const RValue* source) {
    for (int i = 0; i < 20000; ++i) {
      RValue copy;
      RValue_Copy(&copy, source);
      RValue_Free(&copy);
    }
  };
  std::thread worker(churn, &workerHold);
  churn(&shared);
  worker.join();
  EXPECT_EQ(shared.pRefString->refCount, 2);
  RValue_Free(&workerHold);
  EXPECT_EQ(shared.pRefString->refCount, 1);
  EXPECT_EQ(Text(shared), "held on two threads");
  RValue_Free(&shared);
}

struct ConcatCase {
  const char* name;
  const char* left;   // null: a string value with a null record
  const char* right;
  const char* expected;
};

TEST(Strings, ConcatAssign) {
  const ConcatCase cases[] = {
      {"two texts", "ab", "cd", "abcd"},
      {"empty left", "", "xyz", "xyz"},
      {"empty right", "xyz", "", "xyz"},
      {"both empty", "", "", ""},
      {"null left", nullptr, "r", "r"},
      {"null right", "l", nullptr, "l"},
      {"both null", nullptr, nullptr, ""},
      {"utf-8", "gr\xC3\xBC", "\xC3\x9F" "e", "gr\xC3\xBC\xC3\x9F" "e"},
  };
  for (const ConcatCase& c : cases) {
    RValue left = c.left ? NewString(c.left) : NullRecordString();
    RValue right = c.right ? NewString(c.right) : NullRecordString();
    left.flags = 6;
    RefCountedString* rightRec = right.pRefString;
    RValue_ConcatAssign(&left, &right);
    EXPECT_EQ(left.kind, VALUE_STRING) << c.name;
    EXPECT_EQ(left.flags, 6u) << c.name;
    ASSERT_NE(left.pRefString, nullptr) << c.name;
    EXPECT_EQ(left.pRefString->refCount, 1) << c.name;
    EXPECT_EQ(left.pRefString->lengthWord, std::strlen(c.expected)) << c.name;
    ASSERT_NE(left.pRefString->text, nullptr) << c.name;  // even an empty result holds a text
    EXPECT_STREQ(left.pRefString->text, c.expected) << c.name;
    EXPECT_EQ(right.pRefString, rightRec) << c.name;  // right unchanged
    if (rightRec) {
      EXPECT_EQ(rightRec->refCount, 1) << c.name;
    }
    RValue_Free(&left);
    RValue_Free(&right);
  }
}

TEST(Strings, ConcatOfConstantParts) {
  RValue left, right;
  RValue_FromStaticString(&left, "con");
  RValue_FromStaticString(&right, "stant");
  RValue_ConcatAssign(&left, &right);
  EXPECT_EQ(Text(left), "constant");
  EXPECT_FALSE(RefCountedString_IsConstant(left.pRefString));  // the result owns its text
  RValue_Free(&left);
  RValue_Free(&right);
}

TEST(Strings, StringAddedToItself) {
  // Two values sharing one record (count 2).
  RValue a = NewString("ab");
  RValue b;
  RValue_Copy(&b, &a);
  RefCountedString* shared = a.pRefString;
  RValue_ConcatAssign(&a, &b);
  EXPECT_EQ(Text(a), "abab");
  EXPECT_NE(a.pRefString, shared);
  EXPECT_EQ(a.pRefString->refCount, 1);
  EXPECT_EQ(shared->refCount, 1);  // still alive for the right operand
  EXPECT_EQ(Text(b), "ab");
  RValue_Free(&a);
  RValue_Free(&b);

  // One value as both operands (its record's only reference).
  RValue s = NewString("xy");
  RValue_ConcatAssign(&s, &s);
  EXPECT_EQ(Text(s), "xyxy");
  EXPECT_EQ(s.pRefString->refCount, 1);
  EXPECT_EQ(s.pRefString->lengthWord, 4u);
  RValue_Free(&s);
}

TEST(Strings, RepeatString) {
  struct Case {
    const char* name;
    RValue left;
    const char* right;  // null: a string value with a null record
    const char* expected;
  };
  RValue int32Three;
  int32Three.v64 = 0;
  int32Three.flags = 0;
  int32Three.kind = VALUE_INT32;
  int32Three.v32 = 3;
  RValue boolTrue;
  boolTrue.flags = 0;
  RValue_FromBool(&boolTrue, 1);
  const Case cases[] = {
      {"3 x ab", Number(3), "ab", "ababab"},
      {"1 x ab", Number(1), "ab", "ab"},
      {"0 x ab", Number(0), "ab", ""},
      {"-2 x ab", Number(-2), "ab", ""},
      {"2.9 x ab truncates", Number(2.9), "ab", "abab"},
      {"5 x empty", Number(5), "", ""},
      {"null record", Number(4), nullptr, ""},
      {"int32 count", int32Three, "xyz", "xyzxyzxyz"},
      {"bool count", boolTrue, "q", "q"},
      {"many", Number(200), "0123456789", nullptr},
  };
  for (const Case& c : cases) {
    RValue left = c.left;
    left.flags = 6;
    RValue right = c.right ? NewString(c.right) : NullRecordString();
    RValue_RepeatString(&left, &right);
    EXPECT_EQ(left.kind, VALUE_STRING) << c.name;
    EXPECT_EQ(left.flags, 0u) << c.name;  // left went through undefined
    ASSERT_NE(left.pRefString, nullptr) << c.name;
    EXPECT_EQ(left.pRefString->refCount, 1) << c.name;
    std::string expected;
    if (c.expected) {
      expected = c.expected;
    } else {
      for (int i = 0; i < 200; ++i) expected += "0123456789";
    }
    EXPECT_EQ(Text(left), expected) << c.name;
    EXPECT_EQ(RefCountedString_Length(left.pRefString), expected.size()) << c.name;
    if (right.pRefString) {
      EXPECT_EQ(right.pRefString->refCount, 1) << c.name;
    }
    RValue_Free(&left);
    RValue_Free(&right);
  }
}

TEST(Strings, RepeatOfANonStringRightGivesEmptyText) {
  RValue left = Number(3);
  RValue right = Number(7);
  RValue_RepeatString(&left, &right);
  EXPECT_EQ(left.kind, VALUE_STRING);
  EXPECT_EQ(Text(left), "");
  RValue_Free(&left);
}

// Every block the string operations take goes back: the manager's byte total
// (all blocks are large blocks while the pools are off) returns to its start.
TEST(Strings, OperationsGiveBackEveryByte) {
  if (MemoryManager::BucketsEnabled()) GTEST_SKIP() << "pools are on in this process";
  const int64_t before = MemoryManager::CurrentLargeBytes();
  {
    RValue a = NewString("abc");
    RValue b;
    RValue_Copy(&b, &a);
    RValue_ConcatAssign(&a, &b);
    RValue_ConcatAssign(&a, &a);
    RValue c;
    RValue_FromStaticString(&c, kConstantText);
    RValue_AssignValue(&b, &c);
    RValue n = Number(4);
    RValue_RepeatString(&n, &a);
    RValue_SetStringCopy(&c, "replaced");
    TextBuffer t{};
    TextBuffer_Append(&t, RValue_StringText(&n));
    TextBuffer_Free(&t);
    for (RValue* v : {&a, &b, &c, &n}) RValue_Free(v);
  }
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
}

// Errors suppressed for one test: failures are recorded instead of thrown.
struct SuppressedErrors {
  SuppressedErrors() : saved(g_ErrorsSuppressed), savedSeen(g_ErrorSeen) {
    g_ErrorsSuppressed = true;
    g_ErrorSeen = false;
  }
  ~SuppressedErrors() {
    g_ErrorsSuppressed = saved;
    g_ErrorSeen = savedSeen;
  }
  bool saved, savedSeen;
};

TEST(Strings, RepeatBeyondTheTextLimitIsRefusedBeforeAnyWork) {
  SuppressedErrors suppressed;
  struct Case {
    double count;
    const char* text;
  };
  const Case cases[] = {{2e9, "ab"}, {2147483647.0, "x"}, {1073741824.0, "ab"}};
  for (const Case& c : cases) {
    g_ErrorSeen = false;
    RValue left = Number(c.count);
    RValue right = NewString(c.text);
    RValue_RepeatString(&left, &right);
    EXPECT_TRUE(g_ErrorSeen) << c.count;
    EXPECT_EQ(left.kind, VALUE_STRING);
    EXPECT_EQ(Text(left), "");
    RValue_Free(&left);
    RValue_Free(&right);
  }
  // A huge count of the empty text is simply empty.
  g_ErrorSeen = false;
  RValue left = Number(2e9);
  RValue right = NewString("");
  RValue_RepeatString(&left, &right);
  EXPECT_FALSE(g_ErrorSeen);
  EXPECT_EQ(Text(left), "");
  RValue_Free(&left);
  RValue_Free(&right);
}

TEST(TextBuffers, EmptyBufferReadsAsEmptyText) {
  TextBuffer b{};
  EXPECT_STREQ(TextBuffer_Text(&b), "");
  EXPECT_EQ(b.length, 0u);
  TextBuffer_Free(&b);  // freeing an empty buffer is harmless
  EXPECT_EQ(b.data, nullptr);

  TextBuffer_Reserve(&b, 10);  // room, but no text yet
  EXPECT_STREQ(TextBuffer_Text(&b), "");
  TextBuffer_Free(&b);
}

TEST(TextBuffers, GrowthToOneAndAHalfTimesTheNeed) {
  struct Case {
    uint32_t capacity, length, n;
    uint32_t expectedCapacity;
  };
  const Case cases[] = {
      {0, 0, 1, 1},      // 1 x 3 / 2 = 1, enough for one byte
      {0, 0, 3, 4},      // n when empty: 3 x 3 / 2
      {0, 0, 100, 150},
      {4, 2, 3, 6},      // 4 x 3 / 2 = 6 >= 5
      {4, 3, 1, 6},      // 1 > 4 - 3 - 1: grows
      {10, 2, 20, 33},   // 15 < 22: raised to 22 x 3 / 2
      {16, 0, 15, 16},   // fits: 15 <= 16 - 0 - 1
      {16, 10, 5, 16},   // fits exactly with one spare byte
      {16, 10, 6, 24},
  };
  for (const Case& c : cases) {
    TextBuffer b{};
    if (c.capacity) {
      b.data = static_cast<char*>(ZRAlloc(c.capacity));
      std::memset(b.data, 'a', c.capacity);
      b.capacity = c.capacity;
    }
    b.length = c.length;
    char* end = TextBuffer_Reserve(&b, c.n);
    EXPECT_EQ(b.capacity, c.expectedCapacity) << c.capacity << "/" << c.length << "+" << c.n;
    EXPECT_EQ(end, b.data + c.length);
    EXPECT_EQ(b.length, c.length);
    for (uint32_t i = 0; i < c.length; ++i) ASSERT_EQ(b.data[i], 'a');  // kept across growth
    std::memset(end, 'b', c.n);  // the room is really there (checked by the sanitizers)
    TextBuffer_Free(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.length, 0u);
  }
}

TEST(TextBuffers, ReservingBeyondTheLimitFailsAndKeepsTheBuffer) {
  SuppressedErrors suppressed;
  TextBuffer b{};
  TextBuffer_Append(&b, "keep");
  char* data = b.data;
  const uint32_t capacity = b.capacity;
  for (uint32_t n : {TEXTBUFFER_MAX_BYTES, 0x80000000u, 0xFFFFFFFFu, TEXTBUFFER_MAX_BYTES - 3u}) {
    g_ErrorSeen = false;
    EXPECT_EQ(TextBuffer_Reserve(&b, n), nullptr) << n;
    EXPECT_TRUE(g_ErrorSeen) << n;
    EXPECT_EQ(b.data, data);
    EXPECT_EQ(b.capacity, capacity);
    EXPECT_STREQ(TextBuffer_Text(&b), "keep");
    g_ErrorSeen = false;
    EXPECT_EQ(TextBuffer_ReserveRaw(&b, n), nullptr) << n;
    EXPECT_TRUE(g_ErrorSeen) << n;
    EXPECT_EQ(b.data, data);
  }
  TextBuffer_Free(&b);
}

TEST(TextBuffers, AppendKeepsTextTerminated) {
  TextBuffer b{};
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    std::string piece = std::to_string(i) + ",";
    TextBuffer_Append(&b, piece.c_str());
    expected += piece;
    ASSERT_EQ(b.length, expected.size());
    ASSERT_STREQ(TextBuffer_Text(&b), expected.c_str());
  }
  TextBuffer_Append(&b, nullptr);
  TextBuffer_Append(&b, "");
  EXPECT_EQ(b.length, expected.size());
  EXPECT_LT(b.length, b.capacity);
  TextBuffer_Free(&b);
}

TEST(TextBuffers, AppendValueWritesTheTextOfValues) {
  TextBuffer b{};
  RValue twelve = Number(12);
  RValue half = Number(2.5);
  RValue text = NewString("a");
  RValue undef;
  RValue_SetUndefined(&undef);
  TextBuffer_AppendValue(&b, &twelve);
  EXPECT_STREQ(TextBuffer_Text(&b), "12");
  TextBuffer_AppendValue(&b, &half);
  TextBuffer_AppendValue(&b, &text);  // top level: no quotes
  TextBuffer_AppendValue(&b, &undef);
  EXPECT_STREQ(TextBuffer_Text(&b), "122.50aundefined");
  EXPECT_EQ(b.length, 16u);

  // A text longer than the 256-byte temporary block.
  std::string longText(1000, 'z');
  RValue big = NewString(longText.c_str());
  TextBuffer_AppendValue(&b, &big);
  EXPECT_EQ(std::string(TextBuffer_Text(&b)), "122.50aundefined" + longText);
  RValue_Free(&big);
  RValue_Free(&text);
  TextBuffer_Free(&b);
}

TEST(TextBuffers, AppendValueOfAnUnsetValueRaisesAndLeavesTheBuffer) {
  SuppressedErrors suppressed;
  TextBuffer b{};
  TextBuffer_Append(&b, "x");
  RValue unset;
  RValue_InitUnset(&unset);
  TextBuffer_AppendValue(&b, &unset);
  EXPECT_TRUE(g_ErrorSeen);
  EXPECT_STREQ(TextBuffer_Text(&b), "x");
  TextBuffer_Free(&b);
}

TEST(TextBuffers, RawBuffersUseTheProcessHeap) {
  TextBuffer b{};
  for (int i = 0; i < 50; ++i) {
    char* end = TextBuffer_ReserveRaw(&b, 6);
    std::memcpy(end, "hello", 6);
    b.length += 5;
  }
  EXPECT_EQ(b.length, 250u);
  EXPECT_EQ(std::strlen(TextBuffer_Text(&b)), 250u);
  TextBuffer_FreeRaw(&b);
  EXPECT_EQ(b.data, nullptr);
}

}  // namespace
