// JSON conversion of script values (json-c trees and text) and its built-ins.
#include "DU_Vodire/Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Both hooks may stay null. Without this one, asset references are written with the id "(-1)";
// without the next one, an asset tag is read back as a reference with index -1.
bool (*g_pJsonAssetNameHook)(int32_t index, int32_t type, std::string* name) = nullptr;
int32_t (*g_pJsonAssetFindHook)(const char* name, int32_t* type) = nullptr;

namespace {

// json-c nests its tokenizer this deep at most.
constexpr int kJsonMaxDepth = 128;

// Points at a literal or at json-c's own description text, so it is not freed. A successful parse
// does not clear it; it keeps the text of the last failure.
const char* g_LastError = "";

// The conversion state of one call: the filter or reviver (a callable value or
// none), the keep-tags flag and the instances callbacks run with. Saved and
// restored around each built-in, so conversions nest.
struct JsonCallState {
  // Borrowed pointers into the argument array of the running built-in. They are valid only until
  // that built-in returns, which is why StateScope must put the old state back.
  const RValue* filter = nullptr;
  const RValue* reviver = nullptr;
  bool keepTags = false;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};
JsonCallState g_State;

// The destructor restores the state on every return path. It cannot be copied, since a second copy
// would restore the state a second time, later than intended.
struct StateScope {
  JsonCallState saved;
  StateScope() : saved(g_State) {}
  ~StateScope() { g_State = saved; }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;
};

// Containers being walked (arrays, structs, lists and maps): one met again
// inside itself becomes null.
std::vector<const void*> g_Walking;

// The destructor pops the last entry, which is right only because scopes end in the reverse order
// of their start. A container used twice side by side, as in [b, b], is written in full both
// times; only one still open further up counts as met again.
struct WalkScope {
  bool entered;
  explicit WalkScope(const void* p) {
    entered = std::find(g_Walking.begin(), g_Walking.end(), p) == g_Walking.end();
    if (entered) g_Walking.push_back(p);
  }
  ~WalkScope() {
    if (entered) g_Walking.pop_back();
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
};

// An owned value released on every way out.
struct Owned {
  RValue v;
  // To move the value out, copy its bits and then set v to undefined, as ToValue does with a
  // reviver's answer. Without the second step the same reference would be released twice.
  Owned() { RValue_SetUndefined(&v); }
  ~Owned() { RValue_Free(&v); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// The key under which a value sits: a text, or an element index.
struct Key {
  // A null text with an index of 0 or more is an element index. A null text with index -1 is the
  // empty key, used for the root value.
  const char* text = nullptr;
  size_t length = 0;
  int64_t index = -1;
};

// Filters and revivers get their key as a string in both cases: element 3 of an array arrives as
// "3", and the root as "".
void KeyValue(RValue* out, const Key& key) {
  if (key.text == nullptr && key.index >= 0) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, key.index);
    corelib::InitString(out, digits, static_cast<size_t>(r.ptr - digits));
  } else {
    corelib::InitString(out, key.text != nullptr ? key.text : "", key.text != nullptr ? key.length : 0);
  }
}

// Calls a filter or reviver with (key, value); result receives its answer.
void CallWithKey(const RValue* callable, const Key& key, const RValue* value, RValue* result) {
  RValue args[2];
  KeyValue(&args[0], key);
  RValue_Copy(&args[1], value);
  // Releases both argument copies even when the callback leaves by unwinding. It is declared after
  // both arguments have been filled, so it does not free raw storage.
  struct Release {
    RValue* a;
    ~Release() {
      RValue_Free(&a[0]);
      RValue_Free(&a[1]);
    }
  } release{args};
  RValue* ptrs[2] = {&args[0], &args[1]};
  ZRKVL_CallMethod(g_State.self, g_State.other, result, 2, callable, ptrs);
}

// Null means that the slot has no usable name; Struct then skips the member, so the placeholder
// text never becomes a JSON key.
const char* MemberName(int32_t slot) {
  const char* name = Variable_GetName(slot);
  if (name != nullptr && std::string_view(name) != "<unknown variable>") return name;
  return nullptr;
}

bool HoldsFunction(const RValue* v) {
  ZRObjectBase* o = RValue_ObjectOf(v);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_FUNCTION;
}

// ---------------------------------------------------------------- tags

// "@ref <type>(<id>)" of a reference value into out.
void RefTag(const RValue* v, std::string* out) {
  // A reference packs its type code in the upper 32 bits and its id in the lower 32. With code
  // 0x2000001 and id 7, v64 is 0x0200000100000007.
  const uint32_t code = static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32);
  const int32_t index = static_cast<int32_t>(v->v64 & 0xFFFFFFFF);
  out->assign("@ref ");
  out->append(RefType_Name(code));
  char id[24];
  // Codes of this range are written by name, not by number. The low 24 bits are the type given to
  // the hook: 0x1000003 asks for type 3.
  if (code >= 0x1000000u && code <= 0x100000Du) {
    std::string name;
    if (g_pJsonAssetNameHook != nullptr && g_pJsonAssetNameHook(index, static_cast<int32_t>(code & 0xFFFFFFu), &name)) {
      out->append("(").append(name).append(")");
    } else {
      out->append("(-1)");
    }
    return;
  }
  // These ranges are written with their plain number. A code in none of the ranges gets its type
  // name without brackets, and RefFromTag answers false for such a text.
  if ((code >= 0x2000001u && code <= 0x2000020u) || (code >= 0x4000001u && code <= 0x4000010u) ||
      (code >= 0x8000001u && code <= 0x8000007u)) {
    const int n = std::snprintf(id, sizeof id, "(%d)", index);
    out->append(id, static_cast<size_t>(n));
  }
}

// A reference from the text after "@ref "; false leaves the value undefined.
bool RefFromTag(const char* text, RValue* out) {
  const char* open = std::strchr(text, '(');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, ')');
  const std::string type(text, static_cast<size_t>(open - text));
  // A missing closing bracket is tolerated: the id then runs to the end of the text.
  const std::string id(open + 1, close != nullptr ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1));
  const int32_t code = RefType_FromName(type.c_str());
  if (code < 0) return false;
  const uint32_t c = static_cast<uint32_t>(code);
  auto makeRef = [&](int32_t index) {
    // The index passes through uint32_t so that a negative one does not spread into the type code:
    // -1 fills only the lower half with 0xFFFFFFFF.
    out->v64 = static_cast<int64_t>((static_cast<uint64_t>(c) << 32) | static_cast<uint32_t>(index));
    out->flags = 0;
    out->kind = VALUE_REF;
  };
  if (c >= 0x1000000u && c <= 0x100000Du) {
    // The first asset of that name, when it is of this very type and still there.
    int32_t type = -1;
    const int32_t index = g_pJsonAssetFindHook != nullptr ? g_pJsonAssetFindHook(id.c_str(), &type) : -1;
    // An asset that is gone or has another type still gives a reference of the requested type,
    // with index -1. The numbered kinds below differ: when their handle does not exist, the value
    // stays undefined.
    const bool found = index >= 0 && type == static_cast<int32_t>(c & 0xFFFFFFu) && Handle_Exists(c, index);
    makeRef(found ? index : -1);
    return true;
  }
  if ((c >= 0x2000001u && c <= 0x2000020u) || (c >= 0x4000001u && c <= 0x4000010u) ||
      (c >= 0x8000001u && c <= 0x8000007u)) {
    int32_t index = 0;
    const auto r = std::from_chars(id.data(), id.data() + id.size(), index);
    if (r.ec != std::errc() || !Handle_Exists(c, index)) return false;
    makeRef(index);
    return true;
  }
  return false;
}

