// Timelines applied to a skeleton, and the animation state (see AnimationState.h).
#include "libs/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {

// Each frame, Update moves the clocks of the track entries and Apply turns those clocks into a
// pose written straight into the skeleton. A track owns its current entry, which owns the entry it
// is mixing from, and so on down a chain. Apply poses each chain from its oldest entry up,
// blending each newer animation over the result, and queues the event keys passed by the current
// entries. Listeners run only after all tracks are posed. The trackLast times are moved forward
// after that, because event collection needs the old values.
constexpr int32_t kMaxMixChain = 8;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Brings an angle difference into -180 to 180 so that blends turn the short way: 350 becomes -10.
float WrapDegrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// The key at or before time t (-1 before the first).
int32_t KeyAt(const Timeline& t, float time) {
  const int32_t n = t.FrameCount();
  int32_t lo = -1, hi = n;
  // Binary search over ascending times. lo stays at a key not later than the time (or -1) and hi
  // at a later one (or n). With keys at 0, 1 and 2, time 1.5 gives 1, and of equal times the last
  // wins.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (t.Time(mid) <= time) lo = mid;
    else hi = mid;
  }
  return lo;
}

// An empty name means that the slot shows nothing, so it clears the attachment without a lookup.
void SetAttachmentByName(Skeleton& skeleton, int32_t slot, const std::string& name) {
  Slot& s = skeleton.slots[static_cast<size_t>(slot)];
  s.attachment = name.empty() ? nullptr : skeleton.GetAttachment(slot, name);
}

void SetupDrawOrder(Skeleton& skeleton) {
  for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = static_cast<int32_t>(i);
}

}  // namespace

// A single static object, so its address is the same on every call. That matters because mixes are
// looked up by animation pointer.
const Animation* EmptyAnimation() {
  static const Animation empty = [] {
    Animation a;
    a.name = "<empty>";
    return a;
  }();
  return &empty;
}

float TrackEntry::AnimationTime() const {
  const float d = animation != nullptr ? animation->duration : 0;
  // At 2.5 in a loop of length 1 this gives 0.5, and exactly at the end it gives 0. The check on d
  // keeps fmod from dividing by zero. Without looping the time may run past the duration.
  if (loop && d > 0) return std::fmod(trackTime, d);
  return trackTime;
}

// ---------------------------------------------------------------- state data

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  // Pairs have a direction: a mix set from A to B says nothing about B to A, which falls back to
  // the default.
  for (const Mix& m : mixes)
    if (m.from == from && m.to == to) return m.duration;
  return defaultMix;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  // Overwriting an existing pair keeps each pair unique, which GetMix relies on because it returns
  // the first match.
  for (Mix& m : mixes) {
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  }
  mixes.push_back({from, to, duration});
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
  const Animation* a = skeletonData->FindAnimation(from);
  const Animation* b = skeletonData->FindAnimation(to);
  if (a == nullptr || b == nullptr) return false;
  SetMix(a, b, duration);
  return true;
}

// ---------------------------------------------------------------- timelines

