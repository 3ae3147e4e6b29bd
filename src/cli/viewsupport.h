#pragma once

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

// Writes `image` as a PNG file. On failure prints the error's text to stderr and returns false.
bool SavePng(const QImage& image, const std::string& path);

}  // namespace veldmap::cli
