// Writes the seed corpora of the fuzz targets: small map files of every native version and
// section (whole, cut short and oddly encoded), files of the refused kinds, XML map files with
// every tag kind, settings files with every key, and recovery journals (whole, torn, with a bad
// checksum, with a second base).
//
//   makecorpus <folder>
//
// fills <folder>/load, <folder>/xml, <folder>/config, <folder>/recovery and <folder>/roundtrip
// (the last holds
// version 2 files without their four header bytes, which that fuzz target adds itself). The
// files are built byte by byte here, independently of the program's own writer.
//
// <folder>/clanpacket holds clan packets, made with SQLite from SQL written here (small pages, so
// that each is a few kilobytes), each after the byte 0 that picks the packet reader, and a few
// raw rows after the byte 1 that picks the sighting decoder.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Coordinates run from -180 to 180 on both axes, which gives 361 values a side and 361 * 361 =
// 130321 locations.
constexpr int kSide = 361;
constexpr int kLocations = kSide * kSide;

// Texts in the game's code page.
const std::string kPortalIn = "\xCF\xEE\xF0\xF2\xE0\xEB \xE2 ";  // "Портал в "
const std::string kPrice = " \xF6\xE5\xED\xE0 ";                 // " цена "
const std::string kAsphalt = "\xC0\xF1\xF4\xE0\xEB\xFC\xF2";     // "Асфальт"
const std::string kLaboratory = "\xCB\xE0\xE1\xEE\xF0\xE0\xF2\xEE\xF0\xE8\xFF";
const std::string kHighway = "\xD8\xEE\xF1\xF1\xE5";  // "Шоссе"
const std::string kPlant = "\xE7\xE0\xE2\xEE\xE4";    // "завод"
const std::string kOffice = "\xCE\xF4\xE8\xF1";       // "Офис"

// File order: y outer, x inner, both from -180.
int K(int x, int y) {
  // Holds only for x and y in -180..180, with no check here. K(-180, -180) is 0, K(0, 0) is 180 *
  // 361 + 180 = 65160 and K(180, 180) is 130320, the last index.
  return (y + 180) * kSide + (x + 180);
}

// Everything a native file can carry, in file order.
struct Grid {
  // Each layer has one entry per location, indexed by K(), and a new Grid is all zeros with no
  // lines, so a seed sets just the locations it is about. The encoders index up to kLocations
  // without a bounds check, so the vectors must keep this size.
  std::vector<std::uint8_t> terrain = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> monsters = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> barrier = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> radiation = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> buildings = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> links = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> highway = std::vector<std::uint8_t>(kLocations);
  std::vector<std::uint8_t> marker = std::vector<std::uint8_t>(kLocations);
  std::vector<std::vector<std::string>> lines = std::vector<std::vector<std::string>>(kLocations);
};

// Keeps only the low eight bits, so a value above 255 is cut silently. The encoders below choose
// their run limits so that each sum fits one byte.
void Put(std::string& out, int byte) {
  out.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
}
// High byte first, so 32771 becomes 0x80 0x03. Skip counts and line counts in the native files use
// this order, while the journals further down use PutLe32.
void Put16(std::string& out, int value) {
  Put(out, (value >> 8) & 0xFF);
  Put(out, value & 0xFF);
}

// Counts equal values from k on, at most `limit`.
int RunOf(const std::vector<std::uint8_t>& v, int k, int limit) {
  // Starts at 1 because location k itself belongs to the run. k must therefore be a valid index,
  // and the result is at least 1, which keeps the caller's loop moving.
  int n = 1;
  while (n < limit && k + n < kLocations && v[k + n] == v[k]) ++n;
  return n;
}

// One byte per run, with the terrain in the top two bits and the length less one in the low six,
// hence the limit of 64. A run of 201 locations of terrain 2 becomes 0xBF three times (192
// locations) and then 0x88 for the last 9. Terrain must stay in 0..3 to fit.
std::string Terrain(const Grid& g) {
  std::string out;
  for (int k = 0; k < kLocations;) {
    const int n = RunOf(g.terrain, k, 64);
    Put(out, (g.terrain[k] << 6) | (n - 1));
    k += n;
  }
  return out;
}

// Runs are taken over both layers together, so a change in either one ends the run. The top bit of
// the barrier byte tells whether a length byte follows, which is why barrier levels have seven
// bits.
std::string MonstersBarrier(const Grid& g) {
  std::string out;
  for (int k = 0; k < kLocations;) {
    int n = 1;
    while (n < 256 && k + n < kLocations && g.monsters[k + n] == g.monsters[k] &&
           g.barrier[k + n] == g.barrier[k]) {
      ++n;
    }
    Put(out, g.monsters[k]);
    if (n == 1) {
      Put(out, g.barrier[k] & 127);
    } else {
      Put(out, (g.barrier[k] & 127) + 128);
      // The length is stored less 2, since a single location has its own shorter form. The longest
      // run, 256, thus gives 254. For 201 locations with monsters 5 and barrier 7 the bytes are 5,
      // 135, 199.
      Put(out, n - 2);
    }
    k += n;
  }
  return out;
}

int ZerosFrom(const std::vector<std::uint8_t>& v, int k, int limit) {
  // Unlike RunOf this starts at 0, so it can return 0 and accepts k equal to kLocations, which
  // happens when the last location of a layer is not zero.
  int n = 0;
  while (n < limit && k + n < kLocations && v[k + n] == 0) ++n;
  return n;
}

// A byte below 128 is the level of one location, and a byte above 128 is a run of up to 127 zeros.
// A level of 40 followed by 200 zeros gives 40, 255, 201, that is 127 zeros and then the other 73.
std::string Radiation(const Grid& g) {
  std::string out;
  for (int k = 0; k < kLocations;) {
    if (g.radiation[k] != 0) {
      Put(out, g.radiation[k] & 127);
      ++k;
      const int n = ZerosFrom(g.radiation, k, 127);
      if (n != 0) Put(out, 128 + n);
      k += n;
    } else {
      // v[k] is zero in this branch, so n is at least 1 and the loop moves on.
      const int n = ZerosFrom(g.radiation, k, 127);
      Put(out, 128 + n);
      k += n;
    }
  }
  return out;
}

