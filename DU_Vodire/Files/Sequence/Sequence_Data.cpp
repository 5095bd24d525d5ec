// The "ACRV" and "SEQN" chunk readers over the file image.
//
// Both chunks are read with a cursor that checks each word against the image.
// Counts are also checked against what is left of the image (each element takes
// at least a known number of bytes), so corrupt data cannot make a reader reserve
// memory for records that cannot be there.
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the curve and sequence chunks of the file image into plain records. Each chunk holds a
// count and a list of file offsets; an offset of 0 marks an absent entry, and any other starts a
// cursor at that record. Nested lists lie inline without offsets of their own, so fields must be
// read in exactly the stored order: one word too many or too few shifts everything after it. The
// first failure stops the chunk, and its message is the one the caller gets. Records read so far
// stay in the output, so the output is complete only when the result is true.
constexpr uint32_t kCurvePointBytes = 24;
// Smallest stored sizes, used by Count: a channel is name, type, iterations and point count, 4
// words or 16 bytes, before its points. These must follow the reads below; a value too large would
// refuse valid data.
constexpr uint32_t kCurveChannelBytes = 16;
// Frame, length, stretch, disabled and the key count: 5 words.
constexpr uint32_t kKeyframeBytes = 20;
// Two text offsets, three plain words and three counts: 8 words, before the track's own lists.
constexpr uint32_t kTrackBytes = 32;
constexpr uint32_t kEventBytes = 8;

// Pseudo track types for the two event keyframe lists of a sequence.
constexpr int32_t kKeysMessage = -1;
constexpr int32_t kKeysMoment = -2;

// Reads words in order and remembers failure: after one failed read, later reads return false
// without moving. Callers can therefore chain reads and test once. It keeps a reference to the
// view and bare pointers to the chunk name and error text, so all three must outlive it. A null
// error pointer just drops the message.
class Cursor {
 public:
  Cursor(const GameDataView& f, uint64_t at, const char* chunk, std::string* error, uint64_t alignBase = 0)
      : m_f(f), m_pos(at), m_chunk(chunk), m_error(error), m_alignBase(alignBase) {}

  bool ok() const { return m_ok; }
  uint64_t pos() const { return m_pos; }
  // To the next word boundary counted from the start of the chunk. (In a file
  // whose chunks start on words that is the file's own boundary; the packer
  // does not pad the chunks before this one.)
  void Align4() { m_pos = m_alignBase + ((m_pos - m_alignBase + 3) & ~uint64_t{3}); }

