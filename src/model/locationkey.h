#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veldmap {

// The location key "[x/y]", both numbers in decimal: how menus, portal lines, search results
// and the window caption name a location.
std::string LocationKey(std::int32_t x, std::int32_t y);

// The next location key of `rest` as a portal line names a destination, and `rest` moved past its
// "]"; nothing when the first "[", "/" and "]" of the rest do not enclose two whole numbers (blanks
// around them allowed), which ends the reading of the line.
std::optional<std::pair<std::int32_t, std::int32_t>> NextLocationKey(std::string_view& rest);

}  // namespace veldmap
