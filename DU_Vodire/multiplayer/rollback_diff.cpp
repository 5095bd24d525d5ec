// The sync test's state diff: two state blocks of one frame decoded into
// detached instances and compared field by field, member by member, with every
// difference printed on the runner console.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_set>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace {

// Compares two saved states by decoding both and walking them side by side, so a mismatch is named
// by instance and field path as well as by byte offset. Rollback_DiffStates finds the first
// differing byte, has Decode check and read the two blocks, then hands the instances pairwise to
// DiffInstance. The leaf methods of Diff stay silent on equal values; Value, Array, Object and
// Members call one another to follow nested data, lengthening the path on the way. They share a
// set of visited addresses, which ends cycles, so the decoded instances must live until the walk
// is over.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
  if (g_MainConsole == nullptr) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  // A text longer than 2047 characters is cut there, together with the newline at its end.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s": a percent sign inside a name or string member would
  // otherwise be taken for a format directive.
  Rollback_Print("%s", text);
}

// Carries one comparison. The caller sets index and name before each instance, since the messages
// take them from here, and leaves seen alone between instances.
struct Diff {
  // Structs and arrays of both states in one set; the states are decoded into separate objects, so
  // their addresses do not meet.
  std::unordered_set<const void*> seen;
  int32_t index = 0;
  std::string name;

  void Int(const std::string& path, int64_t a, int64_t b) {
    if (a != b)
      Print("Instance %d (%s) diff in %s: %d %d\n", index, name.c_str(), path.c_str(), static_cast<int32_t>(a),
            static_cast<int32_t>(b));
  }
  void Uint(const std::string& path, uint32_t a, uint32_t b) {
    if (a != b) Print("Instance %d (%s) diff in %s: %u %u\n", index, name.c_str(), path.c_str(), a, b);
  }
  // A NaN differs from everything, itself included: a state that holds one is
  // shown, since a NaN is itself a sign that the simulation went astray.
  void Float(const std::string& path, float a, float b) {
    if (a != b)
      Print("Instance %d (%s) diff in %s: %f %f\n", index, name.c_str(), path.c_str(), static_cast<double>(a),
            static_cast<double>(b));
  }
  // Compares all 64 bits as integers; a detour through a double would round values above 2 to the
  // power 53.
  void U64(const std::string& path, uint64_t a, uint64_t b) {
    if (a != b)
      Print("Instance %d (%s) diff in %s: %lu %lu\n", index, name.c_str(), path.c_str(), static_cast<unsigned long>(a),
            static_cast<unsigned long>(b));
  }
  // A null text counts as empty, so null against "" is no difference. strcmp itself cannot take a
  // null.
  void Text(const std::string& path, const char* a, const char* b) {
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    if (std::strcmp(a, b) != 0) Print("Instance %d (%s) diff in %s: %s %s\n", index, name.c_str(), path.c_str(), a, b);
  }

  void Members(const std::string& path, const ZRObjectBase* a, const ZRObjectBase* b);
  void Value(const std::string& path, const RValue& a, const RValue& b);
  void Array(const std::string& path, const RefCountedArray* a, const RefCountedArray* b);
  void Object(const std::string& path, const ZRObjectBase* a, const ZRObjectBase* b);
  void Channel(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b);
  // Reads both points without a null test; Channel and Object make sure that they exist.
  void Point(const std::string& path, const CCurvePoint* a, const CCurvePoint* b) {
    Float(path + ".posx", a->posx, b->posx);
    Float(path + ".value", a->value, b->value);
    Float(path + ".bezierInX", a->bezierInX, b->bezierInX);
    Float(path + ".bezierInY", a->bezierInY, b->bezierInY);
    Float(path + ".bezierOutX", a->bezierOutX, b->bezierOutX);
    Float(path + ".bezierOutY", a->bezierOutY, b->bezierOutY);
  }
};

// The used entries of a member map in storage order.
std::vector<const MemberMapEntry*> Entries(const ZRObjectBase* o) {
  // The pointers lead into the map itself and hold for as long as the map is left unchanged.
  std::vector<const MemberMapEntry*> out;
  if (o->m_members == nullptr) return out;
  for (int32_t k = 0; k < o->m_members->capacity; ++k) {
    const MemberMapEntry& e = o->m_members->entries[k];
    if (e.hash != 0 && e.cell != nullptr && RValue_Kind(*e.cell) != VALUE_UNSET) out.push_back(&e);
  }
  return out;
}

