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

// Puts `map` into the sample state (what FillSampleMap gives, kept where the inputs land: the
// first rows of file order, the middle of the world and the ring's first column), or into the
// state of a cleared map, much faster than building it anew: the layers are copied whole, and only
// the description lists that differ are rewritten.
//
// The targets put their maps back at the end of every input rather than at the start of the
// next: an input that leaves memory allocated is taken by libFuzzer for a possible leak and
// costs a check of the whole heap.
void ResetToSample(TMap& map);
void ResetToEmpty(TMap& map);
// A map in the sample state, for a target's static maps.
TMap& NewSampleMap();
// True when `map` holds exactly what ResetToSample puts there (the route marks and the portal
// link table aside).
bool EqualsSample(TMap& map);
// True when no layer of `map` holds anything on the outer ring.
bool RingIsEmpty(TMap& map);

// Saves `map` and loads the saved file into a fresh map: whatever a load or an import leaves in
// a map must save to a file that reads back without a message, with the same buildings, direction
// bits and storable description lines (those the format holds: no empty or repeated lines, at
// most 32767 per location). Leaves `map` as it was apart from Modified.
void CheckSaveAndReload(TMap& map);

// Checks that `loaded`, read from the version 2 file `saved` was written to, agrees with `saved`
// in everything the format can hold. What a version 2 file cannot hold, and so may differ:
// - the outer ring's terrain, monsters, barrier, radiation and markers: the first three sections
//   are written through the getters, which give 0 there, and markers and monsters are read
//   through the setters, which leave the ring alone;
// - radiation and barrier levels of 128 or more, which are written as 127;
// - bit 3 of Ground, which no section carries;
// - the highway bit of a location that does not end a roads record (one without direction bits,
//   unless it closes a skip of 127);
// - empty lines and repeated lines of a description, which loading drops;
// - the route marks and the portal link table, which are never saved (the caller rebuilds the
//   links on both sides; they are compared).
// Whole layers are compared at once, and lines only where either map has some, so the check
// costs little more than copying the layers.
void CheckRoundTrip(TMap& saved, TMap& loaded);

// The lines of `list` a map file keeps: no empty lines, no repeats, at most 32767.
std::vector<std::string> StorableLines(const DescriptionList& list);

// Stops the run as a crash with `what` on stderr: a broken property, found by a fuzzer.
[[noreturn]] void Fail(const char* what);

}  // namespace veldmap::fuzz