// A non-zero byte stands for itself, and a zero is followed by the length of the zero run. 600
// empty locations become 0 255, 0 255, 0 90.
std::string Buildings(const Grid& g) {
  std::string out;
  for (int k = 0; k < kLocations;) {
    if (g.buildings[k] != 0) {
      Put(out, g.buildings[k]);
      ++k;
    } else {
      const int n = ZerosFrom(g.buildings, k, 255);
      Put(out, 0);
      Put(out, n);
      k += n;
    }
  }
  return out;
}

// Each step writes the count of locations without links, doubled to leave the low bit for the
// highway flag, and then the links of the location after them. A first location with links 255 and
// the flag set gives 1, 255. Flags inside a skipped run are not written.
std::string Roads(const Grid& g) {
  std::string out;
  for (int k = 0;;) {
    const int n = ZerosFrom(g.links, k, 127);
    // The closing byte has no links byte after it. It is written even when the last location has
    // links: then k is kLocations, n is 0 and the byte is 0.
    if (k + n >= kLocations) {
      Put(out, 2 * n);
      break;
    }
    Put(out, 2 * n + (g.highway[k + n] & 1));
    // After 127 zeros the next location may be zero as well. Its links are then written as 0, and
    // the step covers 128 locations.
    Put(out, g.links[k + n]);
    k += n + 1;
  }
  return out;
}

// Two bytes per step, with the marker in the top four bits and the count of empty locations before
// it in the other twelve, hence the limit of 4095. For 5000 empty locations and then marker 3 the
// bytes are 0x0F 0xFF, which covers 4096 locations with a marker of 0, and 0x33 0x88 for the other
// 904.
std::string Markers(const Grid& g) {
  std::string out;
  for (int k = 0; k < kLocations;) {
    const int n = ZerosFrom(g.marker, k, 4095);
    // When the zeros reach the end of the grid there is no location left to read, so a marker of 0
    // closes the section.
    const int marker = k + n < kLocations ? g.marker[k + n] & 15 : 0;
    Put(out, marker * 16 + n / 256);
    Put(out, n % 256);
    k += n + 1;
  }
  return out;
}

// A word below 32768 skips that many locations without lines. A word from 32768 up holds a line
// count, and that many zero-terminated lines follow. An empty map gives four words: 32767 three
// times and 32020.
std::string Descriptions(const std::vector<std::vector<std::string>>& lines) {
  std::string out;
  int skip = 0;
  for (int k = 0; k < kLocations; ++k) {
    if (lines[k].empty()) {
      // 32767 is the largest skip that leaves the top bit clear, so a longer gap is split here.
      if (++skip == 32767) {
        Put16(out, skip);
        skip = 0;
      }
      continue;
    }
    if (skip != 0) Put16(out, skip);
    skip = 0;
    Put16(out, 32768 + static_cast<int>(lines[k].size()));
    for (const auto& line : lines[k]) {
      out += line;
      Put(out, 0);
    }
  }
  if (skip != 0) Put16(out, skip);
  return out;
}

// The order is the file's order. NativeSeeds relies on it twice: its list of names runs parallel
// to it, and it replaces sections 0, 2, 5 and 6 by index.
std::vector<std::string> Version2Sections(const Grid& g) {
  return {Terrain(g), MonstersBarrier(g), Radiation(g),         Buildings(g),
          Roads(g),   Markers(g),         Descriptions(g.lines)};
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

std::string Header(int version) {
  std::string out = "QDM";
  Put(out, version);
  return out;
}

// Locations of file order the busy map fills with values of every kind: the first rows, so that
// its files stay small (every input costs the fuzzers what it holds) while the rest of each
// section is the long empty stretch a real file has too.
constexpr int kBusyLocations = 20 * kSide;

// A map with something of every kind, the outer ring included.
Grid BusyGrid() {
  Grid g;
  for (int k = 0; k < kBusyLocations; ++k) {
    // A multiplicative hash of the index, wrapping in 32 bits, stands in for random numbers, so
    // each run builds the same map. Every layer tests and takes other bits of h, which mixes the
    // layers differently from place to place. At k = 0 all the tests pass, but h is 0, so only the
    // highway flag is set.
    const unsigned h = static_cast<unsigned>(k) * 2654435761u;
    if ((h >> 7) % 9 == 0) g.terrain[k] = static_cast<std::uint8_t>((h >> 11) & 3);
    if ((h >> 9) % 13 == 0) g.monsters[k] = static_cast<std::uint8_t>(h >> 13);
    if ((h >> 10) % 11 == 0) g.barrier[k] = static_cast<std::uint8_t>((h >> 17) % 128);
    if ((h >> 12) % 17 == 0) g.radiation[k] = static_cast<std::uint8_t>((h >> 19) % 128);
    if ((h >> 14) % 23 == 0) g.buildings[k] = static_cast<std::uint8_t>(h >> 21);
    if ((h >> 15) % 29 == 0) g.links[k] = static_cast<std::uint8_t>(h >> 23);
    if ((h >> 16) % 19 == 0) g.highway[k] = 1;
    if ((h >> 18) % 31 == 0) g.marker[k] = static_cast<std::uint8_t>((h >> 25) & 15);
  }
  // Long equal runs in every layer.
  for (int x = -100; x <= 100; ++x) {
    // Rows 10 to 12 lie far beyond the hashed rows, which end at y = -161, so these runs keep
    // their full 201 locations. That is more than one terrain byte can hold (64) but within one
    // monsters and barrier run (256).
    g.terrain[K(x, 10)] = 2;
    g.monsters[K(x, 11)] = 5;
    g.barrier[K(x, 11)] = 7;
    g.radiation[K(x, 12)] = 40;
  }
  // The outer ring holds what storage can hold there.
  g.buildings[K(-180, 0)] = 1;
  g.buildings[K(180, 180)] = 32;
  g.links[K(-180, -180)] = 255;
  g.highway[K(-180, -180)] = 1;
  g.marker[K(180, 0)] = 15;
  g.lines[K(-180, 3)] = {"ring"};
  // Covers a line in the game's code page, an empty line between others, the same line twice, and
  // brackets with and without blanks.
  g.lines[K(0, 0)] = {kPortalIn + "Gate [10/-20]" + kPrice + "100", "", "second", "second",
                      "[1/2] [3/4] [ 5 / 6 ]"};
  g.buildings[K(0, 0)] = 32;
  // 300 characters is more than a one-byte length could hold.
  g.lines[K(3, 4)] = {kAsphalt + " " + kLaboratory, std::string(300, 'x')};
  g.lines[K(179, 179)] = {"last"};
  return g;
}

// Non-empty locations become records of three bytes, and the gaps between them skip words. The
// first byte tells them apart: a record has its top bit set, while a skip is at most 32767 and
// leaves it clear. Links and highway are not read from the grid; `roads` holds the road locations
// instead, in any order.
std::string Version1(const Grid& g, const std::vector<int>& roads, bool withLines) {
  std::string out = Header(1);
  int skip = 0;
  // Writes the pending gap in pieces and leaves skip at 0. A gap of 40000 becomes 32767 and 7233.
  const auto flush = [&] {
    while (skip > 0) {
      const int n = skip > 32767 ? 32767 : skip;
      Put(out, n / 256);
      Put(out, n % 256);
      skip -= n;
    }
  };
  std::vector<bool> isRoad(kLocations, false);
  for (int k : roads) isRoad[k] = true;
  for (int k = 0; k < kLocations; ++k) {
    // Tests the full values, though the record keeps only some of their bits. A location whose
    // only value is marker 4 still gets a record, with 128, 0, 0 as its bytes. Lines alone make no
    // record, since they go into the section at the end.
    const bool record = isRoad[k] || g.terrain[k] != 0 || g.buildings[k] != 0 ||
                        g.radiation[k] != 0 || g.barrier[k] != 0 || g.monsters[k] != 0 ||
                        g.marker[k] != 0;
    if (!record) {
      ++skip;
      continue;
    }
    flush();
    // Four single bits of the building value are spread over this byte next to the terrain.
    // Terrain 3 with buildings 128, 32, 2 and 1 gives 128 + 32 + 16 + 8 + 4 + 3 = 191, and 255 if
    // the location is a road too.
    int b = 128 | (g.terrain[k] & 3);
    if (isRoad[k]) b |= 64;
    if (g.buildings[k] & 128) b |= 32;
    if (g.buildings[k] & 1) b |= 16;
    if (g.buildings[k] & 2) b |= 8;
    if (g.buildings[k] & 32) b |= 4;
    Put(out, b);
    // Marker and radiation are cut to two and six bits, barrier and monsters below to four each,
    // so larger values from the busy map lose their high bits.
    Put(out, ((g.marker[k] & 3) << 6) | (g.radiation[k] & 63));
    Put(out, ((g.barrier[k] & 15) << 4) | (g.monsters[k] & 15));
  }
  flush();
  if (withLines) out += Descriptions(g.lines);
  return out;
}

// No runs here: each location takes three bytes whatever it holds, so the length is 4 + 3 * 130321
// = 390967. Barrier, buildings, links and lines have no place in this version.
std::string Version0(const Grid& g) {
  std::string out = Header(0);
  for (int k = 0; k < kLocations; ++k) {
    Put(out, (g.marker[k] << 4) | (g.highway[k] << 2) | g.terrain[k]);
    // Every 97th location gets the bits of 200 added, which puts bytes above 127 into the file.
    // The version 2 encoder masks its levels to seven bits and cannot produce them.
    Put(out, g.radiation[k] | ((k % 97 == 0) ? 200 : 0));
    Put(out, g.monsters[k]);
  }
  return out;
}

// ---- XML

std::string Xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<map>\r\n" + body + "</map>\r\n";
}

