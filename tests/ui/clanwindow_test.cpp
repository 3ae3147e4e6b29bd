// The clan's controls in the window: the tool button and its dialog, the status bar's fields,
// the age tint's menu item, "Что нового"; and a window without a clan as it always was.
#include <QAbstractItemModel>
#include <QFile>
#include <QSettings>
#include <QTableView>

#include "mappixel.h"
#include "support/testfiles.h"
#include "ui/clandialog.h"
#include "ui/clanmembership.h"
#include "ui/newswindow.h"
#include "ui/statusline.h"
#include "windowfixture.h"

namespace veldmap::ui::testing {
namespace {

class ClanWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The per-user settings of this test alone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.path().string()));
  }
  std::string SettingsBytes() const {
    const QString file = QSettings().fileName();
    return QFile::exists(file) ? veldmap::test::ReadBytes(file.toStdString()) : std::string();
  }
  // The visible items of the location menu of a right press on location (x, y) as shown; the
  // item captioned `choose` is chosen.
  std::vector<QString> RightPress(std::int64_t x, std::int64_t y, const QString& choose = {}) {
    std::vector<QString> shown;
    platform.menuScripts.push_back([&shown, choose](QMenu& menu) -> QAction* {
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        shown.push_back(action->text());
        if (action->text() == choose) chosen = action;
      }
      return chosen;
    });
    const auto pixel = MapPixel(*window, x, y);
    EXPECT_TRUE(pixel.has_value());
    if (pixel) Press(*pixel, Qt::RightButton);
    return shown;
  }
  StatusLine* Status() const { return Find<StatusLine>("statusBar"); }
  ClanDialog* OpenDialog() {
    Click(QPoint(12, 12), Qt::LeftButton, ToolButton("clanButton"));
    return window->clanDialog();
  }

  veldmap::test::TempDir config_;
};

TEST_F(ClanWindowTest, TheClanButtonFollowsRedoAndNothingElseMoved) {
  StartWindow();
  struct Place {
    const char* button;
    QRect place;
  };
  const Place row[] = {
      {"openButton", {0, 0, 24, 24}},     {"saveButton", {24, 0, 24, 24}},
      {"mergeButton", {48, 0, 24, 24}},   {"excelButton", {88, 0, 24, 24}},
      {"routeButton", {128, 0, 24, 24}},  {"searchButton", {152, 0, 24, 24}},
      {"markerButton", {176, 0, 23, 24}}, {"settingsButton", {211, 0, 24, 24}},
      {"infoButton", {251, 0, 24, 24}},   {"undoButton", {291, 0, 24, 24}},
      {"redoButton", {315, 0, 24, 24}},   {"clanButton", {339, 0, 24, 24}},
  };
  for (const Place& p : row) EXPECT_EQ(ToolButton(p.button)->geometry(), p.place) << p.button;
  // Right after redo, as undo and redo stand to each other, and inside the left column.
  QToolButton* clan = ToolButton("clanButton");
  const QToolButton* redo = ToolButton("redoButton");
  EXPECT_EQ(clan->x(), redo->geometry().right() + 1);
  EXPECT_EQ(clan->size(), redo->size());
  EXPECT_EQ(clan->iconSize(), redo->iconSize());
  EXPECT_LT(clan->geometry().right(), kLeftColumn);
  EXPECT_EQ(clan->toolTip(), QStringLiteral("Общая карта клана"));
  EXPECT_EQ(clan->cursor().shape(), Qt::PointingHandCursor);
  const QImage icon = clan->icon().pixmap(16, 16).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_NE(icon, redo->icon().pixmap(16, 16).toImage());
  EXPECT_EQ(window->childAt(clan->geometry().center()), clan);
}

TEST_F(ClanWindowTest, TheDialogOpensWithoutBlockingTheMap) {
  StartWindow();
  ClanDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Общая карта клана"));
  // Nothing was asked of the desktop to show it, and the map takes edits meanwhile.
  EXPECT_TRUE(platform.CallsOf("dialog").empty());
  window->document().setTerrain(2, 2, 3);
  EXPECT_EQ(Map().GetTerrain(2, 2), 3);
  EXPECT_EQ(dialog->stateLabel()->text(), QStringLiteral("Не подключено"));
  EXPECT_TRUE(dialog->connectButton()->isEnabled());
  EXPECT_FALSE(dialog->leaveButton()->isEnabled());
  EXPECT_FALSE(dialog->newsButton()->isEnabled());
  // Pressed again: the same dialog.
  EXPECT_EQ(OpenDialog(), dialog);
}

