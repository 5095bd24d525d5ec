// The part catalogue, its queries, names and texts in the running game: the
// catalogue is checked row by row against its table, the queries against tag
// lists, ownership and name values, the names against the join each language uses.
#include <map>
#include <set>

#include "game/parts/Inventory.h"

#include "tests/game/parts/PartsFixture.h"

namespace parts_test {
namespace {

// Runs the game's part scripts and compares what they return with a table that states each part's
// expected fields. A row's place in the table is also its index in the game's list, and its global
// name fetches the same record by another path. Records are shared, not copied: a count set
// through a global shows up in the queries that walk the list, and the ownership tests rely on
// this. Ownership counts start from the three rows marked 1 in the last column. Within a row the
// tag order matters, since the last tag is read as the part's ability.
struct CatalogueRow {
  const char* global;
  const char* workingName;
  const char* nameKey;
  const char* suffixKey;
  double price, accel, topSpin, balance, weight;
  std::vector<int> tags;
  double owned;
};

// The catalogue as the game's design gives it, in catalogue order.
const CatalogueRow kCatalogue[] = {
    {"ARing_1", "Basic ARing", "partA1", "pASuffix", 29, 0, 0, 0, 2, {0, 3, 7, 66, 9}, 1},
    {"ARing_2", "Catholic Aring", "partA2", "pASuffix", 29, 0, -5, 5, 5, {0, 3, 7, 13}, 0},
    {"ARing_3", "Satanic Aring", "partA3", "pASuffix", 29, 5, 0, 0, 10, {0, 3, 7, 78, 12}, 0},
    {"ARing_4", "$$$ Arring", "partA4", "pASuffix", 29, 0, -5, -5, 1, {0, 3, 7, 15}, 0},
    {"ARing_5", "Twisties aring", "partA5", "pASuffix", 29, 0, 0, 5, 1, {0, 3, 7, 76, 18}, 0},
    {"ARing_6", "Dart Lord aring", "partA6", "pASuffix", 29, 5, 5, -5, 5, {0, 3, 7, 70, 20}, 0},
    {"ARing_7", "time wizard aring", "partA7", "pASuffix", 29, 0, -5, 5, 1, {0, 3, 7, 72, 26}, 0},
    {"ARing_8", "Nuclear aring", "partA8", "pASuffix", 29, -5, 5, 5, 1, {0, 3, 7, 71, 28}, 0},
    {"ARing_9", "Hateful aring", "partA9", "pASuffix", 29, -5, -5, 5, 10, {0, 3, 7, 73, 25}, 0},
    {"ARing_10", "Acursed aring", "partA10", "pASuffix", 29, 5, 0, 0, 1, {0, 3, 7, 32}, 0},
    {"ARing_11", "Children's aring", "partA11", "pASuffix", 29, 5, 0, -5, 10, {0, 3, 7, 18}, 0},
    {"ARing_12", "Anti power aring", "partA12", "pASuffix", 29, 5, -5, 5, 1, {0, 3, 7, 37}, 0},
    {"ARing_13", "Devils aring", "partA13", "pASuffix", 29, -5, -5, -5, 10, {2, 3, 7, 36}, 0},
    {"ARing_14", "Accelerator aring", "partA14", "pASuffix", 29, -5, 5, 5, 5, {2, 3, 7, 42}, 0},
    {"ARing_15", "Bone aring", "partA15", "pASuffix", 29, 5, 0, 5, 2, {2, 3, 7, 43}, 0},
    {"ARing_16", "Iron aring", "partA16", "pASuffix", 29, 0, 5, 5, 1, {2, 3, 7, 74, 44}, 0},
    {"ARing_17", "Timer Damage Aura aring", "partA17", "pASuffix", 29, 5, -5, -5, 10, {2, 3, 7, 46}, 0},
    {"ARing_18", "Even Stevens aring", "partA18", "pASuffix", 29, 5, 5, 5, 1, {2, 3, 7, 50}, 0},
    {"ARing_19", "Accountant aring", "partA19", "pASuffix", 29, 5, -5, -5, 10, {2, 3, 7, 52}, 0},
    {"ARing_20", "Poison Aura aring", "partA20", "pASuffix", 29, 0, 5, 0, 10, {2, 3, 7, 75, 57}, 0},
    {"ARing_21", "Pro ARing", "partA21", "pASuffix", 29, 0, 5, 5, 10, {0, 3, 7, 10}, 0},
    {"ARing_22", "Rival ARing", "partA22", "pASuffix", 29, 5, 5, -5, 5, {0, 3, 7, 67, 11}, 0},
    {"ARing_23", "Healing ARing", "partA23", "pASuffix", 29, -5, 5, -5, 5, {0, 3, 7, 69, 61}, 0},
    {"ARing_24", "Damaging ARing", "partA24", "pASuffix", 29, 5, 0, 0, 10, {0, 3, 7, 68, 62}, 0},
    {"ARing_25", "Webbing ARing", "partA25", "pASuffix", 29, 5, -5, 5, 2, {0, 3, 7, 77, 65}, 0},
    {"ARing_26", "MrX ARing", "partA25", "pASuffix", 29, 5, 5, 5, 5, {2, 3, 79, 28}, 0},
    {"WRing_1", "Basic wring", "partW1", "pWSuffix", 29, 0, 0, 0, 2, {0, 4, 7, 66, 73, 8}, 1},
    {"WRing_2", "Satanic wring", "partW2", "pWSuffix", 29, 0, -5, 0, 10, {0, 4, 7, 74, 23}, 0},
    {"WRing_3", "Catholic wring", "partW3", "pWSuffix", 29, 0, -5, 5, 5, {0, 4, 7, 13}, 0},
    {"WRing_4", "$$$ wring", "partW4", "pWSuffix", 29, 5, 0, -5, 1, {2, 4, 7, 14}, 0},
    {"WRing_5", "Rock Lee wring", "partW5", "pWSuffix", 29, 0, 0, 0, 10, {2, 4, 7, 19}, 0},
    {"WRing_6", "Punished wring", "partW6", "pWSuffix", 29, 0, 0, 5, 10, {2, 4, 7, 17}, 0},
    {"WRing_7", "Denial wring", "partW7", "pWSuffix", 29, 0, 5, 5, 1, {2, 4, 7, 30}, 0},
    {"WRing_8", "Detox wring", "partW8", "pWSuffix", 29, 5, 5, 5, 1, {2, 4, 7, 29}, 0},
    {"WRing_9", "Theifs wring", "partW9", "pWSuffix", 29, 5, 5, 5, 1, {2, 4, 7, 67, 33}, 0},
    {"WRing_10", "Doughnut wring", "partW10", "pWSuffix", 29, 0, -5, 5, 10, {2, 4, 7, 77, 18}, 0},
    {"WRing_11", "Shield wring", "partW11", "pWSuffix", 29, 0, -5, 5, 5, {2, 4, 7, 78, 38}, 0},
    {"WRing_12", "Inverted wring", "partW12", "pWSuffix", 29, 0, 0, 5, 5, {2, 4, 7, 70, 40}, 0},
    {"WRing_13", "Aura Drain wring", "partW13", "pWSuffix", 29, 5, -5, 5, 1, {2, 4, 7, 75, 45}, 0},
    {"WRing_14", "Ghostly wring", "partW14", "pWSuffix", 29, 0, 5, 0, 1, {2, 4, 7, 72, 47}, 0},
    {"WRing_15", "Vampire wring", "partW15", "pWSuffix", 29, 0, 0, 0, 1, {2, 4, 7, 49}, 0},
    {"WRing_16", "Create Bomb wring", "partW16", "pWSuffix", 29, 5, 0, -5, 1, {2, 4, 7, 71, 76, 79, 53}, 0},
    {"WRing_17", "Create Barriers wring", "partW17", "pWSuffix", 29, 5, 5, -5, 10, {2, 4, 7, 54}, 0},
    {"WRing_18", "PCube gain SPin from Opp wring", "partW18", "pWSuffix", 29, 5, -5, -5, 10, {2, 4, 7, 55}, 0},
    {"WRing_19", "Pro wring", "partW19", "pWSuffix", 29, 0, 5, 5, 10, {2, 4, 7, 10}, 0},
    {"WRing_20", "Elite wring", "partW20", "pWSuffix", 29, 5, 5, -5, 5, {2, 4, 7, 11}, 0},
    {"WRing_21", "Healing wring", "partW21", "pWSuffix", 29, -5, 5, -5, 5, {2, 4, 7, 69, 61}, 0},
    {"WRing_22", "Damaging wring", "partW22", "pWSuffix", 29, 5, 0, 0, 1, {2, 4, 7, 68, 62}, 0},
    {"WRing_23", "Buy Spin wring", "partW23", "pWSuffix", 29, 0, 0, 0, 10, {2, 4, 7, 48}, 0},
    {"WRing_24", "Double Target wring", "partW24", "pWSuffix", 29, 5, -5, 5, 10, {2, 4, 7, 64}, 0},
    {"SpinTip_1", "Basic tip", "partT1", "pTSuffix", 29, 0, 0, 0, 2, {0, 5, 7, 66, 8}, 1},
    {"SpinTip_2", "Satanic tip", "partT2", "pTSuffix", 29, 0, -5, 0, 10, {0, 5, 7, 73, 77, 22}, 0},
    {"SpinTip_3", "catholic tip", "partT3", "pTSuffix", 29, 0, -5, 5, 1, {0, 5, 7, 74, 24}, 0},
    {"SpinTip_4", "$$$ tip", "partT4", "pTSuffix", 29, -5, 0, -5, 1, {0, 5, 7, 16}, 0},
    {"SpinTip_5", "Just the tip", "partT5", "pTSuffix", 29, 5, 0, 0, 5, {0, 5, 7, 70, 21}, 0},
    {"SpinTip_6", "Red Dot tip", "partT6", "pTSuffix", 29, 5, 5, 5, 1, {0, 5, 7, 71, 79, 27}, 0},
    {"SpinTip_7", "Charitable tip", "partT7", "pTSuffix", 29, 5, 5, -5, 5, {0, 5, 7, 31}, 0},
    {"SpinTip_8", "Doubling tip", "partT8", "pTSuffix", 29, 0, 5, 5, 1, {0, 5, 7, 75, 34}, 0},
    {"SpinTip_9", "Weight damage tip", "partT9", "pTSuffix", 29, 5, -5, 5, 1, {2, 5, 7, 78, 35}, 0},
    {"SpinTip_10", "Keep the Tip", "partT10", "pTSuffix", 29, 5, -5, -5, 1, {2, 5, 7, 39}, 0},
    {"SpinTip_11", "Wizard's Tip", "partT11", "pTSuffix", 29, 5, 0, 0, 5, {2, 5, 7, 41}, 0},
    {"SpinTip_12", "IAP Tip", "partT12", "pTSuffix", 29, 0, 0, 0, 1, {2, 5, 7, 63}, 0},
    {"SpinTip_13", "Experienced Tip", "partT13", "pTSuffix", 29, 5, 5, 0, 5, {2, 5, 7, 51}, 0},
    {"SpinTip_14", "Early Bird Tip", "partT14", "pTSuffix", 29, 0, 0, 0, 1, {2, 5, 7, 58}, 0},
    {"SpinTip_15", "Flat Earther Tip", "partT15", "pTSuffix", 29, 0, 0, 0, 1, {2, 5, 7, 72, 59}, 0},
    {"SpinTip_16", "Opp Level to Spin Tip", "partT16", "pTSuffix", 29, 5, 0, -5, 10, {2, 5, 76, 56}, 0},
    {"SpinTip_17", "Pro Tip", "partT17", "pTSuffix", 29, 0, 5, 5, 10, {2, 5, 7, 67, 10}, 0},
    {"SpinTip_18", "Elite Tip", "partT18", "pTSuffix", 29, 5, 5, 0, 5, {2, 5, 7, 11}, 0},
    {"SpinTip_19", "Healing Tip", "partT19", "pTSuffix", 29, -5, 5, -5, 5, {2, 5, 7, 69, 61}, 0},
    {"SpinTip_20", "Damaging Tip", "partT20", "pTSuffix", 29, 5, -5, 5, 10, {2, 5, 7, 68, 62}, 0},
};

// The ability icons shared by several abilities.
int IconGroup(int ability) {
  // The four lists share no number, so an ability belongs to at most one group. The closing 0
  // means "no group" and is not a group of its own: 13 and 49 both give 1 and must have the same
  // icon, while 8 and 9 both give 0 and must have different ones. A caller therefore has to test
  // for a nonzero result before comparing two groups.
  for (int t : {13, 32, 11, 62, 49, 35}) if (ability == t) return 1;  // spin loss
  for (int t : {12, 36, 10, 61, 31, 56}) if (ability == t) return 2;  // spin gain
  for (int t : {48, 16}) if (ability == t) return 3;                  // buying spin
  for (int t : {27, 64}) if (ability == t) return 4;                  // target
  return 0;
}

using Inventory = PartsGame;

// Walks the table and the game's list side by side by index, so a part that is missing, added or
// moved fails at its position. Sprites and ability icons are gathered on the way and compared
// after the loop, because their rules span several parts.
TEST_F(Inventory, TheCatalogueHoldsEveryPartOfTheTableInOrder) {
  // Both sizes are asserted before the loop, as its fixed bound of 70 indexes the table and the
  // game's list alike. A new part needs a table row and a change to these numbers.
  ASSERT_EQ(std::size(kCatalogue), 70u);
  const Value all = Global("AllItems");
  ASSERT_EQ(Length(all), 70);
  std::set<double> sprites;
  // Maps an ability to the icon first seen for it, so that later parts with that ability can be
  // held against it.
  std::map<int, double> iconOfAbility;
  std::map<double, int> abilityOfIcon;
  for (int k = 0; k < 70; ++k) {
    const CatalogueRow& row = kCatalogue[k];
    SCOPED_TRACE(row.global);
    const Value part = At(all, k);
    // The list entry and the global must be one record, not two equal ones; otherwise a count
    // changed through the global would not reach the queries that walk the list.
    EXPECT_TRUE(Same(part, Global(row.global))) << "entry " << k << " is the global's record";
    EXPECT_EQ(Member(part, "namePart").Text(), row.workingName);
    // The name is a method of the record's own, bound to it.
    const Value name = Member(part, "displayName");
    // The method has to be bound to this very record. A method bound to another part could still
    // return text, so the binding is checked apart from the text.
    EXPECT_TRUE(Same(game_.Call("method_get_self", {name}), part));
    // The expected text comes from the game's own join of the two keys, not from a fixed string,
    // so the check does not depend on the words of the current language.
    EXPECT_EQ(game_.Call("method_call", {name, Arr({})}).Text(),
              game_.Call("scrGetPartLoc", {S(row.nameKey), S(row.suffixKey)}).Text());
    EXPECT_DOUBLE_EQ(MemberReal(part, "basePrice"), row.price);
    EXPECT_DOUBLE_EQ(MemberReal(part, "add_accel"), row.accel);
    EXPECT_DOUBLE_EQ(MemberReal(part, "add_topSpin"), row.topSpin);
    EXPECT_DOUBLE_EQ(MemberReal(part, "add_balance"), row.balance);
    EXPECT_DOUBLE_EQ(MemberReal(part, "add_weightGrams"), row.weight);
    EXPECT_DOUBLE_EQ(MemberReal(part, "inventoryNum"), row.owned);
    const Value tags = Member(part, "itemAttributes");
    // Asserted, not just expected, because the loop below reads the game's array at each index of
    // the row's tags.
    ASSERT_EQ(Length(tags), static_cast<int>(row.tags.size()));
    for (size_t t = 0; t < row.tags.size(); ++t) {
      const Value tag = At(tags, static_cast<int>(t));
      // The kind is checked as well as the number, since the comparison through Real() alone would
      // also accept a tag held as a double.
      EXPECT_EQ(tag.Kind(), VALUE_INT64) << "tag " << t;
      EXPECT_DOUBLE_EQ(tag.Real(), row.tags[t]);
    }
    // The struct's fields in the record's order.
    const Value names = game_.Call("variable_struct_get_names", {part});
    // The 11 are the fields this loop reads by name, from namePart to abilitySprite. A field added
    // to the record would pass the other checks and fail only here.
    EXPECT_EQ(Length(names), 11);
    sprites.insert(MemberReal(part, "sprite"));
    // The ability is the last tag whatever stands before it: WRing_16 ends in 71, 76, 79, 53, so
    // its ability is 53. Reordering a row's tags would change which icon rule applies to it.
    const int ability = row.tags.back();
    const double icon = MemberReal(part, "abilitySprite");
    // Parts may share an ability: 61 closes ARing_23, WRing_21 and SpinTip_19, and all three must
    // show one icon. The count test comes first because operator[] on an unseen ability would
    // insert a 0 and compare against that.
    if (iconOfAbility.count(ability)) { EXPECT_EQ(iconOfAbility[ability], icon) << "one icon per ability"; }
    iconOfAbility[ability] = icon;
  }
  // A set drops duplicates, so any two parts with the same picture would leave fewer than 70
  // entries.
  EXPECT_EQ(sprites.size(), 70u) << "every part has its own picture";
  // Abilities of one icon group share it; every other ability has one of its own.
  for (auto& [a, icon] : iconOfAbility)
    for (auto& [b, other] : iconOfAbility)
      if (a != b) { EXPECT_EQ(icon == other, IconGroup(a) != 0 && IconGroup(a) == IconGroup(b)) << a << " " << b; }
}

// Keeps a record from the first build, both here and in a game global, then rebuilds and checks
// that old and new records stay apart: the new ones start with the table's counts, the old one
// keeps its own.
TEST_F(Inventory, ARebuildMakesNewRecordsOwningOnlyTheBasicParts) {
  const Value oldRing = Global("ARing_2");
  const Value oldName = Member(oldRing, "displayName");
  SetMember(oldRing, "inventoryNum", 1);
  game_.SetGlobal("ActivePart", Arr({0, 0, 0}));
  game_.Call("array_set", {Global("ActivePart"), 2, oldRing});
  // Three basic parts plus ARing_2, which was just given a count of 1.
  EXPECT_DOUBLE_EQ(CallScript("GetNumberOfUniqueItemsInInventory").Real(), 4);

  CallScript("scrBuildInventory");
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  const Value ring = Global("ARing_2");
  EXPECT_FALSE(Same(ring, oldRing));
  EXPECT_TRUE(Same(At(Global("AllItems"), 1), ring));
  // Back to 3: the count of 1 stayed with the old ARing_2, and the new record starts at 0.
  EXPECT_DOUBLE_EQ(CallScript("GetNumberOfUniqueItemsInInventory").Real(), 3);
  for (const char* owned : {"ARing_1", "WRing_1", "SpinTip_1"}) EXPECT_DOUBLE_EQ(MemberReal(Global(owned), "inventoryNum"), 1);
  // The record kept elsewhere is intact but no longer in the catalogue.
  EXPECT_TRUE(Same(At(Global("ActivePart"), 2), oldRing));
  // The old record keeps its own count and working name although the list no longer holds it, so
  // whatever still refers to it sees the state from before the rebuild.
  EXPECT_DOUBLE_EQ(MemberReal(oldRing, "inventoryNum"), 1);
  EXPECT_EQ(Member(oldRing, "namePart").Text(), "Catholic Aring");
  // The lookup matches the name value itself, not the text it yields. Both builds use the same
  // text keys for this part, yet the old value finds nothing and the new one finds the new record.
  // A name value held across a rebuild is therefore stale.
  EXPECT_TRUE(CallScript("GetInventoryItemWithName", {oldName}).IsUndefined());
  EXPECT_TRUE(Same(CallScript("GetInventoryItemWithName", {Member(ring, "displayName")}), ring));
  // The same part from two builds: equal fields, distinct name values.
  EXPECT_FALSE(Same(Member(ring, "displayName"), oldName));
  EXPECT_FALSE(game_.Call("variable_struct_get", {ring, S("displayName")}).IsUndefined());
}

TEST_F(Inventory, TagQueriesSelectInCatalogueOrder) {
  struct Case {
    // Doubles here, while the catalogue holds its tags as 64-bit integers: the queries have to
    // match by number across the two kinds.
    std::vector<double> tags;
    bool all;
    std::vector<std::string> expect;  // the globals, or empty with `count`
    // Checked in every case. A case that leaves the names empty, as with the 50 parts tagged 3 or
    // 4 (26 + 24), is checked by its count alone.
    int count;
  } cases[] = {
      {{}, true, {}, 70},
      {{3}, true, {}, 26},
      {{60}, true, {}, 0},
      {{1}, true, {}, 0},
      {{6}, true, {}, 0},
      {{0}, true, {}, 28},
      {{2}, true, {}, 42},
      {{7}, true, {}, 68},
      {{66}, true, {"ARing_1", "WRing_1", "SpinTip_1"}, 3},
      {{4, 71}, true, {"WRing_16"}, 1},
      {{73}, true, {"ARing_9", "WRing_1", "SpinTip_2"}, 3},
      {{8}, true, {"WRing_1", "SpinTip_1"}, 2},
      {{3, 8}, true, {}, 0},
      {{}, false, {}, 0},
      {{3, 4}, false, {}, 50},
      {{10, 67}, false, {"ARing_21", "ARing_22", "WRing_9", "WRing_19", "SpinTip_17"}, 5},
      {{61, 62, 61}, false, {}, 6},
  };
  for (const Case& c : cases) {
    Value tags = Arr({});
    for (size_t i = 0; i < c.tags.size(); ++i) game_.Call("array_set", {tags, static_cast<int>(i), c.tags[i]});
    // With no tags the two queries part ways: no tag can fail, so "all" returns 70 parts, and no
    // tag can match, so "any" returns none. "Any" lists a part once however many tags match:
    // SpinTip_17 has both 10 and 67 but appears once among the five, and asking for 61 twice still
    // gives six parts.
    const Value got = CallScript(c.all ? "GetItemsWithAllAttributes" : "GetItemsWithAnyAttributes", {tags});
    SCOPED_TRACE(testing::Message() << (c.all ? "all " : "any ") << game_.Call("string", {tags}).Text());
    ASSERT_EQ(Length(got), c.count);
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_TRUE(Same(At(got, static_cast<int>(i)), Global(c.expect[i])));
    // The 26 parts with tag 3 are the ARings in number order, so their globals are built from the
    // index instead of being listed in the case.
    if (c.all && c.tags.size() == 1 && c.tags[0] == 3) {
      for (int i = 0; i < 26; ++i) EXPECT_TRUE(Same(At(got, i), Global("ARing_" + std::to_string(i + 1))));
    }
  }
  // Not an array: an empty list.
  EXPECT_EQ(Length(CallScript("GetItemsWithAllAttributes", {5})), 70);
  EXPECT_FALSE(CallScript("ItemHasAttribute", {MakePart({}), 3}).Real() != 0);
  EXPECT_TRUE(CallScript("ItemHasAttribute", {Global("WRing_16"), 79}).Real() != 0);
  // A tag that a part holds twice still counts as present.
  EXPECT_TRUE(CallScript("ItemHasAttribute", {MakePart({13, 13}), 13}).Real() != 0);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Inventory, OwnershipQueriesAndTheStatCount) {
  SetMember(Global("ARing_3"), "inventoryNum", 3);
  EXPECT_DOUBLE_EQ(CallScript("GetNumberOfUniqueItemsInInventory").Real(), 3 + 1);
  // This query adds up copies where the one above counts distinct parts: with tag 3, one ARing_1
  // and three ARing_3 make 4, though only two different parts are owned.
  EXPECT_DOUBLE_EQ(CallScript("GetNumberOfItemsInInventoryWithAllAttributes", {Arr({3})}).Real(), 4);  // 1 + 3
  SetMember(Global("ARing_4"), "inventoryNum", Value());  // unordered against 0
  const Value all = Global("AllItems");
  const Value owned = CallScript("RemoveUnownedParts", {all});
  const Value unowned = CallScript("RemoveOwnedParts", {all});
  ASSERT_EQ(Length(owned), 4);
  // 70 parts less the 4 owned and the one undefined count leave 65. The two filters are thus not
  // complements, and their results need not add up to the whole list.
  EXPECT_EQ(Length(unowned), 65) << "the part whose count is undefined goes into neither";
  for (const char* g : {"ARing_1", "ARing_3", "WRing_1", "SpinTip_1"}) {
    bool found = false;
    for (int i = 0; i < 4; ++i) found = found || Same(At(owned, i), Global(g));
    EXPECT_TRUE(found) << g;
  }
  EXPECT_TRUE(Same(At(owned, 0), Global("ARing_1")));
  EXPECT_TRUE(Same(At(owned, 1), Global("ARing_3")));
  EXPECT_TRUE(Same(At(unowned, 0), Global("ARing_2")));
  // ARing_3 is owned and ARing_4 has the undefined count, so ARing_5 follows ARing_2 directly.
  EXPECT_TRUE(Same(At(unowned, 1), Global("ARing_5")));
  EXPECT_EQ(Length(CallScript("RemoveOwnedParts", {7})), 0);

  // A record found by its name value is the catalogue's own.
  const Value found = CallScript("GetInventoryItemWithName", {Member(Global("WRing_7"), "displayName")});
  ASSERT_TRUE(Same(found, Global("WRing_7")));
  SetMember(found, "inventoryNum", 1);
  // WRing_7 joins the four owned parts. The undefined count of ARing_4 adds nothing here either.
  EXPECT_DOUBLE_EQ(CallScript("GetNumberOfUniqueItemsInInventory").Real(), 5);
  // A working name as plain text finds nothing, even though a part carries it in namePart.
  EXPECT_TRUE(CallScript("GetInventoryItemWithName", {S("Basic ARing")}).IsUndefined());

  // The comparison is strict: every price is 29, so a limit of 29 counts no part and a limit of 28
  // counts all 70.
  EXPECT_DOUBLE_EQ(CallScript("GetAllItemsWithStatMoreThan", {S("basePrice"), 29}).Real(), 0);
  EXPECT_DOUBLE_EQ(CallScript("GetAllItemsWithStatMoreThan", {S("basePrice"), 28}).Real(), 70);
  // A part without the stat is left out, not read as 0, which would have passed a limit of -100.
  EXPECT_DOUBLE_EQ(CallScript("GetAllItemsWithStatMoreThan", {S("noSuchStat"), -100}).Real(), 0);
  int heavy = 0;
  for (const CatalogueRow& r : kCatalogue) heavy += r.weight > 5 ? 1 : 0;
  // The table gives 22 parts above 5, all of weight 10: nine ARings, nine WRings and four
  // SpinTips. Parts of exactly 5 stay out.
  EXPECT_DOUBLE_EQ(CallScript("GetAllItemsWithStatMoreThan", {S("add_weightGrams"), 5}).Real(), heavy);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

TEST_F(Inventory, RandomItemsDrawOnceAndAFailedDrawHasASafeForm) {
  // One match: always that record, and the generator still advances by one draw.
  game_.Call("random_set_seed", {5});
  const Value rival = CallScript("GetRandomItemWithAllAttributes", {Arr({3, 67})});
  EXPECT_TRUE(Same(rival, Global("ARing_22")));
  // The next number after the query shows how far it moved the generator. From the same seed, a
  // single irandom(0) must lead to the same number; a query that skipped the draw for a lone
  // match, or drew twice, would shift every later random result.
  const double afterQuery = game_.Call("random", {1}).Real();
  game_.Call("random_set_seed", {5});
  game_.Call("irandom", {0});
  EXPECT_DOUBLE_EQ(game_.Call("random", {1}).Real(), afterQuery);
  for (int i = 0; i < 20; ++i) {
    const Value tip = CallScript("GetRandomItemWithAnyAttributes", {Arr({5})});
    // Every SpinTip row has tag 5 at index 1, so finding it there shows that the pick is a tip.
    // The loop repeats because one random pick could be right by chance.
    EXPECT_DOUBLE_EQ(game_.Call("array_get_index", {Member(tip, "itemAttributes"), 5}).Real(), 1);
  }
  // The safe form gives undefined where the query raises.
  EXPECT_TRUE(kvl::parts::RandomItemWithAllAttributesOrNone(K(Arr({3, 67, 8}))).IsUndefined());
  EXPECT_TRUE(Same(Of(kvl::parts::RandomItemWithAllAttributesOrNone(K(Arr({5, 8})))), Global("SpinTip_1")));
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  // Comes after the check for an empty error list, since this call is meant to add an error. The
  // script still returns undefined, so a caller sees the failure in both the result and the error
  // list.
  const Value none = CallScript("GetRandomItemWithAllAttributes", {Arr({3, 67, 8})});
  EXPECT_TRUE(none.IsUndefined());
  ASSERT_FALSE(game_.ScriptErrors().empty());
  EXPECT_NE(game_.ScriptErrors().back().find("No items with all listed attributes: "), std::string::npos)
      << game_.ScriptErrors().back();
}

// The error list keeps growing through the test, so its exact size after each step tells which
// lookup raised an error and which did not.
TEST_F(Inventory, InventoryItemInstancesAreFoundByTheirRecord) {
  const Value ring = Global("ARing_5");
  EXPECT_FALSE(CallScript("InventoryItemInstanceExists", {ring}).Real() != 0);
  // Without an instance for it the lookup is a fatal error naming the part.
  const std::string name = game_.Call("method_call", {Member(ring, "displayName"), Arr({})}).Text();
  CallScript("GetInventoryItemInstance", {ring, 0});
  ASSERT_EQ(game_.ScriptErrors().size(), 1u);
  EXPECT_NE(game_.ScriptErrors().back().find("Cannot find item of type: " + name), std::string::npos)
      << game_.ScriptErrors().back();
  const int object = game_.Object("objInventoryItem");
  CInstance* a = game_.Create(object, 10, 10, 0);
  CInstance* b = game_.Create(object, 20, 10, 0);
  CInstance* c = game_.Create(object, 30, 10, 0);
  game_.SetVar(a, "item", Global("WRing_2"));
  game_.SetVar(b, "item", ring);
  game_.SetVar(c, "item", ring);
  EXPECT_TRUE(CallScript("InventoryItemInstanceExists", {ring}).Real() != 0);
  // The index counts only instances that hold this record: a holds WRing_2 and is passed over, b
  // is 0 and c is 1. Counted over all instances, index 1 would have given b.
  EXPECT_DOUBLE_EQ(CallScript("GetInventoryItemInstance", {ring, 1}).Real(), GameHarness::Id(c));
  EXPECT_EQ(game_.ScriptErrors().size(), 1u);
  // Two instances match, so index 2 is one past the end. That gives a different error from the one
  // raised when no instance holds the record.
  CallScript("GetInventoryItemInstance", {ring, 2});
  ASSERT_EQ(game_.ScriptErrors().size(), 2u);
  EXPECT_NE(game_.ScriptErrors().back().find("index out of bounds"), std::string::npos) << game_.ScriptErrors().back();
}

}  // namespace
}  // namespace parts_test
