#include "settings/mapparams.h"

#include <filesystem>
#include <string_view>
#include <vector>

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

// At most this many bad lines are named in the message; a longer list ends with their count.
constexpr std::size_t kNamedBadLines = 10;

// Applies one line of the settings file; false when the line's key is known and its value is not
// taken as it stands (then the value stays as it was).
bool ApplyLine(std::string_view line, TConfig& config, std::string_view& key) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return true;
  const std::string_view name = line.substr(0, eq);
  for (const SettingKey& setting : kSettingKeys) {
    if (!setting.stored || name != setting.name) continue;
    key = setting.name;
    const std::string_view text = line.substr(eq + 1, setting.width);
    if (setting.path != nullptr) {
      config.MapParams.*setting.path = Cp1251ToUtf8(text);
    } else if (setting.flag != nullptr) {
      if (text != "0" && text != "1") return false;
      setting.Set(config, text == "1" ? 1 : 0);
    } else {
      const std::optional<std::int32_t> value = ParseWholeNumber(text);
      if (!value) return false;
      // A scale that is not positive is passed over as it always was: the views divide by it.
      if (!setting.positive || *value > 0) setting.Set(config, *value);
    }
    return true;
  }
  return true;  // "Version=" and every unknown key
}

// A bad line of the settings file: its number (from 1) and its key.
struct BadLine {
  std::size_t number = 0;
  std::string_view key;
};

// The message naming the bad lines of the settings file `path`.
std::string BadLinesText(const std::string& path, const std::vector<BadLine>& bad) {
  std::string text = "В файле настроек " + fileio::ShownPath(path);
  text += bad.size() == 1 ? " неверное значение, взято значение по умолчанию: "
                          : " неверные значения, взяты значения по умолчанию: ";
  for (std::size_t i = 0; i < bad.size() && i < kNamedBadLines; ++i) {
    if (i > 0) text += ", ";
    text += "строка " + std::to_string(bad[i].number) + " (" + std::string(bad[i].key) + ")";
  }
  if (bad.size() > kNamedBadLines) {
    text += " и ещё " + std::to_string(bad.size() - kNamedBadLines);
  }
  text += '.';
  return text;
}

}  // namespace

Message ReadConfig(const std::string& path, TConfig& config) {
  fileio::ByteReader in;
  fileio::SystemError error;
  if (Message refused = in.Open(path, &error)) {
    // No settings file yet (or a folder in its place): the program starts with what it has.
    using fileio::ErrorKind;
    if (error.kind == ErrorKind::kNotFound || error.kind == ErrorKind::kNotFolder ||
        error.kind == ErrorKind::kIsFolder) {
      return std::nullopt;
    }
    return refused;
  }
  std::vector<BadLine> bad;
  std::size_t number = 1;  // of the current line
  const auto apply = [&](std::string_view line) {
    std::string_view key;
    if (!ApplyLine(line, config, key)) bad.push_back({number, key});
    ++number;
  };
  std::string line;
  bool inLine = false;   // some of the current line has been read
  bool afterCr = false;  // the last byte ended a line with CR; an LF now belongs to it
  Message failure;
  try {
    for (std::uint8_t byte = 0; in.TryReadByte(byte);) {
      const char c = static_cast<char>(byte);
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\r' || c == '\n') {
        apply(line);
        line.clear();
        inLine = false;
      } else {
        inLine = true;
        if (line.size() < kLineLimit) line.push_back(c);
      }
    }
    if (inLine) apply(line);
  } catch (const fileio::ReadError& e) {
    failure = e.what();
  }
  if (bad.empty()) return failure;
  std::string text = BadLinesText(path, bad);
  if (failure) text = *failure + "\n" + text;
  return text;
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
