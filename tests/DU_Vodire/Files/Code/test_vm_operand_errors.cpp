// The interpreter's messages for operands an operator cannot take: which
// operand they name, and the forms of the multiplication and the shift left.
#include "tests/DU_Vodire/Files/Code/vm_test_util.h"

namespace vmtest {
namespace {

using structtest::ArrayOf;

// Each operator applied to its two arguments: argument 0 the right operand
// (the top entry), argument 1 the left one.
constexpr const char* kOperators = R"(
.code mul args=2
  push.v argscope.#1
  push.v argscope.#0
  mul.v.v
  ret.v
.code shl args=2
  push.v argscope.#1
  push.v argscope.#0
  shl.v.v
  ret.v
.code add args=2
  push.v argscope.#1
  push.v argscope.#0
  add.v.v
  ret.v
)";

TEST_F(VMTest, OperandErrorsNameTheOperandInTheOperatorsOwnForm) {
  ASSERT_TRUE(Load(kOperators));
  enum Operand { kArray, kUndefined, kNumber };
  auto make = [](Operand o) {
    switch (o) {
      case kArray: return ArrayOf({});
      case kUndefined: {
        RValue v;
        RValue_SetUndefined(&v);
        return v;
      }
      default: return Num(2);
    }
  };
  const struct {
    const char* op;
    Operand right, left;
    const char* error;
  } cases[] = {
      {"mul", kArray, kNumber, "illegal array use"},
      {"mul", kNumber, kArray, "Variable is malformed"},
      {"mul", kNumber, kUndefined, "undefined value"},
      {"shl", kUndefined, kNumber, "DoShl :: undefined value"},
      {"shl", kNumber, kArray, "DoShl :2: illegal array use"},
      {"add", kArray, kNumber, "DoAdd :1: illegal array use"},
      {"add", kNumber, kUndefined, "DoAdd :2: undefined value"},
  };
  for (const auto& c : cases) {
    Value r;
    Value right, left;
    right.v = make(c.right);
    left.v = make(c.left);
    // Every case throws, so the run's caller keeps its arguments.
    EXPECT_EQ(ErrorOf([&] { RunRaw(c.op, &r.v, {right.v, left.v}); }), c.error) << c.op;
  }
}

}  // namespace
}  // namespace vmtest
