// The classical Runge-Kutta step of the plate equation, written once for any
// number of lanes that share one radius: plain doubles (one lane, the table's
// integration) or a SIMD type holding the three shooting trials.
//
//   w' = slope,  slope' = curvature,
//   curvature' = (L(r) - curvature / r) + slope / (r r)
//
// Every operation below is the one rk4_step performs, in its order and
// grouping, on each lane; a lane type provides +, -, *, / as single IEEE
// operations per lane (never fused) and lanes_of(x), every lane x. What
// depends on the radius alone (L(r), r r, the midpoint and end radii) is the
// same in every lane and is computed once, in plain doubles. The state lives
// in registers across the steps; the caller puts it back into the record.
//
// Everything here has internal linkage: the header is compiled once for each
// instruction set (an AVX2 translation unit among them), and no copy of a
// function must be shared with code built for another.
#pragma once

#include <cstdint>

#include "job/plate_job.h"
#include "solver/lockstep_trials.h"

namespace {

// What every step of a job reads from the record; fixed during a job.
inline step_constants step_constants_of(const plate_job_record& job) {
    return {job.load_type == 1, job.load, job.rigidity, job.pi, job.step};
}

// L(r) = Q(r) / D: q r / 2 over D for a uniform load, P / (2 pi r) over D for
// a total force.
inline double load_term(const step_constants& c, double r) {
    if (c.uniform) return (c.load * r) / (c.rigidity * 2.0);
    return c.load / (((c.pi * 2.0) * r) * c.rigidity);
}

// Every lane `value`. Each lane type adds its own specialisation.
template <class V>
V lanes_of(double value);

template <>
inline double lanes_of<double>(double value) {
    return value;
}

template <class V, bool with_deflection>
struct rk4_lanes {
    step_constants c;
    double radius;
    double load_at_radius;  // L(radius): the end of one step is the start of the next
    V deflection;           // integrated only `with_deflection`
    V slope;
    V curvature;

    rk4_lanes(const step_constants& constants, double r, V w, V s, V k)
        : c(constants), radius(r), load_at_radius(load_term(constants, r)), deflection(w), slope(s),
          curvature(k) {}

    // d(curvature)/dr: y1 is divided once by the square of r, not twice by r.
    static V curvature_rate(double load, double r, V s, V k) {
        return (lanes_of<V>(load) - (k / lanes_of<V>(r))) + (s / lanes_of<V>(r * r));
    }

    // y + (k1 + 2 k2 + 2 k3 + k4) / 6, doubling by addition, summed in this
    // order, divided by 6 (not multiplied by a rounded sixth).
    static V combine(V k1, V k2, V k3, V k4, V y) {
        return ((((k1 + (k2 + k2)) + (k3 + k3)) + k4) / lanes_of<V>(6.0)) + y;
    }

    // Advances the radius by one addition of h and every lane by one step.
    void step() {
        const double h = c.step;
        const double r = radius;
        const double mid = (h * 0.5) + r;  // serves stages 2 and 3
        const double end = h + r;          // from the entry radius, not from the midpoint
        const double load_mid = load_term(c, mid);
        const double load_end = load_term(c, end);
        const V hh = lanes_of<V>(h);
        const V half = lanes_of<V>(0.5);
        const V y1 = slope;
        const V y2 = curvature;

        // k1 = h f(r, y)
        const V k1_1 = hh * y2;
        const V k1_2 = hh * curvature_rate(load_at_radius, r, y1, y2);
        // k2 = h f(r + h/2, y + k1/2)
        const V s2 = (k1_1 * half) + y1;
        const V c2 = (k1_2 * half) + y2;
        const V k2_1 = hh * c2;
        const V k2_2 = hh * curvature_rate(load_mid, mid, s2, c2);
        // k3 = h f(r + h/2, y + k2/2), again from the entry state
        const V s3 = (k2_1 * half) + y1;
        const V c3 = (k2_2 * half) + y2;
        const V k3_1 = hh * c3;
        const V k3_2 = hh * curvature_rate(load_mid, mid, s3, c3);
        // k4 = h f(r + h, y + k3)
        const V s4 = y1 + k3_1;
        const V c4 = y2 + k3_2;
        const V k4_1 = hh * c4;
        const V k4_2 = hh * curvature_rate(load_end, end, s4, c4);

        if constexpr (with_deflection) {
            // w' is the slope: the deflection's increments are h times the
            // slope of each stage.
            deflection = combine(hh * y1, hh * s2, hh * s3, hh * s4, deflection);
        }
        slope = combine(k1_1, k2_1, k3_1, k4_1, y1);
        curvature = combine(k1_2, k2_2, k3_2, k4_2, y2);
        radius = end;
        load_at_radius = load_end;
    }
};

// Lane types for the trials provide these two: the three trials' values in,
// and the centre trial's value out.
template <class V>
V load_lanes(const double lanes[3]);
template <class V>
double centre_lane(const V& lanes);

// The radius and the centre lane's deflection, slope and curvature, into
// `row`: the centre trial's state as the table would print it.
template <class V>
void put_centre_row(const rk4_lanes<V, true>& lanes, double* row) {
    row[0] = lanes.radius;
    row[1] = centre_lane(lanes.deflection);
    row[2] = centre_lane(lanes.slope);
    row[3] = centre_lane(lanes.curvature);
}

// Runs the three trials of trial_starts side by side in lanes of type V.
template <class V, class Store>
void integrate_trials(const trial_starts& starts, trial_ends& ends, Store store_lanes) {
    if (starts.centre_rows == nullptr) {
        rk4_lanes<V, false> lanes(starts.constants, starts.radius, lanes_of<V>(0.0),
                                  load_lanes<V>(starts.slope), load_lanes<V>(starts.curvature));
        for (std::int32_t i = 0; i < starts.step_count; ++i) lanes.step();
        ends.radius = lanes.radius;
        store_lanes(lanes.slope, ends.slope);
        store_lanes(lanes.curvature, ends.curvature);
        return;
    }
    // The same steps with the deflection integrated as well, every lane of
    // it, and the centre trial's rows kept where a table would sample them.
    rk4_lanes<V, true> lanes(starts.constants, starts.radius, lanes_of<V>(0.0),
                             load_lanes<V>(starts.slope), load_lanes<V>(starts.curvature));
    double* row = starts.centre_rows;
    std::int32_t left = starts.step_count;
    while (left > 0) {
        put_centre_row(lanes, row);
        row += 4;
        const std::int32_t block = left < 10 ? left : 10;
        for (std::int32_t i = 0; i < block; ++i) lanes.step();
        left -= block;
    }
    put_centre_row(lanes, row);
    ends.radius = lanes.radius;
    store_lanes(lanes.slope, ends.slope);
    store_lanes(lanes.curvature, ends.curvature);
}

}  // namespace
