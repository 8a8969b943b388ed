// The three trials in two 128-bit NEON registers, which every AArch64
// processor has: (lower, centre) and (upper, centre again), the fourth lane
// repeating the centre trial. NEON's vector add, subtract, multiply and
// divide round each lane once; the fused forms (FMLA, FMLS) are never asked
// for, and the build forbids the compiler to contract into them.
#include <arm_neon.h>

#include "solver/lockstep_trials.h"
#include "solver/rk4_case_lanes.h"
#include "solver/rk4_lanes.h"

namespace {

struct neon_lanes {
    float64x2_t low;   // lower, centre
    float64x2_t high;  // upper, centre
};

inline neon_lanes operator+(const neon_lanes& a, const neon_lanes& b) {
    return {vaddq_f64(a.low, b.low), vaddq_f64(a.high, b.high)};
}
inline neon_lanes operator-(const neon_lanes& a, const neon_lanes& b) {
    return {vsubq_f64(a.low, b.low), vsubq_f64(a.high, b.high)};
}
inline neon_lanes operator*(const neon_lanes& a, const neon_lanes& b) {
    return {vmulq_f64(a.low, b.low), vmulq_f64(a.high, b.high)};
}
inline neon_lanes operator/(const neon_lanes& a, const neon_lanes& b) {
    return {vdivq_f64(a.low, b.low), vdivq_f64(a.high, b.high)};
}

template <>
inline neon_lanes lanes_of<neon_lanes>(double value) {
    return {vdupq_n_f64(value), vdupq_n_f64(value)};
}

template <>
inline neon_lanes load_lanes<neon_lanes>(const double lanes[3]) {
    const double low[2] = {lanes[0], lanes[1]};
    const double high[2] = {lanes[2], lanes[1]};
    return {vld1q_f64(low), vld1q_f64(high)};
}

template <>
inline double centre_lane<neon_lanes>(const neon_lanes& v) {
    return vgetq_lane_f64(v.low, 1);
}

// Two cases in flight, one a lane (rk4_case_lanes.h).
struct neon_case_lanes {
    static constexpr int count = 2;
    float64x2_t v;
};

inline neon_case_lanes operator+(const neon_case_lanes& a, const neon_case_lanes& b) {
    return {vaddq_f64(a.v, b.v)};
}
inline neon_case_lanes operator-(const neon_case_lanes& a, const neon_case_lanes& b) {
    return {vsubq_f64(a.v, b.v)};
}
inline neon_case_lanes operator*(const neon_case_lanes& a, const neon_case_lanes& b) {
    return {vmulq_f64(a.v, b.v)};
}
inline neon_case_lanes operator/(const neon_case_lanes& a, const neon_case_lanes& b) {
    return {vdivq_f64(a.v, b.v)};
}

template <>
inline neon_case_lanes lanes_of<neon_case_lanes>(double value) {
    return {vdupq_n_f64(value)};
}

template <>
inline neon_case_lanes load_case_lanes<neon_case_lanes>(const double* values) {
    return {vld1q_f64(values)};
}

template <>
inline void store_case_lanes<neon_case_lanes>(const neon_case_lanes& lanes, double* values) {
    vst1q_f64(values, lanes.v);
}

// The mask's bits pick a's lane or b's, unchanged.
inline neon_case_lanes select_lanes(const neon_case_lanes& mask, const neon_case_lanes& a,
                                    const neon_case_lanes& b) {
    return {vbslq_f64(vreinterpretq_u64_f64(mask.v), a.v, b.v)};
}

}  // namespace

void lockstep_cases_neon(trial_flight* flights, int count) {
    integrate_flights<neon_case_lanes>(flights, count);
}

void lockstep_trials_neon(const trial_starts& starts, trial_ends& ends) {
    integrate_trials<neon_lanes>(starts, ends, [](const neon_lanes& v, double out[3]) {
        vst1q_f64(out, v.low);
        out[2] = vgetq_lane_f64(v.high, 0);
    });
}
