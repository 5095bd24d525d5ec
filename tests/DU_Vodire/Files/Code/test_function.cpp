// The built-in registry and the calls of compiled code.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Extension.h"
#include "code_test_util.h"

using namespace codetest;

namespace {

// Registers small native built-ins in a global table, looks their names up and calls them by
// index, by id or through a method value. The built-ins note what they were handed in g_log, so a
// test that counts calls first assigns a fresh CallLog. Lookup tries scripts, then extensions,
// then built-ins, and the id shows which one answered: script ids start at 100000, extension ids
// at 500000, and a built-in's id is its table index. The expected ids count from 0, so every test
// needs to start with an empty registry.
class Functions : public CodeTest {};

struct CallLog {
  int calls = 0;
  // Stays -1 until Builtin_Add runs, so a recorded count of 0 can be told from no record at all.
  int argc = -1;
  std::vector<double> args;
  uint32_t resultKindOnEntry = 0;
  // Copied during the call, because g_pCurrentFunction is null again once the call has returned.
  const BuiltinFunction* current = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};
CallLog g_log;

// With argc 0 both loops are skipped and the result becomes real 0, so a call without arguments
// still leaves a value that a test can check.
void Builtin_Add(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  ++g_log.calls;
  g_log.argc = argc;
  g_log.args.clear();
  for (int i = 0; i < argc; ++i) g_log.args.push_back(args[i].val);
  // Has to be read before RValue_AssignReal below changes the kind, as it shows what state the
  // caller left the result in.
  g_log.resultKindOnEntry = result.kind;
  g_log.current = g_pCurrentFunction;
  g_log.self = self;
  g_log.other = other;
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += ZRGetReal(args, i);
  RValue_AssignReal(&result, sum);
}

// Leaves the result alone on purpose: whatever a test finds there afterwards was put there by the
// caller.
void Builtin_Nothing(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ++g_log.calls;
  g_log.resultKindOnEntry = result.kind;
}

// Asks for the last argument as a Boolean, which raises when that argument is a null value. It
// needs at least one argument, since argc 0 would give index -1.
void Builtin_Fails(RValue&, CInstance*, CInstance*, int argc, RValue* args) { ZRGetBool(args, argc - 1); }

// Writes the result while it reads args[0]. When a test passes the same slot for both, this works
// only if the caller has copied the arguments before it clears the result.
void Builtin_Echo(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_Copy(&result, &args[0]); }

TEST_F(Functions, AddFindGetInfo) {
  Function_Add("abs", &Builtin_Add, 1, false);
  Function_Add("draw_self", &Builtin_Nothing, 0, true);
  // The count -1 is stored and handed back as it is. Other tests call records registered this way
  // with 0, 1 and 2 arguments.
  Function_Add("choose", &Builtin_Add, -1, false);
  EXPECT_EQ(Function_Count(), 3);
  // No lookup here can give 99, so the checks below prove that Function_Find writes the id, and
  // that it writes -1 on a miss.
  int32_t id = 99;
  EXPECT_TRUE(Function_Find("draw_self", &id));
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(Function_Find("choose", &id));
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(Function_Find("Choose", &id));  // case-sensitive
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find(nullptr, &id));
  const char* name = "unchanged";
  TBuiltinFunction fn = nullptr;
  int32_t argc = 77;
  Function_GetInfo(2, &name, &fn, &argc);
  EXPECT_STREQ(name, "choose");
  EXPECT_EQ(fn, &Builtin_Add);
  EXPECT_EQ(argc, -1);
  name = "unchanged";
  Function_GetInfo(3, &name, &fn, &argc);  // outside: outputs as they were
  Function_GetInfo(-1, &name, &fn, &argc);
  EXPECT_STREQ(name, "unchanged");
  // A null record has a printable name, and Function_Get answers null outside the table, so the
  // two calls can be chained without a test in between.
  EXPECT_STREQ(Function_NameOf(nullptr), "Unknown Function");
  EXPECT_STREQ(Function_NameOf(Function_Get(0)), "abs");
  EXPECT_EQ(Function_Get(3), nullptr);
}

