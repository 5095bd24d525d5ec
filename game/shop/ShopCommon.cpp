// The shop's shared steps: ownership and equipping, the flyer, the offer's
// entries, the buy and discount buttons' set-up, purchase and drawing, the
// chips' pop and looks, and the stacked part picture.
#include "game/shop/ShopCommon.h"

namespace kvl::shop {

Value OwnedRecord(const Value& part) {
  Value record = Call(kvl_Script_GetInventoryItemWithName, part[var::displayName]);
  return record.IsStruct() ? record : part;
}

void EquipBySlotTag(const Value& part) {
  if (!part.IsStruct()) return;
  if (Call(kvl_Script_ItemHasAttribute, part, kTagAttack).Truth()) global::ActivePart[2] = part;
  if (Call(kvl_Script_ItemHasAttribute, part, kTagWeight).Truth()) global::ActivePart[1] = part;
  if (Call(kvl_Script_ItemHasAttribute, part, kTagTip).Truth()) global::ActivePart[0] = part;
}

void LaunchFlyer(const Value& part) {
  if (!part.IsStruct()) return;
  Value cx, cy;
  ViewCentre(cx, cy);
  const Value flyer = instance_create_layer(cx, cy, "HUD", objBladeGet);
  var::sprite_index.of(flyer) = part[var::sprite];
}

void ControllerCall(ScriptFn script) {
  if (!instance_exists(objAchievementController).Truth()) return;
  with(objAchievementController, [&] { Value ignored = Call(script); });
}

Value OfferEntry(const Value& index) {
  const Value offer = global::ShopPart;
  if (!offer.IsArray()) return {};
  if (index < 0 || index >= global::ShopLength || index >= offer.Length()) return {};
  const Value part = offer[index];
  return part.IsStruct() ? part : Value();
}

Value PriceCaption(const Value& cost) { return Value("$") + string(cost); }

void SoldLines(const char* key) {
  var::cost = 0;
  if (!EmptyText(var::text1)) var::text1 = Value("");
  if (!EmptyText(var::text2)) var::text2 = Value("");
  // The sold line stands in the caption over the ring, white on its banner,
  // where the price was: read at a glance, without pointing at the button.
  // It is made once per language, not every frame.
  if (!(var::soldLang.exists() && var::soldLang == global::Language && !EmptyText(var::text0))) {
    var::text0 = UpperLoc(key) + "!";
    var::soldLang = global::Language;
  }
}

void BuyButtonSetUp(bool discount) {
  var::paralaxDiv = var::image_xscale / 3;
  const Value entry = OfferEntry(var::partNum);
  // A place past the end of the offer has nothing to sell: it shows as sold.
  var::check = entry.IsStruct() ? entry[var::inventoryNum] : Value(1);
  if (var::check != 0) return;
  var::soldLang = -1;
  var::part = entry;
  if (discount) {
    var::cost = round(entry[var::basePrice] * 0.7);
    if (global::Unlock[29] == 1) var::cost = irandom_range(1, 29);
    var::text0 = UpperLoc("discount") + "!";
  } else {
    var::cost = entry[var::basePrice];
    if (global::Unlock[29] == 1) var::cost = irandom_range(20, 69);
    var::text0 = UpperLoc("buy");
  }
  // The price in the line above the ring's middle, which the small top that
  // trails the pointer (below and right of it) leaves free while the pointer
  // is on the part. The name stands in the shopkeeper's box, which the
  // hovered button fills: a line of its own beside the ring would reach over
  // the neighbours' rings.
  var::text1 = PriceCaption(var::cost);
  var::text2 = Value("");
  var::check = 0;
}

void RefuseShake() { var::shake = kRefuseFrames; }

void ShakeWhileRefused() {
  if (!var::shake.exists() || !(var::shake > 0)) return;
  // Side to side, every frame the other way, dying away: a head shaken "no".
  var::xx += (var::shake % 2 == 0 ? 1 : -1) * 14 * var::shake / kRefuseFrames;
  var::shake -= 1;
}

bool PayForThePart() {
  if (var::check != 0) return false;
  const Value part = var::part;
  if (!part.IsStruct()) return false;
  const Value record = OwnedRecord(part);
  // Owned since the set-up (bought from another button, or won at the gacha):
  // sold, and no money is taken for a part already owned.
  if (record[var::inventoryNum] >= 1) {
    var::check = 1;
    return false;
  }
  if (global::Funds + global::AddToFunds < var::cost) {
    RefuseShake();
    return false;
  }
  PlaySfx(kSndBuy, 100);
  global::AddToFunds -= var::cost;
  record.Set(var::inventoryNum, 1);
  var::check = 1;
  var::fillRad = 0;
  return true;
}

void BuyButtonBuy(bool discount) {
  event_inherited();
  if (!PayForThePart()) return;
  const Value part = var::part;
  global::NewPart = 1;
  LaunchFlyer(part);
  EquipBySlotTag(part);
  if (discount) return;
  const Value me = var::object_index;
  const Value n = instance_number(me);
  bool soldOut = true;
  for (Value i = 0; i < n; i += 1) {
    if (var::check.of(instance_find(me, i)) == 0) {
      soldOut = false;
      break;
    }
  }
  if (soldOut) Call(kvl_Script_scrCompleteAchievement, "BuyShop");
  ControllerCall(kvl_Script_objAchievementController_CheckAllPartsAchievement);
}

void BuyButtonDraw(bool discount) {
  if (global::MenuNum == kPageShop) EaseAlpha(1);
  if (global::MenuNum == kPageNone) EaseAlpha(0);
  ShakeWhileRefused();
  // The short word: three sold captions side by side keep apart in every language.
  if (var::check == 1) SoldLines("sold");
  if (var::check != 0) return;
  const Value part = var::part;
  if (!part.IsStruct()) return;
  var::bRot -= F();
  if (var::hover == 1) var::bRot -= 16 * F();
  gpu_set_tex_filter(false);
  DrawPartStack(part[var::sprite], var::x - var::xx, var::y - var::yy, var::image_xscale * 0.8, var::bRot,
                var::image_alpha, 10);
  if (var::hover == 1) DescribeInTheBox(part);
  gpu_set_tex_filter(global::TextureFilter);
}

void DescribeInTheBox(const Value& part) {
  Call(kvl_Script_scrPartStrings, part);
  if (instance_exists(objTextBox).Truth()) {
    var::textName.of(objTextBox) = PartName(part);
    var::textAbility.of(objTextBox) = var::abilityDesc;
  }
  const Value a = var::indAccel, b = var::indBalance, s = var::indSpin, w = var::indWeight, bad = var::indShit;
  with(objStatTazoShop, [&] {
    // The part itself too, for the chips to write its numbers.
    var::shownPart = part;
    var::indAccel = a;
    var::indBalance = b;
    var::indSpin = s;
    var::indWeight = w;
    var::indShit = bad;
  });
}

void ChipPop(double full, const Value& divisor, double low) {
  Value step = divisor > 0 ? clamp((full - var::image_xscale) / divisor, low, 1) : Value(1);
  var::image_xscale += step * F();
  if (var::image_xscale > full) var::image_xscale = full;
}

ChipLook ChipLookOf(const Value& statType) {
  auto marked = [](const Value& ind) { return clamp(ind, 0, 1); };
  auto pair = [](const Value& ind, const char* lowTitle, const char* lowHint, const char* highTitle,
                 const char* highHint, ChipLook& look) {
    if (ind == 1) look.title = lowTitle, look.hint = lowHint;
    if (ind == 2) look.title = highTitle, look.hint = highHint;
  };
  ChipLook look{0, 0, sprStatSpin, nullptr, nullptr};
  if (statType == 0) {
    const Value w = var::indWeight;
    look = {w > 0 ? Value(3) : Value(0), w, sprStatWeight, "weight", "tutWeight"};
  } else if (statType == 1) {
    look = {var::indBalance, marked(var::indBalance), sprStatBalance, nullptr, nullptr};
    pair(var::indBalance, "balanceLow", "tutBalanceLow", "balanceHigh", "tutBalanceHigh", look);
  } else if (statType == 2) {
    look = {var::indAccel, marked(var::indAccel), sprStatAccel, nullptr, nullptr};
    pair(var::indAccel, "accelLow", "tutAccelLow", "accelHigh", "tutAccelHigh", look);
  } else if (statType == 3) {
    look = {var::indSpin, marked(var::indSpin), sprStatSpin, nullptr, nullptr};
    pair(var::indSpin, "spinLow", "tutSpinLow", "spinHigh", "tutSpinHigh", look);
  } else if (statType == 4) {
    look = {var::indShit, marked(var::indShit), sprStatSpin, nullptr, nullptr};
  }
  return look;
}

ChipLook ChipFollowsThePages(const Value& f) {
  if (global::MenuNum == kPageNone) {
    // A quarter of the way per sixtieth of a second, at most the whole way: a
    // frame longer than four sixtieths would carry the fade past 0 and back up.
    var::image_alpha += (0 - var::image_alpha) * min(f / 4, 1);
    if (var::image_index > 0) var::image_xscale = 0;
  }
  if (global::MenuNum == kPageCustomise) {
    const Value part = global::ActivePart[Value(var::partNum)];
    if (part.IsStruct()) Call(kvl_Script_scrPartStrings, part);
  }
  const ChipLook look = ChipLookOf(var::statType);
  var::image_index = look.frame;
  var::icoInd = look.iconFrame;
  var::iconSpr = look.icon;
  return look;
}

Value ChipValueText(const Value& part, const Value& statType) {
  if (!part.IsStruct()) return Value("");
  if (statType == 0) return GramsText(part[var::add_weightGrams]);
  Value v;
  if (statType == 1)
    v = part[var::add_balance];
  else if (statType == 2)
    v = part[var::add_accel];
  else if (statType == 3)
    v = part[var::add_topSpin];
  else
    return Value("");
  return v > 0 ? Value("+") + string(v) : string(v);
}

void DrawChipNumber(const Value& number, const Value& px, const Value& py, double along, const Value& xscale,
                    const Value& angle, const Value& alpha) {
  constexpr double kUp = 14;
  if (!(alpha > 0.01) || EmptyText(number)) return;
  draw_set_halign(1);
  draw_set_valign(1);
  draw_set_font(global::fnt0);
  const Value nx = px + lengthdir_x(along, angle) + lengthdir_x(kUp, angle + 90);
  const Value ny = py + lengthdir_y(along, angle) + lengthdir_y(kUp, angle + 90);
  Call(kvl_Script_draw_text_ext_transformed_color_loc, nx, ny, number, 40, 9999, 0.5 * xscale, 0.5, angle, kInk, kInk,
       kInk, kInk, alpha);
}

void DrawPartStack(const Value& sprite, const Value& x, const Value& y, const Value& scale, const Value& angle,
                   const Value& alpha, int layers) {
  for (int k = 0; k < layers; ++k) {
    const double col = k == layers - 1 ? kWhite : kSilver;
    draw_sprite_ext(sprite, var::image_index, x, y - 1.2 * k, scale, scale, angle, col, alpha);
  }
}

}  // namespace kvl::shop
