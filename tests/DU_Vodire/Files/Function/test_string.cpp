// String built-ins: characters, positions, searching, case, filters, placeholders,
// and the splitting, joining, trimming, replacing and walking built-ins.
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

// Looks through the three string tables in order. The bound of 3 belongs to both arrays and has to
// change with them. An unknown name records a failure and gives nullptr.
TBuiltinFunction Find(const char* name) {
  const CoreLibEntry* tables[] = {g_StringConversionEntries, g_StringEntries, g_StringPieceEntries};
  const size_t counts[] = {g_StringConversionEntryCount, g_StringEntryCount, g_StringPieceEntryCount};
  for (size_t t = 0; t < 3; ++t)
    for (size_t i = 0; i < counts[t]; ++i)
      if (std::string(tables[t][i].name) == name) return tables[t][i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

// Three call forms that differ in what they give back: C the whole value, T its text and R its
// number. T and R build on C.
Val C(const char* name, std::vector<Val> args) { return Call(Find(name), std::move(args)); }
std::string T(const char* name, std::vector<Val> args) { return C(name, std::move(args)).Text(); }
double R(const char* name, std::vector<Val> args) { return C(name, std::move(args)).Real(); }

class Strings : public CoreLibTest {};

const char* kEuro = "\xE2\x82\xAC";
// Takes 1 + 3 + 1 + 2 + 1 = 8 bytes for its 5 characters, so byte and character positions drift
// apart from the second character on. The "c" is a separate literal because a hex escape would
// swallow it as another digit.
const std::string kMixed = std::string("a") + kEuro + "b\xC3\xA9" + "c";  // a € b é c: 5 characters

TEST_F(Strings, LengthsAndBytes) {
  EXPECT_EQ(R("string_length", {S(kMixed)}), 5);
  EXPECT_EQ(R("string_byte_length", {S(kMixed)}), 8);
  EXPECT_EQ(R("string_length", {N(12.5)}), 5);  // the text of a number: "12.50"
  // Byte positions count from 1, so position 2 is the first byte of the euro sign. Reading clamps:
  // 0 gives the first byte and 99 the last, and an empty text gives 0.
  EXPECT_EQ(R("string_byte_at", {S(kMixed), N(2)}), 0xE2);
  EXPECT_EQ(R("string_byte_at", {S("abc"), N(0)}), 'a');
  EXPECT_EQ(R("string_byte_at", {S("abc"), N(99)}), 'c');
  EXPECT_EQ(R("string_byte_at", {S(""), N(1)}), 0);
  // Just the low 8 bits of the value are stored: 0x158 becomes 0x58, the letter X. Writing past
  // the end is an error, unlike reading.
  EXPECT_EQ(T("string_set_byte_at", {S("abc"), N(2), N(0x158)}), "aXc");
  EXPECT_EQ(Err([] { C("string_set_byte_at", {S("abc"), N(4), N(65)}); }),
            "string_set_byte_at : index beyond end of string");
  ScopedErrorSuppression quiet;
  EXPECT_EQ(T("string_set_byte_at", {S("abc"), N(0), N(65)}), "abc");
}

// Runs one table of positions over kMixed, so a built-in that counted bytes would cut a character
// in two and fail. Position 0 behaves as 1 in these rows.
TEST_F(Strings, CharacterPositions) {
  struct Case {
    const char* name;
    std::vector<double> nums;
    std::string expected;
  } cases[] = {
      {"string_char_at", {0}, "a"},          {"string_char_at", {1}, "a"},
      {"string_char_at", {2}, kEuro},        {"string_char_at", {5}, "c"},
      {"string_char_at", {6}, ""},           {"string_char_at", {60}, ""},
      {"string_copy", {0, 2}, std::string("a") + kEuro},
      {"string_copy", {2, 3}, std::string(kEuro) + "b\xC3\xA9"},
      {"string_copy", {4, 99}, "\xC3\xA9" "c"}, {"string_copy", {2, -1}, ""},
      {"string_copy", {9, 1}, ""},
      {"string_delete", {2, 1}, "ab\xC3\xA9" "c"},
      {"string_delete", {-1, 1}, std::string("a") + kEuro + "b\xC3\xA9"},
      {"string_delete", {5, -3}, std::string("a") + kEuro},
      {"string_delete", {1, 0}, kMixed},     {"string_delete", {3, 100}, std::string("a") + kEuro},
      {"string_delete", {0, 1}, std::string(kEuro) + "b\xC3\xA9" "c"},
  };
  // Each row's numbers are appended after the text, so they have to stand in the order of the
  // built-in's own arguments.
  for (const Case& c : cases) {
    std::vector<Val> args{S(kMixed)};
    for (double n : c.nums) args.push_back(N(n));
    EXPECT_EQ(T(c.name, args), c.expected) << c.name << " " << c.nums[0];
  }
  EXPECT_EQ(R("string_ord_at", {S(kMixed), N(2)}), 0x20AC);
  // Position 6 is just past the fifth character and reads as 0; one further gives -1. Positions
  // before the start read the first character.
  EXPECT_EQ(R("string_ord_at", {S(kMixed), N(6)}), 0);
  EXPECT_EQ(R("string_ord_at", {S(kMixed), N(7)}), -1);
  EXPECT_EQ(R("string_ord_at", {S(kMixed), N(-4)}), 'a');
  // The new text goes in front of the character at the given position. Positions below 1 insert at
  // the start and those past the end append.
  EXPECT_EQ(T("string_insert", {S("XY"), S("abc"), N(2)}), "aXYbc");
  EXPECT_EQ(T("string_insert", {S("XY"), S("abc"), N(0)}), "XYabc");
  EXPECT_EQ(T("string_insert", {S("XY"), S("abc"), N(-5)}), "XYabc");
  EXPECT_EQ(T("string_insert", {S("XY"), S("abc"), N(40)}), "abcXY");
  EXPECT_EQ(T("string_insert", {S("!"), S(kMixed), N(3)}), std::string("a") + kEuro + "!b\xC3\xA9" "c");
}

// Results are 1-based character positions and 0 means not found. The forward forms take the first
// start at or after the given position, the backward forms the last start at or before it: in this
// text 5 finds the match at 3, and 6 finds the one at 6. string_count counts overlaps, so "aa"
// occurs 3 times in "aaaa".
TEST_F(Strings, Searching) {
  const std::string hay = std::string("x") + kEuro + "ab" + kEuro + "ab";  // x € a b € a b
  struct Case {
    const char* name;
    std::string sub, text;
    std::vector<double> more;
    double expected;
  } cases[] = {
      {"string_pos", "ab", hay, {}, 3},
      {"string_pos", kEuro, hay, {}, 2},
      {"string_pos", "", "", {}, 1},
      {"string_pos", "", "abc", {}, 1},
      {"string_pos", "zz", hay, {}, 0},
      {"string_pos", "abcd", "abc", {}, 0},
      {"string_pos", "\x82\xAC", hay, {}, 0},  // bytes inside a character never match
      {"string_pos_ext", "ab", hay, {4}, 6},
      {"string_pos_ext", "ab", hay, {3}, 3},
      {"string_pos_ext", "ab", hay, {0}, 3},
      {"string_pos_ext", "ab", hay, {-1}, 0},
      {"string_pos_ext", "ab", hay, {7}, 0},
      {"string_pos_ext", "", "abc", {10}, 4},
      {"string_last_pos", "ab", hay, {}, 6},
      {"string_last_pos", kEuro, hay, {}, 5},
      {"string_last_pos", "ab", "", {}, 0},
      {"string_last_pos", "", "", {}, 0},
      {"string_last_pos", "", "abc", {}, 3},
      {"string_last_pos", "q", hay, {}, 0},
      {"string_last_pos_ext", "ab", hay, {5}, 3},
      {"string_last_pos_ext", "ab", hay, {6}, 6},
      {"string_last_pos_ext", "ab", hay, {1000}, 6},
      {"string_last_pos_ext", "ab", hay, {0}, 0},
      {"string_last_pos_ext", "x", hay, {1}, 1},
      {"string_count", "aa", "aaaa", {}, 3},
      {"string_count", "", kMixed, {}, 5},
      {"string_count", "a", "", {}, 0},
      {"string_count", kEuro, hay, {}, 2},
  };
  for (const Case& c : cases) {
    std::vector<Val> args{S(c.sub), S(c.text)};
    for (double n : c.more) args.push_back(N(n));
    EXPECT_EQ(R(c.name, args), c.expected) << c.name << " '" << c.sub << "' in '" << c.text << "'";
  }
  // Invalid text: a lead byte announcing more bytes than remain.
  EXPECT_EQ(R("string_pos", {S("a"), S("\xE2" "a")}), 0);
  EXPECT_EQ(R("string_pos", {S("b"), S("\xE2" "aab")}), 2);
  EXPECT_EQ(C("string_starts_with", {S(kMixed), S("a")}).Kind(), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(R("string_starts_with", {S(kMixed), S("")}), 1);
  EXPECT_EQ(R("string_starts_with", {S("ab"), S("abc")}), 0);
  EXPECT_EQ(R("string_ends_with", {S(kMixed), S("\xC3\xA9" "c")}), 1);
  EXPECT_EQ(R("string_ends_with", {S(kMixed), S("b")}), 0);
  EXPECT_EQ(R("string_ends_with", {S(""), S("")}), 1);
}

// 43 of the 300 pieces are euro signs and 257 are eight plain letters, which gives long ASCII runs
// broken by multi-byte characters. The text has 43 + 257 * 8 + 6 = 2105 characters, so NEEDLE
// starts at 2100, and "gh" occurs 257 times.
TEST_F(Strings, LongTextSearchAgreesWithTheWalk) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += (i % 7 == 0) ? kEuro : "abcdefgh";
  text += "NEEDLE";
  const double chars = R("string_length", {S(text)});
  EXPECT_EQ(R("string_pos", {S("NEEDLE"), S(text)}), chars - 5);
  EXPECT_EQ(R("string_last_pos", {S("NEEDLE"), S(text)}), chars - 5);
  EXPECT_EQ(R("string_count", {S("gh"), S(text)}), 300 - 43);
}

TEST_F(Strings, CaseAndFilters) {
  EXPECT_EQ(T("string_upper", {S("abc\xC3\xA9z")}), "ABC\xC3\x89Z");
  EXPECT_EQ(T("string_lower", {S("ABC\xC3\x89Z")}), "abc\xC3\xA9z");
  // The capital sharp s (3 bytes) lowers to a 2-byte character; the Kelvin sign
  // (3 bytes) to a plain k.
  EXPECT_EQ(T("string_lower", {S("\xE1\xBA\x9E")}), "\xC3\x9F");
  EXPECT_EQ(T("string_lower", {S("\xE2\x84\xAA")}), "k");
  EXPECT_EQ(T("string_upper", {S("\xF0\x90\x90\xA8")}), "\xF0\x90\x90\xA8");  // above the BMP: unchanged
  // The filters keep ASCII only: the Arabic digit is dropped here, and the accented letter in the
  // two lines below. The last "3" is a separate literal so that the hex escape does not absorb it.
  EXPECT_EQ(T("string_digits", {S("a1b2\xD9\xA3" "3")}), "123");
  EXPECT_EQ(T("string_letters", {S("a1B2\xC3\xA9_z")}), "aBz");
  EXPECT_EQ(T("string_lettersdigits", {S("a1 B2\xC3\xA9!")}), "a1B2");
  // A plain # becomes carriage return and line feed, \# becomes a bare #, and a backslash before
  // any other character stays.
  EXPECT_EQ(T("string_hash_to_newline", {S("a#b\\#c\\d")}), "a\r\nb#c\\d");
  EXPECT_EQ(T("string_repeat", {S("ab"), N(3)}), "ababab");
  EXPECT_EQ(T("string_repeat", {S("ab"), N(0)}), "");
  EXPECT_EQ(T("string_repeat", {S("ab"), N(-2)}), "");
  // 8 bytes times two billion is far beyond a 32-bit length, so an error has to come instead of a
  // wrapped size.
  EXPECT_NE(Err([] { C("string_repeat", {S("abcdefgh"), N(2000000000)}); }), "");
}

TEST_F(Strings, FormatAndPlaceholders) {
  // The width applies to the part before the point: 5 places, the point and 2 decimals make 8
  // characters. With no decimals the number is rounded, 3.6 to 4 and -2.5 to the even -2, and
  // negative widths act like 0.
  EXPECT_EQ(T("string_format", {N(3.14159), N(5), N(2)}), "    3.14");
  EXPECT_EQ(T("string_format", {N(3.6), N(3), N(0)}), "  4");
  EXPECT_EQ(T("string_format", {N(-2.5), N(-1), N(-1)}), "-2");
  EXPECT_EQ(T("string_format", {S("keep"), N(9), N(9)}), "keep");
  // A placeholder can be used more than once, and one without a matching argument stays in the
  // text. In the next line {10} is read as the number ten and left alone, not taken as {1}
  // followed by a 0.
  EXPECT_EQ(T("string", {S("{0} and {0} but {1} {2} {x}"), N(1), S("two")}), "1 and 1 but two {2} {x}");
  EXPECT_EQ(T("string", {S("{10}{1}"), N(0), N(1)}), "{10}1");
  EXPECT_EQ(T("string", {S("pre\xE2\x82\xAC{0}"), S("!")}), "pre\xE2\x82\xAC!");
  // With the template as its sole argument nothing is replaced. When the first value is no string,
  // the further arguments are ignored.
  EXPECT_EQ(T("string", {S("{0}")}), "{0}");
  EXPECT_EQ(T("string", {N(12)}), "12");
  EXPECT_EQ(T("string", {N(0.5)}), "0.50");
  EXPECT_EQ(T("string", {N(7), S("ignored")}), "7");
  EXPECT_EQ(T("string", {U()}), "undefined");
  EXPECT_EQ(T("string", {A({S("a"), N(1)})}), "[ \"a\",1 ]");
  EXPECT_EQ(T("string_ext", {S("{1}-{0}"), A({S("x"), N(2)})}), "2-x");
  EXPECT_EQ(Err([] { C("string_ext", {N(1), A({})}); }), "string_ext :: argument 0 is not a string");
  EXPECT_EQ(Err([] { C("string_ext", {S("x"), N(1)}); }), "string_ext :: argument 1 is not an array");
  EXPECT_EQ(Err([] { C("string", {K(Unset())}); }), "STRING argument is unset");
  EXPECT_NE(Err([] { C("string_length", {K(Kind(VALUE_VEC3))}); }), "");
}

// The search continues behind each inserted text. With "abab" put in for "ab", a search that went
// back over its own insertions would never end. An empty search text replaces nothing.
TEST_F(Strings, ReplaceNeverSearchesInsertedText) {
  struct Case {
    std::string text, sub, with;
    bool all;
    std::string expected;
  } cases[] = {
      {"aaaa", "aa", "a", true, "aa"},
      {"aaaa", "aa", "a", false, "aaa"},
      {"abab", "ab", "abab", true, "abababab"},
      {"abc", "", "X", true, "abc"},
      {std::string("1") + kEuro + "2" + kEuro, kEuro, "E", true, "1E2E"},
      {"x\xE2\x82\xAC", "\x82", "!", true, "x\xE2\x82\xAC"},  // inside a character: no match
      {"hello world", "o", "0", true, "hell0 w0rld"},
      {"no match", "zz", "!", true, "no match"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(T(c.all ? "string_replace_all" : "string_replace", {S(c.text), S(c.sub), S(c.with)}), c.expected)
        << c.text;
  }
}

// The optional arguments are a flag that drops empty pieces and a limit on the number of splits.
// Splits next to dropped pieces use up the limit too: ",,a,b" with a limit of 2 spends both on the
// leading commas and leaves "a,b" whole.
TEST_F(Strings, SplitTable) {
  struct Case {
    std::string text, delim;
    std::vector<Val> more;
    std::vector<std::string> expected;
  } cases[] = {
      {"a,b,,c", ",", {}, {"a", "b", "", "c"}},
      {"a,b,,c", ",", {B(true)}, {"a", "b", "c"}},
      {"a,b,", ",", {}, {"a", "b", ""}},
      {"a,b,", ",", {B(true)}, {"a", "b"}},
      {",,a,b", ",", {B(true), N(2)}, {"a,b"}},  // dropped pieces still count
      {"a,b,c", ",", {B(false), N(1)}, {"a", "b,c"}},
      {"a,b,c", ",", {B(false), N(0)}, {"a,b,c"}},
      {"a,b,c", "", {}, {"a,b,c"}},
      {"", ",", {}, {""}},
      {"", ",", {B(true)}, {}},
      {std::string("x") + kEuro + "y" + kEuro, kEuro, {}, {"x", "y", ""}},
  };
  for (Case& c : cases) {
    std::vector<Val> args{S(c.text), S(c.delim)};
    for (Val& m : c.more) args.push_back(m);
    EXPECT_EQ(Texts(C("string_split", args)), c.expected) << c.text << " by " << c.delim;
  }
  // The list puts "--" before "-", and the double dash is taken as one delimiter; splitting at
  // each single dash would add an empty piece before d. The empty delimiter in the list has no
  // effect.
  EXPECT_EQ(Texts(C("string_split_ext", {S("a-b_c--d"), A({S("--"), S("-"), S(""), S("_")})})),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Texts(C("string_split_ext", {S("a-b"), A({})})), (std::vector<std::string>{"a-b"}));
  EXPECT_EQ(Err([] { C("string_split_ext", {S("a"), S("-")}); }), "string_split_ext :: argument 1 is not an array");
  ScopedErrorSuppression quiet;
  Val r = C("string_split_ext", {S("a"), S("-")});
  EXPECT_EQ(Length(r), 0);
  // With a limit of 0 nothing is split, and the single element is the number that was passed in,
  // not its text.
  Val whole = C("string_split", {N(5), S(","), B(false), N(0)});
  EXPECT_EQ(whole.v.pRefArray->items[0].kind, static_cast<uint32_t>(VALUE_REAL));  // the value passed in
}

TEST_F(Strings, JoinAndConcat) {
  EXPECT_EQ(T("string_join", {S(", ")}), "");
  EXPECT_EQ(T("string_join", {S(", "), S("a"), N(2), B(true)}), "a, 2, 1");
  EXPECT_EQ(T("string_concat", {S("a"), N(1), S("b")}), "a1b");
  EXPECT_EQ(Err([] { C("string_concat", {}); }), "string_concat :: needs at least 1 argument to operate on");
  Val arr = A({S("a"), S("b"), S("c"), S("d")});
  EXPECT_EQ(T("string_join_ext", {S("-"), arr}), "a-b-c-d");
  // The numbers are a 0-based offset and a count. A negative offset counts from the end, and a
  // negative count walks backwards: offset 2 with count -3 gives c-b-a. An offset beyond the end
  // means the last element, and a count that is too large stops at the edge.
  EXPECT_EQ(T("string_join_ext", {S("-"), arr, N(1), N(2)}), "b-c");
  EXPECT_EQ(T("string_join_ext", {S("-"), arr, N(2), N(-3)}), "c-b-a");
  EXPECT_EQ(T("string_join_ext", {S("-"), arr, N(-1), N(-2)}), "d-c");
  EXPECT_EQ(T("string_join_ext", {S("-"), arr, N(10)}), "d");
  EXPECT_EQ(T("string_join_ext", {S("-"), A({})}), "");
  EXPECT_EQ(T("string_concat_ext", {arr, N(1)}), "bcd");
  EXPECT_EQ(T("string_concat_ext", {arr, N(3), N(-10)}), "dcba");
  EXPECT_EQ(Err([] { C("string_join_ext", {S("-"), S("x")}); }), "string_join_ext :: argument 1 is not an array");
  EXPECT_EQ(Err([] { C("string_concat_ext", {S("x")}); }), "string_concat_ext :: argument 0 is not an array");
}

TEST_F(Strings, TrimTable) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"string_trim", " \t a b \n", "a b"},
      {"string_trim", "   ", ""},
      {"string_trim", "\xE3\x80\x80x\xEF\xBB\xBF", "x"},           // U+3000 and U+FEFF
      {"string_trim", "\xE2\x80\x8Bx\xE2\x80\x8B", "x"},           // U+200B
      {"string_trim", "\xC2\xAD" "x", "\xC2\xAD" "x"},             // U+00AD stays
      {"string_trim_start", "  x  ", "x  "},
      {"string_trim_end", "  x  ", "  x"},
      {"string_trim_end", "x\xC2\xA0", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(T(c.name, {S(c.text)}), c.expected) << c.name << " '" << c.text << "'";
  // Each listed string is stripped repeatedly and in any order, so "ab", "x" and "ab" all go from
  // the front. The empty string has to be skipped, because it matches everywhere without
  // shortening the text.
  Val set = A({S("ab"), S(""), S("x")});
  EXPECT_EQ(T("string_trim", {S("abxabMIDxab"), set}), "MID");
  EXPECT_EQ(T("string_trim_start", {S("abxabMIDxab"), set}), "MIDxab");
  EXPECT_EQ(T("string_trim_end", {S("abxabMIDxab"), set}), "abxabMID");
  EXPECT_EQ(T("string_trim", {S("abab"), A({S("ab")})}), "");
  // The expected messages are compared exactly, including the missing space in front of the colons
  // for string_trim_start.
  struct ErrCase {
    const char* name;
    std::string count, array;
  } errs[] = {
      {"string_trim", "string_trim :: function expects either 1 or 2 arguments",
       "string_trim :: argument1 should be an array of strings"},
      {"string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments",
       "string_trim_start :: argument1 should be an array of strings"},
      {"string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments",
       "string_trim_end :: argument1 should be an array of strings"},
  };
  // Each built-in gets two wrong counts, none and three, and two wrong second arguments: a string
  // where an array belongs, and an array with a number in it.
  for (const ErrCase& e : errs) {
    EXPECT_EQ(Err([&] { C(e.name, {}); }), e.count);
    EXPECT_EQ(Err([&] { C(e.name, {S("a"), S("b"), S("c")}); }), e.count);
    EXPECT_EQ(Err([&] { C(e.name, {S("a"), S("b")}); }), e.array);
    EXPECT_EQ(Err([&] { C(e.name, {S("a"), A({S("a"), N(1)})}); }), e.array);
  }
  ScopedErrorSuppression quiet;
  EXPECT_EQ(C("string_trim", {}).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
}

// Every string built-in on random bytes (invalid UTF-8, characters cut short by
// the terminator) and random positions: errors are allowed, reads outside the
// texts are not (the address sanitizer run checks that).
TEST_F(Strings, RandomBytesNeverReadOutsideTheText) {
  uint32_t seed = 2024;
  // A small linear congruential generator with a fixed seed, so that a failing input comes back in
  // the next run. The shift drops the low bits, which repeat after short cycles.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto text = [&] {
    std::string t;
    const int n = static_cast<int>(next() % 24);
    // Byte values run from 1 to 255. Zero is left out, so the text ends at its real terminator and
    // not somewhere in the middle.
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(1 + next() % 255));
    return t;
  };
  std::vector<const CoreLibEntry*> entries;
  for (size_t i = 0; i < g_StringEntryCount; ++i) entries.push_back(&g_StringEntries[i]);
  // string_foreach is left out because it takes a callback, and a random number in that place
  // could name some registered function.
  for (size_t i = 0; i < g_StringPieceEntryCount; ++i)
    if (std::string(g_StringPieceEntries[i].name) != "string_foreach") entries.push_back(&g_StringPieceEntries[i]);
  for (int round = 0; round < 300; ++round) {
    for (const CoreLibEntry* e : entries) {
      // One to four arguments, each a number from -20 to 39 in about a third of the cases and
      // otherwise a random text, so wrong kinds and positions outside the text both occur.
      const int argc = 1 + static_cast<int>(next() % 4);
      std::vector<Val> args;
      for (int a = 0; a < argc; ++a) {
        if (next() % 3 == 0)
          args.push_back(N(static_cast<double>(static_cast<int>(next() % 60) - 20)));
        else
          args.push_back(S(text()));
      }
      // The outcome is ignored on purpose; Err is there so that a raised error does not end the
      // sweep.
      Err([&] { Call(e->function, args); });
    }
  }
}

std::vector<std::string> g_chars;
std::vector<double> g_positions;
// Stores each character with its position. It reads both arguments without looking at their number
// or kinds, so it suits just the calls string_foreach makes.
void Cb_Char(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  g_chars.push_back(RefCountedString_Text(args[0].pRefString));
  g_positions.push_back(args[1].val);
}

// The callback is passed as its index in the function table, which is the count minus one right
// after adding it. The range is a start position and a count: -1 starts at the last character, a
// negative count walks backwards, 9 is clamped to the last character, and a count of 0 makes no
// call.
TEST_F(Strings, ForeachWalksForwardsAndBackwards) {
  Function_Add("test_char", Cb_Char, 2, false);
  Val fn = N(Function_Count() - 1);
  struct Case {
    std::vector<double> range;
    std::vector<std::string> chars;
    std::vector<double> positions;
  } cases[] = {
      {{}, {"a", kEuro, "b", "\xC3\xA9", "c"}, {1, 2, 3, 4, 5}},
      {{-1, -3}, {"c", "\xC3\xA9", "b"}, {5, 4, 3}},
      {{2, 2}, {kEuro, "b"}, {2, 3}},
      {{0, 1}, {"a"}, {1}},
      {{9}, {"c"}, {5}},
      {{3, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    g_chars.clear();
    g_positions.clear();
    std::vector<Val> args{S(kMixed), fn};
    for (double d : c.range) args.push_back(N(d));
    EXPECT_EQ(C("string_foreach", args).Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(g_chars, c.chars);
    EXPECT_EQ(g_positions, c.positions);
  }
  EXPECT_NE(Err([] { C("string_foreach", {S("abc"), S("not callable")}); }), "");
}

// The search by character position as it was before the byte search and
// the separate count, kept as the reference for the current one.
const char* OldWalkTo(const char* cur, const char* target, int64_t* count) {
  int64_t n = 0;
  while (cur < target) {
    // The fast step runs only when all 8 bytes lie before target, so it cannot overshoot.
    if (cur + 8 <= target) {
      uint64_t w;
      std::memcpy(&w, cur, 8);
      // The first half is non-zero when some byte has its high bit set, the second when some byte
      // is zero. If both are zero, the 8 bytes are plain ASCII and count as 8 characters.
      if (((w & 0x8080808080808080ull) | ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull)) == 0) {
        cur += 8;
        n += 8;
        continue;
      }
    }
    const uint8_t c = static_cast<uint8_t>(*cur);
    if (c == 0) break;
    cur += c < 0x80 ? 1 : UTF8_CharBytes(cur);
    ++n;
  }
  *count += n;
  return cur;
}

// Finds byte matches with memmem and keeps the first one that begins at a character start. The
// character index is carried from one candidate to the next, so the text is not counted again from
// the beginning.
int32_t OldStringPos(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr) return 0;
  const size_t subLen = std::strlen(sub);
  if (subLen == 0) return 1;
  const size_t len = std::strlen(text);
  if (len < subLen) return 0;
  const char* end = text + len;
  const char* cur = text;
  int64_t index = 0;
  const char* from = text;
  while (static_cast<size_t>(end - from) >= subLen) {
    const char* cand = static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), sub, subLen));
    if (cand == nullptr) return 0;
    int64_t before = 0;
    // The quick count is tried only while nothing has been walked yet. When it fails, the walk
    // below decides whether the candidate is a character start.
    if (cur == text && UTF8_CountStarts(text, cand, &before, end)) return static_cast<int32_t>(before + 1);
    cur = OldWalkTo(cur, cand, &index);
    if (cur == cand) return static_cast<int32_t>(index + 1);
    // The walk went past the candidate, so the match began inside a character and the search
    // resumes behind that character. For "\x82\xAC" in a lone euro sign the candidate is at byte
    // 1, the walk ends at byte 3, and too little text is left, so the result is 0.
    from = cur;
  }
  return 0;
}

