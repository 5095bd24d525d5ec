// Writes the seed corpora of the fuzz targets: game data files made with the
// writer library (every chunk start-up reads, several data versions), ini texts
// and command lines.
//
//   fuzz_seeds OUTPUT_FOLDER     (creates gamedata/, options_ini/, commandline/, highscore/ ...)
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/bytecode/Assembler.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/FedsWriter.h"
#include "tools/gamedata/FontWriter.h"
#include "tools/gamedata/SpriteWriter.h"
#include "tools/gamedata/SkeletonWriter.h"
#include "tools/gamedata/VectorWriter.h"
#include "tools/gamedata/ShaderWriter.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/ObjectWriter.h"
#include "tools/gamedata/ParticleWriter.h"
#include "tools/gamedata/RoomWriter.h"
#include "tools/gamedata/SequenceWriter.h"
#include "tools/gamedata/SoundChunks.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

// Opens in binary mode so no byte is translated, and truncates so a second run leaves the same
// content instead of appending. The stream does not create folders, so the folder in the path has
// to exist first, which is why main makes them before its first call.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the text by its length, not up to a terminator, so a leading control byte such as the
// read-size byte of the WebSocket seeds reaches the file unchanged.
void WriteText(const std::string& path, const std::string& text) {
  Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Rooms with views, instances and a layer of every kind (tiles run-length encoded).
std::vector<RoomDesc> Rooms() {
  // The list positions matter here, since the header's room order in Full and the layers'
  // references use them: index 0 is the full room, 1 the empty slot, 2 the record of the old
  // version.
  RoomDesc r;
  r.name = "rm_a";
  r.caption = "A";
  r.creationCode = 0;
  r.physics = true;
  r.views = {RoomViewDesc{}};
  r.views[0].visible = true;
  RoomInstanceDesc a;
  // Object 1 is the empty slot in the middle of Objects(), so in the Full files this instance
  // names an object without a record.
  a.objectIndex = 1;
  a.creationCode = 0;
  r.instances = {a};
  RoomLayerDesc inst;
  inst.name = "Instances";
  inst.id = 1;
  // The id is taken from the instance itself, so the layer and the room's instance list agree even
  // if the default id changes.
  inst.instanceIds = {a.id};
  RoomLayerDesc tiles;
  tiles.name = "Tiles";
  tiles.id = 2;
  tiles.type = 4;
  // Tile set 0 is ts_a, the first of the backgrounds Full adds.
  tiles.tileset = 0;
  tiles.tilesWide = 6;
  tiles.tilesHigh = 2;
  // The count has to be tilesWide times tilesHigh, here 6 * 2 = 12. The values are picked for the
  // run-length encoding: the first row holds a run of three 1s and then 2, 3, 4, which do not
  // repeat, and the second row is one run of six 5s.
  tiles.tiles = {1, 1, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5};
  RoomLayerDesc assets;
  assets.name = "hud_gui_layer";
  assets.id = 3;
  assets.type = 3;
  assets.legacyTiles = {RoomLegacyTileDesc{}};
  assets.sprites = {RoomSpriteDesc{}};
  assets.sequences = {RoomSequenceDesc{}};
  assets.particles = {RoomParticleDesc{}};
  assets.texts = {RoomTextDesc{}};
  assets.texts[0].text = "hi";
  RoomLayerDesc back;
  back.name = "Back";
  back.id = 4;
  back.type = 1;
  RoomLayerDesc fx;
  fx.name = "Fx";
  fx.id = 5;
  fx.type = 6;
  // The same name is defined by the first text Full hands to AddFxDefinitions, so this layer's
  // effect can be looked up. Its property names differ from that definition's parameters c, n and
  // b.
  fx.effectType = "_filter_tint";
  // One property for each of the kinds 0, 1 and 2, with the value given as text in each case: a
  // number, a colour and a name.
  fx.effectProperties = {{0, "g_A", "0.5"}, {1, "g_C", "#FF00FF80"}, {2, "g_T", "tex"}};
  r.layers = {inst, tiles, assets, back, fx};
  RoomDesc empty;
  empty.present = false;
  RoomDesc old;
  old.name = "rm_old";
  old.version = 1;
  return {r, empty, old};
}

// Objects with a parent, an empty slot, physics vertices and events of several types.
std::vector<ObjectDesc> Objects() {
  ObjectDesc parent;
  parent.name = "oParent";
  // The last entry has -1 where the others have code index 0, the first code record of Full.
  parent.events = {{0, 0, 0}, {3, 0, 0}, {4, 2, 0}, {2, 5, -1}};
  ObjectDesc child;
  child.name = "oChild";
  // Parents are given by list position, empty slots counted: oParent is 0, and this object ends up
  // as 2, not 1, because of the slot between them.
  child.parent = 0;
  child.usesPhysics = true;
  // Pairs of x and y, so these six numbers are the three corners of a triangle.
  child.vertices = {0, 0, 8, 0, 8, 8};
  child.events = {{7, 10, 0}, {12, 0, 0}, {14, 0, 0}};
  return {parent, ObjectDesc{}, child};
}

// Builds one game file with the same content whatever the version, so the files main makes from it
// differ only by the version number and by what the writer does with it. References between the
// chunks are plain list positions, so adding an entry in front of another shifts what the rooms,
// scripts and sprites point at.
std::vector<uint8_t> Full(uint8_t version) {
  GameDataWriter w;
  w.SetVersion(version);
  w.Header().projectName = "Spindrel";
  w.Header().configName = "Default";
  w.Header().displayName = "Spindrel";
  w.Header().optionFlags = 1u << 10;
  // Names all three rooms of Rooms(), out of list order, with the empty slot 1 as the last one.
  w.Header().roomOrder = {0, 2, 1};
  w.AddString("hello");
  CodeDesc c;
  c.name = "kvl_Script_a";
  // old-format style instructions with operands, so the rewrite walks them
  c.bytecode = {0x00, 0x00, 0x02, 0x51, 1, 2, 3, 4, 0, 0, 0, 0x01, 0xF5, 0xFF, 0xD9, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0};
  c.isScript = 1;
  w.AddCode(c);
  CodeDesc missing;
  // Code index 1 is an empty slot. Index 0 stays the record above, the one the rooms, events and
  // scripts refer to.
  missing.present = false;
  w.AddCode(missing);
  w.SetVariableCounts(2, 0, 4);
  w.AddVariable({"score", 0, 100000, {{0, 0}, {0, 16}}});
  w.AddVariable({"lives", 1, 100001, {}});
  w.AddFunction({"camera_get_view_x", {{0, 16}, {0, 24}}});
  w.AddScript({true, "a", 0, false});
  // An entry without a name between two named ones, so a reader has to keep its numbering across
  // the gap: "Ctor" is script 2.
  w.AddScript({false, std::nullopt, 0, false});
  w.AddScript({true, "Ctor", 0, true});
  w.AddGlobalScript(0);
  w.AddGameEndScript(0);
  w.AddFeature("Steam");
  ExtensionPackageDesc p;
  p.name = "display_mouse_lock";
  p.version = "1.0.0";
  ExtensionFileDesc f;
  f.fileName = "display_mouse_lock.dll";
  f.initFunction = "init";
  f.functions.push_back({"display_mouse_lock", 1, 12, 2, "display_mouse_lock", {2, 2, 1}});
  p.files.push_back(f);
  // The option's value goes in as Base64 text, so it is encoded here before it is handed over.
  p.options.push_back({true, "on", Base64Encode("True"), 0});
  w.AddExtension(p);
  // This chunk and the next are put together by hand from a single 32-bit number, so their data
  // ends right after the first field.
  w.AddChunk(Tag("OPTN")).U32(2);
  w.AddChunk(Tag("NINE")).U32(0);
  AddRooms(w, Rooms());
  {
    // Tile sets: one animated with a page entry, an empty slot, one of the old record version.
    BackgroundDesc tiles;
    tiles.name = "ts_a";
    tiles.pageEntry = std::vector<int16_t>{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0};
    tiles.tileColumns = 4;
    tiles.frameCount = 2;
    tiles.tileCount = 3;
    tiles.frameLength = 100000;
    // One number for each tile in each frame: tileCount 3 times frameCount 2 gives the six
    // entries. Changing either count means changing this list too.
    tiles.frames = {0, 1, 1, 2, 2, 0};
    BackgroundDesc none;
    none.present = false;
    BackgroundDesc old;
    old.name = "bg_old";
    old.version = 1;
    AddBackgrounds(w, {tiles, none, old});
  }
  // Filter and effect definitions: a filter with every parameter type, an effect, a text that does not parse.
  AddFxDefinitions(w, {{"_filter_tint",
                        R"({"name":"_filter_tint","type":"filter","parameters":[{"name":"c","type":"float","elements":4,)"
                        R"("defaults":[1,0,0,1],"min":0,"max":[1,1]},{"name":"n","type":"sampler","elements":1,)"
                        R"("default":"spr","options":"repeat|filter"},{"name":"b","type":"bool","elements":1,"default":true}]})"},
                       {"_effect_rain", R"({"name":"_effect_rain","type":"effect"})"},
                       {"broken", "{\"name\":"}});
  {
    // Particle emitters and systems: a burst emitter, an empty slot, a system naming
    // both and a record number past the table, an empty system slot.
    ParticleEmitterDesc burst;
    burst.name = "pe_burst";
    burst.mode = 1;
    burst.number = 3.5f;
    burst.regionWidth = 16;
    burst.regionHeight = 8;
    burst.deathNumber = -2;
    burst.deathType = 0;
    ParticleEmitterDesc gap;
    gap.absent = true;
    ParticleSystemDesc system;
    system.name = "ps_a";
    // Only 0 and 1 exist in the emitter list handed over below, and 1 is the absent one, so of the
    // three references just the first leads to a filled record.
    system.emitters = {0, 1, 9};
    ParticleSystemDesc none;
    none.absent = true;
    AddParticles(w, {burst, gap}, {system, none});
  }
  {
    // Shaders: one built from GLSL with attributes and the extra block, an empty slot,
    // one carrying a compiler message in place of its vertex blob.
    ShaderDesc tint;
    tint.name = "sh_tint";
    tint.vertexGlsl =
        "#version 330\nin vec3 in_Position; // POSITION\nuniform M { mat4 kv_Matrices[5]; } m;\n"
        "void main() { gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0); }\n";
    tint.pixelGlsl =
        "#version 330\nuniform P { vec4 u_tint; vec3 u_pair[2]; } p;\nuniform sampler2D kv_BaseTexture;\n"
        "out vec4 c;\nvoid main() { c = p.u_tint; }\n";
    // The name has to be the one the vertex text declares as its input.
    tint.attributes = {"in_Position"};
    tint.extraVersion = 1;
    ShaderDesc none;
    none.present = false;
    ShaderDesc message;
    message.name = "sh_message";
    // With the block given as bytes there is no GLSL text for this shader's vertex half; the four
    // bytes are the letters ERR and a terminator.
    message.vertexBlock = std::vector<uint8_t>{'E', 'R', 'R', 0};
    AddShaders(w, {tint, none, message});
  }
  {
    // Sounds: a WAVE block of group 0, an empty entry, a streamed sound, a sound of group 1.
    SoundDesc hit;
    hit.name = "snd_hit";
    // Set independently of the samples: the wave passed below has 48 of them at 48000 a second,
    // which last 0.001 seconds.
    hit.duration = 0.01f;
    SoundDesc none;
    none.empty = true;
    SoundDesc stream;
    stream.name = "snd_theme";
    stream.kind = 100;
    stream.file = "theme.ogg";
    SoundDesc music;
    music.name = "snd_music";
    // Group 1 is "music", the second name in the list passed to AddSoundChunks.
    music.group = 1;
    AddSoundChunks(w, {hit, none, stream, music}, {std::string("audiogroup_default"), std::string("music")},
                   {MakeWave(std::vector<int16_t>(48, 1000), 48000, 1), std::nullopt});
  }
  {
    // Sprites: page entries in TPAG; a plain record with a shared mask, a version 3
    // record with per-frame masks and a nine-slice, an empty slot, a skeleton record.
    const ChunkBuffer* tpag = AddTextureChunks(w, {}, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}, {4, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}}, {});
    // The base of the sprites that follow, which start as copies of it or of one another. A copy
    // takes the fields as they are at that moment, so anything meant for all of them has to be set
    // before top is made.
    SpriteDesc plain;
    plain.name = "spr_plain";
    plain.version = 0;
    plain.width = plain.height = 4;
    // The box edges are inclusive, so a sprite 4 pixels wide and high ends at 3.
    plain.bboxRight = plain.bboxBottom = 3;
    plain.frames = {0, 1};
    // A mask has one bit for a pixel and whole bytes for a row: 4 pixels fit in one byte, and 4
    // rows make 4 bytes. 0xF0 sets the upper four bits, so the entire row is solid. One mask
    // serves both frames.
    plain.masks = {std::vector<uint8_t>(4, 0xF0)};
    SpriteDesc top = plain;
    top.name = "spr_top";
    top.version = 3;
    // Two masks for the two frames: 0x60 is 0110 in the upper half, the middle two pixels of a
    // row, and 0x90 is 1001, the outer two.
    top.masks = {std::vector<uint8_t>(4, 0x60), std::vector<uint8_t>(4, 0x90)};
    // The last five numbers run from 0 to 4, so each of these values occurs once among them.
    top.nineSlice = std::array<int32_t, 10>{1, 1, 1, 1, 1, 0, 1, 2, 3, 4};
    top.sequence = std::vector<uint32_t>{0, 0};
    SpriteDesc none;
    none.present = false;
    SpriteDesc skeleton = plain;
    skeleton.name = "spr_skel";
    skeleton.version = 2;
    skeleton.kind = 2;
    {
      // JSON, atlas and page size all come from this one rig, so the names and sizes in the three
      // parts match.
      const SkeletonDesc rig = SkeletonTestRig(2);
      SkeletonBlock block;
      block.json = SkeletonJson(rig);
      block.atlas = SkeletonAtlas(rig);
      block.pages = {{rig.pageWidth, rig.pageHeight}};
      skeleton.skeleton = block;
    }
    SpriteDesc bare = skeleton;  // a block version that holds no skeleton
    bare.name = "spr_bare";
    // The copy brought the skeleton block along; it has to be dropped here, while the kind stays
    // 2.
    bare.skeleton.reset();
    // Vector sprites of both kinds (zrpack's vector line) with their entry lists.
    SpriteDesc swf = plain;
    swf.name = "spr_swf";
    swf.version = 3;
    swf.kind = 1;
    // Vector sprites go without the bit masks copied from plain. svg is copied after this line and
    // so has none either.
    swf.masks.clear();
    SpriteDesc svg = swf;
    svg.name = "spr_svg";
    svg.kind = 3;
    {
      VectorManifestLine line;
      std::string why;
      VectorManifest_Parse({"vector", "v", "kind=1", "frames=2", "rect=0,0,4,4,FF0000FF", "rect=2,2,6,6,00FF00FF"}, &line,
                           &why);
      std::array<int32_t, 4> box{};
      // Both sprites are made from the same parsed line, so the bytes for kind 1 have to be
      // produced before the kind is switched to 3 on the next line.
      swf.vector = VectorManifest_Bytes(line, &box);
      line.kind = 3;
      svg.vector = VectorManifest_Bytes(line, &box);
    }
    // The sprites refer to page entries by their place in the TPAG chunk, so AddTextureChunks has
    // to run first and hand back that chunk. The 2 is the number of entries it was given, which
    // covers the frames 0 and 1 used above.
    AddSprites(w, {plain, top, none, skeleton, bare, swf, svg}, PageEntryRefs{tpag, 2});
    // Fonts on the same page entries: one with two glyphs and a kerning pair, an empty slot.
    FontDesc font;
    font.name = "fnt_seed";
    font.pageEntry = 0;
    // The code of the last glyph, to be kept in step with the list below: 32 and 65.
    font.last = 65;
    FontGlyphDesc space;
    space.code = 32;
    space.width = 2;
    space.height = 4;
    space.shift = 3;
    FontGlyphDesc a = space;
    a.code = 65;
    // Width, height and shift come from the copy of space. Starting at 2 with a width of 2, the
    // glyph ends at 4, exactly the width of page entry 0.
    a.x = 2;
    // Pairs this glyph with character 32, the other one in the font, and moves it by -1.
    a.kerning = {{32, -1}};
    font.glyphs = {space, a};
    FontDesc noFont;
    noFont.present = false;
    AddFonts(w, {font, noFont}, 2);
  }
  WriteObjectChunk(w, Objects());
  return w.Build();
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when a writer or the assembler refuses its input, and 0
// once all seeds are written. On a failure the files written so far stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = argv[1];
  // The empty name comes first because it stands for the output folder itself, and mkdir does not
  // create missing parents; for the same reason the parent of OUTPUT_FOLDER has to exist. The
  // result is not looked at, so folders left by an earlier run are simply used again. Folders for
  // the later seed groups are made in their own blocks.
  for (const char* sub : {"", "/gamedata", "/options_ini", "/commandline", "/png", "/jpeg", "/gif", "/qoi", "/dds",
                          "/stream", "/skeleton", "/vector_sprite"})
    ::mkdir((out + sub).c_str(), 0755);
  try {
    for (uint8_t v : {6, 8, 10, 11, 12, 13, 14, 15}) Write(out + "/gamedata/full_v" + std::to_string(v), Full(v));
    GameDataWriter empty;
    // No chunk is added, so a reader gets what the writer puts out by itself.
    Write(out + "/gamedata/header_only", empty.Build());
    GameDataWriter unknown;
    unknown.AddChunk(Tag("ABCD")).U32(1);
    Write(out + "/gamedata/unknown_chunk", unknown.Build());
    {
      GameDataWriter world;
      OptionsDesc options;
      // Values are texts in both cases, one decimal and one hexadecimal.
      options.constants = {{"@@SleepMargin", "4"}, {"@@DrawColour", "0xFF00FF00"}};
      AddOptions(world, options);
      PathDesc path;
      path.kind = 1;
      path.points = {{0, 0, 100}, {50, 0, 100}, {50, 50, 50}};
      // The second path is an empty slot.
      AddPaths(world, {path, PathDesc{std::nullopt}});
      TimeLineDesc timeline;
      timeline.moments = {{0, 1}, {5, 2}};
      AddTimeLines(world, {timeline});
      LanguagesDesc languages;
      languages.keys = {"hello"};
      // A language needs one text for each key, in the order of the keys; here that is one of
      // each.
      languages.languages = {{"English", "GB", {std::string("Hello")}}};
      AddLanguages(world, languages);
      TagsDesc tags;
      tags.tags = {"enemy"};
      // The asset names its tag by text, and the same text has to be in the tag list above.
      tags.assets = {{0, 1, {"enemy"}}};
      AddTags(world, tags);
      Write(out + "/gamedata/world_chunks", world.Build());
    }
    {
      // A physics game: a room with its world settings and objects with every
      // shape kind and material of the physics block.
      GameDataWriter physics;
      physics.SetVersion(15);
      ObjectDesc circle, box, polygon;
      circle.name = "oBall";
      circle.usesPhysics = true;
      circle.collisionShape = 0;
      // Coordinates are x and y in turn, so this is two points for the round shape, against four
      // for the box below.
      circle.vertices = {0, 0, 6, 0};
      circle.density = 2;
      circle.isSensor = true;
      circle.events = {{4, 1, -1}};
      box.name = "oCrate";
      box.usesPhysics = true;
      box.collisionShape = 1;
      box.vertices = {-8, -8, 8, -8, 8, 8, -8, 8};
      box.kinematic = true;
      box.physicsGroup = -2;
      box.events = {{4, 0, -1}};
      polygon.name = "oShard";
      polygon.usesPhysics = true;
      polygon.collisionShape = 2;
      // Nine points, and not convex: 0,-1 lies well inside the outline of the others. This gives
      // the polygon path more than a plain hull to deal with.
      polygon.vertices = {0, -9, 7, 3, 0, 9, -7, 3, -9, 0, -7, -3, 0, -1, 4, -8, 9, 9};
      polygon.awake = false;
      WriteObjectChunk(physics, {circle, box, polygon});
      RoomDesc room;
      room.name = "rm_physics";
      room.physics = true;
      room.gravityX = -3.5f;
      room.gravityY = 22.0f;
      // This is 1/32, which a float holds exactly: 32 pixels make one metre.
      room.pixToMeters = 0.03125f;
      // One instance for each object, in the order they were written: ids 100001 to 100003 at x 0,
      // 40 and 80, turned by 0, 30 and 60 degrees.
      for (int32_t k = 0; k < 3; ++k) {
        RoomInstanceDesc i;
        i.objectIndex = k;
        i.id = 100001 + k;
        i.x = 40 * k;
        i.y = 100;
        i.angle = 30.0f * static_cast<float>(k);
        room.instances.push_back(i);
      }
      AddRooms(physics, {room});
      Write(out + "/gamedata/physics_game", physics.Build());
    }
    {
      // Animation curves and sequences: every track kind, tags, a link, owned and
      // embedded curves, messages, moments and event functions.
      GameDataWriter seq;
      CurveDesc curve;
      curve.name = "ease";
      curve.channels.push_back({std::string("x"), 1, 4, {{0, 0}, {0.5f, 1}, {1, 0}}});
      CurveDesc gone;
      gone.present = false;
      // The curve keeps index 0, which the track keys below use; index 1 is an empty slot.
      AddAnimCurves(seq, {curve, gone});
      SequenceDesc s;
      s.name = "intro";
      SeqKeyDesc msg;
      msg.texts = {std::string("go")};
      s.messages.push_back({10, 0, 0, 0, {msg}});
      SeqKeyDesc moment;
      moment.text = "on_moment";
      s.moments.push_back({20, 0, 0, 0, {moment}});
      s.events = {{0, std::string("on_create")}};
      const char* types[] = {"RealTrack", "GraphicTrack", "InstanceTrack", "ParticleTrack", "ColourTrack",
                             "SpriteFramesTrack", "SequenceTrack", "AudioTrack", "TextTrack", "StringTrack",
                             "BoolTrack", "AudioEffectTrack"};
      // Makes one track of each type with a single key. The key gets a text and curve index 0
      // whatever the type is.
      for (const char* type : types) {
        SeqTrackDesc t;
        t.type = type;
        t.name = std::string("position");
        SeqKeyDesc k;
        k.text = "t";
        k.curveIndex = 0;
        // Only the track types the writer counts as parameters get a curve embedded in the key,
        // here a copy of the same curve that index 0 refers to.
        if (SequenceWriter_TrackIsParameter(type)) k.embedded = curve;
        t.keyframes.push_back({0, 5, 1, 0, {k}});
        s.tracks.push_back(t);
      }
      SeqTrackDesc group;
      group.tags = {{0, 0}, {1, -1}, {2, -1}};
      // A track can own a curve too; this is a third place for the same data, after the curve
      // chunk and the embedded keys.
      group.resources.push_back({std::string("KVAnimCurve"), curve});
      SeqTrackDesc clip;
      clip.type = "ClipMaskTrack";
      // The nesting goes three levels deep: group, clip, mask. Each push_back copies, so the inner
      // track has to be complete before it is added to the outer one.
      clip.tracks.resize(1);
      clip.tracks[0].type = "ClipMask_Mask";
      group.tracks.push_back(clip);
      s.tracks.push_back(group);
      SequenceDesc none;
      none.present = false;
      AddSequences(seq, {s, none});
      Write(out + "/gamedata/sequences", seq.Build());
    }
    {
      // Texture pages, page entries and embedded images.
      GameDataWriter textures;
      // Page 0 gets real PNG data and its size. Page 1 gets only a width of 64 and no image data,
      // so a reader meets a page with nothing to decode.
      std::vector<TextureDesc> pages(2);
      RgbaImage image{2, 2, {0xFF0000FF, 0, 0x8000FF00, 0xFFFFFFFF}};
      EncodePng(image, &pages[0].data);
      pages[0].width = pages[0].height = 2;
      pages[1].width = 64;
      // The last number of a page entry is its page, so there is one entry on each page. The
      // second is an 8 by 8 piece placed at 1,1 in a 10 by 10 image, which leaves a border of one
      // pixel. The second embedded image has no name and the entry number -1.
      AddTextureChunks(textures, pages, {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}, {0, 0, 8, 8, 1, 1, 8, 8, 10, 10, 1}},
                       {{"fallbacktexture", 1}, {std::nullopt, -1}});
      AddTextureGroups(textures, {{"Default", std::nullopt, std::nullopt, 0, {0, 1}, {}, {}, {}},
                                  {"level", std::string("tex"), std::string(".png"), 1, {1}, {2}, {}, {3}}});
      Write(out + "/gamedata/textures", textures.Build());
      std::vector<uint8_t> png;
      EncodePng(image, &png);
      Write(out + "/png/rgba", png);
    }
    // The segment length of 16 counts its own two bytes, so 14 should follow, but the data stops
    // after the five of the JFIF name.
    Write(out + "/jpeg/start", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    Write(out + "/gif/two_pixels", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 255, 0,
                                    0x21, 0xF9, 4, 1, 0, 0, 1, 0, 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44,
                                    0x0A, 0, 0x3B});
    // The first byte chooses the plain or the bzip2 form; the rest is the stream.
    Write(out + "/qoi/ops", {0, 'f', 'i', 'o', 'q', 4, 0, 2, 0, 0, 0, 0, 0, 0x41, 0xB0, 0xC3, 0x21, 0xE0, 0, 0x1F,
                             0xFF, 1, 2, 3, 4, 0x04, 0x60, 0x01});
    // A DDS file starts with 4 bytes of magic and a 124-byte header, and the extended header adds
    // 20: 148 in all. The file therefore ends where the pixel blocks would begin.
    std::vector<uint8_t> dds(148, 0);
    const uint32_t fields[][2] = {{0, 0x20534444}, {4, 124}, {12, 4}, {16, 4}, {28, 1}, {76, 32}, {80, 4},
                                  {84, 0x30315844}, {128, 98}};
    // Each pair is an offset and the 32-bit value stored there. The copy uses the machine's byte
    // order, which matches the file's on a little-endian host. The highest offset, 128, still fits
    // in the 148 bytes.
    for (auto& f : fields) std::memcpy(dds.data() + f[0], &f[1], 4);
    Write(out + "/dds/bc7", dds);
    // Skeletons: the atlas length (2 bytes), the atlas, the JSON.
    for (int32_t chain : {1, 3, 6}) {
      const SkeletonDesc rig = SkeletonTestRig(chain);
      const std::string atlas = SkeletonAtlas(rig), json = SkeletonJson(rig);
      // Low byte first: an atlas of 300 bytes gives 0x2C, 0x01. Two bytes hold at most 65535, so
      // the atlas has to stay within that.
      std::vector<uint8_t> bytes = {static_cast<uint8_t>(atlas.size() & 0xFF), static_cast<uint8_t>(atlas.size() >> 8)};
      bytes.insert(bytes.end(), atlas.begin(), atlas.end());
      bytes.insert(bytes.end(), json.begin(), json.end());
      Write(out + "/skeleton/rig" + std::to_string(chain), bytes);
    }
    // Vector sprite data: a kind byte (even: kind 1, odd: kind 3), then the data.
    for (int32_t version : {4, 5, 6, 7, 8}) {
      VectorManifestLine line;
      std::string why;
      VectorManifest_Parse({"vector", "v", "kind=1", "frames=2", "version=" + std::to_string(version),
                            "rect=0,0,4,4,FF0000FF", "rect=2,2,6,6,00FF00FF"},
                           &line, &why);
      std::array<int32_t, 4> box{};
      std::vector<uint8_t> bytes = {0};
      const std::vector<uint8_t> data = VectorManifest_Bytes(line, &box);
      bytes.insert(bytes.end(), data.begin(), data.end());
      Write(out + "/vector_sprite/swf_v" + std::to_string(version), bytes);
      // The kind 3 form is written once, from the line of the last version. The line is changed
      // only after the kind 1 bytes were made from it, and the buffer is started afresh with an
      // odd kind byte.
      if (version == 8) {
        line.kind = 3;
        bytes = {1};
        const std::vector<uint8_t> svg = VectorManifest_Bytes(line, &box);
        bytes.insert(bytes.end(), svg.begin(), svg.end());
        Write(out + "/vector_sprite/svg", bytes);
      }
    }
    {
      // Gradients, a bitmap of each stored form and a mask.
      VectorSWFDesc d;
      d.version = 7;
      d.shared = {1, 2, 3};
      VecItem bitmap;
      bitmap.type = 2;
      bitmap.id = 4;
      bitmap.bitmap.imageKind = 5;
      bitmap.bitmap.width = bitmap.bitmap.height = 2;
      bitmap.bitmap.image = {0, 1, 0, 0, 1, 0, 0, 0};
      // Two colours of four bytes each, which the index bytes 0 and 1 in the image above choose
      // from.
      bitmap.bitmap.table = {1, 2, 3, 255, 4, 5, 6, 255};
      VecItem shape;
      VecGroup g;
      VecFill linear, radial, fill;
      // Both gradients share type 2; only gradientKind tells the radial one from the linear one,
      // which keeps the default.
      linear.type = radial.type = 2;
      radial.gradientKind = 1;
      linear.stops = radial.stops = {{0, 0xFF0000FF}, {128, 0xFF00FF00}, {255, 0xFFFF0000}};
      fill.type = 3;
      // Has to equal the id of the bitmap item above, since the fill finds its picture by id and
      // not by list position.
      fill.bitmapId = 4;
      g.fills = {linear, radial, fill};
      g.lineColours = {0xFFFFFFFF};
      // Three equal rectangles, the loop number choosing the fill: 0 the linear gradient, 1 the
      // radial one, 2 the bitmap.
      for (int32_t i = 0; i < 3; ++i) g.subShapes.push_back(VectorRect(0, 0, 40, 40, i, true));
      g.subShapes[0].lineIndex = 0;
      g.subShapes[0].linePoints = {0, 0, 4, 0, 4, 4};
      // Indices into the three points of the line above, so they have to stay below 3.
      g.subShapes[0].lineTriangles = {0, 1, 2};
      shape.groups = {g};
      d.items = {bitmap, shape};
      VecFrame f;
      VecDisplay mask, item;
      // Both displays show item 1, the shape; item 0 is the bitmap, which is used through the fill
      // only.
      mask.itemIndex = item.itemIndex = 1;
      // The clip depth of 3 lies above the other display's depth of 2, so that display falls
      // within the mask's reach.
      mask.clipDepth = 3;
      item.depth = 2;
      f.items = {mask, item};
      d.frames = {f};
      d.maskWidth = d.maskHeight = 4;
      d.masks = {{0x8F}};
      std::vector<uint8_t> bytes = {0};
      const std::vector<uint8_t> data = VectorSWFBytes(d);
      bytes.insert(bytes.end(), data.begin(), data.end());
      Write(out + "/vector_sprite/fills", bytes);
    }
    // Hex digits as text, two for a byte: 04 00 00 00 41 42 43 44. The first four bytes are 4 in
    // little-endian order, as many as the bytes that follow, which are ABCD.
    Write(out + "/stream/hex", {'0', '4', '0', '0', '0', '0', '0', '0', '4', '1', '4', '2', '4', '3', '4', '4'});
    // The sizes have to add up: the DBGI chunk has 12 bytes of data, and with its 8-byte head that
    // makes the 20 stated after FORM.
    Write(out + "/gamedata/debug_symbols",
          {'F', 'O', 'R', 'M', 20, 0, 0, 0, 'D', 'B', 'G', 'I', 12, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0});
  } catch (const WriterError& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  {
    // Interpreter seeds: byte 0 argument count, suppression and locals, byte 1
    // the entry word, then the code (tools/bytecode/Assembler.h).
    ::mkdir((out + "/bytecode").c_str(), 0755);
    // Assembler texts without their heading, which the loop below puts in front. The second counts
    // a local from 0 up to 10 and returns it. The last returns 1 for an argument of 0 or less and
    // otherwise adds the argument to its own result for one less, so 3 gives 1 + 1 + 2 + 3 = 7.
    const char* programs[] = {
        "push.d 1.5\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n",
        "pushi 0\nconv.i.v\npop.v.v local.#100000\nl:\npushl #100000\npushi 10\nconv.i.v\ncmp.lt.v.v\nbf e\n"
        "pushl #100000\npushi 1\nconv.i.v\nadd.v.v\npop.v.v local.#100000\nb l\ne:\npushl #100000\nret.v\n",
        "push.s \"text\"\nconv.s.v\npush.v argscope.#0\nadd.v.v\ncall echo 1\nret.v\n",
        "push.i -1\nconv.i.v\npush.i @c\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\npushv unset\npopz.v\nexit\n"
        "c:\ncall @@try_unhook@@ 0\npopz.v\nret.v\n",
        "call @@This@@ 0\npushenv.struct a\nb:\npushi 1\nconv.i.v\npop.v.v self.#100001\npopenv b\na:\nexit\n",
        "pushi 3\nconv.i.v\npushi 0\npop.v.v local.#100000[]\npushl #100000\npushi 0\npushaf\nret.v\n",
        // The record calls itself (it is script 100000 in the fuzz target).
        "push.v argscope.#0\npushi 0\nconv.i.v\ncmp.le.v.v\nbf r\npushi 1\nconv.i.v\nret.v\nr:\n"
        "push.v argscope.#0\npushi 1\nconv.i.v\nsub.v.v\ncall #100000 1\npush.v argscope.#0\nadd.v.v\nret.v\n",
    };
    int n = 0;
    {
      // The high-score file: "HISC", its length, ten entries of a name padded with
      // 0xF0 to four bytes (or none) and a score.
      ::mkdir((out + "/highscore").c_str(), 0755);
      // The four zero bytes hold the place of the length, which is known only when the table is
      // complete.
      std::vector<uint8_t> table = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
      auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) table.push_back(static_cast<uint8_t>(v >> (8 * i)));
      };
      const char* names[] = {"ada", "<nobody>", "", "grace", "x", "", "lin", "tops", "spin", "z"};
      for (int i = 0; i < 10; ++i) {
        const std::string name = names[i];
        // The stored length is the name's own, without the padding: "ada" is stored as 3 and then
        // takes four bytes, "<nobody>" takes its eight and an empty name none. Padding is counted
        // from the end of the 8-byte head.
        u32(static_cast<uint32_t>(name.size()));
        table.insert(table.end(), name.begin(), name.end());
        while ((table.size() - 8) % 4 != 0) table.push_back(0xF0);
        u32(static_cast<uint32_t>(1000 - 100 * i));
      }
      // The length covers the whole file, head included. Here it is 8 for the head, 80 for ten
      // length and score pairs and 40 for the padded names, 128 together.
      const uint32_t size = static_cast<uint32_t>(table.size());
      for (int i = 0; i < 4; ++i) table[4 + i] = static_cast<uint8_t>(size >> (8 * i));
      Write(out + "/highscore/table", table);
    }
    for (const char* text : programs) {
      zrbc::Program p;
      std::string why;
      // A text that assembles but yields no code record is refused as well, because the first
      // record is read right below.
      if (!zrbc::Assemble(std::string(".code s\n") + text, &p, &why) || p.codes.empty()) {
        std::fprintf(stderr, "fuzz_seeds: bytecode seed %d: %s\n", n, why.c_str());
        return 1;
      }
      // The entry word of 0 starts the run at the first instruction.
      std::vector<uint8_t> seed = {0x11, 0};
      seed.insert(seed.end(), p.codes[0].bytes.begin(), p.codes[0].bytes.end());
      Write(out + "/bytecode/seed" + std::to_string(n++), seed);
    }
  }
  {
    // The remote debugger's stream: a first byte (bit 0: the target prepends the
    // login block; bits 1-3: the read size), then debugger packets.
    ::mkdir((out + "/debug_packets").c_str(), 0755);
    auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto packet = [&](std::vector<uint8_t>& b, uint32_t command, const std::vector<uint8_t>& body) {
      // Four words of head, then the body. The third word is the whole packet's length, so an
      // empty body gives 16 and the 8-byte status body gives 24.
      u32(b, 0xBE11C0DEu), u32(b, 44), u32(b, static_cast<uint32_t>(16 + body.size())), u32(b, command);
      b.insert(b.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> status, watch, batch, all = {0x01};
    u32(status, 7), u32(status, 1);
    // A watch: push.i 7, conv.i.v, ret.v, one variable use and one local.
    u32(watch, 1), u32(watch, 3);
    // The length of 2 counts the terminator: one letter and a zero byte. The names x and s below
    // are written the same way.
    u32(watch, 2), watch.push_back('w'), watch.push_back(0);
    // The 12 is the size of the code in bytes, three instruction words of four each, and has to
    // follow the number of words.
    u32(watch, 12), u32(watch, 0x84020007u), u32(watch, 0x07520000u), u32(watch, 0x9C050000u);
    u32(watch, 1), u32(watch, 2), watch.push_back('x'), watch.push_back(0), u32(watch, 1), u32(watch, 0), u32(watch, 0);
    u32(watch, 0), u32(watch, 1), u32(watch, 2), watch.push_back('s'), watch.push_back(0), u32(watch, 1), u32(watch, 8);
    u32(batch, 2), u32(batch, 1), u32(batch, 3), u32(batch, 0), u32(batch, 15);
    std::vector<uint8_t> ids, bps, step;
    u32(ids, 2), u32(ids, 100001), u32(ids, 0);
    u32(bps, 1), u32(bps, 0x1000), u32(bps, 0), u32(bps, 1), u32(bps, 0);
    u32(step, 1);
    packet(all, 1, status);
    packet(all, 10, watch);
    packet(all, 19, batch);
    packet(all, 7, ids);
    packet(all, 9, bps);
    packet(all, 6, step);
    packet(all, 11, {9, 0, 0, 0});
    // Packets with no body: their length is just the 16 of the head, so the reader must not expect
    // any data with them.
    packet(all, 2, {});
    packet(all, 15, {});
    packet(all, 99, {});
    Write(out + "/debug_packets/session", all);
    std::vector<uint8_t> slow = all;
    slow[0] = 0x03;  // fed a byte at a time... four at a time
    Write(out + "/debug_packets/pieces", slow);
  }
  {
    // Live wallpaper: the companion's framed messages (a 32-bit little-endian length,
    // then JSON), after a first byte that declares settings and desktop data and
    // chooses the size of each read.
    ::mkdir((out + "/wallpaper").c_str(), 0755);
    // Puts the mode byte in front and a length before each message. An empty message becomes four
    // zero bytes with nothing after them.
    auto frames = [](uint8_t mode, std::initializer_list<std::string> messages) {
      std::vector<uint8_t> bytes = {mode};
      for (const std::string& m : messages) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(m.size() >> (8 * i)));
        bytes.insert(bytes.end(), m.begin(), m.end());
      }
      return bytes;
    };
    Write(out + "/wallpaper/session",
          frames(0x0F, {R"({"type":"connected","value":{"speed":3,"colours":{"hue":0.25}}})",
                        R"({"type":"config_update","value":{"speed":5,"name":"x\u00e9","list":[1,2]}})",
                        R"({"type":"subscription_data","value":{"desktop_colour":{"r":1,"g":2,"b":3}}})",
                        R"({"type":"config_reset"})"}));
    // 0x40 has both low bits clear, so the messages arrive with nothing declared, in reads of 1 +
    // 64 / 4 = 17 bytes.
    Write(out + "/wallpaper/undeclared", frames(0x40, {R"({"type":"connected"})", R"({"type":"config_reset"})",
                                                       R"({"type":"subscription_data","value":{}})"}));
    // Both declared and one byte a read. The messages are, in turn, a value that is not an object,
    // an array at the top, two objects in one message, an empty one, a type that is not text and
    // an update without a value.
    Write(out + "/wallpaper/bad", frames(0x03, {R"({"type":"config_update","value":4})", "[1]", "{} {}", "",
                                                R"({"type":7,"value":{}})", R"({"type":"config_update"})"}));
  }
  {
    // Network: a framed stream (cut mode, read size, then two packets and a
    // debugger packet), WebSocket frames (read size, then a masked text message in
    // two fragments around a ping, a close) with an upgrade request, and response
    // headers with a repeated name.
    for (const char* d : {"/net_packets", "/websocket_frames", "/http_headers"}) ::mkdir((out + d).c_str(), 0755);
    auto u32 = [](std::vector<uint8_t>* b, uint32_t v) {
      for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> packets = {0, 7};
    for (const std::string& payload : {std::string("hello"), std::string(40, 'x')}) {
      u32(&packets, 0xDEADC0DEu);
      // The head's own size, three words of four bytes; the payload length after it does not
      // include it.
      u32(&packets, 12);
      u32(&packets, static_cast<uint32_t>(payload.size()));
      packets.insert(packets.end(), payload.begin(), payload.end());
    }
    u32(&packets, 0xBE11C0DEu);
    u32(&packets, 44);
    // A debugger packet with no body, the same layout as in the debugger seeds: 16 is the head
    // alone, and the command follows.
    u32(&packets, 16);
    u32(&packets, 3);
    Write(out + "/net_packets/stream", packets);
    std::vector<uint8_t> login = {2, 16};
    u32(&login, 0x4B56534Cu);
    u32(&login, 0x0A1B2C3Du);
    u32(&login, 16);
    u32(&login, 0);
    Write(out + "/net_packets/login", login);
    // The first byte makes reads of 1 + 5 % 97 = 6 bytes, which cut through the frames. The masked
    // parts are written as letter ^ key so the text stays readable: "Hel" in the opening fragment
    // and "lo" in the final one, under different keys. The ping between them must not disturb the
    // joining. The close carries 0x03E8, status 1000.
    const std::vector<uint8_t> frames = {5,    0x01, 0x83, 1, 2, 3, 4, 'H' ^ 1, 'e' ^ 2, 'l' ^ 3, 0x89, 0x00,
                                         0x80, 0x82, 9,  8, 7, 6, 'l' ^ 9, 'o' ^ 8, 0x88, 0x02, 0x03, 0xE8};
    Write(out + "/websocket_frames/fragments", frames);
    const std::string request = std::string("\x10") +
                                "GET /chat HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    WriteText(out + "/websocket_frames/upgrade", request);
    // Has a name that occurs twice and a header with no space after its colon.
    WriteText(out + "/http_headers/response",
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Dup: first\r\nX-Dup: second\r\nNoSpace:x\r\n\r\n");
    // What real peers sent that went wrong once: a packet or a frame announcing
    // more than the limit with valid small ones behind it (nothing after it may be
    // taken), a close with frames after it, an empty message, a ping between
    // fragments, a first packet that is not a request, a bad status line and a
    // header line of 60 KB.
    auto header = [&](std::vector<uint8_t>* b, uint32_t length) {
      u32(b, 0xDEADC0DEu);
      u32(b, 12);
      u32(b, length);
    };
    auto smallPackets = [&](std::vector<uint8_t>* b, int n) {
      for (int i = 0; i < n; ++i) {
        header(b, 1);
        b->push_back(static_cast<uint8_t>(i));
      }
    };
    std::vector<uint8_t> overLong = {0, 13}, flood = {0, 63};
    // The head announces 16777217 bytes, one more than 16 MB, and small packets of 13 bytes each
    // come straight after it in place of that payload.
    header(&overLong, (16u << 20) + 1);
    smallPackets(&overLong, 64);
    // 2000 packets of 13 bytes make a stream of 26000 bytes; the payload byte wraps around after
    // 255.
    smallPackets(&flood, 2000);
    Write(out + "/net_packets/over_long_then_small", overLong);
    Write(out + "/net_packets/flood_of_small", flood);
    // The length code 127, with the mask bit set giving 0xFF, says that a 64-bit big-endian length
    // follows. Its bytes spell 0x01000001, again 16777217, and then comes the masking key.
    std::vector<uint8_t> wsOverLong = {11, 0x82, 0xFF, 0, 0, 0, 0, 1, 0, 0, 1, 1, 2, 3, 4};
    for (int i = 0; i < 64; ++i) {
      for (uint8_t b : {0x82, 0x81, 1, 2, 3, 4}) wsOverLong.push_back(b);
      // Masked with the first key byte, so that the reader gets i itself back.
      wsOverLong.push_back(static_cast<uint8_t>(i ^ 1));
    }
    Write(out + "/websocket_frames/over_long_then_small", wsOverLong);
    // The close carries 0x03E9, status 1001. Behind it are an empty and a one-letter data frame, a
    // pong and an unmasked empty frame, which are there to show that reading stops at the close.
    const std::vector<uint8_t> closeThenMore = {3,    0x88, 0x82, 1, 2, 3, 4, 0x03 ^ 1, 0xE9 ^ 2, 0x82, 0x80, 1, 2, 3, 4,
                                                0x81, 0x81, 1,    2, 3, 4, 'x' ^ 1, 0x8A, 0x00, 0x82, 0x00};
    Write(out + "/websocket_frames/close_then_more", closeThenMore);
    WriteText(out + "/websocket_frames/not_a_request", std::string("\x05") + "HELO there\r\n");
    WriteText(out + "/http_headers/bad_status", "HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n");
    WriteText(out + "/http_headers/not_http", "SPDY/9 200 OK\r\n\r\n");
    // One header line of 60000 letters with an ordinary header behind it, so a reader that cuts
    // the line short still has to find where the next begins.
    WriteText(out + "/http_headers/long_header",
              "HTTP/1.1 200 OK\r\nX-Big: " + std::string(60000, 'h') + "\r\nContent-Length: 0\r\n\r\n");
  }
  // Starts with a UTF-8 byte order mark and opens [DEFAULT] twice. Other cases are a note after a
  // value, a word where a number is used elsewhere, a negative number, both kinds of quotes, text
  // after a closing quote and a key with an empty value.
  WriteText(out + "/options_ini/options",
            "\xEF\xBB\xBF[DEFAULT]\nOrientPortrait=2\nOrientLandscape=False\nDebug=1 ; note\nTrace=0\n"
            "[Windows]\nVertexBufferMethod=1\nAlternateSyncMethod=1\nSleepMargin=-5\n"
            "[lib]\nPreGraphicsInitFile=\"a.so\" x\nPreGraphicsInitArg='arg'\n[DEFAULT]\nk=\n");
  // One text holding the whole command line, so splitting it is part of what gets run: the quoted
  // path has a space in it. The final -playback has no name after it, unlike -record, so a parser
  // reaches the end while looking for one.
  WriteText(out + "/commandline/options",
            "/opt/Spindrel -game \"/home/me/My Games/data.win\" -debug -monitor 2 -profiledump p 30 "
            "-sleepmargin 4 -output a.log -headless -multivb -record r -playback");
  return 0;
}