// Decodes a tagged string into out (undefined, fresh); false when the text is
// a plain string.
bool DecodeTag(const char* text, size_t length, RValue* out) {
  if (length == 0 || text[0] != '@') return false;
  // Any text starting with "@ref " counts as a tag, even when it cannot be resolved. The value is
  // then undefined, and the text does not come back as a string.
  if (length >= 5 && std::memcmp(text, "@ref ", 5) == 0) {
    RValue_SetUndefined(out);
    RefFromTag(text + 5, out);
    return true;
  }
  if (length >= 5 && std::memcmp(text, "@i64@", 5) == 0) {
    // The prefix and the suffix take 5 characters each, so a length of 10 or less leaves no room
    // for a digit. Such a text stays a plain string.
    if (length <= 10 || std::memcmp(text + length - 5, "$i64$", 5) != 0) return false;
    unsigned long long bits = 0;
    if (std::sscanf(text, "@i64@%llx", &bits) != 1) return false;
    out->v64 = static_cast<int64_t>(bits);
    out->flags = 0;
    out->kind = VALUE_INT64;
    return true;
  }
  const std::string_view t(text, length);
  double d;
  if (t == "@@nan$$")
    d = std::nan("");
  else if (t == "@@infinity$$")
    d = HUGE_VAL;
  else if (t == "@@-infinity$$")
    d = -HUGE_VAL;
  else
    return false;
  RValue_FromReal(out, d);
  out->flags = 0;
  return true;
}

// ---------------------------------------------------------------- value to JSON

// Walks a value and hands what it finds to an emitter (a text writer or a
// json-c tree builder): the filter, the tags, the marks and the cycle rule live
// here once.
template <typename Emitter>
class ValueWalker {
 public:
  explicit ValueWalker(Emitter& e) : m_out(e) {}

  // The filter sees a container before its members do, and its answer is walked in place of the
  // value, so the members of a replaced container are filtered in turn. The answer is kept in
  // filtered until it has been written.
  void Convert(const Key& key, const RValue* value) {
    if (g_State.filter != nullptr) {
      Owned filtered;
      CallWithKey(g_State.filter, key, value, &filtered.v);
      ConvertKind(&filtered.v);
      return;
    }
    ConvertKind(value);
  }

