// Zip archives: the create, save and unpack round trip through the built-ins and
// their events; archives whose entries try to leave the destination folder; and
// damaged archives.
#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Functions.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/ZipArchive.h"
#include "DU_Vodire/Files/File/Zip_Functions.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/File/FilesTestSupport.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/test_values.h"

using namespace files_test;

namespace {

// Every regular file below a folder, as paths relative to it.
void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>* out) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      ListFiles(path, prefix + name + "/", out);
    else
      out->push_back(prefix + name);
  }
  closedir(d);
}
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> out;
  ListFiles(folder, "", &out);
  std::sort(out.begin(), out.end());
  return out;
}

// An archive written with libzip directly, so that entries can carry any name
// and a symbolic-link mode.
struct RawEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};
std::vector<uint8_t> RawArchive(const std::vector<RawEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_source_keep(target);
  for (const RawEntry& e : entries) {
    zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    const zip_int64_t index = zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_RAW);
    if (e.symlink)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  zip_close(za);
  zip_stat_t st;
  zip_source_stat(target, &st);
  std::vector<uint8_t> bytes(st.size);
  zip_source_open(target);
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

// Events of sub-type 72 seen by the listening instance: (id, status).
std::vector<std::pair<int, int>> g_Events;
void RecordEvent() {
  CDS_Map* map = DS_GetMap(Async_CurrentMap());
  ASSERT_NE(map, nullptr);
  RValue key;
  RValue_SetNewString(&key, "id");
  const double id = map->Find(&key)->value.val;
  RValue_Free(&key);
  RValue_SetNewString(&key, "status");
  const double status = map->Find(&key)->value.val;
  RValue_Free(&key);
  g_Events.emplace_back(static_cast<int>(id), static_cast<int>(status));
}

// A private save area and bundle, and one room with an instance that records the
// asynchronous save and load events.
class Zip : public worldtest::World {
 protected:
  void SetUp() override {
    // The collector is on before the game's objects are made, as in the runner:
    // the teardown's full collection then frees every object the test made.
    GC_Init();
    World::SetUp();
    root = MakeTempDir();
    save = root + "/save";
    bundle = root + "/bundle";
    mkdir(save.c_str(), 0755);
    mkdir(bundle.c_str(), 0755);
    LoadSave_Reset();
    Directory_ResetForTests();
    LoadSave_SetSaveDirectory((save + "/").c_str());
    LoadSave_SetBundleDirectory((bundle + "/").c_str());
    CObject* listener = Obj(0, "oListener");
    On(listener, kEventOther, kAsyncSaveLoad, Code([](CInstance*, CInstance*) { RecordEvent(); }));
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
    StartGame();
    JobManager::Start(2);
    g_Events.clear();
    savedShowOrThrow = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    JobManager::Stop();
    Async_FreeAll();
    Zip_FreeAll();
    g_pErrorShowOrThrow = savedShowOrThrow;
    LoadSave_Reset();
    Directory_ResetForTests();
    File_DeleteTree(root.c_str());
    World::TearDown();
    if (buffersAfterTeardown >= 0) { EXPECT_EQ(BuffersInUse(), buffersAfterTeardown); }
  }
  std::string root, save, bundle;
  int buffersAfterTeardown = -1;  // checked after the teardown's collection (-1: not)
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue result;
    RValue_SetUndefined(&result);
    struct Texts {  // the texts made for the call, freed however it ends
      std::vector<RValue>& a;
      ~Texts() {
        for (RValue& v : a)
          if (RValue_Kind(v) == VALUE_STRING) RValue_Free(&v);
      }
    } texts{args};
    Zip_FindBuiltin(name)(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  static RValue S(const char* text) {
    RValue v;
    RValue_SetNewString(&v, text);
    v.flags = 0;
    return v;
  }
  // Runs main-thread jobs until the request list holds `count` requests.
  static bool WaitForRequests(int count) {
    for (int i = 0; i < 2000 && Async_RequestCount() != count; ++i) {
      JobManager::Get()->RunMainThreadJobs(10000);
      if (Async_RequestCount() != count) usleep(2000);
    }
    return Async_RequestCount() == count;
  }
  static int BuffersInUse() {
    int32_t highest = 0, slots = 0;
    return Buffer_CountInUse(&highest, &slots);
  }
  // Runs main-thread jobs and delivers asynchronous events until one with the id arrives.
  static std::pair<int, int> WaitFor(int id) {
    for (int i = 0; i < 2000; ++i) {
      JobManager::Get()->RunMainThreadJobs(10000);
      AsyncEvents_Deliver();
      for (const auto& e : g_Events)
        if (e.first == id) return e;
      usleep(2000);
    }
    return {id, 999};
  }
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow savedShowOrThrow = nullptr;
};

TEST_F(Zip, CreateSaveAndUnpackRoundTrip) {
  WriteFile(save + "/a.txt", "first file");
  WriteFile(save + "/b.bin", std::string("\0\1\2\3binary", 10));
  WriteFile(bundle + "/c.txt", "from the bundle");
  RValue zip = Call("zip_create", {});
  ASSERT_EQ(RValue_Kind(zip), VALUE_OBJECT);
  for (auto [path, source] : {std::pair{"docs/a.txt", "a.txt"}, {"b.bin", "b.bin"}, {"docs/a.txt", "b.bin"},
                              {"c.txt", "c.txt"}})
    EXPECT_EQ(Call("zip_add_file", {zip, S(path), S(source)}).val, 0);
  const int id = static_cast<int>(Call("zip_save", {zip, S("out/archive.zip")}).val);
  ASSERT_GE(id, 0);
  EXPECT_EQ(ErrorOf([&] { Call("zip_add_file", {zip, S("x"), S("a.txt")}); }),
            "zip_add_file() - can't add new file as specified zip file is currently being saved");
  EXPECT_EQ(WaitFor(id), std::make_pair(id, 0));
  ASSERT_TRUE(Exists(save + "/out/archive.zip"));

  ConsoleCapture console;
  EXPECT_EQ(Call("zip_unzip", {S("out/archive.zip"), S("unpacked")}).val, 3);
  EXPECT_EQ(Files(save + "/unpacked"), (std::vector<std::string>{"b.bin", "c.txt", "docs/a.txt"}));
  EXPECT_EQ(ReadFile(save + "/unpacked/docs/a.txt"), "first file");  // the first of the same path
  EXPECT_EQ(ReadFile(save + "/unpacked/b.bin"), std::string("\0\1\2\3binary", 10));
  EXPECT_EQ(ReadFile(save + "/unpacked/c.txt"), "from the bundle");

  const int again = static_cast<int>(Call("zip_unzip_async", {S("out/archive.zip"), S("second")}).val);
  EXPECT_EQ(WaitFor(again), std::make_pair(again, 0));
  EXPECT_EQ(Files(save + "/second"), Files(save + "/unpacked"));
}

TEST_F(Zip, EntriesThatLeaveTheFolderAreSkipped) {
  const std::vector<uint8_t> bytes = RawArchive({
      {"../evil1.txt", "x"},
      {"a/../../evil2.txt", "x"},
      {"..\\evil3.txt", "x"},
      {"sub\\..\\..\\evil4.txt", "x"},
      {"dir/..", "x"},
      {"link", "../../outside-target", true},
      {"/abs/inside.txt", "absolute"},
      {"ok/file.txt", "fine"},
      {"back\\slash.txt", "kept below"},
      {"empty.txt", ""},
  });
  WriteFile(save + "/hostile.zip", std::string(bytes.begin(), bytes.end()));
  ConsoleCapture console;
  EXPECT_EQ(Call("zip_unzip", {S("hostile.zip"), S("dest")}).val, 10);
  // Nothing outside the destination folder besides the archive itself.
  std::vector<std::string> all = Files(root);
  std::vector<std::string> outside;
  for (const std::string& f : all)
    if (f.rfind("save/dest/", 0) != 0 && f != "save/hostile.zip") outside.push_back(f);
  EXPECT_TRUE(outside.empty()) << outside.front();
  const std::vector<std::string> inside = Files(save + "/dest");
  EXPECT_NE(std::find(inside.begin(), inside.end(), "ok/file.txt"), inside.end());
  EXPECT_NE(std::find(inside.begin(), inside.end(), "abs/inside.txt"), inside.end());
  EXPECT_EQ(std::find(inside.begin(), inside.end(), "link"), inside.end());
  EXPECT_EQ(std::find(inside.begin(), inside.end(), "empty.txt"), inside.end());
  for (const std::string& f : inside) EXPECT_EQ(f.find("evil"), std::string::npos) << f;
  int suspicious = 0;
  for (const std::string& line : console.Lines())
    if (line.find("UNZIP: Suspicious zip entry file will be ignored: ") != std::string::npos) ++suspicious;
  EXPECT_EQ(suspicious, 6);  // the four parent steps, "dir/.." and the link
}

TEST_F(Zip, EntryPathRule) {
  const std::string folder = "/save/dest";
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {{"a.txt", true},   {"a/b/c", true},  {"..", false},     {"../a", false}, {"a/..", false},
               {"a\\..\\b", false}, {"..a/b", true}, {"a/..b", true},  {"a/.../b", true}, {"", true}};
  for (const Case& c : cases)
    EXPECT_EQ(Zip_EntryPathIsSafe(folder, folder + "/" + c.name, c.name), c.safe) << c.name;
  EXPECT_TRUE(Zip_EntryPathIsSafe(folder, "/SAVE/Dest/x", "x"));  // letter case of the folder is ignored
  EXPECT_FALSE(Zip_EntryPathIsSafe(folder, "/save/destx", "x"));
}

TEST_F(Zip, DamagedArchivesAreRefused) {
  std::vector<ZipSourceEntry> entries{{"a.txt", std::vector<uint8_t>(5000, 'a')}, {"b.txt", {'b', 'c'}}};
  std::vector<uint8_t> good;
  ASSERT_TRUE(Zip_Build(entries, &good));
  std::map<std::string, std::string> written;
  auto writer = [&](const std::string& path, const uint8_t* data, size_t size) {
    written[path] = std::string(reinterpret_cast<const char*>(data), size);
    return true;
  };
  ConsoleCapture console;
  EXPECT_EQ(Zip_UnpackBytes(good.data(), good.size(), "/d", "good", writer), 2);
  EXPECT_EQ(written.size(), 2u);
  written.clear();
  // Cut short: no central directory.
  EXPECT_EQ(Zip_UnpackBytes(good.data(), good.size() / 2, "/d", "cut", writer), -1);
  EXPECT_TRUE(console.Contains("Unable to open cut for decompression"));
  // Not an archive at all.
  const std::string junk = "PK\3\4 this is not really an archive";
  EXPECT_EQ(Zip_UnpackBytes(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), "/d", "junk", writer), -1);
  // Damaged compressed data of the first entry: that entry is never written.
  const size_t start = 30 + (good[26] | good[27] << 8) + (good[28] | good[29] << 8);
  size_t end = start;
  while (end + 4 <= good.size() && !(good[end] == 'P' && good[end + 1] == 'K' && good[end + 2] == 3 && good[end + 3] == 4))
    ++end;
  ASSERT_LT(start + 2, end);
  std::vector<uint8_t> bad = good;
  bad[start + (end - start) / 2] ^= 0x5A;
  bad[start + 1] ^= 0xA5;
  const int32_t n = Zip_UnpackBytes(bad.data(), bad.size(), "/d", "bad", writer);
  EXPECT_TRUE(n == 2 || n == -1) << n;
  EXPECT_EQ(written.count("/d/a.txt"), 0u);
  if (n == 2) { EXPECT_EQ(written["/d/b.txt"], "bc"); }
  // The built-in on a damaged file gives 0.
  WriteFile(save + "/cut.zip", std::string(good.begin(), good.begin() + good.size() / 2));
  EXPECT_EQ(Call("zip_unzip", {S("cut.zip"), S("x")}).val, 0);
  EXPECT_FALSE(Exists(save + "/x"));
}

TEST_F(Zip, ArgumentRulesAndEventsOfFailures) {
  ConsoleCapture console;
  RValue zip = Call("zip_create", {test_common::Real(12)});
  EXPECT_TRUE(console.Contains("compression level must be between 0 and 9 but specified value was 12"));
  ASSERT_EQ(RValue_Kind(zip), VALUE_OBJECT);
  EXPECT_EQ(static_cast<ZRZipFile*>(zip.pObj)->m_level, 0);
  // No entries: -1 and no event.
  EXPECT_EQ(Call("zip_save", {zip, S("empty.zip")}).val, -1);
  EXPECT_EQ(ErrorOf([&] { Call("zip_add_file", {zip, S("a")}); }),
            "zip_add_file() - wrong number of arguments passed to function");
  EXPECT_EQ(ErrorOf([&] { Call("zip_add_file", {test_common::Real(1), S("a"), S("b")}); }),
            "zip_add_file() - first argument should be zip file object");
  EXPECT_EQ(ErrorOf([&] { Call("zip_add_file", {zip, test_common::Real(1), S("b")}); }),
            "zip_add_file() - second argument should be path to destination location in zip file");
  EXPECT_EQ(ErrorOf([&] { Call("zip_save", {zip}); }), "zip_save() - wrong number of arguments passed to function");
  // A missing source file fails the save; the archive is not written.
  Call("zip_add_file", {zip, S("a"), S("missing.txt")});
  const int id = static_cast<int>(Call("zip_save", {zip, S("never.zip")}).val);
  EXPECT_EQ(WaitFor(id), std::make_pair(id, -1));
  EXPECT_FALSE(Exists(save + "/never.zip"));
  // A missing archive: status -1.
  const int unzip = static_cast<int>(Call("zip_unzip_async", {S("nothing.zip"), S("d")}).val);
  EXPECT_EQ(WaitFor(unzip), std::make_pair(unzip, -1));
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Events.size(), 2u);
}

