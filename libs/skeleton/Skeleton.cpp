// Posing: bones' world transforms, slots, skins, world vertices, bounds and
// clipping (see Skeleton.h).
#include "libs/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {

// Poses a skeleton and supplies the geometry that follows from the pose. Local poses are combined
// with their parents into world matrices, then constraints adjust bones in order, and the
// descendants of the adjusted bones are rebuilt after each constraint. Attachment vertices,
// bounding polygons and clip shapes are computed from these matrices, so UpdateWorldTransform has
// to run after a pose change and before they are read. The y direction is one setting shared by
// all skeletons.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;
bool g_YDown = false;

// Twice the signed area of the triangle a, b, p. It is positive when p lies to the left of the
// line from a to b with y pointing up: a (0, 0), b (1, 0), p (0, 1) gives 1. Triangulation and
// clipping both rest on this sign.
float Cross(float ax, float ay, float bx, float by, float px, float py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

// World matrices already computed keep the old direction until UpdateWorldTransform runs again.
void SetYDown(bool yDown) { g_YDown = yDown; }
bool IsYDown() { return g_YDown; }

// ---------------------------------------------------------------- bones

void Bone::SetToSetupPose() {
  // Resets the local pose only. The world matrix keeps its old values until the next
  // UpdateWorldTransform.
  x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
  shearX = data->shearX, shearY = data->shearY;
}

// The world matrix holds the bone's x axis in the column (a, c) and its y axis in (b, d). The
// rotations are the directions of these columns and the scales their lengths, so the scales come
// out without a sign.
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
  // Inverts the 2 x 2 matrix after taking off the world position. With a = d = 2, b = c = 0 and a
  // point 4 right and 6 up from the bone, the result is (2, 3). A zero determinant has no inverse
  // and gives (0, 0).
  const float det = a * d - b * c;
  const float px = wx - worldX, py = wy - worldY;
  if (det == 0) {
    *lx = 0, *ly = 0;
    return;
  }
  *lx = (px * d - py * b) / det;
  *ly = (py * a - px * c) / det;
}

// ---------------------------------------------------------------- skeleton

Skeleton::Skeleton(const SkeletonData* d) : data(d) {
  bones.resize(d->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    // Bones, slots and constraints keep plain pointers into the skeleton data, so the data must
    // outlive the skeleton and its lists must not be reallocated meanwhile.
    bones[i].data = &d->bones[i];
    bones[i].parent = d->bones[i].parent;
  }
  slots.resize(d->slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &d->slots[i];
    slots[i].bone = d->slots[i].bone;
  }
  ikConstraints.resize(d->ikConstraints.size());
  for (size_t i = 0; i < ikConstraints.size(); ++i) ikConstraints[i].data = &d->ikConstraints[i];
  transformConstraints.resize(d->transformConstraints.size());
  for (size_t i = 0; i < transformConstraints.size(); ++i) transformConstraints[i].data = &d->transformConstraints[i];
  pathConstraints.resize(d->pathConstraints.size());
  for (size_t i = 0; i < pathConstraints.size(); ++i) pathConstraints[i].data = &d->pathConstraints[i];
  // Comes last because the reset reads through the data pointers set above.
  SetToSetupPose();
}

void IkConstraint::SetToSetupPose() {
  mix = data->mix, softness = data->softness, bendDirection = data->bendDirection;
  compress = data->compress, stretch = data->stretch;
}

void TransformConstraint::SetToSetupPose() {
  mixRotate = data->mixRotate, mixX = data->mixX, mixY = data->mixY;
  mixScaleX = data->mixScaleX, mixScaleY = data->mixScaleY, mixShearY = data->mixShearY;
}

void PathConstraint::SetToSetupPose() {
  position = data->position, spacing = data->spacing;
  mixRotate = data->mixRotate, mixX = data->mixX, mixY = data->mixY;
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) b.SetToSetupPose();
  // Constraint settings are reset along with the bones. A caller that resets only the slots leaves
  // them as they are.
  for (IkConstraint& c : ikConstraints) c.SetToSetupPose();
  for (TransformConstraint& c : transformConstraints) c.SetToSetupPose();
  for (PathConstraint& c : pathConstraints) c.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    // Restores the draw order to the slot order.
    drawOrder[i] = static_cast<int32_t>(i);
    Slot& s = slots[i];
    s.color = s.data->color;
    s.dark = s.data->dark;
    // The deform goes before the attachment is looked up. With deformFor null,
    // VertexAttachment_ComputeWorldVertices uses the attachment's own vertices.
    s.deform.clear();
    s.deformFor = nullptr;
    s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.data->attachment);
  }
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  // The current skin is asked first and the default skin fills in what it lacks, so a skin needs
  // to hold only the attachments it changes.
  if (skin != nullptr) {
    if (Attachment* a = skin->Get(slot, name)) return a;
  }
  if (data->defaultSkin >= 0) return data->skins[static_cast<size_t>(data->defaultSkin)]->Get(slot, name);
  return nullptr;
}

void Skeleton::SetSkin(std::shared_ptr<Skin> newSkin) {
  // Setting the skin already in use leaves the slots' attachments untouched.
  if (newSkin == skin) return;
  if (newSkin != nullptr) {
    if (skin != nullptr) {
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.attachment == nullptr) continue;
        // A slot stores its attachment but not the name it was found under. The old skin's entries
        // are searched for the same slot and pointer to recover that name, which is then looked up
        // in the new skin. Attachments that did not come from the old skin stay.
        for (const Skin::Entry& e : skin->entries) {
          if (e.slot != static_cast<int32_t>(i) || e.attachment.get() != s.attachment) continue;
          if (Attachment* a = newSkin->Get(e.slot, e.name)) s.attachment = a;
          break;
        }
      }
    } else {
      // Without an old skin there are no names to carry over, so the setup attachment names are
      // tried. Where the new skin has no match, the slot keeps what it shows.
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.data->attachment.empty()) continue;
        if (Attachment* a = newSkin->Get(static_cast<int32_t>(i), s.data->attachment)) s.attachment = a;
      }
    }
  }
  // A null skin gets here directly, leaving the slots' attachments in place.
  skin = std::move(newSkin);
}

bool Skeleton::SetSkinByName(const std::string& name) {
  std::shared_ptr<Skin> s = data->FindSkinShared(name);
  // An unknown name leaves the current skin and attachments as they were.
  if (s == nullptr) return false;
  SetSkin(std::move(s));
  return true;
}

