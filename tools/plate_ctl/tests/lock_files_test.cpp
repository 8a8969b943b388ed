// The two lock files of a directory, plate_ctl's own and the solver's, when
// their names hold no regular file: looked at without waiting, and every
// command answering at once.
#include "sys/lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <thread>

#include "ctl_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::run_ctl;
using plate_ctl::lock_state;

namespace {

// What is put under a lock file's name, and whether another process (here
// the test) holds a lock on it, as a plate_ctl command or a solver would.
enum class entry_kind { regular, fifo, directory };

struct placed_entry {
    entry_kind kind;
    bool locked;
};

const char* kind_words(entry_kind kind) {
    switch (kind) {
        case entry_kind::regular: return "a regular file";
        case entry_kind::fifo: return "a FIFO";
        default: return "a directory";
    }
}

// Makes the entry; returns the descriptor that holds its lock, or -1.
int place(const fs::path& file, const placed_entry& entry, const std::string& bytes = "") {
    switch (entry.kind) {
        case entry_kind::regular: ctl_test::write_file(file, bytes); break;
        case entry_kind::fifo: EXPECT_EQ(0, mkfifo(file.c_str(), 0600)); break;
        case entry_kind::directory: fs::create_directory(file); break;
    }
    if (!entry.locked) return -1;
    // A FIFO opened for reading and writing does not wait for another end.
    const int fd = open(file.c_str(), O_RDWR | O_NONBLOCK);
    const int held = fd >= 0 ? fd : open(file.c_str(), O_RDONLY);
    EXPECT_EQ(0, flock(held, LOCK_EX | LOCK_NB)) << file;
    return held;
}

struct probe_case {
    const char* name;
    bool present;
    placed_entry entry;
    lock_state state;
    const char* not_regular;
    const char* head;
};

TEST(LockProbe, TellsFreeFromHeldAndRefusesWhatIsNoRegularFile) {
    const probe_case cases[] = {
        {"no file", false, {entry_kind::regular, false}, lock_state::absent, "", ""},
        {"a free file", true, {entry_kind::regular, false}, lock_state::free, "", "4242 run\n"},
        {"a held file", true, {entry_kind::regular, true}, lock_state::held, "", "4242 run\n"},
        {"a FIFO", true, {entry_kind::fifo, false}, lock_state::not_regular, "a FIFO", ""},
        {"a FIFO held", true, {entry_kind::fifo, true}, lock_state::not_regular, "a FIFO", ""},
        {"a directory", true, {entry_kind::directory, false}, lock_state::not_regular,
         "a directory", ""},
        {"a directory held", true, {entry_kind::directory, true}, lock_state::not_regular,
         "a directory", ""},
    };
    for (const probe_case& c : cases) {
        ctl_test::temp_dir dir;
        const fs::path file = dir / "lock";
        const int held = c.present ? place(file, c.entry, "4242 run\n") : -1;
        const plate_ctl::lock_reading reading = plate_ctl::probe_lock(file, 64);
        EXPECT_EQ(c.state, reading.state) << c.name;
        EXPECT_EQ(c.not_regular, reading.not_regular) << c.name;
        EXPECT_EQ(c.head, reading.head) << c.name;
        // Looking never takes the lock from its holder, nor keeps it.
        if (held >= 0) {
            EXPECT_EQ(0, flock(held, LOCK_UN)) << c.name;
            close(held);
        }
        const int again = open(file.c_str(), O_RDONLY | O_NONBLOCK);
        if (again >= 0) {
            EXPECT_EQ(0, flock(again, LOCK_EX | LOCK_NB)) << c.name << ": the look kept a lock";
            close(again);
        }
    }
}

TEST(LockProbe, ALockFileToTakeIsMadeWhenAbsentAndNeverOpenedWhenNoRegularFile) {
    ctl_test::temp_dir dir;
    {
        plate_ctl::lock_file made(dir / "made", plate_ctl::lock_file_use::take);
        ASSERT_TRUE(made.is_open());
        EXPECT_EQ(plate_ctl::lock_file::attempt::taken, made.try_lock(true));
        EXPECT_TRUE(made.replace_contents("7 stop\n"));
        EXPECT_EQ("7 stop\n", made.head(64));
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "made"));
    for (const entry_kind kind : {entry_kind::fifo, entry_kind::directory}) {
        const fs::path file = dir / kind_words(kind);
        place(file, {kind, false});
        const plate_ctl::lock_file refused(file, plate_ctl::lock_file_use::take);
        EXPECT_FALSE(refused.is_open()) << kind_words(kind);
        EXPECT_EQ(kind_words(kind), refused.not_regular());
        EXPECT_EQ(0, refused.error()) << kind_words(kind);
    }
}

