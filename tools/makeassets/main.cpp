// makeassets: draws every picture the view shows and writes them as PNG files.
//   makeassets <output dir> [contact sheet prefix]
// With a prefix it also writes pages <prefix>-1.png, <prefix>-2.png, ... for a person to look at.
//   makeassets --icon <output dir>
// writes the program's icon as an icon theme holds it: <dir>/<N>x<N>/apps/veldmap.png for each
// size a desktop asks for, and <dir>/scalable/apps/veldmap.svg.

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "assets.h"
#include "paint.h"

namespace {

int WriteIconTheme(const QString& dir) {
  int failures = 0;
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(side);
    const QString path = folder + QStringLiteral("/veldmap.png");
    QImageWriter writer(path, "png");
    if (!QDir().mkpath(folder) || !writer.write(makeassets::MakeAppIcon(side))) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
      ++failures;
    }
  }
  const QString folder = dir + QStringLiteral("/scalable/apps");
  QFile svg(folder + QStringLiteral("/veldmap.svg"));
  const std::string text = makeassets::MakeAppIconSvg();
  if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
      svg.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !svg.flush()) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(svg.fileName()), qPrintable(svg.errorString()));
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// The pictures the map views draw, at the current scale.
std::vector<makeassets::NamedImage> MakeViewPictures() {
  using makeassets::NamedImage;
  std::vector<NamedImage> all;
  all.emplace_back("base", makeassets::MakeBaseTexture());
  for (NamedImage& icon : makeassets::MakeMapIcons()) all.push_back(std::move(icon));
  const std::vector<QImage> frames = makeassets::MakePortalFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string number = std::to_string(i);
    all.emplace_back("portal_" + std::string(number.size() < 2 ? "0" : "") + number, frames[i]);
  }
  all.emplace_back("pin", makeassets::MakePin());
  for (NamedImage& glyph : makeassets::MakeToolbarGlyphs()) all.push_back(std::move(glyph));
  return all;
}

// Every picture at scale 1, in the order of the contact sheets.
std::vector<makeassets::NamedImage> MakeAll() {
  using makeassets::NamedImage;
  std::vector<NamedImage> view = MakeViewPictures();
  std::vector<NamedImage> all;
  auto take = [&view, &all](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      all.push_back(std::move(view.front()));
      view.erase(view.begin());
    }
  };
  take(1 + makeassets::MakeMapIcons().size());  // the ground and the map icons
  all.emplace_back("markers", makeassets::MakeMarkerPicker());
  all.emplace_back("ruler_top", makeassets::MakeTopRuler());
  all.emplace_back("ruler_left", makeassets::MakeLeftRuler());
  take(view.size());
  all.emplace_back("statistics", makeassets::MakeStatisticsPicture());
  return all;
}

// Pixel-grid pictures (the marker picker with its 10 x 10 icons in a one-pixel grid, the rulers
// in the 3 x 5 pixel font) are drawn pixel by pixel: their version of twice the size has every
// pixel made a 2 x 2 block, as the pixel art of the map icons is.
QImage Doubled(const QImage& image) {
  return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The versions of twice the size (the scale set to 2).
std::vector<makeassets::NamedImage> MakeSharp() {
  std::vector<makeassets::NamedImage> sharp = MakeViewPictures();
  makeassets::SetScale(1);
  sharp.emplace_back("markers", Doubled(makeassets::MakeMarkerPicker()));
  sharp.emplace_back("ruler_top", Doubled(makeassets::MakeTopRuler()));
  sharp.emplace_back("ruler_left", Doubled(makeassets::MakeLeftRuler()));
  makeassets::SetScale(2);
  return sharp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--icon") {
    return WriteIconTheme(QString::fromLocal8Bit(argv[2]));
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: makeassets <output dir> [contact sheet prefix]\n"
                 "       makeassets --icon <output dir>\n");
    return 2;
  }
  using makeassets::NamedImage;
  std::vector<NamedImage> all = MakeAll();
  // The versions of twice the size of every picture the map views and the tool buttons show.
  makeassets::SetScale(2);
  std::vector<NamedImage> sharp = MakeSharp();
  makeassets::SetScale(1);

  const std::string dir = argv[1];
  int failures = 0;
  std::vector<NamedImage> files = all;
  for (NamedImage& picture : sharp) files.emplace_back(picture.first + "@2x", picture.second);
  for (const auto& [name, image] : files) {
    const std::string path = dir + "/" + name + ".png";
    QImageWriter writer(QString::fromStdString(path), "png");
    if (!writer.write(image)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), writer.errorString().toUtf8().constData());
      ++failures;
    }
  }
  if (argc == 3) {
    const std::vector<QImage> pages = makeassets::MakeContactSheets(all);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string path = std::string(argv[2]) + "-" + std::to_string(i + 1) + ".png";
      if (!pages[i].save(QString::fromStdString(path), "png")) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
