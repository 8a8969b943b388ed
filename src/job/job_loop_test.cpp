#include "job/job_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "platform/platform.h"
#include "support/test_files.h"

using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::read_file;
using plate_test::scoped_work_dir;
using plate_test::write_file;

namespace {

// Plays the controlling program between the loop's passes: the loop's sleep
// is replaced by a call of `on_sleep`, which sees every pause requested.
std::function<void(int)> on_sleep;
void scripted_sleep(int milliseconds) { on_sleep(milliseconds); }

const std::string empty_flag = "<empty>";

class JobLoop : public ::testing::Test {
protected:
    void SetUp() override {
        plate_job = plate_job_record{};
        previous_ = platform_set_sleep(scripted_sleep);
    }
    void TearDown() override { platform_set_sleep(previous_); }

    // Runs the loop; at the n-th period sleep (from 0) it records the flag as
    // pass n left it and then writes script[n] into it: nothing for "", an
    // empty file for empty_flag. The script ends with a stop code, which the
    // next pass reads and sleeps after once more.
    void run(const std::vector<std::string>& script) {
        on_sleep = [this, script](int milliseconds) {
            sleeps.push_back(milliseconds);
            if (milliseconds != poll_period_ms) return;
            flags.push_back(read_file("flag.txt"));
            const std::size_t pass = flags.size() - 1;
            if (pass >= script.size()) {
                // Only the pass that read the stop code may sleep here.
                if (pass > script.size()) write_file("flag.txt", "Z");
                EXPECT_EQ(pass, script.size()) << "the loop ran past its script";
                return;
            }
            if (script[pass] == empty_flag) {
                write_file("flag.txt", "");
            } else if (!script[pass].empty()) {
                write_file("flag.txt", script[pass]);
            }
        };
        job_loop();
    }

