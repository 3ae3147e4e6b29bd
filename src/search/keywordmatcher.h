#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldmap {

// Looks for any of a set of upper-cased keywords in a location's description lines as they are
// stored (Windows-1251 bytes, every line followed by a 0 byte), without upper-casing the lines
// first: a byte of a line matches a byte of a keyword when its upper case by the code page is
// that byte.
//
// With several keywords the lines are looked through once for all of them: every position is
// tested at once against the first three bytes of every keyword, sixteen positions at a time
// with the processor's byte shuffles (SSSE3), and only the positions that pass are compared
// with the keywords whole. Where the processor lacks the shuffles, and for a single keyword,
// each keyword gets a pass of its own over the lines, which for one keyword is the faster way.
class KeywordMatcher {
 public:
  enum class Method {
    kFastest,           // one pass for all keywords where the processor allows it
    kKeywordByKeyword,  // one pass per keyword, on any processor
  };

  // Keywords that can occur in no line are dropped: empty ones, those holding a 0 byte (which
  // ends a line) and those holding a byte that is no byte's upper case (a small letter). So are
  // those that hold another keyword, as every line holding them holds that one too.
  explicit KeywordMatcher(const std::vector<std::string>& keywords,
                          Method method = Method::kFastest);
  ~KeywordMatcher();
  KeywordMatcher(const KeywordMatcher&) = delete;
  KeywordMatcher& operator=(const KeywordMatcher&) = delete;

  // No line can hold any of the keywords.
  bool MatchesNothing() const { return keywords_.empty(); }
  // True when the lines are looked through once for all keywords.
  bool OnePass() const { return onePass_; }

  // In `lines`, the end of the last line that holds a keyword: the position of the 0 byte after
  // it, or the size of `lines` when it is the last line and has none. npos when no line holds
  // one. A keyword never matches across the 0 byte between two lines.
  std::size_t LastMatchingLineEnd(std::string_view lines) const;
  // LastMatchingLineEnd of each of `texts` into the same place of `ends` (as long): a call for
  // many locations at once, which costs less than one for each.
  void LastMatchingLineEnds(std::span<const std::string_view> texts,
                            std::span<std::size_t> ends) const;

 private:
  class Finder;

  // The keyword at `at` in `lines` among those of the groups set in `groups`, compared whole.
  bool MatchesAt(std::string_view lines, std::size_t at, unsigned groups) const;
  void LastMatchingLineEndsOnePass(std::span<const std::string_view> texts,
                                   std::span<std::size_t> ends) const;
  // The groups whose masks accept the bytes at `at`; the bytes past the end count as 0 bytes.
  unsigned GroupsAt(std::string_view lines, std::size_t at) const;

  // The keywords kept, sorted by their bytes, so that keywords sharing their first bytes fall
  // into one group.
  std::vector<std::string> keywords_;
  bool onePass_ = false;
  std::vector<Finder> finders_;

  // For the one pass: the keywords in up to kGroups groups, and for each of the first kMaskBytes
  // bytes of a keyword, two tables giving the groups that accept a byte by its low and by its
  // high four bits. A group accepts a byte when both tables name it. A keyword shorter than
  // kMaskBytes accepts any byte past its end.
  static constexpr int kGroups = 8;
  static constexpr int kMaskBytes = 3;
  std::array<std::vector<std::uint8_t>, kGroups> groups_;
  std::array<std::array<std::uint8_t, 16>, kMaskBytes> low_{};
  std::array<std::array<std::uint8_t, 16>, kMaskBytes> high_{};
};

}  // namespace veldmap
