/*
 * Unpacks an xlsx workbook with minizip and turns its XML members into cells, styles and sheet
 * settings that tests can query. ReadXlsx drives everything: it loads the shared strings, the
 * relations and the styles first, because Sheet resolves string indexes while parsing and the
 * sheet members are only found through the relation ids. Each parser makes one forward pass with
 * QXmlStreamReader and looks at start elements only, so it depends on the order of elements in the
 * member. Missing members come back through `error`, while numbers that do not parse throw from
 * std::stoi and its kin.
 */
#include "export/xlsxreader.h"

#include <unzip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <memory>

namespace veldmap::test {

// The pointer refers into `cells`, so it lasts only as long as the sheet and that entry.
const XlsxCell* XlsxSheet::At(int row, int column) const {
  auto it = cells.find({row, column});
  return it == cells.end() ? nullptr : &it->second;
}

std::string XlsxSheet::Text(int row, int column) const {
  const XlsxCell* c = At(row, column);
  return c == nullptr ? std::string() : c->text;
}

int XlsxSheet::Rows() const {
  int n = 0;
  for (const auto& [at, cell] : cells) n = std::max(n, at.first + 1);
  return n;
}

int XlsxSheet::Columns() const {
  int n = 0;
  // The map sorts by row first, so its last entry need not hold the highest column and every cell
  // is looked at.
  for (const auto& [at, cell] : cells) n = std::max(n, at.second + 1);
  return n;
}

namespace {

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// The bytes of the member `name`; nothing when it is missing or unreadable.
std::optional<QByteArray> Member(const Zip& zip, const std::string& name) {
  // The final 1 asks minizip for a case-sensitive match of the name.
  if (unzLocateFile(zip.get(), name.c_str(), 1) != UNZ_OK) return std::nullopt;
  if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return std::nullopt;
  QByteArray out;
  char buffer[65536];
  int n = 0;
  while ((n = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) out.append(buffer, n);
  // The read loop ends with 0 at the end of the data and with a negative value on an error.
  // Closing reports a checksum mismatch once everything was read, so both results count.
  const bool ok = unzCloseCurrentFile(zip.get()) == UNZ_OK && n == 0;
  if (!ok) return std::nullopt;
  return out;
}

// A missing attribute gives an empty string, which callers use to fall back to defaults.
std::string Attr(const QXmlStreamReader& xml, const char* name) {
  return xml.attributes().value(QString::fromLatin1(name)).toString().toStdString();
}

// Compares the local name, so a namespace prefix on the element makes no difference.
bool Is(const QXmlStreamReader& xml, const char* name) {
  return xml.name() == QLatin1String(name);
}

// Text with the spreadsheet's escapes of control characters (_xHHHH_) undone.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is seven characters long, so its closing underscore sits at i + 6; the size test
    // comes before that access.
    if (text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_' &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                    text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
      out += QString(QChar(static_cast<char16_t>(std::stoi(text.substr(i + 2, 4), nullptr, 16))))
                 .toStdString();
      // Together with the loop's ++i this passes all seven characters. The decoded character is
      // not scanned again: "_x005F_x000A_" gives "_" and then the plain text "x000A_".
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "B12" as (11, 1).
std::pair<int, int> CellPlace(const std::string& ref) {
  int column = 0;
  std::size_t i = 0;
  // Letters count in base 26 without a zero digit: "AB3" gives 1, then 1 * 26 + 2 = 28, so column
  // 27 and row 2 from 0.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z')
    column = column * 26 + (ref[i++] - 'A' + 1);
  return {std::stoi(ref.substr(i)) - 1, column - 1};
}

std::vector<std::string> SharedStrings(const QByteArray& bytes) {
  std::vector<std::string> out;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    // An item without text still gets an entry, because cells refer to these strings by position.
    if (Is(xml, "si")) out.emplace_back();
    // Rich text splits one item into several runs, each with its own "t"; they are joined here.
    if (Is(xml, "t") && !out.empty()) out.back() += Unescape(xml.readElementText().toStdString());
  }
  return out;
}

// Fonts and fills are collected before the cellXfs records that refer to them by index, which
// relies on their order in the member. `section` keeps the xf records of cellStyleXfs out of the
// result, and also the fonts and fills that follow cellXfs in differential formats.
std::vector<XlsxStyle> Styles(const QByteArray& bytes) {
  std::vector<bool> bold;
  std::vector<std::optional<std::uint32_t>> fills;
  std::vector<XlsxStyle> out;
  QXmlStreamReader xml(bytes);
  std::string section;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (Is(xml, "fonts") || Is(xml, "fills") || Is(xml, "cellXfs") || Is(xml, "cellStyleXfs")) {
      section = xml.name().toString().toStdString();
    } else if (section == "fonts" && Is(xml, "font")) {
      bold.push_back(false);
    } else if (section == "fonts" && Is(xml, "b") && !bold.empty()) {
      bold.back() = true;
    } else if (section == "fills" && Is(xml, "fill")) {
      fills.emplace_back();
    } else if (section == "fills" && Is(xml, "fgColor") && !fills.empty()) {
      const std::string rgb = Attr(xml, "rgb");
      // Drops the alpha byte: "FF00B050" becomes 0x00B050. A colour given without an rgb attribute
      // leaves the fill unset.
      if (!rgb.empty()) fills.back() = std::stoul(rgb, nullptr, 16) & 0xFFFFFFu;
    } else if (section == "cellXfs" && Is(xml, "xf")) {
      XlsxStyle s;
      // The leading "0" turns a missing attribute into 0 and leaves a number as it is: "12" is
      // read as "012", still 12 in base 10.
      const auto font = static_cast<std::size_t>(std::stoi("0" + Attr(xml, "fontId")));
      const auto fill = static_cast<std::size_t>(std::stoi("0" + Attr(xml, "fillId")));
      if (font < bold.size()) s.bold = bold[font];
      if (fill < fills.size()) s.fill = fills[fill];
      out.push_back(s);
    }
  }
  return out;
}

XlsxSheet Sheet(const QByteArray& bytes, const std::vector<std::string>& shared) {
  XlsxSheet sheet;
  QXmlStreamReader xml(bytes);
  // Points at the cell opened last, to which following "v" and "t" elements belong. Inserting into
  // a std::map does not move its entries, so the pointer stays valid.
  XlsxCell* cell = nullptr;
  std::string type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (Is(xml, "pane") && Attr(xml, "state") == "frozen") {
      sheet.frozenRows = std::stoi("0" + Attr(xml, "ySplit"));
      sheet.frozenColumns = std::stoi("0" + Attr(xml, "xSplit"));
    } else if (Is(xml, "sheetFormatPr")) {
      sheet.defaultRowHeight = std::stod("0" + Attr(xml, "defaultRowHeight"));
    } else if (Is(xml, "col")) {
      // One element describes a range counted from 1: min 2 and max 4 set the widths of columns 1,
      // 2 and 3.
      for (int c = std::stoi(Attr(xml, "min")); c <= std::stoi(Attr(xml, "max")); ++c) {
        sheet.columnWidths[c - 1] = std::stod(Attr(xml, "width"));
      }
    } else if (Is(xml, "autoFilter")) {
      sheet.autoFilter = Attr(xml, "ref");
    } else if (Is(xml, "c")) {
      // The entry is made even if no value follows, so an empty cell that only carries a style
      // counts in Rows and Columns.
      cell = &sheet.cells[CellPlace(Attr(xml, "r"))];
      cell->style = std::stoi("0" + Attr(xml, "s"));
      type = Attr(xml, "t");
      cell->number = type.empty() || type == "n";
    } else if (Is(xml, "v") && cell != nullptr) {
      const std::string v = xml.readElementText().toStdString();
      // For type "s" the value is an index into the shared strings, and at() throws when it lies
      // outside them; other values are kept as written.
      cell->text = type == "s" ? shared.at(std::stoul(v)) : v;
    } else if (Is(xml, "t") && cell != nullptr) {
      // Inline strings have their text in the cell itself, possibly in several runs, hence the
      // append.
      cell->text += Unescape(xml.readElementText().toStdString());
    }
  }
  return sheet;
}

}  // namespace

