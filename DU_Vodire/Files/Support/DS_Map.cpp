// Maps: pairs in a fixed number of buckets (iteration order: bucket, then
// insertion) found through a hash index of open addressing that grows with the
// map, so lookups stay constant-time however many pairs share a bucket. The
// order is an array sorted by (bucket, insertion number), made when a walk
// needs it after an addition. A deletion marks its index entry gone; additions
// reuse gone entries and sweep them out when the index is made anew.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Run/Crc32.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// The steps of a lookup and a deletion are put in line: a deletion then keeps
// few instructions waiting on its index entry, and the processor starts on the
// caller's next lookup while the entry is still on its way.
#define SPD_MAP_INLINE __attribute__((always_inline)) inline

namespace {

// ---------------------------------------------------------------- key hash

// DS_HashValue of a key, with strings and numbers (nearly every key) worked out
// here without a call.
SPD_MAP_INLINE uint32_t KeyHash(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case VALUE_STRING: {
      const RefCountedString* rec = key->pRefString;
      if (rec == nullptr || rec->text == nullptr) return 0xFFFFFFFFu;
      const uint32_t len = RefCountedString_Length(rec);
      return len == 0 ? 0xFFFFFFFFu : crc32::Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(rec->text), len);
    }
    case VALUE_REAL: return crc32::Step8(0xFFFFFFFFu, static_cast<uint64_t>(key->v64));
    default: return DS_HashValue(key);
  }
}

// ---------------------------------------------------------------- place words

// The place word of a key that is not a number: its hash, mixed.
inline uint32_t MixHash(uint32_t hash) {
  uint32_t h = hash ^ (hash >> 15);
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// The place word of a number: its binary exponent plus its 32 leading mantissa
// bits (inverted for negative numbers). Equal numbers, whatever their kind, give
// equal words; infinities and NaNs place by their hash.
inline uint32_t NumberPlace(double d, uint32_t hash) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FFu;
  if (exponent == 0x7FFu) return MixHash(hash);
  if ((bits << 1) == 0) return 0;  // both zeros
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (exponent != 0 ? uint64_t{1} << 52 : 0);
  const uint32_t place = static_cast<uint32_t>(mantissa >> 21) + exponent;
  return (bits >> 63) != 0 ? ~place : place;
}

// The place word of a key with the given hash (DS_HashValue's): numbers by the
// same double the hash was made from, everything else by the hash.
SPD_MAP_INLINE uint32_t PlaceOf(const RValue* key, uint32_t hash) {
  switch (key->kind & KIND_MASK) {
    case VALUE_REAL: return NumberPlace(key->val, hash);
    case VALUE_INT32:
    case VALUE_REF: return NumberPlace(static_cast<double>(key->v32), hash);
    case VALUE_INT64: return NumberPlace(static_cast<double>(key->v64), hash);
    case VALUE_BOOL: return NumberPlace(key->val, hash);
    default: return MixHash(hash);
  }
}

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Equal bytes; texts of 8 to 32 bytes by words from both ends (overlapping when
// shorter), so the usual key needs no call.
inline bool SameBytes(const char* a, const char* b, uint32_t n) {
  if (n < 8 || n > 32) return std::memcmp(a, b, n) == 0;
  uint64_t x = (Word(a) ^ Word(b)) | (Word(a + n - 8) ^ Word(b + n - 8));
  if (n > 16) x |= (Word(a + 8) ^ Word(b + 8)) | (Word(a + n - 16) ^ Word(b + n - 16));
  return x == 0;
}

// Equal keys: equal bytes decide at once, anything else goes to the comparison.
SPD_MAP_INLINE bool KeysEqual(const RValue* stored, const RValue* key) {
  const uint32_t ks = stored->kind & KIND_MASK;
  const uint32_t kk = key->kind & KIND_MASK;
  if (ks == VALUE_STRING && kk == VALUE_STRING) {
    const RefCountedString* a = stored->pRefString;
    const RefCountedString* b = key->pRefString;
    if (a == b) return true;
    if (a != nullptr && b != nullptr && a->text != nullptr && b->text != nullptr) {
      const uint32_t la = RefCountedString_Length(a);
      if (la == RefCountedString_Length(b) && SameBytes(a->text, b->text, la)) return true;
    }
  } else if (ks == VALUE_REAL && kk == VALUE_REAL && stored->v64 == key->v64) {
    return true;
  }
  return DS_Compare(stored, key) == 0;
}

bool LegalKeyKind(uint32_t kind) {
  switch (kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
  }
}

uint32_t BucketCountFor(int32_t requested) {
  uint32_t n = 1;
  const uint32_t want = requested < 1 ? 1u : static_cast<uint32_t>(requested);
  while (n < want && n < (1u << 20)) n <<= 1;  // at most 2^20 buckets (16 MiB)
  return n;
}

// ---------------------------------------------------------------- spare storage

// What a small map is made of, kept per thread when it is destroyed and handed to
// the next map made there: the map record itself, its first chunk of nodes, and
// the 128-byte blocks of a 16-entry index, order array and chunk table. A map made
// and destroyed for each network packet or event then costs no trip to the memory
// manager. Blocks are memory-manager blocks, so a map may grow one in place as
// before; it hands a block back only at the size it was taken.
enum SpareKind { kSpareMap, kSpareChunk, kSpareSmall, kSpareKinds };
constexpr uint32_t kSparePerKind = 64;
constexpr uint32_t kSmallEntries = 16;  // entries of a small block
constexpr size_t kSmallBlock = 128;     // bytes of a small block

struct SpareBlocks {
  void* blocks[kSpareKinds][kSparePerKind];
  uint32_t count[kSpareKinds] = {};
  bool gone = false;  // the thread is ending: blocks go straight back
  ~SpareBlocks() {
    for (uint32_t k = 0; k < kSpareKinds; ++k) {
      for (uint32_t i = 0; i < count[k]; ++i) MM_FREE(blocks[k][i]);
      count[k] = 0;
    }
    gone = true;
  }
};
thread_local SpareBlocks t_spare;

// The store reached once for several blocks (each reach of a thread-local with a
// destructor goes through its wrapper).
inline void* TakeFrom(SpareBlocks& s, SpareKind kind, size_t size) {
  if (s.count[kind] != 0) return s.blocks[kind][--s.count[kind]];
  return MM_ALLOC(size);
}

inline void GiveTo(SpareBlocks& s, SpareKind kind, void* block) {
  if (block == nullptr) return;
  if (!s.gone && s.count[kind] < kSparePerKind) {
    s.blocks[kind][s.count[kind]++] = block;
    return;
  }
  MM_FREE(block);
}

void* TakeSpare(SpareKind kind, size_t size) { return TakeFrom(t_spare, kind, size); }

void GiveSpare(SpareKind kind, void* block) { GiveTo(t_spare, kind, block); }

static_assert(sizeof(CDS_Map::IndexEntry) * kSmallEntries == kSmallBlock, "a small index fills a small block");
static_assert(sizeof(void*) * kSmallEntries == kSmallBlock, "a small order array fills a small block");

}  // namespace

