#include "model/descriptionedit.h"

#include <gtest/gtest.h>

#include "text/cp1251.h"

namespace veldmap {
namespace {

using Lines = std::vector<std::string>;

// Test texts are written in UTF-8 and handled as the map holds them.
Lines Cp1251(const Lines& utf8) {
  Lines out;
  for (const std::string& line : utf8) out.push_back(Utf8ToCp1251(line));
  return out;
}

TEST(TidyDescriptionLines, DropsLinesContainedInOthers) {
  struct Case {
    const char* name;
    Lines in;
    Lines stored;
    Lines shown;  // the edited lines afterwards
  };
  const Case cases[] = {
      {"contained without Latin case",
       {"Mine", "MINE", "", "a mine here"},
       {"", "a mine here"},
       {" ", " ", "", "a mine here"}},
      {"Cyrillic case is kept apart", {"Шахта", "шахта"}, {"Шахта", "шахта"}, {"Шахта", "шахта"}},
      {"Cyrillic inside Cyrillic", {"Шахта", "Шахта [1/2]"}, {"Шахта [1/2]"}, {" ", "Шахта [1/2]"}},
      {"of equals the first stays", {"x", "y", "x"}, {"x", "y"}, {"x", "y", " "}},
      {"three equals", {"ab", "AB", "aB"}, {"ab"}, {"ab", " ", " "}},
      {"a typed single space goes", {"a", " ", "b"}, {"a", "b"}, {"a", " ", "b"}},
      {"spaces inside other lines are lines too", {"a b", "  "}, {"a b", "  "}, {"a b", "  "}},
      {"empty lines stay, all of them", {"", "", "x"}, {"", "", "x"}, {"", "", "x"}},
      {"nothing", {}, {}, {}},
      {"a longer line is not in a shorter one", {"portal", "port"}, {"portal"}, {"portal", " "}},
  };
  for (const Case& c : cases) {
    Lines lines = Cp1251(c.in);
    EXPECT_EQ(TidyDescriptionLines(lines), Cp1251(c.stored)) << c.name;
    EXPECT_EQ(lines, Cp1251(c.shown)) << c.name;
  }
}

TEST(TidyDescriptionLines, UpperCasesOnlyLatinLetters) {
  // 'ё' (0xB8) and 'Ё' (0xA8), 'я' (0xFF) and 'Я' (0xDF) differ; bytes past 'z' are not folded.
  Lines lines = {Utf8ToCp1251("ёлка"), Utf8ToCp1251("Ёлка"), "{", "[", "я", "\xDF"};
  const Lines stored = TidyDescriptionLines(lines);
  EXPECT_EQ(stored.size(), 6u);
}

}  // namespace
}  // namespace veldmap
