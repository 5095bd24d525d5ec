// Splitting, joining, concatenating, trimming, replacing and walking strings.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Support/UTF8.h"

using namespace corelib;

// Cuts, joins, replaces, trims and walks script strings for the built-ins listed in the table at
// the end. The entry points check and read their arguments, then mostly hand the work to a shared
// helper: Replace, Trim, Split or JoinRange. Split and Trim describe text as pointer and length
// pairs into the arguments, so that text must stay unchanged until the result has been written.
// Replace and Split advance by whole UTF-8 characters, so a match can begin only at a character
// start. string_foreach calls a script function for the characters it visits and therefore walks a
// copy of its own.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

inline const char* Text(RValue* args, int i) { return TextArg(args, i); }

// Moves p to the next character start at or after the next byte equal to
// first (end when there is none); all-ASCII words are stepped over whole.
inline const char* SkipToCandidate(const char* p, const char* end, char first) {
  // The byte found here may lie inside a longer character, so it is only a candidate; the steps
  // below decide where a character really starts.
  const void* hit = std::memchr(p, first, static_cast<size_t>(end - p));
  if (hit == nullptr) return end;
  const char* target = static_cast<const char*>(hit);
  int64_t skipped;
  if (UTF8_CountStarts(p, target, &skipped, end)) return target;  // well-formed: the walk lands there
  // The slow walk can end beyond target when target sits inside a character. The byte at p may
  // then differ from first, which does no harm because Replace compares the full text again.
  while (p < target) {
    if (p + 8 <= target) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // The mask picks the top bit of each of the eight bytes. All clear means eight one-byte
      // characters, so a jump of 8 still lands on a character start.
      if ((w & 0x8080808080808080ull) == 0) {  // the text holds no zero byte before end
        p += 8;
        continue;
      }
    }
    p += UTF8_CharBytes(p);
  }
  return p;
}

// Copies the text in runs: run marks the first byte not yet copied and p the place being tested.
// With all false, only the first match is replaced.
void Replace(RValue& result, RValue* args, bool all) {
  const char* t = Text(args, 0);
  const char* sub = Text(args, 1);
  const char* with = Text(args, 2);
  const size_t len = std::strlen(t);
  const size_t subLen = std::strlen(sub);
  // An empty search text would match everywhere without moving p, and replacing all would never
  // end. The text is returned as it is.
  if (subLen == 0) {
    SetStringBytes(result, t, len);
    return;
  }
  const size_t withLen = std::strlen(with);
  const char* end = t + len;
  std::string out;
  out.reserve(len < 256 ? 256 : len);
  const char* run = t;
  const char* p = t;
  while (static_cast<size_t>(end - p) >= subLen) {
    if (std::memcmp(p, sub, subLen) == 0) {
      out.append(run, static_cast<size_t>(p - run));
      out.append(with, withLen);
      // The search goes on behind the match in the source, so inserted text is never searched
      // itself. Replacing "a" by "aa" in "aba" gives "aabaa", and replacing "aa" by "b" in "aaa"
      // gives "ba".
      p += subLen;
      run = p;
      if (!all) break;
      continue;
    }
    p += UTF8_CharBytes(p);
    p = SkipToCandidate(p, end, sub[0]);
  }
  // Adds what follows the last match, or the whole text when nothing matched.
  out.append(run, static_cast<size_t>(end - run));
  SetString(result, out);
}

// Writes the pieces into the result array, from the last index down.
void WritePieces(RValue& result, const std::vector<std::pair<const char*, size_t>>& pieces) {
  RefCountedArray* rec = SetNewArray(result, 0);
  const int32_t n = static_cast<int32_t>(pieces.size());
  if (n == 0) return;
  // Items are written only once the array has room for all n of them. No pieces at all leaves an
  // empty array.
  if (!Array_Grow(rec, n)) return;
  for (int32_t i = n - 1; i >= 0; --i) InitString(&rec->items[i], pieces[i].first, pieces[i].second);
}

