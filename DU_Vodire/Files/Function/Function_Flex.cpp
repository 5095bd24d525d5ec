// The flex-panel built-ins over the layout engine of libs/flex.
#include "DU_Vodire/Files/Function/Function_Flex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "libs/flex/flex.h"

using flex::Node;

namespace {

// Backs the flexpanel script calls: a script holds a reference that carries an index into g_Nodes,
// NodeArg turns it into a live node, and the call then reads or writes that node's style, tree
// links or computed layout. Each node owns one of these contexts, from Flex_CreateNode until
// DeleteOne or Flex_FreeAll. Style structs and JSON texts go through Flex_ApplyStruct, which looks
// up each member in Keys(), and Flex_NodeToStruct turns a node and its subtree back into a struct.
// Layout results are read from what the engine stored, so F_CalculateLayout has to run before
// F_LayoutGetPosition gives current numbers.
struct FlexNodeContext {
  std::string name;
  // Tells a node that was never named from one named with an empty text; F_GetName gives undefined
  // only for the first, and Flex_FindNode matches only nodes where this is set.
  bool hasName = false;
  ZRObjectBase* data = nullptr;  // kept alive in the global container while attached
  // The variable slot number of the name, set together with it by SetName, so a lookup by hash
  // compares one integer. It means nothing while hasName is false.
  int32_t nameHash = -1;
  // The node's place in g_Nodes, fixed at creation. References given to scripts carry this number,
  // so it must not change while the node lives.
  int32_t index = -1;
};

std::vector<Node*> g_Nodes;  // FlexNodeTable: slots are never reused
// The text for the latest unknown style key. ApplyMember writes it and F_CreateNode raises it once
// the whole struct has been applied, so with several unknown keys the error names the last one
// met.
std::string g_LastMessage;

// The engine keeps the context as an untyped pointer, and this cast relies on the node coming from
// Flex_CreateNode. The pointer is set for every live node and is cleared only inside Flex_FreeAll.
FlexNodeContext* ContextOf(const Node* n) { return static_cast<FlexNodeContext*>(n->context); }

// ---------------------------------------------------------------- enumerations

struct Named {
  const char* name;
  int32_t value;
};
// One table serves alignContent, alignItems and alignSelf. The values are the engine's enumerators
// and the order matters for reading back: 4 has two names, and "stretch" stands before "initial",
// so NameOfValue gives "stretch" for 4 while both texts are accepted on input.
const Named kAlignNames[] = {{"auto", 0},          {"flex-start", 1},    {"center", 2},
                             {"flex-end", 3},      {"stretch", 4},       {"space-between", 6},
                             {"space-around", 7},  {"space-evenly", 8},  {"initial", 4}};
const Named kDisplayNames[] = {{"flex", 0}, {"none", 1}};
const Named kFlexDirectionNames[] = {{"column", 0}, {"column-reverse", 1}, {"row", 2}, {"row-reverse", 3}};
// Two names share 0, and the first one, "initial", is what NameOfValue would give for it.
// Flex_NodeToStruct leaves out a wrap of 0, so that name is not written there.
const Named kWrapNames[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const Named kJustifyNames[] = {{"flex-start", 0},    {"center", 1},       {"flex-end", 2},
                               {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const Named kDirectionNames[] = {{"inherit", 0}, {"ltr", 1}, {"rtl", 2}};
const Named kPositionNames[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

template <size_t N>
int32_t ValueOfName(const Named (&table)[N], const char* name) {
  // The match is exact and case-sensitive. A null or unknown name falls through to -1, which
  // ApplyMember takes as "leave the property as it is".
  for (const Named& e : table)
    if (name != nullptr && std::strcmp(e.name, name) == 0) return e.value;
  return -1;
}
template <size_t N>
const char* NameOfValue(const Named (&table)[N], int32_t value) {
  // The first entry with the value wins, so the preferred name of a value with several must come
  // first in its table.
  for (const Named& e : table)
    if (e.value == value) return e.name;
  return "";
}

// One enumerated style property: its field, its names and its highest value.
// Values outside the engine's range are ignored, never stored.
enum class EnumProp { AlignContent, AlignItems, AlignSelf, Direction, Display, FlexDirection, FlexWrap, Justify, Position };

// Gives the engine's own enumerator as a number, which is what the script getters return and what
// the name tables are keyed by. The casts here, the limits in SetEnum and the tables above have to
// change together when the engine's enumerations do.
int32_t GetEnum(const flex::Style& s, EnumProp p) {
  switch (p) {
    case EnumProp::AlignContent: return static_cast<int32_t>(s.alignContent);
    case EnumProp::AlignItems: return static_cast<int32_t>(s.alignItems);
    case EnumProp::AlignSelf: return static_cast<int32_t>(s.alignSelf);
    case EnumProp::Direction: return static_cast<int32_t>(s.direction);
    case EnumProp::Display: return static_cast<int32_t>(s.display);
    case EnumProp::FlexDirection: return static_cast<int32_t>(s.flexDirection);
    case EnumProp::FlexWrap: return static_cast<int32_t>(s.flexWrap);
    case EnumProp::Justify: return static_cast<int32_t>(s.justifyContent);
    case EnumProp::Position: return static_cast<int32_t>(s.positionType);
  }
  return 0;
}

// Both the script setters and the struct keys end here. The value is checked against the highest
// enumerator before the cast, so a style cannot come to hold a number outside its enumeration:
// setting FlexDirection to 3 gives "row-reverse", while 4 or -1 leaves the earlier value in place.
void SetEnum(flex::Style& s, EnumProp p, int32_t v) {
  auto in = [v](int32_t hi) { return v >= 0 && v <= hi; };
  switch (p) {
    case EnumProp::AlignContent: if (in(8)) s.alignContent = static_cast<flex::Align>(v); break;
    case EnumProp::AlignItems: if (in(8)) s.alignItems = static_cast<flex::Align>(v); break;
    case EnumProp::AlignSelf: if (in(8)) s.alignSelf = static_cast<flex::Align>(v); break;
    case EnumProp::Direction: if (in(2)) s.direction = static_cast<flex::Direction>(v); break;
    case EnumProp::Display: if (in(1)) s.display = static_cast<flex::Display>(v); break;
    case EnumProp::FlexDirection: if (in(3)) s.flexDirection = static_cast<flex::FlexDirection>(v); break;
    case EnumProp::FlexWrap: if (in(2)) s.flexWrap = static_cast<flex::Wrap>(v); break;
    case EnumProp::Justify: if (in(5)) s.justifyContent = static_cast<flex::Justify>(v); break;
    case EnumProp::Position: if (in(2)) s.positionType = static_cast<flex::PositionType>(v); break;
  }
}

// Picks the name table for the property, with the three align properties sharing one. A result of
// -1 means that the text is no name of this property, and the caller must check for it.
int32_t EnumFromName(EnumProp p, const char* name) {
  switch (p) {
    case EnumProp::AlignContent:
    case EnumProp::AlignItems:
    case EnumProp::AlignSelf: return ValueOfName(kAlignNames, name);
    case EnumProp::Direction: return ValueOfName(kDirectionNames, name);
    case EnumProp::Display: return ValueOfName(kDisplayNames, name);
    case EnumProp::FlexDirection: return ValueOfName(kFlexDirectionNames, name);
    case EnumProp::FlexWrap: return ValueOfName(kWrapNames, name);
    case EnumProp::Justify: return ValueOfName(kJustifyNames, name);
    case EnumProp::Position: return ValueOfName(kPositionNames, name);
  }
  return -1;
}

// ---------------------------------------------------------------- numbers and lengths

enum class NumberProp { AspectRatio, Flex, FlexGrow, FlexShrink };

// Returns the field itself, so that one accessor serves the assignments in ApplyMember and
// F_SetNumber. Reads for scripts go through NumberGet instead, because an unset field holds
// not-a-number here.
float& NumberField(flex::Style& s, NumberProp p) {
  switch (p) {
    case NumberProp::AspectRatio: return s.aspectRatio;
    case NumberProp::Flex: return s.flex;
    case NumberProp::FlexGrow: return s.flexGrow;
    case NumberProp::FlexShrink: return s.flexShrink;
  }
  return s.flex;
}

// As the layout library reads them back: grow and shrink 0 when unset, the
// aspect ratio and flex not-a-number.
float NumberGet(const flex::Style& s, NumberProp p) {
  // Only grow and shrink are turned into 0 when unset. Aspect ratio and flex pass through as
  // not-a-number, and Flex_NodeToStruct relies on that to tell an unset one from a real 0.
  switch (p) {
    case NumberProp::AspectRatio: return s.aspectRatio;
    case NumberProp::Flex: return s.flex;
    case NumberProp::FlexGrow: return std::isnan(s.flexGrow) ? 0.0f : s.flexGrow;
    case NumberProp::FlexShrink: return std::isnan(s.flexShrink) ? 0.0f : s.flexShrink;
  }
  return NAN;
}

// Lengths that have a single value per node. Those that exist once per edge are in EdgeProp,
// because they need an index as well.
enum class LengthProp { FlexBasis, Width, Height, MinWidth, MaxWidth, MinHeight, MaxHeight };

// Returns a reference into the style, used for reading by F_GetLength and for writing by
// F_SetLength and ApplyMember. Whether "auto" is allowed is not known here; each caller decides
// that for its property.
flex::Value& LengthField(flex::Style& s, LengthProp p) {
  switch (p) {
    case LengthProp::FlexBasis: return s.flexBasis;
    case LengthProp::Width: return s.width;
    case LengthProp::Height: return s.height;
    case LengthProp::MinWidth: return s.minWidth;
    case LengthProp::MaxWidth: return s.maxWidth;
    case LengthProp::MinHeight: return s.minHeight;
    case LengthProp::MaxHeight: return s.maxHeight;
  }
  return s.width;
}

enum class EdgeProp { Margin, Padding, Position, Border };

// Returns the first of the property's nine values. The index is 0 left, 1 top, 2 right, 3 bottom,
// 4 start, 5 end, 6 horizontal, 7 vertical and 8 all edges; callers taking it from a script must
// check it with EdgeIndex first.
flex::Value* EdgeField(flex::Style& s, EdgeProp p) {
  switch (p) {
    case EdgeProp::Margin: return s.margin;
    case EdgeProp::Padding: return s.padding;
    case EdgeProp::Position: return s.position;
    case EdgeProp::Border: return s.border;
  }
  return s.margin;
}

float ToFloat(const RValue* v) { return static_cast<float>(RValue_AsReal(v)); }

// A length from a script value: a number is points; a text beginning "auto" is
// auto where the property has it; otherwise the number the text begins with (0
// when none), a percentage when "%" follows it, else points.
flex::Value LengthFromValue(RValue* v, bool allowAuto) {
  if (RValue_Kind(*v) != VALUE_STRING) return flex::Value::Points(ToFloat(v));
  const char* text = ZRGetString(v, 0);
  if (text == nullptr) text = "";
  // Only the first four characters are compared, and this comes before the number parsing because
  // "auto" holds no number. Where auto is not allowed, as for margins and the minimum and maximum
  // sizes, the text becomes 0 points.
  if (std::strncmp(text, "auto", 4) == 0) {
    if (allowAuto) return flex::Value::Auto();
    return flex::Value::Points(0);
  }
  char* end = nullptr;
  // strtod leaves end at the first character it did not use, and that character alone decides the
  // unit. "50%" stops at the percent sign and gives 50 percent, "12px" stops at "p" and gives 12
  // points, and "50 %" stops at the blank and so gives 50 points.
  const double d = std::strtod(text, &end);
  if (end == text) return flex::Value::Points(0);
  return *end == '%' ? flex::Value::Percent(static_cast<float>(d)) : flex::Value::Points(static_cast<float>(d));
}

// ---------------------------------------------------------------- struct members

void PutValue(ZRObjectBase* o, const char* key, RValue* v) {
  // Stores the value under the slot of its name and then releases the caller's copy. Every Put
  // helper hands its value over this way, so v must not be used after the call.
  Variable_SetOnObject(o, Variable_FindOrAddSlot(key), ARRAY_NO_INDEX, v);
  RValue_Free(v);
}
void PutReal(ZRObjectBase* o, const char* key, double d) {
  RValue v;
  RValue_FromReal(&v, d);
  v.flags = 0;
  PutValue(o, key, &v);
}
void PutBool(ZRObjectBase* o, const char* key, bool b) {
  RValue v;
  RValue_FromBool(&v, b ? 1 : 0);
  v.flags = 0;
  PutValue(o, key, &v);
}
void PutText(ZRObjectBase* o, const char* key, const std::string& text) {
  RValue v;
  corelib::InitString(&v, text.data(), text.size());
  PutValue(o, key, &v);
}

// Flex_LengthToValue: points as a number, a percentage as its text with "%". A
// length whose value is undefined is not written, which leaves out auto lengths
// (their value is undefined) as well.
void PutLength(ZRObjectBase* o, const char* key, const flex::Value& length) {
  if (std::isnan(length.value)) return;
  if (length.unit == flex::Unit::Percent) {
    std::string text;
    // Whole percentages are written without decimals, so 50 becomes "50%". The bound keeps the
    // cast to long long within its range and also sends an infinite value, which equals its own
    // floor, to the general number formatting below.
    if (length.value == std::floor(length.value) && std::fabs(length.value) < 1e15f) {
      text = std::to_string(static_cast<long long>(length.value));
    } else {
      RValue n;
      RValue_FromReal(&n, length.value);
      n.flags = 0;
      ValueTextScratch scratch(64);
      scratch.Append(&n);
      text = scratch.Text() != nullptr ? scratch.Text() : "";
    }
    PutText(o, key, text + "%");
    return;
  }
  PutReal(o, key, length.value);
}

// A struct value {"value", "unit"}.
void SetLengthStruct(RValue& r, const flex::Value& v) {
  // The struct is complete before the old result is released. The last assignment hands out over
  // to r without a copy, so out must not be freed here. An undefined length gives not-a-number
  // under "value", and "unit" is the engine's unit number.
  RValue out;
  Struct_New(&out);
  PutReal(out.pObj, "value", v.value);
  PutReal(out.pObj, "unit", static_cast<double>(v.unit));
  RValue_Free(&r);
  r = out;
}

// Instances are objects too, but they do not count as structs: neither style sources nor node data
// may be one. The null test comes before m_objectKind is read.
bool IsStruct(const RValue* v) {
  return RValue_Kind(*v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_objectKind != OBJECT_KIND_INSTANCE;
}

// Name, flag and hash are set together, which keeps lookups by text and by hash in step. A null
// name is stored as an empty one and still counts as named.
void SetName(FlexNodeContext* c, const char* name) {
  c->name = name != nullptr ? name : "";
  c->hasName = true;
  c->nameHash = Variable_FindOrAddSlot(c->name.c_str());
}

// The node holds its struct through a raw pointer that the collector does not see, so the global
// container keeps the struct alive. Each attached struct is added once and removed when it is
// replaced or when the node goes; passing null only detaches. Writing c->data directly would break
// that pairing.
void SetData(FlexNodeContext* c, ZRObjectBase* data) {
  if (c->data != nullptr) GC_RemoveGlobalObject(c->data);
  c->data = data;
  if (data != nullptr) GC_AddGlobalObject(data);
}

// ---------------------------------------------------------------- struct keys

enum class Key {
  Nodes, Enum, Number, LengthAuto, Length, Gap, Margin, MarginInline, Padding, Position, Border, Name, Data
};
struct KeyInfo {
  Key key;
  int32_t sub;  // the enumeration, number or length property, the edge or the gutter
};

// Built on the first call and unchanged after that. The map's keys are views, not copies, so the
// characters behind them must live as long as the map: fixed keys point at literals and the
// composed ones at the static names vector.
const std::unordered_map<std::string_view, KeyInfo>& Keys() {
  static const std::unordered_map<std::string_view, KeyInfo> keys = [] {
    std::unordered_map<std::string_view, KeyInfo> k;
    k["nodes"] = {Key::Nodes, 0};
    k["alignContent"] = {Key::Enum, static_cast<int32_t>(EnumProp::AlignContent)};
    k["alignItems"] = {Key::Enum, static_cast<int32_t>(EnumProp::AlignItems)};
    k["alignSelf"] = {Key::Enum, static_cast<int32_t>(EnumProp::AlignSelf)};
    k["display"] = {Key::Enum, static_cast<int32_t>(EnumProp::Display)};
    k["flexDirection"] = {Key::Enum, static_cast<int32_t>(EnumProp::FlexDirection)};
    k["flexWrap"] = {Key::Enum, static_cast<int32_t>(EnumProp::FlexWrap)};
    k["justifyContent"] = {Key::Enum, static_cast<int32_t>(EnumProp::Justify)};
    k["direction"] = {Key::Enum, static_cast<int32_t>(EnumProp::Direction)};
    // "position" sets the position type, just as "positionType" does. The offsets have their own
    // keys, such as "left" and "top", further down.
    k["position"] = {Key::Enum, static_cast<int32_t>(EnumProp::Position)};
    k["positionType"] = {Key::Enum, static_cast<int32_t>(EnumProp::Position)};
    k["aspectRatio"] = {Key::Number, static_cast<int32_t>(NumberProp::AspectRatio)};
    k["flex"] = {Key::Number, static_cast<int32_t>(NumberProp::Flex)};
    k["flexGrow"] = {Key::Number, static_cast<int32_t>(NumberProp::FlexGrow)};
    k["flexShrink"] = {Key::Number, static_cast<int32_t>(NumberProp::FlexShrink)};
    k["flexBasis"] = {Key::LengthAuto, static_cast<int32_t>(LengthProp::FlexBasis)};
    k["width"] = {Key::LengthAuto, static_cast<int32_t>(LengthProp::Width)};
    k["height"] = {Key::LengthAuto, static_cast<int32_t>(LengthProp::Height)};
    k["minWidth"] = {Key::Length, static_cast<int32_t>(LengthProp::MinWidth)};
    k["maxWidth"] = {Key::Length, static_cast<int32_t>(LengthProp::MaxWidth)};
    k["minHeight"] = {Key::Length, static_cast<int32_t>(LengthProp::MinHeight)};
    k["maxHeight"] = {Key::Length, static_cast<int32_t>(LengthProp::MaxHeight)};
    // The number is the index into Style::gap: 0 column, 1 row, 2 both. "gapRow" and "rowGap" are
    // two spellings of the same gutter.
    k["gapColumn"] = {Key::Gap, 0};
    k["gapRow"] = {Key::Gap, 1};
    k["rowGap"] = {Key::Gap, 1};
    k["gap"] = {Key::Gap, 2};
    // The order is that of the engine's edge indices, since the loop counter is stored as the
    // edge.
    static const char* const kEdges[] = {"Left", "Top", "Right", "Bottom", "Start", "End", "Horizontal", "Vertical"};
    static std::vector<std::string> names;  // the keys' storage
    // Eight edges with three prefixes make 24 strings, well within the 64 reserved. The vector
    // must not grow while it is filled: moving a short string moves its characters too, and the
    // views already in the map would then point at released memory. Raise the number when more
    // composed keys are added.
    names.reserve(64);
    for (int32_t e = 0; e < 8; ++e) {
      names.push_back(std::string("margin") + kEdges[e]);
      k[names.back()] = {Key::Margin, e};
      names.push_back(std::string("padding") + kEdges[e]);
      k[names.back()] = {Key::Padding, e};
      names.push_back(std::string("border") + kEdges[e]);
      k[names.back()] = {Key::Border, e};
    }
    // Edge 8 stands for all edges, so the plain key fills that one entry and leaves the single
    // edges as they are.
    k["margin"] = {Key::Margin, 8};
    k["marginInline"] = {Key::MarginInline, 0};
    k["padding"] = {Key::Padding, 8};
    k["border"] = {Key::Border, 8};
    k["borderWidth"] = {Key::Border, 8};
    k["left"] = {Key::Position, 0};
    k["top"] = {Key::Position, 1};
    k["right"] = {Key::Position, 2};
    k["bottom"] = {Key::Position, 3};
    k["start"] = {Key::Position, 4};
    k["end"] = {Key::Position, 5};
    k["horizontal"] = {Key::Position, 6};
    k["vertical"] = {Key::Position, 7};
    k["name"] = {Key::Name, 0};
    k["data"] = {Key::Data, 0};
    return k;
  }();
  return keys;
}

// Applies one struct member to the node. The result is false only for a key that is not in Keys(),
// here or in a nested child; a known key with an unusable value still counts as applied, so that
// one odd value does not fail the whole struct.
bool ApplyMember(Node* node, const char* name, RValue* v) {
  flex::Style& s = node->GetStyle();
  const auto found = Keys().find(name);
  if (found == Keys().end()) {
    g_LastMessage = std::string("unknown flexpanel style key ") + name;
    if (g_MainConsole != nullptr) g_MainConsole->Output("%s\n", g_LastMessage.c_str());
    return false;
  }
  const KeyInfo k = found->second;
  switch (k.key) {
    case Key::Nodes: {
      // Anything but an array is ignored before the old children are touched, so such a value
      // leaves the tree as it was.
      if (RValue_Kind(*v) != VALUE_ARRAY || v->pRefArray == nullptr) return true;
      // The new list replaces the old one. The earlier children are only detached: they keep their
      // table slots, and scripts can still reach them through references they hold.
      node->RemoveAllChildren();
      bool ok = true;
      RefCountedArray* array = v->pRefArray;
      const int32_t n = array->length;
      for (int32_t i = 0; i < n; ++i) {
        // Each element gets a node even when it is no struct, in which case the node keeps the
        // default style. This keeps child positions equal to array positions. The child is linked
        // in before its own members are applied, and its "nodes" member builds the next level by
        // the same path.
        Node* child = Flex_CreateNode();
        node->InsertChild(child, static_cast<size_t>(i));
        // Every element's unknown keys count, not only the last one's.
        if (!Flex_ApplyStruct(child, &array->items[i])) ok = false;
      }
      return ok;
    }
    case Key::Enum: {
      // The struct form takes names, not numbers, and a text that is in no table leaves the
      // property unchanged.
      const int32_t value = EnumFromName(static_cast<EnumProp>(k.sub), ZRGetString(v, 0));
      if (value >= 0) SetEnum(s, static_cast<EnumProp>(k.sub), value);
      return true;
    }
    case Key::Number: NumberField(s, static_cast<NumberProp>(k.sub)) = ToFloat(v); return true;
    case Key::LengthAuto: LengthField(s, static_cast<LengthProp>(k.sub)) = LengthFromValue(v, true); return true;
    case Key::Length: LengthField(s, static_cast<LengthProp>(k.sub)) = LengthFromValue(v, false); return true;
    // Gaps, like the borders below, are plain points and do not go through LengthFromValue, so a
    // percentage is not recognised for them.
    case Key::Gap: s.gap[k.sub] = flex::Value::Points(ToFloat(v)); return true;
    case Key::Margin: s.margin[k.sub] = LengthFromValue(v, false); return true;
    case Key::MarginInline: {
      // The value is converted once and stored under both sides, so the two edges cannot come to
      // differ.
      const flex::Value l = LengthFromValue(v, false);
      s.margin[flex::Left] = l;
      s.margin[flex::Right] = l;
      return true;
    }
    case Key::Padding: s.padding[k.sub] = LengthFromValue(v, false); return true;
    case Key::Position: s.position[k.sub] = LengthFromValue(v, false); return true;
    case Key::Border: s.border[k.sub] = flex::Value::Points(ToFloat(v)); return true;
    case Key::Name: SetName(ContextOf(node), ZRGetString(v, 0)); return true;
    case Key::Data:
      // The wrong type raises an error but still returns true, because the key itself is known.
      // The node keeps the data it had.
      if (!IsStruct(v)) {
        ZRError("flexpanel data must be a struct");
        return true;
      }
      SetData(ContextOf(node), v->pObj);
      return true;
  }
  return true;
}

// ---------------------------------------------------------------- arguments

bool IsFlexRef(const RValue* v) {
  // A reference packs its type into the upper 32 bits and the index into the lower 32. Node 3 is
  // therefore kRefTypeFlexPanel shifted left by 32 with 3 in the low half. The shift is done on
  // the unsigned value so that no sign bits come down with it.
  return RValue_Kind(*v) == VALUE_REF && static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32) == kRefTypeFlexPanel;
}
int32_t RefIndex(const RValue* v) { return static_cast<int32_t>(static_cast<uint32_t>(v->v64)); }

// The live node of argument i; raises "invalid flexpanel node at argument %d".
Node* NodeArg(int argc, RValue* args, int i) {
  if (i < argc && IsFlexRef(&args[i])) {
    // The right reference type does not prove that the node still exists. A deleted node leaves
    // null in its slot and slots are not reused, so an old reference ends in the error below
    // instead of reaching some newer node.
    if (Node* n = Flex_NodeAt(RefIndex(&args[i]))) return n;
  }
  ZRError("invalid flexpanel node at argument %d", i);
  // ZRError can return, depending on the error handling, so callers have to test for null and
  // leave.
  return nullptr;
}

// The one way a node is given to a script. Null becomes undefined, which is how a missing parent
// or an unsuccessful search is reported.
void SetNodeRef(RValue& r, const Node* n) {
  if (n == nullptr)
    corelib::SetUndefined(r);
  else
    corelib::SetRef(r, kRefTypeFlexPanel, Flex_IndexOf(n));
}

// Deletes the node and, when asked, everything below it, children first. Without recursive the
// children stay in the table as nodes of their own.
void DeleteOne(Node* n, bool recursive) {
  if (recursive) {
    // The children are copied out first, so the loop does not depend on what deleting a child does
    // to this node's own list.
    std::vector<Node*> children;
    for (size_t i = 0; i < n->ChildCount(); ++i) children.push_back(n->Child(i));
    for (Node* c : children) DeleteOne(c, true);
  }
  FlexNodeContext* c = ContextOf(n);
  if (c != nullptr) {
    // The data must leave the global container before the context goes, as the context holds the
    // only record of it. Setting the slot to null is what makes later uses of the node's
    // references fail in an orderly way.
    SetData(c, nullptr);
    if (c->index >= 0 && static_cast<size_t>(c->index) < g_Nodes.size()) g_Nodes[static_cast<size_t>(c->index)] = nullptr;
    delete c;
  }
  delete n;
}

// ---------------------------------------------------------------- built-ins

void F_CreateNode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = Flex_CreateNode();
  bool ok = true;
  // With no argument, or undefined, the node is created with its default style. A struct is
  // applied directly, and any other value is read as JSON text.
  if (argc >= 1 && RValue_Kind(args[0]) != VALUE_UNDEFINED) {
    if (IsStruct(&args[0])) {
      ok = Flex_ApplyStruct(n, &args[0]);
    } else {
      RValue parsed;
      RValue_SetUndefined(&parsed);
      const char* text = ZRGetString(args, 0);
      if (!Json_Parse(&parsed, text)) {
        // The node exists already and is returned even when the text cannot be parsed. The result
        // is set before the error is raised, because ZRError may not come back.
        RValue_Free(&parsed);
        SetNodeRef(r, n);
        ZRError("json parsing error - %s", Json_LastError());
        return;
      }
      // Releases the parsed value on every way out of this block, including an exception thrown
      // while the members are applied.
      struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
      } release{&parsed};
      // JSON whose outermost value is not an object, such as an array or a number, is accepted and
      // changes nothing, since Flex_ApplyStruct passes over anything that is not a struct.
      ok = Flex_ApplyStruct(n, &parsed);
    }
  }
  SetNodeRef(r, n);
  // Unknown keys are reported only now, after the known members have been applied and the
  // reference has been handed out.
  if (!ok) ZRError("%s", g_LastMessage.c_str());
}

void F_DeleteNode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  // NodeArg is not used here because it gives the same error for a bad reference and for a deleted
  // node. Looking into the table by hand lets a second deletion of the same node have its own
  // message.
  if (argc < 1 || !IsFlexRef(&args[0]) || RefIndex(&args[0]) < 0 ||
      static_cast<size_t>(RefIndex(&args[0])) >= g_Nodes.size()) {
    ZRError("invalid flexpanel node at argument %d", 0);
    return;
  }
  Node* n = g_Nodes[static_cast<size_t>(RefIndex(&args[0]))];
  if (n == nullptr) {
    ZRError("Flexpanel node has already been deleted");
    return;
  }
  const bool recursive = argc >= 2 && RValue_AsBool(&args[1]);
  DeleteOne(n, recursive);
}

void F_InsertChild(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  Node* child = NodeArg(argc, args, 1);
  if (child == nullptr) return;
  const int32_t index = ZRGetInt32(args, 2);
  // A node has at most one parent. Moving it takes a removal first, as the insertion does not
  // detach it from the old one.
  if (child->Parent() != nullptr) {
    ZRError("cannot insert child that is already added to another flexpanel node");
    return;
  }
  const int32_t count = static_cast<int32_t>(n->ChildCount());
  // An index equal to the count appends. With two children 0, 1 and 2 are accepted, while -1 and 3
  // raise the error.
  if (index < 0 || index > count) {
    ZRError("cannot insert child at index %d, only %d children in this node", index, count);
    return;
  }
  // A node cannot become a child of itself or of its own descendant.
  for (Node* up = n; up != nullptr; up = up->Parent())
    if (up == child) return;
  n->InsertChild(child, static_cast<size_t>(index));
}

void F_RemoveChild(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  // The child is detached, not deleted. It keeps its table slot and its style, and can be inserted
  // elsewhere.
  if (Node* child = NodeArg(argc, args, 1)) n->RemoveChild(child);
}

void F_RemoveAllChildren(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) n->RemoveAllChildren();
}

void F_GetNumChildren(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) corelib::SetReal(r, static_cast<double>(n->ChildCount()));
}

