#include "engine/table_quality.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/result_table.h"

namespace plate {

namespace {

constexpr std::size_t column_count = result_column_count;

// What brings a column's values up, by the dimension of its quantity.
const std::array<const char*, column_count> unit_advice = {
    "give the lengths in a smaller unit (mm rather than m)",
    "give the lengths in a smaller unit (mm rather than m)",
    "a slope has no unit, so no choice of units changes it",
    "a curvature is per unit length, so a larger length unit shows more of it",
    "a moment per unit length is a force, so a smaller force unit shows more of it",
    "a stress is a force per area, so a smaller force unit or a larger length unit shows more of "
    "it",
    "give the lengths in a smaller unit (mm rather than m)"};

bool is_not_finite_text(const std::string& cell) {
    std::size_t i = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
    return cell.compare(i, 3, "nan") == 0 || cell.compare(i, 3, "inf") == 0 ||
           cell.compare(i, 3, "NAN") == 0 || cell.compare(i, 3, "INF") == 0;
}

// How many significant digits a fixed-point text shows: the digits from the
// first one that is not zero.
int significant_digits(const std::string& text) {
    int count = 0;
    bool started = false;
    for (const char c : text) {
        if (c < '0' || c > '9') continue;
        if (c != '0') started = true;
        if (started) ++count;
    }
    return count;
}

std::string short_real(double value) {
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

}  // namespace

table_checker::table_checker(double thickness, std::string likely_cause)
    : thickness_(thickness), likely_cause_(std::move(likely_cause)) {}

void table_checker::take_next(const char* text, std::size_t size) {
    line_.assign(text, size);
    while (!line_.empty() && (line_.back() == '\n' || line_.back() == '\r')) line_.pop_back();
    take_line(line_, last_line_ + 1);
}

void table_checker::take_line(const std::string& line, int line_number) {
    last_line_ = line_number;
    const std::vector<std::string> cells = cells_of(line);
    for (std::size_t column = 0; column < column_count && column < cells.size(); ++column) {
        const std::string& cell = cells[column];
        if (!cell.empty() && is_not_finite_text(cell)) {
            if (failure_.empty()) {
                failure_ = "the table holds " + cell + " in line " + std::to_string(line_number) +
                           ", column " + std::to_string(column + 1) + " (" +
                           column_words(result_column::index(column)) + "): " + likely_cause_;
            }
        } else if (!cell.empty()) {
            const double value = std::fabs(std::strtod(cell.c_str(), nullptr));
            column_extent& extent = extents_[column];
            if (value > extent.largest || extent.largest_text.empty()) {
                extent.largest = value;
                extent.largest_text = cell;
            }
            if (cell.find_first_of("-123456789") != std::string::npos) extent.not_zero = true;
        }
    }
}

table_report table_checker::report() const {
    table_report report;
    report.failure = failure_;
    if (!report.failure.empty()) return report;

    for (std::size_t column = 0; column < column_count; ++column) {
        const column_extent& extent = extents_[column];
        if (!extent.not_zero || extent.largest >= 0.001) continue;
        const int digits = significant_digits(extent.largest_text);
        report.decimal_warnings.push_back(
            std::string("column ") + std::to_string(column + 1) + " (" +
            column_words(result_column::index(column)) + ") never reaches 0.001 (largest " +
            extent.largest_text + "): its six decimals show " +
            (digits == 0 ? "no significant digit"
                         : std::to_string(digits) + " significant digit" + (digits == 1 ? "" : "s")) +
            "; " + unit_advice[column] + ", or use a full-precision format where one exists");
    }
    const column_extent& deflection = extents_[result_column::deflection];
    if (std::isfinite(thickness_) && thickness_ > 0 && deflection.largest > thickness_ / 2) {
        report.warnings.push_back(
            "the largest deflection, " + deflection.largest_text + ", is more than half the " +
            "thickness " + short_real(thickness_) +
            ": beyond the small deflections that thin-plate theory assumes");
    }
    return report;
}

table_report check_result_table(const std::string& table, double thickness,
                                const std::string& likely_cause) {
    table_checker checker(thickness, likely_cause);
    for_each_row_line(table, [&](const std::string& line, int line_number) {
        checker.take_line(line, line_number);
    });
    return checker.report();
}

std::string likely_nonfinite_cause(const std::vector<std::string>& forced_problems,
                                   std::int32_t boundary_type, table_origin origin) {
    const bool solver = origin == table_origin::solver;
    if (!forced_problems.empty()) {
        return std::string("likely the parameters ") + (solver ? "sent" : "computed") +
               " with --force: " + forced_problems[0];
    }
    if (boundary_type == 3) {
        return solver ? "likely boundary type 3, which continues from the state of the solver's "
                        "previous job (radius 0 and a zero state in its first job, which give "
                        "NaNs)"
                      : "likely boundary type 3, which solve starts from radius 0 and a zero "
                        "state, as a solver's first job";
    }
    return "the parameters drive the numbers beyond the range of a double";
}

}  // namespace plate