// Besides plain shapes this holds a rectangle outside any <t>, bounds in reverse order, a point on
// the outer ring, a type beyond 0..3 and a coordinate that is no number.
const char* const kXmlTerrain =
    "<terrain>\r\n"
    "<p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"0\"/>\r\n"
    "<t type=\"1\">\r\n<p x1=\"-2\" x2=\"2\" y1=\"0\" y2=\"0\"/>\r\n"
    "<p x1=\"2\" x2=\"-2\" y1=\"5\" y2=\"5\"/>\r\n</t>\r\n"
    "<t type=\"2\">\r\n<lx x1=\"-5\" x2=\"5\" y=\"3\"/>\r\n</t>\r\n"
    "<t type=\"3\">\r\n<ly x=\"4\" y1=\"-3\" y2=\"3\"/>\r\n<o x=\"7\" y=\"7\"/>\r\n"
    "<o x=\"179\" y=\"-179\"/>\r\n<o x=\"180\" y=\"0\"/>\r\n</t>\r\n"
    "<t type=\"9\">\r\n<o x=\"8\" y=\"8\"/>\r\n<o x=\"abc\" y=\"8\"/>\r\n</t>\r\n"
    "</terrain>\r\n";

// The <p> entries cover a level line, a diagonal, a slope that is neither, a vertical from high to
// low, a single point and one that leaves the grid at a corner.
const char* const kXmlRoads =
    "<roads>\r\n"
    "<p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"0\"/>\r\n"
    "<p x1=\"0\" x2=\"2\" y1=\"0\" y2=\"2\"/>\r\n"
    "<p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"1\"/>\r\n"
    "<p x1=\"5\" x2=\"5\" y1=\"9\" y2=\"-9\"/>\r\n"
    "<p x1=\"6\" x2=\"6\" y1=\"6\" y2=\"6\"/>\r\n"
    "<p x1=\"178\" x2=\"182\" y1=\"-181\" y2=\"-177\"/>\r\n"
    "<o x=\"20\" y=\"20\"/>\r\n"
    "<lx x1=\"1\" x2=\"2\" y=\"3\"/>\r\n"
    "</roads>\r\n";

// The first rectangle has no level around it. The levels include one too large for a byte, a
// negative one and one that is no number.
const char* const kXmlRadiation =
    "<radiation>\r\n"
    "<p x1=\"0\" x2=\"1\" y1=\"0\" y2=\"1\"/>\r\n"
    "<r val=\"300\"><p x1=\"-1\" x2=\"1\" y1=\"-1\" y2=\"1\"/></r>\r\n"
    "<r val=\"7\"><o x=\"9\" y=\"9\"/><lx x1=\"1\" x2=\"4\" y=\"2\"/></r>\r\n"
    "<r val=\"-5\"><o x=\"10\" y=\"10\"/></r>\r\n"
    "<r val=\"abc\"><o x=\"11\" y=\"11\"/></r>\r\n"
    "<r val=\"3\"><ly x=\"12\" y1=\"0\" y2=\"4\"/></r>\r\n"
    "</radiation>\r\n";

