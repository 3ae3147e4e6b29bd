#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/viewplace.h"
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

// Everything the settings file carries: the record and the main window's place, of which the
// file keeps the scale and the current and marked locations (the rest stays as it starts).
struct TConfig : ViewPlace {
  TMapParams MapParams;

  bool operator==(const TConfig&) const = default;
};

// The settings file and the map file a program directory holds: "config.cfg" and "map.qdm".
std::string ConfigPathIn(const std::string& programDir);
std::string MapPathIn(const std::string& programDir);

// What a start in `programDir` begins with before its settings file is read: the defaults,
// ProgramDir = programDir, FileName = its "map.qdm", Scale 20 and every location 0.
TConfig StartupConfig(const std::string& programDir);

// Fills the defaults of every field but ColorStreet and the two strings (the presets of
// kSettingKeys).
void SetDefaultParams(TMapParams& params);

// One key of the settings file, or of the record's values that are not stored. The reader, the
// writer, the command line's `config` and the settings dialog all go through this one table.
// Exactly one of the field pointers is set.
struct SettingKey {
  std::string_view name;                              // as in the file, without the "="
  std::size_t width = 0;                              // characters of the value the reader looks at
  std::int32_t ViewPlace::*window = nullptr;          // a value of the main window's place
  std::int32_t TMapParams::*number = nullptr;         // a number of the record
  std::uint8_t TMapParams::*flag = nullptr;           // a flag: "1" or "0" at the value's start
  std::string TMapParams::*path = nullptr;            // a native path, Windows-1251 in the file
  std::optional<std::int32_t> preset = std::nullopt;  // what SetDefaultParams gives it
  bool stored = true;     // in the file; false: only in the running program
  bool positive = false;  // a value that is not positive is not taken

  // The value of a number or a flag.
  std::int32_t Get(const TConfig& config) const;
  void Set(TConfig& config, std::int32_t value) const;
};

// The keys in the order the settings file writes them (after "Version="), then the values that
// are not stored.
inline constexpr SettingKey kSettingKeys[] = {
    {.name = "FileName", .width = 999, .path = &TMapParams::FileName},
    {.name = "CurrentX", .width = 5, .window = &ViewPlace::CurrentX},
    {.name = "CurrentY", .width = 5, .window = &ViewPlace::CurrentY},
    {.name = "MarkerX", .width = 5, .window = &ViewPlace::MarkerX},
    {.name = "MarkerY", .width = 5, .window = &ViewPlace::MarkerY},
    // The views divide by the scale.
    {.name = "Scale", .width = 4, .window = &ViewPlace::Scale, .positive = true},
    {.name = "Danger", .width = 4, .number = &TMapParams::Danger, .preset = 7},
    {.name = "MiniDanger", .width = 4, .number = &TMapParams::MiniDanger, .preset = 7},
    {.name = "ColorMiniDanger",
     .width = 10,
     .number = &TMapParams::ColorMiniDanger,
     .preset = 14721184},
    {.name = "ColorRiver", .width = 10, .number = &TMapParams::ColorRiver, .preset = 7391360},
    {.name = "ColorDesert", .width = 10, .number = &TMapParams::ColorDesert, .preset = 6349027},
    {.name = "ColorRock", .width = 10, .number = &TMapParams::ColorRock, .preset = 7377056},
    {.name = "ColorRoad", .width = 10, .number = &TMapParams::ColorRoad, .preset = 4210752},
    {.name = "ColorStreet", .width = 10, .number = &TMapParams::ColorStreet},
    {.name = "ColorMiniGrid",
     .width = 10,
     .number = &TMapParams::ColorMiniGrid,
     .preset = 16711680},
    {.name = "ColorGrid", .width = 10, .number = &TMapParams::ColorGrid, .preset = 16777215},
    {.name = "ColorSafety", .width = 10, .number = &TMapParams::ColorSafety, .preset = 15718256},
    {.name = "ColorUnknow", .width = 10, .number = &TMapParams::ColorUnknow, .preset = 15773872},
    {.name = "ColorMarine", .width = 10, .number = &TMapParams::ColorMarine, .preset = 16711680},
    {.name = "ShowMiniRoad", .width = 1, .flag = &TMapParams::ShowMiniRoad, .preset = 1},
    {.name = "ShowMiniGrid", .width = 1, .flag = &TMapParams::ShowMiniGrid, .preset = 1},
    {.name = "ShowGrid", .width = 1, .flag = &TMapParams::ShowGrid, .preset = 1},
    {.name = "FrameColor", .number = &TMapParams::FrameColor, .preset = 8421376, .stored = false},
    {.name = "ShowRoads", .flag = &TMapParams::ShowRoads, .preset = 1, .stored = false},
};

// The first line of every settings file written.
inline constexpr std::string_view kSettingsVersionLine = "Version=1.12";

// Reads the settings file at `path` into `config`, every line of it. A missing file changes
// nothing. A value that is no whole number, or a flag's that is neither "0" nor "1", is a bad
// line: its value stays as it was and the lines after it are still read. Returns the one message
// to show, naming the file and each bad line's number and key, or the message of a file that
// cannot be read (what was read before that stays).
Message ReadConfig(const std::string& path, TConfig& config);
// Writes the 23 lines of the settings file. Returns the error's text when it fails.
Message WriteConfig(const std::string& path, const TConfig& config);

}  // namespace veldmap
