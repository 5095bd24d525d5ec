/*
 * Turns script calls about game pads into calls on Gamepad objects. A handler reads its pad number
 * through Pad, asks that pad for a state or changes a setting, and writes the answer into the
 * result value. A number that matches no pad gives a null pointer, which the handlers answer with
 * a fallback value or by doing nothing. Gamepad_RegisterFunctions enters the kEntries table into
 * the function registry and then fills the shared mapping database. The mapping built-ins can add
 * to that database later, from a string or a file.
 */
#include "DU_Vodire/Files/Function/Function_InputGamepad.h"

#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_GamepadPlatform.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "drivers/gamepad/gamepad.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

void SetReal(RValue& r, double d) { RValue_FromReal(&r, d); }
void SetText(RValue& r, const char* text) { RValue_SetStringCopy(&r, text); }

// The pad of the first argument; null when the number is out of range.
Gamepad* Pad(RValue* a, int32_t* slot = nullptr) {
  // The number goes to slot even when no pad has it, because the callers still need it for index
  // translation and for their console messages.
  const int32_t n = ZRGetInt32(a, 0);
  if (slot != nullptr) *slot = n;
  return Gamepad_Get(n);
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, Gamepad_PlatformSupported() ? 1 : 0); }
void F_GetDeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, Gamepad_Count()); }
// An unknown number and a known pad that is not connected both answer 0, so a script cannot tell
// them apart here.
void F_IsConnected(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr && p->connected ? 1 : 0);
}
void F_GetDescription(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetText(r, p != nullptr ? p->description.c_str() : "");
}
void F_GetButtonThreshold(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr ? p->buttonThreshold : 0);
}
// A number without a pad returns 0 and raises no error, even when the threshold is bad, because
// the pad test comes before the range test.
void F_SetButtonThreshold(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  const double v = ZRGetReal(a, 1);
  SetReal(r, 0);
  if (p == nullptr) return;
  // Written as a negated "inside" test so that NaN is refused too: both comparisons are false for
  // NaN, which makes the whole condition true. The limits 0 and 1 themselves are accepted.
  if (!(v >= 0.0 && v <= 1.0)) {
    ZRError("Button threshold is outside the accepted range");
    return;
  }
  p->buttonThreshold = static_cast<float>(v);
}
void F_GetAxisDeadzone(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr ? p->axisDeadZone : 0);
}
void F_SetAxisDeadzone(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  const double v = ZRGetReal(a, 1);
  SetReal(r, 0);
  if (p == nullptr) return;
  // The same negated form as for the button threshold, so NaN never reaches axisDeadZone.
  if (!(v >= 0.0 && v <= 1.0)) {
    ZRError("Axis dead zone is outside the accepted range");
    return;
  }
  p->axisDeadZone = static_cast<float>(v);
}
void F_ButtonCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr ? p->GetButtonCount() : 0);
}
// One body serves four built-ins. Which is 0 for held, 1 for pressed, 2 for released, and 3 takes
// the default branch, which returns the button's value instead of a yes or no.
template <int Which>
void F_ButtonCheck(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  int32_t slot = 0;
  Gamepad* p = Pad(a, &slot);
  // The script's button number is translated for this slot first; the pad methods take the
  // translated index. The call comes before the null test, so it also runs for a slot number
  // without a pad.
  const int32_t index = Gamepad_ButtonState(slot, ZRGetInt32(a, 1));
  if (p == nullptr) return SetReal(r, 0);
  switch (Which) {
    case 0: SetReal(r, p->IsButtonDown(index) ? 1 : 0); break;
    case 1: SetReal(r, p->IsButtonPressed(index) ? 1 : 0); break;
    case 2: SetReal(r, p->IsButtonReleased(index) ? 1 : 0); break;
    default: SetReal(r, p->GetButtonValue(index)); break;
  }
}
void F_AxisCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr ? p->GetAxisCount() : 0);
}
void F_AxisValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  int32_t slot = 0;
  Gamepad* p = Pad(a, &slot);
  // Axis numbers go through a per-slot translation like the buttons do, and the pad is asked for
  // the translated index.
  const int32_t index = Gamepad_AxisValue(slot, ZRGetInt32(a, 1));
  SetReal(r, p != nullptr ? p->GetAxisValue(index) : 0);
}
void F_HatCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  SetReal(r, p != nullptr ? p->GetHatCount() : 0);
}
// The hat number goes to the pad as the script gave it, without the slot translation that buttons
// and axes have.
void F_HatValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  Gamepad* p = Pad(a);
  const int32_t hat = ZRGetInt32(a, 1);
  SetReal(r, p != nullptr ? p->GetHatValue(hat) : 0);
}
void F_RemoveMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (Gamepad* p = Pad(a)) p->ClearMapping();
}
// The mapping text is read before the pad is tested, so the second argument is evaluated for an
// unknown pad as well. The result value is left untouched.
void F_TestMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  const char* line = ZRGetString(a, 1);
  if (p != nullptr) p->SetMapping(line);
}
// Two different texts separate a number out of range from a pad that has no mapping. The null test
// on mapping must stay ahead of GetMappingText.
void F_GetMapping(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  if (p == nullptr) return SetText(r, "device index out of range");
  SetText(r, p->mapping != nullptr ? p->GetMappingText().c_str() : "no mapping");
}
void F_GetGuid(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad* p = Pad(a);
  if (p == nullptr) return SetText(r, "device index out of range");
  SetText(r, p->GetGuidText() != nullptr ? p->GetGuidText() : "none");
}
// Both strengths are read before the pad test and handed on as they came, apart from the narrowing
// to float. The result is 0 whether or not a pad was found.
void F_SetVibration(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  Gamepad* p = Pad(a);
  const auto left = static_cast<float>(ZRGetReal(a, 1)), right = static_cast<float>(ZRGetReal(a, 2));
  if (p != nullptr) p->SetVibration(left, right);
  SetReal(r, 0);
}
void F_Enumerate(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_AddDatabaseLine(ZRGetString(a, 0));
}
void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, Gamepad_LoadMappingFile(ZRGetString(a, 0)));
}
void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::string all;
  const auto& db = Gamepad_Database();
  // Goes from the last database entry to the first and ends each mapping with a newline, so an
  // empty database gives an empty text.
  for (auto it = db.rbegin(); it != db.rend(); ++it) all += Gamepad_MappingToString(**it) + "\n";
  SetText(r, all.c_str());
}
void F_SetColour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  ZRGetInt32(a, 0);
  ZRGetInt32(a, 1);
  SetReal(r, 0);
}
void F_SetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  int32_t slot = 0;
  Gamepad* p = Pad(a, &slot);
  // A name that is not a string becomes null instead of going through ZRGetString. SetOption
  // therefore receives null in that case, and the message below prints an empty name.
  const char* name = RValue_Kind(a[1]) == VALUE_STRING ? ZRGetString(a, 1) : nullptr;
  const bool done = p != nullptr && p->SetOption(name, &a[2]);
  if (!done && g_MainConsole != nullptr)
    g_MainConsole->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
  RValue_FromBool(&r, done ? 1 : 0);
}
// A missing pad and a missing option end the same way: a console line and an undefined result.
// Only a found option has its value copied out.
void F_GetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Gamepad_WarnMissing();
  int32_t slot = 0;
  Gamepad* p = Pad(a, &slot);
  const char* name = RValue_Kind(a[1]) == VALUE_STRING ? ZRGetString(a, 1) : nullptr;
  GamepadOption* o = p != nullptr ? p->FindOption(name) : nullptr;
  if (o == nullptr) {
    if (g_MainConsole != nullptr)
      g_MainConsole->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
    RValue_SetUndefined(&r);
    return;
  }
  RValue_Copy(&r, &o->value);
}

