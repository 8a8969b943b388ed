// The real solver process against whatever may land in its working directory:
// files missing, unreadable, unwritable, of the wrong kind (a directory, a
// FIFO, an endless device), a read-only directory and a full disk. Every case
// runs one job into the fault and one after it is cleared, and holds the
// solver to the same three rules: it keeps running and answering, it answers
// "2" only over this job's complete table or over no table at all, and it
// never answers over an earlier job's table.
//
// Root passes every permission check, so the permission cases run the solver
// as the user "nobody" when the tests run as root, from a copy in a directory
// that "nobody" can reach, in a working directory it can reach: the checkout
// may lie in a directory that only root may enter. The read-only cases use a
// read-only bind mount and the full disk a small tmpfs, in a private mount
// namespace of the test process; where the machine allows neither, they skip.
#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/failing_file.h"
#include "support/solver_process.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::parameter_file;
using plate_test::read_file;
using plate_test::solver_process;
using plate_test::write_file;

namespace {

const char stale_table[] = "an earlier job's table";

// What the solver's working directory must hold once the job met the fault.
enum class outcome {
    empty_table,     // answered "2"; OUT_M.xls empty: no job ran
    no_table,        // answered "2"; OUT_M.xls removed
    directory_kept,  // answered "2"; the directory named OUT_M.xls left alone
    unanswered,      // no "2" while the fault lasts; the request stays for a later pass
};

// What a case needs beyond a plain directory.
enum class means {
    plain,
    unprivileged,  // permission bits that bind the solver: it runs as "nobody" under root
    bind_mount,    // the working directory is a bind mount of itself, for read-only remounts
    small_tmpfs,   // the working directory is a 64 KiB tmpfs
    fuse,          // a FUSE file mounted over IN_FM.txt, in a private mount namespace
};

std::string errno_text() { return std::strerror(errno); }

// The solver's working directory and the tools that arrange faults in it.
class fault_dir {
public:
    explicit fault_dir(means needs) : needs_(needs), path_(plate_test::make_temp_dir()) {}
    ~fault_dir() {
        failing_input_.reset();
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    fs::path file(const char* name) const { return path_ / name; }
    const fs::path& path() const { return path_; }
    bool unprivileged() const { return needs_ == means::unprivileged && geteuid() == 0; }

    // Prepares the means; an empty string when ready, else why the case must skip.
    std::string prepare() {
        if (needs_ == means::unprivileged && geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr) return "no user \"nobody\" to run the solver as";
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            // "nobody" must reach both its working directory and what it
            // runs, whatever the permissions of the checkout, the build folder
            // or $HOME: both lie in directories that it may search.
            if (!plate_test::unreachable_for(path_, uid_, gid_).empty()) {
                std::string why;
                std::optional<fs::path> reachable = plate_test::make_dir_reachable_by(uid_, gid_, why);
                if (!reachable) return why;
                std::error_code ignored;
                fs::remove_all(path_, ignored);
                path_ = *reachable;
            }
            solver_copy_ = std::make_unique<plate_test::staged_executable>(PLATE_SOLVER_PATH, uid_, gid_);
            if (solver_copy_->path().empty()) return solver_copy_->why();
            if (chown(path_.c_str(), uid_, gid_) != 0) return "cannot chown: " + errno_text();
        }
        if (needs_ == means::fuse) {
            if (std::string why = enter_private_mount_namespace(); !why.empty()) return why;
            if (access("/dev/fuse", R_OK | W_OK) != 0)
                return "this machine has no usable /dev/fuse (" + errno_text() + ")";
        }
        if (needs_ == means::bind_mount || needs_ == means::small_tmpfs) {
            if (std::string why = enter_private_mount_namespace(); !why.empty()) return why;
            const char* where = path_.c_str();
            const int made = needs_ == means::bind_mount
                                 ? mount(where, where, nullptr, MS_BIND, nullptr)
                                 : mount("plate_test", where, "tmpfs", 0, "size=64k,mode=0755");
            if (made != 0) return "this machine does not allow mounting (" + errno_text() + ")";
            mounts_.push_back(path_);
        }
        return "";
    }

    // Gives a file to the solver's user, so that only the fault binds it.
    void hand_over(const char* name) const {
        if (unprivileged()) {
            EXPECT_EQ(0, chown(file(name).c_str(), uid_, gid_)) << errno_text();
        }
    }

