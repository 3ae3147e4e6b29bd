// Settings files that are damaged or made to hurt: every key with empty, huge, negative and
// non-numeric values, an endless file name, a 10 MB line, binary junk. The reader keeps to its
// rules (values cut to their width, a bad value keeps its default and is named in the message
// while the other lines are read, a scale that is not positive is not taken) and whatever it
// gives lets the program start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/fileio.h"
#include "settings/mapparams.h"
#include "support/forklimit.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::TempDir;
using test::WriteBytes;

TConfig Startup() {
  return StartupConfig("/home/player");
}

// The numbers of the settings file, from the one table the reader uses; what each key and width
// are is checked against literal file texts in config_test.
std::vector<SettingKey> NumberKeys() {
  std::vector<SettingKey> keys;
  for (const SettingKey& key : kSettingKeys) {
    if (key.stored && (key.window != nullptr || key.number != nullptr)) keys.push_back(key);
  }
  return keys;
}

class HostileConfig : public ::testing::Test {
 protected:
  Message Read(const std::string& bytes, TConfig& config) {
    WriteBytes(path_, bytes);
    return ReadConfig(path_, config);
  }
  // The message of one bad line.
  std::string BadLine(int number, std::string_view key) const {
    return "В файле настроек " + path_ +
           " неверное значение, взято значение по умолчанию: строка " + std::to_string(number) +
           " (" + std::string(key) + ").";
  }
  TempDir dir_;
  std::string path_ = dir_.File("config.cfg");
};

// What the reader must make of one value: taken as a number, refused as a bad line (named in
// the message, the lines after it still read), or left alone.
struct Expect {
  enum Kind { kTaken, kConversionError, kNotTaken } kind;
  std::int32_t value = 0;
};

TEST_F(HostileConfig, EveryNumberKeyWithEveryKindOfBadValue) {
  struct Case {
    std::string value;
    // The expectation for a value cut to 4, 5 and 10 characters.
    std::function<Expect(std::size_t width)> expect;
  };
  const Expect error{Expect::kConversionError, 0};
  const auto taken = [](std::int32_t v) { return Expect{Expect::kTaken, v}; };
  const std::vector<Case> cases = {
      {"", [&](std::size_t) { return error; }},
      {"abc", [&](std::size_t) { return error; }},
      {"0x1F", [&](std::size_t) { return error; }},
      {"12abc", [&](std::size_t) { return error; }},
      {"-", [&](std::size_t) { return error; }},
      {"\xFF\xFE", [&](std::size_t) { return error; }},
      {"99999999999999999999",
       [&](std::size_t w) {
         // Ten nines no longer fit 32 bits.
         return w == 10 ? error : taken(w == 4 ? 9999 : 99999);
       }},
      {"-2147483648999",
       [&](std::size_t w) {
         return taken(w == 4 ? -214 : w == 5 ? -2147 : -214748364);
       }},
      {"-1", [&](std::size_t) { return taken(-1); }},
      {"0", [&](std::size_t) { return taken(0); }},
      {"+7", [&](std::size_t) { return taken(7); }},
  };
  const std::vector<SettingKey> keys = NumberKeys();
  ASSERT_EQ(keys.size(), 18u);
  for (const SettingKey& key : keys) {
    for (const Case& c : cases) {
      const std::string line = std::string(key.name) + "=" + c.value;
      SCOPED_TRACE(line);
      Expect expect = c.expect(key.width);
      // The views divide by the scale: one that is not positive is never taken.
      if (key.name == "Scale" && expect.kind == Expect::kTaken && expect.value <= 0) {
        expect.kind = Expect::kNotTaken;
      }
      TConfig config = Startup();
      const std::int32_t before = key.Get(config);
      const Message message = Read("FileName=first\r\n" + line + "\r\nShowGrid=0\r\n", config);
      EXPECT_EQ(config.MapParams.FileName, "first");
      switch (expect.kind) {
        case Expect::kTaken:
          EXPECT_EQ(message, std::nullopt);
          EXPECT_EQ(key.Get(config), expect.value);
          EXPECT_EQ(config.MapParams.ShowGrid, 0);
          break;
        case Expect::kNotTaken:
          EXPECT_EQ(message, std::nullopt);
          EXPECT_EQ(key.Get(config), before);
          EXPECT_EQ(config.MapParams.ShowGrid, 0);
          break;
        case Expect::kConversionError:
          EXPECT_EQ(message, BadLine(2, key.name));
          EXPECT_EQ(key.Get(config), before);
          EXPECT_EQ(config.MapParams.ShowGrid, 0) << "a line after the bad one was not read";
          break;
      }
      EXPECT_GT(config.Scale, 0);
    }
  }
}

