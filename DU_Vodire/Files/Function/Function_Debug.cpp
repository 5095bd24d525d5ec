// Debug output, collector control and game speed.
#include "DU_Vodire/Files/Function/Function_Debug.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

constexpr size_t kPiece = 1023;
constexpr int32_t kGenerations = 5;

// Script messages go to the output console (the "-output" log).
tagIConsole* OutputConsole() { return g_ReleaseConsole != nullptr ? g_ReleaseConsole : g_MainConsole; }

void OutputText(const char* text, size_t length) {
  // The debugger's message log gets the text too (cut to its 511 characters),
  // unless the game data keeps the debugger's messages off.
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgOutput, "%s", text);
  tagIConsole* console = OutputConsole();
  if (console == nullptr) return;
  if (length > 1024) {
    const size_t pieces = (length - 1) / kPiece;
    for (size_t i = 0; i < pieces; ++i) {
      const std::string piece(text + i * kPiece, kPiece);
      console->Output("%s", piece.c_str());
    }
    console->Output("%s\n", text + pieces * kPiece);
    return;
  }
  console->Output("%s\n", text);
}

void OutputSubstituted(const char* format, RValue* values, int32_t count) {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  texts.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) texts.emplace_back(ZRGetString(values, i));
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  const std::string text = String_SubstitutePlaceholders(format, count, pointers.data());
  OutputText(text.c_str(), text.size());
}

void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  corelib::SetUndefined(result);
  if (argc < 1) return;
  if (argc == 1 || RValue_Kind(args[0]) != VALUE_STRING) {
    Debug_OutputValue(&args[0]);
    return;
  }
  const std::string format = RValue_StringText(&args[0]);
  OutputSubstituted(format.c_str(), args + 1, argc - 1);
}

void F_ShowDebugMessageExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  corelib::SetUndefined(result);
  if (RValue_Kind(args[0]) != VALUE_STRING) {
    ZRError("show_debug_message_ext :: argument 0 is not a string");
    return;
  }
  if (RValue_Kind(args[1]) != VALUE_ARRAY || args[1].pRefArray == nullptr) {
    ZRError("show_debug_message_ext :: argument 1 is not an array");
    return;
  }
  const std::string format = RValue_StringText(&args[0]);
  RefCountedArray* array = args[1].pRefArray;
  OutputSubstituted(format.c_str(), array->items, array->length);
}

// ---------------------------------------------------------------- the debug overlay

void F_ShowDebugOverlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const bool visible = ZRGetBool(args, 0);
  corelib::SetUndefined(result);
  DebugOverlayState& o = g_DebugOverlay;
  if (visible) {
    o.windowFlags |= kDebugOverlayVisible | kDebugOverlayOverview;
    o.minimisedFlags |= kDebugOverlayVisible | kDebugOverlayOverview;
  } else {
    o.windowFlags &= ~kDebugOverlayVisible;  // the windows that were open come back with it
  }
  if (argc > 1 && RValue_Kind(args[1]) != VALUE_UNDEFINED) {
    if (ZRGetBool(args, 1))
      o.minimisedFlags |= kDebugOverlayVisible | kDebugOverlayOverview;
    else
      o.minimisedFlags &= ~kDebugOverlayOverview;
  }
  if (argc > 2 && RValue_Kind(args[2]) != VALUE_UNDEFINED)
    o.scale = std::clamp(static_cast<float>(ZRGetReal(args, 2)), 0.5f, 4.0f);
  if (argc > 3 && RValue_Kind(args[3]) != VALUE_UNDEFINED)
    o.alpha = std::clamp(static_cast<float>(ZRGetReal(args, 3)), 0.0f, 1.0f);
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int, RValue*) {
  corelib::SetBool(result, (g_DebugOverlay.windowFlags & kDebugOverlayVisible) != 0);
}

void F_ShowDebugLog(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const bool visible = ZRGetBool(args, 0);
  corelib::SetUndefined(result);
  if (visible)
    g_DebugOverlay.windowFlags |= kDebugOverlayVisible | kDebugOverlayLog;
  else
    g_DebugOverlay.windowFlags &= ~(kDebugOverlayVisible | kDebugOverlayLog);
}

// ---------------------------------------------------------------- debug_event