TEST_F(ClanWindowTest, TheDialogStartsWithTheLastConnection) {
  QSettings().setValue(QStringLiteral("clan/store"), QStringLiteral("/clans/north.db"));
  QSettings().setValue(QStringLiteral("clan/player"), QStringLiteral("anna"));
  StartWindow();
  ClanDialog* dialog = OpenDialog();
  EXPECT_EQ(dialog->storeEdit()->text(), QStringLiteral("/clans/north.db"));
  EXPECT_EQ(dialog->playerEdit()->text(), QStringLiteral("anna"));
}

TEST_F(ClanWindowTest, WithoutAClanTheWindowIsAsItWas) {
  QSettings().setValue(QStringLiteral("recentMaps"), QStringList{QStringLiteral("/maps/a.qdm")});
  QSettings().sync();
  const std::string before = SettingsBytes();
  StartWindow();
  EXPECT_FALSE(Status()->seenPanel()->isVisible());
  EXPECT_FALSE(Status()->clanPanel()->isVisible());
  // The location menu has no clan item.
  const std::vector<QString> shown = RightPress(Record().ViewX, Record().ViewY);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), QStringLiteral("Давность наблюдений")), 0);
  EXPECT_EQ(shown.size(), 3u);
  window->document().setTerrain(2, 2, 3);
  window->document().undo();
  // The clan dialog opened and closed without connecting writes nothing either.
  OpenDialog()->close();
  platform.answers = {Answer::kNo};
  window->close();
  window.reset();
  QSettings().sync();
  EXPECT_EQ(SettingsBytes(), before);
}

TEST_F(ClanWindowTest, JoiningFromTheDialogShowsTheClanInTheStatusBarAndMenu) {
  StartWindow();
  ClanDialog* dialog = OpenDialog();
  dialog->storeEdit()->setText(QStringLiteral("clan.db"));
  dialog->playerEdit()->setText(QStringLiteral("anna"));
  platform.answers = {Answer::kNo};
  QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
  // The map file of the start ("map.qdm", not on disk) was never in a clan: asked.
  ASSERT_EQ(platform.CallsOf("question").size(), 1u);
  const ClanStatus& status = window->clanSession().status();
  EXPECT_EQ(status.link, ClanLink::kConnecting);
  EXPECT_EQ(status.connection,
            (ClanConnection{QDir::toNativeSeparators(QDir(Folder()).filePath("clan.db")),
                            QStringLiteral("anna")}));
  EXPECT_TRUE(Status()->clanPanel()->isVisible());
  EXPECT_EQ(Status()->clanPanel()->text(), QStringLiteral("Клан: подключение…"));
  EXPECT_TRUE(Status()->seenPanel()->isVisible());
  EXPECT_EQ(Status()->seenPanel()->text(), QStringLiteral("нет наблюдений"));
  EXPECT_TRUE(dialog->stateLabel()->text().startsWith(QStringLiteral("Подключение к ")));
  EXPECT_FALSE(dialog->connectButton()->isEnabled());
  EXPECT_TRUE(dialog->leaveButton()->isEnabled());
  EXPECT_TRUE(dialog->storeEdit()->isReadOnly());
  // The age tint's item, last; chosen, it turns the tint on, and again off.
  std::vector<QString> shown =
      RightPress(Record().ViewX, Record().ViewY, QStringLiteral("Давность наблюдений"));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown.back(), QStringLiteral("Давность наблюдений"));
  EXPECT_TRUE(window->isAgeTinted());
  platform.menuScripts.push_back([](QMenu& menu) -> QAction* {
    const QAction* age = menu.actions().back();
    EXPECT_TRUE(age->isCheckable());
    EXPECT_TRUE(age->isChecked());
    return nullptr;
  });
  Press(*MapPixel(*window, Record().ViewX, Record().ViewY), Qt::RightButton);
  RightPress(Record().ViewX, Record().ViewY, QStringLiteral("Давность наблюдений"));
  EXPECT_FALSE(window->isAgeTinted());
  // Left: the fields go, and the tint with them.
  RightPress(Record().ViewX, Record().ViewY, QStringLiteral("Давность наблюдений"));
  ASSERT_TRUE(window->isAgeTinted());
  QTest::mouseClick(dialog->leaveButton(), Qt::LeftButton);
  EXPECT_EQ(window->clanSession().status().link, ClanLink::kOff);
  EXPECT_FALSE(Status()->clanPanel()->isVisible());
  EXPECT_FALSE(Status()->seenPanel()->isVisible());
  EXPECT_FALSE(window->isAgeTinted());
  EXPECT_TRUE(dialog->connectButton()->isEnabled());
}