void Skeleton::UpdateBone(Bone& bone, float lx, float ly, float rotation, float lsx, float lsy, float shx,
                          float shy) {
  // Records the pose that is really applied. Constraints and UpdateChildrenOf start from these
  // fields, while x, y, rotation and the rest keep the animated pose.
  bone.ax = lx, bone.ay = ly, bone.arotation = rotation, bone.ascaleX = lsx, bone.ascaleY = lsy;
  bone.ashearX = shx, bone.ashearY = shy;
  const float sx = scaleX, sy = g_YDown ? -scaleY : scaleY;
  const float rx = (rotation + shx) * kDegRad;
  // The y axis stands 90 degrees from the x axis, plus its shear. With rotation 90, no shear and
  // scale 1, the local matrix is la 0, lb -1, lc 1, ld 0.
  const float ry = (rotation + 90 + shy) * kDegRad;
  const float la = std::cos(rx) * lsx, lb = std::cos(ry) * lsy;
  const float lc = std::sin(rx) * lsx, ld = std::sin(ry) * lsy;
  // A root takes the skeleton's own position and scale in place of a parent, with y negated when y
  // points down.
  if (bone.parent < 0) {
    bone.a = la * sx, bone.b = lb * sx, bone.c = lc * sy, bone.d = ld * sy;
    bone.worldX = lx * sx + x;
    bone.worldY = ly * sy + y;
    return;
  }
  // The parent's world matrix must be up to date here. The position follows the parent under every
  // inherit mode; the modes differ only in the matrix.
  const Bone& p = bones[static_cast<size_t>(bone.parent)];
  bone.worldX = p.a * lx + p.b * ly + p.worldX;
  bone.worldY = p.c * lx + p.d * ly + p.worldY;
  switch (bone.data->inherit) {
    case Inherit::kNormal:
      bone.a = p.a * la + p.b * lc;
      bone.b = p.a * lb + p.b * ld;
      bone.c = p.c * la + p.d * lc;
      bone.d = p.c * lb + p.d * ld;
      // Returns early because the parent's matrix already contains the skeleton's scale. The other
      // modes leave it out and have it multiplied in at the end; doing both would scale twice.
      return;
    case Inherit::kOnlyTranslation:
      bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
      break;
    case Inherit::kNoRotationOrReflection: {
      // The parent's scale along its own axes, without its rotation.
      const float pa = sx != 0 ? p.a / sx : 0, pb = sx != 0 ? p.b / sx : 0;
      const float pc = sy != 0 ? p.c / sy : 0, pd = sy != 0 ? p.d / sy : 0;
      // psx is the length of the parent's x axis, and psy the determinant's size divided by it,
      // which is the height across that axis. A parent scaled 2 by 3 gives 2 and 3 whatever its
      // rotation. A collapsed x axis gives psy 0 instead of a division by zero.
      const float psx = std::sqrt(pa * pa + pc * pc);
      const float psy = psx > 0.0001f ? std::fabs(pa * pd - pb * pc) / psx : 0;
      bone.a = psx * la, bone.b = psx * lb, bone.c = psy * lc, bone.d = psy * ld;
      break;
    }
    case Inherit::kNoScale:
    case Inherit::kNoScaleOrReflection: {
      // The parent's rotation, without its scale.
      const float pa = sx != 0 ? p.a / sx : 0, pb = sx != 0 ? p.b / sx : 0;
      const float pc = sy != 0 ? p.c / sy : 0, pd = sy != 0 ? p.d / sy : 0;
      // Only the direction of the parent's x axis is kept, so its scale drops out.
      const float r = std::atan2(pc, pa);
      const float cr = std::cos(r), sr = std::sin(r);
      float flip = 1;
      // A negative determinant means that the parent is mirrored. kNoScale keeps that by flipping
      // the y axis, while kNoScaleOrReflection leaves flip at 1.
      if (bone.data->inherit == Inherit::kNoScale && pa * pd - pb * pc < 0) flip = -1;
      // R(r) x diag(1, flip) x local.
      const float za = cr, zb = -sr * flip, zc = sr, zd = cr * flip;
      bone.a = za * la + zb * lc;
      bone.b = za * lb + zb * ld;
      bone.c = zc * la + zd * lc;
      bone.d = zc * lb + zd * ld;
      break;
    }
  }
  bone.a *= sx, bone.b *= sx, bone.c *= sy, bone.d *= sy;
}

void Skeleton::UpdateWorldTransform() {
  // Every bone is rebuilt from its animated pose first, which wipes what the constraints did in
  // the previous update. The list order puts parents before children, so one pass is enough.
  for (Bone& b : bones) UpdateBone(b, b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY);
  const size_t constraints = ikConstraints.size() + transformConstraints.size() + pathConstraints.size();
  if (constraints == 0) return;
  // Constraints by their order numbers; of the same number an IK first, then a
  // transform, then a path constraint.
  struct Step {
    int32_t order;
    ConstraintKind kind;
    int32_t index;
  };
  // Up to 64 constraints are sorted on the stack; the vector allocates only for more.
  Step steps[64];
  std::vector<Step> many;
  Step* list = steps;
  if (constraints > 64) {
    many.resize(constraints);
    list = many.data();
  }
  size_t n = 0;
  for (size_t i = 0; i < ikConstraints.size(); ++i)
    if (ConstraintShown(ikConstraints[i].data->skinRequired, static_cast<int32_t>(i), ConstraintKind::kIk))
      list[n++] = {ikConstraints[i].data->order, ConstraintKind::kIk, static_cast<int32_t>(i)};
  for (size_t i = 0; i < transformConstraints.size(); ++i)
    if (ConstraintShown(transformConstraints[i].data->skinRequired, static_cast<int32_t>(i), ConstraintKind::kTransform))
      list[n++] = {transformConstraints[i].data->order, ConstraintKind::kTransform, static_cast<int32_t>(i)};
  for (size_t i = 0; i < pathConstraints.size(); ++i)
    if (ConstraintShown(pathConstraints[i].data->skinRequired, static_cast<int32_t>(i), ConstraintKind::kPath))
      list[n++] = {pathConstraints[i].data->order, ConstraintKind::kPath, static_cast<int32_t>(i)};
  // The list was filled with IK, then transform, then path constraints, and the stable sort keeps
  // that order among equals. An IK of order 2, a transform of order 0 and a path of order 2 run as
  // transform, IK, path.
  std::stable_sort(list, list + n, [](const Step& a, const Step& b) { return a.order < b.order; });
  // One mark per bone: 0 for untouched, 1 for changed by the constraint itself, 2 for rebuilt
  // because an ancestor changed.
  std::vector<uint8_t> moved(bones.size());
  for (size_t k = 0; k < n; ++k) {
    // Cleared for each constraint, so that UpdateChildrenOf follows only what this one changed.
    std::fill(moved.begin(), moved.end(), 0);
    const size_t index = static_cast<size_t>(list[k].index);
    switch (list[k].kind) {
      case ConstraintKind::kIk: ApplyIk(ikConstraints[index], &moved); break;
      case ConstraintKind::kTransform: ApplyTransform(transformConstraints[index], &moved); break;
      case ConstraintKind::kPath: ApplyPath(pathConstraints[index], &moved); break;
    }
    // Runs after each constraint instead of once at the end, because the next one may read a bone
    // below those just moved.
    UpdateChildrenOf(&moved);
  }
}

