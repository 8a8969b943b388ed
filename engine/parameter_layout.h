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

// What kind of quantity a parameter is, for the units that exports name:
// the load's follows the load type; a force is a total force, a moment one
// per unit length.
enum class quantity_kind { none, length, stress, load, force, moment };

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
    bool word = false;  // the value is one of the edge words, not a number
};

// The parameters in file order, lines 2 to 10.
constexpr std::size_t parameter_count = 9;
extern const std::array<parameter_field, parameter_count> parameter_fields;

// "load_type boundary_type ... interval_count": every name in file order,
// separated by blanks, as help texts and messages list them.
std::string parameter_names_joined();

// The keys of a case job: a plate described by its edges and loads
// (plate_case.h) instead of the resident solver's load and boundary types. A
// key is a line after line 10, "name<TAB>unit<TAB>value", in any order and
// found by its name; the solver reads none of them. A number left out is 0;
// a file that gives inner_edge or outer_edge is a case job.
namespace case_key {
enum index : std::size_t {
    inner_edge = parameter_count,
    outer_edge,
    pressure,
    inner_force,
    outer_force,
    ring_force,
    ring_radius,
    inner_moment,
    outer_moment,
};
}  // namespace case_key

constexpr std::size_t case_key_count = 9;
extern const std::array<parameter_field, case_key_count> case_key_fields;

// Every key a user may give: the nine parameters, then the case keys.
constexpr std::size_t key_count = parameter_count + case_key_count;

// The field of a key: parameter_fields below parameter_count, the case
// keys' after.
const parameter_field& key_field(std::size_t key);

// The key named `name`, or key_count for none.
std::size_t key_named(const std::string& name);

// Whether a key is one of the case keys.
inline bool is_case_key(std::size_t key) { return key >= parameter_count && key < key_count; }

// "free, simply_supported, clamped, guided": the words an edge key takes, in
// the order of edge_support_choices.
std::string edge_words_joined(const std::string& separator = ", ");

// The value texts of every key, in the order of key_field: the nine of lines
// 2 to 10, then each case key's, empty when it is not given.
using parameter_values = std::array<std::string, key_count>;

// Whether the values describe a case job: an edge is given.
bool describes_case(const parameter_values& values);

// "inner_edge outer_edge ... outer_moment": the case keys, as help lists them.
std::string case_key_names_joined();

// A line after line 10 of a parameter file: its number and its first three
// cells (name, unit, value) as the solver's reader splits lines and cells: LF
// ends a line, CRs are dropped, tabs separate the cells, a cell is cut after the
// 199 bytes the reader keeps, lines after the 100th are never read.
struct file_line {
    int number = 0;
    std::string name, unit, value;
};
std::vector<file_line> lines_after_parameters(const std::string& parameter_file);

// White space as the C library's conversions skip it: the blank and the
// control characters from tab to carriage return.
inline bool is_conversion_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A cell without the blanks at either end that the C library's conversions
// skip.
std::string trimmed_cell(const std::string& cell);

// The case keys' value texts of a parameter file, found by their name cells
// on its lines after line 10 (lines_after_parameters): the first line of
// each name counts, blanks at either end of its value aside. The nine
// parameters' texts are left empty.
parameter_values case_key_texts(const std::string& parameter_file);

// The solver keeps this many bytes of a cell and drops the rest.
constexpr std::size_t longest_value = 199;

// Why `text` is no value for `field`, or an empty string when it is one. A real
// value is a number that strtod reads to its end and that is finite; an
// integer value is decimal digits with an optional sign, within 32 bits, since
// the solver would stop reading at a point or an exponent. Neither may hold
// white space, which would change the layout of the line, nor be longer than
// the solver reads.
std::string value_problem(const parameter_field& field, const std::string& text);

// What the solver makes of a whole-number cell written with a fraction or an
// exponent ("1e6", "1.5e3", "4.7", "40.0"), which it reads only up to the
// point or the exponent: "is read by the solver as 1: ...; for 1000000, write
// 1000000". Empty for any other text.
std::string whole_number_misread(const std::string& text);

// The values of NAME=VALUE assignments, each name given at most once: every
// one of the nine, and any case keys. For a case job (an edge given),
// load_type, boundary_type and load may be left out and are then "0"; a case
// key without an edge is refused, since no case job would use it. Throws a
// usage error listing every unknown, repeated, missing or malformed one.
parameter_values values_from_assignments(const std::vector<std::string>& assignments);

// The file: a heading line, then one line of name, unit and value for each
// of the nine parameters, then one line for each case key given (in the
// order of case_key_fields), cells separated by tabs, every line ending in
// LF. Each value is written as given.
std::string lay_out_parameter_file(const parameter_values& values);

}  // namespace plate
