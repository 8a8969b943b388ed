// The lockstep routines of an x86-64 build, for one case and for several:
// interleaved doubles, SSE2 (every x86-64 processor), AVX2 and AVX-512F
// (where the processor has them; a job's trials take AVX2 on both).
#include "solver/lockstep_trials.h"

namespace {

bool processor_has_avx2() {
    // The answer also says whether the operating system saves the 256-bit
    // registers. Initialised first, since this may run before main.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool processor_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0;
}

}  // namespace

lockstep_trials lockstep_routine(shooting_path path) {
    static const bool has_avx2 = processor_has_avx2();
    switch (path) {
        case shooting_path::interleaved:
            return lockstep_trials_interleaved;
        case shooting_path::sse2:
            return lockstep_trials_sse2;
        case shooting_path::avx2:
            return has_avx2 ? lockstep_trials_avx2 : nullptr;
        case shooting_path::avx512:
            return processor_has_avx512() ? lockstep_trials_avx2 : nullptr;
        default:
            return nullptr;
    }
}

lockstep_case_routine lockstep_case_routine_of(shooting_path path) {
    static const bool has_avx2 = processor_has_avx2();
    static const bool has_avx512 = processor_has_avx512();
    switch (path) {
        case shooting_path::interleaved:
            return {lockstep_cases_interleaved, 2};
        case shooting_path::sse2:
            return {lockstep_cases_sse2, 2};
        case shooting_path::avx2:
            return has_avx2 ? lockstep_case_routine{lockstep_cases_avx2, 4} : lockstep_case_routine{};
        case shooting_path::avx512:
            return has_avx512 ? lockstep_case_routine{lockstep_cases_avx512, 8}
                              : lockstep_case_routine{};
        default:
            return {};
    }
}
