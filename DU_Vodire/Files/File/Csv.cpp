// The CSV reader and load_csv. Main thread only (grids are made and filled
// without other threads touching them).
#include "DU_Vodire/Files/File/Csv.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

constexpr int64_t kDefaultMaxCells = int64_t{1} << 26;
int64_t s_maxCells = kDefaultMaxCells;

// Bytes that end a run of plain field text outside quotes.
struct SpecialTable {
  bool special[256] = {};
  constexpr SpecialTable() {
    special[static_cast<unsigned char>(',')] = true;
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\r')] = true;
    special[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr SpecialTable kSpecial;

inline const char* SkipPlain(const char* p, const char* end) {
  while (end - p >= 4) {
    if (kSpecial.special[static_cast<unsigned char>(p[0])]) return p;
    if (kSpecial.special[static_cast<unsigned char>(p[1])]) return p + 1;
    if (kSpecial.special[static_cast<unsigned char>(p[2])]) return p + 2;
    if (kSpecial.special[static_cast<unsigned char>(p[3])]) return p + 3;
    p += 4;
  }
  while (p < end && !kSpecial.special[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Frees file memory of the memory manager when the reader leaves.
struct MemoryFree {
  void operator()(uint8_t* p) const { MM_FREE(p); }
};
using FileMemory = std::unique_ptr<uint8_t, MemoryFree>;

// The reader's cell write: the cell's old value is released and a new string of
// the field's bytes stored (strings hold no collectable object, so the grid's
// collector proxy is not involved).
void StoreField(RValue* cell, const char* text, uint32_t length) {
  RValue_Free(cell);
  auto* rec = RefCountedString_NewRecord();
  if (rec != nullptr) {
    RefCountedString_NewBuffer(rec, length);
    if (rec->text != nullptr) {
      std::memcpy(rec->text, text, length);
    }
  }
  cell->pRefString = rec;
  cell->flags = 0;
  cell->kind = VALUE_STRING;
}

// Parses the buffer (decoded in place) and makes and fills the grid.
int32_t BuildGrid(char* data, size_t size) {
  CsvTable table;
  if (!Csv_Parse(data, size, &table)) return -1;
  const uint32_t rows = table.RowCount();
  const uint32_t width = table.width;
  if (rows == 0 || width == 0) return -1;
  const int64_t cells = static_cast<int64_t>(rows) * width;
  if (rows > INT32_MAX || width > INT32_MAX || cells > s_maxCells) return -1;

  int32_t index;
  CDS_Grid* grid;
  {
    DsLockGuard lock;
    index = DS_CreateGridIndex(static_cast<int32_t>(width), static_cast<int32_t>(rows));
    grid = g_DsGrids.Get(index);
    if (grid == nullptr || grid->m_cells == nullptr) {
      DS_DestroyGrid(index);
      return -1;
    }
  }
  for (uint32_t y = 0; y < rows; ++y) {
    const uint32_t first = table.rowStarts[y];
    const uint32_t n = std::min(table.FieldCount(y), width);
    RValue* cell = grid->Cell(0, static_cast<int32_t>(y));
    for (uint32_t x = 0; x < n; ++x) {
      const CsvTable::Field& f = table.fields[first + x];
      StoreField(cell + x, data + f.offset, f.length);
    }
  }
  return index;
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&result, -1);
  if (argc < 1 || args == nullptr || RValue_Kind(args[0]) != VALUE_STRING) {
    ZRError("load_csv - parameter should be a filename");
    return;
  }
  BufferValue_SetReal(&result, Csv_LoadToGrid(RValue_StringText(&args[0])));
}

struct Entry {
  const char* name;
  TBuiltinFunction function;
  int32_t argumentCount;
};

const Entry kBuiltins[] = {
    {"load_csv", F_LoadCsv, 1},
};

}  // namespace

bool Csv_Parse(char* data, size_t size, CsvTable* table) {
  table->fields.clear();
  table->rowStarts.clear();
  table->width = 0;
  if (size == 0) return true;
  if (data == nullptr || size >= static_cast<size_t>(INT32_MAX)) return false;
  // The data ends at the first zero byte.
  if (const void* zero = std::memchr(data, 0, size)) size = static_cast<size_t>(static_cast<const char*>(zero) - data);
  const char* p = data;
  const char* const end = data + size;

  // A rough guess (one field per 8 bytes) saves most regrowth on large files.
  table->fields.reserve(size / 8 + 1);
  uint32_t width = 0;
  for (;;) {
    // Line ends between rows (blank lines included) make no rows.
    while (p < end && IsLineEnd(*p)) ++p;
    if (p == end) break;
    const uint32_t rowFirst = static_cast<uint32_t>(table->fields.size());
    table->rowStarts.push_back(rowFirst);
    bool rowDone = false;
    while (!rowDone) {
      // Each field is decoded over its own source bytes: the write position starts
      // at the read position and only falls behind when quotes are dropped.
      char* const fieldStart = data + (p - data);
      char* w = fieldStart;
      bool inQuotes = false;
      for (;;) {
        if (!inQuotes) {
          const char* s = p;
          p = SkipPlain(p, end);
          const size_t run = static_cast<size_t>(p - s);
          if (w != s) std::memmove(w, s, run);
          w += run;
          if (p == end) {
            rowDone = true;
            break;
          }
          const char c = *p;
          if (c == '"') {
            inQuotes = true;
            ++p;
            continue;
          }
          if (c == ',') {
            ++p;
            break;
          }
          // CR or LF: the row ends here; the next row skips the line end.
          rowDone = true;
          break;
        }
        const char* s = p;
        const void* q = std::memchr(p, '"', static_cast<size_t>(end - p));
        p = q != nullptr ? static_cast<const char*>(q) : end;
        const size_t run = static_cast<size_t>(p - s);
        if (w != s) std::memmove(w, s, run);
        w += run;
        if (p == end) {
          rowDone = true;
          break;
        }
        if (p + 1 < end && p[1] == '"') {
          *w++ = '"';
          p += 2;
        } else {
          inQuotes = false;
          ++p;
        }
      }
      table->fields.push_back(CsvTable::Field{static_cast<uint32_t>(fieldStart - data),
                                              static_cast<uint32_t>(w - fieldStart)});
    }
    // The first row decides the width: fields past it in later rows are dropped.
    if (table->rowStarts.size() == 1) width = static_cast<uint32_t>(table->fields.size()) - rowFirst;
  }
  table->width = width;
  return true;
}

int64_t Csv_MaxCells() { return s_maxCells; }
void Csv_SetMaxCells(int64_t cells) { s_maxCells = cells > 0 ? cells : kDefaultMaxCells; }

int32_t Csv_LoadFromMemory(const void* data, size_t size) {
  if (data == nullptr || size == 0 || size >= static_cast<size_t>(INT32_MAX)) return -1;
  FileMemory copy(static_cast<uint8_t*>(MM_ALLOC(size + 1)));
  if (copy == nullptr) return -1;
  std::memcpy(copy.get(), data, size);
  copy.get()[size] = 0;
  return BuildGrid(reinterpret_cast<char*>(copy.get()), size);
}

int32_t Csv_LoadToGrid(const char* name) {
  if (name == nullptr || *name == '\0') return -1;
  uint32_t size = 0;
  FileMemory file(LoadSave_ReadSaveFile(name, &size));
  if (file == nullptr) file.reset(LoadSave_ReadBundleFile(name, &size));
  if (file == nullptr) return -1;
  return BuildGrid(reinterpret_cast<char*>(file.get()), size);
}

void Csv_RegisterFunctions() {
  for (const Entry& e : kBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

int32_t Csv_RegisteredCount() { return static_cast<int32_t>(sizeof kBuiltins / sizeof kBuiltins[0]); }
