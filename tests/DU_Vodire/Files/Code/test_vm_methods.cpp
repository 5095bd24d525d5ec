// The interpreter's calls of method values (bound self and bound arguments, for
// bytecode and native functions alike) and its value-and-key member writes on
// structs (new and existing members, getter and setter pairs).
#include "tests/DU_Vodire/Files/Code/vm_test_util.h"

#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/common/test_values.h"

namespace vmtest {
namespace {

// A method value around a function, bound to `self`, with bound arguments:
// "[[BoundArgs]]" holds a struct whose member 1 holds the argument list.
ZRObjectBase* BoundMethod(CScriptRef* fn, std::initializer_list<RValue> bound) {
  ZRObjectBase* list = ZRObjectBase::AllocPooled(static_cast<int32_t>(bound.size()), VALUE_UNSET, OBJECT_KIND_STRUCT);
  int32_t i = 0;
  for (const RValue& v : bound) {
    RValue* cell = list->GetOrAddSlot(i++);
    RValue_Copy(cell, &v);
  }
  ZRObjectBase* holder = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue listValue = Obj(list);
  RValue_Copy(holder->GetOrAddSlot(1), &listValue);
  RValue holderValue = Obj(holder);
  ZRObjectBase::AddValue(fn, "[[BoundArgs]]", &holderValue, 0);
  return fn;
}

RValue Str(const char* text) {
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, text);
  return v;
}

// The callee records its arguments and then self's tag; the caller calls the
// method it is given with one argument.
constexpr const char* kMethodProgram = R"(
.code three args=3
.script three
  push.v self.tag
  push.v argscope.#2
  push.v argscope.#1
  push.v argscope.#0
  call test_record 4
  ret.v
.code callit args=1
  push.s "c"
  conv.s.v
  call @@This@@ 0
  push.v argscope.#0
  callv 1
  ret.v
)";

TEST_F(VMTest, MethodValuesPutTheirBoundArgumentsInFrontOfTheGivenOnes) {
  ASSERT_TRUE(Load(kMethodProgram));
  ZRObjectBase* caller = NewObject();
  ZRObjectBase* bound = NewObject();
  SetString(caller, "tag", "caller");
  SetString(bound, "tag", "bound");
  RValue a = Str("a"), b = Str("b");

  // A bytecode function: self is the bound struct, the arguments a, b, c.
  CScriptRef* script = Method_New(nullptr, nullptr, bound);
  script->m_script = Script_Get(Script_IndexByName("three"));
  ASSERT_NE(script->m_script, nullptr);
  BoundMethod(script, {a, b});
  Value r;
  Run("callit", &r.v, {Obj(script)}, caller);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"a", "b", "c", "bound"}));

  // A native function takes them the same way.
  Recorded().clear();
  CScriptRef* native = Method_New(F_TestRecord, nullptr, bound);
  BoundMethod(native, {a, b});
  Value n;
  Run("callit", &n.v, {Obj(native)}, caller);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(RValue_AsReal(&n.v), 3.0);

  // The compiled scripts' call of a method value is the same routine.
  Recorded().clear();
  RValue given = Str("z");
  RValue method = Obj(native);
  Value m;
  EXPECT_EQ(Method_CallValue(reinterpret_cast<CInstance*>(caller), nullptr, &m.v, &method, 1, &given), 0);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"a", "b", "z"}));

  // Without bound arguments only the given ones arrive; the bound struct
  // still wins over the caller's self.
  Recorded().clear();
  CScriptRef* plain = Method_New(nullptr, nullptr, bound);
  plain->m_script = script->m_script;
  Value p;
  Run("callit", &p.v, {Obj(plain)}, caller);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"c", "undefined", "undefined", "bound"}));

  // The calls took no reference they did not give back: ours and one for
  // each of the two lists.
  EXPECT_EQ(a.pRefString->refCount, 3);
  EXPECT_EQ(given.pRefString->refCount, 1);
  RValue_Free(&a);
  RValue_Free(&b);
  RValue_Free(&given);
}

// Writes by value and key: `target[$ key] = value`, then the read back.
constexpr const char* kKeyedProgram = R"(
.code put args=3
  push.v argscope.#2
  push.v argscope.#1
  push.v argscope.#0
  pop.v.v valuekey.k
  push.v argscope.#1
  push.v argscope.#0
  push.v valuekey.k
  ret.v
