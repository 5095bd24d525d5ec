// The high-score table: ten names and scores, best first, kept in "hiscore.dat"
// in the save area. A file that is missing, short, foreign or damaged leaves the
// table as it was: every length is checked against the bytes read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHighScoreEntries = 10;
constexpr uint32_t kHighScoreMaxName = 256;

struct HighScoreEntry {
  std::string name;
  bool hasName = true;  // false: a null name after loading (reads as "")
  int32_t score = 0;
};

struct HighScoreTable {
  HighScoreEntry entries[kHighScoreEntries];
  bool changed = false;
};
extern HighScoreTable g_HighScores;

void HighScore_Reset();
// Reads the table from the bytes of a file; entries past a damaged one keep their
// values. Clears the changed flag. False when the bytes are not a table at all.
bool HighScore_Parse(const uint8_t* bytes, size_t size, HighScoreTable* table);
std::vector<uint8_t> HighScore_Serialise(const HighScoreTable& table);
void HighScore_Load();
void HighScore_Save();
void HighScore_Insert(const char* name, int32_t score);
// Positions 1 to 10; "" and 0 outside.
std::string HighScore_GetName(int32_t position);
int32_t HighScore_GetScore(int32_t position);
