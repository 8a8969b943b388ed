/*
 * Turns NAME=VALUE assignments into the text of a parameter file. One fixed table of nine fields
 * sets the order: values_from_assignments looks each name up in it, has value_problem check the
 * text and stores it at the field's index, and lay_out_parameter_file walks the same table to
 * write the lines. Problems are gathered and thrown together, so values are returned only when
 * every field has an acceptable text. The texts stay strings throughout, so no digits are lost
 * between the command line and the file.
 */
#include "plate/parameter_layout.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "sys/ctl_error.h"

namespace plate_ctl {

// An index here is also the index into parameter_values, and lay_out_parameter_file takes
// values[0] for the load type, so that entry must stay first.
const std::array<parameter_field, parameter_count> parameter_fields = {{
    {"load_type", "-", true},
    {"boundary_type", "-", true},
    {"elastic_modulus", "N/mm2", false},
    {"poisson_ratio", "-", false},
    {"thickness", "mm", false},
    {"load", "N", false},
    {"start_radius", "mm", false},
    {"end_radius", "mm", false},
    {"interval_count", "-", true},
}};

namespace {

bool holds_space(const std::string& text) {
    for (const char c : text) {
        // The range from '\t' to '\r' is codes 9 to 13: tab, line feed, vertical tab, form feed
        // and carriage return.
        if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    }
    return false;
}

std::string integer_problem(const std::string& text) {
    // Relies on value_problem having turned away an empty text. For a lone "-" this index is 1,
    // the size of the text, so it is refused.
    std::size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return "is not a whole number";
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return "is not a whole number";
    }
    // strtoll sets errno only when it fails, so an old ERANGE must be cleared first. 2147483648
    // fits a long long and is caught by the comparison; thirty nines in a row are caught by
    // ERANGE.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return "is outside the 32-bit integer range";
    }
    return "";
}

std::string real_problem(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return "is not a number";
    if (!std::isfinite(value)) return "is not a finite number";
    return "";
}

// The load is a force, or with load type 1 a pressure.
const char* load_unit(const std::string& load_type) {
    return std::strtol(load_type.c_str(), nullptr, 10) == 1 ? "N/mm2" : "N";
}

}  // namespace

std::string value_problem(const parameter_field& field, const std::string& text) {
    if (text.empty()) return "is empty";
    if (text.size() > longest_value) {
        return "is longer than the " + std::to_string(longest_value) +
               " bytes the solver reads of a cell";
    }
    if (holds_space(text)) return "holds white space";
    return field.integer ? integer_problem(text) : real_problem(text);
}

parameter_values values_from_assignments(const std::vector<std::string>& assignments) {
    parameter_values values;
    std::array<bool, parameter_count> given{};
    std::string problems;
    const auto complain = [&](const std::string& line) { problems += "\n  " + line; };

    for (const std::string& assignment : assignments) {
        // Splits at the first '=', so a later one stays in the value and fails its check there.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            complain("'" + assignment + "' is not of the form NAME=VALUE");
            continue;
        }
        const std::string name = assignment.substr(0, equals);
        const std::string text = assignment.substr(equals + 1);
        std::size_t index = 0;
        while (index < parameter_count && name != parameter_fields[index].name) ++index;
        if (index == parameter_count) {
            complain("unknown parameter '" + name + "'");
            continue;
        }
        if (given[index]) {
            complain(name + " is given more than once");
            continue;
        }
        // Marked before the value is checked, so a malformed value is not reported as missing too.
        given[index] = true;
        const std::string problem = value_problem(parameter_fields[index], text);
        if (!problem.empty()) complain(name + "='" + text + "': the value " + problem);
        values[index] = text;
    }
    for (std::size_t i = 0; i < parameter_count; ++i) {
        if (!given[i]) complain(std::string(parameter_fields[i].name) + " is missing");
    }
    if (!problems.empty()) {
        throw ctl_error(exit_usage,
                        "--set: the job's parameters are not complete and valid:" + problems +
                            "\n  (names: load_type boundary_type "
                            "elastic_modulus poisson_ratio thickness load "
                            "start_radius end_radius interval_count)");
    }
    return values;
}

std::string lay_out_parameter_file(const parameter_values& values) {
    std::string file = "name\tunit\tvalue\n";
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_field& field = parameter_fields[i];
        const char* unit = std::string(field.name) == "load" ? load_unit(values[0]) : field.unit;
        file += std::string(field.name) + "\t" + unit + "\t" + values[i] + "\n";
    }
    return file;
}

}  // namespace plate_ctl