void* CDS_Map::operator new(size_t size) {
  if (size != sizeof(CDS_Map)) return ::operator new(size);
  return TakeSpare(kSpareMap, sizeof(CDS_Map));
}

void CDS_Map::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  if (size != sizeof(CDS_Map)) {
    ::operator delete(p);
    return;
  }
  GiveSpare(kSpareMap, p);
}

CDS_Map::CDS_Map() { m_mask = 255; }  // 256 buckets

CDS_Map::CDS_Map(int32_t bucketCount) {
  const uint32_t n = BucketCountFor(bucketCount);
  m_mask = n - 1;
}

// ---------------------------------------------------------------- index

namespace {
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// The node number of an entry whose pair was deleted: probes pass over it, an
// insertion may take it.
constexpr uint32_t kGone = 0xFFFFFFFFu;
// An entry that names a node (neither empty nor gone).
inline bool Names(uint32_t ref) { return ref - 1 < kGone - 1; }
constexpr uint32_t kSmallChunks = 9;      // chunks of 8, 16, ..., 2048 nodes
constexpr uint32_t kSmallNodes = 4088;    // nodes in them
constexpr uint32_t kLargeChunk = 4096;    // every later chunk

inline uint32_t ChunkSize(uint32_t k) { return k < kSmallChunks ? (8u << k) : kLargeChunk; }
}  // namespace

SPD_MAP_INLINE CDS_Map::Node* CDS_Map::NodeAt(uint32_t ref) const {
  const uint32_t id = ref - 1;
  if (id < kSmallNodes) {
    const uint32_t k = 31u - static_cast<uint32_t>(__builtin_clz(id / 8 + 1));
    return m_chunks[k] + (id - 8 * ((1u << k) - 1));
  }
  const uint32_t rest = id - kSmallNodes;
  return m_chunks[kSmallChunks + rest / kLargeChunk] + rest % kLargeChunk;
}

// The remainder by the odd divisor m_indexMask (index sizes are powers of two,
// at least 16), by one multiplication with the divisor's inverse.
SPD_MAP_INLINE uint32_t CDS_Map::HomeOf(uint32_t place) const {
  const uint64_t low = m_indexMagic * place;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * m_indexMask) >> 64);
}

