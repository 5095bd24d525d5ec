// Text forms of the six structure kinds.
#include "DU_Vodire/Files/Support/DS_Stream.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// ---------------------------------------------------------------- primitives

void DsStream::WriteInt32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void DsStream::WriteInt64(int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void DsStream::WriteReal(double d) {
  int64_t bits;
  std::memcpy(&bits, &d, 8);
  WriteInt64(bits);
}

void DsStream::WriteString(const char* text, size_t length) {
  if (text == nullptr) length = 0;
  WriteInt32(static_cast<int32_t>(length));
  if (length > 0) data.insert(data.end(), text, text + length);
}

int32_t DsStream::ReadInt32() {
  if (Remaining() < 4) {
    overrun = true;
    return 0;
  }
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
  pos += 4;
  return static_cast<int32_t>(u);
}

int64_t DsStream::ReadInt64() {
  if (Remaining() < 8) {
    overrun = true;
    return 0;
  }
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
  pos += 8;
  return static_cast<int64_t>(u);
}

double DsStream::ReadReal() {
  const int64_t bits = ReadInt64();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string DsStream::ReadString() {
  const int32_t length = ReadInt32();
  if (length < 0) {
    overrun = true;
    return std::string();
  }
  size_t n = static_cast<size_t>(length);
  if (n > Remaining()) {
    overrun = true;
    n = Remaining();
  }
  std::string out(reinterpret_cast<const char*>(data.data() + pos), n);
  pos += n;
  return out;
}

std::string DsStream::ToHex() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.resize(data.size() * 2);
  for (size_t i = 0; i < data.size(); ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void DsStream::FromHex(const char* text) {
  data.clear();
  pos = 0;
  overrun = false;
  if (text == nullptr) return;
  for (const char* p = text; p[0] != 0 && p[1] != 0; p += 2) {
    const int hi = HexDigit(p[0]);
    const int lo = HexDigit(p[1]);
    if (hi < 0 || lo < 0) break;
    data.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
}

// ---------------------------------------------------------------- values

namespace {

void WriteValueOn(DsStream* s, const RValue* value, std::vector<const RefCountedArray*>* path) {
  const uint32_t kind = value->kind & KIND_MASK;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      s->WriteInt32(static_cast<int32_t>(kind));
      s->WriteReal(value->val);
      return;
    case VALUE_STRING: {
      s->WriteInt32(VALUE_STRING);
      const RefCountedString* rec = value->pRefString;
      s->WriteString(rec != nullptr ? rec->text : nullptr, RefCountedString_Length(rec));
      return;
    }
    case VALUE_ARRAY: {
      const RefCountedArray* rec = value->pRefArray;
      if (rec != nullptr && std::find(path->begin(), path->end(), rec) != path->end()) {
        s->WriteInt32(VALUE_UNDEFINED);  // an array inside itself
        return;
      }
      s->WriteInt32(VALUE_ARRAY);
      const int32_t length = (rec != nullptr && rec->items != nullptr) ? rec->length : 0;
      s->WriteInt32(length);
      path->push_back(rec);
      for (int32_t i = 0; i < length; ++i) WriteValueOn(s, &rec->items[i], path);
      path->pop_back();
      return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
      s->WriteInt32(static_cast<int32_t>(kind));
      s->WriteInt64(value->v64);
      return;
    case VALUE_UNDEFINED: s->WriteInt32(VALUE_UNDEFINED); return;
    case VALUE_INT32:
      s->WriteInt32(VALUE_INT32);
      s->WriteInt32(value->v32);
      return;
    default:
      s->WriteInt32(static_cast<int32_t>(kind));
      DebugConsole_Printf("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind));
      return;
  }
}

void SetString(RValue* out, const std::string& text) {
  out->v64 = 0;
  out->flags = 0;
  RValue_SetNewString(out, text.c_str());
  // Texts with zero bytes keep their whole length.
  if (out->pRefString != nullptr && text.size() != RefCountedString_Length(out->pRefString)) {
    RValue_Free(out);
    out->v64 = 0;
    auto* rec = RefCountedString_NewRecord();
    if (rec != nullptr) RefCountedString_NewBuffer(rec, static_cast<uint32_t>(text.size()));
    if (rec != nullptr && rec->text != nullptr) std::memcpy(rec->text, text.data(), text.size());
    out->pRefString = rec;
    out->kind = VALUE_STRING;
  }
}

void SetUndefined(RValue* out) { RValue_SetUndefined(out); }

// An array of `length` values read with `mode`. Refuses lengths the stream
// cannot hold (every value takes at least four bytes).
bool ReadFlatArray(DsStream* s, RValue* out, int32_t length, int32_t mode, int32_t depth) {
  if (length < 0 || static_cast<size_t>(length) > s->Remaining() / 4) {
    s->overrun = true;
    return false;
  }
  RefCountedArray* rec = Array_NewWithLength(length);
  RValue_SetArray(out, rec);
  for (int32_t i = 0; i < length; ++i) {
    RValue v;
    const bool ok = DS_ReadValue(s, &v, mode, depth + 1);
    RValue_Free(&rec->items[i]);
    rec->items[i] = v;  // out owns what was read so far, also on refusal
    if (!ok) return false;
  }
  return true;
}

// n rows, each an int32 length and that many values: an array of arrays.
bool ReadRows(DsStream* s, RValue* out, int32_t rows, int32_t mode, int32_t depth) {
  if (rows < 0 || static_cast<size_t>(rows) > s->Remaining() / 4) {
    s->overrun = true;
    return false;
  }
  RefCountedArray* rec = Array_NewWithLength(rows);
  RValue_SetArray(out, rec);
  for (int32_t r = 0; r < rows; ++r) {
    RValue row;
    row.flags = 0;
    RValue_SetUndefined(&row);
    const bool ok = ReadFlatArray(s, &row, s->ReadInt32(), mode, depth + 1);
    RValue_Free(&rec->items[r]);
    rec->items[r] = row;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void DS_WriteValue(DsStream* s, const RValue* value) {
  std::vector<const RefCountedArray*> path;
  WriteValueOn(s, value, &path);
}

int32_t DS_ReadModeFor(int32_t kindNumber, bool legacy) {
  if (legacy) return DS_READ_LEGACY;
  switch (kindNumber % 10) {
    case 1: return DS_READ_OLDER1;
    case 2: return DS_READ_OLDER2;
    default: return DS_READ_CURRENT;
  }
}

bool DS_ReadValue(DsStream* s, RValue* out, int32_t mode, int32_t depth) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNDEFINED;
  if (depth > kDsMaxReadDepth) {
    s->overrun = true;
    return false;
  }
  const int32_t kind = s->ReadInt32();
  if (s->overrun) return false;
  if (mode == DS_READ_LEGACY) {
    s->ReadReal();
    SetString(out, s->ReadString());
    return !s->overrun;
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      out->val = s->ReadReal();
      out->kind = static_cast<uint32_t>(kind);
      return !s->overrun;
    case VALUE_STRING:
      SetString(out, s->ReadString());
      return !s->overrun;
    case VALUE_ARRAY: {
      const int32_t n = s->ReadInt32();
      if (s->overrun) return false;
      if (mode == DS_READ_CURRENT) return ReadFlatArray(s, out, n, mode, depth);
      if (mode == DS_READ_OLDER2 && n == 1) return ReadFlatArray(s, out, s->ReadInt32(), mode, depth);
      return ReadRows(s, out, n, mode, depth);
    }
    default: break;
  }
  if (mode == DS_READ_OLDER1) {
    // Every other kind carries nothing; kinds that are safe with a zero payload keep it.
    switch (kind) {
      case VALUE_PTR:
      case VALUE_UNDEFINED:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_NULL:
      case VALUE_REF: out->kind = static_cast<uint32_t>(kind); return true;
      default:
        DebugConsole_Printf("Attempting to ReadValue for unsupported type %d\n", kind);
        SetUndefined(out);
        return true;
    }
  }
  switch (kind) {
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
      out->v64 = s->ReadInt64();
      out->kind = static_cast<uint32_t>(kind);
      return !s->overrun;
    case VALUE_UNDEFINED: return true;
    case VALUE_INT32:
      out->v32 = s->ReadInt32();
      out->kind = VALUE_INT32;
      return !s->overrun;
    default:
      DebugConsole_Printf("Attempting to ReadValue for unsupported type %d\n", kind);
      SetUndefined(out);
      return true;
  }
}

// ---------------------------------------------------------------- structures

namespace {

// Values read into a scratch vector that releases what it holds.
struct ValueVector {
  std::vector<RValue> items;
  ~ValueVector() {
    for (RValue& v : items) RValue_Free(&v);
  }
  // Reads n values; false when refused.
  bool Read(DsStream* s, int32_t n, int32_t mode) {
    if (n < 0 || static_cast<size_t>(n) > s->Remaining() / 4) return false;
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      RValue v;
      const bool ok = DS_ReadValue(s, &v, mode);
      items.push_back(v);
      if (!ok) return false;
    }
    return !s->overrun;
  }
};

bool Accepts(int32_t kindNumber, int32_t base) { return kindNumber >= base + 1 && kindNumber <= base + 3; }

// Fills a zeroed store with the values (copied with the store barrier).
void Fill(DS_GCProxy** proxy, int32_t dsKind, void* owner, RValue* store, const ValueVector& v, size_t first,
          size_t count) {
  for (size_t i = 0; i < count; ++i) DS_StoreValue(proxy, dsKind, owner, &store[i], &v.items[first + i]);
}

RValue* ExactStore(int32_t capacity) {
  if (capacity <= 0) return nullptr;
  return static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(capacity)));
}

}  // namespace

std::string CDS_Stack::WriteToString() const {
  DsStream s;
  s.WriteInt32(103);
  s.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 100)) return false;
  const int32_t count = s.ReadInt32();
  ValueVector v;
  if (s.overrun || !v.Read(&s, count, DS_ReadModeFor(kindNumber, legacy))) return false;
  Clear();
  m_items = ExactStore(count);
  m_capacity = count;
  m_count = count;
  Fill(&m_proxy, DS_KIND_STACK, this, m_items, v, 0, static_cast<size_t>(count));
  return true;
}

std::string CDS_Queue::WriteToString() const {
  DsStream s;
  s.WriteInt32(203);
  s.WriteInt32(m_tail);
  s.WriteInt32(m_head);
  s.WriteInt32(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) DS_WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 200)) return false;
  const int32_t tail = s.ReadInt32();
  const int32_t head = s.ReadInt32();
  const int32_t capacity = s.ReadInt32();
  if (s.overrun || head < 0 || head > tail || tail > capacity) return false;
  ValueVector v;
  if (!v.Read(&s, capacity, DS_ReadModeFor(kindNumber, legacy))) return false;
  Clear();
  m_items = ExactStore(capacity);
  m_capacity = capacity;
  m_tail = tail;
  m_head = head;
  Fill(&m_proxy, DS_KIND_QUEUE, this, m_items, v, 0, static_cast<size_t>(capacity));
  return true;
}

