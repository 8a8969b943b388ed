#include "engine/parameter_layout.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "engine/number_text.h"
#include "engine/plate_error.h"
#include "input/read_parameters.h"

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

namespace {

constexpr value_range any_number = {-unbounded, false, unbounded, false};

// The words of the edge keys, as edge_support_choices() lists them; the
// layout names no type of the case description, so that the studies built
// on it stay below it.
const char* const edge_words[] = {"free", "simply_supported", "clamped", "guided"};

}  // namespace

// The file's unit cells say N and mm: a pressure in N/mm2, a force in N, a
// moment per unit length in N*mm/mm, which is N.
const std::array<parameter_field, case_key_count> case_key_fields = {{
    {"inner_edge", 0, "-", false, any_number, quantity_kind::none, true},
    {"outer_edge", 0, "-", false, any_number, quantity_kind::none, true},
    {"pressure", 0, "N/mm2", false, any_number, quantity_kind::stress},
    {"inner_force", 0, "N", false, any_number, quantity_kind::force},
    {"outer_force", 0, "N", false, any_number, quantity_kind::force},
    {"ring_force", 0, "N", false, any_number, quantity_kind::force},
    {"ring_radius", 0, "mm", false, any_number, quantity_kind::length},
    {"inner_moment", 0, "N", false, any_number, quantity_kind::moment},
    {"outer_moment", 0, "N", false, any_number, quantity_kind::moment},
}};

const parameter_field& key_field(std::size_t key) {
    return key < parameter_count ? parameter_fields[key] : case_key_fields[key - parameter_count];
}

std::size_t key_named(const std::string& name) {
    std::size_t key = 0;
    while (key < key_count && name != key_field(key).name) ++key;
    return key;
}

std::string edge_words_joined(const std::string& separator) {
    std::string words;
    for (const char* word : edge_words) {
        if (!words.empty()) words += separator;
        words += word;
    }
    return words;
}

bool describes_case(const parameter_values& values) {
    return !values[case_key::inner_edge].empty() || !values[case_key::outer_edge].empty();
}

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

std::string case_key_names_joined() {
    std::string names;
    for (const parameter_field& field : case_key_fields) {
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
        if (text[i] < '0' || text[i] > '9') {
            const std::string misread = whole_number_misread(text);
            return misread.empty() ? "is not a whole number" : misread;
        }
    }
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return "is outside the 32-bit integer range";
    }
    return "";
}