TEST_F(Functions, TheTableGrowsBy500AndKeepsNamesAsGiven) {
  // The table keeps the name pointers and makes no copies, so the strings must outlive the
  // records. Being static, they also outlive the test body.
  static std::vector<std::string> names;
  names.clear();
  // All names are pushed before the first one is registered. A growing vector moves its strings,
  // and a short string can hold its text inside itself, so a pointer taken earlier could dangle.
  for (int i = 0; i < 1201; ++i) names.push_back("fn_" + std::to_string(i));
  for (const std::string& n : names) Function_Add(n.c_str(), &Builtin_Nothing, 0, false);
  EXPECT_EQ(Function_Count(), 1201);
  // 1201 records need three steps of 500: 500, then 1000, then 1500.
  EXPECT_EQ(g_BuiltinCapacity, 1500);
  int32_t id = -1;
  EXPECT_TRUE(Function_Find("fn_1200", &id));
  EXPECT_EQ(id, 1200);
  EXPECT_EQ(g_BuiltinFunctions[7].name, names[7].c_str());  // the pointer is kept
  Function_Clear();
  EXPECT_EQ(Function_Count(), 0);
  EXPECT_EQ(g_BuiltinCapacity, 0);
  EXPECT_FALSE(Function_Find("fn_0", &id));
}

TEST_F(Functions, ReplaceTheFirstRecordOfAName) {
  Function_Add("ds_grid_get", &Builtin_Nothing, 3, false);
  Function_Add("ds_grid_get", &Builtin_Nothing, 3, false);
  // The answer is the index of the changed record, or -1 for an unknown name. Function_Add accepts
  // duplicates, and the second record keeps its old function.
  EXPECT_EQ(Function_Replace("ds_grid_get", &Builtin_Add), 0);
  EXPECT_EQ(g_BuiltinFunctions[0].function, &Builtin_Add);
  EXPECT_EQ(g_BuiltinFunctions[1].function, &Builtin_Nothing);
  EXPECT_EQ(Function_Replace("nope", &Builtin_Add), -1);
}

TEST_F(Functions, ScriptsThenExtensionsThenBuiltins) {
  Function_Add("scrBuildInventory", &Builtin_Nothing, 0, false);
  Function_Add("get_loc", &Builtin_Nothing, 0, false);
  Function_Add("steam_init", &Builtin_Nothing, 0, false);
  // Held by pointer so that reset() can take the script table away in the middle of the test.
  auto scripts = std::make_unique<ScriptTableScope>(
      std::initializer_list<std::pair<int32_t, const char*>>{{3, "steam_init"}, {12, "scrBuildInventory"}});
  // The extension table's names: an id below 0 is skipped (the later name found).
  g_ExtensionFunctions.names = {{"steam_init", 7}, {"get_loc", -1}, {"get_loc", 7}, {"scrBuildInventory", 2}};
  int32_t id = -1;
  // A script id is the script's index plus 100000, so 12 gives 100012. An extension id is the
  // extension's number plus 500000, so 7 gives 500007.
  EXPECT_TRUE(Function_Find("scrBuildInventory", &id));
  EXPECT_EQ(id, 100012);  // the script shadows the built-in
  EXPECT_TRUE(Function_Find("steam_init", &id));
  EXPECT_EQ(id, 100003);  // scripts before extensions
  EXPECT_TRUE(Function_Find("get_loc", &id));
  EXPECT_EQ(id, 500007);  // extensions before built-ins
  ExtensionTable_Clear();
  // The scripts are still in place here but have no get_loc, so the lookup falls through to the
  // built-in with index 1.
  EXPECT_TRUE(Function_Find("get_loc", &id));
  EXPECT_EQ(id, 1);
  scripts.reset();  // no script table: the built-in again
  EXPECT_TRUE(Function_Find("scrBuildInventory", &id));
  EXPECT_EQ(id, 0);
}

