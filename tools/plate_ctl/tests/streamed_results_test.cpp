// solve writes its rows as the job makes them: every output must be the very
// bytes that the whole job, kept in memory, gives; and the progress line of a
// long job appears on a terminal only.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "ctl_test_support.h"
#include "engine/results_csv.h"
#include "exports/deliver_results.h"
#include "exports/plot_table.h"
#include "exports/xlsx_export.h"
#include "exports/job_progress.h"
#include "engine/result_table.h"
#include "exports/table_text.h"
#include "engine/solve_job.h"
#include "engine_names.h"

using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;

namespace {

// The worked example's plate with other cells: `interval_count`, and the
// boundary type (3 starts from radius 0 in solve, and gives NaNs).
std::string plate_file(const std::string& intervals, const std::string& boundary_type = "0") {
    return "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t" + boundary_type +
           "\nelastic_modulus\tN/mm2\t206000\npoisson_ratio\t-\t0.3\nthickness\tmm\t3\n"
           "load\tN\t1000\nstart_radius\tmm\t10\nend_radius\tmm\t50\ninterval_count\t-\t" +
           intervals + "\n";
}

struct streamed_case {
    const char* name;
    std::string parameters;
    bool force;    // the parameter check refuses the file
    int status;    // what solve exits with
};

// One interval; the row counts around the plot's thinning (2001 rows kept
// whole, 2002 thinned); a job of NaNs, delivered and then failed; and an
// interval count whose ten steps an interval wrap around 32 bits
// (429496730 x 10 = 4 mod 2^32), sent with --force.
const std::vector<streamed_case>& cases() {
    static const std::vector<streamed_case> all = {
        {"one interval", plate_file("1"), false, 0},
        {"2000 intervals", plate_file("2000"), false, 0},
        {"2001 intervals", plate_file("2001"), false, 0},
        {"NaNs", plate_file("7", "3"), false, 1},
        {"wrapped count", plate_file("429496730"), true, 0},
    };
    return all;
}

std::vector<std::string> solve_args(const ctl_test::temp_dir& dir, const streamed_case& c,
                                    std::vector<std::string> tail) {
    ctl_test::write_file(dir / "IN_FM.txt", c.parameters);
    std::vector<std::string> args = {"solve", "--input", (dir / "IN_FM.txt").string()};
    if (c.force) args.push_back("--force");
    return with(args, tail);
}

TEST(StreamedResults, EveryFormatHoldsTheBytesOfTheWholeJob) {
    for (const streamed_case& c : cases()) {
        SCOPED_TRACE(c.name);
        ctl_test::temp_dir dir;
        const plate_ctl::solved_job whole = plate_ctl::solve_job(c.parameters);

        const auto table = run_ctl(solve_args(dir, c, {"--output", (dir / "t.xls").string()}));
        EXPECT_EQ(c.status, table.status) << table.err;
        EXPECT_EQ(whole.table, read_file(dir / "t.xls"));

        const auto raw = run_ctl(solve_args(dir, c, {"--output", "-"}));
        EXPECT_EQ(c.status, raw.status) << raw.err;
        EXPECT_EQ(whole.table, raw.out);
        // The same messages, whichever way the table goes.
        EXPECT_EQ(table.err, raw.err);

        const auto text = run_ctl(solve_args(dir, c, {}));
        EXPECT_EQ(c.status, text.status) << text.err;
        EXPECT_EQ(plate_ctl::table_as_text(whole.table), text.out);

        const std::string csv = plate_ctl::results_csv(whole.rows, plate_ctl::unit_system::n_mm);
        const auto to_stdout = run_ctl(solve_args(dir, c, {"--format", "csv"}));
        EXPECT_EQ(c.status, to_stdout.status) << to_stdout.err;
        EXPECT_EQ(csv, to_stdout.out);
        const auto to_file =
            run_ctl(solve_args(dir, c, {"--format", "csv", "--output", (dir / "r.csv").string()}));
        EXPECT_EQ(c.status, to_file.status) << to_file.err;
        EXPECT_EQ(csv, read_file(dir / "r.csv"));
    }
}

// Sleeps until the clock's whole second changes, so that what follows has
// the most of a second before it changes again.
void start_of_a_second() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Whether two workbooks hold the same members, in the same order and each
// with the same bytes, but for the times of making that docProps/core.xml
// gives; read with Python's zipfile.
bool same_but_for_their_times(const std::filesystem::path& a, const std::filesystem::path& b) {
    const char* script =
        "import re, sys, zipfile\n"
        "def members(name):\n"
        "    with zipfile.ZipFile(name) as book:\n"
        "        out = []\n"
        "        for member in book.infolist():\n"
        "            data = book.read(member)\n"
        "            if member.filename == 'docProps/core.xml':\n"
        "                data = re.sub(rb'(<dcterms:(created|modified)[^>]*>)[^<]*', rb'\\1', data)\n"
        "            out.append((member.filename, data))\n"
        "        return out\n"
        "sys.exit(0 if members(sys.argv[1]) == members(sys.argv[2]) else 1)\n";
    const std::filesystem::path file = a.parent_path() / "same_members.py";
    plate_test::write_file(file, script);
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + file.string() + "' '" + a.string() + "' '" +
                                b.string() + "'";
    return std::system(command.c_str()) == 0;
}

// A workbook names its second of making inside: the streamed and the whole
// are compared byte for byte as written by this process within one second,
// both written again from the start of a second while a second passed
// between them. A loaded machine or a sanitized build may take more than a
// second for the long job's two: then their members are compared, their
// times of making aside.
TEST(StreamedResults, AWorkbookHoldsTheBytesOfTheWholeJob) {
    for (const char* intervals : {"1", "40", "3000"}) {
        SCOPED_TRACE(intervals);
        ctl_test::temp_dir dir;
        const std::string parameters = plate_file(intervals);
        const plate_ctl::solved_job whole = plate_ctl::solve_job(parameters);
        plate_ctl::result_delivery delivery;
        delivery.format = plate_ctl::result_format::xlsx;
        delivery.output = dir / "streamed.xlsx";
        std::string streamed, kept;
        for (int attempt = 0; attempt < 3 && (attempt == 0 || streamed != kept); ++attempt) {
            if (attempt > 0) start_of_a_second();
            plate_ctl::deliver_streamed_results(
                whole.rows.size(), &whole.parameters, delivery,
                [&](const plate_ctl::row_receiver& receive) {
                    plate_ctl::solve_job_streaming(parameters, receive);
                });
            plate_ctl::write_workbook(dir / "whole.xlsx", whole.rows, &whole.parameters,
                                      plate_ctl::unit_system::n_mm);
            streamed = read_file(dir / "streamed.xlsx");
            kept = read_file(dir / "whole.xlsx");
        }
        EXPECT_GT(streamed.size(), 1000u);
        if (streamed != kept) {
            EXPECT_TRUE(same_but_for_their_times(dir / "streamed.xlsx", dir / "whole.xlsx"));
        }
    }
}

// The plot of a long job, thinned as its rows came, keeps the points that
// thinning the whole columns keeps, sigma-t's and von Mises' too.
TEST(StreamedResults, AThinnedPlotKeepsThePointsOfTheWholeColumns) {
    for (const char* intervals : {"2001", "2500", "9999"}) {
        SCOPED_TRACE(intervals);
        const plate_ctl::solved_job whole = plate_ctl::solve_job(plate_file(intervals));
        plate_ctl::plot_thinner thinner(whole.rows.size(), true);
        for (const plate_ctl::table_row& row : whole.rows) thinner.take(row);
        plate_ctl::plot_request thinned;
        thinned.panels = true;
        thinner.fill(thinned);
        ASSERT_TRUE(thinned.thinned.has_value());
        // w, Mr, sigma-r, sigma-t, von Mises, slope, pitch error.
        ASSERT_EQ(7u, thinned.thinned->curves.size());
        EXPECT_TRUE(thinned.thinned->stresses);

        std::vector<double> r, w, sigma_t, vm, pe_r, pe;
        for (const plate_ctl::table_row& row : whole.rows) {
            r.push_back(row.radius);
            w.push_back(row.deflection);
            sigma_t.push_back(row.tangential_stress);
            vm.push_back(row.von_mises);
            if (row.sampled) {
                pe_r.push_back(row.radius);
                pe.push_back(row.pitch_error);
            }
        }
        const auto same = [](const std::vector<plate_ctl::plot_point>& a,
                             const std::vector<plate_ctl::plot_point>& b) {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (a[i].radius != b[i].radius || a[i].value != b[i].value) return false;
            }
            return true;
        };
        const std::vector<plate_ctl::plot_point>& curves_t = thinned.thinned->curves[3];
        EXPECT_TRUE(same(plate_ctl::thinned(r, w, plate_ctl::most_drawn_points),
                         thinned.thinned->curves[0]));
        EXPECT_TRUE(same(plate_ctl::thinned(r, sigma_t, plate_ctl::most_drawn_points), curves_t));
        EXPECT_TRUE(same(plate_ctl::thinned(r, vm, plate_ctl::most_drawn_points),
                         thinned.thinned->curves[4]));
        EXPECT_TRUE(same(plate_ctl::thinned(pe_r, pe, plate_ctl::most_drawn_points),
                         thinned.thinned->curves[6]));
        // sigma-t's extremes and ends are among its points.
        const auto [low, high] = std::minmax_element(sigma_t.begin(), sigma_t.end());
        const auto kept = [&](std::size_t i) {
            for (const plate_ctl::plot_point& p : curves_t) {
                if (p.radius == r[i] && p.value == sigma_t[i]) return true;
            }
            return false;
        };
        const std::size_t lowest = static_cast<std::size_t>(low - sigma_t.begin());
        const std::size_t highest = static_cast<std::size_t>(high - sigma_t.begin());
        for (const std::size_t i : {std::size_t{0}, lowest, highest, r.size() - 1}) {
            EXPECT_TRUE(kept(i)) << "row " << i;
        }
        // And the script that draws them is the one of the whole rows.
        plate_ctl::plot_request whole_rows;
        whole_rows.panels = true;
        whole_rows.rows = whole.rows;
        whole_rows.parameters = whole.parameters;
        thinned.parameters = whole.parameters;
        EXPECT_EQ(plate_ctl::gnuplot_script(whole_rows), plate_ctl::gnuplot_script(thinned));
        EXPECT_TRUE(contains(plate_ctl::gnuplot_script(thinned), "title \"σ_t\""));
    }
}