  bool U32(uint32_t* v, const char* what) {
    if (!m_ok) return false;
    // The position moves only after a good read, so the message names the word that could not be
    // read.
    if (!m_f.U32(m_pos, v)) return Fail(what, m_pos);
    m_pos += 4;
    return true;
  }
  bool I32(int32_t* v, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool F32(float* v, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0.
    std::memcpy(v, &u, 4);
    return true;
  }
  // A text reference: 0 gives null; any other offset must hold a terminated text.
  bool Text(const char** out, const char* what) {
    uint32_t at = 0;
    // The offset counts from the start of the image, not of the chunk. A bad one is reported by
    // its own value, not by the place it was read from.
    if (!U32(&at, what)) return false;
    *out = nullptr;
    if (at != 0 && !m_f.Text(at, out)) return Fail(what, at);
    return true;
  }
  // A count of elements of at least `minBytes` each, which must fit in the rest of the image.
  bool Count(int32_t* n, uint32_t minBytes, const char* what) {
    if (!I32(n, what)) return false;
    // What is left after the count word itself; a position past the end gives 0, so only a count
    // of 0 passes there.
    const uint64_t left = m_pos <= m_f.Size() ? m_f.Size() - m_pos : 0;
    // With 100 bytes left and 24 per element, 4 elements pass and 5 are refused. Negative counts
    // fail too. The reported offset steps back 4 bytes to the count word.
    if (*n < 0 || static_cast<uint64_t>(*n) > left / (minBytes == 0 ? 1 : minBytes)) return Fail(what, m_pos - 4);
    return true;
  }
  // Returns false so a caller can return its result directly. Only the first failure writes the
  // message, so later ones do not hide the cause.
  bool Fail(const char* what, uint64_t at) {
    if (m_ok && m_error != nullptr) {
      char text[256];
      std::snprintf(text, sizeof text, "Error on load\nChunk %s: %s (at offset %llu) lies outside the file\n", m_chunk,
                    what, static_cast<unsigned long long>(at));
      *m_error = text;
    }
    m_ok = false;
    return false;
  }
  // For data that lies within the image but cannot be accepted, so the message does not speak of
  // the file's end. Otherwise it behaves like Fail.
  bool Refuse(const char* what, uint64_t at) {
    if (m_ok && m_error != nullptr) {
      char text[256];
      std::snprintf(text, sizeof text, "Error on load\nChunk %s: %s (at offset %llu)\n", m_chunk, what,
                    static_cast<unsigned long long>(at));
      *m_error = text;
    }
    m_ok = false;
    return false;
  }

 private:
  const GameDataView& m_f;
  uint64_t m_pos;
  const char* m_chunk;
  std::string* m_error;
  uint64_t m_alignBase;
  bool m_ok = true;
};

bool ReadChannels(Cursor& c, CurveRecord* curve) {
  int32_t channels = 0;
  if (!c.Count(&channels, kCurveChannelBytes, "a curve's channel count")) return false;
  // Sized only after Count has passed, which bounds the allocation by the bytes left in the image.
  curve->channels.resize(static_cast<size_t>(channels));
  for (CurveChannelRecord& ch : curve->channels) {
    int32_t points = 0;
    if (!c.Text(&ch.name, "a channel's name") || !c.I32(&ch.type, "a channel's type") ||
        !c.I32(&ch.iterations, "a channel's iterations") || !c.Count(&points, kCurvePointBytes, "a channel's point count"))
      return false;
    ch.points.resize(static_cast<size_t>(points));
    for (CurvePointRecord& p : ch.points) {
      // Six floats, 24 bytes, which is the size kCurvePointBytes gives to Count.
      if (!c.F32(&p.posx, "a curve point") || !c.F32(&p.value, "a curve point") || !c.F32(&p.bezierInX, "a curve point") ||
          !c.F32(&p.bezierInY, "a curve point") || !c.F32(&p.bezierOutX, "a curve point") ||
          !c.F32(&p.bezierOutY, "a curve point"))
        return false;
    }
  }
  return true;
}

// An embedded curve: a word that is not read, then the channels.
bool ReadEmbeddedCurve(Cursor& c, std::vector<CurveRecord>* out) {
  // Added before it is read, so a failed read leaves a partly filled curve at the end of the list.
  // The reference stays valid because nothing else is appended meanwhile.
  out->emplace_back();
  CurveRecord& curve = out->back();
  return c.U32(&curve.word, "an embedded curve") && ReadChannels(c, &curve);
}

// Keys carry no type of their own: the layout after the channel word follows from the track that
// holds them, or from the pseudo type. A wrong type would read the wrong number of words and
// misplace all that follows.
bool ReadKey(Cursor& c, int32_t type, SequenceKeyRecord* k) {
  if (!c.I32(&k->channel, "a key's channel")) return false;
  switch (type) {
    case kKeysMessage: {
      int32_t n = 0;
      if (!c.Count(&n, 4, "a message count")) return false;
      k->texts.resize(static_cast<size_t>(n));
      for (const char*& t : k->texts)
        if (!c.Text(&t, "a message")) return false;
      return true;
    }
    case kKeysMoment: {
      int32_t n = 0;
      if (!c.Count(&n, 4, "a moment's name count")) return false;
      // The moment calls its first name; further names are passed over.
      for (int32_t i = 0; i < n; ++i) {
        const char* t = nullptr;
        // Every name is read, even those not kept, because the next key starts after the last of
        // them. With a count of 0, text is left as it was.
        if (!c.Text(&t, "a moment's function name")) return false;
        if (i == 0) k->text = t;
      }
      return true;
    }
    case kTrackGraphic:
    case kTrackInstance:
    case kTrackParticle:
    case kTrackSequence: return c.I32(&k->index, "a key");
    case kTrackSpriteFrames: return c.I32(&k->index, "a key");
    case kTrackBool: return c.U32(&k->word, "a key");
    case kTrackString: return c.Text(&k->text, "a key's text");
    case kTrackAudio:
      return c.I32(&k->index, "a key") && c.I32(&k->emitterIndex, "a key") && c.I32(&k->playbackMode, "a key");
    case kTrackText:
      return c.Text(&k->text, "a key's text") && c.U32(&k->word, "a key") && c.U32(&k->alignment, "a key") &&
             c.I32(&k->fontIndex, "a key");
    case kTrackReal:
    case kTrackAudioEffect:
    case kTrackColour: {
      // A colour is kept as a raw word, the other two as a float; both take 4 bytes, so the rest
      // of the key is the same.
      const bool ok = (type == kTrackColour ? c.U32(&k->word, "a key") : c.F32(&k->value, "a key")) &&
                      c.I32(&k->embeddedFlag, "a key") && c.I32(&k->curveIndex, "a key");
      if (!ok) return false;
      // Any nonzero flag means a curve follows inline and must be read here to reach the next key.
      // curveIndex is stored in both cases.
      return k->embeddedFlag == 0 || ReadEmbeddedCurve(c, &k->embedded);
    }
    // ReadTrack skips types without keys, so this is reached only if SequenceData_TrackHasKeys
    // lists a type that has no case here.
    default: return c.Refuse("a key of a track type without keys", c.pos());
  }
}

bool ReadKeyframes(Cursor& c, int32_t type, std::vector<SequenceKeyframeRecord>* out) {
  int32_t n = 0;
  if (!c.Count(&n, kKeyframeBytes, "a keyframe count")) return false;
  out->resize(static_cast<size_t>(n));
  for (SequenceKeyframeRecord& kf : *out) {
    int32_t keys = 0;
    // The key count is checked with 4 bytes per key, since a key's channel word is the one part
    // that each type has.
    if (!c.F32(&kf.frame, "a keyframe") || !c.F32(&kf.length, "a keyframe") || !c.U32(&kf.stretch, "a keyframe") ||
        !c.U32(&kf.disabled, "a keyframe") || !c.Count(&keys, 4, "a keyframe's channel count"))
      return false;
    kf.keys.resize(static_cast<size_t>(keys));
    for (SequenceKeyRecord& k : kf.keys)
      if (!ReadKey(c, type, &k)) return false;
  }
  return true;
}

// Calls itself for sub-tracks, with depth starting at 0 for a sequence's own tracks. The limit
// bounds the recursion, so deeply nested data is refused before it can exhaust the stack.
bool ReadTrack(Cursor& c, int32_t depth, SequenceTrackRecord* t) {
  if (depth >= kSequenceMaxTrackDepth) return c.Refuse("tracks nested too deep", c.pos());
  // Kept so that a refusal of the type names the track's first word, after the cursor has moved
  // on.
  const uint64_t start = c.pos();
  // All three counts are stored together ahead of the lists, so they are read before the first
  // tag.
  int32_t tags = 0, resources = 0, tracks = 0;
  if (!c.Text(&t->typeName, "a track's type name") || !c.Text(&t->name, "a track's name") ||
      !c.I32(&t->subType, "a track") || !c.I32(&t->traits, "a track") || !c.U32(&t->creationOnly, "a track") ||
      !c.Count(&tags, 4, "a track's tag count") || !c.Count(&resources, 4, "a track's resource count") ||
      !c.Count(&tracks, kTrackBytes, "a track's sub-track count"))
    return false;
  // The stored name carries a two-character prefix before the type's name.
  if (t->typeName == nullptr || std::strlen(t->typeName) < 2) return c.Refuse("a track without a type", start);
  // Skipping two characters stays inside the text because shorter names were refused above. A
  // stored "xxRealTrack" is looked up as "RealTrack".
  t->type = SequenceData_TrackTypeOfName(t->typeName + 2);
  if (t->type == kTrackNone) return c.Refuse("a track of an unknown type", start);
  t->tags.resize(static_cast<size_t>(tags));
  for (SequenceTagRecord& tag : t->tags) {
    if (!c.I32(&tag.kind, "a track tag")) return false;
    // Only kind 0, the link, has a second word: the id of the track it points to. Other kinds are
    // a single word.
    if (tag.kind == 0 && !c.I32(&tag.linkId, "a track link")) return false;
  }
  t->resources.resize(static_cast<size_t>(resources));
  for (SequenceResourceRecord& r : t->resources) {
    if (!c.Text(&r.type, "a track resource's type")) return false;
    // An animation curve is the one resource with data after its type name; for others only the
    // type is read.
    if (r.type != nullptr && std::strcmp(r.type, "KVAnimCurve") == 0 && !ReadEmbeddedCurve(c, &r.curve)) return false;
  }
  t->tracks.resize(static_cast<size_t>(tracks));
  for (SequenceTrackRecord& sub : t->tracks)
    if (!ReadTrack(c, depth + 1, &sub)) return false;
  // Sub-tracks come before the track's own keyframes. A track without keys ends here, with no
  // alignment or interpolation word.
  if (!SequenceData_TrackHasKeys(t->type)) return true;
  // The step depends on the chunk's start: with a start of 2, position 7 moves to 10, whereas
  // counted from 0 it would move to 8.
  c.Align4();
  if (SequenceData_TrackIsParameter(t->type) && !c.I32(&t->interpolation, "a track's interpolation")) return false;
  return ReadKeyframes(c, t->type, &t->keyframes);
}

}  // namespace

