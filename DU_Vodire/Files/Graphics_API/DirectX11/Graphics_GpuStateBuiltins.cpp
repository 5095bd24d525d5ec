// The gpu_ built-ins and the flush built-ins. Most members are rows of tables
// (a render-state id or a sampler state, the argument reader, the getter's
// conversion and the count messages) over a handful of shared bodies.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Gives game scripts access to the render and sampler states held by the state manager. A setter
// checks its arguments, converts the script numbers into the stored 32-bit form and passes them to
// the manager; the getters convert back. The table rows become one function each at compile time,
// because a registered built-in carries no row of its own. Floating-point states are stored as
// their bit patterns, so readers and writers must agree on which states those are. The two
// registration functions at the end put the names in the function table.
bool g_SpriteCull = true;

namespace {

RenderStateManager& Cache() { return g_RenderStateManager; }

// Keeps the exact bits rather than converting the number: 1.0f becomes 0x3F800000. memcpy does
// this without breaking the aliasing rules, and BitsFloat undoes it.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Frees the old value first, so a built-in can set a default result at its start and replace it
// later without leaking.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

// Builds a new array of reals from values; the old result is released only once the new array is
// filled.
void SetArray(RValue& result, const double* values, int32_t n) {
  RefCountedArray* array = Array_NewWithLength(n);
  for (int32_t i = 0; i < n; ++i) RValue_FromReal(&array->items[i], values[i]);
  RValue_Free(&result);
  RValue_SetArray(&result, array);
}

// The elements of a one-argument array form: true when args[0] is an array whose
// length passes `ok`; its first `n` elements are converted into out.
bool ArrayArgs(RValue* args, int32_t n, bool exact, int32_t* out) {
  if (RValue_Kind(args[0]) != VALUE_ARRAY || args[0].pRefArray == nullptr) return false;
  const RefCountedArray* a = args[0].pRefArray;
  // Without exact, a longer array passes and its extra elements are ignored: three values are fine
  // for gpu_set_blendmode_ext, but five are refused by gpu_set_blendmode_ext_sepalpha.
  if (exact ? a->length != n : a->length < n) return false;
  for (int32_t i = 0; i < n; ++i) out[i] = RValue_AsInt32(&a->items[i]);
  return true;
}

// n numbers passed one by one or as one array (ArrayArgs); false after the
// built-in's error for a bad array or another count.
bool NumbersOrArray(int argc, RValue* args, int32_t n, bool exact, int32_t* out, const char* arrayMessage,
                    const char* countMessage) {
  // The callers use an n of 2 or 4, so a single argument can only mean the array form. A new
  // caller with n of 1 would never get as far as the array check.
  if (argc == n) {
    for (int32_t i = 0; i < n; ++i) out[i] = ZRGetInt32(args, i);
    return true;
  }
  if (argc == 1 && ArrayArgs(args, n, exact, out)) return true;
  // One argument means the array was bad; any other number means the count was wrong.
  ZRErrorText(argc == 1 ? arrayMessage : countMessage);
  return false;
}

// ---------------------------------------------------------------- single render states

enum Reader : uint8_t { kInteger, kTruth, kStencilFunc, kStencilOp };
// kAsTruth reports any stored value other than zero as 1; kAsInteger reports the number as stored.
enum Conversion : uint8_t { kAsTruth, kAsInteger };

// One render state with both of its built-ins. The reader decides how a script value is checked on
// the way in, the conversion how the stored value is shown on the way out.
struct RenderRow {
  const char* setter;
  const char* getter;
  uint32_t id;
  Reader reader;
  Conversion conversion;
  const char* setterMessage;
  const char* getterMessage;
};

// A new row is registered for both names with no further code, since the registration walks the
// whole table. A row with kInteger and kAsTruth keeps the number it was given:
// gpu_set_blendenable(5) stores 5, and the getter answers 1.
constexpr RenderRow kRenderRows[] = {
    {"gpu_set_blendenable", "gpu_get_blendenable", eRS_BlendEnable, kInteger, kAsTruth,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)",
     "gpu_get_blendenable() - shouldn't take any arguments"},
    {"gpu_set_ztestenable", "gpu_get_ztestenable", eRS_DepthEnable, kInteger, kAsTruth,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)",
     "gpu_get_ztestenable() - shouldn't take any arguments"},
    {"gpu_set_zwriteenable", "gpu_get_zwriteenable", eRS_DepthWriteEnable, kTruth, kAsTruth,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)",
     "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {"gpu_set_zfunc", "gpu_get_zfunc", eRS_DepthFunc, kInteger, kAsInteger,
     "gpu_set_zfunc() - should be passed a single parameter", "gpu_get_zfunc() - shouldn't take any arguments"},
    {"gpu_set_cullmode", "gpu_get_cullmode", eRS_CullMode, kInteger, kAsInteger,
     "gpu_set_cullmode() - should be passed a single parameter", "gpu_get_cullmode() - shouldn't take any arguments"},
    {"gpu_set_alphatestenable", "gpu_get_alphatestenable", eRS_AlphaTestEnable, kTruth, kAsTruth,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)",
     "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {"gpu_set_alphatestref", "gpu_get_alphatestref", eRS_AlphaRef, kInteger, kAsInteger,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)",
     "gpu_get_alphatestref() - shouldn't take any arguments"},
    {"gpu_set_stencil_enable", "gpu_get_stencil_enable", eRS_StencilEnable, kTruth, kAsTruth,
     "gpu_set_stencil_enable() - should be passed a single parameter",
     "gpu_get_stencil_enable() - shouldn't take any arguments"},
    {"gpu_set_stencil_func", "gpu_get_stencil_func", eRS_StencilFunc, kStencilFunc, kAsInteger,
     "gpu_set_stencil_func() - should be given a single parameter",
     "gpu_get_stencil_func() - shouldn't take any arguments"},
    {"gpu_set_stencil_ref", "gpu_get_stencil_ref", eRS_StencilRef, kInteger, kAsInteger,
     "gpu_set_stencil_ref() - should be given a single parameter", "gpu_get_stencil_ref() - shouldn't take any arguments"},
    {"gpu_set_stencil_read_mask", "gpu_get_stencil_read_mask", eRS_StencilReadMask, kInteger, kAsInteger,
     "gpu_set_stencil_read_mask() - should be given a single parameter",
     "gpu_get_stencil_read_mask() - shouldn't take any arguments"},
    {"gpu_set_stencil_write_mask", "gpu_get_stencil_write_mask", eRS_StencilWriteMask, kInteger, kAsInteger,
     "gpu_set_stencil_write_mask() - should be given a single parameter",
     "gpu_get_stencil_write_mask() - shouldn't take any arguments"},
    {"gpu_set_stencil_fail", "gpu_get_stencil_fail", eRS_StencilFail, kStencilOp, kAsInteger,
     "gpu_set_stencil_fail() - should be passed a single parameter",
     "gpu_get_stencil_fail() - shouldn't take any arguments"},
    {"gpu_set_stencil_depth_fail", "gpu_get_stencil_depth_fail", eRS_StencilDepthFail, kStencilOp, kAsInteger,
     "gpu_set_stencil_depth_fail() - should be passed a single parameter",
     "gpu_get_stencil_depth_fail() - shouldn't take any arguments"},
    {"gpu_set_stencil_pass", "gpu_get_stencil_pass", eRS_StencilPass, kStencilOp, kAsInteger,
     "gpu_set_stencil_pass() - should be passed a single parameter",
     "gpu_get_stencil_pass() - shouldn't take any arguments"},
};
// Sets the length of the index sequence in GpuState_RegisterBuiltins, and so how many function
// pairs are generated.
constexpr int32_t kRenderRowCount = static_cast<int32_t>(sizeof kRenderRows / sizeof kRenderRows[0]);

