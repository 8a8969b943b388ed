// A controlling program that writes codes at random moments, jobs running or
// not, against the solver's loop in a thread of this process, its one-second
// sleep shortened to two milliseconds. Whatever lands in the flag and when,
// the solver may write only "0" and "2", and a "2" only over the complete,
// closed table of the job it answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "job/job_loop.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "platform/platform.h"
#include "support/test_files.h"

using namespace std::chrono_literals;
using plate_test::parameter_file;
using plate_test::read_file;
using plate_test::scoped_work_dir;
using plate_test::write_file;

namespace {

std::atomic<int> periods{0};

// The loop's pauses, a five-hundredth of their length.
void quick_sleep(int milliseconds) {
    if (milliseconds == poll_period_ms) periods.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(2 * milliseconds));
}

// Inputs of a millisecond or two each, so that codes often land mid-job, and
// of different table lengths, so that a table not rewritten whole shows. The
// shot values of the first and the last repeat after 4 and 5 iterations,
// which end their shooting early: their interval counts give them about the
// work of 60 and 90 intervals with all ten iterations.
const std::vector<std::string> inputs = {
    parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "145"),
    parameter_file("1", "1", "70000", "0.33", "2", "0.01", "5", "60", "25"),
    parameter_file("1", "2", "206000", "0.3", "3", "0.01", "10", "50", "170"),
};

// What the controller writes: mostly requests, also resets, empty flags and
// bytes that ask for nothing. Never "0" or "2", so any of those is the
// solver's, and never more than one byte, so that no mix of its writes and the
// solver's can make more than one byte.
const std::vector<std::string> codes = {"1", "1", "1", "1", "3", "", "x", "7", "\xFF"};

TEST(RacingController, SolverWritesOnlyZeroAndTwoAndTwoOnlyOverTheWholeTable) {
    scoped_work_dir dir;
    // Each input's table from a job of its own.
    std::vector<std::string> tables;
    for (const std::string& input : inputs) {
        write_file("IN_FM.txt", input);
        plate_job = plate_job_record{};
        run_job();
        tables.push_back(read_file("OUT_M.xls"));
    }
    std::filesystem::remove("OUT_M.xls");
    std::size_t current = 0;
    write_file("IN_FM.txt", inputs[current]);

    periods = 0;
    const sleep_function previous = platform_set_sleep(quick_sleep);
    std::thread solver(job_loop);
    // The loop's first act is to write "0"; until then the flag does not
    // exist, and a code written before it would be lost to that "0". The
    // random phase begins once the start-up answer is there.
    const auto start_up_deadline = std::chrono::steady_clock::now() + 10s;
    while (read_file("flag.txt") != "0" && std::chrono::steady_clock::now() < start_up_deadline)
        std::this_thread::sleep_for(100us);
    if (read_file("flag.txt") != "0") {
        write_file("flag.txt", "Z");
        solver.join();
        platform_set_sleep(previous);
        FAIL() << "no start-up \"0\" within 10 s; the flag held \"" << read_file("flag.txt") << '"';
    }

    std::mt19937 random(20240611);
    constexpr int wanted_periods = 600;
    int writes = 0, answers = 0, resets_answered = 0, codes_lost_to_answers = 0;
    std::vector<std::string> unexpected;
    // Idle: the flag showed the solver's "0" or "2" and nothing was written
    // since. No job runs then, and none starts before the next "1", so the
    // table is still and the input may change. The start-up "0" is there.
    bool idle = true;
    std::string last_code;  // the controller's last write
    const auto answered = [&](const std::string& flag) {
        if (flag == "2") {
            ++answers;
            EXPECT_EQ(tables[current], read_file("OUT_M.xls"))
                << "answer " << answers << " vouches for a table not this job's";
            // A job runs on a "1" the solver read; a later code other than
            // "1" was written while it ran, and its "2" went over that code.
            if (last_code != "1") ++codes_lost_to_answers;
        } else {
            ++resets_answered;
            if (last_code != "3") ++codes_lost_to_answers;
        }
    };
    const auto observe = [&] {
        const std::string flag = read_file("flag.txt");
        const bool solvers = flag == "0" || flag == "2";
        bool known = solvers || flag.empty();
        for (const std::string& code : codes) known = known || flag == code;
        if (!known) unexpected.push_back(flag);
        if (solvers && !idle) answered(flag);
        idle = solvers;
    };
    const auto write_code = [&](const std::string& code) {
        write_file("flag.txt", code);
        last_code = code;
        ++writes;
        idle = false;
    };

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (periods < wanted_periods && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        observe();
        if (idle && random() % 4 == 0) {
            current = random() % inputs.size();
            write_file("IN_FM.txt", inputs[current]);
        }
        write_code(codes[random() % codes.size()]);
    }
    // Stop once the solver is idle, so that no job is cut off.
    write_code("3");
    while (!idle && std::chrono::steady_clock::now() < deadline + 5s) {
        std::this_thread::sleep_for(100us);
        observe();
    }
    EXPECT_TRUE(idle) << "no answer to the last reset";
    write_file("flag.txt", "Z");
    solver.join();
    platform_set_sleep(previous);

    EXPECT_GE(periods, wanted_periods) << "the loop fell behind";
    EXPECT_TRUE(unexpected.empty()) << "the flag held \"" << unexpected.front() << "\"";
    EXPECT_GT(answers, 50);
    EXPECT_GT(codes_lost_to_answers, 10) << "too few codes landed while a job ran";
    std::printf("%d periods, %d codes written, %d jobs answered, %d resets answered, "
                "%d codes written mid-job and overwritten by the answer\n",
                periods.load(), writes, answers, resets_answered, codes_lost_to_answers);
}

}  // namespace