TEST_F(ClanWindowTest, AWrongConnectionIsToldAndNotJoined) {
  StartWindow();
  ClanDialog* dialog = OpenDialog();
  struct Case {
    const char* store;
    const char* player;
    const char* message;
  };
  const Case cases[] = {
      {"", "anna", "Укажите файл общей карты клана или адрес сервера PostgreSQL."},
      {"clan.db", "",
       "Имя игрока: от 1 до 40 букв, цифр и знаков «_» и «-», без пробелов и других знаков."},
      {"clan.db", "anna maria",
       "Имя игрока: от 1 до 40 букв, цифр и знаков «_» и «-», без пробелов и других знаков."},
  };
  for (const Case& c : cases) {
    platform.calls.clear();
    dialog->storeEdit()->setText(QString::fromUtf8(c.store));
    dialog->playerEdit()->setText(QString::fromUtf8(c.player));
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    EXPECT_EQ(platform.Messages(), std::vector<QString>{QString::fromUtf8(c.message)}) << c.store;
    EXPECT_EQ(window->clanSession().status().link, ClanLink::kOff);
  }
}

TEST_F(ClanWindowTest, AnAddressIsKeptWithoutItsPassword) {
  StartWindow();
  ClanDialog dialog(platform);
  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"postgresql://clan_anna:secret@db.example.org/clan?sslmode=verify-full",
       "postgresql://clan_anna@db.example.org/clan?sslmode=verify-full"},
      {"  host=db.example.org dbname=clan password=secret ", "host=db.example.org dbname=clan"},
      {"dbname=clan", "dbname=clan"},
  };
  for (const Case& c : cases) {
    dialog.storeEdit()->setText(QString::fromUtf8(c.typed));
    dialog.playerEdit()->setText(QStringLiteral("anna"));
    const std::optional<ClanConnection> connection = dialog.connection();
    ASSERT_TRUE(connection) << c.typed;
    EXPECT_EQ(connection->store, QString::fromUtf8(c.kept));
  }
  // A clan file by its absolute path; the browse button fills it in.
  platform.openAnswers = {QStringList{QStringLiteral("/clans/north.db")}};
  QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.storeEdit()->text(), QDir::toNativeSeparators("/clans/north.db"));
  dialog.storeEdit()->setText(QStringLiteral("sub/../north.db"));
  EXPECT_EQ(dialog.connection()->store,
            QDir::toNativeSeparators(QDir(Folder()).filePath("north.db")));
}

