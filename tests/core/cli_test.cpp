// The core commands of veldmap-cli, run as a separate program on map and settings files made
// here byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/fileio.h"
#include "model/tmap.h"
#include "support/testfiles.h"
#include "text/cp1251.h"

namespace veldmap {
namespace {

using test::ReadBytes;
using test::RunCli;
using test::TempDir;
using test::WriteBytes;

// The k-th location in file order: y is the outer loop, x varies fastest.
int FileX(int k) {
  // With 361 locations to a side, k = 0 is (-180, -180), k = 361 is (-180, -179) and k = 65160 is
  // (0, 0).
  return kMinCoord + k % kSide;
}
int FileY(int k) {
  return kMinCoord + k / kSide;
}

void Put(std::string& out, int byte) {
  // Keeps the low eight bits, so callers have to bring a value into 0..255 first.
  out.push_back(static_cast<char>(byte));
}
void Put16(std::string& out, int value) {
  // High byte first: 300 becomes 1, 44.
  Put(out, value >> 8);
  Put(out, value & 0xFF);
}

// A version 2 map file of the map's storage, every section greedily run-length encoded.
std::string EncodeV2(const TMap& m) {
  std::string f = "QDM";
  Put(f, 2);
  const auto ground = [&m](int k) { return m.Ground(FileX(k), FileY(k)); };
  // Terrain.
  for (int k = 0; k < kLocations;) {
    // One byte for each run: terrain in the top two bits, length less one in the low six, hence at
    // most 64. Terrain 2 over five locations is (2 << 6) | 4 = 132.
    const int t = ground(k) & 3;
    int n = 1;
    while (k + n < kLocations && n < 64 && (ground(k + n) & 3) == t) ++n;
    Put(f, (t << 6) | (n - 1));
    k += n;
  }
  // Monsters and barrier.
  for (int k = 0; k < kLocations;) {
    const int mo = m.Monsters(FileX(k), FileY(k));
    const int ba = m.Barrier(FileX(k), FileY(k));
    int n = 1;
    // Both values must repeat for a run to go on. The length is stored less two in one byte, so a
    // run ends at 256 locations.
    while (k + n < kLocations && n < 256 && m.Monsters(FileX(k + n), FileY(k + n)) == mo &&
           m.Barrier(FileX(k + n), FileY(k + n)) == ba) {
      ++n;
    }
    Put(f, mo);
    // A lone location takes two bytes. A run adds 128 to the barrier as a flag and a third byte
    // for the length, so the barrier itself must stay below 128: monsters 5 and barrier 7 over
    // three locations give 5, 135, 1.
    if (n == 1) {
      Put(f, ba);
    } else {
      Put(f, ba + 128);
      Put(f, n - 2);
    }
    k += n;
  }
  // Radiation.
  const auto zeroRadiation = [&m](int from) {
    // Stops at 127 so that 128 + n still fits in a byte.
    int n = 0;
    while (from + n < kLocations && n < 127 && m.Radiation(FileX(from + n), FileY(from + n)) == 0)
      ++n;
    return n;
  };
  for (int k = 0; k < kLocations;) {
    const int v = m.Radiation(FileX(k), FileY(k));
    // A byte below 128 is a value and one above it a run of zeros. A value may be followed
    // directly by its run: 40 and then 300 empty locations give 40, 255, 255, 174, for runs of
    // 127, 127 and 46.
    if (v != 0) {
      Put(f, v);
      ++k;
      const int n = zeroRadiation(k);
      if (n != 0) Put(f, 128 + n);
      k += n;
    } else {
      const int n = zeroRadiation(k);
      Put(f, 128 + n);
      k += n;
    }
  }
  // Buildings.
  for (int k = 0; k < kLocations;) {
    // A location with buildings is its own byte. Zero announces a run of empty ones and is
    // followed by its length, so 600 of them give 0, 255, 0, 255, 0, 90.
    const int b = m.Buildings(FileX(k), FileY(k));
    if (b != 0) {
      Put(f, b);
      ++k;
      continue;
    }
    int n = 0;
    while (k + n < kLocations && n < 255 && m.Buildings(FileX(k + n), FileY(k + n)) == 0) ++n;
    Put(f, 0);
    Put(f, n);
    k += n;
  }
  // Roads.
  for (int k = 0; k < kLocations;) {
    int n = 0;
    while (k + n < kLocations && n < 127 && m.RoadLinks(FileX(k + n), FileY(k + n)) == 0) ++n;
    // A pair stands for n locations without roads and the one after them, whose highway bit goes
    // in the low bit. Three empty locations and then a highway with links 16 give 7, 16. When the
    // count stops at 127, the next location is written even if its links are 0, so a pair covers
    // up to 128.
    if (k + n < kLocations) {
      Put(f, 2 * n + ((ground(k + n) >> 2) & 1));
      Put(f, m.RoadLinks(FileX(k + n), FileY(k + n)));
      k += n + 1;
    } else {
      // The stretch reaches the end of the map: no location is left to describe, so the links byte
      // is left out.
      Put(f, 2 * n);
      k += n;
    }
  }
  // Markers.
  for (int k = 0; k < kLocations;) {
    int n = 0;
    while (k + n < kLocations && n < 4095 && (ground(k + n) >> 4) == 0) ++n;
    // The marker takes the top four bits and the count the other twelve, so a pair covers up to
    // 4096 locations. Marker 3 after 300 unmarked ones gives 49, 44. As with roads, a count
    // stopped at its limit takes the next location along with marker 0.
    if (k + n < kLocations) {
      Put(f, ((ground(k + n) >> 4) << 4) | (n >> 8));
      Put(f, n & 0xFF);
      k += n + 1;
    } else {
      Put(f, n >> 8);
      Put(f, n & 0xFF);
      k += n;
    }
  }
  // Descriptions.
  int skip = 0;
  for (int k = 0; k < kLocations; ++k) {
    const DescriptionList& d = m.Descriptions(FileX(k), FileY(k));
    if (d.empty()) {
      // Counts are written as 16 bits below 32768, because the top bit marks a location's lines. A
      // longer stretch is split here.
      if (++skip == 32767) {
        Put16(f, skip);
        skip = 0;
      }
      continue;
    }
    if (skip != 0) Put16(f, skip);
    skip = 0;
    // Ten empty locations before this one would have put 0, 10 in front; a d.size() of 5 then
    // gives 128, 5 and the buffer follows.
    Put16(f, 32768 + static_cast<int>(d.size()));
    f += d.Buffer();
  }
  // Locations after the last description are written too, so the section accounts for the whole
  // map.
  if (skip != 0) Put16(f, skip);
  return f;
}

// The line breaks are dropped, and a missing break at the end makes no difference.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The dump line of one location, or "" when the dump has none.
std::string DumpLine(const std::string& dump, int x, int y) {
  // The comma at the end keeps y = 1 from matching y = 10.
  const std::string start = "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",";
  for (const std::string& line : Lines(dump)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

// Error output is one line ending in a line break.
void ExpectOneLine(const std::string& err) {
  // One break in all, and it is the last character: together the two checks rule out a second line
  // and an unfinished one.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(!err.empty() && err.back() == '\n') << err;
}

// Gives each test its own folder and an empty map to fill in. WriteMap encodes the map with
// EncodeV2 and not with the program's own saver, so loading is tested against an independent
// writer.
class CliTest : public ::testing::Test {
 protected:
  // Writes the map as a version 2 file named `name` in the test's folder.
  std::string WriteMap(const std::string& name, const TMap& m) {
    const std::string path = dir.File(name);
    WriteBytes(path, EncodeV2(m));
    return path;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
  }

  TempDir dir;
  std::unique_ptr<TMap> map = std::make_unique<TMap>();
};

TEST(CliEncoderTest, EmptyMapHasTheKnownSize) {
  auto m = std::make_unique<TMap>();
  // The sum of the parts: 4 for the header, 2037 terrain, 1530 monsters and barrier, 1027
  // radiation, 1024 buildings, 2037 roads, 64 markers and 8 descriptions.
  EXPECT_EQ(EncodeV2(*m).size(), 7731u);
}

// ----- usage errors

TEST(CliUsageTest, WrongCommandLinesGiveStatus2AndOneLine) {
  // The files named here are not created. Status 2, where a missing file would give 1, shows that
  // the command line itself was turned down.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"nosuch"},
      {"dump"},
      {"dump", "a.qdm", "--bogus"},
      {"dump", "a.qdm", "--barrier"},
      {"dump", "a.qdm", "--terrain", "max"},
      {"dump", "a.qdm", "--radiation", "most"},
      {"convert", "a.qdm"},
      {"convert", "-o", "out.qdm"},
      {"convert", "a.qdm", "-o"},
      {"convert", "a.qdm", "-o", "out.qdm", "--barrier", "both"},
      {"info"},
      {"info", "a.qdm", "--json", "--terrain", "NEW"},
      {"info", "a.qdm", "-j"},
      {"config"},
      {"config", "a.cfg", "b.cfg"},
      {"config", "a.cfg", "--terrain", "old"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ExpectOneLine(r.err);
  }
}

TEST(CliUsageTest, HelpNamesTheCommands) {
  const test::CliResult r = RunCli({"--help"});
  EXPECT_EQ(r.status, 0);
  // These are looked for as plain substrings anywhere in the help.
  for (const char* name :
       {"dump", "convert", "info", "config", "xlsx", "clan push", "--seen-at", "--base", "--since",
        "0 and 1", "--max-radiation", "--max-barrier", "--no-monsters", "--explored-only",
        "--no-portals", "--via", "--nearest-unexplored"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
  }
}

TEST(CliUsageTest, ManualPagesListEveryCommandAndTheRightFolders) {
  // Every command the help lists ("  NAME FILE..." lines under "Commands:") has its entry in the
  // manual page.
  const test::CliResult r = RunCli({"--help"});
  ASSERT_EQ(r.status, 0);
  const std::string page = ReadBytes(VELDMAP_SOURCE_DIR "/packaging/veldmap-cli.1.in");
  // Skips the ten characters of the heading with its line break. The loop then ends at the first
  // line that is not indented by two blanks.
  std::istringstream lines(r.out.substr(r.out.find("Commands:\n") + 10));
  std::string line;
  std::set<std::string> commands;  // a command with two forms has two lines
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    // Takes the first word after the indent: in "  dump FILE" the next blank is at 6, which leaves
    // four characters. A command of two words is entered under its first.
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_NE(page.find(".BI \"" + name + " "), std::string::npos) << name;
    commands.insert(name);
  }
  // A new command in the help needs this number raised as well as its entry in the page.
  EXPECT_EQ(commands.size(), 10u);
  // The program's page names the folders it writes: the recovery journals are under the data
  // folder's "veldmap/recovery".
  const std::string program = ReadBytes(VELDMAP_SOURCE_DIR "/packaging/veldmap.1.in");
  EXPECT_NE(program.find("~/.local/share/veldmap/recovery/"), std::string::npos);
  EXPECT_EQ(program.find("veldmap/veldmap/"), std::string::npos);
}

// ----- dump

TEST_F(CliTest, DumpListsEveryStoredLocationInGridOrderThenThePortals) {
  // (0, 0): terrain 2, highway, marker 3, everything else.
  map->Ground(0, 0) = 2 | 4 | (3 << 4);
  map->Buildings(0, 0) = kDome | kMine;
  map->Radiation(0, 0) = 40;
  map->Monsters(0, 0) = 5;
  map->Barrier(0, 0) = 7;
  map->RoadLinks(0, 0) = 16;
  map->RoadLinks(0, 1) = 8;
  map->Ground(0, 1) = 1;
  // The outer ring: buildings, roads and lines are kept there.
  map->Buildings(-180, 5) = 128;
  map->RoadLinks(-180, 5) = 64;
  map->Descriptions(180, 180).Add(Utf8ToCp1251("край"));
  map->Buildings(0, -180) = 2;
  // Texts that need escaping, a Cyrillic word and the byte without a character.
  map->Ground(-1, 7) = 3;
  map->Descriptions(-1, 7).Add("\"quoted\" back\\slash\ttab\x01");
  // The byte 0x98 has no character in cp1251; the dump shows it as U+0098, in UTF-8 the bytes C2
  // 98.
  map->Descriptions(-1, 7).Add(Utf8ToCp1251("Озеро") + "\x98");
  // A portal naming a destination.
  map->Ground(3, 4) = 2;
  map->Buildings(3, 4) = kPortal;
  // The dump's last line takes the destination from the square brackets in this text, giving
  // [3,4,10,-20].
  map->Descriptions(3, 4).Add(Utf8ToCp1251("Портал в Город [10/-20] цена 5"));

  const test::CliResult r = RunCli({"dump", WriteMap("a.qdm", *map)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Ordered by x and then by y, unlike the map file, where x varies fastest. A location appears
  // for anything stored on it, even with ground 0. The second entry is split because the bytes C2
  // 98 need an ordinary literal between the raw ones.
  const std::vector<std::string> expected = {
      R"({"x":-180,"y":5,"ground":0,"buildings":128,"radiation":0,"monsters":0,"barrier":0,"roads":64,"desc":[]})",
      R"({"x":-1,"y":7,"ground":3,"buildings":0,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":["\"quoted\" back\\slash\ttab\u0001","Озеро)"
      "\xC2\x98"
      R"("]})",
      R"({"x":0,"y":-180,"ground":0,"buildings":2,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":[]})",
      R"({"x":0,"y":0,"ground":54,"buildings":3,"radiation":40,"monsters":5,"barrier":7,"roads":16,"desc":[]})",
      R"({"x":0,"y":1,"ground":1,"buildings":0,"radiation":0,"monsters":0,"barrier":0,"roads":8,"desc":[]})",
      R"({"x":3,"y":4,"ground":2,"buildings":32,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":["Портал в Город [10/-20] цена 5"]})",
      R"({"x":180,"y":180,"ground":0,"buildings":0,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":["край"]})",
      R"({"portals":[[3,4,10,-20]]})",
  };
  EXPECT_EQ(Lines(r.out), expected);
}

