// Bounding boxes and the collision tests: boxes in normal and compatibility
// modes with scales and angles, instance against instance for every pair of
// mask kinds, and the point, rectangle, segment and ellipse tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/common/test_values.h"

using namespace collisiontest;

namespace {

struct Deleter {
  void operator()(CInstance* i) const {
    i->Detach();
    delete i;
  }
};
using Inst = std::unique_ptr<CInstance, Deleter>;

class Collision : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table = std::make_unique<SpriteTable>();
    m_savedError = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = m_savedError;
    m_table.reset();
  }
  Inst Make(int32_t sprite, float x, float y, float xs = 1, float ys = 1, float angle = 0) {
    Inst i(new CInstance(x, y, m_nextId++, -1, false));
    i->m_spriteIndex = sprite;
    i->m_xscale = xs;
    i->m_yscale = ys;
    i->m_angle = angle;
    Collision_ComputeBoundingBox(i.get(), false);
    return i;
  }
  struct Box {
    float l, t, r, b;
  };
  static Box BoxOf(const CInstance* i) { return {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom}; }

  std::unique_ptr<SpriteTable> m_table;
  TErrorShowOrThrow m_savedError = nullptr;
  int32_t m_nextId = 100000;
};

TEST_F(Collision, BoundingBoxesInNormalAndCompatibilityModes) {
  struct Case {
    const char* name;
    int32_t sprite;
    float x, y, xs, ys, angle;
    bool compat;
    Box expected;
  };
  const Case cases[] = {
      {"32 square", kSprRect32, 100, 100, 1, 1, 0, false, {100, 100, 132, 132}},
      {"32 square compat", kSprRect32, 100, 100, 1, 1, 0, true, {100, 100, 131, 131}},
      {"mirrored in x", kSprRect32, 100, 100, -1, 1, 0, false, {68, 100, 100, 132}},
      {"scaled 2 by 0.5", kSprRect32, 0, 0, 2, 0.5f, 0, false, {0, 0, 64, 16}},
      {"centred origin", kSprRect16, 50, 50, 1, 1, 0, false, {42, 42, 58, 58}},
      {"fractional compat rounds halves to even", kSprRect16, 50.5f, 49.5f, 1, 1, 0, true, {42, 42, 57, 57}},
      {"quarter turn", kSprRotRect, 0, 0, 1, 1, 90, false, {-4, -8, 4, 8}},
      {"half turn", kSprRotRect, 10, 10, 1, 1, 180, false, {2, 6, 18, 14}},
      {"quarter turn compat", kSprRotRect, 0, 0, 1, 1, 90, true, {-4, -8, 3, 7}},
      // The same turn as the box before, of another instance elsewhere and larger.
      {"quarter turn elsewhere", kSprRotRect, 20, 30, 1, 1, 90, false, {16, 22, 24, 38}},
      {"quarter turn at scale 2", kSprRotRect, 0, 0, 2, 2, 90, false, {-8, -16, 8, 16}},
      {"no frames is a point", kSprNoFrames, 7, 9, 1, 1, 0, false, {7, 9, 7, 9}},
      {"no sprite is a point", -1, 7, 9, 1, 1, 0, false, {7, 9, 7, 9}},
  };
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    Inst i = Make(c.sprite, c.x, c.y, c.xs, c.ys, c.angle);
    const Box b = BoxOf(i.get());
    EXPECT_NEAR(b.l, c.expected.l, 1e-4) << c.name;
    EXPECT_NEAR(b.t, c.expected.t, 1e-4) << c.name;
    EXPECT_NEAR(b.r, c.expected.r, 1e-4) << c.name;
    EXPECT_NEAR(b.b, c.expected.b, 1e-4) << c.name;
    EXPECT_FALSE(i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) << c.name;
  }
  g_CollisionCompatibility = false;
  // A 45 degree turn of a square widens its box by the diagonal.
  Inst d = Make(kSprRect16, 0, 0, 1, 1, 45);
  EXPECT_NEAR(d->m_bboxRight - d->m_bboxLeft, 16 * std::sqrt(2.0f), 1e-3);
  // The precise flag follows the mask kind.
  EXPECT_TRUE(Make(kSprEllipse, 0, 0)->HasFlag(INSTANCE_FLAG_PRECISE_MASK));
  EXPECT_FALSE(Make(kSprRect16, 0, 0)->HasFlag(INSTANCE_FLAG_PRECISE_MASK));
}

