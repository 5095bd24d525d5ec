// The timing profiler and its text report.
#include "DU_Vodire/Files/Debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/DebugWriter.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

// The gate for a measured frame. StartFrame sets it, and StartFrame, Init, Free, SetEnabled and
// SetPaused clear it, the last two at once even in the middle of a frame. Push and Pop do not test
// it themselves.
bool g_ProfilerActive = false;
uint64_t g_ProfilerLastOverhead = 0;

namespace {

// Indexed by phase number, so the order must follow the phase constants. A phase added at the end
// without its label leaves a null entry, which Profiler_KeyName would hand to snprintf.
constexpr const char* kPhaseLabels[kPhaseCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

struct State {
  // Microseconds spent inside Push since the frame began. Times taken within a frame have it
  // subtracted, so the cost of measuring stays out of the results.
  uint64_t overhead = 0;
  std::vector<ProfileMarker> stack;
  // The call tree. Nodes link to each other by index, with -1 for none, because the array moves as
  // it grows. Node 0 is the root and stands for no call.
  std::vector<ProfileNode> nodes;
  bool initialised = false, enabled = false, paused = false, inFrame = false, dump = false;
  std::string dumpPath;
  std::string gamePath;
  uint64_t lastDump = 0;
  int32_t dumpSeconds = 0;
  uint32_t frameCount = 0;
  uint64_t frameStart = 0, totalFrame = 0, totalElapsed = 0, stepStart = 0, totalStep = 0, lastStep = 0;
  int32_t current = 0;
};
State s;

uint64_t Now() { return static_cast<uint64_t>(Clock_NowMicros()); }

void ResetTree() {
  s.stack.clear();
  s.nodes.clear();
  s.nodes.push_back(ProfileNode{0, 0, 0, -1, -1, 0});
  s.current = 0;
}

// Looks for the key among the children of the current node only, so the same function called from
// two places gets two nodes. A new node goes to the end of the sibling chain, which keeps children
// in the order they were first seen.
int32_t FindOrAddNode(uint32_t key) {
  ProfileNode& parent = s.nodes[static_cast<size_t>(s.current)];
  int32_t last = -1;
  for (int32_t i = parent.firstChild; i >= 0; i = s.nodes[static_cast<size_t>(i)].nextSibling) {
    if (s.nodes[static_cast<size_t>(i)].key == key) return i;
    last = i;
  }
  const int32_t index = static_cast<int32_t>(s.nodes.size());
  const int32_t current = s.current;
  s.nodes.push_back(ProfileNode{key, 0, 0, -1, -1, 0});  // may move the array: no references kept
  if (last < 0)
    s.nodes[static_cast<size_t>(current)].firstChild = index;
  else
    s.nodes[static_cast<size_t>(last)].nextSibling = index;
  return index;
}

// Expects a time with the overhead already taken off, as the marker's start has. The difference
// includes the time of nested calls. Popping the last marker makes the root current again.
void PopAt(uint64_t now) {
  if (s.stack.empty()) return;  // a pop without its push changes nothing
  const ProfileMarker m = s.stack.back();
  s.stack.pop_back();
  const uint32_t elapsed = static_cast<uint32_t>(now - m.start);
  ProfileNode& n = s.nodes[static_cast<size_t>(m.node)];
  n.calls += 1;
  n.total += elapsed;
  n.frameTime += elapsed;
  s.current = s.stack.empty() ? 0 : s.stack.back().node;
}

void WriteLine(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(std::FILE* f, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // The limit leaves room for the line break: at most 1021 characters and the terminator are
  // written, so the strcat still fits in the buffer. Longer text is cut.
  std::vsnprintf(line, 1022, format, args);
  va_end(args);
  std::strcat(line, "\n");
  std::fputs(line, f);
}

const char* PlatformName() {
  static constexpr const char* kNames[] = {
      "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
      "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
  constexpr uint32_t kOsType = 6;  // this runner reports Linux
  return kOsType < sizeof kNames / sizeof kNames[0] ? kNames[kOsType] : "?";
}

}  // namespace

const char* Profiler_PhaseLabel(uint32_t phase) { return phase < kPhaseCount ? kPhaseLabels[phase] : nullptr; }

std::string Profiler_KeyName(uint32_t key) {
  // The top four bits hold the category and the low 28 the id: 0x2000002A is category 2, id 42. An
  // id therefore never turns negative when cast to int32_t.
  const uint32_t category = key >> 28, id = key & 0x0FFFFFFFu;
  if (category == kProfileBuiltin) {
    const BuiltinFunction* f = Function_Get(static_cast<int32_t>(id));
    return f != nullptr && f->name != nullptr ? f->name : "<?>";
  }
  if (category == kProfileCode) {
    const CCode* c = static_cast<int32_t>(id) < g_CodeTable.count ? g_CodeTable.items[id] : nullptr;
    if (c == nullptr || c->m_index != static_cast<int32_t>(id)) {
      // Code objects made for events and rooms are on the code list only.
      c = nullptr;
      for (const CCode* k = g_CodeListHead; k != nullptr && c == nullptr; k = k->m_next)
        if (k->m_index == static_cast<int32_t>(id)) c = k;
    }
    return c != nullptr && c->m_name != nullptr ? c->m_name : "<?>";
  }
  if (category == kProfilePhase && id < kPhaseCount) {
    char text[256];
    std::snprintf(text, sizeof text, "[%s]", kPhaseLabels[id]);
    return text;
  }
  return "<?>";
}

// Discards all earlier measurements. Profiling starts enabled only when a dump path is given;
// otherwise SetEnabled has to turn it on.
void Profiler::Init(const char* dumpPath, int32_t dumpSeconds, const char* saveFolder, const char* gamePath) {
  s = State{};
  s.initialised = true;
  s.dumpSeconds = dumpSeconds;
  s.stack.reserve(10);
  s.nodes.reserve(128);
  ResetTree();
  g_ProfilerActive = false;
  if (gamePath != nullptr) s.gamePath = gamePath;
  if (dumpPath != nullptr && dumpPath[0] != '\0') {
    s.dump = true;
    s.enabled = true;
    std::string path = dumpPath;
    // A bare file name goes to the save area.
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos && saveFolder != nullptr) {
      // The two are joined as they stand, so the folder must end in its separator: "save/" and
      // "report.txt" give "save/report.txt".
      path = std::string(saveFolder) + path;
    }
    s.dumpPath = path;
  }
}

// Clears the dump path and the totals without writing them, so FinalDump has to come first if the
// report is wanted.
void Profiler::Free() {
  if (!s.initialised) return;
  s = State{};
  g_ProfilerActive = false;
}

bool Profiler::Initialised() { return s.initialised; }
bool Profiler::Enabled() { return s.enabled; }

void Profiler::SetEnabled(bool on) {
  // A profiler that was never made has no tree to grow: it stays off.
  s.enabled = on && s.initialised;
  if (!on) g_ProfilerActive = false;
}

void Profiler::SetPaused(bool on) {
  s.paused = on;
  if (on) g_ProfilerActive = false;
}

// Markers left over from the last frame are dropped, but the tree is kept and goes on
// accumulating. Enabling or unpausing takes effect here, at a frame boundary.
void Profiler::StartFrame() {
  if (s.initialised && s.enabled && !s.paused) {
    g_ProfilerActive = true;
    g_ProfilerLastOverhead = s.overhead;
    s.inFrame = true;
    s.overhead = 0;
    s.stack.clear();
    s.current = 0;
    const uint64_t t = Now();
    if (s.frameStart != 0) s.totalElapsed += t - s.frameStart;
    s.frameStart = t;
  } else {
    g_ProfilerActive = false;
    // Zero marks a break in measuring, so the time spent paused or disabled is not added to
    // totalElapsed when frames resume.
    s.frameStart = 0;
  }
}

void Profiler::EndFrame() {
  s.inFrame = false;
  if (!g_ProfilerActive) return;
  const uint64_t now = Now();
  s.frameCount += 1;
  s.totalFrame += now - s.overhead - s.frameStart;
  if (s.dump && s.dumpSeconds > 0) {
    // The first measured frame only starts the interval. A dump does not reset the totals, so each
    // one rewrites the file with everything gathered so far.
    if (s.lastDump == 0) {
      s.lastDump = now;
    } else if (now - s.lastDump > static_cast<uint64_t>(static_cast<uint32_t>(s.dumpSeconds * 1000000))) {
      DumpToFile();
      s.lastDump = now;
    }
  }
}

void Profiler::Push(uint32_t category, uint32_t id) {
  const uint64_t t0 = Now();
  const int32_t node = FindOrAddNode(Profiler_Key(category, id));
  s.current = node;
  s.stack.push_back(ProfileMarker{category, id, node, 0});
  const uint64_t t1 = Now();
  s.overhead += t1 - t0;
  // With no earlier overhead, a push from 1000 to 1003 makes the overhead 3 and the start 1000. A
  // pop at 1053 passes 1050, giving 50, the time since the push ended. Overhead added by nested
  // pushes cancels out in the same way.
  s.stack.back().start = t1 - s.overhead;
}

void Profiler::Pop() { PopAt(Now() - s.overhead); }

// Must be paired with EndStep in the same frame, since StartFrame zeroes the overhead that both
// readings subtract.
void Profiler::BeginStep() {
  s.stepStart = Now() - s.overhead;
  s.lastStep = 0;
  Push(kProfilePhase, kPhaseDoAStep);
}

void Profiler::EndStep() {
  Pop();
  const uint64_t step = Now() - s.overhead - s.stepStart;
  s.totalStep += step;
  s.lastStep = step;
}

bool Profiler::DumpToFile() {
  if (g_MainConsole != nullptr) g_MainConsole->Output("Dumping profile data to %s\n", s.dumpPath.c_str());
  std::FILE* f = std::fopen(s.dumpPath.c_str(), "w");
  if (f == nullptr) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("...FAILED to open file\n");
    return false;
  }
  struct Entry {
    uint32_t key;
    uint64_t calls, total;
  };
  std::vector<Entry> entries;
  for (size_t i = 1; i < s.nodes.size(); ++i) {
    const ProfileNode& n = s.nodes[i];
    // Nodes with the same key are merged across parents: 3 calls with 900 and 2 calls with 100
    // become one row of 5 calls and 1000. Totals include nested calls, so rows overlap, and a
    // recursive function counts its inner time again.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == n.key; });
    if (it == entries.end())
      entries.push_back(Entry{n.key, n.calls, n.total});
    else
      it->calls += n.calls, it->total += n.total;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
  const char* game = s.gamePath.c_str();
  WriteLine(f, "%s (%s)\n", game, PlatformName());
  // With no frame counted the averages and per-frame figures are 0, not a
  // division by zero.
  const double frames = s.frameCount > 0 ? static_cast<double>(s.frameCount) : 0.0;
  const float frameMs = static_cast<float>(static_cast<double>(s.totalFrame) / 1000.0);
  const float stepMs = static_cast<float>(static_cast<double>(s.totalStep) / 1000.0);
  WriteLine(f, "%-30s %d", "Frame Count:", static_cast<int32_t>(s.frameCount));
  WriteLine(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(frameMs));
  WriteLine(f, "%-30s %.2f", "Average frame time(ms):", frames > 0 ? static_cast<double>(frameMs / static_cast<float>(frames)) : 0.0);
  WriteLine(f, "%-30s %.2f", "Average step time(ms):", frames > 0 ? static_cast<double>(stepMs / static_cast<float>(frames)) : 0.0);
  WriteLine(f, "%s", "");
  WriteLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Entry& e : entries) {
    const std::string name = Profiler_KeyName(e.key);
    // Totals are in microseconds and 0.001 turns them into milliseconds. A total of 4000 over 2
    // frames and 8 calls prints 2.000 per frame, 0.500 per call and 4.000 calls per frame.
    const double perFrame = frames > 0 ? static_cast<float>(static_cast<double>(e.total) / frames * 0.001f) : 0.0;
    const double perCall = e.calls > 0 ? static_cast<float>(static_cast<double>(e.total) / static_cast<double>(e.calls) * 0.001f) : 0.0;
    const double callsPerFrame = frames > 0 ? static_cast<float>(static_cast<double>(e.calls) / frames) : 0.0;
    WriteLine(f, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), perFrame, perCall, callsPerFrame);
  }
  std::fclose(f);
  return true;
}

