#include "engine/parameter_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/plate_error.h"
#include "engine/quoted_text.h"
#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "engine/case_keys.h"
#include "engine/file_layout.h"
#include "engine/parameter_layout.h"
#include "engine/plate_case.h"

namespace plate {

namespace {

static_assert(parameter_cell_count == static_cast<int>(parameter_count),
              "the solver reads a cell for every parameter plate_ctl knows");

const parameter_field& field_at(int index) {
    return parameter_fields[static_cast<std::size_t>(index)];
}

// The values as the solver stores them, converted into a record of their own:
// checking a file changes nothing that a job computed in this process relies
// on, and files can be checked on several threads at once.
plate_job_record values_read(const parameter_cells& cells) {
    plate_job_record read = {};
    store_parameters(cells, read);
    return read;
}

// Whether a cell starts with a number once leading white space is skipped,
// by the rule of the conversion that the solver applies to it.
bool holds_number(const char* text, bool integer) {
    char* end = nullptr;
    if (integer) {
        std::strtoll(text, &end, 10);
    } else {
        std::strtod(text, &end);
    }
    return end != text;
}

std::string real_text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

class report_builder {
public:
    report_builder(const parameter_cells& cells, bool case_job)
        : case_job(case_job), cells_(cells) {}

    // Whether the value at `index` is checked: a case job does not use the
    // resident solver's load and boundary types and its load.
    bool checks(int index) const {
        return !case_job || (index != parameter::load_type && index != parameter::boundary_type &&
                             index != parameter::load);
    }

    // "line 6, thickness "0" (read as 0)"
    std::string name(int index, const std::string& value) const {
        return "line " + std::to_string(field_at(index).line) + ", " + field_at(index).name + " " +
               quote_bytes(cells_.text[index]) + " (read as " + value + ")";
    }
    std::string name(int index, double value) const { return name(index, real_text(value)); }
    std::string name(int index, std::int32_t value) const {
        return name(index, std::to_string(value));
    }