std::string CDS_List::WriteToString() const {
  DsStream s;
  s.WriteInt32(303);
  s.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 300)) return false;
  const int32_t count = s.ReadInt32();
  ValueVector v;
  if (s.overrun || !v.Read(&s, count, DS_ReadModeFor(kindNumber, legacy))) return false;
  Clear();
  if (m_items != nullptr) MM_FREE(m_items);
  m_items = ExactStore(count);
  m_capacity = count;
  m_count = count;
  Fill(&m_proxy, DS_KIND_LIST, this, m_items, v, 0, static_cast<size_t>(count));
  return true;
}

std::string CDS_Priority::WriteToString() const {
  DsStream s;
  s.WriteInt32(503);
  s.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_priorities[i]);
  for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_values[i]);
  return s.ToHex();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 500)) return false;
  const int32_t count = s.ReadInt32();
  if (s.overrun || count < 0 || static_cast<size_t>(count) > s.Remaining() / 8) return false;
  const int32_t mode = DS_ReadModeFor(kindNumber, legacy);
  ValueVector v;
  if (!v.Read(&s, count * 2, mode)) return false;
  Clear();
  m_count = count;
  m_valueCapacity = count;
  m_priorityCapacity = count;
  m_values = ExactStore(count);
  m_priorities = ExactStore(count);
  Fill(&m_proxy, DS_KIND_PRIORITY, this, m_priorities, v, 0, static_cast<size_t>(count));
  Fill(&m_proxy, DS_KIND_PRIORITY, this, m_values, v, static_cast<size_t>(count), static_cast<size_t>(count));
  return true;
}

