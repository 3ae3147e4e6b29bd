/*
 * Holds what the commands share: reading the command line, loading maps, and writing results and
 * messages. Results go to stdout through WriteOut, which only remembers a failure; Finish flushes,
 * reports it and picks the exit status, so it has to come after the last write. Messages and usage
 * errors go to stderr as single lines. JSON strings pass through one escaping routine, which
 * expects UTF-8.
 */
#include "cli/common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "io/fileio.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"

namespace veldmap::cli {

namespace {

// Splits `words` into positional words and the options of `arity`; false with `error` set on a
// usage error.
bool SplitWords(const std::vector<std::string>& words, const OptionArity& arity, Args& out,
                std::string& error) {
  // Only the first "--" ends the options and is dropped; a second one is an ordinary positional
  // word.
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A dash followed by a digit is no option, so the coordinate -5 stays a positional word, and
    // so does a lone "-".
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && w.size() > 1 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9')) {
      auto it = arity.find(w);
      if (it == arity.end()) {
        error = "unknown option " + w;
        return false;
      }
      std::vector<std::string> values;
      // Values are taken as they come, even when they begin with a dash: after --center the words
      // -5 and 7 are its two values.
      for (int k = 0; k < it->second; ++k) {
        if (++i >= words.size()) {
          error = "option " + w + " needs " + std::to_string(it->second) + " value(s)";
          return false;
        }
        values.push_back(words[i]);
      }
      // The copy into given must come before the move into options, which empties values.
      out.given.emplace_back(w, values);
      out.options[w] = std::move(values);
    } else {
      out.positional.push_back(w);
    }
  }
  return true;
}

// A merge policy option: "old", "new", and "max" where the policy has a larger choice.
template <typename Policy>
bool ReadPolicy(const Args& args, const std::string& name, Policy& out, std::string& error) {
  // True when the policy type has a kLarger. For a type without it "max" falls through to the
  // error, and the if constexpr below keeps the missing name from being compiled.
  constexpr bool hasLarger = requires {
    Policy::kLarger;
  };
  // A missing option leaves out at the default of TMergeOptions.
  if (!args.Has(name)) return true;
  const std::string& v = args.Value(name);
  if (v == "old") {
    out = Policy::kOld;
  } else if (v == "new") {
    out = Policy::kNew;
  } else if (hasLarger && v == "max") {
    if constexpr (hasLarger) out = Policy::kLarger;
  } else {
    error = name + " takes " + (hasLarger ? "old, new or max" : "old or new");
    return false;
  }
  return true;
}

}  // namespace

std::optional<Args> ReadCommandLine(const std::string& command,
                                    const std::vector<std::string>& words, OptionArity options,
                                    MapWords maps) {
  // options is the function's own copy, so the command's list is not changed by the additions.
  if (maps != MapWords::kNone) {
    options["--terrain"] = 1;
    options["--barrier"] = 1;
    options["--radiation"] = 1;
  }
  Args args;
  std::string error;
  // The chain stops at the first failure, so error keeps the text of that one.
  const bool read = SplitWords(words, options, args, error) &&
                    ReadPolicy(args, "--terrain", args.policies.TerrainPolicy, error) &&
                    ReadPolicy(args, "--barrier", args.policies.BarrierPolicy, error) &&
                    ReadPolicy(args, "--radiation", args.policies.RadiationPolicy, error);
  if (read && maps != MapWords::kNone && args.positional.empty()) {
    UsageError(command + ": needs at least one map FILE");
    return std::nullopt;
  }
  if (!read) {
    UsageError(command + ": " + error);
    return std::nullopt;
  }
  return args;
}

bool ParseInt(const std::string& text, int& value) {
  const std::optional<std::int32_t> number = ParseWholeNumber(text);
  // On failure value keeps what it held, so a caller's default survives a text that does not
  // parse.
  if (number) value = *number;
  return number.has_value();
}

bool LoadMaps(TMap& map, const std::vector<std::string>& files, const TMergeOptions& options,
              std::string& mapFileName) {
  const std::vector<std::string> messages = OpenAndMerge(map, files, options, mapFileName);
  for (const std::string& m : messages) PrintMessage(m);
  // Returns false even if maps were loaded; the commands go on with the map and only lower their
  // exit status.
  return messages.empty();
}

namespace {
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string JsonEscape(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      char32_t code = 0;
      const std::size_t n = DecodeUtf8(std::string_view(utf8).substr(i), code);
      // Not valid UTF-8: one byte is replaced and skipped, and decoding starts again at the next.
      // The bytes FF 41 give U+FFFD and then "A".
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      } else {
        out.append(utf8, i, n);
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", b);
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}
}  // namespace

namespace {
// The cause of the first write to stdout that failed, 0 for none: the stream keeps only that it
// failed, and a text larger than its buffer meets the failure here, before Finish flushes.
int firstOutputError = 0;
}  // namespace

void WriteOut(const std::string& text) {
  // Cleared so that a failed write does not record an error left by an earlier call. Only the
  // first cause is kept, as later ones may just follow from it.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && firstOutputError == 0) {
    firstOutputError = errno;
  }
}

int Finish(bool clean) {
  errno = 0;
  std::cout.flush();
  // ferror also tells of a write that failed long before, when this flush itself succeeds.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) {
    return clean ? kOk : kShownMessage;
  }
  // The flush's own error goes first; when it left none, the cause remembered by WriteOut is used.
  // With neither, the message names no cause.
  const int error = errno != 0 ? errno : firstOutputError;
  // The output may be a pipe or a terminal as well as a file: it has no path to name.
  std::cerr << "Не удалось записать стандартный вывод"
            << (error != 0 ? ": " + fileio::KindText(fileio::FromSystemError(error)) : "") << ".\n";
  return kShownMessage;
}

int UsageError(const std::string& message) {
  std::cerr << "veldmap-cli: " << OneLine(message) << '\n';
  return kUsage;
}

void PrintMessage(const std::string& text) {
  std::cerr << OneLine(text) << '\n';
}

std::string JsonString(const std::string& cp1251) {
  return JsonEscape(Cp1251ToUtf8(cp1251));
}

std::string JsonUtf8String(const std::string& utf8) {
  return JsonEscape(utf8);
}

}  // namespace veldmap::cli
