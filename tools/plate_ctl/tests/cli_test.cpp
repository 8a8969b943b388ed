// The plate_ctl executable without a real solver: its usage errors, help and
// version, the timeout, the elapsed-time line, and the flag handshake against
// a stand-in that plays the solver's part by writing the files itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/command_table.h"
#include "ctl_test_support.h"

using namespace std::chrono_literals;
using ctl_test::stand_in;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

TEST(Help, ListsEveryCommandOnStandardOutput) {
    const auto result = run_ctl({"--help"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(contains(result.out, "Usage: plate_ctl")) << result.out;
    for (const char* command : {"run", "start", "stop", "reset", "status", "plot"}) {
        EXPECT_TRUE(contains(result.out, std::string("\n  ") + command + " ")) << command;
    }
}

// The section of docs/plate_ctl.md headed "### `plate_ctl NAME`", up to the
// next heading of its level or above; "" when there is none.
std::string reference_section(const std::string& name) {
    const std::string doc = read_file(std::filesystem::path(PLATE_SOURCE_DIR) / "docs/plate_ctl.md");
    const std::string heading = "\n### `plate_ctl " + name + "`\n";
    const std::size_t at = doc.find(heading);
    if (at == std::string::npos) return "";
    std::size_t end = doc.size();
    for (const char* next : {"\n### ", "\n## "}) {
        end = std::min(end, doc.find(next, at + heading.size()));
    }
    return doc.substr(at, end - at);
}

// The long options that a command's --help lists, but --help itself.
std::vector<std::string> long_options(const std::string& help) {
    std::vector<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        if (found != "--help" &&
            std::find(options.begin(), options.end(), found) == options.end()) {
            options.push_back(found);
        }
    }
    return options;
}

// Every command of the table has its section in the reference: its usage,
// every option that its --help lists, its exit statuses and an example.
TEST(Reference, HoldsASectionForEveryCommand) {
    for (const plate_ctl::command_entry& entry : plate_ctl::command_table()) {
        const std::string name = entry.name;
        const std::string section = reference_section(name);
        ASSERT_NE("", section) << "no section for " << name;
        EXPECT_TRUE(contains(section, "```\nplate_ctl " + name + " ")) << name << ": no usage";
        EXPECT_TRUE(contains(section, "**Exit status.**")) << name;
        EXPECT_TRUE(contains(section, "**Example.**")) << name;
        const auto help = run_ctl({name, "--help"});
        ASSERT_EQ(0, help.status) << help.err;
        const std::vector<std::string> options = long_options(help.out);
        for (const std::string& option : options) {
            EXPECT_TRUE(contains(section, option)) << name << ": " << option;
        }
    }
    EXPECT_TRUE(contains(reference_section("solve"), "(results.md"));
    EXPECT_TRUE(contains(reference_section("sweep"), "(studies.md)"));
}

// --help, the unknown-command message and dispatch all come from one table.
TEST(CommandTable, GivesTheHelpOrderAndTheUnknownCommandMessage) {
    const auto help = run_ctl({"--help"});
    std::size_t last = 0;
    for (const plate_ctl::command_entry& entry : plate_ctl::command_table()) {
        const std::size_t at = help.out.find(std::string("\n  ") + entry.name + " ");
        ASSERT_NE(std::string::npos, at) << entry.name << " in:\n" << help.out;
        EXPECT_LT(last, at) << entry.name << " out of the table's order";
        EXPECT_TRUE(contains(help.out.substr(at), entry.help)) << entry.name;
        last = at;
    }

    const auto unknown = run_ctl({"frobnicate"});
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ("", unknown.out);
    EXPECT_TRUE(contains(unknown.err, "unknown command 'frobnicate' (commands: " +
                                          plate_ctl::command_names() + ")"))
        << unknown.err;
    for (const plate_ctl::command_entry& entry : plate_ctl::command_table()) {
        EXPECT_TRUE(contains(plate_ctl::command_names(), entry.name)) << entry.name;
        // Every command in the table is dispatched: its own help answers.
        const auto own = run_ctl({entry.name, "--help"});
        EXPECT_EQ(0, own.status) << entry.name;
        EXPECT_TRUE(contains(own.out, std::string("Usage: plate_ctl ") + entry.name)) << own.out;
    }
}

TEST(Help, OfRunListsItsOptions) {
    const auto result = run_ctl({"run", "--help"});
    EXPECT_EQ(0, result.status);
    for (const char* option :
         {"--dir", "--input", "--set", "--output", "--timeout", "--no-wait", "--force"}) {
        EXPECT_TRUE(contains(result.out, option)) << option;
    }
    // The codes and the units convention, which the parameter file cannot show.
    for (const char* text : {"load_type      0", "1  load is a uniform pressure", "boundary_type  0",
                             "3  none", "consistent set", "six\ndecimals", "--force sends"}) {
        EXPECT_TRUE(contains(result.out, text)) << text << " in:\n" << result.out;
    }
}

TEST(Dir, ThatDoesNotExistIsNamedAsAnAbsolutePath) {
    ctl_test::temp_dir work;
    const std::string full = std::filesystem::canonical(work.path()).string() + "/nowhere";
    for (const char* command : {"run", "start", "stop", "reset", "status"}) {
        const auto result = run_ctl({command, "--dir", "nowhere"}, work.path());
        EXPECT_EQ(2, result.status) << command;
        EXPECT_TRUE(contains(result.err, "directory does not exist: " + full))
            << command << ": " << result.err;
    }
}

// The version that the top-level CMakeLists.txt declares, read from its text.
std::string declared_version() {
    const std::string cmake = read_file(std::string(PLATE_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string key = "project(plate_solver VERSION ";
    const std::size_t at = cmake.find(key);
    if (at == std::string::npos) return "<no project version in CMakeLists.txt>";
    const std::size_t start = at + key.size();
    return cmake.substr(start, cmake.find_first_of(" )", start) - start);
}

TEST(Version, IsOneLineWithTheProjectVersion) {
    const std::string version = declared_version();
    ASSERT_EQ(std::string::npos, version.find_first_not_of("0123456789.")) << version;
    const auto result = run_ctl({"--version"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("plate_ctl " + version + "\n", result.out);
    EXPECT_EQ("", result.err);
}

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* fragment;  // expected in the error message
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const usage_case& c, std::ostream* out) { *out << c.name; }

// Runs in an empty directory, which is also the default --dir; the files that
// commands are pointed at live in another one.
class UsageError : public ::testing::TestWithParam<usage_case> {
protected:
    ctl_test::temp_dir work_;
    ctl_test::temp_dir inputs_;
};

TEST_P(UsageError, ExitsTwoAndWritesNothing) {
    write_file(inputs_ / "IN_FM.txt", ctl_test::example_parameters);
    write_file(inputs_ / "OUT_M.xls", ctl_test::example_table());
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        const std::size_t at = arg.find("@inputs");
        if (at != std::string::npos) arg.replace(at, 7, inputs_.path().string());
        args.push_back(arg);
    }
    const auto result = run_ctl(args, work_.path());
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_EQ(0u, result.err.find("plate_ctl: ")) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().fragment)) << result.err;
    EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(work_.path()));
    EXPECT_EQ((std::vector<std::string>{"IN_FM.txt", "OUT_M.xls"}),
              ctl_test::entries(inputs_.path()));
}