struct Entry {
  const char* name;
  Builtin function;
  // The handlers index their arguments without checking how many came, so this must cover the
  // highest index read: F_SetVibration reads a[2], hence 3.
  int32_t argumentCount;
};

// Table order is registration order and also the numbering of Gamepad_FunctionName. Both spellings
// of the colour built-in share one handler.
const Entry kEntries[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_GetDeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_GetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_SetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonCheck<0>, 2},
    {"gamepad_button_check_pressed", F_ButtonCheck<1>, 2},
    {"gamepad_button_check_released", F_ButtonCheck<2>, 2},
    {"gamepad_button_value", F_ButtonCheck<3>, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_count", F_HatCount, 1},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_enumerate", F_Enumerate, 0},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

}  // namespace

int32_t Gamepad_FunctionCount() { return static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]); }
// Any index outside the table, negative ones included, gives null.
const char* Gamepad_FunctionName(int32_t i) { return i >= 0 && i < Gamepad_FunctionCount() ? kEntries[i].name : nullptr; }

// When the platform layer is neither running nor able to start, only its built-in mappings are
// skipped; the file and the environment line are still loaded.
void Gamepad_RegisterFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount, false);
  // The built-in text comes from the platform layer when it starts (its own
  // mappings); then the file, then the environment's line.
  if (gpad::Get().Running() || gpad::Get().Init()) {
    const std::string builtin = gpad::Get().BuiltinMappings();
    Gamepad_LoadMappingDatabase(builtin.c_str(), static_cast<int32_t>(builtin.size()));
  }
  Gamepad_LoadMappingFile("gamecontrollerdb.txt");
  if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env != nullptr) Gamepad_AddDatabaseLine(env);
}
