// Zip archives over libzip: in-memory building and checked unpacking.
#include "DU_Vodire/Files/File/ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

// Longest full path of an unpacked entry.
constexpr size_t kMaxFullPath = 1023;

// A name is split at both separators, and only a component of exactly two dots counts: "a/../b"
// gives "a", "..", "b" and is caught, while "a..b" and "..." pass.
bool HasParentStep(const char* name) {
  const char* p = name;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    // At the end of the name p stays on the terminator, so the outer loop stops instead of reading
    // past it.
    p = *end != '\0' ? end + 1 : end;
  }
  return false;
}

// Only A to Z are folded; other bytes, such as those of accented UTF-8 letters, must match
// exactly.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    unsigned char b = static_cast<unsigned char>(prefix[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  // The Unix file mode sits in the upper 16 bits: 0xA1FF0000 shifts down to 0xA1FF, whose type
  // bits 0xA000 are S_IFLNK.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

#define ZIP_CONSOLE(...)                                             \
  do {                                                               \
    if (g_MainConsole != nullptr) g_MainConsole->Output(__VA_ARGS__); \
  } while (0)

// Both unpack functions end up here. A bad entry is skipped and the loop goes on, so one failure
// never stops the rest. The writer runs on the calling thread and gets bytes that live only until
// it returns; one that needs them longer has to copy them, as UnzipJob does.
int32_t Unpack(zip_t* archive, const std::string& folder, const char* label, const ZipWriter& writer) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    std::string full = folder + "/" + name;
    // Only the path is cut; the check below still reads the whole name, so a ".." beyond the cut
    // is caught. With a folder of 1023 characters or more the cut path is no longer than the
    // folder, and the entry is rejected.
    if (full.size() > kMaxFullPath) full.resize(kMaxFullPath);
    // An entry stored as a symbolic link counts as suspicious too: written out it
    // would be a file holding the link's target, or, unpacked by a later tool, a
    // way out of the folder.
    if (!Zip_EntryPathIsSafe(folder, full, name) || IsSymbolicLink(archive, index)) {
      ZIP_CONSOLE("UNZIP: Suspicious zip entry file will be ignored: %s\n", full.c_str());
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || st.size == 0) continue;
    // A folder entry (name ending in a separator) has nothing to write.
    const char last = name[std::strlen(name) - 1];
    if (last == '/' || last == '\\') continue;
    // The size comes from the archive, so a huge one must yield null and a skipped entry, not an
    // exception.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[st.size]);
    if (bytes == nullptr) {
      ZIP_CONSOLE("Couldn't allocate buffer for file %s in zip %s\n", full.c_str(), label);
      continue;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) continue;
    zip_uint64_t done = 0;
    bool failed = false;
    // One read may return less than asked. For a size of 10, reads of 6 and then 0 leave done at
    // 6, and the entry is dropped below.
    while (done < st.size) {
      const zip_int64_t n = zip_fread(file, bytes.get() + done, st.size - done);
      if (n < 0) {
        failed = true;  // damaged data or a CRC that does not match
        break;
      }
      if (n == 0) break;
      if (static_cast<zip_uint64_t>(n) < st.size - done) std::printf("read underflow detected\n");
      done += static_cast<zip_uint64_t>(n);
    }
    zip_fclose(file);
    // A damaged entry (bad data, a checksum that does not match, fewer bytes than
    // its header says) is skipped with its own line rather than written short: a
    // half file in the save area would read as a whole one.
    if (failed || done != st.size) {
      ZIP_CONSOLE("UNZIP: Damaged zip entry will be ignored: %s\n", full.c_str());
      continue;
    }
    if (!writer(full, bytes.get(), static_cast<size_t>(st.size)))
      ZIP_CONSOLE("UNZIP: Failed to write compressed file entry :o\n");
  }
  return static_cast<int32_t>(count);
}

}  // namespace

bool Zip_EntryPathIsSafe(const std::string& folder, const std::string& fullPath, const char* name) {
  if (fullPath.size() <= folder.size()) return false;
  // The length test above keeps this index in range. The separator test keeps "/save/ab" from
  // passing as content of "/save/a".
  const char next = fullPath[folder.size()];
  if (next != '/' && next != '\\') return false;
  if (!StartsWithIgnoringCase(fullPath, folder)) return false;
  return name != nullptr && !HasParentStep(name);
}

bool Zip_Build(const std::vector<ZipSourceEntry>& entries, std::vector<uint8_t>* out, bool* opened) {
  if (opened != nullptr) *opened = false;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) {
    zip_error_fini(&error);
    return false;
  }
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(target);
    return false;
  }
  if (opened != nullptr) *opened = true;
  // The open archive owns one reference to target and gives it up on close or discard. This second
  // one is ours, so each exit from here on must free target once.
  zip_source_keep(target);  // read back after the archive is closed
  bool ok = true;
  std::set<std::string> names;
  for (const ZipSourceEntry& e : entries) {
    // Adding a name twice would make zip_file_add fail, and with it the whole build.
    if (!names.insert(e.name).second) continue;
    // libzip neither copies nor frees these bytes and reads them only in zip_close, so entries
    // must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, e.data.empty() ? nullptr : e.data.data(), e.data.size(), 0);
    if (data == nullptr || zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only when it succeeds.
      if (data != nullptr) zip_source_free(data);
      ok = false;
      break;
    }
  }
  if (!ok) {
    zip_discard(archive);
    zip_source_free(target);
    return false;
  }
  // Compression and writing happen here. After a failure the archive is still open and has to be
  // discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(target);
    return false;
  }
  // Failures before this point leave out untouched; later ones can leave it partly filled, so its
  // content counts only when the result is true.
  out->clear();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
    out->resize(static_cast<size_t>(st.size));
    const zip_int64_t n = out->empty() ? 0 : zip_source_read(target, out->data(), out->size());
    zip_source_close(target);
    if (n != static_cast<zip_int64_t>(out->size())) ok = false;
  } else {
    ok = false;
  }
  zip_source_free(target);
  return ok;
}

int32_t Zip_UnpackBytes(const uint8_t* data, size_t size, const std::string& folder, const char* label,
                        const ZipWriter& writer) {
  zip_error_t error;
  zip_error_init(&error);
  // The bytes are borrowed, not copied: data must stay valid until the archive is discarded.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A failed open leaves the source with us; a successful one hands it to the archive, whose
    // discard frees it.
    if (source != nullptr) zip_source_free(source);
    ZIP_CONSOLE("Unable to open %s for decompression\n", label);
    return -1;
  }
  const int32_t count = Unpack(archive, folder, label, writer);
  zip_discard(archive);  // read-only: nothing to write back
  return count;
}

int32_t Zip_UnpackFile(const char* path, const std::string& folder, const ZipWriter& writer) {
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    ZIP_CONSOLE("Unable to open %s for decompression\n", path);
    // zip_unzip turns this -1 into 0 for the script.
    return -1;
  }
  const int32_t count = Unpack(archive, folder, path, writer);
  zip_discard(archive);
  return count;
}

bool Zip_WriteSaveFile(const std::string& fullPath, const uint8_t* data, size_t size) {
  // The save writer takes a 32-bit size; 2147483648 would turn negative in the cast. Unpack logs
  // the refusal and moves on.
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  return LoadSave_WriteSaveFile(fullPath.c_str(), data, static_cast<int32_t>(size));
}