TEST_F(Zip, NoBackgroundWorkInsideABufferGroup) {
  Function_Clear();
  Buffer_RegisterFunctions();
  int32_t begin = -1;
  ASSERT_TRUE(Function_Find("buffer_async_group_begin", &begin));
  RValue zip = Call("zip_create", {});
  Call("zip_add_file", {zip, S("a.txt"), S("a.txt")});
  RValue none;
  RValue_SetUndefined(&none);
  RValue name = S("grp");
  RValue* args[] = {&name};
  ZRKVL_CallBuiltin(nullptr, nullptr, &none, 1, begin, args);
  RValue_Free(&name);
  ASSERT_TRUE(Buffer_AsyncGroupIsOpen());
  EXPECT_EQ(ErrorOf([&] { Call("zip_unzip_async", {S("a.zip"), S("d")}); }),
            "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
  EXPECT_EQ(ErrorOf([&] { Call("zip_save", {zip, S("out.zip")}); }),
            "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
  EXPECT_FALSE(static_cast<ZRZipFile*>(zip.pObj)->m_saving.load());
  Buffer_AsyncReset();  // the (empty) group closes
  Function_Clear();
}

// The background unpack: the archive is read by a buffer load in the asynchronous
// phase, unpacked on a worker, and each file is written by its own buffer save in
// a later asynchronous phase; the event comes after the last write, and every
// buffer used on the way is gone.
TEST_F(Zip, BackgroundUnpackLoadsAndWritesThroughBufferRequests) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Zip_Build({{"a.txt", {'a', 'a', 'a'}}, {"d/b.txt", {'b', 'b'}}, {"empty.txt", {}}}, &bytes));
  WriteFile(save + "/in.zip", std::string(bytes.begin(), bytes.end()));
  const int requests = Async_RequestCount();
  const int buffers = BuffersInUse();
  const int expectedId = Async_PeekNextId();
  const int id = static_cast<int>(Call("zip_unzip_async", {S("in.zip"), S("out")}).val);
  EXPECT_EQ(id, expectedId);  // the archive load's id
  EXPECT_EQ(Async_RequestCount(), requests + 1);
  EXPECT_EQ(BuffersInUse(), buffers + 1);  // the archive's buffer, in use by the load
  int held = -1;  // the one buffer held by a pending use
  for (int i = 0; i < Buffer_SlotCount(); ++i)
    if (IBuffer* b = Buffer_Get(i); b != nullptr && b->m_RefCount > 0) held = held == -1 ? i : -2;
  ASSERT_GE(held, 0);
  int32_t inUse = 0;
  EXPECT_FALSE(Buffer_TryDelete(held, &inUse));  // buffer_delete refuses it
  EXPECT_EQ(inUse, 1);

  AsyncEvents_Deliver();  // the load completes and the unpack is queued
  EXPECT_TRUE(g_Events.empty());
  ASSERT_TRUE(WaitForRequests(requests + 2));  // one save per file with bytes
  EXPECT_TRUE(g_Events.empty());
  EXPECT_FALSE(Exists(save + "/out/a.txt"));  // written only in the asynchronous phase
  EXPECT_EQ(BuffersInUse(), buffers + 2);    // the archive's buffer is gone; one per file

  AsyncEvents_Deliver();
  EXPECT_EQ(g_Events, (std::vector<std::pair<int, int>>{{id, 0}}));
  EXPECT_EQ(Files(save + "/out"), (std::vector<std::string>{"a.txt", "d/b.txt"}));
  EXPECT_EQ(ReadFile(save + "/out/d/b.txt"), "bb");
  EXPECT_EQ(BuffersInUse(), buffers);
  EXPECT_EQ(Async_RequestCount(), requests);
}

