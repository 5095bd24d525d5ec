// The track evaluation tree: a sequence's tracks at the current head become a
// chain of nodes per track list; parameter sub-tracks write the node's values,
// the node's transform composes down the tree, and each track kind does its own
// work (sprites, nested sequences, game instances, text effects, particles,
// audio).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/SequenceMatrix.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlaybackInternal.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Real, colour, bool, string and audio-effect tracks: one bit each.
constexpr uint32_t kParameterTypes = (1u << kTrackReal) | (1u << kTrackColour) | (1u << kTrackBool) |
                                     (1u << kTrackString) | (1u << kTrackAudioEffect);
inline bool IsParameterType(int32_t type) {
  return static_cast<uint32_t>(type) < 32 && ((kParameterTypes >> type) & 1u) != 0;
}

// The key on the first occupied channel of the keyframe at head, with the keyframe's index.
CTrackKey* KeyAt(CKeyFrameStore* store, float head, float length, int32_t* index) {
  *index = -1;
  if (store == nullptr) return nullptr;
  const int32_t i = store->GetKeyframeIndexAt(head, length);
  if (i < 0) return nullptr;
  *index = i;
  return store->keyframes[static_cast<size_t>(i)]->GetFirstKey();
}

}  // namespace

// ---------------------------------------------------------------- parameters

namespace {

// The value of one channel of a parameter sub-track through its link, by the full routine.
__attribute__((noinline)) bool ChannelSlow(CSequenceBaseTrack* sub, int32_t c, float head, float length,
                                           float* out) {
  CSequenceBaseTrack* source = sub->tags == nullptr ? sub : CSequenceBaseTrack::LastLinked(sub);
  if (!source->IsEnabled()) return false;
  CKeyFrameStore* store = source->GetKeyframeStore();
  if (store == nullptr || store->keyframes.empty()) return false;
  return Sequence_EvaluateChannel(source, c, head, length, out);
}

// The value of one channel of a parameter sub-track (through its link).
bool Channel(CSequenceBaseTrack* sub, int32_t c, float head, float length, float* out) {
  // Without tags a track neither links nor is disabled: the common case goes straight on.
  if (sub->tags == nullptr && Sequence_EvaluateChannelCached(sub, c, head, out)) return true;
  return ChannelSlow(sub, c, head, length, out);
}

// The node values a parameter read can go to, numbered for the plans.
enum NodeField : uint8_t {
  kFieldPosX, kFieldPosY, kFieldRotation, kFieldScaleX, kFieldScaleY, kFieldXOrigin, kFieldYOrigin,
  kFieldGain, kFieldPitch, kFieldFalloffRef, kFieldFalloffMax, kFieldFalloffFactor, kFieldImageIndex,
  kFieldFrameSizeX, kFieldFrameSizeY, kFieldCharacterSpacing, kFieldLineSpacing, kFieldParagraphSpacing,
};
constexpr float TrackEvalNode::*kNodeFields[] = {
    &TrackEvalNode::posx,       &TrackEvalNode::posy,          &TrackEvalNode::rotation,
    &TrackEvalNode::scalex,     &TrackEvalNode::scaley,        &TrackEvalNode::xorigin,
    &TrackEvalNode::yorigin,    &TrackEvalNode::gain,          &TrackEvalNode::pitch,
    &TrackEvalNode::falloffRef, &TrackEvalNode::falloffMax,    &TrackEvalNode::falloffFactor,
    &TrackEvalNode::imageindex, &TrackEvalNode::frameSizeX,    &TrackEvalNode::frameSizeY,
    &TrackEvalNode::characterSpacing, &TrackEvalNode::lineSpacing, &TrackEvalNode::paragraphSpacing,
};

// Parameter codes whose evaluation is more than channel reads into node values
// (colours, integrals, text effects, audio): a walk that meets one is not replayed.
constexpr uint64_t kUnplannedCodes =
    ParamBit(kParamBlendAdd) | ParamBit(kParamBlendMultiply) | ParamBit(kParamImageSpeed) |
    (((uint64_t{1} << (kParamAudioEffectLast + 1)) - 1) & ~((uint64_t{1} << kParamThickness) - 1));

// One read of a built, non-empty sample list: held at the ends; in-order lists
// try the segment the last search ended on, then search from there.
__attribute__((always_inline)) inline float ReadList(const CurveSample* s, size_t n, bool ordered, bool interpolate,
                                                     float head, uint16_t* hint) {
  // Samples in order, the head still inside the segment the last search ended
  // on: that segment is the one a search finds, its span above 0.
  const size_t h = *hint;
  if (ordered && h + 1 < n && s[h].x <= head && head < s[h + 1].x) {
    if (!interpolate) return s[h].y;
    const float f = (head - s[h].x) / (s[h + 1].x - s[h].x);
    return (1 - f) * s[h].y + f * s[h + 1].y;
  }
  if (head < s[0].x) return s[0].y;
  if (head > s[n - 1].x) return s[n - 1].y;
  const size_t i = ordered ? Sequence_FindSampleFrom(s, n, head, hint) : Sequence_FindSample(s, n, head);
  if (interpolate && i + 1 < n) {
    const float span = s[i + 1].x - s[i].x;
    const float f = span > 0 ? (head - s[i].x) / span : 0.0f;
    return (1 - f) * s[i].y + f * s[i + 1].y;
  }
  return s[i].y;
}

// The channel reads of one node's parameter tracks. A track without tags
// (so neither linked nor disabled) whose samples nothing changed since it last
// looked is read at once from them, its lists looked up once for all its
// channels; anything else goes through the full routine, which gives the same
// values. Each read in turn keeps the node's search hint of its number, so a key
// search starts where the last step's one ended. While a plan is being made,
// each read is written down; a read the full routine had to do spoils it.
struct NodeChannels {
  TrackEvalNode* node;
  float head, length;
  TrackParameterPlan* plan = nullptr;  // being made
  uint32_t reads = 0;
  bool replayable = true;  // every read so far written down
  bool structural = false;  // the walk cannot be replayed while the counter stands
  // The track being read when its samples are current, with its lists.
  const CSequenceBaseTrack* fresh = nullptr;
  const std::vector<CurveSample>* lists = nullptr;
  const std::vector<CurveSample>* listsEnd = nullptr;
  const int8_t* built = nullptr;
  bool interpolate = false;

