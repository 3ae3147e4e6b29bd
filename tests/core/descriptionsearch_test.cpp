// The description search: cutting the keywords from a search text, the search over every
// location's lines (checked against the plain search on random maps), and the reading of a
// result's location key.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/descriptionsearch.h"
#include "search/keywordmatcher.h"
#include "support/searchreference.h"
#include "text/cp1251.h"

namespace veldmap {

void PrintTo(const SearchResult& r, std::ostream* out) {
  *out << LocationKey(r.x, r.y) << " " << Cp1251ToUtf8(r.line);
}

namespace {

// Windows-1251 bytes of UTF-8 text, as the tests write it.
std::string W(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

std::vector<std::string> Words(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const auto& w : utf8) out.push_back(W(w));
  return out;
}

TEST(CutKeywordsTest, Table) {
  struct Case {
    std::string text;  // UTF-8
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {"", {}},
      {" ", {""}},
      {"     ", {""}},
      {"шахта", {"ШАХТА"}},
      {"шахта ", {"ШАХТА"}},
      {"  портал   шахта ", {"", "ПОРТАЛ", "ШАХТА"}},
      {"ёлка ящик Ёж", {"ЁЛКА", "ЯЩИК", "ЁЖ"}},
      {"mine Lab", {"MINE", "LAB"}},
      {"ґанок їжа єнот ўсё ђ љ њ ќ ћ џ ѓ і ѕ ј",
       {"ҐАНОК", "ЇЖА", "ЄНОТ", "ЎСЁ", "Ђ", "Љ", "Њ", "Ќ", "Ћ", "Џ", "Ѓ", "І", "Ѕ", "Ј"}},
      {"µ ß № 12", {"µ", "ß", "№", "12"}},  // no upper case in the code page
      {"слова или части слов для поиска", {"СЛОВА", "ИЛИ", "ЧАСТИ", "СЛОВ", "ДЛЯ", "ПОИСКА"}},
      // Control characters are trimmed at both ends of a keyword but stay inside one; they do
      // not separate keywords.
      {"\tшахта\n", {"ШАХТА"}},
      {"шахта\t2 лаб", {"ШАХТА\t2", "ЛАБ"}},
      {"\x01\x02", {""}},
      {"a \x01 b", {"A", "B"}},
      {" \t", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutKeywords(W(c.text)), Words(c.keywords)) << c.text;
  }
}

TEST(CutKeywordsTest, TwentyKeywordsAtMost) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 1; i <= 21; ++i) {
    text += "w" + std::to_string(i) + " ";
    if (i <= kMaxKeywords) expected.push_back("W" + std::to_string(i));
  }
  EXPECT_EQ(CutKeywords(text), expected);
  // Spaces at the start take one of the twenty places.
  EXPECT_EQ(CutKeywords(" " + text).size(), 20u);
  EXPECT_EQ(CutKeywords(" " + text).back(), "W19");
}

TEST(CutKeywordsTest, LongTexts) {
  // One word of 10,000 characters is one keyword, whole.
  const std::string word(10000, 'q');
  EXPECT_EQ(CutKeywords(word), std::vector<std::string>{std::string(10000, 'Q')});
  // After each cut only 999 characters of the rest are kept: the word after a long one is lost.
  EXPECT_EQ(CutKeywords("a " + word + " tail"),
            (std::vector<std::string>{"A", std::string(999, 'Q')}));
  EXPECT_EQ(CutKeywords("a " + std::string(997, 'q') + " b c"),
            (std::vector<std::string>{"A", std::string(997, 'Q'), "B"}));
  // The cut counts from the first space, and the blanks before the next word are in it.
  EXPECT_EQ(CutKeywords("a" + std::string(5000, ' ') + "b"), (std::vector<std::string>{"A"}));
  // 10,000 spaces: one empty keyword.
  EXPECT_EQ(CutKeywords(std::string(10000, ' ')), std::vector<std::string>{""});
}

