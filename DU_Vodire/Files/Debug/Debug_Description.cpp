// The game description's sections of objects, scripts, room codes and time
// lines: what the debugger shows of the game's code and where each piece's
// bytecode lies, so that it can set breakpoints by address.
#include <algorithm>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Data.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"

namespace {

// The address of a code object's first instruction word (0 without bytecode,
// as compiled code has).
uint64_t BytecodeAddress(const CCode* code) {
  // Each link can be null, and the sections below pass null code objects freely, so the whole
  // chain is tested here.
  if (code == nullptr || code->m_bytecode == nullptr || code->m_bytecode->m_code == nullptr) return 0;
  return reinterpret_cast<uint64_t>(code->m_bytecode->m_code);
}

}  // namespace

void Debug_WriteObjects(DebugWriter& out) {
  out.U32(0x4F424A5Fu);  // OBJ_
  // Empty table slots are skipped, so the number of records is known only after the walk; the word
  // reserved here is patched with it at the end.
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  // Declared outside the loops so that clear() can keep its storage from one event type to the
  // next.
  std::vector<std::pair<int32_t, const CEvent*>> handlers;
  for (size_t i = 0; i < g_ObjectTable.size(); ++i) {
    const CObject* o = g_ObjectTable[i];
    if (o == nullptr) continue;
    ++count;
    const int32_t index = static_cast<int32_t>(i);
    out.U32(static_cast<uint32_t>(index));
    // Only these three bits reach the debugger; other flags of the object are masked off.
    out.U32(o->flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT));
    out.U32(static_cast<uint32_t>(o->spriteIndex));
    out.U32(static_cast<uint32_t>(o->maskIndex));
    out.U32(static_cast<uint32_t>(o->depth));
    out.U32(static_cast<uint32_t>(o->parentIndex));
    out.String(o->name.c_str());
    // The object's own handlers with code, by event type and then number
    // (inherited ones are their parents' to describe).
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
      handlers.clear();
      // The key holds the event type in its upper 32 bits and the number in the lower:
      // 0x0000000300000001 is type 3, number 1.
      for (const auto& [key, event] : o->events)
        if (static_cast<int32_t>(key >> 32) == type && event != nullptr && event->owner == index && event->HasCode())
          handlers.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(key)), event);
      // The type is fixed within this pass, so the number alone decides the order.
      std::sort(handlers.begin(), handlers.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      // Written for each type, even when 0. No type number is sent, so the reader knows the type
      // by counting these lists.
      out.U32(static_cast<uint32_t>(handlers.size()));
      for (const auto& [number, event] : handlers) {
        out.U32(static_cast<uint32_t>(number));
        out.U32(static_cast<uint32_t>(event->codeIndex));
        out.U64(BytecodeAddress(event->code));
        out.String(event->code != nullptr ? event->code->m_name : nullptr);
      }
    }
  }
  out.Patch(at, count);
}

void Debug_WriteScripts(DebugWriter& out) {
  out.U32(0x53435254u);  // SCRT
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    const CScript* s = Script_Get(i);
    // Skipped scripts leave no record and no gap marker, which is why the count is patched in
    // afterwards.
    if (s == nullptr) continue;
    ++count;
    // Clears the top bit, so a code index of -1 goes out as 0x7FFFFFFF.
    out.U32(static_cast<uint32_t>(s->m_codeIndex) & 0x7FFFFFFFu);
    const uint64_t address = BytecodeAddress(s->GetCode());
    out.U64(address);
    out.U64(address);  // a code object's entry is its first instruction here
    out.String(s->m_name);
  }
  out.Patch(at, count);
}

void Debug_WriteRoomCodes(DebugWriter& out) {
  out.U32(0x43434F44u);  // CCOD
  // Unlike objects and scripts, each room index gets a record, even without a room, so the count
  // can go first and a record's place is its room index.
  const int32_t rooms = std::max(Room_Count(), 0);
  out.U32(static_cast<uint32_t>(rooms));
  for (int32_t r = 0; r < rooms; ++r) {
    const CRoom* room = Room_Find(r);
    out.String(room != nullptr ? room->m_name : nullptr);
    if (room != nullptr && room->m_creationCode != nullptr) {
      out.U32(static_cast<uint32_t>(room->m_creationCode->m_index));
      out.U64(BytecodeAddress(room->m_creationCode));
    } else {
      // This word replaces the index alone: no address follows it, so the reader must test it
      // before reading the 64-bit address.
      out.U32(0xFFFFFFFFu);
    }
    const size_t at = out.Placeholder();
    uint32_t n = 0;
    if (room != nullptr && room->m_record != nullptr) {
      for (const RoomInstanceRecord& rec : room->m_record->instances) {
        // A negative index means the instance has no creation code. An index that finds no code
        // object is passed over too, so n counts just the records written.
        const CCode* code = rec.creationCode >= 0 ? Code_GetByIndex(rec.creationCode) : nullptr;
        if (code == nullptr) continue;
        out.U32(static_cast<uint32_t>(code->m_index));
        out.U64(BytecodeAddress(code));
        out.String(code->m_name);
        // Ties the code to the instance of the room's record that it belongs to.
        out.U32(static_cast<uint32_t>(rec.id));
        ++n;
      }
    }
    out.Patch(at, n);
  }
}

// Each time line index gets a record; one without a time line still sends its name field and a
// moment count of 0, which keeps later records at their index.
void Debug_WriteTimeLines(DebugWriter& out) {
  out.U32(0x544D4C4Eu);  // TMLN
  const int32_t lines = std::max(TimeLine_GetCount(), 0);
  out.U32(static_cast<uint32_t>(lines));
  for (int32_t i = 0; i < lines; ++i) {
    const CTimeLine* t = TimeLine_Get(i);
    out.String(TimeLine_GetName(i));
    const int32_t moments = t != nullptr ? t->Count() : 0;
    out.U32(static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const TimeLineMoment& moment = t->Moment(m);
      out.U32(static_cast<uint32_t>(moment.time));
      out.U32(static_cast<uint32_t>(moment.codeIndex));
      // Becomes 0 when the moment has no bytecode; its time and code index are sent regardless.
      out.U64(BytecodeAddress(moment.code));
    }
  }
}
