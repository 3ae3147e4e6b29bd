#pragma once

#include <optional>
#include <string>

#include "cli/common.h"
#include "settings/mapparams.h"

class QImage;

namespace veldmap::cli {

// The settings the picture commands draw with: the defaults, then the file of --config.
struct ViewSettings {
  TConfig config;
};

// Fills `settings` with the defaults and reads the settings file of --config when given. A
// message the program would show goes to stderr; returns false then.
bool LoadViewSettings(const Args& args, ViewSettings& settings);

// Starts the headless GUI the pictures need, keeping Qt's own notes off stderr.
void StartGui();

// A picture format Qt writes ("png", "jpg", "bmp", ...), by the suffix of the output's name.
using PictureFormat = std::string;
// The format for the name `path`; nothing when Qt writes no format of that suffix.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);
// The usage error for a name of no known picture format.
std::string UnknownPictureFormatText(const std::string& path);

// Writes `image` in `format` through the crash-safe writer: a failed or interrupted export
// leaves what was at `path` before. On failure prints the error's text to stderr and returns
// false.
bool SavePicture(const QImage& image, const std::string& path, const PictureFormat& format);

}  // namespace veldmap::cli
