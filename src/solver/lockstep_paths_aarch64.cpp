// The lockstep routines of an AArch64 build: interleaved doubles and NEON,
// which every AArch64 processor has.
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
