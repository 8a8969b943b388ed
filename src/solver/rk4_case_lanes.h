// The Runge-Kutta step of several independent cases at once, one SIMD lane a
// case: each of a case's three trials (lower, centre, upper) in a register of
// its own, so that a register holds the same trial of every case in flight.
// Unlike rk4_lanes.h, whose lanes share one radius, every lane here has its
// case's own radius, step and load: the radius, the midpoint and end radii,
// their squares and the load term L(r) are computed in lanes too, each lane
// with exactly the operations rk4_step performs on plain doubles, in the same
// grouping. A lane of a uniform load takes (q r) / (D 2), a lane of a total
// force P / (((pi 2) r) D): both numerators and denominators are formed and
// the lane's own are selected (a selection changes no bit) before the one
// division. The deflection is integrated for the centre trial alone, the only
// one whose rows are ever kept.
//
// A lane type V provides +, -, *, / as single IEEE operations per lane,
// lanes_of<V>(x) (every lane x), load_case_lanes<V>(values) and
// store_case_lanes(v, values) over V::count doubles, and select_lanes(mask,
// a, b): a's lane where the mask's lane has every bit set, b's where it has
// none.
//
// Everything here has internal linkage, as in rk4_lanes.h: the header is
// compiled once for each instruction set.
#pragma once

#include <cstdint>
#include <cstring>

#include "solver/lockstep_trials.h"
#include "solver/rk4_lanes.h"

namespace {

template <class V>
V load_case_lanes(const double* values);
template <class V>
void store_case_lanes(const V& lanes, double* values);

// A lane with every bit set where `yes`, with none where not.
inline double lane_mask(bool yes) {
    const std::uint64_t bits = yes ? ~std::uint64_t{0} : std::uint64_t{0};
    double mask;
    std::memcpy(&mask, &bits, sizeof mask);
    return mask;
}

// The cases of up to V::count flights, lane i holding flight i (or, where
// there is no active flight i, a copy of the first active one, whose results
// nothing reads).
template <class V>
struct case_lanes {
    static constexpr int count = V::count;
    V uniform;  // mask: load type 1
    V load;
    V twice_rigidity;  // D 2, the uniform load's denominator
    V twice_pi;        // pi 2
    V rigidity;
    V h;
    V radius;
    V load_at_radius;  // L(radius): the end of one step is the start of the next
    V centre_deflection;
    V slope[3];
    V curvature[3];

    // L(r) = Q(r) / D in every lane, by the lane's load type.
    V load_term(const V& r) const {
        const V numerator = select_lanes(uniform, load * r, load);
        const V denominator = select_lanes(uniform, twice_rigidity, (twice_pi * r) * rigidity);
        return numerator / denominator;
    }

    // d(curvature)/dr: y1 is divided once by the square of r, not twice by r.
    static V curvature_rate(const V& load_r, const V& r, const V& r_squared, const V& s,
                            const V& k) {
        return (load_r - (k / r)) + (s / r_squared);
    }

    // y + (k1 + 2 k2 + 2 k3 + k4) / 6, doubling by addition, summed in this
    // order, divided by 6.
    static V combine(const V& k1, const V& k2, const V& k3, const V& k4, const V& y) {
        return ((((k1 + (k2 + k2)) + (k3 + k3)) + k4) / lanes_of<V>(6.0)) + y;
    }

