#include "engine/result_table.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/number_text.h"
#include "engine/plate_error.h"

namespace plate {

const char result_table_header_utf8[] =
    "\xE5\x8D\x8A\xE5\xBE\x84\t"                              // 半径
    "\xE5\xA4\x89\xE4\xBD\x8D\t"                              // 変位
    "\xE5\x82\xBE\xE6\x96\x9C\t"                              // 傾斜
    "\xE6\x9B\xB2\xE7\x8E\x87\t"                              // 曲率
    "\xEF\xBE\x93\xEF\xBD\xB0\xEF\xBE\x92\xEF\xBE\x9D\xEF\xBE\x84Mr\t"  // ﾓｰﾒﾝﾄMr
    "\xE5\xBF\x9C\xE5\x8A\x9B\xCF\x83r\t"                    // 応力σr
    "\xE3\x83\x94\xE3\x83\x83\xE3\x83\x81\xE8\xAA\xA4\xE5\xB7\xAEPe\n";  // ピッチ誤差Pe

std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

namespace {

bool to_number(const std::string& cell, double& value, bool finite_only) {
    const std::optional<double> number = finite_only ? finite_number_in(cell) : number_in(cell);
    if (number) value = *number;
    return number.has_value();
}

}  // namespace

std::vector<table_row> parse_table(const std::string& table, const std::string& name,
                                   bool finite_only) {
    std::vector<table_row> rows;
    for_each_row_line(table, [&](const std::string& line, int line_number) {
        const std::vector<std::string> cells = cells_of(line);
        for (std::size_t i = 0; finite_only && i < cells.size(); ++i) {
            const std::string& cell = cells[i];
            const std::size_t sign = !cell.empty() && (cell[0] == '-' || cell[0] == '+') ? 1 : 0;
            if (cell.compare(sign, 3, "nan") == 0 || cell.compare(sign, 3, "inf") == 0) {
                throw plate_error(exit_failed,
                                name + ": line " + std::to_string(line_number) + ", column " +
                                    std::to_string(i + 1) + " holds " + cell +
                                    ": the job's numbers are not finite, so there is nothing to "
                                    "plot (plate_ctl run checks the parameters that cause this)");
            }
        }
        std::array<double, 7> numbers{};
        bool numeric = cells.size() >= 6 && cells.size() <= 7;
        for (std::size_t i = 0; numeric && i < cells.size(); ++i) {
            numeric = to_number(cells[i], numbers[i], finite_only);
        }
        if (!numeric) {
            throw plate_error(exit_failed, name + ": line " + std::to_string(line_number) +
                                             " is not a row of six or seven " +
                                             (finite_only ? "finite numbers" : "numbers"));
        }
        rows.push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
                        numbers[6], cells.size() == 7});
    });
    if (rows.empty()) throw plate_error(exit_failed, name + ": the table has no rows to plot");
    return rows;
}

namespace {

struct column_names {
    const char* symbol;
    const char* words;
};

const column_names names_of_columns[result_column_count] = {
    {"r", "radius"},        {"w", "deflection"},          {"slope", "slope"},
    {"curvature", "curvature"}, {"Mr", "moment Mr"},       {"sigma_r", "stress sigma_r"},
    {"Pe", "pitch error Pe"},
};

}  // namespace

const char* column_symbol(result_column::index column) { return names_of_columns[column].symbol; }

const char* column_words(result_column::index column) { return names_of_columns[column].words; }

double column_value(const table_row& row, result_column::index column) {
    switch (column) {
        case result_column::radius: return row.radius;
        case result_column::deflection: return row.deflection;
        case result_column::slope: return row.slope;
        case result_column::curvature: return row.curvature;
        case result_column::moment: return row.moment;
        case result_column::stress: return row.stress;
        case result_column::pitch_error: break;
    }
    return row.pitch_error;
}

}  // namespace plate