 private:
  void ConvertKind(const RValue* value) {
    // The marks are extra bits in kind on a number that holds a list or map index. They must be
    // tested before the switch, which would otherwise write the index as an ordinary number.
    if ((value->kind & DS_MARK_MAP) != 0) {
      // Held for the whole walk of the map, nested lists, maps and filter calls included; a nested
      // container takes the guard again.
      DsLockGuard lock;
      CDS_Map* map = g_DsMaps.Get(DS_MarkedIndex(value));
      if (map == nullptr) return m_out.Null();
      return Map(map);
    }
    if ((value->kind & DS_MARK_LIST) != 0) {
      DsLockGuard lock;
      CDS_List* list = g_DsLists.Get(DS_MarkedIndex(value));
      if (list == nullptr) return m_out.Null();
      return List(list);
    }
    switch (RValue_Kind(*value)) {
      case VALUE_INT32:
        return m_out.Int(value->v32);
      case VALUE_INT64: {
        const int64_t i = value->v64;
        // Small integers are written without a decimal point. 2147483647 lies just outside this
        // range and goes on to the double test, which writes it as "2147483647.0" in text.
        if (i >= -2147483647LL && i <= 2147483646LL) return m_out.Int(i);
        const double d = static_cast<double>(i);
        // A larger integer becomes a double only if that loses nothing. The range test comes first
        // because casting 2^63 back to int64_t is undefined. 5000000000 passes; 9007199254740993
        // (2^53 + 1) does not and becomes "@i64@20000000000001$i64$".
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == i)
          return m_out.Double(d);
        char tag[40];
        const int n = std::snprintf(tag, sizeof tag, "@i64@%llx$i64$", static_cast<unsigned long long>(i));
        return m_out.String(tag, static_cast<size_t>(n));
      }
      case VALUE_REAL: {
        const double d = value->val;
        // JSON has no notation for NaN or the infinities, so they travel as tagged strings that
        // DecodeTag turns back into numbers.
        if (std::isnan(d)) return m_out.String("@@nan$$", 7);
        if (std::isinf(d)) return d > 0 ? m_out.String("@@infinity$$", 12) : m_out.String("@@-infinity$$", 13);
        return m_out.Double(d);
      }
      case VALUE_BOOL:
        return m_out.Bool(value->val != 0.0);
      case VALUE_PTR: {
        if (value->ptr == nullptr) return m_out.Null();
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%p", value->ptr);
        return m_out.String(text, static_cast<size_t>(n));
      }
      case VALUE_STRING: {
        const RefCountedString* rec = value->pRefString;
        const char* text = rec != nullptr && rec->text != nullptr ? rec->text : "";
        return m_out.String(text, std::strlen(text));
      }
      case VALUE_ARRAY:
        return Array(value->pRefArray);
      case VALUE_OBJECT:
        if (value->pObj == nullptr) return m_out.Null();
        return Struct(value->pObj);
      case VALUE_REF: {
        std::string tag;
        RefTag(value, &tag);
        return m_out.String(tag.data(), tag.size());
      }
      default:
        return m_out.Null();
    }
  }

  // The length is read again on each pass and the item is looked up afresh, so the loop follows
  // the array if a filter changes its length.
  void Array(RefCountedArray* array) {
    if (array == nullptr) return m_out.Null();
    WalkScope walk(array);
    if (!walk.entered) return m_out.Null();
    m_out.BeginArray();
    for (int32_t i = 0; i < array->length; ++i) {
      m_out.Element();
      Key key;
      key.index = i;
      Convert(key, &array->items[i]);
    }
    m_out.EndArray();
  }

  void List(CDS_List* list) {
    WalkScope walk(list);
    if (!walk.entered) return m_out.Null();
    m_out.BeginArray();
    for (int32_t i = 0; i < list->Size(); ++i) {
      m_out.Element();
      Key key;
      key.index = i;
      Convert(key, list->GetValue(i));
    }
    m_out.EndArray();
  }

  void Map(CDS_Map* map) {
    WalkScope walk(map);
    if (!walk.entered) return m_out.Null();
    m_out.BeginObject();
    // The pairs are gathered first and converted afterwards, so no filter is called from inside
    // ForEach.
    std::vector<DsMapPair*> pairs;
    pairs.reserve(static_cast<size_t>(map->Size()));
    map->ForEach([&](DsMapPair* p) { pairs.push_back(p); });
    for (DsMapPair* p : pairs) {
      Key key;
      char* made = nullptr;
      if (RValue_Kind(p->key) == VALUE_STRING) {
        key.text = RValue_StringText(&p->key);
      } else {
        // JSON keys must be text, so a key of another kind is converted. The new block has to live
        // until Convert returns, because the filter is given the same key text.
        made = RValue_ToNewText(&p->key);
        key.text = made != nullptr ? made : "";
      }
      key.length = std::strlen(key.text);
      m_out.Key(key.text, key.length);
      Convert(key, &p->value);
      if (made != nullptr) ZRFreeBlock(made);
    }
    m_out.EndObject();
  }

  // Whether a member is written: set, not a function, not the static-struct marker.
  static bool Writable(int32_t slot, const RValue* cell) {
    return cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET && slot != STATIC_STRUCT_MARKER_SLOT &&
           !HoldsFunction(cell);
  }

  // Walks the struct itself and then its prototypes, nearest first, and writes all of them into
  // one flat JSON object. Members come in the order of the table's places, which need not be the
  // order in which they were set.
  void Struct(ZRObjectBase* object) {
    WalkScope walk(object);
    if (!walk.entered) return m_out.Null();
    m_out.BeginObject();
    for (ZRObjectBase* level = object; level != nullptr; level = level->m_prototype) {
      const MemberMap* members = level->m_members;
      if (members == nullptr) continue;
      for (int32_t i = 0; i < members->capacity; ++i) {
        const MemberMapEntry e = members->entries[i];
        // A hash of 0 marks an empty place in the member table.
        if (e.hash == 0 || !Writable(e.slot, e.cell)) continue;
        // With x = 1 in the struct and x = 5, y = 2 in its prototype, the output holds x as 1 and
        // y as 2.
        if (level != object && WrittenBelow(object, level, e.slot)) continue;
        const char* name = MemberName(e.slot);
        if (name == nullptr) continue;
        Key key;
        key.text = name;
        key.length = std::strlen(name);
        m_out.Key(key.text, key.length);
        if (RValue_Kind(*e.cell) == VALUE_ACCESSOR) {
          Owned read;
          // The accessor is read on behalf of the struct being written, not the prototype level
          // where it was found, so it sees that struct's own members.
          Variable_ReadSlot(&read.v, e.cell, object, ARRAY_NO_INDEX, false, false);
          Convert(key, &read.v);
        } else {
          Convert(key, e.cell);
        }
      }
    }
    m_out.EndObject();
  }

  // True when a level between object and level (excluded) already wrote the slot:
  // a struct's own member hides a prototype's.
  static bool WrittenBelow(ZRObjectBase* object, ZRObjectBase* level, int32_t slot) {
    // Uses the same Writable test as the writer. A function in the struct therefore does not hide
    // a plain value of the same slot in a prototype, because the function itself was not written.
    for (ZRObjectBase* below = object; below != nullptr && below != level; below = below->m_prototype)
      if (below->m_members != nullptr && Writable(slot, MemberMap_Find(below->m_members, slot))) return true;
    return false;
  }

  Emitter& m_out;
};