TEST_F(Collision, NonFiniteBoundsRaiseTheInvalidBoundError) {
  Inst i(new CInstance(0, 0, 100123, -1, false));
  i->m_spriteIndex = kSprRect16;
  i->m_x = std::nanf("");
  try {
    Collision_ComputeBoundingBox(i.get(), false);
    FAIL() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_NE(e.message.find("Attempting to set Instance id 100123 with Object Index -1 with invalid bound"),
              std::string::npos)
        << e.message;
  }
}

TEST_F(Collision, RectangleMasksCollideOnlyOverAPixelCentre) {
  struct Case {
    const char* name;
    float bx, by;
    bool compat;
    bool expected;
  };
  // a: 32 square at (0, 0); b: 32 square placed at (bx, by).
  const Case cases[] = {
      {"deep overlap", 10, 10, false, true},
      {"touching edges", 32, 0, false, false},
      {"touching edges compat", 32, 0, true, false},
      {"overlap of 0.4 without a centre", 31.7f, 0, false, false},
      {"overlap of 0.6 compat", 31.4f, 0, true, true},
      {"overlap covering a centre", 31.4f, 0, false, true},
      {"apart", 40, 40, false, false},
      {"corner overlap", 31, 31, false, true},
  };
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    Inst a = Make(kSprRect32, 0, 0);
    Inst b = Make(kSprRect32, c.bx, c.by);
    EXPECT_EQ(Collision_InstanceInstance(a.get(), b.get(), true), c.expected) << c.name;
    EXPECT_EQ(Collision_InstanceInstance(b.get(), a.get(), true), c.expected) << c.name << " reversed";
  }
}

// Every pair of mask kinds (rectangle, rotated rectangle, disc and diamond
// masks, turned and scaled): deep overlap meets, a clear gap does not, and
// boxes that only share a corner meet only when both shapes fill that corner.
TEST_F(Collision, EveryPairOfMaskKinds) {
  struct Kind {
    const char* name;
    int32_t sprite;
    float angle;
    bool fillsCorners;  // the shape reaches the corners of its box
  };
  const Kind kinds[] = {
      {"rectangle", kSprRect16, 0, true},
      {"rotated rectangle", kSprRotSquare, 0, true},
      {"rotated rectangle turned", kSprRotSquare, 45, false},
      {"disc", kSprEllipse, 0, false},
      {"diamond", kSprDiamond, 0, false},
      {"disc turned", kSprEllipse, 30, false},
  };
  for (const Kind& ka : kinds)
    for (const Kind& kb : kinds) {
      const std::string name = std::string(ka.name) + " / " + kb.name;
      Inst a = Make(ka.sprite, 100, 100, 1, 1, ka.angle);
      Inst b = Make(kb.sprite, 104, 103, 1, 1, kb.angle);
      EXPECT_TRUE(Collision_InstanceInstance(a.get(), b.get(), true)) << name << " overlapping";
      Inst far = Make(kb.sprite, 140, 100, 1, 1, kb.angle);
      EXPECT_FALSE(Collision_InstanceInstance(a.get(), far.get(), true)) << name << " apart";
      // b's box touches a's box corner over a 2 x 2 pixel square.
      const float wa = (a->m_bboxRight - a->m_bboxLeft) / 2, wb = (b->m_bboxRight - b->m_bboxLeft) / 2;
      Inst corner = Make(kb.sprite, 100 + wa + wb - 2, 100 + wa + wb - 2, 1, 1, kb.angle);
      EXPECT_EQ(Collision_InstanceInstance(a.get(), corner.get(), true), ka.fillsCorners && kb.fillsCorners)
          << name << " corners";
      // Scaled by two, a disc reaches twice as far.
      Inst big = Make(ka.sprite, 100, 100, 2, 2, ka.angle);
      Inst near = Make(kb.sprite, 122, 100, 1, 1, kb.angle);  // beyond reach of scale 1
      EXPECT_FALSE(Collision_InstanceInstance(a.get(), near.get(), true)) << name << " scale 1";
      EXPECT_TRUE(Collision_InstanceInstance(big.get(), near.get(), true)) << name << " scale 2";
    }
}

TEST_F(Collision, TurnedRectangleMasksUseTheirBoxTurnedRotatedMasksTheirTrueShape) {
  // Both turned 45 degrees; the probe sits in the empty corner of their boxes.
  Inst boxed = Make(kSprRect16, 100, 100, 1, 1, 45);
  Inst turned = Make(kSprRotSquare, 100, 100, 1, 1, 45);
  Inst probe = Make(kSprRect16, 100 + 11 + 6, 100 + 11 + 6);
  EXPECT_TRUE(Collision_InstanceInstance(boxed.get(), probe.get(), true));
  EXPECT_FALSE(Collision_InstanceInstance(turned.get(), probe.get(), true));
}

