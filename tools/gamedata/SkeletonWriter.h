// Skeletons for the game data and for files: a description of a rig (bones,
// slots, skins with region, mesh, bounding-box and clipping attachments, events,
// animations with curve, attachment, colour, draw-order and event keys) written
// as the JSON and atlas texts the skeleton runtime reads, with its page image;
// the "SPRT" block of a skeleton sprite; and the manifest line that packs a
// skeleton from its files for zrpack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/TextureChunks.h"

namespace zrpack {

struct SkelBone {
  std::string name, parent;  // parent empty for the root
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  std::string transform;     // inherit mode; empty: normal
};

struct SkelSlot {
  std::string name, bone, attachment, color, blend;  // colour RRGGBBAA, empty for white
};

struct SkelAttachment {
  std::string slot, name;
  std::string type = "region";  // region, mesh, boundingbox, clipping, point (or anything for tests)
  std::string path;             // atlas region; empty: the name
  float x = 0, y = 0, rotation = 0, width = 0, height = 0;
  std::vector<float> uvs, vertices;
  std::vector<int32_t> triangles;
  int32_t vertexCount = 0;      // bounding box and clipping
  std::string end;              // clipping end slot
  std::string color;
};

struct SkelSkin {
  std::string name;
  std::vector<SkelAttachment> attachments;
};

struct SkelEvent {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct SkelKey {
  float time = 0;
  std::vector<float> values;     // the timeline's numbers (rotate: value; translate, scale: x, y; alpha: value)
  std::string text;              // attachment name, colour, or event name
  std::string curve;             // empty linear, "stepped", or "bezier" with `bezier` numbers
  std::vector<float> bezier;
  std::vector<std::pair<std::string, int32_t>> offsets;  // draw order
  std::optional<int32_t> eventInt;
  std::optional<std::string> eventString;
};

struct SkelTimeline {
  std::string part;    // "bones", "slots", "drawOrder" or "events"
  std::string target;  // bone or slot name
  std::string kind;    // rotate, translate, scale, shear, attachment, rgba, alpha, ...
  std::vector<SkelKey> keys;
};

struct SkelAnimation {
  std::string name;
  std::vector<SkelTimeline> timelines;
  std::map<std::string, std::string> rawParts;  // written as given (refusal tests)
};

struct SkelRegion {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SkeletonDesc {
  std::string version = "4.0.64";
  std::vector<SkelBone> bones;
  std::vector<SkelSlot> slots;
  std::vector<SkelSkin> skins;
  std::vector<SkelEvent> events;
  std::vector<SkelAnimation> animations;
  // Parts written as given (for the refusal tests): top-level keys with raw JSON.
  std::map<std::string, std::string> rawParts;
  // Atlas: one page.
  std::string pageName = "rig.png";
  int32_t pageWidth = 64, pageHeight = 64;
  std::vector<SkelRegion> regions;
};

std::string SkeletonJson(const SkeletonDesc& d);
std::string SkeletonAtlas(const SkeletonDesc& d);
// A page image with each region filled with its own colour (and a darker
// border), so that drawings show which region went where.
RgbaImage SkeletonPageImage(const SkeletonDesc& d);

// The small rig of the tests: a root, a spine of `chain` bones, two arm bones, a
// weighted mesh body over the spine, a head region, a clipping polygon ending at
// the head, bounding boxes on the body and head; skins "default" and "red"
// (other regions); animations "walk" (1 s, looping key events "step" at 0.25
// and 0.75) and "wave" (0.5 s, event "hi" at 0.5 with int, float and string).
SkeletonDesc SkeletonTestRig(int32_t chain = 3);

// The "SPRT" block after a skeleton sprite's page-entry offsets (version 3): the
// scrambled texts and one {width, height, 0} record per page.
struct SkeletonBlock {
  int32_t version = 3;
  std::string json, atlas;
  std::vector<std::pair<int32_t, int32_t>> pages;
  bool scramble = true;
};
std::vector<uint8_t> SkeletonBlockBytes(const SkeletonBlock& b);

}  // namespace zrpack
