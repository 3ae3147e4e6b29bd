#include "search/keywordmatcher.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VELDMAP_SHUFFLES 1
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "text/cp1251.h"

namespace veldmap {

namespace {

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

// Whether a line can hold the byte `b` as its upper case: some byte other than 0 (which ends a
// line) upper-cases to it.
bool IsSomeUpperCase(unsigned char b) {
  const auto& upper = UpperTable();
  for (int r = 1; r < 256; ++r) {
    if (upper[r] == b) return true;
  }
  return false;
}

bool CanOccur(std::string_view keyword) {
  return !keyword.empty() && std::all_of(keyword.begin(), keyword.end(), [](char c) {
    return IsSomeUpperCase(static_cast<unsigned char>(c));
  });
}

// The upper case of `text` from `at` on starts with `keyword`; the caller has checked that
// `text` is long enough.
bool UpperStartsWith(const unsigned char* text, std::string_view keyword) {
  const auto& upper = UpperTable();
  for (std::size_t k = 0; k < keyword.size(); ++k) {
    if (upper[text[k]] != static_cast<unsigned char>(keyword[k])) return false;
  }
  return true;
}

// The end of the line that holds position `at`: its 0 byte, or the end of `text`.
std::size_t LineEnd(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\0', at);
  return end == std::string_view::npos ? text.size() : end;
}

bool HasShuffles() {
#if defined(VELDMAP_SHUFFLES)
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

}  // namespace

// Finds one keyword. Every byte's upper case has at most two bytes that give it (a letter and
// its small letter), so candidates are the positions whose first and last bytes are one of
// those two; only they are compared whole.
class KeywordMatcher::Finder {
 public:
  explicit Finder(std::string_view keyword) : keyword_(keyword) {
    const auto& upper = UpperTable();
    const auto first = static_cast<unsigned char>(keyword.front());
    const auto last = static_cast<unsigned char>(keyword.back());
    int nf = 0;
    int nl = 0;
    for (int b = 1; b < 256; ++b) {
      if (upper[b] == first && nf < 2) first_[nf++] = static_cast<unsigned char>(b);
      if (upper[b] == last && nl < 2) last_[nl++] = static_cast<unsigned char>(b);
    }
    if (nf == 1) first_[1] = first_[0];
    if (nl == 1) last_[1] = last_[0];
  }

  // Position of the first match in `text` at or after `from`, or npos.
  std::size_t Find(std::string_view text, std::size_t from) const {
    const std::size_t m = keyword_.size();
    if (text.size() < m) return std::string_view::npos;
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
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
        if (UpperStartsWith(p + at, keyword_)) return at;
        mask &= mask - 1;
      }
      i = block + 16;
    }
#endif
    for (; i < starts; ++i) {
      if ((p[i] == first_[0] || p[i] == first_[1]) &&
          (p[i + m - 1] == last_[0] || p[i + m - 1] == last_[1]) &&
          UpperStartsWith(p + i, keyword_)) {
        return i;
      }
    }
    return std::string_view::npos;
  }

 private:
  std::string_view keyword_;
  std::array<unsigned char, 2> first_{};
  std::array<unsigned char, 2> last_{};
};

KeywordMatcher::KeywordMatcher(const std::vector<std::string>& keywords, Method method) {
  // Shortest first, so that a keyword is dropped when one kept before it occurs inside it.
  std::vector<std::string> candidates;
  for (const std::string& k : keywords) {
    if (CanOccur(k)) candidates.push_back(k);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  for (const std::string& k : candidates) {
    const bool holdsKept = std::any_of(keywords_.begin(), keywords_.end(), [&k](const auto& kept) {
      return k.find(kept) != std::string::npos;
    });
    if (!holdsKept) keywords_.push_back(k);
  }
  std::sort(keywords_.begin(), keywords_.end());

  onePass_ = method == Method::kFastest && keywords_.size() >= 2 && HasShuffles();
  if (!onePass_) {
    finders_.reserve(keywords_.size());
    for (const std::string& k : keywords_) finders_.emplace_back(k);
    return;
  }

  // Neighbours in sorted order share their first bytes most, and a group accepts every mix of
  // its keywords' bytes' halves, so runs of neighbours make the groups.
  const auto& upper = UpperTable();
  const std::size_t n = keywords_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t group = i * kGroups / n;
    const auto bit = static_cast<std::uint8_t>(1u << group);
    groups_[group].push_back(static_cast<std::uint8_t>(i));
    const std::string& k = keywords_[i];
    for (int j = 0; j < kMaskBytes; ++j) {
      if (static_cast<std::size_t>(j) >= k.size()) {
        for (int half = 0; half < 16; ++half) {
          low_[j][half] |= bit;
          high_[j][half] |= bit;
        }
        continue;
      }
      for (int r = 1; r < 256; ++r) {
        if (upper[r] != static_cast<unsigned char>(k[j])) continue;
        low_[j][r & 15] |= bit;
        high_[j][r >> 4] |= bit;
      }
    }
  }
}

KeywordMatcher::~KeywordMatcher() = default;

std::size_t KeywordMatcher::LastMatchingLineEnd(std::string_view lines) const {
  std::size_t end = std::string_view::npos;
  LastMatchingLineEnds({&lines, 1}, {&end, 1});
  return end;
}

