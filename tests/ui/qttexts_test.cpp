// Qt's own texts in Russian whatever the system's language, once the program's look is applied.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "dialogtesting.h"
#include "ui/application.h"
#include "ui/platform.h"

namespace veldmap::ui {
namespace {

class QtTextsTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite; both variables are set before the application
  // is ensured, so that it starts up under them.
  static void SetUpTestSuite() {
    // An English system: Qt's texts would follow it if nothing chose Russian.
    qputenv("LANG", "en_US.UTF-8");
    // LANGUAGE outranks LANG when the interface language is chosen, so a value inherited from the
    // shell could otherwise win.
    qputenv("LANGUAGE", "en");
    test::EnsureWidgetApplication();
  }
};

struct ButtonCase {
  QDialogButtonBox::StandardButton button;
  const char* text;
};

TEST_F(QtTextsTest, StandardButtonsAreRussian) {
  const ButtonCase cases[] = {
      {QDialogButtonBox::Yes, "&Да"},        {QDialogButtonBox::No, "&Нет"},
      {QDialogButtonBox::Cancel, "Отмена"},  {QDialogButtonBox::Open, "Открыть"},
      {QDialogButtonBox::Save, "Сохранить"},
  };
  QDialogButtonBox box;
  for (const ButtonCase& c : cases) {
    // The box creates and owns the button and takes its caption from Qt's own texts; the ampersand
    // in an expected caption marks the keyboard mnemonic.
    QAbstractButton* button = box.addButton(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), c.text);
  }
}

TEST_F(QtTextsTest, MessageBoxButtonsAreRussian) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("veldmap"), QStringLiteral("Сохранить?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "&Нет");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Отмена");
}

// A plain message's one button is the Cyrillic "ОК" of the program's dialogs, not Qt's Latin
// "OK".
TEST_F(QtTextsTest, AMessagesButtonIsRussian) {
  QStringList buttons;
  // Queued before ShowMessage, which blocks while its box is open. The timer fires inside the
  // box's event loop, copies the captions, and accept() then closes the box so that the call can
  // return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) buttons.push_back(button->text());
    box->accept();
  });
  QtPlatform desktop;
  desktop.ShowMessage(nullptr, QStringLiteral("Путь не найден"));
  // Comparing the whole list also proves that the box has exactly one button.
  EXPECT_EQ(buttons, QStringList{QString::fromUtf8("ОК")});
}

TEST_F(QtTextsTest, TextBoxMenuIsRussian) {
  QLineEdit edit;
  // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // An entry's text may carry its shortcut after a tab; section keeps the part before it, so
    // "&Копировать", a tab and "Ctrl+C" gives "&Копировать".
    if (!action->isSeparator()) texts.push_back(action->text().section(QLatin1Char('\t'), 0, 0));
  }
  // Only two entries are looked up, and a failure prints all collected texts.
  EXPECT_TRUE(texts.contains(QStringLiteral("&Копировать"))) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("В&ставить"))) << texts.join(u'|').toStdString();
}

}  // namespace
}  // namespace veldmap::ui
