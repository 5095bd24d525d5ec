// _effect_recursive_blur_script: the recursive blur layer effect. The room draw
// makes one struct with this constructor for each layer whose effect type names
// it and calls its methods as for the Gaussian blur; only the normal Draw event
// does anything. It works at full resolution on two ping-pong surfaces:
// layer_begin redirects the drawing into one of them (a copy of the target for
// an effect layer, so that everything beneath is blurred; empty for an effect on
// one layer, so that only that layer's elements are), and layer_end runs
// g_RecursiveBlurQuality passes whose sampling radius grows geometrically, with
// a turn of sign each pass, up to g_RecursiveBlurRadius, then composites the
// result (pre-multiplied) back onto the layer's target.
#include "game/framework/EffectStruct.h"

#define RECURSIVE_METHOD(name) RValue& kvl_Script__effect_recursive_blur_##name(CInstance*, CInstance*, RValue&, int, RValue**);
RECURSIVE_METHOD(CloneCurrCam)
RECURSIVE_METHOD(cleanup)
RECURSIVE_METHOD(room_end)
RECURSIVE_METHOD(layer_begin)
RECURSIVE_METHOD(layer_end)
#undef RECURSIVE_METHOD

KVL_SCRIPT(kvl_Script__effect_recursive_blur) {
  const Value statics = effect::Prologue(kvl_Script__effect_recursive_blur);
  if (statics.IsStruct() && !effect::HasOwn(statics, kvlv_shader)) {
    statics.Set(var::shader, shd_RecursiveBlur);
    statics.Set(var::u_RecursiveBlurRadius, shader_get_uniform(shd_RecursiveBlur, "g_RecursiveBlurRadius"));
    statics.Set(var::u_RecursiveBlurGamma, shader_get_uniform(shd_RecursiveBlur, "g_RecursiveBlurGamma"));
    statics.Set(var::u_pSurfaceTexelSizeID, shader_get_uniform(shd_RecursiveBlur, "kv_pSurfaceTexelSize"));
  }
  var::g_RecursiveBlurRadius = 64;
  var::g_RecursiveBlurQuality = 5;
  var::g_RecursiveBlurGamma = 0;
  var::surf_ping = -1;
  var::surf_pong = -1;
  var::surf_width = 1;
  var::surf_height = 1;
  var::clonedcam = -1;
  var::tempcam = -1;
  var::CloneCurrCam = effect::BoundMethod(kvl_Script__effect_recursive_blur_CloneCurrCam);
  var::cleanup = effect::BoundMethod(kvl_Script__effect_recursive_blur_cleanup);
  var::room_end = effect::BoundMethod(kvl_Script__effect_recursive_blur_room_end);
  var::layer_begin = effect::BoundMethod(kvl_Script__effect_recursive_blur_layer_begin);
  var::layer_end = effect::BoundMethod(kvl_Script__effect_recursive_blur_layer_end);
  return Value();
}

// The script file's initialiser: the global name of the constructor.
KVL_SCRIPT(kvl_GlobalScript__effect_recursive_blur_script) {
  BindGlobalScript(kvlv__effect_recursive_blur, kvl_Script__effect_recursive_blur);
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_recursive_blur_CloneCurrCam) {
  if (var::clonedcam == -1) var::clonedcam = camera_create();
  camera_copy_transforms(var::clonedcam, camera_get_active());
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_recursive_blur_cleanup) {
  if (surface_exists(var::surf_ping)) {
    surface_free(var::surf_ping);
    var::surf_ping = -1;
  }
  if (surface_exists(var::surf_pong)) {
    surface_free(var::surf_pong);
    var::surf_pong = -1;
  }
  if (var::tempcam != -1) {
    camera_destroy(var::tempcam);
    var::tempcam = -1;
  }
  if (var::clonedcam != -1) {
    camera_destroy(var::clonedcam);
    var::clonedcam = -1;
  }
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_recursive_blur_room_end) {
  CallMethod(var::cleanup);
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_recursive_blur_layer_begin) {
  if (global::event_type != 8 || global::event_number != 0) return Value();
  const Value target = surface_get_target();
  const Value w = surface_get_width(target), h = surface_get_height(target);
  if (!surface_exists(var::surf_ping)) {
    var::surf_ping = surface_create(w, h);
  } else if (var::surf_width != w || var::surf_height != h) {
    surface_resize(var::surf_ping, w, h);
  }
  if (!surface_exists(var::surf_pong)) {
    var::surf_pong = surface_create(w, h);
  } else if (var::surf_width != w || var::surf_height != h) {
    surface_resize(var::surf_pong, w, h);
  }
  var::surf_width = w;
  var::surf_height = h;
  CallMethod(var::CloneCurrCam);
  // From here until layer_end the layer draws into surf_ping.
  surface_set_target(var::surf_ping);
  draw_clear_alpha(0, 0);
  if (!var::kvAffectsSingleLayerOnly) {
    draw_surface(target, 0, 0);  // everything beneath, to be blurred with the layer
  } else {
    camera_apply(var::clonedcam);  // the layer alone, through the view
  }
  return Value();
}

KVL_SCRIPT(kvl_Script__effect_recursive_blur_layer_end) {
  if (global::event_type != 8 || global::event_number != 0) return Value();
  surface_reset_target();
  if (var::tempcam == -1) {
    var::tempcam = camera_create_view(0, 0, var::surf_width, var::surf_height);
  } else {
    camera_set_view_size(var::tempcam, var::surf_width, var::surf_height);
  }
  camera_apply(var::tempcam);
  const Value q = var::g_RecursiveBlurQuality;
  gpu_push_state();
  gpu_set_blendenable(false);
  gpu_set_texrepeat(false);
  // The passes: q cut towards zero. Below one pass the ratio (the q-th root of the
  // radius) is never used, and a quality of 0 would divide by it.
  const int32_t passes = q.Int();
  if (passes >= 1) {
    const Value ratio = power(var::g_RecursiveBlurRadius, 1 / q);
    Value r = ratio;
    for (int32_t pass = 0; pass < passes; ++pass) {
      surface_set_target(var::surf_pong);
      shader_set(var::shader);
      shader_set_uniform_f(var::u_pSurfaceTexelSizeID, 1 / var::surf_width, 1 / var::surf_height);
      shader_set_uniform_f(var::u_RecursiveBlurRadius, r);
      shader_set_uniform_f(var::u_RecursiveBlurGamma, var::g_RecursiveBlurGamma);
      draw_surface(var::surf_ping, 0, 0);
      shader_reset();
      surface_reset_target();
      camera_apply(var::tempcam);
      r *= -ratio;
      const Value swap = var::surf_ping;
      var::surf_ping = var::surf_pong;
      var::surf_pong = swap;
    }
  }
  camera_apply(var::tempcam);
  gpu_set_blendenable(true);
  gpu_set_blendmode_ext_sepalpha(2, 6, 2, 2);  // pre-multiplied colour over the target
  draw_surface(var::surf_ping, 0, 0);
  gpu_pop_state();
  camera_apply(var::clonedcam);
  return Value();
}
