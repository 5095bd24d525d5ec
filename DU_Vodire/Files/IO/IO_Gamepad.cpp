/*
 * Keeps the gamepad slots, the state of each pad over its last two polls, and a database of text
 * lines that map raw buttons, axes and hats onto 40 named controls. A mapping line is parsed into
 * a GamepadMapping, stored in the database, and later found by controller GUID; a pad then points
 * into the database or at a private mapping of its own. Each poll goes through Update or
 * UpdateWithHats, which shift the current values into the previous ones, so pressed and released
 * are answers about two consecutive polls. Script control codes are first turned into raw indices
 * for a slot, some with flag bits that the pad's getters decode. Connection changes are posted as
 * asynchronous map events.
 */
#include "DU_Vodire/Files/IO/IO_Gamepad.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"

// Indexed by GamepadControl, so the order must match that enum. Each stick axis takes three places
// in a row: whole, positive half, negative half. getMappedPadValueForMappingInput reaches the
// halves by adding 1 and 2 to the whole axis.
const char* const kGamepadControlNames[GAMEPAD_CONTROL_COUNT] = {
    "a",       "b",       "x",         "y",       "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",   "start",   "leftstick", "rightstick", "dpup",      "dpdown",        "dpleft",      "dpright",
    "leftx",   "+leftx",  "-leftx",    "lefty",   "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty",  "+righty",   "-righty", "back",         "misc1",         "misc2",       "misc3",
    "misc4",   "paddle1", "paddle2",   "paddle3", "paddle4",      "touchpad",      "misc5",       "misc6"};

// Pointers only, null for an empty slot; the position in the vector is the slot number.
std::vector<Gamepad*> g_Gamepads;

namespace {

// Held through unique_ptr so that a mapping keeps its address when the vector grows: pads and
// callers keep plain pointers to the entries.
std::vector<std::unique_ptr<GamepadMapping>> s_database;

// The format must take exactly one string. Without a console the message is dropped.
void Log(const char* format, const char* text) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, text);
}

// Ignores case. The -1 for an unknown name lets the parser pass over fields it has no control for.
int32_t ControlByName(const std::string& name) {
  for (int32_t i = 0; i < GAMEPAD_CONTROL_COUNT; ++i)
    if (strcasecmp(name.c_str(), kGamepadControlNames[i]) == 0) return i;
  return -1;
}

// A decimal number at p (digits only); -1 when there is none or it is too large.
int32_t Number(const char* p, const char** end) {
  // 64 bits wide, so the digit that takes the value past 0x7FFFFFFF still fits; the loop then
  // stops, and the next one skips the remaining digits so that `end` lies behind the whole number.
  int64_t v = 0;
  const char* q = p;
  while (std::isdigit(static_cast<unsigned char>(*q)) && v <= 0x7FFFFFFF) v = v * 10 + (*q++ - '0');
  while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
  // Set on failure too: with no digits it equals p, so callers can look at *end in either case.
  if (end != nullptr) *end = q;
  return q == p || v > 0x7FFFFFFF ? -1 : static_cast<int32_t>(v);
}

// Reads an optional sign, a letter for the source and a decimal index: "+a2" is the positive half
// of axis 2, "b3" is button 3, "h0.4" is hat 0 with mask 4. An index that cannot be read becomes
// -1, which the range checks of the readers reject.
void ParseValue(GamepadMappingEntry& e, const std::string& value) {
  const char* v = value.c_str();
  if (*v == '+') {
    e.flags |= GPF_POSITIVE;
    ++v;
  } else if (*v == '-') {
    e.flags |= GPF_NEGATIVE;
    ++v;
  }
  const char* end = nullptr;
  switch (*v) {
    case 'a': {
      const int32_t n = Number(v + 1, &end);
      e.kind = GPS_AXIS;
      e.index = n;
      if (n >= 0 && *end == '~') e.flags |= GPF_INVERTED;
      break;
    }
    case 'b':
      e.kind = GPS_BUTTON;
      e.index = Number(v + 1, nullptr);
      break;
    case 'h': {
      const int32_t index = Number(v + 1, &end);
      e.kind = GPS_HAT;
      e.index = index;
      // Without a readable mask the result is -1, which has every bit set, so a plain "h0" counts
      // as on for any nonzero hat value.
      e.hatMask = index >= 0 && *end == '.' ? Number(end + 1, nullptr) : -1;
      break;
    }
    // The kind stays GPS_NONE, so the control reads as unmapped. The caller stores the entry all
    // the same, replacing one an earlier field gave that control.
    default:
      Log("Unable to parse gamepad mapping value - %s", value.c_str());
      break;
  }
}

