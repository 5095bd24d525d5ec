// The "ACRV" (animation curves) and "SEQN" (sequences) chunks of the game data
// read into plain records over the file image. Every count, offset and text is
// checked against the image before it is read: a record that does not fit gives
// "Error on load" and nothing outside the image is ever touched. The records
// point into the image for their texts; the object builder copies what it keeps.
// Depends on nothing but the file view, so the data-file fuzz target compiles it
// alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

// --- Curves ---------------------------------------------------------------------

struct CurvePointRecord {
  float posx = 0, value = 0;
  float bezierInX = 0, bezierInY = 0, bezierOutX = 0, bezierOutY = 0;
};

struct CurveChannelRecord {
  const char* name = nullptr;  // null: no name
  int32_t type = 0;            // 0 linear, 1 Catmull-Rom, 2 Bezier (others read as linear)
  int32_t iterations = 16;
  std::vector<CurvePointRecord> points;
};

// A curve of the ACRV chunk, or one embedded in a sequence track or key.
struct CurveRecord {
  bool present = true;         // ACRV: false for an entry with offset 0
  const char* name = nullptr;  // ACRV only
  uint32_t word = 0;           // the word the runner does not interpret
  std::vector<CurveChannelRecord> channels;
};

bool AnimCurveData_ReadChunk(const GameDataChunk& chunk, std::vector<CurveRecord>* out, std::string* error);

// --- Sequences --------------------------------------------------------------------

// Track type codes (the type names carry a two-character prefix in the file).
enum SequenceTrackType : int32_t {
  kTrackNone = 0,
  kTrackGraphic = 1,
  kTrackAudio = 2,
  kTrackReal = 3,
  kTrackColour = 4,
  kTrackBool = 5,
  kTrackString = 6,
  kTrackSequence = 7,
  kTrackClipMask = 8,
  kTrackClipMaskMask = 9,
  kTrackClipMaskSubject = 10,
  kTrackGroup = 11,
  kTrackSpriteFrames = 13,
  kTrackInstance = 14,
  kTrackText = 17,
  kTrackParticle = 18,
  kTrackAudioEffect = 19,
};

// The type code of a type name (without its prefix); kTrackNone for any other name.
int32_t SequenceData_TrackTypeOfName(const char* name);
// The type name of a code (without prefix), or null.
const char* SequenceData_TrackTypeName(int32_t type);
// Whether a track type keeps keyframes, and whether its keys carry a curve.
bool SequenceData_TrackHasKeys(int32_t type);
bool SequenceData_TrackIsParameter(int32_t type);

// One key of a keyframe (one channel). Which fields count depends on the track type.
struct SequenceKeyRecord {
  int32_t channel = 0;
  int32_t index = -1;         // sprite, object, particle system, sequence or sound; image index for sprite frames
  int32_t emitterIndex = -1;  // audio
  int32_t playbackMode = 0;   // audio
  uint32_t word = 0;          // bool: the raw word; colour: the packed colour; text: the wrap word
  uint32_t alignment = 0;     // text
  int32_t fontIndex = -1;     // text
  float value = 0;            // real, audio effect
  const char* text = nullptr; // string value, text, moment function name
  std::vector<const char*> texts;  // message: the messages (null entries for offset 0)
  int32_t embeddedFlag = 0;   // real, colour, audio effect
  int32_t curveIndex = -1;
  std::vector<CurveRecord> embedded;  // one curve when embeddedFlag is non-zero
};

struct SequenceKeyframeRecord {
  float frame = 0, length = 0;
  uint32_t stretch = 0, disabled = 0;
  std::vector<SequenceKeyRecord> keys;
};

struct SequenceTagRecord {
  int32_t kind = 0;     // 0 link, 1 invisible, 2 disable; other kinds are kept and ignored
  int32_t linkId = -1;  // kind 0
};

struct SequenceResourceRecord {
  const char* type = nullptr;       // "KVAnimCurve" carries an embedded curve
  std::vector<CurveRecord> curve;   // one curve for "KVAnimCurve"
};

struct SequenceTrackRecord {
  const char* typeName = nullptr;  // as stored, with its prefix
  int32_t type = kTrackNone;
  const char* name = nullptr;
  int32_t subType = 0, traits = 0;
  uint32_t creationOnly = 0;
  std::vector<SequenceTagRecord> tags;
  std::vector<SequenceResourceRecord> resources;
  std::vector<SequenceTrackRecord> tracks;
  int32_t interpolation = 0;  // real, colour and audio-effect tracks
  std::vector<SequenceKeyframeRecord> keyframes;
};

struct SequenceEventRecord {
  int32_t key = -1;
  const char* function = nullptr;
};

struct SequenceRecord {
  bool present = true;  // false for an entry with offset 0
  const char* name = nullptr;
  int32_t loopmode = 0;
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  float length = 0;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1;
  std::vector<SequenceKeyframeRecord> messages;
  std::vector<SequenceTrackRecord> tracks;  // in file order
  std::vector<SequenceEventRecord> events;
  std::vector<SequenceKeyframeRecord> moments;
};

// Tracks nest at most this deep; deeper data is refused.
constexpr int32_t kSequenceMaxTrackDepth = 64;

bool SequenceData_ReadChunk(const GameDataChunk& chunk, std::vector<SequenceRecord>* out, std::string* error);
// One sequence record at a file offset (the sprite chunk embeds the same layout).
// Each track's keyframe section starts on a word boundary counted from alignBase,
// the file offset of the payload of the chunk that holds the record.
bool SequenceData_ReadRecord(const GameDataView& file, uint64_t at, uint64_t alignBase, SequenceRecord* out,
                             std::string* error);