void KeywordMatcher::LastMatchingLineEnds(std::span<const std::string_view> texts,
                                          std::span<std::size_t> ends) const {
  if (onePass_) {
    LastMatchingLineEndsOnePass(texts, ends);
    return;
  }
  std::fill(ends.begin(), ends.end(), std::string_view::npos);
  // Each keyword through all texts in turn, so that what it looks for stays at hand.
  for (const Finder& finder : finders_) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const std::string_view lines = texts[t];
      // Lines after the last match known so far are the only ones that can change it.
      std::size_t from = ends[t] == std::string_view::npos ? 0 : ends[t] + 1;
      while (from < lines.size()) {
        const std::size_t at = finder.Find(lines, from);
        if (at == std::string_view::npos) break;
        ends[t] = LineEnd(lines, at);
        from = ends[t] + 1;
      }
    }
  }
}

bool KeywordMatcher::MatchesAt(std::string_view lines, std::size_t at, unsigned groups) const {
  const auto* p = reinterpret_cast<const unsigned char*>(lines.data()) + at;
  const std::size_t room = lines.size() - at;
  for (; groups != 0; groups &= groups - 1) {
    for (const std::uint8_t k : groups_[std::countr_zero(groups)]) {
      const std::string& keyword = keywords_[k];
      if (keyword.size() <= room && UpperStartsWith(p, keyword)) return true;
    }
  }
  return false;
}

unsigned KeywordMatcher::GroupsAt(std::string_view lines, std::size_t at) const {
  unsigned groups = 0xFF;
  for (int j = 0; j < kMaskBytes; ++j) {
    const std::size_t i = at + static_cast<std::size_t>(j);
    const auto b = i < lines.size() ? static_cast<unsigned char>(lines[i]) : 0;
    groups &= low_[j][b & 15] & high_[j][b >> 4];
  }
  return groups;
}

#if defined(VELDMAP_SHUFFLES)
namespace {

// The groups that accept the byte at each of sixteen positions by the tables of one mask byte.
__attribute__((target("ssse3"))) inline __m128i GroupsOfBytes(__m128i bytes, __m128i low,
                                                              __m128i high) {
  const __m128i halfMask = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(bytes, halfMask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), halfMask);
  return _mm_and_si128(_mm_shuffle_epi8(low, lo), _mm_shuffle_epi8(high, hi));
}

}  // namespace

__attribute__((target("ssse3"))) void KeywordMatcher::LastMatchingLineEndsOnePass(
    std::span<const std::string_view> texts, std::span<std::size_t> ends) const {
  static_assert(kMaskBytes == 3);
  constexpr std::size_t kReach = 16 + kMaskBytes - 1;  // bytes a block reads
  auto table = [](const std::array<std::uint8_t, 16>& t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
  };
  const __m128i low0 = table(low_[0]);
  const __m128i low1 = table(low_[1]);
  const __m128i low2 = table(low_[2]);
  const __m128i high0 = table(high_[0]);
  const __m128i high1 = table(high_[1]);
  const __m128i high2 = table(high_[2]);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string_view lines = texts[t];
    const auto* p = reinterpret_cast<const unsigned char*>(lines.data());
    const std::size_t n = lines.size();
    std::size_t lastEnd = std::string_view::npos;
    std::size_t i = 0;
    // Blocks of sixteen positions while they can be read whole; the last block is moved back to
    // end with the text, its positions already tried masked off. The last kMaskBytes - 1
    // positions, which no block reaches, are tried one at a time.
    while (i < n) {
      std::size_t next = n;
      if (n >= kReach && i + kMaskBytes - 1 < n) {
        const std::size_t block = std::min(i, n - kReach);
        const auto skip = static_cast<unsigned>(i - block);
        // Each of the sixteen positions from `block` on with the groups that accept its first
        // three bytes.
        auto bytes = [p, block](std::size_t j) {
          return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block + j));
        };
        const __m128i groups = _mm_and_si128(GroupsOfBytes(bytes(0), low0, high0),
                                             _mm_and_si128(GroupsOfBytes(bytes(1), low1, high1),
                                                           GroupsOfBytes(bytes(2), low2, high2)));
        unsigned mask = (~static_cast<unsigned>(
                             _mm_movemask_epi8(_mm_cmpeq_epi8(groups, _mm_setzero_si128()))) &
                         0xFFFFu) >>
                        skip << skip;
        next = block + 16;
        if (mask != 0) {
          alignas(16) std::uint8_t groupsAt[16];
          _mm_store_si128(reinterpret_cast<__m128i*>(groupsAt), groups);
          for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
            if (MatchesAt(lines, at, groupsAt[at - block])) {
              next = LineEnd(lines, at);
              lastEnd = next;
              ++next;
              break;
            }
          }
        }
      } else {
        for (std::size_t at = i; at < n; ++at) {
          const unsigned groups = GroupsAt(lines, at);
          if (groups != 0 && MatchesAt(lines, at, groups)) {
            lastEnd = LineEnd(lines, at);
            next = lastEnd + 1;
            break;
          }
        }
      }
      i = next;
    }
    ends[t] = lastEnd;
  }
}
#else
void KeywordMatcher::LastMatchingLineEndsOnePass(std::span<const std::string_view>,
                                                 std::span<std::size_t>) const {
  // Never chosen without the shuffles.
}
#endif

}  // namespace veldmap