// The level 1 square lies inside the level 0 square and comes before it, so the two overlap and
// their order in the text matters to this seed.
const char* const kXmlBarrier =
    "<barrier>\r\n"
    "<level l=\"1\"><p x1=\"0\" x2=\"2\" y1=\"0\" y2=\"2\"/></level>\r\n"
    "<level l=\"0\"><p x1=\"-3\" x2=\"3\" y1=\"-3\" y2=\"3\"/></level>\r\n"
    "<level l=\"3\"><o x=\"9\" y=\"9\"/></level>\r\n"
    "<level l=\"2\"><lx x1=\"0\" x2=\"5\" y=\"7\"/><ly x=\"7\" y1=\"0\" y2=\"5\"/></level>\r\n"
    "</barrier>\r\n";

const char* const kXmlCupola =
    "<cupola>\r\n<p x1=\"0\" x2=\"1\" y1=\"0\" y2=\"1\"/>\r\n<o x=\"30\" y=\"30\"/>\r\n"
    "<lx x1=\"40\" x2=\"42\" y=\"40\"/>\r\n<ly x=\"50\" y1=\"50\" y2=\"52\"/>\r\n</cupola>\r\n";

const char* const kXmlMystlands =
    "<mystlands>\r\n<p x1=\"0\" x2=\"9\" y1=\"0\" y2=\"9\"/>\r\n<m x=\"1\" y=\"1\">\r\n"
    "</mystlands>\r\n";

// Covers a building before the first <m>, repeated entries, unknown and missing types, missing
// names, and squares on the ring, off the grid or with a coordinate absent. kPlant goes in as raw
// code page bytes, which is what the encoding named by Xml() calls for.
std::string XmlBuildings() {
  return "<buildings>\r\n"
         "<b t=\"2\" n=\"Before\" h=\"any\"/>\r\n"
         "<m x=\"10\" y=\"12\">\r\n"
         "<b t=\"1\" n=\"Name\" h=\"hint\"/>\r\n"
         "<b1 x=\"20\" y=\"-30\" n=\"Gate\" c=\"100\"/>\r\n"
         "<b1 x=\"20\" y=\"-30\" n=\"Gate\" c=\"100\"/>\r\n"
         "<b t=\"2\" n=\"Mine\" h=\"\"/>\r\n<b t=\"3\" n=\" Office \" h=\" x \"/>\r\n"
         "<b t=\"4\" n=\"" +
         kPlant +
         "\"/>\r\n<b t=\"5\" n=\"Lab\"/>\r\n<b t=\"9\" n=\"Other\"/>\r\n"
         "<b t=\"x\" n=\"NaN\"/>\r\n<b t=\"2\" n=\"Mine\" h=\"\"/>\r\n"
         "</m>\r\n<m x=\"0\" y=\"0\">\r\n<b t=\"2\" n=\"Dome mine\"/>\r\n"
         "<b t=\"1\"/>\r\n<b t=\"x\"/>\r\n</m>\r\n"
         "<m x=\"180\" y=\"5\"><b t=\"3\" n=\"Ring\"/><b1 x=\"1\" y=\"1\" n=\"R\" "
         "c=\"0\"/></m>\r\n"
         "<m x=\"abc\"><b t=\"2\" n=\"Nowhere\"/></m>\r\n"
         "<m y=\"5\"><b t=\"2\" n=\"NoX\"/></m>\r\n"
         "<m x=\"-5\"><b t=\"4\" n=\"KeepsY\"/></m>\r\n"
         "<m x=\"999\" y=\"999\"><b t=\"2\" n=\"Far\"/><b1 x=\"2\" n=\"Half\"/></m>\r\n"
         "</buildings>\r\n";
}

// ---- settings

std::string Config(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + eol;
  return out;
}

std::vector<std::string> DefaultConfigLines() {
  return {"Version=1.12",
          "FileName=/home/player/veldmap/map.qdm",
          "CurrentX=0",
          "CurrentY=0",
          "MarkerX=0",
          "MarkerY=0",
          "Scale=20",
          "Danger=7",
          "MiniDanger=7",
          "ColorMiniDanger=14721184",
          "ColorRiver=7391360",
          "ColorDesert=6349027",
          "ColorRock=7377056",
          "ColorRoad=4210752",
          "ColorStreet=0",
          "ColorMiniGrid=16711680",
          "ColorGrid=16777215",
          "ColorSafety=15718256",
          "ColorUnknow=15773872",
          "ColorMarine=16711680",
          "ShowMiniRoad=1",
          "ShowMiniGrid=1",
          "ShowGrid=1"};
}

// Each entry must keep its final '=': ConfigSeeds appends values directly to it and strips that
// one character to form file names.
const char* const kNumberKeys[] = {
    "CurrentX=",    "CurrentY=",    "MarkerX=",         "MarkerY=",       "Scale=",
    "Danger=",      "MiniDanger=",  "ColorMiniDanger=", "ColorRiver=",    "ColorDesert=",
    "ColorRock=",   "ColorRoad=",   "ColorStreet=",     "ColorMiniGrid=", "ColorGrid=",
    "ColorSafety=", "ColorUnknow=", "ColorMarine="};

// ---- output

