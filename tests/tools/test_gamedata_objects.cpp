// The objects chunk: written by the writer, read back by the runner's reader
// into the object table, and refused whole when an offset or count does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/ObjectWriter.h"

using namespace zrpack;

namespace {

std::vector<ObjectDesc> Sample() {
  ObjectDesc parent;
  parent.name = "oParent";
  parent.sprite = 4;
  parent.depth = -10;
  parent.solid = true;
  // Each event is type, subtype and code index. The code index -1 stands for a handler without
  // code, which must still be found after loading.
  parent.events = {{0, 0, 3}, {3, 0, 5}, {4, 2, 6}, {2, 7, -1}};
  // The empty slot still takes an index, so the child below is object 2 and not 1.
  ObjectDesc empty;  // slot 1 has no object
  ObjectDesc child;
  child.name = "oChild";
  // Parents are named by their slot. The child has its own event (3, 2) but not (3, 0) or (0, 0),
  // so those two must come from slot 0.
  child.parent = 0;
  child.persistent = true;
  child.visible = false;
  child.usesPhysics = true;
  // Six floats are three x/y points, which is why the loaded object reports a vertex count of 3.
  child.vertices = {1, 2, 3, 4, 5, 6};
  child.friction = 0.75f;
  child.kinematic = true;
  child.events = {{3, 2, 7}, {7, 10, 8}, {12, 0, 9}};
  return {parent, empty, child};
}

struct Loaded {
  GameData data;
  bool ok = false;
};

void Load(Loaded& l, std::vector<uint8_t> bytes) {
  l.data.SetImage(std::move(bytes));
  // Must come before LoadGameData, because a chunk without a reader is merely kept. The reader
  // fills the global object table and not `l`, so tests have to empty that table themselves.
  Object_InstallReader(l.data);
  l.ok = l.data.PrePass() && l.data.LoadGameData();
}

// The cast reads five chars from `tag`, so it must point to a four-letter tag with its terminator.
// The returned pointer refers to a chunk inside `d` and must not outlive it.
const GameDataChunk* Find(const GameData& d, const char* tag) {
  for (const GameDataChunk& c : d.Chunks())
    if (c.tag == GameData_Tag(*reinterpret_cast<const char(*)[5]>(tag))) return &c;
  return nullptr;
}

class ObjectChunk : public ::testing::Test {
 protected:
  // The object table outlives each test. Clearing it here also covers tests that an ASSERT ends
  // early.
  void TearDown() override { Object_FreeAll(); }
};

TEST_F(ObjectChunk, RoundTripPerDataVersion) {
  // One version on each side of the two format steps: 5 has no physics data, 8 has it without
  // friction and kinematic, and 15 has everything.
  for (int version : {5, 8, 15}) {
    SCOPED_TRACE("version " + std::to_string(version));
    GameDataWriter w;
    w.SetVersion(static_cast<uint8_t>(version));
    WriteObjectChunk(w, Sample());
    Loaded l;
    Load(l, w.Build());
    ASSERT_TRUE(l.ok) << l.data.LastError();
    // Three slots from the file plus one internal object that the load appends at index 3.
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(3), "__ZRInternalObject__3");
    const CObject* p = ObjectTable_Find(0);
    const CObject* c = ObjectTable_Find(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(p->name, "oParent");
    EXPECT_EQ(p->spriteIndex, 4);
    EXPECT_EQ(p->depth, -10);
    // Compares the whole flag word, so a stray flag fails as well. Visible comes from the
    // description's default, since the sample does not set it for the parent.
    EXPECT_EQ(p->flags, OBJECT_FLAG_NEW | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID | OBJECT_FLAG_COLLISIONS_EXPANDED);
    EXPECT_EQ(c->parent, p);
    EXPECT_EQ(p->children.count(2), 1u);
    EXPECT_TRUE((c->flags & OBJECT_FLAG_PERSISTENT) != 0);
    EXPECT_FALSE((c->flags & OBJECT_FLAG_VISIBLE) != 0);
    // Own handlers, inherited ones (owner = the parent) and handlers without code.
    EXPECT_EQ(c->FindEvent(3, 2)->codeIndex, 7);
    EXPECT_EQ(c->FindEvent(3, 0)->owner, 0);
    EXPECT_EQ(c->FindEvent(0, 0)->codeIndex, 3);
    EXPECT_EQ(c->FindEvent(12, 0)->codeIndex, 9);
    EXPECT_EQ(p->FindEvent(2, 7)->codeIndex, -1);
    EXPECT_EQ(p->FindEvent(4, 2)->codeIndex, 6);
    if (version >= 6) {
      EXPECT_TRUE(c->usesPhysics);
      EXPECT_EQ(c->vertexCount, 3);
      EXPECT_EQ(c->physicsVertices, (std::vector<float>{1, 2, 3, 4, 5, 6}));
      // Version 8 files carry no friction, so the reader must supply 0.2 in place of the sample's
      // 0.75.
      EXPECT_EQ(c->friction, version >= 9 ? 0.75f : 0.2f);
      EXPECT_EQ(c->kinematic, version >= 9);
    } else {
      EXPECT_FALSE(c->usesPhysics);
    }
    // TearDown runs once, after the whole loop, so each version has to clear the table before the
    // next one loads.
    Object_FreeAll();
  }
}

// Every word of the chunk set to a value that points outside the file, or to
// a huge count: the load fails with "Error on load" or reads something else
// that fits, and never reads outside the image (the sanitizer build checks).
TEST_F(ObjectChunk, CorruptWordsFailTheLoadOrStayInside) {
  GameDataWriter w;
  w.SetVersion(15);
  WriteObjectChunk(w, Sample());
  const std::vector<uint8_t> good = w.Build();
  Loaded probe;
  Load(probe, good);
  ASSERT_TRUE(probe.ok);
  const GameDataChunk* c = Find(probe.data, "OBJT");
  ASSERT_NE(c, nullptr);
  // Copied out because `c` points into the probe. The offset counts from the start of the file, so
  // it can index the image directly.
  const uint32_t start = c->offset, size = c->size;
  Object_FreeAll();
  int failures = 0;
  for (uint32_t at = start; at + 4 <= start + size; at += 4) {
    // 0xFFFFFFF0 wraps when a small field offset is added. The file size minus 2 lies inside the
    // file, but a 4-byte read from there crosses the end. 0x40000000 wraps to 0 when multiplied by
    // a 4-byte slot.
    for (uint32_t value : {0xFFFFFFF0u, static_cast<uint32_t>(good.size()) - 2, 0x40000000u}) {
      std::vector<uint8_t> bad = good;
      std::memcpy(bad.data() + at, &value, 4);
      Loaded l;
      Load(l, bad);
      if (!l.ok) {
        ++failures;
        // rfind with position 0 can match at the start alone, so this checks that the message
        // begins with the text.
        EXPECT_EQ(l.data.LastError().rfind("Error on load", 0), 0u) << l.data.LastError();
      }
      Object_FreeAll();
    }
  }
  // Many words are plain values, such as a depth, and accept anything. The test therefore asks for
  // a minimum number of failures and not for one per word.
  EXPECT_GT(failures, 10);
}

TEST_F(ObjectChunk, CountAndCutRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  };
  // Writes each word low byte first whatever the host's byte order: 1000 becomes E8 03 00 00.
  auto words = [](std::initializer_list<uint32_t> ws) {
    std::vector<uint8_t> b;
    for (uint32_t v : ws)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
  };
  // The first payload is two raw bytes, too short even for the count word. The second promises
  // 1000 slots and holds none. The third has a proper slot whose offset is outside the file.
  const Case cases[] = {
      {"count cut by the chunk end", {1, 0}},
      {"count larger than the chunk", words({1000})},
      {"offset outside the file", words({1, 0x7FFFFFF0})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GameDataWriter w;
    w.SetVersion(15);
    ChunkBuffer& c = w.AddChunk(Tag("OBJT"));
    c.Bytes(k.payload.data(), k.payload.size());
    Loaded l;
    Load(l, w.Build());
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.data.LastError().rfind("Error on load", 0), 0u) << l.data.LastError();
    Object_FreeAll();
  }
}