// ---------------------------------------------------------------- track types

namespace {
// Read in both directions, from name to type and back, so names and types must each appear once.
// The names are without the stored two-character prefix.
const struct {
  const char* name;
  int32_t type;
} kTrackTypes[] = {
    {"RealTrack", kTrackReal},
    {"GraphicTrack", kTrackGraphic},
    {"InstanceTrack", kTrackInstance},
    {"ParticleTrack", kTrackParticle},
    {"ColourTrack", kTrackColour},
    {"SpriteFramesTrack", kTrackSpriteFrames},
    {"SequenceTrack", kTrackSequence},
    {"AudioTrack", kTrackAudio},
    {"TextTrack", kTrackText},
    {"GroupTrack", kTrackGroup},
    {"ClipMaskTrack", kTrackClipMask},
    {"ClipMask_Mask", kTrackClipMaskMask},
    {"ClipMask_Subject", kTrackClipMaskSubject},
    {"StringTrack", kTrackString},
    {"BoolTrack", kTrackBool},
    {"AudioEffectTrack", kTrackAudioEffect},
};
}  // namespace

// The match is exact in case, unlike the sub-type lookup by name. ReadTrack relies on kTrackNone
// to refuse unknown types.
int32_t SequenceData_TrackTypeOfName(const char* name) {
  if (name == nullptr) return kTrackNone;
  for (const auto& t : kTrackTypes)
    if (std::strcmp(t.name, name) == 0) return t.type;
  return kTrackNone;
}