void SetRenderRow(const RenderRow* row, RValue& result, int argc, RValue* args) {
  // The setter's result stays -1 on success as well as on failure.
  Number(result, -1);
  if (argc != 1) {
    ZRErrorText(row->setterMessage);
    return;
  }
  uint32_t value;
  if (row->reader == kTruth) {
    value = ZRGetBool(args, 0) ? 1 : 0;
  } else {
    const int32_t v = ZRGetInt32(args, 0);
    // Checked before anything is stored, so 0 or 9 raises the error and the old function stays in
    // force.
    if (row->reader == kStencilFunc && (v < 1 || v > 8)) {
      ZRError("Invalid argument cmp_func - should be one of the cmpfunc_* constants");
      return;
    }
    if (row->reader == kStencilOp && (v < 1 || v > 8)) {
      ZRError("Invalid argument stencil_op - should be one of the stencilop_* constants");
      return;
    }
    // A negative number wraps: -1 for a stencil mask is stored as 0xFFFFFFFF, which is every bit
    // set.
    value = static_cast<uint32_t>(v);
  }
  Cache().SetRenderState(row->id, value);
}

void GetRenderRow(const RenderRow* row, RValue& result, int argc) {
  // The answer when the call is refused for having arguments.
  Number(result, 0);
  if (argc != 0) {
    ZRErrorText(row->getterMessage);
    return;
  }
  const uint32_t v = Cache().GetRenderState(row->id);
  // The unsigned value is widened to a double, so a state of 0xFFFFFFFF reads back as 4294967295
  // and not as -1.
  Number(result, row->conversion == kAsTruth ? (v != 0 ? 1 : 0) : static_cast<double>(v));
}

// One setter and one getter function a row (the table entry of a built-in holds
// only the function).
template <int Row>
void F_SetRenderRow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The row is fixed by the template argument, so the shared body needs no lookup by name when it
  // runs.
  SetRenderRow(&kRenderRows[Row], result, argc, args);
}
template <int Row>
void F_GetRenderRow(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  GetRenderRow(&kRenderRows[Row], result, argc);
}
template <int... Rows>
void AddRenderRows(bool setters, std::integer_sequence<int, Rows...>) {
  // The fold over the comma operator runs left to right, so the names are registered in table
  // order.
  if (setters)
    (Function_Add(kRenderRows[Rows].setter, F_SetRenderRow<Rows>, 1, false), ...);
  else
    (Function_Add(kRenderRows[Rows].getter, F_GetRenderRow<Rows>, 0, false), ...);
}

// ---------------------------------------------------------------- blend modes and equations

void RequestBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
  // Sets the factors and the separate-alpha flag but not the blend operation, so an equation
  // chosen earlier stays in force. F_GpuSetBlendmode, by contrast, replaces the operation too.
  Cache().SetRenderState(eRS_SrcBlend, src);
  Cache().SetRenderState(eRS_DestBlend, dest);
  Cache().SetRenderState(eRS_SrcBlendAlpha, srcAlpha);
  Cache().SetRenderState(eRS_DestBlendAlpha, destAlpha);
  Cache().SetRenderState(eRS_SeparateAlphaBlend, separate);
}

