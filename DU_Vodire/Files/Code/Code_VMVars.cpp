// The interpreter's variable, call, with-block and break handlers, and the
// choice of handler per instruction for the prepared dispatch.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Extension.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Code/Code_VMInternal.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

using namespace vm;

namespace {

// Both casts keep the address as it is, so they are right only while an instance and its object
// base start at the same address.
inline ZRObjectBase* Obj(CInstance* i) { return reinterpret_cast<ZRObjectBase*>(i); }
inline CInstance* Inst(ZRObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// Gives the error messages a printable text for any id, also for the -1 that DecodeReference
// stores when the instruction has no reference word, so no "%s" receives null.
const char* NameOf(int32_t id) {
  const char* n = Variable_GetName(id);
  return n != nullptr ? n : "<unknown variable>";
}

// Accepts a null self and an object without a class name, since the error paths that use it may
// run with either.
const char* ClassNameOf(CInstance* self) {
  ZRObjectBase* o = Obj(self);
  return o != nullptr && o->m_className != nullptr ? o->m_className : "<unknown>";
}

// The static struct of the running code, made on first use.
ZRObjectBase* StaticStruct(VMContext* ctx) {
  CCode* code = ctx->code;
  // Null without running code; the static cases of DoPush, Write and DoBreak test for it before
  // they use the struct.
  if (code == nullptr) return nullptr;
  if (code->m_staticStruct == nullptr) {
    code->m_staticStruct = Script_NewStaticStruct();
    // The struct shares the name's pointer with the code object and makes no copy, so the name has
    // to live as long as the struct does.
    if (code->m_name != nullptr) code->m_staticStruct->m_className = code->m_name;
  }
  return code->m_staticStruct;
}

// The reference part of a variable access, taken off the stack.
struct Access {
  // The variable id from the low bits of the reference word, or -1 for an instruction that has no
  // such word.
  int32_t id;
  // The element index taken off the stack, or VARIABLE_NO_INDEX when the variable is meant as a
  // whole.
  int32_t index;
  // A negative VMTGT_ designator, or a number from 0 up that the by-id functions resolve to an
  // object or instance.
  int32_t target;
  // Set when the access reaches an array in order to write into it; reads then ask for the
  // element's address and may make the array.
  bool forWriting;
  // False after a refused target: the callers then neither read nor write, and DoPush gives
  // undefined.
  bool valid;
};

// The stack grows towards lower addresses, so taking an entry adds to sp. The caller's sp is
// changed here: after the call it stands past the index and the target, if those were on the
// stack. The index lies on top and must be taken first.
Access DecodeReference(uint32_t word, uint32_t ref, bool hasWord, uint8_t*& sp, VMContext* ctx) {
  Access a{hasWord ? static_cast<int32_t>(ref & VMREF_ID_MASK) : -1, VARIABLE_NO_INDEX, 0,
           (ref & VMREF_FOR_WRITING) != 0, true};
  // An access for writing carries an index entry even when its no-index bit is set, so either
  // condition takes 8 bytes off the stack.
  if ((ref & VMREF_NO_INDEX) == 0 || (ref & VMREF_FOR_WRITING) != 0) {
    a.index = Load<int32_t>(sp);
    sp += 8;
  }
  if ((ref & VMREF_TARGET_IN_WORD) != 0) {
    a.target = VM_Imm16(word);
    // Instance ids do not fit the word's signed 16 bits, so they are stored less 100000: an
    // immediate of 5 with this bit names target 100005.
    if ((ref & VMREF_INSTANCE_ID) != 0) a.target += 100000;
  } else {
    a.target = Load<int32_t>(sp);
    sp += 8;
    if (a.target == VMTGT_VALUE || a.target == VMTGT_VALUE_KEY) {
      // The checks could not see these entries: refused.
      VM_Error(ctx, "Variable references invalid object (%d).%s", a.target, NameOf(a.id));
      a.valid = false;
    }
  }
  return a;
}

// Reads an argument of the running code (designator -15): false when the id names none.
bool ArgumentCell(VMContext* ctx, int32_t id, int32_t* index, RValue** cell) {
  // With a count of 40, id 41 is the indexed form, where the index itself chooses the argument; id
  // 42 is argument 0 and id 45 is argument 3 (45 - 40 - 2). In the indexed form the index is used
  // up and reset, so that the caller does not apply it again inside the argument's value. In the
  // other form it stays and selects an element of that argument.
  const int32_t x = g_InstanceBuiltinCount;
  int32_t n;
  if (id == x + 1) {
    n = *index;
    *index = VARIABLE_NO_INDEX;
  } else if (id >= x + 2) {
    n = id - x - 2;
  } else {
    return false;
  }
  *cell = (n >= 0 && static_cast<uint32_t>(n) < ctx->argumentCount) ? &ctx->arguments[n] : nullptr;
  // True with a null cell means an argument id whose argument was not passed. Reads turn that into
  // undefined, writes into a failure.
  return true;
}

// The cell of an argument of an enclosing function (designator -13 at a depth
// above 0): `depth` enclosing-scope links up from the running code's locals,
// that scope's member 0, the object in its member 1, and that object's member
// `slot`. Null when a link or an object on the way is missing.
RValue* EnclosingArgumentCell(VMContext* ctx, int32_t slot, int32_t depth, bool create, ZRObjectBase** holder) {
  ZRObjectBase* scope = ctx->locals;
  // On a locals object, m_poolPrev is the link to the enclosing scope; a depth of 2 follows it
  // twice.
  for (int32_t d = 0; d < depth && scope != nullptr; ++d) scope = scope->m_poolPrev;
  const RValue* first = scope != nullptr ? scope->FindMemberInMap(0) : nullptr;
  ZRObjectBase* outer = first != nullptr ? RValue_ObjectOf(first) : nullptr;
  const RValue* second = outer != nullptr ? outer->FindMemberInMap(1) : nullptr;
  ZRObjectBase* arguments = second != nullptr ? RValue_ObjectOf(second) : nullptr;
  // holder is left untouched on this way out. The read in DoPush relies on that to tell a missing
  // scope from an argument that is merely not set.
  if (arguments == nullptr) return nullptr;
  *holder = arguments;
  // Adding a member is for writes only; a read must not leave new members behind.
  return create ? arguments->GetOrAddMemberInMap(slot) : arguments->FindMemberInMap(slot);
}

// Chooses the message from the flags the failed read left behind, the array error before the
// missing instance. DoPush clears both flags before it reads, otherwise an earlier failure would
// be reported here.
void ReportReadFailure(VMContext* ctx, const Access& a) {
  if (g_ArrayError.set) {
    VM_Error(ctx, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayError.index,
             g_ArrayError.length, a.target, NameOf(a.id), a.id, a.index);
  } else if (g_VariableNoInstance) {
    VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", a.target, Object_GetName(a.target));
  } else {
    // A read through self names the instance the code runs for.
    int32_t target = a.target;
    // Only a real instance has its id printed; for a struct or another kind of self the message
    // keeps the designator.
    if (target == VMTGT_SELF && ctx->self != nullptr && Obj(ctx->self)->m_objectKind == OBJECT_KIND_INSTANCE)
      target = ctx->self->m_id;
    VM_Error(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", target, NameOf(a.id), a.id, a.index);
  }
}

// The member of a slot on the object or, when it has none, along its
// prototype chain; null when no level has it set.
const RValue* MemberAlongChain(ZRObjectBase* o, int32_t slot) {
  // A negative slot, which stands for an unknown name, ends the loop at once. A cell that is
  // present but unset does not hide the prototype's member: the search goes on to the next level.
  for (ZRObjectBase* p = o; p != nullptr && slot >= 0; p = p->m_prototype) {
    const RValue* cell = p->FindMemberInMap(slot);
    if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) return cell;
  }
  return nullptr;
}

// The variable id of a key's text, as the compiled scripts' keyed accesses
// take it: a built-in variable's index, else the slot of the name (added for
// writes).
int32_t KeySlot(const char* text, bool add) {
  // Built-in names come first, so a key spelled like a built-in variable reaches that variable and
  // not a script slot of the same name.
  const int32_t builtin = Variable_BuiltinIndex(text);
  if (builtin >= 0) return builtin;
  // A plain lookup leaves the slot table as it is; otherwise each read of an unknown key would add
  // a name to it.
  return add ? Variable_FindOrAddSlot(text) : Variable_FindSlotOrBuiltin(text);
}

// Reads the member named by a key of a struct (along the prototype chain; a
// getter and setter pair is read through its getter).
bool ReadByKey(ZRObjectBase* o, const RValue* key, RValue* out) {
  // The text is a new block owned by this function. It is needed for the slot lookup only and is
  // freed before any getter can run and throw.
  char* text = RValue_ToNewText(key);
  const RValue* cell = o != nullptr && text != nullptr ? MemberAlongChain(o, KeySlot(text, false)) : nullptr;
  if (text != nullptr) ZRFreeBlock(text);
  // A missing member, a null object or a key without text reads as undefined and counts as
  // success, so DoPush reports no error for it.
  if (cell == nullptr) {
    RValue_SetUndefined(out);
    return true;
  }
  if (JS_IsAccessorPair(cell)) {
    const RValue pair = *cell;  // the getter may move the member map
    AccessorPair_Get(o, out, &pair);
    return true;
  }
  RValue_Copy(out, cell);
  return true;
}

// Reads the member named by a key of a struct of class "Array": its own member
// of that name (no prototype chain; a getter and setter pair is the value read).
bool ReadArrayMemberByKey(ZRObjectBase* o, const RValue* key, RValue* out) {
  RValue target;
  RValue_FromObject(&target, o);
  target.flags = 0;
  // A failed lookup may already have put something into out, so that is freed before undefined
  // takes its place.
  if (!JS_GetMemberByName(&target, key, out)) {
    RValue_Free(out);
    RValue_SetUndefined(out);
  }
  return true;
}

// The keyed read of a struct or instance.
bool ReadMemberByKey(ZRObjectBase* o, const RValue* key, RValue* out) {
  // The choice goes by the class name's exact text; an object without a class name takes the
  // ordinary path along the prototype chain.
  if (o != nullptr && o->m_className != nullptr && std::strcmp(o->m_className, "Array") == 0)
    return ReadArrayMemberByKey(o, key, out);
  return ReadByKey(o, key, out);
}

// Deletes the own member named by a key of a struct; out becomes true when the
// member is gone (or never was). A member as script writes leave it (no
// attributes, a plain value, on a struct or an instance) goes; any other is the
// object's delete operation's to decide, which keeps what is not configurable.
bool DeleteByKey(ZRObjectBase* o, const RValue* key, RValue* out) {
  // Owns the key's text and frees it on each way out, also when the object's delete operation
  // throws.
  struct Text {
    char* t;
    ~Text() {
      if (t != nullptr) ZRFreeBlock(t);
    }
  } text{RValue_ToNewText(key)};
  if (text.t == nullptr) {
    ZRError("could not convert array-style access key to a string");
    // out is not written here, so the caller's prepared value, undefined in DoPop, remains the
    // answer.
    return true;
  }
  bool gone = true;
  // An unknown name gives a negative slot and so no cell; gone then stays true, as deleting what
  // never existed succeeds.
  const int32_t slot = o != nullptr ? KeySlot(text.t, false) : -1;
  RValue* cell = slot >= 0 ? o->FindMemberInMap(slot) : nullptr;
  if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) {
    const ZRObjectBase* held = RValue_ObjectOf(cell);
    // All three conditions must hold for the short way: no attribute bits, a struct or instance as
    // holder, and no accessor pair or property object as the value.
    const bool plain = (cell->flags & (MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE)) == 0 &&
                       (o->m_objectKind == OBJECT_KIND_STRUCT || o->m_objectKind == OBJECT_KIND_INSTANCE) &&
                       (held == nullptr || (held->m_objectKind != OBJECT_KIND_ACCESSOR_PAIR &&
                                            held->m_objectKind != OBJECT_KIND_PROPERTY));
    if (plain) {
      // The cell stays in the member map and is only marked unset. The lookups here treat an unset
      // cell as missing, so a later read goes on to the prototype.
      RValue_Free(cell);
      RValue_InitUnset(cell);
      cell->flags = 0;
    } else {
      RValue answer;
      RValue_SetUndefined(&answer);
      // An object may bring its own delete operation; JS_DeleteProperty serves the others.
      DeletePropertyFn remove = o->m_deleteProperty != nullptr ? o->m_deleteProperty : JS_DeleteProperty;
      remove(o, &answer, text.t, false);
      // Only a boolean true counts. The answer starts as undefined, so an operation that writes
      // nothing is taken as a refusal.
      gone = RValue_Kind(answer) == VALUE_BOOL && answer.val != 0.0;
    }
  }
  RValue_FromBool(out, gone);
  out->flags = 0;
  return true;
}

// Writes the member named by a key of a struct the way the compiled scripts'
// keyed write does (the slot of the name, the member made when missing), or
// through the setter when the member holds a getter and setter pair.
bool WriteByKey(ZRObjectBase* o, const RValue* key, const RValue* value) {
  char* text = RValue_ToNewText(key);
  if (text == nullptr) {
    ZRError("could not convert array-style access key to a string");
    return true;
  }
  // The slot is looked up with adding allowed, so the name gets a slot here even when the object
  // turns out to be null just below.
  const int32_t slot = KeySlot(text, true);
  ZRFreeBlock(text);
  if (o == nullptr) return true;
  const RValue* cell = MemberAlongChain(o, slot);
  // A setter pair takes the write wherever on the chain it was found. A plain member found on a
  // prototype does not: the write then goes to the object itself and hides the inherited one.
  if (cell != nullptr && JS_IsAccessorPair(cell)) {
    const RValue pair = *cell;  // the setter may move the member map
    AccessorPair_Set(o, value, &pair);
    return true;
  }
  return Variable_SetOnObject(o, slot, VARIABLE_NO_INDEX, value);
}

}  // namespace

