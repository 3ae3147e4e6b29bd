#include "cli/common.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "text/cp1251.h"

namespace veldmap::cli {

bool ParseArgs(const std::vector<std::string>& words, const std::map<std::string, int>& arity,
               Args& out, std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && w.size() > 1 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9')) {
      auto it = arity.find(w);
      if (it == arity.end()) {
        error = "unknown option " + w;
        return false;
      }
      std::vector<std::string> values;
      for (int k = 0; k < it->second; ++k) {
        if (++i >= words.size()) {
          error = "option " + w + " needs " + std::to_string(it->second) + " value(s)";
          return false;
        }
        values.push_back(words[i]);
      }
      out.options[w] = std::move(values);
    } else {
      out.positional.push_back(w);
    }
  }
  return true;
}

void AddPolicyOptions(std::map<std::string, int>& arity) {
  arity["--terrain"] = 1;
  arity["--barrier"] = 1;
  arity["--radiation"] = 1;
}

namespace {
// A merge policy option: "old", "new", and "max" where the policy has a larger choice.
template <typename Policy>
bool ReadPolicy(const Args& args, const std::string& name, Policy& out, std::string& error) {
  constexpr bool hasLarger = requires {
    Policy::kLarger;
  };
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

bool ReadPolicies(const Args& args, TMergeOptions& options, std::string& error) {
  return ReadPolicy(args, "--terrain", options.TerrainPolicy, error) &&
         ReadPolicy(args, "--barrier", options.BarrierPolicy, error) &&
         ReadPolicy(args, "--radiation", options.RadiationPolicy, error);
}

bool ParseInt(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

bool LoadMaps(TMap& map, const std::vector<std::string>& files, const TMergeOptions& options,
              std::string& mapFileName) {
  bool clean = true;
  map.Clear();
  for (const std::string& file : files) {
    Message m = LoadFromFile(map, file, options, mapFileName);
    if (m) {
      PrintMessage(*m);
      clean = false;
    }
  }
  map.BuildPortalLinks();
  return clean;
}

namespace {
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = at(i);
  std::size_t n = 0;
  char32_t code = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not valid.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return n;
}

std::string JsonEscape(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      const std::size_t n = Utf8Length(utf8, i);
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

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

bool FlushOut() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int error = errno;
  std::cerr << (error != 0 ? std::strerror(error) : "write error") << '\n';
  return false;
}

int UsageError(const std::string& message) {
  std::cerr << "veldmap-cli: " << OneLine(message) << '\n';
  return kUsage;
}

void PrintMessage(const std::string& cp1251) {
  std::cerr << OneLine(Cp1251ToUtf8(cp1251)) << '\n';
}

std::string JsonString(const std::string& cp1251) {
  return JsonEscape(Cp1251ToUtf8(cp1251));
}

std::string JsonUtf8String(const std::string& utf8) {
  return JsonEscape(utf8);
}

}  // namespace veldmap::cli