const std::vector<std::string> example_set = ctl_test::example_set_args();

std::vector<std::string> example_set_with(const std::string& name, const std::string& assignment) {
    std::vector<std::string> args;
    for (const std::string& arg : example_set) {
        if (arg.rfind(name + "=", 0) != 0) {
            args.push_back(arg);
        } else if (!assignment.empty()) {
            args.push_back(assignment);
        }
    }
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    ::testing::Values(
        usage_case{"no_command", {}, "subcommand"},
        usage_case{"unknown_command", {"frobnicate"}, "frobnicate"},
        usage_case{"run_without_parameters", {"run"}, "--input FILE or --set"},
        usage_case{"run_with_input_and_set",
                   with({"run", "--input", "@inputs/IN_FM.txt"}, example_set), "not both"},
        usage_case{"run_missing_name", with({"run"}, example_set_with("thickness", "")),
                   "thickness is missing"},
        usage_case{"run_unknown_name", with(with({"run"}, example_set), {"colour=3"}), "colour"},
        usage_case{"run_value_not_a_number",
                   with({"run"}, example_set_with("thickness", "thickness=3mm")),
                   "thickness='3mm'"},
        usage_case{"run_value_not_finite", with({"run"}, example_set_with("load", "load=inf")),
                   "load='inf'"},
        usage_case{"run_real_for_integer",
                   with({"run"}, example_set_with("interval_count", "interval_count=4.5")),
                   "interval_count"},
        usage_case{"run_name_twice", with(with({"run"}, example_set), {"load=5"}),
                   "more than once"},
        usage_case{"run_missing_input", {"run", "--input", "@inputs/nothing.txt"}, "nothing.txt"},
        usage_case{"run_input_is_a_directory", {"run", "--input", "@inputs"}, "--input"},
        usage_case{"run_zero_timeout", with({"run", "--timeout", "0"}, example_set), "--timeout"},
        usage_case{"run_negative_timeout", with({"run", "--timeout", "-3"}, example_set),
                   "--timeout"},
        usage_case{"run_timeout_not_a_number", with({"run", "--timeout", "soon"}, example_set),
                   "soon"},
        usage_case{"run_missing_dir", with({"run", "--dir", "@inputs/nowhere"}, example_set),
                   "nowhere"},
        usage_case{"run_output_in_missing_dir",
                   with({"run", "--output", "@inputs/nowhere/t.xls"}, example_set), "nowhere"},
        usage_case{"run_unknown_option", with({"run", "--bogus"}, example_set), "--bogus"},
        usage_case{"start_missing_dir", {"start", "--dir", "@inputs/nowhere"}, "nowhere"},
        usage_case{"start_missing_solver", {"start", "--solver", "@inputs/no_solver"}, "no_solver"},
        usage_case{"stop_bad_timeout", {"stop", "--timeout", "x"}, "--timeout"},
        usage_case{"reset_missing_dir", {"reset", "--dir", "@inputs/nowhere"}, "nowhere"},
        usage_case{"reset_stray_argument", {"reset", "now"}, "now"},
        usage_case{"plot_without_output", {"plot", "@inputs/OUT_M.xls"}, "--output"},
        usage_case{"plot_without_table", {"plot", "-o", "p.svg"}, "TABLE"},
        usage_case{"plot_missing_table", {"plot", "@inputs/none.xls", "-o", "p.svg"}, "none.xls"},
        usage_case{"plot_unknown_extension", {"plot", "@inputs/OUT_M.xls", "-o", "p.pdf"}, "p.pdf"},
        usage_case{"plot_unknown_format",
                   {"plot", "@inputs/OUT_M.xls", "-o", "p.svg", "--format", "gif"},
                   "gif"},
        usage_case{"plot_output_in_missing_dir",
                   {"plot", "@inputs/OUT_M.xls", "-o", "@inputs/no/p.svg"},
                   "directory does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

class NoSolver : public ::testing::Test {
protected:
    ctl_test::temp_dir dir_;
    std::string dir() const { return dir_.path().string(); }
};

TEST_F(NoSolver, RunTimesOutWithStatusOneNamingTheDirectoryAndTheFlag) {
    const auto result = run_ctl(with({"run", "--dir", dir(), "--timeout", "1"}, example_set));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "no solver answered in " + dir() + " within 1 s"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "flag.txt holds \"1\"")) << result.err;
    // It waited for the whole timeout, and not much longer.
    EXPECT_GE(result.elapsed, 1s);
    EXPECT_LT(result.elapsed, 15s);
    // The request stays in the flag (a solver started later writes "0" over it).
    EXPECT_EQ("1", read_file(dir_ / "flag.txt"));
    EXPECT_EQ(ctl_test::example_parameters, read_file(dir_ / "IN_FM.txt"));
}

TEST_F(NoSolver, ElapsedTimeIsShownOnlyOnATerminal) {
    const auto args = with({"run", "--dir", dir(), "--timeout", "1"}, example_set);
    const auto piped = run_ctl(args);
    EXPECT_EQ(1, piped.status);
    EXPECT_FALSE(contains(piped.err, "waiting")) << piped.err;
    EXPECT_FALSE(contains(piped.err, "\r")) << piped.err;
    EXPECT_FALSE(contains(piped.err, "\033")) << piped.err;

    // The first run's "1" would be a job in flight for the second.
    write_file(dir_ / "flag.txt", "0");
    const auto on_terminal = ctl_test::run_ctl_on_terminal(args, dir_.path());
    EXPECT_EQ(1, on_terminal.status);
    // A reading of elapsed time with one decimal, such as "0.3 s".
    const std::string prefix = "waiting for the solver: 0.";
    const std::size_t at = on_terminal.err.find(prefix);
    ASSERT_NE(std::string::npos, at) << on_terminal.err;
    const std::string reading = on_terminal.err.substr(at + prefix.size(), 3);
    EXPECT_TRUE(reading.size() == 3 && std::isdigit(static_cast<unsigned char>(reading[0])) &&
                reading.substr(1) == " s")
        << on_terminal.err;
    EXPECT_TRUE(contains(on_terminal.err, "no solver answered")) << on_terminal.err;
}

TEST_F(NoSolver, ResetWithoutAStartedSolverWritesThreeAndFails) {
    write_file(dir_ / "flag.txt", "2");
    const auto result = run_ctl({"reset", "--dir", dir()});
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("3", read_file(dir_ / "flag.txt"));
    EXPECT_TRUE(contains(result.err, ".plate_ctl.pid")) << result.err;
}

TEST_F(NoSolver, StopWithoutAStartedSolverWritesZAndFails) {
    const auto result = run_ctl({"stop", "--dir", dir()});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Z", read_file(dir_ / "flag.txt"));
    EXPECT_TRUE(contains(result.err, ".plate_ctl.pid")) << result.err;
}

// A pid file whose process has ended: each command says so at once.
class EndedSolver : public NoSolver {
protected:
    void SetUp() override {
        const pid_t ended = fork();
        if (ended == 0) _exit(0);
        waitpid(ended, nullptr, 0);
        pid_ = std::to_string(ended);
        write_file(dir_ / ".plate_ctl.pid", pid_ + " 12345\n");
        write_file(dir_ / "flag.txt", "0");
    }
    std::string pid_;
};

TEST_F(EndedSolver, RunFailsAtOnceAndAsksForNothing) {
    const auto result = run_ctl(with({"run", "--dir", dir()}, example_set));
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "the solver in " + dir() + " (pid " + pid_ + ") has ended"))
        << result.err;
    EXPECT_LT(result.elapsed, 5s);
    EXPECT_EQ("0", read_file(dir_ / "flag.txt"));
    EXPECT_EQ("<missing>", read_file(dir_ / "IN_FM.txt"));
}