std::string word_problem(const std::string& text) {
    for (const char* word : edge_words) {
        if (text == word) return "";
    }
    return "is no edge support: one of " + edge_words_joined();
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

std::string whole_number_misread(const std::string& text) {
    char* integer_end = nullptr;
    const long long read = std::strtoll(text.c_str(), &integer_end, 10);
    if (integer_end == text.c_str()) return "";
    char* real_end = nullptr;
    const double meant = std::strtod(text.c_str(), &real_end);
    if (real_end != text.c_str() + text.size() || !std::isfinite(meant)) return "";
    if (*integer_end != '.' && *integer_end != 'e' && *integer_end != 'E') return "";
    std::string out = "is read by the solver as " + std::to_string(read) +
                      ": it reads a whole number up to its first byte that is no digit";
    if (meant < INT32_MIN || meant > INT32_MAX) {
        // No whole number near it would read either.
        return out + "; " + text + " is outside the 32-bit integer range";
    }
    if (meant == std::floor(meant)) {
        const long long whole = static_cast<long long>(meant);
        if (whole != read) return out + "; for " + std::to_string(whole) + ", write " +
                                  std::to_string(whole);
        return out + "; write " + std::to_string(whole);
    }
    return out + "; " + text + " is no whole number: write one, such as " +
           std::to_string(static_cast<long long>(std::floor(meant))) + " or " +
           std::to_string(static_cast<long long>(std::ceil(meant)));
}

std::string value_problem(const parameter_field& field, const std::string& text) {
    if (text.empty()) return "is empty";
    if (text.size() > longest_value) {
        return "is longer than the " + std::to_string(longest_value) +
               " bytes the solver reads of a cell";
    }
    if (holds_space(text)) return "holds white space";
    if (field.word) return word_problem(text);
    return field.integer ? integer_problem(text) : real_problem(text);
}

namespace {

// The cells of one line as the solver's reader splits it, each cut after
// the bytes it keeps of a cell.
struct line_cells {
    std::vector<std::string> cells{std::string()};
    void take(char c) {
        if (c == '\t') {
            cells.emplace_back();
        } else if (c != '\r' && cells.back().size() < longest_value) {
            cells.back() += c;
        }
    }
};

}  // namespace

std::vector<file_line> lines_after_parameters(const std::string& parameter_file) {
    std::vector<file_line> lines;
    // Lines 1 to 10 are the heading and the nine parameters: straight past
    // them to the byte after the tenth LF (none: no line after them).
    int number = 1;
    std::size_t start = 0;
    while (number <= parameter_fields.back().line) {
        const std::size_t end = parameter_file.find('\n', start);
        if (end == std::string::npos) return lines;
        start = end + 1;
        ++number;
    }
    line_cells current;
    const auto finish = [&] {
        if (number > parameter_fields.back().line) {
            const auto cell = [&](std::size_t i) {
                return i < current.cells.size() ? current.cells[i] : std::string();
            };
            lines.push_back({number, cell(0), cell(1), cell(2)});
        }
        current = line_cells{};
        ++number;
    };
    for (std::size_t i = start; i < parameter_file.size() && number <= input_rows; ++i) {
        if (parameter_file[i] == '\n') {
            finish();
        } else {
            current.take(parameter_file[i]);
        }
    }
    // A last line without its LF still counts, as the reader reads it.
    if (number <= input_rows && !(current.cells.size() == 1 && current.cells[0].empty())) {
        finish();
    }
    return lines;
}

std::string trimmed_cell(const std::string& cell) {
    std::size_t begin = 0, end = cell.size();
    while (begin < end && is_conversion_blank(cell[begin])) ++begin;
    while (end > begin && is_conversion_blank(cell[end - 1])) --end;
    return cell.substr(begin, end - begin);
}

parameter_values case_key_texts(const std::string& parameter_file) {
    parameter_values values;
    std::array<bool, key_count> seen{};
    for (const file_line& line : lines_after_parameters(parameter_file)) {
        const std::size_t key = key_named(line.name);
        if (!is_case_key(key) || seen[key]) continue;
        seen[key] = true;
        values[key] = trimmed_cell(line.value);
    }
    return values;
}

namespace {

// The keys that a case job does without: the resident solver's load and
// boundary types and its load.
bool unused_by_case(std::size_t key) {
    return key == parameter::load_type || key == parameter::boundary_type ||
           key == parameter::load;
}

// Every key that must be given and is not, and every case key given where no
// edge makes the job a case job.
void complain_of_missing(const parameter_values& values, const std::array<bool, key_count>& given,
                         const std::function<void(const std::string&)>& complain) {
    const bool case_job = describes_case(values);
    for (std::size_t key = 0; key < parameter_count; ++key) {
        if (given[key] || (case_job && unused_by_case(key))) continue;
        complain(std::string(key_field(key).name) + " is missing" +
                 (unused_by_case(key) ? " (a case job, with inner_edge or outer_edge, does "
                                        "without it)"
                                      : ""));
    }
    if (case_job) return;
    for (std::size_t key = parameter_count; key < key_count; ++key) {
        if (!given[key]) continue;
        complain(std::string(key_field(key).name) +
                 " is a case key, and without inner_edge or outer_edge the job is the resident "
                 "solver's, which reads none: give the plate's edges");
    }
}

}  // namespace

parameter_values values_from_assignments(const std::vector<std::string>& assignments) {
    parameter_values values;
    std::array<bool, key_count> given{};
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
        const std::size_t key = key_named(name);
        if (key == key_count) {
            complain("unknown parameter '" + name + "'");
            continue;
        }
        if (given[key]) {
            complain(name + " is given more than once");
            continue;
        }
        given[key] = true;
        const std::string problem = value_problem(key_field(key), text);
        if (!problem.empty()) complain(name + "='" + text + "': the value " + problem);
        values[key] = text;
    }
    complain_of_missing(values, given, complain);
    if (!problems.empty()) {
        throw plate_error(exit_usage,
                        "--set: the job's parameters are not complete and valid:" + problems +
                            "\n  (names: " + parameter_names_joined() + "; for a case job: " +
                            case_key_names_joined() + ")");
    }
    if (describes_case(values)) {
        for (std::size_t key = 0; key < parameter_count; ++key) {
            if (unused_by_case(key) && !given[key]) values[key] = "0";
        }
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
    for (std::size_t key = parameter_count; key < key_count; ++key) {
        if (values[key].empty()) continue;
        file += std::string(key_field(key).name) + "\t" + key_field(key).unit + "\t" +
                values[key] + "\n";
    }
    return file;
}

}  // namespace plate