// Writes JSON text in the exact layout of json-c's printer for the flags
// JSON_C_TO_STRING_PLAIN, _PRETTY (two blanks of indent) and _SPACED.
class TextEmitter {
 public:
  // The array [1, 2] becomes "[1,2]" in plain style and "[ 1, 2 ]" in spaced style; pretty puts
  // each element on its own line. A blank after the colon comes only with spaced.
  enum Style { kPlain, kPretty, kSpaced };
  // text: the output (appended to).
  TextEmitter(Style style, std::string* text) : m_style(style), m_text(*text) {}

  void Null() { m_text.append("null", 4); }
  void Bool(bool b) { b ? m_text.append("true", 4) : m_text.append("false", 5); }
  void Int(int64_t i) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, i);
    m_text.append(digits, static_cast<size_t>(r.ptr - digits));
  }
  void Double(double d) {
    // "%.17g", with ".0" added when the text has neither a point nor an exponent.
    // Whole numbers below 1e17 print all their digits in that form.
    char digits[40];
    char* end;
    // Negative zero is left out because the cast to an integer would drop its sign; the general
    // path below prints it as "-0.0". A value of 5 takes this path and gives "5.0".
    if (d == std::trunc(d) && std::fabs(d) < 1e17 && !(d == 0.0 && std::signbit(d))) {
      end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(d)).ptr;
      *end++ = '.';
      *end++ = '0';
      m_text.append(digits, static_cast<size_t>(end - digits));
      return;
    }
    // Three bytes are held back so that ".0" still fits. 1e17 prints as "1e+17" and gets no suffix
    // because of its exponent; 0.1 prints as 0.10000000000000001.
    end = std::to_chars(digits, digits + sizeof digits - 3, d, std::chars_format::general, 17).ptr;
    bool plain = true;
    for (const char* p = digits; p < end; ++p)
      if (*p == '.' || *p == 'e') {
        plain = false;
        break;
      }
    if (plain) {
      *end++ = '.';
      *end++ = '0';
    }
    m_text.append(digits, static_cast<size_t>(end - digits));
  }
  void String(const char* text, size_t length) {
    m_text.push_back('"');
    Escape(text, length);
    m_text.push_back('"');
  }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void Element() { Separator(); }
  void Key(const char* text, size_t length) {
    Separator();
    m_text.push_back('"');
    Escape(text, length);
    if (m_style == kPlain || m_style == kPretty)
      m_text.append("\":", 2);
    else
      m_text.append("\": ", 3);
  }

 private:
  // Each open container has one entry in m_hadChildren, so the size of that vector is also the
  // indent level. Open and Close must stay paired.
  void Open(char c) {
    m_text.push_back(c);
    if (m_style == kPretty) m_text.push_back('\n');
    m_hadChildren.push_back(false);
  }
  void Close(char c) {
    const bool had = m_hadChildren.back();
    m_hadChildren.pop_back();
    // An empty container in pretty style gives "[", a newline and "]": the newline comes from
    // Open, and none is added here. The indent is measured after the pop, so the bracket lines up
    // with the parent's level.
    if (m_style == kPretty) {
      if (had) m_text.push_back('\n');
      Indent(m_hadChildren.size());
    }
    if (m_style == kSpaced) m_text.push_back(' ');
    m_text.push_back(c);
  }
  // Runs before every element and key. The comma goes in front of all but the first child, so no
  // trailing comma has to be removed at the end.
  void Separator() {
    if (m_hadChildren.back()) {
      m_text.push_back(',');
      if (m_style == kPretty) m_text.push_back('\n');
    }
    m_hadChildren.back() = true;
    if (m_style == kSpaced) m_text.push_back(' ');
    if (m_style == kPretty) Indent(m_hadChildren.size());
  }
  void Indent(size_t level) { m_text.append(level * 2, ' '); }

  // Ordinary bytes are copied in runs: run marks the first byte not yet written, and an escape
  // flushes everything before it. The text a/b gives a, then \/, then b. Bytes from 0x80 up pass
  // through unchanged, which keeps UTF-8 intact.
  void Escape(const char* text, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const char* esc = nullptr;
      switch (c) {
        case '\b': esc = "\\b"; break;
        case '\n': esc = "\\n"; break;
        case '\r': esc = "\\r"; break;
        case '\t': esc = "\\t"; break;
        case '\f': esc = "\\f"; break;
        case '"': esc = "\\\""; break;
        case '\\': esc = "\\\\"; break;
        case '/': esc = "\\/"; break;
        default:
          if (c >= 0x20) continue;
      }
      m_text.append(text + run, i - run);
      run = i + 1;
      if (esc != nullptr) {
        m_text.append(esc, 2);
      } else {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        m_text.append(u, 6);
      }
    }
    m_text.append(text + run, length - run);
  }

  Style m_style;
  std::string& m_text;
  std::vector<uint8_t> m_hadChildren;
};

