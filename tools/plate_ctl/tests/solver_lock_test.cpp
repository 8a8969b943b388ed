// plate_ctl's reading of the solver's lock, against real solver processes and
// against lock files that no solver holds.
#include "resident/solver_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "ctl_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plate_ctl::read_solver_lock;
using plate_ctl::solver_lock_status;

namespace {

// A solver started by hand in a directory, as a user would start one, and
// ended with "Z".
class hand_started_solver {
public:
    explicit hand_started_solver(const fs::path& dir) : dir_(dir), solver_(PLATE_SOLVER_PATH, dir) {}
    // The body runs before the members are destroyed, so both the path and the process can still
    // be used here. The "Z" has to be written before the wait, which would otherwise run its full
    // five seconds.
    ~hand_started_solver() {
        ctl_test::write_file(dir_ / "flag.txt", "Z");
        solver_.wait_exit(5000ms);  // killed when it has not ended by then
    }
    pid_t pid() const { return solver_.pid(); }

private:
    fs::path dir_;
    plate_test::solver_process solver_;
};

TEST(SolverLock, ARunningSolverIsSeenWithItsPidAndAnEndedOneAsARecord) {
    ctl_test::temp_dir dir;
    EXPECT_EQ(solver_lock_status::absent, read_solver_lock(dir.path()).status);
    // Declared outside the block because it is compared again once the solver is gone.
    pid_t pid = 0;
    {
        // The closing brace of this block ends the solver and waits for it, so the reading after
        // it finds no live holder. A failed ASSERT inside also passes through the destructor.
        hand_started_solver solver(dir.path());
        pid = solver.pid();
        // The "0" shows that the solver is up; a reading taken sooner could race with its start.
        ASSERT_TRUE(ctl_test::wait_for_flag(dir.path(), '0', 5000ms));
        const plate_ctl::solver_lock_reading running = read_solver_lock(dir.path());
        EXPECT_EQ(solver_lock_status::held, running.status);
        EXPECT_EQ(pid, running.pid);
        // Looking does not disturb it: it still answers.
        ctl_test::write_file(dir / "flag.txt", "3");
        // The test has just overwritten the flag with "3", so a "0" here has to be a new answer.
        EXPECT_TRUE(ctl_test::wait_for_flag(dir.path(), '0', 5000ms));
    }
    const plate_ctl::solver_lock_reading ended = read_solver_lock(dir.path());
    EXPECT_EQ(solver_lock_status::free, ended.status);
    EXPECT_EQ(pid, ended.pid) << "the file still names the solver that ended";
}

struct lock_file_case {
    const char* name;
    const char* bytes;
    std::optional<pid_t> pid;
};

TEST(SolverLock, ThePidIsReadUpToItsLineEndOrNotAtAll) {
    // A five-digit pid such as 12342 overwritten by "42" and a line feed leaves exactly the second
    // case's bytes. The twenty nines exceed even an unsigned 64-bit integer, so they test overflow
    // too.
    const lock_file_case cases[] = {
        {"a pid", "4242\n", 4242},
        {"a longer one's digits left after the line feed", "42\n42\n", 42},
        {"a CR LF", "4242\r\n", 4242},
        {"no line feed", "4242", 4242},
        {"empty", "", std::nullopt},
        {"text", "pid 4242\n", std::nullopt},
        {"a number run into text", "4242x\n", std::nullopt},
        {"zero", "0\n", std::nullopt},
        {"negative", "-5\n", std::nullopt},
        {"beyond any pid", "99999999999999999999\n", std::nullopt},
    };
    for (const lock_file_case& c : cases) {
        // An empty optional equals only another empty one, so a refused text cannot pass as pid 0.
        EXPECT_EQ(c.pid, plate_ctl::pid_in_lock_file(c.bytes)) << c.name;
    }
}

TEST(SolverLock, NoRegularFileUnderTheNameIsUnknown) {
    ctl_test::temp_dir dir;
    fs::create_directory(dir / ".plate_solver.lock");
    EXPECT_EQ(solver_lock_status::unknown, read_solver_lock(dir.path()).status);
    // mkfifo fails on a name that exists, so the directory goes first.
    fs::remove(dir / ".plate_solver.lock");
    ASSERT_EQ(0, mkfifo((dir / ".plate_solver.lock").c_str(), 0600));
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so this
    // also shows that the reading returns.
    EXPECT_EQ(solver_lock_status::unknown, read_solver_lock(dir.path()).status);
}

}  // namespace