TEST_F(Functions, CallBuiltinByIndex) {
  Function_Add("draw_self", &Builtin_Nothing, 0, false);
  Function_Add("add", &Builtin_Add, -1, false);
  g_log = CallLog();
  RValue a = Real(2), b = Real(3.5);
  RValue* args[2] = {&a, &b};
  Str old("old result");
  RValue result;
  // The string now has two references, old and result. The count of 1 checked below shows that the
  // call gave the second one back.
  RValue_Copy(&result, &old.v);
  // Builtin_Add records these pointers without following them, so the addresses of two distinct
  // objects are enough.
  auto* self = reinterpret_cast<CInstance*>(&a);
  auto* other = reinterpret_cast<CInstance*>(&b);
  // The 2 is the argument count and the 1 is the table index. The sum is 2 + 3.5 = 5.5.
  EXPECT_EQ(ZRKVL_CallBuiltin(self, other, &result, 2, 1, args), &result);
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.argc, 2);
  EXPECT_EQ(g_log.args, (std::vector<double>{2, 3.5}));
  EXPECT_EQ(g_log.resultKindOnEntry, VALUE_UNDEFINED);  // released and undefined first
  EXPECT_EQ(g_log.current, &g_BuiltinFunctions[1]);
  EXPECT_EQ(g_log.self, self);
  EXPECT_EQ(g_log.other, other);
  EXPECT_EQ(result.kind, VALUE_REAL);
  EXPECT_EQ(result.val, 5.5);
  EXPECT_EQ(old.v.pRefString->refCount, 1);  // the old result was released
  EXPECT_EQ(g_pCurrentFunction, nullptr);    // restored
  // A built-in that gives nothing leaves undefined.
  RValue_AssignReal(&result, 9);
  ZRKVL_CallBuiltin(nullptr, nullptr, &result, 0, 0, nullptr);
  EXPECT_EQ(result.kind, VALUE_UNDEFINED);
}

TEST_F(Functions, IndexesOutsideTheTableAreRefused) {
  Function_Add("draw_self", &Builtin_Nothing, 0, false);
  g_log = CallLog();
  // The table holds one record, so 1 is the first index past its end. 100000 and 500000 begin the
  // script and extension ranges, which this call does not resolve.
  for (int32_t index : {1, -1, 99999, 100000, 500000}) {
    RValue result = Real(4);
    const std::string e = ErrorOf([&] { ZRKVL_CallBuiltin(nullptr, nullptr, &result, 0, index, nullptr); });
    EXPECT_EQ(e, "attempting to call built-in function index " + std::to_string(index) +
                     " outside the table of 1 built-ins");
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
  }
  EXPECT_EQ(g_log.calls, 0);
  // With errors suppressed the call is still refused and the result undefined.
  ScopedErrorSuppression suppress;
  RValue result = Real(4);
  // With suppression on, the call returns normally instead of raising, so its return value can be
  // checked. g_ErrorSeen is then the sign that an error occurred.
  EXPECT_EQ(ZRKVL_CallBuiltin(nullptr, nullptr, &result, 0, 7, nullptr), &result);
  EXPECT_EQ(result.kind, VALUE_UNDEFINED);
  EXPECT_TRUE(g_ErrorSeen);
  EXPECT_EQ(g_log.calls, 0);
  // A record without a function is refused too.
  Function_Add("stub", nullptr, 0, false);
  // Index 1 is inside the table now, so it is the null function, not the index, that stops this
  // call.
  EXPECT_EQ(ZRKVL_CallBuiltin(nullptr, nullptr, &result, 0, 1, nullptr), &result);
  EXPECT_EQ(g_log.calls, 0);
}

