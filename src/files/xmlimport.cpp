#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "files/mapfile.h"
#include "io/fileio.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"

namespace veldmap {

namespace {

constexpr std::int32_t kAbsent = -999;

// The file as a stream of tokens: each runs from a "<" up to and including the next ">"; the
// text between tokens is dropped. A failed read throws fileio::ReadError.
class TokenReader {
 public:
  explicit TokenReader(fileio::ByteReader& in) : in_(in) {}

  // The next token; empty at the end of the file.
  std::string Next() {
    std::string token;
    std::uint8_t c = 0;
    bool more;
    while ((more = in_.TryReadByte(c)) && c != '<') {
    }
    if (!more) {
      atEnd_ = true;
      return token;
    }
    token.push_back('<');
    while ((more = in_.TryReadByte(c))) {
      token.push_back(static_cast<char>(c));
      if (c == '>') break;
    }
    if (!more) atEnd_ = true;
    return token;
  }

  // True once the whole file has been read.
  bool AtEnd() const { return atEnd_; }

 private:
  fileio::ByteReader& in_;
  bool atEnd_ = false;
};

bool Has(std::string_view token, std::string_view text) {
  return token.find(text) != std::string_view::npos;
}

// The value of attribute `name` as written: from the first `name="` to the next quote. Nothing
// when the attribute is missing or its value has no closing quote.
std::optional<std::string_view> RawAttr(std::string_view token, std::string_view name) {
  std::string pattern(name);
  pattern += "=\"";
  const std::size_t at = token.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + pattern.size();
  const std::size_t stop = token.find('"', start);
  if (stop == std::string_view::npos) return std::nullopt;
  return token.substr(start, stop - start);
}

std::int32_t IntAttr(std::string_view token, std::string_view name) {
  const auto raw = RawAttr(token, name);
  if (!raw) return kAbsent;
  return ParseWholeNumber(*raw).value_or(kAbsent);
}

std::string_view StrAttr(std::string_view token, std::string_view name) {
  return RawAttr(token, name).value_or(std::string_view());
}

// The area an area tag names, bounds inclusive; -999 for a bound that is missing.
struct Area {
  std::int32_t x1 = kAbsent, x2 = kAbsent, y1 = kAbsent, y2 = kAbsent;
  bool Valid() const { return x1 > kAbsent && x2 > kAbsent && y1 > kAbsent && y2 > kAbsent; }
};

Area ParseArea(std::string_view token) {
  Area a;
  if (Has(token, "<p x1=\"")) {
    a.x1 = IntAttr(token, "x1");
    a.x2 = IntAttr(token, "x2");
    a.y1 = IntAttr(token, "y1");
    a.y2 = IntAttr(token, "y2");
  } else if (Has(token, "<lx x1=\"")) {
    a.x1 = IntAttr(token, "x1");
    a.x2 = IntAttr(token, "x2");
    a.y1 = a.y2 = IntAttr(token, "y");
  } else if (Has(token, "<ly x=\"")) {
    a.x1 = a.x2 = IntAttr(token, "x");
    a.y1 = IntAttr(token, "y1");
    a.y2 = IntAttr(token, "y2");
  } else if (Has(token, "<o x=\"")) {
    a.x1 = a.x2 = IntAttr(token, "x");
    a.y1 = a.y2 = IntAttr(token, "y");
  }
  return a;
}

// Calls fn(x, y) for every location of a valid area that lies in the stored grid. The setters
// ignore everything outside it, so the bounds are clipped first: an area may span billions.
template <typename Fn>
void ForEachLocation(const Area& a, Fn fn) {
  if (!a.Valid() || a.x2 < a.x1 || a.y2 < a.y1) return;
  const std::int32_t xLo = std::max(a.x1, kMinCoord), xHi = std::min(a.x2, kMaxCoord);
  const std::int32_t yLo = std::max(a.y1, kMinCoord), yHi = std::min(a.y2, kMaxCoord);
  for (std::int32_t x = xLo; x <= xHi; ++x) {
    for (std::int32_t y = yLo; y <= yHi; ++y) fn(x, y);
  }
}

int Sign(std::int64_t v) {
  return (v > 0) - (v < 0);
}

void OrRoads(TMap& map, std::int64_t x, std::int64_t y, int bits) {
  const auto x32 = static_cast<std::int32_t>(x), y32 = static_cast<std::int32_t>(y);
  map.SetRoads(x32, y32, map.GetRoads(x32, y32) | bits);
}

// Steps k with lo <= start + k * step <= hi, as [first, last]; empty when first > last.
void ClipSteps(std::int64_t start, int step, std::int64_t lo, std::int64_t hi, std::int64_t& first,
               std::int64_t& last) {
  if (step == 0) {
    if (start < lo || start > hi) first = 1, last = 0;
    return;
  }
  // For step 1: lo - start <= k <= hi - start; for step -1: start - hi <= k <= start - lo.
  const std::int64_t a = step > 0 ? lo - start : start - hi;
  const std::int64_t b = step > 0 ? hi - start : start - lo;
  first = std::max(first, a);
  last = std::min(last, b);
}

// A road segment: from (x1, y1) one step (sx, sy) at a time until x reaches x2 (or, for a
// column, y reaches y2), linking each location with the next in both directions. Only the steps
// that touch a location the setters serve are walked, so huge coordinates cost nothing.
void DrawRoad(TMap& map, const Area& a) {
  const int sx = Sign(std::int64_t{a.x2} - a.x1);
  const int sy = Sign(std::int64_t{a.y2} - a.y1);
  const std::int64_t steps =
      sx != 0 ? std::abs(std::int64_t{a.x2} - a.x1) : std::abs(std::int64_t{a.y2} - a.y1);
  if (steps == 0) return;
  std::int64_t first = 0, last = steps;
  ClipSteps(a.x1, sx, -179, 179, first, last);
  ClipSteps(a.y1, sy, -179, 179, first, last);
  const int forward = RoadBit(sx, sy);
  const int backward = RoadBit(-sx, -sy);
  for (std::int64_t k = first; k <= last; ++k) {
    const std::int64_t x = a.x1 + k * sx, y = a.y1 + k * sy;
    if (k < steps) OrRoads(map, x, y, forward);
    if (k > 0) OrRoads(map, x, y, backward);
  }
}

// Description lines of the locations the import touches, so that the test for an equal line
// stays cheap however many lines a location gathers.
class LineIndex {
 public:
  explicit LineIndex(TMap& map) : map_(map) {}