// The split scan over a list of non-empty delimiters.
void Split(RValue& result, const char* t, const std::vector<std::pair<const char*, size_t>>& delims, bool removeEmpty,
           int32_t maxSplits) {
  std::vector<std::pair<const char*, size_t>> pieces;
  const size_t len = std::strlen(t);
  const char* end = t + len;
  // The scan can stop once fewer bytes remain than the shortest delimiter has, as nothing can
  // match any more.
  size_t shortest = SIZE_MAX;
  for (const auto& d : delims) shortest = d.second < shortest ? d.second : shortest;
  const char* piece = t;
  const char* p = t;
  int64_t splits = 0;
  while (splits < maxSplits && !delims.empty() && static_cast<size_t>(end - p) >= shortest) {
    const std::pair<const char*, size_t>* hit = nullptr;
    // The first delimiter in list order wins, not the longest. With "a" before "ab", the text
    // "xaby" splits into "x" and "by".
    for (const auto& d : delims) {
      if (static_cast<size_t>(end - p) >= d.second && std::memcmp(p, d.first, d.second) == 0) {
        hit = &d;
        break;
      }
    }
    if (hit == nullptr) {
      p += UTF8_CharBytes(p);
      continue;
    }
    // A dropped empty piece still uses up a split. Splitting ",,a,b" at "," with removeEmpty and a
    // limit of 2 spends both splits on the leading commas and yields the single piece "a,b".
    if (!(removeEmpty && p == piece)) pieces.emplace_back(piece, static_cast<size_t>(p - piece));
    p += hit->second;
    piece = p;
    ++splits;
  }
  // The rest is one piece, with any delimiters left in it once the limit is reached. Empty text
  // gives one empty piece, or an empty array with removeEmpty.
  if (!(removeEmpty && end == piece)) pieces.emplace_back(piece, static_cast<size_t>(end - piece));
  WritePieces(result, pieces);
}

// Used when no split is to be made. It copies the value itself rather than its text; the push and
// pop around the copy must stay paired.
void OneElementArray(RValue& result, const RValue* value) {
  RefCountedArray* rec = SetNewArray(result, 1);
  GC_PushContainer(rec->holder);
  RValue_Copy(&rec->items[0], value);
  GC_PopContainers(1);
}

// Reads the optional arguments 2 and 3; by default empty pieces are kept and the limit is the
// largest int32_t. False means a limit of zero or less, which callers answer with the unsplit
// value in a one-element array.
bool ReadSplitOptions(int argc, RValue* args, bool* removeEmpty, int32_t* maxSplits) {
  *removeEmpty = argc > 2 ? ZRGetBool(args, 2) : false;
  *maxSplits = argc > 3 ? ZRGetInt32(args, 3) : 2147483647;
  return *maxSplits > 0;
}

// The elements' texts of an array range joined (with a delimiter after every
// element but the last).
void JoinRange(RValue& result, RefCountedArray* arr, int argc, RValue* args, int offsetArg, const char* delim) {
  const int32_t n = arr != nullptr ? arr->length : 0;
  const double offset = argc > offsetArg ? ZRGetReal(args, offsetArg) : 0.0;
  const double count = argc > offsetArg + 1 ? ZRGetReal(args, offsetArg + 1) : static_cast<double>(n);
  int64_t first, c;
  int step;
  std::string out;
  if (String_ExtendedRange(offset, count, n, &first, &c, &step)) {
    const size_t delimLen = delim ? std::strlen(delim) : 0;
    for (int64_t k = 0; k < c; ++k) {
      // A step of -1 joins backwards: first 2 and count 3 visit the elements 2, 1 and 0.
      const int64_t i = first + k * step;
      if (arr->length <= i) break;  // the conversion of an element shortened the array
      out.append(ZRGetString(arr->items, static_cast<int>(i)));
      if (delimLen) out.append(delim, delimLen);
    }
    // The loop adds a delimiter after every element, even when it stops early, so one is cut off
    // here. "a, b, c, " with its 9 bytes shrinks to the 7 of "a, b, c".
    if (delimLen && out.size() >= delimLen) out.resize(out.size() - delimLen);
  }
  SetString(result, out);
}

