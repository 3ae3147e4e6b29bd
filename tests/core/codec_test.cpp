#include <gtest/gtest.h>

#include "text/cp1251.h"

namespace veldmap {
namespace {

TEST(Cp1251Test, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp1251(Cp1251ToUnicode(static_cast<unsigned char>(b))), b) << b;
  }
}

TEST(Cp1251Test, KnownCharacters) {
  EXPECT_EQ(Cp1251ToUnicode(0x98), U'\u0098');
  EXPECT_EQ(Cp1251ToUnicode(0xC0), U'А');
  EXPECT_EQ(Cp1251ToUnicode(0xFF), U'я');
  EXPECT_EQ(Cp1251ToUnicode(0xA8), U'Ё');
  EXPECT_EQ(Cp1251ToUnicode(0x88), U'€');
  EXPECT_EQ(Utf8ToCp1251("Файл"), "\xD4\xE0\xE9\xEB");
  EXPECT_EQ(Cp1251ToUtf8("\xD4\xE0\xE9\xEB"), "Файл");
}

TEST(Cp1251Test, WhatTheCodePageLacksBecomesAQuestionMark) {
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                         "b"),
            "a?b");  // a CJK character
  EXPECT_EQ(Utf8ToCp1251("a\xFF"
                         "b"),
            "a?b");                        // not UTF-8
  EXPECT_EQ(Utf8ToCp1251("a\xD0"), "a?");  // cut short
}

// The one UTF-8 decoder, which the codec and the command line's JSON both read through.
TEST(Utf8Test, DecodesOnlyValidSequences) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t code;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xD0\x90", 2, U'А'},
      {"\xE2\x82\xAC", 3, U'€'},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"", 0, 0},
      {"\x80", 0, 0},      // a continuation byte alone
      {"\xC0\x80", 0, 0},  // overlong forms
      {"\xC1\xBF", 0, 0},
      {"\xE0\x80\xAF", 0, 0},
      {"\xF0\x80\x80\xAF", 0, 0},
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE2\x82", 0, 0},      // cut short
      {"\xE2\x28\xAC", 0, 0},  // a byte that does not continue it
  };
  for (const Case& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, code), c.length) << c.bytes;
    if (c.length != 0) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }
  // Every byte of what is no valid sequence becomes one '?'.
  EXPECT_EQ(Utf8ToCp1251("a\xC0\x80"
                         "b\xED\xA0\x80"),
            "a??b???");
}

TEST(Cp1251Test, UpperCaseByTheCodePage) {
  EXPECT_EQ(Cp1251Upper(Utf8ToCp1251("шахта ёж abc")), Utf8ToCp1251("ШАХТА ЁЖ ABC"));
  EXPECT_EQ(Cp1251Upper(Utf8ToCp1251("їєіґў")), Utf8ToCp1251("ЇЄІҐЎ"));
}

}  // namespace
}  // namespace veldmap
