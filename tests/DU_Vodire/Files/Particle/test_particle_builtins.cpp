// The particle built-ins as scripts call them: references, results and the
// error texts of bad arguments.
#include <gtest/gtest.h>

#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"

namespace parttest {
namespace {

// Drives the particle built-ins by their script names through the fixture and compares their
// numeric results, their error texts and the particles they leave behind. N turns a result into a
// number and reports a script error as a test failure, while Error returns the text of an expected
// one. Both tests enter an empty room first, and make a system before the emitters and particles
// that need it.
RValue Ref(uint32_t type, int32_t index) {
  RValue v;
  // The type sits in the high 32 bits and the index in the low 32: type 3 with index 5 gives
  // 0x0000000300000005. Without the unsigned cast a negative index would be sign-extended and
  // overwrite the type.
  v.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}
RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

TEST_F(Particles, ScriptsMakeAndDriveSystems) {
  EmptyRoom();
  // N keeps only the low 32 bits of a reference, so ps is a plain index. The calls below pass it
  // both as a typed reference and as a number, and both must work.
  const double ps = N("part_system_create", {});
  const double pt = N("part_type_create", {});
  EXPECT_EQ(N("part_system_exists", {Ref(kRefTypeParticleSystem, int32_t(ps))}), 1);
  EXPECT_EQ(N("part_type_exists", {Num(pt)}), 1);
  // Minimum and maximum life are equal, which leaves no chance in it, and 5 steps outlast the
  // single update below.
  N("part_type_life", {Num(pt), Num(5), Num(5)});
  N("part_particles_create", {Num(ps), Num(10), Num(10), Num(pt), Num(4)});
  EXPECT_EQ(N("part_particles_count", {Num(ps)}), 4);
  const double em = N("part_emitter_create", {Num(ps)});
  N("part_emitter_region", {Num(ps), Num(em), Num(0), Num(10), Num(0), Num(10), Num(0), Num(0)});
  N("part_emitter_burst", {Num(ps), Num(em), Num(pt), Num(2.7)});  // truncated: 2
  EXPECT_EQ(N("part_particles_count", {Num(ps)}), 6);
  N("part_system_update", {Num(ps)});
  EXPECT_EQ(ParticleSystem_Get(int32_t(ps))->emitters[0]->particles[0].age, 1);
  EXPECT_GE(N("part_system_get_layer", {Num(ps)}), 0);
  N("part_type_color1", {Num(pt), Num(0x00FF00)});  // the same function as part_type_colour1
  EXPECT_EQ(ParticleType_Get(int32_t(pt))->colour[0], 0x00FF00u);
  N("part_system_destroy", {Num(ps)});
  // The old index is still passed after the destroy; asking about it must answer 0 and not raise
  // an error.
  EXPECT_EQ(N("part_system_exists", {Num(ps)}), 0);
  // The info of a script-made system names nothing.
  const double ps2 = N("part_system_create", {});
  // Call is used because the result is a struct, which N would try to turn into a number; the test
  // then has to free it.
  RValue info = Call("part_system_get_info", {Num(ps2)});
  ASSERT_EQ(RValue_Kind(info), VALUE_OBJECT);
  EXPECT_STREQ(RValue_StringText(info.pObj->FindMemberByName("name")), "");
  RValue_Free(&info);
}

TEST_F(Particles, BadArgumentsGiveTheirErrorsNeverACrash) {
  EmptyRoom();
  const double ps = N("part_system_create", {});
  const double em = N("part_emitter_create", {Num(ps)});
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;  // "" for no error
  };
  std::vector<Case> cases;
  // No particle type exists in this test, so the maximum is 0. It is a count and not the highest
  // index, which is why even type 0 is refused further down.
  cases.push_back({"part_type_shape", {Num(5), Num(1)},
                   "part_type_shape argument 1 invalid reference to (particle_type) - requested 5 max is 0"});
  cases.push_back({"part_system_clear", {Num(9)},
                   "part_system_clear argument 1 invalid reference to (particle_system_instance) - requested 9 max is 1"});
  cases.push_back({"part_system_destroy", {Undefined()},
                   "part_system_destroy argument 1 incorrect type (undefined) expecting a particle_system_instance"});
  cases.push_back({"part_system_exists", {Undefined()}, ""});
  cases.push_back({"part_system_destroy", {Num(77)}, ""});  // loose: ignored
  cases.push_back({"part_emitter_delay", {Num(ps), Num(em), Num(1), Num(2), Num(2)},
                   "part_emitter_delay invalid argument 5 expecting a time source unit"});
  cases.push_back({"part_emitter_enable", {Num(ps), Num(3), Num(1)},
                   "part_emitter_enable argument 2 invalid reference to (particle_emitter) - requested 3 max is 1"});
  cases.push_back({"part_system_create_layer", {Str("no_such_layer")},
                   "part_system_create_layer invalid argument 1 layer name (no_such_layer) does not exist"});
  cases.push_back({"part_system_layer", {Num(ps), Num(4242)},
                   "part_system_layer invalid argument 2 layer ID (4242) does not exist"});
  cases.push_back({"part_system_create", {Num(3)},
                   "part_system_create argument 1 invalid reference to (particle_system_resource) - requested 3"});
  cases.push_back({"part_particles_create", {Num(ps), Num(0), Num(0), Num(0), Num(1)},
                   "part_particles_create argument 4 invalid reference to (particle_type) - requested 0 max is 0"});
  cases.push_back({"particle_exists", {Str("x")}, ""});
  // Not const, because the arguments are moved out of each case.
  for (Case& c : cases) {
    const std::string name = c.name;
    EXPECT_EQ(Error(c.name, std::move(c.args)), c.error) << name;
  }
  EXPECT_EQ(N("particle_exists", {Num(0)}), 0);
  // The destroy cases above name undefined and 77, never ps, so the system and its one emitter are
  // still there.
  EXPECT_EQ(N("part_emitter_exists", {Num(ps), Num(em)}), 1);
  EXPECT_EQ(N("part_emitter_exists", {Num(ps), Num(em + 1)}), 0);
}

}  // namespace
}  // namespace parttest