// The messages differ per built-in, so the shared Trim can report an error under the name the
// script called.
struct TrimNames {
  const char* countError;
  const char* arrayError;
};

// The trim set of argument 1: the texts of an array whose elements are all strings.
bool ReadTrimSet(RValue* args, const TrimNames& names, std::vector<std::pair<const char*, size_t>>* set) {
  RefCountedArray* arr = RValue_Kind(args[1]) == VALUE_ARRAY ? args[1].pRefArray : nullptr;
  if (RValue_Kind(args[1]) != VALUE_ARRAY) {
    ZRErrorText(names.arrayError);
    return false;
  }
  const int32_t n = arr != nullptr ? arr->length : 0;
  // Every element is checked before any is collected, and nothing is converted: one number in the
  // array fails the call. A null array passes as an empty set, which trims nothing.
  for (int32_t i = 0; i < n; ++i) {
    if (RValue_Kind(arr->items[i]) != VALUE_STRING) {
      ZRErrorText(names.arrayError);
      return false;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const char* s = RefCountedString_Text(arr->items[i].pRefString);
    const size_t l = std::strlen(s);
    if (l > 0) set->emplace_back(s, l);  // an empty text would match without moving: skipped
  }
  return true;
}

// Narrows the window from b to e and copies what is left. Errors return before the result is
// written.
void Trim(RValue& result, int argc, RValue* args, bool start, bool end, const TrimNames& names) {
  if (argc != 1 && argc != 2) {
    ZRErrorText(names.countError);
    return;
  }
  std::vector<std::pair<const char*, size_t>> set;
  if (argc == 2 && !ReadTrimSet(args, names, &set)) return;
  const char* t = Text(args, 0);
  const char* b = t;
  const char* e = t + std::strlen(t);
  if (argc == 1) {
    if (start) {
      while (b < e && UTF8_IsWhitespace(b)) b += UTF8_CharBytes(b);
    }
    if (end) {
      // Trailing white space is found by walking forward and remembering the end of the last other
      // character. For "a b  " that end is 3; text of white space only keeps lastEnd at b and
      // gives an empty string.
      const char* lastEnd = b;
      for (const char* p = b; p < e;) {
        const bool white = UTF8_IsWhitespace(p);
        p += UTF8_CharBytes(p);
        if (!white) lastEnd = p;
      }
      e = lastEnd;
    }
  } else {
    if (start) {
      // Each hit restarts at the head of the set, until a full pass finds nothing. The set "ab",
      // "c" reduces "abcabx" to "x".
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& s : set) {
          if (static_cast<size_t>(e - b) >= s.second && std::memcmp(b, s.first, s.second) == 0) {
            b += s.second;
            moved = true;
            break;
          }
        }
      }
    }
    if (end) {
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& s : set) {
          // The length is measured from b, so both ends never claim the same bytes. Trimming "aaa"
          // by "aa" takes two at the start and keeps the last "a".
          if (static_cast<size_t>(e - b) >= s.second && std::memcmp(e - s.second, s.first, s.second) == 0) {
            e -= s.second;
            moved = true;
            break;
          }
        }
      }
    }
  }
  SetStringBytes(result, b, static_cast<size_t>(e - b));
}

}  // namespace

BUILTIN(F_StringReplace) { Replace(result, args, false); }
BUILTIN(F_StringReplaceAll) { Replace(result, args, true); }

BUILTIN(F_StringTrim) {
  static const TrimNames names{"string_trim :: function expects either 1 or 2 arguments",
                               "string_trim :: argument1 should be an array of strings"};
  Trim(result, argc, args, true, true, names);
}
BUILTIN(F_StringTrimStart) {
  static const TrimNames names{"string_trim_start:: function expects either 1 or 2 arguments",
                               "string_trim_start :: argument1 should be an array of strings"};
  Trim(result, argc, args, true, false, names);
}
BUILTIN(F_StringTrimEnd) {
  static const TrimNames names{"string_trim_end :: function expects either 1 or 2 arguments",
                               "string_trim_end :: argument1 should be an array of strings"};
  Trim(result, argc, args, false, true, names);
}

