// libFuzzer target of the CSV reader: any bytes are parsed and compared with a
// plain byte-at-a-time parser of the same rules, then loaded into a grid whose
// cells must hold the same texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/Csv.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// One byte at a time, no shortcuts.
Rows Reference(std::string text) {
  Rows rows;
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  // A byte-order mark is no mark here: it stays in the first cell.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++i;
      continue;
    }
    std::vector<std::string> row(1);
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            row.back() += '"';
            ++i;
          } else {
            quoted = false;
          }
        } else {
          row.back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        row.emplace_back();
      } else if (c == '\r' || c == '\n') {
        break;
      } else {
        row.back() += c;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Csv_SetMaxCells(1 << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Rows expected = Reference(std::string(reinterpret_cast<const char*>(data), size));
  // The first row sets the width; later rows lose their fields past it.
  const size_t width = expected.empty() ? 0 : expected[0].size();

  std::vector<char> buffer(data, data + size);
  CsvTable table;
  if (!Csv_Parse(buffer.data(), buffer.size(), &table)) std::abort();
  if (table.RowCount() != expected.size() || table.width != width) std::abort();
  for (uint32_t y = 0; y < table.RowCount(); ++y) {
    if (table.FieldCount(y) != expected[y].size()) std::abort();
    for (uint32_t x = 0; x < table.FieldCount(y); ++x) {
      const CsvTable::Field& f = table.At(y, x);
      if (std::string(buffer.data() + f.offset, f.length) != expected[y][x]) std::abort();
    }
  }

  const int32_t index = Csv_LoadFromMemory(data, size);
  const bool fits = !expected.empty() && static_cast<int64_t>(width) * static_cast<int64_t>(expected.size()) <= Csv_MaxCells();
  if ((index >= 0) != fits) std::abort();
  if (index < 0) return 0;
  CDS_Grid* grid = g_DsGrids.Get(index);
  if (grid == nullptr || grid->m_width != static_cast<int32_t>(width) ||
      grid->m_height != static_cast<int32_t>(expected.size()))
    std::abort();
  for (int32_t y = 0; y < grid->m_height; ++y) {
    for (int32_t x = 0; x < grid->m_width; ++x) {
      const RValue* cell = grid->Cell(x, y);
      if (static_cast<size_t>(x) < expected[y].size()) {
        if (RValue_Kind(*cell) != VALUE_STRING) std::abort();
        const uint32_t len = RefCountedString_Length(cell->pRefString);
        if (std::string(RValue_StringText(cell), len) != expected[y][x]) std::abort();
      } else if (RValue_Kind(*cell) != VALUE_REAL || cell->val != 0.0) {
        std::abort();
      }
    }
  }
  DS_DestroyGrid(index);
  return 0;
}
