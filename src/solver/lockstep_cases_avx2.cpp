// Four cases in flight in 256-bit registers: one lane a case, one register
// for each of its trials and for each of its lanes' radius and load. This
// file alone besides lockstep_avx2.cpp is compiled for AVX2, and its routine
// runs only where the processor has it. Its arithmetic is AVX's plain packed
// add, subtract, multiply and divide, and a blend that moves bits unchanged;
// the build does not enable FMA, so no multiply-add can be fused.
#include <immintrin.h>

#include "solver/lockstep_trials.h"
#include "solver/rk4_case_lanes.h"

namespace {

struct avx2_case_lanes {
    static constexpr int count = 4;
    __m256d v;
};

inline avx2_case_lanes operator+(const avx2_case_lanes& a, const avx2_case_lanes& b) {
    return {_mm256_add_pd(a.v, b.v)};
}
inline avx2_case_lanes operator-(const avx2_case_lanes& a, const avx2_case_lanes& b) {
    return {_mm256_sub_pd(a.v, b.v)};
}
inline avx2_case_lanes operator*(const avx2_case_lanes& a, const avx2_case_lanes& b) {
    return {_mm256_mul_pd(a.v, b.v)};
}
inline avx2_case_lanes operator/(const avx2_case_lanes& a, const avx2_case_lanes& b) {
    return {_mm256_div_pd(a.v, b.v)};
}

template <>
inline avx2_case_lanes lanes_of<avx2_case_lanes>(double value) {
    return {_mm256_set1_pd(value)};
}

template <>
inline avx2_case_lanes load_case_lanes<avx2_case_lanes>(const double* values) {
    return {_mm256_loadu_pd(values)};
}

template <>
inline void store_case_lanes<avx2_case_lanes>(const avx2_case_lanes& lanes, double* values) {
    _mm256_storeu_pd(values, lanes.v);
}

// blendv takes its second operand where the mask's sign bit is set.
inline avx2_case_lanes select_lanes(const avx2_case_lanes& mask, const avx2_case_lanes& a,
                                    const avx2_case_lanes& b) {
    return {_mm256_blendv_pd(b.v, a.v, mask.v)};
}

}  // namespace

void lockstep_cases_avx2(trial_flight* flights, int count) {
    integrate_flights<avx2_case_lanes>(flights, count);
}
