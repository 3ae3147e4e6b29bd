#pragma once

#include <string>

#include "files/freshmap.h"

namespace veldmap::ui {

// The working map file is the largest part of start-up and needs nothing of the windows, so the
// program begins reading it first thing, on a thread of its own, while the application, the
// fonts and the window are made; the window's start-up then takes the map when it gets there.

// Begins loading the map file that start-up in the current directory will load: the default
// "map.qdm", or the one "config.cfg" names, under the start-up's merge options (all "keep old").
// Call it once, before the window is made.
void PreloadStartupMap();

// The map start-up loads from `fileName` under `options`: the preloaded one when it was begun for
// exactly this file and these options (waiting for it to finish), else loaded here and now. A
// preload nobody takes is thrown away.
FreshMap TakeStartupMap(const std::string& fileName, const TMergeOptions& options);

}  // namespace veldmap::ui
