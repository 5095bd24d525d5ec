// The instance record written into and read back from an engine buffer
// (Instance_SerialiseToBuffer and Instance_DeserialiseFromBuffer): a full round
// trip through real buffers of several kinds, and records cut short, which are
// refused without harm to the instance they were read into.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/InstanceBuffer.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// An instance is written into a buffer, read back into a different instance, and the two are
// compared. MakeRichInstance builds the source with values unlike the defaults, and Describe turns
// an instance into text, so one string comparison covers its fields, path state and members.
// ObjectTable supplies the two objects the instances refer to and must be set up before them,
// because the reader looks the object up by index. The failure tests use short buffers, null
// arguments and cut records, and check that a refused read changes nothing.
constexpr int32_t kSavedObject = 6;
constexpr int32_t kTargetObject = 2;

// An object table of two objects; the instances' calls that touch an object's
// instance lists show in the lists' counts.
struct ObjectTable {
  ObjectTable() {
    Object_AddForTest(kSavedObject, "obj_saved", -1);
    Object_AddForTest(kTargetObject, "obj_target", -1);
  }
  // In each test the table is declared before the instances, so one on the stack is destroyed
  // while its object still exists.
  ~ObjectTable() {
    Object_FreeAll();
  }
  // How many of the two objects' instance lists hold the instance.
  int CallsNaming(const CInstance* instance) const {
    // Nodes are counted, not objects, so an instance linked twice into one list would give 2.
    int n = 0;
    for (int32_t index : {kSavedObject, kTargetObject})
      for (const ObjectInstanceNode* node = ObjectTable_Find(index)->instances.head; node != nullptr; node = node->next)
        n += node->instance == instance ? 1 : 0;
    return n;
  }
  int ListSize() const {
    return ObjectTable_Find(kSavedObject)->instances.count + ObjectTable_Find(kTargetObject)->instances.count;
  }
};

int32_t Slot(const char* name) { return Variable_FindOrAddSlot(name); }

// An instance with every saved field away from its default, path and timeline
// state, and members of every plain kind (or only a text member).
CInstance* MakeRichInstance(bool everyKind = true) {
  auto* inst = new CInstance(12.5f, -3.25f, 100042, kSavedObject, false);
  // The bounding box is filled in by hand below, so it is not left marked as out of date.
  inst->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  inst->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  inst->SetFlag(INSTANCE_FLAG_SOLID, true);
  // Speed and direction go through setters, and Describe prints them along with hspeed and vspeed.
  inst->SetSpeed(2);
  inst->SetDirection(30);
  inst->m_friction = 0.5f;
  inst->m_gravity = 0.25f;
  inst->m_gravityDirection = 180.0f;
  inst->m_depth = -100;
  inst->m_blend = 0x00FF00;
  inst->m_alpha = 0.75f;
  inst->m_angle = 45.0f;
  inst->m_xscale = -2.0f;
  inst->m_yscale = 3.0f;
  inst->m_spriteIndex = 3;
  inst->m_maskIndex = 4;
  inst->m_imageIndex = 2.5f;
  inst->m_imageSpeed = 0.125f;
  inst->m_xstart = 1.0f;
  inst->m_ystart = 2.0f;
  inst->m_xprevious = 11.0f;
  inst->m_yprevious = -4.0f;
  inst->m_bboxLeft = 5;
  inst->m_bboxTop = 6;
  inst->m_bboxRight = 7;
  inst->m_bboxBottom = 8;
  inst->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
  inst->SetFlag(INSTANCE_FLAG_VISIBLE, false);
  // The alarms get -1, 9, 19 and so on up to 109 for index 11, so a shifted or swapped alarm
  // shows.
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) inst->SetAlarm(i, i * 10 - 1);
  // The path state is separate from the instance and may be absent; passing true has it made here.
  InstancePathState* p = inst->PathState(true);
  p->pathIndex = 2;
  p->pathPosition = 0.5f;
  p->pathPositionPrevious = 0.25f;
  p->pathSpeed = 4;
  p->pathScale = 1.5f;
  p->pathOrientation = 90;
  p->pathEndAction = 1;
  p->pathOriginX = 16;
  p->pathOriginY = -16;
  p->timelineIndex = 3;
  p->timelineBookkeeping = 7;
  p->timelinePosition = 12;
  p->timelineSpeed = 2;
  inst->m_layer = 9;
  RValue_SetNewString(inst->GetOrAddSlot(Slot("instance_buffer_name")), "wizard");
  // Stopping here leaves the name as the only member, which puts its text at the very end of the
  // record.
  if (!everyKind) return inst;
  RValue_FromReal(inst->GetOrAddSlot(Slot("instance_buffer_hp")), 17.0);
  RValue_SetNewString(inst->GetOrAddSlot(Slot("instance_buffer_empty")), "");
  RValue_FromBool(inst->GetOrAddSlot(Slot("instance_buffer_flag")), 1);
  RValue* big = inst->GetOrAddSlot(Slot("instance_buffer_big"));
  // The value needs more than 53 bits, so passing it through a double or cutting it to 32 bits
  // would change it.
  big->v64 = INT64_C(0x0123456789ABCDEF);
  big->kind = VALUE_INT64;
  RValue* small = inst->GetOrAddSlot(Slot("instance_buffer_small"));
  // A negative number, so a lost sign would show.
  small->v32 = -123456;
  small->kind = VALUE_INT32;
  return inst;
}