void F_GpuSetBlendmode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  if (argc != 1) {
    ZRError("gpu_set_blendmode() - should be passed a single parameter");
    return;
  }
  // Mode 0 and any unlisted number keep these values: factors 5 and 6 with the add operation. Each
  // case below changes only what differs, so mode 1 gives 5 and 2, still with add.
  uint32_t src = 5, dest = 6, op = GpuState_BlendOpOfEquation(1);
  switch (ZRGetInt32(args, 0)) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1; dest = 4; break;
    // The operation is given as an equation number and translated: equation 4 is stored as 3,
    // minimum, and equation 5 in the next case as 2, subtract.
    case 4: src = 2; dest = 2; op = GpuState_BlendOpOfEquation(4); break;
    case 5: dest = 2; op = GpuState_BlendOpOfEquation(5); break;
    default: break;
  }
  Cache().SetRenderState(eRS_SrcBlend, src);
  Cache().SetRenderState(eRS_DestBlend, dest);
  Cache().SetRenderState(eRS_BlendOp, op);
  // The alpha states repeat the colour ones and the separate flag is cleared, so nothing from an
  // earlier separate-alpha call remains. F_GpuGetBlendmode relies on the two pairs being equal.
  Cache().SetRenderState(eRS_SrcBlendAlpha, src);
  Cache().SetRenderState(eRS_DestBlendAlpha, dest);
  Cache().SetRenderState(eRS_BlendOpAlpha, op);
  Cache().SetRenderState(eRS_SeparateAlphaBlend, 0);
}

void F_GpuSetBlendmodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  int32_t v[2];
  if (!NumbersOrArray(argc, args, 2, false, v, "gpu_set_blendmode_ext() - invalid array (must be 2 values)",
                      "gpu_set_blendmode_ext() - should be passed two parameters"))
    return;
  // Alpha gets the same two factors as colour, which lets gpu_get_blendmode still recognise a pair
  // it knows.
  RequestBlend(v[0], v[1], v[0], v[1], 0);
}

void F_GpuSetBlendmodeExtSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  int32_t v[4];
  if (!NumbersOrArray(argc, args, 4, true, v, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)",
                      "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"))
    return;
  // The order is colour source, colour destination, alpha source, alpha destination, the same as
  // in the array from gpu_get_blendmode_ext_sepalpha.
  RequestBlend(v[0], v[1], v[2], v[3], 1);
}

void F_GpuSetBlendequation(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  if (argc != 1) {
    ZRError("gpu_set_blendequation() - should be passed a single parameter");
    return;
  }
  // Used for both colour and alpha, so an earlier alpha equation is replaced as well.
  const uint32_t op = GpuState_BlendOpOfEquation(ZRGetInt32(args, 0));
  Cache().SetRenderState(eRS_BlendOp, op);
  Cache().SetRenderState(eRS_BlendOpAlpha, op);
  Cache().SetRenderState(eRS_SeparateAlphaBlend, 0);
}

void F_GpuSetBlendequationSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  if (argc != 2) {
    ZRError("gpu_set_blendequation() - should be passed two parameters");
    return;
  }
  const int32_t colour = ZRGetInt32(args, 0), alpha = ZRGetInt32(args, 1);
  // Colour and alpha are translated one by one: equations 1 and 2 are stored as 0 (add) and 4
  // (maximum). The blend factors are not touched.
  Cache().SetRenderState(eRS_BlendOp, GpuState_BlendOpOfEquation(colour));
  Cache().SetRenderState(eRS_BlendOpAlpha, GpuState_BlendOpOfEquation(alpha));
  Cache().SetRenderState(eRS_SeparateAlphaBlend, 1);
}

// Callers set their default result first, so after a false they can simply return and the script
// gets that default.
bool NoArguments(int argc, const char* message) {
  if (argc == 0) return true;
  ZRErrorText(message);
  return false;
}

