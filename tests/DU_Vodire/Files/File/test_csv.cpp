// The CSV reader: text rules into grids, the file areas, the cell limit and
// load_csv through the built-in table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/BuiltinTestSupport.h"
#include "DU_Vodire/Files/File/Csv.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

using buffer_test::Val;
using builtin_test::Call;
using builtin_test::ErrorOf;
using files_test::ConsoleCapture;
using files_test::WriteFile;

namespace {

// A grid as text: each cell's string, or "<0>" for a cell that kept the number 0
// a new grid starts with, or "<kind N>" for anything else.
using Grid = std::vector<std::vector<std::string>>;

// Copies the cells out as text, rows outermost, so a whole grid can be compared in one EXPECT_EQ.
// An index with no grid behind it gives an empty Grid.
Grid GridText(int32_t index) {
  Grid out;
  CDS_Grid* grid = g_DsGrids.Get(index);
  if (grid == nullptr) return out;
  for (int32_t y = 0; y < grid->m_height; ++y) {
    std::vector<std::string> row;
    for (int32_t x = 0; x < grid->m_width; ++x) {
      const RValue* c = grid->Cell(x, y);
      if (RValue_Kind(*c) == VALUE_STRING) {
        // Building from pointer and length makes the comparison cover the full stored length
        // instead of stopping at the first zero byte.
        row.emplace_back(RValue_StringText(c), RefCountedString_Length(c->pRefString));
      } else if (RValue_Kind(*c) == VALUE_REAL && c->val == 0.0) {
        row.emplace_back("<0>");
      } else {
        // A number other than 0 also lands here, so a cell that was converted to a number can
        // never match expected text.
        row.push_back("<kind " + std::to_string(RValue_Kind(*c)) + ">");
      }
    }
    out.push_back(row);
  }
  return out;
}

// Loads the bytes, returns the grid's text and destroys the grid.
Grid LoadText(const std::string& bytes, int32_t* indexOut = nullptr) {
  const int32_t index = Csv_LoadFromMemory(bytes.data(), bytes.size());
  // The index is handed out only so that a caller can check its value; the grid itself is gone
  // when this function returns.
  if (indexOut != nullptr) *indexOut = index;
  Grid g = GridText(index);
  DS_DestroyGrid(index);
  return g;
}

// The static's initializer runs on the first call only, so each test's SetUp may call this. The
// lookup keeps load_csv from being registered a second time if the shared registration already
// added it.
void RegisterCsvOnce() {
  static bool done = [] {
    builtin_test::RegisterOnce();
    int32_t id = -1;
    if (!Function_Find("load_csv", &id)) Csv_RegisterFunctions();
    return true;
  }();
  (void)done;
}

struct TextCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A std::string rather than a char pointer, so a case can hold zero bytes.
  std::string bytes;
  Grid grid;
};

const std::string kBom = "\xEF\xBB\xBF";