int32_t PlatformOf(const std::string& word) {
  if (strcasecmp(word.c_str(), "windows") == 0) return GAMEPAD_PLATFORM_WINDOWS;
  if (strcasecmp(word.c_str(), "mac os x") == 0) return GAMEPAD_PLATFORM_MACOSX;
  if (strcasecmp(word.c_str(), "linux") == 0) return GAMEPAD_PLATFORM_LINUX;
  if (strcasecmp(word.c_str(), "android") == 0) return GAMEPAD_PLATFORM_ANDROID;
  return GAMEPAD_PLATFORM_RUNNING;  // a word this program does not know names no other platform
}

// The spellings differ in case from those PlatformOf compares with, but it ignores case, so each
// of the four words reads back as the same platform.
const char* PlatformWord(int32_t platform) {
  switch (platform) {
    case GAMEPAD_PLATFORM_WINDOWS: return "Windows";
    case GAMEPAD_PLATFORM_MACOSX: return "Mac OS X";
    case GAMEPAD_PLATFORM_LINUX: return "linux";
    case GAMEPAD_PLATFORM_ANDROID: return "android";
    default: return "unknown";
  }
}

// Whether two GUID texts name the same controller: equal ignoring case, except
// that in 32-digit GUIDs the name checksum (bytes 2 and 3) never counts and, with
// `version` false, neither does the version (bytes 12 and 13), so pads match
// mappings written without them.
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameGuid(const std::string& a, const char* b, size_t bLength, bool version) {
  if (a.size() != bLength) return false;
  const char* p = a.data();
  // Texts of another length have no known byte layout here and must match in full.
  if (bLength != 32) {
    for (size_t i = 0; i < bLength; ++i)
      if (Lower(p[i]) != Lower(b[i])) return false;
    return true;
  }
  auto range = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (Lower(p[i]) != Lower(b[i])) return false;
    return true;
  };
  // Positions are hex digits, two to a byte: bytes 2 and 3 are digits 4 to 7, left out altogether,
  // and bytes 12 and 13 are digits 24 to 27, compared only with `version`.
  return range(0, 4) && range(8, 24) && (!version || range(24, 28)) && range(28, 32);
}

}  // namespace

// ---------------------------------------------------------------- mapping

void GamepadMapping::MarkUsedButtons(std::vector<uint8_t>* used, int32_t count) const {
  // Old flags are cleared first. A negative count gives an empty vector, and the loop then writes
  // nothing, as no index can be both at least 0 and below the count.
  used->assign(std::max(0, count), 0);
  for (const auto& e : entries)
    if (e.kind == GPS_BUTTON && e.index >= 0 && e.index < count) (*used)[e.index] = 1;
}

void GamepadMapping::MarkUsedAxes(std::vector<uint8_t>* used, int32_t count) const {
  used->assign(std::max(0, count), 0);
  for (const auto& e : entries)
    if (e.kind == GPS_AXIS && e.index >= 0 && e.index < count) (*used)[e.index] = 1;
}