  __attribute__((always_inline)) void Begin(const CSequenceBaseTrack* sub) {
    fresh = nullptr;
    if (sub->tags != nullptr) {
      structural = true;  // a link or a tag: read through the full routine every time
      return;
    }
    if (sub->lastRefresh < g_SequenceChangeCounter) return;
    fresh = sub;
    lists = sub->curveCache.data();
    listsEnd = lists + sub->curveCache.size();
    built = sub->curveBuilt.data();
    interpolate = sub->interpolation != 0;
  }

  __attribute__((always_inline)) bool operator()(CSequenceBaseTrack* sub, int32_t c, float* out) {
    static_assert((TrackEvalNode::kSearchHints & (TrackEvalNode::kSearchHints - 1)) == 0);
    const uint32_t number = reads++;
    uint16_t* hint = &node->searchHint[number & (TrackEvalNode::kSearchHints - 1)];
    if (sub == fresh && lists + c < listsEnd) {
      const int8_t b = built[c];
      const size_t n = lists[c].size();
      if (b != 0 && n != 0) {
        *out = ReadList(lists[c].data(), n, b == kCurveBuiltOrdered, interpolate, head, hint);
        if (plan != nullptr) {
          if (number < static_cast<uint32_t>(TrackParameterPlan::kReads)) {
            plan->reads[number] = {&lists[c], 0, static_cast<uint8_t>(number),
                                   static_cast<uint8_t>((interpolate ? TrackParameterPlan::kInterpolate : 0) |
                                                        (b == kCurveBuiltOrdered ? TrackParameterPlan::kOrdered : 0))};
          } else {
            structural = true;
          }
        }
        return true;
      }
    }
    // The full routine may rebuild samples or move the change counter: the
    // track's remaining channels go that way too.
    fresh = nullptr;
    replayable = false;
    if (sub->tags == nullptr && Sequence_EvaluateChannelCached(sub, c, head, out)) return true;
    return ChannelSlow(sub, c, head, length, out);
  }

  // A channel read into a node value.
  __attribute__((always_inline)) bool Into(CSequenceBaseTrack* sub, int32_t c, NodeField field) {
    float v;
    if (!(*this)(sub, c, &v)) return false;
    node->*kNodeFields[field] = v;
    if (plan != nullptr && reads <= static_cast<uint32_t>(TrackParameterPlan::kReads))
      plan->reads[reads - 1].field = field;
    return true;
  }
};

constexpr uint8_t kScriptOriginFlags = kNodeXOriginSet | kNodeYOriginSet;

// Each full evaluation works the origin out afresh, but an origin a script wrote
// stands, with the marks that keep a shown sprite's or sequence's origin from
// being added to it again. The marks kept are returned.
inline uint8_t ResetOrigin(TrackEvalNode* node) {
  const uint8_t kept =
      (node->scriptMask & ParamBit(kParamOrigin)) != 0 ? (node->overrideFlags & kScriptOriginFlags) : uint8_t{0};
  if ((kept & kNodeXOriginSet) == 0) node->xorigin = 0;
  if ((kept & kNodeYOriginSet) == 0) node->yorigin = 0;
  return kept;
}

// The plan's reads done again; false when a list became empty (the full walk
// then runs, writing every value again). The common read, the head still in the
// segment of an in-order list the last search ended on, goes first.
__attribute__((always_inline)) inline bool Replay(const TrackParameterPlan& plan, TrackEvalNode* node, float head) {
  const uint8_t kept = ResetOrigin(node);
  node->overrideFlags = static_cast<uint8_t>((plan.overrideFlags & ~kScriptOriginFlags) | kept);
  const TrackParameterPlan::Read* r = plan.reads;
  for (const TrackParameterPlan::Read* end = r + plan.count; r != end; ++r) {
    const CurveSample* s = r->list->data();
    const size_t n = r->list->size();
    const uint8_t flags = r->flags;
    uint16_t* hint = &node->searchHint[r->hint];
    const size_t h = *hint;
    float v;
    if ((flags & TrackParameterPlan::kOrdered) != 0 && h + 1 < n && s[h].x <= head && head < s[h + 1].x) {
      if ((flags & TrackParameterPlan::kInterpolate) != 0) {
        const float f = (head - s[h].x) / (s[h + 1].x - s[h].x);
        v = (1 - f) * s[h].y + f * s[h + 1].y;
      } else {
        v = s[h].y;
      }
    } else {
      if (n == 0) return false;
      v = ReadList(s, n, (flags & TrackParameterPlan::kOrdered) != 0, (flags & TrackParameterPlan::kInterpolate) != 0,
                   head, hint);
    }
    node->*kNodeFields[r->field] = v;
  }
  node->creationMask = plan.creationOut;
  node->valueMask = plan.valueOut;
  return true;
}

bool Colour(CSequenceBaseTrack* sub, float head, float length, uint32_t* out) {
  CSequenceBaseTrack* source = CSequenceBaseTrack::LastLinked(sub);
  if (source->type == kTrackColour) return Sequence_EvaluateColour(source, head, length, out);
  float v;
  if (!Channel(sub, 0, head, length, &v)) return false;
  *out = static_cast<uint32_t>(static_cast<int64_t>(v));
  return true;
}

void Unpack(uint32_t colour, float* rgba) {
  for (int32_t i = 0; i < 4; ++i) rgba[i] = static_cast<float>((colour >> (8 * i)) & 0xFFu) / 255.0f;
}

const int32_t kEffectTypes[11] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};  // codes 35 .. 45

CSequenceBaseTrack* OwningAudioTrack(CSequenceBaseTrack* sub) {
  CSequenceBaseTrack* owner = sub->parent;
  return owner != nullptr && owner->type == kTrackAudio ? owner : nullptr;
}

AudioBusStruct* EffectBus(CSequenceBaseTrack* audioTrack) {
  if (audioTrack->effectBus == nullptr) {
    AudioBusStruct* bus = AudioBus_Create();
    if (bus == nullptr) return nullptr;
    audioTrack->effectBus = bus;
    ObjectGC_Barrier(audioTrack, bus);
  }
  return static_cast<AudioBusStruct*>(audioTrack->effectBus);
}

