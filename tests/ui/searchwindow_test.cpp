/*
 * Checks a window that searches the map's description lines for the typed words, lists the
 * matching locations and hands the chosen one to a callback. The fixture holds the map, a platform
 * double that records messages and the list the callback appends to; Open builds a shown, active
 * window over them. Tests put text into the search box, then read the grid, its header and the
 * pane below it through the window's accessors. The last search text outlives its window, so it is
 * reset before each test. Double clicks follow the key cell of a row, which the user may have
 * edited.
 */
#include "ui/searchwindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogtesting.h"
#include "model/tmap.h"
#include "text/cp1251.h"
#include "ui/searchresultsmodel.h"

namespace veldmap::ui {
namespace {

using test::EnsureWidgetApplication;
using test::StrictPlatform;
using test::TypeText;
using Location = std::pair<std::int32_t, std::int32_t>;
using Locations = std::vector<Location>;

class SearchWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureWidgetApplication(); }
  void SetUp() override {
    // The kept text belongs to the class and not to a window, so without this a test would open
    // with the text left by the one before it.
    SearchWindow::ResetKeptSearchText();
    Describe(1, 1, {"Шахта урана"});
    Describe(2, 2, {"Что это?"});
    Describe(3, 3, {"шалаш", "дорога на север"});
    // The negative x comes last here but must be listed first, and two of its four lines match
    // "шахта", so this location tests both the order and the choice of the line shown.
    Describe(-5, 7, {"шахта", "пусто", "шахта 2", "конец"});
    Describe(180, 0, {"Портал [0/0]"});
  }

  void Describe(std::int32_t x, std::int32_t y, const std::vector<const char*>& lines) {
    // The literals are UTF-8 while the map is given CP1251 bytes. Lines are appended, so a second
    // call for a location adds to what SetUp put there.
    for (const char* line : lines) map_->Descriptions(x, y).Add(Utf8ToCp1251(line));
  }

  // The callback captures the fixture, so a window must not outlive its test; the tests keep it in
  // a local variable.
  std::unique_ptr<SearchWindow> Open() {
    auto window = std::make_unique<SearchWindow>(
        *map_, platform_, [this](std::int32_t x, std::int32_t y) { wentTo_.emplace_back(x, y); });
    window->show();
    QApplication::setActiveWindow(window.get());
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
    // void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
  }

  // Column 1's heading carries the number of locations found.
  static QString Header(const SearchWindow& window) {
    return window.resultsView()->model()->headerData(1, Qt::Horizontal).toString();
  }
  static QString Cell(const SearchWindow& window, int row, int column) {
    const QAbstractItemModel* model = window.resultsView()->model();
    return model->data(model->index(row, column)).toString();
  }
  // Counts the model's rows, which is 1 and not 0 when nothing is found, since an empty row is
  // shown then. Compare with Listed, which is empty in that case.
  static int Rows(const SearchWindow& window) { return window.resultsView()->model()->rowCount(); }
  // The locations the grid lists, read back from its key cells.
  static Locations Listed(const SearchWindow& window) {
    Locations listed;
    // Reads the model's results and not its rows, so the empty row shown for no results adds
    // nothing here.
    for (const SearchResult& r : window.resultsModel()->Results()) listed.emplace_back(r.x, r.y);
    return listed;
  }
  static QPoint CellCentre(const SearchWindow& window, int row, int column) {
    QTableView* view = window.resultsView();
    // visualRect is in viewport coordinates and follows the scroll position, so the row must be
    // scrolled into view before its centre can be clicked.
    return view->visualRect(view->model()->index(row, column)).center();
  }
  // Clicks go through the window system, which makes a double click of two quick clicks.
  static void Click(const SearchWindow& window, int row) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, InWindow(window, row));
  }
  static void DoubleClick(const SearchWindow& window, int row) {
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, InWindow(window, row));
  }
  static QPoint InWindow(const SearchWindow& window, int row) {
    // Native window events take window coordinates, so the point is mapped out of the viewport;
    // otherwise the heading and the widgets above the grid would shift the click to another row.
    return window.resultsView()->viewport()->mapTo(&window, CellCentre(window, row, 0));
  }
  // Edits a cell in place as the user does: select it, F2, replace the text, Return.
  static void EditCell(const SearchWindow& window, int row, int column, const QString& text) {
    QTableView* view = window.resultsView();
    // Sent straight to the viewport widget, unlike Click; it makes the cell current, which F2
    // needs to know what to edit.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellCentre(window, row, column));
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    // If F2 opened no editor, the focus would still be on the view and the typing would go to the
    // grid. The assertion leaves only this helper, and the calling test goes on.
    ASSERT_NE(editor, view);
    // The old text is removed explicitly, because typing an empty text replaces nothing, and one
    // of the edited keys is empty.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the edited text back from its editor on its next turn.
    QCoreApplication::processEvents();
  }
  static QString Description(const SearchWindow& window) {
    return window.descriptionView()->toPlainText();
  }

  std::unique_ptr<TMap> map_ = std::make_unique<TMap>();
  StrictPlatform platform_;
  Locations wentTo_;
};

