// The rollback game state: its byte layout, the writer and reader of the
// managed instances and of script values, and the drivers that save the
// current room's managed instances and bring the room back to a saved state.
//
// A state is packed without padding, little-endian. Objects reachable more than
// once (shared or cyclic structs, arrays, methods) are written once and named by
// number afterwards. The reader is outside input (a saved frame, the sync test's
// diff, player preferences): every state is checked whole before anything is
// applied, so a cut or damaged state changes nothing.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct ZRObjectBase;

namespace rollback {

// The header of an object in the state.
enum ReferenceKind : uint8_t {
  kRefNew = 0,       // first appearance: number, then the body
  kRefBack = 1,      // number of an earlier appearance
  kRefSelf = 2,      // the instance whose record is being written
  kRefUnnumbered = 3 // a body without a number (a missing array record)
};

// Flags that say where an instance sits now (layer, spatial tree, pending list
// moves): a record never carries them and a loaded instance keeps its own.
constexpr uint32_t kPlacementFlags = 0x400u | 0x8000u | 0x40000u | 0x80000u;

// A reference to something other than an instance (an asset, a buffer ...) is
// kept whole: its kind word carries this bit and its 64-bit payload follows.
// References to instances are stored by the position of their record.
constexpr uint32_t kKindWholeReference = 0x80000000u;

// The growing byte block a state is written into. Its storage is kept between
// saves, so that saving a frame allocates nothing once it has grown.
class StateWriter {
 public:
  void Clear() { m_size = 0; }
  size_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_bytes.data(); }

  void U8(uint8_t v) { Put(&v, 1); }
  void S16(int16_t v) { Put(&v, 2); }
  void U32(uint32_t v) { Put(&v, 4); }
  void S32(int32_t v) { Put(&v, 4); }
  void U64(uint64_t v) { Put(&v, 8); }
  void F32(float v) { Put(&v, 4); }
  void F64(double v) { Put(&v, 8); }
  void Text(const char* text);
  void Raw(const void* data, size_t size) { Put(data, size); }
  // A count known only afterwards: reserve, then patch.
  size_t ReserveS32() {
    const size_t at = m_size;
    S32(0);
    return at;
  }
  void PatchS32(size_t at, int32_t v);

 private:
  // Fixed sizes inline to plain stores; the storage only ever grows.
  void Put(const void* data, size_t size) {
    if (size == 0) return;
    if (m_size + size > m_bytes.size()) Grow(size);
    std::memcpy(m_bytes.data() + m_size, data, size);
    m_size += size;
  }
  void Grow(size_t size);
  std::vector<uint8_t> m_bytes;
  size_t m_size = 0;
};

// Instance id -> record position, rebuilt for every save and load without
// allocating once it has grown: open addressing over two flat arrays.
class IdPositions {
 public:
  void Reset(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    if (m_keys.size() != capacity) {
      m_keys.resize(capacity);
      m_values.resize(capacity);
    }
    std::fill(m_keys.begin(), m_keys.end(), kEmpty);
    m_mask = capacity - 1;
  }
  void Put(int32_t id, int32_t position) {
    size_t at = Hash(id);
    while (m_keys[at] != kEmpty && m_keys[at] != id) at = (at + 1) & m_mask;
    m_keys[at] = id;
    m_values[at] = position;
  }
  // -1 when the id is not there.
  int32_t Find(int32_t id) const {
    if (m_keys.empty() || id == kEmpty) return -1;
    size_t at = Hash(id);
    while (m_keys[at] != kEmpty) {
      if (m_keys[at] == id) return m_values[at];
      at = (at + 1) & m_mask;
    }
    return -1;
  }

 private:
  static constexpr int32_t kEmpty = INT32_MIN;
  size_t Hash(int32_t id) const { return (static_cast<uint32_t>(id) * 2654435761u) & m_mask; }
  std::vector<int32_t> m_keys, m_values;
  size_t m_mask = 0;
};

// One save: object numbering and the positions of the saved instances.
struct WriteContext {
  int32_t nextRef = 0;
  std::unordered_map<const void*, int32_t> objects;
  IdPositions instancePositions;  // id -> record position
  bool mapping = false;  // at least one instance record is written
  // Scratch of the variable writer (kept to avoid allocating per object).
  std::vector<std::pair<int32_t, const RValue*>> scratch;
  void Reset() {
    nextRef = 0;
    objects.clear();
    mapping = false;
  }
};

void WriteInstance(WriteContext& ctx, StateWriter& out, CInstance* instance);
// False when the value cannot be stored (after its script error).
bool WriteValue(WriteContext& ctx, StateWriter& out, CInstance* owner, const RValue& value);

// ---------------------------------------------------------------- reading

