// The graphics family: its registration in order with the argument counts, the
// colour conversions, the value helpers and direct forms, the surface built-ins
// (errors for bad ids and sizes, pixels, copies, PNG files that read back equal to
// the surface) and screen_save of the frame, on the offscreen driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/HashMap.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tests/common/test_values.h"

namespace {

using rtest::RGBA;
using test_common::Real;

// The family in its order: name and registered count (-1 any).
struct Expected {
  const char* name;
  int32_t argc;
};
// The position in this table is checked as well as the name and count: entry i must match the
// built-in at first_ + i. Spelling twins such as draw_set_color and draw_set_colour hold an entry
// each, so a new built-in or alias needs its own row at the place where it is registered.
const Expected kFamily[] = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_reset", 1}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
    {"display_mouse_set", 2}, {"draw_enable_drawevent", 1}, {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
    {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"window_set_visible", 1},
    {"window_get_visible", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0},
    {"window_set_showicons", 1}, {"window_get_showicons", 0}, {"window_set_stayontop", 1},
    {"window_get_stayontop", 0}, {"window_set_sizeable", 1}, {"window_get_sizeable", 0},
    {"window_set_showborder", 1}, {"window_get_showborder", 0}, {"window_set_caption", 1},
    {"window_get_caption", 0}, {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1},
    {"window_set_colour", 1}, {"window_get_color", 0}, {"window_get_colour", 0},
    {"window_enable_borderless_fullscreen", 1}, {"window_get_borderless_fullscreen", 0},
    {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
    {"window_set_max_height", 1}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
    {"window_center", 0}, {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_minimise", 0}, {"window_minimize", 0},
    {"window_restore", 0}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
    {"window_mouse_set_locked", 1}, {"window_mouse_get_locked", 0}, {"window_mouse_get_delta_x", 0},
    {"window_mouse_get_delta_y", 0}, {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1},
    {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0},
    {"window_views_mouse_set", 2},
    {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2},
    {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1}, {"draw_get_color", 0},
    {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"make_color_rgb", 3}, {"make_colour_rgb", 3},
    {"make_color_hsv", 3}, {"make_colour_hsv", 3}, {"color_get_red", 1}, {"colour_get_red", 1},
    {"color_get_green", 1}, {"colour_get_green", 1}, {"color_get_blue", 1}, {"colour_get_blue", 1},
    {"color_get_hue", 1}, {"colour_get_hue", 1}, {"color_get_saturation", 1}, {"colour_get_saturation", 1},
    {"color_get_value", 1}, {"colour_get_value", 1}, {"merge_color", 3}, {"merge_colour", 3},
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_clear_depth", 1}, {"draw_clear_stencil", 1},
    {"draw_clear_ext", -1}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
    {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 5}, {"draw_triangle", 7},
    {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5},
    {"draw_healthbar", 11}, {"draw_path", 4}, {"draw_point_color", 3}, {"draw_point_colour", 3},
    {"draw_line_color", 6}, {"draw_line_colour", 6}, {"draw_line_width_color", 7}, {"draw_line_width_colour", 7},
    {"draw_rectangle_color", 9}, {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7},
    {"draw_roundrect_colour", 7}, {"draw_roundrect_color_ext", 7}, {"draw_roundrect_colour_ext", 7},
    {"draw_triangle_color", 10}, {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6},
    {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7}, {"draw_get_circle_precision", 0},
    {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2},
    {"draw_primitive_end", 0}, {"draw_vertex", 2}, {"draw_vertex_color", 4}, {"draw_vertex_colour", 4},
    {"draw_vertex_texture", 4}, {"draw_vertex_texture_color", 6}, {"draw_vertex_texture_colour", 6},
    {"sprite_get_uvs", 2}, {"font_get_uvs", 2}, {"font_get_info", 1}, {"font_cache_glyph", 2},
    {"sprite_get_texture", 2}, {"sprite_get_info", 1}, {"font_get_texture", 1}, {"font_enable_sdf", 2},
    {"font_get_sdf_enabled", 1}, {"font_sdf_spread", 2}, {"font_get_sdf_spread", 1}, {"font_enable_effects", 2},
    {"texture_get_width", 1}, {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
    {"texture_global_scale", 1}, {"texture_get_uvs", 1}, {"draw_get_font", 0}, {"draw_set_font", 1},
    {"draw_get_halign", 0}, {"draw_set_halign", 1}, {"draw_get_valign", 0}, {"draw_set_valign", 1},
    {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3},
    {"draw_text", 3}, {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
    {"draw_text_color", 8}, {"draw_text_colour", 8}, {"draw_text_transformed_color", 11},
    {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10}, {"draw_text_ext_colour", 10},
    {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13}, {"draw_self", 0},
    {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11}, {"draw_sprite_stretched", 6},
    {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12},
    {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8},
    {"shader_enable_corner_id", 1}, {"surface_create", -1}, {"surface_create_ext", 3},
    {"surface_format_is_supported", 1}, {"surface_get_format", 1}, {"surface_resize", 3}, {"surface_free", 1},
    {"surface_exists", 1}, {"surface_get_width", 1}, {"surface_get_height", 1}, {"surface_get_texture", 1},
    {"surface_get_texture_depth", 1}, {"surface_get_target", 0}, {"surface_get_target_depth", 0},
    {"surface_set_target", -1}, {"surface_get_target_ext", 1}, {"surface_set_target_ext", 2},
    {"surface_reset_target", 0}, {"surface_depth_disable", 1}, {"surface_get_depth_disable", 0},
    {"surface_has_depth", 1}, {"draw_surface", 3}, {"draw_surface_ext", 8}, {"draw_surface_stretched", 5},
    {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7}, {"draw_surface_part_ext", 11},
    {"draw_surface_general", 15}, {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2},
    {"surface_save_part", 6}, {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4},
    {"surface_copy_part", 8}, {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0},
    {"skeleton_animation_mix", 3}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1}, {"skeleton_animation_clear", 1},
    {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2}, {"skeleton_skin_create", 2}, {"skeleton_attachment_set", 2},
    {"skeleton_attachment_get", 2}, {"skeleton_attachment_create", 8}, {"skeleton_attachment_create_colour", 10},
    {"skeleton_attachment_create_color", 10}, {"skeleton_attachment_replace", 8},
    {"skeleton_attachment_replace_colour", 10}, {"skeleton_attachment_replace_color", 10},
    {"skeleton_attachment_destroy", 1}, {"skeleton_attachment_exists", 1}, {"skeleton_collision_draw_set", 1},
    {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2},
    {"skeleton_bone_state_set", 2}, {"draw_skeleton", 11}, {"draw_skeleton_time", 11},
    {"draw_skeleton_instance", 4}, {"draw_skeleton_collision", 9}, {"draw_enable_skeleton_blendmodes", 1},
    {"draw_get_enable_skeleton_blendmodes", 0}, {"skeleton_animation_list", 2}, {"skeleton_skin_list", 2},
    {"skeleton_bone_list", 2}, {"skeleton_slot_list", 2}, {"skeleton_slot_data", 2},
    {"skeleton_slot_data_instance", 1}, {"skeleton_slot_colour_set", 3}, {"skeleton_slot_color_set", 3},
    {"skeleton_slot_colour_get", 1}, {"skeleton_slot_color_get", 1}, {"skeleton_slot_alpha_get", 1},
    {"skeleton_animation_get_frame", 1}, {"skeleton_animation_set_frame", 2}, {"skeleton_animation_is_looping", 1},
    {"skeleton_animation_is_finished", 1}, {"skeleton_animation_get_position", 1},
    {"skeleton_animation_set_position", 2}, {"skeleton_animation_get_event_frames", 2}, {"skeleton_get_minmax", 0},
    {"skeleton_get_num_bounds", 0}, {"skeleton_get_bounds", 1}, {"skeleton_find_slot", 3},
    {"draw_enable_swf_aa", 1}, {"draw_set_swf_aa_level", 1}, {"draw_get_swf_aa_level", 0},
    {"draw_enable_svg_aa", 1}, {"draw_set_svg_aa_level", 1}, {"draw_get_svg_aa_level", 0}, {"ref_create", -1},
    {"dbg_view", -1}, {"dbg_section", -1}, {"dbg_slider", -1}, {"dbg_drop_down", -1}, {"dbg_watch", -1},
    {"dbg_same_line", 0}, {"dbg_button", -1}, {"dbg_text_input", -1}, {"dbg_checkbox", -1}, {"dbg_colour", -1},
    {"dbg_color", -1}, {"dbg_text", 1}, {"dbg_text_separator", -1}, {"dbg_sprite", -1}, {"dbg_view_delete", 1},
    {"dbg_view_exists", 1}, {"dbg_section_delete", 1}, {"dbg_section_exists", 1}, {"dbg_slider_int", -1},
    {"dbg_add_font_glyphs", -1}, {"dbg_sprite_button", -1}, {"is_mouse_over_debug_overlay", -1},
    {"is_keyboard_used_debug_overlay", -1},
};
// Ties the table to the family's size when compiling. The registration test walks the table and
// SetUp works out first_ from kGraphicsBuiltinCount, so a differing length would compare the wrong
// entries.
static_assert(sizeof kFamily / sizeof kFamily[0] == kGraphicsBuiltinCount);

// Fixture that calls the graphics built-ins by name through the real function table. It turns
// script errors into exceptions, sends file output to a temporary folder of its own, and gives
// back targets, sprites, surfaces and textures at teardown, so a test that stops early on an
// ASSERT needs no cleanup for these.
class GraphicsBuiltins : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    // The error hook is a global, so the previous one is kept here and put back in TearDown. The
    // throwing replacement is what lets ErrorOf catch a script error as a C++ exception.
    saved_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    GR_Texture_ClearTable();
    g_SurfaceDepthEnabled = true;
    // The function table is emptied before registering, so the family starts at index 0 and a
    // lookup by name finds the entries registered here.
    Function_Clear();
    Function_Graphics_Register();
    // Counts back from the end of the table. With the table emptied above, the result is 0 exactly
    // when registration added kGraphicsBuiltinCount entries; one entry too many would give 1, one
    // too few -1.
    first_ = Function_Count() - kGraphicsBuiltinCount;
    // mkdtemp writes the unique name over the six X characters in place, so this has to be a
    // writable array and not a pointer to a literal.
    char folder[] = "/tmp/spd_gfx_XXXXXX";
    dir_ = mkdtemp(folder);
    // The save and bundle directories are the same folder, and ReadPng looks there too, so a file
    // a built-in writes under a bare name is found again. The slash is added here because dir_
    // itself is kept without one.
    LoadSave_SetSaveDirectory((dir_ + "/").c_str());
    LoadSave_SetBundleDirectory((dir_ + "/").c_str());
  }
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    // Draws still queued are sent out before the sprites, surfaces and textures they may use are
    // freed below. Targets left bound by a test that stopped early have been popped by then, which
    // matters because surface_free refuses a surface that is still on the target stack.
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Surface_FreeAllTextures();
    GR_Texture_FreeAll();
    Function_Clear();
    LoadSave_Reset();
    std::filesystem::remove_all(dir_);
    // The hook goes back near the end, so an error raised while the steps above run would still go
    // to the throwing handler.
    g_pErrorShowOrThrow = saved_;
    RendererTest::TearDown();
  }
  // Looks a built-in up the way a script name is resolved, in the table as it stands now. An
  // unknown name gives null, which Call reports as a test failure instead of calling through it.
  static TBuiltinFunction FunctionOf(const char* name) {
    int32_t index = -1;
    if (!Function_Find(name, &index)) return nullptr;
    return Function_Get(index)->function;
  }
  // Calls a built-in by name; the result (owned by the caller). Text arguments
  // are let go after the call, also when it raises.
  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    // Guard object whose destructor runs both on a normal return and while a ScriptError unwinds
    // the call. It frees strings and leaves other kinds alone, so a test can pass the same surface
    // or sprite reference to several calls and keep using it.
    struct FreeTexts {
      std::vector<RValue>& args;
      ~FreeTexts() {
        for (RValue& v : args)
          if (RValue_Kind(v) == VALUE_STRING) RValue_Free(&v);
      }
    } freeTexts{args};
    RValue result;
    // Gives the result a defined kind before the call. A built-in that writes no result then
    // leaves undefined behind, which Num and the tests can inspect and free like any other value.
    RValue_SetUndefined(&result);
    TBuiltinFunction f = FunctionOf(name);
    EXPECT_NE(f, nullptr) << name;
    // The count comes from the vector and is not held against the registered count. That is how a
    // test can hand one argument to gpu_get_sprite_cull, registered for none, and reach the check
    // inside the function itself.
    if (f != nullptr) f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  // Calls a built-in and reads its result as a number. Reals and booleans are accepted; another
  // kind, such as undefined, a string or an array, becomes -12345, a value no test here expects,
  // so a result of the wrong kind cannot pass for 0 or -1.
  static double Num(const char* name, std::vector<RValue> args = {}) {
    RValue r = Call(name, std::move(args));
    const double d = RValue_Kind(r) == VALUE_REAL || RValue_Kind(r) == VALUE_BOOL ? r.val : -12345;
    RValue_Free(&r);
    return d;
  }
  // Runs a piece of code and returns the text of the script error it raised, or an empty string
  // when it raised none. Comparing with "" therefore checks that a call is accepted. Other
  // exception types are not caught and fail the test through the framework.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  // Takes over the value: the array is freed here although r is passed by value, so the caller's
  // own copy must be reset or dropped afterwards. A value that is not an array gives an empty
  // list. The entries are read as reals without checking their kind.
  static std::vector<double> Reals(RValue r) {
    std::vector<double> out;
    if (RValue_Kind(r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pRefArray->length; ++i) out.push_back(r.pRefArray->items[i].val);
    RValue_Free(&r);
    return out;
  }
  // A surface filled with one colour.
  int32_t FilledSurface(int32_t w, int32_t h, uint32_t colour, uint32_t format = 6) {
    const int32_t id = GR_Surface_Create(w, h, -1, format);
    // Clearing works on the current target, so the surface is bound, cleared and unbound again.
    // That leaves the target stack as deep as it was, and a caller may use this while another
    // target is set. The default format 6 is what surface_create uses when no format is given, as
    // the lifecycle test reads back.
    EXPECT_TRUE(GR_Surface_SetTarget(0, id, -1));
    GR_Draw_Clear(colour);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    return id;
  }
  // The game data writer's test rig as a skeleton sprite without a page texture:
  // its index, or -1 (with the reason as a failure) when it cannot be made. The
  // sprite table is emptied at teardown.
  static int32_t AddRig() {
    const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
    std::string error;
    const int32_t sprite =
        Sprite_AddSkeletonFromTexts(zrpack::SkeletonJson(rig), zrpack::SkeletonAtlas(rig), -1, &error);
    if (sprite < 0) ADD_FAILURE() << error;
    return sprite;
  }
  // An instance of its own, in no room, showing a sprite; let go with the pointer.
  struct DropInstance {
    void operator()(CInstance* p) const {
      // An instance made by NewInstance is detached before it is deleted. The unique_ptr runs this
      // pair at the end of the scope, also when an ASSERT leaves the test early.
      p->Detach();
      delete p;
    }
  };
  using OwnInstance = std::unique_ptr<CInstance, DropInstance>;
  static OwnInstance NewInstance(float x, float y, int32_t id, int32_t sprite) {
    OwnInstance inst(new CInstance(x, y, id, -1, false));
    // The sprite is set before the instance is handed out, so that a later GetSkeletonAnimation on
    // it finds the skeleton sprite. A sprite of -1 makes an instance that shows none.
    inst->m_spriteIndex = sprite;
    return inst;
  }
  // A file the built-ins wrote into the save area.
  std::vector<uint32_t> ReadPng(const std::string& name, int32_t* w, int32_t* h) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. A file that does not exist gives an empty vector, which the next check turns
    // into an empty result with width and height 0.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> out;
    *w = *h = 0;
    if (bytes.empty()) return out;
    uint8_t* pixels = PNG_Decode(bytes.data(), static_cast<int32_t>(bytes.size()), w, h, false);
    if (pixels == nullptr) return out;
    // The decoded bytes are taken as one 32-bit value per pixel, so a 6 by 4 image gives 24
    // entries. The width is widened to size_t before multiplying, which keeps the product out of
    // 32-bit arithmetic.
    out.assign(reinterpret_cast<uint32_t*>(pixels), reinterpret_cast<uint32_t*>(pixels) + size_t(*w) * *h);
    // The decoder's buffer belongs to the caller and comes from the MemoryManager, so it goes back
    // there, after the pixels have been copied into the vector.
    MemoryManager::Free(pixels);
    return out;
  }
  // Gives a bare file name without a folder. The built-ins place it under the save directory and
  // ReadPng under dir_, which SetUp made the same place.
  static std::string TempPng(const char* name) { return std::string(name) + ".png"; }
  static RValue Str(const std::string& s) {
    RValue v;
    RValue_SetUndefined(&v);  // setting a string lets go of what was there
    RValue_SetStringCopy(&v, s.c_str());
    return v;
  }

  TErrorShowOrThrow saved_ = nullptr;
  // Table index of the family's first entry as SetUp left it. A test that clears and registers
  // again, as the texture filter test does, must not rely on it.
  int32_t first_ = 0;
  std::string dir_;
};

TEST_F(GraphicsBuiltins, RegistersTheFamilyInOrderWithItsArgumentCounts) {
  // An ASSERT, because with a wrong start the loop below would compare shifted entries and report
  // a failure for nearly every row.
  ASSERT_EQ(first_, 0);
  for (size_t i = 0; i < sizeof kFamily / sizeof kFamily[0]; ++i) {
    const BuiltinFunction* b = Function_Get(first_ + static_cast<int32_t>(i));
    ASSERT_NE(b, nullptr) << i;
    EXPECT_STREQ(b->name, kFamily[i].name) << i;
    EXPECT_EQ(b->argumentCount, kFamily[i].argc) << kFamily[i].name;
    EXPECT_NE(b->function, nullptr) << kFamily[i].name;
    int32_t found = -1;
    // The lookup by name is a second way to the entry, apart from the index used above. Scripts
    // and this fixture's Call depend on it.
    EXPECT_TRUE(Function_Find(kFamily[i].name, &found)) << kFamily[i].name;
  }
}

// Compares the function pointers behind pairs of names. The entries stay separate, so their
// registered counts may differ: skeleton_animation_get is registered for 0 arguments and
// skeleton_animation_get_ext for 1, yet both lead to one function that has to cope with either.
TEST_F(GraphicsBuiltins, AliasesShareOneFunction) {
  const char* twins[][2] = {
      {"draw_set_color", "draw_set_colour"},   {"make_color_hsv", "make_colour_hsv"},
      {"color_get_hue", "colour_get_hue"},     {"color_get_value", "colour_get_value"},
      {"draw_text_color", "draw_text_colour"}, {"skeleton_animation_get", "skeleton_animation_get_ext"},
      {"dbg_color", "dbg_colour"},             {"draw_vertex_texture_color", "draw_vertex_texture_colour"},
      {"window_minimise", "window_minimize"},  {"window_get_color", "window_get_colour"}};
  for (auto& t : twins) EXPECT_EQ(FunctionOf(t[0]), FunctionOf(t[1])) << t[0];
}

TEST_F(GraphicsBuiltins, ColourConversions) {
  // Colours hold red in the low byte, then green, then blue, so 255 is pure red and the blue of
  // 0x123456 is 0x12. Hue runs from 0 to 255 for the full circle: green at 120 of 360 degrees
  // gives 85, and hue 255 is red again. make_colour_hsv clamps its parts, so -20, 300, 255 becomes
  // 0, 255, 255 and gives red, while make_colour_rgb does not clamp and passes 256 through.
  const struct {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"colour_get_hue", {255}, 0},           {"colour_get_hue", {0x00FF00}, 85},
      {"colour_get_saturation", {0x808080}, 0}, {"colour_get_value", {0x808080}, 128},
      {"make_colour_hsv", {0, 0, 255}, 0xFFFFFF}, {"make_colour_hsv", {255, 255, 255}, 255},
      {"make_colour_hsv", {-20, 300, 255}, 255},  {"make_colour_rgb", {256, 0, 0}, 256},
      {"colour_get_blue", {0x123456}, 0x12},
  };
  for (const auto& c : cases) {
    std::vector<RValue> args;
    // The table keeps plain doubles and turns them into script values here, so that one list can
    // hold calls with one argument and with three.
    for (double d : c.args) args.push_back(Real(d));
    EXPECT_DOUBLE_EQ(Num(c.name, args), c.expected) << c.name << " " << c.args[0];
  }
  // The direct form takes plain numbers and must agree with the script form on not clamping. 300
  // is 0x12C, so the excess runs into the green byte: red reads as 0x2C and green as 1.
  EXPECT_EQ(Direct_make_colour_rgb(300, 0, 0), 300);
  EXPECT_EQ(Direct_colour_get_green(0x123456), 0x34);
}