// A damaged archive found by the background unpack: the event says -1 and
// nothing is written; a missing archive says why.
TEST_F(Zip, BackgroundUnpackOfDamagedOrMissingArchives) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Zip_Build({{"a.txt", std::vector<uint8_t>(300, 'a')}}, &bytes));
  WriteFile(save + "/cut.zip", std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
  const int buffers = BuffersInUse();
  ConsoleCapture console;
  const int cut = static_cast<int>(Call("zip_unzip_async", {S("cut.zip"), S("out")}).val);
  EXPECT_EQ(WaitFor(cut), std::make_pair(cut, -1));
  EXPECT_TRUE(console.Contains("Unable to open"));
  EXPECT_FALSE(Exists(save + "/out"));
  const int missing = static_cast<int>(Call("zip_unzip_async", {S("gone.zip"), S("out")}).val);
  EXPECT_EQ(WaitFor(missing), std::make_pair(missing, -1));
  EXPECT_TRUE(console.Contains("Couldn't load zip file: "));
  EXPECT_EQ(BuffersInUse(), buffers);
}

// zip_save: each source is read by its own buffer load in the asynchronous phase
// (so bytes written to a source after zip_save and before that phase are the ones
// archived), the archive is built on a worker, and a buffer save writes it in a
// later phase; the event follows that write. The save id is the first load's id.
TEST_F(Zip, SaveLoadsSourcesAndWritesTheArchiveThroughBufferRequests) {
  WriteFile(save + "/a.txt", "old");
  WriteFile(bundle + "/b.txt", "bundle");
  RValue zip = Call("zip_create", {});
  auto* object = static_cast<ZRZipFile*>(zip.pObj);
  Call("zip_add_file", {zip, S("a.txt"), S("a.txt")});
  Call("zip_add_file", {zip, S("sub/b.txt"), S("b.txt")});
  const int requests = Async_RequestCount();
  const int buffers = BuffersInUse();
  const int expectedId = Async_PeekNextId();
  const int id = static_cast<int>(Call("zip_save", {zip, S("made.zip")}).val);
  EXPECT_EQ(id, expectedId);
  EXPECT_EQ(Async_RequestCount(), requests + 2);  // one load per source
  EXPECT_EQ(object->m_pendingLoads.load(), 2);
  EXPECT_EQ(BuffersInUse(), buffers + 4);  // zip, output and two source buffers
  WriteFile(save + "/a.txt", "new");

  AsyncEvents_Deliver();  // the loads complete and the build is queued
  EXPECT_EQ(object->m_pendingLoads.load(), 0);
  EXPECT_TRUE(object->m_saving.load());
  ASSERT_TRUE(WaitForRequests(requests + 1));  // the archive's save
  EXPECT_FALSE(Exists(save + "/made.zip"));
  EXPECT_TRUE(g_Events.empty());

  AsyncEvents_Deliver();
  EXPECT_EQ(g_Events, (std::vector<std::pair<int, int>>{{id, 0}}));
  EXPECT_FALSE(object->m_saving.load());
  EXPECT_EQ(Call("zip_unzip", {S("made.zip"), S("check")}).val, 2);
  EXPECT_EQ(ReadFile(save + "/check/a.txt"), "new");
  EXPECT_EQ(ReadFile(save + "/check/sub/b.txt"), "bundle");
  // The buffers stay with the object, none of them in use any more.
  EXPECT_EQ(BuffersInUse(), buffers + 4);
  for (const ZRZipFile::Entry& e : object->m_entries) {
    ASSERT_NE(Buffer_Get(e.buffer), nullptr);
    EXPECT_EQ(Buffer_Get(e.buffer)->m_RefCount, 0);
  }
  EXPECT_EQ(Buffer_Get(object->m_zipBuffer)->m_RefCount, 0);
  EXPECT_EQ(Buffer_Get(object->m_outBuffer)->m_RefCount, 0);

  // Saving again rebuilds from the current entries into new buffers.
  WriteFile(save + "/a.txt", "newer");
  const int again = static_cast<int>(Call("zip_save", {zip, S("made.zip")}).val);
  EXPECT_EQ(WaitFor(again), std::make_pair(again, 0));
  EXPECT_EQ(BuffersInUse(), buffers + 4);
  EXPECT_EQ(Call("zip_unzip", {S("made.zip"), S("check2")}).val, 2);
  EXPECT_EQ(ReadFile(save + "/check2/a.txt"), "newer");
}

