// external_define, external_call and external_free over dlopen and dlsym.
#include "DU_Vodire/Files/Function/Function_External.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"

namespace {

constexpr int32_t kMaxArguments = 16;

struct ExternalFunction {
  std::string library;  // as defined (after the name rules: the file that was opened)
  std::string function;
  void* handle = nullptr;
  void* entry = nullptr;
  int32_t argumentCount = 0;
  uint32_t stringArguments = 0;  // bit i: argument i is a text
  bool stringResult = false;
};
std::vector<ExternalFunction> g_Functions;

// The files a library name may stand for: the name itself, and for a ".dll" name
// the same name with ".so" and with "lib" in front and ".so"; each beside the game
// first, then through the system's search.
std::vector<std::string> Candidates(const std::string& name) {
  std::vector<std::string> names{name};
  const size_t dot = name.size() >= 4 ? name.size() - 4 : std::string::npos;
  if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".dll") == 0) {
    const std::string stem = name.substr(0, dot);
    const size_t slash = stem.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : stem.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    names.push_back(stem + ".so");
    names.push_back(folder + "lib" + base + ".so");
  }
  std::vector<std::string> out;
  const std::string bundle = LoadSave_GetBundleDirectory();
  for (const std::string& n : names) {
    if (!bundle.empty() && n.find('/') == std::string::npos) out.push_back(bundle + n);
    out.push_back(n);
  }
  return out;
}

void* OpenLibrary(const std::string& name, std::string* opened) {
  for (const std::string& candidate : Candidates(name)) {
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      *opened = candidate;
      return handle;
    }
  }
  return nullptr;
}

// The same library name after the name rules (what external_free compares).
std::string Normalised(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  return n;
}

// One argument as the native side sees it.
struct NativeArg {
  double number = 0;
  const char* text = nullptr;
};

template <typename R, typename... A>
R Invoke(void* entry, A... args) {
  return reinterpret_cast<R (*)(A...)>(entry)(args...);
}

// Up to four arguments, each a double or a text by the mask.
template <typename R, int N, typename... Done>
R CallMixed(void* entry, const NativeArg* args, uint32_t mask, Done... done) {
  if constexpr (sizeof...(Done) == N) {
    return Invoke<R>(entry, done...);
  } else {
    constexpr int i = sizeof...(Done);
    if ((mask >> i) & 1u) return CallMixed<R, N>(entry, args, mask, done..., args[i].text);
    return CallMixed<R, N>(entry, args, mask, done..., args[i].number);
  }
}

// Any number of double arguments up to sixteen.
template <typename R, size_t... I>
R CallDoubles(void* entry, const NativeArg* args, std::index_sequence<I...>) {
  return Invoke<R>(entry, args[I].number...);
}