void Timeline_Apply(const Timeline& t, Skeleton& skeleton, float time, float alpha) {
  // A timeline without keys counts as before its first key, so every kind below aims at the setup
  // pose then and reads no key.
  const bool before = t.FrameCount() == 0 || time < t.Time(0);
  switch (t.kind) {
    case TimelineKind::kRotate: {
      Bone& b = skeleton.bones[static_cast<size_t>(t.target)];
      // Rotation keys are offsets from the setup rotation. At full alpha the target is stored as
      // it is. Otherwise the wrapped difference is added: from 170 to -170 the difference -340
      // becomes 20, so half way is 180 and not 0.
      const float target = b.data->rotation + (before ? 0 : t.ValueAt(time, 0));
      b.rotation = alpha >= 1 ? target : b.rotation + WrapDegrees(target - b.rotation) * alpha;
      return;
    }
    case TimelineKind::kTranslate: case TimelineKind::kTranslateX: case TimelineKind::kTranslateY: {
      Bone& b = skeleton.bones[static_cast<size_t>(t.target)];
      // A timeline for one axis keeps its values in channel 0, whichever axis it is. Only the
      // combined kind has y in channel 1. Scale and shear below follow the same layout.
      if (t.kind != TimelineKind::kTranslateY)
        b.x = Lerp(b.x, b.data->x + (before ? 0 : t.ValueAt(time, 0)), alpha);
      if (t.kind != TimelineKind::kTranslateX)
        b.y = Lerp(b.y, b.data->y + (before ? 0 : t.ValueAt(time, t.kind == TimelineKind::kTranslate ? 1 : 0)), alpha);
      return;
    }
    case TimelineKind::kScale: case TimelineKind::kScaleX: case TimelineKind::kScaleY: {
      Bone& b = skeleton.bones[static_cast<size_t>(t.target)];
      // Scale keys multiply the setup scale, so the neutral value is 1 and not 0: setup 2 with key
      // 1.5 aims at 3.
      if (t.kind != TimelineKind::kScaleY)
        b.scaleX = Lerp(b.scaleX, b.data->scaleX * (before ? 1 : t.ValueAt(time, 0)), alpha);
      if (t.kind != TimelineKind::kScaleX)
        b.scaleY = Lerp(b.scaleY, b.data->scaleY * (before ? 1 : t.ValueAt(time, t.kind == TimelineKind::kScale ? 1 : 0)), alpha);
      return;
    }
    case TimelineKind::kShear: case TimelineKind::kShearX: case TimelineKind::kShearY: {
      Bone& b = skeleton.bones[static_cast<size_t>(t.target)];
      if (t.kind != TimelineKind::kShearY)
        b.shearX = Lerp(b.shearX, b.data->shearX + (before ? 0 : t.ValueAt(time, 0)), alpha);
      if (t.kind != TimelineKind::kShearX)
        b.shearY = Lerp(b.shearY, b.data->shearY + (before ? 0 : t.ValueAt(time, t.kind == TimelineKind::kShear ? 1 : 0)), alpha);
      return;
    }
    case TimelineKind::kRGBA: case TimelineKind::kRGB: case TimelineKind::kAlpha: {
      Slot& s = skeleton.slots[static_cast<size_t>(t.target)];
      // Colour keys are absolute and replace the setup colour instead of adding to it. The RGB
      // kind leaves the slot's alpha alone.
      const Color& setup = s.data->color;
      if (t.kind == TimelineKind::kAlpha) {
        s.color.a = Lerp(s.color.a, before ? setup.a : t.ValueAt(time, 0), alpha);
        return;
      }
      s.color.r = Lerp(s.color.r, before ? setup.r : t.ValueAt(time, 0), alpha);
      s.color.g = Lerp(s.color.g, before ? setup.g : t.ValueAt(time, 1), alpha);
      s.color.b = Lerp(s.color.b, before ? setup.b : t.ValueAt(time, 2), alpha);
      if (t.kind == TimelineKind::kRGBA) s.color.a = Lerp(s.color.a, before ? setup.a : t.ValueAt(time, 3), alpha);
      return;
    }
    case TimelineKind::kAttachment: {
      // Attachments cannot be blended, so any alpha above zero switches at once.
      if (alpha <= 0) return;
      const int32_t k = KeyAt(t, time);
      SetAttachmentByName(skeleton, t.target,
                          k < 0 ? skeleton.slots[static_cast<size_t>(t.target)].data->attachment
                                : t.names[static_cast<size_t>(k)]);
      return;
    }
    case TimelineKind::kDrawOrder: {
      if (alpha <= 0) return;
      const int32_t k = KeyAt(t, time);
      // An empty order at a key stands for the setup order, as does a time before the first key.
      if (k < 0 || t.drawOrders[static_cast<size_t>(k)].empty()) SetupDrawOrder(skeleton);
      else skeleton.drawOrder = t.drawOrders[static_cast<size_t>(k)];
      return;
    }
    case TimelineKind::kDeform: {
      Slot& s = skeleton.slots[static_cast<size_t>(t.target)];
      // The deform applies only while the slot shows an attachment that uses these keys. An
      // attachment timeline applied earlier in the same pass therefore decides whether this one
      // has any effect.
      if (s.attachment == nullptr || s.attachment->DeformKeysOf() != t.attachment) return;
      const Attachment& a = *t.attachment;
      const size_t n = static_cast<size_t>(a.DeformLength());
      // A buffer left by another attachment, or of another size, is started again from the setup
      // shape, so that a partial alpha never blends from foreign values. With bones the buffer
      // holds offsets and starts at zero; without them it holds the vertex positions themselves.
      if (s.deformFor != t.attachment || s.deform.size() != n) {
        s.deform.assign(n, 0.0f);
        if (a.bones.empty()) s.deform.assign(a.vertices.begin(), a.vertices.end());
        s.deformFor = t.attachment;
      }
      const std::vector<float>* from = nullptr;
      const std::vector<float>* to = nullptr;
      float share = 0;
      if (!before) {
        // The value is a fractional key index: 2.25 blends key 2 with key 3 at a share of 0.25. At
        // the last key the share is 0 and its shape is held.
        const float at = t.ValueAt(time, 0);
        const int32_t last = t.FrameCount() - 1;
        int32_t k = std::clamp(static_cast<int32_t>(std::floor(at)), 0, last);
        from = &t.deforms[static_cast<size_t>(k)];
        to = &t.deforms[static_cast<size_t>(std::min(k + 1, last))];
        share = k < last ? at - static_cast<float>(k) : 0;
      }
      for (size_t i = 0; i < n; ++i) {
        // The same setup shape that a fresh buffer starts from. It is the goal before the first
        // key.
        const float setup = a.bones.empty() ? a.vertices[i] : 0.0f;
        const float goal = from == nullptr ? setup : Lerp((*from)[i], (*to)[i], share);
        s.deform[i] = alpha >= 1 ? goal : Lerp(s.deform[i], goal, alpha);
      }
      return;
    }
    case TimelineKind::kIk: {
      IkConstraint& c = skeleton.ikConstraints[static_cast<size_t>(t.target)];
      const IkConstraintData& d = *c.data;
      // Before the first key the flags return to setup only at full alpha, while the two numbers
      // blend at any alpha.
      if (before) {
        c.mix = Lerp(c.mix, d.mix, alpha), c.softness = Lerp(c.softness, d.softness, alpha);
        if (alpha >= 1) c.bendDirection = d.bendDirection, c.compress = d.compress, c.stretch = d.stretch;
        return;
      }
      c.mix = Lerp(c.mix, t.ValueAt(time, 0), alpha);
      c.softness = Lerp(c.softness, t.ValueAt(time, 1), alpha);
      // The flags step: a mix takes them from the side that weighs more.
      if (alpha >= 0.5f) {
        // The time is at or after the first key here, so KeyAt cannot return -1.
        const Timeline::IkFlags& f = t.ikFlags[static_cast<size_t>(KeyAt(t, time))];
        c.bendDirection = f.bend, c.compress = f.compress, c.stretch = f.stretch;
      }
      return;
    }
    case TimelineKind::kTransform: {
      TransformConstraint& c = skeleton.transformConstraints[static_cast<size_t>(t.target)];
      const TransformConstraintData& d = *c.data;
      // The order of these pointers is the channel order of the timeline and must match the setup
      // array below. Moving an entry in one of them would send a channel to the wrong field.
      float* mixes[6] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
      const float setup[6] = {d.mixRotate, d.mixX, d.mixY, d.mixScaleX, d.mixScaleY, d.mixShearY};
      for (int32_t v = 0; v < 6; ++v) *mixes[v] = Lerp(*mixes[v], before ? setup[v] : t.ValueAt(time, v), alpha);
      return;
    }
    case TimelineKind::kPathPosition: case TimelineKind::kPathSpacing: {
      PathConstraint& c = skeleton.pathConstraints[static_cast<size_t>(t.target)];
      const bool position = t.kind == TimelineKind::kPathPosition;
      // A reference to the chosen field lets both kinds share one blend.
      float& value = position ? c.position : c.spacing;
      value = Lerp(value, before ? (position ? c.data->position : c.data->spacing) : t.ValueAt(time, 0), alpha);
      return;
    }
    case TimelineKind::kPathMix: {
      PathConstraint& c = skeleton.pathConstraints[static_cast<size_t>(t.target)];
      const PathConstraintData& d = *c.data;
      float* mixes[3] = {&c.mixRotate, &c.mixX, &c.mixY};
      const float setup[3] = {d.mixRotate, d.mixX, d.mixY};
      for (int32_t v = 0; v < 3; ++v) *mixes[v] = Lerp(*mixes[v], before ? setup[v] : t.ValueAt(time, v), alpha);
      return;
    }
    // Events change no pose. CollectEvents handles them.
    case TimelineKind::kEvent: return;
  }
}