// Parses "guid,name,key:value,..." into a new mapping that the caller owns; the database is not
// touched. Null or fewer than two commas gives null. Field errors do not fail the line: it is
// returned with whatever could be read.
std::unique_ptr<GamepadMapping> Gamepad_AddMappingString(const char* line) {
  if (line == nullptr) return nullptr;
  const char* c1 = std::strchr(line, ',');
  if (c1 == nullptr) return nullptr;
  const char* c2 = std::strchr(c1 + 1, ',');
  if (c2 == nullptr) return nullptr;
  auto m = std::make_unique<GamepadMapping>();
  m->guid.assign(line, c1);
  m->name.assign(c1 + 1, c2);
  const char* p = c2 + 1;
  while (*p != '\0') {
    const char* comma = std::strchr(p, ',');
    const std::string field = comma != nullptr ? std::string(p, comma) : std::string(p);
    const size_t colon = field.find(':');
    // A field without a colon, an empty one between two commas included, ends the parse; the
    // fields before it are kept.
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
    if (strcasecmp(key.c_str(), "platform") == 0) {
      m->platform = PlatformOf(value);
    } else if (!value.empty()) {
      const int32_t control = ControlByName(key);
      if (control >= 0) {
        GamepadMappingEntry e;
        ParseValue(e, value);
        // A control named twice keeps its last field.
        m->entries[control] = e;
      }
    }
    if (comma == nullptr) break;
    // After a trailing comma p stands on the terminator, so the loop ends without an empty field.
    p = comma + 1;
  }
  return m;
}

bool Gamepad_AddDatabaseLine(const char* line) {
  auto m = Gamepad_AddMappingString(line);
  if (!m) {
    Log("Unable to parse mapping string - %s\n", line != nullptr ? line : "");
    return false;
  }
  // Gamepad_ClearDatabase relies on this flag to tell pointers into the database from private
  // mappings.
  m->database = true;
  // Duplicates are kept; as lookups run from the back, the newer line wins.
  s_database.push_back(std::move(m));
  return true;
}

int32_t Gamepad_LoadMappingDatabase(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  // The text need not be terminated: the copy ends at `length` or at the first zero byte,
  // whichever comes first.
  const std::string copy(text, strnlen(text, static_cast<size_t>(length)));
  int32_t added = 0;
  size_t i = 0;
  while (i < copy.size()) {
    const size_t end = copy.find_first_of("\r\n", i);
    const std::string line = copy.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!line.empty() && line[0] != '#' && Gamepad_AddDatabaseLine(line.c_str())) ++added;
    if (end == std::string::npos) break;
    // Skips a whole run of line ends, so "\r\n" and blank lines yield no empty line to parse.
    i = copy.find_first_not_of("\r\n", end);
    if (i == std::string::npos) break;
  }
  // Counts the lines that parsed, those for other platforms included, though lookups pass over
  // them.
  return added;
}

int32_t Gamepad_LoadMappingFile(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  uint32_t size = 0;
  uint8_t* data = nullptr;
  // A file in the save area takes precedence; the bundled one is read when there is none or
  // reading it gave nothing.
  if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
  if (data == nullptr && LoadSave_FileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) return 0;
  const int32_t added =
      Gamepad_LoadMappingDatabase(reinterpret_cast<const char*>(data), static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF)));
  // The database has its own copies of the text by now, so the file data can go.
  MM_FREE(data);
  return added;
}

const GamepadMapping* Gamepad_FindMappingByGuidText(const char* guidText) {
  if (guidText == nullptr) return nullptr;
  const size_t length = std::strlen(guidText);
  // The whole database is searched with the version first, then again without it, so an old line
  // with the exact version beats a newer line that differs there. The result points into the
  // database and lasts until Gamepad_ClearDatabase.
  for (bool version : {true, false}) {
    for (auto it = s_database.rbegin(); it != s_database.rend(); ++it)
      if ((*it)->platform == GAMEPAD_PLATFORM_RUNNING && SameGuid((*it)->guid, guidText, length, version)) return it->get();
  }
  return nullptr;
}

const GamepadMapping* Gamepad_FindMappingByGuid(const uint8_t guid[16]) {
  return Gamepad_FindMappingByGuidText(Gamepad_GuidText(guid).c_str());
}

std::string Gamepad_GuidText(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High half first: the byte 0x5e becomes "5e".
    s[i * 2] = kHex[guid[i] >> 4];
    s[i * 2 + 1] = kHex[guid[i] & 15];
  }
  return s;
}

