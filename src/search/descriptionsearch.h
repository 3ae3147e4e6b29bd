#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/locationkey.h"
#include "model/tmap.h"

namespace veldmap {

// The keyword search over the description lines of every location. All texts are
// Windows-1251 bytes.

// At most this many keywords are taken from a search text; later words are ignored.
inline constexpr int kMaxKeywords = 20;
// After each cut, at most this many characters of the rest are kept for the next cuts.
inline constexpr std::size_t kMaxRest = 999;

// In a search text, the byte that stands for a character the code page lacks. No description
// line holds a 0 byte, so a keyword with one matches nothing; keyword cutting never trims it.
inline constexpr char kNoCharacter = '\0';

// Search text typed as UTF-8 (the window's, the command line's) to Windows-1251 bytes; every
// character the code page lacks (and malformed UTF-8) becomes kNoCharacter.
std::string SearchTextFromUtf8(std::string_view utf8);

// Cuts the keywords from a search text: the text is upper-cased by the code page and cut at
// spaces, each keyword and each rest trimmed of spaces and control characters at both ends, the
// rest kept to kMaxRest characters after each cut, at most kMaxKeywords keywords. Spaces at the
// start of the text give one empty keyword, which matches nothing but takes a place.
std::vector<std::string> CutKeywords(std::string_view text);

// One matching location: its coordinates and the last of its lines that holds a keyword,
// upper-cased.
struct SearchResult {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string line;
  bool operator==(const SearchResult&) const = default;
};

// Every location of the stored grid (outer ring included) with a line that holds any of the
// keywords (upper-cased, as CutKeywords gives them) anywhere inside it, in order of x, then y.
// A location is listed once, with the last of its lines that matches. Empty keywords match
// nothing.
std::vector<SearchResult> SearchDescriptions(const TMap& map,
                                             const std::vector<std::string>& keywords);

// Reads the location key of a result row as the search window does: p = the first "/", x = the
// characters from the second up to before p, y = those after p up to, not including, the last
// one. Nothing unless both are whole numbers within -180..180.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseResultKey(std::string_view cell);

}  // namespace veldmap
