#include "engine/interval_choice.h"

#include <cmath>
#include <limits>
#include <optional>

#include "engine/job_estimates.h"
#include "engine/parameter_layout.h"
#include "engine/plate_error.h"

namespace plate {

double largest_relative_maximum_error(const summary_error& estimate) {
    double largest = 0;
    for (int q = 0; q < summary_quantity_count; ++q) {
        const double error = estimate.error[static_cast<std::size_t>(q)];
        if (error == 0) continue;  // the radii, and maxima known exactly
        const double value = summary_quantity(estimate.summary, q);
        largest = std::fmax(largest, value > 0 ? error / value
                                               : std::numeric_limits<double>::infinity());
    }
    return largest;
}

namespace {

// The radius of a small hole in the plate, where the start radius (or a case
// job's inner edge) is below a hundredth of the plate's radius: the values
// near it form a boundary layer that the steps resolve only once they are
// about as short as the hole, at an interval count of about the ratio of the
// radii. 0 for any other plate.
double small_hole_of(const job_parameters& job) {
    const double hole = std::fmin(job.start_radius, job.end_radius);
    const double plate = std::fmax(job.start_radius, job.end_radius);
    const bool hole_at_start = job.case_job ? job.case_job->inner_edge.has_value()
                                            : job.start_radius < job.end_radius;
    if (!hole_at_start || !(hole > 0) || !(hole < plate / 100) || !std::isfinite(plate)) return 0;
    return hole;
}

// Where the estimate is no more than what the rounding of the steps leaves:
// doubling the intervals then adds rounding as fast as it removes step error.
bool at_rounding_level(double relative_error, std::int32_t interval_count) {
    return relative_error <= 10 * case_rounding_share(step_count_for(interval_count));
}

// Doublings in a row that do not halve the error, above rounding, before the
// search gives up: the steps have not reached the error's fourth-power fall.
constexpr int most_slow_doublings = 3;

// Throws when the error has stopped falling with the doublings: at once
// where it is at the rounding of the steps, after a few doublings that did
// not halve it otherwise, naming a small hole's boundary layer where there
// is one. `slow` counts those doublings.
void give_up_if_not_falling(const std::string& wanted, double error, double previous,
                            std::int32_t n, double hole, double plate, int& slow) {
    if (!(error > previous / 2)) {
        slow = 0;
        return;
    }
    const std::string stops = wanted + " cannot be met: the estimated relative error stops "
                                       "falling near " +
                              number_text(error) + " at interval_count " + std::to_string(n);
    if (at_rounding_level(error, n)) {
        throw plate_error(exit_failed, stops + ", where rounding outweighs the step");
    }
    if (++slow < most_slow_doublings) return;
    throw plate_error(
        exit_failed,
        stops + (hole > 0 ? ", well above rounding: the small hole's boundary layer (a hole of " +
                                number_text(hole) + " in a plate of " + number_text(plate) +
                                ") is not resolved; a solid plate is a case job with a radius "
                                "of 0 (docs/cases.md)"
                          : ", well above rounding: the steps do not yet resolve the plate; "
                            "give a larger interval_count to start from"));
}

}  // namespace

interval_search::interval_search(const prepared_job& job, double tolerance,
                                 const std::string& what)
    : tolerance_(tolerance), boundary_type_(job.parameters.boundary_type) {
    const std::string prefix = what.empty() ? "--tolerance " : what + ": --tolerance ";
    wanted_ = prefix + number_text(tolerance);
    std::int32_t n = job.parameters.interval_count;
    if (n < 1) n = 10;
    // A small hole's boundary layer is resolved near the interval count that
    // the small-hole warning names: the search starts there.
    hole_ = small_hole_of(job.parameters);
    plate_ = std::fmax(job.parameters.start_radius, job.parameters.end_radius);
    if (hole_ > 0) {
        const double ratio = std::ceil(plate_ / hole_);
        if (ratio > n && ratio <= largest_interval_count / 2) n = static_cast<std::int32_t>(ratio);
    }
    original_ = job;
    try_count(n);
}

void interval_search::try_count(std::int32_t n) {
    choice_ = interval_choice{};
    choice_.job = with_interval_count(original_, n);
    choice_.interval_count = n;
}

bool interval_search::take(const error_estimate& rows, const summary_error& maxima,
                           interval_choice* last_tried) {
    const std::int32_t n = choice_.interval_count;
    choice_.estimate = rows;
    if (last_tried != nullptr) *last_tried = choice_;
    if (!choice_.estimate.available) {
        throw plate_error(exit_failed, wanted_ + " cannot be met at interval_count " +
                                         std::to_string(n) + ": " + choice_.estimate.unavailable);
    }
    // The rows' error, and that of the plate's maxima, which may lie
    // between the rows.
    if (!maxima.available) {
        throw plate_error(exit_failed, wanted_ + " cannot be met at interval_count " +
                                           std::to_string(n) + ": " + maxima.unavailable);
    }
    choice_.maxima_error = largest_relative_maximum_error(maxima);
    const double error = std::fmax(largest_relative_error(choice_.estimate), choice_.maxima_error);
    if (error <= tolerance_) {
        choice_.maxima = maxima;
        return true;
    }
    const double shooting = largest_relative_shooting_error(choice_.estimate);
    if (shooting > tolerance_) {
        throw plate_error(exit_failed,
                        wanted_ + " cannot be met: " +
                            (boundary_type_ == 1 ? "the shooting's ten Newton iterations alone leave "
                                                   "an estimated relative error of " +
                                                       number_text(shooting) +
                                                       ", which no interval count removes (boundary "
                                                       "type 1 converges linearly)"
                                                 : "the shooting's value settles no closer than " +
                                                       number_text(shooting) +
                                                       " relative: rounding limits this plate"));
    }
    give_up_if_not_falling(wanted_, error, previous_, n, hole_, plate_, slow_);
    previous_ = error;
    if (n > largest_interval_count / 4) {
        throw plate_error(exit_failed, wanted_ + " cannot be met within the solver's limit of " +
                                         std::to_string(largest_interval_count) +
                                         " intervals (estimated relative error " +
                                         number_text(error) + " at interval_count " +
                                         std::to_string(n) + ")");
    }
    try_count(n * 2);
    return false;
}

interval_choice choose_interval_count(const prepared_job& job, double tolerance,
                                      const std::string& what, interval_choice* last_tried) {
    interval_search search(job, tolerance, what);
    for (;;) {
        const job_estimates estimates = estimate_rows_and_maxima(search.job());
        if (search.take(estimates.rows, estimates.maxima, last_tried)) return search.choice();
    }
}

std::vector<interval_search_outcome> choose_interval_counts(const prepared_job* const* jobs,
                                                            std::size_t count, double tolerance,
                                                            const std::vector<std::string>& what) {
    std::vector<interval_search_outcome> out(count);
    std::vector<std::optional<interval_search>> searches(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            searches[i].emplace(*jobs[i], tolerance, what[i]);
        } catch (...) {
            out[i].failure = std::current_exception();
        }
    }
    for (;;) {
        std::vector<std::size_t> searching;
        std::vector<const prepared_job*> at_count;
        for (std::size_t i = 0; i < count; ++i) {
            if (!searches[i]) continue;
            searching.push_back(i);
            at_count.push_back(&searches[i]->job());
        }
        if (searching.empty()) return out;
        const std::vector<job_estimate_outcome> estimates =
            estimate_jobs(at_count.data(), at_count.size(), {true, true});
        for (std::size_t k = 0; k < searching.size(); ++k) {
            const std::size_t i = searching[k];
            try {
                if (estimates[k].failure) std::rethrow_exception(estimates[k].failure);
                const job_estimates& found = estimates[k].estimates;
                if (!searches[i]->take(found.rows, found.maxima, &out[i].choice)) continue;
                out[i].choice = searches[i]->choice();
            } catch (...) {
                out[i].failure = std::current_exception();
            }
            searches[i].reset();
        }
    }
}

std::string choice_words(const interval_choice& choice, double tolerance) {
    return "interval_count " + std::to_string(choice.interval_count) + " meets --tolerance " +
           number_text(tolerance) + " (estimated largest relative error of w, Mr and sigma_r " +
           number_text(largest_relative_error(choice.estimate)) + ", of the plate's maxima " +
           number_text(choice.maxima_error) + ")";
}

}  // namespace plate
