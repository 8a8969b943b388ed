#include "engine/study_case.h"

#include <limits>
#include <utility>

#include "engine/error_estimate.h"
#include "engine/interval_choice.h"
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
// estimate there.
prepared_job job_for_tolerance(const prepared_job& prepared, double tolerance,
                               const std::string& label, error_estimate& estimate,
                               std::string& not_met) {
    interval_choice reached;
    try {
        interval_choice choice = choose_interval_count(prepared, tolerance, label, &reached);
        reached = std::move(choice);
    } catch (const plate_error& e) {
        if (e.status() != exit_failed || reached.interval_count == 0) throw;
        not_met = e.what();
    }
    estimate = reached.estimate;
    return std::move(reached.job);
}

}  // namespace

computed_case compute_study_case(const study& s, std::size_t case_index,
                                 const case_accuracy& accuracy, bool keep_rows) {
    computed_case out;
    prepared_job prepared = prepare_job_file(case_parameter_file(s, case_index));
    error_estimate estimate;
    bool estimated = false;
    if (accuracy.tolerance > 0) {
        // A case that cannot meet the tolerance is computed at the count the
        // search reached and says so in its status; the study goes on.
        prepared = job_for_tolerance(prepared, accuracy.tolerance, case_label(s, case_index),
                                     estimate, out.tolerance_not_met);
        estimated = true;
    }
    // The maxima over the whole plate, between the rows too.
    summarized_job solved = solve_and_summarize(prepared, keep_rows);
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
    return out;
}

}  // namespace plate