// ---------------------------------------------------------------- pushes

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMContext*) {
  // The 16-bit immediate is widened with its sign to a full 8-byte integer entry, so later readers
  // may load it as int32 or int64.
  sp -= 8;
  Store<int64_t>(sp, VM_Imm16(word));
  return sp;
}

namespace {
// The record of a string constant push.s pushes: the one this instruction made
// before when it holds the same text (a reference more; strings are never
// changed in place), else a new one that the instruction keeps.
RefCountedString* PushedString(VMContext* ctx, const char* text) {
  // Without a prepared buffer, a text or a valid instruction index there is nowhere to keep the
  // record, and each push makes a string of its own.
  VMPrepared* p = ctx->buffer != nullptr ? VMBuffer_Prepared(ctx->buffer) : nullptr;
  const int32_t at = ctx->instructionIndex - 1;  // the handler runs with the next instruction's index
  if (p == nullptr || text == nullptr || at < 0 || static_cast<uint32_t>(at) >= p->instructionCount)
    return VM_NewString(text);
  // The table is made at the first string push of the code, with one pointer per instruction. The
  // zero fill matters: a null pointer means that nothing is kept yet. The extra entry keeps the
  // size above zero.
  if (p->pushedStrings == nullptr) {
    const size_t bytes = sizeof(RefCountedString*) * (static_cast<size_t>(p->instructionCount) + 1);
    p->pushedStrings = static_cast<RefCountedString**>(MM_ALLOC(bytes));
    std::memset(static_cast<void*>(p->pushedStrings), 0, bytes);
  }
  RefCountedString*& kept = p->pushedStrings[at];
  const size_t length = std::strlen(text);
  // The cheap length test runs before the bytes are compared. A difference means that the constant
  // behind this instruction has changed since the record was made.
  if (kept == nullptr || RefCountedString_Length(kept) != length ||
      std::memcmp(RefCountedString_Text(kept), text, length) != 0) {
    // Gives up only the instruction's own reference; values that still hold the old record keep it
    // alive.
    RefCountedString_Release(kept);
    kept = VM_NewString(text);
    if (kept == nullptr) return nullptr;
  }
  // The pushed entry's reference, taken atomically: the record is shared with
  // values that the collector's thread may release.
  RefCountedString_AddRef(kept);
  return kept;
}
}  // namespace