class Writer {
 public:
  explicit Writer(std::filesystem::path dir) : dir_(std::move(dir)) {
    // Uses dir_ because the parameter has been moved from by now. Missing parent folders are
    // created too, and an existing folder is kept with its files, so seeds from an earlier run
    // stay unless they are overwritten.
    std::filesystem::create_directories(dir_);
  }
  // A name used twice in one folder would replace the first file and still be counted twice, so
  // names must be unique within a Writer.
  void Add(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since the stream is then already in a failed
    // state and the write does nothing.
    if (!out) {
      std::fprintf(stderr, "makecorpus: cannot write %s\n", (dir_ / name).c_str());
      std::exit(1);
    }
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::filesystem::path dir_;
  int count_ = 0;
};

void NativeSeeds(Writer& load, Writer& roundtrip) {
  const Grid empty;
  const Grid busy = BusyGrid();
  const auto emptySections = Version2Sections(empty);
  const auto busySections = Version2Sections(busy);

  // The same body goes to both folders, with the header for load and without it for roundtrip.
  const auto both = [&](const std::string& name, const std::string& body) {
    load.Add(name, Header(2) + body);
    roundtrip.Add(name, body);
  };
  both("v2-empty.qdm", Join(emptySections));
  both("v2-busy.qdm", Join(busySections));

  // One section at a time holds data, the others are empty.
  const char* const names[] = {"terrain", "monsters", "radiation",   "buildings",
                               "roads",   "markers",  "descriptions"};
  // s indexes both the names and the sections, so the two orders must agree.
  for (int s = 0; s < 7; ++s) {
    auto parts = emptySections;
    parts[s] = busySections[s];
    both(std::string("v2-only-") + names[s] + ".qdm", Join(parts));
    // Cut inside that section and right at its end.
    std::string upTo;
    // Everything before section s comes from the empty map, so the cut is reached after short,
    // regular data.
    for (int i = 0; i < s; ++i) upTo += parts[i];
    load.Add(std::string("v2-cut-in-") + names[s] + ".qdm",
             Header(2) + upTo + parts[s].substr(0, parts[s].size() / 2));
    roundtrip.Add(std::string("v2-cut-after-") + names[s] + ".qdm", upTo + parts[s]);
  }

  // Encodings the writer never makes but a reader must take.
  {
    auto parts = emptySections;
    std::string rad;
    Put(rad, 0);    // one location of level 0
    Put(rad, 128);  // a run of no locations
    Put(rad, 5);
    Put(rad, 6);
    rad += parts[2].substr(1);  // the rest runs one location past the grid's end
    parts[2] = rad;
    std::string terrain;
    // 2100 bytes of 64 locations each make 134400, while 2037 bytes are enough for the grid.
    for (int i = 0; i < 2100; ++i) Put(terrain, 0xFF);  // runs that overshoot the grid
    parts[0] = terrain;
    std::string markers;
    Put16(markers, 0xF000 | 4095);
    // Each word steps over 4096 locations. 31 words reach 126976, so the 32nd would put its marker
    // past the last location, and further words follow it.
    for (int i = 0; i < 40; ++i) Put16(markers, 0xF000 | 4095);  // the last one's high bits
    parts[5] = markers;
    std::string lines;
    Put16(lines, 32768 + 3);
    // The explicit length keeps the zero bytes, which end the three lines "a", "" and "b". Built
    // from the bare literal, the string would stop after the first letter.
    lines += std::string("a\0\0b\0", 5);
    // Five full skips make 163835 locations, more than are left after the first one.
    Put16(lines, 32767);
    Put16(lines, 32767);
    Put16(lines, 32767);
    Put16(lines, 32767);
    Put16(lines, 32767);
    parts[6] = lines;
    both("v2-odd-encodings.qdm", Join(parts));
    both("v2-trailing-bytes.qdm", Join(emptySections) + "trailing");
  }
  {
    // A location with many lines, many of them repeated.
    Grid g;
    // 150 different lines, each added twice, the repeats 150 lines apart.
    for (int i = 0; i < 300; ++i) g.lines[K(1, 1)].push_back("line " + std::to_string(i % 150));
    // The next location after the one above, so the section has no skip word between the two line
    // counts.
    g.lines[K(2, 1)] = {std::string(5000, 'y')};
    auto parts = Version2Sections(g);
    both("v2-many-lines.qdm", Join(parts));
  }

  // Version 1: the road pairs, keyword lines, the outer ring.
  {
    Grid g;
    g.terrain[K(5, 5)] = 3;
    // All four building bits that a version 1 record has room for. The four values below are
    // likewise the largest their fields can hold, each at a location of its own.
    g.buildings[K(5, 5)] = 128 | 1 | 2 | 32;
    g.radiation[K(5, 6)] = 63;
    g.barrier[K(5, 7)] = 15;
    g.monsters[K(5, 8)] = 15;
    g.marker[K(5, 9)] = 3;
    g.buildings[K(-180, -180)] = 1;
    g.terrain[K(180, 180)] = 2;
    g.buildings[K(20, 20)] = 128;
    g.lines[K(20, 20)] = {kAsphalt + " " + kLaboratory,
                          kHighway,
                          kPlant + " " + kOffice,
                          "Factory Office ofis Ofic plant Plant zavod lab Lab",
                          "",
                          kHighway};
    g.lines[K(-180, 0)] = {kHighway + " Lab"};
    // Neighbours side by side, one above the other and diagonally, then two opposite corners of
    // the grid, the second with a neighbour on the ring.
    const std::vector<int> roads = {K(0, 0),   K(1, 0),   K(0, 10),      K(0, 11),    K(30, 30),
                                    K(31, 31), K(32, 30), K(-180, -180), K(180, 180), K(179, 180)};
    load.Add("v1-records.qdm", Version1(g, roads, true));
    const std::string whole = Version1(g, roads, true);
    // The last 20 bytes are two skip words (4), the last line (6), the empty line (1) and the end
    // of the long keyword line (9). The file thus stops inside a line, with fewer lines than its
    // count announces.
    load.Add("v1-cut.qdm", whole.substr(0, whole.size() - 20));
    load.Add("v1-no-lines.qdm", Version1(g, roads, false));
    const Grid busy1 = BusyGrid();
    std::vector<int> manyRoads;
    for (int k = 0; k < kLocations; k += 37) manyRoads.push_back(k);
    load.Add("v1-busy.qdm", Version1(busy1, manyRoads, true));
  }

  // Version 0, cut short: a whole file (390,967 bytes) would make every input the fuzzer derives
  // from it that large; the tests read whole ones. The longer one crosses the reader's 64 KiB
  // buffer.
  {
    const std::string v0 = Version0(busy);
    // 1000 bytes are the header and exactly 332 records, so this cut falls between two records.
    // The 66000 bytes below end after two of the three bytes of a record.
    load.Add("v0-cut.qdm", v0.substr(0, 1000));
    load.Add("v0-past-buffer.qdm", v0.substr(0, 66000));
  }

  // Other kinds and tiny files.
  load.Add("v3.qdm", Header(3) + "whatever");
  load.Add("v255.qdm", Header(255));
  load.Add("be.qdm", "#BE format of another program");
  load.Add("abc.qdm", "ABC");
  load.Add("abcd.qdm", "ABCDEFG");
  load.Add("empty.qdm", "");
  load.Add("q.qdm", "Q");
  // Stops just before the version byte, while the next file has that byte and no sections.
  load.Add("qdm.qdm", "QDM");
  load.Add("header-only.qdm", Header(2));
  load.Add("xml-small.xml", Xml(kXmlTerrain));
  load.Add("xml-declaration-only.xml", "<?x");
}

void XmlSeeds(Writer& xml, Writer& load) {
  const std::string all = std::string(kXmlTerrain) + kXmlRoads + kXmlRadiation + kXmlBarrier +
                          kXmlCupola + kXmlMystlands + XmlBuildings();
  xml.Add("all.xml", Xml(all));
  load.Add("xml-all.xml", Xml(all));
  xml.Add("terrain.xml", Xml(kXmlTerrain));
  xml.Add("roads.xml", Xml(kXmlRoads));
  xml.Add("radiation.xml", Xml(kXmlRadiation));
  xml.Add("barrier.xml", Xml(std::string(kXmlTerrain) + kXmlRadiation + kXmlBarrier));
  xml.Add("cupola-buildings.xml", Xml(std::string(kXmlCupola) + XmlBuildings()));
  xml.Add("buildings.xml", Xml(XmlBuildings()));
  xml.Add("mystlands.xml", Xml(kXmlMystlands));
  // Section tags back to back: the one after "<buildings" is no section tag unless it comes
  // later in the list.
  xml.Add("sections-in-a-row.xml",
          Xml("<buildings><terrain><p x1=\"0\" x2=\"0\" y1=\"0\" y2=\"0\"/><roads><radiation>"
              "<barrier><cupola><mystlands><buildings><m x=\"1\" y=\"1\"><b t=\"2\"/>"));
  // Far bounds, which must neither take long nor overflow.
  xml.Add("far-bounds.xml",
          Xml("<terrain><t type=\"1\"><p x1=\"-998\" x2=\"2147483647\" y1=\"-998\" "
              "y2=\"2147483647\"/><lx x1=\"-2000000000\" x2=\"2000000000\" y=\"0\"/></terrain>"
              "<roads><p x1=\"-998\" x2=\"2147483647\" y1=\"0\" y2=\"0\"/>"
              "<p x1=\"2147483647\" x2=\"-998\" y1=\"2147483647\" y2=\"-998\"/>"
              "<p x1=\"0\" x2=\"1\" y1=\"-998\" y2=\"2147483647\"/></roads>"
              "<radiation><r val=\"99999999999\"><p x1=\"0\" x2=\"1\" y1=\"0\" y2=\"1\"/>"
              "</radiation>"
              "<cupola><p x1=\"-998\" x2=\"2147483647\" y1=\"5\" y2=\"5\"/></cupola>"));
  // Broken text: no closing quotes or brackets, no declaration end.
  xml.Add("broken.xml",
          "<?xml <terrain><t type=\"1\"><p x1=\"1\" x2=\"2 y1=\"3\" y2=\"4\"/><o x=\"5\" y=\"6");
  // The <p> has no closing bracket of its own, and the file ends in a lone "<" after the closing
  // map tag.
  xml.Add("no-end.xml", Xml("<roads><p x1=\"0\" x2=\"3\" y1=\"0\" y2=\"0\"") + "<");
  xml.Add("text-between.xml",
          Xml("<terrain>text <t type=\"3\">more text<o x=\"1\" y=\"1\">x</o></t></terrain>"));
  xml.Add("no-declaration.xml", std::string(kXmlRoads));
  xml.Add("declaration-only.xml", "<?x");
  xml.Add("empty.xml", "");
}

void ConfigSeeds(Writer& config) {
  const auto defaults = DefaultConfigLines();
  config.Add("default.cfg", Config(defaults));
  config.Add("default-lf.cfg", Config(defaults, "\n"));
  config.Add("default-cr.cfg", Config(defaults, "\r"));
  config.Add("empty.cfg", "");
  // Every key with empty, long, negative and non-numeric values.
  std::vector<std::string> edge;
  // For each key: a negative number, leading zeros, a letter after the digits, both ends of the
  // 32-bit range and a leading blank.
  for (const char* key : kNumberKeys) {
    edge.push_back(std::string(key) + "-179");
    edge.push_back(std::string(key) + "000017");
    edge.push_back(std::string(key) + "0025x");
    edge.push_back(std::string(key) + "2147483647");
    edge.push_back(std::string(key) + "-2147483648");
    edge.push_back(std::string(key) + " 12");
  }
  // Adds a key in the wrong case, a blank before the equals sign, a value with an equals sign in
  // it, and lines with no key or no equals sign.
  edge.insert(edge.end(), {"ShowGrid=10", "ShowMiniGrid=yes", "ShowMiniRoad=", "showgrid=1",
                           "Scale =30", "FileName=C:\\maps\\a=b.qdm", "Scale=0", "Scale=-5",
                           "Danger=-1", "MiniDanger=99999", "no equals sign", "=", "=5"});
  config.Add("edge-values.cfg", Config(edge));
  // One file per key and kind, so a bad value is also met alone, without the other odd lines of
  // edge-values.cfg around it.
  for (const char* key : kNumberKeys) {
    std::string name = key;
    name.pop_back();
    config.Add("bad-" + name + ".cfg", Config({"FileName=first", std::string(key) + "abc"}));
    config.Add("empty-" + name + ".cfg", Config({std::string(key)}));
  }
  config.Add("long-filename.cfg", Config({"FileName=" + std::string(5000, 'f'), "Scale=30"}));
  config.Add("long-line.cfg", "Scale=" + std::string(20000, '9'));
  // An array rather than a pointer, so that sizeof sees the whole text with its zero bytes. The 1
  // taken off below is the terminator the compiler adds.
  static const char kBinary[] = "Scale=\0\xFF\x01\r\nFileName=\0x\r\n\xFE\xFF";
  config.Add("binary.cfg", std::string(kBinary, sizeof kBinary - 1));
  config.Add("twice.cfg", Config({"Scale=30", "Scale=35", "FileName=a", "FileName=b"}));
}

// --- Recovery journals: a magic, then records of u32 length, u8 kind, payload and the CRC-32 of
// kind and payload, little-endian. ---

std::uint32_t Crc32(const std::string& bytes) {
  // The common reflected CRC-32, bit by bit: start with all ones, complement at the end.
  // "123456789" gives 0xCBF43926, and empty input gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // Without the cast a char above 127 could be sign-extended and would change the upper 24 bits
    // of crc as well.
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}
void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) Put(out, static_cast<int>((v >> (8 * i)) & 0xFF));
}
// The length counts the payload alone, so a record takes payload plus 9 bytes. The length is not
// covered by the checksum.
std::string Record(int kind, const std::string& payload) {
  std::string body;
  Put(body, kind);
  body += payload;
  std::string out;
  PutLe32(out, static_cast<std::uint32_t>(payload.size()));
  out += body;
  PutLe32(out, Crc32(body));
  return out;
}
std::string JournalHeader(const std::string& mapPath) {
  std::string p;
  PutLe32(p, 4242);  // process id
  Put(p, 1);         // the map file exists
  PutLe32(p, 1000);  // its size, low and high half
  PutLe32(p, 0);
  PutLe32(p, 123456789);  // its time
  PutLe32(p, 0);
  Put(p, 1);  // its checksum is known
  PutLe32(p, 0xDEADBEEF);
  PutLe32(p, static_cast<std::uint32_t>(mapPath.size()));
  p += mapPath;
  return Record(1, p);
}
// A base whose layers are all empty but the terrain (when given), with lines at `described`.
std::string JournalBase(bool withTerrain, const std::vector<std::pair<int, std::string>>& described,
                        int kind = 2) {
  // Each layer starts with a byte that says whether its values follow, one per location. An absent
  // layer costs that one byte, so a base without terrain or lines has a payload of just 10 bytes.
  std::string p;
  if (withTerrain) {
    Put(p, 1);
    for (int k = 0; k < kLocations; ++k) Put(p, (k % 7 == 0) ? 0x42 : 0);
  } else {
    Put(p, 0);
  }
  for (int layer = 1; layer < 6; ++layer) Put(p, 0);
  // For each described location the index, the length of its lines in bytes, and the lines, which
  // the caller must already have ended with zero bytes.
  PutLe32(p, static_cast<std::uint32_t>(described.size()));
  for (const auto& [index, lines] : described) {
    PutLe32(p, static_cast<std::uint32_t>(index));
    PutLe32(p, static_cast<std::uint32_t>(lines.size()));
    p += lines;
  }
  return Record(kind, p);
}
std::string JournalLocation(int x, int y, int value, const std::string& lines) {
  std::string p;
  PutLe32(p, static_cast<std::uint32_t>(K(x, y)));
  // The six layers get consecutive values so that each differs from its neighbours. The mask makes
  // them wrap: 0xFF gives 255, 0, 1, 2, 3, 4.
  for (int layer = 0; layer < 6; ++layer) Put(p, (value + layer) & 0xFF);
  PutLe32(p, static_cast<std::uint32_t>(lines.size()));
  p += lines;
  return Record(3, p);
}

