// Asynchronous buffer save and load: single requests into the "default" folder of
// the save area, groups with their own folder and one event, the loads' reference
// counts, the group built-ins' misuse errors and the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Buffer/BuiltinTestSupport.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

using builtin_test::Call;
using builtin_test::ErrorOf;
using buffer_test::Val;

namespace {

struct Event {
  int32_t subType;
  double id, status, error;
};
std::vector<Event> g_Events;

double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DS_GetMap(map);
  if (m == nullptr) return -1000;
  RValue k;
  RValue_SetNewString(&k, key);
  const DsMapPair* pair = m->Find(&k);
  RValue_Free(&k);
  return pair != nullptr ? RValue_AsReal(&pair->value) : -1000;
}

// A file with its missing folders.
void Put(const std::string& path, const std::string& bytes) {
  File_CreateDirectoriesForPath(path.c_str());
  files_test::WriteFile(path, bytes);
}

void Record(int32_t subType) {
  const int32_t map = Async_CurrentMap();
  g_Events.push_back({subType, MapNumber(map, "id"), MapNumber(map, "status"), MapNumber(map, "error")});
}

class BufferAsync : public files_test::SandboxFixture {
 protected:
  void SetUp() override {
    SandboxFixture::SetUp();
    builtin_test::RegisterOnce();
    Buffer_FreeAll();
    Buffer_AsyncReset();
    g_Events.clear();
    Async_SetDispatch(Record);
  }
  void TearDown() override {
    Async_FreeAll();
    Async_SetDispatch(nullptr);
    Buffer_AsyncReset();
    Buffer_FreeAll();
    SandboxFixture::TearDown();
  }
  // A grow buffer holding the text.
  static Val Buffer(const std::string& text) {
    Val size(0.0), grow(1.0), one(1.0), u8(1.0);
    Val b = Call("buffer_create", {&size, &grow, &one});
    for (char c : text) {
      Val v(static_cast<double>(static_cast<uint8_t>(c)));
      Call("buffer_write", {&b, &u8, &v});
    }
    return b;
  }
  static IBuffer* Of(const Val& ref) { return Buffer_Get(static_cast<int32_t>(ref.v.v64 & 0xFFFFFFFF)); }
  static std::string Contents(const Val& ref) {
    IBuffer* b = Of(ref);
    return std::string(reinterpret_cast<const char*>(b->m_pData), static_cast<size_t>(b->m_Size));
  }
  static double SaveAsync(Val& b, const char* name, double offset = 0, double size = -1) {
    Val n(name), o(offset), s(size);
    return Call("buffer_save_async", {&b, &n, &o, &s}).Real();
  }
  static double LoadAsync(Val& b, const char* name, double offset = 0, double size = -1) {
    Val n(name), o(offset), s(size);
    return Call("buffer_load_async", {&b, &n, &o, &s}).Real();
  }
  static void Begin(const char* group) {
    Val g(group);
    Call("buffer_async_group_begin", {&g});
  }
  static double End() { return Call("buffer_async_group_end").Real(); }
};

TEST_F(BufferAsync, ASaveGoesIntoTheDefaultFolderAndALoadFindsItThere) {
  Val b = Buffer("hello");
  const double id = SaveAsync(b, "slot.sav", 1, 3);  // "ell"
  EXPECT_GE(id, 0);
  Of(b)->m_pData[1] = 'X';  // the bytes were taken when the save was asked for
  EXPECT_FALSE(files_test::Exists(save + "/default/slot.sav"));  // nothing before the asynchronous phase
  AsyncEvents_Deliver();
  EXPECT_EQ(files_test::ReadFile(save + "/default/slot.sav"), "ell");
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].subType, 72);
  EXPECT_EQ(g_Events[0].id, id);
  EXPECT_EQ(g_Events[0].status, 1);
  EXPECT_EQ(g_Events[0].error, 0);

  // Into an empty grow buffer: exactly the file's length, and the buffer is held
  // (buffer_delete refuses it) until the load completes.
  Val size(0.0), grow(1.0), one(1.0);
  Val target = Call("buffer_create", {&size, &grow, &one});
  const double loadId = LoadAsync(target, "slot.sav");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {&target}); }), "Cannot delete buffer, it's in use by 1 others");
  AsyncEvents_Deliver();
  EXPECT_EQ(Contents(target), "ell");
  EXPECT_EQ(Of(target)->m_RefCount, 0);
  ASSERT_EQ(g_Events.size(), 2u);
  EXPECT_EQ(g_Events[1].id, loadId);
  EXPECT_EQ(g_Events[1].status, 1);
  Call("buffer_delete", {&target});
  EXPECT_EQ(Call("buffer_exists", {&target}).Real(), 0.0);
}