bool Skeleton::ConstraintShown(bool skinRequired, int32_t index, ConstraintKind kind) const {
  // A constraint that needs a skin runs only while the current skin lists its index. The indices
  // count separately for each kind of constraint.
  if (!skinRequired) return true;
  if (skin == nullptr) return false;
  const std::vector<int32_t>& list = kind == ConstraintKind::kIk          ? skin->ikConstraints
                                     : kind == ConstraintKind::kTransform ? skin->transformConstraints
                                                                          : skin->pathConstraints;
  return std::find(list.begin(), list.end(), index) != list.end();
}

void Skeleton::UpdateChildrenOf(std::vector<uint8_t>* moved) {
  // Parents come before their children in the bone list.
  std::vector<uint8_t>& m = *moved;
  for (size_t i = 0; i < bones.size(); ++i) {
    Bone& b = bones[i];
    // Bones the constraint changed are left alone: transform and path constraints may write the
    // world matrix directly, and a rebuild from the local pose would undo that.
    if (m[i] != 0 || b.parent < 0 || m[static_cast<size_t>(b.parent)] == 0) continue;
    // Uses the applied pose and not the animated one, so the local changes of earlier constraints
    // survive.
    UpdateBone(b, b.ax, b.ay, b.arotation, b.ascaleX, b.ascaleY, b.ashearX, b.ashearY);
    // Any non-zero mark makes the bone's own children follow later in this same pass.
    m[i] = 2;
  }
}

