// The three trial integrations of one Newton iteration of the shooting, run
// side by side: lower, centre and upper trial advance together, step for
// step, each in a lane of its own. The trials are independent until the
// Newton update, and each lane performs exactly the operations of one serial
// integration, so every lane ends with the bits that the serial trial ends
// with.
//
// One routine exists for each way of holding the lanes: plain doubles
// interleaved (any compiler and processor), pairs of 128-bit registers (SSE2
// on x86-64, NEON on AArch64) and one 256-bit register (AVX2 on x86-64). The
// build compiles those that fit the target; the best one that the processor
// can run is chosen once, at start-up.
#pragma once

#include <cstdint>

// The record's load and geometry as every step of a job reads them.
struct step_constants {
    bool uniform;     // load type 1: q per unit area; otherwise a total force P
    double load;      // q or P
    double rigidity;  // D
    double pi;        // the record's 15-digit pi
    double step;      // h, negative inward
};

// Where the three trials start: all at the same radius, each with its own
// slope and curvature (the deflection starts at 0 and is never read at the end
// of a trial, so the trials do not integrate it).
struct trial_starts {
    step_constants constants;
    double radius;
    std::int32_t step_count;  // no step at all when 0 or less
    double slope[3];          // lower, centre, upper
    double curvature[3];
    // Where the centre trial's rows go, or nullptr for none. A pass that
    // keeps them integrates the deflection too, and writes the radius and the
    // centre lane's deflection, slope and curvature (four doubles) before
    // every tenth step and once more after the last: room for
    // 4 * result_row_count(step_count) doubles.
    double* centre_rows = nullptr;
};

// Where the trials end, after step_count steps: the radius as the steps
// accumulated it, the same in every lane, and each lane's slope and curvature.
struct trial_ends {
    double radius;
    double slope[3];
    double curvature[3];
};

using lockstep_trials = void (*)(const trial_starts& starts, trial_ends& ends);

// The trials of several independent cases in flight at once, for a study:
// each case's three trials advance step for step beside the other cases'
// (one SIMD lane a case, one register a trial), so that one case's chain of
// dependent divisions fills the wait of the others'. Every lane performs
// exactly the operations of its case's serial trial, radius and load term
// included, and ends with its bits. Cases need not have the same step
// count, constants or start: each ends on its own.
//
// A flight is one case's integration, from the caller's `starts` to `ends`.
// The caller sets `starts`, `fresh` and `active`; the routine begins an
// integration for every active fresh flight, advances every active one and
// returns as soon as at least one has ended (`ended` set, `ends` written):
// the caller then gives that flight the case's next integration, or another
// case, or makes it inactive, and calls again. An inactive flight's lanes
// compute nothing that is read. What an unfinished integration is in the
// middle of stays in the flight between calls.
struct trial_flight {
    trial_starts starts;
    bool active = false;
    bool fresh = false;
    bool ended = false;
    trial_ends ends{};
    // In the middle of an integration: its radius, load term, state and
    // rows so far (the routine's own).
    std::int32_t steps_left = 0;
    std::int32_t steps_to_row = 0;
    double radius = 0.0;
    double load_at_radius = 0.0;
    double centre_deflection = 0.0;
    double slope[3] = {0.0, 0.0, 0.0};
    double curvature[3] = {0.0, 0.0, 0.0};
    double* next_row = nullptr;
};

// The most flights that any routine takes at once.
constexpr int most_flights = 8;

// Runs `count` flights, at most the path's case_lanes, side by side.
using lockstep_cases = void (*)(trial_flight* flights, int count);

// A path's routine for several cases and how many it takes at once.
struct lockstep_case_routine {
    lockstep_cases run = nullptr;
    int case_lanes = 0;
};

// The ways of running the shooting. `serial` is the plain one, a trial after
// the other through rk4_step on the record; the others run lockstep_trials.
// `avx512` runs a job's trials as `avx2` does, and a study's cases eight in
// flight in 512-bit registers where `avx2` has four in 256-bit ones.
enum class shooting_path { serial, interleaved, sse2, neon, avx2, avx512 };

// "serial", "interleaved", "sse2", "neon", "avx2" or "avx512".
const char* shooting_path_name(shooting_path path);

// The lockstep routine of a path, or nullptr when this build lacks it or this
// processor cannot run it (and for `serial`).
lockstep_trials lockstep_routine(shooting_path path);

// The path's routine for several cases in flight, or {nullptr, 0} where it
// has none (`serial`, and a path this build or processor lacks).
lockstep_case_routine lockstep_case_routine_of(shooting_path path);

// True when this build and processor can run the path; `serial` and
// `interleaved` always can.
bool shooting_path_available(shooting_path path);

// The path that shoot_boundary_values uses: the fastest available one, chosen
// once when the program starts.
shooting_path chosen_shooting_path();

// The routines themselves; each exists only in a build for its target.
void lockstep_trials_interleaved(const trial_starts& starts, trial_ends& ends);
void lockstep_trials_sse2(const trial_starts& starts, trial_ends& ends);
void lockstep_trials_neon(const trial_starts& starts, trial_ends& ends);
void lockstep_trials_avx2(const trial_starts& starts, trial_ends& ends);
void lockstep_cases_interleaved(trial_flight* flights, int count);
void lockstep_cases_sse2(trial_flight* flights, int count);
void lockstep_cases_neon(trial_flight* flights, int count);
void lockstep_cases_avx2(trial_flight* flights, int count);
void lockstep_cases_avx512(trial_flight* flights, int count);
