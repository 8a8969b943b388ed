// The three trials in one 256-bit register: (lower, centre, upper, centre
// again), the fourth lane repeating the centre trial. This file alone is
// compiled for AVX2, and its routine runs only where the processor has it.
// Its arithmetic is AVX's plain packed add, subtract, multiply and divide;
// the build does not enable FMA, so no multiply-add can be fused.
#include <immintrin.h>

#include "solver/lockstep_trials.h"
#include "solver/rk4_lanes.h"

namespace {

struct avx2_lanes {
    __m256d v;
};

inline avx2_lanes operator+(const avx2_lanes& a, const avx2_lanes& b) {
    return {_mm256_add_pd(a.v, b.v)};
}
inline avx2_lanes operator-(const avx2_lanes& a, const avx2_lanes& b) {
    return {_mm256_sub_pd(a.v, b.v)};
}
inline avx2_lanes operator*(const avx2_lanes& a, const avx2_lanes& b) {
    return {_mm256_mul_pd(a.v, b.v)};
}
inline avx2_lanes operator/(const avx2_lanes& a, const avx2_lanes& b) {
    return {_mm256_div_pd(a.v, b.v)};
}

template <>
inline avx2_lanes lanes_of<avx2_lanes>(double value) {
    return {_mm256_set1_pd(value)};
}

template <>
inline avx2_lanes load_lanes<avx2_lanes>(const double lanes[3]) {
    // _mm256_set_pd takes the highest lane first.
    return {_mm256_set_pd(lanes[1], lanes[2], lanes[1], lanes[0])};
}

template <>
inline double centre_lane<avx2_lanes>(const avx2_lanes& v) {
    const __m128d lower_pair = _mm256_castpd256_pd128(v.v);
    return _mm_cvtsd_f64(_mm_unpackhi_pd(lower_pair, lower_pair));
}

}  // namespace

void lockstep_trials_avx2(const trial_starts& starts, trial_ends& ends) {
    integrate_trials<avx2_lanes>(starts, ends, [](const avx2_lanes& v, double out[3]) {
        double all[4];
        _mm256_storeu_pd(all, v.v);
        for (int i = 0; i < 3; ++i) out[i] = all[i];
    });
}