    parameter_report report;
    const bool case_job;  // a plate described by its case lines

private:
    const parameter_cells& cells_;
};

// A cell without a number reads as 0 and the job runs on it: a pasted file
// with blanks instead of tabs reads as zeros throughout. Whether every cell
// holds one.
bool check_numbers_present(const parameter_cells& cells, report_builder& out) {
    parameter_report& report = out.report;
    bool every_cell_has_a_number = true;
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (out.checks(i) && !holds_number(cells.text[i], field_at(i).integer)) {
            every_cell_has_a_number = false;
            report.problems.push_back(
                "line " + std::to_string(field_at(i).line) + ", " + field_at(i).name +
                ": the third cell " +
                (cells.text[i][0] == '\0' ? std::string("is empty or missing")
                                          : "holds no number: " + quote_bytes(cells.text[i])) +
                ", which the solver reads as 0 (cells are separated by tabs, not blanks)");
        }
    }
    return every_cell_has_a_number;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A separator that spreadsheets and word processors put between digit
// groups: a blank, an apostrophe, an underscore, a no-break or thin space.
// Its length in bytes at `at`, or 0.
std::size_t group_separator(const char* at) {
    if (*at == ' ' || *at == '\'' || *at == '_') return 1;
    const auto byte = [&](int i) { return static_cast<unsigned char>(at[i]); };
    if (byte(0) == 0xC2 && byte(1) == 0xA0) return 2;                      // no-break space
    if (byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0x89 || byte(2) == 0xAF)) {
        return 3;                                                            // thin spaces
    }
    return 0;
}

// Whether [begin, end) is digits in groups of three after the first,
// separated by commas: 206,000 or 1,000,000, possibly with a fraction after
// a full stop.
bool comma_grouped(const char* begin, const char* end) {
    const char* at = begin;
    if (at < end && (*at == '+' || *at == '-')) ++at;
    int first = 0;
    while (at < end && is_digit(*at)) ++at, ++first;
    if (first < 1 || first > 3) return false;
    bool grouped = false;
    while (at < end && *at == ',') {
        int digits = 0;
        ++at;
        while (at < end && is_digit(*at)) ++at, ++digits;
        if (digits != 3) return false;
        grouped = true;
    }
    if (at < end && *at == '.') {
        ++at;
        while (at < end && is_digit(*at)) ++at;
    }
    return grouped && at == end;
}

// The number of [begin, end) with every separator between digit groups
// taken out, or with its one comma made a full stop: what the person who
// wrote the cell most likely meant.
std::string without_separators(const char* begin, const char* end) {
    std::string text;
    for (const char* at = begin; at < end;) {
        const std::size_t length = group_separator(at);
        if (length > 0 && at > begin && is_digit(at[-1]) && at + length < end &&
            is_digit(at[length])) {
            at += length;
        } else {
            text += *at++;
        }
    }
    return text;
}

// Why the conversion stopped at `rest`, short of `end`: the likely cause,
// and what to write instead when that is plain.
std::string likely_cause(const char* begin, const char* rest, const char* end) {
    if (*rest == ',' && is_digit(rest[1])) {
        if (comma_grouped(begin, end)) {
            return "digit groups separated by commas, or a decimal comma (write the number "
                   "without separators, with a full stop as the decimal mark)";
        }
        std::string meant(begin, end);
        if (meant.find(',') == meant.rfind(',')) {
            meant[meant.find(',')] = '.';
            return "a decimal comma (the solver's decimal mark is a full stop: write " + meant +
                   ")";
        }
        return "a decimal comma (the solver's decimal mark is a full stop)";
    }
    const std::size_t separator = group_separator(rest);
    if (separator > 0 && rest + separator < end && is_digit(rest[separator])) {
        return "digit groups (write " + without_separators(begin, end) + ", without separators)";
    }
    if ((*rest == 'e' || *rest == 'E') && rest > begin && is_digit(rest[-1])) {
        return "an exponent without digits (write 1e3 or 1000, not 1e)";
    }
    if (static_cast<unsigned char>(*rest) >= 0x80 || (*rest >= 'A' && *rest <= 'Z') ||
        (*rest >= 'a' && *rest <= 'z') || *rest == '/' || *rest == '%' || *rest == ' ') {
        return "a unit or other text after the number (the unit belongs in the second cell)";
    }
    return "text after the number";
}

// The cell without its blanks at either end: [begin, end).
std::pair<const char*, const char*> trimmed(const char* text) {
    const char* begin = text;
    while (is_conversion_blank(*begin)) ++begin;
    const char* end = begin + std::char_traits<char>::length(begin);
    while (end > begin && is_conversion_blank(end[-1])) --end;
    return {begin, end};
}

// Whether an integer cell (blanks at either end aside) is a real number
// written in full with a fraction or an exponent ("4.5", "2e1"): the solver
// reads it up to the point, which is worth a warning, not a refusal.
// A cell of which the solver reads only the start: its text, blanks at either
// end aside, is not one number; or a whole number written with a fraction or
// an exponent ("1e6", "4.7", "40.0"), which the solver reads only up to the
// point or the exponent: 1e6 intervals are 1.
void check_whole_cells(const parameter_cells& cells, const plate_job_record& job,
                       report_builder& out) {
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (!out.checks(i)) continue;
        const auto [begin, end] = trimmed(cells.text[i]);
        const std::string core(begin, end);
        char* stop = nullptr;
        if (field_at(i).integer) {
            std::strtoll(core.c_str(), &stop, 10);
            if (stop == core.c_str() + core.size()) continue;
            const std::string misread = whole_number_misread(core);
            if (!misread.empty()) {
                out.report.problems.push_back(
                    out.name(i, std::to_string(cell_to_int32(cells.text[i]))) + ": the cell " +
                    misread);
                continue;
            }
        } else {
            std::strtod(core.c_str(), &stop);
            if (stop == core.c_str() + core.size()) continue;
        }
        const char* rest = begin + (stop - core.c_str());
        const std::string value =
            field_at(i).integer
                ? std::to_string(i == parameter::load_type       ? job.load_type
                                 : i == parameter::boundary_type ? job.boundary_type
                                                                 : job.interval_count)
                : real_text(i == parameter::elastic_modulus ? job.elastic_modulus
                            : i == parameter::poisson_ratio ? job.poisson_ratio
                            : i == parameter::thickness     ? job.thickness
                            : i == parameter::load          ? job.load
                            : i == parameter::start_radius  ? job.start_radius
                                                            : job.end_radius);
        out.report.problems.push_back(
            out.name(i, value) + ": the cell is not one number, and the solver stops reading at " +
            quote_bytes(std::string(rest, end)) + "; likely " + likely_cause(begin, rest, end));
    }
}

