// Path constraints: bones placed along a path attachment (open and closed, at an
// even pace or by the curve parameter), turned to its tangent or along a chain,
// with their mixes and timelines, on small skeletons written for each test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "libs/skeleton/AnimationState.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

const char kAtlas[] = "rig.png\nsize: 64,64\na\nbounds: 0,0,16,16\n";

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

// Paths on slot "p" of bone "track", turned 90 degrees, so a path along x lies
// along world y: "line" from 0 to 30 with even handles, "slow" whose handles sit
// on its start (x = 30 t^3 in the curve parameter), and "square", closed, 10 a
// side with straight edges. Three 5-long bones "b0" to "b2" follow the constraint.
std::string PathJson(const std::string& constraint, const std::string& animations = "{}") {
  return R"({"skeleton":{"spine":"4.0.64"},
    "bones":[{"name":"root"},{"name":"track","parent":"root","rotation":90},
      {"name":"b0","parent":"root","length":5},{"name":"b1","parent":"b0","x":5,"length":5},
      {"name":"b2","parent":"b1","x":5,"length":5},{"name":"b2child","parent":"b2","x":5}],
    "slots":[{"name":"p","bone":"track","attachment":"line"}],
    "path":[)" + constraint + R"(],
    "skins":[{"name":"default","attachments":{"p":{
      "line":{"type":"path","vertexCount":6,"lengths":[30,30],"vertices":[-10,0,0,0,10,0,20,0,30,0,40,0]},
      "slow":{"type":"path","vertexCount":6,"constantSpeed":false,"lengths":[30],"vertices":[0,0,0,0,0,0,0,0,30,0,30,0]},
      "fast":{"type":"path","vertexCount":6,"lengths":[30],"vertices":[0,0,0,0,0,0,0,0,30,0,30,0]},
      "square":{"type":"path","closed":true,"vertexCount":12,"lengths":[10,20,30,40],"vertices":[
        0,3.3333333,0,0,3.3333333,0, 6.6666667,0,10,0,10,3.3333333,
        10,6.6666667,10,10,6.6666667,10, 3.3333333,10,0,10,0,6.6666667]}}}}],
    "animations":)" + animations + "}";
}

float Angle(const sk::Bone& b) { return std::atan2(b.c, b.a); }

void Show(sk::Skeleton& k, const char* path) {
  k.slots[0].attachment = k.GetAttachment(0, path);
  ASSERT_NE(k.slots[0].attachment, nullptr) << path;
}

TEST(SkeletonPath, TangentModePlacesBonesAlongThePathAndPastItsEnd) {
  // Percent position 0.5 on the 30-long line (world y), length spacing: the bones
  // sit 5 apart from 15 and face along it; at 1.2 they go on straight past the end.
  const struct {
    const char* position;
    float first;
  } cases[] = {{"0.5", 15}, {"1.2", 36}, {"-0.1", -3}};
  for (const auto& c : cases) {
    auto r = Read(PathJson(std::string(R"({"name":"c","bones":["b0","b1","b2"],"target":"p","position":)") +
                           c.position + "}"));
    ASSERT_NE(r->data, nullptr) << r->error;
    sk::Skeleton k(r->data.get());
    k.UpdateWorldTransform();
    for (int i = 0; i < 3; ++i) {
      const sk::Bone& b = k.bones[static_cast<size_t>(2 + i)];
      EXPECT_NEAR(b.worldX, 0, 1e-3f) << c.position << " bone " << i;
      EXPECT_NEAR(b.worldY, c.first + 5.0f * i, 1e-3f) << c.position << " bone " << i;
      EXPECT_NEAR(Angle(b), kPi / 2, 1e-4f) << c.position << " bone " << i;
    }
    // The child of the last bone follows it.
    EXPECT_NEAR(k.bones[5].worldY, c.first + 15, 1e-3f) << c.position;
  }
}