// Gives null for a type not in the table, kTrackNone included, so the result must be checked
// before use.
const char* SequenceData_TrackTypeName(int32_t type) {
  for (const auto& t : kTrackTypes)
    if (t.type == type) return t.name;
  return nullptr;
}

// Group and clip mask tracks, with the latter's mask and subject, have no keys. The answer decides
// both whether the reader expects keyframes and whether a track object gets a store, so a type
// added here needs a case in ReadKey too.
bool SequenceData_TrackHasKeys(int32_t type) {
  switch (type) {
    case kTrackGraphic:
    case kTrackAudio:
    case kTrackReal:
    case kTrackColour:
    case kTrackBool:
    case kTrackString:
    case kTrackSequence:
    case kTrackSpriteFrames:
    case kTrackInstance:
    case kTrackText:
    case kTrackParticle:
    case kTrackAudioEffect: return true;
    default: return false;
  }
}

// These types store an interpolation word before their keyframes. The track constructor spells out
// the same three types when it picks a property table, so the two must change together.
bool SequenceData_TrackIsParameter(int32_t type) {
  return type == kTrackReal || type == kTrackColour || type == kTrackAudioEffect;
}

// ---------------------------------------------------------------- chunks

bool AnimCurveData_ReadChunk(const GameDataChunk& chunk, std::vector<CurveRecord>* out, std::string* error) {
  out->clear();
  uint32_t count = 0;
  // Reads nothing itself; it is there to word errors about the list.
  Cursor head(chunk.file, chunk.offset, "ACRV", error);
  if (!chunk.PayloadU32(4, &count)) return head.Fail("the curve count", chunk.offset + 4ull);
  // The list starts 8 bytes into the payload with 4 bytes per entry: a chunk size of 48 leaves
  // room for 10. The test comes before the resize, so a corrupt count reserves nothing.
  if (count > (chunk.size - 8) / 4) return head.Fail("the curve list", chunk.offset + 4ull);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    // The result is not tested: the count check above keeps the entry inside the chunk, and at
    // stays 0, meaning absent, if the read fails.
    chunk.PayloadU32(8 + 4 * i, &at);
    CurveRecord& curve = (*out)[i];
    if (at == 0) {
      // The empty record keeps its place, so a curve's position in the output still equals its
      // position in the file's list.
      curve.present = false;
      continue;
    }
    // Offsets in the list count from the start of the image. No alignment base is passed because
    // reading a curve never aligns.
    Cursor c(chunk.file, at, "ACRV", error);
    if (!c.Text(&curve.name, "a curve's name") || !c.U32(&curve.word, "a curve record") || !ReadChannels(c, &curve))
      return false;
  }
  return true;
}

