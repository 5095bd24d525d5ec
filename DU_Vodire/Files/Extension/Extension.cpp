// The package table: filled from the game data's "EXTN" records (which also
// give the extension function table its names), then read by the extension
// built-ins and the binding.
#include "DU_Vodire/Files/Extension/Extension.h"

#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Holds the loaded extension packages and answers lookups of their functions, versions and
// options. Extension_Load replaces the whole table and then rebuilds the name list in
// g_ExtensionFunctions from it, so it must run before the other calls can find anything. A
// package's index is that of its record, and an empty record leaves a null entry. The getters turn
// a bad index into undefined, and option values stay Base64 text until Extension_DecodeOption
// reads them.
std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

namespace {

// A std::string must not be built from a null pointer, so missing text becomes an empty string.
std::string Text(const char* t) { return t != nullptr ? std::string(t) : std::string(); }

}  // namespace

// Returns the first exact match in file order, then function order, or null. The package owns the
// result, which is gone after the next Extension_Load.
CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& file : files) {
    if (!file) continue;
    for (const auto& fn : file->functions)
      if (fn && fn->name == name) return fn.get();
  }
  return nullptr;
}

CExtensionOption* CExtensionPackage::FindOption(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& option : options)
    if (option && option->name == name) return option.get();
  return nullptr;
}

// Clearing the table destroys the old packages, so pointers obtained from them must not be kept
// across this call.
void Extension_Load(const std::vector<GameDataExtensionPackage>& records) {
  g_ExtensionPackages.clear();
  g_ExtensionPackages.resize(records.size());
  for (size_t p = 0; p < records.size(); ++p) {
    const GameDataExtensionPackage& r = records[p];
    // The entry stays null instead of being left out, so later packages keep their indices.
    if (r.offset == 0) continue;
    auto pkg = std::make_unique<CExtensionPackage>();
    pkg->folderName = "temp" + std::to_string(Random_Int(999));
    pkg->folderName = Text(r.folderName);
    pkg->name = Text(r.name);
    pkg->version = Text(r.version);
    pkg->fourthText = Text(r.fourthText);
    pkg->files.resize(r.files.size());
    for (size_t f = 0; f < r.files.size(); ++f) {
      auto file = std::make_unique<CExtensionFile>();
      const GameDataExtensionFile& rf = r.files[f];
      // An empty file record still gets an entry, without functions, so file positions match the
      // records.
      if (rf.offset != 0) {
        file->fileName = Text(rf.fileName);
        file->finalFunction = Text(rf.finalFunction);
        file->initFunction = Text(rf.initFunction);
        file->kind = rf.kind;
        for (const GameDataExtensionFunction& rfn : rf.functions) {
          auto fn = std::make_unique<CExtensionFunction>();
          fn->name = Text(rfn.name);
          fn->id = rfn.id;
          fn->kind = rfn.kind;
          fn->returnType = rfn.returnType;
          fn->externalName = Text(rfn.externalName);
          fn->argumentCount = static_cast<int32_t>(rfn.argumentTypes.size());
          for (size_t i = 0; i < rfn.argumentTypes.size(); ++i)
            fn->SetArgumentType(static_cast<int32_t>(i), rfn.argumentTypes[i]);
          file->functions.push_back(std::move(fn));
        }
      }
      pkg->files[f] = std::move(file);
    }
    pkg->options.resize(r.options.size());
    for (size_t o = 0; o < r.options.size(); ++o) {
      auto option = std::make_unique<CExtensionOption>();
      const GameDataExtensionOption& ro = r.options[o];
      if (ro.offset != 0) {
        option->name = Text(ro.name);
        option->value = Text(ro.value);
        option->kind = ro.kind;
        // Text turns a missing value into an empty string; this flag keeps the two apart, and
        // decoding a missing value gives undefined.
        option->hasValue = ro.value != nullptr;
      }
      pkg->options[o] = std::move(option);
    }
    g_ExtensionPackages[p] = std::move(pkg);
  }
  // The lookup's names: package by package, the function FindFunction finds for
  // each name.
  std::vector<ExtensionFunctionName>& names = g_ExtensionFunctions.names;
  // Emptied first, since a second load would otherwise list the names twice.
  names.clear();
  for (const auto& pkg : g_ExtensionPackages) {
    if (!pkg) continue;
    for (const auto& file : pkg->files) {
      if (!file) continue;
      // When two files of a package both have a function of the same name, FindFunction returns
      // the first, so only that one is listed. Functions of the same name in different packages
      // are each listed.
      for (const auto& fn : file->functions)
        if (fn && pkg->FindFunction(fn->name.c_str()) == fn.get()) names.push_back({fn->name, fn->id});
    }
  }
}