TEST(CutKeywordsTest, CharactersTheCodePageLacksStayInTheirKeyword) {
  // A character the code page lacks stands as a 0 byte that no trimming removes, so its
  // keyword matches nothing, while the other keywords still do.
  EXPECT_EQ(CutKeywords(SearchTextFromUtf8("шахта😀 лаб")),
            (std::vector<std::string>{W("ШАХТА") + '\0', W("ЛАБ")}));
  EXPECT_EQ(CutKeywords(SearchTextFromUtf8("😀")), std::vector<std::string>{std::string(1, '\0')});
  EXPECT_EQ(CutKeywords(SearchTextFromUtf8("\xFF\xFE ?")),
            (std::vector<std::string>{std::string(2, '\0'), "?"}));
  EXPECT_EQ(SearchTextFromUtf8("Ёж ?"), W("Ёж ?"));
}

class SearchTest : public ::testing::Test {
 protected:
  void Lines(int x, int y, const std::vector<std::string>& utf8) {
    for (const auto& line : utf8) map->Descriptions(x, y).Add(W(line));
  }
  std::vector<SearchResult> Search(std::string_view utf8) const {
    return SearchDescriptions(*map, CutKeywords(SearchTextFromUtf8(utf8)));
  }
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

TEST_F(SearchTest, Table) {
  Lines(-5, 3, {"Шахта урана"});
  Lines(-5, -7, {"порталы", "ещё строка"});
  Lines(0, 0, {"шахта", "лаборатория", "шахта 2", "склад"});
  Lines(180, 0, {"ёжик у ямы"});
  Lines(-180, -180, {"угол мира"});
  Lines(180, 180, {"другой угол"});
  Lines(7, 7, {"Mine of iron; ёлка"});
  Lines(8, 8, {"аб", "вг"});
  Lines(8, 9, {"де"});
  Lines(9, 9, {"цена ?"});
  Lines(10, 10, {std::string(40, '-') + "x" + std::string(40, '-') + "yz"});

  struct Case {
    std::string text;
    std::vector<SearchResult> results;  // lines in UTF-8
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"\t\n", {}},
      {"  портал   шахта ", {{-5, -7, "ПОРТАЛЫ"}, {-5, 3, "ШАХТА УРАНА"}, {0, 0, "ШАХТА 2"}}},
      // Listed once, with the last matching line, whichever keyword matched it.
      {"шахта лаб", {{-5, 3, "ШАХТА УРАНА"}, {0, 0, "ШАХТА 2"}}},
      {"лаб склад", {{0, 0, "СКЛАД"}}},
      {"ЛАБ", {{0, 0, "ЛАБОРАТОРИЯ"}}},
      // Cyrillic and Latin upper case on both sides; ё and я included.
      {"ЁЖ", {{180, 0, "ЁЖИК У ЯМЫ"}}},
      {"ямы", {{180, 0, "ЁЖИК У ЯМЫ"}}},
      {"ёлка iron", {{7, 7, "MINE OF IRON; ЁЛКА"}}},
      {"ежик", {}},  // е is not ё
      // The outer ring is searched; results come in order of x, then y.
      {"угол", {{-180, -180, "УГОЛ МИРА"}, {180, 180, "ДРУГОЙ УГОЛ"}}},
      // A keyword never matches across two lines or two locations.
      {"бв", {}},
      {"гд", {}},
      {"вг", {{8, 8, "ВГ"}}},
      // Anywhere inside a line: start, end, past the first 16 bytes.
      {"---x", {{10, 10, std::string(40, '-') + "X" + std::string(40, '-') + "YZ"}}},
      {"-yz", {{10, 10, std::string(40, '-') + "X" + std::string(40, '-') + "YZ"}}},
      // '?' typed is a '?'; a character the code page lacks is no '?'.
      {"?", {{9, 9, "ЦЕНА ?"}}},
      {"😀", {}},
      {"цена😀", {}},
      {"цена😀 урана", {{-5, 3, "ШАХТА УРАНА"}}},
      {std::string(10000, 'a'), {}},
      {std::string(10000, ' '), {}},
  };
  for (const Case& c : cases) {
    std::vector<SearchResult> expected = c.results;
    for (auto& r : expected) r.line = W(r.line);
    EXPECT_EQ(Search(c.text), expected) << c.text;
  }
}

