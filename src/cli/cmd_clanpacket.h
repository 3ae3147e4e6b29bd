#pragma once

#include <string>
#include <vector>

namespace veldmap::cli {

// clan export DB -o PACKET [--since TIME] [--player NAME]
int RunClanExport(const std::vector<std::string>& words);
// clan import PACKET DB
int RunClanImport(const std::vector<std::string>& words);
// clan sync DB1 DB2
int RunClanSync(const std::vector<std::string>& words);

}  // namespace veldmap::cli
