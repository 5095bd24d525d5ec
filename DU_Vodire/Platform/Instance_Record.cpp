// The instance record's own code: the pool its records come from, the shared
// prototype, the object's name, the motion setters that keep speed, direction
// and the two components consistent, the simple-draw flag, the alarms and the
// path and timeline state, and the object base overrides (the destructor frees
// the record's own parts; the collector's slot). None of it reaches past the
// record and the collector; what an instance reads of its sprite is the sprite table's
// (Sprite_Instance.cpp), and its life cycle, shape and collision geometry are
// the instances subsystem's (DU_Vodire/Files/Object/Instance*.cpp).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <new>
#include <thread>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

uint64_t g_InstanceEventPass = 0;
int32_t g_InstanceSlotCount = 0;
bool g_InstanceTimeLineStarted = false;

namespace {

ZRObjectBase* g_InstancePrototype = nullptr;
// The keep-alive container the prototype was entered in: a new container (a new
// game) means the old prototype is the collector's and a new one is made.
const void* g_InstancePrototypeContainer = nullptr;

constexpr double kPi = 3.14159265358979323846;

// A speed, a direction or a component within 0.0001 of a whole number is that
// number (cos 90 is 0; speed 2 along 60 has an hspeed of 1). A zero is +0.
constexpr double kSnap = 0.0001;
inline float Snap(double v) {
  const double whole = std::nearbyint(v);
  return std::fabs(v - whole) < kSnap ? static_cast<float>(whole + 0.0) : static_cast<float>(v);
}

}  // namespace

namespace {
// The prototype is still the live object made here: the collector still holds
// it (registered, or young and not yet swept) and it still carries its class
// name (a collection that found no instance alive may have reclaimed it, and its
// memory may have been reused for something else).
constexpr const char* kPrototypeClassName = "[[Instance]]";
bool PrototypeAlive() {
  if (g_InstancePrototype == nullptr || g_InstancePrototypeContainer != g_KeepAliveContainer) return false;
  if (!GC_ObjectIsLive(g_InstancePrototype)) return false;
  // The name set below is the common answer (the very pointer), compared first.
  const char* name = g_InstancePrototype->m_className;
  return name == kPrototypeClassName || (name != nullptr && std::strcmp(name, kPrototypeClassName) == 0);
}
}  // namespace

ZRObjectBase* Instance_GetPrototype() {
  if (PrototypeAlive()) return g_InstancePrototype;
  ZRObjectBase* proto = Script_NewStaticStruct();
  if (proto == nullptr) {
    RValue v;
    Struct_New(&v);
    proto = v.pObj;
  }
  proto->m_className = kPrototypeClassName;
  g_InstancePrototype = proto;
  g_InstancePrototypeContainer = g_KeepAliveContainer;
  GC_AddGlobalObject(proto);
  return proto;
}

void Instance_ForgetPrototype() {
  g_InstancePrototype = nullptr;
  g_InstancePrototypeContainer = nullptr;
}

// ---------------------------------------------------------------- the pool

