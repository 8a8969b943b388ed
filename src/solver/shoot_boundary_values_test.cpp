#include "solver/shoot_boundary_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "job/plate_job.h"
#include "solver/rk4_step.h"
#include "support/test_files.h"

using plate_test::bits;

namespace {

// The plate of the worked example: E 206000, nu 0.3, h 3, P 1000, r 10 to 50,
// with the constants that a job derives from it.
void set_example_plate(std::int32_t boundary_type, std::int32_t step_count = 40) {
    plate_job = plate_job_record{};
    plate_job.load_type = 0;
    plate_job.boundary_type = boundary_type;
    plate_job.elastic_modulus = 206000;
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 3;
    plate_job.load = 1000;
    plate_job.start_radius = 10;
    plate_job.end_radius = 50;
    plate_job.pi = plate_pi;
    plate_job.step = (50.0 - 10.0) / step_count;
    plate_job.rigidity = 509340.65934065933;
}

// Integrates `step_count` steps from r0 with the given start slope and curvature.
void integrate_from(double slope, double curvature, std::int32_t step_count) {
    plate_job.radius = plate_job.start_radius;
    plate_job.state[0] = 0.0;
    plate_job.state[1] = slope;
    plate_job.state[2] = curvature;
    for (std::int32_t i = 0; i < step_count; ++i) rk4_step();
}

TEST(ShootBoundaryValues, OtherBoundaryTypesLeaveTheStateAlone) {
    for (std::int32_t type : {3, -1, 1000}) {
        set_example_plate(type);
        plate_job.radius = 1.25;
        plate_job.state[0] = 2.5;
        plate_job.state[1] = -3.75;
        plate_job.state[2] = 1e300;
        shoot_boundary_values(40);
        EXPECT_EQ(bits(1.25), bits(plate_job.radius));
        EXPECT_EQ(bits(2.5), bits(plate_job.state[0]));
        EXPECT_EQ(bits(-3.75), bits(plate_job.state[1]));
        EXPECT_EQ(bits(1e300), bits(plate_job.state[2]));
    }
}

TEST(ShootBoundaryValues, ClampedCentreWithoutStepsDividesZeroByZero) {
    for (std::int32_t steps : {0, -10}) {
        set_example_plate(0);
        shoot_boundary_values(steps);
        EXPECT_EQ(bits(10.0), bits(plate_job.radius));
        EXPECT_EQ(bits(0.0), bits(plate_job.state[0]));
        EXPECT_EQ(bits(0.0), bits(plate_job.state[1]));
        EXPECT_TRUE(std::isnan(plate_job.state[2]));
    }
}

TEST(ShootBoundaryValues, SimplySupportedStartWithoutStepsGivesNegativeZeroCurvature) {
    set_example_plate(1);
    shoot_boundary_values(0);
    EXPECT_EQ(bits(10.0), bits(plate_job.radius));
    EXPECT_EQ(bits(0.0), bits(plate_job.state[0]));
    EXPECT_EQ(bits(0.0), bits(plate_job.state[1]));
    EXPECT_EQ(bits(-0.0), bits(plate_job.state[2]));
}

TEST(ShootBoundaryValues, FreeEndWithoutStepsGivesAllZero) {
    set_example_plate(2);
    shoot_boundary_values(0);
    EXPECT_EQ(bits(10.0), bits(plate_job.radius));
    for (double v : plate_job.state) EXPECT_EQ(bits(0.0), bits(v));
}

TEST(ShootBoundaryValues, ClampedTypesMeetTheirEndCondition) {
    // Types 0 and 2 are linear in the start curvature, so the central
    // difference is exact and the end condition is met to rounding.
    set_example_plate(0);
    shoot_boundary_values(40);
    const double curvature0 = plate_job.state[2];
    EXPECT_EQ(bits(10.0), bits(plate_job.radius));
    EXPECT_EQ(bits(0.0), bits(plate_job.state[0]));
    EXPECT_EQ(bits(0.0), bits(plate_job.state[1]));
    integrate_from(0.0, curvature0, 40);
    EXPECT_LT(std::fabs(plate_job.state[1]), 1e-15);

    set_example_plate(2);
    shoot_boundary_values(40);
    const double curvature2 = plate_job.state[2];
    integrate_from(0.0, curvature2, 40);
    const double moment = ((plate_job.state[1] * 0.3) / plate_job.radius) + plate_job.state[2];
    EXPECT_LT(std::fabs(moment), 1e-17);
}

TEST(ShootBoundaryValues, SimplySupportedStartHoldsItsCurvatureAtTheCentreValue) {
    set_example_plate(1);
    shoot_boundary_values(40);
    const double slope = plate_job.state[1];
    EXPECT_EQ(bits(-((0.3 * slope) / 10.0)), bits(plate_job.state[2]));
    EXPECT_EQ(bits(0.0), bits(plate_job.state[0]));
    EXPECT_EQ(bits(10.0), bits(plate_job.radius));
}

// Type 1's trials move the start slope with the start curvature held at the
// centre value's, so its Newton step uses the partial derivative a = dF/ds
// while F also depends on the curvature, c = -nu s / r0, through b = dF/dc.
// F is linear: F = a s + b c + f0, so the iteration is s' = rho s - f0 / a with
// rho = b nu / (r0 a), and ten iterations from 0 give
// s10 = -(f0 / a) (1 + rho + ... + rho^9). The prediction tells ten iterations
// from nine or eleven, and a held curvature from a recomputed one.
TEST(ShootBoundaryValues, SimplySupportedStartRunsExactlyTenLinearIterations) {
    const std::int32_t steps = 40;
    set_example_plate(1, steps);
    integrate_from(0.0, 0.0, steps);
    const double f0 = plate_job.state[1];
    integrate_from(1e-3, 0.0, steps);
    const double a = (plate_job.state[1] - f0) / 1e-3;
    integrate_from(0.0, 1e-3, steps);
    const double b = (plate_job.state[1] - f0) / 1e-3;
    const double rho = b * 0.3 / (10.0 * a);
    ASSERT_GT(std::fabs(rho), 0.05) << "the example must converge slowly enough to count steps";

    auto after = [&](int iterations) {
        double s = 0.0;
        for (int i = 0; i < iterations; ++i) s = rho * s - f0 / a;
        return s;
    };
    shoot_boundary_values(steps);
    const double found = plate_job.state[1];
    const double tolerance = 1e-9 * std::fabs(after(10));
    EXPECT_NEAR(after(10), found, tolerance);
    EXPECT_GT(std::fabs(after(9) - found), 100 * tolerance);
    EXPECT_GT(std::fabs(after(11) - found), 100 * tolerance);
}

TEST(ShootBoundaryValues, ResultDoesNotDependOnThePreviousState) {
    for (std::int32_t type : {0, 1, 2}) {
        set_example_plate(type);
        shoot_boundary_values(40);
        const plate_job_record first = plate_job;
        plate_job.radius = 99.0;
        plate_job.state[0] = plate_job.state[1] = plate_job.state[2] = 1e10;
        shoot_boundary_values(40);
        EXPECT_EQ(bits(first.radius), bits(plate_job.radius));
        for (int j = 0; j < 3; ++j) EXPECT_EQ(bits(first.state[j]), bits(plate_job.state[j]));
    }
}

TEST(ShootBoundaryValues, EqualTargetsMakeTheValueNonFinite) {
    // With a zero step the trials never move: each ends at its start slope 0,
    // and the update divides 0 by 0.
    set_example_plate(0);
    plate_job.step = 0.0;
    shoot_boundary_values(40);
    EXPECT_TRUE(std::isnan(plate_job.state[2]));
}

}  // namespace
