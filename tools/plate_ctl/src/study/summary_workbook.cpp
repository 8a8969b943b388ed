#include "study/summary_workbook.h"

#include "exports/xlsx_sheet.h"
#include "input/read_parameters.h"

namespace plate_ctl {

namespace {

void write_study_sheet(lxw_worksheet* sheet, lxw_format* bold, const study& s,
                       unit_system system) {
    const unit_labels units = ascii_units(system);
    const char* headings[] = {"name", "value", "unit", "varied by"};
    for (lxw_col_t column = 0; column < 4; ++column) {
        worksheet_write_string(sheet, 0, column, headings[column], bold);
    }
    // The nine parameters, then each case key that the study gives or varies.
    lxw_row_t row = 1;
    for (std::size_t field = 0; field < key_count; ++field) {
        const study_axis* varied = nullptr;
        for (const study_axis& axis : s.axes) {
            if (axis.field == field) varied = &axis;
        }
        const std::string& text = s.fixed[field];
        if (is_case_key(field) && varied == nullptr && text.empty()) continue;
        const parameter_field& key = key_field(field);
        worksheet_write_string(sheet, row, 0, key.name, nullptr);
        if (varied != nullptr) {
            worksheet_write_string(sheet, row, 3, varied->values_given.c_str(), nullptr);
        } else if (key.word) {
            worksheet_write_string(sheet, row, 1, text.c_str(), nullptr);
        } else {
            write_number_cell(sheet, row, 1,
                              key.integer ? static_cast<double>(cell_to_int32(text.c_str()))
                                          : cell_to_double(text.c_str()));
        }
        const std::string unit = parameter_unit(s, field, units);
        if (!unit.empty()) worksheet_write_string(sheet, row, 2, unit.c_str(), nullptr);
        ++row;
    }
    worksheet_set_column(sheet, 0, 0, 16, nullptr);
    worksheet_set_column(sheet, 1, 1, 20, nullptr);
    worksheet_set_column(sheet, 2, 2, 10, nullptr);
    worksheet_set_column(sheet, 3, 3, 30, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
}

// The study sheet's rows below its heading, as write_study_sheet fills them.
std::size_t study_sheet_rows(const study& s) {
    std::size_t rows = parameter_count;
    for (std::size_t field = parameter_count; field < key_count; ++field) {
        bool varied = false;
        for (const study_axis& axis : s.axes) varied = varied || axis.field == field;
        if (varied || !s.fixed[field].empty()) ++rows;
    }
    return rows;
}

}  // namespace

void write_summary_workbook(const std::filesystem::path& file, const study& s,
                            const study_results& results, unit_system units) {
    long long done = 0;
    for (std::size_t c = 0; c < s.case_count; ++c) done += results.done[c] ? 1 : 0;
    const auto fill = [&](lxw_workbook* book, lxw_format* bold) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, "summary");
        const std::vector<std::string> names = summary_column_names(s, results, units);
        for (std::size_t i = 0; i < names.size(); ++i) {
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), names[i].c_str(), bold);
        }
        worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(names.size() - 1), 18, nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        lxw_row_t row = 1;
        for (std::size_t c = 0; c < s.case_count; ++c) {
            if (!results.done[c]) continue;
            const std::vector<std::size_t> at = axis_indices(s, c);
            lxw_col_t column = 0;
            for (std::size_t a = 0; a < s.axes.size(); ++a) {
                if (key_field(s.axes[a].field).word) {
                    worksheet_write_string(sheet, row, column++, s.axes[a].texts[at[a]].c_str(),
                                           nullptr);
                } else {
                    write_number_cell(sheet, row, column++, s.axes[a].values[at[a]]);
                }
            }
            for (int q = 0; q < summary_quantity_columns(results); ++q) {
                write_number_cell(sheet, row, column++, summary_quantity(results.summaries[c], q));
            }
            worksheet_write_string(sheet, row, column, summary_status(results.summaries[c]).c_str(),
                                   nullptr);
            ++row;
        }
        write_study_sheet(workbook_add_worksheet(book, "study"), bold, s, units);
    };
    write_workbook_file(file, fill, {1 + done, 1 + static_cast<long long>(study_sheet_rows(s))});
}

}  // namespace plate_ctl
