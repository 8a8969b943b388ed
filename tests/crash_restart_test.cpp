// The real solver killed with SIGKILL at random moments of a job, and started
// again in the same directory. It must come back answering "0", vouch for
// nothing the killed job left behind, and give the next job its complete and
// correct table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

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

// A job long enough to be caught in the middle: 200 000 steps a trial, 31
// trials, a table of 1.4 MB.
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
    fs::path dir_;
};

// How the kill is timed.
enum class moment {
    anywhere_in_the_job,  // uniformly over the whole job, shooting included
    table_half_written,   // while the table is being written
};

TEST_P(CrashRestart, KilledMidJobComesBackAtZeroAndTheNextTableIsWhole) {
    const reference& expected = long_job_reference();
    ASSERT_GT(expected.table.size(), 1000000u);
    std::mt19937 random(GetParam());
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(GetParam()));
        const moment when =
            round % 2 == 0 ? moment::anywhere_in_the_job : moment::table_half_written;
        write_file(file("IN_FM.txt"), long_job);
        fs::remove(file("OUT_M.xls"));
        {
            solver_process solver(PLATE_SOLVER_PATH, dir_);
            ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
            // Start-up reads the flag right after writing "0", and the next
            // passes follow a second apart: the job starts at the first of
            // them after the request. The request is written well inside a
            // second, so that this holds.
            const auto first_pass = clock_type::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 800));
            write_file(file("flag.txt"), "1");
            const auto job_start = first_pass + 1s * ((clock_type::now() - first_pass) / 1s + 1);

            if (when == moment::anywhere_in_the_job) {
                std::uniform_int_distribution<long> offset(-50, expected.duration.count() + 50);
                std::this_thread::sleep_until(job_start + std::chrono::milliseconds(offset(random)));
            } else {
                // The open that starts the table creates the file.
                const auto give_up = job_start + 4 * expected.duration + 2s;
                while (!fs::exists(file("OUT_M.xls")) && clock_type::now() < give_up)
                    std::this_thread::sleep_for(200us);
                // The table takes one integration of the job's 31.
                const auto table_time =
                    std::chrono::duration_cast<std::chrono::microseconds>(expected.duration / 31);
                std::this_thread::sleep_for(
                    std::chrono::microseconds(random() % (table_time.count() + 1)));
            }
            ASSERT_TRUE(solver.running()) << "the solver ended before it was killed";
            solver.kill();
        }
        const std::string left = fs::exists(file("OUT_M.xls"))
                                     ? std::to_string(fs::file_size(file("OUT_M.xls"))) + " bytes"
                                     : "no table";
        std::printf("round %d: killed %s; it left %s and the flag \"%s\"\n", round,
                    when == moment::anywhere_in_the_job ? "anywhere in the job" : "in the table",
                    left.c_str(), read_file(file("flag.txt")).c_str());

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
