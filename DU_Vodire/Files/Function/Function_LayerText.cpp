// Text elements: a piece of text in a font on a layer, with no instance behind it.

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Gives scripts built-ins to create, find, change, read and delete text elements on room layers.
// Creation fills a new element and hands it to its layer; later calls find it again through
// FindText and go through one shared setter or getter, picked by a field selector and wrapped by
// macros. LayerFn_RegisterTexts publishes the handlers under their script names. The function
// pointer declared here supplies the size of the font table and may stay null, in which case font
// arguments are read without that bound. Each element owns its string unless the string lies
// inside the loaded game data, so replacing text has to go through SetText.
int32_t (*g_LayerFontCount)() = nullptr;

namespace {

using Args = RValue*;
// Used both to read font arguments and to tag the reference that layer_text_get_font returns, so a
// font read from one element is accepted when set on another.
constexpr uint32_t kRefTypeFont = 0x01000006;

// Returns null when LayerFn_Element finds nothing, and Set and Get test for that. The cast is
// valid only for elements of the text kind, so the constant and the class must change together.
CLayerTextElement* FindText(RValue* args) {
  return static_cast<CLayerTextElement*>(LayerFn_Element(LayerFn_Room(), args, 0, kLayerElementText));
}

// A font argument: a font reference or an index within the font table
// ("... invalid reference to (font) ..." outside it).
int32_t FontArg(RValue* args, int index) {
  // With no hook there is no table size to pass, so the limit is 0 and the sixth argument is true.
  // With the hook, the limit is the current font count and that argument is false.
  if (g_LayerFontCount == nullptr) return ZRGetRefIndex(args, index, kRefTypeFont, 0, nullptr, true, false);
  // The count is asked for on each call rather than cached, so fonts added or removed while the
  // game runs are taken into account.
  return ZRGetRefIndex(args, index, kRefTypeFont, g_LayerFontCount(), nullptr, false, false);
}

// Replaces an element's string and leaves it owning a fresh duplicate. The old string is freed
// before the new one is duplicated, so text must not point into the element's current m_text.
void SetText(CLayerTextElement* e, const char* text) {
  // Text that came with the game data points into that block and was not allocated on its own, so
  // handing it to MM_FREE would corrupt the heap. Strings made by ZRStrDup lie outside the block
  // and are released here.
  if (e->m_text != nullptr && !WAD_Contains(e->m_text)) MM_FREE(e->m_text);
  e->m_text = ZRStrDup(text);
}

// The script's argument order is layer, x, y, font, text. The result stays -1 until the element
// has been added, when it becomes the new id.
void F_layer_text_create(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 5, "layer_textitem_create() - wrong number of arguments")) return;
  CRoom* room = LayerFn_Room();
  CLayer* layer = LayerFn_LayerArg(room, args, 0);
  if (layer == nullptr) {
    ZRError("layer_textitem_create() - could not find specified layer in current room\n");
    return;
  }
  // The font is resolved first, ahead of the position and the text, and all of them before the
  // element is made. A font reference that is rejected by ending the call therefore leaves no
  // element behind.
  const int32_t font = FontArg(args, 3);
  const float x = ZRGetFloat(args, 1), y = ZRGetFloat(args, 2);
  const char* text = ZRGetString(args, 4);
  auto* e = static_cast<CLayerTextElement*>(Layer_NewElement(kLayerElementText));
  e->m_fontIndex = font;
  e->m_x = x;
  e->m_y = y;
  // The element keeps its own duplicate, because the string behind the script argument belongs to
  // the caller and may not outlive the call. Nothing is freed at this point, unlike in SetText.
  e->m_text = ZRStrDup(text);
  LayerFn_SetReal(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

// Returns -1 in all cases, so the result does not tell whether an element was deleted.
void F_layer_text_destroy(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 1, "layer_text_destroy() - wrong number of arguments")) return;
  Layer_DeleteElement(LayerFn_Room(), ZRGetInt32(args, 0), true);
}