    // Advances every lane's radius by one addition of its h and its three
    // trials by one step.
    template <bool with_deflection>
    void step() {
        const V half = lanes_of<V>(0.5);
        const V r = radius;
        const V mid = (h * half) + r;  // serves stages 2 and 3
        const V end = h + r;           // from the entry radius, not from the midpoint
        const V load_mid = load_term(mid);
        const V load_end = load_term(end);
        const V r_squared = r * r;
        const V mid_squared = mid * mid;
        const V end_squared = end * end;
        for (int t = 0; t < 3; ++t) {
            const V y1 = slope[t];
            const V y2 = curvature[t];
            // k1 = h f(r, y)
            const V k1_1 = h * y2;
            const V k1_2 = h * curvature_rate(load_at_radius, r, r_squared, y1, y2);
            // k2 = h f(r + h/2, y + k1/2)
            const V s2 = (k1_1 * half) + y1;
            const V c2 = (k1_2 * half) + y2;
            const V k2_1 = h * c2;
            const V k2_2 = h * curvature_rate(load_mid, mid, mid_squared, s2, c2);
            // k3 = h f(r + h/2, y + k2/2), again from the entry state
            const V s3 = (k2_1 * half) + y1;
            const V c3 = (k2_2 * half) + y2;
            const V k3_1 = h * c3;
            const V k3_2 = h * curvature_rate(load_mid, mid, mid_squared, s3, c3);
            // k4 = h f(r + h, y + k3)
            const V s4 = y1 + k3_1;
            const V c4 = y2 + k3_2;
            const V k4_1 = h * c4;
            const V k4_2 = h * curvature_rate(load_end, end, end_squared, s4, c4);
            if (with_deflection && t == 1) {
                // w' is the slope: h times the slope of each stage.
                centre_deflection = combine(h * y1, h * s2, h * s3, h * s4, centre_deflection);
            }
            slope[t] = combine(k1_1, k2_1, k3_1, k4_1, y1);
            curvature[t] = combine(k1_2, k2_2, k3_2, k4_2, y2);
        }
        radius = end;
        load_at_radius = load_end;
    }
};

// Puts a fresh flight at its start: the trials' radius and state, the
// centre trial's rows from the first one, and no step taken yet.
inline void begin_flight(trial_flight& f) {
    const trial_starts& s = f.starts;
    f.fresh = false;
    f.ended = false;
    f.steps_left = s.step_count > 0 ? s.step_count : 0;
    f.steps_to_row = 0;
    f.radius = s.radius;
    f.load_at_radius = load_term(s.constants, s.radius);
    f.centre_deflection = 0.0;
    for (int t = 0; t < 3; ++t) {
        f.slope[t] = s.slope[t];
        f.curvature[t] = s.curvature[t];
    }
    f.next_row = s.centre_rows;
}

inline void put_flight_row(trial_flight& f) {
    f.next_row[0] = f.radius;
    f.next_row[1] = f.centre_deflection;
    f.next_row[2] = f.slope[1];
    f.next_row[3] = f.curvature[1];
    f.next_row += 4;
}

// What is due where a flight stands: a row before every tenth step, and at
// the end the last row and the ends. True when the flight has ended.
inline bool settle_flight(trial_flight& f) {
    const bool rows = f.starts.centre_rows != nullptr;
    if (rows && f.steps_to_row == 0 && f.steps_left > 0) {
        put_flight_row(f);
        f.steps_to_row = 10;
    }
    if (f.steps_left > 0) return false;
    if (rows) put_flight_row(f);
    f.ends.radius = f.radius;
    for (int t = 0; t < 3; ++t) {
        f.ends.slope[t] = f.slope[t];
        f.ends.curvature[t] = f.curvature[t];
    }
    f.ended = true;
    return true;
}

// The steps every flight can take before something is due for one of them.
inline std::int32_t steps_to_next_event(const trial_flight* flights, int count) {
    std::int32_t steps = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        const trial_flight& f = flights[i];
        if (!f.active) continue;
        std::int32_t due = f.steps_left;
        if (f.starts.centre_rows != nullptr && f.steps_to_row < due) due = f.steps_to_row;
        if (due < steps) steps = due;
    }
    return steps;
}

// Which flight each lane holds: its own where active, else the first active.
template <int lanes>
void choose_lane_flights(const trial_flight* flights, int count, int source[lanes]) {
    int first_active = 0;
    while (first_active < count && !flights[first_active].active) ++first_active;
    for (int lane = 0; lane < lanes; ++lane)
        source[lane] = lane < count && flights[lane].active ? lane : first_active;
}

template <class V>
V gather_flights(const trial_flight* flights, const int* source, double (*field)(const trial_flight&)) {
    double values[V::count];
    for (int lane = 0; lane < V::count; ++lane) values[lane] = field(flights[source[lane]]);
    return load_case_lanes<V>(values);
}