// The plain definition: the first character start, walking by lead bytes,
// where the text continues with sub.
int32_t WalkStringPos(const char* sub, const char* text) {
  const size_t subLen = std::strlen(sub);
  if (subLen == 0) return 1;
  int32_t index = 1;
  // Tests each character start without skipping any. strncmp stops at the terminator, so a needle
  // longer than the remaining text is not compared past the end.
  for (const char* p = text; *p; p += UTF8_CharBytes(p), ++index) {
    if (std::strncmp(p, sub, subLen) == 0) return index;
  }
  return 0;
}

// A copy in a block of exactly its size, so that a read past the terminator
// is caught by the address sanitizer.
std::unique_ptr<char[]> Exact(const std::string& s) {
  std::unique_ptr<char[]> b(new char[s.size() + 1]);
  std::memcpy(b.get(), s.c_str(), s.size() + 1);
  return b;
}

// Compares three searches on the same input. The two reference versions have to agree with each
// other first, so a failure on the last line points at String_Pos.
TEST_F(Strings, PositionAgreesWithThePreviousSearchOnRandomAndInvalidText) {
  std::mt19937 gen(7);
  // The first nine pieces, indexes 0 to 8, are well formed, and the draw below depends on that
  // order: a new valid piece has to go before "\x80" and the number 9 has to grow with it. "ne"
  // followed by "edle" forms the needle "needle" across two pieces.
  const std::vector<std::string> pieces = {"a", "b", ":", "ne", "edle", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F", "\xF8", "\xFF", "\xE2",
                                           "\xC0\x80", "\xF7\xBF\xBF\xBF", "\xFC\x80\x80"};
  const std::vector<std::string> needles = {"a", ":", "needle", "b:", "\x80", "\x82\xAC", "\xE2\x82\xAC", "\xC3",
                                            "\xBF", "\xF8", "a\xC3\xA9", "\x9F\x98", "\xFF" "a", "edle"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(gen() % (round % 4 == 0 ? 200 : 40));
    // Mostly well-formed text, invalid bytes now and then.
    const bool clean = gen() % 2 == 0;
    for (int i = 0; i < count; ++i) {
      size_t k = gen() % pieces.size();
      if (clean && k >= 9) k = gen() % 9;
      text += pieces[k];
    }
    std::string needle = needles[gen() % needles.size()];
    // Takes 1 to 6 bytes from any offset, so this needle does occur as bytes but may begin or end
    // in the middle of a character.
    if (!text.empty() && gen() % 3 == 0) {  // a piece of the text itself
      const size_t at = gen() % text.size();
      needle = text.substr(at, 1 + gen() % 6);
    }
    const auto t = Exact(text);
    const auto n = Exact(needle);
    const int32_t expected = OldStringPos(n.get(), t.get());
    ASSERT_EQ(WalkStringPos(n.get(), t.get()), expected) << round;
    ASSERT_EQ(String_Pos(n.get(), t.get()), expected) << "round " << round << " text size " << text.size();
  }
}