std::vector<TextCase> TextCases() {
  using namespace std::string_literals;
  // The first row fixes the width: "a,b,c" makes three columns, so a later "d" fills one cell and
  // leaves two at "<0>", while after a first row "a" the line "b,c,d" keeps only "b". A quote
  // opens a quoted stretch even in mid-field, so in ab"c,d the comma is text until the next quote.
  // The s suffix on the zero-byte case keeps the bytes after the zero in the input; without it the
  // literal would end there and test nothing.
  return {
      {"lf_no_final_line_end", "a,b\nc,d\ne", {{"a", "b"}, {"c", "d"}, {"e", "<0>"}}},
      {"crlf", "a,b\r\nc,d\r\ne", {{"a", "b"}, {"c", "d"}, {"e", "<0>"}}},
      {"cr_alone", "a,b\rc,d\re", {{"a", "b"}, {"c", "d"}, {"e", "<0>"}}},
      {"lf_cr", "a,b\n\rc,d\n\re\n\r", {{"a", "b"}, {"c", "d"}, {"e", "<0>"}}},
      {"final_line_end", "a,b\r\n", {{"a", "b"}}},
      {"blank_lines_make_no_rows", "\n\na\r\n\r\n\nb\n\n", {{"a"}, {"b"}}},
      {"longer_row_loses_its_extra_fields", "a\nb,c,d\ne,f", {{"a"}, {"b"}, {"e"}}},
      {"shorter_row_keeps_initial_cells", "a,b,c\nd\ne,f", {{"a", "b", "c"}, {"d", "<0>", "<0>"}, {"e", "f", "<0>"}}},
      {"quoted_comma_lf_and_quotes", "\"x,\ny\"\"z\",w", {{"x,\ny\"z", "w"}}},
      {"quoted_crlf_kept", "\"a\r\nb\"\r\nc", {{"a\r\nb"}, {"c"}}},
      {"row_of_one_quoted_field", "a\n\"\"\n\"q\"", {{"a"}, {""}, {"q"}}},
      {"quote_inside_plain_field", "ab\"c,d\ne\"f,g", {{"abc,d\nef", "g"}}},
      {"text_after_closing_quote", "\"a\"b,c", {{"ab", "c"}}},
      {"tripled_quotes", "\"\"\"a\"\"\"", {{"\"a\""}}},
      {"quotes_left_open_run_to_end", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
      {"lone_quote", "\"", {{""}}},
      {"trailing_comma", "a,b,", {{"a", "b", ""}}},
      {"only_commas", ",,", {{"", "", ""}}},
      {"blanks_kept", " a , b ", {{" a ", " b "}}},
      {"numbers_stay_strings", "1,2.5,-3,0x10", {{"1", "2.5", "-3", "0x10"}}},
      {"bom_stays_in_the_first_cell", kBom + "key,text\nhi,there", {{kBom + "key", "text"}, {"hi", "there"}}},
      {"bom_before_quote", kBom + "\"a,b\"", {{kBom + "a,b"}}},
      {"bom_alone_is_a_row", kBom, {{kBom}}},
      {"bom_then_line_end", kBom + "\r\n", {{kBom}}},
      {"bom_only_at_start", "a\n" + kBom + "b", {{"a"}, {kBom + "b"}}},
      {"zero_byte_ends_data", "a,b\0c\nd"s, {{"a", "b"}}},
      {"utf8_text", "\xC3\xA9t\xC3\xA9,\xE6\x97\xA5\xE6\x9C\xAC", {{"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}}},
      {"high_bytes", "\xFF\xFE,\x80", {{"\xFF\xFE", "\x80"}}},
  };
}

class CsvText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CsvText, Grid) {
  const TextCase& c = GetParam();
  int32_t index = -1;
  EXPECT_EQ(LoadText(c.bytes, &index), c.grid);
  // 0 is a valid index; only a negative one means no grid.
  EXPECT_GE(index, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, CsvText, ::testing::ValuesIn(TextCases()),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(Csv, DataWithoutRowsGivesNoGrid) {
  using namespace std::string_literals;
  // The last input has text after its leading zero byte, yet the data ends at the zero and so has
  // no rows.
  for (const std::string& bytes : {""s, "\n"s, "\r\n\r\n"s, "\n\r\r\n"s, "\0a,b"s}) {
    EXPECT_EQ(Csv_LoadFromMemory(bytes.data(), bytes.size()), -1) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(Csv_LoadFromMemory(nullptr, 10), -1);
  CsvTable table;
  // Having no rows is not a parse failure: the parser succeeds with an empty table, and the load
  // function is what turns that into -1.
  EXPECT_TRUE(Csv_Parse(nullptr, 0, &table));
  EXPECT_EQ(table.RowCount(), 0u);
  EXPECT_EQ(table.width, 0u);
}

// The parser writes the decoded text over its input, so the buffer must be writable and must
// outlive the table. Fields are offsets into it: the six bytes "a""b" become the three bytes a"b.
TEST(Csv, ParseDecodesInPlace) {
  std::string bytes = "\"a\"\"b\",c\n\"\"\"\"";
  CsvTable table;
  ASSERT_TRUE(Csv_Parse(bytes.data(), bytes.size(), &table));
  ASSERT_EQ(table.RowCount(), 2u);
  EXPECT_EQ(table.width, 2u);
  EXPECT_EQ(table.FieldCount(0), 2u);
  // A short row keeps its own field count, here 1, although the table is 2 wide.
  EXPECT_EQ(table.FieldCount(1), 1u);
  auto text = [&](uint32_t y, uint32_t x) {
    const CsvTable::Field& f = table.At(y, x);
    return bytes.substr(f.offset, f.length);
  };
  EXPECT_EQ(text(0, 0), "a\"b");
  EXPECT_EQ(text(0, 1), "c");
  EXPECT_EQ(text(1, 0), "\"");
}

TEST(Csv, GridsOverTheCellLimitAreRefused) {
  const int32_t grids = g_DsGrids.count;
  Csv_SetMaxCells(6);
  EXPECT_EQ(LoadText("a,b,c\nd,e,f").size(), 2u);
  // The limit applies to width times rows, not to the fields present: five fields here still need
  // 3 x 3 = 9 cells.
  EXPECT_EQ(Csv_LoadFromMemory("a,b,c\nd\ne", 9), -1);
  // One long row and many short ones: refused before any grid is made.
  std::string wide(1000, ',');
  // 1000 commas make 1001 fields, and with 1001 rows about 3000 bytes of input would ask for
  // 1,002,001 cells.
  for (int i = 0; i < 1000; ++i) wide += "\nx";
  EXPECT_EQ(Csv_LoadFromMemory(wide.data(), wide.size()), -1);
  // Zero brings back the default limit, which also keeps the limit of 6 from reaching later tests.
  Csv_SetMaxCells(0);
  EXPECT_EQ(Csv_MaxCells(), int64_t{1} << 26);
  // No slot was left behind by the refusals.
  int live = 0;
  for (int32_t i = 0; i < g_DsGrids.count; ++i) live += g_DsGrids.items[i] != nullptr;
  // Takes away the live slots below the earlier count, leaving only grids in slots added since.
  for (int32_t i = 0; i < grids; ++i) live -= g_DsGrids.items[i] != nullptr;
  EXPECT_EQ(live, 0);
}

// Fields written with every quote doubled and the odd field quoted come back
// whole, whatever bytes (other than zero) they hold.
TEST(Csv, RandomFieldsRoundTrip) {
  // The fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
  std::mt19937 rng(20261217);
  const char alphabet[] = {'a', 'b', ',', '"', '\r', '\n', ' ', '1', '\xC3', '\xA9'};
  for (int round = 0; round < 40; ++round) {
    const int rows = 1 + static_cast<int>(rng() % 30);
    Grid expected;
    std::string bytes = round % 2 ? kBom : "";
    size_t width = 0;
    for (int y = 0; y < rows; ++y) {
      const int n = 1 + static_cast<int>(rng() % 8);
      std::vector<std::string> row;
      for (int x = 0; x < n; ++x) {
        std::string field;
        const int len = static_cast<int>(rng() % 6);
        for (int i = 0; i < len; ++i) field += alphabet[rng() % sizeof alphabet];
        // A lone empty field must be quoted, because written bare it would be a blank line and
        // make no row.
        const bool needsQuotes = field.find_first_of(",\"\r\n") != std::string::npos || (n == 1 && field.empty());
        if (x > 0) bytes += ',';
        if (needsQuotes || rng() % 3 == 0) {
          bytes += '"';
          for (char ch : field) bytes += ch == '"' ? std::string("\"\"") : std::string(1, ch);
          bytes += '"';
        } else {
          bytes += field;
        }
        row.push_back(field);
      }
      bytes += rng() % 2 ? "\r\n" : "\n";
      if (y == 0) width = row.size();
      expected.push_back(row);
    }
    // A byte-order mark joins the first field; the first row sets the width.
    if (round % 2) expected[0][0] = kBom + expected[0][0];
    // Applies the width rule to the expected rows: with width 2, {a, b, c} is cut to {a, b} and
    // {d} grows to {d, <0>}.
    for (auto& row : expected) row.resize(width, "<0>");
    ASSERT_EQ(LoadText(bytes), expected) << "round " << round;
  }
}

class CsvFiles : public files_test::SandboxFixture {
 protected:
  void SetUp() override {
    // The base goes first, as it creates the folders and points the file areas at them.
    SandboxFixture::SetUp();
    RegisterCsvOnce();
  }
};

TEST_F(CsvFiles, SaveAreaFirstThenBundle) {
  WriteFile(bundle + "/language.csv", "key,en\nhello,Hello");
  WriteFile(bundle + "/both.csv", "bundle");
  WriteFile(save + "/both.csv", "save");
  mkdir((save + "/sub").c_str(), 0755);
  WriteFile(save + "/sub/deep.csv", "deep,1");

  int32_t index = Csv_LoadToGrid("language.csv");
  EXPECT_EQ(GridText(index), (Grid{{"key", "en"}, {"hello", "Hello"}}));
  DS_DestroyGrid(index);
  index = Csv_LoadToGrid("both.csv");
  EXPECT_EQ(GridText(index), (Grid{{"save"}}));
  DS_DestroyGrid(index);
  // The file was written with a forward slash, so this also checks that a backslash works as a
  // separator.
  index = Csv_LoadToGrid("sub\\deep.csv");
  EXPECT_EQ(GridText(index), (Grid{{"deep", "1"}}));
  DS_DestroyGrid(index);
}

TEST_F(CsvFiles, MissingEmptyAndRefusedFilesGiveMinusOne) {
  WriteFile(save + "/empty.csv", "");
  WriteFile(bundle + "/blank.csv", "\r\n\r\n");
  mkdir((save + "/folder.csv").c_str(), 0755);
  // This file really exists and holds valid rows, so -1 for its relative and absolute names comes
  // from the refusal and not from a missing file.
  WriteFile(root + "/outside.csv", "a,b");
  ConsoleCapture console;
  // Kept in a named string because the loop's list holds only its c_str pointer.
  const std::string outside = root + "/outside.csv";
  for (const char* name : {"missing.csv", "empty.csv", "blank.csv", "folder.csv", "", "../outside.csv",
                           outside.c_str()}) {
    EXPECT_EQ(Csv_LoadToGrid(name), -1) << name;
  }
  EXPECT_EQ(Csv_LoadToGrid(nullptr), -1);
}

TEST_F(CsvFiles, BuiltinReturnsAPlainNumber) {
  EXPECT_EQ(Csv_RegisteredCount(), 1);
  WriteFile(bundle + "/t.csv", "a,\"b,c\"\n1");
  Val name("t.csv");
  Val r = Call("load_csv", {&name});
  ASSERT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL));
  ASSERT_GE(r.Real(), 0.0);
  const int32_t index = static_cast<int32_t>(r.Real());
  EXPECT_EQ(GridText(index), (Grid{{"a", "b,c"}, {"1", "<0>"}}));
  DS_DestroyGrid(index);
  Val missing("missing.csv");
  Val m = Call("load_csv", {&missing});
  // Failure comes back as the same kind of value as success, so a script tells them apart by the
  // sign alone.
  EXPECT_EQ(m.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(m.Real(), -1.0);
}

// Numbers are not turned into file names: a real, an undefined value and an int32 all raise the
// same error, as does a call with no argument.
TEST_F(CsvFiles, BuiltinRefusesANonStringArgument) {
  Val number(3.0), undefined;
  Val int32 = Val::Int32(1);
  for (Val* v : {&number, &undefined, &int32}) {
    EXPECT_EQ(ErrorOf([&] { Call("load_csv", {v}); }), "load_csv - parameter should be a filename");
  }
  EXPECT_EQ(ErrorOf([&] { Call("load_csv"); }), "load_csv - parameter should be a filename");
}

}  // namespace
