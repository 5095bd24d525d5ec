// Small helpers shared by the core built-ins: result setters, new string
// records, built-in table rows and the bounds-safe merge sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// One row of a family's built-in table.
struct CoreLibEntry {
  const char* name;
  TBuiltinFunction function;
  int32_t argumentCount;
};

// The registered counts are not enforced on calls, so a built-in called with
// fewer arguments than it reads gets the missing ones as undefined values (its
// argument readers then report them in the usual words); argc stays what the
// caller passed. kReads: the number of leading arguments the built-in reads
// whatever argc says.
template <TBuiltinFunction F, int kReads>
void CoreLib_Guarded(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if constexpr (kReads == 0) {
    F(result, self, other, argc, args);
  } else {
    if (argc >= kReads) {
      F(result, self, other, argc, args);
      return;
    }
    RValue padded[kReads];
    for (int i = 0; i < kReads; ++i) {
      if (i < argc) {
        padded[i] = args[i];  // bit for bit: the caller keeps its references
      } else {
        padded[i].v64 = 0;
        padded[i].flags = 0;
        padded[i].kind = VALUE_UNDEFINED;
      }
    }
    F(result, self, other, argc, padded);
  }
}
#define CORELIB_ENTRY(name, fn, count, reads) \
  { name, &CoreLib_Guarded<fn, reads>, count }

namespace corelib {

inline void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  r.val = d;
  r.flags = 0;
  r.kind = VALUE_REAL;
}
inline void SetBool(RValue& r, bool b) {
  RValue_Free(&r);
  r.val = b ? 1.0 : 0.0;
  r.flags = 0;
  r.kind = VALUE_BOOL;
}
inline void SetInt64(RValue& r, int64_t v) {
  RValue_Free(&r);
  r.v64 = v;
  r.flags = 0;
  r.kind = VALUE_INT64;
}
inline void SetUndefined(RValue& r) {
  RValue_Free(&r);
  RValue_SetUndefined(&r);
}
inline void SetPtr(RValue& r, void* p) {
  RValue_Free(&r);
  r.v64 = 0;
  r.ptr = p;
  r.flags = 0;
  r.kind = VALUE_PTR;
}
inline void SetRef(RValue& r, uint32_t code, int32_t index) {
  RValue_Free(&r);
  r.v64 = static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index));
  r.flags = 0;
  r.kind = VALUE_REF;
}
// result := copy of v (v may live inside result's own payload).
inline void SetCopy(RValue& r, const RValue* v) {
  if (&r == v) return;
  RValue tmp;
  RValue_Copy(&tmp, v);
  RValue_Free(&r);
  r = tmp;
}

// A new string record holding len bytes of text (count 1, exact allocation).
inline RefCountedString* NewStringRecord(const char* bytes, size_t len) {
  auto* rec = RefCountedString_NewRecord();
  if (rec == nullptr) return nullptr;
  RefCountedString_NewBuffer(rec, static_cast<uint32_t>(len));
  if (rec->text != nullptr && len > 0 && bytes != nullptr) std::memcpy(rec->text, bytes, len);
  return rec;
}
// result := a new string of len bytes; returns the writable text (len bytes + terminator).
inline char* SetNewStringBuffer(RValue& r, size_t len) {
  RefCountedString* rec = NewStringRecord(nullptr, len);
  RValue_Free(&r);
  r.v64 = 0;
  r.pRefString = rec;
  r.flags = 0;
  r.kind = VALUE_STRING;
  return rec != nullptr ? rec->text : nullptr;
}
inline void SetStringBytes(RValue& r, const char* bytes, size_t len) {
  RefCountedString* rec = NewStringRecord(bytes, len);
  RValue_Free(&r);
  r.v64 = 0;
  r.pRefString = rec;
  r.flags = 0;
  r.kind = VALUE_STRING;
}
inline void SetString(RValue& r, const char* text) { SetStringBytes(r, text, text ? std::strlen(text) : 0); }
inline void SetString(RValue& r, const std::string& s) { SetStringBytes(r, s.data(), s.size()); }

