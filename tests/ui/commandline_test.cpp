// The program's command line: the parser's answers, and the built program answering --help,
// --version and a wrong command line with no display at all.
#include "ui/commandline.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "dialogtesting.h"

namespace veldmap::ui {
namespace {

struct LineCase {
  const char* name;
  QStringList arguments;  // after the program's name
  bool start;
  QString file;       // when starting
  int status;         // when not
  bool toStderr;      // when not
  QString textStart;  // when not: how the printed text begins
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLineTest, Answers) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("veldmap")} + c.arguments);
  EXPECT_EQ(line.start, c.start);
  if (c.start) {
    EXPECT_EQ(line.file, c.file);
    EXPECT_TRUE(line.text.isEmpty());
    return;
  }
  EXPECT_EQ(line.status, c.status);
  EXPECT_EQ(line.toStderr, c.toStderr);
  EXPECT_TRUE(line.text.startsWith(c.textStart)) << line.text.toStdString();
  EXPECT_TRUE(line.text.endsWith(QLatin1Char('\n')));
  if (c.toStderr) {
    // A usage error is one line, naming the program and pointing to the help.
    EXPECT_EQ(line.text.count(QLatin1Char('\n')), 1) << line.text.toStdString();
    EXPECT_TRUE(line.text.endsWith(QStringLiteral(" (see --help)\n")));
  }
}

const QString kNone;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    testing::Values(
        LineCase{"Nothing", {}, true, kNone, 0, false, kNone},
        LineCase{"File", {"map.qdm"}, true, "map.qdm", 0, false, kNone},
        LineCase{"PathWithBlanks",
                 {"/home/me/мои карты/old map.qdm"},
                 true,
                 "/home/me/мои карты/old map.qdm",
                 0,
                 false,
                 kNone},
        LineCase{"DashDashThenDashFile", {"--", "-odd.qdm"}, true, "-odd.qdm", 0, false, kNone},
        LineCase{"DashDashThenHelpWord", {"--", "--help"}, true, "--help", 0, false, kNone},
        LineCase{"LoneDashIsAFile", {"-"}, true, "-", 0, false, kNone},
        LineCase{"QtOptionsPassOn",
                 {"-platform", "offscreen", "-style", "fusion", "-reverse", "map.qdm"},
                 true,
                 "map.qdm",
                 0,
                 false,
                 kNone},
        LineCase{"Help", {"--help"}, false, kNone, 0, false, "Usage: veldmap [options] [FILE]\n"},
        LineCase{"ShortHelp", {"-h"}, false, kNone, 0, false, "Usage: veldmap"},
        LineCase{"HelpBeforeAFile", {"map.qdm", "--help"}, false, kNone, 0, false, "Usage:"},
        LineCase{"HelpWinsOverVersion", {"--version", "--help"}, false, kNone, 0, false, "Usage:"},
        LineCase{"Version", {"--version"}, false, kNone, 0, false, "veldmap 1.13 beta\n"},
        LineCase{"ShortVersion", {"-v"}, false, kNone, 0, false, "veldmap 1.13 beta\n"},
        LineCase{"UnknownOption", {"--frobnicate"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"UnknownOptionOverTwoLines", {"--bad\nname"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"UnknownShortOption", {"-x", "map.qdm"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"QtOptionWithoutValue", {"-platform"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"ValueOnAFlag", {"--version=2"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"TwoFiles", {"a.qdm", "b.qdm"}, false, kNone, 2, true, "veldmap: "},
        LineCase{
            "TwoFilesAfterDashDash", {"--", "a.qdm", "-b.qdm"}, false, kNone, 2, true, "veldmap: "},
        LineCase{"EmptyFileName", {""}, false, kNone, 2, true, "veldmap: "}),
    [](const testing::TestParamInfo<LineCase>& c) { return std::string(c.param.name); });

TEST(ParseCommandLineTest, HelpNamesTheOptionsItAccepts) {
  const QString help = ParseCommandLine({QStringLiteral("veldmap"), QStringLiteral("-h")}).text;
  for (const char* shown : {"-h, --help", "-v, --version", "FILE", "--", "-platform"}) {
    EXPECT_TRUE(help.contains(QLatin1String(shown))) << shown;
  }
}

TEST(ParseCommandLineTest, UnknownOptionIsNamedInTheMessage) {
  const CommandLine line =
      ParseCommandLine({QStringLiteral("veldmap"), QStringLiteral("--frobnicate")});
  EXPECT_TRUE(line.text.contains(QStringLiteral("frobnicate"))) << line.text.toStdString();
}

TEST(ArgumentsOfTest, KeepsEveryWordInOrder) {
  char program[] = "veldmap";
  char file[] = "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.qdm";  // "карта.qdm" in UTF-8
  char* argv[] = {program, file, nullptr};
  EXPECT_EQ(ArgumentsOf(2, argv), (QStringList{"veldmap", "карта.qdm"}));
}

// The built program, started as from a text console: no display of any kind and no platform
// named, so anything that needed the window system would fail to start.
struct RunCase {
  const char* name;
  QStringList arguments;
  int status;
  QString out;  // stdout, or how it begins
  bool exact;
  int errLines;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramWithoutDisplayTest : public testing::TestWithParam<RunCase> {};

TEST_P(ProgramWithoutDisplayTest, AnswersAndEnds) {
  const RunCase& c = GetParam();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QLatin1String(name));
  }
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VELDMAP_PROGRAM_PATH), c.arguments);
  ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), c.status);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  const QString err = QString::fromUtf8(program.readAllStandardError());
  if (c.exact) {
    EXPECT_EQ(out, c.out);
  } else {
    EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
  }
  EXPECT_EQ(err.count(QLatin1Char('\n')), c.errLines) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWithoutDisplayTest,
    testing::Values(RunCase{"Version", {"--version"}, 0, "veldmap 1.13 beta\n", true, 0},
                    RunCase{"Help", {"--help"}, 0, "Usage: veldmap [options] [FILE]\n", false, 0},
                    RunCase{"UnknownOption", {"--frobnicate"}, 2, "", true, 1},
                    RunCase{"TwoFiles", {"a.qdm", "b.qdm"}, 2, "", true, 1}),
    [](const testing::TestParamInfo<RunCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace veldmap::ui