BUILTIN(F_StringSplit) {
  const char* t = Text(args, 0);
  const char* delim = Text(args, 1);
  bool removeEmpty;
  int32_t maxSplits;
  // Split needs delimiters that are not empty, since an empty one would match without moving.
  if (!ReadSplitOptions(argc, args, &removeEmpty, &maxSplits) || *delim == '\0') {
    OneElementArray(result, &args[0]);
    return;
  }
  Split(result, t, {{delim, std::strlen(delim)}}, removeEmpty, maxSplits);
}

BUILTIN(F_StringSplitExt) {
  // Set first, so that the error below leaves an empty array as the result.
  SetNewArray(result, 0);
  const char* t = Text(args, 0);
  if (argc < 2 || RValue_Kind(args[1]) != VALUE_ARRAY) {
    ZRError("string_split_ext :: argument 1 is not an array");
    return;
  }
  bool removeEmpty;
  int32_t maxSplits;
  if (!ReadSplitOptions(argc, args, &removeEmpty, &maxSplits)) {
    OneElementArray(result, &args[0]);
    return;
  }
  RefCountedArray* arr = args[1].pRefArray;
  const int32_t n = arr != nullptr ? arr->length : 0;
  std::vector<std::pair<const char*, size_t>> delims;
  for (int32_t i = 0; i < n; ++i) {
    const char* d = ZRGetString(arr->items, i);
    const size_t l = std::strlen(d);
    // Empty delimiters are left out. If none remain, Split makes no cut and treats the whole text
    // as one piece.
    if (l > 0) delims.emplace_back(d, l);
  }
  Split(result, t, delims, removeEmpty, maxSplits);
}

BUILTIN(F_StringJoin) {
  if (argc < 2) {
    SetString(result, "");
    return;
  }
  const char* delim = Text(args, 0);
  const size_t delimLen = std::strlen(delim);
  std::string out;
  for (int i = 1; i < argc; ++i) {
    out.append(Text(args, i));
    if (i + 1 < argc) out.append(delim, delimLen);
  }
  SetString(result, out);
}

BUILTIN(F_StringJoinExt) {
  if (argc < 2 || RValue_Kind(args[1]) != VALUE_ARRAY) {
    ZRError("string_join_ext :: argument 1 is not an array");
    return;
  }
  // Converting elements can change data while JoinRange runs, as its length check allows for; the
  // copy keeps the delimiter readable throughout.
  const std::string delim = Text(args, 0);
  JoinRange(result, args[1].pRefArray, argc, args, 2, delim.c_str());
}

BUILTIN(F_StringConcat) {
  if (argc < 1) {
    ZRError("string_concat :: needs at least 1 argument to operate on");
    return;
  }
  std::string out;
  for (int i = 0; i < argc; ++i) out.append(Text(args, i));
  SetString(result, out);
}

BUILTIN(F_StringConcatExt) {
  if (argc < 1 || RValue_Kind(args[0]) != VALUE_ARRAY) {
    ZRError("string_concat_ext :: argument 0 is not an array");
    return;
  }
  JoinRange(result, args[0].pRefArray, argc, args, 1, nullptr);
}

