// The estimate of a job's table before it runs, against the table it gives.
#include "engine/job_cost.h"

#include <gtest/gtest.h>

#include "engine/parameter_layout.h"
#include "engine/results_csv.h"
#include "engine/solve_job.h"
#include "support/test_files.h"

namespace {

using plate::unit_system;

std::string example_with_intervals(const std::string& intervals) {
    std::string file = plate_test::example_parameters;
    const std::size_t at = file.rfind('\t') + 1;
    return file.replace(at, file.size() - at - 1, intervals);
}

class TableEstimate : public ::testing::TestWithParam<const char*> {};

// A job's rows have the sizes of the same plate's with a hundred intervals:
// the estimate, a percent above them, is never short and off by less than two.
TEST_P(TableEstimate, IsWithinAPercentAndNeverShort) {
    const std::string file = example_with_intervals(GetParam());
    const auto estimate = plate::estimate_job(file, unit_system::n_mm);
    ASSERT_TRUE(estimate);
    const plate::solved_job job = plate::solve_job(file);
    EXPECT_EQ(job.rows.size(), estimate->table.rows);
    EXPECT_EQ(10 * (job.rows.size() - 1), estimate->steps);
    const double table = static_cast<double>(job.table.size());
    const double csv = static_cast<double>(plate::results_csv(job.rows, unit_system::n_mm).size());
    EXPECT_GE(static_cast<double>(estimate->table.solver_bytes), table);
    EXPECT_LT(static_cast<double>(estimate->table.solver_bytes), table * 1.02);
    EXPECT_GE(static_cast<double>(estimate->table.csv_bytes), csv);
    EXPECT_LT(static_cast<double>(estimate->table.csv_bytes), csv * 1.02);
}

INSTANTIATE_TEST_SUITE_P(Intervals, TableEstimate, ::testing::Values("4", "100", "2500", "30000"));

TEST(JobCost, NoEstimateForACountThatIsNoCount) {
    for (const char* count : {"0", "-4", "214748365", "x"}) {
        EXPECT_FALSE(plate::estimate_job(example_with_intervals(count), unit_system::n_mm))
            << count;
    }
    EXPECT_TRUE(plate::estimate_job(example_with_intervals("214748364"), unit_system::n_mm));
}

TEST(JobCost, SizesAndDurationsReadAsPeopleWriteThem) {
    EXPECT_EQ("394 B", plate::size_text(394));
    EXPECT_EQ("1.5 MB", plate::size_text(1463069));
    EXPECT_EQ("146 MB", plate::size_text(146272978));
    EXPECT_EQ("2.5 s", plate::duration_text(2.5));
    EXPECT_EQ("44 s", plate::duration_text(44.2));
    EXPECT_EQ("3 min 20 s", plate::duration_text(200));
    EXPECT_EQ("2 h 5 min", plate::duration_text(7500));
}

}  // namespace
