// What plate_ctl reads of its host, and the call that a signal may cut short.
#include "sys/host_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "sys/file_io.h"

namespace {

TEST(RetryOnEintr, CallsAgainOnlyWhileASignalCutTheCallShort) {
    int calls = 0;
    const int result = plate_ctl::retry_on_eintr([&] {
        ++calls;
        errno = EINTR;
        return calls < 3 ? -1 : 7;
    });
    EXPECT_EQ(7, result);
    EXPECT_EQ(3, calls);

    calls = 0;
    const int failed = plate_ctl::retry_on_eintr([&] {
        ++calls;
        errno = EBADF;
        return -1;
    });
    EXPECT_EQ(-1, failed);
    EXPECT_EQ(1, calls);
}

TEST(HostFacts, KnowThisProcess) {
    EXPECT_GE(plate_ctl::available_cpus(), 1u);
    const auto self = plate_ctl::executable_path();
    ASSERT_TRUE(self);
    EXPECT_TRUE(std::filesystem::is_regular_file(*self)) << *self;
    const auto facts = plate_ctl::read_process_facts(::getpid());
    ASSERT_TRUE(facts);
    EXPECT_EQ('R', facts->state);
    EXPECT_GT(facts->start_time, 0u);
    EXPECT_TRUE(plate_ctl::process_table_readable());
}

TEST(HostFacts, TellAFileJustWrittenFromOneThatIsMissing) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("host_facts_" + std::to_string(::getpid()));
    plate_ctl::write_whole_file(file, "x");
    const auto age = plate_ctl::file_age_seconds(file, plate_ctl::wall_clock_now());
    std::filesystem::remove(file);
    ASSERT_TRUE(age);
    EXPECT_LT(*age, 60.0);
    EXPECT_GT(*age, -60.0);
    EXPECT_FALSE(plate_ctl::file_age_seconds(file, plate_ctl::wall_clock_now()));
}

// Two files of one modification time, aged from one reading of the clock,
// show one age however long apart they are looked at.
TEST(HostFacts, FilesOfOneModificationTimeShowOneAge) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("host_facts_ages_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    plate_ctl::write_whole_file(dir / "a", "x");
    plate_ctl::write_whole_file(dir / "b", "y");
    std::filesystem::last_write_time(dir / "b", std::filesystem::last_write_time(dir / "a"));
    const plate_ctl::wall_time now = plate_ctl::wall_clock_now();
    const auto first = plate_ctl::file_age_seconds(dir / "a", now);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto second = plate_ctl::file_age_seconds(dir / "b", now);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
}

}  // namespace
