// The three shootings that an error estimate compares, and what each gives:
// the job's ten iterations at its interval count N, the shooting settled at
// N, and settled at 2N (error_estimate.h says why these three). The rows'
// estimate reads each shooting's rows at the radii that N and 2N share; the
// maxima's estimate reads each one's summary over the whole plate. Both come
// from one integration of the table's rows a shooting, so that a caller that
// wants both (a tolerance's search) shoots each job three times, not six.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "solver/ten_iterations.h"

namespace plate {

// A row's w, slope, Mr and sigma-r, the columns the rows' estimate covers.
using estimated_row = std::array<double, 4>;

// What is taken of a shooting's rows: the rows themselves for the rows'
// estimate, the summary and peaks for the maxima's.
struct estimate_wants {
    bool rows = false;
    bool maxima = false;
};

// The most Newton iterations that the shooting part runs. Type 1 gains about
// a factor nu each, so at nu 0.5 some 55 of them reach the last bit.
constexpr int most_settling_iterations = 1000;

// The shootings, in the order every estimate makes them.
enum class estimate_shooting { ten_iterations, settled, settled_fine };
constexpr int estimate_shooting_count = 3;

// The interval count of a shooting of the job at `n` intervals (n or 2n),
// and which sampled rows the rows' estimate keeps of it (every one, or every
// second: the radii of the table at n).
std::int32_t shooting_interval_count(estimate_shooting shooting, std::int32_t n);
std::int64_t shooting_row_stride(estimate_shooting shooting);

// What one shooting gave.
struct estimate_shot {
    std::vector<estimated_row> rows;  // every stride-th sampled row, and the final one
    case_summary summary;             // the maxima over the whole plate
    iteration_outcome outcome{};      // a settled shooting's iterations
};

// The rows of the job that the process's record holds, shot for
// `interval_count` intervals (`step_count` steps), integrated once and taken
// as `wants` says. `parameters` are the job's as the summary's peaks read
// them; the record is left as the rows leave it.
estimate_shot take_shot_rows(const job_parameters& parameters, std::int32_t interval_count,
                             std::int32_t step_count, std::int64_t stride, estimate_wants wants);

// The record of `job` at `interval_count` intervals, fresh as solve makes it,
// with its constants derived and nothing shot. Returns the step count.
std::int32_t store_job_at(const prepared_job& job, std::int32_t interval_count);

// One shooting of a job of the resident solver's (no case job), on a fresh
// record, with its rows taken: the job's ten iterations, or the settling
// iterations (most_settling_iterations, stopping at the first repeat).
estimate_shot shoot_for_estimate(const prepared_job& job, std::int32_t n,
                                 estimate_shooting shooting, estimate_wants wants);

// A case job's rows at `interval_count` intervals, every `stride`-th sampled
// one and the final one, taken as `wants` says. Its edges are met by
// superposition, which leaves no iteration to settle: its settled shooting
// is its shooting at N.
estimate_shot case_rows_for_estimate(const prepared_job& job, std::int32_t interval_count,
                                     std::int64_t stride, estimate_wants wants);

}  // namespace plate
