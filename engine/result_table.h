// The result table "OUT_M.xls": its header line is Shift_JIS text, every other
// byte is ASCII, and lines end in CR LF.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace plate {

// The table's header line as UTF-8 text, with an LF: what a terminal shows
// of the Shift_JIS bytes that the solver writes.
extern const char result_table_header_utf8[];

// Calls each(line, number) for every line after the header line, without its
// line end (LF or CR LF), numbered from 1 at the header.
template <typename Each>
void for_each_row_line(const std::string& table, const Each& each) {
    std::size_t start = table.find('\n');
    int line_number = 1;
    while (start != std::string::npos && start + 1 < table.size()) {
        ++start;
        ++line_number;
        const std::size_t end = table.find('\n', start);
        std::string line =
            table.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end;
        each(line, line_number);
    }
}

// The tab-separated cells of a line: one more than its tabs.
std::vector<std::string> cells_of(const std::string& line);

// The seven columns of a result table, in order; the final row has no pitch
// error.
namespace result_column {
enum index : std::size_t {
    radius,
    deflection,
    slope,
    curvature,
    moment,
    stress,
    pitch_error,
};
}  // namespace result_column
constexpr std::size_t result_column_count = 7;

// A column's short name, as CSV headers and a study's status write it: "r",
// "w", "slope", "curvature", "Mr", "sigma_r", "Pe".
const char* column_symbol(result_column::index column);

// A column in words, as messages name it: "radius", ..., "moment Mr",
// "stress sigma_r", "pitch error Pe".
const char* column_words(result_column::index column);

// A value that a row does not hold.
constexpr double not_computed = std::numeric_limits<double>::quiet_NaN();

// One row of a result table, as numbers.
struct table_row {
    double radius;       // r
    double deflection;   // w
    double slope;        // w'
    double curvature;    // w''
    double moment;       // Mr
    double stress;       // sigma-r
    double pitch_error;  // Pe; 0 on the final row, which has none
    bool sampled;        // false on the final row
    // The surface stresses of the row's plate (plate_quantities.h), from the
    // full-precision values of a job solved here; NaN in a row read back from
    // a table's text, which does not hold the plate's Poisson's ratio.
    double tangential_moment = not_computed;  // Mt
    double tangential_stress = not_computed;  // sigma_t
    double von_mises = not_computed;          // sigma_vm
    double tresca = not_computed;             // sigma_tresca
    bool has_stresses = false;                // the four above were computed
};

// The value of a row in a column.
double column_value(const table_row& row, result_column::index column);

// The rows after the header line. Every line must hold six or seven
// tab-separated numbers (the final row has no seventh), finite ones unless
// `finite_only` is false; CR LF and LF line ends are both read, so a table
// printed by `run` reads back as well. Throws a failure naming the first line
// that is not such a row, or saying that there is no row at all.
std::vector<table_row> parse_table(const std::string& table, const std::string& name,
                                   bool finite_only = true);

}  // namespace plate
