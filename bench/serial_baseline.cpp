// The shooting, table writer and job sequence as they were (see
// serial_baseline.h).
#include "serial_baseline.h"

#include <cstdio>

#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "platform/platform.h"

namespace {

// Rewinds the record to the start radius. Type 1 shoots for the slope and takes the given
// curvature; the other types fix the slope at zero and shoot for the curvature, ignoring
// zero_moment_curvature.
void set_start_state(std::int32_t boundary_type, double shot, double zero_moment_curvature) {
    plate_job_record& job = plate_job;
    job.radius = job.start_radius;
    job.state[0] = 0.0;
    if (boundary_type == 1) {
        job.state[1] = shot;
        job.state[2] = zero_moment_curvature;
    } else {
        job.state[1] = 0.0;
        job.state[2] = shot;
    }
}

// The residual that shooting drives to zero, read from the record where the last step left it. For
// type 2 it is the moment without its factor of minus the rigidity, which has the same zero;
// otherwise it is the slope.
double end_target(std::int32_t boundary_type) {
    const plate_job_record& job = plate_job;
    if (boundary_type == 2) return ((job.state[1] * job.poisson_ratio) / job.radius) + job.state[2];
    return job.state[1];
}

// Solves slope * nu / r + curvature = 0 at the start radius: a slope of 0.01 with nu 0.3 and r 10
// gives -0.0003.
double curvature_for_zero_moment(double slope) {
    return -((plate_job.poisson_ratio * slope) / plate_job.start_radius);
}

double trial(std::int32_t boundary_type, double shot, double zero_moment_curvature,
             std::int32_t step_count) {
    set_start_state(boundary_type, shot, zero_moment_curvature);
    for (std::int32_t i = 0; i < step_count; ++i) baseline_rk4_step();
    return end_target(boundary_type);
}

}  // namespace

// Sets the start state directly, whatever the boundary type, and leaves the record at the end of
// the integration.
void baseline_trial(double slope, double curvature, std::int32_t step_count) {
    plate_job.radius = plate_job.start_radius;
    plate_job.state[0] = 0.0;
    plate_job.state[1] = slope;
    plate_job.state[2] = curvature;
    for (std::int32_t i = 0; i < step_count; ++i) baseline_rk4_step();
}

// The step, rigidity and pi must already be in the record. An unknown boundary type returns with
// the state untouched.
void baseline_shoot_boundary_values(std::int32_t step_count) {
    const std::int32_t type = plate_job.boundary_type;
    if (type != 0 && type != 1 && type != 2) return;
    double shot_value = 0.0;
    double zero_moment_curvature = curvature_for_zero_moment(shot_value);
    for (int iteration = 0; iteration < 10; ++iteration) {
        // All three trials share the curvature derived from the centre value, so only the shot
        // itself differs between them.
        const double lower = trial(type, shot_value - 0.001, zero_moment_curvature, step_count);
        const double centre = trial(type, shot_value, zero_moment_curvature, step_count);
        const double upper = trial(type, shot_value + 0.001, zero_moment_curvature, step_count);
        // Newton's step with a central difference over 0.002: residuals 1, 2 and 3 give 2 * 0.002
        // / 2, so the shot drops by 0.002.
        shot_value = shot_value - ((centre * 0.002) / (upper - lower));
        zero_moment_curvature = curvature_for_zero_moment(shot_value);
        // The trials leave the record at the far end; this rewinds it, so after the last iteration
        // the table starts from the solved values.
        set_start_state(type, shot_value, zero_moment_curvature);
    }
}

std::size_t baseline_format_result_row(char* buffer, bool sampled) {
    plate_job_record& job = plate_job;
    double a = job.state[1] * job.poisson_ratio;
    a = a / job.radius;
    a = a + job.state[2];
    a = a * job.rigidity;
    // Bending stress is 6M / h^2: a moment of 3 at thickness 3 gives 2.
    job.moment = -a;
    job.stress = (job.moment * 6.0) / (job.thickness * job.thickness);
    int length;
    if (sampled) {
        // Only sampled rows update pitch_error, so the closing row leaves the previous one's value
        // in the record.
        job.pitch_error = (job.state[1] * job.thickness) * 0.5;
        length = std::snprintf(buffer, result_row_buffer_size, "%f\t%f\t%f\t%f\t%f\t%f\t%f\r\n",
                               job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                               job.stress, job.pitch_error);
    } else {
        length = std::snprintf(buffer, result_row_buffer_size, "%f\t%f\t%f\t%f\t%f\t%f\r\n",
                               job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                               job.stress);
    }
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool baseline_write_result_table(std::int32_t step_count) {
    std::FILE* table = platform_open_retrying("OUT_M.xls", file_mode::write);
    const auto put = [table](const char* bytes, std::size_t size) {
        if (table != nullptr) std::fwrite(bytes, 1, size, table);
    };
    char row[result_row_buffer_size];
    put(result_table_header, result_table_header_size);
    for (std::int32_t i = 0; i < step_count; ++i) {
        // The row is formatted before the step, so the start radius gets one too; 40 steps give
        // rows at 0, 10, 20 and 30, plus the closing row.
        if (i % 10 == 0) put(row, baseline_format_result_row(row, true));
        baseline_rk4_step();
    }
    put(row, baseline_format_result_row(row, false));
    // Without a file the integration has still run, so the record ends in the same state.
    if (table == nullptr) return platform_remove("OUT_M.xls");
    // The error flag has to be read before fclose, which ends the stream's life; fclose can itself
    // fail when it flushes.
    const bool failed = std::ferror(table) != 0;
    if (std::fclose(table) != 0 || failed) return platform_remove("OUT_M.xls");
    return true;
}

bool baseline_run_job() {
    if (!read_parameters()) return discard_result_table();
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    // Negative when the end radius is the smaller one, which integrates inwards.
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = (((job.thickness * job.elastic_modulus) * job.thickness) * job.thickness) /
                   ((1.0 - job.poisson_ratio * job.poisson_ratio) * 12.0);
    baseline_shoot_boundary_values(step_count);
    return baseline_write_result_table(step_count);
}
