#include "ui/widgettext.h"

#include <QList>

#include "text/cp1251.h"

namespace veldmap::ui {

QString FromCp1251(std::string_view bytes) {
  return QString::fromStdString(Cp1251ToUtf8(bytes));
}

std::string ToUtf8(const QString& text) {
  // toUcs4 turns every unpaired surrogate into U+FFFD.
  const QList<uint> codes = text.toUcs4();
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size())
      .toStdString();
}

}  // namespace veldmap::ui