template <typename R>
R Call(const ExternalFunction& f, const NativeArg* args) {
  const uint32_t mask = f.stringArguments;
  switch (f.argumentCount) {
    case 0: return Invoke<R>(f.entry);
    case 1: return CallMixed<R, 1>(f.entry, args, mask);
    case 2: return CallMixed<R, 2>(f.entry, args, mask);
    case 3: return CallMixed<R, 3>(f.entry, args, mask);
    case 4: return CallMixed<R, 4>(f.entry, args, mask);
#define SPD_EXTERNAL_DOUBLES(n) \
  case n: return CallDoubles<R>(f.entry, args, std::make_index_sequence<n>());
    SPD_EXTERNAL_DOUBLES(5)
    SPD_EXTERNAL_DOUBLES(6)
    SPD_EXTERNAL_DOUBLES(7)
    SPD_EXTERNAL_DOUBLES(8)
    SPD_EXTERNAL_DOUBLES(9)
    SPD_EXTERNAL_DOUBLES(10)
    SPD_EXTERNAL_DOUBLES(11)
    SPD_EXTERNAL_DOUBLES(12)
    SPD_EXTERNAL_DOUBLES(13)
    SPD_EXTERNAL_DOUBLES(14)
    SPD_EXTERNAL_DOUBLES(15)
    SPD_EXTERNAL_DOUBLES(16)
#undef SPD_EXTERNAL_DOUBLES
    default: return R{};
  }
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetReal(result, -1);
  if (argc < 5) {
    ZRError("Wrong number of arguments to external_define()");
    return;
  }
  const std::string library = ZRGetString(args, 0);
  const std::string function = ZRGetString(args, 1);
  ZRGetInt32(args, 2);  // the calling convention: one convention on this platform
  const int32_t resultType = ZRGetInt32(args, 3);
  const int32_t count = ZRGetInt32(args, 4);
  if (argc != count + 5) {
    ZRError("Wrong number of arguments to external_define()");
    return;
  }
  if (count > kMaxArguments) {
    ZRError("DLL functions can have at most 16 arguments");
    return;
  }
  ExternalFunction f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = ZRGetInt32(args, 5 + i);
    if (count > 4 && type != 0) {
      ZRError("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    if (type == 1) f.stringArguments |= 1u << i;
  }
  f.argumentCount = count;
  f.stringResult = resultType == 1;
  f.function = function;
  std::string opened;
  f.handle = OpenLibrary(library, &opened);
  f.entry = f.handle != nullptr ? dlsym(f.handle, function.c_str()) : nullptr;
  if (f.entry == nullptr) {
    ZRError("Error defining an external function.");
    return;
  }
  f.library = Normalised(library);
  g_Functions.push_back(std::move(f));
  corelib::SetReal(result, static_cast<double>(g_Functions.size() - 1));
}

void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const int32_t id = argc >= 1 ? ZRGetInt32(args, 0) : -1;
  if (id < 0) {
    corelib::SetReal(result, -1);
    return;
  }
  corelib::SetReal(result, 0);
  if (id >= static_cast<int32_t>(g_Functions.size())) return;
  const ExternalFunction& f = g_Functions[static_cast<size_t>(id)];
  if (f.handle == nullptr || f.entry == nullptr || argc - 1 != f.argumentCount) return;
  NativeArg native[kMaxArguments];
  std::vector<std::string> texts(static_cast<size_t>(f.argumentCount));
  for (int32_t i = 0; i < f.argumentCount; ++i) {
    RValue* a = &args[1 + i];
    if ((f.stringArguments >> i) & 1u) {
      if (RValue_Kind(*a) == VALUE_PTR) {
        native[i].text = static_cast<const char*>(a->ptr);
      } else {
        texts[static_cast<size_t>(i)] = ZRGetString(args, 1 + i);
        native[i].text = texts[static_cast<size_t>(i)].c_str();
      }
    } else {
      native[i].number = RValue_IsNumericKind(RValue_Kind(*a)) || RValue_Kind(*a) == VALUE_REF
                             ? RValue_AsReal(a)
                             : 0.0;
    }
  }
  if (f.stringResult) {
    const char* text = Call<const char*>(f, native);
    corelib::SetString(result, text != nullptr ? text : "");
  } else {
    corelib::SetReal(result, Call<double>(f, native));
  }
}

void F_ExternalFree(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetUndefined(result);
  const std::string library = Normalised(ZRGetString(args, 0));
  if (library.empty()) return;
  // dlopen counts references: one close for each definition that opened it.
  for (ExternalFunction& f : g_Functions) {
    if (f.library != library || f.handle == nullptr) continue;
    dlclose(f.handle);
    f.handle = nullptr;
    f.entry = nullptr;
  }
}

}  // namespace

void External_FreeAll() {
  for (ExternalFunction& f : g_Functions)
    if (f.handle != nullptr) dlclose(f.handle);
  g_Functions.clear();
}

const CoreLibEntry g_ExternalEntries[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    CORELIB_ENTRY("external_free", F_ExternalFree, 1, 1),
};
const size_t g_ExternalEntryCount = sizeof g_ExternalEntries / sizeof g_ExternalEntries[0];
