#include "job/plate_job.h"

std::int32_t step_count_for(std::int32_t interval_count) {
    // Unsigned arithmetic wraps by definition; the conversion back gives the
    // two's-complement result on every compiler this code is built with.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(interval_count) * 10u);
}

std::int32_t result_row_count(std::int32_t step_count) {
    // In 64 bits, so that the rounding up cannot overflow near INT32_MAX.
    const std::int64_t sampled = step_count > 0 ? (std::int64_t{step_count} + 9) / 10 : 0;
    return static_cast<std::int32_t>(sampled + 1);
}

double flexural_rigidity(const plate_job_record& job) {
    // D = E h^3 / (12 (1 - nu^2)), multiplied out in this order.
    return (((job.thickness * job.elastic_modulus) * job.thickness) * job.thickness) /
           ((1.0 - job.poisson_ratio * job.poisson_ratio) * 12.0);
}
