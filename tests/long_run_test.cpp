// Ten thousand consecutive jobs in one process, through the solver's own loop
// with its sleep replaced: every table must be whole and right, and memory
// and open file descriptors must stay flat.
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "job/job_loop.h"
#include "job/plate_job.h"
#include "platform/platform.h"
#include "support/test_files.h"

// The jobs run in the solver's library, which a sanitized build instruments
// while this program's own code is not (PLATE_LIBRARIES_SANITIZED).
#if defined(__SANITIZE_ADDRESS__) || defined(PLATE_LIBRARIES_SANITIZED)
#define PLATE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATE_TEST_ASAN 1
#endif
#endif
#ifdef PLATE_TEST_ASAN
// The sanitizer runtime's count of bytes in use (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::parameter_file;
using plate_test::read_file;
using plate_test::scoped_work_dir;
using plate_test::write_file;

namespace {

struct usage {
    long resident_kib;      // resident set size
    long long heap_bytes;   // bytes allocated and not yet freed
    int descriptors;        // open file descriptors
};

usage measure() {
    usage now{};
    long size_pages = 0, resident_pages = 0;
    std::ifstream("/proc/self/statm") >> size_pages >> resident_pages;
    now.resident_kib = resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
#ifdef PLATE_TEST_ASAN
    // AddressSanitizer keeps freed blocks in quarantine, which the resident
    // size counts; its allocator knows what is still in use.
    now.heap_bytes = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    now.heap_bytes = static_cast<long long>(mallinfo2().uordblks);
#endif
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++now.descriptors;
    }
    return now;
}

std::function<void(int)> on_sleep;
void scripted_sleep(int milliseconds) { on_sleep(milliseconds); }

TEST(LongRun, TenThousandJobsKeepMemoryAndDescriptorsFlat) {
    scoped_work_dir dir;
    // Three inputs in turn, of three table lengths; the example's table is
    // the documented one, the others are their first job's.
    const std::vector<std::string> inputs = {
        example_parameters,
        parameter_file("1", "1", "70000", "0.33", "2", "0.01", "5", "60", "12"),
        parameter_file("0", "2", "206000", "0.3", "3", "1000", "10", "50", "7"),
    };
    std::vector<std::string> tables(inputs.size());
    tables[0] = example_table();

    constexpr int job_count = 10000;
    constexpr int warm_up = 100;
    int jobs = 0, periods = 0;
    usage at_start{}, after_warm_up{}, at_end{};
    std::vector<int> other_pauses;
    const auto request = [&] {
        write_file("IN_FM.txt", inputs[jobs % inputs.size()]);
        write_file("flag.txt", "1");
    };
    bool stopping = false;
    const auto stop = [&] {
        write_file("flag.txt", "Z");
        stopping = true;
    };
    // One pass of the controlling program between two of the loop's passes.
    const auto pass = [&] {
        const std::string flag = read_file("flag.txt");
        if (periods == 1) {
            ASSERT_EQ("0", flag);
            at_start = measure();
            request();
            return;
        }
        ASSERT_EQ("2", flag) << "job " << jobs + 1 << " was not answered";
        std::string& expected = tables[jobs % inputs.size()];
        const std::string table = read_file("OUT_M.xls");
        if (expected.empty()) expected = table;
        ASSERT_EQ(expected, table) << "job " << jobs + 1;
        ++jobs;
        if (jobs == warm_up) after_warm_up = measure();
        if (jobs == job_count) {
            at_end = measure();
            stop();
            return;
        }
        request();
    };
    on_sleep = [&](int milliseconds) {
        if (milliseconds != poll_period_ms) {
            other_pauses.push_back(milliseconds);
            return;
        }
        ++periods;
        if (stopping) return;  // the sleep after the stop code
        pass();
        if (::testing::Test::HasFatalFailure()) stop();
    };
    plate_job = plate_job_record{};
    const sleep_function previous = platform_set_sleep(scripted_sleep);
    job_loop();
    platform_set_sleep(previous);

    EXPECT_EQ(job_count, jobs);
    EXPECT_EQ(job_count + 2, periods) << "one pass a job, start-up's and the stop's";
    EXPECT_TRUE(other_pauses.empty()) << "an open or a flag write had to be retried";
    std::printf("jobs %d; resident %ld KiB at the start, %ld after %d jobs, %ld at the end; "
                "heap in use %lld, %lld, %lld bytes; descriptors %d, %d, %d\n",
                jobs, at_start.resident_kib, after_warm_up.resident_kib, warm_up,
                at_end.resident_kib, at_start.heap_bytes, after_warm_up.heap_bytes,
                at_end.heap_bytes, at_start.descriptors, after_warm_up.descriptors,
                at_end.descriptors);

    // A leak of one FILE a job would be about 5 MB by now, and of one
    // descriptor ten thousand.
    EXPECT_EQ(at_start.descriptors, at_end.descriptors);
    EXPECT_LE(at_end.heap_bytes - after_warm_up.heap_bytes, 16 * 1024);
#ifndef PLATE_TEST_ASAN
    EXPECT_LE(at_end.resident_kib - after_warm_up.resident_kib, 512);
#endif
}

}  // namespace
