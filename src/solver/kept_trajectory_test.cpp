// Rows kept from the shooting's centre trial: taken by the table only where
// they are the rows its own integration gives, bit for bit.
#include "solver/kept_trajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/rk4_lanes.h"
#include "solver/shoot_boundary_values.h"
#include "support/plate_record.h"
#include "support/test_files.h"

using plate_test::bits;

// Test listings name a path by its name.
static void PrintTo(shooting_path path, std::ostream* out) { *out << shooting_path_name(path); }

namespace {

// The worked example's plate (E 206000, nu 0.3, h 3, r 10 to 50) under a
// load of the given kind, set up for `step_count` steps.
void set_plate(std::int32_t load_type, std::int32_t boundary_type, double load,
               std::int32_t step_count) {
    plate_test::plate_parameters plate = plate_test::example_plate(load_type, boundary_type, load);
    plate.interval_count = step_count / 10;
    plate_test::set_plate(plate, step_count);
}

// The table's rows as the integration hands them out, from the record as it
// stands, and the record they leave.
struct table_made {
    std::string text;
    plate_job_record left;
};

table_made table_from_record(std::int32_t step_count) {
    table_made made;
    integrate_result_rows(
        step_count,
        [](void* text, const result_row*, bool, const char* bytes, std::size_t size) {
            static_cast<std::string*>(text)->append(bytes, size);
        },
        &made.text);
    made.left = plate_job;
    return made;
}

struct settling_case {
    const char* name;
    std::int32_t load_type;
    std::int32_t boundary_type;
    double load;
    std::int32_t step_count;
    bool rows_kept;  // whether the value found is one a kept centre trial started from
};

const settling_case settling_cases[] = {
    {"fixed_point", 0, 0, 1000, 400, true},
    {"fixed_point_moment_free", 0, 2, 1000, 400, true},
    {"fixed_point_pressure_moment_free", 1, 2, 1000, 300000, true},
    {"two_cycle", 0, 0, 1000, 50, true},
    // Ends on the value the iteration before the last started from: its
    // rows are in the other buffer.
    {"two_cycle_ending_on_the_earlier_value", 0, 0, 1000, 60, true},
    {"no_repeat_supported", 0, 1, 1000, 200, false},
    {"nan_load", 0, 0, std::numeric_limits<double>::quiet_NaN(), 100, false},
    {"no_steps_fixed_at_the_first_value", 1, 2, 1000, 0, false},
    {"longer_than_is_kept", 0, 0, 1000, 10 * most_kept_rows + 10, false},
};

class LockstepPath : public ::testing::TestWithParam<shooting_path> {};

TEST_P(LockstepPath, KeptRowsGiveTheTableAndRecordOfTheIntegration) {
    for (const settling_case& c : settling_cases) {
        set_plate(c.load_type, c.boundary_type, c.load, c.step_count);
        shoot_boundary_values_on(GetParam(), c.step_count);
        const plate_job_record at_start = plate_job;
        EXPECT_EQ(c.rows_kept, kept_rows_for(plate_job, c.step_count) != nullptr) << c.name;
        const table_made from_kept = table_from_record(c.step_count);

        plate_job = at_start;
        forget_kept_rows();
        ASSERT_EQ(nullptr, kept_rows_for(plate_job, c.step_count)) << c.name;
        const table_made integrated = table_from_record(c.step_count);

        EXPECT_EQ(integrated.text, from_kept.text) << c.name;
        const plate_job_record& a = integrated.left;
        const plate_job_record& b = from_kept.left;
        EXPECT_EQ(bits(a.radius), bits(b.radius)) << c.name;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(bits(a.state[j]), bits(b.state[j])) << c.name;
        EXPECT_EQ(bits(a.moment), bits(b.moment)) << c.name;
        EXPECT_EQ(bits(a.stress), bits(b.stress)) << c.name;
        EXPECT_EQ(bits(a.pitch_error), bits(b.pitch_error)) << c.name;
    }
}

// The same cases shot side by side, in flight together: as each case's
// shooting ends, the thread's kept rows are that case's, and give its table.
TEST_P(LockstepPath, CasesInFlightKeepTheRowsOfEachCase) {
    std::vector<case_to_shoot> cases;
    for (const settling_case& c : settling_cases) {
        set_plate(c.load_type, c.boundary_type, c.load, c.step_count);
        cases.push_back({plate_job, c.step_count, {}});
    }
    std::vector<int> calls(cases.size(), 0);
    shoot_cases_on(GetParam(), cases.data(), cases.size(), [&](std::size_t index) {
        const settling_case& c = settling_cases[index];
        ++calls[index];
        const plate_job_record at_start = plate_job;
        EXPECT_EQ(c.rows_kept, kept_rows_for(plate_job, c.step_count) != nullptr) << c.name;
        const table_made from_kept = table_from_record(c.step_count);
        plate_job = at_start;
        kept_trajectories none;
        swap_kept_rows(none);
        ASSERT_EQ(nullptr, kept_rows_for(plate_job, c.step_count)) << c.name;
        const table_made integrated = table_from_record(c.step_count);
        swap_kept_rows(none);  // the case's rows back, for the shooting to reuse
        EXPECT_EQ(integrated.text, from_kept.text) << c.name;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(bits(integrated.left.state[j]), bits(from_kept.left.state[j])) << c.name;
        EXPECT_EQ(bits(integrated.left.pitch_error), bits(from_kept.left.pitch_error)) << c.name;
    });
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(1, calls[i]) << settling_cases[i].name;
}

// Settled cases (an error estimate's) in flight beside the job's ten
// iterations keep rows too: where the thread's rows are a case's, they give
// its table, bit for bit. The fixed points and the two-cycle keep them,
// type 1 after settling some thirty iterations too; the NaN plate, which
// settles nowhere, and the plate without steps keep none that the table
// takes.
TEST_P(LockstepPath, SettledCasesInFlightKeepTheRowsOfEachCase) {
    const std::size_t kept_by[] = {0, 1, 3, 5, 6, 7};  // of settling_cases
    const bool settled_keep[] = {true, true, true, true, false, false};
    std::vector<case_to_shoot> cases;
    std::vector<std::size_t> which;
    for (const std::size_t k : kept_by) {
        const settling_case& c = settling_cases[k];
        for (const case_iterations how : {case_iterations::settled, case_iterations::ten}) {
            set_plate(c.load_type, c.boundary_type, c.load, c.step_count);
            cases.push_back({plate_job, c.step_count, how, 1000, {}});
            which.push_back(k);
        }
    }
    std::vector<int> calls(cases.size(), 0);
    shoot_cases_on(GetParam(), cases.data(), cases.size(), [&](std::size_t index) {
        const settling_case& c = settling_cases[which[index]];
        const bool settled = cases[index].iterations == case_iterations::settled;
        const std::string name = std::string(c.name) + (settled ? " settled" : " ten");
        ++calls[index];
        const plate_job_record at_start = plate_job;
        const bool kept = kept_rows_for(plate_job, c.step_count) != nullptr;
        EXPECT_EQ(settled ? settled_keep[index / 2] : c.rows_kept, kept) << name;
        const table_made from_kept = table_from_record(c.step_count);
        plate_job = at_start;
        kept_trajectories none;
        swap_kept_rows(none);
        const table_made integrated = table_from_record(c.step_count);
        swap_kept_rows(none);
        EXPECT_EQ(integrated.text, from_kept.text) << name;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(bits(integrated.left.state[j]), bits(from_kept.left.state[j])) << name;
        EXPECT_EQ(bits(integrated.left.pitch_error), bits(from_kept.left.pitch_error)) << name;
    });
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(1, calls[i]) << i;
}

TEST_P(LockstepPath, TenFullIterationsKeepNothingAndForgetWhatWasKept) {
    set_plate(0, 0, 1000, 400);
    shoot_boundary_values_on(GetParam(), 400);
    ASSERT_NE(nullptr, kept_rows_for(plate_job, 400));
    shoot_boundary_values_on(GetParam(), 400, shooting_iterations::all_ten);
    EXPECT_EQ(nullptr, kept_rows_for(plate_job, 400));
}

// Anything the trajectory depends on, changed in its last bit or its sign.
// (The start curvature is negated, not moved by a bit: the other buffer may
// well hold the trajectory of the neighbouring value, which the shooting
// started from an iteration earlier, and would rightly be given.)
struct change_case {
    const char* name;
    std::function<void(plate_job_record&)> change;
    std::int32_t step_change;
};

double next_up(double value) { return std::nextafter(value, std::numeric_limits<double>::infinity()); }

TEST_P(LockstepPath, RowsAreNotGivenToAnotherTrajectory) {
    const change_case changes[] = {
        {"start_slope_negative_zero", [](plate_job_record& j) { j.state[1] = -0.0; }, 0},
        {"start_curvature_negated", [](plate_job_record& j) { j.state[2] = -j.state[2]; }, 0},
        {"start_deflection_negative_zero", [](plate_job_record& j) { j.state[0] = -0.0; }, 0},
        {"start_radius", [](plate_job_record& j) { j.radius = next_up(j.radius); }, 0},
        {"load", [](plate_job_record& j) { j.load = next_up(j.load); }, 0},
        {"rigidity", [](plate_job_record& j) { j.rigidity = next_up(j.rigidity); }, 0},
        {"pi", [](plate_job_record& j) { j.pi = next_up(j.pi); }, 0},
        {"step", [](plate_job_record& j) { j.step = next_up(j.step); }, 0},
        {"load_kind", [](plate_job_record& j) { j.load_type = 1; }, 0},
        {"one_step_more", [](plate_job_record&) {}, 1},
        {"one_step_less", [](plate_job_record&) {}, -1},
    };
    const std::int32_t steps = 400;
    set_plate(0, 0, 1000, steps);
    shoot_boundary_values_on(GetParam(), steps);
    const plate_job_record found = plate_job;
    ASSERT_NE(nullptr, kept_rows_for(found, steps));
    for (const change_case& c : changes) {
        plate_job_record changed = found;
        c.change(changed);
        EXPECT_EQ(nullptr, kept_rows_for(changed, steps + c.step_change)) << c.name;
    }
}

std::vector<shooting_path> lockstep_paths_here() {
    std::vector<shooting_path> paths;
    for (const shooting_path path :
         {shooting_path::interleaved, shooting_path::sse2, shooting_path::neon, shooting_path::avx2,
          shooting_path::avx512}) {
        if (shooting_path_available(path)) paths.push_back(path);
    }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, LockstepPath, ::testing::ValuesIn(lockstep_paths_here()),
                         [](const ::testing::TestParamInfo<shooting_path>& info) {
                             return std::string(shooting_path_name(info.param));
                         });

// Rows written by hand for the record's trajectory of 25 steps (three sampled
// rows and the end).
struct handmade_rows {
    std::int32_t step_count = 25;
    double* rows = nullptr;

