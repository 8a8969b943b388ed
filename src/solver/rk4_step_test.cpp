/*
 * Checks the Runge-Kutta step, its four stages and the derivative under it against stored decimal
 * values, comparing doubles by their bits so that even a regrouped addition shows up. The code
 * under test reads its input from the global `plate_job`, and the step writes its result back
 * there. The tests therefore fill the whole record first, then call, then read the record or the
 * returned stages. The cases cover ordinary steps as well as radii and rigidities of zero, where
 * infinities and NaNs are the expected results.
 */
#include "solver/rk4_step.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <string>

#include "job/plate_job.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::decimal;

namespace {

// The reference record of the check values: D 1000, load 2, the job's pi,
// step 0.5 from radius 10 with state (0, 0.001, -0.0002).
void set_reference(std::int32_t load_type, double step = 0.5, double radius = 10.0,
                   double rigidity = 1000.0) {
    // Clearing the whole record first keeps fields that an earlier test set from reaching this one
    // through the global.
    plate_job = plate_job_record{};
    plate_job.load_type = load_type;
    plate_job.load = 2.0;
    plate_job.rigidity = rigidity;
    plate_job.pi = plate_pi;
    plate_job.step = step;
    plate_job.radius = radius;
    plate_job.state[0] = 0.0;
    plate_job.state[1] = 0.001;
    plate_job.state[2] = -0.0002;
}

// Exact match of a double with the value a decimal names; "nan" matches any NaN.
void expect_value(const char* want, double got, const std::string& what) {
    // Held as a string because == on two char pointers would compare addresses, not text. NaN
    // needs its own branch: many bit patterns are NaN, so a comparison of bits could reject a
    // correct result.
    const std::string text = want;
    if (text == "nan") {
        EXPECT_TRUE(std::isnan(got)) << what << " = " << got;
    } else {
        EXPECT_EQ(bits(decimal(want)), bits(got)) << what << ": want " << want << ", got " << got;
    }
}

struct step_case {
    const char* name;
    std::int32_t load_type;
    double step, radius, rigidity;
    const char* radius_after;
    const char* state_after[3];
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const step_case& c, std::ostream* out) { *out << c.name; }

// Where a zero radius falls decides which components break. Stepping from 0.5 by -0.5 reaches r =
// 0 only in stage 4, whose curvature increment alone divides by r, so deflection and slope stay
// finite. From 0.25 the midpoint is 0: the infinite k2 curvature enters the k3 slope and through
// it the k4 deflection, so no component stays finite.
const step_case step_cases[] = {
    {"uniform_load", 1, 0.5, 10, 1000, "10.5",
     {"0.0006839991696410867", "0.0021543213183693407", "0.004819827099191848"}},
    {"total_force", 0, 0.5, 10, 1000, "10.5",
     {"0.0004762492913609724", "0.0009074233629468474", "-0.00017089086488144263"}},
    {"load_type_2_is_a_total_force", 2, 0.5, 10, 1000, "10.5",
     {"0.0004762492913609724", "0.0009074233629468474", "-0.00017089086488144263"}},
    {"negative_load_type_is_a_total_force", -1, 0.5, 10, 1000, "10.5",
     {"0.0004762492913609724", "0.0009074233629468474", "-0.00017089086488144263"}},
    {"uniform_load_inward", 1, -0.5, 10, 1000, "9.5",
     {"-0.0007340493507560815", "0.0023547622389116472", "-0.005222870500891489"}},
    {"total_force_inward", 0, -0.5, 10, 1000, "9.5",
     {"-0.0005263293932479272", "0.0011080647791334307", "-0.00023296558240767622"}},
    {"uniform_load_step_ends_at_centre", 1, -0.5, 0.5, 1000, "0",
     {"-0.0008130208333333332", "0.004147916666666666", "-inf"}},
    {"total_force_step_ends_at_centre", 0, -0.5, 0.5, 1000, "0",
     {"-0.0008265258238486492", "0.004298591571819825", "-inf"}},
    {"uniform_load_midpoint_at_centre", 1, -0.5, 0.25, 1000, "-0.25", {"-inf", "inf", "nan"}},
    {"total_force_midpoint_at_centre", 0, -0.5, 0.25, 1000, "-0.25", {"-inf", "inf", "nan"}},
    {"uniform_load_from_centre", 1, 0.5, 0, 1000, "0.5", {"nan", "nan", "nan"}},
    {"total_force_from_centre", 0, 0.5, 0, 1000, "0.5", {"nan", "nan", "nan"}},
    {"uniform_load_zero_rigidity", 1, 0.5, 10, 0, "10.5", {"nan", "nan", "nan"}},
    {"total_force_zero_rigidity", 0, 0.5, 10, 0, "10.5", {"nan", "nan", "nan"}},
    {"uniform_load_zero_step", 1, 0, 10, 1000, "10", {"0", "0.001", "-0.0002"}},
    {"total_force_zero_step", 0, 0, 10, 1000, "10", {"0", "0.001", "-0.0002"}},
};

class Rk4Step : public ::testing::TestWithParam<step_case> {};

TEST_P(Rk4Step, MatchesTheCheckValuesBitForBit) {
    const step_case& c = GetParam();
    set_reference(c.load_type, c.step, c.radius, c.rigidity);
    rk4_step();
    expect_value(c.radius_after, plate_job.radius, "radius");
    for (int j = 0; j < 3; ++j)
        expect_value(c.state_after[j], plate_job.state[j], "state[" + std::to_string(j) + "]");
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CheckValues, Rk4Step, ::testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rk4Stages, IntermediateValuesOfTheUniformLoadStep) {
    set_reference(1);
    const double zero[3] = {0, 0, 0};
    // With a zero state the curvature derivative is the load term alone.
    expect_value("0.01", plate_derivative(2, 10.0, zero), "L(10)");

    const rk4_stages s = rk4_evaluate_stages();
    expect_value("10.25", s.midpoint_radius, "midpoint radius");
    expect_value("10.5", s.end_radius, "end radius");
    // Row 1 by hand: 0.5 * 0.001 = 0.0005, 0.5 * -0.0002 = -0.0001, and 0.5 * (0.01 + 0.00002 +
    // 0.00001) = 0.005015, less a rounding in the last digits. Row 2 starts from the half
    // increment: 0.5 * (0.001 - 0.00005) = 0.000475.
    const char* k[4][3] = {
        {"0.0005", "-0.0001", "0.0050149999999999995"},
        {"0.000475", "0.0011537499999999998", "0.0050169601427721595"},
        {"0.0007884375", "0.0011542400356930398", "0.005019895677659929"},
        {"0.0010771200178465198", "0.0024099478388299646", "0.005030250954286911"},
    };
    for (int stage = 0; stage < 4; ++stage)
        for (int j = 0; j < 3; ++j)
            expect_value(k[stage][j], s.k[stage][j],
                         "k" + std::to_string(stage + 1) + "[" + std::to_string(j) + "]");
}

TEST(Rk4Stages, EvaluatingTheStagesChangesNothing) {
    set_reference(0);
    const plate_job_record before = plate_job;
    rk4_evaluate_stages();
    EXPECT_EQ(0, std::memcmp(&before, &plate_job, sizeof before));
}

TEST(PlateDerivative, FirstTwoComponentsAreSlopeAndCurvature) {
    set_reference(1);
    const double y[3] = {7.0, 0.25, -3.5};
    EXPECT_EQ(bits(0.25), bits(plate_derivative(0, 2.0, y)));
    EXPECT_EQ(bits(-3.5), bits(plate_derivative(1, 2.0, y)));
}

TEST(PlateDerivative, DividesTheSlopeOnceByTheSquaredRadius) {
    // r = 13: 1 / (13 * 13) differs in its last bit from (1 / 13) / 13.
    plate_job = plate_job_record{};
    plate_job.load_type = 1;  // zero load, so only the slope term is left
    // Must not be zero: with no load the load term would be 0 / 0, and the NaN would hide the
    // slope term.
    plate_job.rigidity = 1.0;
    const double y[3] = {0.0, 1.0, 0.0};
    // Guards the choice of 13: if both groupings rounded alike, the next check could not tell them
    // apart.
    ASSERT_NE(bits(1.0 / 169.0), bits((1.0 / 13.0) / 13.0));
    EXPECT_EQ(bits(1.0 / 169.0), bits(plate_derivative(2, 13.0, y)));
}

TEST(Rk4Step, RadiusIsAccumulatedStepByStep) {
    // The radius is a running sum, so its rounding errors add up and ten steps stop just short of
    // 1. Computing it as start plus i times the step need not give these bits.
    set_reference(1, (1.0 - 0.1) / 10, 0.1);
    for (int i = 0; i < 10; ++i) rk4_step();
    expect_value("0.9999999999999998", plate_job.radius, "radius after 10 steps of 0.09");

    set_reference(1, -0.1, 1.0);
    for (int i = 0; i < 10; ++i) rk4_step();
    expect_value("1.3877787807814457e-16", plate_job.radius, "radius after 10 steps of -0.1");
    // The last step divided by a tiny radius, not by zero: the state is still finite.
    EXPECT_TRUE(std::isfinite(plate_job.state[0]));
}

TEST(Rk4Step, NonFiniteStateStaysNonFinite) {
    set_reference(0, 0.5, 0.0);
    rk4_step();
    // With the step above this makes 21 steps of 0.5, which sum to 10.5 without rounding. The
    // radius never depends on the state, so the NaNs cannot reach it.
    for (int i = 0; i < 20; ++i) rk4_step();
    for (double v : plate_job.state) EXPECT_TRUE(std::isnan(v));
    expect_value("10.5", plate_job.radius, "radius goes on advancing");
}

}  // namespace
