// libs/skeleton: our runtime for the skeletal animation data that the export tool
// writes (its JSON and atlas text formats of version 4.0). It holds what all
// instances of a skeleton share (this header: bones, slots, skins, attachments,
// events, animations with their timelines), reads it from JSON text, and poses
// it (Skeleton.h), animates it with tracks and mixing (AnimationState.h), and
// gives bounds and clipping (Bounds.h).
//
// What the runtime does not build is refused when the JSON is read, with an error
// that names it: two-colour timelines and sequences. Nothing of a file is dropped
// silently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/skeleton/Atlas.h"

namespace sk {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

enum class Inherit : uint8_t { kNormal, kOnlyTranslation, kNoRotationOrReflection, kNoScale, kNoScaleOrReflection };
enum class BlendMode : uint8_t { kNormal, kAdditive, kMultiply, kScreen };

struct BoneData {
  std::string name;
  int32_t index = 0;
  int32_t parent = -1;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  Inherit inherit = Inherit::kNormal;
};

struct SlotData {
  std::string name;
  int32_t index = 0;
  int32_t bone = 0;
  Color color;
  bool hasDark = false;
  Color dark{0, 0, 0, 1};
  std::string attachment;  // setup attachment name; empty for none
  BlendMode blend = BlendMode::kNormal;
};

enum class AttachmentType : uint8_t { kRegion, kMesh, kBoundingBox, kClipping, kPoint, kPath };

struct Attachment {
  AttachmentType type = AttachmentType::kRegion;
  std::string name;
  std::string path;
  Color color;
  // Region: placement on the bone, the eight corner offsets (bottom left, top
  // left, top right, bottom right) and their texture coordinates.
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  float offset[8] = {};
  float regionUVs[8] = {};
  // The atlas region (region and mesh); its page's host object draws it.
  const AtlasRegion* region = nullptr;
  const Atlas* atlas = nullptr;
  // Vertex attachments (mesh, bounding box, clipping, path). Unweighted: x, y per
  // vertex, on the slot's bone. Weighted: `bones` holds per vertex the bone count
  // and then that many bone indices; `vertices` x, y, weight per bone entry.
  std::vector<int32_t> bones;
  std::vector<float> vertices;
  int32_t worldVerticesLength = 0;  // 2 x vertex count
  // Mesh.
  std::vector<float> uvs;           // per vertex, on the page
  std::vector<uint16_t> triangles;
  int32_t hullLength = 0;
  // Clipping: the last slot clipped (index), -1 for the draw order's end.
  int32_t endSlot = -1;
  // Path: closed (the last point joins the first), constant speed (positions
  // measured along the curves as posed, not by the setup lengths), and per curve
  // the setup length from the path's start to that curve's end.
  bool closed = false, constantSpeed = true;
  std::vector<float> lengths;
  // Mesh: the texture coordinates as the file gives them (0 to 1 over the region),
  // which a linked mesh maps onto its own region.
  std::vector<float> regionMeshUVs;
  // A linked mesh that takes its parent's deform keys names the parent here;
  // null: the attachment's own keys.
  const Attachment* deformSource = nullptr;

  // The attachment whose deform keys move this one.
  const Attachment* DeformKeysOf() const { return deformSource != nullptr ? deformSource : this; }
  // Numbers a deform holds: x, y per vertex, or per bone influence when weighted.
  int32_t DeformLength() const {
    return static_cast<int32_t>(bones.empty() ? vertices.size() : vertices.size() / 3 * 2);
  }

