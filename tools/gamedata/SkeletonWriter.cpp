// Writing skeleton JSON and atlas texts, the test rig, and the game data block.
#include "tools/gamedata/SkeletonWriter.h"

#include <cstdio>
#include <cstring>

#include "libs/skeleton/Scramble.h"

namespace zrpack {

namespace {

std::string Quote(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += c;
    }
  }
  return o + "\"";
}

// Nine significant digits are enough to read a float back exactly. Whole numbers up to nine digits
// print without a decimal point, so 20 gives 20, which lets indices and counts share this
// function.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A JSON object built member by member.
struct Obj {
  // The text stays open, without its closing brace, until Done returns a closed copy; the object
  // itself can still take more members afterwards.
  std::string s = "{";
  bool first = true;
  // The raw text must already be valid JSON, since only the key is quoted here. Keys are not
  // compared with earlier ones, so callers must not add the same key twice.
  Obj& Raw(const std::string& key, const std::string& raw) {
    s += (first ? "" : ",") + Quote(key) + ":" + raw;
    first = false;
    return *this;
  }
  Obj& Str(const std::string& key, const std::string& v) { return Raw(key, Quote(v)); }
  Obj& N(const std::string& key, double v) { return Raw(key, Num(v)); }
  std::string Done() const { return s + "}"; }
};

std::string Array(const std::vector<std::string>& items) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
  return s + "]";
}

// Widening to double is exact for both element types in use, float and int32_t.
template <typename T>
std::string Numbers(const std::vector<T>& v) {
  std::vector<std::string> items;
  for (T x : v) items.push_back(Num(static_cast<double>(x)));
  return Array(items);
}

// The timeline's part and kind decide which fields of the key are written. Event and draw-order
// keys return early, so a curve set on them has no effect.
std::string KeyJson(const SkelTimeline& t, const SkelKey& k) {
  Obj o;
  o.N("time", k.time);
  if (t.part == "events") {
    o.Str("name", k.text);
    // The optionals tell "not given" from zero: an int of 0 that was set is still written, while
    // an unset one leaves the member out.
    if (k.eventInt) o.N("int", *k.eventInt);
    if (!k.values.empty()) o.N("float", k.values[0]);
    if (k.eventString) o.Str("string", *k.eventString);
    return o.Done();
  }
  if (t.part == "drawOrder") {
    std::vector<std::string> offs;
    for (const auto& [slot, off] : k.offsets) offs.push_back(Obj().Str("slot", slot).N("offset", off).Done());
    o.Raw("offsets", Array(offs));
    return o.Done();
  }
  if (t.kind == "attachment") {
    // An empty name becomes a bare null, not an empty string; in Spine JSON that clears the slot's
    // attachment from this time on.
    o.Raw("name", k.text.empty() ? "null" : Quote(k.text));
  } else if (t.kind == "rgba" || t.kind == "rgb") {
    o.Str("color", k.text);
  } else if (t.kind == "translate" || t.kind == "scale" || t.kind == "shear") {
    // The size checks allow a key with x alone; y is then left out instead of being written as
    // zero.
    if (k.values.size() > 0) o.N("x", k.values[0]);
    if (k.values.size() > 1) o.N("y", k.values[1]);
  } else if (!k.values.empty()) {
    o.N("value", k.values[0]);
  }
  // Any curve other than these two leaves the member out, which readers take as linear.
  if (k.curve == "stepped") o.Str("curve", "stepped");
  else if (k.curve == "bezier") o.Raw("curve", Numbers(k.bezier));
  return o.Done();
}

}  // namespace

