// Structs and constructors: the special built-ins (new, literals, instanceof,
// typeof, statics, the unhandled-exception handler), calls of function objects
// and method values.
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "test_struct_common.h"

using namespace structtest;

namespace {

// A compiled constructor: takes the constructor prologue with the static struct
// of the function, then stores its first argument as "value".
ZRObjectBase* g_CtorStatic = nullptr;
// Tests set this to 0 before the part they measure, so a check for 1 proves exactly one run of
// CompiledCtor.
int g_CtorCalls = 0;
// Reads its static struct from g_CtorStatic at call time, since a plain function pointer can carry
// no state. A test must therefore set g_CtorStatic before anything runs this constructor.
RValue& CompiledCtor(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  ++g_CtorCalls;
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  // The prologue raises the direct-call error when g_InsideNewCount is 0, and otherwise takes one
  // from it. It must come before any member is added, so a refused call leaves the object
  // untouched.
  ZRKVL_CheckConstructorCall(obj, g_CtorStatic);
  // Without arguments the object gets no "value" member at all. The 7 is the same flag set that
  // struct literal members carry.
  if (argc >= 1) ZRObjectBase::AddValue(obj, "value", args[0], 7);
  return result;
}

// A constructor that itself uses new (of CompiledCtor) and records the counter after it.
RValue g_InnerCtorValue;
// Starts at a value the counter never takes in the test, so an OuterCtor that never ran can't pass
// for a restored counter of 0.
int32_t g_CounterAfterInnerNew = -99;
RValue& OuterCtor(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  // Takes this constructor's own count before the inner new below adds another one. The null
  // matches the null static struct that the test gives the outer constructor value.
  ZRKVL_CheckConstructorCall(reinterpret_cast<ZRObjectBase*>(self), nullptr);
  RValue made;
  RValue_SetUndefined(&made);
  // The first argument of F_NewKVLObject is the constructor itself. With a count of 1 nothing is
  // left for CompiledCtor, which then sees argc 0 and adds no "value".
  RValue args[1] = {g_InnerCtorValue};
  F_NewKVLObject(made, self, other, 1, args);
  // Has to be read right after the inner new, while the outer constructor is still running; after
  // the outer new returns, its own restore would hide a wrong value.
  g_CounterAfterInnerNew = g_InsideNewCount;
  ZRObjectBase::AddValue(reinterpret_cast<ZRObjectBase*>(self), "child", &made, 7);
  RValue_Free(&made);
  return result;
}

// Wraps a compiled function as a method value and sets by hand what a real constructor script
// would bring along. The flag is a parameter so that NewErrors can build a function that new must
// refuse.
RValue CtorValue(ScriptCompiledFn fn, bool constructorFlag, ZRObjectBase* staticStruct) {
  RValue v;
  ZRKVL_MakeMethod(&v, fn, nullptr);
  auto* f = static_cast<CScriptRef*>(v.pObj);
  // ZRKVL_MakeMethod leaves this flag clear for a function that is not in the script table, so it
  // has to be added here.
  if (constructorFlag) f->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
  f->m_staticStruct = staticStruct;
  return v;
}

// Encodes the binding in one number: 100 when self and other are the same pointer, plus the
// argument count. Two arguments with different self and other give 2; no arguments with equal ones
// give 100.
void NativeEcho(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Callers reuse one result for several calls, so the earlier value is released before it is
  // overwritten.
  RValue_Free(&result);
  // result = [self == other ? 1 : 0] + argument count, for checking the binding.
  RValue_FromReal(&result, (self == other ? 100 : 0) + argc);
  result.flags = 0;
  (void)args;
}

}  // namespace