.code put_plain args=2
  push.v argscope.#1
  push.v argscope.#0
  pop.v.v value.known
  pushi 0
  conv.i.v
  ret.v
)";

TEST_F(VMTest, KeyedWritesMakeAndOverwriteMembersThatLaterWritesAndReadsSee) {
  ASSERT_TRUE(Load(kKeyedProgram));
  ZRObjectBase* s = NewObject();
  struct Case {
    const char* key;
    double value;
  } cases[] = {{"fresh", 5}, {"fresh", 7}, {"known", 9}};
  // "known" is first made by a plain member write, as self.known = ... would.
  Value plain;
  Run("put_plain", &plain.v, {Obj(s), Num(1)});
  ASSERT_NE(s->FindMemberByName("known"), nullptr);
  for (const Case& c : cases) {
    Value r;
    Run("put", &r.v, {Obj(s), Str(c.key), Num(c.value)});
    EXPECT_EQ(RValue_AsReal(&r.v), c.value) << c.key;
    const RValue* cell = s->FindMemberByName(c.key);
    ASSERT_NE(cell, nullptr) << c.key;
    EXPECT_EQ(RValue_AsReal(cell), c.value) << c.key;
  }
  // A struct member holding a string keeps one reference.
  RValue text = Str("held");
  Value r;
  Run("put", &r.v, {Obj(s), Str("words"), text});
  EXPECT_EQ(Text(r.v), "held");
  RValue_Free(&r.v);
  RValue_SetUndefined(&r.v);
  EXPECT_EQ(s->FindMemberByName("words")->pRefString->refCount, 1);
}

// The getter and setter of the pair in member "prop".
void PropGetter(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 99); }
void PropSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc >= 1) ZRObjectBase::AddValue(reinterpret_cast<ZRObjectBase*>(self), "backing", &args[0], 7);
}

TEST_F(VMTest, KeyedWritesAndReadsGoThroughAGetterAndSetterPair) {
  ASSERT_TRUE(Load(kKeyedProgram));
  ZRObjectBase* s = NewObject();
  RValue setter = Obj(JS_CreateNativeFunction(PropSetter, 1, false));
  RValue getter = Obj(JS_CreateNativeFunction(PropGetter, 0, false));
  RValue parts[2] = {setter, getter};
  Value pair;
  F_NewProperty(pair.v, nullptr, nullptr, 2, parts);
  ASSERT_TRUE(JS_IsAccessorPair(&pair.v));
  Set(s, "prop", pair.v);
  // On the struct itself, and on its prototype.
  ZRObjectBase* child = NewObject();
  child->SetPrototype(s);
  for (ZRObjectBase* target : {s, child}) {
    Value r;
    Run("put", &r.v, {Obj(target), Str("prop"), Num(5)});
    EXPECT_EQ(RValue_AsReal(&r.v), 99.0);  // read back through the getter
    const RValue* backing = target->FindMemberByName("backing");
    ASSERT_NE(backing, nullptr);
    EXPECT_EQ(RValue_AsReal(backing), 5.0);
    EXPECT_TRUE(JS_IsAccessorPair(s->FindMemberByName("prop")));  // the pair stays
    const RValue* own = child->FindMemberByName("prop");
    EXPECT_TRUE(own == nullptr || RValue_Kind(*own) == VALUE_UNSET);
  }
}

// A bytecode method called with fewer arguments than its function object's
// "length" sees undefined up to that length; its locals reach the arguments of
// the scope the function captured.
constexpr const char* kScopeProgram = R"(
.code fills locals=1
.script fills
  push.v argscope.#2
  call test_record 1
  popz.v
  push.s "late"
  conv.s.v
  pop.v.v argscope.#2
  push.v argscope.#2
  ret.v
.code outer_arg locals=1
.script outer_arg
  push.v argscope.#258
  call test_record 1
  popz.v
  push.v argscope.#0
  pop.v.v argscope.#258
  pushi 0
  conv.i.v
  ret.v
.code outofrange locals=1
  pushi 1
  conv.i.v
  pushi 0
  pop.v.v local.a[]
  pushi 5
  push.v local.a[]
  ret.v
.code callit args=1
  push.s "given"
  conv.s.v
  call @@This@@ 0
  push.v argscope.#0
  callv 1
  ret.v
)";

