// objPlayerPic_2: a spinning picture of the player drawn in the room. It is
// pulled toward the cursor, spins faster the further it is pulled, slowly
// shrinks away and releases an expanding ring every 40 sixtieths of a second.
#include "game/shop/PanelCommon.h"

using namespace kvl::shop;

KVL_EVENT(kvl_Object_objPlayerPic_2_Create_0) {
  var::z = 0;
  var::active = 0;
  var::hover = 0;
  var::paralaxDiv = 1;
  var::xx = 0;
  var::yy = 0;
  var::xxTar = 0;
  var::yyTar = 0;
  var::target = CursorObject();
  var::fakeCreateEvent = 1;
  var::image_alpha = 0;
  var::partNum = 0;
  var::timer_spawnRings = 0;
  var::image_xscaleTar = var::image_xscale;
  event_user(0);
}

// No texts: the element base's clearing is not wanted here.
KVL_EVENT(kvl_Object_objPlayerPic_2_Other_10) {}

KVL_EVENT(kvl_Object_objPlayerPic_2_Other_12) {
  var::paralaxDiv = 1;
  var::image_alpha = 1;
  var::image_xscaleTar = 0.5;
}

KVL_EVENT(kvl_Object_objPlayerPic_2_Other_13) {
  const Value f = F();
  var::image_xscale += (var::image_xscaleTar - var::image_xscale) / 16 * f;
  var::image_yscale = var::image_xscale;
  var::image_xscaleTar -= (abs(var::xxTar + var::yyTar) / 1000000 + 0.00025) * f;
  var::image_angle -= clamp(abs(var::xx) * 0.01 + abs(var::yy) * 0.01 + abs(var::xx - var::xxTar) * 0.005 +
                                abs(var::yy - var::yyTar) * 0.005,
                            2, 5);
}

KVL_EVENT(kvl_Object_objPlayerPic_2_Draw_0) {
  FirstFrame();
  const Value target = var::target;
  if (instance_exists(target).Truth()) {
    var::xxTar = (var::x - var::x.of(target)) / (2 / var::paralaxDiv) * (var::image_xscale * 4);
    var::yyTar = (var::y - var::y.of(target)) / (2 / var::paralaxDiv) * (var::image_xscale * 4);
  }
  var::xx += (var::xxTar - var::xx) / 32;
  var::yy += (var::yyTar - var::yy) / 32;
  if (var::image_xscaleTar > 0) {
    gpu_set_tex_filter(global::TextureFilter);
    draw_sprite_ext(var::sprite_index, var::image_index, var::x - var::xx, var::y - var::yy, var::image_xscale,
                    var::image_yscale, var::image_angle, kWhite, var::image_alpha);
    gpu_set_tex_filter(false);
  }
  event_user(3);
  var::timer_spawnRings += F();
  if (var::timer_spawnRings >= 40) {
    var::timer_spawnRings = 0;
    instance_create_layer(var::x + var::xx / 2, var::y + var::yy / 2, "Instances", objSpiral);
  }
}

// Drawn in the room only.
KVL_EVENT(kvl_Object_objPlayerPic_2_Draw_64) {}