TEST_F(SearchWindowTest, FirstWindowOpensEmptyWithTheGreyPrompt) {
  // Lines holding the prompt's words: the prompt is no search, so none of them is listed.
  Describe(10, -20, {"старые ЧАСТИ машин"});
  Describe(11, -20, {"для всех"});
  // The window opens after the extra lines are in the map, so a search for the prompt's words
  // would find them.
  const auto window = Open();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Поиск объектов на карте по их описанию"));
  EXPECT_EQ(window->searchBox()->text(), QString());
  EXPECT_EQ(window->searchBox()->placeholderText(),
            QString::fromUtf8("слова или части слов для поиска"));
  EXPECT_EQ(Listed(*window), Locations{});
  EXPECT_EQ(window->resultsView()->model()->headerData(0, Qt::Horizontal).toString(),
            QString::fromUtf8("Локация"));
  EXPECT_EQ(Header(*window), QString::fromUtf8("Найденное описание (всего 0)"));
  EXPECT_EQ(Description(*window), QString());
  // A typed word is the whole search.
  TypeText(window->searchBox(), QString::fromUtf8("машин"));
  EXPECT_EQ(window->searchBox()->text(), QString::fromUtf8("машин"));
  // "машин" is the last word of the line at 10/-20 and isn't in "для всех", so one location
  // remains.
  EXPECT_EQ(Listed(*window), (Locations{{10, -20}}));
  EXPECT_EQ(Header(*window), QString::fromUtf8("Найденное описание (всего 1)"));
  EXPECT_EQ(Cell(*window, 0, 0), QString::fromUtf8("[10/-20]"));
  EXPECT_EQ(Cell(*window, 0, 1), QString::fromUtf8("СТАРЫЕ ЧАСТИ МАШИН"));
  // The first result is shown below at once.
  EXPECT_EQ(Description(*window), QString::fromUtf8("старые ЧАСТИ машин"));
}

TEST_F(SearchWindowTest, EveryKeystrokeSearchesAgain) {
  const auto window = Open();
  window->searchBox()->clear();
  EXPECT_EQ(Header(*window), QString::fromUtf8("Найденное описание (всего 0)"));
  struct Step {
    const char* typed;
    Locations listed;
  };
  // The keys add up to "ш", "ша", "шах", "шах " and "шах ?". "шах" drops 3/3, whose word is
  // "шалаш". The blank ends the word without changing the result, and "?" starts a second one: a
  // location is listed if it matches either word, so 2/2 joins between 1/1 and nothing else.
  const Step steps[] = {
      {"ш", {{-5, 7}, {1, 1}, {3, 3}}}, {"а", {{-5, 7}, {1, 1}, {3, 3}}}, {"х", {{-5, 7}, {1, 1}}},
      {" ", {{-5, 7}, {1, 1}}},         {"?", {{-5, 7}, {1, 1}, {2, 2}}},
  };
  for (const Step& step : steps) {
    TypeText(window->searchBox(), QString::fromUtf8(step.typed));
    const std::string text = window->searchBox()->text().toStdString();
    EXPECT_EQ(Listed(*window), step.listed) << text;
    EXPECT_EQ(Header(*window),
              QString::fromUtf8("Найденное описание (всего %1)").arg(step.listed.size()))
        << text;
    EXPECT_EQ(Rows(*window), static_cast<int>(step.listed.size())) << text;
  }
  // Each location once, with its last matching line upper-cased, in order of x, then y.
  EXPECT_EQ(Cell(*window, 0, 0), QString::fromUtf8("[-5/7]"));
  // Both "шахта" and "шахта 2" match at -5/7; the later line is the one shown.
  EXPECT_EQ(Cell(*window, 0, 1), QString::fromUtf8("ШАХТА 2"));
  EXPECT_EQ(Cell(*window, 1, 1), QString::fromUtf8("ШАХТА УРАНА"));
  EXPECT_EQ(Cell(*window, 2, 0), QString::fromUtf8("[2/2]"));
  EXPECT_EQ(Cell(*window, 2, 1), QString::fromUtf8("ЧТО ЭТО?"));
}

