// The real solver killed with SIGKILL at random points of a job, and started
// again in the same directory. Each kill is aimed by the job's own progress
// (its CPU time, or the table's length) and must be seen to land inside the
// job, with the flag still "1". It must come back answering "0", vouch for
// nothing the killed job left behind, and give the next job its complete and
// correct table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "support/solver_process.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::read_file;
using plate_test::solver_process;
using plate_test::wait_for_flag;
using plate_test::write_file;

namespace {

// A job long enough to be caught in the middle: 200 000 steps a trial, 12
// trials (its shot value repeats after four iterations) and the table's
// integration, a table of 1.4 MB.
const std::string long_job =
    plate_test::parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "20000");

// The long job's table and how long it takes, from this build's own code.
struct reference {
    std::string table;
    std::chrono::milliseconds duration;
};

const reference& long_job_reference() {
    static const reference computed = [] {
        plate_test::scoped_work_dir scratch;
        write_file("IN_FM.txt", long_job);
        plate_job = plate_job_record{};
        const auto start = clock_type::now();
        run_job();
        const auto duration =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
        return reference{read_file("OUT_M.xls"), duration};
    }();
    return computed;
}

class CrashRestart : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { dir_ = plate_test::make_temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path file(const char* name) const { return dir_ / name; }
    std::uintmax_t table_size() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file("OUT_M.xls"), error);
        return error ? 0 : size;
    }
    fs::path dir_;
};

// Where the kill is aimed.
enum class moment {
    anywhere_in_the_job,  // at a point of the job's work drawn uniformly, shooting or table
    table_half_written,   // at a point of the table's length drawn within a given part of it
};

