/*
 * Checks that ToQtFilter turns bar-separated pairs of description and patterns into Qt entries
 * joined by double semicolons.
 */
#include "ui/platform.h"

#include <gtest/gtest.h>

namespace veldmap::ui {
namespace {

TEST(ToQtFilter, WindowsFiltersBecomeQtFilters) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  // Semicolons between patterns become spaces, *.* becomes *, and text without a bar yields
  // nothing.
  const Case cases[] = {
      {"Карты (*.qd*;*.xml)|*.qd*;*.xml|All files (*.*)|*.*",
       "Карты (*.qd*;*.xml) (*.qd* *.xml);;All files (*.*) (*)"},
      {"Карты(*.qd*)|*.qd*|All files(*.*)|*.*", "Карты(*.qd*) (*.qd*);;All files(*.*) (*)"},
      {"", ""},
      {"no patterns", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToQtFilter(QString::fromUtf8(c.filter)).toStdString(), c.expected) << c.filter;
  }
}

}  // namespace
}  // namespace veldmap::ui