TEST_F(SearchWindowTest, ClickShowsTheLinesOfTheRowsLocation) {
  const auto window = Open();
  window->searchBox()->setText(QString::fromUtf8("шахта шалаш"));
  ASSERT_EQ(Listed(*window), (Locations{{-5, 7}, {1, 1}, {3, 3}}));
  // Row 2 is clicked first because the first result is shown without a click, so starting with row
  // 0 would prove nothing.
  Click(*window, 2);
  // The pane gives all lines of the location in their stored order and case, including "дорога на
  // север", which matches no search word.
  EXPECT_EQ(Description(*window), QString::fromUtf8("шалаш\nдорога на север"));
  Click(*window, 0);
  EXPECT_EQ(Description(*window), QString::fromUtf8("шахта\nпусто\nшахта 2\nконец"));
  EXPECT_TRUE(window->isVisible());
  // A single click only shows the lines; it doesn't call the callback.
  EXPECT_TRUE(wentTo_.empty());
}

TEST_F(SearchWindowTest, DoubleClickGoesToTheResultAndCloses) {
  struct Case {
    const char* text;
    int row;
    Location expected;
  };
  // Rows are sorted by x, so "шахта" has -5/7 in row 0 and 1/1 in row 1. The "портал" line lies at
  // 180/0 and names 0/0 in its text; the location it lies at is the one to go to.
  const Case cases[] = {
      {"шахта", 1, {1, 1}},
      {"шахта", 0, {-5, 7}},
      {"портал", 0, {180, 0}},  // the outer ring is searched and gone to as well
  };
  for (const Case& c : cases) {
    // The fixture's list outlasts the loop's windows, so the previous case's visit has to be
    // removed.
    wentTo_.clear();
    const auto window = Open();
    window->searchBox()->setText(QString::fromUtf8(c.text));
    DoubleClick(*window, c.row);
    EXPECT_EQ(wentTo_, Locations{c.expected}) << c.text << " row " << c.row;
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(platform_.Messages().empty());
  }
}

TEST_F(SearchWindowTest, NextWindowOpensWithTheLastText) {
  {
    // The inner block destroys the first window before the second is opened, so the text can't
    // come from a window that is still alive.
    const auto first = Open();
    first->searchBox()->clear();
    TypeText(first->searchBox(), QString::fromUtf8("шалаш 中"));
    // Closing without a choice must keep the text too.
    first->reject();
  }
  EXPECT_EQ(SearchWindow::KeptSearchText(), QString::fromUtf8("шалаш 中"));
  const auto second = Open();
  EXPECT_EQ(second->searchBox()->text(), QString::fromUtf8("шалаш 中"));
  // The kept text is searched for as the window opens, without a key being typed. The character
  // that the code page lacks adds no results but stays in the box.
  EXPECT_EQ(Listed(*second), (Locations{{3, 3}}));
}