// Rows without their stresses, all of them or one, thin to the curves of
// sigma-r's panel alone, and draw the script of such rows kept whole.
TEST(StreamedResults, AThinnedPlotOfRowsWithoutStressesDrawsSigmaRAlone) {
    const plate_ctl::solved_job whole = plate_ctl::solve_job(plate_file("2500"));
    std::vector<plate_ctl::table_row> read_back = plate_ctl::parse_table(whole.table, "t");
    std::vector<plate_ctl::table_row> one_missing = whole.rows;
    one_missing[1234].has_stresses = false;
    for (const auto& rows : {read_back, one_missing}) {
        plate_ctl::plot_thinner thinner(rows.size(), false);
        for (const plate_ctl::table_row& row : rows) thinner.take(row);
        plate_ctl::plot_request thinned;
        thinner.fill(thinned);
        ASSERT_TRUE(thinned.thinned.has_value());
        EXPECT_FALSE(thinned.thinned->stresses);
        ASSERT_EQ(3u, thinned.thinned->curves.size());
        std::vector<double> r, sigma_r;
        for (const plate_ctl::table_row& row : rows) {
            r.push_back(row.radius);
            sigma_r.push_back(row.stress);
        }
        const std::vector<plate_ctl::plot_point> expected =
            plate_ctl::thinned(r, sigma_r, plate_ctl::most_drawn_points);
        ASSERT_EQ(expected.size(), thinned.thinned->curves[2].size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].value, thinned.thinned->curves[2][i].value);
        }
        plate_ctl::plot_request kept;
        kept.rows = rows;
        kept.parameters = whole.parameters;
        thinned.parameters = whole.parameters;
        const std::string script = plate_ctl::gnuplot_script(thinned);
        EXPECT_EQ(plate_ctl::gnuplot_script(kept), script);
        EXPECT_TRUE(contains(script, "set ylabel \"stress σ_r [N/mm^2]\"\n"));
        EXPECT_FALSE(contains(script, "σ_t"));
    }
}

