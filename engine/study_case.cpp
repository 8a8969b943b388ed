#include "engine/study_case.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/interval_choice.h"
#include "engine/job_estimates.h"
#include "engine/parameter_check.h"
#include "engine/plate_error.h"

namespace plate {

bool holds_small_hole(const job_parameters& job) {
    return job.boundary_type >= 0 && job.boundary_type <= 2 &&
           small_start_radius(job.start_radius, job.end_radius);
}

namespace {

// The job at the interval count that meets the tolerance, or at the count
// the search reached where none does (`not_met` then says why), and its
// estimate there, from what the search came to. Another failure, or one
// before any count was tried, is the case's.
prepared_job job_for_tolerance(interval_search_outcome&& searched, error_estimate& estimate,
                               std::string& not_met) {
    if (searched.failure) {
        try {
            std::rethrow_exception(searched.failure);
        } catch (const plate_error& e) {
            if (e.status() != exit_failed || searched.choice.interval_count == 0) throw;
            not_met = e.what();
        }
    }
    estimate = searched.choice.estimate;
    return std::move(searched.choice.job);
}

// The same for one case searched alone.
prepared_job job_for_tolerance(const prepared_job& prepared, double tolerance,
                               const std::string& label, error_estimate& estimate,
                               std::string& not_met) {
    interval_search_outcome searched;
    try {
        searched.choice = choose_interval_count(prepared, tolerance, label, &searched.choice);
    } catch (...) {
        searched.failure = std::current_exception();
    }
    return job_for_tolerance(std::move(searched), estimate, not_met);
}

}  // namespace

namespace {

// The rest of a case once its job is solved and summarized: the chosen count,
// the tolerance's status, the estimate columns and the small-hole flag.
void finish_case(computed_case& out, summarized_job&& solved, const prepared_job& prepared,
                 const case_accuracy& accuracy, error_estimate estimate, bool estimated) {
    out.job = std::move(solved.job);
    case_summary& summary = out.summary;
    summary = solved.summary;
    summary.interval_count_chosen = out.job.parameters.interval_count;
    summary.tolerance_not_met = out.tolerance_not_met.empty() ? 0 : 1;
    if (accuracy.estimate) {
        if (!estimated) estimate = estimate_error(prepared);
        const double none = std::numeric_limits<double>::quiet_NaN();
        summary.est_err_w = estimate.available ? estimate.w.estimated : none;
        summary.est_err_mr = estimate.available ? estimate.mr.estimated : none;
        summary.est_err_sigma_r = estimate.available ? estimate.sigma_r.estimated : none;
    }
    summary.small_hole = holds_small_hole(out.job.parameters) ? 1 : 0;
}

// Outcomes as they come, handed on in the order of the cases' numbers.
class case_order {
public:
    case_order(std::size_t first, std::size_t end, const study_case_receiver& done)
        : first_(first), waiting_(end - first), done_(done) {}

    void take(study_case_outcome&& outcome) {
        waiting_[outcome.case_index - first_] = std::move(outcome);
        while (next_ < waiting_.size() && waiting_[next_]) {
            study_case_outcome ready = std::move(*waiting_[next_]);
            waiting_[next_].reset();
            ++next_;
            done_(ready);
        }
    }

private:
    std::size_t first_;
    std::vector<std::optional<study_case_outcome>> waiting_;
    const study_case_receiver& done_;
    std::size_t next_ = 0;
};

// A case made ready to shoot: its job at the interval count it is computed
// at, and, with a tolerance, the estimate there and why the tolerance could
// not be met (empty when it was).
struct ready_case {
    prepared_job prepared;
    error_estimate estimate;
    bool estimated = false;
    std::exception_ptr estimate_failure;  // what estimating it threw
    std::string tolerance_not_met;
};

ready_case make_ready(const study& s, std::size_t case_index, const case_accuracy& accuracy) {
    ready_case ready;
    ready.prepared = prepare_job_file(case_parameter_file(s, case_index));
    if (accuracy.tolerance > 0) {
        // A case that cannot meet the tolerance is computed at the count the
        // search reached and says so in its status; the study goes on.
        ready.prepared = job_for_tolerance(ready.prepared, accuracy.tolerance,
                                           case_label(s, case_index), ready.estimate,
                                           ready.tolerance_not_met);
        ready.estimated = true;
    }
    return ready;
}

// A case that failed before it was shot, handed over with its failure.
void hand_over_failure(std::size_t case_index, case_order& order) {
    study_case_outcome failed;
    failed.case_index = case_index;
    failed.failure = std::current_exception();
    order.take(std::move(failed));
}

// Cases [first, end) made ready with their estimates made side by side: the
// tolerance's searches together (choose_interval_counts), or the estimates of
// --accuracy in one estimate_jobs call. `ready[c - first]` is case c's, and
// `prepared[c - first]` false where it failed and was handed over.
void make_group_ready(const study& s, std::size_t first, std::size_t end,
                      const case_accuracy& accuracy, std::vector<ready_case>& ready,
                      std::vector<bool>& prepared, case_order& order) {
    std::vector<const prepared_job*> jobs;
    std::vector<std::size_t> case_of_job;
    std::vector<std::string> labels;
    for (std::size_t c = first; c < end; ++c) {
        try {
            ready[c - first].prepared = prepare_job_file(case_parameter_file(s, c));
            if (accuracy.tolerance > 0) labels.push_back(case_label(s, c));
            prepared[c - first] = true;
            jobs.push_back(&ready[c - first].prepared);
            case_of_job.push_back(c);
        } catch (...) {
            hand_over_failure(c, order);
        }
    }
    if (accuracy.tolerance > 0) {
        std::vector<interval_search_outcome> searched =
            choose_interval_counts(jobs.data(), jobs.size(), accuracy.tolerance, labels);
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            ready_case& r = ready[case_of_job[k] - first];
            try {
                // A case that cannot meet the tolerance is computed at the
                // count the search reached and says so in its status.
                r.prepared = job_for_tolerance(std::move(searched[k]), r.estimate,
                                               r.tolerance_not_met);
                r.estimated = true;
            } catch (...) {
                prepared[case_of_job[k] - first] = false;
                hand_over_failure(case_of_job[k], order);
            }
        }
    } else if (accuracy.estimate) {
        const std::vector<job_estimate_outcome> estimates =
            estimate_jobs(jobs.data(), jobs.size(), {true, false});
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            ready_case& r = ready[case_of_job[k] - first];
            r.estimate = estimates[k].estimates.rows;
            r.estimate_failure = estimates[k].failure;
            r.estimated = true;
        }
    }
}