TEST_F(EndedSolver, StopSaysItHadAlreadyEnded) {
    const auto result = run_ctl({"stop", "--dir", dir()});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("plate_solver in " + dir() + " (pid " + pid_ +
                  ") had already ended before this stop; nothing to wait for\n",
              result.out);
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

TEST_F(EndedSolver, ResetFails) {
    const auto result = run_ctl({"reset", "--dir", dir()});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "(pid " + pid_ + ") has ended")) << result.err;
}

TEST_F(EndedSolver, StatusIsOne) {
    const auto result = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.out, "(pid " + pid_ + ") has ended")) << result.out;
    EXPECT_TRUE(contains(result.out, "\"0\" idle")) << result.out;
    EXPECT_TRUE(contains(result.out, "no OUT_M.xls")) << result.out;
}

// The kernel start time of this process (field 22 of /proc/self/stat), for a
// pid file that names the test as a running solver.
std::string own_start_time() {
    const std::string stat = read_file("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

enum class table_setup { none, no_parameters, example, directory };

struct status_case {
    const char* name;
    bool solver_runs;        // the pid file names a live process (the test) that
                             // holds the solver's lock there, as a solver does
    const char* flag;        // nullptr: no flag.txt; "/": a directory there
    std::size_t flag_size;   // its bytes (it may hold a NUL)
    table_setup table;
    std::string flag_lines;  // what status prints of them, ages as "T"
    std::string table_line;
};

TEST(Status, SaysWhatTheFlagAndTheTableMeanInTheLightOfTheSolver) {
    const std::string none_line = "table:     no OUT_M.xls\n";
    const status_case cases[] = {
        {"no flag", false, nullptr, 0, table_setup::none, "flag:      no flag.txt\n", none_line},
        {"empty", false, "", 0, table_setup::none,
         "flag:      \"\" empty (no request), written T ago\n", none_line},
        {"idle", true, "0", 1, table_setup::none, "flag:      \"0\" idle, written T ago\n",
         none_line},
        {"in flight", true, "1", 1, table_setup::no_parameters,
         "flag:      \"1\" job in flight, written T ago\n",
         "table:     OUT_M.xls, 3 bytes, written T ago; being written by the job in flight, so "
         "not checked\n"},
        {"unanswered", false, "1", 1, table_setup::none,
         "flag:      \"1\" no solver runs: the flag still reads 1, the request was not "
         "answered, written T ago\n",
         none_line},
        {"done, no parameters", false, "2", 1, table_setup::no_parameters,
         "flag:      \"2\" done: the solver answered the job, written T ago\n",
         "table:     OUT_M.xls, 3 bytes, written T ago; not checked: no IN_FM.txt to check it "
         "against\n"},
        {"done, whole", true, "2", 1, table_setup::example,
         "flag:      \"2\" done: the solver answered the job, written T ago\n",
         "table:     OUT_M.xls, 394 bytes, written T ago; whole and well-formed for the job in "
         "IN_FM.txt (4 intervals; structure checked, values not)\n"},
        {"reset", true, "3", 1, table_setup::none,
         "flag:      \"3\" reset requested, written T ago\n", none_line},
        {"reset unanswered", false, "3", 1, table_setup::none,
         "flag:      \"3\" reset requested, but no solver runs to answer it, written T ago\n",
         none_line},
        {"stop", false, "Z", 1, table_setup::directory,
         "flag:      \"Z\" stop requested, written T ago\n",
         "table:     OUT_M.xls is no regular file (a directory?)\n"},
        {"other, cut at 16 bytes", false, "\xDE\0abcdefghijklmnopq", 19, table_setup::none,
         "flag:      \"\\xDE\\x00abcdefghijklmn\" other (no request), written T ago\n", none_line},
        {"a directory", false, "/", 1, table_setup::none,
         "flag:      cannot read DIR/flag.txt: Is a directory\nflag:      no flag.txt\n",
         none_line},
    };
    const std::regex age("written [0-9]+\\.[0-9] s ago");
    for (const status_case& c : cases) {
        ctl_test::temp_dir dir;
        const std::string pid = std::to_string(getpid());
        int solver_lock = -1;
        if (c.solver_runs) {
            write_file(dir / ".plate_ctl.pid", pid + " " + own_start_time() + "\n");
            write_file(dir / ".plate_solver.lock", pid + "\n");
            solver_lock = open((dir / ".plate_solver.lock").c_str(), O_RDONLY);
            EXPECT_EQ(0, flock(solver_lock, LOCK_EX | LOCK_NB)) << c.name;
        }
        if (c.flag && std::string(c.flag) == "/") {
            std::filesystem::create_directory(dir / "flag.txt");
        } else if (c.flag) {
            write_file(dir / "flag.txt", std::string(c.flag, c.flag_size));
        }
        if (c.table == table_setup::no_parameters) write_file(dir / "OUT_M.xls", "x\r\n");
        if (c.table == table_setup::directory) std::filesystem::create_directory(dir / "OUT_M.xls");
        if (c.table == table_setup::example) {
            write_file(dir / "IN_FM.txt", ctl_test::example_parameters);
            write_file(dir / "OUT_M.xls", ctl_test::example_table());
        }
        const auto result = run_ctl({"status", "--dir", dir.path().string()});
        if (solver_lock >= 0) close(solver_lock);
        EXPECT_EQ(c.solver_runs ? 0 : 1, result.status) << c.name;
        const std::string solver_line =
            c.solver_runs ? "solver:    runs (pid " + pid + ")\n"
                          : "solver:    none started by plate_ctl (no .plate_ctl.pid)\n";
        std::string flag_lines = c.flag_lines;
        if (const std::size_t at = flag_lines.find("DIR"); at != std::string::npos) {
            flag_lines.replace(at, 3, dir.path().string());
        }
        EXPECT_EQ("directory: " + dir.path().string() + "\n" + solver_line + flag_lines +
                      c.table_line + "lock:      free\n",
                  std::regex_replace(result.out, age, "written T ago"))
            << c.name;
    }
}

TEST_F(NoSolver, AMomentarilyEmptyFlagMeansNotYet) {
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        // The solver empties the flag as it opens it for its answer.
        write_file(d / "flag.txt", "");
        std::this_thread::sleep_for(300ms);
        write_file(d / "OUT_M.xls", ctl_test::example_table());
        write_file(d / "flag.txt", "2");
    });
    const auto result = run_ctl(with({"run", "--dir", dir(), "--timeout", "20"}, example_set));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table_text(), result.out);
    EXPECT_EQ(ctl_test::example_warning(), result.err);
}

