#include "view/assets.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace veldmap {

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kTeal = qRgb(0, 128, 128);
const QRgb kGrey = qRgb(128, 128, 128);

bool StartsWith(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// A keyed icon placeholder: the key colour around a filled inner block.
QImage KeyedBlock(int width, int height, QRgb key, QRgb fill) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(key);
  // The one-pixel border keeps the key colour, so ApplyBottomLeftKey finds the key in the corner
  // it reads. A side of 2 or less leaves no inner block.
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) image.setPixel(x, y, fill);
  }
  return image;
}

// Grid lines every 11 pixels leave 4 x 4 cells of 10 x 10. Marker m sits in column m % 4 and row m
// / 4: marker 5 has its cell at (12, 12) and its 6 x 6 block from (14, 14) to (19, 19). Cell 0
// stays blank.
QImage MarkerPicker() {
  QImage image(45, 45, QImage::Format_RGB32);
  image.fill(kWhite);
  for (int k = 0; k <= 44; k += 11) {
    for (int i = 0; i < 45; ++i) {
      image.setPixel(k, i, kGrey);
      image.setPixel(i, k, kGrey);
    }
  }
  for (int m = 1; m < 16; ++m) {
    // The remainder keeps the hue within 0..359; marker 15 would otherwise ask for 360.
    const QRgb colour = QColor::fromHsv((m * 24) % 360, 220, 200).rgb();
    const int left = (m % 4) * 11 + 1;
    const int top = (m / 4) * 11 + 1;
    for (int y = 2; y < 8; ++y) {
      for (int x = 2; x < 8; ++x) image.setPixel(left + x, top + y, colour);
    }
  }
  return image;
}

// Ruler placeholders: a tick on every coordinate that is a multiple of 20.
QImage Ruler(bool top) {
  QImage image(top ? 369 : 9, top ? 9 : 360, QImage::Format_RGB32);
  image.fill(qRgb(240, 240, 240));
  // Coordinate 0 lies at pixel 189 of the top ruler and 180 of the left one, so the ticks run from
  // 29 to 349 and from 20 to 340. A tick at 180 would already fall one pixel outside either
  // picture.
  for (int c = -160; c <= 160; c += 20) {
    for (int k = 5; k < 9; ++k) {
      if (top) {
        image.setPixel(189 + c, k, qRgb(0, 0, 0));
      } else {
        image.setPixel(k, 180 + c, qRgb(0, 0, 0));
      }
    }
  }
  return image;
}

QImage PortalFrame(int index, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the surroundings of the ellipse must be cleared before
  // painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  // Steps of 20 degrees give the kPortalFrameCount frames hues 0 to 340, with no hue repeated.
  painter.setBrush(QColor::fromHsv((index * 20) % 360, 200, 255));
  painter.drawEllipse(2, 2, width - 4, height - 4);
  return image;
}

// The head fills rows 0 to 9 and the two-pixel needle runs from row 10 to the last row but one.
// The bottom row stays white, and with it the corner pixel that holds the key.
QImage Pin(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kWhite);
  const QRgb red = qRgb(200, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool head = y < 10 && x >= 3 && x < 13;
      const bool needle = y >= 10 && y < height - 1 && (x == 7 || x == 8);
      if (head || needle) image.setPixel(x, y, red);
    }
  }
  return image;
}

}  // namespace