    handmade_rows() {
        set_plate(0, 0, 1000, step_count);
        plate_job.radius = plate_job.start_radius;
        plate_job.state[0] = 0.0;
        plate_job.state[1] = 0.0;
        plate_job.state[2] = -0.000368;
        trial_starts starts;
        starts.constants = step_constants_of(plate_job);
        starts.radius = plate_job.radius;
        starts.step_count = step_count;
        for (int lane = 0; lane < 3; ++lane) {
            starts.slope[lane] = 0.0;
            starts.curvature[lane] = -0.000368 + 0.001 * (lane - 1);
        }
        rows = centre_rows_for(0, starts);
        for (int i = 0; i < 4 * result_row_count(step_count); ++i) rows[i] = 1.0 + i;
        keep_centre_rows(0);
    }
};

TEST(KeptRows, RowsHoldingANaNAreNotGiven) {
    for (const int at : {0, 5, 10, 15}) {  // the first radius, a middle row, the end's curvature
        forget_kept_rows();
        handmade_rows made;
        ASSERT_EQ(made.rows, kept_rows_for(plate_job, made.step_count));
        made.rows[at] = -std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(nullptr, kept_rows_for(plate_job, made.step_count)) << at;
        made.rows[at] = std::numeric_limits<double>::infinity();
        EXPECT_EQ(made.rows, kept_rows_for(plate_job, made.step_count)) << at;
    }
}

TEST(KeptRows, AreKeptUpToTheLongestTableAndNoFurther) {
    trial_starts starts{};
    for (const std::int32_t steps : {-6, 0, 1, 10 * most_kept_rows}) {
        starts.step_count = steps;
        EXPECT_NE(nullptr, centre_rows_for(1, starts)) << steps;
    }
    starts.step_count = 10 * most_kept_rows + 1;
    EXPECT_EQ(nullptr, centre_rows_for(1, starts));
}

}  // namespace
