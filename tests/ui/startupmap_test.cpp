// Start-up with the map file read ahead on a thread of its own (PreloadStartupMap, as the
// program's main does before the window is made): the window starts with the same map, file name
// and messages as when it reads the file itself, and a preload of a file start-up does not ask
// for is not used.
#include <filesystem>

#include "support/testfiles.h"
#include "ui/startupmap.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

namespace fs = std::filesystem;

class StartupMapTest : public WindowFixture {
 protected:
  void WriteMap(const std::string& name, std::int32_t x, std::int32_t y, int terrain) {
    auto map = std::make_unique<TMap>();
    map->SetTerrain(x, y, terrain);
    std::string fileName;
    ASSERT_FALSE(SaveToFile(*map, Path(name), fileName).has_value());
  }
  void WriteSettingsNaming(const std::string& mapName) {
    TConfig config;
    SetDefaultParams(config.MapParams);
    config.MapParams.ProgramDir = Folder().toStdString();
    config.MapParams.FileName = Path(mapName);
    ASSERT_FALSE(WriteConfig(Path("config.cfg"), config).has_value());
  }
};

TEST_F(StartupMapTest, TheWindowStartsWithThePreloadedMapOfTheFileTheSettingsName) {
  for (const bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "preloaded" : "read by the window");
    fs::create_directories(Path("maps"));
    WriteMap("maps/world.qdm", 4, -7, kTerrainSand);
    WriteMap("map.qdm", 4, -7, kTerrainRocks);
    WriteSettingsNaming("maps/world.qdm");
    if (preload) PreloadStartupMap();
    StartWindow();
    EXPECT_EQ(Map().GetTerrain(4, -7), kTerrainSand);
    EXPECT_EQ(window->document().fileName(), Path("maps/world.qdm"));
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(platform.calls.empty());
    window->document().setModified(false);
    window.reset();
  }
}

TEST_F(StartupMapTest, MessagesComeAsWithoutThePreloadSettingsFirst) {
  veldmap::test::WriteBytes(Path("config.cfg"), "Scale=big\r\n");
  veldmap::test::WriteBytes(Path("map.qdm"), "PK\x03\x04 not a map at all");
  PreloadStartupMap();
  StartWindow();
  ASSERT_EQ(platform.Messages().size(), 2u);
  EXPECT_EQ(platform.Messages()[1], QString::fromUtf8("Файл ") +
                                        QString::fromStdString(Path("map.qdm")) +
                                        QString::fromUtf8(" непонятного формата"));
  EXPECT_EQ(Record().Scale, 20);
  EXPECT_FALSE(Modified());
}

TEST_F(StartupMapTest, APreloadOfAnotherFileIsNotUsed) {
  // The settings change between the preload and the window's start-up: the window reads the
  // file they name then.
  WriteMap("map.qdm", 2, 2, kTerrainRocks);
  WriteMap("other.qdm", 2, 2, kTerrainGrass);
  PreloadStartupMap();
  WriteSettingsNaming("other.qdm");
  StartWindow();
  EXPECT_EQ(Map().GetTerrain(2, 2), kTerrainGrass);

  // A preload is used once: a later take reads the file as it is now.
  fs::remove(Path("other.qdm"));
  const FreshMap again = TakeStartupMap(Path("other.qdm"), TMergeOptions{});
  EXPECT_EQ(again.map->GetTerrain(2, 2), 0);
}

}  // namespace
}  // namespace veldmap::ui::testing
