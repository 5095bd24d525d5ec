// Reading skeleton data from the export tool's JSON (version 4.0 layout). Every
// name a part refers to is looked up and every index and count checked, so that
// the rest of the runtime can trust the data; the first fault ends the read with
// an error that says where it is.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libs/skeleton/Json.h"
#include "libs/skeleton/SkeletonData.h"

namespace sk {

namespace {

// Turns a parsed JSON tree into SkeletonData, one stage per top-level part, with each stage
// appending to the lists in `data`. Names become indices by searching lists that are already
// filled, so the stages must run in the order SkeletonData_ReadJson calls them: bones, slots,
// constraints, skins, linked meshes, events, animations. Inside an animation most timelines pass
// through CurveTimeline, which checks times with KeyTime, reads values through a small getter and
// samples curves with Curve and FinishBezier. A stage that meets a fault stores a message through
// Fail and returns false, and that false travels up unchanged to end the read.
struct Reader {
  SkeletonData* data;
  const Atlas& atlas;
  std::string* error;
  // Counts the keys of all timelines of all animations in one read, so kMaxKeys limits the whole
  // file and not a single timeline. KeyTime raises it.
  int32_t keyCount = 0;

  // Gives back false so that a check can report and leave in one statement. Callers may pass a
  // null error; the read then fails without a message.
  bool Fail(const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  }

  // Needs exactly `digits` characters with no prefix, and writes digits / 2 channels. "FF8000"
  // gives 1, 128 / 255 (about 0.502) and 0, and leaves out[3] alone. After a false return the
  // first channels may already be written, so the output must not be used.
  static bool ParseHex(const std::string& s, size_t digits, float out[4]) {
    if (s.size() != digits) return false;
    for (size_t i = 0; i < digits / 2; ++i) {
      int v = 0;
      for (size_t k = 0; k < 2; ++k) {
        const char c = s[2 * i + k];
        // The first digit becomes the high half: "C0" gives 12, then 12 * 16 + 0 = 192.
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else return false;
      }
      out[i] = v / 255.0f;
    }
    return true;
  }

  // An absent colour is not a fault: *c keeps what the caller put there, which is white for a
  // slot's colour and black for its dark colour. A present one must be a string of the exact
  // length.
  bool ColorOf(const JsonValue& obj, const char* key, bool withAlpha, Color* c, const std::string& where) {
    const JsonValue* v = obj.Find(key);
    if (v == nullptr) return true;
    float f[4] = {1, 1, 1, 1};
    if (v->type != JsonValue::kString || !ParseHex(v->text, withAlpha ? 8 : 6, f))
      return Fail(where + ": colour '" + key + "' is not " + (withAlpha ? "RRGGBBAA" : "RRGGBB") + " hexadecimal");
    c->r = f[0], c->g = f[1], c->b = f[2];
    // Without alpha the caller's alpha stays as it was, since f[3] was not read from the text.
    if (withAlpha) c->a = f[3];
    return true;
  }

  // The one list that must be present and not empty. A bone's position in the array becomes its
  // index, and a parent must come earlier, so a parent's index is always smaller than its child's.
  // One forward pass over the bones therefore meets parents before children.
  bool Bones(const JsonValue& root) {
    const JsonValue* bones = root.Find("bones");
    if (bones == nullptr || !bones->IsArray() || bones->items.empty()) return Fail("skeleton has no bones");
    if (static_cast<int32_t>(bones->items.size()) > kMaxBones) return Fail("skeleton has too many bones");
    for (const JsonValue& b : bones->items) {
      if (!b.IsObject()) return Fail("bone entry is not an object");
      BoneData bd;
      bd.name = b.Str("name", "");
      // Taken before the push, so it equals the position the bone will have. FindBone returns this
      // field, and other code uses it to index data->bones.
      bd.index = static_cast<int32_t>(data->bones.size());
      if (bd.name.empty()) return Fail("bone " + std::to_string(bd.index) + " has no name");
      // The new bone is not in the list yet, so this search sees only earlier ones. It is linear,
      // which the bone limit keeps small: 1024 bones need at most 523776 name comparisons here.
      if (data->FindBone(bd.name) >= 0) return Fail("bone '" + bd.name + "' is declared twice");
      const JsonValue* parent = b.Find("parent");
      if (parent != nullptr) {
        if (parent->type != JsonValue::kString) return Fail("bone '" + bd.name + "': parent is not a name");
        // A bone that names itself or a later bone as its parent finds nothing and is refused,
        // which rules out cycles.
        bd.parent = data->FindBone(parent->text);
        if (bd.parent < 0) return Fail("bone '" + bd.name + "': parent '" + parent->text + "' is not an earlier bone");
      } else if (bd.index != 0) {
        return Fail("bone '" + bd.name + "' has no parent (only the first bone may be the root)");
      }
      bd.length = static_cast<float>(b.Num("length", 0));
      bd.x = static_cast<float>(b.Num("x", 0));
      bd.y = static_cast<float>(b.Num("y", 0));
      bd.rotation = static_cast<float>(b.Num("rotation", 0));
      // Scales are 1 when absent while the other numbers are 0, so an entry with only a name and a
      // parent sits exactly on its parent.
      bd.scaleX = static_cast<float>(b.Num("scaleX", 1));
      bd.scaleY = static_cast<float>(b.Num("scaleY", 1));
      bd.shearX = static_cast<float>(b.Num("shearX", 0));
      bd.shearY = static_cast<float>(b.Num("shearY", 0));
      const std::string mode = b.Str("transform", "normal");
      if (mode == "normal") bd.inherit = Inherit::kNormal;
      else if (mode == "onlyTranslation") bd.inherit = Inherit::kOnlyTranslation;
      else if (mode == "noRotationOrReflection") bd.inherit = Inherit::kNoRotationOrReflection;
      else if (mode == "noScale") bd.inherit = Inherit::kNoScale;
      else if (mode == "noScaleOrReflection") bd.inherit = Inherit::kNoScaleOrReflection;
      else return Fail("bone '" + bd.name + "': unknown transform mode '" + mode + "'");
      data->bones.push_back(std::move(bd));
    }
    return true;
  }

  // Slots are optional, but a file that has them must list them after their bones are known. The
  // position in this array is the slot's index, and draw order keys are stored as shifts from it.
  bool Slots(const JsonValue& root) {
    const JsonValue* slots = root.Find("slots");
    if (slots == nullptr) return true;
    if (!slots->IsArray()) return Fail("slots is not an array");
    if (static_cast<int32_t>(slots->items.size()) > kMaxSlots) return Fail("skeleton has too many slots");
    for (const JsonValue& s : slots->items) {
      if (!s.IsObject()) return Fail("slot entry is not an object");
      SlotData sd;
      sd.index = static_cast<int32_t>(data->slots.size());
      sd.name = s.Str("name", "");
      if (sd.name.empty()) return Fail("slot " + std::to_string(sd.index) + " has no name");
      if (data->FindSlot(sd.name) >= 0) return Fail("slot '" + sd.name + "' is declared twice");
      // An absent bone name is looked up as an empty string. Bones refuses empty names, so the
      // lookup misses and the slot is rejected instead of landing on bone 0.
      sd.bone = data->FindBone(s.Str("bone", ""));
      if (sd.bone < 0) return Fail("slot '" + sd.name + "': bone '" + s.Str("bone", "") + "' does not exist");
      if (!ColorOf(s, "color", true, &sd.color, "slot '" + sd.name + "'")) return false;
      // A separate flag is needed because the default dark colour, black, is also a valid one in
      // the file. ColorOf reads six digits here, so the dark alpha stays 1.
      if (s.Find("dark") != nullptr) {
        sd.hasDark = true;
        if (!ColorOf(s, "dark", false, &sd.dark, "slot '" + sd.name + "'")) return false;
      }
      // Kept as a name and not checked: the skins are read later, and each of them may hold a
      // different attachment under the same name for this slot.
      sd.attachment = s.Str("attachment", "");
      const std::string blend = s.Str("blend", "normal");
      if (blend == "normal") sd.blend = BlendMode::kNormal;
      else if (blend == "additive") sd.blend = BlendMode::kAdditive;
      else if (blend == "multiply") sd.blend = BlendMode::kMultiply;
      else if (blend == "screen") sd.blend = BlendMode::kScreen;
      else return Fail("slot '" + sd.name + "': unknown blend mode '" + blend + "'");
      data->slots.push_back(std::move(sd));
    }
    return true;
  }