std::string Gamepad_MappingToString(const GamepadMapping& m) {
  std::string s = m.guid + "," + m.name + ",platform:" + PlatformWord(m.platform) + ",";
  for (int32_t i = 0; i < GAMEPAD_CONTROL_COUNT; ++i) {
    const GamepadMappingEntry& e = m.entries[i];
    if (e.kind == GPS_NONE) continue;
    s += kGamepadControlNames[i];
    s += ':';
    s += e.kind == GPS_AXIS ? 'a' : e.kind == GPS_BUTTON ? 'b' : 'h';
    s += std::to_string(e.index);
    // What is left here is a hat, written as "h0.4". A mask of -1 comes out as "h0.-1" and reads
    // back as -1, since the minus sign is no digit.
    if (e.kind != GPS_AXIS && e.kind != GPS_BUTTON) s.append(".").append(std::to_string(e.hatMask));
    s += ',';
  }
  return s;
}

const std::vector<std::unique_ptr<GamepadMapping>>& Gamepad_Database() { return s_database; }
void Gamepad_ClearDatabase() {
  // Pads that point into the database are let go before it is emptied, or they would keep pointers
  // to deleted mappings. Private mappings stay in use.
  for (Gamepad* pad : g_Gamepads)
    if (pad != nullptr && pad->mapping != nullptr && pad->mapping->database) pad->mapping = nullptr;
  s_database.clear();
}

// Reads one control from raw input through the mapping. Each source is first brought to 0..1 and
// then spread over the control's range: -1..1 for a whole stick axis, 0..1 for other controls. The
// first candidate entry that applies decides the result; 0 when none does.
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t control, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount) {
  if (mapping == nullptr || control < 0 || control >= GAMEPAD_CONTROL_COUNT) return 0.0f;
  int32_t candidates[3];
  int32_t n = 0;
  if (control == GPC_LEFTX || control == GPC_LEFTY || control == GPC_RIGHTX || control == GPC_RIGHTY) {
    // The halves come before the whole axis, so separate "+leftx" and "-leftx" fields take
    // precedence over a "leftx" field.
    candidates[n++] = control + 1;
    candidates[n++] = control + 2;
    candidates[n++] = control;
  } else {
    candidates[n++] = control;
  }
  for (int32_t c = 0; c < n; ++c) {
    const int32_t ctl = candidates[c];
    const GamepadMappingEntry& e = mapping->entries[ctl];
    // The test on n matters: a half or a button asked for directly also equals `control`, but is
    // the only candidate and keeps the range 0..1.
    const bool wholeAxis = ctl == control && n == 3;
    const bool negativeHalf = ctl == control + 2 && n == 3;
    const float low = wholeAxis || negativeHalf ? -1.0f : 0.0f;
    const float high = negativeHalf ? 0.0f : 1.0f;
    float value = 0.0f;
    switch (e.kind) {
      case GPS_NONE:
        // Continues the loop over the candidates, not the switch: the next candidate gets its
        // turn.
        continue;
      case GPS_BUTTON:
        value = e.index >= 0 && e.index < buttonCount ? buttons[e.index] : 0.0f;
        break;
      case GPS_HAT:
        value = e.index >= 0 && e.index < hatCount && (hats[e.index] & e.hatMask) != 0 ? 1.0f : 0.0f;
        break;
      case GPS_AXIS: {
        const float v = e.index >= 0 && e.index < axisCount ? axes[e.index] : 0.0f;
        if (e.flags & GPF_POSITIVE) {
          // The axis is on the other side, so this half has no say. With "+leftx:+a0,-leftx:-a0"
          // and axis 0 at -0.4, the positive entry is passed over here and the negative one
          // answers.
          if (v < 0.0f) continue;
          value = v;
        } else if (e.flags & GPF_NEGATIVE) {
          if (v > 0.0f) continue;
          // Moves -1..0 to 0..1; the negative half's range undoes it. For -0.4 the value is 0.6,
          // and -1 + 1 * 0.6 gives -0.4 again.
          value = v + 1.0f;
        } else {
          // Moves the full travel to 0..1. A trigger on an axis resting at -1 reads 0 there and 1
          // at the far end; for a whole stick axis the range -1..1 restores the raw value.
          value = (v + 1.0f) / 2.0f;
        }
        break;
      }
      default:
        if (g_MainConsole != nullptr)
          g_MainConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n",
                                static_cast<int>(e.kind));
        continue;
    }
    return low + (high - low) * value;
  }
  return 0.0f;
}

