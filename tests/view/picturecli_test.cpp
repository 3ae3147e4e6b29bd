#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "files/mapfile.h"
#include "io/fileio.h"
#include "settings/mapparams.h"
#include "support/testfiles.h"
#include "text/cp1251.h"
#include "view/mapview.h"
#include "view/tintcolor.h"

namespace veldmap {
namespace {

using test::RunCli;
using test::TempDir;

QImage Read(const std::string& path) {
  return QImage(QString::fromStdString(path));
}

// A small map file: grass at (0, 0), a dome at (1, 0), a path at (0, 1).
std::string WriteSampleMap(const TempDir& dir) {
  auto map = std::make_unique<TMap>();
  map->SetTerrain(0, 0, 2);
  map->SetBuildings(1, 0, kDome);
  map->SetRoads(0, 1, 64);
  const std::string path = dir.File("sample.qdm");
  std::string name;
  EXPECT_FALSE(SaveToFile(*map, path, name).has_value());
  return path;
}

TEST(RenderCommand, DrawsTheLoadedMap) {
  TempDir dir;
  const std::string map = WriteSampleMap(dir);
  const std::string out = dir.File("map.png");
  const test::CliResult r = RunCli({"render", map, "-o", out, "--size", "400", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage image = Read(out);
  ASSERT_EQ(image.size(), QSize(400, 300));
  // Scale 20 around (0, 0): location (0, 0) at (231, 159), (1, 0) at (251, 159), the grid on
  // their last column and row. Their other texels
  // are the base picture's, tinted with the default colours.
  TMapParams p;
  SetDefaultParams(p);
  const QImage base =
      QImage(QStringLiteral(":/assets/base.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(base.size(), QSize(200, 150));
  for (const auto& [c, k] : {std::pair{8, 8}, {12, 15}, {18, 5}}) {
    EXPECT_EQ(FromQRgb(image.pixel(231 + c, 159 + k)),
              TintColor(FromQRgb(base.pixel(31 + c, 9 + k)), p.ColorRiver));
    EXPECT_EQ(FromQRgb(image.pixel(251 + c, 159 + k)),
              TintColor(FromQRgb(base.pixel(51 + c, 9 + k)), p.ColorSafety));
  }
  // The path from (0, 1) to the right, in the road colour.
  EXPECT_EQ(FromQRgb(image.pixel(246, 189)), p.ColorRoad);
}

// Past the world's edge the picture shows the locations the labels name, as the window does.
TEST(RenderCommand, PastTheEdgeShowsTheWrappedLocations) {
  // Grass east of the x seam, sand west of it; rocks north of the y seam.
  TempDir dir;
  auto map = std::make_unique<TMap>();
  for (int y = -5; y <= 5; ++y) {
    for (int x = 170; x <= 179; ++x) map->SetTerrain(x, y, 2);
    for (int x = -179; x <= -170; ++x) map->SetTerrain(x, y, 3);
  }
  for (int x = -5; x <= 5; ++x) {
    for (int y = -179; y <= -170; ++y) map->SetTerrain(x, y, 1);
  }
  const std::string file = dir.File("seam.qdm");
  std::string name;
  ASSERT_FALSE(SaveToFile(*map, file, name).has_value());
  TMapParams p;
  SetDefaultParams(p);
  const QImage base =
      QImage(QStringLiteral(":/assets/base.png")).convertToFormat(QImage::Format_RGB32);
  struct Case {
    const char* x;
    const char* y;
    // The colour of the centre square and of the square two columns to the left.
    std::int32_t centre;
    std::int32_t left;
  };
  // 400 x 300 at scale 20: the centre square at (231, 159), two to the left at (191, 159).
  const Case cases[] = {
      {"181", "0", p.ColorDesert, p.ColorRiver},   // -179, and 179 left of the ring
      {"-181", "0", p.ColorRiver, p.ColorRiver},   // 179, and 177
      {"541", "2", p.ColorDesert, p.ColorRiver},   // a turn further
      {"0", "181", p.ColorRock, p.ColorRock},      // (0, -179), and (-2, -179)
      {"-179", "0", p.ColorDesert, p.ColorRiver},  // the world's own, and 179 past the ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + "," + c.y);
    const std::string out = dir.File("seam.png");
    const test::CliResult r =
        RunCli({"render", file, "-o", out, "--size", "400", "300", "--center", c.x, c.y});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image = Read(out);
    ASSERT_EQ(image.size(), QSize(400, 300));
    // Texels clear of the selection squares and the grid.
    for (const auto& [dx, dy] : {std::pair{8, 8}, {12, 9}, {7, 12}}) {
      EXPECT_EQ(FromQRgb(image.pixel(231 + dx, 159 + dy)),
                TintColor(FromQRgb(base.pixel(31 + dx, 9 + dy)), c.centre));
      EXPECT_EQ(FromQRgb(image.pixel(191 + dx, 159 + dy)),
                TintColor(FromQRgb(base.pixel(91 + dx, 9 + dy)), c.left));
    }
  }
}

TEST(MinimapCommand, DrawsTheLoadedMap) {
  TempDir dir;
  const std::string map = WriteSampleMap(dir);
  const std::string out = dir.File("mini.png");
  const test::CliResult r = RunCli({"minimap", map, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage image = Read(out);
  ASSERT_EQ(image.size(), QSize(361, 361));
  TMapParams p;
  SetDefaultParams(p);
  EXPECT_EQ(FromQRgb(image.pixel(180, 180)), p.ColorMiniGrid);  // on the dotted grid
  EXPECT_EQ(FromQRgb(image.pixel(181, 180)), p.ColorSafety);
  EXPECT_EQ(FromQRgb(image.pixel(180, 181)), p.ColorRoad);
  EXPECT_EQ(FromQRgb(image.pixel(179, 181)), p.ColorUnknow);
}

TEST(RenderCommand, UsageErrors) {
  TempDir dir;
  const std::string out = dir.File("out.png");
  const std::vector<std::vector<std::string>> cases = {
      {"render"},
      {"render", "a.qdm"},
      {"render", "-o", out},
      {"render", "a.qdm", "-o", out, "--scale", "0"},
      {"render", "a.qdm", "-o", out, "--scale", "-20"},
      {"render", "a.qdm", "-o", out, "--scale", "x"},
      {"render", "a.qdm", "-o", out, "--size", "0", "100"},
      {"render", "a.qdm", "-o", out, "--size", "100", "4097"},
      {"render", "a.qdm", "-o", out, "--size", "100"},
      {"render", "a.qdm", "-o", out, "--center", "1", "two"},
      {"render", "a.qdm", "-o", out, "--zoom", "2"},
      {"render", "a.qdm", "-o", out, "--terrain", "max"},
      {"minimap", "a.qdm"},
      {"minimap", "-o", out},
      {"minimap", "a.qdm", "-o", out, "--scale", "20"},
  };
  for (const auto& args : cases) {
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.size() << " " << args.back();
    EXPECT_NE(r.err.find("veldmap-cli: "), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Read(out).isNull());
}

// A map file that cannot be read is reported (status 1), and the picture of what loaded (here
// nothing) is written all the same, as the program goes on with its map after such a message.
TEST(RenderCommand, DrawsTheMapAreaOfTheGivenSize) {
  TempDir dir;
  const std::string out = dir.File("map.png");
  struct Case {
    std::vector<std::string> extra;
    int width, height;
    int squareX, squareY;  // the current (centre) location's top-left selection square
  };
  const Case cases[] = {
      {{}, 1200, 800, 31 + 30 * 20, 19 + 20 * 20},
      {{"--size", "400", "300", "--scale", "40"}, 400, 300, 31 + 5 * 40, 19 + 3 * 40},
      {{"--size", "1", "1"}, 1, 1, -1, -1},
      {{"--size", "2048", "2048", "--scale", "1000", "--center", "-400", "99999"},
       2048,
       2048,
       31 + 1000,
       19 + 1000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", dir.File("missing.qdm"), "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(
        r.err.find(test::ErrorLine(fileio::FileAction::kRead, dir.File("missing.qdm"), ENOENT)),
        std::string::npos)
        << r.err;
    const QImage image = Read(out);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    if (c.squareX >= 0) {
      EXPECT_EQ(image.pixel(c.squareX + 2, c.squareY + 2), qRgb(0, 0, 255));
      EXPECT_EQ(image.pixel(c.squareX, c.squareY), qRgb(240, 240, 240));
    }
  }
}

TEST(RenderCommand, SettingsFileGivesColoursAndScale) {
  TempDir dir;
  const std::string config = dir.File("config.cfg");
  test::WriteBytes(config, "ColorGrid=255\r\nScale=40\r\nShowGrid=1\r\n");
  const std::string out = dir.File("map.png");
  test::CliResult r = RunCli(
      {"render", dir.File("none.qdm"), "-o", out, "--config", config, "--size", "400", "300"});
  EXPECT_EQ(r.status, 1);
  QImage image = Read(out);
  ASSERT_EQ(image.size(), QSize(400, 300));
  // Grid column 30 in red; at scale 40 the centre square starts at (231, 139).
  EXPECT_EQ(image.pixel(30, 100), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(233, 141), qRgb(0, 0, 255));
  // --scale wins over the file.
  r = RunCli({"render", dir.File("none.qdm"), "-o", out, "--config", config, "--size", "400", "300",
              "--scale", "20"});
  image = Read(out);
  EXPECT_EQ(image.pixel(31 + 10 * 20 + 2, 19 + 7 * 20 + 2), qRgb(0, 0, 255));
}

TEST(RenderCommand, UnwritableOutputIsReported) {
  TempDir dir;
  const test::CliResult r =
      RunCli({"render", dir.File("none.qdm"), "-o", dir.File("no/such/dir/map.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(test::ErrorLine(fileio::FileAction::kSave, dir.File("no/such/dir/map.png"),
                                       ENOENT)),
            std::string::npos)
      << r.err;
}

// The picture's format follows its name; a name of no format Qt writes is a usage error, not a
// PNG under a wrong name.
TEST(PictureCommands, FormatFollowsTheName) {
  TempDir dir;
  const std::string map = WriteSampleMap(dir);
  for (const char* command : {"render", "minimap"}) {
    for (const auto& [name, format] : {std::pair{"map.png", "png"},
                                       {"map.jpg", "jpeg"},
                                       {"map.JPEG", "jpeg"},
                                       {"map.bmp", "bmp"},
                                       {"map.ppm", "ppm"}}) {
      SCOPED_TRACE(std::string(command) + " " + name);
      const std::string out = dir.File(name);
      const test::CliResult r = RunCli({command, map, "-o", out});
      ASSERT_EQ(r.status, 0) << r.err;
      QImageReader reader(QString::fromStdString(out));
      reader.setDecideFormatFromContent(true);
      EXPECT_EQ(reader.format().toStdString(), format);
      EXPECT_FALSE(reader.read().isNull());
    }
    for (const char* name : {"map.xyz", "map", "map.png.", "dir.png/map"}) {
      SCOPED_TRACE(std::string(command) + " " + name);
      const test::CliResult r = RunCli({command, map, "-o", dir.File(name)});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
    }
  }
}

// The picture is written through the crash-safe writer: a pipe in its place is refused at once
// (a plain open would wait for a reader for ever), and a link is written through.
TEST(PictureCommands, ExportGoesThroughTheSafeWriter) {
  TempDir dir;
  const std::string map = WriteSampleMap(dir);
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const test::CliResult refused = RunCli({"minimap", map, "-o", pipe});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, fileio::NotRegularFileText(pipe) + "\n");
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));

  const std::string target = dir.File("real.png");
  test::WriteBytes(target, "an old picture");
  std::filesystem::create_symlink("real.png", dir.File("link.png"));
  const test::CliResult saved = RunCli({"minimap", map, "-o", dir.File("link.png")});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.png")));
  EXPECT_EQ(Read(target).size(), QSize(361, 361));
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    entries.push_back(e.path().filename().string());
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"link.png", "pipe.png", "real.png", "sample.qdm"}));
}

TEST(MinimapCommand, WholeWorldAtOnePixelPerLocation) {
  TempDir dir;
  const std::string config = dir.File("config.cfg");
  test::WriteBytes(config, "ColorUnknow=65280\r\nColorMiniGrid=16711680\r\nShowMiniGrid=1\r\n");
  const std::string out = dir.File("mini.png");
  const test::CliResult r =
      RunCli({"minimap", dir.File("none.qdm"), "-o", out, "--config", config});
  EXPECT_EQ(r.status, 1) << r.err;
  const QImage image = Read(out);
  ASSERT_EQ(image.size(), QSize(361, 361));
  EXPECT_EQ(image.pixel(100, 101), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(20, 4), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace veldmap