// Every field the saved form holds, the object link, the path and timeline
// state and the members by slot, as text (floats exactly).
std::string Describe(const CInstance& i) {
  std::string out;
  char line[160];
  const auto add = [&](const char* name, double v) {
    // The %a form writes a double exactly, in hexadecimal: 12.5 becomes 0x1.9p+3. Equal text
    // therefore means equal numbers, with no rounding to hide a small difference.
    std::snprintf(line, sizeof line, "%s=%a\n", name, v);
    out += line;
  };
  add("id", i.m_id);
  add("flags", i.m_instanceFlags);
  add("object", i.m_objectIndex);
  // The address is printed, so two instances match only if they point to the same object record,
  // not merely to the same index.
  std::snprintf(line, sizeof line, "objectRecord=%p\n", static_cast<const void*>(i.m_object));
  out += line;
  add("sprite", i.m_spriteIndex);
  add("imageIndex", i.m_imageIndex);
  add("imageSpeed", i.m_imageSpeed);
  add("xscale", i.m_xscale);
  add("yscale", i.m_yscale);
  add("angle", i.m_angle);
  add("alpha", i.m_alpha);
  add("blend", i.m_blend);
  add("mask", i.m_maskIndex);
  add("depth", i.m_depth);
  add("x", i.m_x);
  add("y", i.m_y);
  add("xstart", i.m_xstart);
  add("ystart", i.m_ystart);
  add("xprevious", i.m_xprevious);
  add("yprevious", i.m_yprevious);
  add("direction", i.m_direction);
  add("speed", i.m_speed);
  add("friction", i.m_friction);
  add("gravityDirection", i.m_gravityDirection);
  add("gravity", i.m_gravity);
  add("hspeed", i.m_hspeed);
  add("vspeed", i.m_vspeed);
  add("bboxLeft", i.m_bboxLeft);
  add("bboxRight", i.m_bboxRight);
  add("bboxTop", i.m_bboxTop);
  add("bboxBottom", i.m_bboxBottom);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) add("alarm", i.GetAlarm(a));
  add("frameCountSeen", i.m_frameCountSeen);
  add("layer", i.m_layer);
  // A missing path state gets its own line, so it cannot be mistaken for one filled with zeros.
  if (const InstancePathState* p = i.m_pathState) {
    add("pathIndex", p->pathIndex);
    add("pathPosition", p->pathPosition);
    add("pathPositionPrevious", p->pathPositionPrevious);
    add("pathSpeed", p->pathSpeed);
    add("pathScale", p->pathScale);
    add("pathOrientation", p->pathOrientation);
    add("pathEndAction", p->pathEndAction);
    add("pathOriginX", p->pathOriginX);
    add("pathOriginY", p->pathOriginY);
    add("timelineIndex", p->timelineIndex);
    add("timelineBookkeeping", p->timelineBookkeeping);
    add("timelinePosition", p->timelinePosition);
    add("timelineSpeed", p->timelineSpeed);
  } else {
    out += "no path state\n";
  }
  // Members are gathered by slot first, since their order in the hash map can differ between two
  // instances that hold the same values.
  std::map<int32_t, std::string> members;
  if (const MemberMap* map = i.m_members) {
    for (int32_t e = 0; e < map->capacity; ++e) {
      const MemberMapEntry& entry = map->entries[e];
      // A hash of 0 marks an unused entry, whose cell must not be followed.
      if (entry.hash == 0) continue;
      const RValue& v = *entry.cell;
      // The kind is part of the text, so a real 1 and a true bool differ although both are printed
      // from val.
      std::string text = "kind " + std::to_string(RValue_Kind(v)) + " flags " + std::to_string(v.flags) + " ";
      switch (RValue_Kind(v)) {
        case VALUE_STRING: text += std::string("\"") + RValue_StringText(&v) + "\""; break;
        case VALUE_REAL:
        case VALUE_BOOL:
          std::snprintf(line, sizeof line, "%a", v.val);
          text += line;
          break;
        case VALUE_INT32: text += std::to_string(v.v32); break;
        default: text += std::to_string(v.v64); break;
      }
      members[entry.slot] = text;
    }
  }
  for (const auto& [slot, text] : members) out += "member " + std::to_string(slot) + ": " + text + "\n";
  return out;
}

