// How far a job's table is from the plate's exact solution, estimated from
// the job itself, in two parts:
//
// - discretisation: the same job at twice the intervals, compared at the radii
//   both tables share. Classical Runge-Kutta's error falls with the fourth
//   power of the step, so the table at N is off by about
//   (y_N - y_2N) * 16 / 15;
// - shooting: the job's ten Newton iterations against the same iteration
//   continued until its value settles (repeats to the bit) or a limit. Types 0
//   and 2 are linear in their free value and settle within the ten; type 1
//   converges linearly, and this part is its whole error.
//
// The discretisation part compares the settled solutions, so that the
// shooting's residual does not pass for a step error. Both parts are computed
// in this process with the solver's own code, as solve computes a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/estimate_shots.h"
#include "engine/solve_job.h"
#include "engine/units.h"

namespace plate {

// What one column's error is estimated to be, in the column's own unit.
struct column_error {
    double estimated = 0;       // the largest |both parts|, row by row, over the table
    double discretisation = 0;  // the largest |(y_N - y_2N) * 16 / 15|
    double shooting = 0;        // the largest |y_ten - y_settled|
    double rounding = 0;        // a case job's: the rounding of its steps (case_rounding_share)
    double largest = 0;         // the largest |y| of the column in the job's table
    // Every |y| of the column is a rounding residue, a few ulps of the values
    // it is integrated from (a slope held at 0 at both rows of a table of one
    // interval): its largest magnitude is no measure of its error.
    bool zero_to_rounding = false;

    // The estimate relative to the column's largest magnitude (0 for a column
    // of zeros whose estimate is 0, or one zero to rounding; infinite for a
    // column of zeros whose estimate is not).
    double relative() const;
    double relative_shooting() const;
    // "discretisation" or "shooting": the larger part.
    const char* dominant() const;
};

struct error_estimate {
    bool available = false;
    std::string unavailable;  // why not, when it is not
    std::int32_t interval_count = 0;
    column_error w, slope, mr, sigma_r;
    int shooting_iterations = 0;   // what the settling iterations at N integrated
    bool shooting_settled = false; // whether its value repeated within the limit
    bool superposition = false;    // a case job: its edges met with no shooting
};

// What the rounding of `step_count` steps may leave of a case job's values,
// relative to their size. A case job meets its edges exactly, with no
// shooting residual, and where its steps' own error is as small as rounding
// (many steps, or a solid plate's central span, which is solved exactly) the
// tables at N and 2N differ by rounding alone, which is no bound of it: this
// share, 4 n eps, is added to the estimate. The radius that the steps
// accumulate drifts by up to n eps of the end radius, and a deflection that
// grows with its fourth power moves four times as much.
double case_rounding_share(std::int32_t step_count);

// The estimate for the job that the bytes of a parameter file describe
// (boundary types 0, 1 and 2; another type continues a previous job and has
// none). Unavailable, and saying why, when twice the file's interval_count
// passes the solver's limit, the type has none, or a table holds values that
// are not finite.
error_estimate estimate_error(const prepared_job& job);
error_estimate estimate_error(const std::string& parameter_file);

// The estimate from a job's three shootings at its interval count, for a
// job that may have one (why_no_estimate is empty): the rows of each, their
// settled shooting's iterations, and what estimate_error then finds of them.
error_estimate estimate_from_shots(const job_parameters& job, const estimate_shot& ten,
                                   const estimate_shot& settled, const estimate_shot& fine);

// The estimate of a job that has none, and why (why_no_estimate).
error_estimate no_estimate(std::int32_t interval_count, const std::string& why);

// The largest relative estimate of w, Mr and sigma-r, the columns a tolerance
// holds; and the largest of their shooting parts alone.
double largest_relative_error(const error_estimate& estimate);
double largest_relative_shooting_error(const error_estimate& estimate);

// The block that --accuracy prints on standard error: a line for each of w,
// slope, Mr and sigma-r with the estimated largest absolute error, its unit,
// the error relative to the column's largest magnitude and the part that
// dominates; or the one line that says why there is no estimate.
std::string accuracy_block(const error_estimate& estimate, unit_system units);

// The same figures as lines for the workbook's parameters sheet.
std::vector<result_figure> accuracy_figures(const error_estimate& estimate, unit_system units);

// Why a job has no estimate: a boundary type that continues a previous job,
// or an interval count that cannot be doubled within the solver's limit;
// empty when it may have one.
std::string why_no_estimate(const job_parameters& job);

// The figure of an estimate in messages: "%.2g", "1.6e-10".
std::string number_text(double value);

// The parameter file with interval_count replaced by `interval_count`, laid
// out afresh from the value cells as the solver reads them.
std::string with_interval_count(const std::string& parameter_file, std::int32_t interval_count);

}  // namespace plate