// The cases of a group whose estimates are made together (see
// compute_study_cases).
constexpr std::size_t tolerance_group = 16;
constexpr std::size_t estimate_group = 256;

// Cases [first, end) made ready, then shot side by side, into `order`.
void compute_group(const study& s, std::size_t first, std::size_t end,
                   const case_accuracy& accuracy, bool keep_rows, case_order& order) {
    std::vector<ready_case> ready(end - first);
    std::vector<bool> prepared(end - first, false);
    make_group_ready(s, first, end, accuracy, ready, prepared, order);
    std::vector<const prepared_job*> jobs;
    std::vector<std::size_t> case_of_job;
    for (std::size_t c = first; c < end; ++c) {
        if (!prepared[c - first]) continue;
        jobs.push_back(&ready[c - first].prepared);
        case_of_job.push_back(c);
    }
    shoot_jobs(jobs.data(), jobs.size(), [&](std::size_t k, const shot_job& shot) {
        const ready_case& r = ready[case_of_job[k] - first];
        study_case_outcome outcome;
        outcome.case_index = case_of_job[k];
        try {
            outcome.computed.tolerance_not_met = r.tolerance_not_met;
            summarized_job solved = summarize_shot(shot, keep_rows);
            if (r.estimate_failure) std::rethrow_exception(r.estimate_failure);
            finish_case(outcome.computed, std::move(solved), r.prepared, accuracy, r.estimate,
                        r.estimated);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        order.take(std::move(outcome));
    });
}

}  // namespace

computed_case compute_study_case(const study& s, std::size_t case_index,
                                 const case_accuracy& accuracy, bool keep_rows) {
    const ready_case ready = make_ready(s, case_index, accuracy);
    computed_case out;
    out.tolerance_not_met = ready.tolerance_not_met;
    // The maxima over the whole plate, between the rows too.
    finish_case(out, solve_and_summarize(ready.prepared, keep_rows), ready.prepared, accuracy,
                ready.estimate, ready.estimated);
    return out;
}

void compute_study_cases(const study& s, std::size_t first, std::size_t end,
                         const case_accuracy& accuracy, bool keep_rows,
                         const study_case_receiver& done) {
    case_order order(first, end, done);
    // A tolerance's search for each case's interval count, or the estimate
    // of --accuracy, takes far longer than the case's shooting at the count
    // found: the cases then go in groups, so that the first are handed over
    // without waiting for the estimates of all the others. A group's
    // estimates are shot side by side, three shootings a case: a search's
    // group is small, since its cases may double a few times, each level
    // in flight together; an estimate's takes one level only.
    const std::size_t group = accuracy.tolerance > 0 ? tolerance_group
                              : accuracy.estimate    ? estimate_group
                                                     : end - first;
    for (std::size_t from = first; from < end; from += group) {
        compute_group(s, from, std::min(from + group, end), accuracy, keep_rows, order);
    }
}

}  // namespace plate