// Pushes a constant or the value of a variable. Constants and plain arguments of the running call
// leave early. All other variables pass through fixed stages: decode the reference, take a target
// value or key off the stack, read into a local result, release the temporaries, report failures,
// and move the result into its stack place.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const uint32_t op = VM_Opcode(word);
  const uint32_t t = VM_Type1(word);
  if (op == VMOP_PUSH && t != VMT_VARIABLE) {
    switch (t) {
      case VMT_DOUBLE: case VMT_INT64:
        sp -= 8;
        // The operand lies in the instruction stream, so it is copied by bytes, which needs no
        // 8-byte alignment.
        std::memcpy(sp, operand, 8);
        return sp;
      case VMT_FLOAT: case VMT_INT32: case VMT_BOOL:
        sp -= 8;
        // Only four bytes of a float are copied, so the entry is cleared first and its upper half
        // is defined.
        Store<uint64_t>(sp, 0);
        std::memcpy(sp, operand, 4);
        // Integers and booleans are widened with their sign: an operand of -1 fills all 64 bits
        // and also reads as -1 when loaded as int64.
        if (t != VMT_FLOAT) Store<int64_t>(sp, Load<int32_t>(operand));
        return sp;
      case VMT_STRING: {
        const uint32_t index = Load<uint32_t>(operand);
        const auto& strings = VM_Strings();
        sp -= 8;
        // An index past the string table pushes a null string entry, so the stack keeps the depth
        // the following instructions expect.
        Store<RefCountedString*>(sp, index < strings.size() ? PushedString(ctx, strings[index]) : nullptr);
        return sp;
      }
      case VMT_DEBUG_STRING:
        sp -= 8;
        Store<RefCountedString*>(sp, nullptr);
        return sp;
      case VMT_IMMEDIATE:
        sp -= 8;
        Store<int64_t>(sp, VM_Imm16(word));
        return sp;
      default:
        // A type without a case pushes nothing and leaves sp as it was.
        return sp;
    }
  }
  // A variable.
  const bool hasWord = op == VMOP_PUSH;
  // An instruction without a reference word is given one here: its target stands in the word and
  // it has no index. Its id becomes -1 in DecodeReference.
  const uint32_t ref = hasWord ? Load<uint32_t>(operand) : (VMREF_TARGET_IN_WORD | VMREF_NO_INDEX);
  // The shortcut needs exactly the no-index and target-in-word bits in the top four, a scope depth
  // of zero in bits 8 to 15, and an argument that was really passed. Anything else takes the
  // general path below.
  if (hasWord && (ref & 0xF0000000u) == (VMREF_NO_INDEX | VMREF_TARGET_IN_WORD) && VM_Imm16(word) == VMTGT_ARGUMENT_SCOPE &&
      (ref & 0xFF00u) == 0 && (ref & VMREF_ID_MASK) < ctx->argumentCount) {
    // An argument of the running call: the most frequent read of script code.
    sp -= 16;
    CopyValue(RV(sp), &ctx->arguments[ref & 0xFF]);
    return sp;
  }
  Access a = DecodeReference(word, ref, hasWord, sp, ctx);
  RValue target, key;
  RValue_SetUndefined(&target);
  RValue_SetUndefined(&key);
  uint8_t* slot;
  if (a.valid && a.target == VMTGT_VALUE && (ref & VMREF_TARGET_IN_WORD)) {
    // The bytes move from the stack into target, which now holds the entry's reference. The result
    // reuses those 16 bytes, so the stack depth does not change.
    std::memcpy(&target, sp, 16);
    slot = sp;
  } else if (a.valid && a.target == VMTGT_VALUE_KEY && (ref & VMREF_TARGET_IN_WORD)) {
    std::memcpy(&target, sp, 16);
    std::memcpy(&key, sp + 16, 16);
    // Two entries go and one comes: with sp at 100 the target is at 100 and the key at 116, and
    // the result is written at 116.
    slot = sp + 16;
  } else {
    // The target came from the word or an int32 entry that is already taken, so the result needs a
    // new entry of 16 bytes.
    slot = sp - 16;
  }
  RValue result;
  // Starts as unset and not as undefined, because the checks after the read use the unset kind to
  // tell "never assigned" from a variable that really holds undefined.
  RValue_InitUnset(&result);
  result.flags = 0;
  // The target, key and result are released however the push ends: a script
  // error raised by a read leaves through here.
  struct Release {
    RValue* values[3];
    ~Release() {
      for (RValue* v : values) {
        RValue_Free(v);
        RValue_SetUndefined(v);
      }
    }
  } release{{&target, &key, &result}};
  // Cleared right before the read, so that ReportReadFailure sees only what this read sets.
  g_VariableNoInstance = false;
  g_ArrayError.set = 0;
  bool ok = false;
  // Each way out of the switch has to pop this container again; the two early returns do it
  // themselves, the others reach the common pop after the switch.
  GC_PushContainer(nullptr);
  if (!a.valid) {
    RValue_SetUndefined(&result);
  } else {
    const int32_t id = a.id;
    switch (a.target) {
      case VMTGT_SELF:
        ok = ctx->self != nullptr && Variable_GetFromObject(Obj(ctx->self), id, a.index, &result, a.forWriting, a.forWriting);
        break;
      case VMTGT_OTHER:
        ok = ctx->other != nullptr && Variable_GetFromObject(Obj(ctx->other), id, a.index, &result, a.forWriting, a.forWriting);
        break;
      case VMTGT_GLOBAL:
        ok = Variable_GetGlobal(id, a.index, &result, a.forWriting, a.forWriting);
        break;
      case VMTGT_BUILTIN:
        // The order decides what a bare name means: a declared global wins, then the ids of self's
        // own variables, and only the remaining range asks for a built-in. A name that is both
        // global and an instance variable reads the global here.
        if (Variable_IsGlobalDeclared(id)) {
          ok = Variable_GetGlobal(id, a.index, &result, a.forWriting, a.forWriting);
        } else if (id < g_InstanceBuiltinCount || id >= 10000) {
          ok = ctx->self != nullptr && Variable_GetFromObject(Obj(ctx->self), id, a.index, &result, a.forWriting, a.forWriting);
        } else {
          ok = Variable_GetBuiltin(ctx->self, id, a.index, &result);
        }
        break;
      case VMTGT_LOCAL:
      case VMTGT_LOCAL_OR_SELF: {
        ZRObjectBase* locals = ctx->locals;
        if (locals != nullptr && id >= VARIABLE_SLOT_BASE) {
          // A plain local is added when missing and stays unset, which is reported after the
          // switch. The local-or-self form only looks, so that a miss can fall through to self.
          RValue* cell = a.target == VMTGT_LOCAL ? locals->GetOrAddMemberInMap(id) : locals->FindMemberInMap(id);
          if (cell != nullptr) {
            // An access for writing needs an array to go into. A local that holds anything else is
            // replaced by a new array, and its old value is lost.
            if (a.forWriting && RValue_Kind(*cell) != VALUE_ARRAY) {
              RValue_Free(cell);
              RValue_SetArray(cell, Array_New());
              cell->flags = 0;
            }
            ok = Variable_ReadSlot(&result, cell, locals, a.index, a.forWriting, a.forWriting);
          }
        }
        if (!ok && a.target == VMTGT_LOCAL_OR_SELF && ctx->self != nullptr)
          ok = Variable_GetFromObject(Obj(ctx->self), id, a.index, &result, a.forWriting, a.forWriting);
        if (!ok && a.target == VMTGT_LOCAL && RValue_Kind(result) == VALUE_UNSET) ok = true;  // reported as unset below
        break;
      }
      case VMTGT_VALUE: {
        const uint32_t kind = RValue_Kind(target);
        if (g_VMIgnoreBadRefs && (kind == VALUE_UNSET || kind == VALUE_UNDEFINED)) {
          RValue_SetUndefined(&result);
          ok = true;
          break;
        }
        switch (kind) {
          case VALUE_UNSET:
            // The common pop after the switch is skipped by this return, so the container is taken
            // off before the error, which may throw.
            GC_PopContainer();
            Script_ReferenceError("Variable cannot be resolved.");
            return slot;
          case VALUE_OBJECT: case VALUE_PTR:
            ok = target.pObj != nullptr && RValue_Kind(target) == VALUE_OBJECT &&
                 Variable_GetFromObject(target.pObj, id, a.index, &result, a.forWriting, a.forWriting);
            // A pointer value never names an object here; the read counts as failed and is
            // reported below.
            if (RValue_Kind(target) == VALUE_PTR) ok = false;
            break;
          case VALUE_UNDEFINED:
            ZRError("Variable %s.%s(%d, %d) cannot be resolved.", "<undefined>", NameOf(id), id, a.index);
            break;
          case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
            // Texts and numbers are both converted to an integer and used as an object or instance
            // number.
            ok = Variable_GetByTargetId(RValue_AsInt32(&target), id, a.index, &result, a.forWriting, a.forWriting);
            if (!ok && g_VariableNoInstance) ZRError("Unable to find instance for object index %d", RValue_AsInt32(&target));
            break;
          default: {
            // Any other kind names the first object a with-block over its
            // integer value would visit.
            const int32_t objectIndex = RValue_AsInt32(&target);
            RValue index;
            RValue_FromInt(&index, objectIndex);
            ZRObjectBase* o = With_FirstInstance(ctx->self, ctx->other, &index);
            if (o == nullptr) {
              ZRError("Unable to get object for index %d\n", objectIndex);
            } else {
              ok = Variable_GetFromObject(o, id, a.index, &result, a.forWriting, a.forWriting);
            }
            break;
          }
        }
        break;
      }
      case VMTGT_VALUE_KEY: {
        switch (RValue_Kind(target)) {
          case VALUE_ARRAY: {
            // A copy of the bytes without a reference of its own. target still owns the array and
            // releases it later, so this copy must not be freed.
            RValue copy = target;
            ok = Variable_ReadSlot(&result, &copy, nullptr, Real_TruncInt32(RValue_AsReal(&key)), false, false);
            break;
          }
          case VALUE_OBJECT:
            ok = ReadMemberByKey(target.pObj, &key, &result);
            break;
          case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: {
            // A number names an instance: the first one a with-block over it visits.
            ZRObjectBase* o = With_FirstInstance(ctx->self, ctx->other, &target);
            if (o == nullptr) {
              ZRError("Unable to find instance for object index %d", RValue_AsInt32(&target));
            } else {
              ok = ReadMemberByKey(o, &key, &result);
            }
            break;
          }
          case VALUE_UNSET:
            if (g_VMIgnoreBadRefs) {
              RValue_SetUndefined(&result);
              ok = true;
              break;
            }
            GC_PopContainer();
            Script_ReferenceError("Variable cannot be resolved.");
            return slot;
          default:
            if (g_VMIgnoreBadRefs) {
              RValue_SetUndefined(&result);
              ok = true;
              break;
            }
            ZRError("Variable %s.%s(%d, %d) cannot be resolved.", "<undefined>", NameOf(id), id, a.index);
            break;
        }
        break;
      }
      case VMTGT_ARGUMENT_SCOPE: {
        // The id packs two bytes: 0x0203 means argument 3, two scopes out.
        const int32_t slotIndex = id & 0xFF, depth = (id >> 8) & 0xFF;
        if (depth == 0 && static_cast<uint32_t>(slotIndex) < ctx->argumentCount) {
          RValue_Copy(&result, &ctx->arguments[slotIndex]);
          ok = true;
        } else if (depth == 0) {
          // An argument the caller did not pass reads as undefined without an error; writing to
          // it, in contrast, is one.
          RValue_SetUndefined(&result);
          ok = true;
        } else {
          ZRObjectBase* holder = nullptr;
          if (const RValue* cell = EnclosingArgumentCell(ctx, slotIndex, depth, false, &holder)) {
            RValue_Copy(&result, cell);
            ok = true;
          } else {
            ok = holder != nullptr;  // the scope is there, the argument is not set
          }
        }
        break;
      }
      case VMTGT_UNSET:
        // The result stays unset on purpose. The report below leaves this target out, so the unset
        // value itself reaches the stack.
        ok = true;
        break;
      case VMTGT_ARGUMENTS: {
        int32_t index = a.index;
        RValue* cell = nullptr;
        if (ArgumentCell(ctx, id, &index, &cell)) {
          if (cell == nullptr) {
            RValue_SetUndefined(&result);
            ok = true;
          } else {
            ok = Variable_ReadSlot(&result, cell, nullptr, index, a.forWriting, a.forWriting);
          }
        }
        break;
      }
      case VMTGT_STATIC: {
        ZRObjectBase* s = StaticStruct(ctx);
        ok = s != nullptr && Variable_GetFromObject(s, id, a.index, &result, a.forWriting, a.forWriting);
        break;
      }
      case VMTGT_NOONE:
        // The read fails, and the flag makes the report say that no instance was found.
        g_VariableNoInstance = true;
        break;
      default:
        // Numbers from 0 up and the all designator are resolved by id; any other negative
        // designator stays a failure and is reported.
        if (a.target >= 0 || a.target == VMTGT_ALL) {
          ok = Variable_GetByTargetId(a.target, id, a.index, &result, a.forWriting, a.forWriting);
        }
        break;
    }
  }
  GC_PopContainer();
  if (ok && a.forWriting && RValue_Kind(result) == VALUE_PTR && result.ptr != nullptr) {
    // A read for writing gives the address of the element; the operand stack
    // holds the element (an array) itself, so that nothing on it can point into
    // an array that a later write moves.
    const RValue* element = static_cast<const RValue*>(result.ptr);
    RValue_Copy(&result, element);
  }
  // Freed before the errors below are raised. Each is set to undefined afterwards, so that the
  // second free in Release's destructor finds nothing left to drop.
  RValue_Free(&target);
  RValue_SetUndefined(&target);
  RValue_Free(&key);
  RValue_SetUndefined(&key);
  // Once the code is stopped no further error is raised, and a refused target has already been
  // reported by DecodeReference.
  if (!ctx->stopped && a.valid) {
    if (!ok) {
      ReportReadFailure(ctx, a);
    } else if (RValue_Kind(result) == VALUE_UNSET) {
      if (a.target == VMTGT_LOCAL) {
        VM_Error(ctx, "local variable %s(%d) not set before reading it.", NameOf(a.id), a.id);
      } else if (a.target != VMTGT_UNSET) {
        VM_Error(ctx, "Variable %s.%s(%d, %d) not set before reading it.",
                 Variable_TargetClassName(ctx->self, ctx->other, a.target, a.id), NameOf(a.id), a.id, a.index);
      }
    }
  }
  // A failed read can still leave a value in the result; it is dropped before undefined replaces
  // it.
  if (!ok && RValue_Kind(result) != VALUE_UNSET) RValue_Free(&result);
  if (!ok) RValue_SetUndefined(&result);
  // The reference moves with the bytes. Marking the result undefined afterwards keeps the
  // destructor from releasing what the stack now holds.
  std::memcpy(slot, &result, 16);
  RValue_SetUndefined(&result);  // the slot owns it now
  return slot;
}

