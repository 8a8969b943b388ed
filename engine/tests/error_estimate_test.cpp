// The error estimate against the true error, which the closed form gives:
// over a table of plates of each load and edge type, the estimate of each
// column's largest error lies within a factor of 3 of the error itself, and
// the part it names as dominant is the one that is.
#include "engine/error_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "support/closed_form.h"
#include "support/test_files.h"

namespace {

using plate_test::real;

struct estimate_case {
    const char* name;
    plate_test::exact_plate plate;
    int interval_count;
};

void PrintTo(const estimate_case& c, std::ostream* out) { *out << c.name; }

std::string parameter_file_of(const plate_test::exact_plate& p, int interval_count) {
    return plate_test::exact_plate_file(p, interval_count);
}

// The largest |table - closed form| of w, slope, Mr and sigma-r over the rows.
struct true_errors {
    double w = 0, slope = 0, mr = 0, sigma_r = 0;
};

true_errors true_errors_of(const estimate_case& c) {
    const plate::solved_job job = plate::solve_job(parameter_file_of(c.plate, c.interval_count));
    const plate_test::closed_form exact(c.plate);
    true_errors e;
    for (const plate::table_row& row : job.rows) {
        const real r = row.radius;
        e.w = std::max(e.w, static_cast<double>(std::fabs(row.deflection - exact.deflection(r))));
        e.slope = std::max(e.slope, static_cast<double>(std::fabs(row.slope - exact.slope(r))));
        e.mr = std::max(e.mr, static_cast<double>(std::fabs(row.moment - exact.moment(r))));
        e.sigma_r = std::max(e.sigma_r, static_cast<double>(std::fabs(row.stress - exact.stress(r))));
    }
    return e;
}

plate_test::exact_plate plate(std::int32_t load_type, std::int32_t boundary_type, double nu) {
    plate_test::exact_plate p{load_type, boundary_type, nu};
    p.load = load_type == 1 ? 0.01 : 1000;
    return p;
}

// The plates of the accuracy page's table, at N = 4 and 40, and two more.
const estimate_case cases[] = {
    {"force_clamped_guided_n4", plate(0, 0, 0.3), 4},
    {"force_clamped_guided_n40", plate(0, 0, 0.3), 40},
    {"pressure_clamped_guided_n4", plate(1, 0, 0.3), 4},
    {"pressure_clamped_guided_n40", plate(1, 0, 0.3), 40},
    {"force_moment_free_n4", plate(0, 2, 0.3), 4},
    {"force_moment_free_n40", plate(0, 2, 0.3), 40},
    {"pressure_moment_free_n4", plate(1, 2, 0.3), 4},
    {"pressure_moment_free_n40", plate(1, 2, 0.3), 40},
    {"force_supported_n4", plate(0, 1, 0.3), 4},
    {"force_supported_n40", plate(0, 1, 0.3), 40},
    {"pressure_supported_n4", plate(1, 1, 0.3), 4},
    {"pressure_supported_n40", plate(1, 1, 0.3), 40},
    {"force_supported_nu49_n4", plate(0, 1, 0.49), 4},
    {"force_supported_nu49_n40", plate(0, 1, 0.49), 40},
    {"pressure_clamped_guided_n10", plate(1, 0, 0.3), 10},
    {"pressure_moment_free_nu45_n10", plate(1, 2, 0.45), 10},
};

class EstimateAgainstTrueError : public ::testing::TestWithParam<estimate_case> {};

::testing::AssertionResult within_three(const char* column, double estimated, double truth) {
    const double ratio = estimated / truth;
    if (ratio >= 1.0 / 3 && ratio <= 3) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << column << ": estimated " << estimated << ", true "
                                         << truth << ", ratio " << ratio;
}

TEST_P(EstimateAgainstTrueError, WithinAFactorOfThree) {
    const estimate_case& c = GetParam();
    const plate::error_estimate estimate =
        plate::estimate_error(parameter_file_of(c.plate, c.interval_count));
    ASSERT_TRUE(estimate.available) << estimate.unavailable;
    const true_errors truth = true_errors_of(c);
    std::printf("%s: w est %.2e true %.2e (rel %.2e); Mr est %.2e true %.2e (rel %.2e); %s, "
                "%d iterations\n",
                c.name, estimate.w.estimated, truth.w, estimate.w.relative(), estimate.mr.estimated,
                truth.mr, estimate.mr.relative(), estimate.w.dominant(), estimate.shooting_iterations);
    EXPECT_TRUE(within_three("w", estimate.w.estimated, truth.w));
    EXPECT_TRUE(within_three("slope", estimate.slope.estimated, truth.slope));
    EXPECT_TRUE(within_three("Mr", estimate.mr.estimated, truth.mr));
    EXPECT_TRUE(within_three("sigma_r", estimate.sigma_r.estimated, truth.sigma_r));
    // Type 1's error is its shooting's; the clamped starts have none to speak of.
    const std::string dominant = estimate.w.dominant();
    EXPECT_EQ(c.plate.boundary_type == 1 ? "shooting" : "discretisation", dominant);
    EXPECT_TRUE(estimate.shooting_settled);
}

INSTANTIATE_TEST_SUITE_P(Plates, EstimateAgainstTrueError, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorEstimate, UnavailableWhereTwiceTheIntervalsPassTheLimit) {
    const plate::error_estimate estimate = plate::estimate_error(
        parameter_file_of(plate(0, 0, 0.3), plate::largest_interval_count / 2 + 1));
    EXPECT_FALSE(estimate.available);
    EXPECT_NE(std::string::npos, estimate.unavailable.find("214748364")) << estimate.unavailable;
}

TEST(ErrorEstimate, UnavailableForAJobThatContinuesTheLast) {
    const plate::error_estimate estimate =
        plate::estimate_error(parameter_file_of(plate(0, 3, 0.3), 10));
    EXPECT_FALSE(estimate.available);
    EXPECT_NE(std::string::npos, estimate.unavailable.find("boundary type 3")) << estimate.unavailable;
}

// One interval, clamped and guided: the slope is 0 at both of the table's
// rows, the last a residue of rounding. It has no relative error; the
// columns that are not zero keep theirs, and four intervals make none zero.
TEST(ErrorEstimate, AColumnZeroToRoundingHasNoRelativeError) {
    const plate::error_estimate one = plate::estimate_error(plate_test::example_with(10, "1"));
    ASSERT_TRUE(one.available) << one.unavailable;
    EXPECT_TRUE(one.slope.zero_to_rounding);
    EXPECT_LT(0, one.slope.largest);
    EXPECT_EQ(0.0, one.slope.relative());
    EXPECT_FALSE(one.w.zero_to_rounding);
    EXPECT_FALSE(one.mr.zero_to_rounding);
    EXPECT_LT(0, one.w.relative());
    const std::string block = plate::accuracy_block(one, plate::unit_system::n_mm);
    EXPECT_TRUE(plate_test::contains(block, "rad, no relative error: the column is zero to "
                                            "rounding (largest "))
        << block;
    EXPECT_FALSE(plate_test::contains(block, "1.4 of its largest")) << block;

    const plate::error_estimate four = plate::estimate_error(plate_test::example_parameters);
    for (const plate::column_error* column : {&four.w, &four.slope, &four.mr, &four.sigma_r}) {
        EXPECT_FALSE(column->zero_to_rounding);
    }
}

}  // namespace