// An archive nothing refers to any more is freed by the teardown's full
// collection, and the buffers it held go with it.
TEST_F(Zip, CollectedArchiveLetsGoOfItsBuffers) {
  WriteFile(save + "/a.txt", "here");
  const int buffers = BuffersInUse();
  {
    RValue zip = Call("zip_create", {});
    Call("zip_add_file", {zip, S("a.txt"), S("a.txt")});
    const int id = static_cast<int>(Call("zip_save", {zip, S("made.zip")}).val);
    ASSERT_EQ(WaitFor(id), std::make_pair(id, 0));
    EXPECT_EQ(BuffersInUse(), buffers + 3);  // zip, output and the source
  }
  buffersAfterTeardown = buffers;
}

// A failed source load ends the save with -1 after every load has completed, and
// lowers every in-use count the save raised.
TEST_F(Zip, FailedSourceLoadReleasesEveryBuffer) {
  WriteFile(save + "/a.txt", "here");
  RValue zip = Call("zip_create", {});
  auto* object = static_cast<ZRZipFile*>(zip.pObj);
  Call("zip_add_file", {zip, S("a.txt"), S("a.txt")});
  Call("zip_add_file", {zip, S("m.txt"), S("missing.txt")});
  ConsoleCapture console;
  const int id = static_cast<int>(Call("zip_save", {zip, S("never.zip")}).val);
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Events, (std::vector<std::pair<int, int>>{{id, -1}}));
  EXPECT_TRUE(console.Contains("Couldn't load file: missing.txt to add to zip: never.zip"));
  EXPECT_FALSE(object->m_saving.load());
  for (const ZRZipFile::Entry& e : object->m_entries)
    if (IBuffer* b = Buffer_Get(e.buffer)) {
      EXPECT_EQ(b->m_RefCount, 0);
    }
  EXPECT_EQ(Buffer_Get(object->m_zipBuffer)->m_RefCount, 0);
  EXPECT_EQ(Buffer_Get(object->m_outBuffer)->m_RefCount, 0);
  for (int i = 0; i < 5; ++i) {
    JobManager::Get()->RunMainThreadJobs(10000);
    AsyncEvents_Deliver();
  }
  EXPECT_EQ(g_Events.size(), 1u);
  EXPECT_FALSE(Exists(save + "/never.zip"));
}