    // Makes a file belong to someone other than the solver, with `mode`.
    void take_away(const char* name, mode_t mode) const {
        if (unprivileged()) {
            EXPECT_EQ(0, chown(file(name).c_str(), 0, 0)) << errno_text();
        }
        EXPECT_EQ(0, chmod(file(name).c_str(), mode)) << errno_text();
    }

    // Remounts the working directory, or a file bound onto itself, read-only or back.
    void remount(const fs::path& target, bool read_only) const {
        const unsigned long flags = MS_REMOUNT | MS_BIND | (read_only ? MS_RDONLY : 0);
        EXPECT_EQ(0, mount(nullptr, target.c_str(), nullptr, flags, nullptr)) << errno_text();
    }

    // Binds a file onto itself, read-only: no one, root included, can write or remove it.
    void bind_read_only(const char* name) {
        const std::string target = file(name).string();
        ASSERT_EQ(0, mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr))
            << errno_text();
        mounts_.push_back(target);
        remount(target, true);
    }

    // Makes reads of IN_FM.txt fail with EIO from byte `good_bytes` on, as on
    // a bad disk: the reader has begun the parameter lines when the error
    // comes. Checks that the failure is seen where intended.
    void fail_input_reads_after(std::size_t good_bytes) {
        failing_input_ = std::make_unique<plate_test::failing_file>(
            file("IN_FM.txt"), std::string(example_parameters), good_bytes);
        if (!failing_input_->why().empty()) GTEST_SKIP() << failing_input_->why();
        const int input = open(file("IN_FM.txt").c_str(), O_RDONLY);
        ASSERT_GE(input, 0) << errno_text();
        std::vector<char> bytes(4096);
        EXPECT_EQ(static_cast<ssize_t>(good_bytes), read(input, bytes.data(), bytes.size()));
        EXPECT_EQ(-1, read(input, bytes.data(), bytes.size()));
        EXPECT_EQ(EIO, errno) << "the read past the good bytes did not fail as intended";
        close(input);
    }

    void end_input_read_failures() { failing_input_.reset(); }

    void unbind(const char* name) {
        EXPECT_EQ(0, umount2(file(name).c_str(), 0)) << errno_text();
        mounts_.pop_back();
    }

    // Starts the solver here, as "nobody" where the case needs it.
    std::unique_ptr<solver_process> start() const {
        if (!unprivileged()) return std::make_unique<solver_process>(PLATE_SOLVER_PATH, path_);
        // The child that the constructor forks keeps these effective ids, and
        // exec drops every capability of a process whose effective user is
        // not root: the solver is bound by permission bits. The test process
        // takes its own ids back at once.
        std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)) + 1);
        const int group_count = getgroups(static_cast<int>(groups.size()), groups.data());
        groups.resize(static_cast<std::size_t>(group_count));
        EXPECT_EQ(0, setgroups(1, &gid_));
        EXPECT_EQ(0, setegid(gid_));
        EXPECT_EQ(0, seteuid(uid_));
        auto solver = std::make_unique<solver_process>(solver_copy_->path().string(), path_);
        EXPECT_EQ(0, seteuid(0));
        EXPECT_EQ(0, setegid(0));
        EXPECT_EQ(0, setgroups(groups.size(), groups.data()));
        return solver;
    }

private:
    // Mounts made in a namespace of this test process's own vanish with it,
    // even if it dies, and are seen by the solver processes it starts.
    static std::string enter_private_mount_namespace() {
        static const std::string why = [] {
            if (unshare(CLONE_NEWNS) != 0)
                return "this case needs a mount, and this machine allows no private mount "
                       "namespace (" + errno_text() + ")";
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "cannot make the mount namespace private (" + errno_text() + ")";
            return std::string();
        }();
        return why;
    }

    means needs_;
    fs::path path_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::unique_ptr<plate_test::staged_executable> solver_copy_;  // what "nobody" runs
    std::unique_ptr<plate_test::failing_file> failing_input_;
    std::vector<fs::path> mounts_;
};

// A parameter file whose table (about 71 kB) cannot fit the small tmpfs.
std::string large_job() {
    return parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "1000");
}

void remove_input(fault_dir& d) { fs::remove(d.file("IN_FM.txt")); }
void restore_input(fault_dir& d) {
    fs::remove_all(d.file("IN_FM.txt"));
    write_file(d.file("IN_FM.txt"), example_parameters);
    d.hand_over("IN_FM.txt");
}

struct fault_case {
    const char* name;
    means needs;
    void (*arrange)(fault_dir&);  // after start-up, before the job is requested
    outcome while_faulty;
    void (*clear)(fault_dir&);    // as the controlling program would mend it
};

