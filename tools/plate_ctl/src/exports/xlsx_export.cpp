#include "exports/xlsx_export.h"

#include <cmath>
#include <string>

#include "engine/results_csv.h"
#include "exports/xlsx_sheet.h"
#include "job/plate_job.h"
#include "engine/plate_description.h"
#include "engine_names.h"
#include "sys/ctl_error.h"

namespace plate_ctl {

namespace {

const char results_sheet[] = "results";

// The results sheet's columns: the table's seven, then the four stresses.
constexpr lxw_col_t results_columns = result_column_count + stress_column_count;

void write_results(lxw_worksheet* sheet, lxw_format* bold, const table_row_source& rows,
                   unit_system units, stress_cells stresses) {
    for (std::size_t column = 0; column < result_column_count; ++column) {
        const std::string name = column_heading(result_column::index(column), units);
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), name.c_str(), bold);
    }
    for (std::size_t k = 0; k < stress_column_count; ++k) {
        const std::string name = stress_column_heading(stress_column::index(k), units);
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(result_column_count + k),
                               name.c_str(), bold);
    }
    worksheet_set_column(sheet, 0, results_columns - 1, 16, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t at = 1;
    rows([&](const table_row& row) {
        for (std::size_t column = 0; column < result_column_count; ++column) {
            const auto index = result_column::index(column);
            // The final row has no pitch error: its cell stays blank.
            if (index == result_column::pitch_error && !row.sampled) continue;
            write_number_cell(sheet, at, static_cast<lxw_col_t>(column), column_value(row, index));
        }
        // Stresses that were not computed leave their cells blank.
        for (std::size_t k = 0; stresses == stress_cells::written && k < stress_column_count; ++k) {
            write_number_cell(sheet, at, static_cast<lxw_col_t>(result_column_count + k),
                              stress_column_value(row, stress_column::index(k)));
        }
        ++at;
    });
}

// A line of the parameters sheet: a number, or for an edge its word.
struct parameter_line {
    std::string name;
    double value = 0;
    std::string unit;
    std::string meaning;
    std::string word = "";
};

// The plate's parameters as the sheet lists them: a case job's case keys in
// the place of the load type, boundary type and load, which it does not use.
std::vector<parameter_line> parameter_lines(const job_parameters& p, const unit_labels& u) {
    std::vector<parameter_line> lines;
    if (!p.case_job) {
        lines.push_back({"load_type", static_cast<double>(p.load_type), "", load_words(p.load_type)});
        lines.push_back({"boundary_type", static_cast<double>(p.boundary_type), "",
                         boundary_words(p.boundary_type)});
    }
    lines.push_back({"elastic_modulus", p.elastic_modulus, u.stress, "E"});
    lines.push_back({"poisson_ratio", p.poisson_ratio, "", "nu"});
    lines.push_back({"thickness", p.thickness, u.length, "h"});
    if (!p.case_job) {
        lines.push_back({"load", p.load, load_unit(p.load_type, u), p.load_type == 1 ? "q" : "P"});
    }
    lines.push_back({"start_radius", p.start_radius, u.length, "r0"});
    lines.push_back({"end_radius", p.end_radius, u.length, "r1"});
    lines.push_back({"interval_count", static_cast<double>(p.interval_count), "", "N"});
    if (p.case_job) {
        for (const case_key_value& key : case_key_values(*p.case_job, u)) {
            lines.push_back({key.name, key.value, key.unit, key.meaning, key.word});
        }
    }
    lines.push_back({"rigidity", p.rigidity, u.rigidity, "D = E h^3 / (12 (1 - nu^2)), derived"});
    return lines;
}