// Makes room for one more entry: the index doubles when the pairs fill a
// quarter of it, otherwise it is made anew at its size without the gone entries.
void CDS_Map::IndexGrow() {
  const uint32_t oldSize = m_index != nullptr ? m_indexMask + 1 : 0;
  const uint32_t size = oldSize == 0 ? 16 : (static_cast<uint64_t>(m_count) + 1) * 4 > oldSize ? oldSize * 2 : oldSize;
  IndexEntry* old = m_index;
  if (size == kSmallEntries) {
    m_index = static_cast<IndexEntry*>(TakeSpare(kSpareSmall, kSmallBlock));
    std::memset(static_cast<void*>(m_index), 0, kSmallBlock);
  } else {
    m_index = static_cast<IndexEntry*>(MM_ALLOC_ZERO(sizeof(IndexEntry) * size));
  }
  m_indexMask = size - 1;
  m_indexMagic = UINT64_MAX / m_indexMask + 1;
  m_indexGone = 0;
  for (uint32_t i = 0; i < oldSize; ++i) {
    if (!Names(old[i].ref)) continue;
    uint32_t s = HomeOf(old[i].place);
    while (m_index[s].ref != 0) s = (s + 1) & m_indexMask;
    m_index[s] = old[i];
  }
  if (old != nullptr) {
    if (oldSize == kSmallEntries)
      GiveSpare(kSpareSmall, old);
    else
      MM_FREE(old);
  }
}

void CDS_Map::IndexInsert(Node* node) {
  // Empty entries stay at least half of the index, so probes stay short.
  if (m_index == nullptr || (static_cast<uint64_t>(m_count) + m_indexGone + 1) * 2 > m_indexMask + 1) IndexGrow();
  const uint32_t place = PlaceOf(&node->pair.key, node->hash);
  uint32_t s = HomeOf(place);
  while (Names(m_index[s].ref)) s = (s + 1) & m_indexMask;
  if (m_index[s].ref == kGone) --m_indexGone;
  m_index[s].place = place;
  m_index[s].ref = node->id + 1;
}

// The entry is marked gone rather than emptied: probe sequences through it stay
// unbroken, and a removal writes one entry without looking at its neighbours.
SPD_MAP_INLINE void CDS_Map::IndexRemoveAt(uint32_t i) {
  m_index[i].ref = kGone;
  ++m_indexGone;
}

SPD_MAP_INLINE void CDS_Map::IndexRemove(Node* node, uint32_t slot) {
  if (m_index == nullptr) return;
  const uint32_t ref = node->id + 1;
  if (slot <= m_indexMask && m_index[slot].ref == ref) {
    IndexRemoveAt(slot);
    return;
  }
  IndexRemoveSearch(node);
}

// The entry of a node whose slot is not known: looked for from its home.
void CDS_Map::IndexRemoveSearch(Node* node) {
  const uint32_t ref = node->id + 1;
  uint32_t i = HomeOf(PlaceOf(&node->pair.key, node->hash));
  while (m_index[i].ref != ref) {
    if (m_index[i].ref == 0) {
      // Not at its place (cannot happen while keys keep their kind and value):
      // look through the whole index rather than leave a dangling entry.
      for (i = 0; i <= m_indexMask && m_index[i].ref != ref; ++i) {
      }
      if (i > m_indexMask) return;
      break;
    }
    i = (i + 1) & m_indexMask;
  }
  IndexRemoveAt(i);
}

SPD_MAP_INLINE CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash, uint32_t* indexSlot) const {
  if (m_index == nullptr) return nullptr;
  if (m_hasDuplicates) return FindFirstEqual(key, hash, indexSlot);
  const uint32_t place = PlaceOf(key, hash);
  for (uint32_t s = HomeOf(place);; s = (s + 1) & m_indexMask) {
    const IndexEntry e = m_index[s];
    if (e.ref == 0) return nullptr;
    if (e.place != place || e.ref == kGone) continue;
    Node* n = NodeAt(e.ref);
    if (n->hash == hash && KeysEqual(&n->pair.key, key)) {
      if (indexSlot != nullptr) *indexSlot = s;
      return n;
    }
  }
}

// The same where equal keys may sit side by side (the colon text reader): the
// first inserted wins.
CDS_Map::Node* CDS_Map::FindFirstEqual(const RValue* key, uint32_t hash, uint32_t* indexSlot) const {
  Node* best = nullptr;
  uint32_t bestSlot = kNoSlot;
  const uint32_t place = PlaceOf(key, hash);
  for (uint32_t s = HomeOf(place);; s = (s + 1) & m_indexMask) {
    const IndexEntry e = m_index[s];
    if (e.ref == 0) break;
    if (e.place == place && e.ref != kGone) {
      Node* n = NodeAt(e.ref);
      if (n->hash == hash && KeysEqual(&n->pair.key, key)) {
        if (best == nullptr || n->seq < best->seq) {
          best = n;
          bestSlot = s;
        }
      }
    }
  }
  if (indexSlot != nullptr) *indexSlot = bestSlot;
  return best;
}