TEST_F(Collision, DestroyedSameAndFramelessInstancesNeverCollide) {
  Inst a = Make(kSprRect32, 0, 0);
  Inst b = Make(kSprRect32, 4, 4);
  EXPECT_FALSE(Collision_InstanceInstance(a.get(), a.get(), true));
  Inst none = Make(kSprNoFrames, 4, 4);
  EXPECT_FALSE(Collision_InstanceInstance(a.get(), none.get(), true));
  b->SetFlag(INSTANCE_FLAG_DESTROYED, true);
  EXPECT_FALSE(Collision_InstanceInstance(a.get(), b.get(), true));
  b->SetFlag(INSTANCE_FLAG_DESTROYED, false);
  b->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, true);
  EXPECT_FALSE(Collision_InstanceInstance(a.get(), b.get(), true));
  b->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, false);
  b->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);  // not excluded by the test itself
  EXPECT_TRUE(Collision_InstanceInstance(a.get(), b.get(), true));
}

TEST_F(Collision, PointTests) {
  struct Case {
    const char* name;
    int32_t sprite;
    float angle;
    float px, py;
    bool precise, compat;
    bool expected;
  };
  // Instances at (100, 100).
  const Case cases[] = {
      {"inside the square", kSprRect32, 0, 110, 110, false, false, true},
      {"on the right edge", kSprRect32, 0, 132, 110, false, false, false},
      {"on the right edge compat", kSprRect32, 0, 131.5f, 110, false, true, true},
      {"on the left edge", kSprRect32, 0, 100, 110, false, false, true},
      {"disc corner, imprecise", kSprEllipse, 0, 92.5f, 92.5f, false, false, true},
      {"disc corner, precise", kSprEllipse, 0, 92.5f, 92.5f, true, false, false},
      {"disc centre, precise", kSprEllipse, 0, 100.5f, 100.5f, true, false, true},
      {"turned rectangle, outside its corner", kSprRotSquare, 45, 92.5f, 92.5f, false, false, false},
      {"turned rectangle, on its tip", kSprRotSquare, 45, 110, 100, false, false, true},
  };
  for (const Case& c : cases) {
    g_CollisionCompatibility = c.compat;
    Inst i = Make(c.sprite, 100, 100, 1, 1, c.angle);
    EXPECT_EQ(Collision_InstancePoint(i.get(), c.px, c.py, c.precise), c.expected) << c.name;
  }
}