  // The bones a constraint moves and its target, all by name.
  // A path constraint's target is a slot (the one showing the path).
  bool ConstraintBones(const JsonValue& c, const std::string& where, std::vector<int32_t>* bones, int32_t* target,
                       bool slotTarget = false) {
    // The order of the names is kept in *bones, and the ik check relies on it to tell the parent
    // from the child. The list is never empty after a true return.
    const JsonValue* list = c.Find("bones");
    if (list == nullptr || !list->IsArray() || list->items.empty()) return Fail(where + ": no bones");
    for (const JsonValue& b : list->items) {
      // An entry that is not a string takes the same path as an unknown name and is reported as
      // '?'.
      const int32_t bone = b.type == JsonValue::kString ? data->FindBone(b.text) : -1;
      if (bone < 0) return Fail(where + ": bone '" + (b.type == JsonValue::kString ? b.text : "?") + "' does not exist");
      bones->push_back(bone);
    }
    *target = slotTarget ? data->FindSlot(c.Str("target", "")) : data->FindBone(c.Str("target", ""));
    // One test serves both lookups, since FindBone and FindSlot both give -1 on a miss. A missing
    // target searches for an empty name, which no bone or slot has.
    if (*target < 0)
      return Fail(where + ": target " + (slotTarget ? "slot '" : "'") + c.Str("target", "") + "' does not exist");
    return true;
  }

  // Needs bones and slots, and must come before the skins and animations, which refer to
  // constraints by name. Names must be unique within one kind only, so an ik and a path constraint
  // may share a name. The lists stay in file order; `order` is stored but nothing is sorted by it
  // here.
  bool Constraints(const JsonValue& root) {
    if (const JsonValue* iks = root.Find("ik")) {
      if (!iks->IsArray()) return Fail("ik is not an array");
      for (const JsonValue& c : iks->items) {
        if (!c.IsObject()) return Fail("an ik constraint is not an object");
        IkConstraintData d;
        d.name = c.Str("name", "");
        const std::string where = "ik constraint '" + d.name + "'";
        if (d.name.empty()) return Fail("an ik constraint has no name");
        for (const IkConstraintData& o : data->ikConstraints)
          if (o.name == d.name) return Fail(where + " is declared twice");
        if (!ConstraintBones(c, where, &d.bones, &d.target)) return false;
        // ConstraintBones has refused an empty list, so one or two bones remain after this test.
        if (d.bones.size() > 2) return Fail(where + ": an ik constraint moves one or two bones");
        // The size test comes first, because bones[1] exists only for a pair. The pair must be
        // given parent first; naming one bone twice fails too, as no bone is its own parent.
        if (d.bones.size() == 2 && data->bones[static_cast<size_t>(d.bones[1])].parent != d.bones[0])
          return Fail(where + ": the second bone is not the child of the first");
        // Moving a bone toward itself has no meaning, so the target must differ from each moved
        // bone.
        for (int32_t b : d.bones)
          if (b == d.target) return Fail(where + ": a bone is its own target");
        d.order = static_cast<int32_t>(c.Num("order", 0));
        d.skinRequired = c.Bool("skin", false);
        d.mix = static_cast<float>(c.Num("mix", 1));
        d.softness = static_cast<float>(c.Num("softness", 0));
        // The file's yes or no becomes a sign, 1 or -1, and 1 when absent. The ik keys of an
        // animation store the same sign in IkFlags.
        d.bendDirection = c.Bool("bendPositive", true) ? 1 : -1;
        d.compress = c.Bool("compress", false);
        d.stretch = c.Bool("stretch", false);
        d.uniform = c.Bool("uniform", false);
        data->ikConstraints.push_back(std::move(d));
      }
    }
    if (const JsonValue* transforms = root.Find("transform")) {
      if (!transforms->IsArray()) return Fail("transform is not an array");
      for (const JsonValue& c : transforms->items) {
        if (!c.IsObject()) return Fail("a transform constraint is not an object");
        TransformConstraintData d;
        d.name = c.Str("name", "");
        const std::string where = "transform constraint '" + d.name + "'";
        if (d.name.empty()) return Fail("a transform constraint has no name");
        for (const TransformConstraintData& o : data->transformConstraints)
          if (o.name == d.name) return Fail(where + " is declared twice");
        if (!ConstraintBones(c, where, &d.bones, &d.target)) return false;
        for (int32_t b : d.bones)
          if (b == d.target) return Fail(where + ": a bone is its own target");
        d.order = static_cast<int32_t>(c.Num("order", 0));
        d.skinRequired = c.Bool("skin", false);
        d.local = c.Bool("local", false);
        d.relative = c.Bool("relative", false);
        // The six offsets are 0 when absent, scale included, while the mixes further down are 1.
        // An entry without numbers therefore has full mix and no offset.
        d.offsetRotation = static_cast<float>(c.Num("rotation", 0));
        d.offsetX = static_cast<float>(c.Num("x", 0));
        d.offsetY = static_cast<float>(c.Num("y", 0));
        d.offsetScaleX = static_cast<float>(c.Num("scaleX", 0));
        d.offsetScaleY = static_cast<float>(c.Num("scaleY", 0));
        d.offsetShearY = static_cast<float>(c.Num("shearY", 0));
        d.mixRotate = static_cast<float>(c.Num("mixRotate", 1));
        d.mixX = static_cast<float>(c.Num("mixX", 1));
        // The default is the mixX just read, so mixX must be read first. A file with only "mixX":
        // 0.5 gets 0.5 on both axes. mixScaleY follows mixScaleX in the same way.
        d.mixY = static_cast<float>(c.Num("mixY", d.mixX));
        d.mixScaleX = static_cast<float>(c.Num("mixScaleX", 1));
        d.mixScaleY = static_cast<float>(c.Num("mixScaleY", d.mixScaleX));
        d.mixShearY = static_cast<float>(c.Num("mixShearY", 1));
        data->transformConstraints.push_back(std::move(d));
      }
    }
    if (const JsonValue* paths = root.Find("path")) {
      if (!paths->IsArray()) return Fail("path is not an array");
      for (const JsonValue& c : paths->items) {
        if (!c.IsObject()) return Fail("a path constraint is not an object");
        PathConstraintData d;
        d.name = c.Str("name", "");
        const std::string where = "path constraint '" + d.name + "'";
        if (d.name.empty()) return Fail("a path constraint has no name");
        // The constraint being read is pushed only at the end of the loop body, so a hit here is
        // an earlier one.
        if (FindPath(d.name) >= 0) return Fail(where + " is declared twice");
        // The last argument makes the target a slot index. It must not be compared with the bone
        // indices, so the own-target test of the other two kinds has no counterpart here.
        if (!ConstraintBones(c, where, &d.bones, &d.target, true)) return false;
        d.order = static_cast<int32_t>(c.Num("order", 0));
        d.skinRequired = c.Bool("skin", false);
        // The three mode words fall back to the same defaults as PathConstraintData when absent,
        // but an unknown word ends the read.
        const std::string position = c.Str("positionMode", "percent");
        if (position == "fixed") d.positionMode = PositionMode::kFixed;
        else if (position == "percent") d.positionMode = PositionMode::kPercent;
        else return Fail(where + ": unknown position mode '" + position + "'");
        const std::string spacing = c.Str("spacingMode", "length");
        if (spacing == "length") d.spacingMode = SpacingMode::kLength;
        else if (spacing == "fixed") d.spacingMode = SpacingMode::kFixed;
        else if (spacing == "percent") d.spacingMode = SpacingMode::kPercent;
        else if (spacing == "proportional") d.spacingMode = SpacingMode::kProportional;
        else return Fail(where + ": unknown spacing mode '" + spacing + "'");
        const std::string rotate = c.Str("rotateMode", "tangent");
        if (rotate == "tangent") d.rotateMode = RotateMode::kTangent;
        else if (rotate == "chain") d.rotateMode = RotateMode::kChain;
        else if (rotate == "chainScale") d.rotateMode = RotateMode::kChainScale;
        else return Fail(where + ": unknown rotate mode '" + rotate + "'");
        d.offsetRotation = static_cast<float>(c.Num("rotation", 0));
        d.position = static_cast<float>(c.Num("position", 0));
        d.spacing = static_cast<float>(c.Num("spacing", 0));
        d.mixRotate = static_cast<float>(c.Num("mixRotate", 1));
        d.mixX = static_cast<float>(c.Num("mixX", 1));
        d.mixY = static_cast<float>(c.Num("mixY", d.mixX));
        data->pathConstraints.push_back(std::move(d));
      }
    }
    return true;
  }

