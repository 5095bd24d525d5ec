// A running room with test sprites and the game family registered, and a call
// of a built-in as scripts call it.
#pragma once

#include <memory>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_GameSave.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace collisiontest {

// Tests place instances with Room, run built-ins through Call and unpack the results with Id,
// Number or ListIds, which also spare them the freeing of values.
class GameWorld : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    m_sprites = std::make_unique<SpriteTable>();
    // The function table is global, so it is emptied first; Call then finds only what
    // Function_Game_Register adds.
    Function_Clear();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Clear();
    World::TearDown();
    // The sprites go last because the world's objects refer to them by index until World::TearDown
    // has run.
    m_sprites.reset();
  }
  CObject* Shaped(int32_t index, const char* name, int32_t sprite, bool solid = false) {
    CObject* o = Obj(index, name);
    o->spriteIndex = sprite;
    if (solid) o->flags |= OBJECT_FLAG_SOLID;
    return o;
  }
  // Starts a 400 x 400 room holding the records.
  void Room(std::vector<zrpack::RoomInstanceDesc> records, int32_t w = 400, int32_t h = 400) {
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", w, h, false, -1, std::move(records)}});
    StartGame();
  }
  // Takes over the arguments and frees them after the call, so a caller must not use them again;
  // the result belongs to the caller. Without an explicit other, self serves as both.
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result;
    RValue_SetUndefined(&result);
    if (id < 0) return result;
    const BuiltinFunction* f = Function_Get(id);
    f->function(result, self, other != nullptr ? other : self, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) RValue_Free(&a);
    return result;
  }
  static RValue Num(double d) { return test_common::Real(d); }
  static RValue InstRef(int32_t id) {
    RValue v;
    // The type sits in the upper 32 bits and the id in the lower. The cast to uint32_t keeps a
    // negative id from spreading its sign over the type: -4 becomes 0xFFFFFFFC.
    v.v64 = (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(id);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  }
  // The id of an instance reference, or the number (-4 for noone).
  static int32_t Id(RValue v) {
    const int32_t r =
        v.kind == VALUE_REF ? static_cast<int32_t>(v.v64 & 0xFFFFFFFF) : static_cast<int32_t>(RValue_ToReal(&v));
    RValue_Free(&v);
    return r;
  }
  static double Number(RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Free(&v);
    return d;
  }
  // The ids in a ds_list of instance references.
  static std::vector<int32_t> ListIds(int32_t list) {
    // A list that does not exist gives the same empty result as an empty one.
    std::vector<int32_t> ids;
    CDS_List* l = g_DsLists.Get(list);
    for (int32_t k = 0; l != nullptr && k < l->Size(); ++k)
      ids.push_back(static_cast<int32_t>(l->GetValue(k)->v64 & 0xFFFFFFFF));
    return ids;
  }
  CInstance* I(int32_t id) { return Instance_Find(id); }

  std::unique_ptr<SpriteTable> m_sprites;
};

}  // namespace collisiontest