std::optional<XlsxBook> ReadXlsx(const std::string& path, std::string& error) {
  const Zip zip(unzOpen(path.c_str()));
  if (!zip) {
    error = "not a zip file: " + path;
    return std::nullopt;
  }
  const std::optional<QByteArray> workbook = Member(zip, "xl/workbook.xml");
  const std::optional<QByteArray> rels = Member(zip, "xl/_rels/workbook.xml.rels");
  const std::optional<QByteArray> styles = Member(zip, "xl/styles.xml");
  if (!workbook || !rels || !styles) {
    error = "no workbook, its relations or its styles in " + path;
    return std::nullopt;
  }
  std::vector<std::string> shared;
  // This member is optional: a workbook may hold only numbers and inline strings.
  if (const std::optional<QByteArray> s = Member(zip, "xl/sharedStrings.xml")) {
    shared = SharedStrings(*s);
  }
  std::map<std::string, std::string> targets;  // relation id -> member
  QXmlStreamReader relsXml(*rels);
  while (!relsXml.atEnd()) {
    if (relsXml.readNext() == QXmlStreamReader::StartElement && Is(relsXml, "Relationship")) {
      targets[Attr(relsXml, "Id")] = "xl/" + Attr(relsXml, "Target");
    }
  }
  XlsxBook book;
  book.styles = Styles(*styles);
  QXmlStreamReader xml(*workbook);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || !Is(xml, "sheet")) continue;
    const std::string name = Attr(xml, "name");
    // An id without a relation yields an empty member name, which ends in the missing-sheet error
    // below.
    const std::string member =
        targets[xml.attributes().value(QStringLiteral("r:id")).toString().toStdString()];
    const std::optional<QByteArray> bytes = Member(zip, member);
    if (!bytes) {
      error = "sheet " + name + " is missing (" + member + ")";
      return std::nullopt;
    }
    book.sheetNames.push_back(name);
    book.sheets[name] = Sheet(*bytes, shared);
  }
  return book;
}

}  // namespace veldmap::test
