// The CSV reader: a comma-separated text file into a new ds_grid of strings, one
// grid row per line and one column per field.
//
// Text rules:
// - Fields are separated by commas; rows end at CR, LF or any run of them (CR LF,
//   LF CR, blank lines), so blank lines make no rows.
// - A double quote outside quotes opens quotes (also in the middle of a field) and
//   is dropped; inside quotes commas and line ends belong to the field, "" gives
//   one double quote and a lone double quote closes the quotes. Quotes left open
//   run to the end of the data.
// - A byte-order mark at the start of the data is text like any other: it stays
//   in the first cell.
// - The data ends at the first zero byte.
// - No blank is trimmed and no number is converted: every field is a string.
// - The grid is as wide as the first row has fields and as high as the number of
//   rows; fields of longer rows past that width are dropped, and cells of shorter
//   rows keep the value a new grid starts with (the number 0).
// - Empty data (or data of line ends only) has no rows and gives no grid.
// - A grid of more than Csv_MaxCells() cells is refused (no grid), so that a
//   small file of one very long first row and many short ones cannot ask for a
//   huge grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The outcome of parsing: the decoded field texts lie in the parsed buffer.
struct CsvTable {
  struct Field {
    uint32_t offset;  // into the parsed (decoded in place) buffer
    uint32_t length;
  };
  std::vector<Field> fields;
  std::vector<uint32_t> rowStarts;  // index of each row's first field in `fields`
  uint32_t width = 0;               // the fields of the first row

  uint32_t RowCount() const { return static_cast<uint32_t>(rowStarts.size()); }
  uint32_t FieldCount(uint32_t row) const {
    const size_t end = row + 1 < rowStarts.size() ? rowStarts[row + 1] : fields.size();
    return static_cast<uint32_t>(end - rowStarts[row]);
  }
  const Field& At(uint32_t row, uint32_t column) const { return fields[rowStarts[row] + column]; }
};

// Parses `size` bytes of `data`, decoding the fields in place (the decoded text is
// never longer than the source, so field texts are written over the buffer).
// False (table empty) when the data is 2 GiB or more.
bool Csv_Parse(char* data, size_t size, CsvTable* table);

// The largest grid (width x height cells) the reader makes; tests and the fuzz
// target lower it. 0 restores the default (64 Mi cells).
int64_t Csv_MaxCells();
void Csv_SetMaxCells(int64_t cells);

// Parses a copy of the bytes into a new grid: the grid's index, or -1 for data
// without rows, data of 2 GiB or more, a grid over the cell limit or a failed
// grid creation.
int32_t Csv_LoadFromMemory(const void* data, size_t size);

// The reader: the file from the save area when it is there, else from the bundle
// area, into a new grid. The grid's index, or -1 for a missing or unreadable file
// and for the cases of Csv_LoadFromMemory. No console line.
int32_t Csv_LoadToGrid(const char* name);

// Adds load_csv (one argument: the file name; the grid index as a plain number or
// -1; "load_csv - parameter should be a filename" for a non-string argument) to the
// built-in table. Called once at start-up with the other file built-ins.
void Csv_RegisterFunctions();
int32_t Csv_RegisteredCount();
