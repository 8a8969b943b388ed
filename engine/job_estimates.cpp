#include "engine/job_estimates.h"

#include "engine/estimate_shots.h"

namespace plate {

namespace {

// The estimates that `wants` asks for, from the three shootings of a job
// that may have them.
job_estimates estimates_from(const prepared_job& job, estimate_wants wants,
                             const estimate_shot& ten, const estimate_shot& settled,
                             const estimate_shot& fine) {
    job_estimates out;
    if (wants.rows) out.rows = estimate_from_shots(job.parameters, ten, settled, fine);
    if (wants.maxima) {
        out.maxima =
            summary_error_from_shots(job.parameters, ten.summary, settled.summary, fine.summary);
    }
    return out;
}

// What a job without an estimate says of it, in both.
job_estimates none_for(const prepared_job& job, const std::string& why) {
    job_estimates out;
    out.rows = no_estimate(job.parameters.interval_count, why);
    out.maxima.unavailable = why;
    return out;
}

}  // namespace

job_estimates estimate_rows_and_maxima(const prepared_job& job) {
    const std::string why = why_no_estimate(job.parameters);
    if (!why.empty()) return none_for(job, why);
    const std::int32_t n = job.parameters.interval_count;
    const estimate_wants both{true, true};
    if (job.parameters.case_job) {
        // Met by superposition: its settled shooting is its shooting at N.
        const estimate_shot ten = case_rows_for_estimate(job, n, 1, both);
        return estimates_from(job, both, ten, ten, case_rows_for_estimate(job, 2 * n, 2, both));
    }
    const estimate_shot ten = shoot_for_estimate(job, n, estimate_shooting::ten_iterations, both);
    const estimate_shot settled = shoot_for_estimate(job, n, estimate_shooting::settled, both);
    return estimates_from(job, both, ten, settled,
                          shoot_for_estimate(job, n, estimate_shooting::settled_fine, both));
}

}  // namespace plate