  // The index found here is stored in skins and as the target of ik timelines, so the constraint
  // lists must not be reordered once Constraints has filled them. The two functions below follow
  // the same rule.
  int32_t FindIk(const std::string& name) const {
    for (size_t i = 0; i < data->ikConstraints.size(); ++i)
      if (data->ikConstraints[i].name == name) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t FindTransform(const std::string& name) const {
    for (size_t i = 0; i < data->transformConstraints.size(); ++i)
      if (data->transformConstraints[i].name == name) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t FindPath(const std::string& name) const {
    for (size_t i = 0; i < data->pathConstraints.size(); ++i)
      if (data->pathConstraints[i].name == name) return static_cast<int32_t>(i);
    return -1;
  }

  // Linked meshes are resolved once every skin is read: the parent may be in a
  // later skin.
  struct PendingLink {
    Attachment* mesh;
    int32_t slot;
    // `where` is kept because a fault found after all skins are read must still name the
    // attachment it belongs to.
    std::string parent, skin, where;
    bool deform;
  };
  // Filled by AttachmentOf in reading order and worked through in that order by ResolveLinks.
  std::vector<PendingLink> links;

  // Completes each linked mesh with a copy of its parent's geometry; region, colour, width and
  // height remain its own. It must run after Skins and before Animations, since deform keys are
  // checked against the vertices copied here. A parent that is itself linked must stand earlier in
  // `links`, because it has no geometry until its own turn.
  bool ResolveLinks() {
    for (const PendingLink& l : links) {
      const Skin* skin = data->FindSkin(l.skin);
      if (skin == nullptr) return Fail(l.where + ": skin '" + l.skin + "' does not exist");
      // The parent is sought on the link's own slot, so a mesh of the same name on another slot
      // does not match.
      const Attachment* parent = skin->Get(l.slot, l.parent);
      if (parent == nullptr) return Fail(l.where + ": parent mesh '" + l.parent + "' is not in skin '" + l.skin + "'");
      // regionMeshUVs is empty for a linked mesh whose turn has not come, and such a parent is
      // refused instead of copying empty lists.
      if (parent->type != AttachmentType::kMesh || parent->regionMeshUVs.empty())
        return Fail(l.where + ": parent '" + l.parent + "' is not a mesh");
      Attachment& m = *l.mesh;
      m.bones = parent->bones;
      m.vertices = parent->vertices;
      m.worldVerticesLength = parent->worldVerticesLength;
      m.triangles = parent->triangles;
      m.hullLength = parent->hullLength;
      m.regionMeshUVs = parent->regionMeshUVs;
      // Has to follow the copy of regionMeshUVs. The parent's `uvs` cannot be copied, as they lie
      // on the parent's region of the page.
      MapMeshUVs(&m);
      // Asking the parent for its own source flattens chains. If A links to B, B to C, and both
      // take deform keys, B's source is C and so A's source is C as well. Null means the mesh
      // answers only to keys of its own.
      m.deformSource = l.deform ? parent->DeformKeysOf() : nullptr;
    }
    return true;
  }

  // The mesh's texture coordinates on its page, from its region.
  static void MapMeshUVs(Attachment* att) {
    // The region must be set: both callers handle meshes whose region AttachmentOf has already
    // found.
    const AtlasRegion& r = *att->region;
    att->uvs.clear();
    // Takes the coordinates in pairs, so one input pair gives one output pair and `uvs` keeps the
    // vertex order.
    for (size_t i = 0; i + 1 < att->regionMeshUVs.size(); i += 2) {
      const float pu = att->regionMeshUVs[i], pv = att->regionMeshUVs[i + 1];
      // For a region turned by 90 degrees the axes swap: the page's u comes from 1 - pv and its v
      // from pu. With u 0.5 to 0.75 and v 0 to 0.5, the pair (0, 0.5) lands on (0.625, 0).
      // UpdateOffset pairs its corners in the same way.
      if (r.degrees == 90) {
        att->uvs.push_back(r.u + (1 - pv) * (r.u2 - r.u));
        att->uvs.push_back(r.v + pu * (r.v2 - r.v));
      } else {
        // Plain interpolation across the region: pu 0.5 with u 0.25 and u2 0.5 gives 0.375.
        att->uvs.push_back(r.u + pu * (r.u2 - r.u));
        att->uvs.push_back(r.v + pv * (r.v2 - r.v));
      }
    }
  }

  // Vertices of a vertex attachment: plain x, y pairs when there are exactly
  // 2 x count numbers, else the weighted form.
  bool Vertices(const JsonValue& a, int32_t count, Attachment* att, const std::string& where) {
    // Appends to att->bones and att->vertices, so both must be empty on entry. The caller supplies
    // the vertex count from elsewhere (the uvs or "vertexCount"), and it decides how the numbers
    // are read.
    const JsonValue* v = a.Find("vertices");
    if (v == nullptr || !v->IsArray()) return Fail(where + ": no vertices");
    // The count is limited before it is doubled below, so the product fits an int32_t.
    if (count <= 0 || count > kMaxVertices) return Fail(where + ": bad vertex count");
    // Two floats per vertex whether or not it is weighted, because this measures the posed result
    // and not the stored input.
    att->worldVerticesLength = count * 2;
    const auto& items = v->items;
    // All types are checked up front, so the weighted loop can read `number` without testing each
    // item.
    for (const JsonValue& n : items)
      if (n.type != JsonValue::kNumber) return Fail(where + ": a vertex value is not a number");
    // The two forms cannot be confused. A weighted vertex takes at least five numbers (count,
    // bone, x, y, weight), so four vertices are 8 numbers when plain and 20 or more when weighted.
    if (static_cast<int64_t>(items.size()) == int64_t{count} * 2) {
      // att->bones stays empty here, and that emptiness is what marks the attachment as unweighted
      // in DeformLength and DeformTimeline.
      for (const JsonValue& n : items) att->vertices.push_back(static_cast<float>(n.number));
      return true;
    }
    size_t i = 0;
    for (int32_t k = 0; k < count; ++k) {
      if (i >= items.size()) return Fail(where + ": weighted vertices end early");
      // Checked while still a double, so fractions and values out of range are refused before the
      // conversion to an integer.
      const double bc = items[i++].number;
      if (bc < 1 || bc > static_cast<double>(data->bones.size()) || bc != std::floor(bc))
        return Fail(where + ": bad bone count of a weighted vertex");
      const int32_t bones = static_cast<int32_t>(bc);
      att->bones.push_back(bones);
      for (int32_t b = 0; b < bones; ++b) {
        // Each influence takes four numbers: bone index, x, y and weight. All four must be present
        // before any is read.
        if (i + 4 > items.size()) return Fail(where + ": weighted vertices end early");
        const double bi = items[i].number;
        if (bi < 0 || bi >= static_cast<double>(data->bones.size()) || bi != std::floor(bi))
          return Fail(where + ": weighted vertex names a bone that does not exist");
        // Indices and numbers go to separate lists. A vertex on bones 2 and 5 adds 2, 2, 5 to
        // `bones` and six floats to `vertices`; DeformLength then counts four floats for it, an x
        // and y per influence.
        att->bones.push_back(static_cast<int32_t>(bi));
        att->vertices.push_back(static_cast<float>(items[i + 1].number));
        att->vertices.push_back(static_cast<float>(items[i + 2].number));
        att->vertices.push_back(static_cast<float>(items[i + 3].number));
        i += 4;
      }
    }
    // Leftover numbers mean that the count and the data disagree, so the list must be used up
    // exactly.
    if (i != items.size()) return Fail(where + ": more vertex values than vertices");
    return true;
  }

  // Builds one attachment according to its "type" and sets *out only on success. A linked mesh
  // comes out incomplete: its geometry is added by ResolveLinks through the entry left in `links`.
  bool AttachmentOf(const std::string& slotName, const std::string& name, const JsonValue& a,
                    std::shared_ptr<Attachment>* out) {
    const std::string where = "attachment '" + name + "' of slot '" + slotName + "'";
    if (!a.IsObject()) return Fail(where + " is not an object");
    if (a.Find("sequence") != nullptr) return Fail(where + ": sequences are not supported");
    auto att = std::make_shared<Attachment>();
    // The name falls back to the key in the skin, and the path to the name. An entry "head"
    // without either looks for region "head"; with "name": "hat" it looks for "hat", though the
    // skin still files it under "head".
    att->name = a.Str("name", name);
    att->path = a.Str("path", att->name);
    const std::string type = a.Str("type", "region");
    if (!ColorOf(a, "color", true, &att->color, where)) return false;
    if (type == "region") {
      att->type = AttachmentType::kRegion;
      att->region = atlas.FindRegion(att->path);
      if (att->region == nullptr) return Fail(where + ": region '" + att->path + "' is not in the atlas");
      att->atlas = &atlas;
      att->x = static_cast<float>(a.Num("x", 0));
      att->y = static_cast<float>(a.Num("y", 0));
      att->scaleX = static_cast<float>(a.Num("scaleX", 1));
      att->scaleY = static_cast<float>(a.Num("scaleY", 1));
      att->rotation = static_cast<float>(a.Num("rotation", 0));
      att->width = static_cast<float>(a.Num("width", 32));
      att->height = static_cast<float>(a.Num("height", 32));
      // Comes last because it reads the placement, the size and the region set above.
      att->UpdateOffset();
    } else if (type == "mesh") {
      att->type = AttachmentType::kMesh;
      att->region = atlas.FindRegion(att->path);
      if (att->region == nullptr) return Fail(where + ": region '" + att->path + "' is not in the atlas");
      att->atlas = &atlas;
      const JsonValue* uvs = a.Find("uvs");
      const JsonValue* tris = a.Find("triangles");
      // Each pair is one vertex, so the length must be even. This also fixes how many vertices the
      // mesh has.
      if (uvs == nullptr || !uvs->IsArray() || uvs->items.size() % 2 != 0 || uvs->items.empty())
        return Fail(where + ": uvs must be pairs of numbers");
      if (tris == nullptr || !tris->IsArray() || tris->items.size() % 3 != 0 || tris->items.empty())
        return Fail(where + ": triangles must be triples of vertex indices");
      // Limits the indices, not the triangles: 32768 * 6 = 196608 indices, which is 65536
      // triangles.
      if (tris->items.size() > static_cast<size_t>(kMaxVertices) * 6) return Fail(where + ": too many triangles");
      const int32_t count = static_cast<int32_t>(uvs->items.size() / 2);
      // Must precede the loop below: it refuses counts over kMaxVertices, which bounds the indices
      // 2 * i and 2 * i + 1.
      if (!Vertices(a, count, att.get(), where)) return false;
      for (int32_t i = 0; i < count; ++i) {
        const JsonValue& ju = uvs->items[static_cast<size_t>(2 * i)];
        const JsonValue& jv = uvs->items[static_cast<size_t>(2 * i + 1)];
        if (ju.type != JsonValue::kNumber || jv.type != JsonValue::kNumber) return Fail(where + ": a uv is not a number");
        att->regionMeshUVs.push_back(static_cast<float>(ju.number));
        att->regionMeshUVs.push_back(static_cast<float>(jv.number));
      }
      MapMeshUVs(att.get());
      for (const JsonValue& t : tris->items) {
        // The index must be whole and below the vertex count. As the count is at most 32768, each
        // accepted index fits the uint16_t it is stored in.
        if (t.type != JsonValue::kNumber || t.number < 0 || t.number >= count || t.number != std::floor(t.number))
          return Fail(where + ": a triangle names a vertex that does not exist");
        att->triangles.push_back(static_cast<uint16_t>(t.number));
      }
      // The file counts hull vertices, while the field counts floats like worldVerticesLength: a
      // hull of 4 is kept as 8.
      att->hullLength = static_cast<int32_t>(a.Num("hull", 0)) * 2;
      att->width = static_cast<float>(a.Num("width", 0));
      att->height = static_cast<float>(a.Num("height", 0));
    } else if (type == "boundingbox" || type == "clipping") {
      att->type = type == "clipping" ? AttachmentType::kClipping : AttachmentType::kBoundingBox;
      // Held as a double until it is known to be whole and within limits; only then is it cast for
      // Vertices.
      const double count = a.Num("vertexCount", 0);
      if (count < 3 || count > kMaxVertices || count != std::floor(count))
        return Fail(where + ": a polygon needs 3 or more vertices");
      if (!Vertices(a, static_cast<int32_t>(count), att.get(), where)) return false;
      if (att->type == AttachmentType::kClipping) {
        const JsonValue* end = a.Find("end");
        // Slots are complete by now, so the end may be any slot of the skeleton. Without "end" the
        // field keeps -1.
        if (end != nullptr) {
          if (end->type != JsonValue::kString || data->FindSlot(end->text) < 0)
            return Fail(where + ": end slot does not exist");
          att->endSlot = data->FindSlot(end->text);
        }
      }
    } else if (type == "point") {
      att->type = AttachmentType::kPoint;
      att->x = static_cast<float>(a.Num("x", 0));
      att->y = static_cast<float>(a.Num("y", 0));
      att->rotation = static_cast<float>(a.Num("rotation", 0));
    } else if (type == "path") {
      // A path draws nothing; path constraints place bones along it. Its vertices
      // are the points with a handle either side (in, point, out).
      att->type = AttachmentType::kPath;
      const double count = a.Num("vertexCount", 0);
      if (count < 1 || count > kMaxVertices || count != std::floor(count)) return Fail(where + ": bad vertex count");
      att->closed = a.Bool("closed", false);
      att->constantSpeed = a.Bool("constantSpeed", true);
      // Three vertices make one point, so 6 vertices are 2 points: one curve when open, two when
      // closed, where the last curve leads back to the first point.
      const int32_t points = static_cast<int32_t>(count) / 3;
      // One point is enough for a closed path, since its single curve returns to where it began.
      // An open path needs two points to have a curve at all.
      if (static_cast<int32_t>(count) % 3 != 0 || points < (att->closed ? 1 : 2))
        return Fail(where + ": a path needs three vertices a point and, open, two points or more");
      if (!Vertices(a, static_cast<int32_t>(count), att.get(), where)) return false;
      // Per curve the length from the start to its end (an open path may carry one
      // more number, for its last point).
      const int32_t curves = att->closed ? points : points - 1;
      const JsonValue* lengths = a.Find("lengths");
      // An open path of 3 points has 2 curves and may give 2 or 3 lengths. For a closed path both
      // bounds are equal, so exactly one length per point is accepted.
      if (lengths == nullptr || !lengths->IsArray() || static_cast<int32_t>(lengths->items.size()) < curves ||
          static_cast<int32_t>(lengths->items.size()) > points)
        return Fail(where + ": lengths must give one number a curve");
      // Starting from 0 also refuses a negative first length.
      float last = 0;
      for (const JsonValue& n : lengths->items) {
        if (n.type != JsonValue::kNumber || n.number < last) return Fail(where + ": lengths must be numbers that do not go back");
        last = static_cast<float>(n.number);
        att->lengths.push_back(last);
      }
    } else if (type == "linkedmesh") {
      // The parent's vertices, triangles and texture coordinates on a region of
      // its own (ResolveLinks, once the skins are read).
      att->type = AttachmentType::kMesh;
      att->region = atlas.FindRegion(att->path);
      if (att->region == nullptr) return Fail(where + ": region '" + att->path + "' is not in the atlas");
      att->atlas = &atlas;
      // Only the presence of a name can be checked here. Whether that mesh exists is known once
      // the skins are read, so the name goes into `links` with the slot and the skin to search,
      // "default" if none is given.
      const std::string parent = a.Str("parent", "");
      if (parent.empty()) return Fail(where + ": a linked mesh names no parent");
      att->width = static_cast<float>(a.Num("width", 0));
      att->height = static_cast<float>(a.Num("height", 0));
      // Whether it takes the parent's deform keys: "deform", or "timelines" as
      // later exports name it.
      links.push_back({att.get(), data->FindSlot(slotName), parent, a.Str("skin", "default"), where,
                       a.Bool("timelines", a.Bool("deform", true))});
    } else {
      return Fail(where + ": unknown attachment type '" + type + "'");
    }
    *out = std::move(att);
    return true;
  }

  // Needs slots and constraints, as both are referred to by name. Linked meshes are still without
  // geometry when it returns, so ResolveLinks has to follow before anything reads their vertices.
  bool Skins(const JsonValue& root) {
    const JsonValue* skins = root.Find("skins");
    if (skins == nullptr) return true;
    if (!skins->IsArray()) return Fail("skins is not an array (the 4.0 layout lists skins in an array)");
    for (const JsonValue& s : skins->items) {
      if (!s.IsObject()) return Fail("skin entry is not an object");
      auto skin = std::make_shared<Skin>();
      skin->name = s.Str("name", "");
      if (skin->name.empty()) return Fail("a skin has no name");
      if (data->FindSkin(skin->name) != nullptr) return Fail("skin '" + skin->name + "' is declared twice");
      // The three lists differ only in where a name is looked up and where its index goes, so one
      // loop handles them; `k` picks both.
      for (const char* kind : {"ik", "transform", "path"}) {
        const JsonValue* list = s.Find(kind);
        if (list == nullptr) continue;
        const std::string k = kind;
        if (!list->IsArray()) return Fail("skin '" + skin->name + "': " + k + " is not an array");
        for (const JsonValue& n : list->items) {
          // An entry that is not a string becomes an empty name. No constraint has one, so the
          // lookup fails and the read ends.
          const std::string name = n.type == JsonValue::kString ? n.text : "";
          const int32_t index = k == "ik" ? FindIk(name) : k == "transform" ? FindTransform(name) : FindPath(name);
          if (index < 0) return Fail("skin '" + skin->name + "': " + k + " constraint '" + name + "' does not exist");
          (k == "ik" ? skin->ikConstraints : k == "transform" ? skin->transformConstraints : skin->pathConstraints)
              .push_back(index);
        }
      }
      const JsonValue* slots = s.Find("attachments");
      if (slots != nullptr) {
        if (!slots->IsObject()) return Fail("skin '" + skin->name + "': attachments is not an object");
        for (const auto& [slotName, atts] : slots->members) {
          const int32_t slot = data->FindSlot(slotName);
          if (slot < 0) return Fail("skin '" + skin->name + "': slot '" + slotName + "' does not exist");
          if (!atts.IsObject()) return Fail("skin '" + skin->name + "': attachments of slot '" + slotName + "' are not an object");
          for (const auto& [attName, a] : atts.members) {
            std::shared_ptr<Attachment> att;
            if (!AttachmentOf(slotName, attName, a, &att)) return false;
            // Filed under the key from the skin, not under att->name. Slots refer to attachments
            // by this key, and deform keys and linked meshes search for it too.
            skin->Set(slot, attName, std::move(att));
          }
        }
      }
      // Taken before the push, so the current size is the index this skin is about to get. Without
      // a skin named "default" the field stays -1.
      if (skin->name == "default") data->defaultSkin = static_cast<int32_t>(data->skins.size());
      data->skins.push_back(std::move(skin));
    }
    return true;
  }

  // The order of the members gives the event indices. Event keys store such an index in
  // Event::data, so this must run before Animations.
  bool Events(const JsonValue& root) {
    const JsonValue* events = root.Find("events");
    if (events == nullptr) return true;
    if (!events->IsObject()) return Fail("events is not an object");
    for (const auto& [name, e] : events->members) {
      if (!e.IsObject()) return Fail("event '" + name + "' is not an object");
      EventData ed;
      ed.name = name;
      // Clamped as a double before the cast, because converting a double that does not fit an
      // int32_t is undefined. 3000000000 becomes 2147483647.
      ed.intValue = static_cast<int32_t>(std::clamp(e.Num("int", 0), -2147483648.0, 2147483647.0));
      ed.floatValue = static_cast<float>(e.Num("float", 0));
      ed.stringValue = e.Str("string", "");
      data->events.push_back(std::move(ed));
    }
    return true;
  }

  // One key's curve to the next key: linear, "stepped" or bezier control points
  // (four numbers per value, in time and value units).
  bool Curve(const JsonValue& key, const JsonValue* next, Timeline* t, int32_t k, const std::string& where) {
    // Each successful call appends one entry to `curves` and one to `bezierStart`, whatever the
    // kind of curve, so both can be indexed by key like the frames.
    const JsonValue* c = key.Find("curve");
    // The last key has nothing to lead to, so it is stored as linear even if it carries a curve.
    // The -1 marks a key without samples.
    if (c == nullptr || next == nullptr) {
      t->curves.push_back(0);
      t->bezierStart.push_back(-1);
      return true;
    }
    if (c->type == JsonValue::kString) {
      if (c->text != "stepped") return Fail(where + ": unknown curve '" + c->text + "'");
      t->curves.push_back(1);
      t->bezierStart.push_back(-1);
      return true;
    }
    // For two values the layout is cx1, cy1, cx2, cy2 of the first value, then the same four for
    // the second, 8 numbers in all.
    if (!c->IsArray() || c->items.size() < static_cast<size_t>(4 * t->values))
      return Fail(where + ": a bezier curve needs four numbers per value");
    for (const JsonValue& n : c->items)
      if (n.type != JsonValue::kNumber) return Fail(where + ": a curve value is not a number");
    const int32_t stride = t->values + 1;
    const float t0 = t->frames[static_cast<size_t>(k) * stride];
    // Read straight from the JSON, as the next key is not in the frames yet. An absent time counts
    // as 0, the same as in KeyTime.
    const float t1 = static_cast<float>(next->Num("time", 0));
    t->curves.push_back(2);
    // An offset in floats, taken before the samples are added. A key of two values adds 2 * 12 * 2
    // = 48 floats, so if the first curve starts at 0 the next one starts at 48.
    t->bezierStart.push_back(static_cast<int32_t>(t->bezier.size()));
    for (int32_t v = 0; v < t->values; ++v) {
      const float v0 = t->frames[static_cast<size_t>(k) * stride + 1 + v];
      // Control times are held between the two keys, which keeps the curve from running back in
      // time; ValueAt scans the samples forward and depends on that. std::max keeps the clamp
      // bounds in order when the next time is smaller, a file that KeyTime refuses one step later.
      const float cx1 = std::clamp(static_cast<float>(c->items[static_cast<size_t>(4 * v)].number), t0, std::max(t0, t1));
      const float cy1 = static_cast<float>(c->items[static_cast<size_t>(4 * v + 1)].number);
      const float cx2 = std::clamp(static_cast<float>(c->items[static_cast<size_t>(4 * v + 2)].number), t0, std::max(t0, t1));
      const float cy2 = static_cast<float>(c->items[static_cast<size_t>(4 * v + 3)].number);
      // The end value is only known once the next key is read; sample with a
      // placeholder and patch the y samples afterwards (FinishBezier).
      for (int i = 0; i < kBezierSamples; ++i) {
        // Runs from 1/13 to 12/13. The ends are left out because they are the keys themselves,
        // which ValueAt joins to the first and last sample.
        const float s = static_cast<float>(i + 1) / (kBezierSamples + 1), u = 1 - s;
        const float b0 = u * u * u, b1 = 3 * u * u * s, b2 = 3 * u * s * s, b3 = s * s * s;
        // The time is complete at once since t1 is known. Only the value on the next line lacks a
        // term.
        t->bezier.push_back(b0 * t0 + b1 * cx1 + b2 * cx2 + b3 * t1);
        t->bezier.push_back(b0 * v0 + b1 * cy1 + b2 * cy2);  // + b3 * v1 later
      }
    }
    return true;
  }

  // Adds the end value's share to the samples of key k (known once key k + 1 is read).
  static void FinishBezier(Timeline* t, int32_t k) {
    // Other kinds have a bezierStart of -1, which must not be used as an offset.
    if (t->curves[static_cast<size_t>(k)] != 2) return;
    const int32_t stride = t->values + 1;
    float* s = t->bezier.data() + t->bezierStart[static_cast<size_t>(k)];
    for (int32_t v = 0; v < t->values; ++v) {
      const float v1 = t->frames[static_cast<size_t>(k + 1) * stride + 1 + v];
      for (int i = 0; i < kBezierSamples; ++i) {
        const float p = static_cast<float>(i + 1) / (kBezierSamples + 1);
        // The same cubic weight as b3 in Curve. For the last sample p is 12/13 and the weight
        // about 0.787, so an end value of 10 adds about 7.87.
        s[(v * kBezierSamples + i) * 2 + 1] += p * p * p * v1;
      }
    }
  }

  // Call it once for each key, since it also counts the key. `last` is the previous key's time, 0
  // for the first. Equal times pass, which lets a value jump at one instant.
  bool KeyTime(const JsonValue& key, float last, float* time, const std::string& where) {
    if (!key.IsObject()) return Fail(where + ": a key is not an object");
    if (++keyCount > kMaxKeys) return Fail(where + ": too many keys");
    *time = static_cast<float>(key.Num("time", 0));
    if (*time < 0 || *time < last) return Fail(where + ": key times must not go back");
    return true;
  }

  // A curve timeline of `values` numbers per key read through `get`.
  template <typename Get>
  bool CurveTimeline(const JsonValue& keys, TimelineKind kind, int32_t target, int32_t values, Get get,
                     Animation* anim, const std::string& where) {
    // `get` writes the key's numbers into the array it is handed; returning false ends the read,
    // so it must have reported through Fail before that.
    if (!keys.IsArray()) return Fail(where + ": keys are not an array");
    // An empty list succeeds without adding a timeline. Callers that go on to edit the new
    // timeline must therefore compare the size of anim->timelines before and after.
    if (keys.items.empty()) return true;
    Timeline t;
    t.kind = kind;
    t.target = target;
    t.values = values;
    float last = 0;
    for (size_t k = 0; k < keys.items.size(); ++k) {
      const JsonValue& key = keys.items[k];
      float time = 0;
      if (!KeyTime(key, last, &time, where)) return false;
      last = time;
      t.frames.push_back(time);
      // Room for the widest timeline, the transform constraint with 6 values; a wider one needs
      // this array enlarged. A getter may write more than `values` numbers, as the one for rgb
      // does, and the surplus is not stored.
      float v[6] = {};
      if (!get(key, v)) return false;
      for (int32_t i = 0; i < values; ++i) t.frames.push_back(v[i]);
      // The order of the next steps matters. Key k's values have just been stored, so the curve of
      // key k - 1 can now get its end value, and after that key k starts its own curve.
      if (k > 0) FinishBezier(&t, static_cast<int32_t>(k) - 1);
      const JsonValue* next = k + 1 < keys.items.size() ? &keys.items[k + 1] : nullptr;
      // Curve reads the next key's time before KeyTime has looked at that key, so its type is
      // checked here.
      if (next != nullptr && !next->IsObject()) return Fail(where + ": a key is not an object");
      if (!Curve(key, next, &t, static_cast<int32_t>(k), where)) return false;
    }
    // Times do not go back, so the last one is the timeline's greatest. An animation lasts as long
    // as its longest timeline.
    anim->duration = std::max(anim->duration, last);
    anim->timelines.push_back(std::move(t));
    return true;
  }

  // The target of these timelines is the constraint's index in its own list, neither a bone nor a
  // slot. The kind tells which list is meant.
  bool ConstraintTimelines(const JsonValue& a, Animation* anim, const std::string& where) {
    if (const JsonValue* iks = a.Find("ik")) {
      if (!iks->IsObject()) return Fail(where + ": ik is not an object");
      for (const auto& [name, keys] : iks->members) {
        const int32_t c = FindIk(name);
        const std::string w = where + ", ik constraint '" + name + "'";
        if (c < 0) return Fail(w + ": no such constraint");
        // Remembered to learn whether CurveTimeline added anything. After an empty list, back()
        // would be some other timeline or not exist.
        const size_t before = anim->timelines.size();
        if (!CurveTimeline(keys, TimelineKind::kIk, c, 2,
                           [](const JsonValue& key, float* v) {
                             v[0] = static_cast<float>(key.Num("mix", 1));
                             v[1] = static_cast<float>(key.Num("softness", 0));
                             return true;
                           },
                           anim, w))
          return false;
        if (anim->timelines.size() == before) continue;
        Timeline& t = anim->timelines.back();
        // Yes-or-no settings cannot be interpolated, so they are kept beside the frames, one entry
        // per key in the same order. CurveTimeline has already made sure that each key is an
        // object.
        for (const JsonValue& key : keys.items) {
          Timeline::IkFlags f;
          f.bend = key.Bool("bendPositive", true) ? 1 : -1;
          f.compress = key.Bool("compress", false);
          f.stretch = key.Bool("stretch", false);
          t.ikFlags.push_back(f);
        }
      }
    }
    if (const JsonValue* transforms = a.Find("transform")) {
      if (!transforms->IsObject()) return Fail(where + ": transform is not an object");
      for (const auto& [name, keys] : transforms->members) {
        const int32_t c = FindTransform(name);
        const std::string w = where + ", transform constraint '" + name + "'";
        if (c < 0) return Fail(w + ": no such constraint");
        if (!CurveTimeline(keys, TimelineKind::kTransform, c, 6,
                           [](const JsonValue& key, float* v) {
                             v[0] = static_cast<float>(key.Num("mixRotate", 1));
                             v[1] = static_cast<float>(key.Num("mixX", 1));
                             // Uses v[1] from the line above as its default, matching how
                             // Constraints reads the setup values; v[4] depends on v[3] likewise.
                             v[2] = static_cast<float>(key.Num("mixY", v[1]));
                             v[3] = static_cast<float>(key.Num("mixScaleX", 1));
                             v[4] = static_cast<float>(key.Num("mixScaleY", v[3]));
                             v[5] = static_cast<float>(key.Num("mixShearY", 1));
                             return true;
                           },
                           anim, w))
          return false;
      }
    }
    if (const JsonValue* paths = a.Find("path")) {
      if (!paths->IsObject()) return Fail(where + ": path is not an object");
      for (const auto& [name, tls] : paths->members) {
        const int32_t c = FindPath(name);
        const std::string w = where + ", path constraint '" + name + "'";
        if (c < 0) return Fail(w + ": no such constraint");
        if (!tls.IsObject()) return Fail(w + ": timelines are not an object");
        for (const auto& [tlName, keys] : tls.members) {
          const std::string wt = w + ", " + tlName;
          bool ok = true;
          // Both have a single number under "value" and differ only in the kind recorded.
          if (tlName == "position" || tlName == "spacing") {
            ok = CurveTimeline(keys, tlName == "position" ? TimelineKind::kPathPosition : TimelineKind::kPathSpacing, c,
                               1,
                               [](const JsonValue& key, float* v) {
                                 v[0] = static_cast<float>(key.Num("value", 0));
                                 return true;
                               },
                               anim, wt);
          } else if (tlName == "mix") {
            ok = CurveTimeline(keys, TimelineKind::kPathMix, c, 3,
                               [](const JsonValue& key, float* v) {
                                 v[0] = static_cast<float>(key.Num("mixRotate", 1));
                                 v[1] = static_cast<float>(key.Num("mixX", 1));
                                 v[2] = static_cast<float>(key.Num("mixY", v[1]));
                                 return true;
                               },
                               anim, wt);
          } else {
            return Fail(wt + ": this path constraint timeline is not supported");
          }
          if (!ok) return false;
        }
      }
    }
    return true;
  }

  // Deform keys by skin, slot and attachment: "deform" holds the keys, or
  // "attachments" holds per attachment an object whose "deform" holds them.
  bool DeformTimelines(const JsonValue& a, Animation* anim, const std::string& where) {
    // Both layouts are tried in turn and may appear in the same animation. They meet again at
    // `keys`, after which nothing depends on the layout.
    for (const bool nested : {false, true}) {
      const JsonValue* skins = a.Find(nested ? "attachments" : "deform");
      if (skins == nullptr) continue;
      if (!skins->IsObject()) return Fail(where + ": " + (nested ? "attachments" : "deform") + " is not an object");
      for (const auto& [skinName, slots] : skins->members) {
        // The attachment is found through its skin, so the same slot and name in two skins lead to
        // different attachments, each with keys of its own.
        const Skin* skin = data->FindSkin(skinName);
        if (skin == nullptr) return Fail(where + ": deform of skin '" + skinName + "', which does not exist");
        if (!slots.IsObject()) return Fail(where + ": deform of skin '" + skinName + "' is not an object");
        for (const auto& [slotName, atts] : slots.members) {
          const int32_t slot = data->FindSlot(slotName);
          if (slot < 0) return Fail(where + ": deform of slot '" + slotName + "', which does not exist");
          if (!atts.IsObject()) return Fail(where + ": deform of slot '" + slotName + "' is not an object");
          for (const auto& [attName, value] : atts.members) {
            const std::string w = where + ", deform of attachment '" + attName + "' of slot '" + slotName + "'";
            const JsonValue* keys = &value;
            if (nested) {
              if (!value.IsObject()) return Fail(w + ": not an object");
              // Everything beside "deform" is refused by name, so an unsupported timeline is not
              // passed over.
              for (const auto& [part, v] : value.members)
                if (part != "deform") return Fail(w + ": " + part + " timelines are not supported");
              keys = value.Find("deform");
              // Only an empty object gets here, as the loop above refused other parts. There is
              // nothing to read.
              if (keys == nullptr) continue;
            }
            const Attachment* att = skin->Get(slot, attName);
            if (att == nullptr) return Fail(w + ": no such attachment in skin '" + skinName + "'");
            // Without vertices there is nothing for a key to move. Linked meshes pass because
            // ResolveLinks has already given them their parent's vertices.
            if (att->vertices.empty() || att->type == AttachmentType::kRegion || att->type == AttachmentType::kPoint)
              return Fail(w + ": the attachment has no vertices");
            if (!DeformTimeline(*keys, slot, att, anim, w)) return false;
          }
        }
      }
    }
    return true;
  }

  // Expands each key into a full array first, then builds a timeline whose values are merely 0, 1,
  // 2 and so on. A sampled value of 2.25 thus means a quarter of the way from deform 2 to deform
  // 3.
  bool DeformTimeline(const JsonValue& keys, int32_t slot, const Attachment* att, Animation* anim,
                      const std::string& where) {
    if (!keys.IsArray()) return Fail(where + ": keys are not an array");
    if (keys.items.empty()) return true;
    const size_t n = static_cast<size_t>(att->DeformLength());
    std::vector<std::vector<float>> deforms;
    for (const JsonValue& key : keys.items) {
      if (!key.IsObject()) return Fail(where + ": a key is not an object");
      // Zeros stand for vertices that do not move. A key lists only the changed range, and one
      // without "vertices" is the setup shape.
      std::vector<float> d(n, 0.0f);
      if (const JsonValue* v = key.Find("vertices")) {
        // Counts floats, not vertices. With 8 floats in the attachment, an offset of 4 and four
        // numbers fill places 4 to 7; a fifth number would be refused.
        const double start = key.Num("offset", 0);
        if (!v->IsArray() || start < 0 || start != std::floor(start) ||
            static_cast<size_t>(start) + v->items.size() > n)
          return Fail(where + ": a key's vertices lie outside the attachment");
        for (size_t i = 0; i < v->items.size(); ++i) {
          if (v->items[i].type != JsonValue::kNumber) return Fail(where + ": a vertex value is not a number");
          d[static_cast<size_t>(start) + i] = static_cast<float>(v->items[i].number);
        }
      }
      // Unweighted deforms are stored as final positions: a setup x of 10 and an offset of 2.5
      // give 12.5. Weighted ones stay plain offsets, because their `vertices` list also holds
      // weights and does not line up with d.
      if (att->bones.empty())
        for (size_t i = 0; i < n; ++i) d[i] += att->vertices[i];
      deforms.push_back(std::move(d));
    }
    // The key's value is its index; a curve's y numbers are shares of the way to
    // the next key (0 to 1), so the samples are raised by the key's index.
    int32_t index = 0;
    const size_t before = anim->timelines.size();
    // The getter ignores the key and counts its own calls, which is right because CurveTimeline
    // calls it once per key in order. The counter is captured by reference to last between calls.
    if (!CurveTimeline(keys, TimelineKind::kDeform, slot, 1,
                       [&index](const JsonValue&, float* v) {
                         v[0] = static_cast<float>(index++);
                         return true;
                       },
                       anim, where))
      return false;
    if (anim->timelines.size() == before) return true;
    Timeline& t = anim->timelines.back();
    // Curve weighted the start by k and FinishBezier the end by k + 1, but the control numbers are
    // shares from 0 to 1. Adding k times their two weights lifts them to the same level, and as
    // the four weights sum to 1, each sample becomes k plus the curved share.
    for (int32_t k = 0; k + 1 < t.FrameCount(); ++k) {
      if (t.curves[static_cast<size_t>(k)] != 2) continue;
      float* samples = t.bezier.data() + t.bezierStart[static_cast<size_t>(k)];
      for (int i = 0; i < kBezierSamples; ++i) {
        const float p = static_cast<float>(i + 1) / (kBezierSamples + 1), u = 1 - p;
        samples[i * 2 + 1] += (3 * u * u * p + 3 * u * p * p) * static_cast<float>(k);
      }
    }
    // Set before the animation is finished: Property mixes the attachment into its number, and
    // Animation_ collects those numbers at the end.
    t.attachment = att;
    t.deforms = std::move(deforms);
    return true;
  }

  // Fills a local Animation and moves it into the data as the last step, so an animation that
  // fails is not added. All lists it refers to must be complete by then.
  bool Animation_(const std::string& name, const JsonValue& a) {
    Animation anim;
    anim.name = name;
    const std::string where = "animation '" + name + "'";
    if (!a.IsObject()) return Fail(where + " is not an object");
    // Checked before any part is read, so an unsupported part is reported by its own name instead
    // of being ignored.
    for (const auto& [key, v] : a.members) {
      if (key != "bones" && key != "slots" && key != "drawOrder" && key != "draworder" && key != "events" &&
          key != "ik" && key != "transform" && key != "path" && key != "deform" && key != "attachments")
        return Fail(where + ": unknown part '" + key + "'");
    }
    if (const JsonValue* bones = a.Find("bones")) {
      if (!bones->IsObject()) return Fail(where + ": bones is not an object");
      for (const auto& [boneName, tls] : bones->members) {
        const int32_t bone = data->FindBone(boneName);
        if (bone < 0) return Fail(where + ": bone '" + boneName + "' does not exist");
        if (!tls.IsObject()) return Fail(where + ": timelines of bone '" + boneName + "' are not an object");
        for (const auto& [tlName, keys] : tls.members) {
          const std::string w = where + ", bone '" + boneName + "', " + tlName;
          bool ok = true;
          // Makes a getter for a single number. The inner lambda copies k and d, since it is used
          // after this call has returned.
          auto one = [](const char* k, double d) {
            return [k, d](const JsonValue& key, float* v) {
              v[0] = static_cast<float>(key.Num(k, d));
              return true;
            };
          };
          // The same for an "x" and "y" pair sharing one default: 0 for moves and shears, 1 for
          // scales, so an absent axis has no effect.
          auto two = [](double d) {
            return [d](const JsonValue& key, float* v) {
              v[0] = static_cast<float>(key.Num("x", d));
              v[1] = static_cast<float>(key.Num("y", d));
              return true;
            };
          };
          if (tlName == "rotate") ok = CurveTimeline(keys, TimelineKind::kRotate, bone, 1, one("value", 0), &anim, w);
          else if (tlName == "translate") ok = CurveTimeline(keys, TimelineKind::kTranslate, bone, 2, two(0), &anim, w);
          else if (tlName == "translatex") ok = CurveTimeline(keys, TimelineKind::kTranslateX, bone, 1, one("value", 0), &anim, w);
          else if (tlName == "translatey") ok = CurveTimeline(keys, TimelineKind::kTranslateY, bone, 1, one("value", 0), &anim, w);
          else if (tlName == "scale") ok = CurveTimeline(keys, TimelineKind::kScale, bone, 2, two(1), &anim, w);
          else if (tlName == "scalex") ok = CurveTimeline(keys, TimelineKind::kScaleX, bone, 1, one("value", 1), &anim, w);
          else if (tlName == "scaley") ok = CurveTimeline(keys, TimelineKind::kScaleY, bone, 1, one("value", 1), &anim, w);
          else if (tlName == "shear") ok = CurveTimeline(keys, TimelineKind::kShear, bone, 2, two(0), &anim, w);
          else if (tlName == "shearx") ok = CurveTimeline(keys, TimelineKind::kShearX, bone, 1, one("value", 0), &anim, w);
          else if (tlName == "sheary") ok = CurveTimeline(keys, TimelineKind::kShearY, bone, 1, one("value", 0), &anim, w);
          else return Fail(w + ": this bone timeline is not supported");
          if (!ok) return false;
        }
      }
    }
    if (const JsonValue* slots = a.Find("slots")) {
      if (!slots->IsObject()) return Fail(where + ": slots is not an object");
      for (const auto& [slotName, tls] : slots->members) {
        const int32_t slot = data->FindSlot(slotName);
        if (slot < 0) return Fail(where + ": slot '" + slotName + "' does not exist");
        if (!tls.IsObject()) return Fail(where + ": timelines of slot '" + slotName + "' are not an object");
        for (const auto& [tlName, keys] : tls.members) {
          const std::string w = where + ", slot '" + slotName + "', " + tlName;
          // Attachment keys carry a name and no numbers, so they are read here and not through
          // CurveTimeline.
          if (tlName == "attachment") {
            if (!keys.IsArray()) return Fail(w + ": keys are not an array");
            if (keys.items.empty()) continue;
            Timeline t;
            t.kind = TimelineKind::kAttachment;
            t.target = slot;
            // With no values the stride is 1: `frames` holds only times, and FrameCount and Time
            // still work.
            t.values = 0;
            float last = 0;
            for (const JsonValue& key : keys.items) {
              float time = 0;
              if (!KeyTime(key, last, &time, w)) return false;
              last = time;
              t.frames.push_back(time);
              // An empty name hides the attachment. Names are not looked up, since what they mean
              // depends on the skin that is shown.
              t.names.push_back(key.Str("name", ""));
            }
            anim.duration = std::max(anim.duration, last);
            anim.timelines.push_back(std::move(t));
            continue;
          }
          bool ok = true;
          if (tlName == "rgba" || tlName == "rgb") {
            const bool alpha = tlName == "rgba";
            // The getter captures by reference, which is fine because CurveTimeline uses it only
            // during this call.
            ok = CurveTimeline(keys, alpha ? TimelineKind::kRGBA : TimelineKind::kRGB, slot, alpha ? 4 : 3,
                               [&](const JsonValue& key, float* v) {
                                 Color c;
                                 // `c` starts white for each key, so a key without a colour is
                                 // white and does not repeat the key before it.
                                 if (!ColorOf(key, "color", alpha, &c, w)) return false;
                                 // Alpha is written for rgb too, but with three values per key
                                 // CurveTimeline leaves it out.
                                 v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
                                 return true;
                               },
                               &anim, w);
          } else if (tlName == "alpha") {
            ok = CurveTimeline(keys, TimelineKind::kAlpha, slot, 1,
                               [](const JsonValue& key, float* v) {
                                 v[0] = static_cast<float>(key.Num("value", 1));
                                 return true;
                               },
                               &anim, w);
          } else {
            return Fail(w + ": this slot timeline is not supported");
          }
          if (!ok) return false;
        }
      }
    }
    if (!ConstraintTimelines(a, &anim, where) || !DeformTimelines(a, &anim, where)) return false;
    const JsonValue* order = a.Find("drawOrder");
    // Both spellings are accepted; if both are present, "drawOrder" is used.
    if (order == nullptr) order = a.Find("draworder");
    if (order != nullptr) {
      if (!order->IsArray()) return Fail(where + ": drawOrder is not an array");
      if (!order->items.empty()) {
        Timeline t;
        t.kind = TimelineKind::kDrawOrder;
        t.values = 0;
        const int32_t n = static_cast<int32_t>(data->slots.size());
        float last = 0;
        for (const JsonValue& key : order->items) {
          float time = 0;
          if (!KeyTime(key, last, &time, where + ", drawOrder")) return false;
          last = time;
          t.frames.push_back(time);
          // Stays empty when the key has no offsets, which stands for the setup order. Otherwise
          // it has one entry per slot: place in the order, then slot index.
          std::vector<int32_t> drawOrder;
          const JsonValue* offsets = key.Find("offsets");
          if (offsets != nullptr) {
            if (!offsets->IsArray()) return Fail(where + ": drawOrder offsets are not an array");
            // -1 marks a place not taken yet.
            drawOrder.assign(static_cast<size_t>(n), -1);
            std::vector<int32_t> unchanged;
            // The next slot not handled so far. It only moves forward, so moved slots must be
            // listed by rising index; the slots passed over are collected in `unchanged`.
            int32_t original = 0;
            for (const JsonValue& o : offsets->items) {
              if (!o.IsObject()) return Fail(where + ": a drawOrder offset is not an object");
              const int32_t slot = data->FindSlot(o.Str("slot", ""));
              if (slot < 0) return Fail(where + ": drawOrder names a slot that does not exist");
              if (slot < original) return Fail(where + ": drawOrder offsets are not in slot order");
              while (original != slot) unchanged.push_back(original++);
              const double off = o.Num("offset", 0);
              const double to = original + off;
              // The shift must be whole and the new place inside the order and still free. Range
              // is tested before `to` is used as an index.
              if (to < 0 || to >= n || off != std::floor(off) || drawOrder[static_cast<size_t>(to)] != -1)
                return Fail(where + ": drawOrder offset moves a slot outside the order");
              // After the catching-up loop `original` equals the slot, so this puts the slot in
              // its new place and steps past it.
              drawOrder[static_cast<size_t>(to)] = original++;
            }
            while (original < n) unchanged.push_back(original++);
            // Slots that did not move fill the free places from the end, keeping their relative
            // order. With 4 slots and slot 1 moved by 2, place 3 holds 1 and `unchanged` is 0, 2,
            // 3; the result is 0, 2, 3, 1.
            for (int32_t i = n - 1; i >= 0; --i) {
              if (drawOrder[static_cast<size_t>(i)] != -1) continue;
              if (unchanged.empty()) return Fail(where + ": drawOrder offsets do not add up");
              drawOrder[static_cast<size_t>(i)] = unchanged.back();
              unchanged.pop_back();
            }
          }
          t.drawOrders.push_back(std::move(drawOrder));
        }
        anim.duration = std::max(anim.duration, last);
        anim.timelines.push_back(std::move(t));
      }
    }
    if (const JsonValue* events = a.Find("events")) {
      if (!events->IsArray()) return Fail(where + ": events is not an array");
      if (!events->items.empty()) {
        // All events of the animation share one timeline. `events` runs parallel to `frames`, and
        // each event also carries its own time.
        Timeline t;
        t.kind = TimelineKind::kEvent;
        t.values = 0;
        float last = 0;
        for (const JsonValue& key : events->items) {
          float time = 0;
          if (!KeyTime(key, last, &time, where + ", events")) return false;
          last = time;
          Event e;
          e.time = time;
          e.data = data->FindEvent(key.Str("name", ""));
          if (e.data < 0) return Fail(where + ": event '" + key.Str("name", "") + "' is not declared");
          // The declaration supplies the int and float that a key leaves out, so those two fields
          // are final once read.
          const EventData& ed = data->events[static_cast<size_t>(e.data)];
          e.intValue = static_cast<int32_t>(std::clamp(key.Num("int", ed.intValue), -2147483648.0, 2147483647.0));
          e.floatValue = static_cast<float>(key.Num("float", ed.floatValue));
          // The string works differently: hasString tells a key's own string, even an empty one,
          // from none. Without it the declared text has to be taken from the EventData.
          if (key.Find("string") != nullptr) {
            e.hasString = true;
            e.stringValue = key.Str("string", "");
          }
          t.frames.push_back(time);
          t.events.push_back(std::move(e));
        }
        anim.duration = std::max(anim.duration, last);
        anim.timelines.push_back(std::move(t));
      }
    }
    // Event keys drive no lasting value, so they are left out and Drives does not report them.
    for (const Timeline& t : anim.timelines)
      if (t.kind != TimelineKind::kEvent) anim.properties.push_back(t.Property());
    // Drives uses a binary search and needs this order. Equal numbers may remain, for example from
    // translatex and translatey of one bone, and do not disturb the search.
    std::sort(anim.properties.begin(), anim.properties.end());
    data->animations.push_back(std::move(anim));
    return true;
  }

  // Runs last, since animations refer to every other list. An absent part simply leaves a skeleton
  // without animations.
  bool Animations(const JsonValue& root) {
    const JsonValue* anims = root.Find("animations");
    if (anims == nullptr) return true;
    if (!anims->IsObject()) return Fail("animations is not an object");
    for (const auto& [name, a] : anims->members) {
      // The pointer is only compared with null and not kept, because adding to data->animations
      // may move its elements.
      if (data->FindAnimation(name) != nullptr) return Fail("animation '" + name + "' is declared twice");
      if (!Animation_(name, a)) return false;
    }
    return true;
  }
};

}  // namespace

// Parses the text, checks the version and runs the reader's stages. The result is either complete
// or null: on a failure the partly filled data is freed with `data`.
std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, size_t size, const Atlas& atlas,
                                                    std::string* error) {
  JsonValue root;
  if (!Json_Parse(text, size, &root, error)) return nullptr;
  if (!root.IsObject()) {
    if (error != nullptr) *error = "skeleton JSON is not an object";
    return nullptr;
  }
  auto data = std::make_unique<SkeletonData>();
  // The reader only borrows: it points to the data and refers to the atlas, and it lives no longer
  // than this call.
  Reader r{data.get(), atlas, error};
  if (const JsonValue* sk = root.Find("skeleton")) {
    data->hash = sk->Str("hash", "");
    data->version = sk->Str("spine", "");
    data->x = static_cast<float>(sk->Num("x", 0));
    data->y = static_cast<float>(sk->Num("y", 0));
    data->width = static_cast<float>(sk->Num("width", 0));
    data->height = static_cast<float>(sk->Num("height", 0));
    // The second dot in "4.0." keeps a longer minor number that merely begins with 0 from
    // matching; plain "4.0" is therefore compared separately. A file without a version is read
    // without this check.
    if (!data->version.empty() && data->version.compare(0, 4, "4.0.") != 0 && data->version != "4.0") {
      r.Fail("skeleton was exported for version " + data->version + "; this runtime reads 4.0");
      return nullptr;
    }
  }
  // || stops at the first stage that fails, so its message is the one the caller sees. The order
  // is fixed: each stage looks up names that the ones before it have stored.
  if (!r.Bones(root) || !r.Slots(root) || !r.Constraints(root) || !r.Skins(root) || !r.ResolveLinks() ||
      !r.Events(root) || !r.Animations(root))
    return nullptr;
  return data;
}

}  // namespace sk
