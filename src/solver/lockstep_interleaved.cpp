// The three trials in plain doubles, one operation for each lane in turn: no
// SIMD at all, for any compiler and processor. The interleaving alone lets
// the processor overlap the three trials' chains of dependent operations.
#include "solver/lockstep_trials.h"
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

}  // namespace

void lockstep_trials_interleaved(const trial_starts& starts, trial_ends& ends) {
    integrate_trials<three_lanes>(starts, ends, [](const three_lanes& v, double out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = v.lane[i];
    });
}
