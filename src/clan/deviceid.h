#pragma once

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

}  // namespace veldmap::clan
