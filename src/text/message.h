#pragma once

#include <optional>
#include <string>

namespace veldmap {

// What an operation has to tell the player when it is done: nothing, or the text of one message
// box (Windows-1251 bytes). The operation has gone as far as it could either way.
using Message = std::optional<std::string>;

}  // namespace veldmap
