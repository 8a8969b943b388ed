#include "solver/shoot_boundary_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "solver/rk4_step.h"
#include "support/plate_record.h"
#include "support/test_files.h"

using plate_test::bits;

// Test listings name a path by its name.
static void PrintTo(shooting_path path, std::ostream* out) { *out << shooting_path_name(path); }

namespace {

// The worked example's plate (a total force) with the given edges, set up for
// `step_count` steps.
void set_example_plate(std::int32_t boundary_type, std::int32_t step_count = 40) {
    plate_test::set_plate(plate_test::example_plate(0, boundary_type), step_count);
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

// Jobs whose value settles in each of the ways the shooting meets: a fixed
// point, cycles of two and three values, no repeat within ten iterations
// (type 1 converges linearly), NaN and infinite parameters, no steps, and step
// counts that wrapped around 32 bits. `integrated` and `period` are what the
// iterations came to: they are the same bits on every platform.
struct settling_case {
    const char* name;
    plate_test::plate_parameters plate;
    int integrated, period;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

const settling_case settling[] = {
    {"fixed_force_clamped_guided", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 40}, 6, 1},
    {"fixed_force_moment_free", {0, 2, 206000, 0.3, 3, 1000, 10, 50, 40}, 2, 1},
    {"fixed_pressure_clamped_guided", {1, 0, 206000, 0.3, 3, 1000, 10, 50, 40}, 4, 1},
    {"two_cycle_force_clamped_guided", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 5}, 3, 2},
    {"two_cycle_pressure_moment_free", {1, 2, 206000, 0.3, 3, 1000, 10, 50, 12}, 5, 2},
    {"three_cycle_pressure_moment_free", {1, 2, 206000, 0.3, 3, 1000, 10, 50, 4}, 6, 3},
    {"three_cycle_force_clamped_guided", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 16}, 4, 3},
    {"no_repeat_force_supported", {0, 1, 206000, 0.3, 3, 1000, 10, 50, 20}, 10, 0},
    {"no_repeat_pressure_supported", {1, 1, 110000, 0.34, 1.5, 0.2, 2, 40, 16}, 10, 0},
    {"nan_load", {0, 0, 206000, 0.3, 3, nan, 10, 50, 10}, 10, 0},
    {"nan_poisson_ratio_supported", {0, 1, 206000, nan, 3, 1000, 10, 50, 10}, 10, 0},
    {"infinite_load", {1, 2, 206000, 0.3, 3, inf, 10, 50, 10}, 10, 0},
    {"infinite_end_radius", {0, 0, 206000, 0.3, 3, 1000, 10, inf, 10}, 10, 0},
    {"infinite_modulus_carries_no_load", {0, 1, inf, 0.3, 3, 1000, 10, 50, 10}, 1, 1},
    {"zero_steps_clamped_guided", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 0}, 10, 0},
    {"zero_steps_supported", {0, 1, 206000, 0.3, 3, 1000, 10, 50, 0}, 1, 1},
    {"zero_steps_moment_free", {1, 2, 206000, 0.3, 3, 1000, 10, 50, 0}, 1, 1},
    {"negative_steps_clamped_guided", {1, 0, 206000, 0.3, 3, 1, 10, 50, -3}, 10, 0},
    {"wrapped_to_four_steps_clamped", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 429496730}, 2, 1},
    {"wrapped_to_four_steps_supported", {1, 1, 206000, 0.3, 3, 1000, 10, 50, 429496730}, 10, 0},
    {"wrapped_to_fourteen_steps_moment_free", {0, 2, 206000, 0.3, 3, 1000, 10, 50, 429496731}, 2, 1},
    {"wrapped_to_minus_six_steps", {0, 2, 206000, 0.3, 3, 1000, 10, 50, 429496729}, 1, 1},
    {"supported_at_the_centre", {0, 1, 206000, 0.3, 3, 1000, 0, 50, 10}, 10, 0},
};

std::vector<shooting_path> paths_here() {
    std::vector<shooting_path> paths;
    for (const shooting_path path : {shooting_path::serial, shooting_path::interleaved, shooting_path::sse2,
                                     shooting_path::neon, shooting_path::avx2}) {
        if (shooting_path_available(path)) paths.push_back(path);
    }
    return paths;
}

class EveryPath : public ::testing::TestWithParam<shooting_path> {};