// The offset at counts from the start of the image, while alignBase is the chunk's start, from
// which keyframe data in tracks is aligned. The parts follow one another as header, messages,
// tracks, event functions and moments.
bool SequenceData_ReadRecord(const GameDataView& file, uint64_t at, uint64_t alignBase, SequenceRecord* s,
                             std::string* error) {
  Cursor c(file, at, "SEQN", error, alignBase);
  int32_t xo = 0, yo = 0, tracks = 0, events = 0;
  if (!c.Text(&s->name, "a sequence's name") || !c.I32(&s->loopmode, "a sequence record") ||
      !c.F32(&s->playbackSpeed, "a sequence record") || !c.I32(&s->playbackSpeedType, "a sequence record") ||
      !c.F32(&s->length, "a sequence record") || !c.I32(&xo, "a sequence record") || !c.I32(&yo, "a sequence record") ||
      !c.F32(&s->volume, "a sequence record"))
    return false;
  // The origin is stored as two integers, so it is read into locals first and then assigned to the
  // record's fields.
  s->xorigin = xo;
  s->yorigin = yo;
  if (!ReadKeyframes(c, kKeysMessage, &s->messages)) return false;
  if (!c.Count(&tracks, kTrackBytes, "a sequence's track count")) return false;
  s->tracks.resize(static_cast<size_t>(tracks));
  for (SequenceTrackRecord& t : s->tracks)
    if (!ReadTrack(c, 0, &t)) return false;
  // Each event is a key and a text offset, 8 bytes, matching kEventBytes.
  if (!c.Count(&events, kEventBytes, "a sequence's event function count")) return false;
  s->events.resize(static_cast<size_t>(events));
  for (SequenceEventRecord& e : s->events)
    if (!c.I32(&e.key, "an event function") || !c.Text(&e.function, "an event function's name")) return false;
  return ReadKeyframes(c, kKeysMoment, &s->moments);
}

// Walks the list like the curve reader and stops at the first bad record. Absent entries keep
// their index.
bool SequenceData_ReadChunk(const GameDataChunk& chunk, std::vector<SequenceRecord>* out, std::string* error) {
  out->clear();
  uint32_t count = 0;
  Cursor head(chunk.file, chunk.offset, "SEQN", error);
  if (!chunk.PayloadU32(4, &count)) return head.Fail("the sequence count", chunk.offset + 4ull);
  if (count > (chunk.size - 8) / 4) return head.Fail("the sequence list", chunk.offset + 4ull);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(8 + 4 * i, &at);
    if (at == 0) {
      (*out)[i].present = false;
      continue;
    }
    // The chunk's offset goes along as the alignment base; with 0 instead, a chunk not starting on
    // a word boundary would have its keyframes read from the wrong place.
    if (!SequenceData_ReadRecord(chunk.file, at, chunk.offset, &(*out)[i], error)) return false;
  }
  return true;
}