TEST_F(VMTest, MethodCallsFillArgumentsUpToTheFunctionsLength) {
  ASSERT_TRUE(Load(kScopeProgram));
  CScriptRef* fn = Method_New(nullptr, nullptr, nullptr);
  fn->m_script = Script_Get(Script_IndexByName("fills"));
  ASSERT_NE(fn->m_script, nullptr);
  // Without a length only the given argument exists: the write is refused.
  {
    Value r;
    EXPECT_EQ(ErrorOf([&] { RunRaw("callit", &r.v, {Obj(fn)}); }).rfind("Unable to find any instance for argument scope", 0), 0u);
  }
  Recorded().clear();
  for (double length : {3.0, 5.0}) {
    ZRObjectBase::AddReal(fn, "length", length, 0);
    Value r;
    Run("callit", &r.v, {Obj(fn)});
    EXPECT_EQ(Text(r.v), "late") << length;
  }
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"undefined", "undefined"}));
  // A length that is not a number, or not above the count given, pads nothing.
  Value nine;
  nine.v = Str("9");
  for (const RValue& length : {nine.v, Num(1)}) {
    ZRObjectBase::AddValue(fn, "length", &length, 0);
    Value r;
    EXPECT_NE(ErrorOf([&] { RunRaw("callit", &r.v, {Obj(fn)}); }), "");
  }
}

TEST_F(VMTest, MethodLocalsReachTheArgumentsOfTheCapturedScope) {
  ASSERT_TRUE(Load(kScopeProgram));
  // The captured scope: its member 0 holds an object whose member 1 holds the
  // arguments, by slot.
  ZRObjectBase* scope = NewObject();
  ZRObjectBase* frame = NewObject();
  ZRObjectBase* arguments = NewObject();
  const RValue frameValue = Obj(frame), argumentsValue = Obj(arguments);
  RValue_Copy(scope->GetOrAddSlot(0), &frameValue);
  RValue_Copy(frame->GetOrAddSlot(1), &argumentsValue);
  RValue old = Str("outer");
  RValue_Copy(arguments->GetOrAddSlot(2), &old);
  CScriptRef* fn = Method_New(nullptr, nullptr, nullptr);
  fn->m_script = Script_Get(Script_IndexByName("outer_arg"));
  ASSERT_NE(fn->m_script, nullptr);

  // Without a captured scope there is nothing to read, and the error says so
  // even after an element read out of range failed in an earlier run.
  Value outOfRange;
  EXPECT_EQ(RunError("outofrange", &outOfRange.v).rfind("Push :: Execution Error - Variable Index [5] out of range [1]", 0), 0u);
  Value none;
  EXPECT_EQ(ErrorOf([&] { RunRaw("callit", &none.v, {Obj(fn)}); }).rfind("Push :: Execution Error - Variable Get -13", 0),
            0u);

  RValue_FromObject(&fn->m_capturedScope, scope);
  Recorded().clear();
  Value r;
  Run("callit", &r.v, {Obj(fn)});
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"outer"}));
  // The write went to the same cell, and the old text lost its reference.
  EXPECT_EQ(Text(*arguments->FindMemberInMap(2)), "given");
  EXPECT_EQ(old.pRefString->refCount, 1);
  RValue_Free(&old);
  RValue_SetUndefined(&fn->m_capturedScope);
}

// Deletes and reads by value and key: `delete target[$ key]`, `target[$ key]`.
constexpr const char* kKeyedDeleteProgram = R"(
.code remove args=2
  push.v argscope.#1
  push.v argscope.#0
  pop.v.del valuekey.k
  ret.v
.code get args=2
  push.v argscope.#1
  push.v argscope.#0
  push.v valuekey.k
  ret.v
.code put_plain args=2
  push.v argscope.#1
  push.v argscope.#0
  pop.v.v value.written
  pushi 0
  conv.i.v
  ret.v
.code delete_locals locals=2
  pushi 1
  conv.i.v
  pop.v.v local.set
  pop.v.u local.cleared
  pop.v.del local.set
  call test_record 1
  popz.v
  pop.v.del local.cleared
  call test_record 1
  popz.v
  pop.v.del local.never
  call test_record 1
  ret.v
.code delete_without_locals
  pop.v.del local.never
  ret.v
)";