TEST_F(Functions, MissingArgumentPointersCallWithNoArguments) {
  Function_Add("add", &Builtin_Add, -1, false);
  g_log = CallLog();
  RValue result = Undefined();
  // A count of 3 without an argument array is cut to 0. Otherwise Builtin_Add would read through a
  // null pointer.
  ZRKVL_CallBuiltin(nullptr, nullptr, &result, 3, 0, nullptr);
  EXPECT_EQ(g_log.argc, 0);
  EXPECT_EQ(result.val, 0.0);
  ZRKVL_CallBuiltin(nullptr, nullptr, &result, -4, 0, nullptr);
  EXPECT_EQ(g_log.argc, 0);
}

TEST_F(Functions, ErrorsInsideABuiltinNameItAndRestoreTheCurrentFunction) {
  Function_Add("draw_sprite", &Builtin_Fails, 3, false);
  RValue a = Kind(VALUE_NULL);
  RValue* args[1] = {&a};
  RValue result = Undefined();
  // The message counts arguments from 1, so args[0] is argument 1.
  EXPECT_EQ(ErrorOf([&] { ZRKVL_CallBuiltin(nullptr, nullptr, &result, 1, 0, args); }),
            "draw_sprite argument 1 incorrect type (null) expecting a Boolean (ZRGB)");
  // The built-in left by raising, not by returning, so the pointer has to be put back on that path
  // too.
  EXPECT_EQ(g_pCurrentFunction, nullptr);
}

TEST_F(Functions, AnArgumentThatIsTheResultStaysReadable) {
  Function_Add("echo", &Builtin_Echo, 1, false);
  Str s("same slot");
  RValue slot;
  RValue_Copy(&slot, &s.v);
  RValue* args[1] = {&slot};
  // The call clears the result before the built-in runs, which would destroy this argument if it
  // were read in place. Builtin_Echo therefore has to get a copy made before the clearing.
  ZRKVL_CallBuiltin(nullptr, nullptr, &slot, 1, 0, args);
  ASSERT_EQ(slot.kind, VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(&slot), "same slot");
  // One reference belongs to s and one to slot. The temporary argument copy has already released
  // its own.
  EXPECT_EQ(s.v.pRefString->refCount, 2);
  RValue_Free(&slot);
}

TEST_F(Functions, CallMethodWithIdsAndMethodValues) {
  Function_Add("add", &Builtin_Add, -1, false);
  g_log = CallLog();
  RValue a = Real(4);
  RValue* args[1] = {&a};
  RValue result = Undefined();
  // A built-in index is called through its method value.
  RValue callee = Int32(0);
  ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &callee, args);
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(result.val, 4.0);
  // A number is taken as an id, so 5 fails as an unknown index. The reference, the undefined value
  // and the plain object below fail earlier, as kinds that cannot be called.
  EXPECT_EQ(ErrorOf([&] {
              RValue bad = Real(5);
              ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &bad, args);
            }),
            "attempting to call invalid function with script index 5");
  EXPECT_EQ(ErrorOf([&] {
              RValue bad = Ref(0x1000001, 0);
              ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &bad, args);
            }),
            "argument is not a method, unable to call");
  EXPECT_EQ(ErrorOf([&] {
              RValue bad = Undefined();
              ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &bad, args);
            }),
            "argument is not a method, unable to call");
  // Function objects go to the object model.
  static int s_objectCalls;
  // The lambda has to convert to a plain function pointer and so can capture nothing. It reports
  // through statics, which are reset because they keep their values between runs.
  s_objectCalls = 0;
  static uint32_t s_resultKind;
  ZRObjectBase* fn = NativeFunction_New(
      [](RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
        ++s_objectCalls;
        s_resultKind = r.kind;
        // One argument plus its value 4 gives the 5 checked below.
        r = Real(argc + args[0].val);
      },
      0);
  RValue method = Object(fn);
  result = Real(1);
  ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &method, args);
  EXPECT_EQ(s_objectCalls, 1);
  EXPECT_EQ(s_resultKind, VALUE_UNDEFINED);
  EXPECT_EQ(result.val, 5.0);
  ZRObjectBase* plain = objects.Make(0);
  RValue notMethod = Object(plain);
  EXPECT_EQ(ErrorOf([&] { ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &notMethod, args); }),
            "argument is not a method, unable to call");
  // Scripts by id become their method values (made once, kept by the method
  // cache) before the call.
  ScriptTableScope scripts{{2, "scrTwo"}};
  RValue script = Real(100002);
  ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &script, args);
  // The cache is keyed by the whole id 100002, not by the script's index 2.
  auto* made = static_cast<CScriptRef*>(MethodCache_Find(&g_MethodCache, 100002));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->m_name, "scrTwo");
  EXPECT_EQ(s_objectCalls, 1);
  EXPECT_EQ(ErrorOf([&] {
              RValue missing = Real(100003);
              ZRKVL_CallMethod(nullptr, nullptr, &result, 1, &missing, args);
            }),
            "attempting to call invalid function with script index 100003");
}