void GetChild(RValue& r, int argc, RValue* args, bool byHash) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr || argc < 2) return;
  // A text is always looked up as a name, in both built-ins. Only a number is read differently: as
  // the name's hash when byHash is set, else as a child index. Both searches start at n itself and
  // go down the whole subtree, while an index reaches direct children only.
  if (RValue_Kind(args[1]) == VALUE_STRING) {
    SetNodeRef(r, Flex_FindNode(n, ZRGetString(args, 1), -1));
  } else if (byHash) {
    SetNodeRef(r, Flex_FindNode(n, nullptr, ZRGetInt32(args, 1)));
  } else {
    const int32_t i = ZRGetInt32(args, 1);
    // A negative index is answered with undefined here, since the cast to size_t would turn it
    // into a huge one.
    SetNodeRef(r, i >= 0 ? n->Child(static_cast<size_t>(i)) : nullptr);
  }
}
void F_GetChild(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetChild(r, argc, args, false); }
void F_GetChildHash(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetChild(r, argc, args, true); }

void F_GetParent(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) SetNodeRef(r, n->Parent());
}

void F_GetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n != nullptr && ContextOf(n)->hasName) corelib::SetString(r, ContextOf(n)->name);
}

void F_SetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n != nullptr) SetName(ContextOf(n), ZRGetString(args, 1));
}

