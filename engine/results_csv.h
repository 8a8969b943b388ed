// The result rows as CSV: UTF-8 (all ASCII), comma-separated after RFC 4180,
// LF line ends, one header line of names with units.
#pragma once

#include <string>
#include <vector>

#include "engine/result_table.h"
#include "engine/units.h"

namespace plate {

// The header line, e.g. "r [mm],w [mm],slope [rad],...,Pe [mm]", with its LF.
std::string csv_header(unit_system units);

// The header and one line a row, each value the shortest decimal that reads
// back as the same double (std::to_chars); the final row leaves Pe empty.
// Infinities and NaNs are written as inf, -inf, nan and -nan.
std::string results_csv(const std::vector<table_row>& rows, unit_system units);

// Appends one row's line of results_csv, its LF included.
void append_csv_row(std::string& out, const table_row& row);

// Appends the shortest text that reads back as `value` (std::to_chars):
// inf, -inf, nan or -nan when it is not finite.
void append_number(std::string& out, double value);

// The unit of a column's values.
std::string column_unit(result_column::index column, const unit_labels& units);

// A column's name and unit as headers write them: "r [mm]", "slope [rad]".
std::string column_heading(result_column::index column, unit_system units);

}  // namespace plate