    std::vector<int> sleeps;          // every pause, in milliseconds
    std::vector<std::string> flags;   // the flag as each pass left it
    sleep_function previous_ = nullptr;
    scoped_work_dir dir_;
};

TEST_F(JobLoop, StartUpWritesZeroOverAnOldRequest) {
    write_file("flag.txt", "1");
    write_file("IN_FM.txt", example_parameters);
    run({"Z"});
    ASSERT_EQ(2u, flags.size());
    EXPECT_EQ("0", flags[0]);
    EXPECT_EQ("<missing>", read_file("OUT_M.xls")) << "a request from before start-up is lost";
}

TEST_F(JobLoop, StartUpCreatesTheFlag) {
    run({"Z"});
    EXPECT_EQ("0", flags[0]);
}

TEST_F(JobLoop, JobRequestRunsTheJobAndAnswersTwo) {
    write_file("IN_FM.txt", example_parameters);
    run({"1", "", "Z"});
    EXPECT_EQ((std::vector<std::string>{"0", "2", "2", "Z"}), flags);
    EXPECT_EQ(example_table(), read_file("OUT_M.xls"));
}

TEST_F(JobLoop, ResetAnswersExactlyTheByteZero) {
    run({"3", "Z"});
    EXPECT_EQ((std::vector<std::string>{"0", "0", "Z"}), flags);
}

TEST_F(JobLoop, OnlyTheFirstByteCounts) {
    write_file("IN_FM.txt", example_parameters);
    run({"1\r\n", "", "10", "", "3xyz", "Zebra"});
    EXPECT_EQ((std::vector<std::string>{"0", "2", "2", "2", "2", "0", "Zebra"}), flags);
    EXPECT_EQ("Zebra", read_file("flag.txt")) << "the stop code is left in place";
}

TEST_F(JobLoop, NoRequestLeavesTheFlagAsItIs) {
    write_file("IN_FM.txt", example_parameters);
    const std::vector<std::string> idle = {" 1", "\xEF\xBB\xBF" "1", "z", "0", "2", empty_flag, "4", "\x01", "\xFF"};
    std::vector<std::string> script = idle;
    script.push_back("Z");
    run(script);
    ASSERT_EQ(idle.size() + 2, flags.size());
    for (std::size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(idle[i] == empty_flag ? "" : idle[i], flags[i + 1]) << "pass " << i + 1;
    EXPECT_EQ("<missing>", read_file("OUT_M.xls")) << "no job ran";
}

TEST_F(JobLoop, EveryPassSleepsOncePeriodAndStopComesAfterTheSleep) {
    write_file("IN_FM.txt", example_parameters);
    run({"1", "3", "", "Z"});
    EXPECT_EQ((std::vector<std::string>{"0", "2", "0", "0", "Z"}), flags);
    EXPECT_EQ(std::vector<int>(5, poll_period_ms), sleeps);
    EXPECT_EQ("Z", read_file("flag.txt"));
}

TEST_F(JobLoop, RequestOverADoneFlagRunsTheNextJob) {
    write_file("IN_FM.txt", example_parameters);
    run({"1", "", "1", "Z"});
    EXPECT_EQ((std::vector<std::string>{"0", "2", "2", "2", "Z"}), flags);
    EXPECT_EQ(example_table(), read_file("OUT_M.xls"));
}

TEST_F(JobLoop, UnreadableParametersStillGetAnAnswerAndNoStaleTable) {
    write_file("OUT_M.xls", "an earlier job's table");
    run({"1", "Z"});
    EXPECT_EQ((std::vector<std::string>{"0", "2", "Z"}), flags);
    EXPECT_EQ("", read_file("OUT_M.xls"));
}

TEST_F(JobLoop, UnopenableFlagIsNoRequestAndWritesAreRetriedThenLeft) {
    // A directory in the flag's place can be neither read as a flag nor written.
    std::filesystem::create_directory("flag.txt");
    std::size_t periods = 0;
    on_sleep = [&](int milliseconds) {
        sleeps.push_back(milliseconds);
        if (milliseconds != poll_period_ms) return;
        if (++periods == 1) {
            std::filesystem::remove("flag.txt");
            write_file("flag.txt", "Z");
        }
    };
    job_loop();
    // Start-up: the write of "0" is tried retry_attempts times, with a pause between tries.
    std::vector<int> expected(retry_attempts - 1, retry_pause_ms);
    expected.push_back(poll_period_ms);  // pass 1: nothing to read
    expected.push_back(poll_period_ms);  // pass 2: reads "Z"
    EXPECT_EQ(expected, sleeps);
}

// The lock that keeps one solver to a directory, taken in this process. It
// conflicts with a second attempt from the same process as from another one,
// so a second attempt here stands for a second solver.
class SolverLock : public ::testing::Test {
protected:
    void SetUp() override { previous_ = platform_set_sleep([](int) {}); }
    void TearDown() override {
        platform_unlock_file();
        platform_set_sleep(previous_);
    }
    std::string own_id_line() const { return std::to_string(platform_process_id()) + "\n"; }
    sleep_function previous_ = nullptr;
    scoped_work_dir dir_;
};

TEST_F(SolverLock, TheClaimTakesTheLockAndNamesThisProcess) {
    ASSERT_TRUE(claim_working_directory());
    EXPECT_EQ(own_id_line(), read_file(solver_lock_name));
    // Nothing but the lock file: the three files are the loop's affair.
    EXPECT_EQ("<missing>", read_file("flag.txt"));

    long long holder = 0;
    EXPECT_EQ(lock_outcome::held, platform_lock_file(solver_lock_name, holder));
    EXPECT_EQ(platform_process_id(), holder);
    EXPECT_EQ(own_id_line(), read_file(solver_lock_name)) << "the failed attempt wrote the file";

    platform_unlock_file();
    EXPECT_EQ(lock_outcome::taken, platform_lock_file(solver_lock_name, holder));
}

// A controlling program that looks at the lock holds it for an instant; a
// solver starting in that instant must not take it for another solver.
TEST_F(SolverLock, AMomentaryHolderDoesNotTurnTheSolverAway) {
    long long holder = 0;
    ASSERT_EQ(lock_outcome::taken, platform_lock_file(solver_lock_name, holder));
    static int pauses;
    pauses = 0;
    platform_set_sleep([](int) {
        if (++pauses == 2) platform_unlock_file();
    });
    EXPECT_TRUE(claim_working_directory());
    EXPECT_EQ(2, pauses);
    EXPECT_EQ(own_id_line(), read_file(solver_lock_name));
}

TEST_F(SolverLock, AHolderThatKeepsTheLockTurnsTheSolverAwayWithinAMoment) {
    long long holder = 0;
    ASSERT_EQ(lock_outcome::taken, platform_lock_file(solver_lock_name, holder));
    static std::vector<int> pauses;
    pauses.clear();
    platform_set_sleep([](int milliseconds) { pauses.push_back(milliseconds); });
    EXPECT_FALSE(claim_working_directory());
    EXPECT_EQ(std::vector<int>(retry_attempts - 1, 10), pauses);
    EXPECT_EQ("<missing>", read_file("flag.txt"));
}

// A controlling program that writes "Z" and starts the next solver at once:
// the new one waits for the old to end rather than turn away.
TEST_F(SolverLock, AHolderAskedToStopIsWaitedForUntilItLetsGo) {
    long long holder = 0;
    ASSERT_EQ(lock_outcome::taken, platform_lock_file(solver_lock_name, holder));
    write_file("flag.txt", "Z");
    static std::vector<int> pauses;
    pauses.clear();
    platform_set_sleep([](int milliseconds) {
        pauses.push_back(milliseconds);
        if (pauses.size() == retry_attempts - 1 + 5) platform_unlock_file();
    });
    EXPECT_TRUE(claim_working_directory());
    std::vector<int> expected(retry_attempts - 1, 10);
    expected.insert(expected.end(), 5, retry_pause_ms);
    EXPECT_EQ(expected, pauses);
    EXPECT_EQ(own_id_line(), read_file(solver_lock_name));
}

TEST_F(SolverLock, AHolderAskedToStopThatKeepsTheLockTurnsTheSolverAwayInTheEnd) {
    long long holder = 0;
    ASSERT_EQ(lock_outcome::taken, platform_lock_file(solver_lock_name, holder));
    write_file("flag.txt", "Z");
    static int waited;
    waited = 0;
    platform_set_sleep([](int milliseconds) { waited += milliseconds; });
    EXPECT_FALSE(claim_working_directory());
    EXPECT_EQ((retry_attempts - 1) * 10 + stopping_holder_wait_ms, waited);
    EXPECT_EQ("Z", read_file("flag.txt"));
}

TEST_F(SolverLock, AnEarlierHoldersLongerIdIsReplacedWhole) {
    write_file(solver_lock_name, "123456789012\nleft by a solver that ended\n");
    ASSERT_TRUE(claim_working_directory());
    EXPECT_EQ(own_id_line(), read_file(solver_lock_name));
}

TEST_F(SolverLock, NoRegularFileUnderTheNameMeansNoLockAndTheSolverRuns) {
    std::filesystem::create_directory(solver_lock_name);
    long long holder = 0;
    EXPECT_EQ(lock_outcome::unavailable, platform_lock_file(solver_lock_name, holder));
    EXPECT_TRUE(claim_working_directory());
    EXPECT_TRUE(std::filesystem::is_directory(solver_lock_name));
}

}  // namespace