// The preset 0 makes a wrong argument count or an unresolved layer read as "not there". Otherwise
// the answer is about the given layer and the text kind, which are both passed to the helper.
void F_layer_text_exists(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, 0);
  if (!LayerFn_Count(argc, 2, "layer_text_exists() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(LayerFn_Room(), args, 0);
  if (layer == nullptr) return;
  const int32_t id = ZRGetInt32(args, 1);
  LayerFn_SetElementExists(result, layer, id, kLayerElementText);
}

void F_layer_text_get_id(RValue& result, CInstance*, CInstance*, int argc, Args args) {
  LayerFn_SetReal(result, -1);
  if (!LayerFn_Count(argc, 2, "layer_text_get_id() - wrong number of arguments")) return;
  CLayer* layer = LayerFn_LayerArg(LayerFn_Room(), args, 0);
  if (layer == nullptr) return;
  const char* name = ZRGetString(args, 1);
  // The result still holds -1 here, the value the script sees for a call that stopped earlier.
  LayerFn_SetNamedElementId(result, layer, name, kLayerElementText);
}

// Field selector for the shared Set and Get. Both switches have a case for every value, so a new
// property must be added to both as well as to the macro list and the registration.
enum class F { X, Y, XScale, YScale, Angle, Blend, Alpha, XOrigin, YOrigin, CharSpacing, LineSpacing, FrameW, FrameH,
               Wrap, HAlign, VAlign, Font, Text };

// Common body of the setters. The preset is also the return value on success, since nothing writes
// the result again. The value is converted inside the case, because its type depends on the field.
void Set(RValue& result, int argc, RValue* args, F f, double preset, const char* message) {
  LayerFn_SetReal(result, preset);
  if (!LayerFn_Count(argc, 2, message)) return;
  CLayerTextElement* e = FindText(args);
  if (e == nullptr) return;
  switch (f) {
    case F::X: e->m_x = ZRGetFloat(args, 1); break;
    case F::Y: e->m_y = ZRGetFloat(args, 1); break;
    case F::XScale: e->m_xscale = ZRGetFloat(args, 1); break;
    case F::YScale: e->m_yscale = ZRGetFloat(args, 1); break;
    case F::Angle: e->m_angle = ZRGetFloat(args, 1); break;
    case F::Blend: e->m_blend = static_cast<uint32_t>(ZRGetInt32(args, 1)); break;
    case F::Alpha: e->m_alpha = ZRGetFloat(args, 1); break;
    case F::XOrigin: e->m_xorigin = ZRGetFloat(args, 1); break;
    case F::YOrigin: e->m_yorigin = ZRGetFloat(args, 1); break;
    case F::CharSpacing: e->m_charSpacing = ZRGetFloat(args, 1); break;
    case F::LineSpacing: e->m_lineSpacing = ZRGetFloat(args, 1); break;
    case F::FrameW: e->m_frameWidth = ZRGetFloat(args, 1); break;
    case F::FrameH: e->m_frameHeight = ZRGetFloat(args, 1); break;
    case F::Wrap: e->m_wrap = ZRGetBool(args, 1); break;
    // Alignments are narrowed to one byte, so values outside 0 to 255 wrap: 257 is stored as 1 and
    // -1 as 255.
    case F::HAlign: e->m_alignH = static_cast<uint8_t>(ZRGetInt32(args, 1)); break;
    case F::VAlign: e->m_alignV = static_cast<uint8_t>(ZRGetInt32(args, 1)); break;
    // Goes through the same check as creation, so a font reference is judged alike in both places.
    case F::Font: e->m_fontIndex = FontArg(args, 1); break;
    case F::Text: SetText(e, ZRGetString(args, 1)); break;
  }
}

// Common body of the getters, with separate values for two failures: preset for a wrong argument
// count, missing for an element that cannot be found. Most fields end in the numeric store at the
// bottom; Font and Text build their own kind of result and return early.
void Get(RValue& result, int argc, RValue* args, F f, double preset, double missing, const char* message) {
  LayerFn_SetReal(result, preset);
  if (!LayerFn_Count(argc, 1, message)) return;
  // Written once the count is known to be right and before the lookup, so the early return below
  // needs no store of its own.
  LayerFn_SetReal(result, missing);
  CLayerTextElement* e = FindText(args);
  if (e == nullptr) return;
  double v = 0;
  switch (f) {
    case F::X: v = e->m_x; break;
    case F::Y: v = e->m_y; break;
    case F::XScale: v = e->m_xscale; break;
    case F::YScale: v = e->m_yscale; break;
    case F::Angle: v = e->m_angle; break;
    case F::Blend: v = e->m_blend; break;
    case F::Alpha: v = e->m_alpha; break;
    case F::XOrigin: v = e->m_xorigin; break;
    case F::YOrigin: v = e->m_yorigin; break;
    case F::CharSpacing: v = e->m_charSpacing; break;
    case F::LineSpacing: v = e->m_lineSpacing; break;
    case F::FrameW: v = e->m_frameWidth; break;
    case F::FrameH: v = e->m_frameHeight; break;
    case F::Wrap: v = e->m_wrap ? 1 : 0; break;
    case F::HAlign: v = e->m_alignH; break;
    case F::VAlign: v = e->m_alignV; break;
    // Returns a typed reference rather than a bare number. If the element is not found, the script
    // gets the plain number 0 instead.
    case F::Font: LayerFn_SetRef(result, kRefTypeFont, e->m_fontIndex); return;
    case F::Text:
      // The result already holds a value, so it is released before a string is put in. A null
      // m_text is replaced by a literal, which keeps a null pointer away from the string copy.
      RValue_Free(&result);
      RValue_SetStringCopy(&result, e->m_text != nullptr ? e->m_text : "");
      return;
  }
  LayerFn_SetReal(result, v);
}

#define TEXT_SET(fn, field, preset) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Set(r, argc, a, F::field, preset, #fn "() - wrong number of arguments"); \
  }
