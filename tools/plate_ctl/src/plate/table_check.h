// What a finished table can be trusted for: a NaN or an infinity anywhere
// makes it worthless; a column whose values all sit below 0.001 shows few or
// no significant digits in its six decimals; a deflection above half the
// thickness lies beyond thin-plate theory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plate_ctl {

struct table_report {
    std::string failure;                // the first NaN or infinity; empty when there is none
    // Columns whose six decimals show few significant digits: a concern of the
    // table's text only, not of a full-precision export of the same rows.
    std::vector<std::string> decimal_warnings;
    std::vector<std::string> warnings;  // a large deflection
};

// Checks the rows of a result table (the bytes of "OUT_M.xls"). `thickness`
// is the plate's, as the solver read it, and `likely_cause` the text that a
// failure ends with.
table_report check_result_table(const std::string& table, double thickness,
                                const std::string& likely_cause);

// Who computed a table: the resident solver, or this process with its code.
enum class table_origin { solver, in_process };

// The likely cause that a failure over NaNs or infinities names: the first of
// the `forced_problems` that --force let through, else boundary type 3's
// start state, else numbers beyond the range of a double.
std::string likely_nonfinite_cause(const std::vector<std::string>& forced_problems,
                                   std::int32_t boundary_type, table_origin origin);

}  // namespace plate_ctl