  // Appends `line` to the location's descriptions; with `unique`, only when no equal line is
  // there yet.
  void Add(std::int32_t x, std::int32_t y, std::string line, bool unique) {
    // The list keeps a blank where a line holds a 0 byte; compare what it will store.
    std::replace(line.begin(), line.end(), '\0', ' ');
    auto [it, fresh] = lines_.try_emplace(Index(x, y));
    DescriptionList& list = map_.Descriptions(x, y);
    if (fresh) {
      for (std::string_view l : list) it->second.emplace(l);
    }
    const bool isNew = it->second.insert(line).second;
    if (isNew || !unique) list.Add(line);
  }

 private:
  TMap& map_;
  std::unordered_map<int, std::unordered_set<std::string>> lines_;
};

// "Портал в " and " цена " in the map's code page.
constexpr std::string_view kPortalTo = "\xCF\xEE\xF0\xF2\xE0\xEB \xE2 ";
constexpr std::string_view kPrice = " \xF6\xE5\xED\xE0 ";

// The sections of the file, each opened by its tag; the tags that follow belong to it.
enum class Section {
  kNone,
  kTerrain,
  kRoads,
  kRadiation,
  kBarrier,
  kCupola,
  kMystlands,  // read past: nothing of it is kept
  kBuildings,
};
constexpr std::pair<std::string_view, Section> kSectionTags[] = {
    {"<terrain", Section::kTerrain},     {"<roads", Section::kRoads},
    {"<radiation", Section::kRadiation}, {"<barrier", Section::kBarrier},
    {"<cupola", Section::kCupola},       {"<mystlands", Section::kMystlands},
    {"<buildings", Section::kBuildings}};

class Importer {
 public:
  Importer(TMap& map, TokenReader& in) : map_(map), in_(in), lines_(map) {}

  void Run() {
    while (!in_.AtEnd()) {
      std::string token = in_.Next();
      for (const auto& [tag, section] : kSectionTags) {
        if (Has(token, tag)) {
          section_ = section;
          token = in_.Next();
        }
      }
      Process(std::move(token));
    }
  }

 private:
  void Process(std::string token) {
    switch (section_) {
      case Section::kTerrain:
        Terrain(token);
        break;
      case Section::kRoads:
        Roads(token);
        break;
      case Section::kRadiation:
        Radiation(token);
        break;
      case Section::kBarrier:
        Barrier(token);
        break;
      case Section::kCupola:
        ForEachLocation(ParseArea(token), [&](int x, int y) { map_.SetBuildings(x, y, kDome); });
        break;
      case Section::kBuildings:
        Building(token);
        break;
      case Section::kNone:
      case Section::kMystlands:
        break;
    }
  }

  void Terrain(std::string_view token) {
    if (Has(token, "<t type=\"1\">")) {
      terrain_ = kTerrainGrass;
    } else if (Has(token, "<t type=\"2\">")) {
      terrain_ = kTerrainRocks;
    } else if (Has(token, "<t type=\"3\">")) {
      terrain_ = kTerrainSand;
    }
    if (terrain_ == 0) return;
    ForEachLocation(ParseArea(token), [&](int x, int y) { map_.SetTerrain(x, y, terrain_); });
  }

