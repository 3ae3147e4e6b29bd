#include "export/xlsxexport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string_view>

#include "export/legend.h"
#include "io/fileio.h"
#include "io/system.h"
#include "text/cp1251.h"
#include "view/minimapcolor.h"

namespace veldmap {

ExportRect NormalizeRect(const ExportRect& rect) {
  const auto clamp = [](std::int32_t v) { return std::clamp(v, -179, 179); };
  return {clamp(std::min(rect.X1, rect.X2)), clamp(std::min(rect.Y1, rect.Y2)),
          clamp(std::max(rect.X1, rect.X2)), clamp(std::max(rect.Y1, rect.Y2))};
}

namespace {

// A location's cell on the map sheet is a square of this many pixels.
constexpr int kCellPixels = 32;
// The most characters a spreadsheet cell holds.
constexpr std::size_t kMaxCellChars = 32767;

// Column widths of the locations sheet, in characters.
constexpr double kLocationWidths[] = {6, 6, 10, 24, 24, 9, 9, 7, 20, 80};
static_assert(std::size(kLocationWidths) == std::size(kLocationColumns));

// UTF-8 text cut to what a cell holds.
std::string_view FitCell(std::string_view utf8) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kMaxCellChars) return utf8.substr(0, i);
  }
  return utf8;
}

// A 0xRRGGBB colour of the workbook from a QRgb; the library takes 0 for no colour and has a
// value of its own for black.
lxw_color_t CellColor(QRgb rgb) {
  const lxw_color_t color = rgb & 0xFFFFFFu;
  return color == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : color;
}

// The system's temporary folder, where the library keeps the sheets while it writes them.
std::string TemporaryFolder() {
  return sys::TemporaryFolder();
}

// The workbook being written and the formats it shares between its sheets.
class Book {
 public:
  Book(const std::string& path, const TMapParams& params) : palette_(params) {
    lxw_workbook_options options{};
    // Each row goes to disk as soon as the next one starts: the whole world costs no more
    // memory than one row.
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (book_ == nullptr) return;
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    format_set_align(header_, LXW_ALIGN_CENTER);
    format_set_align(header_, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bg_color(header_, 0xD9D9D9);
    wrap_ = workbook_add_format(book_);
    format_set_text_wrap(wrap_);
  }
  ~Book() {
    if (book_ != nullptr) workbook_close(book_);
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  bool ok() const { return book_ != nullptr; }
  // Assembles the file; the library's error, or LXW_NO_ERROR.
  lxw_error Close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    return workbook_close(book);
  }

  lxw_worksheet* AddSheet(const char* name) { return workbook_add_worksheet(book_, name); }
  lxw_format* Header() const { return header_; }
  lxw_format* Wrap() const { return wrap_; }
  const MiniMapPalette& Palette() const { return palette_; }

  // The format of a map cell of colour `rgb`: filled, the code centred in a small font.
  lxw_format* Fill(QRgb rgb) {
    auto [it, added] = fills_.try_emplace(rgb, nullptr);
    if (added) {
      lxw_format* f = workbook_add_format(book_);
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, CellColor(rgb));
      format_set_align(f, LXW_ALIGN_CENTER);
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      format_set_font_size(f, 7);
      format_set_border(f, LXW_BORDER_HAIR);
      format_set_border_color(f, 0x808080);
      it->second = f;
    }
    return it->second;
  }

 private:
  lxw_workbook* book_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* wrap_ = nullptr;
  MiniMapPalette palette_;
  std::map<QRgb, lxw_format*> fills_;
};

// Remembers the first error of the library's calls.
class Status {
 public:
  void operator+=(lxw_error e) {
    if (first_ == LXW_NO_ERROR) first_ = e;
  }
  lxw_error first() const { return first_; }

 private:
  lxw_error first_ = LXW_NO_ERROR;
};

void WriteText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::string_view utf8,
               lxw_format* format, Status& status) {
  if (utf8.empty()) {
    if (format != nullptr) status += worksheet_write_blank(sheet, row, col, format);
    return;
  }
  const std::string text(FitCell(utf8));
  status += worksheet_write_string(sheet, row, col, text.c_str(), format);
}

