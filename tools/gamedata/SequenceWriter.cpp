// The writer's ACRV and SEQN chunks and their manifest lines.
#include "tools/gamedata/SequenceWriter.h"

#include <map>

#include "tools/gamedata/ManifestLine.h"

namespace zrpack {

namespace {

// Turns curve and sequence descriptions into chunk bytes, and builds those descriptions from
// manifest lines. AddLine stores what it parses in m_curves and m_sequences and keeps pointers to
// the items last begun, so later lines can fill them; line order is therefore part of the input.
// Finish hands both lists to AddAnimCurves and AddSequences, which reserve a slot per entry and
// patch it with the place where the record starts. Records are plain runs of fields with counts
// ahead of their lists, so the order of the write calls is itself the format.
const char* const kKeyedTypes[] = {"RealTrack",   "GraphicTrack", "InstanceTrack",     "ParticleTrack",
                                   "ColourTrack", "SpriteFramesTrack", "SequenceTrack", "AudioTrack",
                                   "TextTrack",   "StringTrack",  "BoolTrack",         "AudioEffectTrack"};
// These types pass KnownType, but WriteTrack ends their record after the sub-tracks. Moving a name
// to kKeyedTypes also makes seq-keyframe lines legal for it and sends its keys through
// WriteKeyframes, which then needs a matching layout.
const char* const kPlainTypes[] = {"GroupTrack", "ClipMaskTrack", "ClipMask_Mask", "ClipMask_Subject"};

bool KnownType(const std::string& type) {
  for (const char* t : kKeyedTypes)
    if (type == t) return true;
  for (const char* t : kPlainTypes)
    if (type == t) return true;
  return false;
}

// Shared by ACRV entries, track resources and key curves, so a layout change here reaches all
// three. Six floats go out for every point whatever the channel type: "curve-point 0.5 2" becomes
// 0.5, 2 and four zeros.
void WriteChannels(ChunkBuffer& c, const std::vector<CurveChannelDesc>& channels) {
  c.I32(static_cast<int32_t>(channels.size()));
  for (const CurveChannelDesc& ch : channels) {
    c.Text(ch.name);
    c.I32(ch.type);
    c.I32(ch.iterations);
    c.I32(static_cast<int32_t>(ch.points.size()));
    for (const CurvePointDesc& p : ch.points) {
      c.F32(p.posx);
      c.F32(p.value);
      c.F32(p.bezierInX);
      c.F32(p.bezierInY);
      c.F32(p.bezierOutX);
      c.F32(p.bezierOutY);
    }
  }
}

// A curve inside a track or key starts directly at its word: no name is written and the present
// flag is not consulted. The reader learns that a curve follows from the resource type or the flag
// written before it.
void WriteEmbeddedCurve(ChunkBuffer& c, const CurveDesc& curve) {
  c.U32(curve.word);
  WriteChannels(c, curve.channels);
}

enum class KeyForm { Message, Moment, Track };

// Writes the frame header common to all three forms, then a key body chosen by form. The type
// matters only for KeyForm::Track, which is why the message and moment callers pass an empty one.
void WriteKeyframes(ChunkBuffer& c, const std::vector<SeqKeyframeDesc>& keyframes, KeyForm form,
                    const std::string& type) {
  c.I32(static_cast<int32_t>(keyframes.size()));
  for (const SeqKeyframeDesc& kf : keyframes) {
    c.F32(kf.frame);
    c.F32(kf.length);
    c.U32(kf.stretch);
    c.U32(kf.disabled);
    c.I32(static_cast<int32_t>(kf.keys.size()));
    for (const SeqKeyDesc& k : kf.keys) {
      c.I32(k.channel);
      if (form == KeyForm::Message) {
        c.I32(static_cast<int32_t>(k.texts.size()));
        for (const auto& t : k.texts) c.Text(t);
      } else if (form == KeyForm::Moment) {
        // A moment stores a count of 0 or 1 and the text only when there is one, so a key without
        // a function is the single word 0 after its channel.
        c.I32(k.text ? 1 : 0);
        if (k.text) c.Text(k.text);
      } else if (type == "GraphicTrack" || type == "InstanceTrack" || type == "ParticleTrack" ||
                 type == "SequenceTrack" || type == "SpriteFramesTrack") {
        c.I32(k.index);
      } else if (type == "BoolTrack") {
        c.U32(k.word);
      } else if (type == "StringTrack") {
        c.Text(k.text);
      } else if (type == "AudioTrack") {
        c.I32(k.index);
        c.I32(k.emitterIndex);
        c.I32(k.playbackMode);
      } else if (type == "TextTrack") {
        c.Text(k.text);
        c.U32(k.word);
        c.U32(k.alignment);
        c.I32(k.fontIndex);
      } else {  // real, colour, audio effect
        // Reached by the three types SequenceWriter_TrackIsParameter accepts, since the branches
        // above take the other nine keyed types. A new keyed type without its own branch would
        // silently get this curve layout.
        if (type == "ColourTrack")
          c.U32(k.word);
        else
          c.F32(k.value);
        // The flag tells whether a curve follows, but curveIndex is written in both cases and sits
        // between the two. A real key of 1.5 with no curve goes out as 1.5, 0, -1.
        c.I32(k.embedded ? 1 : 0);
        c.I32(k.curveIndex);
        if (k.embedded) WriteEmbeddedCurve(c, *k.embedded);
      }
    }
  }
}

// Writes one track and, by recursion, everything below it, parents before children. The type is
// checked here as well as in AddLine because descriptions can reach AddSequences without passing
// through the manifest.
void WriteTrack(ChunkBuffer& c, const SeqTrackDesc& t) {
  if (!KnownType(t.type)) throw WriterError("unknown sequence track type " + t.type);
  c.Text("KV" + t.type);
  c.Text(t.name);
  c.I32(t.subType);
  c.I32(t.traits);
  c.U32(t.creationOnly);
  // The three counts stand together ahead of the three lists, so the lists must follow in this
  // same order: tags, resources, sub-tracks.
  c.I32(static_cast<int32_t>(t.tags.size()));
  c.I32(static_cast<int32_t>(t.resources.size()));
  c.I32(static_cast<int32_t>(t.tracks.size()));
  for (const SeqTagDesc& tag : t.tags) {
    c.I32(tag.kind);
    // Only a link tag has a second word. A track with link=5 and invisible=1 writes 0, 5, 1, and
    // an extra word after the 1 would shift everything behind it.
    if (tag.kind == 0) c.I32(tag.linkId);
  }
  for (const SeqResourceDesc& r : t.resources) {
    c.Text(r.type);
    // The type promises a curve, so one is written even if none was given: the default CurveDesc
    // puts out a zero word and a channel count of 0.
    if (r.type && *r.type == "KVAnimCurve") WriteEmbeddedCurve(c, r.curve ? *r.curve : CurveDesc{});
  }
  for (const SeqTrackDesc& sub : t.tracks) WriteTrack(c, sub);
  if (!SequenceWriter_TrackHasKeys(t.type)) return;
  // The keyframe section starts on a word counted from the start of the chunk;
  // every field is a word, so it already does.
  c.Align(4);
  // The interpolation word exists only for parameter tracks; for other keyed types the keyframe
  // count comes first.
  if (SequenceWriter_TrackIsParameter(t.type)) c.I32(t.interpolation);
  WriteKeyframes(c, t.keyframes, KeyForm::Track, t.type);
}

}  // namespace

// Used on both sides: WriteTrack decides with it whether a keyframe section exists, and AddLine
// refuses seq-keyframe lines for types without one, so keyframes from a manifest are not lost on
// writing.
bool SequenceWriter_TrackHasKeys(const std::string& type) {
  for (const char* t : kKeyedTypes)
    if (type == t) return true;
  return false;
}

bool SequenceWriter_TrackIsParameter(const std::string& type) {
  return type == "RealTrack" || type == "ColourTrack" || type == "AudioEffectTrack";
}

// An entry's position in the list is its curve index, so empty curves keep their slot and are only
// left unpatched. Dropping them instead would renumber the curves behind them, which keys refer to
// by curveIndex.
void AddAnimCurves(GameDataWriter& w, const std::vector<CurveDesc>& curves) {
  ChunkBuffer& c = w.AddChunk(Tag("ACRV"));
  c.U32(1);
  const std::vector<uint32_t> slots = c.ReserveList(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    const CurveDesc& curve = curves[i];
    if (!curve.present) continue;
    c.PatchRef(slots[i], c.Here());
    c.Text(curve.name);
    c.U32(curve.word);
    WriteChannels(c, curve.channels);
  }
}

// Writes the bare record: no leading version word, no slot and no look at s.present. Those belong
// to the caller, as AddSequences shows.
void WriteSequenceRecord(ChunkBuffer& c, const SequenceDesc& s) {
  c.Text(s.name);
  c.I32(s.loopmode);
  c.F32(s.playbackSpeed);
  c.I32(s.playbackSpeedType);
  c.F32(s.length);
  c.I32(s.xorigin);
  c.I32(s.yorigin);
  c.F32(s.volume);
  WriteKeyframes(c, s.messages, KeyForm::Message, {});
  c.I32(static_cast<int32_t>(s.tracks.size()));
  for (const SeqTrackDesc& t : s.tracks) WriteTrack(c, t);
  c.I32(static_cast<int32_t>(s.events.size()));
  for (const auto& [key, function] : s.events) {
    c.I32(key);
    c.Text(function);
  }
  WriteKeyframes(c, s.moments, KeyForm::Moment, {});
}

// An unknown track type throws out of the middle of this loop, after the chunk was added and
// perhaps partly filled, so the writer's contents are incomplete once WriterError has been raised.
void AddSequences(GameDataWriter& w, const std::vector<SequenceDesc>& sequences) {
  ChunkBuffer& c = w.AddChunk(Tag("SEQN"));
  c.U32(1);
  const std::vector<uint32_t> slots = c.ReserveList(sequences.size());
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (!sequences[i].present) continue;
    c.PatchRef(slots[i], c.Here());
    WriteSequenceRecord(c, sequences[i]);
  }
}

