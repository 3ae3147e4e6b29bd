#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace veldmap::ui {

// A native path (as the core keeps it, in the file system's own encoding) for the widgets, and
// back.
inline QString FromNative(const std::string& path) {
  return QFile::decodeName(path.c_str());
}
inline std::string ToNative(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace veldmap::ui
