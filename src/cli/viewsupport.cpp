#include "cli/viewsupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "text/cp1251.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include "view/guiapp.h"
#endif

namespace veldmap::cli {

bool LoadViewSettings(const Args& args, ViewSettings& settings) {
  SetDefaultParams(settings.config.MapParams);
  if (!args.Has("--config")) return true;
  const Message m = ReadConfig(args.Value("--config"), settings.config);
  if (m) {
    std::cerr << Cp1251ToUtf8(*m) << '\n';
    return false;
  }
  return true;
}

#ifdef VELDMAP_HAVE_VIEW
namespace {
// Qt's own notes (a missing runtime folder and the like) are no messages of the program.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << '\n';
}
}  // namespace

void StartGui() {
  qInstallMessageHandler(QuietQtMessages);
  EnsureGuiApplication();
}

bool SavePng(const QImage& image, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    std::cerr << "veldmap-cli: the picture could not be encoded\n";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::cerr << std::strerror(errno) << '\n';
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(bytes.size());
  const bool written = std::fwrite(bytes.constData(), 1, size, f) == size;
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::cerr << std::strerror(written ? errno : writeErrno) << '\n';
    return false;
  }
  return true;
}
#endif

}  // namespace veldmap::cli
