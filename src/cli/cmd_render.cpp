/*
 * Paints the map around a chosen centre and saves it as a picture, tinted on request by the age of
 * the clan's sightings. The command line is checked in full before any file is read. Settings,
 * ages and maps follow; each can make the result unclean and drawing still goes on, but a store
 * that cannot be read ends the command. The view gets its palette and age classes before it draws,
 * and the picture is then cut out of its back buffer. In a build without the view the command only
 * reports a usage error.
 */
#include "cli/common.h"

#ifdef VELDMAP_HAVE_VIEW
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "clan/age.h"
#include "clan/store.h"
#include "cli/viewsupport.h"
#include "view/agetint.h"
#include "view/mapview.h"

namespace veldmap::cli {

namespace {

static_assert(kAgeTints == clan::kAgeClassCount, "one tint for every age class");

// The age class of every location from the clan map `db` at `now`. On failure prints its message
// and returns nothing; rows of the store not fit to keep are skipped and told in one line, which
// makes `clean` false.
std::optional<std::vector<std::uint8_t>> ReadAgeClasses(const std::string& db, std::int64_t now,
                                                        bool& clean) {
  Message error;
  std::unique_ptr<clan::Store> store = clan::OpenStore(db, clan::OpenMode::kExisting, error);
  if (!store) {
    PrintMessage(*error);
    return std::nullopt;
  }
  clan::ClanView view;
  clan::SkipCount skipped;
  // A message here means that the whole read failed. Single bad rows do not end up here: they are
  // counted in skipped and leave the rest of the view usable.
  if (Message m = store->ReadView(view, skipped)) {
    PrintMessage(*m);
    return std::nullopt;
  }
  if (skipped.total != 0) {
    PrintMessage(clan::ShownStoreName(db) + ": " + std::to_string(skipped.total) +
                 " rows skipped: out of range or of a wrong type");
    clean = false;
  }
  // The view is first reduced to the newest sighting of each location, and only those times are
  // classed against now. The store and the view both end with this function.
  return clan::AgeClasses(clan::NewestSeenAt(view), now);
}

}  // namespace

int RunRender(const std::vector<std::string>& words) {
  const std::optional<Args> parsed = ReadCommandLine("render", words,
                                                     {{"-o", 1},
                                                      {"--center", 2},
                                                      {"--size", 2},
                                                      {"--scale", 1},
                                                      {"--config", 1},
                                                      {"--age", 1},
                                                      {"--now", 1}},
                                                     MapWords::kEveryWord);
  if (!parsed) return kUsage;
  const Args& args = *parsed;
  if (!args.Has("-o")) return UsageError("render: needs -o OUT.png");
  const std::optional<PictureFormat> format = PictureFormatOf(args.Value("-o"));
  if (!format) return UsageError("render: " + UnknownPictureFormatText(args.Value("-o")));
  ViewState state;
  int width = 1200;
  int height = 800;
  // Both numbers must parse. Without the option the centre stays at the default of ViewState.
  if (args.Has("--center") && !(ParseInt(args.Value("--center", 0), state.ViewX) &&
                                ParseInt(args.Value("--center", 1), state.ViewY))) {
    return UsageError("render: --center takes two whole numbers");
  }
  // The picture is later cut from the back buffer starting at its corner 0,0, which is why neither
  // side may exceed kBufferSide.
  if (args.Has("--size") &&
      !(ParseInt(args.Value("--size", 0), width) && ParseInt(args.Value("--size", 1), height) &&
        width >= 1 && width <= kBufferSide && height >= 1 && height <= kBufferSide)) {
    return UsageError("render: --size takes a width and a height from 1 to " +
                      std::to_string(kBufferSide));
  }
  // 0 stands for "not given": the check below refuses 0 from the command line, so the two cannot
  // be confused.
  int scale = 0;
  if (args.Has("--scale") && !(ParseInt(args.Value("--scale"), scale) && scale >= 1)) {
    return UsageError("render: --scale takes a whole number of at least 1");
  }

  // The time only serves to class ages, so without a clan map it would have no effect; it is
  // refused rather than ignored.
  if (args.Has("--now") && !args.Has("--age")) return UsageError("render: --now needs --age DB");
  // Without --now the tint is of this moment; with it, the same picture on every run.
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  if (args.Has("--now")) {
    const std::optional<std::int64_t> time = clan::ParseTime(args.Value("--now"));
    if (!time) {
      return UsageError("render: not a time: " + args.Value("--now") +
                        " (write it as 2026-12-01T10:00:00.000Z)");
    }
    now = *time;
  }

  ViewSettings settings;
  bool clean = LoadViewSettings(args, settings);
  // The clan's view is let go once its ages are taken, before the map is loaded.
  std::vector<std::uint8_t> ageClasses;
  // Without --age the vector stays empty and is handed to the view like that.
  if (args.Has("--age")) {
    std::optional<std::vector<std::uint8_t>> read = ReadAgeClasses(args.Value("--age"), now, clean);
    // ReadAgeClasses has already printed the cause, so only the exit status is left to give.
    if (!read) return Finish(false);
    ageClasses = std::move(*read);
  }
  auto map = std::make_unique<TMap>();
  std::string mapFileName;
  // Loading stands first so that an earlier message, such as one about skipped rows, does not keep
  // the maps from being loaded.
  clean = LoadMaps(*map, args.positional, args.policies, mapFileName) && clean;

  // The command line goes before the settings file; the file's scale counts only when scale is
  // still 0.
  state.Scale = scale > 0 ? scale : settings.config.Scale;
  // The current location is put on the centre of the picture.
  state.CurrentX = state.ViewX;
  state.CurrentY = state.ViewY;
  // The client area is wider than the picture by the left column: a picture 1200 wide asks for a
  // client width of 1200 + kLeftColumn. The height needs no such addition.
  state.clientWidth = width + kLeftColumn;
  state.clientHeight = height;

  StartGui();
  MapView view;
  // The palette and the age classes must be set before DrawMap, which paints with them.
  view.BuildPalette(settings.config.MapParams);
  view.SetAgeClasses(ageClasses);
  view.DrawMap(*map, settings.config.MapParams, state);
  // Takes only the asked width and height, as a copy of its own; the buffer may be larger.
  const QImage out = view.BackBuffer().copy(0, 0, width, height);
  if (!SavePicture(out, args.Value("-o"), *format)) return kShownMessage;
  return Finish(clean);
}

}  // namespace veldmap::cli

#else

namespace veldmap::cli {

int RunRender(const std::vector<std::string>& /*words*/) {
  return UsageError("render needs the view, which this build lacks (no Qt)");
}

}  // namespace veldmap::cli

#endif
