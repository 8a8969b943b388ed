// The three trials in plain doubles, one operation for each lane in turn: no
// SIMD at all, for any compiler and processor. The interleaving alone lets
// the processor overlap the three trials' chains of dependent operations.
#include "solver/lockstep_trials.h"
#include "solver/rk4_case_lanes.h"
#include "solver/rk4_lanes.h"

namespace {

struct three_lanes {
    double lane[3];
};

inline three_lanes operator+(const three_lanes& a, const three_lanes& b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2]}};
}
inline three_lanes operator-(const three_lanes& a, const three_lanes& b) {
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2]}};
}
inline three_lanes operator*(const three_lanes& a, const three_lanes& b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2]}};
}
inline three_lanes operator/(const three_lanes& a, const three_lanes& b) {
    return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1], a.lane[2] / b.lane[2]}};
}

template <>
inline three_lanes lanes_of<three_lanes>(double value) {
    return {{value, value, value}};
}

template <>
inline three_lanes load_lanes<three_lanes>(const double lanes[3]) {
    return {{lanes[0], lanes[1], lanes[2]}};
}

template <>
inline double centre_lane<three_lanes>(const three_lanes& v) {
    return v.lane[1];
}

// Two cases in flight, one a lane (rk4_case_lanes.h), in plain doubles.
struct two_case_lanes {
    static constexpr int count = 2;
    double lane[2];
};

inline two_case_lanes operator+(const two_case_lanes& a, const two_case_lanes& b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
}
inline two_case_lanes operator-(const two_case_lanes& a, const two_case_lanes& b) {
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}};
}
inline two_case_lanes operator*(const two_case_lanes& a, const two_case_lanes& b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}};
}
inline two_case_lanes operator/(const two_case_lanes& a, const two_case_lanes& b) {
    return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}};
}

template <>
inline two_case_lanes lanes_of<two_case_lanes>(double value) {
    return {{value, value}};
}

template <>
inline two_case_lanes load_case_lanes<two_case_lanes>(const double* values) {
    return {{values[0], values[1]}};
}

template <>
inline void store_case_lanes<two_case_lanes>(const two_case_lanes& lanes, double* values) {
    values[0] = lanes.lane[0];
    values[1] = lanes.lane[1];
}

// The lane's own value by its mask, unchanged: no arithmetic on either.
inline double select_lane(double mask, double a, double b) {
    std::uint64_t bits;
    std::memcpy(&bits, &mask, sizeof bits);
    return bits != 0 ? a : b;
}

inline two_case_lanes select_lanes(const two_case_lanes& mask, const two_case_lanes& a,
                                   const two_case_lanes& b) {
    return {{select_lane(mask.lane[0], a.lane[0], b.lane[0]),
             select_lane(mask.lane[1], a.lane[1], b.lane[1])}};
}

}  // namespace

void lockstep_cases_interleaved(trial_flight* flights, int count) {
    integrate_flights<two_case_lanes>(flights, count);
}

void lockstep_trials_interleaved(const trial_starts& starts, trial_ends& ends) {
    integrate_trials<three_lanes>(starts, ends, [](const three_lanes& v, double out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = v.lane[i];
    });
}