int32_t Extension_FindPackage(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_ExtensionPackages.size(); ++i)
    if (g_ExtensionPackages[i] && g_ExtensionPackages[i]->name == name) return static_cast<int32_t>(i);
  return -1;
}

namespace {

// An index outside the table and an empty entry both give null, so callers need a single check.
const CExtensionPackage* PackageAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_ExtensionPackages.size()) return nullptr;
  return g_ExtensionPackages[static_cast<size_t>(index)].get();
}

}  // namespace

void Extension_GetVersion(int32_t package, RValue* out) {
  const CExtensionPackage* pkg = PackageAt(package);
  if (pkg == nullptr) {
    RValue_SetUndefined(out);
    return;
  }
  RValue_SetStringCopy(out, pkg->version.c_str());
}

void Extension_GetOptionCount(int32_t package, RValue* out) {
  const CExtensionPackage* pkg = PackageAt(package);
  if (pkg == nullptr) {
    RValue_SetUndefined(out);
    return;
  }
  RValue_FromReal(out, static_cast<double>(pkg->options.size()));
}

void Extension_DecodeOption(const CExtensionOption& option, RValue* out) {
  if (!option.hasValue) {
    RValue_SetUndefined(out);
    return;
  }
  // Base64 turns four characters into three bytes, and the 4 extra leave room for rounding and a
  // closing zero. Eight characters give a capacity of 10 for at most 6 bytes, and an empty value
  // still gets 4.
  const int32_t capacity = static_cast<int32_t>(option.value.size() * 3 / 4 + 4);
  std::vector<char> decoded(static_cast<size_t>(capacity), 0);
  Base64_DecodeInto(option.value.c_str(), capacity, decoded.data(), true);
  decoded.back() = 0;
  // Kind 0 is true only for the exact text "True". Kind 1 is read as a float and then widened, so
  // "0.1" becomes about 0.10000000149, and text that does not start with a number gives 0. Kind 2
  // is the text itself, and other kinds give undefined.
  switch (option.kind) {
    case 0:
      RValue_FromBool(out, std::strcmp(decoded.data(), "True") == 0 ? 1 : 0);
      break;
    case 1:
      RValue_FromReal(out, static_cast<double>(std::strtof(decoded.data(), nullptr)));
      break;
    case 2:
      RValue_SetStringCopy(out, decoded.data());
      break;
    default:
      RValue_SetUndefined(out);
      break;
  }
}

// An unknown package, an unknown option and a null option name all give undefined, the same result
// as an option without a value.
void Extension_GetOptionValue(int32_t package, const char* option, RValue* out) {
  const CExtensionPackage* pkg = PackageAt(package);
  const CExtensionOption* o = pkg != nullptr ? pkg->FindOption(option) : nullptr;
  if (o == nullptr) {
    RValue_SetUndefined(out);
    return;
  }
  Extension_DecodeOption(*o, out);
}

void Extension_GetOptionNames(int32_t package, RValue* out) {
  const CExtensionPackage* pkg = PackageAt(package);
  if (pkg == nullptr) {
    RValue_SetUndefined(out);
    return;
  }
  // The array has one element for each option, repeated names included, so its length agrees with
  // Extension_GetOptionCount.
  RValue_SetArray(out, Array_NewWithLength(static_cast<int32_t>(pkg->options.size())));
  for (size_t i = 0; i < pkg->options.size(); ++i) {
    RValue* e = Array_ElementAt(out, static_cast<int32_t>(i));
    if (e != nullptr) RValue_SetStringCopy(e, pkg->options[i]->name.c_str());
  }
}

void Extension_GetOptions(int32_t package, RValue* out) {
  const CExtensionPackage* pkg = PackageAt(package);
  if (pkg == nullptr) {
    RValue_SetUndefined(out);
    return;
  }
  Struct_New(out);
  // Skipping repeated names makes the struct agree with FindOption, which also returns the first
  // match. It can therefore have fewer members than the package has options.
  for (const auto& option : pkg->options) {
    // The first option of a name gives the member its value.
    if (out->pObj->HasMember(option->name.c_str())) continue;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    Extension_DecodeOption(*option, &v);
    ZRObjectBase::AddValue(out->pObj, option->name.c_str(), &v, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    RValue_Free(&v);
  }
}
