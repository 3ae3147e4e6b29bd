#pragma once

#include <string>
#include <vector>

namespace veldmap {

// The tidy-up of description lines edited by hand, before they are stored (Windows-1251 bytes).
//
// Every line that occurs inside another line is blanked in place to a single space; Latin letters
// are compared without their case, every other character (Cyrillic too) as it stands. An empty
// line occurs inside no line, and of two equal lines the first stays. Returns the lines to store:
// all lines but those that are exactly one space (a line typed as one space goes too; empty lines
// stay), in order.
std::vector<std::string> TidyDescriptionLines(std::vector<std::string>& lines);

}  // namespace veldmap
