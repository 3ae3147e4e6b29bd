#pragma once

#include <QString>
#include <cstdint>

namespace veldmap::ui {

// Captions of the location context menu and the window caption it leaves.

// The first item: "Локация [x/y]".
QString LocationItemCaption(std::int32_t x, std::int32_t y);
// A portal destination item: "Перейти в [x/y]".
QString DestinationItemCaption(std::int32_t x, std::int32_t y);
// The design-time captions, before any location was right-clicked.
QString InitialLocationItemCaption();
QString InitialDestinationItemCaption();
// The second item, which starts the route search towards the location.
QString RouteItemCaption();

// Distance of (x, y) from the world centre (0, 0), as the window caption shows it: the general
// form with at most 15 significant digits, no trailing zeros and the user's decimal separator.
QString DistanceCaption(std::int32_t x, std::int32_t y);

}  // namespace veldmap::ui