template <class V>
case_lanes<V> load_flights(const trial_flight* flights, const int* source) {
    case_lanes<V> g;
    using F = const trial_flight&;
    g.uniform = gather_flights<V>(flights, source, [](F f) { return lane_mask(f.starts.constants.uniform); });
    g.load = gather_flights<V>(flights, source, [](F f) { return f.starts.constants.load; });
    g.twice_rigidity =
        gather_flights<V>(flights, source, [](F f) { return f.starts.constants.rigidity * 2.0; });
    g.twice_pi = gather_flights<V>(flights, source, [](F f) { return f.starts.constants.pi * 2.0; });
    g.rigidity = gather_flights<V>(flights, source, [](F f) { return f.starts.constants.rigidity; });
    g.h = gather_flights<V>(flights, source, [](F f) { return f.starts.constants.step; });
    g.radius = gather_flights<V>(flights, source, [](F f) { return f.radius; });
    g.load_at_radius = gather_flights<V>(flights, source, [](F f) { return f.load_at_radius; });
    g.centre_deflection = gather_flights<V>(flights, source, [](F f) { return f.centre_deflection; });
    g.slope[0] = gather_flights<V>(flights, source, [](F f) { return f.slope[0]; });
    g.slope[1] = gather_flights<V>(flights, source, [](F f) { return f.slope[1]; });
    g.slope[2] = gather_flights<V>(flights, source, [](F f) { return f.slope[2]; });
    g.curvature[0] = gather_flights<V>(flights, source, [](F f) { return f.curvature[0]; });
    g.curvature[1] = gather_flights<V>(flights, source, [](F f) { return f.curvature[1]; });
    g.curvature[2] = gather_flights<V>(flights, source, [](F f) { return f.curvature[2]; });
    return g;
}

// The lanes' radius and state back into their active flights, `steps` steps on.
template <class V>
void store_flights(const case_lanes<V>& g, trial_flight* flights, int count, std::int32_t steps) {
    constexpr int n = V::count;
    double radius[n], load_r[n], deflection[n], slope[3][n], curvature[3][n];
    store_case_lanes(g.radius, radius);
    store_case_lanes(g.load_at_radius, load_r);
    store_case_lanes(g.centre_deflection, deflection);
    for (int t = 0; t < 3; ++t) {
        store_case_lanes(g.slope[t], slope[t]);
        store_case_lanes(g.curvature[t], curvature[t]);
    }
    for (int lane = 0; lane < n && lane < count; ++lane) {
        trial_flight& f = flights[lane];
        if (!f.active) continue;
        f.steps_left -= steps;
        f.steps_to_row -= steps;
        f.radius = radius[lane];
        f.load_at_radius = load_r[lane];
        f.centre_deflection = deflection[lane];
        for (int t = 0; t < 3; ++t) {
            f.slope[t] = slope[t][lane];
            f.curvature[t] = curvature[t][lane];
        }
    }
}

template <class V, bool with_deflection>
void step_lanes(case_lanes<V>& g, std::int32_t steps) {
    for (std::int32_t i = 0; i < steps; ++i) g.template step<with_deflection>();
}

// The flights' integrations side by side, until at least one has ended.
template <class V>
void integrate_flights(trial_flight* flights, int count) {
    if (count > V::count) count = V::count;
    bool ended = false;
    bool any_active = false;
    bool with_deflection = false;
    for (int i = 0; i < count; ++i) {
        trial_flight& f = flights[i];
        if (!f.active) continue;
        any_active = true;
        if (f.fresh) begin_flight(f);
        ended = settle_flight(f) || ended;
        with_deflection = with_deflection || f.starts.centre_rows != nullptr;
    }
    if (ended || !any_active) return;
    int source[V::count];
    choose_lane_flights<V::count>(flights, count, source);
    case_lanes<V> g = load_flights<V>(flights, source);
    while (!ended) {
        const std::int32_t steps = steps_to_next_event(flights, count);
        if (with_deflection)
            step_lanes<V, true>(g, steps);
        else
            step_lanes<V, false>(g, steps);
        store_flights(g, flights, count, steps);
        for (int i = 0; i < count; ++i) {
            if (flights[i].active) ended = settle_flight(flights[i]) || ended;
        }
    }
}

}  // namespace
