// Every lockstep path that this build and processor can run, called directly,
// against the serial shooting through rk4_step on the record (all ten
// iterations, whatever repeats): the same bits in every lane and in the
// record, over a table of plates that includes the degenerate ones (zero
// radius, zero thickness, nu = 1, infinite and NaN values, no steps at all).
#include "solver/lockstep_trials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "solver/rk4_step.h"
#include "solver/shoot_boundary_values.h"
#include "support/plate_record.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::set_plate;

// Test listings name a path by its name.
static void PrintTo(shooting_path path, std::ostream* out) { *out << shooting_path_name(path); }

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<shooting_path> lockstep_paths_here() {
    std::vector<shooting_path> paths;
    for (const shooting_path path : {shooting_path::interleaved, shooting_path::sse2,
                                     shooting_path::neon, shooting_path::avx2,
                                     shooting_path::avx512}) {
        if (lockstep_routine(path) != nullptr) paths.push_back(path);
    }
    return paths;
}

struct plate_case {
    const char* name;
    plate_test::plate_parameters plate;
};

const plate_case plates[] = {
    {"force_clamped_guided", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 40}},
    {"pressure_clamped_guided", {1, 0, 70000, 0.33, 2, 0.05, 5, 60, 25}},
    {"force_supported_guided", {0, 1, 206000, 0.3, 3, 1000, 10, 50, 20}},
    {"pressure_supported_guided", {1, 1, 110000, 0.34, 1.5, 0.2, 2, 40, 16}},
    {"force_clamped_moment_free", {0, 2, 206000, 0.3, 3, 1000, 10, 50, 12}},
    {"pressure_clamped_moment_free", {1, 2, 45000, 0.35, 4, 0.8, 20, 200, 30}},
    {"other_load_type_is_a_force", {7, 2, 193000, 0.29, 0.5, 25, 3, 30, 10}},
    {"negative_load_type", {-1, 1, 193000, 0.49, 0.5, 25, 3, 30, 10}},
    {"inward_force_clamped", {0, 0, 206000, 0.3, 3, 1000, 50, 10, 40}},
    {"inward_pressure_supported", {1, 1, 70000, 0.33, 2, 0.05, 60, 5, 30}},
    {"inward_pressure_moment_free", {1, 2, 70000, 0.33, 2, 0.05, 60, 5, 9}},
    {"one_interval", {0, 2, 206000, 0.3, 3, 1000, 10, 50, 1}},
    {"zero_intervals_clamped", {0, 0, 206000, 0.3, 3, 1000, 10, 50, 0}},
    {"zero_intervals_supported", {0, 1, 206000, 0.3, 3, 1000, 10, 50, 0}},
    {"zero_intervals_moment_free", {1, 2, 206000, 0.3, 3, 1, 10, 50, 0}},
    {"negative_intervals", {1, 0, 206000, 0.3, 3, 1, 10, 50, -3}},
    {"many_intervals", {1, 0, 206000, 0.3, 3, 0.1, 1, 100, 1500}},
    {"large_force", {0, 0, 206000, 0.311, 3, 1e16, 1, 1000, 50}},
    {"large_pressure_supported", {1, 1, 206000, 0.341, 3, 1e10, 0.5, 750, 40}},
    {"near_overflow_force", {0, 0, 1e290, 0.3, 1, 1e299, 1, 10, 10}},
    {"near_overflow_pressure", {1, 2, 1e290, 0.301, 1, 1e297, 1, 100, 10}},
    {"tiny_load", {0, 1, 206000, 0.3, 3, 4.9e-324, 10, 50, 10}},
    {"start_at_the_centre", {1, 0, 206000, 0.3, 3, 0.01, 0, 50, 10}},
    {"supported_at_the_centre", {0, 1, 206000, 0.3, 3, 1000, 0, 50, 10}},
    {"through_the_centre", {0, 2, 206000, 0.3, 3, 1000, -10, 10, 10}},
    {"inward_to_the_centre", {1, 1, 206000, 0.3, 3, 0.01, 1, 0, 1}},
    {"equal_radii", {0, 0, 206000, 0.3, 3, 1000, 10, 10, 10}},
    {"poisson_ratio_one", {0, 0, 206000, 1, 3, 1000, 10, 50, 10}},
    {"zero_thickness", {0, 2, 206000, 0.3, 0, 1000, 10, 50, 10}},
    {"infinite_load", {1, 0, 206000, 0.3, 3, inf, 10, 50, 10}},
    {"nan_load", {0, 1, 206000, 0.3, 3, nan, 10, 50, 10}},
    {"negative_nan_load", {1, 2, 206000, 0.3, 3, -nan, 10, 50, 10}},
    {"nan_poisson_ratio", {0, 2, 206000, nan, 3, 1000, 10, 50, 10}},
    {"infinite_end_radius", {0, 0, 206000, 0.3, 3, 1000, 10, inf, 10}},
};

