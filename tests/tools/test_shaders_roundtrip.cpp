// Round trips of the "SHDR" chunk: shaders written by the writer (and by zrpack's
// manifest line from GLSL files) read back by the runner's reader, their stage
// blobs parsed as the device parses them, and malformed records refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "drivers/gpu/gpu_shader_blob.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/ShaderWriter.h"

using namespace zrpack;

namespace {

// Builds game data images in memory, loads them with the runner's GameData and hands the kept SHDR
// chunk to ShaderData_ReadChunk. Build turns shader descriptions into bytes and ReadShaders turns
// bytes into records; the manifest test goes through ParseManifest and files on disk instead of
// Build. ExpectStages compares both stage blobs with the two GLSL sources below, so a change to a
// source means working out its expected offsets and sizes again. The refusal test damages the
// chunk between writing and reading.
const char* const kVertex =
    "#version 330\nin vec3 in_Position; // POSITION\nin vec2 in_TextureCoord1;\n"
    "uniform M { mat4 kv_Matrices[5]; float u_time; } m;\nout vec2 uv;\n"
    "void main() { gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0); uv = in_TextureCoord1; }\n";
const char* const kPixel =
    "#version 330\nuniform P { vec2 u_offset; vec4 u_tint; } p;\nuniform sampler2D kv_BaseTexture;\nin vec2 uv;\n"
    "out vec4 c;\nvoid main() { c = p.u_tint * texture(kv_BaseTexture, uv + p.u_offset); }\n";

// The records carry raw pointers such as name and blocks, so they are kept beside the GameData
// they were read from and share its lifetime. ok stays false unless the chunk reader succeeds.
struct Read {
  GameData data;
  std::vector<ShaderRecord> records;
  std::string error;
  bool ok = false;
};

// A failed ASSERT leaves this helper but not the test that called it, so callers check r.ok before
// they use the records. The image must load even when the chunk is damaged: the refusal being
// tested is that of ShaderData_ReadChunk. Taking the bytes by value leaves the caller's copy free
// for patching.
void ReadShaders(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  const GameDataChunk* chunk = r.data.KeptChunk(GameData_Tag("SHDR"));
  ASSERT_NE(chunk, nullptr);
  r.ok = ShaderData_ReadChunk(*chunk, &r.records, &r.error);
}

std::vector<uint8_t> Build(const std::vector<ShaderDesc>& shaders) {
  GameDataWriter w;
  AddShaders(w, shaders);
  return w.Build();
}

void ExpectStages(const ShaderRecord& r) {
  gpu::ShaderBlob v, p;
  std::string why;
  ASSERT_NE(r.blocks[6], nullptr);
  ASSERT_NE(r.blocks[7], nullptr);
  ASSERT_TRUE(v.Parse(r.blocks[6], r.blockSizes[6], &why)) << why;
  ASSERT_TRUE(p.Parse(r.blocks[7], r.blockSizes[7], &why)) << why;
  EXPECT_EQ(v.source, kVertex);
  EXPECT_EQ(p.source, kPixel);
  ASSERT_EQ(v.inputs.size(), 2u);
  EXPECT_EQ(v.inputs[1].semantic, "TEXCOORD");
  EXPECT_EQ(v.inputs[1].index, 1u);
  ASSERT_EQ(v.variables.size(), 2u);
  EXPECT_EQ(v.variables[1].name, "u_time");
  // Five mat4 of 64 bytes come first, 5 * 64 = 320. The float ends at 324 and the buffer size is
  // rounded up to a multiple of 16, which gives 336.
  EXPECT_EQ(v.variables[1].offset, 320u);
  EXPECT_EQ(v.constantBuffers[0].size, 336u);
  ASSERT_EQ(p.variables.size(), 2u);
  EXPECT_EQ(p.variables[1].offset, 16u);  // a vec4 after a vec2 starts at the next 16 bytes
  ASSERT_EQ(p.samplers.size(), 1u);
  EXPECT_EQ(p.samplers[0].name, "kv_BaseTexture");
}

TEST(ShaderChunk, RoundTrip) {
  ShaderDesc a;
  a.name = "sh_wave";
  a.kind = 4;
  a.vertexGlsl = kVertex;
  a.pixelGlsl = kPixel;
  a.attributes = {"in_Position", "in_TextureCoord1"};
  a.extraVersion = 1;
  ShaderDesc gap;
  // An absent shader still takes up its index, so message is read back as record 2.
  gap.present = false;
  ShaderDesc message;
  message.name = "sh_msg";
  // Raw bytes stand in for GLSL here and come back unchanged in slot 6; the final 0 lets them be
  // compared as a C string.
  message.vertexBlock = std::vector<uint8_t>{'b', 'a', 'd', 0};
  Read r;
  ReadShaders(r, Build({a, gap, message}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 3u);
  const ShaderRecord& s = r.records[0];
  ASSERT_TRUE(s.present);
  EXPECT_STREQ(s.name, "sh_wave");
  // Kind 4 is stored with the top bit of the word set.
  EXPECT_EQ(s.kindWord, 0x80000004u);
  ASSERT_EQ(s.attributes.size(), 2u);
  EXPECT_STREQ(s.attributes[1], "in_TextureCoord1");
  ExpectStages(s);
  EXPECT_FALSE(r.records[1].present);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.records[2].blocks[6]), "bad");
  EXPECT_EQ(r.records[2].blocks[7], nullptr);
}

