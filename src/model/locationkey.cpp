#include "model/locationkey.h"

#include "text/wholenumber.h"

namespace veldmap {

std::string LocationKey(std::int32_t x, std::int32_t y) {
  return "[" + std::to_string(x) + "/" + std::to_string(y) + "]";
}

std::optional<std::pair<std::int32_t, std::int32_t>> NextLocationKey(std::string_view& rest) {
  // Most lines hold no key at all: one search settles them.
  const std::size_t open = rest.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t slash = rest.find('/');
  const std::size_t close = rest.find(']');
  if (slash == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  // A "/" before the "[" (or a "]" before the "/") leaves an empty text, which is no number.
  const std::string_view xText = slash > open ? rest.substr(open + 1, slash - open - 1) : "";
  const std::string_view yText = close > slash ? rest.substr(slash + 1, close - slash - 1) : "";
  const auto x = ParseWholeNumber(TrimBlanks(xText));
  const auto y = ParseWholeNumber(TrimBlanks(yText));
  if (!x || !y) return std::nullopt;
  rest.remove_prefix(close + 1);
  return std::pair{*x, *y};
}

}  // namespace veldmap
