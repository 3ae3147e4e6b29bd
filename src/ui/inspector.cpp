// The location inspector: the controls of the current location and their edits. Every edit
// writes its layer at once and redraws what shows that layer.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <string>
#include <vector>

#include "model/descriptionedit.h"
#include "text/cp1251.h"
#include "ui/mainwindow.h"
#include "ui/pressarea.h"

namespace veldmap::ui {
namespace {

// The bit of each check list item, for the buildings and the monsters alike: the last item
// stands for 128, so a bit 64 has no item and goes at the first edit through the list.
constexpr int kItemBits[] = {kDome, kMine, kPlant, kLab, kOffice, kPortal, kOtherBuilding};

// The road panel inside the inspector panel, and its click areas: three columns of 13, 16 and
// 13 pixels, three rows of 12.
constexpr QRect kRoadPanelRect(144, 64, kRoadPanelWidth, kRoadPanelHeight);
constexpr int kRoadSideColumn = 13;
constexpr int kRoadRow = 12;

// The marker picker is a 4 x 4 grid of cells 11 pixels apart.
constexpr int kMarkerCell = 11;
constexpr int kMarkerColumns = 4;
constexpr int kMarkerCount = 16;

int CheckedMask(const QListWidget& list) {
  int mask = 0;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->checkState() == Qt::Checked) mask |= kItemBits[i];
  }
  return mask;
}

void ShowMask(QListWidget& list, int mask) {
  for (int i = 0; i < list.count(); ++i) {
    list.item(i)->setCheckState((mask & kItemBits[i]) != 0 ? Qt::Checked : Qt::Unchecked);
  }
}

// -1, 0 or 1: which third of the road panel a pixel offset lies in.
int RoadThird(int offset, int size, int side) {
  if (offset < side) return -1;
  if (offset >= size - side) return 1;
  return 0;
}

// The memo shows every line followed by a line break, as the description lists are written;
// so the empty line after the last break is not a line, and an empty memo holds none.
QString MemoText(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) {
    text += QString::fromStdString(Cp1251ToUtf8(line)) + QLatin1Char('\n');
  }
  return text;
}

std::vector<std::string> MemoLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.last().isEmpty()) lines.removeLast();
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& line : lines) bytes.push_back(Utf8ToCp1251(line.toStdString()));
  return bytes;
}

void SetMemoColor(QPlainTextEdit& memo, const QColor& color) {
  QPalette palette = memo.palette();
  palette.setColor(QPalette::Base, color);
  memo.setPalette(palette);
}

}  // namespace

void MainWindow::ShowLocation() {
  Updating = true;
  const std::int32_t x = CurrentX;
  const std::int32_t y = CurrentY;
  for (int i = 0; i < buildingsList->count(); ++i) {
    const bool built = Map->HasBuildings(x, y, kItemBits[i]) != 0;
    buildingsList->item(i)->setCheckState(built ? Qt::Checked : Qt::Unchecked);
  }
  ShowMask(*monstersList, Map->GetMonsters(x, y));
  barrierSpin->setValue(Map->GetBarrier(x, y));
  radiationSpin->setValue(Map->GetRadiation(x, y));
  const int terrain = Map->GetTerrain(x, y);
  for (std::size_t k = 0; k < groundButtons.size(); ++k) {
    groundButtons[k]->setText(static_cast<int>(k) == terrain ? QStringLiteral("X") : QString());
  }
  setWindowTitle(QStringLiteral("%1 : %2").arg(x).arg(y));
  xEdit->setText(QString::number(x));
  yEdit->setText(QString::number(y));
  descriptionMemo->setPlainText(InGrid(x, y) ? MemoText(Map->Descriptions(x, y).Lines())
                                             : QString());
  highwayCheck->setChecked(Map->GetRoads(x, y) >= kHighwayBit);
  DrawRoadPanel();
  Updating = false;
}

void MainWindow::setTerrain(int terrain) {
  Map->SetTerrain(CurrentX, CurrentY, terrain);
  Map->ApplyGroundRule(CurrentX, CurrentY);
  BuildMiniMap();
  PaintMiniMap();
  DrawMap();
  // The ground rule may have changed the barrier.
  ShowLocation();
}

void MainWindow::storeRadiation(int value) {
  if (Updating) return;
  Map->SetRadiation(CurrentX, CurrentY, value);
  DrawMap();
}

void MainWindow::storeBarrier(int value) {
  if (Updating) return;
  Map->SetBarrier(CurrentX, CurrentY, value);
  DrawMap();
}

void MainWindow::storeBuildings() {
  if (Updating) return;
  Map->SetBuildings(CurrentX, CurrentY, CheckedMask(*buildingsList));
  BuildMiniMap();
  PaintMiniMap();
  DrawMap();
}

void MainWindow::storeMonsters() {
  if (Updating) return;
  // The views show no monsters: nothing to redraw.
  Map->SetMonsters(CurrentX, CurrentY, CheckedMask(*monstersList));
}

void MainWindow::storeHighway() {
  if (Updating) return;
  const int links = Map->GetRoads(CurrentX, CurrentY) & (kHighwayBit - 1);
  Map->SetRoads(CurrentX, CurrentY, (highwayCheck->isChecked() ? kHighwayBit : 0) + links);
  DrawRoadPanel();
  BuildMiniMap();
  PaintMiniMap();
  DrawMap();
}

void MainWindow::pressInspectorPanel(QPoint pos) {
  setWindowTitle(QStringLiteral("%1:%2").arg(pos.x()).arg(pos.y()));
  if (!kRoadPanelRect.contains(pos)) return;
  const int dx =
      RoadThird(pos.x() - kRoadPanelRect.left(), kRoadPanelRect.width(), kRoadSideColumn);
  const int dy = RoadThird(pos.y() - kRoadPanelRect.top(), kRoadPanelRect.height(), kRoadRow);
  // The link of this location only: the neighbour's link back is its own edit.
  Map->SetRoads(CurrentX, CurrentY, Map->GetRoads(CurrentX, CurrentY) ^ RoadBit(dx, dy));
  DrawRoadPanel();
  BuildMiniMap();
  PaintMiniMap();
  DrawMap();
}

void MainWindow::pickMarker(QPoint pos) {
  if (pos.x() >= 0 && pos.y() >= 0) {
    const int index = (pos.y() / kMarkerCell) * kMarkerColumns + pos.x() / kMarkerCell;
    if (index < kMarkerCount) Map->SetMarker(CurrentX, CurrentY, index);
  }
  DrawMap();
}

void MainWindow::beginDescriptionEdit() {
  SetMemoColor(*descriptionMemo, Qt::white);
}

void MainWindow::storeDescriptions() {
  // Leaving the memo counts as a change, whether or not the text changed.
  Map->Modified = true;
  const std::vector<std::string> typed = MemoLines(descriptionMemo->toPlainText());
  std::vector<std::string> lines = typed;
  const std::vector<std::string> kept = TidyDescriptionLines(lines);
  if (InGrid(CurrentX, CurrentY)) Map->Descriptions(CurrentX, CurrentY).Assign(kept);
  // The lines that went stay in the memo as blanks until it is filled again.
  if (lines != typed) descriptionMemo->setPlainText(MemoText(lines));
  SetMemoColor(*descriptionMemo, QColor::fromRgb(kButtonFace));
}

}  // namespace veldmap::ui