// Where a read value is finally kept, for instance references completed after
// every record is read.
struct PendingInstance {
  ZRObjectBase* object = nullptr;  // a member (by variable slot id) of this object ...
  int32_t slot = -1;
  RefCountedArray* array = nullptr;  // ... or an element of this array
  int32_t index = 0;
  ZRObjectBase* method = nullptr;  // ... or the bound self of this method
  int32_t id = 0;
  int32_t objectIndex = 0;
};

// A reader over one state. In check mode it walks the bytes and builds
// nothing; in apply mode it builds the values and writes instance records.
class StateReader {
 public:
  StateReader(const uint8_t* data, size_t size, bool apply) : m_p(data), m_begin(data), m_end(data + size), m_apply(apply) {}

  // The saved instance ids in record order (empty: no mapping).
  std::vector<int32_t> ids;
  // Saved id -> the instance that now stands for it (made again with a new id).
  std::unordered_map<int32_t, CInstance*> remade;
  // Instance references inside structs are checked against the room (not for
  // detached instances, whose references are never completed).
  bool checkInstanceIds = true;
  // Records go into detached instances: their objects' lists are not touched.
  bool detached = false;

  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  size_t Position() const { return static_cast<size_t>(m_p - m_begin); }
  size_t Remaining() const { return static_cast<size_t>(m_end - m_p); }

  bool U8(uint8_t* v) { return Take(v, 1); }
  bool S16(int16_t* v) { return Take(v, 2); }
  bool U32(uint32_t* v) { return Take(v, 4); }
  bool S32(int32_t* v) { return Take(v, 4); }
  bool U64(uint64_t* v) { return Take(v, 8); }
  bool F32(float* v) { return Take(v, 4); }
  bool F64(double* v) { return Take(v, 8); }
  bool Text(const char** text);
  bool Bytes(void* out, size_t size) { return Take(out, size); }

  // One instance record into the instance (null in check mode).
  bool ReadInstance(CInstance* instance, bool applyObjectIndex);
  // One value (out is written in apply mode only; it is fresh storage).
  bool ReadValue(CInstance* owner, ZRObjectBase* ownerObject, RValue* out, const PendingInstance& target);
  // Completes the instance references whose instances did not exist while
  // their records were read.
  void ResolvePending();

  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  bool Take(void* out, size_t size) {
    if (__builtin_expect(static_cast<size_t>(m_end - m_p) < size, 0)) return FailShort();
    std::memcpy(out, m_p, size);
    m_p += size;
    return true;
  }
  bool FailShort();
  bool ReadStruct(CInstance* owner, ZRObjectBase* ownerObject, RValue* out, const PendingInstance& target);
  bool ReadMembers(CInstance* owner, ZRObjectBase* object);
  bool ReadCurve(ZRObjectBase* curve);
  bool ReadChannel(ZRObjectBase* channel);
  bool ReadPoint(ZRObjectBase* point);
  CInstance* FindInstance(int32_t id);

  struct Ref {
    ZRObjectBase* object = nullptr;
    RefCountedArray* array = nullptr;
    int32_t kind = 0;  // object kind (5 for arrays)
  };
  const uint8_t* m_p;
  const uint8_t* m_begin;
  const uint8_t* m_end;
  bool m_apply;
  int32_t m_depth = 0;
  bool m_inRecord = false;  // inside an instance record (its own instance may be named)
  std::string m_error;
  std::unordered_map<int32_t, Ref> m_refs;
  // Member names met at each position of a member list, with their slot ids:
  // records of one object repeat their names in the same order, so a name is
  // looked up in the variable tables only when it is new at its position.
  std::vector<std::pair<std::string, int32_t>> m_names;
  std::vector<PendingInstance> m_pending;
};

// ---------------------------------------------------------------- the room's managed instances

// A managed instance takes part in a state: managed, not destroyed, not deferred.
bool IsSavedInstance(const CInstance* instance);

// Appends the count and the records of the current room's managed instances;
// ids receives the saved ids in record order.
bool SaveInstances(StateWriter& out, std::vector<int32_t>* ids);
// Checks the instances block at the reader's position (check mode). Returns
// false with the reader's error.
bool CheckInstances(StateReader& check);
// Brings the room back to the block at the reader's position (apply mode):
// unsaved managed instances go (Clean Up only), missing ones are made again,
// every record is read into its instance. Without ids each record becomes a
// new instance.
bool LoadInstances(StateReader& in, const std::vector<int32_t>* ids);
// Reads the records into detached instances (for the diff); the caller deletes
// them with DeleteDetached.
bool ReadDetachedInstances(StateReader& in, std::vector<CInstance*>* out);
void DeleteDetached(std::vector<CInstance*>* list);

// Warns about every reference held by a persistent managed instance to an
// instance outside the saved set (such references are stored as undefined).
void CheckReferences();

// The value codec on its own (player preferences): a value without instances.
void WriteStandaloneValue(StateWriter& out, const RValue& value);
// False (nothing made) when the bytes do not hold one whole value.
bool ReadStandaloneValue(const uint8_t* data, size_t size, RValue* out, std::string* error);

}  // namespace rollback
