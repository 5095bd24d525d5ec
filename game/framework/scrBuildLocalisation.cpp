// The localisation table and the language: scrBuildLocalisation turns the grid
// read from language.csv into the struct Localisation (key -> texts by column),
// SetLanguage picks the column get_loc reads and the language's four fonts, and
// draw_text_ext_transformed_color_loc draws in those fonts at their offsets.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "game/framework/LocalisationState.h"
#include "game/framework/LocalisedText.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace kvl {
namespace {

// A language: its column title, the global that keeps the column's position and
// its four fonts (title, popup, label, label).
struct Language {
  const char* title;
  const GlobalName* column;
  int32_t fonts[4];
};

// The languages in their number order (Language 0 to 11). Japanese shares the
// fonts of the other Latin languages, whose face carries the kana and kanji.
const Language kLanguages[] = {
    {"english", &global::englishIndex, {fnt_Title, fnt_Popup, fnt_Label, fnt_Label}},
    {"french", &global::frenchIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"italian", &global::italianIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"german", &global::germanIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"spanish (Spain)", &global::spanishIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"spanish (LatAm)", &global::spanishLatamIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"russian", &global::russianIndex, {fnt_Title, fnt_Popup, fnt_Label, fnt_Label}},
    {"japanese", &global::japaneseIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
    {"(Simplified) chinese", &global::chineseSimplifiedIndex, {fnt_Title_SC, fnt_Popup_SC, fnt_Label_SC, fnt_Label_SC}},
    {"(Traditional) Chinese",
     &global::chineseTraditionalIndex,
     {fnt_Title_TC, fnt_Popup_TC, fnt_Label_TC, fnt_Label_TC}},
    {"Korean", &global::koreanIndex, {fnt_Title, fnt_Popup, fnt_Label, fnt_Label}},
    {"Portuguese (Brazil)", &global::portugueseIndex, {fnt_Title_JP, fnt_Popup_JP, fnt_Label_JP, fnt_Label_JP}},
};
constexpr int32_t kLanguageCount = 12;

// How far text in each font is raised at a vertical scale of 1: the popup faces
// sit low in their line, the labels a little. The caption fonts, the popup
// fonts made four times as large, are raised four times as far.
struct FontOffset {
  int32_t font;
  int32_t yFactor;
};
const FontOffset kFontOffsets[] = {
    {fnt_Popup_JP, 16}, {fnt_Title_JP, 0}, {fnt_Label_JP, 1}, {fnt_Popup_SC, 16}, {fnt_Title_SC, 0}, {fnt_Label_SC, 1},
    {fnt_Popup_TC, 16}, {fnt_Title_TC, 0}, {fnt_Label_TC, 1}, {fnt_Popup, 0},     {fnt_Title, 0},    {fnt_Label, 0},
    // The large captions' fonts, four times the popup fonts' size and drawn at
    // a quarter of the scale: their offsets are the popup fonts' times four.
    {fnt_Caption_JP, 64}, {fnt_Caption_SC, 64}, {fnt_Caption_TC, 64}, {fnt_Caption, 0},
};

// The font offsets SetLanguage has made so far: a font's offset found once in
// a dictionary is kept with the dictionary it was read from (see
// draw_text_ext_transformed_color_loc).
uint64_t g_FontDictsMade = 0;

// The fonts whose offsets the localised text drawer has read from one
// dictionary (its object, the SetLanguage that made it and the link it was made
// under): each font's index and offset, as many fonts as a language has.
struct FontOffsetsKept {
  static constexpr int kFonts = 8;
  const ZRObjectBase* dict = nullptr;
  uint64_t made = 0;
  uint64_t link = 0;
  int count = 0;
  double font[kFonts] = {};
  double yFactor[kFonts] = {};

  // The offset kept for the font from the dictionary a global's cell holds;
  // false when there is none.
  bool FindIn(const RValue* cell, const Value& f, double* out) const {
    if (cell == nullptr || cell->kind != VALUE_OBJECT || f.Kind() != VALUE_REAL || cell->pObj != dict ||
        made != g_FontDictsMade || link != detail::g_LinkGeneration)
      return false;
    for (int i = 0; i < count; ++i) {
      if (std::memcmp(&font[i], &f.v.val, sizeof(double)) == 0) {
        *out = yFactor[i];
        return true;
      }
    }
    return false;
  }
  // Keeps a font's offset as read from the dictionary (a plain number read from
  // a struct for a font given as a plain number); another dictionary starts anew.
  void Keep(const Value& d, const Value& f, const Value& offset) {
    if (!d.IsStruct() || f.Kind() != VALUE_REAL || offset.Kind() != VALUE_REAL) return;
    if (d.v.pObj != dict || made != g_FontDictsMade || link != detail::g_LinkGeneration) {
      dict = d.v.pObj;
      made = g_FontDictsMade;
      link = detail::g_LinkGeneration;
      count = 0;
    }
    if (count == kFonts) return;
    font[count] = f.v.val;
    yFactor[count] = offset.v.val;
    ++count;
  }
};
FontOffsetsKept g_FontOffsetsKept;

uint64_t g_TablesMade = 0;

// A global that holds a plain number, as its bits; false for anything else.
bool NumberBits(const GlobalName& g, uint64_t* out) {
  const RValue* cell = detail::GlobalCell(*g.symbol);
  if (cell == nullptr || cell->kind != VALUE_REAL) return false;
  std::memcpy(out, &cell->val, sizeof(double));
  return true;
}

}  // namespace

uint64_t LocalisationTablesMade() { return g_TablesMade; }

bool LocalisationState::Read(LocalisationState* out) {
  if (g_ErrorsSuppressed) return false;
  const RValue* table = detail::GlobalCell(*global::Localisation.symbol);
  if (table == nullptr || table->kind != VALUE_OBJECT || table->pObj == nullptr ||
      table->pObj->m_objectKind != OBJECT_KIND_STRUCT)
    return false;
  out->table = table->pObj;
  out->made = g_TablesMade;
  out->link = detail::g_LinkGeneration;
  const LinkSymbol* const used[kBuiltins] = {&kvlf_variable_struct_get, &kvlf_string_length, &kvlf_string_trim,
                                             &kvlf_string_lower, &kvlf_string};
  for (int i = 0; i < kBuiltins; ++i) {
    const int32_t id = used[i]->id;
    out->builtins[i] = id >= 0 && id < g_BuiltinCount ? g_BuiltinFunctions[id].function : nullptr;
  }
  return NumberBits(global::LanguageIndexToUse, &out->column) && NumberBits(global::Language, &out->language) &&
         NumberBits(global::DebugMode, &out->debug);
}

}  // namespace kvl