TEST_F(Collision, RectangleSegmentAndEllipseTests) {
  g_CollisionCompatibility = false;
  Inst sq = Make(kSprRect32, 100, 100);   // [100, 132)
  Inst disc = Make(kSprEllipse, 200, 200);  // radius 8 around (200, 200)
  struct Case {
    const char* name;
    char shape;  // r rectangle, l line, e ellipse
    CInstance* inst;
    float x1, y1, x2, y2;
    bool precise;
    bool expected;
  };
  const Case cases[] = {
      {"rectangle inside", 'r', sq.get(), 90, 90, 110, 110, false, true},
      {"rectangle corners reversed", 'r', sq.get(), 110, 110, 90, 90, false, true},
      {"rectangle touching the right edge", 'r', sq.get(), 132, 100, 140, 110, false, false},
      {"rectangle over the disc's empty corner", 'r', disc.get(), 190, 190, 193, 193, false, true},
      {"rectangle over the disc's empty corner, precise", 'r', disc.get(), 190, 190, 193, 193, true, false},
      {"line through", 'l', sq.get(), 50, 110, 150, 110, false, true},
      {"line right to left", 'l', sq.get(), 150, 110, 50, 110, false, true},
      {"line passing above", 'l', sq.get(), 50, 90, 150, 95, false, false},
      {"diagonal line missing the disc, precise", 'l', disc.get(), 190, 196, 196, 190, true, false},
      {"line through the disc, precise", 'l', disc.get(), 190, 200, 210, 200, true, true},
      {"ellipse around a corner", 'e', sq.get(), 90, 90, 102, 102, false, true},
      {"ellipse missing the corner", 'e', sq.get(), 84, 84, 101, 101, false, false},
      {"thin ellipse falls back to the rectangle", 'e', sq.get(), 109.8f, 90, 110.2f, 140, false, false},
  };
  for (const Case& c : cases) {
    bool got = false;
    switch (c.shape) {
      case 'r':
        got = Collision_InstanceRectangle(c.inst, c.x1, c.y1, c.x2, c.y2, c.precise);
        break;
      case 'l':
        got = Collision_InstanceLine(c.inst, c.x1, c.y1, c.x2, c.y2, c.precise);
        break;
      default:
        got = Collision_InstanceEllipse(c.inst, c.x1, c.y1, c.x2, c.y2, c.precise);
        break;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// ------------------------------------------------------------------ per-pixel masks

// The per-pixel rule written plainly: the mask pixel under a room point (a point
// turned back about the instance, divided by the scales, moved by the origin,
// floored), and a pair colliding where both masks are set at one pixel centre of
// their boxes' overlap.
// (x, y) is where the instance is placed for the test.
bool PixelOf(const CInstance* i, float x, float y, float px, float py) {
  const TestSprite& sprite = Sprites().at(i->m_spriteIndex);
  const InstanceSpriteInfo& info = sprite.info;
  if (i->m_xscale == 0.0f || i->m_yscale == 0.0f) return false;
  float dx = px - x, dy = py - y;
  if (std::fabs(i->m_angle) >= 0.0001f) {
    const float a = i->m_angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float rx = c * dx - s * dy, ry = s * dx + c * dy;
    dx = rx;
    dy = ry;
  }
  const int32_t ix = static_cast<int32_t>(std::floor(dx / i->m_xscale + static_cast<float>(info.xorigin)));
  const int32_t iy = static_cast<int32_t>(std::floor(dy / i->m_yscale + static_cast<float>(info.yorigin)));
  if (ix < info.bboxLeft || ix > info.bboxRight || iy < info.bboxTop || iy > info.bboxBottom) return false;
  if (sprite.masks.empty()) return true;
  const int32_t frame = static_cast<int32_t>(i->m_imageIndex) % info.frameCount;
  const int32_t row = (info.bboxRight - info.bboxLeft + 8) / 8, mx = ix - info.bboxLeft, my = iy - info.bboxTop;
  return (sprite.masks[static_cast<size_t>(frame)][static_cast<size_t>(my * row + (mx >> 3))] >> (7 - (mx & 7)) & 1) != 0;
}

template <class F>
bool AnyCentre(float l, float t, float r, float b, F&& test) {
  for (float py = std::floor(t) + 0.5f; py < std::ceil(b); py += 1.0f)
    for (float px = std::floor(l) + 0.5f; px < std::ceil(r); px += 1.0f)
      if (px >= l && px <= r && py >= t && py <= b && test(px, py)) return true;
  return false;
}

// Placed at whole pixels in compatibility mode.
float Placed(float v, bool compat) { return compat ? std::nearbyintf(v) : v; }

bool PreciseBySpec(const CInstance* a, const CInstance* b, bool compat) {
  const float u = compat ? 1.0f : 0.0f;
  if (b->m_bboxLeft >= a->m_bboxRight + u || a->m_bboxLeft >= b->m_bboxRight + u ||
      b->m_bboxTop >= a->m_bboxBottom + u || a->m_bboxTop >= b->m_bboxBottom + u)
    return false;
  const int32_t ka = Sprites().at(a->m_spriteIndex).info.kind, kb = Sprites().at(b->m_spriteIndex).info.kind;
  if (ka == kMaskRotatedRectangle || kb == kMaskRotatedRectangle || a->m_angle != 0.0f || b->m_angle != 0.0f) {
    float ra[8], rb[8];
    a->ComputeMaskRect(ra);
    b->ComputeMaskRect(rb);
    if (!Geometry_OrientedRectsOverlap(ra, rb)) return false;
  }
  return AnyCentre(std::max(a->m_bboxLeft, b->m_bboxLeft), std::max(a->m_bboxTop, b->m_bboxTop),
                   std::min(a->m_bboxRight, b->m_bboxRight) + u, std::min(a->m_bboxBottom, b->m_bboxBottom) + u,
                   [&](float px, float py) {
                     return PixelOf(a, Placed(a->m_x, compat), Placed(a->m_y, compat), px, py) &&
                            PixelOf(b, Placed(b->m_x, compat), Placed(b->m_y, compat), px, py);
                   });
}

// The pair, point and rectangle tests against per-pixel masks answer as the rule
// written plainly, over pairs of every mask kind against a disc, a diamond or an
// animated disc at fractional places, with scales (mirrored, tiny, large) and
// angles, in both collision modes.
TEST_F(Collision, PerPixelTestsAnswerAsTheirRuleWrittenPlainly) {
  const int32_t precise[] = {kSprEllipse, kSprDiamond, kSprEllipseAnim};
  const int32_t any[] = {kSprEllipse, kSprDiamond, kSprEllipseAnim, kSprRotSquare, kSprRotRect, kSprRect16};
  const float scales[] = {1, 2, -1, 0.5f, 1.75f, 3, -2.5f, 1e-12f};
  const float angles[] = {0, 0.00005f, 30, 45, 90, 137.3f, -60, 720.5f};
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 9) % n;
  };
  auto fraction = [&] { return static_cast<float>(next(1000)) / 250.0f; };
  int32_t hits = 0, pairs = 0;
  for (int32_t n = 0; n < 3000; ++n) {
    const bool compat = next(4) == 0;
    g_CollisionCompatibility = compat;
    Inst a = Make(precise[next(3)], 100 + fraction(), 100 + fraction(), scales[next(8)], scales[next(8)],
                  angles[next(8)]);
    Inst b = Make(any[next(6)], 90 + 5 * fraction(), 90 + 5 * fraction(), scales[next(8)], scales[next(8)],
                  angles[next(8)]);
    a->m_imageIndex = static_cast<float>(next(5));
    const bool want = PreciseBySpec(a.get(), b.get(), compat);
    ASSERT_EQ(Collision_InstanceInstance(a.get(), b.get(), false), want) << "pair " << n;
    ASSERT_EQ(Collision_InstanceInstance(b.get(), a.get(), false), PreciseBySpec(b.get(), a.get(), compat))
        << "pair " << n << " swapped";
    hits += want ? 1 : 0;
    ++pairs;
    // A point over the same instance: placed at whole pixels (rounded in
    // compatibility mode, with the point sampled at the centre of its whole
    // pixel; cut otherwise).
    const float px = 92 + 4 * fraction(), py = 92 + 4 * fraction();
    const float u = compat ? 1.0f : 0.0f;
    const bool inBox = !(px >= a->m_bboxRight + u || a->m_bboxLeft > px || py >= a->m_bboxBottom + u || a->m_bboxTop > py);
    const float x = compat ? std::nearbyintf(a->m_x) : std::trunc(a->m_x);
    const float y = compat ? std::nearbyintf(a->m_y) : std::trunc(a->m_y);
    const bool point = inBox && PixelOf(a.get(), x, y, compat ? std::nearbyintf(px) + 0.5f : px,
                                        compat ? std::nearbyintf(py) + 0.5f : py);
    ASSERT_EQ(Collision_InstancePoint(a.get(), px, py, true), point) << "point " << n;
    // A rectangle: every pixel centre of its overlap with the box.
    const float rl = 90 + 3 * fraction(), rt = 90 + 3 * fraction(), rr = rl + fraction(), rb = rt + fraction();
    bool rect = !(rl >= a->m_bboxRight + u || a->m_bboxLeft > rr || rt >= a->m_bboxBottom + u || a->m_bboxTop > rb);
    if (rect) {
      float L = std::max(rl, a->m_bboxLeft), T = std::max(rt, a->m_bboxTop);
      float R = std::min(rr, a->m_bboxRight + u), B = std::min(rb, a->m_bboxBottom + u);
      if (compat) {
        L = std::nearbyintf(L);
        T = std::nearbyintf(T);
        R = std::nearbyintf(R) + 1.0f;
        B = std::nearbyintf(B) + 1.0f;
      }
      rect = AnyCentre(L, T, R, B, [&](float cx, float cy) {
        return PixelOf(a.get(), Placed(a->m_x, compat), Placed(a->m_y, compat), cx, cy);
      });
    }
    ASSERT_EQ(Collision_InstanceRectangle(a.get(), rl, rt, rr, rb, true), rect) << "rectangle " << n;
  }
  EXPECT_GT(hits, pairs / 10);  // both answers are well represented
  EXPECT_LT(hits, pairs * 9 / 10);
}

// Where floats are further apart than a pixel the scan of pixel centres ends: it
// took no step there and never came back.
TEST_F(Collision, PerPixelPairsFarOutAnswer) {
  Inst a = Make(kSprEllipse, 2e7f, 2e7f);
  Inst b = Make(kSprDiamond, 2e7f + 4, 2e7f + 2);
  Inst c = Make(kSprEllipse, 3e9f, -3e9f, 1, 1, 30);
  Inst d = Make(kSprEllipse, 3e9f, -3e9f, 2, 2, 75);
  (void)Collision_InstanceInstance(a.get(), b.get(), true);
  (void)Collision_InstanceInstance(c.get(), d.get(), true);
  (void)Collision_InstanceRectangle(a.get(), 2e7f - 8, 2e7f - 8, 2e7f + 8, 2e7f + 8, true);
  SUCCEED();
}

}  // namespace
