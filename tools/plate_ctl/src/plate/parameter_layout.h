// The parameter file "IN_FM.txt" laid out from named values.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace plate_ctl {

struct parameter_field {
    const char* name;
    const char* unit;
    bool integer;  // the solver reads the value as a 32-bit integer
};

// Lines 2 to 10 of the file, in order.
constexpr std::size_t parameter_count = 9;
extern const std::array<parameter_field, parameter_count> parameter_fields;

// The nine value texts, in the order of `parameter_fields`.
using parameter_values = std::array<std::string, parameter_count>;

// The solver keeps this many bytes of a cell and drops the rest.
constexpr std::size_t longest_value = 199;

// Why `text` is no value for `field`, or an empty string when it is one. A real
// value is a number that strtod reads to its end and that is finite; an
// integer value is decimal digits with an optional sign, within 32 bits, since
// the solver would stop reading at a point or an exponent. Neither may hold
// white space, which would change the layout of the line, nor be longer than
// the solver reads.
std::string value_problem(const parameter_field& field, const std::string& text);

// The values of NAME=VALUE assignments, each name given exactly once. Throws a
// usage error listing every unknown, repeated, missing or malformed one.
parameter_values values_from_assignments(const std::vector<std::string>& assignments);

// The file: a heading line, then one line of name, unit and value for each
// parameter, cells separated by tabs, every line ending in LF. Each value is
// written as given.
std::string lay_out_parameter_file(const parameter_values& values);

}  // namespace plate_ctl
