// The extension function table and the calls of its native functions by their
// calling form.
#include "DU_Vodire/Files/Code/Code_Extension.h"

#include <cstring>
#include <utility>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Platform/RefCountedString.h"

ExtensionFunctionTable g_ExtensionFunctions;
bool g_ExtensionCallsSkipped = false;

namespace {

using RunnerStyleFn = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Up to four arguments, each a double or a text pointer by the type mask: one call
// per signature, generated.
template <typename R, int N, int I, typename... A>
R CallMixedImpl(void* fn, const double* nums, void* const* ptrs, uint32_t mask, A... a) {
  if constexpr (I == N) {
    return reinterpret_cast<R (*)(A...)>(fn)(a...);
  } else {
    if ((mask >> I) & 1u) return CallMixedImpl<R, N, I + 1>(fn, nums, ptrs, mask, a..., static_cast<const char*>(ptrs[I]));
    return CallMixedImpl<R, N, I + 1>(fn, nums, ptrs, mask, a..., nums[I]);
  }
}

template <typename R>
R CallMixed(void* fn, int32_t n, const double* nums, void* const* ptrs, uint32_t mask) {
  // The default case stands for four arguments; CallThunk sends larger counts to CallNumbers.
  switch (n) {
    case 0: return CallMixedImpl<R, 0, 0>(fn, nums, ptrs, mask);
    case 1: return CallMixedImpl<R, 1, 0>(fn, nums, ptrs, mask);
    case 2: return CallMixedImpl<R, 2, 0>(fn, nums, ptrs, mask);
    case 3: return CallMixedImpl<R, 3, 0>(fn, nums, ptrs, mask);
    default: return CallMixedImpl<R, 4, 0>(fn, nums, ptrs, mask);
  }
}

template <typename R, size_t... I>
R CallNumbersImpl(void* fn, const double* nums, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(decltype(static_cast<void>(I), 0.0)...)>(fn)(nums[I]...);
}

// Serves 5 to 16 arguments, all passed as doubles. Any other count calls nothing and yields R(),
// which is 0.0 or a null pointer.
template <typename R>
R CallNumbers(void* fn, int32_t n, const double* nums) {
  switch (n) {
#define SPD_NUMBERS_CASE(k) \
  case k: return CallNumbersImpl<R>(fn, nums, std::make_index_sequence<k>());
    SPD_NUMBERS_CASE(5) SPD_NUMBERS_CASE(6) SPD_NUMBERS_CASE(7) SPD_NUMBERS_CASE(8) SPD_NUMBERS_CASE(9)
    SPD_NUMBERS_CASE(10) SPD_NUMBERS_CASE(11) SPD_NUMBERS_CASE(12) SPD_NUMBERS_CASE(13) SPD_NUMBERS_CASE(14)
    SPD_NUMBERS_CASE(15) SPD_NUMBERS_CASE(16)
#undef SPD_NUMBERS_CASE
    default: return R();
  }
}

void StoreResult(const DLL_RFunction& f, RValue* result, double number, const char* text) {
  if (f.resultType == 1) {
    // The result is a string; a null text leaves it a string without text (the empty string).
    RValue_SetStringCopy(result, text != nullptr ? text : "");
  } else {
    RValue_FromReal(result, number);
  }
}

void CallThunk(const DLL_RFunction& f, int32_t argc, const double* nums, void* const* ptrs, RValue* result) {
  // Extension_CallFunction has already stored 0 in the result, so a skipped call leaves that.
  if (g_ExtensionCallsSkipped) return;
  if (argc <= 4) {
    uint32_t mask = 0;
    for (int32_t i = 0; i < argc; ++i)
      if (f.argumentTypes[i] == 1) mask |= 1u << i;
    if (f.resultType == 1) {
      StoreResult(f, result, 0.0, CallMixed<const char*>(f.entry, argc, nums, ptrs, mask));
    } else {
      StoreResult(f, result, CallMixed<double>(f.entry, argc, nums, ptrs, mask), nullptr);
    }
    return;
  }
  if (f.resultType == 1) {
    StoreResult(f, result, 0.0, CallNumbers<const char*>(f.entry, argc, nums));
  } else {
    StoreResult(f, result, CallNumbers<double>(f.entry, argc, nums), nullptr);
  }
}

}  // namespace

