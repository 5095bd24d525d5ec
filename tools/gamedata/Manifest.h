// The packer's description of a game data file: a small line-based text.
//
//   # comment                       (a line whose first token starts with '#')
//   version 15                      data version (header layout, record forms)
//   project "Spindrel"              project name       config "Default"
//   display-name "Spindrel"         shown for splash modes 2 and 3
//   window 1280 720                 flags 0x1          game-id 7
//   last-instance-id 100000         speed 60           rooms 0 1 2
//   debugger-messages-off 1
//   string "text"                   an entry of the string table
//   code kvl_Script_foo [bytecode=HEX] [locals=N] [args=N] [script=N]
//   script foo 0 [constructor]      global-script 3    end-script 4
//   bytecode game.asm               code, strings, variables, functions and scripts
//                                   assembled from a file (tools/bytecode/Assembler.h)
//   feature "flag"
//   variables GLOBALS INSTANCES MAXLOCALS
//   variable NAME [kind=N] [id=N]
//   function NAME
//   extension NAME [version=T] [folder=T] [text=T]
//     file NAME [init=T] [final=T] [kind=N]          (of the last extension)
//       ext-function NAME ID [kind=N] [returns=N] [external=T] [args=A,B,...]
//     option NAME [kind=bool|number|text|N] [value=T] (value stored base64-encoded)
//   texture-page-size 1024           size of the packed texture pages (default 2048)
//   image NAME FILE.png              an image trimmed and packed onto a PNG texture page
//   embedded-image NAME              the image's page entry named in the EMBI chunk
//   texture-group NAME [dynamic] [dir=D] [ext=.png] [pages-out=FOLDER]
//                                    later images go to this group's own pages; a dynamic
//                                    group's pages are written as FOLDER/D/NAME_<n><ext>
//                                    (files relative to the manifest's folder)
//   room NAME [caption=T] [width=N] [height=N] [speed=N] [persistent=0|1] [colour=N]
//        [show-colour=0|1] [code=N] [flags=N] [version=N] [physics=0|1] [gravity=X,Y]
//        [pix-to-meters=F] [sequences=N,N..]
//                                    a ROOM record (room absent=1: an empty slot); its
//                                    own sequence list becomes a layer when it loads
//     room-view VISIBLE X Y W H PORTX PORTY PORTW PORTH [border=H,V] [speed=H,V] [follow=N]
//     room-instance X Y OBJECT ID [code=N] [pre-code=N] [scale=X,Y] [image-speed=F]
//        [image-index=N] [colour=ABGR] [angle=F]
//     room-layer NAME ID background|instances|assets|tiles|effect|N DEPTH [x=F] [y=F]
//        [speed=H,V] [visible=0|1] [effect=TYPE] [effect-enabled=0|1]
//       layer-effect-property float|colour|sampler NAME VALUE
//       layer-background SPRITE [visible=] [foreground=] [tile=H,V] [stretch=] [colour=]
//          [index=F] [image-speed=F] [speed-type=N]
//       layer-instances ID...
//       layer-legacy-tile X Y BACKGROUND SX SY W H DEPTH ID [scale=X,Y] [colour=]
//       layer-sprite NAME SPRITE X Y [scale=] [colour=] [image-speed=] [speed-type=] [frame=] [angle=]
//       layer-sequence NAME SEQUENCE X Y [scale=] [colour=] [speed=] [speed-type=] [head=] [angle=]
//       layer-particles NAME SYSTEM X Y [scale=] [colour=] [angle=]
//       layer-text NAME X Y FONT TEXT [scale=] [angle=] [colour=] [origin=X,Y] [align=N]
//          [spacing=C,L] [frame=W,H] [wrap=0|1]
//       layer-tiles TILESET W H [cells=A,B,...|fill=V]  (written run-length encoded)
//   background NAME [absent=1] [page-entry=SX,SY,SW,SH,TX,TY,TW,TH,BW,BH,PAGE] [transparent=0|1]
//        [smooth=0|1] [preload=0|1] [version=N] [tile=W,H] [separation=H,V] [columns=N] [frames=N]
//        [count=N] [collision=N] [frame-length=MICROSECONDS] [table=A,B,...]
//                                     the next background (tile set) of the BGND chunk
//   sprite NAME FILE.png... [origin=X,Y] [bbox-mode=0|1|2] [bbox=L,T,R,B] [mask=rectangle|precise|rotated]
//        [masks=per-frame|shared|none] [version=0..3] [speed=F] [speed-type=N]
//        [nine-slice=L,T,R,B,ENABLED,M0,M1,M2,M3,M4] [transparent=0|1] [smooth=0|1] [preload=0|1]
//                                     the next sprite of the SPRT chunk, one frame per PNG file
//                                     packed like the image line's (tools/gamedata/SpriteWriter.h)
//   skeleton NAME FILE.json [origin=X,Y] [speed=F] [speed-type=N]
//                                     a skeleton sprite from the JSON, the .atlas beside it
//                                     and the atlas's page images (checked with libs/skeleton)
//   font NAME file=FONT.ttf size=POINTS [chars=TEXT] [codes=A,B-C,...] [sheet-width=N] [first=N] [last=N] [sdf=SPREAD] [face=N]
//        [mono=1] [bold=1] [italic=1]     the next font of the FONT chunk, rasterised with
//                                     FreeType; its glyph sheet is packed with the images
//   shader NAME vertex=FILE pixel=FILE [kind=N] [attributes=a,b,...]
//                                     the next shader of the SHDR chunk, its two stages
//                                     built from GLSL 330 files (relative to the manifest)
//   fx-definition NAME FILE           a filter or effect definition, its JSON read from FILE
//   fx-filter NAME                    one of our filters, its definition and its shader
//                                     (tools/gamedata/FedsWriter.h, tools/gamedata/FxFilters.h)
//   object NAME [parent=N] [sprite=N] [mask=N] [depth=N] [visible=0|1] [solid=0|1]
//          [persistent=0|1] [managed=0|1]   the next object index of the OBJT chunk
//          [physics=0|1] [sensor=0|1] [shape=0|1|2] [density=F] [restitution=F] [group=N]
//          [linear-damping=F] [angular-damping=F] [friction=F] [awake=0|1] [kinematic=0|1]
//          [vertices=X,Y,X,Y...]               its physics block (shape 0 circle, 1 box, 2 polygon)
//     event TYPE NUMBER [code=N]          a handler of the last object (no code: -1)
//   empty-object                          an object index left without an object
//   audio-group NAME [out=FOLDER]        the next audio group; groups after the first
//                                        are written as FOLDER/audiogroup<N>.dat
//   sound NAME FILE.wav|FILE.ogg [group=N] [kind=100|101|102|103] [gain=F] [duration=F]
//   empty-sound                          (tools/gamedata/SoundChunks.h)
//   particle-emitter NAME [key=value...], empty-particle-emitter,
//   particle-system NAME [origin=X,Y] [draw-order=N] [global=0|1] [emitters=A,B,...],
//   empty-particle-system                (tools/gamedata/ParticleWriter.h)
//   options, options-constant, path, empty-path, timeline, moment, empty-timeline,
//   language, language-key, tag, asset-tags   (tools/gamedata/WorldChunks.h)
//   animcurve, empty-animcurve, curve-channel, curve-point, sequence, empty-sequence,
//   seq-message, seq-moment, seq-event, seq-track, seq-track-curve, seq-keyframe,
//   seq-key                               (tools/gamedata/SequenceWriter.h)
//
// Tokens are separated by blanks; a token in double quotes may hold blanks
// (key="a b" as well). Numbers are decimal or 0x hexadecimal.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

// Adds everything the manifest describes to `writer`. False with a message
// "<name>:<line>: <what>" on the first error.
bool ParseManifest(const std::string& text, const std::string& name, GameDataWriter& writer, std::string* error);

// Splits one manifest line into its tokens: blanks separate them, double quotes
// group (and are dropped). False when a quote is left open.
bool TokenizeManifestLine(const std::string& line, std::vector<std::string>* tokens);

}  // namespace zrpack