void F_GpuGetBlendmode(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, -1);
  if (!NoArguments(argc, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t src = Cache().GetRenderState(eRS_SrcBlend), dest = Cache().GetRenderState(eRS_DestBlend);
  // Colour and alpha factors that differ have no single mode number, so the answer stays -1.
  if (src != Cache().GetRenderState(eRS_SrcBlendAlpha) || dest != Cache().GetRenderState(eRS_DestBlendAlpha)) return;
  // Only the factors are looked at, and a pair outside the four below gives -1. Factors 5 and 2
  // read as mode 1, for example, whichever blend operation is set.
  int32_t mode = -1;
  if (src == 5 && dest == 6) mode = 0;
  else if (src == 5 && dest == 2) mode = 1;
  else if (src == 5 && dest == 4) mode = 2;
  else if (src == 1 && dest == 4) mode = 3;
  Number(result, mode);
}

void F_GpuGetBlendmodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, 0);
  if (!NoArguments(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  // The order matches the setter's, so a script can save this array and pass it back to
  // gpu_set_blendmode_ext as its one argument.
  const double v[2] = {static_cast<double>(Cache().GetRenderState(eRS_SrcBlend)),
                       static_cast<double>(Cache().GetRenderState(eRS_DestBlend))};
  SetArray(result, v, 2);
}

void F_GpuGetBlendmodeExtSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, 0);
  if (!NoArguments(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  // Four values in the setter's order; the setter's exact length check accepts this array as it
  // stands.
  const double v[4] = {static_cast<double>(Cache().GetRenderState(eRS_SrcBlend)),
                       static_cast<double>(Cache().GetRenderState(eRS_DestBlend)),
                       static_cast<double>(Cache().GetRenderState(eRS_SrcBlendAlpha)),
                       static_cast<double>(Cache().GetRenderState(eRS_DestBlendAlpha))};
  SetArray(result, v, 4);
}

// The four single blend-factor getters.
struct BlendFactorRow {
  const char* name;
  uint32_t id;
  const char* message;
};
// These rows are registered one by one by index in GpuState_RegisterBuiltins, so a fifth row would
// also need its own Function_Add call there.
constexpr BlendFactorRow kBlendFactorRows[] = {
      {"gpu_get_blendmode_src", eRS_SrcBlend, "gpu_get_blendmode_src() - shouldn't take any arguments"},
      {"gpu_get_blendmode_dest", eRS_DestBlend, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
      {"gpu_get_blendmode_srcalpha", eRS_SrcBlendAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
      {"gpu_get_blendmode_destalpha", eRS_DestBlendAlpha,
       "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
};
template <int Row>
void F_GpuGetBlendFactor(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  const BlendFactorRow& r = kBlendFactorRows[Row];
  Number(result, 0);
  // The 0 set above remains the answer when arguments were passed.
  if (NoArguments(argc, r.message)) Number(result, Cache().GetRenderState(r.id));
}

void F_GpuGetBlendequation(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, 0);
  if (!NoArguments(argc, "gpu_get_blendequation() - shouldn't take any arguments")) return;
  // Scripts see equation numbers, not stored operations: a stored 4 is reported as equation 2.
  Number(result, GpuState_EquationOfBlendOp(Cache().GetRenderState(eRS_BlendOp)));
}

void F_GpuGetBlendequationSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, -1);
  if (!NoArguments(argc, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments")) return;
  // Colour first, then alpha, each translated back to the number a script would pass to the
  // setter.
  const double v[2] = {static_cast<double>(GpuState_EquationOfBlendOp(Cache().GetRenderState(eRS_BlendOp))),
                       static_cast<double>(GpuState_EquationOfBlendOp(Cache().GetRenderState(eRS_BlendOpAlpha)))};
  SetArray(result, v, 2);
}

// ---------------------------------------------------------------- colour write mask and fog

void F_GpuSetColourwriteenable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  int32_t v[4];
  if (!NumbersOrArray(argc, args, 4, true, v, "gpu_set_colourwriteenable() - invalid array (must be 4 values)",
                      "gpu_set_colourwriteenable() - should be passed four parameters"))
    return;
  uint32_t mask = 0;
  // Argument i sets bit i when it is not zero, so 1, 1, 1, 0 makes the mask 7 and leaves out the
  // fourth channel.
  for (int i = 0; i < 4; ++i)
    if (v[i] != 0) mask |= 1u << i;
  Cache().SetRenderState(eRS_ColourWriteMask, mask);
}

void F_GpuGetColourwriteenable(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, 0);
  if (!NoArguments(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const uint32_t mask = Cache().GetRenderState(eRS_ColourWriteMask);
  double v[4];
  // Splits the mask back into four numbers: 7 gives 1, 1, 1, 0, which the setter accepts as its
  // array form.
  for (int i = 0; i < 4; ++i) v[i] = (mask >> i) & 1u;
  SetArray(result, v, 4);
}

void F_GpuSetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  int32_t enable, colour;
  float start, end;
  if (argc == 4) {
    enable = ZRGetInt32(args, 0);
    colour = ZRGetInt32(args, 1);
    start = ZRGetFloat(args, 2);
    end = ZRGetFloat(args, 3);
  } else if (argc == 1) {
    // The length must be exactly four. The kind and null tests come first, because the length can
    // be read only from a real array.
    if (RValue_Kind(args[0]) != VALUE_ARRAY || args[0].pRefArray == nullptr || args[0].pRefArray->length != 4) {
      ZRError("gpu_set_fog() - invalid array (must be 4 values)");
      return;
    }
    // Array elements are the same value type as arguments, so the same readers convert both forms
    // alike.
    RValue* items = args[0].pRefArray->items;
    enable = ZRGetInt32(items, 0);
    colour = ZRGetInt32(items, 1);
    start = ZRGetFloat(items, 2);
    end = ZRGetFloat(items, 3);
  } else {
    ZRError("gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
    return;
  }
  Direct_gpu_set_fog(enable, colour, start, end);
}

void F_GpuGetFog(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, 0);
  // The colour comes back as stored, with the top byte that Direct_gpu_set_fog adds: after fog is
  // enabled with colour 255, this reads 4278190335 (0xFF0000FF). Start and end are turned from bit
  // patterns back into numbers.
  const double v[4] = {Cache().GetRenderState(eRS_FogEnable) != 0 ? 1.0 : 0.0,
                       static_cast<double>(Cache().GetRenderState(eRS_FogColour)),
                       BitsFloat(Cache().GetRenderState(eRS_FogStart)), BitsFloat(Cache().GetRenderState(eRS_FogEnd))};
  SetArray(result, v, 4);
}

// ---------------------------------------------------------------- sampler states

// How a sampler member turns the script value into the state(s) and back.
enum SamplerKind : uint8_t { kFilter, kRepeat, kSamplerInteger, kSamplerFloat, kAniso };

// One sampler member with all its names. The position in the name arrays matters: entries 0 and 1
// act on every stage, 2 and 3 take a stage number. For kFilter and kRepeat, state is just the one
// the getter reads, since the setter writes a pair.
struct SamplerRow {
  const char* setters[4];  // all-stage names, then the _ext names (null: none)
  const char* getters[4];
  uint32_t state;
  SamplerKind kind;
  const char* setMessage;
  const char* setExtMessage;
  const char* getMessage;
  const char* getExtMessage;
};

// Rows with two spellings fill all four places; the others put null in the second place of each
// pair, so the _ext name stays at index 2.
constexpr SamplerRow kSamplerRows[] = {
    {{"gpu_set_texfilter", "gpu_set_tex_filter", "gpu_set_texfilter_ext", "gpu_set_tex_filter_ext"},
     {"gpu_get_texfilter", "gpu_get_tex_filter", "gpu_get_texfilter_ext", "gpu_get_tex_filter_ext"},
     eSS_MagFilter, kFilter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
     "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {{"gpu_set_texrepeat", "gpu_set_tex_repeat", "gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext"},
     {"gpu_get_texrepeat", "gpu_get_tex_repeat", "gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext"},
     eSS_AddressU, kRepeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
     "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {{"gpu_set_tex_mip_filter", nullptr, "gpu_set_tex_mip_filter_ext", nullptr},
     {"gpu_get_tex_mip_filter", nullptr, "gpu_get_tex_mip_filter_ext", nullptr}, eSS_MipFilter, kSamplerInteger,
     "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {{"gpu_set_tex_mip_bias", nullptr, "gpu_set_tex_mip_bias_ext", nullptr},
     {"gpu_get_tex_mip_bias", nullptr, "gpu_get_tex_mip_bias_ext", nullptr}, eSS_MipLODBias, kSamplerFloat,
     "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {{"gpu_set_tex_min_mip", nullptr, "gpu_set_tex_min_mip_ext", nullptr},
     {"gpu_get_tex_min_mip", nullptr, "gpu_get_tex_min_mip_ext", nullptr}, eSS_MinLOD, kSamplerFloat,
     "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {{"gpu_set_tex_max_mip", nullptr, "gpu_set_tex_max_mip_ext", nullptr},
     {"gpu_get_tex_max_mip", nullptr, "gpu_get_tex_max_mip_ext", nullptr}, eSS_MaxLOD, kSamplerFloat,
     "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
     "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index"},
    {{"gpu_set_tex_max_aniso", nullptr, "gpu_set_tex_max_aniso_ext", nullptr},
     {"gpu_get_tex_max_aniso", nullptr, "gpu_get_tex_max_aniso_ext", nullptr}, eSS_MaxAnisotropy, kAniso,
     "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
     "gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index"},
    {{"gpu_set_tex_mip_enable", nullptr, "gpu_set_tex_mip_enable_ext", nullptr},
     {"gpu_get_tex_mip_enable", nullptr, "gpu_get_tex_mip_enable_ext", nullptr}, eSS_MipEnable, kSamplerInteger,
     "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
     "gpu_get_texmipenable() - shouldn't take any parameters", "gpu_get_texmipenable_ext() - should take stage index"},
};
// Sets how many rows AddSamplerRows expands, so a new row is registered without other changes.
constexpr int32_t kSamplerRowCount = static_cast<int32_t>(sizeof kSamplerRows / sizeof kSamplerRows[0]);

// Sets one stage. Filter and repeat write both states of their pair with the same value, so that
// reading either one back describes both.
void SetSampler(const SamplerRow& row, uint32_t stage, uint32_t value) {
  if (row.kind == kFilter) {
    Cache().SetSamplerState(stage, eSS_MagFilter, value);
    Cache().SetSamplerState(stage, eSS_MinFilter, value);
  } else if (row.kind == kRepeat) {
    Cache().SetSamplerState(stage, eSS_AddressU, value);
    Cache().SetSamplerState(stage, eSS_AddressV, value);
  } else {
    Cache().SetSamplerState(stage, row.state, value);
  }
}

void SetSamplerRow(const SamplerRow* row, bool ext, RValue& result, int argc, RValue* args) {
  Number(result, -1);
  // The stage number is an extra first argument, so the _ext form takes two and the plain form
  // one.
  if (argc != (ext ? 2 : 1)) {
    ZRErrorText(ext ? row->setExtMessage : row->setMessage);
    return;
  }
  // A negative stage wraps to a very large unsigned number and so fails the range check further
  // down.
  const uint32_t stage = ext ? static_cast<uint32_t>(ZRGetInt32(args, 0)) : 0;
  // The position of the value: after the stage in the _ext form, first otherwise.
  const int v = ext ? 1 : 0;
  uint32_t value;
  switch (row->kind) {
    case kFilter: value = ZRGetBool(args, v) ? 1 : 0; break;
    // Repeat is stored the other way round: true becomes 0 and false becomes 1. GetSamplerRow
    // turns it back.
    case kRepeat: value = ZRGetBool(args, v) ? 0 : 1; break;
    case kSamplerFloat: value = FloatBits(ZRGetFloat(args, v)); break;
    case kAniso: {
      const int32_t a = ZRGetInt32(args, v);
      // A value outside 1 to 16 only writes a console line and leaves the state alone; unlike a
      // wrong argument count, it raises no script error.
      if (a < 1 || a > 16) {
        if (g_MainConsole != nullptr) g_MainConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
      }
      value = static_cast<uint32_t>(a);
      break;
    }
    default: value = static_cast<uint32_t>(ZRGetInt32(args, v)); break;
  }
  if (!ext) {
    // Every stage: each state of the row for all stages at once (the states are
    // apart, so the order they are asked in changes nothing).
    if (row->kind == kFilter) {
      // The value is 0 or 1 by now; the call sets both the mag and min filters.
      Direct_gpu_set_tex_filter(value != 0);
    } else if (row->kind == kRepeat) {
      Cache().SetSamplerStateAllStages(eSS_AddressU, value);
      Cache().SetSamplerStateAllStages(eSS_AddressV, value);
    } else {
      Cache().SetSamplerStateAllStages(row->state, value);
    }
  } else if (stage < kSamplerStageCount) {
    SetSampler(*row, stage, value);
  }
}

void GetSamplerRow(const SamplerRow* row, bool ext, RValue& result, int argc, RValue* args) {
  // The answer when the call is refused or the stage is out of range: 0, meaning off, for the two
  // true/false kinds and -1 for the others.
  Number(result, row->kind == kFilter || row->kind == kRepeat ? 0 : -1);
  if (argc != (ext ? 1 : 0)) {
    ZRErrorText(ext ? row->getExtMessage : row->getMessage);
    return;
  }
  // The plain getter reads stage 0 on behalf of all stages. If stages were set one by one with the
  // _ext setters, it shows stage 0 only.
  const uint32_t stage = ext ? static_cast<uint32_t>(ZRGetInt32(args, 0)) : 0;
  if (stage >= kSamplerStageCount) return;
  const uint32_t v = Cache().GetSamplerState(stage, row->state);
  switch (row->kind) {
    // Only a stored 1 counts as linear; any other number, which gpu_set_state can store, reads as
    // 0.
    case kFilter: Number(result, v == 1 ? 1 : 0); break;
    case kRepeat: Number(result, v == 0 ? 1 : 0); break;
    case kSamplerFloat: Number(result, BitsFloat(v)); break;
    default: Number(result, v); break;
  }
}

// Ext is part of the function's type arguments, so the plain and _ext names of a row get separate
// functions over the same body.
template <int Row, bool Ext>
void F_SetSamplerRow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetSamplerRow(&kSamplerRows[Row], Ext, result, argc, args);
}
template <int Row, bool Ext>
void F_GetSamplerRow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  GetSamplerRow(&kSamplerRows[Row], Ext, result, argc, args);
}
// Each row's names in table order: the all-stage names, then the _ext names.
template <int Row>
void AddSamplerRow(bool setters) {
  const SamplerRow& r = kSamplerRows[Row];
  const char* const* names = setters ? r.setters : r.getters;
  for (int i = 0; i < 4; ++i) {
    // A null only skips its place. The loop must go on, because an _ext name may follow at index
    // 2.
    if (names[i] == nullptr) continue;
    const bool ext = i >= 2;
    // Two spellings of the same name share one function; only the plain and _ext forms differ.
    TBuiltinFunction f = setters ? (ext ? F_SetSamplerRow<Row, true> : F_SetSamplerRow<Row, false>)
                                 : (ext ? F_GetSamplerRow<Row, true> : F_GetSamplerRow<Row, false>);
    // The registered counts match what the row bodies check: 1 or 2 for a setter, 0 or 1 for a
    // getter.
    Function_Add(names[i], f, setters ? (ext ? 2 : 1) : (ext ? 1 : 0), false);
  }
}
template <int... Rows>
void AddSamplerRows(bool setters, std::integer_sequence<int, Rows...>) {
  (AddSamplerRow<Rows>(setters), ...);
}