TEST_F(SearchTest, TheTwentyFirstWordIsNotSearchedFor) {
  Lines(1, 1, {"w20z"});
  Lines(2, 2, {"w21z"});
  std::string text;
  for (int i = 1; i <= 21; ++i) text += "w" + std::to_string(i) + "z ";
  EXPECT_EQ(Search(text), (std::vector<SearchResult>{{1, 1, "W20Z"}}));
}

TEST_F(SearchTest, EveryByteIsFoundByItsUpperCase) {
  for (int b = 1; b < 256; ++b) {
    map->Descriptions(0, 0).Clear();
    map->Descriptions(0, 0).Add(std::string(20, '.') + static_cast<char>(b));
    const std::string upper(1, Cp1251Upper(static_cast<char>(b)));
    const auto results = SearchDescriptions(*map, {upper});
    ASSERT_EQ(results.size(), 1u) << b;
    EXPECT_EQ(results[0].line, std::string(20, '.') + upper) << b;
    // A small letter as a keyword is in no upper-cased line.
    if (upper[0] != static_cast<char>(b)) {
      EXPECT_TRUE(SearchDescriptions(*map, {std::string(1, static_cast<char>(b))}).empty()) << b;
    }
  }
}

TEST_F(SearchTest, SeesLinesChangedBetweenSearches) {
  Lines(3, 3, {"шахта"});
  EXPECT_EQ(Search("шахта").size(), 1u);
  map->Descriptions(3, 3).Assign({W("склад")});
  Lines(4, 4, {"старая шахта"});
  EXPECT_EQ(Search("шахта"), (std::vector<SearchResult>{{4, 4, W("СТАРАЯ ШАХТА")}}));
  map->Clear();
  EXPECT_TRUE(Search("шахта").empty());
}

// Random maps against the plain search: lines of bytes drawn mostly from a few letters in both
// cases (so that keywords match often, at every position) and otherwise from the whole code page,
// keywords cut from parts of the lines and from random text.
TEST_F(SearchTest, AgreesWithThePlainSearchOnRandomMaps) {
  const std::string alphabet = W("aAbBяЯёЁ ") + "\x83\x81\xB3\xB2";
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](auto n) {
      return static_cast<decltype(n)>(rng() % static_cast<std::uint32_t>(n));
    };
    auto randomText = [&](int length) {
      std::string s;
      for (int i = 0; i < length; ++i) {
        s += pick(8) == 0 ? static_cast<char>(1 + pick(255)) : alphabet[pick(alphabet.size())];
      }
      return s;
    };
    map->Clear();
    std::vector<std::string> sample;
    const int locations = 200 + pick(3000);
    for (int i = 0; i < locations; ++i) {
      const int x = kMinCoord + pick(kSide);
      const int y = kMinCoord + pick(kSide);
      const int lines = 1 + pick(5);
      for (int k = 0; k < lines; ++k) {
        const std::string line = randomText(pick(60));
        map->Descriptions(x, y).Add(line);
        if (pick(50) == 0) sample.push_back(line);
      }
    }
    for (int round = 0; round < 20; ++round) {
      std::string text;
      const int words = 1 + pick(4);
      for (int w = 0; w < words; ++w) {
        if (!sample.empty() && pick(2) == 0) {
          const std::string& line = sample[pick(sample.size())];
          const int from = pick(static_cast<int>(line.size()) + 1);
          text += line.substr(static_cast<std::size_t>(from), 1 + pick(std::size_t{6})) + " ";
        } else {
          text += randomText(1 + pick(4)) + " ";
        }
      }
      const std::vector<std::string> keywords = CutKeywords(text);
      const auto expected = test::ReferenceSearch(*map, keywords);
      ASSERT_EQ(SearchDescriptions(*map, keywords), expected)
          << "seed " << seed << " round " << round;
    }
  }
}