TEST_F(BufferAsync, ALoneLoadReadsTheProgramAreaAndAMissingFileFails) {
  Put(bundle + "/shipped.dat", "0123456789");
  Val size(4.0), fixed(0.0), one(1.0);
  Val b = Call("buffer_create", {&size, &fixed, &one});
  LoadAsync(b, "shipped.dat", 1, -1);  // into bytes 1..3 of a fixed buffer: what fits
  Val grow(1.0), zero(0.0);
  Val c = Call("buffer_create", {&zero, &grow, &one});
  LoadAsync(c, "nowhere.dat");
  AsyncEvents_Deliver();
  EXPECT_EQ(Contents(b), std::string("\0" "012", 4));
  ASSERT_EQ(g_Events.size(), 2u);
  // Requests go in at the head of the list: the later one is delivered first.
  EXPECT_EQ(g_Events[0].status, 0);
  EXPECT_EQ(g_Events[1].status, 1);
  EXPECT_EQ(Of(c)->m_RefCount, 0);
}

TEST_F(BufferAsync, AGroupSavesIntoItsFolderWithOneEvent) {
  Val a = Buffer("first"), b = Buffer("second");
  Begin("save1");
  EXPECT_EQ(SaveAsync(a, "a.sav"), -1);
  EXPECT_EQ(SaveAsync(b, "b.sav"), -1);
  AsyncEvents_Deliver();
  EXPECT_TRUE(g_Events.empty());  // nothing is queued before the group ends
  const double id = End();
  EXPECT_GE(id, 0);
  EXPECT_FALSE(Buffer_AsyncGroupIsOpen());
  AsyncEvents_Deliver();
  EXPECT_EQ(files_test::ReadFile(save + "/save1/a.sav"), "first");
  EXPECT_EQ(files_test::ReadFile(save + "/save1/b.sav"), "second");
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].id, id);
  EXPECT_EQ(g_Events[0].status, 1);

  // A group whose file cannot be written reports status 0 for the whole request;
  // an absolute name is used as it stands (here: refused by the sandbox).
  Begin("save2");
  SaveAsync(a, "ok.sav");
  SaveAsync(a, "/etc/spindrel-outside.sav");
  End();
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Events.size(), 2u);
  EXPECT_EQ(g_Events[1].status, 0);
  EXPECT_EQ(files_test::ReadFile(save + "/save2/ok.sav"), "first");
  EXPECT_FALSE(files_test::Exists("/etc/spindrel-outside.sav"));
}

TEST_F(BufferAsync, AGroupOfLoadsFillsEveryBuffer) {
  Put(save + "/slots/one.sav", "1");
  Put(save + "/slots/two.sav", "22");
  Val zero(0.0), grow(1.0), one(1.0);
  Val a = Call("buffer_create", {&zero, &grow, &one});
  Val b = Call("buffer_create", {&zero, &grow, &one});
  Begin("slots");
  EXPECT_EQ(LoadAsync(a, "one.sav"), -1);
  EXPECT_EQ(LoadAsync(b, "two.sav"), -1);
  EXPECT_EQ(Of(a)->m_RefCount, 1);
  const double id = End();
  AsyncEvents_Deliver();
  EXPECT_EQ(Contents(a), "1");
  EXPECT_EQ(Contents(b), "22");
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].id, id);
  EXPECT_EQ(g_Events[0].status, 1);
  EXPECT_EQ(Of(a)->m_RefCount, 0);
  EXPECT_EQ(Of(b)->m_RefCount, 0);
}

TEST_F(BufferAsync, MisuseRaisesItsErrors) {
  Val a = Buffer("x");
  EXPECT_EQ(ErrorOf([] { End(); }), "no matching buffer_group_begin");
  EXPECT_EQ(ErrorOf([] { Begin("has space"); }), "Group name should not contain whitespace or slash characters.");
  EXPECT_EQ(ErrorOf([] { Begin("a/b"); }), "Group name should not contain whitespace or slash characters.");
  Begin("g");
  EXPECT_EQ(ErrorOf([] { Begin("h"); }), "only one buffer group at a time");
  EXPECT_EQ(ErrorOf([] { End(); }), "no content in group to save");
  EXPECT_TRUE(Buffer_AsyncGroupIsOpen());  // still open
  SaveAsync(a, "s.sav");
  EXPECT_EQ(ErrorOf([&] { LoadAsync(a, "l.sav"); }), "mixing async save and loads in the same group");
  EXPECT_EQ(Of(a)->m_RefCount, 0);
  End();
  Val gone(20.0);  // inside the table, no buffer
  EXPECT_EQ(ErrorOf([&] { SaveAsync(gone, "s.sav"); }), "Illegal Buffer Index 20");
  EXPECT_EQ(ErrorOf([&] { LoadAsync(gone, "s.sav"); }), "Illegal Buffer Index 20");
}