// ---------------------------------------------------------------- Gamepad

Gamepad::Gamepad(int32_t buttonCount_, int32_t axisCount_) { Resize(buttonCount_, axisCount_); }

// Option values are released by hand; a mapping from the database is not the pad's to delete.
Gamepad::~Gamepad() {
  for (auto& o : options) RValue_Free(&o.value);
}

// Keeps each vector exactly as long as its count, which the getters' range checks rely on. Current
// and previous values are both zeroed, so a resize never shows up as a press or release.
void Gamepad::ResizeWithHats(int32_t b, int32_t a, int32_t h) {
  buttonCount = std::max(0, b);
  axisCount = std::max(0, a);
  hatCount = std::max(0, h);
  buttons.assign(buttonCount, 0.0f);
  previousButtons.assign(buttonCount, 0.0f);
  axes.assign(axisCount, 0.0f);
  previousAxes.assign(axisCount, 0.0f);
  hats.assign(hatCount, 0);
  previousHats.assign(hatCount, 0);
}

void Gamepad::Resize(int32_t b, int32_t a) { ResizeWithHats(b, a, hatCount); }

void Gamepad::Update(const float* b, int32_t nb, const float* a, int32_t na) {
  // Must come before the new values are written, and once per poll: a second call in the same poll
  // would make both states equal and lose the presses and releases.
  previousButtons = buttons;
  previousAxes = axes;
  // Missing inputs read as 0 and surplus ones are ignored, so the sizes change only through a
  // resize.
  for (int32_t i = 0; i < buttonCount; ++i) buttons[i] = i < nb ? b[i] : 0.0f;
  for (int32_t i = 0; i < axisCount; ++i) axes[i] = i < na ? a[i] : 0.0f;
}

void Gamepad::UpdateWithHats(const float* b, int32_t nb, const float* a, int32_t na, const int32_t* h, int32_t nh) {
  Update(b, nb, a, na);
  // Update leaves the hats alone, so their previous state is saved here.
  previousHats = hats;
  for (int32_t i = 0; i < hatCount; ++i) hats[i] = i < nh ? h[i] : 0;
}

float Gamepad::ButtonValueOf(int32_t index, bool previous) const {
  if (index < 0) return 0.0f;
  // Bit 0x1000 asks for an axis read as a button, the low 12 bits give its number and 0x2000 picks
  // the negative direction: 0x3001 with axis 1 at -0.7 gives 0.7. Values within the dead zone give
  // 0; those beyond it are not rescaled, unlike in GetAxisValue.
  if (index & 0x1000) {
    const int32_t axis = index & 0x0FFF;
    if (axis >= axisCount) return 0.0f;
    const float v = previous ? previousAxes[axis] : axes[axis];
    const float d = axisDeadZone;
    if (index & 0x2000) return v < -d ? std::fabs(v) : 0.0f;
    return v > d ? v : 0.0f;
  }
  if (index >= buttonCount) return 0.0f;
  return previous ? previousButtons[index] : buttons[index];
}

// The index check is needed because a bad index reads as 0, which would count as down with a
// threshold of 0.
bool Gamepad::IsButtonDown(int32_t index) const { return ButtonValueOf(index, false) >= buttonThreshold && index >= 0; }
// True from the poll that crosses the threshold until the next one: 0.3 followed by 0.6 is a press
// at the default 0.5. Both polls are compared with the present threshold.
bool Gamepad::IsButtonPressed(int32_t index) const {
  return index >= 0 && ButtonValueOf(index, false) >= buttonThreshold && ButtonValueOf(index, true) < buttonThreshold;
}
bool Gamepad::IsButtonReleased(int32_t index) const {
  return index >= 0 && ButtonValueOf(index, false) < buttonThreshold && ButtonValueOf(index, true) >= buttonThreshold;
}
float Gamepad::GetButtonValue(int32_t index) const { return ButtonValueOf(index, false); }