// The bytes of a record written into a fresh buffer.
std::vector<uint8_t> RecordBytes(CInstance* instance, int32_t type, int32_t alignment) {
  // The growing buffer starts at 16 bytes and has to grow while the record is written; the others
  // get 4096 at once.
  Buffer_Standard buffer(type == eBuffer_Grow ? 16 : 4096, type, alignment);
  Instance_SerialiseToBuffer(instance, &buffer);
  // Only the bytes up to the write position belong to the record; the rest of the buffer is spare
  // room. They are copied out because the buffer ends with this function.
  return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}

struct BufferKind {
  const char* name;
  int32_t type;
  int32_t capacity;
  int32_t alignment;
};

TEST(InstanceBuffer, RoundTripRestoresEveryFieldAndMember) {
  // The first kind has to grow in the middle of the record, the second also places values on
  // multiples of 8, and the third has room from the start.
  const BufferKind kinds[] = {
      {"grow", eBuffer_Grow, 16, 1},
      {"grow, aligned to 8", eBuffer_Grow, 16, 8},
      {"fixed with room to spare", eBuffer_Fixed, 4096, 1},
  };
  for (const BufferKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ObjectTable table;
    CInstance* a = MakeRichInstance();
    Buffer_Standard buffer(kind.capacity, kind.type, kind.alignment);
    ASSERT_TRUE(Instance_SerialiseToBuffer(a, &buffer));
    // The write position is the record's length, kept so that the reader can be checked to stop
    // exactly there.
    const int32_t end = buffer.m_Position;
    ASSERT_GT(end, 0);
    buffer.Seek(0, 0);

    // The target starts with another id and another object, so matching values must have come from
    // the record.
    auto* b = new CInstance(0, 0, 100000, kTargetObject, false);
    ASSERT_TRUE(Instance_DeserialiseFromBuffer(b, &buffer));
    EXPECT_EQ(buffer.m_Position, end);  // the whole record, and nothing after it
    // The reader looks the object record up again and marks nothing as seen.
    EXPECT_EQ(b->m_object, ObjectTable_Find(kSavedObject));
    EXPECT_EQ(b->m_frameCountSeen, -1.0f);
    // The reader sets this field to -1, so the source is given the same value before the two
    // descriptions are compared.
    a->m_frameCountSeen = -1.0f;
    EXPECT_EQ(Describe(*b), Describe(*a));
    // Spot checks of what the description holds.
    EXPECT_EQ(b->m_id, 100042);
    EXPECT_EQ(b->m_instanceFlags, a->m_instanceFlags);
    EXPECT_EQ(b->m_blend, 0x00FF00u);
    EXPECT_EQ(b->GetAlarm(11), 109);
    ASSERT_NE(b->m_pathState, nullptr);
    // Compares the path state as raw bytes, which also covers anything Describe does not print.
    EXPECT_EQ(std::memcmp(b->m_pathState, a->m_pathState, sizeof(InstancePathState)), 0);
    const RValue* big = b->FindMemberInMap(Slot("instance_buffer_big"));
    ASSERT_NE(big, nullptr);
    // The kind is asserted first, because v64 is meaningful only when the value really is a 64-bit
    // integer.
    ASSERT_EQ(RValue_Kind(*big), VALUE_INT64);
    EXPECT_EQ(big->v64, INT64_C(0x0123456789ABCDEF));
    const RValue* name = b->FindMemberInMap(Slot("instance_buffer_name"));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(RValue_Kind(*name), VALUE_STRING);
    EXPECT_STREQ(RValue_StringText(name), "wizard");
    // The copy writes the same bytes.
    EXPECT_EQ(RecordBytes(b, kind.type, kind.alignment), RecordBytes(a, kind.type, kind.alignment));
    // Reading changes the object index and link but adds the instance to neither object's list.
    EXPECT_EQ(table.CallsNaming(b), 0);  // no list was changed
    a->Detach();
    delete a;
    b->Detach();
    delete b;
  }
}

TEST(InstanceBuffer, WriteIntoATooSmallFixedBufferIsReported) {
  ObjectTable table;
  CInstance* a = MakeRichInstance();
  // Even with a single member the record is over 200 bytes, so none of these sizes can hold it,
  // and a fixed buffer cannot grow. The write has to return false each time.
  for (int32_t capacity : {1, 16, 64}) {
    SCOPED_TRACE(capacity);
    Buffer_Standard buffer(capacity, eBuffer_Fixed, 1);
    EXPECT_FALSE(Instance_SerialiseToBuffer(a, &buffer));
  }
  a->Detach();
  delete a;
}

