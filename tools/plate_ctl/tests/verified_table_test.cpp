// run and wait vouch only for a table they have verified: a stand-in solver
// (a thread of the test playing the solver's part through the real files)
// answers "2" over spoiled tables, and plate_ctl run, a real process, must
// refuse each one, naming the line, delivering nothing.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <thread>

#include "ctl_test_support.h"
#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::stand_in;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

// The worked example with another load: a whole, well-formed table of another job.
std::string other_jobs_table() {
    std::string parameters = ctl_test::example_parameters;
    parameters.replace(parameters.find("\t1000\n"), 6, "\t1200\n");
    return plate_ctl::solve_job(parameters).table;
}

// The start of line `line` (from 1) of a table.
std::size_t line_start(const std::string& table, int line) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = table.find('\n', at) + 1;
    return at;
}

struct spoiled_case {
    const char* name;
    std::string (*spoil)(const std::string& table);
    const char* line;   // what the message names
    const char* about;  // and a word of what is wrong
};

void PrintTo(const spoiled_case& c, std::ostream* out) { *out << c.name; }

const spoiled_case spoiled_cases[] = {
    {"CutMidRow", [](const std::string& t) { return t.substr(0, line_start(t, 4) + 12); },
     "line 4 holds \"", "cut short"},
    {"CutAfterARow", [](const std::string& t) { return t.substr(0, line_start(t, 6)); },
     "line 6 holds nothing", "the final row"},
    {"NulBytes",
     [](const std::string& t) {
         std::string spoiled = t;
         for (std::size_t i = line_start(t, 3); i < spoiled.size(); ++i) spoiled[i] = '\0';
         return spoiled;
     },
     "line 3 holds \"\\x00", "NUL"},
    {"ARowTwice",
     [](const std::string& t) {
         const std::size_t third = line_start(t, 3);
         return t.substr(0, line_start(t, 4)) + t.substr(third, line_start(t, 4) - third) +
                t.substr(line_start(t, 4));
     },
     "line 4 holds \"20.000000", "the radii rise"},
    {"AnotherJobsCompleteTable", [](const std::string&) { return other_jobs_table(); },
     "line 2 holds \"10.000000", "where this job gives \"10.000000"},
};

class SpoiledAnswer : public ::testing::TestWithParam<spoiled_case> {
protected:
    ctl_test::temp_dir dir_;
    ctl_test::temp_dir out_;
};

TEST_P(SpoiledAnswer, FailsNamingTheLineAndDeliversNothing) {
    const std::string spoiled = GetParam().spoil(ctl_test::example_table());
    ASSERT_NE(spoiled, ctl_test::example_table());
    stand_in solver(dir_.path(), [spoiled](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", spoiled);
        write_file(d / "flag.txt", "2");
    });
    const std::filesystem::path copy = out_ / "copy.xls";
    write_file(copy, "an older table\n");
    const auto result = run_ctl(
        with({"run", "--dir", dir_.path().string(), "--output", copy.string(), "--timeout", "20"},
             ctl_test::example_set_args()));
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, GetParam().line)) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().about)) << result.err;
    EXPECT_TRUE(contains(result.err, "nothing was delivered, and the solver's table stays in " +
                                         (dir_ / "OUT_M.xls").string()))
        << result.err;
    EXPECT_EQ("an older table\n", read_file(copy));
    EXPECT_EQ(spoiled, read_file(dir_ / "OUT_M.xls"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoiledAnswer, ::testing::ValuesIn(spoiled_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class NoSolverHere : public ::testing::Test {
protected:
    std::string dir() const { return dir_.path().string(); }
    ctl_test::temp_dir dir_;
};

// Another job's table passes the structure; only the byte comparison finds
// it, and --no-verify leaves that out.
TEST_F(NoSolverHere, NoVerifyChecksOnlyTheStructure) {
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", other_jobs_table());
        write_file(d / "flag.txt", "2");
    });
    const auto result = run_ctl(with({"run", "--dir", dir(), "--no-verify", "--timeout", "20"},
                                     ctl_test::example_set_args()));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_FALSE(result.out.empty());
}

TEST_F(NoSolverHere, VerifyOfAJobThatCannotBeComputedHereIsRefusedBeforeAnyJob) {
    const auto result =
        run_ctl(with({"run", "--dir", dir(), "--verify"}, ctl_test::example_set_args(4, "0", "3")));
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "--verify: boundary type 3")) << result.err;
    EXPECT_EQ("<missing>", read_file(dir_ / "flag.txt"));
}