void F_GetData(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  FlexNodeContext* c = ContextOf(n);
  // The first read of a node without data creates an empty struct and attaches it, so what a
  // script writes into the result stays with the node and the next read gives the same struct. As
  // a side effect, Flex_NodeToStruct includes "data" from then on.
  if (c->data == nullptr) {
    RValue fresh;
    Struct_New(&fresh);
    SetData(c, fresh.pObj);
  }
  RValue_Free(&r);
  RValue_FromObject(&r, c->data);
  r.flags = 0;
}

void F_SetData(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  // A value that is not a struct is passed over silently and the old data stays, unlike the "data"
  // key of a style struct, which raises an error.
  if (n != nullptr && argc >= 2 && IsStruct(&args[1])) SetData(ContextOf(n), args[1].pObj);
}

void F_GetStruct(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) Flex_NodeToStruct(n, &r);
}

// A missing or undefined size becomes not-a-number, the value that stands for "not set" throughout
// the style code. A plain 0 would instead be a real size of nothing.
float SizeArg(int argc, RValue* args, int i) {
  if (i >= argc || RValue_Kind(args[i]) == VALUE_UNDEFINED) return NAN;
  return static_cast<float>(ZRGetReal(args, i));
}

void F_CalculateLayout(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const float w = SizeArg(argc, args, 1), h = SizeArg(argc, args, 2);
  const int32_t d = argc >= 4 ? ZRGetInt32(args, 3) : 0;
  // The direction is checked before the cast. 0 to 2 are inherit, left-to-right and right-to-left;
  // any other number falls back to left-to-right.
  n->CalculateLayout(w, h, d >= 0 && d <= 2 ? static_cast<flex::Direction>(d) : flex::Direction::LTR);
}

