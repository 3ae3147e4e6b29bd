#include <cstring>
#include <string>
#include <utility>

#include "files/mapfile.h"
#include "files/nativeformat.h"
#include "io/fileio.h"
#include "model/mapcontent.h"
#include "text/cp1251.h"

namespace veldmap {

namespace {

std::string NoMapText(const std::string& fileName) {
  return "Файл " + fileName + " не содержит карты";
}

std::string OtherVersionText(const std::string& fileName) {
  return "Файл " + fileName + " записан другой версией программы";
}

// The sections of a version 2 file, in the order they are read.
constexpr const char* kVersion2Sections[] = {
    "рельеф", "монстры и заслоны", "радиация", "здания", "дороги", "метки", "описания",
};

// What the player is told of a native file that ends before its sections do: how far it went.
std::string CutShortText(const std::string& fileName, int version,
                         const native::ReadProgress& progress) {
  std::string text = "Файл " + fileName + " обрезан: карта загружена не полностью; ";
  if (version == 2) {
    text += "прочитаны разделы: ";
    if (progress.sections == 0) text += "нет";
    for (int i = 0; i < progress.sections; ++i) {
      if (i != 0) text += ", ";
      text += kVersion2Sections[i];
    }
  } else {
    text += "прочитано локаций: " + std::to_string(progress.locations) + " из " +
            std::to_string(kLocations);
  }
  return text;
}

// True when a read that failed stopped at the end of the file, not at a fault of the system.
bool AtEnd(fileio::ByteReader& in) {
  std::uint8_t next = 0;
  try {
    return !in.PeekByte(next);
  } catch (const fileio::ReadError&) {
    return false;
  }
}

// Bytes the first record of a native file's body takes, from the version and its first byte.
int FirstRecordSize(int version, std::uint8_t first) {
  switch (version) {
    case 0:
      return 3;  // one whole location
    case 1:
      return first < 128 ? 2 : 3;  // a skip count or a location record
    default:
      return 1;  // a terrain run
  }
}

// What one load found.
struct Load {
  Message message;
  bool native = false;     // a native file of a version this program reads
  bool wholeRead = false;  // ... with at least one complete record
  bool partial = false;    // ... that ended early or could not be read to its end
  bool xml = false;
};

// Reads the file into `map` without emptying it first; see LoadFromFile.
Load LoadInto(TMap& map, const std::string& fileName, const TMergeOptions& options) {
  map.Modified = false;  // the setters used below set it again
  fileio::ByteReader in;
  if (Message failure = in.Open(fileName)) return {failure};

  std::uint8_t header[4] = {};
  try {
    for (std::uint8_t& b : header) {
      if (!in.TryReadByte(b)) return {NoMapText(fileName)};
    }
    if (std::memcmp(header, "QDM", 3) == 0) {
      const int version = header[3];
      // A newer program's file: reading it as an empty map would make it the file that map is
      // saved over.
      if (version > 2) return {OtherVersionText(fileName)};
      std::uint8_t first = 0;
      if (!in.PeekByte(first)) return {NoMapText(fileName)};
      const std::uint64_t firstRecordEnd =
          sizeof header + static_cast<std::uint64_t>(FirstRecordSize(version, first));
      native::ReadProgress progress;
      try {
        switch (version) {
          case 0:
            native::ReadVersion0(in, map, progress);
            break;
          case 1:
            native::ReadVersion1(in, map, options, progress);
            break;
          default:
            native::ReadVersion2(in, map, options, progress);
            break;
        }
      } catch (const fileio::ReadError& e) {
        // A file cut short keeps what was read, once a whole record was; so does one the system
        // could not read to its end.
        if (in.Consumed() < firstRecordEnd) return {NoMapText(fileName)};
        Message said = AtEnd(in) ? CutShortText(fileName, version, progress) : e.what();
        return {std::move(said), true, true, true};
      }
      return {std::nullopt, true, true};
    }
  } catch (const fileio::ReadError& e) {
    return {std::string(e.what())};
  }
  in.Close();

  if (std::memcmp(header, "#BE", 3) == 0) {
    return {"Данный формат временно не поддерживается"};
  }
  if (std::memcmp(header, "<?x", 3) == 0) {
    Load xml{ImportXml(map, fileName)};
    xml.xml = true;
    return xml;
  }
  return {"Файл " + fileName + " непонятного формата"};
}

// OpenMap without the portal links.
OpenedMap OpenInto(const std::string& fileName, const TMergeOptions& options,
                   MapMemory memory = MapMemory::kAsWritten) {
  auto map = memory == MapMemory::kPresent ? TMap::MakePresent() : std::make_unique<TMap>();
  Load load = LoadInto(*map, fileName, options);
  OpenedMap out;
  out.message = std::move(load.message);
  const bool isMap = load.native ? load.wholeRead : load.xml && !HoldsNothing(*map);
  if (!isMap) {
    if (load.xml && !out.message) out.message = NoMapText(fileName);
    return out;
  }
  map->Modified = false;
  out.map = std::move(map);
  out.native = load.native;
  out.partial = load.partial;
  return out;
}

// The merge of MergeMaps without the portal links; true when the map changed.
bool MergeInto(TMap& map, const std::vector<std::string>& fileNames, const TMergeOptions& options,
               std::vector<std::string>& messages) {
  const bool wasModified = map.Modified;
  // Kept for the next merge of the thread: a snapshot is most of a map's size, and fresh pages
  // for it on every merge cost more than the copy into them.
  thread_local MapSnapshot before;
  before.Take(map);
  for (const std::string& fileName : fileNames) {
    if (Message m = LoadInto(map, fileName, options).message) messages.push_back(std::move(*m));
  }
  const bool changed = !before.Matches(map);
  map.Modified = wasModified || changed;
  return changed;
}

}  // namespace

OpenedMap OpenMap(const std::string& fileName, const TMergeOptions& options, MapMemory memory) {
  OpenedMap out = OpenInto(fileName, options, memory);
  if (out.map) out.map->BuildPortalLinks();
  return out;
}

MergeResult MergeMaps(TMap& map, const std::vector<std::string>& fileNames,
                      const TMergeOptions& options) {
  MergeResult out;
  out.changed = MergeInto(map, fileNames, options, out.messages);
  map.BuildPortalLinks();
  return out;
}

std::vector<std::string> OpenAndMerge(TMap& map, const std::vector<std::string>& fileNames,
                                      const TMergeOptions& options, std::string& mapFileName) {
  std::vector<std::string> messages;
  map.Clear();
  if (!fileNames.empty()) {
    OpenedMap first = OpenInto(fileNames.front(), options);
    if (first.message) messages.push_back(std::move(*first.message));
    if (first.map) {
      map = std::move(*first.map);
      if (first.SavedToItsFile()) mapFileName = fileNames.front();
    }
    for (std::size_t i = 1; i < fileNames.size(); ++i) {
      if (Message m = LoadInto(map, fileNames[i], options).message) {
        messages.push_back(std::move(*m));
      }
    }
  }
  map.BuildPortalLinks();
  map.Modified = false;
  return messages;
}

Message LoadFromFile(TMap& map, const std::string& fileName, const TMergeOptions& options,
                     std::string& mapFileName) {
  Load load = LoadInto(map, fileName, options);
  if (load.native && load.wholeRead && !load.partial) mapFileName = fileName;
  return std::move(load.message);
}

}  // namespace veldmap
