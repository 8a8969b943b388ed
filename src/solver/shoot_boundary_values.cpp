#include "solver/shoot_boundary_values.h"

#include <cmath>

#include "job/plate_job.h"
#include "solver/kept_trajectory.h"
#include "solver/lockstep_trials.h"
#include "solver/rk4_lanes.h"
#include "solver/rk4_step.h"

namespace {

// The slope and curvature at r0 that a free value `shot` gives. Type 1 shoots
// for the slope and holds its curvature at `zero_moment_curvature`, computed
// from the centre value of the iteration, in all three trials; types 0 and 2
// start level and shoot for the curvature.
struct start_values {
    double slope;
    double curvature;
};

start_values start_values_of(std::int32_t boundary_type, double shot, double zero_moment_curvature) {
    if (boundary_type == 1) return {shot, zero_moment_curvature};
    return {0.0, shot};
}

// Puts the record at r0 with the start state that a free value `shot` gives.
void set_start_state(std::int32_t boundary_type, double shot, double zero_moment_curvature) {
    plate_job_record& job = plate_job;
    const start_values start = start_values_of(boundary_type, shot, zero_moment_curvature);
    job.radius = job.start_radius;
    job.state[0] = 0.0;
    job.state[1] = start.slope;
    job.state[2] = start.curvature;
}

// How far the end condition is missed once a trial has been integrated.
double end_target(std::int32_t boundary_type, double radius, double slope, double curvature) {
    if (boundary_type == 2) {
        // Zero radial moment: nu w' / r + w'', at the radius the steps reached.
        return ((slope * plate_job.poisson_ratio) / radius) + curvature;
    }
    return slope;  // zero slope
}

// Mr = 0 at r0: w'' = -(nu w' / r0), negated rather than subtracted from zero.
double curvature_for_zero_moment(double slope) {
    return -((plate_job.poisson_ratio * slope) / plate_job.start_radius);
}

// Newton with the central difference (F+ - F-) / 0.002 as derivative.
double newton_update(double shot_value, double lower, double centre, double upper) {
    return shot_value - ((centre * 0.002) / (upper - lower));
}

// One trial on the record, step by step through rk4_step.
double serial_trial(std::int32_t boundary_type, double shot, double zero_moment_curvature,
                    std::int32_t step_count) {
    set_start_state(boundary_type, shot, zero_moment_curvature);
    for (std::int32_t i = 0; i < step_count; ++i) rk4_step();
    const plate_job_record& job = plate_job;
    return end_target(boundary_type, job.radius, job.state[1], job.state[2]);
}

// The three trials of an iteration one after the other on the record.
// `drive(iterate)` runs the iterations: the job's ten, or as many as settle.
template <class Drive>
iteration_outcome shoot_serially(std::int32_t type, std::int32_t step_count, Drive&& drive) {
    const auto iterate = [type, step_count](double shot_value) {
        const double zero_moment_curvature = curvature_for_zero_moment(shot_value);
        const double lower = serial_trial(type, shot_value - 0.001, zero_moment_curvature, step_count);
        const double centre = serial_trial(type, shot_value, zero_moment_curvature, step_count);
        const double upper = serial_trial(type, shot_value + 0.001, zero_moment_curvature, step_count);
        return newton_update(shot_value, lower, centre, upper);
    };
    return drive(iterate);
}

// The same iterations with the three trials of each run side by side. The
// trials start from the values the record would be given and end with the
// values it would hold, but the record itself is not written: nothing of a
// trial outlives it but the centre trial's rows that it may keep for the
// table (`keep_rows`).
template <class Drive>
iteration_outcome shoot_in_lockstep(lockstep_trials run_trials, std::int32_t type,
                                    std::int32_t step_count, bool keep_rows, Drive&& drive) {
    trial_starts starts;
    starts.constants = step_constants_of(plate_job);
    starts.radius = plate_job.start_radius;
    starts.step_count = step_count;
    int iteration = 0;
    double previous_value = 0.0;
    const auto iterate = [&starts, &iteration, &previous_value, run_trials, type,
                          keep_rows](double shot_value) {
        const double zero_moment_curvature = curvature_for_zero_moment(shot_value);
        const double shots[3] = {shot_value - 0.001, shot_value, shot_value + 0.001};
        for (int lane = 0; lane < 3; ++lane) {
            const start_values start = start_values_of(type, shots[lane], zero_moment_curvature);
            starts.slope[lane] = start.slope;
            starts.curvature[lane] = start.curvature;
        }
        // The centre trial's rows are kept for the table, which reads them
        // when the value found is this one (kept_trajectory.h). Keeping them
        // costs the deflection's integration and a store every tenth step,
        // so it is done only where the iteration may have come to its end.
        // For types 0 and 2 the end condition is linear in the shot value
        // alone, so the first Newton step lands within rounding of the root
        // and every iteration after the first may end it. Type 1 also moves
        // the start curvature with the centre value, which the central
        // difference does not see, and converges slowly: its rows are kept
        // once the value moved by less than 2^-30 of itself. Which iterations
        // keep rows changes no result, only what the table need not integrate.
        const bool may_have_settled =
            keep_rows && iteration > 0 &&
            (type != 1 ||
             std::fabs(shot_value - previous_value) <= std::fabs(shot_value) * 0x1p-30);
        starts.centre_rows = may_have_settled ? centre_rows_for(iteration, starts) : nullptr;
        trial_ends ends;
        run_trials(starts, ends);
        if (starts.centre_rows != nullptr) keep_centre_rows(iteration);
        previous_value = shot_value;
        ++iteration;
        double targets[3];
        for (int lane = 0; lane < 3; ++lane)
            targets[lane] = end_target(type, ends.radius, ends.slope[lane], ends.curvature[lane]);
        return newton_update(shot_value, targets[0], targets[1], targets[2]);
    };
    return drive(iterate);
}

// The iterations on `path`, serially where it is missing, then the record put
// at the centre trial's start state for the value they came to. With
// `keep_rows`, a lockstep path keeps centre trials' rows for the table.
template <class Drive>
iteration_outcome shoot_on(shooting_path path, std::int32_t type, std::int32_t step_count,
                           bool keep_rows, Drive&& drive) {
    const lockstep_trials run_trials = lockstep_routine(path);
    const iteration_outcome outcome =
        run_trials == nullptr ? shoot_serially(type, step_count, drive)
                              : shoot_in_lockstep(run_trials, type, step_count, keep_rows, drive);
    set_start_state(type, outcome.value, curvature_for_zero_moment(outcome.value));
    return outcome;
}

}  // namespace