std::string CDS_Grid::WriteToString() const {
  DsStream s;
  s.WriteInt32(603);
  s.WriteInt32(m_width);
  s.WriteInt32(m_height);
  if (m_cells != nullptr)
    for (int32_t x = 0; x < m_width; ++x)
      for (int32_t y = 0; y < m_height; ++y) DS_WriteValue(&s, Cell(x, y));
  return s.ToHex();
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 600)) return false;
  const int32_t width = s.ReadInt32();
  const int32_t height = s.ReadInt32();
  if (s.overrun || width < 0 || height < 0) return false;
  const int64_t cells = (width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
  if (cells > static_cast<int64_t>(s.Remaining() / 4)) return false;
  ValueVector v;
  if (!v.Read(&s, static_cast<int32_t>(cells), DS_ReadModeFor(kindNumber, legacy))) return false;
  SetSize(width, height);
  size_t k = 0;
  if (cells > 0)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) StoreCell(Cell(x, y), &v.items[k++]);
  return true;
}

std::string CDS_Map::WriteToString() const {
  DsStream s;
  s.WriteInt32(403);
  s.WriteInt32(static_cast<int32_t>(m_count));
  ForEach([&](DsMapPair* p) {
    DS_WriteValue(&s, &p->key);
    DS_WriteValue(&s, &p->value);
  });
  return s.ToHex();
}