// ---------------------------------------------------------------- nodes

CDS_Map::Node* CDS_Map::AllocNode() {
  if (m_freeNodes == nullptr && m_retiredCount != 0) ReleaseRetired();
  if (m_freeNodes == nullptr) {
    if (m_chunkCount >= m_chunkCapacity) {
      const uint32_t capacity = m_chunkCapacity < kSmallEntries ? kSmallEntries : m_chunkCapacity * 2;
      if (m_chunks == nullptr)
        m_chunks = static_cast<Node**>(TakeSpare(kSpareSmall, kSmallBlock));
      else
        m_chunks = static_cast<Node**>(MM_REALLOC(m_chunks, sizeof(Node*) * capacity));
      m_chunkCapacity = capacity;
    }
    const uint32_t k = m_chunkCount;
    const uint32_t count = ChunkSize(k);
    const uint32_t firstId = k < kSmallChunks ? 8 * ((1u << k) - 1) : kSmallNodes + (k - kSmallChunks) * kLargeChunk;
    auto* nodes = static_cast<Node*>(k == 0 ? TakeSpare(kSpareChunk, sizeof(Node) * count) : MM_ALLOC(sizeof(Node) * count));
    m_chunks[m_chunkCount++] = nodes;
    for (uint32_t i = count; i-- > 0;) {
      nodes[i].id = firstId + i;
      nodes[i].nextFree = m_freeNodes;
      m_freeNodes = &nodes[i];
    }
  }
  Node* n = m_freeNodes;
  m_freeNodes = n->nextFree;
  const uint32_t id = n->id;
  std::memset(static_cast<void*>(n), 0, sizeof(Node));
  n->id = id;
  return n;
}

void CDS_Map::ReleaseChunks() {
  SpareBlocks& spare = t_spare;
  for (uint32_t k = 0; k < m_chunkCount; ++k) {
    if (k == 0)
      GiveTo(spare, kSpareChunk, m_chunks[k]);
    else
      MM_FREE(m_chunks[k]);
  }
  if (m_chunks != nullptr) {
    if (m_chunkCapacity == kSmallEntries)
      GiveTo(spare, kSpareSmall, m_chunks);
    else
      MM_FREE(m_chunks);
  }
  m_chunks = nullptr;
  m_chunkCount = 0;
  m_chunkCapacity = 0;
  m_freeNodes = nullptr;
}

CDS_Map::Node* CDS_Map::NewNode(const RValue* key, const RValue* value, uint32_t hash) {
  Node* n = AllocNode();
  n->hash = hash;
  // A new node's slots hold nothing, so a value the collector does not follow
  // (a string, a number) is stored by a plain copy; the rest go through the
  // structures' store with its write barrier.
  if (DS_IsCollectableKind(key->kind))
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.key, key);
  else
    RValue_Copy(&n->pair.key, key);
  if (DS_IsCollectableKind(value->kind))
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
  else
    RValue_Copy(&n->pair.value, value);
  return n;
}

void CDS_Map::Link(Node* node) {
  node->seq = m_nextSeq++;
  ++m_count;
  IndexInsert(node);
  // A pair that sorts after the last one keeps the order array valid.
  if (m_orderValid && m_orderHoles > m_orderLength / 2 + 16) m_orderValid = false;
  if (m_orderValid && m_orderLength > 0) {
    Node* last = nullptr;
    for (uint32_t i = m_orderLength; i-- > 0 && last == nullptr;) last = m_order[i];
    if (last != nullptr && (last->hash & m_mask) > (node->hash & m_mask)) {
      m_orderValid = false;
      return;
    }
  }
  if (!m_orderValid) return;
  if (m_orderLength >= m_orderCapacity) {
    if (m_order == nullptr) {
      m_orderCapacity = kSmallEntries;
      m_order = static_cast<Node**>(TakeSpare(kSpareSmall, kSmallBlock));
    } else {
      const uint32_t previous = m_orderCapacity;
      m_orderCapacity = m_orderCapacity < kSmallEntries ? kSmallEntries : m_orderCapacity * 2;
      Node** grown = static_cast<Node**>(MM_ALLOC(sizeof(Node*) * m_orderCapacity));
      std::memcpy(static_cast<void*>(grown), m_order, sizeof(Node*) * m_orderLength);
      if (previous == kSmallEntries)
        GiveSpare(kSpareSmall, m_order);
      else
        MM_FREE(m_order);
      m_order = grown;
    }
  }
  node->orderPos = m_orderLength;
  m_order[m_orderLength++] = node;
}