bool HasOwn(ZRObjectBase* o, const char* name) {
  const RValue* cell = o->FindMemberByName(name);
  return cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET;
}

TEST_F(VMTest, KeyedDeletesRemoveWhatScriptsWroteAndKeepWhatIsNotConfigurable) {
  ASSERT_TRUE(Load(kKeyedDeleteProgram));
  ZRObjectBase* proto = NewObject();
  Set(proto, "inherited", Num(1));
  ZRObjectBase* s = NewObject();
  s->SetPrototype(proto);
  // A member as a script's write leaves it (no attributes).
  Value w;
  Run("put_plain", &w.v, {Obj(s), Num(4)});
  ASSERT_TRUE(HasOwn(s, "written"));
  Value text;
  text.v = Str("text");
  Set(s, "configurable", text.v, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
  Set(s, "firm", Num(2), MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  RValue getter = Obj(JS_CreateNativeFunction(PropGetter, 0, false));
  RValue parts[2] = {getter, getter};
  Value pair;
  F_NewProperty(pair.v, nullptr, nullptr, 2, parts);
  Set(s, "pair", pair.v, 0);
  struct Case {
    const char* key;
    bool result;
    bool stays;
  } cases[] = {
      {"written", true, false}, {"configurable", true, false}, {"firm", false, true},
      {"pair", false, true},    {"never_named", true, false},  {"inherited", true, false},
  };
  for (const Case& c : cases) {
    Value r;
    Run("remove", &r.v, {Obj(s), Str(c.key)});
    EXPECT_EQ(RValue_Kind(r.v), VALUE_BOOL) << c.key;
    EXPECT_EQ(r.v.val != 0.0, c.result) << c.key;
    EXPECT_EQ(HasOwn(s, c.key), c.stays) << c.key;
    // Deleted members read as absent.
    if (!c.stays && std::strcmp(c.key, "inherited") != 0) {
      Value g;
      Run("get", &g.v, {Obj(s), Str(c.key)});
      EXPECT_EQ(RValue_Kind(g.v), VALUE_UNDEFINED) << c.key;
    }
  }
  EXPECT_TRUE(HasOwn(proto, "inherited"));  // only own members go
  // A local: true only when it holds undefined; false without locals.
  Recorded().clear();
  Value l;
  Run("delete_locals", &l.v);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"0", "1", "0"}));
  Value nl;
  Run("delete_without_locals", &nl.v);
  EXPECT_EQ(RValue_Kind(nl.v), VALUE_BOOL);
  EXPECT_EQ(nl.v.val, 0.0);
  // A native function's length is not the script's to delete.
  CScriptRef* native = JS_CreateNativeFunction(PropGetter, 2, false);
  Value r;
  Run("remove", &r.v, {Obj(native), Str("length")});
  EXPECT_EQ(r.v.val, 0.0);
  EXPECT_TRUE(HasOwn(native, "length"));
}

TEST_F(VMTest, KeyedReadsOfAnArrayObjectTakeItsOwnMembersOnlyAndANumberTargetNamesAnInstance) {
  ASSERT_TRUE(Load(kKeyedDeleteProgram));
  ZRObjectBase* proto = NewObject();
  Set(proto, "inherited", Num(1));
  RValue getter = Obj(JS_CreateNativeFunction(PropGetter, 0, false));
  RValue parts[2] = {getter, getter};
  Value pair;
  F_NewProperty(pair.v, nullptr, nullptr, 2, parts);
  ZRObjectBase* s = NewObject();
  s->SetPrototype(proto);
  Set(s, "own", Num(2));
  Set(s, "pair", pair.v);
  const char* const classes[] = {"Object", "Array"};
  for (const char* cls : classes) {
    s->m_className = cls;
    const bool array = std::strcmp(cls, "Array") == 0;
    Value own, inherited, viaPair;
    Run("get", &own.v, {Obj(s), Str("own")});
    Run("get", &inherited.v, {Obj(s), Str("inherited")});
    Run("get", &viaPair.v, {Obj(s), Str("pair")});
    EXPECT_EQ(RValue_AsReal(&own.v), 2.0) << cls;
    if (array) {
      EXPECT_EQ(RValue_Kind(inherited.v), VALUE_UNDEFINED);
      EXPECT_TRUE(JS_IsAccessorPair(&viaPair.v));  // the member itself, no getter call
    } else {
      EXPECT_EQ(RValue_AsReal(&inherited.v), 1.0);
      EXPECT_EQ(RValue_AsReal(&viaPair.v), 99.0);
    }
  }
  // A number target names an instance (-1: self); one that names none is an error.
  Value viaSelf;
  Run("get", &viaSelf.v, {Num(-1), Str("own")}, s);
  EXPECT_EQ(RValue_AsReal(&viaSelf.v), 2.0);
  Value none, key;
  key.v = Str("own");
  // The run throws, so its caller keeps the key.
  EXPECT_EQ(ErrorOf([&] { RunRaw("get", &none.v, {Num(4321), key.v}, s); }),
            "Unable to find instance for object index 4321");
}