// Pairs entries by their place in storage, not by name. With slots 5 and 9 in one state and 5 and
// 12 in the other, the first pair has its values compared and the second is reported as ids 9 and
// 12. Surplus entries of the longer map show up in the count message alone.
void Diff::Members(const std::string& path, const ZRObjectBase* a, const ZRObjectBase* b) {
  const auto ea = Entries(a), eb = Entries(b);
  const size_t n = std::min(ea.size(), eb.size());
  for (size_t k = 0; k < n; ++k) {
    const std::string p = path + "." + Variable_GetName(ea[k]->slot);
    if (ea[k]->slot == eb[k]->slot)
      Value(p, *ea[k]->cell, *eb[k]->cell);
    else
      Print("Instance %d (%s) diff in variable ids %s: %d %d\n", index, name.c_str(), p.c_str(), ea[k]->slot,
            eb[k]->slot);
  }
  if (ea.size() != eb.size())
    Print("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", index,
          static_cast<uint32_t>(ea.size()), static_cast<uint32_t>(eb.size()));
}

// Works in three stages: the kinds, whether the values were met before, then the contents. A kind
// mismatch is reported at once but returns after the second stage, so an array that faces a number
// is still recorded as visited.
void Diff::Value(const std::string& path, const RValue& a, const RValue& b) {
  const uint32_t ka = RValue_Kind(a), kb = RValue_Kind(b);
  if (ka != kb) Print("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", index, name.c_str(), path.c_str(), ka, kb);
  // Shared and cyclic graphs: each object is compared once, by what the value holds.
  auto key = [](const RValue& v) -> const void* {
    const uint32_t k = RValue_Kind(v);
    // Instances get no key: Object compares their ids and goes no deeper, so they cannot lead into
    // a cycle.
    if (k == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_objectKind != OBJECT_KIND_INSTANCE) return v.pObj;
    if (k == VALUE_ARRAY) return v.pRefArray;
    return nullptr;
  };
  const void* keyA = key(a);
  const void* keyB = key(b);
  // insert records the address and tells whether it was new, so a first visit gives false and a
  // later one true. The null test in front keeps null keys out of the set.
  const bool seenA = keyA != nullptr && !seen.insert(keyA).second;
  const bool seenB = keyB != nullptr && !seen.insert(keyB).second;
  // Both were reached earlier: going in again would repeat messages or, in a cycle, not end.
  if (seenA && seenB) return;
  // Catches a change of sharing that equal contents would hide. If x and y hold one struct in the
  // first state but two equal structs in the second, x finds both new and y finds 1 against 0.
  if (seenA != seenB) {
    Print("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", index,
          name.c_str(), seenA ? 1u : 0u, seenB ? 1u : 0u);
    return;
  }
  // The switch reads both values by the kind of a, so b must have the same kind from here on.
  if (ka != kb) return;
  switch (ka) {
    // Reals are compared as floats: 16777216 and 16777217 narrow to the same float and give no
    // message.
    case VALUE_REAL: Float(path, static_cast<float>(a.val), static_cast<float>(b.val)); break;
    case VALUE_BOOL: Int(path, static_cast<int32_t>(a.val), static_cast<int32_t>(b.val)); break;
    case VALUE_INT32: Int(path, a.v32, b.v32); break;
    case VALUE_STRING:
      Text(path, a.pRefString != nullptr ? RValue_StringText(&a) : "", b.pRefString != nullptr ? RValue_StringText(&b) : "");
      break;
    case VALUE_PTR:
    case VALUE_INT64:
    // An instance reference has its type in the upper 32 bits and the id in the lower ones,
    // printed as one decimal number: type 1 with id 7 would read 4294967303.
    case VALUE_REF: U64(path, static_cast<uint64_t>(a.v64), static_cast<uint64_t>(b.v64)); break;
    case VALUE_ARRAY: Array(path, a.pRefArray, b.pRefArray); break;
    case VALUE_OBJECT: Object(path, a.pObj, b.pObj); break;
    // These hold nothing beyond their kind, which has matched already.
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    default: ZRError("Type unknown\n"); break;
  }
}