TEST_F(CliTest, DumpOfAnEmptyMapIsThePortalLineAlone) {
  const test::CliResult r = RunCli({"dump", WriteMap("empty.qdm", *map)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"portals\":[]}\n");
}

// Output that does not get there is a failure like any other: a full disk on stdout gives status
// 1 with the system's text, for every command that prints.
TEST_F(CliTest, EveryCommandReportsAFullStandardOutput) {
  const std::string file = WriteMap("map.qdm", *map);
  const std::string config = WriteFile("config.cfg", "Scale=30\r\n");
  // An output larger than the stream's buffer fails while it is written, before the last flush.
  auto large = std::make_unique<TMap>();
  // Two hundred locations at about 100 bytes a line make some 20,000 bytes of output.
  for (int x = 0; x < 200; ++x) large->SetTerrain(x - 100, 7, 1);
  const std::string largeFile = WriteMap("large.qdm", *large);
  const std::vector<std::vector<std::string>> cases = {
      {"dump", file},
      {"dump", largeFile},
      {"info", file},
      {"info", file, "--json"},
      {"config", config},
      {"config", config, "--json"},
      {"route", file, "0", "0", "3", "4"},
      {"route", file, "0", "0", "3", "4", "--json"},
      {"--help"},
  };
  const std::string full = "Не удалось записать стандартный вывод: нет места на диске.\n";
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args.back());
    // The same command first runs with normal output, so the failure that follows can only come
    // from the full device.
    const test::CliResult ok = RunCli(args);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_FALSE(ok.out.empty());
    // Linux's /dev/full fails each write as a full disk does.
    const test::CliResult r = RunCli(args, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, full);
  }
}