TEST_F(NoSolverHere, AByteThatIsNoCodeOverTheRequestFailsAtOnce) {
    stand_in solver(dir_.path(),
                    [](const std::filesystem::path& d) { write_file(d / "flag.txt", "\xDE"); });
    const auto result =
        run_ctl(with({"run", "--dir", dir(), "--timeout", "60"}, ctl_test::example_set_args()));
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "another program wrote over this run's request"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "\"\\xDE\"")) << result.err;
    EXPECT_TRUE(contains(result.err, "the request is lost")) << result.err;
    EXPECT_LT(result.elapsed, 20s) << "it waited for the timeout";
}

TEST_F(NoSolverHere, AnImmutableOldTableIsSaidAndNothingIsAskedFor) {
    const std::filesystem::path table = dir_ / "OUT_M.xls";
    write_file(table, "old");
    const int fd = open(table.c_str(), O_RDONLY);
    int attributes = 0;
    const bool made = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 &&
                      (attributes |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0);
    if (!made) {
        if (fd >= 0) close(fd);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    const auto result = run_ctl(with({"run", "--dir", dir()}, ctl_test::example_set_args()));
    attributes &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &attributes);
    close(fd);
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "OUT_M.xls cannot be removed: it is immutable")) << result.err;
    EXPECT_TRUE(contains(result.err, "no job was asked for")) << result.err;
    EXPECT_EQ("<missing>", read_file(dir_ / "flag.txt"));
    EXPECT_EQ("<missing>", read_file(dir_ / "IN_FM.txt"));
}

TEST_F(NoSolverHere, WaitWithNoJobAskedForFails) {
    write_file(dir_ / "flag.txt", "0");
    const auto result = run_ctl({"wait", "--dir", dir()});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "no job asked for by plate_ctl waits to be collected"))
        << result.err;
}

TEST_F(NoSolverHere, WaitForARequestNoSolverWillAnswerFailsAtOnce) {
    const auto timed_out =
        run_ctl(with({"run", "--dir", dir(), "--timeout", "0.3"}, ctl_test::example_set_args()));
    ASSERT_EQ(1, timed_out.status);
    const auto result = run_ctl({"wait", "--dir", dir(), "--timeout", "30"});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "the flag still reads \"1\", the request was not answered"))
        << result.err;
    EXPECT_LT(result.elapsed, 10s);
}

// A run that timed out leaves its request recorded; wait collects the answer
// that a stand-in gives later, and checks it against that request.
TEST_F(NoSolverHere, WaitDeliversTheAnswerToTheRequestOfARunThatTimedOut) {
    const auto timed_out =
        run_ctl(with({"run", "--dir", dir(), "--timeout", "0.3"}, ctl_test::example_set_args()));
    ASSERT_EQ(1, timed_out.status);
    // A live process holds the solver's lock for the stand-in.
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open((dir_ / ".plate_solver.lock").c_str(), O_RDWR | O_CREAT, 0644);
        flock(fd, LOCK_EX);
        pause();
        _exit(0);
    }
    std::thread answer([this] {
        std::this_thread::sleep_for(300ms);
        write_file(dir_ / "OUT_M.xls", ctl_test::example_table());
        write_file(dir_ / "flag.txt", "2");
    });
    const auto result = run_ctl({"wait", "--dir", dir(), "--timeout", "30"});
    answer.join();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table_text(), result.out);
    // Collected once: the request is forgotten.
    const auto again = run_ctl({"wait", "--dir", dir()});
    EXPECT_EQ(1, again.status);
}

// The worked example's parameter file with another interval count, and the
// same plate under another load: another job with as many rows.
std::string example_of(int intervals) {
    return ctl_test::example_with(10, std::to_string(intervals));
}
std::string other_load_of(int intervals) {
    std::string parameters = example_of(intervals);
    parameters.replace(parameters.find("\t1000\n"), 6, "\t1200\n");
    return parameters;
}

// A run that timed out with no solver to answer: its request is left for
// wait, the flag reading "1".
void leave_a_request(const std::filesystem::path& dir, const std::filesystem::path& input) {
    const auto timed_out = run_ctl(
        {"run", "--dir", dir.string(), "--input", input.string(), "--timeout", "0.3"});
    ASSERT_EQ(1, timed_out.status) << timed_out.err;
    ASSERT_EQ("1", read_file(dir / "flag.txt"));
}