TEST_F(NoSolver, OutputGetsTheTablesBytes) {
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", ctl_test::example_table());
        write_file(d / "flag.txt", "2");
    });
    ctl_test::temp_dir elsewhere;
    const auto result = run_ctl(
        with({"run", "--dir", dir(), "--output", (elsewhere / "copy.xls").string()}, example_set));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_EQ(ctl_test::example_table(), read_file(elsewhere / "copy.xls"));
}

TEST_F(NoSolver, AnAnswerWithoutATableIsAJobThatDidNotComplete) {
    // The previous job's table must not pass for this one's.
    write_file(dir_ / "OUT_M.xls", ctl_test::example_table());
    stand_in solver(dir_.path(),
                    [](const std::filesystem::path& d) { write_file(d / "flag.txt", "2"); });
    const auto result = run_ctl(with({"run", "--dir", dir()}, example_set));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "did not complete")) << result.err;
    EXPECT_TRUE(contains(result.err, "OUT_M.xls is missing")) << result.err;
}

TEST_F(NoSolver, AnEmptyTableIsAJobThatDidNotComplete) {
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", "");
        write_file(d / "flag.txt", "2");
    });
    const auto result = run_ctl(with({"run", "--dir", dir()}, example_set));
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "OUT_M.xls is empty")) << result.err;
}