// ---------------------------------------------------------------- manifest

namespace {

using LineError = ManifestLineError;

// Splits tokens from index first into allowed KEY=VALUE pairs and the remainder. A repeated key
// keeps its last value. Other tokens go to rest, or are an error when rest is null. With "channel"
// allowed, the tokens channel=1, Hello, a=b give channel 1 and the texts Hello and a=b.
std::map<std::string, std::string> Attrs(const std::vector<std::string>& toks, size_t first,
                                         std::initializer_list<const char*> allowed, std::vector<std::string>* rest) {
  std::map<std::string, std::string> out;
  for (size_t i = first; i < toks.size(); ++i) {
    const size_t eq = toks[i].find('=');
    bool ok = false;
    if (eq != std::string::npos) {
      const std::string key = toks[i].substr(0, eq);
      for (const char* a : allowed) ok = ok || key == a;
      if (ok) out[key] = toks[i].substr(eq + 1);
    }
    if (ok) continue;
    if (rest == nullptr) throw LineError{"unexpected " + toks[i]};
    rest->push_back(toks[i]);
  }
  return out;
}

// Returns a reference into toks, so it stays valid only as long as the token list does.
const std::string& Arg(const std::vector<std::string>& toks, size_t i, const char* what) {
  if (i >= toks.size()) throw LineError{std::string("missing ") + what};
  return toks[i];
}

int32_t Int(const std::string& s, const char* what) { return static_cast<int32_t>(ManifestLine_Int(s, what)); }

}  // namespace

