#include "settings/mapparams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The settings of a first run from the program directory `dir`.
TConfig StartupConfig(const std::string& dir) {
  TConfig c;
  c.MapParams.ProgramDir = dir;
  c.MapParams.FileName = dir + "/map.qdm";
  SetDefaultParams(c.MapParams);
  return c;
}

bool SameStored(const TConfig& a, const TConfig& b) {
  return a == b;
}

class ConfigTest : public ::testing::Test {
 protected:
  // Reads `text` as a settings file into a first run's settings.
  Message Read(const std::string& text) {
    WriteBytes(path, text);
    return ReadConfig(path, config);
  }
  TempDir dir;
  std::string path = dir.File("config.cfg");
  TConfig config = StartupConfig("/games/veld");
};

TEST_F(ConfigTest, DefaultsLeaveTheStreetColourAndTheStringsAlone) {
  TMapParams p;
  p.ColorStreet = 42;
  p.FileName = "f";
  SetDefaultParams(p);
  EXPECT_EQ(p.ColorStreet, 42);
  EXPECT_EQ(p.FileName, "f");
  EXPECT_EQ(p.FrameColor, 8421376);
  EXPECT_EQ(p.ShowRoads, 1);
}

TEST_F(ConfigTest, FirstRunWritesTheDefaultsAndReadsThemBackUnchanged) {
  ASSERT_EQ(WriteConfig(path, config), std::nullopt);
  EXPECT_EQ(ReadBytes(path),
            "Version=1.12\r\n"
            "FileName=/games/veld/map.qdm\r\n"
            "CurrentX=0\r\nCurrentY=0\r\nMarkerX=0\r\nMarkerY=0\r\n"
            "Scale=20\r\nDanger=7\r\nMiniDanger=7\r\n"
            "ColorMiniDanger=14721184\r\nColorRiver=7391360\r\nColorDesert=6349027\r\n"
            "ColorRock=7377056\r\nColorRoad=4210752\r\nColorStreet=0\r\n"
            "ColorMiniGrid=16711680\r\nColorGrid=16777215\r\nColorSafety=15718256\r\n"
            "ColorUnknow=15773872\r\nColorMarine=16711680\r\n"
            "ShowMiniRoad=1\r\nShowMiniGrid=1\r\nShowGrid=1\r\n");
  const TConfig before = config;
  EXPECT_EQ(ReadConfig(path, config), std::nullopt);
  EXPECT_TRUE(SameStored(config, before));
}