void RecoverySeeds(Writer& recovery) {
  const std::string magic = "VELDJRN1";
  const std::string header = JournalHeader("/home/player/maps/map.qdm");
  // The zero bytes are added as characters, because a "\0" literal would be read as an empty
  // string and add nothing.
  const std::string portal = kPortalIn + "[1/2]" + std::string(1, '\0') + kPlant + '\0';
  // One edit has no lines at all and another a lone zero byte, which is one empty line. The last
  // two lie in opposite corners of the grid.
  const std::string edits = JournalLocation(0, 0, 0x81, "") + JournalLocation(1, 2, 3, portal) +
                            JournalLocation(-180, 180, 7, std::string(1, '\0')) +
                            JournalLocation(180, -180, 0xFF, kOffice + '\0');
  const std::string whole =
      magic + header + JournalBase(false, {{K(5, 5), kHighway + '\0'}}) + edits;
  recovery.Add("header-only.journal", magic + header);
  recovery.Add("edits.journal", whole);
  // Leaves a single byte of the last record's four-byte checksum.
  recovery.Add("torn.journal", whole.substr(0, whole.size() - 3));
  std::string bad = whole;
  // The last record is 28 bytes long: length 4, kind 1, payload 19, checksum 4. The byte 20 from
  // the end is the top byte of its location index, so the length stays right and only the checksum
  // can show the damage. A change to the last edit moves this position.
  bad[bad.size() - 20] ^= 0x10;
  recovery.Add("bad-checksum.journal", bad);
  recovery.Add("second-base.journal",
               whole + JournalBase(false, {}) + JournalLocation(3, 3, 9, kAsphalt + '\0'));
  recovery.Add("terrain-base.journal", magic + header + JournalBase(true, {}) + edits);
  recovery.Add("edit-without-base.journal", magic + header + edits);
  recovery.Add("no-header.journal", magic + JournalBase(false, {}) + edits);
  // A base in parts: the layers, then the lines in slices, an edit between them.
  std::string parts = magic + header + JournalBase(true, {}, 4);
  // A slice covers locations from `from` up to but not including `to`, and each one starts where
  // the last ended. It describes one location, or none when index is negative; the index must lie
  // inside the range.
  auto slice = [&](int from, int to, int index, const std::string& lines) {
    std::string p;
    PutLe32(p, static_cast<std::uint32_t>(from));
    PutLe32(p, static_cast<std::uint32_t>(to));
    PutLe32(p, index < 0 ? 0 : 1);
    if (index >= 0) {
      PutLe32(p, static_cast<std::uint32_t>(index));
      PutLe32(p, static_cast<std::uint32_t>(lines.size()));
      p += lines;
    }
    return Record(5, p);
  };
  parts += slice(0, K(0, 0), K(-1, -1), kHighway + '\0');
  // Location 65884 belongs to the slice added next, so this edit comes before the base has reached
  // it.
  parts += JournalLocation(2, 2, 5, kPlant + '\0');
  parts += slice(K(0, 0), K(100, 100), -1, "");
  recovery.Add("parts-unfinished.journal", parts);
  // The final slice ends at kLocations and completes the base; the file above is the same without
  // it.
  recovery.Add("parts.journal", parts + slice(K(100, 100), kLocations, K(170, 170), portal));
  recovery.Add("unterminated-lines.journal",
               magic + header + JournalBase(false, {}) + JournalLocation(4, 4, 1, "abc"));
}