void WriteMapSheet(Book& book, lxw_worksheet* sheet, const TMap& map, const ExportRect& r,
                   Status& status) {
  const auto columns = static_cast<lxw_col_t>(r.X2 - r.X1 + 1);
  status += worksheet_set_column_pixels(sheet, 0, 0, 2 * kCellPixels, nullptr);
  status += worksheet_set_column_pixels(sheet, 1, columns, kCellPixels, nullptr);
  worksheet_set_default_row(sheet, kCellPixels * 0.75, LXW_FALSE);  // points
  worksheet_freeze_panes(sheet, 1, 1);
  status += worksheet_write_string(sheet, 0, 0, "y \\ x", book.Header());
  for (std::int32_t x = r.X1; x <= r.X2; ++x) {
    status +=
        worksheet_write_number(sheet, 0, static_cast<lxw_col_t>(x - r.X1 + 1), x, book.Header());
  }
  for (std::int32_t y = r.Y1; y <= r.Y2; ++y) {
    const auto row = static_cast<lxw_row_t>(y - r.Y1 + 1);
    status += worksheet_write_number(sheet, row, 0, y, book.Header());
    for (std::int32_t x = r.X1; x <= r.X2; ++x) {
      WriteText(sheet, row, static_cast<lxw_col_t>(x - r.X1 + 1), LocationCode(map, x, y),
                book.Fill(book.Palette().Color(map, x, y)), status);
    }
  }
}

// The description lines of a location, one text line each, in UTF-8.
std::string DescriptionText(const DescriptionList& lines) {
  std::string out;
  for (std::string_view line : lines) {
    if (!out.empty()) out += '\n';
    out += Cp1251ToUtf8(line);
  }
  return out;
}

// Whether a location holds anything at all: explored, or with roads, buildings, monsters, a
// level, a marker or description lines. The locations sheet lists every such one, so that what
// the map sheet marks on unexplored land is found there too.
bool HoldsAnything(const TMap& map, std::int32_t x, std::int32_t y) {
  return map.GetTerrain(x, y) != 0 || map.GetRoads(x, y) != 0 ||
         map.HasBuildings(x, y, 0xFF) != 0 || map.GetMonsters(x, y) != 0 ||
         map.GetRadiation(x, y) != 0 || map.GetBarrier(x, y) != 0 || map.GetMarker(x, y) != 0 ||
         !map.Descriptions(x, y).empty();
}

void WriteLocationsSheet(Book& book, lxw_worksheet* sheet, const TMap& map, const ExportRect& r,
                         Status& status) {
  const auto lastColumn = static_cast<lxw_col_t>(std::size(kLocationColumns) - 1);
  for (lxw_col_t c = 0; c <= lastColumn; ++c) {
    status += worksheet_set_column(sheet, c, c, kLocationWidths[c],
                                   c == lastColumn ? book.Wrap() : nullptr);
    status += worksheet_write_string(sheet, 0, c, kLocationColumns[c], book.Header());
  }
  worksheet_freeze_panes(sheet, 1, 0);
  lxw_row_t row = 0;
  for (std::int32_t x = r.X1; x <= r.X2; ++x) {
    for (std::int32_t y = r.Y1; y <= r.Y2; ++y) {
      if (!HoldsAnything(map, x, y)) continue;
      const int terrain = map.GetTerrain(x, y);
      ++row;
      const int roads = map.GetRoads(x, y);
      status += worksheet_write_number(sheet, row, 0, x, nullptr);
      status += worksheet_write_number(sheet, row, 1, y, nullptr);
      WriteText(sheet, row, 2, kTerrainNames[terrain], nullptr, status);
      WriteText(sheet, row, 3, MaskNames(kBuildingKinds, map.HasBuildings(x, y, 0xFF)), nullptr,
                status);
      WriteText(sheet, row, 4, MaskNames(kMonsterKinds, map.GetMonsters(x, y)), nullptr, status);
      status += worksheet_write_number(sheet, row, 5, map.GetRadiation(x, y), nullptr);
      status += worksheet_write_number(sheet, row, 6, map.GetBarrier(x, y), nullptr);
      WriteText(sheet, row, 7, (roads & kHighwayBit) ? "да" : "", nullptr, status);
      WriteText(sheet, row, 8, RoadArrowNames(roads), nullptr, status);
      WriteText(sheet, row, 9, DescriptionText(map.Descriptions(x, y)), book.Wrap(), status);
    }
  }
  status += worksheet_autofilter(sheet, 0, 0, row, lastColumn);
}

