// Gamepad slots, the pads in them, and the database of controller mappings.
//
// Slots 0 to 3 hold controllers read in the standard layout (16 buttons, 4 axes);
// slots 4 to 11 hold a pool of pads for every other controller, read raw and
// turned into the standard layout through a mapping line when the database has
// one for the controller's GUID. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

// Platforms of a mapping line.
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr int32_t GAMEPAD_PLATFORM_MACOSX = 1;
constexpr int32_t GAMEPAD_PLATFORM_ANDROID = 4;
constexpr int32_t GAMEPAD_PLATFORM_LINUX = 6;
// The platform this program runs on: lines without a platform field, or with a
// word that names none of the four, count as its own; lines of the other three
// are kept but never found. On Linux that is Linux, so the Windows lines of a
// database written for Windows are the ones passed over.
constexpr int32_t GAMEPAD_PLATFORM_RUNNING = GAMEPAD_PLATFORM_LINUX;

constexpr int32_t GAMEPAD_CONTROL_COUNT = 40;
extern const char* const kGamepadControlNames[GAMEPAD_CONTROL_COUNT];
enum GamepadControl : int32_t {
  GPC_A = 0, GPC_B, GPC_X, GPC_Y, GPC_LEFTSHOULDER, GPC_RIGHTSHOULDER, GPC_LEFTTRIGGER, GPC_RIGHTTRIGGER,
  GPC_GUIDE, GPC_START, GPC_LEFTSTICK, GPC_RIGHTSTICK, GPC_DPUP, GPC_DPDOWN, GPC_DPLEFT, GPC_DPRIGHT,
  GPC_LEFTX, GPC_LEFTX_POS, GPC_LEFTX_NEG, GPC_LEFTY, GPC_LEFTY_POS, GPC_LEFTY_NEG,
  GPC_RIGHTX, GPC_RIGHTX_POS, GPC_RIGHTX_NEG, GPC_RIGHTY, GPC_RIGHTY_POS, GPC_RIGHTY_NEG,
  GPC_BACK, GPC_MISC1, GPC_MISC2, GPC_MISC3, GPC_MISC4, GPC_PADDLE1, GPC_PADDLE2, GPC_PADDLE3, GPC_PADDLE4,
  GPC_TOUCHPAD, GPC_MISC5, GPC_MISC6,
};

enum GamepadSourceKind : uint32_t { GPS_NONE = 0, GPS_AXIS = 1, GPS_BUTTON = 2, GPS_HAT = 3 };
constexpr uint32_t GPF_POSITIVE = 1, GPF_NEGATIVE = 2, GPF_INVERTED = 4;

struct GamepadMappingEntry {
  uint32_t kind = GPS_NONE;
  int32_t index = -1;
  int32_t hatMask = -1;
  uint32_t flags = 0;
};

struct GamepadMapping {
  std::string guid;
  std::string name;
  int32_t platform = GAMEPAD_PLATFORM_RUNNING;
  bool database = false;
  GamepadMappingEntry entries[GAMEPAD_CONTROL_COUNT];
  // Flags the raw buttons / axes some entry reads (indices below count only).
  void MarkUsedButtons(std::vector<uint8_t>* used, int32_t count) const;
  void MarkUsedAxes(std::vector<uint8_t>* used, int32_t count) const;
};

struct GamepadOption {
  std::string name;
  RValue value;
  bool set = false;
};

class Gamepad {
 public:
  Gamepad(int32_t buttons, int32_t axes);
  ~Gamepad();
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;

  void Update(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount);
  void UpdateWithHats(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                      const int32_t* hats, int32_t hatCount);
  void Resize(int32_t buttons, int32_t axes);
  void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

  bool IsButtonDown(int32_t index) const;
  bool IsButtonPressed(int32_t index) const;
  bool IsButtonReleased(int32_t index) const;
  float GetButtonValue(int32_t index) const;
  float GetAxisValue(int32_t index) const;
  int32_t GetButtonCount() const { return connected ? buttonCount : 0; }
  int32_t GetAxisCount() const { return connected ? axisCount : 0; }
  int32_t GetHatCount() const { return connected ? hatCount : 0; }
  int32_t GetHatValue(int32_t index) const;
  const char* GetGuidText() const { return guidText.empty() ? nullptr : guidText.c_str(); }
  // The mapping's text form, or empty when the pad has none.
  std::string GetMappingText() const;

  void SetDescription(const char* text);
  void SetVibration(float left, float right);
  // A private mapping from a line (none when it does not parse).
  void SetMapping(const char* line);
  void ClearMapping();
  // Prints the GUID as the pad's GUID text and looks a mapping up for it.
  void FindMapping(const uint8_t guid[16]);
  GamepadOption* FindOption(const char* name);
  bool SetOption(const char* name, const RValue* value);

  bool connected = false;
  int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
  std::vector<float> buttons, previousButtons;
  std::vector<float> axes, previousAxes;
  std::vector<int32_t> hats, previousHats;
  const GamepadMapping* mapping = nullptr;
  std::string guidText;
  float buttonThreshold = 0.5f;
  float axisDeadZone = 0.0f;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;
  std::string description;
  std::vector<GamepadOption> options;

 private:
  // A raw value of the kind asked for; `previous` reads the previous poll.
  float ButtonValueOf(int32_t index, bool previous) const;
  std::unique_ptr<GamepadMapping> privateMapping_;
};

// ---- slots ----
extern std::vector<Gamepad*> g_Gamepads;
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
Gamepad* Gamepad_Get(int32_t slot);  // null outside the slots or for an empty slot
int32_t Gamepad_SlotOf(const Gamepad* pad);
void Gamepad_SetConnected(Gamepad* pad, bool connected);
void Gamepad_PostDiscoveredEvents();

// Control code translation for a slot (see the table of the built-ins).
int32_t Gamepad_ButtonState(int32_t slot, int32_t code);
int32_t Gamepad_AxisValue(int32_t slot, int32_t code);

// ---- mapping database ----
int32_t Gamepad_LoadMappingDatabase(const char* text, int32_t length);
std::unique_ptr<GamepadMapping> Gamepad_AddMappingString(const char* line);
// Parses a line and adds it to the database; false (and the console line) when it does not parse.
bool Gamepad_AddDatabaseLine(const char* line);
int32_t Gamepad_LoadMappingFile(const char* name);
const GamepadMapping* Gamepad_FindMappingByGuid(const uint8_t guid[16]);
const GamepadMapping* Gamepad_FindMappingByGuidText(const char* guidText);
std::string Gamepad_MappingToString(const GamepadMapping& mapping);
// The database, oldest first (lookups and listings walk it from the back).
const std::vector<std::unique_ptr<GamepadMapping>>& Gamepad_Database();
void Gamepad_ClearDatabase();
// 32 lower-case hex digits.
std::string Gamepad_GuidText(const uint8_t guid[16]);

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t control, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);

// Where the connection events go: a ds_map posted as an asynchronous event of
// sub-type 75.
void Gamepad_PostSystemEvent(int32_t map);
