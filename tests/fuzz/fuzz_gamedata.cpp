// libFuzzer target: the game data loader (container, chunk walk, both passes,
// every record reader, the occurrence chains, the old bytecode rewrite) and the
// debug-symbol reader, on arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Background/Background_Data.h"
#include "DU_Vodire/Files/Language/Language_Data.h"
#include "DU_Vodire/Files/Option/GameOptions_Data.h"
#include "DU_Vodire/Files/Path/Path_Data.h"
#include "DU_Vodire/Files/Tags/Tags_Data.h"
#include "DU_Vodire/Files/TimeLine/TimeLine_Data.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.h"
#include "DU_Vodire/Files/Object/Object_Data.h"
#include "DU_Vodire/Files/Particle/Particle_Data.h"
#include "DU_Vodire/Files/Room/Room_Data.h"
#include "DU_Vodire/Files/Font/Font_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Sound/Sound_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"
#include "drivers/gpu/gpu_shader_blob.h"

// Loads the input twice as a game data image, once per native-script setting, and hands the chunks
// the loader kept to their own readers. The records that come back are probed at the edges of what
// they claim to cover: a first character, a last byte or a terminator. A reader that refuses its
// chunk is an ordinary outcome, so its block is skipped and the run goes on. After both loads the
// same bytes go, unparsed, to the audio-group and debug-symbol readers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both loads and the two raw readers after the loop share this copy, so nothing in between may
  // move from it or alter it.
  std::vector<uint8_t> bytes(data, data + size);
  for (bool native : {true, false}) {
    GameData d;
    d.SetNativeScripts(native);
    d.SetImage(bytes);
    // The second pass runs only if the first succeeded. Neither result ends the run, so the
    // accessors used below must also work on a half-loaded object.
    if (d.PrePass()) d.LoadGameData();
    // The texture chunks are read by the drawing subsystem: run its readers on them.
    GameDataTextureChunks textures;
    // The four readers fill the one textures object in the order the chunks were kept, whatever
    // order that is, so none may count on another having run before it.
    for (const GameDataChunk& c : d.KeptChunks()) {
      if (c.tag == GameData_Tag("TPAG")) GameData_ReadPageEntries(d, c, &textures);
      if (c.tag == GameData_Tag("TXTR")) GameData_ReadTextures(d, c, &textures);
      if (c.tag == GameData_Tag("EMBI")) GameData_ReadEmbeddedImages(d, c, &textures);
      if (c.tag == GameData_Tag("TGIN")) GameData_ReadTextureGroups(d, c, &textures);
    }
    for (const GameDataTexture& t : textures.textures) {
      // Non-null data must come with a size of at least 1, as the index is size minus one: 16
      // bytes are touched at index 15.
      if (t.data != nullptr) (void)t.data[t.dataSize - 1];
    }
    // The rooms: every record, and every tilemap's run-length data expanded.
    if (const GameDataChunk* rooms = d.KeptChunk(GameData_Tag("ROOM"))) {
      std::vector<RoomChunkSlot> slots;
      std::string error;
      if (RoomData_ReadChunk(*rooms, &slots, &error)) {
        std::vector<uint32_t> cells;
        for (const RoomChunkSlot& slot : slots) {
          for (const RoomLayerRecord& l : slot.record.layers) {
            if (l.tileData == nullptr) continue;
            // The sides are widened before multiplying, so 100 by 50 tiles give 5000 zeroed cells
            // without 32-bit overflow. Assigning also wipes what the previous layer left in the
            // reused vector.
            cells.assign(static_cast<size_t>(l.tilesWide) * static_cast<size_t>(l.tilesHigh), 0);
            // The decoder gets both limits, the bytes it may read and the cells it may write,
            // since the run lengths in the data need not agree with the layer's dimensions.
            RoomData_DecodeRLE(l.tileData, l.tileDataSize, cells.data(), static_cast<uint32_t>(cells.size()));
          }
        }
      }
    }
    // The backgrounds: every record with its page entry and the last word of its frame table.
    if (const GameDataChunk* backgrounds = d.KeptChunk(GameData_Tag("BGND"))) {
      std::vector<BackgroundRecord> records;
      std::string error;
      if (BackgroundData_ReadChunk(*backgrounds, &records, &error)) {
        for (const BackgroundRecord& b : records) {
          if (!b.present) continue;
          (void)b.name[0];
          if (b.pageEntry != nullptr) (void)b.pageEntry[kBackgroundPageEntryBytes - 1];
          const size_t words = static_cast<size_t>(b.tileCount) * static_cast<size_t>(b.frameCount);
          // A frame table takes 4 bytes per word: 4 tiles with 3 frames are 12 words, so the last
          // byte is at index 47. A table that is present must therefore have a non-zero product.
          if (b.frames != nullptr) (void)b.frames[words * 4 - 1];
        }
      }
    }
    // The filter and effect definitions: every entry's name and JSON text, parsed.
    if (const GameDataChunk* fx = d.KeptChunk(GameData_Tag("FEDS"))) {
      EffectsManager effects;
      std::string error;
      // Damaged definitions may be refused here, so the result is ignored. The manager lives only
      // in this block and is built anew for the next load.
      effects.LoadDefinitions(*fx, &error);
    }
    // The particle emitters and systems: every name and every listed record number.
    if (const GameDataChunk* psem = d.KeptChunk(GameData_Tag("PSEM"))) {
      std::vector<ParticleEmitterRecord> records;
      std::string error;
      if (ParticleData_ReadEmitters(*psem, &records, &error))
        for (const ParticleEmitterRecord& r : records)
          if (r.present) (void)r.name[0];
    }
    if (const GameDataChunk* psys = d.KeptChunk(GameData_Tag("PSYS"))) {
      std::vector<ParticleSystemRecord> records;
      std::string error;
      // A system may list no emitters, and back() on an empty vector is undefined, hence the test
      // before it.
      if (ParticleData_ReadSystems(*psys, &records, &error))
        for (const ParticleSystemRecord& r : records)
          if (r.present) (void)r.name[0], (void)(r.emitters.empty() ? 0 : r.emitters.back());
    }
    // The fonts: every record with its names, page entry, and each glyph record's last byte.
    if (const GameDataChunk* fonts = d.KeptChunk(GameData_Tag("FONT"))) {
      std::vector<FontChunkRecord> records;
      std::string error;
      if (FontData_ReadChunk(*fonts, d.Version(), &records, &error)) {
        for (const FontChunkRecord& f : records) {
          if (!f.present) continue;
          (void)f.name[0];
          (void)f.fontName[0];
          if (f.pageEntry != nullptr) (void)f.pageEntry[kFontPageEntryBytes - 1];
          for (uint32_t i = 0; i < f.glyphCount; ++i) {
            const uint32_t offset = FontData_GlyphOffset(f, i);
            // Zero marks a glyph without a record. Other offsets count from the start of the whole
            // image, not of the font chunk, and the full glyph record must fit behind them.
            if (offset != 0) (void)d.Image()[offset + kFontGlyphBytes - 1];
          }
        }
      }
    }
    // The shaders: every record with its names, and both stage blobs parsed as the device parses them.
    if (const GameDataChunk* shaders = d.KeptChunk(GameData_Tag("SHDR"))) {
      std::vector<ShaderRecord> records;
      std::string error;
      if (ShaderData_ReadChunk(*shaders, &records, &error)) {
        for (const ShaderRecord& r : records) {
          if (!r.present) continue;
          (void)r.name[0];
          for (const char* a : r.attributes) (void)a[0];
          // Pointer and size are tested separately, because a size of 0 would put the index at -1.
          for (int k = 0; k < 4; ++k)
            if (r.extraBlocks[k] != nullptr && r.extraSizes[k] > 0) (void)r.extraBlocks[k][r.extraSizes[k] - 1];
          // Of the record's blocks, 6 and 7 are the ones parsed as stage blobs. Each gets a new
          // blob object, so the second parse can't lean on state from the first.
          for (int b = 6; b < 8; ++b) {
            gpu::ShaderBlob blob;
            if (r.blocks[b] != nullptr) blob.Parse(r.blocks[b], r.blockSizes[b]);
          }
        }
      }
    }
    // The sounds, audio groups and group-0 data blocks: every name and the last byte of every block.
    if (const GameDataChunk* sounds = d.KeptChunk(GameData_Tag("SOND"))) {
      std::vector<SoundRecord> records;
      // A sound may lack a file name, but a present one must have a readable name, which is
      // touched without a null test.
      if (SoundData_ReadSounds(*sounds, &records))
        for (const SoundRecord& r : records)
          if (r.present) (void)r.name[0], (void)(r.file != nullptr ? r.file[0] : 0);
    }
    if (const GameDataChunk* groups = d.KeptChunk(GameData_Tag("AGRP"))) {
      std::vector<const char*> names;
      if (SoundData_ReadGroups(*groups, &names))
        for (const char* n : names) (void)n[0];
    }
    if (const GameDataChunk* audio = d.KeptChunk(GameData_Tag("AUDO"))) {
      std::vector<const uint8_t*> blocks;
      if (SoundData_ReadAudioData(*audio, &blocks)) {
        for (const uint8_t* b : blocks) {
          if (b == nullptr) continue;
          uint32_t n;
          // A block begins with its 4-byte length. It is copied out because the block may start at
          // an address not aligned for a 32-bit read.
          std::memcpy(&n, b, 4);
          // The length doesn't count its own 4 bytes: with n = 10 the last data byte is at index
          // 13. An empty block has nothing to touch.
          if (n > 0) (void)b[4 + n - 1];
        }
      }
    }
    // The sprites: every record's name, the last byte of each page entry and of the stored masks.
    if (const GameDataChunk* sprites = d.KeptChunk(GameData_Tag("SPRT"))) {
      std::vector<SpriteRecord> records;
      std::string error;
      if (SpriteData_ReadChunk(*sprites, &records, &error)) {
        for (const SpriteRecord& r : records) {
          if (!r.present) continue;
          (void)r.name[0];
          for (const uint8_t* e : r.entries)
            if (e != nullptr) (void)e[kSpritePageEntryBytes - 1];
          // The masks lie back to back: 3 masks of 32 bytes end at index 95. Stored masks that are
          // present must have a non-zero size and count, or the index would wrap.
          if (r.storedMasks != nullptr)
            (void)r.storedMasks[static_cast<size_t>(r.maskBytes) * static_cast<uint32_t>(r.storedMaskCount) - 1];
        }
      }
    }
    // The world chunks: options, paths, time lines, languages and tags, every text touched.
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("OPTN"))) {
      GameOptionsRecord r;
      std::string error;
      // The sum reads both texts in one expression, so neither the name nor the value of a
      // constant may be null.
      if (GameOptionsData_ReadChunk(*c, &r, &error))
        for (const GameOptionsConstant& k : r.constants) (void)(k.name[0] + k.value[0]);
    }
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("PATH"))) {
      std::vector<PathRecord> r;
      std::string error;
      if (PathData_ReadChunk(*c, &r, &error))
        for (const PathRecord& p : r)
          if (p.present) (void)p.name[0];
    }
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("TMLN"))) {
      std::vector<TimeLineRecord> r;
      std::string error;
      if (TimeLineData_ReadChunk(*c, &r, &error))
        for (const TimeLineRecord& t : r)
          if (t.present) (void)t.name[0];
    }
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("LANG"))) {
      LanguageTable r;
      std::string error;
      // A language may lack some texts, which are left null and skipped here.
      if (LanguageData_ReadChunk(*c, &r, &error))
        for (const LanguageRecord& l : r.languages)
          for (const char* t : l.texts)
            if (t != nullptr) (void)t[0];
    }
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("TAGS"))) {
      TagsRecord r;
      std::string error;
      // Unlike the language texts, tags are read without a null test, so the reader must not hand
      // out a null one.
      if (TagsData_ReadChunk(*c, &r, &error))
        for (const AssetTagsRecord& a : r.assets)
          for (const char* t : a.tags) (void)t[0];
    }
    // The animation curves and sequences: every record, every text touched.
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("ACRV"))) {
      std::vector<CurveRecord> r;
      std::string error;
      if (AnimCurveData_ReadChunk(*c, &r, &error))
        for (const CurveRecord& curve : r)
          for (const CurveChannelRecord& ch : curve.channels) (void)(ch.name != nullptr ? ch.name[0] : 0);
    }
    if (const GameDataChunk* c = d.KeptChunk(GameData_Tag("SEQN"))) {
      std::vector<SequenceRecord> r;
      std::string error;
      // A track must have a type name, while its own name may be missing and then counts as 0.
      if (SequenceData_ReadChunk(*c, &r, &error))
        for (const SequenceRecord& s : r)
          for (const SequenceTrackRecord& t : s.tracks) (void)(t.typeName[0] + (t.name != nullptr ? t.name[0] : 0));
    }
    // The objects: every record with its events and physics vertices.
    if (const GameDataChunk* objects = d.KeptChunk(GameData_Tag("OBJT"))) {
      std::vector<ObjectRecord> records;
      std::string error;
      // Events and physics vertices are checked by the reader itself as it builds the records;
      // just the name is touched here.
      if (ObjectData_ReadChunk(*objects, d.Version(), &records, &error)) {
        for (const ObjectRecord& o : records)
          if (o.present) (void)o.name[0];
      }
    }
    // One scratch list serves both walks and its contents are not looked at. The links come from
    // the input, so a walk must end by itself even if a chain loops or points outside the image.
    std::vector<uint32_t> occ;
    for (const GameDataVariable& v : d.Variables().variables) d.VariableOccurrences(v, &occ);
    for (const GameDataFunction& f : d.Functions().functions) d.FunctionOccurrences(f, &occ);
    for (uint32_t i = 0; i < d.Strings().size(); ++i) {
      // The index is the length itself, so the byte touched is the terminator: "abc" has length 3
      // and s[3] is read. It must therefore lie inside the image too.
      if (const char* s = d.String(i)) (void)s[d.Strings()[i].length];
    }
  }
  // The same bytes as an audio-group file.
  {
    uint32_t tag = 0, chunkSize = 0;
    std::vector<const uint8_t*> blocks;
    // The blocks have the same layout as in the audio chunk, a 4-byte length and then the data, so
    // the same last-byte probe applies.
    if (SoundData_ReadGroupFile(bytes.data(), static_cast<uint32_t>(bytes.size()), &tag, &chunkSize, &blocks)) {
      for (const uint8_t* b : blocks) {
        if (b == nullptr) continue;
        uint32_t n;
        std::memcpy(&n, b, 4);
        if (n > 0) (void)b[4 + n - 1];
      }
    }
  }
  GameDataDebugSymbols debug;
  // This needs no loaded game data, just the bytes. The null last argument must be accepted, and
  // the result is dropped because a refusal is as good as a success.
  GameData::ReadDebugSymbols(bytes, &debug, nullptr);
  return 0;
}