// Elements go back through Value, so nested arrays and structs are followed; the path grows to
// something like varMap.grid[2][0].
void Diff::Array(const std::string& path, const RefCountedArray* a, const RefCountedArray* b) {
  if ((a == nullptr) != (b == nullptr)) {
    Print("Instance %d (%s) diff in %s arrays: %d %d\n", index, name.c_str(), path.c_str(), a != nullptr ? 1 : 0,
          b != nullptr ? 1 : 0);
    return;
  }
  if (a == nullptr) return;
  // With unequal lengths an index may pair unrelated elements, so the lengths are reported in
  // their place.
  if (a->length != b->length) {
    Print("Instance %d (%s) diff in %s array lengths: %d %d\n", index, name.c_str(), path.c_str(), a->length, b->length);
    return;
  }
  for (int32_t i = 0; i < a->length; ++i) Value(path + "[" + std::to_string(i) + "]", a->items[i], b->items[i]);
}

void Diff::Channel(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b) {
  Text(path + ".name", a->name ? a->name->c_str() : "", b->name ? b->name->c_str() : "");
  Int(path + ".type", a->type, b->type);
  Int(path + ".iterations", a->iterations, b->iterations);
  Int(path + ".numPoints", static_cast<int64_t>(a->points.size()), static_cast<int64_t>(b->points.size()));
  // The loop below indexes both lists by the size of a, so it needs equal counts.
  if (a->points.size() != b->points.size()) return;
  for (size_t k = 0; k < a->points.size(); ++k)
    if (a->points[k] != nullptr && b->points[k] != nullptr)
      Point(path + ".points[" + std::to_string(k) + "]", a->points[k], b->points[k]);
}

