// What a text looked up in the localisation table depends on besides its key,
// so that game code drawing the same localised text every frame can keep it.
//
// get_loc reads the table (global Localisation), the column of the chosen
// language (LanguageIndexToUse) and, for a missing text, the debug switch; the
// part names also join their two texts by the language's word order
// (Language). The game writes the table in one place only: scrBuildLocalisation
// makes a new table and fills it, and nothing writes a table afterwards (get_loc
// hands out the texts, never the rows). So a text read while the same table from
// the same build is current, under the same column, language, debug switch and
// link, and with the same functions in the table for the built-ins the look-ups
// and the joins call (a test may stand in for one), is what reading it again
// gives.
#pragma once

#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_BuiltinEntry.h"
#include "game/link/Kvl.h"

namespace kvl {

// The number of tables scrBuildLocalisation has made.
uint64_t LocalisationTablesMade();

struct LocalisationState {
  const ZRObjectBase* table = nullptr;
  uint64_t made = 0;
  uint64_t link = 0;
  uint64_t column = 0, language = 0, debug = 0;  // the bits of three plain numbers
  // variable_struct_get, string_length and string_trim (get_loc's), string_lower
  // (the part names') and string (the numbers the HUD joins to a text).
  static constexpr int kBuiltins = 5;
  TBuiltinFunction builtins[kBuiltins] = {};

  // The current state; false when it cannot key a kept text: the table is no
  // struct, one of the three globals holds no plain number or is not set, or
  // errors are being recorded instead of raised (a lookup that failed would
  // then give a text that must not be kept).
  static bool Read(LocalisationState* out);

  bool operator==(const LocalisationState& o) const {
    if (table != o.table || made != o.made || link != o.link || column != o.column || language != o.language ||
        debug != o.debug)
      return false;
    for (int i = 0; i < kBuiltins; ++i)
      if (builtins[i] != o.builtins[i]) return false;
    return true;
  }
};

}  // namespace kvl
