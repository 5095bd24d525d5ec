// Live wallpaper: the game declares its settings and the desktop data it wants
// (wallpaper_set_config, wallpaper_set_subscriptions), and in live-wallpaper
// mode ("-wallpaper") talks to the companion program over TCP on the loopback
// host, port 38183: each message is a 32-bit little-endian length and that many
// bytes of JSON.
//
// On this system there is no desktop host window and no system-wide mouse hook:
// the window refuses both with a log line, so "desktop_mouse" subscriptions
// reach no desktop input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

constexpr int32_t kWallpaperPort = 38183;
constexpr int64_t kWallpaperPingMicros = 10000000;
constexpr size_t kWallpaperBufferSize = 65536;
// "Other" events after the settings and after the desktop data change.
constexpr int32_t kWallpaperConfigEvent = 79;
constexpr int32_t kWallpaperSubscriptionEvent = 81;

// The longest message the companion may announce: a longer length means the
// stream is not one we can follow.
constexpr uint32_t kWallpaperMaxMessage = 16u << 20;

// The framed bytes of one message.
std::vector<uint8_t> Wallpaper_Frame(const std::string& json);
// Takes every complete message off the front of `buffer`, in order; an
// incomplete one stays.
std::vector<std::string> Wallpaper_Unframe(std::vector<uint8_t>* buffer);
// Bytes received from the companion: each message they complete is handled in
// order (Wallpaper_HandleMessage); an incomplete one waits for the rest, also
// across frames. A message whose handling raises a script error is gone, the
// ones after it stay for the next call. False when a message announces more than
// kWallpaperMaxMessage bytes: everything held is dropped (the connection closes).
bool Wallpaper_Receive(const uint8_t* bytes, size_t size);

// Turns a settings definition (an array of structs) into a new settings struct in
// *settings (released first). Each value keeps its kind (number, string, int32,
// int64; a bool becomes the number 1 or 0). A malformed definition raises its
// script error; false when that error returned (errors suppressed).
bool Wallpaper_ParseDefinition(const RValue* definition, RValue* settings);

// The current settings and desktop data: the struct held in the store, the same
// one on every read until it is replaced (false: none declared yet).
bool Wallpaper_GetConfig(RValue* out);
bool Wallpaper_GetSubscriptionData(RValue* out);
// Applies a received message (one JSON text, nothing after it) as the companion's.
void Wallpaper_HandleMessage(const std::string& json);
// Texts of the messages the runner sends, made by json_stringify (empty when not
// declared): int64 values travel in its tagged form.
std::string Wallpaper_DefinitionMessage();
std::string Wallpaper_ConfigMessage();
std::string Wallpaper_SubscriptionsMessage();

// The connection: made at game start in live-wallpaper mode, pinged every 10
// seconds (reconnecting when needed) and read once a frame.
void Wallpaper_CreateNetwork();
void Wallpaper_Process();
void Wallpaper_Shutdown();
// Where sent messages go instead of the socket (tests); null restores the socket.
using WallpaperSendFn = int32_t (*)(const std::vector<uint8_t>& bytes);
void Wallpaper_SetSender(WallpaperSendFn sender);
// The companion's port (kWallpaperPort unless a test gives another).
void Wallpaper_SetPort(int32_t port);
// Forgets the declarations (game end, tests).
void Wallpaper_Reset();

void Wallpaper_RegisterFunctions();
// The read-only variables wallpaper_config and wallpaper_subscription_data (with
// the global built-in variables); before a declaration they report no value.
void Wallpaper_RegisterVariables();