namespace {

// Brings an angle into -pi to pi by whole turns, so that a mix takes the short way round: 3/2 pi
// becomes -1/2 pi.
float WrapRadians(float r) {
  while (r > kPi) r -= 2 * kPi;
  while (r < -kPi) r += 2 * kPi;
  return r;
}

// The same for degrees, with fmod first so that many turns cost no loop: 350 becomes -10, and -340
// becomes 20.
float WrapDegreesDelta(float d) {
  d = std::fmod(d, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

namespace {

// A point in the space the bone's local pose lives in (its parent's, or the
// skeleton's for the root).
void ToParentSpace(const Skeleton& k, const Bone& bone, float wx, float wy, float* lx, float* ly) {
  if (bone.parent >= 0) {
    k.bones[static_cast<size_t>(bone.parent)].WorldToLocal(wx, wy, lx, ly);
    return;
  }
  // Undoes the root case of UpdateBone, so the sign of the y scale has to match the one used
  // there. A zero scale can't be undone and gives 0.
  const float sx = k.scaleX, sy = IsYDown() ? -k.scaleY : k.scaleY;
  *lx = sx != 0 ? (wx - k.x) / sx : 0;
  *ly = sy != 0 ? (wy - k.y) / sy : 0;
}

}  // namespace

void Skeleton::ApplyIk(const IkConstraint& c, std::vector<uint8_t>* moved) {
  const IkConstraintData& d = *c.data;
  const Bone& target = bones[static_cast<size_t>(d.target)];
  const float mix = c.mix;
  if (d.bones.size() == 1) {
    Bone& b = bones[static_cast<size_t>(d.bones[0])];
    float tx, ty;
    ToParentSpace(*this, b, target.worldX, target.worldY, &tx, &ty);
    // The vector from the bone's origin to the target, both in the parent's space.
    const float dx = tx - b.ax, dy = ty - b.ay;
    // UpdateBone adds the x shear to the rotation when it places the x axis, so it is taken off
    // here. A negative x scale points the axis backwards, which the half turn below makes up for.
    float angle = std::atan2(dy, dx) * kRadDeg - b.ashearX;
    if (b.ascaleX < 0) angle += 180;
    // Turning from 170 to -170 degrees at mix 0.5 wraps the difference of -340 to 20 and gives
    // 180, not 0.
    const float rotation = b.arotation + WrapDegreesDelta(angle - b.arotation) * mix;
    float sx = b.ascaleX, sy = b.ascaleY;
    const float length = b.data->length * std::fabs(b.ascaleX);
    if ((c.compress || c.stretch) && length > 0.0001f) {
      const float dist = std::sqrt(dx * dx + dy * dy);
      // The bone shortens only when the target is nearer than its tip, and lengthens only when it
      // is farther away.
      if ((c.compress && dist < length) || (c.stretch && dist > length)) {
        // At full mix the tip lands on the target. Length 100, distance 150 and mix 0.5 give a
        // factor of 1.25.
        const float s = (dist / length - 1) * mix + 1;
        sx *= s;
        if (d.uniform) sy *= s;
      }
    }
    UpdateBone(b, b.ax, b.ay, rotation, sx, sy, b.ashearX, b.ashearY);
    (*moved)[static_cast<size_t>(d.bones[0])] = 1;
    return;
  }
  // Two bones: the parent turns so that, with the child bent by the law of
  // cosines, the child's end reaches the target (or points at it when too far).
  Bone& p = bones[static_cast<size_t>(d.bones[0])];
  // The calculation reads the second bone's position as lying in the first bone's space, so the
  // two must be listed as parent, then child.
  Bone& ch = bones[static_cast<size_t>(d.bones[1])];
  float tx, ty;
  ToParentSpace(*this, p, target.worldX, target.worldY, &tx, &ty);
  float dx = tx - p.ax, dy = ty - p.ay;
  float dist = std::sqrt(dx * dx + dy * dy);
  const float cx = ch.ax * p.ascaleX, cy = ch.ay * p.ascaleY;  // the child's origin, in the parent's space, unturned
  const float l1 = std::sqrt(cx * cx + cy * cy);
  // The child's length as seen in the parent's space, so both x scales count.
  const float l2 = ch.data->length * std::fabs(ch.ascaleX * p.ascaleX);
  const float offset = std::atan2(cy, cx);  // the child's origin off the parent's axis
  const float reach = l1 + l2;
  if (c.softness > 0 && dist > reach - c.softness && dist > 0) {
    // Near full reach the arm straightens smoothly instead of snapping.
    const float over = dist - (reach - c.softness);
    // The distance used creeps toward full reach without getting there. With reach 100 and
    // softness 20, a target at 80 stays at 80, and one at 100 counts as 80 + 20 x (1 - 1/e), about
    // 92.6.
    const float soft = reach - c.softness + c.softness * (1 - std::exp(-over / c.softness));
    // Both parts shrink by the same factor, which keeps the direction to the target.
    dx *= soft / dist, dy *= soft / dist;
    dist = soft;
  }
  float bend = 0;
  // With either part almost without length there is no triangle to solve; the bend stays 0 and the
  // division below is avoided.
  if (l1 > 0.0001f && l2 > 0.0001f) {
    // The bend is measured from the straight arm. Two parts of 50 and a distance of 70.7 give a
    // cosine near 0, a bend of 90 degrees.
    float cosine = (dist * dist - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    // A target out of reach gives more than 1 and leaves the arm straight; one too close gives
    // less than -1 and folds it. Without the clamp acos would return NaN.
    cosine = std::clamp(cosine, -1.0f, 1.0f);
    // The sign of bendDirection picks the side to which the joint bends.
    bend = std::acos(cosine) * static_cast<float>(c.bendDirection);
  }
  // The second term is the angle at which the bent arm's end lies off its first part. In the 50,
  // 50, 90 degree example it is 45 degrees, so the first part aims 45 degrees away from the
  // target.
  const float first = std::atan2(dy, dx) - std::atan2(l2 * std::sin(bend), l1 + l2 * std::cos(bend));
  // The first part runs to the child's origin, which may lie off the parent's x axis. The parent
  // gives up that offset, and the child's angle takes it back.
  const float parentAngle = (first - offset) * kRadDeg - p.ashearX;
  const float childAngle = (bend + offset) * kRadDeg - ch.ashearX;
  const float pr = p.arotation + WrapDegreesDelta(parentAngle - p.arotation) * mix;
  const float cr = ch.arotation + WrapDegreesDelta(childAngle - ch.arotation) * mix;
  // The parent goes first, because the child's world matrix is built from the parent's new one.
  UpdateBone(p, p.ax, p.ay, pr, p.ascaleX, p.ascaleY, p.ashearX, p.ashearY);
  UpdateBone(ch, ch.ax, ch.ay, cr, ch.ascaleX, ch.ascaleY, ch.ashearX, ch.ashearY);
  (*moved)[static_cast<size_t>(d.bones[0])] = 1;
  (*moved)[static_cast<size_t>(d.bones[1])] = 1;
}

void Skeleton::ApplyTransform(const TransformConstraint& c, std::vector<uint8_t>* moved) {
  const TransformConstraintData& d = *c.data;
  const Bone& t = bones[static_cast<size_t>(d.target)];
  for (int32_t index : d.bones) {
    Bone& b = bones[static_cast<size_t>(index)];
    (*moved)[static_cast<size_t>(index)] = 1;
    // Local mode mixes the applied local poses and has UpdateBone build the matrix, so the result
    // stays in the applied pose. World mode changes the matrix and position directly and leaves
    // the applied pose alone.
    if (d.local) {
      float rotation = b.arotation, lx = b.ax, ly = b.ay, sx = b.ascaleX, sy = b.ascaleY, shy = b.ashearY;
      if (d.relative) {
        rotation += (t.arotation + d.offsetRotation) * c.mixRotate;
        lx += (t.ax + d.offsetX) * c.mixX;
        ly += (t.ay + d.offsetY) * c.mixY;
        // A relative scale is taken as its distance from 1. A target scale of 1.5 with no offset
        // and mix 0.5 multiplies the bone's scale by 1.25.
        sx *= (t.ascaleX - 1 + d.offsetScaleX) * c.mixScaleX + 1;
        sy *= (t.ascaleY - 1 + d.offsetScaleY) * c.mixScaleY + 1;
        shy += (t.ashearY + d.offsetShearY) * c.mixShearY;
      } else {
        // The difference is wrapped before it is mixed, so that the bone turns the short way.
        rotation += WrapDegreesDelta(t.arotation + d.offsetRotation - rotation) * c.mixRotate;
        lx += (t.ax + d.offsetX - lx) * c.mixX;
        ly += (t.ay + d.offsetY - ly) * c.mixY;
        sx += (t.ascaleX + d.offsetScaleX - sx) * c.mixScaleX;
        sy += (t.ascaleY + d.offsetScaleY - sy) * c.mixScaleY;
        shy += (t.ashearY + d.offsetShearY - shy) * c.mixShearY;
      }
      UpdateBone(b, lx, ly, rotation, sx, sy, b.ashearX, shy);
      continue;
    }
    // World space: the bone's world transform moves toward the target's (or by
    // it, relative), the offsets taken in the target's frame.
    const float reflect = t.a * t.d - t.b * t.c > 0 ? 1.0f : -1.0f;
    const float offRotation = d.offsetRotation * kDegRad * reflect, offShear = d.offsetShearY * kDegRad * reflect;
    if (c.mixRotate != 0) {
      float r = std::atan2(t.c, t.a) + offRotation;
      // An absolute mix turns by the difference to the bone's current direction; a relative one
      // turns by the target's whole rotation.
      if (!d.relative) r -= std::atan2(b.c, b.a);
      r = WrapRadians(r) * c.mixRotate;
      const float cs = std::cos(r), sn = std::sin(r);
      // The old a and b are kept because the second row still needs them after the first has been
      // overwritten.
      const float a = b.a, bb = b.b;
      b.a = cs * a - sn * b.c, b.b = cs * bb - sn * b.d;
      b.c = sn * a + cs * b.c, b.d = sn * bb + cs * b.d;
    }
    if (c.mixX != 0 || c.mixY != 0) {
      // The offset is a point in the target's space, so it turns and scales with the target.
      const float tx = t.a * d.offsetX + t.b * d.offsetY + t.worldX;
      const float ty = t.c * d.offsetX + t.d * d.offsetY + t.worldY;
      if (d.relative) {
        b.worldX += tx * c.mixX;
        b.worldY += ty * c.mixY;
      } else {
        b.worldX += (tx - b.worldX) * c.mixX;
        b.worldY += (ty - b.worldY) * c.mixY;
      }
    }
    if (c.mixScaleX != 0) {
      const float s = std::sqrt(b.a * b.a + b.c * b.c), ts = std::sqrt(t.a * t.a + t.c * t.c);
      // The factor works on the axis length and so leaves its direction alone. Length 2 toward 4
      // at mix 0.5 gives 1.5, a new length of 3. In absolute mode an axis of length 0 keeps factor
      // 1, which avoids a division by zero.
      float f = 1;
      if (d.relative) f = (ts - 1 + d.offsetScaleX) * c.mixScaleX + 1;
      else if (s != 0) f = (s + (ts - s + d.offsetScaleX) * c.mixScaleX) / s;
      b.a *= f, b.c *= f;
    }
    if (c.mixScaleY != 0) {
      const float s = std::sqrt(b.b * b.b + b.d * b.d), ts = std::sqrt(t.b * t.b + t.d * t.d);
      float f = 1;
      if (d.relative) f = (ts - 1 + d.offsetScaleY) * c.mixScaleY + 1;
      else if (s != 0) f = (s + (ts - s + d.offsetScaleY) * c.mixScaleY) / s;
      b.b *= f, b.d *= f;
    }
    if (c.mixShearY != 0) {
      // The angle between the y and x axes.
      const float by = std::atan2(b.d, b.b);
      // The target's angle from its x axis to its y axis. Relative mode adds just what this
      // differs from a right angle; absolute mode moves the bone's own angle toward it.
      float r = std::atan2(t.d, t.b) - std::atan2(t.c, t.a) + offShear;
      if (d.relative) r = by + WrapRadians(r - kPi / 2) * c.mixShearY;
      else r = by + WrapRadians(r - (by - std::atan2(b.c, b.a))) * c.mixShearY;
      // The length is taken before the axis is turned, so that the shear keeps the y scale.
      const float s = std::sqrt(b.b * b.b + b.d * b.d);
      b.b = std::cos(r) * s, b.d = std::sin(r) * s;
    }
  }
}

// ---------------------------------------------------------------- path constraints

namespace {

// A path attachment as posed: its cubic curves (the points of the path with a
// handle on either side; a curve runs from one point by its out handle and the
// next point's in handle to that point), the distance from the start to each
// curve's end, and places along it by distance.
class WorldPath {
 public:
  WorldPath(const Attachment& path, const Skeleton& skeleton, const Slot& slot)
      : closed_(path.closed), constant_(path.constantSpeed) {
    count_ = path.worldVerticesLength / 2;
    world_.resize(static_cast<size_t>(path.worldVerticesLength));
    VertexAttachment_ComputeWorldVertices(path, skeleton, slot, 0, path.worldVerticesLength, world_.data(), 0, 2);
    // Each path point brings three vertices: in handle, point, out handle. Three points make 9
    // vertices, which give two curves when open and three when closed, the last one running back
    // to the start.
    curves_ = closed_ ? count_ / 3 : count_ / 3 - 1;
    // Leaves the length at 0 and the tables empty, so callers must ask Empty before calling At.
    if (curves_ < 1) return;
    ends_.resize(static_cast<size_t>(curves_));
    if (!constant_) {
      // The setup lengths: a curve's share of the distance is covered at an even
      // pace in its curve parameter, however the curve is bent now.
      for (int32_t c = 0; c < curves_; ++c) ends_[static_cast<size_t>(c)] = path.lengths[static_cast<size_t>(c)];
    } else {
      // At constant speed, each curve is measured as 16 straight pieces, and its samples hold the
      // distance from that curve's own start.
      samples_.resize(static_cast<size_t>(curves_) * kSamples);
      float total = 0;
      for (int32_t c = 0; c < curves_; ++c) {
        float lx = Control(c, 0)[0], ly = Control(c, 0)[1], along = 0;
        for (int32_t i = 1; i <= kSamples; ++i) {
          float x, y, angle;
          Point(c, static_cast<float>(i) / kSamples, &x, &y, &angle);
          along += std::sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly));
          samples_[static_cast<size_t>(c * kSamples + i - 1)] = along;
          lx = x, ly = y;
        }
        total += along;
        ends_[static_cast<size_t>(c)] = total;
      }
    }
    // The end of the last curve is the length of the whole path, in either mode.
    length_ = ends_.back();
  }

  bool Empty() const { return curves_ < 1; }
  float Length() const { return length_; }

  // The place at distance s from the start and the path's direction there
  // (radians). A closed path wraps around; an open one goes on straight past
  // either end.
  void At(float s, float* x, float* y, float* angle) const {
    if (closed_) {
      // fmod keeps the sign of s, so a negative distance needs one length more: -30 on a path of
      // 100 becomes 70.
      s = length_ > 0 ? std::fmod(s, length_) : 0;
      if (s < 0) s += length_;
    } else if (s < 0 || s > length_) {
      const bool before = s < 0;
      const int32_t c = before ? 0 : curves_ - 1;
      Point(c, before ? 0.0f : 1.0f, x, y, angle);
      // Negative before the start, so the same two additions run backwards there and forwards past
      // the end.
      const float past = before ? s : s - length_;
      *x += std::cos(*angle) * past;
      *y += std::sin(*angle) * past;
      return;
    }
    int32_t c = 0;
    while (c < curves_ - 1 && ends_[static_cast<size_t>(c)] < s) ++c;
    const float start = c > 0 ? ends_[static_cast<size_t>(c - 1)] : 0;
    const float local = s - start, span = ends_[static_cast<size_t>(c)] - start;
    float t = 0;
    if (!constant_) {
      // Curve ends at 40 and 100 with s = 70 give t = 30 / 60 = 0.5.
      t = span > 0 ? std::clamp(local / span, 0.0f, 1.0f) : 0;
    } else {
      const float* along = samples_.data() + static_cast<size_t>(c) * kSamples;
      int32_t i = 0;
      while (i < kSamples - 1 && along[i] < local) ++i;
      const float from = i > 0 ? along[i - 1] : 0, step = along[i] - from;
      // Finds the piece that holds the distance and interpolates inside it. Halfway through the
      // piece at i = 4, t is 4.5 / 16 = 0.28125.
      t = (static_cast<float>(i) + (step > 0 ? std::clamp((local - from) / step, 0.0f, 1.0f) : 0)) / kSamples;
    }
    Point(c, t, x, y, angle);
  }

 private:
  static constexpr int32_t kSamples = 16;

  // Control point k (0 to 3) of curve c: x, y.
  const float* Control(int32_t c, int32_t k) const {
    // Vertex 0 is the first point's in handle, so curve 0 starts at vertex 1. On a closed path of
    // 9 vertices, curve 2 uses 7, 8, 0 and 1.
    int32_t v = 3 * c + 1 + k;
    if (v >= count_) v -= count_;
    return world_.data() + 2 * v;
  }

  void Point(int32_t c, float t, float* x, float* y, float* angle) const {
    const float* p0 = Control(c, 0);
    const float* p1 = Control(c, 1);
    const float* p2 = Control(c, 2);
    const float* p3 = Control(c, 3);
    const float u = 1 - t;
    // The Bernstein weights of a cubic curve; they add up to 1.
    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    *x = b0 * p0[0] + b1 * p1[0] + b2 * p2[0] + b3 * p3[0];
    *y = b0 * p0[1] + b1 * p1[1] + b2 * p2[1] + b3 * p3[1];
    // The derivative; where a handle sits on its point it vanishes at that end,
    // and the chord gives the direction.
    float dx = 3 * u * u * (p1[0] - p0[0]) + 6 * u * t * (p2[0] - p1[0]) + 3 * t * t * (p3[0] - p2[0]);
    float dy = 3 * u * u * (p1[1] - p0[1]) + 6 * u * t * (p2[1] - p1[1]) + 3 * t * t * (p3[1] - p2[1]);
    if (dx * dx + dy * dy < 1e-12f) dx = p3[0] - p0[0], dy = p3[1] - p0[1];
    *angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
  }

  std::vector<float> world_;
  int32_t count_ = 0, curves_ = 0;
  bool closed_, constant_;
  // ends_ counts from the start of the path, samples_ from the start of each curve. samples_ stays
  // empty without constant speed.
  std::vector<float> ends_, samples_;
  float length_ = 0;
};

}  // namespace

void Skeleton::ApplyPath(const PathConstraint& c, std::vector<uint8_t>* moved) {
  const PathConstraintData& d = *c.data;
  const Slot& slot = slots[static_cast<size_t>(d.target)];
  const Attachment* att = slot.attachment;
  // The slot may show nothing or another kind of attachment at the moment. The bones then stay
  // unmarked and keep their pose.
  if (att == nullptr || att->type != AttachmentType::kPath) return;
  if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0) return;
  // The path is posed once, before any bone moves, so the bones changed below don't bend it during
  // this pass.
  const WorldPath path(*att, *this, slot);
  if (path.Empty()) return;
  const float length = path.Length();
  const size_t n = d.bones.size();
  // Each bone's place as a distance along the path, and one past the last (where
  // a chain's last bone points); the bones' world lengths for stretching.
  std::vector<float> at(n + 1), worldLength(n);
  float boneSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Bone& b = bones[static_cast<size_t>(d.bones[i])];
    // The world length comes from the bone's x axis, so parent and skeleton scales are included.
    const float lx = b.data->length * b.a, ly = b.data->length * b.c;
    worldLength[i] = std::sqrt(lx * lx + ly * ly);
    boneSum += b.data->length;
  }
  at[0] = d.positionMode == PositionMode::kPercent ? c.position * length : c.position;
  for (size_t i = 0; i < n; ++i) {
    const float own = bones[static_cast<size_t>(d.bones[i])].data->length;
    float space = c.spacing;
    switch (d.spacingMode) {
      // A bone of length 40 that is 80 long in the world, with spacing 10, takes (40 + 10) x 80 /
      // 40 = 100. A bone with almost no length takes the plain spacing, which avoids a division by
      // zero.
      case SpacingMode::kLength:
        // The bone's own length and the spacing, as long as the bone is now.
        if (own >= 0.0001f) space = (own + c.spacing) * worldLength[i] / own;
        break;
      case SpacingMode::kFixed: break;
      case SpacingMode::kPercent: space = c.spacing * length; break;
      // Shares the spaced part of the path by setup length: spacing 0.5 on a path of 200, for a
      // bone of 30 out of 60, gives 50.
      case SpacingMode::kProportional: space = boneSum > 0 ? c.spacing * length * own / boneSum : 0; break;
    }
    at[i + 1] = at[i] + space;
  }
  const Bone& slotBone = bones[static_cast<size_t>(slot.bone)];
  // As with transform constraints, a mirrored slot bone turns the sign of the offset angle.
  const float reflect = slotBone.a * slotBone.d - slotBone.b * slotBone.c > 0 ? 1.0f : -1.0f;
  const float offset = d.offsetRotation * kDegRad * reflect;
  // A chain turned without an offset keeps its bones joined: the next bone starts
  // at this one's end as turned.
  const bool tip = d.rotateMode == RotateMode::kChain && d.offsetRotation == 0;
  // The place where the current bone starts and the path's direction there, carried from one bone
  // to the next.
  float px, py, pr;
  path.At(at[0], &px, &py, &pr);
  for (size_t i = 0; i < n; ++i) {
    Bone& b = bones[static_cast<size_t>(d.bones[i])];
    (*moved)[static_cast<size_t>(d.bones[i])] = 1;
    b.worldX += (px - b.worldX) * c.mixX;
    b.worldY += (py - b.worldY) * c.mixY;
    float nx, ny, nr;
    path.At(at[i + 1], &nx, &ny, &nr);
    const float dx = nx - px, dy = ny - py;
    if (d.rotateMode == RotateMode::kChainScale && worldLength[i] > 0.0001f) {
      // Stretches the x axis to reach the next place: a distance of 60 for a bone of 50 gives 1.2
      // at full mix. It comes before the turn, which leaves lengths alone.
      const float s = (std::sqrt(dx * dx + dy * dy) / worldLength[i] - 1) * c.mixRotate + 1;
      b.a *= s, b.c *= s;
    }
    float next[2] = {nx, ny};
    if (c.mixRotate > 0) {
      float r;
      if (d.rotateMode == RotateMode::kTangent) r = pr;
      else if (dx * dx + dy * dy < 1e-8f) r = nr;  // the next place is here: the path's direction
      else r = std::atan2(dy, dx);
      // Up to here r is a direction in the world; taking off the bone's current one makes it the
      // turn still needed.
      r -= std::atan2(b.c, b.a);
      if (tip) {
        const float cs = std::cos(r), sn = std::sin(r), own = b.data->length;
        // Moves the next start from the place on the path toward this bone's tip after the turn.
        // At full mix the two dx cancel, and the next bone starts exactly at the tip.
        next[0] += (own * (cs * b.a - sn * b.c) - dx) * c.mixRotate;
        next[1] += (own * (sn * b.a + cs * b.c) - dy) * c.mixRotate;
      } else {
        r += offset;
      }
      r = WrapRadians(r) * c.mixRotate;
      const float cs = std::cos(r), sn = std::sin(r);
      const float a = b.a, bb = b.b;
      b.a = cs * a - sn * b.c, b.b = cs * bb - sn * b.d;
      b.c = sn * a + cs * b.c, b.d = sn * bb + cs * b.d;
    }
    px = next[0], py = next[1], pr = nr;
  }
}

