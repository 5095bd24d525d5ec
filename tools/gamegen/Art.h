// Our picture generator: flat shapes in one fixed palette, anti-aliased by
// 4x4 supersampling, the same bytes on every run. Each sprite names a style and
// its size; a style draws every frame of the sprite.
//
// Styles and their attributes (colours are palette names, see Art_PaletteNames):
//   top       colour= accent= blades=N         a spinning top seen from above; frames turn it
//   part      kind=tip|weight|attack colour= accent= variant=N
//                                              one of the three parts of a top
//   icon      glyph=NAME colour= [badge=COLOUR]  a symbol on a round badge (Art_GlyphNames)
//   panel     colour= border= [radius=N]       a rounded box with a border
//   button    colour= border= [glyph=NAME]     frames: normal, hover, pressed
//   shadow                                     a soft round drop-shadow
//   ring      colour= [width=N]                a ring; frames pulse
//   spark     colour=                          a four-pointed spark; frames shrink
//   burst     colour=                          an expanding ring of shards over the frames
//   capsule   colour= [accent=] [shake=N]      a ball that rocks for N frames, then opens, light spilling out
//   obstacle  kind=bollard|can|bomb|fire|popper|web|grass|sign|block|cube colour=
//   building  colour= roof= [floors=N] [variant=N]  a hub building's front
//   tree      colour= [variant=N]              a round-crowned tree
//   figure    colour= [variant=N]              a standing person (opponents, spectators, walker)
//   cursor    colour=                          an arrow pointer
//   arrow     colour= [dir=left|right|up|down|up-down]  a thick arrow (up-down: frame 0 up, then down)
//   solid     colour=                          a filled rectangle (letterbox bars, masks)
//   dither                                     a 4x4 ordered-dither tile (grey levels)
//   frame     colour= [width=N]                a hollow frame around the edge
//   logo      colour= accent= [foot=F]         a studio emblem; frames draw it in; foot= keeps
//                                              that share of the height clear below it
//   slide     colour= accent= [variant=N]      a cutscene picture of simple shapes
//   chip      colour= accent= [label=]         a stat chip; frames light its segments; label= starts a
//                                              paper window for a number before the mark
//   beam      colour=                          a vertical beam fading to its ends
//   text-box  colour= border=                  a speech box with a tail
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/gamedata/TextureChunks.h"

namespace gamegen {

// Bumped when a style draws differently: generated pictures are cached by it.
constexpr int kArtVersion = 1;

struct ArtDesc {
  std::string style;
  int width = 0, height = 0, frames = 1;
  std::map<std::string, std::string> attrs;
};

// Draws frame `frame` of the sprite. False with the reason for an unknown style,
// colour or glyph.
bool Art_Draw(const ArtDesc& desc, int frame, zrpack::RgbaImage* out, std::string* error);

std::vector<std::string> Art_PaletteNames();
std::vector<std::string> Art_GlyphNames();

}  // namespace gamegen