// Builds a json-c tree.
class TreeEmitter {
 public:
  // While containers are open, the bottom one owns all the others, because Open attaches each to
  // its parent at once. Releasing that one frees the whole unfinished tree.
  ~TreeEmitter() {
    if (!m_stack.empty()) json_object_put(m_stack.front().object);
    else if (m_root != nullptr) json_object_put(m_root);
  }
  // Hands the finished tree to the caller, who must release it. Clearing m_root keeps the
  // destructor from freeing it as well.
  json_object* Take() {
    json_object* r = m_root;
    m_root = nullptr;
    return r;
  }
  // json-c represents JSON null by a null pointer, so a null pointer is also a valid finished
  // tree.
  void Null() { Put(nullptr); }
  void Bool(bool b) { Put(json_object_new_boolean(b ? 1 : 0)); }
  void Int(int64_t i) { Put(json_object_new_int64(i)); }
  void Double(double d) { Put(json_object_new_double(d)); }
  void String(const char* text, size_t length) { Put(json_object_new_string_len(text, static_cast<int>(length))); }
  void BeginArray() { Open(json_object_new_array()); }
  void EndArray() { Close(); }
  void BeginObject() { Open(json_object_new_object()); }
  void EndObject() { Close(); }
  void Element() {}
  // The key is only remembered here; the next Put uses it. Each level has its own, so a nested
  // object does not disturb its parent's key.
  void Key(const char* text, size_t length) { m_stack.back().key.assign(text, length); }

 private:
  struct Level {
    json_object* object;
    std::string key;
  };
  void Put(json_object* o) {
    if (m_stack.empty()) {
      m_root = o;
      return;
    }
    Level& top = m_stack.back();
    if (json_object_is_type(top.object, json_type_array))
      json_object_array_add(top.object, o);
    else
      json_object_object_add(top.object, top.key.c_str(), o);
  }
  void Open(json_object* o) {
    Put(o);  // owned by its parent from the start, so an error unwinds cleanly
    // Put has just made an outermost container the root. It is taken back until Close, so that
    // while it is open only the stack counts as its owner.
    if (m_stack.empty()) m_root = nullptr;
    m_stack.push_back(Level{o, std::string()});
  }
  void Close() {
    json_object* o = m_stack.back().object;
    m_stack.pop_back();
    if (m_stack.empty()) m_root = o;
  }
  std::vector<Level> m_stack;
  json_object* m_root = nullptr;
};

// Appends the text of a value to *text.
void WriteText(const char* key, const RValue* value, TextEmitter::Style style, std::string* text) {
  TextEmitter out(style, text);
  ValueWalker<TextEmitter> walker(out);
  Key k;
  k.text = key;
  k.length = key != nullptr ? std::strlen(key) : 0;
  walker.Convert(k, value);
}

std::string StringifyText(const char* key, const RValue* value, TextEmitter::Style style) {
  std::string text;
  WriteText(key, value, style, &text);
  return text;
}

// The text of json_stringify into a new string value. The scratch text keeps its
// storage between calls (a nested call from a filter uses its own).
void StringifyInto(RValue& result, const RValue* value, TextEmitter::Style style) {
  // A call made while an outer one is still writing must not touch scratch, so it works in local.
  // Only the outer call resets busy, on every way out, errors included.
  static std::string scratch;
  static bool busy = false;
  std::string local;
  std::string* text = busy ? &local : &scratch;
  const bool outer = !busy;
  busy = true;
  struct Done {
    bool outer;
    ~Done() {
      if (outer) busy = false;
    }
  } done{outer};
  text->clear();
  WriteText(nullptr, value, style, text);
  corelib::SetStringBytes(result, text->data(), text->size());
  // Storage above 64 MiB is given back, so one huge text does not hold its memory for the rest of
  // the run.
  if (outer && text->capacity() > (size_t{64} << 20)) std::string().swap(*text);
}

// ---------------------------------------------------------------- JSON to value

void StoreElement(RefCountedArray* array, int32_t index, RValue* value) {
  RValue* slot = &array->items[index];
  RValue_Free(slot);
  *slot = *value;  // moved
  // The bits have been moved to the slot, so the source must forget them, or its owner would
  // release the same reference again.
  RValue_SetUndefined(value);
  ZRObjectBase* stored = RValue_ObjectOf(slot);
  if (stored == nullptr && RValue_Kind(*slot) == VALUE_ARRAY && slot->pRefArray != nullptr)
    stored = reinterpret_cast<ZRObjectBase*>(slot->pRefArray->holder);
  // The collector must learn that the array now refers to this object. Arrays are not objects
  // themselves, so the holder object stands in for them on both sides.
  if (stored != nullptr) ObjectGC_Barrier(reinterpret_cast<ZRObjectBase*>(array->holder), stored);
}