TEST_F(StructTest, SpecialsAreRegisteredInOrder) {
  // The table may already hold other builtins, so the count and the indexes below are taken
  // relative to this start.
  const int32_t before = g_BuiltinCount;
  Function_AddSpecials();
  const char* expected[] = {"@@NewKVLObject@@", "@@NewKVLArray@@", "@@This@@",        "@@Global@@",
                            "@@try_hook@@",     "@@try_unhook@@",  "@@throw@@",        "@@finish_catch@@",
                            "@@finish_finally@@", "$PRINT",        "$FAIL",            "$ERROR",
                            "ERROR",            "testFailed",      "@@typeof@@",       "@@new@@",
                            "@@delete@@",       "exception_unhandled_handler",         "@@instanceof@@",
                            "@@Null@@",         "@@NullObject@@",  "@@Other@@",        "@@GetInstance@@",
                            "@@GlobalScope@@",  "@@NewObject@@",   "@@NewProperty@@",  "@@CopyStatic@@",
                            "@@SetStatic@@"};
  // An assertion that ends the test, because the loop below would otherwise index entries that
  // were never registered.
  ASSERT_EQ(g_BuiltinCount - before, static_cast<int32_t>(sizeof expected / sizeof expected[0]));
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_STREQ(g_BuiltinFunctions[before + static_cast<int32_t>(i)].name, expected[i]);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("exception_unhandled_handler", &id));
  EXPECT_EQ(g_BuiltinFunctions[id].argumentCount, 1);
  Function_Clear();
}

TEST_F(StructTest, ArrayLiteralKeepsArgumentOrder) {
  Value result;
  Str s("two");
  // Mixes numbers with a string so that both a swapped order and a wrong element kind would show.
  Call(F_NewKVLArray, &result.v, g_GlobalStruct, {Num(1), s.v, Num(3)});
  ASSERT_EQ(RValue_Kind(result.v), VALUE_ARRAY);
  RefCountedArray* a = result.v.pRefArray;
  ASSERT_EQ(a->length, 3);
  EXPECT_EQ(a->items[0].val, 1);
  EXPECT_EQ(Text(a->items[1]), "two");
  EXPECT_EQ(a->items[2].val, 3);
  Value empty;
  // No arguments must still produce a real array of length 0, not undefined.
  Call(F_NewKVLArray, &empty.v, nullptr, {});
  ASSERT_EQ(RValue_Kind(empty.v), VALUE_ARRAY);
  EXPECT_EQ(empty.v.pRefArray->length, 0);
}

TEST_F(StructTest, StructLiteralMembersAreEnumerableConfigurableWritable) {
  Value result;
  Str a("a"), b("b"), x("x");
  // Arguments come in pairs of name and value: "a" with 1, then "b" with "x".
  Call(F_NewObject, &result.v, nullptr, {a.v, Num(1), b.v, x.v});
  ASSERT_EQ(RValue_Kind(result.v), VALUE_OBJECT);
  ZRObjectBase* o = result.v.pObj;
  EXPECT_STREQ(o->m_className, "Object");
  EXPECT_EQ(o->m_prototype, g_ObjectPrototype);
  ASSERT_NE(o->FindMemberByName("a"), nullptr);
  EXPECT_EQ(o->FindMemberByName("a")->val, 1);
  EXPECT_EQ(o->FindMemberByName("a")->flags, 7u);
  EXPECT_EQ(Text(*o->FindMemberByName("b")), "x");
  EXPECT_EQ(o->FindMemberByName("b")->flags, 7u);
}

TEST_F(StructTest, NewRunsTheConstructorWithItsStaticStruct) {
  // A fresh static struct per test keeps the prototype checks below independent of earlier
  // constructor runs.
  g_CtorStatic = Struct_NewStaticStruct();
  g_CtorCalls = 0;
  RValue ctor = CtorValue(CompiledCtor, true, g_CtorStatic);
  Value result;
  // A nonzero start tells restoring apart from resetting: new raises 5 to 6, the prologue takes it
  // back to 5. A counter simply cleared to 0 would fail the check.
  g_InsideNewCount = 5;
  // The 9 is argument 1 of new but argument 0 of the constructor, because the constructor value in
  // front is not passed on.
  Call(F_NewKVLObject, &result.v, g_GlobalStruct, {ctor, Num(9)});
  EXPECT_EQ(g_InsideNewCount, 5);  // restored
  EXPECT_EQ(g_CtorCalls, 1);
  ASSERT_EQ(RValue_Kind(result.v), VALUE_OBJECT);
  ZRObjectBase* made = result.v.pObj;
  // Together with the next check this fixes the chain: new object, then static struct, then the
  // object prototype.
  EXPECT_EQ(made->m_prototype, g_CtorStatic);
  EXPECT_EQ(g_CtorStatic->m_prototype, g_ObjectPrototype);
  ASSERT_NE(made->FindMemberByName("value"), nullptr);
  EXPECT_EQ(made->FindMemberByName("value")->val, 9);
  // Called directly, the constructor prologue reports it.
  g_InsideNewCount = 0;
  Value self;
  JS_NewObject(&self.v);
  // Gives the call a valid args pointer; with argc 0 CompiledCtor doesn't read through it.
  RValue* noArgs = nullptr;
  RValue scratch;
  RValue_SetUndefined(&scratch);
  EXPECT_EQ(ErrorOf([&] { CompiledCtor(reinterpret_cast<CInstance*>(self.v.pObj), nullptr, scratch, 0, &noArgs); }),
            "calling a constructor directly - constructors should only be called using new\n");
}

