// Whole jobs as the solver runs them (the shooting on the path chosen at
// start-up, the table integrated in registers and printed with to_chars)
// against the plain serial way: all ten iterations' trials through rk4_step
// on the record, whatever value repeats, every row through snprintf("%f"). Tables must be the same bytes and the
// record after each job the same bits, job after job in one process, so that
// a job without shooting continues exactly as it would have.
//
// One thing is not fixed by the order of the operations: where NaNs of both
// signs meet in one addition or multiplication, the processor passes on the
// first operand's, and which operand comes first is the compiler's choice
// (the two may be swapped). On AArch64, whose invalid operations make
// positive NaNs, a plate that starts at radius 0 meets such pairs. A NaN's
// sign is no part of its value and the C libraries spell it differently
// anyway, so here, as between platforms, "nan" and "-nan" count as the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/lockstep_trials.h"
#include "solver/rk4_step.h"
#include "solver/shoot_boundary_values.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::parameter_file;
using plate_test::read_file;
using plate_test::scoped_work_dir;

// Test listings name a path by its name.
static void PrintTo(shooting_path path, std::ostream* out) { *out << shooting_path_name(path); }

namespace {

// A row as snprintf prints it from the record, with Mr, sigma-r and Pe
// stored as a row leaves them.
std::string serial_row(bool sampled) {
    plate_job_record& job = plate_job;
    double a = job.state[1] * job.poisson_ratio;
    a = a / job.radius;
    a = a + job.state[2];
    a = a * job.rigidity;
    job.moment = -a;
    job.stress = (job.moment * 6.0) / (job.thickness * job.thickness);
    std::vector<char> text(result_row_buffer_size);
    int length;
    if (sampled) {
        job.pitch_error = (job.state[1] * job.thickness) * 0.5;
        length = std::snprintf(text.data(), text.size(), "%f\t%f\t%f\t%f\t%f\t%f\t%f\r\n",
                               job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                               job.stress, job.pitch_error);
    } else {
        length = std::snprintf(text.data(), text.size(), "%f\t%f\t%f\t%f\t%f\t%f\r\n", job.radius,
                               job.state[0], job.state[1], job.state[2], job.moment, job.stress);
    }
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// The job the plain way, on the record; returns its table.
std::string serial_job() {
    EXPECT_TRUE(read_parameters());
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = (((job.thickness * job.elastic_modulus) * job.thickness) * job.thickness) /
                   ((1.0 - job.poisson_ratio * job.poisson_ratio) * 12.0);
    shoot_boundary_values_on(shooting_path::serial, step_count, shooting_iterations::all_ten);
    std::string table(result_table_header, result_table_header_size);
    for (std::int32_t i = 0; i < step_count; ++i) {
        if (i % 10 == 0) table += serial_row(true);
        rk4_step();
    }
    return table + serial_row(false);
}

// Equal bits, or both NaN.
::testing::AssertionResult same_value(double expected, double actual) {
    if (bits(expected) == bits(actual) || (expected != expected && actual != actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "bits " << bits(expected) << " expected, " << bits(actual) << " found";
}

std::string without_nan_signs(std::string table) {
    for (std::size_t at; (at = table.find("-nan")) != std::string::npos;) table.erase(at, 1);
    return table;
}

void expect_same_record(const plate_job_record& expected, const plate_job_record& actual,
                        const std::string& job) {
    EXPECT_TRUE(same_value(expected.radius, actual.radius)) << job;
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(same_value(expected.state[j], actual.state[j])) << job;
    EXPECT_TRUE(same_value(expected.moment, actual.moment)) << job;
    EXPECT_TRUE(same_value(expected.stress, actual.stress)) << job;
    EXPECT_TRUE(same_value(expected.pitch_error, actual.pitch_error)) << job;
    EXPECT_TRUE(same_value(expected.step, actual.step)) << job;
    EXPECT_TRUE(same_value(expected.rigidity, actual.rigidity)) << job;
}

struct job_case {
    const char* name;
    const char* cells[9];  // load_type ... interval_count, as written in IN_FM.txt
};

// In running order: a job of boundary type 3 or -1 continues from the one
// before it.
const job_case jobs[] = {
    {"no_shooting_first_of_all", {"0", "3", "206000", "0.3", "3", "1000", "10", "50", "4"}},
    {"worked_example", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"}},
    {"pressure_clamped_guided", {"1", "0", "70000", "0.33", "2", "0.05", "5", "60", "25"}},
    {"continues_outward", {"0", "3", "206000", "0.3", "3", "1000", "60", "90", "8"}},
    {"force_supported_guided", {"0", "1", "206000", "0.3", "3", "1000", "10", "50", "20"}},
    {"continues_with_a_pressure", {"1", "-1", "206000", "0.3", "3", "0.01", "50", "120", "5"}},
    {"pressure_clamped_moment_free", {"1", "2", "45000", "0.35", "4", "0.8", "20", "200", "30"}},
    {"inward_supported", {"1", "1", "70000", "0.33", "2", "0.05", "60", "5", "30"}},
    {"continues_without_steps", {"0", "3", "206000", "0.3", "3", "1000", "5", "0", "0"}},
    {"zero_intervals_clamped", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "0"}},
    {"zero_intervals_supported", {"0", "1", "206000", "0.3", "3", "1000", "10", "50", "0"}},
    {"negative_intervals", {"1", "2", "206000", "0.3", "3", "1", "10", "50", "-3"}},
    {"wrapped_step_count", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "429496730"}},
    {"large_force", {"0", "0", "206000", "0.311", "3", "1e16", "1", "1000", "50"}},
    {"near_overflow", {"1", "2", "1e290", "0.301", "1", "1e297", "1", "100", "10"}},
    {"centre_start", {"1", "1", "206000", "0.3", "3", "0.01", "0", "50", "10"}},
    {"continues_from_nan", {"0", "3", "206000", "0.3", "3", "1000", "0", "50", "3"}},
    {"through_the_centre", {"0", "2", "206000", "0.3", "3", "1000", "-10", "10", "10"}},
    {"poisson_ratio_one", {"0", "0", "206000", "1", "3", "1000", "10", "50", "10"}},
    {"zero_thickness", {"1", "2", "206000", "0.3", "0", "1000", "10", "50", "10"}},
    {"nan_load", {"0", "0", "206000", "0.3", "3", "nan", "10", "50", "10"}},
    {"negative_nan_modulus", {"1", "1", "-nan", "0.3", "3", "1", "10", "50", "10"}},
    {"infinite_end_radius", {"0", "2", "206000", "0.3", "3", "1000", "10", "inf", "10"}},
    {"subnormal_load", {"1", "0", "206000", "0.3", "3", "4.9e-324", "10", "50", "10"}},
    {"many_intervals", {"1", "0", "206000", "0.3", "3", "0.1", "1", "100", "1500"}},
    {"continues_after_the_rest", {"7", "5", "206000", "0.3", "3", "1000", "100", "150", "10"}},
};

TEST(JobIdentity, TablesAndRecordsMatchThePlainSerialJobs) {
    scoped_work_dir dir;
    plate_job = plate_job_record{};
    for (const job_case& c : jobs) {
        const auto& v = c.cells;
        plate_test::write_file("IN_FM.txt",
                               parameter_file(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
        const plate_job_record before = plate_job;
        const std::string expected_table = serial_job();
        const plate_job_record expected = plate_job;

        plate_job = before;
        ASSERT_TRUE(run_job()) << c.name;
        const std::string table = read_file("OUT_M.xls");
        if (expected_table.find("nan") == std::string::npos) {
            EXPECT_EQ(expected_table, table) << c.name;
        } else {
            EXPECT_EQ(without_nan_signs(expected_table), without_nan_signs(table)) << c.name;
        }
        expect_same_record(expected, plate_job, c.name);
    }
}

// The job as run_job runs it, with the shooting on a given path.
bool job_on(shooting_path path) {
    if (!read_parameters()) return false;
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = flexural_rigidity(job);
    shoot_boundary_values_on(path, step_count);
    return write_result_table(step_count);
}

// Jobs whose shot value settles in each way the shooting meets (a fixed point,
// cycles of two and three values, no repeat in ten iterations, NaN and
// infinite parameters, no steps, wrapped step counts), each followed by a job
// of boundary type 3 that integrates on from the state the first one left.
const job_case settling_jobs[] = {
    {"fixed_point", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "40"}},
    {"fixed_point_moment_free", {"0", "2", "206000", "0.3", "3", "1000", "10", "50", "40"}},
    {"two_cycle", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "5"}},
    {"two_cycle_pressure", {"1", "2", "206000", "0.3", "3", "1000", "10", "50", "12"}},
    {"three_cycle", {"1", "2", "206000", "0.3", "3", "1000", "10", "50", "4"}},
    {"no_repeat_supported", {"0", "1", "206000", "0.3", "3", "1000", "10", "50", "20"}},
    {"nan_load", {"0", "0", "206000", "0.3", "3", "nan", "10", "50", "10"}},
    {"nan_poisson_ratio", {"0", "1", "206000", "nan", "3", "1000", "10", "50", "10"}},
    {"infinite_load", {"1", "2", "206000", "0.3", "3", "inf", "10", "50", "10"}},
    {"infinite_modulus", {"0", "1", "inf", "0.3", "3", "1000", "10", "50", "10"}},
    {"zero_steps_clamped", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "0"}},
    {"zero_steps_supported", {"0", "1", "206000", "0.3", "3", "1000", "10", "50", "0"}},
    {"zero_steps_moment_free", {"1", "2", "206000", "0.3", "3", "1000", "10", "50", "0"}},
    {"wrapped_to_four_steps", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "429496730"}},
    {"wrapped_to_four_steps_supported", {"1", "1", "206000", "0.3", "3", "1000", "10", "50", "429496730"}},
    {"wrapped_to_minus_six_steps", {"0", "2", "206000", "0.3", "3", "1000", "10", "50", "429496729"}},
};
const job_case continuation = {"then_type_3", {"1", "3", "206000", "0.3", "3", "0.5", "50", "80", "6"}};

class EveryPath : public ::testing::TestWithParam<shooting_path> {};

TEST_P(EveryPath, JobsAndTheJobAfterThemMatchTenFullSerialIterations) {
    scoped_work_dir dir;
    for (const job_case& c : settling_jobs) {
        // Each way of running goes on from the record it left itself.
        plate_job_record serial_left{}, path_left{};
        for (const job_case* job : {&c, &continuation}) {
            const auto& v = job->cells;
            plate_test::write_file("IN_FM.txt",
                                   parameter_file(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
            const std::string name = std::string(c.name) + (job == &c ? "" : ", then type 3");
            plate_job = serial_left;
            const std::string expected_table = serial_job();
            serial_left = plate_job;

            plate_job = path_left;
            ASSERT_TRUE(job_on(GetParam())) << name;
            path_left = plate_job;
            const std::string table = read_file("OUT_M.xls");
            if (expected_table.find("nan") == std::string::npos) {
                EXPECT_EQ(expected_table, table) << name;
            } else {
                EXPECT_EQ(without_nan_signs(expected_table), without_nan_signs(table)) << name;
            }
            expect_same_record(serial_left, path_left, name);
        }
    }
}

std::vector<shooting_path> paths_here() {
    std::vector<shooting_path> paths;
    for (const shooting_path path : {shooting_path::serial, shooting_path::interleaved, shooting_path::sse2,
                                     shooting_path::neon, shooting_path::avx2}) {
        if (shooting_path_available(path)) paths.push_back(path);
    }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(paths_here()),
                         [](const ::testing::TestParamInfo<shooting_path>& info) {
                             return std::string(shooting_path_name(info.param));
                         });

}  // namespace
