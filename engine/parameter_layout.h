// The parameter file "IN_FM.txt" laid out from named values.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace plate {

// The nine parameters by their place in the file: line 2 holds the first.
namespace parameter {
enum index : std::size_t {
    load_type,
    boundary_type,
    elastic_modulus,
    poisson_ratio,
    thickness,
    load,
    start_radius,
    end_radius,
    interval_count,
};
}  // namespace parameter

// The values a parameter may take in a job worth running: from `lowest` to
// `highest`, each end included or not.
struct value_range {
    double lowest;
    bool lowest_included;
    double highest;
    bool highest_included;
};

// Whether `value` lies in `range`; a NaN never does.
bool within(const value_range& range, double value);

// What kind of quantity a parameter is, for the units that exports name.
enum class quantity_kind { none, length, stress, load };

// The largest interval_count whose ten-fold step count still fits in 32 bits.
constexpr int largest_interval_count = 214748364;

// Everything plate_ctl knows of one parameter.
struct parameter_field {
    const char* name;
    int line;           // its line in the file
    const char* unit;   // the file's unit cell; the load's follows the load type
    bool integer;       // the solver reads the value as a 32-bit integer; else as a double
    value_range range;  // what the checks accept
    quantity_kind kind;
};

// The parameters in file order, lines 2 to 10.
constexpr std::size_t parameter_count = 9;
extern const std::array<parameter_field, parameter_count> parameter_fields;

// "load_type boundary_type ... interval_count": every name in file order,
// separated by blanks, as help texts and messages list them.
std::string parameter_names_joined();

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

}  // namespace plate
