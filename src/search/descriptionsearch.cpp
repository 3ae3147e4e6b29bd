#include "search/descriptionsearch.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The code page's upper case of every byte, taken from Cp1251Upper once.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<unsigned char>(Cp1251Upper(static_cast<char>(b)));
    }
    return t;
  }();
  return table;
}

// Finds an upper-cased keyword in a location's lines as they are stored, without upper-casing
// them first: a byte of a line matches a byte of the keyword when its upper case is that byte.
// Every byte's upper case has at most two bytes that give it (a letter and its small letter),
// so candidates are the positions whose first and last bytes are one of those two; only they
// are compared whole. The lines' 0 bytes, which the keyword never holds, keep a match within
// one line.
class KeywordFinder {
 public:
  explicit KeywordFinder(std::string_view keyword) : keyword_(keyword) {
    const auto& upper = UpperTable();
    const auto first = static_cast<unsigned char>(keyword.front());
    const auto last = static_cast<unsigned char>(keyword.back());
    int nf = 0;
    int nl = 0;
    for (int b = 1; b < 256; ++b) {
      if (upper[b] == first && nf < 2) first_[nf++] = static_cast<unsigned char>(b);
      if (upper[b] == last && nl < 2) last_[nl++] = static_cast<unsigned char>(b);
    }
    // A keyword byte that is no byte's upper case (a small letter) occurs in no upper-cased
    // line.
    never_ = nf == 0 || nl == 0;
    if (nf == 1) first_[1] = first_[0];
    if (nl == 1) last_[1] = last_[0];
  }

  // Position of the first match in `text` at or after `from`, or npos.
  std::size_t Find(std::string_view text, std::size_t from) const {
    const std::size_t m = keyword_.size();
    if (never_ || text.size() < m) return std::string_view::npos;
    const std::size_t starts = text.size() - m + 1;  // positions a match can start at
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(last_[0]));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_[1]));
    while (i < starts && starts >= 16) {
      // The last block is moved back to end at the last start; starts it already tried are
      // masked off.
      std::size_t block = i;
      unsigned skip = 0;
      if (block + 16 > starts) {
        block = starts - 16;
        skip = static_cast<unsigned>(i - block);
      }
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block + m - 1));
      const __m128i hits =
          _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                        _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> skip << skip;
      while (mask != 0) {
        const std::size_t at = block + static_cast<std::size_t>(__builtin_ctz(mask));
        if (MatchesAt(p + at)) return at;
        mask &= mask - 1;
      }
      i = block + 16;
    }
#endif
    for (; i < starts; ++i) {
      if ((p[i] == first_[0] || p[i] == first_[1]) &&
          (p[i + m - 1] == last_[0] || p[i + m - 1] == last_[1]) && MatchesAt(p + i)) {
        return i;
      }
    }
    return std::string_view::npos;
  }

 private:
  bool MatchesAt(const unsigned char* p) const {
    const auto& upper = UpperTable();
    for (std::size_t k = 0; k < keyword_.size(); ++k) {
      if (upper[p[k]] != static_cast<unsigned char>(keyword_[k])) return false;
    }
    return true;
  }

  std::string_view keyword_;
  std::array<unsigned char, 2> first_{};
  std::array<unsigned char, 2> last_{};
  bool never_ = false;
};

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
  std::vector<KeywordFinder> finders;
  for (const std::string& k : keywords) {
    // An empty keyword occurs in no line; one with a 0 byte (a character the code page lacks)
    // cannot occur in one either.
    if (k.empty() || k.find('\0') != std::string::npos) continue;
    finders.emplace_back(k);
  }
  std::vector<SearchResult> results;
  if (finders.empty()) return results;
  for (std::int32_t x = kMinCoord; x <= kMaxCoord; ++x) {
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      // Every line is followed by a 0 byte in the buffer.
      const std::string_view lines = map.Descriptions(x, y).Buffer();
      if (lines.empty()) continue;
      // End of the last line that holds a keyword; a later line always ends further on.
      std::size_t lastEnd = 0;
      bool found = false;
      for (const KeywordFinder& finder : finders) {
        std::size_t from = found ? lastEnd + 1 : 0;
        // Lines after the last match known so far are the only ones that can change it.
        while (from < lines.size()) {
          const std::size_t at = finder.Find(lines, from);
          if (at == std::string_view::npos) break;
          lastEnd = lines.find('\0', at);
          found = true;
          from = lastEnd + 1;
        }
      }
      if (!found) continue;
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