// A flag is its value's first character, "0" or "1"; anything else keeps the flag as it was (on,
// at start-up) and is named as a bad line.
TEST_F(HostileConfig, FlagsTakeOnlyTheirFirstCharacter) {
  constexpr std::uint8_t kBad = 2;
  const std::vector<std::pair<std::string, std::uint8_t>> cases = {
      {"", kBad},    {"1", 1},     {"10", 1},      {"1abc", 1},
      {"yes", kBad}, {"-1", kBad}, {"\xFF", kBad}, {std::string(100000, '1'), 1},
      {" 1", kBad},  {"0", 0},     {"0yes", 0},    {std::string(100000, '0'), 0}};
  for (const char* key : {"ShowMiniRoad=", "ShowMiniGrid=", "ShowGrid="}) {
    for (const auto& [value, expected] : cases) {
      SCOPED_TRACE(std::string(key) + value.substr(0, 10));
      TConfig config = Startup();
      const Message message = Read(std::string(key) + value + "\r\nScale=33\r\n", config);
      const std::string name(key, std::strlen(key) - 1);
      EXPECT_EQ(message, expected == kBad ? Message(BadLine(1, name)) : std::nullopt);
      const TMapParams& p = config.MapParams;
      const std::uint8_t got = name == "ShowMiniRoad"   ? p.ShowMiniRoad
                               : name == "ShowMiniGrid" ? p.ShowMiniGrid
                                                        : p.ShowGrid;
      EXPECT_EQ(got, expected == kBad ? 1 : expected);
      EXPECT_EQ(config.Scale, 33);
    }
  }
}

TEST_F(HostileConfig, LongFileNamesAreCutTo999Characters) {
  TConfig config = Startup();
  EXPECT_EQ(Read("FileName=" + std::string(5000, 'f') + "\r\nScale=25\r\n", config), std::nullopt);
  EXPECT_EQ(config.MapParams.FileName, std::string(999, 'f'));
  EXPECT_EQ(config.Scale, 25);

  // Cyrillic letters count as one character each, whatever they take in the native path.
  config = Startup();
  EXPECT_EQ(Read("FileName=" + std::string(5000, '\xE0'), config), std::nullopt);
  std::string expected;
  for (int i = 0; i < 999; ++i) expected += "\xD0\xB0";  // UTF-8 "а"
  EXPECT_EQ(config.MapParams.FileName, expected);
}

TEST_F(HostileConfig, TenMegabyteLines) {
  const std::string huge(10 << 20, '7');
  struct Case {
    std::string bytes;
    std::function<void(const TConfig&, const Message&)> check;
  };
  const std::vector<Case> cases = {
      {"Scale=" + huge + "\r\nDanger=3",
       [](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, std::nullopt);
         EXPECT_EQ(c.Scale, 7777);
         EXPECT_EQ(c.MapParams.Danger, 3);
       }},
      {"ColorGrid=" + huge + "\nDanger=3",
       [this](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, BadLine(1, "ColorGrid"));
         EXPECT_EQ(c.MapParams.ColorGrid, 16777215);
         EXPECT_EQ(c.MapParams.Danger, 3);
       }},
      {"FileName=" + huge + "\nMarkerX=-9",
       [](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, std::nullopt);
         EXPECT_EQ(c.MapParams.FileName, std::string(999, '7'));
         EXPECT_EQ(c.MarkerX, -9);
       }},
      {huge + "\nMarkerY=4",  // no "=": skipped
       [](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, std::nullopt);
         EXPECT_EQ(c.MarkerY, 4);
       }},
      {std::string(10 << 20, '='),
       [](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, std::nullopt);
         EXPECT_EQ(c.Scale, 20);
       }},
      {std::string(10 << 20, '\n') + "CurrentY=12",
       [](const TConfig& c, const Message& m) {
         EXPECT_EQ(m, std::nullopt);
         EXPECT_EQ(c.CurrentY, 12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 12));
    TConfig config = Startup();
    const Message message = Read(c.bytes, config);
    c.check(config, message);
  }
}

