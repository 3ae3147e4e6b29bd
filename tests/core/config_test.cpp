#include "settings/mapparams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "io/fileio.h"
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
      {"ShowGrid=10", grid, 1},  // a flag's value is its first character
      {"ShowGrid=0", grid, 0},
      {"ShowGrid=01", grid, 0},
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

// Every key with a value longer than the reader takes: the file text and the settings it gives
// are both written out in full, so a wrong key, width or field shows.
TEST_F(ConfigTest, EveryKeyTakesItsOwnWidthIntoItsOwnField) {
  EXPECT_EQ(Read("FileName=/maps/k.qdm\r\n"
                 "CurrentX=1234567\r\nCurrentY=-123456\r\nMarkerX=7654321\r\nMarkerY=+123456\r\n"
                 "Scale=123456\r\nDanger=98765\r\nMiniDanger=45678\r\n"
                 "ColorMiniDanger=100000000199\r\nColorRiver=100000000299\r\n"
                 "ColorDesert=100000000399\r\nColorRock=100000000499\r\n"
                 "ColorRoad=100000000599\r\nColorStreet=100000000699\r\n"
                 "ColorMiniGrid=100000000799\r\nColorGrid=100000000899\r\n"
                 "ColorSafety=100000000999\r\nColorUnknow=100000001099\r\n"
                 "ColorMarine=100000001199\r\n"
                 "ShowMiniRoad=0\r\nShowMiniGrid=01\r\nShowGrid=10\r\n"
                 "FrameColor=5\r\nShowRoads=0\r\nProgramDir=/x\r\n"),
            std::nullopt);
  TConfig expected = StartupConfig("/games/veld");
  TMapParams& p = expected.MapParams;
  p.FileName = "/maps/k.qdm";
  expected.CurrentX = 12345;
  expected.CurrentY = -1234;
  expected.MarkerX = 76543;
  expected.MarkerY = 1234;
  expected.Scale = 1234;
  p.Danger = 9876;
  p.MiniDanger = 4567;
  p.ColorMiniDanger = 1000000001;
  p.ColorRiver = 1000000002;
  p.ColorDesert = 1000000003;
  p.ColorRock = 1000000004;
  p.ColorRoad = 1000000005;
  p.ColorStreet = 1000000006;
  p.ColorMiniGrid = 1000000007;
  p.ColorGrid = 1000000008;
  p.ColorSafety = 1000000009;
  p.ColorUnknow = 1000000010;
  p.ColorMarine = 1000000011;
  p.ShowMiniRoad = 0;
  p.ShowMiniGrid = 0;
  p.ShowGrid = 1;
  // FrameColor, ShowRoads and the program directory are not read from the file.
  EXPECT_EQ(config, expected);
}