// The first two cells of each parameter line, as the reader splits the file:
// lines at LF, carriage returns dropped, cells at tabs.
std::array<std::array<std::string, 2>, parameter_count> line_labels(const std::string& bytes) {
    std::array<std::array<std::string, 2>, parameter_count> labels;
    // Past the heading line to the first parameter's.
    std::size_t start = bytes.find('\n');
    for (int line = parameter_fields.front().line;
         start != std::string::npos && line <= parameter_fields.back().line; ++line) {
        ++start;
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::size_t from = start;
        for (std::string& label : labels[static_cast<std::size_t>(line - parameter_fields.front().line)]) {
            if (from > end) break;
            const std::size_t to = std::min(bytes.find('\t', from), end);
            label.assign(bytes, from, to - from);
            label.erase(std::remove(label.begin(), label.end(), '\r'), label.end());
            from = to + 1;
        }
        start = end < bytes.size() ? end : std::string::npos;
    }
    return labels;
}

// A line whose name cell holds the name of another parameter: the solver
// reads lines by their place, never by their names, so lines swapped with
// their names would run a different plate with no word.
void check_names_in_place(const std::string& bytes, report_builder& out) {
    static const std::array<std::string_view, parameter_count> names = [] {
        std::array<std::string_view, parameter_count> out;
        for (std::size_t i = 0; i < parameter_count; ++i) out[i] = parameter_fields[i].name;
        return out;
    }();
    const auto labels = line_labels(bytes);
    for (std::size_t i = 0; i < parameter_count; ++i) {
        for (const std::string& label : labels[i]) {
            if (label.empty()) continue;
            std::size_t named = 0;
            while (named < parameter_count && label != names[named]) ++named;
            if (named == parameter_count || named == i) continue;
            out.report.problems.push_back(
                "line " + std::to_string(parameter_fields[i].line) + " is named " +
                quote_bytes(label) + ", but the solver reads line " +
                std::to_string(parameter_fields[i].line) + " as " + parameter_fields[i].name +
                " and " + parameter_fields[named].name + " from line " +
                std::to_string(parameter_fields[named].line) +
                ", whatever the names say: put each value on its parameter's line");
            break;
        }
    }
}

// Whether `value` of the parameter at `index` lies in its range.
bool in_range(parameter::index index, double value) {
    return within(parameter_fields[index].range, value);
}

// The real values that are not finite; whether all are.
bool check_finite(const plate_job_record& job, report_builder& out) {
    const std::pair<parameter::index, double> reals[] = {
        {parameter::elastic_modulus, job.elastic_modulus},
        {parameter::poisson_ratio, job.poisson_ratio},
        {parameter::thickness, job.thickness},
        {parameter::load, job.load},
        {parameter::start_radius, job.start_radius},
        {parameter::end_radius, job.end_radius}};
    bool all_finite = true;
    for (const auto& [index, value] : reals) {
        if (out.checks(index) && !std::isfinite(value)) {
            all_finite = false;
            out.report.problems.push_back(out.name(index, value) + " is not a finite number");
        }
    }
    return all_finite;
}

// A radius outside what the plate equation admits: above 0, since it
// divides by r; a case job takes a solid plate, one radius 0, but not both.
void check_radii(const plate_job_record& job, report_builder& out) {
    auto& problems = out.report.problems;
    for (const auto& [index, radius] : {std::pair{parameter::start_radius, job.start_radius},
                                        std::pair{parameter::end_radius, job.end_radius}}) {
        if (!std::isfinite(radius)) continue;
        if (out.case_job && radius < 0) {
            problems.push_back(out.name(index, radius) +
                               ": a radius must be 0 (the centre of a solid plate) or above");
        } else if (!out.case_job && !in_range(index, radius)) {
            problems.push_back(out.name(index, radius) +
                               ": a radius must be above 0 (the plate equation divides by r)");
        }
    }
    if (out.case_job && job.start_radius == 0 && job.end_radius == 0) {
        problems.push_back(out.name(parameter::start_radius, job.start_radius) + " and " +
                           out.name(parameter::end_radius, job.end_radius) +
                           ": a solid plate has one radius 0, its centre, and the other its "
                           "outer edge");
    } else if (std::isfinite(job.start_radius) && job.start_radius == job.end_radius) {
        problems.push_back(out.name(parameter::start_radius, job.start_radius) + " equals " +
                           out.name(parameter::end_radius, job.end_radius) +
                           ": the plate has no width, so the radial step is 0/0");
    }
}

