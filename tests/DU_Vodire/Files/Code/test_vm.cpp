// The interpreter: operators, variables of every scope, calls of built-ins and
// of other code records, with-blocks, exceptions and the stack traces of
// errors, run from assembled programs through the game data path.
#include "tests/DU_Vodire/Files/Code/vm_test_util.h"

#include <cmath>

#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace vmtest {
namespace {

// One expression per row: the code that leaves the value, and the value's text.
struct ExprCase {
  const char* code;
  const char* expected;
};

TEST_F(VMTest, OperatorsAndConversionsGiveTheValuesOfTheTable) {
  const ExprCase cases[] = {
      {"push.d 1.5\npush.d 2.25\nadd.d.d\nconv.d.v", "3.75"},
      {"pushi 7\npushi 2\ndiv.i.i\nconv.i.v", "3"},
      {"push.d 7.9\npush.d 2.5\nrem.d.d\nconv.d.v", "3"},
      {"push.d 7.5\npush.d 2.0\nmod.d.d\nconv.d.v", "1.50"},
      {"pushi -7\npushi 2\nmod.i.i\nconv.i.v", "-1"},
      {"push.d 6.9\npush.d 3.2\nand.d.d\nconv.d.v", "2"},
      {"pushi 1\npushi 33\nshl.i.i\nconv.i.v", "2"},
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", "abcd"},
      {"push.d 3\nconv.d.v\npush.s \"ab\"\nconv.s.v\nmul.v.v", "ababab"},
      {"push.d 1.5\npush.s \"2.25\"\nadd.s.d\nconv.d.v", "3.75"},
      {"push.l 3\nconv.l.v", "3"},
      {"push.f 2.5\nconv.f.d\nconv.d.v", "2.50"},
      {"pushi 7\nconv.i.v\npushi 2\nconv.i.v\nsub.v.v", "5"},
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\ncmp.eq.d.d\nconv.b.v", "1"},
      {"push.d 1.0\npush.d 1.000001\ncmp.lt.d.d\nconv.b.v", "0"},
      {"push.s \"10\"\npushi 10\ncmp.eq.i.s\nconv.b.v", "1"},
      {"push.u\npush.b 0\nnot.b\nconv.b.v", "1"},
      {"push.d 4\nneg.d\nconv.d.v", "-4"},
      {"push.i 10\nconv.i.s\npush.s \"x\"\nadd.s.s\nconv.s.v", "10x"},
      {"push.b 1\nconv.b.v\nnot.v", "-2"},
  };
  std::string text;
  int i = 0;
  for (const ExprCase& c : cases) text += ".code e" + std::to_string(i++) + "\n" + c.code + "\nret.v\n";
  ASSERT_TRUE(Load(text));
  i = 0;
  for (const ExprCase& c : cases) {
    Value r;
    Run("e" + std::to_string(i++), &r.v);
    char* t = RValue_ToNewText(&r.v);
    EXPECT_STREQ(t, c.expected) << c.code;
    ZRFreeBlock(t);
  }
}

// The move form of pop: the two top entries change places, then the stack
// pointer moves by the second count (4-byte units): up over whole entries,
// down making new zero entries.
TEST_F(VMTest, TheMoveFormExchangesTheTopEntriesThenMovesTheStackPointer) {
  const ExprCase cases[] = {
      {"pushi 7\nconv.i.v\npushi 2\nconv.i.v\npop.e.v 4 0\nsub.v.v", "-5"},
      {"pushi 7\npushi 2\npop.e.i 1 0\nsub.i.i\nconv.i.v", "-5"},
      {"push.d 7\npush.d 2\npop.e.d 2 0\nsub.d.d\nconv.d.v", "-5"},
      {"pushi 1\npushi 7\npushi 2\npop.e.i 1 1\nsub.i.i\nconv.i.v", "-1"},
      {"push.d 9\npushi 7\npushi 2\npop.e.i 1 2\nconv.d.v", "9"},
      {"push.d 9\npush.l 7\npush.l 2\npop.e.l 2 4\nconv.d.v", "9"},
      {"pushi 3\npushi 4\npop.e.i 1 -1\nconv.i.v", "0"},
      {"pushi 3\npushi 4\npop.e.i 1 -2\npopz.i\npopz.i\nsub.i.i\nconv.i.v", "1"},
  };
  std::string text;
  int i = 0;
  for (const ExprCase& c : cases) text += ".code e" + std::to_string(i++) + "\n" + c.code + "\nret.v\n";
  std::string why;
  ASSERT_TRUE(Load(text, &why)) << why;
  i = 0;
  for (const ExprCase& c : cases) {
    Value r;
    Run("e" + std::to_string(i++), &r.v);
    char* t = RValue_ToNewText(&r.v);
    EXPECT_STREQ(t, c.expected) << c.code;
    ZRFreeBlock(t);
  }
}

TEST_F(VMTest, OperatorErrorsAreReported) {
  const ExprCase cases[] = {
      {"pushi 7\npushi 0\ndiv.i.i\nconv.i.v", "DoDiv :: Divide by zero"},
      {"push.d 7\npush.d 0.5\nrem.d.d\nconv.d.v", "DoRem :: Divide by zero"},
      {"push.d 5\npush.d 0.00000000001\nmod.d.d\nconv.d.v", "DoMod :: Divide by zero"},
      {"push.s \"abc\"\nconv.s.d\nconv.d.v", "unable to convert string \"abc\" to float"},
      {"push.s \"a\"\nconv.s.v\npush.d 1\nconv.d.v\nadd.v.v", "DoAdd :: Execution Error"},
      {"push.s \"abc\"\npushi 1\ncmp.lt.i.s\nconv.b.v", "unable to convert string \"abc\" to int64"},
      {"pushv unset\nconv.v.d\nconv.d.v", "DoConv :1: Could not find variable"},
      {"pushi -1\nchkindex\nconv.i.v", "Array index must be positive"},
      {"push.i 32000\nchkindex\nconv.i.v", "Array index must be < 32000"},
  };
  std::string text;
  int i = 0;
  for (const ExprCase& c : cases) text += ".code e" + std::to_string(i++) + "\n" + c.code + "\nret.v\n";
  ASSERT_TRUE(Load(text));
  i = 0;
  for (const ExprCase& c : cases) {
    Value r;
    EXPECT_EQ(RunError("e" + std::to_string(i++), &r.v), c.expected) << c.code;
  }
}

// A number made an int by the inline conversion and by the element forms'
// index (a local made an index) truncates as the conversions do, the values
// outside the int range and NaN giving the smallest int.
TEST_F(VMTest, InlineConversionsToIntTruncateAsTheConversionsDo) {
  ASSERT_TRUE(Load(R"(
.code trunc args=1
  push.v argscope.#0
  conv.v.i
  conv.i.v
  ret.v
.code element locals=2
  push.v argscope.#0
  pop.v.v local.i
  pushi 7
  conv.i.v
  pushl i
  conv.v.i
  pop.v.v local.a[]
  pushl i
  conv.v.i
  push.v local.a[]
  ret.v
)"));
  const double values[] = {2147483647.9, 2147483648.0, -2147483648.9, -2147483649.0, -0.7, 3.99, 1e300,
                           -1e300, INFINITY, -INFINITY, NAN};
  for (const double v : values) {
    RValue arg;
    RValue_FromReal(&arg, v);
    arg.flags = 0;
    Value r;
    Run("trunc", &r.v, {arg});
    EXPECT_EQ(RValue_AsReal(&r.v), static_cast<double>(Real_TruncInt32(v))) << v;
  }
  // An index made of 3.99 is element 3 (a negative or huge one is refused by
  // the array as it is by the handler).
  RValue arg;
  RValue_FromReal(&arg, 3.99);
  arg.flags = 0;
  Value r;
  Run("element", &r.v, {arg});
  EXPECT_EQ(RValue_AsReal(&r.v), 7.0);
}

// The dispatch loop runs common instructions inline when their operands are
// numbers, set locals and arguments; every other operand goes to the handler
// with the same result. Each case mixes the two.
TEST_F(VMTest, InlineFormsGiveWayToTheHandlersOnOtherOperands) {
  const ExprCase values[] = {
      // comparisons and their branches: texts, two NaNs, two infinities
      {"push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncmp.gt.v.v\nbf no\npushi 1\nconv.i.v\nret.v\nno:\npushi 0\nconv.i.v",
       "1"},
      {"push.d 0\nconv.d.v\npush.d 0\nconv.d.v\ndiv.v.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\ndiv.v.v\n"
       "cmp.ne.v.v\nconv.b.v",
       "1"},
      {"push.d 1\nconv.d.v\npush.d 0\nconv.d.v\ndiv.v.v\npush.d 1\nconv.d.v\npush.d 0\nconv.d.v\ndiv.v.v\n"
       "cmp.eq.v.v\nbt yes\npushi 0\nconv.i.v\nret.v\nyes:\npushi 1\nconv.i.v",
       "1"},
      // a number stored over a text in a local, and arithmetic on an int64
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npushi 2\nconv.i.v\npushi 3\nconv.i.v\nadd.v.v\npop.v.v local.a\n"
       "pushl a",
       "5"},
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npushl a\npush.s \"y\"\nconv.s.v\nadd.v.v\npop.v.v local.a\npushl a",
       "xy"},
      {"push.l 3\nconv.l.v\npush.d 0.5\nconv.d.v\nadd.v.v", "3.50"},
      {"push.s \"12\"\nconv.s.v\nconv.v.i\nconv.i.v", "12"},
      {"push.d -2.7\nconv.d.v\nconv.v.i\nconv.i.v", "-2"},
      // elements of a local array: a number, a text
      {"pushi 3\nconv.i.v\npushi 1\npop.v.v local.a[]\npushi 1\npush.v local.a[]", "3"},
      {"push.s \"s\"\nconv.s.v\npushi 0\npop.v.v local.a[]\npushi 0\npush.v local.a[]", "s"},
      // a local and a local or a constant with their operator in one: texts,
      // a NaN compared, a product stored over a text
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npushl a\npushl a\nadd.v.v", "xx"},
      {"push.s \"b\"\nconv.s.v\npop.v.v local.a\npush.s \"a\"\nconv.s.v\npop.v.v local.b\npushl a\npushl b\n"
       "cmp.gt.v.v\nbf no\npushi 1\nconv.i.v\nret.v\nno:\npushi 0\nconv.i.v",
       "1"},
      {"push.d 0\nconv.d.v\npush.d 0\nconv.d.v\ndiv.v.v\npop.v.v local.a\npushl a\npushi 1\nconv.i.v\ncmp.ne.v.v\n"
       "bt yes\npushi 0\nconv.i.v\nret.v\nyes:\npushi 1\nconv.i.v",
       "0"},  // a NaN against a number: every comparison false
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npushi 2\nconv.i.v\npop.v.v local.b\npushl b\npush.d 0.5\nconv.d.v\n"
       "mul.v.v\npop.v.v local.a\npushl a",
       "1"},
      // t = t + x * y in one form: over a text, and with a text as t
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npushi 2\nconv.i.v\npop.v.v local.b\npushl b\npushl b\npush.d 0.5\n"
       "conv.d.v\nmul.v.v\nadd.v.v\npop.v.v local.a\npushl a",
       "3"},
      {"push.s \"x\"\nconv.s.v\npop.v.v local.a\npush.s \"y\"\nconv.s.v\npop.v.v local.b\npushl a\npushl b\npushl b\n"
       "add.v.v\nadd.v.v\npop.v.v local.a\npushl a",
       "xyy"},
      // one push.s run three times: each push a string of its own text
      {"push.s \"\"\nconv.s.v\npop.v.v local.a\npushi 0\nconv.i.v\npop.v.v local.b\ntop:\npushl b\npushi 3\nconv.i.v\n"
       "cmp.lt.v.v\nbf done\npushl a\npush.s \"ab\"\nconv.s.v\nadd.v.v\npop.v.v local.a\npushl b\npushi 1\nconv.i.v\n"
       "add.v.v\npop.v.v local.b\nb top\ndone:\npushl a",
       "ababab"},
      // a[i] = v and t = t + a[i] with locals v, i, t: numbers, texts
      {"pushi 0\nconv.i.v\npop.v.v local.i\npushi 5\nconv.i.v\npop.v.v local.t\npushl t\npushl i\nconv.v.i\n"
       "pop.v.v local.a[]\npushl t\npushl i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.t\npushl t",
       "10"},
      {"pushi 0\nconv.i.v\npop.v.v local.i\npush.s \"s\"\nconv.s.v\npop.v.v local.t\npushl t\npushl i\nconv.v.i\n"
       "pop.v.v local.a[]\npushl t\npushl i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.t\npushl t",
       "ss"},
      // elements stored: appended, past the end, over a text; a local index
      {"pushi 1\nconv.i.v\npushi 0\npop.v.v local.a[]\npushi 2\nconv.i.v\npushi 1\npop.v.v local.a[]\npushi 4\n"
       "conv.i.v\npushi 3\npop.v.v local.a[]\npushi 1\npush.v local.a[]\npushi 3\npush.v local.a[]\nadd.v.v\n"
       "pushi 2\npush.v local.a[]\nadd.v.v",
       "6"},
      {"push.s \"s\"\nconv.s.v\npushi 0\npop.v.v local.a[]\npushi 3\nconv.i.v\npushi 0\npop.v.v local.a[]\n"
       "pushi 0\npush.v local.a[]",
       "3"},
      {"push.s \"1\"\nconv.s.v\npop.v.v local.b\npushi 7\nconv.i.v\npushl b\nconv.v.i\npop.v.v local.a[]\npushi 1\n"
       "conv.i.v\npop.v.v local.b\npushl b\nconv.v.i\npush.v local.a[]",
       "7"},
      // two arrays appended to in turn, through many growths of their blocks,
      // then summed: every element where it was stored
      {"pushi 0\nconv.i.v\npop.v.v local.i\nfill:\npushl i\npush.i 300\nconv.i.v\ncmp.lt.v.v\nbf filled\n"
       "pushl i\npushl i\nconv.v.i\npop.v.v local.a[]\npushl i\npushl i\nconv.v.i\npop.v.v local.b[]\n"
       "pushl i\npushi 1\nconv.i.v\nadd.v.v\npop.v.v local.i\nb fill\nfilled:\n"
       "pushi 0\nconv.i.v\npop.v.v local.t\npushi 0\nconv.i.v\npop.v.v local.i\nsum:\npushl i\npush.i 300\n"
       "conv.i.v\ncmp.lt.v.v\nbf summed\npushl t\npushl i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.t\n"
       "pushl t\npushl i\nconv.v.i\npush.v local.b[]\nadd.v.v\npop.v.v local.t\npushl i\npushi 1\nconv.i.v\n"
       "add.v.v\npop.v.v local.i\nb sum\nsummed:\npushl t",
       "89700"},
  };
  const ExprCase errors[] = {
      {"pushl a", "local variable a("},
      {"pushi 3\nconv.i.v\npushi 1\npop.v.v local.a[]\npushi 5\npush.v local.a[]",
       "Push :: Execution Error - Variable Index [5] out of range [2] - -7.a("},
      {"pushv unset\nconv.v.i\nconv.i.v", "DoConv :1: Could not find variable"},
      {"push.s \"a\"\nconv.s.v\npushi 1\nconv.i.v\nsub.v.v\npop.v.v local.a\npushl a",
       "unable to convert string \"a\" to float"},
      {"pushl b\npushi 1\nconv.i.v\nadd.v.v", "local variable b("},
      {"pushi 1\nconv.i.v\npop.v.v local.a\npushl a\npushl b\npushi 2\nconv.i.v\nmul.v.v\nadd.v.v\npop.v.v local.a\n"
       "pushl a",
       "local variable b("},
      {"pushi 1\nconv.i.v\npushi 0\npop.v.v local.a[]\npushi 5\nconv.i.v\npop.v.v local.b\npushl b\nconv.v.i\n"
       "push.v local.a[]",
       "Push :: Execution Error - Variable Index [5] out of range [1] - -7.a("},
      {"pushi 1\nconv.i.v\npushi 0\npop.v.v local.a[]\npushi -1\nconv.i.v\npop.v.v local.b\npushi 2\nconv.i.v\n"
       "pushl b\nconv.v.i\npop.v.v local.a[]\npushi 0\nconv.i.v",
       "Pop :: Execution Error - Variable Index [-1] out of range [1] - -7.a("},
  };
  std::string text;
  int i = 0;
  for (const ExprCase& c : values) text += ".code v" + std::to_string(i++) + " locals=2\n" + c.code + "\nret.v\n";
  i = 0;
  for (const ExprCase& c : errors) text += ".code e" + std::to_string(i++) + " locals=2\n" + c.code + "\nret.v\n";
  std::string why;
  ASSERT_TRUE(Load(text, &why)) << why;
  i = 0;
  for (const ExprCase& c : values) {
    Value r;
    Run("v" + std::to_string(i++), &r.v);
    char* t = RValue_ToNewText(&r.v);
    EXPECT_STREQ(t, c.expected) << c.code;
    ZRFreeBlock(t);
  }
  i = 0;
  for (const ExprCase& c : errors) {
    Value r;
    // The messages begin with the text (variable ids follow the names).
    const std::string message = RunError("e" + std::to_string(i++), &r.v);
    EXPECT_EQ(message.rfind(c.expected, 0), 0u) << c.code << ": " << message;
  }
}