SPD_MAP_INLINE void CDS_Map::Unlink(Node* node, uint32_t indexSlot) {
  IndexRemove(node, indexSlot);
  if (m_orderValid && node->orderPos < m_orderLength && m_order[node->orderPos] == node) {
    m_order[node->orderPos] = nullptr;
    ++m_orderHoles;
  }
  --m_count;
}

void CDS_Map::EnsureOrder() const {
  if (m_orderValid && m_orderHoles <= m_orderLength / 2 + 16) return;
  if (m_count > m_orderCapacity) {
    if (m_order != nullptr) {
      if (m_orderCapacity == kSmallEntries)
        GiveSpare(kSpareSmall, m_order);
      else
        MM_FREE(m_order);
    }
    if (m_count <= kSmallEntries) {
      m_orderCapacity = kSmallEntries;
      m_order = static_cast<Node**>(TakeSpare(kSpareSmall, kSmallBlock));
    } else {
      m_orderCapacity = m_count;
      m_order = static_cast<Node**>(MM_ALLOC(sizeof(Node*) * m_orderCapacity));
    }
  }
  uint32_t n = 0;
  for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i)
    if (Names(m_index[i].ref)) m_order[n++] = NodeAt(m_index[i].ref);
  const uint32_t mask = m_mask;
  std::sort(m_order, m_order + n, [mask](const Node* a, const Node* b) {
    const uint32_t ba = a->hash & mask;
    const uint32_t bb = b->hash & mask;
    return ba != bb ? ba < bb : a->seq < b->seq;
  });
  for (uint32_t i = 0; i < n; ++i) m_order[i]->orderPos = i;
  m_orderLength = n;
  m_orderHoles = 0;
  m_orderValid = true;
}

namespace {
// RValue_Free, with a string's release called directly.
SPD_MAP_INLINE void ReleaseSlot(RValue* v) {
  if (!RValue_IsCountedKind(v->kind)) return;
  if ((v->kind & KIND_MASK) != VALUE_STRING) {
    RValue_FreeCounted(v);
  } else if (v->pRefString != nullptr) {
    RefCountedString_Release(v->pRefString);
    v->pRefString = nullptr;
  }
}
// A value that is a string or needs no release, and no nested structure.
SPD_MAP_INLINE bool PlainOrString(uint32_t kind) {
  return (kind & DS_MARK_BITS) == 0 && (!RValue_IsCountedKind(kind) || (kind & KIND_MASK) == VALUE_STRING);
}
// A value whose release is a string's at most.
SPD_MAP_INLINE bool HoldsOnlyStrings(const RValue* v) {
  return !RValue_IsCountedKind(v->kind) || (v->kind & KIND_MASK) == VALUE_STRING;
}
}  // namespace

SPD_MAP_INLINE void CDS_Map::FreeNode(Node* node, bool nested) {
  if (nested) DS_DestroyNested(&node->pair.value);
  if ((node->bits & kLastingKey) == 0) ReleaseSlot(&node->pair.key);
  ReleaseSlot(&node->pair.value);
  node->nextFree = m_freeNodes;
  m_freeNodes = node;
}

void CDS_Map::FreeAllNodes(bool nested) {
  ReleaseRetired();
  // Without a nested structure to destroy the order does not matter: the pairs
  // are let go as the index names them, and an order out of date is not rebuilt.
  // (Small maps gather their nodes in one pass over the index.)
  constexpr uint32_t kGathered = 64;
  Node* gathered[kGathered];
  uint32_t found = 0;
  bool holdsNested = false;
  bool gatheredAll = m_count <= kGathered;
  if (m_nextSeq == m_count && m_count <= ChunkSize(0) && m_chunkCount != 0) {
    // Never a pair let go since the map was made: its pairs are the first nodes
    // of its first chunk, in order.
    for (uint32_t i = 0; i < m_count; ++i) {
      Node* n = &m_chunks[0][i];
      if (nested && (n->pair.value.kind & DS_MARK_BITS) != 0) {
        holdsNested = true;
        break;
      }
      gathered[found++] = n;
    }
  } else if (nested || gatheredAll) {
    for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i) {
      if (!Names(m_index[i].ref)) continue;
      Node* n = NodeAt(m_index[i].ref);
      if ((n->pair.value.kind & DS_MARK_BITS) != 0 && nested) {
        holdsNested = true;
        break;
      }
      if (found < kGathered) gathered[found++] = n;
      else gatheredAll = false;
    }
  }
  if (!holdsNested) {
    if (gatheredAll) {
      for (uint32_t i = 0; i < found; ++i) FreeNode(gathered[i], false);
      if (m_index != nullptr) std::memset(static_cast<void*>(m_index), 0, sizeof(IndexEntry) * (m_indexMask + 1));
    } else {
      for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i) {
        if (!Names(m_index[i].ref)) continue;
        FreeNode(NodeAt(m_index[i].ref), false);
        m_index[i].ref = 0;
      }
    }
    if (m_orderLength != 0) std::memset(static_cast<void*>(m_order), 0, sizeof(Node*) * m_orderLength);
    m_count = 0;
    m_hasDuplicates = false;
    m_orderLength = 0;
    m_orderHoles = 0;
    m_orderValid = true;
    m_indexGone = 0;
    ReleaseChunks();
    return;
  }
  EnsureOrder();
  // Nested destruction destroys other maps only; this map's order stays put.
  for (uint32_t i = 0; i < m_orderLength; ++i) {
    Node* n = m_order[i];
    if (n == nullptr) continue;
    m_order[i] = nullptr;
    FreeNode(n, nested);
  }
  m_count = 0;
  m_hasDuplicates = false;
  m_orderLength = 0;
  m_orderHoles = 0;
  m_orderValid = true;
  if (m_index != nullptr) std::memset(static_cast<void*>(m_index), 0, sizeof(IndexEntry) * (m_indexMask + 1));
  m_indexGone = 0;
  ReleaseChunks();  // every node is free again
}