void F_LayoutGetPosition(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  // Relative is the default. Absolute positions are given only when the second argument is
  // present, not undefined, and false.
  const bool relative = !(argc >= 2 && RValue_Kind(args[1]) != VALUE_UNDEFINED && !RValue_AsBool(&args[1]));
  float x = 0, y = 0;
  if (!relative) {
    // A layout position counts from the parent, so the absolute one adds those of all ancestors. A
    // node at left 10 in a parent at 20 under a root at 5 is reported at 35. The node's own
    // position is left out of the sum, as it is added below.
    for (Node* up = n->Parent(); up != nullptr; up = up->Parent()) {
      x += up->GetLayout().left;
      y += up->GetLayout().top;
    }
  }
  const flex::Layout& l = n->GetLayout();
  RValue out;
  Struct_New(&out);
  ZRObjectBase* o = out.pObj;
  PutReal(o, "left", l.left + x);
  PutReal(o, "top", l.top + y);
  PutReal(o, "width", l.width);
  PutReal(o, "height", l.height);
  // The ancestors' sums are added to bottom and right as well, so all four numbers move by the
  // same offset.
  PutReal(o, "bottom", l.bottom + y);
  PutReal(o, "right", l.right + x);
  PutBool(o, "hadOverflow", l.hadOverflow);
  PutReal(o, "direction", static_cast<double>(l.direction));
  // The engine's order is left, top, right, bottom, which is why right reads index 2 and top index
  // 1.
  PutReal(o, "paddingLeft", l.padding[0]);
  PutReal(o, "paddingRight", l.padding[2]);
  PutReal(o, "paddingTop", l.padding[1]);
  PutReal(o, "paddingBottom", l.padding[3]);
  PutReal(o, "marginLeft", l.margin[0]);
  PutReal(o, "marginRight", l.margin[2]);
  PutReal(o, "marginTop", l.margin[1]);
  PutReal(o, "marginBottom", l.margin[3]);
  RValue_Free(&r);
  r = out;
}