// Bad references: a variable of an undefined target, a keyed read of an undefined target, a
// write through an undefined target and a call of a struct that is no function
// raise their errors, and while bad references are ignored read as undefined and
// do nothing.
TEST_F(VMTest, BadReferencesAreIgnoredWhileTheSwitchIsOn) {
  // "get" reads a keyed member, "put_plain" writes a variable of a value target.
  ASSERT_TRUE(Load(std::string(kKeyedDeleteProgram) + R"(
.code read args=1
  push.v argscope.#0
  push.v value.x
  ret.v
.code callit args=1
  push.v argscope.#0
  push.v argscope.#0
  callv 0
  ret.v
)"));
  const auto run = [&](const char* name, std::vector<RValue> args, std::string* error) {
    Value result;
    *error = ErrorOf([&] { RunRaw(name, &result.v, std::move(args)); });
    return RValue_Kind(result.v);
  };
  std::string error;
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored" : "reported");
    g_VMIgnoreBadRefs = ignore;
    EXPECT_EQ(run("read", {test_common::Undefined()}, &error), static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(error.empty(), ignore) << error;
    if (!ignore) {
      EXPECT_NE(error.find("cannot be resolved."), std::string::npos) << error;
    }
    // (a run that throws leaves its arguments to the caller: none here holds a reference)
    run("get", {test_common::Undefined(), Num(1)}, &error);
    EXPECT_EQ(error.empty(), ignore) << error;
    run("put_plain", {test_common::Undefined(), Num(3)}, &error);
    EXPECT_EQ(error.empty(), ignore) << error;
    run("callit", {Obj(NewObject())}, &error);
    EXPECT_EQ(error.empty(), ignore) << error;
    if (!ignore) {
      EXPECT_EQ(error, "Invalid callv target #2");
    }
  }
  g_VMIgnoreBadRefs = false;
}

// A call that fails before it starts (a script that does not exist: call 100777
// with one argument, the same through the script-id call 499999; a runaway
// recursion out of stack) releases its arguments, whether the error is raised or
// suppressed. A call of an extension function that is not bound (3) runs
// nothing, raises nothing, gives undefined and releases its argument too.
TEST_F(VMTest, ACallThatFailsBeforeItStartsReleasesItsArguments) {
  ASSERT_TRUE(Load(R"(
.code missing args=1
  push.v argscope.#0
  .word 0xD9020001
  .word 100777
  ret.v
.code missing_by_id args=1
  push.v argscope.#0
  push.d 100777
  conv.d.v
  .word 0xD9020002
  .word 499999
  ret.v
.code missing_extension args=1
  push.v argscope.#0
  .word 0xD9020001
  .word 500003
  ret.v
.code forever args=1
.script forever
  push.v argscope.#0
  call forever 1
  ret.v
)"));
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"missing", "call to non-existent script\n"},
      {"missing_by_id", "call to non-existent script\n"},
      {"forever", "Stack overflow detected - forever"},
  };
  RValue text = Str("argument");
  for (bool suppressed : {false, true}) {
    for (const auto& c : cases) {
      g_ErrorsSuppressed = suppressed;
      Value r;
      RValue arg;
      RValue_Copy(&arg, &text);
      const std::string error = ErrorOf([&] { RunRaw(c.name, &r.v, {arg}); });
      g_ErrorsSuppressed = false;
      if (!suppressed) {
        EXPECT_EQ(error, c.error) << c.name;
        RValue_Free(&arg);  // the run's caller gives its argument back after a throw
      }
      EXPECT_EQ(text.pRefString->refCount, 1) << c.name << (suppressed ? " suppressed" : "");
    }
  }
  Value r;
  RValue_FromReal(&r.v, 5);
  RValue arg;
  RValue_Copy(&arg, &text);
  EXPECT_EQ(ErrorOf([&] { RunRaw("missing_extension", &r.v, {arg}); }), "");
  EXPECT_EQ(RValue_Kind(r.v), VALUE_UNDEFINED);
  EXPECT_EQ(text.pRefString->refCount, 1);
  RValue_Free(&text);
}

