// IK and transform constraints with their timelines, deform keys on plain and
// weighted meshes, and linked meshes, on small skeletons written for each test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "libs/skeleton/AnimationState.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

const char kAtlas[] =
    "rig.png\nsize: 64,64\n"
    "a\nbounds: 0,0,16,16\n"
    "b\nbounds: 16,0,16,16\n";

struct Rig {
  sk::Atlas atlas;
  std::unique_ptr<sk::SkeletonData> data;
  std::string error;
};

std::unique_ptr<Rig> Read(const std::string& json) {
  auto r = std::make_unique<Rig>();
  if (!sk::Atlas_Parse(kAtlas, sizeof kAtlas - 1, &r->atlas, &r->error)) return r;
  r->data = sk::SkeletonData_ReadJson(json.data(), json.size(), r->atlas, &r->error);
  return r;
}

// The end of a bone: its origin plus its length along its x axis.
void Tip(const sk::Bone& b, float* x, float* y) {
  *x = b.worldX + b.a * b.data->length;
  *y = b.worldY + b.c * b.data->length;
}

// An arm of two 10-long bones from the origin, a target bone, a one-bone aim with
// a child, and a follower and leader for the transform constraints.
std::string ArmJson(const std::string& ik, const std::string& transform, const std::string& animations = "{}") {
  return R"({"skeleton":{"spine":"4.0.64"},
    "bones":[{"name":"root"},
      {"name":"upper","parent":"root","length":10},
      {"name":"lower","parent":"upper","x":10,"length":10},
      {"name":"target","parent":"root","x":10,"y":10},
      {"name":"aim","parent":"root","length":10},
      {"name":"aimChild","parent":"aim","x":10},
      {"name":"follower","parent":"root","x":30},
      {"name":"leader","parent":"root","x":50,"y":5,"rotation":30},
      {"name":"followerChild","parent":"follower","x":4}],
    "ik":)" + ik + R"(, "transform":)" + transform + R"(, "animations":)" + animations + "}";
}

TEST(SkeletonIk, TwoBonesReachTheTargetBendingEitherWayAndOneBoneAims) {
  for (bool yDown : {false, true}) {
    sk::SetYDown(yDown);
    for (bool positive : {true, false}) {
      auto r = Read(ArmJson(std::string(R"([{"name":"arm","bones":["upper","lower"],"target":"target","bendPositive":)") +
                                (positive ? "true" : "false") + R"(},{"name":"aim","order":1,"bones":["aim"],"target":"target"}])",
                            "[]"));
      ASSERT_NE(r->data, nullptr) << r->error;
      sk::Skeleton k(r->data.get());
      k.UpdateWorldTransform();
      const sk::Bone& upper = k.bones[1];
      const sk::Bone& lower = k.bones[2];
      const sk::Bone& target = k.bones[3];
      float tx, ty;
      Tip(lower, &tx, &ty);
      EXPECT_NEAR(tx, target.worldX, 1e-3f) << yDown << positive;
      EXPECT_NEAR(ty, target.worldY, 1e-3f) << yDown << positive;
      // The elbow: at (10, 0) bending one way, at (0, 10) bending the other.
      EXPECT_NEAR(lower.worldX, positive ? 10.0f : 0.0f, 1e-3f) << yDown;
      EXPECT_NEAR(std::fabs(lower.worldY), positive ? 0.0f : 10.0f, 1e-3f) << yDown;
      EXPECT_NEAR(upper.worldX, 0, 1e-6f);
      // The aim bone points at the target, 45 degrees off its axis, and its child follows.
      const sk::Bone& aim = k.bones[4];
      EXPECT_NEAR(aim.a, std::cos(kPi / 4), 1e-4f);
      const sk::Bone& child = k.bones[5];
      EXPECT_NEAR(child.worldX, 10 * std::cos(kPi / 4), 1e-3f);
      EXPECT_NEAR(child.worldY, target.worldY / std::sqrt(2.0f), 1e-3f);
    }
  }
  sk::SetYDown(false);
}