TEST_F(CliTest, DoubleDashEndsTheOptions) {
  map->Buildings(2, 2) = 1;
  const std::string path = WriteMap("-odd.qdm", *map);
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The name must reach the program with its dash in front; a full path would start with a slash
  // and prove nothing.
  std::filesystem::current_path(dir.path());
  const test::CliResult r = RunCli({"dump", "--", "-odd.qdm"});
  // The folder belongs to the whole test process, so it is put back before the checks.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(DumpLine(r.out, 2, 2), "");
}

// ----- messages while loading

TEST_F(CliTest, LoadMessagesGoToStderrAndTheRestIsStillDone) {
  map->Buildings(1, 2) = 4;
  const std::string good = WriteMap("good.qdm", *map);
  const std::string be = WriteFile("old.txt", "#BE some text");
  const test::CliResult r = RunCli({"dump", good, be});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Данный формат временно не поддерживается\n");
  EXPECT_NE(DumpLine(r.out, 1, 2), "");
  EXPECT_EQ(Lines(r.out).back(), "{\"portals\":[]}");
}

TEST_F(CliTest, AFileOfNoKnownKindIsNamedInItsMessage) {
  const std::string odd = WriteFile("карта.txt", "ABC and more");
  const test::CliResult r = RunCli({"info", "--json", odd});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Файл " + odd + " непонятного формата\n");
  // The result is still printed, with zeros for the empty map, so a caller has to look at the
  // status.
  EXPECT_EQ(r.out,
            "{\"explored\":0,\"built\":0,\"roads\":0,\"mines\":0,\"portals\":0,\"links\":0}\n");
}