TEST_F(Functions, CallExtensionCopiesWithReferences) {
  static int32_t s_calls;
  static int32_t s_refsDuring;
  s_calls = 0;
  // Extension id 3 bound to a runner-style native function (form 2: it takes the
  // values themselves); ids 0 to 2 and 4 stay unbound.
  auto native = std::make_unique<DLL_RFunction>();
  native->module = &s_calls;  // any library: the record is live while it has one
  native->callForm = 2;
  using RunnerStyle = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
  RunnerStyle entry = [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ++s_calls;
    // Read while the call is running: one reference for s and one for the copy that was passed
    // make 2.
    s_refsDuring = argc > 0 ? args[0].pRefString->refCount : -1;
    result = Real(1);
  };
  native->entry = reinterpret_cast<void*>(entry);
  g_ExtensionFunctions.natives.push_back(std::move(native));
  // Both lists have one entry for each extension id. Id 500003 selects position 3, where native
  // holds 0, the index of the record just pushed, and -1 marks an unbound id.
  g_ExtensionFunctions.kind = {-1, -1, -1, 0, -1};
  g_ExtensionFunctions.native = {-1, -1, -1, 0, -1};
  // The table is global, so a destructor empties it however the test is left, an exception
  // included, and the binding cannot reach later tests.
  struct Clear {
    ~Clear() { ExtensionTable_Clear(); }
  } clear;
  Str s("arg");
  RValue* args[1] = {&s.v};
  RValue result = Undefined();
  ZRKVL_CallExtension(nullptr, nullptr, &result, 1, 500003, args);
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(s_refsDuring, 2);                 // the copy held a reference
  EXPECT_EQ(s.v.pRefString->refCount, 1);     // and released it
  EXPECT_EQ(result.val, 1.0);
  // Ids that are not bound call nothing, quietly, and leave the result alone.
  for (int32_t id : {500009, 500004, 500000, 499999}) {
    // 500009 lies past the five entries, 500004 and 500000 hit unbound ones, and 499999 is below
    // the extension range.
    SCOPED_TRACE(id);
    result = Real(7);
    EXPECT_EQ(ErrorOf([&] { ZRKVL_CallExtension(nullptr, nullptr, &result, 1, id, args); }), "");
    EXPECT_EQ(result.val, 7.0);
    EXPECT_EQ(s.v.pRefString->refCount, 1);
  }
  EXPECT_EQ(s_calls, 1);
}

TEST_F(Functions, SmallRoutines) {
  char* copy = ZRStrDup("text");
  EXPECT_STREQ(copy, "text");
  // Text from ZRStrDup belongs to the caller and goes back through ZRFreeBlock. Both accept null.
  ZRFreeBlock(copy);
  EXPECT_EQ(ZRStrDup(nullptr), nullptr);
  ZRFreeBlock(nullptr);
  const char buf[8] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(String_LengthBounded(buf, 8), 2u);
  // The five characters from index 3 hold no terminator, so the bound itself is the answer and
  // nothing past the buffer is read. In the call before, the zero at index 2 stops the count.
  EXPECT_EQ(String_LengthBounded(buf + 3, 5), 5u);
  EXPECT_STREQ(EmptyText, "");
}

}  // namespace