const fault_case cases[] = {
    {"InputMissing", means::plain, remove_input, outcome::empty_table, restore_input},
    {"InputUnreadable", means::unprivileged,
     [](fault_dir& d) { d.take_away("IN_FM.txt", 0); }, outcome::empty_table,
     [](fault_dir& d) {
         d.hand_over("IN_FM.txt");
         fs::permissions(d.file("IN_FM.txt"), fs::perms::owner_read | fs::perms::owner_write);
     }},
    {"InputIsADirectory", means::plain,
     [](fault_dir& d) {
         remove_input(d);
         fs::create_directory(d.file("IN_FM.txt"));
     },
     outcome::empty_table, restore_input},
    // Opening a FIFO for reading waits for a writer that never comes.
    {"InputIsAFifo", means::plain,
     [](fault_dir& d) {
         remove_input(d);
         ASSERT_EQ(0, mkfifo(d.file("IN_FM.txt").c_str(), 0666)) << errno_text();
     },
     outcome::empty_table, restore_input},
    // A device that never ends: no line break ever comes to end the grid.
    {"InputIsAnEndlessDevice", means::plain,
     [](fault_dir& d) {
         remove_input(d);
         fs::create_symlink("/dev/zero", d.file("IN_FM.txt"));
     },
     outcome::empty_table, restore_input},
    // The read fails part-way through the file, after the fourth line: what
    // came before must not be taken for the parameters.
    {"InputReadFailsPartWay", means::fuse,
     [](fault_dir& d) {
         const std::string text = example_parameters;
         std::size_t fourth_line_end = 0;
         for (int line = 0; line < 4; ++line) fourth_line_end = text.find('\n', fourth_line_end) + 1;
         d.fail_input_reads_after(fourth_line_end);
     },
     outcome::empty_table,
     [](fault_dir& d) {
         d.end_input_read_failures();
         restore_input(d);
     }},
    {"FlagUnwritable", means::unprivileged,
     [](fault_dir& d) {
         write_file(d.file("flag.txt"), "1");
         d.take_away("flag.txt", 0444);
     },
     outcome::unanswered,
     [](fault_dir& d) {
         d.hand_over("flag.txt");
         fs::permissions(d.file("flag.txt"), fs::perms::owner_read | fs::perms::owner_write);
     }},
    {"FlagOnAReadOnlyMount", means::bind_mount,
     [](fault_dir& d) {
         write_file(d.file("flag.txt"), "1");
         d.bind_read_only("flag.txt");
     },
     outcome::unanswered, [](fault_dir& d) { d.unbind("flag.txt"); }},
    // While a directory holds the flag's name there is no request to answer.
    {"FlagIsADirectory", means::plain,
     [](fault_dir& d) {
         fs::remove(d.file("flag.txt"));
         fs::create_directory(d.file("flag.txt"));
     },
     outcome::unanswered, [](fault_dir& d) { fs::remove(d.file("flag.txt")); }},
    // Opening a FIFO waits for the other end; the flag is read every second.
    {"FlagIsAFifo", means::plain,
     [](fault_dir& d) {
         fs::remove(d.file("flag.txt"));
         ASSERT_EQ(0, mkfifo(d.file("flag.txt").c_str(), 0666)) << errno_text();
     },
     outcome::unanswered, [](fault_dir& d) { fs::remove(d.file("flag.txt")); }},
    {"TableUnwritable", means::unprivileged,
     [](fault_dir& d) { d.take_away("OUT_M.xls", 0444); }, outcome::no_table, nullptr},
    // The old table can be neither emptied nor removed: a "2" would vouch for it.
    {"TableUnwritableInALockedDirectory", means::unprivileged,
     [](fault_dir& d) {
         d.take_away("OUT_M.xls", 0444);
         fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
     },
     outcome::unanswered,
     [](fault_dir& d) {
         fs::permissions(d.path(), fs::perms::all);
         fs::remove(d.file("OUT_M.xls"));
     }},
    // A directory that anyone may write to, with the sticky bit, like /tmp:
    // the solver cannot remove another user's file there.
    {"TableOfAnotherUserInAStickyDirectory", means::unprivileged,
     [](fault_dir& d) {
         if (!d.unprivileged()) GTEST_SKIP() << "only root can leave a file of another user";
         d.take_away("OUT_M.xls", 0644);
         ASSERT_EQ(0, chown(d.path().c_str(), 0, 0)) << errno_text();
         ASSERT_EQ(0, chmod(d.path().c_str(), 01777)) << errno_text();
     },
     outcome::unanswered, [](fault_dir& d) { fs::remove(d.file("OUT_M.xls")); }},
    {"TableOnAReadOnlyMount", means::bind_mount,
     [](fault_dir& d) { d.bind_read_only("OUT_M.xls"); }, outcome::unanswered,
     [](fault_dir& d) { d.unbind("OUT_M.xls"); }},
    {"TableIsADirectory", means::plain,
     [](fault_dir& d) {
         fs::remove(d.file("OUT_M.xls"));
         fs::create_directory(d.file("OUT_M.xls"));
     },
     outcome::directory_kept, [](fault_dir& d) { fs::remove(d.file("OUT_M.xls")); }},
    // Opening a FIFO for writing waits for a reader that never comes.
    {"TableIsAFifo", means::plain,
     [](fault_dir& d) {
         fs::remove(d.file("OUT_M.xls"));
         ASSERT_EQ(0, mkfifo(d.file("OUT_M.xls").c_str(), 0666)) << errno_text();
     },
     outcome::no_table, nullptr},
    {"ReadOnlyWorkingDirectory", means::bind_mount,
     [](fault_dir& d) {
         write_file(d.file("flag.txt"), "1");
         d.remount(d.path(), true);
     },
     outcome::unanswered, [](fault_dir& d) { d.remount(d.path(), false); }},
    // The table of the large job fills the disk part-way through.
    {"DiskFillsWhileTheTableIsWritten", means::small_tmpfs,
     [](fault_dir& d) { write_file(d.file("IN_FM.txt"), large_job()); }, outcome::no_table,
     restore_input},
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class FileFault : public ::testing::TestWithParam<fault_case> {};

// The flag as the controlling program sees it; a FIFO or a directory in its
// place is not read, since opening a FIFO would wait for a writer.
std::string flag_of(const fault_dir& dir) {
    const fs::path flag = dir.file("flag.txt");
    const fs::file_status status = fs::symlink_status(flag);
    if (fs::exists(status) && !fs::is_regular_file(status)) return "<no file>";
    return read_file(flag);
}

// Polls the flag for up to `period`; true as soon as it begins with `code`.
bool flag_shows(const fault_dir& dir, char code, std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    for (;;) {
        const std::string flag = flag_of(dir);
        if (!flag.empty() && flag[0] == code) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Writes the request unless the flag holds it already (or is no file).
void request_job(const fault_dir& dir) {
    const std::string flag = flag_of(dir);
    if (flag != "1" && flag != "<no file>") write_file(dir.file("flag.txt"), "1");
}

TEST_P(FileFault, EndsAsDecidedAndTheNextJobIsWhole) {
    const fault_case& c = GetParam();
    fault_dir dir(c.needs);
    if (const std::string why = dir.prepare(); !why.empty()) GTEST_SKIP() << why;
    write_file(dir.file("IN_FM.txt"), example_parameters);
    write_file(dir.file("OUT_M.xls"), stale_table);
    dir.hand_over("IN_FM.txt");
    dir.hand_over("OUT_M.xls");

    const std::unique_ptr<solver_process> solver = dir.start();
    // Start-up reads the flag right after writing "0" and then sleeps for a
    // second: the fault is arranged within that second, before the solver
    // can see the request that goes with it.
    ASSERT_TRUE(flag_shows(dir, '0', 5s)) << "no start-up answer";
    c.arrange(dir);
    if (IsSkipped() || HasFatalFailure()) return;
    request_job(dir);

    // The job meets the fault.
    if (c.while_faulty == outcome::unanswered) {
        EXPECT_FALSE(flag_shows(dir, '2', 4s)) << "answered over a table this job did not write";
        const std::string flag = flag_of(dir);
        EXPECT_TRUE(flag == "1" || flag == "<no file>") << "the request is lost: \"" << flag << '"';
    } else {
        ASSERT_TRUE(flag_shows(dir, '2', 8s)) << "the job was not answered";
        EXPECT_EQ("2", flag_of(dir));
        const fs::path table = dir.file("OUT_M.xls");
        switch (c.while_faulty) {
            case outcome::empty_table:
                EXPECT_EQ("", read_file(table)) << "only an empty table says no job ran";
                break;
            case outcome::no_table:
                EXPECT_FALSE(fs::exists(fs::symlink_status(table)))
                    << "left " << fs::file_size(table) << " bytes";
                break;
            case outcome::directory_kept:
                EXPECT_TRUE(fs::is_directory(table));
                break;
            case outcome::unanswered:
                break;
        }
    }
    ASSERT_TRUE(solver->running()) << "the solver died on the fault";

    // Once the fault is mended, the request pending or a new one gets this
    // job's complete table.
    if (c.clear != nullptr) c.clear(dir);
    request_job(dir);
    ASSERT_TRUE(flag_shows(dir, '2', 10s)) << "the loop stopped answering";
    EXPECT_EQ("2", flag_of(dir));
    EXPECT_EQ(example_table(), read_file(dir.file("OUT_M.xls")));
    EXPECT_TRUE(solver->running());
}

// A write of the answer that fails after the flag was opened, as on a full
// disk. A full tmpfs cannot show it: emptying the one-byte flag frees the
// very page that the rewrite needs. So the solver's file size limit is set to
// 0 (the solver ignores SIGXFSZ, so every write then fails with EFBIG instead
// of ENOSPC), and raised again as space would return. The request must stay
// in the flag, unanswered, and be answered with the complete table afterwards.
TEST(FlagWriteFault, AFailedAnswerLeavesTheRequestUntilWritesSucceedAgain) {
    fault_dir dir(means::plain);
    write_file(dir.file("IN_FM.txt"), example_parameters);
    write_file(dir.file("OUT_M.xls"), stale_table);
    // Started with the signal's default action, which would end it at the
    // first write past the limit: the solver must ignore it itself.
    const auto previous_handler = signal(SIGXFSZ, SIG_DFL);
    const std::unique_ptr<solver_process> solver = dir.start();
    signal(SIGXFSZ, previous_handler);
    ASSERT_TRUE(flag_shows(dir, '0', 5s)) << "no start-up answer";

    rlimit unlimited;
    ASSERT_EQ(0, prlimit(solver->pid(), RLIMIT_FSIZE, nullptr, &unlimited)) << errno_text();
    rlimit no_writes = unlimited;
    no_writes.rlim_cur = 0;
    if (prlimit(solver->pid(), RLIMIT_FSIZE, &no_writes, nullptr) != 0)
        GTEST_SKIP() << "cannot limit the solver's file size (" << errno_text() << ")";
    write_file(dir.file("flag.txt"), "1");

    // Two passes or more meet the fault: the table is removed, the "2" fails.
    EXPECT_FALSE(flag_shows(dir, '2', 3500ms)) << "answered although no write could succeed";
    EXPECT_EQ("1", flag_of(dir)) << "the failed answer lost the request";
    EXPECT_FALSE(fs::exists(dir.file("OUT_M.xls"))) << "the earlier table is still there";
    ASSERT_TRUE(solver->running()) << "the solver died on the fault";

    ASSERT_EQ(0, prlimit(solver->pid(), RLIMIT_FSIZE, &unlimited, nullptr)) << errno_text();
    ASSERT_TRUE(flag_shows(dir, '2', 5s)) << "the request was not answered once writes succeeded";
    EXPECT_EQ("2", flag_of(dir));
    // Writes may have come back while the solver was retrying the answer of
    // a job whose table had failed: that "2" stands over no table, and the
    // controlling program asks again.
    if (!fs::exists(dir.file("OUT_M.xls"))) {
        write_file(dir.file("flag.txt"), "1");
        ASSERT_TRUE(flag_shows(dir, '2', 5s)) << "the loop stopped answering";
    }
    EXPECT_EQ(example_table(), read_file(dir.file("OUT_M.xls")));
    EXPECT_TRUE(solver->running());
}

// In a directory that is read-only from the start the lock file cannot be
// made: the solver runs as it would without the lock, waiting for its files,
// and answers once the directory can be written again.
TEST(SolverLockFault, AReadOnlyDirectoryLeavesTheSolverRunningWithoutTheLock) {
    fault_dir dir(means::bind_mount);
    if (const std::string why = dir.prepare(); !why.empty()) GTEST_SKIP() << why;
    write_file(dir.file("IN_FM.txt"), example_parameters);
    dir.remount(dir.path(), true);
    const std::unique_ptr<solver_process> solver = dir.start();
    // Start-up tries the "0" for about a second; then the loop polls on.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(solver->running()) << "the solver gave up where it could not lock";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(".plate_solver.lock"))));

    dir.remount(dir.path(), false);
    request_job(dir);
    ASSERT_TRUE(flag_shows(dir, '2', 5s)) << "the solver stopped answering";
    EXPECT_EQ(example_table(), read_file(dir.file("OUT_M.xls")));
    EXPECT_TRUE(solver->running());
}

INSTANTIATE_TEST_SUITE_P(Cases, FileFault, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<fault_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