TEST_F(CliTest, AMapFileCutShortSaysHowFarItWasRead) {
  map->Buildings(1, 2) = kMine;
  const std::string whole = EncodeV2(*map);
  // The length is given because the version byte is 0, at which a plain C string would end. Ten
  // locations of three bytes each follow.
  std::string v0("QDM\0", 4);
  for (int k = 0; k < 10; ++k) v0 += "\x01\x02\x03";
  struct Case {
    std::string bytes;
    std::string howFar;
  };
  const Case cases[] = {
      {whole.substr(0, whole.size() - 1),
       "прочитаны разделы: рельеф, монстры и заслоны, радиация, здания, дороги, метки"},
      {v0 + "\x01", "прочитано локаций: 10 из 130321"},
  };
  for (const Case& c : cases) {
    const std::string cut = WriteFile("обрезанная.qdm", c.bytes);
    const test::CliResult r = RunCli({"dump", cut});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Файл " + cut + " обрезан: карта загружена не полностью; " + c.howFar + "\n");
  }
  // What was read is there.
  const test::CliResult r =
      RunCli({"dump", WriteFile("cut.qdm", whole.substr(0, whole.size() - 1))});
  // The missing byte belongs to the descriptions, the last section, so the buildings before it
  // were read in full.
  EXPECT_NE(DumpLine(r.out, 1, 2), "");
}

