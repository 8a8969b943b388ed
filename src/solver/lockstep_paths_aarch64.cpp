// The lockstep routines of an AArch64 build, for one case and for several:
// interleaved doubles and NEON, which every AArch64 processor has.
#include "solver/lockstep_trials.h"

lockstep_trials lockstep_routine(shooting_path path) {
    switch (path) {
        case shooting_path::interleaved:
            return lockstep_trials_interleaved;
        case shooting_path::neon:
            return lockstep_trials_neon;
        default:
            return nullptr;
    }
}

lockstep_case_routine lockstep_case_routine_of(shooting_path path) {
    switch (path) {
        case shooting_path::interleaved:
            return {lockstep_cases_interleaved, 2};
        case shooting_path::neon:
            return {lockstep_cases_neon, 2};
        default:
            return {};
    }
}
