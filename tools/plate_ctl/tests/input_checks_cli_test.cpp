// What plate_ctl refuses before a job, from the command line: cells the
// solver would misread, lines swapped under their names, outputs that cannot
// fit their disk, case-table directories of other files; what it warns
// about (a solid plate as a small hole, numbers that do not fit their units);
// and `check`, which says all of it of a file without running a job.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "ctl_test_support.h"

using ctl_test::contains;
using ctl_test::example_with;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

TEST(CheckCommand, ASoundFileListsTheNineValuesAndPasses) {
    ctl_test::temp_dir dir;
    write_file(dir / "IN_FM.txt", example_with(7, " 1000 "));
    const auto result = run_ctl({"check"}, dir.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    for (const char* line : {"line  name             cell      read as  unit\n",
                             "4     elastic_modulus  \"206000\"  206000   N/mm^2\n",
                             "7     load             \" 1000 \"  1000     N\n",
                             "10    interval_count   \"4\"       4        -\n",
                             "no problems, no warnings\n", "table: 5 rows below the header"}) {
        EXPECT_TRUE(contains(result.out, line)) << line << " in:\n" << result.out;
    }
    EXPECT_TRUE(contains(result.out, "cost on this machine, about: OUT_M.xls 394 B and "))
        << result.out;
    // The same file by --dir, and by name; units follow --units. The times
    // are measured afresh by each process.
    const auto values = [](const std::string& out) { return out.substr(0, out.find("cost on")); };
    EXPECT_EQ(values(result.out), values(run_ctl({"check", "--dir", dir.path().string()}).out));
    const auto in_m = run_ctl({"check", (dir / "IN_FM.txt").string(), "--units", "N-m"});
    EXPECT_EQ(0, in_m.status) << in_m.err;
    EXPECT_TRUE(contains(in_m.out, "6     thickness        \"3\"       3        m\n")) << in_m.out;
    EXPECT_TRUE(contains(in_m.out, "--units N-mm")) << in_m.out;
}

TEST(CheckCommand, NoFileIsAUsageError) {
    ctl_test::temp_dir dir;
    const auto result = run_ctl({"check"}, dir.path());
    EXPECT_EQ(2, result.status);
    EXPECT_TRUE(contains(result.err, "IN_FM.txt")) << result.err;
}

// Cells of which the solver reads only the start, each through check, solve
// and solve --force.
struct misread_cell {
    const char* name;
    int line;
    const char* cell;
    const char* read_as;  // what the solver reads
    const char* cause;
};

void PrintTo(const misread_cell& c, std::ostream* out) { *out << c.name; }

class MisreadCell : public ::testing::TestWithParam<misread_cell> {};

TEST_P(MisreadCell, IsNamedByCheckRefusedBySolveAndSentWithForce) {
    const misread_cell& c = GetParam();
    ctl_test::temp_dir dir;
    write_file(dir / "IN_FM.txt", example_with(c.line, c.cell));
    const std::string named = "line " + std::to_string(c.line) + ", ";
    const std::string quoted = "\"" + std::string(c.cell) + "\" (read as " + c.read_as + ")";

    const auto checked = run_ctl({"check"}, dir.path());
    EXPECT_EQ(2, checked.status);
    EXPECT_TRUE(contains(checked.out, "problems (")) << checked.out;
    EXPECT_TRUE(contains(checked.out, named)) << checked.out;
    EXPECT_TRUE(contains(checked.out, quoted)) << checked.out;
    EXPECT_TRUE(contains(checked.out, c.cause)) << checked.out;
    EXPECT_TRUE(contains(checked.err, "check: 1 problem in ")) << checked.err;

    const auto refused =
        run_ctl({"solve", "--input", "IN_FM.txt", "--output", "out.xls"}, dir.path());
    EXPECT_EQ(2, refused.status);
    EXPECT_TRUE(contains(refused.err, quoted)) << refused.err;
    EXPECT_EQ("<missing>", read_file(dir / "out.xls"));

    const auto forced =
        run_ctl({"solve", "--input", "IN_FM.txt", "--output", "out.xls", "--force"}, dir.path());
    EXPECT_EQ(0, forced.status) << forced.err;
    EXPECT_TRUE(contains(forced.err, "computed with --force: " + named)) << forced.err;
    EXPECT_NE("<missing>", read_file(dir / "out.xls"));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, MisreadCell,
    ::testing::Values(misread_cell{"DecimalComma", 5, "0,3", "0", "a decimal comma"},
                      misread_cell{"DecimalCommaInThickness", 6, "2,5", "2", "write 2.5"},
                      misread_cell{"DigitGroups", 4, "206 000", "206", "write 206000"},
                      misread_cell{"UnitStuckOn", 7, "1000N", "1000", "a unit"},
                      misread_cell{"ExponentWithoutDigits", 7, "1e", "1", "exponent"},
                      misread_cell{"IntegerDecimalComma", 10, "4,7", "4", "decimal comma"},
                      misread_cell{"IntegerDigitGroups", 10, "40 000", "40", "write 40000"},
                      misread_cell{"WholeNumberWithAnExponent", 10, "1e3", "1",
                                   "for 1000, write 1000"},
                      misread_cell{"WholeNumberWithAFraction", 10, "4.7", "4",
                                   "4.7 is no whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose job this machine expects to take longer than --timeout says so
// before the job, on any standard error.
TEST(RunCommand, AJobLongerThanItsTimeoutIsSaidBeforeTheJob) {
    ctl_test::temp_dir dir;
    write_file(dir / "job.txt", example_with(10, "2000000"));
    const auto run = run_ctl({"run", "--input", "job.txt", "--timeout", "0.01"}, dir.path());
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(contains(run.err, "longer than --timeout 0.01 s")) << run.err;
    EXPECT_LT(run.err.find("longer than --timeout"), run.err.find("no solver answered")) << run.err;
}

// The same whole number with an exponent, through --set and through run:
// the same words, status 2, and nothing sent to a solver.
TEST(CheckCommand, AWholeNumberWithAnExponentIsRefusedAlikeBySetAndByRun) {
    ctl_test::temp_dir dir;
    const auto set = run_ctl({"solve", "--set", "load_type=0", "boundary_type=0",
                              "elastic_modulus=206000", "poisson_ratio=0.3", "thickness=3",
                              "load=1000", "start_radius=10", "end_radius=50",
                              "interval_count=1e3"},
                             dir.path());
    EXPECT_EQ(2, set.status);
    EXPECT_TRUE(contains(set.err, "is read by the solver as 1")) << set.err;
    EXPECT_TRUE(contains(set.err, "for 1000, write 1000")) << set.err;

    write_file(dir / "job.txt", example_with(10, "1e3"));
    const auto run = run_ctl({"run", "--input", "job.txt"}, dir.path());
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(contains(run.err, "\"1e3\" (read as 1)")) << run.err;
    EXPECT_TRUE(contains(run.err, "for 1000, write 1000")) << run.err;
    EXPECT_EQ("<missing>", read_file(dir / "flag.txt"));
}

// A spreadsheet's CSV export of the file: semicolons, quotes and a decimal
// comma. One problem says so; run refuses it with the same words and asks
// for no job.
TEST(CheckCommand, ASpreadsheetsCsvExportIsOneProblem) {
    ctl_test::temp_dir dir;
    std::string file = "\"";
    for (const char c : std::string(ctl_test::example_parameters)) {
        file += c == '\t'   ? std::string("\";\"")
                : c == '\n' ? std::string("\"\r\n\"")
                             : std::string{c};
    }
    file.pop_back();
    file.replace(file.find("0.3"), 3, "0,3");
    write_file(dir / "IN_FM.txt", file);
    const auto checked = run_ctl({"check"}, dir.path());
    EXPECT_EQ(2, checked.status);
    // The lines under "problems", each indented.
    std::istringstream lines(checked.out.substr(checked.out.find("\nproblems") + 1));
    std::string line;
    std::getline(lines, line);
    int listed = 0;
    while (std::getline(lines, line) && line.compare(0, 2, "  ") == 0) ++listed;
    EXPECT_EQ(1, listed) << checked.out;
    EXPECT_TRUE(contains(checked.out,
                         "  the cells of lines 2 to 10 are separated by semicolons, not tabs, each "
                         "in double quotes, with decimal commas, as a spreadsheet's CSV export "
                         "writes them"))
        << checked.out;
    EXPECT_FALSE(contains(checked.out, "tabs, not blanks")) << checked.out;
    EXPECT_TRUE(contains(checked.err, "check: 1 problem in")) << checked.err;

    const auto run = run_ctl({"run", "--input", "IN_FM.txt"}, dir.path());
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(contains(run.err, "separated by semicolons, not tabs")) << run.err;
    EXPECT_EQ("<missing>", read_file(dir / "flag.txt"));
}

TEST(CheckCommand, LinesSwappedUnderTheirNamesAreRefusedNamingBoth) {
    ctl_test::temp_dir dir;
    std::string file = ctl_test::example_parameters;
    const std::string thickness = "thickness\tmm\t3\n", load = "load\tN\t1000\n";
    file.replace(file.find(thickness), thickness.size() + load.size(), load + thickness);
    write_file(dir / "IN_FM.txt", file);
    const auto checked = run_ctl({"check"}, dir.path());
    EXPECT_EQ(2, checked.status);
    EXPECT_TRUE(contains(checked.out, "6     thickness        \"1000\"    1000")) << checked.out;
    EXPECT_TRUE(contains(checked.out, "line 6 is named \"load\"")) << checked.out;
    EXPECT_TRUE(contains(checked.out, "and load from line 7")) << checked.out;
    EXPECT_TRUE(contains(checked.out, "line 7 is named \"thickness\"")) << checked.out;
    EXPECT_TRUE(contains(checked.err, "2 problems")) << checked.err;
    const auto forced = run_ctl({"solve", "--input", "IN_FM.txt", "--force"}, dir.path());
    EXPECT_EQ(0, forced.status) << forced.err;
}

// A solid plate modelled by a tiny hole: steel, 50 mm, a uniform 0.1 N/mm2,
// a hole of 0.01 mm.
std::vector<std::string> small_hole_plate(const char* boundary_type) {
    return {"load_type=1",   "boundary_type=" + std::string(boundary_type),
            "elastic_modulus=206000", "poisson_ratio=0.3", "thickness=3", "load=0.1",
            "start_radius=0.01", "end_radius=50", "interval_count=100"};
}

TEST(SolidPlate, ASmallHoleIsWarnedAboutAndSweepsStatusSaysSo) {
    const auto clamped = run_ctl(with({"solve", "--format", "csv", "--set"}, small_hole_plate("2")));
    EXPECT_EQ(0, clamped.status) << clamped.err;
    for (const char* part : {"warning: line 8, start_radius \"0.01\"", "small hole, clamped",
                             "2/(1+nu) = 1.54", "interval_count of about "
                             "end_radius/start_radius = 5e+03"}) {
        EXPECT_TRUE(contains(clamped.err, part)) << part << " in " << clamped.err;
    }
    const auto supported =
        run_ctl(with({"solve", "--format", "csv", "--set"}, small_hole_plate("1")));
    EXPECT_TRUE(contains(supported.err, "simply supported (boundary type 1)")) << supported.err;

    std::vector<std::string> fixed = small_hole_plate("2");
    fixed.erase(fixed.begin() + 6);  // the start radius is varied
    const auto sweep = run_ctl(with({"sweep", "--vary", "start_radius=0.01,10", "--set"}, fixed));
    EXPECT_EQ(0, sweep.status) << sweep.err;
    const std::size_t first = sweep.out.find('\n') + 1;
    const std::string row1 = sweep.out.substr(first, sweep.out.find('\n', first) - first);
    EXPECT_EQ(0u, row1.find("0.01,")) << sweep.out;
    EXPECT_EQ("small-hole", row1.substr(row1.rfind(',') + 1)) << sweep.out;
    EXPECT_TRUE(contains(sweep.out, "\n10,")) << sweep.out;
    EXPECT_EQ(",ok\n", sweep.out.substr(sweep.out.size() - 4)) << sweep.out;
}

TEST(Units, AModulusInPaUnderMillimetreLabelsIsWarnedAbout) {
    std::vector<std::string> si = {"load_type=0", "boundary_type=0", "elastic_modulus=2.06e11",
                                   "poisson_ratio=0.3", "thickness=0.003", "load=1000",
                                   "start_radius=0.01", "end_radius=0.05", "interval_count=4"};
    const auto mm = run_ctl(with({"solve", "--format", "csv", "--set"}, si));
    EXPECT_EQ(0, mm.status) << mm.err;
    EXPECT_TRUE(contains(mm.err, "look like N and m, so give --units N-m")) << mm.err;
    EXPECT_TRUE(contains(mm.out, "r [mm],")) << mm.out;
    const auto m = run_ctl(with({"solve", "--format", "csv", "--units", "N-m", "--set"}, si));
    EXPECT_EQ(0, m.status) << m.err;
    EXPECT_FALSE(contains(m.err, "--units")) << m.err;
    EXPECT_TRUE(contains(m.out, "r [m],")) << m.out;
    EXPECT_TRUE(contains(m.out, "sigma_r [Pa]")) << m.out;
    // And the other way: N/mm2 under metre labels.
    const auto wrong =
        run_ctl(with({"solve", "--format", "csv", "--units", "N-m"}, ctl_test::example_set_args()));
    EXPECT_TRUE(contains(wrong.err, "look like N and mm, so give --units N-mm")) << wrong.err;
}

// A tmpfs of 64 kB, mounted for the test's life when this process may mount
// one; the reason why not otherwise.
class small_disk {
public:
    small_disk() {
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
    }
    ~small_disk() {
        if (why_not_.empty()) ::umount(dir_.path().c_str());
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    ctl_test::temp_dir dir_;
    std::string why_not_;
};

std::vector<std::string> example_with_intervals(int intervals) {
    return ctl_test::example_set_args(intervals);
}

TEST(DiskSpace, AnOutputThatCannotFitIsRefusedAtOnceWithNothingWritten) {
    small_disk disk;
    if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
    const std::string out = (disk.path() / "big.csv").string();
    // 10000 intervals: about 2.2 MB of CSV, 0.7 MB of table.
    const auto solve =
        run_ctl(with({"solve", "--format", "csv", "--output", out}, example_with_intervals(10000)));
    EXPECT_EQ(2, solve.status);
    EXPECT_TRUE(contains(solve.err, "solve: the output would not fit: " + out +
                                        " would take about 2.2 MB"))
        << solve.err;
    EXPECT_TRUE(contains(solve.err, "nothing was written")) << solve.err;
    EXPECT_TRUE(ctl_test::entries(disk.path()).empty());

    // run refuses before it asks for a job: no solver is needed to see it.
    const auto run = run_ctl(with({"run", "--dir", disk.path().string()},
                                  example_with_intervals(10000)));
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(contains(run.err, "run: the output would not fit: " +
                                      (disk.path() / "OUT_M.xls").string()))
        << run.err;
    EXPECT_TRUE(ctl_test::entries(disk.path()).empty());

    const auto sweep = run_ctl(with({"sweep", "--vary", "thickness=1,2,3", "--tables",
                                     (disk.path() / "cases").string()},
                                    [] {
                                        auto set = example_with_intervals(2000);
                                        set.erase(set.begin() + 5);  // thickness=3
                                        return set;
                                    }()));
    EXPECT_EQ(2, sweep.status) << sweep.err;
    EXPECT_TRUE(contains(sweep.err, "sweep: the output would not fit")) << sweep.err;
    EXPECT_TRUE(ctl_test::entries(disk.path()).empty());

    // A small job fits; --force writes a big one all the same, and fails as
    // the disk fills.
    const auto small = run_ctl(with({"solve", "--output", out}, example_with_intervals(4)));
    EXPECT_EQ(0, small.status) << small.err;
    const auto forced = run_ctl(
        with({"solve", "--format", "csv", "--force", "--output", out}, example_with_intervals(10000)));
    EXPECT_EQ(1, forced.status) << forced.err;
    EXPECT_TRUE(contains(forced.err, "warning: written with --force although")) << forced.err;
}

TEST(DiskSpace, ALongJobIsAnnouncedOnATerminalOnly) {
    small_disk disk;
    if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
    // Refused for its size after the announcement, so the test takes no time.
    const std::vector<std::string> args =
        with({"solve", "--format", "csv", "--output", (disk.path() / "big.csv").string()},
             example_with_intervals(20000000));
    const auto terminal = ctl_test::run_ctl_on_terminal(args, disk.path());
    EXPECT_EQ(2, terminal.status);
    EXPECT_TRUE(contains(terminal.err, "solve: this job takes about ")) << terminal.err;
    EXPECT_TRUE(contains(terminal.err, "its table: 20000001 rows, about ")) << terminal.err;
    const auto pipe = run_ctl(args, disk.path());
    EXPECT_EQ(2, pipe.status);
    EXPECT_FALSE(contains(pipe.err, "this job takes")) << pipe.err;
    EXPECT_TRUE(contains(pipe.err, "would not fit")) << pipe.err;
}

TEST(SweepTables, ADirectoryOfOtherFilesIsRefusedAndOverwriteClearsAnEarlierStudy) {
    ctl_test::temp_dir dir;
    auto set = ctl_test::example_set_args();
    set.erase(set.begin() + 5);  // thickness=3
    const auto study = [&](const char* values, std::vector<std::string> extra) {
        std::vector<std::string> args = {"sweep", "--vary", std::string("thickness=") + values,
                                         "--tables", (dir / "cases").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_ctl(with(args, set));
    };
    const auto first = study("1,2", {});
    ASSERT_EQ(0, first.status) << first.err;
    const std::vector<std::string> first_tables = ctl_test::entries(dir / "cases");
    ASSERT_EQ(2u, first_tables.size());
    // The same study again overwrites its own tables without a word.
    EXPECT_EQ(0, study("1,2", {}).status);

    const auto other = study("3,4,5", {});
    EXPECT_EQ(2, other.status);
    EXPECT_TRUE(contains(other.err, first_tables[0] + ", a case table of another study"))
        << other.err;
    EXPECT_TRUE(contains(other.err, "--overwrite")) << other.err;
    EXPECT_EQ(first_tables, ctl_test::entries(dir / "cases"));

    const auto overwritten = study("3,4,5", {"--overwrite"});
    EXPECT_EQ(0, overwritten.status) << overwritten.err;
    const std::vector<std::string> tables = ctl_test::entries(dir / "cases");
    ASSERT_EQ(3u, tables.size());
    EXPECT_TRUE(contains(tables[0], "thickness=3")) << tables[0];

    // A file that is no case table is never removed.
    write_file(dir / "cases" / "notes.txt", "mine\n");
    const auto notes = study("6", {"--overwrite"});
    EXPECT_EQ(2, notes.status);
    EXPECT_TRUE(contains(notes.err, "notes.txt, which is no case table")) << notes.err;
    EXPECT_EQ("mine\n", read_file(dir / "cases" / "notes.txt"));
    EXPECT_EQ(4u, ctl_test::entries(dir / "cases").size());
}

}  // namespace