TEST_F(CliTest, AMissingFileIsReportedWithTheSystemsText) {
  const test::CliResult r = RunCli({"dump", dir.File("missing.qdm")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            test::ErrorLine(fileio::FileAction::kRead, dir.File("missing.qdm"), ENOENT) + "\n");
  EXPECT_EQ(r.out, "{\"portals\":[]}\n");
}

// ----- merge policies

TEST_F(CliTest, MergePoliciesReachTheLoader) {
  // The old map: terrain 2, barrier 7, radiation 40 at (1, 1); the new one: terrain 3,
  // barrier 9 and no radiation there.
  map->Ground(1, 1) = 2;
  map->Barrier(1, 1) = 7;
  map->Radiation(1, 1) = 40;
  const std::string oldMap = WriteMap("old.qdm", *map);
  auto second = std::make_unique<TMap>();
  second->Ground(1, 1) = 3;
  second->Barrier(1, 1) = 9;
  const std::string newMap = WriteMap("new.qdm", *second);

  struct Case {
    std::vector<std::string> policies;
    int ground, radiation, barrier;
  };
  // Giving no policy equals "old" for all three. "max" takes 9 out of 7 and 9 for the barrier and
  // 40 out of 40 and 0 for radiation, while "new" lets the second map's empty radiation replace
  // 40.
  const Case cases[] = {
      {{}, 2, 40, 7},
      {{"--terrain", "old", "--barrier", "old", "--radiation", "old"}, 2, 40, 7},
      {{"--terrain", "new", "--barrier", "new", "--radiation", "new"}, 3, 0, 9},
      {{"--barrier", "max", "--radiation", "max"}, 2, 40, 9},
      {{"--radiation", "new"}, 2, 0, 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", oldMap, newMap};
    args.insert(args.end(), c.policies.begin(), c.policies.end());
    SCOPED_TRACE(::testing::PrintToString(c.policies));
    const test::CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DumpLine(r.out, 1, 1),
              "{\"x\":1,\"y\":1,\"ground\":" + std::to_string(c.ground) +
                  ",\"buildings\":0,\"radiation\":" + std::to_string(c.radiation) +
                  ",\"monsters\":0,\"barrier\":" + std::to_string(c.barrier) +
                  ",\"roads\":0,\"desc\":[]}");
  }
}

TEST_F(CliTest, LaterFilesMergeOnTopOfTheFirst) {
  map->Buildings(5, 5) = kDome;
  map->Monsters(5, 5) = 1;
  map->Ground(5, 5) = 1;
  map->Descriptions(5, 5).Add("one");
  const std::string first = WriteMap("first.qdm", *map);
  auto second = std::make_unique<TMap>();
  // Ground 1 says the second map has been here, so its lack of buildings removes the dome. With
  // ground 0 the dome would stay.
  second->Ground(5, 5) = 1;
  second->Monsters(5, 5) = 2;
  second->Descriptions(5, 5).Add("one");
  second->Descriptions(5, 5).Add("two");
  const test::CliResult r = RunCli({"dump", first, WriteMap("second.qdm", *second)});
  EXPECT_EQ(r.status, 0) << r.err;
  // Buildings are replaced, monsters joined, lines appended without repeats.
  EXPECT_EQ(
      DumpLine(r.out, 5, 5),
      R"({"x":5,"y":5,"ground":1,"buildings":0,"radiation":0,"monsters":3,"barrier":0,"roads":0,"desc":["one","two"]})");
}

// ----- info

TEST_F(CliTest, InfoCountsLikeTheStatisticsDialog) {
  map->Ground(0, 0) = 1;  // dome and mine, with a road
  map->Buildings(0, 0) = kDome | kMine;
  map->RoadLinks(0, 0) = 64;
  map->Ground(1, 0) = 2;  // a portal only, with a road back
  map->Buildings(1, 0) = kPortal;
  map->RoadLinks(1, 0) = 2;
  map->Descriptions(1, 0).Add("[7/8] and [9/10]");
  map->Buildings(2, 0) = kOffice;  // unexplored: not counted
  map->Ground(179, 179) = 3;       // explored, nothing else
  const std::string path = WriteMap("a.qdm", *map);

  test::CliResult r = RunCli({"info", path, "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Explored are the three locations with terrain. The portal alone does not make its location
  // built up, and its two bracketed destinations count as two links of one portal.
  EXPECT_EQ(r.out,
            "{\"explored\":3,\"built\":1,\"roads\":2,\"mines\":1,\"portals\":1,\"links\":2}\n");

  r = RunCli({"info", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "explored locations: 3\nbuilt up: 1\nwith roads: 2\nmines: 1\nportals: 1\n"
            "portal links: 2\n");
}

// ----- convert

TEST_F(CliTest, ConvertSavesWhatWasLoaded) {
  map->Ground(0, 0) = 2 | 4 | (5 << 4);
  map->RoadLinks(0, 0) = 16;
  map->Radiation(0, 0) = 3;
  map->Barrier(0, 0) = 5;
  map->Monsters(0, 0) = 9;
  map->Buildings(-180, -180) = kLab;
  map->Descriptions(-180, 0).Add("ring");
  map->Descriptions(4, 4).Add(Utf8ToCp1251("Шахта"));
  const std::string in = WriteMap("in.qdm", *map);
  const std::string out = dir.File("out.qdm");
  const test::CliResult r = RunCli({"convert", in, "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Byte for byte: the program has to cut its runs exactly as EncodeV2 does, at the same limits,
  // for this to hold.
  EXPECT_EQ(ReadBytes(out), EncodeV2(*map));
}

TEST_F(CliTest, ConvertWritesTheMergedMap) {
  map->Buildings(1, 1) = kDome;
  map->Ground(1, 1) = 1;
  auto second = std::make_unique<TMap>();
  second->Ground(2, 2) = 3;
  second->Buildings(1, 1) = kDome;
  second->Descriptions(2, 2).Add("x");
  const std::string a = WriteMap("a.qdm", *map);
  const std::string b = WriteMap("b.qdm", *second);
  const std::string out = dir.File("merged.qdm");
  ASSERT_EQ(RunCli({"convert", a, b, "-o", out}).status, 0);
  // Both commands merge the same files with the default policies, so a dump of the saved map has
  // to match a dump of the merge itself.
  const test::CliResult merged = RunCli({"dump", a, b});
  const test::CliResult saved = RunCli({"dump", out});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, merged.out);
  EXPECT_NE(DumpLine(saved.out, 2, 2), "");
}

// The command line prints the program's own Russian texts for failures of the system, each with
// the full path of its file: a relative path is named from the current folder.
TEST_F(CliTest, SystemFailuresAreToldInRussianWithTheFullPath) {
  const std::string in = WriteMap("in.qdm", *map);
  // With 304 characters the name is past the 255 bytes Linux allows for one.
  const std::string longName = dir.File(std::string(300, 'n') + ".qdm");
  std::filesystem::create_directory(dir.File("folder.qdm"));
  // Built from the test's current folder, which the program shares. The expected message still has
  // the full path.
  const std::string relative =
      std::filesystem::relative(dir.File("none/out.qdm"), std::filesystem::current_path()).string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // /proc/self/mem can be opened, but reading from its start fails with an input/output error,
  // since nothing is mapped at address 0. That reaches the failure of a read after a successful
  // open.
  const Case cases[] = {
      {{"dump", longName},
       "Не удалось прочитать файл " + longName + ": слишком длинное имя файла."},
      {{"convert", in, "-o", longName},
       "Не удалось сохранить файл " + longName + ": слишком длинное имя файла."},
      {{"convert", in, "-o", dir.File("folder.qdm")},
       "Не удалось сохранить файл " + dir.File("folder.qdm") + ": это папка, а не файл."},
      {{"convert", in, "-o", relative},
       "Не удалось сохранить файл " + dir.File("none/out.qdm") + ": нет такого файла или папки."},
      {{"info", "/proc/self/mem"},
       "Не удалось прочитать файл /proc/self/mem: ошибка ввода-вывода."},
      {{"config", "/proc/self/mem"},
       "Не удалось прочитать файл /proc/self/mem: ошибка ввода-вывода."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back().substr(0, 40));
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

TEST_F(CliTest, ConvertReportsAWriteError) {
  const std::string in = WriteMap("in.qdm", *map);
  const std::string out = dir.File("no/such/folder/out.qdm");
  const test::CliResult r = RunCli({"convert", in, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, test::ErrorLine(fileio::FileAction::kSave, out, ENOENT) + "\n");
  // The failed save leaves nothing behind at the target.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTest, ConvertStillSavesAfterALoadMessage) {
  map->Buildings(3, 3) = kMine;
  const std::string in = WriteMap("in.qdm", *map);
  const std::string bad = WriteFile("bad.qdm", "ABC");
  const std::string out = dir.File("out.qdm");
  const test::CliResult r = RunCli({"convert", in, bad, "-o", out});
  EXPECT_EQ(r.status, 1);
  ExpectOneLine(r.err);
  // The unreadable file adds nothing to the map and does not hold back the save; only the status
  // and the message tell of it.
  EXPECT_EQ(ReadBytes(out), EncodeV2(*map));
}

TEST_F(CliTest, ConvertKeepsBuildingsWhereAMergedFileHasNotBeen) {
  map->Buildings(1, 1) = kPortal;  // the friend has not been here
  map->Descriptions(1, 1).Add("[4/4]");
  map->Buildings(2, 2) = kLab;  // the friend has: it is gone
  map->Ground(2, 2) = 1;
  // Ground decides who has been where: at (2, 2) the second map has terrain and no buildings, so
  // the lab goes. At (1, 1) it has neither, so the portal stays, and at (3, 3) its mine is added
  // although its ground is 0.
  auto second = std::make_unique<TMap>();
  second->Ground(2, 2) = 1;
  second->Buildings(3, 3) = kMine;
  const std::string a = WriteMap("a.qdm", *map);
  const std::string b = WriteMap("b.qdm", *second);
  const std::string out = dir.File("merged.qdm");
  ASSERT_EQ(RunCli({"convert", a, b, "-o", out}).status, 0);
  const test::CliResult r = RunCli({"dump", out});
  EXPECT_EQ(
      DumpLine(r.out, 1, 1),
      R"({"x":1,"y":1,"ground":0,"buildings":32,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":["[4/4]"]})");
  EXPECT_EQ(
      DumpLine(r.out, 2, 2),
      R"({"x":2,"y":2,"ground":1,"buildings":0,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":[]})");
  EXPECT_EQ(
      DumpLine(r.out, 3, 3),
      R"({"x":3,"y":3,"ground":0,"buildings":2,"radiation":0,"monsters":0,"barrier":0,"roads":0,"desc":[]})");
  EXPECT_EQ(Lines(r.out).back(), "{\"portals\":[[1,1,4,4]]}");
}

TEST_F(CliTest, ConvertKeepsTheReplacedFileAsItsBackup) {
  const std::string out = dir.File("out.qdm");
  const std::string backup = dir.File("out.qdm.bak");
  map->Buildings(1, 1) = kMine;
  const std::string first = WriteMap("first.qdm", *map);
  auto second = std::make_unique<TMap>();
  second->Ground(5, 5) = 3;
  const std::string next = WriteMap("second.qdm", *second);

  ASSERT_EQ(RunCli({"convert", first, "-o", out}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(backup));  // nothing was replaced
  ASSERT_EQ(RunCli({"convert", next, "-o", out}).status, 0);
  EXPECT_EQ(ReadBytes(out), EncodeV2(*second));
  EXPECT_EQ(ReadBytes(backup), EncodeV2(*map));
  ASSERT_EQ(RunCli({"convert", first, "-o", out}).status, 0);
  // The backup now holds the second map, and the copy it held before is gone.
  EXPECT_EQ(ReadBytes(backup), EncodeV2(*second));  // one generation
  // A save that fails leaves both files.
  std::filesystem::create_directory(dir.File("out.qdm.bak.bak"));
  // Saving over the backup would need a backup of its own, whose name is taken by the folder made
  // above. The save has to fail before it touches its target.
  const test::CliResult failed = RunCli({"convert", next, "-o", backup});
  EXPECT_EQ(failed.status, 1);
  ExpectOneLine(failed.err);
  EXPECT_EQ(ReadBytes(out), EncodeV2(*map));
  EXPECT_EQ(ReadBytes(backup), EncodeV2(*second));
}

TEST_F(CliTest, AFileOfAnotherVersionIsRefusedWithAMessage) {
  map->Buildings(1, 2) = 4;
  const std::string good = WriteMap("good.qdm", *map);
  // Byte 3, right after "QDM", is the version. The rest is a sound version 2 map, so the refusal
  // comes from that byte alone. The file is given first, to show that the one after it is still
  // loaded.
  const std::string newer = WriteFile("newer.qdm", EncodeV2(*map).replace(3, 1, "\x03"));
  const test::CliResult r = RunCli({"dump", newer, good});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Файл " + newer + " записан другой версией программы\n");
  EXPECT_NE(DumpLine(r.out, 1, 2), "");
}

// ----- config

std::string DefaultConfigJson(const std::string& fileName) {
  // The text pins the order of the keys as well as their values. ConfigWithBadValues edits this
  // string for its own expectation, so the spelling of "Scale" and of the null error matters there
  // too.
  return "{\"FileName\":\"" + fileName +
         "\",\"CurrentX\":0,\"CurrentY\":0,\"MarkerX\":0,\"MarkerY\":0,\"Scale\":20,"
         "\"Danger\":7,\"MiniDanger\":7,\"ColorMiniDanger\":14721184,\"ColorRiver\":7391360,"
         "\"ColorDesert\":6349027,\"ColorRock\":7377056,\"ColorRoad\":4210752,"
         "\"ColorStreet\":0,\"ColorMiniGrid\":16711680,\"ColorGrid\":16777215,"
         "\"ColorSafety\":15718256,\"ColorUnknow\":15773872,\"ColorMarine\":16711680,"
         "\"ShowMiniRoad\":1,\"ShowMiniGrid\":1,\"ShowGrid\":1,\"FrameColor\":8421376,"
         "\"ShowRoads\":1,\"error\":null}\n";
}

TEST_F(CliTest, ConfigWithoutAFileGivesTheStartUpDefaults) {
  const std::string cwd = std::filesystem::current_path().string();
  const test::CliResult r = RunCli({"config", dir.File("config.cfg"), "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // With no settings file the map's name is map.qdm in the folder the program runs in, not in the
  // settings file's folder.
  EXPECT_EQ(r.out, DefaultConfigJson(cwd + "/map.qdm"));
}

TEST_F(CliTest, ConfigPrintsEveryValueTheFileGives) {
  // Odd values with their results: Scale=0025x gives 25, ShowMiniGrid=10 gives 1, and
  // CurrentY=000017 gives 1 and not 17, which fits reading five characters. The key showminiroad
  // has the wrong case and changes nothing. The name a=b.qdm shows that the value starts after the
  // first equals sign.
  const std::string path = WriteFile(
      "config.cfg", Utf8ToCp1251("Version=1.12\r\nFileName=/карты/a=b.qdm\r\nCurrentX=-179\r\n"
                                 "CurrentY=000017\r\nMarkerX=5\r\nMarkerY=-6\r\nScale=0025x\r\n"
                                 "Danger=3\r\nMiniDanger=4\r\nColorStreet=255\r\n"
                                 "ShowGrid=0\r\nShowMiniGrid=10\r\nshowminiroad=0\r\n"));
  test::CliResult r = RunCli({"config", path});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // One line for each of the 24 settings, including those the file does not give.
  ASSERT_EQ(lines.size(), 24u) << r.out;
  EXPECT_EQ(lines[0], "FileName=/карты/a=b.qdm");
  for (const char* line :
       {"CurrentX=-179", "CurrentY=1", "MarkerX=5", "MarkerY=-6", "Scale=25", "Danger=3",
        "MiniDanger=4", "ColorStreet=255", "ShowGrid=0", "ShowMiniGrid=1", "ShowMiniRoad=1",
        "ColorRiver=7391360", "FrameColor=8421376", "ShowRoads=1"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }

  r = RunCli({"config", "--json", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"FileName\":\"/карты/a=b.qdm\",\"CurrentX\":-179,\"CurrentY\":1,", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\"ShowGrid\":0,"), std::string::npos);
}

// A bad line costs that line alone: the lines around it are read, and the message (on stderr and
// in the JSON's "error") names the file, the line and its key in Russian.
TEST_F(CliTest, ConfigWithBadValuesReportsThemAndReadsTheRest) {
  const std::string path =
      WriteFile("config.cfg",
                "Version=1.12\r\nFileName=/maps/a.qdm\r\nCurrentX=abc\r\nScale=30\r\n"
                "ShowGrid=yes\r\n");
  const test::CliResult r = RunCli({"config", path, "--json"});
  EXPECT_EQ(r.status, 1);
  const std::string message = "В файле настроек " + path +
                              " неверные значения, взяты значения по умолчанию: строка 3 "
                              "(CurrentX), строка 5 (ShowGrid).";
  EXPECT_EQ(r.err, message + "\n");
  std::string expected = DefaultConfigJson("/maps/a.qdm");
  // Ten is the length of "Scale":20 with its quotes. The first "null" in the text is the value of
  // "error", which the next line swaps for the quoted message.
  expected.replace(expected.find("\"Scale\":20"), 10, "\"Scale\":30");
  expected.replace(expected.find("null"), 4, "\"" + message + "\"");
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace veldmap
