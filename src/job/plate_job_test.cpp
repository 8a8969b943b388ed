#include "job/plate_job.h"

#include <gtest/gtest.h>

#include <climits>

#include "output/write_result_table.h"

namespace {

TEST(StepCount, IsTenTimesTheIntervalsWithThirtyTwoBitWrapAround) {
    const struct {
        std::int32_t intervals, steps;
    } cases[] = {
        {4, 40},          {0, 0},           {-1, -10},       {214748364, 2147483640},
        {214748365, -2147483646},           {429496730, 4},  {INT32_MAX, -10},
        {INT32_MIN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.steps, step_count_for(c.intervals)) << c.intervals;
}

TEST(ResultRowCount, IsARowEveryTenthStepAndTheFinalRow) {
    const struct {
        std::int32_t steps, rows;
    } cases[] = {
        {1, 2},          {9, 2},           {10, 2},          {11, 3},
        {40, 5},         {4, 2},           {0, 1},           {-10, 1},
        {INT32_MIN, 1},  {2147483640, 214748365},            {INT32_MAX, 214748366},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, result_row_count(c.steps)) << c.steps;
}

TEST(ResultRowCount, CountsTheRowsThatTheIntegrationHandsOut) {
    for (const std::int32_t steps : {0, 1, 9, 10, 11, 39, 40, 41, -7}) {
        plate_job = plate_job_record{};
        plate_job.rigidity = 1;
        plate_job.step = 0.1;
        plate_job.radius = 1;
        std::int32_t rows = 0;
        integrate_result_rows(
            steps,
            [](void* counted, const result_row*, bool, const char*, std::size_t) {
                ++*static_cast<std::int32_t*>(counted);
            },
            &rows);
        EXPECT_EQ(rows, result_row_count(steps)) << steps;
    }
}

}  // namespace
