/*
 * Reads whole decimal numbers strictly and strips blanks; the parser skips no blanks itself, so
 * padded text must be trimmed first.
 */
#include "text/wholenumber.h"

namespace veldmap {

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A lone sign ends here too, so "-" is no number.
  if (i == text.size()) return std::nullopt;
  // Magnitude up to 2^31 fits in 64 bits; stop as soon as it leaves the 32-bit range.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string_view TrimBlanks(std::string_view text) {
  // Without the cast, bytes from 0x80 up (Cyrillic letters) would count as blanks where char is
  // signed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace veldmap