// Codes 34 to 45: the bus's own parameters, or one effect in a slot of the bus.
void AudioEffectParameters(CSequenceBaseTrack* sub, int32_t code, float head, float length) {
  if (sub->type != kTrackAudioEffect) return;
  CSequenceBaseTrack* owner = OwningAudioTrack(sub);
  if (owner == nullptr) return;  // no audio track, no bus to put an effect on
  if (code == kParamAudioBus) {
    AudioBusStruct* bus = EffectBus(owner);
    if (bus == nullptr) return;
    static const ChannelDefault kBus[2] = {{0, true}, {1, false}};
    for (int32_t i = 0; i < 2; ++i) {
      float v;
      if (Sequence_EvaluateParameter(CSequenceBaseTrack::LastLinked(sub), i, head, length, &v, &kBus[i]))
        AudioBus_SetParam(bus, i, v);
    }
    return;
  }
  auto* effect = static_cast<AudioEffectStruct*>(sub->effect);
  if (effect == nullptr) {
    effect = AudioEffectStruct_Create(static_cast<uint32_t>(kEffectTypes[code - kParamAudioEffectFirst]), nullptr);
    if (effect == nullptr) return;
    sub->effect = effect;
    ObjectGC_Barrier(sub, effect);
    AudioBusStruct* bus = EffectBus(owner);
    if (bus != nullptr) {
      int32_t slot = 7;
      while (slot >= 0 && AudioBus_GetEffect(bus, static_cast<uint32_t>(slot)) != nullptr) --slot;
      if (slot < 0) {
        ZRError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n", 8);
        return;
      }
      AudioBus_SetEffect(bus, static_cast<uint32_t>(slot), effect);
    }
  }
  const AudioEffectParamDesc* descs = effect->GetParamDescs();
  const int32_t count = effect->ParamCount();
  CSequenceBaseTrack* source = CSequenceBaseTrack::LastLinked(sub);
  for (int32_t i = 0; i < count; ++i) {
    const ChannelDefault def{static_cast<float>(descs[i].def), descs[i].whole != 0};
    float v;
    if (Sequence_EvaluateParameter(source, i, head, length, &v, &def)) effect->SetParam(i, v);
  }
}

}  // namespace

namespace {

// The walk over a track's parameter sub-tracks; with `plan`, it is written down.
bool WalkParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node, uint64_t inherited,
                    TrackParameterPlan* plan) {
  const uint64_t mask = inherited & ~ParamBit(kParamOrigin);
  // The masks are kept here and stored when done (or before a call that may
  // raise a script error).
  uint64_t creationMask = node->creationMask & mask;
  uint64_t valueMask = 0;
  const uint64_t scriptMask = node->scriptMask;
  node->overrideFlags = ResetOrigin(node);
  NodeChannels read{node, head, length, plan};
  bool others = false;
  for (CSequenceBaseTrack* sub = track->tracks; sub != nullptr; sub = sub->next) {
    if (!IsParameterType(sub->type)) {
      others = others || sub->IsEnabled();
      continue;
    }
    if (!sub->IsEnabled()) continue;
    const int32_t n = sub->subType;
    if (n <= 0 || n >= 64) continue;
    const uint64_t bit = ParamBit(n);
    if (sub->creationOnly) {
      if ((creationMask & bit) != 0) continue;
      if ((valueMask & bit) != 0) continue;  // an earlier sub-track gave the value
      creationMask |= bit;
    } else {
      creationMask &= ~bit;
    }
    if ((scriptMask & bit) != 0) {
      valueMask |= bit;  // a script's value stands
      continue;
    }
    if ((kUnplannedCodes & bit) != 0) read.structural = true;
    read.Begin(sub);
    const bool real = sub->type == kTrackReal;
    const bool colour = sub->type == kTrackColour;
    float v0, v1;
    uint32_t packed;
    bool set = false;
    switch (n) {
      case kParamGain:
        if (!real) break;
        read.Into(sub, 0, kFieldGain);
        set = true;
        break;
      case kParamPitch:
        if (!real) break;
        read.Into(sub, 0, kFieldPitch);
        set = true;
        break;
      case kParamFalloff:
        if (!real) break;
        read.Into(sub, 0, kFieldFalloffRef);
        read.Into(sub, 1, kFieldFalloffMax);
        read.Into(sub, 2, kFieldFalloffFactor);
        set = true;
        break;
      case kParamRotation:
        read.Into(sub, 0, kFieldRotation);
        set = true;
        break;
      case kParamBlendAdd:
        packed = 0;
        Colour(sub, head, length, &packed);
        Unpack(packed, node->coloradd);
        set = true;
        break;
      case kParamBlendMultiply:
        packed = 0xFFFFFFFFu;
        Colour(sub, head, length, &packed);
        Unpack(packed, node->colormultiply);
        set = true;
        break;
      case kParamPosition:
        read.Into(sub, 0, kFieldPosX);
        read.Into(sub, 1, kFieldPosY);
        set = true;
        break;
      case kParamScale:
        read.Into(sub, 0, kFieldScaleX);
        read.Into(sub, 1, kFieldScaleY);
        set = true;
        break;
      case kParamOrigin:
        read.Into(sub, 0, kFieldXOrigin);
        read.Into(sub, 1, kFieldYOrigin);
        set = true;
        break;
      case kParamImageSpeed: {
        if (!real) break;
        if (read(sub, 0, &v0)) node->imagespeed = v0;
        node->overrideFlags |= kNodeImageSpeedSet;
        node->integratedImageIndex = -1;
        if (track->type == kTrackGraphic || track->type == kTrackInstance) {
          CKeyFrameStore* store = track->GetLinkedKeyframeStore();
          const int32_t k = store != nullptr ? store->GetKeyframeIndexAt(head, length) : -1;
          float integral;
          if (k >= 0 && Sequence_IntegrateChannel(CSequenceBaseTrack::LastLinked(sub), 0,
                                                  store->keyframes[static_cast<size_t>(k)]->frame, head, &integral))
            node->integratedImageIndex = integral;
        }
        set = true;
        break;
      }
      case kParamImageIndex:
        if (!real) break;
        read.Into(sub, 0, kFieldImageIndex);
        node->overrideFlags |= kNodeImageIndexSet;
        set = true;
        break;
      case kParamFrameSize:
        if (!real) break;
        read.Into(sub, 0, kFieldFrameSizeX);
        read.Into(sub, 1, kFieldFrameSizeY);
        set = true;
        break;
      case kParamCharacterSpacing:
        if (!real) break;
        read.Into(sub, 0, kFieldCharacterSpacing);
        set = true;
        break;
      case kParamLineSpacing:
        if (!real) break;
        read.Into(sub, 0, kFieldLineSpacing);
        set = true;
        break;
      case kParamParagraphSpacing:
        if (!real) break;
        read.Into(sub, 0, kFieldParagraphSpacing);
        set = true;
        break;
      case kParamThickness:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->thickness = v0;
        set = true;
        break;
      case kParamGlowStart:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->glowStart = v0;
        set = true;
        break;
      case kParamGlowEnd:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->glowEnd = v0;
        set = true;
        break;
      case kParamOutlineDist:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->outlineDist = v0;
        set = true;
        break;
      case kParamShadowSoftness:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->shadowSoftness = v0;
        set = true;
        break;
      case kParamShadowOffset:
        if (!real) break;
        if (read(sub, 0, &v0)) node->Effects()->shadowOffsetX = v0;
        if (read(sub, 1, &v1)) node->Effects()->shadowOffsetY = v1;
        set = true;
        break;
      case kParamCoreColour:
      case kParamGlowColour:
      case kParamOutlineColour:
      case kParamShadowColour: {
        if (!colour) break;
        set = true;
        if (!Colour(sub, head, length, &packed)) break;
        TextEffectValues* fx = node->Effects();
        uint32_t* target = n == kParamCoreColour   ? &fx->coreColour
                           : n == kParamGlowColour ? &fx->glowColour
                           : n == kParamOutlineColour ? &fx->outlineColour
                                                      : &fx->shadowColour;
        float* alpha = n == kParamCoreColour   ? &fx->coreAlpha
                       : n == kParamGlowColour ? &fx->glowAlpha
                       : n == kParamOutlineColour ? &fx->outlineAlpha
                                                  : &fx->shadowAlpha;
        *target = packed;
        *alpha = static_cast<float>(packed >> 24) / 255.0f;
        break;
      }
      default:
        if (n >= kParamAudioBus && n <= kParamAudioEffectLast) {
          node->creationMask = creationMask;
          node->valueMask = valueMask;
          AudioEffectParameters(sub, n, head, length);
        }
        break;
    }
    if (set) {
      valueMask |= bit;
      // A text effect given without a value has its first one.
      if (n >= kParamThickness && n <= kParamShadowColour) node->Effects();
    }
  }
  node->creationMask = creationMask & mask;
  node->valueMask = valueMask;
  if (plan != nullptr) {
    // Kept only when the counter stood still through the walk.
    plan->state = 0;
    if (plan->stamp == g_SequenceChangeCounter) {
      if (read.structural) {
        plan->state = 2;
      } else if (read.replayable) {
        plan->state = 1;
        plan->count = static_cast<uint8_t>(read.reads);
        plan->overrideFlags = node->overrideFlags;
        plan->others = others;
        plan->creationOut = node->creationMask;
        plan->valueOut = valueMask;
      }
    }
  }
  return others;
}