// The style getters and setters, one template per kind of property.
template <EnumProp P>
void F_GetEnum(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) corelib::SetReal(r, GetEnum(n->GetStyle(), P));
}
template <EnumProp P>
void F_SetEnum(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  // Numbers outside the property's range leave the style as it was, with no error; SetEnum does
  // the check.
  if (Node* n = NodeArg(argc, args, 0)) SetEnum(n->GetStyle(), P, ZRGetInt32(args, 1));
}
template <NumberProp P>
void F_GetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) corelib::SetReal(r, NumberGet(n->GetStyle(), P));
}
template <NumberProp P>
void F_SetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) NumberField(n->GetStyle(), P) = static_cast<float>(ZRGetReal(args, 1));
}
template <LengthProp P>
void F_GetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  if (Node* n = NodeArg(argc, args, 0)) SetLengthStruct(r, LengthField(n->GetStyle(), P));
}
// Units 1 points, 2 percent; 3 auto where kAuto; any other: auto when kOtherAuto,
// else nothing.
template <LengthProp P, bool kAuto, bool kOtherAuto>
void F_SetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const float value = static_cast<float>(ZRGetReal(args, 1));
  const int32_t unit = ZRGetInt32(args, 2);
  flex::Value& field = LengthField(n->GetStyle(), P);
  // The flags given in the entry table decide about auto. Width and height turn to auto for 3 and
  // for every other unit but 1 and 2, flex basis only for 3, and the minimum and maximum sizes for
  // none, where such a unit leaves the field unchanged.
  if (unit == 1)
    field = flex::Value::Points(value);
  else if (unit == 2)
    field = flex::Value::Percent(value);
  else if ((unit == 3 && kAuto) || kOtherAuto)
    field = flex::Value::Auto();
}

