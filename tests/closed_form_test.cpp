// The solver against the closed-form solutions of the axisymmetric plate
// (support/closed_form.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "job/plate_job.h"
#include "solver/rk4_step.h"
#include "solver/shoot_boundary_values.h"
#include "support/closed_form.h"
#include "support/plate_record.h"

namespace {

using plate_test::real;

struct plate {
    std::int32_t load_type, boundary_type;
    double poisson_ratio;
};

constexpr double modulus = 206000, thickness = 3, start = 10, end = 50;
constexpr double force = 1000, pressure = 0.01;

// The closed form of the example plate with these load and edges.
plate_test::closed_form closed_form_of(const plate& p) {
    plate_test::exact_plate exact{p.load_type, p.boundary_type, p.poisson_ratio};
    exact.elastic_modulus = modulus;
    exact.thickness = thickness;
    exact.load = p.load_type == 1 ? pressure : force;
    exact.start_radius = start;
    exact.end_radius = end;
    return plate_test::closed_form(exact);
}

struct errors {
    double deflection;  // largest |w - w_exact| over the rows, relative to the largest |w_exact|
    double moment;      // the same for Mr
};

// Runs the shooting and the output integration of a job with `intervals`
// rows, comparing every row's radius with the closed form.
errors solve(const plate& p, std::int32_t intervals) {
    plate_test::set_plate({p.load_type, p.boundary_type, modulus, p.poisson_ratio, thickness,
                           p.load_type == 1 ? pressure : force, start, end, intervals});
    const std::int32_t steps = step_count_for(intervals);
    shoot_boundary_values(steps);

    const plate_test::closed_form exact = closed_form_of(p);
    real worst_w = 0, worst_m = 0, largest_w = 0, largest_m = 0;
    for (std::int32_t i = 0; i <= steps; ++i) {
        if (i % 10 == 0) {
            const real r = plate_job.radius;
            const real mr = -((((plate_job.state[1] * plate_job.poisson_ratio) / plate_job.radius) +
                               plate_job.state[2]) * plate_job.rigidity);
            worst_w = std::max(worst_w, std::fabs(plate_job.state[0] - exact.deflection(r)));
            worst_m = std::max(worst_m, std::fabs(mr - exact.moment(r)));
            largest_w = std::max(largest_w, std::fabs(exact.deflection(r)));
            largest_m = std::max(largest_m, std::fabs(exact.moment(r)));
        }
        if (i < steps) rk4_step();
    }
    return {static_cast<double>(worst_w / largest_w), static_cast<double>(worst_m / largest_m)};
}

std::string describe(const plate& p) {
    return "load type " + std::to_string(p.load_type) + ", boundary type " +
           std::to_string(p.boundary_type) + ", nu " + std::to_string(p.poisson_ratio);
}

std::string name_of(const plate& p) {
    return std::string(p.load_type == 1 ? "uniform_load" : "total_force") + "_boundary_" +
           std::to_string(p.boundary_type) + "_nu_" +
           std::to_string(static_cast<int>(p.poisson_ratio * 100 + 0.5));
}

void PrintTo(const plate& p, std::ostream* out) { *out << name_of(p); }

class FourthOrder : public ::testing::TestWithParam<plate> {};

// Clamped starts: the error falls about 10^4-fold for a step ten times finer.
TEST_P(FourthOrder, ErrorFallsWithTheFourthPowerOfTheStep) {
    const plate p = GetParam();
    const errors coarse = solve(p, 4);
    const errors fine = solve(p, 40);
    std::printf("%s: N 4: w %.3e Mr %.3e; N 40: w %.3e Mr %.3e; ratio w %.0f Mr %.0f\n",
                describe(p).c_str(), coarse.deflection, coarse.moment, fine.deflection,
                fine.moment, coarse.deflection / fine.deflection, coarse.moment / fine.moment);
    EXPECT_LT(coarse.deflection, 1e-3);
    EXPECT_GT(coarse.deflection / fine.deflection, 5e3) << describe(p);
    EXPECT_LT(coarse.deflection / fine.deflection, 2e4) << describe(p);
    EXPECT_GT(coarse.moment / fine.moment, 5e3) << describe(p);
    EXPECT_LT(coarse.moment / fine.moment, 2e4) << describe(p);
}

INSTANTIATE_TEST_SUITE_P(ClampedStart, FourthOrder,
                         ::testing::Values(plate{0, 0, 0.3}, plate{1, 0, 0.3}, plate{0, 2, 0.3},
                                           plate{1, 2, 0.3}, plate{0, 2, 0.45}),
                         [](const auto& info) { return name_of(info.param); });

struct residual_case {
    plate p;
    double bound;  // the relative deflection error that ten linear Newton steps leave
};

void PrintTo(const residual_case& c, std::ostream* out) { *out << name_of(c.p); }

class LinearNewtonResidual : public ::testing::TestWithParam<residual_case> {};

// A simply supported start converges only linearly in its ten Newton steps, so
// a residual stays however fine the step: bounded, but not falling.
TEST_P(LinearNewtonResidual, StaysBoundedAndDoesNotConverge) {
    const residual_case c = GetParam();
    const errors n4 = solve(c.p, 4);
    const errors n40 = solve(c.p, 40);
    const errors n400 = solve(c.p, 400);
    std::printf("%s: N 4: w %.3e Mr %.3e; N 40: w %.3e Mr %.3e; N 400: w %.3e Mr %.3e\n",
                describe(c.p).c_str(), n4.deflection, n4.moment, n40.deflection, n40.moment,
                n400.deflection, n400.moment);
    EXPECT_LT(n40.deflection, c.bound) << describe(c.p);
    EXPECT_LT(n400.deflection, c.bound) << describe(c.p);
    // The residual does not shrink with the step as the clamped cases do.
    EXPECT_GT(n400.deflection, n40.deflection / 10) << describe(c.p);
}

INSTANTIATE_TEST_SUITE_P(SimplySupportedStart, LinearNewtonResidual,
                         ::testing::Values(residual_case{{0, 1, 0.3}, 1e-5},
                                           residual_case{{1, 1, 0.3}, 1e-5},
                                           residual_case{{0, 1, 0.49}, 2e-3},
                                           residual_case{{1, 1, 0.49}, 2e-3}),
                         [](const auto& info) { return name_of(info.param.p); });

}  // namespace
