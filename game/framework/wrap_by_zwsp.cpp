// Line breaking for languages that do not put spaces between words: the texts
// mark where a line may break with a zero-width space (U+200B).
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

// The text with its break marks removed and "\n" wherever the next piece would
// make the line wider than args[1] in the font args[2] (the current one when it
// is not passed). A piece wider than the width alone still gets a line of its
// own; nothing is ever cut inside a piece.
KVL_SCRIPT(kvl_Script_wrap_by_zwsp) {
  Value previous = draw_get_font();
  draw_set_font(args.count() > 2 ? args[2] : previous);
  const Value mark = "\u200B";
  Value rest = args[0];
  Value out = "";
  Value line = "";
  for (;;) {
    Value at = string_pos(mark, rest);
    Value piece = at > 0 ? string_copy(rest, 1, at - 1) : rest;
    Value candidate = line + piece;
    if (string_length(line) > 0 && string_width(candidate) > args[1]) {
      out = out + line + "\n";
      line = piece;
    } else {
      line = candidate;
    }
    if (!(at > 0)) break;
    rest = string_delete(rest, 1, at);
  }
  draw_set_font(previous);
  return out + line;
}

KVL_SCRIPT(kvl_GlobalScript_wrap_by_zwsp) {
  BindGlobalScript(kvlv_wrap_by_zwsp, kvl_Script_wrap_by_zwsp);
  return Value();
}
