#include "plate/parameter_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sys/ctl_error.h"
#include "sys/warning.h"
#include "resident/flag_file.h"
#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "plate/parameter_layout.h"

namespace plate_ctl {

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
    explicit report_builder(const parameter_cells& cells) : cells_(cells) {}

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

private:
    const parameter_cells& cells_;
};

// A cell without a number reads as 0 and the job runs on it: a pasted file
// with blanks instead of tabs reads as zeros throughout. Whether every cell
// holds one.
bool check_numbers_present(const parameter_cells& cells, parameter_report& report) {
    bool every_cell_has_a_number = true;
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (!holds_number(cells.text[i], field_at(i).integer)) {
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
        if (!std::isfinite(value)) {
            all_finite = false;
            out.report.problems.push_back(out.name(index, value) + " is not a finite number");
        }
    }
    return all_finite;
}

// Each value outside the range that its parameter admits; a value that is
// not finite has been named already.
void check_ranges(const plate_job_record& job, report_builder& out) {
    auto& problems = out.report.problems;
    if (!in_range(parameter::load_type, job.load_type)) {
        problems.push_back(out.name(parameter::load_type, job.load_type) +
                           " is no load type: 0 for a total force, 1 for a uniform pressure");
    }
    if (!in_range(parameter::boundary_type, job.boundary_type)) {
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
    for (const auto& [index, radius] : {std::pair{parameter::start_radius, job.start_radius},
                                        std::pair{parameter::end_radius, job.end_radius}}) {
        if (std::isfinite(radius) && !in_range(index, radius)) {
            problems.push_back(out.name(index, radius) +
                               ": a radius must be above 0 (the plate equation divides by r)");
        }
    }
    if (std::isfinite(job.start_radius) && job.start_radius == job.end_radius) {
        problems.push_back(out.name(parameter::start_radius, job.start_radius) + " equals " +
                           out.name(parameter::end_radius, job.end_radius) +
                           ": the plate has no width, so the radial step is 0/0");
    }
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

// What is worth a word before the job, never a refusal.
void add_warnings(const parameter_cells& cells, const plate_job_record& job,
                  report_builder& out) {
    auto& warnings = out.report.warnings;
    if (std::isfinite(job.poisson_ratio) && job.poisson_ratio > 0.5 &&
        std::fabs(job.poisson_ratio) < 1) {
        warnings.push_back(out.name(parameter::poisson_ratio, job.poisson_ratio) +
                           ": Poisson's ratio above 0.5 is beyond that of any isotropic solid");
    }
    if (job.boundary_type == 3) {
        warnings.push_back(out.name(parameter::boundary_type, job.boundary_type) +
                           ": no boundary conditions are met; the table continues from the state "
                           "that the solver's previous job left (zeros and NaNs in its first "
                           "job)");
    }
    // An integer cell stops at the first byte that is no digit: 4.5 is read as 4.
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (!field_at(i).integer) continue;
        char* end = nullptr;
        std::strtoll(cells.text[i], &end, 10);
        if (*end == '.' || *end == 'e' || *end == 'E') {
            warnings.push_back(out.name(i, cell_to_int32(cells.text[i])) +
                               ": a whole number is read up to the first byte that is no digit");
        }
    }
}

}  // namespace

parameter_report check_parameter_file(const std::string& bytes) {
    const parameter_cells cells = parameter_cells_from_bytes(bytes.data(), bytes.size());
    const plate_job_record job = values_read(cells);
    report_builder out(cells);
    if (!check_numbers_present(cells, out.report)) return out.report;
    const bool all_finite = check_finite(job, out);
    check_ranges(job, out);
    if (out.report.problems.empty() && all_finite) check_rigidity(job, out);
    add_warnings(cells, job, out);
    return out.report;
}

void refuse_or_warn(const parameter_report& report, bool force, const std::string& refusal,
                    const std::string& forced) {
    if (!report.problems.empty() && !force) {
        std::string message = refusal;
        for (const std::string& problem : report.problems) message += "\n  " + problem;
        throw ctl_error(exit_usage, message);
    }
    for (const std::string& problem : report.problems) {
        warn(forced + problem);
    }
    for (const std::string& warning : report.warnings) {
        warn(warning);
    }
}

}  // namespace plate_ctl