// ---------------------------------------------------------------- world vertices

void VertexAttachment_ComputeWorldVertices(const Attachment& a, const Skeleton& skeleton, const Slot& slot,
                                           int32_t start, int32_t count, float* out, int32_t offset,
                                           int32_t stride) {
  // start and count are in floats, two per vertex, while stride is the step in the output. A count
  // of 8 with stride 4 fills four vertices spread over 16 floats, leaving room for other data
  // between them.
  const int32_t end = offset + (count >> 1) * stride;
  // A deform counts only if it was made for this attachment's deform source and has the expected
  // length. One left from another attachment is ignored.
  const bool deformed = slot.deformFor != nullptr && slot.deformFor == a.DeformKeysOf() &&
                        static_cast<int32_t>(slot.deform.size()) == a.DeformLength();
  if (a.bones.empty()) {
    const Bone& bone = skeleton.bones[static_cast<size_t>(slot.bone)];
    // Without weights, a deform holds complete vertex positions and replaces the attachment's own.
    // With weights, it holds offsets that are added further down.
    const float* vertices = deformed ? slot.deform.data() : a.vertices.data();
    for (int32_t v = start, w = offset; w < end; v += 2, w += stride) {
      const float vx = vertices[v], vy = vertices[v + 1];
      out[w] = vx * bone.a + vy * bone.b + bone.worldX;
      out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  // Skip the weighted entries of the vertices before `start`.
  int32_t v = 0, skip = 0;
  // The bone list holds a count for each vertex, then that many bone indices. For 2, 0, 1, 1, 3
  // and start 2, the first vertex is passed with v = 3 and skip = 2.
  for (int32_t i = 0; i < start; i += 2) {
    const int32_t n = a.bones[static_cast<size_t>(v)];
    v += n + 1;
    skip += n;
  }
  const int32_t* bones = a.bones.data();
  const float* weights = a.vertices.data();
  // Deform offsets move each bone influence's position (x, y per influence).
  const float* offsets = deformed ? slot.deform.data() : nullptr;
  // Each influence takes three floats in the weights (x, y, weight) but two in the deform, hence
  // two separate positions.
  for (int32_t w = offset, b = skip * 3, f = skip * 2; w < end; w += stride) {
    float wx = 0, wy = 0;
    int32_t n = bones[v++];
    // From here n is the end of this vertex's indices and no longer their number.
    n += v;
    for (; v < n; ++v, b += 3, f += 2) {
      const Bone& bone = skeleton.bones[static_cast<size_t>(bones[v])];
      float vx = weights[b], vy = weights[b + 1];
      const float weight = weights[b + 2];
      if (offsets != nullptr) vx += offsets[f], vy += offsets[f + 1];
      // The position is computed under each bone and summed by weight. The weights are used as
      // stored and are not normalised here.
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w] = wx;
    out[w + 1] = wy;
  }
}

void RegionAttachment_ComputeWorldVertices(const Attachment& a, const Bone& bone, float* out, int32_t offset,
                                           int32_t stride) {
  // The four corners are stored relative to the bone, so a single matrix places them.
  for (int i = 0; i < 4; ++i) {
    const float ox = a.offset[2 * i], oy = a.offset[2 * i + 1];
    out[offset + i * stride] = ox * bone.a + oy * bone.b + bone.worldX;
    out[offset + i * stride + 1] = ox * bone.c + oy * bone.d + bone.worldY;
  }
}

// ---------------------------------------------------------------- bounds

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
  boxes.clear();
  count = 0;
  for (const Slot& slot : skeleton.slots) {
    const Attachment* a = slot.attachment;
    if (a == nullptr || a->type != AttachmentType::kBoundingBox) continue;
    boxes.push_back(a);
    // Polygons are kept between updates to reuse their memory. Only the first `count` are current,
    // in step with boxes.
    if (static_cast<int32_t>(polygons.size()) <= count) polygons.emplace_back();
    std::vector<float>& poly = polygons[static_cast<size_t>(count++)];
    poly.resize(static_cast<size_t>(a->worldVerticesLength));
    VertexAttachment_ComputeWorldVertices(*a, skeleton, slot, 0, a->worldVerticesLength, poly.data(), 0, 2);
  }
  // Without updateBox the old box stays, and AabbContainsPoint goes on answering from it.
  if (updateBox) UpdateBox();
}

void SkeletonBounds::UpdateBox() {
  if (count == 0) {
    minX = minY = maxX = maxY = 0;
    return;
  }
  // Start values beyond any expected coordinate, so that the first vertex replaces all four.
  minX = minY = 3.4e38f;
  maxX = maxY = -3.4e38f;
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    for (size_t k = 0; k + 1 < p.size(); k += 2) {
      minX = std::min(minX, p[k]), maxX = std::max(maxX, p[k]);
      minY = std::min(minY, p[k + 1]), maxY = std::max(maxY, p[k + 1]);
    }
  }
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::PolygonContainsPoint(const float* p, int32_t floats, float x, float y) {
  bool inside = false;
  // Counts the edges that cross the point's height to its left; an odd number means inside. j
  // starts at the last vertex to include the closing edge.
  for (int32_t i = 0, j = floats - 2; i < floats; j = i, i += 2) {
    const float yi = p[i + 1], yj = p[j + 1];
    // One end is tested strictly and the other not, so a vertex at exactly this height is not
    // counted for both edges that pass through it. Level edges are left out too, which keeps yj -
    // yi from being zero.
    if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
      const float xi = p[i], xj = p[j];
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
    }
  }
  return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const float* p, int32_t floats, float x1, float y1, float x2,
                                              float y2) {
  // Parametric: the segment at t and the edge at u meet when both lie in [0, 1]
  // (axis-aligned edges included, where comparing coordinates would round).
  const double dx = x2 - x1, dy = y2 - y1;
  double x3 = p[floats - 2], y3 = p[floats - 1];
  for (int32_t i = 0; i < floats; i += 2) {
    const double x4 = p[i], y4 = p[i + 1];
    const double ex = x4 - x3, ey = y4 - y3;
    const double denom = dx * ey - dy * ex;
    // A zero denominator means parallel lines, and that edge is passed over. A segment wholly
    // inside the polygon meets no edge and gives false.
    if (denom != 0) {
      const double t = ((x3 - x1) * ey - (y3 - y1) * ex) / denom;
      const double u = ((x3 - x1) * dy - (y3 - y1) * dx) / denom;
      if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    x3 = x4, y3 = y4;
  }
  return false;
}

const std::vector<float>* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    // The first hit in slot order wins. The pointer goes into this object and is current until the
    // next Update.
    if (PolygonContainsPoint(p.data(), static_cast<int32_t>(p.size()), x, y)) return &p;
  }
  return nullptr;
}