// Each value outside the range that its parameter admits; a value that is
// not finite has been named already.
void check_ranges(const plate_job_record& job, report_builder& out) {
    auto& problems = out.report.problems;
    if (out.checks(parameter::load_type) && !in_range(parameter::load_type, job.load_type)) {
        problems.push_back(out.name(parameter::load_type, job.load_type) +
                           " is no load type: 0 for a total force, 1 for a uniform pressure");
    }
    if (out.checks(parameter::boundary_type) &&
        !in_range(parameter::boundary_type, job.boundary_type)) {
        problems.push_back(out.name(parameter::boundary_type, job.boundary_type) +
                           " is no boundary type: 0, 1, 2 or 3 (plate_ctl run --help lists them)");
    }
    if (std::isfinite(job.elastic_modulus) &&
        !in_range(parameter::elastic_modulus, job.elastic_modulus)) {
        problems.push_back(out.name(parameter::elastic_modulus, job.elastic_modulus) +
                           ": the elastic modulus must be above 0");
    }
    if (std::isfinite(job.poisson_ratio) &&
        !in_range(parameter::poisson_ratio, job.poisson_ratio)) {
        problems.push_back(out.name(parameter::poisson_ratio, job.poisson_ratio) +
                           ": Poisson's ratio must lie strictly between -1 and 1 (the rigidity "
                           "divides by 1 - nu^2)");
    }
    if (std::isfinite(job.thickness) && !in_range(parameter::thickness, job.thickness)) {
        problems.push_back(out.name(parameter::thickness, job.thickness) +
                           ": the thickness must be above 0");
    }
    check_radii(job, out);
    if (!in_range(parameter::interval_count, job.interval_count)) {
        problems.push_back(out.name(parameter::interval_count, job.interval_count) +
                           ": the interval count must be 1 to " +
                           std::to_string(largest_interval_count) +
                           " (the solver takes ten steps an interval, counted in 32 bits)");
    }
}

// Valid values one by one can still overflow or vanish together: the
// rigidity, computed as the solver computes it, must be a finite positive
// number, since every curvature divides by it.
void check_rigidity(const plate_job_record& job, report_builder& out) {
    const double rigidity = flexural_rigidity(job);
    if (!std::isfinite(rigidity) || !(rigidity > 0)) {
        out.report.problems.push_back(
            "the flexural rigidity E h^3 / (12 (1 - nu^2)) of " +
            out.name(parameter::elastic_modulus, job.elastic_modulus) + " and " +
            out.name(parameter::thickness, job.thickness) + " comes to " + real_text(rigidity) +
            ", beyond the range of a double");
    }
}

std::string short_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// A solid plate given as an annulus with a tiny hole: the solver meets the
// start radius's boundary conditions at the hole's edge, so the values there
// are the hole's, and the rows near it converge only with many intervals.
void check_small_hole(const plate_job_record& job, report_builder& out) {
    if (out.case_job) return;
    if (job.boundary_type < 0 || job.boundary_type > 2) return;
    if (!small_start_radius(job.start_radius, job.end_radius)) return;
    const bool clamped = job.boundary_type != 1;
    std::string text =
        out.name(parameter::start_radius, job.start_radius) + " is below 1/100 of " +
        out.name(parameter::end_radius, job.end_radius) +
        ": the start radius is a small hole, " +
        (clamped ? "clamped (boundary type " + std::to_string(job.boundary_type) + ")"
                 : std::string("simply supported (boundary type 1)")) +
        ". Values near r0 are the hole's, not a solid plate's centre";
    if (clamped && std::isfinite(job.poisson_ratio) && job.poisson_ratio > -1) {
        text += " (Mr and sigma-r there up to 2/(1+nu) = " +
                short_text(2 / (1 + job.poisson_ratio)) + " times higher)";
    }
    text += ", and the rows near r0 need an interval_count of about end_radius/start_radius = " +
            short_text(job.end_radius / job.start_radius) +
            " to converge (docs/accuracy.md, \"Solid plates\")";
    out.report.warnings.push_back(text);
}

