#pragma once

// Helpers for the map file tests: an independent walker over version 2 files and builders for
// hand-made files of the older versions.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/tmap.h"

namespace veldmap::test {

// Position of a location in the file order of every section (x varies fastest).
inline int FileIndex(int x, int y) {
  return (y + 180) * kSide + (x + 180);
}

// Splits a version 2 file into the header and its seven sections, each section exactly as many
// bytes as its records take. Returns fewer parts when the file ends early.
inline std::vector<std::string> SplitVersion2(const std::string& file) {
  std::vector<std::string> parts;
  if (file.size() < 4) return parts;
  parts.push_back(file.substr(0, 4));
  std::size_t pos = 4;
  auto byte = [&](std::size_t at) -> int {
    return at < file.size() ? static_cast<unsigned char>(file[at]) : -1;
  };
  for (int section = 1; section <= 7; ++section) {
    const std::size_t start = pos;
    long covered = 0;
    while (covered < kLocations) {
      const int b = byte(pos);
      if (b < 0) return parts;
      switch (section) {
        case 1:  // terrain
          covered += (b & 63) + 1;
          pos += 1;
          break;
        case 2:  // monsters and barrier
          if (byte(pos + 1) < 0) return parts;
          if (byte(pos + 1) & 128) {
            if (byte(pos + 2) < 0) return parts;
            covered += byte(pos + 2) + 2;
            pos += 3;
          } else {
            covered += 1;
            pos += 2;
          }
          break;
        case 3:  // radiation
          covered += b < 128 ? 1 : b - 128;
          pos += 1;
          break;
        case 4:  // buildings
          if (b != 0) {
            covered += 1;
            pos += 1;
          } else {
            if (byte(pos + 1) < 0) return parts;
            covered += byte(pos + 1);
            pos += 2;
          }
          break;
        case 5:  // roads
          covered += b >> 1;
          pos += 1;
          if (covered < kLocations) {
            covered += 1;
            pos += 1;
          }
          break;
        case 6:  // markers
          if (byte(pos + 1) < 0) return parts;
          covered += (b & 15) * 256 + byte(pos + 1);
          pos += 2;
          if (covered < kLocations) covered += 1;
          break;
        case 7: {  // descriptions
          if (byte(pos + 1) < 0) return parts;
          const int count = b * 256 + byte(pos + 1);
          pos += 2;
          if (count & 0x8000) {
            for (int line = 0; line < (count & 0x7FFF); ++line) {
              while (byte(pos) > 0) ++pos;
              if (byte(pos) < 0) return parts;
              ++pos;
            }
            covered += 1;
          } else {
            covered += count;
          }
          break;
        }
      }
    }
    if (pos > file.size()) return parts;
    parts.push_back(file.substr(start, pos - start));
  }
  return parts;
}

inline void AppendBigEndian16(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Skip records (two-byte counts of at most 32,767, as both the version 1 location records and
// the descriptions section write them) from file position `k` up to `target`.
inline void AppendSkips(std::string& out, int& k, int target) {
  while (k < target) {
    const int n = std::min(32767, target - k);
    AppendBigEndian16(out, n);
    k += n;
  }
}

// A descriptions section holding `lines` for the locations at the given file positions.
inline std::string DescriptionSection(const std::map<int, std::vector<std::string>>& lines) {
  std::string out;
  int k = 0;
  auto skipTo = [&](int target) { AppendSkips(out, k, target); };
  for (const auto& [at, list] : lines) {
    skipTo(at);
    AppendBigEndian16(out, 0x8000 | static_cast<int>(list.size()));
    for (const std::string& line : list) {
      out += line;
      out.push_back('\0');
    }
    ++k;
  }
  skipTo(kLocations);
  return out;
}

// One location record of a version 1 file.
struct V1Record {
  int x;
  int y;
  std::uint8_t b;   // bit 7 set; road bit 6; buildings bits 2-5; terrain bits 0-1
  std::uint8_t r1;  // marker bits 6-7; radiation bits 0-5
  std::uint8_t r2;  // barrier bits 4-7; monsters bits 0-3
};

// The location records section of a version 1 file; `records` in file order.
inline std::string LocationRecordsV1(const std::vector<V1Record>& records) {
  std::string out;
  int k = 0;
  auto skipTo = [&](int target) { AppendSkips(out, k, target); };
  for (const V1Record& r : records) {
    skipTo(FileIndex(r.x, r.y));
    out.push_back(static_cast<char>(r.b | 0x80));
    out.push_back(static_cast<char>(r.r1));
    out.push_back(static_cast<char>(r.r2));
    ++k;
  }
  skipTo(kLocations);
  return out;
}

// A whole version 1 file.
inline std::string Version1File(const std::vector<V1Record>& records,
                                const std::map<int, std::vector<std::string>>& lines = {}) {
  return std::string("QDM\x01", 4) + LocationRecordsV1(records) + DescriptionSection(lines);
}

}  // namespace veldmap::test
