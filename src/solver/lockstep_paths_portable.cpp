// The lockstep routines of a build for any other compiler or processor, for
// one case and for several: interleaved doubles alone.
#include "solver/lockstep_trials.h"

lockstep_trials lockstep_routine(shooting_path path) {
    return path == shooting_path::interleaved ? lockstep_trials_interleaved : nullptr;
}

lockstep_case_routine lockstep_case_routine_of(shooting_path path) {
    if (path != shooting_path::interleaved) return {};
    return {lockstep_cases_interleaved, 2};
}
