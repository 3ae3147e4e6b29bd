/*
 * Shows the merge policies as radio groups and reads them back. Each button's id is its position
 * in the item list, and that number is cast from and to the policy enums, so reordering the
 * captions changes what a choice means. The dialog touches no map: Options() reads the widgets as
 * they stand, whether the dialog was accepted or rejected, so the caller has to look at the result
 * first.
 */
#include "ui/mergedialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace veldmap::ui {
namespace {

constexpr const char* kPreferenceHint =
    "Какой карте отдавать предпочтение при возникновении несоответствий";

// A radio group with its items numbered from 0 and item `checked` chosen.
QButtonGroup* AddRadioGroup(QDialog* dialog, QVBoxLayout* layout, const char* title,
                            std::initializer_list<const char*> items, int checked) {
  auto* box = new QGroupBox(QString::fromUtf8(title), dialog);
  box->setToolTip(QString::fromUtf8(kPreferenceHint));
  auto* boxLayout = new QVBoxLayout(box);
  // A child of the box, so it is deleted with it. Button groups are exclusive by default: checking
  // one button unchecks the others.
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const char* text : items) {
    auto* button = new QRadioButton(QString::fromUtf8(text), box);
    group->addButton(button, id);
    boxLayout->addWidget(button);
    ++id;
  }
  // A number without a button falls back to the first item: 2 in the two-item terrain group
  // selects item 0.
  if (QAbstractButton* button = group->button(checked))
    button->setChecked(true);
  else
    group->button(0)->setChecked(true);
  layout->addWidget(box);
  return group;
}

}  // namespace

MergeDialog::MergeDialog(const TMergeOptions& options, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Наложение карт"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  terrainGroup =
      AddRadioGroup(this, layout, "Ландшафт", {"доверять старой карте", "доверять новой карте"},
                    static_cast<int>(options.TerrainPolicy));
  barrierGroup =
      AddRadioGroup(this, layout, "Заслоны",
                    {"доверять старой карте", "доверять новой карте", "брать максимальный"},
                    static_cast<int>(options.BarrierPolicy));
  radiationGroup =
      AddRadioGroup(this, layout, "Радиация",
                    {"доверять старой карте", "доверять новой карте", "брать максимальную"},
                    static_cast<int>(options.RadiationPolicy));
  optimizeRoadsCheck = new QCheckBox(QString::fromUtf8("Оптимизация структуры дорог"), this);
  optimizeRoadsCheck->setToolTip(
      QString::fromUtf8("Структура дорог в местах их пересечения будет упрощена"));
  optimizeRoadsCheck->setChecked(options.OptimizeRoads);
  // Though hidden, the box still carries the option, so Options() returns the value the dialog was
  // given.
  optimizeRoadsCheck->setVisible(false);
  layout->addWidget(optimizeRoadsCheck);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

// checkedId() is -1 when nothing is checked; AddRadioGroup checks one button in each group and a
// click cannot clear an exclusive group, so the casts receive an item number.
TMergeOptions MergeDialog::Options() const {
  TMergeOptions options;
  options.TerrainPolicy = static_cast<TerrainPolicy>(terrainGroup->checkedId());
  options.BarrierPolicy = static_cast<LevelPolicy>(barrierGroup->checkedId());
  options.RadiationPolicy = static_cast<LevelPolicy>(radiationGroup->checkedId());
  options.OptimizeRoads = optimizeRoadsCheck->isChecked();
  return options;
}

}  // namespace veldmap::ui
