/*
 * Picks the shooting path once, during static initialisation, by asking lockstep_routine about
 * each candidate in speed order, and answers queries on a path's name and availability.
 */
#include "solver/lockstep_trials.h"

namespace {

// The fastest path first.
const shooting_path by_speed[] = {shooting_path::avx512, shooting_path::avx2, shooting_path::sse2, shooting_path::neon,
                                  shooting_path::interleaved};

shooting_path fastest_available_path() {
    for (const shooting_path path : by_speed) {
        // The first non-null routine wins: with AVX2 but no AVX-512F, avx512 yields nullptr and
        // avx2 is returned.
        if (lockstep_routine(path) != nullptr) return path;
    }
    return shooting_path::serial;
}

// Chosen once, as the program starts, before any job runs.
const shooting_path chosen_path = fastest_available_path();

}  // namespace

const char* shooting_path_name(shooting_path path) {
    switch (path) {
        case shooting_path::serial:
            return "serial";
        case shooting_path::interleaved:
            return "interleaved";
        case shooting_path::sse2:
            return "sse2";
        case shooting_path::neon:
            return "neon";
        case shooting_path::avx2:
            return "avx2";
        case shooting_path::avx512:
            return "avx512";
    }
    // Reached only by a value outside the enumerators, as each has its case.
    return "?";
}

bool shooting_path_available(shooting_path path) {
    // Serial is tested apart because lockstep_routine returns nullptr for it.
    return path == shooting_path::serial || lockstep_routine(path) != nullptr;
}

shooting_path chosen_shooting_path() { return chosen_path; }