// Must list the same kinds as the branches of AddLine; a kind named here without a branch there
// ends in the "unknown line kind" error.
bool SequenceManifest::Handles(const std::string& k) {
  return k == "animcurve" || k == "empty-animcurve" || k == "curve-channel" || k == "curve-point" ||
         k == "sequence" || k == "empty-sequence" || k == "seq-message" || k == "seq-moment" || k == "seq-event" ||
         k == "seq-track" || k == "seq-track-curve" || k == "seq-keyframe" || k == "seq-key";
}

// The token list must hold the line kind at index 0. Branches parse and check their tokens before
// appending to the lists, so a line that returns false adds no half-read item.
bool SequenceManifest::AddLine(const std::vector<std::string>& toks, std::string* error) {
  try {
    const std::string& k = toks.at(0);
    m_used = true;
    // An empty-sequence entry counts as no open sequence, so a track, message, moment or event
    // line directly after one is refused.
    auto sequence = [this]() -> SequenceDesc& {
      if (m_sequences.empty() || !m_sequences.back().present) throw LineError{"a sequence line outside a sequence"};
      return m_sequences.back();
    };
    if (k == "animcurve" || k == "empty-animcurve") {
      CurveDesc c;
      c.present = k == "animcurve";
      if (c.present) c.name = Arg(toks, 1, "curve name");
      // With nothing allowed and no rest list, this call serves only to reject surplus tokens.
      Attrs(toks, c.present ? 2 : 1, {}, nullptr);
      m_curves.push_back(c);
      // The pointer is taken after push_back because it must address the stored copy, and growth
      // may move the elements. An empty curve leaves it null, so a curve-channel line after it
      // fails.
      m_curve = c.present ? &m_curves.back() : nullptr;
    } else if (k == "curve-channel") {
      if (m_curve == nullptr) throw LineError{"curve-channel outside a curve"};
      CurveChannelDesc ch;
      ch.name = Arg(toks, 1, "channel name");
      auto a = Attrs(toks, 2, {"type", "iterations"}, nullptr);
      if (a.count("type")) ch.type = Int(a["type"], "type");
      if (a.count("iterations")) ch.iterations = Int(a["iterations"], "iterations");
      m_curve->channels.push_back(ch);
    } else if (k == "curve-point") {
      if (m_curve == nullptr || m_curve->channels.empty()) throw LineError{"curve-point outside a channel"};
      // The counts include the line kind: 3 tokens are X and VALUE, 7 add the four handle numbers.
      // Absent handles stay 0 from the initialiser of v.
      if (toks.size() != 3 && toks.size() != 7) throw LineError{"curve-point takes 2 or 6 numbers"};
      float v[6] = {};
      for (size_t i = 1; i < toks.size(); ++i) v[i - 1] = ManifestLine_Float(toks[i], "curve point");
      m_curve->channels.back().points.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    } else if (k == "sequence" || k == "empty-sequence") {
      SequenceDesc s;
      s.present = k == "sequence";
      // A new sequence closes whatever was open. The pointers may lead into the previous sequence,
      // so they are dropped before m_sequences grows, and before a parse error could leave them
      // standing.
      m_curve = nullptr;
      m_keyframe = nullptr;
      m_trackPath.clear();
      if (s.present) {
        s.name = Arg(toks, 1, "sequence name");
        auto a = Attrs(toks, 2, {"loopmode", "speed", "speed-type", "length", "origin", "volume"}, nullptr);
        if (a.count("loopmode")) s.loopmode = Int(a["loopmode"], "loopmode");
        if (a.count("speed")) s.playbackSpeed = ManifestLine_Float(a["speed"], "speed");
        if (a.count("speed-type")) s.playbackSpeedType = Int(a["speed-type"], "speed-type");
        if (a.count("length")) s.length = ManifestLine_Float(a["length"], "length");
        if (a.count("volume")) s.volume = ManifestLine_Float(a["volume"], "volume");
        if (a.count("origin")) {
          const std::string& o = a["origin"];
          // "12,-4" splits at index 2 into "12" and "-4".
          const size_t comma = o.find(',');
          if (comma == std::string::npos) throw LineError{"origin is X,Y"};
          s.xorigin = Int(o.substr(0, comma), "origin");
          s.yorigin = Int(o.substr(comma + 1), "origin");
        }
      }
      m_sequences.push_back(s);
    } else if (k == "seq-message" || k == "seq-moment") {
      SequenceDesc& s = sequence();
      SeqKeyframeDesc kf;
      kf.frame = ManifestLine_Float(Arg(toks, 1, "frame"), "frame");
      std::vector<std::string> rest;
      auto a = Attrs(toks, 2, {"channel"}, &rest);
      SeqKeyDesc key;
      if (a.count("channel")) key.channel = Int(a["channel"], "channel");
      if (k == "seq-message") {
        for (const std::string& t : rest) key.texts.emplace_back(t);
      } else {
        if (rest.size() > 1) throw LineError{"seq-moment takes one function name"};
        if (!rest.empty()) key.text = rest[0];
      }
      kf.keys.push_back(key);
      (k == "seq-message" ? s.messages : s.moments).push_back(kf);
    } else if (k == "seq-event") {
      SequenceDesc& s = sequence();
      const int32_t key = Int(Arg(toks, 1, "event key"), "event key");
      std::optional<std::string> name;
      // The function name may be left out; the event is then stored with an empty optional.
      if (toks.size() > 2) name = toks[2];
      if (toks.size() > 3) throw LineError{"seq-event takes a key and a function name"};
      s.events.emplace_back(key, name);
    } else if (k == "seq-track") {
      SequenceDesc& s = sequence();
      SeqTrackDesc t;
      t.type = Arg(toks, 1, "track type");
      if (!KnownType(t.type)) throw LineError{"unknown track type " + t.type};
      t.name = Arg(toks, 2, "track name");
      auto a = Attrs(toks, 3,
                     {"depth", "subtype", "traits", "creation-only", "interpolation", "link", "invisible", "disabled"},
                     nullptr);
      const int32_t depth = a.count("depth") ? Int(a["depth"], "depth") : 0;
      // After a track at depth 1 the path holds two entries, so the next depth may be 0, 1 or 2,
      // and 3 is refused because no track of depth 2 is open.
      if (depth < 0 || static_cast<size_t>(depth) > m_trackPath.size()) throw LineError{"track depth without a parent"};
      if (a.count("subtype")) t.subType = Int(a["subtype"], "subtype");
      if (a.count("traits")) t.traits = Int(a["traits"], "traits");
      if (a.count("creation-only")) t.creationOnly = static_cast<uint32_t>(Int(a["creation-only"], "creation-only"));
      if (a.count("interpolation")) t.interpolation = Int(a["interpolation"], "interpolation");
      if (a.count("link")) t.tags.push_back({0, Int(a["link"], "link")});
      // invisible=0 and disabled=0 add no tag, the same as leaving the attribute out.
      if (a.count("invisible") && Int(a["invisible"], "invisible") != 0) t.tags.push_back({1, -1});
      if (a.count("disabled") && Int(a["disabled"], "disabled") != 0) t.tags.push_back({2, -1});
      // The list belongs to the parent one level up. Appending can move the siblings in it, which
      // would leave path entries at this depth and deeper dangling, so the path is cut back to the
      // ancestors before the new track is entered. The ancestors themselves live in other vectors
      // and do not move.
      std::vector<SeqTrackDesc>& list = depth == 0 ? s.tracks : m_trackPath[static_cast<size_t>(depth) - 1]->tracks;
      list.push_back(t);
      m_trackPath.resize(static_cast<size_t>(depth));
      m_trackPath.push_back(&list.back());
      // The new track has no keyframe yet, so a seq-key line must wait for a seq-keyframe line.
      m_curve = nullptr;
      m_keyframe = nullptr;
    } else if (k == "seq-track-curve") {
      if (m_trackPath.empty()) throw LineError{"seq-track-curve outside a track"};
      Attrs(toks, 1, {}, nullptr);
      SeqResourceDesc r;
      r.curve.emplace();
      m_trackPath.back()->resources.push_back(r);
      // Points into the stored resource, not the local r, so the curve-channel lines that follow
      // fill the curve that will be written.
      m_curve = &*m_trackPath.back()->resources.back().curve;
    } else if (k == "seq-keyframe") {
      if (m_trackPath.empty()) throw LineError{"seq-keyframe outside a track"};
      SeqTrackDesc& t = *m_trackPath.back();
      if (!SequenceWriter_TrackHasKeys(t.type)) throw LineError{"a " + t.type + " has no keyframes"};
      SeqKeyframeDesc kf;
      kf.frame = ManifestLine_Float(Arg(toks, 1, "frame"), "frame");
      auto a = Attrs(toks, 2, {"length", "stretch", "disabled"}, nullptr);
      if (a.count("length")) kf.length = ManifestLine_Float(a["length"], "length");
      if (a.count("stretch")) kf.stretch = static_cast<uint32_t>(Int(a["stretch"], "stretch"));
      if (a.count("disabled")) kf.disabled = static_cast<uint32_t>(Int(a["disabled"], "disabled"));
      t.keyframes.push_back(kf);
      m_keyframe = &t.keyframes.back();
      // Ends any curve still open, so channel lines after a keyframe need a key with embedded=1
      // first.
      m_curve = nullptr;
    } else if (k == "seq-key") {
      if (m_keyframe == nullptr) throw LineError{"seq-key outside a keyframe"};
      SeqKeyDesc key;
      key.channel = Int(Arg(toks, 1, "channel"), "channel");
      auto a = Attrs(toks, 2,
                     {"index", "emitter", "mode", "word", "align", "font", "value", "text", "curve", "embedded"},
                     nullptr);
      if (a.count("index")) key.index = Int(a["index"], "index");
      if (a.count("emitter")) key.emitterIndex = Int(a["emitter"], "emitter");
      if (a.count("mode")) key.playbackMode = Int(a["mode"], "mode");
      if (a.count("word")) key.word = static_cast<uint32_t>(ManifestLine_Int(a["word"], "word"));
      if (a.count("align")) key.alignment = static_cast<uint32_t>(ManifestLine_Int(a["align"], "align"));
      if (a.count("font")) key.fontIndex = Int(a["font"], "font");
      if (a.count("value")) key.value = ManifestLine_Float(a["value"], "value");
      if (a.count("text")) key.text = a["text"];
      if (a.count("curve")) key.curveIndex = Int(a["curve"], "curve");
      const bool embedded = a.count("embedded") && Int(a["embedded"], "embedded") != 0;
      if (embedded) key.embedded.emplace();
      m_keyframe->keys.push_back(key);
      // Each key replaces the open curve. That also keeps m_curve from outliving the key it
      // pointed into, since the push_back above may have moved the earlier keys.
      m_curve = embedded ? &*m_keyframe->keys.back().embedded : nullptr;
    } else {
      throw LineError{"unknown line kind " + k};
    }
  } catch (const LineError& e) {
    if (error != nullptr) *error = e.what;
    return false;
  }
  return true;
}

// One manifest line is enough to bring in both chunks: a manifest with only curves still gets an
// SEQN chunk with an empty list.
void SequenceManifest::Finish(GameDataWriter& w) const {
  if (!m_used) return;
  AddAnimCurves(w, m_curves);
  AddSequences(w, m_sequences);
}

}  // namespace zrpack