// result: fresh storage (not released).
void ToValue(RValue* result, const Key& key, json_object* tree) {
  // Gives result a valid empty state before anything can fail. JSON null keeps this value.
  RValue_SetUndefined(result);
  switch (json_object_get_type(tree)) {
    case json_type_null:
      break;
    case json_type_boolean:
      RValue_FromBool(result, json_object_get_boolean(tree) ? 1 : 0);
      result->flags = 0;
      break;
    case json_type_double:
      RValue_FromReal(result, json_object_get_double(tree));
      result->flags = 0;
      break;
    case json_type_int: {
      const int64_t i = json_object_get_int64(tree);
      // Integers that fit become reals and larger ones stay 64-bit. An int64 of 3 is therefore
      // written as 3 and read back as a real; 5000000000 written without a decimal point in the
      // source text is read as VALUE_INT64.
      if (i >= -2147483647LL && i <= 2147483647LL) {
        RValue_FromReal(result, static_cast<double>(i));
        result->flags = 0;
      } else {
        result->v64 = i;
        result->flags = 0;
        result->kind = VALUE_INT64;
      }
      break;
    }
    case json_type_string: {
      const char* text = json_object_get_string(tree);
      const size_t length = static_cast<size_t>(json_object_get_string_len(tree));
      // With keepTags set, a text such as "@@nan$$" stays a string.
      if (g_State.keepTags || !DecodeTag(text, length, result)) corelib::InitString(result, text, length);
      break;
    }
    case json_type_object: {
      Struct_New(result);
      ZRObjectBase* object = result->pObj;
      object->m_className = "___struct___";
      json_object_object_foreach(tree, name, member) {
        Key k;
        k.text = name;
        k.length = std::strlen(name);
        Owned value;
        ToValue(&value.v, k, member);
        // The slot is found or added by name, so parsing can register variable names that the
        // program has not used before.
        Variable_SetOnObject(object, Variable_FindOrAddSlot(name), ARRAY_NO_INDEX, &value.v);
      }
      break;
    }
    case json_type_array: {
      const size_t n = json_object_array_length(tree);
      RefCountedArray* array = n > 0 ? Array_NewWithLength(static_cast<int32_t>(n)) : Array_New();
      RValue_SetArray(result, array);
      // Elements are converted from the last to the first, so a reviver sees the highest index
      // first.
      for (size_t i = n; i-- > 0;) {
        Key k;
        k.index = static_cast<int64_t>(i);
        Owned value;
        ToValue(&value.v, k, json_object_array_get_idx(tree, i));
        StoreElement(array, static_cast<int32_t>(i), &value.v);
      }
      break;
    }
  }
  // Runs after all the members are done, so a reviver sees the innermost values first and a
  // container only with its members already revived. Its answer replaces the value, and the old
  // one is released.
  if (g_State.reviver != nullptr) {
    Owned revived;
    CallWithKey(g_State.reviver, key, result, &revived.v);
    RValue_Free(result);
    *result = revived.v;
    RValue_SetUndefined(&revived.v);
  }
}

// Parses text into a tree; false with the error text set on a parse error or,
// when strict, on trailing characters.
bool ParseTree(const char* text, bool strict, json_object** tree) {
  *tree = nullptr;
  // Text nested deeper than kJsonMaxDepth is reported as a parse error, which also bounds the
  // recursion of ToValue on the parsed tree.
  json_tokener* tok = json_tokener_new_ex(kJsonMaxDepth);
  if (tok == nullptr) {
    g_LastError = "out of memory";
    return false;
  }
  const size_t length = std::strlen(text);
  // The length includes the closing zero byte. Without it a bare number such as 12 would leave the
  // tokener waiting for more digits instead of finishing.
  json_object* parsed = json_tokener_parse_ex(tok, text, static_cast<int>(std::min<size_t>(length + 1, INT32_MAX)));
  const json_tokener_error err = json_tokener_get_error(tok);
  size_t end = json_tokener_get_parse_end(tok);
  json_tokener_free(tok);
  if (err != json_tokener_success) {
    // On failure parsed may be null, which json_object_put accepts.
    json_object_put(parsed);
    g_LastError = json_tokener_error_desc(err);
    return false;
  }
  // White space after the value is allowed, anything else is not: with strict set, "{} x" fails,
  // and without it the rest is ignored. The JSON text null succeeds and still leaves a null tree,
  // so callers must test the tree as well as the answer.
  if (strict) {
    while (end < length && std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end < length) {
      json_object_put(parsed);
      g_LastError = "extra characters at the end of JSON";
      return false;
    }
  }
  *tree = parsed;
  return true;
}

// ---------------------------------------------------------------- JSON to data structures

void DsPlainValue(json_object* tree, RValue* out);

void FillMap(CDS_Map* map, json_object* object);
void FillList(CDS_List* list, json_object* array);

// out: fresh storage.
void DsValue(json_object* tree, RValue* out) {
  switch (json_object_get_type(tree)) {
    case json_type_object: {
      const int32_t index = DS_CreateMap();
      FillMap(g_DsMaps.Get(index), tree);
      RValue_FromReal(out, index);
      out->flags = 0;
      // The value is the index as a real, and the mark in kind says that it belongs to a nested
      // map. ConvertKind looks for the same mark when the structure is written back.
      out->kind |= DS_MARK_MAP;
      break;
    }
    case json_type_array: {
      const int32_t index = DS_CreateList();
      FillList(g_DsLists.Get(index), tree);
      RValue_FromReal(out, index);
      out->flags = 0;
      out->kind |= DS_MARK_LIST;
      break;
    }
    default:
      DsPlainValue(tree, out);
  }
}

