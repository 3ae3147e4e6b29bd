#include "model/descriptionedit.h"

#include <cstddef>

namespace veldmap {

namespace {

const std::string kBlank = " ";

std::string UpperLatin(std::string line) {
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return line;
}

}  // namespace

std::vector<std::string> TidyDescriptionLines(std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  std::vector<std::string> upper;
  upper.reserve(n);
  for (const std::string& line : lines) upper.push_back(UpperLatin(line));
  // Blanking works in place, so a line already blanked no longer removes its equals: the first
  // of two equal lines survives.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || upper[j].empty()) continue;
      if (upper[i].find(upper[j]) != std::string::npos) {
        lines[j] = kBlank;
        upper[j] = kBlank;
      }
    }
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line != kBlank) kept.push_back(line);
  }
  return kept;
}

}  // namespace veldmap