// ---- game end with background work pending

// The runner's order at game end: the request list, the asynchronous buffer state,
// the job manager, then whatever work the stopped job manager never ran.
void EndGame() {
  Async_FreeAll();
  Buffer_AsyncReset();
  JobManager::Stop();
  Zip_FreeAll();
}

// Waits (without running them) until the main-thread worker holds `count` jobs.
bool WaitForMainThreadJobs(int count) {
  for (int i = 0; i < 2000 && JobManager::Get()->MainThreadWorker()->QueueCount() != count; ++i) usleep(2000);
  return JobManager::Get()->MainThreadWorker()->QueueCount() == count;
}

// An unpack and a save, each at the stage given, then the end of the game: nothing
// of either is left (records, in-use counts, the global container) and no event
// follows in the next game.
class ZipGameEnd : public Zip {
 protected:
  void StartBoth() {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Zip_Build({{"a.txt", {'a'}}, {"b.txt", {'b', 'b'}}}, &bytes));
    WriteFile(save + "/in.zip", std::string(bytes.begin(), bytes.end()));
    WriteFile(save + "/s1.txt", "one");
    WriteFile(save + "/s2.txt", "two");
    requests = Async_RequestCount();
    buffers = BuffersInUse();
    zip = Call("zip_create", {});
    object = static_cast<ZRZipFile*>(zip.pObj);
    GC_AddGlobalObject(object);  // the script's reference, for the test's length
    Call("zip_add_file", {zip, S("s1.txt"), S("s1.txt")});
    Call("zip_add_file", {zip, S("s2.txt"), S("s2.txt")});
    unzipId = static_cast<int>(Call("zip_unzip_async", {S("in.zip"), S("out")}).val);
    saveId = static_cast<int>(Call("zip_save", {zip, S("made.zip")}).val);
    ASSERT_GE(unzipId, 0);
    ASSERT_GE(saveId, 0);
    EXPECT_EQ(Zip_LiveCount(), 2);
    EXPECT_EQ(Async_RequestCount(), requests + 3);  // the archive's load and two source loads
  }
  // After the game's end: nothing held, nothing listed, the object only kept by the test.
  void ExpectNothingLeft() {
    EXPECT_EQ(Zip_LiveCount(), 0);
    EXPECT_EQ(Async_RequestCount(), 0);
    EXPECT_FALSE(object->m_saving.load());
    // The object's own buffers stay with it (zip, output, two sources), none in use.
    EXPECT_EQ(BuffersInUse(), buffers + 4);
    for (int i = 0; i < Buffer_SlotCount(); ++i)
      if (IBuffer* b = Buffer_Get(i)) {
        EXPECT_EQ(b->m_RefCount, 0) << "buffer " << i;
      }
    GC_RemoveGlobalObject(object);
    EXPECT_FALSE(g_KeepAliveContainer != nullptr && g_KeepAliveContainer->Contains(object));
    // The next game: its job manager and asynchronous phases see nothing of them.
    JobManager::Start(2);
    for (int i = 0; i < 5; ++i) {
      JobManager::Get()->RunMainThreadJobs(10000);
      AsyncEvents_Deliver();
      usleep(1000);
    }
    EXPECT_TRUE(g_Events.empty());
    EXPECT_FALSE(Exists(save + "/made.zip"));
    EXPECT_FALSE(Exists(save + "/out"));
  }
  RValue zip;
  ZRZipFile* object = nullptr;
  int requests = 0, buffers = 0, unzipId = -1, saveId = -1;
};

