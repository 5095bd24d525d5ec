// The game data writer's animation curves "ACRV" and sequences "SEQN", and the
// manifest lines that describe them for zrpack:
//
//   animcurve NAME                          the next curve of ACRV
//   empty-animcurve                         a curve index left empty
//   curve-channel NAME [type=N] [iterations=N]
//                                           a channel of the curve being described
//                                           (an ACRV curve, a track's owned curve or
//                                           a key's embedded curve: the last one begun)
//   curve-point X VALUE [IN_X IN_Y OUT_X OUT_Y]   a point of the last channel
//   sequence NAME [loopmode=N] [speed=F] [speed-type=N] [length=F] [origin=X,Y] [volume=F]
//   empty-sequence                          a sequence index left empty
//   seq-message FRAME [channel=N] TEXT...   a message keyframe of the last sequence
//   seq-moment FRAME [channel=N] FUNCTION   a moment keyframe
//   seq-event KEY FUNCTION                  an event function (KEY 0 create ... 6 async system)
//   seq-track TYPE NAME [depth=N] [subtype=N] [traits=N] [creation-only=N]
//             [interpolation=N] [link=ID] [invisible=1] [disabled=1]
//                                           a track (TYPE as "RealTrack"); depth 0 is a
//                                           top-level track, depth d+1 a sub-track of
//                                           the last track of depth d
//   seq-track-curve                         an owned curve of the last track (filled by
//                                           the curve-channel lines that follow)
//   seq-keyframe FRAME [length=F] [stretch=1] [disabled=1]
//                                           a keyframe of the last track
//   seq-key CHANNEL [index=N] [emitter=N] [mode=N] [word=N] [align=N] [font=N]
//           [value=F] [text=TEXT] [curve=N] [embedded=1]
//                                           a key of the last keyframe; embedded=1
//                                           begins its embedded curve
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct CurvePointDesc {
  float posx = 0, value = 0;
  float bezierInX = 0, bezierInY = 0, bezierOutX = 0, bezierOutY = 0;
};

struct CurveChannelDesc {
  std::optional<std::string> name;
  int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
  int32_t iterations = 16;
  std::vector<CurvePointDesc> points;
};

struct CurveDesc {
  bool present = true;  // ACRV: false leaves the entry empty (offset 0)
  std::optional<std::string> name;  // ACRV only
  uint32_t word = 0;
  std::vector<CurveChannelDesc> channels;
};

struct SeqKeyDesc {
  int32_t channel = 0;
  int32_t index = -1;  // sprite, object, particle system, sequence, image index, sound
  int32_t emitterIndex = -1, playbackMode = 0;  // audio
  uint32_t word = 0;       // bool, colour, text wrap
  uint32_t alignment = 0;  // text
  int32_t fontIndex = -1;  // text
  float value = 0;         // real, audio effect
  std::optional<std::string> text;  // string, text, moment function
  std::vector<std::optional<std::string>> texts;  // messages
  int32_t curveIndex = -1;
  std::optional<CurveDesc> embedded;  // real, colour, audio effect
};

struct SeqKeyframeDesc {
  float frame = 0, length = 0;
  uint32_t stretch = 0, disabled = 0;
  std::vector<SeqKeyDesc> keys;
};

struct SeqTagDesc {
  int32_t kind = 0;  // 0 link, 1 invisible, 2 disable
  int32_t linkId = -1;
};

struct SeqResourceDesc {
  std::optional<std::string> type = std::string("KVAnimCurve");
  std::optional<CurveDesc> curve;  // written after the type for "KVAnimCurve"
};

struct SeqTrackDesc {
  std::string type = "GroupTrack";  // the type's name; the file stores it with a "KV" prefix
  std::optional<std::string> name;
  int32_t subType = 0, traits = 0;
  uint32_t creationOnly = 0;
  std::vector<SeqTagDesc> tags;
  std::vector<SeqResourceDesc> resources;
  std::vector<SeqTrackDesc> tracks;
  int32_t interpolation = 0;  // real, colour and audio-effect tracks
  std::vector<SeqKeyframeDesc> keyframes;
};

struct SequenceDesc {
  bool present = true;
  std::optional<std::string> name;
  int32_t loopmode = 0;
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  float length = 60;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1;
  std::vector<SeqKeyframeDesc> messages;  // keys: channel and texts
  std::vector<SeqTrackDesc> tracks;
  std::vector<std::pair<int32_t, std::optional<std::string>>> events;
  std::vector<SeqKeyframeDesc> moments;  // keys: channel and text (the function)
};

// Whether a track type (by name) keeps keyframes, and whether its keys carry curves.
bool SequenceWriter_TrackHasKeys(const std::string& type);
bool SequenceWriter_TrackIsParameter(const std::string& type);

// The chunks. Both are written even when empty. Throws WriterError for a track
// type the format does not know.
void AddAnimCurves(GameDataWriter& writer, const std::vector<CurveDesc>& curves);
void AddSequences(GameDataWriter& writer, const std::vector<SequenceDesc>& sequences);
// One sequence record at the end of a chunk (the sprite chunk embeds the same layout).
void WriteSequenceRecord(ChunkBuffer& chunk, const SequenceDesc& sequence);

class SequenceManifest {
 public:
  static bool Handles(const std::string& kind);
  bool AddLine(const std::vector<std::string>& tokens, std::string* error);
  // Adds both chunks when any line described a curve or a sequence.
  void Finish(GameDataWriter& writer) const;

 private:
  std::vector<CurveDesc> m_curves;
  std::vector<SequenceDesc> m_sequences;
  CurveDesc* m_curve = nullptr;            // the curve the channel lines fill
  std::vector<SeqTrackDesc*> m_trackPath;  // the last track at each depth
  SeqKeyframeDesc* m_keyframe = nullptr;
  bool m_used = false;
};

}  // namespace zrpack