TEST_F(StructTest, AConstructorUsingNewRestoresTheOuterCounter) {
  g_CtorStatic = Struct_NewStaticStruct();
  g_InnerCtorValue = CtorValue(CompiledCtor, true, g_CtorStatic);
  RValue outer = CtorValue(OuterCtor, true, nullptr);
  Value result;
  g_InsideNewCount = 0;
  // An empty text from ErrorOf means no error was raised. Starting from 0, the counter goes to 1
  // for the outer new, to 0 in its prologue, then to 1 and back to 0 for the inner pair.
  EXPECT_EQ(ErrorOf([&] { Call(F_NewKVLObject, &result.v, nullptr, {outer}); }), "");
  EXPECT_EQ(g_CounterAfterInnerNew, 0);  // the outer prologue took its one; the inner new put it back
  EXPECT_EQ(g_InsideNewCount, 0);
  ASSERT_NE(result.v.pObj->FindMemberByName("child"), nullptr);
}

TEST_F(StructTest, NewErrors) {
  ZRObjectBase* plain = NewObject();
  RValue notCtor = CtorValue(CompiledCtor, false, nullptr);
  // CompiledCtor does run in the suppressed case at the end, so its global must agree with the
  // null static struct of notCtor.
  g_CtorStatic = nullptr;
  Str text("x");
  const struct {
    RValue ctor;
    const char* message;
  } cases[] = {
      {Obj(plain), "Trying to construct something that isn't a function"},
      {Obj(nullptr), "Trying to construct something that isn't a function"},
      {Num(5), "Trying to construct something that isn't a function"},
      {notCtor, "target function for 'new' must be a constructor"},
  };
  for (const auto& c : cases) {
    Value result;
    EXPECT_EQ(ErrorOf([&] { Call(F_NewKVLObject, &result.v, nullptr, {c.ctor}); }), c.message);
    // The result keeps the new struct.
    EXPECT_EQ(RValue_Kind(result.v), VALUE_OBJECT);
  }
  Value result;
  // Compared by substring, as the checked words are just a part of the message.
  const std::string missing = ErrorOf([&] { Call(F_NewKVLObject, &result.v, nullptr, {KindOnly(VALUE_UNSET)}); });
  EXPECT_NE(missing.find("Trying to find a constructor which does not exist"), std::string::npos) << missing;
  // With errors suppressed a constructor without the flag still runs.
  g_CtorCalls = 0;
  {
    // With suppression the error is recorded instead of thrown, so control goes on past the failed
    // check into the constructor call. ErrorSeen shows that the error was still raised.
    ScopedErrorSuppression quiet;
    Value r;
    Call(F_NewKVLObject, &r.v, nullptr, {notCtor});
    EXPECT_TRUE(quiet.ErrorSeen());
  }
  EXPECT_EQ(g_CtorCalls, 1);
}