// Members that hold their default value are left out, which keeps the text short and relies on the
// reader applying the same defaults. Bones and slots keep the order of the description, because
// draw-order offsets and weighted mesh vertices refer to positions in those lists.
std::string SkeletonJson(const SkeletonDesc& d) {
  Obj root;
  root.Raw("skeleton", Obj().Str("hash", "rig").Str("spine", d.version).N("x", 0).N("y", 0).Done());
  std::vector<std::string> bones;
  for (const SkelBone& b : d.bones) {
    Obj o;
    o.Str("name", b.name);
    if (!b.parent.empty()) o.Str("parent", b.parent);
    if (b.length != 0) o.N("length", b.length);
    if (b.x != 0) o.N("x", b.x);
    if (b.y != 0) o.N("y", b.y);
    if (b.rotation != 0) o.N("rotation", b.rotation);
    // The neutral scale is 1, so a scale of 0 is written while a 1 is dropped, unlike the fields
    // above.
    if (b.scaleX != 1) o.N("scaleX", b.scaleX);
    if (b.scaleY != 1) o.N("scaleY", b.scaleY);
    if (!b.transform.empty()) o.Str("transform", b.transform);
    bones.push_back(o.Done());
  }
  root.Raw("bones", Array(bones));
  std::vector<std::string> slots;
  for (const SkelSlot& s : d.slots) {
    Obj o;
    o.Str("name", s.name).Str("bone", s.bone);
    if (!s.attachment.empty()) o.Str("attachment", s.attachment);
    if (!s.color.empty()) o.Str("color", s.color);
    if (!s.blend.empty()) o.Str("blend", s.blend);
    slots.push_back(o.Done());
  }
  root.Raw("slots", Array(slots));
  std::vector<std::string> skins;
  for (const SkelSkin& skin : d.skins) {
    // Attachments grouped by slot, in the order the slots first appear.
    std::vector<std::string> slotOrder;
    // A map iterates by key, so slotOrder carries the order while this holds the half-built object
    // of each slot.
    std::map<std::string, Obj> bySlot;
    for (const SkelAttachment& a : skin.attachments) {
      // This test must come before the attachment is added below, since indexing bySlot creates
      // the entry and would make a new slot look known.
      if (bySlot.find(a.slot) == bySlot.end()) slotOrder.push_back(a.slot);
      Obj o;
      // Region is the reader's default type. A type not matched by the branches below gets only
      // its type, path and colour.
      if (a.type != "region") o.Str("type", a.type);
      if (!a.path.empty()) o.Str("path", a.path);
      if (!a.color.empty()) o.Str("color", a.color);
      if (a.type == "region") {
        o.N("x", a.x).N("y", a.y).N("rotation", a.rotation).N("width", a.width).N("height", a.height);
      } else if (a.type == "mesh") {
        o.Raw("uvs", Numbers(a.uvs)).Raw("triangles", Numbers(a.triangles)).Raw("vertices", Numbers(a.vertices));
        // There are two uv numbers per vertex, so the hull count equals the vertex count: the test
        // rig's body with three spine bones has 16 uv numbers and a hull of 8.
        o.N("hull", static_cast<double>(a.uvs.size() / 2)).N("width", a.width).N("height", a.height);
      } else if (a.type == "boundingbox" || a.type == "clipping") {
        o.N("vertexCount", a.vertexCount).Raw("vertices", Numbers(a.vertices));
        if (!a.end.empty()) o.Str("end", a.end);
      } else if (a.type == "point") {
        o.N("x", a.x).N("y", a.y).N("rotation", a.rotation);
      }
      // The key is the attachment's name, which must be unique within its slot and skin. The path
      // may differ, which is how two skins show different regions under one name.
      bySlot[a.slot].Raw(a.name, o.Done());
    }
    Obj atts;
    for (const std::string& slot : slotOrder) atts.Raw(slot, bySlot[slot].Done());
    skins.push_back(Obj().Str("name", skin.name).Raw("attachments", atts.Done()).Done());
  }
  root.Raw("skins", Array(skins));
  if (!d.events.empty()) {
    Obj ev;
    for (const SkelEvent& e : d.events) {
      Obj o;
      if (e.intValue != 0) o.N("int", e.intValue);
      if (e.floatValue != 0) o.N("float", e.floatValue);
      if (!e.stringValue.empty()) o.Str("string", e.stringValue);
      ev.Raw(e.name, o.Done());
    }
    root.Raw("events", ev.Done());
  }
  Obj anims;
  for (const SkelAnimation& a : d.animations) {
    std::map<std::string, std::map<std::string, Obj>> parts;  // part -> target -> timelines
    // For each part, the targets in the order they first appear, for the same reason as slotOrder
    // above.
    std::map<std::string, std::vector<std::string>> order;
    std::string drawOrder, events;
    for (const SkelTimeline& t : a.timelines) {
      std::vector<std::string> keys;
      for (const SkelKey& k : t.keys) keys.push_back(KeyJson(t, k));
      // Draw order and events have no target and are one list per animation, so a second timeline
      // of either part replaces the first.
      if (t.part == "drawOrder") {
        drawOrder = Array(keys);
      } else if (t.part == "events") {
        events = Array(keys);
      } else {
        auto& targets = parts[t.part];
        if (targets.find(t.target) == targets.end()) order[t.part].push_back(t.target);
        // The kind becomes a key of the target's object, so a target should have at most one
        // timeline of each kind.
        targets[t.target].Raw(t.kind, Array(keys));
      }
    }
    Obj o;
    // Only bones and slots are taken from the collected parts. Other groups have to be supplied as
    // finished JSON through rawParts.
    for (const char* part : {"bones", "slots"}) {
      if (parts.find(part) == parts.end()) continue;
      Obj p;
      for (const std::string& target : order[part]) p.Raw(target, parts[part][target].Done());
      o.Raw(part, p.Done());
    }
    // The string is empty only when there was no such timeline; a timeline without keys gives []
    // and is still written.
    if (!drawOrder.empty()) o.Raw("drawOrder", drawOrder);
    if (!events.empty()) o.Raw("events", events);
    for (const auto& [key, raw] : a.rawParts) o.Raw(key, raw);
    anims.Raw(a.name, o.Done());
  }
  root.Raw("animations", anims.Done());
  for (const auto& [key, raw] : d.rawParts) root.Raw(key, raw);
  return root.Done();
}

