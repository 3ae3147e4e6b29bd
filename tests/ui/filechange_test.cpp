// A map file that another program changes: a save that would replace it asks first, and while
// the map holds nothing unsaved a change on disk offers to read the file again.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/testfiles.h"
#include "ui/mapfilewatch.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

namespace fs = std::filesystem;

class FileChangeTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WriteMap("map.qdm", [](TMap& m) { m.SetTerrain(1, 1, 1); });
  }
  void TearDown() override {
    if (second_) {
      second_->document().setModified(false);
      second_.reset();
    }
    WindowFixture::TearDown();
  }

  // Writes a map file as another program would: a new file renamed over the old one.
  void WriteMap(const std::string& name, const std::function<void(TMap&)>& fill) {
    auto map = std::make_unique<TMap>();
    fill(*map);
    std::string fileName;
    ASSERT_FALSE(SaveToFile(*map, Path(name), fileName).has_value());
  }
  TMap ReadMap(const std::string& name) const {
    TMap map;
    std::string fileName;
    EXPECT_FALSE(LoadFromFile(map, Path(name), {}, fileName).has_value()) << name;
    return map;
  }
  // Another program's map, saved over "map.qdm".
  void ChangeOnDisk() {
    WriteMap("map.qdm", [](TMap& m) {
      m.SetTerrain(1, 1, 1);
      m.SetTerrain(3, 3, 3);
    });
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i) QTest::qWait(20);
    return done();
  }
  // Long enough for a change on disk to have been looked at.
  static void Settle() { QTest::qWait(600); }

  QString ReplaceQuestion(const std::string& name) const {
    return QString::fromUtf8("Файл ") + QString::fromStdString(Path(name)) +
           QString::fromUtf8(
               " изменён другой программой после того, как карта была открыта. Заменить его "
               "этой картой?");
  }
  QString ReloadQuestion(const std::string& name) const {
    return QString::fromUtf8("Файл ") + QString::fromStdString(Path(name)) +
           QString::fromUtf8(" изменён другой программой. Загрузить его заново?");
  }
  static std::size_t Count(const ScriptedPlatform& p, const char* kind) {
    return p.CallsOf(kind).size();
  }

  ScriptedPlatform secondPlatform_;
  std::unique_ptr<MainWindow> second_;
};

TEST_F(FileChangeTest, ASaveOverAFileChangedSinceAsksAndEachButtonDoesItsOwn) {
  struct Case {
    const char* name;
    ReplaceChoice choice;
    bool replaced;  // map.qdm holds this program's map afterwards
    bool savedAs;   // the save dialog was shown and copy.qdm written
  };
  const Case cases[] = {
      {"Заменить", ReplaceChoice::kReplace, true, false},
      {"Сохранить как…", ReplaceChoice::kSaveAs, false, true},
      {"Отмена", ReplaceChoice::kCancel, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap("map.qdm", [](TMap& m) { m.SetTerrain(1, 1, 1); });
    fs::remove(Path("copy.qdm"));
    platform.calls.clear();
    StartWindow();
    window->document().setTerrain(2, 2, 2);
    ChangeOnDisk();
    Settle();
    // The map holds unsaved changes: no offer to read the file again.
    EXPECT_EQ(Count(platform, "question"), 0u);
    platform.replaceAnswers.push_back(c.choice);
    platform.saveAnswers.push_back(QString::fromStdString(Path("copy.qdm")));
    window->saveToMapFile();
    ASSERT_EQ(Count(platform, "replace"), 1u);
    EXPECT_EQ(platform.CallsOf("replace")[0].text, ReplaceQuestion("map.qdm"));
    EXPECT_EQ(Count(platform, "save"), c.savedAs ? 1u : 0u);
    const TMap onDisk = ReadMap("map.qdm");
    EXPECT_EQ(onDisk.GetTerrain(2, 2), c.replaced ? 2 : 0);
    EXPECT_EQ(onDisk.GetTerrain(3, 3), c.replaced ? 0 : 3);
    EXPECT_EQ(fs::exists(Path("copy.qdm")), c.savedAs);
    if (c.savedAs) {
      EXPECT_EQ(ReadMap("copy.qdm").GetTerrain(2, 2), 2);
      EXPECT_EQ(window->document().fileName(), Path("copy.qdm"));
    }
    EXPECT_EQ(window->document().isModified(), !c.replaced && !c.savedAs);
    window->document().setModified(false);
    window.reset();
    platform.replaceAnswers.clear();
    platform.saveAnswers.clear();
  }
}

TEST_F(FileChangeTest, ASaveOverTheProgramsOwnWriteAsksNothing) {
  StartWindow();
  window->document().setTerrain(2, 2, 2);
  window->saveToMapFile();
  window->document().setTerrain(4, 4, 2);
  window->saveToMapFile();
  Settle();
  // Neither the save question nor the offer to read again: both writes were this program's.
  EXPECT_EQ(Count(platform, "replace"), 0u);
  EXPECT_EQ(Count(platform, "question"), 0u);
  EXPECT_EQ(ReadMap("map.qdm").GetTerrain(4, 4), 2);
  // The save dialog naming the map file is a save over the program's own write too.
  window->document().setTerrain(5, 5, 2);
  platform.saveAnswers.push_back(QString::fromStdString(Path("map.qdm")));
  window->saveMap();
  Settle();
  EXPECT_EQ(Count(platform, "replace"), 0u);
  EXPECT_EQ(Count(platform, "question"), 0u);
  EXPECT_EQ(ReadMap("map.qdm").GetTerrain(5, 5), 2);
}

TEST_F(FileChangeTest, AtCloseCancelAndACancelledSaveDialogKeepTheWindowOpen) {
  StartWindow();
  window->document().setTerrain(2, 2, 2);
  ChangeOnDisk();
  // Yes to saving, then Отмена.
  platform.answers = {Answer::kYes, Answer::kYes};
  platform.replaceAnswers = {ReplaceChoice::kCancel, ReplaceChoice::kSaveAs};
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  // Yes to saving, then Сохранить как… and the dialog cancelled.
  platform.saveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Count(platform, "replace"), 2u);
  EXPECT_EQ(Count(platform, "save"), 1u);
  EXPECT_EQ(ReadMap("map.qdm").GetTerrain(3, 3), 3);
  EXPECT_TRUE(window->document().isModified());
  // Заменить: the map is written and the window closes.
  platform.answers = {Answer::kYes};
  platform.replaceAnswers = {ReplaceChoice::kReplace};
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ReadMap("map.qdm").GetTerrain(2, 2), 2);
}