TEST_F(StructTest, NewWithAScriptIndexMakesTheGlobalMethodOnce) {
  // Script 4 of the script table is the constructor "kvl_Script_Enemy",
  // compiled as CompiledCtor.
  static const CompiledScriptEntry table[5] = {
      {}, {}, {}, {}, {"kvl_Script_Enemy", reinterpret_cast<void*>(&CompiledCtor), nullptr}};
  // The global keeps a pointer to the table, which is why the table is static; it is set back to
  // null at the end of the test.
  g_CompiledScripts = table;
  g_CompiledScriptCount = 5;
  Script_Init();
  // Five entries are needed to give the constructor index 4. The first four stay default.
  std::vector<GameDataScript> entries(5);
  entries[4].offset = 16;
  entries[4].name = "kvl_Script_Enemy";
  // Selects table[4], which ties the script entry to CompiledCtor.
  entries[4].codeIndex = 4;
  entries[4].constructor = true;
  ASSERT_TRUE(Script_LoadEntries(entries));
  ASSERT_TRUE(Script_Prepare({}));
  // The prologue must get the static struct belonging to the script's own method, so it is fetched
  // after the scripts are loaded and before the first new.
  g_CtorStatic = Method_ScriptStaticStruct(Script_Get(4));
  ZRObjectBase* made = nullptr;
  for (int round = 0; round < 2; ++round) {
    Value result;
    // Script references are 100000 plus the script index, so 100004 means script 4. The round
    // number is passed as the constructor argument and shows that each new really ran the
    // constructor.
    Call(F_NewKVLObject, &result.v, nullptr, {Num(100004), Num(round)});
    ASSERT_NE(result.v.pObj->FindMemberByName("value"), nullptr);
    EXPECT_EQ(result.v.pObj->FindMemberByName("value")->val, round);
    // The global is named after the script without its "kvl_Script_" prefix.
    RValue* global = g_GlobalStruct->FindMemberByName("Enemy");
    ASSERT_NE(global, nullptr);
    ASSERT_NE(RValue_FunctionOf(global), nullptr);
    EXPECT_EQ(global->flags, 0u);
    // Remembers the method of the first round; in the second round the comparison fails if new
    // made another one.
    if (round == 0) made = global->pObj;
    EXPECT_EQ(global->pObj, made) << "the second new takes the global method the first made";
  }
  Script_Free();
  g_CompiledScripts = nullptr;
  g_CompiledScriptCount = 0;
  // The struct came from script 4, so the pointer is dropped along with the script table.
  g_CtorStatic = nullptr;
}

TEST_F(StructTest, NewThroughAConstructCallback) {
  // The last parameter decides whether the function gets a construct callback; F_New depends on
  // it, as the noConstruct case below shows.
  RValue native = Obj(JS_CreateNativeFunction(NativeEcho, 0, true));
  Value made;
  Call(F_New, &made.v, nullptr, {native});
  // NativeEcho writes a number into its result, so an object here shows that new hands back the
  // created struct and not that number.
  ASSERT_EQ(RValue_Kind(made.v), VALUE_OBJECT);
  EXPECT_EQ(made.v.pObj->m_prototype, g_ObjectPrototype);
  EXPECT_EQ(made.v.pObj->MemberCount(), 0);
  RValue noConstruct = Obj(JS_CreateNativeFunction(NativeEcho, 0, false));
  // A number is refused here as not being an object, whereas F_NewKVLObject reports the same input
  // as not being a function.
  const struct {
    RValue arg;
    const char* message;
  } cases[] = {
      {noConstruct, "Trying to construct something that does not have a constructor"},
      {Obj(NewObject()), "Trying to construct something that isn't a function"},
      {Num(3), "Trying to construct something which isn't an object"},
  };
  for (const auto& c : cases) {
    Value r;
    EXPECT_EQ(ErrorOf([&] { Call(F_New, &r.v, nullptr, {c.arg}); }), c.message);
  }
  Value r;
  EXPECT_NE(ErrorOf([&] { Call(F_New, &r.v, nullptr, {KindOnly(VALUE_UNSET)}); })
                .find("Trying to find a constructor which does not exist"),
            std::string::npos);
}

