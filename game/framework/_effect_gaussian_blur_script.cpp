// _effect_gaussian_blur_script: the Gaussian blur layer effect. The room draw
// makes one struct with this constructor for each layer whose effect type names
// it, and calls its layer_begin and layer_end around the layer's drawing; only
// the normal Draw event does anything. layer_end blurs everything the target
// holds (the layers beneath and the layer itself) through a chain of ever
// smaller levels and writes the result back, g_intensity (0..1) sliding from no
// blur to the last level:
//
//   level 0 is half the target (rounded down), each further level half the one
//   before (rounded up); every level has two surfaces, the horizontal pass's
//   output (index 2i) and the vertical pass's, the level's result (2i + 1).
//
// Surfaces and cameras are made once and live until cleanup (room end, or the
// struct discarded); a new target size only resizes them.
//
// g_still (off unless the room's data sets it) says that what the layer blurs
// stands still while the layer shows: the hub under a menu page, where nothing
// moves. Then the levels made the first frame the layer shows are kept and only
// the composite is drawn each later frame. They are made again after a frame
// the layer did not blur (hidden, or no main draw), and when the target, its
// size, the pass count or the levels change, or the runner lost the surfaces.
#include "game/framework/EffectStruct.h"
#include "DU_Vodire/Files/Run/Run_Control.h"

// The methods, bound to each struct by the constructor.
#define GAUSSIAN_METHOD(name) RValue& kvl_Script__effect_gaussian_blur_##name(CInstance*, CInstance*, RValue&, int, RValue**);
GAUSSIAN_METHOD(CloneCurrCam)
GAUSSIAN_METHOD(cleanup)
GAUSSIAN_METHOD(room_end)
GAUSSIAN_METHOD(layer_begin)
GAUSSIAN_METHOD(layer_end)
#undef GAUSSIAN_METHOD

namespace kvl {
namespace {
// Only the room draw's main layer passes (the Draw event, number 0) blur.
bool InMainDraw() { return global::event_type == 8 && global::event_number == 0; }
}  // namespace
}  // namespace kvl

KVL_SCRIPT(kvl_Script__effect_gaussian_blur) {
  const Value statics = effect::Prologue(kvl_Script__effect_gaussian_blur);
  if (statics.IsStruct() && !effect::HasOwn(statics, kvlv_shader)) {
    statics.Set(var::shader, shd_BlurPass);
    statics.Set(var::write_shader, shd_BlurWrite);
    statics.Set(var::mix_shader, shd_BlurMix);
    statics.Set(var::u_sampledTexelSize, shader_get_uniform(shd_BlurPass, "g_sampledTexelSize"));
    statics.Set(var::u_blurDirection, shader_get_uniform(shd_BlurPass, "g_blurDirection"));
    statics.Set(var::u_textureSamplerAMix, shader_get_sampler_index(shd_BlurMix, "g_textureA"));
    statics.Set(var::u_textureSamplerBMix, shader_get_sampler_index(shd_BlurMix, "g_textureB"));
    statics.Set(var::u_interpolationValueMix, shader_get_uniform(shd_BlurMix, "g_interpolationValue"));
    statics.Set(var::u_textureSamplerAWrite, shader_get_sampler_index(shd_BlurWrite, "g_textureA"));
    statics.Set(var::u_interpolationValueWrite, shader_get_uniform(shd_BlurWrite, "g_interpolationValue"));
  }
  var::g_numDownsamples = 2;
  var::g_numPasses = 8;
  var::g_intensity = 1;
  var::g_still = false;
  var::held_frame = -1;
  var::held_passes = 0;
  var::held_source = -1;
  var::resources_initialised = false;
  var::should_draw = true;
  var::copy_cam = -1;
  var::clonedcam = -1;
  var::CloneCurrCam = effect::BoundMethod(kvl_Script__effect_gaussian_blur_CloneCurrCam);
  var::cleanup = effect::BoundMethod(kvl_Script__effect_gaussian_blur_cleanup);
  var::room_end = effect::BoundMethod(kvl_Script__effect_gaussian_blur_room_end);
  var::layer_begin = effect::BoundMethod(kvl_Script__effect_gaussian_blur_layer_begin);
  var::layer_end = effect::BoundMethod(kvl_Script__effect_gaussian_blur_layer_end);
  return Value();
}