// Each call has its own locals, also when the same code recurses: a local read
// after the inner call returning gives the caller's own value.
TEST_F(VMTest, RecursiveCallsKeepTheirOwnLocals) {
  ASSERT_TRUE(Load(R"(
.code sumdown args=1 locals=1
.script sumdown
  push.v argscope.#0
  pop.v.v local.a
  pushl a
  pushi 1
  conv.i.v
  cmp.lt.v.v
  bf more
  pushi 0
  conv.i.v
  ret.v
more:
  pushl a
  pushi 1
  conv.i.v
  sub.v.v
  call sumdown 1
  pushl a
  add.v.v
  pop.v.v local.a
  pushl a
  ret.v
.code run
  pushi 80
  conv.i.v
  call sumdown 1
  ret.v
)"));
  Value r;
  Run("run", &r.v);
  EXPECT_EQ(RValue_Kind(r.v), VALUE_REAL);
  EXPECT_EQ(r.v.val, 80.0 * 81.0 / 2.0);
}

TEST_F(VMTest, LocalsGlobalsSelfAndArgumentsAreReadAndWritten) {
  ASSERT_TRUE(Load(R"(
.code sum locals=2
  ; local.i = 0; local.t = 0; while (i < 10) { t += i; i += 1 }
  pushi 0
  conv.i.v
  pop.v.v local.i
  pushi 0
  conv.i.v
  pop.v.v local.t
loop:
  pushl i
  pushi 10
  conv.i.v
  cmp.lt.v.v
  bf done
  pushl t
  pushl i
  add.v.v
  pop.v.v local.t
  pushl i
  pushi 1
  conv.i.v
  add.v.v
  pop.v.v local.i
  b loop
done:
  ; global.g = t * 2; self.s = argument 0 + g
  pushl t
  pushi 2
  conv.i.v
  mul.v.v
  pop.v.v global.g
  push.v argscope.#0
  pushg g
  add.v.v
  pop.v.v self.s
  push.v self.s
  ret.v
.code unset
  pushl never
  ret.v
)"));
  ZRObjectBase* self = NewObject();
  Value r;
  Run("sum", &r.v, {Num(5)}, self);
  EXPECT_EQ(RValue_AsReal(&r.v), 95.0);  // 5 + 2 * 45
  Value unset;
  EXPECT_EQ(RunError("unset", &unset.v).rfind("local variable never(", 0), 0u);
}

TEST_F(VMTest, ArraysAreWrittenThroughIndicesAndNestedAccess) {
  ASSERT_TRUE(Load(R"(
.code fill locals=1
  ; local.a[3] = 7; local.a[1] = 2; return a[3] + a[1] + array_length-ish via read of a[0]
  pushi 7
  conv.i.v
  pushi 3
  pop.v.v local.a[]
  pushi 2
  conv.i.v
  pushi 1
  pop.v.v local.a[]
  pushi 3
  push.v local.a[]
  pushi 1
  push.v local.a[]
  add.v.v
  ret.v
.code nested locals=1
  ; a[2][1] = 9 through pushac/popaf, read back with pushaf
  pushi 0
  conv.i.v
  pushi 0
  pop.v.v local.a[]
  pushi 9
  conv.i.v
  pushl a
  pushi 2
  pushac
  pushi 1
  popaf
  pushl a
  pushi 2
  pushaf
  pushi 1
  pushaf
  ret.v
.code make locals=1
  pushi 1
  conv.i.v
  pushi 0
  pop.v.v local.a[]
  pushl a
  ret.v
.code write args=1 locals=1
  ; b = the argument; b[0] = 9; b[1] = 2
  push.v argscope.#0
  pop.v.v local.b
  pushi 9
  conv.i.v
  pushi 0
  pop.v.v local.b[]
  pushi 2
  conv.i.v
  pushi 1
  pop.v.v local.b[]
  pushl b
  ret.v
)"));
  Value r;
  Run("fill", &r.v);
  EXPECT_EQ(RValue_AsReal(&r.v), 9.0);
  Value n;
  Run("nested", &n.v);
  EXPECT_EQ(RValue_AsReal(&n.v), 9.0);
  // An array made by one instance and written by code of another is copied
  // first: the maker's array keeps its one element.
  Value made;
  Run("make", &made.v);
  RValue arg;
  RValue_Copy(&arg, &made.v);
  Value written;
  Run("write", &written.v, {arg}, NewObject());
  ASSERT_EQ(RValue_Kind(written.v), VALUE_ARRAY);
  ASSERT_EQ(written.v.pRefArray->length, 2);
  EXPECT_EQ(RValue_AsReal(&written.v.pRefArray->items[0]), 9.0);
  EXPECT_EQ(RValue_AsReal(&written.v.pRefArray->items[1]), 2.0);
  ASSERT_EQ(made.v.pRefArray->length, 1);
  EXPECT_EQ(RValue_AsReal(&made.v.pRefArray->items[0]), 1.0);
}

TEST_F(VMTest, ScriptsCallEachOtherAndBuiltins) {
  ASSERT_TRUE(Load(R"(
.code fib args=1
.script fib
  push.v argscope.#0
  pushi 2
  conv.i.v
  cmp.lt.v.v
  bf recurse
  push.v argscope.#0
  ret.v
recurse:
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call fib 1
  push.v argscope.#0
  pushi 2
  conv.i.v
  sub.v.v
  call fib 1
  add.v.v
  ret.v
.code main
  pushi 20
  conv.i.v
  call fib 1
  dup.v 0
  call test_record 1
  popz.v
  ret.v
.code noret args=1
.script noret
  pushi 5
  popz.i
.code callnoret
  call noret 0
  ret.v
.code byvalue
  ; a script id as a value: callv of 100000 + index
  pushi 3
  conv.i.v
  call @@This@@ 0
  push.i 100000
  conv.i.v
  callv 1
  ret.v
)"));
  Value r;
  Run("main", &r.v);
  EXPECT_EQ(RValue_AsReal(&r.v), 6765.0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0], "6765");
  Value z;
  Run("callnoret", &z.v);
  EXPECT_EQ(RValue_Kind(z.v), VALUE_REAL);  // code that runs off its end returns 0
  EXPECT_EQ(z.v.val, 0.0);
  Value v;
  Run("byvalue", &v.v);
  EXPECT_EQ(RValue_AsReal(&v.v), 2.0);  // fib(3)
}

TEST_F(VMTest, WithBlocksVisitAStructAndRestoreSelf) {
  ASSERT_TRUE(Load(R"(
.code with args=1
  push.v argscope.#0
  pushenv.struct after
body:
  pushi 42
  conv.i.v
  pop.v.v self.inside
  popenv body
after:
  pushi 1
  conv.i.v
  pop.v.v self.outside
  pushi 0
  conv.i.v
  ret.v
.code early args=1
  push.v argscope.#0
  pushenv.struct after2
body2:
  popenv.exit
  b after2
  popenv body2
after2:
  pushi 5
  conv.i.v
  pop.v.v self.outside
  pushi 0
  conv.i.v
  ret.v
)"));
  ZRObjectBase* self = NewObject();
  ZRObjectBase* target = NewObject();
  Value r;
  Run("with", &r.v, {Obj(target)}, self);
  RValue* inside = target->FindMemberByName("inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(RValue_AsReal(inside), 42.0);
  EXPECT_EQ(self->FindMemberByName("inside"), nullptr);
  ASSERT_NE(self->FindMemberByName("outside"), nullptr);
  Value e;
  Run("early", &e.v, {Obj(target)}, self);
  EXPECT_EQ(RValue_AsReal(self->FindMemberByName("outside")), 5.0);
  EXPECT_EQ(target->FindMemberByName("outside"), nullptr);
}

TEST_F(VMTest, TryBlocksCatchThrownValuesAndScriptErrors) {
  ASSERT_TRUE(Load(R"(
.code thrown
  push.i -1
  conv.i.v
  push.i @catch
  conv.i.v
  call @@try_hook@@ 2
  popz.v
  push.s "boom"
  conv.s.v
  call @@throw@@ 1
  popz.v
  call @@try_unhook@@ 0
  popz.v
  pushi 1
  conv.i.v
  ret.v
catch:
  call @@try_unhook@@ 0
  popz.v
  ret.v
.code inner
.script inner
  push.s "deep trouble"
  conv.s.v
  call test_fail 1
  ret.v
.code caught
  push.i -1
  conv.i.v
  push.i @handler
  conv.i.v
  call @@try_hook@@ 2
  popz.v
  call inner 0
  popz.v
  pushi 0
  conv.i.v
  ret.v
handler:
  call @@try_unhook@@ 0
  popz.v
  ret.v
.code uncaught
.script uncaught
  call inner 0
  ret.v
)"));
  Value r;
  Run("thrown", &r.v);
  EXPECT_EQ(Text(r.v), "boom");
  Value c;
  Run("caught", &c.v);
  ASSERT_EQ(RValue_Kind(c.v), VALUE_OBJECT);  // the exception struct
  RValue* message = c.v.pObj->FindMemberByName("message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(Text(*message), "deep trouble");

  // An error nobody catches leaves the run with the stack of the scripts it passed.
  const std::vector<std::string> stack = TraceOf("uncaught");
  ASSERT_GE(stack.size(), 3u);
  EXPECT_EQ(stack[0], "test_fail");
  EXPECT_EQ(stack[1], "inner");
  EXPECT_EQ(stack[2], "uncaught");
  EXPECT_EQ(g_StackTraceHead, nullptr);
  EXPECT_EQ(g_VMCurrentContext, nullptr);
}

TEST_F(VMTest, CallStackBuiltinListsTheRunningScripts) {
  ASSERT_TRUE(Load(R"(
.code leaf
.script leaf
  call debug_get_callstack 0
  ret.v
.code top
  call leaf 0
  ret.v
)"));
  Value r;
  Run("top", &r.v);
  ASSERT_EQ(RValue_Kind(r.v), VALUE_ARRAY);
  RefCountedArray* a = r.v.pRefArray;
  ASSERT_EQ(a->length, 4);
  EXPECT_EQ(Text(a->items[0]), "debug_get_callstack");
  EXPECT_EQ(Text(a->items[1]), "leaf");
  EXPECT_EQ(Text(a->items[2]), "top");
  EXPECT_EQ(RValue_Kind(a->items[3]), VALUE_REAL);
}

// The second run of each program calls through the callees its first run
// found: the stack traces must still name the scripts running at each depth,
// also where a call at one depth returned and another script was called at
// the same depth right after it.
TEST_F(VMTest, RepeatedCallsNameTheScriptsRunningAtEachDepth) {
  ASSERT_TRUE(Load(R"(
.code leafb
.script leafb
  push.s "b"
  conv.s.v
  ret.v
.code leafc args=1
.script leafc
  call debug_get_callstack 0
  ret.v
.code failc args=1
.script failc
  push.s "late trouble"
  conv.s.v
  call test_fail 1
  ret.v
.code mid args=1
.script mid
  push.v argscope.#0
  pushi 0
  conv.i.v
  cmp.eq.v.v
  bf fail
  call leafb 0
  call leafc 1
  ret.v
fail:
  call leafb 0
  call failc 1
  ret.v
.code stack
  pushi 0
  conv.i.v
  call mid 1
  ret.v
.code failing
  pushi 1
  conv.i.v
  call mid 1
  ret.v
.code zero
.script zero
  push.l 4294967301
  conv.l.v
  ret.v
.code keeps locals=1
  pushi 2
  conv.i.v
  pop.v.v local.x
  call zero 0
  pushl x
  add.v.v
  ret.v
)"));
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // A result returned without arguments takes a place in the callee's frame
    // (the caller's locals must not be looked for where its bits point).
    Value k;
    Run("keeps", &k.v);
    EXPECT_EQ(RValue_AsReal(&k.v), 4294967303.0);

    Value r;
    Run("stack", &r.v);
    ASSERT_EQ(RValue_Kind(r.v), VALUE_ARRAY);
    const RefCountedArray* a = r.v.pRefArray;
    ASSERT_EQ(a->length, 5);
    EXPECT_EQ(Text(a->items[0]), "debug_get_callstack");
    EXPECT_EQ(Text(a->items[1]), "leafc");
    EXPECT_EQ(Text(a->items[2]), "mid");
    EXPECT_EQ(Text(a->items[3]), "stack");

    const std::vector<std::string> trace = TraceOf("failing");
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "test_fail");
    EXPECT_EQ(trace[1], "failc");
    EXPECT_EQ(trace[2], "mid");
    EXPECT_EQ(trace[3], "failing");
    EXPECT_EQ(g_StackTraceHead, nullptr);
    EXPECT_EQ(g_VMCurrentContext, nullptr);
  }
}

// A script calling itself without locals leaves its state as it is: the loop
// writes the caller's state into the frame only when something else runs. A
// return from inside a with-block must still give the caller its own self, a
// thrown error must unwind to the try block below the calls, and the stack
// trace must list every depth.
TEST_F(VMTest, SelfCallsWithoutLocalsRestoreSelfUnwindAndTrace) {
  ASSERT_TRUE(Load(R"(
.code walk args=2
.script walk
  push.v argscope.#0
  pushi 0
  conv.i.v
  cmp.eq.v.v
  bf more
  push.v argscope.#1
  pushenv.struct after
body:
  pushi 1
  conv.i.v
  pop.v.v self.deep
  pushi 7
  conv.i.v
  ret.v
  popenv body
after:
  pushi 0
  conv.i.v
  ret.v
more:
  push.v argscope.#1
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call walk 2
  pop.v.v self.back
  push.v argscope.#0
  ret.v
.code start args=1
  push.v argscope.#0
  pushi 3
  conv.i.v
  call walk 2
  ret.v
.code rec args=1
.script rec
  push.v argscope.#0
  pushi 0
  conv.i.v
  cmp.eq.v.v
  bf more
  push.s "bottom"
  conv.s.v
  call test_fail 1
  ret.v
more:
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call rec 1
  ret.v
.code guarded
  push.i -1
  conv.i.v
  push.i @handler
  conv.i.v
  call @@try_hook@@ 2
  popz.v
  pushi 3
  conv.i.v
  call rec 1
  popz.v
  pushi 0
  conv.i.v
  ret.v
handler:
  call @@try_unhook@@ 0
  popz.v
  ret.v
.code unguarded
  pushi 3
  conv.i.v
  call rec 1
  ret.v
)"));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ZRObjectBase* self = NewObject();
    ZRObjectBase* target = NewObject();
    Value r;
    Run("start", &r.v, {Obj(target)}, self);
    EXPECT_EQ(RValue_AsReal(&r.v), 3.0);
    ASSERT_NE(target->FindMemberByName("deep"), nullptr);
    EXPECT_EQ(target->FindMemberByName("back"), nullptr);
    ASSERT_NE(self->FindMemberByName("back"), nullptr);
    EXPECT_EQ(RValue_AsReal(self->FindMemberByName("back")), 2.0);

    Value c;
    Run("guarded", &c.v);
    ASSERT_EQ(RValue_Kind(c.v), VALUE_OBJECT);  // the exception struct
    RValue* message = c.v.pObj->FindMemberByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Text(*message), "bottom");

    const std::vector<std::string> trace = TraceOf("unguarded");
    const std::vector<std::string> expected = {"test_fail", "rec", "rec", "rec", "rec", "unguarded"};
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(g_StackTraceHead, nullptr);
  }
}

TEST_F(VMTest, DeepRecursionGrowsTheStackAndRunawayRecursionStops) {
  ASSERT_TRUE(Load(R"(
.code down args=1
.script down
  push.v argscope.#0
  pushi 0
  conv.i.v
  cmp.le.v.v
  bf more
  pushi 0
  conv.i.v
  ret.v
more:
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call down 1
  pushi 1
  conv.i.v
  add.v.v
  ret.v
.code forever
.script forever
  call forever 0
  ret.v
)"));
  Value r;
  Run("down", &r.v, {Num(2000)});
  EXPECT_EQ(RValue_AsReal(&r.v), 2000.0);
  Value f;
  EXPECT_EQ(RunError("forever", &f.v).rfind("Stack overflow detected - forever", 0), 0u);
}

// Runs that nest through a built-in (test_nest runs code "nest" again) until
// the native stack would give out: the line on the error stream, then the box
// with the code's name and the end of the program with code 1, or in headless
// mode the script error.
CCode* g_NestCode = nullptr;
void F_TestNest(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
  VM_ExecCode(g_NestCode, self, other, &result, nullptr, 0, nullptr);
}

TEST_F(VMTest, RunsNestedTooDeepForTheNativeStackEndTheProgramAfterTheBox) {
  Function_Add("test_nest", F_TestNest, 0, false);
  ASSERT_TRUE(Load(R"(
.code nest
  call test_nest 0
  ret.v
)"));
  CCode code(static_cast<uint32_t>(IndexOf("nest")), 0);
  g_NestCode = &code;
  static std::vector<std::string> boxes;
  static std::vector<int32_t> exits;
  boxes.clear();
  exits.clear();
  auto* const savedBox = g_pVMStackOverflowBox;
  auto* const savedExit = g_pProcessExit;
  const bool savedHeadless = g_CommandLine.headless;
  g_pVMStackOverflowBox = [](const char* name) { boxes.push_back(name); };
  g_pProcessExit = [](int32_t exitCode) { exits.push_back(exitCode); };  // returns, so the runs unwind

  for (bool headless : {false, true}) {
    g_CommandLine.headless = headless;
    boxes.clear();
    exits.clear();
    testing::internal::CaptureStderr();
    Value r;
    const std::string error = ErrorOf([&] {
      VM_ExecCode(&code, reinterpret_cast<CInstance*>(g_GlobalStruct), reinterpret_cast<CInstance*>(g_GlobalStruct),
                  &r.v, nullptr, 0, nullptr);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Stack Overflow detected!!! exiting...\n"), std::string::npos) << headless;
    if (headless) {
      EXPECT_EQ(error, "Stack overflow detected - nest");
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(exits.empty());
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(boxes, std::vector<std::string>{"nest"});
      EXPECT_EQ(exits, std::vector<int32_t>{1});
    }
    EXPECT_EQ(g_VMRunDepth, 0);
    EXPECT_EQ(g_VMCurrentContext, nullptr);
  }
  g_CommandLine.headless = savedHeadless;
  g_pVMStackOverflowBox = savedBox;
  g_pProcessExit = savedExit;
  g_NestCode = nullptr;
}

TEST_F(VMTest, DataBelowVersion15IsRewrittenToTheCurrentOpcodesAndRuns) {
  ASSERT_TRUE(Load(R"(
.code twice args=1
.script twice
  push.v argscope.#0
  push.d 2
  conv.d.v
  mul.v.v
  ret.v
.code main
  push.i 20
  conv.i.v
  call twice 1
  pop.v.v global.g
  push.v global.g
  push.d 40
  conv.d.v
  cmp.eq.v.v
  bf wrong
  push.v global.g
  ret.v
wrong:
  push.i 0
  conv.i.v
  ret.v
)", nullptr, 14));
  Value r;
  Run("main", &r.v);
  EXPECT_EQ(RValue_AsReal(&r.v), 40.0);
}

// The string that test_hold() hands out (one reference more per call).
RValue g_Held;
void F_TestHold(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_Copy(&result, &g_Held); }

// Values and strings that an error leaves on the operand stack are released:
// an error leaving the run, one leaving a called script, one caught by a try
// block above them, and runs that go on while errors are suppressed and return
// with entries below their result.
TEST_F(VMTest, EntriesLeftOnTheOperandStackByAnErrorAreReleased) {
  Function_Add("test_hold", F_TestHold, 0, false);
  g_Held.flags = 0;
  RValue_SetNewString(&g_Held, "held text");
  ASSERT_TRUE(Load(R"(
.code flat
.script flat
  call test_hold 0
  push.s "text"
  call test_hold 0
  push.s "fails"
  conv.s.v
  call test_fail 1
  ret.v
.code inner
.script inner
  call test_hold 0
  call test_hold 0
  push.s "deep"
  conv.s.v
  call test_fail 1
  ret.v
.code nested
.script nested
  call test_hold 0
  push.s "below the call"
  call inner 0
  popz.v
  popz.s
  pushi 0
  conv.i.v
  ret.v
.code caught
  call test_hold 0
  push.i -1
  conv.i.v
  push.i @handler
  conv.i.v
  call @@try_hook@@ 2
  popz.v
  call test_hold 0
  call inner 0
  popz.v
  popz.v
  pushi 0
  conv.i.v
  ret.v
handler:
  call @@try_unhook@@ 0
  popz.v
  ret.v
.code runs_off
.script runs_off
  call test_hold 0
  push.s "left"
  call test_hold 0
.code calls_one_that_runs_off
  call test_hold 0
  call runs_off 0
  call test_hold 0
)"));
  RefCountedString* held = g_Held.pRefString;
  // Code that runs off its end leaves its entries too.
  for (const char* name : {"runs_off", "calls_one_that_runs_off"}) {
    Value r;
    Run(name, &r.v);
    EXPECT_EQ(held->refCount, 1) << name;
  }
  for (const char* name : {"flat", "nested"}) {
    Value r;
    EXPECT_FALSE(RunError(name, &r.v).empty()) << name;
    EXPECT_EQ(held->refCount, 1) << name;
  }
  // The catch keeps the entry pushed before the try block (released once, when
  // the handler's return ends the run).
  Value c;
  Run("caught", &c.v);
  EXPECT_EQ(RValue_Kind(c.v), VALUE_OBJECT);
  EXPECT_EQ(held->refCount, 1);
  g_ErrorsSuppressed = true;
  for (const char* name : {"flat", "nested"}) {
    Value r;
    RunRaw(name, &r.v);
    EXPECT_EQ(held->refCount, 1) << name;
  }
  g_ErrorsSuppressed = false;
  RValue_Free(&g_Held);
}

// Values an instruction has taken off the operand stack (a target, a key, a
// value to store) are released when a script error leaves it through a throw.
TEST_F(VMTest, ValuesTakenByAFailingInstructionAreReleased) {
  Function_Add("test_hold", F_TestHold, 0, false);
  g_Held.flags = 0;
  RValue_SetNewString(&g_Held, "held text");
  ASSERT_TRUE(Load(R"(
.code key_of_a_number
  call test_hold 0
  pushi 5
  conv.i.v
  push.v valuekey.x
  ret.v
.code text_target
  call test_hold 0
  push.v value.x
  ret.v
.code value_to_a_stack_target
  pushi -9
  call test_hold 0
  pop.i.v stack.x
  pushi 0
  conv.i.v
  ret.v
.code declared_argument args=2
  call test_hold 0
  pop.v.v argscope.#1
  pushi 0
  conv.i.v
  ret.v
)"));
  RefCountedString* held = g_Held.pRefString;
  for (const char* name : {"key_of_a_number", "text_target", "value_to_a_stack_target"}) {
    Value r;
    EXPECT_FALSE(RunError(name, &r.v).empty()) << name;
    EXPECT_EQ(held->refCount, 1) << name;
  }
  // A declared argument the caller did not give belongs to the run.
  Value r;
  Run("declared_argument", &r.v);
  EXPECT_EQ(held->refCount, 1);
  RValue_Free(&g_Held);
}

}  // namespace
}  // namespace vmtest
