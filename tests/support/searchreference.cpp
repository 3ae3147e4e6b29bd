/*
 * Scans the map by brute force, x outermost and y inside, and gives at most one result for a
 * location.
 */
#include "support/searchreference.h"

#include "text/cp1251.h"

namespace veldmap::test {

std::vector<SearchResult> ReferenceSearch(const TMap& map,
                                          const std::vector<std::string>& keywords) {
  std::vector<SearchResult> results;
  for (std::int32_t x = kMinCoord; x <= kMaxCoord; ++x) {
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      const std::vector<std::string> lines = map.Descriptions(x, y).Lines();
      for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::string upper = Cp1251Upper(*line);
        bool found = false;
        for (const std::string& k : keywords) {
          // Only the line is upper-cased, so a keyword has to come in upper case already. Empty
          // ones are skipped, as find would report them in every line.
          if (!k.empty() && upper.find(k) != std::string::npos) found = true;
        }
        if (found) {
          results.push_back({x, y, upper});
          break;
        }
      }
    }
  }
  return results;
}

}  // namespace veldmap::test