// Uses texts of 16 to about 20000 bytes, long enough for the 8-byte steps and for byte matches far
// from the start.
TEST_F(Strings, PositionAgreesWithThePreviousSearchOnLongTexts) {
  std::mt19937 gen(11);
  const char* words[] = {"alpha ", "d\xC3\xA9lta ", "\xE2\x82\xACuro ", "\xF0\x9F\x98\x80 ", "plain ascii words "};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const size_t size = 16 + gen() % 20000;
    while (text.size() < size) text += words[gen() % 5];
    // One damaged byte somewhere in some of them.
    if (round % 3 == 1) text[gen() % text.size()] = static_cast<char>(0x80 + gen() % 0x80);
    // Puts in a byte that looks like the lead of a multi-byte character, which can draw the bytes
    // after it into one character and shift the later positions. It needs no terminator check, as
    // the value is never 0.
    if (round % 3 == 2) text[gen() % text.size()] = static_cast<char>(0xC0 + gen() % 0x40);
    // Half of the texts lack the word, so both searches also have to run to the end without a
    // match. "z" is in none of the words and tests the same on all texts.
    text += round % 2 == 0 ? "needle" : "";
    const auto t = Exact(text);
    for (const char* needle : {"needle", "\xE2\x82\xAC", "\x82", "ascii", "z"}) {
      ASSERT_EQ(String_Pos(needle, t.get()), OldStringPos(needle, t.get())) << round << " " << needle;
    }
  }
}

}  // namespace