// Pixel_ToValue answers 1 when it converted a pixel, 0 when there is no pixel to read and -1 for a
// format it does not handle. Packed formats become one number, float formats an array of four
// reals.
TEST_F(GraphicsBuiltins, PixelValuesByFormat) {
  RValue r;
  RValue_SetUndefined(&r);
  const uint16_t rgba4 = 0xF00F;  // bits 0-3 and 12-15 set
  EXPECT_EQ(Pixel_ToValue(&r, &rgba4, 11), 1);
  // Each 4-bit channel is widened to 8 bits, so 0xF becomes 0xFF. The two set nibbles arrive as
  // the blue and alpha bytes and the two empty ones as red and green, which gives 0xFFFF0000.
  EXPECT_DOUBLE_EQ(r.val, static_cast<double>(0xFFFF0000u));
  const uint32_t rgba8 = RGBA(255, 0, 0);
  EXPECT_EQ(Pixel_ToValue(&r, &rgba8, 6), 1);
  // Opaque red is 0xFF0000FF, which is 4278190335. The value has to stay unsigned on its way into
  // the double, or the alpha bit would make it negative.
  EXPECT_DOUBLE_EQ(r.val, 4278190335.0);
  const float f4[4] = {0.5f, 1, 2, 3};
  EXPECT_EQ(Pixel_ToValue(&r, f4, 15), 1);
  // Values above 1 come through as they are; a float pixel is not cut to the 0 to 1 range.
  EXPECT_EQ(Reals(r), (std::vector<double>{0.5, 1, 2, 3}));
  // Reals freed the array through its own copy, so r still points at it. Resetting r keeps the
  // next conversion from working on a value that is already gone.
  RValue_SetUndefined(&r);
  const uint16_t half = 0x3C00;  // 1.0
  EXPECT_EQ(Pixel_ToValue(&r, &half, 9), 1);
  // The pixel is a single 16-bit half float: sign 0, exponent 15 less a bias of 15, empty
  // mantissa, so 1.0. The result still has four entries, the channels the format lacks being 0,
  // and the conversion must not read past those two bytes.
  EXPECT_EQ(Reals(r), (std::vector<double>{1, 0, 0, 0}));
  RValue_SetUndefined(&r);
  // A format that is not handled still leaves a usable result, the real number 0, beside the
  // return value -1. A caller that ignores the return value then does not see an old value.
  EXPECT_EQ(Pixel_ToValue(&r, &rgba8, 7), -1);
  EXPECT_EQ(RValue_Kind(r), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.val, 0);
  EXPECT_EQ(Pixel_ToValue(&r, nullptr, 6), 0);
}