// The short form for a whole local: it looks only in the locals, takes no index and never adds the
// member. A missing local and an unset one are reported alike.
uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & VMREF_ID_MASK);
  sp -= 16;
  RValue* out = RV(sp);
  RValue* cell = ctx->locals != nullptr ? ctx->locals->FindMemberInMap(id) : nullptr;
  if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) {
    CopyValue(out, cell);
    return sp;
  }
  // The entry gets a valid value before the error is raised, so it never holds leftover bytes.
  RValue_SetUndefined(out);
  VM_Error(ctx, "local variable %s(%d) not set before reading it.", NameOf(id), id);
  return sp;
}

// Works as DoPushLocal does, on the global struct's members; this form neither consults self nor
// checks whether the id was declared as global.
uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & VMREF_ID_MASK);
  sp -= 16;
  RValue* out = RV(sp);
  RValue* cell = g_GlobalStruct != nullptr ? g_GlobalStruct->FindMemberInMap(id) : nullptr;
  if (cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET) {
    RValue_Copy(out, cell);
    return sp;
  }
  RValue_SetUndefined(out);
  VM_Error(ctx, "global variable name '%s' index (%d) not set before reading it.", NameOf(id), id);
  return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & VMREF_ID_MASK);
  sp -= 16;
  RValue* out = RV(sp);
  // The upper bound is tested before the lookup. An id past the table pushes 0 and raises an
  // error.
  if (id >= g_BuiltinVariableCount) {
    RValue_FromReal(out, 0.0);
    out->flags = 0;
    VM_Error(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
    return sp;
  }
  RValue result;
  RValue_InitUnset(&result);
  result.flags = 0;
  // A getter that fails or gives nothing yields undefined, with no error from this handler.
  if (!Variable_GetBuiltin(ctx->self, id, VARIABLE_NO_INDEX, &result) || RValue_Kind(result) == VALUE_UNSET) {
    RValue_SetUndefined(&result);
  }
  std::memcpy(out, &result, 16);
  return sp;
}

// ---------------------------------------------------------------- pops

namespace {

// The value to store, taken from an entry of a declared type (the entry's
// reference moves into it).
void ValueOfEntry(uint32_t type, uint8_t* entry, bool keepInt64, RValue* out) {
  // Afterwards out owns what the entry held, so the caller only moves sp past the entry and must
  // not release it too.
  VM_EntryToValue(type, entry, out);
  // Conversion to a real is exact up to 2^53 in size; beyond that low bits are lost, for example
  // 9007199254740993 is stored as 9007199254740992.
  if (type == VMT_INT64 && !keepInt64) {
    out->val = static_cast<double>(Load<int64_t>(entry));
    out->kind = VALUE_REAL;
  }
}

// Stores a value, or deletes when value is null. Only the local, value-with-key and argument-scope
// cases handle a null value, and DoPop passes null for these three alone. A false return makes
// DoPop report a failed write; cases that raised their own error return true, so that it is not
// reported twice. When pushDelete is set, deleteResult is the answer to push.
bool Write(VMContext* ctx, const Access& a, const RValue* value, RValue* target, RValue* key, bool* pushDelete,
           RValue* deleteResult) {
  const int32_t id = a.id;
  switch (a.target) {
    case VMTGT_SELF:
      return ctx->self != nullptr && Variable_SetOnObject(Obj(ctx->self), id, a.index, value);
    case VMTGT_OTHER:
      return ctx->other != nullptr && Variable_SetOnObject(Obj(ctx->other), id, a.index, value);
    case VMTGT_GLOBAL:
      Variable_SetGlobal(id, a.index, value);
      return true;
    case VMTGT_BUILTIN:
      if (Variable_IsGlobalDeclared(id)) {
        Variable_SetGlobal(id, a.index, value);
        return true;
      }
      // Only built-ins that do not belong to an instance go through the setter table; ids below or
      // above that range are members of self.
      if (id >= g_InstanceBuiltinCount && id < g_BuiltinVariableCount && id < 10000) {
        // A built-in without a setter is read-only. The error is raised here, hence the return of
        // true.
        if (g_BuiltinVariables[id].setter == nullptr) {
          ZRError("unable to set built in variable %s\n", NameOf(id));
          return true;
        }
        RValue copy;
        // The setter takes a value it may change, while the one given here is const, so it works
        // on a copy that is released afterwards.
        RValue_Copy(&copy, value);
        const bool ok = g_BuiltinVariables[id].setter(ctx->self, a.index, &copy);
        RValue_Free(&copy);
        return ok;
      }
      return ctx->self != nullptr && Variable_SetOnObject(Obj(ctx->self), id, a.index, value);
    case VMTGT_LOCAL: {
      ZRObjectBase* locals = ctx->locals;
      if (value == nullptr) {
        // delete: true when the local is undefined (false without locals)
        RValue* cell = locals != nullptr ? locals->FindMemberInMap(id) : nullptr;
        // Nothing is removed from the locals; only the answer is made.
        RValue_FromBool(deleteResult, cell != nullptr && RValue_Kind(*cell) == VALUE_UNDEFINED);
        deleteResult->flags = 0;
        *pushDelete = true;
        return true;
      }
      // A write without locals, or with an id below the first slot number, is dropped and still
      // counts as done.
      if (locals == nullptr || id < VARIABLE_SLOT_BASE) return true;
      // The locals object is named as the container while one of its members changes, and is taken
      // off straight after.
      GC_PushContainer(locals);
      RValue_Assign(locals->GetOrAddMemberInMap(id), value, locals, a.index);
      GC_PopContainer();
      return true;
    }
    case VMTGT_LOCAL_OR_SELF:
      // Unlike the read of the same target, a write does not look at the locals: it goes to a
      // declared global or to self.
      if (Variable_IsGlobalDeclared(id)) {
        Variable_SetGlobal(id, a.index, value);
        return true;
      }
      return ctx->self != nullptr && Variable_SetOnObject(Obj(ctx->self), id, a.index, value);
    case VMTGT_VALUE:
      switch (RValue_Kind(*target)) {
        case VALUE_OBJECT:
          // A null object takes the write without an error and stores nothing.
          return target->pObj == nullptr || Variable_SetOnObject(target->pObj, id, a.index, value);
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
          // A number on the stack names the object or instances to write to, as it does for reads.
          return Variable_SetByTargetIdChecked(RValue_AsInt32(target), id, a.index, value);
        default:
          if (!g_VMIgnoreBadRefs)
            ZRError("Variable %s.%s(%d, %d) cannot be resolved.", ClassNameOf(ctx->self), NameOf(id), id, a.index);
          return true;
      }
    case VMTGT_VALUE_KEY:
      if (value == nullptr) {
        // delete: of a struct's member (anything else deletes nothing)
        if (RValue_Kind(*target) != VALUE_OBJECT) return true;
        *pushDelete = true;
        return DeleteByKey(target->pObj, key, deleteResult);
      }
      switch (RValue_Kind(*target)) {
        case VALUE_ARRAY: {
          // The key is read as a number and cut to an integer index. A bad index sets
          // g_ArrayError, which DoPop checks after Write returns.
          RValue_Assign(target, value, nullptr, Real_TruncInt32(RValue_AsReal(key)));
          return true;
        }
        case VALUE_OBJECT:
          return WriteByKey(target->pObj, key, value);
        default:
          if (!g_VMIgnoreBadRefs)
            ZRError("Variable %s[%s](%d, %d) cannot be resolved.", ClassNameOf(ctx->self), NameOf(id), id, a.index);
          return true;
      }
    case VMTGT_ARGUMENT_SCOPE: {
      // Packed as for reads: the argument in the low byte, the scope depth in the next one.
      const int32_t slotIndex = id & 0xFF, depth = (id >> 8) & 0xFF;
      if (value == nullptr) {
        RValue_FromBool(deleteResult, 0);
        deleteResult->flags = 0;
        *pushDelete = true;
        return true;
      }
      if (depth != 0) {
        ZRObjectBase* holder = nullptr;
        // Here a missing argument member is added, so null means that the enclosing scope itself
        // could not be found.
        RValue* cell = EnclosingArgumentCell(ctx, slotIndex, depth, true, &holder);
        if (cell == nullptr) {
          VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", slotIndex, depth);
          return true;
        }
        GC_PushContainer(holder);
        RValue_Assign(cell, value, holder, VARIABLE_NO_INDEX);
        GC_PopContainer();
        return true;
      }
      // The argument list cannot grow: writing past the number of passed arguments is an error.
      if (static_cast<uint32_t>(slotIndex) >= ctx->argumentCount) {
        VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", slotIndex, depth);
        return true;
      }
      // Freeing first is harmless even when the argument is assigned its own value, because the
      // value came off the stack with its own reference.
      RValue_Free(&ctx->arguments[slotIndex]);
      RValue_Copy(&ctx->arguments[slotIndex], value);
      return true;
    }
    case VMTGT_ARGUMENTS: {
      int32_t index = a.index;
      RValue* cell = nullptr;
      // An id that names no argument, or one that was not passed, is a failed write and gets
      // DoPop's general message.
      if (!ArgumentCell(ctx, id, &index, &cell) || cell == nullptr) return false;
      RValue_Assign(cell, value, nullptr, index);
      return true;
    }
    case VMTGT_STATIC: {
      ZRObjectBase* s = StaticStruct(ctx);
      return s != nullptr && Variable_SetOnObject(s, id, a.index, value);
    }
    default:
      // Numbers from 0 up are resolved by id; the designators without a case above end in the
      // error.
      if (a.target >= 0) return Variable_SetByTargetIdChecked(a.target, id, a.index, value);
      VM_Error(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.target, NameOf(id));
      return true;
  }
}

}  // namespace