BUILTIN(F_StringForeach) {
  const char* t = Text(args, 0);
  // Keep the string alive and unchanged while script code runs.
  RValue text;
  RValue_SetNewString(&text, t);
  text.flags = 0;
  // Frees its value on every way out, including the early returns below.
  struct Release {
    RValue* v;
    ~Release() { RValue_Free(v); }
  } releaseText{&text};
  t = RefCountedString_Text(text.pRefString);
  RValue* fn = argc > 1 ? ZRGetCallable(args, 1, self, other) : nullptr;
  if (fn == nullptr) return;
  RValue callee;
  // The function value is copied too, so a callback that overwrites the variable it came from does
  // not end the walk.
  RValue_Copy(&callee, fn);
  Release releaseCallee{&callee};
  const int32_t n = UTF8_Length(t);
  const double pos = argc > 2 ? ZRGetReal(args, 2) : 1.0;
  const double count = argc > 3 ? ZRGetReal(args, 3) : static_cast<double>(n);
  int64_t first, c;
  int step;
  // Turns a 1-based position into an index, so 2 becomes 1. Zero and negative positions go on
  // unchanged for String_ExtendedRange to interpret.
  if (!String_ExtendedRange(pos > 0 ? pos - 1 : pos, count, n, &first, &c, &step)) return;
  // The byte offsets of the characters of the range, in index order.
  const int64_t lo = step > 0 ? first : first - c + 1;
  // Characters differ in byte length, so their starts are noted in one forward walk; a backward
  // range then reads the list from its end. With first 4 and count 3, lo is 2.
  std::vector<uint32_t> offsets;
  offsets.reserve(static_cast<size_t>(c));
  const char* p = UTF8_Skip(t, lo);
  for (int64_t k = 0; k < c && *p; ++k) {
    offsets.push_back(static_cast<uint32_t>(p - t));
    p += UTF8_CharBytes(p);
  }
  const int64_t visited = static_cast<int64_t>(offsets.size());
  for (int64_t k = 0; k < visited; ++k) {
    const int64_t slot = step > 0 ? k : visited - 1 - k;
    const char* ch = t + offsets[static_cast<size_t>(slot)];
    RValue callArgs[2];
    InitString(&callArgs[0], ch, static_cast<size_t>(UTF8_CharBytes(ch)));
    // Passes the 1-based position in the whole text. In the backward case with lo 2 and three
    // characters, the first call has slot 2 and reports 5.
    RValue_FromReal(&callArgs[1], static_cast<double>(lo + slot + 1));
    callArgs[1].flags = 0;
    RValue* ptrs[2] = {&callArgs[0], &callArgs[1]};
    RValue ret;
    RValue_SetUndefined(&ret);
    struct ReleaseCall {
      RValue* a;
      RValue* r;
      ~ReleaseCall() {
        RValue_Free(&a[0]);
        RValue_Free(r);
      }
    } releaseCall{callArgs, &ret};
    // The return value is freed but not looked at, so a callback cannot end the walk early.
    CallValue(self, other, &callee, &ret, 2, ptrs);
  }
}

#undef BUILTIN

// The header's extern declaration gives this const table external linkage; without that include
// its name would be local to this source.
const CoreLibEntry g_StringPieceEntries[] = {
    CORELIB_ENTRY("string_replace", F_StringReplace, 3, 3),
    CORELIB_ENTRY("string_replace_all", F_StringReplaceAll, 3, 3),
    CORELIB_ENTRY("string_trim", F_StringTrim, 1, 0),
    CORELIB_ENTRY("string_trim_start", F_StringTrimStart, 1, 0),
    CORELIB_ENTRY("string_trim_end", F_StringTrimEnd, 1, 0),
    CORELIB_ENTRY("string_split", F_StringSplit, -1, 2),
    CORELIB_ENTRY("string_split_ext", F_StringSplitExt, -1, 1),
    CORELIB_ENTRY("string_join", F_StringJoin, -1, 0),
    CORELIB_ENTRY("string_join_ext", F_StringJoinExt, -1, 0),
    CORELIB_ENTRY("string_concat", F_StringConcat, -1, 0),
    CORELIB_ENTRY("string_concat_ext", F_StringConcatExt, -1, 0),
    CORELIB_ENTRY("string_foreach", F_StringForeach, -1, 1),
};
const size_t g_StringPieceEntryCount = sizeof(g_StringPieceEntries) / sizeof(g_StringPieceEntries[0]);