TEST_F(StructTest, InstanceOfTable) {
  ZRObjectBase* target = NewObject();
  CScriptRef* fn = JS_CreateNativeFunction(NativeEcho, 0, true);
  ZRObjectBase::AddObject(fn, "prototype", target, 0);
  // The has-instance test reads member slot 0 of the function.
  RValue* slot0 = fn->GetOrAddSlot(0);
  // Slot 0 is set directly because adding "prototype" by name doesn't by itself promise that slot.
  RValue_FromObject(slot0, target);
  slot0->flags = 0;
  ZRObjectBase* instance = NewObject();
  // One step up the chain leads to target, which makes this the positive case; unrelated never
  // reaches target.
  instance->SetPrototype(target);
  ZRObjectBase* unrelated = NewObject();
  CScriptRef* noPrototype = JS_CreateNativeFunction(NativeEcho, 0, false);
  CScriptRef* noHasInstance = JS_CreateNativeFunction(NativeEcho, 0, false);
  // Separates the two "isn't a function" errors: (1) is a function whose has-instance callback is
  // null, (2) is an object that is no function at all.
  noHasInstance->m_hasInstance = nullptr;
  const struct {
    RValue rhs, lhs;
    const char* error;  // null: no error
    bool answer;
  } cases[] = {
      {Obj(fn), Obj(instance), nullptr, true},
      {Obj(fn), Obj(unrelated), nullptr, false},
      {Obj(fn), Num(3), nullptr, false},
      {Obj(nullptr), Obj(instance), nullptr, false},
      {Num(1), Obj(instance), "Trying to look for instances of something which isn't an object", false},
      {Obj(unrelated), Obj(instance), "Trying to find instances of something which isn't a function (2)", false},
      {Obj(noHasInstance), Obj(instance), "Trying to find instances of something which isn't a function (1)", false},
      {Obj(noPrototype), Obj(instance), "Left-hand side of instanceof is not an object", false},
  };
  for (const auto& c : cases) {
    Value result;
    // The builtin takes the right side first and the left side second. A number on the left or a
    // null object on the right is a plain false without an error.
    const std::string error = ErrorOf([&] { Call(F_InstanceOf, &result.v, nullptr, {c.rhs, c.lhs}); });
    EXPECT_EQ(error, c.error != nullptr ? c.error : "");
    // The result must be a bool even after an error, so the answer column is checked for the
    // failing cases too.
    ASSERT_EQ(RValue_Kind(result.v), VALUE_BOOL) << error;
    EXPECT_EQ(result.v.val != 0.0, c.answer) << error;
  }
  // The left side is looked at first.
  Value result;
  // Both sides are unset, so the message tells which one is checked first. The next call gives a
  // valid left side to reach the check of the right side.
  std::string error = ErrorOf([&] { Call(F_InstanceOf, &result.v, nullptr, {KindOnly(VALUE_UNSET), KindOnly(VALUE_UNSET)}); });
  EXPECT_NE(error.find("lhs of instanceof does not exist"), std::string::npos) << error;
  error = ErrorOf([&] { Call(F_InstanceOf, &result.v, nullptr, {KindOnly(VALUE_UNSET), Num(1)}); });
  EXPECT_NE(error.find("rhs of instanceof does not exist"), std::string::npos) << error;
}