// The last two parameters are the failure values, in the order wrong count, unknown element.
// layer_text_get_blend gives -1 for the first and 16777215 for the second, while
// layer_text_get_framew gives -1 for both.
#define TEXT_GET(fn, field, preset, missing) \
  void F_##fn(RValue& r, CInstance*, CInstance*, int argc, Args a) { \
    Get(r, argc, a, F::field, preset, missing, #fn "() - wrong number of arguments"); \
  }
// The third value is what a script gets back from the setter, even on success: 0 for the font,
// text and two alignment setters, -1 for the rest. Scripts may see it, so treat it as part of the
// interface.
TEXT_SET(layer_text_x, X, -1)
TEXT_SET(layer_text_y, Y, -1)
TEXT_SET(layer_text_angle, Angle, -1)
TEXT_SET(layer_text_xscale, XScale, -1)
TEXT_SET(layer_text_yscale, YScale, -1)
TEXT_SET(layer_text_blend, Blend, -1)
TEXT_SET(layer_text_alpha, Alpha, -1)
TEXT_SET(layer_text_font, Font, 0)
TEXT_SET(layer_text_xorigin, XOrigin, -1)
TEXT_SET(layer_text_yorigin, YOrigin, -1)
TEXT_SET(layer_text_text, Text, 0)
TEXT_SET(layer_text_halign, HAlign, 0)
TEXT_SET(layer_text_valign, VAlign, 0)
TEXT_SET(layer_text_charspacing, CharSpacing, -1)
TEXT_SET(layer_text_linespacing, LineSpacing, -1)
TEXT_SET(layer_text_framew, FrameW, -1)
TEXT_SET(layer_text_frameh, FrameH, -1)
TEXT_SET(layer_text_wrap, Wrap, -1)
TEXT_GET(layer_text_get_x, X, -1, 0)
TEXT_GET(layer_text_get_y, Y, -1, 0)
TEXT_GET(layer_text_get_xscale, XScale, -1, 1)
TEXT_GET(layer_text_get_yscale, YScale, -1, 1)
TEXT_GET(layer_text_get_angle, Angle, -1, 0)
TEXT_GET(layer_text_get_blend, Blend, -1, 16777215)
TEXT_GET(layer_text_get_alpha, Alpha, -1, 1)
TEXT_GET(layer_text_get_font, Font, 0, 0)
TEXT_GET(layer_text_get_xorigin, XOrigin, -1, 0)
TEXT_GET(layer_text_get_yorigin, YOrigin, -1, 0)
TEXT_GET(layer_text_get_text, Text, 0, 0)
TEXT_GET(layer_text_get_halign, HAlign, 0, 0)
TEXT_GET(layer_text_get_valign, VAlign, 0, 0)
TEXT_GET(layer_text_get_charspacing, CharSpacing, -1, 0)
TEXT_GET(layer_text_get_linespacing, LineSpacing, -1, 0)
TEXT_GET(layer_text_get_framew, FrameW, -1, -1)
TEXT_GET(layer_text_get_frameh, FrameH, -1, -1)
TEXT_GET(layer_text_get_wrap, Wrap, -1, 0)
#undef TEXT_SET
#undef TEXT_GET

}  // namespace

