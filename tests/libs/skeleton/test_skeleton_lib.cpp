// The skeleton runtime on its own: the JSON and atlas readers and what they
// refuse, posing with the inherit modes and y-down, weighted meshes, timelines
// and curves, tracks with mixing and events, bounds and clipping. Rigs come from
// the game data writer's skeleton writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libs/skeleton/AnimationState.h"
#include "libs/skeleton/Json.h"
#include "tools/gamedata/SkeletonWriter.h"

namespace {

// Holds what one load produced, so a test can look at the data or, when that is null, at the error
// that explains it.
struct Loaded {
  // Members are destroyed in reverse order, so the atlas, being declared first, outlives the data
  // that was read against it.
  sk::Atlas atlas;
  std::unique_ptr<sk::SkeletonData> data;
  std::string error;
};

// Writes the description out as atlas and JSON text and reads both back, so each test goes through
// the writer and the readers together. The atlas comes first because the JSON reader looks up
// regions in it. If either step fails, data stays null and error holds the message; callers check
// data before they use it.
std::unique_ptr<Loaded> Load(const zrpack::SkeletonDesc& d) {
  auto l = std::make_unique<Loaded>();
  const std::string atlas = zrpack::SkeletonAtlas(d), json = zrpack::SkeletonJson(d);
  if (!sk::Atlas_Parse(atlas.data(), atlas.size(), &l->atlas, &l->error)) return l;
  l->data = sk::SkeletonData_ReadJson(json.data(), json.size(), l->atlas, &l->error);
  return l;
}

// Positions count bytes from 0 and give the place where reading stopped, which can lie past the
// character at fault: in the unknown escape case the q is byte 2 and the report says 3. Text that
// ends too soon is reported at its length, as with 4 for the unclosed string.
TEST(SkeletonJsonText, RefusesMalformedTextWithItsPosition) {
  // 200 open brackets go far beyond the depth limit, so the reader has to stop by itself at byte
  // 65 and not at the end of the text.
  const std::string deep(200, '[');
  const struct {
    std::string text, error;
  } cases[] = {
      {"{\"a\":}", "JSON error at byte 5: value expected"},
      {"[-]", "JSON error at byte 2: bad number"},
      {"{\"a\":1,}", "JSON error at byte 7: member name expected"},
      {"[1 2]", "JSON error at byte 3: ',' or ']' expected"},
      {"\"abc", "JSON error at byte 4: text ends inside a string"},
      {"1e999", "JSON error at byte 5: number out of range"},
      {"{} x", "JSON error at byte 3: text after the value"},
      {deep, "JSON error at byte 65: nesting too deep"},
      {"\"\\q\"", "JSON error at byte 3: unknown escape"},
  };
  for (const auto& c : cases) {
    sk::JsonValue v;
    std::string error;
    EXPECT_FALSE(sk::Json_Parse(c.text.data(), c.text.size(), &v, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  sk::JsonValue v;
  const std::string ok = "{\"s\":\"a\\u00e9\\ud83d\\ude00\",\"n\":-1.5e2,\"b\":true,\"z\":null}";
  ASSERT_TRUE(sk::Json_Parse(ok.data(), ok.size(), &v, nullptr));
  EXPECT_EQ(v.Str("s", ""), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(v.Num("n", 0), -150);
  EXPECT_TRUE(v.Bool("b", false));
}

TEST(SkeletonAtlasText, ReadsPagesAndRegionsAndRefusesBadLines) {
  const zrpack::SkeletonDesc rig = zrpack::SkeletonTestRig();
  // The added page begins with a blank line, which ends the page before it. Its region uses the
  // older keys xy, size, orig and offset instead of bounds, so both spellings are read in one
  // text.
  const std::string text = zrpack::SkeletonAtlas(rig) + "\nsecond.png\nsize: 32,16\npma: true\nold\nxy: 2, 3\nsize: 4, 5\norig: 8, 10\noffset: 1, 2\nrotate: true\n";
  sk::Atlas atlas;
  std::string error;
  ASSERT_TRUE(sk::Atlas_Parse(text.data(), text.size(), &atlas, &error)) << error;
  ASSERT_EQ(atlas.pages.size(), 2u);
  EXPECT_EQ(atlas.pages[0].name, "rig.png");
  EXPECT_TRUE(atlas.pages[1].pma);
  const sk::AtlasRegion* head = atlas.FindRegion("head");
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->u, 16.0f / 64);
  EXPECT_FLOAT_EQ(head->v2, 16.0f / 64);
  const sk::AtlasRegion* old = atlas.FindRegion("old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->page, 1);
  // The word true in a rotate line stands for 90 degrees; a number is accepted too, but 45 is
  // refused in the table below.
  EXPECT_EQ(old->degrees, 90);
  EXPECT_EQ(old->originalWidth, 8);
  EXPECT_FLOAT_EQ(old->offsetY, 2);
  EXPECT_FLOAT_EQ(old->u2, (2 + 5) / 32.0f);  // rotated: the packed height runs along u

  const struct {
    std::string text, error;
  } bad[] = {
      {"p.png\nsize: 0,4\n", "atlas line 2: bad page size"},
      {"p.png\nsize: 4,4\nbounds: 0,0,1,1\n", "atlas line 3: unknown page key"},
      {"p.png\nsize: 4,4\n\nbounds: 0,0,1,1\n", "atlas line 4: page name expected"},
      {"p.png\nsize: 4,4\nr\nbounds: 0,0,x,1\n", "atlas line 4: bad bounds"},
      {"p.png\nsize: 4,4\nr\nbounds: 2,2,4,4\n", "atlas region 'r' lies outside its page"},
      {"p.png\nsize: 4,4\nr\nrotate: 45\n", "atlas line 4: only rotations of 0 and 90 degrees are supported"},
      {"p.png\nsize: 4,4\nr\nwhat: 1\n", "atlas line 4: unknown region key"},
      {"p.png\n", "atlas line 0: a page has no size"},
      {"p.png\nsize: 99999999,4\n", "atlas line 2: bad page size"},
  };
  // The atlas and error string are reused from the successful parse and from case to case, so each
  // failure must replace the old message, not append to it.
  for (const auto& c : bad) {
    EXPECT_FALSE(sk::Atlas_Parse(c.text.data(), c.text.size(), &atlas, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SkeletonReader, LoadsTheRig) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  const sk::SkeletonData& d = *l->data;
  EXPECT_EQ(d.bones.size(), 6u);
  EXPECT_EQ(d.slots.size(), 7u);
  ASSERT_EQ(d.skins.size(), 2u);
  EXPECT_EQ(d.defaultSkin, 0);
  ASSERT_EQ(d.animations.size(), 2u);
  EXPECT_FLOAT_EQ(d.FindAnimation("walk")->duration, 1.0f);
  EXPECT_FLOAT_EQ(d.FindAnimation("wave")->duration, 0.5f);
  // Attachments are found by slot index and name together, which is why the slot name is turned
  // into an index first.
  const sk::Attachment* body = d.skins[0]->Get(d.FindSlot("body"), "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->type, sk::AttachmentType::kMesh);
  EXPECT_FALSE(body->bones.empty());  // weighted
  // Counts floats, not vertices: 8 vertices with an x and a y each make 16.
  EXPECT_EQ(body->worldVerticesLength, 16);
  // The clip's end slot is given by name in the file and must arrive as an index into the slots.
  EXPECT_EQ(d.skins[0]->Get(d.FindSlot("clip"), "clip")->endSlot, d.FindSlot("head"));
  // The second skin uses the same slot and attachment name as the default one but shows another
  // region; the skin switching test relies on this.
  EXPECT_EQ(d.skins[1]->Get(d.FindSlot("head"), "head")->region->name, "head_red");
}

// Each case changes the rig in one way the runtime does not take.
TEST(SkeletonReader, RefusesWhatItCannotBuildWithAClearError) {
  using Desc = zrpack::SkeletonDesc;
  // The changes are lambdas without captures, so they convert to plain function pointers. They
  // reach into the rig by position, so reordering its bones, attachments, timelines or keys
  // changes what a case tests. Some numbers to know: a weighted vertex is stored as a count
  // followed by bone, x, y and weight, so vertices[1] is a bone index; and with 7 slots an offset
  // of -9 falls before the first place for any slot.
  const struct {
    const char* what;
    void (*change)(Desc&);
    std::string error;
  } cases[] = {
      {"ik", [](Desc& d) { d.rawParts["ik"] = "[{\"name\":\"a\"}]"; }, "ik constraint 'a': no bones"},
      {"transform", [](Desc& d) { d.rawParts["transform"] = "[{\"name\":\"a\"}]"; },
       "transform constraint 'a': no bones"},
      {"path", [](Desc& d) { d.rawParts["path"] = "[{\"name\":\"a\"}]"; }, "path constraint 'a': no bones"},
      {"version", [](Desc& d) { d.version = "3.8.99"; }, "skeleton was exported for version 3.8.99; this runtime reads 4.0"},
      {"parent", [](Desc& d) { d.bones[1].parent = "nobody"; }, "bone 'spine0': parent 'nobody' is not an earlier bone"},
      {"two roots", [](Desc& d) { d.bones[2].parent = ""; }, "bone 'spine1' has no parent (only the first bone may be the root)"},
      {"slot bone", [](Desc& d) { d.slots[0].bone = "x"; }, "slot 'body': bone 'x' does not exist"},
      {"triangle", [](Desc& d) { d.skins[0].attachments[0].triangles[0] = 99; },
       "attachment 'body' of slot 'body': a triangle names a vertex that does not exist"},
      {"weighted bone", [](Desc& d) { d.skins[0].attachments[0].vertices[1] = 40; },
       "attachment 'body' of slot 'body': weighted vertex names a bone that does not exist"},
      {"weights short", [](Desc& d) { d.skins[0].attachments[0].vertices.pop_back(); },
       "attachment 'body' of slot 'body': weighted vertices end early"},
      {"region", [](Desc& d) { d.skins[0].attachments[2].path = "nothere"; },
       "attachment 'head' of slot 'head': region 'nothere' is not in the atlas"},
      {"linked mesh", [](Desc& d) { d.skins[0].attachments[2].type = "linkedmesh"; },
       "attachment 'head' of slot 'head': a linked mesh names no parent"},
      {"polygon", [](Desc& d) { d.skins[0].attachments[5].vertexCount = 2; },
       "attachment 'hitbox' of slot 'hitbox': a polygon needs 3 or more vertices"},
      {"timeline", [](Desc& d) { d.animations[0].timelines[0].kind = "wiggle"; },
       "animation 'walk', bone 'spine0', wiggle: this bone timeline is not supported"},
      {"key order", [](Desc& d) { d.animations[0].timelines[0].keys[2].time = 0.1f; },
       "animation 'walk', bone 'spine0', rotate: key times must not go back"},
      {"draw order", [](Desc& d) { d.animations[1].timelines[2].keys[0].offsets[0].second = -9; },
       "animation 'wave': drawOrder offset moves a slot outside the order"},
      {"event", [](Desc& d) { d.animations[0].timelines[3].keys[0].text = "nope"; }, "animation 'walk': event 'nope' is not declared"},
      {"deform", [](Desc& d) { d.animations[0].rawParts["deform"] = "{\"default\":{\"body\":{\"body\":[{\"offset\":99,\"vertices\":[1]}]}}}"; },
       "animation 'walk', deform of attachment 'body' of slot 'body': a key's vertices lie outside the attachment"},
      {"unknown part", [](Desc& d) { d.animations[0].rawParts["sound"] = "[]"; }, "animation 'walk': unknown part 'sound'"},
      {"ik keys", [](Desc& d) { d.animations[0].rawParts["ik"] = "{\"a\":[{}]}"; },
       "animation 'walk', ik constraint 'a': no such constraint"},
  };
  for (const auto& c : cases) {
    // Each case starts from a new rig, so one change can't hide or cause the error of the next.
    Desc d = zrpack::SkeletonTestRig();
    c.change(d);
    auto l = Load(d);
    EXPECT_EQ(l->data, nullptr) << c.what;
    // The whole message is compared, so the wording, and the path of names that leads to the
    // fault, are part of what the reader promises.
    EXPECT_EQ(l->error, c.error) << c.what;
  }
}

// World positions of the rig at setup: spine bones stand 20 apart up the y axis,
// mirrored when y points down.
TEST(SkeletonPose, WorldTransformFollowsTheHierarchyAndYDown) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  for (bool yDown : {false, true}) {
    // Set before the skeleton is built and posed, so the whole pose is made under one direction.
    // The same loaded data serves both passes.
    sk::SetYDown(yDown);
    sk::Skeleton s(l->data.get());
    s.x = 100;
    s.y = 50;
    s.UpdateWorldTransform();
    // Turns heights above the skeleton's own y of 50 into world y: spine2, 40 up, lands at 90 with
    // y up and at 10 with y down.
    const float dir = yDown ? -1.0f : 1.0f;
    const sk::Bone& top = s.bones[3];  // spine2
    EXPECT_NEAR(top.worldX, 100, 1e-4);
    EXPECT_NEAR(top.worldY, 50 + dir * 40, 1e-4);
    const sk::Bone& arm = s.bones[4];  // armL: 10 up the last spine bone, pointing left
    EXPECT_NEAR(arm.worldY, 50 + dir * 50, 1e-4);
    // 180 and -180 degrees are the same direction, and the sign can differ between the two passes,
    // so the size alone is compared.
    EXPECT_NEAR(std::fabs(arm.WorldRotationX()), 180, 1e-3);
    // The weighted body lands on its columns at every row.
    const sk::Slot& body = s.slots[0];
    // Eight vertices as x, y pairs. Each row takes four floats, the left vertex then the right
    // one, so row r starts at v[4 * r] and its right x is at v[4 * r + 2]; row 3 stands 60 from
    // the base.
    float v[16];
    sk::VertexAttachment_ComputeWorldVertices(*body.attachment, s, body, 0, 16, v, 0, 2);
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(v[4 * r], 100 - 8, 1e-3);
      EXPECT_NEAR(v[4 * r + 2], 100 + 8, 1e-3);
      EXPECT_NEAR(v[4 * r + 1], 50 + dir * 20 * r, 1e-3);
    }
  }
  // The direction is a setting outside the skeleton and would carry over into later tests. No
  // ASSERT stands after the first change, so this line is reached even when a check fails.
  sk::SetYDown(false);
}

// The child has a local rotation of 90, under a root turned by 30 and scaled by 2. A mode that
// inherits rotation gives 30 + 90 = 120, one that does not gives 90; a mode that inherits scale
// gives 2, otherwise 1. The root's scale is equal on both axes, so the child's scale is 2
// whichever way it points and no shear disturbs the angle. Nothing is mirrored here, so noScale
// and noScaleOrReflection agree.
TEST(SkeletonPose, InheritModes) {
  zrpack::SkeletonDesc d = zrpack::SkeletonTestRig(1);
  d.bones[0].rotation = 30;
  d.bones[0].scaleX = 2;
  d.bones[0].scaleY = 2;
  const struct {
    const char* mode;
    float rotation, scale;
  } cases[] = {{"normal", 120, 2}, {"onlyTranslation", 90, 1}, {"noRotationOrReflection", 90, 2},
               {"noScale", 120, 1}, {"noScaleOrReflection", 120, 1}};
  for (const auto& c : cases) {
    d.bones[1].transform = c.mode;
    auto l = Load(d);
    ASSERT_NE(l->data, nullptr) << l->error;
    sk::Skeleton s(l->data.get());
    s.UpdateWorldTransform();
    EXPECT_NEAR(s.bones[1].WorldRotationX(), c.rotation, 1e-3) << c.mode;
    EXPECT_NEAR(s.bones[1].WorldScaleX(), c.scale, 1e-4) << c.mode;
  }
}

TEST(SkeletonTimelines, LinearSteppedAndBezierKeys) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  const sk::Animation* walk = l->data->FindAnimation("walk");
  // Key values are offsets from the bone's setup rotation, not angles of their own, so this
  // timeline starts at 0 although the bone stands at 90.
  const sk::Timeline& spin = walk->timelines[0];  // bezier 0 -> 10 over 0.5 s, then linear back
  const sk::Timeline& arm = walk->timelines[1];   // stepped 0, then 45 -> 0 linear
  // On the straight parts the values follow from the keys: at 0.75 s half of the way back is done,
  // so 10 gives 5 and 45 gives 22.5. Time 2 is past the last key and holds its value. The stepped
  // key must give exactly 0 up to 0.5 s and exactly 45 there, so its tolerance is 0.
  const struct {
    const sk::Timeline* t;
    float time, value, tolerance;
  } cases[] = {
      {&spin, 0, 0, 1e-5f},     {&spin, 0.25f, 5, 0.05f}, {&spin, 0.5f, 10, 1e-5f},
      {&spin, 0.75f, 5, 1e-4f}, {&spin, 2, 0, 1e-5f},     {&arm, 0.49f, 0, 0},
      {&arm, 0.5f, 45, 0},      {&arm, 0.75f, 22.5f, 1e-4f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.t->ValueAt(c.time, 0), c.value, c.tolerance) << c.time;
  // The curve eases: a quarter into the segment it has not yet gone a quarter of the way.
  EXPECT_LT(spin.ValueAt(0.125f, 0), 2.5f);
}

// Collects what the listener hears; an entry in names and the one at the same index in tracks
// belong to the same event.
struct Heard {
  std::vector<std::string> names;
  std::vector<int> tracks;
};

// A plain function with no state of its own: it finds the Heard through rendererObject, which must
// be set before the state is applied, and the event names through the skeleton data given to the
// AnimationStateData. The casts rely on both pointers being of those types.
void Listen(sk::AnimationState* state, int32_t type, int32_t track, const sk::Event* e) {
  auto* h = static_cast<Heard*>(state->rendererObject);
  const auto* data = static_cast<const sk::SkeletonData*>(state->data->skeletonData);
  // Other kinds of notice are dropped before the event is looked at.
  if (type != sk::kEventKey) return;
  h->names.push_back(data->events[static_cast<size_t>(e->data)].name + "@" + std::to_string(e->time));
  h->tracks.push_back(track);
}

TEST(SkeletonAnimationState, EventsFireOncePerPassedKeyAcrossLoops) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  // The counts place walk's two keys at 0.25 s and between 0.5 and 0.8 s of a one second loop. A
  // step of 3.5 s passes seven keys in all, but the skipped loops count once: 2 for them and 1 for
  // the last half loop.
  const struct {
    std::vector<float> steps;
    size_t heard;
  } cases[] = {
      {{0.2f}, 0},               // before the first key
      {{0.25f}, 1},              // exactly on a key
      {{0.2f, 0.1f, 0.5f}, 2},   // 0.3 then 0.8
      {{0.8f, 0.5f}, 3},         // wraps: 0.8 then 1.3 (0.3)
      {{3.5f}, 3},               // whole loops skipped fire once, then the part of the last
  };
  for (const auto& c : cases) {
    // The skeleton, state and listener's record are new for each case, since a track remembers how
    // far it has played.
    sk::Skeleton s(l->data.get());
    sk::AnimationStateData sd(l->data.get());
    sk::AnimationState st(&sd);
    Heard h;
    st.rendererObject = &h;
    st.listener = Listen;
    st.SetAnimation(0, l->data->FindAnimation("walk"), true);
    // Applied at time 0 before any step; an event wrongly fired here would spoil the counts below.
    st.Apply(s);
    for (float d : c.steps) {
      st.Update(d);
      st.Apply(s);
    }
    EXPECT_EQ(h.names.size(), c.heard) << c.steps.size();
  }
}

TEST(SkeletonAnimationState, MixesOverTheMixDurationAndReturnsUnkeyedPartsToSetup) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton s(l->data.get());
  sk::AnimationStateData sd(l->data.get());
  // The mix time belongs to this ordered pair, from walk to wave. An unknown name is refused with
  // false.
  ASSERT_TRUE(sd.SetMixByName("walk", "wave", 0.2f));
  EXPECT_FALSE(sd.SetMixByName("walk", "nothing", 0.2f));
  sk::AnimationState st(&sd);
  st.SetAnimation(0, l->data->FindAnimation("walk"), true);
  st.Update(0.5f);
  st.Apply(s);
  EXPECT_NEAR(s.bones[1].rotation, 90 + 10, 1e-3);  // spine0 at the walk's peak
  // Walk is not dropped at once: the new entry keeps it as mixingFrom and it plays on while it
  // fades out.
  sk::TrackEntry* e = st.SetAnimation(0, l->data->FindAnimation("wave"), false);
  ASSERT_NE(e->mixingFrom, nullptr);
  EXPECT_FLOAT_EQ(e->mixDuration, 0.2f);
  st.Update(0.1f);  // half the mix: walk at 0.6 s, wave at 0.1 s
  st.Apply(s);
  // Walk kept running during the mix, so it is read at 0.6 s: 10 falls to 8, giving 98. Half mixed
  // out towards the setup 90, the bone stands at 94.
  const float walkAt = 90 + l->data->FindAnimation("walk")->timelines[0].ValueAt(0.6f, 0);
  EXPECT_NEAR(s.bones[1].rotation, walkAt + (90 - walkAt) * 0.5f, 1e-3);  // only walk keys spine0
  EXPECT_NEAR(s.bones[5].rotation, -90 + 18 * 0.5f, 1e-3);                // wave's armR, half in
  // Two steps of 0.1f add up to exactly 0.2f, so the mix reaches its full duration here and walk
  // is let go on this apply.
  st.Update(0.1f);
  st.Apply(s);
  EXPECT_EQ(e->mixingFrom, nullptr);  // the mix is over
  EXPECT_NEAR(s.bones[1].rotation, 90, 1e-3);
  // A track cleared with a mix-out returns to setup through the empty animation.
  st.SetEmptyAnimation(0, 0.5f);
  // The track is not empty yet: a shared animation without keys is current on it until the track
  // is cleared.
  EXPECT_EQ(st.GetCurrent(0)->animation, sk::EmptyAnimation());
  st.ClearTrack(0);
  EXPECT_EQ(st.GetCurrent(0), nullptr);
  // With no track left there is nothing to apply, and the result says so.
  EXPECT_FALSE(st.Apply(s));
}

TEST(SkeletonAnimationState, DrawOrderAndAttachmentKeys) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton s(l->data.get());
  sk::AnimationStateData sd(l->data.get());
  sk::AnimationState st(&sd);
  st.SetAnimation(0, l->data->FindAnimation("wave"), false);
  st.Update(0.1f);
  st.Apply(s);
  // The list holds slot indices in drawing order. Slot 4 goes from place 4 to place 1, and slots 1
  // to 3 each move up by one to fill the gap.
  EXPECT_EQ(s.drawOrder, (std::vector<int32_t>{0, 4, 1, 2, 3, 5, 6}));  // armR moved 3 back
  EXPECT_NE(s.slots[3].attachment, nullptr);
  st.Update(0.2f);
  st.Apply(s);
  EXPECT_EQ(s.slots[3].attachment, nullptr);  // hidden at 0.25 s
  // Brings back the attachments and the draw order together.
  s.SetSlotsToSetupPose();
  EXPECT_NE(s.slots[3].attachment, nullptr);
  EXPECT_EQ(s.drawOrder[1], 1);
}

TEST(SkeletonSkins, SwitchingSkinsSwapsShownAttachments) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton s(l->data.get());
  // No skin has been chosen yet, so the attachment comes from the default skin.
  EXPECT_EQ(s.slots[2].attachment->region->name, "head");
  ASSERT_TRUE(s.SetSkinByName("red"));
  EXPECT_EQ(s.slots[2].attachment->region->name, "head_red");
  EXPECT_EQ(s.slots[3].attachment->region->name, "arm");  // only in the default skin
  EXPECT_FALSE(s.SetSkinByName("blue"));
  sk::Skin mixed;
  mixed.CopyFrom(*l->data->skins[0]);
  // The order of the copies matters: both skins have a head in slot 2, and the later copy replaces
  // the earlier one.
  mixed.CopyFrom(*l->data->skins[1]);
  EXPECT_EQ(mixed.Get(2, "head")->region->name, "head_red");
}

TEST(SkeletonBounds, PointsSegmentsAndTheBox) {
  auto l = Load(zrpack::SkeletonTestRig());
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton s(l->data.get());
  // The polygons are placed by the bones' world transforms, so the pose must be computed before
  // the bounds are updated.
  s.UpdateWorldTransform();
  sk::SkeletonBounds b;
  b.Update(s, true);
  ASSERT_EQ(b.count, 2);
  EXPECT_FLOAT_EQ(b.minX, -10);
  EXPECT_FLOAT_EQ(b.maxX, 10);
  EXPECT_FLOAT_EQ(b.minY, 0);
  EXPECT_FLOAT_EQ(b.maxY, 76);
  // The point (9, 70) lies inside the overall box, which reaches from -10 to 10 and up to 76, but
  // in neither polygon, so a test against the box alone would wrongly report a hit.
  const struct {
    float x, y;
    bool hit;
  } points[] = {{0, 30, true}, {9.9f, 1, true}, {11, 30, false}, {0, 70, true}, {9, 70, false}, {0, -1, false}};
  for (const auto& p : points) EXPECT_EQ(b.ContainsPoint(p.x, p.y) != nullptr, p.hit) << p.x << "," << p.y;
  // The segment enters through one side and leaves through the other.
  EXPECT_NE(b.IntersectsSegment(-20, 30, 20, 30), nullptr);
  EXPECT_EQ(b.IntersectsSegment(-2, 30, 2, 30), nullptr);  // wholly inside: no edge crossed
  EXPECT_EQ(b.IntersectsSegment(20, -5, 20, 90), nullptr);
}

TEST(SkeletonClipping, ClipsTrianglesToAConcavePolygon) {
  // A V-shaped polygon: the notch between (0, 4) and the two top corners.
  const float poly[] = {-10, 0, 10, 0, 10, 10, 0, 4, -10, 10};
  std::vector<uint16_t> tris;
  ASSERT_TRUE(sk::Triangulate(poly, 5, &tris));
  // A simple polygon of n corners splits into n - 2 triangles: 5 corners give 3 triangles, or 9
  // indices.
  EXPECT_EQ(tris.size(), 9u);
  zrpack::SkeletonDesc d = zrpack::SkeletonTestRig(1);
  auto l = Load(d);
  ASSERT_NE(l->data, nullptr) << l->error;
  sk::Skeleton s(l->data.get());
  s.UpdateWorldTransform();
  sk::SkeletonClipping clipper;
  const sk::Slot& clipSlot = s.slots[1];
  clipper.ClipStart(s, clipSlot, *clipSlot.attachment);
  ASSERT_TRUE(clipper.IsClipping());
  // The head square (28 units up, 16 wide) under the notch at (0, 26) of the
  // polygon (20 + 6) whose corners stand at 34.
  const float quad[] = {-8, 20, -8, 36, 8, 36, 8, 20};
  // The corners span the full 0 to 1 range, so a corner made by cutting, whose coordinates are
  // interpolated, must stay in that range too.
  const float uvs[] = {0, 1, 0, 0, 1, 0, 1, 1};
  const uint16_t quadTris[] = {0, 1, 2, 2, 3, 0};
  clipper.ClipTriangles(quad, quadTris, 2, uvs);
  double area = 0;
  // Adding t + 2 on the left avoids subtracting from an unsigned size, which would wrap around if
  // nothing were left after clipping.
  for (size_t t = 0; t + 2 < clipper.clippedTriangles.size(); t += 3) {
    const float* a = &clipper.clippedVertices[2 * clipper.clippedTriangles[t]];
    const float* b = &clipper.clippedVertices[2 * clipper.clippedTriangles[t + 1]];
    const float* c = &clipper.clippedVertices[2 * clipper.clippedTriangles[t + 2]];
    // Half the cross product of two edges is the triangle's area; the absolute value makes the
    // winding irrelevant. The pieces are summed, so a missing piece lowers the total and an
    // overlapping one raises it.
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
  }
  // What of the square lies under the polygon's top edges y = 26 + 0.2 |x|.
  const double expected = 2 * (6 * 8 + 0.2 * 8 * 8 / 2);
  // The expected area is 2 * (48 + 6.4) = 108.8 of the square's 256. Clipping that ignored the
  // notch and cut straight across at 34 would leave 16 * 14 = 224.
  EXPECT_NEAR(area, expected, 1e-2);
  for (size_t i = 0; i < clipper.clippedUVs.size(); ++i) {
    EXPECT_GE(clipper.clippedUVs[i], -1e-5f);
    EXPECT_LE(clipper.clippedUVs[i], 1 + 1e-5f);
  }
  // Clipping lasts from the clip's slot through its end slot, so it is passing that slot that
  // switches it off.
  clipper.ClipEnd(s.slots[2]);  // the end slot
  EXPECT_FALSE(clipper.IsClipping());
}

}  // namespace
