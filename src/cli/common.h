#pragma once

#include <map>
#include <string>
#include <vector>

#include "files/mapfile.h"
#include "model/tmap.h"

namespace veldmap::cli {

// Exit statuses of every command.
inline constexpr int kOk = 0;
inline constexpr int kShownMessage = 1;  // a message the program would show was printed
inline constexpr int kUsage = 2;

// A command line split into positional words and options. Every option a command accepts is
// declared with the number of values that follow it.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  const std::string& Value(const std::string& name, std::size_t i = 0) const {
    return options.at(name).at(i);
  }
};

// Parses `words` against `arity` (option name -> number of values). A word "--" ends the
// options: every word after it is positional. On a usage error returns false with `error` set.
bool ParseArgs(const std::vector<std::string>& words, const std::map<std::string, int>& arity,
               Args& out, std::string& error);

// The merge policy options every loading command takes: --terrain old|new,
// --barrier old|new|max, --radiation old|new|max.
void AddPolicyOptions(std::map<std::string, int>& arity);
bool ReadPolicies(const Args& args, TMergeOptions& options, std::string& error);

// Parses a whole decimal number (optional sign) that fits 32 bits.
bool ParseInt(const std::string& text, int& value);

// Loads the files as the program does: the map is cleared, the first file is opened, every
// further one merged on top, then the portal links are built once. Each message the program
// would show goes to stderr as one UTF-8 line. Returns false when any message was printed.
bool LoadMaps(TMap& map, const std::vector<std::string>& files, const TMergeOptions& options,
              std::string& mapFileName);

// Writes `text` to stdout as it is.
void WriteOut(const std::string& text);
// Flushes stdout. When anything written there was lost (a full disk, a closed pipe) prints the
// error's text to stderr and returns false.
bool FlushOut();

// Prints "veldmap-cli: <message>" to stderr as one line and returns kUsage.
int UsageError(const std::string& message);

// Prints a message the program would show in a message box (Windows-1251 text) to stderr as one
// UTF-8 line; line breaks inside it become blanks.
void PrintMessage(const std::string& cp1251);

// JSON string literal of Windows-1251 bytes, converted to UTF-8.
std::string JsonString(const std::string& cp1251);
// JSON string literal of UTF-8 text (a native path); a byte that is not part of valid UTF-8
// becomes U+FFFD so that the output stays valid JSON.
std::string JsonUtf8String(const std::string& utf8);

// The commands; `words` are the arguments after the command's name.
int RunDump(const std::vector<std::string>& words);
int RunConvert(const std::vector<std::string>& words);
int RunInfo(const std::vector<std::string>& words);
int RunConfig(const std::vector<std::string>& words);
int RunRoute(const std::vector<std::string>& words);
int RunSearch(const std::vector<std::string>& words);
int RunRender(const std::vector<std::string>& words);
int RunMinimap(const std::vector<std::string>& words);

}  // namespace veldmap::cli