void write_parameters(lxw_worksheet* sheet, lxw_format* bold, const job_parameters& p,
                      unit_system units) {
    const unit_labels u = ascii_units(units);
    const char* headings[] = {"name", "value", "unit", "meaning"};
    for (lxw_col_t column = 0; column < 4; ++column) {
        worksheet_write_string(sheet, 0, column, headings[column], bold);
    }
    lxw_row_t at = 1;
    for (const parameter_line& l : parameter_lines(p, u)) {
        worksheet_write_string(sheet, at, 0, l.name.c_str(), nullptr);
        if (l.word.empty()) {
            write_number_cell(sheet, at, 1, l.value);
        } else {
            worksheet_write_string(sheet, at, 1, l.word.c_str(), nullptr);
        }
        if (!l.unit.empty()) worksheet_write_string(sheet, at, 2, l.unit.c_str(), nullptr);
        worksheet_write_string(sheet, at, 3, l.meaning.c_str(), nullptr);
        ++at;
    }
    // What was asked for besides, such as the error estimate of --accuracy.
    for (const result_figure& figure : p.figures) {
        worksheet_write_string(sheet, at, 0, figure.name.c_str(), nullptr);
        write_number_cell(sheet, at, 1, figure.value);
        if (!figure.unit.empty()) worksheet_write_string(sheet, at, 2, figure.unit.c_str(), nullptr);
        worksheet_write_string(sheet, at, 3, figure.meaning.c_str(), nullptr);
        ++at;
    }
    worksheet_set_column(sheet, 0, 0, 16, nullptr);
    worksheet_set_column(sheet, 1, 1, 20, nullptr);
    worksheet_set_column(sheet, 2, 2, 10, nullptr);
    worksheet_set_column(sheet, 3, 3, 40, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
}

// A chart of one column against the radius, drawn from the sheet's cells.
void add_chart(lxw_workbook* book, lxw_worksheet* sheet, lxw_row_t last_row, lxw_col_t column,
               const std::string& quantity, const std::string& unit, const std::string& radius,
               lxw_row_t place_row, bool markers) {
    lxw_chart* chart = workbook_add_chart(
        book, markers ? LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS : LXW_CHART_SCATTER_STRAIGHT);
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(series, results_sheet, 1, 0, last_row, 0);
    chart_series_set_values(series, results_sheet, 1, column, last_row, column);
    chart_series_set_name(series, quantity.c_str());
    chart_title_set_name(chart, (quantity + " against radius").c_str());
    chart_axis_set_name(chart->x_axis, radius.c_str());
    chart_axis_set_name(chart->y_axis, (quantity + bracketed(unit)).c_str());
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    lxw_chart_options options{};
    options.x_scale = 1.4;
    options.y_scale = 1.1;
    // One blank column between the data and the charts.
    worksheet_insert_chart_opt(sheet, place_row, results_columns + 1, chart, &options);
}

}  // namespace

void check_results_fit_a_sheet(std::int32_t interval_count) {
    const long long rows = 1LL + result_row_count(step_count_for(interval_count));
    if (rows <= sheet_row_limit) return;
    throw ctl_error(exit_usage,
                    "--format xlsx: the results sheet would need " + std::to_string(rows) +
                        " rows (a heading and " + std::to_string(rows - 1) +
                        " result rows for interval_count=" + std::to_string(interval_count) +
                        "), more than the " + std::to_string(sheet_row_limit) +
                        " a sheet can hold; use --format csv, or at most " +
                        std::to_string(sheet_row_limit - 2) + " intervals; nothing was computed");
}

void write_workbook(const std::filesystem::path& file, const std::vector<table_row>& rows,
                    const job_parameters* parameters, unit_system units,
                    stress_cells stresses) {
    write_workbook_streamed(
        file, rows.size(),
        [&rows](const table_row_sink& take) {
            for (const table_row& row : rows) take(row);
        },
        parameters, units, stresses);
}

void write_workbook_streamed(const std::filesystem::path& file, std::uint64_t row_count,
                             const table_row_source& rows, const job_parameters* parameters,
                             unit_system units, stress_cells stresses) {
    std::vector<long long> sheet_rows = {1 + static_cast<long long>(row_count)};
    // The parameters sheet: a heading, nine parameters and the rigidity, and
    // any figures asked for besides.
    if (parameters != nullptr) {
        sheet_rows.push_back(11 + static_cast<long long>(parameters->figures.size()));
    }
    const auto fill = [&](lxw_workbook* book, lxw_format* bold) {
        lxw_worksheet* results = workbook_add_worksheet(book, results_sheet);
        write_results(results, bold, rows, units, stresses);
        if (row_count > 0) {
            const unit_labels u = ascii_units(units);
            const lxw_row_t last = static_cast<lxw_row_t>(row_count);
            const std::string radius = "radius r" + bracketed(u.length);
            const bool markers = row_count <= 50;
            using namespace result_column;
            add_chart(book, results, last, deflection, "deflection w", u.length, radius, 1,
                      markers);
            add_chart(book, results, last, moment, "moment Mr", u.moment, radius, 18, markers);
            add_chart(book, results, last, stress, "stress sigma_r", u.stress, radius, 35, markers);
        }
        if (parameters != nullptr) {
            write_parameters(workbook_add_worksheet(book, "parameters"), bold, *parameters, units);
        }
    };
    write_workbook_file(file, fill, sheet_rows, sheet_rows[0] > constant_memory_rows);
}

}  // namespace plate_ctl
