#include "engine/table_quality.h"

#include <array>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/result_table.h"

namespace plate {

namespace {

constexpr std::size_t column_count = result_column_count;

// What brings a column's values up, by the dimension of its quantity; a
// length's advice follows the units the values are in.
std::string unit_advice(std::size_t column, const std::optional<unit_system>& units) {
    switch (column) {
        case result_column::slope:
            return "a slope has no unit, so no choice of units changes it";
        case result_column::curvature:
            return "a curvature is per unit length, so a larger length unit shows more of it";
        case result_column::moment:
            return "a moment per unit length is a force, so a smaller force unit shows more of it";
        case result_column::stress:
            return "a stress is a force per area, so a smaller force unit or a larger length unit "
                   "shows more of it";
        default:
            break;
    }
    if (units == unit_system::n_m) {
        return "give the lengths in a smaller unit (mm rather than m: every value in N and mm, "
               "with --units N-mm)";
    }
    if (units == unit_system::n_mm) {
        return "the lengths are in mm already, so only a length unit smaller still "
               "(micrometres, every value converted) shows more of it";
    }
    if (units == unit_system::lbf_in) {
        return "the lengths are in inches, and mm (every value in N and mm, with --units N-mm) "
               "show 25.4 times more of it";
    }
    return "give the lengths in a smaller unit";
}

// A few units in the last place of a double.
constexpr double rounding_ulps = 16 * std::numeric_limits<double>::epsilon();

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

table_checker::table_checker(double thickness, std::string likely_cause,
                             std::optional<unit_system> units)
    : thickness_(thickness), likely_cause_(std::move(likely_cause)), units_(units) {}

void table_checker::take_values(const table_row& row) {
    if (values_.rows++ == 0) values_.low_radius = values_.high_radius = row.radius;
    values_.low_radius = std::fmin(values_.low_radius, row.radius);
    values_.high_radius = std::fmax(values_.high_radius, row.radius);
    for (std::size_t column = 0; column < column_count; ++column) {
        if (column == result_column::pitch_error && !row.sampled) continue;
        const double value = std::fabs(column_value(row, result_column::index(column)));
        values_.largest[column] = std::fmax(values_.largest[column], value);
    }
}

// Whether every value of the column lies within a few ulps of the values it
// is integrated from or made of: w from the slope over the span, the slope
// from the curvature over the span (and w back over it), the curvature from
// the slope, the pitch error from the slope and the thickness. The moment and
// the stress hold an edge's reaction at some row and have no such floor.
bool table_checker::zero_to_rounding(std::size_t column) const {
    if (values_.rows == 0 || values_.rows != lines_) return false;
    const auto& largest = values_.largest;
    const double span = values_.high_radius - values_.low_radius;
    if (!(span > 0)) return false;
    const double slope_scale = std::fmax(largest[result_column::curvature] * span,
                                         largest[result_column::deflection] / span);
    double scale = 0;
    switch (column) {
        case result_column::deflection: scale = largest[result_column::slope] * span; break;
        case result_column::slope: scale = slope_scale; break;
        case result_column::curvature: scale = largest[result_column::slope] / span; break;
        case result_column::pitch_error: scale = slope_scale * std::fabs(thickness_) / 2; break;
        default: return false;
    }
    return largest[column] <= rounding_ulps * scale;
}

void table_checker::take_next(const char* text, std::size_t size) {
    line_.assign(text, size);
    while (!line_.empty() && (line_.back() == '\n' || line_.back() == '\r')) line_.pop_back();
    take_line(line_, last_line_ + 1);
}

void table_checker::take_line(const std::string& line, int line_number) {
    last_line_ = line_number;
    ++lines_;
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
        if (digits == 0 && zero_to_rounding(column)) continue;
        report.decimal_warnings.push_back(
            std::string("column ") + std::to_string(column + 1) + " (" +
            column_words(result_column::index(column)) + ") never reaches 0.001 (largest " +
            extent.largest_text + "): its six decimals show " +
            (digits == 0 ? "no significant digit"
                         : std::to_string(digits) + " significant digit" + (digits == 1 ? "" : "s")) +
            "; " + unit_advice(column, units_) + ", or use a full-precision format where one exists");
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
                                const std::string& likely_cause,
                                std::optional<unit_system> units) {
    table_checker checker(thickness, likely_cause, units);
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