// Picks the drawing by file name, with exact names and prefixes told apart: "portal.png" is the
// route mark, while "portal_" starts an animation frame. An unknown name still gives a picture of
// the requested size.
QImage PlaceholderPicture(const char* name, int width, int height) {
  static const QRgb kRadiationFill[5] = {qRgb(255, 230, 0), qRgb(255, 180, 0), qRgb(255, 120, 0),
                                         qRgb(160, 40, 20), qRgb(0, 0, 0)};
  if (std::strcmp(name, "base.png") == 0) {
    // The bias colour of the tint: every terrain texture then shows its colour exactly.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(227, 223, 111));
    return image;
  }
  if (StartsWith(name, "radiation") && std::strlen(name) > 9) {
    // The length test above makes sure that a character follows the prefix. "radiation3.png" gives
    // k = 2; a character outside '1'..'5' falls back to the first colour.
    const int k = name[9] - '1';
    return KeyedBlock(width, height, kWhite, kRadiationFill[k >= 0 && k < 5 ? k : 0]);
  }
  if (std::strcmp(name, "danger.png") == 0)
    return KeyedBlock(width, height, kTeal, qRgb(220, 0, 0));
  if (std::strcmp(name, "portal.png") == 0) {
    return KeyedBlock(width, height, kWhite, qRgb(224, 0, 128));
  }
  // The picker and the rulers are drawn with fixed pixel positions, so they are used only at their
  // own sizes. At another size the name falls through to the plain block at the end.
  if (std::strcmp(name, "markers.png") == 0 && width == 45 && height == 45) return MarkerPicker();
  if (std::strcmp(name, "ruler_top.png") == 0 && width == 369 && height == 9) return Ruler(true);
  if (std::strcmp(name, "ruler_left.png") == 0 && width == 9 && height == 360) return Ruler(false);
  if (StartsWith(name, "portal_")) {
    // atoi stops at the dot, so "portal_07.png" gives 7.
    const int index = std::atoi(name + 7);
    return PortalFrame(index, width, height);
  }
  if (std::strcmp(name, "pin.png") == 0) return Pin(width, height);
  if (std::strcmp(name, "mine.png") == 0)
    return KeyedBlock(width, height, kWhite, qRgb(90, 60, 30));
  if (std::strcmp(name, "plant.png") == 0) {
    return KeyedBlock(width, height, kWhite, qRgb(120, 120, 120));
  }
  if (std::strcmp(name, "lab.png") == 0)
    return KeyedBlock(width, height, kWhite, qRgb(40, 140, 40));
  if (std::strcmp(name, "office.png") == 0) {
    return KeyedBlock(width, height, kWhite, qRgb(40, 80, 180));
  }
  // Buildings and anything else: a plain keyed block.
  return KeyedBlock(width, height, kWhite, qRgb(100, 100, 100));
}

namespace {

// The picture of the resources, or a null image when it is missing or not of the given size.
QImage ReadPicture(const std::string& name, int width, int height) {
  // Every picture is a PNG. Told so, and told not to guess, the image reader uses its own PNG
  // decoder at once instead of loading every image format plugin (and the libraries they need)
  // to ask whether it knows the file.
  QImageReader reader(QStringLiteral(":/assets/") + QString::fromStdString(name), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  // A picture of the wrong size counts as missing, which lets callers test for null alone.
  if (image.isNull() || image.width() != width || image.height() != height) return QImage();
  return image;
}

}  // namespace

// The mark goes before the last dot, or at the end of a name without one.
std::string PictureName(const char* name, int ratio) {
  std::string file = name;
  if (ratio <= 1) return file;
  const std::size_t dot = file.rfind('.');
  return file.insert(dot == std::string::npos ? file.size() : dot,
                     "@" + std::to_string(ratio) + "x");
}

QImage LoadPicture(const char* name, int width, int height) {
  const QImage image = ReadPicture(name, width, height);
  return image.isNull() ? PlaceholderPicture(name, width, height) : image;
}

namespace {

// One picture of the set: its file name, its fixed size and where it goes.
struct PictureSlot {
  const char* name;
  int width, height;
  // A pointer to member, so the same table serves whichever set is being walked.
  QImage ViewAssets::*image;
};
// Sizes are those at ratio 1; callers multiply them for sharper sets. The radiation marks and
// portal frames are not listed, as their names are built from an index.
const PictureSlot kPictures[] = {
    {"base.png", 200, 150, &ViewAssets::base},
    {"danger.png", 10, 10, &ViewAssets::danger},
    {"building.png", 12, 12, &ViewAssets::building},
    {"mine.png", 9, 10, &ViewAssets::mine},
    {"plant.png", 12, 12, &ViewAssets::plant},
    {"lab.png", 12, 12, &ViewAssets::lab},
    {"office.png", 12, 12, &ViewAssets::office},
    {"portal.png", 10, 10, &ViewAssets::routeMark},
    {"markers.png", 45, 45, &ViewAssets::markers},
    {"ruler_top.png", 369, 9, &ViewAssets::rulerTop},
    {"ruler_left.png", 9, 360, &ViewAssets::rulerLeft},
    {"pin.png", 16, 22, &ViewAssets::pin},
};
// The radiation marks "radiation1.png" ... and the portal frames "portal_00.png" ....
constexpr int kRadiationWidth = 13, kRadiationHeight = 8;
constexpr int kFrameSide = 16;

// Calls fn(picture, file name, width, height) for every picture of `a`, the portal frames it
// has included.
template <typename Fn>
void ForEachPicture(ViewAssets& a, Fn fn) {
  // The order of the three loops is fixed, and the pairing of two sets in CompleteViewAssets
  // depends on it. The name passed to fn lives only for that call for the numbered pictures, so fn
  // must not keep the pointer.
  for (const PictureSlot& slot : kPictures) fn(a.*slot.image, slot.name, slot.width, slot.height);
  for (std::size_t i = 0; i < a.radiation.size(); ++i) {
    const std::string name = "radiation" + std::to_string(i + 1) + ".png";
    fn(a.radiation[i], name.c_str(), kRadiationWidth, kRadiationHeight);
  }
  for (std::size_t i = 0; i < a.portalFrames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "portal_%02d.png", static_cast<int>(i));
    fn(a.portalFrames[i], name, kFrameSide, kFrameSide);
  }
}

}  // namespace

