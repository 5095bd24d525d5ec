// The 17 episodes: each a named, fixed set of modifiers (by their switch
// objects). The name is the title's localisation key and the achievement of a
// won run of the episode.
#include <initializer_list>

#include "game/link/Kvl.h"

namespace kvl {

namespace {

// Makes a fresh struct and a fresh list on each call, so two episodes that name the same modifier
// still share no data.
Value Episode(const char* name, std::initializer_list<int32_t> modifiers) {
  Value list = MakeArray(0);
  int i = 0;
  // Starting from an empty list, the index rises by one per modifier, so the list keeps the
  // written order without gaps: "ep1" gets objUNLOCK_Godzilla at 0 and objUNLOCK_BigBlades at 1.
  for (int32_t m : modifiers) list.SetAt(i++, m);
  Value episode = MakeStruct();
  episode.Set(var::name, Value(name));
  episode.Set(var::modifiers, list);
  return episode;
}

}  // namespace

}  // namespace kvl

// Assigns the whole table anew, so a repeated call drops whatever was changed in the earlier
// array.
KVL_SCRIPT(kvl_Script_scrDefineEpisodes) {
  // An episode's position is not the number in its key: index 1 holds "ep4", index 8 holds "ep2",
  // and no entry is named "ep11". Code that needs a given episode must compare names, not work out
  // an index from the key.
  global::Episodes = Array({
      Episode("ep1", {objUNLOCK_Godzilla, objUNLOCK_BigBlades}),
      Episode("ep4", {objUNLOCK_Firestarter, objUNLOCK_10SecTimer}),
      Episode("ep3", {objUNLOCK_Firestarter, objUNLOCK_Godzilla, objUNLOCK_Nuke}),
      Episode("ep5", {objUNLOCK_BombArena, objUNLOCK_SmallBlades, objUNLOCK_LawnmowerMan}),
      Episode("ep14", {objUNLOCK_ShinkArena, objUNLOCK_10SecTimer}),
      Episode("ep18", {objUNLOCK_LawnmowerMan, objUNLOCK_DoubleBattles}),
      Episode("ep7", {objUNLOCK_ResetLevel, objUNLOCK_DoubleBets, objUNLOCK_MoneyFromEXP}),
      Episode("ep6", {objUNLOCK_MoneyFromEXP, objUNLOCK_NoExp, objUNLOCK_LoseMoney}),
      Episode("ep2", {objUNLOCK_LawnmowerMan, objUNLOCK_Photosynthesis}),
      Episode("ep15", {objUNLOCK_SpennyLevels, objUNLOCK_DoubleBets, objUNLOCK_NoExp, objUNLOCK_Autobattle}),
      Episode("ep17", {objUNLOCK_Autobattle, objUNLOCK_DoubleBattles, objUNLOCK_TwoCubes}),
      Episode("ep9", {objUNLOCK_FreeGacha, objUNLOCK_DoubleBets, objUNLOCK_MoneyFromEXP, objUNLOCK_EndDay6}),
      Episode("ep10", {objUNLOCK_NoShop, objUNLOCK_TwoCubes, objUNLOCK_FreeGacha, objUNLOCK_LoseMoney}),
      Episode("ep8", {objUNLOCK_DoubleBets, objUNLOCK_LoseMoney, objUNLOCK_FinalsDayOne, objUNLOCK_EndDay6}),
      Episode("ep16", {objUNLOCK_Autobattle, objUNLOCK_NoDescriptions, objUNLOCK_SmallBlades}),
      Episode("ep12", {objUNLOCK_Randomizer, objUNLOCK_NoDescriptions}),
      Episode("ep13", {objUNLOCK_ResetLevel, objUNLOCK_DoubleBets, objUNLOCK_LoseMoney, objUNLOCK_BombArena,
                       objUNLOCK_OppAllNukes, objUNLOCK_NoExp, objUNLOCK_10SecTimer, objUNLOCK_HalfSpin,
                       objUNLOCK_EndDay6, objUNLOCK_FinalsDayOne}),
  });
  return {};
}

// Binds the script to its global name without running it; the table is filled when
// scrDefineEpisodes itself is called.
KVL_SCRIPT(kvl_GlobalScript_scrDefineEpisodes) {
  BindGlobalScript(kvlv_scrDefineEpisodes, kvl_Script_scrDefineEpisodes);
  return {};
}