TEST(SkeletonIk, MixAndTimelinesBlendTheTurnAndATooFarTargetStretches) {
  auto r = Read(ArmJson(R"([{"name":"aim","bones":["aim"],"target":"target","mix":0.5,"stretch":true}])", "[]",
                        R"({"blend":{"ik":{"aim":[{"time":0,"mix":0},{"time":1,"mix":1}]}}})"));
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  k.UpdateWorldTransform();
  const sk::Bone& aim = k.bones[4];
  // Half of the way to 45 degrees; the target lies 14.1 away, the bone is 10 long.
  EXPECT_NEAR(std::atan2(aim.c, aim.a), kPi / 8, 1e-4f);
  EXPECT_NEAR(std::sqrt(aim.a * aim.a + aim.c * aim.c), (std::sqrt(200.0f) / 10 - 1) * 0.5f + 1, 1e-4f);
  const sk::Animation* blend = r->data->FindAnimation("blend");
  ASSERT_NE(blend, nullptr);
  for (const float time : {0.0f, 0.5f, 1.0f}) {
    k.SetToSetupPose();
    for (const sk::Timeline& t : blend->timelines) sk::Timeline_Apply(t, k, time, 1);
    EXPECT_FLOAT_EQ(k.ikConstraints[0].mix, time);
    k.UpdateWorldTransform();
    EXPECT_NEAR(std::atan2(aim.c, aim.a), kPi / 4 * time, 1e-4f) << time;
  }
}

TEST(SkeletonTransform, WorldAndLocalConstraintsMoveTheFollowerAndItsChild) {
  const char* world = R"([{"name":"t","bones":["follower"],"target":"leader","rotation":10,"x":2,"mixY":0}])";
  auto r = Read(ArmJson("[]", world, R"({"off":{"transform":{"t":[{"time":0,"mixRotate":0,"mixX":0}]}}})"));
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  k.UpdateWorldTransform();
  const sk::Bone& follower = k.bones[6];
  const sk::Bone& child = k.bones[8];
  // Turned as the leader plus the offset, moved in x to the leader's point (2, 0).
  EXPECT_NEAR(std::atan2(follower.c, follower.a), 40 * kPi / 180, 1e-4f);
  EXPECT_NEAR(follower.worldX, 50 + 2 * std::cos(30 * kPi / 180), 1e-3f);
  EXPECT_NEAR(follower.worldY, 0, 1e-4f);
  EXPECT_NEAR(child.worldX, follower.worldX + 4 * std::cos(40 * kPi / 180), 1e-3f);
  EXPECT_NEAR(child.worldY, 4 * std::sin(40 * kPi / 180), 1e-3f);
  // Keys that take the mixes to 0 leave the follower where its pose puts it.
  k.SetToSetupPose();
  for (const sk::Timeline& t : r->data->FindAnimation("off")->timelines) sk::Timeline_Apply(t, k, 0, 1);
  k.UpdateWorldTransform();
  EXPECT_NEAR(follower.worldX, 30, 1e-4f);
  EXPECT_NEAR(follower.a, 1, 1e-5f);

  // Local and relative: the leader's local rotation, half of it, added.
  auto l = Read(ArmJson("[]", R"([{"name":"t","bones":["follower"],"target":"leader","local":true,"relative":true,
                                   "mixRotate":0.5,"mixX":0}])"));
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton m(l->data.get());
  m.UpdateWorldTransform();
  EXPECT_NEAR(std::atan2(m.bones[6].c, m.bones[6].a), 15 * kPi / 180, 1e-4f);
  EXPECT_NEAR(m.bones[6].worldX, 30, 1e-4f);
}

