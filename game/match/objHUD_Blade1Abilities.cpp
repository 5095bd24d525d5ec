// objHUD_Blade1Abilities: the player's top's three parts as a column of framed
// ability icons (attack ring on top, weight ring, spin tip). When the top's
// abilities fire (activate set from outside) the icons slide out, spread, grow,
// spin and animate one row after another, with the parts' names on tilted
// labels, then ease back. objHUD_Blade2Abilities is the opponent's mirror.
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "game/match/HudCommon.h"
#include "game/parts/Inventory.h"

namespace kvl::hud {
namespace {

// string_width of a label's text. The width is the text's in the font the
// draw state names (the font object the table holds in that slot, at its
// version), by the built-in the table holds: a width measured under the same
// text, font slot, font object and version, number of fonts, built-in and link
// is what measuring again gives, so the few label texts of the panels are
// measured once while that holds. The measure's only other
// trace, the resolved font the text state keeps, is resolved again by every
// text built-in that reads it before the next read.
struct KeptWidth {
  std::string text;
  int32_t font = -1;
  const CFontKV* face = nullptr;
  uint64_t version = 0;
  int32_t fonts = 0;
  TBuiltinFunction fn = nullptr;
  uint64_t link = 0;
  Value width;
};

Value LabelWidth(const Value& text) {
  static constexpr int kKept = 8;
  static KeptWidth* const kept = new KeptWidth[kKept];  // the widths outlive the game
  static int next = 0;
  const int32_t id = kvlf_string_width.id;
  if (!text.IsString() || id < 0 || id >= g_BuiltinCount) return string_width(text);
  const TBuiltinFunction fn = g_BuiltinFunctions[id].function;
  const int32_t font = GR_Text_GetFont();
  const CFontKV* face = Font_Get(font);
  const int32_t fonts = Font_Count();
  const char* bytes = RValue_StringText(&text.v);
  for (int i = 0; i < kKept; ++i) {
    const KeptWidth& k = kept[i];
    if (k.fn == fn && k.font == font && k.face == face && face != nullptr && k.version == face->version &&
        k.fonts == fonts && k.link == detail::g_LinkGeneration && std::strcmp(k.text.c_str(), bytes) == 0)
      return k.width;
  }
  const Value width = string_width(text);
  if (face == nullptr || !width.IsNumber()) return width;
  KeptWidth& k = kept[next];
  next = (next + 1) % kKept;
  k.text = bytes;
  k.font = font;
  k.face = face;
  k.version = face->version;
  k.fonts = fonts;
  k.fn = fn;
  k.link = detail::g_LinkGeneration;
  k.width = width;
  return width;
}

// A number the panel's draw wrote into one of its own members' cells (a number
// over a number): until something writes the member again, its read gives the
// number written, so the rows take it from here. Nothing the draw does after
// its easing writes the slots, the offsets or the frame's scale and opacity
// (the part's name method and the text drawing write none of the panel's
// variables).
struct Noted {
  bool known = false;
  double number = 0;
  void Note(double d) {
    known = true;
    number = d;
  }
  // The number noted, else the variable's read as a plain number.
  bool Read(const VarName& v, double* out) const {
    if (known) {
      *out = number;
      return true;
    }
    return v.ReadNumber(out);
  }
};
// What the easing noted: each slot's opacity, scale and frame (slots 0 to 2),
// and the two offsets.
struct Written {
  Noted alpha[3], xscale[3], index[3];
  Noted xAdd, yAdd;
};

// The animation's easings take half the gap per sixtieth of a second, so the
// frame's share is bounded (a long frame lands on the target). A variable and a
// frame factor that hold plain numbers take EaseScaled's operations on the
// numbers themselves.
inline void Ease(const VarName& v, double target, double divisor, const Value& f, Noted* noted = nullptr) {
  if (detail::IsReal(f.v)) {
    Number share = Number(f.v.val) / divisor;
    if (share > 1) share = Number(1);
    // An own member that holds a plain number is read and overwritten in its
    // cell, found once: what the read and the assignment of a number do to it.
    if (RValue* cell = detail::OwnNumberCell(Self(), *v.symbol); cell != nullptr && cell->kind == VALUE_REAL) {
      const Number cur(cell->val);
      const double eased = (cur + (Number(target) - cur) * share).d;
      *cell = Value(eased).v;
      if (noted != nullptr) noted->Note(eased);
      return;
    }
    double cur;
    if (v.ReadNumber(&cur)) {
      v = Number(cur) + (Number(target) - Number(cur)) * share;
      return;
    }
  }
  v = EaseScaled(v.get(), target, divisor, f);
}

struct Slot {
  const VarName& alpha;
  const VarName& xscale;
  const VarName& index;
};

// One row of the column: the part it shows (0 spin tip, 1 weight ring, 2 attack
// ring), its offset, spread sign, and the slot variables it takes its frame,
// scale and opacities from.
struct Row {
  int part;
  double dy;
  double spread;
  const VarName& index;
  const VarName& xscale;
  const VarName& alpha;
  const VarName& text;
  const VarName& textAlpha;
  int indexSlot, xscaleSlot, alphaSlot;  // the slots whose variables index, xscale and alpha are
};

// The panel's own numbers that every row reads and no row writes (the part's
// name method and the text drawing write none of the panel's variables), read
// once after the easing, and the frames' turn, the negative of the icons'. N is
// Number when every one of them (and the panel's place) reads as a plain
// number, and the lines compute on the numbers themselves; Value otherwise.
template <class N>
struct Panel {
  N x0, y0, xAdd, yAdd, timer, xscale1, alpha1, angle, frameAngle;
};

// The row's two icons, the shadow while animating, at the slot's frame, scale
// and opacity.
template <class N, class S>
void DrawIcons(const Value& icon, const S& index, const N& x, const N& y, const S& scale, const N& angle,
               const S& alpha, bool animating) {
  if (animating) draw_sprite_ext(icon, index, x, y + 12, scale, scale, angle, kInk, alpha * 0.5);
  draw_sprite_ext(icon, index, x, y, scale, scale, angle, kWhite, alpha);
}

template <class N>
void DrawRow(const Row& row, const Value& parts, double side, const Panel<N>& p, const Written& written) {
  const Value part = parts[row.part];
  if (!part.IsStruct()) return;
  const Value icon = part[var::abilitySprite];
  const N e = row.spread * p.yAdd;
  const bool animating = p.timer > 1;
  if (icon != sprAbility_Basic && animating) {
    gpu_set_tex_filter(global::TextureFilter);
    // The name as the part's method gives it (kept while the localisation
    // state holds); nothing below writes the slot, so it is used as assigned.
    const Value name = parts::PartDisplayName(part[var::displayName]);
    row.text = name;
    const Value text = AsText(name);
    const Value w = (global::TextboxWidthBase + round(LabelWidth(text) / 90)) / 2;
    const Value lx = p.x0 + side * p.xAdd * clamp(w / 1.3, 2.8, 99);
    const N ly = p.y0 - 32 + row.dy + e;
    const Value bw = p.xscale1 * w;
    draw_sprite_ext(sprSubBox, 0, lx + 2, ly + 2, bw, 1, 6 * side, kInk, p.alpha1 / 3);
    draw_sprite_ext(sprSubBox, 0, lx, ly, bw, 1, 6 * side, kWhite, p.alpha1);
    TextState(kMiddle, kCentre, global::fnt2);
    var::col = kInk;
    DrawText(lx, ly, text, 44, 390, 0.8, 0.8, 6 * side, var::col, row.textAlpha.get());
    gpu_set_tex_filter(false);
  }
  draw_sprite_ext(sprAbilityFrame, 0, p.x0, p.y0 + row.dy, 1, 1, p.frameAngle, kWhite, 1);
  const N ix = p.x0 + side * p.xAdd;
  const N iy = p.y0 + row.dy + e;
  // Nothing drawn writes the row's slot: its frame, scale and opacity read
  // once, as numbers when they are plain ones.
  double index, scale, alpha;
  if (written.index[row.indexSlot].Read(row.index, &index) && written.xscale[row.xscaleSlot].Read(row.xscale, &scale) &&
      written.alpha[row.alphaSlot].Read(row.alpha, &alpha)) {
    DrawIcons(icon, Number(index), ix, iy, Number(scale), p.angle, Number(alpha), animating);
    return;
  }
  const Value indexRead = row.index, scaleRead = row.xscale, alphaRead = row.alpha;
  DrawIcons(icon, indexRead, ix, iy, scaleRead, p.angle, alphaRead, animating);
}

// The rows drawn on the panel's numbers as plain numbers; false (nothing read
// or drawn) when one of them is anything else.
bool DrawRowsOnNumbers(const Row (&rows)[3], const Value& parts, double side, const Written& written) {
  double x, xx, y, yy, bar, angle, xAdd, yAdd, timer, xscale1, alpha1;
  if (!var::x.ReadNumber(&x) || !var::xx.ReadNumber(&xx) || !var::y.ReadNumber(&y) || !var::yy.ReadNumber(&yy) ||
      !global::NewsBarY.ReadNumber(&bar) || !var::image_angle.ReadNumber(&angle) ||
      !written.xAdd.Read(var::xAdd, &xAdd) || !written.yAdd.Read(var::yAdd, &yAdd) ||
      !var::timer_activate.ReadNumber(&timer) || !written.xscale[1].Read(var::xscale1, &xscale1) ||
      !written.alpha[1].Read(var::alpha1, &alpha1))
    return false;
  const Number a(angle);
  const Panel<Number> p{Number(x) - Number(xx), Number(y) - Number(yy) - Number(bar), Number(xAdd), Number(yAdd),
                        Number(timer), Number(xscale1), Number(alpha1), a, -a};
  for (const Row& row : rows) DrawRow(row, parts, side, p, written);
  return true;
}

}  // namespace

void AbilityPanelPlacement(double maxTimer) {
  if (global::ActivityType == 1) instance_destroy();
  SnapParallax(0.25, true);
  var::activate = 0;
  var::timer_activate = 0;
  var::maxTimer = maxTimer;
  var::xAdd = 0;
  var::yAdd = 0;
  var::xscale0 = 1, var::alpha0 = 0.5, var::index0 = 0;
  var::xscale1 = 1, var::alpha1 = 0.5, var::index1 = 0;
  var::xscale2 = 1, var::alpha2 = 0.5, var::index2 = 0;
}

void AbilityPanelDraw(double side) {
  if (global::ActivityType == 1) return;
  const Value f = F();
  if (var::activate >= 1) {
    var::activate = 0;
    var::timer_activate = var::maxTimer;
  }
  if (var::timer_activate >= 1) var::timer_activate -= f;
  const Slot slots[3] = {{var::alpha0, var::xscale0, var::index0},
                         {var::alpha1, var::xscale1, var::index1},
                         {var::alpha2, var::xscale2, var::index2}};
  Written written;
  if (var::timer_activate >= 1) {
    var::image_angle += 2;
    Ease(var::xAdd, 128, 2, f, &written.xAdd);
    Ease(var::yAdd, 40, 2, f, &written.yAdd);
    for (int i = 0; i < 3; ++i) {
      if (var::timer_activate <= var::maxTimer - 20 * i) {
        Ease(slots[i].alpha, 1, 2, f, &written.alpha[i]);
        Ease(slots[i].xscale, 1.6, 2, f, &written.xscale[i]);
        slots[i].index += 0.2 * f;
      }
    }
  } else {
    Ease(var::xAdd, 0, 2, f, &written.xAdd);
    Ease(var::yAdd, 0, 2, f, &written.yAdd);
    for (int i = 0; i < 3; ++i) {
      const Slot& s = slots[i];
      Ease(s.alpha, 1, 2, f, &written.alpha[i]);
      Ease(s.xscale, 1, 2, f, &written.xscale[i]);
      // 0 over a number in its cell, as the assignment writes it.
      if (RValue* cell = detail::OwnNumberCell(Self(), *s.index.symbol); cell != nullptr && cell->kind == VALUE_REAL) {
        *cell = Value(0.0).v;
        written.index[i].Note(0.0);
      } else {
        s.index = 0;
      }
    }
    Ease(var::image_angle, 0, 4, f);
  }
  // The shown top: the player's, or the first opponent's. Nothing to show while
  // the controller names none or the top is gone.
  const Value top = side > 0 ? ControlVar(var::player) : CompEntry(0);
  if (top.IsNumber() && top == 0) return;
  const Value parts = VarOf(top, var::bladePart);
  if (!parts.IsArray()) return;
  const Row rows[3] = {
      {2, -150, -1, var::index2, var::xscale0, var::alpha0, var::text2, var::alpha2, 2, 0, 0},
      {1, 0, 0, var::index1, var::xscale1, var::alpha1, var::text1, var::alpha1, 1, 1, 1},
      {0, 150, 1, var::index0, var::xscale2, var::alpha2, var::text0, var::alpha0, 0, 2, 2},
  };
  if (DrawRowsOnNumbers(rows, parts, side, written)) return;
  const Value x0 = var::x - var::xx, y0 = var::y - var::yy - global::NewsBarY;
  const Value angle = var::image_angle;
  const Panel<Value> p{x0, y0, var::xAdd, var::yAdd, var::timer_activate, var::xscale1, var::alpha1, angle, -angle};
  for (const Row& row : rows) DrawRow(row, parts, side, p, written);
}

// The panels' own GUI pass in place of the element base's: placement once, the
// parallax eased, no sprite of their own, then user event 3.
void AbilityPanelGuiPass() {
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
  const Value target = var::target;
  bool exists;
  double tx, ty, gx = 0, gy = 0;
  bool written = false;
  if (menus::ObjectTargetPlace(target, &exists, &tx, &ty)) {
    written = exists && menus::ParallaxGoals(tx, ty, &gx, &gy);
  } else if (Exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / var::paralaxDiv);
  }
  // The offset eased toward the goals (the numbers just written when there are such).
  if (written) {
    menus::EaseVarTo(var::xx, gx, 16);
    menus::EaseVarTo(var::yy, gy, 16);
  } else {
    menus::EaseVar(var::xx, var::xxTar, 16);
    menus::EaseVar(var::yy, var::yyTar, 16);
  }
  gpu_set_tex_filter(false);
  event_user(3);
}

}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objHUD_Blade1Abilities_Draw_64) { AbilityPanelGuiPass(); }

KVL_EVENT(kvl_Object_objHUD_Blade1Abilities_Other_12) { AbilityPanelPlacement(120); }

KVL_EVENT(kvl_Object_objHUD_Blade1Abilities_Other_13) { AbilityPanelDraw(1); }