TEST_F(ClanWindowTest, TheDialogFollowsTheStatus) {
  StartWindow();
  ClanDialog dialog(platform);
  ClanStatus status;
  status.link = ClanLink::kConnected;
  status.connection = {QStringLiteral("postgresql://clan_anna@db/clan"), QStringLiteral("anna")};
  status.storeShown = QStringLiteral("postgresql://clan_anna@db/clan");
  status.waiting = 2;
  status.lastExchange = QDateTime(QDate(2026, 12, 17), QTime(14, 5, 33)).toMSecsSinceEpoch();
  dialog.showStatus(status);
  EXPECT_EQ(dialog.stateLabel()->text(),
            QStringLiteral("Подключено к postgresql://clan_anna@db/clan как anna"));
  EXPECT_EQ(dialog.waitingLabel()->text(), QStringLiteral("2 наблюдения ждут отправки"));
  EXPECT_EQ(dialog.exchangeLabel()->text(), QStringLiteral("Последний обмен: 17.12.2026 14:05:33"));
  EXPECT_TRUE(dialog.errorLabel()->isHidden());
  EXPECT_TRUE(dialog.newsButton()->isEnabled());
  status.link = ClanLink::kLost;
  status.waiting = 0;
  status.lastExchange = 0;
  status.refused = 5;
  status.lastError = QStringLiteral("сервер не отвечает");
  dialog.showStatus(status);
  EXPECT_EQ(dialog.stateLabel()->text(),
            QStringLiteral("Нет связи с postgresql://clan_anna@db/clan; подключение возобновится "
                           "само"));
  EXPECT_EQ(dialog.waitingLabel()->text(), QStringLiteral("Все наблюдения отправлены"));
  EXPECT_EQ(dialog.exchangeLabel()->text(), QStringLiteral("Обмена ещё не было"));
  EXPECT_EQ(dialog.errorLabel()->text(),
            QStringLiteral("сервер не отвечает\n5 наблюдений из общей карты отклонены как "
                           "неверные"));
}

TEST_F(ClanWindowTest, NewsListsNewestFirstAndADoubleClickGoesThere) {
  StartWindow();
  std::vector<std::pair<std::int32_t, std::int32_t>> went;
  const auto at = [](int day, int hour) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0)).toMSecsSinceEpoch();
  };
  NewsWindow news(
      {{3, 4, QStringLiteral("boris"), at(15, 9)},
       {-179, 179, QStringLiteral("Вера"), at(17, 12)},
       {10, -5, QStringLiteral("boris"), at(16, 8)}},
      at(14, 20),
      [&went](std::int32_t x, std::int32_t y) {
        went.push_back({x, y});
      },
      window.get());
  news.show();
  EXPECT_EQ(news.windowTitle(), QStringLiteral("Что нового"));
  EXPECT_EQ(news.summaryLabel()->text(),
            QStringLiteral("Изменено другими игроками с 14.12.2026 20:00: 3"));
  const QAbstractItemModel* model = news.newsView()->model();
  ASSERT_EQ(model->rowCount(), 3);
  const auto cell = [model](int row, int column) {
    return model->data(model->index(row, column)).toString();
  };
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Локация"));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Кто"));
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Когда"));
  EXPECT_EQ(cell(0, 0), QStringLiteral("[-179/179]"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("Вера"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("17.12.2026 12:00"));
  EXPECT_EQ(cell(1, 0), QStringLiteral("[10/-5]"));
  EXPECT_EQ(cell(2, 0), QStringLiteral("[3/4]"));
  QTableView* view = news.newsView();
  // Through the window system, which makes a double click of two quick clicks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&news));
  const QPoint second =
      view->viewport()->mapTo(&news, view->visualRect(model->index(1, 1)).center());
  QTest::mouseDClick(news.windowHandle(), Qt::LeftButton, {}, second);
  EXPECT_EQ(went, (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, -5}}));
  EXPECT_FALSE(news.isVisible());
}

TEST_F(ClanWindowTest, TheDialogsNewsButtonOpensTheWindowThatGoesToTheLocation) {
  StartWindow();
  ClanDialog* dialog = OpenDialog();
  window->clanSession().join({QStringLiteral("/clans/north.db"), QStringLiteral("anna")}, false, 0);
  ASSERT_TRUE(dialog->newsButton()->isEnabled());
  QTest::mouseClick(dialog->newsButton(), Qt::LeftButton);
  NewsWindow* news = window->newsWindow();
  ASSERT_NE(news, nullptr);
  EXPECT_TRUE(news->isVisible());
  EXPECT_FALSE(news->isModal());
  // The placeholder session knows of no news: the list is empty, over the clan's whole past.
  EXPECT_EQ(news->newsView()->model()->rowCount(), 0);
  EXPECT_EQ(news->summaryLabel()->text(), QStringLiteral("Изменено другими игроками: 0"));
}

}  // namespace
}  // namespace veldmap::ui::testing
