#include "settings/mapparams.h"

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "io/fileio.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"

namespace veldmap {

std::int32_t SettingKey::Get(const TConfig& config) const {
  if (window != nullptr) return config.*window;
  if (number != nullptr) return config.MapParams.*number;
  if (flag != nullptr) return config.MapParams.*flag;
  return 0;
}

void SettingKey::Set(TConfig& config, std::int32_t value) const {
  if (window != nullptr) config.*window = value;
  if (number != nullptr) config.MapParams.*number = value;
  if (flag != nullptr) config.MapParams.*flag = value != 0 ? 1 : 0;
}

std::string ConfigPathIn(const std::string& programDir) {
  return (std::filesystem::path(programDir) / "config.cfg").string();
}

std::string MapPathIn(const std::string& programDir) {
  return (std::filesystem::path(programDir) / "map.qdm").string();
}

TConfig StartupConfig(const std::string& programDir) {
  TConfig config;
  SetDefaultParams(config.MapParams);
  config.MapParams.ProgramDir = programDir;
  config.MapParams.FileName = MapPathIn(programDir);
  return config;
}

void SetDefaultParams(TMapParams& params) {
  TConfig config;
  config.MapParams = std::move(params);
  for (const SettingKey& key : kSettingKeys) {
    if (key.preset) key.Set(config, *key.preset);
  }
  params = std::move(config.MapParams);
}

namespace {

// The longest line the reader looks at: the longest key with the longest value. What follows on
// a longer line is cut from its value anyway.
constexpr std::size_t kLineLimit = 1024;

// Applies one line of the settings file; returns the message that ends the reading, if any.
Message ApplyLine(std::string_view line, TConfig& config) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, eq);
  for (const SettingKey& key : kSettingKeys) {
    if (!key.stored || name != key.name) continue;
    const std::string_view text = line.substr(eq + 1, key.width);
    if (key.path != nullptr) {
      config.MapParams.*key.path = Cp1251ToUtf8(text);
    } else if (key.flag != nullptr) {
      key.Set(config, text == "1" ? 1 : 0);
    } else {
      const std::optional<std::int32_t> value = ParseWholeNumber(text);
      if (!value) return "'" + Cp1251ToUtf8(text) + "' is not a valid integer value";
      if (!key.positive || *value > 0) key.Set(config, *value);
    }
    return std::nullopt;
  }
  return std::nullopt;  // "Version=" and every unknown key
}

}  // namespace

Message ReadConfig(const std::string& path, TConfig& config) {
  fileio::ByteReader in;
  int error = 0;
  if (Message refused = in.Open(path, &error)) {
    // No settings file yet (or a folder in its place): the program starts with what it has.
    if (error == ENOENT || error == ENOTDIR || error == EISDIR) return std::nullopt;
    return refused;
  }
  std::string line;
  bool inLine = false;   // some of the current line has been read
  bool afterCr = false;  // the last byte ended a line with CR; an LF now belongs to it
  try {
    for (std::uint8_t byte = 0; in.TryReadByte(byte);) {
      const char c = static_cast<char>(byte);
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\r' || c == '\n') {
        if (Message message = ApplyLine(line, config)) return message;
        line.clear();
        inLine = false;
      } else {
        inLine = true;
        if (line.size() < kLineLimit) line.push_back(c);
      }
    }
  } catch (const fileio::ReadError& e) {
    return e.what();
  }
  return inLine ? ApplyLine(line, config) : std::nullopt;
}

Message WriteConfig(const std::string& path, const TConfig& config) {
  std::string text(kSettingsVersionLine);
  text += "\r\n";
  for (const SettingKey& key : kSettingKeys) {
    if (!key.stored) continue;
    text += key.name;
    text += '=';
    text += key.path != nullptr ? Utf8ToCp1251(config.MapParams.*key.path)
                                : std::to_string(key.Get(config));
    text += "\r\n";
  }

  // Through the file layer: a pipe or a device in the file's place is refused instead of
  // waited on, and a failed write leaves the previous settings file as it was.
  fileio::SafeWriter out;
  if (Message failure = out.Open(path)) return failure;
  out.Write(text);
  return out.Commit();
}

}  // namespace veldmap