// Whether process `pid` has `file` open.
bool holds_open(pid_t pid, const fs::path& file) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable) == file) return true;
    }
    return false;
}

// plate_ctl's lock is held, and waited for, through a descriptor that only
// reads, as the solver holds its own: a directory under a bind mount of its
// own (in a private mount namespace of this test process) can be remounted
// read-only while one run waits there for its answer and another for the
// lock, which a file open for writing there would refuse (EBUSY).
TEST(CtlLockDescriptor, ADirectoryCanBeRemountedReadOnlyWhileRunsWaitInIt) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    ctl_test::temp_dir dir;
    if (mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount a directory here: " << std::strerror(errno);
    const std::vector<std::string> job = ctl_test::with(
        {"run", "--dir", dir.path().string(), "--timeout", "60"}, ctl_test::example_set_args());
    // No solver answers: the first run waits for its answer, the second for the lock.
    ctl_test::ctl_process answering(job, dir.path());
    ASSERT_TRUE(ctl_test::wait_for_flag(dir.path(), '1', 20s)) << "the first run asked for no job";
    ctl_test::ctl_process locked_out(job, dir.path());
    const fs::path lock = dir / ".plate_ctl.lock";
    for (int look = 0; look < 1000 && !holds_open(locked_out.pid(), lock); ++look) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(holds_open(locked_out.pid(), lock)) << "the second run never opened the lock";
    const auto status = run_ctl({"status", "--dir", dir.path().string()});
    EXPECT_TRUE(contains(status.out, "lock:      held by plate_ctl run (pid " +
                                         std::to_string(answering.pid()) + ")"))
        << status.out;

    const int remounted = mount(nullptr, dir.path().c_str(), nullptr,
                                MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    const int why = errno;
    EXPECT_EQ(0, remounted) << "the directory could not be made read-only: " << std::strerror(why);
    if (remounted == 0) {
        EXPECT_EQ(0, mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr));
    }
    kill(locked_out.pid(), SIGINT);
    kill(answering.pid(), SIGINT);
    EXPECT_EQ(SIGINT, (locked_out.finish(30s), locked_out.signal()));
    EXPECT_EQ(SIGINT, (answering.finish(30s), answering.signal()));
    umount2(dir.path().c_str(), MNT_DETACH);
}

std::ostream& operator<<(std::ostream& out, const placed_entry& entry) {
    return out << kind_words(entry.kind) << (entry.locked ? ", locked by another process" : "");
}

// A lock file's name holds a FIFO or a directory, locked or not.
class NoRegularLockFile : public ::testing::TestWithParam<placed_entry> {
protected:
    void TearDown() override {
        const pid_t solver = ctl_test::recorded_pid(dir_.path());
        if (solver > 0 && ctl_test::process_alive(solver)) kill(solver, SIGKILL);
        if (held_ >= 0) close(held_);
    }
    std::string dir() const { return dir_.path().string(); }
    fs::path place_entry(const char* lock_name) {
        const fs::path file = dir_ / lock_name;
        held_ = place(file, GetParam());
        return file;
    }
    // Each command answers within a few seconds; one that hangs is killed.
    ctl_test::command_result prompt(const std::vector<std::string>& args) {
        const ctl_test::command_result result = run_ctl(args, dir_.path(), 10s);
        EXPECT_LT(result.elapsed, 5s) << args[0] << " did not answer at once";
        return result;
    }

