#include "search/descriptionsearch.h"

#include <array>

#include "search/keywordmatcher.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"

namespace veldmap {

namespace {

// Spaces and control characters, which the cutting trims; kNoCharacter is kept, so that a
// keyword holding a character the code page lacks stays one that matches nothing.
bool IsBlank(char c) {
  return c != kNoCharacter && static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string SearchTextFromUtf8(std::string_view utf8) {
  return Utf8ToCp1251(utf8, kNoCharacter);
}

std::vector<std::string> CutKeywords(std::string_view text) {
  const std::string upper = Cp1251Upper(text);
  std::string_view rest = upper;
  std::vector<std::string> keywords;
  while (!rest.empty() && keywords.size() < static_cast<std::size_t>(kMaxKeywords)) {
    // p counts from 1: the word runs up to and including the first space.
    const std::size_t space = rest.find(' ');
    const std::size_t p = space == std::string_view::npos ? rest.size() : space + 1;
    keywords.emplace_back(Trim(rest.substr(0, p)));
    rest = Trim(rest.substr(p, kMaxRest));
  }
  return keywords;
}

std::vector<SearchResult> SearchDescriptions(const TMap& map,
                                             const std::vector<std::string>& keywords) {
  const KeywordMatcher matcher(keywords);
  std::vector<SearchResult> results;
  if (matcher.MatchesNothing()) return results;
  // One column of locations at a time.
  std::array<std::string_view, kSide> texts;
  std::array<std::size_t, kSide> ends;
  for (std::int32_t x = kMinCoord; x <= kMaxCoord; ++x) {
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      // Every line is followed by a 0 byte in the buffer.
      texts[y - kMinCoord] = map.Descriptions(x, y).Buffer();
    }
    matcher.LastMatchingLineEnds(texts, ends);
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      const std::size_t lastEnd = ends[y - kMinCoord];
      if (lastEnd == std::string_view::npos) continue;
      const std::string_view lines = texts[y - kMinCoord];
      const std::size_t begin = lines.rfind('\0', lastEnd - 1) + 1;  // npos + 1 is 0
      results.push_back({x, y, Cp1251Upper(lines.substr(begin, lastEnd - begin))});
    }
  }
  return results;
}

std::optional<std::pair<std::int32_t, std::int32_t>> ParseResultKey(std::string_view cell) {
  const std::size_t p = cell.find('/');
  if (p == std::string_view::npos || p < 1 || cell.size() < p + 2) return std::nullopt;
  const auto x = ParseWholeNumber(cell.substr(1, p - 1));
  const auto y = ParseWholeNumber(cell.substr(p + 1, cell.size() - p - 2));
  if (!x || !y || !InGrid(*x, *y)) return std::nullopt;
  return std::pair{*x, *y};
}

}  // namespace veldmap
