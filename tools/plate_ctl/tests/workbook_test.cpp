// The workbook that `solve --format xlsx` writes, read back by programs that
// did not write it: Python's openpyxl and LibreOffice converting it to CSV.
// Each is skipped, saying why, where the program is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "ctl_test_support.h"
#include "engine/result_table.h"
#include "exports/xlsx_export.h"

using namespace std::chrono_literals;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;

namespace {

// Runs `argv` in `cwd` with standard output to `out_file`, standard error
// discarded; returns the exit status, or -1 if it could not run or overran.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                const std::filesystem::path& out_file, std::chrono::seconds limit = 180s) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (out < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The first program of these names on PATH, or an empty string.
std::string on_path(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    for (const char* name : names) {
        std::istringstream dirs(path ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    return "";
}

// A Python that has openpyxl: Debian's own first, since a Python of a
// version manager earlier on PATH may lack the system's modules.
std::string python_with_openpyxl(const std::filesystem::path& scratch) {
    for (const std::string& python : {std::string("/usr/bin/python3"), on_path({"python3"})}) {
        if (python.empty() || ::access(python.c_str(), X_OK) != 0) continue;
        if (run_program({python, "-c", "import openpyxl"}, scratch, scratch / "probe") == 0) {
            return python;
        }
    }
    return "";
}

std::vector<std::vector<std::string>> csv_cells(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream split(line + ",");
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Whether `read` is `exact` to `digits` significant digits: no further from
// it than rounding to that many digits and reading back can move a value.
bool agrees_to_digits(double exact, double read, int digits) {
    if (exact == 0) return read == 0;
    const double tolerance = 0.5 * std::pow(10.0, 1 - digits) * 1.25;
    return std::fabs(read - exact) <= tolerance * std::fabs(exact);
}

class Workbook : public ::testing::Test {
protected:
    // The worked example with 40 intervals as a workbook and as CSV.
    void SetUp() override {
        const std::vector<std::string> set = {
            "--set",         "load_type=0",    "boundary_type=0",  "elastic_modulus=206000",
            "poisson_ratio=0.3", "thickness=3", "load=1000",       "start_radius=10",
            "end_radius=50", "interval_count=40"};
        ASSERT_EQ(0, run_ctl(with({"solve", "--format", "xlsx", "--output", "book.xlsx"}, set),
                             dir_.path())
                         .status);
        const auto csv = run_ctl(with({"solve", "--format", "csv"}, set), dir_.path());
        ASSERT_EQ(0, csv.status);
        csv_ = csv_cells(csv.out);
        ASSERT_EQ(42u, csv_.size());
    }

    // Compares the rows of a CSV read from the workbook with solve's CSV.
    void expect_results(const std::vector<std::vector<std::string>>& read, int digits) {
        ASSERT_EQ(csv_.size(), read.size());
        EXPECT_EQ(csv_[0], read[0]);  // the header row, names and units
        for (std::size_t r = 1; r < csv_.size(); ++r) {
            ASSERT_GE(read[r].size(), 6u) << r;
            for (std::size_t c = 0; c < csv_[r].size(); ++c) {
                const std::string want = csv_[r][c];
                const std::string got = c < read[r].size() ? read[r][c] : "";
                if (want.empty()) {
                    EXPECT_EQ("", got) << "row " << r << " column " << c;
                    continue;
                }
                EXPECT_TRUE(agrees_to_digits(std::strtod(want.c_str(), nullptr),
                                             std::strtod(got.c_str(), nullptr), digits))
                    << "row " << r << " column " << c << ": " << want << " read as " << got;
            }
        }
    }

    ctl_test::temp_dir dir_;
    std::vector<std::vector<std::string>> csv_;
};

const char dump_workbook[] = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print('sheets,' + ','.join(book.sheetnames))
results = book['results']
print('frozen,' + str(results.freeze_panes))
print('charts,' + str(len(results._charts)) + ','
      + ','.join(str(c.anchor._from.col) for c in results._charts))
def text(v):
    if v is None: return ''
    if isinstance(v, (int, float)): return repr(float(v))
    return 's:' + str(v).replace(',', ';')
for name in book.sheetnames:
    print('sheet,' + name)
    for row in book[name].iter_rows(values_only=True):
        print(','.join(text(v) for v in row))
)";

TEST_F(Workbook, OpenpyxlReadsNumbersToSixteenDigitsAndBothSheets) {
    const std::string python = python_with_openpyxl(dir_.path());
    if (python.empty()) GTEST_SKIP() << "no Python with openpyxl (Debian's python3-openpyxl)";
    ctl_test::write_file(dir_ / "dump.py", dump_workbook);
    ASSERT_EQ(0, run_program({python, "dump.py", "book.xlsx"}, dir_.path(), dir_ / "dump.csv"));
    const auto lines = csv_cells(read_file(dir_ / "dump.csv"));
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"sheets", "results", "parameters"}), lines[0]);
    EXPECT_EQ((std::vector<std::string>{"frozen", "A2"}), lines[1]);
    // Three charts, each beside the eleven columns of data (A to K) with a
    // blank column between, so that no chart covers a cell.
    EXPECT_EQ((std::vector<std::string>{"charts", "3", "12", "12", "12"}), lines[2]);
    ASSERT_EQ((std::vector<std::string>{"sheet", "results"}), lines[3]);