    ctl_test::temp_dir dir_;
    int held_ = -1;
};

class NoRegularCtlLock : public NoRegularLockFile {};
class NoRegularSolverLock : public NoRegularLockFile {};

const std::vector<std::string> command_names = {"status", "start", "run", "stop"};

std::vector<std::string> command_line(const std::string& command, const std::string& dir) {
    std::vector<std::string> args = {command, "--dir", dir};
    if (command == "run") args = ctl_test::with(args, {"--input", PLATE_EXAMPLE_INPUT});
    return args;
}

// plate_ctl's own lock cannot be had: status says so and every command that
// would lock the directory fails at once, having done nothing.
TEST_P(NoRegularCtlLock, StatusSaysSoAndEveryLockingCommandFailsAtOnce) {
    const fs::path file = place_entry(".plate_ctl.lock");
    const std::string kind = kind_words(GetParam().kind);
    for (const std::string& command : command_names) {
        const ctl_test::command_result result = prompt(command_line(command, dir()));
        EXPECT_EQ(1, result.status) << command << ": " << result.err;
        if (command == "status") {
            EXPECT_TRUE(contains(result.out, "\nlock:      none can be taken: " + file.string() +
                                                 " is " + kind + ", not a regular file\n"))
                << result.out;
            continue;
        }
        EXPECT_EQ("plate_ctl: cannot lock " + dir() + ": " + file.string() + " is " + kind +
                      ", not a regular file; nothing was done (remove it, and the next command "
                      "makes the lock file anew)\n",
                  result.err)
            << command;
        EXPECT_EQ("", result.out) << command;
    }
    // No solver, no flag, no request: the name holds what it held.
    EXPECT_EQ(std::vector<std::string>{".plate_ctl.lock"}, ctl_test::entries(dir_.path()));
    EXPECT_EQ(GetParam().kind == entry_kind::fifo, fs::is_fifo(file));
}

// The solver's lock cannot be had: the solver runs unguarded, as it does
// then, and plate_ctl knows it by its pid file: the whole cycle answers.
TEST_P(NoRegularSolverLock, TheCycleAnswersThroughThePidFile) {
    const fs::path file = place_entry(".plate_solver.lock");
    const int expected_status[] = {1, 0, 0, 0};
    for (std::size_t i = 0; i < command_names.size(); ++i) {
        const std::string& command = command_names[i];
        const ctl_test::command_result result = prompt(command_line(command, dir()));
        EXPECT_EQ(expected_status[i], result.status) << command << ": " << result.err;
        if (command == "status") {
            EXPECT_TRUE(contains(result.out, "\nsolver:    none started by plate_ctl"))
                << result.out;
        } else if (command == "start") {
            EXPECT_TRUE(contains(result.out, "plate_solver started in " + dir())) << result.out;
        } else if (command == "run") {
            EXPECT_EQ(ctl_test::example_table_text(), result.out);
        } else {
            EXPECT_TRUE(contains(result.out, ") has ended\n")) << result.out;
        }
    }
    EXPECT_EQ(GetParam().kind == entry_kind::fifo, fs::is_fifo(file));
    EXPECT_EQ(GetParam().kind == entry_kind::directory, fs::is_directory(file));
}

const placed_entry no_regular_entries[] = {
    {entry_kind::fifo, false},
    {entry_kind::fifo, true},
    {entry_kind::directory, false},
    {entry_kind::directory, true},
};

std::string entry_name(const ::testing::TestParamInfo<placed_entry>& info) {
    return std::string(info.param.kind == entry_kind::fifo ? "Fifo" : "Directory") +
           (info.param.locked ? "Locked" : "");
}

INSTANTIATE_TEST_SUITE_P(Entries, NoRegularCtlLock, ::testing::ValuesIn(no_regular_entries),
                         entry_name);
INSTANTIATE_TEST_SUITE_P(Entries, NoRegularSolverLock, ::testing::ValuesIn(no_regular_entries),
                         entry_name);

}  // namespace
