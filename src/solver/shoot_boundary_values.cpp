#include "solver/shoot_boundary_values.h"

#include "job/plate_job.h"
#include "solver/rk4_step.h"

namespace {

// Puts the record at r0 with the start state that a free value `shot` gives.
// Type 1 holds its curvature at `zero_moment_curvature`, computed from the
// centre value of the iteration, in all three trials.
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

// How far the end condition is missed once a trial has been integrated.
double end_target(std::int32_t boundary_type) {
    const plate_job_record& job = plate_job;
    if (boundary_type == 2) {
        // Zero radial moment: nu w' / r + w'', at the radius the steps reached.
        return ((job.state[1] * job.poisson_ratio) / job.radius) + job.state[2];
    }
    return job.state[1];  // zero slope
}

// Mr = 0 at r0: w'' = -(nu w' / r0), negated rather than subtracted from zero.
double curvature_for_zero_moment(double slope) {
    return -((plate_job.poisson_ratio * slope) / plate_job.start_radius);
}

double trial(std::int32_t boundary_type, double shot, double zero_moment_curvature,
             std::int32_t step_count) {
    set_start_state(boundary_type, shot, zero_moment_curvature);
    for (std::int32_t i = 0; i < step_count; ++i) rk4_step();
    return end_target(boundary_type);
}

}  // namespace

void shoot_boundary_values(std::int32_t step_count) {
    const std::int32_t type = plate_job.boundary_type;
    if (type != 0 && type != 1 && type != 2) return;

    double shot_value = 0.0;
    double zero_moment_curvature = curvature_for_zero_moment(shot_value);
    for (int iteration = 0; iteration < 10; ++iteration) {
        const double lower = trial(type, shot_value - 0.001, zero_moment_curvature, step_count);
        const double centre = trial(type, shot_value, zero_moment_curvature, step_count);
        const double upper = trial(type, shot_value + 0.001, zero_moment_curvature, step_count);
        // Newton with the central difference (F+ - F-) / 0.002 as derivative.
        shot_value = shot_value - ((centre * 0.002) / (upper - lower));
        zero_moment_curvature = curvature_for_zero_moment(shot_value);
        set_start_state(type, shot_value, zero_moment_curvature);
    }
}