// Compares what the kind adds first, then the member map. Value has put both addresses into seen
// before it calls this, so a struct that holds itself is stopped on its second visit.
void Diff::Object(const std::string& path, const ZRObjectBase* a, const ZRObjectBase* b) {
  if ((a == nullptr) != (b == nullptr)) {
    Print("Instance %d (%s) diff in %s ojbs: %d %d\n", index, name.c_str(), path.c_str(), a != nullptr ? 1 : 0,
          b != nullptr ? 1 : 0);
    return;
  }
  if (a == nullptr) return;
  // The casts below take the type from the kind of a alone, so b has to be of the same kind.
  if (a->m_objectKind != b->m_objectKind) {
    Print("Instance %d (%s) diff in %s kind: %u %u\n", index, name.c_str(), path.c_str(),
          static_cast<uint32_t>(a->m_objectKind), static_cast<uint32_t>(b->m_objectKind));
    return;
  }
  switch (a->m_objectKind) {
    case OBJECT_KIND_INSTANCE: {
      // Instances are named, never embedded: their ids are what the state holds.
      Int(path + ".id", static_cast<const CInstance*>(a)->m_id, static_cast<const CInstance*>(b)->m_id);
      return;
    }
    case OBJECT_KIND_FUNCTION:
      // Going through Value and not straight to Object applies the seen test, so a function bound
      // to a struct that holds the same function does not recurse without end.
      Value(path, static_cast<const CScriptRef*>(a)->m_boundSelf, static_cast<const CScriptRef*>(b)->m_boundSelf);
      break;
    case OBJECT_KIND_ANIMCURVE: {
      auto* ca = static_cast<const CAnimCurve*>(a);
      auto* cb = static_cast<const CAnimCurve*>(b);
      Text(path + ".name", ca->name ? ca->name->c_str() : "", cb->name ? cb->name->c_str() : "");
      Int(path + ".numChannels", static_cast<int64_t>(ca->channels.size()), static_cast<int64_t>(cb->channels.size()));
      Int(path + ".flag", ca->fromGameData, cb->fromGameData);
      if (ca->channels.size() == cb->channels.size())
        for (size_t k = 0; k < ca->channels.size(); ++k)
          if (ca->channels[k] != nullptr && cb->channels[k] != nullptr)
            Channel(path + ".channels[" + std::to_string(k) + "]", ca->channels[k], cb->channels[k]);
      break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
      Channel(path, static_cast<const CAnimCurveChannel*>(a), static_cast<const CAnimCurveChannel*>(b));
      break;
    case OBJECT_KIND_ANIMCURVE_POINT:
      Point(path, static_cast<const CCurvePoint*>(a), static_cast<const CCurvePoint*>(b));
      break;
    // Other kinds, plain structs among them, have just their members to compare.
    default: break;
  }
  if ((a->m_members == nullptr) != (b->m_members == nullptr)) {
    Print("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", index, name.c_str(), path.c_str(),
          a->m_members != nullptr ? 1u : 0u, b->m_members != nullptr ? 1u : 0u);
    return;
  }
  if (a->m_members != nullptr) Members(path + ".varMap", a, b);
}

// The instance fields in record order.
void DiffInstance(Diff& d, const CInstance* a, const CInstance* b) {
  // The flags are compared as one word and printed in decimal; the changed bits are the exclusive
  // or of the two numbers. 5 against 7 gives 2, so bit 1 changed.
  d.Uint("m_Instflags", a->m_instanceFlags, b->m_instanceFlags);
  d.Int("i_objectindex", a->m_objectIndex, b->m_objectIndex);
  d.Int("i_spriteindex", a->m_spriteIndex, b->m_spriteIndex);
  d.Float("i_sequencePos", a->m_sequenceHead, b->m_sequenceHead);
  d.Float("i_lastSequencePos", a->m_sequenceHeadPrevious, b->m_sequenceHeadPrevious);
  d.Int("i_sequenceDir", a->m_sequenceDirection, b->m_sequenceDirection);
  d.Float("i_imageindex", a->m_imageIndex, b->m_imageIndex);
  d.Float("i_imagespeed", a->m_imageSpeed, b->m_imageSpeed);
  d.Float("i_imagescalex", a->m_xscale, b->m_xscale);
  d.Float("i_imagescaley", a->m_yscale, b->m_yscale);
  d.Float("i_imageangle", a->m_angle, b->m_angle);
  d.Float("i_imagealpha", a->m_alpha, b->m_alpha);
  d.Uint("i_imageblend", a->m_blend, b->m_blend);
  d.Int("i_maskindex", a->m_maskIndex, b->m_maskIndex);
  d.Float("i_depth", a->m_depth, b->m_depth);
  d.Float("i_x", a->m_x, b->m_x);
  d.Float("i_y", a->m_y, b->m_y);
  d.Float("i_xstart", a->m_xstart, b->m_xstart);
  d.Float("i_ystart", a->m_ystart, b->m_ystart);
  d.Float("i_xprevious", a->m_xprevious, b->m_xprevious);
  d.Float("i_yprevious", a->m_yprevious, b->m_yprevious);
  d.Float("i_direction", a->m_direction, b->m_direction);
  d.Float("i_speed", a->m_speed, b->m_speed);
  d.Float("i_friction", a->m_friction, b->m_friction);
  d.Float("i_gravitydir", a->m_gravityDirection, b->m_gravityDirection);
  d.Float("i_gravity", a->m_gravity, b->m_gravity);
  d.Float("i_hspeed", a->m_hspeed, b->m_hspeed);
  d.Float("i_vspeed", a->m_vspeed, b->m_vspeed);
  d.Float("i_bbox.left", a->m_bboxLeft, b->m_bboxLeft);
  d.Float("i_bbox.right", a->m_bboxRight, b->m_bboxRight);
  d.Float("i_bbox.top", a->m_bboxTop, b->m_bboxTop);
  d.Float("i_bbox.bottom", a->m_bboxBottom, b->m_bboxBottom);
  d.Int("persistent", a->HasFlag(INSTANCE_FLAG_PERSISTENT), b->HasFlag(INSTANCE_FLAG_PERSISTENT));
  // The alarms share one label; those that differ come out one line each, by rising index.
  for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) d.Int("timer[]", a->m_alarms[k], b->m_alarms[k]);
  const InstancePathState *pa = a->m_pathState, *pb = b->m_pathState;
  // The fields can be read when both sides have a path state. If one is missing, the message shows
  // 1 for the side that has it; if both are, there is nothing to compare.
  if ((pa == nullptr) != (pb == nullptr)) {
    Print("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", d.index, pa != nullptr ? 1 : 0,
          pb != nullptr ? 1 : 0);
  } else if (pa != nullptr) {
    d.Int("pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
    d.Float("pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
    d.Float("pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
    d.Float("pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
    d.Float("pPath->i_pathscale", pa->pathScale, pb->pathScale);
    d.Float("pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
    d.Int("pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
    d.Float("pPath->i_pathxstart", pa->pathOriginX, pb->pathOriginX);
    d.Float("pPath->i_pathystart", pa->pathOriginY, pb->pathOriginY);
    d.Int("pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
    d.Float("pPath->i_timelineprevposition", pa->timelineBookkeeping, pb->timelineBookkeeping);
    d.Float("pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
    d.Float("pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
  }
  d.Int("m_nMouseOver", a->m_mouseOver, b->m_mouseOver);
  d.Float("i_lastImageNumber", a->m_frameCountSeen, b->m_frameCountSeen);
  if ((a->m_members == nullptr) != (b->m_members == nullptr)) {
    Print("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", d.index,
          a->m_members != nullptr ? 1u : 0u, b->m_members != nullptr ? 1u : 0u);
  } else if (a->m_members != nullptr) {
    // A member hp is reported as varMap.hp, and one inside a struct member stats as
    // varMap.stats.varMap.hp.
    d.Members("varMap", a, b);
  }
}

// The instances block of a checked state, read into detached instances.
bool Decode(const uint8_t* block, int32_t size, uint64_t* frame, std::vector<CInstance*>* out) {
  // This reader walks the block without building instances and finds where they end. A negative
  // size becomes 0, since the cast alone would turn it into a huge length.
  rollback::StateReader check(block, static_cast<size_t>(size > 0 ? size : 0), false);
  check.checkInstanceIds = false;
  int32_t room;
  // The room is read to get past it; of the two header values the caller receives the frame.
  if (!check.U64(frame) || !check.S32(&room)) return false;
  // The check moves the reader on, so the place of the instance count is kept for the second
  // reader.
  const size_t start = check.Position();
  if (!rollback::CheckInstances(check)) {
    Print("%s\n", check.Error().c_str());
    return false;
  }
  rollback::StateReader in(block + start, check.Position() - start, true);
  // On failure the list may already hold instances, so the caller has to release it in either
  // case.
  return rollback::ReadDetachedInstances(in, out);
}

}  // namespace

// Reports from coarse to fine: byte position, frame, length, instance count, then fields. Byte
// position and length need no decoding and are reported even for a block that Decode rejects.
void Rollback_DiffStates(const uint8_t* orig, int32_t origSize, const uint8_t* rb, int32_t rbSize) {
  Print("============= Diff =============\n");
  const int32_t shorter = origSize < rbSize ? origSize : rbSize;
  // Counts equal bytes from the start. Blocks of 100 and 120 bytes that agree in the first 100
  // give 100, and so do two identical blocks of 100.
  int32_t at = 0;
  while (at < shorter && orig[at] == rb[at]) ++at;
  Print("Diff at byte position %d\n", at);
  std::vector<CInstance*> a, b;
  uint64_t fa = 0, fb = 0;
  // The second block is decoded even if the first fails, so that each can print its own error.
  const bool okA = Decode(orig, origSize, &fa, &a);
  const bool okB = Decode(rb, rbSize, &fb, &b);
  if (okA && okB && fa != fb)
    Print("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(fa),
          static_cast<unsigned long long>(fb));
  if (origSize != rbSize) Print("Diff in state len: base: %d rollback: %d\n", origSize, rbSize);
  if (okA && okB) {
    // Instances are paired by position, so with unequal counts the pairs could be shifted and the
    // field messages would mislead.
    if (a.size() != b.size()) {
      Print("Diff in number of instances: %d != %d\n", static_cast<int32_t>(a.size()), static_cast<int32_t>(b.size()));
    } else {
      // One Diff serves the whole list, so a struct shared by two instances is compared under the
      // first that reaches it. It goes out of scope before the instances are released, while its
      // addresses are still valid.
      Diff d;
      for (size_t k = 0; k < a.size(); ++k) {
        d.index = static_cast<int32_t>(k);
        d.name = Object_GetName(a[k]->m_objectIndex);
        DiffInstance(d, a[k], b[k]);
      }
    }
  }
  rollback::DeleteDetached(&a);
  rollback::DeleteDetached(&b);
  Print("=========== End Diff ===========\n");
}