void AddInt64(ZRObjectBase* o, const char* name, int64_t v) {
  RValue value;
  value.v64 = v;
  value.flags = 0;
  value.kind = VALUE_INT64;
  ZRObjectBase::AddValue(o, name, &value, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

void AddInt32(ZRObjectBase* o, const char* name, int32_t v) {
  RValue value;
  value.v64 = 0;
  value.v32 = v;
  value.flags = 0;
  value.kind = VALUE_INT32;
  ZRObjectBase::AddValue(o, name, &value, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

// One table's three members ("<stem>Count", "<stem>MaxIndex", "<stem>ArrayAllocatedSize")
// and its console line.
void CountTable(ZRObjectBase* o, bool print, const char* stem, const char* line, int32_t count, int32_t maxIndex,
                int32_t allocated) {
  const std::string s = stem;
  AddInt32(o, (s + "Count").c_str(), count);
  AddInt32(o, (s + "MaxIndex").c_str(), maxIndex);
  AddInt32(o, (s + "ArrayAllocatedSize").c_str(), allocated);
  if (print) DebugConsole_Printf(line, count, maxIndex, allocated);
}

void CountTable(ZRObjectBase* o, bool print, const char* stem, const char* line, ResourceTableCount source) {
  int32_t maxIndex = -1, allocated = 0;
  const int32_t count = source != nullptr ? source(&maxIndex, &allocated) : 0;
  CountTable(o, print, stem, line, count, maxIndex, allocated);
}

int32_t CountOf(ResourceCount source) { return source != nullptr ? source() : 0; }

// debug_event "ResourceCounts": every table's counts as int32 members, each
// followed by its console line unless printing is off.
void ResourceCounts(ZRObjectBase* o, bool print) {
  const ResourceCountSources& src = g_ResourceCountSources;
  if (print) DebugConsole_Printf("Resource Counts\n");
  static constexpr struct {
    int32_t kind;
    const char* stem;
    const char* line;
  } kStructures[] = {
      {DS_KIND_LIST, "list", "DS Lists: %d (Max Index %d Allocated Size %d)\n"},
      {DS_KIND_MAP, "map", "DS Maps: %d (Max Index %d Allocated Size %d)\n"},
      {DS_KIND_QUEUE, "queue", "DS Queues: %d (Max Index %d Allocated Size %d)\n"},
      {DS_KIND_GRID, "grid", "DS Grids: %d (Max Index %d Allocated Size %d)\n"},
      {DS_KIND_PRIORITY, "priority", "DS Priority: %d (Max Index %d Allocated Size %d)\n"},
      {DS_KIND_STACK, "stack", "DS Stacks: %d (Max Index %d Allocated Size %d)\n"},
  };
  for (const auto& k : kStructures) {
    const DsTableStats t = DS_GetTableStats(k.kind);
    CountTable(o, print, k.stem, k.line, t.live, t.lastLive, t.count);
  }
  CountTable(o, print, "mpGrid", "MPGrids : %d (Max Index %d Allocated Size %d)\n", src.mpGrids);
  CountTable(o, print, "buffer", "Buffers : %d (Max Index %d Allocated Size %d)\n", src.buffers);
  const int32_t surfaces = CountOf(src.surfaces);
  AddInt32(o, "surfaceCount", surfaces);
  CountTable(o, print, "audioEmitter", "Audio Emitters : %d (Max Index %d Allocated Size %d)\n", src.audioEmitters);
  CountTable(o, print, "partSystem", "Particle Systems : %d (Max Index %d Allocated Size %d)\n", src.particleSystems);
  const int32_t emitters = CountOf(src.particleEmitters);
  AddInt32(o, "partEmitterCount", emitters);
  CountTable(o, print, "partType", "Particle Types : %d (Max Index %d Allocated Size %d)\n", src.particleTypes);
  const struct {
    const char* member;
    const char* line;
    int32_t value;
  } singles[] = {
      {nullptr, "Surfaces: %d\n", surfaces},
      {nullptr, "Particle Emitters: %d\n", emitters},
      {"timeSourceCount", "Time Sources: %d\n", CountOf(src.timeSources)},
      {"spriteCount", "Sprites: %d\n", CountOf(src.sprites)},
      {"pathCount", "Paths: %d\n", CountOf(src.paths)},
      {"fontCount", "Fonts: %d\n", CountOf(src.fonts)},
      {"roomCount", "Rooms: %d\n", CountOf(src.rooms)},
      {"timelineCount", "Timelines: %d\n", CountOf(src.timelines)},
  };
  for (const auto& c : singles) {
    if (c.member != nullptr) AddInt32(o, c.member, c.value);
    if (print) DebugConsole_Printf(c.line, c.value);
  }
  if (g_RunRoom != nullptr) {
    AddInt32(o, "instanceCount", g_RunRoom->m_active.m_count);
    if (print) DebugConsole_Printf("Instances: %d\n", g_RunRoom->m_active.m_count);
  }
}

// The process's private memory (its private clean and dirty pages), -1 when the
// system does not say.
int64_t PrivateBytes() {
  std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t total = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    long long kb = 0;
    if (std::sscanf(line, "Private_Clean: %lld kB", &kb) == 1 || std::sscanf(line, "Private_Dirty: %lld kB", &kb) == 1) {
      total += kb * 1024;
      found = true;
    }
  }
  std::fclose(f);
  return found ? total : -1;
}

}  // namespace

ResourceCountSources g_ResourceCountSources;

namespace {

// The current room's active instances in list order, numbered from 0, on the
// debug console.
void DumpInstances() {
  if (g_RunRoom == nullptr) return;
  int32_t n = 0;
  for (CInstance* i = g_RunRoom->m_active.m_first; i != nullptr; i = i->m_roomNext, ++n) {
    if (i->m_object != nullptr)
      DebugConsole_Printf("Instance %d of type %s\n", n, i->m_object->name.c_str());
    else
      DebugConsole_Printf("Instance %d of unknown type \n", n);
  }
}

// Commands are told apart by their first characters (so "DumpMe" is "DumpMemory").
bool Is(const char* command, const char* name, size_t length) { return std::strncmp(command, name, length) == 0; }

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = ZRGetString(args, 0);
  const std::string command = text != nullptr ? text : "";
  const char* c = command.c_str();
  const bool secondTrue = argc == 2 && ZRGetBool(args, 1);
  RValue out;
  Struct_New(&out);
  RValue_Free(&result);
  result = out;
  ZRObjectBase* o = out.pObj;
  if (Is(c, "DumpMemory", 6)) {
    MemoryManager::DumpMemory(
        [](void* user, const char* name, int64_t value) { AddInt64(static_cast<ZRObjectBase*>(user), name, value); },
        o, secondTrue);
  } else if (Is(c, "CrashNow", 8)) {
    // Fails the way an unhandled fault does, through the crash report's handler.
    std::raise(SIGSEGV);
    return;
  } else if (Is(c, "VMBadRefsIgnore", 15)) {
    g_VMIgnoreBadRefs = true;
  } else if (Is(c, "VMBadRefsCrash", 14)) {
    g_VMIgnoreBadRefs = false;
  } else if (Is(c, "VMTraceOn", 9)) {
    g_VMTrace = true;
  } else if (Is(c, "VMTraceOff", 10)) {
    g_VMTrace = false;
  } else if (Is(c, "MultithreadGCOn", 15)) {
    GC_SetThreadedSweep(true);
  } else if (Is(c, "MultithreadGCOff", 15)) {
    GC_SetThreadedSweep(false);
  } else if (Is(c, "OutputDebugOn", 13)) {
    g_ConsoleSettings.outputDebugString = true;
  } else if (Is(c, "OutputDebugOff", 14)) {
    g_ConsoleSettings.outputDebugString = false;
  } else if (Is(c, "BreakOnError", 12)) {
    g_ErrorBreakIntoDebugger = true;
  } else if (Is(c, "ResourceCounts", 14)) {
    ResourceCounts(o, !secondTrue);
  } else if (Is(c, "DumpInstances", 10)) {
    DumpInstances();
  } else if (Is(c, "GetUsedMem", 10)) {
    AddInt64(o, "usedMem", PrivateBytes());
  }
  // Every command (an unknown one, "gg_callback" and "glDebug" only that) goes to
  // the debugger's message log.
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgOutput, "%s", c);
}

void F_GcCollect(RValue& result, CInstance*, CInstance*, int, RValue*) {
  corelib::SetUndefined(result);
  GC_RequestCollection();
}

void F_GcEnable(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const bool on = ZRGetBool(args, 0);
  corelib::SetUndefined(result);
  GC_Enable(on);
}

void F_GcIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
  corelib::SetReal(result, GC_IsEnabled() ? 1 : 0);
}