TEST(SkeletonPath, AClosedPathWrapsAroundAndTurnsAtItsCorners) {
  const struct {
    float position;
    float x, y, degrees;
  } cases[] = {
      // Fixed positions along the square (in the track's frame x runs along world y,
      // y along world -x): 5 on the first edge, 15 up the second, 45 wrapped to 5.
      {5, 0, 5, 90},
      {15, -5, 10, 180},
      {45, 0, 5, 90},
      {-5, -5, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = Read(PathJson(R"({"name":"c","bones":["b0"],"target":"p","positionMode":"fixed","position":)" +
                           std::to_string(c.position) + "}"));
    ASSERT_NE(r->data, nullptr) << r->error;
    sk::Skeleton k(r->data.get());
    Show(k, "square");
    k.UpdateWorldTransform();
    const sk::Bone& b = k.bones[2];
    EXPECT_NEAR(b.worldX, c.x, 1e-3f) << c.position;
    EXPECT_NEAR(b.worldY, c.y, 1e-3f) << c.position;
    EXPECT_NEAR(std::remainder(Angle(b) * 180 / kPi - c.degrees, 360.0f), 0, 1e-2f) << c.position;
  }
}

TEST(SkeletonPath, ConstantSpeedMeasuresTheCurveAsPosedAndOtherwiseTheParameter) {
  // x = 30 t^3: half of the setup length is the curve's middle (t 0.5, 3.75)
  // without constant speed, and half of the distance (15) with it.
  const struct {
    const char* path;
    float y;
  } cases[] = {{"slow", 3.75f}, {"fast", 15}};
  for (const auto& c : cases) {
    auto r = Read(PathJson(R"({"name":"c","bones":["b0"],"target":"p","position":0.5})"));
    ASSERT_NE(r->data, nullptr) << r->error;
    sk::Skeleton k(r->data.get());
    Show(k, c.path);
    k.UpdateWorldTransform();
    EXPECT_NEAR(k.bones[2].worldY, c.y, 0.2f) << c.path;
    EXPECT_NEAR(k.bones[2].worldX, 0, 1e-4f) << c.path;
  }
}

TEST(SkeletonPath, AChainStaysJoinedAroundACornerAndChainScaleStretches) {
  // From 5 on the square's first edge, each bone aims at the place 5 further on:
  // round the corner at 10 the chain bends, and each bone starts at the end of
  // the one before.
  auto r = Read(PathJson(R"({"name":"c","bones":["b0","b1","b2"],"target":"p","positionMode":"fixed",
                              "position":5,"rotateMode":"chain"})"));
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  Show(k, "square");
  k.UpdateWorldTransform();
  for (int i = 0; i < 2; ++i) {
    const sk::Bone& b = k.bones[static_cast<size_t>(2 + i)];
    const sk::Bone& next = k.bones[static_cast<size_t>(3 + i)];
    EXPECT_NEAR(next.worldX, b.worldX + 5 * b.a, 1e-3f) << i;
    EXPECT_NEAR(next.worldY, b.worldY + 5 * b.c, 1e-3f) << i;
  }
  EXPECT_NEAR(Angle(k.bones[2]), kPi / 2, 1e-3f) << "the first edge";
  EXPECT_NEAR(k.bones[3].a, -1, 1e-3f) << "round the corner, along the second edge";

  // Fixed spacing 8 on the line: each 5-long bone stretched to 8.
  auto s = Read(PathJson(R"({"name":"c","bones":["b0","b1"],"target":"p","rotateMode":"chainScale",
                              "spacingMode":"fixed","spacing":8})"));
  ASSERT_NE(s->data, nullptr) << s->error;
  sk::Skeleton m(s->data.get());
  m.UpdateWorldTransform();
  EXPECT_NEAR(m.bones[2].WorldScaleX(), 8.0f / 5, 1e-3f);
  EXPECT_NEAR(m.bones[3].worldY, 8, 1e-3f);
  EXPECT_NEAR(m.bones[3].WorldScaleX(), 8.0f / 5, 1e-3f);
}

TEST(SkeletonPath, MixesAndTimelinesBlendThePlacement) {
  auto r = Read(PathJson(R"({"name":"c","bones":["b0"],"target":"p","position":0.5,"mixRotate":0.5,"mixX":0})",
                         R"({"move":{"path":{"c":{"position":[{"time":0,"value":0},{"time":1,"value":1}],
                                                  "mix":[{"time":0,"mixRotate":1,"mixX":1}]}}}})"));
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  k.UpdateWorldTransform();
  // Half the turn toward 90 degrees; y (mixY takes mixX's 0) kept at the pose's 0.
  EXPECT_NEAR(Angle(k.bones[2]), kPi / 4, 1e-4f);
  EXPECT_NEAR(k.bones[2].worldY, 0, 1e-4f);
  const sk::Animation* move = r->data->FindAnimation("move");
  ASSERT_NE(move, nullptr);
  for (const float time : {0.25f, 0.5f}) {
    k.SetToSetupPose();
    for (const sk::Timeline& t : move->timelines) sk::Timeline_Apply(t, k, time, 1);
    EXPECT_FLOAT_EQ(k.pathConstraints[0].position, time);
    k.UpdateWorldTransform();
    EXPECT_NEAR(Angle(k.bones[2]), kPi / 2, 1e-4f) << time;
    EXPECT_NEAR(k.bones[2].worldX, 0, 1e-4f) << time;
    EXPECT_NEAR(k.bones[2].worldY, 30 * time, 1e-3f) << "mixY takes mixX's 1";
  }
  for (const sk::Timeline& t : move->timelines) sk::Timeline_ApplySetup(t, k, 1);
  EXPECT_FLOAT_EQ(k.pathConstraints[0].position, 0.5f);
  EXPECT_FLOAT_EQ(k.pathConstraints[0].mixX, 0);
  // No path shown on the slot: the bones keep their pose.
  k.SetToSetupPose();
  k.slots[0].attachment = nullptr;
  k.UpdateWorldTransform();
  EXPECT_NEAR(Angle(k.bones[2]), 0, 1e-6f);
}

