// libFuzzer target of the skeleton runtime's readers: the input is an atlas text
// and a skeleton JSON text (a 2-byte little-endian atlas length first). Whatever
// the readers accept is then used the way the runner uses it: posed at setup,
// every animation set, mixed and applied over several steps with its events,
// world vertices of every attachment, bounds, and meshes clipped by the clipping
// attachments. Any crash, sanitizer report or out-of-range index fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/skeleton/AnimationState.h"

namespace {

int g_Events = 0;

void Listen(sk::AnimationState*, int32_t, int32_t, const sk::Event* e) {
  if (e != nullptr) g_Events += e->intValue & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t atlasSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const char* atlasText = reinterpret_cast<const char*>(data + 2);
  const char* jsonText = atlasText + atlasSize;
  const size_t jsonSize = size - 2 - atlasSize;
  sk::Atlas atlas;
  std::string error;
  if (!sk::Atlas_Parse(atlasText, atlasSize, &atlas, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  std::unique_ptr<sk::SkeletonData> skeletonData = sk::SkeletonData_ReadJson(jsonText, jsonSize, atlas, &error);
  if (skeletonData == nullptr) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (bool yDown : {false, true}) {
    sk::SetYDown(yDown);
    sk::Skeleton skeleton(skeletonData.get());
    for (const auto& skin : skeletonData->skins) skeleton.SetSkin(skin);
    skeleton.SetSlotsToSetupPose();
    sk::AnimationStateData stateData(skeletonData.get());
    stateData.defaultMix = 0.1f;
    sk::AnimationState state(&stateData);
    state.listener = Listen;
    sk::SkeletonBounds bounds;
    sk::SkeletonClipping clipper;
    std::vector<float> world;
    for (size_t a = 0; a < skeletonData->animations.size() && a < 8; ++a) {
      state.SetAnimation(static_cast<int32_t>(a % 2), &skeletonData->animations[a], (a & 1) == 0);
      for (int step = 0; step < 4; ++step) {
        state.Update(0.07f);
        state.Apply(skeleton);
        skeleton.UpdateWorldTransform();
        bounds.Update(skeleton, true);
        bounds.ContainsPoint(0, 0);
        bounds.IntersectsSegment(-5, -5, 5, 5);
        for (int32_t slotIndex : skeleton.drawOrder) {
          const sk::Slot& slot = skeleton.slots[static_cast<size_t>(slotIndex)];
          const sk::Attachment* att = slot.attachment;
          if (att == nullptr) {
            clipper.ClipEnd(slot);
            continue;
          }
          if (att->type == sk::AttachmentType::kRegion) {
            float corners[8];
            sk::RegionAttachment_ComputeWorldVertices(*att, skeleton.bones[static_cast<size_t>(slot.bone)], corners, 0, 2);
          } else if (att->type == sk::AttachmentType::kClipping) {
            clipper.ClipStart(skeleton, slot, *att);
          } else if (att->worldVerticesLength > 0) {
            world.resize(static_cast<size_t>(att->worldVerticesLength));
            sk::VertexAttachment_ComputeWorldVertices(*att, skeleton, slot, 0, att->worldVerticesLength, world.data(), 0, 2);
            if (att->type == sk::AttachmentType::kMesh && clipper.IsClipping())
              clipper.ClipTriangles(world.data(), att->triangles.data(), static_cast<int32_t>(att->triangles.size() / 3),
                                    att->uvs.data());
          }
          clipper.ClipEnd(slot);
        }
        clipper.ClipEnd();
      }
    }
    state.SetEmptyAnimation(0, 0.2f);
    state.Update(0.1f);
    state.Apply(skeleton);
  }
  sk::SetYDown(false);
  return 0;
}