const std::vector<float>* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<float>& p = polygons[static_cast<size_t>(i)];
    if (PolygonIntersectsSegment(p.data(), static_cast<int32_t>(p.size()), x1, y1, x2, y2)) return &p;
  }
  return nullptr;
}

// ---------------------------------------------------------------- clipping

bool Triangulate(const float* poly, int32_t n, std::vector<uint16_t>* out, std::vector<uint16_t>* scratch) {
  // Cleared before the checks, so a false from them leaves no triangles behind.
  out->clear();
  std::vector<uint16_t> own;
  // A caller's scratch list saves an allocation per call; its contents are overwritten.
  std::vector<uint16_t>& idx = scratch != nullptr ? *scratch : own;
  if (n < 3 || n > 65535) return false;
  float area = 0;
  // Sums twice the signed area. Its sign gives the winding, and multiplying by it below makes both
  // windings work alike.
  for (int32_t i = 0, j = n - 1; i < n; j = i++) area += poly[2 * j] * poly[2 * i + 1] - poly[2 * i] * poly[2 * j + 1];
  if (area == 0) return false;
  const float sign = area > 0 ? 1.0f : -1.0f;
  idx.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) idx[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
  int32_t guard = 0;
  while (idx.size() > 3) {
    const size_t m = idx.size();
    bool found = false;
    for (size_t i = 0; i < m; ++i) {
      // Tries each corner b with its neighbours a and c as an ear, a triangle that can be cut off
      // without touching the rest.
      const uint16_t a = idx[(i + m - 1) % m], b = idx[i], c = idx[(i + 1) % m];
      const float ax = poly[2 * a], ay = poly[2 * a + 1], bx = poly[2 * b], by = poly[2 * b + 1];
      const float cx = poly[2 * c], cy = poly[2 * c + 1];
      if (Cross(ax, ay, bx, by, cx, cy) * sign <= 0) continue;  // reflex or flat
      bool inside = false;
      for (size_t k = 0; k < m && !inside; ++k) {
        const uint16_t q = idx[k];
        if (q == a || q == b || q == c) continue;
        const float px = poly[2 * q], py = poly[2 * q + 1];
        // A corner lying on the border counts as inside, so such an ear is passed over.
        inside = Cross(ax, ay, bx, by, px, py) * sign >= 0 && Cross(bx, by, cx, cy, px, py) * sign >= 0 &&
                 Cross(cx, cy, ax, ay, px, py) * sign >= 0;
      }
      if (inside) continue;
      out->insert(out->end(), {a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
      break;
    }
    // A self-touching polygon may have no ear; cut the first corner and go on.
    if (!found) {
      out->insert(out->end(), {idx[m - 1], idx[0], idx[1]});
      idx.erase(idx.begin());
    }
    // Each pass removes one corner, so n corners take n - 3 passes and give n - 2 triangles with
    // the last one below.
    if (++guard > 65536) return false;
  }
  out->insert(out->end(), {idx[0], idx[1], idx[2]});
  return true;
}

void SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const Attachment& clip) {
  // One clip at a time: a second start is ignored until the first has ended.
  if (clipAttachment_ != nullptr) return;
  const int32_t n = clip.worldVerticesLength / 2;
  polygon_.resize(static_cast<size_t>(clip.worldVerticesLength));
  VertexAttachment_ComputeWorldVertices(clip, skeleton, slot, 0, clip.worldVerticesLength, polygon_.data(), 0, 2);
  std::vector<uint16_t>& tris = triangles_;
  // A polygon that can't be triangulated leaves no clip active.
  if (!Triangulate(polygon_.data(), n, &tris, &corners_)) return;
  clipTriangles_.clear();
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    float v[6];
    for (int k = 0; k < 3; ++k) v[2 * k] = polygon_[2 * tris[t + k]], v[2 * k + 1] = polygon_[2 * tris[t + k] + 1];
    // Gives every clip triangle the same winding, so that inside always means a cross product of
    // at least 0 in ClipTriangles.
    if (Cross(v[0], v[1], v[2], v[3], v[4], v[5]) < 0) {
      std::swap(v[2], v[4]);
      std::swap(v[3], v[5]);
    }
    clipTriangles_.insert(clipTriangles_.end(), v, v + 6);
  }
  // Set last, once the triangles are ready. The pointer is kept until ClipEnd, so the attachment
  // must live that long.
  clipAttachment_ = &clip;
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
  // Can be called for every slot; it ends the clip only at the slot the clip attachment names as
  // its end.
  if (clipAttachment_ != nullptr && clipAttachment_->endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
  clipAttachment_ = nullptr;
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, int32_t triangleCount,
                                     const float* uvs) {
  // The results of the previous call are dropped, so they have to be used before the next one.
  clippedVertices.clear();
  clippedUVs.clear();
  clippedTriangles.clear();
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
    const float x0 = vertices[2 * i0], y0 = vertices[2 * i0 + 1];
    const float x1 = vertices[2 * i1], y1 = vertices[2 * i1 + 1];
    const float x2 = vertices[2 * i2], y2 = vertices[2 * i2 + 1];
    const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    // A triangle without area covers nothing, and det is the divisor of the weights below.
    if (det == 0) continue;
    for (size_t c = 0; c + 5 < clipTriangles_.size(); c += 6) {
      const float* ct = clipTriangles_.data() + c;
      scratchA_.assign({x0, y0, x1, y1, x2, y2});
      // Cuts the triangle by the three edges in turn, each pass working on what the last one left.
      // It stops early once fewer than three corners remain.
      for (int e = 0; e < 3 && scratchA_.size() >= 6; ++e) {
        const float ex = ct[2 * e], ey = ct[2 * e + 1];
        const float fx = ct[(2 * e + 2) % 6], fy = ct[(2 * e + 3) % 6];
        scratchB_.clear();
        const size_t m = scratchA_.size() / 2;
        for (size_t k = 0; k < m; ++k) {
          const float px = scratchA_[2 * k], py = scratchA_[2 * k + 1];
          const float qx = scratchA_[2 * ((k + 1) % m)], qy = scratchA_[2 * ((k + 1) % m) + 1];
          const float sp = Cross(ex, ey, fx, fy, px, py), sq = Cross(ex, ey, fx, fy, qx, qy);
          if (sp >= 0) scratchB_.insert(scratchB_.end(), {px, py});
          if ((sp >= 0) != (sq >= 0)) {
            // How far along p to q the edge is crossed: sp = 3 and sq = -1 give 0.75. The two lie
            // on different sides, so the divisor is not zero.
            const float s = sp / (sp - sq);
            scratchB_.insert(scratchB_.end(), {px + (qx - px) * s, py + (qy - py) * s});
          }
        }
        scratchA_.swap(scratchB_);
      }
      const size_t m = scratchA_.size() / 2;
      if (m < 3) continue;
      const size_t base = clippedVertices.size() / 2;
      // The pieces already written stay usable, and the remaining triangles are left out.
      if (base + m > 65535) return;  // the index type holds no more
      for (size_t k = 0; k < m; ++k) {
        const float px = scratchA_[2 * k], py = scratchA_[2 * k + 1];
        // a, b and g say how much each original corner counts at this point. They add up to 1, and
        // at corner 0 they are 1, 0, 0, so the texture coordinates blend across the cut.
        const float a = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det;
        const float b = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det;
        const float g = 1 - a - b;
        clippedVertices.insert(clippedVertices.end(), {px, py});
        clippedUVs.push_back(uvs[2 * i0] * a + uvs[2 * i1] * b + uvs[2 * i2] * g);
        clippedUVs.push_back(uvs[2 * i0 + 1] * a + uvs[2 * i1 + 1] * b + uvs[2 * i2 + 1] * g);
      }
      // A piece cut from a triangle by straight edges is convex, so a fan from its first corner
      // fills it: five corners give three triangles.
      for (size_t k = 1; k + 1 < m; ++k)
        clippedTriangles.insert(clippedTriangles.end(), {static_cast<uint16_t>(base), static_cast<uint16_t>(base + k),
                                                         static_cast<uint16_t>(base + k + 1)});
    }
  }
}

}  // namespace sk