// A fresh value holding a new string (for array elements).
inline void InitString(RValue* v, const char* bytes, size_t len) {
  v->v64 = 0;
  v->pRefString = NewStringRecord(bytes, len);
  v->flags = 0;
  v->kind = VALUE_STRING;
}

// result := a new array of length elements (each the number 0), owned by the
// running call's owner token. Returns the record.
inline RefCountedArray* SetNewArray(RValue& r, int32_t length) {
  RefCountedArray* rec = Array_NewWithLength(length > 0 ? length : 0);
  rec->owner = g_CurrentArrayOwner;
  RValue_Free(&r);
  r.v64 = 0;
  RValue_SetArray(&r, rec);
  return rec;
}

// r := a new array of the n numbers (old content released first).
inline void SetReals(RValue& r, const double* values, int32_t n) {
  RefCountedArray* rec = Array_NewWithLength(n);
  for (int32_t i = 0; i < n; ++i) RValue_FromReal(&rec->items[i], values[i]);
  RValue_Free(&r);
  RValue_SetArray(&r, rec);
}

// Calls a callable value with the arguments (copies are the caller's business);
// result receives the function's result (old content released first).
inline void CallValue(CInstance* self, CInstance* other, const RValue* fn, RValue* result, int argc,
                      RValue** args) {
  RValue_Free(result);
  RValue_SetUndefined(result);
  ZRKVL_CallMethod(self, other, result, argc, fn, args);
}

// The text of argument i: a string value's own text (the empty text without a
// record), anything else through ZRGetString.
inline const char* TextArg(RValue* args, int i) {
  const RValue& v = args[i];
  if (v.kind == VALUE_STRING) return RefCountedString_Text(v.pRefString);
  return ::ZRGetString(args, i);
}

inline void RegisterTable(const CoreLibEntry* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) Function_Add(rows[i].name, rows[i].function, rows[i].argumentCount, false);
}

// A stable merge sort that stays inside the array whatever the comparator
// answers: every index it touches is computed from the range bounds alone, so an
// inconsistent comparator only leaves the order undefined. cmp(a, b) < 0 puts a
// first. Elements are moved bit for bit (no copy or release of payloads).
template <typename T, typename Cmp>
void MergeSort(T* items, size_t n, Cmp&& cmp) {
  if (n < 2) return;
  // Insertion sort of short runs (bounded by the run, not by the comparator).
  constexpr size_t kRun = 16;
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = lo + kRun < n ? lo + kRun : n;
    for (size_t i = lo + 1; i < hi; ++i) {
      T key;
      std::memcpy(static_cast<void*>(&key), &items[i], sizeof(T));
      size_t j = i;
      while (j > lo && cmp(key, items[j - 1]) < 0) {
        std::memcpy(static_cast<void*>(&items[j]), &items[j - 1], sizeof(T));
        --j;
      }
      std::memcpy(static_cast<void*>(&items[j]), &key, sizeof(T));
    }
  }
  if (n <= kRun) return;
  std::vector<unsigned char> scratchBytes(n * sizeof(T));
  T* scratch = reinterpret_cast<T*>(scratchBytes.data());
  T* src = items;
  T* dst = scratch;
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = lo + width < n ? lo + width : n;
      const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (cmp(src[j], src[i]) < 0)
          std::memcpy(static_cast<void*>(&dst[k++]), &src[j++], sizeof(T));
        else
          std::memcpy(static_cast<void*>(&dst[k++]), &src[i++], sizeof(T));
      }
      if (i < mid) std::memcpy(static_cast<void*>(&dst[k]), &src[i], (mid - i) * sizeof(T)), k += mid - i;
      if (j < hi) std::memcpy(static_cast<void*>(&dst[k]), &src[j], (hi - j) * sizeof(T));
    }
    T* t = src;
    src = dst;
    dst = t;
  }
  if (src != items) std::memcpy(static_cast<void*>(items), src, n * sizeof(T));
}

}  // namespace corelib