// The counterpart to Timeline_Apply that needs no time, since the goal is always the setup pose.
// ApplyEntry calls it for properties the incoming animation does not drive, after the outgoing
// animation has written its values.
void Timeline_ApplySetup(const Timeline& t, Skeleton& skeleton, float alpha) {
  switch (t.kind) {
    case TimelineKind::kRotate: case TimelineKind::kTranslate: case TimelineKind::kTranslateX:
    case TimelineKind::kTranslateY: case TimelineKind::kScale: case TimelineKind::kScaleX: case TimelineKind::kScaleY:
    case TimelineKind::kShear: case TimelineKind::kShearX: case TimelineKind::kShearY: {
      Bone& b = skeleton.bones[static_cast<size_t>(t.target)];
      const BoneData& d = *b.data;
      b.rotation += WrapDegrees(d.rotation - b.rotation) * alpha;
      b.x = Lerp(b.x, d.x, alpha), b.y = Lerp(b.y, d.y, alpha);
      b.scaleX = Lerp(b.scaleX, d.scaleX, alpha), b.scaleY = Lerp(b.scaleY, d.scaleY, alpha);
      b.shearX = Lerp(b.shearX, d.shearX, alpha), b.shearY = Lerp(b.shearY, d.shearY, alpha);
      return;
    }
    case TimelineKind::kRGBA: case TimelineKind::kRGB: case TimelineKind::kAlpha: {
      Slot& s = skeleton.slots[static_cast<size_t>(t.target)];
      const Color& c = s.data->color;
      s.color.r = Lerp(s.color.r, c.r, alpha), s.color.g = Lerp(s.color.g, c.g, alpha);
      s.color.b = Lerp(s.color.b, c.b, alpha), s.color.a = Lerp(s.color.a, c.a, alpha);
      return;
    }
    case TimelineKind::kAttachment:
      // Names switch as soon as the mix has any weight, so the old attachment goes at the start of
      // a mix and not at its end.
      if (alpha > 0) SetAttachmentByName(skeleton, t.target, skeleton.slots[static_cast<size_t>(t.target)].data->attachment);
      return;
    case TimelineKind::kDrawOrder:
      if (alpha > 0) SetupDrawOrder(skeleton);
      return;
    case TimelineKind::kDeform: {
      Slot& s = skeleton.slots[static_cast<size_t>(t.target)];
      // If the buffer belongs to another attachment, or there is none, this timeline has nothing
      // to undo.
      if (s.deformFor != t.attachment) return;
      const Attachment& a = *t.attachment;
      // At full alpha the buffer is dropped instead of being filled with setup values, and a null
      // deformFor marks the slot as undeformed. A buffer of the wrong size cannot be blended and
      // is dropped too.
      if (alpha >= 1 || s.deform.size() != static_cast<size_t>(a.DeformLength())) {
        s.deform.clear();
        s.deformFor = nullptr;
        return;
      }
      for (size_t i = 0; i < s.deform.size(); ++i)
        s.deform[i] = Lerp(s.deform[i], a.bones.empty() ? a.vertices[i] : 0.0f, alpha);
      return;
    }
    case TimelineKind::kIk: {
      IkConstraint& c = skeleton.ikConstraints[static_cast<size_t>(t.target)];
      const IkConstraintData& d = *c.data;
      c.mix = Lerp(c.mix, d.mix, alpha), c.softness = Lerp(c.softness, d.softness, alpha);
      // The same threshold as for keyed flags: they switch once the setup side has at least half
      // the weight.
      if (alpha >= 0.5f) c.bendDirection = d.bendDirection, c.compress = d.compress, c.stretch = d.stretch;
      return;
    }
    case TimelineKind::kTransform: {
      TransformConstraint& c = skeleton.transformConstraints[static_cast<size_t>(t.target)];
      const TransformConstraintData& d = *c.data;
      c.mixRotate = Lerp(c.mixRotate, d.mixRotate, alpha), c.mixX = Lerp(c.mixX, d.mixX, alpha);
      c.mixY = Lerp(c.mixY, d.mixY, alpha), c.mixScaleX = Lerp(c.mixScaleX, d.mixScaleX, alpha);
      c.mixScaleY = Lerp(c.mixScaleY, d.mixScaleY, alpha), c.mixShearY = Lerp(c.mixShearY, d.mixShearY, alpha);
      return;
    }
    case TimelineKind::kPathPosition: case TimelineKind::kPathSpacing: case TimelineKind::kPathMix: {
      PathConstraint& c = skeleton.pathConstraints[static_cast<size_t>(t.target)];
      const PathConstraintData& d = *c.data;
      // Each path kind returns only the fields that it drives itself.
      if (t.kind == TimelineKind::kPathPosition) c.position = Lerp(c.position, d.position, alpha);
      if (t.kind == TimelineKind::kPathSpacing) c.spacing = Lerp(c.spacing, d.spacing, alpha);
      if (t.kind == TimelineKind::kPathMix) {
        c.mixRotate = Lerp(c.mixRotate, d.mixRotate, alpha), c.mixX = Lerp(c.mixX, d.mixX, alpha);
        c.mixY = Lerp(c.mixY, d.mixY, alpha);
      }
      return;
    }
    case TimelineKind::kEvent: return;
  }
}