struct radius_and_state {
    double radius, state[3];
};

radius_and_state record_state() {
    return {plate_job.radius, {plate_job.state[0], plate_job.state[1], plate_job.state[2]}};
}

void expect_same_bits(const radius_and_state& expected, const radius_and_state& actual,
                      const std::string& what) {
    EXPECT_EQ(bits(expected.radius), bits(actual.radius)) << what << ": radius";
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(bits(expected.state[j]), bits(actual.state[j])) << what << ": state[" << j << "]";
}

// Equal bits, or both NaN. Where NaNs of both signs meet in one addition or
// multiplication, the processor passes on one operand's NaN, and which one
// the compiler puts first is not fixed by the source (the operands of such an
// operation may be swapped): the NaN's sign, which is no part of its value
// and is spelt differently by different C libraries anyway, may then differ.
// So it is between the serial path's plain doubles and a lane's: a plate
// whose shooting meets such NaNs (a supported edge at the centre, r = 0)
// ends with NaNs whose signs follow the compiler's choice for each path, and
// a build at another optimisation level than the released one has shown it.
// Every other value agrees bit for bit; the starts below mix NaNs of both
// signs on purpose.
::testing::AssertionResult same_value(double expected, double actual) {
    if (bits(expected) == bits(actual) || (std::isnan(expected) && std::isnan(actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "bits " << bits(expected) << " expected, " << bits(actual) << " found";
}

// The record's radius and state as `same_value` holds them.
void expect_same_values(const radius_and_state& expected, const radius_and_state& actual,
                        const std::string& what) {
    EXPECT_TRUE(same_value(expected.radius, actual.radius)) << what << ": radius";
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(same_value(expected.state[j], actual.state[j])) << what << ": state[" << j << "]";
}

class LockstepPath : public ::testing::TestWithParam<shooting_path> {};

TEST_P(LockstepPath, ShootsTheSameBitsAsTheSerialTrials) {
    for (const plate_case& p : plates) {
        set_plate(p.plate);
        shoot_boundary_values_on(shooting_path::serial, step_count_for(p.plate.interval_count),
                                 shooting_iterations::all_ten);
        const radius_and_state serial = record_state();

        set_plate(p.plate);
        shoot_boundary_values_on(GetParam(), step_count_for(p.plate.interval_count));
        expect_same_values(serial, record_state(), p.name);
    }
}

// The lanes themselves, from start states that no shooting would reach:
// each lane must end where rk4_step ends from the same start.
TEST_P(LockstepPath, EachLaneEndsWhereRk4StepEnds) {
    const lockstep_trials run = lockstep_routine(GetParam());
    ASSERT_NE(nullptr, run);
    const double starts[][6] = {
        // slopes, then curvatures, of lower, centre and upper lane
        {-0.001, 0.0, 0.001, -0.0002, -0.0002, -0.0002},
        {1e300, -1e-300, 5e-324, -0.0, 0.0, 1e-310},
        {nan, 0.0, -inf, 1.0, -nan, inf},
        {0.5, -0.25, 0.125, -3.0, 7.0, 1e20},
    };
    for (const plate_case& p : plates) {
        for (const auto& start : starts) {
            set_plate(p.plate);
            trial_starts trials{{p.plate.load_type == 1, plate_job.load, plate_job.rigidity, plate_job.pi,
                                 plate_job.step},
                                p.plate.start_radius,
                                step_count_for(p.plate.interval_count),
                                {start[0], start[1], start[2]},
                                {start[3], start[4], start[5]}};
            trial_ends ends;
            run(trials, ends);
            for (int lane = 0; lane < 3; ++lane) {
                plate_job.radius = p.plate.start_radius;
                plate_job.state[0] = 0.0;
                plate_job.state[1] = start[lane];
                plate_job.state[2] = start[3 + lane];
                for (std::int32_t i = 0; i < trials.step_count; ++i) rk4_step();
                const std::string what = std::string(p.name) + " lane " + std::to_string(lane);
                EXPECT_EQ(bits(plate_job.radius), bits(ends.radius)) << what;
                EXPECT_TRUE(same_value(plate_job.state[1], ends.slope[lane])) << what;
                EXPECT_TRUE(same_value(plate_job.state[2], ends.curvature[lane])) << what;
            }
        }
    }
}

// Cases in flight side by side (shoot_cases_on): every case's record and
// iterations are those of the case shot alone on the same path, whatever
// shares its lanes. Each list holds plates that end at different iterations
// (a fixed point, a two-cycle, type 1's full ten), NaN and infinite plates
// beside finite ones, plates without steps or shooting, and step counts that
// differ, so that flights end, and take the next case, at different times.
struct shot_alone {
    radius_and_state state;
    iteration_outcome outcome;
};

// A case shot in a batch against the same case shot alone: the thread's
// record as the callback saw it, the outcome, and the case's own record.
void expect_shot_as_alone(const shot_alone& alone, const shot_alone& shot,
                          const case_to_shoot& c, const std::string& name) {
    expect_same_bits(alone.state, shot.state, name);
    EXPECT_EQ(bits(alone.outcome.value), bits(shot.outcome.value)) << name;
    EXPECT_EQ(alone.outcome.integrated, shot.outcome.integrated) << name;
    EXPECT_EQ(alone.outcome.period, shot.outcome.period) << name;
    expect_same_bits(alone.state, {c.job.radius, {c.job.state[0], c.job.state[1], c.job.state[2]}},
                     name + " record");
}

shot_alone shoot_alone(shooting_path path, const plate_test::plate_parameters& plate) {
    set_plate(plate);
    const iteration_outcome outcome =
        shoot_boundary_values_on(path, step_count_for(plate.interval_count));
    return {record_state(), outcome};
}

const plate_test::plate_parameters ending_apart[] = {
    {0, 0, 206000, 0.3, 3, 1000, 10, 50, 40},   // a fixed point
    {0, 0, 206000, 0.3, 3, 1000, 10, 50, 5},    // a two-cycle
    {0, 1, 206000, 0.3, 3, 1000, 10, 50, 20},   // all ten
    {0, 1, 206000, 0.3, 3, nan, 10, 50, 10},    // NaN: all ten
    {1, 0, 206000, 0.3, 3, inf, 10, 50, 10},    // infinite
    {1, 2, 206000, 0.3, 3, 1, 10, 50, 0},       // no steps
    {0, 3, 206000, 0.3, 3, 1000, 10, 50, 10},   // no shooting
    {1, 2, 70000, 0.33, 2, 0.05, 60, 5, 37},    // inward, another step count
};

void expect_cases_shot_as_alone(shooting_path path,
                                const std::vector<plate_test::plate_parameters>& list,
                                const std::string& what) {
    std::vector<case_to_shoot> cases(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        set_plate(list[i]);
        cases[i].job = plate_job;
        cases[i].step_count = step_count_for(list[i].interval_count);
    }
    std::vector<shot_alone> shot(list.size());
    std::vector<int> calls(list.size(), 0);
    shoot_cases_on(path, cases.data(), cases.size(), [&](std::size_t index) {
        ++calls[index];
        shot[index] = {record_state(), cases[index].outcome};
    });
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string name = what + " case " + std::to_string(i);
        ASSERT_EQ(1, calls[i]) << name;
        expect_shot_as_alone(shoot_alone(path, list[i]), shot[i], cases[i], name);
    }
}

TEST_P(LockstepPath, CasesInFlightEndAtTheirOwnIterations) {
    // The fixture does what it says: the cases end after different numbers
    // of iterations.
    EXPECT_EQ(1, shoot_alone(GetParam(), ending_apart[0]).outcome.period);
    EXPECT_EQ(2, shoot_alone(GetParam(), ending_apart[1]).outcome.period);
    EXPECT_EQ(10, shoot_alone(GetParam(), ending_apart[2]).outcome.integrated);
    EXPECT_EQ(0, shoot_alone(GetParam(), ending_apart[6]).outcome.integrated);
    const std::vector<plate_test::plate_parameters> all(std::begin(ending_apart),
                                                        std::end(ending_apart));
    expect_cases_shot_as_alone(GetParam(), all, "ending apart");
    // Every run of consecutive cases, so that lanes are left empty, and the
    // list reversed, so that each case has other neighbours.
    for (std::size_t size = 1; size <= all.size(); ++size) {
        for (std::size_t first = 0; first + size <= all.size(); ++first) {
            const std::vector<plate_test::plate_parameters> run(all.begin() + first,
                                                                all.begin() + first + size);
            expect_cases_shot_as_alone(GetParam(), run,
                                       std::to_string(size) + " from " + std::to_string(first));
        }
    }
    expect_cases_shot_as_alone(GetParam(), {all.rbegin(), all.rend()}, "reversed");
}

TEST_P(LockstepPath, CasesInFlightShootTheDegeneratePlatesAsAlone) {
    std::vector<plate_test::plate_parameters> list;
    for (const plate_case& p : plates) list.push_back(p.plate);
    expect_cases_shot_as_alone(GetParam(), list, "plates");
}

// Settled cases (an error estimate's shootings) in flight beside the job's
// ten iterations: each case's record and outcome are those of
// shoot_until_settled or shoot_boundary_values_on alone on the same path.
// The settled ones end at a fixed point within a few iterations (types 0 and
// 2), after some thirty (type 1), at a limit below that without a repeat, at
// once (a limit of none), or never repeat (NaN, to the estimate's limit of a
// thousand). The rows they keep are held to the table in kept_trajectory_test.
struct mixed_case {
    plate_test::plate_parameters plate;
    case_iterations iterations;
    int most_iterations;
};

const mixed_case mixed[] = {
    {{0, 1, 206000, 0.3, 3, 1000, 10, 50, 20}, case_iterations::settled, 1000},
    {{0, 0, 206000, 0.3, 3, 1000, 10, 50, 40}, case_iterations::ten, 0},
    {{0, 0, 206000, 0.3, 3, 1000, 10, 50, 40}, case_iterations::settled, 1000},
    {{1, 2, 70000, 0.33, 2, 0.05, 60, 5, 37}, case_iterations::settled, 1000},
    {{0, 1, 206000, 0.3, 3, 1000, 10, 50, 20}, case_iterations::ten, 0},
    {{0, 1, 206000, 0.3, 3, nan, 10, 50, 2}, case_iterations::settled, 1000},
    {{1, 1, 110000, 0.34, 1.5, 0.2, 2, 40, 16}, case_iterations::settled, 7},
    {{1, 0, 206000, 0.3, 3, inf, 10, 50, 10}, case_iterations::settled, 60},
    {{0, 0, 206000, 0.3, 3, 1000, 10, 50, 5}, case_iterations::settled, 1000},
    {{0, 3, 206000, 0.3, 3, 1000, 10, 50, 10}, case_iterations::settled, 1000},
    {{1, 2, 206000, 0.3, 3, 1, 10, 50, 0}, case_iterations::settled, 1000},
    {{0, 2, 206000, 0.3, 3, 1000, 10, 50, 12}, case_iterations::settled, 0},
    {{0, 0, 206000, 0.3, 3, 1000, 10, 50, 5}, case_iterations::ten, 0},
};

shot_alone shoot_mixed_alone(shooting_path path, const mixed_case& c) {
    set_plate(c.plate);
    const std::int32_t steps = step_count_for(c.plate.interval_count);
    const iteration_outcome outcome =
        c.iterations == case_iterations::settled
            ? shoot_until_settled(path, steps, c.most_iterations)
            : shoot_boundary_values_on(path, steps);
    return {record_state(), outcome};
}

// Cases `which` of `mixed` shot side by side, against `alone`, each case of
// `mixed` shot by itself.
void expect_mixed_cases_shot_as_alone(shooting_path path, const std::vector<std::size_t>& which,
                                      const std::vector<shot_alone>& alone,
                                      const std::string& what) {
    std::vector<case_to_shoot> cases(which.size());
    for (std::size_t i = 0; i < which.size(); ++i) {
        const mixed_case& c = mixed[which[i]];
        set_plate(c.plate);
        cases[i].job = plate_job;
        cases[i].step_count = step_count_for(c.plate.interval_count);
        cases[i].iterations = c.iterations;
        cases[i].most_iterations = c.most_iterations;
    }
    std::vector<shot_alone> shot(which.size());
    std::vector<int> calls(which.size(), 0);
    shoot_cases_on(path, cases.data(), cases.size(), [&](std::size_t index) {
        ++calls[index];
        shot[index] = {record_state(), cases[index].outcome};
    });
    for (std::size_t i = 0; i < which.size(); ++i) {
        const std::string name = what + " case " + std::to_string(which[i]);
        ASSERT_EQ(1, calls[i]) << name;
        expect_shot_as_alone(alone[which[i]], shot[i], cases[i], name);
    }
}

// All the cases, runs of two, three and five of them (lanes left empty, and
// other neighbours), and all of them reversed.
void expect_every_mixed_run_shot_as_alone(shooting_path path) {
    const std::size_t count = std::size(mixed);
    std::vector<shot_alone> alone;
    for (const mixed_case& c : mixed) alone.push_back(shoot_mixed_alone(path, c));
    std::vector<std::size_t> all, reversed;
    for (std::size_t i = 0; i < count; ++i) {
        all.push_back(i);
        reversed.push_back(count - 1 - i);
    }
    expect_mixed_cases_shot_as_alone(path, all, alone, "mixed");
    expect_mixed_cases_shot_as_alone(path, reversed, alone, "reversed");
    for (const std::size_t size : {2, 3, 5}) {
        for (std::size_t first = 0; first + size <= count; first += size) {
            const std::vector<std::size_t> run(all.begin() + first, all.begin() + first + size);
            expect_mixed_cases_shot_as_alone(path, run, alone,
                                             std::to_string(size) + " from " + std::to_string(first));
        }
    }
}

TEST_P(LockstepPath, SettledCasesInFlightEndAsEachAlone) {
    // The fixture does what it says: type 1 settles after some thirty
    // iterations, the limit of seven stops one without a repeat, a limit of
    // none runs no iteration, NaN runs to the limit.
    EXPECT_GT(shoot_mixed_alone(GetParam(), mixed[0]).outcome.integrated, 20);
    EXPECT_EQ(1000, shoot_mixed_alone(GetParam(), mixed[5]).outcome.integrated);
    EXPECT_EQ(0, shoot_mixed_alone(GetParam(), mixed[6]).outcome.period);
    EXPECT_EQ(7, shoot_mixed_alone(GetParam(), mixed[6]).outcome.integrated);
    EXPECT_EQ(0, shoot_mixed_alone(GetParam(), mixed[11]).outcome.integrated);
    EXPECT_EQ(1, shoot_mixed_alone(GetParam(), mixed[2]).outcome.period);
    expect_every_mixed_run_shot_as_alone(GetParam());
}

TEST(ShootCases, SerialPathShootsSettledCasesAsAlone) {
    expect_every_mixed_run_shot_as_alone(shooting_path::serial);
}

// The routine for several cases itself, from start states that no shooting
// would reach, with a flight given a new integration of another plate as
// soon as it ends: each flight's lanes end where rk4_step ends.
TEST_P(LockstepPath, EachFlightEndsWhereRk4StepEnds) {
    const lockstep_case_routine routine = lockstep_case_routine_of(GetParam());
    ASSERT_NE(nullptr, routine.run);
    ASSERT_GE(routine.case_lanes, 2);
    ASSERT_LE(routine.case_lanes, most_flights);
    const double starts[][6] = {
        {-0.001, 0.0, 0.001, -0.0002, -0.0002, -0.0002},
        {1e300, -1e-300, 5e-324, -0.0, 0.0, 1e-310},
        {nan, 0.0, -inf, 1.0, -nan, inf},
        {0.5, -0.25, 0.125, -3.0, 7.0, 1e20},
    };
    struct integration {
        plate_test::plate_parameters plate;
        int start;
    };
    std::vector<integration> queue;
    for (const plate_case& p : plates) {
        for (int k = 0; k < 4; ++k) queue.push_back({p.plate, k});
    }
    std::vector<trial_flight> flights(static_cast<std::size_t>(routine.case_lanes));
    std::vector<std::size_t> held(flights.size());
    std::size_t next = 0;
    const auto give = [&](std::size_t f) {
        flights[f].active = next < queue.size();
        if (!flights[f].active) return;
        const integration& in = queue[next];
        set_plate(in.plate);
        const double* start = starts[in.start];
        flights[f].starts = {{in.plate.load_type == 1, plate_job.load, plate_job.rigidity,
                              plate_job.pi, plate_job.step},
                             in.plate.start_radius,
                             step_count_for(in.plate.interval_count),
                             {start[0], start[1], start[2]},
                             {start[3], start[4], start[5]}};
        flights[f].fresh = true;
        held[f] = next++;
    };
    for (std::size_t f = 0; f < flights.size(); ++f) give(f);
    std::size_t ended = 0;
    for (;;) {
        bool any = false;
        for (const trial_flight& f : flights) any = any || f.active;
        if (!any) break;
        routine.run(flights.data(), routine.case_lanes);
        for (std::size_t f = 0; f < flights.size(); ++f) {
            if (!flights[f].active || !flights[f].ended) continue;
            const integration& in = queue[held[f]];
            const double* start = starts[in.start];
            for (int lane = 0; lane < 3; ++lane) {
                set_plate(in.plate);
                plate_job.radius = in.plate.start_radius;
                plate_job.state[0] = 0.0;
                plate_job.state[1] = start[lane];
                plate_job.state[2] = start[3 + lane];
                for (std::int32_t i = 0; i < flights[f].starts.step_count; ++i) rk4_step();
                const std::string what = "integration " + std::to_string(held[f]) + " lane " +
                                         std::to_string(lane);
                EXPECT_EQ(bits(plate_job.radius), bits(flights[f].ends.radius)) << what;
                EXPECT_TRUE(same_value(plate_job.state[1], flights[f].ends.slope[lane])) << what;
                EXPECT_TRUE(same_value(plate_job.state[2], flights[f].ends.curvature[lane])) << what;
            }
            ++ended;
            give(f);
        }
    }
    EXPECT_EQ(queue.size(), ended);
}

INSTANTIATE_TEST_SUITE_P(Paths, LockstepPath, ::testing::ValuesIn(lockstep_paths_here()),
                         [](const ::testing::TestParamInfo<shooting_path>& info) {
                             return std::string(shooting_path_name(info.param));
                         });

TEST(ShootingPaths, TheFastestAvailablePathIsChosen) {
    const std::vector<shooting_path> paths = lockstep_paths_here();
    ASSERT_FALSE(paths.empty());
    EXPECT_TRUE(shooting_path_available(shooting_path::interleaved));
    EXPECT_TRUE(shooting_path_available(shooting_path::serial));
    // Listed from the slowest to the fastest.
    EXPECT_EQ(paths.back(), chosen_shooting_path()) << shooting_path_name(chosen_shooting_path());
}

TEST(ShootingPaths, TheBuildHasItsTargetsSimdPath) {
    // Every x86-64 processor has SSE2, every AArch64 one NEON: a GCC or Clang
    // build for either that fell back to plain doubles would lose its speed
    // unseen.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    EXPECT_TRUE(shooting_path_available(shooting_path::sse2));
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, shooting_path_available(shooting_path::avx2));
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0,
              shooting_path_available(shooting_path::avx512));
    EXPECT_FALSE(shooting_path_available(shooting_path::neon));
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
    EXPECT_TRUE(shooting_path_available(shooting_path::neon));
    EXPECT_FALSE(shooting_path_available(shooting_path::sse2));
    EXPECT_FALSE(shooting_path_available(shooting_path::avx2));
    EXPECT_FALSE(shooting_path_available(shooting_path::avx512));
#else
    GTEST_SKIP() << "a build with plain doubles only";
#endif
}

}  // namespace