ViewAssets LoadViewAssets(int ratio) {
  ViewAssets a;
  // The walk visits only frames that exist, so the vector needs its full length before loading.
  a.portalFrames.resize(kPortalFrameCount);
  ForEachPicture(a, [](QImage& image, const char* name, int width, int height) {
    image = LoadPicture(name, width, height);
  });
  if (ratio <= 1) return a;
  ViewAssets sharp;
  sharp.portalFrames.resize(kPortalFrameCount);
  ForEachPicture(sharp, [ratio](QImage& image, const char* name, int width, int height) {
    // ReadPicture leaves a missing picture null, where LoadPicture would put a placeholder. The
    // null tells CompleteViewAssets to enlarge the plain picture, which may well have been found.
    image = ReadPicture(PictureName(name, ratio), width * ratio, height * ratio);
  });
  CompleteViewAssets(sharp, ratio, a);
  return sharp;
}

void CompleteViewAssets(ViewAssets& a) {
  // With no frames at all, one null frame is added and the walk turns it into a placeholder. Index
  // 0, which PortalFrameIndex returns even for an empty animation, then has a picture.
  if (a.portalFrames.empty()) a.portalFrames.push_back(QImage());
  ForEachPicture(a, [](QImage& image, const char* name, int width, int height) {
    if (image.isNull() || image.width() != width || image.height() != height) {
      image = PlaceholderPicture(name, width, height);
    }
  });
}

void CompleteViewAssets(ViewAssets& a, int ratio, const ViewAssets& plain) {
  // Walk both sets side by side: the same pictures come in the same order.
  std::vector<const QImage*> plainPictures;
  // The walk needs a set it may change, hence the copy. The collected pointers lead into it, so it
  // must outlive the second walk and its frames must not be resized after the first.
  ViewAssets copy = plain;
  // Equal frame counts keep the two walks in step; otherwise i could run past the collected
  // pictures. Surplus frames of `a` are dropped.
  if (a.portalFrames.size() != copy.portalFrames.size())
    a.portalFrames.resize(copy.portalFrames.size());
  ForEachPicture(copy,
                 [&](QImage& image, const char*, int, int) { plainPictures.push_back(&image); });
  std::size_t i = 0;
  ForEachPicture(a, [&](QImage& image, const char* name, int width, int height) {
    const QImage& source = *plainPictures[i++];
    if (!image.isNull() && image.width() == width * ratio && image.height() == height * ratio) {
      return;
    }
    const QImage fallback = source.isNull() ? PlaceholderPicture(name, width, height) : source;
    // Fast transformation copies the nearest pixel and blends nothing. Smooth scaling would mix
    // the key into the edges of an icon, and ApplyColorKey would leave those mixed pixels visible
    // as a fringe.
    image = fallback.scaled(width * ratio, height * ratio, Qt::IgnoreAspectRatio,
                            Qt::FastTransformation);
  });
}

QImage ApplyColorKey(const QImage& picture, QRgb key) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  QImage out(rgb.size(), QImage::Format_ARGB32_Premultiplied);
  // Alpha is forced to opaque on both sides of the comparison, so only the colour decides. A kept
  // opaque pixel has the same value in premultiplied form and is copied unchanged.
  const QRgb k = key | 0xFF000000u;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < rgb.width(); ++x) dst[x] = (src[x] | 0xFF000000u) == k ? 0u : src[x];
  }
  return out;
}

QImage ApplyBottomLeftKey(const QImage& picture) {
  // A null picture has no bottom-left pixel to read and is handed back as it is.
  if (picture.isNull()) return picture;
  return ApplyColorKey(picture, picture.pixel(0, picture.height() - 1));
}

QImage ApplyAlphaMask(const QImage& frame) {
  // Unpremultiplied pixels hold their full colour at partial alpha, so raising alpha to 255 does
  // not leave them darkened. Alpha 127 becomes transparent, 128 opaque.
  const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
  QImage out(argb.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      dst[x] = qAlpha(src[x]) >= 128 ? (src[x] | 0xFF000000u) : 0u;
    }
  }
  return out;
}

}  // namespace veldmap