// A SQLite file made in memory by `sql`, as its bytes.
std::string SqliteFile(const std::string& sql) {
  sqlite3* db = nullptr;
  std::string bytes;
  // sqlite3_open normally hands back a connection even when it fails, so the error text can be
  // read from db in both cases.
  if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "makecorpus: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_int64 size = 0;
  // With flags 0 SQLite returns a copy in memory of its own, which has to be released with
  // sqlite3_free, after the bytes are taken over. A null result leaves bytes empty.
  unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
  if (data != nullptr)
    bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  sqlite3_free(data);
  sqlite3_close(db);
  return bytes;
}

void ClanPacketSeeds(Writer& packets) {
  // "VCPK", version 1, and the table of sightings.
  const std::string head =
      "PRAGMA page_size=512;PRAGMA application_id=1447252043;PRAGMA user_version=1;";
  // Must follow head in the SQL, because the page size can be chosen only before the first table
  // is created. Rows for this table need a different player, device or seq each, or the insert
  // fails and ends the program.
  const std::string table =
      "CREATE TABLE sighting(player TEXT NOT NULL, device TEXT NOT NULL, seq INTEGER NOT NULL, "
      "x INTEGER NOT NULL, y INTEGER NOT NULL, layer INTEGER NOT NULL, value INTEGER NOT NULL, "
      "text BLOB NOT NULL, seen_at INTEGER NOT NULL, PRIMARY KEY(player, device, seq)) "
      "WITHOUT ROWID;";
  const std::string device = "'0123456789abcdef0123456789abcdef'";
  // `player` is an SQL expression with its own quotes, which lets a seed pass NULL. `rest` gives
  // the other six columns in table order: x, y, layer, value, text, seen_at.
  const auto row = [&](const std::string& player, int seq, const std::string& rest) {
    return "INSERT INTO sighting VALUES(" + player + ", " + device + ", " + std::to_string(seq) +
           ", " + rest + ");";
  };
  // Every layer with its highest value, a line present and absent, the corners of the world.
  std::string rows =
      row("'anna'", 1, "-179, -179, 0, 3, x'', 0") + row("'anna'", 2, "179, 179, 1, 511, x'', 1") +
      row("'anna'", 3, "0, 0, 2, 255, x'', 1765000000000") +
      row("'anna'", 4, "0, 0, 3, 255, x'', 1765000000000") +
      row("'anna'", 5, "0, 0, 4, 127, x'', 1765000000000") +
      row("'anna'", 6, "0, 0, 5, 127, x'', 253402300799999") +
      row("'anna'", 7, "0, 0, 6, 1, x'cff0e8e2e5f2', 1765000000000") +
      row("'anna'", 8, "0, 0, 6, 0, x'cff0e8e2e5f2', 1765000000001") +
      row("'\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81'", 1, "5, -5, 6, 1, 'as text', 7");
  packets.Add("sightings.vclan", std::string(1, '\0') + SqliteFile(head + table + rows));
  packets.Add("empty.vclan", std::string(1, '\0') + SqliteFile(head + table));
  // Rows of every wrong kind beside a good one, in a table without declared types.
  packets.Add(
      "damaged.vclan",
      std::string(1, '\0') +
          SqliteFile(head +
                     "CREATE TABLE sighting(player, device, seq, x, y, layer, value, text, "
                     "seen_at);" +
                     row("'anna'", 1, "0, 0, 0, 1, x'', 1") + row("NULL", 2, "0, 0, 0, 1, x'', 1") +
                     row("'anna'", 3, "'x', 0, 0, 1, x'', 1") +
                     row("'anna'", 4, "0, 0, 4, 200, x'', 1") +
                     row("'anna'", 5, "0, 0, 6, 1, zeroblob(1200), 1") +
                     row("'anna'", 6, "0, 0, 0, 1, x'', 1.5") +
                     row("'anna'", 7, "4294967296, 0, 0, 1, x'', 1") +
                     row("'a b'", 8, "0, 0, 9, 1, x'00', -1")));
  packets.Add("version-2.vclan",
              std::string(1, '\0') + SqliteFile("PRAGMA page_size=512;PRAGMA application_id="
                                                "1447252043;PRAGMA user_version=2;" +
                                                table));
  packets.Add(
      "view.vclan",
      std::string(1, '\0') + SqliteFile(head + "CREATE TABLE t(player, device, seq, x, y, layer, "
                                               "value, text, seen_at);CREATE VIEW sighting AS "
                                               "SELECT * FROM t;"));
  // The trigger is created before the rows are inserted, so it fires for each of them and the trap
  // table in the packet is filled as well.
  packets.Add("trigger.vclan",
              std::string(1, '\0') + SqliteFile(head + table +
                                                "CREATE TABLE trap(n);CREATE TRIGGER spring AFTER "
                                                "INSERT ON sighting BEGIN INSERT INTO trap "
                                                "VALUES(1); END;" +
                                                rows));
  // Raw rows: a line and a terrain, each column's type byte, then its value.
  const std::string deviceBytes = "0123456789abcdef0123456789abcdef";
  // The length takes one byte, so the text may have at most 255 bytes. The type bytes 3, 4 and 1
  // used here match SQLite's codes for text, blob and integer.
  const auto text = [](char type, const std::string& bytes) {
    return std::string(1, type) + static_cast<char>(bytes.size()) + bytes;
  };
  const auto small = [](int pick) { return std::string(1, '\1') + static_cast<char>(pick); };
  // Nine columns in the order of the sighting table; the terrain row below has the same shape with
  // an empty text.
  const std::string line = text('\3', "anna") + text('\3', deviceBytes) + small(1) + small(0) +
                           small(0) + small(7) + small(1) + text('\4', "\xCF\xF0\xE8") + small(23);
  packets.Add("row-line", std::string(1, '\1') + line);
  const std::string terrain = text('\3', "anna") + text('\3', deviceBytes) + small(1) + small(13) +
                              small(11) + small(0) + small(4) + text('\4', "") + small(1);
  packets.Add("row-terrain", std::string(1, '\1') + terrain);
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call returns 2, while a failed write or a failed SQL statement ends the program with
  // 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: makecorpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // The writers create all six folders before the first seed is built. load is passed to two of
  // the functions below, so its count is complete only after XmlSeeds.
  Writer load(root / "load");
  Writer roundtrip(root / "roundtrip");
  Writer xml(root / "xml");
  Writer config(root / "config");
  Writer recovery(root / "recovery");
  Writer clanpacket(root / "clanpacket");
  NativeSeeds(load, roundtrip);
  XmlSeeds(xml, load);
  ConfigSeeds(config);
  RecoverySeeds(recovery);
  ClanPacketSeeds(clanpacket);
  std::printf(
      "makecorpus: %d load, %d roundtrip, %d xml, %d config, %d recovery, %d clanpacket seeds in "
      "%s\n",
      load.count(), roundtrip.count(), xml.count(), config.count(), recovery.count(),
      clanpacket.count(), root.c_str());
  return 0;
}