TEST(InstanceBuffer, RecordWithoutPathStateOrMembersClearsThem) {
  ObjectTable table;
  CInstance plain(4, 5, 100007, kSavedObject, false);
  plain.SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  ASSERT_TRUE(Instance_SerialiseToBuffer(&plain, &buffer));
  buffer.Seek(0, 0);
  // The target begins with a path state, so a null pointer afterwards means the reader removed it.
  CInstance* b = MakeRichInstance();
  ASSERT_TRUE(Instance_DeserialiseFromBuffer(b, &buffer));
  EXPECT_EQ(b->m_pathState, nullptr);
  EXPECT_EQ(b->m_id, 100007);
  EXPECT_EQ(b->m_x, 4.0f);
  b->Detach();
  delete b;
}

TEST(InstanceBuffer, NullArgumentsAreRefused) {
  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  CInstance inst(0, 0, 100000, -1, false);
  EXPECT_FALSE(Instance_SerialiseToBuffer(nullptr, &buffer));
  EXPECT_FALSE(Instance_SerialiseToBuffer(&inst, nullptr));
  // The position is still 0, so the refused calls wrote nothing before giving up.
  EXPECT_EQ(buffer.m_Position, 0);
  EXPECT_FALSE(Instance_DeserialiseFromBuffer(nullptr, &buffer));
  EXPECT_FALSE(Instance_DeserialiseFromBuffer(&inst, nullptr));
}

// An instance that is nothing like the saved one, to read cut records into.
CInstance* MakeTarget() {
  auto* t = new CInstance(-7.0f, 8.0f, 100900, kTargetObject, false);
  t->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, false);
  t->m_depth = 33;
  t->m_layer = 4;
  t->SetAlarm(3, 99);
  // Not the -1 a successful read leaves, so a reader that reset this field before checking the
  // record would be caught.
  t->m_frameCountSeen = 5.0f;
  // This member is not in the record and would vanish if the old members were cleared too early.
  // The next one shares its name with the saved member, so an early overwrite would show as
  // "wizard" in place of "before".
  RValue_FromReal(t->GetOrAddSlot(Slot("instance_buffer_target_only")), 1.5);
  RValue_SetNewString(t->GetOrAddSlot(Slot("instance_buffer_name")), "before");
  return t;
}

TEST(InstanceBuffer, CutRecordsAreRefusedAndLeaveTheTargetUnchanged) {
  ObjectTable table;
  // One text member, last in the record, so that a cut can end inside the text.
  CInstance* a = MakeRichInstance(false);
  const std::vector<uint8_t> full = RecordBytes(a, eBuffer_Grow, 1);
  // Makes sure the fixed cut at 200 bytes really falls inside the record.
  ASSERT_GT(full.size(), 200u);
  const int32_t size = static_cast<int32_t>(full.size());
  struct Cut {
    const char* where;
    int32_t length;
  };
  // The record ends with "wizard" and its zero byte. Cutting 4 bytes leaves "wiz", and cutting 1
  // leaves the whole word without its end mark, which must still be refused.
  const Cut cuts[] = {
      {"empty", 0},
      {"inside the header", 8},
      {"inside the image fields", 40},
      {"inside the path state or members", 200},
      {"inside the last text", size - 4},
      {"before the last terminator", size - 1},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.where);
    ASSERT_LT(cut.length, size);
    // The buffer is exactly as long as the cut, so reading on runs into its end and not into spare
    // zeros.
    Buffer_Standard buffer(cut.length, eBuffer_Fixed, 1);
    if (cut.length > 0) std::memcpy(buffer.m_pData, full.data(), static_cast<size_t>(cut.length));
    CInstance* target = MakeTarget();
    // Taken before the read, so the comparison afterwards covers every printed field and member,
    // not just a few.
    const std::string before = Describe(*target);
    const int callsBefore = table.ListSize();
    EXPECT_FALSE(Instance_DeserialiseFromBuffer(target, &buffer));
    EXPECT_EQ(Describe(*target), before);
    EXPECT_EQ(table.ListSize(), callsBefore);
    target->Detach();
    delete target;
  }
  // The whole record is read into the same kind of target.
  Buffer_Standard whole(size, eBuffer_Fixed, 1);
  std::memcpy(whole.m_pData, full.data(), full.size());
  CInstance* target = MakeTarget();
  EXPECT_TRUE(Instance_DeserialiseFromBuffer(target, &whole));
  EXPECT_EQ(target->m_id, 100042);
  target->Detach();
  delete target;
  a->Detach();
  delete a;
}

}  // namespace