// ---------------------------------------------------------------- the state

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
  // Null for a track out of range as well as for an empty one. The state keeps ownership of the
  // entry, so the pointer ends with it.
  if (track < 0 || track >= static_cast<int32_t>(tracks.size())) return nullptr;
  return tracks[static_cast<size_t>(track)].get();
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  // The track number sizes the vector directly, so the upper bound also limits how much one call
  // can allocate.
  if (track < 0 || track > 1000 || animation == nullptr) return nullptr;
  if (static_cast<int32_t>(tracks.size()) <= track) tracks.resize(static_cast<size_t>(track) + 1);
  // Taken after the resize, which may move the storage and would leave an earlier reference
  // dangling.
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  entry->trackIndex = track;
  if (slot != nullptr) {
    // Read before the old entry is moved away. With a mix of 0 nothing is moved, and the
    // assignment at the end destroys the old entry with its chain.
    entry->mixDuration = data->GetMix(slot->animation, animation);
    if (entry->mixDuration > 0) {
      // An entry that was never applied is replaced; what it mixed from goes on.
      if (slot->trackLast < 0) entry->mixingFrom = std::move(slot->mixingFrom);
      else entry->mixingFrom = std::move(slot);
    }
  }
  // A long chain of interrupted mixes keeps only its newest links.
  TrackEntry* e = entry.get();
  // The new entry is depth 0, so it and eight older ones can remain. The reset frees the rest of
  // the chain and also ends the loop.
  for (int32_t depth = 0; e != nullptr; ++depth, e = e->mixingFrom.get())
    if (depth >= kMaxMixChain) e->mixingFrom.reset();
  slot = std::move(entry);
  return slot.get();
}

TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mixDuration) {
  if (track < 0 || track > 1000) return nullptr;
  if (static_cast<int32_t>(tracks.size()) <= track) tracks.resize(static_cast<size_t>(track) + 1);
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = EmptyAnimation();
  entry->trackIndex = track;
  // The duration comes from the caller, not from the mix table. While the mix runs, everything the
  // old entry drove returns to setup, since the empty animation drives nothing. The entry then
  // stays on the track until it is replaced or cleared.
  entry->mixDuration = mixDuration;
  if (slot != nullptr && mixDuration > 0) entry->mixingFrom = std::move(slot);
  slot = std::move(entry);
  return slot.get();
}

void AnimationState::ClearTrack(int32_t track) {
  // Frees the entry and what it mixes from, but leaves the skeleton as last posed. The track index
  // itself stays in the vector.
  if (track >= 0 && track < static_cast<int32_t>(tracks.size())) tracks[static_cast<size_t>(track)].reset();
}

void AnimationState::ClearTracks() { tracks.clear(); }

void AnimationState::Update(float delta) {
  for (auto& t : tracks) {
    // Outgoing entries keep playing while they fade. Mix time runs on the plain delta, so an
    // entry's timeScale changes its playback speed but not the length of its mix.
    for (TrackEntry* e = t.get(); e != nullptr; e = e->mixingFrom.get()) {
      e->trackTime += delta * e->timeScale;
      if (e->mixingFrom != nullptr) e->mixTime += delta;
    }
  }
}