// An interrupt stops a job between two rows and leaves no part of its file.
TEST(StreamedResults, AnInterruptedJobLeavesNoPartOfItsFile) {
    ctl_test::temp_dir dir;
    ctl_test::write_file(dir / "r.csv", "earlier\n");
    ctl_test::ctl_process solve(
        with({"solve", "--format", "csv", "--output", (dir / "r.csv").string()},
             ctl_test::example_set_args(1000000)),
        dir.path());
    // Into its rows: the temporary file has begun to fill. The shooting of
    // 10^7 steps comes first, which takes well over ten seconds in a
    // sanitized build on a slow or busy machine.
    bool writing = false;
    for (int i = 0; i < 4800 && !writing; ++i) {
        for (const std::string& name : ctl_test::entries(dir.path())) {
            std::error_code error;
            if (name.rfind(".r.csv.", 0) == 0 && std::filesystem::file_size(dir / name, error) > 0) {
                writing = true;
            }
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(writing);
    ::kill(solve.pid(), SIGINT);
    const auto result = solve.finish(std::chrono::seconds(60));
    EXPECT_EQ(SIGINT, solve.signal()) << result.err;
    EXPECT_TRUE(contains(result.err, "interrupted: the job was stopped; " +
                                         (dir / "r.csv").string() + " was not written"))
        << result.err;
    EXPECT_EQ(std::vector<std::string>{"r.csv"}, ctl_test::entries(dir.path()));
    EXPECT_EQ("earlier\n", read_file(dir / "r.csv"));
}

// The tests' hook that lowers the threshold of the progress line, for the
// life of the object.
class progress_for_every_job {
public:
    progress_for_every_job() { ::setenv("PLATE_CTL_TEST_PROGRESS_SECONDS", "0", 1); }
    ~progress_for_every_job() { ::unsetenv("PLATE_CTL_TEST_PROGRESS_SECONDS"); }
};

TEST(SolveProgress, ALongJobShowsItsProgressOnATerminalOnlyAndClearsIt) {
    ctl_test::temp_dir dir;
    const std::vector<std::string> args = with(
        {"solve", "--format", "csv", "--output", (dir / "r.csv").string()},
        ctl_test::example_set_args(100000));
    {
        // Below the threshold, no line: a job a hundredth the size, which
        // stays well below 2 s even in a sanitized build on a machine running
        // several tests a core.
        const auto short_job = ctl_test::run_ctl_on_terminal(
            with({"solve", "--format", "csv", "--output", (dir / "short.csv").string()},
                 ctl_test::example_set_args(1000)),
            dir.path());
        EXPECT_EQ(0, short_job.status) << short_job.err;
        EXPECT_FALSE(contains(short_job.err, "% done")) << short_job.err;
    }
    progress_for_every_job hook;
    const auto terminal = ctl_test::run_ctl_on_terminal(args, dir.path());
    EXPECT_EQ(0, terminal.status) << terminal.err;
    const std::size_t line = terminal.err.find("\rplate_ctl: solve: ");
    ASSERT_NE(std::string::npos, line) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), "% done, ")) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), " elapsed, about ")) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), " left\033[K")) << terminal.err;
    // Cleared before the job's own messages.
    EXPECT_TRUE(contains(terminal.err.substr(line), "\r\033[K")) << terminal.err;
    const std::string on_terminal = read_file(dir / "r.csv");

    const auto pipe = run_ctl(args, dir.path());
    EXPECT_EQ(0, pipe.status) << pipe.err;
    EXPECT_FALSE(contains(pipe.err, "% done")) << pipe.err;
    EXPECT_FALSE(contains(pipe.err, "\r")) << pipe.err;
    EXPECT_EQ(on_terminal, read_file(dir / "r.csv"));

    // Rows printed on the terminal are not drawn over.
    const auto printed = ctl_test::run_ctl_on_terminal(
        with({"solve"}, ctl_test::example_set_args(1000)), dir.path());
    EXPECT_EQ(0, printed.status) << printed.err;
}

TEST(SolveProgress, TheShareDoneFollowsTheShootingThenTheRows) {
    using plate_ctl::share_done;
    // Half the time shooting: judged by the time until the rows begin, and
    // never done before they do.
    EXPECT_EQ(0.25, share_done(0.5, 0.25, false, 0));
    EXPECT_EQ(0.5 * 0.99, share_done(0.5, 0.9, false, 0));
    EXPECT_EQ(0.75, share_done(0.5, 0.9, true, 0.5));
    EXPECT_EQ(1.0, share_done(0.5, 2, true, 1.5));
    EXPECT_EQ(0.0, share_done(0, 0.5, false, 0));
    EXPECT_EQ("solve: 50% done, 2 s elapsed, about 2 s left",
              plate_ctl::progress_text("solve", 0.5, 2, 10));
    // Before any pace is known, the estimate.
    EXPECT_EQ("run: 1% done, 0.5 s elapsed, about 9.5 s left",
              plate_ctl::progress_text("run", 0.01, 0.5, 10));
}

}  // namespace
