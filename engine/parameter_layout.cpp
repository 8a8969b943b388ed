#include "engine/parameter_layout.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/number_text.h"
#include "engine/plate_error.h"

namespace plate {

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

}  // namespace

const std::array<parameter_field, parameter_count> parameter_fields = {{
    {"load_type", 2, "-", true, {0, true, 1, true}, quantity_kind::none},
    {"boundary_type", 3, "-", true, {0, true, 3, true}, quantity_kind::none},
    {"elastic_modulus", 4, "N/mm2", false, {0, false, unbounded, false}, quantity_kind::stress},
    {"poisson_ratio", 5, "-", false, {-1, false, 1, false}, quantity_kind::none},
    {"thickness", 6, "mm", false, {0, false, unbounded, false}, quantity_kind::length},
    {"load", 7, "N", false, {-unbounded, false, unbounded, false}, quantity_kind::load},
    {"start_radius", 8, "mm", false, {0, false, unbounded, false}, quantity_kind::length},
    {"end_radius", 9, "mm", false, {0, false, unbounded, false}, quantity_kind::length},
    {"interval_count", 10, "-", true, {1, true, largest_interval_count, true},
     quantity_kind::none},
}};

bool within(const value_range& range, double value) {
    const bool above = range.lowest_included ? value >= range.lowest : value > range.lowest;
    const bool below = range.highest_included ? value <= range.highest : value < range.highest;
    return above && below;
}

std::string parameter_names_joined() {
    std::string names;
    for (const parameter_field& field : parameter_fields) {
        if (!names.empty()) names += ' ';
        names += field.name;
    }
    return names;
}

namespace {

bool holds_space(const std::string& text) {
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    }
    return false;
}

std::string integer_problem(const std::string& text) {
    std::size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return "is not a whole number";
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return "is not a whole number";
    }
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return "is outside the 32-bit integer range";
    }
    return "";
}

std::string real_problem(const std::string& text) {
    const std::optional<double> value = number_in(text);
    if (!value) return "is not a number";
    if (!std::isfinite(*value)) return "is not a finite number";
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
        given[index] = true;
        const std::string problem = value_problem(parameter_fields[index], text);
        if (!problem.empty()) complain(name + "='" + text + "': the value " + problem);
        values[index] = text;
    }
    for (std::size_t i = 0; i < parameter_count; ++i) {
        if (!given[i]) complain(std::string(parameter_fields[i].name) + " is missing");
    }
    if (!problems.empty()) {
        throw plate_error(exit_usage,
                        "--set: the job's parameters are not complete and valid:" + problems +
                            "\n  (names: " + parameter_names_joined() + ")");
    }
    return values;
}

std::string lay_out_parameter_file(const parameter_values& values) {
    std::string file = "name\tunit\tvalue\n";
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_field& field = parameter_fields[i];
        const char* unit =
            i == parameter::load ? load_unit(values[parameter::load_type]) : field.unit;
        file += std::string(field.name) + "\t" + unit + "\t" + values[i] + "\n";
    }
    return file;
}

}  // namespace plate
