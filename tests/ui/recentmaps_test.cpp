// The recent maps: kept per user in the program's QSettings, newest first, eight at most.
#include "ui/recentmaps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <string>
#include <vector>

#include "dialogtesting.h"
#include "support/testfiles.h"
#include "ui/application.h"

namespace veldmap::ui {
namespace {

// A per-user settings folder of the test's own.
class RecentMapsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetProgramIdentity();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder());
  }
  QString Folder() const { return QString::fromStdString(config_.path().string()); }
  // A map file in the maps folder, made on disk unless `missing`.
  QString Map(const std::string& name, bool missing = false) const {
    const std::string path = maps_.File(name);
    if (!missing) veldmap::test::WriteBytes(path, "QDM\x02");
    return QString::fromStdString(path);
  }
  QStringList Maps(std::initializer_list<const char*> names) const {
    QStringList list;
    for (const char* name : names) list.push_back(QString::fromStdString(maps_.File(name)));
    return list;
  }

  veldmap::test::TempDir config_;
  veldmap::test::TempDir maps_;
};

struct AddCase {
  const char* name;
  std::vector<const char*> added;  // in order; a name starting with '!' is a missing file
  std::vector<const char*> shown;  // paths(), newest first
  std::vector<const char*> kept;   // kept(), newest first
};

void PrintTo(const AddCase& c, std::ostream* os) {
  *os << c.name;
}

class RecentMapsAddTest : public RecentMapsTest, public testing::WithParamInterface<AddCase> {};

TEST_P(RecentMapsAddTest, KeepsAndShows) {
  const AddCase& c = GetParam();
  for (const char* added : c.added) {
    const bool missing = added[0] == '!';
    RecentMaps().add(Map(added + (missing ? 1 : 0), missing));
  }
  // A fresh object reads what the earlier ones kept.
  const RecentMaps recent;
  QStringList shown, kept;
  for (const char* name : c.shown) shown.push_back(QString::fromStdString(maps_.File(name)));
  for (const char* name : c.kept) kept.push_back(QString::fromStdString(maps_.File(name)));
  EXPECT_EQ(recent.paths(), shown);
  EXPECT_EQ(recent.kept(), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecentMapsAddTest,
    testing::Values(
        AddCase{"Nothing", {}, {}, {}},
        AddCase{"NewestFirst", {"a", "b", "c"}, {"c", "b", "a"}, {"c", "b", "a"}},
        AddCase{"AgainMovesToTheFront", {"a", "b", "c", "a"}, {"a", "c", "b"}, {"a", "c", "b"}},
        AddCase{"SameTwiceIsOnce", {"a", "a"}, {"a"}, {"a"}},
        AddCase{"EightKept",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                {"10", "9", "8", "7", "6", "5", "4", "3"},
                {"10", "9", "8", "7", "6", "5", "4", "3"}},
        AddCase{"AgainAtTheLimitDropsNothingElse",
                {"1", "2", "3", "4", "5", "6", "7", "8", "1"},
                {"1", "8", "7", "6", "5", "4", "3", "2"},
                {"1", "8", "7", "6", "5", "4", "3", "2"}},
        // Missing maps are left out of the list but keep their place among the eight.
        AddCase{"MissingLeftOut", {"a", "!gone", "b"}, {"b", "a"}, {"b", "gone", "a"}},
        AddCase{"MissingTakeTheirPlace",
                {"1", "!2", "!3", "!4", "!5", "!6", "!7", "!8", "!9"},
                {},
                {"9", "8", "7", "6", "5", "4", "3", "2"}}),
    [](const testing::TestParamInfo<AddCase>& c) { return std::string(c.param.name); });

TEST_F(RecentMapsTest, MissingMapShowsAgainWhenItComesBack) {
  const QString map = Map("usb.qdm");
  RecentMaps().add(map);
  ASSERT_TRUE(QFile::remove(map));
  EXPECT_EQ(RecentMaps().paths(), QStringList());
  Map("usb.qdm");
  EXPECT_EQ(RecentMaps().paths(), QStringList{map});
}

TEST_F(RecentMapsTest, FolderIsNoMap) {
  RecentMaps().add(QString::fromStdString(maps_.path().string()));
  EXPECT_EQ(RecentMaps().paths(), QStringList());
}

TEST_F(RecentMapsTest, RelativeNamesAreKeptAbsoluteAndOnce) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(maps_.path().string())));
  Map("here.qdm");
  RecentMaps().add(QStringLiteral("here.qdm"));
  RecentMaps().add(QStringLiteral("./sub/../here.qdm"));
  RecentMaps().add(QString());
  QDir::setCurrent(before);
  EXPECT_EQ(RecentMaps().paths(), Maps({"here.qdm"}));
}

// A list that cannot be written is told, in Russian, with the settings file's full path; a
// written one tells nothing.
TEST_F(RecentMapsTest, AListThatCannotBeWrittenIsTold) {
  EXPECT_EQ(RecentMaps().add(Map("a.qdm")), QString());
  // A file where the program's settings folder should be: nothing can be written below it.
  const QString folder = Folder() + QStringLiteral("/veldmap");
  ASSERT_TRUE(QDir(folder).removeRecursively());
  veldmap::test::WriteBytes(folder.toStdString(), "not a folder");
  const QString failure = RecentMaps().add(Map("b.qdm"));
  EXPECT_TRUE(failure.startsWith(QString::fromUtf8("Не удалось записать файл ") + folder +
                                 QStringLiteral("/veldmap.conf: ")))
      << failure.toStdString();
}

// The list lives in the program's own per-user settings file, named by its identity, and
// nowhere near the map's folder and its "config.cfg".
TEST_F(RecentMapsTest, KeptInTheProgramsUserSettings) {
  const QString map = Map("a.qdm");
  RecentMaps().add(map);
  const QString file = Folder() + QStringLiteral("/veldmap/veldmap.conf");
  ASSERT_TRUE(QFile::exists(file));
  QSettings stored(file, QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("recentMaps")).toStringList(), QStringList{map});
  EXPECT_EQ(QDir(QString::fromStdString(maps_.path().string())).entryList(QDir::Files),
            QStringList{"a.qdm"});
}

// A list written by hand or by a later version: blanks go, and only eight are read.
TEST_F(RecentMapsTest, ReadsAHandEditedListSafely) {
  QStringList stored;
  for (int i = 0; i < 12; ++i) stored.push_back(Map(std::to_string(i) + ".qdm"));
  stored.insert(1, QString());
  QSettings().setValue(QStringLiteral("recentMaps"), stored);
  stored.removeAll(QString());
  EXPECT_EQ(RecentMaps().paths(), stored.mid(0, RecentMaps::kKept));
}

}  // namespace
}  // namespace veldmap::ui