TEST_F(FileChangeTest, TwoProgramsOnOneMapTheSecondIsAskedAndCancelKeepsTheFirstsEdit) {
  StartWindow();
  second_ = std::make_unique<MainWindow>(secondPlatform_);
  second_->setAnimated(false);
  second_->show();
  ASSERT_EQ(second_->document().fileName(), Path("map.qdm"));
  window->document().setTerrain(5, 5, 2);
  second_->document().setTerrain(6, 6, 3);
  window->saveToMapFile();
  Settle();
  EXPECT_EQ(Count(platform, "replace"), 0u);
  // The second has unsaved changes: it is not offered the file, it is asked when it saves.
  EXPECT_EQ(Count(secondPlatform_, "question"), 0u);
  secondPlatform_.replaceAnswers.push_back(ReplaceChoice::kCancel);
  second_->saveToMapFile();
  ASSERT_EQ(Count(secondPlatform_, "replace"), 1u);
  EXPECT_EQ(secondPlatform_.CallsOf("replace")[0].text, ReplaceQuestion("map.qdm"));
  const TMap onDisk = ReadMap("map.qdm");
  EXPECT_EQ(onDisk.GetTerrain(5, 5), 2);
  EXPECT_EQ(onDisk.GetTerrain(6, 6), 0);
  EXPECT_TRUE(second_->document().isModified());
}

TEST_F(FileChangeTest, AnUnmodifiedMapIsOfferedTheChangedFileOnceYesReadsItAfresh) {
  StartWindow();
  // A saved edit: a step on the history, the map unmodified.
  window->document().setTerrain(2, 2, 2);
  window->saveToMapFile();
  ASSERT_TRUE(window->document().history().canUndo());

  // No: the map stays, and the same change is not offered again.
  platform.answers.push_back(Answer::kNo);
  ChangeOnDisk();
  ASSERT_TRUE(WaitFor([&] { return Count(platform, "question") == 1; }));
  EXPECT_EQ(platform.CallsOf("question")[0].text, ReloadQuestion("map.qdm"));
  EXPECT_EQ(Map().GetTerrain(2, 2), 2);
  EXPECT_EQ(Map().GetTerrain(3, 3), 0);
  window->fileWatch().check();
  Settle();
  EXPECT_EQ(Count(platform, "question"), 1u);

  // A new change, written in place this time: Yes reads it as the open command does.
  platform.answers.push_back(Answer::kYes);
  WriteMap("other.qdm", [](TMap& m) { m.SetTerrain(7, 7, 1); });
  veldmap::test::WriteBytes(Path("map.qdm"), veldmap::test::ReadBytes(Path("other.qdm")));
  ASSERT_TRUE(WaitFor([&] { return Count(platform, "question") == 2; }));
  EXPECT_EQ(Map().GetTerrain(7, 7), 1);
  EXPECT_EQ(Map().GetTerrain(2, 2), 0);
  EXPECT_FALSE(window->document().isModified());
  EXPECT_FALSE(window->document().history().canUndo());
  EXPECT_EQ(window->document().fileName(), Path("map.qdm"));
  // What was read is what the program knows: a save asks nothing.
  window->document().setTerrain(8, 8, 2);
  window->saveToMapFile();
  EXPECT_EQ(Count(platform, "replace"), 0u);
  Settle();
  EXPECT_EQ(Count(platform, "question"), 2u);
}

// The desktop's question: its three buttons, and Escape as Отмена.
TEST(ReplaceQuestionTest, EachButtonAndEscapeGiveTheirAnswer) {
  test::EnsureWidgetApplication();
  struct Case {
    const char* press;  // a button's text, or none for Escape
    ReplaceChoice expected;
  };
  const Case cases[] = {
      {"Заменить", ReplaceChoice::kReplace},
      {"Сохранить как…", ReplaceChoice::kSaveAs},
      {"Отмена", ReplaceChoice::kCancel},
      {nullptr, ReplaceChoice::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press ? c.press : "Escape");
    QStringList buttons;
    QString defaultButton;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) buttons.push_back(button->text());
      if (box->defaultButton() != nullptr) defaultButton = box->defaultButton()->text();
      if (c.press == nullptr) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QString::fromUtf8(c.press)) button->click();
      }
    });
    QtPlatform desktop;
    EXPECT_EQ(desktop.AskReplace(nullptr, QStringLiteral("Файл изменён")), c.expected);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("Заменить"), QString::fromUtf8("Отмена"),
                                    QString::fromUtf8("Сохранить как…")}));
    EXPECT_EQ(defaultButton, QString::fromUtf8("Сохранить как…"));
  }
}

}  // namespace
}  // namespace veldmap::ui::testing
