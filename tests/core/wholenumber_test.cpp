// Whole numbers as the map's texts and the settings file write them, and the blanks trimmed
// around texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text/wholenumber.h"

namespace veldmap {
namespace {

TEST(WholeNumberTest, ParsesOnlyPlainDecimalsOf32Bits) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+15", 15},
      {"007", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
      {"0x1F", std::nullopt},
      {"$1F", std::nullopt},
      {"--1", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;
}

TEST(WholeNumberTest, TrimBlanks) {
  EXPECT_EQ(TrimBlanks("  a b \t"), "a b");
  EXPECT_EQ(TrimBlanks(" \t\r "), "");
  EXPECT_EQ(TrimBlanks("\xC0 "), "\xC0");  // letters of the upper half stay
}

}  // namespace
}  // namespace veldmap
