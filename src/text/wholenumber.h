#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldmap {

// A whole number as the map's texts write it: an optional "+" or "-" and then decimal digits,
// nothing else, within the signed 32-bit range. Anything else (an empty text too) is no number.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// The text without the blanks (spaces and control characters) at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace veldmap
