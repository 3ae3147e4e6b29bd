/*
 * Builds the map icons from pixel art kept as text. Each picture is an array of strings, one
 * string per row and one letter per pixel; Rows turns it into a vector, and FromPixelArt gets that
 * together with a palette from letters to colours and a key colour. MakeMapIcons collects the
 * results under the names main uses for the files. Letters mean something only within their own
 * palette, so a drawing and its palette must be changed together.
 */
#include <array>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

// The radiation sign: three blades around a dot, each blade and the dot outlined in dark red
// (O) and filled with the level's colour (f).
constexpr std::array<std::string_view, 8> kRadiation = {
    ".OOOO...OOOO.",  //
    "OffffO.OffffO",  //
    ".OfffOOOfffO.",  //
    "..OffOfOffO..",  //
    "...OOOOOOO...",  //
    "....OfffO....",  //
    "...OfffffO...",  //
    "...OOOOOOO...",  //
};

// The barrier: a striped barricade board on two posts (drawn on the teal key).
constexpr std::array<std::string_view, 10> kDanger = {
    "OOOOOOOOOO",  //
    "ORRWWRRWWO",  //
    "ORWWRRWWRO",  //
    "OWWRRWWRRO",  //
    "OOOOOOOOOO",  //
    ".OgO..OgO.",  //
    ".OgO..OgO.",  //
    ".OgO..OgO.",  //
    ".OgO..OgO.",  //
    ".OOO..OOO.",  //
};

// Any other building: a house with a pitched roof, a window and a door.
constexpr std::array<std::string_view, 12> kBuilding = {
    ".....OO.....",  //
    "....ORrO....",  //
    "...ORRrrO...",  //
    "..ORRRRrrO..",  //
    ".ORRRRRRrrO.",  //
    "OOOOOOOOOOOO",  //
    ".OWWWWWWWwO.",  //
    ".OWBBWWDDwO.",  //
    ".OWBBWWDDwO.",  //
    ".OWWWWWDDwO.",  //
    ".OWWWWWDDwO.",  //
    ".OOOOOOOOOO.",  //
};

// The plant: a factory hall with a sawtooth roof and a smoking chimney.
constexpr std::array<std::string_view, 12> kPlant = {
    ".........ss.",  //
    "........ss..",  //
    ".......OOOO.",  //
    ".......OccO.",  //
    ".O..O..OccO.",  //
    ".OO.OO.OccO.",  //
    ".OgOOgOOccO.",  //
    ".OggOggOccO.",  //
    ".OWWWWWWWWO.",  //
    ".OWBWBWBWBO.",  //
    ".OWWWWWWWWO.",  //
    ".OOOOOOOOOO.",  //
};

// The laboratory: a flask of bubbling green liquid.
constexpr std::array<std::string_view, 12> kLab = {
    "...OOOOOO...",  //
    "....OggO....",  //
    "....OggO....",  //
    "...OgggGO...",  //
    "...OLLLLO...",  //
    "..OLLlLLLO..",  //
    "..OLLLLLlO..",  //
    ".OLlLLLLLLO.",  //
    ".OLLLLLlLLO.",  //
    "OLLLLLLLLLLO",  //
    "OLLLLLLLLLLO",  //
    ".OOOOOOOOOO.",  //
};

// The office: a tower with rows of windows and a glass door.
constexpr std::array<std::string_view, 12> kOffice = {
    ".OOOOOOOOOO.",  //
    ".OssssssssO.",  //
    ".OsBBssBBsO.",  //
    ".OssssssssO.",  //
    ".OsBBssBBsO.",  //
    ".OssssssssO.",  //
    ".OsBBssBBsO.",  //
    ".OssssssssO.",  //
    ".OsBBssBBsO.",  //
    ".OssssssssO.",  //
    ".OssDDDDssO.",  //
    ".OOOOOOOOOO.",  //
};

// The mine: a pickaxe.
constexpr std::array<std::string_view, 10> kMine = {
    "..OOOOO..",  //
    ".OmmmmmO.",  //
    "OmOOhOOmO",  //
    "OO.OhO.OO",  //
    "...OhO...",  //
    "...OhO...",  //
    "...OhO...",  //
    "...OhO...",  //
    "...OhO...",  //
    "...OOO...",  //
};

// The route mark: a pennant on a pole, in the route colour.
constexpr std::array<std::string_view, 10> kPennant = {
    ".Kk.......",  //
    ".KkhhP....",  //
    ".KkPPPPP..",  //
    ".KkPPPPPPP",  //
    ".KkPPPPpp.",  //
    ".KkPpp....",  //
    ".Kk.......",  //
    ".Kk.......",  //
    ".Kk.......",  //
    ".Kk.......",  //
};

