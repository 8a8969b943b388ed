#include "engine/parameter_study.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/number_text.h"
#include "engine/results_csv.h"
#include "engine/plate_error.h"
#include "input/read_parameters.h"

namespace plate {

namespace {

plate_error vary_error(const std::string& assignment, const std::string& why) {
    return plate_error(exit_usage, "--vary " + assignment + ": " + why);
}

// A number that strtod reads to its end, finite.
bool read_real(const std::string& text, double& value) {
    const std::optional<double> number = finite_number_in(text);
    if (number) value = *number;
    return number.has_value();
}

bool read_count(const std::string& text, long long& count) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    count = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// A computed value as the user would have typed it: 15 significant digits,
// so that 1:1000:4:log gives 10 and 100 and not 9.999999999999998.
double rounded_to_15_digits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::strtod(text, nullptr);
}

// The value the solver reads from a cell text; an edge word's place in the
// list of edge words, which orders a chart's axis.
double value_read(const parameter_field& field, const std::string& text) {
    if (field.word) {
        std::size_t place = 0;
        for (const std::string& word : split(edge_words_joined(","), ',')) {
            if (word == text) return static_cast<double>(place);
            ++place;
        }
        return -1;
    }
    return field.integer ? static_cast<double>(cell_to_int32(text.c_str()))
                         : cell_to_double(text.c_str());
}

}  // namespace

std::string shortest_text(double value) {
    std::string text;
    append_number(text, value);
    return text;
}

namespace {

// The values of a list V1,V2,..., each written into the file as given.
std::vector<std::string> listed_values(const std::string& assignment, const parameter_field& field,
                                       const std::string& values_given) {
    std::vector<std::string> texts;
    for (const std::string& text : split(values_given, ',')) {
        const std::string problem = value_problem(field, text);
        if (!problem.empty()) throw vary_error(assignment, "the value '" + text + "' " + problem);
        texts.push_back(text);
    }
    return texts;
}

// START, STOP and COUNT of a spaced range, checked.
struct spacing {
    double start = 0;
    double stop = 0;
    long long count = 0;
    bool logarithmic = false;
};

spacing spacing_of(const std::string& assignment, const std::vector<std::string>& parts) {
    spacing out;
    out.logarithmic = parts.size() == 4 && parts[3] == "log";
    if (parts.size() != 3 && !out.logarithmic) {
        throw vary_error(assignment,
                         "VALUES is START:STOP:COUNT, START:STOP:COUNT:log or V1,V2,...");
    }
    if (!read_real(parts[0], out.start)) {
        throw vary_error(assignment, "START '" + parts[0] + "' is not a finite number");
    }
    if (!read_real(parts[1], out.stop)) {
        throw vary_error(assignment, "STOP '" + parts[1] + "' is not a finite number");
    }
    if (!read_count(parts[2], out.count) || out.count < 1 ||
        out.count > static_cast<long long>(most_study_cases)) {
        throw vary_error(assignment, "COUNT '" + parts[2] + "' is not a whole number from 1 to " +
                                         std::to_string(most_study_cases));
    }
    if (out.count == 1 && out.start != out.stop) {
        throw vary_error(assignment, "one value cannot include both START and STOP");
    }
    if (out.logarithmic && !(out.start > 0 && out.stop > 0)) {
        throw vary_error(assignment, "geometric spacing needs START and STOP above 0");
    }
    return out;
}

// The text of value i (0-based) of a spaced range: both ends exact, the
// values between rounded to 15 digits, whole for an integer parameter.
std::string spaced_value(const std::string& assignment, const parameter_field& field,
                         const spacing& range, long long i) {
    const double last = static_cast<double>(range.count - 1);
    double value = range.start;
    if (i == range.count - 1) {
        value = range.stop;
    } else if (i > 0) {
        const double k = static_cast<double>(i);
        value = range.logarithmic ? range.start * std::pow(range.stop / range.start, k / last)
                                  : ((last - k) * range.start + k * range.stop) / last;
        value = rounded_to_15_digits(value);
    }
    std::string text;
    if (field.integer) {
        const double whole = std::nearbyint(value);
        if (std::fabs(value - whole) > 1e-9 * std::fmax(1.0, std::fabs(value))) {
            throw vary_error(assignment, std::string(field.name) +
                                             " takes whole numbers, and value " +
                                             std::to_string(i + 1) + " would be " +
                                             shortest_text(value));
        }
        text = std::to_string(static_cast<long long>(whole));
    } else {
        text = shortest_text(value);
    }
    const std::string problem = value_problem(field, text);
    if (!problem.empty()) {
        throw vary_error(assignment,
                         "value " + std::to_string(i + 1) + ", " + text + ", " + problem);
    }
    return text;
}

}  // namespace

