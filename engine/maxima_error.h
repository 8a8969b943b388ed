// How far a job's maxima (the summary's largest |w|, |Mr|, stresses and
// pitch error) are from those of the plate's exact solution, estimated as the
// error of its rows is (error_estimate.h): the discretisation part from the
// same job at twice the intervals, both with the shooting settled, times
// 16/15; the shooting part from the job's ten Newton iterations against the
// iteration settled. A design that counts this error against its limits
// answers for the exact plate, not only for its table.
#pragma once

#include <array>
#include <string>

#include "engine/solve_job.h"
#include "engine/study_summary.h"

namespace plate {

struct summary_error {
    bool available = false;
    std::string unavailable;  // why not, when it is not
    case_summary summary;     // the job itself: ten iterations at its interval count
    // For each summary quantity (summary_quantity_index), the estimated error
    // of its value: |discretisation| + |shooting|; 0 for the radii.
    std::array<double, summary_quantity_count> error{};
};

// The summary of `job` (boundary types 0, 1 and 2) with the estimated error of
// each of its maxima. Unavailable, and saying why, when twice the job's
// interval_count passes the solver's limit, the type continues a previous
// job, or a maximum or its estimate is not finite.
summary_error estimate_summary_error(const prepared_job& job);

// The same from the summaries of the job's three shootings at its interval
// count (estimate_shots.h), for a job that may have an estimate
// (why_no_estimate is empty).
summary_error summary_error_from_shots(const job_parameters& job, const case_summary& ten,
                                       const case_summary& settled, const case_summary& fine);

}  // namespace plate