float Gamepad::GetAxisValue(int32_t index) const {
  if (index < 0) return 0.0f;
  // Here the same bit means the reverse: a button read as an axis.
  if (index & 0x1000) {
    const int32_t b = index & 0x0FFF;
    return b < buttonCount ? buttons[b] : 0.0f;
  }
  // Bit 0x8000 flips the sign; Gamepad_AxisValue sets it for the vertical axes of slots 0 to 3.
  const float s = (index & 0x8000) ? -1.0f : 1.0f;
  const int32_t axis = index & 0x0FFF;
  if (axis >= axisCount) return 0.0f;
  const float v = axes[axis];
  const float d = axisDeadZone;
  if (d <= 0.0f) return v * s;
  if (std::fabs(v) < d) return 0.0f;
  const float sign = v < 0.0f ? -1.0f : 1.0f;
  // Full deflection, and it keeps the division below from dividing by zero.
  if (d >= 1.0f) return sign * s;
  // Stretches what lies beyond the dead zone over 0..1, so the value does not jump at its edge:
  // with 0.2, a raw -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, returned as -0.5.
  return ((std::fabs(v) - d) / (1.0f - d)) * sign * s;
}

int32_t Gamepad::GetHatValue(int32_t index) const {
  return index >= 0 && index < hatCount ? hats[index] : 0;
}

std::string Gamepad::GetMappingText() const { return mapping != nullptr ? Gamepad_MappingToString(*mapping) : std::string(); }

void Gamepad::SetDescription(const char* text) {
  description = text != nullptr ? std::string(text).substr(0, 512) : std::string();
}

void Gamepad::SetVibration(float left, float right) {
  // NaN is replaced first, as clamp would let it through.
  vibrationLeft = std::clamp(std::isnan(left) ? 0.0f : left, 0.0f, 1.0f);
  vibrationRight = std::clamp(std::isnan(right) ? 0.0f : right, 0.0f, 1.0f);
}

void Gamepad::SetMapping(const char* line) {
  // This deletes the former private mapping, so `mapping` must be set again straight after; it
  // becomes null when the line does not parse.
  privateMapping_ = Gamepad_AddMappingString(line);
  mapping = privateMapping_.get();
}

void Gamepad::ClearMapping() {
  mapping = nullptr;
  privateMapping_.reset();
}

void Gamepad::FindMapping(const uint8_t guid[16]) {
  privateMapping_.reset();
  // Kept even when no mapping is found, so the GUID can still be reported.
  guidText = Gamepad_GuidText(guid);
  mapping = Gamepad_FindMappingByGuidText(guidText.c_str());
  if (mapping == nullptr && g_MainConsole != nullptr)
    g_MainConsole->Output("No gamepad mapping found for GUID %s\n", guidText.c_str());
}

// The pointer goes into the options vector and is good only until that vector changes size.
GamepadOption* Gamepad::FindOption(const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& o : options)
    if (strcasecmp(o.name.c_str(), name) == 0) return &o;
  return nullptr;
}

// Sets options already in the list; an unknown name or a null value changes nothing and gives
// false.
bool Gamepad::SetOption(const char* name, const RValue* value) {
  GamepadOption* o = FindOption(name);
  if (o == nullptr || value == nullptr) return false;
  RValue_Free(&o->value);
  RValue_Copy(&o->value, value);
  o->set = true;
  return true;
}

// ---------------------------------------------------------------- slots

void Gamepad_SetCount(int32_t count) {
  if (g_MainConsole != nullptr) g_MainConsole->Output("Attempting to set gamepadcount to %d\n", count);
  // A negative count becomes 0 and new slots are empty. Slots cut off lose only their pointer: no
  // pad is deleted here.
  g_Gamepads.resize(std::max(0, count), nullptr);
}

int32_t Gamepad_Count() { return static_cast<int32_t>(g_Gamepads.size()); }

