// The font built-ins of the resource family: existence, name and properties of
// a font, the anti-aliasing switch of added fonts, fonts added from font files
// or from a sprite's frames, replacing a font's glyphs, and deleting fonts.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

namespace {

using resource::Args;
using resource::SetReal;

// The same code is passed to the argument readers and to SetRef, so a reference returned by one of
// these built-ins has the type the others expect.
const uint32_t kFontRef = Asset_RefCode(kAssetFont);

// Uses the table's length at the moment of the call as the bound, so fonts added at run time come
// into range at once. The result can be null, and the getters below test for that before they use
// it.
CFontKV* FontArg(Args& a, int i) { return Font_Get(resource::CheckedIndex(a.v(), i, kFontRef, Font_Count(), nullptr)); }

void F_Exists(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, Font_Exists(resource::LenientIndex(a.v(), 0, kFontRef)) ? 1 : 0);
}
void F_GetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetText(r, Font_GetName(resource::UncheckedIndex(a.v(), 0, kFontRef)));
}
void F_GetFontName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  const CFontKV* f = FontArg(a, 0);
  resource::SetText(r, f != nullptr ? f->GetFontName() : "");
}
// Field is fixed at compile time, so each registered getter runs a single case of the switch; 4 is
// served by the default case.
template <int Field>  // 0 size, 1 bold, 2 italic, 3 first, 4 last
void F_Get(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  const CFontKV* f = FontArg(a, 0);
  // A missing font gives 0 for size, bold and italic but -1 for the first and last character,
  // where 0 is itself a character code. F_Get<1> therefore answers 0 and F_Get<3> answers -1.
  if (f == nullptr) return SetReal(r, Field >= 3 ? -1 : 0);
  switch (Field) {
    case 0: return SetReal(r, f->GetSize());
    case 1: return SetReal(r, f->IsBold() ? 1 : 0);
    case 2: return SetReal(r, f->IsItalic() ? 1 : 0);
    case 3: return SetReal(r, f->GetFirst());
    default: return SetReal(r, f->GetLast());
  }
}
void F_EnableAA(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  // One global holds the switch, not a setting per font, and F_GetEnableAA reads the same variable
  // back.
  g_Font_AddAntialias = a.B(0);
}
void F_GetEnableAA(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, g_Font_AddAntialias ? 1 : 0); }
void F_Add(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 6);
  // The result starts as a font reference with index -1, so r holds a defined value while the
  // arguments are read. The last line replaces it with the index of the new font.
  resource::SetRef(r, kFontRef, -1);
  const char* file = a.S(0);
  const float size = a.F(1);
  const bool bold = a.B(2), italic = a.B(3);
  const int32_t first = a.I(4), last = a.I(5);
  resource::SetRef(r, kFontRef, Font_AddFromFile(file, size, bold, italic, first, last));
}
// Ext decides how argument 1 is read: as a text for font_add_sprite_ext, as a number for
// font_add_sprite. The other three arguments mean the same in both.
template <bool Ext>
void F_AddSprite(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 4);
  resource::SetRef(r, kFontRef, -1);
  const int32_t sprite = a.I(0);
  // Leaves the -1 reference from above as the result; the remaining arguments are not read in this
  // case.
  if (!Sprite_Exists(sprite)) return ZRError("Trying to create font from non-existing sprite.");
  const bool proportional = a.B(2);
  const int32_t separation = a.I(3);
  const int32_t index = Ext ? Font_AddSpriteExt(sprite, a.S(1), proportional, separation)
                            : Font_AddSprite(sprite, a.I(1), proportional, separation);
  resource::SetRef(r, kFontRef, index);
}
template <bool Ext>
void F_ReplaceSprite(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 5);
  SetReal(r, 0);
  // The bound covers only the table's length, so Font_Exists is still asked about the index before
  // anything is replaced.
  const int32_t font = resource::CheckedIndex(a.v(), 0, kFontRef, Font_Count(), nullptr);
  const int32_t sprite = a.I(1);
  if (!Font_Exists(font)) return ZRError("Trying to replace non-existing font.");
  if (!Sprite_Exists(sprite)) return ZRError("Trying to replace font from non-existing sprite.");
  const bool proportional = a.B(3);
  const int32_t separation = a.I(4);
  // The font comes first here, so the text or number is argument 2, one place later than in
  // F_AddSprite. The result stays 0 unless the replacement reports success.
  const bool done = Ext ? Font_ReplaceSpriteExt(font, sprite, a.S(2), proportional, separation)
                        : Font_ReplaceSprite(font, sprite, a.I(2), proportional, separation);
  SetReal(r, done ? 1 : 0);
}
void F_Delete(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, 0);
  const int32_t font = resource::CheckedIndex(a.v(), 0, kFontRef, Font_Count(), nullptr);
  if (!Font_Exists(font)) return ZRError("Trying to delete non-existing font.");
  SetReal(r, Font_Delete(font) ? 1 : 0);
}
void F_SetCacheSize(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, 0); }

}  // namespace

void Resource_RegisterFonts() {
  g_LayerFontCount = Font_Count;  // the text elements' font arguments are checked against the table
  Function_Add("font_set_cache_size", F_SetCacheSize, 2, false);
  Function_Add("font_exists", F_Exists, 1, false);
  Function_Add("font_get_name", F_GetName, 1, false);
  Function_Add("font_get_fontname", F_GetFontName, 1, false);
  // The number in angle brackets selects the case in F_Get, so these lines and its switch must be
  // changed together.
  Function_Add("font_get_size", F_Get<0>, 1, false);
  Function_Add("font_get_bold", F_Get<1>, 1, false);
  Function_Add("font_get_italic", F_Get<2>, 1, false);
  Function_Add("font_get_first", F_Get<3>, 1, false);
  Function_Add("font_get_last", F_Get<4>, 1, false);
  Function_Add("font_add_enable_aa", F_EnableAA, 1, false);
  Function_Add("font_add_get_enable_aa", F_GetEnableAA, 0, false);
  // The registered count equals the one the handler gives to Args, here 6 in both places; a new
  // parameter has to be added to both.
  Function_Add("font_add", F_Add, 6, false);
  Function_Add("font_add_sprite", F_AddSprite<false>, 4, false);
  Function_Add("font_add_sprite_ext", F_AddSprite<true>, 4, false);
  Function_Add("font_replace_sprite", F_ReplaceSprite<false>, 5, false);
  Function_Add("font_replace_sprite_ext", F_ReplaceSprite<true>, 5, false);
  Function_Add("font_delete", F_Delete, 1, false);
}
