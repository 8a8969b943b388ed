// Eight cases in flight in 512-bit registers: one lane a case, one register
// for each of its trials and for each of its lanes' radius and load. This
// file alone is compiled for AVX-512F, and its routine runs only where the
// processor has it. Its arithmetic is the plain packed add, subtract,
// multiply and divide, and a masked blend that moves bits unchanged; FMA is
// never asked for, and the build forbids the compiler to contract into it.
#include <immintrin.h>

#include "solver/lockstep_trials.h"
#include "solver/rk4_case_lanes.h"

namespace {

struct avx512_case_lanes {
    static constexpr int count = 8;
    __m512d v;
};

inline avx512_case_lanes operator+(const avx512_case_lanes& a, const avx512_case_lanes& b) {
    return {_mm512_add_pd(a.v, b.v)};
}
inline avx512_case_lanes operator-(const avx512_case_lanes& a, const avx512_case_lanes& b) {
    return {_mm512_sub_pd(a.v, b.v)};
}
inline avx512_case_lanes operator*(const avx512_case_lanes& a, const avx512_case_lanes& b) {
    return {_mm512_mul_pd(a.v, b.v)};
}
inline avx512_case_lanes operator/(const avx512_case_lanes& a, const avx512_case_lanes& b) {
    return {_mm512_div_pd(a.v, b.v)};
}

template <>
inline avx512_case_lanes lanes_of<avx512_case_lanes>(double value) {
    return {_mm512_set1_pd(value)};
}

template <>
inline avx512_case_lanes load_case_lanes<avx512_case_lanes>(const double* values) {
    return {_mm512_loadu_pd(values)};
}

template <>
inline void store_case_lanes<avx512_case_lanes>(const avx512_case_lanes& lanes, double* values) {
    _mm512_storeu_pd(values, lanes.v);
}

// The lanes whose mask has any bit set (every bit, as lane_mask makes them)
// take a's value.
inline avx512_case_lanes select_lanes(const avx512_case_lanes& mask, const avx512_case_lanes& a,
                                      const avx512_case_lanes& b) {
    const __m512i bits = _mm512_castpd_si512(mask.v);
    return {_mm512_mask_blend_pd(_mm512_test_epi64_mask(bits, bits), b.v, a.v)};
}

}  // namespace

void lockstep_cases_avx512(trial_flight* flights, int count) {
    integrate_flights<avx512_case_lanes>(flights, count);
}
