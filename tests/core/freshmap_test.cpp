// A map read from one file into a new map, here and on a thread of its own: the same map, the
// same message and the portal links as clearing a map, loading the file and building the links.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "files/freshmap.h"
#include "files/mapfile.h"
#include "support/samplemap.h"
#include "support/testfiles.h"

namespace veldmap {
namespace {

using test::TempDir;

// Every layer, every location's lines and the portal link table.
void ExpectSameMap(const TMap& actual, const TMap& expected) {
  const std::size_t n = kLocations;
  EXPECT_EQ(std::memcmp(actual.GroundData(), expected.GroundData(), n), 0);
  EXPECT_EQ(std::memcmp(actual.BuildingsData(), expected.BuildingsData(), n), 0);
  EXPECT_EQ(std::memcmp(actual.RadiationData(), expected.RadiationData(), n), 0);
  EXPECT_EQ(std::memcmp(actual.MonstersData(), expected.MonstersData(), n), 0);
  EXPECT_EQ(std::memcmp(actual.BarrierData(), expected.BarrierData(), n), 0);
  EXPECT_EQ(std::memcmp(actual.RoadLinksData(), expected.RoadLinksData(), n), 0);
  int mismatches = 0;
  for (std::int32_t x = kMinCoord; x <= kMaxCoord; ++x) {
    for (std::int32_t y = kMinCoord; y <= kMaxCoord; ++y) {
      if (actual.Descriptions(x, y).Buffer() != expected.Descriptions(x, y).Buffer()) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(actual.Portals, expected.Portals);
}

// What start-up did before: a cleared map, the file loaded when it is a plain file, the links.
struct Reference {
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
  Message message;
};
Reference LoadTheOldWay(const std::string& fileName, bool isFile) {
  Reference r;
  r.map->Clear();
  std::string mapFileName = fileName;
  if (isFile) r.message = LoadFromFile(*r.map, fileName, TMergeOptions{}, mapFileName);
  r.map->BuildPortalLinks();
  return r;
}

TEST(FreshMap, LoadsLikeClearLoadAndLinksHereAndOnAThread) {
  const TempDir dir;
  {
    auto sample = std::make_unique<TMap>();
    test::FillSampleMap(*sample);
    std::string ignored;
    ASSERT_FALSE(SaveToFile(*sample, dir.File("sample.qdm"), ignored).has_value());
  }
  test::WriteBytes(dir.File("strange.qdm"), "ABC and more");
  test::WriteBytes(dir.File("old.qdm"), "#BE whatever");
  std::filesystem::create_directory(dir.path() / "folder.qdm");

  const struct {
    const char* name;
    bool isFile;
    bool expectMessage;
    bool expectPortals;
  } cases[] = {
      {"sample.qdm", true, false, true},     // a busy map with portals
      {"strange.qdm", true, true, false},    // not a map file: the loader's message
      {"old.qdm", true, true, false},        // a format that is refused
      {"missing.qdm", false, false, false},  // no file: an empty map and no message
      {"folder.qdm", false, false, false},   // a folder is no map file either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fileName = dir.File(c.name);
    const Reference expected = LoadTheOldWay(fileName, c.isFile);
    ASSERT_EQ(expected.message.has_value(), c.expectMessage);
    ASSERT_EQ(!expected.map->Portals.empty(), c.expectPortals);

    const FreshMap here = LoadFreshMap(fileName, TMergeOptions{});
    ASSERT_NE(here.map, nullptr);
    EXPECT_EQ(here.message, expected.message);
    ExpectSameMap(*here.map, *expected.map);

    std::future<FreshMap> pending = StartLoadingFreshMap(fileName, TMergeOptions{});
    const FreshMap threaded = pending.get();
    ASSERT_NE(threaded.map, nullptr);
    EXPECT_EQ(threaded.message, expected.message);
    ExpectSameMap(*threaded.map, *expected.map);
  }
}

}  // namespace
}  // namespace veldmap
