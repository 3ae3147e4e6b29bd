#pragma once

#include <string>
#include <vector>

#include "search/descriptionsearch.h"

namespace veldmap::test {

// The description search done the plain way, to check SearchDescriptions against: every
// location in order, its lines from the last to the first, each upper-cased whole and looked
// through for every keyword until one line holds one.
std::vector<SearchResult> ReferenceSearch(const TMap& map,
                                          const std::vector<std::string>& keywords);

}  // namespace veldmap::test