// Makes the scalar values for maps and lists. Unlike ToValue, it stores booleans as 1 or 0 and
// always decodes tags, without looking at keepTags.
void DsPlainValue(json_object* tree, RValue* out) {
  RValue_SetUndefined(out);
  switch (json_object_get_type(tree)) {
    case json_type_boolean:
      RValue_FromReal(out, json_object_get_boolean(tree) ? 1.0 : 0.0);
      break;
    case json_type_double:
      RValue_FromReal(out, json_object_get_double(tree));
      break;
    case json_type_int: {
      // Integers outside 32 bits are clamped here instead of becoming 64-bit values: 5000000000 is
      // stored as 2147483647.
      const int64_t i = std::clamp<int64_t>(json_object_get_int64(tree), INT32_MIN, INT32_MAX);
      RValue_FromReal(out, static_cast<double>(i));
      break;
    }
    case json_type_string: {
      const char* text = json_object_get_string(tree);
      const size_t length = static_cast<size_t>(json_object_get_string_len(tree));
      if (!DecodeTag(text, length, out)) corelib::InitString(out, text, length);
      break;
    }
    default:
      break;
  }
  out->flags = 0;
}

void FillMap(CDS_Map* map, json_object* object) {
  // A tree that is not an object leaves the map as it was; a null tree counts as such.
  if (map == nullptr || !json_object_is_type(object, json_type_object)) return;
  json_object_object_foreach(object, name, member) {
    Owned key, value;
    corelib::InitString(&key.v, name, std::strlen(name));
    DsValue(member, &value.v);
    // When Add refuses the pair, a list or map just made for its value has no parent to release
    // it, so it is destroyed here.
    if (!map->Add(&key.v, &value.v)) DS_DestroyNested(&value.v);
  }
}

void FillList(CDS_List* list, json_object* array) {
  if (list == nullptr) return;
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    Owned value;
    DsValue(json_object_array_get_idx(array, i), &value.v);
    list->Add(&value.v);
  }
}

// A new map from an object tree; any other tree is put under "default" first.
int32_t NewMapFromTree(json_object* tree) {
  DsLockGuard lock;
  if (json_object_is_type(tree, json_type_object)) {
    const int32_t index = DS_CreateMap();
    FillMap(g_DsMaps.Get(index), tree);
    return index;
  }
  json_object* wrapper = json_object_new_object();
  // Adding to an object hands over one reference, so an extra one is taken first. Releasing the
  // wrapper then drops only that one, and the caller still owns tree.
  json_object_object_add(wrapper, "default", json_object_get(tree));
  const int32_t index = DS_CreateMap();
  FillMap(g_DsMaps.Get(index), wrapper);
  json_object_put(wrapper);
  return index;
}

// ---------------------------------------------------------------- built-ins

void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 1) {
    ZRError("json_stringify expects a parameter");
    return;
  }
  StateScope scope;
  g_State.self = self;
  g_State.other = other;
  // Something that is not callable counts as no filter and raises no error.
  if (argc >= 3) g_State.filter = RValue_IsCallable(&args[2]) ? &args[2] : nullptr;
  const bool pretty = argc >= 2 && RValue_AsBool(&args[1]);
  // The argument may be the result's own storage: convert a copy.
  Owned value;
  RValue_Copy(&value.v, &args[0]);
  StringifyInto(result, &value.v, pretty ? TextEmitter::kPretty : TextEmitter::kPlain);
}

void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 1 || RValue_Kind(args[0]) != VALUE_STRING) {
    ZRError("json_parse : expects a string argument");
    return;
  }
  StateScope scope;
  g_State.self = self;
  g_State.other = other;
  g_State.reviver = argc >= 2 && RValue_Kind(args[1]) != VALUE_UNDEFINED && RValue_IsCallable(&args[1]) ? &args[1] : nullptr;
  g_State.keepTags = argc >= 3 && RValue_AsBool(&args[2]);
  corelib::SetUndefined(result);
  if (args[0].pRefString == nullptr || args[0].pRefString->text == nullptr) return;
  // The argument may be the result's own storage: keep the text alive.
  Owned text;
  RValue_Copy(&text.v, &args[0]);
  json_object* tree = nullptr;
  // A failed parse leaves the result undefined, as set above, and raises the error with the
  // parser's text. Trailing characters count as a failure only when the strictJson option is on.
  if (!ParseTree(RValue_StringText(&text.v), g_GameOptions.strictJson, &tree)) {
    ZRError("JSON parse error : %s", g_LastError);
    return;
  }
  // The JSON text null ends here with an undefined result, and the reviver is not called for it.
  if (tree == nullptr) return;
  struct Release {
    json_object* t;
    ~Release() { json_object_put(t); }
  } release{tree};
  Owned value;
  // The root is given to the reviver under the empty key, after everything inside it.
  ToValue(&value.v, Key{"", 0, -1}, tree);
  RValue_Free(&result);
  result = value.v;
  RValue_SetUndefined(&value.v);
}

void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const int32_t index = argc >= 1 ? ZRGetInt32(args, 0) : -1;
  const bool pretty = argc >= 2 && ZRGetBool(args, 1);
  StateScope scope;
  // Starts from an empty state, so a filter belonging to an enclosing json_stringify does not act
  // on this map.
  g_State = JsonCallState{};
  g_State.self = self;
  g_State.other = other;
  std::string text;
  {
    DsLockGuard lock;
    // An index without a map leaves text empty, and the built-in returns an empty string.
    if (g_DsMaps.Get(index) != nullptr) {
      RValue marked;
      RValue_FromReal(&marked, index);
      marked.flags = 0;
      marked.kind |= DS_MARK_MAP;
      text = StringifyText(nullptr, &marked, pretty ? TextEmitter::kPretty : TextEmitter::kPlain);
    }
  }
  // The text is complete by now, so the result is set after the lock has been let go.
  corelib::SetStringBytes(result, text.data(), text.size());
}