  void Roads(std::string_view token) {
    const Area a = ParseArea(token);
    if (!a.Valid()) return;
    if (Has(token, "<p x1=\"")) {
      DrawRoad(map_, a);
    } else if (Has(token, "<o x=\"")) {
      // Left and right: 2 + 64.
      OrRoads(map_, a.x1, a.y1, RoadBit(-1, 0) | RoadBit(1, 0));
    }
  }

  void Radiation(std::string token) {
    if (Has(token, "<r val=\"")) {
      const std::int32_t level = IntAttr(token, "val");
      radiation_ = level < 0 ? 0 : std::min(level, 125);
      token = in_.Next();
    }
    if (radiation_ <= 0) return;
    ForEachLocation(ParseArea(token), [&](int x, int y) { map_.SetRadiation(x, y, radiation_); });
  }

  void Barrier(std::string_view token) {
    if (Has(token, "<level l=\"0\"") || Has(token, "<level l=\"3\"")) barrier_ = 10;
    if (barrier_ <= 0) return;
    ForEachLocation(ParseArea(token), [&](int x, int y) {
      int monsters = 1 | 2;
      if (map_.GetTerrain(x, y) == kTerrainSand) monsters |= 4;
      if (map_.GetRadiation(x, y) > 2) monsters |= 8;
      map_.SetBarrier(x, y, barrier_);
      map_.SetMonsters(x, y, monsters);
    });
  }

  void Building(std::string_view token) {
    if (Has(token, "<m x=\"")) {
      haveLocation_ = true;
      buildingX_ = IntAttr(token, " x");
      if (Has(token, " y=\"")) buildingY_ = IntAttr(token, " y");
    } else if (!AtLocation()) {
      // No location yet, or one off the grid: there is nothing to put the building on.
      return;
    } else if (Has(token, "<b t=\"1\"")) {
      // A plain note: only its description below.
    } else if (Has(token, "<b1 x=\"")) {
      std::string line(kPortalTo);
      line += StrAttr(token, "n");
      line += " [";
      line += StrAttr(token, "x");
      line += "/";
      line += StrAttr(token, "y");
      line += "]";
      line += kPrice;
      line += StrAttr(token, "c");
      lines_.Add(buildingX_, buildingY_, std::move(line), false);
      AddBuilding(kPortal);
    } else if (map_.HasBuildings(buildingX_, buildingY_, kDome) != 0) {
      if (Has(token, "<b t=\"")) AddBuilding(kOtherBuilding);
    } else if (Has(token, "<b t=\"2\"")) {
      AddBuilding(kMine);
    } else if (Has(token, "<b t=\"3\"")) {
      AddBuilding(kOffice);
    } else if (Has(token, "<b t=\"4\"")) {
      AddBuilding(kPlant);
    } else if (Has(token, "<b t=\"5\"")) {
      AddBuilding(kLab);
    } else if (Has(token, "<b t=\"")) {
      const auto type = ParseWholeNumber(StrAttr(token, "t"));
      if (type && *type > 5) AddBuilding(kOtherBuilding);
    }

    if (AtLocation() && Has(token, "<b t=\"")) {
      std::string text(StrAttr(token, "n"));
      text += ' ';
      text += StrAttr(token, "h");
      const std::string_view trimmed = TrimBlanks(text);
      if (!trimmed.empty()) lines_.Add(buildingX_, buildingY_, std::string(trimmed), true);
    }
  }

  // The building tags have a location of the stored grid to work on.
  bool AtLocation() const {
    return haveLocation_ && buildingX_ > kAbsent && InGrid(buildingX_, buildingY_);
  }

  void AddBuilding(int bit) {
    map_.SetBuildings(buildingX_, buildingY_,
                      map_.HasBuildings(buildingX_, buildingY_, 0xFF) | bit);
  }

  TMap& map_;
  TokenReader& in_;
  LineIndex lines_;
  Section section_ = Section::kNone;
  int terrain_ = 0;
  int radiation_ = 0;
  int barrier_ = 0;
  bool haveLocation_ = false;
  std::int32_t buildingX_ = 0;
  std::int32_t buildingY_ = 0;
};

}  // namespace

Message ImportXml(TMap& map, const std::string& fileName) {
  fileio::ByteReader in;
  Message message = in.Open(fileName);
  if (!message) {
    TokenReader reader(in);
    try {
      Importer(map, reader).Run();
    } catch (const fileio::ReadError& e) {
      message = e.what();
    }
  }
  // What was read before a failure stays, so the links follow it.
  map.BuildPortalLinks();
  return message;
}

}  // namespace veldmap
