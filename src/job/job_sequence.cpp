#include "job/job_sequence.h"

#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/shoot_boundary_values.h"

std::int32_t derive_job_constants() {
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = flexural_rigidity(job);
    return step_count;
}

std::int32_t prepare_job() {
    const std::int32_t step_count = derive_job_constants();
    shoot_boundary_values(step_count);
    return step_count;
}

bool run_job() {
    if (!read_parameters()) return discard_result_table();
    return write_result_table(prepare_job());
}
