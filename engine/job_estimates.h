// A job's two error estimates, of its rows (error_estimate.h) and of its
// maxima (maxima_error.h), from one set of the three shootings that both
// compare: every row of a shooting goes to the rows kept for the one and to
// the summary and peaks of the other.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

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

// What estimate_jobs gives of a job: the estimates `wants` asks for, or the
// exception that estimating it alone would have thrown.
struct job_estimate_outcome {
    job_estimates estimates;
    std::exception_ptr failure;
};

// The estimates of `count` jobs, each what estimate_error (wants.rows),
// estimate_summary_error (wants.maxima) or both give the job alone, bit for
// bit and word for word, with every job's three shootings side by side in
// one shoot_cases call (several in flight on one core, the job's ten
// iterations beside the settled ones). Each shooting's rows are integrated
// as it ends and kept until the job's other two are in: 4 doubles a row and
// a shooting where the rows are wanted, so the jobs go in batches of at most
// `most_rows` such rows (64 MiB at most_batch_rows), and a job with more
// than that is estimated alone. A case job, met by superposition, has no
// shooting to share lanes with and is estimated alone.
constexpr std::size_t most_batch_rows = std::size_t{1} << 21;
std::vector<job_estimate_outcome> estimate_jobs(const prepared_job* const* jobs, std::size_t count,
                                                estimate_wants wants,
                                                std::size_t most_rows = most_batch_rows);

}  // namespace plate