// The walk as made at this counter value, done again when it starts from the
// same masks; false (the walk must run) otherwise.
__attribute__((always_inline)) inline bool ReplayParameters(const CSequenceBaseTrack* track, float head,
                                                            TrackEvalNode* node, uint64_t inherited, bool* others) {
  const TrackParameterPlan& plan = track->parameterPlan;
  if (plan.state != 1 || plan.stamp != g_SequenceChangeCounter || plan.inherited != inherited ||
      plan.script != node->scriptMask || plan.creationIn != (node->creationMask & inherited & ~ParamBit(kParamOrigin)))
    return false;
  if (!Replay(plan, node, head)) return false;
  *others = plan.others;
  return true;
}

}  // namespace

bool SequenceEval_Parameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                             uint64_t inherited) {
  TrackParameterPlan& plan = track->parameterPlan;
  const int32_t now = g_SequenceChangeCounter;
  if (plan.stamp == now && plan.state != 0) {
    bool others;
    if (ReplayParameters(track, head, node, inherited, &others)) return others;
    return WalkParameters(track, head, length, node, inherited, nullptr);
  }
  plan.stamp = now;
  plan.state = 0;
  plan.inherited = inherited;
  plan.script = node->scriptMask;
  plan.creationIn = node->creationMask & inherited & ~ParamBit(kParamOrigin);
  return WalkParameters(track, head, length, node, inherited, &plan);
}

