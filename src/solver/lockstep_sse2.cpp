// The three trials in two 128-bit SSE2 registers, which every x86-64
// processor has: (lower, centre) and (upper, centre again), the fourth lane
// repeating the centre trial so that it does nothing the others do not.
#include <emmintrin.h>

#include "solver/lockstep_trials.h"
#include "solver/rk4_case_lanes.h"
#include "solver/rk4_lanes.h"

namespace {

struct sse2_lanes {
    __m128d low;   // lower, centre
    __m128d high;  // upper, centre
};

inline sse2_lanes operator+(const sse2_lanes& a, const sse2_lanes& b) {
    return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
}
inline sse2_lanes operator-(const sse2_lanes& a, const sse2_lanes& b) {
    return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)};
}
inline sse2_lanes operator*(const sse2_lanes& a, const sse2_lanes& b) {
    return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
}
inline sse2_lanes operator/(const sse2_lanes& a, const sse2_lanes& b) {
    return {_mm_div_pd(a.low, b.low), _mm_div_pd(a.high, b.high)};
}

template <>
inline sse2_lanes lanes_of<sse2_lanes>(double value) {
    return {_mm_set1_pd(value), _mm_set1_pd(value)};
}

template <>
inline sse2_lanes load_lanes<sse2_lanes>(const double lanes[3]) {
    // _mm_set_pd takes the high lane first.
    return {_mm_set_pd(lanes[1], lanes[0]), _mm_set_pd(lanes[1], lanes[2])};
}

template <>
inline double centre_lane<sse2_lanes>(const sse2_lanes& v) {
    return _mm_cvtsd_f64(_mm_unpackhi_pd(v.low, v.low));
}

// Two cases in flight, one a lane (rk4_case_lanes.h).
struct sse2_case_lanes {
    static constexpr int count = 2;
    __m128d v;
};

inline sse2_case_lanes operator+(const sse2_case_lanes& a, const sse2_case_lanes& b) {
    return {_mm_add_pd(a.v, b.v)};
}
inline sse2_case_lanes operator-(const sse2_case_lanes& a, const sse2_case_lanes& b) {
    return {_mm_sub_pd(a.v, b.v)};
}
inline sse2_case_lanes operator*(const sse2_case_lanes& a, const sse2_case_lanes& b) {
    return {_mm_mul_pd(a.v, b.v)};
}
inline sse2_case_lanes operator/(const sse2_case_lanes& a, const sse2_case_lanes& b) {
    return {_mm_div_pd(a.v, b.v)};
}

template <>
inline sse2_case_lanes lanes_of<sse2_case_lanes>(double value) {
    return {_mm_set1_pd(value)};
}

template <>
inline sse2_case_lanes load_case_lanes<sse2_case_lanes>(const double* values) {
    return {_mm_loadu_pd(values)};
}

template <>
inline void store_case_lanes<sse2_case_lanes>(const sse2_case_lanes& lanes, double* values) {
    _mm_storeu_pd(values, lanes.v);
}

// The mask's bits pick a's lane or b's, unchanged.
inline sse2_case_lanes select_lanes(const sse2_case_lanes& mask, const sse2_case_lanes& a,
                                    const sse2_case_lanes& b) {
    return {_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v))};
}

}  // namespace

void lockstep_cases_sse2(trial_flight* flights, int count) {
    integrate_flights<sse2_case_lanes>(flights, count);
}

void lockstep_trials_sse2(const trial_starts& starts, trial_ends& ends) {
    integrate_trials<sse2_lanes>(starts, ends, [](const sse2_lanes& v, double out[3]) {
        _mm_storeu_pd(out, v.low);
        _mm_store_sd(out + 2, v.high);
    });
}