// Titles and keys match whatever their case and surrounding white space (the
// byte-order mark and the zero-width characters count as white space).
KVL_SCRIPT(kvl_Script_CompareKey) {
  return Value(string_trim(string_lower(args[0])) == string_trim(string_lower(args[1])));
}

KVL_SCRIPT(kvl_Script_scrBuildLocalisation) {
  const Value& grid = args[0];
  // load_csv gives -1 for a file it could not read: say so rather than fail on
  // the grid that is not there.
  if (!is_real(grid) || grid < 0) {
    show_error("language.csv could not be read: the game's texts come from it, and it is missing or empty.", true);
    return Value();
  }
  const int32_t width = ds_grid_width(grid).Int();
  const int32_t height = ds_grid_height(grid).Int();
  // The header is the first row titled "key"; rows above it are notes.
  int32_t header = 0;
  for (int32_t r = 0; r < height; ++r) {
    if (Call(kvl_Script_CompareKey, ds_grid_get(grid, 0, r), "key")) {
      header = r;
      break;
    }
  }
  int32_t keyColumn = -1;
  for (const Language& l : kLanguages) *l.column = -1;
  // Columns in any order; a later column with the same title wins, unknown ones are left out.
  for (int32_t c = 0; c < width; ++c) {
    Value title = ds_grid_get(grid, c, header);
    if (!is_string(title)) continue;
    if (Call(kvl_Script_CompareKey, title, "key")) {
      keyColumn = c;
      continue;
    }
    for (const Language& l : kLanguages) {
      if (Call(kvl_Script_CompareKey, title, l.title)) {
        *l.column = c;
        break;
      }
    }
  }
  // Without every column the table cannot be read: say which title is missing
  // instead of failing on a cell at column -1.
  if (keyColumn < 0) {
    show_error("language.csv: the header row has no column titled \"key\".", true);
    return Value();
  }
  for (const Language& l : kLanguages) {
    if (*l.column < 0) {
      show_error(std::string("language.csv: the header row has no column titled \"") + l.title +
                     "\"; the table needs all twelve languages.",
                 true);
      return Value();
    }
  }
  Value table = MakeStruct();
  global::Localisation = table;
  // Texts kept from an earlier table are not this one's.
  ++g_TablesMade;
  for (int32_t r = header + 1; r < height; ++r) {
    Value cell = ds_grid_get(grid, keyColumn, r);
    // A row shorter than the header has 0 in its missing cells.
    if (!is_string(cell)) continue;
    Value key = string_trim(cell);
    if (string_length(key) == 0) continue;
    // A repeated key replaces the earlier row whole.
    Value texts = MakeArray(0);
    variable_struct_set(table, key, texts);
    for (const Language& l : kLanguages) {
      Value column = *l.column;
      Value text = ds_grid_get(grid, column, r);
      // Cells missing from a short row hold no text (get_loc then reports the
      // missing text rather than showing the number 0).
      texts.SetAt(column.Int(), is_string(text) ? text : Value(""));
    }
  }
  return Value();
}