void WriteLegendSheet(Book& book, lxw_worksheet* sheet, const TMapParams& params, Status& status) {
  status += worksheet_set_column(sheet, 0, 0, 10, nullptr);
  status += worksheet_set_column(sheet, 1, 1, 60, nullptr);
  lxw_row_t row = 0;
  const auto line = [&](const std::string& code, const std::string& meaning, lxw_format* format) {
    WriteText(sheet, row, 0, code, format, status);
    WriteText(sheet, row, 1, meaning, nullptr, status);
    ++row;
  };
  line("Код", "Значение", book.Header());
  for (const MaskKind& k : kBuildingKinds) line(k.code, std::string("Здание: ") + k.name, nullptr);
  for (const MaskKind& k : kMonsterKinds) line(k.code, std::string("Монстры: ") + k.name, nullptr);
  line(std::string(kRadiationCode) + "N", "Радиация уровня N", nullptr);
  line(std::string(kBarrierCode) + "N", "Заслоны уровня N", nullptr);
  line(kNoteMark, "Есть описание или портал (описание на листе «Локации»)", nullptr);
  ++row;
  line("Цвет", "Значение", book.Header());
  // The colours in the order of the mini-map's rules; the roads only where it draws them.
  const struct {
    std::int32_t color;
    std::string meaning;
    bool road;
  } colors[] = {
      {params.ColorSafety, "Купол", false},
      {params.ColorRoad, "Тропинка", true},
      {params.ColorStreet, "Шоссе", true},
      {params.ColorMiniDanger, "Заслоны от уровня " + std::to_string(params.MiniDanger), false},
      {kRouteColor, "Маршрут", false},
      {params.ColorUnknow, kTerrainNames[0], false},
      {params.ColorRock, kTerrainNames[1], false},
      {params.ColorRiver, kTerrainNames[2], false},
      {params.ColorDesert, kTerrainNames[3], false},
  };
  for (const auto& c : colors) {
    if (c.road && !params.ShowMiniRoad) continue;
    line("", c.meaning, book.Fill(ToQRgb(c.color)));
  }
}

// Whether the library's error is one of its files: the workbook or its temporary sheets.
bool IsFileError(lxw_error error) {
  switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return true;
    default:
      return false;
  }
}

// The player's words for an error of the library that left no system error behind.
std::string LibraryWords(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return fileio::KindText({fileio::ErrorKind::kNoMemory, 0});
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
      return "не удалось создать временный файл в папке " + TemporaryFolder();
    case LXW_ERROR_READING_TMPFILE:
      return "не удалось прочитать временный файл в папке " + TemporaryFolder();
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
      return "не удалось упаковать таблицу во временной папке " + TemporaryFolder();
    default:
      return "внутренняя ошибка записи таблицы, код " + std::to_string(static_cast<int>(error));
  }
}

// The message of a failed export to `path` whose cause is the library's `error`; `err` is the
// system's error the failed call left (if any), which names a failure of the temporary
// files better than the library can.
// The C library's error number a failed call of the library left (errno), if any.
sys::Failure ErrnoLeft() {
  if (errno == 0) return std::nullopt;
  return fileio::FromSystemError(errno);
}

std::string LibraryError(const std::string& path, lxw_error error, const sys::Failure& err) {
  if (IsFileError(error) && err) {
    return fileio::FailureText(fileio::FileAction::kSave, path, *err) +
           " Таблица сначала пишется во временную папку " + TemporaryFolder() + ".";
  }
  return fileio::FailureText(fileio::FileAction::kSave, path, LibraryWords(error));
}

}  // namespace

Message ExportXlsx(const TMap& map, const TMapParams& params, const ExportRect& rect,
                   const std::string& path) {
  const ExportRect r = NormalizeRect(rect);
  // The target is checked before any work, so that a folder that cannot be written is told at
  // once.
  fileio::SafeWriter out;
  if (Message m = out.Open(path)) return m;
  // The library writes the workbook into a file of the system's temporary folder, removed when
  // done.
  sys::TemporaryFile scratch;
  if (sys::Failure failed = scratch.Create("veldmap-xlsx-")) {
    return LibraryError(path, LXW_ERROR_CREATING_TMPFILE, failed);
  }

  Status status;
  sys::Failure systemError;  // what the system said when the library's call failed
  {
    Book book(scratch.path(), params);
    if (!book.ok()) return LibraryError(path, LXW_ERROR_MEMORY_MALLOC_FAILED, std::nullopt);
    errno = 0;
    lxw_worksheet* mapSheet = book.AddSheet(kMapSheet);
    lxw_worksheet* locationsSheet = book.AddSheet(kLocationsSheet);
    lxw_worksheet* legendSheet = book.AddSheet(kLegendSheet);
    if (mapSheet == nullptr || locationsSheet == nullptr || legendSheet == nullptr) {
      return LibraryError(path, LXW_ERROR_CREATING_TMPFILE, ErrnoLeft());
    }
    WriteMapSheet(book, mapSheet, map, r, status);
    WriteLocationsSheet(book, locationsSheet, map, r, status);
    WriteLegendSheet(book, legendSheet, params, status);
    errno = 0;
    const lxw_error closed = book.Close();
    systemError = ErrnoLeft();
    status += closed;
  }
  if (status.first() != LXW_NO_ERROR) return LibraryError(path, status.first(), systemError);
  // The finished workbook goes to its place through the safe writer.
  sys::File book;
  sys::Failure failed = book.Open(scratch.path(), sys::File::Access::kRead);
  if (!failed) failed = book.ReadWhole([&out](std::string_view block) { out.Write(block); });
  if (failed) return fileio::FailureText(fileio::FileAction::kRead, scratch.path(), *failed);
  return out.Commit();
}

}  // namespace veldmap