// Equal bits, or both NaN: where NaNs of both signs meet in one operation,
// which one is passed on is the compiler's choice of operand order, and it
// differs between the serial trials and the lanes (a NaN's sign is no part
// of its value). One path against itself is held to every bit.
::testing::AssertionResult same_value(double expected, double actual) {
    if (bits(expected) == bits(actual) || (std::isnan(expected) && std::isnan(actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "bits " << bits(expected) << " expected, " << bits(actual) << " found";
}

struct shot_record {
    double value, radius, state[3];
};

shot_record shoot_on(shooting_path path, const settling_case& p, shooting_iterations iterations,
                     iteration_outcome* outcome = nullptr) {
    plate_test::set_plate(p.plate);
    const iteration_outcome found = shoot_boundary_values_on(path, step_count_for(p.plate.interval_count), iterations);
    if (outcome != nullptr) *outcome = found;
    return {found.value, plate_job.radius, {plate_job.state[0], plate_job.state[1], plate_job.state[2]}};
}

// Stopping at the first repeat leaves the record with the bits of ten full
// iterations on the same path, and with the values of ten full iterations
// through rk4_step on the record.
TEST_P(EveryPath, StopsAtTheFirstRepeatWithTheBitsOfTenFullIterations) {
    for (const settling_case& p : settling) {
        iteration_outcome serial_ten{}, ten{}, found{};
        const shot_record serial =
            shoot_on(shooting_path::serial, p, shooting_iterations::all_ten, &serial_ten);
        const shot_record full = shoot_on(GetParam(), p, shooting_iterations::all_ten, &ten);
        const shot_record early = shoot_on(GetParam(), p, shooting_iterations::until_repeat, &found);
        EXPECT_EQ(10, serial_ten.integrated) << p.name;
        EXPECT_EQ(10, ten.integrated) << p.name;
        EXPECT_EQ(p.integrated, found.integrated) << p.name;
        EXPECT_EQ(p.period, found.period) << p.name;

        EXPECT_EQ(bits(full.value), bits(early.value)) << p.name;
        EXPECT_EQ(bits(full.radius), bits(early.radius)) << p.name;
        EXPECT_TRUE(same_value(serial.value, early.value)) << p.name;
        EXPECT_TRUE(same_value(serial.radius, early.radius)) << p.name;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(bits(full.state[j]), bits(early.state[j])) << p.name << ": state[" << j << "]";
            EXPECT_TRUE(same_value(serial.state[j], early.state[j])) << p.name << ": state[" << j << "]";
        }
    }
}

// Type 1's start curvature is computed from the value found: after a repeat
// it is the one the tenth iteration gives, not the one the repeat was seen
// with, in a cycle of more than one value.
TEST_P(EveryPath, SupportedStartKeepsTheCurvatureOfTheTenthValue) {
    for (const settling_case& p : settling) {
        if (p.plate.boundary_type != 1) continue;
        plate_test::set_plate(p.plate);
        shoot_boundary_values_on(GetParam(), step_count_for(p.plate.interval_count));
        EXPECT_EQ(bits(-((p.plate.poisson_ratio * plate_job.state[1]) / p.plate.start_radius)), bits(plate_job.state[2]))
            << p.name;
    }
}

TEST_P(EveryPath, OtherBoundaryTypesIntegrateNothing) {
    set_example_plate(3);
    plate_job.radius = 1.25;
    const iteration_outcome none = shoot_boundary_values_on(GetParam(), 40);
    EXPECT_EQ(0, none.integrated);
    EXPECT_EQ(bits(1.25), bits(plate_job.radius));
}

// Ten iterations without a stop are the job's ten, to the bit, on every path
// and for every way of settling.
TEST_P(EveryPath, TenUnstoppedSettlingIterationsAreTheJobsTen) {
    for (const settling_case& p : settling) {
        const shot_record ten = shoot_on(GetParam(), p, shooting_iterations::all_ten);
        plate_test::set_plate(p.plate);
        const iteration_outcome found =
            shoot_until_settled(GetParam(), step_count_for(p.plate.interval_count), 10, false);
        EXPECT_EQ(10, found.integrated) << p.name;
        EXPECT_EQ(0, found.period) << p.name;
        EXPECT_TRUE(same_value(ten.value, found.value)) << p.name;
        EXPECT_TRUE(same_value(ten.radius, plate_job.radius)) << p.name;
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(same_value(ten.state[j], plate_job.state[j])) << p.name << ": state[" << j << "]";
        }
    }
}

// A fixed point of the job's iterations is where the settling iterations stop
// too, after as many iterations.
TEST_P(EveryPath, SettlingStopsAtTheJobsFixedPoint) {
    for (const settling_case& p : settling) {
        if (p.period != 1) continue;
        iteration_outcome job{};
        const shot_record ten = shoot_on(GetParam(), p, shooting_iterations::until_repeat, &job);
        plate_test::set_plate(p.plate);
        const iteration_outcome found =
            shoot_until_settled(GetParam(), step_count_for(p.plate.interval_count), 400);
        EXPECT_EQ(job.integrated, found.integrated) << p.name;
        EXPECT_EQ(1, found.period) << p.name;
        EXPECT_TRUE(same_value(ten.value, found.value)) << p.name;
    }
}

// The settling iterations read the record's parameters and constants alone,
// and the shooting writes its radius and state alone: after the job's ten
// iterations they leave the bits they leave on a fresh record, which is why
// an estimate's settled shootings need not run the ten first.
TEST_P(EveryPath, SettlingAfterTheJobsTenLeavesTheBitsOfAFreshRecord) {
    for (const settling_case& p : settling) {
        const std::int32_t steps = step_count_for(p.plate.interval_count);
        plate_test::set_plate(p.plate);
        const iteration_outcome fresh = shoot_until_settled(GetParam(), steps, 400);
        const plate_job_record alone = plate_job;
        plate_test::set_plate(p.plate);
        shoot_boundary_values_on(GetParam(), steps);
        const iteration_outcome after = shoot_until_settled(GetParam(), steps, 400);
        EXPECT_EQ(bits(fresh.value), bits(after.value)) << p.name;
        EXPECT_EQ(fresh.integrated, after.integrated) << p.name;
        EXPECT_EQ(fresh.period, after.period) << p.name;
        EXPECT_EQ(bits(alone.radius), bits(plate_job.radius)) << p.name;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(bits(alone.state[j]), bits(plate_job.state[j])) << p.name << " state " << j;
    }
}

// Type 1 goes on converging linearly beyond ten: s_n = rho s_(n-1) - f0 / a
// (see SimplySupportedStartRunsExactlyTenLinearIterations) settles on
// -(f0 / a) / (1 - rho), where the end slope is zero with the start curvature
// of zero moment. A limit of iterations stops it where the model says.
TEST_P(EveryPath, SupportedStartSettlesOnTheRootOfTheLinearIteration) {
    const std::int32_t steps = 40;
    set_example_plate(1, steps);
    integrate_from(0.0, 0.0, steps);
    const double f0 = plate_job.state[1];
    integrate_from(1e-3, 0.0, steps);
    const double a = (plate_job.state[1] - f0) / 1e-3;
    integrate_from(0.0, 1e-3, steps);
    const double b = (plate_job.state[1] - f0) / 1e-3;
    const double rho = b * 0.3 / (10.0 * a);
    const double root = -(f0 / a) / (1.0 - rho);

    const iteration_outcome settled = shoot_until_settled(GetParam(), steps, 400);
    EXPECT_GT(settled.integrated, 10);
    EXPECT_LT(settled.integrated, 400);
    EXPECT_GT(settled.period, 0);
    EXPECT_NEAR(root, settled.value, 1e-9 * std::fabs(root));
    EXPECT_EQ(bits(settled.value), bits(plate_job.state[1]));
    EXPECT_EQ(bits(-((0.3 * settled.value) / 10.0)), bits(plate_job.state[2]));
    integrate_from(plate_job.state[1], plate_job.state[2], steps);
    EXPECT_LT(std::fabs(plate_job.state[1]), 1e-12 * std::fabs(f0));

    set_example_plate(1, steps);
    const iteration_outcome three = shoot_until_settled(GetParam(), steps, 3);
    EXPECT_EQ(3, three.integrated);
    EXPECT_EQ(0, three.period);
    const double after_three = ((-(f0 / a)) * rho - f0 / a) * rho - f0 / a;
    EXPECT_NEAR(after_three, three.value, 1e-9 * std::fabs(after_three));
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(paths_here()),
                         [](const ::testing::TestParamInfo<shooting_path>& info) {
                             return std::string(shooting_path_name(info.param));
                         });

}  // namespace
