// What every workbook of plate_ctl's is made with (libxlsxwriter): a new book
// with its bold format, a number cell that takes any double, and the close
// that leaves no partial file behind.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>

namespace plate_ctl {

// A new workbook for `file` and the bold format of its headings; throws a
// failure naming the file when it cannot be created.
struct new_workbook {
    lxw_workbook* book;
    lxw_format* bold;
};
new_workbook create_workbook(const std::filesystem::path& file);

// A number as a number; what a workbook cannot hold as one (an infinity or a
// NaN) as its text: inf, -inf or nan.
void write_number_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, double value);

// Writes the workbook out and frees it. When that fails, a partial workbook
// must not pass for a whole one: a regular file under the name is removed
// (anything else, a directory of that name, is not ours to remove), and a
// failure naming the file and the reason is thrown.
void close_workbook(lxw_workbook* book, const std::filesystem::path& file);

}  // namespace plate_ctl
