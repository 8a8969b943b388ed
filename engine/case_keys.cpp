#include "engine/case_keys.h"

#include <array>

#include "engine/choices.h"
#include "engine/number_text.h"
#include "engine/parameter_layout.h"
#include "engine/quoted_text.h"

namespace plate {

namespace {

// Where each number of a case key goes in the plate.
double* number_of(plate_case& plate, std::size_t key) {
    switch (key) {
        case case_key::pressure: return &plate.pressure;
        case case_key::inner_force: return &plate.inner_force;
        case case_key::outer_force: return &plate.outer_force;
        case case_key::ring_force: return &plate.ring_force;
        case case_key::ring_radius: return &plate.ring_radius;
        case case_key::inner_moment: return &plate.inner_moment;
        case case_key::outer_moment: return &plate.outer_moment;
        default: return nullptr;
    }
}

// "line 12, pressure "0,1""
std::string named(const file_line& line) {
    return "line " + std::to_string(line.number) + ", " + line.name + " " +
           quote_bytes(line.value);
}

// Takes one case line into the plate, or says why it cannot.
void take_line(const file_line& line, std::size_t key, case_reading& out) {
    const std::string value = trimmed_cell(line.value);
    if (key_field(key).word) {
        const std::optional<edge_support> support = choice_named(edge_support_choices(), value);
        if (!support) {
            out.problems.push_back(named(line) + " is no edge support: one of " +
                                   edge_words_joined());
        } else if (key == case_key::inner_edge) {
            out.plate->inner_edge = *support;
        } else {
            out.plate->outer_edge = *support;
        }
        return;
    }
    const std::optional<double> number = finite_number_in(value);
    if (!number) {
        out.problems.push_back(
            named(line) + (value.empty() ? std::string(": the value cell is empty")
                                         : std::string(": the value is not one finite number")) +
            " (a full stop as the decimal mark, no digit groups; the unit belongs in the "
            "second cell)");
        return;
    }
    *number_of(*out.plate, key) = *number;
}

// Whether a line after line 10 gives an edge: what makes a case job.
bool gives_edge(const std::vector<file_line>& lines) {
    for (const file_line& line : lines) {
        const std::size_t key = key_named(line.name);
        if (key == case_key::inner_edge || key == case_key::outer_edge) return true;
    }
    return false;
}

}  // namespace

case_reading read_case_keys(const std::string& parameter_file) {
    case_reading out;
    const std::vector<file_line> lines = lines_after_parameters(parameter_file);
    if (!gives_edge(lines)) return out;
    out.plate.emplace();
    std::array<int, key_count> first_line{};
    for (const file_line& line : lines) {
        const std::size_t key = key_named(line.name);
        if (key < parameter_count) {
            out.problems.push_back(
                "line " + std::to_string(line.number) + " is named " + quote_bytes(line.name) +
                ", one of the nine parameters, which the solver reads from line " +
                std::to_string(key_field(key).line) +
                " alone: give it there once, and only case keys after line 10");
            continue;
        }
        if (key == key_count) continue;  // a note
        if (first_line[key] != 0) {
            out.problems.push_back("line " + std::to_string(line.number) + " gives " + line.name +
                                   " again (first on line " + std::to_string(first_line[key]) +
                                   "): give each case key once");
            continue;
        }
        first_line[key] = line.number;
        take_line(line, key, out);
    }
    if (first_line[case_key::outer_edge] == 0) {
        out.problems.push_back("outer_edge is missing: a case job names the support of its outer "
                               "edge, one of " +
                               edge_words_joined());
    }
    return out;
}

}  // namespace plate