// "@@SetStatic@@" in bytecode gives self the static struct of the code that runs
// (the one setstatic made), as a constructor's prologue does.
TEST_F(VMTest, SetStaticGivesSelfTheRunningCodesStaticStruct) {
  ASSERT_TRUE(Load(R"(
.code ctor
  setstatic
  call @@SetStatic@@ 0
  popz.v
  pushi 0
  conv.i.v
  ret.v
)"));
  ZRObjectBase* s = NewObject();
  Value r;
  Run("ctor", &r.v, {}, s);
  ZRObjectBase* statics = codes.back()->m_staticStruct;
  ASSERT_NE(statics, nullptr);
  EXPECT_EQ(s->m_prototype, statics);
  EXPECT_STREQ(statics->m_className, "ctor");
}

// Every script error of a run, in order, while the error path returns instead
// of throwing (as it does while errors are suppressed).
struct RecordedErrors {
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> t;
    return t;
  }
  static void Record(const char* message, bool, bool) { Texts().push_back(message != nullptr ? message : ""); }
  TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  RecordedErrors() {
    Texts().clear();
    g_pErrorShowOrThrow = Record;
  }
  ~RecordedErrors() { g_pErrorShowOrThrow = saved; }
  bool Saw(const std::string& text) const {
    for (const std::string& t : Texts())
      if (t == text) return true;
    return false;
  }
};

// A value target that names no instance: numbers, texts and refs name an object
// index; any other kind names the first object a with-block over its integer
// would visit, with its own error when there is none.
TEST_F(VMTest, AValueTargetOfAnotherKindThatNamesNoObjectHasItsOwnError) {
  ASSERT_TRUE(Load(R"(
.code read args=1
  push.v argscope.#0
  push.v value.x
  ret.v
)"));
  RValue ref;
  ref.flags = 0;
  ref.kind = VALUE_REF;
  ref.v64 = (static_cast<int64_t>(REF_TYPE_OBJECT) << 32) | 4321;
  RValue nullValue;
  nullValue.v64 = 0;
  nullValue.flags = 0;
  nullValue.kind = VALUE_NULL;
  RValue array;
  RValue_SetUndefined(&array);
  RValue_SetArray(&array, Array_New());
  struct Case {
    const char* what;
    RValue target;
    const char* error;
  };
  const Case cases[] = {
      {"number", Num(4321), "Unable to find instance for object index 4321"},
      {"text", Str("4321"), "Unable to find instance for object index 4321"},
      {"ref", ref, "Unable to find instance for object index 4321"},
      {"array", array, "Unable to get object for index 0\n"},
      {"null", nullValue, "Unable to get object for index 0\n"},
  };
  for (const Case& c : cases) {
    RecordedErrors errors;
    Value r;
    RunRaw("read", &r.v, {c.target});
    EXPECT_TRUE(errors.Saw(c.error)) << c.what;
    EXPECT_FALSE(errors.Saw(c.error[7] == 'f' ? "Unable to get object for index 0\n"
                                               : "Unable to find instance for object index 0"))
        << c.what;
  }
}

// A read that finds no instance of an object names the object as the object
// table does ("<undefined>" for an index without one); a failed read through
// self names the instance the code runs for.
TEST_F(VMTest, AFailedReadNamesTheObjectAndTheInstanceOfSelf) {
  ASSERT_TRUE(Load(R"(
.code ofobject
  push.v 7.x
  ret.v
.code ofnothing
  push.v 8.x
  ret.v
.code ofself
  push.v self.missing
  ret.v
)"));
  Object_AddForTest(7, "obj_seven", -1);
  Value r;
  EXPECT_EQ(RunError("ofobject", &r.v), "Unable to find any instance for object index '7' name 'obj_seven'");
  EXPECT_EQ(RunError("ofnothing", &r.v), "Unable to find any instance for object index '8' name '<undefined>'");
  CInstance* self = new CInstance(0, 0, 100100, 7, false);
  const std::string error = ErrorOf([&] { RunRaw("ofself", &r.v, {}, self); });
  EXPECT_EQ(error.rfind("Push :: Execution Error - Variable Get 100100.missing(", 0), 0u) << error;
  self->Detach();
  delete self;
  Object_FreeAll();
}

// A method called with a ref as its self value: a native function takes the
// object the ref's with-block visits first, and there is none it is an error; a
// bytecode function keeps the caller's self.
TEST_F(VMTest, ANativeMethodCalledOnARefThatNamesNothingIsAnError) {
  ASSERT_TRUE(Load(std::string(kMethodProgram) + R"(
.code callon args=2
  push.s "c"
  conv.s.v
  push.v argscope.#1
  push.v argscope.#0
  callv 1
  ret.v
)"));
  ZRObjectBase* caller = NewObject();
  SetString(caller, "tag", "caller");
  RValue ref;
  ref.flags = 0;
  ref.kind = VALUE_REF;
  ref.v64 = (static_cast<int64_t>(REF_TYPE_OBJECT) << 32) | 4321;

  CScriptRef* native = Method_New(F_TestRecord, nullptr, nullptr);
  Value n;
  EXPECT_EQ(ErrorOf([&] { RunRaw("callon", &n.v, {Obj(native), ref}, caller); }),
            "Unable to get object for index 4321\n");
  EXPECT_TRUE(Recorded().empty());

  CScriptRef* script = Method_New(nullptr, nullptr, nullptr);
  script->m_script = Script_Get(Script_IndexByName("three"));
  ASSERT_NE(script->m_script, nullptr);
  Value s;
  Run("callon", &s.v, {Obj(script), ref}, caller);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"c", "undefined", "undefined", "caller"}));
}