// ---------------------------------------------------------------- depth, stack, map, scissor, flushes

void F_GpuSetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  if (argc != 1) {
    ZRError("gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)");
    return;
  }
  // Depth is kept with the drawing state rather than in the state manager, and it has no key in
  // the map that gpu_get_state makes.
  g_DrawState.depth = static_cast<float>(ZRGetReal(args, 0));
}

void F_GpuGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Number(result, 0);
  if (NoArguments(argc, "gpu_get_depth() - shouldn't take any arguments")) Number(result, g_DrawState.depth);
}

void F_GpuPushState(RValue&, CInstance*, CInstance*, int, RValue*) { Cache().PushStates(); }
void F_GpuPopState(RValue&, CInstance*, CInstance*, int, RValue*) { Cache().PopStates(false); }

// Ties a map key to a state. isFloat marks the states stored as float bits; a wrong flag would put
// a huge integer in the map instead of a number such as 0.5.
struct MapKey {
  const char* key;
  uint32_t id;
  bool isFloat;
};
// Serves gpu_get_state and gpu_set_state alike, so the names written and the names understood
// cannot drift apart. The blend operations have no key, so the map does not carry the blend
// equation.
constexpr MapKey kRenderKeys[] = {
    {"blendenable", eRS_BlendEnable, false},          {"ztestenable", eRS_DepthEnable, false},
    {"zfunc", eRS_DepthFunc, false},                  {"zwriteenable", eRS_DepthWriteEnable, false},
    {"fogenable", eRS_FogEnable, false},              {"fogcolor", eRS_FogColour, false},
    {"fogstart", eRS_FogStart, true},                 {"fogend", eRS_FogEnd, true},
    {"cullmode", eRS_CullMode, false},                {"srcblend", eRS_SrcBlend, false},
    {"destblend", eRS_DestBlend, false},              {"srcblendalpha", eRS_SrcBlendAlpha, false},
    {"destblendalpha", eRS_DestBlendAlpha, false},    {"sepalphaenable", eRS_SeparateAlphaBlend, false},
    {"colorwriteenable", eRS_ColourWriteMask, false}, {"alphatestenable", eRS_AlphaTestEnable, false},
    {"alphatestref", eRS_AlphaRef, false},            {"alphatestfunc", eRS_AlphaFunc, false},
    {"stencilenable", eRS_StencilEnable, false},      {"stencilfunc", eRS_StencilFunc, false},
    {"stencilref", eRS_StencilRef, false},            {"stencilreadmask", eRS_StencilReadMask, false},
    {"stencilwritemask", eRS_StencilWriteMask, false}, {"stencilfail", eRS_StencilFail, false},
    {"stencilzfail", eRS_StencilDepthFail, false},    {"stencilpass", eRS_StencilPass, false},
};
// The stage number is appended to these names, and gpu_set_state matches them by prefix. No key
// may therefore be the beginning of another, or the earlier row would catch the later row's
// entries.
constexpr MapKey kSamplerKeys[] = {
    {"magfilter", eSS_MagFilter, false}, {"minfilter", eSS_MinFilter, false}, {"mipfilter", eSS_MipFilter, false},
    {"addressu", eSS_AddressU, false},   {"addressv", eSS_AddressV, false},   {"mipmip", eSS_MinLOD, true},
    {"maxmip", eSS_MaxLOD, true},        {"mipbias", eSS_MipLODBias, true},   {"maxaniso", eSS_MaxAnisotropy, false},
    {"mipenable", eSS_MipEnable, false},
};