// Stores the top value, in several forms. The move form only rearranges the stack. With a first
// type of int32 the value lies above the reference's entries, with variable below them, so the two
// are taken in opposite order. A delete takes no value and pushes a boolean; a second type of
// undefined takes no value either and stores undefined.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (t1 == VMT_IMMEDIATE) {
    // Move form: the two top entries change places, then the stack pointer
    // moves by the instruction's distance, which the checks turned into the
    // bytes of this stack (the entries it passes are of their finding).
    const uint32_t n = VM_EntryBytes(t2);
    // Both entries have the size of the second type, so one buffer of at most 16 bytes is enough.
    // References move with the bytes and no count changes.
    uint8_t tmp[16];
    std::memcpy(tmp, sp, n);
    std::memmove(sp, sp + n, n);
    std::memcpy(sp + n, tmp, n);
    if ((word & 0xFF00) == 0) return sp;
    const std::vector<std::pair<uint32_t, int32_t>>& shifts = VMBuffer_Prepared(ctx->buffer)->moveShifts;
    const auto at = static_cast<uint32_t>(ctx->currentPosition);
    // The list is sorted by position. Searching with the smallest int32 as distance lands on the
    // first pair for this position, whatever its distance is.
    const auto it = std::lower_bound(shifts.begin(), shifts.end(), std::make_pair(at, INT32_MIN));
    if (it == shifts.end() || it->first != at) return sp;
    // A negative distance uncovers stack space that holds old bytes: at -16 two 8-byte entries
    // appear, and both read as 0.
    if (it->second < 0) std::memset(sp + it->second, 0, static_cast<size_t>(-it->second));  // new int32 entries
    return sp + it->second;
  }
  if (t1 != VMT_INT32 && t1 != VMT_VARIABLE) {
    VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const bool hasWord = VM_Opcode(word) == VMOP_POP;
  const uint32_t ref = hasWord ? Load<uint32_t>(operand) : (VMREF_TARGET_IN_WORD | VMREF_NO_INDEX);
  const bool isDelete = t1 == VMT_VARIABLE && t2 == VMT_DELETE;
  const bool none = t1 == VMT_VARIABLE && t2 == VMT_UNDEFINED;
  RValue value, target, key;
  RValue_SetUndefined(&value);
  RValue_SetUndefined(&target);
  RValue_SetUndefined(&key);
  // Released however the pop ends (an error may leave through a throw).
  struct Release {
    RValue* a;
    RValue* b;
    RValue* c;
    ~Release() {
      RValue_Free(a);
      RValue_Free(b);
      RValue_Free(c);
    }
  } release{&value, &target, &key};
  // The value is on top here, so it has to be taken before DecodeReference looks for the index and
  // target.
  if (t1 == VMT_INT32) {
    ValueOfEntry(t2, sp, false, &value);
    sp += VM_EntryBytes(t2);
  }
  Access a = DecodeReference(word, ref, hasWord, sp, ctx);
  // Target and key leave the stack by moving their bytes; from here on the Release object drops
  // their references.
  if (a.valid && (ref & VMREF_TARGET_IN_WORD) != 0 && a.target == VMTGT_VALUE) {
    std::memcpy(&target, sp, 16);
    sp += 16;
  } else if (a.valid && (ref & VMREF_TARGET_IN_WORD) != 0 && a.target == VMTGT_VALUE_KEY) {
    std::memcpy(&target, sp, 16);
    std::memcpy(&key, sp + 16, 16);
    sp += 32;
  }
  // In this form the value lies below the index, the target and the key, so it is reached only
  // once they are gone. An int64 keeps its kind here.
  if (t1 == VMT_VARIABLE && !isDelete && !none) {
    ValueOfEntry(t2, sp, true, &value);
    sp += VM_EntryBytes(t2);
  }
  if ((ref & VMREF_FOR_WRITING) != 0) value.flags &= ~2u;
  bool pushDelete = false;
  RValue deleteResult;
  RValue_SetUndefined(&deleteResult);
  if (a.valid) {
    // Deleting through something that was never set is a reference error; undefined and other
    // kinds go on to the code below.
    if (isDelete && (a.target == VMTGT_VALUE || a.target == VMTGT_VALUE_KEY) && RValue_Kind(target) == VALUE_UNSET) {
      Script_ReferenceError("Cannot find variable to delete");
    }
    g_ArrayError.set = 0;
    // For other targets a delete does not call Write at all: nothing is removed and the answer
    // pushed below is false.
    const bool ok = isDelete ? (a.target == VMTGT_LOCAL || a.target == VMTGT_ARGUMENT_SCOPE ||
                                        a.target == VMTGT_VALUE_KEY
                                    ? Write(ctx, a, nullptr, &target, &key, &pushDelete, &deleteResult)
                                    : true)
                             : Write(ctx, a, &value, &target, &key, &pushDelete, &deleteResult);
    if (!ctx->stopped) {
      if (g_ArrayError.set) {
        VM_Error(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayError.index,
                 g_ArrayError.length, a.target, NameOf(a.id), a.id, a.index);
      } else if (!ok && g_ManagedChangeLock.depth > 0) {
        VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s. %s", NameOf(a.id),
                 g_ManagedChangeLock.reason != nullptr ? g_ManagedChangeLock.reason : "");
      } else if (!ok) {
        VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(a.id));
      }
    }
  }
  if (isDelete) {
    // A delete leaves exactly one 16-byte entry in each case, since the instructions after it
    // expect one; without an answer from Write it is false.
    if (!pushDelete) {
      RValue_FromBool(&deleteResult, 0);
      deleteResult.flags = 0;
    }
    sp -= 16;
    std::memcpy(sp, &deleteResult, 16);
  }
  return sp;
}