TEST(ShaderChunk, MalformedRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // the chunk payload
  };
  const Case cases[] = {
      {"count beyond the chunk", {5, 0}},
      {"record offset outside the file", {1, 0x7FFFFF00}},
      {"no count", {0x55}},
  };
  for (const Case& c : cases) {
    GameDataWriter w;
    ChunkBuffer& chunk = w.AddChunk(Tag("SHDR"));
    for (uint32_t word : c.words) chunk.U32(word);
    // 0x55 only marks this case: the word is cut to two bytes before the image is built.
    if (c.words.size() == 1 && c.words[0] == 0x55) {
      chunk.MutableBytes().resize(2);  // shorter than the count word
    }
    Read r;
    ReadShaders(r, w.Build());
    EXPECT_FALSE(r.ok) << c.what;
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(r.error.rfind("Error on load\n", 0), 0u) << c.what << ": " << r.error;
  }
  // A record whose name offset points past the file: built, then patched.
  ShaderDesc a;
  a.name = "x";
  std::vector<uint8_t> bytes = Build({a});
  Read good;
  ReadShaders(good, bytes);
  ASSERT_TRUE(good.ok);
  const GameDataChunk* chunk = good.data.KeptChunk(GameData_Tag("SHDR"));
  uint32_t record = 0;
  // Payload byte 0 is the record count and byte 4 the first record's offset. That offset counts
  // from the start of the file, so it indexes bytes directly.
  chunk->PayloadU32(4, &record);
  // So close to the 32-bit limit that adding 16 would wrap to 0; a bounds check must not rely on
  // such a sum.
  const uint32_t bad = 0xFFFFFFF0u;
  std::memcpy(&bytes[record], &bad, 4);
  Read r;
  ReadShaders(r, bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("shader name"), std::string::npos) << r.error;
}

TEST(ShaderChunk, ManifestLineBuildsFromGlslFiles) {
  const std::string dir = ::testing::TempDir() + "/shader_manifest";
  std::remove((dir + "/v.vsh").c_str());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the manifest is parsed.
  std::ofstream(dir + "/v.vsh") << kVertex;
  std::ofstream(dir + "/p.fsh") << kPixel;
  GameDataWriter w;
  std::string error;
  // The manifest text is passed in directly and game.manifest is not written; its path only tells
  // where v.vsh and p.fsh are looked up.
  ASSERT_TRUE(ParseManifest("shader sh_wave vertex=v.vsh pixel=p.fsh kind=4 attributes=in_Position,in_TextureCoord1\n",
                            dir + "/game.manifest", w, &error))
      << error;
  Read r;
  ReadShaders(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_STREQ(r.records[0].name, "sh_wave");
  EXPECT_EQ(r.records[0].attributes.size(), 2u);
  ExpectStages(r.records[0]);

  GameDataWriter w2;
  EXPECT_FALSE(ParseManifest("shader sh vertex=missing.vsh\n", dir + "/game.manifest", w2, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
