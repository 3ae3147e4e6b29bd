#include "settings/mapparams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/fileio.h"
#include "text/cp1251.h"
#include "text/wholenumber.h"

namespace veldmap {

void SetDefaultParams(TMapParams& params) {
  params.ColorRiver = 7391360;
  params.ColorDesert = 6349027;
  params.ColorRock = 7377056;
  params.ColorSafety = 15718256;
  params.ColorUnknow = 15773872;
  params.ColorRoad = 4210752;
  params.ColorMiniGrid = 16711680;
  params.ColorGrid = 16777215;
  params.FrameColor = 8421376;
  params.ShowMiniRoad = 1;
  params.ShowMiniGrid = 1;
  params.ShowGrid = 1;
  params.ShowRoads = 1;
  params.Danger = 7;
  params.MiniDanger = 7;
  params.ColorMiniDanger = 14721184;
  params.ColorMarine = 16711680;
}

namespace {

std::string ErrorText(int error) {
  return Utf8ToCp1251(std::strerror(error));
}

// The longest line the reader looks at: the longest key with the longest value. What follows on
// a longer line is cut from its value anyway.
constexpr std::size_t kLineLimit = 1024;

// Applies one line of the settings file; returns the message that ends the reading, if any.
Message ApplyLine(std::string_view line, TConfig& config) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = line.substr(0, eq + 1);
  const std::string_view rest = line.substr(eq + 1);
  TMapParams& p = config.MapParams;

  if (key == "FileName=") {
    p.FileName = Cp1251ToUtf8(rest.substr(0, 999));
    return std::nullopt;
  }
  struct Flag {
    std::string_view key;
    std::uint8_t* field;
  };
  for (const Flag& f : {Flag{"ShowMiniRoad=", &p.ShowMiniRoad},
                        Flag{"ShowMiniGrid=", &p.ShowMiniGrid}, Flag{"ShowGrid=", &p.ShowGrid}}) {
    if (key == f.key) {
      *f.field = rest.substr(0, 1) == "1" ? 1 : 0;
      return std::nullopt;
    }
  }
  struct Number {
    std::string_view key;
    std::size_t width;
    std::int32_t* field;
  };
  const Number numbers[] = {
      {"CurrentX=", 5, &config.CurrentX},   {"CurrentY=", 5, &config.CurrentY},
      {"MarkerX=", 5, &config.MarkerX},     {"MarkerY=", 5, &config.MarkerY},
      {"Scale=", 4, &config.Scale},         {"Danger=", 4, &p.Danger},
      {"MiniDanger=", 4, &p.MiniDanger},    {"ColorMiniDanger=", 10, &p.ColorMiniDanger},
      {"ColorRiver=", 10, &p.ColorRiver},   {"ColorDesert=", 10, &p.ColorDesert},
      {"ColorRock=", 10, &p.ColorRock},     {"ColorRoad=", 10, &p.ColorRoad},
      {"ColorStreet=", 10, &p.ColorStreet}, {"ColorMiniGrid=", 10, &p.ColorMiniGrid},
      {"ColorGrid=", 10, &p.ColorGrid},     {"ColorSafety=", 10, &p.ColorSafety},
      {"ColorUnknow=", 10, &p.ColorUnknow}, {"ColorMarine=", 10, &p.ColorMarine},
  };
  for (const Number& n : numbers) {
    if (key != n.key) continue;
    const std::string_view text = rest.substr(0, n.width);
    const auto value = ParseWholeNumber(text);
    if (!value) return "'" + std::string(text) + "' is not a valid integer value";
    // The views divide by the scale: one that is not positive is not taken.
    if (n.field == &config.Scale && *value <= 0) return std::nullopt;
    *n.field = *value;
    return std::nullopt;
  }
  return std::nullopt;  // "Version=" and every unknown key
}

}  // namespace

Message ReadConfig(const std::string& path, TConfig& config) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  } else if (S_ISDIR(st.st_mode)) {
    return std::nullopt;  // a folder is no settings file
  }
  int fd;
  do {
    // Non-blocking, so that a pipe without a writer cannot stall the start-up; only a regular
    // file is read (a pipe or a device may never end).
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorText(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int err = errno;
    ::close(fd);
    return ErrorText(err);
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    if (S_ISDIR(opened.st_mode)) return std::nullopt;
    return fileio::NotRegularFileText(path);
  }

  Message message;
  std::string line;
  bool inLine = false;   // some of the current line has been read
  bool afterCr = false;  // the last byte ended a line with CR; an LF now belongs to it
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      message = ErrorText(errno);
      break;
    }
    if (n == 0) {
      if (inLine) message = ApplyLine(line, config);
      break;
    }
    for (ssize_t i = 0; i < n && !message; ++i) {
      const char c = buffer[i];
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\r' || c == '\n') {
        message = ApplyLine(line, config);
        line.clear();
        inLine = false;
      } else {
        inLine = true;
        if (line.size() < kLineLimit) line.push_back(c);
      }
    }
    if (message) break;
  }
  ::close(fd);
  return message;
}

Message WriteConfig(const std::string& path, const TConfig& config) {
  const TMapParams& p = config.MapParams;
  std::string text;
  auto put = [&text](std::string_view key, const std::string& value) {
    text += key;
    text += value;
    text += "\r\n";
  };
  auto num = [](std::int32_t v) { return std::to_string(v); };
  auto flag = [](std::uint8_t v) { return std::string(v != 0 ? "1" : "0"); };
  put("Version=", "1.12");
  put("FileName=", Utf8ToCp1251(p.FileName));
  put("CurrentX=", num(config.CurrentX));
  put("CurrentY=", num(config.CurrentY));
  put("MarkerX=", num(config.MarkerX));
  put("MarkerY=", num(config.MarkerY));
  put("Scale=", num(config.Scale));
  put("Danger=", num(p.Danger));
  put("MiniDanger=", num(p.MiniDanger));
  put("ColorMiniDanger=", num(p.ColorMiniDanger));
  put("ColorRiver=", num(p.ColorRiver));
  put("ColorDesert=", num(p.ColorDesert));
  put("ColorRock=", num(p.ColorRock));
  put("ColorRoad=", num(p.ColorRoad));
  put("ColorStreet=", num(p.ColorStreet));
  put("ColorMiniGrid=", num(p.ColorMiniGrid));
  put("ColorGrid=", num(p.ColorGrid));
  put("ColorSafety=", num(p.ColorSafety));
  put("ColorUnknow=", num(p.ColorUnknow));
  put("ColorMarine=", num(p.ColorMarine));
  put("ShowMiniRoad=", flag(p.ShowMiniRoad));
  put("ShowMiniGrid=", flag(p.ShowMiniGrid));
  put("ShowGrid=", flag(p.ShowGrid));

  // Through the file layer: a pipe or a device in the file's place is refused instead of
  // waited on, and a failed write leaves the previous settings file as it was.
  fileio::SafeWriter out;
  if (Message failure = out.Open(path)) return failure;
  out.Write(text);
  return out.Commit();
}

}  // namespace veldmap