// The count given with each name equals the one its handler checks, so the two have to be kept in
// step. The handlers are local to this source, and a macro line without an entry here cannot be
// called by scripts.
void LayerFn_RegisterTexts() {
  Function_Add("layer_text_get_id", F_layer_text_get_id, 2, false);
  Function_Add("layer_text_exists", F_layer_text_exists, 2, false);
  Function_Add("layer_text_create", F_layer_text_create, 5, false);
  Function_Add("layer_text_destroy", F_layer_text_destroy, 1, false);
  Function_Add("layer_text_x", F_layer_text_x, 2, false);
  Function_Add("layer_text_y", F_layer_text_y, 2, false);
  Function_Add("layer_text_angle", F_layer_text_angle, 2, false);
  Function_Add("layer_text_xscale", F_layer_text_xscale, 2, false);
  Function_Add("layer_text_yscale", F_layer_text_yscale, 2, false);
  Function_Add("layer_text_blend", F_layer_text_blend, 2, false);
  Function_Add("layer_text_alpha", F_layer_text_alpha, 2, false);
  Function_Add("layer_text_font", F_layer_text_font, 2, false);
  Function_Add("layer_text_xorigin", F_layer_text_xorigin, 2, false);
  Function_Add("layer_text_yorigin", F_layer_text_yorigin, 2, false);
  Function_Add("layer_text_text", F_layer_text_text, 2, false);
  Function_Add("layer_text_halign", F_layer_text_halign, 2, false);
  Function_Add("layer_text_valign", F_layer_text_valign, 2, false);
  Function_Add("layer_text_charspacing", F_layer_text_charspacing, 2, false);
  Function_Add("layer_text_linespacing", F_layer_text_linespacing, 2, false);
  Function_Add("layer_text_framew", F_layer_text_framew, 2, false);
  Function_Add("layer_text_frameh", F_layer_text_frameh, 2, false);
  Function_Add("layer_text_wrap", F_layer_text_wrap, 2, false);
  Function_Add("layer_text_get_x", F_layer_text_get_x, 1, false);
  Function_Add("layer_text_get_y", F_layer_text_get_y, 1, false);
  Function_Add("layer_text_get_xscale", F_layer_text_get_xscale, 1, false);
  Function_Add("layer_text_get_yscale", F_layer_text_get_yscale, 1, false);
  Function_Add("layer_text_get_angle", F_layer_text_get_angle, 1, false);
  Function_Add("layer_text_get_blend", F_layer_text_get_blend, 1, false);
  Function_Add("layer_text_get_alpha", F_layer_text_get_alpha, 1, false);
  Function_Add("layer_text_get_font", F_layer_text_get_font, 1, false);
  Function_Add("layer_text_get_xorigin", F_layer_text_get_xorigin, 1, false);
  Function_Add("layer_text_get_yorigin", F_layer_text_get_yorigin, 1, false);
  Function_Add("layer_text_get_text", F_layer_text_get_text, 1, false);
  Function_Add("layer_text_get_halign", F_layer_text_get_halign, 1, false);
  Function_Add("layer_text_get_valign", F_layer_text_get_valign, 1, false);
  Function_Add("layer_text_get_charspacing", F_layer_text_get_charspacing, 1, false);
  Function_Add("layer_text_get_linespacing", F_layer_text_get_linespacing, 1, false);
  Function_Add("layer_text_get_framew", F_layer_text_get_framew, 1, false);
  Function_Add("layer_text_get_frameh", F_layer_text_get_frameh, 1, false);
  Function_Add("layer_text_get_wrap", F_layer_text_get_wrap, 1, false);
}