// Every input yields a map. Text that does not parse, and the text null, are stored whole as a
// string under "default"; an argument that is not a string is stored there as a number. With the
// text abc the map holds "default" with the value "abc".
void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  if (RValue_Kind(args[0]) == VALUE_STRING) {
    Owned text;
    RValue_Copy(&text.v, &args[0]);
    const char* t = RValue_StringText(&text.v);
    json_object* tree = nullptr;
    if (ParseTree(t, false, &tree) && tree != nullptr) {
      index = NewMapFromTree(tree);
    } else {
      json_object* plain = json_object_new_string(t);
      index = NewMapFromTree(plain);
      json_object_put(plain);
    }
    // Harmless when no tree was made, since json_object_put ignores null.
    json_object_put(tree);
  } else {
    json_object* number = json_object_new_double(RValue_AsReal(&args[0]));
    index = NewMapFromTree(number);
    json_object_put(number);
  }
  corelib::SetRef(result, REFTYPE_DS_MAP, index);
}

}  // namespace

const char* Json_LastError() { return g_LastError; }

// The caller owns the returned tree and releases it with json_object_put; null means JSON null.
// The state in g_State is used as it stands, so a call made during a conversion runs with that
// conversion's filter.
json_object* Json_FromValue(const char* key, const RValue* value) {
  TreeEmitter out;
  ValueWalker<TreeEmitter> walker(out);
  Key k;
  k.text = key;
  k.length = key != nullptr ? std::strlen(key) : 0;
  walker.Convert(k, value);
  return out.Take();
}

void Json_ToValue(RValue* result, const char* key, json_object* tree) {
  // Converted into a separate value first, so result keeps its old content until the new one is
  // complete. The caller keeps ownership of tree.
  Owned value;
  ToValue(&value.v, Key{key, key != nullptr ? std::strlen(key) : 0, -1}, tree);
  RValue_Free(result);
  *result = value.v;
  RValue_SetUndefined(&value.v);
}

// Takes over json and releases it with std::free, so the text must come from malloc or a relative.
// A null json passes the number 0 to the callable; a text that does not parse passes undefined.
void DeferredCall_Queue(const RValue* callable, char* json) {
  RValue argument;
  RValue_SetUndefined(&argument);
  if (json != nullptr) {
    Json_Parse(&argument, json);
    std::free(json);
  } else {
    RValue_FromReal(&argument, 0);
  }
  DeferredCall_Push(callable, &argument);
  RValue_Free(&argument);
}

// The result is released first, so it must hold a valid value on entry. Null text counts as
// success with an undefined result; false means a parse error, with its text in Json_LastError.
bool Json_Parse(RValue* result, const char* text) {
  RValue_Free(result);
  RValue_SetUndefined(result);
  if (text == nullptr) return true;
  json_object* tree = nullptr;
  if (!ParseTree(text, g_GameOptions.strictJson, &tree)) return false;
  if (tree != nullptr) {
    Json_ToValue(result, "", tree);
    json_object_put(tree);
  }
  return true;
}

bool Json_DsMapToString(int32_t mapIndex, std::string* out) {
  // Kept until the text is finished, so the map found by the test is the one that is written.
  DsLockGuard lock;
  if (g_DsMaps.Get(mapIndex) == nullptr) return false;
  StateScope scope;
  g_State = JsonCallState{};
  RValue marked;
  RValue_FromReal(&marked, mapIndex);
  marked.flags = 0;
  marked.kind |= DS_MARK_MAP;
  *out = StringifyText(nullptr, &marked, TextEmitter::kSpaced);
  return true;
}

// A negative mapIndex makes a new map and returns its index. Otherwise the pairs go into the
// existing map and the answer is -1, the same as for null text or a parse error. A root that is
// not an object adds nothing, so a new map then stays empty.
int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex) {
  json_object* tree = nullptr;
  if (text == nullptr || !ParseTree(text, false, &tree)) return -1;
  struct Release {
    json_object* t;
    ~Release() { json_object_put(t); }
  } release{tree};
  DsLockGuard lock;
  if (mapIndex < 0) {
    const int32_t index = DS_CreateMap();
    FillMap(g_DsMaps.Get(index), tree);
    return index;
  }
  FillMap(g_DsMaps.Get(mapIndex), tree);
  return -1;
}

std::string Json_Stringify(const RValue* value, bool pretty) {
  StateScope scope;
  // Clears any filter of an enclosing conversion; the scope puts it back on return.
  g_State = JsonCallState{};
  return StringifyText(nullptr, value, pretty ? TextEmitter::kPretty : TextEmitter::kPlain);
}

// F_JsonEncode and F_JsonStringify test argc themselves before they read an argument, while
// F_JsonDecode reads args[0] straight away and depends on being called with one.
const CoreLibEntry g_JsonEntries[] = {
    {"json_encode", F_JsonEncode, -1},
    CORELIB_ENTRY("json_decode", F_JsonDecode, 1, 1),
    {"json_stringify", F_JsonStringify, -1},
    CORELIB_ENTRY("json_parse", F_JsonParse, 1, 0),
};
const size_t g_JsonEntryCount = sizeof g_JsonEntries / sizeof g_JsonEntries[0];

void Json_RegisterFunctions() { corelib::RegisterTable(g_JsonEntries, g_JsonEntryCount); }
