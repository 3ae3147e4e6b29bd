#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A small reader of the spreadsheet workbooks the export writes: the cells of each sheet, their
// fill colours and fonts, the frozen panes and the autofilter. Enough to check what a player's
// spreadsheet program shows, not a general reader.
namespace veldmap::test {

struct XlsxCell {
  std::string text;  // UTF-8; a number as the file writes it
  bool number = false;
  int style = 0;
};

struct XlsxStyle {
  std::optional<std::uint32_t> fill;  // 0xRRGGBB of a solid fill
  bool bold = false;
};

struct XlsxSheet {
  std::map<std::pair<int, int>, XlsxCell> cells;  // by (row, column), both from 0
  int frozenRows = 0;
  int frozenColumns = 0;
  std::string autoFilter;  // the range, "A1:J5"; empty when there is none
  double defaultRowHeight = 0;
  std::map<int, double> columnWidths;  // by column from 0, in characters

  const XlsxCell* At(int row, int column) const;
  // The text of a cell; empty for a missing one.
  std::string Text(int row, int column) const;
  // One more than the last row / column that holds a cell.
  int Rows() const;
  int Columns() const;
};

struct XlsxBook {
  std::vector<std::string> sheetNames;  // in the workbook's order
  std::map<std::string, XlsxSheet> sheets;
  std::vector<XlsxStyle> styles;  // by a cell's style index

  const XlsxSheet& Sheet(const std::string& name) const { return sheets.at(name); }
  const XlsxStyle& StyleOf(const XlsxCell& cell) const { return styles.at(cell.style); }
};

// Reads the workbook at `path`; nothing, with `error` set, when it is no readable workbook.
std::optional<XlsxBook> ReadXlsx(const std::string& path, std::string& error);

}  // namespace veldmap::test