// A write that fails names the rollback's reason while the managed-change lock
// is held, and asks whether the variable is read-only otherwise.
TEST_F(VMTest, AFailedWriteNamesTheReasonWhileManagedChangesAreLocked) {
  // argument5 of a run given no arguments: nothing to write into.
  const int32_t id = g_InstanceBuiltinCount + 2 + 5;
  const std::string argument5 = std::to_string(id), name = Variable_GetName(id);
  ASSERT_TRUE(Load(R"(
.code write
  pushi 1
  conv.i.v
  pop.v.v args.#)" + argument5 + R"(
  pushi 0
  conv.i.v
  ret.v
)"));
  Value r;
  EXPECT_EQ(ErrorOf([&] { RunRaw("write", &r.v); }), "Pop :: Execution Error - Variable set failed " + name + " - read only variable?");
  g_ManagedChangeLock.depth = 1;
  g_ManagedChangeLock.reason = "Managed objects can't be changed now";
  Value l;
  const std::string locked = ErrorOf([&] { RunRaw("write", &l.v); });
  g_ManagedChangeLock = ManagedChangeLock();
  EXPECT_EQ(locked, "Pop :: Execution Error - Variable set failed " + name + ". Managed objects can't be changed now");
}

// A variable read unset names what its target designates, as a with-block over
// the target finds it: a compiled script's class without its head, an anonymous
// struct as "struct", any other class by its name.
TEST_F(VMTest, AVariableReadUnsetNamesTheClassOfItsTarget) {
  ASSERT_TRUE(Load(R"(
.code read
  push.v self.x
  ret.v
)"));
  const struct {
    const char* className;
    const char* shown;
  } cases[] = {{"kvl_Script_Point", "Point"}, {"___struct___12", "struct"}, {"Thing", "Thing"}};
  for (const auto& c : cases) {
    ZRObjectBase* s = NewObject();
    s->m_className = c.className;
    RValue unset;
    RValue_InitUnset(&unset);
    unset.flags = 0;
    Set(s, "x", unset);
    Value r;
    const std::string error = ErrorOf([&] { RunRaw("read", &r.v, {}, s); });
    EXPECT_EQ(error.rfind(std::string("Variable ") + c.shown + ".x(", 0), 0u) << c.className << ": " << error;
    EXPECT_NE(error.find(") not set before reading it."), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vmtest