// The arrays have 8, 10 or 12 rows and so are different types; deducing N lets one function turn
// them all into the vector passed to FromPixelArt. A declared size larger than the number of
// strings would add empty rows at the end, while a smaller one does not compile.
template <std::size_t N>
std::vector<std::string_view> Rows(const std::array<std::string_view, N>& rows) {
  // Only the views are copied. The text they point to is in string literals, which live as long as
  // the program, so the vector may outlast this call.
  return {rows.begin(), rows.end()};
}

}  // namespace

// The order matters to main: MakeAll counts this list to move the ground and these icons ahead of
// the marker picker and rulers. An icon added here is therefore picked up there without a change,
// as long as MakeViewPictures keeps the list right behind the ground.
std::vector<NamedImage> MakeMapIcons() {
  std::vector<NamedImage> icons;
  const QRgb outline = qRgb(112, 8, 8);
  // One fill per level, from yellow to nearly black. Another entry would yield another radiation
  // icon, since the loop follows the size of this array.
  const std::array<QRgb, 5> levels = {qRgb(255, 226, 0), qRgb(255, 178, 0), qRgb(246, 110, 0),
                                      qRgb(168, 44, 20), qRgb(18, 18, 18)};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // All levels share one drawing and differ only in the colour of 'f'. Names count from 1: index
    // 2 gives "radiation3", filled with 246, 110, 0.
    icons.emplace_back(
        "radiation" + std::to_string(i + 1),
        FromPixelArt(Rows(kRadiation), {{'O', outline}, {'f', levels[i]}}, kWhiteKey));
  }
  // This is the one icon here with the teal key; the others pass the white one. The '.' of the
  // drawings has no entry in any of the palettes.
  icons.emplace_back("danger", FromPixelArt(Rows(kDanger),
                                            {{'O', qRgb(48, 32, 32)},
                                             {'R', qRgb(216, 28, 28)},
                                             {'W', qRgb(246, 246, 240)},
                                             {'g', qRgb(150, 150, 150)}},
                                            kTealKey));
  // Shared by the building and the plant, so a change shows in both outlines.
  const QRgb dark = qRgb(56, 40, 32);
  // Upper and lower case are separate entries. Here 'r' and 'w' are darker than 'R' and 'W' and
  // stand on the right of the roof and wall, which shades that side.
  icons.emplace_back("building", FromPixelArt(Rows(kBuilding),
                                              {{'O', dark},
                                               {'R', qRgb(190, 72, 48)},
                                               {'r', qRgb(150, 52, 36)},
                                               {'W', qRgb(236, 224, 196)},
                                               {'w', qRgb(204, 190, 160)},
                                               {'B', qRgb(92, 148, 210)},
                                               {'D', qRgb(122, 78, 44)}},
                                              kWhiteKey));
  icons.emplace_back("plant", FromPixelArt(Rows(kPlant),
                                           {{'O', dark},
                                            {'s', qRgb(176, 176, 176)},
                                            {'c', qRgb(176, 74, 52)},
                                            {'g', qRgb(132, 152, 172)},
                                            {'W', qRgb(208, 196, 172)},
                                            {'B', qRgb(72, 92, 124)}},
                                           kWhiteKey));
  // Case does not follow the building's pattern: 'l' is the lighter green, for the bubbles, and
  // 'G' the darker glass.
  icons.emplace_back("lab", FromPixelArt(Rows(kLab),
                                         {{'O', qRgb(40, 56, 64)},
                                          {'g', qRgb(206, 228, 238)},
                                          {'G', qRgb(168, 200, 216)},
                                          {'L', qRgb(84, 190, 72)},
                                          {'l', qRgb(188, 244, 160)}},
                                         kWhiteKey));
  icons.emplace_back("office", FromPixelArt(Rows(kOffice),
                                            {{'O', qRgb(36, 44, 60)},
                                             {'s', qRgb(196, 204, 216)},
                                             {'B', qRgb(70, 130, 200)},
                                             {'D', qRgb(110, 170, 220)}},
                                            kWhiteKey));
  icons.emplace_back(
      "mine",
      FromPixelArt(Rows(kMine),
                   {{'O', qRgb(36, 32, 32)}, {'m', qRgb(168, 176, 186)}, {'h', qRgb(176, 116, 56)}},
                   kWhiteKey));
  // The pennant is saved as "portal", while main names the animation frames "portal_00" and up, so
  // the files do not collide. 'P' has the same value, 224, 0, 128, as the flag in the route glyph
  // of glyphs.cpp; the two are separate literals and must be changed together to keep matching.
  icons.emplace_back("portal", FromPixelArt(Rows(kPennant),
                                            {{'K', qRgb(60, 48, 40)},
                                             {'k', qRgb(120, 100, 80)},
                                             {'P', qRgb(224, 0, 128)},
                                             {'h', qRgb(250, 96, 176)},
                                             {'p', qRgb(160, 0, 92)}},
                                            kWhiteKey));
  return icons;
}

}  // namespace makeassets