TEST_F(BufferAsync, LoadsFromTheProgramAreaAndTheSaveAreaDoNotMix) {
  Put(bundle + "/shipped.dat", "b");
  Put(save + "/mix/mine.sav", "s");
  Val zero(0.0), grow(1.0), one(1.0);
  Val a = Call("buffer_create", {&zero, &grow, &one});
  Val b = Call("buffer_create", {&zero, &grow, &one});
  files_test::ConsoleCapture console;
  Begin("mix");
  LoadAsync(a, "shipped.dat");
  LoadAsync(b, "mine.sav");
  EXPECT_EQ(ErrorOf([] { End(); }), "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_TRUE(console.Contains("LOAD: checking file shipped.dat\n"));
  EXPECT_TRUE(console.Contains("LOAD: numFiles 2, numBundleFiles 1\n"));
  // No request; the buffers are given back and the group is closed.
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Of(a)->m_RefCount, 0);
  EXPECT_EQ(Of(b)->m_RefCount, 0);
  EXPECT_FALSE(Buffer_AsyncGroupIsOpen());
}

TEST_F(BufferAsync, ALoadWhoseBufferWasFreedDropsTheBytes) {
  Put(save + "/default/x.sav", "abc");
  Val zero(0.0), grow(1.0), one(1.0);
  Val a = Call("buffer_create", {&zero, &grow, &one});
  LoadAsync(a, "x.sav");
  files_test::ConsoleCapture console;
  Buffer_Free(static_cast<int32_t>(a.v.v64 & 0xFFFFFFFF));
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].status, 1);
  EXPECT_TRUE(console.Contains("Attempting to dec buffer ref count on buffer that doesn't exist index: 0\n"));
}

TEST_F(BufferAsync, GroupOptions) {
  struct Case {
    const char* option;
    Val value;
    double result;
  };
  const Case cases[] = {
      {"subtitle", Val("Slot one"), 1}, {"showdialog", Val(0.0), 1},  {"ps5_titleid", Val("T"), 1},
      {"saveslotsize", Val(4096.0), 0}, {"accountindex", Val(2.0), 0}, {"ps5_nospace_dialog", Val(0.0), 0},
      {"nonsense", Val(1.0), 0},
  };
  files_test::ConsoleCapture console;
  for (const Case& c : cases) {
    Val o(c.option), v = c.value;
    EXPECT_EQ(Call("buffer_async_group_option", {&o, &v}).Real(), c.result) << c.option;
  }
  const BufferAsyncGroupOptions& opts = Buffer_AsyncGroupOptions();
  EXPECT_EQ(opts.subtitle, "Slot one");
  EXPECT_FALSE(opts.showDialog);
  EXPECT_EQ(opts.ps5TitleId, "T");
  EXPECT_EQ(opts.saveSlotSize, 4096);
  EXPECT_EQ(opts.accountIndex, 2);
  EXPECT_FALSE(opts.ps5NoSpaceDialog);
  EXPECT_TRUE(console.Contains("unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"));
  // "temprloc" grants a folder outside the areas for reading and writing.
  // (A folder of its own under /tmp, with the save area as the current
  // directory: a name inside the current directory is let through, and the
  // suite may be run from /tmp itself.)
  ASSERT_EQ(chdir(save.c_str()), 0);
  char made[] = "/tmp/spd-temprloc-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string outside = made;
  Val a0 = Buffer("t");
  EXPECT_FALSE(Buffer_Get(static_cast<int32_t>(a0.v.v64 & 0xFFFFFFFF))->Save((outside + "/x.sav").c_str(), 0, -1));
  Val o("temprloc"), folder(outside.c_str());
  EXPECT_EQ(Call("buffer_async_group_option", {&o, &folder}).Real(), 0);
  EXPECT_TRUE(Buffer_Get(static_cast<int32_t>(a0.v.v64 & 0xFFFFFFFF))->Save((outside + "/x.sav").c_str(), 0, -1));
  EXPECT_EQ(files_test::ReadFile(outside + "/x.sav"), "t");
  File_DeleteTree(outside.c_str());
  // A group's end sets the account index back.
  Val a = Buffer("x");
  Begin("opts");
  SaveAsync(a, "o.sav");
  End();
  EXPECT_EQ(Buffer_AsyncGroupOptions().accountIndex, -1);
}

}  // namespace
