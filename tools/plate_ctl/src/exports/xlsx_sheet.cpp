#include "exports/xlsx_sheet.h"

#include <cmath>
#include <string>
#include <system_error>

#include "sys/ctl_error.h"

namespace plate_ctl {

new_workbook create_workbook(const std::filesystem::path& file) {
    lxw_workbook* book = workbook_new(file.c_str());
    if (book == nullptr) {
        throw ctl_error(exit_failed, "cannot create the workbook " + file.string());
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    return {book, bold};
}

void write_number_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, double value) {
    if (std::isfinite(value)) {
        worksheet_write_number(sheet, row, column, value, nullptr);
    } else {
        worksheet_write_string(sheet, row, column,
                               std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"), nullptr);
    }
}

void close_workbook(lxw_workbook* book, const std::filesystem::path& file) {
    const lxw_error error = workbook_close(book);
    if (error == LXW_NO_ERROR) return;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) std::filesystem::remove(file, ignored);
    throw ctl_error(exit_failed,
                    "cannot write the workbook " + file.string() + ": " + lxw_strerror(error));
}

}  // namespace plate_ctl