// A float state of 0x3F800000 goes into the map as 1, not as 1065353216.
double MapNumber(uint32_t bits, bool isFloat) { return isFloat ? BitsFloat(bits) : static_cast<double>(bits); }

void F_GpuGetState(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, -1);
  // Held until the function returns, so creating the map, finding it and filling it happen as one
  // step.
  DsLockGuard lock;
  const int32_t index = DsMap_CreateFromPairs(0, nullptr);
  CDS_Map* map = DS_GetMap(index);
  // The result is still -1 here; the index is handed out only after the map has been filled.
  if (map == nullptr) return;
  for (const MapKey& k : kRenderKeys) map->AddPair(k.key, MapNumber(Cache().GetRenderState(k.id), k.isFloat), nullptr);
  char key[255];
  for (const MapKey& k : kSamplerKeys) {
    for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage) {
      // The key is the name followed directly by the stage, such as magfilter3, and gpu_set_state
      // takes it apart again in the same way.
      std::snprintf(key, sizeof key, "%s%u", k.key, stage);
      map->AddPair(key, MapNumber(Cache().GetSamplerState(stage, k.id), k.isFloat), nullptr);
    }
  }
  Number(result, index);
}

// The reverse of MapNumber: the value goes back to float bits or to an integer, according to the
// key's flag.
uint32_t MapValue(RValue* value, bool isFloat) {
  return isFloat ? FloatBits(ZRGetFloat(value, 0)) : static_cast<uint32_t>(ZRGetInt32(value, 0));
}