TEST_P(CrashRestart, KilledMidJobComesBackAtZeroAndTheNextTableIsWhole) {
    const reference& expected = long_job_reference();
    ASSERT_GT(expected.table.size(), 1000000u);
    std::mt19937 random(GetParam());
    // The job's CPU time in a solver of its own, the first job of its
    // process, as each killed job is: the same program in the same setting,
    // where this process's own run of the job may differ by a fifth.
    std::chrono::nanoseconds job_cpu{};
    {
        write_file(file("IN_FM.txt"), long_job);
        fs::remove(file("OUT_M.xls"));
        solver_process solver(PLATE_SOLVER_PATH, dir_);
        ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
        const std::optional<std::chrono::nanoseconds> idle_cpu = solver.cpu_time();
        ASSERT_TRUE(idle_cpu.has_value());
        write_file(file("flag.txt"), "1");
        ASSERT_TRUE(wait_for_flag(dir_, '2', 4 * expected.duration + 5s));
        // After its answer the solver sleeps: its CPU time stands still.
        const std::optional<std::chrono::nanoseconds> busy_cpu = solver.cpu_time();
        ASSERT_TRUE(busy_cpu.has_value());
        job_cpu = *busy_cpu - *idle_cpu;
        ASSERT_TRUE(expected.table == read_file(file("OUT_M.xls")));
    }
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(GetParam()));
        const moment when =
            round % 2 == 0 ? moment::anywhere_in_the_job : moment::table_half_written;
        // A kill aimed by CPU time can miss when the machine's load changes
        // between the reference job and this one: the same job may then take
        // less CPU time than the aim. Such an attempt is never counted; the
        // round is tried again, aimed within the CPU time the job was just
        // seen to take.
        for (int attempt = 1;; ++attempt) {
            write_file(file("IN_FM.txt"), long_job);
            fs::remove(file("OUT_M.xls"));
            std::string aim;
            bool missed = false;
            solver_process solver(PLATE_SOLVER_PATH, dir_);
            ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
            // An idle solver uses next to no CPU time: what it uses from the
            // request on is the job's, however loaded the machine is.
            const std::optional<std::chrono::nanoseconds> idle_cpu = solver.cpu_time();
            ASSERT_TRUE(idle_cpu.has_value());
            write_file(file("flag.txt"), "1");
            const auto give_up = clock_type::now() + 2s + 20 * expected.duration;
            std::uintmax_t aimed_size = 0, part_end = 0;
            if (when == moment::anywhere_in_the_job) {
                // Up to 80 % of the job's CPU time, so that the kill cannot
                // come after the end of a job that ran a little faster.
                std::uniform_real_distribution<double> share(0.0, 0.8);
                const auto at =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(job_cpu * share(random));
                aim = std::to_string(at.count() / 1000) + " us of CPU time into the job";
                for (;;) {
                    const std::optional<std::chrono::nanoseconds> used = solver.cpu_time();
                    ASSERT_TRUE(used.has_value()) << "the solver ended before it was killed";
                    if (*used - *idle_cpu >= at) break;
                    if (read_file(file("flag.txt")) == "2") {
                        // Answered before the aim: the whole job took less.
                        const std::optional<std::chrono::nanoseconds> done = solver.cpu_time();
                        ASSERT_TRUE(done.has_value()) << "the solver ended after its answer";
                        job_cpu = std::min(job_cpu, *done - *idle_cpu);
                        missed = true;
                        break;
                    }
                    ASSERT_LT(clock_type::now(), give_up) << "the job did not get that far";
                    std::this_thread::sleep_for(100us);
                }
            } else {
                // The two table rounds of a seed aim at its first and its
                // second half, so that the kills spread over its whole length.
                const std::uintmax_t size = expected.table.size();
                const int half = round / 2;
                std::uniform_real_distribution<double> share(0.01, 0.40);
                aimed_size = static_cast<std::uintmax_t>(size * (0.5 * half + share(random)));
                part_end = half == 0 ? size / 2 : size;
                aim = "table at " + std::to_string(aimed_size) + " of " + std::to_string(size) +
                      " bytes";
                while (table_size() < aimed_size) {
                    ASSERT_TRUE(solver.running()) << "the solver ended before it was killed";
                    ASSERT_LT(clock_type::now(), give_up) << "the table did not grow that far";
                    std::this_thread::sleep_for(100us);
                }
            }
            if (missed) {
                std::printf("round %d, attempt %d: aimed at %s; the job answered first\n", round,
                            attempt, aim.c_str());
                ASSERT_LT(attempt, 3) << "three kills aimed by CPU time all came after the job";
                continue;
            }
            // Held still, the solver shows where the kill lands.
            ASSERT_TRUE(solver.pause()) << "the solver ended before it was killed";
            const std::string flag_at_kill = read_file(file("flag.txt"));
            const std::uintmax_t size_at_kill = table_size();
            solver.kill();
            // Between the look at the table's size and the pause, a loaded
            // machine may leave this process waiting while the solver writes
            // the rest of the table and answers: the kill then comes after
            // the job, which says nothing of a crash mid-job. Such an
            // attempt is not counted either; the round is tried again.
            // So may it write on past the part of the table aimed at.
            if (when == moment::table_half_written &&
                ((flag_at_kill == "2" && size_at_kill == expected.table.size()) ||
                 (flag_at_kill == "1" && size_at_kill >= part_end))) {
                std::printf("round %d, attempt %d: aimed at %s; the pause came at %ju bytes, "
                            "the flag \"%s\"\n",
                            round, attempt, aim.c_str(), size_at_kill, flag_at_kill.c_str());
                ASSERT_LT(attempt, 5) << "five kills aimed at the table all came late";
                continue;
            }
            EXPECT_EQ("1", flag_at_kill) << "aimed at " << aim << ", the kill came after the job";
            EXPECT_LT(size_at_kill, expected.table.size()) << "the table was complete";
            if (when == moment::table_half_written) {
                EXPECT_GE(size_at_kill, aimed_size);
                EXPECT_LT(size_at_kill, part_end) << "aimed at " << aim << ", the kill came late";
            }
            std::printf("round %d: aimed at %s; killed with the table at %ju bytes and the flag "
                        "\"%s\"\n",
                        round, aim.c_str(), size_at_kill, flag_at_kill.c_str());
            break;
        }

        solver_process restarted(PLATE_SOLVER_PATH, dir_);
        ASSERT_TRUE(wait_for_flag(dir_, '0', 5s)) << "the restarted solver did not answer";
        EXPECT_EQ("0", read_file(file("flag.txt")));

        // The next job: the same long one, or a short one whose table is
        // shorter than anything the killed job may have left.
        const bool short_next = round % 2 == 1;
        write_file(file("IN_FM.txt"), short_next ? std::string(example_parameters) : long_job);
        write_file(file("flag.txt"), "1");
        ASSERT_TRUE(wait_for_flag(dir_, '2', 4 * expected.duration + 5s));
        EXPECT_EQ("2", read_file(file("flag.txt")));
        const std::string table = read_file(file("OUT_M.xls"));
        if (short_next) {
            EXPECT_EQ(example_table(), table);
        } else {
            EXPECT_EQ(expected.table.size(), table.size());
            EXPECT_TRUE(expected.table == table) << "the table differs from the reference";
        }
        EXPECT_TRUE(restarted.running());
    }
}

// Each seed is its own CTest test, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Seeds, CrashRestart, ::testing::Values(11u, 23u, 37u, 41u));

}  // namespace