CDS_Map::~CDS_Map() {
  // A small map never deleted from holds its pairs in the first nodes of its
  // first chunk: when they hold nothing but strings and plain values (no nested
  // structure, no array) and no proxy is attached, letting go of them touches
  // nothing shared, so it needs no DsMutex. Its blocks go back to the spares as
  // they are (whoever takes one next writes what it reads).
  bool alone = !m_walking && m_proxy == nullptr && m_nextSeq == m_count && m_count <= ChunkSize(0) &&
               m_chunkCount != 0 && m_retiredCount == 0;
  if (alone) {
    const Node* nodes = m_chunks[0];
    for (uint32_t i = 0; i < m_count; ++i)
      if (!PlainOrString(nodes[i].pair.key.kind) || !PlainOrString(nodes[i].pair.value.kind)) alone = false;
  }
  if (alone) {
    Node* nodes = m_chunks[0];
    for (uint32_t i = 0; i < m_count; ++i) {
      if ((nodes[i].pair.key.kind & KIND_MASK) == VALUE_STRING && (nodes[i].bits & kLastingKey) == 0)
        RefCountedString_Release(nodes[i].pair.key.pRefString);
      if ((nodes[i].pair.value.kind & KIND_MASK) == VALUE_STRING)
        RefCountedString_Release(nodes[i].pair.value.pRefString);
    }
    m_count = 0;
  } else {
    Clear();
    ReleaseRetired();
  }
  ReleaseChunks();
  SpareBlocks& spare = t_spare;
  if (m_index != nullptr) {
    if (m_indexMask + 1 == kSmallEntries)
      GiveTo(spare, kSpareSmall, m_index);
    else
      MM_FREE(m_index);
  }
  if (m_order != nullptr) {
    if (m_orderCapacity == kSmallEntries)
      GiveTo(spare, kSpareSmall, m_order);
    else
      MM_FREE(m_order);
  }
  m_index = nullptr;
  m_order = nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* n) const {
  EnsureOrder();
  for (uint32_t i = n->orderPos + 1; i < m_orderLength; ++i)
    if (m_order[i] != nullptr) return m_order[i];
  return nullptr;
}

// ---------------------------------------------------------------- operations

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  if (FindNode(key, hash) != nullptr) return false;
  Link(NewNode(key, value, hash));
  return true;
}

uint32_t CDS_Map::HashOf(const RValue* key) { return KeyHash(key); }

void CDS_Map::AddNew(const RValue* key, uint32_t hash, const RValue* value) { Link(NewNode(key, value, hash)); }

namespace {
// The most pairs AddNewPairs writes in one go: as many as the first chunk and the
// smallest index hold without the index growing (it grows at the eighth pair).
constexpr uint32_t kFreshPairsMax = 7;
}  // namespace

bool CDS_Map::PlanPairs(PairsLayout* layout, uint32_t count, const RValue* const* keys, const uint32_t* hashes,
                        uint32_t bucketMask) {
  layout->count = 0xFFFFFFFFu;
  if (count > kFreshPairsMax) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (DS_IsCollectableKind(keys[i]->kind)) return false;
  // The index entries as IndexInsert places them in a new index of 16 entries.
  std::memset(static_cast<void*>(layout->index), 0, sizeof layout->index);
  const uint32_t indexMask = kSmallEntries - 1;
  const uint64_t magic = UINT64_MAX / indexMask + 1;
  // Sort words of the order: the bucket above the insertion number.
  uint64_t sortWords[kFreshPairsMax];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t place = PlaceOf(keys[i], hashes[i]);
    uint32_t s = static_cast<uint32_t>((static_cast<unsigned __int128>(magic * place) * indexMask) >> 64);
    while (layout->index[s].ref != 0) s = (s + 1) & indexMask;
    layout->index[s].place = place;
    layout->index[s].ref = i + 1;
    // By bucket, then insertion: an insertion sort of a few words.
    const uint64_t word = (static_cast<uint64_t>(hashes[i] & bucketMask) << 32) | i;
    uint32_t at = i;
    for (; at > 0 && sortWords[at - 1] > word; --at) sortWords[at] = sortWords[at - 1];
    sortWords[at] = word;
  }
  for (uint32_t i = 0; i < count; ++i) layout->order[i] = static_cast<uint8_t>(sortWords[i]);
  layout->bucketMask = bucketMask;
  layout->count = count;
  return true;
}

