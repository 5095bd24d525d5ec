// The CSV reader against a naive splitter, in the same run, on the same file.
//
// A localisation-style file of 50 MB (1 MB with SPD_BENCH_SMOKE=1) is written into
// a temporary folder at start: a key, three text columns (one in ten quoted, with
// a comma and a doubled quote inside) and a number per row, CR LF line ends.
//
// - reader: Csv_LoadToGrid on the file (read through the save area, parsed and
//   stored into a new ds_grid of strings), then the grid destroyed.
// - naive: the file read with std::ifstream, split into lines with std::getline
//   and each line into fields with std::getline(',') into
//   std::vector<std::vector<std::string>>, then freed. It knows no quotes.
//
// Each side runs several times alternately; the best time of each is kept and
// the ratio reader / naive printed. Goal: at most 1.5.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/Csv.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Smoke() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return s != nullptr && s[0] == '1';
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Writes the file; returns its size.
size_t MakeFile(const std::string& path, size_t target) {
  std::string text;
  text.reserve(target + 256);
  text += "key,en,fr,de,value\r\n";
  char row[512];
  for (uint32_t i = 0; text.size() < target; ++i) {
    const uint32_t h = i * 2654435761u;
    if (i % 10 == 3) {
      std::snprintf(row, sizeof row,
                    "menu_item_%u,\"Start, or \"\"continue\"\" %u\",Texte fran\xC3\xA7" "ais %u,"
                    "Deutscher Text %u,%u\r\n",
                    i, h % 977, h % 313, h % 71, h % 100000);
    } else {
      std::snprintf(row, sizeof row, "menu_item_%u,The quick brown fox %u,Le renard brun %u,Der braune Fuchs %u,%u\r\n",
                    i, h % 977, h % 313, h % 71, h % 100000);
    }
    text += row;
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  return text.size();
}

size_t Naive(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(ss, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream ls(line);
    std::string field;
    while (std::getline(ls, field, ',')) fields.push_back(field);
    rows.push_back(std::move(fields));
  }
  size_t cells = 0;
  for (const auto& r : rows) cells += r.size();
  return cells;
}

// The parser alone on a copy of the bytes already in memory (no file, no grid).
size_t ParseOnly(const std::string& bytes) {
  std::string copy = bytes;
  CsvTable table;
  Csv_Parse(copy.data(), copy.size(), &table);
  return table.fields.size();
}

size_t Reader(const char* name) {
  const int32_t index = Csv_LoadToGrid(name);
  CDS_Grid* grid = g_DsGrids.Get(index);
  const size_t cells = grid != nullptr ? static_cast<size_t>(grid->CellCount()) : 0;
  DS_DestroyGrid(index);
  return cells;
}

void BM_CsvVsNaive(benchmark::State& state) {
  char tmpl[] = "/tmp/spd-bench-csv-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string folder = dir;
  const std::string path = folder + "/bench.csv";
  const size_t bytes = MakeFile(path, Smoke() ? (size_t{1} << 20) : size_t{50} << 20);
  LoadSave_SetSaveDirectory((folder + "/").c_str());
  LoadSave_SetBundleDirectory((folder + "/").c_str());

  std::string bytesInMemory;
  {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    bytesInMemory = ss.str();
  }
  const int runs = Smoke() ? 2 : 4;
  double best = 1e300, bestNaive = 1e300, bestParse = 1e300;
  size_t cells = 0, naiveCells = 0;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      auto t0 = Clock::now();
      cells = Reader("bench.csv");
      auto t1 = Clock::now();
      naiveCells = Naive(path);
      auto t2 = Clock::now();
      ParseOnly(bytesInMemory);
      auto t3 = Clock::now();
      best = std::min(best, Ms(t1 - t0));
      bestNaive = std::min(bestNaive, Ms(t2 - t1));
      bestParse = std::min(bestParse, Ms(t3 - t2));
    }
    state.SetIterationTime(best / 1000.0);
  }
  const double ratio = bestNaive > 0 ? best / bestNaive : 0.0;
  std::printf("\nCSV, %.1f MB file, %zu grid cells (naive: %zu fields; it splits quoted commas)\n",
              static_cast<double>(bytes) / (1 << 20), cells, naiveCells);
  std::printf("  reader (file to ds_grid)   %8.1f ms  %7.1f MB/s\n", best,
              static_cast<double>(bytes) / (1 << 20) / (best / 1000.0));
  std::printf("  naive getline split        %8.1f ms  %7.1f MB/s\n", bestNaive,
              static_cast<double>(bytes) / (1 << 20) / (bestNaive / 1000.0));
  std::printf("  (parser alone, in memory   %8.1f ms  %7.1f MB/s)\n", bestParse,
              static_cast<double>(bytes) / (1 << 20) / (bestParse / 1000.0));
  std::printf("  ratio reader/naive %.2f  (goal <= 1.5)\n", ratio);
  state.counters["reader_over_naive"] = ratio;
  std::remove(path.c_str());
  rmdir(folder.c_str());
  LoadSave_Reset();
}

BENCHMARK(BM_CsvVsNaive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