void Profiler::FinalDump() {
  if (s.initialised && s.dump && !s.dumpPath.empty()) DumpToFile();
}

void Profiler::WriteToBuffer(DebugWriter& out) {
  // Inside a frame the markers on the stack hold node indices that the reset below would
  // invalidate, so a lone 0 is sent and the data is kept for a later request.
  if (s.inFrame || s.frameCount == 0) {
    out.S32(0);
    return;
  }
  out.S32(static_cast<int32_t>(s.frameCount));
  out.F32(static_cast<float>(static_cast<double>(s.totalFrame) / 1000.0));
  out.F32(static_cast<float>(static_cast<double>(s.totalStep) / 1000.0));
  out.F32(static_cast<float>(static_cast<double>(s.totalElapsed) / 1000.0));
  const int32_t count = static_cast<int32_t>(s.nodes.size());
  out.S32(count);
  // A tree with only its root sends the count 1 and no node records.
  if (count >= 2) {
    for (const ProfileNode& n : s.nodes) {
      // The key is sent in decimal form: category 2 with id 37 becomes 200037. The child and
      // sibling links that follow are positions in this same sequence, so the nodes must go out in
      // array order.
      out.U32((n.key >> 28) * 100000u + (n.key & 0x0FFFFFFFu));
      out.U32(static_cast<uint32_t>(n.calls));
      out.U32(static_cast<uint32_t>(n.total));
      out.S32(n.firstChild);
      out.S32(n.nextSibling);
    }
  }
  out.U32(0);
  // Sending starts a new measuring period, and a report file written later covers only the frames
  // after it.
  s.frameCount = 0;
  s.totalFrame = s.totalStep = s.totalElapsed = 0;
  ResetTree();
}

uint32_t Profiler::FrameCount() { return s.frameCount; }
// This is the live array: a Push may move its elements, and a reset shortens it.
const std::vector<ProfileNode>& Profiler::Nodes() { return s.nodes; }
const std::string& Profiler::DumpPath() { return s.dumpPath; }
uint64_t Profiler::TotalStepTime() { return s.totalStep; }
