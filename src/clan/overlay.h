#pragma once

#include <cstdint>

#include "clan/view.h"
#include "model/mapcontent.h"

namespace veldmap::clan {

// A location as it is when the clan's view is laid over it: each value layer the view holds at
// (`x`, `y`) takes the view's value; where the view holds lines, the lines become the view's
// present lines followed by current's lines longer than 1,000 bytes (which no sighting can
// hold). The marker and everything the view does not hold stay as `current` has them.
LocationContent ContentWithView(const ClanView& view, std::int32_t x, std::int32_t y,
                                const LocationContent& current);

}  // namespace veldmap::clan
