// libFuzzer target of the zip unpacker: the input is an archive. Every entry the
// unpacker hands on must lie strictly below the destination folder with no
// parent step in its path; nothing is written to disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/File/ZipArchive.h"

namespace {

bool HasParentStep(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = "/nonexistent/zip-fuzz/dest";
  Zip_UnpackBytes(data, size, folder, "fuzz", [&](const std::string& path, const uint8_t* bytes, size_t n) {
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) std::abort();
    if (HasParentStep(path.substr(folder.size()))) std::abort();
    if (n > 0 && bytes == nullptr) std::abort();
    volatile uint8_t sink = n > 0 ? bytes[n - 1] : 0;
    (void)sink;
    return true;
  });
  return 0;
}
