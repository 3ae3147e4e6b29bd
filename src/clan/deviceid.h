#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "text/message.h"

namespace veldmap::clan {

// The name of the file, in the per-user data folder, that keeps this installation's device id.
inline constexpr const char* kDeviceIdFile = "device-id";

// A new device id: 32 lower-case hexadecimal digits of 128 random bits.
std::string MakeDeviceId();

// The device id kept in `folder` (the caller chooses the per-user data folder). One that is
// missing or damaged is made anew and kept there (the folder is made when it is missing); the
// message of a failure to keep it, with `id` then still a fresh id for this run.
Message DeviceId(const std::string& folder, std::string& id);

// The file, beside the device id, that keeps the highest sequence number this device has given
// each player: one line "NUMBER PLAYER" each. A number is kept before the sightings it numbers
// reach any store, so that a device pushing to two stores never gives one number twice (a number
// kept but never used leaves only a gap).
inline constexpr const char* kSequencesFile = "device-sequences";

// The numbers kept in `folder`; a missing file gives none, a damaged line is skipped.
std::map<std::string, std::int64_t> ReadSequences(const std::string& folder);
// Keeps `numbers` in `folder`, replacing the file once the new one is whole.
Message WriteSequences(const std::string& folder,
                       const std::map<std::string, std::int64_t>& numbers);

}  // namespace veldmap::clan
