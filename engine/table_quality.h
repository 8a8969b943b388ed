// What a finished table can be trusted for: a NaN or an infinity anywhere
// makes it worthless; a column whose values all sit below 0.001 shows few or
// no significant digits in its six decimals; a deflection above half the
// thickness lies beyond thin-plate theory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "engine/result_table.h"
#include "engine/units.h"

namespace plate {

struct table_report {
    std::string failure;                // the first NaN or infinity; empty when there is none
    // Columns whose six decimals show few significant digits: a concern of the
    // table's text only, not of a full-precision export of the same rows.
    std::vector<std::string> decimal_warnings;
    std::vector<std::string> warnings;  // a large deflection
};

// Checks the rows of a result table (the bytes of "OUT_M.xls"). `thickness`
// is the plate's, as the solver read it, and `likely_cause` the text that a
// failure ends with. `units` are those that the values are in
// (units_of_values), which the advice of a column of few digits follows;
// unknown, it names no unit.
table_report check_result_table(const std::string& table, double thickness,
                                const std::string& likely_cause,
                                std::optional<unit_system> units = std::nullopt);

// The same check made a row at a time, as a job hands its rows over, keeping
// only a few figures a column: report() says what check_result_table says of
// the table of the rows taken, word for word.
class table_checker {
public:
    table_checker(double thickness, std::string likely_cause,
                  std::optional<unit_system> units = std::nullopt);

    // A row's line as the table holds it, with or without its line end;
    // `line_number` counts from 1 at the header.
    void take_line(const std::string& line, int line_number);
    // The row that follows the last one taken, as take_line.
    void take_next(const char* text, std::size_t size);
    // The full-precision values of the row whose line was taken last. Given
    // for every row, they tell a column that is zero to rounding (its signs
    // of zero, "-0.000000", a residue of a few ulps) from one of values too
    // small for six decimals, and only the latter is warned about.
    void take_values(const table_row& row);

    table_report report() const;

private:
    // A column's largest magnitude and the text of the cell that holds it; a
    // column counts as not zero when any cell has a non-zero digit or a minus
    // sign.
    struct column_extent {
        double largest = 0;
        std::string largest_text;
        bool not_zero = false;
    };
    // The largest magnitudes of the rows' values, for the rounding that a
    // column of zeros may carry.
    struct value_extent {
        std::array<double, result_column_count> largest{};
        double low_radius = 0, high_radius = 0;
        std::uint64_t rows = 0;
    };
    bool zero_to_rounding(std::size_t column) const;

    double thickness_;
    std::string likely_cause_;
    std::optional<unit_system> units_;
    value_extent values_;
    std::uint64_t lines_ = 0;
    std::string failure_;
    std::array<column_extent, result_column_count> extents_{};
    int last_line_ = 1;
    std::string line_;  // reused for every row
};

// Who computed a table: the resident solver, or this process with its code.
enum class table_origin { solver, in_process };

// The likely cause that a failure over NaNs or infinities names: the first of
// the `forced_problems` that --force let through, else boundary type 3's
// start state, else numbers beyond the range of a double.
std::string likely_nonfinite_cause(const std::vector<std::string>& forced_problems,
                                   std::int32_t boundary_type, table_origin origin);

}  // namespace plate
