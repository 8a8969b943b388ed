// What every workbook of plate_ctl's is made with (libxlsxwriter): a new book
// with its bold format, a number cell that takes any double, and a write that
// leaves no partial file behind and no cut workbook passed off as whole.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace plate_ctl {

// Adds the sheets to a new book; `bold` is the format of headings.
using workbook_filler = std::function<void(lxw_workbook* book, lxw_format* bold)>;

// Writes a workbook to `file`, whole or not at all: `fill` adds its sheets,
// `sheet_rows` says how many rows (with cells) each sheet holds, in the order
// they were added. The book is written to a temporary file beside `file`;
// libxlsxwriter reports no failure of the writes to its own temporary files
// (a full disk, a file-size limit), so the finished file is read back: every
// sheet must be there, inflate to its CRC and size, end as a sheet ends and
// hold its rows. Only then does it replace `file`. Throws a failure naming
// the file and the reason; an earlier file of that name is then as it was.
// With `constant_memory`, libxlsxwriter keeps only the row being written and
// puts the rest in a temporary file of its own (its constant_memory mode):
// rows must then come in order, and its strings are written in their cells
// rather than in a table of shared strings.
void write_workbook_file(const std::filesystem::path& file, const workbook_filler& fill,
                         const std::vector<long long>& sheet_rows, bool constant_memory = false);

// A number as a number; what a workbook cannot hold as one (an infinity or a
// NaN) as its text: inf, -inf or nan.
void write_number_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, double value);

// The fault of a finished workbook's bytes, as write_workbook_file checks
// them; empty when every sheet is whole and holds its rows.
std::string workbook_fault(const std::string& bytes, const std::vector<long long>& sheet_rows);

}  // namespace plate_ctl