// DoPop cut down to the most common store, a whole local from a variable entry. VM_HandlerFor
// picks it by the instruction word alone, so the flags of the reference word still have to be
// tested here.
uint8_t* VM_PopToLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const uint32_t ref = Load<uint32_t>(operand);
  // An index, an access for writing or a target on the stack needs the general handler; nothing
  // has been taken off the stack yet, so it can start afresh.
  if ((ref & (VMREF_NO_INDEX | VMREF_FOR_WRITING | VMREF_TARGET_IN_WORD)) != (VMREF_NO_INDEX | VMREF_TARGET_IN_WORD))
    return DoPop(word, sp, operand, ctx);
  const int32_t id = static_cast<int32_t>(ref & VMREF_ID_MASK);
  RValue* value = RV(sp);
  ZRObjectBase* locals = ctx->locals;
  if (locals != nullptr && id >= VARIABLE_SLOT_BASE) {
    RValue* cell = locals->GetOrAddMemberInMap(id);
    const uint32_t k = RValue_Kind(*value);
    // The old and the new value must both be plain. An old string or object has to be released,
    // and a new one needs its reference and the container, so those go through RValue_Assign.
    if (!RValue_IsCountedKind(k) && !RValue_IsCountedKind(RValue_Kind(*cell)) && k != VALUE_PTR &&
        RValue_Kind(*cell) != VALUE_PTR) {
      // Plain values: no references, no barrier.
      *cell = *value;
      return sp + 16;
    }
    GC_PushContainer(locals);
    RValue_Assign(cell, value, locals, VARIABLE_NO_INDEX);
    GC_PopContainer();
  }
  // The assignment took a reference of its own, so the one held by the stack entry is dropped.
  // Without locals this simply discards the value.
  RValue_Free(value);
  return sp + 16;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  // The dispatch table gives this handler to break instructions too, so they are passed on before
  // the type is looked at.
  if (VM_Opcode(word) == VMOP_BREAK) return DoBreak(word, sp, operand, ctx);
  const uint32_t t = VM_Type1(word);
  switch (t) {
    case VMT_DOUBLE: case VMT_FLOAT: case VMT_INT32: case VMT_INT64: case VMT_BOOL:
      return sp + 8;
    case VMT_STRING:  // types above 6 are not popped
      // The entry owned a reference, which ends with it; the number types above hold none.
      RefCountedString_Release(Load<RefCountedString*>(sp));
      return sp + 8;
    case VMT_VARIABLE: {
      RValue* v = RV(sp);
      if (RValue_Kind(*v) == VALUE_UNSET) {
        // The entry is cleared before the error, which may throw while it still lies on the stack.
        RValue_SetUndefined(v);
        Script_ReferenceError("DoPopNull : Could not find variable");
        return sp + 16;
      }
      RValue_Free(v);
      return sp + 16;
    }
    default:
      return sp;
  }
}

// Two modes, chosen by bit 15 of the word: clear copies the top entries, set exchanges two groups
// of entries.
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMContext*) {
  const uint32_t t = VM_Type1(word);
  // Types above 6 have no stack form to copy, so the instruction does nothing.
  if (((word >> 16) & 0xFF) > 6) return sp;
  const uint32_t w = VM_EntryBytes(t);
  if ((word & 0x8000) == 0) {
    // The field holds the count less one. With a field of 1 and 16-byte entries at sp = 100, the
    // entries at 100 and 116 are copied to 68 and 84, which keeps their order, and the new sp is
    // 68.
    const uint32_t n = (word & 0x7FFF) + 1;
    uint8_t* dst = sp - n * w;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* from = sp + i * w;
      uint8_t* to = dst + i * w;
      if (t == VMT_VARIABLE) {
        // The copy takes its own reference, since both entries will be released separately; the
        // flags are then set to those of the source.
        RValue_Copy(RV(to), RV(from));
        RV(to)->flags = RV(from)->flags;
      } else if (t == VMT_STRING) {
        // A string entry is duplicated as a new record with the same text, so the two entries
        // share no count.
        Store<RefCountedString*>(to, VM_NewString(RefCountedString_Text(Load<RefCountedString*>(from))));
      } else {
        std::memcpy(to, from, 8);
      }
    }
    return dst;
  }
  // The low 11 bits are the number of top entries, the four bits above them the number of entries
  // they go below: 0x8801 gives 1 and 1 and swaps the two top entries.
  const uint32_t n = word & 0x7FF;
  const uint32_t m = (word >> 11) & 0xF;
  if (t != VMT_INT32 && t != VMT_VARIABLE) {
    ZRError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(t));
    return sp;
  }
  // The top n entries go below the next m.
  uint8_t saved[16 * 0x7FF];
  // The buffer holds the largest count, 0x7FF entries of 16 bytes. The move in the middle may
  // overlap itself when the second group is larger, hence memmove. Only bytes move, so no
  // reference count changes.
  std::memcpy(saved, sp, n * w);
  std::memmove(sp, sp + n * w, m * w);
  std::memcpy(sp + m * w, saved, n * w);
  return sp;
}

// ---------------------------------------------------------------- calls

namespace {

// Marks the built-in that is running and puts the earlier one back at the end, so that nested
// calls and calls that throw leave the global right.
struct CurrentFunctionScope {
  BuiltinFunction* saved;
  explicit CurrentFunctionScope(BuiltinFunction* f) : saved(g_pCurrentFunction) { g_pCurrentFunction = f; }
  ~CurrentFunctionScope() { g_pCurrentFunction = saved; }
};

// Frees the arguments and puts the result where they were.
// Runs a call out of the interpreter on the argc arguments at sp, result in
// *result. The arguments are watched while it runs (the stack may move under
// it: ctx->callArguments follows them); if the call throws, they and the result
// are released before the exception goes on. Gives the arguments' place after it.
template <class Call>
uint8_t* CallReleasingOnThrow(VMContext* ctx, uint8_t* sp, int32_t argc, RValue* result, Call&& call) {
  // From here until the call ends, ctx->callArguments and not sp says where the arguments are.
  ctx->callArguments = sp;
  try {
    call();
  } catch (...) {
    ReleaseArguments(RV(ctx->callArguments), static_cast<uint32_t>(argc));
    RValue_Free(result);
    // Cleared once the arguments are released, so that nothing follows them any longer when the
    // exception goes on.
    ctx->callArguments = nullptr;
    throw;
  }
  sp = ctx->callArguments;
  ctx->callArguments = nullptr;
  // The call may have run other script code under a context of its own, so this one is made
  // current again.
  g_VMCurrentContext = ctx;
  return sp;
}

// The result takes the place of the last argument, at the highest address: with three arguments at
// sp = 100 it goes to 132. Without arguments the slot is sp - 16, a new entry. The arguments must
// be released first, because the result overwrites one of them. The result's reference moves to
// the stack.
uint8_t* Replace(uint8_t* sp, int32_t argc, RValue* result) {
  ReleaseArguments(RV(sp), static_cast<uint32_t>(argc));
  uint8_t* slot = sp + 16 * argc - 16;
  std::memcpy(slot, result, 16);
  return slot;
}

uint8_t* CallBuiltin(int32_t index, int32_t argc, uint8_t* sp, VMContext* ctx, CInstance* self) {
  // Covers ids outside the table as well as table entries without a function.
  if (index < 0 || index >= g_BuiltinCount || g_BuiltinFunctions[index].function == nullptr) {
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // The arguments are replaced by undefined before the error is raised, so they are released
    // even if it throws.
    uint8_t* slot = Replace(sp, argc, &undefined);
    VM_Error(ctx, "attempting to call invalid function with script index %d", index);
    return slot;
  }
  BuiltinFunction* f = &g_BuiltinFunctions[index];
  RValue result;
  RValue_SetUndefined(&result);
  // The same protection as in CallReleasingOnThrow. The scope objects live inside the try block,
  // so function marker, trace and profile are closed before the catch part runs.
  ctx->callArguments = sp;
  try {
    CurrentFunctionScope current(f);
    ScopedStackTraceFrame trace(f->name, -1);
    ProfileScope profile(kProfileBuiltin, static_cast<uint32_t>(index));
    f->function(result, self, ctx->other, argc, RV(sp));
  } catch (...) {
    // The arguments are the call's: released when the error leaves it.
    ReleaseArguments(RV(ctx->callArguments), static_cast<uint32_t>(argc));
    RValue_Free(&result);
    ctx->callArguments = nullptr;
    throw;
  }
  sp = ctx->callArguments;  // the stack may have moved (nested calls never move it, but be safe)
  ctx->callArguments = nullptr;
  g_VMCurrentContext = ctx;
  return Replace(sp, argc, &result);
}

}  // namespace

// Used for built-in ids that VM_HandlerFor has already told apart, so the operand's range is not
// sorted again; CallBuiltin still checks the table itself.
uint8_t* VM_CallBuiltinDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  GC_PushContainer(nullptr);
  // Takes the container off again, also when the built-in throws.
  struct Pop {
    ~Pop() { GC_PopContainer(); }
  } pop;
  return CallBuiltin(Load<int32_t>(operand), argc, sp, ctx, ctx->self);
}

uint8_t* VM_CallScriptDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  const int32_t id = Load<int32_t>(operand);
  // Script numbers count from FUNCTION_SCRIPT_BASE, so the first id of that range is script 0.
  return VM_CallScript(Script_Get(id - FUNCTION_SCRIPT_BASE), argc, sp, ctx, nullptr);
}