    std::size_t at = 4;
    std::vector<std::vector<std::string>> results;
    while (at < lines.size() && lines[at][0] != "sheet") results.push_back(lines[at++]);
    ASSERT_FALSE(results.empty());
    // The header names come back as the CSV has them, as text; every other
    // cell is a number (or blank), to 16 digits.
    for (std::string& cell : results[0]) {
        EXPECT_EQ(0u, cell.find("s:")) << cell;
        cell = cell.substr(2);
    }
    for (std::size_t r = 1; r < results.size(); ++r) {
        for (const std::string& cell : results[r]) EXPECT_NE(0u, cell.find("s:")) << cell;
    }
    for (auto& row : results) row.resize(11);
    expect_results(results, 16);

    ASSERT_LT(at, lines.size());
    EXPECT_EQ((std::vector<std::string>{"sheet", "parameters"}), lines[at]);
    const std::vector<std::vector<std::string>> parameters(lines.begin() + at + 1, lines.end());
    ASSERT_EQ(11u, parameters.size());
    EXPECT_EQ((std::vector<std::string>{"s:name", "s:value", "s:unit", "s:meaning"}),
              parameters[0]);
    EXPECT_EQ("s:elastic_modulus", parameters[3][0]);
    EXPECT_EQ("206000.0", parameters[3][1]);
    EXPECT_EQ("s:N/mm^2", parameters[3][2]);
    EXPECT_EQ("s:boundary_type", parameters[2][0]);
    EXPECT_EQ("s:clamped at r0; guided at r1", parameters[2][3]);
    EXPECT_EQ("s:interval_count", parameters[9][0]);
    EXPECT_EQ("40.0", parameters[9][1]);
    EXPECT_EQ("s:rigidity", parameters[10][0]);
    EXPECT_TRUE(agrees_to_digits(509340.65934065933, std::strtod(parameters[10][1].c_str(), nullptr),
                                 16));
    EXPECT_EQ("s:N*mm", parameters[10][2]);
}

