// veldmap-cli search, run as a separate program on map files the program's own writer made.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "files/mapfile.h"
#include "model/tmap.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::RunCli;

class SearchCliTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string first = dir.File("first.qdm");
  std::string second = dir.File("second.qdm");

  void SetUp() override {
    auto map = std::make_unique<TMap>();
    Lines(*map, -5, 3, {"Шахта урана"});
    Lines(*map, 0, 0, {"шахта", "лаборатория"});
    Lines(*map, 180, 0, {"Порталы \"края\"\\мира"});
    Save(*map, first);
    map->Clear();
    // Merged on top: (0, 0) gains a later matching line, (-5, -7) is new.
    Lines(*map, 0, 0, {"шахта", "шахта 2"});
    Lines(*map, -5, -7, {"портал в [1/2]"});
    Save(*map, second);
  }
  static void Lines(TMap& map, int x, int y, const std::vector<std::string>& utf8) {
    for (const auto& line : utf8) map.Descriptions(x, y).Add(Utf8ToCp1251(line));
  }
  static void Save(TMap& map, const std::string& path) {
    std::string name;
    ASSERT_FALSE(SaveToFile(map, path, name).has_value());
  }
};

TEST_F(SearchCliTest, ListsEveryMatchingLocationOnce) {
  test::CliResult r = RunCli({"search", first, "  портал   шахта "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[-5/3]\tШАХТА УРАНА\n[0/0]\tШАХТА\n[180/0]\tПОРТАЛЫ \"КРАЯ\"\\МИРА\n");
  EXPECT_EQ(r.err, "");

  r = RunCli({"search", first, "портал", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"count\":1,\"results\":[{\"x\":180,\"y\":0,\"line\":\"ПОРТАЛЫ \\\"КРАЯ\\\"\\\\МИРА\"}]}"
      "\n");
}

TEST_F(SearchCliTest, SearchesTheMapMergedFromTwoFiles) {
  const test::CliResult r = RunCli({"search", first, second, "шахта портал", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"count\":4,\"results\":["
            "{\"x\":-5,\"y\":-7,\"line\":\"ПОРТАЛ В [1/2]\"},"
            "{\"x\":-5,\"y\":3,\"line\":\"ШАХТА УРАНА\"},"
            "{\"x\":0,\"y\":0,\"line\":\"ШАХТА 2\"},"
            "{\"x\":180,\"y\":0,\"line\":\"ПОРТАЛЫ \\\"КРАЯ\\\"\\\\МИРА\"}]}\n");
}

TEST_F(SearchCliTest, TextsThatFindNothing) {
  for (const std::string text :
       {"", "   ", "\t", "нет", "шахта😀", "\xFF\xFE", std::string(10000, 'x').c_str()}) {
    test::CliResult r = RunCli({"search", first, text});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << text;
    r = RunCli({"search", first, text, "--json"});
    EXPECT_EQ(r.out, "{\"count\":0,\"results\":[]}\n") << text;
  }
  // A word with a character the code page lacks finds nothing; the other words still do.
  const test::CliResult r = RunCli({"search", first, "шахта😀 лаб"});
  EXPECT_EQ(r.out, "[0/0]\tЛАБОРАТОРИЯ\n");
}

TEST_F(SearchCliTest, ATextStartingWithADashFollowsTheEndOfOptions) {
  const test::CliResult r = RunCli({"search", "--json", "--", first, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"count\":0,\"results\":[]}\n");
}

TEST_F(SearchCliTest, Errors) {
  // A file that cannot be read: its message, status 1, and the search over what was loaded.
  test::CliResult r = RunCli({"search", dir.File("missing.qdm"), first, "урана"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");
  EXPECT_EQ(r.out, "[-5/3]\tШАХТА УРАНА\n");

  // stdout that takes nothing: the error is told, status 1.
  r = RunCli({"search", first, "шахта"}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");

  // A wrong command line: status 2, one line.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"search"},
           {"search", first},
           {"search", first, "x", "--terrain", "both"},
           {"search", first, "x", "--unknown"},
       }) {
    r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace veldmap