Gamepad* Gamepad_Get(int32_t slot) {
  return slot >= 0 && slot < Gamepad_Count() ? g_Gamepads[slot] : nullptr;
}

// Null finds the first empty slot, if there is one.
int32_t Gamepad_SlotOf(const Gamepad* pad) {
  for (int32_t i = 0; i < Gamepad_Count(); ++i)
    if (g_Gamepads[i] == pad) return i;
  return -1;
}

namespace {
// Builds the map scripts see: the kind of event as text and the slot as a number, -1 for a pad
// that is in no slot.
void PostConnection(const char* what, int32_t slot) {
  const DsMapTriple pairs[] = {{"event_type", 0.0, what}, {"pad_index", static_cast<double>(slot), nullptr}};
  Gamepad_PostSystemEvent(DsMap_CreateFromPairs(2, pairs));
}
}  // namespace

void Gamepad_SetConnected(Gamepad* pad, bool connected) {
  if (pad == nullptr) return;
  // Posts only on a change, so repeating the same state queues no second event.
  if (pad->connected != connected) {
    pad->connected = connected;
    PostConnection(connected ? "gamepad discovered" : "gamepad lost", Gamepad_SlotOf(pad));
  }
  if (!connected) {
    // Runs on each call with false. The previous values are cleared along with the current ones,
    // so a button held when the pad went away reports no release, nor a stale press later.
    std::fill(pad->buttons.begin(), pad->buttons.end(), 0.0f);
    std::fill(pad->previousButtons.begin(), pad->previousButtons.end(), 0.0f);
    std::fill(pad->axes.begin(), pad->axes.end(), 0.0f);
    std::fill(pad->previousAxes.begin(), pad->previousAxes.end(), 0.0f);
    std::fill(pad->hats.begin(), pad->hats.end(), 0);
    std::fill(pad->previousHats.begin(), pad->previousHats.end(), 0);
    // The options stay listed by name, so SetOption can fill them again after a reconnect.
    for (auto& o : pad->options) {
      RValue_Free(&o.value);
      RValue_SetUndefined(&o.value);
      o.set = false;
    }
  }
}

// Announces the pads that are already connected, which Gamepad_SetConnected would not do again
// without a change.
void Gamepad_PostDiscoveredEvents() {
  for (int32_t i = 0; i < Gamepad_Count(); ++i)
    if (g_Gamepads[i] != nullptr && g_Gamepads[i]->connected) PostConnection("gamepad discovered", i);
}

// ---------------------------------------------------------------- control codes

int32_t Gamepad_ButtonState(int32_t slot, int32_t code) {
  // Codes below 32768 are raw indices already, flag bits included, and pass unchanged.
  if (code < 32768) return code;
  if (slot >= 0 && slot < 4) {
    static const int32_t kStandard[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // Translates to the button order of slots 0 to 3: 32769 gives 12 and 32781 gives 0. Other
    // codes give -1, which the pad's button getters read as not pressed.
    return code >= 32769 && code <= 32784 ? kStandard[code - 32769] : -1;
  }
  if (code >= 32769 && code <= 32784) return code - 32769;
  // The extra buttons follow the first sixteen: 32799 gives 16 and 32810 gives 27.
  if (code >= 32799 && code <= 32810) return code - 32799 + 16;
  return code;
}

int32_t Gamepad_AxisValue(int32_t slot, int32_t code) {
  if (code < 32768) return code;
  if (slot >= 0 && slot < 4) {
    switch (code) {
      case 32785: return 0;
      // Axis 1 with the sign bit that GetAxisValue decodes: a raw 0.5 is returned as -0.5. The
      // other slots get plain axis numbers without it.
      case 32786: return 0x8001;
      case 32787: return 2;
      case 32788: return 0x8003;
      default: return 0;
    }
  }
  if (code >= 32785 && code <= 32788) return code - 32785;
  return code;
}

// 75 is the value of kAsyncSystem.
void Gamepad_PostSystemEvent(int32_t map) { IO_PostAsyncMapEvent(map, 75); }
