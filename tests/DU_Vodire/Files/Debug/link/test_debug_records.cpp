// The records the debugger reads: an instance's sprite size and the physics
// fields of its body (in a room with a physics world), and a struct's members.
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/DU_Vodire/Files/Physics/physics_fixture.h"

using namespace physicstest;

namespace {

// Words of the record before the sprite size: ids, motion, image, alarms, path,
// start, flags and the bounding box.
constexpr size_t kSpriteSizeWord = 52;
constexpr size_t kPhysicsWord = kSpriteSizeWord + 4;

class DebugRecords : public PhysicsWorld {
 protected:
  void SetUp() override {
    PhysicsWorld::SetUp();
    CObject* a = Obj(0, "oThing");
    a->spriteIndex = kSprRect16;
    a->usesPhysics = true;
    Prepare();
    PhysicsRoom room;
    room.gravityY = 0;
    room.instances = {Rec(0, 100001, 100, 120), Rec(0, 100002, 200, 100)};
    SetPhysicsRooms({room});
    StartGame();
    // The phy_ built-ins, as the runner's start-up registers them.
    savedInstance_ = g_pRegisterInstanceBuiltins;
    savedGlobal_ = g_pRegisterGlobalBuiltins;
    BuiltinVars_Install();
    Variable_InitBuiltins();
  }
  void TearDown() override {
    g_pRegisterInstanceBuiltins = savedInstance_;
    g_pRegisterGlobalBuiltins = savedGlobal_;
    Variable_InitBuiltins();
    PhysicsWorld::TearDown();
  }
  decltype(g_pRegisterInstanceBuiltins) savedInstance_ = nullptr;
  decltype(g_pRegisterGlobalBuiltins) savedGlobal_ = nullptr;
  // The record's 32-bit words.
  static std::vector<uint32_t> Words(CInstance* i) {
    DebugWriter w;
    Debug_WriteInstance(w, i);
    std::vector<uint32_t> out(w.Position() / 4);
    std::memcpy(out.data(), w.Bytes().data(), out.size() * 4);
    return out;
  }
  static float F(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
  }
};

TEST_F(DebugRecords, ASpritesScaledSizeAndABodysPhysicsFields) {
  const auto f = static_cast<int32_t>(CallNum(nullptr, "physics_fixture_create", {}));
  Call(nullptr, "physics_fixture_set_circle_shape", {N(f), N(8)});
  Call(nullptr, "physics_fixture_set_density", {N(f), N(1)});
  ASSERT_EQ(CallNum(I(100001), "physics_fixture_bind", {N(f), N(100001)}), 0);
  CInstance* body = I(100001);
  body->m_xscale = 2;
  body->m_yscale = 3;
  ASSERT_NE(body->m_physics, nullptr);

  const std::vector<uint32_t> w = Words(body);
  ASSERT_GT(w.size(), kPhysicsWord + 18);
  // 16 x 16 with its origin at (8, 8), scaled.
  EXPECT_EQ(F(w[kSpriteSizeWord]), 32.0f);
  EXPECT_EQ(F(w[kSpriteSizeWord + 1]), 48.0f);
  EXPECT_EQ(F(w[kSpriteSizeWord + 2]), 16.0f);
  EXPECT_EQ(F(w[kSpriteSizeWord + 3]), 24.0f);
  const uint32_t* p = &w[kPhysicsWord];
  EXPECT_EQ(p[0], 1u);                   // phy_active
  EXPECT_EQ(p[1], 0u);                   // phy_fixed_rotation
  EXPECT_FLOAT_EQ(F(p[7]), 100.0f);      // phy_position_x, room units
  EXPECT_FLOAT_EQ(F(p[8]), 120.0f);      // phy_position_y
  EXPECT_FLOAT_EQ(F(p[11]), 100.0f);     // phy_com_x
  EXPECT_EQ(p[13], 1u);                  // phy_dynamic
  EXPECT_EQ(p[14], 0u);                  // phy_kinematic
  EXPECT_FLOAT_EQ(F(p[16]), body->m_physics->body->GetMass());
  EXPECT_GT(F(p[16]), 0.0f);

  // Without a body the 18 fields are zero; without a sprite the size is.
  CInstance* plain = I(100002);
  plain->m_spriteIndex = -1;
  const std::vector<uint32_t> z = Words(plain);
  ASSERT_GT(z.size(), kPhysicsWord + 18);
  for (size_t k = kSpriteSizeWord; k < kPhysicsWord + 18; ++k) EXPECT_EQ(z[k], 0u) << k;
}

void FortyTwo(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 42); }

TEST_F(DebugRecords, AStructsAccessorIsSentAsItsGettersValue) {
  RValue s;
  Struct_New(&s);
  RValue* cell = s.pObj->GetMemberForWrite(Variable_FindOrAddSlot("spin_rate"));
  RValue_FromObject(cell, ObjectProperty_New(nullptr, FortyTwo, nullptr));
  const uint64_t handle = Debug_HandleOf(&s);
  DebugWriter w;
  ASSERT_TRUE(Debug_WriteStructMembers(w, handle));
  DebugWriter want;
  want.U32(1);
  want.String("spin_rate");
  want.U32(0);  // a number
  want.F64(42);
  EXPECT_EQ(w.Bytes(), want.Bytes());
  Debug_ForgetHandles();
}

}  // namespace
