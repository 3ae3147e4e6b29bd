// makeassets: draws every picture the view shows and writes them as PNG files.
//   makeassets <output dir> [contact sheet prefix]
// With a prefix it also writes pages <prefix>-1.png, <prefix>-2.png, ... for a person to look at.

#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "assets.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: makeassets <output dir> [contact sheet prefix]\n");
    return 2;
  }
  using makeassets::NamedImage;
  std::vector<NamedImage> all;
  all.emplace_back("base", makeassets::MakeBaseTexture());
  for (NamedImage& icon : makeassets::MakeMapIcons()) all.push_back(std::move(icon));
  all.emplace_back("markers", makeassets::MakeMarkerPicker());
  all.emplace_back("ruler_top", makeassets::MakeTopRuler());
  all.emplace_back("ruler_left", makeassets::MakeLeftRuler());
  const std::vector<QImage> frames = makeassets::MakePortalFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string number = std::to_string(i);
    all.emplace_back("portal_" + std::string(number.size() < 2 ? "0" : "") + number, frames[i]);
  }
  all.emplace_back("pin", makeassets::MakePin());
  for (NamedImage& glyph : makeassets::MakeToolbarGlyphs()) all.push_back(std::move(glyph));
  all.emplace_back("statistics", makeassets::MakeStatisticsPicture());

  const std::string dir = argv[1];
  int failures = 0;
  for (const auto& [name, image] : all) {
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
