#pragma once

#include <cstdint>
#include <string>

#include "text/message.h"

namespace veldmap {

// The display settings record. Colours are 0x00BBGGRR; flags are 0 or 1.
struct TMapParams {
  std::int32_t ColorRiver = 0;     // grass, terrain 2
  std::int32_t ColorDesert = 0;    // sand, terrain 3
  std::int32_t ColorRock = 0;      // rocks, terrain 1
  std::int32_t ColorSafety = 0;    // domes
  std::int32_t ColorUnknow = 0;    // terrain 0
  std::int32_t ColorRoad = 0;      // roads without the highway bit
  std::int32_t ColorMiniGrid = 0;  // mini-map grid
  std::int32_t ColorGrid = 0;      // main map grid
  std::int32_t FrameColor = 0;     // the visible area's frame on the mini-map (not stored)
  std::int32_t ColorStreet = 0;    // highways; no default of its own, starts at 0
  std::uint8_t ShowMiniRoad = 0;
  std::uint8_t ShowMiniGrid = 0;
  std::uint8_t ShowGrid = 0;
  std::uint8_t ShowRoads = 0;   // not stored
  std::int32_t Danger = 0;      // least barrier level the main map marks
  std::int32_t MiniDanger = 0;  // least barrier level the mini-map paints
  std::int32_t ColorMiniDanger = 0;
  std::int32_t ColorMarine = 0;  // the sea of the outer ring
  std::string ProgramDir;        // the program directory (a native path)
  std::string FileName;          // the current map file (a native path)

  bool operator==(const TMapParams&) const = default;
};

// Fills the defaults of every field but ColorStreet and the two strings.
void SetDefaultParams(TMapParams& params);

// Everything the settings file carries: the record and the main window's scale and locations.
struct TConfig {
  TMapParams MapParams;
  std::int32_t Scale = 20;
  std::int32_t CurrentX = 0;
  std::int32_t CurrentY = 0;
  std::int32_t MarkerX = 0;
  std::int32_t MarkerY = 0;

  bool operator==(const TConfig&) const = default;
};

// Reads the settings file at `path` into `config`. A missing file changes nothing. Returns the
// message to show when a value does not convert or the file cannot be read; what was read
// before that stays.
Message ReadConfig(const std::string& path, TConfig& config);
// Writes the 23 lines of the settings file. Returns the error's text when it fails.
Message WriteConfig(const std::string& path, const TConfig& config);

}  // namespace veldmap