void shoot_boundary_values(std::int32_t step_count) {
    shoot_boundary_values_on(chosen_shooting_path(), step_count);
}

iteration_outcome shoot_boundary_values_on(shooting_path path, std::int32_t step_count,
                                           shooting_iterations iterations) {
    // Ten full iterations are the yardstick of the others: nothing is kept
    // for their table, which integrates every step again.
    const bool keep_rows = iterations == shooting_iterations::until_repeat;
    if (!keep_rows) forget_kept_rows();
    const std::int32_t type = plate_job.boundary_type;
    if (type != 0 && type != 1 && type != 2) return {0.0, 0, 0};
    // The centre trial's start state for the value found: what the tenth
    // iteration leaves in the record.
    return shoot_on(path, type, step_count, keep_rows, [iterations](auto& iterate) {
        return ten_iterations(iterate, iterations);
    });
}

iteration_outcome shoot_until_settled(shooting_path path, std::int32_t step_count,
                                      int most_iterations, bool stop_at_repeat) {
    const std::int32_t type = plate_job.boundary_type;
    if (type != 0 && type != 1 && type != 2) return {0.0, 0, 0};
    return shoot_on(path, type, step_count, false, [most_iterations, stop_at_repeat](auto& iterate) {
        return iterations_until_settled(iterate, most_iterations, stop_at_repeat);
    });
}