TEST_F(StructTest, UnhandledExceptionHandlerReturnsThePreviousOne) {
  RValue first = Obj(JS_CreateNativeFunction(NativeEcho, 0, false));
  RValue second = Obj(JS_CreateNativeFunction(NativeEcho, 0, false));
  Value r1, r2;
  // No handler is installed yet, so the previous one is undefined.
  Call(F_ExceptionUnhandledHandler, &r1.v, nullptr, {first});
  EXPECT_EQ(RValue_Kind(r1.v), VALUE_UNDEFINED);
  EXPECT_TRUE(g_KeepAliveContainer->Contains(first.pObj));
  Call(F_ExceptionUnhandledHandler, &r2.v, nullptr, {second});
  // The replaced handler comes back as the result and leaves the keep-alive container, while the
  // new one enters it. At most one of the two is held there at a time.
  EXPECT_EQ(r2.v.pObj, first.pObj);
  EXPECT_FALSE(g_KeepAliveContainer->Contains(first.pObj));
  EXPECT_TRUE(g_KeepAliveContainer->Contains(second.pObj));
  EXPECT_EQ(g_ExceptionUnhandledHandler.pObj, second.pObj);
  Str text("not callable");
  // Numbers are taken as script indexes and fail for lying outside the table; a string is neither
  // an index nor callable.
  const struct {
    RValue arg;
    const char* message;
  } cases[] = {
      {text.v, "argument needs to be callable"},
      {Num(99999), "attempting to call invalid function with script index 99999"},
      {Num(-1), "attempting to call invalid function with script index -1"},
  };
  for (const auto& c : cases) {
    Value r;
    EXPECT_EQ(ErrorOf([&] { Call(F_ExceptionUnhandledHandler, &r.v, nullptr, {c.arg}); }), c.message);
  }
  // Errors suppressed: the argument is installed all the same.
  ScopedErrorSuppression quiet;
  Value r;
  Call(F_ExceptionUnhandledHandler, &r.v, nullptr, {text.v});
  EXPECT_EQ(Text(g_ExceptionUnhandledHandler), "not callable");
  // Undefined clears it.
  Value r3;
  // Also leaves no handler behind for later tests. The suppression from above is still in force
  // here, as it lasts to the end of the test.
  Call(F_ExceptionUnhandledHandler, &r3.v, nullptr, {KindOnly(VALUE_UNDEFINED)});
  EXPECT_EQ(RValue_Kind(g_ExceptionUnhandledHandler), VALUE_UNDEFINED);
}

