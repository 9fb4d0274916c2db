#pragma once
// One open spreadsheet document of an Office, with the operations the
// spreadsheet library needs. Sheets are named by their current name; cells
// are 1-based. Every call is one round of UNO work; UNO errors come out as
// core::Error with the office's message.
#include <com/sun/star/lang/XComponent.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheet/cell_value.hpp"

namespace qv::sheet {

class Office;

enum class InsertMode { Down, Right, Rows, Columns };

struct PictureInfo {
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;  // points
};

class Workbook {
 public:
  Workbook(std::shared_ptr<Office> office,
           const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& doc);
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  std::shared_ptr<Office> office() const { return office_.lock(); }
  bool is_open() const;
  std::string name() const;       // the file name, or the office's title when unsaved
  std::string full_path() const;  // empty when never saved

  void save();
  void save_as(const std::string& path);
  void close();
  void activate();

  // Sheets
  std::vector<std::string> sheet_names();
  std::string active_sheet();
  void select_sheet(const std::string& sheet);
  std::string add_sheet(const std::optional<std::string>& name, const std::string& anchor, bool before);
  void delete_sheet(const std::string& sheet);
  void rename_sheet(const std::string& sheet, const std::string& new_name);
  // Copies `sheet` next to itself; returns the copy's name.
  std::string copy_sheet(const std::string& sheet, bool before);
  // Last row and column (1-based) of the used area; (1, 1) for an empty sheet.
  std::pair<int, int> used_last_cell(const std::string& sheet);

  // Values
  Block read(const std::string& sheet, const CellRect& rect);
  void write(const std::string& sheet, int row, int column, const Block& rows);
  std::string formula(const std::string& sheet, int row, int column);
  void set_formula(const std::string& sheet, int row, int column, const std::string& formula);
  std::string display_text(const std::string& sheet, int row, int column);
  // The block's displayed text laid out as a copy to the clipboard: cells
  // separated by tabs, every line ended by CR LF.
  std::string display_block(const std::string& sheet, const CellRect& rect);
  void add_hyperlink(const std::string& sheet, int row, int column, const std::string& url,
                     const std::string& text, const std::string& tip);

  // Structure
  void insert_cells(const std::string& sheet, const CellRect& rect, InsertMode mode);
  void delete_cells(const std::string& sheet, const CellRect& rect, InsertMode mode);
  void merge(const std::string& sheet, const CellRect& rect, bool across);
  void unmerge(const std::string& sheet, const CellRect& rect);
  void clear(const std::string& sheet, const CellRect& rect, bool contents_only);
  void select(const std::string& sheet, const CellRect& rect);
  // Every matching cell of the block, row by row.
  std::vector<std::pair<int, int>> find_all(const std::string& sheet, const CellRect& rect, const std::string& what,
                                            bool whole_cell, bool match_case);
  // Extends the values of `source` over `target` (which contains it) as a
  // series where the office sees one, as copies otherwise.
  void fill(const std::string& sheet, const CellRect& source, const CellRect& target);

  // Formatting. Sizes in points; colours as 0xRRGGBB. A missing size fits
  // the columns or rows to their contents; a missing fill removes it.
  void set_column_width(const std::string& sheet, const CellRect& rect, std::optional<double> points);
  void set_row_height(const std::string& sheet, const CellRect& rect, std::optional<double> points);
  double column_width(const std::string& sheet, int column);
  double row_height(const std::string& sheet, int row);
  std::optional<int> fill_color(const std::string& sheet, int row, int column);
  void set_fill_color(const std::string& sheet, const CellRect& rect, std::optional<int> rgb);
  int font_color(const std::string& sheet, int row, int column);  // automatic reads as black
  void set_font_color(const std::string& sheet, const CellRect& rect, int rgb);
  double font_size(const std::string& sheet, int row, int column);
  bool font_bold(const std::string& sheet, int row, int column);
  void set_font_size(const std::string& sheet, const CellRect& rect, double points);
  void set_font_bold(const std::string& sheet, const CellRect& rect, bool bold);
  // "general", "left", "center", "right" and "standard", "top", "center",
  // "bottom", "justify"; an empty text leaves that direction as it is.
  void set_alignment(const std::string& sheet, const CellRect& rect, const std::string& horizontal,
                     const std::string& vertical);
  std::pair<std::string, std::string> alignment(const std::string& sheet, int row, int column);
  std::string number_format(const std::string& sheet, int row, int column);
  void set_number_format(const std::string& sheet, const CellRect& rect, const std::string& code);

  // Pictures, macros, pivot tables
  std::vector<PictureInfo> pictures(const std::string& sheet);
  std::string add_picture(const std::string& sheet, const std::string& file, double left, double top,
                          double width, double height, const std::string& name);
  void delete_picture(const std::string& sheet, const std::string& name);
  CellValue run_macro(const std::string& name, const std::vector<CellValue>& args);
  int pivot_table_count(const std::string& sheet);
  void refresh_pivot_table(const std::string& sheet, int position);  // 1-based

  com::sun::star::uno::Reference<com::sun::star::lang::XComponent> document() const;
  DateParts null_date();

 private:
  std::weak_ptr<Office> office_;
  mutable std::mutex mutex_;
  com::sun::star::uno::Reference<com::sun::star::lang::XComponent> doc_;
};

}  // namespace qv::sheet
