#pragma once

#include <QImage>
#include <array>
#include <string>
#include <vector>

namespace veldmap {

// The pictures the map views draw, as they come from the picture files: opaque RGB pictures
// (the colour-key ones carry their key in the bottom-left pixel) and the RGBA portal frames.
// A MapView prepares them once for drawing; tests may build their own set.
struct ViewAssets {
  QImage base;                      // 200 x 150, grainy ground all terrain textures are tinted from
  std::array<QImage, 5> radiation;  // 13 x 8 each, radiation 1..4, 5..8, 9..12, 13..16, 17+
  QImage danger;                    // 10 x 10, barrier at or above the danger level (teal key)
  QImage building;                  // 12 x 12, "other" building
  QImage mine;                      // 9 x 10
  QImage plant;                     // 12 x 12
  QImage lab;                       // 12 x 12
  QImage office;                    // 12 x 12
  QImage routeMark;                 // 10 x 10 pennant on every location of a found route
  QImage markers;                   // 45 x 45 marker picker: 4 x 4 icons of 10 x 10
  QImage rulerTop;                  // 369 x 9, ruler above the mini-map
  QImage rulerLeft;                 // 9 x 360, ruler left of the mini-map
  std::vector<QImage> portalFrames;  // 16 x 16 RGBA each, the portal animation
  QImage pin;                        // 16 x 22, the pin over the marked location (white key)
};

// Number of portal animation frames the picture set has.
inline constexpr int kPortalFrameCount = 18;

// Loads one picture of the program's resources by file name ("base.png"); when it is missing
// or not of the given size, returns a plain placeholder of that size instead.
QImage LoadPicture(const char* name, int width, int height);
// The file name of a picture's version for a device pixel ratio: "base.png" is "base@2x.png"
// at ratio 2 (and itself at ratio 1).
std::string PictureName(const char* name, int ratio);

// A plain placeholder picture of the given name and size (what LoadPicture gives when the file
// is missing). Colour-key pictures get their key in the bottom-left pixel and around the edge.
QImage PlaceholderPicture(const char* name, int width, int height);

// Loads every picture the views need, with placeholders for missing ones. At a ratio of 2 the
// pictures are their versions of twice the size ("base@2x.png"), drawn for screens of twice
// the pixel density; a missing one is the ratio-1 picture with every pixel doubled.
ViewAssets LoadViewAssets(int ratio = 1);

// Replaces any picture of `assets` that is missing or not of its fixed size by its placeholder,
// so that drawing can rely on the sizes.
void CompleteViewAssets(ViewAssets& assets);
// The same for a set of `ratio` times the fixed sizes: a missing or misfit picture becomes the
// one of `plain` (a complete ratio-1 set) with every pixel made a ratio x ratio block.
void CompleteViewAssets(ViewAssets& assets, int ratio, const ViewAssets& plain);

// An icon ready for drawing: ARGB32_Premultiplied where the pixels of colour `key` are fully
// transparent and all others opaque.
QImage ApplyColorKey(const QImage& picture, QRgb key);
// The same with the key taken from the picture's bottom-left pixel.
QImage ApplyBottomLeftKey(const QImage& picture);
// A frame ready for drawing through its mask: alpha of 128 or more is opaque, less is not drawn.
QImage ApplyAlphaMask(const QImage& frame);

}  // namespace veldmap
