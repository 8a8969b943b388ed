// The axisymmetric plate equation as three first-order equations, and one
// classical fourth-order Runge-Kutta step of it.
//
//   w' = slope,  slope' = curvature,
//   curvature' = L(r) - curvature / r + slope / r^2,
//
// which is d/dr [ (1/r) d/dr (r dw/dr) ] = Q(r) / D written out, with the load
// term L = Q / D: Q = q r / 2 for a uniform load q (load type 1), and
// Q = P / (2 pi r) for a total force P (any other load type).
#pragma once

#include <cstdint>

// The derivative d/dr of component `index` (0 deflection, 1 slope, 2 curvature)
// of `state` at `radius`, for the load and rigidity in `plate_job`.
double plate_derivative(std::int32_t index, double radius, const double state[3]);

// The working values of one Runge-Kutta step from the record as it stands: the
// four increments (each already h times a derivative), the midpoint radius and
// the end radius.
struct rk4_stages {
    double k[4][3];
    double midpoint_radius;
    double end_radius;
};

// Evaluates the four stages of a step from `plate_job` without changing it.
rk4_stages rk4_evaluate_stages();

// Advances `plate_job.radius` by `plate_job.step` and `plate_job.state` by one
// Runge-Kutta step. Nothing carries over between calls. The shooting and the
// table integrate with the same step written for lanes in registers
// (rk4_lanes.h); this one, on the record, is what their tests hold them to.
void rk4_step();