// Rows read back from a table's text, whose job this process could not
// compute, keep their seven columns and leave the four stresses' cells blank
// (not the text nan that a computed NaN would be).
TEST_F(Workbook, StressesNotComputedLeaveTheirCellsBlank) {
    const std::string python = python_with_openpyxl(dir_.path());
    if (python.empty()) GTEST_SKIP() << "no Python with openpyxl (Debian's python3-openpyxl)";
    const std::vector<plate_ctl::table_row> rows =
        plate_ctl::parse_table(ctl_test::example_table(), "the example");
    plate_ctl::write_workbook(dir_ / "blank.xlsx", rows, nullptr, plate_ctl::unit_system::n_mm,
                              plate_ctl::stress_cells::left_empty);
    ctl_test::write_file(dir_ / "dump.py", dump_workbook);
    ASSERT_EQ(0, run_program({python, "dump.py", "blank.xlsx"}, dir_.path(), dir_ / "dump.csv"));
    const auto lines = csv_cells(read_file(dir_ / "dump.csv"));
    ASSERT_EQ(4u + 1 + rows.size(), lines.size());  // no parameters sheet
    EXPECT_EQ((std::vector<std::string>{"s:r [mm]", "s:w [mm]", "s:slope [rad]",
                                        "s:curvature [1/mm]", "s:Mr [N*mm/mm]",
                                        "s:sigma_r [N/mm^2]", "s:Pe [mm]", "s:Mt [N*mm/mm]",
                                        "s:sigma_t [N/mm^2]", "s:sigma_vm [N/mm^2]",
                                        "s:sigma_tresca [N/mm^2]"}),
              lines[4]);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& cells = lines[5 + r];
        ASSERT_EQ(11u, cells.size()) << r;
        for (std::size_t c = 0; c < 7; ++c) {
            const auto column = plate_ctl::result_column::index(c);
            if (column == plate_ctl::result_column::pitch_error && !rows[r].sampled) {
                EXPECT_EQ("", cells[c]) << r;
            } else {
                EXPECT_EQ(plate_ctl::column_value(rows[r], column),
                          std::strtod(cells[c].c_str(), nullptr))
                    << r << " " << c;
            }
        }
        for (std::size_t c = 7; c < 11; ++c) EXPECT_EQ("", cells[c]) << r << " " << c;
    }
}

// LibreOffice writes numbers in CSV with at most 15 significant digits, the
// most its standard number format shows, so that is what can be compared.
// --accuracy adds the estimate's figures to the parameters sheet: read with
// Python's own zip module, so that no workbook library is needed.
TEST_F(Workbook, AccuracyAddsTheEstimateToTheParametersSheet) {
    const std::vector<std::string> set = {
        "--set",         "load_type=0",    "boundary_type=0",  "elastic_modulus=206000",
        "poisson_ratio=0.3", "thickness=3", "load=1000",       "start_radius=10",
        "end_radius=50", "interval_count=4"};
    const auto solved = run_ctl(
        with({"solve", "--accuracy", "--format", "xlsx", "--output", "estimate.xlsx"}, set), dir_.path());
    ASSERT_EQ(0, solved.status) << solved.err;
    ctl_test::write_file(dir_ / "strings.py",
                         "import sys, zipfile\n"
                         "print(zipfile.ZipFile(sys.argv[1]).read('xl/sharedStrings.xml').decode())\n");
    ASSERT_EQ(0, run_program({"python3", "strings.py", "estimate.xlsx"}, dir_.path(), dir_ / "strings.xml"));
    const std::string strings = read_file(dir_ / "strings.xml");
    for (const char* name : {">est_err_w<", ">est_err_slope<", ">est_err_Mr<", ">est_err_sigma_r<",
                             ">est_rel_err_sigma_r<", "discretisation dominates"}) {
        EXPECT_NE(std::string::npos, strings.find(name)) << name;
    }
}

TEST_F(Workbook, LibreOfficeConvertsTheResultsSheetToTheSameCsv) {
    const std::string office = on_path({"soffice", "libreoffice"});
    if (office.empty()) GTEST_SKIP() << "no LibreOffice (Debian's libreoffice-calc-nogui)";
    // A private profile and home in the scratch directory: nothing of the
    // user's, and no clash with another LibreOffice running.
    const std::filesystem::path home = dir_ / "home";
    std::filesystem::create_directory(home);
    const std::vector<std::string> argv = {
        "env",
        "HOME=" + home.string(),
        office,
        "--headless",
        "--norestore",
        "-env:UserInstallation=file://" + (home / "profile").string(),
        "--convert-to",
        // Comma, double quotes, UTF-8, from line 1; values in full, not as shown.
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false",
        "--outdir",
        (dir_ / "converted").string(),
        "book.xlsx"};
    ASSERT_EQ(0, run_program(argv, dir_.path(), dir_ / "office.log"))
        << read_file(dir_ / "office.log");
    // The first sheet, "results".
    const std::string converted = read_file(dir_ / "converted" / "book.csv");
    ASSERT_NE("<missing>", converted) << read_file(dir_ / "office.log");
    expect_results(csv_cells(converted), 15);
}

}  // namespace
