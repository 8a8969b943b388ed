#include "engine/table_verify.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "engine/result_table.h"
#include "engine/quoted_text.h"
#include "engine/plate_error.h"

namespace plate {

namespace {

constexpr std::array<const char*, 7> field_names = {
    "radius", "deflection", "slope", "curvature", "moment Mr", "stress sigma_r", "pitch error Pe"};

// A value as the solver's table prints it.
std::string printed(double value) {
    char text[longest_fixed_field];
    return std::string(text, format_fixed_field(text, value));
}

// The spellings that the C library gives infinities and NaNs in "%f".
bool is_non_finite_spelling(std::string_view field) {
    static const std::array<std::string, 4> spellings = {
        printed(std::numeric_limits<double>::infinity()),
        printed(-std::numeric_limits<double>::infinity()),
        printed(std::numeric_limits<double>::quiet_NaN()),
        printed(-std::numeric_limits<double>::quiet_NaN())};
    for (const std::string& spelling : spellings) {
        if (field == spelling) return true;
    }
    return false;
}

// Fixed point as "%f" writes it: an optional minus, the integer digits with
// no leading zero (but a lone 0), a full stop and six decimals.
bool is_fixed_form(std::string_view field) {
    std::size_t at = !field.empty() && field[0] == '-' ? 1 : 0;
    const std::size_t digits_start = at;
    while (at < field.size() && field[at] >= '0' && field[at] <= '9') ++at;
    const std::size_t integer_digits = at - digits_start;
    if (integer_digits == 0 || (integer_digits > 1 && field[digits_start] == '0')) return false;
    if (at >= field.size() || field[at] != '.') return false;
    ++at;
    if (field.size() - at != 6) return false;
    for (; at < field.size(); ++at) {
        if (field[at] < '0' || field[at] > '9') return false;
    }
    return true;
}

double value_of(std::string_view field) {
    double value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    return value;
}

// What a line of the table is meant to be, for the message.
std::string role_of(long long line, long long sampled_rows) {
    if (line == 1) return "the header";
    if (line <= sampled_rows + 1) {
        return "sampled row " + std::to_string(line - 1) + " of " + std::to_string(sampled_rows);
    }
    if (line == sampled_rows + 2) return "the final row";
    return "beyond the final row";
}

// How the radii must move from row to row: with the sign of the spacing and,
// where one spacing shows in the six decimals and is not lost in the
// rounding of the radius, strictly.
struct radius_order {
    int direction;  // +1, -1, or 0 when start and end are one radius
    bool strict;
};

radius_order order_of(const job_parameters& job) {
    const double span = job.end_radius - job.start_radius;
    radius_order order{span > 0 ? 1 : span < 0 ? -1 : 0, false};
    if (job.interval_count > 0 && order.direction != 0) {
        const double spacing = std::fabs(span / job.interval_count);
        const double largest = std::fmax(std::fabs(job.start_radius), std::fabs(job.end_radius));
        order.strict = spacing >= 1e-5 && spacing >= std::ldexp(largest, -40) && can_recompute(job);
    }
    return order;
}

bool in_order(double previous, double radius, const radius_order& order) {
    switch (order.direction) {
        case 1: return order.strict ? radius > previous : radius >= previous;
        case -1: return order.strict ? radius < previous : radius <= previous;
        default: return radius == previous;
    }
}

// The checks of one row's fields; an empty string when it passes.
std::string row_problem(std::string_view content, bool sampled, bool first, double& previous,
                        const job_parameters& job, const radius_order& order,
                        bool non_finite_allowed) {
    const std::size_t wanted = sampled ? 7 : 6;
    std::array<std::string_view, 7> fields{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = content.find('\t', start);
        const std::string_view field =
            content.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (count < fields.size()) fields[count] = field;
        ++count;
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != wanted) {
        return std::string(sampled ? "a sampled row" : "the final row") + " has " +
               std::to_string(wanted) + " tab-separated fields, this line " + std::to_string(count);
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::string_view field = fields[i];
        const std::string where =
            "field " + std::to_string(i + 1) + " (" + field_names[i] + ") ";
        if (is_non_finite_spelling(field)) {
            if (non_finite_allowed) continue;
            return where + "is " + std::string(field) + ": not a finite number";
        }
        if (!is_fixed_form(field)) {
            return where + (field.empty() ? std::string("is empty")
                                          : quoted_cut(std::string(field), 40) +
                                                " is not a number as the solver prints it "
                                                "(fixed point, six decimals)");
        }
    }
    if (is_non_finite_spelling(fields[0])) return "";  // allowed, and in no order
    const double radius = value_of(fields[0]);
    // Only a job whose shooting sets the start state starts at the start
    // radius; the others go on from the radius the solver's last job left.
    if (first && !can_recompute(job)) {
    } else if (first) {
        const std::string start_radius = printed(job.start_radius);
        if (fields[0] != start_radius) {
            return "the first radius, " + std::string(fields[0]) + ", is not the start radius " +
                   start_radius;
        }
    } else if (!in_order(previous, radius, order)) {
        const char* way = order.direction > 0   ? (order.strict ? "rise" : "not fall")
                          : order.direction < 0 ? (order.strict ? "fall" : "not rise")
                                                : "stay at the start radius";
        return "the radius " + std::string(fields[0]) + " after " + printed(previous) +
               ": from the start radius " + printed(job.start_radius) + " to the end radius " +
               printed(job.end_radius) + " the radii " + way + " from row to row";
    }
    previous = radius;
    return "";
}

}  // namespace

std::string quoted_cut(const std::string& bytes, std::size_t shown) {
    if (bytes.size() <= shown) return quote_bytes(bytes);
    return quote_bytes(bytes.substr(0, shown)) + "... (" + std::to_string(bytes.size()) +
           " bytes)";
}

std::string describe(const table_fault& fault) {
    return "line " + std::to_string(fault.line) + " holds " + fault.holds + ": " + fault.problem;
}

std::optional<table_fault> check_table_structure(const std::string& table,
                                                 const job_parameters& job,
                                                 bool non_finite_allowed) {
    const long long sampled_rows = result_row_count(step_count_for(job.interval_count)) - 1;
    const long long last_line = sampled_rows + 2;
    const radius_order order = order_of(job);
    const std::string_view bytes(table);
    const std::string_view header(result_table_header, result_table_header_size);

    std::size_t position = 0;
    double previous = 0;
    for (long long line = 1;; ++line) {
        const auto fault = [&](std::string problem, std::string holds) {
            return table_fault{line, "it should be " + role_of(line, sampled_rows) + ", but " +
                                         std::move(problem),
                               std::move(holds)};
        };
        if (position >= bytes.size()) {
            if (line > last_line) return std::nullopt;
            return fault("the table ends before it", "nothing");
        }
        const std::size_t end = bytes.find('\n', position);
        const std::string_view whole = bytes.substr(
            position, end == std::string_view::npos ? std::string_view::npos : end - position);
        const bool has_cr = !whole.empty() && whole.back() == '\r';
        const std::string_view content = has_cr ? whole.substr(0, whole.size() - 1) : whole;
        const std::string holds = quoted_cut(std::string(content));
        if (line > last_line) {
            return table_fault{line, "nothing may follow the final row", holds};
        }
        if (const std::size_t nul = whole.find('\0'); nul != std::string_view::npos) {
            return fault("byte " + std::to_string(nul + 1) + " of the line is a NUL byte", holds);
        }
        if (end == std::string_view::npos) {
            return fault("the table is cut short in this line: it has no line end", holds);
        }
        if (!has_cr) return fault("the line ends in a bare LF instead of CR LF", holds);
        if (content.find('\r') != std::string_view::npos) {
            return fault("it holds a CR within the line", holds);
        }
        if (line == 1) {
            if (bytes.substr(0, header.size()) != header) {
                return fault("these are not the header's bytes (" + quoted_cut(std::string(header)) +
                                 ")",
                             holds);
            }
        } else {
            const std::string problem = row_problem(content, line <= sampled_rows + 1, line == 2,
                                                    previous, job, order, non_finite_allowed);
            if (!problem.empty()) return fault(problem, holds);
        }
        position = end + 1;
    }
}

std::optional<table_fault> check_table_alone(const std::string& table) {
    const std::string header(result_table_header, result_table_header_size);
    const std::string printed_header = result_table_header_utf8;
    std::string bytes = table;
    if (table.compare(0, printed_header.size(), printed_header) == 0 &&
        table.find('\r') == std::string::npos) {
        bytes = header;
        for (std::size_t i = printed_header.size(); i < table.size(); ++i) {
            if (table[i] == '\n') bytes += '\r';
            bytes += table[i];
        }
    }
    // The rows that the table's own lines say it has.
    std::vector<std::string_view> lines;
    const std::string_view view(bytes);
    for (std::size_t at = 0; at < view.size();) {
        const std::size_t end = view.find('\n', at);
        lines.push_back(view.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? view.size() : end + 1;
    }
    job_parameters job;
    job.boundary_type = 0;
    job.interval_count =
        lines.size() >= 3
            ? static_cast<std::int32_t>(std::min<std::size_t>(lines.size() - 2, 214748364))
            : 0;
    const auto first_field = [](std::string_view line) {
        return value_of(line.substr(0, line.find('\t')));
    };
    if (lines.size() >= 2) {
        job.start_radius = first_field(lines[1]);
        job.end_radius = first_field(lines.back());
    }
    return check_table_structure(bytes, job, true);
}

std::string describe(const table_difference& difference) {
    return "line " + std::to_string(difference.line) + " holds " + difference.received +
           " where this job gives " + difference.expected;
}

std::optional<table_difference> first_difference(const std::string& received,
                                                 const std::string& expected) {
    if (received == expected) return std::nullopt;
    // The line that holds the first differing byte.
    std::size_t first = 0;
    const std::size_t shorter = std::min(received.size(), expected.size());
    while (first < shorter && received[first] == expected[first]) ++first;
    const std::size_t line_start =
        first == 0 ? 0 : [&] {
            const std::size_t newline = received.rfind('\n', first - 1);
            return newline == std::string::npos ? 0 : newline + 1;
        }();
    long long line = 1;
    for (std::size_t i = 0; i < line_start; ++i) {
        if (received[i] == '\n') ++line;
    }
    const auto line_at = [&](const std::string& table) {
        if (line_start >= table.size()) return std::string("nothing (the table ends before it)");
        const std::size_t end = table.find('\n', line_start);
        return quoted_cut(table.substr(line_start, end == std::string::npos
                                                       ? std::string::npos
                                                       : end + 1 - line_start));
    };
    return table_difference{line, line_at(received), line_at(expected)};
}

bool can_recompute(const job_parameters& job) {
    return job.boundary_type >= 0 && job.boundary_type <= 2;
}

std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const std::string& parameter_file) {
    return compare_with_own_solve(received, prepare_job_file(parameter_file));
}

std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const prepared_job& prepared) {
    solved_job solved;
    return compare_with_own_solve(received, prepared, solved);
}

std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const prepared_job& prepared,
                                                       solved_job& solved) {
    const job_parameters& job = prepared.parameters;
    if (!can_recompute(job)) {
        throw plate_error(exit_failed, "boundary type " + std::to_string(job.boundary_type) +
                                         " continues from the solver's previous job: its table "
                                         "cannot be computed here");
    }
    solved = solve_job(prepared);
    return first_difference(received, solved.table);
}

}  // namespace plate
