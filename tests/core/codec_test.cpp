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

TEST(Cp1251Test, UpperCaseByTheCodePage) {
  EXPECT_EQ(Cp1251Upper(Utf8ToCp1251("шахта ёж abc")), Utf8ToCp1251("ШАХТА ЁЖ ABC"));
  EXPECT_EQ(Cp1251Upper(Utf8ToCp1251("їєіґў")), Utf8ToCp1251("ЇЄІҐЎ"));
}

}  // namespace
}  // namespace veldmap
