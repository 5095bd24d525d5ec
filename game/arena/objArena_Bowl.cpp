// The arena bowl: the floor every battle is fought on. Its Create puts it at the
// room centre, picks its colour set and scatters the cracks; its Draw paints the
// floor, the seams, the bottom rings and the rim from primitives. What those
// primitives give the batch is kept on the device and drawn again each frame
// while everything they read stays the same (tens of thousands of vertices not
// written again); any change of what they read makes them again.
#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

namespace kvl::arena {
namespace {

struct ColourSet {
  double base, dark, shade;  // shade < 0: the time of day's shadow colour
  double alphaDivisor;       // crackAlpha = ArenaSlope / alphaDivisor
};
constexpr ColourSet kSets[5] = {
    {13747096, 9269590, -1, 100},
    {8356562, 6511768, 3221068, 10},
    {6379348, 3552300, 3421740, 100},
    {9093631, 7444693, 8160434, 50},
    {4435711, 3292031, 3221068, 200},
};

// The segments of a ring whose outer radius is r: the fewest that divide the
// turn into whole degrees and keep every chord within a quarter of a room pixel
// of the circle, at most 360. The rim's outer edge of 662 pixels in a battle
// takes 120 (its chords at most 0.23 pixels inside) where 360 drew three times
// the thin triangles.
double RingSegments(double r) {
  constexpr double kPi = 3.141592653589793;
  constexpr int kCounts[] = {24, 30, 36, 40, 45, 60, 72, 90, 120, 180};
  for (const int n : kCounts)
    if (r * (1 - std::cos(kPi / n)) <= 0.25) return n;
  return 360;
}

void Ring(const Value& x, const Value& y, const Value& r, double width, const Value& colour) {
  const double outer = r.Real() + width;
  Call(kvl_Script_draw_circle_width, x, y, r, width, std::isfinite(outer) ? RingSegments(outer) : 360, colour);
}

void Seam(const Value& x1, const Value& y1, const Value& x2, const Value& y2, const Value& colour, const Value& bend,
          double side) {
  Call(kvl_Script_scr_draw_curved_line, x1, y1, x2, y2, colour, colour, bend, 5, 360, side);
}

// The flat floor's shadow disc, drawn in additive blending.
void DrawShadowDisc(const Value& x, const Value& y, const Value& r) {
  draw_circle_color(x, y, r, kBlack, kWhite, false);
}

// Everything after the shadow disc, in the blend mode of the caller.
void DrawFloorSeamsAndRims(const Value& s, const Value& k, const Value& x, const Value& y, const Value& base,
                           const Value& dark, const Value& shade, const Value& crack, const Value& r, bool bigRing) {
  if (k >= 2) {
    const Value bx = x, by = y + 2 * k;
    const Value half = s / 2;
    draw_circle_color(x, y, r, base, base, false);
    draw_set_alpha(k / 160);
    draw_circle_color(x, y, r, base, shade, false);
    draw_set_alpha(1);

    draw_set_alpha(crack / 1.35);
    const Value b1 = k / 155 * 45;
    Seam(bx, by, x + lengthdir_x(half, 125), y + lengthdir_y(half, 125), dark, b1, -1);
    Seam(bx, by, x + lengthdir_x(half, 55), y + lengthdir_y(half, 55), dark, b1, 1);
    draw_set_alpha(crack / 3);
    const Value b2 = k / 110 * 45;
    const Value left = 220 - k / 5, right = 320 + k / 5;
    Seam(bx, by, x + lengthdir_x(half, left), y + lengthdir_y(half, left), dark, b2, -1);
    Seam(bx, by, x + lengthdir_x(half, right), y + lengthdir_y(half, right), dark, b2, 1);
    draw_set_alpha(1);

    draw_circle_color(x - 1, by, s / 24.75, base, base, false);
    draw_set_alpha(crack / 1.75);
    Ring(bx, by, s / 25, 5, dark);
    if (bigRing) {
      draw_set_alpha(crack / 1.75);
      Ring(bx, by, s / (k / 100 + 2), 5, dark);
    }
    draw_set_alpha(1);
  }

  draw_set_alpha(global::ShadowAlpha * 1.5);
  Ring(x, y - 6, s / 1.995, 12, shade);
  draw_set_alpha(crack);
  Ring(x, y + 4, s / 2.025, 12, dark);
  draw_set_alpha(1);
  Ring(x, y, s / 2, 12, kWhite);
}

// The bowl's drawing as the batch made it, and what it was made from: the
// numbers the primitives read, bit for bit, and the draw state they start in
// (not its colour: every primitive here is given its colour, or is drawn after
// a colour is set).
struct Kept {
  static constexpr int kNumbers = 11;
  int32_t owner = -1;  // the bowl's instance id
  bool made = false;
  bool flat = false, bigRing = false;
  uint64_t numbers[kNumbers] = {};
  DrawState state;
  Value colourAfter, alphaAfter;
  KeptBatch shadow, rest;
};
// The kept drawing of each bowl alive, by its instance id. Made once and never
// destroyed: no device buffer is freed after the device at exit.
std::vector<Kept*>& g_Kept = *new std::vector<Kept*>();
bool g_Keeping = true;
int32_t g_Made = 0;

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Whether the kept drawing is what the primitives would draw now; on false, the
// key is set to now's.
bool StillKept(Kept& kept, const Value* numbers, bool flat, bool bigRing) {
  const DrawState& now = g_DrawState;
  bool same = kept.made && kept.flat == flat && kept.bigRing == bigRing &&
              kept.state.alphaByte == now.alphaByte &&
              kept.state.circlePrecision == now.circlePrecision && Bits(kept.state.pixelOffsetX) == Bits(now.pixelOffsetX) &&
              Bits(kept.state.pixelOffsetY) == Bits(now.pixelOffsetY) && Bits(kept.state.depth) == Bits(now.depth) &&
              GR_D3D_KeptUsable(kept.rest) && (!flat || GR_D3D_KeptUsable(kept.shadow));
  for (int i = 0; i < Kept::kNumbers; ++i) {
    const uint64_t b = Bits(numbers[i].Real());
    same = same && kept.numbers[i] == b;
    kept.numbers[i] = b;
  }
  kept.flat = flat;
  kept.bigRing = bigRing;
  kept.state = now;
  return same;
}

Kept& KeptOf(int32_t owner) {
  for (Kept* k : g_Kept)
    if (k->owner == owner) return *k;
  g_Kept.push_back(new Kept());
  g_Kept.back()->owner = owner;
  return *g_Kept.back();
}

// Forgets the kept drawing of one bowl (its device buffers freed).
void Forget(int32_t owner) {
  for (size_t i = 0; i < g_Kept.size(); ++i)
    if (g_Kept[i]->owner == owner) {
      delete g_Kept[i];
      g_Kept.erase(g_Kept.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

}  // namespace

void KeepBowlDrawing(bool on) {
  g_Keeping = on;
  ForgetBowlDrawing();
}
int32_t BowlDrawingsMade() { return g_Made; }
void ForgetBowlDrawing() {
  for (Kept* k : g_Kept) delete k;
  g_Kept.clear();
}

}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArena_Bowl_CleanUp_0) { Forget(InstanceId(self)); }

KVL_EVENT(kvl_Object_objArena_Bowl_Create_0) {
  Forget(InstanceId(self));
  var::x = global::room_width / 2;
  var::y = global::room_height / 2;
  var::colSetNum = global::ArenaCol;
  // A colour number outside the five sets would leave the bowl without colours
  // and its Draw unable to run: such a number takes set 0.
  int32_t set = 0;
  const Value chosen = var::colSetNum;
  for (int32_t i = 0; i < 5; ++i)
    if (chosen == i) set = i;
  if (!(chosen == set)) var::colSetNum = 0;
  const ColourSet& c = kSets[set];
  var::colBase = c.base;
  var::colBaseDk = c.dark;
  var::colShade = c.shade < 0 ? Value(global::ShadowCol1) : Value(c.shade);
  var::crackAlpha = global::ArenaSlope / c.alphaDivisor;

  if (global::ArenaSlope > 1) {
    const Value size = global::ArenaSize;
    const Value n = irandom_range(45, 55);
    for (int32_t i = 0; i < n.Int(); ++i) {
      const Value cx = var::x + irandom_range(-size / 2.75, size / 2.75);
      const Value cy = var::y + irandom_range(-size / 2.75, size / 4);
      Value preset = MakeStruct();
      preset.Set(var::col, var::colBaseDk);
      preset.Set(var::alpa, var::crackAlpha);
      instance_create_layer(cx, cy, "arena", objArenaChink, preset);
    }
  }
}

KVL_EVENT(kvl_Object_objArena_Bowl_Draw_0) {
  const Value s = global::ArenaSize;
  const Value k = global::ArenaSlope;
  const Value x = var::x, y = var::y;
  const Value base = var::colBase, dark = var::colBaseDk, shade = var::colShade, crack = var::crackAlpha;
  const Value r = s / 1.98;
  const bool flat = k <= 1;
  const bool bigRing = s >= camera_get_view_width(global::view_camera[0]) / 1.6;
  const Value shadowAlpha = global::ShadowAlpha;

  const Value numbers[Kept::kNumbers] = {s, k, x, y, base, dark, shade, crack, shadowAlpha, r, draw_get_alpha()};
  bool plain = true;
  for (const Value& n : numbers) plain = plain && n.IsNumber();
  if (!g_Keeping || !plain) {
    // Drawn as it is, every frame.
    if (flat) {
      draw_set_alpha(0.075);
      gpu_set_blendmode(1);
      DrawShadowDisc(x, y, r);
      gpu_set_blendmode(0);
      draw_set_alpha(1);
    }
    DrawFloorSeamsAndRims(s, k, x, y, base, dark, shade, crack, r, bigRing);
    return;
  }

  Kept& mine = KeptOf(InstanceId(self));
  const bool kept = StillKept(mine, numbers, flat, bigRing);
  if (flat) {
    draw_set_alpha(0.075);
    gpu_set_blendmode(1);
    if (!kept) {
      GR_D3D_BeginKeeping(&mine.shadow);
      DrawShadowDisc(x, y, r);
      GR_D3D_EndKeeping();
    }
    GR_D3D_DrawKept(mine.shadow);
    gpu_set_blendmode(0);
    draw_set_alpha(1);
  }
  if (!kept) {
    GR_D3D_BeginKeeping(&mine.rest);
    DrawFloorSeamsAndRims(s, k, x, y, base, dark, shade, crack, r, bigRing);
    GR_D3D_EndKeeping();
    mine.made = true;
    ++g_Made;
    mine.colourAfter = draw_get_colour();
    mine.alphaAfter = draw_get_alpha();
  } else {
    // The colour and alpha the primitives leave behind them.
    draw_set_colour(mine.colourAfter);
    draw_set_alpha(mine.alphaAfter);
  }
  GR_D3D_DrawKept(mine.rest);
}
