#include "solver/shoot_boundary_values.h"

#include <cmath>
#include <optional>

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
void set_start_state(plate_job_record& job, std::int32_t boundary_type, double shot,
                     double zero_moment_curvature) {
    const start_values start = start_values_of(boundary_type, shot, zero_moment_curvature);
    job.radius = job.start_radius;
    job.state[0] = 0.0;
    job.state[1] = start.slope;
    job.state[2] = start.curvature;
}

// How far the end condition is missed once a trial has been integrated.
double end_target(const plate_job_record& job, std::int32_t boundary_type, double radius,
                  double slope, double curvature) {
    if (boundary_type == 2) {
        // Zero radial moment: nu w' / r + w'', at the radius the steps reached.
        return ((slope * job.poisson_ratio) / radius) + curvature;
    }
    return slope;  // zero slope
}

// Mr = 0 at r0: w'' = -(nu w' / r0), negated rather than subtracted from zero.
double curvature_for_zero_moment(const plate_job_record& job, double slope) {
    return -((job.poisson_ratio * slope) / job.start_radius);
}

// Newton with the central difference (F+ - F-) / 0.002 as derivative.
double newton_update(double shot_value, double lower, double centre, double upper) {
    return shot_value - ((centre * 0.002) / (upper - lower));
}

// One trial on the record, step by step through rk4_step.
double serial_trial(std::int32_t boundary_type, double shot, double zero_moment_curvature,
                    std::int32_t step_count) {
    plate_job_record& job = plate_job;
    set_start_state(job, boundary_type, shot, zero_moment_curvature);
    for (std::int32_t i = 0; i < step_count; ++i) rk4_step();
    return end_target(job, boundary_type, job.radius, job.state[1], job.state[2]);
}

// The three trials of an iteration one after the other on the record.
// `drive(iterate)` runs the iterations: the job's ten, or as many as settle.
template <class Drive>
iteration_outcome shoot_serially(std::int32_t type, std::int32_t step_count, Drive&& drive) {
    const auto iterate = [type, step_count](double shot_value) {
        const double zero_moment_curvature = curvature_for_zero_moment(plate_job, shot_value);
        const double lower = serial_trial(type, shot_value - 0.001, zero_moment_curvature, step_count);
        const double centre = serial_trial(type, shot_value, zero_moment_curvature, step_count);
        const double upper = serial_trial(type, shot_value + 0.001, zero_moment_curvature, step_count);
        return newton_update(shot_value, lower, centre, upper);
    };
    return drive(iterate);
}

// One case's iterations with the three trials of each run side by side. The
// trials start from the values the record would be given and end with the
// values it would hold, but the record itself is not written: nothing of a
// trial outlives it but the centre trial's rows that it may keep for the
// table (`keep_rows`, into `kept`).
class lockstep_iterations {
public:
    lockstep_iterations(const plate_job_record& job, std::int32_t step_count, bool keep_rows,
                        kept_trajectories* kept)
        : job_(&job), type_(job.boundary_type), keep_rows_(keep_rows), kept_(kept) {
        starts_.constants = step_constants_of(job);
        starts_.radius = job.start_radius;
        starts_.step_count = step_count;
    }

    // The trials of the iteration from `shot_value`.
    const trial_starts& starts_for(double shot_value) {
        const double zero_moment_curvature = curvature_for_zero_moment(*job_, shot_value);
        const double shots[3] = {shot_value - 0.001, shot_value, shot_value + 0.001};
        for (int lane = 0; lane < 3; ++lane) {
            const start_values start = start_values_of(type_, shots[lane], zero_moment_curvature);
            starts_.slope[lane] = start.slope;
            starts_.curvature[lane] = start.curvature;
        }
        starts_.centre_rows = may_have_settled(shot_value) ? rows_for(iteration_) : nullptr;
        shot_value_ = shot_value;
        return starts_;
    }

