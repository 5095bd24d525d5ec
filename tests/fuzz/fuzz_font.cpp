// libFuzzer target of font_add's loading path: a font file read through FreeType
// into glyph records with kerning, then glyphs rendered into the glyph cache and
// measured. A real font file is the base; the input truncates it and overwrites
// bytes of it (pairs of a 24-bit offset and a byte), so that the damage reaches
// deep into the tables. Every failure must be a logged refusal, never a crash.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

std::vector<uint8_t> g_base;
std::string g_dir;

bool Init() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  g_base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  char dir[] = "/tmp/spd_fuzz_font_XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  g_dir = dir;
  LoadSave_Reset();
  LoadSave_SetBundleDirectory((g_dir + "/").c_str());
  LoadSave_SetSaveDirectory((g_dir + "/save/").c_str());
  g_ConsoleSettings.logListener = [](const char*) {};
  g_Font_TexturePageSize = 128;
  Font_Init();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  if (!ready || g_base.empty() || size < 4) return 0;
  // Word 0: the length kept (of the base), then the overwrites, 4 bytes each.
  uint32_t keep;
  std::memcpy(&keep, data, 4);
  std::vector<uint8_t> file(g_base.begin(), g_base.begin() + (keep % (g_base.size() + 1)));
  for (size_t i = 4; i + 4 <= size; i += 4) {
    const uint32_t at = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    if (!file.empty()) file[at % file.size()] = data[i + 3];
  }
  {
    std::ofstream out(g_dir + "/f.ttf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const int32_t index = Font_AddFromFile("f.ttf", 10.0f + (size % 7), false, false, 32, 127);
  if (index < 0) return 0;
  CFontKV* font = Font_Get(index);
  static const uint32_t kText[] = {'A', 'V', 'g', 0xC9, 0x25AF, 'W', '.', 0x1F600, 0};
  for (const uint32_t* c = kText; *c; ++c) font->GetGlyph(static_cast<int32_t>(*c), true);
  (void)font->TextWidth(kText, 1.0f);
  font->SetSDF(true);
  for (const uint32_t* c = kText; *c; ++c) font->GetGlyph(static_cast<int32_t>(*c), true);
  Font_Delete(index);
  GR_Texture_ClearTable();  // the font's page record goes with its page
  return 0;
}