namespace {

bool FieldEnd(char c) { return c == 0 || c == ',' || c == ':'; }

int UpperHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One colon-text field at *p: text (hexadecimal bytes) or number (the double's
// 64 bits, most significant byte first, at most 8 bytes taken).
bool ReadColonField(const char** p, bool isText, RValue* out) {
  const char* q = *p;
  if (isText) {
    std::string bytes;
    while (!FieldEnd(q[0])) {
      const int hi = UpperHex(q[0]);
      if (hi < 0) return false;
      if (FieldEnd(q[1])) {  // an odd digit at the end is dropped
        ++q;
        break;
      }
      const int lo = UpperHex(q[1]);
      if (lo < 0) return false;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
      q += 2;
    }
    SetString(out, bytes);
  } else {
    uint64_t bits = 0;
    int digits = 0;
    while (!FieldEnd(*q)) {
      const int d = UpperHex(*q);
      if (d < 0) return false;
      if (digits < 16) bits |= static_cast<uint64_t>(d) << (60 - 4 * digits);
      ++digits;
      ++q;
    }
    out->v64 = static_cast<int64_t>(bits);
    out->flags = 0;
    out->kind = VALUE_REAL;
  }
  *p = q;
  return true;
}

bool ReadColonText(CDS_Map* map, const char* text) {
  const char* p = text;
  while (*p != 0) {
    const char flag = *p;
    if (flag < '0' || flag > '3') return false;
    if (p[1] == 0) return false;
    p += 2;  // the flag and its separator
    RValue key;
    RValue value;
    RValue_SetUndefined(&key);
    RValue_SetUndefined(&value);
    bool ok = ReadColonField(&p, (flag - '0') & 1, &key);
    if (ok && *p != 0) ++p;
    ok = ok && ReadColonField(&p, ((flag - '0') & 2) != 0, &value);
    if (ok) map->AppendUnchecked(&key, &value);
    RValue_Free(&key);
    RValue_Free(&value);
    if (!ok) return false;
    if (*p == 0 || p[1] == 0) break;  // the separator after the value ends the text
    ++p;
  }
  return true;
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text, bool legacy) {
  Clear();
  if (text == nullptr || text[0] == 0 || text[1] == 0) return false;
  if (text[1] == ':') {
    if (ReadColonText(this, text)) return true;
    Clear();
    return false;
  }
  DsStream s;
  s.FromHex(text);
  const int32_t kindNumber = s.ReadInt32();
  if (s.overrun || !Accepts(kindNumber, 400)) return false;
  const int32_t count = s.ReadInt32();
  ValueVector v;
  if (s.overrun || count < 0 || static_cast<size_t>(count) > s.Remaining() / 8 ||
      !v.Read(&s, count * 2, DS_ReadModeFor(kindNumber, legacy)))
    return false;
  for (int32_t i = 0; i < count; ++i) Add(&v.items[2 * static_cast<size_t>(i)], &v.items[2 * static_cast<size_t>(i) + 1]);
  return true;
}
