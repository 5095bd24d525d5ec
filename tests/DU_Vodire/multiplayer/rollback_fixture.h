// A running world for the rollback tests: managed objects (oShip, oShot), an
// unmanaged one (oHud), a room with an "Instances" layer, and helpers that
// read and write members by name and dump the room's instances.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/multiplayer/rollback_state.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/recording_console.h"

namespace rollbacktest {

constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
constexpr int32_t kShip = 0, kShot = 1, kHud = 2;

inline RValue* Member(ZRObjectBase* o, const char* name) { return o != nullptr ? o->FindMemberByName(name) : nullptr; }
inline double Num(ZRObjectBase* o, const char* name) {
  RValue* v = Member(o, name);
  return v != nullptr && RValue_Kind(*v) == VALUE_REAL ? v->val : -999999;
}
inline void SetNum(ZRObjectBase* o, const char* name, double d) { ZRObjectBase::AddReal(o, name, d, kMember); }
inline ZRObjectBase* NewStruct() {
  RValue v;
  Struct_New(&v);
  return v.pObj;
}

// One line per managed and unmanaged instance of the room with its fields and
// members (structs one level deep), so that a difference names its field.
inline std::string ValueText(const RValue* v, int depth);
inline std::string MembersText(const ZRObjectBase* o, int depth) {
  std::map<std::string, std::string> sorted;
  if (o->m_members != nullptr)
    for (int32_t k = 0; k < o->m_members->capacity; ++k) {
      const MemberMapEntry& e = o->m_members->entries[k];
      if (e.hash != 0 && e.cell != nullptr && RValue_Kind(*e.cell) != VALUE_UNSET)
        sorted[Variable_GetName(e.slot)] = ValueText(e.cell, depth);
    }
  std::string s;
  for (auto& [name, text] : sorted) s += " " + name + "=" + text;
  return s;
}
inline std::string ValueText(const RValue* v, int depth) {
  std::ostringstream s;
  switch (RValue_Kind(*v)) {
    case VALUE_REAL: s << v->val; break;
    case VALUE_STRING: s << '"' << RValue_StringText(v) << '"'; break;
    case VALUE_UNDEFINED: s << "undefined"; break;
    case VALUE_REF: s << "ref" << (v->v64 & 0xFFFFFFFF); break;
    case VALUE_ARRAY:
      s << "[";
      for (int32_t i = 0; v->pRefArray != nullptr && i < v->pRefArray->length; ++i)
        s << ValueText(&v->pRefArray->items[i], depth) << ",";
      s << "]";
      break;
    case VALUE_OBJECT:
      if (v->pObj == nullptr) {
        s << "{null}";
      } else if (v->pObj->m_objectKind == OBJECT_KIND_INSTANCE) {
        s << "inst" << static_cast<CInstance*>(v->pObj)->m_id;
      } else {
        s << "{" << v->pObj->m_objectKind;
        if (depth > 0) s << MembersText(v->pObj, depth - 1);
        s << "}";
      }
      break;
    default: s << "kind" << RValue_Kind(*v); break;
  }
  return s.str();
}

inline std::string RoomText() {
  std::ostringstream s;
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return "no room";
  for (const CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
    s << i->m_id << " " << Object_GetName(i->m_objectIndex) << " flags " << std::hex << i->m_instanceFlags << std::dec
      << " at " << i->m_x << "," << i->m_y << " speed " << i->m_hspeed << " alarm " << i->m_alarms[0]
      << MembersText(i, 2) << "\n";
  return s.str();
}

class RollbackWorld : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (g_GlobalStruct == nullptr) Object_CreateGlobals(0);
    Variable_Global_Init();
    // Members are named in a state: slot ids come from the name tables.
    m_savedVersion = g_VariableBytecodeVersion;
    g_VariableBytecodeVersion = 15;
  }
  void TearDown() override {
    if (Rollback_State().session) Rollback_Reset();
    // A game not left keeps multiplayer mode on: the next test starts without it.
    if (Collision_RollbackMode()) Collision_LeaveRollbackMode();
    ManagedChangeLock_GuardWrites(false);
    Rollback_ClearInputDefinitions();
    RollbackState& s = Rollback_State();
    if (s.eventParam != nullptr) GC_RemoveGlobalObject(s.eventParam);
    // The avatar discs' sprites and their pages.
    Rollback_FreeAvatars();
    GR_Texture_FreeAll();
    s = RollbackState();
    // The structs the test made are collected while their prototype still
    // lives: the final collection of the globals may sweep the prototype first.
    g_RunState.hasCurrentRoom = false;
    g_CM.RoomEnd();
    World_FreeAll();
    GC_CollectAll();
    Run_SetFrameHook(nullptr);
    Run_SetFrameHookActive(false);
    Rollback_SetFrame(0);
    Rollback_SetConfirmedFrame(-1);
    g_ManagedChangeLock = ManagedChangeLock();
    // Names go back to the tables the globals were made with before they are
    // collected (the struct sweep looks "dispose" up by name).
    g_VariableBytecodeVersion = m_savedVersion;
    World::TearDown();
  }
  int32_t m_savedVersion = 0;

  // Objects and one room "r0" (with an "Instances" layer) holding two ships, a
  // shot and a HUD; handlers come from the test before Build.
  void Build(std::vector<zrpack::RoomInstanceDesc> instances = {}) {
    // Objects the test made first (with its handlers) are kept.
    auto obj = [this](int32_t index, const char* name) {
      CObject* o = ObjectTable_Find(index);
      return o != nullptr ? o : Obj(index, name);
    };
    obj(kShip, "oShip")->flags |= OBJECT_FLAG_MANAGED;
    obj(kShot, "oShot")->flags |= OBJECT_FLAG_MANAGED;
    obj(kHud, "oHud");
    Prepare();
    if (instances.empty()) instances = {Rec(kShip, 100001, 10, 20), Rec(kShip, 100002, 30, 40), Rec(kShot, 100003, 50, 60),
                                        Rec(kHud, 100004, 1, 2)};
    SetRooms({worldtest::RoomTemplate{"r0", 320, 240, false, -1, instances}});
    // New instances take ids after the room's own (the game data's counter).
    Room_SetLastInstanceId(100010);
    StartGame();
    ASSERT_NE(World_CurrentRoom(), nullptr);
    if (Layer_FindByName(World_CurrentRoom(), "Instances") == nullptr)
      Layer_Create(World_CurrentRoom(), 0, "Instances");
  }

  // The instances block of the room with its id list.
  std::vector<uint8_t> SaveBlock(std::vector<int32_t>* ids) {
    rollback::StateWriter out;
    EXPECT_TRUE(rollback::SaveInstances(out, ids));
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
  }
  // Check then load; false with the error when the block is refused.
  bool LoadBlock(const std::vector<uint8_t>& block, const std::vector<int32_t>* ids, std::string* error = nullptr) {
    try {
      rollback::StateReader check(block.data(), block.size(), false);
      if (ids != nullptr) check.ids = *ids;
      if (!rollback::CheckInstances(check) || check.Remaining() != 0) {
        if (error != nullptr) *error = check.Error();
        return false;
      }
      rollback::StateReader in(block.data(), block.size(), true);
      if (ids != nullptr) in.ids = *ids;
      return rollback::LoadInstances(in, ids);
    } catch (const test_common::ScriptError& e) {
      if (error != nullptr) *error = e.message;
      return false;
    }
  }
};

}  // namespace rollbacktest