// The page header comes first, then two lines per region, such as "head" and "bounds: 16,0,16,16",
// in the order x, y, width, height.
std::string SkeletonAtlas(const SkeletonDesc& d) {
  std::string s = d.pageName + "\nsize: " + std::to_string(d.pageWidth) + "," + std::to_string(d.pageHeight) +
                  "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
  for (const SkelRegion& r : d.regions) {
    s += r.name + "\nbounds: " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height) + "\n";
  }
  return s;
}

// Pixels outside the regions stay fully transparent, and where regions overlap the later one wins.
// Regions are cut off at the right and bottom edges of the page only, so their x and y must not be
// negative.
RgbaImage SkeletonPageImage(const SkeletonDesc& d) {
  RgbaImage im;
  im.width = d.pageWidth;
  im.height = d.pageHeight;
  im.pixels.assign(static_cast<size_t>(im.width) * im.height, 0);
  // Colours by region (red in the low byte), cycling for more regions.
  static const uint32_t kColours[] = {0xFF30C030, 0xFFE05020, 0xFF2020E0, 0xFF10106A, 0xFF20E0E0, 0xFFE020E0};
  for (size_t i = 0; i < d.regions.size(); ++i) {
    const SkelRegion& r = d.regions[i];
    // The divisor must match the length of the colour table; a seventh region gets the first
    // colour again.
    const uint32_t c = kColours[i % 6];
    for (int32_t y = r.y; y < r.y + r.height && y < im.height; ++y)
      for (int32_t x = r.x; x < r.x + r.width && x < im.width; ++x) {
        const bool border = x == r.x || y == r.y || x == r.x + r.width - 1 || y == r.y + r.height - 1;
        // The mask clears the top bit of red, green and blue and keeps alpha, so 0xFF30C030
        // becomes 0xFF304030. Channels below 0x80 do not change.
        im.pixels[static_cast<size_t>(y) * im.width + x] = border ? (c & 0xFF7F7F7F) : c;
      }
  }
  return im;
}