// A call by id goes to a built-in, a script or an extension function according to the range the id
// lies in. A call of a value takes the callee and self from the stack and accepts numbers, script
// references and function objects. The low 16 bits of the word are the argument count in both
// forms.
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  if (VM_Type1(word) == VMT_INT32) {
    const int32_t id = Load<int32_t>(operand);
    if (id < FUNCTION_SCRIPT_BASE) return CallBuiltin(id, argc, sp, ctx, ctx->self);
    if (id == 499999) {
      // This id takes the script from the first argument, so at least one argument is needed
      // before sp may be read.
      if (argc < 1) {
        RValue undefined;
        RValue_SetUndefined(&undefined);
        VM_Error(ctx, "attempting to call invalid function with script index %d", id);
        return Replace(sp, argc, &undefined);
      }
      // The first argument holds a full function id. It is used up here: of three arguments the
      // script receives two, starting 16 bytes further up.
      const int32_t script = RValue_AsInt32(RV(sp)) - FUNCTION_SCRIPT_BASE;
      RValue_Free(RV(sp));
      return VM_CallScript(Script_Get(script), argc - 1, sp + 16, ctx, nullptr);
    }
    if (id <= FUNCTION_EXTENSION_BASE) return VM_CallScript(Script_Get(id - FUNCTION_SCRIPT_BASE), argc, sp, ctx, nullptr);
    // An id that is not bound calls nothing: its result is undefined.
    RValue result;
    RValue_SetUndefined(&result);
    sp = CallReleasingOnThrow(ctx, sp, argc, &result, [&] {
      Extension_CallById(ctx->self, ctx->other, id - FUNCTION_EXTENSION_BASE, argc, RV(sp), &result);
    });
    return Replace(sp, argc, &result);
  }
  if (VM_Type1(word) != VMT_VARIABLE) {
    VM_Error(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  // A call of a value: the callee, the value naming self, then the arguments.
  RValue callee, selfValue;
  // Callee and self value leave the stack by their bytes and are dropped by Release at the end.
  // They stay alive during the call, which may depend on them.
  std::memcpy(&callee, sp, 16);
  std::memcpy(&selfValue, sp + 16, 16);
  sp += 32;
  struct Release {
    RValue* a;
    RValue* b;
    ~Release() {
      RValue_Free(a);
      RValue_Free(b);
    }
  } release{&callee, &selfValue};
  // The caller's self stays unless the value is an object or a reference that finds an instance; a
  // plain number does not change it.
  CInstance* self = ctx->self;
  bool refNamesNothing = false;  // a ref self value whose with-block would visit nothing
  switch (RValue_Kind(selfValue)) {
    case VALUE_OBJECT: case VALUE_PTR:
      if (selfValue.pObj != nullptr && RValue_Kind(selfValue) == VALUE_OBJECT) self = Inst(selfValue.pObj);
      break;
    case VALUE_REF:
      if (ZRObjectBase* o = With_FirstInstance(ctx->self, ctx->other, &selfValue)) {
        self = Inst(o);
      } else {
        refNamesNothing = true;
      }
      break;
    default: break;
  }
  const uint32_t k = RValue_Kind(callee);
  // A function may be given as a number or as a script reference, whose type stands in the upper
  // 32 bits as DoBreak's push of a reference builds it.
  if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
      (k == VALUE_REF && static_cast<uint32_t>(callee.v64 >> 32) == REF_TYPE_SCRIPT)) {
    const int32_t index = RValue_AsInt32(&callee);
    if (index >= 0 && index < g_BuiltinCount) return CallBuiltin(index, argc, sp, ctx, self);
    if (index >= FUNCTION_SCRIPT_BASE && Script_Get(index - FUNCTION_SCRIPT_BASE) != nullptr) {
      uint8_t* callee_sp = VM_CallScript(Script_Get(index - FUNCTION_SCRIPT_BASE), argc, sp, ctx, nullptr);
      // Self and other change only when the returned stack pointer is the current frame, that is,
      // when the callee's frame is set up and its body still has to run. other must take the old
      // self before self is overwritten.
      if (ctx->callDepth > 0 && reinterpret_cast<uint8_t*>(ctx->frame) == callee_sp) {
        ctx->other = ctx->self;
        ctx->self = self;
      }
      return callee_sp;
    }
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // The arguments are replaced before the error, so they are already released if it throws.
    uint8_t* slot = Replace(sp, argc, &undefined);
    ZRError("attempting to call invalid function with script index %d", index);
    return slot;
  }
  CScriptRef* fn = RValue_FunctionOf(&callee);
  if (fn == nullptr) {
    RValue undefined;
    RValue_SetUndefined(&undefined);
    uint8_t* slot = Replace(sp, argc, &undefined);
    // An unset callee is always an error, while other values that are not functions are passed
    // over when bad references are ignored.
    if (k == VALUE_UNSET) {
      Script_ReferenceError("Invalid callv target");
    } else if (!g_VMIgnoreBadRefs) {
      ZRError("Invalid callv target #2");
    }
    return slot;
  }
  // A bound self object makes the missing instance unimportant, since the function does not need
  // the value then.
  if (refNamesNothing && fn->m_script == nullptr &&
      (RValue_Kind(fn->m_boundSelf) != VALUE_OBJECT || fn->m_boundSelf.pObj == nullptr)) {
    // A native function takes its self from the value; a bytecode one keeps the caller's.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    uint8_t* slot = Replace(sp, argc, &undefined);
    ZRError("Unable to get object for index %d\n", RValue_AsInt32(&selfValue));
    return slot;
  }
  RValue result;
  RValue_SetUndefined(&result);
  // The compiled scripts' method call: the bound self, the bound arguments in
  // front of the given ones, and other by the bound-method option.
  CInstance* other = g_MethodSelfAsOther ? ctx->self : ctx->other;
  sp = CallReleasingOnThrow(ctx, sp, argc, &result, [&] {
    // A function object without code of any kind calls nothing, and its result stays undefined.
    if (fn->m_script == nullptr && fn->m_nativeFunction == nullptr && fn->m_compiledFunction == nullptr) {
      if (!g_VMIgnoreBadRefs) ZRError("Invalid callv target #1");
    } else {
      Method_CallValue(self, other, &result, &callee, argc, RV(sp));
    }
  });
  return Replace(sp, argc, &result);
}

// ---------------------------------------------------------------- with-blocks

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  // The instances are collected before the body first runs, so what the body creates or changes
  // does not alter which ones are visited. The block then keeps a record with the outer self and
  // other, which DoPopEnv works through and finally restores.
  std::vector<CInstance*> visit;
  // In this form the target is a 16-byte value and has to be an object; a number is not accepted
  // here.
  if ((word & (1u << 23)) != 0) {
    RValue v;
    std::memcpy(&v, sp, 16);
    sp += 16;
    if (RValue_Kind(v) == VALUE_OBJECT && v.pObj != nullptr) {
      visit.push_back(Inst(v.pObj));
    } else {
      // Released before the error, which may leave through a throw.
      RValue_Free(&v);
      RValue_SetUndefined(&v);
      VM_Error(ctx, "FOo");
    }
    RValue_Free(&v);
  } else {
    int32_t target = Load<int32_t>(sp);
    sp += 8;
    bool decided = false;
    if (target == VMTGT_VALUE) {
      // Only a constant -9 was checked with its value below it.
      const std::vector<uint32_t>& known = VMBuffer_Prepared(ctx->buffer)->valueWithOffsets;
      // Needs the offsets in ascending order. A -9 that came from a computed value is refused,
      // because nothing shows that a 16-byte value lies below it.
      if (!std::binary_search(known.begin(), known.end(), static_cast<uint32_t>(ctx->currentPosition))) {
        VM_Error(ctx, "invalid with reference");
        return sp;
      }
    }
    if (target == VMTGT_VALUE) {
      RValue v;
      std::memcpy(&v, sp, 16);
      sp += 16;
      // Released however this ends (reading a text as a target may raise an error).
      struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
      } release{&v};
      switch (RValue_Kind(v)) {
        // Undefined becomes noone, which matches none of the cases below, so the block visits
        // nothing.
        case VALUE_UNDEFINED: target = VMTGT_NOONE; break;
        case VALUE_OBJECT:
          if (v.pObj != nullptr) visit.push_back(Inst(v.pObj));
          // The list is final, so the designator cases below are skipped; a null object leaves it
          // empty.
          decided = true;
          break;
        case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
          target = RValue_AsInt32(&v);
          break;
        default:
          ZRError("invalid with reference");
          decided = true;
          break;
      }
    }
    if (!decided) {
      if (target == VMTGT_LOCAL) {
        VM_Error(ctx, "Cannot use local in with statement");
      } else if (target == VMTGT_GLOBAL) {
        VM_Error(ctx, "Cannot use global in with statement");
      } else if (target == VMTGT_SELF || target == VMTGT_BUILTIN) {
        if (ctx->self != nullptr) visit.push_back(ctx->self);
      } else if (target == VMTGT_OTHER) {
        if (ctx->other != nullptr) visit.push_back(ctx->other);
      } else if (target >= 0 || target == VMTGT_ALL) {
        // Runs through the instances of an object, a single instance or all of them; the whole run
        // ends before the first visit starts.
        WithIterator it;
        it.Init(target, ctx->self, ctx->other, 0);
        for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get()) visit.push_back(Inst(o));
      }
    }
  }
  // After an error that stopped the code, neither a record may be pushed nor a jump made.
  if (ctx->stopped) return sp;
  if (visit.empty()) {
    // Nothing to visit: the body is jumped over and no record is pushed.
    VM_Jump(ctx, word);
    return sp;
  }
  VMWithRecord rec;
  rec.savedSelf = ctx->self;
  rec.savedOther = ctx->other;
  // Ties the record to this call, so that DoPopEnv in another call cannot take it.
  rec.callDepth = ctx->callDepth;
  // Visits: one or two in their order, more than two last first.
  CInstance* first;
  // pending is used from its back. For a and b, a runs first and b is pending. For a, b and c, c
  // runs first and a and b are pending, so b follows and a is last.
  if (visit.size() <= 2) {
    first = visit[0];
    if (visit.size() == 2) rec.pending.push_back(visit[1]);
  } else {
    first = visit.back();
    rec.pending.assign(visit.begin(), visit.end() - 1);
  }
  if (visit.size() == 2) {
    // pending's back is the next: already [q2]
  }
  ctx->withs.push_back(std::move(rec));
  // Inside the block other is the self from outside, so it has to be set before self changes.
  ctx->other = ctx->self;
  ctx->self = first;
  return sp;
}

