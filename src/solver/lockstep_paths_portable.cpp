// The lockstep routine of a build for any other compiler or processor:
// interleaved doubles alone.
#include "solver/lockstep_trials.h"

lockstep_trials lockstep_routine(shooting_path path) {
    return path == shooting_path::interleaved ? lockstep_trials_interleaved : nullptr;
}
