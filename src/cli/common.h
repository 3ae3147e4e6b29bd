#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/mapfile.h"
#include "model/tmap.h"

namespace veldmap::cli {

// Exit statuses of every command.
inline constexpr int kOk = 0;
inline constexpr int kShownMessage = 1;  // a message the program would show was printed
inline constexpr int kUsage = 2;

// The options one command takes, each with the number of values that follow it.
using OptionArity = std::map<std::string, int>;

// A command line split into positional words and options, with the merge policies it names.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;  // the last of each option
  // Every option with its values, in the order given, for options that may repeat.
  std::vector<std::pair<std::string, std::vector<std::string>>> given;
  TMergeOptions policies;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  const std::string& Value(const std::string& name, std::size_t i = 0) const {
    return options.at(name).at(i);
  }
};

// What the positional words of a command are.
enum class MapWords {
  kNone,       // no map is loaded: no merge policy options either
  kFirst,      // the first word is a map file, the command checks the rest
  kEveryWord,  // every word is a map file, at least one
};

// Parses the words of `command`: its own `options`, and the merge policy options (--terrain
// old|new, --barrier old|new|max, --radiation old|new|max) when it loads maps. A word "--" ends
// the options: every word after it is positional. On a usage error prints it as
// "veldmap-cli: COMMAND: error" and returns nothing; the command then ends with kUsage.
std::optional<Args> ReadCommandLine(const std::string& command,
                                    const std::vector<std::string>& words, OptionArity options,
                                    MapWords maps);

// Parses a whole decimal number (optional sign) that fits 32 bits, as ParseWholeNumber does.
bool ParseInt(const std::string& text, int& value);

// Loads the files as the program does (OpenAndMerge). Each message the program would show goes
// to stderr as one UTF-8 line. Returns false when any message was printed.
bool LoadMaps(TMap& map, const std::vector<std::string>& files, const TMergeOptions& options,
              std::string& mapFileName);

// Writes `text` to stdout as it is.
void WriteOut(const std::string& text);
// The exit status of a command that is done: kOk when it went `clean` and everything it wrote to
// stdout got there, else kShownMessage. A write error on stdout (a full disk, a closed pipe) is
// printed to stderr. Every command ends through it.
int Finish(bool clean);

// Prints "veldmap-cli: <message>" to stderr as one line and returns kUsage.
int UsageError(const std::string& message);

// Prints a message the program would show in a message box (UTF-8 text) to stderr as one
// UTF-8 line; line breaks inside it become blanks.
void PrintMessage(const std::string& text);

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
int RunXlsx(const std::vector<std::string>& words);
int RunClan(const std::vector<std::string>& words);

}  // namespace veldmap::cli