  // Corner offsets from x, y, scales, rotation, size and the region (region attachments).
  void UpdateOffset();
};

struct Skin {
  struct Entry {
    int32_t slot;
    std::string name;
    std::shared_ptr<Attachment> attachment;
  };
  std::string name;
  std::vector<Entry> entries;
  // Constraints that act only while this skin is shown (indices into the data's lists).
  std::vector<int32_t> ikConstraints, transformConstraints, pathConstraints;
  Attachment* Get(int32_t slot, const std::string& name) const;
  void Set(int32_t slot, const std::string& name, std::shared_ptr<Attachment> attachment);
  // Every attachment of the other skin (the same objects; they are never changed).
  void CopyFrom(const Skin& other);
};

struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct Event {
  int32_t data = 0;  // index into the skeleton data's events
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

enum class TimelineKind : uint8_t {
  kRotate, kTranslate, kTranslateX, kTranslateY, kScale, kScaleX, kScaleY, kShear, kShearX, kShearY,
  kAttachment, kRGBA, kRGB, kAlpha, kDrawOrder, kEvent, kDeform, kIk, kTransform,
  kPathPosition, kPathSpacing, kPathMix
};

// Keys of one property. `frames` holds per key its time then `values` numbers;
// `curves` per key (but the last) the curve to the next key: 0 linear, 1 stepped,
// 2 bezier, whose samples are in `bezier` from `bezierStart` of that key (per
// value kBezierSamples x, y pairs).
struct Timeline {
  TimelineKind kind = TimelineKind::kRotate;
  int32_t target = 0;  // bone or slot index
  int32_t values = 1;
  std::vector<float> frames;
  std::vector<uint8_t> curves;
  std::vector<int32_t> bezierStart;
  std::vector<float> bezier;
  std::vector<std::string> names;                 // attachment keys ("" for none)
  std::vector<std::vector<int32_t>> drawOrders;   // draw order keys (empty for the setup order)
  std::vector<Event> events;                      // event keys
  // Deform keys: the attachment they move (target is its slot) and per key the
  // whole deform (setup positions plus the key's offsets; offsets alone when
  // weighted). The key's one value is its own index, so ValueAt gives the key
  // and the curved share of the way to the next.
  const Attachment* attachment = nullptr;
  std::vector<std::vector<float>> deforms;
  // IK keys: bend direction (1 or -1), compress and stretch, which step.
  struct IkFlags {
    int8_t bend = 1;
    bool compress = false, stretch = false;
  };
  std::vector<IkFlags> ikFlags;
  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()) / (values + 1); }
  float Time(int32_t key) const { return frames[static_cast<size_t>(key) * (values + 1)]; }
  // The value v of the property at time t (t at or after the first key).
  float ValueAt(float t, int32_t v) const;
  // Identifies the property the timeline drives (kind and target).
  uint64_t Property() const;
};
constexpr int32_t kBezierSamples = 12;

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  std::vector<uint64_t> properties;  // sorted
  bool Drives(uint64_t property) const;
};

// Constraints are applied after the bones' world transforms, in their order
// numbers; each moves its bones, and their children follow.
struct IkConstraintData {
  std::string name;
  int32_t order = 0;
  bool skinRequired = false;
  std::vector<int32_t> bones;  // one bone, or a parent and its child
  int32_t target = 0;
  float mix = 1, softness = 0;
  int32_t bendDirection = 1;
  bool compress = false, stretch = false, uniform = false;
};

struct TransformConstraintData {
  std::string name;
  int32_t order = 0;
  bool skinRequired = false;
  std::vector<int32_t> bones;
  int32_t target = 0;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
  float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
  bool relative = false, local = false;
};

// Bones placed along the path attachment shown on the target slot: the first at
// `position` along it, the next ones `spacing` further each; each turned to the
// path's tangent ("tangent") or toward the next bone's place ("chain", and
// "chainScale" also stretching it to reach there).
enum class PositionMode : uint8_t { kFixed, kPercent };
enum class SpacingMode : uint8_t { kLength, kFixed, kPercent, kProportional };
enum class RotateMode : uint8_t { kTangent, kChain, kChainScale };

struct PathConstraintData {
  std::string name;
  int32_t order = 0;
  bool skinRequired = false;
  std::vector<int32_t> bones;
  int32_t target = 0;  // slot
  PositionMode positionMode = PositionMode::kPercent;
  SpacingMode spacingMode = SpacingMode::kLength;
  RotateMode rotateMode = RotateMode::kTangent;
  float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct SkeletonData {
  std::string name, hash, version;
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::shared_ptr<Skin>> skins;
  int32_t defaultSkin = -1;
  std::vector<EventData> events;
  std::vector<Animation> animations;
  std::vector<IkConstraintData> ikConstraints;
  std::vector<TransformConstraintData> transformConstraints;
  std::vector<PathConstraintData> pathConstraints;

  int32_t FindBone(const std::string& name) const;
  int32_t FindSlot(const std::string& name) const;
  const Skin* FindSkin(const std::string& name) const;
  std::shared_ptr<Skin> FindSkinShared(const std::string& name) const;
  const Animation* FindAnimation(const std::string& name) const;
  int32_t FindEvent(const std::string& name) const;
};

// Limits of what a JSON file may declare.
constexpr int32_t kMaxBones = 1024, kMaxSlots = 1024, kMaxVertices = 32768, kMaxKeys = 65536;

// Reads skeleton data from JSON text; attachments find their regions in the
// atlas, which must outlive the data. Null with *error for text the runtime
// cannot take.
std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, size_t size, const Atlas& atlas,
                                                    std::string* error);

}  // namespace sk