TEST_F(SearchWindowTest, HostileSearchTexts) {
  QString words;
  for (int i = 0; i < 1500; ++i) words += QString::fromUtf8("портал ");  // 10,500 characters
  QString twentyOne;
  // Ends with a blank after "w20", so that a word appended to it is the 21st.
  for (int i = 1; i <= 20; ++i) twentyOne += QStringLiteral("w%1 ").arg(i);
  struct Case {
    const char* what;
    QString text;
    Locations listed;
  };
  // A character missing from CP1251 must not turn into "?", or "中" would find "Что это?" at 2/2.
  // It spoils the whole word it stands in: "шал" followed by half a surrogate pair must not find
  // "шалаш". Control characters are dropped at the ends but break a match inside a word. Twenty
  // words are searched for: section 0 to 18 keeps w1 to w19, which makes "шалаш" the 20th.
  const Case cases[] = {
      {"empty", QString(), {}},
      {"only spaces", QStringLiteral("      "), {}},
      {"control characters at the ends", QString::fromUtf8("\t\x01шалаш\x1f\n"), {{3, 3}}},
      {"a control character inside a word", QString::fromUtf8("ша\x01лаш"), {}},
      {"a character the code page lacks", QString::fromUtf8("中"), {}},
      {"one inside a word", QString::fromUtf8("ша中лаш"), {}},
      {"a real question mark still matches", QString::fromUtf8("? 中"), {{2, 2}}},
      {"an emoji", QString::fromUtf8("\xF0\x9F\x98\x80"), {}},
      {"half of a surrogate pair", QString(QChar(0xD800)), {}},
      {"half of a surrogate pair after a word", QString::fromUtf8("шал") + QChar(0xDC00), {}},
      {"10,000 characters after a word",
       QString::fromUtf8("шалаш ") + QString(10000, QChar(0x436)),
       {{3, 3}}},
      {"10,000 letters in one word", QString(10000, QChar(0x448)), {}},
      {"10,500 characters of words", words, {{180, 0}}},
      {"the 21st word is not searched for", twentyOne + QString::fromUtf8("шалаш"), {}},
      {"the 20th word is",
       twentyOne.section(QLatin1Char(' '), 0, 18) + QString::fromUtf8(" шалаш"),
       {{3, 3}}},
  };
  // One window serves all cases, so each search must also clear away the results of the one
  // before.
  const auto window = Open();
  for (const Case& c : cases) {
    window->searchBox()->setText(c.text);
    EXPECT_EQ(Listed(*window), c.listed) << c.what;
    EXPECT_EQ(Header(*window),
              QString::fromUtf8("Найденное описание (всего %1)").arg(c.listed.size()))
        << c.what;
    // The text is kept exactly as entered, with its blanks, control characters and unusable
    // characters.
    EXPECT_EQ(SearchWindow::KeptSearchText(), c.text) << c.what;
  }
}

TEST_F(SearchWindowTest, NothingFoundLeavesOneEmptyRowThatGoesNowhere) {
  const auto window = Open();
  window->searchBox()->setText(QStringLiteral("   "));
  // The cells and clicks below need row 0, so the test stops if the empty row is missing.
  ASSERT_EQ(Rows(*window), 1);
  EXPECT_EQ(Cell(*window, 0, 0), QString());
  EXPECT_EQ(Cell(*window, 0, 1), QString());
  Click(*window, 0);
  EXPECT_EQ(Description(*window), QString());
  // With no location in the key cell the user gets a message, the callback isn't called and the
  // window stays open.
  DoubleClick(*window, 0);
  EXPECT_TRUE(wentTo_.empty());
  EXPECT_EQ(platform_.Messages(), std::vector<QString>{QString::fromUtf8("В ячейке нет локации")});
  EXPECT_TRUE(window->isVisible());
}

TEST_F(SearchWindowTest, EditedKeyCellThatNamesNoLocationIsNotFollowed) {
  struct Case {
    const char* edited;
    bool goes;
    Location location;
  };
  // The key is read strictly: "[1 / 1]" is refused for its blanks, although 1/1 is the row's own
  // location. "[5/-6]" shows that the edited cell decides where to go, not the result the row was
  // built from.
  const Case cases[] = {
      {"abc", false, {}},     {"", false, {}},
      {"[1/x]", false, {}},    // the x reads, the y does not: nothing moves at all
      {"[200/0]", false, {}},  // reads, but lies outside the world
      {"[1 / 1]", false, {}}, {"[5/-6]", true, {5, -6}},  // another location's key is followed
  };
  for (const Case& c : cases) {
    // The recorded calls and visits belong to the fixture, so both are emptied to keep one case's
    // message from counting in the next.
    platform_.calls.clear();
    wentTo_.clear();
    const auto window = Open();
    window->searchBox()->setText(QString::fromUtf8("шахта"));
    // Row 1 is 1/1, since -5/7 sorts before it.
    EditCell(*window, 1, 0, QString::fromUtf8(c.edited));
    EXPECT_EQ(Cell(*window, 1, 0), QString::fromUtf8(c.edited));
    // A click on the edited row shows nothing.
    Click(*window, 1);
    if (!c.goes) {
      EXPECT_EQ(Description(*window), QString()) << c.edited;
    }
    DoubleClick(*window, 1);
    if (c.goes) {
      EXPECT_EQ(wentTo_, Locations{c.location}) << c.edited;
      EXPECT_TRUE(platform_.Messages().empty()) << c.edited;
      EXPECT_FALSE(window->isVisible()) << c.edited;
    } else {
      EXPECT_TRUE(wentTo_.empty()) << c.edited;
      EXPECT_EQ(platform_.Messages(),
                std::vector<QString>{QString::fromUtf8("В ячейке нет локации")})
          << c.edited;
      EXPECT_TRUE(window->isVisible()) << c.edited;
    }
  }
}