// What is worth a word before the job, never a refusal.
void add_warnings(const plate_job_record& job,
                  report_builder& out) {
    auto& warnings = out.report.warnings;
    if (std::isfinite(job.poisson_ratio) && job.poisson_ratio > 0.5 &&
        std::fabs(job.poisson_ratio) < 1) {
        warnings.push_back(out.name(parameter::poisson_ratio, job.poisson_ratio) +
                           ": Poisson's ratio above 0.5 is beyond that of any isotropic solid");
    }
    if (!out.case_job && job.boundary_type == 3) {
        warnings.push_back(out.name(parameter::boundary_type, job.boundary_type) +
                           ": no boundary conditions are met; the table continues from the state "
                           "that the solver's previous job left (zeros and NaNs in its first "
                           "job)");
    }
    check_small_hole(job, out);
}

// A case job's plate with a hole far smaller than the plate: the inner edge's
// conditions hold at the hole, so the values near it are the hole's, which a
// solid plate, with no inner edge at all, does not have.
void check_small_case_hole(const plate_job_record& job, const plate_case& plate,
                           report_builder& out) {
    const bool reversed = job.end_radius < job.start_radius;
    const double inner = reversed ? job.end_radius : job.start_radius;
    const double outer = reversed ? job.start_radius : job.end_radius;
    if (!plate.inner_edge || !small_start_radius(inner, outer)) return;
    const auto inner_index = reversed ? parameter::end_radius : parameter::start_radius;
    const auto outer_index = reversed ? parameter::start_radius : parameter::end_radius;
    out.report.warnings.push_back(
        out.name(inner_index, inner) + " is below 1/100 of " + out.name(outer_index, outer) +
        ": the inner edge is a small hole (inner_edge " + edge_support_name(*plate.inner_edge) +
        "), not a solid plate's centre, and the values near it are the hole's; for a solid "
        "plate give " + parameter_fields[inner_index].name + " 0 and leave inner_edge out");
}

// What the case lines say: their own problems, or those of the plate they
// describe, each a refusal that --force does not send past, since no solver
// computes such a case; and that the resident solver's three values are not
// used.
void check_case(const case_reading& reading, const plate_job_record& job, report_builder& out) {
    std::vector<std::string> problems = reading.problems;
    if (problems.empty()) problems = case_problems(*reading.plate, job.start_radius, job.end_radius);
    for (std::string& problem : problems) out.report.problems.push_back(std::move(problem));
    if (!problems.empty()) out.report.forcible = false;
    out.report.warnings.push_back(
        "a case job (inner_edge or outer_edge given): load_type, boundary_type and load "
        "(lines 2, 3 and 7) are not used; the case lines describe the plate's edges and loads");
    if (reading.problems.empty()) check_small_case_hole(job, *reading.plate, out);
}

// Case keys in a file that gives no edge: the job is the resident solver's,
// which reads none of them, so the loads they give are not on the plate.
void check_case_keys_unused(const std::string& bytes, report_builder& out) {
    for (const file_line& line : lines_after_parameters(bytes)) {
        if (!is_case_key(key_named(line.name))) continue;
        out.report.warnings.push_back(
            "line " + std::to_string(line.number) + " gives " + line.name +
            ", a case key, but no inner_edge or outer_edge makes this a case job: the resident "
            "solver's job reads no case line, and the lines after line 10 are notes");
    }
}

void add_unit_warnings(const plate_job_record& job, unit_system units, report_builder& out) {
    const unit_system values = units_of_values(job.elastic_modulus, job.thickness, units);
    if (values == units) return;
    const std::string modulus = out.name(parameter::elastic_modulus, job.elastic_modulus);
    const std::string what =
        units == unit_system::n_mm
            ? " is above 1e7, stiffer than any solid in N/mm^2 (steel is 206000): "
        : units == unit_system::lbf_in
            ? " is above 2e8, stiffer than any solid in psi (steel is 30e6): "
        : values == unit_system::n_mm
            ? " is below 1e6, softer than a solid in Pa (steel is 2.06e11): "
            : " is a rubber's modulus in Pa, on a plate " + real_text(job.thickness) +
                  " m thick: ";
    const std::string looks =
        values == unit_system::n_m      ? "the numbers look like N and m, so give --units N-m"
        : values == unit_system::lbf_in ? "the numbers look like lbf and in (steel is 30e6 psi), "
                                          "so give --units lbf-in"
                                        : "the numbers look like N and mm, so give --units N-mm";
    const std::string stay = units == unit_system::n_mm   ? "N and mm"
                             : units == unit_system::n_m ? "N and m"
                                                         : "lbf and in";
    out.report.warnings.push_back(modulus + what + looks + ", or every value in " + stay);
}

}  // namespace

