// zrpack: builds a game data file from a manifest (tools/gamedata/Manifest.h).
//
//   zrpack MANIFEST -o OUTPUT        (or: zrpack MANIFEST OUTPUT)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/Manifest.h"

namespace {

const char kUsage[] =
    "usage: zrpack MANIFEST -o OUTPUT\n"
    "Builds a game data file (data.win) from a text manifest; see tools/gamedata/Manifest.h.\n";

}  // namespace

// Returns 0 for success or help, 1 when reading, parsing, building or writing fails, and 2 for a
// wrong command line.
int main(int argc, char** argv) {
  std::string manifest, output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Sets the output at once, so after it only the manifest may still come as a bare argument:
    // zrpack -o a.win m.txt works, while a further name is refused.
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) {
        std::fputs("zrpack: -o needs a file name\n", stderr);
        return 2;
      }
      output = argv[++i];
    } else if (manifest.empty()) {
      manifest = argv[i];
    } else if (output.empty()) {
      output = argv[i];
    } else {
      std::fprintf(stderr, "zrpack: unexpected argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (manifest.empty() || output.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Binary mode hands the parser the bytes as stored, without line-end translation.
  std::ifstream in(manifest, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zrpack: cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  zrpack::GameDataWriter writer;
  std::string error;
  if (!zrpack::ParseManifest(ss.str(), manifest, writer, &error)) {
    std::fprintf(stderr, "zrpack: %s\n", error.c_str());
    return 1;
  }
  try {
    // Build runs before the output is opened for truncation, so a manifest the writer rejects
    // leaves an existing file as it was.
    const std::vector<uint8_t> bytes = writer.Build();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Covers a failed open as well, since writing to a stream that did not open leaves it in a
    // failed state.
    if (!out) {
      std::fprintf(stderr, "zrpack: cannot write %s\n", output.c_str());
      return 1;
    }
    std::printf("zrpack: wrote %s (%zu bytes)\n", output.c_str(), bytes.size());
  } catch (const zrpack::WriterError& e) {
    std::fprintf(stderr, "zrpack: %s\n", e.what());
    return 1;
  }
  return 0;
}