namespace {

// Free records of the pool, linked through their first word. Blocks are never
// returned: the pool keeps what the largest room needed. The lock guards a few
// loads and stores at a time (a new block is allocated outside it), against the
// collector's thread giving records back: a thread that finds it taken spins.
struct InstancePool {
  std::atomic<bool> locked{false};
  void* free = nullptr;
  int64_t blocks = 0;
};
constinit InstancePool g_Pool;

class PoolLock {
 public:
  PoolLock() {
    while (g_Pool.locked.exchange(true, std::memory_order_acquire))
      while (g_Pool.locked.load(std::memory_order_relaxed)) Pause();
  }
  ~PoolLock() { g_Pool.locked.store(false, std::memory_order_release); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
};

constexpr size_t kInstancesPerBlock = 256;
// Sanitizer builds give each instance a block of its own, so that a use after
// free is caught.
#if defined(SPD_ASAN) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// A fresh block's records, chained in address order, put in front of the free list.
void AddBlock(unsigned char* block) {
  void* chain = nullptr;
  for (size_t i = kInstancesPerBlock; i-- > 1;) {
    void* cell = block + i * sizeof(CInstance);
    *static_cast<void**>(cell) = chain;
    chain = cell;
  }
  void* last = block + (kInstancesPerBlock - 1) * sizeof(CInstance);
  PoolLock guard;
  *static_cast<void**>(last) = g_Pool.free;
  *static_cast<void**>(static_cast<void*>(block)) = chain;
  g_Pool.free = block;
  ++g_Pool.blocks;
}

}  // namespace

void* CInstance::operator new(size_t size) {
  if (!kPooled || size != sizeof(CInstance)) return ::operator new(size);
  for (;;) {
    {
      PoolLock guard;
      if (void* cell = g_Pool.free) {
        g_Pool.free = *static_cast<void**>(cell);
        return cell;
      }
    }
    auto* block = static_cast<unsigned char*>(MM_ALLOC(sizeof(CInstance) * kInstancesPerBlock));
    if (block == nullptr) throw std::bad_alloc();
    AddBlock(block);
  }
}

void CInstance::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  if (!kPooled || size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  PoolLock guard;
  *static_cast<void**>(p) = g_Pool.free;
  g_Pool.free = p;
}

// ---------------------------------------------------------------- the object base

CInstance::~CInstance() {
  delete m_pathState;
  m_pathState = nullptr;
  m_sequenceInstance = nullptr;
  // Never leave a dangling link on the with list.
  if (m_withLink.list != nullptr && m_withLink.prev != nullptr && m_withLink.next != nullptr) {
    m_withLink.prev->next = m_withLink.next;
    m_withLink.next->prev = m_withLink.prev;
    m_withLink.prev = m_withLink.next = nullptr;
    m_withLink.list = nullptr;
  }
  if (m_gcSlot >= 0) GC_ReleaseSlot(&g_GCSlotTable, this);
}

bool CInstance::MarkForGC(uint32_t* bits, int32_t bitCount) {
  // (read first: the field lies apart from the collector's words, and its miss
  // overlaps with the marking of the members)
  ZRObjectBase* const sequence = m_sequenceInstance;
  const bool marked = MarkBase(bits, bitCount);
  if (marked && sequence != nullptr && g_ObjectGC.pushForMark != nullptr) g_ObjectGC.pushForMark(sequence, this);
  return marked;
}

void CInstance::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void CInstance::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// ---------------------------------------------------------------- reports, object

void CInstance::Report(const char* text) const {
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}

const char* CInstance::ObjectName() const {
  return m_object != nullptr ? m_object->name.c_str() : "<undefined>";
}

// ---------------------------------------------------------------- motion

// The speeds do not change the instance's shape: its box is left as it is.
void CInstance::RecomputeSpeedAndDirection() {
  const double h = m_hspeed;
  const double v = m_vspeed;
  m_speed = Snap(std::sqrt(h * h + v * v));
  // Without a horizontal speed only a vertical speed above or below 0 turns the
  // direction: stopped, or a NaN vertical speed, it stays as it was.
  if (h == 0.0 && !(v > 0.0 || v < 0.0)) return;
  double d = std::atan2(-v, h) * 180.0 / kPi;
  if (d < 0.0) d += 360.0;
  d = Snap(d);
  if (d >= 360.0) d -= 360.0;
  m_direction = static_cast<float>(d);
}

namespace {
// The components of a speed along a direction in degrees (as stored). A speed
// below the snap threshold snaps both components to 0 whatever the direction
// (|speed x cos| and |speed x sin| are at most |speed|): no trigonometry for a
// stopped instance. A NaN speed or direction takes the computation.
[[gnu::always_inline]] inline void ComponentsOf(float speedStored, float direction, float* h, float* v) {
  const double speed = speedStored;
  if (std::fabs(speed) < kSnap && !std::isnan(direction)) {
    *h = 0.0f;
    *v = 0.0f;
    return;
  }
  const double a = static_cast<double>(direction) * kPi / 180.0;
  *h = Snap(speed * std::cos(a));
  *v = Snap(-speed * std::sin(a));
}
}  // namespace

void CInstance::RecomputeComponents() {
  // A speed is mostly written before any direction (in a Create event), along a
  // direction of 0. The cosine of 0 is 1 and the sine of a zero is that zero,
  // the very factors the trigonometry gives, so they are taken without it.
  if (m_direction == 0.0f) {
    const double speed = m_speed;
    const double zero = m_direction;  // with its sign, as the angle in radians has it
    m_hspeed = Snap(speed);
    m_vspeed = Snap(-speed * zero);
    return;
  }
  ComponentsOf(m_speed, m_direction, &m_hspeed, &m_vspeed);
}

// A value equal to the one held changes nothing (the other values keep their
// bits). A NaN equals nothing, so it is stored and its speed and direction (or
// components) follow: the next motion step takes it into the position, whose
// box then reports the bad bounds.
void CInstance::SetHSpeed(float h) {
  if (h == m_hspeed) return;
  m_hspeed = h;
  RecomputeSpeedAndDirection();
}

void CInstance::SetVSpeed(float v) {
  if (v == m_vspeed) return;
  m_vspeed = v;
  RecomputeSpeedAndDirection();
}

void CInstance::SetSpeed(float s) {
  if (s == m_speed) return;
  m_speed = s;
  RecomputeComponents();
}

// A NaN or an infinity leaves a NaN direction (its remainder), and NaN components.
void CInstance::SetDirection(double degrees) {
  // fmod is exact, so a direction already in [0, 360) is its own remainder, and
  // one in [360, 720) has degrees - 360 (exact there: the two are within a
  // factor of two), as a direction that turns a little every step past 360 has.
  double d = degrees;
  if (!(degrees >= 0.0 && degrees < 360.0)) {
    d = degrees >= 360.0 && degrees < 720.0 ? degrees - 360.0 : std::fmod(degrees, 360.0);
    if (d < 0.0) d += 360.0;
  }
  float f = static_cast<float>(d);
  if (f >= 360.0f) f = 0.0f;  // -1e-9 wraps to 360 - tiny, which rounds to 360 in single precision
  m_direction = f;
  ComponentsOf(m_speed, f, &m_hspeed, &m_vspeed);  // in line: written with every direction
}

// ---------------------------------------------------------------- image

namespace {
inline uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
constexpr uint32_t kOneBits = 0x3F800000u;  // 1.0f, the only float equal to 1
}  // namespace

// Scales and alpha of 1, an angle of either zero and a white blend, tested by
// the bits of the fields (every instance made and every image write asks it).
void CInstance::UpdateSimpleDrawFlag() {
  SetFlag(INSTANCE_FLAG_SIMPLE_DRAW, BitsOf(m_xscale) == kOneBits && BitsOf(m_yscale) == kOneBits &&
                                         (BitsOf(m_angle) & 0x7FFFFFFFu) == 0 && m_blend == 0xFFFFFF &&
                                         BitsOf(m_alpha) == kOneBits);
}

// ---------------------------------------------------------------- alarms, path

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) m_alarms[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const {
  return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? m_alarms[index] : -1;
}

InstancePathState* CInstance::PathState(bool create) {
  if (m_pathState == nullptr && create) m_pathState = new InstancePathState();
  return m_pathState;
}

namespace {
inline float Clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}
}  // namespace

void CInstance::SetPathPosition(float position) { PathState(true)->pathPosition = Clamp01(position); }

void CInstance::SetPathPositionPrevious(float position) {
  PathState(true)->pathPositionPrevious = Clamp01(position);
}
