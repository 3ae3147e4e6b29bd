// Qt's own texts in Russian whatever the system's language, once the program's look is applied.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "dialogtesting.h"
#include "ui/application.h"

namespace veldmap::ui {
namespace {

class QtTextsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An English system: Qt's texts would follow it if nothing chose Russian.
    qputenv("LANG", "en_US.UTF-8");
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

TEST_F(QtTextsTest, TextBoxMenuIsRussian) {
  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts.push_back(action->text().section(QLatin1Char('\t'), 0, 0));
  }
  EXPECT_TRUE(texts.contains(QStringLiteral("&Копировать"))) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("В&ставить"))) << texts.join(u'|').toStdString();
}

}  // namespace
}  // namespace veldmap::ui
