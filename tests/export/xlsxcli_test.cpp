/*
 * Runs the command-line program's xlsx command end to end and reads the resulting workbook back to
 * check it. A test builds maps in memory, saves them into a temporary folder, passes their paths
 * to RunCli and compares the exit status, both output streams and the cells. Status 0 means
 * success, 1 a file that could not be read or written, and 2 a wrong command line. Sheet cells are
 * addressed as row, then column, from zero, with headers in row 0.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/xlsxreader.h"
#include "files/mapfile.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::RunCli;
using test::XlsxBook;
using test::XlsxSheet;

class XlsxCliTest : public ::testing::Test {
 protected:
  // A failed save is recorded without stopping the test, so the path comes back either way.
  std::string WriteMap(const std::string& name, TMap& m) {
    const std::string path = dir.File(name);
    std::string fileName;
    EXPECT_FALSE(SaveToFile(m, path, fileName).has_value());
    return path;
  }
  // Returns an empty workbook after recording the failure, so the caller never dereferences an
  // empty optional.
  XlsxBook Read(const std::string& path) {
    std::string error;
    std::optional<XlsxBook> book = test::ReadXlsx(path, error);
    EXPECT_TRUE(book.has_value()) << error;
    return book ? *book : XlsxBook{};
  }

  // Must stay declared before out, whose initializer calls dir.File; members are initialized in
  // declaration order.
  test::TempDir dir;
  std::string out = dir.File("part.xlsx");
};

TEST_F(XlsxCliTest, WritesThePartGivenInEitherCornerOrder) {
  auto map = std::make_unique<TMap>();
  map->SetTerrain(0, 0, 2);
  map->SetBuildings(1, 0, kMine);
  map->SetTerrain(2, 1, 1);
  map->Descriptions(2, 1).Add(Utf8ToCp1251("Шахта «Ёж»"));
  const std::string file = WriteMap("map.qdm", *map);
  // The corners arrive as (2, 1) and (0, 0), and the part becomes x 0 to 2, y 0 to 1: three
  // columns and two rows, plus one header each way.
  const test::CliResult r = RunCli({"xlsx", file, "-o", out, "--rect", "2", "1", "0", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const XlsxBook book = Read(out);
  const XlsxSheet& grid = book.Sheet("Карта");
  EXPECT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.Columns(), 4);
  // Row 1 is y 0 and column 2 is x 1, which is where the mine stands.
  EXPECT_EQ(grid.Text(1, 2), "Ш");
  const XlsxSheet& locations = book.Sheet("Локации");
  // The mine on unexplored land has its row too.
  ASSERT_EQ(locations.Rows(), 4);
  EXPECT_EQ(locations.Text(1, 2), "Трава");
  EXPECT_EQ(locations.Text(2, 3), "Шахта");
  EXPECT_EQ(locations.Text(3, 9), "Шахта «Ёж»");
}

TEST_F(XlsxCliTest, WithoutARectTheWholeWorldWithoutTheRing) {
  auto map = std::make_unique<TMap>();
  map->SetTerrain(-179, -179, 1);
  map->SetTerrain(179, 179, 3);
  const test::CliResult r = RunCli({"xlsx", WriteMap("map.qdm", *map), "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const XlsxBook book = Read(out);
  const XlsxSheet& grid = book.Sheet("Карта");
  // The coordinates -179 to 179 make 359 lines, and the header makes 360. Column c therefore shows
  // x = c - 180, so column 359 is 179.
  EXPECT_EQ(grid.Rows(), 360);
  EXPECT_EQ(grid.Columns(), 360);
  EXPECT_EQ(grid.Text(0, 1), "-179");
  EXPECT_EQ(grid.Text(0, 359), "179");
  EXPECT_EQ(grid.Text(359, 0), "179");
  const XlsxSheet& locations = book.Sheet("Локации");
  ASSERT_EQ(locations.Rows(), 3);
  EXPECT_EQ(locations.Text(1, 2), "Камни");
  EXPECT_EQ(locations.Text(2, 2), "Песок");
  EXPECT_EQ(locations.autoFilter, "A1:J3");
}

TEST_F(XlsxCliTest, ColoursFromTheSettingsFileAndMapsMergedUnderThePolicies) {
  auto first = std::make_unique<TMap>();
  first->SetTerrain(0, 0, 1);
  first->SetBarrier(0, 0, 3);
  auto second = std::make_unique<TMap>();
  second->SetTerrain(0, 0, 1);
  second->SetBarrier(0, 0, 9);
  // Sand at (1, 0) exists in the second map alone, so finding it in the workbook shows that both
  // inputs were merged.
  second->SetTerrain(1, 0, 3);
  const std::string a = WriteMap("a.qdm", *first);
  const std::string b = WriteMap("b.qdm", *second);
  const std::string config = dir.File("config.cfg");
  test::WriteBytes(config, "ColorRock=255\r\nMiniDanger=8\r\n");
  const test::CliResult r = RunCli({"xlsx", a, b, "-o", out, "--rect", "0", "0", "1", "0",
                                    "--config", config, "--barrier", "max"});
  ASSERT_EQ(r.status, 0) << r.err;
  const XlsxBook book = Read(out);
  const XlsxSheet& grid = book.Sheet("Карта");
  // Barrier 9 (the larger) reaches MiniDanger 8: the default barrier colour.
  EXPECT_EQ(book.StyleOf(*grid.At(1, 1)).fill, 0xA0A0E0u);
  EXPECT_EQ(grid.Text(1, 1), "Б9");
  EXPECT_EQ(book.StyleOf(*grid.At(1, 2)).fill, 0xE3E060u);  // sand, default colour
  const XlsxSheet& locations = book.Sheet("Локации");
  // Column 6 is the barrier level: of 3 and 9, the max policy keeps 9.
  EXPECT_EQ(locations.Text(1, 6), "9");
  // Rocks below the barrier level take the settings' colour, red 255.
  test::WriteBytes(config, "ColorRock=255\r\nMiniDanger=10\r\n");
  ASSERT_EQ(RunCli({"xlsx", a, b, "-o", out, "--rect", "0", "0", "1", "0", "--config", config,
                    "--barrier", "max"})
                .status,
            0);
  const XlsxBook again = Read(out);
  // Barrier 9 is now below the level of 10, so the rock colour shows through. The setting keeps
  // red in its lowest byte while the fill has it in the highest, hence 255 becomes 0xFF0000.
  EXPECT_EQ(again.StyleOf(*again.Sheet("Карта").At(1, 1)).fill, 0xFF0000u);
}

TEST_F(XlsxCliTest, UsageErrorsWriteNothing) {
  auto empty = std::make_unique<TMap>();
  const std::string file = WriteMap("map.qdm", *empty);
  const std::vector<std::vector<std::string>> cases = {
      {"xlsx", file},
      {"xlsx", "-o", out},
      {"xlsx", file, "-o", out, "--rect", "1", "2", "3"},
      {"xlsx", file, "-o", out, "--rect", "1", "2", "3", "x"},
      {"xlsx", file, "-o", out, "--rect", "0", "0", "181", "0"},
      {"xlsx", file, "-o", out, "--rect", "-181", "0", "0", "0"},
      {"xlsx", file, "-o", out, "--radiation", "min"},
      {"xlsx", file, "-o", out, "--scale", "3"},
      // The workbook is all the command writes: another suffix is a wrong command line.
      {"xlsx", file, "-o", dir.File("part.csv")},
      {"xlsx", file, "-o", dir.File("part.png")},
      {"xlsx", file, "-o", dir.File("part")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    EXPECT_EQ(r.err.rfind("veldmap-cli: xlsx", 0), 0u) << r.err;
    // The first newline is also the last character, which means exactly one line. The prefix check
    // above is needed too: for empty text both sides here would be npos.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  for (const char* name : {"part.csv", "part.png", "part"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  }
}

TEST_F(XlsxCliTest, FailuresAreToldAndLeaveWhatWasThere) {
  auto empty = std::make_unique<TMap>();
  const std::string file = WriteMap("map.qdm", *empty);
  // These bytes are no workbook, so the last Read below can succeed only if the file was really
  // replaced.
  test::WriteBytes(out, "old");
  // A folder in the way of the output: status 1, the system's text, nothing replaced.
  std::filesystem::create_directory(dir.File("folder.xlsx"));
  const test::CliResult folder = RunCli({"xlsx", file, "-o", dir.File("folder.xlsx")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err,
            test::ErrorLine(fileio::FileAction::kSave, dir.File("folder.xlsx"), EISDIR) + "\n");
  const test::CliResult missing = RunCli({"xlsx", file, "-o", dir.File("none/part.xlsx")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            test::ErrorLine(fileio::FileAction::kSave, dir.File("none/part.xlsx"), ENOENT) + "\n");
  EXPECT_EQ(test::ReadBytes(out), "old");
  // A map that does not load is told, and what was loaded is still written.
  const test::CliResult unloaded = RunCli({"xlsx", dir.File("nothing.qdm"), "-o", out});
  EXPECT_EQ(unloaded.status, 1);
  EXPECT_NE(unloaded.err, "");
  // With no map loaded the command still exports the whole world: 359 rows and the header.
  EXPECT_EQ(Read(out).Sheet("Карта").Rows(), 360);
}

}  // namespace
}  // namespace veldmap