void CDS_Map::AddNewPairs(uint32_t count, const RValue* const* keys, const uint32_t* hashes, RValue* values,
                          bool lastingKeys, const PairsLayout* layout) {
  bool fresh = count <= kFreshPairsMax && count > 0 && m_count == 0 && m_nextSeq == 0 && m_chunks == nullptr &&
               m_index == nullptr && m_order == nullptr && m_retiredCount == 0 && m_orderValid;
  for (uint32_t i = 0; fresh && i < count; ++i)
    if (DS_IsCollectableKind(keys[i]->kind) || DS_IsCollectableKind(values[i].kind)) fresh = false;
  if (!fresh) {
    for (uint32_t i = 0; i < count; ++i) {
      Link(NewNode(keys[i], &values[i], hashes[i]));
      RValue_Free(&values[i]);
      RValue_SetUndefined(&values[i]);
    }
    return;
  }
  PairsLayout planned;
  if (layout == nullptr || layout->count != count || layout->bucketMask != m_mask) {
    PlanPairs(&planned, count, keys, hashes, m_mask);
    layout = &planned;
  }
  // What AddNew would take for the first pair: the chunk table, the first chunk
  // (its later nodes free, in the order AllocNode hands them out), the index and
  // the order array.
  SpareBlocks& spare = t_spare;
  m_chunks = static_cast<Node**>(TakeFrom(spare, kSpareSmall, kSmallBlock));
  m_chunkCapacity = kSmallEntries;
  auto* nodes = static_cast<Node*>(TakeFrom(spare, kSpareChunk, sizeof(Node) * ChunkSize(0)));
  m_chunks[0] = nodes;
  m_chunkCount = 1;
  m_freeNodes = nullptr;
  for (uint32_t i = ChunkSize(0); i-- > count;) {
    nodes[i].id = i;
    nodes[i].nextFree = m_freeNodes;
    m_freeNodes = &nodes[i];
  }
  m_index = static_cast<IndexEntry*>(TakeFrom(spare, kSpareSmall, kSmallBlock));
  std::memcpy(static_cast<void*>(m_index), layout->index, kSmallBlock);
  m_indexMask = kSmallEntries - 1;
  m_indexMagic = UINT64_MAX / m_indexMask + 1;
  m_indexGone = 0;
  Node** order = static_cast<Node**>(TakeFrom(spare, kSpareSmall, kSmallBlock));
  m_order = order;
  m_orderCapacity = kSmallEntries;
  for (uint32_t i = 0; i < count; ++i) {
    Node* n = &nodes[i];
    const RValue* key = keys[i];
    n->hash = hashes[i];
    n->seq = i;
    n->id = i;
    // The key copied (a string's reference taken unless it lasts), the value
    // moved in as it is.
    n->pair.key = *key;
    n->bits = 0;
    if (RValue_IsCountedKind(key->kind)) {
      if ((key->kind & KIND_MASK) != VALUE_STRING)
        RValue_Copy(&n->pair.key, key);
      else if (lastingKeys)
        n->bits = kLastingKey;
      else if (key->pRefString != nullptr)
        RefCountedString_AddRef(key->pRefString);
    }
    n->pair.value = values[i];
    RValue_SetUndefined(&values[i]);
  }
  for (uint32_t i = 0; i < count; ++i) {
    Node* n = &nodes[layout->order[i]];
    order[i] = n;
    n->orderPos = i;
  }
  m_orderLength = count;
  m_orderHoles = 0;
  m_count = count;
  m_nextSeq = count;
}