namespace {

// The node's values combined with its parent's (only after a re-evaluation).
void Compose(TrackEvalNode* node, const TrackEvalNode* parent) {
  const uint64_t own = node->valueMask;
  const uint64_t from = parent->valueMask;
  node->valueMask = own | from;
  const auto group = [&](int32_t code, auto copy, auto combine) {
    const uint64_t bit = ParamBit(code);
    if ((node->valueMask & bit) == 0) return;
    if ((own & bit) == 0)
      copy();
    else
      combine();
  };
  group(
      kParamBlendMultiply, [&] { std::memcpy(node->colormultiply, parent->colormultiply, sizeof node->colormultiply); },
      [&] {
        for (int i = 0; i < 4; ++i) node->colormultiply[i] *= parent->colormultiply[i];
      });
  group(
      kParamBlendAdd, [&] { std::memcpy(node->coloradd, parent->coloradd, sizeof node->coloradd); },
      [&] {
        for (int i = 0; i < 4; ++i) node->coloradd[i] += parent->coloradd[i];
      });
  group(kParamGain, [&] { node->gain = parent->gain; }, [&] { node->gain *= parent->gain; });
  group(kParamPitch, [&] { node->pitch = parent->pitch; }, [&] { node->pitch *= parent->pitch; });
  group(
      kParamFalloff,
      [&] {
        node->falloffRef = parent->falloffRef;
        node->falloffMax = parent->falloffMax;
        node->falloffFactor = parent->falloffFactor;
      },
      [&] {
        node->falloffRef *= parent->falloffRef;
        node->falloffMax *= parent->falloffMax;
        node->falloffFactor *= parent->falloffFactor;
      });
  group(kParamImageSpeed, [&] { node->imagespeed = parent->imagespeed; }, [&] { node->imagespeed *= parent->imagespeed; });
  group(kParamImageIndex, [&] { node->imageindex = parent->imageindex; }, [&] { node->imageindex += parent->imageindex; });
}

// ---------------------------------------------------------------- track kinds

// The rate of a sprite's own sequence against the sequence holding the track
// that shows the sprite. A holding sequence that stands still (speed 0) gives 1,
// as a nested sequence's rate then is: the quotient would be no number.
float SpriteSequenceRate(const CSequence* own, const CSequence* holding) {
  if (holding->playbackSpeed == 0) return 1;
  float rate = own->playbackSpeed / holding->playbackSpeed;
  if (own->playbackSpeedType != 0) rate *= static_cast<float>(g_SequenceFrameRate());
  return rate;
}

// A time wrapped by a sequence's playback mode (a ping-pong's direction aside).
float WrapBy(const CSequence* s, float t) {
  float direction = 1;
  bool finished, wrapped;
  Sequence_WrapPlayhead(s, &t, &direction, &finished, &wrapped);
  return t;
}

// The messages of the sequence a shown sprite carries, passed in this step: the
// sprite's time runs from the start of the graphic keyframe at head (or is the
// image index an image-speed track integrated), at the sprite sequence's rate.
// The search starts where the last step's reached; a head that stands passes
// nothing.
void CollectSpriteMessages(SeqEvalContext& cx, TrackEvalNode* node, const CKeyFrameStore* store, int32_t k,
                           const CSprite* sprite, float head, float previous, float direction, bool sameSprite) {
  const float last = sameSprite ? node->spriteSequenceTime : -1.0f;
  node->spriteSequenceTime = -1;
  CSequence* own = sprite->sequence;
  if (own == nullptr || (node->overrideFlags & kNodeImageIndexSet) != 0 || sprite->frameCount <= 1) return;
  const Keyframe* kf = store->keyframes[static_cast<size_t>(k)];
  const float span = store->GetKeyframeLength(k, cx.sequence->length);
  float t = std::clamp(head, kf->frame, std::max(kf->frame, kf->frame + span)) - kf->frame;
  const float rate = SpriteSequenceRate(own, cx.sequence);
  t *= rate;
  if ((node->overrideFlags & kNodeImageSpeedSet) != 0 && node->integratedImageIndex >= 0)
    t = node->integratedImageIndex * rate;
  t = WrapBy(own, t);
  node->spriteSequenceTime = t;
  if (head == previous || last < 0) return;
  const CSequenceBaseTrack* first = own->tracks;
  if (first == nullptr || first->type != kTrackSpriteFrames) return;
  // The clock's rate stands for the frames counted in the last second, which
  // are none in the game's first second.
  Sequence_CollectPassedEvents(own, cx.instance->index, g_SequenceFrameRate(), own->playbackSpeed, direction, last,
                               t);
}

void GraphicTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previous,
                  float direction, bool reevaluated) {
  const int32_t shown = node->spriteIndex;
  node->spriteIndex = -1;
  int32_t k;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  CTrackKey* key = KeyAt(store, head, cx.sequence->length, &k);
  CSprite* sprite = key != nullptr ? Sprite_Get(key->index) : nullptr;
  if (sprite == nullptr) {
    node->spriteSequenceTime = -1;
    return;
  }
  node->spriteIndex = key->index;
  if (reevaluated) {
    if ((node->overrideFlags & kNodeXOriginSet) == 0) node->xorigin += static_cast<float>(sprite->xorigin);
    if ((node->overrideFlags & kNodeYOriginSet) == 0) node->yorigin += static_cast<float>(sprite->yorigin);
  }
  CollectSpriteMessages(cx, node, store, k, sprite, head, previous, direction, shown == key->index);
}

// The span of keyframe k of a sequence track: its length, or up to the next one.
float SequenceKeySpan(const CKeyFrameStore* store, size_t k, float holdingLength) {
  const Keyframe* kf = store->keyframes[k];
  if (!kf->stretch) return kf->length;
  if (k + 1 < store->keyframes.size()) return store->keyframes[k + 1]->frame - kf->frame;
  return holdingLength - kf->frame;
}

void SequenceTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, const float* accumulated,
                   float head, float previous, float direction, bool reevaluated, bool originPass) {
  node->sequence = nullptr;
  node->sequenceID = -1;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr || store->keyframes.empty()) return;
  const CSequence* holding = cx.sequence;
  // Only the keyframes active at the truncated head are evaluated: walk them all
  // (a sequence track holds a handful) rather than the range search, which would
  // need the head's advance per step to be known here.
  const float th = std::trunc(head);
  for (size_t k = 0; k < store->keyframes.size(); ++k) {
    Keyframe* kf = store->keyframes[k];
    if (kf == nullptr || kf->disabled) continue;
    const float span = SequenceKeySpan(store, k, holding->length);
    if (!(kf->frame <= th && th < kf->frame + span)) continue;
    CTrackKey* key = kf->GetFirstKey();
    if (key == nullptr) continue;
    CSequence* nested = g_SequenceManager.GetSequence(key->index);
    if (nested == nullptr) continue;
    if (originPass) {
      if (reevaluated) {
        if ((node->overrideFlags & kNodeXOriginSet) == 0) node->xorigin += nested->xorigin;
        if ((node->overrideFlags & kNodeYOriginSet) == 0) node->yorigin += nested->yorigin;
      }
      continue;
    }
    // A sequence met again below itself would nest without end.
    if (SeqEval_OnPath(nested)) continue;
    g_SequencePathStack.Push(kf);
    g_SequencePathStack.Push(key);
    g_SequencePathStack.Push(nested);
    node->sequence = nested;
    ObjectGC_Barrier(node, nested);
    node->sequenceID = nested->index;
    const auto local = [&](float h) {
      const float c = h < kf->frame ? kf->frame : (h > kf->frame + span ? kf->frame + span : h);
      return c - kf->frame;
    };
    float rate;
    if (holding->playbackSpeed == 0) {
      rate = 1;
    } else {
      rate = nested->playbackSpeed;
      if (holding->playbackSpeedType == 0) rate /= holding->playbackSpeed;
    }
    float localHead = local(head) * rate;
    const float localPrevious = local(previous) * rate;
    float localDirection = previous > head ? -1.0f : 1.0f;
    bool finished, wrapped;
    Sequence_WrapPlayhead(nested, &localHead, &localDirection, &finished, &wrapped);
    CSequence* saved = cx.sequence;
    cx.sequence = nested;
    Sequence_EvaluateTracks(cx.layer, cx.element, nested, cx.instance, &node->activeTracks, node, node, accumulated,
                            track, nested->tracks, localHead, localPrevious, localDirection, reevaluated);
    cx.sequence = saved;
    g_SequencePathStack.Pop();
    g_SequencePathStack.Pop();
    g_SequencePathStack.Pop();
    (void)direction;
  }
}

void InstanceTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, const float* m, float head) {
  node->instanceID = -4;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  const float x = m[12], y = m[13];
  float angle = -std::atan2(m[1], m[0]) * 57.2957763671875f;
  float xs = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float ys = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  if (m[0] * m[5] - m[1] * m[4] < 0) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      xs = -xs;
      angle -= 180;
    } else {
      ys = -ys;
    }
  }
  const int32_t current = store->GetKeyframeIndexAt(head, cx.sequence->length);
  const uint64_t changeMask = cx.element != nullptr ? cx.element->m_changeMask : 0;
  const bool layerMoved = cx.layer != nullptr && (cx.layer->m_xoffset != 0 || cx.layer->m_yoffset != 0);
  const uint32_t blend = cx.element != nullptr ? cx.element->m_blend : 0xFFFFFFFFu;
  const float elementAlpha = cx.element != nullptr ? cx.element->m_alpha : 1.0f;
  for (size_t k = 0; k < store->keyframes.size(); ++k) {
    Keyframe* kf = store->keyframes[k];
    g_SequencePathStack.Push(kf);
    kf->channels.ForEach([&](int32_t, void* p) {
      auto* key = static_cast<CTrackKey*>(p);
      if (key == nullptr) return;
      g_SequencePathStack.Push(key);
      const SequenceInstanceState* state = cx.instance->instanceStates.FindValue(
          g_SequencePathStack.items.data(), g_SequencePathStack.Count());
      g_SequencePathStack.Pop();
      if (state == nullptr || state->instanceId < 0) return;
      CInstance* inst = Instance_Find(state->instanceId);
      if (inst == nullptr) return;
      inst->SetFlag(kInstanceDrivenBySequence, true);
      inst->m_sequenceInstance = cx.instance;
      ObjectGC_Barrier(inst, cx.instance);
      if (static_cast<int32_t>(k) != current) {
        inst->SetFlag(0x10u, false);
        return;
      }
      node->instanceID = inst->m_id;
      inst->SetFlag(0x10u, true);
      const uint64_t vm = node->valueMask;
      if ((vm | changeMask) & ParamBit(kParamPosition) || layerMoved) inst->SetPosition(x, y);
      if ((vm | changeMask) & ParamBit(kParamRotation)) inst->SetImageAngle(angle);
      if ((vm | changeMask) & ParamBit(kParamScale)) {
        inst->SetImageXScale(xs);
        inst->SetImageYScale(ys);
      }
      const bool white = (blend & 0xFFFFFFu) == 0xFFFFFFu && elementAlpha == 1.0f;
      if ((vm & ParamBit(kParamBlendMultiply)) != 0 || !white) {
        float rgb[3] = {node->colormultiply[0], node->colormultiply[1], node->colormultiply[2]};
        if ((blend & 0xFFFFFFu) != 0xFFFFFFu)
          for (int i = 0; i < 3; ++i) rgb[i] *= static_cast<float>((blend >> (8 * i)) & 0xFFu) / 255.0f;
        uint32_t packed = 0;
        for (int i = 0; i < 3; ++i) packed |= (static_cast<uint32_t>(static_cast<int32_t>(rgb[i] * 255.0f)) & 0xFFu) << (8 * i);
        inst->m_blend = packed;
        inst->UpdateSimpleDrawFlag();
        inst->m_alpha = elementAlpha * node->colormultiply[3];
        inst->UpdateSimpleDrawFlag();
      }
      if (vm & ParamBit(kParamImageSpeed)) {
        inst->m_imageSpeed = node->imagespeed;
        // A sprite that plays by its own sequence shows the frame at the time
        // the integrated image speed reached in it.
        const CSprite* sprite = Sprite_Get(inst->m_spriteIndex);
        if ((vm & ParamBit(kParamImageIndex)) == 0 && sprite != nullptr && sprite->sequence != nullptr &&
            node->integratedImageIndex >= 0) {
          const float t = WrapBy(sprite->sequence, node->integratedImageIndex *
                                                       SpriteSequenceRate(sprite->sequence, cx.sequence));
          inst->m_imageIndex = Sequence_SpriteFramesIndexAt(sprite->sequence, t);
        }
      }
      if (vm & ParamBit(kParamImageIndex)) inst->m_imageIndex = node->imageindex;
    });
    g_SequencePathStack.Pop();
  }
}

void TextTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, float head) {
  int32_t k;
  if (KeyAt(track->GetLinkedKeyframeStore(), head, cx.sequence->length, &k) == nullptr && k < 0) return;
  if (k < 0) return;
  TextEffectValues* fx = node->textEffects;
  const uint64_t vm = node->valueMask;
  if ((vm & (((uint64_t{1} << 34) - 1) & ~((uint64_t{1} << 24) - 1))) == 0 || fx == nullptr) {
    if (fx != nullptr) fx->effectsEnabled = false;
    return;
  }
  fx->effectsEnabled = ((vm & ParamBit(kParamThickness)) && fx->thickness != 0) ||
                       ((vm & ParamBit(kParamCoreColour)) &&
                        ((fx->coreColour & 0xFFFFFFu) != 0xFFFFFFu || fx->coreAlpha != 1));
  fx->glowEnabled = ((vm & ParamBit(kParamGlowStart)) && fx->glowStart != 0) ||
                    ((vm & ParamBit(kParamGlowEnd)) && fx->glowEnd != 0);
  fx->outlineEnabled = (vm & ParamBit(kParamOutlineDist)) && fx->outlineDist != 0;
  fx->dropShadowEnabled = ((vm & ParamBit(kParamShadowSoftness)) && fx->shadowSoftness != 0) ||
                          ((vm & ParamBit(kParamShadowOffset)) && (fx->shadowOffsetX != 0 || fx->shadowOffsetY != 0));
  fx->effectsEnabled = fx->effectsEnabled || fx->glowEnabled || fx->outlineEnabled || fx->dropShadowEnabled;
}

void ParticleTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, const float* m, float head) {
  (void)node;
  int32_t k;
  if (KeyAt(track->GetLinkedKeyframeStore(), head, cx.sequence->length, &k) == nullptr) return;
  void** entry = IntHashMap_Find(&cx.instance->particleSystems, track->trackId);
  if (entry == nullptr) return;
  const int32_t system = static_cast<int32_t>(reinterpret_cast<intptr_t>(*entry));
  if (system < 0 || !ParticleSystem_Exists(system)) return;
  ParticleSystem_SetMatrix(system, m);
  if (cx.instance->wrappedThisStep) {
    // A new loop: each emitter draws a new delay, and bursts that are due go off.
    ParticleSystem* ps = ParticleSystem_Get(system);
    for (int32_t e = 0; ps != nullptr && e < ps->emitterCount; ++e) {
      ParticleEmitter* emitter = ps->emitters[e];
      if (emitter == nullptr) continue;
      ParticleEmitter_RollDelay(emitter);
      if (emitter->enabled && emitter->mode == 1 && emitter->delay <= 0)
        ParticleEmitter_Burst(system, e, emitter->type, std::trunc(emitter->number));
    }
  }
  ParticleSystem_Update(system);
}

// ---------------------------------------------------------------- audio

void AssignEffects(CSequenceBaseTrack* track) {
  int32_t slot = 7;
  AudioBusStruct* bus = static_cast<AudioBusStruct*>(track->effectBus);
  for (CSequenceBaseTrack* sub = track->tracks; sub != nullptr; sub = sub->next) {
    if (sub->type != kTrackAudioEffect || sub->effect == nullptr) continue;
    if (bus == nullptr && (bus = EffectBus(track)) == nullptr) return;
    if (slot < 0) {
      // The bus has eight slots: a ninth effect is refused, the first eight keep theirs.
      ZRError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n", 8);
      return;
    }
    auto* effect = static_cast<AudioEffectStruct*>(sub->effect);
    if (AudioBus_GetEffect(bus, static_cast<uint32_t>(slot)) != effect)
      AudioBus_SetEffect(bus, static_cast<uint32_t>(slot), effect);
    --slot;
  }
  if (bus != nullptr)
    for (; slot >= 0; --slot)
      if (AudioBus_GetEffect(bus, static_cast<uint32_t>(slot)) != nullptr)
        AudioBus_SetEffect(bus, static_cast<uint32_t>(slot), nullptr);
}

void StopSound(CSequenceBaseTrack* track, SequenceAudioState* state) {
  Audio_SoundStop(state->soundInstance);
  state->soundInstance = -1;
  if (track->effectBus != nullptr) Audio_BusClearEmitters(AudioBus_GetHandle(static_cast<AudioBusStruct*>(track->effectBus)));
}

void AudioTrack(SeqEvalContext& cx, TrackEvalNode* node, CSequenceBaseTrack* track, const float* m, float head,
                float previous, float direction) {
  node->emitterIndex = node->soundIndex = -1;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  CSequenceInstance* si = cx.instance;
  const float x = m[12], y = m[13];
  const float gain = node->gain * si->volume * cx.sequence->volume;
  int32_t current = store->GetKeyframeIndexAt(head, cx.sequence->length);
  if (si->finished || si->paused || !track->IsVisible()) current = -1;
  const uint32_t busHandle =
      track->effectBus != nullptr ? AudioBus_GetHandle(static_cast<AudioBusStruct*>(track->effectBus)) : 0;
  for (size_t k = 0; k < store->keyframes.size(); ++k) {
    Keyframe* kf = store->keyframes[k];
    if (kf == nullptr) continue;
    g_SequencePathStack.Push(kf);
    kf->channels.ForEach([&](int32_t, void* p) {
      auto* key = static_cast<CTrackKey*>(p);
      if (key == nullptr) return;
      g_SequencePathStack.Push(key);
      SequenceAudioState* state =
          si->audioStates.FindValue(g_SequencePathStack.items.data(), g_SequencePathStack.Count());
      g_SequencePathStack.Pop();
      if (state == nullptr) return;
      if (static_cast<int32_t>(k) != current) {
        if (state->soundInstance != -1) StopSound(track, state);
        return;
      }
      if (state->soundInstance != -1) {
        const float start = static_cast<float>(state->startDirection);
        const bool keeps = start * direction > 0 && (head - previous) * start > 0;
        if (!keeps) StopSound(track, state);
      }
      if (state->soundInstance == -1) {
        state->startDirection = static_cast<int32_t>(direction);
        if (track->effectBus != nullptr) Audio_EmitterSetBusHandle(state->emitter, busHandle);
        AudioPlayParams params;
        params.kind = 2;
        params.emitter = static_cast<uint32_t>(state->emitter);
        params.sound = static_cast<uint32_t>(key->index);
        params.priority = 1.0;
        params.loop = key->playbackMode == 1;
        state->soundInstance = Audio_SoundPlay(params);
        float frames = state->startDirection > 0 ? head - kf->frame : kf->length - 1 + kf->frame - head;
        if (frames < 0) frames = 0;
        // The position is in seconds: frames over the frames a second. A speed in
        // frames a game step plays at that many times the game's frame rate (taken
        // as a speed a second, a sequence started past its first frame would begin
        // its sound as many seconds in, and a short sound was never heard).
        float rate = si->speedScale * cx.sequence->playbackSpeed;
        if (cx.sequence->playbackSpeedType != 0) rate = static_cast<float>(rate * g_SequenceFrameRate());
        if (rate > 0) frames /= rate;
        Audio_SoundSetPlaybackPosition(state->soundInstance, frames);
      }
      if (state->soundInstance != -1 && Audio_EmitterExists(state->emitter)) {
        Audio_EmitterSetGain(state->emitter, gain);
        Audio_EmitterSetPitch(state->emitter, node->pitch);
        Audio_EmitterSetFalloff(state->emitter, node->falloffRef, node->falloffMax, node->falloffFactor);
        Audio_EmitterSetPosition(state->emitter, x, y, 0);
        AssignEffects(track);
        if (track->effectBus != nullptr) {
          const uint32_t handle = AudioBus_GetHandle(static_cast<AudioBusStruct*>(track->effectBus));
          if (Audio_EmitterGetBusHandle(state->emitter) != static_cast<int32_t>(handle))
            Audio_EmitterSetBusHandle(state->emitter, handle);
        }
      }
      node->emitterIndex = state->emitter;
      node->soundIndex = state->soundInstance;
    });
    g_SequencePathStack.Pop();
  }
}

}  // namespace

