// Files that plate_ctl writes are whole or not there: on a full disk (a small
// tmpfs where the test may mount one, else a file-size limit) a command
// fails, leaves no file and keeps an older one; a workbook that a sheet could
// not hold is refused before any computing.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/resource.h>

#include "ctl_test_support.h"
#include "exports/xlsx_sheet.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

// Runs plate_ctl under a file-size limit of `bytes` (inherited by the child;
// this process writes no file meanwhile).
ctl_test::command_result run_with_file_size_limit(const std::vector<std::string>& args,
                                                  const std::filesystem::path& cwd, rlim_t bytes) {
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    const auto result = run_ctl(args, cwd);
    setrlimit(RLIMIT_FSIZE, &previous);
    return result;
}

std::vector<std::string> hidden_entries(const std::filesystem::path& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : ctl_test::entries(dir)) {
        if (!name.empty() && name[0] == '.') hidden.push_back(name);
    }
    return hidden;
}

struct output_case {
    const char* name;
    std::vector<std::string> format;
};

void PrintTo(const output_case& c, std::ostream* out) { *out << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<output_case> {
protected:
    ctl_test::temp_dir work_;
};

// 30,000 intervals give some 2 MB of table, 3 MB of CSV, a 1 MB workbook;
// 64 KiB holds none of them.
TEST_P(FileSizeLimit, LeavesNoFileAndKeepsTheOlderOne) {
    const std::vector<std::string> args =
        with(with({"solve", "--output", "results"}, GetParam().format),
             ctl_test::example_set_args(30000));
    const auto fresh = run_with_file_size_limit(args, work_.path(), 64 * 1024);
    EXPECT_EQ(1, fresh.status) << fresh.err;
    EXPECT_TRUE(contains(fresh.err, "no " + (work_ / "results").string() + " was made") ||
                contains(fresh.err, "no results was made"))
        << fresh.err;
    EXPECT_EQ("<missing>", read_file(work_ / "results"));
    EXPECT_TRUE(hidden_entries(work_.path()).empty());

    write_file(work_ / "results", "older results\n");
    const auto over = run_with_file_size_limit(args, work_.path(), 64 * 1024);
    EXPECT_EQ(1, over.status) << over.err;
    EXPECT_TRUE(contains(over.err, "was left as it was")) << over.err;
    EXPECT_EQ("older results\n", read_file(work_ / "results"));
    EXPECT_TRUE(hidden_entries(work_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileSizeLimit,
                         ::testing::Values(output_case{"Table", {"--format", "table"}},
                                           output_case{"Csv", {"--format", "csv"}},
                                           output_case{"Xlsx", {"--format", "xlsx"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small tmpfs, where the test may mount one: a disk that is really full.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (mount("plate_ctl_test", disk_.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test stands in)";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount(disk_.path().c_str());
    }
    ctl_test::temp_dir disk_;
    bool mounted_ = false;
};

TEST_F(FullDisk, ACsvThatDoesNotFitLeavesTheOlderOne) {
    write_file(disk_ / "r.csv", "older\n");
    // --force past the estimate that would refuse it before the job, so that
    // the write itself meets the full disk.
    const auto result = run_ctl(with({"solve", "--force", "--format", "csv", "--output", "r.csv"},
                                     ctl_test::example_set_args(20000)),
                                disk_.path());
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("older\n", read_file(disk_ / "r.csv"));
    EXPECT_EQ(std::vector<std::string>{"r.csv"}, ctl_test::entries(disk_.path()));
}

// A solver started under a file-size limit (ulimit -f) that a table passes:
// the write fails as on a full disk, whatever action plate_ctl's start left
// SIGXFSZ; the partial table is removed, the job is answered without one,
// and the solver goes on to answer the next job.
class SolverUnderAFileSizeLimit : public ::testing::Test {
protected:
    void TearDown() override {
        const pid_t pid = ctl_test::recorded_pid(dir_.path());
        if (pid > 0 && ctl_test::process_alive(pid)) kill(pid, SIGKILL);
    }
    std::string dir() const { return dir_.path().string(); }
    ctl_test::temp_dir dir_;
};

TEST_F(SolverUnderAFileSizeLimit, ATableThatPassesItIsRemovedAndTheSolverGoesOn) {
    // 64 KiB holds the worked example's table (394 bytes), not 30,000 intervals' (2 MB).
    const auto start = run_with_file_size_limit({"start", "--dir", dir()}, dir_.path(), 64 * 1024);
    ASSERT_EQ(0, start.status) << start.err;
    const pid_t solver = ctl_test::recorded_pid(dir_.path());

    const auto over = run_ctl(
        with({"run", "--dir", dir(), "--timeout", "60"}, ctl_test::example_set_args(30000)));
    EXPECT_EQ(1, over.status) << over.err;
    EXPECT_TRUE(contains(over.err, "did not complete: the solver answered \"2\" but " +
                                       (dir_ / "OUT_M.xls").string() + " is missing"))
        << over.err;
    EXPECT_TRUE(ctl_test::process_alive(solver)) << "the limit ended the solver";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT_M.xls")) << "a cut table was left";

    const auto next = run_ctl(with({"run", "--dir", dir()}, ctl_test::example_set_args()));
    EXPECT_EQ(0, next.status) << next.err;
    EXPECT_EQ(ctl_test::example_table_text(), next.out);
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

// wait collects a job whose run gave up, and forgets its request only once
// the table is delivered: a delivery that fails (here past a file-size
// limit, as on a full disk) leaves the job to be collected again.
TEST(WaitOnAFullDisk, AFailedDeliveryLeavesTheJobToCollect) {
    ctl_test::temp_dir dir;
    ctl_test::temp_dir out;
    const auto run = run_ctl(with({"run", "--dir", dir.path().string(), "--timeout", "0.3"},
                                  ctl_test::example_set_args()));
    ASSERT_EQ(1, run.status) << run.err;
    // The solver's answer, as it would come.
    write_file(dir / "OUT_M.xls", ctl_test::example_table());
    write_file(dir / "flag.txt", "2");

    const std::vector<std::string> wait = {"wait", "--dir", dir.path().string(), "--output",
                                           (out / "t.xls").string()};
    const auto full = run_with_file_size_limit(wait, out.path(), 200);
    EXPECT_EQ(1, full.status) << full.err;
    EXPECT_TRUE(contains(full.err, "no " + (out / "t.xls").string() + " was made")) << full.err;
    EXPECT_EQ(ctl_test::example_parameters, read_file(dir / ".plate_ctl.request"));

    const auto again = run_ctl(wait, out.path());
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_EQ(ctl_test::example_table(), read_file(out / "t.xls"));
    EXPECT_EQ(1, run_ctl(wait, out.path()).status) << "the job was collected twice";
}

TEST(WorkbookRowLimit, SolveAndRunRefuseBeforeAnyComputing) {
    ctl_test::temp_dir work;
    const auto solve = run_ctl(with({"solve", "--format", "xlsx", "--output", "big.xlsx"},
                                    ctl_test::example_set_args(1100000)),
                               work.path());
    EXPECT_EQ(2, solve.status);
    EXPECT_TRUE(contains(solve.err, "would need 1100002 rows")) << solve.err;
    EXPECT_TRUE(contains(solve.err, "use --format csv, or at most 1048574 intervals")) << solve.err;
    EXPECT_LT(solve.elapsed, 5s);
    EXPECT_EQ("<missing>", read_file(work / "big.xlsx"));

    // One interval more than a sheet holds, through run: no job is asked for.
    const auto run = run_ctl(
        with({"run", "--dir", work.path().string(), "--format", "xlsx", "--output", "big.xlsx"},
             ctl_test::example_set_args(1048575)),
        work.path());
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(contains(run.err, "would need 1048577 rows")) << run.err;
    EXPECT_EQ("<missing>", read_file(work / "flag.txt")) << "a job was asked for";
}

// The read-back check of a finished workbook: a whole one passes; one cut
// short or missing rows is found.
TEST(WorkbookReadBack, FindsACutOrShortWorkbook) {
    ctl_test::temp_dir work;
    const std::filesystem::path book = work / "b.xlsx";
    plate_ctl::write_workbook_file(book,
                                   [](lxw_workbook* workbook, lxw_format*) {
                                       lxw_worksheet* sheet = workbook_add_worksheet(workbook, "s");
                                       for (lxw_row_t row = 0; row < 3000; ++row) {
                                           worksheet_write_number(sheet, row, 0, row * 0.5,
                                                                  nullptr);
                                       }
                                   },
                                   {3000});
    const std::string bytes = read_file(book);
    EXPECT_EQ("", plate_ctl::workbook_fault(bytes, {3000}));
    EXPECT_TRUE(contains(plate_ctl::workbook_fault(bytes, {3001}), "holds 3000 rows where 3001"));
    EXPECT_TRUE(contains(plate_ctl::workbook_fault(bytes, {3000, 1}), "sheet2.xml is missing"));
    EXPECT_NE("", plate_ctl::workbook_fault(bytes.substr(0, bytes.size() / 2), {3000}));
    std::string damaged = bytes;
    const std::size_t sheet = bytes.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(std::string::npos, sheet);
    for (std::size_t i = sheet + 100; i < sheet + 300; ++i) damaged[i] = 'x';
    EXPECT_NE("", plate_ctl::workbook_fault(damaged, {3000}));
}

}  // namespace
