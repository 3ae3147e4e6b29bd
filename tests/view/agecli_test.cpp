// veldmap-cli render --age: the age tint drawn from a clan map, run as a separate program.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"
#include "view/agetint.h"

namespace veldmap {
namespace {

using test::RunCli;

void ExpectOneLine(const std::string& err) {
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(!err.empty() && err.back() == '\n') << err;
}

class RenderAgeTest : public ::testing::Test {
 protected:
  // A clan map where anna saw (0, 0) early on 2026-12-01 and (1, 0) half a year before; (0, 1)
  // is explored in the rendered map but has no sighting.
  void SetUp() override {
    // The device id and its numbers go to a data folder of the test's own.
    setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1);
    db = temp.File("clan.db");
    ASSERT_EQ(RunCli({"clan", "init", db}).status, 0);
    Push(Save({{0, 0}}, "fresh.qdm"), "2026-12-01T08:00:00Z");
    Push(Save({{1, 0}}, "old.qdm"), "2026-06-01T08:00:00Z");
    map = Save({{0, 0}, {1, 0}, {0, 1}}, "map.qdm");
  }
  std::string Save(const std::vector<std::pair<int, int>>& explored, const std::string& name) {
    auto m = std::make_unique<TMap>();
    for (const auto& [x, y] : explored) m->SetTerrain(x, y, kTerrainGrass);
    std::string mapFileName;
    const std::string path = temp.File(name);
    EXPECT_FALSE(SaveToFile(*m, path, mapFileName));
    return path;
  }
  void Push(const std::string& file, const std::string& seenAt) {
    const test::CliResult r =
        RunCli({"clan", "push", db, file, "--as", "anna", "--seen-at", seenAt});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Renders the map at 400 x 300 around (0, 0) with the extra words; the picture, or a null
  // image when the command failed.
  QImage Render(const std::string& out, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"render", map, "-o", out, "--size", "400", "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return QImage(QString::fromStdString(out));
  }

  test::TempDir temp;
  std::string db;
  std::string map;
};

// Scale 20 around (0, 0) at 400 x 300: location (x, y) at (231 + 20 x, 159 + 20 y). Texels
// clear of the selection squares and the grid.
constexpr int kTexels[][2] = {{8, 8}, {12, 15}, {6, 11}};
QPoint Texel(int x, int y, int k) {
  return {231 + 20 * x + kTexels[k][0], 159 + 20 * y + kTexels[k][1]};
}

TEST_F(RenderAgeTest, EachLocationTakesTheTintOfItsNewestSightingsAge) {
  const QImage plain = Render(temp.File("plain.png"), {});
  ASSERT_EQ(plain.size(), QSize(400, 300));
  struct Case {
    const char* now;
    int freshClass;  // of (0, 0); (1, 0) is older than three months at every one of them
  };
  const Case cases[] = {
      {"2026-12-01T10:00:00Z", 1}, {"2026-12-01T08:00:00.000Z", 1},  // seen this very moment
      {"2026-12-03T10:00:00Z", 2}, {"2026-12-20T10:00:00Z", 3},     {"2027-01-15T10:00:00Z", 4},
      {"2026-11-01T10:00:00Z", 1},  // before the sighting: a clock behind the player's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    const QImage aged = Render(temp.File("aged.png"), {"--age", db, "--now", c.now});
    ASSERT_EQ(aged.size(), QSize(400, 300));
    for (int k = 0; k < 3; ++k) {
      const QPoint fresh = Texel(0, 0, k);
      const QPoint old = Texel(1, 0, k);
      const QPoint unseen = Texel(0, 1, k);
      EXPECT_EQ(aged.pixel(fresh), TintByAge(plain.pixel(fresh), c.freshClass));
      EXPECT_EQ(aged.pixel(old), TintByAge(plain.pixel(old), 5));
      EXPECT_NE(aged.pixel(fresh), aged.pixel(old));
      EXPECT_EQ(aged.pixel(unseen), plain.pixel(unseen));
    }
    // The legend in the top-right corner; the top-left corner as ever.
    EXPECT_NE(aged.copy(250, 0, 150, 110), plain.copy(250, 0, 150, 110));
    EXPECT_EQ(aged.copy(0, 0, 200, 150), plain.copy(0, 0, 200, 150));
  }
}

TEST_F(RenderAgeTest, WithNowThePictureIsTheSameEveryTime) {
  const std::vector<std::string> age = {"--age", db, "--now", "2026-12-01T10:00:00Z"};
  Render(temp.File("one.png"), age);
  Render(temp.File("two.png"), age);
  const std::string one = test::ReadBytes(temp.File("one.png"));
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, test::ReadBytes(temp.File("two.png")));
  // Without --now the ages count from the current time: both sightings are older than a day.
  const QImage current = Render(temp.File("now.png"), {"--age", db});
  const QImage plain = Render(temp.File("plain.png"), {});
  EXPECT_NE(current.pixel(Texel(0, 0, 0)), TintByAge(plain.pixel(Texel(0, 0, 0)), 1));
  EXPECT_NE(current.pixel(Texel(0, 0, 0)), plain.pixel(Texel(0, 0, 0)));
}

TEST_F(RenderAgeTest, ABadStoreOrTimeIsOneLineAndNoPicture) {
  const std::string out = temp.File("out.png");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int status;
  };
  const Case cases[] = {
      {"no such clan map", {"--age", temp.File("missing.db")}, 1},
      {"a map file is no clan map", {"--age", map}, 1},
      {"not a time", {"--age", db, "--now", "yesterday"}, 2},
      {"a time without its Z", {"--age", db, "--now", "2026-12-01T10:00:00"}, 2},
      {"--now without --age", {"--now", "2026-12-01T10:00:00Z"}, 2},
      {"--age without its DB", {"--age"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"render", map, "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    ExpectOneLine(r.err);
    EXPECT_FALSE(std::filesystem::exists(test::Utf8Path(out)));
  }
  // The missing clan map is not made by looking for it.
  EXPECT_FALSE(std::filesystem::exists(test::Utf8Path(temp.File("missing.db"))));
}

TEST(RenderAgeHelp, TheHelpAndTheManualPageNameTheOptions) {
  const test::CliResult r = RunCli({"--help"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--age DB [--now TIME]"), std::string::npos);
  const std::string page = test::ReadBytes(VELDMAP_SOURCE_DIR "/packaging/veldmap-cli.1.in");
  EXPECT_NE(page.find("\\-\\-age"), std::string::npos);
  EXPECT_NE(page.find("\\-\\-now"), std::string::npos);
}

}  // namespace
}  // namespace veldmap
