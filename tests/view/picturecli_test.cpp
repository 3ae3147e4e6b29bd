#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::RunCli;
using test::TempDir;

QImage Read(const std::string& path) {
  return QImage(QString::fromStdString(path));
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
      {"render", "a.qdm", "-o", out, "--size", "100", "2049"},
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
    EXPECT_FALSE(r.err.empty());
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
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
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