struct rewritten_case {
    const char* name;
    const char* command;  // "run", or "wait" for the request of a run that gave up
    int intervals;
};

void PrintTo(const rewritten_case& c, std::ostream* out) { *out << c.name; }

class RewrittenRequest : public ::testing::TestWithParam<rewritten_case> {
protected:
    ctl_test::temp_dir dir_;
    ctl_test::temp_dir out_;
};

// Another program rewrites IN_FM.txt after plate_ctl asked for the job, with
// the same plate under another load, and the solver answers that job: a
// whole table of as many rows, which only the comparison with the job
// computed here would find, and that is made only up to 100,000 intervals.
// run and wait find it at any size, before any other check: IN_FM.txt is not
// the request they wrote.
TEST_P(RewrittenRequest, IsFoundAfterTheAnswerAtAnySize) {
    const rewritten_case& c = GetParam();
    const std::filesystem::path input = out_ / "IN_FM.txt";
    write_file(input, example_of(c.intervals));
    const std::string other = other_load_of(c.intervals);
    const std::string other_table = plate_ctl::solve_job(other).table;
    const auto answer_another_job = [other, other_table](const std::filesystem::path& d) {
        write_file(d / "IN_FM.txt", other);
        write_file(d / "OUT_M.xls", other_table);
        write_file(d / "flag.txt", "2");
    };
    ctl_test::command_result result;
    if (std::string(c.command) == "run") {
        stand_in solver(dir_.path(), answer_another_job);
        result = run_ctl({"run", "--dir", dir_.path().string(), "--input", input.string(),
                          "--timeout", "60"});
    } else {
        leave_a_request(dir_.path(), input);
        answer_another_job(dir_.path());
        result = run_ctl({"wait", "--dir", dir_.path().string()});
    }
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, (dir_ / "IN_FM.txt").string() +
                                         " is not the request plate_ctl wrote: line 7 holds "
                                         "\"load\\x09N\\x091200\" where the request has "
                                         "\"load\\x09N\\x091000\""))
        << result.err;
    EXPECT_TRUE(contains(result.err, "nothing was delivered")) << result.err;
    EXPECT_EQ(other_table.size(), std::filesystem::file_size(dir_ / "OUT_M.xls"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RewrittenRequest,
                         ::testing::Values(rewritten_case{"RunSmall", "run", 4},
                                           rewritten_case{"RunPastTheComparisonLimit", "run",
                                                          100001},
                                           rewritten_case{"WaitPastTheComparisonLimit", "wait",
                                                          100001}),
                         [](const auto& info) { return std::string(info.param.name); });

class DeliveryUnderTheLock : public ::testing::TestWithParam<const char*> {
protected:
    ctl_test::temp_dir dir_;
    ctl_test::temp_dir out_;
};

// run and wait hold DIR's lock until the table is delivered and the request
// forgotten. The delivery goes to a FIFO whose reader (the test) reads
// nothing at first, so the command stays in it: meanwhile another run is
// turned away naming it, and the request is still there to collect; once the
// FIFO is read, the command ends with status 0, the request forgotten.
TEST_P(DeliveryUnderTheLock, HoldsTheLockAndTheRequestUntilTheTableIsDelivered) {
    const std::string command = GetParam();
    const std::filesystem::path input = out_ / "IN_FM.txt";
    write_file(input, example_of(2000));
    const std::string table = plate_ctl::solve_job(example_of(2000)).table;
    const std::filesystem::path fifo = out_ / "delivered";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A pipe smaller than the table, so the writer waits for the reader.
    fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(table.size(), 4096u * 4);
    const auto answer = [table](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", table);
        write_file(d / "flag.txt", "2");
    };
    std::unique_ptr<stand_in> solver;
    std::unique_ptr<ctl_test::ctl_process> delivering;
    const std::vector<std::string> output = {"--dir", dir_.path().string(), "--output",
                                             fifo.string(), "--timeout", "60"};
    if (command == "run") {
        solver = std::make_unique<stand_in>(dir_.path(), answer);
        delivering = std::make_unique<ctl_test::ctl_process>(
            with(with({"run"}, output), {"--input", input.string()}));
    } else {
        leave_a_request(dir_.path(), input);
        answer(dir_.path());
        delivering = std::make_unique<ctl_test::ctl_process>(with({"wait"}, output));
    }
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(1, poll(&ready, 1, 60000)) << command << " delivered nothing";

    const auto other = run_ctl(with({"run", "--dir", dir_.path().string(), "--no-wait",
                                     "--timeout", "1"},
                                    ctl_test::example_set_args()));
    EXPECT_EQ(1, other.status);
    EXPECT_TRUE(contains(other.err, dir_.path().string() + " is in use by plate_ctl " + command +
                                        " (pid " + std::to_string(delivering->pid()) + ")"))
        << other.err;
    EXPECT_EQ(example_of(2000), read_file(dir_ / ".plate_ctl.request"));

    fcntl(reader, F_SETFL, 0);
    std::string received;
    char buffer[65536];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    close(reader);
    const auto done = delivering->finish();
    EXPECT_EQ(0, done.status) << done.err;
    EXPECT_TRUE(received == table) << "received " << received.size() << " bytes of "
                                   << table.size();
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.request"));
}

INSTANTIATE_TEST_SUITE_P(Commands, DeliveryUnderTheLock, ::testing::Values("run", "wait"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(NoSolverHere, StatusReportsTheTablesStructuralCheck) {
    write_file(dir_ / "flag.txt", "2");
    write_file(dir_ / "OUT_M.xls", ctl_test::example_table().substr(0, 200));
    const auto unchecked = run_ctl({"status", "--dir", dir()});
    EXPECT_TRUE(contains(unchecked.out, "not checked: no IN_FM.txt")) << unchecked.out;
    EXPECT_FALSE(contains(unchecked.out, "complete")) << unchecked.out;

    write_file(dir_ / "IN_FM.txt", ctl_test::example_parameters);
    const auto cut = run_ctl({"status", "--dir", dir()});
    EXPECT_TRUE(
        contains(cut.out, "not the whole, well-formed table of the job in IN_FM.txt: line "))
        << cut.out;

    write_file(dir_ / "OUT_M.xls", ctl_test::example_table());
    const auto whole = run_ctl({"status", "--dir", dir()});
    EXPECT_TRUE(contains(whole.out, "whole and well-formed for the job in IN_FM.txt (4 intervals"))
        << whole.out;
}

TEST_F(NoSolverHere, StatusOfARequestThatNoSolverRunsForSaysSo) {
    write_file(dir_ / "flag.txt", "1");
    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(1, status.status);
    EXPECT_TRUE(contains(status.out,
                         "no solver runs: the flag still reads 1, the request was not answered"))
        << status.out;
    EXPECT_FALSE(contains(status.out, "in flight")) << status.out;
}

}  // namespace

namespace {

struct plot_case {
    const char* name;
    std::string (*spoil)(const std::string& table);
    const char* named;  // what the refusal names
};

void PrintTo(const plot_case& c, std::ostream* out) { *out << c.name; }

class SpoiledPlot : public ::testing::TestWithParam<plot_case> {};

// plot has no parameters to check a table against; what the table's own
// lines say is checked (rows of numbers, then its structure: a final row of
// six fields last, no NUL), and a table that fails is not drawn.
TEST_P(SpoiledPlot, IsRefusedNamingTheLine) {
    ctl_test::temp_dir work;
    write_file(work / "OUT_M.xls", GetParam().spoil(ctl_test::example_table()));
    const auto result = run_ctl({"plot", "OUT_M.xls", "-o", "p.svg"}, work.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, GetParam().named)) << result.err;
    EXPECT_EQ("<missing>", read_file(work / "p.svg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiledPlot,
    ::testing::Values(plot_case{"NulBytesAfterTheRows",
                                [](const std::string& t) { return t + std::string(5000, '\0'); },
                                "OUT_M.xls: line 7 is not a row"},
                      // Two writers at different offsets of one file leave a hole of NULs.
                      plot_case{"AHoleOfNulsBeforeARow",
                                [](const std::string& t) {
                                    return t.substr(0, line_start(t, 4)) + std::string(3000, '\0') +
                                           t.substr(line_start(t, 4));
                                },
                                "line 4 holds \"\\x00\\x00"},
                      plot_case{"NoFinalRow",
                                [](const std::string& t) { return t.substr(0, line_start(t, 6)); },
                                "line 5 holds \"40.000000\\x09-0.045453"},
                      plot_case{"PrintedTextCut",
                                [](const std::string&) {
                                    const std::string text = ctl_test::example_table_text();
                                    return text.substr(0, text.size() - 30);
                                },
                                "OUT_M.xls: line 6 is not a row"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
