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

// The ways of running the shooting. `serial` is the plain one, a trial after
// the other through rk4_step on the record; the others run lockstep_trials.
enum class shooting_path { serial, interleaved, sse2, neon, avx2 };

// "serial", "interleaved", "sse2", "neon" or "avx2".
const char* shooting_path_name(shooting_path path);

// The lockstep routine of a path, or nullptr when this build lacks it or this
// processor cannot run it (and for `serial`).
lockstep_trials lockstep_routine(shooting_path path);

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