// Shared range check for the script-given indices: nine edges or three gutters, depending on
// count.
bool EdgeIndex(int32_t e, int32_t count) { return e >= 0 && e < count; }

template <EdgeProp P>
void F_GetEdge(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const int32_t e = ZRGetInt32(args, 1);
  // An index outside 0 to 8 reads as an undefined length instead of raising an error. A border
  // then gives not-a-number, and the other properties give a struct whose "value" is not-a-number.
  const flex::Value v = EdgeIndex(e, 9) ? EdgeField(n->GetStyle(), P)[e] : flex::Value::Undefined();
  if (P == EdgeProp::Border)
    corelib::SetReal(r, v.value);
  else
    SetLengthStruct(r, v);
}
template <EdgeProp P>
void F_SetEdge(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const int32_t e = ZRGetInt32(args, 1);
  const float value = static_cast<float>(ZRGetReal(args, 2));
  // Edges set through here are always in points. Of the edge properties only position has a setter
  // that takes a unit, F_SetPosition.
  if (EdgeIndex(e, 9)) EdgeField(n->GetStyle(), P)[e] = flex::Value::Points(value);
}

void F_GetGap(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const int32_t g = ZRGetInt32(args, 1);
  // Gaps come back as a bare number, as borders do, and as not-a-number when unset or when the
  // gutter index is outside 0 to 2.
  corelib::SetReal(r, EdgeIndex(g, 3) ? n->GetStyle().gap[g].value : NAN);
}
void F_SetGap(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const int32_t g = ZRGetInt32(args, 1);
  const float value = static_cast<float>(ZRGetReal(args, 2));
  if (EdgeIndex(g, 3)) n->GetStyle().gap[g] = flex::Value::Points(value);
}
void F_SetPosition(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(r);
  Node* n = NodeArg(argc, args, 0);
  if (n == nullptr) return;
  const int32_t e = ZRGetInt32(args, 1);
  const float value = static_cast<float>(ZRGetReal(args, 2));
  const int32_t unit = ZRGetInt32(args, 3);
  if (!EdgeIndex(e, 9)) return;
  // Offsets are in points or percent only; any other unit, auto included, leaves the edge as it
  // was.
  if (unit == 1) n->GetStyle().position[e] = flex::Value::Points(value);
  if (unit == 2) n->GetStyle().position[e] = flex::Value::Percent(value);
}

// Joins the common prefix to the name at compile time. Template arguments with commas need their
// own parentheses in the table below, as the preprocessor would otherwise split them into several
// macro arguments.
#define FLEX_ENTRY(name, fn, count, reads) CORELIB_ENTRY("flexpanel_" name, fn, count, reads)

