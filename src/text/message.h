#pragma once

#include <optional>
#include <string>

namespace veldmap {

// What an operation has to tell the player when it is done: nothing, or the text of one message
// box, UTF-8 like the paths it may name, so every character of a file name reaches the player.
// The operation has gone as far as it could either way.
using Message = std::optional<std::string>;

}  // namespace veldmap