void F_GpuSetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Number(result, -1);
  if (argc != 1) {
    ZRError("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  const int32_t index = ZRGetInt32(args, 0);
  DsLockGuard lock;
  CDS_Map* map = DS_GetMap(index);
  // An index that names no map raises an error before any state is touched.
  if (map == nullptr) {
    ZRError("gpu_set_state() - ds_map index is invalid");
    return;
  }
  // Applies whatever the map holds, in the map's own order. States with no entry keep their
  // present value, so a script can pass a map with only a few keys.
  for (DsMapPair* p = map->FindFirst(); p != nullptr; p = map->FindNext(&p->key)) {
    // Keys that are not strings are passed over, and so are strings that match neither table;
    // neither raises an error.
    if (RValue_Kind(p->key) != VALUE_STRING) continue;
    const char* key = RValue_StringText(&p->key);
    if (key == nullptr) continue;
    bool done = false;
    for (const MapKey& k : kRenderKeys) {
      // Render keys must match in full. They are tried first, and a match skips the sampler table.
      if (std::strcmp(k.key, key) != 0) continue;
      Cache().SetRenderState(k.id, MapValue(&p->value, k.isFloat));
      done = true;
      break;
    }
    if (done) continue;
    for (const MapKey& k : kSamplerKeys) {
      const size_t n = std::strlen(k.key);
      if (std::strncmp(k.key, key, n) != 0) continue;
      // The text after the name is the stage: for mipbias2 the name is 7 characters long and the
      // rest reads as 2. With no digits there, atoi gives 0, so a plain mipbias sets stage 0.
      const uint32_t stage = static_cast<uint32_t>(std::atoi(key + n));
      Cache().SetSamplerState(stage, k.id, MapValue(&p->value, k.isFloat));
      break;
    }
  }
}

void F_GpuSetScissor(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Drawing already queued belongs under the old scissor, so it goes out first. This happens even
  // when the call is then refused.
  GR_D3D_FlushBatch();
  if (argc >= 1 && RValue_Kind(args[0]) == VALUE_OBJECT && args[0].pObj != nullptr) {
    RValue* m[4] = {args[0].pObj->FindMemberByName("x"), args[0].pObj->FindMemberByName("y"),
                    args[0].pObj->FindMemberByName("w"), args[0].pObj->FindMemberByName("h")};
    // A struct lacking any of the four members leaves the scissor as it was, without an error.
    for (RValue* v : m)
      if (v == nullptr) return;
    GR_D3D_SetScissor(RValue_AsInt32(m[0]), RValue_AsInt32(m[1]), RValue_AsInt32(m[2]), RValue_AsInt32(m[3]));
    return;
  }
  // Fewer than four numbers (and no struct) would read arguments that were not
  // passed: such a call changes nothing.
  if (argc < 4) {
    ZRError("gpu_set_scissor() - should be passed a struct with x, y, w and h, or four numbers");
    return;
  }
  GR_D3D_SetScissor(ZRGetInt32(args, 0), ZRGetInt32(args, 1), ZRGetInt32(args, 2), ZRGetInt32(args, 3));
}

void F_GpuGetScissor(RValue& result, CInstance*, CInstance*, int, RValue*) {
  constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
  const GR_D3D_Viewport s = GR_D3D_GetScissor();
  RValue_Free(&result);
  // The members have the names gpu_set_scissor looks up, so a script can keep this struct and pass
  // it back to restore the scissor.
  Struct_New(&result);
  ZRObjectBase::AddReal(result.pObj, "x", s.x, kMember);
  ZRObjectBase::AddReal(result.pObj, "y", s.y, kMember);
  ZRObjectBase::AddReal(result.pObj, "w", s.width, kMember);
  ZRObjectBase::AddReal(result.pObj, "h", s.height, kMember);
}

// Sends the queued vertices out now instead of waiting for the next state change or the end of the
// frame.
void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, 0);
  GR_D3D_FlushBatch();
}

