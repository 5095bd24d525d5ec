// Maps: pairs in a fixed number of buckets (iteration order: bucket, then
// insertion) found through a hash index of open addressing that grows with the
// map, so lookups stay constant-time however many pairs share a bucket. The
// order is an array sorted by (bucket, insertion number), made when a walk
// needs it after an addition.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

inline uint32_t IndexSlot(uint32_t hash, uint32_t mask) {
  uint32_t h = hash ^ (hash >> 15);
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & mask;
}

// Equal keys: equal bytes decide at once, anything else goes to the comparison.
inline bool KeysEqual(const RValue* stored, const RValue* key) {
  const uint32_t ks = stored->kind & KIND_MASK;
  const uint32_t kk = key->kind & KIND_MASK;
  if (ks == VALUE_STRING && kk == VALUE_STRING) {
    const RefCountedString* a = stored->pRefString;
    const RefCountedString* b = key->pRefString;
    if (a == b) return true;
    if (a != nullptr && b != nullptr && a->text != nullptr && b->text != nullptr) {
      const uint32_t la = RefCountedString_Length(a);
      if (la == RefCountedString_Length(b) && std::memcmp(a->text, b->text, la) == 0) return true;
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

}  // namespace

CDS_Map::CDS_Map() : CDS_Map(256) {}

CDS_Map::CDS_Map(int32_t bucketCount) {
  const uint32_t n = BucketCountFor(bucketCount);
  m_mask = n - 1;
}

CDS_Map::~CDS_Map() {
  Clear();
  ReleaseChunks();
  if (m_index != nullptr) MM_FREE(m_index);
  if (m_order != nullptr) MM_FREE(m_order);
  m_index = nullptr;
  m_order = nullptr;
}

// ---------------------------------------------------------------- index

void CDS_Map::IndexGrow() {
  const uint32_t oldSize = m_index != nullptr ? m_indexMask + 1 : 0;
  const uint32_t size = oldSize == 0 ? 16 : oldSize * 2;
  IndexEntry* old = m_index;
  m_index = static_cast<IndexEntry*>(MM_ALLOC_ZERO(sizeof(IndexEntry) * size));
  m_indexMask = size - 1;
  for (uint32_t i = 0; i < oldSize; ++i) {
    if (old[i].node == nullptr) continue;
    uint32_t s = IndexSlot(old[i].hash, m_indexMask);
    while (m_index[s].node != nullptr) s = (s + 1) & m_indexMask;
    m_index[s] = old[i];
  }
  if (old != nullptr) MM_FREE(old);
}

void CDS_Map::IndexInsert(Node* node) {
  if (m_index == nullptr || (m_count + 1) * 2 > m_indexMask + 1) IndexGrow();
  uint32_t s = IndexSlot(node->hash, m_indexMask);
  while (m_index[s].node != nullptr) s = (s + 1) & m_indexMask;
  m_index[s].hash = node->hash;
  m_index[s].node = node;
}

void CDS_Map::IndexRemove(Node* node) {
  if (m_index == nullptr) return;
  uint32_t i = IndexSlot(node->hash, m_indexMask);
  while (m_index[i].node != node) {
    if (m_index[i].node == nullptr) return;
    i = (i + 1) & m_indexMask;
  }
  // Backward-shift deletion keeps every probe sequence unbroken.
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & m_indexMask;
    if (m_index[j].node == nullptr) break;
    const uint32_t k = IndexSlot(m_index[j].hash, m_indexMask);
    const bool movable = (j > i) ? (k <= i || k > j) : (k <= i && k > j);
    if (movable) {
      m_index[i] = m_index[j];
      i = j;
    }
  }
  m_index[i].node = nullptr;
  m_index[i].hash = 0;
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  if (m_index == nullptr) return nullptr;
  Node* best = nullptr;
  for (uint32_t s = IndexSlot(hash, m_indexMask);; s = (s + 1) & m_indexMask) {
    const IndexEntry& e = m_index[s];
    if (e.node == nullptr) return best;
    if (e.hash == hash && KeysEqual(&e.node->pair.key, key)) {
      if (!m_hasDuplicates) return e.node;
      // Equal keys may sit side by side: the first inserted wins.
      if (best == nullptr || e.node->seq < best->seq) best = e.node;
    }
  }
}

// ---------------------------------------------------------------- nodes

CDS_Map::Node* CDS_Map::AllocNode() {
  if (m_freeNodes == nullptr) {
    const uint32_t count = m_nextChunk;
    if (m_nextChunk < 4096) m_nextChunk *= 2;
    auto* chunk = static_cast<NodeChunk*>(MM_ALLOC(sizeof(NodeChunk) + sizeof(Node) * count));
    chunk->next = m_chunks;
    chunk->count = count;
    m_chunks = chunk;
    Node* nodes = reinterpret_cast<Node*>(chunk + 1);
    for (uint32_t i = count; i-- > 0;) {
      nodes[i].nextFree = m_freeNodes;
      m_freeNodes = &nodes[i];
    }
  }
  Node* n = m_freeNodes;
  m_freeNodes = n->nextFree;
  std::memset(static_cast<void*>(n), 0, sizeof(Node));
  return n;
}

void CDS_Map::ReleaseChunks() {
  while (m_chunks != nullptr) {
    NodeChunk* next = m_chunks->next;
    MM_FREE(m_chunks);
    m_chunks = next;
  }
  m_freeNodes = nullptr;
  m_nextChunk = 8;
}

CDS_Map::Node* CDS_Map::NewNode(const RValue* key, const RValue* value, uint32_t hash) {
  Node* n = AllocNode();
  n->hash = hash;
  DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.key, key);
  DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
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
    m_orderCapacity = m_orderCapacity < 16 ? 16 : m_orderCapacity * 2;
    m_order = static_cast<Node**>(MM_REALLOC(m_order, sizeof(Node*) * m_orderCapacity));
  }
  node->orderPos = m_orderLength;
  m_order[m_orderLength++] = node;
}