TEST_F(ConfigTest, EveryStoredValueMakesTheRoundTrip) {
  TConfig c = config;
  TMapParams& p = c.MapParams;
  p.FileName = "/игры/карта=1.qdm";
  c.CurrentX = -179;
  c.CurrentY = 180;
  c.MarkerX = -5;
  c.MarkerY = 17;
  c.Scale = 33;
  p.Danger = 1;
  p.MiniDanger = 15;
  p.ColorMiniDanger = 1;
  p.ColorRiver = 2;
  p.ColorDesert = 3;
  p.ColorRock = 4;
  p.ColorRoad = 5;
  p.ColorStreet = 6;
  p.ColorMiniGrid = 7;
  p.ColorGrid = 8;
  p.ColorSafety = 9;
  p.ColorUnknow = 10;
  p.ColorMarine = 16777215;
  p.ShowMiniRoad = 0;
  p.ShowMiniGrid = 0;
  p.ShowGrid = 0;
  ASSERT_EQ(WriteConfig(path, c), std::nullopt);
  // The file holds the path in the map's code page.
  EXPECT_NE(ReadBytes(path).find("FileName=" + Utf8ToCp1251("/игры/карта=1.qdm") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadConfig(path, config), std::nullopt);
  EXPECT_TRUE(SameStored(config, c));
}

TEST_F(ConfigTest, OneLineChangesOneValue) {
  struct Case {
    std::string line;
    std::function<std::int64_t(const TConfig&)> field;
    std::int64_t expected;
  };
  auto currentX = [](const TConfig& c) { return c.CurrentX; };
  auto scale = [](const TConfig& c) { return c.Scale; };
  auto grid = [](const TConfig& c) { return c.MapParams.ShowGrid; };
  auto danger = [](const TConfig& c) { return c.MapParams.Danger; };
  auto river = [](const TConfig& c) { return c.MapParams.ColorRiver; };
  const Case cases[] = {
      {"CurrentX=-179", currentX, -179},
      {"CurrentX=000017", currentX, 1},  // cut to five characters
      {"CurrentX=+12", currentX, 12},
      {"MarkerY=-9999", [](const TConfig& c) { return c.MarkerY; }, -9999},
      {"Scale=0025x", scale, 25},
      {"Scale=40", scale, 40},
      {"Scale=0", scale, 20},  // a scale that is not positive is not taken
      {"Scale=-5", scale, 20},
      {"Danger=-3", danger, -3},  // no other value is range-checked
      {"Danger=9999", danger, 9999},
      {"ShowGrid=10", grid, 1},
      {"ShowGrid=0", grid, 0},
      {"ShowGrid=yes", grid, 0},
      {"ShowGrid=", grid, 0},
      {"showgrid=0", grid, 1},  // keys are compared with case
      {"ShowGrid =0", grid, 1},
      {"ColorRiver=-1", river, -1},
      {"ColorRiver=2147483647", river, 2147483647},
      {"ColorRiver=1234567890123", river, 1234567890},
      {"ColorStreet=255", [](const TConfig& c) { return c.MapParams.ColorStreet; }, 255},
      {"Version=2", river, 7391360},
      {"no key at all", river, 7391360},
  };
  for (const Case& c : cases) {
    config = StartupConfig("/games/veld");
    EXPECT_EQ(Read(c.line + "\r\n"), std::nullopt) << c.line;
    EXPECT_EQ(c.field(config), c.expected) << c.line;
  }
}

TEST_F(ConfigTest, ValuesThatAreNoWholeNumberStopTheReading) {
  struct Case {
    std::string line;
    std::string offending;
  };
  const Case cases[] = {
      {"CurrentX=abc", "abc"},
      {"CurrentY=", ""},
      {"MarkerX=1.5", "1.5"},
      {"Scale= 20", " 20"},
      {"Scale=-", "-"},
      {"MiniDanger=0x1F", "0x1F"},
      {"ColorGrid=99999999999", "9999999999"},  // cut to ten, beyond 32 bits
      {"ColorMarine=4294967295", "4294967295"},
      {"ColorRock=16777215ab", "16777215ab"},
  };
  for (const Case& c : cases) {
    config = StartupConfig("/games/veld");
    EXPECT_EQ(Read("Version=1.12\r\nFileName=/x.qdm\r\n" + c.line + "\r\nColorRiver=1\r\n"),
              "'" + c.offending + "' is not a valid integer value")
        << c.line;
    EXPECT_EQ(config.MapParams.FileName, "/x.qdm") << c.line;
    EXPECT_EQ(config.MapParams.ColorRiver, 7391360) << c.line;
  }
}

TEST_F(ConfigTest, LinesMayEndInAnyWayAndComeInAnyOrder) {
  EXPECT_EQ(Read("ShowGrid=0\nCurrentX=1\rCurrentY=2\r\n\r\n\nMarkerX=3\r\rMarkerY=4\n"
                 "CurrentX=5\r\nScale=30"),
            std::nullopt);
  EXPECT_EQ(config.MapParams.ShowGrid, 0);
  EXPECT_EQ(config.CurrentX, 5);  // the last line of a key wins
  EXPECT_EQ(config.CurrentY, 2);
  EXPECT_EQ(config.MarkerX, 3);
  EXPECT_EQ(config.MarkerY, 4);
  EXPECT_EQ(config.Scale, 30);  // the last line needs no line end
}

TEST_F(ConfigTest, FileNameKeepsEverythingAfterTheFirstEqualsSign) {
  EXPECT_EQ(Read("FileName=/maps/a=b/" + Utf8ToCp1251("карта") + ".qdm\r\n"), std::nullopt);
  EXPECT_EQ(config.MapParams.FileName, "/maps/a=b/карта.qdm");

  const std::string longName(5000, 'n');
  EXPECT_EQ(Read("FileName=" + longName + "\r\nScale=25\r\n"), std::nullopt);
  EXPECT_EQ(config.MapParams.FileName, std::string(999, 'n'));
  EXPECT_EQ(config.Scale, 25);
}

TEST_F(ConfigTest, NoFileChangesNothing) {
  const TConfig before = config;
  EXPECT_EQ(ReadConfig(dir.File("missing.cfg"), config), std::nullopt);
  EXPECT_EQ(ReadConfig(dir.File("missing/config.cfg"), config), std::nullopt);
  EXPECT_EQ(ReadConfig(dir.path().string(), config), std::nullopt);  // a folder
  EXPECT_TRUE(SameStored(config, before));
}

TEST_F(ConfigTest, InputOutputFailuresGiveTheErrorText) {
  // The process's own memory file cannot be read from its start.
  EXPECT_EQ(ReadConfig("/proc/self/mem", config), "Input/output error");
  EXPECT_EQ(WriteConfig(dir.File("missing/config.cfg"), config), "No such file or directory");
  EXPECT_EQ(WriteConfig(dir.path().string(), config), "Is a directory");
}

TEST_F(ConfigTest, WriteReplacesALongerFile) {
  WriteBytes(path, std::string(100000, 'x'));
  ASSERT_EQ(WriteConfig(path, config), std::nullopt);
  EXPECT_EQ(ReadBytes(path).substr(0, 14), "Version=1.12\r\n");
  EXPECT_LT(ReadBytes(path).size(), 1000u);
}

TEST_F(ConfigTest, HostileFilesNeitherCrashNorHang) {
  // Ten megabytes of one line, for a key the reader takes and for one it skips.
  EXPECT_EQ(Read("Scale=" + std::string(10 << 20, '3')), std::nullopt);
  EXPECT_EQ(config.Scale, 3333);
  EXPECT_EQ(Read("FileName=" + std::string(10 << 20, 'p') + "\nCurrentX=7"), std::nullopt);
  EXPECT_EQ(config.MapParams.FileName.size(), 999u);
  EXPECT_EQ(config.CurrentX, 7);
  EXPECT_EQ(Read(std::string(10 << 20, '=')), std::nullopt);

  // Binary garbage: whatever it holds, the reading ends normally.
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  Read(bytes);
  Read("ColorRiver=" + std::string("\0\0\0", 3) + "\r\n");
  EXPECT_EQ(config.MapParams.ColorRiver, 7391360);
}

}  // namespace
}  // namespace veldmap