TEST_F(NoSolver, ARequestOverwrittenByAnotherCodeFailsAtOnce) {
    stand_in solver(dir_.path(),
                    [](const std::filesystem::path& d) { write_file(d / "flag.txt", "0"); });
    const auto result = run_ctl(with({"run", "--dir", dir(), "--timeout", "60"}, example_set));
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "flag.txt holds \"0\"")) << result.err;
    EXPECT_TRUE(contains(result.err, dir())) << result.err;
    EXPECT_LT(result.elapsed, 30s) << "it waited for the timeout";
}

TEST_F(NoSolver, AnAnswerOverwrittenBeforeItIsReadIsToldByTheCompleteTable) {
    // The solver's "2" overwritten by a reset that it answered with "0",
    // all before the run read the flag.
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        write_file(d / "OUT_M.xls", ctl_test::example_table());
        write_file(d / "flag.txt", "0");
    });
    const auto result = run_ctl(with({"run", "--dir", dir()}, example_set));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table_text(), result.out);
    EXPECT_TRUE(contains(result.err, "the job's complete table is there: the job ran"))
        << result.err;
}

TEST_F(NoSolver, AZeroOverAPartialTableIsAJobNotRun) {
    stand_in solver(dir_.path(), [](const std::filesystem::path& d) {
        const std::string table = ctl_test::example_table();
        write_file(d / "OUT_M.xls", table.substr(0, table.size() - 40));
        write_file(d / "flag.txt", "0");
    });
    const auto result = run_ctl(with({"run", "--dir", dir()}, example_set));
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "was not run")) << result.err;
}

