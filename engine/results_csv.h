// The result rows as CSV: UTF-8 (all ASCII), comma-separated after RFC 4180,
// LF line ends, one header line of names with units.
#pragma once

#include <string>
#include <vector>

#include "engine/result_table.h"
#include "engine/units.h"

namespace plate {

// The four columns that follow the table's seven: the surface stresses of a
// row (plate_quantities.h).
namespace stress_column {
enum index : std::size_t {
    tangential_moment,  // Mt
    tangential_stress,  // sigma_t
    von_mises,          // sigma_vm
    tresca,             // sigma_tresca
};
}  // namespace stress_column
constexpr std::size_t stress_column_count = 4;

// A stress column's short name: "Mt", "sigma_t", "sigma_vm", "sigma_tresca".
const char* stress_column_symbol(stress_column::index column);

// The value of a row in a stress column.
double stress_column_value(const table_row& row, stress_column::index column);

// A stress column's name and unit as headers write them: "Mt [N*mm/mm]",
// "sigma_vm [N/mm^2]".
std::string stress_column_heading(stress_column::index column, unit_system units);

// Whether the stress columns hold the rows' values, or are left empty: rows
// read back from a table whose job this process cannot compute carry no
// surface stresses (a NaN that stands for "not computed" is no value to write).
enum class stress_cells { written, left_empty };

// The header line, e.g. "r [mm],w [mm],slope [rad],...,Pe [mm],Mt [N*mm/mm],
// ...,sigma_tresca [N/mm^2]", with its LF.
std::string csv_header(unit_system units);

// The header and one line a row, each value the shortest decimal that reads
// back as the same double (std::to_chars); the final row leaves Pe empty.
// Infinities and NaNs are written as inf, -inf, nan and -nan.
std::string results_csv(const std::vector<table_row>& rows, unit_system units,
                        stress_cells stresses = stress_cells::written);

// Appends one row's line of results_csv, its LF included.
void append_csv_row(std::string& out, const table_row& row,
                    stress_cells stresses = stress_cells::written);

// Appends the shortest text that reads back as `value` (std::to_chars):
// inf, -inf, nan or -nan when it is not finite.
void append_number(std::string& out, double value);

// The unit of a column's values.
std::string column_unit(result_column::index column, const unit_labels& units);

// A column's name and unit as headers write them: "r [mm]", "slope [rad]".
std::string column_heading(result_column::index column, unit_system units);

}  // namespace plate