// The matcher that looks for all keywords at once, both ways it can look (one pass for all
// keywords and one pass per keyword), on the lines of one location as the map stores them.
class KeywordMatcherTest : public ::testing::Test {
 protected:
  static constexpr KeywordMatcher::Method kMethods[] = {KeywordMatcher::Method::kFastest,
                                                        KeywordMatcher::Method::kKeywordByKeyword};

  // The index of the last line holding a keyword, -1 when none does.
  static int LastMatchingLine(const DescriptionList& list, const std::vector<std::string>& keywords,
                              KeywordMatcher::Method method) {
    const KeywordMatcher matcher(keywords, method);
    const std::string& buffer = list.Buffer();
    const std::size_t end = matcher.LastMatchingLineEnd(buffer);
    if (end == std::string_view::npos) return -1;
    EXPECT_EQ(buffer[end], '\0');
    return static_cast<int>(std::count(buffer.begin(), buffer.begin() + end, '\0'));
  }
};

TEST_F(KeywordMatcherTest, Table) {
  // Lines and keywords in UTF-8.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> keywords;
    int line;  // the last line holding a keyword, -1 for none
  };
  const std::string forty(40, '.');
  const Case cases[] = {
      {"one keyword", {"шахта урана", "склад"}, {"УРАН"}, 0},
      {"the last matching line wins", {"шахта", "склад", "шахта 2", "лаб"}, {"ШАХТА"}, 2},
      {"either keyword", {"шахта", "склад", "лаб"}, {"ЛАБ", "ШАХТА"}, 2},
      {"a later keyword in an earlier line", {"склад", "шахта"}, {"ШАХТА", "СКЛАД"}, 1},
      {"overlapping keywords", {"xabcx"}, {"ABC", "BCX"}, 0},
      {"overlapping, neither whole", {"abcx", "xbcd"}, {"ABCD", "XBCX"}, -1},
      {"a keyword overlapping itself", {"aaab"}, {"AAB", "QQ"}, 0},
      {"a keyword overlapping itself, not there", {"aabaab"}, {"AAA", "BB"}, -1},
      {"a prefix of another", {"шахтёр", "шахта"}, {"ШАХТА", "ШАХ"}, 1},
      {"only the prefix occurs", {"шахта", "шах", "ша"}, {"ШАХТА", "ШАХ"}, 1},
      {"a suffix of another", {"шахта", "та", "т"}, {"ШАХТА", "ТА"}, 1},
      {"equal keywords", {"шахта", "склад"}, {"СКЛАД", "СКЛАД"}, 1},
      {"Cyrillic both cases", {"ЁЖИК", "ёлка ящик"}, {"ЁЛ", "ЯЩ"}, 1},
      {"е is not ё", {"ёлка"}, {"ЕЛКА", "ЕЛ"}, -1},
      // Letters whose two cases differ in their low four bits (ѓ 0x83, Ѓ 0x81, і 0xB3, І 0xB2);
      // characters without a case (µ, U+0098, which stands for the byte 0x98, and №).
      {"cases differing in their low bits", {"ѓі x"}, {"ЃІ", "QQ"}, 0},
      {"bytes without a case", {"µ\u0098№"}, {"\u0098№", "QQ"}, 0},
      {"я at the end", {forty + "я"}, {"Я", "QQ"}, 0},
      // A small letter is in no upper-cased line; a keyword holding one matches nothing.
      {"a small letter", {"яЯab"}, {"я", "ab"}, -1},
      {"a small letter beside others", {"яЯ"}, {"Яя", "Я"}, 0},
      // The 0 byte ends a line: a keyword with it matches nothing, nor across two lines.
      {"a 0 byte", {"ab"}, {std::string("A\0", 2), "Q"}, -1},
      {"a 0 byte beside others", {"ab"}, {std::string("\0", 1), "B"}, 0},
      {"across two lines", {"xa", "bx"}, {"AB", "A B"}, -1},
      {"across two lines, short ones", {"a", "b", "c"}, {"AB", "BC"}, -1},
      {"empty keywords", {"a", ""}, {"", ""}, -1},
      {"empty lines", {"", "a", "", ""}, {"", "A", "B"}, 1},
      {"twenty keywords",
       {"k20", "zzz", "k07x", "none"},
       {"K01", "K02", "K03", "K04", "K05", "K06", "K07", "K08", "K09", "K10",
        "K11", "K12", "K13", "K14", "K15", "K16", "K17", "K18", "K19", "K20"},
       2},
      {"twenty keywords, one at the very end",
       {"k20", forty + "k13"},
       {"K01", "K02", "K03", "K04", "K05", "K06", "K07", "K08", "K09", "K10",
        "K11", "K12", "K13", "K14", "K15", "K16", "K17", "K18", "K19", "K20"},
       1},
      {"twenty keywords, none there",
       {"k0", forty + "k21", "k", "1"},
       {"K01", "K02", "K03", "K04", "K05", "K06", "K07", "K08", "K09", "K10",
        "K11", "K12", "K13", "K14", "K15", "K16", "K17", "K18", "K19", "K20"},
       -1},
      {"longer than the line", {"abc", "abcdef"}, {"ABCDEFG", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, -1},
      {"longer than the line, running into the next", {"abcd", "efgh"}, {"ABCDEFGH", "QQ"}, -1},
      {"longer than all lines", {"a"}, {std::string(999, 'A'), std::string(500, 'B')}, -1},
      {"a long keyword",
       {forty, std::string(300, 'a') + "b"},
       {std::string(300, 'A') + "B", "."},
       1},
      // Single bytes at every kind of position: first, last of a short text, last of a long one
      // and either side of the sixteenth.
      {"at the start", {"x" + forty}, {"X", "Y"}, 0},
      {"at the end of a short text", {"abcdx"}, {"X", "Y"}, 0},
      {"at the end of a long text", {forty, forty + "y"}, {"X", "Y"}, 1},
      {"one before the end", {forty, forty + "yz"}, {"Y", "Q"}, 1},
      {"two before the end", {forty, forty + "yzz"}, {"Y", "Q"}, 1},
      {"position 15", {std::string(15, '.') + "x" + forty}, {"X", "Q"}, 0},
      {"position 16", {std::string(16, '.') + "x" + forty}, {"X", "Q"}, 0},
      {"position 17", {std::string(17, '.') + "x"}, {"X", "Q"}, 0},
      {"a line of 17 bytes in all", {"abcdefgh", "ijklmno"}, {"NO", "Q"}, 1},
      {"a line of 18 bytes in all", {"abcdefgh", "ijklmnop"}, {"OP", "Q"}, 1},
  };
  for (const Case& c : cases) {
    DescriptionList list;
    for (const std::string& line : c.lines) list.Add(W(line));
    for (const auto method : kMethods) {
      EXPECT_EQ(LastMatchingLine(list, Words(c.keywords), method), c.line)
          << c.what << ", method " << static_cast<int>(method);
    }
  }
}