bool CDS_Map::AddPair(const char* key, double number, const char* text) {
  RValue k;
  k.flags = 0;
  RValue_SetNewString(&k, key);
  RValue v;
  v.flags = 0;
  if (text != nullptr) {
    RValue_SetNewString(&v, text);
  } else {
    v.v64 = 0;
    v.val = number;
    v.kind = VALUE_REAL;
  }
  const bool added = Add(&k, &v);
  RValue_Free(&k);
  RValue_Free(&v);
  return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
  if (!LegalKeyKind(key->kind)) ZRError("Illegal key type for ds_map");
  const uint32_t hash = KeyHash(key);
  Node* n = FindNode(key, hash);
  if (n != nullptr) {
    if (previous != nullptr) RValue_Copy(previous, &n->pair.value);
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
    if ((n->bits & kLastingKey) != 0) {
      // The store lets go of the key it replaces: it must hold a reference first.
      RefCountedString_AddRef(n->pair.key.pRefString);
      n->bits &= ~kLastingKey;
    }
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.key, key);
    return;
  }
  Link(NewNode(key, value, hash));
  if (previous != nullptr) RValue_Copy(previous, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  Node* n = FindNode(key, hash);
  if (n != nullptr) {
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
    return true;
  }
  Link(NewNode(key, value, hash));
  return false;
}

DsMapPair* CDS_Map::Find(const RValue* key) const {
  Node* n = FindNode(key, KeyHash(key));
  return n != nullptr ? &n->pair : nullptr;
}

// A deleted pair whose key and value hold nothing but strings and plain values
// is set aside as it is, and its strings are let go with those of the next few
// deleted pairs: the deletion itself then writes nothing at an address it had
// to look up, so the processor can go on to the caller's next key while this
// one's index entry is still on its way. (A string's reference is all that
// waits; what the pair held is unreachable from the map at once.) Pairs that
// hold arrays or structs let go of them at once.
void CDS_Map::Delete(const RValue* key) {
  if (m_retiredCount == kRetiredMax) ReleaseRetired();
  uint32_t slot = kNoSlot;
  Node* n = FindNode(key, KeyHash(key), &slot);
  if (n == nullptr) return;
  Unlink(n, slot);
  if (HoldsOnlyStrings(&n->pair.key) && HoldsOnlyStrings(&n->pair.value)) {
    m_retired[m_retiredCount++] = n;
  } else {
    FreeNode(n, false);
  }
}

void CDS_Map::ReleaseRetired() {
  for (uint32_t i = 0; i < m_retiredCount; ++i) FreeNode(m_retired[i], false);
  m_retiredCount = 0;
}

DsMapPair* CDS_Map::FindFirst() const {
  EnsureOrder();
  for (uint32_t i = 0; i < m_orderLength; ++i)
    if (m_order[i] != nullptr) return &m_order[i]->pair;
  return nullptr;
}

DsMapPair* CDS_Map::FindLast() const {
  EnsureOrder();
  for (uint32_t i = m_orderLength; i-- > 0;)
    if (m_order[i] != nullptr) return &m_order[i]->pair;
  return nullptr;
}

DsMapPair* CDS_Map::FindNext(const RValue* key) const {
  Node* n = FindNode(key, KeyHash(key));
  if (n == nullptr) return nullptr;
  Node* next = NextNode(n);
  return next != nullptr ? &next->pair : nullptr;
}

DsMapPair* CDS_Map::FindPrevious(const RValue* key) const {
  EnsureOrder();
  Node* previous = nullptr;
  for (uint32_t i = 0; i < m_orderLength; ++i) {
    Node* n = m_order[i];
    if (n == nullptr) continue;
    if (DS_Compare(&n->pair.key, key) == 0) return previous != nullptr ? &previous->pair : nullptr;
    previous = n;
  }
  return nullptr;
}

void CDS_Map::Clear() {
  DsLockGuard lock;
  if (m_walking) return;
  m_walking = true;
  FreeAllNodes(true);
  m_walking = false;
  DS_DetachProxy(&m_proxy);
}

void CDS_Map::Assign(const CDS_Map* other) {
  if (other == this || other == nullptr) return;
  FreeAllNodes(false);
  DS_DetachProxy(&m_proxy);
  if (other->m_proxy != nullptr) DS_EnsureProxy(&m_proxy, DS_KIND_MAP, this);
  other->ForEach([&](DsMapPair* p) {
    const Node* src = reinterpret_cast<const Node*>(reinterpret_cast<const char*>(p) - offsetof(Node, pair));
    Link(NewNode(&p->key, &p->value, src->hash));
  });
  m_hasDuplicates = other->m_hasDuplicates;
}

void CDS_Map::AppendUnchecked(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  if (!m_hasDuplicates && FindNode(key, hash) != nullptr) m_hasDuplicates = true;
  Link(NewNode(key, value, hash));
}

void CDS_Map::MarkValues(ZRObjectBase* container) const {
  // The collector needs no order: the index names every pair.
  for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i) {
    if (!Names(m_index[i].ref)) continue;
    const Node* n = NodeAt(m_index[i].ref);
    for (const RValue* v : {&n->pair.key, &n->pair.value}) {
      if (!DS_IsCollectableKind(v->kind)) continue;
      RValue c = *v;
      c.kind &= KIND_MASK;
      RValue_MarkReferenced(&c, container);
    }
  }
}