TEST_F(SearchWindowTest, EditedLineCellKeepsTheRowsLocation) {
  const auto window = Open();
  window->searchBox()->setText(QString::fromUtf8("шалаш"));
  // Only the key cell in column 0 decides the target, so a new text in column 1 leaves the row at
  // 3/3.
  EditCell(*window, 0, 1, QString::fromUtf8("моя заметка"));
  EXPECT_EQ(Cell(*window, 0, 1), QString::fromUtf8("моя заметка"));
  DoubleClick(*window, 0);
  EXPECT_EQ(wentTo_, (Locations{{3, 3}}));
}

TEST_F(SearchWindowTest, NextSearchDropsTheEditedCells) {
  const auto window = Open();
  window->searchBox()->setText(QString::fromUtf8("шалаш"));
  EditCell(*window, 0, 0, QStringLiteral("abc"));
  // The added blank changes the text but not its words, so the result is the same; the row must
  // still be rebuilt, which brings back the key that "abc" had replaced.
  TypeText(window->searchBox(), QStringLiteral(" "));
  EXPECT_EQ(Cell(*window, 0, 0), QString::fromUtf8("[3/3]"));
}

TEST_F(SearchWindowTest, EveryLocationOfTheWorldListed) {
  for (int x = kMinCoord; x <= kMaxCoord; ++x) {
    // "Portal" is ASCII, which has the same bytes in CP1251, so it needs no conversion. Locations
    // already described by SetUp get one more line and still count once.
    for (int y = kMinCoord; y <= kMaxCoord; ++y) map_->Descriptions(x, y).Add("Portal");
  }
  const auto window = Open();
  window->searchBox()->setText(QStringLiteral("port"));
  // Both coordinates run from -180 to 180, which is 361 values each, and 361 * 361 = 130321.
  EXPECT_EQ(Header(*window), QString::fromUtf8("Найденное описание (всего 130321)"));
  ASSERT_EQ(Rows(*window), kLocations);
  EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("[-180/-180]"));
  EXPECT_EQ(Cell(*window, kLocations - 1, 0), QStringLiteral("[180/180]"));
  window->resultsView()->scrollToBottom();
  // Asks which row lies at the viewport's bottom edge. rowAt gives -1 where there is no row, and a
  // grid that couldn't scroll to its end would give a smaller number; both fail the check below.
  const int last = window->resultsView()->rowAt(window->resultsView()->viewport()->height() - 1);
  EXPECT_GT(last, kLocations - 20);
}

TEST_F(SearchWindowTest, SearchBoxFollowsTheWindowsWidth) {
  const auto window = Open();
  window->resize(500, 400);
  const int left = window->searchBox()->x();
  EXPECT_GE(left, 176);
  // The box takes the width that is left, less 12 at the right edge: starting at 176 it would be
  // 500 - 176 - 12 = 312 wide.
  EXPECT_EQ(window->searchBox()->geometry(), QRect(left, 8, 500 - left - 12, 21));
  // The pane keeps its height of 121 at the bottom and spans the window, so here its top is at
  // 279.
  EXPECT_EQ(window->descriptionView()->geometry(), QRect(0, 400 - 121, 500, 121));
}

}  // namespace
}  // namespace veldmap::ui