study_axis parse_vary(const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw plate_error(exit_usage, "--vary '" + assignment + "' is not of the form NAME=VALUES");
    }
    const std::string name = assignment.substr(0, equals);
    study_axis axis;
    axis.values_given = assignment.substr(equals + 1);
    axis.field = key_named(name);
    if (axis.field == key_count) {
        throw vary_error(assignment, "unknown parameter '" + name + "' (names: " +
                                         parameter_names_joined() + "; for a case job: " +
                                         case_key_names_joined() + ")");
    }
    const parameter_field& field = key_field(axis.field);

    const std::vector<std::string> parts = split(axis.values_given, ':');
    if (field.word && parts.size() != 1) {
        throw vary_error(assignment, name + " takes words: give a list W1,W2,... of " +
                                         edge_words_joined());
    }
    if (parts.size() == 1) {
        axis.texts = listed_values(assignment, field, axis.values_given);
    } else {
        const spacing range = spacing_of(assignment, parts);
        axis.logarithmic = range.logarithmic;
        for (long long i = 0; i < range.count; ++i) {
            axis.texts.push_back(spaced_value(assignment, field, range, i));
        }
    }
    for (const std::string& text : axis.texts) axis.values.push_back(value_read(field, text));
    return axis;
}

namespace {

// A case key varied where no edge makes the cases case jobs would change
// nothing that is solved; the resident solver's load and boundary types and
// its load varied in case jobs neither.
void check_case_axes(const study& s) {
    bool edge = describes_case(s.fixed);
    for (const study_axis& axis : s.axes) {
        edge = edge || axis.field == case_key::inner_edge || axis.field == case_key::outer_edge;
    }
    for (const study_axis& axis : s.axes) {
        const std::string name = key_field(axis.field).name;
        if (!edge && is_case_key(axis.field)) {
            throw plate_error(exit_usage,
                              "--vary " + name + ": a case key, and the plate gives no inner_edge "
                              "or outer_edge, so its cases are the resident solver's jobs, "
                              "which read no case key");
        }
        if (edge && (axis.field == parameter::load_type ||
                     axis.field == parameter::boundary_type || axis.field == parameter::load)) {
            throw plate_error(exit_usage,
                              "--vary " + name + ": a case job (inner_edge or outer_edge given) "
                              "does not use load_type, boundary_type or load; vary its case "
                              "keys instead (" + case_key_names_joined() + ")");
        }
    }
}

}  // namespace

study make_study(const parameter_values& fixed, const std::vector<std::string>& varies) {
    study s;
    s.fixed = fixed;
    s.case_count = 1;
    for (const std::string& vary : varies) {
        study_axis axis = parse_vary(vary);
        for (const study_axis& earlier : s.axes) {
            if (earlier.field == axis.field) {
                throw plate_error(exit_usage, std::string("--vary: ") +
                                                key_field(axis.field).name +
                                                " is varied more than once");
            }
        }
        if (axis.texts.size() > most_study_cases / s.case_count) {
            throw plate_error(exit_usage, "--vary: the study would have more than " +
                                            std::to_string(most_study_cases) + " cases");
        }
        s.case_count *= axis.texts.size();
        s.fixed[axis.field].clear();
        s.axes.push_back(std::move(axis));
    }
    if (s.axes.empty()) throw plate_error(exit_usage, "sweep needs at least one --vary NAME=VALUES");
    check_case_axes(s);
    return s;
}

parameter_values parameter_values_of_file(const std::string& parameter_file) {
    const parameter_cells cells =
        parameter_cells_from_bytes(parameter_file.data(), parameter_file.size());
    parameter_values values = case_key_texts(parameter_file);
    for (std::size_t i = 0; i < parameter_count; ++i) values[i] = cells.text[i];
    return values;
}

std::vector<std::size_t> axis_indices(const study& s, std::size_t case_index) {
    std::vector<std::size_t> indices(s.axes.size());
    for (std::size_t a = s.axes.size(); a-- > 0;) {
        const std::size_t size = s.axes[a].texts.size();
        indices[a] = case_index % size;
        case_index /= size;
    }
    return indices;
}

std::string case_parameter_file(const study& s, std::size_t case_index) {
    parameter_values values = s.fixed;
    const std::vector<std::size_t> at = axis_indices(s, case_index);
    for (std::size_t a = 0; a < s.axes.size(); ++a) {
        values[s.axes[a].field] = s.axes[a].texts[at[a]];
    }
    return lay_out_parameter_file(values);
}

namespace {

// A varied value as the solver reads it: whole numbers without a point, an
// edge word as given.
std::string value_text(const study_axis& axis, std::size_t index) {
    if (key_field(axis.field).word) return axis.texts[index];
    return key_field(axis.field).integer
               ? std::to_string(static_cast<long long>(axis.values[index]))
               : shortest_text(axis.values[index]);
}

}  // namespace

std::string case_label(const study& s, std::size_t case_index) {
    const std::vector<std::size_t> at = axis_indices(s, case_index);
    std::string label;
    for (std::size_t a = 0; a < s.axes.size(); ++a) {
        if (a > 0) label += ", ";
        label += std::string(key_field(s.axes[a].field).name) + "=" +
                 value_text(s.axes[a], at[a]);
    }
    return label;
}

std::string case_table_name(const study& s, std::size_t case_index) {
    const std::size_t width = std::to_string(s.case_count).size();
    std::string name = std::to_string(case_index + 1);
    name.insert(0, width - name.size(), '0');
    const std::vector<std::size_t> at = axis_indices(s, case_index);
    for (std::size_t a = 0; a < s.axes.size(); ++a) {
        name += "_" + std::string(key_field(s.axes[a].field).name) + "=" +
                value_text(s.axes[a], at[a]);
    }
    return name + ".csv";
}

}  // namespace plate