int32_t Extension_FindFunctionId(const char* name) {
  if (name == nullptr) return -1;
  // An entry with a negative id is passed over, and a later entry of the same name can still
  // match.
  for (const ExtensionFunctionName& n : g_ExtensionFunctions.names)
    if (n.id >= 0 && n.name == name) return n.id;
  return -1;
}

bool Extension_IsBound(int32_t id) {
  const std::vector<int32_t>& kind = g_ExtensionFunctions.kind;
  return id >= 0 && static_cast<size_t>(id) < kind.size() && kind[static_cast<size_t>(id)] == 0;
}

bool Extension_CallById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                        RValue* result) {
  if (!Extension_IsBound(id)) return false;
  // Extension_IsBound checks the id against kind only, so native must be kept at the same length.
  Extension_CallFunction(self, other, g_ExtensionFunctions.native[static_cast<size_t>(id)], argc, args, result);
  return true;
}

void Extension_CallFunction(CInstance* self, CInstance* other, int32_t native, int32_t argc, RValue* args,
                            RValue* result) {
  // Stored first, so each early return below leaves 0: no such record, a freed library or a wrong
  // argument count.
  RValue_FromReal(result, 0.0);
  const DLL_RFunction* f = DLL_GetFunction(native);
  if (f == nullptr || f->module == nullptr) return;
  // This form leaves before the count test, so the native function receives any argc and does its
  // own checking.
  if (f->callForm == 2) {
    reinterpret_cast<RunnerStyleFn>(f->entry)(*result, self, other, argc, args);
    return;
  }
  // The upper limit also protects the two local arrays: 17 arguments are refused even when the
  // record declares 17.
  if (argc != f->argumentCount || argc < 0 || argc > kExtensionMaxArgTypes) return;
  // Only the first argc slots are read; filling them one by one costs less than
  // clearing both arrays whole on every call.
  double nums[kExtensionMaxArgTypes];
  void* ptrs[kExtensionMaxArgTypes];
  for (int32_t i = 0; i < argc; ++i) {
    // Both readings of a value are prepared, and for up to four arguments CallMixed picks one by
    // the declared type. A string given for a number therefore arrives as 0.0, and a number given
    // for a text as a null pointer.
    nums[i] = 0.0;
    ptrs[i] = nullptr;
    const uint32_t kind = RValue_Kind(args[i]);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
      nums[i] = args[i].val;  // the common case, without the reader's bookkeeping
    } else if (kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_REF) {
      nums[i] = ZRGetReal(args, i);
    }
    if (args[i].kind == VALUE_PTR) {
      ptrs[i] = args[i].ptr;
    } else if (kind == VALUE_STRING && args[i].pRefString != nullptr) {
      ptrs[i] = const_cast<char*>(RValue_StringText(&args[i]));
    }
  }
  CallThunk(*f, argc, nums, ptrs, result);
}

// The table owns each record through a unique_ptr, so the returned pointer survives growth of the
// vector but not ExtensionTable_Clear.
const DLL_RFunction* DLL_GetFunction(int32_t index) {
  const auto& natives = g_ExtensionFunctions.natives;
  if (index < 0 || static_cast<size_t>(index) >= natives.size()) return nullptr;
  return natives[static_cast<size_t>(index)].get();
}

int32_t DLL_FunctionCount() { return static_cast<int32_t>(g_ExtensionFunctions.natives.size()); }

void ExtensionTable_Clear() { g_ExtensionFunctions = ExtensionFunctionTable(); }
