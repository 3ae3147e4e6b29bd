#pragma once

#include <QImage>

#include <string>
#include <utility>
#include <vector>

namespace makeassets {

// A picture and the file name it is written under.
using NamedImage = std::pair<std::string, QImage>;

// The grainy ground that every terrain texture is tinted from (200 x 150, opaque).
QImage MakeBaseTexture();
// The map icons: radiation levels, barrier, buildings, mine and the route pennant.
std::vector<NamedImage> MakeMapIcons();
// The marker picker: 16 marker icons of 10 x 10 in a grey grid (45 x 45).
QImage MakeMarkerPicker();
// The two rulers beside the mini-map.
QImage MakeTopRuler();
QImage MakeLeftRuler();
// The 18 frames of the portal animation (16 x 16, with alpha) and the bobbing pin.
std::vector<QImage> MakePortalFrames();
QImage MakePin();
// The tool button glyphs (16 x 16, with alpha) and the picture of the statistics dialog.
std::vector<NamedImage> MakeToolbarGlyphs();
QImage MakeStatisticsPicture();

// The program's icon, `side` pixels square with alpha, and the same drawing as an SVG file.
QImage MakeAppIcon(int side);
std::string MakeAppIconSvg();

// Pages for a person to look at: every asset enlarged on light and dark grounds, the rulers,
// the base texture tinted with the default terrain colours and a piece of map drawn with them.
std::vector<QImage> MakeContactSheets(const std::vector<NamedImage>& assets);

}  // namespace makeassets
