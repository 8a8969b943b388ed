// Meets the plate's edge conditions by shooting on the one free start value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "job/plate_job.h"
#include "solver/lockstep_trials.h"
#include "solver/settled_iterations.h"
#include "solver/ten_iterations.h"

// For boundary type 0 (w = w' = 0 at r0, w' = 0 at the end), 1 (w = 0 and
// Mr = 0 at r0, w' = 0 at the end) and 2 (w = w' = 0 at r0, Mr = 0 at the end):
// ten Newton iterations on the free start value (curvature for 0 and 2, slope
// for 1), each from three trial integrations of `step_count` steps at the value
// and at +-0.001, with no convergence test. Leaves `plate_job.radius` at r0 and
// `plate_job.state` at the start state of the value found. Any other boundary
// type leaves the record as it was. The three trials of an iteration run
// side by side on the path chosen at start-up (chosen_shooting_path).
//
// Once an iteration ends on a value that an earlier one started from (the
// same 64 bits), the iterations that remain would only go round that cycle
// again: the tenth iteration's value is read off the cycle and no more trials
// are integrated (ten_iterations.h). The record is left with the bits of ten
// full iterations. On a lockstep path, the iterations that may have settled
// keep their centre trial's rows, which the table reads instead of
// integrating when they are its own (kept_trajectory.h).
void shoot_boundary_values(std::int32_t step_count);

// The same on a given path, whatever was chosen at start-up; a path that this
// build or processor lacks (see shooting_path_available) runs serially. Every
// path and either way of iterating leave the same bits in the record. Returns
// what the iterations came to; for a boundary type that does not shoot, no
// iteration at all ({0.0, 0, 0}). `all_ten` is the yardstick of the rest:
// every iteration integrated, no row kept and every row kept before
// forgotten, so that the table integrates all its steps again.
iteration_outcome shoot_boundary_values_on(
    shooting_path path, std::int32_t step_count,
    shooting_iterations iterations = shooting_iterations::until_repeat);

// Newton iterations for a controller that estimates how far the job's ten are
// from the root: the same iterations on the same trials from 0.0, but up to
// `most_iterations` of them, ending early (with `stop_at_repeat`) once a new
// value repeats the bits of one an earlier iteration started from. Leaves the
// record at the centre trial's start state of the last value computed, and
// returns it (settled_iterations.h says what else). The job's own shooting is
// shoot_boundary_values, which this leaves alone.
iteration_outcome shoot_until_settled(shooting_path path, std::int32_t step_count,
                                      int most_iterations, bool stop_at_repeat = true);

// How a case is shot: with a job's ten iterations (shoot_boundary_values),
// or with the iterations continued until the value settles
// (shoot_until_settled, stopping at the first repeat), for an error
// estimate's shootings.
enum class case_iterations { ten, settled };

// One case of a study, shot beside others: its record as a job has it before
// the shooting (the parameters and the constants derived from them; for the
// boundary types that shoot, its radius and state are written), its step
// count, how it is shot (a settled case up to `most_iterations`), and, once
// shot, what its iterations came to.
struct case_to_shoot {
    plate_job_record job{};
    std::int32_t step_count = 0;
    case_iterations iterations = case_iterations::ten;
    int most_iterations = 0;
    iteration_outcome outcome{};
};

// Called as each case's shooting ends, with the case's index.
using case_shot = std::function<void(std::size_t index)>;

// Shoots every case of `cases` as shoot_boundary_values shoots one job, or a
// settled case as shoot_until_settled does (the same iterations, the same
// bits in each case's record and outcome), several cases in flight at once
// on the path's routine for several (lockstep_case_routine_of), the two kinds
// side by side, a case that ends leaving its lanes to the next one; one after
// the other where the path has no such routine or there is one case. As each
// case's
// shooting ends, in whatever order they end, calls `shot(index)` with the
// thread's record holding the case's record as its shooting left it and the
// thread's kept rows holding that case's (kept_trajectory.h): what the case's
// table reads, the callback's until it returns. A settled case keeps rows
// as the job's ten iterations do (shoot_until_settled alone keeps none). An
// exception of `shot` ends the shooting of every case.
void shoot_cases_on(shooting_path path, case_to_shoot* cases, std::size_t count,
                    const case_shot& shot);

// The same on the path chosen at start-up.
void shoot_cases(case_to_shoot* cases, std::size_t count, const case_shot& shot);