void CDS_Map::Unlink(Node* node) {
  IndexRemove(node);
  if (m_orderValid && node->orderPos < m_orderLength && m_order[node->orderPos] == node) {
    m_order[node->orderPos] = nullptr;
    ++m_orderHoles;
  }
  --m_count;
}

void CDS_Map::EnsureOrder() const {
  if (m_orderValid && m_orderHoles <= m_orderLength / 2 + 16) return;
  if (m_count > m_orderCapacity) {
    m_orderCapacity = m_count;
    if (m_order != nullptr) MM_FREE(m_order);
    m_order = static_cast<Node**>(MM_ALLOC(sizeof(Node*) * m_orderCapacity));
  }
  uint32_t n = 0;
  for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i)
    if (m_index[i].node != nullptr) m_order[n++] = m_index[i].node;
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

void CDS_Map::FreeNode(Node* node, bool nested) {
  if (nested) DS_DestroyNested(&node->pair.value);
  RValue_Free(&node->pair.key);
  RValue_Free(&node->pair.value);
  node->nextFree = m_freeNodes;
  m_freeNodes = node;
}

void CDS_Map::FreeAllNodes(bool nested) {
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
  ReleaseChunks();  // every node is free again
}

CDS_Map::Node* CDS_Map::NextNode(const Node* n) const {
  EnsureOrder();
  for (uint32_t i = n->orderPos + 1; i < m_orderLength; ++i)
    if (m_order[i] != nullptr) return m_order[i];
  return nullptr;
}

// ---------------------------------------------------------------- operations

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = DS_HashValue(key);
  if (FindNode(key, hash) != nullptr) return false;
  Link(NewNode(key, value, hash));
  return true;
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
  const uint32_t hash = DS_HashValue(key);
  Node* n = FindNode(key, hash);
  if (n != nullptr) {
    if (previous != nullptr) RValue_Copy(previous, &n->pair.value);
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.key, key);
    return;
  }
  Link(NewNode(key, value, hash));
  if (previous != nullptr) RValue_Copy(previous, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = DS_HashValue(key);
  Node* n = FindNode(key, hash);
  if (n != nullptr) {
    DS_StoreValue(&m_proxy, DS_KIND_MAP, this, &n->pair.value, value);
    return true;
  }
  Link(NewNode(key, value, hash));
  return false;
}

DsMapPair* CDS_Map::Find(const RValue* key) const {
  Node* n = FindNode(key, DS_HashValue(key));
  return n != nullptr ? &n->pair : nullptr;
}

void CDS_Map::Delete(const RValue* key) {
  Node* n = FindNode(key, DS_HashValue(key));
  if (n == nullptr) return;
  Unlink(n);
  FreeNode(n, false);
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
  Node* n = FindNode(key, DS_HashValue(key));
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
  const uint32_t hash = DS_HashValue(key);
  if (!m_hasDuplicates && FindNode(key, hash) != nullptr) m_hasDuplicates = true;
  Link(NewNode(key, value, hash));
}

void CDS_Map::MarkValues(ZRObjectBase* container) const {
  // The collector needs no order: the index names every pair.
  for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i) {
    const Node* n = m_index[i].node;
    if (n == nullptr) continue;
    for (const RValue* v : {&n->pair.key, &n->pair.value}) {
      if (!DS_IsCollectableKind(v->kind)) continue;
      RValue c = *v;
      c.kind &= KIND_MASK;
      RValue_MarkReferenced(&c, container);
    }
  }
}