// One bad line costs that line alone: its value stays the default, the lines before and after it
// are read, and the message names the file, the line's number and its key.
TEST_F(ConfigTest, ABadValueCostsOnlyItsLine) {
  struct Case {
    std::string line;
    std::string key;
    std::function<std::int64_t(const TConfig&)> field;
    std::int64_t kept;  // the default the bad line leaves
  };
  auto currentX = [](const TConfig& c) { return c.CurrentX; };
  auto scale = [](const TConfig& c) { return c.Scale; };
  auto grid = [](const TConfig& c) { return c.MapParams.ShowGrid; };
  auto miniRoad = [](const TConfig& c) { return c.MapParams.ShowMiniRoad; };
  const Case cases[] = {
      {"CurrentX=abc", "CurrentX", currentX, 0},
      {"CurrentY=", "CurrentY", [](const TConfig& c) { return c.CurrentY; }, 0},
      {"MarkerX=1.5", "MarkerX", [](const TConfig& c) { return c.MarkerX; }, 0},
      {"Scale= 20", "Scale", scale, 20},
      {"Scale=-", "Scale", scale, 20},
      {"MiniDanger=0x1F", "MiniDanger", [](const TConfig& c) { return c.MapParams.MiniDanger; }, 7},
      // Cut to ten characters, still beyond 32 bits.
      {"ColorGrid=99999999999", "ColorGrid", [](const TConfig& c) { return c.MapParams.ColorGrid; },
       16777215},
      {"ColorMarine=4294967295", "ColorMarine",
       [](const TConfig& c) { return c.MapParams.ColorMarine; }, 16711680},
      {"ColorRock=16777215ab", "ColorRock", [](const TConfig& c) { return c.MapParams.ColorRock; },
       7377056},
      // A flag is "0" or "1"; anything else, nothing included, keeps the default (on).
      {"ShowGrid=yes", "ShowGrid", grid, 1},
      {"ShowGrid=", "ShowGrid", grid, 1},
      {"ShowGrid= 0", "ShowGrid", grid, 1},
      {"ShowMiniRoad=-1", "ShowMiniRoad", miniRoad, 1},
      {"ShowMiniGrid=no", "ShowMiniGrid", [](const TConfig& c) { return c.MapParams.ShowMiniGrid; },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    config = StartupConfig("/games/veld");
    EXPECT_EQ(Read("Version=1.12\r\nFileName=/x.qdm\r\n" + c.line +
                   "\r\nColorRiver=1\r\nCurrentX=5\r\nShowGrid=0\r\nShowMiniRoad=0\r\n"),
              "В файле настроек " + path +
                  " неверное значение, взято значение по умолчанию: строка 3 (" + c.key + ").");
    EXPECT_EQ(config.MapParams.FileName, "/x.qdm");
    // Every later line is read, a later line of the same key included.
    EXPECT_EQ(config.MapParams.ColorRiver, 1);
    EXPECT_EQ(config.CurrentX, 5);
    EXPECT_EQ(config.MapParams.ShowGrid, 0);
    EXPECT_EQ(config.MapParams.ShowMiniRoad, 0);
    // The bad line's own value is the default, unless a later line gave it.
    config = StartupConfig("/games/veld");
    Read("FileName=/x.qdm\n" + c.line + "\n");
    EXPECT_EQ(c.field(config), c.kept);
  }
}

// The lines are counted however they end, and every bad line is named, in order; a long list is
// cut with the count of the rest.
TEST_F(ConfigTest, TheMessageNamesEveryBadLine) {
  EXPECT_EQ(Read("Version=1.12\nColorRiver=x\r\rDanger=3\r\nShowGrid=yes\nScale=25"),
            "В файле настроек " + path +
                " неверные значения, взяты значения по умолчанию: строка 2 (ColorRiver), "
                "строка 5 (ShowGrid).");
  EXPECT_EQ(config.MapParams.ColorRiver, 7391360);
  EXPECT_EQ(config.MapParams.Danger, 3);
  EXPECT_EQ(config.MapParams.ShowGrid, 1);
  EXPECT_EQ(config.Scale, 25);

  std::string many;
  for (int i = 0; i < 12; ++i) many += "Danger=d\r\n";
  many += "MarkerX=7";
  config = StartupConfig("/games/veld");
  EXPECT_EQ(Read(many), "В файле настроек " + path +
                            " неверные значения, взяты значения по умолчанию: строка 1 (Danger), "
                            "строка 2 (Danger), строка 3 (Danger), строка 4 (Danger), строка 5 "
                            "(Danger), строка 6 (Danger), строка 7 (Danger), строка 8 (Danger), "
                            "строка 9 (Danger), строка 10 (Danger) и ещё 2.");
  EXPECT_EQ(config.MarkerX, 7);

  // A relative path is named from the current folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  WriteBytes(path, "Scale=big\r\n");
  const Message relative = ReadConfig("config.cfg", config);
  std::filesystem::current_path(before);
  EXPECT_EQ(relative, "В файле настроек " + path +
                          " неверное значение, взято значение по умолчанию: строка 1 (Scale).");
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

TEST_F(ConfigTest, InputOutputFailuresNameTheFileInRussian) {
  EXPECT_EQ(WriteConfig(dir.File("missing/config.cfg"), config),
            "Не удалось сохранить файл " + dir.File("missing/config.cfg") +
                ": нет такого файла или папки.");
  EXPECT_EQ(WriteConfig(dir.path().string(), config),
            "Не удалось сохранить файл " + dir.path().string() + ": это папка, а не файл.");
  fileio_testing::FailWritesAfter(10);
  const Message full = WriteConfig(path, config);
  fileio_testing::Reset();
  EXPECT_EQ(full, "Не удалось сохранить файл " + path + ": нет места на диске.");
#ifdef _WIN32
  GTEST_SKIP() << "no file there fails its reads as /proc/self/mem does";
#endif
  // The process's own memory file cannot be read from its start.
  EXPECT_EQ(ReadConfig("/proc/self/mem", config),
            "Не удалось прочитать файл /proc/self/mem: ошибка ввода-вывода.");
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

  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  // Binary garbage: whatever it holds, the reading ends normally, a message is the bad lines'
  // message, and what was read is settings the program writes and reads back unchanged.
  const Message message = Read(bytes);
  if (message) {
    EXPECT_EQ(message->rfind("В файле настроек " + path + " неверн", 0), 0u) << *message;
  }
  EXPECT_GT(config.Scale, 0);
  const TConfig garbled = config;
  ASSERT_EQ(WriteConfig(path, garbled), std::nullopt);
  config = StartupConfig("/elsewhere");
  EXPECT_EQ(ReadConfig(path, config), std::nullopt);
  TConfig expected = garbled;
  expected.MapParams.ProgramDir = "/elsewhere";  // not stored
  EXPECT_EQ(config, expected);

  // A refused value leaves the settings as they were.
  config = StartupConfig("/games/veld");
  const TConfig before = config;
  EXPECT_EQ(Read("ColorRiver=" + std::string("\0\0\0", 3) + "\r\n"),
            "В файле настроек " + path +
                " неверное значение, взято значение по умолчанию: строка 1 (ColorRiver).");
  EXPECT_EQ(config, before);
}

}  // namespace
}  // namespace veldmap
