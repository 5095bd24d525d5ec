// The game's data generator: turns the game's asset sources (game/assets, a
// manifest in the packer's format with a few additions) and the game's link
// table into data.win and the audio-group files.
//
// Additions to the packer's manifest (tools/gamedata/Manifest.h):
//   include FILE                 the lines of another manifest (relative to this one)
//   @NAME                        in an argument or attribute value: the index of the
//                                resource called NAME (any kind; names are unique)
//   at=N                         on a resource line: the index it must land at
//   sprite NAME art=STYLE size=W,H [frames=N] [STYLE attributes]
//                                frames drawn by our picture generator (Art.h);
//                                the origin defaults to the centre
//   sound NAME synth=STYLE [STYLE attributes]
//                                a sound made by our synthesiser (Synth.h)
//   font NAME ... chars=@lang:COLUMN+COLUMN... [also=TEXT]
//                                printable ASCII, the characters of TEXT and every
//                                character of those columns of the localisation table
//                                with the capital string_upper makes of it
//   localisation FILE            the localisation table (language.csv) fonts read
//   place X Y @OBJECT [cc=N] [room-instance attributes]
//                                an instance on the current instance layer, its id
//                                given in order from 100001; cc=N gives it the
//                                creation code kvl_RoomCC_<room>_<N>_Create
// Written by the generator from the link table (never by hand): the code entries,
// the scripts and global scripts, each object's events with their code, each
// room's creation code and the placed instances' creation code; the function list.
// Every chunk the runner reads is written: the language table (LANG) from the
// localisation table, and empty lists for what the sources name none of (paths,
// time lines, tags, tile sets, particle emitters and systems, embedded images,
// game-end code). Sequences and animation curves have no reader and are left out.
//
// The generator refuses, naming the culprit, when a compiled function names an
// object or room that is missing, when a place line's cc=N has no compiled
// function or a compiled instance creation code no place line uses (or two do),
// when a name is used twice (compiled function or resource), when a resource the
// code refers to is not at its index or carries another name, and when an at=
// index does not hold, and when a chars=@lang: font's file has no glyph for a
// character of its languages' texts (naming the text, the language and the
// character).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace gamegen {

struct RequiredResource {
  std::string kind;  // room, object, sprite, sound, font, shader, audio-group, script
  int32_t index = 0;
  std::string name;  // "" = any
};

struct LinkNames {
  std::vector<std::string> compiled;   // code-index order
  std::set<std::string> constructors;  // the compiled scripts among them that are constructors
  std::vector<std::string> functions;  // built-ins the code calls
  std::vector<RequiredResource> required;
};

struct Options {
  std::string manifest;  // the top manifest (game/assets/game.manifest)
  std::string cacheDir;  // generated pictures and sounds (kept between runs)
  std::string outDir;    // data.win and audiogroup<N>.dat
  std::string expandedOut;  // optional: the expanded packer manifest is written here
  std::string assetTableOut;  // optional: the code's asset index table (game/link/assets.inc) is written here
};

struct Report {
  size_t sprites = 0, sounds = 0, fonts = 0, shaders = 0, objects = 0, rooms = 0, code = 0;
  size_t generatedPictures = 0, generatedSounds = 0;  // made this run (not from the cache)
  size_t dataBytes = 0;
  std::string localisation;  // the localisation table named by the manifest (copied beside data.win)
};

// Expands the manifest into the packer's own format. False with the reason.
bool Expand(const Options& options, const LinkNames& link, std::string* manifest, Report* report, std::string* error);

// Expands and builds data.win (and the audio-group files) into options.outDir.
bool Build(const Options& options, const LinkNames& link, Report* report, std::string* error);

}  // namespace gamegen
