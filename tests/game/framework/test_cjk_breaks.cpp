// Where a Japanese or Chinese hint may break into lines: a Chinese character
// keeps the hiragana after it (a Japanese word's ending, 操り, or its
// particle), while Chinese and kana still break between characters.
#include <gtest/gtest.h>

#include <string>

#include "game/framework/CjkBreaks.h"

namespace {

// The text with "|" where a break mark stands.
std::string Shown(const std::string& text) {
  std::string out = kvl::cjk::MarkBreaks(text);
  for (size_t at; (at = out.find("\xE2\x80\x8B")) != std::string::npos;) out.replace(at, 3, "|");
  return out;
}

TEST(CjkBreaks, AChineseCharacterKeepsTheHiraganaAfterIt) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"動かして操り、", "動か|し|て|操り、"},
      {"経験値を得る", "経|験|値を|得る"},
      {"コマは", "コ|マ|は"},
      {"操控它", "操|控|它"},
      {"Spin 操り", "Spin 操り"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.text), c.shown) << c.text;
}

}  // namespace