    // The value the iteration's trials, ended at `ends`, update it to.
    double value_after(const trial_ends& ends) {
        if (starts_.centre_rows != nullptr) keep_rows_of(iteration_);
        previous_value_ = shot_value_;
        ++iteration_;
        double targets[3];
        for (int lane = 0; lane < 3; ++lane)
            targets[lane] =
                end_target(*job_, type_, ends.radius, ends.slope[lane], ends.curvature[lane]);
        return newton_update(shot_value_, targets[0], targets[1], targets[2]);
    }

private:
    // The centre trial's rows are kept for the table, which reads them when
    // the value found is this one (kept_trajectory.h). Keeping them costs the
    // deflection's integration and a store every tenth step, so it is done
    // only where the iteration may have come to its end. For types 0 and 2
    // the end condition is linear in the shot value alone, so the first
    // Newton step lands within rounding of the root and every iteration
    // after the first may end it. Type 1 also moves the start curvature with
    // the centre value, which the central difference does not see, and
    // converges slowly: its rows are kept once the value moved by less than
    // 2^-30 of itself. Which iterations keep rows changes no result, only
    // what the table need not integrate.
    bool may_have_settled(double shot_value) const {
        return keep_rows_ && iteration_ > 0 &&
               (type_ != 1 ||
                std::fabs(shot_value - previous_value_) <= std::fabs(shot_value) * 0x1p-30);
    }
    double* rows_for(int iteration) {
        return kept_ != nullptr ? centre_rows_for(*kept_, iteration, starts_)
                                : centre_rows_for(iteration, starts_);
    }
    void keep_rows_of(int iteration) {
        if (kept_ != nullptr)
            keep_centre_rows(*kept_, iteration);
        else
            keep_centre_rows(iteration);
    }

    const plate_job_record* job_;
    std::int32_t type_;
    bool keep_rows_;
    kept_trajectories* kept_;  // nullptr: the thread's
    trial_starts starts_;
    int iteration_ = 0;
    double shot_value_ = 0.0;
    double previous_value_ = 0.0;
};