TEST_F(GraphicsBuiltins, ArrayHelpers) {
  RValue a;
  // The count comes first and the entries follow as doubles, so the array starts with three reals.
  // Appending the text makes it four entries of mixed kinds.
  Array_CreateReals(&a, 3, 1.0, 2.0, 3.0);
  RValue text;
  RValue_SetUndefined(&text);  // the copy releases what the value held first
  RValue_SetStringCopy(&text, "four");
  Array_AppendValue(&a, &text);
  RValue_Free(&text);
  EXPECT_EQ(Array_Length(&a), 4);
  EXPECT_EQ(RValue_Kind(a.pRefArray->items[3]), static_cast<uint32_t>(VALUE_STRING));
  RValue n = Real(5);
  // The length of something that is not an array is -1, not 0. A loop of the form i <
  // Array_Length(list) therefore simply does not run on such a value, which the texts helper in
  // the skeleton info test relies on.
  EXPECT_EQ(Array_Length(&n), -1);
  Array_AppendValue(&n, &n);  // not an array: nothing
  RValue_Free(&a);
  RValue m;
  // The 2 counts entries, and each entry is a pair of a number and a text. A null text selects the
  // number, so the first entry is the real 7; a text that is present selects the string, so the
  // second entry is "x" and its 0.0 plays no part.
  Array_CreateMixed(&m, 2, 7.0, static_cast<const char*>(nullptr), 0.0, "x");
  EXPECT_EQ(m.pRefArray->items[0].val, 7);
  EXPECT_EQ(RValue_Kind(m.pRefArray->items[1]), static_cast<uint32_t>(VALUE_STRING));
  RValue_Free(&m);
}

