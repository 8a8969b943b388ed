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

namespace plate_ctl {

namespace {

// The parameters in file order, from line 2 on.
const char* const parameter_names[parameter_cell_count] = {
    "load_type",     "boundary_type", "elastic_modulus", "poisson_ratio", "thickness",
    "load",          "start_radius",  "end_radius",      "interval_count"};
constexpr bool integer_parameter[parameter_cell_count] = {true,  true,  false, false, false,
                                                          false, false, false, true};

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
        return "line " + std::to_string(index + 2) + ", " + parameter_names[index] + " " +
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

}  // namespace

plate_job_record parameters_read(const std::string& bytes) {
    return values_read(parameter_cells_from_bytes(bytes.data(), bytes.size()));
}

parameter_report check_parameter_file(const std::string& bytes) {
    const parameter_cells cells = parameter_cells_from_bytes(bytes.data(), bytes.size());
    const plate_job_record job = values_read(cells);
    report_builder out(cells);
    auto& problems = out.report.problems;
    auto& warnings = out.report.warnings;

    // A cell without a number reads as 0 and the job runs on it: a pasted file
    // with blanks instead of tabs reads as zeros throughout.
    bool every_cell_has_a_number = true;
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (!holds_number(cells.text[i], integer_parameter[i])) {
            every_cell_has_a_number = false;
            problems.push_back(
                "line " + std::to_string(i + 2) + ", " + parameter_names[i] +
                ": the third cell " +
                (cells.text[i][0] == '\0' ? std::string("is empty or missing")
                                          : "holds no number: " + quote_bytes(cells.text[i])) +
                ", which the solver reads as 0 (cells are separated by tabs, not blanks)");
        }
    }
    if (!every_cell_has_a_number) return out.report;

    // The real values, index and value, in file order.
    const std::pair<int, double> reals[] = {
        {2, job.elastic_modulus}, {3, job.poisson_ratio}, {4, job.thickness},
        {5, job.load},            {6, job.start_radius},  {7, job.end_radius}};
    bool all_finite = true;
    for (const auto& [index, value] : reals) {
        if (!std::isfinite(value)) {
            all_finite = false;
            problems.push_back(out.name(index, value) + " is not a finite number");
        }
    }

    if (job.load_type != 0 && job.load_type != 1) {
        problems.push_back(out.name(0, job.load_type) +
                           " is no load type: 0 for a total force, 1 for a uniform pressure");
    }
    if (job.boundary_type < 0 || job.boundary_type > 3) {
        problems.push_back(out.name(1, job.boundary_type) +
                           " is no boundary type: 0, 1, 2 or 3 (plate_ctl run --help lists them)");
    }
    if (std::isfinite(job.elastic_modulus) && !(job.elastic_modulus > 0)) {
        problems.push_back(out.name(2, job.elastic_modulus) +
                           ": the elastic modulus must be above 0");
    }
    if (std::isfinite(job.poisson_ratio) && !(std::fabs(job.poisson_ratio) < 1)) {
        problems.push_back(out.name(3, job.poisson_ratio) +
                           ": Poisson's ratio must lie strictly between -1 and 1 (the rigidity "
                           "divides by 1 - nu^2)");
    }
    if (std::isfinite(job.thickness) && !(job.thickness > 0)) {
        problems.push_back(out.name(4, job.thickness) + ": the thickness must be above 0");
    }
    for (const int index : {6, 7}) {
        const double radius = index == 6 ? job.start_radius : job.end_radius;
        if (std::isfinite(radius) && !(radius > 0)) {
            problems.push_back(out.name(index, radius) +
                               ": a radius must be above 0 (the plate equation divides by r)");
        }
    }
    if (std::isfinite(job.start_radius) && job.start_radius == job.end_radius) {
        problems.push_back(out.name(6, job.start_radius) + " equals " +
                           out.name(7, job.end_radius) +
                           ": the plate has no width, so the radial step is 0/0");
    }
    if (job.interval_count < 1 || job.interval_count > largest_interval_count) {
        problems.push_back(out.name(8, job.interval_count) + ": the interval count must be 1 to " +
                           std::to_string(largest_interval_count) +
                           " (the solver takes ten steps an interval, counted in 32 bits)");
    }

    // Valid values one by one can still overflow or vanish together: the
    // rigidity, computed as the solver computes it, must be a finite positive
    // number, since every curvature divides by it.
    if (problems.empty() && all_finite) {
        const double rigidity = flexural_rigidity(job);
        if (!std::isfinite(rigidity) || !(rigidity > 0)) {
            problems.push_back("the flexural rigidity E h^3 / (12 (1 - nu^2)) of " +
                               out.name(2, job.elastic_modulus) + " and " +
                               out.name(4, job.thickness) + " comes to " + real_text(rigidity) +
                               ", beyond the range of a double");
        }
    }

    if (std::isfinite(job.poisson_ratio) && job.poisson_ratio > 0.5 &&
        std::fabs(job.poisson_ratio) < 1) {
        warnings.push_back(out.name(3, job.poisson_ratio) +
                           ": Poisson's ratio above 0.5 is beyond that of any isotropic solid");
    }
    if (job.boundary_type == 3) {
        warnings.push_back(out.name(1, job.boundary_type) +
                           ": no boundary conditions are met; the table continues from the state "
                           "that the solver's previous job left (zeros and NaNs in its first "
                           "job)");
    }
    // An integer cell stops at the first byte that is no digit: 4.5 is read as 4.
    for (int i = 0; i < parameter_cell_count; ++i) {
        if (!integer_parameter[i]) continue;
        char* end = nullptr;
        std::strtoll(cells.text[i], &end, 10);
        if (*end == '.' || *end == 'e' || *end == 'E') {
            warnings.push_back(out.name(i, cell_to_int32(cells.text[i])) +
                               ": a whole number is read up to the first byte that is no digit");
        }
    }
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