// Ends one pass of a with-block. While instances are pending it makes the next one self and jumps
// back to the body; other stays as DoPushEnv set it. After the last pass the outer self and other
// return.
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  if (ctx->withs.empty() || ctx->withs.back().callDepth != ctx->callDepth) {
    VM_Error(ctx, "invalid with reference");
    return sp;
  }
  VMWithRecord& rec = ctx->withs.back();
  // A middle byte of 0xF0 leaves the block at once: the pending visits are dropped and the outer
  // self and other come back.
  if (((word >> 16) & 0xFF) != 0xF0 && !rec.pending.empty()) {
    ctx->self = rec.pending.back();
    rec.pending.pop_back();
    VM_Jump(ctx, word);
    return sp;
  }
  ctx->self = rec.savedSelf;
  ctx->other = rec.savedOther;
  // rec refers to this element, so it may be removed only after both values have been read from
  // it.
  ctx->withs.pop_back();
  return sp;
}

// ---------------------------------------------------------------- break

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
  // One place for the whole program and not a stack: a second save before the restore replaces the
  // first.
  static GCArrayThing* savedRef = nullptr;
  switch (word & 0xFFFF) {
    case VMBRK_BREAKPOINT:
      // Without a debugger hook a breakpoint does nothing.
      return g_VMDebugBreak != nullptr ? g_VMDebugBreak(word, sp, operand, ctx) : sp;
    case VMBRK_PUSHREF: {
      // The operand has the kind in its top byte and the number in the other 24 bits: 0x02000005
      // is number 5 of the kind REF_TYPE_OBJECT + 2. Kind 14 stands for instances and has a code
      // of its own.
      const uint32_t w = Load<uint32_t>(operand);
      const uint32_t t = w >> 24;
      const uint32_t code = t == 14 ? REF_TYPE_INSTANCE : REF_TYPE_OBJECT + t;
      sp -= 16;
      RValue* v = RV(sp);
      // Kind in the upper 32 bits, number in the lower ones, which is the layout DoCall tests for
      // script references. The value holds no counted reference.
      v->v64 = (static_cast<int64_t>(code) << 32) | (w & 0xFFFFFF);
      v->flags = 0;
      v->kind = VALUE_REF;
      return sp;
    }
    case VMBRK_ISNULLISH: {
      const RValue* v = RV(sp);
      // A null pointer counts as nullish too. The tested value stays on the stack and the answer
      // goes above it.
      const bool nullish = RValue_Kind(*v) == VALUE_UNDEFINED || (RValue_Kind(*v) == VALUE_PTR && v->ptr == nullptr);
      sp -= 8;
      Store<int64_t>(sp, nullish ? 1 : 0);
      return sp;
    }
    case VMBRK_SAVEAREF:
      savedRef = g_LastWrittenArrayHolder;
      return sp;
    case VMBRK_RESTOREAREF:
      g_LastWrittenArrayHolder = savedRef;
      savedRef = nullptr;
      return sp;
    case VMBRK_SETSTATIC: {
      ZRObjectBase* s = StaticStruct(ctx);
      // Member 99999 only marks that the static part has run. The test below asks whether the
      // member exists, not what it holds.
      if (s != nullptr) RValue_FromReal(s->GetOrAddMemberInMap(99999), 1.0);
      return sp;
    }
    case VMBRK_ISSTATICOK: {
      ZRObjectBase* s = ctx->code != nullptr ? StaticStruct(ctx) : nullptr;
      sp -= 8;
      Store<int64_t>(sp, s != nullptr && s->FindMemberInMap(99999) != nullptr ? 1 : 0);
      return sp;
    }
    case VMBRK_SETOWNER:
      g_CurrentArrayOwner = Load<int32_t>(sp);
      return sp + 8;
    // Steps one level into a nested array for writing: the index is taken, and the array entry
    // below it is replaced by its element, which is made an array if it is not one.
    case VMBRK_PUSHAC: {
      const int32_t i = Load<int32_t>(sp);
      sp += 8;
      RValue* v = RV(sp);
      if (RValue_Kind(*v) != VALUE_ARRAY) {
        ZRError("variable is not an array");
        return sp;
      }
      if (i < 0) {
        ZRError("Variable Index [%d] out of range [%d]", i, v->pRefArray != nullptr ? v->pRefArray->length : 0);
        return sp;
      }
      RValue* cell = Array_GetWritableElement(v, i);
      if (cell == nullptr) {
        ZRError("Variable Index [%d] out of range [%d]", i, v->pRefArray != nullptr ? v->pRefArray->length : 0);
        return sp;
      }
      // Whatever the element held before is dropped, since the next level needs an array to write
      // into.
      if (RValue_Kind(*cell) != VALUE_ARRAY) {
        RValue_Free(cell);
        RValue_SetArray(cell, Array_New());
        cell->flags = 0;
      }
      RValue inner;
      // The inner array gets its own reference before the outer one is released, because that
      // release may destroy the cell it was read from.
      RValue_Copy(&inner, cell);
      RValue_Free(v);
      *v = inner;
      return sp;
    }
    case VMBRK_POPAF: {
      // Layout from the top: an index of 8 bytes, the array of 16, the value of 16. All 40 bytes
      // are taken, on the error path as well.
      const int32_t i = Load<int32_t>(sp);
      RValue* array = RV(sp + 8);
      RValue* value = RV(sp + 24);
      if (RValue_Kind(*array) != VALUE_ARRAY) {
        RValue_Free(array);
        RValue_Free(value);
        ZRError("Array setup incorrect");
        return sp + 40;
      }
      g_ArrayError.set = 0;
      RValue_Assign(array, value, nullptr, i);
      RValue_Free(array);
      RValue_Free(value);
      // Raised only after both entries are released, since the error may leave through a throw.
      if (g_ArrayError.set) ZRError("Variable Index [%d] out of range [%d]", g_ArrayError.index, g_ArrayError.length);
      return sp + 40;
    }
    // The reading counterpart of the store above: the index is taken and the array entry is
    // replaced by the element's value. The element is read before the array is released, as it may
    // live only in that array.
    case VMBRK_PUSHAF: {
      const int32_t i = Load<int32_t>(sp);
      sp += 8;
      RValue* v = RV(sp);
      RValue element;
      RValue_SetUndefined(&element);
      g_ArrayError.set = 0;
      const bool ok = Variable_ReadSlot(&element, v, nullptr, i, false, false);
      RValue_Free(v);
      if (!ok) RValue_SetUndefined(&element);
      *v = element;
      if (!ok && g_ArrayError.set) ZRError("Variable Index [%d] out of range [%d]", g_ArrayError.index, g_ArrayError.length);
      return sp;
    }
    case VMBRK_CHKINDEX: {
      const int32_t i = Load<int32_t>(sp);
      // Accepts 0 to 31999. The index stays on the stack for the instruction that uses it.
      if (i < 0) {
        VM_Error(ctx, "Array index must be positive");
      } else if (i >= 32000) {
        VM_Error(ctx, "Array index must be < %d", 32000);
      }
      return sp;
    }
    default:
      VM_Error(ctx, "Unhandled break instruction %08x", word & 0xFFFF);
      return sp;
  }
}

// ---------------------------------------------------------------- dispatch table

VMHandler VM_HandlerFor(uint32_t word, const uint8_t* operand, const BytecodeEnvironment&) {
  // Indexed by the low five bits of the opcode; with 32 entries no word can reach past the end.
  static const VMHandler kTable[32] = {
      DoPush,   DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,         DoDup,        DoConv,
      DoBinary, DoBinary,    DoBinary,     DoBinary,      DoBinary,        DoBinary,      DoBinary,     DoBinary,
      DoBinary, DoNeg,       DoNot,        DoBinary,      DoBinary,        DoSet,         DoBranch,     DoBranchTrue,
      DoBranchFalse, DoCall, DoPushEnv,    DoPopEnv,      DoRet,           DoExit,        DoPopNull,    DoPopNull,
  };
  // The special handlers are tried before the table. Each of them assumes what is tested here
  // about the word or the id, so a condition may be loosened only together with its handler.
  const uint32_t op = VM_Opcode(word);
  const uint32_t low = op & 31;
  // Type byte 0x55 means variable to variable, and 0xFFF9 is -7 as a signed 16-bit target. Bit
  // 0x40 must be set as well, because VM_PopToLocal reads an operand word.
  if (low == 5 && ((word >> 16) & 0xFF) == 0x55 && (word & 0xFFFF) == 0xFFF9 && (op & 0x40) != 0) return VM_PopToLocal;
  if (low == 7 && ((word >> 16) & 0xFF) == 0x52 && (word & 0xF00) == 0) return VM_ConvIntToVariable;
  if (op == VMOP_CALL && VM_Type1(word) == VMT_INT32) {
    // The id is part of the instruction, so its range can be decided once here and not at each
    // call. Negative ids, extension ids and 499999, whose script comes from the first argument,
    // stay with DoCall.
    const int32_t id = Load<int32_t>(operand);
    if (id >= 0 && id < FUNCTION_SCRIPT_BASE) return VM_CallBuiltinDirect;
    if (id >= FUNCTION_SCRIPT_BASE && id <= FUNCTION_EXTENSION_BASE && id != 499999) return VM_CallScriptDirect;
  }
  return kTable[low];
}