template <class Drive>
iteration_outcome shoot_in_lockstep(lockstep_trials run_trials, std::int32_t step_count,
                                    bool keep_rows, Drive&& drive) {
    lockstep_iterations trials(plate_job, step_count, keep_rows, nullptr);
    const auto iterate = [&trials, run_trials](double shot_value) {
        trial_ends ends;
        run_trials(trials.starts_for(shot_value), ends);
        return trials.value_after(ends);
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
                              : shoot_in_lockstep(run_trials, step_count, keep_rows, drive);
    set_start_state(plate_job, type, outcome.value,
                    curvature_for_zero_moment(plate_job, outcome.value));
    return outcome;
}

bool shoots(std::int32_t type) { return type == 0 || type == 1 || type == 2; }

// Cases in flight on a routine for several: each flight holds one case's
// iterations, one integration at a time, and takes the next case when its
// case's shooting ends.
class case_batch {
public:
    case_batch(lockstep_case_routine routine, case_to_shoot* cases, std::size_t count,
               const case_shot& shot)
        : routine_(routine), lanes_(routine.case_lanes < most_flights ? routine.case_lanes
                                                                      : most_flights),
          cases_(cases), count_(count), shot_(shot) {}

    void run() {
        for (int s = 0; s < lanes_; ++s) take_next_case(s);
        while (any_active()) {
            routine_.run(flights_, lanes_);
            for (int s = 0; s < lanes_; ++s) {
                if (flights_[s].active && flights_[s].ended) end_iteration(s);
            }
        }
    }

private:
    // A case's iterations, the job's ten or the settling ones, driven one at
    // a time by the flight's ends.
    class iteration_run {
    public:
        void start(const case_to_shoot& c) {
            settled_ = c.iterations == case_iterations::settled;
            if (settled_)
                settling_.emplace(c.most_iterations, true);
            else
                ten_ = ten_iteration_run(shooting_iterations::until_repeat);
        }
        bool done() const { return settled_ ? settling_->done() : ten_.done(); }
        iteration_outcome outcome() const {
            return settled_ ? settling_->outcome() : ten_.outcome();
        }
        double start_value() const {
            return settled_ ? settling_->start_value() : ten_.start_value();
        }
        void end_iteration(double next) {
            if (settled_)
                settling_->end_iteration(next);
            else
                ten_.end_iteration(next);
        }

    private:
        bool settled_ = false;
        ten_iteration_run ten_{shooting_iterations::until_repeat};
        std::optional<settled_iteration_run> settling_;
    };

    struct case_in_flight {
        std::size_t index = 0;
        std::optional<lockstep_iterations> trials;
        iteration_run run;
        kept_trajectories kept;
    };

    bool any_active() const {
        for (int s = 0; s < lanes_; ++s) {
            if (flights_[s].active) return true;
        }
        return false;
    }

    // The next case that shoots into flight `s`; those before it that do not
    // shoot are handed over as they are. No case left: the flight rests.
    void take_next_case(int s) {
        flights_[s].active = false;
        while (next_ < count_) {
            const std::size_t index = next_++;
            case_to_shoot& c = cases_[index];
            if (!shoots(c.job.boundary_type)) {
                c.outcome = {0.0, 0, 0};
                plate_job = c.job;
                forget_kept_rows();
                shot_(index);
                continue;
            }
            case_in_flight& slot = in_flight_[s];
            slot.index = index;
            forget_kept_rows(slot.kept);
            // A settled case keeps rows as the job's ten do: settling stops
            // at a value that an earlier iteration started from, whose
            // centre trial, where it kept its rows, ran the table's steps.
            // The table takes them only where their start has the bits of
            // the record's (kept_trajectory.h).
            slot.trials.emplace(c.job, c.step_count, true, &slot.kept);
            slot.run.start(c);
            // No iteration to run (a limit of none): the case ends at once.
            if (slot.run.done()) {
                end_case(s);
                continue;
            }
            start_iteration(s);
            return;
        }
    }

    void start_iteration(int s) {
        case_in_flight& slot = in_flight_[s];
        trial_flight& f = flights_[s];
        f.starts = slot.trials->starts_for(slot.run.start_value());
        f.fresh = true;
        f.active = true;
    }

    void end_iteration(int s) {
        case_in_flight& slot = in_flight_[s];
        slot.run.end_iteration(slot.trials->value_after(flights_[s].ends));
        if (!slot.run.done()) return start_iteration(s);
        end_case(s);
        take_next_case(s);
    }

    // The case of flight `s` shot: its record put at the centre trial's
    // start state for the value its iterations came to, and handed over.
    void end_case(int s) {
        case_in_flight& slot = in_flight_[s];
        case_to_shoot& c = cases_[slot.index];
        c.outcome = slot.run.outcome();
        set_start_state(c.job, c.job.boundary_type, c.outcome.value,
                        curvature_for_zero_moment(c.job, c.outcome.value));
        plate_job = c.job;
        swap_kept_rows(slot.kept);
        shot_(slot.index);
    }

    lockstep_case_routine routine_;
    int lanes_;
    case_to_shoot* cases_;
    std::size_t count_;
    const case_shot& shot_;
    std::size_t next_ = 0;
    trial_flight flights_[most_flights];
    case_in_flight in_flight_[most_flights];
};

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

void shoot_cases_on(shooting_path path, case_to_shoot* cases, std::size_t count,
                    const case_shot& shot) {
    const lockstep_case_routine routine = lockstep_case_routine_of(path);
    if (routine.run != nullptr && count > 1) return case_batch(routine, cases, count, shot).run();
    // One case after the other, each as a job shoots it, or a settled one as
    // an estimate does.
    for (std::size_t index = 0; index < count; ++index) {
        case_to_shoot& c = cases[index];
        plate_job = c.job;
        if (c.iterations == case_iterations::settled) forget_kept_rows();
        c.outcome = c.iterations == case_iterations::settled
                        ? shoot_until_settled(path, c.step_count, c.most_iterations)
                        : shoot_boundary_values_on(path, c.step_count);
        c.job = plate_job;
        shot(index);
    }
}

void shoot_cases(case_to_shoot* cases, std::size_t count, const case_shot& shot) {
    shoot_cases_on(chosen_shooting_path(), cases, count, shot);
}