// A chain below 1 is raised to 1, because the code below needs a last spine bone and divides by
// the height of the chain.
SkeletonDesc SkeletonTestRig(int32_t chain) {
  if (chain < 1) chain = 1;
  SkeletonDesc d;
  const float seg = 20;
  const float top = seg * static_cast<float>(chain);
  const std::string last = "spine" + std::to_string(chain - 1);
  d.bones.push_back({"root", "", 0, 0, 0, 0, 1, 1, ""});
  // The first spine bone is turned 90 degrees so its x axis points up, and the others inherit that
  // and sit 20 further along it. The root is bone 0, so spine bone i has index 1 + i, which the
  // mesh weights below depend on.
  for (int32_t i = 0; i < chain; ++i)
    d.bones.push_back({"spine" + std::to_string(i), i == 0 ? "root" : "spine" + std::to_string(i - 1), seg,
                       i == 0 ? 0 : seg, 0, i == 0 ? 90.0f : 0.0f, 1, 1, ""});
  // The arms start halfway up the last spine bone. Their turns add to the spine's 90 degrees,
  // giving 180 for armL, pointing left, and 0 for armR, pointing right.
  d.bones.push_back({"armL", last, 15, 10, 0, 90, 1, 1, ""});
  d.bones.push_back({"armR", last, 15, 10, 0, -90, 1, 1, ""});
  // This order is also the draw order. The clip slot comes after body and its end slot is head, so
  // the head is clipped while the body and arms are not.
  d.slots = {{"body", "spine0", "body", "", ""},   {"clip", "root", "clip", "", ""},
             {"head", last, "head", "", ""},        {"armL", "armL", "arm", "", ""},
             {"armR", "armR", "arm", "", "additive"}, {"hitbox", "root", "hitbox", "", ""},
             {"headbox", last, "headbox", "", ""}};
  d.regions = {{"body", 0, 0, 16, 32}, {"head", 16, 0, 16, 16}, {"head_red", 32, 0, 16, 16},
               {"body_red", 48, 0, 16, 32}, {"arm", 16, 16, 16, 8}};

  // The body: two columns of vertices up the spine, each row weighted between the
  // spine bones on either side of it (bone i's origin is at height 20 i, its x
  // axis pointing up: local (wy - 20 i, -wx)).
  auto body = [&](const std::string& path) {
    SkelAttachment a;
    a.slot = "body";
    a.name = "body";
    a.type = "mesh";
    a.path = path;
    a.width = 16;
    a.height = top;
    for (int32_t r = 0; r <= chain; ++r) {
      for (int32_t side = 0; side < 2; ++side) {
        const float wx = side == 0 ? -8.0f : 8.0f, wy = seg * static_cast<float>(r);
        a.uvs.push_back(side == 0 ? 0.0f : 1.0f);
        // Texture rows run downwards, so v is 1 at the foot of the body and 0 at its top.
        a.uvs.push_back(1.0f - wy / top);
        // The end rows have a spine bone on one side only, so lo equals hi there. With three
        // bones, row 0 uses bone 0, row 1 uses bones 0 and 1, and row 3 uses bone 2.
        const int32_t lo = r == 0 ? 0 : r - 1, hi = r == chain ? chain - 1 : r;
        if (lo == hi) {
          a.vertices.insert(a.vertices.end(), {1, static_cast<float>(1 + lo), wy - seg * lo, -wx, 1});
        } else {
          // A weighted vertex is a bone count followed by bone index, local x, local y and weight
          // for each bone; the weights add up to 1. The left vertex of row 1 gives 2, then 1, 20,
          // 8, 0.5, then 2, 0, 8, 0.5.
          a.vertices.insert(a.vertices.end(), {2, static_cast<float>(1 + lo), wy - seg * lo, -wx, 0.5f,
                                               static_cast<float>(1 + hi), wy - seg * hi, -wx, 0.5f});
        }
      }
    }
    for (int32_t r = 0; r < chain; ++r) {
      // Each row adds a left and a right vertex, so a0 and a1 are the lower edge of the quad and
      // b0 and b1 the upper. The first quad gives triangles 0, 1, 3 and 3, 2, 0.
      const int32_t a0 = 2 * r, a1 = 2 * r + 1, b0 = 2 * r + 2, b1 = 2 * r + 3;
      a.triangles.insert(a.triangles.end(), {a0, a1, b1, b1, b0, a0});
    }
    return a;
  };
  SkelAttachment head;
  head.slot = "head";
  head.name = "head";
  // The centre lies 8 above the tip of the last spine bone, so the 16 high image rests on top of
  // the body. The turn of -90 cancels the spine's and keeps the image upright.
  head.x = seg + 8;
  head.rotation = -90;
  head.width = 16;
  head.height = 16;
  SkelAttachment arm;
  arm.slot = "armL";
  arm.name = "arm";
  // Half the width, so the image begins at the arm bone's origin instead of being centred on it.
  arm.x = 8;
  arm.width = 16;
  arm.height = 8;
  SkelAttachment armR = arm;
  armR.slot = "armR";
  SkelAttachment clip;
  clip.slot = "clip";
  clip.name = "clip";
  clip.type = "clipping";
  clip.end = "head";
  clip.vertexCount = 5;
  // A notch cut into the top of the head: the polygon is concave.
  clip.vertices = {-40, -10, 40, -10, 40, top + 14, 0, top + 6, -40, top + 14};
  SkelAttachment hitbox;
  hitbox.slot = "hitbox";
  hitbox.name = "hitbox";
  hitbox.type = "boundingbox";
  hitbox.vertexCount = 4;
  hitbox.vertices = {-10, 0, 10, 0, 10, top, -10, top};
  SkelAttachment headbox;
  headbox.slot = "headbox";
  headbox.name = "headbox";
  headbox.type = "boundingbox";
  headbox.vertexCount = 4;
  // These are in the last spine bone's space, where x points up: 20 to 36 along the bone and 8 to
  // either side is exactly the head's square.
  headbox.vertices = {20, -8, 36, -8, 36, 8, 20, 8};
  d.skins.push_back({"default", {body("body"), clip, head, arm, armR, hitbox, headbox}});
  SkelAttachment redHead = head;
  redHead.path = "head_red";
  d.skins.push_back({"red", {body("body_red"), redHead}});

  d.events = {{"step", 1, 0, ""}, {"hi", 0, 0, "hello"}};
  SkelAnimation walk;
  walk.name = "walk";
  {
    SkelTimeline spin{"bones", "spine0", "rotate", {}};
    SkelKey k0;
    k0.values = {0};
    k0.curve = "bezier";
    // Two control points as time and value: (0.25, 0) and (0.25, 10), between the keys (0, 0) and
    // (0.5, 10). The rotation starts and ends this stretch gently.
    k0.bezier = {0.25f, 0, 0.25f, 10};
    SkelKey k1;
    k1.time = 0.5f;
    k1.values = {10};
    SkelKey k2;
    k2.time = 1;
    k2.values = {0};
    spin.keys = {k0, k1, k2};
    walk.timelines.push_back(spin);
    SkelTimeline armSwing{"bones", "armL", "rotate", {}};
    SkelKey a0;
    a0.values = {0};
    // Stepped holds 0 until 0.5, where the arm jumps to 45; the next key has no curve, so it then
    // returns evenly to 0.
    a0.curve = "stepped";
    SkelKey a1;
    a1.time = 0.5f;
    a1.values = {45};
    SkelKey a2;
    a2.time = 1;
    a2.values = {0};
    armSwing.keys = {a0, a1, a2};
    walk.timelines.push_back(armSwing);
    SkelTimeline tint{"slots", "head", "rgba", {}};
    SkelKey c0;
    c0.text = "ffffffff";
    SkelKey c1;
    c1.time = 0.5f;
    c1.text = "ff8080ff";
    SkelKey c2;
    c2.time = 1;
    c2.text = "ffffffff";
    tint.keys = {c0, c1, c2};
    walk.timelines.push_back(tint);
    SkelTimeline steps{"events", "", "", {}};
    SkelKey e0;
    e0.time = 0.25f;
    e0.text = "step";
    SkelKey e1;
    e1.time = 0.75f;
    e1.text = "step";
    // This key overrides the event's own int of 1, while the first key leaves it out and so covers
    // the fallback.
    e1.eventInt = 2;
    steps.keys = {e0, e1};
    walk.timelines.push_back(steps);
  }
  SkelAnimation wave;
  wave.name = "wave";
  {
    SkelTimeline lift{"bones", "armR", "rotate", {}};
    SkelKey k0;
    k0.values = {0};
    SkelKey k1;
    k1.time = 0.5f;
    k1.values = {90};
    lift.keys = {k0, k1};
    wave.timelines.push_back(lift);
    SkelTimeline hide{"slots", "armL", "attachment", {}};
    // The text is left empty on purpose: KeyJson turns it into null, which hides the left arm from
    // 0.25 on.
    SkelKey h0;
    h0.time = 0.25f;
    wave.timelines.push_back(hide);
    wave.timelines.back().keys = {h0};
    SkelTimeline order{"drawOrder", "", "", {}};
    SkelKey o0;
    // armR moves from position 4 to position 1, between body and clip.
    o0.offsets = {{"armR", -3}};
    order.keys = {o0};
    wave.timelines.push_back(order);
    SkelTimeline hi{"events", "", "", {}};
    SkelKey e;
    e.time = 0.5f;
    e.text = "hi";
    e.eventInt = 7;
    e.values = {1.5f};
    e.eventString = "wave!";
    hi.keys = {e};
    wave.timelines.push_back(hi);
  }
  d.animations = {walk, wave};
  return d;
}

// The layout is five little-endian words (20 bytes), the JSON, the atlas, 12 bytes per page, and
// zero bytes up to a multiple of four. The lengths count the text bytes alone, with no terminator.
std::vector<uint8_t> SkeletonBlockBytes(const SkeletonBlock& b) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(static_cast<uint32_t>(b.version));
  word(0);
  word(static_cast<uint32_t>(b.json.size()));
  word(static_cast<uint32_t>(b.atlas.size()));
  word(static_cast<uint32_t>(b.pages.size()));
  for (const std::string* text : {&b.json, &b.atlas}) {
    // An offset is kept rather than a pointer, because the insert may move the buffer. Each text
    // is scrambled by itself in the output, so the strings in b stay readable.
    const size_t at = out.size();
    out.insert(out.end(), text->begin(), text->end());
    if (b.scramble) sk::Skeleton_Scramble(out.data() + at, text->size());
  }
  // The page records follow the texts without padding: with 9 bytes of text they start at byte 29,
  // and one record ends at 41, padded to 44.
  for (const auto& [w, h] : b.pages) {
    word(static_cast<uint32_t>(w));
    word(static_cast<uint32_t>(h));
    word(0);
  }
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

}  // namespace zrpack