// A triangle mesh on the root (plain) and one weighted to the root, with deform
// keys on the first; skin "alt" shows linked meshes of it on another region, one
// taking the parent's deform keys and one not, and turns on an IK that needs it.
std::string MeshJson(const std::string& deformCurve = "") {
  return R"({"skeleton":{"spine":"4.0.64"},
    "bones":[{"name":"root"},{"name":"b","parent":"root","x":5},{"name":"t","parent":"root","x":-10}],
    "slots":[{"name":"s","bone":"root","attachment":"m"},{"name":"w","bone":"root","attachment":"wm"},
             {"name":"s2","bone":"root","attachment":"m2"}],
    "ik":[{"name":"only","bones":["b"],"target":"t","skin":true}],
    "skins":[{"name":"default","attachments":{
        "s":{"m":{"type":"mesh","path":"a","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,10,0,0,10]}},
        "w":{"wm":{"type":"mesh","path":"a","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
                   "vertices":[1,0,0,0,1, 1,0,10,0,1, 1,0,0,10,1]}},
        "s2":{"m2":{"type":"mesh","path":"a","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,10,0,0,10]}}}},
      {"name":"alt","ik":["only"],"attachments":{
        "s":{"m":{"type":"linkedmesh","parent":"m","path":"b"}},
        "s2":{"m2":{"type":"linkedmesh","parent":"m2","path":"b","timelines":false}}}}],
    "animations":{"bend":{"deform":{"default":{
        "s":{"m":[{"time":0,"offset":2,"vertices":[5,0])" + deformCurve + R"(},{"time":1}]},
        "s2":{"m2":[{"time":0,"vertices":[0,0,3]}]}}},
      "attachments":{"default":{"w":{"wm":{"deform":[{"time":0,"offset":2,"vertices":[0,4]}]}}}}}}})";
}

float WorldX(const sk::Skeleton& k, int32_t slot, int32_t vertex) {
  const sk::Slot& s = k.slots[static_cast<size_t>(slot)];
  float out[6];
  sk::VertexAttachment_ComputeWorldVertices(*s.attachment, k, s, 0, 6, out, 0, 2);
  return out[2 * vertex];
}

float WorldY(const sk::Skeleton& k, int32_t slot, int32_t vertex) {
  const sk::Slot& s = k.slots[static_cast<size_t>(slot)];
  float out[6];
  sk::VertexAttachment_ComputeWorldVertices(*s.attachment, k, s, 0, 6, out, 0, 2);
  return out[2 * vertex + 1];
}

TEST(SkeletonDeform, KeysMovePlainAndWeightedVerticesAndFollowTheirCurve) {
  for (const std::string& curve : {std::string(), std::string(R"(,"curve":"stepped")")}) {
    auto r = Read(MeshJson(curve));
    ASSERT_NE(r->data, nullptr) << r->error;
    sk::Skeleton k(r->data.get());
    k.UpdateWorldTransform();
    EXPECT_FLOAT_EQ(WorldX(k, 0, 1), 10) << "setup";
    const sk::Animation* bend = r->data->FindAnimation("bend");
    ASSERT_NE(bend, nullptr);
    for (const sk::Timeline& t : bend->timelines) sk::Timeline_Apply(t, k, 0.5f, 1);
    EXPECT_FLOAT_EQ(WorldX(k, 0, 1), curve.empty() ? 12.5f : 15) << curve;
    EXPECT_FLOAT_EQ(WorldX(k, 0, 0), 0);
    // The weighted mesh: its second influence moved 4 down the bone's y.
    EXPECT_FLOAT_EQ(WorldY(k, 1, 1), 4);
    EXPECT_FLOAT_EQ(WorldY(k, 1, 2), 10);
    // Half way back to the setup pose, then all of it.
    for (const sk::Timeline& t : bend->timelines) sk::Timeline_ApplySetup(t, k, 0.5f);
    EXPECT_FLOAT_EQ(WorldY(k, 1, 1), 2);
    for (const sk::Timeline& t : bend->timelines) sk::Timeline_ApplySetup(t, k, 1);
    EXPECT_FLOAT_EQ(WorldX(k, 0, 1), 10);
  }
  // A bezier whose share runs ahead of time: nearer the next key's 10 than the
  // straight line's 12.5.
  auto r = Read(MeshJson(R"(,"curve":[0.1,0.9,0.2,1])"));
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  k.UpdateWorldTransform();
  for (const sk::Timeline& t : r->data->FindAnimation("bend")->timelines) sk::Timeline_Apply(t, k, 0.5f, 1);
  EXPECT_LT(WorldX(k, 0, 1), 12.0f);
  EXPECT_GT(WorldX(k, 0, 1), 10.0f);
}

TEST(SkeletonLinkedMesh, TakesItsParentsGeometryOnItsOwnRegionAndItsDeformKeysWhenAsked) {
  auto r = Read(MeshJson());
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  const sk::Attachment* parent = k.slots[0].attachment;
  ASSERT_TRUE(k.SetSkinByName("alt"));
  const sk::Attachment* linked = k.slots[0].attachment;
  ASSERT_NE(linked, parent);
  EXPECT_EQ(linked->triangles, parent->triangles);
  EXPECT_EQ(linked->vertices, parent->vertices);
  EXPECT_FLOAT_EQ(linked->uvs[0], 16.0f / 64) << "on region b";
  EXPECT_FLOAT_EQ(parent->uvs[0], 0);
  k.UpdateWorldTransform();
  const sk::Animation* bend = r->data->FindAnimation("bend");
  for (const sk::Timeline& t : bend->timelines) sk::Timeline_Apply(t, k, 0, 1);
  EXPECT_FLOAT_EQ(WorldX(k, 0, 1), 15) << "the parent's keys move the linked mesh";
  EXPECT_FLOAT_EQ(WorldX(k, 2, 1), 10) << "a linked mesh without deform keeps its setup vertices";
  // The IK that needs skin "alt" acts only while it is shown: b turns to face t.
  EXPECT_NEAR(k.bones[1].a, -1, 1e-5f);
  sk::Skeleton plain(r->data.get());
  plain.UpdateWorldTransform();
  EXPECT_NEAR(plain.bones[1].a, 1, 1e-5f);
}

TEST(SkeletonConstraintData, RefusesConstraintsAndKeysThatNameWhatIsNotThere) {
  const struct {
    std::string json, error;
  } cases[] = {
      {ArmJson(R"([{"name":"x","bones":["upper","target"],"target":"aim"}])", "[]"),
       "ik constraint 'x': the second bone is not the child of the first"},
      {ArmJson(R"([{"name":"x","bones":["upper"],"target":"nobody"}])", "[]"), "ik constraint 'x': target 'nobody' does not exist"},
      {ArmJson(R"([{"name":"x","bones":["upper"],"target":"upper"}])", "[]"), "ik constraint 'x': a bone is its own target"},
      {ArmJson("[]", R"([{"name":"x","bones":["ghost"],"target":"leader"}])"), "transform constraint 'x': bone 'ghost' does not exist"},
      {ArmJson("[]", "[]", R"({"a":{"ik":{"x":[{"time":0}]}}})"), "animation 'a', ik constraint 'x': no such constraint"},
      {ArmJson("[]", "[]", R"({"a":{"path":{"x":[{"time":0}]}}})"), "animation 'a', path constraint 'x': no such constraint"},
  };
  for (const auto& c : cases) {
    auto r = Read(c.json);
    EXPECT_EQ(r->data, nullptr) << c.error;
    EXPECT_EQ(r->error, c.error);
  }
  std::string m = MeshJson();
  const std::string outside = R"("offset":2,"vertices":[5,0])";
  m.replace(m.find(outside), outside.size(), R"("offset":5,"vertices":[5,0])");
  auto r = Read(m);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(r->error, "animation 'bend', deform of attachment 'm' of slot 's': a key's vertices lie outside the attachment");
  std::string linked = MeshJson();
  const std::string parent = R"("parent":"m","path":"b"})";
  linked.replace(linked.find(parent), parent.size(), R"("parent":"zz","path":"b"})");
  r = Read(linked);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(r->error, "attachment 'm' of slot 's': parent mesh 'zz' is not in skin 'default'");
}

}  // namespace
