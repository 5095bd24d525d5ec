// Animation of a posed skeleton: applying an animation's timelines at a time, and
// the animation state with tracks (higher tracks applied over lower ones), the
// mix from the previous animation of a track over a mix duration, and the event
// keys passed between two applies.
#pragma once

#include <memory>
#include <vector>

#include "libs/skeleton/Skeleton.h"

namespace sk {

// The animation that drives nothing, set to mix a track out to the setup pose.
const Animation* EmptyAnimation();

struct TrackEntry {
  const Animation* animation = nullptr;
  int32_t trackIndex = 0;
  bool loop = false;
  float trackTime = 0;
  float trackLast = -1;  // track time of the last apply; -1 before the first
  float timeScale = 1;
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> mixingFrom;
  // The time inside the animation (wrapped when looping).
  float AnimationTime() const;
};

class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData* data) : skeletonData(data) {}
  const SkeletonData* skeletonData;
  float defaultMix = 0;
  struct Mix {
    const Animation* from;
    const Animation* to;
    float duration;
  };
  std::vector<Mix> mixes;
  float GetMix(const Animation* from, const Animation* to) const;
  void SetMix(const Animation* from, const Animation* to, float duration);
  // False when either name is not an animation of the data.
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
};

enum AnimationEventType { kEventStart = 0, kEventInterrupt, kEventEnd, kEventComplete, kEventDispose, kEventKey };

class AnimationState;
// The entry's track index is passed, not the entry: a listener may set or clear
// the track (events are delivered after the pose is applied).
using AnimationListener = void (*)(AnimationState* state, int32_t type, int32_t track, const Event* event);

class AnimationState {
 public:
  explicit AnimationState(const AnimationStateData* data) : data(data) {}
  const AnimationStateData* data;
  std::vector<std::unique_ptr<TrackEntry>> tracks;
  AnimationListener listener = nullptr;
  void* rendererObject = nullptr;

  TrackEntry* GetCurrent(int32_t track) const;
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  TrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
  void ClearTrack(int32_t track);
  void ClearTracks();
  void Update(float delta);
  // Poses the skeleton; the event keys passed since the last apply go to the
  // listener afterwards, in track order. False when no track has an entry.
  bool Apply(Skeleton& skeleton);

 private:
  void ApplyEntry(TrackEntry* entry, Skeleton& skeleton);
  void CollectEvents(TrackEntry* entry);
  struct Pending {
    int32_t track;
    const Event* event;
  };
  std::vector<Pending> events_;
};

// One timeline at a time, blended over the current pose by alpha (1 replaces).
void Timeline_Apply(const Timeline& t, Skeleton& skeleton, float time, float alpha);
// Moves the property of a timeline toward the setup pose by alpha.
void Timeline_ApplySetup(const Timeline& t, Skeleton& skeleton, float alpha);

}  // namespace sk