TEST_F(StructTest, SmallSpecials) {
  ZRObjectBase* self = NewObject();
  ZRObjectBase* other = NewObject();
  Value r;
  // Called directly, so that self and other can be two different objects and a mix-up between
  // F_This and F_Other would show.
  F_This(r.v, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), 0, nullptr);
  EXPECT_EQ(r.v.pObj, self);
  F_Other(r.v, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), 0, nullptr);
  EXPECT_EQ(r.v.pObj, other);
  F_Global(r.v, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(r.v.pObj, g_GlobalStruct);
  F_GlobalScope(r.v, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(r.v.pObj, g_GlobalStruct);
  F_Null(r.v, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(r.v.kind, VALUE_NULL);
  // Unlike F_Null, which yields the null kind, this yields the object kind with a null pointer.
  // Code that tests the kind alone must still check pObj.
  F_NullObject(r.v, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(r.v.kind, VALUE_OBJECT);
  EXPECT_EQ(r.v.pObj, nullptr);
  F_GetInstance(r.v, nullptr, nullptr, 1, nullptr);
  EXPECT_EQ(r.v.pObj, nullptr);  // no instances
  Str s("x");
  Call(JS_TypeOf, &r.v, nullptr, {s.v});
  EXPECT_EQ(Text(r.v), "string");
  // "@@delete@@" releases its argument.
  RValue held;
  RValue_SetNewString(&held, "gone");
  held.flags = 0;
  RValue args[1] = {held};
  // Works on the caller's argument slot itself: args[0] turns undefined, not just the result.
  F_Delete(r.v, nullptr, nullptr, 1, args);
  EXPECT_EQ(args[0].kind, VALUE_UNDEFINED);
  EXPECT_EQ(r.v.kind, VALUE_UNDEFINED);
}

TEST_F(StructTest, PrintAndFail) {
  RecordingConsole console;
  Str s("hello\n");
  Value r;
  Call(F_Print, &r.v, nullptr, {s.v});
  EXPECT_EQ(console.Text(), "hello\n");
  // The percent sign checks that the message is passed on as plain text and not used as a format
  // string.
  Str f("100% wrong");
  EXPECT_EQ(ErrorOf([&] { Call(F_Fail, &r.v, nullptr, {f.v}); }), "100% wrong");
}

TEST_F(StructTest, StaticStructsLinkDerivedToParent) {
  static CCode parent(1, 1), child(2, 1);
  parent.m_name = "kvl_Script_Base";
  child.m_name = "kvl_Script_Derived";
  // Both code objects are static and outlive a single run, so leftovers from an earlier run are
  // cleared first. F_CopyStatic is expected to make the structs anew.
  parent.m_staticStruct = nullptr;
  child.m_staticStruct = nullptr;
  // The run on top of the interpreter's stack names the running code.
  VMContext context;
  g_VMCurrentContext = &context;
  // Clears the global on every way out, including a failed ASSERT, so it never points at the
  // destroyed local context.
  struct Pop {
    ~Pop() { g_VMCurrentContext = nullptr; }
  } pop;
  // A reference into the context: each assignment to running changes which code the builtins see
  // as current.
  CCode*& running = context.code;
  // Script 1 of the script table has the parent's code object.
  Script_Init();
  std::vector<GameDataScript> entries(2);
  entries[1].offset = 16;
  entries[1].name = "kvl_Script_Base";
  entries[1].codeIndex = 1;
  ASSERT_TRUE(Script_LoadEntries(entries));
  // F_CopyStatic gets the parent as a script reference and finds its static struct through the
  // code object of that script.
  Script_Get(1)->m_code = &parent;
  Value r;
  running = &parent;
  Call(F_CopyStatic, &r.v, nullptr, {Num(100000)});  // no parent: only made
  ASSERT_NE(parent.m_staticStruct, nullptr);
  EXPECT_STREQ(parent.m_staticStruct->m_className, "kvl_Script_Base");
  running = &child;
  // 100001 refers to script 1, the parent. Its static struct was made by the call above, so the
  // child's struct can take it as prototype.
  Call(F_CopyStatic, &r.v, nullptr, {Num(100001)});
  ASSERT_NE(child.m_staticStruct, nullptr);
  EXPECT_EQ(child.m_staticStruct->m_prototype, parent.m_staticStruct);
  ZRObjectBase* self = NewObject();
  F_SetStatic(r.v, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
  EXPECT_EQ(self->m_prototype, child.m_staticStruct);
  running = nullptr;
  // Without running code there is no static struct, and the prototype set just before is replaced
  // by null rather than kept.
  F_SetStatic(r.v, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
  EXPECT_EQ(self->m_prototype, nullptr);
  parent.m_staticStruct = nullptr;
  child.m_staticStruct = nullptr;
  Script_Get(1)->m_code = nullptr;  // the test's own
  Script_Free();
}

TEST_F(StructTest, CallsBindSelfAndOther) {
  ZRObjectBase* self = NewObject();
  ZRObjectBase* bound = NewObject();
  CScriptRef* free = JS_CreateNativeFunction(NativeEcho, 0, false);
  CScriptRef* boundFn = Method_New(NativeEcho, nullptr, bound);
  // The same native function is used free and bound, so differing results come from the binding
  // alone.
  RValue freeValue = Obj(free), boundValue = Obj(boundFn);
  Value r;
  RValue args[2] = {Num(1), Num(2)};
  EXPECT_EQ(Method_CallValue(reinterpret_cast<CInstance*>(self), nullptr, &r.v, &freeValue, 2, args), 0);
  EXPECT_EQ(r.v.val, 2);  // self != other (null)
  // The result is 2 whether other is the caller's self or null, since both differ from bound.
  // Which of them is passed is settled by the test of the bound method option.
  EXPECT_EQ(Method_CallValue(reinterpret_cast<CInstance*>(self), nullptr, &r.v, &boundValue, 2, args), 0);
  EXPECT_EQ(r.v.val, 2);  // bound self, other = caller's self
  // A callback gets the same object as self and other, hence 100 plus 0 arguments.
  EXPECT_EQ(Method_CallCallback(self, &r.v, &freeValue, 0, nullptr), 0);
  EXPECT_EQ(r.v.val, 100);  // self == other
  RValue number = Num(3);
  // A value that can't be called is reported by the return code 1, without an error being raised.
  EXPECT_EQ(Method_CallValue(nullptr, nullptr, &r.v, &number, 0, nullptr), 1);
  EXPECT_EQ(Method_CallCallback(self, &r.v, &number, 0, nullptr), 1);
}

CInstance* g_SeenSelf = nullptr;
CInstance* g_SeenOther = nullptr;
// Records the raw pointers, because the number from NativeEcho can't tell which object was passed
// as other.
void NativeSeeSelfAndOther(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
  g_SeenSelf = self;
  g_SeenOther = other;
  RValue_Free(&result);
  RValue_SetUndefined(&result);
}

TEST_F(StructTest, TheBoundMethodOptionDecidesWhoIsOther) {
  ZRObjectBase* caller = NewObject();
  ZRObjectBase* callerOther = NewObject();
  ZRObjectBase* bound = NewObject();
  RValue boundValue = Obj(Method_New(NativeSeeSelfAndOther, nullptr, bound));
  auto* self = reinterpret_cast<CInstance*>(caller);
  auto* other = reinterpret_cast<CInstance*>(callerOther);
  // Self is the bound object in both cases. With the option on, other is the caller's self; with
  // it off, the caller's other is passed through.
  struct Case {
    bool selfAsOther;
    CInstance* expectedOther;
  } cases[] = {{true, self}, {false, other}};
  for (const Case& c : cases) {
    g_MethodSelfAsOther = c.selfAsOther;
    Value r;
    EXPECT_EQ(Method_CallValue(self, other, &r.v, &boundValue, 0, nullptr), 0);
    EXPECT_EQ(g_SeenSelf, reinterpret_cast<CInstance*>(bound)) << c.selfAsOther;
    EXPECT_EQ(g_SeenOther, c.expectedOther) << c.selfAsOther;
  }
  // The option is global, so it is put back to true for the tests that follow.
  g_MethodSelfAsOther = true;
}

// (Functions of constructor scripts: over the real script table, in the script tests.)
TEST_F(StructTest, MakeMethodOfAFunctionOutsideTheScriptTable) {
  RValue v;
  ZRKVL_MakeMethod(&v, OuterCtor, nullptr);
  EXPECT_EQ(RValue_FunctionOf(&v)->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
  // Gives a function object with no native function behind it, so a value can count as a function
  // and still have nothing native to run.
  Method_NewEmpty(&v);
  ASSERT_NE(RValue_FunctionOf(&v), nullptr);
  EXPECT_EQ(RValue_FunctionOf(&v)->m_nativeFunction, nullptr);
  ObjectBase_NewStruct(&v);
  EXPECT_EQ(v.pObj->m_objectKind, OBJECT_KIND_STRUCT);
  // A struct made this way starts without a prototype, unlike one from F_NewObject, which gets the
  // object prototype.
  EXPECT_EQ(v.pObj->m_prototype, nullptr);
}

TEST_F(StructTest, TheUnhandledHandlerRunsWithTheExceptionStruct) {
  // Static because a lambda that captures nothing, as a plain function pointer requires, can still
  // reach it. It is cleared on each run for the same reason.
  static ZRObjectBase* seen = nullptr;
  seen = nullptr;
  RValue handler = Obj(JS_CreateNativeFunction(
      [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        if (argc >= 1 && args[0].kind == VALUE_OBJECT) seen = args[0].pObj;
        RValue_Free(&result);
        // This return value is what should arrive as the process exit code.
        RValue_FromReal(&result, 3);
        result.flags = 0;
      },
      1, false));
  Value r;
  Call(F_ExceptionUnhandledHandler, &r.v, nullptr, {handler});
  void (*savedExit)(int32_t) = g_pProcessExit;
  struct Exited {
    int32_t code;
  };
  // Throwing replaces ending the process: it leaves Exception_Unhandled at the point of exit and
  // carries the code out to the test.
  g_pProcessExit = [](int32_t code) { throw Exited{code}; };
  // Stays -1 if the exit function is never reached, which the check for 3 then catches.
  int32_t code = -1;
  try {
    ZRError("unhandled");
  } catch (const ZRKVLException& e) {
    // Runs inside the catch block so that e is still alive while the handler works with it. Exited
    // leaves through the inner catch and doesn't disturb the outer one.
    try {
      Exception_Unhandled(e);
    } catch (const Exited& x) {
      code = x.code;
    }
  }
  // Restored before the checks, since a failed ASSERT returns at once and would leave the throwing
  // exit function in place.
  g_pProcessExit = savedExit;
  EXPECT_EQ(code, 3);
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen->m_className, "ZRKVLException");
}