TEST(SkeletonPath, AConstraintThatNeedsASkinActsOnlyWhileItIsShown) {
  std::string json = PathJson(R"({"name":"c","bones":["b0"],"target":"p","position":0.5,"skin":true})");
  const std::string skins = R"("skins":[)";
  json.replace(json.find(skins), skins.size(), R"("skins":[{"name":"alt","path":["c"]},)");
  auto r = Read(json);
  ASSERT_NE(r->data, nullptr) << r->error;
  sk::Skeleton k(r->data.get());
  k.UpdateWorldTransform();
  EXPECT_NEAR(k.bones[2].worldY, 0, 1e-4f);
  ASSERT_TRUE(k.SetSkinByName("alt"));
  k.UpdateWorldTransform();
  EXPECT_NEAR(k.bones[2].worldY, 15, 1e-3f);
}

TEST(SkeletonPathData, RefusesConstraintsPathsAndKeysThatDoNotHoldTogether) {
  const std::string line = R"("lengths":[30,30])";
  auto withLine = [&](const std::string& to) {
    std::string j = PathJson(R"({"name":"c","bones":["b0"],"target":"p"})");
    j.replace(j.find(line), line.size(), to);
    return j;
  };
  const struct {
    std::string json, error;
  } cases[] = {
      {PathJson(R"({"name":"c","bones":["b0"],"target":"nobody"})"), "path constraint 'c': target slot 'nobody' does not exist"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"b0"})"), "path constraint 'c': target slot 'b0' does not exist"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"p","rotateMode":"spin"})"), "path constraint 'c': unknown rotate mode 'spin'"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"p","spacingMode":"wide"})"), "path constraint 'c': unknown spacing mode 'wide'"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"p"},{"name":"c","bones":["b1"],"target":"p"})"),
       "path constraint 'c' is declared twice"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"p"})", R"({"a":{"path":{"x":{"position":[{"time":0}]}}}})"),
       "animation 'a', path constraint 'x': no such constraint"},
      {PathJson(R"({"name":"c","bones":["b0"],"target":"p"})", R"({"a":{"path":{"c":{"wobble":[{"time":0}]}}}})"),
       "animation 'a', path constraint 'c', wobble: this path constraint timeline is not supported"},
      {withLine(R"("lengths":[])"), "attachment 'line' of slot 'p': lengths must give one number a curve"},
      {withLine(R"("lengths":[30,20])"), "attachment 'line' of slot 'p': lengths must be numbers that do not go back"},
  };
  for (const auto& c : cases) {
    auto r = Read(c.json);
    EXPECT_EQ(r->data, nullptr) << c.error;
    EXPECT_EQ(r->error, c.error);
  }
  std::string two = PathJson(R"({"name":"c","bones":["b0"],"target":"p"})");
  const std::string count = R"("vertexCount":6,"lengths":[30,30],"vertices":[-10,0,0,0,10,0,20,0,30,0,40,0])";
  two.replace(two.find(count), count.size(), R"("vertexCount":3,"lengths":[0],"vertices":[-10,0,0,0,10,0])");
  auto r = Read(two);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(r->error, "attachment 'line' of slot 'p': a path needs three vertices a point and, open, two points or more");
}

}  // namespace