// Everything scripts can call here. The three entries written with -1 are functions with optional
// arguments, which look at argc themselves.
const CoreLibEntry kFlexEntries[] = {
    {"flexpanel_create_node", F_CreateNode, -1},
    {"flexpanel_delete_node", F_DeleteNode, -1},
    FLEX_ENTRY("node_insert_child", F_InsertChild, 3, 3),
    FLEX_ENTRY("node_remove_child", F_RemoveChild, 2, 2),
    FLEX_ENTRY("node_remove_all_children", F_RemoveAllChildren, 1, 1),
    FLEX_ENTRY("node_get_num_children", F_GetNumChildren, 1, 1),
    FLEX_ENTRY("node_get_child", F_GetChild, 2, 2),
    FLEX_ENTRY("node_get_child_hash", F_GetChildHash, 2, 2),
    FLEX_ENTRY("node_get_parent", F_GetParent, 1, 1),
    FLEX_ENTRY("node_get_name", F_GetName, 1, 1),
    FLEX_ENTRY("node_set_name", F_SetName, 2, 2),
    FLEX_ENTRY("node_get_data", F_GetData, 1, 1),
    FLEX_ENTRY("node_set_data", F_SetData, 2, 2),
    FLEX_ENTRY("node_get_struct", F_GetStruct, 1, 1),
    FLEX_ENTRY("calculate_layout", F_CalculateLayout, 4, 4),
    {"flexpanel_node_layout_get_position", F_LayoutGetPosition, -1},
    FLEX_ENTRY("node_style_get_align_content", F_GetEnum<EnumProp::AlignContent>, 1, 1),
    FLEX_ENTRY("node_style_get_align_items", F_GetEnum<EnumProp::AlignItems>, 1, 1),
    FLEX_ENTRY("node_style_get_align_self", F_GetEnum<EnumProp::AlignSelf>, 1, 1),
    FLEX_ENTRY("node_style_get_direction", F_GetEnum<EnumProp::Direction>, 1, 1),
    FLEX_ENTRY("node_style_get_display", F_GetEnum<EnumProp::Display>, 1, 1),
    FLEX_ENTRY("node_style_get_flex_direction", F_GetEnum<EnumProp::FlexDirection>, 1, 1),
    FLEX_ENTRY("node_style_get_flex_wrap", F_GetEnum<EnumProp::FlexWrap>, 1, 1),
    FLEX_ENTRY("node_style_get_justify_content", F_GetEnum<EnumProp::Justify>, 1, 1),
    FLEX_ENTRY("node_style_get_position_type", F_GetEnum<EnumProp::Position>, 1, 1),
    FLEX_ENTRY("node_style_get_aspect_ratio", F_GetNumber<NumberProp::AspectRatio>, 1, 1),
    FLEX_ENTRY("node_style_get_flex", F_GetNumber<NumberProp::Flex>, 1, 1),
    FLEX_ENTRY("node_style_get_flex_grow", F_GetNumber<NumberProp::FlexGrow>, 1, 1),
    FLEX_ENTRY("node_style_get_flex_shrink", F_GetNumber<NumberProp::FlexShrink>, 1, 1),
    FLEX_ENTRY("node_style_get_border", F_GetEdge<EdgeProp::Border>, 2, 2),
    FLEX_ENTRY("node_style_get_gap", F_GetGap, 2, 2),
    FLEX_ENTRY("node_style_get_flex_basis", F_GetLength<LengthProp::FlexBasis>, 1, 1),
    FLEX_ENTRY("node_style_get_width", F_GetLength<LengthProp::Width>, 1, 1),
    FLEX_ENTRY("node_style_get_height", F_GetLength<LengthProp::Height>, 1, 1),
    FLEX_ENTRY("node_style_get_min_width", F_GetLength<LengthProp::MinWidth>, 1, 1),
    FLEX_ENTRY("node_style_get_max_width", F_GetLength<LengthProp::MaxWidth>, 1, 1),
    FLEX_ENTRY("node_style_get_min_height", F_GetLength<LengthProp::MinHeight>, 1, 1),
    FLEX_ENTRY("node_style_get_max_height", F_GetLength<LengthProp::MaxHeight>, 1, 1),
    FLEX_ENTRY("node_style_get_margin", F_GetEdge<EdgeProp::Margin>, 2, 2),
    FLEX_ENTRY("node_style_get_padding", F_GetEdge<EdgeProp::Padding>, 2, 2),
    FLEX_ENTRY("node_style_get_position", F_GetEdge<EdgeProp::Position>, 2, 2),
    FLEX_ENTRY("node_style_set_align_content", F_SetEnum<EnumProp::AlignContent>, 2, 2),
    FLEX_ENTRY("node_style_set_align_items", F_SetEnum<EnumProp::AlignItems>, 2, 2),
    FLEX_ENTRY("node_style_set_align_self", F_SetEnum<EnumProp::AlignSelf>, 2, 2),
    FLEX_ENTRY("node_style_set_direction", F_SetEnum<EnumProp::Direction>, 2, 2),
    FLEX_ENTRY("node_style_set_display", F_SetEnum<EnumProp::Display>, 2, 2),
    FLEX_ENTRY("node_style_set_flex_direction", F_SetEnum<EnumProp::FlexDirection>, 2, 2),
    FLEX_ENTRY("node_style_set_flex_wrap", F_SetEnum<EnumProp::FlexWrap>, 2, 2),
    FLEX_ENTRY("node_style_set_justify_content", F_SetEnum<EnumProp::Justify>, 2, 2),
    FLEX_ENTRY("node_style_set_position_type", F_SetEnum<EnumProp::Position>, 2, 2),
    FLEX_ENTRY("node_style_set_aspect_ratio", F_SetNumber<NumberProp::AspectRatio>, 2, 2),
    FLEX_ENTRY("node_style_set_flex", F_SetNumber<NumberProp::Flex>, 2, 2),
    FLEX_ENTRY("node_style_set_flex_grow", F_SetNumber<NumberProp::FlexGrow>, 2, 2),
    FLEX_ENTRY("node_style_set_flex_shrink", F_SetNumber<NumberProp::FlexShrink>, 2, 2),
    FLEX_ENTRY("node_style_set_border", F_SetEdge<EdgeProp::Border>, 3, 3),
    FLEX_ENTRY("node_style_set_margin", F_SetEdge<EdgeProp::Margin>, 3, 3),
    FLEX_ENTRY("node_style_set_padding", F_SetEdge<EdgeProp::Padding>, 3, 3),
    FLEX_ENTRY("node_style_set_gap", F_SetGap, 3, 3),
    FLEX_ENTRY("node_style_set_position", F_SetPosition, 4, 4),
    FLEX_ENTRY("node_style_set_flex_basis", (F_SetLength<LengthProp::FlexBasis, true, false>), 3, 3),
    FLEX_ENTRY("node_style_set_width", (F_SetLength<LengthProp::Width, true, true>), 3, 3),
    FLEX_ENTRY("node_style_set_height", (F_SetLength<LengthProp::Height, true, true>), 3, 3),
    FLEX_ENTRY("node_style_set_min_width", (F_SetLength<LengthProp::MinWidth, false, false>), 3, 3),
    FLEX_ENTRY("node_style_set_max_width", (F_SetLength<LengthProp::MaxWidth, false, false>), 3, 3),
    FLEX_ENTRY("node_style_set_min_height", (F_SetLength<LengthProp::MinHeight, false, false>), 3, 3),
    FLEX_ENTRY("node_style_set_max_height", (F_SetLength<LengthProp::MaxHeight, false, false>), 3, 3),
};

}  // namespace

// ---------------------------------------------------------------- operations

Node* Flex_CreateNode() {
  // Every node has to be made here: the other functions expect a context and a table slot. The
  // index is the table's size before the push, so it is the slot that the node then takes.
  Node* n = new Node();
  auto* c = new FlexNodeContext();
  c->index = static_cast<int32_t>(g_Nodes.size());
  n->context = c;
  // Grows the table by half, starting from ten: capacities of 10, 15, 22 and 33 follow one
  // another. The table only ever gets longer until Flex_FreeAll, because deleted slots stay in it.
  if (g_Nodes.size() == g_Nodes.capacity()) g_Nodes.reserve(g_Nodes.capacity() < 10 ? 10 : g_Nodes.capacity() * 3 / 2);
  g_Nodes.push_back(n);
  return n;
}

// Null for an index outside the table as well as for a deleted node, so a caller needs one test
// for both.
Node* Flex_NodeAt(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_Nodes.size() ? g_Nodes[static_cast<size_t>(index)] : nullptr;
}

int32_t Flex_IndexOf(const Node* node) { return node != nullptr ? ContextOf(node)->index : -1; }

bool Flex_ApplyStruct(Node* node, const RValue* value) {
  // Nothing to apply counts as success, and so does a struct without members. False means only
  // that some key, at any depth, was unknown.
  if (node == nullptr || !IsStruct(value)) return true;
  ZRObjectBase* object = value->pObj;
  const MemberMap* members = object->m_members;
  if (members == nullptr) return true;
  // The members are gathered first: applying them may run script code (text
  // conversions) that changes the struct.
  std::vector<std::pair<std::string, RValue>> list;
  for (int32_t i = 0; i < members->capacity; ++i) {
    const MemberMapEntry e = members->entries[i];
    // Passes over table places that hold no member and members that were never given a value. The
    // marker slot below is internal to structs and would otherwise be taken for a style key.
    if (e.hash == 0 || e.cell == nullptr || RValue_Kind(*e.cell) == VALUE_UNSET) continue;
    if (e.slot == STATIC_STRUCT_MARKER_SLOT) continue;
    const char* name = Variable_GetName(e.slot);
    if (name == nullptr) continue;
    RValue copy;
    // Each value is copied with its own hold on what it refers to, so it stays usable even when
    // the struct changes or drops the member during the loop below.
    RValue_Copy(&copy, e.cell);
    list.emplace_back(name, copy);
  }
  // Frees the gathered copies on every way out, also when a member raises an error that leaves by
  // an exception.
  struct Release {
    std::vector<std::pair<std::string, RValue>>* list;
    ~Release() {
      for (auto& m : *list) RValue_Free(&m.second);
    }
  } release{&list};
  // An unknown key does not stop the loop; the remaining members are still applied. They come in
  // the order of the member table, not as written, so of two keys for the same field, such as
  // "gapRow" and "rowGap", the one later in that order wins.
  bool ok = true;
  for (auto& m : list)
    if (!ApplyMember(node, m.first.c_str(), &m.second)) ok = false;
  return ok;
}