// The script file's initialiser: the global name of the constructor.
KVL_SCRIPT(kvl_GlobalScript__effect_gaussian_blur_script) {
  BindGlobalScript(kvlv__effect_gaussian_blur, kvl_Script__effect_gaussian_blur);
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_gaussian_blur_CloneCurrCam) {
  if (var::clonedcam == -1) var::clonedcam = camera_create();
  camera_copy_transforms(var::clonedcam, camera_get_active());
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_gaussian_blur_cleanup) {
  if (var::resources_initialised) {
    for (Value s = 0; s < var::num_surfaces; ++s) {
      if (surface_exists(var::surfaces[s])) {
        surface_free(var::surfaces[s]);
        var::surfaces[s] = -1;
      }
    }
    var::resources_initialised = false;
  }
  var::held_frame = -1;
  if (var::clonedcam != -1) {
    camera_destroy(var::clonedcam);
    var::clonedcam = -1;
  }
  if (var::copy_cam != -1) {
    camera_destroy(var::copy_cam);
    var::copy_cam = -1;
  }
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_gaussian_blur_room_end) {
  CallMethod(var::cleanup);
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_gaussian_blur_layer_begin) {
  if (!InMainDraw()) return Value();
  const Value target = surface_get_target();
  Value w = floor(surface_get_width(target) / 2);
  Value h = floor(surface_get_height(target) / 2);
  var::should_draw = true;
  // Too small to halve (also no surface bound, whose size reads as -1): the target stays as it is.
  if (w < 1 || h < 1) {
    var::should_draw = false;
    return Value();
  }
  var::g_intensity = clamp(var::g_intensity, 0, 1);
  if (var::g_numDownsamples < 1) {
    show_debug_message("Gaussian blur effect cannot have less than one downsample! Defaulting to 1.");
    var::g_numDownsamples = 1;
  } else {
    Value tw = w, th = h;
    for (Value d = 0; d < var::g_numDownsamples; ++d) {
      tw /= 2;
      th /= 2;
      if (tw < 1 || th < 1) {
        show_debug_message("Gaussian blur effect cannot downsample more than {0} times at the current resolution!",
                           d - 1);
        var::g_numDownsamples = d - 1;
        break;
      }
    }
  }
  // A target of 2 to 7 pixels leaves no level (the count fell below 1): nothing to
  // blur with, so this frame leaves the target as it is, as for a smaller one.
  if (var::g_numDownsamples < 1) {
    var::should_draw = false;
    return Value();
  }
  if (var::g_numPasses < 1) {
    show_debug_message("Gaussian blur effect cannot have less than one pass! Defaulting to 1.");
    var::g_numPasses = 1;
  }
  if (var::resources_initialised) {
    if (var::num_surfaces != 2 * var::g_numDownsamples) {
      for (Value s = 0; s < var::num_surfaces; ++s) {
        if (surface_exists(var::surfaces[s])) {
          surface_free(var::surfaces[s]);
          var::surfaces[s] = -1;
        }
      }
      var::resources_initialised = false;
    } else if (!surface_exists(var::surfaces[0])) {
      var::resources_initialised = false;  // the runner lost its surfaces
    }
  }
  var::num_surfaces = 2 * var::g_numDownsamples;
  for (Value d = 0; d < var::g_numDownsamples; ++d) {
    if (!var::resources_initialised) {
      var::held_frame = -1;
      var::surfaces[2 * d] = surface_create(w, h);
      var::surfaces[2 * d + 1] = surface_create(w, h);
      var::surface_widths[d] = w;
      var::surface_heights[d] = h;
    } else if (var::surface_widths[d] != w || var::surface_heights[d] != h) {
      var::held_frame = -1;
      surface_resize(var::surfaces[2 * d], w, h);
      surface_resize(var::surfaces[2 * d + 1], w, h);
      var::surface_widths[d] = w;
      var::surface_heights[d] = h;
    }
    w = ceil(w / 2);
    h = ceil(h / 2);
  }
  var::resources_initialised = true;
  CallMethod(var::CloneCurrCam);
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_gaussian_blur_layer_end) {
  if (!InMainDraw()) return Value();
  if (!var::should_draw || var::g_intensity == 0) return Value();
  Value source = surface_get_target();
  // The frame this blur is drawn in; the levels of the frame before serve again
  // when what they blurred stands still.
  const Value frame = static_cast<double>(g_RunState.drawnFrames);
  // A second blur in one frame (a second view) blurs another picture: neither
  // serves the next frame.
  const bool again = var::held_frame == frame;
  const bool reuse = Value(var::g_still).Truth() && !again && var::held_frame != -1 && var::held_frame == frame - 1 &&
                     var::held_passes == var::g_numPasses && var::held_source == source;
  var::held_frame = again ? Value(-1) : frame;
  var::held_passes = var::g_numPasses;
  var::held_source = source;
  gpu_push_state();
  gpu_set_blendenable(false);
  gpu_set_texrepeat(false);
  gpu_set_tex_filter(true);
  // The size of what the first pass samples; then always that of the level sampled.
  Value sw = var::surface_widths[0] * 2;
  Value sh = var::surface_heights[0] * 2;
  for (Value i = 0; !reuse && i < var::g_numDownsamples; ++i) {
    for (Value j = 0; j < var::g_numPasses; ++j) {
      surface_set_target(var::surfaces[2 * i]);
      shader_set(var::shader);
      shader_set_uniform_f(var::u_sampledTexelSize, 1 / sw, 1 / sh);
      shader_set_uniform_f(var::u_blurDirection, 1, 0);
      draw_surface_stretched(source, 0, 0, var::surface_widths[i], var::surface_heights[i]);
      shader_reset();
      surface_reset_target();
      if (j == 0) {
        sw = var::surface_widths[i];
        sh = var::surface_heights[i];
      }
      source = var::surfaces[2 * i];
      surface_set_target(var::surfaces[2 * i + 1]);
      shader_set(var::shader);
      shader_set_uniform_f(var::u_sampledTexelSize, 1 / sw, 1 / sh);
      shader_set_uniform_f(var::u_blurDirection, 0, 1);
      draw_surface_stretched(source, 0, 0, var::surface_widths[i], var::surface_heights[i]);
      shader_reset();
      surface_reset_target();
      source = var::surfaces[2 * i + 1];
    }
  }
  // The composite maps the target's pixels one to one.
  const Value target = surface_get_target();
  const Value tw = surface_get_width(target), th = surface_get_height(target);
  if (var::copy_cam == -1) {
    var::copy_cam = camera_create_view(0, 0, tw, th);
  } else {
    camera_set_view_size(var::copy_cam, tw, th);
  }
  camera_apply(var::copy_cam);
  const Value t = var::g_intensity * var::g_numDownsamples;
  const Value k = floor(t);
  Value f = t - k;
  Value idx = (k + 1) * 2 - 1;  // the result of level k
  if (idx > 1 && var::g_intensity < 1) {
    // Between levels k - 1 and k: the mix replaces the target's pixels (blending is off).
    // The shaders sample g_textureA, not the base texture the draw binds: both
    // levels are bound by name.
    shader_set(var::mix_shader);
    texture_set_stage(var::u_textureSamplerAMix, surface_get_texture(var::surfaces[idx - 2]));
    texture_set_stage(var::u_textureSamplerBMix, surface_get_texture(var::surfaces[idx]));
    shader_set_uniform_f(var::u_interpolationValueMix, f);
    draw_surface_stretched(var::surfaces[idx - 2], 0, 0, tw, th);
  } else {
    if (var::g_intensity >= 1) {
      f = 1;
      idx = var::num_surfaces - 1;
    }
    // Level 0 (or the last level at full strength) blended over the sharp image.
    shader_set(var::write_shader);
    texture_set_stage(var::u_textureSamplerAWrite, surface_get_texture(var::surfaces[idx]));
    gpu_set_blendenable(true);
    gpu_set_blendmode_ext_sepalpha(5, 6, 2, 2);
    shader_set_uniform_f(var::u_interpolationValueWrite, f);
    draw_surface_stretched(var::surfaces[idx], 0, 0, tw, th);
  }
  shader_reset();
  gpu_pop_state();
  camera_apply(var::clonedcam);  // later layers draw through the view as before
  return Value();
}
