// A small physics world for the tests: the instances subsystem's test world
// with rooms that have physics settings, the collision tests' sprites, the
// physics built-ins registered, and calls of them with an instance as self.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Physics.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Win32/Clock.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/script_errors.h"

namespace physicstest {

using namespace worldtest;
using namespace collisiontest;

// Scale is metres per room unit, so with the default 0.1 an instance at x = 100 has its body at
// 10. A positive gravityY pulls towards larger y, which is down the room.
struct PhysicsRoom {
  std::string name = "r0";
  int32_t width = 640, height = 480;
  float gravityX = 0, gravityY = 10, scale = 0.1f;
  bool physics = true;
  std::vector<zrpack::RoomInstanceDesc> instances;
};

class PhysicsWorld : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    m_sprites = std::make_unique<SpriteTable>();
    g_GameClock.SetFPS(60);
    // The flag is static, so registration runs once per process however many tests use this
    // fixture. A test that clears the function table must therefore register the built-ins again
    // itself before it ends.
    static bool registered = false;
    if (!registered) {
      Physics_RegisterFunctions();
      registered = true;
    }
  }
  void TearDown() override {
    // The world goes first, while the sprites its instances refer to still exist. The fixture
    // definitions live in a global table, so they are deleted here to keep one test's definitions
    // out of the next.
    World::TearDown();
    m_sprites.reset();
    PhysicsFixture_DeleteAll();
  }

  // An object whose instances take physics from the object record.
  CObject* Body(int32_t index, const char* name, int32_t shape, std::vector<float> vertices, float density,
                int32_t parent = -1) {
    CObject* o = Obj(index, name, parent);
    o->spriteIndex = kSprRect16;
    o->usesPhysics = true;
    o->collisionShape = shape;
    o->physicsVertices = std::move(vertices);
    o->density = density;
    // With no bounce and no damping, motion in a test comes from gravity, forces and contacts
    // alone.
    o->restitution = 0.0f;
    o->friction = 0.5f;
    o->linearDamping = 0.0f;
    o->angularDamping = 0.0f;
    return o;
  }
  // A w x h box about the origin (a shape of kind 1).
  static std::vector<float> Box(float w, float h) { return {-w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2, -w / 2, h / 2}; }

  // Builds a game data image in memory and loads it by the same path as a real one, then reads its
  // ROOM chunk. The room order is the order of the list.
  void SetPhysicsRooms(const std::vector<PhysicsRoom>& rooms) {
    std::vector<zrpack::RoomDesc> descs;
    for (const PhysicsRoom& t : rooms) {
      zrpack::RoomDesc r;
      r.name = t.name;
      r.width = t.width;
      r.height = t.height;
      r.physics = t.physics;
      r.gravityX = t.gravityX;
      r.gravityY = t.gravityY;
      r.pixToMeters = t.scale;
      r.instances = t.instances;
      descs.push_back(r);
    }
    zrpack::GameDataWriter w;
    // The version written here has to match the 15 given to Room_ReadChunk below, because the
    // reader picks the layout by it.
    w.SetVersion(15);
    zrpack::AddRooms(w, descs);
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    const GameDataChunk* chunk = m_data->KeptChunk(GameData_Tag("ROOM"));
    ASSERT_NE(chunk, nullptr);
    std::string error;
    ASSERT_TRUE(Room_ReadChunk(*chunk, 15, &error)) << error;
    std::vector<uint32_t> order;
    for (uint32_t r = 0; r < rooms.size(); ++r) order.push_back(r);
    Room_ReadOrder(order);
  }

  static CPhysicsWorld* W() { return Physics_CurrentWorld(); }
  static CInstance* I(int32_t id) { return Instance_Find(id); }

  // Calls a physics built-in with self.
  static RValue Call(CInstance* self, const char* name, std::vector<RValue> args) {
    // The same instance is passed as self and other. An unknown name fails the test and skips the
    // call. The caller owns the returned value and has to free it, as CallNum does.
    return test_common::CallReleasing(args, [&](RValue& result, std::vector<RValue>& a) {
      int32_t index = -1;
      EXPECT_TRUE(Function_Find(name, &index)) << name;
      const BuiltinFunction* f = Function_Get(index);
      if (f != nullptr) f->function(result, self, self, static_cast<int>(a.size()), a.data());
    });
  }
  static double CallNum(CInstance* self, const char* name, std::vector<RValue> args) {
    RValue r = Call(self, name, std::move(args));
    // A result that is neither a real nor a boolean becomes -12345, which no test expects, so a
    // wrong kind of result shows up as a failed comparison.
    const double d = RValue_Kind(r) == VALUE_REAL || RValue_Kind(r) == VALUE_BOOL ? r.val : -12345.0;
    RValue_Free(&r);
    return d;
  }

  std::unique_ptr<SpriteTable> m_sprites;
};

inline RValue N(double d) { return test_common::Num(d); }

}  // namespace physicstest
