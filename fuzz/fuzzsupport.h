#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/tmap.h"

namespace veldmap::fuzz {

// A path for this process's scratch file `name`, on a memory file system when there is one.
std::string ScratchPath(const std::string& name);

// Writes the bytes to `path`, replacing it; aborts when that fails (the fuzz run is broken then).
void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size);
std::string ReadScratch(const std::string& path);

// A cheap, fixed hash of the input, for choices that must be the same on every replay.
std::uint32_t InputHash(const std::uint8_t* data, std::size_t size);

// Puts `map` into the state FillSampleMap gives (a map full of old values), or into the state
// of a cleared map, much faster than building it anew: only what differs is rewritten.
void ResetToSample(TMap& map);
void ResetToEmpty(TMap& map);
// True when `map` holds exactly what ResetToSample puts there (the route marks and the portal
// link table aside).
bool EqualsSample(TMap& map);

// Saves `map` and loads the saved file into a fresh map: whatever a load or an import leaves in
// a map must save to a file that reads back without a message, with the same buildings, direction
// bits and storable description lines (those the format holds: no empty or repeated lines, at
// most 32767 per location). Leaves `map` as it was apart from Modified.
void CheckSaveAndReload(TMap& map);

// The lines of `list` a map file keeps: no empty lines, no repeats, at most 32767.
std::vector<std::string> StorableLines(const DescriptionList& list);

// Stops the run as a crash with `what` on stderr: a broken property, found by a fuzzer.
[[noreturn]] void Fail(const char* what);

}  // namespace veldmap::fuzz
