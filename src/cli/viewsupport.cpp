/*
 * Loads the settings for picture commands, starts Qt and writes finished images to disk. The
 * suffix of the output name selects the encoder, and the image is encoded in memory before the
 * target is opened. Failures in loading and saving go to stderr and come back as false.
 */
#include "cli/viewsupport.h"

#include <iostream>
#include <string_view>

#include "io/fileio.h"
#include "text/cp1251.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtGlobal>

#include "view/guiapp.h"
#endif

namespace veldmap::cli {

bool LoadViewSettings(const Args& args, ViewSettings& settings) {
  // Must come before ReadConfig, or the defaults would overwrite what the file set.
  SetDefaultParams(settings.config.MapParams);
  if (!args.Has("--config")) return true;
  const Message m = ReadConfig(args.Value("--config"), settings.config);
  if (m) {
    std::cerr << *m << '\n';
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
  // Installed before the application is created, so that messages from Qt's start-up already pass
  // through the filter.
  qInstallMessageHandler(QuietQtMessages);
  EnsureGuiApplication();
}

namespace {
// The suffix of the file name in `path`, in lower case; empty when it has none.
std::string SuffixOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "out.d/map" has no suffix, while
  // "out.d/map.PNG" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return QString::fromStdString(path.substr(dot + 1)).toLower().toStdString();
}
}  // namespace

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
  const std::string suffix = SuffixOf(path);
  if (suffix.empty()) return std::nullopt;
  for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
    if (format.toStdString() == suffix) return suffix;
  }
  return std::nullopt;
}

std::string UnknownPictureFormatText(const std::string& path) {
  std::string formats;
  for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
    formats += (formats.empty() ? "" : ", ") + format.toStdString();
  }
  return "no picture format is known for " + path + " (the name ends in one of: " + formats + ")";
}

bool SavePicture(const QImage& image, const std::string& path, const PictureFormat& format) {
  // Encoding into memory first means that an encoder failure returns before anything at the target
  // path is touched.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter encoder(&buffer, QByteArray::fromStdString(format));
  if (!encoder.write(image)) {
    std::cerr << "veldmap-cli: the picture could not be encoded as " << format << '\n';
    return false;
  }
  fileio::SafeWriter out;
  Message failure = out.Open(path);
  if (!failure) {
    out.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Reached only when Open succeeded, so `failure` holds the message of whichever step failed
    // first.
    failure = out.Commit();
  }
  if (failure) PrintMessage(*failure);
  return !failure;
}
#endif

}  // namespace veldmap::cli