TEST_F(ObjectChunk, ManifestObjectLines) {
  GameDataWriter w;
  std::string error;
  // Event lines belong to the object line above them. The empty object takes slot 1, so oKid
  // becomes object 2, and an event without a code attribute gets code index -1.
  ASSERT_TRUE(ParseManifest("version 15\n"
                            "object oBase depth=-5 visible=0\n"
                            "  event 3 1 code=7\n"
                            "empty-object\n"
                            "object oKid parent=0 persistent=1 sprite=3\n"
                            "  event 7 10\n",
                            "objects", w, &error))
      << error;
  Loaded l;
  Load(l, w.Build());
  ASSERT_TRUE(l.ok) << l.data.LastError();
  const CObject* kid = ObjectTable_Find(2);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->parentIndex, 0);
  EXPECT_EQ(kid->spriteIndex, 3);
  EXPECT_EQ(kid->FindEvent(3, 1)->codeIndex, 7);
  EXPECT_EQ(kid->FindEvent(7, 10)->codeIndex, -1);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(ObjectTable_Find(0)->depth, -5);
  // Errors start with the source name given to the parser and a line number counted from 1.
  const std::pair<const char*, const char*> bad[] = {
      {"event 3 0\n", "objects:1: event outside an object"},
      {"object oA colour=3\n", "objects:1: unknown attribute colour"},
  };
  for (const auto& [text, message] : bad) {
    GameDataWriter b;
    EXPECT_FALSE(ParseManifest(text, "objects", b, &error));
    EXPECT_EQ(error, message);
  }
}

}  // namespace
