#include "cli/common.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "text/cp1251.h"

namespace veldmap::cli {

bool ParseArgs(const std::vector<std::string>& words, const std::map<std::string, int>& arity,
               Args& out, std::string& error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() > 1 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9')) {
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
bool Policy(const Args& args, const std::string& name, bool allowMax, std::int32_t& out,
            std::string& error) {
  if (!args.Has(name)) return true;
  const std::string& v = args.Value(name);
  if (v == "old") {
    out = 0;
  } else if (v == "new") {
    out = 1;
  } else if (allowMax && v == "max") {
    out = 2;
  } else {
    error = name + " takes " + (allowMax ? "old, new or max" : "old or new");
    return false;
  }
  return true;
}
}  // namespace

bool ReadPolicies(const Args& args, TMergeOptions& options, std::string& error) {
  return Policy(args, "--terrain", false, options.TerrainPolicy, error) &&
         Policy(args, "--barrier", true, options.BarrierPolicy, error) &&
         Policy(args, "--radiation", true, options.RadiationPolicy, error);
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
      std::cerr << Cp1251ToUtf8(*m) << '\n';
      clean = false;
    }
  }
  map.BuildPortalLinks();
  return clean;
}

int UsageError(const std::string& message) {
  std::cerr << "veldmap-cli: " << message << '\n';
  return kUsage;
}

std::string JsonString(const std::string& cp1251) {
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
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
        if (b < 0x20) {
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

}  // namespace veldmap::cli
