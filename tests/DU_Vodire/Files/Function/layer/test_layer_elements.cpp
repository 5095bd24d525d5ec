// Text and background elements through their built-ins.
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace layertest {
namespace {

// Takes text and background elements from creation to destruction through script calls, checking
// defaults, changed values, answers for missing elements and the errors raised for bad arguments.
// Each test starts an empty room, makes one named layer and uses the element ids returned by the
// create calls in the later ones. The font test also depends on the global hook g_LayerFontCount,
// which it sets and clears itself. Some destroy calls are used on an element of another kind,
// because removal goes by id.
TEST_F(Layers, TextElements) {
  EmptyRoom();
  const int32_t l = NewLayer(0, "Texts");
  // The expected messages say layer_textitem_create, not the name the script calls, and only the
  // second one ends in a newline. Both are compared in full.
  EXPECT_EQ(Error("layer_text_create", {Num(l), Num(0), Num(0), Num(0)}),
            "layer_textitem_create() - wrong number of arguments");
  EXPECT_EQ(Error("layer_text_create", {Str("none"), Num(0), Num(0), Num(0), Str("a")}),
            "layer_textitem_create() - could not find specified layer in current room\n");
  const int32_t t = static_cast<int32_t>(N("layer_text_create", {Num(l), Num(5), Num(6), Num(2), Str("hello")}));
  ASSERT_GE(t, 0);
  EXPECT_EQ(N("layer_text_get_blend", {Num(t)}), 16777215);
  // No element has id 4242. The getters then answer with defaults, blend 16777215 (0xFFFFFF) and
  // alpha 1, and raise nothing.
  EXPECT_EQ(N("layer_text_get_blend", {Num(4242)}), 16777215);
  EXPECT_EQ(N("layer_text_get_alpha", {Num(4242)}), 1);
  EXPECT_EQ(N("layer_text_get_framew", {Num(t)}), -1);
  EXPECT_EQ(N("layer_text_get_font", {Num(t)}), 2);
  // 257 is 0x101 and reads back as 1, which fits a value cut to its low byte. The vertical
  // alignment is set and read separately.
  N("layer_text_halign", {Num(t), Num(257)});
  N("layer_text_valign", {Num(t), Num(2)});
  EXPECT_EQ(N("layer_text_get_halign", {Num(t)}), 1);
  EXPECT_EQ(N("layer_text_get_valign", {Num(t)}), 2);
  RValue text = Call("layer_text_get_text", {Num(t)});
  EXPECT_STREQ(ZRGetString(&text, 0), "hello");
  // The caller owns what Call returns, so the string is compared first and freed afterwards.
  RValue_Free(&text);
  // A number is accepted as text and stored as its string form, so 42 reads back as "42".
  N("layer_text_text", {Num(t), Num(42)});
  text = Call("layer_text_get_text", {Num(t)});
  EXPECT_STREQ(ZRGetString(&text, 0), "42");
  RValue_Free(&text);
  EXPECT_EQ(N("layer_text_exists", {Num(l), Num(t)}), 1);
  // The sprite call removes a text element as well: the element is found by its id, whatever its
  // kind.
  N("layer_sprite_destroy", {Num(t)});
  EXPECT_EQ(N("layer_text_exists", {Num(l), Num(t)}), 0);
}

// The font of a text element must be one of the font table's (three here), at
// creation and when it changes; the element keeps a font inside the range.
TEST_F(Layers, TextElementFontsLieWithinTheFontTable) {
  // With a count of three, fonts 0 to 2 are valid; 3 is the first one refused.
  g_LayerFontCount = [] { return int32_t{3}; };
  EmptyRoom();
  const int32_t l = NewLayer(0, "Texts");
  struct Case {
    const char* call;
    double font;
    const char* error;  // the end of the message; "" for none
  } cases[] = {
      {"layer_text_create", 3, "argument 4 invalid reference to (font) - requested 3 max is 3"},
      {"layer_text_create", -1, "argument 4 invalid reference to (font) - requested -1 max is 3"},
      {"layer_text_create", 2, ""},
      {"layer_text_font", -1, "argument 2 invalid reference to (font) - requested -1 max is 3"},
      {"layer_text_font", 7, "argument 2 invalid reference to (font) - requested 7 max is 3"},
      {"layer_text_font", 0, ""},
  };
  // Made with font 1 before the loop, so the layer_text_font cases have an element to change. They
  // try -1 and 7, which are refused, then 0, which is why the font read at the end is 0.
  const int32_t t = static_cast<int32_t>(N("layer_text_create", {Num(l), Num(0), Num(0), Num(1), Str("a")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " " << c.font);
    const bool create = std::string(c.call) == "layer_text_create";
    const std::string error = create ? Error(c.call, {Num(l), Num(0), Num(0), Num(c.font), Str("b")})
                                     : Error(c.call, {Num(t), Num(c.font)});
    const std::string want = c.error;
    // Only the end of the message is compared. The size test has to come first: with a shorter
    // error the subtraction would wrap around and compare would throw.
    if (want.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_TRUE(error.size() >= want.size() && error.compare(error.size() - want.size(), want.size(), want) == 0)
          << error;
  }
  EXPECT_EQ(N("layer_text_get_font", {Num(t)}), 0);
  // The hook is global and would go on limiting fonts in later tests if it stayed set.
  g_LayerFontCount = nullptr;
}

TEST_F(Layers, BackgroundElements) {
  EmptyRoom();
  const int32_t l = NewLayer(0, "Back");
  // The layer was created as "Back" and is found as "back", since name lookup ignores case.
  const int32_t b = static_cast<int32_t>(N("layer_background_create", {Str("back"), Num(3)}));
  ASSERT_GE(b, 0);
  // A new background has all 32 bits set (0xFFFFFFFF), unlike a text element's 0xFFFFFF. The value
  // must come back unsigned, not as -1.
  EXPECT_EQ(N("layer_background_get_blend", {Num(b)}), 4294967295.0);
  N("layer_background_blend", {Num(b), Num(16777215)});
  EXPECT_EQ(N("layer_background_get_blend", {Num(b)}), 16777215);
  // Alpha is not clamped to 1; the 2 is stored and read back.
  N("layer_background_alpha", {Num(b), Num(2)});
  EXPECT_EQ(N("layer_background_get_alpha", {Num(b)}), 2);
  EXPECT_EQ(N("layer_background_get_sprite", {Num(b)}), 3);
  N("layer_background_change", {Num(b), Num(7)});
  EXPECT_EQ(N("layer_background_get_sprite", {Num(b)}), 7);
  EXPECT_EQ(N("layer_background_get_visible", {Num(b)}), 1);
  EXPECT_EQ(N("layer_background_get_visible", {Num(4242)}), 0);
  EXPECT_EQ(N("layer_background_get_id", {Num(l)}), -1);  // made by script: no name
  EXPECT_EQ(N("layer_background_exists", {Num(l), Num(b)}), 1);
  EXPECT_EQ(Error("layer_background_create", {Num(999), Num(0)}),
            "layer_background_create() - could not find specified layer in current room");
  // One argument is missing here, and the message names layer_background_sprite although
  // layer_background_change was called.
  EXPECT_EQ(Error("layer_background_change", {Num(b)}), "layer_background_sprite() - wrong number of arguments");
  const int32_t s = static_cast<int32_t>(N("layer_sprite_create", {Num(l), Num(0), Num(0), Num(0)}));
  // As with text elements, the background call also destroys a sprite element when given its id.
  N("layer_background_destroy", {Num(s)});
  EXPECT_EQ(N("layer_sprite_exists", {Num(l), Num(s)}), 0);
  RValue name = Call("tileset_get_name", {Num(-1)});
  EXPECT_STREQ(ZRGetString(&name, 0), "<undefined>");
  RValue_Free(&name);
}

}  // namespace
}  // namespace layertest