void F_GcTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int64_t micros = ZRGetInt64(args, 0);
  corelib::SetUndefined(result);
  GC_SetTargetFrameTime(std::max<int64_t>(micros, 0));
}

void F_GcGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  corelib::SetInt64(result, GC_GetTargetFrameTime());
}

void AddReal(ZRObjectBase* o, const char* name, double v) {
  RValue value;
  RValue_FromReal(&value, v);
  value.flags = 0;
  Variable_SetOnObject(o, Variable_FindOrAddSlot(name), VARIABLE_NO_INDEX, &value);
}

void F_GcGetStats(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const GCStats s = GC_GetStats();
  RValue out;
  Struct_New(&out);
  ZRObjectBase* o = out.pObj;
  const bool ran = s.collectedThisFrame && s.lastCollected >= 0 && s.lastCollected < kGenerations;
  AddReal(o, "objects_touched", ran ? s.touched : 0);
  AddReal(o, "objects_collected", ran ? s.collectedLast : 0);
  const bool known = s.lastCollected >= 0 && s.lastCollected < kGenerations;
  AddReal(o, "traversal_time", known ? static_cast<double>(g_GCGenerations[s.lastCollected].traversalMicros) : 0);
  AddReal(o, "collection_time", s.collectionTime);
  AddReal(o, "gc_frame", s.collectionCounter);
  AddReal(o, "generation_collected", s.lastCollected);
  AddReal(o, "num_generations", kGenerations);
  // The collector counts its live objects as a whole: they are reported in the
  // first generation.
  RValue counts;
  RValue_SetUndefined(&counts);
  RValue_SetArray(&counts, Array_NewWithLength(kGenerations));
  counts.pRefArray->items[0].val = s.liveObjects;
  Variable_SetOnObject(o, Variable_FindOrAddSlot("num_objects_in_generation"), VARIABLE_NO_INDEX, &counts);
  RValue_Free(&counts);
  RValue_Free(&result);
  result = out;
}