// The counterpart of Flex_ApplyStruct: a new struct with the properties that differ from their
// defaults, the data and the children, recursively. The result is replaced only at the end, once
// the struct is complete.
void Flex_NodeToStruct(Node* node, RValue* result) {
  RValue out;
  Struct_New(&out);
  ZRObjectBase* o = out.pObj;
  const FlexNodeContext* c = ContextOf(node);
  const flex::Style& s = node->GetStyle();
  if (c->hasName) PutText(o, "name", c->name);
  if (c->data != nullptr) {
    // The struct refers to the node's own data object, not to a copy, so a change made through
    // either one shows in both.
    RValue d;
    RValue_FromObject(&d, c->data);
    d.flags = 0;
    Variable_SetOnObject(o, Variable_FindOrAddSlot("data"), ARRAY_NO_INDEX, &d);
  }
  // Writes an enumeration by name unless it has the value given as unless, which is that
  // property's default. A node with alignItems 4 has no "alignItems" member, while 2 gives
  // "center".
  auto putEnum = [&](const char* key, EnumProp p, int32_t unless, auto& table) {
    const int32_t v = GetEnum(s, p);
    if (v != unless) PutText(o, key, NameOfValue(table, v));
  };
  putEnum("alignContent", EnumProp::AlignContent, 1, kAlignNames);
  putEnum("alignItems", EnumProp::AlignItems, 4, kAlignNames);
  putEnum("alignSelf", EnumProp::AlignSelf, 0, kAlignNames);
  if (!std::isnan(s.aspectRatio)) PutReal(o, "aspectRatio", s.aspectRatio);
  putEnum("display", EnumProp::Display, 0, kDisplayNames);
  if (!std::isnan(s.flex)) PutReal(o, "flex", s.flex);
  // The test goes through NumberGet because an unset field is not-a-number, which would compare as
  // different from 0 and be written out.
  if (NumberGet(s, NumberProp::FlexGrow) != 0) PutReal(o, "flexGrow", s.flexGrow);
  if (NumberGet(s, NumberProp::FlexShrink) != 0) PutReal(o, "flexShrink", s.flexShrink);
  PutLength(o, "flexBasis", s.flexBasis);
  putEnum("flexDirection", EnumProp::FlexDirection, 0, kFlexDirectionNames);
  putEnum("flexWrap", EnumProp::FlexWrap, 0, kWrapNames);
  // Listed in the order of the gap indices: column, row, both.
  const char* gaps[] = {"gapColumn", "gapRow", "gap"};
  for (int32_t g = 0; g < 3; ++g)
    if (!std::isnan(s.gap[g].value)) PutReal(o, gaps[g], s.gap[g].value);
  putEnum("justifyContent", EnumProp::Justify, 0, kJustifyNames);
  putEnum("direction", EnumProp::Direction, 0, kDirectionNames);
  // The ninth, empty ending belongs to the all-edges entry, so index 8 gives the plain "margin",
  // "padding" or "border" and index 0 gives "marginLeft" and so on.
  static const char* const kEdges[] = {"Left", "Top", "Right", "Bottom", "Start", "End", "Horizontal", "Vertical", ""};
  for (int32_t e = 0; e < 9; ++e) PutLength(o, (std::string("margin") + kEdges[e]).c_str(), s.margin[e]);
  for (int32_t e = 0; e < 9; ++e) PutLength(o, (std::string("padding") + kEdges[e]).c_str(), s.padding[e]);
  const std::pair<const char*, int32_t> positions[] = {{"left", 0},  {"right", 2},      {"bottom", 3},
                                                       {"top", 1},   {"start", 4},      {"end", 5},
                                                       {"horizontal", 6}, {"vertical", 7}, {"position", 8}};
  for (const auto& p : positions) PutLength(o, p.first, s.position[p.second]);
  for (int32_t e = 0; e < 9; ++e)
    if (!std::isnan(s.border[e].value)) PutReal(o, (std::string("border") + kEdges[e]).c_str(), s.border[e].value);
  putEnum("positionType", EnumProp::Position, 1, kPositionNames);
  PutLength(o, "minWidth", s.minWidth);
  PutLength(o, "maxWidth", s.maxWidth);
  PutLength(o, "minHeight", s.minHeight);
  PutLength(o, "maxHeight", s.maxHeight);
  PutLength(o, "width", s.width);
  PutLength(o, "height", s.height);
  if (node->ChildCount() > 0) {
    const int32_t n = static_cast<int32_t>(node->ChildCount());
    RValue nodes;
    RValue_SetUndefined(&nodes);
    RefCountedArray* array = Array_NewWithLength(n);
    // The array belongs to nodes from here on, before the children are built, so it has an owner
    // throughout the recursion.
    RValue_SetArray(&nodes, array);
    for (int32_t i = 0; i < n; ++i) {
      RValue child;
      RValue_SetUndefined(&child);
      Flex_NodeToStruct(node->Child(static_cast<size_t>(i)), &child);
      RValue* slot = &array->items[i];
      // The slot's old value is released and the child's struct moved in without a copy, so child
      // is not freed. This plain store goes past the usual array setters, which is why the
      // collector is told of the new link by hand on the next line.
      RValue_Free(slot);
      *slot = child;
      ObjectGC_Barrier(reinterpret_cast<ZRObjectBase*>(array->holder), child.pObj);
    }
    PutValue(o, "nodes", &nodes);
  }
  RValue_Free(result);
  *result = out;
}

Node* Flex_FindNode(Node* node, const char* name, int32_t hash) {
  // Searches depth first, the node itself before its children, and gives the first match. With
  // duplicate names the earliest in that order is found.
  if (node == nullptr) return nullptr;
  const FlexNodeContext* c = ContextOf(node);
  // A name, when given, is compared as text and the hash is ignored. Unnamed nodes are ruled out
  // in both cases; without that test a search for hash -1 would match all of them, since -1 is
  // their initial nameHash.
  if (name != nullptr ? (c->hasName && c->name == name) : (c->hasName && c->nameHash == hash)) return node;
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (Node* found = Flex_FindNode(node->Child(i), name, hash)) return found;
  return nullptr;
}

void Flex_FreeAll() {
  // Runs in three passes, because nodes point at each other. The first one detaches the script
  // data and deletes the contexts while all the nodes still exist, and clears the pointer so that
  // no node keeps one to a deleted context.
  for (Node* n : g_Nodes) {
    if (n == nullptr) continue;
    FlexNodeContext* c = ContextOf(n);
    if (c != nullptr) SetData(c, nullptr);
    delete c;
    n->context = nullptr;
  }
  // Parents and children are all in the table: the links go with the nodes.
  for (Node* n : g_Nodes) {
    if (n == nullptr) continue;
    // All links are undone before the first node is deleted, so no parent or child pointer
    // followed here can lead to a node that is gone.
    n->RemoveAllChildren();
    if (Node* parent = n->Parent()) parent->RemoveChild(n);
  }
  for (Node* n : g_Nodes) delete n;
  g_Nodes.clear();
  // Gives the memory back as well, so the next Flex_CreateNode starts again at index 0 with a
  // small table. References from before then no longer name the nodes they were made for.
  g_Nodes.shrink_to_fit();
  g_LastMessage.clear();
}

void Flex_RegisterFunctions() { corelib::RegisterTable(kFlexEntries, sizeof kFlexEntries / sizeof kFlexEntries[0]); }

// Computed from the same array that is registered, so the count follows the table without a number
// to keep up to date.
int32_t Flex_RegisteredCount() { return static_cast<int32_t>(sizeof kFlexEntries / sizeof kFlexEntries[0]); }