// Programs that stand in for the solver at start-up.
class FakeSolver : public NoSolver {
protected:
    std::string script(const std::string& name, const std::string& body) {
        const std::filesystem::path file = programs_ / name;
        write_file(file, "#!/bin/sh\n" + body + "\n");
        chmod(file.c_str(), 0755);
        return file.string();
    }
    ctl_test::temp_dir programs_;
};

pid_t pid_in_message(const std::string& message) {
    const std::size_t at = message.find("pid ");
    if (at == std::string::npos) return -1;
    return static_cast<pid_t>(std::strtol(message.c_str() + at + 4, nullptr, 10));
}

TEST_F(FakeSolver, StartFailsWhenTheSolverEndsAtOnce) {
    const auto result = run_ctl({"start", "--dir", dir(), "--solver", script("quits", "exit 3")});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "ended before it answered")) << result.err;
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

TEST_F(FakeSolver, StartFailsForAFileThatCannotRun) {
    const std::filesystem::path text = programs_ / "notes.txt";
    write_file(text, "not a program");
    const auto result = run_ctl({"start", "--dir", dir(), "--solver", text.string()});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "notes.txt")) << result.err;
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

TEST_F(FakeSolver, AnOldZeroDoesNotPassForTheAnswerAndASilentSolverIsEnded) {
    write_file(dir_ / "flag.txt", "0");
    const auto result = run_ctl(
        {"start", "--dir", dir(), "--timeout", "1", "--solver", script("silent", "exec sleep 60")});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "did not write \"0\" within 1 s")) << result.err;
    const pid_t pid = pid_in_message(result.err);
    ASSERT_GT(pid, 0) << result.err;
    EXPECT_TRUE(ctl_test::wait_until_gone(pid, 5s)) << "the silent solver still runs";
    if (ctl_test::process_alive(pid)) kill(pid, SIGKILL);
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

TEST_F(FakeSolver, StartedProgramRunsInTheDirectoryWithNothingOpenToTheCaller) {
    // It answers like the solver, then records where it runs and what it holds open.
    const std::string body =
        "printf 0 > flag.txt\n"
        "pwd > where.txt\n"
        "ls /proc/self/fd > fds.txt\n"
        "exec sleep 60";
    const auto start =
        run_ctl({"start", "--dir", dir(), "--solver", script("answers", body)}, "/", 30s);
    ASSERT_EQ(0, start.status) << start.err;
    const pid_t pid = ctl_test::recorded_pid(dir_.path());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 200 && read_file(dir_ / "fds.txt").find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(std::filesystem::canonical(dir_.path()).string() + "\n",
              read_file(dir_ / "where.txt"));
    // Standard input, output and error, and the descriptor ls opened itself.
    EXPECT_EQ("0\n1\n2\n3\n", read_file(dir_ / "fds.txt"));
    kill(pid, SIGKILL);
    EXPECT_TRUE(ctl_test::wait_until_gone(pid, 5s));
}

}  // namespace
