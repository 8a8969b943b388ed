#include "engine/maxima_error.h"

#include <cmath>

#include "engine/error_estimate.h"
#include "job/plate_job.h"

namespace plate {

namespace {

// The maxima that a summary holds, by their quantity index; the radii between
// them are not estimated.
const int estimated_quantities[] = {
    summary_quantity_index::max_abs_w,       summary_quantity_index::max_abs_mr,
    summary_quantity_index::max_abs_sigma_r, summary_quantity_index::max_abs_pe,
    summary_quantity_index::max_abs_mt,      summary_quantity_index::max_abs_sigma_t,
    summary_quantity_index::max_sigma_vm,    summary_quantity_index::max_sigma_tresca};

}  // namespace

summary_error estimate_summary_error(const prepared_job& job) {
    const std::int32_t n = job.parameters.interval_count;
    summary_error out;
    out.unavailable = why_no_estimate(job.parameters);
    if (!out.unavailable.empty()) return out;
    const estimate_wants maxima{false, true};
    if (job.parameters.case_job) {
        // Met by superposition: nothing to settle.
        const estimate_shot ten = case_rows_for_estimate(job, n, 1, maxima);
        return summary_error_from_shots(job.parameters, ten.summary, ten.summary,
                                        case_rows_for_estimate(job, 2 * n, 2, maxima).summary);
    }
    const estimate_shot ten = shoot_for_estimate(job, n, estimate_shooting::ten_iterations, maxima);
    const estimate_shot settled = shoot_for_estimate(job, n, estimate_shooting::settled, maxima);
    return summary_error_from_shots(
        job.parameters, ten.summary, settled.summary,
        shoot_for_estimate(job, n, estimate_shooting::settled_fine, maxima).summary);
}

summary_error summary_error_from_shots(const job_parameters& job, const case_summary& ten,
                                       const case_summary& settled, const case_summary& fine) {
    summary_error out;
    const std::int32_t n = job.interval_count;
    out.summary = ten;
    for (const int q : estimated_quantities) {
        const double value = summary_quantity(out.summary, q);
        const double at_settled = summary_quantity(settled, q);
        const double discretisation = ((at_settled - summary_quantity(fine, q)) * 16.0) / 15.0;
        double error = std::fabs(discretisation) + std::fabs(value - at_settled);
        if (job.case_job) {
            error = error + std::fabs(value) * case_rounding_share(step_count_for(n));
        }
        if (!std::isfinite(value) || !std::isfinite(error)) {
            out.unavailable = std::string(summary_quantity_names[q]) +
                              " or its estimate is not finite: no estimate";
            return out;
        }
        out.error[static_cast<std::size_t>(q)] = error;
    }
    out.available = true;
    return out;
}

}  // namespace plate
