#pragma once

#include <cstdint>
#include <string>

namespace veldmap {

// The location key "[x/y]", both numbers in decimal: how menus, portal lines, search results
// and the window caption name a location.
std::string LocationKey(std::int32_t x, std::int32_t y);

}  // namespace veldmap
