// The runner's timing profiler: a tree of markers (phases of the frame, built-in
// calls made by bytecode, runs of bytecode code objects) with call counts and
// times, per frame and in total. "-profiledump <file> <seconds>" switches it on
// and writes its text report every that many seconds and at program end; the
// remote debugger's status request reads (and resets) it as a block of its
// status packet.
//
// Every call site tests g_ProfilerActive before calling Push, Pop, BeginStep or
// EndStep: an idle profiler costs that one byte test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern bool g_ProfilerActive;
// Microseconds spent inside the profiler during the previous profiled frame
// (the frame pacing takes it off the measured frame time).
extern uint64_t g_ProfilerLastOverhead;

// Marker categories.
enum ProfileCategory : uint32_t {
  kProfileBuiltin = 0,  // id: built-in table index
  kProfileCode = 1,     // id: code object index
  kProfilePhase = 6,    // id: ProfilePhase
};

enum ProfilePhase : uint32_t {
  kPhaseHandleCollision = 0,
  kPhaseCollisionInstance = 1,
  kPhaseComputeBoundingBox = 2,
  kPhasePreciseCollision = 3,
  kPhaseHandleStep = 4,
  kPhaseHandleInstanceMovement = 5,
  kPhasePhysicsWorldUpdate = 6,
  kPhaseUpdateActiveLists = 7,
  kPhaseHandleAlarm = 8,
  kPhaseHandleMouse = 9,
  kPhaseHandleOther = 10,
  kPhaseParticleUpdateAll = 11,
  kPhaseDrawRoom = 12,
  kPhaseDrawTheRoom = 13,
  kPhaseSpriteDraw = 15,
  kPhaseSpriteDrawSimple = 16,
  kPhaseRoomSpeedSync = 20,
  kPhaseDoAStep = 21,
  kPhaseStartFrame = 25,
  kPhaseEndFrame = 26,
  kPhaseCount = 27,
};
const char* Profiler_PhaseLabel(uint32_t phase);

struct ProfileMarker {
  uint32_t category;
  uint32_t id;
  int32_t node;
  uint64_t start;
};

struct ProfileNode {
  uint32_t key;
  uint64_t calls;
  uint64_t total;
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t frameTime;
};

// The little-endian field writer of the debugger's status packet.
class DebugWriter;

class Profiler {
 public:
  // dumpPath null: idle until a debugger's status request enables it. A bare
  // file name goes into saveFolder (null: none); the report's first line names
  // gamePath (null: empty).
  static void Init(const char* dumpPath, int32_t dumpSeconds, const char* saveFolder = nullptr,
                   const char* gamePath = nullptr);
  static void Free();
  static bool Initialised();
  static void SetEnabled(bool on);
  static void SetPaused(bool on);
  static bool Enabled();

  static void StartFrame();
  static void EndFrame();
  static void BeginStep();
  static void EndStep();
  static void Push(uint32_t category, uint32_t id);
  static void Pop();

  // The report (written to the dump path); false when the file did not open.
  static bool DumpToFile();
  static void FinalDump();
  // The profiler block of the debugger status packet; resets the figures.
  static void WriteToBuffer(DebugWriter& out);

  // Read access for tests and the overlay.
  static uint32_t FrameCount();
  static const std::vector<ProfileNode>& Nodes();
  static const std::string& DumpPath();
  static uint64_t TotalStepTime();
};

// The name of a marker key in the report ("<?>" when unknown).
std::string Profiler_KeyName(uint32_t key);
inline uint32_t Profiler_Key(uint32_t category, uint32_t id) { return category << 28 | (id & 0x0FFFFFFFu); }

// Marks a scope with a marker when the profiler is active.
class ProfileScope {
 public:
  ProfileScope(uint32_t category, uint32_t id) : m_on(g_ProfilerActive) {
    if (m_on) Profiler::Push(category, id);
  }
  ~ProfileScope() {
    if (m_on && g_ProfilerActive) Profiler::Pop();
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  bool m_on;
};
