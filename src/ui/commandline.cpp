/*
 * Turns the program's arguments into a CommandLine: either a start with an optional map file, or a
 * text to show with its stream and exit status. ArgumentsOf decodes argv into the list that
 * ParseCommandLine checks. Nothing is printed here and the process is not ended; that is left to
 * the caller.
 */
#include "ui/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <array>

#include "ui/application.h"

namespace veldmap::ui {
namespace {

constexpr int kUsageStatus = 2;

struct ShownOption {
  const char* shortName;
  const char* longName;
  const char* help;
};

// Feeds both the parser and the help text, but a new row also needs its own isSet branch in
// ParseCommandLine to have an effect.
constexpr std::array<ShownOption, 2> kShownOptions = {{
    {"h", "help", "Show this help and exit."},
    {"v", "version", "Show the version and exit."},
}};

// Options QApplication reads itself; they are accepted here so that the program can be started
// the ways every Qt program can ("veldmap -platform offscreen map.qdm").
constexpr std::array<const char*, 10> kQtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin",      "display",
    "geometry", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "style"};
// These take no value, so in "-reverse map.qdm" the second word is still the FILE.
constexpr std::array<const char*, 3> kQtFlagOptions = {"reverse", "nograb", "dograb"};

QString HelpText() {
  QString text = QStringLiteral(
      "Usage: veldmap [options] [FILE]\n"
      "Veldmark Map, the map keeper of the Veldmark world.\n"
      "\n"
      "FILE, a map file (.qdm or XML), is opened at start-up in place of the map file of the\n"
      "settings; a FILE that does not exist starts an empty map that is saved to it.\n"
      "A word \"--\" ends the options, so FILE may start with \"-\".\n"
      "\n"
      "Options:\n");
  for (const ShownOption& o : kShownOptions) {
    const QString names =
        QStringLiteral("  -%1, --%2").arg(QLatin1String(o.shortName), QLatin1String(o.longName));
    // Pads the names to a column of 18: "  -h, --help" has 12 characters and gets 6 spaces. Longer
    // names are not cut, but would touch their help.
    text += names.leftJustified(18) + QLatin1String(o.help) + QLatin1Char('\n');
  }
  text += QStringLiteral(
      "\nQt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n");
  return text;
}

CommandLine Finish(QString text, bool toStderr, int status) {
  CommandLine line;
  line.start = false;
  line.text = std::move(text);
  line.toStderr = toStderr;
  line.status = status;
  return line;
}

// One line, whatever the words of the command line hold.
CommandLine UsageError(QString message) {
  message.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Finish(QStringLiteral("veldmap: %1 (see --help)\n").arg(message), true, kUsageStatus);
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-platform" and its like are single words, as Qt spells them.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const ShownOption& o : kShownOptions) {
    parser.addOption(QCommandLineOption({QLatin1String(o.shortName), QLatin1String(o.longName)},
                                        QLatin1String(o.help)));
  }
  for (const char* name : kQtValueOptions) {
    // The value name makes the parser take the next word along: in "-platform offscreen map.qdm"
    // only map.qdm is positional. Without it both words would count as files and be refused.
    parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
  }
  for (const char* name : kQtFlagOptions) parser.addOption(QCommandLineOption(QLatin1String(name)));
  parser.addPositionalArgument(QStringLiteral("FILE"), QString(), QStringLiteral("[FILE]"));

  // Unlike process(), parse() reports failure instead of ending the program. Errors come first, so
  // "--help" beside an unknown option is a usage error, while "--help a b" still shows the help.
  if (!parser.parse(arguments)) return UsageError(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) return Finish(HelpText(), false, 0);
  if (parser.isSet(QStringLiteral("version"))) {
    return Finish(QStringLiteral("veldmap %1\n").arg(VersionText()), false, 0);
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    return UsageError(QStringLiteral("one map FILE at most, %1 given").arg(files.size()));
  }
  CommandLine line;
  if (!files.isEmpty()) {
    // An empty word, as from an unset variable in quotes, is refused rather than taken for no
    // FILE.
    if (files.front().isEmpty()) return UsageError(QStringLiteral("the FILE name is empty"));
    line.file = files.front();
  }
  return line;
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  // The program's name at index 0 stays in, as parse() skips the first element.
  for (int i = 0; i < argc; ++i) arguments.push_back(QFile::decodeName(argv[i]));
  return arguments;
}

}  // namespace veldmap::ui