TEST_F(KeywordMatcherTest, DropsKeywordsThatMatchNothing) {
  EXPECT_TRUE(KeywordMatcher({}).MatchesNothing());
  EXPECT_TRUE(KeywordMatcher({"", std::string(1, '\0'), "a", "AB\xFF"}).MatchesNothing());
  EXPECT_FALSE(KeywordMatcher({"", "A"}).MatchesNothing());
  // One keyword left after the rest are dropped is looked for on its own.
  EXPECT_FALSE(KeywordMatcher({"", "a", "A"}).OnePass());
  EXPECT_FALSE(KeywordMatcher({"SHAFT", "AFT"}).OnePass());
  EXPECT_FALSE(KeywordMatcher({"A", "B"}, KeywordMatcher::Method::kKeywordByKeyword).OnePass());
#if defined(__x86_64__)
  // Every 64-bit x86 processor this runs on has the shuffles.
  EXPECT_TRUE(KeywordMatcher({"A", "B"}).OnePass());
#endif
}

TEST_F(KeywordMatcherTest, StaysWithinTextsWithoutAFinalZeroByte) {
  // The bytes past the end of the text are not looked at, though here they would match.
  const std::string text = std::string(40, '.') + "wxyz";
  for (const std::size_t size : {std::size_t{4}, std::size_t{41}, std::size_t{43}}) {
    const std::string_view view = std::string_view(text).substr(text.size() - size, size - 1);
    for (const auto method : kMethods) {
      const KeywordMatcher matcher({"WXYZ", "Q"}, method);
      EXPECT_EQ(matcher.LastMatchingLineEnd(view), std::string_view::npos) << size;
      EXPECT_EQ(KeywordMatcher({"Y", "Q"}, method).LastMatchingLineEnd(view), view.size()) << size;
    }
  }
}