// Chooses the column get_loc reads, the four fonts of the language's family and
// their offsets, and makes the title font current.
KVL_SCRIPT(kvl_Script_SetLanguage) {
  global::Language = args[0];
  global::LanguageIndexToUse = -1;
  int32_t chosen = -1;
  for (int32_t n = 0; n < kLanguageCount; ++n) {
    if (global::Language == n) {
      chosen = n;
      break;
    }
  }
  // A number no language has (a hand-edited save file) reads as English rather
  // than leaving every lookup on a column that does not exist.
  if (chosen < 0) {
    global::Language = 0;
    chosen = 0;
  }
  const Language& l = kLanguages[chosen];
  global::LanguageIndexToUse = *l.column;
  global::fnt0 = l.fonts[0];
  global::fnt1 = l.fonts[1];
  global::fnt2 = l.fonts[2];
  global::fnt3 = l.fonts[3];
  draw_set_font(global::fnt0);
  Value dict = MakeStruct();
  global::FontDict = dict;
  ++g_FontDictsMade;
  for (const FontOffset& f : kFontOffsets) {
    Value entry = MakeStruct();
    entry.Set(var::yFactor, f.yFactor);
    variable_struct_set(dict, font_get_name(f.font), entry);
  }
  return Value();
}

// draw_text_ext_transformed_color with y raised by the current font's offset
// (scaled like the text).
//
// The offset is looked up by the font's name in FontDict. Only SetLanguage
// makes that dictionary and its entries, and nothing writes them afterwards, so
// the offset read for a font holds while FontDict is the same dictionary from
// the same SetLanguage under the same link: then the offset read before for the
// font is used again without building its name and finding it (the HUD draws
// several texts a frame in a few fonts). Whether FontDict still holds that
// dictionary is seen in its cell; anything else reads it and takes the lookup.
namespace kvl {
namespace {

// The current font's offset, as the script reads it.
Value CurrentFontOffset() {
  const Value font = draw_get_font();
  double kept;
  if (g_FontOffsetsKept.FindIn(detail::GlobalCell(*global::FontDict.symbol), font, &kept)) return Value(kept);
  const Value dict = global::FontDict;
  Value entry = variable_struct_get(dict, font_get_name(font));
  Value offset = entry[var::yFactor];
  g_FontOffsetsKept.Keep(dict, font, offset);
  return offset;
}

}  // namespace

void DrawTextExtTransformedColourLoc(const Value& x, const Value& y, const Value& text, const Value& sep,
                                     const Value& width, const Value& xscale, const Value& yscale, const Value& angle,
                                     const Value& c1, const Value& c2, const Value& c3, const Value& c4,
                                     const Value& alpha) {
  // The script's frame, so that an error of the drawing reads as the script's.
  Frame frame("kvl_Script_draw_text_ext_transformed_color_loc", Self(), Other());
  const Value raised = y - CurrentFontOffset() * yscale;
  draw_text_ext_transformed_color(x, raised, text, sep, width, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

}  // namespace kvl

KVL_SCRIPT(kvl_Script_draw_text_ext_transformed_color_loc) {
  Value y = args[1] - CurrentFontOffset() * args[6];
  draw_text_ext_transformed_color(args[0], y, args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                  args[9], args[10], args[11], args[12]);
  return Value();
}

KVL_SCRIPT(kvl_GlobalScript_scrBuildLocalisation) {
  BindGlobalScript(kvlv_scrBuildLocalisation, kvl_Script_scrBuildLocalisation);
  BindGlobalScript(kvlv_CompareKey, kvl_Script_CompareKey);
  BindGlobalScript(kvlv_SetLanguage, kvl_Script_SetLanguage);
  // The localised text drawer goes with the fonts it reads, so it is bound here.
  BindGlobalScript(kvlv_draw_text_ext_transformed_color_loc, kvl_Script_draw_text_ext_transformed_color_loc);
  return Value();
}