TEST_F(GraphicsBuiltins, UnavailableFeaturesRaiseClearErrors) {
  // The error must come even without arguments, so the function may not read them first. The check
  // looks for a part of the message and leaves the wording around it free.
  EXPECT_NE(ErrorOf([] { Call("dbg_view", {}); }).find("debug overlay is not available"), std::string::npos);
  EXPECT_EQ(Num("is_mouse_over_debug_overlay"), 0);
  // The setter answers -1, while the getter below reports 1 whatever was asked for.
  EXPECT_EQ(Num("draw_enable_skeleton_blendmodes", {Real(1)}), -1);
  EXPECT_EQ(Num("draw_get_enable_skeleton_blendmodes"), 1);
  Num("draw_set_svg_aa_level", {Real(3)});
  // The level 3 set just above is not kept: the getter still answers 1. The setter accepts the
  // call without raising, so scripts that use it keep running.
  EXPECT_EQ(Num("draw_get_svg_aa_level"), 1);
  EXPECT_EQ(ErrorOf([] { Call("draw_path", {Real(99), Real(0), Real(0), Real(0)}); }),
            "Trying to drawn non-existing path.");
  // 3 is no power of two and raises. 1 is one, being 2 to the power 0, and must pass.
  EXPECT_EQ(ErrorOf([] { Call("texture_global_scale", {Real(3)}); }),
            "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  EXPECT_EQ(ErrorOf([] { Call("texture_global_scale", {Real(1)}); }), "");
  // Handle 0 gives the neutral answer of eight values, starting with the whole texture from (0, 0)
  // to (1, 1). The size queries answer 1 in the same situation, so a script that divides by a
  // width or height does not divide by zero.
  EXPECT_EQ(Reals(Call("texture_get_uvs", {Real(0)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(Num("texture_get_width", {Real(-1)}), 1);
  // A number that is neither a page nor a known entry gives the neutral results.
  EXPECT_EQ(Num("texture_get_height", {Real(123456789)}), 1);
  EXPECT_EQ(Reals(Call("texture_get_uvs", {Real(123456789)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
}

// Creating, resizing and freeing a surface each leave a graphics line in the
// debugger's log, unless the game data switches the debugger's messages off.
TEST_F(GraphicsBuiltins, SurfaceLifetimeGoesToTheDebuggerLog) {
  // The message list is shared by the whole process, and SetUp does not empty it. Without this,
  // lines from surfaces made earlier would end up in the comparison below.
  Debug_ClearMessages();
  // A surface is a typed reference whose low half is its id (the first surface
  // of a fresh process is 0, whatever other tests made).
  RValue made = Call("surface_create", {Real(8), Real(4)});
  ASSERT_EQ(RValue_Kind(made), static_cast<uint32_t>(VALUE_REF));
  const int32_t id = static_cast<int32_t>(made.v64 & 0xFFFFFFFF);
  // Letting go of the reference does not free the surface. The resize below still finds it by its
  // plain number, which shows that ids and references are both accepted.
  RValue_Free(&made);
  EXPECT_EQ(Num("surface_resize", {Real(id), Real(16), Real(2)}), 1);
  Call("surface_free", {Real(id)});
  std::vector<std::string> lines;
  for (const DebugMessage& m : Debug_Messages()) {
    EXPECT_EQ(m.type, static_cast<uint32_t>(kDebugMsgGraphics));
    lines.push_back(m.text);
  }
  const std::string n = std::to_string(id);
  // The whole list is compared, so an extra line, a missing line or a changed order fails as well.
  // The lines give the size passed to the call in each case, 8x4 and then 16x2.
  EXPECT_EQ(lines, (std::vector<std::string>{"Create 8x4 surface (id " + n + ")", "Resize surface to 16x2 (id " + n + ")",
                                             "Free surface (id " + n + ")"}));
  Debug_ClearMessages();
  // The flag lies in the global game data, so it is set for these two calls and cleared again
  // straight after them. Left on, it would silence the log for later tests too.
  g_BuiltinGameInfo.headerFlags = 1;
  made = Call("surface_create", {Real(8), Real(4)});
  Call("surface_free", {made});
  RValue_Free(&made);
  g_BuiltinGameInfo.headerFlags = 0;
  // The list was emptied before the flag was set, so a count of 0 shows that neither the create
  // nor the free wrote a line.
  EXPECT_EQ(Debug_MessageCount(), 0u);
}

TEST_F(GraphicsBuiltins, SurfaceErrorsForBadIdsAndSizes) {
  // Id 77 is used as a surface that does not exist. The surface_resize rows fix the order of its
  // checks: width 8193 with a missing surface reports the dimensions, so the size is looked at
  // before the id. The limit is 8192, which the lifecycle test resizes to successfully. Texts are
  // compared in full, including the line break that ends the format message.
  const struct {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"surface_create", {Real(0), Real(10)},
       "Can't create a surface with either a width or height with a value less than or equal to zero"},
      {"surface_create", {Real(10), Real(-4)},
       "Can't create a surface with either a width or height with a value less than or equal to zero"},
      {"surface_create", {Real(10), Real(10), Real(7)}, "Surface can't be created with format 7\n"},
      {"surface_create_ext", {Real(1), Real(1), Real(1)}, "surface_create_ext() not supported"},
      {"surface_resize", {Real(77), Real(8193), Real(8)}, "Invalid surface dimensions"},
      {"surface_resize", {Real(77), Real(8), Real(8)}, "Surface does not exist"},
      {"surface_has_depth", {Real(77)}, "surface_has_depth() - surface does not exist!"},
      {"surface_getpixel", {Real(77), Real(0), Real(0)}, "Trying to use non-existing surface."},
      {"surface_save", {Real(77), Str("x.png")}, "Trying to use non-existing surface."},
      {"surface_copy", {Real(77), Real(0), Real(0), Real(78)}, "Trying to use non-existing surface."},
      {"draw_surface", {Real(77), Real(0), Real(0)}, "Trying to use non-existing surface."},
      {"draw_surface_part", {Real(77), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)},
       "Trying to use non-existing surface."},
  };
  for (const auto& c : cases) {
    // The result is freed for the case that a call does not raise. The comparison then fails with
    // an empty string and the built-in's name.
    EXPECT_EQ(ErrorOf([&] { RValue r = Call(c.name, c.args); RValue_Free(&r); }), c.error) << c.name;
  }
  // These queries answer a missing surface with a value instead of an error: 0 for exists, -1 for
  // the width and 0 for the format. Scripts can therefore ask without guarding the call.
  EXPECT_EQ(Num("surface_exists", {Real(77)}), 0);
  EXPECT_EQ(Num("surface_get_width", {Real(77)}), -1);
  EXPECT_EQ(Num("surface_get_format", {Real(77)}), 0);
  Call("surface_free", {Real(-3)});  // nothing
}

TEST_F(GraphicsBuiltins, SurfaceLifecycleTargetsAndPixels) {
  RValue s = Call("surface_create", {Real(8), Real(6)});
  ASSERT_EQ(RValue_Kind(s), static_cast<uint32_t>(VALUE_REF));
  const int32_t id = static_cast<int32_t>(s.v64 & 0xFFFFFFFF);
  // The upper half of the 64-bit value is the tag that marks the reference as a surface, the lower
  // half is the id taken above. Both are compared exactly, since other code takes the value apart
  // in the same way.
  EXPECT_EQ(static_cast<uint32_t>(s.v64 >> 32), 0x08000004u);
  EXPECT_EQ(Num("surface_get_width", {s}), 8);
  EXPECT_EQ(Num("surface_get_format", {s}), 6);
  EXPECT_EQ(Num("surface_set_target", {s}), 1);
  // The target comes back as the plain id, without the tag in the upper half, so it is compared
  // with id and not with the reference.
  EXPECT_EQ(Num("surface_get_target"), id);
  // Freeing is refused while the surface is on the target stack. The refusal must leave it intact:
  // the clear below still draws into it and its pixels are read afterwards.
  EXPECT_EQ(ErrorOf([&] { Call("surface_free", {s}); }),
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
  GR_Draw_Clear(RGBA(255, 0, 0));
  EXPECT_EQ(Num("surface_reset_target"), 1);
  // The plain form leaves the alpha byte out, so opaque red reads as 255. The _ext form keeps it
  // and gives 0xFF0000FF, or 4278190335, for the same pixel.
  EXPECT_EQ(Num("surface_getpixel", {s, Real(2), Real(2)}), 255);
  EXPECT_EQ(Num("surface_getpixel_ext", {s, Real(2), Real(2)}), 4278190335.0);
  // Target slot 4 is refused with 0 and without an error. Nothing is bound by it, so no reset
  // follows.
  EXPECT_EQ(Num("surface_set_target_ext", {Real(4), s}), 0);
  EXPECT_EQ(Num("surface_resize", {s, Real(8192), Real(4)}), 1);
  EXPECT_EQ(Num("surface_get_width", {s}), 8192);
  Call("surface_free", {s});
  // s still holds the old id after the surface is gone. The reference alone does not keep the
  // surface alive, so a script has to ask surface_exists.
  EXPECT_EQ(Num("surface_exists", {s}), 0);
  // A float surface answers with an array; its saving is refused by format.
  RValue f = Call("surface_create", {Real(4), Real(4), Real(15)});
  // getpixel leaves out alpha for float surfaces too, which is why there are 3 entries where
  // Pixel_ToValue gives 4.
  EXPECT_EQ(Reals(Call("surface_getpixel", {f, Real(0), Real(0)})).size(), 3u);
  RValue r8 = Call("surface_create", {Real(4), Real(4), Real(12)});
  EXPECT_EQ(ErrorOf([&] { Call("surface_save", {r8, Str(TempPng("r8"))}); }),
            "F_SurfaceSave: surface format is surface_r8unorm but must be surface_rgba8unorm");
}

TEST_F(GraphicsBuiltins, SurfaceSaveAndCopyReadBackEqual) {
  // Width and height differ on purpose: with 6 by 4, swapped sizes or a wrong row length show up
  // in the comparison.
  const int32_t src = FilledSurface(6, 4, RGBA(10, 200, 30));
  ASSERT_TRUE(GR_Surface_SetTarget(0, src, -1));
  // The draw colour has 24 bits, alpha being a separate draw state, so the alpha byte that RGBA
  // adds is masked off.
  GR_Draw_SetColor(RGBA(0, 0, 255) & 0xFFFFFF);
  GR_Draw_Rectangle(0, 0, 2, 1, false);  // a blue corner
  ASSERT_TRUE(GR_Surface_ResetTarget());
  std::vector<uint32_t> expected(6 * 4);
  // The expected pixels are read back from the surface and not worked out by hand. The test then
  // holds whichever edge pixels the rectangle covers, and compares the file and the copies with
  // what is really there. The blue corner makes the picture uneven, so a flipped image would not
  // match.
  ASSERT_TRUE(GR_Surface_ReadRect(src, 0, 0, 6, 4, reinterpret_cast<uint8_t*>(expected.data())));
  const std::string file = TempPng("surface");
  Call("surface_save", {Real(src), Str(file)});
  int32_t w, h;
  EXPECT_EQ(ReadPng(file, &w, &h), expected);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  // A part: columns 1..3 of rows 0..1.
  Call("surface_save_part", {Real(src), Str(file), Real(1), Real(0), Real(3), Real(2)});
  const std::vector<uint32_t> part = ReadPng(file, &w, &h);
  // An ASSERT, because the loop indexes six entries of part and a missing file gives an empty
  // vector. The same file name is written again here, so a size of 6 also shows that the earlier
  // 24-pixel picture was replaced.
  ASSERT_EQ(part.size(), 6u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(part[y * 3 + x], expected[y * 6 + x + 1]) << x << "," << y;
  // Copies arrive unchanged, even with blending on for the game.
  const int32_t dest = FilledSurface(8, 8, RGBA(0, 0, 0));
  // The 6 by 4 source put at (2, 3) takes columns 2 to 7 and rows 3 to 6 of the 8 by 8
  // destination, so it fits without being cut.
  Call("surface_copy", {Real(dest), Real(2), Real(3), Real(src)});
  std::vector<uint32_t> copied(6 * 4);
  ASSERT_TRUE(GR_Surface_ReadRect(dest, 2, 3, 6, 4, reinterpret_cast<uint8_t*>(copied.data())));
  EXPECT_EQ(copied, expected);
  Call("surface_copy_part", {Real(dest), Real(0), Real(0), Real(src), Real(0), Real(0), Real(1), Real(1)});
  uint32_t corner = 0;
  ASSERT_TRUE(GR_Surface_ReadRect(dest, 0, 0, 1, 1, reinterpret_cast<uint8_t*>(&corner)));
  // The first copy started at (2, 3), so this corner was still black. It can match the source's
  // corner only when the 1 by 1 copy has arrived.
  EXPECT_EQ(corner, expected[0]);
}

TEST_F(GraphicsBuiltins, ScreenSaveWritesTheFrame) {
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_Draw_SetColor(0x00FF00);
  GR_Draw_Rectangle(4, 4, 20, 12, false);
  // The frame is read before anything is saved, as the reference for the file and for both
  // getpixel forms below.
  const std::vector<uint32_t> frame = Pixels();
  // No room is drawn in this test, so the window size that goes with the frame is filled in by
  // hand.
  g_RoomDraw.windowWidth = static_cast<int32_t>(kWidth);
  g_RoomDraw.windowHeight = static_cast<int32_t>(kHeight);
  const std::string file = TempPng("screen");
  Call("screen_save_part", {Str(file), Real(-10), Real(2), Real(30), Real(8)});
  int32_t w, h;
  const std::vector<uint32_t> part = ReadPng(file, &w, &h);
  // x -10 and width 30 save 20 columns from x 0.
  ASSERT_EQ(w, 20);
  ASSERT_EQ(h, 8);
  // Row 0 of the file is row 2 of the frame, because the part starts at y 2; columns match one to
  // one, as the saved part starts at x 0. The frame's alpha is forced to 255 before comparing,
  // since a screenshot is written opaque whatever alpha the frame holds.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(part[y * w + x], frame[(y + 2) * kWidth + x] | 0xFF000000u) << x << "," << y;
  EXPECT_EQ(Num("draw_getpixel", {Real(5), Real(5)}), 0x00FF00);
  // (30, 30) lies outside the rectangle that ends at (20, 12). The _ext form returns the pixel
  // with its alpha as it is in the frame, so here no alpha is forced.
  EXPECT_EQ(Num("draw_getpixel_ext", {Real(30), Real(30)}), static_cast<double>(frame[30 * kWidth + 30]));
}

// A two-texel texture (red, blue) drawn across 32 pixels with texture
// coordinates 0..2: the filter decides the seam, the repeat mode the second half.
TEST_F(GraphicsBuiltins, TextureFilterAndRepeatOnThePixels) {
  GR_Texture_InstallPrimitiveResolver();
  const uint32_t texels[2] = {RGBA(255, 0, 0), RGBA(0, 0, 255)};
  const int32_t page = GR_Texture_CreateFromMemory(2, 1, texels, sizeof texels, 6);
  ASSERT_GE(page, 0);
  // The gpu_set_ functions come from D3D_RegisterFunctions, which SetUp does not call. The table
  // is emptied and both families are registered again, so that no name is in it twice.
  Function_Clear();
  D3D_RegisterFunctions();
  Function_Graphics_Register();
  // Draws the strip with one combination of filter and repeat and returns the pixels at x 1, 7, 9,
  // 17 and 30 of row 2. Both states are set on each call, so the order of the draws below does not
  // matter.
  auto draw = [&](double filter, double repeat) {
    Num("gpu_set_texfilter", {Real(filter)});
    Num("gpu_set_texrepeat", {Real(repeat)});
    GR_Draw_Clear(RGBA(0, 0, 0));
    GR_Draw_SetColor(0xFFFFFF);
    Call("draw_primitive_begin_texture", {Real(5), Real(page)});
    // Each row is x, y, u, v. u goes from 0 to 2 over 32 pixels, so 16 pixels span the texture
    // once and one texel is 8 pixels wide: x 1 and 7 lie in the first red, 9 in the first blue, 17
    // in the second red and 30 in the second blue.
    const double corners[4][4] = {{0, 0, 0, 0}, {32, 0, 2, 0}, {0, 4, 0, 1}, {32, 4, 2, 1}};
    for (const auto& c : corners) Call("draw_vertex_texture", {Real(c[0]), Real(c[1]), Real(c[2]), Real(c[3])});
    Call("draw_primitive_end");
    const std::vector<uint32_t> px = Pixels();
    return std::vector<uint32_t>{At(px, 1, 2), At(px, 7, 2), At(px, 9, 2), At(px, 17, 2), At(px, 30, 2)};
  };
  const uint32_t red = RGBA(255, 0, 0), blue = RGBA(0, 0, 255);
  // Point sampling, wrapping: red, blue, red, blue in quarters.
  EXPECT_EQ(draw(0, 1), (std::vector<uint32_t>{red, red, blue, red, blue}));
  // Point sampling, clamped: the second half is the last texel.
  EXPECT_EQ(draw(0, 0), (std::vector<uint32_t>{red, red, blue, blue, blue}));
  // Linear filtering mixes the two texels around the seam at x 8.
  const std::vector<uint32_t> linear = draw(1, 0);
  EXPECT_EQ(linear[4], blue);
  // The sample at x 7, just left of the seam, which was pure red with point sampling. Red is the
  // low byte and blue the third one, so both being above 0 shows the mix without fixing its exact
  // weights, which may differ a little between drivers.
  const uint32_t seam = linear[1];
  EXPECT_GT(seam & 0xFF, 0u);
  EXPECT_GT((seam >> 16) & 0xFF, 0u);
  Num("gpu_set_texfilter", {Real(1)});
}

TEST_F(GraphicsBuiltins, PixelsAndScreenshotsComeFromTheCurrentTarget) {
  const int32_t surface = FilledSurface(16, 16, RGBA(1, 2, 3));
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
  // With a surface bound, the pixel comes from that surface. Its colour 1, 2, 3 differs from the
  // usual black frame, so reading the wrong target would show.
  EXPECT_EQ(Num("draw_getpixel_ext", {Real(4), Real(4)}), static_cast<double>(RGBA(1, 2, 3)));
  const std::string file = TempPng("target");
  Call("screen_save_part", {Str(file), Real(0), Real(0), Real(4), Real(4)});
  int32_t w, h;
  // 4 by 4 gives 16 pixels, all of the clear colour, and the part is taken from the 16 by 16
  // surface without touching the window.
  EXPECT_EQ(ReadPng(file, &w, &h), std::vector<uint32_t>(16, RGBA(1, 2, 3)));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  const int32_t floats = GR_Surface_Create(4, 4, -1, 15);
  ASSERT_TRUE(GR_Surface_SetTarget(0, floats, -1));
  GR_Draw_Clear(RGBA(255, 0, 0));
  // A float target answers with reals on the 0 to 1 scale and without alpha, so red is 1 and not
  // 255.
  EXPECT_EQ(Reals(Call("draw_getpixel", {Real(1), Real(1)})), (std::vector<double>{1, 0, 0}));
  // Refused because of the target's format before a picture is written. The same call works on the
  // format 6 surface above.
  EXPECT_EQ(ErrorOf([&] { Call("screen_save", {Str(file)}); }),
            "screen_save() trying to save screen from surface with unsupported format surface_rgba32float");
  ASSERT_TRUE(GR_Surface_ResetTarget());
}

// Frames of shapes, text, sprites and surfaces, each ended and presented, never
// wait for the GPU; every built-in that hands pixels to the script does.
TEST_F(GraphicsBuiltins, OnlyBuiltinsThatReadPixelsWaitForTheGpu) {
  Image_InstallDecoders();  // the built-in font's page is an encoded image
  const int32_t surface = FilledSurface(16, 16, RGBA(1, 2, 3));
  // Taken after the surface was filled, so waits caused by the setup do not count against the
  // frames.
  const gpu::WaitCounts before = gpu::GetWaitCounts();
  for (int frame = 0; frame < 3; ++frame) {
    Call("draw_clear", {Real(0)});
    Call("draw_rectangle", {Real(2), Real(2), Real(30), Real(20), Real(0)});
    Call("draw_circle", {Real(40), Real(20), Real(6), Real(0)});
    Call("draw_text", {Real(1), Real(30), Str("frame")});
    Call("surface_set_target", {Real(surface)});
    Call("draw_line", {Real(0), Real(0), Real(15), Real(15)});
    Call("surface_reset_target");
    Call("draw_surface", {Real(surface), Real(frame), Real(0)});
    // Ending, presenting and starting again belong to what is measured. The last round also leaves
    // a frame open, which draw_getpixel and screen_save read from afterwards.
    ASSERT_TRUE(End_Frame(true));
    ASSERT_TRUE(Start_Frame());
  }
  gpu::WaitCounts last = gpu::GetWaitCounts();
  // Both counters must stand still over all three frames: finishes and read-backs are the two ways
  // of waiting that are counted.
  EXPECT_EQ(last.finishes, before.finishes);
  EXPECT_EQ(last.readBacks, before.readBacks);
  const std::string file = TempPng("waits");
  const std::pair<const char*, std::vector<RValue>> readers[] = {
      {"surface_getpixel", {Real(surface), Real(1), Real(1)}},
      {"surface_getpixel_ext", {Real(surface), Real(1), Real(1)}},
      {"draw_getpixel", {Real(1), Real(1)}},
      {"screen_save", {Str(file)}},
      {"surface_save", {Real(surface), Str(file)}},
  };
  for (const auto& [name, args] : readers) {
    RValue r = Call(name, args);
    RValue_Free(&r);
    const gpu::WaitCounts now = gpu::GetWaitCounts();
    // Each reader is measured against the counts left by the one before it, so one that does not
    // wait cannot hide behind another. The sum is compared because either counter may be the one
    // that rises.
    EXPECT_GT(now.readBacks + now.finishes, last.readBacks + last.finishes) << name;
    last = now;
  }
}

// An open straight path from (0, 10) to (40, 10): drawn relative to (10, 20) it
// starts there; absolute it lies where its points are. Lines land on the row above
// their y (the draw state's pixel offset).
TEST_F(GraphicsBuiltins, DrawPathRelativeAndAbsolute) {
  const int32_t index = Path_Add();
  CPath* path = Path_Find(index);
  ASSERT_NE(path, nullptr);
  // Left open so that the line ends at its last point and is not led back to the first.
  path->SetClosed(false);
  path->AddPoint(0, 10, 100);
  path->AddPoint(40, 10, 100);
  GR_Draw_Clear(RGBA(0, 0, 0));
  GR_Draw_SetColor(0x00FF00);
  Call("draw_path", {Real(index), Real(10), Real(20), Real(0)});
  // Relative to (10, 20) the path runs from x 10 to x 50 at y 20. x 30 on row 19 is therefore
  // green and x 5 lies before its start. Row 9, where the absolute path would be, stays black.
  std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(At(px, 30, 19), RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 5, 19), RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 30, 9), RGBA(0, 0, 0));
  GR_Draw_Clear(RGBA(0, 0, 0));
  Call("draw_path", {Real(index), Real(10), Real(20), Real(1)});
  px = Pixels();
  // With the last argument 1 the position (10, 20) is ignored, so row 19 stays black and the line
  // runs from x 0 to 40 on row 9. That makes x 5 green this time.
  EXPECT_EQ(At(px, 30, 19), RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 5, 9), RGBA(0, 255, 0));
  // TearDown does not clear the paths, so the test removes its own.
  Path_Delete(index);
}

TEST_F(GraphicsBuiltins, SpriteCullingSwitch) {
  // The two culling functions belong to the sprite built-ins, which SetUp does not register, so
  // they are added behind the graphics family.
  Sprite_RegisterBuiltins();
  EXPECT_EQ(Num("gpu_set_sprite_cull", {Real(0)}), -1);
  EXPECT_EQ(Num("gpu_get_sprite_cull"), 0);
  // Both functions check the number of arguments themselves. Call hands over whatever it is given,
  // so the messages come from the functions and not from a check in front of them.
  EXPECT_EQ(ErrorOf([] { Call("gpu_set_sprite_cull", {}); }), "gpu_set_sprite_cull() - should be given a single parameter");
  EXPECT_EQ(ErrorOf([] { Call("gpu_get_sprite_cull", {Real(1)}); }), "gpu_get_sprite_cull() - shouldn't take any arguments");
  // Each surface target frame keeps the switch as it was when the target was set.
  const int32_t surface = GR_Surface_Create(4, 4, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
  Num("gpu_set_sprite_cull", {Real(1)});
  EXPECT_EQ(Num("gpu_get_sprite_cull"), 1);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // Setting the target saved the value 0, and resetting brings it back, dropping the 1 set in
  // between. A change made while a surface is bound does not reach what is drawn afterwards.
  EXPECT_EQ(Num("gpu_get_sprite_cull"), 0);
  Num("gpu_set_sprite_cull", {Real(1)});
}

// The direct draw_sprite_ext of an instance's own skeleton sprite poses the
// instance's skeleton state; of another instance's sprite it leaves it alone.
TEST_F(GraphicsBuiltins, DirectSpriteExtDrawsAnInstancesOwnSkeletonState) {
  const int32_t sprite = AddRig();
  ASSERT_GE(sprite, 0);
  // Two instances with one skeleton sprite between them: own shows it, other shows no sprite. Both
  // are declared const and freed in reverse order at the end of the test.
  const OwnInstance own = NewInstance(0, 0, 100000, sprite);
  const OwnInstance other = NewInstance(0, 0, 100001, -1);
  CSkeletonInstance* state = own->GetSkeletonAnimation();
  ASSERT_NE(state, nullptr);
  Direct_draw_sprite_ext(own.get(), sprite, 12, 40, 30, 1, 1, 0, 0xFFFFFF, 1);
  // The frame and the position passed to the draw are found in the instance's state afterwards, so
  // its own skeleton was posed and not a shared one.
  EXPECT_FLOAT_EQ(state->lastFrame, 12);
  EXPECT_FLOAT_EQ(state->skeleton->x, 40);
  Direct_draw_sprite_ext(other.get(), sprite, 5, 60, 30, 1, 1, 0, 0xFFFFFF, 1);
  // The second draw used frame 5 and x 60. The state still holding 12 and 40 shows that drawing
  // the same sprite for another instance did not write into it.
  EXPECT_FLOAT_EQ(state->lastFrame, 12);
  EXPECT_FLOAT_EQ(state->skeleton->x, 40);
  // The global that names the instance being drawn must be empty again after the draw. The
  // instances are deleted at the end of this test, and a leftover pointer would outlive them.
  EXPECT_EQ(g_SkeletonDrawingInstance, nullptr);
}

// The frames an instance's animation wrapped off go back on the frame of its
// skeleton, and are used up, both when draw_self draws it and when a query
// brings its state up to date.
TEST_F(GraphicsBuiltins, ASkeletonTakesBackTheFramesItsAnimationWrappedOff) {
  const int32_t sprite = AddRig();
  ASSERT_GE(sprite, 0);
  const std::function<void(CInstance*)> ways[] = {
      [](CInstance* i) { Direct_draw_self(i); },
      [](CInstance* i) { i->GetSkeletonAnimation()->SyncToInstance(i); },
  };
  for (size_t way = 0; way < std::size(ways); ++way) {
    // A fresh instance for each way, so the state left by draw_self cannot make the second way
    // pass.
    const OwnInstance inst = NewInstance(40, 30, 100000, sprite);
    CSkeletonInstance* state = inst->GetSkeletonAnimation();
    ASSERT_NE(state, nullptr);
    const float frames = state->GetFrameCount(Sprite_Get(sprite), 0);
    // Keeps the expected value clear of the wrap: with more than 7 frames, image index 2 plus 5
    // wrapped frames gives exactly 7. Ignoring the wrapped frames would give 2 instead.
    ASSERT_GT(frames, 7.0f);
    inst->m_imageIndex = 2;
    inst->m_wrappedFrames = 5;
    ways[way](inst.get());
    EXPECT_FLOAT_EQ(state->lastFrame, PositiveFMod(7, frames)) << way;
    // Used up means set to 0. If they stayed, the next draw or query would add the same 5 frames
    // once more.
    EXPECT_EQ(inst->m_wrappedFrames, 0.0f) << way;
  }
  EXPECT_EQ(g_SkeletonDrawingInstance, nullptr);
}

// sprite_get_info of a skeleton sprite: its atlas pages, and from its data the
// animations, skins, bones (the root without a parent) and slots (with their
// blend modes and every attachment name once), and no frames.
TEST_F(GraphicsBuiltins, SpriteInfoOfASkeletonSprite) {
  // The description is built again here, the same one AddRig makes the sprite from, so the bone
  // and slot counts are compared with their source and not with fixed numbers.
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
  const int32_t sprite = AddRig();
  ASSERT_GE(sprite, 0);
  RValue info = Call("sprite_get_info", {Real(sprite)});
  ASSERT_EQ(RValue_Kind(info), static_cast<uint32_t>(VALUE_OBJECT));
  ZRObjectBase* o = info.pObj;
  // Reports a missing member under its key, which a plain look-up in the checks below would not
  // do.
  auto member = [](ZRObjectBase* of, const char* key) {
    const RValue* v = of->FindMemberByName(key);
    EXPECT_NE(v, nullptr) << key;
    return v;
  };
  auto text = [&](ZRObjectBase* of, const char* key) {
    const RValue* v = member(of, key);
    // A member that is missing or not a string becomes "?", so the comparison fails with a
    // readable text instead of reading a string that is not there.
    return v != nullptr && RValue_Kind(*v) == VALUE_STRING ? std::string(RValue_StringText(v)) : std::string("?");
  };
  auto texts = [&](const RValue* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; list != nullptr && i < Array_Length(list); ++i)
      out.push_back(RValue_StringText(&list->pRefArray->items[i]));
    return out;
  };
  EXPECT_EQ(o->FindMemberByName("frames"), nullptr);
  EXPECT_EQ(member(o, "num_subimages")->val, kSkeletonFrameCount);
  EXPECT_EQ(member(o, "num_atlas")->val, 1);
  EXPECT_EQ(Array_Length(member(o, "atlas_textures")), 1);
  EXPECT_EQ(RValue_Kind(*member(o, "premultiplied")), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(texts(member(o, "animation_names")).front(), "walk");
  EXPECT_EQ(texts(member(o, "skin_names")), (std::vector<std::string>{"default", "red"}));
  const RValue* bones = member(o, "bones");
  ASSERT_EQ(Array_Length(bones), static_cast<int32_t>(rig.bones.size()));
  // Bones are listed in the order of the rig's data with the root first. The parent is given by
  // name, so spine0 says "root", and the root has the member with an undefined value.
  ZRObjectBase* root = bones->pRefArray->items[0].pObj;
  ZRObjectBase* spine = bones->pRefArray->items[1].pObj;
  EXPECT_EQ(RValue_Kind(*member(root, "parent")), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(text(spine, "name"), "spine0");
  EXPECT_EQ(text(spine, "parent"), "root");
  EXPECT_EQ(member(spine, "rotation")->val, 90);
  EXPECT_EQ(member(spine, "transform_mode")->val, 0);
  const RValue* slots = member(o, "slots");
  ASSERT_EQ(Array_Length(slots), static_cast<int32_t>(rig.slots.size()));
  ZRObjectBase* body = slots->pRefArray->items[0].pObj;
  ZRObjectBase* armR = slots->pRefArray->items[4].pObj;
  EXPECT_EQ(text(body, "bone"), "spine0");
  EXPECT_EQ(text(body, "attachment"), "body");
  EXPECT_EQ(texts(member(body, "attachments")), (std::vector<std::string>{"body"}));  // in both skins, listed once
  EXPECT_EQ(member(body, "blend_mode")->val, 0);
  EXPECT_EQ(text(armR, "name"), "armR");
  EXPECT_EQ(member(armR, "blend_mode")->val, 1);  // additive
  EXPECT_EQ(member(armR, "alpha")->val, 1);
  // The member is left out completely here, unlike the root's parent, which is present but
  // undefined. A script has to ask whether it exists before reading it.
  EXPECT_EQ(armR->FindMemberByName("dark_red"), nullptr);
  // Freed last, since o, bones, slots and the objects taken from them are plain pointers into this
  // value.
  RValue_Free(&info);
}

// sprite_get_info of a sprite with a sequence: its speed and speed type, the
// messages of its message keys and the images of its frames track.
TEST_F(GraphicsBuiltins, SpriteInfoReadsTheSpritesSequence) {
  const int32_t sprite = Sprite_Add(new CSprite(), "spr_seq");
  CSprite* s = Sprite_Get(sprite);
  // The sprite's own speed is 30 and the sequence's is 12, so reading 12 back shows that the
  // sequence decides.
  s->playbackSpeed = 30;
  auto* seq = new CSequence();
  GC_AddGlobalObject(seq);
  seq->playbackSpeed = 12;
  seq->playbackSpeedType = 1;
  // Adds one key to a store, under channel 0 of a small map with room for one. The ASSERT inside
  // leaves only this lambda when it fails, not the test, so the checks further down still run.
  auto keyframe = [](CKeyFrameStore* store, float frame, float length, CTrackKey* key) {
    IntHashMap channels{};
    channels.capacity = 1;
    channels.Init();
    IntHashMap_Insert(&channels, 0, key);
    ASSERT_TRUE(store->AddKeyframe(frame, length, false, false, &channels));
  };
  seq->messageEventKeyframes = new CKeyFrameStore(kKeyMessage);
  auto* hello = new CTrackKey(kKeyMessage);
  // One key with two events gives two messages, both on frame 3.
  hello->events = {std::string("hello"), std::string("again")};
  keyframe(seq->messageEventKeyframes, 3, 0, hello);
  auto* frames = new CSequenceBaseTrack(kTrackSpriteFrames);
  ASSERT_NE(frames->GetKeyframeStore(), nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    auto* key = new CTrackKey(frames->GetKeyframeStore()->keyType);
    // The images run against the order of the keys: key 0 at frame 0 shows image 2 and key 1 at
    // frame 4 shows image 1. An info that listed the key's position as its image would give 0 and
    // 1 and fail.
    key->index = 2 - i;
    keyframe(frames->GetKeyframeStore(), 4.0f * static_cast<float>(i), 4, key);
  }
  ASSERT_TRUE(seq->AddTrackFront(frames));
  s->sequence = seq;
  RValue info = Call("sprite_get_info", {Real(sprite)});
  // The sequence is attached just for the query and taken off before the first ASSERT, so a
  // failing check cannot leave it on the sprite when the sprites are freed. The info was built
  // before that and keeps its own values.
  s->sequence = nullptr;
  ASSERT_EQ(RValue_Kind(info), static_cast<uint32_t>(VALUE_OBJECT));
  ZRObjectBase* o = info.pObj;
  EXPECT_EQ(o->FindMemberByName("frame_speed")->val, 12);
  EXPECT_EQ(o->FindMemberByName("frame_type")->val, 1);
  const RValue* messages = o->FindMemberByName("messages");
  ASSERT_EQ(Array_Length(messages), 2);
  // The second message comes from the same key as the first, so it has the frame 3 but its own
  // text.
  ZRObjectBase* again = messages->pRefArray->items[1].pObj;
  EXPECT_EQ(again->FindMemberByName("frame")->val, 3);
  EXPECT_STREQ(RValue_StringText(again->FindMemberByName("message")), "again");
  const RValue* frameInfo = o->FindMemberByName("frame_info");
  ASSERT_EQ(Array_Length(frameInfo), 2);
  ZRObjectBase* second = frameInfo->pRefArray->items[1].pObj;
  EXPECT_EQ(second->FindMemberByName("frame")->val, 4);
  EXPECT_EQ(second->FindMemberByName("duration")->val, 4);
  EXPECT_EQ(second->FindMemberByName("image_index")->val, 1);
  RValue_Free(&info);
  // A frames track behind another track is not the one the animation steps by
  // (it takes the first track), so the info lists no frames either.
  ASSERT_TRUE(seq->AddTrackFront(new CSequenceBaseTrack(kTrackGroup)));
  s->sequence = seq;
  info = Call("sprite_get_info", {Real(sprite)});
  s->sequence = nullptr;
  ASSERT_EQ(RValue_Kind(info), static_cast<uint32_t>(VALUE_OBJECT));
  // The frames track is still in the sequence, now second behind the group track, and frame_info
  // is undefined, not an empty array. The messages do not depend on the tracks, so both are still
  // listed.
  EXPECT_EQ(RValue_Kind(*info.pObj->FindMemberByName("frame_info")), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Array_Length(info.pObj->FindMemberByName("messages")), 2);
  RValue_Free(&info);
  Sprite_FreeAll();
}

TEST_F(GraphicsBuiltins, DirectForms) {
  // Direct forms raise the same script errors as the built-ins, with the index in the text. A
  // negative index is reported like one that is too high, and no instance is needed to get there.
  EXPECT_EQ(ErrorOf([] { Direct_draw_sprite(nullptr, 9999, 0, 0, 0); }), "Unable to render sprite 9999\n");
  EXPECT_EQ(ErrorOf([] { Direct_draw_sprite_ext(nullptr, -5, 0, 0, 0, 1, 1, 0, 0, 1); }), "Unable to render sprite -5\n");
  Direct_draw_self(nullptr);  // nothing
  const int32_t surface = GR_Surface_Create(4, 4, -1, 6);
  EXPECT_TRUE(Direct_surface_set_target(surface, -1));
  EXPECT_EQ(GR_Surface_GetTarget(), surface);
  // With -1 for the depth argument the surface serves as its own depth target, so both queries
  // answer with the same id.
  EXPECT_EQ(GR_Surface_GetTargetDepth(), surface);
  EXPECT_TRUE(GR_Surface_ResetTarget());
  Direct_draw_set_halign(1);
  Direct_draw_set_valign(2);
  EXPECT_EQ(Num("draw_get_halign"), 1);
  EXPECT_EQ(Num("draw_get_valign"), 2);
  // The alignment is draw state that outlasts the calls, so it is put back to 0 and text drawn
  // later is not shifted.
  Direct_draw_set_halign(0);
  Direct_draw_set_valign(0);
}

TEST_F(GraphicsBuiltins, SpriteInformation) {
  const int32_t id = spritetest::MakeSprite(6, 4, 3, 2, 1, [](int32_t f, int32_t, int32_t) { return RGBA(f * 40, 0, 0); });
  ASSERT_GE(id, 0);
  RValue ref;
  builtinvars::SetRef(&ref, builtinvars::kRefSprite, id);
  // Frames that are whole pages have no entry: the neutral rectangle.
  EXPECT_EQ(Reals(Call("sprite_get_uvs", {ref, Real(-1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  // The frame number wraps around: the sprite has 3 frames, so 4 means frame 1. The texture comes
  // back as a pointer value holding the handle, which is why it is compared as an integer.
  RValue t = Call("sprite_get_texture", {ref, Real(4)});
  EXPECT_EQ(RValue_Kind(t), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(reinterpret_cast<intptr_t>(t.ptr), Sprite_Get(id)->GetTexture(1));
  // Tiling covers the room: without a room nothing is drawn.
  GR_Draw_Clear(RGBA(0, 0, 0));
  Call("draw_sprite_tiled", {ref, Real(0), Real(0), Real(0)});
  // The surface is filled with 9, 9, 9, so a single tile that was drawn would show against the
  // black frame at (10, 10).
  Call("draw_surface_tiled", {Real(FilledSurface(4, 4, RGBA(9, 9, 9))), Real(0), Real(0)});
  const std::vector<uint32_t> untouched = Pixels();
  EXPECT_EQ(At(untouched, 10, 10), RGBA(0, 0, 0));
  RValue info = Call("sprite_get_info", {ref});
  ASSERT_EQ(RValue_Kind(info), static_cast<uint32_t>(VALUE_OBJECT));
  ZRObjectBase* o = info.pObj;
  EXPECT_EQ(o->FindMemberByName("width")->val, 6);
  EXPECT_EQ(o->FindMemberByName("xoffset")->val, 2);
  EXPECT_EQ(o->FindMemberByName("num_subimages")->val, 3);
  EXPECT_EQ(RValue_Kind(*o->FindMemberByName("transparent")), static_cast<uint32_t>(VALUE_BOOL));
  const RValue* frames = o->FindMemberByName("frames");
  ASSERT_NE(frames, nullptr);
  ASSERT_EQ(Array_Length(frames), 3);
  EXPECT_EQ(frames->pRefArray->items[2].pObj->FindMemberByName("texture")->val, Sprite_Get(id)->FramePage(2));
  EXPECT_EQ(RValue_Kind(*o->FindMemberByName("nineslice")), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Atlas members belong to skeleton sprites, as the skeleton test shows. Here they are left out,
  // while nineslice is present and undefined.
  EXPECT_EQ(o->FindMemberByName("num_atlas"), nullptr);
  RValue_Free(&info);
  // Kinds these queries cannot answer, and a sprite that is gone.
  Sprite_Get(id)->kind = 2;
  EXPECT_EQ(ErrorOf([&] { Call("sprite_get_texture", {ref, Real(0)}); }),
            "sprite_get_texture: not supported for skeleton based sprites");
  EXPECT_EQ(ErrorOf([&] { Call("sprite_get_uvs", {ref, Real(0)}); }), "sprite_get_uvs: not supported for vector sprites");
  // Put back before deleting, so that the sprite is taken down as the kind it was made as.
  Sprite_Get(id)->kind = 0;
  ASSERT_TRUE(Sprite_Delete(id));
  // Drawing a sprite that is gone.
  const std::string unable = "Unable to render sprite " + std::to_string(id) + "\n";
  // The reference still holds the old id after the sprite is gone, and the error names that id.
  EXPECT_EQ(ErrorOf([&] { Call("draw_sprite", {ref, Real(0), Real(0), Real(0)}); }), unable);
  EXPECT_EQ(ErrorOf([&] { Call("draw_sprite_stretched", {ref, Real(0), Real(0), Real(0), Real(4), Real(4)}); }),
            unable);
  // draw_sprite_pos has its own message without the id or the final line break, and the two
  // texture queries below share a third one. They are compared word for word, so the texts cannot
  // be merged without changing this test.
  EXPECT_EQ(ErrorOf([&] {
              Call("draw_sprite_pos", {ref, Real(0), Real(0), Real(0), Real(1), Real(0), Real(1), Real(1), Real(0),
                                       Real(1), Real(1)});
            }),
            "Trying to draw non-existing sprite.");
  EXPECT_EQ(ErrorOf([&] { Call("sprite_get_uvs", {ref, Real(0)}); }), "Trying to get texture from non-existing sprite.");
  EXPECT_EQ(ErrorOf([&] { Call("sprite_get_texture", {ref, Real(0)}); }),
            "Trying to get texture from non-existing sprite.");
}

}  // namespace