void AnimationState::ApplyEntry(TrackEntry* e, Skeleton& skeleton) {
  const Animation* anim = e->animation;
  const float time = e->AnimationTime();
  // The oldest entry of a chain has nothing to blend with and replaces what is there, including
  // values from lower tracks.
  if (e->mixingFrom == nullptr) {
    for (const Timeline& t : anim->timelines) Timeline_Apply(t, skeleton, time, 1);
    return;
  }
  TrackEntry* from = e->mixingFrom.get();
  // The old pose must be in the skeleton first, because the new timelines blend over it. It is
  // written afresh on each apply, so the weight does not build up from frame to frame. At 0.1 of a
  // 0.4 mix the weight is 0.25: an x of 10 going to 20 becomes 12.5.
  ApplyEntry(from, skeleton);
  const float mix = e->mixDuration > 0 ? std::min(1.0f, std::max(0.0f, e->mixTime / e->mixDuration)) : 1;
  for (const Timeline& t : anim->timelines) Timeline_Apply(t, skeleton, time, mix);
  // What only the old animation drove goes back to the setup pose over the mix.
  for (const Timeline& t : from->animation->timelines)
    if (t.kind != TimelineKind::kEvent && !anim->Drives(t.Property())) Timeline_ApplySetup(t, skeleton, mix);
}

void AnimationState::CollectEvents(TrackEntry* e) {
  const Animation* anim = e->animation;
  const float last = e->trackLast, now = e->trackTime;
  // A clock that ran backwards passes no keys.
  if (now < last) return;
  const float d = anim->duration;
  for (const Timeline& t : anim->timelines) {
    if (t.kind != TimelineKind::kEvent) continue;
    auto fire = [&](float from, float to) {
      // The window leaves out its start and includes its end, so a key exactly on an apply time
      // fires once and not again on the next. Starting from -1 lets a key at time 0 fire on the
      // first apply.
      for (const Event& ev : t.events)
        if (ev.time > from && ev.time <= to) events_.push_back({e->trackIndex, &ev});
    };
    if (!e->loop || d <= 0) {
      // The end is held at the duration. Once the last time lies beyond it the window is empty,
      // and a finished animation fires nothing more.
      fire(last < 0 ? -1.0f : last, std::min(now, d));
      continue;
    }
    // With d = 1, going from 0.8 to 1.3 crosses from cycle 0 to cycle 1 and fires the keys in 0.8
    // to 1, then those from the start up to 0.3.
    const float startCycle = last < 0 ? 0 : std::floor(last / d);
    const float endCycle = std::floor(now / d);
    const float from = last < 0 ? -1.0f : last - startCycle * d;
    if (startCycle == endCycle) {
      fire(from, now - endCycle * d);
    } else {
      // Whole loops skipped in one step fire their keys once.
      fire(from, d);
      fire(-1.0f, now - endCycle * d);
    }
  }
}

bool AnimationState::Apply(Skeleton& skeleton) {
  events_.clear();
  bool applied = false;
  // Ascending order lets higher tracks write over lower ones. Only the current entry of each track
  // is collected, so animations being mixed out fire no events.
  for (auto& t : tracks) {
    TrackEntry* e = t.get();
    if (e == nullptr) continue;
    applied = true;
    ApplyEntry(e, skeleton);
    CollectEvents(e);
  }
  // Delivered from a copy: a listener may apply the state again.
  std::vector<Pending> pending;
  pending.swap(events_);
  for (const Pending& p : pending)
    if (listener != nullptr) listener(this, kEventKey, p.track, p.event);
  if (events_.empty()) {
    pending.clear();
    events_.swap(pending);  // keeps the storage for the next apply
  }
  // The listener may have changed the tracks; walk them again.
  for (auto& t : tracks) {
    TrackEntry* e = t.get();
    if (e == nullptr) continue;
    // The whole chain is stamped, so the next event window starts where this one ended.
    for (TrackEntry* f = e; f != nullptr; f = f->mixingFrom.get()) f->trackLast = f->trackTime;
    // A finished mix lets go of the entries it mixed from.
    if (e->mixingFrom != nullptr && e->mixTime >= e->mixDuration) e->mixingFrom.reset();
  }
  return applied;
}

}  // namespace sk