// Random lines against the plain check (every line upper-cased whole, then looked through), with
// up to twenty keywords, lines of every length around the sixteen-byte blocks, and bytes drawn
// mostly from a few letters whose cases differ in either half of the byte.
TEST_F(KeywordMatcherTest, AgreesWithThePlainCheckOnRandomLines) {
  const std::string alphabet = W("aAbBяЯёЁ") + "\x83\x81\xB3\xB2\x98";
  std::mt19937 rng(7);
  auto pick = [&rng](std::size_t n) { return rng() % n; };
  auto randomText = [&](std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
      s += pick(10) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(alphabet.size())];
    }
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> lines(1 + pick(4));
    for (auto& line : lines) line = randomText(pick(40));
    DescriptionList list;
    for (const auto& line : lines) list.Add(line);
    std::vector<std::string> keywords(1 + pick(kMaxKeywords));
    for (auto& k : keywords) k = Cp1251Upper(randomText(1 + pick(4)));
    int expected = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string upper = Cp1251Upper(list[i]);
      for (const auto& k : keywords) {
        if (!k.empty() && upper.find(k) != std::string::npos) expected = static_cast<int>(i);
      }
    }
    for (const auto method : kMethods) {
      ASSERT_EQ(LastMatchingLine(list, keywords, method), expected)
          << "round " << round << ", method " << static_cast<int>(method);
    }
  }
}

TEST(LocationKeyTest, WritesAndReadsBack) {
  EXPECT_EQ(LocationKey(0, 0), "[0/0]");
  EXPECT_EQ(LocationKey(-180, 17), "[-180/17]");
  for (int x : {-180, -1, 0, 99, 180}) {
    for (int y : {-180, -7, 0, 180}) {
      EXPECT_EQ(ParseResultKey(LocationKey(x, y)), std::pair(x, y));
    }
  }
}

TEST(ParseResultKeyTest, Table) {
  using Key = std::optional<std::pair<std::int32_t, std::int32_t>>;
  struct Case {
    std::string cell;
    Key key;
  };
  const Case cases[] = {
      {"[5/7]", std::pair(5, 7)},
      {"[+5/-0]", std::pair(5, 0)},
      {"[-180/180]", std::pair(-180, 180)},
      // Only the places count: the first and the last character are skipped whatever they are.
      {"(5/7)", std::pair(5, 7)},
      {"x12/-3y", std::pair(12, -3)},
      {"[181/0]", std::nullopt},
      {"[0/-181]", std::nullopt},
      {"[2147483648/0]", std::nullopt},
      {"", std::nullopt},
      {"[]", std::nullopt},
      {"[5/7", std::nullopt},  // the 7 is taken as the closing character
      {"[5/]", std::nullopt},
      {"[/5]", std::nullopt},
      {"/5]", std::nullopt},
      {"[5/", std::nullopt},
      {"/", std::nullopt},
      {"[ 5/7]", std::nullopt},
      {"[5/7/8]", std::nullopt},
      {"[5\\7]", std::nullopt},
      {"[a/7]", std::nullopt},
      {"Локация", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseResultKey(c.cell), c.key) << c.cell;
}

}  // namespace
}  // namespace veldmap
