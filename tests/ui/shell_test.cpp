#include <fstream>

#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

using ShellTest = WindowFixture;

TEST_F(ShellTest, StartsInAnEmptyFolderWithAnEmptyMap) {
  StartWindow();
  EXPECT_FALSE(window->Map->Modified);
  EXPECT_TRUE(platform.Messages().empty());
  EXPECT_EQ(window->MapParams.FileName, Path("map.qdm"));
}

}  // namespace
}  // namespace veldmap::ui::testing