TEST_F(HostileConfig, BinaryFilesChangeOnlyWhatTheirKeyLinesSay) {
  std::mt19937 random(20260101);
  std::string junk;
  for (int i = 0; i < (1 << 20); ++i) {
    char c = static_cast<char>(random() & 0xFF);
    // Keep "=" and line ends out of the junk, so that it holds no key line of its own.
    if (c == '=' || c == '\r' || c == '\n') c = '\0';
    junk += c;
  }
  const std::string bytes = junk + "\nScale=31\r\n" + junk + "\rFileName=\x01\x7F\xC0\r\n" + junk +
                            "\nShowGrid=\0" + std::string("\nSca\0le=5\n", 10) + junk;
  TConfig config = Startup();
  const TConfig before = config;
  // The flag's line has nothing after its "=": a bad value, the sixth line.
  EXPECT_EQ(Read(bytes, config), BadLine(6, "ShowGrid"));
  EXPECT_EQ(config.Scale, 31);
  EXPECT_EQ(config.MapParams.FileName, "\x01\x7F\xD0\x90");  // "А" in UTF-8
  EXPECT_EQ(config.MapParams.ShowGrid, 1);
  EXPECT_EQ(config.MapParams.ColorRiver, before.MapParams.ColorRiver);
  EXPECT_EQ(config.CurrentX, before.CurrentX);

  // Pure junk, with "=" and line ends left in.
  std::string raw;
  for (int i = 0; i < (4 << 20); ++i) raw += static_cast<char>(random() & 0xFF);
  config = Startup();
  const Message message = Read(raw, config);
  if (message) {
    EXPECT_EQ(message->rfind("В файле настроек " + path_ + " неверн", 0), 0u) << *message;
  }
  EXPECT_GT(config.Scale, 0);
}

// A settings file that is a pipe (or a link to one) would stall the start-up for ever if it were
// opened for a plain read; it is refused with a message instead and nothing changes. The read
// runs in a child process with an alarm, so that a reader that blocks fails this test instead
// of hanging the suite.
TEST_F(HostileConfig, PipesAreRefusedWithoutWaiting) {
  const std::string pipePath = dir_.File("pipe.cfg");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  const std::string link = dir_.File("link.cfg");
  ASSERT_EQ(symlink(pipePath.c_str(), link.c_str()), 0);
  for (const std::string& path : {pipePath, link}) {
    SCOPED_TRACE(path);
    const test::ChildReport child = test::RunInChild(
        [&] {
          TConfig config = Startup();
          const Message message = ReadConfig(path, config);
          return (config.Scale == 20 ? "1" : "0") + message.value_or("(none)");
        },
        20);
    ASSERT_TRUE(child.finished) << "reading a pipe did not come back";
    EXPECT_EQ(child.report, "1" + fileio::NotRegularFileText(path));
  }
}

// At close the settings are written to the same place; a pipe there is refused as well, without
// waiting for a reader, and stays a pipe.
TEST_F(HostileConfig, WritingToAPipeIsRefusedWithoutWaiting) {
  const std::string pipePath = dir_.File("pipe.cfg");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  const test::ChildReport child =
      test::RunInChild([&] { return WriteConfig(pipePath, Startup()).value_or("(none)"); }, 20);
  ASSERT_TRUE(child.finished) << "writing to a pipe did not come back";
  EXPECT_EQ(child.report, fileio::NotRegularFileText(pipePath))
      << "no refusal with the pipe's message";
  struct stat st {};
  ASSERT_EQ(lstat(pipePath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A write that fails half way keeps the previous settings file whole.
TEST_F(HostileConfig, FailedWriteKeepsThePreviousFile) {
  ASSERT_EQ(WriteConfig(path_, Startup()), std::nullopt);
  const std::string before = test::ReadBytes(path_);
  TConfig changed = Startup();
  changed.Scale = 33;
  fileio_testing::FailWritesAfter(100);
  const Message message = WriteConfig(path_, changed);
  fileio_testing::Reset();
  EXPECT_TRUE(message.has_value());
  EXPECT_EQ(test::ReadBytes(path_), before);
}

// Whatever a hostile settings file gives, the program starts with it: the command line reads the
// same settings as the program's start-up and must come through every file above.
TEST_F(HostileConfig, CommandLineComesThrough) {
  const std::vector<std::string> files = {
      "Scale=-5\r\nCurrentX=99999\r\nMarkerY=-2147\r\nDanger=-1\r\n",
      "FileName=" + std::string(5000, 'f'),
      "Scale=" + std::string(1 << 20, '9'),
      std::string("\0\xFF\xFE=\r\n\n\r=Scale=\0", 13),
      "ColorRiver=",
  };
  for (const std::string& bytes : files) {
    WriteBytes(path_, bytes);
    const test::CliResult result = test::RunCli({"config", path_});
    EXPECT_TRUE(result.status == 0 || result.status == 1)
        << "status " << result.status << ": " << result.err;
  }
  const std::string pipePath = dir_.File("pipe.cfg");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  const test::CliResult result = test::RunCli({"config", pipePath});
  EXPECT_EQ(result.status, 1) << result.err;
}

}  // namespace
}  // namespace veldmap