// The modulus of any solid in N/mm2 lies below 1e7 (diamond's is about
// 1.2e6), in Pa above 1e6 (soft rubber's is about 1e6), and in psi below 2e8
// (diamond's is about 1.7e8). Metals in psi lie between 1e6 and 1e8
// (magnesium 6.5e6, steel 30e6, tungsten 59e6), where in Pa a modulus is a
// rubber's.
constexpr double largest_modulus_in_n_per_mm2 = 1e7;
constexpr double smallest_modulus_in_pa = 1e6;
constexpr double largest_modulus_in_psi = 2e8;
constexpr double smallest_metal_modulus_in_psi = 5e6;
constexpr double largest_metal_modulus_in_psi = 1e8;

unit_system units_of_values(double elastic_modulus, double thickness, unit_system named) {
    const double e = elastic_modulus;
    if (!std::isfinite(e) || !(e > 0)) return named;
    // A plate of a hundredth of an inch or more, of a metal in psi.
    const bool psi_and_inches = e >= smallest_metal_modulus_in_psi &&
                                e <= largest_metal_modulus_in_psi &&
                                std::isfinite(thickness) && thickness >= 0.01;
    switch (named) {
        case unit_system::n_mm:
            if (e <= largest_modulus_in_n_per_mm2) return named;
            return psi_and_inches ? unit_system::lbf_in : unit_system::n_m;
        case unit_system::n_m:
            if (e < smallest_modulus_in_pa) return unit_system::n_mm;
            // A rubber plate a tenth of a metre thick is rarer than a metal one
            // in inches.
            return psi_and_inches && thickness >= 0.1 ? unit_system::lbf_in : named;
        case unit_system::lbf_in:
            return e > largest_modulus_in_psi ? unit_system::n_m : named;
        case unit_system::none:
            break;
    }
    return named;
}

bool small_start_radius(double start_radius, double end_radius) {
    return start_radius > 0 && end_radius > 0 && std::isfinite(end_radius) &&
           start_radius < end_radius / 100;
}

parameter_report check_parameter_file(const std::string& bytes,
                                      std::optional<unit_system> units) {
    return check_parameter_file(prepare_job_file(bytes), units);
}

parameter_report check_parameter_file(const prepared_job& prepared,
                                      std::optional<unit_system> units) {
    const std::string& bytes = prepared.parameter_file;
    const parameter_cells& cells = prepared.cells;
    const plate_job_record job = values_read(cells);
    if (std::optional<std::string> layout = file_layout_problem(bytes)) {
        // Every cell the solver reads is the wrong one: the one problem says why.
        parameter_report report;
        report.problems.push_back(std::move(*layout));
        return report;
    }
    const case_reading reading = read_case_keys(bytes);
    report_builder out(cells, reading.plate.has_value());
    check_names_in_place(bytes, out);
    if (check_numbers_present(cells, out)) {
        check_whole_cells(cells, job, out);
        const bool all_finite = check_finite(job, out);
        check_ranges(job, out);
        if (out.report.problems.empty() && all_finite) check_rigidity(job, out);
        add_warnings(job, out);
        if (units) add_unit_warnings(job, *units, out);
    }
    if (reading.plate) {
        check_case(reading, job, out);
    } else {
        check_case_keys_unused(bytes, out);
    }
    return out.report;
}

std::vector<std::string> unit_warnings(const std::string& bytes, unit_system units) {
    return unit_warnings(prepare_job_file(bytes), units);
}

std::vector<std::string> unit_warnings(const prepared_job& prepared, unit_system units) {
    report_builder out(prepared.cells, false);
    add_unit_warnings(values_read(prepared.cells), units, out);
    return out.report.warnings;
}


}  // namespace plate