// Both still loading: the dropped loads end them.
TEST_F(ZipGameEnd, WhileLoading) {
  StartBoth();
  EndGame();
  ExpectNothingLeft();
}

// Loads delivered, both main-thread jobs queued (the unpack's writes, the
// archive's write); the game's asynchronous state is reset and the queued jobs
// then run: they start nothing and post nothing.
TEST_F(ZipGameEnd, MainThreadJobsRunAfterTheReset) {
  StartBoth();
  AsyncEvents_Deliver();
  ASSERT_TRUE(WaitForMainThreadJobs(2));
  Async_FreeAll();
  Buffer_AsyncReset();
  JobManager::Get()->RunMainThreadJobs(1000000);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Zip_LiveCount(), 0);
  JobManager::Stop();
  Zip_FreeAll();
  ExpectNothingLeft();
}

// The same jobs queued when the job manager stops: they never run, and the end of
// the game ends their work.
TEST_F(ZipGameEnd, MainThreadJobsNeverRun) {
  StartBoth();
  AsyncEvents_Deliver();
  ASSERT_TRUE(WaitForMainThreadJobs(2));
  EXPECT_EQ(Zip_LiveCount(), 2);
  EndGame();
  ExpectNothingLeft();
}

// Writes listed (the unpack's two files, the archive): the dropped writes end them.
TEST_F(ZipGameEnd, WhileWriting) {
  StartBoth();
  AsyncEvents_Deliver();
  ASSERT_TRUE(WaitForRequests(requests + 3));
  EXPECT_EQ(Zip_LiveCount(), 2);
  EndGame();
  ExpectNothingLeft();
}

}  // namespace