void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, 0);
  // Queued drawing may still use the textures, so it is flushed before their device resources are
  // released.
  GR_D3D_FlushBatch();
  GR_Texture_ReleaseDeviceResources(false);
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGraphics, "Flushed all textures");
}

}  // namespace

// Shared by both argument forms of gpu_set_fog and open to callers outside the script built-ins.
void Direct_gpu_set_fog(int32_t enable, int32_t colour, float start, float end) {
  Cache().SetRenderState(eRS_FogEnable, static_cast<uint32_t>(enable));
  // Turning fog off leaves the stored colour and range alone, so gpu_get_fog still reports the
  // last ones used.
  if (enable == 0) return;
  // Keeps the low 24 bits of the colour and forces the top byte to 255: 0x0000FF is stored as
  // 0xFF0000FF.
  Cache().SetRenderState(eRS_FogColour, (static_cast<uint32_t>(colour) & 0xFFFFFFu) | 0xFF000000u);
  Cache().SetRenderState(eRS_FogStart, FloatBits(start));
  Cache().SetRenderState(eRS_FogEnd, FloatBits(end));
}

// The mag and min filters of every stage at once (what two requests of all
// stages, the one and then the other, leave).
void Direct_gpu_set_tex_filter(bool linear) { Cache().SetFilterAllStages(linear ? 1 : 0); }

// Script equations run from 1 to 5 and stored operations from 0 to 4, in a different order. Any
// other equation falls back to add, so 9 is stored as 0 and later reads back as 1.
uint32_t GpuState_BlendOpOfEquation(int32_t equation) {
  switch (equation) {
    case 2: return 4;  // maximum
    case 3: return 1;  // reverse subtract
    case 4: return 3;  // minimum
    case 5: return 2;  // subtract
    default: return 0;  // add
  }
}

// Must stay the exact reverse of GpuState_BlendOpOfEquation, or scripts that save and restore an
// equation would change it: 2 is stored as 4, and 4 comes back as 2. Operation 0, like any
// unlisted one, gives 1.
int32_t GpuState_EquationOfBlendOp(uint32_t op) {
  switch (op) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 4;
    case 4: return 2;
    default: return 1;
  }
}

// Kept apart from GpuState_RegisterBuiltins, so the start-up code has to call both to make every
// name available.
void GpuState_RegisterFlushBuiltins() {
  Function_Add("draw_flush", F_DrawFlush, 0, false);
  Function_Add("draw_texture_flush", F_DrawTextureFlush, 0, false);
}

// The third argument is the number of parameters. It is -1 for built-ins that accept more than one
// form, such as four numbers or one array; those sort out the count in their own bodies.
void GpuState_RegisterBuiltins() {
  // Setters.
  AddRenderRows(true, std::make_integer_sequence<int, kRenderRowCount>());
  Function_Add("gpu_set_blendmode", F_GpuSetBlendmode, 1, false);
  Function_Add("gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1, false);
  Function_Add("gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1, false);
  Function_Add("gpu_set_blendequation", F_GpuSetBlendequation, 1, false);
  Function_Add("gpu_set_blendequation_sepalpha", F_GpuSetBlendequationSepalpha, 2, false);
  Function_Add("gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1, false);
  // Both spellings of the name lead to the same function; the getters further down are paired in
  // the same way.
  Function_Add("gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1, false);
  Function_Add("gpu_set_fog", F_GpuSetFog, -1, false);
  AddSamplerRows(true, std::make_integer_sequence<int, kSamplerRowCount>());
  Function_Add("gpu_set_depth", F_GpuSetDepth, 1, false);
  // Getters.
  AddRenderRows(false, std::make_integer_sequence<int, kRenderRowCount>());
  Function_Add("gpu_get_blendmode", F_GpuGetBlendmode, 0, false);
  Function_Add("gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0, false);
  Function_Add("gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0, false);
  // The index appears twice in each of these calls and has to agree, since one picks the name and
  // the other the state that is read.
  Function_Add(kBlendFactorRows[0].name, F_GpuGetBlendFactor<0>, 0, false);
  Function_Add(kBlendFactorRows[1].name, F_GpuGetBlendFactor<1>, 0, false);
  Function_Add(kBlendFactorRows[2].name, F_GpuGetBlendFactor<2>, 0, false);
  Function_Add(kBlendFactorRows[3].name, F_GpuGetBlendFactor<3>, 0, false);
  Function_Add("gpu_get_blendequation", F_GpuGetBlendequation, 0, false);
  Function_Add("gpu_get_blendequation_sepalpha", F_GpuGetBlendequationSepalpha, 0, false);
  Function_Add("gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0, false);
  Function_Add("gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0, false);
  Function_Add("gpu_get_fog", F_GpuGetFog, 0, false);
  AddSamplerRows(false, std::make_integer_sequence<int, kSamplerRowCount>());
  Function_Add("gpu_get_depth", F_GpuGetDepth, 0, false);
  // The state stack, the state map, the scissor.
  Function_Add("gpu_push_state", F_GpuPushState, 0, false);
  Function_Add("gpu_pop_state", F_GpuPopState, 0, false);
  Function_Add("gpu_get_state", F_GpuGetState, 0, false);
  Function_Add("gpu_set_state", F_GpuSetState, 1, false);
  Function_Add("gpu_set_scissor", F_GpuSetScissor, -1, false);
  Function_Add("gpu_get_scissor", F_GpuGetScissor, 0, false);
}