void F_GameSetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const double value = ZRGetReal(args, 0);
  const int32_t type = ZRGetInt32(args, 1);
  corelib::SetUndefined(result);
  if (value < 0) {
    ZRError("game_set_speed() - game time can't run backwards");
    return;
  }
  if (value == 0) {
    g_GameClock.SetFPS(0);
    return;
  }
  if (type == 0)
    g_GameClock.SetFPS(value);
  else if (type == 1)
    g_GameClock.SetFPS(1000000.0 / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t type = ZRGetInt32(args, 0);
  const double rate = g_GameClock.GetFixedRate();
  if (!(rate > 0)) {
    corelib::SetReal(result, 0);
    return;
  }
  corelib::SetReal(result, type == 0 ? rate : 1000000.0 / rate);
}

}  // namespace

DebugOverlayState g_DebugOverlay;

void Debug_OutputValue(const RValue* value) {
  if (RValue_Kind(*value) == VALUE_STRING) {
    const char* text = RValue_StringText(value);
    OutputText(text, std::strlen(text));
    return;
  }
  ValueTextScratch scratch(256);
  scratch.Append(value);
  const char* text = scratch.Text() != nullptr ? scratch.Text() : "";
  OutputText(text, std::strlen(text));
}

const CoreLibEntry g_DebugEntries[] = {
    {"show_debug_message", F_ShowDebugMessage, -1},
    CORELIB_ENTRY("show_debug_message_ext", F_ShowDebugMessageExt, 2, 2),
    CORELIB_ENTRY("show_debug_overlay", F_ShowDebugOverlay, -1, 1),
    CORELIB_ENTRY("is_debug_overlay_open", F_IsDebugOverlayOpen, 0, 0),
    CORELIB_ENTRY("show_debug_log", F_ShowDebugLog, 1, 1),
    CORELIB_ENTRY("debug_event", F_DebugEvent, -1, 1),
    CORELIB_ENTRY("gc_collect", F_GcCollect, 0, 0),
    CORELIB_ENTRY("gc_enable", F_GcEnable, 1, 1),
    CORELIB_ENTRY("gc_is_enabled", F_GcIsEnabled, 0, 0),
    CORELIB_ENTRY("gc_target_frame_time", F_GcTargetFrameTime, 1, 1),
    CORELIB_ENTRY("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, 0),
    CORELIB_ENTRY("gc_get_stats", F_GcGetStats, 0, 0),
    CORELIB_ENTRY("game_set_speed", F_GameSetSpeed, 2, 2),
    CORELIB_ENTRY("game_get_speed", F_GameGetSpeed, 2, 1),
};
const size_t g_DebugEntryCount = sizeof g_DebugEntries / sizeof g_DebugEntries[0];
