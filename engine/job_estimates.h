// A job's two error estimates, of its rows (error_estimate.h) and of its
// maxima (maxima_error.h), from one set of the three shootings that both
// compare: every row of a shooting goes to the rows kept for the one and to
// the summary and peaks of the other.
#pragma once

#include "engine/error_estimate.h"
#include "engine/maxima_error.h"
#include "engine/solve_job.h"

namespace plate {

struct job_estimates {
    error_estimate rows;
    summary_error maxima;
};

// estimate_error(job) and estimate_summary_error(job), bit for bit and word
// for word, from three shootings rather than six.
job_estimates estimate_rows_and_maxima(const prepared_job& job);

}  // namespace plate