namespace {

// The kinds whose evaluation reads the node's world transform and the path.
constexpr uint32_t kPlacedTypes =
    (1u << kTrackAudio) | (1u << kTrackSequence) | (1u << kTrackInstance) | (1u << kTrackParticle);
inline bool IsPlacedType(int32_t type) {
  return static_cast<uint32_t>(type) < 32 && ((kPlacedTypes >> type) & 1u) != 0;
}

// Whether a track's list holds a track the walk makes a node for: a list of
// parameter tracks alone (the common group of position, rotation and scale) is
// not walked again.
inline bool HasEvaluatedSubTracks(const CSequenceBaseTrack* track) {
  for (const CSequenceBaseTrack* sub = track->tracks; sub != nullptr; sub = sub->next)
    if (!IsParameterType(sub->type) && sub->IsEnabled()) return true;
  return false;
}

}  // namespace

bool SeqEval_OnPath(const ZRObjectBase* object) {
  const uint64_t v = reinterpret_cast<uintptr_t>(object);
  for (uint64_t item : g_SequencePathStack.items)
    if (item == v) return true;
  return false;
}

// ---------------------------------------------------------------- the tree walk

void Sequence_EvaluateTracks(CLayer* layer, CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** slot, ZRObjectBase* container,
                             TrackEvalNode* parentNode, const float* accumulated, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float previous, float direction, bool force) {
  SeqEvalContext cx{layer, element, sequence, instance};
  const float length = sequence->length;
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
    if (IsParameterType(track->type) || !track->IsEnabled()) continue;
    TrackEvalNode* node = *slot;
    if (node == nullptr) {
      node = new TrackEvalNode();
      node->parent = parentNode;
      *slot = node;
      ObjectGC_Barrier(container, node);
    }
    node->track = track;
    const bool reevaluated = force || !(head == node->evaluatedHead);
    bool walkSubTracks;
    if (reevaluated) {
      const uint64_t inherited =
          parentNode != nullptr ? (~parentNode->valueMask | parentNode->creationMask) : ~uint64_t{0};
      if (!ReplayParameters(track, head, node, inherited, &walkSubTracks))
        walkSubTracks = SequenceEval_Parameters(track, head, length, node, inherited);
      node->evaluatedHead = head;
    } else {
      walkSubTracks = HasEvaluatedSubTracks(track);
    }
    if (track->type == kTrackGraphic) GraphicTrack(cx, node, track, head, previous, direction, reevaluated);
    if (track->type == kTrackSequence)
      SequenceTrack(cx, node, track, accumulated, head, previous, direction, reevaluated, true);
    // The node's world transform: its own after the parent's. The walk below and
    // the kinds placed in the world read it (and the path); the parent's stays as
    // it was for the node's siblings. A group or sprite without evaluated
    // sub-tracks needs neither.
    const bool placed = walkSubTracks || IsPlacedType(track->type);
    float world[16];
    if (reevaluated) {
      // Built in registers and stored once: the product below reads them, not the node.
      SequenceAffineCells local = Sequence_NodeTransformCells(node->posx, node->posy, node->scalex, node->scaley,
                                                              node->rotation, node->xorigin, node->yorigin);
      if (parentNode != nullptr) {
        if (parentTrack == nullptr || (parentTrack->traits & 1) == 0) {
          local.m12 += parentNode->xorigin;
          local.m13 += parentNode->yorigin;
        }
        Compose(node, parentNode);
      }
      SequenceMatrix_StoreCells(node->matrix, local);
      if (placed) SequenceMatrix_MulCells(world, local, accumulated);
    } else if (placed) {
      SequenceMatrix_MulAffine(world, node->matrix, accumulated);
    }
    if (placed) g_SequencePathStack.Push(track);
    switch (track->type) {
      case kTrackAudio: AudioTrack(cx, node, track, world, head, previous, direction); break;
      case kTrackSequence:
        SequenceTrack(cx, node, track, world, head, previous, direction, reevaluated, false);
        break;
      case kTrackInstance: InstanceTrack(cx, node, track, world, head); break;
      case kTrackText: TextTrack(cx, node, track, head); break;
      case kTrackParticle: ParticleTrack(cx, node, track, world, head); break;
      default: break;
    }
    // A sequence track's child slot holds the nested sequence's tracks: other
    // sub-tracks of its own would take the same nodes, so only its parameter
    // sub-tracks (read above) count.
    if (track->type != kTrackSequence && walkSubTracks)
      Sequence_EvaluateTracks(layer, element, sequence, instance, &node->activeTracks, node, node, world, track,
                              track->tracks, head, previous, direction, reevaluated);
    if (placed) g_SequencePathStack.Pop();
    slot = &node->next;
    container = node;
  }
}
