// A posed skeleton: the per-instance bones and slots over shared skeleton data,
// the world transform with the inherit modes, attachments' world vertices, the
// bounding polygons of the current pose, and the clipper that cuts triangles to
// a clipping attachment.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libs/skeleton/SkeletonData.h"

namespace sk {

// World y points down (screen coordinates): the skeleton is mirrored vertically so
// that art made with y up stands upright. Process-wide, as the data is shared.
void SetYDown(bool yDown);
bool IsYDown();

struct Bone {
  const BoneData* data = nullptr;
  int32_t parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;  // local pose
  // The local pose the world transform was made from: the pose, or what a
  // constraint turned it into.
  float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;                          // world transform

  void SetToSetupPose();
  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;
  // A world point in this bone's local space.
  void WorldToLocal(float wx, float wy, float* lx, float* ly) const;
};

struct Slot {
  const SlotData* data = nullptr;
  int32_t bone = 0;
  Color color;
  Color dark;
  Attachment* attachment = nullptr;
  // The vertices deform keys gave the attachment `deformFor` (empty: its setup ones).
  std::vector<float> deform;
  const Attachment* deformFor = nullptr;
};

// A constraint of the posed skeleton: its data and the values timelines move.
struct IkConstraint {
  const IkConstraintData* data = nullptr;
  float mix = 1, softness = 0;
  int32_t bendDirection = 1;
  bool compress = false, stretch = false;
  void SetToSetupPose();
};

struct TransformConstraint {
  const TransformConstraintData* data = nullptr;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
  void SetToSetupPose();
};

struct PathConstraint {
  const PathConstraintData* data = nullptr;
  float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
  void SetToSetupPose();
};

class Skeleton {
 public:
  explicit Skeleton(const SkeletonData* data);

  const SkeletonData* data;
  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<IkConstraint> ikConstraints;
  std::vector<TransformConstraint> transformConstraints;
  std::vector<PathConstraint> pathConstraints;
  std::vector<int32_t> drawOrder;  // slot indices, back to front
  std::shared_ptr<Skin> skin;      // null: only the default skin
  Color color;
  float x = 0, y = 0, scaleX = 1, scaleY = 1;

  // Bones' world transforms from their local poses, then the constraints shown
  // (those needing a skin only while it is shown) in their order.
  void UpdateWorldTransform();
  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  int32_t FindBone(const std::string& name) const { return data->FindBone(name); }
  int32_t FindSlot(const std::string& name) const { return data->FindSlot(name); }
  // The skin's attachment of the slot, else the default skin's; null when neither has it.
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;
  // Shows a skin. Attachments of the old skin on slots are swapped for the new
  // skin's of the same name; without an old skin the setup attachments are shown.
  void SetSkin(std::shared_ptr<Skin> newSkin);
  // False when the data has no skin of that name.
  bool SetSkinByName(const std::string& name);

 private:
  // A bone's world transform from a local pose and its parent's world transform.
  void UpdateBone(Bone& bone, float lx, float ly, float rotation, float scaleX, float scaleY, float shearX,
                  float shearY);
  void ApplyIk(const IkConstraint& c, std::vector<uint8_t>* moved);
  void ApplyTransform(const TransformConstraint& c, std::vector<uint8_t>* moved);
  void ApplyPath(const PathConstraint& c, std::vector<uint8_t>* moved);
  // The children of moved bones follow them (the moved ones keep their transforms).
  void UpdateChildrenOf(std::vector<uint8_t>* moved);
  enum class ConstraintKind : uint8_t { kIk, kTransform, kPath };
  bool ConstraintShown(bool skinRequired, int32_t index, ConstraintKind kind) const;
};

// World vertices of a vertex attachment (mesh, bounding box, clipping, path) on a
// slot: `count` floats from `start`, written at out + offset with the stride.
void VertexAttachment_ComputeWorldVertices(const Attachment& a, const Skeleton& skeleton, const Slot& slot,
                                           int32_t start, int32_t count, float* out, int32_t offset,
                                           int32_t stride);
// The four corners of a region attachment on a bone (bottom left, top left, top
// right, bottom right).
void RegionAttachment_ComputeWorldVertices(const Attachment& a, const Bone& bone, float* out, int32_t offset,
                                           int32_t stride);

// Bounding polygons of the bounding-box attachments shown in a pose, and their box.
class SkeletonBounds {
 public:
  std::vector<const Attachment*> boxes;
  std::vector<std::vector<float>> polygons;  // x, y pairs
  int32_t count = 0;                         // polygons in use (the vectors are kept for reuse)
  float minX = 0, minY = 0, maxX = 0, maxY = 0;

  void Update(const Skeleton& skeleton, bool updateBox);
  void UpdateBox();
  bool AabbContainsPoint(float x, float y) const;
  // The first polygon that holds the point (even-odd rule); null for none.
  const std::vector<float>* ContainsPoint(float x, float y) const;
  const std::vector<float>* IntersectsSegment(float x1, float y1, float x2, float y2) const;
  static bool PolygonContainsPoint(const float* poly, int32_t floats, float x, float y);
  static bool PolygonIntersectsSegment(const float* poly, int32_t floats, float x1, float y1, float x2, float y2);
};

// Cuts triangles to the polygon of a clipping attachment from the slot that
// starts it to its end slot. A concave polygon is split into triangles first, so
// any simple polygon clips exactly.
class SkeletonClipping {
 public:
  void ClipStart(const Skeleton& skeleton, const Slot& slot, const Attachment& clip);
  void ClipEnd(const Slot& slot);
  void ClipEnd();
  bool IsClipping() const { return clipAttachment_ != nullptr; }
  // Clips triangles of world vertices (x, y pairs, stride 2) with their uvs into
  // the clipped vertices, uvs and triangles below.
  void ClipTriangles(const float* vertices, const uint16_t* triangles, int32_t triangleCount, const float* uvs);

  std::vector<float> clippedVertices;
  std::vector<float> clippedUVs;
  std::vector<uint16_t> clippedTriangles;

 private:
  const Attachment* clipAttachment_ = nullptr;
  std::vector<float> polygon_;
  std::vector<float> clipTriangles_;  // counter-clockwise triangles, six floats each
  std::vector<float> scratchA_, scratchB_;
  std::vector<uint16_t> triangles_, corners_;  // kept for the next clip start
};

// Ear-clipping of a simple polygon (x, y pairs) into triangle indices; false when
// it is degenerate. `scratch` (optional) is reused for the corners left to cut.
bool Triangulate(const float* polygon, int32_t vertexCount, std::vector<uint16_t>* out,
                 std::vector<uint16_t>* scratch = nullptr);

}  // namespace sk
