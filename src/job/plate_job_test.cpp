#include "job/plate_job.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "job/job_sequence.h"
#include "output/write_result_table.h"
#include "support/plate_record.h"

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

// The shooting and the rows of one job on the calling thread's record: the
// constants and the state that the shooting leaves, then every value of every row.
std::vector<double> job_values(const plate_test::plate_parameters& plate) {
    plate_test::set_plate(plate);
    const std::int32_t steps = prepare_job();
    std::vector<double> values = {plate_job.step,     plate_job.rigidity, plate_job.radius,
                                  plate_job.state[0], plate_job.state[1], plate_job.state[2]};
    integrate_result_rows(
        steps,
        [](void* kept, const result_row* row, bool, const char*, std::size_t) {
            auto& out = *static_cast<std::vector<double>*>(kept);
            out.insert(out.end(), {row->radius, row->deflection, row->slope, row->curvature,
                                   row->moment, row->stress, row->pitch_error});
        },
        &values);
    return values;
}

TEST(JobRecord, EachThreadSolvesItsOwnJobsWhateverTheOthersDo) {
    // Jobs of every boundary type that shoots, some long enough that the
    // table reads the shooting's kept rows, some too long for them. Type 1
    // keeps no rows of this plate at any count (its linear convergence does
    // not come within 2^-30 in ten iterations), so its longest job would add
    // only time, which under an emulator is most of this test's.
    std::vector<plate_test::plate_parameters> jobs;
    for (std::int32_t boundary = 0; boundary <= 2; ++boundary) {
        for (const std::int32_t intervals : {4, 400, 70000}) {
            if (boundary == 1 && intervals == 70000) continue;
            plate_test::plate_parameters plate = plate_test::example_plate(boundary % 2, boundary);
            plate.interval_count = intervals;
            jobs.push_back(plate);
        }
    }
    std::vector<std::vector<double>> alone;
    for (const auto& plate : jobs) alone.push_back(job_values(plate));

    // Four threads, each through every job in an order of its own.
    std::vector<std::vector<std::vector<double>>> together(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < together.size(); ++t) {
        threads.emplace_back([&, t] {
            together[t].resize(jobs.size());
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                const std::size_t n = jobs.size();
                const std::size_t j = t % 2 == 0 ? (k + t) % n : (2 * n - 1 - k + t) % n;
                together[t][j] = job_values(jobs[j]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < together.size(); ++t) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            ASSERT_EQ(alone[j].size(), together[t][j].size()) << "thread " << t << ", job " << j;
            EXPECT_EQ(0, std::memcmp(alone[j].data(), together[t][j].data(),
                                     alone[j].size() * sizeof(double)))
                << "thread " << t << ", job " << j;
        }
    }
}

}  // namespace
