// The interval count that a tolerance asks for: the job doubled until the
// estimated error of its rows and of its maxima is within the tolerance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/maxima_error.h"
#include "engine/solve_job.h"

namespace plate {

// The interval count that a tolerance asks for, and the estimate there.
struct interval_choice {
    prepared_job job;  // the job with that interval_count
    std::int32_t interval_count = 0;
    error_estimate estimate;
    double maxima_error = 0;  // the largest relative error of the plate's maxima there
    // The estimate of the maxima there, where the count met the tolerance
    // (estimate_summary_error of `job`, made in the search).
    summary_error maxima;
};

// Starts from the file's interval_count (10 when it is below 1) and doubles
// it until the estimated error of w, Mr and sigma-r, each relative to its
// column's largest magnitude, and that of each of the plate's maxima
// (maxima_error.h), relative to the maximum, are at most `tolerance`. Throws a failure
// (status 1) that says why when no count can reach it: the shooting's part
// alone is above the tolerance (type 1 leaves a residual that no step
// removes), the error stops falling (rounding is reached: a doubling no longer
// halves it), twice the count would pass the solver's limit, or the job has
// no estimate. `what` names the job in the message. With `last_tried`, the
// job and estimate at every interval count tried are left there, so that a
// caller that goes on where the tolerance cannot be met (a study's case)
// has the job at the count the search reached.
interval_choice choose_interval_count(const prepared_job& job, double tolerance,
                                      const std::string& what = "",
                                      interval_choice* last_tried = nullptr);

// The search of choose_interval_count one interval count at a time, for a
// caller that estimates the jobs of several searches together: job() is the
// job at the count to estimate, take() its estimates there. take() returns
// true when they meet the tolerance (choice() is then the answer), false
// when the count is doubled (job() is then the next one), and throws, as
// choose_interval_count does, when no count can meet it; `last_tried` is
// left as choose_interval_count leaves it.
class interval_search {
public:
    interval_search(const prepared_job& job, double tolerance, const std::string& what);

    const prepared_job& job() const { return choice_.job; }
    bool take(const error_estimate& rows, const summary_error& maxima,
              interval_choice* last_tried);
    const interval_choice& choice() const { return choice_; }

private:
    void try_count(std::int32_t n);

    prepared_job original_;
    double tolerance_;
    std::int32_t boundary_type_;
    std::string wanted_;
    double hole_ = 0;   // a small hole's radius, or 0
    double plate_ = 0;  // the plate's radius
    double previous_ = std::numeric_limits<double>::infinity();
    int slow_ = 0;      // doublings in a row that did not halve the error
    interval_choice choice_;
};

// What choose_interval_count gives a job of several searched together: the
// choice, or the exception it throws (`failure`), `choice` then holding what
// it leaves in `last_tried`.
struct interval_search_outcome {
    interval_choice choice;
    std::exception_ptr failure;
};

// choose_interval_count for each of `count` jobs, `what[i]` naming job i, the
// searches one interval count at a time side by side: every job's estimates
// at its current count from one estimate_jobs call, then each job meets the
// tolerance, gives up or doubles by the rules of interval_search, until no
// search is left. Each outcome is the job's searched alone, bit for bit and
// word for word.
std::vector<interval_search_outcome> choose_interval_counts(const prepared_job* const* jobs,
                                                            std::size_t count, double tolerance,
                                                            const std::vector<std::string>& what);

// "interval_count 40 meets --tolerance 1e-08 (estimated largest relative
// error of w, Mr and sigma_r 1.6e-10, of the plate's maxima 2e-10)", for
// standard error.
std::string choice_words(const interval_choice& choice, double tolerance);

// The largest estimated error of the maxima, each relative to its maximum
// (infinite for a maximum of 0 with an error that is not).
double largest_relative_maximum_error(const summary_error& estimate);

}  // namespace plate
